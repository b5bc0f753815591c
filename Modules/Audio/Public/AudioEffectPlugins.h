#pragma once
// Native effect types: the fixed binary description a native effect gives
// the host, the statically registered native plug-ins that offer such
// descriptions, and the audio manager's list of effect types built from
// them, from which spatializers and ambisonic decoders are found by name.
#include <cstddef>
#include <cstdint>

struct EffectInstanceState;
struct DSPClockState;
namespace AudioKit
{
class DSP;
class System;
}

typedef int (*NativeEffectCreate)(EffectInstanceState* state);
typedef int (*NativeEffectRelease)(EffectInstanceState* state);
typedef int (*NativeEffectReset)(EffectInstanceState* state);
typedef int (*NativeEffectProcess)(EffectInstanceState* state, float* in, float* out, unsigned frames, int inChannels, int outChannels);
typedef int (*NativeEffectSetPosition)(EffectInstanceState* state, unsigned position);
typedef int (*NativeEffectSetParameter)(EffectInstanceState* state, int index, float value);
typedef int (*NativeEffectGetParameter)(EffectInstanceState* state, int index, float* value, char* text);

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
    kNativeEffectAmbisonicDecoder = 4,
    // A spatializer that applies the distance attenuation itself: the
    // source leaves its volume alone and only tells the kit how audible it is.
    kNativeEffectAppliesDistanceAttenuation = 8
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

// What a spatializer reads of the source it serves (allocated with its
// instance, both matrices identity until the source writes them). The
// callback, when the plug-in sets one, answers the attenuation for a
// distance; 0 means it answered.
typedef int (*NativeDistanceAttenuationCallback)(EffectInstanceState* state, float distance, float attenuationIn, float* attenuationOut);
struct SpatializerData
{
    float listenerMatrix[16];
    float sourceMatrix[16];
    float spatialBlend;
    float reverbZoneMix;
    float spread;
    float stereoPan;
    NativeDistanceAttenuationCallback distanceAttenuation;
};
static_assert(sizeof(SpatializerData) == 152, "the spatializer data record is 152 bytes");
// What an ambisonic decoder reads of its source: the spatializer record and
// the output's channel count.
struct AmbisonicSpatializerData : SpatializerData
{
    int32_t outputChannels;
};

// The record every native callback receives. The first 80 bytes are what
// native code sees; the host keeps its own fields behind them.
struct EffectPluginType;
struct EffectInstanceState
{
    uint32_t structSize = 80;
    uint32_t sampleRate = 0;
    uint64_t currentDSPTick = 0;
    uint64_t previousDSPTick = 0;
    float* sideChainBuffer = nullptr;
    void* ownerData = nullptr;
    uint32_t flags = 0;
    uint32_t padding = 0;
    DSPClockState* dspClock = nullptr;
    void* spatializerData = nullptr;
    uint32_t dspBufferLength = 0;
    uint32_t hostApiVersion = 0x10400;
    void* userData = nullptr;
    // Host fields.
    EffectPluginType* type = nullptr;
    AudioKit::DSP* dsp = nullptr;
    size_t sideChainLength = 0; // floats in the side-chain slice
};
static_assert(offsetof(EffectInstanceState, sideChainBuffer) == 24 && offsetof(EffectInstanceState, flags) == 40 &&
                  offsetof(EffectInstanceState, dspClock) == 48 && offsetof(EffectInstanceState, userData) == 72 &&
                  offsetof(EffectInstanceState, type) == 80,
              "the native view of the instance state");

enum : uint32_t
{
    kEffectStateClockFlags = 3,
    kEffectStateGroupMuted = 4,
    kEffectStateSideChainTarget = 8
};

// An effect type made from a native description (reference counted; a new
// type holds one reference).
EffectPluginType* CreateEffectPluginType(const NativeEffectDescription& description);
void RetainEffectPluginType(EffectPluginType* type);
void ReleaseEffectPluginType(EffectPluginType* type);
const NativeEffectDescription& GetEffectPluginTypeDescription(const EffectPluginType* type);

// The manager's list of plug-in types, refreshed from the registered native
// plug-ins: types offered again keep their instances, types no longer
// offered are released. Empty while audio is disabled.
int GetEffectPluginTypes(EffectPluginType* const** types);
// The first listed type whose name equals `name` exactly, or null.
EffectPluginType* FindPluginEffectDefinition(const char* name);
// Releases the whole list (audio manager shutdown).
void ReleaseEffectPluginTypes();

// A kit DSP that runs the type's callbacks with a new instance state (owner
// data, side-chain slice of `sideChainLength` floats, user data); null when
// the kit refuses it. `spatializerData` receives a spatializer's data.
AudioKit::DSP* CreateEffectDSP(EffectPluginType* type, AudioKit::System* system, void* ownerData, float* sideChainBuffer,
                               size_t sideChainLength, void* userData, void** spatializerData = nullptr);
