#pragma once
// The game's connectionless info query and its answer. Pure functions.

#include "framework/WinTypes.h"

#include <QByteArray>

// "\xFF\xFF\xFF\xFFgetinfo xxx", exactly 15 bytes, no trailing zero.
extern const char QUERY_DATAGRAM[15];
constexpr UINT QUERY_PORT = 27960;

// Whether a datagram is an answer: at least 16 bytes, "infoResponse" at 4.
bool IsInfoResponse(const char* data, int length);

// The value of key in the info text of a datagram, or an empty text.
QByteArray GetInfoValue(const char* data, int length, const char* key);

// The text to show for a "gametype" value: a name for 0..7, else the value.
QByteArray GameTypeName(const QByteArray& gameTypeValue);
