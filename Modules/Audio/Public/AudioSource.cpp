/*
 * Plays a clip, a script filter or video audio on kit channels and keeps those channels in step
 * with the component's settings. A channel feeds the dry group, which normally runs into the wet
 * group and on to the output mixer group or a default group; filters and the spatializer are DSPs
 * placed on these two groups. Most setters just store a value: UpdateParameterCache derives the
 * working numbers into m_Cache, and ApplyCacheToChannel then writes them to a channel, so the two
 * must run in that order. Groups have to exist before a channel is attached, and Cleanup releases
 * them again.
 */
#include "Modules/Audio/Public/AudioSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioKitReport.h"
#include "Modules/Audio/Public/AudioScriptBindings.h"
#include "Modules/Audio/Public/VideoAudioData.h"
#include "Modules/Audio/Public/mixer/AudioMixer.h"
#include "Modules/Audio/Public/AudioEffectPlugins.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Dynamics/PhysicsModule.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Transform/Transform.h"

TypeRecord AudioSource::s_TypeRecord;

namespace
{
const char kAudioSourceFile[] = "Modules/Audio/Public/AudioSource";

// A curve with a single key acts as a constant: EvaluateCurve returns that key's value whatever
// the distance.
void OneKey(AnimationCurve& curve, float value)
{
    AnimationCurve::Keyframe key(0.0f, value);
    curve.Assign(&key, &key + 1);
}

namespace audio_source_local
{
// Play and CreateVideoAudioOutput dereference the manager and its kit system unchecked after this
// has returned true, so all three conditions must stay part of the test.
bool AudioEnabled()
{
    AudioManager* m = GetAudioManagerPtr();
    return m && !m->IsAudioDisabled() && m->GetKitSystem();
}
} // namespace audio_source_local

void Plain(const char* text, int instanceID)
{
    LogMessage(text, 0, kAudioSourceFile, __LINE__, kLogModeLog, instanceID, 0, nullptr);
}

// A clamp passes NaN through to the mix, so a setter refuses it, as the
// pitch setter does.
bool RefusedNaN(float value, const char* what, const char* setter, int instanceID)
{
    // True means refused and logged: the setter must return at once and keep its old value.
    if (!std::isnan(value))
        return false;
    Plain(FormatString("Attempt to set %s to NaN value in AudioSource::%s ignored!", what, setter).c_str(), instanceID);
    return true;
}

// Stored or animated values are clamped in place; NaN takes the default.
float ClampOrDefault(float value, float lo, float hi, float fallback)
{
    // Infinity is not NaN and ends on a bound: a volume of plus infinity becomes 1, while a NaN
    // volume takes the fallback.
    return std::isnan(value) ? fallback : std::clamp(value, lo, hi);
}
} // namespace

namespace
{
// A filter component added beside the source joins its chain.
void OnDidAddComponentMessage(void* receiver, int, MessageData&) { static_cast<AudioSource*>(receiver)->ApplyFilters(); }
}

void AudioSource::InitializeClass()
{
    // Set once for the type, not per object. The message reaches ApplyFilters for any added
    // component, which is harmless for one without a filter because the chain is simply rebuilt.
    GetMessageHandler().SetMessageCallback(TypeOf<AudioSource>(), kDidAddComponent, &OnDidAddComponentMessage,
                                           TypeOf<Velmo::Component>());
}

void AudioSource::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<AudioSource>("AudioSource", "", 82, kTypeIsSealed);
    desc.init.module = "Audio";
    desc.initCallback = &AudioSource::InitializeClass;
    GetTypeRegistry().RegisterType(desc);
}

AudioSource::AudioSource(MemLabelId label, ObjectCreationMode mode)
    : AudioBehaviour(label, mode), m_PlayingNode(this)
{
    // The intrusive node leads back to its source, so whoever walks the schedule list can find the
    // source from the node.
    m_ScheduledNode.node.owner = this;
    // Version 1 data has no pan level curve and so keeps this 1, fully 3D, until CheckConsistency
    // lowers it for a clip that is not legacy 3D. Reset ends at 0 instead, since it empties the
    // curve and lets CheckConsistency fill it.
    OneKey(m_PanLevelCurve, 1.0f);
    OneKey(m_SpreadCurve, 0.0f);
    OneKey(m_ReverbZoneMixCurve, 1.0f);
    m_Cache.sourceMatrix.SetIdentity();
    m_Cache.listenerMatrix.SetIdentity();
}

AudioSource::~AudioSource() = default;

namespace
{
// The roll-off of the first stored form as a custom curve over distance:
// volume V falling with factor R, limited to [a, b], out to distance M.
void BuildLegacyRolloffCurve(AnimationCurve& curve, float V, float a, float b, float R, float M)
{
    // With V = 1 and R = 0.1 the divisor at distance 11 is 2, giving 0.5; at distance 0 it is 0.9,
    // giving 1.11, which the upper limit cuts. A steep R can make the divisor zero or negative
    // close to the source (R = 2 at distance 0 gives -1), and then V itself is used.
    auto vol = [&](float d) {
        const float divisor = (d - 1.0f) * R + 1.0f;
        const float v = divisor > 0.0f ? V / divisor : V;
        // The lower limit is applied last, so stored limits that cross give a. std::clamp would be
        // undefined for them.
        return std::max(std::min(v, b), a);
    };
    std::vector<AnimationCurve::Keyframe> keys;
    keys.push_back(AnimationCurve::Keyframe(0.0f, vol(0.0f)));
    // Key distances double, since the fall-off is steep near the source and flat far away: 0.1,
    // 0.2, 0.4 and so on. For M = 500 the last one is 409.6, which makes 13 keys between the two
    // end keys.
    for (float t = 0.1f; t < M; t *= 2.0f)
    {
        // The slopes are differences over a tenth of the key's distance, taken separately on each
        // side, so a bend where the volume meets a limit is kept rather than smoothed.
        const float h = t / 10.0f;
        AnimationCurve::Keyframe key(t, vol(t));
        key.inSlope = (vol(t) - vol(t - h)) / h;
        key.outSlope = (vol(t + h) - vol(t)) / h;
        keys.push_back(key);
    }
    keys.push_back(AnimationCurve::Keyframe(M, vol(M)));
    curve.Assign(keys.data(), keys.data() + keys.size());
}
} // namespace

template<class TransferFunction>
void AudioSource::TransferVersion1(TransferFunction& transfer)
{
    // The limits and the factor have no members of their own; they are read into locals and live
    // on only in the curve built from them.
    float minVolume = 0.0f, maxVolume = 1.0f, rolloffFactor = 0.1f;
    transfer.Transfer(m_AudioClip, "m_audioClip");
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Pitch, "m_Pitch");
    transfer.Transfer(minVolume, "m_MinVolume");
    transfer.Transfer(maxVolume, "m_MaxVolume");
    transfer.Transfer(rolloffFactor, "m_RolloffFactor");
    transfer.Transfer(m_Loop, "Loop");
    // Must follow the reading of the volume, which scales the curve. Version 1 reads no maximum
    // distance, so the value the object already holds sets the curve's length.
    BuildLegacyRolloffCurve(m_RolloffCurve, m_Volume, minVolume, maxVolume, rolloffFactor, m_MaxDistance);
    // Built over world distance, as version 2 stored its curves: evaluated
    // over distance / maximum distance like every later one.
    if (m_MaxDistance > 0.0f)
        m_RolloffCurve.ScaleTime(1.0f / m_MaxDistance);
    // Without this mode ComputeRolloff would not look at the curve.
    m_RolloffMode = kRolloffCustom;
}

template<class TransferFunction>
void AudioSource::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The order of the calls below, together with the Align calls after the runs of bools, is the
    // stored layout. Moving or adding a field changes what existing data means and needs a new
    // version with its own branch.
    transfer.SetVersion(4);
    // Remembered beyond the load because the conversion needs the clip: CheckConsistency does it,
    // where the clip can be asked whether it is legacy 3D.
    if (transfer.IsOldVersion(1) || transfer.IsOldVersion(2) || transfer.IsOldVersion(3))
        m_OldData = true;
    // Version 1 is laid out differently, so it must not fall through to the reads below; members
    // it does not carry keep the values they had.
    if (transfer.IsReading() && transfer.IsOldVersion(1))
    {
        TransferVersion1(transfer);
        return;
    }
    transfer.Transfer(m_OutputGroup, "OutputAudioMixerGroup");
    transfer.Transfer(m_AudioClip, "m_audioClip");
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
    transfer.Align();
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Pitch, "m_Pitch");
    transfer.Transfer(m_Loop, "Loop");
    transfer.Transfer(m_Mute, "Mute");
    transfer.Transfer(m_Spatialize, "Spatialize");
    transfer.Transfer(m_SpatializePostEffects, "SpatializePostEffects");
    transfer.Align();
    transfer.Transfer(m_Priority, "Priority");
    transfer.Transfer(m_DopplerLevel, "DopplerLevel");
    transfer.Transfer(m_MinDistance, "MinDistance");
    transfer.Transfer(m_MaxDistance, "MaxDistance");
    transfer.Transfer(m_Pan2D, "Pan2D");
    transfer.Transfer(m_RolloffMode, "rolloffMode");
    transfer.Transfer(m_BypassEffects, "BypassEffects");
    transfer.Transfer(m_BypassListenerEffects, "BypassListenerEffects");
    transfer.Transfer(m_BypassReverbZones, "BypassReverbZones");
    transfer.Align();
    transfer.Transfer(m_RolloffCurve, "rolloffCustomCurve");
    transfer.Transfer(m_PanLevelCurve, "panLevelCustomCurve");
    transfer.Transfer(m_SpreadCurve, "spreadCustomCurve");
    transfer.Transfer(m_ReverbZoneMixCurve, "reverbZoneMixCustomCurve");
    // Version 2 kept curve times in world units; a zero distance cannot be divided by.
    if (transfer.IsOldVersion(2) && m_MaxDistance > 0.0f)
    {
        // With a maximum distance of 500 a key at 250 units moves to 0.5, the scale in which
        // EvaluateCurve and ComputeRolloff look curves up.
        const float factor = 1.0f / m_MaxDistance;
        m_RolloffCurve.ScaleTime(factor);
        m_PanLevelCurve.ScaleTime(factor);
        m_SpreadCurve.ScaleTime(factor);
    }
}

IMPLEMENT_OBJECT_SERIALIZE(AudioSource);

void AudioSource::Reset()
{
    AudioBehaviour::Reset();
    m_Volume = 1.0f;
    m_Pitch = 1.0f;
    m_Priority = 128;
    m_DopplerLevel = 1.0f;
    m_MinDistance = 1.0f;
    m_MaxDistance = 500.0f;
    m_Pan2D = 0.0f;
    m_RolloffMode = kRolloffLogarithmic;
    m_Loop = m_Mute = m_Spatialize = m_SpatializePostEffects = false;
    m_BypassEffects = m_BypassListenerEffects = m_BypassReverbZones = false;
    m_PlayOnAwake = true;
    // Emptied curves are the request for defaults: CheckConsistency, called last, fills each of
    // them with its standard keys.
    m_RolloffCurve.Assign(nullptr, nullptr);
    m_PanLevelCurve.Assign(nullptr, nullptr);
    m_SpreadCurve.Assign(nullptr, nullptr);
    m_ReverbZoneMixCurve.Assign(nullptr, nullptr);
    m_Cache = Cache();
    m_ExtensionProperties.ClearAll();
    CheckConsistency();
}

// Brings loaded, edited or reset values into the ranges the rest of the class relies on. It
// changes members only and does not touch a playing channel.
void AudioSource::CheckConsistency()
{
    AudioBehaviour::CheckConsistency();
    m_Volume = ClampOrDefault(m_Volume, 0.0f, 1.0f, 1.0f);
    m_Priority = std::clamp(m_Priority, 0, 256);
    m_Pitch = ClampOrDefault(m_Pitch, -3.0f, 3.0f, 1.0f);
    m_DopplerLevel = ClampOrDefault(m_DopplerLevel, 0.0f, 5.0f, 1.0f);
    m_Pan2D = std::isnan(m_Pan2D) ? 0.0f : m_Pan2D;
    // Written as a negated comparison so that NaN, which fails every comparison, is replaced too.
    // The same form guards the maximum below.
    if (!(m_MinDistance > 0.0f))
        m_MinDistance = 0.0f;
    // Keeps the maximum above the minimum so the linear roll-off has a range to divide by: a
    // minimum of 1 gives about 1.000001. For a large minimum the addition is lost in float
    // rounding, which ComputeRolloff covers by testing the difference itself.
    if (!(m_MaxDistance >= m_MinDistance + 0.000001f))
        m_MaxDistance = m_MinDistance + 0.000001f;
    // Only constants are clamped in place. A curve with several keys keeps its shape, and its
    // result is clamped when it is evaluated.
    auto clampSingle = [](AnimationCurve& c, float hi) {
        if (c.GetKeyCount() == 1)
            c.GetKey(0).value = std::clamp(c.GetKey(0).value, 0.0f, hi);
    };
    if (m_RolloffCurve.GetKeyCount() == 0)
    {
        // Times are fractions of the maximum distance, so this is a straight fall from full volume
        // at the source to silence at the maximum distance.
        AnimationCurve::Keyframe keys[2] = {AnimationCurve::Keyframe(0.0f, 1.0f), AnimationCurve::Keyframe(1.0f, 0.0f)};
        m_RolloffCurve.Assign(keys, keys + 2);
    }
    clampSingle(m_RolloffCurve, 1.0f);
    if (m_PanLevelCurve.GetKeyCount() == 0)
        OneKey(m_PanLevelCurve, 0.0f);
    clampSingle(m_PanLevelCurve, 1.0f);
    if (m_SpreadCurve.GetKeyCount() == 0)
        OneKey(m_SpreadCurve, 0.0f);
    // Spread is stored as a fraction of 360 degrees, hence the upper bound of 1.
    clampSingle(m_SpreadCurve, 1.0f);
    if (m_ReverbZoneMixCurve.GetKeyCount() == 0)
        OneKey(m_ReverbZoneMixCurve, 1.0f);
    // The mix may exceed 1 because ComputeRoomLevel turns the part above 1 into a boost: 1.1 gives
    // a level of 1000.
    clampSingle(m_ReverbZoneMixCurve, 1.1f);
    // In old data a clip that is not legacy 3D was meant to play flat, so both its spatial blend
    // and its reverb send become 0. A pan level curve with several keys is taken as deliberate and
    // left alone.
    if (m_OldData && m_PanLevelCurve.GetKeyCount() == 1)
        if (AudioClip* clip = GetAudioClip())
            if (!clip->IsLegacy3D())
            {
                m_PanLevelCurve.GetKey(0).value = 0.0f;
                if (m_ReverbZoneMixCurve.GetKeyCount() > 0)
                    m_ReverbZoneMixCurve.GetKey(0).value = 0.0f;
            }
}

AudioClip* AudioSource::GetAudioClip() const
{
    return m_AudioClip;
}

Transform* AudioSource::GetTransform() const
{
    GameObject* go = GetGameObjectPtr();
    return go ? go->QueryComponent<Transform>() : nullptr;
}

// Hands out the live curve, so changes made through the reference are not checked until
// CheckConsistency runs. Any number other than 0 to 2 gives the reverb zone mix curve.
AnimationCurve& AudioSource::GetCustomCurve(int which)
{
    switch (which)
    {
    case 0: return m_RolloffCurve;
    case 1: return m_PanLevelCurve;
    case 2: return m_SpreadCurve;
    default: return m_ReverbZoneMixCurve;
    }
}

// ---------------------------------------------------------------- settings
void AudioSource::SetVolume(float v)
{
    if (RefusedNaN(v, "volume", "SetVolume", GetInstanceID()))
        return;
    // Only stored: a playing channel hears it after the next UpdateParameterCache and
    // ApplyCacheToChannel.
    m_Volume = std::clamp(v, 0.0f, 1.0f);
}

// Unlike the volume, the pitch goes to a playing channel at once. A refused value leaves the old
// pitch in place, and a finite one is not limited to -3 to 3 here, as CheckConsistency does for
// stored values.
void AudioSource::SetPitch(float pitch)
{
    if (std::isinf(pitch))
    {
        Plain("Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!", GetInstanceID());
        return;
    }
    if (std::isnan(pitch))
    {
        Plain("Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!", GetInstanceID());
        return;
    }
    // Backwards needs the samples whole: stored uncompressed, or
    // decompressed when loaded.
    if (AudioClip* clip = GetAudioClip())
    {
        // Refused only when both ways of having whole samples are ruled out. Without a clip there
        // is nothing to check and a negative pitch is accepted.
        if (pitch < 0.0f && clip->GetCompressionFormat() != kAudioCompressionPCM && clip->GetLoadType() != kAudioLoadDecompressOnLoad)
        {
            Plain("Attempt to set pitch to a negative value in AudioSource::SetPitch ignored! This is only supported for AudioClips "
                  "which are stored in an uncompressed format or will be decompressed at load time.",
                  GetInstanceID());
            return;
        }
        // A download plays forwards only, at most three times as fast.
        if (clip->HasDownload())
            pitch = std::clamp(pitch, 0.0f, 3.0f);
    }
    m_Pitch = pitch;
    // The channel first stores the pitch and then combines it with its other factors, the Doppler
    // pitch among them, in UpdatePitch.
    if (SoundChannelInstance* c = m_Channel.Get())
    {
        c->SetPitch(pitch);
        c->UpdatePitch();
    }
}

void AudioSource::SetLoop(bool loop)
{
    m_Loop = loop;
    if (SoundChannelInstance* c = m_Channel.Get())
        c->SetLoop(loop);
}

void AudioSource::SetPanStereo(float pan)
{
    if (RefusedNaN(pan, "stereo pan", "SetPanStereo", GetInstanceID()))
        return;
    m_Pan2D = std::clamp(pan, -1.0f, 1.0f);
}

void AudioSource::SetSpatialBlend(float blend)
{
    if (RefusedNaN(blend, "spatial blend", "SetSpatialBlend", GetInstanceID()))
        return;
    // Replaces the whole curve by one constant, so a custom curve over distance is lost.
    OneKey(m_PanLevelCurve, std::clamp(blend, 0.0f, 1.0f));
}

float AudioSource::GetSpatialBlend() const
{
    // For a curve with several keys this is the value of the first key, not the blend at the
    // present distance; that one is m_Cache.spatialBlendLevel.
    return m_PanLevelCurve.GetKeyCount() > 0 ? m_PanLevelCurve.GetKey(0).value : 0.0f;
}

void AudioSource::SetDopplerLevel(float level)
{
    if (RefusedNaN(level, "doppler level", "SetDopplerLevel", GetInstanceID()))
        return;
    m_DopplerLevel = std::clamp(level, 0.0f, 5.0f);
}

void AudioSource::SetSpread(float degrees)
{
    if (RefusedNaN(degrees, "spread", "SetSpread", GetInstanceID()))
        return;
    // 90 degrees is stored as 0.25, and UpdateParameterCache multiplies by 360 again. Like the
    // spatial blend, this drops a custom curve.
    OneKey(m_SpreadCurve, std::clamp(degrees, 0.0f, 360.0f) / 360.0f);
}

void AudioSource::SetPriority(int priority)
{
    m_Priority = std::clamp(priority, 0, 256);
}

void AudioSource::SetMinDistance(float d)
{
    // NaN fails the comparison and becomes 0, so no separate refusal is needed. The maximum is not
    // moved here; ApplyParameters and CheckConsistency lift it to at least the minimum.
    m_MinDistance = d > 0.0f ? d : 0.0f;
}

void AudioSource::SetMaxDistance(float d)
{
    if (RefusedNaN(d, "max distance", "SetMaxDistance", GetInstanceID()))
        return;
    m_MaxDistance = d < m_MinDistance ? m_MinDistance : d;
}

// ApplyParameters calls this with the unchanged setting on purpose: what counts is whether the DSP
// matches the setting. While a wanted DSP is missing, every call tries to create it again.
void AudioSource::SetSpatialize(bool spatialize)
{
    const bool changed = m_Spatialize != spatialize;
    m_Spatialize = spatialize;
    // The spatializer DSP comes and goes with the setting.
    const bool setUp = spatialize != (m_SpatializerDSP != nullptr);
    if (setUp)
        SetupGroups();
    // ApplyCacheToChannel passes this number to RefreshSpatialState, so a channel can tell that
    // the spatial setup has changed since it last looked.
    if (changed || setUp)
        ++m_SpatialGeneration;
}

void AudioSource::SetAudioClip(AudioClip* clip)
{
    const int32_t id = clip ? clip->GetInstanceID() : 0;
    // Setting the clip it already has must not interrupt playback. A real change stops first,
    // because the channel still plays the old clip; a null clip becomes ID 0.
    if (id == m_AudioClip.GetInstanceID())
        return;
    Stop(true);
    m_AudioClip = PPtr<AudioClip>(id);
}

AudioMixerGroup* AudioSource::GetOutputMixerGroup() const
{
    // The reference is held as a plain Object, so the cast yields null both for an empty reference
    // and for an object that is no mixer group.
    return dynamic_cast<AudioMixerGroup*>(DereferenceInstanceID(m_OutputGroup.GetInstanceID()));
}

bool AudioSource::PlaysIntoMixer(const AudioMixer* mixer) const
{
    AudioMixerGroup* group = GetOutputMixerGroup();
    // Compared by instance ID, so the group's mixer need not be looked up.
    return group && mixer && group->GetAudioMixerID() == mixer->GetInstanceID();
}

void AudioSource::SetOutputAudioMixerGroup(int32_t groupInstanceID)
{
    if (m_OutputGroup.GetInstanceID() == groupInstanceID)
        return;
    m_OutputGroup = PPtr<Object>(groupInstanceID);
    // Moves the groups while they may be playing. Before SetupGroups has made them this returns
    // early, and SetupGroups applies the new output later.
    UpdateGroupParents();
}

// ---------------------------------------------------------------- rules
float AudioSource::ComputeRolloff(int mode, float distance, float minDistance, float maxDistance, float rolloffScale,
                                  const AnimationCurve* customCurve)
{
    float result = 1.0f;
    switch (mode)
    {
    case kRolloffLogarithmic:
        // The scale stretches only the way beyond the minimum distance. With minimum 1, distance
        // 10 and scale 2 the distance counts as 19, so the gain is 1/19 rather than 1/10.
        if (rolloffScale != 1.0f && distance > minDistance)
            distance = minDistance + (distance - minDistance) * rolloffScale;
        // The floor prevents a division by zero at the listener. A minimum distance of 0 gives 0
        // at every distance.
        result = minDistance / std::max(distance, 1e-6f);
        break;
    case kRolloffLinear:
        // With minimum 1 and maximum 500, a distance of 250.5 gives 249.5 / 499 = 0.5. An empty
        // range gives 1 instead of dividing by zero.
        result = maxDistance - minDistance > 0.0f ? (maxDistance - distance) / (maxDistance - minDistance) : 1.0f;
        break;
    case kRolloffCustom:
        result = (maxDistance > 0.0f && customCurve) ? customCurve->Evaluate(distance / maxDistance) : 1.0f;
        break;
    default: break;
    }
    return std::clamp(result, 0.0f, 1.0f);
}

float AudioSource::ComputeDopplerPitch(const Vector3f& relativePosition, const Vector3f& relativeVelocity, float distance,
                                       float dopplerFactor, float dopplerLevel, float spatialBlend)
{
    if (!(dopplerLevel > 0.0f) || !(spatialBlend > 0.0f))
        return 1.0f;
    // The part of the relative velocity along the line from listener to source: positive while
    // they move apart, negative while they close in. At distance 0 there is no direction, so it
    // counts as 0.
    const float v = distance > 0.0f ? Dot(relativePosition, relativeVelocity) / Magnitude(relativePosition) : 0.0f;
    const float f = (340.0f - dopplerFactor * dopplerLevel * v) / 340.0f;
    // With factor and level 1 and v = 34, f is 0.9: a blend of 1 lowers the pitch to 0.9, a blend
    // of 0.5 to 0.95. The floor keeps f positive when the source recedes faster than 340.
    return 1.0f - spatialBlend + spatialBlend * std::max(f, 1e-6f);
}

// Converts a linear mix to hundredths of a decibel: 1 gives 0, 0.5 gives -602, and 0 or less gives
// -10000, the level used for silence. The logarithm is never taken of 0.
int32_t AudioSource::ComputeRoomLevel(float mix)
{
    if (mix > 1.0f)
        return static_cast<int32_t>((mix - 1.0f) * 10000.0f);
    if (mix > 0.0f)
        return static_cast<int32_t>(std::log10(mix) * 2000.0f);
    return -10000;
}

float AudioSource::EvaluateCurve(const AnimationCurve& curve, float distance) const
{
    // A constant needs no distance and is answered below even when the maximum distance is 0. A
    // curve with several keys cannot be scaled then and gives 0, as does an empty one.
    if (m_MaxDistance > 0.0f && curve.GetKeyCount() != 1)
        return curve.GetKeyCount() == 0 ? 0.0f : curve.Evaluate(distance / m_MaxDistance);
    return curve.GetKeyCount() == 1 ? curve.GetKey(0).value : 0.0f;
}

// ---------------------------------------------------------------- groups
void AudioSource::SetupGroups()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (!manager || !manager->GetKitSystem())
        return;
    if (!m_DryGroup)
        AUDIO_KIT_REPORT(kAudioSourceFile, manager->GetKitSystem()->CreateChannelGroup("ASrcDryGroup", &m_DryGroup),
                         "GetAudioManager().GetFMODSystem()->createChannelGroup(\"ASrcDryGroup\", &m_dryGroup)");
    if (!m_WetGroup)
        AUDIO_KIT_REPORT(kAudioSourceFile, manager->GetKitSystem()->CreateChannelGroup("ASrcWetGroup", &m_WetGroup),
                         "GetAudioManager().GetFMODSystem()->createChannelGroup(\"ASrcWetGroup\", &m_wetGroup)");
    // Before UpdateGroupParents, which ends in ApplyFilters: a DSP created here gets its final
    // place in the same pass.
    SetupSpatializer(*manager);
    UpdateGroupParents();
    // A mixer that has gone to sleep would not process the sound about to be sent into it.
    if (AudioMixerGroup* group = GetOutputMixerGroup())
        if (AudioMixer* mixer = group->GetAudioMixer())
            mixer->WakeUp();
}

void AudioSource::ReleaseSpatializer()
{
    // The record came from CreateEffectDSP together with the DSP, and ComputeVolume reaches
    // through the DSP whenever there is a record, so both pointers must be cleared together.
    m_SpatializerData = nullptr;
    if (m_SpatializerDSP)
        AUDIO_KIT_REPORT(kAudioSourceFile, m_SpatializerDSP->Release(), "m_SpatializerDSP->release()");
    m_SpatializerDSP = nullptr;
}

void AudioSource::SetupSpatializer(AudioManager& manager)
{
    if (!m_Spatialize)
    {
        ReleaseSpatializer();
        return;
    }
    // An existing DSP is kept. With no spatializer chosen in the project nothing is logged, as
    // that is a normal setup.
    if (m_SpatializerDSP || !manager.IsSpatializerSet())
        return;
    EffectPluginType* type = FindPluginEffectDefinition(manager.GetSpatializerPluginName());
    if (!type)
    {
        Plain("Audio source failed to initialize audio spatializer. An audio spatializer is specified in the audio project "
              "settings, but the associated plugin was not found or initialized properly. Please make sure that the selected "
              "spatializer is compatible with the target.",
              GetInstanceID());
        return;
    }
    // Returns the DSP and, through the last argument, the record that DoUpdate,
    // UpdateParameterCache and ApplyCacheToChannel exchange with the plugin.
    m_SpatializerDSP = CreateEffectDSP(type, manager.GetKitSystem(), nullptr, nullptr, 0, nullptr, &m_SpatializerData);
    if (m_SpatializerDSP)
        ApplyFilters();
    else
        Plain("Audio source failed to initialize audio spatializer. Please check that the project audio settings and make sure "
              "that the selected spatializer is compatible with the target.",
              GetInstanceID());
}

// Rebuilds the routing after a change of output, bypass or listener setting. It does nothing until
// both groups exist.
void AudioSource::UpdateGroupParents()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (!m_DryGroup || !m_WetGroup || !manager)
        return;
    // The output mixer group's channel group, else one of the default groups.
    AudioKit::ChannelGroup* target = nullptr;
    // The target stays null when the group has no mixer or the mixer has no channel group for it,
    // and the default groups below take over.
    if (AudioMixerGroup* group = GetOutputMixerGroup())
        if (AudioMixer* mixer = group->GetAudioMixer())
            target = mixer->GetGroupChannelGroup(group->GetGroupID());
    if (!target)
        target =
        m_BypassListenerEffects
            ? (m_IgnoreListenerVolume ? manager->GetChannelGroup_NoFX_IgnoreVolume() : manager->GetChannelGroup_NoFX_UseVolume())
            : (m_IgnoreListenerVolume ? manager->GetChannelGroup_FX_IgnoreVolume() : manager->GetChannelGroup_FX_UseVolume());
    if (!target)
        return;
    // The present parent is asked first, so groups that already hang in the right place are not
    // moved.
    AudioKit::ChannelGroup* parent = nullptr;
    AUDIO_KIT_REPORT(kAudioSourceFile, m_DryGroup->GetParentGroup(&parent), "m_dryGroup->getParentGroup(&parentGroup)");
    // Bypassing sends the dry group straight to the target, past the wet group that carries the
    // filters.
    AudioKit::ChannelGroup* dryParent = m_BypassEffects ? target : m_WetGroup;
    if (parent != dryParent)
        AUDIO_KIT_REPORT(kAudioSourceFile, dryParent->AddGroup(m_DryGroup),
                         m_BypassEffects ? "newParentGroup->addGroup(m_dryGroup)" : "m_wetGroup->addGroup(m_dryGroup)");
    // The wet group hangs below the target even while bypassed, so switching the bypass only moves
    // the dry group.
    AUDIO_KIT_REPORT(kAudioSourceFile, m_WetGroup->GetParentGroup(&parent), "m_wetGroup->getParentGroup(&parentGroup)");
    if (parent != target)
        AUDIO_KIT_REPORT(kAudioSourceFile, target->AddGroup(m_WetGroup), "newParentGroup->addGroup(m_wetGroup)");
    // The spatializer's place depends on the bypass setting too, so the DSPs are placed anew after
    // each routing change.
    ApplyFilters();
}

// Takes the filter units off and adds them again in the order they were collected, so the chain
// follows the components after one is added. Without a wet group there is no chain; SetupGroups
// comes back here once it exists.
void AudioSource::ApplyFilters()
{
    if (!m_WetGroup)
        return;
    dynamic_array<AudioKit::DSP*> dsps(kMemTempAlloc);
    CollectCustomFilterDSPs(GetGameObjectPtr(), dsps);
    for (AudioKit::DSP* dsp : dsps)
    {
        // The filter being played is the sound generator of the channel; putting it into the wet
        // group as well would pull it away from there.
        if (dsp == m_PlayingDSP)
            continue;
        AUDIO_KIT_REPORT(kAudioSourceFile, dsp->Remove(), "dsp->remove()");
        AUDIO_KIT_REPORT(kAudioSourceFile, m_WetGroup->AddDSP(dsp, nullptr), "m_wetGroup->addDSP(dsp, 0)");
    }
    if (m_SpatializerDSP)
    {
        AUDIO_KIT_REPORT(kAudioSourceFile, m_SpatializerDSP->Remove(), "m_SpatializerDSP->remove()");
        // On the dry group the spatializer works before the filters, on the wet group after them.
        // While effects are bypassed the dry group no longer passes through the wet one, so the
        // dry group is the only place where it is heard.
        if (m_BypassEffects || !m_SpatializePostEffects)
            AUDIO_KIT_REPORT(kAudioSourceFile, m_DryGroup->AddDSP(m_SpatializerDSP, nullptr), "m_dryGroup->addDSP(m_SpatializerDSP, NULL)");
        else
            AUDIO_KIT_REPORT(kAudioSourceFile, m_WetGroup->AddDSP(m_SpatializerDSP, nullptr), "m_wetGroup->addDSP(m_SpatializerDSP, NULL)");
    }
    // The spatializer gets its active state again after being moved, so one whose channels are all
    // virtual stays switched off.
    SetEffectsActive(!m_EffectsVirtual);
}

void AudioSource::SetEffectsActive(bool active)
{
    if (m_SpatializerDSP)
        AUDIO_KIT_REPORT(kAudioSourceFile, m_SpatializerDSP->SetActive(active), "m_SpatializerDSP->setActive(active)");
}

EffectInstanceState* AudioSource::GetSpatializerState() const
{
    void* state = nullptr;
    // The DSP's user data is the plugin's instance state; without a DSP, or when the kit reports
    // an error, callers get null.
    if (!m_SpatializerDSP || m_SpatializerDSP->GetUserData(&state) != AudioKit::kOK)
        return nullptr;
    return static_cast<EffectInstanceState*>(state);
}

// Makes the first script filter on the game object the generator of a channel, for a source
// without a clip. False stops Play at once; true does not promise a channel, so Play still has to
// check m_Channel.
bool AudioSource::PlayFilterDSP()
{
    dynamic_array<AudioKit::DSP*> dsps(kMemTempAlloc);
    CollectCustomFilterDSPs(GetGameObjectPtr(), dsps);
    // No filter unit at all: a clipless source (one just added, playing on
    // awake) quietly plays nothing. A unit that is no script filter is said.
    if (dsps.empty())
        return true;
    AudioCustomFilter* filter = AudioCustomFilter::FromDSP(dsps[0]);
    if (!filter)
    {
        core::string text = FormatString("Only custom filters can be played. Please add a custom filter or an audioclip to the audiosource (%s).",
                                         GetGameObjectPtr() ? GetGameObjectPtr()->GetName() : "");
        Plain(text.c_str(), GetInstanceID());
        return true;
    }
    // A filter that already works in the listener's chain cannot generate sound for a source at
    // the same time.
    if (filter->GetListener())
    {
        Plain(kFilterOnSourceAndListener, GetInstanceID());
        return false;
    }
    // The filter learns its player here; Stop and CleanupBeforeDestroy take the link back.
    filter->SetPlayingSource(this);
    m_PlayingDSP = dsps[0];
    // ApplyFilters may have put the unit into the wet group earlier, and it must leave that chain
    // before a channel plays it.
    AUDIO_KIT_REPORT(kAudioSourceFile, m_PlayingDSP->Remove(), "m_PlayingDSP->remove()");
    AudioKit::System* system = GetAudioManagerPtr()->GetKitSystem();
    AudioKit::Channel* channel = nullptr;
    // Created paused, so that its group, volume and position can be set before anything is heard.
    const AudioKit::Result result = system->PlayDSP(AudioKit::kChannelFree, m_PlayingDSP, true, &channel);
    if (result != AudioKit::kOK || !channel)
    {
        if (result == AudioKit::kErrChannelAlloc)
            Plain("Ran out of virtual channels. Sound will not be played.", GetInstanceID());
        else
            LogMessage(FormatString("Sound could not be played. FMOD Error: %s", AudioKit::ErrorText(result)).c_str(), 0, kAudioSourceFile, __LINE__,
                       kLogModeError, GetInstanceID(), 0, nullptr);
        return false;
    }
    AUDIO_KIT_REPORT(kAudioSourceFile, channel->SetMode(82), "fmodChannel->setMode(mode)");
    // A filter has no sample rate of its own, so its channel runs at the mixer's rate and the
    // output is not resampled.
    int rate = 0;
    AUDIO_KIT_REPORT(kAudioSourceFile, system->GetSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr),
                     "GetAudioManager().GetFMODSystem()->getSoftwareFormat(&samplerate, NULL, NULL, NULL, NULL, NULL)");
    AUDIO_KIT_REPORT(kAudioSourceFile, channel->SetFrequency(float(rate)), "fmodChannel->setFrequency(samplerate)");
    // The null sound handle marks a channel without a clip; IsPlaying relies on it to tell such a
    // channel from a clip still loading.
    m_Channel = SoundChannel::Create(SoundHandle(), true);
    if (SoundChannelInstance* c = m_Channel.Get())
        c->SetFMODChannel(channel);
    return true;
}

// A request for a unit other than the one being played is ignored. The channel is stopped before
// its generator is removed, and the filter's link to this source is left for the caller to clear.
void AudioSource::StopPlayingDSP(AudioKit::DSP* dsp)
{
    if (!dsp || dsp != m_PlayingDSP)
        return;
    if (SoundChannelInstance* c = m_Channel.Get())
        c->Stop();
    m_Channel.Release();
    AUDIO_KIT_REPORT(kAudioSourceFile, m_PlayingDSP->Remove(), "m_PlayingDSP->remove()");
    m_PlayingDSP = nullptr;
}

VideoAudioData* AudioSource::CreateVideoAudioOutput(uint32_t channels, uint32_t sampleRate)
{
    if (!audio_source_local::AudioEnabled())
        return nullptr;
    // The new channel is attached to the dry group further down, so the groups must exist even if
    // the source was never played.
    SetupGroups();
    VideoAudioData* data = new VideoAudioData(channels, sampleRate);
    AudioKit::System* system = GetAudioManagerPtr()->GetKitSystem();
    AudioKit::DSPUnitDefinition description{};
    snprintf(description.name, sizeof(description.name), "%s", "Video Audio");
    description.channels = int(data->GetChannelCount());
    description.read = &VideoAudioData::ReadCallback;
    description.userData = data;
    AudioKit::DSP* dsp = nullptr;
    if (!AUDIO_KIT_REPORT(kAudioSourceFile, system->CreateDSP(&description, &dsp), "system->createDSP(&dspDesc, &customdsp)") || !dsp)
    {
        delete data;
        return nullptr;
    }
    dsp->SetUserData(data);
    AudioKit::Channel* channel = nullptr;
    if (!AUDIO_KIT_REPORT(kAudioSourceFile, system->PlayDSP(AudioKit::kChannelFree, dsp, true, &channel),
                          "system->playDSP(FMOD_CHANNEL_FREE, customdsp, true, &customchannel)") ||
        !channel)
    {
        // The DSP holds a pointer to the data, which its read callback uses, so it has to go
        // before the data is deleted.
        dsp->Release();
        delete data;
        return nullptr;
    }
    AUDIO_KIT_REPORT(kAudioSourceFile, channel->SetMode(82), "customchannel->setMode(mode)");
    AUDIO_KIT_REPORT(kAudioSourceFile, channel->SetFrequency(float(data->GetSampleRate())), "customchannel->setFrequency(m_SampleRate)");
    data->m_Dsp = dsp;
    data->m_Channel = SoundChannel::Create(SoundHandle(), true);
    SoundChannelInstance* c = data->m_Channel.Get();
    c->SetFMODChannel(channel);
    // UpdatePauseState of the source handles only m_Channel, so the video channel is set running
    // here and does not follow Pause.
    c->SetPaused(false);
    c->UpdatePauseState();
    // From here on DoUpdate and the enabling and disabling of the source reach the output through
    // this list.
    m_VideoOutputs.PushBack(data->m_Node);
    c->setChannelGroup(m_DryGroup);
    ApplyFilters();
    // Fills the cache from the checked settings, which the next line writes to the new channel;
    // the other way round it would start with stale values.
    ApplyParameters();
    ApplyCacheToChannel(c);
    // Registered although Play was not called, because the video channel needs the per-frame
    // updates as well.
    GetAudioManagerPtr()->AddPlayingSource(this);
    return data;
}

// ---------------------------------------------------------------- playback
void AudioSource::Play(double time)
{
    if (!audio_source_local::AudioEnabled())
        return;
    if (!IsEnabledAndActive())
    {
        Plain("Can not play a disabled audio source", GetInstanceID());
        return;
    }
    AudioClip* clip = GetAudioClip();
    if (clip && clip->IsAmbisonic() && m_Spatialize)
        Plain("Playing an ambisonic audio clip on a spatialized audio source is not expected. Spatialization, distance attenuation, "
              "and SetSpatializerFloat script calls may not work as expected.",
              GetInstanceID());
    SetupGroups();
    // Loading is started on demand. The channel can be made before the data is there, and
    // IsPlaying counts that wait as playing.
    if (clip && clip->GetSoundHandle().GetLoadState() == SoundHandle::kUnloaded)
        clip->LoadAudioData();
    if (SoundChannelInstance* c = m_Channel.Get())
    {
        c->setChannelGroup(m_DryGroup);
        // Resuming keeps the channel and its position, and the managed call at the end is not
        // made. The parameters are applied first because they may have changed during the pause.
        if (c->GetPaused())
        {
            ApplyParameters();
            ApplyCacheToChannel(c);
            m_Paused = false;
            UpdatePauseState();
            return;
        }
        Stop(false);
    }
    if (clip)
        m_Channel = clip->CreateChannel(true, 0);
    else if (!PlayFilterDSP())
        return;
    // The order matters: the decoder has to exist before ApplyCacheToChannel, which chooses
    // between the kit's panning and the decoder, and the cache must be filled by ApplyParameters
    // before it is written.
    if (SoundChannelInstance* c = m_Channel.Get())
    {
        c->setChannelGroup(m_DryGroup);
        if (clip && clip->IsAmbisonic())
            SetupAmbisonicDecoder(*c);
        ApplyFilters();
        ApplyParameters();
        ApplyCacheToChannel(c);
        m_Paused = false;
        // The position set before playing, 0 unless the caller chose another, becomes the starting
        // point.
        if (clip) // a played filter has no position to seek
            c->SetPositionPCM(m_StartPosition);
        GetAudioManagerPtr()->ScheduleSource(this, time);
    }
    // Reached also when no channel came about, for example for a source without clip and filter.
    InvokeManagedAudioSourcePlay(this);
}

void AudioSource::SetupAmbisonicDecoder(SoundChannelInstance& channel)
{
    // Made once and kept for later plays until Cleanup, since decoders are given its address.
    if (!m_AmbisonicData)
    {
        m_AmbisonicData.reset(new AmbisonicSpatializerData());
        std::memset(m_AmbisonicData.get(), 0, sizeof(AmbisonicSpatializerData));
        // Steps of 5 walk the diagonal of a 4 by 4 matrix (0, 5, 10, 15), which makes both
        // matrices identity.
        for (int i = 0; i < 4; ++i)
            m_AmbisonicData->listenerMatrix[i * 5] = m_AmbisonicData->sourceMatrix[i * 5] = 1.0f;
    }
    AudioManager* manager = GetAudioManagerPtr();
    // Resizing keeps existing values and marks just the new entries with plus infinity, meaning
    // not yet known.
    if (EffectPluginType* type = manager ? FindPluginEffectDefinition(manager->GetAmbisonicDecoderPluginName()) : nullptr)
        m_AmbisonicParameters.resize(GetEffectPluginTypeDescription(type).parameterCount, std::numeric_limits<float>::infinity());
    if (channel.GetDecoderDSP())
        return;
    AudioKit::DSP* decoder = channel.AddDecoderDSP(int(kNativeEffectAmbisonicDecoder), m_AmbisonicData.get());
    if (!decoder)
    {
        Plain("Audio source is playing an ambisonic audio clip, but an ambisonic decoder could not be created successfully. Make sure an "
              "ambisonic decoder is selected in the audio settings.",
              GetInstanceID());
        return;
    }
    // An unknown entry is read from the decoder and so picks up its default; a known one is
    // written to it. Values thus carry over from one channel's decoder to the next.
    for (size_t i = 0; i < m_AmbisonicParameters.size(); ++i)
    {
        float& value = m_AmbisonicParameters[i];
        if (std::isinf(value) && value > 0.0f)
            AUDIO_KIT_REPORT(kAudioSourceFile, decoder->GetParameter(int(i), &value, nullptr, 0), "decoder->getParameter(i, &value, NULL, 0)");
        else
            AUDIO_KIT_REPORT(kAudioSourceFile, decoder->SetParameter(int(i), value), "decoder->setParameter(i, value)");
    }
}

void AudioSource::Stop(bool stopOneShots)
{
    // A start that is still waiting for a listener is called off too, so Update will not play the
    // source after it was stopped.
    m_DeferredPlay = false;
    m_StartScheduled = false;
    if (SoundChannelInstance* c = m_Channel.Get())
        c->Stop();
    // Must come before DetachFiltersIfIdle, which does nothing while the channel handle is valid.
    m_Channel.Release();
    if (m_PlayingDSP)
    {
        AUDIO_KIT_REPORT(kAudioSourceFile, m_PlayingDSP->Remove(), "m_PlayingDSP->remove()");
        // Without this the filter would go on naming this source as its player. The unit is back
        // in no chain until ApplyFilters or another Play places it.
        if (AudioCustomFilter* filter = AudioCustomFilter::FromDSP(m_PlayingDSP))
            filter->SetPlayingSource(nullptr);
        m_PlayingDSP = nullptr;
    }
    DetachFiltersIfIdle(false);
}

void AudioSource::Pause()
{
    // Set even without a channel; Play clears it again, so it does not hold back a later start.
    m_Paused = true;
    UpdatePauseState();
}

void AudioSource::UnPause()
{
    if (!m_Paused)
        return;
    m_Paused = false;
    UpdatePauseState();
}

// Once nothing sounds, takes the filters out of the chain and the source off the manager's lists.
// Video outputs count as sounding unless force is set, as it is for a disabled source whose video
// runs on muted.
void AudioSource::DetachFiltersIfIdle(bool force)
{
    if (m_Channel.IsValid() || (!force && !m_VideoOutputs.Empty()))
        return;
    if (GameObject* go = GetGameObjectPtr())
        for (int i = 0; i < go->GetComponentCount(); ++i)
            if (MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(go->GetComponentPtrAtIndex(i)))
                if (AudioKit::DSP* dsp = behaviour->GetCustomFilterDSP())
                {
                    AudioCustomFilter* filter = AudioCustomFilter::FromDSP(dsp);
                    // A filter attached to the listener belongs to the listener's chain and must
                    // stay there.
                    if (!filter || filter->GetListener() == nullptr)
                        AUDIO_KIT_REPORT(kAudioSourceFile, dsp->Remove(), "dsp->remove()");
                }
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveSource(this);
}

bool AudioSource::IsPlaying() const
{
    // A start that is scheduled but not yet due counts as playing, unless the source is paused.
    if (m_ScheduledNode.node.IsLinked() && !m_Paused)
        return true;
    SoundChannelInstance* c = m_Channel.Get();
    if (!c || c->GetPaused())
        return false;
    bool playing = false;
    c->isPlaying(&playing);
    if (playing)
        return true;
    // No kit channel yet, but a sound that is neither loaded nor failed: the clip is still loading
    // and will start, so it counts as playing. A played filter has a null handle and is excluded.
    return !c->GetFMODChannel() && !c->GetHandle().IsNull() && c->GetHandle().GetLoadState() != SoundHandle::kLoaded &&
           c->GetHandle().GetLoadState() != SoundHandle::kFailed;
}

float AudioSource::GetSecPosition() const
{
    AudioClip* clip = GetAudioClip();
    // A clip that does not know its frequency yet would mean a division by zero. Otherwise sample
    // 22050 at 44100 Hz gives 0.5 seconds.
    if (!clip || clip->GetFrequency() == 0)
        return 0.0f;
    return static_cast<float>(GetSamplePosition()) / static_cast<float>(clip->GetFrequency());
}

void AudioSource::SetSecPosition(float seconds)
{
    AudioClip* clip = GetAudioClip();
    if (!clip)
    {
        SetSamplePosition(0);
        return;
    }
    // Negative or NaN seconds would convert unchecked: clamp into the clip.
    const double samples = double(seconds) * clip->GetFrequency();
    const double length = double(clip->GetLength()) * clip->GetFrequency();
    uint32_t position = 0;
    // NaN and negative values fail the test and leave 0. At 48000 Hz, 0.5 seconds gives 24000, and
    // 10 seconds in a clip of 2 seconds gives its end, 96000. The last bound keeps the conversion
    // to 32 bits defined.
    if (samples > 0.0)
        position = static_cast<uint32_t>(std::min({samples, std::max(length, 0.0), 4294967295.0}));
    SetSamplePosition(position);
}

uint32_t AudioSource::GetSamplePosition() const
{
    if (SoundChannelInstance* c = m_Channel.Get())
    {
        uint32_t position = 0;
        if (c->GetPositionPCM(&position) == AudioKit::kOK)
            return position;
    }
    // Without a channel, or when it cannot tell its position, the place where the next play would
    // begin is reported.
    return m_StartPosition;
}

void AudioSource::SetSamplePosition(uint32_t position)
{
    // Kept as well as applied, so later plays start here too.
    m_StartPosition = position;
    if (SoundChannelInstance* c = m_Channel.Get())
        c->SetPositionPCM(position);
}

void AudioSource::UpdatePauseState()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (!manager)
        return;
    const bool globalPause = manager->ShouldPause(m_IgnoreListenerPause);
    const uint64_t now = manager->GetDSPClock();
    // A clock of 0 means no global pause is running, so the start is noted once and repeated calls
    // during the pause do not move it.
    if (globalPause && m_PauseClock == 0)
        m_PauseClock = now;
    else if (!globalPause && m_PauseClock != 0)
    {
        // The DSP clock runs on during a global pause, so a planned start would come too early.
        // Paused at 48000 and released at 96000, it moves 48000 clocks later. The source's own
        // Pause does not shift it.
        if (m_StartScheduled)
            ShiftScheduledTimes(now - m_PauseClock);
        m_PauseClock = 0;
    }
    if (SoundChannelInstance* c = m_Channel.Get())
    {
        // Either pause is enough to hold the channel, so ending one does not override the other.
        c->SetPaused(globalPause || m_Paused);
        c->UpdatePauseState();
    }
}

void AudioSource::ShiftScheduledTimes(uint64_t clocks)
{
    SoundChannelInstance* c = m_Channel.Get();
    if (!m_StartScheduled || !c)
        return;
    uint32_t hi = 0, lo = 0;
    c->getDelay(AudioKit::kDelayDSPClockStart, &hi, &lo);
    // The kit splits the 64-bit clock into two halves. They are joined before adding so that a
    // carry is not lost: a low half of 4294967295 plus 1 becomes 0 with the high half one larger.
    const uint64_t tick = ((uint64_t(hi) << 32) | lo) + clocks;
    c->setDelay(AudioKit::kDelayDSPClockStart, uint32_t(tick >> 32), uint32_t(tick));
}

void AudioSource::SetScheduledStartTick(uint64_t tick)
{
    if (SoundChannelInstance* c = m_Channel.Get())
    {
        c->setDelay(AudioKit::kDelayDSPClockStart, uint32_t(tick >> 32), uint32_t(tick));
        // Set only with a channel, since the start tick lives in the channel; ShiftScheduledTimes
        // needs both.
        m_StartScheduled = true;
    }
}

// ---------------------------------------------------------------- per frame
int AudioSource::DecideUpdateMode()
{
    // 0 means undecided. The choice is made at first use and then kept: 1 updates with the physics
    // steps, for a source moved by a rigid body, and 2 updates once per frame.
    if (m_UpdateMode == 0)
        m_UpdateMode = HasRigidbodyInHierarchy(GetTransform()) ? 1 : 2;
    return m_UpdateMode;
}

void AudioSource::Update()
{
    // A play on awake that found no listener is made up for here.
    if (m_DeferredPlay)
    {
        m_DeferredPlay = false;
        // The first fill takes up any move since the cached position, so the second fill inside
        // Play sees no distance covered and reports no false velocity.
        UpdateParameterCache();
        Play(0.0);
        // AddToManager listed the source just to get this call; if nothing started, it must leave
        // the list again.
        if (!IsPlaying())
            if (AudioManager* manager = GetAudioManagerPtr())
                manager->RemoveSource(this);
    }
    if (DecideUpdateMode() == 2)
        DoUpdate();
}

void AudioSource::FixedUpdate()
{
    // Just one of Update and FixedUpdate does the work, so the velocity is measured between steps
    // of one kind.
    if (DecideUpdateMode() == 1)
        DoUpdate();
}

void AudioSource::DoUpdate()
{
    if (!IsEnabledAndActive())
        return;
    UpdateParameterCache();
    bool allVirtual = true;
    if (SoundChannelInstance* c = m_Channel.Get())
        allVirtual = ApplyCacheToChannel(c);
    else
    {
        // The channel has ended or was never made, so a planned start is void.
        m_StartScheduled = false;
        m_ScheduledNode.node.Unlink();
    }
    m_VideoOutputs.ForEach([&](VideoAudioData* data) {
        // The call stands before the test so that it is not skipped once one channel was found
        // audible.
        if (SoundChannelInstance* c = data->m_Channel.Get())
            allVirtual = ApplyCacheToChannel(c) && allVirtual;
    });
    AudioManager* manager = GetAudioManagerPtr();
    // Effects are switched off to save work only when no channel is heard; having no channel
    // counts as that too.
    const bool effectsVirtual = allVirtual && manager && manager->GetVirtualizeEffects();
    if (effectsVirtual != m_EffectsVirtual)
    {
        m_EffectsVirtual = effectsVirtual;
        SetEffectsActive(!effectsVirtual);
    }
    if (SpatializerData* data = GetSpatializerData())
    {
        // The plugin reads the matrices from this record, so they are handed over on every update,
        // whether the channel is virtual or not.
        std::memcpy(data->sourceMatrix, m_Cache.sourceMatrix.GetPtr(), sizeof(data->sourceMatrix));
        std::memcpy(data->listenerMatrix, m_Cache.listenerMatrix.GetPtr(), sizeof(data->listenerMatrix));
    }
    if (m_AmbisonicData)
    {
        std::memcpy(m_AmbisonicData->sourceMatrix, m_Cache.sourceMatrix.GetPtr(), sizeof(m_AmbisonicData->sourceMatrix));
        std::memcpy(m_AmbisonicData->listenerMatrix, m_Cache.listenerMatrix.GetPtr(), sizeof(m_AmbisonicData->listenerMatrix));
        m_AmbisonicData->outputChannels = m_Cache.outputChannels;
    }
}

namespace
{
// The velocity of a rigid body on the game object, through the physics
// module's interface (the body is found by its type's name, so audio uses
// no physics class of its own); false without one.
bool BodyVelocity(const GameObject* go, Vector3f& velocity)
{
    PhysicsModule* physics = GetIPhysics();
    const TypeRecord* bodyType = physics && go ? FindTypeByName("Rigidbody") : nullptr;
    Velmo::Component* body = bodyType ? go->QueryComponentByType(bodyType) : nullptr;
    if (!body)
        return false;
    // The body derives from the component alone, so the two share an address.
    velocity = physics->GetRigidbodyVelocity(*reinterpret_cast<Rigidbody*>(body));
    return true;
}
}

// Computes everything ApplyCacheToChannel needs. Later steps use earlier ones: the distance feeds
// the curves, the blend feeds the Doppler pitch, and the attenuation feeds the volume.
void AudioSource::UpdateParameterCache()
{
    Transform* t = GetTransform();
    AudioManager* manager = GetAudioManagerPtr();
    const Vector3f position = t ? t->GetPosition() : Vector3f();
    float inverseDelta = 1.0f;
    if (TimeManager* time = GetTimeManagerPtr())
        inverseDelta = time->GetInverseDeltaTime();
    // Without a body the velocity is the move since the last update, so it has to be computed
    // before the cached position is replaced. Half a unit at an inverse delta of 50 gives 25 units
    // per second.
    if (!BodyVelocity(GetGameObjectPtr(), m_Cache.velocity))
        m_Cache.velocity = (position - m_Cache.position) * inverseDelta;
    m_Cache.position = position;
    AudioListener* listener = manager ? manager->GetFirstListener() : nullptr;
    if (listener)
    {
        m_Cache.relativePosition = position - listener->GetLastPosition();
        m_Cache.relativeVelocity = m_Cache.velocity - listener->GetVelocity();
        m_Cache.distance = Magnitude(m_Cache.relativePosition);
    }
    else
    {
        // Without a listener the source counts as being at the listener: the distance is 0 and the
        // Doppler pitch comes out as 1. The relative position still has length 1, so it can be
        // used as a direction.
        m_Cache.relativeVelocity = Vector3f();
        m_Cache.relativePosition = Vector3f(0, 0, 1);
        m_Cache.distance = 0.0f;
    }
    m_Cache.spatialBlendLevel = std::clamp(EvaluateCurve(m_PanLevelCurve, m_Cache.distance), 0.0f, 1.0f);
    m_Cache.spread = std::clamp(EvaluateCurve(m_SpreadCurve, m_Cache.distance), 0.0f, 1.0f) * 360.0f;
    m_Cache.stereoPan = std::clamp(m_Pan2D, -1.0f, 1.0f);
    m_Cache.minDistance = m_MinDistance;
    m_Cache.maxDistance = m_MaxDistance;
    m_Cache.reverbZoneMix = m_BypassReverbZones ? 0.0f : std::clamp(EvaluateCurve(m_ReverbZoneMixCurve, m_Cache.distance), 0.0f, 1.1f);
    m_Cache.roomLevel = ComputeRoomLevel(m_Cache.reverbZoneMix);
    // The level of the previous update is used, then refreshed.
    m_Cache.dopplerPitch = ComputeDopplerPitch(m_Cache.relativePosition, m_Cache.relativeVelocity, m_Cache.distance,
                                               manager ? manager->GetDopplerFactor() : 1.0f, m_Cache.dopplerLevel,
                                               m_Cache.spatialBlendLevel);
    m_Cache.dopplerLevel = m_DopplerLevel;
    if (t)
        m_Cache.sourceMatrix = t->GetLocalToWorldMatrix();
    m_Cache.listenerMatrix = listener ? listener->GetWorldToLocalMatrix() : m_Cache.sourceMatrix;
    m_Cache.outputChannels = manager ? manager->GetSpeakerModeChannelCount() : 2;
    m_Cache.distanceAttenuation = ComputeRolloff(m_RolloffMode, m_Cache.distance, m_MinDistance, m_MaxDistance,
                                                 manager ? manager->GetRolloffScale() : 1.0f, &m_RolloffCurve);
    if (SpatializerData* data = GetSpatializerData())
        if (data->distanceAttenuation)
        {
            float answered = 0.0f;
            // The plugin may replace the attenuation; an answer other than 0 from the call means
            // the computed one stays.
            if (data->distanceAttenuation(GetSpatializerState(), m_Cache.distance, m_Cache.distanceAttenuation, &answered) == 0)
                m_Cache.distanceAttenuation = answered;
        }
    // Only now, since the plugin may just have changed the attenuation it uses.
    ComputeVolume();
    m_Cache.mute = m_Mute;
    m_Cache.spatialize = m_Spatialize;
    m_Cache.spatializePostEffects = m_SpatializePostEffects;
    m_Cache.bypassEffects = m_BypassEffects;
    m_Cache.priority = m_Priority;
}

// Decides where the distance attenuation takes effect when there is a spatializer. Without one the
// volume is the plain setting, and ApplyCacheToChannel gives the attenuation to the channel
// instead.
void AudioSource::ComputeVolume()
{
    float volume = m_Volume;
    float audibility = 1.0f;
    SpatializerData* data = GetSpatializerData();
    if (data)
    {
        // The spatial blend the spatializer was last given.
        const float g = (m_Cache.distanceAttenuation - 1.0f) * data->spatialBlend + 1.0f;
        float inputGain = 1.0f;
        const EffectInstanceState* state = GetSpatializerState();
        const bool attenuatesItself =
            state && state->type && (GetEffectPluginTypeDescription(state->type).flags & kNativeEffectAppliesDistanceAttenuation);
        // Attenuation must be heard just once. A plugin that applies it itself needs only the
        // audibility told; a spatializer before the filters gets it through the volume; one after
        // them gets it at its input, so the filters still work on the full signal.
        if (attenuatesItself)
            audibility = g;
        else if (!m_SpatializePostEffects || m_BypassEffects)
            volume *= g;
        else
            inputGain = audibility = g;
        AudioKit::DSPLink* connection = nullptr;
        // The mix is written in all three cases, so a gain left from a former setting returns to
        // 1.
        if (AUDIO_KIT_REPORT(kAudioSourceFile, m_SpatializerDSP->GetInput(0, nullptr, &connection), "dsp->getInput(0, NULL, &dspCon)") && connection)
            AUDIO_KIT_REPORT(kAudioSourceFile, connection->SetMix(inputGain), "dspCon->setMix(gain)");
    }
    m_Cache.volume = volume;
    // Tells the kit how loud the group really is when the volume does not show it. Without a
    // spatializer this puts the factor back to 1.
    if (m_DryGroup)
        AUDIO_KIT_REPORT(kAudioSourceFile, m_DryGroup->SetAudibilityFactor(audibility), "m_dryGroup->setAudibilityFactor(audibilityFactor)");
}

// Writes the cache to one channel, the source's own or a video output's, and returns whether the
// kit plays it virtually. UpdateParameterCache has to have run before.
bool AudioSource::ApplyCacheToChannel(SoundChannelInstance* c)
{
    SpatializerData* data = GetSpatializerData();
    AmbisonicSpatializerData* ambisonic = m_AmbisonicData.get();
    const bool decoded = c->GetDecoderDSP() && ambisonic;
    // With a spatializer or a decoder the kit's roll-off stays out: the
    // attenuation goes into the volume, the input gain or the audibility.
    c->SetDistanceAttenuation(data || decoded ? 1.0f : m_Cache.distanceAttenuation);
    if (decoded)
    {
        float attenuation = m_Cache.distanceAttenuation;
        if (ambisonic->distanceAttenuation)
        {
            void* state = nullptr;
            c->GetDecoderDSP()->GetUserData(&state);
            float answered = 0.0f;
            if (ambisonic->distanceAttenuation(static_cast<EffectInstanceState*>(state), m_Cache.distance, attenuation, &answered) == 0)
                attenuation = answered;
        }
        // The spatial blend the decoder was last given.
        c->SetDecoderGain((attenuation - 1.0f) * ambisonic->spatialBlend + 1.0f);
    }
    AudioKit::Vector pos{m_Cache.position.x, m_Cache.position.y, m_Cache.position.z};
    AudioKit::Vector vel{m_Cache.velocity.x, m_Cache.velocity.y, m_Cache.velocity.z};
    c->set3DAttributes(&pos, &vel);
    // The plugin places the sound itself; panning by the kit as well would place it twice.
    if (data || c->GetDecoderDSP())
    {
        c->set3DPanLevel(0.0f);
        c->setPan(0.0f);
    }
    else
    {
        c->set3DPanLevel(m_Cache.spatialBlendLevel);
        c->set3DSpread(m_Cache.spread);
        c->setPan(m_Cache.stereoPan);
    }
    // Written after the gains above were computed, which is why those use the blend of the
    // previous call. A new ambisonic record holds 0, so its first decoder gain is 1.
    for (SpatializerData* record : {data, static_cast<SpatializerData*>(ambisonic)})
        if (record)
        {
            record->spatialBlend = m_Cache.spatialBlendLevel;
            record->spread = m_Cache.spread;
            record->stereoPan = m_Cache.stereoPan;
        }
    c->set3DMinMaxDistance(m_Cache.minDistance, m_Cache.maxDistance);
    // A spatializer or decoder takes the reverb send itself: the kit's room
    // send is silenced.
    AudioKit::ChannelReverbRecord reverb;
    // Read first and written back whole, so that only the room level changes.
    c->getReverbProperties(&reverb);
    for (SpatializerData* record : {data, static_cast<SpatializerData*>(ambisonic)})
        if (record)
            record->reverbZoneMix = m_Cache.reverbZoneMix;
    reverb.room = data || ambisonic ? -10000 : m_Cache.roomLevel;
    c->setReverbProperties(&reverb);
    c->SetDopplerPitch(m_Cache.dopplerPitch);
    c->UpdatePitch();
    c->RefreshSpatialState(m_SpatialGeneration);
    // The decoder gain carries the distance attenuation, which was kept out of the channel above.
    c->SetVolume(decoded ? m_Cache.volume * c->GetDecoderGain() : m_Cache.volume);
    c->UpdateVolume();
    c->setMute(m_Cache.mute);
    c->setPriority(m_Cache.priority);
    bool isVirtual = false;
    c->isVirtual(&isVirtual);
    return isVirtual;
}

// Checks the settings again, as animation writes members without going through the setters, then
// refreshes routing, spatializer and cache. The caller follows with ApplyCacheToChannel.
void AudioSource::ApplyParameters()
{
    UpdateGroupParents();
    m_DopplerLevel = ClampOrDefault(m_DopplerLevel, 0.0f, 5.0f, 1.0f);
    // A pitch that is not a finite number (animated or stored so) plays at
    // the default: SetPitch refuses it, so it must not reach the channel.
    if (!std::isfinite(m_Pitch))
        m_Pitch = 1.0f;
    // Goes through the setter for its checks against the clip, such as the limit of 0 to 3 for a
    // download.
    SetPitch(m_Pitch);
    m_Priority = std::clamp(m_Priority, 0, 256);
    if (!(m_MinDistance >= 0.0f))
        m_MinDistance = 0.0f;
    if (!(m_MaxDistance >= m_MinDistance))
        m_MaxDistance = m_MinDistance;
    m_Pan2D = ClampOrDefault(m_Pan2D, -1.0f, 1.0f, 0.0f);
    m_Volume = ClampOrDefault(m_Volume, 0.0f, 1.0f, 1.0f);
    if (SoundChannelInstance* c = m_Channel.Get())
    {
        c->SetLoop(m_Loop);
        c->SetPitch(m_Pitch);
    }
    // Creates or releases the DSP to match the setting, before the cache is filled from its
    // record.
    SetSpatialize(m_Spatialize);
    UpdateParameterCache();
}

// ---------------------------------------------------------------- lifecycle
void AudioSource::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    if (IsEnabledAndActive())
    {
        // Takes the starting position as the last one; otherwise the first update would see a
        // jump. A source appearing 100 units away at an inverse delta of 50 would seem to move at
        // 5000 units per second.
        if ((mode & (1 | 4 | 8)) != 0)
            if (Transform* t = GetTransform())
                m_Cache.position = t->GetPosition();
        if (audio_source_local::AudioEnabled())
            ApplyParameters();
    }
    else if (AudioManager* manager = GetAudioManagerPtr())
        if (manager->GetFirstListener())
            UpdateParameterCache();
    AudioBehaviour::AwakeAfterLoad(mode);
}

void AudioSource::AddToManager()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (!manager || !audio_source_local::AudioEnabled())
        return;
    if (m_PlayOnAwake)
    {
        if (manager->GetFirstListener())
            Play(0.0);
        else
        {
            // Without a listener the start waits for Update. The clip is loaded meanwhile, and the
            // source is listed so that the manager calls it.
            m_DeferredPlay = true;
            if (AudioClip* clip = GetAudioClip())
                clip->LoadAudioData();
            manager->AddPlayingSource(this);
        }
    }
    if (!m_VideoOutputs.Empty())
    {
        // Cleanup released the groups when the source was disabled, so the video channels that
        // kept running need new ones.
        SetupGroups();
        m_VideoOutputs.ForEach([&](VideoAudioData* data) {
            if (SoundChannelInstance* c = data->m_Channel.Get())
            {
                c->setChannelGroup(m_DryGroup);
                ApplyCacheToChannel(c);
                // Lifts the mute that disabling set. The member is used because the cache may
                // still hold an older value.
                c->setMute(m_Mute);
            }
        });
        ApplyFilters();
        ApplyParameters();
    }
}

void AudioSource::RemoveFromManager()
{
    Stop(true);
    Cleanup();
    // A disabled source is not heard: its video tracks keep running, muted,
    // until it is enabled again.
    MuteVideoOutputs();
    // Forced, because video outputs still in the list would otherwise keep the filters attached.
    DetachFiltersIfIdle(true);
}

void AudioSource::MuteVideoOutputs()
{
    m_VideoOutputs.ForEach([](VideoAudioData* data) {
        if (SoundChannelInstance* c = data->m_Channel.Get())
            c->setMute(true);
    });
}

void AudioSource::Cleanup()
{
    // Stopping comes first because a channel's decoder was given the address of the ambisonic
    // record freed below. The DSPs then go before the groups they sit on.
    Stop(true);
    ReleaseCustomFilterDSPs(GetGameObjectPtr());
    ReleaseSpatializer();
    m_AmbisonicData.reset();
    if (m_DryGroup)
        AUDIO_KIT_REPORT(kAudioSourceFile, m_DryGroup->Release(), "m_dryGroup->release()");
    if (m_WetGroup)
        AUDIO_KIT_REPORT(kAudioSourceFile, m_WetGroup->Release(), "m_wetGroup->release()");
    // Null makes SetupGroups create new groups at the next play.
    m_DryGroup = m_WetGroup = nullptr;
}

void AudioSource::CleanupBeforeDestroy()
{
    // A script filter this source still plays (a source destroyed without
    // being deactivated first) must not keep it as its player.
    if (m_PlayingDSP)
    {
        // Fetched first, since StopPlayingDSP clears m_PlayingDSP and leaves the filter's link
        // alone.
        AudioCustomFilter* filter = AudioCustomFilter::FromDSP(m_PlayingDSP);
        StopPlayingDSP(m_PlayingDSP);
        if (filter)
            filter->SetPlayingSource(nullptr);
    }
    const bool hadOutputs = !m_VideoOutputs.Empty();
    // The source's reference goes with it; a video track still holding the
    // output keeps it, released, until it lets go as well.
    m_VideoOutputs.ForEach([](VideoAudioData* data) {
        data->Release();
        // Comes last, as giving up the reference may end the object.
        data->RemoveReference();
    });
    if (hadOutputs)
        DetachFiltersIfIdle(false);
    // Done in any case, since DetachFiltersIfIdle may have been skipped or have returned early,
    // and the manager must not keep a pointer to a destroyed source.
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveSource(this);
    AudioBehaviour::CleanupBeforeDestroy();
}

void RegisterAudioSourceClass()
{
    AudioSource::RegisterClass();
}
