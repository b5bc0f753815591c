#pragma once
// A typed key-value store kept in one file under the user's configuration
// folder ($XDG_CONFIG_HOME, else ~/.config). Every key carries the name of
// the component that wrote it last, so one component can remove its own keys
// without touching the others'. Writes are visible to reads at once and reach
// the file on Synchronize, which writes a temporary file and renames it over
// the old one, so the file is always either the old or the new whole store.

#include <cstdint>
#include <string>
#include <vector>

class UserDefaults
{
public:
    enum ValueType
    {
        kNone = 0,
        kInteger = 1,
        kReal = 2,
        kString = 3
    };

    struct Value
    {
        ValueType type = kNone;
        int64_t integer = 0;
        double real = 0.0;
        std::string text;
    };

    // A store backed by the file at path; nothing is read until first use.
    explicit UserDefaults(const std::string& path);
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    const std::string& GetPath() const { return m_Path; }

    void SetInteger(const std::string& key, int64_t value, const char* owner);
    void SetReal(const std::string& key, double value, const char* owner);
    void SetString(const std::string& key, const std::string& value, const char* owner);
    // The stored value; type kNone when the key is missing.
    Value Get(const std::string& key);
    bool HasKey(const std::string& key);
    void Remove(const std::string& key);
    // Every key in the store, in the order they were first written.
    std::vector<std::string> AllKeys();
    // The keys whose last writer was owner, in the same order.
    std::vector<std::string> KeysOwnedBy(const char* owner);

    // Writes the store when it changed since the last write; false (logged)
    // when the file cannot be written.
    bool Synchronize();
    // Drops the in-memory state; the next use reads the file again.
    void Reload();

private:
    struct Entry
    {
        std::string key;
        std::string owner;
        Value value;
    };

    void EnsureLoaded();
    bool Load();
    Entry* Find(const std::string& key);
    Entry& Upsert(const std::string& key, const char* owner);

    std::string m_Path;
    std::vector<Entry> m_Entries;
    bool m_Loaded;
    bool m_Dirty;
};

// The configuration folder: $XDG_CONFIG_HOME when set and absolute, else
// $HOME/.config; empty when neither is known.
std::string GetUserConfigFolder();

// The process's standard store: "<config folder>/<domain>/userdefaults.json"
// (in memory only, with a logged error on every save, when there is no
// configuration folder).
// The domain defaults to "velmo"; changing it takes effect on the next
// GetStandardUserDefaults (pending writes of the old store are synchronised).
void SetStandardUserDefaultsDomain(const std::string& domain);
UserDefaults& GetStandardUserDefaults();
// Synchronises and forgets the standard store (tests, shut-down).
void ReleaseStandardUserDefaults();
