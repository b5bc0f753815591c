#include "Runtime/Shaders/ShaderKeywords.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Callbacks/LogMessageOnce.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ReadWriteSpinLock.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/Word.h"

namespace
{
struct NameLess
{
    bool operator()(const char* a, const char* b) const { return strcmp(a, b) < 0; }
};
typedef std::map<const char*, int, NameLess> KeywordMap;

KeywordMap* s_Keywords = nullptr;
ReadWriteSpinLock s_Lock;

const char* const kBuiltinNames[kBuiltinShaderKeywordCount] = {
    "SPOT", "DIRECTIONAL", "DIRECTIONAL_COOKIE", "POINT", "POINT_COOKIE", "SHADOWS_DEPTH", "SHADOWS_SCREEN",
    "SHADOWS_CUBE", "SHADOWS_SOFT", "SHADOWS_SPLIT_SPHERES", "SHADOWS_SINGLE_CASCADE", "LIGHTMAP_ON",
    "DIRLIGHTMAP_COMBINED", "DYNAMICLIGHTMAP_ON", "LIGHTMAP_SHADOW_MIXING", "SHADOWS_SHADOWMASK", "LIGHTPROBE_SH",
    "FOG_LINEAR", "FOG_EXP", "FOG_EXP2", "_EMISSION", "VERTEXLIGHT_ON", "SOFTPARTICLES_ON", "VELMO_HDR_ON",
    "LOD_FADE_PERCENTAGE", "LOD_FADE_CROSSFADE", "INSTANCING_ON", "PROCEDURAL_INSTANCING_ON",
    "VELMO_SINGLE_PASS_STEREO", "ETC1_EXTERNAL_ALPHA", "STEREO_INSTANCING_ON", "STEREO_MULTIVIEW_ON",
    "EDITOR_VISUALIZATION"};

char* CopyName(const char* name)
{
    const size_t length = strlen(name);
    char* copy = static_cast<char*>(VELMO_MALLOC(kMemShader, length + 1));
    memcpy(copy, name, length + 1);
    return copy;
}

// Called under the read lock with a full registry.
void LogKeywordLimit(const char* name)
{
    core::string text = FormatString(
        "Maximum number (%i) of shader keywords exceeded, keyword %s will be ignored.\n"
        "You will have to delete some shaders or make them use less keywords.\nKeywords used in project now:",
        (int)kMaxShaderKeywords, name);
    for (const auto& entry : *s_Keywords)
    {
        text += " ";
        text += entry.first;
    }
    LogMessageOnce(text.c_str(), kLogScriptingError, 0);
}
}

namespace ShaderKeywords
{
void Initialize()
{
    if (s_Keywords)
        return;
    s_Keywords = VELMO_NEW(KeywordMap, kMemShader);
    for (const char* name : kBuiltinNames)
        Create(name);
}

void Cleanup()
{
    if (!s_Keywords)
        return;
    for (auto& entry : *s_Keywords)
        VELMO_FREE(kMemShader, const_cast<char*>(entry.first));
    VELMO_DELETE(s_Keywords, kMemShader);
    s_Keywords = nullptr;
}

bool IsInitialized() { return s_Keywords != nullptr; }

int Create(const char* name)
{
    if (!s_Keywords || !name)
        return kShaderKeywordNone;
    s_Lock.ReadLock();
    auto found = s_Keywords->find(name);
    if (found != s_Keywords->end())
    {
        const int index = found->second;
        s_Lock.ReadUnlock();
        return index;
    }
    if (s_Keywords->size() >= kMaxShaderKeywords)
    {
        LogKeywordLimit(name);
        s_Lock.ReadUnlock();
        return kShaderKeywordNone;
    }
    s_Lock.ReadUnlock();

    char* copy = CopyName(name);
    WriteSpinLockScope lock(s_Lock);
    found = s_Keywords->find(copy);
    if (found != s_Keywords->end())
    {
        VELMO_FREE(kMemShader, copy);
        return found->second;
    }
    // Another thread may have filled the last slots meanwhile.
    if (s_Keywords->size() >= kMaxShaderKeywords)
    {
        VELMO_FREE(kMemShader, copy);
        return kShaderKeywordNone;
    }
    const int index = static_cast<int>(s_Keywords->size());
    s_Keywords->emplace(copy, index);
    return index;
}

const char* GetName(int index)
{
    if (!s_Keywords)
        return "";
    ReadSpinLockScope lock(s_Lock);
    for (const auto& entry : *s_Keywords)
    {
        if (entry.second == index)
            return entry.first;
    }
    return "";
}

int GetCount()
{
    if (!s_Keywords)
        return 0;
    ReadSpinLockScope lock(s_Lock);
    return static_cast<int>(s_Keywords->size());
}
}

int ShaderKeywordSet::Count() const
{
    return std::popcount(words[0]) + std::popcount(words[1]) + std::popcount(words[2]) + std::popcount(words[3]);
}

void ShaderKeywordSet::ParseString(const char* text)
{
    Reset();
    if (!text)
        return;
    const size_t length = strlen(text);
    char stackBuffer[2000];
    char* buffer = length < sizeof(stackBuffer) - 1 ? stackBuffer : static_cast<char*>(VELMO_MALLOC(kMemTempAlloc, length + 1));
    size_t start = 0;
    while (start <= length)
    {
        const char* space = static_cast<const char*>(memchr(text + start, ' ', length - start));
        const size_t end = space ? static_cast<size_t>(space - text) : length;
        if (end > start)
        {
            memcpy(buffer, text + start, end - start);
            buffer[end - start] = 0;
            Enable(ShaderKeywords::Create(buffer));
        }
        start = end + 1;
    }
    if (buffer != stackBuffer)
        VELMO_FREE(kMemTempAlloc, buffer);
}

void ShaderKeywordSet::ToString(core::string& out) const
{
    std::vector<const char*> names;
    names.reserve(Count());
    for (int i = 0; i < kMaxShaderKeywords; ++i)
    {
        if (IsEnabled(i))
            names.push_back(ShaderKeywords::GetName(i));
    }
    std::sort(names.begin(), names.end(), [](const char* a, const char* b) { return strcmp(a, b) < 0; });
    size_t total = 0;
    for (const char* n : names)
        total += strlen(n) + 1;
    out.clear();
    out.reserve(total);
    for (const char* n : names)
    {
        if (!*n)
            continue;
        if (!out.empty())
            out += " ";
        out += n;
    }
}

namespace
{
// The keyword and tag registries come up before anything that loads shaders.
void StartRegistries(void*)
{
    ShaderKeywords::Initialize();
    InitShaderTags();
}
void StopRegistries(void*)
{
    CleanupShaderTags();
    ShaderKeywords::Cleanup();
}
RegisterRuntimeInitializeAndCleanup s_RegistriesRegistration(StartRegistries, StopRegistries, -1);
}
