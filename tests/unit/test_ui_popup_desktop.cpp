// The pop-up on a real desktop: X11 (Xvfb) with a window manager (openbox)
// and a tray host, the pointer moved as a user's with xdotool, and what the
// X server shows read back from the screen.
//
// Run by tests/desktop/test_popup.sh, which makes the desktop and sets
// BRIGHTMERE_POPUP_DESKTOP; started anywhere else it is skipped.

#include "support/TestSupport.h"

#include "framework/SystemDesktop.h"
#include "test_ui_popup_ink.h"
#include "ui/NotifyPopupWnd.h"

#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const QRgb POPUP_FILL = qRgb(128, 128, 196);

int run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitCode();
}

void movePointer(int x, int y)
{
    ASSERT_EQ(run(QStringLiteral("xdotool"), {"mousemove", QString::number(x), QString::number(y)}), 0);
}

std::string describe(const QRect& rect)
{
    return QStringLiteral("%1,%2 %3x%4")
        .arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height())
        .toStdString();
}

// Where the X server has the window, in root coordinates (xwininfo): what
// the user sees, whatever Qt believes.
QRect xGeometry(const QWidget* window)
{
    QByteArray out;
    if (run(QStringLiteral("xwininfo"), {"-id", QString::number(window->winId())}, &out) != 0)
        return {};
    int x = 0, y = 0, width = 0, height = 0;
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> pair = line.trimmed().split(':');
        if (pair.size() != 2)
            continue;
        const int value = pair[1].trimmed().toInt();
        if (pair[0] == "Absolute upper-left X") x = value;
        else if (pair[0] == "Absolute upper-left Y") y = value;
        else if (pair[0] == "Width") width = value;
        else if (pair[0] == "Height") height = value;
    }
    return QRect(x, y, width, height);
}

QString activeWindow()
{
    QByteArray out;
    run(QStringLiteral("xdotool"), {"getactivewindow"}, &out);
    return QString::fromLatin1(out.trimmed());
}

QString focusedWindow()
{
    QByteArray out;
    run(QStringLiteral("xdotool"), {"getwindowfocus", "-f"}, &out);
    return QString::fromLatin1(out.trimmed());
}

// The part of the screen inside the rectangle that lies on the screen.
QImage screenPixels(const QRect& rect)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The pop-up as it paints itself, cut to its part on the screen.
QImage ownPixels(QWidget* popup)
{
    const QRect onScreen = QRect(popup->pos(), popup->size())
                               .intersected(QGuiApplication::primaryScreen()->geometry());
    return popup->grab()
        .toImage()
        .convertToFormat(QImage::Format_RGB32)
        .copy(onScreen.translated(-popup->pos()));
}

// Whether the screen shows the pop-up's own pixels where it stands.
bool screenShowsThePopup(QWidget* popup)
{
    const QImage own = ownPixels(popup);
    const QRect onScreen = QRect(popup->pos(), popup->size())
                               .intersected(QGuiApplication::primaryScreen()->geometry());
    return !own.isNull() && screenPixels(onScreen) == own;
}

void saveScreenshot(const QString& name, const QRect& rect)
{
    const QString shots = qEnvironmentVariable("BRIGHTMERE_SCREENSHOTS");
    if (shots.isEmpty())
        return;
    QDir().mkpath(shots);
    const QString file = QDir(shots).filePath(name + QStringLiteral(".png"));
    if (screenPixels(rect).save(file))
        std::printf("screenshot: %s\n", qPrintable(file));
}

// The pop-up kept on screen for as long as a test looks at it.
class HeldPopup : public CNotifyPopupWnd {
public:
    void show(const QByteArray& text)
    {
        ShowNotification(text);
        KillTimer(IDT_POPUP_CLOSE);
    }
};

class PopupOnTheDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("BRIGHTMERE_POPUP_DESKTOP"))
            GTEST_SKIP() << "run by tests/desktop/test_popup.sh on a real desktop";
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        m_previous = fw::setDesktop(&m_desktop);
    }
    void TearDown() override
    {
        if (m_previous)
            fw::setDesktop(m_previous);
    }

    fw::SystemDesktop m_desktop;
    fw::Desktop* m_previous = nullptr;
};

const QByteArray EXAMPLE = "Foxhole started a Capture the Flag server on the yard7 map";

struct Place {
    QPoint pointer;
    QPoint popup;  // its top-left corner
};

// With the pointer resting at each place in turn, a pop-up made then stands
// where the X server shows it at the pop-up's place for that pointer from
// the first follow tick on, and stays there while the pointer is still; then
// it follows the pointer through the places.
void expectPlaces(const std::vector<Place>& places)
{
    for (const Place& place : places) {
        SCOPED_TRACE(testing::Message() << "pointer at " << place.pointer.x() << ","
                                        << place.pointer.y());
        movePointer(place.pointer.x(), place.pointer.y());
        HeldPopup popup;
        popup.show(EXAMPLE);
        QWidget* window = popup.GetSafeHwnd();
        ASSERT_NE(window, nullptr);
        const QRect expected(place.popup, QSize(150, 50));
        // The first follow tick has moved it once the window is no longer
        // at the corner it was made at.
        ASSERT_TRUE(QTest::qWaitFor([&] { return popup.GetWindowRect().topLeft() != QPoint(0, 0); },
                                    5000));
        EXPECT_EQ(describe(xGeometry(window)), describe(expected)) << "after the first follow tick";
        EXPECT_EQ(describe(popup.GetWindowRect()), describe(expected));
        if (place.pointer == QPoint(950, 700)) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return screenShowsThePopup(window); }, 5000))
                << "the part on the screen does not show the pop-up";
            saveScreenshot(QStringLiteral("popup-at-the-edge"), QRect(824, 618, 200, 150));
        }
        // A still pointer leaves it where it is.
        QTest::qWait(3 * POPUP_FOLLOW_MS);
        EXPECT_EQ(describe(xGeometry(window)), describe(expected));
    }

    // One pop-up after a moving pointer.
    movePointer(places.front().pointer.x(), places.front().pointer.y());
    HeldPopup popup;
    popup.show(EXAMPLE);
    QWidget* window = popup.GetSafeHwnd();
    ASSERT_NE(window, nullptr);
    for (const Place& place : places) {
        SCOPED_TRACE(testing::Message() << "pointer moved to " << place.pointer.x() << ","
                                        << place.pointer.y());
        movePointer(place.pointer.x(), place.pointer.y());
        const QRect expected(place.popup, QSize(150, 50));
        EXPECT_TRUE(QTest::qWaitFor([&] { return xGeometry(window) == expected; }, 5000))
            << "the X server has it at " << describe(xGeometry(window)) << ", not at "
            << describe(expected);
    }
}

TEST_F(PopupOnTheDesktop, StandsAtThePointerPlusTwentyOrBeforeItWhereThatLeavesItOffTheScreen)
{
    // Among them the edges and corners, where the pop-up is partly off the
    // screen or would be wholly off it, and the tray host's panel at the top
    // right.
    expectPlaces({{{300, 200}, {320, 220}},
                  {{500, 400}, {520, 420}},
                  {{1000, 750}, {1020, 680}},
                  {{1010, 300}, {840, 320}},
                  {{1015, 760}, {845, 690}},
                  {{950, 700}, {970, 720}},
                  {{1010, 10}, {840, 30}},
                  {{5, 760}, {25, 690}},
                  {{0, 0}, {20, 20}},
                  {{1023, 767}, {853, 697}}});
}

// Run by tests/desktop/test_popup.sh on a screen of two monitors (xrandr):
// 512 by 768 pixels at the left and 512 by 568 beside it, with no monitor
// under the second one.
TEST_F(PopupOnTheDesktop, StaysOnTheMonitorUnderThePointer)
{
    if (qEnvironmentVariableIsEmpty("BRIGHTMERE_POPUP_MONITORS"))
        GTEST_SKIP() << "run by tests/desktop/test_popup.sh on a screen of two monitors";
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    ASSERT_NE(QGuiApplication::screenAt(QPoint(0, 0)), QGuiApplication::screenAt(QPoint(512, 0)));
    ASSERT_EQ(QGuiApplication::screenAt(QPoint(600, 600)), nullptr);
    expectPlaces({{{300, 400}, {320, 420}},
                  {{500, 400}, {330, 420}},   // not on the monitor beside it
                  {{500, 560}, {330, 580}},   // not where no monitor is
                  {{500, 755}, {330, 685}},
                  {{700, 300}, {720, 320}},
                  {{800, 560}, {820, 490}},   // not below the short monitor
                  {{1010, 300}, {840, 320}},
                  {{1015, 560}, {845, 490}}});
}

TEST_F(PopupOnTheDesktop, StaysAboveOtherWindowsAndNeverTakesTheFocus)
{
    // A window of the user's that the window manager manages and activates.
    QWidget other;
    other.setWindowTitle(QStringLiteral("Other"));
    other.setGeometry(100, 100, 400, 300);
    other.show();
    other.activateWindow();
    const QString otherId = QString::number(other.winId());
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow() == otherId; }, 10000))
        << "the window manager did not activate the other window";

    movePointer(200, 200);
    HeldPopup popup;
    popup.show(EXAMPLE);
    QWidget* window = popup.GetSafeHwnd();
    ASSERT_TRUE(QTest::qWaitFor([&] { return xGeometry(window) == QRect(220, 220, 150, 50); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return screenShowsThePopup(window); }, 5000))
        << "the pop-up is not on top of the window under it";
    EXPECT_EQ(activeWindow(), otherId) << "the pop-up took the activation";
    EXPECT_NE(focusedWindow(), QString::number(window->winId())) << "the pop-up took the focus";
    EXPECT_NE(QGuiApplication::focusWindow(), window->windowHandle());

    // The user raises that window, then opens another one over the pop-up's
    // place: the pop-up stays on top of both.
    other.raise();
    other.activateWindow();
    QWidget later;
    later.setWindowTitle(QStringLiteral("Later"));
    later.setGeometry(150, 150, 400, 300);
    later.show();
    later.activateWindow();
    const QString laterId = QString::number(later.winId());
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow() == laterId; }, 10000))
        << "the window manager did not activate the later window";
    EXPECT_TRUE(QTest::qWaitFor([&] { return screenShowsThePopup(window); }, 5000))
        << "a window raised later covers the pop-up";
    saveScreenshot(QStringLiteral("popup-above-windows"), QRect(100, 100, 500, 400));

    // A click on the pop-up does not take the keyboard from that window.
    ASSERT_EQ(run(QStringLiteral("xdotool"), {"click", "1"}), 0);
    QTest::qWait(200);
    EXPECT_EQ(activeWindow(), laterId);
    EXPECT_NE(focusedWindow(), QString::number(window->winId()));
}

TEST_F(PopupOnTheDesktop, LongestAnnouncementsFitTheTextAreaOnTheScreen)
{
    const QByteArray texts[] = {
        EXAMPLE,
        "Bob's Friday Night Frag Fest #1 started a Capture the Flag server on the oa_ctf4_remix_v2 map",
        "^1Red^7Base^3Clan^5Server^7Num1 started a Capture the Flag server on the wrackdm17_finalb map",
        "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW started a Capture the Flag server on the wrackdm17_finalb map",
    };
    movePointer(400, 300);
    int n = 0;
    for (const QByteArray& text : texts) {
        SCOPED_TRACE(text.toStdString());
        HeldPopup popup;
        popup.show(text);
        QWidget* window = popup.GetSafeHwnd();
        ASSERT_TRUE(QTest::qWaitFor([&] { return xGeometry(window) == QRect(420, 320, 150, 50); }, 5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return screenShowsThePopup(window); }, 5000))
            << "the screen does not show what the pop-up paints";
        const QImage onScreen = screenPixels(QRect(420, 320, 150, 50));
        saveScreenshot(QStringLiteral("popup-text-%1").arg(++n), QRect(420, 320, 150, 50));

        const PopupText shown = TextAreaLayout(popup);
        std::printf("%d px%s, %lld lines%s: %s\n", QFontInfo(shown.font).pixelSize(),
                    shown.font.stretch() == QFont::SemiCondensed ? " semi-condensed" : "",
                    static_cast<long long>(shown.lines.size()), shown.cut ? ", cut" : "",
                    qPrintable(shown.lines.join(QLatin1Char('|'))));
        // The ink where the lines are, each whole in its box inside the text
        // area, and the margins bare.
        EXPECT_EQ(InkMatchesLines(onScreen, shown), QString());
        for (int y = 1; y < POPUP_HEIGHT - 1; ++y) {
            for (int x = 1; x < POPUP_WIDTH - 1; ++x) {
                const bool margin = x < POPUP_TEXT_INSET || x >= POPUP_WIDTH - POPUP_TEXT_INSET ||
                                    y < POPUP_TEXT_INSET || y >= POPUP_HEIGHT - POPUP_TEXT_INSET;
                if (!margin)
                    continue;
                ASSERT_EQ(onScreen.pixel(x, y) & 0xffffff, POPUP_FILL & 0xffffff)
                    << "margin at " << x << "," << y;
            }
        }
    }
}

} // namespace
