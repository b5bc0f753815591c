/*
 * Puts together the player's folder paths. The data and streaming-assets paths are only joined as
 * text from the application contents path, while the persistent-data and caches folders come from
 * functions that the platform layer installs and are created when asked for. Until such a function
 * is set, its getter returns an empty path.
 */
#include "Runtime/Files/DataFolders.h"

#include "Runtime/Utilities/Files/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
CachesFolderPathFunction s_CachesFolderPath = nullptr;
CachesFolderPathFunction s_PersistentFolderPath = nullptr;

// Works byte by byte: "a/b" becomes "a_b" and ".." becomes "_..". The unsigned cast keeps bytes of
// 0x80 and above, as in UTF-8 names, from counting as control characters.
core::string SafeName(const core::string& name, const char* fallback)
{
    if (name.empty())
        return core::string(fallback);
    core::string safe = name;
    for (size_t i = 0; i < safe.size(); ++i)
        if (safe[i] == '/' || safe[i] == '\\' || static_cast<unsigned char>(safe[i]) < 0x20)
            safe[i] = '_';
    if (safe == "." || safe == "..")
        safe = core::string("_") + safe;
    return safe;
}

// The folder, made with its missing parents; empty when it cannot be.
core::string CreatedFolder(const core::string& path)
{
    if (path.empty())
        return core::string();
    // An existing folder is returned without an attempt to create it, so repeated calls give the
    // same path.
    if (IsDirectoryCreated(path) || CreateDirectoryRecursive(path))
        return path;
    return core::string();
}
} // namespace

void SetCachesFolderPathFunction(CachesFolderPathFunction function)
{
    s_CachesFolderPath = function;
}

void SetPersistentDataFolderPathFunction(CachesFolderPathFunction function)
{
    s_PersistentFolderPath = function;
}

core::string AppFolderIn(const core::string& base, const core::string& company, const core::string& product)
{
    if (base.empty())
        return core::string();
    return JoinPath(JoinPath(base, SafeName(company, "DefaultCompany")), SafeName(product, "DefaultProduct"));
}

core::string GetDataFolderPath()
{
    return JoinPath(GetApplicationContentsPath(), core::string("Data"));
}

core::string GetStreamingAssetsPath()
{
    return JoinPath(GetDataFolderPath(), core::string("Raw"));
}

core::string GetSharedDataFolder()
{
    return core::string("Shared");
}

core::string GetPersistentDataPath()
{
    return CreatedFolder(s_PersistentFolderPath ? s_PersistentFolderPath() : core::string());
}

core::string GetAppCachesPath()
{
    return CreatedFolder(s_CachesFolderPath ? s_CachesFolderPath() : core::string());
}
