#pragma once
// The game's connectionless status query, sent to one server, and its
// answer: who is playing there. Pure functions.

#include "ConnectAddress.h"
#include "framework/core/WinTypes.h"

#include <QByteArray>

#include <vector>

// "\xFF\xFF\xFF\xFFgetstatus", exactly 13 bytes, no trailing zero.
extern const char STATUS_QUERY_DATAGRAM[13];

// The most players an answer gives: as many as a server can hold.
constexpr int MAX_STATUS_PLAYERS = 64;
// The longest name kept, in bytes once its colour codes are gone: the
// engine's own names are shorter, so a longer one is not a real name.
constexpr int MAX_STATUS_NAME = 36;

struct StatusPlayer {
    QByteArray name;  // without colour codes (PlainName) and control bytes, 8-bit as received
    int score = 0;
    int ping = 0;
};

// The reading of one datagram as a status answer: four bytes 0xFF,
// "statusResponse", then a line break or the end. The line after it holds
// the server's settings; each further line `score ping "name"` is a player.
// False when the datagram is no status answer (an info answer is none).
// Otherwise the players, highest score first (those of equal score in the
// server's order), at most MAX_STATUS_PLAYERS of the highest. A line whose
// score or ping is not a whole number is no player; a name without quotes
// is the rest of its line, one whose closing quote is missing (a datagram
// cut short) runs to the end of it.
bool ReadServerStatus(const char* data, int length, std::vector<StatusPlayer>* players);

// The players as lines of plain text, one per player in the given order,
// each string IDS_PLAYER_LINE ("name  score  ping ms"); string IDS_NO_PLAYERS
// when there are none.
QByteArray PlayersText(const std::vector<StatusPlayer>& players);
