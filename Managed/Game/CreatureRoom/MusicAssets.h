#pragma once
// The creature room's small assets and records.
//
// SoundSequence plays its sounds one after another, one per call (cycling,
// ping-pong, or the same sound again). Creature.MusicTrack is one layer of
// the room music: its mixer group, its beat clock and seven live mix values
// that gameplay writes and the track player applies, each with a changed
// flag the player clears once applied. (The music manager's own track
// record is the other MusicTrack, in the root namespace.)
//
// InspectorGroupAttribute titles a group of fields; EmptyMarkerBehaviour
// marks an object and does nothing else.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/Attributes.h"
#include "Managed/VelmoEngine/ScriptableObject.h"

namespace VelmoEngine
{
class AudioSource;
namespace Audio
{
class AudioMixerGroup;
}
} // namespace VelmoEngine

namespace Game
{
class MusicEventTrack;
class OneShotSoundAsset;
class PooledSoundSource;

class SoundSequence : public VelmoEngine::ScriptableObject
{
public:
    XentraArrayRef<OneShotSoundAsset*> sounds;
    int32_t mode = 0; // 0 cycle, 1 ping-pong, other: repeat
    int32_t index = 0;
    bool descending = false;

    PooledSoundSource* PlayNext();
    // The index after `index` for `count` sounds (the direction may turn).
    void Advance(int32_t count);
};

namespace Creature
{
// Which live value of a track a part writes.
enum class MusicTrackChannel : int32_t
{
    Volume = 1,
    MixLevelA = 2,
    MixLevelB = 3,
    FrequencyC = 4,
    FrequencyA = 5,
    FrequencyB = 6,
};

class MusicTrack : public VelmoEngine::ScriptableObject
{
public:
    // The exposed mixer parameters the track player sends the mix values to.
    static constexpr const char* kMixLevelAParameter = "TrackMixLevelA";
    static constexpr const char* kFrequencyAParameter = "TrackFrequencyA";
    static constexpr const char* kFrequencyBParameter = "TrackFrequencyB";
    static constexpr const char* kMixLevelBParameter = "TrackMixLevelB";
    static constexpr const char* kFrequencyCParameter = "TrackFrequencyC";
    static constexpr float kFrequencyScale = 22000.0f;

    bool mixerOnly = false;
    VelmoEngine::Audio::AudioMixerGroup* mixerGroup = nullptr;
    VelmoEngine::AudioSource* source = nullptr;
    MusicEventTrack* beatClock = nullptr;
    float volume = 1.0f;
    float mixLevelA = 1.0f;
    float frequencyA = 0.0f;
    float frequencyB = 1.0f;
    float mixLevelB = 0.0f;
    float frequencyC = 1.0f;
    float pitch = 1.0f;
    bool volumeChanged = false;
    bool mixLevelAChanged = false;
    bool frequencyAChanged = false;
    bool frequencyBChanged = false;
    bool mixLevelBChanged = false;
    bool frequencyCChanged = false;
    bool pitchChanged = false;

    void SetVolume(float v) { volume = v, volumeChanged = true; }
    void SetMixLevelA(float v) { mixLevelA = v, mixLevelAChanged = true; }
    void SetFrequencyA(float v) { frequencyA = v, frequencyAChanged = true; }
    void SetFrequencyB(float v) { frequencyB = v, frequencyBChanged = true; }
    void SetMixLevelB(float v) { mixLevelB = v, mixLevelBChanged = true; }
    void SetFrequencyC(float v) { frequencyC = v, frequencyCChanged = true; }
    void SetPitch(float v) { pitch = v, pitchChanged = true; }
    // Writes the live value `channel` selects (MusicTrackChannel); other
    // channels write nothing and need no track.
    static void SetChannel(MusicTrack* track, int32_t channel, float value);
    void Seek(int32_t samplePosition);
    void Sync();
    void ResetBeats();

private:
    bool HasBeatClock();
};
} // namespace Creature

class InspectorGroupAttribute : public ::InspectorFieldAttribute
{
public:
    XentraString* group = nullptr;
    XentraString* detail = nullptr;

    void Construct(XentraString* groupTitle, XentraString* detailText);
};

class EmptyMarkerBehaviour : public VelmoEngine::MonoBehaviour
{
};

void RegisterCreatureMusicAssetClasses(XentraImage* image);
} // namespace Game
