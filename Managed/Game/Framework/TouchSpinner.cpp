/*
 * Turns taps into a decaying spin. OnBeginHook settles the target and its resting rotation,
 * OnTouchBegan feeds a random impulse through AddSpin, and OnUpdateHook hands the frame time to
 * Spin, which slows the speed, advances the angle and applies or publishes the rotation. The speed
 * field links the touch side to the frame side. SpinRotationProduct combines the published
 * rotations of several spinners.
 */
#include "Managed/Game/Framework/TouchSpinner.h"

#include <algorithm>
#include <cmath>

#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/GenericModules.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Quaternion;

void TouchSpinner::Ctor()
{
    maxSpeed = 1000.0f;
    tapMin = 100.0f;
    tapMax = 200.0f;
    multiplier = 1.0f;
    deceleration = 100.0f;
    rotateTarget = true;
    axis = VelmoEngine::Vector3{0.0f, 1.0f, 0.0f};
}

// An unset target falls back to the spinner's own cachedTransform. The rotation is captured once
// here, and Spin turns relative to it.
void TouchSpinner::OnBeginHook()
{
    TouchHandlerBehaviour::OnBeginHook();
    if (!Object::op_Implicit(target))
        target = cachedTransform;
    startRotation = target->get_localRotation();
}

void TouchSpinner::OnTouchBegan(TouchRecord* touch)
{
    TouchHandlerBehaviour::OnTouchBegan(touch);
    // The base has already handled the touch, so a tap refused here for adding speed is still seen
    // by it.
    if (!acceptWhileTurning && !Mathf::Approximately(speed, 0.0f))
        return;
    AddSpin(std::min(VelmoEngine::Random::Range(tapMin, tapMax) * multiplier, maxSpeed));
}

// The clamp works on the sum and in both directions: with the default limit of 1000, 950 plus 150
// gives 1000.
void TouchSpinner::AddSpin(float amount) { speed = Mathf::Clamp(speed + amount, -maxSpeed, maxSpeed); }

void TouchSpinner::Spin(float dt)
{
    // The speed decays before it is used: at 200 with deceleration 100 and dt 0.1 it drops to 190,
    // and the angle then grows by 19 degrees. MoveTowards stops at 0, so the spin never reverses.
    speed = Mathf::MoveTowards(speed, 0.0f, deceleration * dt);
    angle = std::fmod(angle + speed * dt, 360.0f);
    // Built from the total angle and the start rotation rather than from the last frame's
    // rotation, so rounding errors don't pile up in the target.
    const Quaternion turn = Quaternion::AngleAxis(angle, axis);
    if (rotateTarget)
        target->set_localRotation(startRotation * turn);
    else
        spinRotation = turn;
    // The returned source is kept and passed back on the next frame. A negative speed is a
    // backward spin, hence the absolute ratio.
    if (Object::op_Implicit(spinLoop) && !Mathf::Approximately(speed, 0.0f))
        spinSound = SoundPlayLoopFaded(spinLoop, spinSound, 0.0f, std::fabs(GetSpeedRatio()), kSoundNeutralPitch);
}

void TouchSpinner::OnUpdateHook()
{
    TouchHandlerBehaviour::OnUpdateHook();
    Spin(VelmoEngine::Time::get_deltaTime());
}

// Quaternion products depend on order, so reordering the list changes the result. A null array
// yields the identity, and null entries are skipped.
Quaternion SpinRotationProduct(XentraArrayRef<TouchSpinner*> spinners)
{
    Quaternion product{0.0f, 0.0f, 0.0f, 1.0f};
    for (uint32_t i = 0; spinners && i < spinners.Length(); ++i)
        if (Object::op_Implicit(spinners.Data()[i]))
            product = product * spinners.Data()[i]->GetSpinRotation();
    return product;
}

void RegisterTouchSpinnerClasses(XentraImage* image)
{
    XentraClassBuilder<TouchSpinner, TouchHandlerBehaviour>(image, "", "TouchSpinner")
        .Constructor(&TouchSpinner::Ctor)
        .Field("target", &TouchSpinner::target)
        .Field("axis", &TouchSpinner::axis)
        .Field("speed", &TouchSpinner::speed)
        .Field("maxSpeed", &TouchSpinner::maxSpeed)
        .Field("tapMin", &TouchSpinner::tapMin)
        .Field("tapMax", &TouchSpinner::tapMax)
        .Field("multiplier", &TouchSpinner::multiplier)
        .Field("deceleration", &TouchSpinner::deceleration)
        .Field("acceptWhileTurning", &TouchSpinner::acceptWhileTurning)
        .Field("rotateTarget", &TouchSpinner::rotateTarget)
        .Field("spinLoop", &TouchSpinner::spinLoop)
        .Method("OnBeginHook", &TouchSpinner::OnBeginHook, kModuleHookSlot)
        .Method("OnUpdateHook", &TouchSpinner::OnUpdateHook, kModuleHookSlot)
        .Method("OnTouchBegan", &TouchSpinner::OnTouchBegan, kModuleHookSlot)
        .Method("OnTouchMoved", &TouchSpinner::OnTouchMoved, kModuleHookSlot)
        .Method("OnTouchEnded", &TouchSpinner::OnTouchEnded, kModuleHookSlot)
        .Method("GetSpeedRatio", &TouchSpinner::GetSpeedRatio)
        .Method("GetSpinRotation", &TouchSpinner::GetSpinRotation);
}
} // namespace Game
