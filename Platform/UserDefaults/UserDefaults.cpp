/*
 * Keeps typed key/value settings in memory, each tagged with an owner, and stores them as one JSON
 * file in the user's configuration folder. Reads and changes load the file on first use. Changes
 * stay in memory, marked dirty, until Synchronize writes the whole store to a temporary file and
 * renames it over the old one. One shared store is created on demand for the current domain;
 * changing the domain or releasing the store saves it first and ends references to it.
 */
#include "Platform/UserDefaults/UserDefaults.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "Runtime/Logging/LogAssert.h"

namespace
{
// Indexed by the value's type when saving, so the order must follow the type enum. Load ignores
// these names and takes the type from the JSON value itself.
const char* kTypeNames[] = { "none", "int", "real", "string" };

// Reads errno, so call it straight after the failing call, before any cleanup such as unlink can
// change it.
void LogFileError(const char* what, const std::string& path)
{
    char buffer[1400];
    std::snprintf(buffer, sizeof(buffer), "User defaults: %s \"%s\" (%s)", what, path.c_str(), std::strerror(errno));
    ErrorString(buffer);
}

// Creates each missing level in turn: "/a/b" gives an empty prefix, which is skipped, then "/a",
// then "/a/b". New folders are open to the user alone.
bool MakeFolders(const std::string& folder)
{
    if (folder.empty())
        return false;
    std::string partial;
    size_t start = 0;
    while (start <= folder.size())
    {
        size_t slash = folder.find('/', start);
        if (slash == std::string::npos)
            slash = folder.size();
        partial = folder.substr(0, slash);
        if (!partial.empty() && mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        start = slash + 1;
    }
    // EEXIST also comes back when a plain file has the name, so the end result must be checked to
    // be a folder.
    struct stat st;
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// write may take only part of the data, so the loop goes on from the first unwritten byte; a call
// interrupted by a signal is repeated.
bool WriteAll(int fd, const std::string& data)
{
    size_t written = 0;
    while (written < data.size())
    {
        const ssize_t n = write(fd, data.data() + written, data.size() - written);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        written += static_cast<size_t>(n);
    }
    return true;
}

std::string s_Domain = "velmo";
std::unique_ptr<UserDefaults> s_Standard;
}

UserDefaults::UserDefaults(const std::string& path) : m_Path(path), m_Loaded(false), m_Dirty(false) {}

void UserDefaults::EnsureLoaded()
{
    if (m_Loaded)
        return;
    // Set before loading and whatever Load returns: a store that failed to load counts as loaded
    // and is not read again until Reload.
    m_Loaded = true;
    m_Entries.clear();
    Load();
}

// Fills the entries without marking them dirty. A missing file or an empty path is a normal empty
// store and returns true.
bool UserDefaults::Load()
{
    if (m_Path.empty())
        return true;
    FILE* file = std::fopen(m_Path.c_str(), "rb");
    if (!file)
        return errno == ENOENT; // no store yet
    std::string text;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
        text.append(chunk, n);
    std::fclose(file);

    // With exceptions turned off, a syntax error gives a discarded value, tested below.
    nlohmann::json root = nlohmann::json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object() || !root.contains("entries") || !root["entries"].is_array())
    {
        char buffer[1200];
        std::snprintf(buffer, sizeof(buffer), "User defaults: \"%s\" is not a valid store; starting empty", m_Path.c_str());
        ErrorString(buffer);
        return false;
    }
    for (const nlohmann::json& item : root["entries"])
    {
        // A malformed item is skipped alone; the rest of the store still loads.
        if (!item.is_object() || !item.contains("key") || !item["key"].is_string() || !item.contains("value"))
            continue;
        Entry entry;
        entry.key = item["key"].get<std::string>();
        if (item.contains("owner") && item["owner"].is_string())
            entry.owner = item["owner"].get<std::string>();
        const nlohmann::json& v = item["value"];
        if (v.is_number_integer())
        {
            entry.value.type = kInteger;
            // The parser holds 5 as unsigned and -5 as signed, and both count as integers here.
            entry.value.integer = v.is_number_unsigned() ? static_cast<int64_t>(v.get<uint64_t>()) : v.get<int64_t>();
        }
        else if (v.is_number_float())
        {
            entry.value.type = kReal;
            entry.value.real = v.get<double>();
        }
        else if (v.is_string())
        {
            entry.value.type = kString;
            entry.value.text = v.get<std::string>();
        }
        else
            continue;
        // Keys stay unique: a repeated key takes the later value but keeps the earlier position.
        if (Entry* existing = Find(entry.key))
            *existing = entry;
        else
            m_Entries.push_back(entry);
    }
    return true;
}

UserDefaults::Entry* UserDefaults::Find(const std::string& key)
{
    for (Entry& e : m_Entries)
        if (e.key == key)
            return &e;
    return nullptr;
}

// Shared first half of the setters: finds or adds the entry, replaces its owner (null becomes
// empty) and clears its value, so nothing of a former type remains. The reference holds only until
// the entry list next changes.
UserDefaults::Entry& UserDefaults::Upsert(const std::string& key, const char* owner)
{
    EnsureLoaded();
    m_Dirty = true;
    Entry* e = Find(key);
    if (!e)
    {
        m_Entries.push_back(Entry());
        e = &m_Entries.back();
        e->key = key;
    }
    e->owner = owner ? owner : "";
    e->value = Value();
    return *e;
}

void UserDefaults::SetInteger(const std::string& key, int64_t value, const char* owner)
{
    Entry& e = Upsert(key, owner);
    e.value.type = kInteger;
    e.value.integer = value;
}

void UserDefaults::SetReal(const std::string& key, double value, const char* owner)
{
    Entry& e = Upsert(key, owner);
    e.value.type = kReal;
    e.value.real = value;
}

void UserDefaults::SetString(const std::string& key, const std::string& value, const char* owner)
{
    Entry& e = Upsert(key, owner);
    e.value.type = kString;
    e.value.text = value;
}

UserDefaults::Value UserDefaults::Get(const std::string& key)
{
    EnsureLoaded();
    const Entry* e = Find(key);
    return e ? e->value : Value();
}

bool UserDefaults::HasKey(const std::string& key)
{
    EnsureLoaded();
    return Find(key) != nullptr;
}

// Stops at the first match, since keys are unique. An unknown key leaves the store clean, so no
// write follows.
void UserDefaults::Remove(const std::string& key)
{
    EnsureLoaded();
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        if (m_Entries[i].key == key)
        {
            m_Entries.erase(m_Entries.begin() + static_cast<std::ptrdiff_t>(i));
            m_Dirty = true;
            return;
        }
    }
}

std::vector<std::string> UserDefaults::AllKeys()
{
    EnsureLoaded();
    std::vector<std::string> keys;
    for (const Entry& e : m_Entries)
        keys.push_back(e.key);
    return keys;
}

std::vector<std::string> UserDefaults::KeysOwnedBy(const char* owner)
{
    EnsureLoaded();
    const std::string name = owner ? owner : "";
    std::vector<std::string> keys;
    for (const Entry& e : m_Entries)
        if (e.owner == name)
            keys.push_back(e.key);
    return keys;
}

// Returns true without touching the disk when nothing changed. On any failure the store stays
// dirty, so a later call tries again.
bool UserDefaults::Synchronize()
{
    if (!m_Loaded || !m_Dirty)
        return true;
    if (m_Path.empty())
    {
        ErrorString("User defaults: no configuration folder ($XDG_CONFIG_HOME or $HOME); values are not saved");
        return false;
    }
    nlohmann::json entries = nlohmann::json::array();
    for (const Entry& e : m_Entries)
    {
        nlohmann::json item;
        item["key"] = e.key;
        item["owner"] = e.owner;
        item["type"] = kTypeNames[e.value.type];
        if (e.value.type == kInteger)
            item["value"] = e.value.integer;
        else if (e.value.type == kReal)
            item["value"] = e.value.real;
        else
            item["value"] = e.value.text;
        entries.push_back(item);
    }
    nlohmann::json root;
    root["version"] = 1;
    root["entries"] = entries;
    // Invalid UTF-8 in a key or text is replaced rather than refused.
    const std::string text = root.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";

    const size_t slash = m_Path.rfind('/');
    // A path without a slash, or with its only slash in front ("/x.json"), needs no folder made.
    if (slash != std::string::npos && slash > 0 && !MakeFolders(m_Path.substr(0, slash)))
    {
        LogFileError("cannot create the folder of", m_Path);
        return false;
    }
    const std::string temporary = m_Path + ".tmp";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        LogFileError("cannot create", temporary);
        return false;
    }
    // The data must reach the disk before the rename, or a crash could leave the new name on an
    // incomplete file.
    const bool ok = WriteAll(fd, text) && fsync(fd) == 0;
    // close comes first in the condition so that the descriptor is released even when writing
    // failed.
    if (close(fd) != 0 || !ok)
    {
        LogFileError("cannot write", temporary);
        unlink(temporary.c_str());
        return false;
    }
    // rename replaces the old file in one step: a reader finds either the old store or the new
    // one, whole.
    if (rename(temporary.c_str(), m_Path.c_str()) != 0)
    {
        LogFileError("cannot replace", m_Path);
        unlink(temporary.c_str());
        return false;
    }
    m_Dirty = false;
    return true;
}

// Drops unsaved changes too; the next access reads the file again.
void UserDefaults::Reload()
{
    m_Entries.clear();
    m_Loaded = false;
    m_Dirty = false;
}

// A relative XDG_CONFIG_HOME is ignored. With HOME=/home/u the result is "/home/u/.config"; with
// neither variable usable it is empty.
std::string GetUserConfigFolder()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0])
        return std::string(home) + "/.config";
    return std::string();
}

void SetStandardUserDefaultsDomain(const std::string& domain)
{
    if (domain.empty() || domain.find('/') != std::string::npos || domain == "." || domain == "..")
    {
        ErrorString("User defaults: the domain must be a plain folder name");
        return;
    }
    // Must come before the new name is set: the open store keeps the path it was made with, so its
    // changes are saved under the old domain.
    ReleaseStandardUserDefaults();
    s_Domain = domain;
}

// The reference is valid until the store is released or the domain changes.
UserDefaults& GetStandardUserDefaults()
{
    if (!s_Standard)
    {
        // Without a configuration folder the store lives in memory only.
        const std::string folder = GetUserConfigFolder();
        s_Standard.reset(new UserDefaults(folder.empty() ? std::string() : folder + "/" + s_Domain + "/userdefaults.json"));
    }
    return *s_Standard;
}

void ReleaseStandardUserDefaults()
{
    if (s_Standard)
        s_Standard->Synchronize();
    s_Standard.reset();
}
