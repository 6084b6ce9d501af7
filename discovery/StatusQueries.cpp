/*
 * Waiting queries sit in one vector that grows only at the back, so as long as callers' nowMs
 * never runs backwards the earliest deadline is in front, which both expiry methods rely on.
 */
#include "StatusQueries.h"

#include <algorithm>

bool StatusQueries::Start(const StatusServer& server, qint64 nowMs)
{
    if (m_waiting.size() >= size_t(STATUS_QUERY_TABLE_SIZE) || IsWaiting(server))
        return false;
    m_waiting.push_back({server, nowMs + STATUS_ANSWER_WAIT_MS});
    return true;
}

bool StatusQueries::Answer(const StatusServer& server)
{
    const auto entry = std::find_if(m_waiting.begin(), m_waiting.end(),
                                    [&](const Waiting& w) { return w.server == server; });
    if (entry == m_waiting.end())
        return false;
    // Erasing in place, not swapping the last entry in, keeps the deadlines ascending.
    m_waiting.erase(entry);
    return true;
}

std::vector<StatusServer> StatusQueries::Expire(qint64 nowMs)
{
    std::vector<StatusServer> expired;
    // A deadline equal to nowMs is over: a query started at 5000 expires at 6000, not at 5999.
    const auto over = std::find_if(m_waiting.begin(), m_waiting.end(),
                                   [nowMs](const Waiting& w) { return w.deadline > nowMs; });
    for (auto i = m_waiting.begin(); i != over; ++i)
        expired.push_back(std::move(i->server));
    m_waiting.erase(m_waiting.begin(), over);
    return expired;
}

qint64 StatusQueries::UntilNextExpiry(qint64 nowMs) const
{
    if (m_waiting.empty())
        return -1;
    // An overdue wait is clamped to 0, since a negative result would read as none waiting.
    return std::max<qint64>(0, m_waiting.front().deadline - nowMs);
}

bool StatusQueries::IsWaiting(const StatusServer& server) const
{
    return std::any_of(m_waiting.begin(), m_waiting.end(),
                       [&](const Waiting& w) { return w.server == server; });
}
