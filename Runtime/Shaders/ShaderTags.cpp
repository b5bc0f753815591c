/*
 * Interns tag texts into small integer ids through one process-wide map that ignores ASCII case.
 * InitShaderTags has to run first: it creates the map and registers the built-in tags and
 * light-mode names in a fixed order, which makes their ids the same in each run. Lookups share a
 * read lock and insertions take the write lock. Creating and destroying the map happens outside
 * the lock, so InitShaderTags and CleanupShaderTags must not overlap other calls.
 */
#include "Runtime/Shaders/ShaderTags.h"

#include <cstring>
#include <map>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Shaders/ReadWriteSpinLock.h"

ShaderTagID kShaderTagInvalid = 0;
ShaderTagID kShaderTagLightMode = 0;
ShaderTagID kShaderTagShadowCaster = 0;
ShaderTagID kShaderTagShadowCollector = 0;
ShaderTagID kShaderTagVertex = 0;
ShaderTagID kShaderTagVertexLM = 0;
ShaderTagID kShaderTagVertexLMRGBM = 0;
ShaderTagID kShaderTagTrue = 0;
ShaderTagID kShaderTagQueue = 0;
ShaderTagID kShaderTagRequireOptions = 0;
ShaderTagID kShaderTagForceNoShadowCasting = 0;
ShaderTagID kShaderTagIgnoreProjector = 0;
ShaderTagID kShaderTagShadowSupport = 0;
ShaderTagID kShaderTagPassFlags = 0;
ShaderTagID kShaderTagRenderType = 0;
ShaderTagID kShaderTagDisableBatching = 0;
ShaderTagID kShaderTagLodFading = 0;
ShaderTagID kShaderTagRenderPipeline = 0;
ShaderTagID g_ShaderLightModeTags[kShaderLightModeCount] = {};

namespace
{
// ASCII letters fold to lower case; other bytes compare unsigned.
struct CaseInsensitiveLess
{
    bool operator()(const char* a, const char* b) const
    {
        for (;; ++a, ++b)
        {
            unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
            if (ca >= 'A' && ca <= 'Z')
                ca = static_cast<unsigned char>(ca + 32);
            if (cb >= 'A' && cb <= 'Z')
                cb = static_cast<unsigned char>(cb + 32);
            // The terminating zero takes part in the comparison, so "ab" sorts before "abc". Equal
            // strings reach the zero together and give false, as std::map requires of its
            // ordering.
            if (ca != cb)
                return ca < cb;
            if (ca == 0)
                return false;
        }
    }
};
typedef std::map<const char*, ShaderTagID, CaseInsensitiveLess> TagMap;

TagMap* s_Tags = nullptr;
ReadWriteSpinLock s_TagLock;

struct BuiltinTag
{
    ShaderTagID* id;
    const char* name;
};
// The position here becomes the id, 0 to 17, because these texts are interned first and differ
// from each other even without case.
const BuiltinTag kBuiltinTags[kBuiltinShaderTagCount] = {
    {&kShaderTagInvalid, "<invalid>"},
    {&kShaderTagLightMode, "LIGHTMODE"},
    {&kShaderTagShadowCaster, "SHADOWCASTER"},
    {&kShaderTagShadowCollector, "SHADOWCOLLECTOR"},
    {&kShaderTagVertex, "Vertex"},
    {&kShaderTagVertexLM, "VertexLM"},
    {&kShaderTagVertexLMRGBM, "VertexLMRGBM"},
    {&kShaderTagTrue, "true"},
    {&kShaderTagQueue, "QUEUE"},
    {&kShaderTagRequireOptions, "REQUIREOPTIONS"},
    {&kShaderTagForceNoShadowCasting, "FORCENOSHADOWCASTING"},
    {&kShaderTagIgnoreProjector, "IGNOREPROJECTOR"},
    {&kShaderTagShadowSupport, "SHADOWSUPPORT"},
    {&kShaderTagPassFlags, "PASSFLAGS"},
    {&kShaderTagRenderType, "RenderType"},
    {&kShaderTagDisableBatching, "DisableBatching"},
    {&kShaderTagLodFading, "LodFading"},
    {&kShaderTagRenderPipeline, "RenderPipeline"},
};

// Indexed by light mode. Five names repeat built-in tags apart from case, such as "VERTEX" and
// "Vertex", and share their ids. The other ten take 18 to 27, so kFirstFreeShaderTagID is 28 and
// has to follow any change to either table.
const char* const kLightModeNames[kShaderLightModeCount] = {
    "ALWAYS", "VERTEX", "VERTEXLM", "VERTEXLMRGBM", "FORWARDBASE", "FORWARDADD", "PREPASSBASE", "PREPASSFINAL",
    "SHADOWCASTER", "SHADOWCOLLECTOR", "DEFERRED", "META", "MOTIONVECTORS", "NEVEREXECUTED", "SRPDEFAULTUNLIT"};

// Inserts without the empty-string shortcut: the first entry "<invalid>"
// must take id 0.
ShaderTagID Intern(const char* text)
{
    s_TagLock.ReadLock();
    auto found = s_Tags->find(text);
    if (found != s_Tags->end())
    {
        const ShaderTagID id = found->second;
        s_TagLock.ReadUnlock();
        return id;
    }
    s_TagLock.ReadUnlock();

    // Copying before taking the write lock keeps the allocation outside it. The map stores just
    // the pointer, so the text needs memory that outlives the caller's string.
    const size_t length = strlen(text);
    char* copy = static_cast<char*>(VELMO_MALLOC(kMemShader, length + 1));
    memcpy(copy, text, length + 1);
    WriteSpinLockScope lock(s_TagLock);
    // Another thread may have added the text between the two locks. Without this second search the
    // new copy would leak and the id returned might not be the stored one.
    found = s_Tags->find(copy);
    if (found != s_Tags->end())
    {
        VELMO_FREE(kMemShader, copy);
        return found->second;
    }
    // Entries are never removed one by one, so the map's size is always the next unused id.
    const ShaderTagID id = static_cast<ShaderTagID>(s_Tags->size());
    s_Tags->emplace(copy, id);
    return id;
}
}

void InitShaderTags()
{
    if (s_Tags)
        return;
    s_Tags = VELMO_NEW(TagMap, kMemShader);
    for (const BuiltinTag& tag : kBuiltinTags)
        *tag.id = Intern(tag.name);
    for (int i = 0; i < kShaderLightModeCount; ++i)
        g_ShaderLightModeTags[i] = Intern(kLightModeNames[i]);
}

void CleanupShaderTags()
{
    if (!s_Tags)
        return;
    // The map does not own its key strings, so they are freed before it is deleted.
    for (auto& entry : *s_Tags)
        VELMO_FREE(kMemShader, const_cast<char*>(entry.first));
    VELMO_DELETE(s_Tags, kMemShader);
    s_Tags = nullptr;
}

ShaderTagID RegisterShaderTag(const char* text)
{
    // Before InitShaderTags or after CleanupShaderTags the text is not registered and the result
    // is 0, the same as for an empty one.
    if (!text || !*text || !s_Tags)
        return 0;
    return Intern(text);
}

core::string GetShaderTagName(ShaderTagID id)
{
    if (id == 0)
        return core::string();
    if (s_Tags)
    {
        ReadSpinLockScope lock(s_TagLock);
        // The map is ordered by text, so finding an id means walking through all entries.
        for (const auto& entry : *s_Tags)
        {
            if (entry.second == id)
                return core::string(entry.first);
        }
    }
    return core::string("<unknown tag>");
}

int FindShaderLightMode(ShaderTagID id)
{
    for (int i = 0; i < kShaderLightModeCount; ++i)
    {
        // After InitShaderTags no entry of the table is 0, so id 0 gives -1.
        if (g_ShaderLightModeTags[i] == id)
            return i;
    }
    return -1;
}
