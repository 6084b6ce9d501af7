#include "QueryProtocol.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

const char QUERY_DATAGRAM[15] = {'\xFF', '\xFF', '\xFF', '\xFF', 'g', 'e', 't', 'i',
                                 'n',    'f',    'o',    ' ',    'x', 'x', 'x'};

namespace {

constexpr char ANSWER_WORD[] = "infoResponse";
constexpr int ANSWER_WORD_OFFSET = 4;
constexpr int ANSWER_MIN_LENGTH = ANSWER_WORD_OFFSET + int(sizeof ANSWER_WORD) - 1;  // 16

} // namespace

int InfoNumber(std::string_view text)
{
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    // Accumulation stops once past the range, so that no run of digits can
    // overflow; the result then stops at the ends of int.
    long long value = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p)
        value = value > INT_MAX ? value : value * 10 + (*p - '0');
    value = negative ? -value : value;
    return int(value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : value);
}

bool IsInfoResponse(const char* data, int length)
{
    return length >= ANSWER_MIN_LENGTH &&
           std::memcmp(data + ANSWER_WORD_OFFSET, ANSWER_WORD, sizeof ANSWER_WORD - 1) == 0;
}

std::string_view InfoText(const char* data, int length)
{
    if (!data || length <= 0)
        return {};
    const void* zero = std::memchr(data, 0, size_t(length));
    return {data, zero ? size_t(static_cast<const char*>(zero) - data) : size_t(length)};
}

namespace {

// The one reading of an info text: values[i] becomes the value of keys[i],
// in one pass over the text. The pattern of a key is "\key\" and its first
// occurrence counts; it may stand anywhere, also inside a value. The value
// runs from after the pattern to the next backslash; one that no backslash
// follows is never taken (empty).
template <size_t N>
void ReadInfoValues(std::string_view info, const std::string_view (&keys)[N],
                    std::string_view (&values)[N])
{
    bool found[N] = {};
    size_t left = N;
    const char* const end = info.data() + info.size();
    for (const char* p = info.data();
         p != end && (p = static_cast<const char*>(std::memchr(p, '\\', size_t(end - p))));
         ++p) {
        const auto after = size_t(end - p) - 1;  // bytes after the backslash
        for (size_t i = 0; i < N; ++i) {
            const std::string_view key = keys[i];
            if (found[i] || after <= key.size() || p[key.size() + 1] != '\\' ||
                std::memcmp(p + 1, key.data(), key.size()) != 0)
                continue;
            found[i] = true;
            const char* value = p + key.size() + 2;
            if (const void* stop = std::memchr(value, '\\', size_t(end - value)))
                values[i] = {value, size_t(static_cast<const char*>(stop) - value)};
            if (--left == 0)
                return;
        }
    }
}

QByteArray Text(std::string_view text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

} // namespace

QByteArray GetInfoValue(const char* data, int length, const char* key)
{
    const std::string_view keys[] = {key ? key : ""};
    std::string_view values[1];
    ReadInfoValues(InfoText(data, length), keys, values);
    return Text(values[0]);
}

bool ReadServerReport(const char* data, int length, const QByteArray& address, UINT port,
                      ServerReport* report)
{
    if (!IsInfoResponse(data, length))
        return false;
    // The six keys in the order the program reads them.
    static constexpr std::string_view KEYS[] = {"gametype", "mapname", "hostname",
                                                "sv_maxclients", "clients", "protocol"};
    std::string_view values[std::size(KEYS)];
    ReadInfoValues(InfoText(data, length), KEYS, values);
    report->address = address;
    report->port = port;
    report->gameType = Text(values[0]);
    report->mapName = Text(values[1]);
    report->serverName = Text(values[2]);
    report->maxClients = Text(values[3]);
    report->clients = Text(values[4]);
    report->protocol = Text(values[5]);
    return true;
}
