#pragma once
// The player's data folders.

#include "Runtime/Containers/String.h"

// The application contents folder joined with "Data".
core::string GetDataFolderPath();
// The data folder joined with "Raw".
core::string GetStreamingAssetsPath();
// The relative path "Shared".
core::string GetSharedDataFolder();
// The app's caches folder, created with its missing parents when it does
// not exist; empty when there is no caches folder or it cannot be created.
core::string GetPersistentDataPath();

// Where the caches folder comes from: the platform layer's answer. Without
// it there is no caches folder.
typedef core::string (*CachesFolderPathFunction)();
void SetCachesFolderPathFunction(CachesFolderPathFunction function);
