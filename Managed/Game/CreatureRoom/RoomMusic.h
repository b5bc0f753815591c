#pragma once
// The creature room's music: RoomMusicController plays the room's tracks
// (one looping source per track through the track's mixer group), applies
// the live values the parts write (volume and pitch to the source, the mix
// values to the group's mixer), keeps each track's beat clock in step with
// its source, and steps the pattern when the room's switch swings. On
// leaving, the volume, the mixer's level and its cutoff fade out together.
// RoomMusicState is what the room's classes hold of it.
//
// Engine messages: none; the controller runs in the root's managed steps.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"

namespace VelmoEngine
{
class AudioClip;
namespace Audio
{
class AudioMixer;
}
} // namespace VelmoEngine

namespace Game
{
class OneShotSoundAsset;
class SwingSwitchPart;
namespace Creature
{
class MusicTrack;
}

class BeatPattern;
class BeatPatternMachine;

class RoomMusicController : public ModularBehaviour
{
public:
    XentraArrayRef<Creature::MusicTrack*> tracks;
    XentraArrayRef<VelmoEngine::AudioClip*> trackClips;
    SwingSwitchPart* patternSwitch = nullptr;
    OneShotSoundAsset* patternSound = nullptr;
    float fadeOutTime = 1.0f;
    int32_t trackIndex = 0;
    bool switchWasSwinging = false;
    bool fadingOut = false;
    float fadeLevel = 1.0f;
    // The beat machine's pattern for each track; the machine follows the
    // switch from one to the next.
    XentraArrayRef<BeatPattern*> patterns;
    BeatPatternMachine* patternMachine = nullptr;
    // The mixer's level (dB) and cutoff (Hz) when the fade-out began; the
    // fade lowers them with the volume, the level toward -80.
    float fadeFromLevel = 0.0f;
    float fadeFromCutoff = 0.0f;
    // The mixer parameters' names, made on first use: the live values change
    // every frame the music plays, and a new name for each send would be
    // garbage every frame.
    XentraArrayRef<XentraString*> parameterNames;

    static constexpr float kSilentLevel = -80.0f;

    void OnBeginHook() override;
    void OnUpdateHook() override;
    void BeginFadeOut();

private:
    void StartSources();
    void ApplyLiveValues(Creature::MusicTrack* track);
    void StepSwitch();
    VelmoEngine::Audio::AudioMixer* TrackMixer();
    void ApplyFadeToMixer();
    XentraString* ParameterName(const char* name);
};

class RoomMusicState : public VelmoEngine::MonoBehaviour
{
public:
    RoomMusicController* controller = nullptr;

    int32_t GetTrackIndex();
    void BeginFadeOut();
};

void RegisterRoomMusicClasses(XentraImage* image);
} // namespace Game
