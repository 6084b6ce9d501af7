#include "QueryProtocol.h"

#include "res/Resources.h"
#include "res/resource.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <climits>
#include <cstring>
#include <string_view>

const char QUERY_DATAGRAM[15] = {'\xFF', '\xFF', '\xFF', '\xFF', 'g', 'e', 't', 'i',
                                 'n',    'f',    'o',    ' ',    'x', 'x', 'x'};

namespace {

constexpr char ANSWER_WORD[] = "infoResponse";
constexpr int ANSWER_WORD_OFFSET = 4;
constexpr int ANSWER_MIN_LENGTH = ANSWER_WORD_OFFSET + int(sizeof ANSWER_WORD) - 1;  // 16

constexpr int LAST_NAMED_GAMETYPE = 7;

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

QByteArray InfoValue(std::string_view info, std::string_view key)
{
    // The pattern is "\key\"; it may stand anywhere, also inside a value.
    const size_t patternLength = key.size() + 2;
    if (patternLength > info.size())
        return {};
    const char* begin = info.data();
    const char* const end = begin + info.size();
    for (const char* p = begin;
         (p = static_cast<const char*>(std::memchr(p, '\\', size_t(end - p) - patternLength + 1)));
         ++p) {
        if (std::memcmp(p + 1, key.data(), key.size()) != 0 || p[key.size() + 1] != '\\')
            continue;
        const char* value = p + patternLength;
        // A value that no backslash follows is never taken.
        const void* stop = std::memchr(value, '\\', size_t(end - value));
        if (!stop)
            return {};
        return QByteArray(value, static_cast<const char*>(stop) - value);
    }
    return {};
}

QByteArray GetInfoValue(const char* data, int length, const char* key)
{
    return InfoValue(InfoText(data, length), key ? std::string_view(key) : std::string_view());
}

namespace {

// The string id of the name of a "gametype" value; 0 when it has none.
unsigned GameTypeNameId(std::string_view value)
{
    const int number = InfoNumber(value);
    return number < 0 || number > LAST_NAMED_GAMETYPE ? 0 : IDS_GAMETYPE_FFA + unsigned(number);
}

} // namespace

QByteArray GameTypeName(const QByteArray& gameTypeValue)
{
    const unsigned id = GameTypeNameId({gameTypeValue.constData(), size_t(gameTypeValue.size())});
    return id ? LoadResourceString(id) : gameTypeValue;
}

namespace {

// Calls visit(p) for every backslash of [begin, end) in order, until visit
// returns false. Sixteen bytes at a time where the processor allows, never
// reading past end.
template <typename Visit>
void ForEachBackslash(const char* begin, const char* end, Visit&& visit)
{
    const char* p = begin;
#if defined(__SSE2__)
    const __m128i backslash = _mm_set1_epi8('\\');
    for (; end - p >= 16; p += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        for (auto mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, backslash))); mask;
             mask &= mask - 1)
            if (!visit(p + __builtin_ctz(mask)))
                return;
    }
#endif
    for (; p < end; ++p)
        if (*p == '\\' && !visit(p))
            return;
}

// The values of the receive path's five keys read in one pass over the info
// text: for each key the first "\key\" counts, as GetInfoValue's rule has
// it, so the result is that of one GetInfoValue per key, without scanning
// the text once per key. The keys begin with five different letters, so one
// look at the letter after a backslash tells which key may stand there.
void ReportValues(std::string_view info, std::string_view (&values)[5])
{
    static constexpr std::string_view KEYS[] = {"gametype", "mapname", "hostname",
                                                "sv_maxclients", "clients"};
    bool found[5] = {};
    int left = 5;
    const char* const end = info.data() + info.size();
    ForEachBackslash(info.data(), end, [&](const char* p) {
        if (end - p < 2)
            return true;
        int i;
        switch (p[1]) {
        case 'g': i = 0; break;
        case 'm': i = 1; break;
        case 'h': i = 2; break;
        case 's': i = 3; break;
        case 'c': i = 4; break;
        default: return true;
        }
        const std::string_view key = KEYS[i];
        const auto after = size_t(end - p) - 1;  // bytes after the backslash
        if (found[i] || after < key.size() + 1 || p[key.size() + 1] != '\\' ||
            std::memcmp(p + 1, key.data(), key.size()) != 0)
            return true;
        found[i] = true;
        const char* value = p + key.size() + 2;
        if (const void* stop = std::memchr(value, '\\', size_t(end - value)))
            values[i] = std::string_view(value, size_t(static_cast<const char*>(stop) - value));
        return --left > 0;
    });
}

} // namespace

bool ReadServerReport(const char* data, int length, const QByteArray& address, bool resolving,
                      ServerReport* report)
{
    if (!IsInfoResponse(data, length))
        return false;
    std::string_view values[5];  // in the order the program reads them
    ReportValues(InfoText(data, length), values);
    const auto text = [](std::string_view v) { return QByteArray(v.data(), qsizetype(v.size())); };
    report->address = address;
    report->hostLabel = resolving ? QByteArray() : LoadResourceString(IDS_NOT_AVAILABLE);
    const unsigned gameTypeId = GameTypeNameId(values[0]);
    report->gameType = gameTypeId ? LoadResourceString(gameTypeId) : text(values[0]);
    report->mapName = text(values[1]);
    report->serverName = text(values[2]);
    report->maxClients = text(values[3]);
    report->clients = text(values[4]);
    return true;
}
