// The preferences dialog run modally from template 130: what it shows for
// the stored settings, what OK stores, the delay rule, and Cancel.

#include "support/PrivateMount.h"
#include "support/TestSupport.h"

#include "framework/ControlProperties.h"
#include "framework/core/Application.h"
#include "res/resource.h"
#include "settings/Preferences.h"
#include "ui/PreferencesDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <ostream>
#include <sys/inotify.h>
#include <unistd.h>

// Drives the real preferences dialog with mouse clicks, keys and field texts, then compares the
// outcome with the preference functions and with the raw bytes of the store file. A test prepares
// the store through SetPreference or by writing the file itself, calls run() with a callback that
// acts inside the modal loop and ends it, and then checks the result code, the stored entries and
// the recorded messages. The store folder and the recording desktop are shared state: the fixture
// clears both before a test, but a test that loops over cases gets that once, so its loop has to
// reset or overwrite what matters.
void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// SetUp deletes this folder with everything in it, so whatever configuration location the test
// process runs with loses its stored settings.
QString storeFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Vessick";
}

QString storeFile()
{
    return storeFolder() + "/Brightmere/" + fw::ApplicationName() + ".conf";
}

// A file that cannot be opened gives the same empty result as an empty file. A test that compares
// bytes before and after must therefore check first that there are some.
QByteArray storeBytes()
{
    QFile file(storeFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The entries of the store file in the order they stand there.
QStringList storedEntries()
{
    QStringList entries;
    // The '=' test drops the "[Preferences]" heading and blank lines, so the size of the result is
    // the number of stored settings.
    for (const QByteArray& line : storeBytes().split('\n'))
        if (line.contains('='))
            entries << QString::fromUtf8(line.trimmed());
    return entries;
}

// Builds the line the recording desktop notes for a message box, caption first, so that tests can
// compare whole messages instead of searching for parts.
QString messageLine(const QString& text)
{
    return QStringLiteral("messageBox %1: %2").arg(fw::ApplicationName(), text);
}

// Searches all descendants of the dialog for one that has both the widget type and the control id.
// A miss is recorded as a non-fatal failure and returns null, which is why click, setDelayText and
// ticked check the pointer before they use it.
template <typename Widget>
Widget* control(QWidget* dialog, int id)
{
    for (Widget* widget : dialog->findChildren<Widget*>())
        if (fw::ControlId(widget) == id)
            return widget;
    ADD_FAILURE() << "no control " << id;
    return nullptr;
}

class PreferencesDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Removing the folder, not just resetting values, gives the state of a user who has never
        // stored anything, so the dialog has to fall back on its defaults.
        QDir(storeFolder()).removeRecursively();
        testDesktop().events.clear();
    }

    // Runs the dialog modally; `during` runs inside its modal loop with the
    // dialog's widget and must end it (a button, a key). A dialog still open
    // after ten seconds is cancelled and the test fails.
    INT_PTR run(const std::function<void(QWidget*)>& during, CWnd* parent = nullptr)
    {
        CPreferencesDlg dialog(parent);
        bool ran = false;
        // DoModal blocks, so the callback is queued beforehand: the zero timer fires once the
        // dialog's own loop handles events. The captured locals are still alive then, as run() is
        // waiting inside DoModal.
        QTimer::singleShot(0, [&] {
            ran = true;
            QWidget* widget = dialog.GetSafeHwnd();
            if (!widget) {
                ADD_FAILURE() << "the dialog has no window while it runs";
                // Without a widget the callback cannot end the loop; the guard below does it after
                // its ten seconds.
                return;
            }
            EXPECT_TRUE(widget->isVisible());
            during(widget);
        });
        // Being a local object, the guard is destroyed when run() returns and cannot fire into a
        // later dialog. It ends the loop with IDCANCEL, so a hanging test fails and the suite goes
        // on.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            ADD_FAILURE() << "the dialog did not close";
            dialog.EndDialog(IDCANCEL);
        });
        guard.start(10000);
        const INT_PTR result = dialog.DoModal();
        // Tells a DoModal that returned without reaching its loop from one that ran: in the first
        // case none of the callback's checks took place.
        EXPECT_TRUE(ran);
        EXPECT_FALSE(dialog.IsWindow());
        return result;
    }

    // The click is delivered synchronously, so the dialog has dealt with it when this returns.
    // After a refused OK the caller can therefore inspect the open dialog on its next line. The
    // ASSERT leaves this helper only, not the calling test.
    static void click(QWidget* dialog, int id)
    {
        QPushButton* button = control<QPushButton>(dialog, id);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Sets the text in one go, not key by key, so a case can contain a tab, which as a key press
    // would move the focus.
    static void setDelayText(QWidget* dialog, const QString& text)
    {
        QLineEdit* edit = control<QLineEdit>(dialog, IDC_DELAY);
        ASSERT_NE(edit, nullptr);
        edit->setText(text);
    }

    // A missing box reads as not ticked, in addition to the failure that control() records.
    static bool ticked(QWidget* dialog, int id)
    {
        QCheckBox* box = control<QCheckBox>(dialog, id);
        return box && box->isChecked();
    }
};

TEST_F(PreferencesDialog, ANewUserSeesTheDefaultsAndOkStoresAllSix)
{
    const INT_PTR result = run([](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Brightmere Preferences");
        for (int id : {IDC_SOUNDS, IDC_TOOLTIP, IDC_RESOLVE}) {
            EXPECT_TRUE(ticked(dialog, id)) << id;
            EXPECT_TRUE(control<QCheckBox>(dialog, id)->isVisible()) << id;
        }
        // The dialog has boxes for these two settings but keeps them hidden; they carry the values
        // from loading to storing.
        for (int id : {IDC_NOTIFY_FULL, IDC_NOTIFY_EMPTY}) {
            EXPECT_TRUE(ticked(dialog, id)) << id;
            EXPECT_FALSE(control<QCheckBox>(dialog, id)->isVisible()) << id;
        }
        EXPECT_EQ(control<QLineEdit>(dialog, IDC_DELAY)->text(), "5");
        click(dialog, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    QStringList stored = storedEntries();
    // Sorted because the order of the entries in the file is not part of what is tested.
    stored.sort();
    EXPECT_EQ(stored, (QStringList{"Delay=5", "Empty=1", "Full=1", "Resolve=1", "Sounds=1", "Tooltip=1"}));
    EXPECT_TRUE(testDesktop().events.isEmpty());
}

TEST_F(PreferencesDialog, ShowsTheStoredValuesAndStoresWhatTheUserChose)
{
    SetPreference(preference::Sounds, 0);
    SetPreference(preference::Tooltip, 1);
    SetPreference(preference::Resolve, 0);
    SetPreference(preference::Delay, 42);
    const INT_PTR result = run([](QWidget* dialog) {
        EXPECT_FALSE(ticked(dialog, IDC_SOUNDS));
        EXPECT_TRUE(ticked(dialog, IDC_TOOLTIP));
        EXPECT_FALSE(ticked(dialog, IDC_RESOLVE));
        EXPECT_EQ(control<QLineEdit>(dialog, IDC_DELAY)->text(), "42");
        QTest::mouseClick(control<QCheckBox>(dialog, IDC_SOUNDS), Qt::LeftButton);
        QTest::mouseClick(control<QCheckBox>(dialog, IDC_TOOLTIP), Qt::LeftButton);
        setDelayText(dialog, "17");
        click(dialog, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    // The fallback 7 is a value no box can store, so a setting missing from the file shows up as 7
    // and cannot pass for a stored one.
    EXPECT_EQ(GetPreference("Sounds", 7), 1u);
    EXPECT_EQ(GetPreference("Tooltip", 7), 0u);
    EXPECT_EQ(GetPreference("Resolve", 7), 0u);
    EXPECT_EQ(GetPreference("Delay", 7), 17u);
}

struct DelayCase {
    QString text;
    std::optional<DWORD> stored;  // nothing: refused
};

TEST_F(PreferencesDialog, TheDelayTextIsAnUnsignedDecimalNumberOrIsRefused)
{
    // Zero is accepted but stored as 1, and numbers too large are capped: 4294967296 is one more
    // than a DWORD holds and becomes 4294967295. For the length limit, "7", 30 spaces and "x" make
    // 32 characters, so the x is cut off and 7 remains; with 29 spaces the x is the 31st
    // character, still counts, and the text is refused.
    const DelayCase cases[] = {
        {"0", 1},
        {"00", 1},
        {" 0 ", 1},
        {"5", 5},
        {"+7", 7},
        {" 7 ", 7},
        {"\t 7\t ", 7},
        {"0012", 12},
        {"4294967295", 4294967295u},
        {"4294967296", 4294967295u},
        {"123456789012", 4294967295u},
        {"1234567890123456789012345678901234567890", 4294967295u},
        {"7" + QString(30, u' ') + "x", 7},    // only the first 31 characters count
        {"7" + QString(29, u' ') + "x", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"\t", std::nullopt},
        {"+", std::nullopt},
        {"+0", std::nullopt},                 // a zero must start with the digit 0
        {"7x", std::nullopt},
        {"x7", std::nullopt},
        {"-1", std::nullopt},
        {"-0", std::nullopt},
        {"++7", std::nullopt},
        {"7 7", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"\n7", std::nullopt},
        {QString::fromUtf8("\xef\xbc\x97"), std::nullopt},  // a full-width 7
    };
    for (const DelayCase& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Each case starts without a store, so that an empty list of entries after a refusal
        // proves that nothing was written.
        QDir(storeFolder()).removeRecursively();
        testDesktop().events.clear();
        const INT_PTR result = run([&](QWidget* dialog) {
            setDelayText(dialog, c.text);
            click(dialog, IDOK);
            // For an accepted text the click on OK has already ended the dialog, so there is
            // nothing left to inspect or cancel.
            if (c.stored)
                return;
            // Refused: one message, the field focused with all its text
            // selected, the dialog open, nothing stored.
            EXPECT_EQ(testDesktop().take(), QStringList{messageLine("Please enter a positive integer.")});
            QLineEdit* edit = control<QLineEdit>(dialog, IDC_DELAY);
            EXPECT_EQ(dialog->focusWidget(), edit);
            EXPECT_EQ(edit->selectedText(), c.text);
            EXPECT_EQ(edit->text(), c.text);
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(storedEntries(), QStringList());
            // A refused dialog is still running and has to be ended here, or the guard in run()
            // would fail the case.
            click(dialog, IDCANCEL);
        });
        if (c.stored) {
            EXPECT_EQ(result, IDOK);
            EXPECT_EQ(testDesktop().take(), QStringList());
            EXPECT_EQ(GetPreference(preference::Delay), *c.stored);
            // OK writes all six settings, although only the delay was touched.
            EXPECT_EQ(storedEntries().size(), 6);
        } else {
            EXPECT_EQ(result, IDCANCEL);
            EXPECT_EQ(storedEntries(), QStringList());
            // The callback has already taken the one expected message, so anything found here
            // would be a second one, from Cancel.
            EXPECT_EQ(testDesktop().take(), QStringList());
        }
    }
}

TEST_F(PreferencesDialog, ARefusedDelayCanBeCorrected)
{
    // With 9 stored beforehand, the final 30 can only come from the second OK, not from a default
    // or the old value.
    SetPreference(preference::Delay, 9);
    const INT_PTR result = run([](QWidget* dialog) {
        setDelayText(dialog, "");
        click(dialog, IDOK);
        EXPECT_EQ(testDesktop().take().size(), 1);
        setDelayText(dialog, "30");
        click(dialog, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(GetPreference(preference::Delay), 30u);
}

TEST_F(PreferencesDialog, HiddenFullAndEmptyPassThroughUnchanged)
{
    // All four combinations are run, so neither a fixed value nor an exchange of the two settings
    // would pass. Both keys are overwritten in each round, which makes clearing the store
    // unnecessary.
    for (const auto& [full, empty] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{0, 0}, std::pair{1, 1}}) {
        SCOPED_TRACE(testing::Message() << "Full " << full << ", Empty " << empty);
        SetPreference(preference::Full, full);
        SetPreference(preference::Empty, empty);
        EXPECT_EQ(run([](QWidget* dialog) { click(dialog, IDOK); }), IDOK);
        EXPECT_EQ(GetPreference("Full", 7), DWORD(full));
        EXPECT_EQ(GetPreference("Empty", 7), DWORD(empty));
    }
}

struct StoredCase {
    QByteArray stored;  // as it stands in the file
    bool shownTicked;
    DWORD storedAfterOk;
};

TEST_F(PreferencesDialog, CheckBoxSettingsOutsideZeroToTwoShowClearAndBecomeZero)
{
    // A 2 is the third state of a box; the program treats it as on, so the
    // two-state boxes show it ticked and store it as 1.
    const StoredCase cases[] = {
        {"0", false, 0}, {"1", true, 1}, {"2", true, 1}, {"3", false, 0}, {"5", false, 0},
        {"-1", false, 0}, {"4294967295", false, 0}, {"2147483648", false, 0},
    };
    const struct { const char* key; int id; } settings[] = {
        {"Full", IDC_NOTIFY_FULL}, {"Empty", IDC_NOTIFY_EMPTY}, {"Sounds", IDC_SOUNDS},
        {"Tooltip", IDC_TOOLTIP}, {"Resolve", IDC_RESOLVE},
    };
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        // The folder may not exist yet, as SetUp removed it. The file is written directly so that
        // the dialog meets exactly the text of the case, such as "-1".
        QDir().mkpath(QFileInfo(storeFile()).path());
        QFile file(storeFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[Preferences]\n");
        for (const auto& setting : settings)
            file.write(QByteArray(setting.key) + "=" + c.stored + "\n");
        // Closing flushes the buffered text to disk before the dialog reads the file.
        file.close();
        EXPECT_EQ(run([&](QWidget* dialog) {
                      for (const auto& setting : settings)
                          EXPECT_EQ(ticked(dialog, setting.id), c.shownTicked) << setting.key;
                      click(dialog, IDOK);
                  }),
                  IDOK);
        for (const auto& setting : settings)
            EXPECT_EQ(GetPreference(setting.key, 7), c.storedAfterOk) << setting.key;
    }
}

TEST_F(PreferencesDialog, AnUnreadableOrExtremeDelayShowsSanely)
{
    // Text that is no number falls back to the default 5. A stored 0 is shown as it stands, but OK
    // applies the delay rule and stores 1. A stored -1 is taken as an unsigned 32-bit number,
    // 4294967295, which OK then keeps.
    const struct { QByteArray stored; QString shown; DWORD afterOk; } cases[] = {
        {"Delay=banana", "5", 5},
        {"Delay=0", "0", 1},
        {"Delay=-1", "4294967295", 4294967295u},
        {"Delay=4294967295", "4294967295", 4294967295u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        QDir().mkpath(QFileInfo(storeFile()).path());
        QFile file(storeFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[Preferences]\n" + c.stored + "\n");
        file.close();
        EXPECT_EQ(run([&](QWidget* dialog) {
                      EXPECT_EQ(control<QLineEdit>(dialog, IDC_DELAY)->text(), c.shown);
                      click(dialog, IDOK);
                  }),
                  IDOK);
        EXPECT_EQ(GetPreference("Delay", 7), c.afterOk);
    }
}

TEST_F(PreferencesDialog, CancelEscapeAndTheCloseBoxStoreNothing)
{
    SetPreference(preference::Full, 0);
    SetPreference(preference::Sounds, 1);
    SetPreference(preference::Tooltip, 0);
    SetPreference(preference::Resolve, 1);
    SetPreference(preference::Delay, 8);
    const QByteArray before = storeBytes();
    // storeBytes() is also empty when the file cannot be read, and comparing empty with empty
    // below would prove nothing.
    ASSERT_FALSE(before.isEmpty());
    const std::function<void(QWidget*)> endings[] = {
        [](QWidget* dialog) { click(dialog, IDCANCEL); },
        [](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); },
        [](QWidget* dialog) { dialog->close(); },
    };
    for (const auto& end : endings) {
        const INT_PTR result = run([&](QWidget* dialog) {
            QTest::mouseClick(control<QCheckBox>(dialog, IDC_SOUNDS), Qt::LeftButton);
            QTest::mouseClick(control<QCheckBox>(dialog, IDC_TOOLTIP), Qt::LeftButton);
            // This box is hidden, so it is set directly instead of with the mouse. Like the other
            // edits it differs from the stored value (Full is 0), so an ending that did store
            // would change the file.
            control<QCheckBox>(dialog, IDC_NOTIFY_FULL)->setChecked(true);
            setDelayText(dialog, "99");
            end(dialog);
        });
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_EQ(storeBytes(), before);
    }
    EXPECT_EQ(GetPreference(preference::Delay), 8u);
}

TEST_F(PreferencesDialog, TheEnterKeyIsOk)
{
    const INT_PTR result = run([](QWidget* dialog) {
        setDelayText(dialog, "12");
        QLineEdit* edit = control<QLineEdit>(dialog, IDC_DELAY);
        edit->setFocus();
        // The key goes to the line edit, not to the OK button, so it has to take effect from the
        // field in which the user types.
        QTest::keyClick(edit, Qt::Key_Return);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(GetPreference(preference::Delay), 12u);
}

// The renames into the store's file since the watch began: each is one
// rewrite of the whole file.
class RewriteWatch {
public:
    // The folder is watched, not the file, because a rename puts a new file in place of the one a
    // file watch would be tied to. The folder must exist by now, so a preference has to be stored
    // first. If inotify_init1 fails, adding the watch to -1 fails too and is reported here.
    RewriteWatch()
    {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        EXPECT_GE(inotify_add_watch(m_fd, QFile::encodeName(QFileInfo(storeFile()).path()).constData(), IN_MOVED_TO), 0);
    }
    ~RewriteWatch() { ::close(m_fd); }

    // Reads the queue until it is empty; the non-blocking descriptor then makes read return -1,
    // which ends the loop. The events are used up, so a second call would count only renames made
    // since the first.
    int rewrites()
    {
        const QByteArray name = QFileInfo(storeFile()).fileName().toLocal8Bit();
        int count = 0;
        // Room for 64 events with names of the greatest length. The alignment is needed because
        // the event structures are read in place.
        alignas(inotify_event) char buffer[64 * (sizeof(inotify_event) + NAME_MAX + 1)];
        for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                // Renames to other names in the folder are not counted. The name is padded with
                // zero bytes up to len, and the comparison stops at the first of them.
                count += event->len > 0 && name == event->name;
                // Events vary in size: the next one begins after the fixed part and the padded
                // name.
                p += sizeof(inotify_event) + event->len;
            }
        }
        return count;
    }

private:
    int m_fd = -1;
};

// Another instance saving at the same moment must find either all six of
// this save or none.
TEST_F(PreferencesDialog, OkStoresAllSixInOneRewrite)
{
    // Creates the folder and the file for the watch to look at. It stands before the watch so that
    // its own write is not counted.
    SetPreference(preference::Delay, 9);
    RewriteWatch watch;
    EXPECT_EQ(run([](QWidget* dialog) {
                  QTest::mouseClick(control<QCheckBox>(dialog, IDC_SOUNDS), Qt::LeftButton);
                  setDelayText(dialog, "11");
                  click(dialog, IDOK);
              }),
              IDOK);
    EXPECT_EQ(watch.rewrites(), 1);
    QStringList stored = storedEntries();
    stored.sort();
    EXPECT_EQ(stored, (QStringList{"Delay=11", "Empty=1", "Full=1", "Resolve=1", "Sounds=0", "Tooltip=1"}));
}

// The user hears of it, with the file and the reason; the stored values and
// the file stay as they were, and the dialog stays open to try again or
// cancel.
TEST_F(PreferencesDialog, AStoreThatCannotBeWrittenIsReportedAndKeepsItsValues)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "makes a read-only and a full file system, which needs root (or a user "
                        "namespace of its own: unshare -r)";
    const QString folder = QFileInfo(storeFile()).path();
    const struct {
        const char* why;
        std::function<bool(PrivateMount*)> mount;
        const char* reason;
    } cases[] = {
        {"a read-only file system", [&](PrivateMount* m) { return PrivateMount::readOnly(folder, m); },
         "Read-only file system"},
        {"a full disk",
         [&](PrivateMount* m) {
             // The old content is read before mounting, because the new file system covers the
             // folder and starts out empty; the store file is then written again inside it.
             const QByteArray old = storeBytes();
             if (!PrivateMount::small(folder, 64 * 1024, m))
                 return false;
             QFile file(storeFile());
             QFile filler(folder + "/filler");
             if (!file.open(QIODevice::WriteOnly) || file.write(old) != old.size() || !file.flush()
                 || !filler.open(QIODevice::WriteOnly))
                 return false;
             // The flush pushes each block out of QFile's buffer, since the write alone could
             // succeed without touching the disk. At 4096 bytes a block, the 64 KiB are used up
             // after at most 16 rounds.
             while (filler.write(QByteArray(4096, 'x')) > 0 && filler.flush()) {
             }
             return true;
         },
         "No space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        QDir(storeFolder()).removeRecursively();
        // These values must be stored before the mount, which from then on makes writing fail.
        SetPreference(preference::Delay, 9);
        SetPreference(preference::Sounds, 0);
        PrivateMount mount;
        ASSERT_TRUE(c.mount(&mount));
        const QByteArray before = storeBytes();
        // Hidden files are listed too, so a temporary file left behind by the failed save would be
        // noticed.
        const QStringList filesBefore = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        testDesktop().events.clear();
        EXPECT_EQ(run([&](QWidget* dialog) {
                      setDelayText(dialog, "30");
                      click(dialog, IDOK);
                      EXPECT_EQ(testDesktop().take(),
                                QStringList{messageLine("The settings could not be stored in " + storeFile() + ": "
                                                        + c.reason + ".")});
                      EXPECT_TRUE(dialog->isVisible());
                      click(dialog, IDCANCEL);
                  }),
                  IDCANCEL);
        EXPECT_EQ(storeBytes(), before);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), filesBefore);
        EXPECT_EQ(GetPreference(preference::Delay), 9u);
        EXPECT_EQ(GetPreference(preference::Sounds), 0u);
    }
}

// A window with a timer, standing in for the main window.
class TickingWnd : public CWnd {
public:
    int ticks = 0;

protected:
    // Counts a tick of any timer of the window, without looking at its id.
    void OnTimer(UINT_PTR) override { ++ticks; }
};

TEST_F(PreferencesDialog, IsModalToItsOwnerWhoseTimersKeepRunning)
{
    const RealTimeTimers realTime;  // Qt's timers, served by the dialog's run
    TickingWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, "owner", 0, QRect(0, 0, 200, 100)));
    owner.ShowWindow(SW_SHOW);
    ASSERT_EQ(owner.SetTimer(555, 5), 555u);
    const INT_PTR result = run(
        [&](QWidget* dialog) {
            EXPECT_EQ(QApplication::activeModalWidget(), dialog);
            EXPECT_EQ(dialog->parentWidget(), owner.GetSafeHwnd());
            // Counting starts with the dialog already open, so ticks from before it do not help.
            // Three more must arrive while the modal loop runs, within five seconds, which is less
            // than the guard in run() allows.
            const int before = owner.ticks;
            EXPECT_TRUE(QTest::qWaitFor([&] { return owner.ticks >= before + 3; }, 5000));
            click(dialog, IDCANCEL);
        },
        &owner);
    EXPECT_EQ(result, IDCANCEL);
    // With the dialog closed, no modal widget is left to block the owner.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
