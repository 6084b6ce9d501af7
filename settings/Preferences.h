#pragma once
// The user's preferences: six 32-bit integers in the section "Preferences"
// of the per-user store, read at every use and never cached.

#include "framework/WinTypes.h"

// The stored value as unsigned 32 bits, or the default when there is none or
// it cannot be read as a 32-bit integer.
DWORD GetPreference(const char* key, int defaultValue);

// Stores a value; false when it could not be written.
bool SetPreference(const char* key, int value);
