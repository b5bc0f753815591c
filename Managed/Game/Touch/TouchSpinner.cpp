/*
 * Turns or sways a transform from one signed speed that touches and AddSpin raise and friction
 * brings back to 0. OnInitHook settles which transform turns and OnBeginHook records its rest
 * rotation, so both come before the first update. A kick plays its sound, runs the reactions and
 * only then changes the speed. Each update brakes the speed, derives the angle from it, sets the
 * loop sound and finally applies or stores the rotation.
 */
#include "Managed/Game/Touch/TouchSpinner.h"

#include <cmath>
#include <string>

#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game::Corridors
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Time;

namespace
{
// Classes whose operations are the touch and behaviour plumbing every
// reaction inherits, never a reaction's own.
bool IsReactionPlumbing(const XentraClass* klass)
{
    // Compared as a std::string so that the text decides, not the pointer. A class in the engine
    // namespace ends the walk up the parents.
    return klass == XentraClassBinding<TouchHandlerBehaviour>::klass || klass == XentraClassBinding<ModularBehaviour>::klass ||
           std::string(klass->GetNamespace()) == "VelmoEngine";
}

const XentraMethod* FirstOwnParameterlessVirtual(XentraClass* klass)
{
    // A method whose name the parent chain already has without parameters is an override, not the
    // class's own operation, and is passed over. Among several candidates the first in the class's
    // method order wins.
    for (const XentraMethod* m : klass->GetMethods())
        if (m->IsInstance() && m->IsVirtual() && m->GetParameterCount() == 0 &&
            (!klass->GetParent() || !FindMethodInHierarchy(klass->GetParent(), m->GetName(), 0)))
            return m;
    return nullptr;
}
} // namespace

const XentraMethod* KickReactionOperation(XentraClass* klass)
{
    // The chain below the plumbing, walked from its base-most class down, so
    // that a reaction base's operation wins over one a subclass adds.
    XentraClass* chain[32];
    int n = 0;
    // Filled from the most derived class upwards, so the loop below reads it backwards. For a
    // class B deriving from A, the chain is B, A, and A is asked first.
    for (XentraClass* c = klass; c && !IsReactionPlumbing(c) && n < 32; c = c->GetParent())
        chain[n++] = c;
    while (n-- > 0)
        if (const XentraMethod* m = FirstOwnParameterlessVirtual(chain[n]))
            return m;
    return nullptr;
}

void TouchSpinner::Ctor()
{
    kickRange = {100.0f, 200.0f};
    spinScale = 1.0f;
    spinAxis = VelmoEngine::Vector3::forwardVector;
    maxSpeed = 1000.0f;
    friction = 100.0f;
    applyRotation = true;
    swayFrequency = 10.0f;
    kickPlayId = -1;
}

void TouchSpinner::OnInitHook()
{
    TouchHandlerBehaviour::OnInitHook();
    // An assigned transform is kept; the object's own is just the default.
    if (!Object::op_Implicit(spinTransform))
        spinTransform = cachedTransform;
}

void TouchSpinner::OnBeginHook()
{
    RegisterSelfAsTouchHandler();
    if (!Object::op_Implicit(spinTransform))
        RaiseNullReference();
    restRotation = spinTransform->get_localRotation();
}

void TouchSpinner::TriggerKickReactions()
{
    for (uint32_t i = 0; kickReactions && i < kickReactions.Length(); ++i)
    {
        VelmoEngine::MonoBehaviour* reaction = kickReactions.At(static_cast<int32_t>(i));
        // A missing entry raises, while a reaction without a fitting operation is logged and
        // skipped so that the others still run.
        if (!Object::op_Implicit(reaction))
            RaiseNullReference();
        const XentraMethod* operation = KickReactionOperation(reaction->GetClass());
        if (!operation)
        {
            VelmoEngine::Debug::LogError("TouchSpinner: a kick reaction has no operation to call; it is skipped", this);
            continue;
        }
        // The invoke hands a managed exception back through this pointer; raising it again passes
        // it on to whoever delivered the touch.
        XentraException* raised = nullptr;
        xentra_runtime_invoke(operation, reaction, nullptr, &raised);
        if (raised)
            xentra_raise_exception(raised);
    }
}

void TouchSpinner::OnTouchBegan(TouchRecord* touch)
{
    TouchHandlerBehaviour::OnTouchBegan(touch);
    // Any remaining speed counts as spinning, in either direction. A refused touch leaves the
    // sound, the reactions and lastKickTime alone.
    if (!kickWhileSpinning && !Mathf::Approximately(speed, 0.0f))
        return;
    if (Object::op_Implicit(kickSound))
    {
        // The source may be playing someone else's sound by now; matching play ids show that it is
        // still this spinner's last kick.
        if (kickSource && kickSource->playId == kickPlayId)
            SoundStopLoop(kickSource);
        GameSoundManager* manager = SingletonGetInstance<GameSoundManager>();
        if (!Object::op_Implicit(manager))
            RaiseNullReference();
        kickSource = manager->PlayPooled(kickSound, 1.0f, -1.0f);
        // Remembered together with the source, as the check on the next kick needs both.
        kickPlayId = kickSource ? kickSource->playId : -1;
    }
    // Reactions run before the speed changes, so one that calls GetSpeed sees the speed from
    // before this kick.
    TriggerKickReactions();
    // With the default range and scale a kick adds 100 to 200. From 950, a kick of 150 gives 1100,
    // which is cut to 1000.
    speed += VelmoEngine::Random::Range(kickRange.x, kickRange.y) * spinScale;
    if (speed > maxSpeed)
        speed = maxSpeed;
    lastKickTime = Time::get_time();
}

void TouchSpinner::AddSpin(float amount)
{
    // Clamped on both sides, since a negative amount may reverse the spin. Restarting lastKickTime
    // also restarts the sway's phase.
    speed = Mathf::Clamp(speed + spinScale * amount, -maxSpeed, maxSpeed);
    lastKickTime = Time::get_time();
}

void TouchSpinner::UpdateLoopSound()
{
    if (!Object::op_Implicit(loopSound))
        return;
    if (loopWithoutFade)
    {
        // This form passes on just a pan, so the loop's volume doesn't follow the speed.
        const float pan = SoundPanFromWorldPoint(VelmoEngine::Camera::get_main(), cachedTransform->get_position());
        loopHandle = SoundPlayLoop(loopSound, loopHandle, pan);
        return;
    }
    // The magnitude: a spinner turned backwards is as loud as one turning
    // forwards, where the signed ratio would be clamped to silence.
    const float volume = maxSpeed > 0.0f ? std::fabs(speed) / maxSpeed * 0.6f : 0.0f;
    // The returned handle is kept and passed in again next frame. At speed 500 of 1000 the volume
    // is 0.3.
    loopHandle = SoundPlayLoopFadedAtWorldPosition(loopSound, loopHandle, spinTransform->get_position(), volume, 1.0f);
}

void TouchSpinner::OnUpdateHook()
{
    TouchHandlerBehaviour::OnUpdateHook();
    const float dt = Time::get_deltaTime();
    // Braked before the angle is worked out. At the default friction of 100, a kick of 150 comes
    // to rest after 1.5 seconds.
    speed = Mathf::MoveTowards(speed, 0.0f, friction * dt);
    if (swayMode)
    {
        // Zero at the moment of the kick, so the sine starts from the middle rather than with a
        // jump. At a frequency of 10 one sway lasts about 0.63 seconds.
        const float phase = (lastKickTime - Time::get_time()) * swayFrequency;
        // The swing shrinks with the speed: a scale of 30 at half of maxSpeed peaks at 15. The
        // angle eases towards that target, which smooths a kick in mid-sway.
        angle = Mathf::Lerp(angle, spinScale * std::sin(phase) * speed / maxSpeed, dt * 10.0f);
    }
    else
        angle = std::fmod(angle + speed * dt, 360.0f);
    UpdateLoopSound();
    // The angle is measured from rest, so the rest rotation is multiplied in only when the
    // transform is written; currentRotation holds the turn alone.
    const Quaternion rotation = Quaternion::AngleAxis(angle, spinAxis);
    if (applyRotation)
        spinTransform->set_localRotation(restRotation * rotation);
    else
        currentRotation = rotation;
}

void RegisterCorridorTouchSpinnerClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    // Marks state that the hooks set while running and that is not to be saved with the object.
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<TouchSpinner, TouchHandlerBehaviour>(image, "Corridors", "TouchSpinner")
        .Constructor(&TouchSpinner::Ctor)
        .Field("spinTransform", &TouchSpinner::spinTransform)
        .Field("kickRange", &TouchSpinner::kickRange)
        .Field("kickWhileSpinning", &TouchSpinner::kickWhileSpinning)
        .Field("spinScale", &TouchSpinner::spinScale)
        .Field("spinAxis", &TouchSpinner::spinAxis)
        .Field("maxSpeed", &TouchSpinner::maxSpeed)
        .Field("friction", &TouchSpinner::friction)
        .Field("applyRotation", &TouchSpinner::applyRotation)
        .Field("swayMode", &TouchSpinner::swayMode)
        .Field("swayFrequency", &TouchSpinner::swayFrequency)
        .Field("loopSound", &TouchSpinner::loopSound)
        .Field("loopWithoutFade", &TouchSpinner::loopWithoutFade)
        .Field("kickSound", &TouchSpinner::kickSound)
        .Field("loopHandle", &TouchSpinner::loopHandle, runtime)
        .Field("kickReactions", &TouchSpinner::kickReactions)
        .Field("restRotation", &TouchSpinner::restRotation, runtime)
        .Field("speed", &TouchSpinner::speed, runtime)
        .Field("angle", &TouchSpinner::angle, runtime)
        .Field("lastKickTime", &TouchSpinner::lastKickTime, runtime)
        .Field("currentRotation", &TouchSpinner::currentRotation, runtime)
        .Field("kickSource", &TouchSpinner::kickSource, runtime)
        .Field("kickPlayId", &TouchSpinner::kickPlayId, runtime)
        .Method("OnInitHook", &TouchSpinner::OnInitHook, slot)
        .Method("OnBeginHook", &TouchSpinner::OnBeginHook, slot)
        .Method("OnTouchBegan", &TouchSpinner::OnTouchBegan, slot)
        .Method("OnUpdateHook", &TouchSpinner::OnUpdateHook, slot)
        .Method("AddSpin", &TouchSpinner::AddSpin)
        .Method("GetSpeed", &TouchSpinner::GetSpeed);
}
} // namespace Game::Corridors
