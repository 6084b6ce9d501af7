#pragma once
// The user's preferences: six 32-bit integers in the section "Preferences"
// of the per-user store, read at every use.

#include "framework/WinTypes.h"

#include <QString>

#include <initializer_list>

// The stored value as unsigned 32 bits, or the default when there is none or
// it cannot be read as a 32-bit integer.
DWORD GetPreference(const char* key, int defaultValue);

// Stores a value, as an unsigned number (-1 is stored as 4294967295); false
// when it could not be written.
bool SetPreference(const char* key, int value);

struct Preference {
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
