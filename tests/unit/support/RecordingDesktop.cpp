/*
 * Stands in for the desktop the program runs on: calls from the program become lines in events,
 * and the answers come from public fields that a test sets beforehand. Outcomes of opens and
 * lookups are posted to the application object as queued calls, so they reach the program when
 * events are next processed, not inside the call that asked. Socket calls go through the nested
 * Sockets object, which reads its failure settings from the desktop that owns it, notes the send
 * and then uses the real system call. A send beyond loopback outside the tests' private network
 * ends the whole process instead.
 */
#include "RecordingDesktop.h"

#include "PrivateNetwork.h"

#include "framework/core/Process.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>

namespace fw {

QStringList RecordingDesktop::take()
{
    QStringList taken;
    // The swap leaves events empty, so the next take returns what was recorded after this one.
    taken.swap(events);
    return taken;
}

// Leaves events as they are and keeps their order; the prefix "tray" finds trayAdd, trayChange and
// trayRemove lines alike.
QStringList RecordingDesktop::matching(const QString& prefix) const
{
    QStringList found;
    for (const QString& event : events)
        if (event.startsWith(prefix))
            found << event;
    return found;
}

bool RecordingDesktop::startSocketLayer()
{
    return socketLayerWorks;
}

void RecordingDesktop::messageBox(const QString& text, const QString& caption)
{
    // The caption comes first in the line although it is the second parameter.
    events << QStringLiteral("messageBox %1: %2").arg(caption, text);
}

bool RecordingDesktop::trayAdd(UINT iconId, HICON icon, const QByteArray& tip, TrayCallback onEvent)
{
    // Recorded before the answer is chosen, so a refused icon leaves its line too. On refusal
    // trayCallback, trayIcon and trayShown keep their earlier values.
    events << QStringLiteral("trayAdd %1 %2 %3").arg(iconId).arg(icon).arg(QString::fromUtf8(tip));
    if (!trayAccepts)
        return false;
    trayCallback = std::move(onEvent);
    trayIcon = icon;
    trayShown = true;
    return true;
}

bool RecordingDesktop::trayChange(HICON icon)
{
    events << QStringLiteral("trayChange %1").arg(icon);
    // Without an icon on show the attempt is still recorded, but it fails and trayIcon stays as it
    // was.
    if (!trayShown)
        return false;
    trayIcon = icon;
    return true;
}

void RecordingDesktop::trayRemove()
{
    // Recorded whether or not an icon was shown. trayIcon keeps the last picture, so trayShown is
    // what tells that the icon is gone.
    events << QStringLiteral("trayRemove");
    trayShown = false;
    trayCallback = nullptr;
}

void RecordingDesktop::playSound(int soundId)
{
    events << QStringLiteral("sound %1").arg(soundId);
}

int RecordingDesktop::startProgram(const QString& program, const QStringList& arguments,
                                   const QString& workingDirectory)
{
    // The three texts are filled in together, so a "%1" inside a path is not replaced in turn.
    // Arguments are joined with bare commas: one argument "a,b" reads the same as two.
    events << QStringLiteral("start %1 [%2] in %3")
                  .arg(program, arguments.join(QLatin1Char(',')), workingDirectory);
    if (reallyStartPrograms)
        return StartDetached(program, arguments, workingDirectory);
    return startResult;
}

void RecordingDesktop::openAddress(const QString& address, OpenCallback done)
{
    events << QStringLiteral("open %1").arg(address);
    if (holdOpens) {
        pendingOpens << std::move(done);
        return;
    }
    // openResult is copied now, so changing it afterwards does not alter an open already asked
    // for. The queued call lets the caller return before done runs.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [done, status = openResult] { done(status); },
        Qt::QueuedConnection);
}

void RecordingDesktop::completeOpen(int status)
{
    // With no open held this does nothing.
    if (pendingOpens.isEmpty())
        return;
    // takeFirst runs here, while the call is being posted, so two calls in a row end two different
    // opens, the oldest first.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [done = pendingOpens.takeFirst(), status] { done(status); },
        Qt::QueuedConnection);
}

quint32 RecordingDesktop::startReverseLookup(const QByteArray& address, LookupCallback done)
{
    // A refused lookup is recorded with handle 0, and its callback is dropped without being
    // called.
    if (!lookupsStart) {
        events << QStringLiteral("lookup %1 -> 0").arg(QString::fromLatin1(address));
        return 0;
    }
    // 0 means failure, so it is never given out. After 4294967295 the counter wraps to 0, which
    // the loop skips, as it does handles whose callback is still waiting.
    quint32 handle = m_nextHandle++;
    while (handle == 0 || m_callbacks.contains(handle))
        handle = m_nextHandle++;
    pendingLookups.insert(handle, address);
    m_callbacks.insert(handle, std::move(done));
    events << QStringLiteral("lookup %1 -> %2").arg(QString::fromLatin1(address)).arg(handle);
    return handle;
}

void RecordingDesktop::cancelReverseLookup(quint32 handle)
{
    events << QStringLiteral("cancel %1").arg(handle);
    pendingLookups.remove(handle);
    // Removing the callback is what silences a result that completeLookup has already queued.
    m_callbacks.remove(handle);
}

void RecordingDesktop::completeLookup(quint32 handle, bool found, const QByteArray& hostName)
{
    // The lookup stops being pending at once, but its callback stays in m_callbacks until
    // delivery, so the handle cannot be given out again in between.
    pendingLookups.remove(handle);
    // Delivered later, as a real resolver's result arrives; a cancel in
    // between suppresses it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, handle, found, hostName] {
            // Searched for at delivery, not when posted: a cancelled handle, or one completed
            // twice, finds no entry the later time.
            const auto it = m_callbacks.find(handle);
            if (it == m_callbacks.end())
                return;
            // Taken out of the map before it is called, so that the callback may start or cancel
            // lookups without disturbing the iterator in use here.
            LookupCallback done = std::move(it.value());
            m_callbacks.erase(it);
            if (done)
                done(handle, found, hostName);
        },
        Qt::QueuedConnection);
}

bool RecordingDesktop::pointerPosition(QPoint* position)
{
    // On failure the caller's position is left untouched.
    if (!pointerReadable)
        return false;
    *position = pointer;
    return true;
}

void RecordingDesktop::beep()
{
    events << QStringLiteral("beep");
}

bool RecordingDesktop::announce(const QString& text, HICON, AnnouncementCallback notTaken)
{
    // A refused announcement leaves no event and its notTaken is not kept.
    if (!takesAnnouncements)
        return false;
    events << QStringLiteral("announce ") + text;
    announcementsTaken << std::move(notTaken);
    return true;
}

Clock& RecordingDesktop::clock()
{
    // Chosen afresh on each call, so realTime can be switched while the desktop is installed.
    return realTime ? systemClock() : time;
}

SocketCalls& RecordingDesktop::socketCalls()
{
    return m_sockets;
}

int RecordingDesktop::Sockets::openSocket(int type)
{
    if (desktop->failSocketsWith) {
        errno = desktop->failSocketsWith;
        return -1;
    }
    return SocketCalls::openSocket(type);
}

int RecordingDesktop::Sockets::sendTo(int fd, const void* buffer, int length, UINT hostPort,
                                      const char* hostAddress, int flags)
{
    // Counted before any failure is looked up, so sends that fail are in the totals too.
    ++desktop->sendToCount;
    desktop->sendPorts << hostPort;
    if (const auto failing = desktop->failSendsTo.constFind(hostPort);
        failing != desktop->failSendsTo.cend()) {
        errno = *failing;
        return *failing == ENETUNREACH ? 0 : SOCKET_ERROR;
    }
    // A datagram beyond loopback (a broadcast, or to any other address) goes
    // out only on a network of the tests' own; on the machine's own network
    // the test ends here, before it is sent.
    in_addr to{};
    const bool beyondLoopback = fd != INVALID_SOCKET
        && (!hostAddress || (inet_pton(AF_INET, hostAddress, &to) == 1 && (ntohl(to.s_addr) >> 24) != 127));
    if (beyondLoopback && !testnet::OnPrivateNetwork()) {
        std::fprintf(stderr,
                     "refusing to send to %s port %u on the machine's own network: a test that "
                     "sends beyond loopback runs in a network namespace of its own and is "
                     "labelled netns (scripts/test.sh runs it so)\n",
                     hostAddress ? hostAddress : "every broadcast address", hostPort);
        // Ends the process at once, without destructors or exit handlers, so the remaining tests
        // of the binary do not run.
        std::_Exit(3);
    }
    return SocketCalls::sendTo(fd, buffer, length, hostPort, hostAddress, flags);
}

void RecordingDesktop::releaseFreeMemory()
{
    ++memoryReleases;
    Desktop::releaseFreeMemory();
}

int RecordingDesktop::Sockets::openSocket6(int type)
{
    if (desktop->failSocketsWith) {
        errno = desktop->failSocketsWith;
        return -1;
    }
    return SocketCalls::openSocket6(type);
}

int RecordingDesktop::Sockets::sendTo6(int fd, const void* buffer, int length, UINT hostPort,
                                       const char* hostAddress, unsigned interfaceIndex, int flags)
{
    // Builds the text for sends6: "ff02::1" on interface 2 to port 5000 becomes "ff02::1%2 5000",
    // and a null address becomes "(none) 5000".
    QByteArray to = hostAddress ? QByteArray(hostAddress) : QByteArray("(none)");
    if (interfaceIndex)
        to += '%' + QByteArray::number(interfaceIndex);
    desktop->sends6 << to + ' ' + QByteArray::number(hostPort);
    // Here each listed errno gives SOCKET_ERROR, ENETUNREACH included, where sendTo answers 0 for
    // that one.
    if (const auto failing = desktop->failSendsTo.constFind(hostPort);
        failing != desktop->failSendsTo.cend()) {
        errno = *failing;
        return SOCKET_ERROR;
    }
    in6_addr address{};
    // Only ::1 counts as loopback. A null address or one that does not parse does not, so with a
    // valid socket it is stopped outside a private network.
    const bool loopback = hostAddress && inet_pton(AF_INET6, hostAddress, &address) == 1 &&
                          IN6_IS_ADDR_LOOPBACK(&address);
    if (fd != INVALID_SOCKET && !loopback && !testnet::OnPrivateNetwork()) {
        std::fprintf(stderr,
                     "refusing to send to %s port %u on the machine's own network: a test that "
                     "sends beyond loopback runs in a network namespace of its own and is "
                     "labelled netns (scripts/test.sh runs it so)\n",
                     to.constData(), hostPort);
        std::_Exit(3);
    }
    return SocketCalls::sendTo6(fd, buffer, length, hostPort, hostAddress, interfaceIndex, flags);
}

} // namespace fw
