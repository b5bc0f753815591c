#pragma once
// Player preferences: integer and string values under text keys, kept in the
// standard user-defaults store. Every "@" in a key is stored as "_". The
// store is shared with other components; DeleteAll removes only the keys the
// preferences wrote.

#include <cstdint>

#include "Runtime/Containers/String.h"

bool PlayerPrefsSetInt(const core::string& key, int32_t value);
bool PlayerPrefsSetString(const core::string& key, const core::string& value);
// The stored integer (low 32 bits of a wider one); the default for a missing
// key, a string or a real number.
int32_t PlayerPrefsGetInt(const core::string& key, int32_t defaultValue);
// The stored string; the default for a missing key or a number.
core::string PlayerPrefsGetString(const core::string& key, const core::string& defaultValue);
bool PlayerPrefsHasKey(const core::string& key);
void PlayerPrefsDeleteAll();
void PlayerPrefsSave();

// The owner name the preferences' keys carry in the store.
extern const char* const kPlayerPrefsOwner;
