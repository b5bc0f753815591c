#include "Runtime/Utilities/PathNameUtility.h"

#include <cstring>

namespace
{
const size_t npos = core::string::npos;
}

core::string JoinPath(const core::string& a, const core::string& b)
{
    if (a.empty())
        return core::string(b, kMemString);
    if (b.empty())
        return core::string(a, kMemString);
    bool aSlash = a[a.size() - 1] == '/';
    bool bSlash = b[0] == '/';
    core::string result(kMemString);
    result.reserve(a.size() + b.size() + 1);
    result.append(a);
    if (aSlash && bSlash)
        result.append(b.c_str() + 1, b.size() - 1);
    else
    {
        if (!aSlash && !bSlash)
            result.push_back('/');
        result.append(b);
    }
    return result;
}

core::string AddPathExtension(const core::string& path, const core::string& extension)
{
    core::string result(path, kMemString);
    if (extension.empty())
        return result;
    result.push_back('.');
    result.append(extension);
    return result;
}

namespace
{
// Index of the "." that starts the extension of the last component, or npos.
size_t ExtensionDot(const core::string& path)
{
    size_t dot = path.rfind('.');
    if (dot == npos)
        return npos;
    size_t slash = path.rfind('/');
    if (slash != npos && slash > dot)
        return npos;
    return dot;
}
} // namespace

core::string GetPathExtension(const core::string& path)
{
    size_t dot = ExtensionDot(path);
    if (dot == npos)
        return core::string(kMemString);
    return core::string(path.c_str() + dot + 1, path.size() - dot - 1, kMemString);
}

core::string RemovePathExtension(const core::string& path)
{
    size_t dot = ExtensionDot(path);
    if (dot == npos)
        return core::string(path, kMemString);
    return core::string(path.c_str(), dot, kMemString);
}

core::string GetPathLastComponent(const core::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == npos)
        return core::string(path, kMemString);
    return core::string(path.c_str() + slash + 1, path.size() - slash - 1, kMemString);
}

core::string RemoveLastPathComponent(const core::string& path)
{
    const char* p = path.c_str();
    size_t end = path.size();
    while (end > 0 && p[end - 1] == '/')
        --end;
    size_t slash = npos;
    for (size_t i = end; i > 0; --i)
    {
        if (p[i - 1] == '/')
        {
            slash = i - 1;
            break;
        }
    }
    if (slash == npos)
        return core::string(kMemString);
    size_t parentEnd = slash;
    while (parentEnd > 0 && p[parentEnd - 1] == '/')
        --parentEnd;
    if (parentEnd == 0)
        return core::string("/", kMemString);
    return core::string(p, parentEnd, kMemString);
}

core::string RemoveFirstPathComponent(const core::string& path)
{
    size_t slash = path.find('/');
    if (slash == npos)
        return core::string(kMemString);
    return core::string(path.c_str() + slash + 1, path.size() - slash - 1, kMemString);
}

core::string RemoveLeadingSlash(const core::string& path)
{
    if (path.size() > 1 && path[0] == '/' && path[1] != '/')
        return core::string(path.c_str() + 1, path.size() - 1, kMemString);
    return core::string(path, kMemString);
}

char* ConvertBackslashesInPlace(char* path)
{
    for (; *path; ++path)
        if (*path == '\\')
            *path = '/';
    return path;
}

void ConvertBackslashesInPlace(core::string& path)
{
    if (path.find('\\') == npos)
        return;
    char* p = path.data();
    if (!p)
        return; // its characters could not be made its own (logged)
    for (size_t i = 0; i < path.size(); ++i)
        if (p[i] == '\\')
            p[i] = '/';
}

core::string ToPlatformPath(const core::string& path)
{
    return core::string(path, kMemString);
}

const char* SkipPathPrefix(const char* path, const char* prefix, size_t prefixLength, bool mustBegin)
{
    // Matches are bounded by the path's length, so a match never points past
    // its end.
    size_t length = strlen(path);
    const char* p = path;
    if (prefixLength <= length)
    {
        if (mustBegin)
        {
            if (memcmp(path, prefix, prefixLength) == 0)
                p = path + prefixLength;
        }
        else
        {
            for (size_t i = 0; i + prefixLength <= length; ++i)
            {
                if (memcmp(path + i, prefix, prefixLength) == 0)
                {
                    p = path + i + prefixLength;
                    break;
                }
            }
        }
    }
    while (*p == '/')
        ++p;
    return p;
}

core::string ReplacePathPrefix(const core::string& path, const core::string& oldPrefix, const core::string& newPrefix)
{
    core::string p(path, kMemString);
    core::string o(oldPrefix, kMemString);
    core::string n(newPrefix, kMemString);
    ConvertBackslashesInPlace(p);
    ConvertBackslashesInPlace(o);
    ConvertBackslashesInPlace(n);
    // The prefix is not checked; a path shorter than it keeps nothing
    // instead of being cut past its end.
    size_t cut = o.size() < p.size() ? o.size() : p.size();
    core::string rest(p.c_str() + cut, p.size() - cut, kMemString);
    return JoinPath(n, rest);
}
