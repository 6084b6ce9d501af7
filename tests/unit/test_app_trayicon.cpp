// The tray's pictures at every size a tray asks for: drawn at that size in the
// two reds with hard edges, never scaled from another size.

#include "app/TrayIconImages.h"
#include "res/Resources.h"
#include "res/resource.h"

#include <QCryptographicHash>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QSet>

#include <gtest/gtest.h>

namespace {

const QRgb DARK_RED = qRgb(0x80, 0, 0);
const QRgb BRIGHT_RED = qRgb(0xFF, 0, 0);
const int TRAY_SIZES[] = {16, 22, 24, 32, 48, 64};

// The image a tray gets from the icon at this size (and pixel ratio), as
// 32-bit ARGB.
QImage trayImage(const QIcon& icon, int size, qreal ratio = 1.0)
{
    return icon.pixmap(QSize(size, size), ratio).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The picture as drawn, from the program's resources: the .ico file's image
// for 16 and 32, the PNG file for the other sizes.
QImage drawnImage(int id, int size)
{
    if (size == 16 || size == 32) {
        QImageReader reader(IconResourcePath(id));
        do {
            const QImage image = reader.read();
            if (image.width() == size)
                return image.convertToFormat(QImage::Format_ARGB32);
        } while (reader.jumpToNextImage());
        return {};
    }
    return QImage(QStringLiteral(":/res/icons/%1-%2.png").arg(id).arg(size))
        .convertToFormat(QImage::Format_ARGB32);
}

// Pixels that are neither clear nor one of the two reds at full opacity:
// what scaling leaves at every edge.
int blendedPixels(const QImage& image)
{
    int blended = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) == 0)
                continue;
            if (qAlpha(p) != 255 || (p != DARK_RED && p != BRIGHT_RED))
                ++blended;
        }
    return blended;
}

QSet<QRgb> colours(const QImage& image)
{
    QSet<QRgb> result;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            result.insert(qAlpha(image.pixel(x, y)) == 0 ? 0 : image.pixel(x, y));
    return result;
}

// Dark, bright or clear: the pixel's part of the picture.
int kind(QRgb p)
{
    if (qAlpha(p) == 0)
        return 0;
    return p == BRIGHT_RED ? 2 : 1;
}

// The share of pixels of `image` whose kind is that of the pixel at the
// same place in `picture` (nearest neighbour).
double agreement(const QImage& image, const QImage& picture)
{
    const int n = image.width();
    const int m = picture.width();
    int same = 0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            same += kind(image.pixel(x, y)) == kind(picture.pixel(x * m / n, y * m / n));
    return double(same) / (n * n);
}

} // namespace

TEST(TrayIconImages, EverySizeATrayAsksForIsTheImageDrawnAtThatSize)
{
    for (int id : {IDI_SERVERS, IDI_NOSERVERS}) {
        const QIcon icon = TrayIconImages(id);
        ASSERT_FALSE(icon.isNull()) << id;
        for (int size : TRAY_SIZES) {
            SCOPED_TRACE(testing::Message() << id << " at " << size << " px");
            EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size)));
            const QImage shown = trayImage(icon, size);
            const QImage drawn = drawnImage(id, size);
            ASSERT_EQ(drawn.size(), QSize(size, size));
            ASSERT_EQ(shown.size(), QSize(size, size));
            EXPECT_EQ(shown, drawn);
            EXPECT_EQ(blendedPixels(shown), 0);
            EXPECT_LE(colours(shown).size(), 3);  // clear and the two reds
        }
    }
    EXPECT_TRUE(TrayIconImages(130).isNull());
}

// A tray at twice the scale asks for 24 at ratio 2 (48 pixels), or 32 at
// ratio 2 (64 pixels): it gets the larger images, not a smaller one enlarged.
TEST(TrayIconImages, TwiceTheScaleGetsTheImageDrawnAtTwiceTheSize)
{
    const QIcon icon = TrayIconImages(IDI_NOSERVERS);
    for (int size : {16, 24, 32}) {
        SCOPED_TRACE(size);
        const QImage shown = trayImage(icon, size, 2.0);
        ASSERT_EQ(shown.size(), QSize(2 * size, 2 * size));
        EXPECT_EQ(shown, drawnImage(IDI_NOSERVERS, 2 * size));
    }
}

// From the .ico file alone (32 and 16 pixels) a tray at 22 pixels gets the
// 32 pixel image scaled down, blurred at every edge, and a tray at 48 pixels
// gets it at 32, a third smaller than its place (or enlarged by the host,
// blocky). The images drawn for these sizes have hard edges, fill their
// place, and are the same pictures as the 16 and 32 pixel ones.
TEST(TrayIconImages, At22And48PixelsEdgesAreHardWhereScalingBlursThem)
{
    for (int id : {IDI_SERVERS, IDI_NOSERVERS}) {
        const QIcon icoOnly(IconResourcePath(id));
        const QIcon tray = TrayIconImages(id);
        for (int size : {22, 48}) {
            SCOPED_TRACE(testing::Message() << id << " at " << size << " px");
            const QImage scaled = trayImage(icoOnly, size);
            const QImage shown = trayImage(tray, size);
            if (size < 32) {
                ASSERT_EQ(scaled.size(), QSize(size, size));
                EXPECT_GT(blendedPixels(scaled), size);
                EXPECT_GT(colours(scaled).size(), 10);
            } else {
                EXPECT_EQ(scaled.size(), QSize(32, 32));
            }
            ASSERT_EQ(shown.size(), QSize(size, size));
            EXPECT_EQ(blendedPixels(shown), 0);
            EXPECT_LE(colours(shown).size(), 3);
            // The same picture: mostly like the nearer of the two drawn sizes
            // of this icon, and more like it than like the other icon.
            const int nearer = size < 32 ? 16 : 32;
            const int other = id == IDI_SERVERS ? IDI_NOSERVERS : IDI_SERVERS;
            const double own = agreement(shown, drawnImage(id, nearer));
            EXPECT_GE(own, 0.78);
            EXPECT_GT(own, agreement(shown, drawnImage(other, nearer)) + 0.05);
        }
    }
}

// The 32 and 16 pixel images are the program's icons as first drawn: the
// files that hold them stay byte for byte the same.
TEST(TrayIconImages, TheIcoFilesStayAsFirstDrawn)
{
    const struct {
        int id;
        const char* sha256;
    } files[] = {
        {IDI_SERVERS, "4892cee7b72a1e52fbec57fc5327141bd385cc80e545459b54f108fd91cad420"},
        {IDI_NOSERVERS, "7f2aeeaa6eab1d052afc8a44a212b8a7a93e8b6901129aa55057c8bf53925fc2"},
    };
    for (const auto& file : files) {
        QFile ico(IconResourcePath(file.id));
        ASSERT_TRUE(ico.open(QIODevice::ReadOnly)) << file.id;
        EXPECT_EQ(QCryptographicHash::hash(ico.readAll(), QCryptographicHash::Sha256).toHex(),
                  QByteArray(file.sha256))
            << file.id;
    }
}
