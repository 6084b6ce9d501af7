#pragma once
// The four notification rules ("Full", "Empty", "Tooltip", "Sounds") for one
// new server, one case a row: what is stored, the server's counts, and
// whether the pop-up and the sound follow. The server table and the server
// list window are both held to every row.

#include "support/CaseName.h"

#include <ostream>

struct NotificationRuleCase {
    const char* name;
    int full, empty, tooltip, sounds;  // -1: not stored
    const char* clients;
    const char* maxClients;
    bool popup, sound;
};

// A failure names the row by its name, not by its bytes.
inline void PrintTo(const NotificationRuleCase& c, std::ostream* out)
{
    *out << '"' << c.name << '"';
}

inline const NotificationRuleCase NOTIFICATION_RULE_CASES[] = {
    {"nothing stored", -1, -1, -1, -1, "3", "16", true, true},
    {"nothing stored, full", -1, -1, -1, -1, "8", "8", true, true},
    {"nothing stored, empty", -1, -1, -1, -1, "0", "8", true, true},
    {"all on", 1, 1, 1, 1, "8", "8", true, true},
    {"Full 0, full", 0, 1, 1, 1, "8", "8", false, false},
    {"Full 0, over full", 0, 1, 1, 1, "9", "8", false, false},
    {"Full 0, one place left", 0, 1, 1, 1, "7", "8", true, true},
    {"Full 0, no maximum counts as full", 0, 1, 1, 1, "3", "", false, false},
    {"Full 0, counts read as atoi does", 0, 1, 1, 1, " +8 bots", "8x", false, false},
    {"Full 0, empty but not full", 0, 1, 1, 1, "0", "8", true, true},
    {"Empty 0, empty", 1, 0, 1, 1, "0", "8", false, false},
    {"Empty 0, no count counts as empty", 1, 0, 1, 1, "", "8", false, false},
    {"Empty 0, not a number", 1, 0, 1, 1, "many", "8", false, false},
    {"Empty 0, one player", 1, 0, 1, 1, "1", "8", true, true},
    {"Empty 0, full but not empty", 1, 0, 1, 1, "8", "8", true, true},
    {"Tooltip 0, Sounds 1: only the sound", 1, 1, 0, 1, "3", "16", false, true},
    {"Tooltip 1, Sounds 0: only the pop-up", 1, 1, 1, 0, "3", "16", true, false},
    {"Tooltip 0, Sounds 0", 1, 1, 0, 0, "3", "16", false, false},
    {"Full 0 and Empty 0, 0 of 0", 0, 0, 1, 1, "0", "0", false, false},
    {"other non-zero values are on", 7, -3, 2, 99, "3", "16", true, true},
};
