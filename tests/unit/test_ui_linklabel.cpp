// The link label attached to a static control: looks, hover, tool tip,
// fitting to its text, and opening its address with the failures reported.

#include "support/TestSupport.h"
#include "test_ui_openhandler_xdg.h"

#include "framework/ControlProperties.h"
#include "framework/core/Application.h"
#include "framework/core/DialogTemplate.h"
#include "ui/LinkLabel.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>

// Readable failure messages.
void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// Serves both as the label's text and as the address expected in the desktop's log, since the link
// opens the text of the control it is attached to.
const QString ADDRESS = QStringLiteral("https://brightmere.example.org/");
const QColor BLUE(0, 0, 255);
const QColor PURPLE(128, 0, 128);

// Makes the protected fields reachable where a test must tell visited from
// idle (both are the same blue by default).
class TestLinkLabel : public CLinkLabel {
public:
    // Only stores the colour in the inherited field, so tests set it before the hover or click
    // whose recolouring they check.
    void setVisitedColour(const QColor& colour) { visitedColour = colour; }
    bool isVisited() const { return visited; }
    // True from a click until its outcome has been handled. The click() helper and the held-open
    // tests poll it to know when the log and the visited state may be read.
    bool isOpening() const { return opening; }
};

// Builds the line the recording desktop logs for a message box, so for an application named App
// and the text "x" it gives "messageBox App: x". Passing both values to one arg() call fills them
// in together, so a percent sign in the name cannot be taken for a placeholder.
QString messageBoxLine(const QString& text)
{
    return QStringLiteral("messageBox %1: %2").arg(fw::ApplicationName(), text);
}

// Member order matters here: members are destroyed in reverse, so the link goes first, while the
// control it is attached to still exists, and the dialog then deletes that control as its child.
class LinkLabelTest : public ::testing::Test {
protected:
    QWidget dialog;
    // Owned by the dialog through Qt's parent relation and null until attach() has run, so the
    // helpers below that use it must not be called earlier.
    QLabel* label = nullptr;
    TestLinkLabel link;

    // The recording desktop is shared between tests, so its log, its scripted results and its held
    // opens are put back to a known state here. A result of 0 stands for success, which makes a
    // plain click succeed unless a test changes it.
    void SetUp() override
    {
        fw::RecordingDesktop& desktop = testDesktop();
        desktop.events.clear();
        desktop.openResult = 0;
        desktop.holdOpens = false;
        desktop.pendingOpens.clear();
        desktop.startResult = 0;
        desktop.reallyStartPrograms = false;
        // A fixed family and pixel size keep the text's measurements independent of the platform's
        // default font. The fitting test relies on the address being narrower than its control.
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(13);
        dialog.setFont(font);
        dialog.resize(400, 200);
    }

    // A static control as a dialog builds it, then attached.
    void attach(const QString& text = ADDRESS, unsigned style = ds::VISIBLE | ds::GROUP,
                QRect geometry = QRect(20, 30, 300, 40))
    {
        // Style and geometry are set before Attach because attaching fits the control to its text,
        // starting from the rectangle and alignment it finds. A failed assertion here leaves only
        // this helper, not the test that called it.
        label = new QLabel(text, &dialog);
        fw::SetControlId(label, 1013);
        fw::SetControlStyle(label, style);
        label->setGeometry(geometry);
        ASSERT_TRUE(link.Attach(label));
    }

    void showDialog()
    {
        // The simulated pointer events need a window that is really on screen, so this waits for
        // exposure and does not rely on show() alone.
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }

    // Moves the pointer onto the control from outside it (the toolkit drops a
    // move to where the pointer already is).
    void enter()
    {
        QTest::mouseMove(&dialog, outside());
        QTest::mouseMove(label, inside());
    }

    // A click, and its outcome once the desktop has told it.
    void click()
    {
        // The open is asynchronous, so the helper runs the event loop until the link is no longer
        // opening. It does not suit a desktop that holds its opens: no outcome would come and the
        // wait would run its full five seconds.
        QTest::mouseClick(label, Qt::LeftButton, {}, inside());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !link.isOpening(); }, 5000));
    }

    QColor textColour() const { return label->palette().color(QPalette::WindowText); }
    // Close to the left edge and halfway down, so the point stays on the label after fitting has
    // narrowed it.
    QPoint inside() const { return QPoint(3, label->height() / 2); }
    // The label is a child of the dialog, so its geometry is already in dialog coordinates. With
    // the default rectangle before fitting, the bottom right is (319, 69) and this gives (339,
    // 89), still within the 400 by 200 dialog.
    QPoint outside() const { return label->geometry().bottomRight() + QPoint(20, 20); }
};

TEST_F(LinkLabelTest, ShowsItsTextUnderlinedInTheDialogFontAndInBlueWithoutBackground)
{
    attach();
    EXPECT_EQ(label->text(), ADDRESS);
    EXPECT_TRUE(label->font().underline());
    EXPECT_EQ(label->font().family(), dialog.font().family());
    EXPECT_EQ(label->font().pixelSize(), 13);
    EXPECT_EQ(textColour(), BLUE);
    EXPECT_FALSE(label->autoFillBackground());
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    // The style passed by attach() does not include this flag, so finding it here shows that
    // attaching added it.
    EXPECT_TRUE(fw::ControlStyle(label) & ds::SS_NOTIFY);
}

TEST_F(LinkLabelTest, TakesTheHoverColourWhileThePointerIsOverIt)
{
    attach();
    // A colour of its own for the visited state lets the last check tell it from the idle blue.
    link.setVisitedColour(QColor(0, 128, 0));
    showDialog();

    enter();
    EXPECT_EQ(textColour(), PURPLE);
    QTest::mouseMove(label, inside() + QPoint(5, 0));
    EXPECT_EQ(textColour(), PURPLE);
    QTest::mouseMove(&dialog, outside());
    EXPECT_EQ(textColour(), BLUE);

    // Visited: hovering looks the same, leaving shows the visited colour.
    click();
    EXPECT_TRUE(link.isVisited());
    // One pixel away from where the click happened, because a move to the pointer's present place
    // would be dropped and the hover would not be evaluated again.
    QTest::mouseMove(label, inside() + QPoint(1, 0));
    EXPECT_EQ(textColour(), PURPLE);
    QTest::mouseMove(&dialog, outside());
    EXPECT_EQ(textColour(), QColor(0, 128, 0));
}

TEST_F(LinkLabelTest, AMoveReportedOutsideItsRectangleEndsTheHover)
{
    attach();
    showDialog();
    enter();
    ASSERT_EQ(textColour(), PURPLE);
    // With a button held the control keeps getting moves beyond its edge.
    QMouseEvent away(QEvent::MouseMove, QPointF(label->width() + 10, 2), label->mapToGlobal(QPointF(label->width() + 10, 2)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    // Sent straight to the label, with a position ten pixels past its right edge and no Leave
    // event. The hover therefore has to end by comparing the position with the rectangle.
    QApplication::sendEvent(label, &away);
    EXPECT_EQ(textColour(), BLUE);
}

TEST_F(LinkLabelTest, ShowsTheHandCursorOverIt)
{
    attach();
    showDialog();
    enter();
    EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(LinkLabelTest, ToolTipShowsTheAddressAsPlainText)
{
    // Markup and an ampersand would be altered or swallowed if the tip were rendered as rich text,
    // so comparing the text and its format proves that the address is shown literally.
    const QString address = QStringLiteral("<b>https://brightmere.example.org/?a=1&b=2</b>");
    attach(address);
    showDialog();
    QHelpEvent help(QEvent::ToolTip, inside(), label->mapToGlobal(inside()));
    QApplication::sendEvent(label, &help);
    // The tip is a child object of the label, which is how it is found by name, yet it is a window
    // of its own, as checked below.
    auto* tip = label->findChild<QLabel*>(QStringLiteral("fwToolTip"));
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(tip->isVisible());
    EXPECT_EQ(tip->text(), address);
    EXPECT_EQ(tip->textFormat(), Qt::PlainText);
    EXPECT_TRUE(tip->isWindow());

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(label, &leave);
    EXPECT_FALSE(tip->isVisible());
}

struct FitCase {
    unsigned style;
    const char* name;
};

TEST_F(LinkLabelTest, IsFittedToItsTextAtAttachment)
{
    // The odd height of 41 makes rounding visible: with a text height of 16 the vertical shrink is
    // (41 - 16) / 2 = 12, so the centred height is 41 - 24 = 17, one more than the text.
    const QRect original(20, 30, 300, 41);
    const FitCase cases[] = {
        {ds::VISIBLE | ds::GROUP, "left"},
        {ds::VISIBLE | ds::SS_CENTER, "centre"},
        {ds::VISIBLE | ds::SS_RIGHT, "right"},
        {ds::VISIBLE | ds::SS_CENTERIMAGE, "left, centred vertically"},
        {ds::VISIBLE | ds::SS_CENTER | ds::SS_CENTERIMAGE, "centre, centred vertically"},
    };
    for (const FitCase& c : cases) {
        // A fresh link and control per case, since fitting changes the geometry. The control is
        // deleted at the end of the loop body, while its link still exists, so here the link
        // outlives its control, unlike in the fixture.
        TestLinkLabel fitted;
        auto* control = new QLabel(ADDRESS, &dialog);
        fw::SetControlStyle(control, c.style);
        control->setGeometry(original);
        ASSERT_TRUE(fitted.Attach(control));

        // The text is measured in the underlined font because that is the font the label has after
        // attachment.
        QFont underlined = dialog.font();
        underlined.setUnderline(true);
        const QFontMetrics metrics(underlined);
        const int cx = metrics.horizontalAdvance(ADDRESS);
        const int cy = metrics.height();
        // Guards for the arithmetic below: the text must be clearly smaller than the control in
        // both directions, or the shrink values would not test any fitting.
        ASSERT_LT(cx, 290);
        ASSERT_LT(cy, 30);

        QRect expected;
        // For a text 201 wide, the shrink on each side is (300 - 201) / 2 = 49. The centred
        // control then starts at 69 and is 300 - 98 + 1 = 203 wide, while the left-aligned one
        // stays at 20 and is 202 wide. The right-aligned one starts at 320 - 201 = 119, also 202
        // wide.
        const int hShrink = (300 - cx) / 2;
        const int vShrink = (41 - cy) / 2;
        const int top = (c.style & ds::SS_CENTERIMAGE) ? 30 + vShrink : 30;
        const int height = (c.style & ds::SS_CENTERIMAGE) ? 41 - 2 * vShrink : cy;
        if (c.style & ds::SS_CENTER)
            expected = QRect(20 + hShrink, top, 300 - 2 * hShrink + 1, height);
        else if (c.style & ds::SS_RIGHT)
            expected = QRect(320 - cx, top, cx + 1, height);
        else
            expected = QRect(20, top, cx + 1, height);
        EXPECT_EQ(control->geometry(), expected) << c.name;
        delete control;
    }
}

TEST_F(LinkLabelTest, TheToolCoversTheFittedControl)
{
    attach();
    showDialog();
    // The far corner of the fitted label, where a tip area that did not match the new size would
    // be most likely to miss.
    const QPoint lastPixel(label->width() - 1, label->height() - 1);
    QHelpEvent help(QEvent::ToolTip, lastPixel, label->mapToGlobal(lastPixel));
    QApplication::sendEvent(label, &help);
    auto* tip = label->findChild<QLabel*>(QStringLiteral("fwToolTip"));
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(tip->isVisible());
}

TEST_F(LinkLabelTest, AClickOpensTheAddressThroughTheDesktop)
{
    attach();
    showDialog();
    enter();
    click();
    // take() returns the log and empties it, so a later check sees only what happened after this
    // point.
    EXPECT_EQ(testDesktop().take(), QStringList{"open " + ADDRESS});
    EXPECT_TRUE(link.isVisited());
    EXPECT_EQ(textColour(), PURPLE);  // still under the pointer
    QTest::mouseMove(&dialog, outside());
    EXPECT_EQ(textColour(), BLUE);
}

TEST_F(LinkLabelTest, AReleaseOutsideTheControlIsNoClick)
{
    attach();
    showDialog();
    // Only a release is sent, positioned five pixels beyond the right edge, so the position has to
    // be checked when the button comes up.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(label->width() + 5, 1),
                        label->mapToGlobal(QPointF(label->width() + 5, 1)), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(label, &release);
    EXPECT_TRUE(testDesktop().events.isEmpty());
}

TEST_F(LinkLabelTest, WithoutServiceOrHandlerItBeepsThenSaysSo)
{
    // An empty private tree means no HTML application is set up, so the fallback after a failed
    // open finds nothing, whatever the machine running the test has installed.
    XdgTree xdg;
    attach();
    showDialog();
    // Two different failures of the desktop service have to end in the same message. The order is
    // checked too: the open attempt, then the beep, then the message box.
    for (int serviceResult : {-1, ENOENT}) {
        testDesktop().openResult = serviceResult;
        click();
        EXPECT_EQ(testDesktop().take(),
                  (QStringList{"open " + ADDRESS, "beep",
                               messageBoxLine("Unable to open hyperlink:\n\nThere is no application associated\n"
                                              "with the given filename extension.")}));
        EXPECT_FALSE(link.isVisited());
    }
}

TEST_F(LinkLabelTest, AFailedOpenAfterASuccessfulOneIsNotVisited)
{
    XdgTree xdg;
    attach();
    link.setVisitedColour(QColor(0, 128, 0));
    showDialog();
    click();
    ASSERT_TRUE(link.isVisited());
    // The first click succeeded with the result 0 left by SetUp. This one fails without a
    // fallback, and the colour after leaving must return to idle blue, not to the green of a
    // visited link.
    testDesktop().openResult = -1;
    click();
    EXPECT_FALSE(link.isVisited());
    QTest::mouseMove(&dialog, outside());
    EXPECT_EQ(textColour(), BLUE);
}

TEST_F(LinkLabelTest, TheOutcomeComesLaterAndAClickBeforeItStartsNoSecondOpen)
{
    XdgTree xdg;
    const QString program = xdg.writeProgram("bin/fake-browser", "exit 0\n");
    // With PATH reduced to this folder, a bare program name can only resolve to the script written
    // above. XdgTree saved the old PATH on construction and restores it when the test ends.
    XdgTree::set("PATH", xdg.path("bin"));
    xdg.writeDefault("config/mimeapps.list", "fake.desktop");
    const QString unableTo = QStringLiteral("Unable to open hyperlink:\n\n");
    struct Case {
        bool handler;          // a text/html application is set up
        int status;            // the service's outcome
        QStringList expected;  // after "open", once the outcome is in
        bool visited;
    };
    // With a handler, a failed service leads to starting the program and still counts as visited.
    // Without one, the status decides the message. The third case follows a visited one, so it
    // also shows that a failure clears the flag.
    const Case cases[] = {
        {true, 0, {}, true},
        {true, -1, {"start " + program + " [" + ADDRESS + "] in "}, true},
        {false, -1, {"beep", messageBoxLine(unableTo + "There is no application associated\n"
                                                       "with the given filename extension.")}, false},
        {false, EACCES, {"beep", messageBoxLine(unableTo + "The operating system denied\naccess to the specified file.")}, false},
    };
    attach();
    showDialog();
    // Keeps each open pending until completeOpen() is called, which gives the extra clicks a time
    // window in which to arrive.
    testDesktop().holdOpens = true;
    for (const Case& c : cases) {
        // The default list names fake.desktop throughout, so whether a handler exists depends only
        // on whether the entry file is there.
        if (c.handler)
            xdg.writeEntry("data/applications/fake.desktop", "fake-browser %u");
        else
            QFile::remove(xdg.path("data/applications/fake.desktop"));
        QTest::mouseClick(label, Qt::LeftButton, {}, inside());
        QTest::mouseClick(label, Qt::LeftButton, {}, inside());
        QTest::mouseClick(label, Qt::LeftButton, {}, inside());
        QCoreApplication::processEvents();
        EXPECT_EQ(testDesktop().take(), QStringList{"open " + ADDRESS}) << "one open for three clicks";
        ASSERT_EQ(testDesktop().pendingOpens.size(), 1);

        // The status is handed over here, but the link deals with it from the event loop, so the
        // log is read only once the opening flag has dropped.
        testDesktop().completeOpen(c.status);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !link.isOpening(); }, 5000));
        EXPECT_EQ(testDesktop().take(), c.expected) << c.status;
        EXPECT_EQ(link.isVisited(), c.visited) << c.status;
    }
}

TEST_F(LinkLabelTest, AnOutcomeThatArrivesAfterTheLabelIsGoneIsDropped)
{
    XdgTree xdg;
    testDesktop().holdOpens = true;
    auto* control = new QLabel(ADDRESS, &dialog);
    {
        // The inner scope destroys the link while its open is still pending, and the control is
        // deleted right after it.
        TestLinkLabel gone;
        ASSERT_TRUE(gone.Attach(control));
        dialog.show();
        QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(3, control->height() / 2));
        EXPECT_EQ(testDesktop().take(), QStringList{"open " + ADDRESS});
    }
    delete control;
    // A failure is reported because it would leave a trace: with no handler in the tree, a link
    // that still reacted would beep and show a message. The event loop then runs twice, so that a
    // delivery queued by the first round also gets its turn.
    testDesktop().completeOpen(-1);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(testDesktop().events, QStringList()) << "no beep, no message";
}

struct HandlerCase {
    QByteArray exec;       // %P: the handler program's path
    // Zero lets the program start; otherwise it is the errno with which the start fails.
    int startResult;
    QStringList expected;  // %P as above, %A the address
};

TEST_F(LinkLabelTest, FallsBackToTheDefaultHtmlApplication)
{
    XdgTree xdg;
    const QString program = xdg.writeProgram("bin/fake-browser", "exit 0\n");
    xdg.writeProgram("bin/other", "exit 0\n");
    XdgTree::set("PATH", xdg.path("bin"));
    xdg.writeDefault("config/mimeapps.list", "fake.desktop");
    attach();
    showDialog();
    const QString unableTo = QStringLiteral("Unable to open hyperlink:\n\n");
    // The address is passed as an argument even when the Exec line has no field code, and quotes
    // around the code are removed. A failed start is logged before its beep and message, and an
    // errno without a text of its own is shown negated, so EIO, 5 on Linux, reads "(-5)". In the
    // last three cases no start is attempted: the program is not found, the quote is not closed,
    // or no program is named.
    const HandlerCase cases[] = {
        {"fake-browser \"%u\"", 0, {"start %P [%A] in "}},
        {"fake-browser --new-window %U", 0, {"start %P [--new-window,%A] in "}},
        {"fake-browser", 0, {"start %P [%A] in "}},
        {"\"%P\" %u", 0, {"start %P [%A] in "}},
        {"fake-browser %u", ETXTBSY,
         {"start %P [%A] in ", "beep", messageBoxLine(unableTo + "A sharing violation occurred. ")}},
        {"fake-browser %u", EACCES,
         {"start %P [%A] in ", "beep",
          messageBoxLine(unableTo + "The operating system denied\naccess to the specified file.")}},
        {"fake-browser %u", ENOMEM,
         {"start %P [%A] in ", "beep",
          messageBoxLine(unableTo + "There was not enough memory to complete the operation.")}},
        {"fake-browser %u", ENOENT,
         {"start %P [%A] in ", "beep", messageBoxLine(unableTo + "The specified file was not found.")}},
        {"fake-browser %u", EIO,
         {"start %P [%A] in ", "beep", messageBoxLine(unableTo + QStringLiteral("Unknown Error (-%1) occurred.").arg(EIO))}},
        {"no-such-browser %u", 0, {"beep", messageBoxLine(unableTo + "The specified file was not found.")}},
        {"\"fake-browser %u", 0,
         {"beep", messageBoxLine(unableTo + "The filename association is\nincomplete or invalid.")}},
        {"%u", 0, {"beep", messageBoxLine(unableTo + "The filename association is\nincomplete or invalid.")}},
    };
    for (const HandlerCase& c : cases) {
        QByteArray exec = c.exec;
        exec.replace("%P", program.toUtf8());
        xdg.writeEntry("data/applications/fake.desktop", exec);
        // Set to fail in each round so that the link has to fall back to the desktop entry just
        // written.
        testDesktop().openResult = -1;
        testDesktop().startResult = c.startResult;
        click();
        QStringList expected{"open " + ADDRESS};
        // Each line is copied because replace() changes the string in place and the case table is
        // const.
        for (QString line : c.expected)
            expected << line.replace("%P", program).replace("%A", ADDRESS);
        EXPECT_EQ(testDesktop().take(), expected) << c.exec.constData();
        // A successful case ends with its start line, while a failed one ends with its message
        // box. For ETXTBSY the last line is the message, so the link must not be visited.
        EXPECT_EQ(link.isVisited(), expected.last().startsWith("start") && c.startResult == 0) << c.exec.constData();
    }
}

TEST_F(LinkLabelTest, TheHandlerStartsInTheEntrysFolderWithTheAddressAsOneArgument)
{
    XdgTree xdg;
    const QString record = xdg.path("args.txt");
    // The script writes one argument per line, then its working folder, into a temporary file and
    // renames it at the end. The record therefore appears complete, and waiting for its existence
    // is enough before reading it.
    const QString program = xdg.writeProgram(
        "bin/recorder", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + record.toUtf8() + ".tmp\"\n"
                        "pwd >> \"" + record.toUtf8() + ".tmp\"\n"
                        "mv \"" + record.toUtf8() + ".tmp\" \"" + record.toUtf8() + "\"\n");
    QDir().mkpath(xdg.path("work"));
    xdg.writeEntry("data/applications/recorder.desktop", "\"" + program.toUtf8() + "\" --from-desktop \"%u\"",
                   "Path=" + xdg.path("work").toUtf8() + "\n");
    xdg.writeDefault("config/mimeapps.list", "recorder.desktop");
    // Shell syntax in the address must reach the program untouched.
    const QString address = QStringLiteral("https://brightmere.example.org/?a=1;b=$(touch %1)&c=`id` x")
                                .arg(xdg.path("pwned"));
    attach(address);
    showDialog();
    testDesktop().openResult = -1;
    testDesktop().reallyStartPrograms = true;
    click();
    EXPECT_EQ(testDesktop().take(), (QStringList{"open " + address, "start " + program + " [--from-desktop," + address + "] in " +
                                                 xdg.path("work")}));
    // click() returns once the start has been reported, but the program runs on by itself, so its
    // record needs a wait of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(record); }, 10000));
    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), "--from-desktop\n" + address + "\n" + xdg.path("work") + "\n");
    EXPECT_FALSE(QFile::exists(xdg.path("pwned")));
    EXPECT_TRUE(link.isVisited());
    // The desktop is shared with tests that do not go through this fixture's SetUp, so real
    // program starts are switched off again here.
    testDesktop().reallyStartPrograms = false;
}

TEST(LinkLabelMessages, UseTheOpenErrorTable)
{
    fw::RecordingDesktop& desktop = testDesktop();
    desktop.events.clear();
    // Not attached to any control: the error texts do not depend on one. The expected log has no
    // beep, so that belongs to the click's failure path and not to ShowOpenError itself.
    CLinkLabel link;
    link.ShowOpenError(26);
    // Neither 4 nor -7 has an entry in the table, so both fall through to the text that quotes the
    // number, with the sign kept.
    link.ShowOpenError(4);
    link.ShowOpenError(0);
    link.ShowOpenError(31);
    link.ShowOpenError(-7);
    EXPECT_EQ(desktop.take(),
              (QStringList{messageBoxLine("Unable to open hyperlink:\n\nA sharing violation occurred. "),
                           messageBoxLine("Unable to open hyperlink:\n\nUnknown Error (4) occurred."),
                           messageBoxLine("Unable to open hyperlink:\n\nThe operating system is out\nof memory or resources."),
                           messageBoxLine("Unable to open hyperlink:\n\nThere is no application associated\nwith the given filename extension."),
                           messageBoxLine("Unable to open hyperlink:\n\nUnknown Error (-7) occurred.")}));
    EXPECT_EQ(CLinkLabel::OpenErrorText(11), "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).");
    EXPECT_EQ(CLinkLabel::OpenErrorText(33), "Unknown Error (33) occurred.");
}

} // namespace
