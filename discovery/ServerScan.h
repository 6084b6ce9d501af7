#pragma once
// One sweep of the LAN as the command-line scanner makes it: the answers of
// one broadcast folded by server (address and port) in the server table, as
// the server list folds them (the latest answer wins; host names from the lookups), in order
// of first answer, SERVER_TABLE_SIZE of them at most (the first to answer).
// Nothing is announced and no preference is read. The scan
// never sweeps: its table's rows stand in the order of first answer from the
// bottom up, as the reports here do from the front.

#include "QuerySocket.h"
#include "ServerTable.h"
#include "framework/core/Clock.h"

#include <functional>
#include <memory>
#include <vector>

class CServerScan : public CQueryAndLookupOwner {
public:
    // Folds the answer in, then tells the hook (SetAnswerHook) that one came.
    void OnServerReport(ServerReport report) override;
    void OnHostResolved(const QByteArray& address, const QByteArray& hostName) override;
    bool KnowsHostName(const QByteArray& address) const override;

    // The servers in order of first answer: the latest report of each and
    // the host name found for it (the table's rows from the bottom up).
    int count() const { return m_table.GetCount(); }
    ServerReport report(int arrival) const { return m_table.Row(rowOf(arrival)).Report(); }
    QByteArray hostName(int arrival) const { return m_table.HostName(rowOf(arrival)).toByteArray(); }

    // How the server name is written: as received, or without its colour
    // codes (the other fields are always as received).
    enum class Names { AsReceived, Plain };

    // One line per server: its connect address (the address, "address:port" for a
    // server on another port than QUERY_PORT), host name, game type,
    // players, map, server name and ping (milliseconds, ServerReport::pingMs;
    // empty when unknown), separated by tabs, texts read as Latin-1 and
    // written as UTF-8, control characters and backslashes escaped.
    QByteArray tabLines(Names names = Names::AsReceived) const;
    // One JSON array of objects with the texts exactly as received (the
    // server name as `names` says), the address alone, the port a number,
    // the family ("ipv4" or "ipv6") the server answered by and "ping_ms" (a
    // number, null when unknown).
    QByteArray json(Names names = Names::AsReceived) const;

    // Called after every answer folded in (the scan's end counts them).
    void SetAnswerHook(std::function<void()> hook) { m_answered = std::move(hook); }

private:
    int rowOf(int arrival) const { return m_table.GetCount() - 1 - arrival; }

    ServerTable m_table;
    std::function<void()> m_answered;
};

// When a scan is over, in milliseconds since the query went out.
//
// The wait bounds the scan. Until the first answer nothing else ends it: on
// a network where nobody answers it lasts the whole wait, and a first answer
// that takes a while (a server busy loading a map, a wireless link waking
// up) is still waited for. Once answers come, the scan ends when none has
// come for the quiet time: the longer of the shortest quiet time (idleMs)
// and twice the longest gap seen so far between two answers, the query
// counting as the first. Servers answer a broadcast independently, so the
// gaps they leave are the best measure of how late the next one may be:
// doubling the longest leaves room for another as late as the latest so far,
// and a whole LAN that answers in one burst still gets the shortest quiet
// time, enough for a server held up by a game frame or a loaded machine.
// Every answer counts, copies of one server's answer too; a datagram that is
// no answer does not.
//
// A quiet time that runs out while a datagram still waits unread on the
// socket (the scanner itself held up, the answers queued in the kernel) does
// not end the scan: they are read first, and the quiet time counts from the
// last of them that is an answer.
class CScanEnd {
public:
    // The shortest quiet time unless told otherwise (--idle).
    static constexpr int DEFAULT_IDLE_MS = 50;

    // Starts counting now, when the query has gone out, on the desktop's
    // clock. over runs once, from a timer, when the scan is over;
    // datagramWaiting tells whether a datagram waits unread on the socket.
    CScanEnd(int waitMs, int idleMs, std::function<bool()> datagramWaiting,
             std::function<void()> over);

    // An answer came now.
    void OnAnswer();

    // The quiet time the answers so far give.
    qint64 QuietMs() const;
    // When the scan ends unless another answer comes first.
    qint64 EndMs() const;

private:
    void Arm(qint64 inMs);
    void Fire();

    fw::Clock& m_clock;
    const qint64 m_start;
    const qint64 m_waitMs;
    const qint64 m_idleMs;
    std::function<bool()> m_datagramWaiting;
    std::function<void()> m_over;
    qint64 m_lastAnswerMs = -1;  // none yet
    qint64 m_longestGapMs = 0;
    std::unique_ptr<fw::ClockTimer> m_timer;
    qint64 m_timerDueMs = 0;
};

// A text for one tab-separated field: backslash, tab, line feed and carriage
// return as \\ \t \n \r, other control characters as \xHH, the rest as UTF-8.
QByteArray EscapeField(const QByteArray& text);

// A CQuerySocket whose caller decides whether names are resolved, instead of
// the "Resolve" preference.
class CScanSocket : public CQuerySocket {
public:
    explicit CScanSocket(bool resolve) : m_resolve(resolve) {}

protected:
    bool ResolvesHostNames() const override { return m_resolve; }

private:
    bool m_resolve;
};
