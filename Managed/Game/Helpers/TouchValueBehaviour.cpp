/*
 * Turns one finger into a value that can be tapped between two states or dragged along a range.
 * Setup registers HandleTouches, which claims, follows and releases the finger and records the
 * outcome in isOn, the touch flags and coastVelocity. UpdateValue reads that state on each call
 * and moves value and then smoothedValue, so touch code mostly sets goals while the update does
 * the motion. A finger that strays sideways or keeps pulling at an end of the range is passed to
 * the root's swipe navigator.
 */
#include "Managed/Game/Helpers/TouchValueBehaviour.h"

#include <cmath>

#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/LevelLoader.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Helpers/LevelEntrance.h"
#include "Managed/Game/Helpers/TouchHandlerBehaviour.h"
#include "Managed/Game/Touch/TouchFinder.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;

namespace
{
// Yields null when there is no live loader, which makes the three queries below answer false.
LevelLoader* Loader()
{
    LevelLoader* loader = SingletonGetInstance<LevelLoader>();
    return Object::op_Implicit(loader) ? loader : nullptr;
}
} // namespace

bool LevelLoaderIsLoading()
{
    LevelLoader* loader = Loader();
    return loader && loader->IsLoading();
}

bool LevelLoaderIsTransitionActive()
{
    LevelLoader* loader = Loader();
    return loader && loader->IsTransitionActive();
}

bool LevelLoaderHasPendingLevel()
{
    LevelLoader* loader = Loader();
    return loader && loader->HasPendingLevel();
}

void TouchValueBehaviour::Setup()
{
    // The delegate is created once and kept, so a repeated Setup passes the same one again.
    if (!touchHandler)
        touchHandler = TouchHandlerDelegate::Create(this, "HandleTouches");
    TouchInputAddHandler(touchHandler, TouchPriority::Entry(kPriorityEntry));
}

void TouchValueBehaviour::HandleTouches(XentraList* list)
{
    // A transition also freezes a held finger: currentTouch stays set and is looked at again with
    // the first delivery afterwards.
    if (LevelLoaderIsTransitionActive())
        return;
    if (currentTouch)
    {
        if (currentTouch->phase == TouchRecord::kEnded)
            ReleaseTouch(currentTouch);
        else
            UpdateHeldTouch(currentTouch);
        return;
    }
    XentraListRef<TouchRecord*> touches{list};
    int32_t from = 0;
    while (TouchRecord* t = FindBeganTouch(touches, [this](TouchRecord* r) { return HitTest(r); }, &from))
        ClaimTouch(t);
}

bool TouchValueBehaviour::HitTest(TouchRecord* touch)
{
    // A missing array raises, while an empty one simply never hits.
    if (!hitColliders)
        RaiseNullReference();
    for (uint32_t i = 0; i < hitColliders.Length(); ++i)
        if (TouchHitsCollider(touch, hitColliders.At(static_cast<int32_t>(i)), 100.0f))
            return true;
    return false;
}

// Returns true when a level load refuses the touch and false when it is claimed; HandleTouches
// ignores the result.
bool TouchValueBehaviour::ClaimTouch(TouchRecord* touch)
{
    if (LevelLoaderIsLoading())
        return true;
    touch->claimed = true;
    currentTouch = touch;
    touchStart = touch->position;
    // Both drag values start from the current value, so taking hold causes no jump, and zeroing
    // the velocity stops the drift of an earlier flick.
    dragValue = followValue = Mathf::Clamp(value, valueRange.x, valueRange.y);
    coastVelocity = 0.0f;
    return false;
}

void TouchValueBehaviour::UpdateHeldTouch(TouchRecord* touch)
{
    // A level load cancels the gesture but keeps currentTouch, so the end of the finger still
    // reaches ReleaseTouch.
    if (LevelLoaderIsLoading())
    {
        isCoasting = isDragging = isTouched = false;
        return;
    }
    if (touch != currentTouch)
        return;
    isTouched = true;
    const float w = static_cast<float>(VelmoEngine::Screen::get_width());
    const float h = static_cast<float>(VelmoEngine::Screen::get_height());
    // Travel is measured in fractions of the screen, each axis by its own size, so the thresholds
    // below do not depend on resolution.
    const float alongSize = horizontalDrag ? w : h, acrossSize = horizontalDrag ? h : w;
    const float along = std::fabs((Along(touchStart) - Along(touch->position)) / alongSize);
    const float across = std::fabs((Across(touchStart) - Across(touch->position)) / acrossSize);
    // The flag latches: moving back towards the start does not end the drag.
    if (along > 0.05f && dragEnabled)
        isDragging = true;
    bool atMinimum = false, atMaximum = false;
    // Until a drag starts, both drag values mirror value, so the first dragged step continues from
    // what is there.
    if (isDragging)
    {
        float step = Along(touch->position) - Along(touch->previousPosition);
        if (invertDrag)
            step = -step;
        // The finger's step is amplified by 1.2: 50 pixels on a 1000 pixel axis are 0.05 and move
        // dragValue by 0.06, say from 0.40 to 0.46.
        dragValue = Mathf::Clamp(dragValue + step / alongSize * 1.2f, valueRange.x, valueRange.y);
        // The ends are tested on value, which trails dragValue through UpdateValue, so an end
        // counts only once value itself has arrived there.
        atMinimum = value <= valueRange.x;
        atMaximum = value >= valueRange.y;
    }
    else
        dragValue = followValue = value;
    // A started drag tolerates more sideways travel: 0.08 across hands the finger over before a
    // drag but not during one. At an end of the range, more than 0.1 along is enough.
    const bool handOver = across > (isDragging ? 0.12f : 0.05f) || (isDragging && along > 0.1f && (atMinimum || atMaximum));
    if (handOver)
        HandOver(touch, atMinimum, atMaximum);
}

void TouchValueBehaviour::HandOver(TouchRecord* touch, bool atMinimum, bool atMaximum)
{
    // A sideways hand-over passes neither flag and leaves isOn as it was. With the touch flags
    // cleared below, UpdateValue then settles value towards isOn.
    if (atMaximum)
        isOn = true;
    else if (atMinimum)
        isOn = false;
    WorldRoot* root = GameRootGet<WorldRoot>();
    // Without a navigator the finger is just dropped; the touch state is reset either way.
    if (root && Object::op_Implicit(root->swipeNavigator))
    {
        const XentraMethod* take = FindMethodInHierarchy(root->swipeNavigator->GetClass(), "TakeOverTouch", 1);
        if (!take)
            RaiseNullReference();
        void* args[1] = {touch};
        XentraException* raised = nullptr;
        xentra_runtime_invoke(take, root->swipeNavigator, args, &raised);
        if (raised)
            xentra_raise_exception(raised);
    }
    currentTouch = nullptr;
    isTouched = isCoasting = isDragging = false;
}

bool TouchValueBehaviour::ReleaseTouch(TouchRecord* touch)
{
    const float size = static_cast<float>(horizontalDrag ? VelmoEngine::Screen::get_width() : VelmoEngine::Screen::get_height());
    if (isDragging)
    {
        // value takes the finger's goal at once, skipping whatever followValue still lagged
        // behind.
        value = dragValue;
        dragValue = followValue = 0.0f;
        isCoasting = true;
        // The speed is the last step as a screen fraction, without the drag's 1.2 gain.
        // UpdateValue adds it once per call, so 20 pixels of 1000 add 0.02 each time.
        coastVelocity = (Along(touch->position) - Along(touch->previousPosition)) / size;
        if (invertDrag)
            coastVelocity = -coastVelocity;
    }
    else
    {
        coastVelocity = 0.0f;
        isCoasting = false;
    }
    const bool hit = HitTest(touch);
    // After a drag the nearer state wins, with the flick counted in: 0.45 plus 0.06 gives 0.51 and
    // turns it on. A tap flips the state, and a release off the colliders leaves it alone.
    if (hit)
        isOn = isCoasting ? value + coastVelocity > 0.5f : !isOn;
    currentTouch = nullptr;
    isTouched = false;
    isDragging = false;
    return hit;
}

void TouchValueBehaviour::UpdateValue()
{
    const float dt = VelmoEngine::Time::get_deltaTime();
    // The delay holds back everything, smoothing included, and the call that uses it up still
    // returns early.
    if (delay > 0.0f)
    {
        delay -= dt;
        return;
    }
    // The hold timer stops only value; smoothedValue keeps closing in on it.
    if (holdTimer > 0.0f)
        holdTimer -= dt;
    else
    {
        // settleTime is the time for the full way from 0 to 1: at 0.5 and a 0.02 frame, each call
        // moves 0.04. Coasting blocks this step, so a value let go in a drag rests where the coast
        // leaves it until a later touch clears the flag.
        if (!isCoasting && !isTouched)
        {
            if (isOn && value < 1.0f)
                value = Mathf::Clamp01(value + dt / settleTime);
            else if (!isOn && value > 0.0f)
                value = Mathf::Clamp01(value - dt / settleTime);
        }
        if (isTouched && !isDragging)
        {
            // The preview leans towards the other state at the settling
            // pace and stops 15 % of the way there.
            if (isOn && value > 0.85f)
                value = Mathf::Max(value - dt / settleTime, 0.85f);
            else if (!isOn && value < 0.15f)
                value = Mathf::Min(value + dt / settleTime, 0.15f);
        }
        if (isTouched && isDragging)
        {
            // The follower moves at most 2 units per second, 0.04 in a 0.02 frame, so value glides
            // after a quick finger instead of jumping.
            followValue = Mathf::MoveTowards(followValue, dragValue, 2.0f * dt);
            value = followValue;
        }
        if (isCoasting)
        {
            value = Mathf::Clamp(value + coastVelocity, valueRange.x, valueRange.y);
            // The speed fades by 0.1 per second, so a flick of 0.02 comes to rest after about 0.2
            // seconds.
            coastVelocity = Mathf::MoveTowards(coastVelocity, 0.0f, 0.1f * dt);
        }
    }
    // Each call closes a share of the gap that depends on frame time: 0.32 of it at 0.02 seconds.
    smoothedValue = Mathf::Lerp(smoothedValue, value, 16.0f * dt);
}

float TouchValueBehaviour::GetOutputValue()
{
    if (outputValue < 0.001f)
        outputValue = -0.001f;
    else if (outputValue > 0.999f)
        outputValue = 1.001f;
    return outputValue;
}

float TouchValueBehaviour::GetSmoothingRate() { return (std::fabs(smoothedValue) - std::fabs(value)) / VelmoEngine::Time::get_deltaTime(); }

void RegisterTouchValueClasses(XentraImage* image)
{
    // Fields with these flags are run-time gesture state and are not serialized; isOn, value and
    // smoothedValue are registered without them.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<TouchValueBehaviour, ModularBehaviour>(image, "", "TouchValueBehaviour")
        .Field("hitColliders", &TouchValueBehaviour::hitColliders)
        .Field("settleTime", &TouchValueBehaviour::settleTime)
        .Field("responseCurve", &TouchValueBehaviour::responseCurve)
        .Field("dragEnabled", &TouchValueBehaviour::dragEnabled)
        .Field("currentTouch", &TouchValueBehaviour::currentTouch, state)
        .Field("touchStart", &TouchValueBehaviour::touchStart, state)
        .Field("valueRange", &TouchValueBehaviour::valueRange)
        .Field("invertDrag", &TouchValueBehaviour::invertDrag)
        .Field("isTouched", &TouchValueBehaviour::isTouched, state)
        .Field("isOn", &TouchValueBehaviour::isOn)
        .Field("isDragging", &TouchValueBehaviour::isDragging, state)
        .Field("isCoasting", &TouchValueBehaviour::isCoasting, state)
        .Field("value", &TouchValueBehaviour::value)
        .Field("smoothedValue", &TouchValueBehaviour::smoothedValue)
        .Field("dragValue", &TouchValueBehaviour::dragValue, state)
        .Field("followValue", &TouchValueBehaviour::followValue, state)
        .Field("coastVelocity", &TouchValueBehaviour::coastVelocity, state)
        .Field("outputValue", &TouchValueBehaviour::outputValue, state)
        .Field("delay", &TouchValueBehaviour::delay)
        .Field("horizontalDrag", &TouchValueBehaviour::horizontalDrag, state)
        .Field("holdTimer", &TouchValueBehaviour::holdTimer, state)
        .Field("travelTarget", &TouchValueBehaviour::travelTarget)
        .Field("touchHandler", &TouchValueBehaviour::touchHandler, state)
        .Method("OnBeginHook", &TouchValueBehaviour::OnBeginHook, slot)
        .Method("OnUpdateHook", &TouchValueBehaviour::OnUpdateHook, slot)
        .Method("HandleTouches", &TouchValueBehaviour::HandleTouches, slot)
        .Method("ClaimTouch", &TouchValueBehaviour::ClaimTouch, slot)
        .Method("UpdateHeldTouch", &TouchValueBehaviour::UpdateHeldTouch, slot)
        .Method("ReleaseTouch", &TouchValueBehaviour::ReleaseTouch, slot)
        .Method("HitTest", &TouchValueBehaviour::HitTest, slot)
        .Method("Setup", &TouchValueBehaviour::Setup)
        .Method("UpdateValue", &TouchValueBehaviour::UpdateValue)
        .Method("GetOutputValue", &TouchValueBehaviour::GetOutputValue)
        .Method("GetSmoothingRate", &TouchValueBehaviour::GetSmoothingRate);
}
} // namespace Game
