/*
 * Builds the audio sources in the begin hook and from then on does all its work in the update
 * hook. Each update lowers the fade level if a fade is running, sends changed track values to
 * sources and mixers, lays the fade over the mixer and last looks at the pattern switch. Parts
 * never call in here to change a sound: they set values and changed flags on the tracks, and the
 * next update picks them up. trackIndex and fadeLevel are the state the steps share.
 */
#include "Managed/Game/CreatureRoom/RoomMusic.h"

#include "Managed/Game/Core/Collectibles.h"
#include "Managed/Game/CreatureRoom/BeatPatternMachine.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/CreatureRoom/CreatureAnimator.h"
#include "Managed/Game/CreatureRoom/CreatureRoomContent.h"
#include "Managed/Game/CreatureRoom/CreatureTouch.h"
#include "Managed/Game/CreatureRoom/GrabbableCreature.h"
#include "Managed/Game/CreatureRoom/MusicAssets.h"
#include "Managed/Game/CreatureRoom/PullParts.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/VelmoEngine/AudioModule.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Object;

void RoomMusicController::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    StartSources();
}

void RoomMusicController::StartSources()
{
    // tracks and trackClips are matched by index, so a mixer-only track still takes up a place in
    // trackClips although its clip is not used.
    for (uint32_t i = 0; i < tracks.Length(); ++i)
    {
        Creature::MusicTrack* track = Required(tracks.At(static_cast<int32_t>(i)));
        track->ResetBeats();
        // A mixer-only track gets no source here, but ApplyLiveValues still sends its mixer
        // values.
        if (track->mixerOnly)
            continue;
        VelmoEngine::GameObject* go = xentra_new<VelmoEngine::GameObject>();
        go->CtorWithName(xentra_string_new(("Music Track " + std::to_string(i)).c_str()));
        VelmoEngine::Transform::Of(go->get_transform())->SetParent(VelmoEngine::Transform::Of(this), false);
        // Inactive while the source is set up, so it does not start clipless.
        go->SetActive(false);
        VelmoEngine::AudioSource* source = VelmoEngine::Generic::AddComponent<VelmoEngine::AudioSource>(go);
        source->set_playOnAwake(false);
        source->set_clip(trackClips.At(static_cast<int32_t>(i)));
        source->set_loop(true);
        source->set_outputAudioMixerGroup(track->mixerGroup);
        source->set_volume(track->volume);
        source->set_pitch(track->pitch);
        // ApplyLiveValues reaches the source through this pointer, for volume, pitch and the beat
        // sync.
        track->source = source;
        go->SetActive(true);
        source->PlayNow();
        track->Seek(0);
    }
}

namespace
{
// The order here fixes the slots of parameterNames: ParameterName looks up a position in this
// array and returns the string at the same position.
const char* const kParameterNames[] = {Creature::MusicTrack::kMixLevelAParameter, Creature::MusicTrack::kFrequencyAParameter, Creature::MusicTrack::kFrequencyBParameter,
                                       Creature::MusicTrack::kMixLevelBParameter, Creature::MusicTrack::kFrequencyCParameter};
constexpr int32_t kParameterCount = sizeof(kParameterNames) / sizeof(kParameterNames[0]);
} // namespace

// Finds the name by comparing pointers, not text, so callers pass the MusicTrack constants
// themselves. kFrequencyBParameter, for example, matches at index 2 and returns the third cached
// string.
XentraString* RoomMusicController::ParameterName(const char* name)
{
    // The first call makes the strings for the whole table, so later calls with a listed name
    // allocate nothing.
    if (parameterNames.Length() == 0)
    {
        parameterNames = NewArray<XentraString*>(kParameterCount);
        for (int32_t i = 0; i < kParameterCount; ++i)
            parameterNames.Data()[i] = xentra_string_new(kParameterNames[i]);
    }
    for (int32_t i = 0; i < kParameterCount; ++i)
        if (kParameterNames[i] == name)
            return parameterNames.At(i);
    // A name outside the table still works, at the cost of a new string on each call.
    return xentra_string_new(name);
}

// Each changed value is applied once and its flag cleared.
void RoomMusicController::ApplyLiveValues(Creature::MusicTrack* t)
{
    VelmoEngine::AudioSource* source = Object::op_Implicit(t->source) ? t->source : nullptr;
    // During a fade the volume is written every frame, because fadeLevel moves even when the
    // track's volume does not. A volume of 0.8 at fadeLevel 0.5 plays at 0.4.
    if (source && (t->volumeChanged || fadingOut))
        source->set_volume(t->volume * fadeLevel);
    if (source && t->pitchChanged)
        source->set_pitch(t->pitch);
    t->volumeChanged = t->pitchChanged = false;
    VelmoEngine::Audio::AudioMixer* mixer = Object::op_Implicit(t->mixerGroup) ? t->mixerGroup->get_audioMixer() : nullptr;
    // Takes the flag by reference so that it can clear it. The flag is cleared even when the track
    // has no mixer.
    auto send = [&](bool& changed, const char* name, float value) {
        if (changed && Object::op_Implicit(mixer))
            mixer->SetFloat(ParameterName(name), value);
        changed = false;
    };
    send(t->mixLevelAChanged, Creature::MusicTrack::kMixLevelAParameter, t->mixLevelA);
    // Frequencies are kept on the track in units of kFrequencyScale and multiplied up only when
    // sent.
    send(t->frequencyAChanged, Creature::MusicTrack::kFrequencyAParameter, t->frequencyA * Creature::MusicTrack::kFrequencyScale);
    send(t->frequencyBChanged, Creature::MusicTrack::kFrequencyBParameter, t->frequencyB * Creature::MusicTrack::kFrequencyScale);
    send(t->mixLevelBChanged, Creature::MusicTrack::kMixLevelBParameter, t->mixLevelB);
    send(t->frequencyCChanged, Creature::MusicTrack::kFrequencyCParameter, t->frequencyC * Creature::MusicTrack::kFrequencyScale);
    // Skipped while the source is not playing, so the beat clock is not synced to a stopped
    // source.
    if (source && !t->mixerOnly && source->get_isPlaying())
        t->Sync();
}

void RoomMusicController::StepSwitch()
{
    if (!Object::op_Implicit(patternSwitch))
        return;
    // Compared with last frame's value, so the work is done once when a swing starts and once when
    // it ends, however many frames it lasts.
    const bool swinging = patternSwitch->IsSwinging();
    if (swinging && !switchWasSwinging)
    {
        const int32_t n = static_cast<int32_t>(tracks.Length());
        // The remainder of a negative number is negative in C++, so n is added and the remainder
        // taken again. With 4 tracks, going back from 0 gives -1, then 3, and going on from 3
        // gives 0.
        if (n > 0)
            trackIndex = ((trackIndex + patternSwitch->GetSwingSign()) % n + n) % n;
        SoundPlay(patternSound, 0.0f, -1.0f, -1.0f);
        GrabbableCreature* creature = Required(Required(CreatureRoomView())->creature);
        Required(creature->animator)->PlayCue(1);
        Required(creature->touch)->CueAllParts();
        CollectibleMarkFound(static_cast<int32_t>(CollectibleId::Teapot));
        // Runs after trackIndex has moved, so the machine heads for the new track's pattern. The
        // pattern list is required only when there is a machine.
        if (Object::op_Implicit(patternMachine))
            patternMachine->BeginTransition(Required(patterns.Get()) ? patterns.At(trackIndex) : nullptr);
    }
    else if (!swinging && switchWasSwinging)
    {
        patternSwitch->armed = true;
        // Closes the transition begun when the swing started, so the two calls come in pairs.
        if (Object::op_Implicit(patternMachine))
            patternMachine->EndTransition();
    }
    // Stored last: set any earlier, it would equal swinging and neither branch above would run.
    switchWasSwinging = swinging;
}

void RoomMusicController::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    // Lowered before the tracks are handled, so volumes and mixer use the same level in a frame.
    // With fadeOutTime 2 and a 0.1 s frame, 1 becomes 0.95.
    if (fadingOut)
        fadeLevel = VelmoEngine::Mathf::Max(fadeLevel - VelmoEngine::Time::get_deltaTime() / fadeOutTime, 0.0f);
    for (uint32_t i = 0; i < tracks.Length(); ++i)
        ApplyLiveValues(Required(tracks.At(static_cast<int32_t>(i))));
    // Has to follow the loop, since a track whose mix level changed in this frame has just sent
    // its unfaded value to the same parameter.
    if (fadingOut)
        ApplyFadeToMixer();
    StepSwitch();
}

// Looks at the first track only, so the fade acts on that track's mixer. Gives null when there are
// no tracks or the first has no mixer group.
VelmoEngine::Audio::AudioMixer* RoomMusicController::TrackMixer()
{
    Creature::MusicTrack* first = tracks.Length() > 0 ? tracks.At(0) : nullptr;
    return Object::op_Implicit(first) && Object::op_Implicit(first->mixerGroup) ? first->mixerGroup->get_audioMixer() : nullptr;
}

void RoomMusicController::BeginFadeOut()
{
    // Start values are read only on the first call. Read again in mid-fade, they would be the
    // lowered ones, and the sound would drop suddenly.
    if (!fadingOut)
    {
        VelmoEngine::Audio::AudioMixer* mixer = TrackMixer();
        if (Object::op_Implicit(mixer))
        {
            mixer->GetFloat(ParameterName(Creature::MusicTrack::kMixLevelAParameter), &fadeFromLevel);
            mixer->GetFloat(ParameterName(Creature::MusicTrack::kFrequencyBParameter), &fadeFromCutoff);
        }
    }
    // Set even without a mixer, in which case only the source volumes fade.
    fadingOut = true;
}

void RoomMusicController::ApplyFadeToMixer()
{
    VelmoEngine::Audio::AudioMixer* mixer = TrackMixer();
    if (!Object::op_Implicit(mixer))
        return;
    // fadeLevel 1 gives the captured level and 0 gives kSilentLevel: from -10 dB, half way is -45
    // dB. The cutoff is scaled straight down, so 10000 becomes 5000 at the same moment.
    mixer->SetFloat(ParameterName(Creature::MusicTrack::kMixLevelAParameter), VelmoEngine::Mathf::Lerp(kSilentLevel, fadeFromLevel, fadeLevel));
    mixer->SetFloat(ParameterName(Creature::MusicTrack::kFrequencyBParameter), fadeFromCutoff * fadeLevel);
}

// Both methods only pass on to the controller, which has to be set before either is called.
int32_t RoomMusicState::GetTrackIndex() { return Required(controller)->trackIndex; }

void RoomMusicState::BeginFadeOut() { Required(controller)->BeginFadeOut(); }

void RegisterRoomMusicClasses(XentraImage* image)
{
    // Marks the values that change while the room runs, keeping them apart from the settings
    // registered without it.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<RoomMusicController, ModularBehaviour>(image, "", "RoomMusicController")
        .Field("tracks", &RoomMusicController::tracks)
        .Field("trackClips", &RoomMusicController::trackClips)
        .Field("patternSwitch", &RoomMusicController::patternSwitch)
        .Field("patternSound", &RoomMusicController::patternSound)
        .Field("fadeOutTime", &RoomMusicController::fadeOutTime)
        .Field("trackIndex", &RoomMusicController::trackIndex, state)
        .Field("switchWasSwinging", &RoomMusicController::switchWasSwinging, state)
        .Field("fadingOut", &RoomMusicController::fadingOut, state)
        .Field("fadeLevel", &RoomMusicController::fadeLevel, state)
        .Field("fadeFromLevel", &RoomMusicController::fadeFromLevel, state)
        .Field("fadeFromCutoff", &RoomMusicController::fadeFromCutoff, state)
        .Method("OnBeginHook", &RoomMusicController::OnBeginHook, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("OnUpdateHook", &RoomMusicController::OnUpdateHook, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("BeginFadeOut", &RoomMusicController::BeginFadeOut);
    XentraClassBuilder<RoomMusicState, VelmoEngine::MonoBehaviour>(image, "", "RoomMusicState")
        .Field("controller", &RoomMusicState::controller)
        .Method("GetTrackIndex", &RoomMusicState::GetTrackIndex)
        .Method("BeginFadeOut", &RoomMusicState::BeginFadeOut);
}
} // namespace Game
