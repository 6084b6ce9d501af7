#pragma once
// A datagram copied into a buffer of its own, allocated for it alone, so
// that a read past the received bytes shows under the sanitizers and
// valgrind rather than landing in a larger receive buffer.

#include <QByteArray>

#include <cstring>
#include <memory>

struct Exact {
    explicit Exact(const QByteArray& bytes)
        : data(new char[size_t(bytes.size()) + 1]), length(int(bytes.size()))
    {
        std::memcpy(data.get(), bytes.constData(), size_t(bytes.size()));
    }
    std::unique_ptr<char[]> data;
    int length;
};
