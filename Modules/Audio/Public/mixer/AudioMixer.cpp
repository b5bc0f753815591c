/*
 * Builds the runtime graph of a mixer asset on demand and passes playback calls to it. The asset
 * data sits in a constant, loaded or built; ConstantUsable checks it, and EnsureInitialized makes
 * the runtime from it on first use, starting at the start snapshot, then applies mute, solo and
 * effect bypass and connects the output. Calls that need the runtime return quietly when audio is
 * off and log an error when it cannot be built. Groups and snapshots are small assets holding an
 * id and a reference to their mixer. Releasing the runtime is not final: the next use builds it
 * again.
 */
#include "Modules/Audio/Public/mixer/AudioMixer.h"

#include <cmath>
#include <limits>
#include <unordered_set>

#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/mixer/AudioMixerRuntime.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

TypeRecord AudioMixer::s_TypeRecord;
TypeRecord AudioMixerGroup::s_TypeRecord;
TypeRecord AudioMixerSnapshot::s_TypeRecord;

namespace
{
const char kAudioMixerFile[] = "Modules/Audio/Public/mixer/AudioMixer";
const float kMinusInfinity = -std::numeric_limits<float>::infinity();
// The longest chain of mixers routed into one another that is followed.
const int kMaxRoutingDepth = 64;
// Groups and snapshots that awake with this bit set get a new id; otherwise they keep the one they
// already hold.
const int kCreatedFromCodeAwakeBit = 4;

void Error(const core::string& text, int instanceID = 0)
{
    LogMessage(text.c_str(), 0, kAudioMixerFile, __LINE__, kLogModeError, instanceID, 0, nullptr);
}

void NotInitialized(const AudioMixer* mixer) { Error("Mixer is not initialized", mixer->GetInstanceID()); }

namespace audio_mixer_local
{
AudioManager* Manager() { return GetAudioManagerPtr(); }
} // namespace audio_mixer_local
} // namespace

// ---------------------------------------------------------------- groups and snapshots

void AudioMixerGroup::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<AudioMixerGroup>("AudioMixerGroup", "", 273, 0);
    desc.init.module = "Audio";
    GetTypeRegistry().RegisterType(desc);
}

AudioMixerGroup::AudioMixerGroup(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
AudioMixerGroup::~AudioMixerGroup() = default;

template<class TransferFunction>
void AudioMixerGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_AudioMixer);
    TRANSFER(m_GroupID);
    TRANSFER(m_Children);
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(AudioMixerGroup);

void AudioMixerGroup::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    if (int(mode) & kCreatedFromCodeAwakeBit)
        CreateGUID(m_GroupID.value);
}

AudioMixer* AudioMixerGroup::GetAudioMixer() const { return m_AudioMixer; }
void AudioMixerGroup::SetAudioMixer(AudioMixer* mixer) { m_AudioMixer = PPtr<AudioMixer>(mixer ? mixer->GetInstanceID() : 0); }

void AudioMixerSnapshot::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<AudioMixerSnapshot>("AudioMixerSnapshot", "", 272, 0);
    desc.init.module = "Audio";
    GetTypeRegistry().RegisterType(desc);
}

AudioMixerSnapshot::AudioMixerSnapshot(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
AudioMixerSnapshot::~AudioMixerSnapshot() = default;

template<class TransferFunction>
void AudioMixerSnapshot::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_AudioMixer);
    TRANSFER(m_SnapshotID);
}

IMPLEMENT_OBJECT_SERIALIZE(AudioMixerSnapshot);

void AudioMixerSnapshot::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    if (int(mode) & kCreatedFromCodeAwakeBit)
        CreateGUID(m_SnapshotID.value);
}

AudioMixer* AudioMixerSnapshot::GetAudioMixer() const { return m_AudioMixer; }
void AudioMixerSnapshot::SetAudioMixer(AudioMixer* mixer) { m_AudioMixer = PPtr<AudioMixer>(mixer ? mixer->GetInstanceID() : 0); }

// ---------------------------------------------------------------- the mixer

void AudioMixer::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<AudioMixer>("AudioMixer", "", 240, 0);
    desc.init.module = "Audio";
    GetTypeRegistry().RegisterType(desc);
}

AudioMixer::AudioMixer(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode), m_MixerNode(this) {}

// Destroys a runtime that is still there; ReleaseRuntime sets the pointer to null, so one released
// earlier is not destroyed twice. The manager may be gone by now, and the kit system is then
// passed as null.
AudioMixer::~AudioMixer()
{
    if (m_Runtime)
        DestroyAudioMixerRuntime(m_Runtime, audio_mixer_local::Manager() ? audio_mixer_local::Manager()->GetKitSystem() : nullptr);
}

template<class TransferFunction>
void AudioMixer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_OutputGroup);
    TRANSFER(m_MasterGroup);
    TRANSFER(m_Snapshots);
    transfer.Align();
    TRANSFER(m_StartSnapshot);
    TRANSFER(m_SuspendThreshold);
    TRANSFER(m_EnableSuspend);
    transfer.Align();
    TRANSFER(m_UpdateMode);
    transfer.Align();
    // The first read into a mixer without data makes a fresh constant to fill, and clears the
    // flags so that ConstantUsable checks it.
    if (transfer.IsReading() && !m_Constant)
    {
        m_Constant.reset(new AudioMixerConstant());
        m_ConstantChecked = m_ConstantInvalid = false;
    }
    if (m_Constant)
        transfer.Transfer(*m_Constant, "m_MixerConstant");
    else
    {
        if (transfer.IsWriting())
            Error(FormatString("Unable to generate valid runtime data for serialization of AudioMixer: %s.", GetName()), GetInstanceID());
        // A blank constant is transferred in place of the missing one, so the field still takes
        // its place in the data.
        AudioMixerConstant empty;
        transfer.Transfer(empty, "m_MixerConstant");
    }
}

IMPLEMENT_OBJECT_SERIALIZE(AudioMixer);

void AudioMixer::Reset()
{
    Super::Reset();
    m_SuspendThreshold = -80.0f;
    m_EnableSuspend = true;
}

void AudioMixer::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    if (AudioManager* m = audio_mixer_local::Manager())
        m->AddMixer(this);
}

// A start snapshot that is unset or does not resolve falls back to the first in the list, or to
// none when the list is empty.
void AudioMixer::CheckConsistency()
{
    Super::CheckConsistency();
    AudioMixerSnapshot* start = m_StartSnapshot;
    if (!start)
        m_StartSnapshot = m_Snapshots.empty() ? PPtr<AudioMixerSnapshot>() : m_Snapshots[0];
}

void AudioMixer::CleanupBeforeDestroy()
{
    ReleaseRuntimeAndConstant();
    m_MixerNode.Unlink();
    Super::CleanupBeforeDestroy();
}

// The old runtime is dropped first, since it was built from the constant being replaced. The next
// use builds a new one; after a null constant, ConstantUsable first asks BuildMixerConstant for
// data.
void AudioMixer::SetConstant(std::unique_ptr<AudioMixerConstant> constant)
{
    ReleaseRuntime();
    m_Constant = std::move(constant);
    m_ConstantChecked = m_ConstantInvalid = false;
}

void AudioMixer::SetOutputGroup(AudioMixerGroup* group) { m_OutputGroup = PPtr<AudioMixerGroup>(group ? group->GetInstanceID() : 0); }
void AudioMixer::SetMasterGroup(AudioMixerGroup* group) { m_MasterGroup = PPtr<AudioMixerGroup>(group ? group->GetInstanceID() : 0); }
void AudioMixer::SetStartSnapshot(AudioMixerSnapshot* snapshot)
{
    m_StartSnapshot = PPtr<AudioMixerSnapshot>(snapshot ? snapshot->GetInstanceID() : 0);
}

bool AudioMixer::AudioOff() const
{
    AudioManager* m = audio_mixer_local::Manager();
    return !m || m->IsAudioDisabled() || !m->GetKitSystem();
}

// The constant comes from a file: checked once before the first runtime is
// built from it; a broken one counts as none.
bool AudioMixer::ConstantUsable()
{
    if (!m_Constant)
    {
        if (AudioMixerConstant* built = BuildMixerConstant())
            m_Constant.reset(built);
        m_ConstantChecked = m_ConstantInvalid = false;
    }
    if (!m_Constant)
        return false;
    // The result is remembered, so a broken constant is reported once and then refused without
    // another check until the flags are cleared.
    if (!m_ConstantChecked)
    {
        m_ConstantChecked = true;
        core::string reason;
        m_ConstantInvalid = !ValidateAudioMixerConstant(*m_Constant, &reason);
        if (m_ConstantInvalid)
            Error(FormatString("The mixer data of AudioMixer %s is invalid and is ignored: %s.", GetName(), reason.c_str()), GetInstanceID());
    }
    return !m_ConstantInvalid;
}

AudioMixer* AudioMixer::GetOutputMixer() const
{
    AudioMixerGroup* group = m_OutputGroup;
    return group ? group->GetAudioMixer() : nullptr;
}

bool AudioMixer::OutputsInto(const AudioMixer* mixer) const
{
    AudioMixerGroup* group = m_OutputGroup;
    return group && mixer && group->GetAudioMixerID() == mixer->GetInstanceID();
}

// Answers 0, the first snapshot, for a null snapshot, an unusable constant and an unknown name;
// only the unknown name is logged here. The match is by name, so a snapshot object and its entry
// in the constant must carry the same one.
int AudioMixer::FindSnapshotIndex(AudioMixerSnapshot* snapshot)
{
    if (!ConstantUsable() || !snapshot)
        return 0;
    const int index = FindSnapshotByNameHash(*m_Constant, snapshot->GetName());
    if (index < 0)
    {
        Error(FormatString("Snapshot name does not exist: %s", snapshot->GetName()), GetInstanceID());
        return 0;
    }
    return index;
}

int AudioMixer::GetStartSnapshotIndex()
{
    AudioMixerSnapshot* start = m_StartSnapshot;
    return FindSnapshotIndex(start);
}

bool AudioMixer::EnsureInitialized()
{
    if (m_Runtime)
        return true;
    if (AudioOff() || !ConstantUsable())
        return false;
    // The pointer is set before the steps below because they depend on it: ApplyMuteAndSolo calls
    // ReconnectOutputs, which calls this method again and must get true at once rather than build
    // a second runtime.
    m_Runtime = CreateAudioMixerRuntime(*m_Constant, audio_mixer_local::Manager()->GetKitSystem(), GetStartSnapshotIndex(), m_EnableSuspend);
    if (!m_Runtime)
        return false;
    RuntimeCreated();
    ApplyMuteAndSolo();
    if (m_Runtime)
        ApplyEffectBypass(*m_Constant, *m_Runtime);
    return m_Runtime != nullptr;
}

// Once one group is soloed, mute flags no longer count: a group is left unmuted if it or a group
// above it is soloed. With Music soloed, its child Drums stays on and a separate Voice group is
// muted. Without any solo, a group is muted when it or a group above it has the mute flag, so
// muting the master mutes them all.
void AudioMixer::ApplyMuteAndSolo()
{
    const AudioMixerConstant& c = *m_Constant;
    bool solo = false;
    for (const GroupConstant& g : c.groups)
        solo = solo || g.solo;
    // The constant was validated: every parent chain ends at the master.
    for (size_t j = 0; j < c.groups.size(); ++j)
    {
        bool soloOnPath = false, muteOnPath = false;
        for (int32_t at = int32_t(j); at >= 0; at = c.groups[size_t(at)].parentConstantIndex)
        {
            soloOnPath = soloOnPath || c.groups[size_t(at)].solo;
            muteOnPath = muteOnPath || c.groups[size_t(at)].mute;
        }
        SetGroupMute(c, *m_Runtime, int(j), solo ? !soloOnPath : muteOnPath);
    }
    // The target reconnects first, so that its own route is in place before this mixer attaches to
    // it.
    if (AudioMixer* target = GetOutputMixer())
        if (target != this)
            target->ReconnectOutputs();
    ReconnectOutputs();
    if (AudioManager* m = audio_mixer_local::Manager())
        m->ReconnectOutputsTo(this);
}

// A transition of zero length. SnapshotApplied runs only when a runtime exists, so not after a
// failed build.
void AudioMixer::ApplySnapshot(PPtr<AudioMixerSnapshot> snapshot)
{
    TransitionToSnapshot(snapshot, 0.0f);
    if (m_Runtime)
        SnapshotApplied(snapshot);
}

// A null or unknown snapshot leads to the first one, because FindSnapshotIndex answers 0 for it.
void AudioMixer::TransitionToSnapshot(AudioMixerSnapshot* snapshot, float duration)
{
    if (AudioOff())
        return;
    if (!EnsureInitialized())
    {
        NotInitialized(this);
        return;
    }
    ::TransitionToSnapshot(*m_Runtime, FindSnapshotIndex(snapshot), duration);
}

// Clears the exposed parameters first, then jumps to the start snapshot; the update with zero
// elapsed time runs a step at once instead of leaving it to the next regular update.
void AudioMixer::ResetToStartSnapshot()
{
    if (AudioOff())
        return;
    if (m_Runtime)
        ::ClearAllExposedParameters(*m_Runtime);
    ApplySnapshot(m_StartSnapshot);
    Update(0.0f);
}

void AudioMixer::ClearAllExposedParameters()
{
    if (m_Runtime)
        ::ClearAllExposedParameters(*m_Runtime);
}

bool AudioMixer::SetFloat(const char* name, float value)
{
    if (AudioOff())
        return false;
    if (!EnsureInitialized())
    {
        NotInitialized(this);
        return false;
    }
    // Refused without a message and before the name is looked up, so an unknown name gives no
    // warning in that case. ClearFloat and GetFloat do not ask this.
    if (!AllowsParameterChanges())
        return false;
    const int index = FindExposedParameter(*m_Constant, name);
    if (index < 0)
    {
        LogMessage(FormatString("Exposed name does not exist: %s", name ? name : "").c_str(), 0, kAudioMixerFile, __LINE__, kLogModeWarning,
                   GetInstanceID(), 0, nullptr);
        return false;
    }
    SetExposedParameter(*m_Runtime, index, value);
    return true;
}

bool AudioMixer::ClearFloat(const char* name)
{
    if (AudioOff())
        return false;
    if (!EnsureInitialized())
    {
        NotInitialized(this);
        return false;
    }
    const int index = FindExposedParameter(*m_Constant, name);
    if (index < 0)
    {
        LogMessage(FormatString("Exposed name does not exist: %s", name ? name : "").c_str(), 0, kAudioMixerFile, __LINE__, kLogModeWarning,
                   GetInstanceID(), 0, nullptr);
        return false;
    }
    ClearExposedParameter(*m_Runtime, index);
    return true;
}

bool AudioMixer::GetFloat(const char* name, float& value)
{
    if (AudioOff())
        return false;
    if (!EnsureInitialized())
    {
        NotInitialized(this);
        return false;
    }
    const int index = FindExposedParameter(*m_Constant, name);
    if (index < 0)
    {
        LogMessage(FormatString("Exposed name does not exist: %s", name ? name : "").c_str(), 0, kAudioMixerFile, __LINE__, kLogModeWarning,
                   GetInstanceID(), 0, nullptr);
        return false;
    }
    const float v = GetExposedParameter(*m_Constant, *m_Runtime, index);
    // Minus infinity stands for no value: the caller gets false and its variable keeps what it
    // held.
    if (v == kMinusInfinity)
        return false;
    value = v;
    return true;
}

AudioKit::ChannelGroup* AudioMixer::GetGroupChannelGroup(const GUID& group)
{
    if (AudioOff())
        return nullptr;
    if (!EnsureInitialized())
    {
        NotInitialized(this);
        return nullptr;
    }
    return GetRuntimeGroupChannelGroup(*m_Constant, *m_Runtime, group);
}

void AudioMixer::ConnectOutput()
{
    if (AudioOff())
        return;
    if (!EnsureInitialized())
    {
        NotInitialized(this);
        return;
    }
    AudioManager* m = audio_mixer_local::Manager();
    AudioKit::ChannelGroup* target = m->GetChannelGroup_FX_UseVolume();
    if (AudioMixerGroup* group = m_OutputGroup)
    {
        // A routing chain that comes back to this mixer would make the kit
        // graph a loop: such an output goes to the device instead.
        bool cycle = false;
        // If A outputs to B and B to A, the walk from A meets B, then A, and reports a cycle. A
        // loop further on that never includes this mixer, such as A to B to C to B, is ended by
        // the depth limit: at 64 steps the output counts as invalid too.
        int depth = 0;
        for (AudioMixer* next = group->GetAudioMixer(); next && !cycle && depth < kMaxRoutingDepth; next = next->GetOutputMixer(), ++depth)
            cycle = next == this;
        AudioMixer* owner = group->GetAudioMixer();
        AudioKit::ChannelGroup* found = (!cycle && depth < kMaxRoutingDepth && owner) ? owner->GetGroupChannelGroup(group->GetGroupID()) : nullptr;
        if (found)
            target = found;
        else
            Error(FormatString("Invalid AudioMixerGroup output for mixer: %s, routing directly to device output.", GetName()), GetInstanceID());
    }
    // Asking the owner for its group may have built that mixer and reconnected others, so the
    // runtime is tested again.
    if (m_Runtime)
        AttachToParentChannelGroup(*m_Runtime, target);
}

// Builds the runtime when needed: a mixer starting before the mixer it is
// routed into reconnects that one first.
void AudioMixer::ReconnectOutputs()
{
    if (AudioOff())
        return;
    if (!EnsureInitialized())
    {
        NotInitialized(this);
        return;
    }
    ConnectOutput();
    if (AudioManager* m = audio_mixer_local::Manager())
        m->ReconnectOutputsTo(this);
}

// Wakes this mixer and then each mixer down its output route, since the sound passes through them
// in turn. The visited set ends the walk on a routing loop: A to B to A stops when A comes up
// again. A mixer that cannot be built ends it too, leaving those already woken awake.
void AudioMixer::WakeUp()
{
    std::unordered_set<const AudioMixer*> visited;
    for (AudioMixer* mixer = this; mixer && !AudioOff() && visited.insert(mixer).second; mixer = mixer->GetOutputMixer())
    {
        if (!mixer->EnsureInitialized())
        {
            NotInitialized(mixer);
            return;
        }
        SetSuspended(*mixer->m_Runtime, false);
    }
}

void AudioMixer::Update(float deltaTime)
{
    if (AudioOff())
        return;
    if (!EnsureInitialized())
    {
        NotInitialized(this);
        return;
    }
    // The flag was also passed in when the runtime was made; here, suspension switched off shows
    // as a threshold of zero.
    const float threshold = m_EnableSuspend ? MixerDecibelsToPower(m_SuspendThreshold) : 0.0f;
    UpdateAudioMixerRuntime(*m_Constant, *m_Runtime, audio_mixer_local::Manager()->GetKitSystem(), deltaTime, threshold);
}

// Keeps the constant, so the next call that needs the runtime can build it again. The manager may
// already be gone, and the kit system is then passed as null.
void AudioMixer::ReleaseRuntime()
{
    if (!m_Runtime)
        return;
    AudioManager* m = audio_mixer_local::Manager();
    DestroyAudioMixerRuntime(m_Runtime, m ? m->GetKitSystem() : nullptr);
    m_Runtime = nullptr;
}

void AudioMixer::ReleaseRuntimeAndConstant()
{
    ReleaseRuntime();
    m_Constant.reset();
    m_ConstantChecked = m_ConstantInvalid = false;
    // Mixers routed into this one let go of their graphs only: they build
    // them again on next use, then play to the device output.
    if (AudioManager* m = audio_mixer_local::Manager())
        m->ReleaseDependentMixers(this);
}

void RegisterAudioMixerClasses()
{
    AudioMixer::RegisterClass();
    AudioMixerGroup::RegisterClass();
    AudioMixerSnapshot::RegisterClass();
}
