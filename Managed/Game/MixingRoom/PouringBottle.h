#pragma once
// The mixing room's pouring: the bottles and the control that pours them.
//
// PourReceiver is the base of everything that takes part in pouring; a
// source calls Receive once per frame while it pours into it.
//
// PouringBottle flies from its pose to a pour point when pouring starts and
// stays glued to it, refreshing the pouring loop; when pouring stops it
// flies home, and half a second later its body stops colliding. Its
// colliders never collide with the room's mixing vessel.
//
// BottlePourControl starts a bottle pouring when a finger that pressed it
// drags past a small distance, and stops it when the finger lifts. A finger
// pressed where the bottle stands at home takes it while it flies back. Once the
// bottle is at its pour point, the stream shows in the liquid's colour, the
// vessel fills at pourRate up to pourAmount a pour, and the bottle's
// ingredient joins the vessel's recipe once per pour.

#include <cstdint>

#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class Collider;
class GameObject;
class Renderer;
class Rigidbody;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class IngredientInfo;
class LiquidColour;
class LiquidVessel;
class MixRecipe;
class PooledSoundSource;
class TouchHandlerDelegate;
class TouchRecord;

class PourReceiver : public VelmoEngine::MonoBehaviour
{
public:
    virtual void Receive(LiquidColour* colour, MixRecipe* recipe) {}
};

class PouringBottle : public PourReceiver
{
public:
    VelmoEngine::Transform* bottle = nullptr;
    VelmoEngine::Transform* pourPoint = nullptr;
    VelmoEngine::Rigidbody* body = nullptr;
    PooledSoundSource* loopHandle = nullptr;
    VelmoEngine::AnimationCurve* followCurve = nullptr;
    VelmoEngine::AnimationCurve* returnCurve = nullptr;
    VelmoEngine::Vector3 homePosition{};
    VelmoEngine::Quaternion homeRotation{};
    bool pouring = false;
    VelmoEngine::AnimationCurve* currentCurve = nullptr;
    float time = -1.0f;
    float endTime = 0.0f;
    VelmoEngine::Vector3 fromPosition{};
    VelmoEngine::Quaternion fromRotation{};
    float collisionTimer = 0.0f;

    void OnStart();
    void OnUpdate();
    void StartPouring();
    void StopPouring();
    bool IsPouring() { return pouring; }
    // Whether the follow curve has brought the bottle to the pour point.
    bool IsAtPourPoint();
    void Receive(LiquidColour*, MixRecipe*) override {}
};

class BottlePourControl : public VelmoEngine::MonoBehaviour
{
public:
    PouringBottle* bottle = nullptr;
    VelmoEngine::Collider* touchCollider = nullptr;
    IngredientInfo* ingredient = nullptr;
    LiquidColour* liquid = nullptr;
    // Shown while the liquid flows, tinted with the liquid's colour.
    VelmoEngine::Renderer* stream = nullptr;
    float pourRate = 0.4f;
    float pourAmount = 0.2f;
    // The drag that starts a pour, as a fraction of the screen's height.
    float dragThreshold = 0.03f;
    int32_t touchPriority = 40;

    TouchRecord* currentTouch = nullptr;
    // Where the touch collider stands with the bottle at home: while the
    // bottle flies home a touch there is the bottle's, not what lies behind.
    VelmoEngine::Bounds homeBounds{};
    bool flowing = false;
    float poured = 0.0f;
    TouchHandlerDelegate* handler = nullptr;

    void Setup();
    void Teardown();
    void HandleTouches(XentraList* touches);
    void UpdateControl();
    // The room's mixing vessel the bottle pours into.
    static LiquidVessel* RoomVessel();

private:
    // The first unclaimed touch begun on the bottle, or on its home while
    // it flies back there.
    TouchRecord* FindBeganTouchOnBottle(XentraList* touches);
    void BeginFlow();
    void EndFlow();
};

// The room's record of the bottle pouring now, for what watches the pours.
class PourTracker : public XentraObject
{
public:
    BottlePourControl* current = nullptr;

    void Begin(BottlePourControl* control) { current = control; }
    void End(BottlePourControl* control);
    bool IsPouring();
    VelmoEngine::Transform* GetBottleTransform();
};

void RegisterPouringBottleClasses(XentraImage* image);
} // namespace Game
