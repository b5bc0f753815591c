#pragma once
// The look of a beat-driven machine.
//
// MachinePart: a part of a machine switched on or off as a whole, one of
// its elements after the other.
//
// BeatMaterialModule: a module of the machine's part. Every frame it moves a
// progress paced by the beat clock's tempo (every second beat starts it
// again), and, while the level's gate is open, pushes five floats into four
// material copies (the progress, a lever level and three curve responses to
// that part's input), switches the part on or off with the playing flag,
// drives two value targets from curves, and marks collectible 8 once both
// input pairs have been turned up. The copies are destroyed at teardown.
//
// The objects it reads are any the room gives: a float through
// GetDialValue, a flag through GetStateFlag or get_Flag, a value target
// through SetValue(float); the beat source is a music track with its clock.
// The flags are read every frame: the framework's and this folder's sources
// are read directly, a room's own class through the reader it registers,
// and anything else through its reflected getter (which boxes the answer).

#include "Managed/Game/Framework/GenericModules.h"

namespace VelmoEngine
{
class AnimationCurve;
class Component;
class GameObject;
class Material;
class Object;
} // namespace VelmoEngine

namespace Game
{
class EventCallbackDelegate;
namespace Creature
{
class MusicTrack;
}

// Reads the flag of a source it knows into *flag and returns true; false
// for any other source.
using BeatFlagReader = bool (*)(VelmoEngine::Object* source, bool* flag);
// Registered once per reader (again is ignored); a few at most.
void RegisterBeatFlagReader(BeatFlagReader reader);
// A source's flag as the module reads it; a missing source raises the null
// reference.
bool BeatFlagOf(VelmoEngine::Object* source);

class MachinePart : public VelmoEngine::MonoBehaviour
{
public:
    XentraArrayRef<VelmoEngine::GameObject*> elements;
    bool isOn = true;

    void Ctor() { isOn = true; }
    void SetOn(bool on);
};

class BeatMaterialModule : public OwnerComponentModule<MachinePart>
{
public:
    // The collectible both input pairs turned up award.
    static constexpr int32_t kCollectible = 8;
    // A lever or input above this counts as pulled or turned up.
    static constexpr float kPulled = 0.1f;

    VelmoEngine::Object* gateSource = nullptr;
    Creature::MusicTrack* beatSource = nullptr;
    VelmoEngine::Component* speedSource = nullptr;
    XentraArrayRef<VelmoEngine::Material*> sourceMaterials;
    XentraArrayRef<VelmoEngine::Component*> inputs;
    VelmoEngine::Object* playingSource = nullptr;
    XentraArrayRef<VelmoEngine::Component*> levers;
    float progressRate = 0.8f;
    VelmoEngine::AnimationCurve* curveA1 = nullptr;
    VelmoEngine::AnimationCurve* curveA2 = nullptr;
    VelmoEngine::AnimationCurve* curveA34 = nullptr;
    VelmoEngine::AnimationCurve* curveB1 = nullptr;
    VelmoEngine::AnimationCurve* curveB2 = nullptr;
    VelmoEngine::AnimationCurve* curveB34 = nullptr;
    VelmoEngine::AnimationCurve* curveC1 = nullptr;
    VelmoEngine::AnimationCurve* curveC2 = nullptr;
    VelmoEngine::AnimationCurve* curveC34 = nullptr;
    VelmoEngine::AnimationCurve* mixCurve = nullptr;
    VelmoEngine::AnimationCurve* secondTargetCurve = nullptr;
    XentraArrayRef<VelmoEngine::Object*> valueTargets;

    XentraArrayRef<VelmoEngine::Material*> materialInstances;
    int32_t progressId = 0;
    int32_t levelId = 0;
    int32_t responseAId = 0;
    int32_t responseBId = 0;
    int32_t responseCId = 0;
    XentraArrayRef<float> leverLevels;
    XentraArrayRef<float> curveOutputs;
    float smoothedMix = 0.0f;
    int32_t beatCount = 0;
    float progress = 0.0f;
    float speedFactor = 0.0f;
    bool collectibleFound = false;
    bool pairAFlag = false;
    bool pairBFlag = false;
    EventCallbackDelegate* beatHandler = nullptr;

    void Ctor();
    void OnAttachHook() override;
    void OnBeginHook() override;
    void OnTeardownHook() override;
    void OnUpdateHook() override;
    void SetBeatSource(Creature::MusicTrack* source);
    void OnBeat();
    float SpeedFactor() { return speedFactor; }

    // A lever's level after one frame: towards 1 by the frame's share while
    // pulled, down by the frame's length to 0 once let go.
    static float StepLeverLevel(float level, float leverValue, float dt);

private:
    void JoinClock(Creature::MusicTrack* source);
    void LeaveClock(Creature::MusicTrack* source);
    void StepLevers(float dt);
    void EvaluateResponses(const float in[4]);
    void CheckPairs(const float in[4]);
    void WriteMaterials();
    void DriveTargets(const float in[4], float dt);
    void ReleaseInstances();
};

void RegisterBeatMaterialClasses(XentraImage* image);
} // namespace Game
