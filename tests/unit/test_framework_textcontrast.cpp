// The contrast of a text's colour with its background, and the colour moved
// just far enough to read.

#include "support/TestSupport.h"

#include "framework/TextContrast.h"

#include <gtest/gtest.h>

namespace {

TEST(TextContrast, RatiosOfKnownPairs)
{
    struct Case {
        QColor a, b;
        double ratio;
    };
    // Swapping black and white gives 21 both ways, so the order of the two colours does not
    // matter, and equal colours give 1. Red on white: (1 + 0.05) / (0.2126 + 0.05) = 4.00.
    const Case cases[] = {
        {Qt::black, Qt::white, 21.0},
        {Qt::white, Qt::black, 21.0},
        {Qt::white, Qt::white, 1.0},
        {QColor(255, 0, 0), Qt::white, 4.00},
        {QColor(0, 0, 255), Qt::white, 8.59},
        {QColor(0, 255, 0), Qt::white, 1.37},
        {QColor(119, 119, 119), Qt::white, 4.48},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(fw::ContrastRatio(c.a, c.b), c.ratio, 0.01) << qPrintable(c.a.name()) << " on " << qPrintable(c.b.name());
}

TEST(TextContrast, AReadableColourStaysAsItIs)
{
    // Blue on white has a ratio of 8.59, so it must come back exactly, not merely close.
    EXPECT_EQ(fw::ReadableOn(QColor(0, 0, 255), Qt::white), QColor(0, 0, 255));
    EXPECT_EQ(fw::ReadableOn(QColor(0, 255, 0), Qt::black), QColor(0, 255, 0));
    EXPECT_EQ(fw::ReadableOn(QColor(255, 255, 0), QColor(20, 20, 60)), QColor(255, 255, 0));
}

// Each of the eight colours of the game and a few more, on backgrounds from
// white to black: the result reads, keeps its hue, and goes no further than
// it has to.
TEST(TextContrast, AColourThatDoesNotReadMovesJustFarEnoughKeepingItsHue)
{
    const QColor colours[] = {
        {0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0}, {0, 0, 255}, {0, 255, 255},
        {255, 0, 255}, {255, 255, 255}, {128, 128, 128}, {255, 128, 0},
    };
    // The mid greys are the tight cases: on 118, white reaches about 4.54 and black about 4.62, so
    // neither direction leaves much room.
    const QColor backgrounds[] = {
        {255, 255, 255}, {239, 239, 239}, {255, 255, 220}, {128, 128, 128}, {118, 118, 118},
        {60, 60, 90}, {42, 42, 42}, {0, 0, 0}, {0, 0, 255},
    };
    for (const QColor& background : backgrounds)
        for (const QColor& colour : colours) {
            const QColor shown = fw::ReadableOn(colour, background);
            const std::string what = colour.name().toStdString() + " on " + background.name().toStdString();
            const double ratio = fw::ContrastRatio(shown, background);
            EXPECT_GE(ratio, fw::READABLE_CONTRAST) << what;
            // The upper bound below is only for moved colours; black on white stays at 21.
            if (fw::ContrastRatio(colour, background) >= fw::READABLE_CONTRAST) {
                EXPECT_EQ(shown, colour) << what;
                continue;
            }
            // Without this bound, plain black or white could pass: having no saturation, they also
            // skip the hue check.
            EXPECT_LT(ratio, fw::READABLE_CONTRAST + 0.15) << what << ": moved further than needed";
            // A grey has no hue to compare; Qt reports -1 for it.
            if (colour.hsvSaturation() > 0 && shown.hsvSaturation() > 0) {
                // Hue is a circle: 359 and 2 differ by 357 here, and the shorter way round is 3.
                const int turn = std::abs(shown.hsvHue() - colour.hsvHue()) % 360;
                EXPECT_LE(std::min(turn, 360 - turn), 4) << what << ": hue " << shown.hsvHue();
            }
        }
}

TEST(TextContrast, WhiteOnALightListIsAGreyAndBlackOnADarkOneALightGrey)
{
    // Nothing is lighter than white, so the colour can only darken.
    const QColor onWhite = fw::ReadableOn(Qt::white, Qt::white);
    EXPECT_EQ(onWhite.red(), onWhite.green());
    EXPECT_EQ(onWhite.green(), onWhite.blue());
    EXPECT_LT(onWhite.red(), 128);
    // Even black reaches only about 1.46 on this background, so the colour has to lighten.
    const QColor onDark = fw::ReadableOn(Qt::black, QColor(42, 42, 42));
    EXPECT_EQ(onDark.red(), onDark.blue());
    EXPECT_GT(onDark.red(), 128);
}

} // namespace
