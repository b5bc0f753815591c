#pragma once
// Process-wide shader keyword registry and 256-bit keyword sets. Every
// keyword name gets a dense index below 256; a set holds bit k for index k.

#include <cstdint>

namespace core
{
template<class T> struct StringStorageDefault;
template<class T, class Storage> class basic_string;
typedef basic_string<char, StringStorageDefault<char> > string;
}

enum
{
    kMaxShaderKeywords = 256,
    kBuiltinShaderKeywordCount = 33,
    // What Create answers for a name that found no room: every keyword-set
    // operation skips it, so an ignored keyword never sets another's bit.
    kShaderKeywordNone = -1
};

// Indices of the built-in keywords, registered first in this order.
enum BuiltinShaderKeyword
{
    kKeywordSpot = 0,
    kKeywordDirectional,
    kKeywordDirectionalCookie,
    kKeywordPoint,
    kKeywordPointCookie,
    kKeywordShadowsDepth,
    kKeywordShadowsScreen,
    kKeywordShadowsCube,
    kKeywordShadowsSoft,
    kKeywordShadowsSplitSpheres,
    kKeywordShadowsSingleCascade,
    kKeywordLightmapOn,
    kKeywordDirLightmapCombined,
    kKeywordDynamicLightmapOn,
    kKeywordLightmapShadowMixing,
    kKeywordShadowsShadowmask,
    kKeywordLightprobeSH,
    kKeywordFogLinear,
    kKeywordFogExp,
    kKeywordFogExp2,
    kKeywordEmission,
    kKeywordVertexLightOn,
    kKeywordSoftParticlesOn,
    kKeywordHDROn,
    kKeywordLodFadePercentage,
    kKeywordLodFadeCrossfade,
    kKeywordInstancingOn,
    kKeywordProceduralInstancingOn,
    kKeywordSinglePassStereo,
    kKeywordEtc1ExternalAlpha,
    kKeywordStereoInstancingOn,
    kKeywordStereoMultiviewOn,
    kKeywordEditorVisualization
};

namespace ShaderKeywords
{
// Creates the registry with the built-in names (nothing when it exists).
void Initialize();
void Cleanup();
bool IsInitialized();
// Index of the name, registering it when new; kShaderKeywordNone when the
// registry is full (logged once) or absent.
int Create(const char* name);
// The name of an index, "" when none has it.
const char* GetName(int index);
int GetCount();
}

struct ShaderKeywordSet
{
    uint64_t words[4] = {0, 0, 0, 0};

    static bool IsValidIndex(int index) { return index >= 0 && index < kMaxShaderKeywords; }

    void Enable(int index)
    {
        if (IsValidIndex(index))
            words[index >> 6] |= uint64_t(1) << (index & 63);
    }
    void Disable(int index)
    {
        if (IsValidIndex(index))
            words[index >> 6] &= ~(uint64_t(1) << (index & 63));
    }
    bool IsEnabled(int index) const { return IsValidIndex(index) && ((words[index >> 6] >> (index & 63)) & 1) != 0; }
    void Reset() { words[0] = words[1] = words[2] = words[3] = 0; }
    bool IsEmpty() const { return (words[0] | words[1] | words[2] | words[3]) == 0; }
    int Count() const;

    ShaderKeywordSet& operator|=(const ShaderKeywordSet& o)
    {
        for (int i = 0; i < 4; ++i)
            words[i] |= o.words[i];
        return *this;
    }
    bool operator==(const ShaderKeywordSet& o) const
    {
        return words[0] == o.words[0] && words[1] == o.words[1] && words[2] == o.words[2] && words[3] == o.words[3];
    }
    bool operator!=(const ShaderKeywordSet& o) const { return !(*this == o); }

    // Clears the set, then enables every space-separated name (only ' '
    // separates; names the registry cannot take are skipped).
    void ParseString(const char* text);
    // The sorted names of the set's keywords, one space between them.
    void ToString(core::string& out) const;
};
