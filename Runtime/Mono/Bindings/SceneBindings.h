#pragma once
// Bound functions of AsyncOperation, SceneManagement.Scene,
// SceneManagement.SceneManager and Resources, and the directory test the
// memory file system's enumeration uses.

#include "Runtime/Containers/String.h"

// True when the directory is empty, or when the path starts with it
// (ASCII case ignored) and ends there, continues with "/", or the
// directory itself ends with "/".
bool PathIsInDirectoryIgnoreCase(const core::string& path, const core::string& directory);

// The path as resources are looked up: backslashes turned into slashes.
core::string ResourcePathWithSlashes(const core::string& path);
