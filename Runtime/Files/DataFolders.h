#pragma once
// The player's data folders.

#include "Runtime/Containers/String.h"

// The application contents folder joined with "Data".
core::string GetDataFolderPath();
// The data folder joined with "Raw".
core::string GetStreamingAssetsPath();
// The relative path "Shared".
core::string GetSharedDataFolder();
// The app's persistent-data folder, created with its missing parents when it
// does not exist; empty when there is none or it cannot be created.
core::string GetPersistentDataPath();
// The app's caches folder, created the same way.
core::string GetAppCachesPath();

// Where the two folders come from: the platform layer's answers (on Linux
// $XDG_DATA_HOME and $XDG_CACHE_HOME, each with the company and product
// folders of the player settings). Without one there is no such folder.
typedef core::string (*CachesFolderPathFunction)();
void SetCachesFolderPathFunction(CachesFolderPathFunction function);
void SetPersistentDataFolderPathFunction(CachesFolderPathFunction function);

// The folder of the app inside a base folder: base/company/product, each
// name made safe for a path (separators and control characters become '_',
// "." and ".." get a leading '_', an empty name is "DefaultCompany" or
// "DefaultProduct"). Empty for an empty base.
core::string AppFolderIn(const core::string& base, const core::string& company, const core::string& product);
