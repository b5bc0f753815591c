#pragma once
// The activity room's layered music: layers that play in time with a master
// layer on tracks of the music manager and fade in or out as the running
// activity's steps change the mask of wanted layers.
//
// MusicLayer: a layer asset (a clip, its mask, an optional cue track; the
// track and the current volume are set while playing). MusicStepList: an
// activity's steps, each a mask of the layers it wants.
//
// LayeredMusicBehaviour aligns every layer to the master once all clips
// have loaded, then each frame moves the layers whose mask meets the active
// mask toward layerVolume and the others toward silence. During a level
// transition it fades the layers along transitionCurve and stops them at
// silence, while the master rises to the level's music volume. A missing
// step list counts as an empty one: the mask stays, only the index moves.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ScriptableObject.h"

namespace VelmoEngine
{
class AnimationCurve;
class AudioClip;
}

namespace Game
{
class LevelLoader;
class LevelRecord;
class MusicEventTrack;
class MusicManager;
class MusicTrack;

class MusicLayer : public VelmoEngine::ScriptableObject
{
public:
    int32_t layerMask = 0;
    VelmoEngine::AudioClip* clip = nullptr;
    MusicEventTrack* cueTrack = nullptr;
    MusicTrack* track = nullptr;
    float volume = 0.0f;

    // Re-arms the cues for a playing position in samples.
    void SeekCues(int32_t samplePosition);
    // Fires the cues the track's source has passed since the last call.
    void AdvanceCues();
};

class MusicStep : public XentraObject
{
public:
    int32_t mask = 0;
};

class MusicStepList : public VelmoEngine::ScriptableObject
{
public:
    int32_t currentIndex = 0;
    XentraArrayRef<MusicStep*> steps;

    int32_t StepCount() { return steps ? static_cast<int32_t>(steps.Length()) : 0; }
};

class LayeredMusicBehaviour : public ModularBehaviour
{
public:
    bool ignoreSteps = false;
    XentraArrayRef<MusicLayer*> layers;
    MusicLayer* master = nullptr;
    MusicManager* musicManager = nullptr;
    LevelLoader* levelLoader = nullptr;
    LevelRecord* currentLevel = nullptr;
    MusicStepList* stepList = nullptr;
    int32_t defaultMask = 0;
    int32_t activeMask = 0;
    float layerVolume = 0.4f;
    float fadeInTime = 1.0f;
    float fadeOutTime = 1.0f;
    VelmoEngine::AnimationCurve* transitionCurve = nullptr;
    bool aligned = false;
    int32_t stepIndex = -1;

    void Ctor();
    void OnBeginHook() override;
    void OnUpdateHook() override;
    void OnTeardownHook() override;

    void SetStepList(MusicStepList* list);
    void AdvanceStep();
    void ClearStepList();
    void ReleaseTracks();

private:
    bool SharesMasterClip(MusicLayer* layer);
    void AlignLayers();
    void FadeForTransition(float fade);
    void FadeLayers();
};

void RegisterLayeredMusicClasses(XentraImage* image);
} // namespace Game
