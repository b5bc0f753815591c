/*
 * Plays the songs of a music machine as a set of looping tracks, changing song when a selector is
 * engaged and then released. The behaviour's Begin prepares the tracks and then the controller,
 * and its Step updates them in that order once per frame. Tracks act as the output end: they
 * sample the playing position and push settings flagged as dirty to their audio source and mixer.
 * The controller decides what plays: it waits until the clips of the current song are loaded,
 * starts all tracks at one common position, and later swaps songs through the same PlayAllFrom
 * path. Positions are read from the first playing track, which serves as the clock for the whole
 * set.
 */
#include "Managed/Game/Framework/MusicSequencer.h"

#include <algorithm>
#include <cmath>

#include "Managed/Game/Core/Collectibles.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/LevelLoader.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Helpers/Analytics.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Platform/Xentra/XentraKeptStrings.h"

namespace Game
{
using VelmoEngine::Object;

namespace
{
// Exposed mixer parameter names. SeqValueA has two writers: a track pushing its settings, and the
// controller while it is ending. Tracks run first in a frame, so on a shared mixer the
// controller's value stays.
const char* const kValueA = "SeqValueA";
const char* const kCutoffA = "SeqCutoffA";
const char* const kCutoffB = "SeqCutoffB";
const char* const kValueB = "SeqValueB";
const char* const kCutoffC = "SeqCutoffC";
const char* const kRoomLevel = "SeqLevel";
const char* const kRoomCutoff = "SeqSweep";
constexpr int32_t kMusicMachineCollectible = 7;
constexpr int32_t kSongSwitchCounter = 8;
constexpr int32_t kClipLoaded = 2;

// A missing mixer is skipped here, so callers write their values without checking for one.
void SetMixer(VelmoEngine::Audio::AudioMixer* mixer, const char* name, float value)
{
    if (Object::op_Implicit(mixer))
        mixer->SetFloat(xentra_string_new(name), value);
}

float EvaluateCurve(VelmoEngine::AnimationCurve* curve, float t) { return curve ? VelmoEngine::CurveMembers::Evaluate(curve, t) : 0.0f; }
} // namespace

// ---- tracks -------------------------------------------------------------------------

void SequencerTrack::Init(VelmoEngine::GameObject* host)
{
    if (!Object::op_Implicit(settings))
        RaiseNullReference();
    // Without a group the mixer stays unset and the mixer values of this track go nowhere; its
    // source still works.
    if (Object::op_Implicit(settings->mixerGroup))
        mixer = settings->mixerGroup->get_audioMixer();
    // An external track borrows the source held by its settings: no component is added, and its
    // loop, group and volume stay as they are.
    if (settings->external)
    {
        source = settings->source;
        return;
    }
    source = VelmoEngine::Generic::AddComponent<VelmoEngine::AudioSource>(host);
    source->set_outputAudioMixerGroup(settings->mixerGroup);
    source->set_loop(true);
    source->set_playOnAwake(false);
    source->set_spatialBlend(0.0f);
    // The new source is silent until a dirty volume is pushed from the settings.
    source->set_volume(0.0f);
    // Stored back so that code holding only the settings can reach the created source.
    settings->source = source;
}

// Samples the clock of a playing track, then pushes changed settings. An external or stopped track
// skips the sampling, so its normalizedTime and deltaTime keep their last values.
void SequencerTrack::Update()
{
    if (!settings->external && Object::op_Implicit(source) && source->get_isPlaying())
    {
        time = source->get_time();
        // When the loop wraps, the position jumps back, say from 9.98 to 0.01, and the difference
        // would be negative. The frame time stands in for it then, and also when the position has
        // not moved since the last frame.
        deltaTime = time > lastTime ? time - lastTime : VelmoEngine::Time::get_deltaTime();
        lastTime = time;
        VelmoEngine::AudioClip* clip = source->get_clip();
        const float length = Object::op_Implicit(clip) ? clip->get_length() : 0.0f;
        normalizedTime = length > 0.0f ? time / length : 0.0f;
        if (Object::op_Implicit(settings->eventTrack))
            settings->AdvanceEvents();
    }
    // Runs for stopped tracks too, so a value changed during silence is in place when playback
    // starts.
    PushDirtyValues();
}

void SequencerTrack::PushDirtyValues()
{
    SequencerTrackSettings* s = settings;
    const bool hasSource = Object::op_Implicit(source);
    if (s->volumeDirty && hasSource)
        source->set_volume(s->volume);
    if (s->pitchDirty && hasSource)
        source->set_pitch(s->pitch);
    // Without a source the flag stays set, so the value is kept for a later frame instead of being
    // lost.
    s->volumeDirty = s->volumeDirty && !hasSource;
    s->pitchDirty = s->pitchDirty && !hasSource;
    // The cutoffs are stored as fractions and sent times 22000, so 0.5 becomes 11000; valueA and
    // valueB are sent as they are.
    struct Value
    {
        bool* dirty;
        const char* name;
        float value;
    } values[] = {{&s->valueADirty, kValueA, s->valueA},
                  {&s->cutoffADirty, kCutoffA, s->cutoffA * 22000.0f},
                  {&s->cutoffBDirty, kCutoffB, s->cutoffB * 22000.0f},
                  {&s->valueBDirty, kValueB, s->valueB},
                  {&s->cutoffCDirty, kCutoffC, s->cutoffC * 22000.0f}};
    for (const Value& v : values)
        if (*v.dirty)
        {
            SetMixer(mixer, v.name, v.value);
            *v.dirty = false;
        }
}

// Starts the clip from a position that may exceed its length; without a source or clip it does
// nothing.
void SequencerTrack::PlayFrom(float at)
{
    if (!Object::op_Implicit(source) || !Object::op_Implicit(source->get_clip()))
        return;
    const float length = source->get_clip()->get_length();
    source->set_time(0.0f);
    source->PlayNow();
    // Wraps the position into the clip: 130 seconds in a 60 second clip starts at 10. Tracks of
    // different lengths can therefore be given the same time.
    source->set_time(length > 0.0f ? std::fmod(at, length) : 0.0f);
    // Events are positioned in samples, so the position is read back from the source after the
    // seek rather than computed from seconds.
    settings->SeekEvents(source->get_timeSamples());
}

bool SequencerTrack::IsPlaying() { return Object::op_Implicit(source) && source->get_isPlaying(); }

void SequencerTrack::SetTimeIfPlaying(float at)
{
    if (IsPlaying())
        source->set_time(at);
}

// ---- the controller ---------------------------------------------------------------

SequencerSong* SequencerController::Song(int32_t index)
{
    if (!songs || songs.Length() == 0)
        RaiseInvalidOperation("MusicSequencer: the controller has no songs");
    // The current song comes from the scene: one outside the list, or a
    // missing song, is the runtime's index or null-reference error.
    SequencerSong* song = songs.At(index);
    if (!Object::op_Implicit(song))
        RaiseNullReference();
    return song;
}

void SequencerController::SetRoomMixer(const char* name, float value) { SetMixer(mixer, name, value); }

void SequencerController::Init(MusicSequencer* sequencer)
{
    owner = sequencer;
    WorldRoot* root = GameRootGet<WorldRoot>();
    // The music machine's view is optional. Later code checks performer, resetGroup and
    // songDisplay one by one before using them.
    if (root && Object::op_Implicit(root->musicMachineView))
    {
        performer = root->musicMachineView->performer;
        resetGroup = root->musicMachineView->resetGroup;
        songDisplay = root->musicMachineView->songDisplay;
    }
    if (Object::op_Implicit(previewTrack))
        previewTrack->SetVolume(previewValue);
    // Loading starts here, but nothing plays yet: Update polls SongClipsLoaded and calls
    // StartTracks once it holds.
    SequencerSong* song = Song(currentSong);
    song->LoadAll();
    song->Apply();
    SetRoomMixer(kRoomLevel, startLevel);
}

// Not a modulo: an index past the end gives the first song and a negative one the last. With three
// songs, 3 and 4 both give 0, while -1 and -2 both give 2.
int32_t SequencerController::WrapSongIndex(int32_t index)
{
    const int32_t count = songs ? static_cast<int32_t>(songs.Length()) : 0;
    if (index >= count)
        return 0;
    if (index < 0)
        return count - 1;
    return index;
}

// A song without entries counts as loaded. A missing entry or clip keeps the result false, which
// holds back both the first start and a song switch.
bool SequencerController::SongClipsLoaded()
{
    SequencerSong* song = Song(currentSong);
    for (int32_t i = 0; song->entries && i < song->entries.Count(); ++i)
    {
        SequencerSongEntry* e = song->entries.At(i);
        if (!e || !Object::op_Implicit(e->clip) || e->clip->get_loadState() != kClipLoaded)
            return false;
    }
    return true;
}

// Compares clips, not entries: if the old song uses A, B and C and the new one B and D, only A and
// C are unloaded. Given the same index twice, it finds each clip shared and keeps it.
void SequencerController::UnloadUnsharedClips(int32_t oldIndex, int32_t newIndex)
{
    SequencerSong* old = Song(oldIndex);
    SequencerSong* next = Song(newIndex);
    for (int32_t i = 0; old->entries && i < old->entries.Count(); ++i)
    {
        VelmoEngine::AudioClip* clip = old->entries.At(i) ? old->entries.At(i)->clip : nullptr;
        bool shared = false;
        for (int32_t j = 0; next->entries && j < next->entries.Count() && !shared; ++j)
            shared = next->entries.At(j) && Object::op_Equality(next->entries.At(j)->clip, clip);
        if (!shared)
            SequencerSong::UnloadClip(clip);
    }
}

// Takes the current volume, cutoff and level as starting points, so that the fade continues from
// them without a jump.
void SequencerController::BeginEnding()
{
    ending = true;
    endVolume = selector && Object::op_Implicit(selector->settings) ? selector->settings->volume : 0.0f;
    if (Object::op_Implicit(mixer))
    {
        mixer->GetFloat(xentra_string_intern(kRoomCutoff), &endCutoff);
        mixer->GetFloat(xentra_string_intern(kRoomLevel), &endLevel);
    }
}

// The cutoff has one owner at a time: the sweep in normal play, the fade once ending is set.
void SequencerController::UpdateSweepOrEnding(float dt)
{
    if (!ending)
    {
        const bool sweep = Object::op_Implicit(resetGroup) && resetGroup->sweep;
        // Progress counts seconds up to 1, so the sweep lasts one second. After that nothing is
        // written and the mixer keeps the curve's end value.
        if (sweep && sweepProgress < 1.0f)
        {
            sweepProgress = std::min(1.0f, sweepProgress + dt);
            SetRoomMixer(kRoomCutoff, EvaluateCurve(sweepCurve, sweepProgress));
        }
        else if (!sweep)
            SetRoomMixer(kRoomCutoff, EvaluateCurve(sweepCurve, 0.0f));
        return;
    }
    // Falls by 1 per second. The check comes before the subtraction, so the last step may end
    // slightly below zero.
    if (endVolume > 0.0f)
        endVolume -= dt;
    // Falls by 66000 per second to a floor of 540: from 22000 that takes about a third of a
    // second. A cutoff that starts below 540 is raised to it.
    endCutoff = endCutoff > 540.0f ? std::max(540.0f, endCutoff - 66000.0f * dt) : 540.0f;
    // Falls by 80 per second, so from 0 it reaches -80 in one second.
    if (endLevel > -80.0f)
        endLevel -= 80.0f * dt;
    SetRoomMixer(kValueA, endVolume);
    SetRoomMixer(kRoomCutoff, endCutoff);
    SetRoomMixer(kRoomLevel, endLevel);
}

// Takes over from the MusicManager: if one of its tracks is playing, the sequencer continues at
// that position, otherwise it starts at 0.
void SequencerController::StartTracks()
{
    float at = 0.0f;
    MusicManager* music = SingletonGetInstance<MusicManager>();
    if (Object::op_Implicit(music))
    {
        bool playing = false;
        for (int32_t i = 0; music->tracks && i < music->tracks.Count() && !playing; ++i)
            playing = music->tracks.At(i) && Object::op_Implicit(music->tracks.At(i)->source) && music->tracks.At(i)->source->get_isPlaying();
        if (playing)
        {
            // The position must be read before StopAll ends the playback it comes from.
            at = music->GetPlayingTime();
            music->StopAll(false);
        }
    }
    owner->PlayAllFrom(at);
    started = true;
}

// Called each frame while the selector is engaged. The preview volume follows the selector every
// time; the part after the engaged check runs once per engagement.
void SequencerController::OnEngaged()
{
    previewValue = selector->GetValue();
    if (Object::op_Implicit(previewTrack))
        previewTrack->SetVolume(previewValue);
    if (engaged)
        return;
    // Kept until release, so that OnReleased moves to the same song whose clips are loaded here.
    // currentSong itself does not change yet, and the old song plays on.
    step = selector->GetStep();
    const int32_t chosen = WrapSongIndex(currentSong + step);
    Song(chosen)->LoadAll();
    // Makes OnReleased wait for SwitchSong before it fades the preview.
    songStarted = false;
    SoundPlay(switchSound, 0.0f, -1.0f, -1.0f);
    // Song 1 selects mode 2, song 2 selects mode 3, and any other song mode 1.
    if (Object::op_Implicit(performer))
        performer->PlayMode(chosen == 1 ? 2 : chosen == 2 ? 3 : 1);
    if (Object::op_Implicit(resetGroup))
        resetGroup->ResetAll();
    if (Object::op_Implicit(songDisplay))
        songDisplay->Show(Song(chosen)->entries.Get());
    engaged = true;
}

// Returns false, having changed nothing, while clips are still loading or a level transition is
// active; OnReleased then tries again on the next frame.
bool SequencerController::SwitchSong()
{
    LevelLoader* loader = SingletonGetInstance<LevelLoader>();
    if (!SongClipsLoaded() || (Object::op_Implicit(loader) && loader->IsTransitionActive()))
        return false;
    Song(currentSong)->Apply();
    // Counts switches in a cycle of 0, 1, 2, whichever song was chosen.
    switchCounter = (switchCounter + 1) % 3;
    AnalyticsTrackTimeSlot(switchCounter);
    AnalyticsIncrementCounter(kSongSwitchCounter);
    if (!collectibleMarked)
    {
        collectibleMarked = true;
        CollectibleMarkFound(kMusicMachineCollectible);
    }
    // Comes after Apply, so the new song has been applied before the old clips go.
    UnloadUnsharedClips(previousSong, currentSong);
    owner->PlayAllFrom(startTime);
    songStarted = true;
    if (Object::op_Implicit(songDisplay))
        songDisplay->Commit();
    selector->done = true;
    return true;
}

void SequencerController::OnReleased(float dt)
{
    if (engaged)
    {
        // Runs once per release. With three songs, current song 2 and step 1, the index 3 wraps to
        // song 0.
        previousSong = currentSong;
        currentSong = WrapSongIndex(currentSong + step);
        // Taken at the moment of release. If loading delays the switch, the new song still starts
        // from this position, not from where the old one has got to since.
        startTime = keepTime ? owner->GetPlaybackTime() : 0.0f;
        engaged = false;
    }
    // Returning before the fade leaves previewValue above zero, and that is the condition under
    // which Update calls this method again.
    if (!songStarted && !SwitchSong())
        return;
    // releaseDuration is the time in seconds for a full fade from 1: with 2 seconds and a frame of
    // 0.02, each frame takes off 0.01.
    previewValue = std::max(0.0f, previewValue - dt / releaseDuration);
    if (Object::op_Implicit(previewTrack))
        previewTrack->SetVolume(previewValue);
}

// The sweep or ending runs first, so it works before the tracks have started and without a
// selector. Song switching begins on the frame after StartTracks at the earliest.
void SequencerController::Update()
{
    const float dt = VelmoEngine::Time::get_deltaTime();
    UpdateSweepOrEnding(dt);
    if (!started)
    {
        if (SongClipsLoaded())
            StartTracks();
        return;
    }
    if (!Object::op_Implicit(selector))
        return;
    if (selector->IsEngaged())
        OnEngaged();
    else if (previewValue > 0.0f)
        OnReleased(dt);
}

// ---- the behaviour ----------------------------------------------------------------

void MusicSequencer::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    Step();
}

// The begin step itself: the base step (the begin hooks) first, then the
// tracks and the controller.
void MusicSequencer::Begin()
{
    ModularBehaviour::Begin();
    if (!tracks || !controller)
        RaiseNullReference();
    // Tracks come first: each puts its created source into its settings before the controller
    // applies the first song.
    for (uint32_t i = 0; i < tracks.Length(); ++i)
        tracks.Data()[i]->Init(get_gameObject());
    controller->Init(this);
}

// Until the controller has started, tracks are not updated and their changed settings wait behind
// the dirty flags. Tracks started by the controller in this call get their first update on the
// next frame.
void MusicSequencer::Step()
{
    if (controller->IsStarted())
        for (uint32_t i = 0; i < tracks.Length(); ++i)
            tracks.Data()[i]->Update();
    controller->Update();
}

// Relies on the check in Begin that the tracks exist.
void MusicSequencer::PlayAllFrom(float time)
{
    for (uint32_t i = 0; i < tracks.Length(); ++i)
        tracks.Data()[i]->PlayFrom(time);
}

// The first match in array order, or null when nothing plays; the getters below turn that null
// into 0.
SequencerTrack* MusicSequencer::FirstPlaying()
{
    for (uint32_t i = 0; tracks && i < tracks.Length(); ++i)
        if (tracks.Data()[i]->IsPlaying())
            return tracks.Data()[i];
    return nullptr;
}

// Reads the source directly, so the result is current even right after a seek. GetNormalizedTime
// and GetDeltaTime return what the track stored in its last Update.
float MusicSequencer::GetPlaybackTime()
{
    SequencerTrack* t = FirstPlaying();
    return t ? t->source->get_time() : 0.0f;
}

float MusicSequencer::GetNormalizedTime()
{
    SequencerTrack* t = FirstPlaying();
    return t ? t->GetNormalizedTime() : 0.0f;
}

float MusicSequencer::GetDeltaTime()
{
    SequencerTrack* t = FirstPlaying();
    return t ? t->GetDeltaTime() : 0.0f;
}

// Moves only the tracks that are playing. Unlike PlayFrom, it does not wrap the time to the clip
// length and leaves the event position alone.
void MusicSequencer::SetTimeAll(float time)
{
    for (uint32_t i = 0; tracks && i < tracks.Length(); ++i)
        tracks.Data()[i]->SetTimeIfPlaying(time);
}

void RegisterMusicSequencerClasses(XentraImage* image)
{
    // The strings below are the names under which the runtime knows the members, so renaming a C++
    // member does not change them.
    const uint32_t serializable = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    XentraClassBuilder<SequencerTrack, XentraObject>(image, "", "SequencerTrack", serializable)
        .Field("settings", &SequencerTrack::settings)
        .Field("source", &SequencerTrack::source, kXentraFieldPrivate)
        .Field("mixer", &SequencerTrack::mixer, kXentraFieldPrivate)
        .Field("time", &SequencerTrack::time, kXentraFieldPrivate)
        .Field("lastTime", &SequencerTrack::lastTime, kXentraFieldPrivate)
        .Field("normalizedTime", &SequencerTrack::normalizedTime, kXentraFieldPrivate)
        .Field("deltaTime", &SequencerTrack::deltaTime, kXentraFieldPrivate)
        .Method("Init", &SequencerTrack::Init)
        .Method("Update", &SequencerTrack::Update)
        .Method("PlayFrom", &SequencerTrack::PlayFrom)
        .Method("IsPlaying", &SequencerTrack::IsPlaying)
        .Method("SetTimeIfPlaying", &SequencerTrack::SetTimeIfPlaying);
    // Working state such as ending, engaged and songStarted is not registered, so the runtime does
    // not see it as fields.
    XentraClassBuilder<SequencerController, XentraObject>(image, "", "SequencerController", serializable)
        .Field("currentSong", &SequencerController::currentSong)
        .Field("songs", &SequencerController::songs)
        .Field("mixer", &SequencerController::mixer)
        .Field("startLevel", &SequencerController::startLevel)
        .Field("sweepCurve", &SequencerController::sweepCurve)
        .Field("sweepProgress", &SequencerController::sweepProgress, kXentraFieldPrivate)
        .Field("selector", &SequencerController::selector)
        .Field("previewTrack", &SequencerController::previewTrack)
        .Field("switchSound", &SequencerController::switchSound)
        .Field("releaseDuration", &SequencerController::releaseDuration)
        .Field("keepTime", &SequencerController::keepTime)
        .Field("previewValue", &SequencerController::previewValue, kXentraFieldPrivate)
        .Field("switchCounter", &SequencerController::switchCounter, kXentraFieldPrivate)
        .Method("Update", &SequencerController::Update)
        .Method("BeginEnding", &SequencerController::BeginEnding)
        .Method("IsStarted", &SequencerController::IsStarted)
        .Method("SongClipsLoaded", &SequencerController::SongClipsLoaded)
        .Method("WrapSongIndex", &SequencerController::WrapSongIndex)
        .Method("UnloadUnsharedClips", &SequencerController::UnloadUnsharedClips);
    // OnUpdateHook is the one method here registered as virtual, as it extends a hook of
    // ModularBehaviour.
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<MusicSequencer, ModularBehaviour>(image, "", "MusicSequencer")
        .Field("tracks", &MusicSequencer::tracks)
        .Field("controller", &MusicSequencer::controller)
        .Method("OnUpdateHook", &MusicSequencer::OnUpdateHook, slot)
        .Method("PlayAllFrom", &MusicSequencer::PlayAllFrom)
        .Method("GetPlaybackTime", &MusicSequencer::GetPlaybackTime)
        .Method("GetNormalizedTime", &MusicSequencer::GetNormalizedTime)
        .Method("GetDeltaTime", &MusicSequencer::GetDeltaTime)
        .Method("SetTimeAll", &MusicSequencer::SetTimeAll);
}
} // namespace Game
