#pragma once
// The user's preferences: six 32-bit integers in the section "Preferences"
// of the per-user store, read at every use.

#include "framework/core/WinTypes.h"

#include <QString>

#include <initializer_list>

// One of the six preferences: its key in the store and the value it has
// while nothing is stored.
struct PreferenceKey {
    const char* name;
    int defaultValue;
};

// The six preferences; every reader and writer names them from here.
namespace preference {
inline constexpr PreferenceKey Delay{"Delay", 5};      // seconds from one refresh to the next
inline constexpr PreferenceKey Resolve{"Resolve", 1};  // look up the host names of servers
inline constexpr PreferenceKey Tooltip{"Tooltip", 1};  // a pop-up for a new server
inline constexpr PreferenceKey Sounds{"Sounds", 1};    // a sound for a new server
inline constexpr PreferenceKey Full{"Full", 1};        // announce a new server that is full
inline constexpr PreferenceKey Empty{"Empty", 1};      // announce a new server that is empty
inline constexpr PreferenceKey All[] = {Delay, Resolve, Tooltip, Sounds, Full, Empty};

// The seconds a stored "Delay" stands for: 0 counts as one, since a zero
// delay would make the refresh timer fire without pause. The Preferences
// dialog stores this and the refresh waits it, whatever the file holds.
constexpr DWORD DelaySeconds(DWORD delay)
{
    return delay == 0 ? 1 : delay;
}
} // namespace preference

// The stored value as unsigned 32 bits, or the default when there is none or
// it cannot be read as a 32-bit integer.
DWORD GetPreference(const char* key, int defaultValue);
DWORD GetPreference(PreferenceKey key);  // with the key's own default

// Whether a switch is on: its value (or its default) is not 0.
bool IsPreferenceOn(PreferenceKey key);

// Stores a value, as an unsigned number (-1 is stored as 4294967295); false
// when it could not be written.
bool SetPreference(const char* key, int value);
bool SetPreference(PreferenceKey key, int value);

struct Preference {
    constexpr Preference(const char* key, DWORD value) : key(key), value(value) {}
    constexpr Preference(PreferenceKey key, DWORD value) : key(key.name), value(value) {}
    // A signed value as SetPreference stores it.
    constexpr Preference(PreferenceKey key, int value) : key(key.name), value(static_cast<DWORD>(value)) {}
    const char* key;
    DWORD value;
};

// Why values could not be stored, for the user: the file, and the reason in
// words ("Read-only file system").
struct PreferenceError {
    QString file;
    QString reason;
};

// Stores the values in one rewrite of the file: all of them or, when that
// fails, none, and a rewrite by another instance comes wholly before or
// wholly after it. On failure *error, when given, says why.
bool SetPreferences(std::initializer_list<Preference> values, PreferenceError* error = nullptr);
