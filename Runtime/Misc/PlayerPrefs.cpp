/*
 * Maps the preference calls onto the shared user-defaults store. Keys pass through StoreKey on the
 * way in, and values are written under one owner name, which is how PlayerPrefsDeleteAll later
 * finds them.
 */
#include "Runtime/Misc/PlayerPrefs.h"

#include <string>

#include "Platform/UserDefaults/UserDefaults.h"

// The extern declaration in the header gives this constant external linkage; a namespace-scope
// const is otherwise local to its file.
const char* const kPlayerPrefsOwner = "PlayerPrefs";

namespace
{
// Two keys can meet in one entry: "a@b" and "a_b" both become "a_b".
std::string StoreKey(const core::string& key)
{
    std::string k(key.c_str(), key.size());
    for (char& c : k)
        if (c == '@')
            c = '_';
    return k;
}
}

bool PlayerPrefsSetInt(const core::string& key, int32_t value)
{
    GetStandardUserDefaults().SetInteger(StoreKey(key), value, kPlayerPrefsOwner);
    return true;
}

bool PlayerPrefsSetString(const core::string& key, const core::string& value)
{
    GetStandardUserDefaults().SetString(StoreKey(key), std::string(value.c_str(), value.size()), kPlayerPrefsOwner);
    return true;
}

int32_t PlayerPrefsGetInt(const core::string& key, int32_t defaultValue)
{
    const UserDefaults::Value v = GetStandardUserDefaults().Get(StoreKey(key));
    if (v.type != UserDefaults::kInteger)
        return defaultValue;
    // Going through unsigned types keeps the low 32 bits: a stored 4294967301 (2^32 + 5) reads
    // back as 5.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v.integer)));
}

core::string PlayerPrefsGetString(const core::string& key, const core::string& defaultValue)
{
    const UserDefaults::Value v = GetStandardUserDefaults().Get(StoreKey(key));
    if (v.type != UserDefaults::kString)
        return defaultValue;
    return core::string(v.text.c_str(), v.text.size());
}

bool PlayerPrefsHasKey(const core::string& key)
{
    return GetStandardUserDefaults().HasKey(StoreKey(key));
}

// The store file is shared with the plug-ins (the web client's preferences,
// the analytics search-ads flag): deleting every key would lose theirs, so only
// the keys this API last wrote go.
void PlayerPrefsDeleteAll()
{
    UserDefaults& store = GetStandardUserDefaults();
    // These keys are already in stored form, so they do not go through StoreKey again.
    for (const std::string& key : store.KeysOwnedBy(kPlayerPrefsOwner))
        store.Remove(key);
}

void PlayerPrefsSave()
{
    GetStandardUserDefaults().Synchronize();
}
