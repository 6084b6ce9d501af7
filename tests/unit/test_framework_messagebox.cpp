// The real desktop's message box: whom it belongs to and what it blocks. It
// belongs to the modal dialog in front, else to the main window (hidden, as
// the program keeps it, or not), and is modal to that alone, so that the
// tray icon still takes a click; before there is a main window it is modal
// to the whole program.

#include "support/TestSupport.h"

#include "framework/Dialog.h"
#include "framework/SystemDesktop.h"
#include "framework/WinApp.h"
#include "res/resource.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

namespace {

CWinApp& app()
{
    static CWinApp instance;
    return instance;
}

// What the box looked like while it was open.
struct SeenBox {
    bool open = false;
    QWidget* owner = nullptr;
    bool standsOverOwner = false;  // its window's transient parent is the owner's
    Qt::WindowModality modality = Qt::NonModal;
    QString text;
};

// Shows a box through the real desktop; inside its run, looks at it, runs
// `meanwhile` (which may take the box's owner away), and presses OK unless
// the box has gone.
SeenBox ShowBox(const std::function<void()>& meanwhile = {})
{
    fw::SystemDesktop desktop;
    SeenBox seen;
    QTimer::singleShot(0, [&] {
        const QPointer<QMessageBox> box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen.open = true;
        seen.owner = box->parentWidget();
        seen.standsOverOwner = seen.owner && box->windowHandle() &&
                               box->windowHandle()->transientParent() == seen.owner->windowHandle();
        seen.modality = box->windowModality();
        seen.text = box->text();
        if (meanwhile)
            meanwhile();
        if (box)
            box->button(QMessageBox::Ok)->click();
    });
    desktop.messageBox("Unable to open hyperlink", "brightmere");
    return seen;
}

// The server list's dialog as the program's main window (hidden until a test
// shows it) for the helper's life.
struct MainWindow {
    CDialog dialog{IDD_SERVERLIST};
    const bool created = dialog.Create(IDD_SERVERLIST, nullptr);
    MainWindow() { app().m_pMainWnd = &dialog; }
    ~MainWindow()
    {
        app().m_pMainWnd = nullptr;
        dialog.DestroyWindow();
    }
};

class ModalProbe : public CDialog {
public:
    explicit ModalProbe(CWnd* parent) : CDialog(IDD_PREFERENCES, parent) {}
    SeenBox seen;
    bool ownedByThis = false;

protected:
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        // Once the dialog runs: a box over it, then the dialog ends.
        QTimer::singleShot(0, [this] {
            seen = ShowBox();
            ownedByThis = seen.owner && seen.owner == GetSafeHwnd();
            EndDialog(IDOK);
        });
        return TRUE;
    }
};

TEST(MessageBoxOwner, WithoutAMainWindowTheBoxIsModalToTheWholeProgram)
{
    app().m_pMainWnd = nullptr;
    const SeenBox seen = ShowBox();
    ASSERT_TRUE(seen.open);
    EXPECT_EQ(seen.owner, nullptr);
    EXPECT_EQ(seen.modality, Qt::ApplicationModal);
    EXPECT_EQ(seen.text, "Unable to open hyperlink");
}

TEST(MessageBoxOwner, TheBoxBelongsToTheMainWindowShownOrHidden)
{
    MainWindow main;
    ASSERT_TRUE(main.created);
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        main.dialog.ShowWindow(shown ? SW_SHOW : SW_HIDE);
        const SeenBox seen = ShowBox();
        ASSERT_TRUE(seen.open);
        EXPECT_EQ(seen.owner, main.dialog.GetSafeHwnd());
        EXPECT_TRUE(seen.standsOverOwner);
        EXPECT_EQ(seen.modality, Qt::WindowModal);
    }
}

TEST(MessageBoxOwner, TheBoxBelongsToTheModalDialogInFront)
{
    MainWindow main;
    ASSERT_TRUE(main.created);
    main.dialog.ShowWindow(SW_SHOW);
    ModalProbe dialog(&main.dialog);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    ASSERT_TRUE(dialog.seen.open);
    EXPECT_TRUE(dialog.ownedByThis);
    EXPECT_TRUE(dialog.seen.standsOverOwner);
    EXPECT_EQ(dialog.seen.modality, Qt::WindowModal);
}

// A click on the tray icon shows the main window and brings it to the front:
// the box over it comes in front and takes the focus instead, also when it
// opened while the window was hidden.
TEST(MessageBoxOwner, BringingTheWindowToTheFrontActivatesTheBoxOverIt)
{
    MainWindow main;
    ASSERT_TRUE(main.created);
    QWidget* active = nullptr;
    QWidget* box = nullptr;
    ShowBox([&] {
        box = QApplication::activeModalWidget();
        main.dialog.ShowWindow(SW_RESTORE);
        main.dialog.SetForegroundWindow();
        QCoreApplication::processEvents();
        active = QApplication::activeWindow();
    });
    EXPECT_TRUE(main.dialog.IsWindowVisible());
    EXPECT_NE(box, nullptr);
    EXPECT_EQ(active, box);
}

// A refresh that fails behind the box closes the main window: the box goes
// with it, and the call returns.
TEST(MessageBoxOwner, AnOwnerDestroyedWhileTheBoxIsOpenTakesTheBoxAlong)
{
    auto* main = new CDialog(IDD_SERVERLIST);
    ASSERT_TRUE(main->Create(IDD_SERVERLIST, nullptr));
    app().m_pMainWnd = main;
    const SeenBox seen = ShowBox([&] {
        app().m_pMainWnd = nullptr;
        main->DestroyWindow();
    });
    ASSERT_TRUE(seen.open);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    delete main;
}

} // namespace
