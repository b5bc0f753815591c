#pragma once
// Bound functions of AsyncOperation, SceneManagement.Scene,
// SceneManagement.SceneManager and Resources, and the directory test the
// memory file system's enumeration uses.

#include "Runtime/Containers/String.h"
#include "Runtime/Mono/ScriptingTypes.h"

// True when the directory is empty, or when the path starts with it
// (ASCII case ignored) and ends there, continues with "/", or the
// directory itself ends with "/".
bool PathIsInDirectoryIgnoreCase(const core::string& path, const core::string& directory);

// The path as resources are looked up: backslashes turned into slashes.
core::string ResourcePathWithSlashes(const core::string& path);

// The built-in resource of the managed type and name for scripts: an empty
// name raises System.ArgumentException "Invalid path"; otherwise the asset
// of the nearest engine class of the type (a name the built-in table does
// not have is logged by the table), as its wrapper when that is of the type,
// else null.
ScriptingObjectPtr GetBuiltinResource(ScriptingObjectPtr type, const core::string& path);
