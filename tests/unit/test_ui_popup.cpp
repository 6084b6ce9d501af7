// The pop-up on its own: replacing announcements, the close countdown, the
// follow tick, and its pixels.

#include "support/TestSupport.h"

#include "ui/NotifyPopupWnd.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// The pop-up with its paint and timer handlers in reach, counting paints.
class ProbePopup : public CNotifyPopupWnd {
public:
    int paints = 0;
    using CNotifyPopupWnd::OnTimer;

protected:
    void OnPaint(QPainter& dc) override
    {
        ++paints;
        CNotifyPopupWnd::OnPaint(dc);
    }
};

class PopupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testDesktop().pointerReadable = true;
        testDesktop().pointer = QPoint(300, 200);
        testDesktop().take();
    }
    void TearDown() override { testDesktop().pointerReadable = true; }

    ProbePopup popup;
};

TEST_F(PopupTest, HasNoWindowUntilAnAnnouncement)
{
    EXPECT_FALSE(popup.IsWindow());
    EXPECT_TRUE(popup.MessageText().isEmpty());
}

TEST_F(PopupTest, ShowsBorderlessOnTopAtTheCornerWithBothTimers)
{
    testDesktop().pointerReadable = false;  // stays where it was made
    popup.ShowNotification("Foxhole started a Capture the Flag server on the yard7 map");
    ASSERT_TRUE(popup.IsWindow());
    QWidget* window = popup.GetSafeHwnd();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowDoesNotAcceptFocus) << "never takes the keyboard";
    EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_FALSE(window->isActiveWindow());
    EXPECT_EQ(popup.GetWindowRect(), QRect(0, 0, 150, 50));
    EXPECT_EQ(popup.GetWindowText(),
              QStringLiteral("Foxhole started a Capture the Flag server on the yard7 map"));
    EXPECT_TRUE(popup.HasTimer(IDT_POPUP_CLOSE));
    EXPECT_TRUE(popup.HasTimer(IDT_POPUP_FOLLOW));
}

TEST_F(PopupTest, FollowTickMovesToThePointerPlusTwentyAndNothingWhileItIsStill)
{
    popup.ShowNotification("hello");
    QTRY_COMPARE_WITH_TIMEOUT(popup.GetWindowRect(), QRect(320, 220, 150, 50), 1000);
    QTRY_VERIFY(popup.paints > 0);
    // A still pointer: ticks go by, nothing moves, nothing is painted.
    const int paintsBefore = popup.paints;
    for (int tick = 0; tick < 5; ++tick)
        popup.OnTimer(IDT_POPUP_FOLLOW);
    QTest::qWait(120);  // two real follow ticks as well
    EXPECT_EQ(popup.GetWindowRect(), QRect(320, 220, 150, 50));
    EXPECT_EQ(popup.paints, paintsBefore);

    // Near the bottom-right corner it goes partly off screen.
    testDesktop().pointer = QPoint(5000, 4000);
    popup.OnTimer(IDT_POPUP_FOLLOW);
    EXPECT_EQ(popup.GetWindowRect(), QRect(5020, 4020, 150, 50));
}

TEST_F(PopupTest, FailedPointerReadSkipsTheTick)
{
    testDesktop().pointerReadable = false;
    popup.ShowNotification("hello");
    popup.OnTimer(IDT_POPUP_FOLLOW);
    EXPECT_EQ(popup.GetWindowRect(), QRect(0, 0, 150, 50));
    testDesktop().pointerReadable = true;
    popup.OnTimer(IDT_POPUP_FOLLOW);
    EXPECT_EQ(popup.GetWindowRect().topLeft(), QPoint(320, 220));
}

TEST_F(PopupTest, SecondAnnouncementReplacesTheFirstForFiveSecondsFromItself)
{
    QElapsedTimer clock;
    clock.start();
    popup.ShowNotification("first");
    QTest::qWait(2000);
    testDesktop().pointerReadable = false;
    popup.ShowNotification("second");
    const qint64 second = clock.elapsed();
    EXPECT_EQ(popup.MessageText(), "second");
    EXPECT_EQ(popup.GetWindowText(), QStringLiteral("second"));
    EXPECT_EQ(popup.GetWindowRect(), QRect(0, 0, 150, 50)) << "back at the corner";
    // Still up when the first one's five seconds are over.
    QTest::qWait(int(5000 - clock.elapsed() + 500));
    EXPECT_TRUE(popup.IsWindow());
    QTRY_VERIFY_WITH_TIMEOUT(!popup.IsWindow(), 4000);
    const qint64 shown = clock.elapsed() - second;
    EXPECT_GE(shown, 4900);
    EXPECT_LT(shown, 6500);
    EXPECT_EQ(popup.MessageText(), "second") << "the text stays with the object";
    EXPECT_FALSE(popup.HasTimer(IDT_POPUP_FOLLOW)) << "no follow ticks without a pop-up";
}

TEST_F(PopupTest, CloseTimerDestroysTheWindowAndTheObjectCanShowAgain)
{
    popup.ShowNotification("one");
    popup.OnTimer(IDT_POPUP_CLOSE);
    EXPECT_FALSE(popup.IsWindow());
    popup.ShowNotification("two");
    EXPECT_TRUE(popup.IsWindow());
}

TEST_F(PopupTest, PaintsTheFillTheBlackFrameAndBlackTextInside)
{
    testDesktop().pointerReadable = false;
    popup.ShowNotification("Foxhole started a Capture the Flag server on the yard7 map");
    const QImage image = popup.GetSafeHwnd()->grab().toImage();
    ASSERT_EQ(image.size(), QSize(150, 50));
    const QRgb fill = qRgb(128, 128, 196);
    const QRgb black = qRgb(0, 0, 0);
    for (int x = 0; x < 150; ++x) {
        ASSERT_EQ(image.pixel(x, 0) & 0xffffff, black & 0xffffff) << "top edge at " << x;
        ASSERT_EQ(image.pixel(x, 49) & 0xffffff, black & 0xffffff) << "bottom edge at " << x;
        if (x > 0 && x < 149) {
            ASSERT_EQ(image.pixel(x, 1) & 0xffffff, fill & 0xffffff) << "inside the top edge at " << x;
            ASSERT_EQ(image.pixel(x, 48) & 0xffffff, fill & 0xffffff) << "inside the bottom at " << x;
        }
    }
    for (int y = 0; y < 50; ++y) {
        ASSERT_EQ(image.pixel(0, y) & 0xffffff, black & 0xffffff) << "left edge at " << y;
        ASSERT_EQ(image.pixel(149, y) & 0xffffff, black & 0xffffff) << "right edge at " << y;
        if (y > 0 && y < 49) {
            ASSERT_EQ(image.pixel(1, y) & 0xffffff, fill & 0xffffff) << "inside the left edge at " << y;
            ASSERT_EQ(image.pixel(148, y) & 0xffffff, fill & 0xffffff) << "inside the right at " << y;
        }
    }
    // The inset margin holds nothing but the fill; the text area holds dark
    // text pixels and only shades between fill and black.
    int dark = 0;
    for (int y = 1; y < 49; ++y)
        for (int x = 1; x < 149; ++x) {
            const QRgb p = image.pixel(x, y);
            const bool inText = x >= 5 && x < 145 && y >= 5 && y < 45;
            if (!inText) {
                ASSERT_EQ(p & 0xffffff, fill & 0xffffff) << "margin at " << x << "," << y;
                continue;
            }
            EXPECT_LE(qRed(p), 128);
            EXPECT_LE(qBlue(p), 196);
            if (qGray(p) < 40)
                ++dark;
        }
    EXPECT_GT(dark, 30) << "text is drawn in black";
}

TEST_F(PopupTest, LongTextWrapsAtWordsAndIsClippedToTheTextArea)
{
    testDesktop().pointerReadable = false;
    popup.ShowNotification(QByteArray("word ").repeated(80));
    const QImage image = popup.GetSafeHwnd()->grab().toImage();
    const QRgb fill = qRgb(128, 128, 196);
    // Lines fill the text area to its bottom, none spill below it.
    bool darkLowInArea = false;
    for (int x = 5; x < 145; ++x) {
        for (int y = 45; y < 49; ++y)
            ASSERT_EQ(image.pixel(x, y) & 0xffffff, fill & 0xffffff) << x << "," << y;
        for (int y = 35; y < 45; ++y)
            darkLowInArea |= qGray(image.pixel(x, y)) < 60;
    }
    EXPECT_TRUE(darkLowInArea) << "several wrapped lines";
}

TEST_F(PopupTest, DestroyingTheObjectRemovesThePopup)
{
    QPointer<QWidget> window;
    {
        CNotifyPopupWnd local;
        local.ShowNotification("bye");
        window = local.GetSafeHwnd();
        ASSERT_TRUE(window);
    }
    QTRY_VERIFY(window.isNull() || !window->isVisible());
}

} // namespace
