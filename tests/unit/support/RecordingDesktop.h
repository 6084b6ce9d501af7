#pragma once
// A desktop for tests: records every side effect as one line of text in
// order, and answers as the test sets it up. Lookups stay pending until the
// test completes them. Time stands still until the test moves the desktop's
// clock on.

#include "ManualClock.h"

#include "framework/core/AsyncSocket.h"
#include "framework/core/Desktop.h"

#include <QList>
#include <QMap>

namespace fw {

class RecordingDesktop : public Desktop {
public:
    // What the desktop answers.
    bool socketLayerWorks = true;
    bool trayAccepts = true;
    bool pointerReadable = true;
    QPoint pointer{0, 0};
    int openResult = 0;          // what an open ends with
    // When set, opens stay under way until the test ends them with
    // completeOpen; otherwise each ends with openResult through the event loop.
    bool holdOpens = false;
    // When set, startProgram really starts the program (for tests with a fake
    // game); otherwise it only records and returns startResult.
    bool reallyStartPrograms = false;
    int startResult = 0;
    bool lookupsStart = true;    // false: startReverseLookup returns 0
    // When set, announce takes every announcement (event "announce TEXT")
    // and keeps its notTaken in announcementsTaken, newest last; otherwise
    // it takes none, as on X11.
    bool takesAnnouncements = false;
    QList<AnnouncementCallback> announcementsTaken;

    // The clock of the program's timers, moved on by the test; with realTime
    // set, the system's clock and Qt's timers instead (for tests of those).
    ManualClock time;
    bool realTime = false;

    // The program's sockets: while failSocketsWith is non-zero, making one
    // fails at once as if socket() had failed with that errno; sendToCount
    // counts every CAsyncSocket::SendTo, failed or not, and sendPorts holds
    // the port of each, in order. A send to a port in failSendsTo goes
    // nowhere and fails with its errno, as the real one does when every copy
    // fails so: SOCKET_ERROR, or 0 for ENETUNREACH (no network reachable).
    // Otherwise the real system calls. The IPv6 socket's (CAsyncSocket6)
    // the same: failSocketsWith and failSendsTo hold for it too, and its
    // sends count in sends6, each "address port" (a group's with
    // "%index" of the interface it leaves by).
    int failSocketsWith = 0;
    int sendToCount = 0;
    QList<UINT> sendPorts;
    QMap<UINT, int> failSendsTo;
    QList<QByteArray> sends6;
    // The sends to the port so far.
    int sendsTo(UINT port) const { return int(sendPorts.count(port)); }

    // Every side effect, in order, for example
    //   "messageBox Brightmere: Windows sockets initialization failed."
    //   "trayAdd 1 129 Brightmere", "trayChange 128", "trayRemove",
    //   "sound 129", "start /opt/q3/quake3.exe [connect,10.0.0.1] in /opt/q3",
    //   "open https://...", "lookup 10.0.0.1 -> 1", "cancel 1", "beep".
    QStringList events;
    QStringList take();  // returns events and clears them
    QStringList matching(const QString& prefix) const;

    // The tray callback given to trayAdd (to play clicks), null before.
    TrayCallback trayCallback;
    HICON trayIcon = 0;
    bool trayShown = false;

    // Opens held under way, oldest first.
    QList<OpenCallback> pendingOpens;
    // Ends the oldest held open with this status, delivered through the
    // event loop as the real service's outcome arrives.
    void completeOpen(int status);

    // Lookups under way: handle -> address.
    QMap<quint32, QByteArray> pendingLookups;
    // Ends a lookup as the resolver would, delivered through the event loop
    // (a queued call); a cancelled handle delivers nothing.
    void completeLookup(quint32 handle, bool found, const QByteArray& hostName);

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
    Clock& clock() override;
    SocketCalls& socketCalls() override;
    // Counted in memoryReleases, and then done as the system's.
    void releaseFreeMemory() override;
    int memoryReleases = 0;

private:
    struct Sockets : SocketCalls {
        RecordingDesktop* desktop;
        explicit Sockets(RecordingDesktop* d) : desktop(d) {}
        int openSocket(int type) override;
        int sendTo(int fd, const void* buffer, int length, UINT hostPort, const char* hostAddress,
                   int flags) override;
        int openSocket6(int type) override;
        int sendTo6(int fd, const void* buffer, int length, UINT hostPort, const char* hostAddress,
                    unsigned interfaceIndex, int flags) override;
    } m_sockets{this};

    quint32 m_nextHandle = 1;
    QMap<quint32, LookupCallback> m_callbacks;
};

} // namespace fw
