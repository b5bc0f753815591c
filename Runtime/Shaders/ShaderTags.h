#pragma once
// Process-wide shader tag registry: tag names and values interned
// case-insensitively into dense ids, with the engine's own tags built in and
// the light-mode names kept in a table indexed by pass light mode.

#include <cstdint>

namespace core
{
template<class T> struct StringStorageDefault;
template<class T, class Storage> class basic_string;
typedef basic_string<char, StringStorageDefault<char> > string;
}

typedef int32_t ShaderTagID;

enum
{
    kBuiltinShaderTagCount = 18,
    kShaderLightModeCount = 15,
    kFirstFreeShaderTagID = 28
};

// Ids of the built-in tags, 0 before InitShaderTags.
extern ShaderTagID kShaderTagInvalid;
extern ShaderTagID kShaderTagLightMode;
extern ShaderTagID kShaderTagShadowCaster;
extern ShaderTagID kShaderTagShadowCollector;
extern ShaderTagID kShaderTagVertex;
extern ShaderTagID kShaderTagVertexLM;
extern ShaderTagID kShaderTagVertexLMRGBM;
extern ShaderTagID kShaderTagTrue;
extern ShaderTagID kShaderTagQueue;
extern ShaderTagID kShaderTagRequireOptions;
extern ShaderTagID kShaderTagForceNoShadowCasting;
extern ShaderTagID kShaderTagIgnoreProjector;
extern ShaderTagID kShaderTagShadowSupport;
extern ShaderTagID kShaderTagPassFlags;
extern ShaderTagID kShaderTagRenderType;
extern ShaderTagID kShaderTagDisableBatching;
extern ShaderTagID kShaderTagLodFading;
extern ShaderTagID kShaderTagRenderPipeline;

// Tag ids of the light-mode names, indexed by pass light mode.
extern ShaderTagID g_ShaderLightModeTags[kShaderLightModeCount];

void InitShaderTags();
void CleanupShaderTags();
// The id of the text, registering it when new; "" gives 0.
ShaderTagID RegisterShaderTag(const char* text);
// The spelling first registered; 0 gives "", an unknown id "<unknown tag>".
core::string GetShaderTagName(ShaderTagID id);
// The light mode whose tag is the id, or -1.
int FindShaderLightMode(ShaderTagID id);
