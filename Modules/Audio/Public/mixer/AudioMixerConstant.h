#pragma once
// The compiled description of one mixer: its groups and their tree, the
// effects of every group in chain order, the snapshots with one value per
// mixer parameter, the names the runtime needs and the exposed parameters.
// It arrives from a file, so it is checked (Validate) before a runtime is
// built from it.
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/GUID.h"

const uint32_t kMixerNoIndex = 0xFFFFFFFFu;

enum MixerEffectType : int32_t
{
    kMixerEffectDuckVolume = -5,
    kMixerEffectReceive = -4,
    kMixerEffectSend = -3,
    kMixerEffectEmbeddedFader = -2,
    kMixerEffectFirstPlugin = 1000
};

// A GUID as the mixer data stores it: four words "data[0]" .. "data[3]".
struct MixerGUID
{
    GUID value;
    DECLARE_SERIALIZE_NO_PPTR(GUID)
};

struct GroupConstant
{
    int32_t parentConstantIndex = -1;
    uint32_t volumeIndex = 0;
    uint32_t pitchIndex = 0;
    bool mute = false;
    bool solo = false;
    bool bypassEffects = false;
    DECLARE_SERIALIZE_NO_PPTR(GroupConstant)
};

struct EffectConstant
{
    int32_t type = -1;
    uint32_t groupConstantIndex = kMixerNoIndex;
    uint32_t sendTargetEffectIndex = kMixerNoIndex;
    uint32_t wetMixLevelIndex = kMixerNoIndex;
    uint32_t prevEffectIndex = kMixerNoIndex;
    bool bypass = false;
    dynamic_array<uint32_t> parameterIndices;
    DECLARE_SERIALIZE_NO_PPTR(EffectConstant)
};

struct SnapshotConstant
{
    uint32_t nameHash = 0;
    dynamic_array<float> values;
    int32_t defaultTransitionType = 0; // not stored: linear
    dynamic_array<uint32_t> transitionTypes;
    dynamic_array<uint32_t> transitionIndices;
    DECLARE_SERIALIZE_NO_PPTR(SnapshotConstant)
};

struct AudioMixerConstant
{
    dynamic_array<GroupConstant> groups;
    dynamic_array<MixerGUID> groupGUIDs;
    dynamic_array<EffectConstant> effects;
    dynamic_array<MixerGUID> effectGUIDs;
    uint32_t numSideChainBuffers = 0;
    dynamic_array<SnapshotConstant> snapshots;
    dynamic_array<MixerGUID> snapshotGUIDs;
    dynamic_array<char> groupNameBuffer;
    dynamic_array<char> snapshotNameBuffer;
    dynamic_array<char> pluginEffectNameBuffer;
    dynamic_array<uint32_t> exposedParameterNames;
    dynamic_array<uint32_t> exposedParameterIndices;
    DECLARE_SERIALIZE_NO_PPTR(AudioMixerConstant)

    uint32_t GetParameterCount() const { return snapshots.empty() ? 0u : uint32_t(snapshots[0].values.size()); }
};

// CRC-32 of the name's bytes (no terminating zero).
uint32_t MixerNameHash(const char* name);
int FindSnapshotByNameHash(const AudioMixerConstant& constant, const char* name);
int FindExposedParameter(const AudioMixerConstant& constant, const char* name);
int FindGroupByGUID(const AudioMixerConstant& constant, const GUID& guid);
// The (type - 1000)th zero-terminated name of the plug-in buffer, or null.
const char* GetPluginEffectName(const AudioMixerConstant& constant, int32_t type);
// The index-th zero-terminated name of a buffer, or null when it holds fewer.
const char* GetNthName(const dynamic_array<char>& buffer, uint32_t index);

// Whether the constant keeps every rule the runtime relies on: at least one
// group and one snapshot, group 0 the master, every parent chain ending at
// the master, every snapshot with the same value count, every group,
// effect and parameter index in range, one name per group, shared counts
// equal, and no more side-chain buffers than effects. The first broken rule
// is written to `reason`.
bool ValidateAudioMixerConstant(const AudioMixerConstant& constant, core::string* reason);
