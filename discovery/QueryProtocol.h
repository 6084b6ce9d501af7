#pragma once
// The game's connectionless info query and its answer. Pure functions.

#include "ConnectAddress.h"
#include "ServerReport.h"
#include "framework/core/WinTypes.h"

#include <QByteArray>

#include <string_view>

// "\xFF\xFF\xFF\xFFgetinfo xxx", exactly 15 bytes, no trailing zero.
extern const char QUERY_DATAGRAM[15];

// The size of the buffer one datagram is read into; a longer one is dropped.
constexpr int RECEIVE_BUFFER_SIZE = 16384;

// Whether a datagram is an answer: at least 16 bytes, "infoResponse" at 4.
bool IsInfoResponse(const char* data, int length);

// The value of key in the info text of a datagram, or an empty text.
QByteArray GetInfoValue(const char* data, int length, const char* key);

// A number in an answer's text as the C library's atoi reads it: leading
// white space, an optional sign, decimal digits up to the first other
// character; a text without them gives 0. Values beyond int stop at its ends.
int InfoNumber(std::string_view text);
inline int InfoNumber(const QByteArray& text)
{
    return InfoNumber(std::string_view(text.constData(), size_t(text.size())));
}

// The info text of a datagram: its bytes up to the first zero byte.
std::string_view InfoText(const char* data, int length);

// The receive path's reading of one datagram from address and port: false
// when it is not an answer; otherwise fills the report with the sender and
// the six values as received, each what GetInfoValue gives for its key
// (read in one pass over the info text). The host label is left empty: what
// the program shows of an answer is decided where the report is made
// (CQuerySocket).
bool ReadServerReport(const char* data, int length, const QByteArray& address, UINT port,
                      ServerReport* report);
