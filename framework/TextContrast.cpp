#include "TextContrast.h"

#include <cmath>

namespace fw {

namespace {

double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// The colour moved a share t (0 to 1) of the way to the end colour.
QColor mixed(const QColor& from, const QColor& to, double t)
{
    const auto channel = [t](double a, double b) { return a + (b - a) * t; };
    return QColor::fromRgbF(float(channel(from.redF(), to.redF())),
                            float(channel(from.greenF(), to.greenF())),
                            float(channel(from.blueF(), to.blueF())));
}

} // namespace

double RelativeLuminance(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableOn(const QColor& colour, const QColor& background)
{
    const QColor rgb = colour.toRgb();
    if (ContrastRatio(rgb, background) >= READABLE_CONTRAST)
        return rgb;
    // Whichever of black and white stands further from the background reads
    // on it at a ratio of at least 4.58 (the least of the two best ratios,
    // on a background of luminance 0.179), so the mix always gets there.
    const QColor end = ContrastRatio(Qt::black, background) >= ContrastRatio(Qt::white, background)
                           ? QColor(Qt::black)
                           : QColor(Qt::white);
    // Along the way to the end the ratio may first fall (a white text on a
    // mid-grey background passes the background's own luminance), but once
    // the mix reaches the far side of the needed luminance it stays there:
    // the least share that reaches it is found by halving.
    const double lb = RelativeLuminance(background);
    const bool darker = end == QColor(Qt::black);
    const double needed = darker ? (lb + 0.05) / READABLE_CONTRAST - 0.05 : (lb + 0.05) * READABLE_CONTRAST - 0.05;
    const auto reaches = [&](const QColor& c) {
        const double l = RelativeLuminance(c);
        return darker ? l <= needed : l >= needed;
    };
    double low = 0, high = 1;  // the mix at `high` reaches it, at `low` it does not
    for (int step = 0; step < 24; ++step) {
        const double middle = (low + high) / 2;
        if (reaches(mixed(rgb, end, middle)))
            high = middle;
        else
            low = middle;
    }
    QColor result = mixed(rgb, end, high);
    // 8-bit channels: round toward the end colour until it reads.
    for (int step = 0; step < 4 && ContrastRatio(result, background) < READABLE_CONTRAST; ++step)
        result = darker ? QColor(std::max(result.red() - 1, 0), std::max(result.green() - 1, 0),
                                 std::max(result.blue() - 1, 0))
                        : QColor(std::min(result.red() + 1, 255), std::min(result.green() + 1, 255),
                                 std::min(result.blue() + 1, 255));
    return result;
}

} // namespace fw
