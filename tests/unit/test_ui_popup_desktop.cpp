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

// Where the X server has the window, in root coordinates: what the user
// sees, whatever Qt believes.
QRect xGeometry(const QWidget* window)
{
    QByteArray out;
    if (run(QStringLiteral("xdotool"), {"getwindowgeometry", "--shell", QString::number(window->winId())},
            &out) != 0)
        return {};
    int x = 0, y = 0, width = 0, height = 0;
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> pair = line.split('=');
        if (pair.size() != 2)
            continue;
        const int value = pair[1].toInt();
        if (pair[0] == "X") x = value;
        else if (pair[0] == "Y") y = value;
        else if (pair[0] == "WIDTH") width = value;
        else if (pair[0] == "HEIGHT") height = value;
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

TEST_F(PopupOnTheDesktop, StandsAtThePointerPlusTwentyWhereverThePointerIsAlsoPastTheScreensEdge)
{
    // Among them the bottom-right corner, where the pop-up is wholly or
    // partly off the screen, and the tray host's panel at the top right.
    const QPoint pointers[] = {{300, 200}, {1000, 750}, {950, 700}, {1010, 10},
                               {5, 760},   {0, 0},      {1023, 767}};
    for (const QPoint& pointer : pointers) {
        SCOPED_TRACE(testing::Message() << "pointer at " << pointer.x() << "," << pointer.y());
        movePointer(pointer.x(), pointer.y());
        HeldPopup popup;
        popup.show(EXAMPLE);
        QWidget* window = popup.GetSafeHwnd();
        ASSERT_NE(window, nullptr);
        const QRect expected(pointer + QPoint(20, 20), QSize(150, 50));
        EXPECT_TRUE(QTest::qWaitFor([&] { return xGeometry(window) == expected; }, 5000))
            << "the X server has it at " << describe(xGeometry(window));
        EXPECT_EQ(describe(popup.GetWindowRect()), describe(expected));
        if (pointer == QPoint(950, 700)) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return screenShowsThePopup(window); }, 5000))
                << "the part on the screen does not show the pop-up";
            saveScreenshot(QStringLiteral("popup-at-the-edge"), QRect(824, 618, 200, 150));
        }
        // A still pointer leaves it where it is.
        QTest::qWait(3 * POPUP_FOLLOW_MS);
        EXPECT_EQ(describe(xGeometry(window)), describe(expected));
    }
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

        const PopupText& shown = popup.ShownText();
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
