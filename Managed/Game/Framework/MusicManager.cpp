/*
 * Plays and mixes the level music, the music heard during level transitions, and the loop sounds
 * tied to a mover. Callers set targets for volume, pan and mixer parameters, and
 * MusicManager::Update moves the current values toward them and writes them to the audio sources
 * and the mixer. The mix behaviour derives those targets from a mover, some curves and the level
 * being loaded. An event track follows the sample position of the first playing track and calls
 * back when entries are passed. Stored volumes stay unscaled; the mute factor is multiplied in
 * only when a source's volume is written.
 */
#include "Managed/Game/Framework/MusicManager.h"

#include <algorithm>
#include <cmath>

#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/LevelLoader.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Helpers/CurveRange.h"
#include "Managed/Game/Helpers/LevelContent.h"
#include "Managed/VelmoEngine/AudioModule.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/SceneManagement.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"

namespace Game
{
using VelmoEngine::AudioClip;
using VelmoEngine::AudioSource;
using VelmoEngine::Mathf;
using VelmoEngine::Object;

bool MusicManager::musicEnabled = true;

namespace
{
// Muted music plays on at a thousandth of its volume, 0.5 becoming 0.0005, so track positions and
// event tracks keep advancing.
constexpr float kMutedFactor = 0.001f;

// The music level runs from -10000 to 2000 hundredths of a decibel. The
// mixer's music level is the music's echo send, in decibels: given as
// hundredths, +2000 dB is an infinite gain that fills the echo's filter
// with NaN and leaves everything after the fade silent.
float LevelParameterValue(float v) { return Mathf::Lerp(-10000.0f, 2000.0f, v) * 0.01f; }
} // namespace

// ---- event tracks ------------------------------------------------------------------

void EventCallbackDelegate::Invoke() { InvokeDelegateOrRaise(this, nullptr); }

// The count 0 binds a method without parameters, matching Invoke, which passes no arguments.
EventCallbackDelegate* EventCallbackDelegate::Create(XentraObject* target, const char* methodName)
{
    return static_cast<EventCallbackDelegate*>(NewDelegate(XentraClassBinding<EventCallbackDelegate>::klass, target, methodName, 0));
}

MusicEventTrackEntry* MusicEventTrackEntry::New(int32_t position, int32_t lane)
{
    MusicEventTrackEntry* e = xentra_new<MusicEventTrackEntry>();
    if (!e)
        xentra_raise_out_of_memory();
    e->position = position;
    e->lane = lane;
    return e;
}

MusicEventTrack* MusicEventTrack::Create()
{
    MusicEventTrack* t = VelmoEngine::Generic::As<MusicEventTrack>(
        VelmoEngine::ScriptableObject::CreateInstance(VelmoEngine::Generic::TypeOf<MusicEventTrack>()));
    if (!t)
        RaiseNullReference();
    t->EnsureEntries();
    return t;
}

void MusicEventTrack::EnsureEntries()
{
    if (!entries)
        entries = NewList<MusicEventTrackEntry*>();
}

void MusicEventTrack::Add(int32_t position, int32_t lane)
{
    EnsureEntries();
    ListAdd(entries, MusicEventTrackEntry::New(position, lane));
}

void MusicEventTrack::Insert(int32_t position, int32_t lane, int32_t index)
{
    EnsureEntries();
    // index equal to the count is allowed and appends. The test comes before the append, so a bad
    // index leaves the list unchanged.
    if (index < 0 || index > entries.Count())
        RaiseIndexOutOfRange();
    ListAdd(entries, MusicEventTrackEntry::New(position, lane));
    // The new entry is appended and then swapped down to its place. Inserting X at 1 into A, B, C
    // gives A, B, C, X, then A, B, X, C, then A, X, B, C.
    for (int32_t i = entries.Count() - 1; i > index; --i)
        std::swap(entries.At(i), entries.At(i - 1));
}

void MusicEventTrack::RemoveAt(int32_t index)
{
    // Unlike Insert, an index outside the list is ignored.
    if (index >= 0 && index < entries.Count())
        ListRemoveAt(entries, index);
}

// The indices refer to the list as it was before the call and must be ascending and distinct. Each
// removal moves the later entries down by one, so i is subtracted: for 1 and 3, entry 1 goes first
// and the old entry 3 is then found at 2.
void MusicEventTrack::RemoveAtMany(XentraArrayRef<int32_t> indices)
{
    for (uint32_t i = 0; i < indices.Length(); ++i)
        RemoveAt(indices.Data()[i] - static_cast<int32_t>(i));
}

void MusicEventTrack::RemoveLane(int32_t lane)
{
    // Walks from the end, so a removal only shifts entries already looked at.
    for (int32_t i = entries.Count() - 1; i >= 0; --i)
        if (entries.At(i)->lane == lane)
            ListRemoveAt(entries, i);
}

// Both ends are kept: with 10 and 20, entries at 10 and 20 stay while 9 and 21 go.
void MusicEventTrack::KeepRange(int32_t min, int32_t max)
{
    for (int32_t i = entries.Count() - 1; i >= 0; --i)
        if (entries.At(i)->position < min || entries.At(i)->position > max)
            ListRemoveAt(entries, i);
}

void MusicEventTrack::Sort()
{
    if (entries.Count() < 2)
        return;
    MusicEventTrackEntry** items = static_cast<MusicEventTrackEntry**>(entries.Get()->items->GetElements());
    // Stable, so entries at the same position keep the order in which they were added.
    std::stable_sort(items, items + entries.Count(),
                     [](MusicEventTrackEntry* a, MusicEventTrackEntry* b) { return a->position < b->position; });
    // The sort works on the backing array behind the list's back, so the version is stepped by
    // hand for a running enumeration to notice the change.
    ++entries.Get()->version;
}

// Returns copies in a new list: changing them, or their fired flags, does not touch the track
// itself.
XentraListRef<MusicEventTrackEntry*> MusicEventTrack::GetLane(int32_t lane)
{
    XentraListRef<MusicEventTrackEntry*> result = NewList<MusicEventTrackEntry*>();
    for (int32_t i = 0; i < entries.Count(); ++i)
        if (entries.At(i)->lane == lane)
        {
            MusicEventTrackEntry* copy = MusicEventTrackEntry::New(entries.At(i)->position, lane);
            copy->fired = entries.At(i)->fired;
            ListAdd(result, copy);
        }
    return result;
}

void MusicEventTrack::ResetFired()
{
    for (int32_t i = 0; i < entries.Count(); ++i)
        entries.At(i)->fired = false;
}

// Marks what lies before the position as already fired, so jumping ahead does not set it off. An
// entry exactly at the position stays pending: after a seek to 100, the one at 99 is spent and the
// one at 100 fires once Advance gets past 100.
void MusicEventTrack::Seek(int32_t position)
{
    ResetFired();
    for (int32_t i = 0; i < entries.Count(); ++i)
        if (entries.At(i)->position < position)
            entries.At(i)->fired = true;
    lastPosition = position;
}

void MusicEventTrack::Advance(int32_t position)
{
    // Without a callback neither the flags nor lastPosition move. Once one is set, the entries
    // already behind the position fire together on the next Advance unless Seek marks them first.
    if (!callback)
        return;
    // With lastPosition 900 and position 50 the flags are cleared, and entries below 50 fire
    // within this same call.
    if (position < lastPosition)
        ResetFired(); // the track looped
    bool any = false;
    for (int32_t i = 0; i < entries.Count(); ++i)
    {
        MusicEventTrackEntry* e = entries.At(i);
        if (e->position < position && !e->fired)
        {
            e->fired = true;
            any = true;
        }
    }
    lastPosition = position;
    // One call stands for all entries passed in this step: going from 100 to 300 over entries at
    // 120 and 250 invokes the callback once. Flags and lastPosition are settled beforehand, so a
    // callback that raises does not make the entries fire again, and a Seek made inside it stands.
    if (any)
        callback->Invoke();
}

// ---- the manager -------------------------------------------------------------------

void MusicManager::Awake()
{
    // The manager outlives scene loads, so transition music can play across them.
    Object::DontDestroyOnLoad(this);
    // The parameter names are registered as ordinary fields; these defaults only fill in those
    // that are unset.
    if (!cutoffAParameter)
        cutoffAParameter = xentra_string_new("MusicCutoffA");
    if (!cutoffBParameter)
        cutoffBParameter = xentra_string_new("MusicCutoffB");
    if (!levelParameter)
        levelParameter = xentra_string_new("MusicLevel");
    ApplyMusicPreference();
    // This source is kept out of the track list, so StopAll and the track volumes do not reach it.
    // It starts silent, and UpdateTransitionMusic raises its volume.
    transitionSource = VelmoEngine::Generic::AddComponent<AudioSource>(get_gameObject());
    transitionSource->set_playOnAwake(false);
    transitionSource->set_volume(0.0f);
    transitionSource->set_loop(true);
}

void MusicManager::OnEnable()
{
    SetInstance();
    using VelmoEngine::SceneManagement::SceneLoadedCallback;
    // The method is looked up by name and its two parameters, so it has to stay registered as
    // OnSceneLoaded or NewDelegate raises. The delegate is kept because OnDisable needs it for the
    // removal.
    sceneLoadedHandler = NewDelegate(XentraClassBinding<SceneLoadedCallback>::klass, this, "OnSceneLoaded", 2);
    VelmoEngine::SceneManagement::SceneManager::add_sceneLoaded(static_cast<SceneLoadedCallback*>(sceneLoadedHandler));
}

void MusicManager::OnDisable()
{
    ClearInstance();
    if (sceneLoadedHandler)
        VelmoEngine::SceneManagement::SceneManager::remove_sceneLoaded(
            static_cast<VelmoEngine::SceneManagement::SceneLoadedCallback*>(sceneLoadedHandler));
    sceneLoadedHandler = nullptr;
}

void MusicManager::ApplyMusicPreference()
{
    musicEnabled = WorldRoot::IsMusicEnabled();
    volumeFactor = musicEnabled ? 1.0f : kMutedFactor;
    // Muting reaches the track sources at once. Unmuting needs no write here, since Update
    // multiplies the new factor in when it next mixes the tracks.
    if (musicEnabled)
        return;
    for (int32_t i = 0; i < tracks.Count(); ++i)
        if (Object::op_Implicit(tracks.At(i)->source))
            tracks.At(i)->source->set_volume(tracks.At(i)->volume * kMutedFactor);
}

void MusicManager::SetMixerFloat(XentraString* name, float value)
{
    // A missing or destroyed mixer raises, so one must be assigned before AddTrack is given a new
    // clip.
    if (!Object::op_Implicit(mixer))
        RaiseNullReference();
    mixer->SetFloat(name, value);
}

// Returns the track already holding the clip, with its volumes untouched. Otherwise it refills a
// track that StopAll emptied, or makes a new one, and sets it up silent; a later SetTrackVolumes
// brings it up.
MusicTrack* MusicManager::AddTrack(AudioClip* clip, bool play)
{
    for (int32_t i = 0; i < tracks.Count(); ++i)
    {
        MusicTrack* t = tracks.At(i);
        // The first test keeps emptied tracks, whose clip is null, from matching a null argument.
        if (Object::op_Implicit(t->clip) && Object::op_Equality(t->clip, clip))
        {
            if (play && !t->source->get_isPlaying())
                t->source->PlayNow();
            return t;
        }
    }
    MusicTrack* track = nullptr;
    for (int32_t i = 0; i < tracks.Count() && !track; ++i)
        if (!Object::op_Implicit(tracks.At(i)->clip))
            track = tracks.At(i);
    if (!track)
    {
        track = xentra_new<MusicTrack>();
        if (!track)
            xentra_raise_out_of_memory();
    }
    AudioSource* source = Object::op_Implicit(track->source) ? track->source : nullptr;
    // A live source without a clip is taken over before a component is added, so repeated rounds
    // of StopAll and AddTrack do not pile up sources on the game object.
    for (int32_t i = 0; i < tracks.Count() && !source; ++i)
        if (Object::op_Implicit(tracks.At(i)->source) && !Object::op_Implicit(tracks.At(i)->source->get_clip()))
            source = tracks.At(i)->source;
    if (!source)
        source = VelmoEngine::Generic::AddComponent<AudioSource>(get_gameObject());
    source->set_playOnAwake(false);
    source->set_spatialBlend(0.0f);
    source->set_loop(true);
    source->set_outputAudioMixerGroup(trackGroup);
    source->set_clip(clip);
    source->set_volume(0.0f);
    track->clip = clip;
    track->source = source;
    track->targetVolume = 0.0f;
    track->targetPan = 0.0f;
    track->volume = 0.0f;
    levelParamTarget = 0.0f;
    // 0 is the bottom of the range: -10000 hundredths, sent to the mixer as -100 dB.
    SetMixerFloat(levelParameter, LevelParameterValue(0.0f));
    if (play)
    {
        source->PlayNow();
        tracksStarted = true;
    }
    else
    {
        // Playback is left to Update, which waits until the clips of all tracks are loaded and
        // then starts them in one frame, keeping layered tracks in step. Until then Update neither
        // fades the tracks nor moves the mixer parameters.
        clip->LoadAudioData();
        tracksStarted = false;
    }
    if (!tracks)
        tracks = NewList<MusicTrack*>();
    // A refilled track is already in the list and must not be added twice, or Update would fade it
    // twice per frame.
    if (!ListContains(tracks, track))
        ListAdd(tracks, track);
    return track;
}

void MusicManager::SetTrackVolumes(float volume, float fadeSpeed)
{
    if (tracks.Count() == 0)
        return;
    for (int32_t i = 0; i < tracks.Count(); ++i)
        tracks.At(i)->targetVolume = volume;
    // The speed is in volume per second: at 10, going from 0 to 1 takes a tenth of a second. With
    // no tracks the call returns earlier and the previous speed stays.
    trackFadeSpeed = fadeSpeed;
}

void MusicManager::SetTrackVolumesNow(float volume)
{
    for (int32_t i = 0; i < tracks.Count(); ++i)
    {
        MusicTrack* t = tracks.At(i);
        if (!Object::op_Implicit(t->clip))
            continue;
        // Current and target volume are set together; with the target left alone, Update would
        // fade back to it.
        t->volume = volume;
        t->targetVolume = volume;
        t->source->set_volume(volume * volumeFactor);
    }
}

void MusicManager::SetTrackOffsets(float pan)
{
    for (int32_t i = 0; i < tracks.Count(); ++i)
        tracks.At(i)->targetPan = pan;
}

// With apply false only the target changes and Update glides to it; with true the value also jumps
// and reaches the mixer at once. The value is a fraction of 22000, so 0.05 sends 1100. SetCutoffB
// works the same way.
void MusicManager::SetCutoffA(bool apply, float value)
{
    cutoffATarget = value;
    if (!apply)
        return;
    cutoffA = value;
    SetMixerFloat(cutoffAParameter, value * 22000.0f);
}

void MusicManager::SetCutoffB(bool apply, float value)
{
    cutoffBTarget = value;
    if (!apply)
        return;
    cutoffB = value;
    SetMixerFloat(cutoffBParameter, value * 22000.0f);
}

// The value runs from 0 to 1 and maps to decibels: 0 gives -100, 0.5 gives -40 and 1 gives 20.
void MusicManager::SetLevelParameter(bool apply, float value)
{
    levelParamTarget = value;
    if (!apply)
        return;
    levelParam = value;
    SetMixerFloat(levelParameter, LevelParameterValue(value));
}

// Reads the first playing track, the same one the event track follows. A result of 0 can mean that
// nothing plays or that the track is at its start.
float MusicManager::GetPlayingTime()
{
    for (int32_t i = 0; i < tracks.Count(); ++i)
        if (Object::op_Implicit(tracks.At(i)->source) && tracks.At(i)->source->get_isPlaying())
            return tracks.At(i)->source->get_time();
    return 0.0f;
}

void MusicManager::SetEventTrack(MusicEventTrack* track)
{
    eventTrack = track;
    // Entries behind the current play position count as pending again and fire together on the
    // next Advance; a Seek after this call prevents that.
    if (track)
        track->ResetFired();
}

MusicTrack* MusicManager::FindTrack(AudioClip* clip)
{
    for (int32_t i = 0; i < tracks.Count(); ++i)
    {
        MusicTrack* t = tracks.At(i);
        if (Object::op_Implicit(t->clip) && Object::op_Equality(t->clip, clip))
            return t;
    }
    return nullptr;
}

bool MusicManager::AllTrackClipsLoaded()
{
    for (int32_t i = 0; i < tracks.Count(); ++i)
    {
        AudioSource* s = tracks.At(i)->source;
        AudioClip* clip = Object::op_Implicit(s) ? s->get_clip() : nullptr;
        // Tracks without a live source or clip do not hold the others back, and an empty list
        // counts as loaded.
        if (Object::op_Implicit(clip) && clip->get_loadState() != 2)
            return false;
    }
    return true;
}

bool MusicManager::IsAnyTrackPlaying()
{
    for (int32_t i = 0; i < tracks.Count(); ++i)
        if (Object::op_Implicit(tracks.At(i)->source) && tracks.At(i)->source->get_isPlaying())
            return true;
    return false;
}

// Empties the playing tracks but leaves them and their sources in the list, where AddTrack picks
// them up again. A track that is not playing, such as one still waiting for its clip to load, is
// left as it is.
void MusicManager::StopAll(bool unload)
{
    for (int32_t i = 0; i < tracks.Count(); ++i)
    {
        MusicTrack* t = tracks.At(i);
        if (!Object::op_Implicit(t->source) || !t->source->get_isPlaying())
            continue;
        t->source->Stop();
        t->clip = nullptr;
        // t->clip is already cleared, so the clip is read from the source, and this must happen
        // before the source's own clip is cleared below.
        AudioClip* clip = t->source->get_clip();
        if (unload && Object::op_Implicit(clip))
            clip->UnloadAudioData();
        t->source->set_clip(nullptr);
    }
}

void MusicManager::PlayTransitionMusic(bool fastFade)
{
    transitionWanted = true;
    // Music already playing goes on with its clip. If it was fading out, setting transitionWanted
    // makes it rise again from its current volume.
    if (transitionSource->get_isPlaying())
    {
        fastTransitionFade = fastFade;
        return;
    }
    const int32_t count = static_cast<int32_t>(transitionClips.Length());
    if (count == 0)
        RaiseNullReference(); // a configuration error: no transition music
    AudioClip* clip = transitionClips.At(transitionCursor % count);
    // The clips take turns: with three of them the cursor goes 0, 1, 2, 0.
    transitionCursor = (transitionCursor + 1) % count;
    transitionSource->set_clip(clip);
    clip->LoadAudioData();
    transitionPitch = VelmoEngine::Random::Range(0.95f, 1.02f);
    transitionSource->set_pitch(transitionPitch);
    // Starts at a random place, leaving out the last tenth of a second so that playback does not
    // begin right at the end of the clip.
    transitionSource->set_time(VelmoEngine::Random::Range(0.0f, clip->get_length() - 0.1f));
    // The clip may still be loading, so UpdateTransitionMusic does the actual start.
    transitionStarted = false;
    fastTransitionFade = fastFade;
}

void MusicManager::UpdateTransitionMusic()
{
    // A request withdrawn before its clip started also ends here, as the volume is then still 0
    // and nothing is played.
    if (!transitionWanted && !(transitionVolume > 0.0f))
        return;
    const float dt = VelmoEngine::Time::get_deltaTime();
    if (!transitionStarted)
    {
        AudioClip* clip = transitionSource->get_clip();
        if (Object::op_Implicit(clip) && clip->get_loadState() == 2)
        {
            transitionSource->PlayNow();
            transitionStarted = true;
        }
    }
    else if (transitionWanted)
    {
        if (transitionVolume < 0.9f)
        {
            LevelLoader* loader = SingletonGetInstance<LevelLoader>();
            // Without a live loader the timer counts as 0, which eases the volume toward silence.
            const float timer = Object::op_Implicit(loader) ? loader->GetTransitionTimer() : 0.0f;
            // Follows the loader's timer, easing by dt * 4 of the remaining distance. With the
            // timer at 1 and dt 0.05, the volume goes from 0 to 0.18 and then to 0.324,
            // approaching 0.9.
            transitionVolume = std::min(0.9f, Mathf::Lerp(transitionVolume, timer * 0.9f, dt * 4.0f));
        }
    }
    else
    {
        // Falls at a steady rate: from 0.9 to silence takes about 0.7 seconds when fast and 3
        // seconds otherwise.
        transitionVolume -= dt * (fastTransitionFade ? 1.3f : 0.3f);
        if (transitionVolume < 0.0f)
        {
            transitionVolume = 0.0f;
            transitionSource->Stop();
            if (AudioClip* clip = transitionSource->get_clip(); Object::op_Implicit(clip))
                clip->UnloadAudioData();
            // The clip's data has just been unloaded, so the next request has to wait for loading
            // again.
            transitionStarted = false;
        }
    }
    transitionSource->set_volume(transitionVolume * volumeFactor);
}

void MusicManager::Update()
{
    // Runs before the returns below, so transition music goes on while there are no tracks or
    // their clips are still loading.
    UpdateTransitionMusic();
    if (tracks.Count() == 0)
        return;
    if (!tracksStarted)
    {
        if (!AllTrackClipsLoaded())
            return;
        tracksStarted = true;
        for (int32_t i = 0; i < tracks.Count(); ++i)
            if (Object::op_Implicit(tracks.At(i)->clip))
                tracks.At(i)->source->PlayNow();
    }
    const float dt = VelmoEngine::Time::get_deltaTime();
    // The event track follows the first playing track alone: a second
    // track's position (started later, or at another rate) would read as a
    // loop and fire every event again each frame.
    bool eventsAdvanced = false;
    for (int32_t i = 0; i < tracks.Count(); ++i)
    {
        MusicTrack* t = tracks.At(i);
        if (!Object::op_Implicit(t->clip))
            continue;
        // The stored volume moves unscaled; the factor only reaches the source.
        t->volume = Mathf::MoveTowards(t->volume, t->targetVolume, trackFadeSpeed * dt);
        t->source->set_volume(t->volume * volumeFactor);
        // The pan has no field of its own: the source's current pan is the state that moves.
        t->source->set_panStereo(Mathf::MoveTowards(t->source->get_panStereo(), t->targetPan, dt * 10.0f));
        if (eventTrack && !eventsAdvanced && t->source->get_isPlaying())
        {
            eventTrack->Advance(t->source->get_timeSamples());
            eventsAdvanced = true;
        }
    }
    // The cutoffs move as fractions before scaling, so the full range from 0 to 1 takes a tenth of
    // a second. Both are sent to the mixer on each pass, changed or not.
    cutoffA = Mathf::MoveTowards(cutoffA, cutoffATarget, dt * 10.0f);
    SetMixerFloat(cutoffAParameter, cutoffA * 22000.0f);
    cutoffB = Mathf::MoveTowards(cutoffB, cutoffBTarget, dt * 10.0f);
    SetMixerFloat(cutoffBParameter, cutoffB * 22000.0f);
    // Written only while it is moving. MoveTowards ends exactly on the target, after which this
    // test fails and the mixer is left alone.
    if (!Mathf::Approximately(levelParam, levelParamTarget))
    {
        levelParam = Mathf::MoveTowards(levelParam, levelParamTarget, dt * 10.0f);
        SetMixerFloat(levelParameter, LevelParameterValue(levelParam));
    }
}

// ---- the mix behaviours ------------------------------------------------------------

void MusicMixBehaviour::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    musicManager = SingletonGetInstance<MusicManager>();
    levelLoader = SingletonGetInstance<LevelLoader>();
    WorldRoot* root = GameRootGet<WorldRoot>();
    levelContent = root ? root->levelContent : nullptr;
    // Read once, so this stays the level the behaviour began in, even while another one is being
    // loaded.
    currentLevel = LevelLoader::GetCurrentLevel();
}

namespace
{
float EvaluateRange(CurveRange* range, float x)
{
    // For curves that must be given; the optional pan and cutoff curves are tested by the caller
    // instead.
    if (!range)
        RaiseNullReference();
    return range->Evaluate(x);
}

float TransitionTimer(LevelLoader* loader)
{
    if (!Object::op_Implicit(loader))
        RaiseNullReference();
    return loader->GetTransitionTimer();
}
} // namespace

// Works out volume, pan and cutoffs from the mover's level and the curves at x, blends them by the
// loader's transition timer, and hands them to the manager as targets. volumeCurve is required,
// while panCurve and cutoffCurve may be null.
void MusicMixBehaviour::ApplyMusicMix(MusicMover* mover, CurveRange* volumeCurve, CurveRange* panCurve, CurveRange* cutoffCurve, bool flip, float x)
{
    if (!mover || !Object::op_Implicit(musicManager))
        RaiseNullReference();
    const float g = TransitionTimer(levelLoader);
    const float level = mover->GetLevel();
    // The level adds a small lift to the curve: level 0.5 and a curve value of 0.6 give 0.03 + 0.6
    // = 0.63.
    float volume = level * 0.06f + EvaluateRange(volumeCurve, x);
    float pan = 0.0f;
    // Outside the curve's range the pan takes the curve's value at 0.
    if (panCurve)
        pan = panCurve->IsInRange(x) ? panCurve->Evaluate(x) : panCurve->Evaluate(0.0f);
    float cutA = cutoffCurve ? level * 0.4f + cutoffCurve->Evaluate(x) : 0.05f;
    float cutB = 0.0f;
    // The last pending level is kept after the loader stops reporting one, so the blend below
    // still has its values.
    if (levelLoader->HasPendingLevel())
        pendingLevel = levelLoader->GetPendingLevel();
    if (Object::op_Implicit(pendingLevel))
    {
        // For this kind the music carries on and moves to the pending level's settings: volume 0.6
        // toward 0.2 at g 0.25 gives 0.5. For other kinds it fades to silence.
        if (pendingLevel->kind == 3)
        {
            volume = Mathf::Lerp(volume, pendingLevel->musicVolume, g);
            pan = Mathf::Lerp(pan, 0.0f, g);
            cutA = Mathf::Lerp(cutA, pendingLevel->cutoffA, g);
            cutB = Mathf::Lerp(0.0f, pendingLevel->cutoffBTo, g);
        }
        else
        {
            volume = Mathf::Lerp(volume, 0.0f, g);
            cutB = 0.0f;
            // At the end of the fade the tracks are stopped and their clips unloaded. Repeating
            // this on later calls does nothing, since StopAll skips sources that are not playing.
            if (Mathf::Approximately(g, 1.0f))
                musicManager->StopAll(true);
        }
    }
    else if (g > 0.0f && Object::op_Implicit(currentLevel))
        cutB = Mathf::Lerp(currentLevel->cutoffBFrom, currentLevel->cutoffBTo, g);
    musicManager->SetTrackVolumes(volume, 10.0f);
    // Mirrored last, so the flip applies to the blended pan as well.
    musicManager->SetTrackOffsets(flip ? -pan : pan);
    musicManager->SetCutoffA(false, cutA);
    musicManager->SetCutoffB(false, cutB);
}

// Keeps the mover's loops going and plays the start sound once per start. The caller passes the
// returned latch back in on the next call: it is set when the start sound plays and released once
// the level is above 0.
bool MusicMixBehaviour::UpdateLoopSound(MusicMover* mover, bool startLatch, CurveRange* curve, SharedParameter* parameter)
{
    if (!mover)
        return startLatch;
    SoundBank* bank = LevelSettingsLink::SoundBankOfLevel;
    if (!Object::op_Implicit(bank))
        RaiseNullReference();
    GameSoundManager* sounds = SingletonGetInstance<GameSoundManager>();
    if (!Object::op_Implicit(sounds))
        RaiseNullReference();
    const float level = mover->GetLevel();
    if (level > 0.0f)
    {
        LoopSoundAsset* own = mover->GetLoopSound();
        // The mover's own loop is used only if it also supplies a handle to keep the playing
        // source in; otherwise the bank's ambient loop plays.
        PooledSoundSource** handle = own ? mover->GetLoopHandle() : nullptr;
        LoopSoundAsset* ambient = handle ? own : bank->ambientLoop;
        float loudness = 0.0f;
        // The curve scales level and asset volume together: a curve value of 0.5, level 0.4 and
        // volume 0.6 give 0.5.
        if (curve && parameter)
            loudness = curve->Evaluate(parameter->GetValue()) * (level + (Object::op_Implicit(ambient) ? ambient->volume : 0.0f));
        else
            loudness = Object::op_Implicit(ambient) ? ambient->volume : 0.0f;
        if (loudness > 0.0f)
        {
            // A reference, so the source returned below is stored back in whichever handle was
            // chosen, and the next call continues that loop.
            PooledSoundSource*& loop = handle ? *handle : ambientLoop;
            loop = sounds->PlayLoopFaded(ambient, loop, loudness, 1.0f);
        }
    }
    const float speed = mover->GetSpeed();
    if (level <= 0.0f && speed > 0.0f && !startLatch)
    {
        OneShotSoundAsset* start = bank->startSound;
        // Faster starts are louder: volume 0.5 at speed 0.2 gives 0.5 + 0.26 = 0.76.
        SoundPlay(start, 0.0f, (Object::op_Implicit(start) ? start->volume : 0.0f) + speed * 1.3f, -1.0f);
        startLatch = true;
    }
    // Forward and backward share one loop and differ in the last argument. Forward it stays within
    // 0.2 to 0.3, so speed 0.5 gives 0.075, raised to 0.2. Backward it stays within -0.35 to
    // -0.25, so speed -3 gives -0.45, limited to -0.35. From -0.1 to 0.1 the loop is not renewed.
    if (speed > 0.1f)
        moveLoop = sounds->PlayLoopFaded(bank->moveLoop, moveLoop, 1.0f, Mathf::Clamp(std::fabs(speed * 0.15f), 0.2f, 0.3f));
    if (speed < -0.1f)
        moveLoop = sounds->PlayLoopFaded(bank->moveLoop, moveLoop, 1.0f, Mathf::Clamp(speed * 0.15f, -0.35f, -0.25f));
    if (level > 0.0f)
        startLatch = false;
    return startLatch;
}

// ---- registration ------------------------------------------------------------------

void RegisterMusicClasses(XentraImage* image)
{
    // For state that exists only at run time: such fields are private to managed code and are not
    // saved with the asset or scene.
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<MusicTrack, XentraObject>(image, "", "MusicTrack")
        .Field("clip", &MusicTrack::clip)
        .Field("source", &MusicTrack::source)
        .Field("targetVolume", &MusicTrack::targetVolume)
        .Field("targetPan", &MusicTrack::targetPan)
        .Field("volume", &MusicTrack::volume, kXentraFieldPrivate);
    XentraClassBuilder<EventCallbackDelegate, XentraMulticastDelegate>(image, "", "EventCallbackDelegate",
                                                                       kXentraTypeAttrPublic | kXentraTypeAttrSealed)
        .Method("Invoke", &EventCallbackDelegate::Invoke, kXentraMethodPublic | kXentraMethodVirtual);
    XentraClassBuilder<MusicEventTrackEntry, XentraObject>(image, "", "MusicEventTrackEntry", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("position", &MusicEventTrackEntry::position)
        .Field("lane", &MusicEventTrackEntry::lane)
        .Field("fired", &MusicEventTrackEntry::fired);
    XentraClassBuilder<MusicEventTrack, VelmoEngine::ScriptableObject>(image, "", "MusicEventTrack")
        .Field("tempo", &MusicEventTrack::tempo)
        .Field("entries", &MusicEventTrack::entries)
        .Field("callback", &MusicEventTrack::callback, hidden)
        .Field("lastPosition", &MusicEventTrack::lastPosition, hidden)
        .Method("Add", &MusicEventTrack::Add)
        .Method("Insert", &MusicEventTrack::Insert)
        .Method("RemoveAt", &MusicEventTrack::RemoveAt)
        .Method("RemoveLane", &MusicEventTrack::RemoveLane)
        .Method("KeepRange", &MusicEventTrack::KeepRange)
        .Method("Sort", &MusicEventTrack::Sort)
        .Method("ResetFired", &MusicEventTrack::ResetFired)
        .Method("Seek", &MusicEventTrack::Seek)
        .Method("Advance", &MusicEventTrack::Advance);
    // The singleton base is registered first because MusicManager's class is built on it.
    Singleton<MusicManager>::RegisterClass(image, "Singleton`1<MusicManager>");
    // The manager's order of -500 puts its messages ahead of behaviours at 0, among them the mix
    // behaviours, which look the manager up when they begin.
    XentraClassBuilder<MusicManager, Singleton<MusicManager> >(image, "", "MusicManager")
        .Attribute(ExecutionOrderAttributeClass(), ExecutionOrderAttribute(kManagerExecutionOrder))
        .Field("mixer", &MusicManager::mixer)
        .Field("trackGroup", &MusicManager::trackGroup)
        .Field("tracks", &MusicManager::tracks, hidden)
        .Field("eventTrack", &MusicManager::eventTrack, hidden)
        .Field("transitionClips", &MusicManager::transitionClips)
        .Field("cutoffATarget", &MusicManager::cutoffATarget, hidden)
        .Field("cutoffA", &MusicManager::cutoffA, hidden)
        .Field("cutoffBTarget", &MusicManager::cutoffBTarget, hidden)
        .Field("cutoffB", &MusicManager::cutoffB, hidden)
        .Field("levelParamTarget", &MusicManager::levelParamTarget, hidden)
        .Field("levelParam", &MusicManager::levelParam, hidden)
        .Field("tracksStarted", &MusicManager::tracksStarted, hidden)
        .Field("transitionCursor", &MusicManager::transitionCursor, hidden)
        .Field("transitionWanted", &MusicManager::transitionWanted, hidden)
        .Field("transitionVolume", &MusicManager::transitionVolume, hidden)
        .Field("transitionSource", &MusicManager::transitionSource, hidden)
        .Field("transitionPitch", &MusicManager::transitionPitch, hidden)
        .Field("transitionStarted", &MusicManager::transitionStarted, hidden)
        .Field("trackFadeSpeed", &MusicManager::trackFadeSpeed, hidden)
        .Field("volumeFactor", &MusicManager::volumeFactor, hidden)
        .Field("fastTransitionFade", &MusicManager::fastTransitionFade, hidden)
        .Field("cutoffAParameter", &MusicManager::cutoffAParameter)
        .Field("cutoffBParameter", &MusicManager::cutoffBParameter)
        .Field("levelParameter", &MusicManager::levelParameter)
        .StaticField("musicEnabled", &MusicManager::musicEnabled)
        .Method("Awake", &MusicManager::Awake, kXentraMethodPrivate)
        .Method("OnEnable", &MusicManager::OnEnable, kXentraMethodPrivate)
        .Method("OnDisable", &MusicManager::OnDisable, kXentraMethodPrivate)
        .Method("OnSceneLoaded", &MusicManager::OnSceneLoaded, kXentraMethodPrivate)
        .Method("Update", &MusicManager::Update, kXentraMethodPrivate)
        .Method("AddTrack", &MusicManager::AddTrack)
        .Method("FindTrack", &MusicManager::FindTrack)
        .Method("AreAllTracksLoaded", &MusicManager::AreAllTracksLoaded)
        .Method("SetTrackVolumes", &MusicManager::SetTrackVolumes)
        .Method("SetCutoffA", &MusicManager::SetCutoffA)
        .Method("SetCutoffB", &MusicManager::SetCutoffB)
        .Method("SetLevelParameter", &MusicManager::SetLevelParameter)
        .Method("StopAll", &MusicManager::StopAll)
        .Method("IsAnyTrackPlaying", &MusicManager::IsAnyTrackPlaying)
        .Method("PlayTransitionMusic", &MusicManager::PlayTransitionMusic)
        .Method("StopTransitionMusic", &MusicManager::StopTransitionMusic);
    XentraClassBuilder<MusicMover, XentraObject>(image, "", "MusicMover", kXentraTypeAttrPublic | kXentraTypeAttrAbstract)
        .Method("GetLevel", &MusicMover::GetLevel, kXentraMethodPublic | kXentraMethodVirtual | kXentraMethodAbstract)
        .Method("GetSpeed", &MusicMover::GetSpeed, kXentraMethodPublic | kXentraMethodVirtual | kXentraMethodAbstract);
    XentraClassBuilder<MusicMixBehaviour, ModularBehaviour>(image, "", "MusicMixBehaviour")
        .Field("musicManager", &MusicMixBehaviour::musicManager, hidden)
        .Field("levelLoader", &MusicMixBehaviour::levelLoader, hidden)
        .Field("levelContent", &MusicMixBehaviour::levelContent, hidden)
        .Field("moveLoop", &MusicMixBehaviour::moveLoop, hidden)
        .Field("ambientLoop", &MusicMixBehaviour::ambientLoop, hidden)
        .Field("currentLevel", &MusicMixBehaviour::currentLevel, hidden)
        .Field("pendingLevel", &MusicMixBehaviour::pendingLevel, hidden)
        .Method("OnBeginHook", &MusicMixBehaviour::OnBeginHook, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("OnMixHook", &MusicMixBehaviour::OnMixHook, kXentraMethodPublic | kXentraMethodVirtual);
}
} // namespace Game
