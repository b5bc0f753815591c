#pragma once
// The boot configuration: keys and values read before any engine system
// starts, from the text file "boot.config" in the data folder and then from
// the process arguments. The store lives before the memory manager is usable,
// so it takes its memory from the C library allocator.

#include <cstddef>

#include "Runtime/Utilities/Word.h"

class BootConfigData
{
public:
    BootConfigData() : m_Keys(nullptr) {}
    ~BootConfigData() { Clear(); }

    // Finds or creates the key (at the end of the key list); appends a copy
    // of the value when one is given.
    void Append(const char* key, size_t keyLength, const char* value, size_t valueLength);
    void Append(const char* key, const char* value);
    // Finds or creates the key and replaces its values by the given one (or
    // by none).
    void Set(const char* key, size_t keyLength, const char* value, size_t valueLength);
    void Set(const char* key, const char* value);

    bool HasKey(const char* key) const;
    // The value at that index, null when the key or the index is absent.
    const char* GetValue(const char* key, int index) const;
    void Clear();

    // Options ("-key") replace the values of that key; other elements are
    // values of the current key (the empty key before the first option).
    void AddArguments(const char** argv, int argc);
    // Parses file text, then merges the arguments.
    void ParseText(const char* text, const char** argv, int argc);
    // False when the file cannot be opened or read in full.
    bool LoadFile(const char* path, const char** argv, int argc);

private:
    struct ValueEntry;
    struct KeyEntry;

    BootConfigData(const BootConfigData&) = delete;
    BootConfigData& operator=(const BootConfigData&) = delete;

    KeyEntry* FindKey(const char* key, size_t keyLength) const;
    KeyEntry* FindOrCreateKey(const char* key, size_t keyLength);
    static void FreeValues(KeyEntry* entry);
    static bool AppendValue(KeyEntry* entry, const char* value, size_t valueLength);

    KeyEntry* m_Keys;
};

BootConfigData& GetGlobalBootConfig();

bool InitBootConfig(const char** argv, int argc, const char* pathFormat, ...) VELMO_PRINTF_FORMAT(3, 4);
void InitBootConfigFromArguments(const char** argv, int argc);

// Null (a key without values) is true; "true"/"yes"/"1" and "false"/"no"/"0"
// (any case) are read as such; anything else gives the default.
bool ParseBootConfigBool(const char* value, bool defaultValue);

template<class T>
class BootConfigParameter;

// A setting read from the boot configuration; instances are static objects
// of the modules that read them.
template<>
class BootConfigParameter<bool>
{
public:
    BootConfigParameter(const char* key, bool defaultValue)
        : m_Store(&GetGlobalBootConfig()), m_Key(key), m_Default(defaultValue) {}
    BootConfigParameter(BootConfigData& store, const char* key, bool defaultValue)
        : m_Store(&store), m_Key(key), m_Default(defaultValue) {}

    bool operator()() const
    {
        if (!m_Store->HasKey(m_Key))
            return m_Default;
        return ParseBootConfigBool(m_Store->GetValue(m_Key, 0), m_Default);
    }

private:
    BootConfigData* m_Store;
    const char* m_Key;
    bool m_Default;
};
