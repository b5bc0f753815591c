#pragma once
// The base of the two-state touch controls a child can tap or drag
// (drawers, handles, cranks, sliding doors). It keeps a value (0 off, 1 on)
// and an on/off target: a tap toggles the target and the value glides
// there in settleTime; a drag moves the value with the finger and, on
// release, the value coasts on and the target becomes the half it ends in.
// While a finger rests without dragging, the value leans 15% toward the
// other state. A finger that slides across the drag axis (or drags past an
// end) is handed to the game root's swipe navigator.
//
// The dials of the elevator room add three things: horizontalDrag (the
// drag follows the finger's x and a vertical slide hands over), holdTimer
// (the value stands still while it runs down) and travelTarget, the level
// a crank sends the player to. The dials copy their horizontal-drag
// setting into the base at begin, so the base's flag is not stored.
//
// Its touch handler registers at the begin hook at priority entry 8 of the
// touch table; subclasses call the base begin and per-frame hooks first.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Collider;
}

namespace Game
{
class TravelTarget;

class TouchValueBehaviour : public ModularBehaviour
{
public:
    XentraArrayRef<VelmoEngine::Collider*> hitColliders;
    float settleTime = 1.5f;
    VelmoEngine::AnimationCurve* responseCurve = nullptr;
    bool dragEnabled = true;
    TouchRecord* currentTouch = nullptr;
    VelmoEngine::Vector2 touchStart = {};
    VelmoEngine::Vector2 valueRange = {0.0f, 1.0f};
    bool invertDrag = false;
    bool isTouched = false;
    bool isOn = false;
    bool isDragging = false;
    bool isCoasting = false;
    float value = 0.0f;
    float smoothedValue = 0.0f;
    float dragValue = 0.0f;
    float followValue = 0.0f;
    float coastVelocity = 0.0f;
    float outputValue = 0.0f;
    float delay = 0.0f;
    bool horizontalDrag = false;
    float holdTimer = 0.0f;
    TravelTarget* travelTarget = nullptr;
    TouchHandlerDelegate* touchHandler = nullptr;

    static const int32_t kPriorityEntry = 8;

    void OnBeginHook() override { ModularBehaviour::OnBeginHook(); Setup(); }
    void OnUpdateHook() override { ModularBehaviour::OnUpdateHook(); UpdateValue(); }

    virtual void HandleTouches(XentraList* touches);
    virtual bool ClaimTouch(TouchRecord* touch);
    virtual void UpdateHeldTouch(TouchRecord* touch);
    virtual bool ReleaseTouch(TouchRecord* touch);
    virtual bool HitTest(TouchRecord* touch);

    void Setup();
    void UpdateValue();
    float GetOutputValue();
    float GetSmoothingRate();

protected:
    // The drag axis's coordinate and screen size, and the other axis's.
    float Along(VelmoEngine::Vector2 p) const { return horizontalDrag ? p.x : p.y; }
    float Across(VelmoEngine::Vector2 p) const { return horizontalDrag ? p.y : p.x; }
    void HandOver(TouchRecord* touch, bool atMinimum, bool atMaximum);
};

// The level loader's answers the touch controls ask (false without a loader).
bool LevelLoaderIsLoading();
bool LevelLoaderIsTransitionActive();
bool LevelLoaderHasPendingLevel();

void RegisterTouchValueClasses(XentraImage* image);
} // namespace Game
