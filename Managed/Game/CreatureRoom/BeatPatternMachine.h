#pragma once
// The creature room's music machine. While the creature is awake it plays
// a clip on every beat of the room's music clock, scrolls and tints two
// materials in the rhythm of a bar of four beats, and drives the energy and
// pulse levels of a third material and of the creature's material levels.
// Its look is a pattern: two materials, a base colour and steps, each with
// a colour, scroll and pulse curves and a length in bars, played in turn.
// The room's music controller switches patterns as it changes track: the
// transition follows the pattern switch's swing and ends with it. Hanging
// parts move with their animation only as far as two handles are pulled.
//
// Steps: OnBeginHook (set-up, then joins the beat clock), OnUpdateHook,
// OnUpdate2Hook (the late step, after the animation), OnTeardownHook.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Animation;
class AnimationClip;
class AnimationCurve;
class Material;
} // namespace VelmoEngine

namespace Game
{
class CreatureTouchModule;
class DraggablePartVariant;
class MaterialLevelModule;
class RoomMusicState;
class SwingSwitchPart;
namespace Creature
{
class MusicTrack;
}

class BeatStep : public XentraObject
{
public:
    VelmoEngine::AnimationCurve* pulseCurve = nullptr;
    VelmoEngine::AnimationCurve* scrollCurve = nullptr;
    VelmoEngine::Color32 colour = {255, 255, 255, 255};
    float rate = 1.0f;
    int32_t repeatLimit = 0;
    int32_t playCount = 0;
};

class BeatPattern : public XentraObject
{
public:
    VelmoEngine::Object* label = nullptr;
    VelmoEngine::Material* primaryMaterial = nullptr;
    VelmoEngine::Material* secondaryMaterial = nullptr;
    float tintAmount = 0.0f;
    float pulseOffset = 0.0f;
    VelmoEngine::Color32 baseColour = {255, 255, 255, 255};
    VelmoEngine::Color32 fromColour = {255, 255, 255, 255};
    float colourBlend = 0.0f;
    XentraArrayRef<BeatStep*> steps;
    BeatStep* currentStep = nullptr;
    int32_t stepIndex = 0;

    BeatStep* FirstStep();
};

class BeatHanger : public XentraObject
{
public:
    VelmoEngine::Transform* transform = nullptr;
    XentraArrayRef<VelmoEngine::Transform*> children;
    VelmoEngine::Vector3 restPosition = {};
};

class BeatPatternMachine : public ModularBehaviour
{
public:
    // The shader properties the machine writes.
    static constexpr const char* kEnergyProperty = "_Energy";
    static constexpr const char* kPulseProperty = "_Pulse";
    static constexpr const char* kScrollTimeProperty = "_ScrollTime";
    static constexpr const char* kDetailProperty = "_Detail";
    static constexpr const char* kColourProperty = "_Color";

    Creature::MusicTrack* beatSource = nullptr;
    Creature::MusicTrack* tempoSource = nullptr;
    DraggablePartVariant* pullHandleA = nullptr;
    DraggablePartVariant* pullHandleB = nullptr;
    RoomMusicState* musicState = nullptr;
    CreatureTouchModule* creatureTouch = nullptr;
    MaterialLevelModule* creatureFader = nullptr;
    SwingSwitchPart* switchToy = nullptr;
    VelmoEngine::Animation* beatAnimation = nullptr;
    VelmoEngine::Animation* flourishAnimation = nullptr;
    VelmoEngine::AnimationClip* beatClip = nullptr;
    VelmoEngine::AnimationClip* flourishClip = nullptr;
    XentraArrayRef<BeatHanger*> hangers;
    VelmoEngine::Material* energyMaterial = nullptr;
    float decay = 0.5f;
    bool swing = true;
    VelmoEngine::Vector2 swingKicks = {0.7f, 0.8f};
    BeatPattern* pattern = nullptr;
    VelmoEngine::AnimationCurve* detailCurve = nullptr;
    int32_t energyId = 0;
    int32_t pulseId = 0;
    int32_t scrollId = 0;
    int32_t detailId = 0;
    int32_t colourId = 0;
    float scrollTime = 0.0f;
    VelmoEngine::Color32 currentColour = {};
    float energy = 0.0f;
    float baseLevel = 0.0f;
    float kickLevel = 0.0f;
    float kick = 0.0f;
    float pulse = 0.0f;
    int32_t beatCount = 0;
    float tempo = 0.0f;
    float barPhase = 0.0f;
    bool started = false;
    bool swingToggle = true;
    BeatPattern* pendingPattern = nullptr;
    VelmoEngine::Color32 transitionFromColour = {};
    VelmoEngine::Color32 transitionToColour = {};
    float transitionFromPulse = 0.0f;
    float pulseOffset = 0.0f;
    bool transitioning = false;
    float pullBlend = 0.0f;
    bool flourishPlayed = false;

    void OnBeginHook() override;
    void OnTeardownHook() override;
    void OnUpdateHook() override;
    void OnUpdate2Hook() override;
    void SetBeatSource(Creature::MusicTrack* source);
    void OnBeat();
    void PlayNote(VelmoEngine::AnimationClip* clip);
    void BeginTransition(BeatPattern* next);
    void EndTransition();

private:
    void Setup();
    bool CreatureAwake();
    float SwingProgress();
    void JoinClock(Creature::MusicTrack* source);
    void LeaveClock(Creature::MusicTrack* source);
    void StepLook(float dt);
    void StepLevels(float dt);
    XentraDelegate* beatHandler = nullptr;
};

void RegisterBeatPatternMachineClasses(XentraImage* image);
} // namespace Game
