#pragma once
// The base of the game's touchable objects: it registers its touch handler
// with the touch input manager when it begins (unless its priority is
// negative), takes a finger that starts on one of its colliders, follows it
// until it lifts, and hands it to the game root's drag receiver when it is
// dragged farther than dragHandOverDistance (fractions of the screen) from
// its start. Subclasses override OnTouchBegan, OnTouchMoved, OnTouchEnded
// and HitTest, calling the base.
//
// The drag receiver is the root's drag controller; it takes a touch through
// its "AdoptTouch" method.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/Game/Framework/TouchInput.h"

namespace VelmoEngine
{
class Animation;
class Collider;
} // namespace VelmoEngine

namespace Game
{
class TouchHandlerBehaviour : public ModularBehaviour
{
public:
    VelmoEngine::Collider* touchCollider = nullptr;
    VelmoEngine::Transform* colliderRoot = nullptr;
    XentraArrayRef<VelmoEngine::Collider*> rootColliders;
    VelmoEngine::Animation* touchAnimation = nullptr;
    int32_t touchPriority = 8;
    float dragHandOverDistance = 0.05f;
    bool claimTouches = true;
    TouchRecord* currentTouch = nullptr;

    void OnInitHook() override;
    void OnBeginHook() override { RegisterSelfAsTouchHandler(); }
    void RegisterSelfAsTouchHandler();
    void HandleTouches(XentraList* touches);
    virtual void OnTouchBegan(TouchRecord* touch) {}
    virtual void OnTouchMoved(TouchRecord* touch);
    virtual void OnTouchEnded(TouchRecord* touch) { currentTouch = nullptr; }
    virtual bool HitTest(TouchRecord* touch);
};

// The first record of the phase, skipping claimed ones unless asked.
TouchRecord* TouchListFindTouch(XentraListRef<TouchRecord*> touches, int32_t phase, bool includeClaimed);
// The game root's drag receiver (the rail camera in rail levels): whether
// there is one, and handing it a touch through its "AdoptTouch".
bool DragReceiverExists();
void GiveToDragReceiver(TouchRecord* touch);
// The distance of two screen points (pixels) in fractions of the screen's
// width and height.
float ScreenFractionDistance(VelmoEngine::Vector2 a, VelmoEngine::Vector2 b);
// Whether the touch's ray hits the collider within the distance.
bool TouchHitsCollider(TouchRecord* touch, VelmoEngine::Collider* collider, float maxDistance);

void RegisterTouchHandlerBehaviourClasses(XentraImage* image);
} // namespace Game
