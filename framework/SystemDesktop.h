#pragma once
// The desktop the program really runs on: Qt's message boxes, tray icon and
// sound, programs started without a shell, xdg-open for addresses, the
// host-name resolver for lookups, and the desktop's notification service for
// announcements in Wayland sessions.

#include "framework/core/Desktop.h"
#include "DesktopNotifier.h"

#include <QMap>

#include <memory>
#include <thread>

class QIcon;
class QSystemTrayIcon;
class QTemporaryFile;

namespace fw {

// The WAV file with this much silence appended to its data chunk (header
// sizes adjusted); the input unchanged when it is not a PCM WAV file.
QByteArray PadWaveWithSilence(const QByteArray& wave, int milliseconds);

// An icon's pictures as the program registered them
// (ProgramResources::iconPictures): what the tray, the windows and the
// notifications show. Null when the program registered none, or for an
// icon it does not have.
QIcon IconPictures(HICON icon);

class SystemDesktop : public Desktop {
public:
    SystemDesktop();
    ~SystemDesktop() override;

    // How long trayAdd waits for a tray host to appear (10 s by default: at
    // login the panel may come up a few seconds after the program).
    void setTrayWaitMs(int milliseconds) { m_trayWaitMs = milliseconds; }
    // How long openAddress waits for xdg-open to tell failure before taking
    // it as having opened the address (10 s by default).
    void setOpenPatienceMs(int milliseconds) { m_openPatienceMs = milliseconds; }

    bool startSocketLayer() override;
    void messageBox(const QString& text, const QString& caption) override;
    bool trayAdd(UINT iconId, HICON icon, const QByteArray& tip, TrayCallback onEvent) override;
    bool trayChange(HICON icon) override;
    void trayRemove() override;
    void playSound(int soundId) override;
    int startProgram(const QString& program, const QStringList& arguments,
                     const QString& workingDirectory) override;
    void openAddress(const QString& address, OpenCallback done) override;
    quint32 startReverseLookup(const QByteArray& address, LookupCallback done) override;
    void cancelReverseLookup(quint32 handle) override;
    bool pointerPosition(QPoint* position) override;
    void beep() override;
    bool announce(const QString& text, HICON icon, AnnouncementCallback notTaken) override;

private:
    QString soundFile(int soundId);

    int m_trayWaitMs = 10000;
    int m_openPatienceMs = 10000;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    HICON m_trayIcon = 0;  // the picture the tray shows now
    // The sound module (framework/sound/SoundPlayer.h), loaded by
    // m_soundLoader at the first sound; m_pendingSound plays once it is.
    bool (*m_soundPlay)(const char* wavFile) = nullptr;
    void (*m_soundRelease)() = nullptr;
    bool m_soundModuleFailed = false;
    std::thread m_soundLoader;
    QString m_pendingSound;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QMap<int, QTemporaryFile*> m_soundFiles;
    DesktopNotifier m_notifier;
};

} // namespace fw
