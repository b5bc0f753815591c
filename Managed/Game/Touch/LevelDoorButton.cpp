/*
 * Turns one finger's press and lift on a ChallengeTarget into a level transition. OnBeginHook
 * registers HandleDoorTouch with the touch input, and that handler does the rest. heldTouch is the
 * state kept between calls: null while waiting for a press, set while a finger is followed. The
 * target does the hit tests and runs the hold.
 */
#include "Managed/Game/Touch/LevelDoorButton.h"

#include "Managed/Game/Framework/LevelLoader.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/TargetTouch/ChallengeTarget.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace Game
{
using VelmoEngine::Object;

ChallengeTarget* LevelDoorButton::Target()
{
    if (!Object::op_Implicit(touchTarget))
        RaiseNullReference();
    return touchTarget;
}

void LevelDoorButton::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    RegisterTouchHandler();
}

void LevelDoorButton::RegisterTouchHandler()
{
    // The handler is given by name, so this string must match the one registered for
    // HandleDoorTouch below.
    TouchInputAddHandler(TouchHandlerDelegate::Create(this, "HandleDoorTouch"), TouchPriority::Entry(1));
    ShowTarget();
}

void LevelDoorButton::ShowTarget()
{
    ChallengeTarget* target = Target();
    if (!Object::op_Implicit(target->targetRenderer))
        RaiseNullReference();
    target->targetRenderer->set_enabled(ChallengeTarget::showOnHold);
}

void LevelDoorButton::HandleDoorTouch(XentraList*)
{
    ChallengeTarget* target = Target();
    // The list passed in is not used: a new touch is asked of the touch input, and a held one is
    // read through its record, whose phase shows when the finger lifts.
    if (!heldTouch)
    {
        TouchRecord* touch = TouchInputFindTouch(TouchRecord::kBegan, false);
        if (!touch || !target->IsTouchOnTarget(touch, 0, hitCamera))
            return;
        touch->claimed = true;
        heldTouch = touch;
        target->BeginHold(0, true);
        return;
    }
    const bool inside = target->IsTouchOnTarget(heldTouch, 0, hitCamera);
    if (heldTouch->phase != TouchRecord::kEnded)
    {
        target->UpdateHold(inside);
        return;
    }
    // Cleared before the target and the loader are called, so that a raise further down still
    // leaves the button ready for the next touch.
    heldTouch = nullptr;
    if (!inside)
    {
        target->CancelHold(0);
        return;
    }
    target->CompleteHold(0);
    LevelLoader* loader = SingletonGetInstance<LevelLoader>();
    if (!Object::op_Implicit(loader) || !Object::op_Implicit(targetLevel))
        RaiseNullReference();
    VelmoEngine::Debug::Log(("LevelDoorButton: entering " + NameOf(targetLevel)).c_str(), this);
    loader->StartTransition(targetLevel, 1, VelmoEngine::Vector3{0.0f, 0.0f, 0.0f});
}

void RegisterLevelDoorButtonClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<LevelDoorButton, ModularBehaviour>(image, "", "LevelDoorButton")
        .Field("hitCamera", &LevelDoorButton::hitCamera)
        .Field("touchTarget", &LevelDoorButton::touchTarget)
        .Field("targetLevel", &LevelDoorButton::targetLevel)
        .Field("heldTouch", &LevelDoorButton::heldTouch, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Method("OnBeginHook", &LevelDoorButton::OnBeginHook, slot)
        .Method("RegisterTouchHandler", &LevelDoorButton::RegisterTouchHandler)
        .Method("HandleDoorTouch", &LevelDoorButton::HandleDoorTouch)
        .Method("ShowTarget", &LevelDoorButton::ShowTarget);
}
} // namespace Game
