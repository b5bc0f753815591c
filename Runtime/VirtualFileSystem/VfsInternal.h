#pragma once
// Path text functions the handlers need, internal to the file system.

#include <cstring>

#include "Runtime/Containers/String.h"

namespace vfs_detail
{
// a, exactly one "/", b; an empty side gives the other.
inline core::string JoinPath(const char* a, const char* b)
{
    size_t la = strlen(a), lb = strlen(b);
    if (la == 0)
        return core::string(b, lb);
    if (lb == 0)
        return core::string(a, la);
    core::string out(a, la);
    bool aSlash = a[la - 1] == '/';
    bool bSlash = b[0] == '/';
    if (aSlash && bSlash)
        out.append(b + 1, lb - 1);
    else
    {
        if (!aSlash && !bSlash)
            out.append("/", 1);
        out.append(b, lb);
    }
    return out;
}

// The path without its last component: trailing "/" ignored, "/" for a
// component directly under the root, empty when there is no "/".
inline core::string RemoveLastPathComponent(const char* path)
{
    size_t n = strlen(path);
    while (n > 0 && path[n - 1] == '/')
        --n;
    size_t i = n;
    while (i > 0 && path[i - 1] != '/')
        --i;
    if (i == 0)
        return core::string();
    size_t end = i - 1;
    while (end > 0 && path[end - 1] == '/')
        --end;
    if (end == 0)
        return core::string("/");
    return core::string(path, end);
}
} // namespace vfs_detail
