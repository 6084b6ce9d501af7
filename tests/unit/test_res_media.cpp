// The icons and the sound, as the program finds them in its own resources.

#include "res/Resources.h"
#include "res/resource.h"

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// ---- the sound ----------------------------------------------------------

quint32 u32(const QByteArray& b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }
quint16 u16(const QByteArray& b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }

TEST(Sound, ComesFromTheProgramsOwnResources)
{
    EXPECT_TRUE(QFile::exists(":/res/sounds/129.wav"));
    EXPECT_EQ(LoadSoundResource(IDR_NEWSERVER_WAVE).size(), 45414);
    for (int id : {0, 128, 130, 102})
        EXPECT_TRUE(LoadSoundResource(id).isEmpty()) << id;
}

TEST(Sound, EveryHeaderField)
{
    const QByteArray wav = LoadSoundResource(129);
    ASSERT_EQ(wav.size(), 45414);
    EXPECT_EQ(wav.mid(0, 4), "RIFF");
    EXPECT_EQ(u32(wav, 4), 45406u);
    EXPECT_EQ(wav.mid(8, 4), "WAVE");
    EXPECT_EQ(wav.mid(12, 4), "fmt ");
    EXPECT_EQ(u32(wav, 16), 16u);
    EXPECT_EQ(u16(wav, 20), 1u);       // PCM
    EXPECT_EQ(u16(wav, 22), 1u);       // mono
    EXPECT_EQ(u32(wav, 24), 22050u);
    EXPECT_EQ(u32(wav, 28), 44100u);
    EXPECT_EQ(u16(wav, 32), 2u);
    EXPECT_EQ(u16(wav, 34), 16u);
    EXPECT_EQ(wav.mid(36, 4), "data");
    EXPECT_EQ(u32(wav, 40), 45370u);
}

struct Window {
    int peak = 0;
    double rms = 0;
};

// Peak and RMS level of each tenth of a second.
std::vector<Window> levels(const std::vector<qint16>& samples)
{
    std::vector<Window> out;
    const size_t step = 2205;
    for (size_t start = 0; start < samples.size(); start += step) {
        Window w;
        double sum = 0;
        const size_t end = std::min(samples.size(), start + step);
        for (size_t i = start; i < end; ++i) {
            w.peak = std::max(w.peak, std::abs(int(samples[i])));
            sum += double(samples[i]) * samples[i];
        }
        w.rms = std::sqrt(sum / double(end - start));
        out.push_back(w);
    }
    return out;
}

TEST(Sound, SwellsHoldsAtFullLevelAndDiesAwayByOneSecond)
{
    const QByteArray wav = LoadSoundResource(129);
    ASSERT_EQ(wav.size(), 45414);
    std::vector<qint16> samples(22685);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = qFromLittleEndian<qint16>(wav.constData() + 44 + 2 * i);

    const std::vector<Window> w = levels(samples);
    ASSERT_EQ(w.size(), 11u);  // ten full windows and the last 0.029 s

    // The full level: 0.3 s to 0.8 s, steady, reaching the largest sample values.
    double fullRms = 0;
    for (int i = 3; i < 8; ++i)
        fullRms += w[i].rms / 5;
    for (int i = 3; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(w[i].rms, fullRms, 0.1 * fullRms);
        EXPECT_GT(w[i].peak, 29000);
    }
    EXPECT_EQ(*std::max_element(samples.begin() + 6615, samples.begin() + 17640), 32767);
    EXPECT_LE(*std::min_element(samples.begin() + 6615, samples.begin() + 17640), -32700);
    EXPECT_GT(fullRms, 8000);

    // The swell: rising through the first 0.3 s from near silence.
    EXPECT_LT(w[0].rms, 0.2 * fullRms);
    EXPECT_LT(w[0].rms, w[1].rms);
    EXPECT_LT(w[1].rms, w[2].rms);
    EXPECT_LT(w[2].rms, fullRms);
    EXPECT_LT(*std::max_element(samples.begin(), samples.begin() + 220,
                                [](qint16 a, qint16 b) { return std::abs(a) < std::abs(b); }), 500);

    // The fade after 0.8 s, then silence from 1.0 s to the end.
    EXPECT_LT(w[8].rms, fullRms);
    EXPECT_LT(w[9].rms, w[8].rms);
    EXPECT_LT(w[9].rms, 0.5 * fullRms);
    EXPECT_TRUE(std::all_of(samples.begin() + 22050, samples.end(), [](qint16 s) { return s == 0; }));
}

// ---- the icons ------------------------------------------------------------

const QRgb DARK_RED = qRgb(0x80, 0, 0);
const QRgb BRIGHT_RED = qRgb(0xFF, 0, 0);

// The standard 16-colour palette.
const QRgb PALETTE[16] = {
    qRgb(0, 0, 0), qRgb(0x80, 0, 0), qRgb(0, 0x80, 0), qRgb(0x80, 0x80, 0),
    qRgb(0, 0, 0x80), qRgb(0x80, 0, 0x80), qRgb(0, 0x80, 0x80), qRgb(0xC0, 0xC0, 0xC0),
    qRgb(0x80, 0x80, 0x80), qRgb(0xFF, 0, 0), qRgb(0, 0xFF, 0), qRgb(0xFF, 0xFF, 0),
    qRgb(0, 0, 0xFF), qRgb(0xFF, 0, 0xFF), qRgb(0, 0xFF, 0xFF), qRgb(0xFF, 0xFF, 0xFF),
};

TEST(Icons, PathsForBothIdsOnly)
{
    EXPECT_EQ(IconResourcePath(IDI_SERVERS), ":/res/icons/128.ico");
    EXPECT_EQ(IconResourcePath(IDI_NOSERVERS), ":/res/icons/129.ico");
    for (int id : {0, 102, 127, 130})
        EXPECT_TRUE(IconResourcePath(id).isEmpty()) << id;
}

// The file itself: two images, 4 bits per pixel with the standard palette, and
// an AND mask after the colour bits.
TEST(Icons, FilesHoldTwoSixteenColourImagesWithMasks)
{
    for (int id : {128, 129}) {
        SCOPED_TRACE(id);
        QFile file(IconResourcePath(id));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray ico = file.readAll();
        ASSERT_GE(ico.size(), 6 + 2 * 16);
        EXPECT_EQ(u16(ico, 0), 0u);
        EXPECT_EQ(u16(ico, 2), 1u);  // icon
        ASSERT_EQ(u16(ico, 4), 2u);
        const int sizes[2] = {32, 16};
        for (int n = 0; n < 2; ++n) {
            const int entry = 6 + 16 * n;
            const int size = sizes[n];
            EXPECT_EQ(quint8(ico[entry]), size);
            EXPECT_EQ(quint8(ico[entry + 1]), size);
            EXPECT_EQ(quint8(ico[entry + 2]), 16);  // colours
            EXPECT_EQ(u16(ico, entry + 6), 4u);     // bits per pixel
            const quint32 bytes = u32(ico, entry + 8);
            const quint32 offset = u32(ico, entry + 12);
            ASSERT_LE(offset + bytes, quint32(ico.size()));
            const int maskRow = ((size + 31) / 32) * 4;
            EXPECT_EQ(bytes, 40u + 64u + quint32(size * size / 2 + maskRow * size));
            EXPECT_EQ(u32(ico, offset), 40u);                     // BITMAPINFOHEADER
            EXPECT_EQ(u32(ico, offset + 8), quint32(2 * size));  // colour bits and mask
            EXPECT_EQ(u16(ico, offset + 14), 4u);
            EXPECT_EQ(u32(ico, offset + 16), 0u);                 // uncompressed
            for (int c = 0; c < 16; ++c) {
                const int at = offset + 40 + 4 * c;
                EXPECT_EQ(qRgb(quint8(ico[at + 2]), quint8(ico[at + 1]), quint8(ico[at])), PALETTE[c]) << c;
            }
        }
    }
}

QImage readImage(int id, int size)
{
    QImageReader reader(IconResourcePath(id));
    for (int i = 0; i < reader.imageCount(); ++i) {
        reader.jumpToImage(i);
        const QImage image = reader.read();
        if (image.width() == size)
            return image.convertToFormat(QImage::Format_ARGB32);
    }
    return {};
}

TEST(Icons, DecodeToBothSizesWithTransparency)
{
    ASSERT_TRUE(QImageReader::supportedImageFormats().contains("ico")) << "Qt's ico image plugin is missing";
    for (int id : {128, 129}) {
        QImageReader reader(IconResourcePath(id));
        EXPECT_EQ(reader.imageCount(), 2) << id;
        for (int size : {32, 16}) {
            SCOPED_TRACE(testing::Message() << id << " at " << size);
            const QImage image = readImage(id, size);
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image.size(), QSize(size, size));
            EXPECT_TRUE(image.hasAlphaChannel());
            int transparent = 0;
            int opaque = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) {
                    const QRgb p = image.pixel(x, y);
                    if (qAlpha(p) == 0) {
                        ++transparent;
                        continue;
                    }
                    ++opaque;
                    EXPECT_EQ(qAlpha(p), 255);
                    // Drawn in the two reds only.
                    EXPECT_TRUE((p | 0xFF000000) == DARK_RED || (p | 0xFF000000) == BRIGHT_RED)
                        << x << "," << y << " " << std::hex << p;
                }
            EXPECT_GT(transparent, size * size / 4);
            EXPECT_GT(opaque, size * size / 4);
            EXPECT_EQ(qAlpha(image.pixel(0, size - 1)), 0);  // lower corners are background
            EXPECT_EQ(qAlpha(image.pixel(size - 1, size - 1)), 0);
        }
        const QIcon icon(IconResourcePath(id));
        EXPECT_TRUE(icon.availableSizes().contains(QSize(32, 32))) << id;
        EXPECT_TRUE(icon.availableSizes().contains(QSize(16, 16))) << id;
    }
}

// Where things are in the 32x32 pictures; catches images stored upside down,
// mirrored or with the prohibition's bar the wrong way round.
TEST(Icons, PicturesAsDescribed)
{
    const QImage servers = readImage(128, 32);
    const QImage none = readImage(129, 32);
    ASSERT_FALSE(servers.isNull());
    ASSERT_FALSE(none.isNull());
    auto colour = [](const QImage& image, int x, int y) { return image.pixel(x, y) | 0xFF000000; };
    auto clear = [](const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)) == 0; };

    // 128: the bar is dark red above the centre and below it, with a bright
    // red accent at the centre; wings to both sides, mirror images; nothing
    // in the lower corners.
    EXPECT_EQ(colour(servers, 16, 3), DARK_RED);
    EXPECT_EQ(colour(servers, 16, 26), DARK_RED);
    EXPECT_EQ(colour(servers, 16, 15), BRIGHT_RED);
    EXPECT_EQ(colour(servers, 6, 10), DARK_RED);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(servers.pixel(x, y), servers.pixel(31 - x, y)) << x << "," << y;
    EXPECT_TRUE(clear(servers, 4, 27));
    EXPECT_TRUE(clear(servers, 6, 28));
    // Nothing bright red outside the centre.
    EXPECT_NE(colour(servers, 3, 3), BRIGHT_RED);

    // 129: a bright red ring, and a bar from upper right to lower left only.
    for (auto [x, y] : {std::pair{1, 16}, {30, 16}, {16, 1}, {16, 30}})
        EXPECT_EQ(colour(none, x, y), BRIGHT_RED) << x << "," << y;
    EXPECT_EQ(colour(none, 23, 8), BRIGHT_RED);
    EXPECT_EQ(colour(none, 8, 23), BRIGHT_RED);
    EXPECT_NE(colour(none, 9, 9), BRIGHT_RED);
    EXPECT_NE(colour(none, 22, 22), BRIGHT_RED);
    // The emblem shows through: where the sign is not, 129 is 128.
    EXPECT_EQ(none.pixel(16, 26), servers.pixel(16, 26));
    EXPECT_EQ(none.pixel(9, 11), servers.pixel(9, 11));
}

} // namespace
