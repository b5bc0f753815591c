#pragma once
// Path strings: joining, extensions, components and prefixes. These touch no
// file; paths use "/" as the separator.

#include <cstddef>

#include "Runtime/Containers/String.h"

// An empty side gives the other; otherwise a and b with exactly one "/"
// between them.
core::string JoinPath(const core::string& a, const core::string& b);
core::string AddPathExtension(const core::string& path, const core::string& extension);
// After the last "." of the last component; empty when it has none.
core::string GetPathExtension(const core::string& path);
core::string RemovePathExtension(const core::string& path);
core::string GetPathLastComponent(const core::string& path);
// The parent: "/a/b/" gives "/a", "/a" gives "/", a bare name gives "".
core::string RemoveLastPathComponent(const core::string& path);
core::string RemoveFirstPathComponent(const core::string& path);
// Drops a single leading "/" (not a leading "//", not a path of length 1).
core::string RemoveLeadingSlash(const core::string& path);
// Every backslash becomes "/"; returns the end of the string.
char* ConvertBackslashesInPlace(char* path);
void ConvertBackslashesInPlace(core::string& path);
core::string ToPlatformPath(const core::string& path);

// mustBegin clear: past the first occurrence of the prefix anywhere in the
// path (the path itself when absent); set: past the prefix when the path
// begins with it. Then past all leading "/".
const char* SkipPathPrefix(const char* path, const char* prefix, size_t prefixLength, bool mustBegin);
// Backslashes of all three become "/"; the first (old prefix length)
// characters of the path are replaced by the new prefix (joined with "/").
// A path shorter than the old prefix loses all of its characters.
core::string ReplacePathPrefix(const core::string& path, const core::string& oldPrefix, const core::string& newPrefix);
