#pragma once
// A chest's lid and its button, a height-driven material value and a
// child prefab filler.
//
// ShakingLid is a sliding pair that starts closed: the first touch on it,
// or a full press of its button, plays the shake sequence (the parts
// jitter, a loop swells, the pop plays at popTime); at the sequence's end
// the lid opens fully and from then on the finger drags it like any
// sliding pair. PressButtonModule (a module of the lid) presses in under a
// finger, presses the lid at full depth, and glows while pressed or while
// the lid shakes.
//
// HeightMaterialFloat sets a material's float from how far the follower
// stands below the top anchor, over the anchors' distance; with the
// anchors together the value stays at the top value. ChildPrefabFiller
// clones its prefab under each child of its container at start.
//
// Registered after the elevator's dials: the lid extends their sliding pair.

#include <cstdint>

#include "Managed/Game/Elevator/LeverDials.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Collider;
class Gradient;
class Material;
class Renderer;
} // namespace VelmoEngine

namespace Game
{
class PooledSoundSource;
class ShakingLid;

class PressButtonModule : public BehaviourModule
{
public:
    VelmoEngine::Collider* collider = nullptr;
    VelmoEngine::Transform* buttonTransform = nullptr;
    VelmoEngine::Renderer* buttonRenderer = nullptr;
    VelmoEngine::Gradient* glowGradient = nullptr;
    VelmoEngine::AnimationCurve* glowCurve = nullptr;
    VelmoEngine::AnimationCurve* pressCurve = nullptr;
    // The owner, typed by its registered base: this class registers first.
    SlidingPairDial* lid = nullptr;
    VelmoEngine::Plane pressPlane = {};
    TouchRecord* heldTouch = nullptr;
    bool pressed = false;
    bool releaseSoundPending = false;
    float pressAmount = 0.0f;
    float glow = 0.0f;
    VelmoEngine::Vector3 restPosition = {};
    int32_t colourId = 0;
    float pressTime = 0.1f;

    void OnAttachHook() override;
    void OnUpdateHook() override;
    void OnTouches(XentraList* touches);
    bool HitTest(TouchRecord* touch);
};

class ShakingLid : public SlidingPairDial
{
public:
    PressButtonModule* button = nullptr;
    VelmoEngine::AnimationCurve* sequenceCurve = nullptr;
    VelmoEngine::AnimationCurve* shakeCurve = nullptr;
    float popTime = 0.0f;
    VelmoEngine::AnimationCurve* loopVolumeCurve = nullptr;
    VelmoEngine::AnimationCurve* loopPitchCurve = nullptr;
    bool opened = false;
    bool popPlayed = false;
    float timer = -1.0f;
    float sequenceLength = 0.0f;
    bool shaking = false;
    PooledSoundSource* loopHandle = nullptr;

    void OnBeginHook() override;
    void OnUpdateHook() override;
    void HandleTouches(XentraList* touches) override;
    bool ClaimTouch(TouchRecord* touch) override;
    void StartShake();
    void Press();
    void SetOpen(bool flag);
    void SetValue(float newValue);
    float GetSequenceValue();
    float GetSequenceValueAgain() { return GetSequenceValue(); }
    bool IsShaking() { return shaking; }
    // The dial family's no-argument follow-up: the lid swings fully open
    // (at the sequence's end and on a press while open).
    virtual void OpenFully();

private:
    VelmoEngine::Vector3 LidPosition();
};

class HeightMaterialFloat : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Transform* follower = nullptr;
    VelmoEngine::Transform* anchorTop = nullptr;
    VelmoEngine::Transform* anchorBottom = nullptr;
    float distance = 0.0f;
    VelmoEngine::Material* material = nullptr;
    float savedValue = 0.0f;
    float valueAtTop = 0.0f;
    float valueAtDepth = 0.86f;
    int32_t propertyId = 0;

    void Setup();
    void Step();
    void Restore();
    // The share of the way down (0 at the top anchor, 1 at its distance or deeper).
    float Depth();
};

class ChildPrefabFiller : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Component* prefab = nullptr;
    VelmoEngine::Transform* container = nullptr;

    void Fill();
    // Editor aid: each child as a blue wire box of its local scale.
    void DrawChildren();
};

// The material property the height value drives (a game setting).
extern const char* const kHeightFadeProperty;

void RegisterShakingLidClasses(XentraImage* image);
} // namespace Game
