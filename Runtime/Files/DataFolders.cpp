#include "Runtime/Files/DataFolders.h"

#include "Runtime/Utilities/Files/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
CachesFolderPathFunction s_CachesFolderPath = nullptr;
}

void SetCachesFolderPathFunction(CachesFolderPathFunction function)
{
    s_CachesFolderPath = function;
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
    core::string caches = s_CachesFolderPath ? s_CachesFolderPath() : core::string();
    if (caches.empty())
        return core::string();
    if (IsDirectoryCreated(caches))
        return caches;
    if (CreateDirectoryRecursive(caches))
        return caches;
    return core::string();
}
