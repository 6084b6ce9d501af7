#pragma once
// The one seam between the program and the desktop it runs on. Everything the
// program does to the outside world that a test must observe or steer goes
// through here: message boxes, the tray icon, sound, starting programs,
// opening addresses, reverse lookups, the pointer position, the beep and the
// clock that timers and waits take their time from.
//
// The real implementation (SystemDesktop) lives in the widgets library and is
// installed by CWinApp; command-line tools get CoreDesktop (real lookups and
// programs, nothing graphical); tests install a RecordingDesktop.

#include "Clock.h"
#include "WinTypes.h"

#include <QByteArray>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>

namespace fw {

// Called with the icon id and the mouse message (WM_LBUTTONUP, WM_RBUTTONUP,
// WM_MBUTTONUP) that happened over the tray icon.
using TrayCallback = std::function<void(UINT iconId, UINT mouseMessage)>;

// Called on the UI thread when a reverse lookup ends: its handle, whether it
// found a name, and the name. Never called for a cancelled handle.
using LookupCallback =
    std::function<void(quint32 handle, bool found, const QByteArray& hostName)>;

// Called on the UI thread with an announcement that the desktop's
// notification service did not take (Desktop::announce).
using AnnouncementCallback = std::function<void(const QString& text)>;

// Called on the UI thread with the outcome of openAddress.
using OpenCallback = std::function<void(int status)>;

class SocketCalls;
SocketCalls& systemSocketCalls();

class Desktop {
public:
    virtual ~Desktop() = default;

    // Whether the system's socket layer can be used at all.
    virtual bool startSocketLayer() = 0;

    // Modal message box: warning icon, one OK button, the given caption.
    virtual void messageBox(const QString& text, const QString& caption) = 0;

    // The process's one tray icon. trayAdd waits a short, bounded time for a
    // tray host and returns false when none takes the icon.
    virtual bool trayAdd(UINT iconId, HICON icon, const QByteArray& tip, TrayCallback onEvent) = 0;
    virtual bool trayChange(HICON icon) = 0;
    virtual void trayRemove() = 0;

    // Starts the embedded sound with this resource id without waiting; a sound
    // still playing is stopped in its favour.
    virtual void playSound(int soundId) = 0;

    // Starts a program detached, without a shell. Returns 0, or the errno that
    // kept it from starting (ENOENT, EACCES, ENOMEM, ...).
    virtual int startProgram(const QString& program, const QStringList& arguments,
                             const QString& workingDirectory) = 0;

    // Asks the desktop's own service to open an address, without waiting
    // for it: done is called once, later, from the event loop (never before
    // openAddress returns), with 0 when the service opened the address, the
    // errno that kept the service from starting, or -1 when the service ran
    // and reported failure.
    virtual void openAddress(const QString& address, OpenCallback done) = 0;

    // Starts a reverse lookup of a dotted-decimal IPv4 address off the UI
    // thread. Returns a non-zero handle unique among lookups under way, or 0
    // when no lookup could be started.
    virtual quint32 startReverseLookup(const QByteArray& address, LookupCallback done) = 0;
    virtual void cancelReverseLookup(quint32 handle) = 0;

    // The pointer in screen coordinates; false where it cannot be read.
    virtual bool pointerPosition(QPoint* position) = 0;

    virtual void beep() = 0;

    // The clock of window timers and of the desktop's own bounded waits; the
    // system's unless a desktop brings its own.
    virtual Clock& clock() { return systemClock(); }

    // The system calls of the program's sockets (framework/core/AsyncSocket.h);
    // the system's unless a desktop brings its own.
    virtual SocketCalls& socketCalls() { return systemSocketCalls(); }

    // Gives the memory freed lately back to the system (malloc_trim), so
    // that the resident size falls with it; called after much has been
    // freed at once.
    virtual void releaseFreeMemory();

    // Hands a new server's announcement (plain text) to the desktop's own
    // notification service where a pop-up can neither be placed nor follow
    // the pointer (a Wayland session). False where the pop-up is to be shown
    // instead: an X11 session, no service to take it, or a service that did
    // not take the last one and has not come onto the bus since.
    // The notification shows the icon's picture. When the service turns out
    // later not to take it (it could not be started, or answered with an
    // error), notTaken is called from the event loop with the text to show
    // instead: this one, or a newer one handed over meanwhile.
    virtual bool announce(const QString& text, HICON icon, AnnouncementCallback notTaken)
    {
        (void)text;
        (void)icon;
        (void)notTaken;
        return false;
    }
};

// The desktop in use. Never null once CWinApp or a tool has set one up.
Desktop& desktop();

// Whether a desktop has been installed.
bool hasDesktop();

// Installs a desktop (not owned) and returns the previous one.
Desktop* setDesktop(Desktop* desktop);

} // namespace fw
