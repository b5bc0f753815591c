/*
 * Runs a lever that drains a mixing vessel while held, together with the machine that reacts to
 * it. The touch handler only records which touch holds the lever; the per-frame update compares
 * that with the held state, grabs or releases, and then moves the handle, joint, tilt and flap.
 * While held it takes liquid from the vessel and reports to the machine, which shows gas and
 * bubbles and passes the liquid on to a receiver. Movement is relative to rest poses recorded at
 * start, so the set-up has to come first.
 */
#include "Managed/Game/MixingRoom/DrainLever.h"

#include <algorithm>

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/GameMath.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/Game/Helpers/TouchDrag.h"
#include "Managed/Game/MixingRoom/BubbleQueue.h"
#include "Managed/Game/MixingRoom/LiquidVessel.h"
#include "Managed/Game/MixingRoom/MixRecipe.h"
#include "Managed/Game/MixingRoom/MixRoomContent.h"
#include "Managed/Game/MixingRoom/MixingVessel.h"
#include "Managed/Game/MixingRoom/PouringBottle.h"
#include "Managed/Game/Touch/TouchFinder.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

namespace
{
// Seconds a grab lasts at least, even if the finger lifts sooner.
constexpr float kLeastHold = 0.7f;
// Seconds an opened flap waits for a grab; the count runs only while the lever is not held.
constexpr float kFlapAutoClose = 5.0f;
constexpr float kPressDepth = 0.02f;
// Furthest the handle may sink below rest. It is deeper than kPressDepth, so a curve may overshoot
// to 1.25 (0.02 * 1.25 = 0.025) before the handle stops.
constexpr float kLowestHandle = 0.025f;
constexpr float kArrivedDistance = 0.01f;

void PlayRoomSound(OneShotSoundAsset* sound, float volume) { SoundPlay(sound, 0.0f, volume, -1.0f); }

Transform* JointTransform(VelmoEngine::Joint* joint) { return Transform::Of(Required(joint)); }

// The connected anchor is in the connected body's local space, so it has to go through that body's
// transform to become a world point.
Vector3 ConnectedAnchorOf(VelmoEngine::Joint* joint, Transform* by) { return by->TransformPoint(joint->get_connectedAnchor()); }
} // namespace

void GasMachine::OnBeginHook()
{
    MixMachine::OnBeginHook();
    if (Object::op_Implicit(gasRenderer))
    {
        // This material is tinted while draining and destroyed in OnTeardownHook, so the machine
        // owns it.
        gasMaterial = gasRenderer->get_material();
        gasRenderer->set_enabled(false);
    }
}

void GasMachine::OnTeardownHook()
{
    if (Object::op_Implicit(gasMaterial))
        Object::Destroy(gasMaterial);
    gasMaterial = nullptr;
    MixMachine::OnTeardownHook();
}

void GasMachine::OnLeverGrabbed() { drainingFrames = 0; }

// Called on every frame the lever is held. A null colour means the vessel is empty: the gas is
// hidden, the bubbles stop and the receiver gets nothing, although the lever may still be down.
void GasMachine::OnLeverDraining(LiquidColour* colour, MixRecipe* recipe)
{
    if (Object::op_Implicit(gasRenderer))
    {
        gasRenderer->set_enabled(colour != nullptr);
        if (colour && Object::op_Implicit(gasMaterial))
            gasMaterial->set_color(colour->colour);
    }
    if (!colour)
    {
        StopBubbles();
        return;
    }
    ++drainingFrames;
    // The flag starts the effect once, not on every frame, and lets it start again if liquid
    // returns during the same hold.
    if (!bubbling && Object::op_Implicit(bubbles))
    {
        bubbles->PlayAll();
        bubbling = true;
    }
    if (Object::op_Implicit(receiver))
        receiver->Receive(colour, recipe);
}

void GasMachine::OnLeverReleased()
{
    if (Object::op_Implicit(gasRenderer))
        gasRenderer->set_enabled(false);
    StopBubbles();
}

void GasMachine::StopBubbles()
{
    if (bubbling && Object::op_Implicit(bubbles))
        bubbles->StopAll();
    bubbling = false;
}

void DrainLever::Ctor()
{
    attachVesselOnGrab = true;
    // The lever begins held but without a touch, so the update soon tries to release it. The
    // toggle time of -42 lets that pass the least-hold test even at time 0 (0 + 42 is over 0.7),
    // and skipFirstRelease keeps it silent.
    held = true;
    lastToggleTime = -42.0f;
    skipFirstRelease = true;
    currentTilt = Quaternion::get_identity();
}

void DrainLever::Setup()
{
    WorldRoot* root = GameRootGet<WorldRoot>();
    content = root ? root->levelContent : nullptr;
    if (Object::op_Implicit(tiltTarget))
        tiltRest = tiltTarget->get_localRotation();
    if (Object::op_Implicit(flap))
    {
        flapRest = flap->get_localRotation();
        // Closes the flap at once and without sound. flapRest has to be stored first, because the
        // closed rotation is built from it.
        SetFlap(false, false);
    }
    // The delegate is kept because Teardown has to remove the same one that was added.
    if (!handler)
        handler = TouchHandlerDelegate::Create(this, "HandleTouches");
    TouchInputAddHandler(handler, TouchPriority::Entry(1));
    handleRest = Required(handle)->get_localPosition();
    Transform* vesselTransform = Transform::Of(Required(vessel));
    // Records where the vessel's anchor sits in the world at the start, the point a grab later
    // brings it back to. It is read before auto-configuration is turned on below, which lets the
    // engine rewrite the connected anchor.
    anchorWorldPoint = ConnectedAnchorOf(Required(joint), vesselTransform);
    jointRest = JointTransform(joint)->get_position();
    joint->set_autoConfigureConnectedAnchor(true);
    MixRoomContent* room = Required(MixRoomView());
    // A lever with a flap yields to the room's second lever, one without to the first: while that
    // other lever is held, HandleTouches takes no new touch.
    blockingLever = Object::op_Implicit(flap) ? room->secondLever : room->firstLever;
    closeEndTime = CurveGetEndTime(flapCloseCurve);
    openEndTime = CurveGetEndTime(flapOpenCurve);
    jointTarget = jointRest;
}

void DrainLever::Teardown()
{
    // On quit the touch manager may be gone before the room.
    if (handler && SingletonGetInstance<TouchInputManager>())
        TouchInputRemoveHandler(handler);
}

// Tests the lever's own collider alone, up to 100 units along the ray, so objects in front do not
// hide it.
bool DrainLever::HitTest(TouchRecord* touch)
{
    VelmoEngine::RaycastHit hit = {};
    return Required(touchCollider)->Raycast(TouchToWorldRay(touch), &hit, 100.0f);
}

void DrainLever::HandleTouches(XentraList* touches)
{
    // Once a touch holds the lever, other touches are ignored until its own record says it ended.
    // The call that sees the end also returns, so a new touch is taken at the next call at the
    // earliest.
    if (currentTouch)
    {
        if (currentTouch->phase == TouchRecord::kEnded)
            currentTouch = nullptr;
        return;
    }
    if (Object::op_Implicit(blockingLever) && blockingLever->get_IsHeld())
        return;
    XentraListRef<TouchRecord*> list{touches};
    int32_t from = 0;
    while (TouchRecord* touch = FindBeganTouch(list, [this](TouchRecord* t) { return HitTest(t); }, &from))
    {
        touch->claimed = true;
        // A tap on a closed flap only opens it; taking the lever needs another touch. When two
        // touches begin together, the first can open the flap and the second take the lever.
        if (IsFlapOpenOrMissing())
            currentTouch = touch;
        else
            SetFlap(!flapOpen, true);
    }
}

bool DrainLever::IsFlapOpenOrMissing() { return !Object::op_Implicit(flap) || flapOpen; }

void DrainLever::SetFlap(bool open, bool animate)
{
    if (!Object::op_Implicit(flap))
        return;
    if (!flapOpen && open)
        if (MixRoomSettings* settings = MixRoomSettings::Current())
            PlayRoomSound(settings->flapOpenSound, -1.0f);
    flapOpen = open;
    playCloseSound = animate;
    // Starting the clock at 42 seconds makes UpdateFlap treat the swing as finished, provided the
    // flap curves end before that.
    flapTime = animate ? 0.0f : 42.0f;
    autoCloseTimer = open ? kFlapAutoClose : -1.0f;
    // Starting from the present rotation lets a flap that is reversed halfway turn back without a
    // jump.
    flapFrom = flap->get_localRotation();
    flapTo = flapRest * Quaternion::AngleAxis(open ? -100.0f : 78.0f, Vector3::get_right());
    if (!animate)
        flap->set_localRotation(flapTo);
}

void DrainLever::Grab()
{
    sinceToggle = 0.0f;
    held = true;
    handleCurve = grabCurve;
    lastToggleTime = VelmoEngine::Time::get_time();
    if (MixRoomSettings* settings = MixRoomSettings::Current())
        PlayRoomSound(soundKind == 2 ? settings->leverGrabSoundC : (soundKind == 1 ? settings->leverGrabSoundB : settings->leverGrabSound), -1.0f);
    Required(Required(MixRoomView())->splashEffect)->Play(splashColour);
    if (attachVesselOnGrab)
        joint->set_connectedBody(VelmoEngine::Generic::GetComponent<VelmoEngine::Rigidbody>(static_cast<VelmoEngine::Component*>(vessel)));
    // Holds back the shaking in UpdateLever until the joint has reached its new target.
    arrived = false;
    if (Object::op_Implicit(machine))
        machine->OnLeverGrabbed();
}

bool DrainLever::TryRelease()
{
    const float now = VelmoEngine::Time::get_time();
    // A refused release leaves the lever held, and the update tries again each frame. If the
    // finger lifts after 0.3 seconds with the vessel empty, release follows about 0.4 seconds
    // later; with liquid left, the lever stays down until it has drained.
    if (now - lastToggleTime < kLeastHold || Required(vessel)->fillLevel > 0.0f)
        return false;
    sinceToggle = 0.0f;
    held = false;
    handleCurve = releaseCurve;
    lastToggleTime = now;
    // The first release only ends the held state set in Ctor, so it plays no sound and leaves flap
    // and splash alone. The mix is still cleared and the machine still told.
    if (skipFirstRelease)
        skipFirstRelease = false;
    else
    {
        if (MixRoomSettings* settings = MixRoomSettings::Current())
        {
            if (soundKind == 1 || soundKind == 2)
                PlayRoomSound(settings->leverReleaseSoundB, 1.0f);
            else
                PlayRoomSound(settings->leverReleaseSound, -1.0f);
        }
        SetFlap(false, true);
        Required(Required(MixRoomView())->splashEffect)->Stop(splashColour);
    }
    Required(vessel->mix)->Clear(drainMode);
    if (Object::op_Implicit(machine))
        machine->OnLeverReleased();
    return true;
}

// Shifts the joint by the gap between the recorded anchor point and the body's present anchor:
// with the joint at 2.0, the point at 1.8 and the anchor at 1.5, the target is 2.3. It has to
// follow Grab, which connects the body, and it runs only on a toggle, so the target stays fixed
// during a hold.
void DrainLever::UpdateJointTarget()
{
    VelmoEngine::Rigidbody* body = joint->get_connectedBody();
    if (held && attachVesselOnGrab && Object::op_Implicit(body))
        jointTarget = JointTransform(joint)->get_position() + (anchorWorldPoint - ConnectedAnchorOf(joint, Transform::Of(body)));
    else
        jointTarget = jointRest;
}

// Also advances the wiggle's weight and clock, so it has to be called once per frame.
float DrainLever::HandleHeight()
{
    float y = VelmoEngine::Mathf::LerpUnclamped(handleRest.y, handleRest.y - kPressDepth, CurveEvaluate(handleCurve, sinceToggle));
    if (soundKind != 1)
        return y;
    MixRoomContent* room = MixRoomView();
    const float now = VelmoEngine::Time::get_time();
    // Without the room's drag service the child never counts as idle.
    const bool idle = room && Object::op_Implicit(room->activityTracker) && now - room->activityTracker->GetLastActivityTime() > 1.0f;
    const float target = vessel->isReceiving && idle ? 1.0f : 0.0f;
    const float dt = VelmoEngine::Time::get_deltaTime();
    // The weight moves by at most 1 per second, so the wiggle takes a second to fade fully in or
    // out.
    wiggleWeight = VelmoEngine::Mathf::MoveTowards(wiggleWeight, target, dt);
    y += CurveEvaluate(wiggleCurve, wiggleTime) * wiggleWeight;
    // The clock runs at half speed at weight 0.5 and returns to zero once faded out, so the next
    // wiggle begins at the start of its curve.
    wiggleTime = wiggleWeight == 0.0f ? 0.0f : wiggleTime + dt * wiggleWeight;
    return y;
}

void DrainLever::UpdateFlap()
{
    if (!Object::op_Implicit(flap))
        return;
    const float previous = flapTime;
    flapTime += VelmoEngine::Time::get_deltaTime();
    float v = 0.0f;
    float end = 0.0f;
    if (flapOpen)
    {
        v = CurveEvaluate(flapOpenCurve, flapTime);
        end = openEndTime;
    }
    else
    {
        v = CurveEvaluate(flapCloseCurve, flapTime);
        end = closeEndTime;
        // True only on the frame that crosses the end: with an end time of 0.5, a step from 0.49
        // to 0.51 plays the sound once.
        if (previous < closeEndTime && closeEndTime <= flapTime && playCloseSound)
            if (MixRoomSettings* settings = MixRoomSettings::Current())
                PlayRoomSound(settings->flapCloseSound, -1.0f);
    }
    // Testing the time before this step lets the frame that crosses the end still write a last
    // pose; after that the flap is left alone.
    if (previous < end)
        flap->set_localRotation(Quaternion::LerpUnclamped(flapFrom, flapTo, v));
}

void DrainLever::UpdateLever()
{
    const bool touched = currentTouch != nullptr;
    bool toggled = false;
    if (touched && !held)
    {
        Grab();
        toggled = true;
    }
    else if (!touched && held)
        toggled = TryRelease();
    if (toggled)
        UpdateJointTarget();
    const float dt = VelmoEngine::Time::get_deltaTime();
    sinceToggle += dt;
    const float y = std::max(HandleHeight(), handleRest.y - kLowestHandle);
    handle->set_localPosition(Vector3{handleRest.x, y, handleRest.z});

    Transform* jointTransform = JointTransform(joint);
    Vector3 target = jointTarget;
    if (held)
    {
        currentTilt = Quaternion::AngleAxis(CurveEvaluate(tiltCurve, sinceToggle), Vector3::get_forward());
        vessel->contentState = drainMode;
        // A negative amount takes liquid out. At a rate of 0.5 and a frame of 0.02 seconds, 0.01
        // leaves the vessel.
        vessel->Transfer(nullptr, -dt * CurveEvaluate(drainRateCurve, VelmoEngine::Time::get_time() - lastToggleTime));
        // The level is read after the transfer, so the frame that empties the vessel already
        // reports null.
        if (Object::op_Implicit(machine))
            machine->OnLeverDraining(vessel->fillLevel > 0.0f ? vessel->liquid : nullptr, vessel->mix);
        if (arrived)
            target = target + RandomOffset(0.05f, 0.1f);
        else if (Vector3::Distance(jointTransform->get_position(), jointTarget) < kArrivedDistance)
            arrived = true;
    }
    else
    {
        if (autoCloseTimer > 0.0f)
        {
            autoCloseTimer -= dt;
            // Closing sets the timer to -1, so a timer that was still running belongs to an open
            // flap and this call closes it.
            if (autoCloseTimer < 0.0f)
                SetFlap(!flapOpen, true);
        }
        // The vessel stays connected until the joint is back at rest, so it is carried home before
        // being let go.
        if (Vector3::Distance(jointTransform->get_position(), jointTarget) < kArrivedDistance)
            joint->set_connectedBody(nullptr);
        // At 0.01 seconds per frame half of the remaining tilt goes each frame; from 0.02 seconds
        // on, the factor reaches 1 and the tilt is gone at once.
        currentTilt = Quaternion::Lerp(currentTilt, Quaternion::get_identity(), dt * 50.0f);
    }
    jointTransform->set_position(Vector3::Lerp(jointTransform->get_position(), target, dt * 10.0f));
    if (Object::op_Implicit(tiltTarget))
        tiltTarget->set_localRotation(tiltRest * currentTilt);
    UpdateFlap();
}

namespace
{
// The runtime class is checked before the cast, so null or a behaviour of another class counts as
// not held.
bool LeverHeld(VelmoEngine::MonoBehaviour* lever)
{
    return lever && xentra_object_isinst(lever, XentraClassBinding<DrainLever>::klass) && static_cast<DrainLever*>(lever)->get_IsHeld();
}
} // namespace

void RegisterDrainLeverClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<MixMachine, ModularBehaviour>(image, "", "MixMachine")
        .Method("OnLeverGrabbed", &MixMachine::OnLeverGrabbed, slot)
        .Method("OnLeverDraining", &MixMachine::OnLeverDraining, slot)
        .Method("OnLeverReleased", &MixMachine::OnLeverReleased, slot);
    XentraClassBuilder<GasMachine, MixMachine>(image, "", "GasMachine")
        .Field("receiver", &GasMachine::receiver)
        .Field("gasRenderer", &GasMachine::gasRenderer)
        .Field("bubbles", &GasMachine::bubbles)
        .Field("gasMaterial", &GasMachine::gasMaterial, runtime)
        .Field("drainingFrames", &GasMachine::drainingFrames, runtime)
        .Field("bubbling", &GasMachine::bubbling, runtime)
        .Method("OnBeginHook", &GasMachine::OnBeginHook, slot)
        .Method("OnTeardownHook", &GasMachine::OnTeardownHook, slot)
        .Method("OnLeverGrabbed", &GasMachine::OnLeverGrabbed, slot)
        .Method("OnLeverDraining", &GasMachine::OnLeverDraining, slot)
        .Method("OnLeverReleased", &GasMachine::OnLeverReleased, slot);
    // Start, OnDestroy and Update are the names the engine calls, tied here to Setup, Teardown and
    // UpdateLever. HandleTouches has to keep the name that Setup gives to the touch delegate.
    XentraClassBuilder<DrainLever, VelmoEngine::MonoBehaviour>(image, "", "DrainLever")
        .Field("handle", &DrainLever::handle)
        .Field("tiltTarget", &DrainLever::tiltTarget)
        .Field("flap", &DrainLever::flap)
        .Field("touchCollider", &DrainLever::touchCollider)
        .Field("machine", &DrainLever::machine)
        .Field("vessel", &DrainLever::vessel)
        .Field("joint", &DrainLever::joint)
        .Field("blockingLever", &DrainLever::blockingLever, runtime)
        .Field("attachVesselOnGrab", &DrainLever::attachVesselOnGrab)
        .Field("drainMode", &DrainLever::drainMode)
        .Field("soundKind", &DrainLever::soundKind)
        .Field("splashColour", &DrainLever::splashColour)
        .Field("grabCurve", &DrainLever::grabCurve)
        .Field("releaseCurve", &DrainLever::releaseCurve)
        .Field("tiltCurve", &DrainLever::tiltCurve)
        .Field("drainRateCurve", &DrainLever::drainRateCurve)
        .Field("flapOpenCurve", &DrainLever::flapOpenCurve)
        .Field("flapCloseCurve", &DrainLever::flapCloseCurve)
        .Field("wiggleCurve", &DrainLever::wiggleCurve)
        .Field("currentTouch", &DrainLever::currentTouch, runtime)
        .Field("sinceToggle", &DrainLever::sinceToggle, runtime)
        .Field("handleRest", &DrainLever::handleRest, runtime)
        .Field("held", &DrainLever::held, runtime)
        .Field("lastToggleTime", &DrainLever::lastToggleTime, runtime)
        .Field("skipFirstRelease", &DrainLever::skipFirstRelease, runtime)
        .Field("tiltRest", &DrainLever::tiltRest, runtime)
        .Field("currentTilt", &DrainLever::currentTilt, runtime)
        .Field("handleCurve", &DrainLever::handleCurve, runtime)
        .Field("anchorWorldPoint", &DrainLever::anchorWorldPoint, runtime)
        .Field("jointRest", &DrainLever::jointRest, runtime)
        .Field("jointTarget", &DrainLever::jointTarget, runtime)
        .Field("arrived", &DrainLever::arrived, runtime)
        .Field("flapRest", &DrainLever::flapRest, runtime)
        .Field("flapTo", &DrainLever::flapTo, runtime)
        .Field("flapFrom", &DrainLever::flapFrom, runtime)
        .Field("flapTime", &DrainLever::flapTime, runtime)
        .Field("flapOpen", &DrainLever::flapOpen, runtime)
        .Field("autoCloseTimer", &DrainLever::autoCloseTimer, runtime)
        .Field("playCloseSound", &DrainLever::playCloseSound, runtime)
        .Field("closeEndTime", &DrainLever::closeEndTime, runtime)
        .Field("openEndTime", &DrainLever::openEndTime, runtime)
        .Field("wiggleTime", &DrainLever::wiggleTime, runtime)
        .Field("wiggleWeight", &DrainLever::wiggleWeight, runtime)
        .Field("content", &DrainLever::content, runtime)
        .Field("handler", &DrainLever::handler, runtime)
        .Constructor(&DrainLever::Ctor)
        .Method("Start", &DrainLever::Setup, kXentraMethodPrivate)
        .Method("OnDestroy", &DrainLever::Teardown, kXentraMethodPrivate)
        .Method("Update", &DrainLever::UpdateLever, kXentraMethodPrivate)
        .Method("HandleTouches", &DrainLever::HandleTouches)
        .Method("HitTest", &DrainLever::HitTest)
        .Method("SetFlap", &DrainLever::SetFlap)
        .Method("IsFlapOpenOrMissing", &DrainLever::IsFlapOpenOrMissing)
        .Method("get_IsHeld", &DrainLever::get_IsHeld)
        .Method("SetCurrentTouch", &DrainLever::SetCurrentTouch)
        .Method("ClearCurrentTouch", &DrainLever::ClearCurrentTouch)
        .Method("TouchHook", &DrainLever::TouchHook);
    // Gives BubbleQueue a function for asking whether a lever is held, through a plain
    // MonoBehaviour pointer.
    BubbleQueue::leverHeld = LeverHeld;
}
} // namespace Game
