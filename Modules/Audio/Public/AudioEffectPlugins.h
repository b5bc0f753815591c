#pragma once
// Native effect types: the fixed binary description a native effect gives
// the host, the statically registered native plug-ins that offer such
// descriptions, and the audio manager's list of effect types built from
// them, from which spatializers and ambisonic decoders are found by name.
#include <cstddef>
#include <cstdint>

struct NativeEffectState;

typedef int (*NativeEffectCreate)(NativeEffectState* state);
typedef int (*NativeEffectRelease)(NativeEffectState* state);
typedef int (*NativeEffectReset)(NativeEffectState* state);
typedef int (*NativeEffectProcess)(NativeEffectState* state, float* in, float* out, unsigned frames, int inChannels, int outChannels);
typedef int (*NativeEffectSetPosition)(NativeEffectState* state, unsigned position);
typedef int (*NativeEffectSetParameter)(NativeEffectState* state, int index, float value);
typedef int (*NativeEffectGetParameter)(NativeEffectState* state, int index, float* value, char* text);

struct NativeEffectParameter
{
    char name[16];
    char unit[16];
    const char* description;
    float minimum;
    float maximum;
    float defaultValue;
    uint8_t reserved[12];
};
static_assert(sizeof(NativeEffectParameter) == 64, "the parameter record is 64 bytes");

enum : uint64_t
{
    kNativeEffectSideChainTarget = 1,
    kNativeEffectSpatializer = 2,
    kNativeEffectAmbisonicDecoder = 4
};

struct NativeEffectDescription
{
    uint32_t structSize = 136;
    uint32_t parameterStructSize = 64;
    uint32_t unread[3] = {};
    uint32_t parameterCount = 0;
    uint64_t flags = 0;
    char name[32] = {};
    NativeEffectCreate create = nullptr;
    NativeEffectRelease release = nullptr;
    NativeEffectReset reset = nullptr;
    NativeEffectProcess process = nullptr;
    NativeEffectSetPosition setPosition = nullptr;
    NativeEffectParameter* parameters = nullptr;
    NativeEffectSetParameter setParameter = nullptr;
    NativeEffectGetParameter getParameter = nullptr;
    void* getFloatBuffer = nullptr;
};
static_assert(sizeof(NativeEffectDescription) == 136, "the native description is 136 bytes");
static_assert(offsetof(NativeEffectDescription, name) == 32 && offsetof(NativeEffectDescription, create) == 64 &&
                  offsetof(NativeEffectDescription, parameters) == 104,
              "the native description's layout");

// A statically registered native plug-in: fills `out` with up to `capacity`
// descriptions and answers how many it offers.
typedef int (*NativeEffectPluginQuery)(const NativeEffectDescription** out, int capacity);
void RegisterNativeEffectPlugin(NativeEffectPluginQuery query);
void UnregisterNativeEffectPlugin(NativeEffectPluginQuery query);

// The name of the first offered effect type whose flags share a bit with
// `mask` and whose name equals `name` (exact), or null.
const char* FindNativeEffectTypeName(const char* name, uint64_t mask);
