// The pop-up on its own: replacing announcements, the close countdown, the
// follow tick, and its pixels.

#include "support/CaseName.h"
#include "support/TestSupport.h"

#include "test_ui_popup_ink.h"
#include "ui/NotifyPopupWnd.h"

#include <QElapsedTimer>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>

namespace {

// The pop-up with its paint and timer handlers in reach, counting paints.
class ProbePopup : public CNotifyPopupWnd {
public:
    // Tests take a value before a step and compare it afterwards, so a needless repaint shows up
    // as a difference even when the pixels would come out the same.
    int paints = 0;
    using CNotifyPopupWnd::OnTimer;

protected:
    // Counts the call and then runs the real handler, so the window still holds the true pixels
    // for the tests that read them back.
    void OnPaint(QPainter& dc) override
    {
        ++paints;
        CNotifyPopupWnd::OnPaint(dc);
    }
};

// The one screen of the tests' platform.
QRect testScreen()
{
    // QRect's bottomRight() is the last pixel inside the rectangle (1023,767 on a 1024 by 768
    // screen), not the point past it. The offsets the tests subtract from it rely on that.
    return QGuiApplication::primaryScreen()->geometry();
}

class PopupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testDesktop().pointerReadable = true;
        testDesktop().pointer = QPoint(300, 200);
        testDesktop().take();
    }
    // Several tests leave the pointer unreadable; it is put back here so that the setting does not
    // reach tests outside this fixture.
    void TearDown() override { testDesktop().pointerReadable = true; }

    ProbePopup popup;
};

TEST_F(PopupTest, HasNoWindowUntilAnAnnouncement)
{
    EXPECT_FALSE(popup.IsWindow());
    EXPECT_EQ(popup.GetWindowText(), QString()) << "no text to show";
}

TEST_F(PopupTest, ShowsBorderlessOnTopAtTheCornerWithBothTimers)
{
    testDesktop().pointerReadable = false;  // stays where it was made
    // Timers that run already are counted first, so the check below measures the two the pop-up
    // adds and not an absolute number.
    const int others = testClock().runningTimers();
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
    EXPECT_EQ(testClock().runningTimers(), others + 2) << "the close countdown and the follow tick";
}

// Drives the follow timer in two ways: through the test clock, which checks its interval, and by
// calling the handler directly, which checks one tick on its own.
TEST_F(PopupTest, FollowTickMovesToThePointerPlusTwentyAndNothingWhileItIsStill)
{
    popup.ShowNotification("hello");
    // Stops one millisecond short of the first tick; the single millisecond after it must bring
    // the move. The two steps together pin the interval exactly.
    testClock().advance(POPUP_FOLLOW_MS - 1);
    EXPECT_EQ(popup.GetWindowRect(), QRect(0, 0, 150, 50)) << "moved before the first tick";
    testClock().advance(1);
    EXPECT_EQ(popup.GetWindowRect(), QRect(320, 220, 150, 50));
    // The first paint arrives through the event loop. Without waiting for it here, it could land
    // after the count is taken and look like a repaint caused by a still pointer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup.paints > 0; }, 5000));
    // A still pointer: ticks go by, nothing moves, nothing is painted.
    const int paintsBefore = popup.paints;
    for (int tick = 0; tick < 5; ++tick)
        popup.OnTimer(IDT_POPUP_FOLLOW);
    // advance() returns how many timer ticks it ran. Two intervals give two, which shows that the
    // follow timer keeps running while the pointer rests.
    EXPECT_EQ(testClock().advance(2 * POPUP_FOLLOW_MS), 2) << "two follow ticks as well";
    // Lets pending events run, so that a repaint requested by one of the ticks would be counted
    // before the comparison.
    QTest::qWait(0);
    EXPECT_EQ(popup.GetWindowRect(), QRect(320, 220, 150, 50));
    EXPECT_EQ(popup.paints, paintsBefore);

    // Near the bottom-right corner it goes partly off screen.
    const QPoint nearCorner = testScreen().bottomRight() - QPoint(30, 30);
    testDesktop().pointer = nearCorner;
    popup.OnTimer(IDT_POPUP_FOLLOW);
    // The pointer is 30 pixels before the last one on both axes, so plus 20 the corner lands 10
    // before it. Eleven columns and rows remain visible, which is enough for the pop-up to stay on
    // this side.
    EXPECT_EQ(popup.GetWindowRect(), QRect(nearCorner + QPoint(20, 20), QSize(150, 50)));
    // Where no screen is, nothing to keep it on.
    testDesktop().pointer = QPoint(5000, 4000);
    // With no screen under the pointer the plain offset applies: 5000 + 20 and 4000 + 20.
    popup.OnTimer(IDT_POPUP_FOLLOW);
    EXPECT_EQ(popup.GetWindowRect(), QRect(5020, 4020, 150, 50));
}

// Where the pop-up stands for a pointer on the screen that holds it.
struct PlaceCase {
    const char* name;
    // An empty rectangle stands for a pointer that is on no screen.
    QRect screen;
    QPoint pointer;
    QPoint place;
};

class PopupPlaceRule : public ::testing::TestWithParam<PlaceCase> {};

// Each axis is decided by itself. The pop-up's corner goes to the pointer plus 20 while that is
// still on the screen; otherwise it goes to the pointer minus 20 minus the pop-up's size. For
// 1010,300 on a 1024 by 768 screen, x would be 1030, past column 1023, so it becomes 1010 - 20 -
// 150 = 840, while y stays 300 + 20 = 320.
TEST_P(PopupPlaceRule, PointerPlusTwentyUnlessThatLeavesNoPixelOnTheScreenOnAnAxis)
{
    const PlaceCase& c = GetParam();
    EXPECT_EQ(PopupPlace(c.pointer, c.screen), c.place);
}

const QRect XGA(0, 0, 1024, 768);
// The right one of two monitors side by side, and a smaller one beside the
// first with no monitor below it.
const QRect RIGHT_MONITOR(1024, 0, 1024, 768);
// Its last row is 567, so a pointer at y 560 would put the pop-up at 580, below the monitor; it
// goes to 560 - 20 - 50 = 490 instead.
const QRect SHORT_MONITOR(1024, 0, 1280, 568);

// The pairs around the limit fix the boundary to the pixel: x 1003 gives 1023, the last column,
// and is kept, while 1004 gives 1024 and flips to 834. The monitor cases show that the limit is
// that of the given screen: from 1010 on the left one the pop-up turns back to 840 rather than
// standing at 1030 on its neighbour.
INSTANTIATE_TEST_SUITE_P(
    Places, PopupPlaceRule,
    ::testing::Values(
        PlaceCase{"in the middle", XGA, {500, 400}, {520, 420}},
        PlaceCase{"at the right edge", XGA, {1010, 300}, {840, 320}},
        PlaceCase{"at the bottom right corner", XGA, {1015, 760}, {845, 690}},
        PlaceCase{"partly off on x wholly off on y", XGA, {1000, 750}, {1020, 680}},
        PlaceCase{"partly off on both axes", XGA, {950, 700}, {970, 720}},
        PlaceCase{"its last column on the screen", XGA, {1003, 300}, {1023, 320}},
        PlaceCase{"one column past", XGA, {1004, 300}, {834, 320}},
        PlaceCase{"its last row on the screen", XGA, {300, 747}, {320, 767}},
        PlaceCase{"one row past", XGA, {300, 748}, {320, 678}},
        PlaceCase{"the last pixel of the screen", XGA, {1023, 767}, {853, 697}},
        PlaceCase{"the top left corner", XGA, {0, 0}, {20, 20}},
        PlaceCase{"the tray at the top right", XGA, {1012, 12}, {842, 32}},
        PlaceCase{"the tray at the bottom right", XGA, {1012, 756}, {842, 686}},
        PlaceCase{"the right monitor in its middle", RIGHT_MONITOR, {1524, 400}, {1544, 420}},
        PlaceCase{"the right monitor at its left edge", RIGHT_MONITOR, {1024, 300}, {1044, 320}},
        PlaceCase{"the right monitor at its right edge", RIGHT_MONITOR, {2040, 300}, {1870, 320}},
        PlaceCase{"the left monitor at the edge by the right one", XGA, {1010, 300}, {840, 320}},
        PlaceCase{"a short monitor above no monitor", SHORT_MONITOR, {1500, 560}, {1520, 490}},
        PlaceCase{"no screen", QRect(), {5000, 4000}, {5020, 4020}}),
    CaseName());

TEST_F(PopupTest, FollowTickPutsItBeforeThePointerAtTheScreensEdge)
{
    const QRect screen = testScreen();
    // Wholly past the right and the bottom edge at the pointer plus 20: on
    // the pointer's other side on both axes, from the first tick on.
    testDesktop().pointer = screen.bottomRight() - QPoint(5, 5);
    popup.ShowNotification("hello");
    testClock().advance(POPUP_FOLLOW_MS);
    // The offsets are the gap of 20 plus the pop-up's size: 20 + 150 across and 20 + 50 down.
    const QPoint before = testDesktop().pointer - QPoint(170, 70);
    EXPECT_EQ(popup.GetWindowRect(), QRect(before, QSize(150, 50)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup.paints > 0; }, 5000));
    const int paintsBefore = popup.paints;
    // Three ticks ran with the pointer still. The flipped place has to be worked out from the
    // pointer again each time; if it depended on where the window already stood, the pop-up could
    // jump between the two sides.
    EXPECT_EQ(testClock().advance(3 * POPUP_FOLLOW_MS), 3);
    QTest::qWait(0);
    EXPECT_EQ(popup.GetWindowRect().topLeft(), before) << "a still pointer leaves it there";
    EXPECT_EQ(popup.paints, paintsBefore);
    // Back inside the screen, it is below and right of the pointer again.
    testDesktop().pointer = screen.center();
    testClock().advance(POPUP_FOLLOW_MS);
    EXPECT_EQ(popup.GetWindowRect().topLeft(), screen.center() + QPoint(20, 20));
}

// Follows an announcement through the desktop's service: it is offered there first, and the window
// is the fallback, reached through the callback given along with the text.
TEST_F(PopupTest, AnAnnouncementTheDesktopsServiceDoesNotTakeIsShownInTheWindow)
{
    testDesktop().takesAnnouncements = true;
    testDesktop().announcementsTaken.clear();
    popup.ShowNotification("first");
    EXPECT_EQ(testDesktop().take(), QStringList{QStringLiteral("announce first")});
    EXPECT_FALSE(popup.IsWindow()) << "the service has it";
    ASSERT_EQ(testDesktop().announcementsTaken.size(), 1);

    // The service did not take it after all: the pop-up shows the text it
    // hands back, for five seconds, at the pointer.
    testDesktop().announcementsTaken.takeLast()(QStringLiteral("first"));
    ASSERT_TRUE(popup.IsWindow());
    EXPECT_EQ(popup.GetWindowText(), QStringLiteral("first"));
    testClock().advance(POPUP_FOLLOW_MS);
    EXPECT_EQ(popup.GetWindowRect().topLeft(), QPoint(320, 220));
    // While it is shown, a newer one replaces its text there.
    popup.ShowNotification("second");
    EXPECT_EQ(popup.GetWindowText(), QStringLiteral("second"));
    // The service would still accept announcements here, yet the newer one is not offered to it:
    // while the window is up, the text goes straight into it.
    EXPECT_TRUE(testDesktop().matching(QStringLiteral("announce")).isEmpty());
    testClock().advance(POPUP_CLOSE_MS);
    EXPECT_FALSE(popup.IsWindow());

    // Handed back after the pop-up has gone with its owner: nothing happens.
    fw::AnnouncementCallback late;
    {
        // This object is destroyed at the end of the block while its callback lives on in the
        // test.
        CNotifyPopupWnd gone;
        gone.ShowNotification("third");
        ASSERT_EQ(testDesktop().announcementsTaken.size(), 1);
        late = testDesktop().announcementsTaken.takeLast();
    }
    // Runs the callback after its owner is gone. It has to notice that and return without touching
    // the destroyed object.
    late(QStringLiteral("third"));
    // SetUp does not reset this switch, so it is turned off here; otherwise later tests would get
    // no window from ShowNotification.
    testDesktop().takesAnnouncements = false;
}

// A tick that cannot read the pointer leaves the window in place and the timer's work undone; the
// next tick with a readable pointer moves it as usual.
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

// Timeline in milliseconds: the first text at 0, the second at 2000. At 5500 the first countdown
// would have ended, at 6999 the pop-up is still up, and at 7000 it closes.
TEST_F(PopupTest, SecondAnnouncementReplacesTheFirstForFiveSecondsFromItself)
{
    const int others = testClock().runningTimers();
    const qint64 first = testClock().nowMs();
    popup.ShowNotification("first");
    testClock().advance(POPUP_FOLLOW_MS);
    EXPECT_EQ(popup.GetWindowRect(), QRect(320, 220, 150, 50));
    // A QPointer turns null when its widget is destroyed, so the later comparison fails even if a
    // new window were created at the same address.
    const QPointer<QWidget> window = popup.GetSafeHwnd();
    // The follow tick above has used part of the time already; taking it off makes the second
    // announcement fall at exactly 2000.
    testClock().advance(2000 - POPUP_FOLLOW_MS);
    // No tick can place the window from now on, so its position below is the one the replacement
    // itself kept.
    testDesktop().pointerReadable = false;
    popup.ShowNotification("second");
    const qint64 second = testClock().nowMs();
    EXPECT_EQ(second - first, 2000);
    EXPECT_EQ(popup.GetWindowText(), QStringLiteral("second"));
    EXPECT_EQ(popup.GetSafeHwnd(), window.data()) << "the same window shows the newer text";
    EXPECT_EQ(popup.GetWindowRect(), QRect(320, 220, 150, 50)) << "where it stood, at the pointer";
    // Still up when the first one's five seconds are over, and until the
    // second's are.
    testClock().advance(first + POPUP_CLOSE_MS + 500 - testClock().nowMs());
    EXPECT_TRUE(popup.IsWindow());
    testClock().advance(second + POPUP_CLOSE_MS - 1 - testClock().nowMs());
    EXPECT_TRUE(popup.IsWindow());
    EXPECT_EQ(popup.GetWindowText(), QStringLiteral("second")) << "the newer text until the end";
    testClock().advance(1);
    EXPECT_FALSE(popup.IsWindow()) << "shown five seconds from the second announcement";
    // Back to the count from before the first announcement: closing stops the follow timer along
    // with the countdown.
    EXPECT_EQ(testClock().runningTimers(), others) << "no follow ticks without a pop-up";
}

// The loop makes its 5000 calls without returning to the event loop, so the repaints they ask for
// can merge into one that shows the last text.
TEST_F(PopupTest, BurstOfAnnouncementsRefillsOneWindowAndPaintsTheNewestOnce)
{
    popup.ShowNotification("first");
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup.paints > 0; }, 5000));
    const QPointer<QWidget> window = popup.GetSafeHwnd();
    const int paintsBefore = popup.paints;
    const int timers = testClock().runningTimers();
    for (int i = 1; i <= 5000; ++i)
        popup.ShowNotification("server " + QByteArray::number(i));
    EXPECT_EQ(popup.GetSafeHwnd(), window.data()) << "no window made or destroyed";
    EXPECT_EQ(popup.GetWindowText(), QStringLiteral("server 5000"));
    EXPECT_EQ(testClock().runningTimers(), timers) << "the close countdown restarted, not doubled";
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup.paints > paintsBefore; }, 5000));
    testClock().advance(2 * POPUP_FOLLOW_MS);
    QTest::qWait(0);
    // The limit leaves room for a few extra paints from the windowing system, while still far
    // below one for each announcement.
    EXPECT_LE(popup.paints - paintsBefore, 3) << "the newest text is painted, not every one";
    const PopupText newest = TextAreaLayout(popup);
    EXPECT_EQ(newest.lines.join(QLatin1Char(' ')), QStringLiteral("server 5000"));
    // InkMatchesLines reports a mismatch as text, so an empty string means that the painted ink
    // agrees with the layout.
    EXPECT_EQ(InkMatchesLines(popup.GetSafeHwnd()->grab().toImage(), newest), QString());
}

TEST_F(PopupTest, CloseTimerDestroysTheWindowAndTheObjectCanShowAgain)
{
    popup.ShowNotification("one");
    // Calls the handler as the countdown would, without waiting for it.
    popup.OnTimer(IDT_POPUP_CLOSE);
    EXPECT_FALSE(popup.IsWindow());
    popup.ShowNotification("two");
    EXPECT_TRUE(popup.IsWindow());
}

// Checks the picture from the outside in: the one-pixel frame, the ring of fill just inside it,
// the rest of the margin, then the text.
TEST_F(PopupTest, PaintsTheFillTheBlackFrameAndBlackTextInside)
{
    testDesktop().pointerReadable = false;
    popup.ShowNotification("Foxhole started a Capture the Flag server on the yard7 map");
    // grab() renders the widget into a pixmap directly, so no wait for a paint on the screen is
    // needed.
    const QImage image = popup.GetSafeHwnd()->grab().toImage();
    ASSERT_EQ(image.size(), QSize(150, 50));
    const QRgb fill = qRgb(128, 128, 196);
    const QRgb black = qRgb(0, 0, 0);
    for (int x = 0; x < 150; ++x) {
        // The mask drops the alpha byte, so that just red, green and blue are compared.
        ASSERT_EQ(image.pixel(x, 0) & 0xffffff, black & 0xffffff) << "top edge at " << x;
        ASSERT_EQ(image.pixel(x, 49) & 0xffffff, black & 0xffffff) << "bottom edge at " << x;
        // The first and last columns belong to the side edges, which are black in these rows as
        // well.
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
            // Columns 5 to 144 and rows 5 to 44 make up the 140 by 40 text area, an inset of 5 on
            // every side of the 150 by 50 window.
            const bool inText = x >= 5 && x < 145 && y >= 5 && y < 45;
            if (!inText) {
                ASSERT_EQ(p & 0xffffff, fill & 0xffffff) << "margin at " << x << "," << y;
                continue;
            }
            // Smoothed glyph edges mix black into the fill, so a channel can get darker than the
            // fill but not brighter.
            EXPECT_LE(qRed(p), 128);
            EXPECT_LE(qBlue(p), 196);
            // The fill itself has a gray value of 138, so below 40 lies the body of a letter and
            // not its smoothed edge.
            if (qGray(p) < 40)
                ++dark;
        }
    EXPECT_GT(dark, 30) << "text is drawn in black";
}

// The announcement's text, laid out in the 140 by 40 text area with the
// desktop's font, for the texts a user meets and the longest ones.
struct FitCase {
    const char* name;
    const char* text;
    bool whole;  // shown whole, or cut with "…"
};

// Wrapping turns blanks and line breaks into line ends, so texts are compared without them; what
// is left must match character for character.
QString withoutBlanks(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

class PopupTextFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(PopupTextFit, FitsTheTextAreaWholeOrCutAfterAWord)
{
    const FitCase& c = GetParam();
    // Latin-1 maps each byte to one character, so the \xe9 in the cases becomes a single é.
    const QString text = QString::fromLatin1(c.text);
    const QSize area(140, 40);
    const QFont desktop = CNotifyPopupWnd::DesktopFont();
    const PopupText shown = LayOutPopupText(text, desktop, area);

    // QFontInfo gives the size of the font really in use, which can differ from the one asked for.
    const int pixels = QFontInfo(shown.font).pixelSize();
    EXPECT_GE(pixels, POPUP_SMALLEST_FONT_PIXELS) << "legible";
    // If the desktop's font is smaller than the smallest legible size, that size becomes the upper
    // limit too; without the maximum the two checks would contradict each other.
    EXPECT_LE(pixels, std::max(QFontInfo(desktop).pixelSize(), POPUP_SMALLEST_FONT_PIXELS))
        << "never larger than the desktop's font";
    ASSERT_FALSE(shown.lines.isEmpty());
    ASSERT_EQ(shown.tops.size(), shown.lines.size());
    const QFontMetricsF metrics(shown.font);
    for (qsizetype i = 0; i < shown.lines.size(); ++i) {
        EXPECT_LE(metrics.horizontalAdvance(shown.lines[i]), 140.0) << "line " << i;
        if (i > 0) {
            // Tops at least one font height apart keep lines from overlapping; the 0.01 absorbs
            // floating-point rounding.
            EXPECT_GE(shown.tops[i], shown.tops[i - 1] + metrics.height() - 0.01) << "line " << i;
        }
    }
    EXPECT_LE(shown.tops.last() + metrics.height(), 40.0) << "the last line with its descenders";

    const QString joined = withoutBlanks(shown.lines.join(QString()));
    EXPECT_EQ(shown.cut, !c.whole);
    if (c.whole) {
        EXPECT_EQ(joined, withoutBlanks(text)) << "every word shown";
        return;
    }
    ASSERT_TRUE(joined.endsWith(QChar(0x2026))) << joined.toStdString();
    // Takes off the ellipsis, leaving the text's own characters, which must be an unbroken
    // beginning of it.
    const QString kept = joined.chopped(1);
    ASSERT_TRUE(withoutBlanks(text).startsWith(kept)) << kept.toStdString();
    EXPECT_GE(kept.size(), withoutBlanks(text).size() / 2) << "most of the text is shown";
    // Cut after a word: in the text, the last character kept ends a word.
    qsizetype seen = 0, at = 0;
    // Steps through the original text until it has passed as many non-blank characters as were
    // kept, stopping just behind the last one. For "ab cd" with "ab" kept it stops at index 2, a
    // blank, so the cut is after a word; with "abc" kept it stops at index 4, the "d", which is
    // inside one.
    for (; at < text.size() && seen < kept.size(); ++at)
        seen += !text[at].isSpace();
    // The end of the text is tested first, so that no character past it is read.
    EXPECT_TRUE(at == text.size() || text[at].isSpace())
        << "cut inside a word: " << shown.lines.join(QLatin1Char('|')).toStdString();
}

// Server names of 31 characters (what fits the game's own field), the
// longest game type, map names of 16 characters.
INSTANTIATE_TEST_SUITE_P(
    Texts, PopupTextFit,
    ::testing::Values(
        FitCase{"the example of the announcement",
                "Foxhole started a Capture the Flag server on the yard7 map", true},
        FitCase{"a short one", "Q started a Free for All server on the oa_dm1 map", true},
        FitCase{"the longest name of words, game type and map",
                "Bob's Friday Night Frag Fest #1 started a Capture the Flag server on the "
                "oa_ctf4_remix_v2 map", true},
        FitCase{"the longest name of colour codes",
                "^1Red^7Base^3Clan^5Server^7Num1 started a Capture the Flag server on the "
                "wrackdm17_finalb map", false},
        FitCase{"the longest name of wide letters",
                "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW started a Capture the Flag server on the "
                "wrackdm17_finalb map", false},
        FitCase{"markup stays text",
                "<b>Bold</b> started a <i>x</i> server on the caf\xe9 map", true},
        FitCase{"a line break from the network",
                "Two\nLines started a Free for All server on the oa_dm1 map", true}),
    CaseName());

// With no blank to cut at, the rule of cutting after a word cannot be met, and the word is broken
// instead.
TEST(PopupTextFitLimits, OneWordLongerThanTheAreaIsCutInsideIt)
{
    const PopupText shown =
        LayOutPopupText(QString(400, QLatin1Char('W')), CNotifyPopupWnd::DesktopFont(), QSize(140, 40));
    ASSERT_FALSE(shown.lines.isEmpty());
    EXPECT_TRUE(shown.cut);
    EXPECT_TRUE(shown.lines.last().endsWith(QChar(0x2026)));
    EXPECT_GT(shown.lines.size(), 1) << "the word wraps across lines before it is cut";
}

TEST(PopupTextFitLimits, KilobytesOfTextAreCutQuickly)
{
    QElapsedTimer clock;
    clock.start();
    // 15000 characters, of which a few lines fit. The layout must not spend time in proportion to
    // trying every possible cut.
    const PopupText shown = LayOutPopupText(QStringLiteral("word ").repeated(3000),
                                            CNotifyPopupWnd::DesktopFont(), QSize(140, 40));
    EXPECT_TRUE(shown.cut);
    EXPECT_LE(shown.lines.size(), 4);
    // Real milliseconds, not the test clock's, since the cost of the work is what is measured.
    EXPECT_LT(clock.elapsed(), 1000);
}

TEST_F(PopupTest, TheExampleAnnouncementIsPaintedWholeWithItsLastLineUncut)
{
    testDesktop().pointerReadable = false;
    popup.ShowNotification("Foxhole started a Capture the Flag server on the yard7 map");
    const QImage image = popup.GetSafeHwnd()->grab().toImage();
    const PopupText shown = TextAreaLayout(popup);
    EXPECT_FALSE(shown.cut);
    EXPECT_EQ(shown.lines.join(QLatin1Char(' ')),
              QStringLiteral("Foxhole started a Capture the Flag server on the yard7 map"));
    // What is painted is the text laid out, each line where it was put; the
    // last line's descenders ("p" of "map") end above the bottom of the text
    // area, where a cut one would run into it.
    EXPECT_EQ(InkMatchesLines(image, shown), QString());
    const auto bands = InkBands(image);
    ASSERT_EQ(bands.size(), 3) << "three lines";
    // With a height of 50 and an inset of 5 the limit is 44, the last row of the text area, so the
    // ink has to end before it.
    EXPECT_LT(bands.last().second, POPUP_HEIGHT - POPUP_TEXT_INSET - 1);
}

TEST_F(PopupTest, LongTextWrapsAtWordsAndEndsInAnEllipsisInsideTheTextArea)
{
    testDesktop().pointerReadable = false;
    // 400 characters ending in a blank, far more than the area holds.
    popup.ShowNotification(QByteArray("word ").repeated(80));
    const QImage image = popup.GetSafeHwnd()->grab().toImage();
    const QRgb fill = qRgb(128, 128, 196);
    // Rows 45 to 48 lie between the text area and the bottom frame; ink there would mean that a
    // line spilled over.
    for (int x = 5; x < 145; ++x)
        for (int y = 45; y < 49; ++y)
            ASSERT_EQ(image.pixel(x, y) & 0xffffff, fill & 0xffffff) << x << "," << y;
    const PopupText shown = TextAreaLayout(popup);
    EXPECT_TRUE(shown.cut);
    ASSERT_GE(shown.lines.size(), 3) << "several wrapped lines";
    // The ellipsis follows a whole word directly, with no blank between them.
    EXPECT_TRUE(shown.lines.last().endsWith(QStringLiteral("word\u2026")))
        << shown.lines.last().toStdString();
    EXPECT_EQ(InkMatchesLines(image, shown), QString());
}

TEST_F(PopupTest, DestroyingTheObjectRemovesThePopup)
{
    QPointer<QWidget> window;
    {
        CNotifyPopupWnd local;
        local.ShowNotification("bye");
        window = local.GetSafeHwnd();
        // Makes sure there was a window at all; a null pointer here would let the check at the end
        // pass without proving anything.
        ASSERT_TRUE(window);
    }
    // The window may be deleted at once or later by the event loop, so either a null pointer or a
    // hidden window counts as removed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull() || !window->isVisible(); }, 5000));
}

} // namespace
