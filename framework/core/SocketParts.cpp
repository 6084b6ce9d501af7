#include "framework/core/SocketParts.h"

#include "framework/core/Desktop.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace fw::sockets {

namespace {

// What a socket asks of the kernel for datagrams waiting to be read: a whole
// LAN's answers to one query (5000 servers: none of the first 5000 answers
// of a burst was dropped, where 1 MiB lost 2076 to 2480 of them).
constexpr int RECEIVE_BUFFER_BYTES = 4 << 20;

// What the program holds itself of datagrams taken from the kernel ahead of
// their handling, at most: as much as it asks the kernel to hold. A
// desktop's net.core.rmem_max (212992 bytes by default) cuts the kernel's
// part to some 320 answers, which a LAN sends faster than the UI thread can
// handle them (some 25,000 a second while it lists new servers); taking them
// out takes a microsecond or two each.
constexpr qsizetype TAKEN_BYTES_MAX = RECEIVE_BUFFER_BYTES;
// What one taken datagram costs beside its bytes.
constexpr qsizetype TAKEN_OVERHEAD_BYTES = 64;

// How long one notification goes on reading datagrams that wait. A trip
// through the event loop for every datagram would repaint every window with
// something new (the list, the pop-up) once per datagram: a burst of
// thousands of answers was read at a tenth of the rate they came, and the
// kernel dropped the rest. A few milliseconds keep timers and input served.
constexpr qint64 RECEIVE_BATCH_NS = 4'000'000;

bool isUnreachable(int error)
{
    return error == ENETUNREACH || error == EHOSTUNREACH || error == ENETDOWN ||
           error == EADDRNOTAVAIL || error == ENODEV;
}

bool kernelHoldsOne(int fd)
{
    char byte;
    return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT | MSG_TRUNC) >= 0;
}

// One recvmsg into the buffer; the sender into from, and the flags of what
// came into *received (MSG_TRUNC for a datagram cut to the buffer).
ssize_t receiveOne(int fd, void* buffer, size_t length, SenderAddress& from, int flags,
                   int* received)
{
    std::memset(&from, 0, sizeof from);
    iovec part{buffer, length};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    const ssize_t n = ::recvmsg(fd, &message, flags);
    *received = message.msg_flags;
    return n;
}

} // namespace

SocketCalls& socketCalls()
{
    return hasDesktop() ? desktop().socketCalls() : systemSocketCalls();
}

bool bindForAnswers(int fd, const sockaddr* at, socklen_t length)
{
    if (::bind(fd, at, length) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return false;
    }
    // A whole LAN answers a broadcast at once, every server once for its
    // network's copy of the query: 200 servers send 200 answers within
    // milliseconds. The kernel counts about 1.3 KiB of buffer for an answer
    // of 300 bytes, so the usual default of 208 KiB holds some 160 of them
    // and the rest would be lost while the UI thread is busy with the first.
    // Ask for 4 MiB, room for the answers of thousands of servers (the
    // kernel doubles what it grants, which the system's net.core.rmem_max
    // caps); it costs nothing while nothing waits. Never shrink a larger
    // default.
    int buffer = 0;
    socklen_t size = sizeof buffer;
    if (getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, &size) == 0 && buffer < RECEIVE_BUFFER_BYTES)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &RECEIVE_BUFFER_BYTES, sizeof RECEIVE_BUFFER_BYTES);
    return true;
}

void CopiesSent::add(ssize_t result)
{
    if (result >= 0)
        m_sent = int(result);
    else if (!isUnreachable(errno))
        m_hardError = errno;
}

int CopiesSent::result() const
{
    if (m_sent >= 0)
        return m_sent;
    if (m_hardError) {
        errno = m_hardError;
        return SOCKET_ERROR;
    }
    return 0;  // nobody reachable now; the next send tries again
}

DatagramReader::DatagramReader() = default;

DatagramReader::~DatagramReader()
{
    close();
}

void DatagramReader::open(int fd)
{
    m_fd = fd;
}

void DatagramReader::notify(std::function<void()> onReceive)
{
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    // The handler is held by the batch itself, which Qt keeps while it runs:
    // it outlives a socket that the handler deletes. A batch is the opened
    // socket's: once it was closed (and maybe made anew on the same object,
    // with a handler of its own), the batch calls no handler of its any
    // more.
    m_readBatch = [this, onReceive = std::move(onReceive), alive = std::weak_ptr<bool>(m_alive),
                   opening = m_opening] {
        if (alive.expired())
            return;
        if (m_opening != opening) {
            queueBatch();  // for what the socket made anew holds, if anything
            return;
        }
        m_batchQueued = false;
        QElapsedTimer batch;
        batch.start();
        do {
            onReceive();
            if (alive.expired())
                return;  // deleted in there
            if (m_opening != opening)
                break;  // closed in there, maybe made anew
        } while (batch.nsecsElapsed() < RECEIVE_BATCH_NS && waiting());
        queueBatch();
    };
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_readBatch);
}

void DatagramReader::queueBatch()
{
    if (m_fd < 0 || !m_notifier || m_taken.empty() || m_batchQueued)
        return;
    m_batchQueued = true;
    QMetaObject::invokeMethod(m_notifier.get(), m_readBatch, Qt::QueuedConnection);
}

bool DatagramReader::waiting() const
{
    return m_fd >= 0 && (!m_taken.empty() || kernelHoldsOne(m_fd));
}

void DatagramReader::take()
{
    // Every datagram the kernel holds, while the program holds less than its
    // most; the largest datagram fits the scratch buffer. An error other
    // than "nothing waits" is left for the next read of the socket itself
    // to report.
    static char scratch[65536];
    while (m_takenBytes < TAKEN_BYTES_MAX) {
        SenderAddress from;
        int received = 0;
        const ssize_t n = receiveOne(m_fd, scratch, sizeof scratch, from, MSG_DONTWAIT, &received);
        if (n < 0)
            return;
        m_taken.push_back({QByteArray(scratch, qsizetype(n)), from});
        m_takenBytes += qsizetype(n) + TAKEN_OVERHEAD_BYTES;
    }
}

int DatagramReader::receive(void* buffer, int length, SenderAddress& from, int flags)
{
    take();
    if (!m_taken.empty()) {
        const Datagram next = m_taken.front();
        if (!(flags & MSG_PEEK)) {
            m_taken.pop_front();
            m_takenBytes -= next.data.size() + TAKEN_OVERHEAD_BYTES;
        }
        // As recvmsg would have cut it: a datagram longer than the buffer
        // is dropped as a whole.
        if (next.data.size() > length) {
            errno = EMSGSIZE;
            return -1;
        }
        std::memcpy(buffer, next.data.constData(), size_t(next.data.size()));
        from = next.from;
        return int(next.data.size());
    }
    int received = 0;
    const ssize_t n = receiveOne(m_fd, buffer, size_t(length > 0 ? length : 0), from, flags, &received);
    if (n < 0)
        return -1;
    // recvmsg cuts a datagram longer than the buffer without an error; the
    // rest of it is gone, so the datagram as a whole is dropped.
    if (received & MSG_TRUNC) {
        errno = EMSGSIZE;
        return -1;
    }
    return int(n);
}

void DatagramReader::close()
{
    // The socket may be closed from inside its own handler: the notifier
    // goes later, once its signal has returned, and the batch that runs
    // keeps its own copy of the handler.
    if (QSocketNotifier* notifier = m_notifier.release()) {
        notifier->setEnabled(false);
        QObject::disconnect(notifier, nullptr, nullptr, nullptr);
        notifier->deleteLater();
    }
    m_fd = -1;
    m_readBatch = nullptr;
    m_taken.clear();
    m_takenBytes = 0;
    // A batch still queued is the closed socket's and reads nothing: a
    // socket made anew queues its own.
    m_batchQueued = false;
    ++m_opening;
}

} // namespace fw::sockets
