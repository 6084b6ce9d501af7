// Dialogs built from the program's templates: sizes by the dialog-unit rule,
// the controls and their styles, keys, buttons and modal runs.

#include "support/TestSupport.h"

#include "framework/ControlProperties.h"
#include "framework/DataExchange.h"
#include "framework/Dialog.h"
#include "framework/core/ProgramResources.h"
#include "framework/Static.h"
#include "framework/WinApp.h"
#include "res/Resources.h"
#include "res/resource.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A dialog that writes down the calls it receives, in their order, and passes most of them on to
// CDialog. The tests set its switches before Create or DoModal, act on the window as a user would,
// and compare the list. The same class serves several templates.
class ProbeDialog : public CDialog {
public:
    explicit ProbeDialog(UINT id, CWnd* parent = nullptr) : CDialog(id, parent) {}
    // Entries such as "OnCommand 1001" carry the id of the control. The tests empty the list
    // before an input, so that it holds what that input caused and nothing else.
    std::vector<QString> calls;
    bool endOnCancel = false;  // OnCancel as a modal dialog's: EndDialog
    bool recordCommandsOnly = false;  // commands are noted, not carried out
    int focusInInit = 0;  // a control OnInitDialog gives the focus to itself
    // Bound to the home-page label by DoDataExchange, and so without a window in dialogs of the
    // other templates.
    CStatic attached;

    using CDialog::OnOK;

protected:
    BOOL OnInitDialog() override
    {
        // Noted before the base class does its work, so the entry tells whether the window was
        // already on the screen when initialisation began.
        calls.push_back(QStringLiteral("OnInitDialog visible=%1").arg(IsWindowVisible()));
        CDialog::OnInitDialog();
        // TRUE leaves the choice of the first focus to the framework. FALSE says that the focus
        // has been set here and must stay.
        if (!focusInInit)
            return TRUE;
        GotoDlgCtrl(focusInInit);
        return FALSE;
    }
    void DoDataExchange(CDataExchange* pDX) override
    {
        // The label exists in the server list's template alone, and this class is also built from
        // others.
        if (TemplateId() == IDD_SERVERLIST)
            DDX_Control(pDX, IDC_HOMEPAGE, attached);
    }
    void OnCancel() override
    {
        calls.push_back("OnCancel");
        // Without the switch a cancel is noted and nothing more, so the window stays open and
        // several inputs can be tried on it.
        if (endOnCancel)
            CDialog::OnCancel();
    }
    BOOL OnCommand(UINT id) override
    {
        calls.push_back(QStringLiteral("OnCommand %1").arg(id));
        // TRUE counts as handled, and the base class is then not called. Otherwise it acts on the
        // command, so that a click on Cancel leads on to OnCancel.
        return recordCommandsOnly || CDialog::OnCommand(id);
    }
    void OnDblClk(UINT id) override { calls.push_back(QStringLiteral("OnDblClk %1").arg(id)); }
};

// The classic rule, computed here on its own from the dialog's font.
QSize Expected(const QFont& font, int cx, int cy)
{
    const QFontMetrics metrics(font);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The average is rounded to a whole pixel before it is multiplied, which changes the result:
    // letters 320 pixels wide give 6.15, so 6, and 347 units become 520.5, rounded to 521. Without
    // the first rounding they would be 534.
    const double average = std::round(metrics.horizontalAdvance(letters) / 52.0);
    // A horizontal unit is a quarter of the average letter width, a vertical one an eighth of the
    // font height.
    return QSize(static_cast<int>(std::lround(cx * average / 4)),
                 static_cast<int>(std::lround(cy * metrics.height() / 8.0)));
}

TEST(DialogTemplate102, WindowIs347By101DialogUnitsOfItsFont)
{
    ProbeDialog dlg(IDD_SERVERLIST);
    ASSERT_TRUE(dlg.Create(IDD_SERVERLIST));
    QWidget* window = dlg.GetSafeHwnd();
    ASSERT_NE(window, nullptr);

    const QFont font = window->font();
    EXPECT_EQ(font.pointSize(), 8);
    // Where the named font is not installed, the system's general font has to take its place.
    // Where it is, the family is not checked.
    if (!QFontDatabase::hasFamily("MS Sans Serif")) {
        EXPECT_EQ(font.family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    }
    const QSize size = Expected(font, 347, 101);
    // Guards against a size taken over in pixels, which an error shared with Expected could hide.
    EXPECT_GT(size.width(), 347) << "a dialog unit is more than a pixel at 8 points";
    EXPECT_EQ(window->size(), size);
    // A window whose smallest and largest sizes are equal cannot be resized by the user.
    EXPECT_EQ(window->minimumSize(), size) << "not resizable";
    EXPECT_EQ(window->maximumSize(), size) << "not resizable";
    EXPECT_EQ(window->windowTitle(), "Brightmere");

    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_EQ(window->windowType(), Qt::Window) << "without an owner: a window of its own";
    EXPECT_FALSE(window->isVisible()) << "created hidden";
    // Compares the whole list, so initialisation ran once, before the window was shown, and
    // nothing else was called.
    EXPECT_EQ(dlg.calls, (std::vector<QString>{"OnInitDialog visible=0"}));
}

TEST(DialogTemplate102, ControlsCarryIdStyleAndPlace)
{
    ProbeDialog dlg(IDD_SERVERLIST);
    ASSERT_TRUE(dlg.Create(IDD_SERVERLIST));
    const QFont font = dlg.GetSafeHwnd()->font();
    const DialogTemplate* t = FindDialogTemplate(IDD_SERVERLIST);
    ASSERT_NE(t, nullptr);
    // Walks the template itself, so a control added to it is checked without a change here.
    for (const ControlTemplate& c : t->controls) {
        SCOPED_TRACE(c.text);
        QWidget* w = nullptr;
        if (c.id != IDC_STATIC) {
            w = dlg.GetDlgItem(c.id);
        } else {
            // The label with the shared id IDC_STATIC is looked up among the labels. The last
            // match wins, so this relies on the template having one such label.
            for (QLabel* label : dlg.GetSafeHwnd()->findChildren<QLabel*>())
                if (fw::ControlId(label) == IDC_STATIC)
                    w = label;
        }
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(fw::ControlStyle(w), c.style);
        // Expected turns units into pixels for a position just as for a size; its width is x and
        // its height is y.
        EXPECT_EQ(w->pos(), QPoint(Expected(font, c.x, c.y).width(), Expected(font, c.x, c.y).height()));
        EXPECT_EQ(w->size(), Expected(font, c.cx, c.cy));
        // The window has not been shown, so isVisible() would be false for each control.
        // isHidden() tells whether the control itself was hidden.
        EXPECT_FALSE(w->isHidden()) << "every control of 102 is visible";
    }
    auto* fight = qobject_cast<QPushButton*>(dlg.GetDlgItem(IDC_FIGHT));
    auto* hide = qobject_cast<QPushButton*>(dlg.GetDlgItem(IDC_HIDE));
    ASSERT_TRUE(fight && hide);
    // A dialog has one default button at a time, while autoDefault lets a button become it when it
    // gets the focus. So both buttons have the second property and one has the first.
    EXPECT_TRUE(fight->isDefault());
    EXPECT_FALSE(hide->isDefault());
    EXPECT_TRUE(hide->autoDefault()) << "takes Enter while it has the focus";
    EXPECT_TRUE(fight->autoDefault());

    auto* version = qobject_cast<QLabel*>(dlg.GetDlgItem(IDC_HOMEPAGE));
    ASSERT_NE(version, nullptr);
    // With plain text, markup in the label would be shown as it stands and not interpreted.
    EXPECT_EQ(version->textFormat(), Qt::PlainText);
    EXPECT_TRUE(version->alignment().testFlag(Qt::AlignLeft));

    // DDX_Control attached the home-page label to its object.
    EXPECT_EQ(dlg.attached.GetSafeHwnd(), version);
    EXPECT_EQ(dlg.attached.GetStyle(), static_cast<unsigned>(ds::VISIBLE | ds::GROUP | ds::SS_LEFT));
}

// A control keeps its template's id and style on its widget, for whichever
// object is attached later; a widget that no template made has neither.
TEST(DialogTemplate102, IdAndStyleStayWithTheWidgetWhoeverIsAttached)
{
    ProbeDialog dlg(IDD_SERVERLIST);
    ASSERT_TRUE(dlg.Create(IDD_SERVERLIST));
    QWidget* label = dlg.GetDlgItem(IDC_HOMEPAGE);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(fw::ControlId(label), IDC_HOMEPAGE);
    // Takes the first style away and adds the second. The change is made through the attached
    // object and read back from the widget.
    dlg.attached.ModifyStyle(ds::SS_LEFT, ds::SS_NOTIFY);
    const unsigned changed = ds::VISIBLE | ds::GROUP | ds::SS_NOTIFY;
    EXPECT_EQ(fw::ControlStyle(label), changed);

    // Belongs to the dialog's window through its Qt parent, which deletes it.
    auto* plain = new QLabel(dlg.GetSafeHwnd());
    // A missing id is told apart from an id of 0, while a missing style is simply 0. A null widget
    // is accepted as well.
    EXPECT_EQ(fw::ControlId(plain), std::nullopt);
    EXPECT_EQ(fw::ControlStyle(plain), 0u);
    EXPECT_EQ(fw::ControlId(nullptr), std::nullopt);
    fw::SetControlId(plain, 4321);
    fw::SetControlStyle(plain, ds::VISIBLE | ds::SS_CENTER);
    // The lookup goes by the id on the widget, so it finds a control that was given its id after
    // the dialog was built.
    EXPECT_EQ(dlg.GetDlgItem(4321), plain);
    CStatic other;
    ASSERT_TRUE(other.Attach(plain));
    EXPECT_EQ(other.GetStyle(), unsigned(ds::VISIBLE | ds::SS_CENTER)) << "the style is the widget's";
}

// The framework builds windows and shows texts from whatever the program
// registered, and finds nothing where nothing is registered.
TEST(ProgramResources, TheFrameworkReadsOnlyWhatTheProgramRegistered)
{
    // Static, like the template below, so that the lambda can name it without a capture and the
    // pointer it returns stays valid after this block.
    static const ControlTemplate controls[] = {
        {4001, ControlKind::PushButton, "Button", "Knock", 5, 5, 50, 14, ds::VISIBLE | ds::TABSTOP},
    };
    static const DialogTemplate own{900, "Registered", 0, 0, 80, 30, "MS Sans Serif", 8,
                                    ds::POPUP | ds::CAPTION, controls};
    fw::ProgramResources resources;
    resources.dialogTemplate = [](int id) -> const DialogTemplate* { return id == 900 ? &own : nullptr; };
    resources.string = [](unsigned id) { return id == 77 ? QByteArray("from the table") : QByteArray(); };
    resources.programName = 77;
    resources.iconName = [](int id) { return id == 5 ? QStringLiteral("knocker") : QString(); };
    // Replaces the set used by the whole process, so the program's own has to be registered again
    // before the test ends.
    fw::SetProgramResources(resources);
    EXPECT_EQ(fw::ProgramName(), "from the table");
    EXPECT_EQ(fw::ResourceIconName(5), "knocker");
    EXPECT_EQ(fw::ResourceIconName(IDI_SERVERS), QString()) << "the program's icon names are not the framework's";
    testDesktop().take();
    {
        ProbeDialog dlg(900);
        EXPECT_TRUE(dlg.Create(900));
        ASSERT_NE(dlg.GetDlgItem(4001), nullptr);
        EXPECT_EQ(dlg.GetSafeHwnd()->windowTitle(), "Registered");
        ProbeDialog program(IDD_PREFERENCES);
        // The id is a real one of the program's, but the lookup registered here answers null for
        // it, and no window is made.
        EXPECT_FALSE(program.Create(IDD_PREFERENCES)) << "the program's own templates are not the framework's";
        AfxMessageBox(77);
        // The entry is compared from after its first ": ". value(0) gives an empty text if no
        // message box was recorded, so that the check fails without a crash.
        EXPECT_EQ(testDesktop().matching("messageBox").value(0).section(": ", 1), "from the table");
        EXPECT_EQ(AfxLoadIcon(IDI_SERVERS), HICON(0)) << "no icons registered";
    }
    // An empty set must be usable: the lookups below find nothing, and do not fail for want of a
    // function to call.
    fw::SetProgramResources({});
    ProbeDialog none(900);
    EXPECT_FALSE(none.Create(900));
    EXPECT_EQ(fw::ProgramName(), QString()) << "no name registered";
    EXPECT_EQ(fw::ResourceIconName(5), QString());
    RegisterProgramResources();  // the program's own again, for the other tests
    ProbeDialog again(IDD_PREFERENCES);
    EXPECT_TRUE(again.Create(IDD_PREFERENCES));
    EXPECT_NE(AfxLoadIcon(IDI_SERVERS), HICON(0));
}

// Covers controls whose template hides them, and the delay field, which takes digits.
TEST(DialogTemplate130, HiddenCheckBoxesAndTheDigitsOnlyEdit)
{
    ProbeDialog dlg(IDD_PREFERENCES);
    ASSERT_TRUE(dlg.Create(IDD_PREFERENCES));
    QWidget* window = dlg.GetSafeHwnd();
    // Controls of a window that is not shown count as invisible, so without this the checks for
    // visible ones would fail.
    window->show();
    EXPECT_EQ(window->size(), Expected(window->font(), 186, 76));
    EXPECT_EQ(window->windowTitle(), "Brightmere Preferences");
    for (int id : {IDC_NOTIFY_FULL, IDC_NOTIFY_EMPTY})
        EXPECT_FALSE(dlg.GetDlgItem(id)->isVisible()) << id;
    for (int id : {IDC_SOUNDS, IDC_TOOLTIP, IDC_RESOLVE, IDC_DELAY, IDC_DELAY_LABEL, IDOK, IDCANCEL})
        EXPECT_TRUE(dlg.GetDlgItem(id)->isVisible()) << id;
    EXPECT_TRUE(qobject_cast<QCheckBox*>(dlg.GetDlgItem(IDC_SOUNDS)));

    auto* edit = qobject_cast<QLineEdit*>(dlg.GetDlgItem(IDC_DELAY));
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    // The letter, the minus sign and the space are dropped as they are typed, and the digits
    // around them stay: "1a2-3 " becomes "123".
    QTest::keyClicks(edit, "1a2-3 ");
    EXPECT_EQ(edit->text(), "123");
}

// What a screen reader is told about a control.
QString AccessibleName(QWidget* widget)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    // A widget without an accessible interface yields an empty name, which the checks below count
    // as missing.
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

TEST(DialogAccessibility, TheDelayFieldIsLabelledByTheTextBesideIt)
{
    ProbeDialog dlg(IDD_PREFERENCES);
    ASSERT_TRUE(dlg.Create(IDD_PREFERENCES));
    QWidget* edit = dlg.GetDlgItem(IDC_DELAY);
    auto* label = qobject_cast<QLabel*>(dlg.GetDlgItem(IDC_DELAY_LABEL));
    ASSERT_TRUE(edit && label);
    // The label's buddy ties the two together; the field has no text of its own that could name
    // it.
    EXPECT_EQ(label->buddy(), edit);
    EXPECT_EQ(AccessibleName(edit), "Seconds to wait between refreshes");

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(edit);
    ASSERT_NE(accessible, nullptr);
    // Each relation is a pair of the other element and the kind of relation, so first is the
    // label's interface and object() its widget.
    const auto labels = accessible->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.front().first->object(), label);
}

TEST(DialogAccessibility, EveryControlOfBothDialogsHasAName)
{
    for (int id : {IDD_SERVERLIST, IDD_PREFERENCES}) {
        SCOPED_TRACE(id);
        ProbeDialog dlg(id);
        ASSERT_TRUE(dlg.Create(id));
        const DialogTemplate* t = FindDialogTemplate(id);
        ASSERT_NE(t, nullptr);
        std::size_t seen = 0;
        // Direct children only, as a control may be made of inner widgets that the template knows
        // nothing about.
        for (QWidget* w : dlg.GetSafeHwnd()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!fw::ControlId(w))
                continue;
            // Counted before the exception for the server list's control, so the total at the end
            // still covers it.
            ++seen;
            const int controlId = *fw::ControlId(w);
            SCOPED_TRACE(controlId);
            // The server list's window names its list itself (a text of the
            // program's, not of the template).
            if (id == IDD_SERVERLIST && controlId == IDC_SERVERLIST)
                continue;
            EXPECT_FALSE(AccessibleName(w).trimmed().isEmpty());
        }
        // Without this the loop would also pass if controls were missing or had lost their ids.
        EXPECT_EQ(seen, t->controls.size());
    }
}

TEST(DialogKeys, EscapeAndTheCloseBoxGoToOnCancelButtonsToOnCommand)
{
    ProbeDialog dlg(IDD_SERVERLIST);
    ASSERT_TRUE(dlg.Create(IDD_SERVERLIST));
    auto* window = qobject_cast<QDialog*>(dlg.GetSafeHwnd());
    ASSERT_NE(window, nullptr);
    window->show();
    // Drops the entry that OnInitDialog made during Create.
    dlg.calls.clear();

    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_EQ(dlg.calls, (std::vector<QString>{"OnCancel"}));
    // ProbeDialog's OnCancel has merely noted the call, since endOnCancel is off, so the window
    // must still be there. Qt's own dialog would have closed on Escape.
    EXPECT_TRUE(window->isVisible()) << "OnCancel decides, not the toolkit";

    window->close();
    EXPECT_EQ(dlg.calls, (std::vector<QString>{"OnCancel", "OnCancel"}));
    EXPECT_TRUE(window->isVisible());

    dlg.calls.clear();
    QTest::mouseClick(qobject_cast<QPushButton*>(dlg.GetDlgItem(IDC_HIDE)), Qt::LeftButton);
    EXPECT_EQ(dlg.calls, (std::vector<QString>{"OnCommand 1001"}));

    dlg.calls.clear();
    // Calls the list's member by its name, in place of a double click with the mouse.
    QMetaObject::invokeMethod(dlg.GetDlgItem(IDC_SERVERLIST), "listDoubleClicked");
    EXPECT_EQ(dlg.calls, (std::vector<QString>{"OnDblClk 1004"}));
}

// Shows the dialog and waits until it is the active window, so that focus
// changes reach its controls as they do on a desktop.
void ShowActive(CDialog& dlg)
{
    QWidget* window = dlg.GetSafeHwnd();
    window->show();
    window->activateWindow();
    // Handles events until the window is active or the time is up. Until then
    // QApplication::focusWidget() would not report a control of this window.
    QTRY_COMPARE(QApplication::activeWindow(), window);
}

// Enter, from the main keyboard or the keypad, with the focus on each of a
// template's controls: a focused push button takes it (and is the default
// meanwhile); from any other control it goes to the template's default
// button, which is the default again.
TEST(DialogKeys, EnterPressesTheFocusedPushButtonElseTheDefaultButton)
{
    struct Case {
        UINT templateId;
        int focus;
        const char* command;
    };
    // The rows of a template run in this order on one and the same dialog, so each starts with the
    // focus and the default button the row before left behind.
    const Case cases[] = {
        {IDD_SERVERLIST, IDC_HIDE, "OnCommand 1001"},
        {IDD_SERVERLIST, IDC_FIGHT, "OnCommand 1003"},
        {IDD_SERVERLIST, IDC_SERVERLIST, "OnCommand 1003"},
        {IDD_SERVERLIST, IDC_PREFERENCES, "OnCommand 1006"},
        {IDD_SERVERLIST, IDC_HIDE, "OnCommand 1001"},  // back from the list
        {IDD_PREFERENCES, IDCANCEL, "OnCommand 2"},
        {IDD_PREFERENCES, IDC_SOUNDS, "OnCommand 1"},
        {IDD_PREFERENCES, IDC_RESOLVE, "OnCommand 1"},
        {IDD_PREFERENCES, IDC_DELAY, "OnCommand 1"},
        {IDD_PREFERENCES, IDOK, "OnCommand 1"},
    };
    for (UINT templateId : {IDD_SERVERLIST, IDD_PREFERENCES}) {
        ProbeDialog dlg(templateId);
        // Carrying out OK or Cancel could end the dialog before the remaining rows have run.
        dlg.recordCommandsOnly = true;
        ASSERT_TRUE(dlg.Create(templateId));
        ShowActive(dlg);
        const int defaultId = templateId == IDD_SERVERLIST ? IDC_FIGHT : IDOK;
        for (const Case& c : cases) {
            if (c.templateId != templateId)
                continue;
            for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
                SCOPED_TRACE(QStringLiteral("template %1, focus on %2, key %3")
                                 .arg(templateId).arg(c.focus).arg(key).toStdString());
                QWidget* control = dlg.GetDlgItem(c.focus);
                ASSERT_NE(control, nullptr);
                control->setFocus(Qt::TabFocusReason);
                // Checked first, since a key sent to a control without the focus would prove
                // nothing.
                ASSERT_EQ(QApplication::focusWidget(), control);
                auto* focusedButton = qobject_cast<QPushButton*>(control);
                // With the focus on "Hide", that button is the default and "FIGHT!!!" is not; with
                // the focus on the list, "FIGHT!!!" is the default again.
                const int shownAsDefault = focusedButton ? c.focus : defaultId;
                for (QPushButton* button : dlg.GetSafeHwnd()->findChildren<QPushButton*>())
                    EXPECT_EQ(button->isDefault(),
                              fw::ControlId(button) == shownAsDefault)
                        << button->text().toStdString();
                dlg.calls.clear();
                // The Enter key of the keypad arrives with its own modifier, and a check for no
                // modifiers would miss it.
                QTest::keyClick(control, key, key == Qt::Key_Enter ? Qt::KeypadModifier
                                                                   : Qt::NoModifier);
                // The whole list is compared, so the button was pressed once and no second button
                // with it.
                EXPECT_EQ(dlg.calls, std::vector<QString>{c.command});
            }
        }
    }
}

// The window opens with "Hide" focused, and the list takes the focus before
// the window is active (a click into a window that is not yet active): once
// active, "FIGHT!!!" is the default again and takes Enter.
TEST(DialogKeys, FocusMovedBeforeTheWindowIsActiveLeavesEnterToTheDefaultButton)
{
    ProbeDialog dlg(IDD_SERVERLIST);
    dlg.recordCommandsOnly = true;
    ASSERT_TRUE(dlg.Create(IDD_SERVERLIST));
    QWidget* window = dlg.GetSafeHwnd();
    QWidget other;  // holds the activation meanwhile
    other.show();
    other.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &other);
    window->show();
    QWidget* list = dlg.GetDlgItem(IDC_SERVERLIST);
    // Set while another window is active, so the list gets no focus event yet. The default button
    // has to be put right when the window becomes active.
    list->setFocus(Qt::MouseFocusReason);
    window->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), window);
    ASSERT_EQ(QApplication::focusWidget(), list);
    EXPECT_TRUE(qobject_cast<QPushButton*>(dlg.GetDlgItem(IDC_FIGHT))->isDefault());
    // "Hide" had the focus first and with it the default, so it must have given that up.
    EXPECT_FALSE(qobject_cast<QPushButton*>(dlg.GetDlgItem(IDC_HIDE))->isDefault());
    dlg.calls.clear();
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(dlg.calls, std::vector<QString>{"OnCommand 1003"});
}

// Without a choice of OnInitDialog's own, the first tab stop of the template
// has the focus when the window shows: "Hide" in the main window, though
// "FIGHT!!!" is its default button, and OK in the Preferences dialog.
TEST(DialogFocus, FirstTabStopOfTheTemplateUnlessOnInitDialogChose)
{
    struct Case {
        UINT templateId;
        // 0 means that OnInitDialog makes no choice, the same as in ProbeDialog.
        int chosenInInit;
        int focused;
    };
    const Case cases[] = {
        {IDD_SERVERLIST, 0, IDC_HIDE},
        {IDD_PREFERENCES, 0, IDOK},
        {IDD_SERVERLIST, IDC_SERVERLIST, IDC_SERVERLIST},
        {IDD_PREFERENCES, IDC_DELAY, IDC_DELAY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("template %1, chosen %2").arg(c.templateId).arg(c.chosenInInit)
                         .toStdString());
        ProbeDialog dlg(c.templateId);
        // Has to be set before Create, which runs OnInitDialog.
        dlg.focusInInit = c.chosenInInit;
        ASSERT_TRUE(dlg.Create(c.templateId));
        ShowActive(dlg);
        EXPECT_EQ(QApplication::focusWidget(), dlg.GetDlgItem(c.focused));
        if (auto* button = qobject_cast<QPushButton*>(dlg.GetDlgItem(c.focused))) {
            EXPECT_TRUE(button->isDefault()) << "a focused button shows as the default";
        }
    }
}

// Each row ends a modal run in another way, and both the result of DoModal and the last call noted
// have to fit.
TEST(DialogModal, OkAndEscapeEndTheRunWithTheirResults)
{
    struct Case {
        const char* name;
        std::function<void(ProbeDialog&)> act;
        INT_PTR result;
        const char* lastCall;
    };
    // The last call shows the path: OK ends with the command itself, while the Cancel button's
    // command is passed on to OnCancel, where Escape arrives too.
    const std::vector<Case> cases = {
        {"OK button", [](ProbeDialog& d) {
             QTest::mouseClick(qobject_cast<QPushButton*>(d.GetDlgItem(IDOK)), Qt::LeftButton);
         }, IDOK, "OnCommand 1"},
        {"Enter", [](ProbeDialog& d) { QTest::keyClick(d.GetSafeHwnd(), Qt::Key_Return); },
         IDOK, "OnCommand 1"},
        {"Cancel button", [](ProbeDialog& d) {
             QTest::mouseClick(qobject_cast<QPushButton*>(d.GetDlgItem(IDCANCEL)), Qt::LeftButton);
         }, IDCANCEL, "OnCancel"},
        {"Escape", [](ProbeDialog& d) { QTest::keyClick(d.GetSafeHwnd(), Qt::Key_Escape); },
         IDCANCEL, "OnCancel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeDialog dlg(IDD_PREFERENCES);
        dlg.endOnCancel = true;
        bool sawModal = false;
        // DoModal does not return until the dialog ends, so the input is queued beforehand and
        // delivered by the run itself, once the window exists.
        QTimer::singleShot(0, [&] {
            sawModal = dlg.IsWindowVisible() &&
                       dlg.GetSafeHwnd()->windowModality() == Qt::ApplicationModal;
            c.act(dlg);
        });
        EXPECT_EQ(dlg.DoModal(), c.result);
        // Also proves that the queued function ran at all.
        EXPECT_TRUE(sawModal);
        EXPECT_FALSE(dlg.IsWindow()) << "the window is gone after the run";
        ASSERT_FALSE(dlg.calls.empty());
        EXPECT_EQ(dlg.calls.back(), c.lastCall);
    }
}

// A dialog with an owner is modal to that owner alone: the owner takes no
// input, other windows of the program (the tray icon's) still do. Without
// an owner it is modal to the whole program.
TEST(DialogModality, AnOwnedDialogIsModalToItsOwner)
{
    ProbeDialog owner(IDD_SERVERLIST);
    ASSERT_TRUE(owner.Create(IDD_SERVERLIST, nullptr));
    owner.ShowWindow(SW_SHOW);
    // The same steps with and without an owner; the modality is the one thing that may differ.
    for (CWnd* parent : {static_cast<CWnd*>(&owner), static_cast<CWnd*>(nullptr)}) {
        SCOPED_TRACE(parent ? "owned" : "without an owner");
        ProbeDialog dlg(IDD_PREFERENCES, parent);
        dlg.endOnCancel = true;
        Qt::WindowModality seen = Qt::NonModal;
        QWidget* activeModal = nullptr;
        // What is seen has to be noted during the run, because the window is gone when DoModal
        // returns. Escape then ends the run.
        QTimer::singleShot(0, [&] {
            seen = dlg.GetSafeHwnd()->windowModality();
            activeModal = QApplication::activeModalWidget();
            QTest::keyClick(dlg.GetSafeHwnd(), Qt::Key_Escape);
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(seen, parent ? Qt::WindowModal : Qt::ApplicationModal);
        EXPECT_NE(activeModal, nullptr);
    }
    owner.DestroyWindow();
}

// Timers of other windows go on while a modal dialog runs.
class TickWnd : public CWnd {
public:
    int ticks = 0;
    CDialog* endAfterThree = nullptr;

protected:
    void OnTimer(UINT_PTR) override
    {
        // Compares with exactly 3, so the dialog is ended once even if more ticks follow.
        if (++ticks == 3 && endAfterThree)
            endAfterThree->EndDialog(IDOK);
    }
};

TEST(DialogModal, KeepsOtherWindowsTimersServed)
{
    const RealTimeTimers realTime;  // Qt's timers, served by the dialog's run
    ProbeDialog dlg(IDD_PREFERENCES);
    TickWnd ticker;
    // Is never shown; it is there to own the timer.
    ASSERT_TRUE(ticker.CreateEx(0, QString(), WS_POPUP, QRect()));
    ticker.endAfterThree = &dlg;
    ticker.SetTimer(1, 5);
    // The ticker's third tick is what ends this run. If the run held back the timers of other
    // windows, it would not return.
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_GE(ticker.ticks, 3);
}

TEST(DialogModal, EndsWithCancelWhenItsOwnerIsDestroyedDuringTheRun)
{
    ProbeDialog owner(IDD_SERVERLIST);
    ASSERT_TRUE(owner.Create(IDD_SERVERLIST));
    ProbeDialog dlg(IDD_PREFERENCES, &owner);
    // Runs inside DoModal, so the dialog loses its window together with its owner while the run is
    // still waiting.
    QTimer::singleShot(0, [&] { owner.DestroyWindow(); });
    // Bounds the wait where the run would go on for want of a window.
    bool timedOut = false;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [&] {
        timedOut = true;
        // IDOK differs from the expected IDCANCEL, so a run ended by this timer cannot pass for
        // one that ended by itself.
        dlg.EndDialog(IDOK);
    });
    bound.start(5000);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_FALSE(timedOut) << "the run went on after its window was destroyed";
    EXPECT_FALSE(dlg.IsWindow());
    EXPECT_FALSE(owner.IsWindow());
}

TEST(DialogCreate, UnknownTemplateMakesNoWindow)
{
    ProbeDialog dlg(4242);
    EXPECT_FALSE(dlg.Create(4242));
    EXPECT_FALSE(dlg.IsWindow());
    // The template is looked up before anything is called on the dialog.
    EXPECT_TRUE(dlg.calls.empty()) << "OnInitDialog does not run";
}

// A heap dialog that destroys itself during its initialisation.
class FailingDialog : public CDialog {
public:
    explicit FailingDialog(bool* deleted) : CDialog(IDD_SERVERLIST), m_deleted(deleted) {}

protected:
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        // This leads to PostNcDestroy, which deletes the object, so nothing of it may be used
        // after this call.
        DestroyWindow();
        return TRUE;
    }
    void PostNcDestroy() override
    {
        *m_deleted = true;
        delete this;
    }

private:
    // Points to a variable of the test, which can still be read when the object is gone.
    bool* m_deleted;
};

TEST(DialogCreate, WindowDestroyedDuringInitReportsFailure)
{
    bool deleted = false;
    // Has to be on the heap and is not deleted here, as it deletes itself.
    auto* dlg = new FailingDialog(&deleted);
    // Create must report the failure although OnInitDialog returned TRUE, and the caller must not
    // use the pointer afterwards.
    EXPECT_FALSE(dlg->Create(IDD_SERVERLIST));
    EXPECT_TRUE(deleted);
}

} // namespace
