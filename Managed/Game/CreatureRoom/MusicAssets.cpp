/*
 * Steps through a list of sounds, routes mix values into a music track and forwards playback
 * position to the track's beat clock. SoundSequence plays the sound at its index and then moves
 * the index on, so the stored index names the next sound. MusicTrack.SetChannel turns a channel
 * number into one of the setters, which store the value and raise its changed flag for a later
 * reader. The clock calls do nothing on a track without a beat clock. The last function registers
 * these types with the runtime.
 */
#include "Managed/Game/CreatureRoom/MusicAssets.h"

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/MusicManager.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/VelmoEngine/AudioModule.h"

namespace Game
{
using VelmoEngine::Object;

// ---- SoundSequence -----------------------------------------------------------------

PooledSoundSource* SoundSequence::PlayNext()
{
    // The list must exist and hold at least one sound, because the index is used on it at once and
    // the cycle mode divides by its length.
    if (!sounds)
        RaiseNullReference();
    const int32_t count = static_cast<int32_t>(sounds.Length());
    PooledSoundSource* played = SoundPlay(sounds.At(index), 0.0f, -1.0f, -1.0f);
    // Moving on after the sound has started lets the first call play the starting index instead of
    // skipping it.
    Advance(count);
    return played;
}

void SoundSequence::Advance(int32_t count)
{
    // Cycling wraps through the remainder: with three sounds the index runs 0, 1, 2, 0. A mode
    // other than 0 or 1 leaves the index alone, so the same sound repeats.
    if (mode == 0)
        index = (index + 1) % count;
    else if (mode == 1)
    {
        // A single sound has nowhere to walk: it stays at 0 rather than
        // running past the end.
        if (count <= 1)
            index = 0;
        else if (descending)
        {
            // The direction turns on arrival at an end, so an end sound is not played twice in a
            // row: three sounds from 0 give 0, 1, 2, 1, 0, 1.
            if (--index <= 0)
                descending = false;
        }
        else if (++index >= count - 1)
            descending = true;
    }
}

// ---- MusicTrack --------------------------------------------------------------------

namespace Creature
{
void MusicTrack::SetChannel(MusicTrack* track, int32_t channel, float value)
{
    // The number arrives as a plain integer and may match no enumerator. Zero is such a number,
    // since the channels start at 1. Pitch has no channel and is set through SetPitch alone.
    switch (static_cast<MusicTrackChannel>(channel))
    {
    case MusicTrackChannel::Volume: Required(track)->SetVolume(value); break;
    case MusicTrackChannel::MixLevelA: Required(track)->SetMixLevelA(value); break;
    case MusicTrackChannel::MixLevelB: Required(track)->SetMixLevelB(value); break;
    case MusicTrackChannel::FrequencyC: Required(track)->SetFrequencyC(value); break;
    case MusicTrackChannel::FrequencyA: Required(track)->SetFrequencyA(value); break;
    case MusicTrackChannel::FrequencyB: Required(track)->SetFrequencyB(value); break;
    default: break;
    }
}

// Seek, Sync and ResetBeats all ask this first, which makes the beat clock optional.
bool MusicTrack::HasBeatClock() { return Object::op_Implicit(beatClock); }

// Moves the clock to a given sample position; the audio source itself is not touched.
void MusicTrack::Seek(int32_t samplePosition)
{
    if (HasBeatClock())
        beatClock->Seek(samplePosition);
}

void MusicTrack::Sync()
{
    // The clock is fed the source's own sample position rather than summed frame times, so it
    // follows the audio that is playing. The source is needed just when there is a clock.
    if (HasBeatClock())
        beatClock->Advance(Required(source)->get_timeSamples());
}

void MusicTrack::ResetBeats()
{
    if (HasBeatClock())
        beatClock->ResetFired();
}
} // namespace Creature

// ---- InspectorGroupAttribute -------------------------------------------------------

void InspectorGroupAttribute::Construct(XentraString* groupTitle, XentraString* detailText)
{
    // The base part is constructed before this class fills its own two fields.
    FieldAttributeBaseCtor();
    group = groupTitle;
    detail = detailText;
}

void RegisterCreatureMusicAssetClasses(XentraImage* image)
{
    // The play direction, the source and the changed flags are runtime state, kept out of
    // serialised data.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<SoundSequence, VelmoEngine::ScriptableObject>(image, "", "SoundSequence")
        .Field("sounds", &SoundSequence::sounds)
        .Field("mode", &SoundSequence::mode)
        .Field("index", &SoundSequence::index)
        .Field("descending", &SoundSequence::descending, state)
        .Method("PlayNext", &SoundSequence::PlayNext);
    using Creature::MusicTrack;
    XentraClassBuilder<Creature::MusicTrackChannel>(image, "Creature", "MusicTrackChannel")
        .Value("volume", Creature::MusicTrackChannel::Volume)
        .Value("mixLevelA", Creature::MusicTrackChannel::MixLevelA)
        .Value("mixLevelB", Creature::MusicTrackChannel::MixLevelB)
        .Value("frequencyC", Creature::MusicTrackChannel::FrequencyC)
        .Value("frequencyA", Creature::MusicTrackChannel::FrequencyA)
        .Value("frequencyB", Creature::MusicTrackChannel::FrequencyB);
    XentraClassBuilder<MusicTrack, VelmoEngine::ScriptableObject>(image, "Creature", "MusicTrack")
        .Field("mixerOnly", &MusicTrack::mixerOnly)
        .Field("mixerGroup", &MusicTrack::mixerGroup)
        .Field("source", &MusicTrack::source, state)
        .Field("beatClock", &MusicTrack::beatClock)
        .Field("volume", &MusicTrack::volume)
        .Field("mixLevelA", &MusicTrack::mixLevelA)
        .Field("frequencyA", &MusicTrack::frequencyA)
        .Field("frequencyB", &MusicTrack::frequencyB)
        .Field("mixLevelB", &MusicTrack::mixLevelB)
        .Field("frequencyC", &MusicTrack::frequencyC)
        .Field("pitch", &MusicTrack::pitch)
        .Field("volumeChanged", &MusicTrack::volumeChanged, state)
        .Field("mixLevelAChanged", &MusicTrack::mixLevelAChanged, state)
        .Field("frequencyAChanged", &MusicTrack::frequencyAChanged, state)
        .Field("frequencyBChanged", &MusicTrack::frequencyBChanged, state)
        .Field("mixLevelBChanged", &MusicTrack::mixLevelBChanged, state)
        .Field("frequencyCChanged", &MusicTrack::frequencyCChanged, state)
        .Field("pitchChanged", &MusicTrack::pitchChanged, state)
        .Method("SetVolume", &MusicTrack::SetVolume)
        .Method("SetMixLevelA", &MusicTrack::SetMixLevelA)
        .Method("SetFrequencyA", &MusicTrack::SetFrequencyA)
        .Method("SetFrequencyB", &MusicTrack::SetFrequencyB)
        .Method("SetMixLevelB", &MusicTrack::SetMixLevelB)
        .Method("SetFrequencyC", &MusicTrack::SetFrequencyC)
        .Method("SetPitch", &MusicTrack::SetPitch)
        .Method("Seek", &MusicTrack::Seek)
        .Method("Sync", &MusicTrack::Sync)
        .Method("ResetBeats", &MusicTrack::ResetBeats);
    // Both fields are registered as init-only, which fits Construct, registered as the
    // constructor, being where they are set.
    XentraClassBuilder<InspectorGroupAttribute, ::InspectorFieldAttribute>(image, "", "InspectorGroupAttribute")
        .Field("group", &InspectorGroupAttribute::group, kXentraFieldPublic | kXentraFieldInitOnly)
        .Field("detail", &InspectorGroupAttribute::detail, kXentraFieldPublic | kXentraFieldInitOnly)
        .Method(".ctor", &InspectorGroupAttribute::Construct, kXentraMethodPublic | kXentraMethodSpecialName);
    XentraClassBuilder<EmptyMarkerBehaviour, VelmoEngine::MonoBehaviour>(image, "", "EmptyMarkerBehaviour");
}
} // namespace Game
