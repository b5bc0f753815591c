#pragma once
// DrainLever: the mixing machine's pull handle. A finger on it holds it:
// the handle sinks, a part tilts, the vessel (optionally pulled toward the
// machine on the lever's joint) drains at a curve's rate and the machine
// hears every frame what flows. Once the finger is gone, 0.7 s have passed
// and the vessel is empty, the lever lets go: the vessel's recipe is
// cleared (which drains the bubble row), the splash stops and the flap, if
// any, closes. A flap must be opened by a first touch before the handle
// can be taken, and closes by itself after 5 s. A lever ignores touches
// while the room's other lever is held.
//
// MixMachine is what a lever drives: three virtual operations in this slot
// order. GasMachine, the room's, turns the flow into gas: each draining
// frame it hands the liquid's colour and the recipe to its receiver (the
// balloon pump) and shows the gas in a pipe of that colour.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class Collider;
class Joint;
class Material;
class ParticleSystem;
class Renderer;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class IngredientColour;
class LevelContentBehaviour;
class LiquidColour;
class LiquidVessel;
class MixRecipe;
class PourReceiver;
class TouchHandlerDelegate;
class TouchRecord;

class MixMachine : public ModularBehaviour
{
public:
    virtual void OnLeverGrabbed() {}
    virtual void OnLeverDraining(LiquidColour* colour, MixRecipe* recipe) {}
    virtual void OnLeverReleased() {}
};

class GasMachine : public MixMachine
{
public:
    PourReceiver* receiver = nullptr;
    // Shown in the gas's colour while the lever drains.
    VelmoEngine::Renderer* gasRenderer = nullptr;
    VelmoEngine::Material* gasMaterial = nullptr;
    // Bubbles that rise through the pipe while the gas flows (optional).
    VelmoEngine::ParticleSystem* bubbles = nullptr;
    int32_t drainingFrames = 0;
    bool bubbling = false;

    void OnBeginHook() override;
    void OnTeardownHook() override;
    void OnLeverGrabbed() override;
    void OnLeverDraining(LiquidColour* colour, MixRecipe* recipe) override;
    void OnLeverReleased() override;

private:
    void StopBubbles();
};

class DrainLever : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Transform* handle = nullptr;
    VelmoEngine::Transform* tiltTarget = nullptr;
    VelmoEngine::Transform* flap = nullptr;
    VelmoEngine::Collider* touchCollider = nullptr;
    MixMachine* machine = nullptr;
    LiquidVessel* vessel = nullptr;
    VelmoEngine::Joint* joint = nullptr;
    DrainLever* blockingLever = nullptr;
    bool attachVesselOnGrab = true;
    int32_t drainMode = 0;
    int32_t soundKind = 0;
    IngredientColour* splashColour = nullptr;
    VelmoEngine::AnimationCurve* grabCurve = nullptr;
    VelmoEngine::AnimationCurve* releaseCurve = nullptr;
    VelmoEngine::AnimationCurve* tiltCurve = nullptr;
    VelmoEngine::AnimationCurve* drainRateCurve = nullptr;
    VelmoEngine::AnimationCurve* flapOpenCurve = nullptr;
    VelmoEngine::AnimationCurve* flapCloseCurve = nullptr;
    VelmoEngine::AnimationCurve* wiggleCurve = nullptr;
    TouchRecord* currentTouch = nullptr;
    float sinceToggle = 0.0f;
    VelmoEngine::Vector3 handleRest{};
    bool held = true;
    float lastToggleTime = -42.0f;
    bool skipFirstRelease = true;
    VelmoEngine::Quaternion tiltRest{};
    VelmoEngine::Quaternion currentTilt{};
    VelmoEngine::AnimationCurve* handleCurve = nullptr;
    VelmoEngine::Vector3 anchorWorldPoint{};
    VelmoEngine::Vector3 jointRest{};
    VelmoEngine::Vector3 jointTarget{};
    bool arrived = false;
    VelmoEngine::Quaternion flapRest{};
    VelmoEngine::Quaternion flapTo{};
    VelmoEngine::Quaternion flapFrom{};
    float flapTime = 0.0f;
    bool flapOpen = false;
    float autoCloseTimer = 0.0f;
    bool playCloseSound = false;
    float closeEndTime = 0.0f;
    float openEndTime = 0.0f;
    float wiggleTime = 0.0f;
    float wiggleWeight = 0.0f;
    LevelContentBehaviour* content = nullptr;
    TouchHandlerDelegate* handler = nullptr;

    void Ctor();
    void Setup();
    void Teardown();
    void HandleTouches(XentraList* touches);
    bool HitTest(TouchRecord* touch);
    void SetFlap(bool open, bool animate);
    bool IsFlapOpenOrMissing();
    bool get_IsHeld() { return held; }
    void SetCurrentTouch(TouchRecord* touch) { currentTouch = touch; }
    void ClearCurrentTouch() { currentTouch = nullptr; }
    void TouchHook() {}
    void UpdateLever();

private:
    void Grab();
    bool TryRelease();
    void UpdateJointTarget();
    float HandleHeight();
    void UpdateFlap();
};

void RegisterDrainLeverClasses(XentraImage* image);
} // namespace Game
