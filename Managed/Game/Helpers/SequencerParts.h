#pragma once
// The music machine room's parts that the sequencer drives: per-instrument
// track settings, songs, the selector, the performer, the reset group and
// the song display, and the root's view of the room that holds the last
// three. The room's gameplay builds on these.

#include <cstdint>

#include "Managed/Game/Framework/MusicManager.h"
#include "Managed/VelmoEngine/AnimationModule.h"
#include "Managed/VelmoEngine/AudioModule.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ScriptableObject.h"

namespace Game
{
// An asset per instrument (songs refer to it); its source is the track's,
// set when the machine starts.
class SequencerTrackSettings : public VelmoEngine::ScriptableObject
{
public:
    bool external = false;
    VelmoEngine::Audio::AudioMixerGroup* mixerGroup = nullptr;
    VelmoEngine::AudioSource* source = nullptr;
    MusicEventTrack* eventTrack = nullptr;
    float volume = 0.0f;
    float valueA = 0.0f, cutoffA = 1.0f, cutoffB = 1.0f, valueB = 0.0f, cutoffC = 1.0f;
    float pitch = 1.0f;
    bool volumeDirty = true;
    bool valueADirty = true, cutoffADirty = true, cutoffBDirty = true, valueBDirty = true, cutoffCDirty = true;
    bool pitchDirty = true;

    void SetVolume(float value)
    {
        volume = value;
        volumeDirty = true;
    }
    void SeekEvents(int32_t samplePosition);
    void AdvanceEvents();
};

class SequencerSongEntry : public XentraObject
{
public:
    SequencerTrackSettings* settings = nullptr;
    VelmoEngine::AudioClip* clip = nullptr;
    MusicEventTrack* eventTrack = nullptr;
};

class SequencerSong : public VelmoEngine::ScriptableObject
{
public:
    XentraListRef<SequencerSongEntry*> entries;

    // Starts loading every entry's clip.
    void LoadAll();
    // Each entry's settings' source gets the entry's clip, the settings its
    // event track.
    void Apply();
    static void UnloadClip(VelmoEngine::AudioClip* clip);
};

class SequencerSelector : public VelmoEngine::MonoBehaviour
{
public:
    bool engaged = false;
    float value = 0.0f;
    int32_t step = 1;
    bool done = false;
    SequencerTrackSettings* settings = nullptr;

    bool IsEngaged() { return engaged; }
    float GetValue() { return value; }
    int32_t GetStep() { return step; }
};

class SequencerPerformer : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Animation* animation = nullptr;
    XentraArrayRef<XentraString*> modeAnimations; // modes 1 to 3
    int32_t mode = 0;

    // Cross-fades to the mode's animation and remembers the mode.
    void PlayMode(int32_t value);
};

class SequencerResetGroup : public VelmoEngine::MonoBehaviour
{
public:
    // Members answer "ResetState" (no arguments).
    XentraArrayRef<VelmoEngine::MonoBehaviour*> members;
    bool sweep = false;

    void ResetAll();
};

class SequencerSongDisplay : public VelmoEngine::MonoBehaviour
{
public:
    XentraListRef<SequencerSongEntry*> shown;
    bool committed = false;

    void Show(XentraList* entries);
    void Commit() { committed = true; }
};

// The root's view of the music machine room; its note spawner drives the
// room's notes.
class MusicMachineView : public VelmoEngine::MonoBehaviour
{
public:
    SequencerPerformer* performer = nullptr;
    SequencerResetGroup* resetGroup = nullptr;
    SequencerSongDisplay* songDisplay = nullptr;
    VelmoEngine::MonoBehaviour* noteSpawner = nullptr;
};

void RegisterSequencerPartClasses(XentraImage* image);
} // namespace Game
