#include "AnswerTwins.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cstring>
#include <iterator>

CAnswerTwins::Key CAnswerTwins::KeyOf(UINT port, const QByteArray& infoText)
{
    // A digest: an answer may be up to 16 KiB, and a table of them is kept;
    // 128 bits of SHA-256 leave no two texts of a LAN, or of a forger, the
    // same key.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArray::number(port) + ' ');
    hash.addData(infoText);
    const QByteArray digest = hash.result();
    Key key;
    std::memcpy(&key.high, digest.constData(), sizeof key.high);
    std::memcpy(&key.low, digest.constData() + sizeof key.high, sizeof key.low);
    return key;
}

void CAnswerTwins::NewQuery(bool overIpv6)
{
    m_keeping = overIpv6;
    m_ipv4 = {};
}

void CAnswerTwins::OnIpv4Answer(UINT port, const QByteArray& infoText)
{
    if (!m_keeping && m_held.empty())
        return;
    const Key key = KeyOf(port, infoText);
    if (m_keeping && m_ipv4.size() < MOST_KEPT)
        m_ipv4.insert(key);
    m_held.erase(std::remove_if(m_held.begin(), m_held.end(),
                                [&](const Held& held) { return held.key == key; }),
                 m_held.end());
}

bool CAnswerTwins::OnIpv6Answer(ServerReport report, const QByteArray& infoText, qint64 nowMs)
{
    const Key key = KeyOf(report.port, infoText);
    if (m_ipv4.contains(key))
        return true;
    // A later answer of the same server (another copy of the query) takes
    // the place of the one held.
    for (Held& held : m_held) {
        if (held.report.address == report.address && held.report.port == report.port) {
            held.report = std::move(report);
            held.key = key;
            return false;
        }
    }
    m_held.push_back(Held{std::move(report), key, nowMs + HOLD_MS});
    return false;
}

std::vector<ServerReport> CAnswerTwins::TakeDue(qint64 nowMs)
{
    std::vector<ServerReport> due;
    auto kept = m_held.begin();
    for (auto held = m_held.begin(); held != m_held.end(); ++held) {
        if (held->dueMs <= nowMs)
            due.push_back(std::move(held->report));
        else if (kept++ != held)
            *std::prev(kept) = std::move(*held);
    }
    m_held.erase(kept, m_held.end());
    return due;
}

std::vector<ServerReport> CAnswerTwins::TakeAll()
{
    std::vector<ServerReport> all;
    for (Held& held : m_held)
        all.push_back(std::move(held.report));
    m_held.clear();
    return all;
}

qint64 CAnswerTwins::NextDueMs() const
{
    qint64 next = -1;
    for (const Held& held : m_held)
        if (next < 0 || held.dueMs < next)
            next = held.dueMs;
    return next;
}
