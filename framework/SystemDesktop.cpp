#include "SystemDesktop.h"

#include "WinApp.h"
#include "Wnd.h"
#include "framework/core/HostResolver.h"
#include "framework/core/Process.h"
#include "framework/core/ProgramResources.h"

#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QFileInfo>
#include <QIcon>
#include <QLibrary>
#include <QMessageBox>
#include <QPointer>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryFile>
#include <QTextDocument>
#include <QtEndian>

#include <cerrno>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace fw {
namespace {

// Tool tips render text that looks like markup as rich text; ours is shown as
// it is.
QString plainToolTip(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
}

quint32 readLE32(const QByteArray& data, qsizetype offset)
{
    return qFromLittleEndian<quint32>(data.constData() + offset);
}

void writeLE32(QByteArray& data, qsizetype offset, quint32 value)
{
    qToLittleEndian<quint32>(value, data.data() + offset);
}

// Whether a StatusNotifierItem host has registered with the watcher on the
// session bus, asked of the watcher itself.
bool statusNotifierHostUp()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierWatcher") << QStringLiteral("IsStatusNotifierHostRegistered");
    get.setAutoStartService(false);
    const QDBusMessage reply = bus.call(get, QDBus::Block, 1000);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

// Whether a tray is there to show the icon in. Qt settles at its first look
// whether the tray is a StatusNotifierItem host and keeps that answer for
// the life of the process; on X11 it looks for an XEmbed tray afresh each
// time, elsewhere (Wayland) a host is the only tray there is. So away from
// X11 Qt is asked only once a host is up: a panel that starts after the
// program (waybar at login) still gets the icon.
bool trayAvailable()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb") && !statusNotifierHostUp())
        return false;
    return QSystemTrayIcon::isSystemTrayAvailable();
}

} // namespace

QIcon IconPictures(HICON icon)
{
    const IconPicturesLookup pictures = fw::ResourceIconPictures();
    return pictures ? pictures(icon) : QIcon();
}

QByteArray PadWaveWithSilence(const QByteArray& wave, int milliseconds)
{
    if (wave.size() < 12 || !wave.startsWith("RIFF") || wave.mid(8, 4) != "WAVE")
        return wave;
    quint32 byteRate = 0;
    quint16 blockAlign = 0;
    qsizetype offset = 12;
    while (offset + 8 <= wave.size()) {
        const QByteArray id = wave.mid(offset, 4);
        const quint32 size = readLE32(wave, offset + 4);
        if (id == "fmt " && size >= 16 && offset + 8 + 16 <= wave.size()) {
            if (qFromLittleEndian<quint16>(wave.constData() + offset + 8) != 1)
                return wave;  // not PCM: zero bytes would not be silence
            byteRate = readLE32(wave, offset + 8 + 8);
            blockAlign = qFromLittleEndian<quint16>(wave.constData() + offset + 8 + 12);
        } else if (id == "data") {
            if (!byteRate || !blockAlign || offset + 8 + qsizetype(size) != wave.size())
                return wave;  // only a data chunk that ends the file is padded
            quint32 padding = quint32(quint64(byteRate) * quint32(milliseconds) / 1000);
            padding -= padding % blockAlign;
            QByteArray padded = wave;
            padded.append(qsizetype(padding), '\0');
            writeLE32(padded, offset + 4, size + padding);
            writeLE32(padded, 4, quint32(padded.size() - 8));
            return padded;
        }
        offset += 8 + qsizetype(size) + (size & 1);
    }
    return wave;
}

SystemDesktop::SystemDesktop() = default;

SystemDesktop::~SystemDesktop()
{
    // The loader hands its result to the event loop, which the application
    // object (alive until after this) still has; the handing-on finds this
    // object gone.
    m_alive.reset();
    if (m_soundLoader.joinable())
        m_soundLoader.join();
    if (m_soundRelease)
        m_soundRelease();
    qDeleteAll(m_soundFiles);
}

bool SystemDesktop::startSocketLayer()
{
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return false;
    ::close(probe);
    return true;
}

namespace {

// The window a message box belongs to: the modal dialog in front (the
// Preferences dialog, another box), or else the main window, hidden or not;
// none before there is one.
QWidget* messageBoxOwner()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    const CWinApp* app = AfxGetApp();
    CWnd* main = app ? app->GetMainWnd() : nullptr;
    return main && main->IsWindow() ? main->GetSafeHwnd() : nullptr;
}

} // namespace

void SystemDesktop::messageBox(const QString& text, const QString& caption)
{
    // Modal to its owner alone, as a dialog is: the tray icon still takes a
    // click, which brings the main window back with the box in front of it.
    // A box modal to the whole program would leave the icon dead while the
    // window stays hidden.
    QWidget* owner = messageBoxOwner();
    // A main window that was never shown has no window of its own yet; the
    // box is made to stand over one (blocking it, in front of it once it
    // shows), so it needs one now.
    if (owner)
        owner->winId();
    // The owner may go while the box is open (a refresh that fails behind a
    // box closes the main window), and takes the box with it.
    const QPointer<QMessageBox> box =
        new QMessageBox(QMessageBox::Warning, caption, text, QMessageBox::Ok, owner);
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    box->exec();
    delete box.data();
}

bool SystemDesktop::trayAdd(UINT iconId, HICON icon, const QByteArray& tip, TrayCallback onEvent)
{
    // A tray host may register a few seconds after the program starts (at
    // login); only after a bounded wait does "no tray" count as a refusal.
    Clock& time = clock();
    const qint64 deadline = time.nowMs() + m_trayWaitMs;
    while (!trayAvailable() && time.nowMs() < deadline) {
        QEventLoop wait;
        const auto tick = time.startTimer(100, false, [&wait] { wait.quit(); });
        wait.exec();
    }
    if (!trayAvailable()) {
        // The message box that follows says only that something failed; one
        // line on the terminal tells a user who started us from one why.
        const QByteArray line = fw::ResourceFormatted(
            fw::NoTrayHintString(), {QByteArray::number((m_trayWaitMs + 999) / 1000)});
        std::fprintf(stderr, "%s\n", line.constData());
        std::fflush(stderr);
        return false;
    }

    m_tray = std::make_unique<QSystemTrayIcon>(IconPictures(icon));
    m_trayIcon = icon;
    m_tray->setToolTip(plainToolTip(QString::fromUtf8(tip)));
    // The release of the left button is the one action; a click and a
    // double-click both include one. No context menu is set.
    QObject::connect(m_tray.get(), &QSystemTrayIcon::activated,
                     [iconId, onEvent](QSystemTrayIcon::ActivationReason reason) {
                         switch (reason) {
                         case QSystemTrayIcon::Trigger:
                         case QSystemTrayIcon::DoubleClick:
                             onEvent(iconId, WM_LBUTTONUP);
                             break;
                         case QSystemTrayIcon::Context:
                             onEvent(iconId, WM_RBUTTONUP);
                             break;
                         case QSystemTrayIcon::MiddleClick:
                             onEvent(iconId, WM_MBUTTONUP);
                             break;
                         default:
                             break;
                         }
                     });
    // When the tray host restarts, Qt embeds the icon again by itself: the
    // icon is the program's only door, so it is not left gone.
    m_tray->show();
    return true;
}

bool SystemDesktop::trayChange(HICON icon)
{
    if (!m_tray)
        return false;
    // The list asks for the empty-list picture at every refresh while no
    // server is up; handing Qt the same picture again would wake the tray
    // host and this process each time for nothing.
    if (icon != m_trayIcon) {
        m_tray->setIcon(IconPictures(icon));
        m_trayIcon = icon;
    }
    return true;
}

void SystemDesktop::trayRemove()
{
    if (!m_tray)
        return;
    m_tray->hide();
    m_tray.reset();
}

QString SystemDesktop::soundFile(int soundId)
{
    if (QTemporaryFile* file = m_soundFiles.value(soundId))
        return file->fileName();
    const QByteArray wave = fw::ResourceSound(soundId);
    if (wave.isEmpty())
        return {};
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    // Named after the application, as the program set its name, so that a
    // user who finds it in the folder knows whose it is.
    QString name = QCoreApplication::applicationName();
    if (name.isEmpty())
        name = QStringLiteral("sound");
    auto* file = new QTemporaryFile(QDir(folder).filePath(name + QStringLiteral("-XXXXXX.wav")));
    // QSoundEffect in Qt 6.4 stops its stream as soon as its data runs out,
    // before the stream has drained, losing the last ~110 ms: the silence
    // appended here is what gets lost instead.
    if (!file->open() || file->write(PadWaveWithSilence(wave, 200)) < 0 || !file->flush()) {
        delete file;
        return {};
    }
    file->close();
    m_soundFiles.insert(soundId, file);
    return file->fileName();
}

namespace {

struct SoundModule {
    bool (*play)(const char* wavFile) = nullptr;
    void (*release)() = nullptr;
};

// The sound module beside the program as installed, or else the one the
// build made (for a test's program elsewhere in the build folder); nothing
// where neither loads.
SoundModule LoadSoundModuleFile()
{
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString installed = QDir::cleanPath(QFileInfo(program).absolutePath() + QLatin1Char('/') +
                                              QLatin1String(FW_SOUND_MODULE_FROM_PROGRAM));
    for (const QString& path : {installed, QStringLiteral(FW_SOUND_MODULE_BUILT)}) {
        QLibrary library(path);
        // Kept loaded to the end: unloading PulseAudio's client while its
        // threads may still run is not safe.
        library.setLoadHints(QLibrary::PreventUnloadHint);
        if (!library.load())
            continue;
        SoundModule module;
        module.play = reinterpret_cast<bool (*)(const char*)>(library.resolve("fw_sound_play"));
        module.release = reinterpret_cast<void (*)()>(library.resolve("fw_sound_release"));
        if (module.play && module.release)
            return module;
    }
    return {};
}

} // namespace

void SystemDesktop::playSound(int soundId)
{
    const QString file = soundFile(soundId);
    if (file.isEmpty() || m_soundModuleFailed)
        return;
    if (m_soundPlay) {
        m_soundPlay(file.toUtf8().constData());
        return;
    }
    // PulseAudio's client and its codecs (some 2 MB) are loaded with
    // the first sound, not at start: many runs play none. Loading them takes
    // some 12 ms, and the first sound comes with new servers whose answers
    // may be arriving by the thousand: so they are loaded off the UI thread,
    // which goes on reading, and the sound plays once they are there (the
    // latest asked for meanwhile).
    m_pendingSound = file;
    if (m_soundLoader.joinable())
        return;
    m_soundLoader = std::thread([this, alive = std::weak_ptr<bool>(m_alive)] {
        const SoundModule module = LoadSoundModuleFile();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, alive, module] {
                if (alive.expired())
                    return;
                if (!module.play) {
                    m_soundModuleFailed = true;
                    return;
                }
                m_soundPlay = module.play;
                m_soundRelease = module.release;
                m_soundPlay(m_pendingSound.toUtf8().constData());
            },
            Qt::QueuedConnection);
    });
}

int SystemDesktop::startProgram(const QString& program, const QStringList& arguments,
                                const QString& workingDirectory)
{
    return StartDetached(program, arguments, workingDirectory);
}

void SystemDesktop::openAddress(const QString& address, OpenCallback done)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    // Some handlers keep xdg-open waiting until the browser ends: one that
    // has run that long without failing has started the browser, which is
    // all that is asked. Nothing waits in the meantime.
    int error = ENOENT;
    if (!opener.isEmpty())
        error = StartWatched(opener, {address}, m_openPatienceMs, clock(),
                             [done](WatchedOutcome outcome) {
                                 done(outcome == WatchedOutcome::Failed ? -1 : 0);
                             });
    if (error != 0)
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [done, error] { done(error); }, Qt::QueuedConnection);
}

quint32 SystemDesktop::startReverseLookup(const QByteArray& address, LookupCallback done)
{
    return HostResolver::instance().start(address, std::move(done));
}

void SystemDesktop::cancelReverseLookup(quint32 handle)
{
    HostResolver::instance().cancel(handle);
}

bool SystemDesktop::pointerPosition(QPoint* position)
{
    // Wayland lets no client read the pointer outside its own windows.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return false;
    *position = QCursor::pos();
    return true;
}

void SystemDesktop::beep()
{
    QApplication::beep();
}

bool SystemDesktop::announce(const QString& text, HICON icon, AnnouncementCallback notTaken)
{
    return IsWaylandSession() && m_notifier.announce(text, icon, std::move(notTaken));
}

} // namespace fw
