/*
 * Turns a mixer's constant data into kit groups and DSP units, and pushes to them the values that
 * change. Creation makes the groups, hands out side-chain slices, creates the effects, then the
 * tail faders, then the dry paths, and ends with a first update. That order counts, because a Send
 * looks up its target's slice and an embedded fader takes the gain over from the tail fader. An
 * update blends the start values toward the target snapshot, lays exposed overrides on top and
 * compares the result with what was last applied. Fader states, effect records and slices are
 * handed to the units by address, so their vectors must not be resized while the units live.
 */
#include "Modules/Audio/Public/mixer/AudioMixerRuntime.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const char kAudioMixerRuntimeFile[] = "Modules/Audio/Public/mixer/audiomixerruntime";
// Minus infinity stands for "not set" in two places: an exposed parameter without an override, and
// an applied value before the first push. It can therefore never be an override itself.
const float kNoOverride = -std::numeric_limits<float>::infinity();

// A failing kit call is printed and the work goes on.
bool Kit(AudioKit::Result r, int line)
{
    if (r == AudioKit::kOK)
        return true;
    ConsolePrint("FMOD error in %s line %d: code=%s (%d)\n", kAudioMixerRuntimeFile, line, AudioKit::ErrorText(r), r);
    return false;
}
#define MIXER_KIT(call) Kit((call), __LINE__)

void LogError(const core::string& text) { LogMessage(text.c_str(), 0, kAudioMixerRuntimeFile, __LINE__, kLogModeError, 0, 0, nullptr); }

// Decides who gets a slice of the side-chain area. A plugin is looked up by name and asked through
// its flags; one that cannot be found counts as no target.
bool IsSideChainTarget(const AudioMixerConstant& c, const EffectConstant& e)
{
    if (e.type == kMixerEffectDuckVolume || e.type == kMixerEffectReceive)
        return true;
    if (e.type == 0 || e.type >= kMixerEffectFirstPlugin)
        if (EffectPluginType* t = FindPluginEffectDefinition(GetPluginEffectName(c, e.type)))
            return (GetEffectPluginTypeDescription(t).flags & kNativeEffectSideChainTarget) != 0;
    return false;
}

AudioKit::DSP* CreateInternal(MixerInternalEffect which, AudioKit::System* system, void* owner, float* slice, size_t length)
{
    return CreateEffectDSP(GetMixerInternalEffectType(which), system, owner, slice, length, nullptr);
}

void AddToGroup(AudioKit::ChannelGroup* group, AudioKit::DSP* dsp)
{
    if (group && dsp)
        MIXER_KIT(group->AddDSP(dsp, nullptr));
}

// Types of 0 and up are bypassed when silent, when their group bypasses its effects or when their
// own flag says so. Negative types ignore the two flags, and of those only a Send is bypassed, at
// a wet gain of exactly 0.
bool BypassRule(const AudioMixerConstant& c, const EffectConstant& e, float wetGain)
{
    const bool off = wetGain == 0.0f || c.groups[e.groupConstantIndex].bypassEffects || e.bypass;
    return off && (e.type >= 0 || (e.type == kMixerEffectSend && wetGain == 0.0f));
}

// Asks the kit for the present bypass state instead of keeping a copy, and acts only on a
// difference. If the query fails, the unit stays as it is.
void ApplyBypass(AudioMixerRuntime& r, const EffectConstant& e, MixerEffectRecord& record, bool bypass)
{
    AudioKit::DSP* dsp = record.dsp;
    bool current = false;
    // The wait is decided afresh on every call, so a Send turned up again before it has faded out
    // drops its pending bypass here.
    record.bypassPending = false;
    ++r.kitCallsLastUpdate;
    if (MIXER_KIT(dsp->GetBypass(&current)) && current != bypass)
    {
        // A Send switched off while it still sends would be cut mid-signal:
        // it runs on, ramping to its wet gain of 0 across its next block,
        // and is bypassed at an update after that block.
        if (bypass && e.type == kMixerEffectSend && record.currentSendLevel != 0.0f)
        {
            // Update comes back here while this is set, even when the wet level no longer changes;
            // without it the Send would keep running after its fade.
            record.bypassPending = true;
            return;
        }
        // A bypassed send sends nothing, so its ramp picks up from silence:
        // from the level it held before it was switched off, the first block
        // would carry a step the size of that old level (a thump when that
        // level was loud). The mixer runs no bypassed unit, so the level is
        // the caller's until the unit is back.
        if (!bypass)
            record.currentSendLevel = 0.0f;
        ++r.kitCallsLastUpdate;
        MIXER_KIT(dsp->SetBypass(bypass));
    }
}

// Makes one unit per effect and adds it to its group in the order of the constant's effects. Needs
// the slices handed out and the tail faders' gain flags set beforehand. An effect that gets no
// unit keeps a null dsp, which the later steps test for.
void CreateEffects(const AudioMixerConstant& c, AudioMixerRuntime& r, AudioKit::System* system)
{
    for (size_t i = 0; i < c.effects.size(); ++i)
    {
        const EffectConstant& e = c.effects[i];
        MixerEffectRecord& record = r.effects[i];
        AudioKit::ChannelGroup* cg = r.groups[e.groupConstantIndex];
        int askedType = 0;
        switch (e.type)
        {
        case kMixerEffectDuckVolume:
        case kMixerEffectReceive:
            askedType = e.type;
            // A side-chain target without a slice (the area ran out) gets no DSP.
            if (record.sideChainBuffer)
            {
                record.dsp = CreateInternal(e.type == kMixerEffectDuckVolume ? kInternalDuckVolume : kInternalReceive, system, &record,
                                            record.sideChainBuffer, record.sideChainLength);
                if (record.dsp)
                {
                    // The unit stays bypassed while the rest of the chain is built; creation lifts
                    // this once the dry paths are wired.
                    MIXER_KIT(record.dsp->SetBypass(true));
                    AddToGroup(cg, record.dsp);
                }
            }
            break;
        case kMixerEffectSend:
        {
            const uint32_t target = e.sendTargetEffectIndex;
            // The target may come later in the list than the Send, so this tests the target's
            // slice, which already exists, and not its DSP, which may not.
            if (target == kMixerNoIndex || target >= r.effects.size() || !r.effects[target].sideChainBuffer)
                continue; // an unconnected Send: no DSP, no message
            // The Send shares its target's memory and owns none of it, so several Sends can point
            // at one slice.
            record.sideChainBuffer = r.effects[target].sideChainBuffer;
            record.sideChainLength = r.effects[target].sideChainLength;
            record.dsp = CreateInternal(kInternalSend, system, &record, nullptr, 0);
            askedType = e.type;
            if (record.dsp)
            {
                MIXER_KIT(record.dsp->SetBypass(true));
                AddToGroup(cg, record.dsp);
            }
            break;
        }
        case kMixerEffectEmbeddedFader:
        {
            FaderState& inlineState = r.inlineFaderStates[e.groupConstantIndex];
            askedType = e.type;
            record.dsp = CreateInternal(kInternalEmbeddedFader, system, &inlineState, nullptr, 0);
            InitFaderState(inlineState, r.outputSampleRate);
            // The group's gain is applied in one place only. With the fader inside the chain, the
            // tail loses its flag, or the volume would be applied twice: a gain of 0.5 would come
            // out as 0.25.
            inlineState.flags |= kFaderApplyGain;
            r.tailFaderStates[e.groupConstantIndex].flags &= ~uint32_t(kFaderApplyGain);
            if (record.dsp)
            {
                MIXER_KIT(record.dsp->SetBypass(true));
                AddToGroup(cg, record.dsp);
            }
            break;
        }
        default:
            if (e.type == 0 || e.type >= kMixerEffectFirstPlugin)
            {
                const char* name = GetPluginEffectName(c, e.type);
                EffectPluginType* type = FindPluginEffectDefinition(name);
                const char* missing = "Audio effect %s could not be found. Check that the project contains the correct native audio plugin "
                                      "libraries and that the importer settings are set up correctly.";
                if (!type)
                {
                    LogError(FormatString(missing, name ? name : ""));
                    continue;
                }
                const bool target = (GetEffectPluginTypeDescription(type).flags & kNativeEffectSideChainTarget) != 0;
                // A plugin that is a side-chain target needs a slice just as the built-in ones do;
                // without one it gets no DSP.
                if (!target || record.sideChainBuffer)
                {
                    record.dsp = CreateEffectDSP(type, system, nullptr, record.sideChainBuffer, record.sideChainLength, nullptr);
                    if (!record.dsp)
                        LogError(FormatString(missing, GetEffectPluginTypeDescription(type).name));
                    else
                        AddToGroup(cg, record.dsp);
                }
            }
            else
            {
                // Only types other than 0 and below the first plugin get here. Positive ones are
                // passed on as the kit's own DSP type, and a negative one not handled above
                // becomes a low-pass.
                askedType = e.type > 0 && e.type < kMixerEffectFirstPlugin ? e.type : int(AudioKit::kDSPTypeLowPass);
                if (system->CreateDSPByType(askedType, &record.dsp) != AudioKit::kOK || !record.dsp)
                {
                    record.dsp = nullptr;
                    LogError("Could not initialise internal audio effect");
                }
                else
                    AddToGroup(cg, record.dsp);
            }
            break;
        }
        if (!record.dsp)
            LogError(FormatString("AudioMixer: Instantiation of DSP effect of type %d failed. The target platform does not seem to support it.\n",
                                  askedType));
    }
}

// Gives each effect that has a wet mix level a parallel path: a second link from the unit before
// it straight to the unit after it. Update then balances the two links. The units must already be
// in their groups, since the neighbours are read from the kit's graph.
void WireWetAndDry(const AudioMixerConstant& c, AudioMixerRuntime& r)
{
    for (size_t i = 0; i < c.effects.size(); ++i)
    {
        MixerEffectRecord& record = r.effects[i];
        record.wetConnection = record.dryConnection = nullptr;
        record.wetGain = record.dsp ? 1.0f : 0.0f;
    }
    for (size_t i = 0; i < c.effects.size(); ++i)
    {
        const EffectConstant& e = c.effects[i];
        MixerEffectRecord& record = r.effects[i];
        // A Send's wet level is the amount it sends, not a blend, so it gets no dry link.
        if (!record.dsp || e.wetMixLevelIndex == kMixerNoIndex || e.type == kMixerEffectDuckVolume || e.type == kMixerEffectReceive ||
            e.type == kMixerEffectSend)
            continue;
        AudioKit::DSP* input = nullptr;
        AudioKit::DSP* output = nullptr;
        AudioKit::DSPLink* inConnection = nullptr;
        AudioKit::DSPLink* outConnection = nullptr;
        if (!MIXER_KIT(record.dsp->GetInput(0, &input, &inConnection)) || !MIXER_KIT(record.dsp->GetOutput(0, &output, &outConnection)))
            continue;
        // The links are stored separately, and Update tests each for null, so an effect whose dry
        // link could not be added still has its wet link scaled.
        record.wetConnection = outConnection;
        AudioKit::DSPLink* dry = nullptr;
        if (MIXER_KIT(output->AddInput(input, &dry)))
            record.dryConnection = dry;
    }
}
} // namespace

// Shapes the way from a to b for progress t between 0 and 1. With a = -20, b = 0 and t = 0.25,
// type 0 gives -15, type 1 gives -16.875, type 2 gives -18.75 and type 3 gives -10. Type 4 jumps
// as soon as the transition has begun, type 5 only when it is complete.
float EvaluateMixerTransition(int type, float t, float a, float b)
{
    // Returning early keeps equal values exact and avoids infinity minus infinity, which would
    // give NaN. It also spares them the 0 that an unknown type returns.
    if (a == b)
        return b;
    switch (type)
    {
    case 0: return a + t * (b - a);
    case 1:
    {
        const float w = std::clamp(t, 0.0f, 1.0f);
        return a + (3.0f * w * w - 2.0f * w * w * w) * (b - a);
    }
    case 2: return a + t * t * (b - a);
    case 3: return a + std::sqrt(t) * (b - a);
    case 4: return t <= 1e-9f ? a : b;
    case 5: return t < 1.0f ? a : b;
    default: return 0.0f;
    }
}

// Returns null without a system, groups or snapshots, or when the mute group cannot be made; other
// kit failures leave gaps that later code steps over. The runtime keeps a pointer to the constant,
// which must outlive it. The caller ends it with DestroyAudioMixerRuntime.
AudioMixerRuntime* CreateAudioMixerRuntime(const AudioMixerConstant& c, AudioKit::System* system, int startSnapshot, bool suspendEnabled)
{
    if (!system || c.groups.empty() || c.snapshots.empty())
        return nullptr;
    const int snapshotCount = int(c.snapshots.size());
    startSnapshot = std::clamp(startSnapshot, 0, snapshotCount - 1);
    const size_t groupCount = c.groups.size(), effectCount = c.effects.size();

    AudioMixerRuntime* r = new AudioMixerRuntime();
    r->constant = &c;
    r->parameterCount = c.GetParameterCount();
    r->groups.assign(groupCount, nullptr);
    r->tailFaders.assign(groupCount, nullptr);
    // Built at full size and moved in as a whole, because the atomics inside can be neither copied
    // nor moved, which rules out assign with a value or a later resize.
    r->inlineFaderStates = std::vector<FaderState>(groupCount);
    r->tailFaderStates = std::vector<FaderState>(groupCount);
    r->effects = std::vector<MixerEffectRecord>(effectCount);
    r->groupMuted.assign(groupCount, 0);

    if (!MIXER_KIT(system->CreateChannelGroup("MuteGroup", &r->muteGroup)) || !r->muteGroup)
    {
        delete r;
        return nullptr;
    }
    MIXER_KIT(r->muteGroup->SetMute(true));

    int rate = 0, channels = 0;
    if (system->GetSoftwareFormat(&rate, nullptr, &channels, nullptr, nullptr, nullptr) != AudioKit::kOK)
        rate = 0, channels = 0;
    r->outputSampleRate = rate > 0 ? rate : 48000;
    const int outputChannels = channels > 0 ? channels : 8;
    unsigned blockLength = 0;
    // A block length of 0 makes the slices empty, and then no side-chain target gets one.
    if (system->GetDSPBufferSize(&blockLength, nullptr) != AudioKit::kOK)
        blockLength = 0;

    for (size_t g = 0; g < groupCount; ++g)
    {
        FaderState& tail = r->tailFaderStates[g];
        if (g == 0)
        {
            InitFaderState(tail, r->outputSampleRate);
            tail.flags |= kFaderMasterGroup;
        }
        // Every tail starts out applying its group's gain; CreateEffects takes the flag away where
        // an embedded fader does the work.
        tail.flags |= kFaderApplyGain;
        const char* name = GetNthName(c.groupNameBuffer, uint32_t(g));
        if (!MIXER_KIT(system->CreateChannelGroup(name ? name : "", &r->groups[g])))
            r->groups[g] = nullptr;
    }
    // The top group starts under the muted group, so the mixer is silent until
    // AttachToParentChannelGroup gives it another parent.
    if (r->groups[0])
        MIXER_KIT(r->muteGroup->AddGroup(r->groups[0]));
    for (size_t g = 1; g < groupCount; ++g)
    {
        const int32_t parent = c.groups[g].parentConstantIndex;
        if (r->groups[g] && parent >= 0 && size_t(parent) < groupCount && r->groups[size_t(parent)])
            MIXER_KIT(r->groups[size_t(parent)]->AddGroup(r->groups[g]));
    }

    // Side-chain slices, handed out while the area lasts.
    const size_t sliceLength = size_t(outputChannels) * blockLength;
    r->sideChainArea.assign(size_t(c.numSideChainBuffers) * sliceLength, 0.0f);
    uint32_t used = 0;
    for (size_t i = 0; i < effectCount; ++i)
    {
        if (!IsSideChainTarget(c, c.effects[i]))
            continue;
        if (used >= c.numSideChainBuffers || sliceLength == 0)
            continue;
        r->effects[i].sideChainBuffer = r->sideChainArea.data() + size_t(used) * sliceLength;
        r->effects[i].sideChainLength = sliceLength;
        ++used;
    }

    CreateEffects(c, *r, system);

    for (size_t g = 0; g < groupCount; ++g)
    {
        FaderState& tail = r->tailFaderStates[g];
        // Runs after CreateEffects because only then are the flags final. A group with an embedded
        // fader gets no tail fader, except group 0, which keeps one for its master flag.
        if (!(tail.flags & (kFaderApplyGain | kFaderMasterGroup)) || !r->groups[g])
            continue;
        r->tailFaders[g] = CreateInternal(kInternalVUFader, system, &tail, nullptr, 0);
        if (r->tailFaders[g])
        {
            MIXER_KIT(r->tailFaders[g]->SetBypass(true));
            AddToGroup(r->groups[g], r->tailFaders[g]);
        }
    }

    WireWetAndDry(c, *r);

    const SnapshotConstant& first = c.snapshots[0];
    // These only fill the array to its size: at progress 1 the curves above yield the target's
    // values, and a later change of snapshot overwrites them.
    r->transitionStartValues.assign(first.values.begin(), first.values.end());
    r->currentValues.assign(r->parameterCount, 0.0f);
    // Makes every finite value count as changed in the first update, so the units receive the
    // complete start snapshot.
    r->appliedValues.assign(r->parameterCount, kNoOverride);
    r->changed.assign(r->parameterCount, 0);
    r->exposedOverrides.assign(c.exposedParameterNames.size(), kNoOverride);
    r->transitionProgress = 1.0f;
    r->transitionDuration = 0.0f;
    r->targetSnapshot = startSnapshot;

    for (MixerEffectRecord& record : r->effects)
        if (record.dsp)
            MIXER_KIT(record.dsp->SetBypass(false));
    for (AudioKit::DSP* fader : r->tailFaders)
        if (fader)
            MIXER_KIT(fader->SetBypass(false));
    if (suspendEnabled)
        r->tailFaderStates[0].flags |= kFaderSuspendDetector;

    // A duration of 0 puts the progress at 1, so the start snapshot applies at once and not as a
    // fade. The large threshold lies above any detector level below 10000, which leaves the hold
    // to decide about suspending.
    UpdateAudioMixerRuntime(c, *r, system, 0.0f, 10000.0f);
    return r;
}

// Accepts null. Units go before the groups they sit in, and the mute group goes last. The memory
// the units work on belongs to the runtime, so it is freed only after they are released and the
// kit has been updated.
void DestroyAudioMixerRuntime(AudioMixerRuntime* r, AudioKit::System* system)
{
    if (!r)
        return;
    for (MixerEffectRecord& record : r->effects)
        if (record.dsp)
            MIXER_KIT(record.dsp->Release());
    for (size_t g = r->groups.size(); g-- > 0;)
    {
        if (r->tailFaders[g])
            MIXER_KIT(r->tailFaders[g]->Release());
        if (r->groups[g])
            MIXER_KIT(r->groups[g]->Release());
    }
    if (r->muteGroup)
        MIXER_KIT(r->muteGroup->Release());
    if (system)
        MIXER_KIT(system->Update());
    delete r;
}

// Call once per frame with the time passed. Values are settled completely before any is pushed,
// and the suspend decision comes last.
void UpdateAudioMixerRuntime(const AudioMixerConstant& c, AudioMixerRuntime& r, AudioKit::System* system, float deltaTime, float threshold)
{
    r.kitCallsLastUpdate = 0;
    // With a duration of 0.5 and a step of 0.1, progress grows by 0.2 and the transition is
    // complete after five updates.
    if (r.transitionDuration > 0.0f)
        r.transitionProgress += deltaTime / r.transitionDuration;
    else
        r.transitionProgress = 1.0f;
    r.transitionProgress = std::min(r.transitionProgress, 1.0f);

    const SnapshotConstant& target = c.snapshots[size_t(r.targetSnapshot)];
    const float t = r.transitionProgress;
    for (uint32_t i = 0; i < r.parameterCount; ++i)
        r.currentValues[i] = EvaluateMixerTransition(target.defaultTransitionType, t, r.transitionStartValues[i], target.values[i]);
    for (size_t k = 0; k < target.transitionIndices.size(); ++k)
    {
        const uint32_t i = target.transitionIndices[k];
        // Replaces the default curve's result for parameters with a curve of their own, starting
        // again from the same start value.
        r.currentValues[i] = EvaluateMixerTransition(int(target.transitionTypes[k]), t, r.transitionStartValues[i], target.values[i]);
    }
    for (size_t x = 0; x < r.exposedOverrides.size(); ++x)
        if (r.exposedOverrides[x] != kNoOverride)
            r.currentValues[c.exposedParameterIndices[x]] = r.exposedOverrides[x];
    // A NaN (set by a script or stored) is pushed once, as any value is:
    // compared with itself it would count as changed, and the kit would be
    // asked, and refuse it, every frame.
    for (uint32_t i = 0; i < r.parameterCount; ++i)
    {
        const float current = r.currentValues[i], applied = r.appliedValues[i];
        r.changed[i] = current != applied && !(std::isnan(current) && std::isnan(applied));
    }

    for (size_t g = 0; g < c.groups.size(); ++g)
    {
        const GroupConstant& group = c.groups[g];
        AudioKit::ChannelGroup* cg = r.groups[g];
        if (r.changed[group.volumeIndex])
        {
            const float gain = MixerDecibelsToGain(r.currentValues[group.volumeIndex]);
            // Both faders are offered the gain, but only one flagged to apply it takes it.
            FaderState* states[] = {&r.tailFaderStates[g], &r.inlineFaderStates[g]};
            for (FaderState* s : states)
                if (s->flags & kFaderApplyGain)
                {
                    s->targetGain.store(gain, std::memory_order_relaxed);
                    if (cg)
                    {
                        ++r.kitCallsLastUpdate;
                        MIXER_KIT(cg->SetAudibilityFactor(gain));
                    }
                }
        }
        if (r.changed[group.pitchIndex] && cg)
        {
            ++r.kitCallsLastUpdate;
            MIXER_KIT(cg->SetPitch(r.currentValues[group.pitchIndex]));
        }
    }

    for (size_t i = 0; i < c.effects.size(); ++i)
    {
        const EffectConstant& e = c.effects[i];
        MixerEffectRecord& record = r.effects[i];
        if (!record.dsp)
            continue;
        if (e.wetMixLevelIndex != kMixerNoIndex && r.changed[e.wetMixLevelIndex])
        {
            // A Send has neither link, so for it this gain is only the level its processing ramps
            // to. For a blended effect, a gain of 0.25 sets the wet link to 0.25 and the dry one
            // to 0.75.
            record.wetGain = MixerDecibelsToGain(r.currentValues[e.wetMixLevelIndex]);
            if (record.wetConnection)
            {
                ++r.kitCallsLastUpdate;
                MIXER_KIT(record.wetConnection->SetMix(record.wetGain));
            }
            // The dry path carries the preceding effect's finished output, so
            // it is scaled by this effect's dry share alone.
            if (record.dryConnection)
            {
                ++r.kitCallsLastUpdate;
                MIXER_KIT(record.dryConnection->SetMix(1.0f - record.wetGain));
            }
            ApplyBypass(r, e, record, BypassRule(c, e, record.wetGain));
        }
        else if (record.bypassPending)
            ApplyBypass(r, e, record, BypassRule(c, e, record.wetGain));
        for (size_t k = 0; k < e.parameterIndices.size(); ++k)
        {
            const uint32_t p = e.parameterIndices[k];
            if (!r.changed[p])
                continue;
            ++r.kitCallsLastUpdate;
            const AudioKit::Result result = record.dsp->SetParameter(int(k), r.currentValues[p]);
            // The kit's refusal of an invalid float such as NaN is passed over without a message;
            // other failures are printed.
            if (result != AudioKit::kErrInvalidFloat)
                MIXER_KIT(result);
        }
    }
    // Also covers values whose push failed or whose unit is null, so they are tried again only
    // when they next change.
    r.appliedValues = r.currentValues;

    if (IsChannelGroupPlaying(r.groups[0]))
        SetSuspended(r, false);
    else
    {
        FaderState& master = r.tailFaderStates[0];
        if ((master.flags & kFaderSuspendDetector) && threshold > master.detectorLevel.load(std::memory_order_relaxed) &&
            FaderHold(master) == 0)
        {
            // The -1 marks the mixer as suspended. As it is not 0, the test above fails on the
            // following updates and the mixer is not suspended over and over.
            RequestFaderHold(master, -1);
            SetSuspended(r, true);
        }
    }
}

// Switches the head unit of the top group on or off. Does nothing if the group or its head is not
// there.
void SetSuspended(AudioMixerRuntime& r, bool suspend)
{
    AudioKit::DSP* head = nullptr;
    if (!r.groups[0] || r.groups[0]->GetDSPHead(&head) != AudioKit::kOK || !head)
        return;
    bool active = false;
    MIXER_KIT(head->GetActive(&active));
    // While something plays, each update renews the hold to one second of frames, 48000 at a rate
    // of 48000. Echoes and other tails thus get that long after the last channel ends before
    // suspending is considered.
    if (active && !suspend)
        RequestFaderHold(r.tailFaderStates[0], r.outputSampleRate);
    MIXER_KIT(head->SetActive(!suspend));
}

bool IsSuspended(const AudioMixerRuntime& r)
{
    AudioKit::DSP* head = nullptr;
    // Starts as true so that a missing group or head reads as not suspended.
    bool active = true;
    if (r.groups[0] && r.groups[0]->GetDSPHead(&head) == AudioKit::kOK && head)
        head->GetActive(&active);
    return !active;
}

// Searches the group's own channels, then its child groups by recursion, and stops at the first
// one playing. Null groups and failed queries count as silent.
bool IsChannelGroupPlaying(AudioKit::ChannelGroup* group)
{
    if (!group)
        return false;
    int channels = 0;
    if (group->GetNumChannels(&channels) == AudioKit::kOK)
        for (int i = 0; i < channels; ++i)
        {
            AudioKit::Channel* channel = nullptr;
            bool playing = false;
            if (group->GetChannel(i, &channel) == AudioKit::kOK && channel && channel->IsPlaying(&playing) == AudioKit::kOK && playing)
                return true;
        }
    int count = 0;
    if (group->GetNumGroups(&count) != AudioKit::kOK)
        return false;
    for (int i = 0; i < count; ++i)
    {
        AudioKit::ChannelGroup* child = nullptr;
        if (group->GetGroup(i, &child) == AudioKit::kOK && IsChannelGroupPlaying(child))
            return true;
    }
    return false;
}

// A new target starts from the values as they stand, overrides included, so changing course in
// mid-transition causes no jump. The same target keeps its progress and only changes speed:
// halfway through, a new duration of 4 leaves 2 to go. The snapshot must be a valid index, since
// Update uses it directly.
void TransitionToSnapshot(AudioMixerRuntime& r, int snapshot, float duration)
{
    if (snapshot != r.targetSnapshot)
    {
        r.transitionStartValues = r.currentValues;
        r.transitionProgress = 0.0f;
        r.targetSnapshot = snapshot;
    }
    r.transitionDuration = duration;
}

// Only stores the value; the next update pushes it. An index out of range is ignored, and minus
// infinity removes the override.
void SetExposedParameter(AudioMixerRuntime& r, int index, float value)
{
    if (index >= 0 && size_t(index) < r.exposedOverrides.size())
        r.exposedOverrides[size_t(index)] = value;
}

void ClearExposedParameter(AudioMixerRuntime& r, int index) { SetExposedParameter(r, index, kNoOverride); }

void ClearAllExposedParameters(AudioMixerRuntime& r) { std::fill(r.exposedOverrides.begin(), r.exposedOverrides.end(), kNoOverride); }

// A value just set is returned at once. After a clear, the overridden value is still returned
// until the next update recomputes it. A bad index gives minus infinity.
float GetExposedParameter(const AudioMixerConstant& c, const AudioMixerRuntime& r, int index)
{
    if (index < 0 || size_t(index) >= r.exposedOverrides.size())
        return kNoOverride;
    const float o = r.exposedOverrides[size_t(index)];
    return o != kNoOverride ? o : r.currentValues[c.exposedParameterIndices[size_t(index)]];
}

// Tells the caller where to route a sound: a muted group answers with the mute group. Null means
// the GUID is unknown or the group could not be created.
AudioKit::ChannelGroup* GetRuntimeGroupChannelGroup(const AudioMixerConstant& c, const AudioMixerRuntime& r, const GUID& guid)
{
    const int g = FindGroupByGUID(c, guid);
    if (g < 0)
        return nullptr;
    return r.groupMuted[size_t(g)] ? r.muteGroup : r.groups[size_t(g)];
}

void AttachToParentChannelGroup(AudioMixerRuntime& r, AudioKit::ChannelGroup* parent)
{
    if (parent && r.groups[0])
        MIXER_KIT(parent->AddGroup(r.groups[0]));
}

// Changes what later lookups of the group return and tells its effects through their state flags.
// It neither mutes the kit group nor moves sounds already routed to it.
void SetGroupMute(const AudioMixerConstant& c, AudioMixerRuntime& r, int group, bool muted)
{
    if (group < 0 || size_t(group) >= r.groupMuted.size())
        return;
    r.groupMuted[size_t(group)] = muted;
    for (size_t i = 0; i < c.effects.size(); ++i)
    {
        const EffectConstant& e = c.effects[i];
        if (e.groupConstantIndex != uint32_t(group) || e.type < 0 || !r.effects[i].dsp)
            continue;
        void* user = nullptr;
        // Units without user data have no instance state to flag and are skipped.
        if (MIXER_KIT(r.effects[i].dsp->GetUserData(&user)) && user)
        {
            EffectInstanceState* state = static_cast<EffectInstanceState*>(user);
            state->flags = muted ? (state->flags | kEffectStateGroupMuted) : (state->flags & ~uint32_t(kEffectStateGroupMuted));
        }
    }
}

// Update looks at bypass only when a wet level changes or a Send is still fading, so a change to
// the bypass flags in the constant needs this call to take effect. It uses the wet gains of the
// last update.
void ApplyEffectBypass(const AudioMixerConstant& c, AudioMixerRuntime& r)
{
    for (size_t i = 0; i < c.effects.size(); ++i)
        if (r.effects[i].dsp)
            ApplyBypass(r, c.effects[i], r.effects[i], BypassRule(c, c.effects[i], r.effects[i].wetGain));
}
