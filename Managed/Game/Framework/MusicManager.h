#pragma once
// Music: looping tracks that play in sync and are mixed live.
//
// MusicManager owns the track sources, the mixer and the transition-music
// source, survives scene loads, and each frame moves every mixed value
// toward its target: track volumes and pans, two filter cutoffs (0..1,
// sent to the mixer as value x 22000) and a level parameter (sent as
// Lerp(-10000, 2000, value) hundredths of a decibel). Tracks added without playing start together
// once every clip is loaded. With music switched off every track and the
// transition music play at 0.001 of their volume: the stored volume is kept
// unscaled and the source gets it times the factor.
//
// MusicMixBehaviour: the base of the behaviours that compute the mix from
// curves over a shared parameter and keep two looping effect sounds going.
// MusicEventTrack: positions in a track's playback (samples) at which a
// callback fires as the music passes them; the manager advances it once a
// frame from its first playing track.
//
// Engine messages of the manager: "Awake" (survives loads, applies the
// music switch, adds the transition source), "OnEnable" and "OnDisable"
// (its singleton registration), "Update".
// Exposed mixer parameters: "MusicCutoffA", "MusicCutoffB", "MusicLevel".

#include <cstdint>

#include "Managed/Game/Framework/GameRoot.h"
#include "Managed/VelmoEngine/SceneManagement.h"
#include "Managed/VelmoEngine/ScriptableObject.h"

namespace VelmoEngine
{
class AudioClip;
class AudioSource;
namespace Audio
{
class AudioMixer;
class AudioMixerGroup;
} // namespace Audio
} // namespace VelmoEngine

namespace Game
{
class CurveRange;
class LevelContentBehaviour;
class LevelLoader;
class LevelRecord;
class LoopSoundAsset;
class PooledSoundSource;
class SharedParameter;

class MusicTrack : public XentraObject
{
public:
    VelmoEngine::AudioClip* clip = nullptr;
    VelmoEngine::AudioSource* source = nullptr;
    float targetVolume = 0.0f;
    float targetPan = 0.0f;
    // The source's volume before the music switch's factor.
    float volume = 0.0f;
};

// A callable without arguments or result.
class EventCallbackDelegate : public XentraMulticastDelegate
{
public:
    void Invoke();
    static EventCallbackDelegate* Create(XentraObject* target, const char* methodName);
};

class MusicEventTrackEntry : public XentraObject
{
public:
    int32_t position = 0;
    int32_t lane = 0;
    bool fired = false;

    static MusicEventTrackEntry* New(int32_t position, int32_t lane);
};

class MusicEventTrack : public VelmoEngine::ScriptableObject
{
public:
    float tempo = 120.0f; // kept with the data, not read by playback
    XentraListRef<MusicEventTrackEntry*> entries;
    EventCallbackDelegate* callback = nullptr;
    int32_t lastPosition = 0;

    static MusicEventTrack* Create();
    void Add(int32_t position, int32_t lane);
    void Insert(int32_t position, int32_t lane, int32_t index);
    void RemoveAt(int32_t index);
    void RemoveAtMany(XentraArrayRef<int32_t> indices);
    void RemoveLane(int32_t lane);
    void KeepRange(int32_t min, int32_t max);
    void Sort();
    XentraListRef<MusicEventTrackEntry*> GetLane(int32_t lane);
    void ResetFired();
    void Seek(int32_t position);
    void Advance(int32_t position);

private:
    void EnsureEntries();
};

class MusicManager : public Singleton<MusicManager>
{
public:
    VelmoEngine::Audio::AudioMixer* mixer = nullptr;
    VelmoEngine::Audio::AudioMixerGroup* trackGroup = nullptr;
    XentraListRef<MusicTrack*> tracks;
    MusicEventTrack* eventTrack = nullptr;
    XentraArrayRef<VelmoEngine::AudioClip*> transitionClips;
    float cutoffATarget = 1.0f;
    float cutoffA = 1.0f;
    float cutoffBTarget = 0.0f;
    float cutoffB = 0.0f;
    float levelParamTarget = 0.0f;
    float levelParam = 0.0f;
    bool tracksStarted = false;
    int32_t transitionCursor = 0;
    bool transitionWanted = false;
    float transitionVolume = 0.0f;
    VelmoEngine::AudioSource* transitionSource = nullptr;
    float transitionPitch = 1.0f;
    bool transitionStarted = false;
    float trackFadeSpeed = 10.0f;
    float volumeFactor = 1.0f;
    bool fastTransitionFade = false;
    XentraString* cutoffAParameter = nullptr;
    XentraString* cutoffBParameter = nullptr;
    XentraString* levelParameter = nullptr;
    XentraDelegate* sceneLoadedHandler = nullptr;

    static bool musicEnabled;

    void Awake();
    void OnEnable();
    void OnDisable();
    void Update();
    void ApplyMusicPreference();
    // The scene-loaded handler: it does nothing.
    void OnSceneLoaded(VelmoEngine::SceneManagement::Scene scene, VelmoEngine::SceneManagement::LoadSceneMode mode) {}

    MusicTrack* AddTrack(VelmoEngine::AudioClip* clip, bool play);
    // The first track holding the clip, or null.
    MusicTrack* FindTrack(VelmoEngine::AudioClip* clip);
    void SetTrackVolumes(float volume, float fadeSpeed);
    void SetTrackVolumesNow(float volume);
    void SetTrackOffsets(float pan);
    void SetCutoffA(bool apply, float value);
    void SetCutoffB(bool apply, float value);
    void SetLevelParameter(bool apply, float value);
    float GetCutoffA() { return cutoffA; }
    float GetCutoffB() { return cutoffB; }
    float GetPlayingTime();
    void SetEventTrack(MusicEventTrack* track);
    void StopAll(bool unload);
    void PlayTransitionMusic(bool fastFade);
    // The same start under the doors' name for it.
    void StartAmbience(bool fastFade) { PlayTransitionMusic(fastFade); }
    void StopTransitionMusic() { transitionWanted = false; }
    void SetVolumeFactor(float factor) { volumeFactor = factor; }
    bool AllTrackClipsLoaded();
    // Whether a track's source is playing (false without tracks).
    bool IsAnyTrackPlaying();
    bool AreAllTracksLoaded() { return AllTrackClipsLoaded(); }

private:
    void UpdateTransitionMusic();
    void SetMixerFloat(XentraString* name, float value);
};

// A mover of the music mix: its level and its signed speed.
class MusicMover : public XentraObject
{
public:
    virtual float GetLevel() = 0;
    virtual float GetSpeed() = 0;
    // A mover with a loop of its own (a zone of a level) keeps it going
    // through its own handle; the others share the level bank's ambient loop.
    virtual LoopSoundAsset* GetLoopSound() { return nullptr; }
    virtual PooledSoundSource** GetLoopHandle() { return nullptr; }
};

class MusicMixBehaviour : public ModularBehaviour
{
public:
    MusicManager* musicManager = nullptr;
    LevelLoader* levelLoader = nullptr;
    LevelContentBehaviour* levelContent = nullptr;
    PooledSoundSource* moveLoop = nullptr;
    PooledSoundSource* ambientLoop = nullptr;
    LevelRecord* currentLevel = nullptr;
    LevelRecord* pendingLevel = nullptr;

    void OnBeginHook() override;
    virtual void OnMixHook() {}
    void ApplyMusicMix(MusicMover* mover, CurveRange* volumeCurve, CurveRange* panCurve, CurveRange* cutoffCurve, bool flip, float x);
    bool UpdateLoopSound(MusicMover* mover, bool startLatch, CurveRange* curve, SharedParameter* parameter);
};

void RegisterMusicClasses(XentraImage* image);
} // namespace Game
