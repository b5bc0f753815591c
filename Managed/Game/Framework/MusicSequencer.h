#pragma once
// The music machine: instrument tracks that play one song in sync through a
// mixer, and a controller that previews the selector's choice, switches
// every track to the new song at the same beat, sweeps a filter at start-up
// and fades the room out at the end. It takes over from the level music at
// that music's playback time.
//
// Mixer parameters: per track "SeqValueA", "SeqCutoffA", "SeqCutoffB",
// "SeqValueB", "SeqCutoffC" on the track's mixer; on the room mixer the
// attenuation "SeqLevel" and the cutoff "SeqSweep" (and "SeqValueA" for the
// closing countdown).

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/Game/Helpers/SequencerParts.h"
#include "Managed/Game/Helpers/SoundAssets.h"

namespace Game
{
class MusicSequencer;

class SequencerTrack : public XentraObject
{
public:
    SequencerTrackSettings* settings = nullptr;
    VelmoEngine::AudioSource* source = nullptr;
    VelmoEngine::Audio::AudioMixer* mixer = nullptr;
    float time = 0.0f;
    float lastTime = 0.0f;
    float normalizedTime = 0.0f;
    float deltaTime = 0.0f;

    void Init(VelmoEngine::GameObject* host);
    void Update();
    void PlayFrom(float at);
    bool IsPlaying();
    void SetTimeIfPlaying(float at);
    float GetTime() { return time; }
    float GetNormalizedTime() { return normalizedTime; }
    float GetDeltaTime() { return deltaTime; }

private:
    void PushDirtyValues();
};

class SequencerController : public XentraObject
{
public:
    int32_t currentSong = 0;
    XentraArrayRef<SequencerSong*> songs;
    VelmoEngine::Audio::AudioMixer* mixer = nullptr;
    float startLevel = 0.0f;
    VelmoEngine::AnimationCurve* sweepCurve = nullptr;
    float sweepProgress = 0.0f;
    SequencerSelector* selector = nullptr;
    SequencerTrackSettings* previewTrack = nullptr;
    OneShotSoundAsset* switchSound = nullptr;
    float releaseDuration = 1.0f;
    bool keepTime = true;
    float previewValue = 0.0f;
    bool engaged = false;
    int32_t step = 0;
    int32_t previousSong = 0;
    bool ending = false;
    float endVolume = 0.0f, endCutoff = 0.0f, endLevel = 0.0f;
    MusicSequencer* owner = nullptr;
    SequencerPerformer* performer = nullptr;
    SequencerResetGroup* resetGroup = nullptr;
    SequencerSongDisplay* songDisplay = nullptr;
    bool started = false;
    bool songStarted = false;
    float startTime = 0.0f;
    bool collectibleMarked = false;
    int32_t switchCounter = 0;

    void Init(MusicSequencer* sequencer);
    void Update();
    void BeginEnding();
    bool IsStarted() { return started; }
    bool SongClipsLoaded();
    int32_t WrapSongIndex(int32_t index);
    void UnloadUnsharedClips(int32_t oldIndex, int32_t newIndex);

private:
    void UpdateSweepOrEnding(float dt);
    void StartTracks();
    void OnEngaged();
    void OnReleased(float dt);
    bool SwitchSong();
    void SetRoomMixer(const char* name, float value);
    SequencerSong* Song(int32_t index);
};

class MusicSequencer : public ModularBehaviour
{
public:
    XentraArrayRef<SequencerTrack*> tracks;
    SequencerController* controller = nullptr;

    void OnUpdateHook() override;
    void Begin() override;
    void Step();
    void PlayAllFrom(float time);
    float GetPlaybackTime();
    float GetNormalizedTime();
    float GetDeltaTime();
    void SetTimeAll(float time);

private:
    SequencerTrack* FirstPlaying();
};

void RegisterMusicSequencerClasses(XentraImage* image);
} // namespace Game
