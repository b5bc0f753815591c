/*
 * Builds kit DSP units out of native effect descriptions and forwards the kit's calls to the
 * native callbacks. A registered query offers descriptions; GetEffectPluginTypes matches them by
 * name against a shared list and makes a type for each new one. CreateEffectDSP then gives every
 * DSP its own EffectInstanceState, which the Kit functions fetch from unitData. Types are
 * reference counted: the list holds one reference and each instance another, so a type dropped
 * from the list lives on until its last instance is freed. The counts and lists have no locking
 * here.
 */
#include "Modules/Audio/Public/AudioEffectPlugins.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Modules/Audio/Public/AudioManager.h"
#include "Platform/AudioKit/AudioKit.h"

// Owns everything its two definitions point at: native.parameters aims into parameters and
// kit.parameters into kitParameters. Neither vector may grow once those pointers are set, and the
// struct must not be copied.
struct EffectPluginType
{
    AudioKit::DSPUnitDefinition kit{};
    NativeEffectDescription native;
    std::vector<NativeEffectParameter> parameters;
    std::vector<AudioKit::DSPParameterInfo> kitParameters;
    std::vector<std::string> descriptionTexts;
    // The first reference belongs to whoever called CreateEffectPluginType; for listed types that
    // is the list.
    int references = 1;
    // Mark used only during a refresh of the list: cleared on all types, set on those offered
    // again, then read to drop the rest.
    bool stillRegistered = false;
};

namespace
{
const int kMaxDescriptionsPerPlugin = 64;

// A function-local static is built on first use, so a plug-in may register from a static
// initializer in another source file.
std::vector<NativeEffectPluginQuery>& Plugins()
{
    static std::vector<NativeEffectPluginQuery> plugins;
    return plugins;
}

std::vector<EffectPluginType*>& TypeList()
{
    static std::vector<EffectPluginType*> types;
    return types;
}

bool AudioDisabled()
{
    AudioManager* m = GetAudioManagerPtr();
    return !m || m->IsAudioDisabled();
}

EffectInstanceState* StateOf(AudioKit::DSPState* dsp) { return dsp ? static_cast<EffectInstanceState*>(dsp->unitData) : nullptr; }

// Only the two clock bits are replaced; the muted and side-chain bits survive. With flags 9
// (side-chain 8, clock 1) and clock flags 2, the result is (9 & ~3) | 2 = 10.
void RefreshFromClock(EffectInstanceState* s)
{
    const DSPClockState& clock = GetDSPClockState();
    s->flags = (s->flags & ~uint32_t(kEffectStateClockFlags)) | (clock.flags & kEffectStateClockFlags);
    s->currentDSPTick = clock.dspTick;
    s->sampleRate = clock.sampleRate;
    s->dspBufferLength = clock.dspBufferLength;
}

// A native answer other than 0 is "unsupported" to the kit.
AudioKit::Result Answer(int native) { return native == 0 ? AudioKit::kOK : AudioKit::kErrUnsupported; }

AudioKit::Result KitCreate(AudioKit::DSPState* dsp)
{
    EffectInstanceState* s = StateOf(dsp);
    if (!s)
        return AudioKit::kErrInvalidHandle;
    RefreshFromClock(s);
    // Allocated ahead of the native create, so the plug-in already finds its data there.
    if ((s->type->native.flags & kNativeEffectSpatializer) && !s->spatializerData)
    {
        SpatializerData* data = static_cast<SpatializerData*>(::operator new(sizeof(SpatializerData)));
        std::memset(data, 0, sizeof(SpatializerData));
        // Steps of 5 hit elements 0, 5, 10 and 15, the diagonal of a 4x4 matrix; the rest stay
        // zero from the memset.
        for (int i = 0; i < 4; ++i)
            data->listenerMatrix[i * 5] = data->sourceMatrix[i * 5] = 1.0f;
        s->spatializerData = data;
    }
    return s->type->native.create ? Answer(s->type->native.create(s)) : AudioKit::kOK;
}

// Shared end of an instance, for a normal release and for a refused create. The raw operator
// delete pairs with the operator new in KitCreate and accepts null. The type must be released
// before the state that holds its pointer is deleted.
void FreeState(EffectInstanceState* s)
{
    ::operator delete(s->spatializerData);
    ReleaseEffectPluginType(s->type);
    delete s;
}

AudioKit::Result KitRelease(AudioKit::DSPState* dsp)
{
    EffectInstanceState* s = StateOf(dsp);
    if (!s)
        return AudioKit::kErrInvalidHandle;
    if (dsp->dsp)
        dsp->dsp->SetUserData(nullptr);
    // Detached before the native release, so a later kit call on this DSP finds no state and
    // answers kErrInvalidHandle.
    dsp->unitData = nullptr;
    // The answer is kept in a local because FreeState destroys the state and perhaps the type with
    // its callbacks.
    const int native = s->type->native.release ? s->type->native.release(s) : 0;
    FreeState(s);
    return Answer(native);
}

AudioKit::Result KitReset(AudioKit::DSPState* dsp)
{
    EffectInstanceState* s = StateOf(dsp);
    if (!s)
        return AudioKit::kErrInvalidHandle;
    return s->type->native.reset ? Answer(s->type->native.reset(s)) : AudioKit::kOK;
}

AudioKit::Result KitSetPosition(AudioKit::DSPState* dsp, unsigned position)
{
    EffectInstanceState* s = StateOf(dsp);
    if (!s)
        return AudioKit::kErrInvalidHandle;
    return s->type->native.setPosition ? Answer(s->type->native.setPosition(s, position)) : AudioKit::kOK;
}

AudioKit::Result KitSetParameter(AudioKit::DSPState* dsp, int index, float value)
{
    EffectInstanceState* s = StateOf(dsp);
    if (!s)
        return AudioKit::kErrInvalidHandle;
    return s->type->native.setParameter ? Answer(s->type->native.setParameter(s, index, value)) : AudioKit::kOK;
}

AudioKit::Result KitGetParameter(AudioKit::DSPState* dsp, int index, float* value, char* text)
{
    EffectInstanceState* s = StateOf(dsp);
    if (!s)
        return AudioKit::kErrInvalidHandle;
    return s->type->native.getParameter ? Answer(s->type->native.getParameter(s, index, value, text)) : AudioKit::kOK;
}

AudioKit::Result KitProcess(AudioKit::DSPState* dsp, float* in, float* out, unsigned frames, int inChannels, int outChannels)
{
    EffectInstanceState* s = StateOf(dsp);
    if (!s)
        return AudioKit::kErrInvalidHandle;
    RefreshFromClock(s);
    // A side-chain target's slice is cleared around each of its blocks;
    // never more than the slice holds.
    const bool clears = s->sideChainBuffer && (s->flags & kEffectStateSideChainTarget);
    // Counted in floats: 1024 frames of 2 channels ask for 2048, cut to the slice length if that
    // is shorter. A negative channel count gives 0.
    const size_t clear = std::min(size_t(frames) * size_t(std::max(inChannels, 0)), s->sideChainLength);
    // True when more than one block has passed since the last run. With 1024 frames and a previous
    // tick of 4096, tick 5120 is the next block and the slice is cleared after processing; tick
    // 6144 means a block was skipped, so old contents are cleared before processing instead.
    const bool clearNow = clears && s->currentDSPTick > s->previousDSPTick + frames;
    if (clearNow)
        std::memset(s->sideChainBuffer, 0, clear * sizeof(float));
    int native = 0;
    if (s->type->native.process)
        native = s->type->native.process(s, in, out, frames, inChannels, outChannels);
    else
        std::memcpy(out, in, size_t(frames) * size_t(std::min(inChannels, outChannels)) * sizeof(float));
    if (clears && !clearNow)
        std::memset(s->sideChainBuffer, 0, clear * sizeof(float));
    // Stored last, since both the gap test above and the native callback need the tick of the
    // preceding block.
    s->previousDSPTick = s->currentDSPTick;
    return Answer(native);
}
} // namespace

// ---------------------------------------------------------------- plug-ins

void RegisterNativeEffectPlugin(NativeEffectPluginQuery query)
{
    std::vector<NativeEffectPluginQuery>& plugins = Plugins();
    // Null and repeated queries are ignored, so registering twice still asks the plug-in once.
    if (query && std::find(plugins.begin(), plugins.end(), query) == plugins.end())
        plugins.push_back(query);
}

void UnregisterNativeEffectPlugin(NativeEffectPluginQuery query)
{
    std::vector<NativeEffectPluginQuery>& plugins = Plugins();
    // Existing types stay listed until the next GetEffectPluginTypes call notices that nobody
    // offers them.
    plugins.erase(std::remove(plugins.begin(), plugins.end(), query), plugins.end());
}

// ---------------------------------------------------------------- types

EffectPluginType* CreateEffectPluginType(const NativeEffectDescription& description)
{
    EffectPluginType* type = new EffectPluginType();
    type->native = description;
    // A name that fills all 32 bytes loses its last character, so later string reads stop inside
    // the array.
    type->native.name[sizeof(type->native.name) - 1] = 0;
    // A null parameter array counts as empty whatever count the description states.
    const uint32_t count = description.parameters ? description.parameterCount : 0;
    type->parameters.assign(description.parameters, description.parameters + count);
    // Redirected to the type's own copy, so the plug-in's array is no longer needed for the
    // records themselves.
    type->native.parameters = type->parameters.empty() ? nullptr : type->parameters.data();
    type->native.parameterCount = count;
    for (const NativeEffectParameter& p : type->parameters)
    {
        AudioKit::DSPParameterInfo d{};
        d.min = p.minimum;
        d.max = p.maximum;
        d.defaultValue = p.defaultValue;
        memcpy(d.name, p.name, sizeof(d.name));
        d.name[sizeof(d.name) - 1] = 0;
        memcpy(d.label, p.unit, sizeof(d.label));
        d.label[sizeof(d.label) - 1] = 0;
        type->kitParameters.push_back(d);
        type->descriptionTexts.push_back(p.description ? p.description : "");
    }
    AudioKit::DSPUnitDefinition& kit = type->kit;
    snprintf(kit.name, sizeof(kit.name), "%s", type->native.name);
    kit.create = &KitCreate;
    kit.release = &KitRelease;
    kit.reset = &KitReset;
    kit.read = &KitProcess;
    kit.setPosition = &KitSetPosition;
    kit.setParameter = &KitSetParameter;
    kit.getParameter = &KitGetParameter;
    kit.parameterCount = int(type->kitParameters.size());
    // Taken only after the loop, because push_back may move the vector's storage.
    kit.parameters = type->kitParameters.empty() ? nullptr : type->kitParameters.data();
    return type;
}

void RetainEffectPluginType(EffectPluginType* type)
{
    if (type)
        ++type->references;
}

void ReleaseEffectPluginType(EffectPluginType* type)
{
    if (type && --type->references == 0)
        delete type;
}

const NativeEffectDescription& GetEffectPluginTypeDescription(const EffectPluginType* type) { return type->native; }

// Refreshes on every call by mark and sweep. The returned array is the list's own storage, so it
// holds only until the next call that changes the list, and no references are added for the
// caller. While audio is disabled the list is left as it was, merely not shown.
int GetEffectPluginTypes(EffectPluginType* const** types)
{
    std::vector<EffectPluginType*>& list = TypeList();
    if (AudioDisabled())
    {
        if (types)
            *types = nullptr;
        return 0;
    }
    for (EffectPluginType* t : list)
        t->stillRegistered = false;
    const NativeEffectDescription* offered[kMaxDescriptionsPerPlugin];
    for (NativeEffectPluginQuery query : Plugins())
    {
        // A query may report more than the array holds, so the count is capped at 64; zero or a
        // negative answer skips the loop.
        const int count = std::min(query(offered, kMaxDescriptionsPerPlugin), kMaxDescriptionsPerPlugin);
        for (int i = 0; i < count; ++i)
        {
            if (!offered[i])
                continue;
            auto same = std::find_if(list.begin(), list.end(), [&](const EffectPluginType* t) {
                return strncmp(t->native.name, offered[i]->name, sizeof(t->native.name)) == 0;
            });
            // A known name keeps its existing type and first description. Two plug-ins offering
            // the same name therefore share one entry.
            if (same != list.end())
                (*same)->stillRegistered = true;
            else
            {
                EffectPluginType* created = CreateEffectPluginType(*offered[i]);
                created->stillRegistered = true;
                list.push_back(created);
            }
        }
    }
    for (size_t i = 0; i < list.size();)
        if (!list[i]->stillRegistered)
        {
            ReleaseEffectPluginType(list[i]);
            // The last entry fills the gap and i stays put, so the moved entry is checked too.
            // Dropping A from A, B, C leaves C, B: order is not kept.
            list[i] = list.back();
            list.pop_back();
        }
        else
            ++i;
    if (types)
        *types = list.empty() ? nullptr : list.data();
    return int(list.size());
}

// Each lookup refreshes the list first. The result carries no reference; a caller keeping it must
// retain it.
EffectPluginType* FindPluginEffectDefinition(const char* name)
{
    if (!name)
        return nullptr;
    EffectPluginType* const* types = nullptr;
    const int count = GetEffectPluginTypes(&types);
    for (int i = 0; i < count; ++i)
        if (strncmp(types[i]->native.name, name, sizeof(types[i]->native.name)) == 0)
            return types[i];
    return nullptr;
}

void ReleaseEffectPluginTypes()
{
    for (EffectPluginType* t : TypeList())
        ReleaseEffectPluginType(t);
    TypeList().clear();
}

// The returned text lives inside the type and goes away with it.
const char* FindNativeEffectTypeName(const char* name, uint64_t mask)
{
    if (!name || !*name)
        return nullptr;
    EffectPluginType* const* types = nullptr;
    const int count = GetEffectPluginTypes(&types);
    for (int i = 0; i < count; ++i)
        if ((types[i]->native.flags & mask) != 0 && strncmp(types[i]->native.name, name, sizeof(types[i]->native.name)) == 0)
            return types[i]->native.name;
    return nullptr;
}

// ---------------------------------------------------------------- instances

AudioKit::DSP* CreateEffectDSP(EffectPluginType* type, AudioKit::System* system, void* ownerData, float* sideChainBuffer,
                               size_t sideChainLength, void* userData, void** spatializerData)
{
    if (!type || !system)
        return nullptr;
    EffectInstanceState* state = new EffectInstanceState();
    state->ownerData = ownerData;
    state->sideChainBuffer = sideChainBuffer;
    // Without a buffer the length is forced to 0, whatever the caller passed.
    state->sideChainLength = sideChainBuffer ? sideChainLength : 0;
    state->userData = userData;
    state->dspClock = &GetDSPClockState();
    state->type = type;
    // Balanced by FreeState, on failure as well as on release. It also keeps the parameter table
    // that the kit definition points at alive.
    RetainEffectPluginType(type);
    if (type->native.flags & kNativeEffectSideChainTarget)
        state->flags |= kEffectStateSideChainTarget;
    // A copy, because userData differs for each instance while type->kit is shared.
    AudioKit::DSPUnitDefinition description = type->kit;
    description.userData = state;
    AudioKit::DSP* dsp = nullptr;
    if (system->CreateDSP(&description, &dsp) != AudioKit::kOK || !dsp)
    {
        // The kit does not run release after a refused create.
        FreeState(state);
        return nullptr;
    }
    state->dsp = dsp;
    dsp->SetUserData(state);
    // Read only after creation, since KitCreate allocates the data. It is null for types without
    // the spatializer flag, and the caller's variable is left untouched on failure.
    if (spatializerData)
        *spatializerData = state->spatializerData;
    return dsp;
}
