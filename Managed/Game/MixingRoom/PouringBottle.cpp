/*
 * Turns a drag on a bottle into a measured pour into the room's vessel and sends the bottle home
 * on release. BottlePourControl reads the touch and calls StartPouring and StopPouring;
 * PouringBottle moves the bottle along a curve in its own update; the control polls IsAtPourPoint
 * in its update to open and close the flow. A release therefore stops the bottle at once, but the
 * flow closes in the control's next update. PourTracker tells the room which control's flow is
 * current. The home pose and home bounds are taken at start, so the bottle must stand in its place
 * by then.
 */
#include "Managed/Game/MixingRoom/PouringBottle.h"

#include <cmath>
#include <limits>

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/MixingRoom/LiquidVessel.h"
#include "Managed/Game/MixingRoom/MixRoomContent.h"
#include "Managed/Game/MixingRoom/MixingVessel.h"
#include "Managed/Game/MixingRoom/MixRecipe.h"
#include "Managed/Game/Touch/TouchFinder.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Collider;
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

namespace
{
// Seconds that collisions stay on after a pour stops, about 30 updates at 60 a second.
constexpr float kCollisionLinger = 0.5f;

} // namespace

void PouringBottle::OnStart()
{
    Transform* t = Required(bottle);
    homePosition = t->get_position();
    homeRotation = t->get_rotation();
    currentCurve = returnCurve;
    // Starting at the return curve's end counts as a return that is just finishing: the first
    // update that adds time passes endTime and sets time to -1, which means at rest.
    time = CurveGetEndTime(returnCurve);
    endTime = time;
    body = VelmoEngine::Generic::GetComponentInChildren<VelmoEngine::Rigidbody>(static_cast<VelmoEngine::Component*>(this));
    MixRoomContent* room = MixRoomView();
    if (!room || !Object::op_Implicit(room->mixingVessel))
        return;
    Collider* vesselCollider = VelmoEngine::Generic::GetComponentInChildren<Collider>(static_cast<VelmoEngine::Component*>(room->mixingVessel));
    if (!Object::op_Implicit(vesselCollider))
        return;
    // StartPouring turns the body's collisions on, so the bottle's colliders are first paired off
    // against the vessel's: the bottle can then hang over the vessel without pushing it.
    XentraArrayRef<Collider*> own = VelmoEngine::Generic::GetComponentsInChildren<Collider>(get_gameObject());
    for (uint32_t i = 0; i < own.Length(); ++i)
        VelmoEngine::Physics::IgnoreCollision(own.At(static_cast<int32_t>(i)), vesselCollider, true);
}

// Moves the bottle while time is not negative, then runs either the pour's loop or the countdown
// that turns collisions off. The countdown stands still during a pour, and StopPouring sets it
// afresh.
void PouringBottle::OnUpdate()
{
    const float dt = VelmoEngine::Time::get_deltaTime();
    if (time >= 0.0f)
    {
        time += dt;
        const float v = CurveEvaluate(currentCurve, time);
        Vector3 targetPosition = homePosition;
        Quaternion targetRotation = homeRotation;
        // The pour point is read anew in each update, so the bottle keeps following it if it
        // moves; a return aims at the fixed home pose.
        if (pouring)
        {
            targetPosition = Required(pourPoint)->get_position();
            targetRotation = pourPoint->get_rotation();
        }
        Transform* t = Required(bottle);
        // Unclamped, so a curve value outside 0 to 1 carries the bottle past its target: 1.1 puts
        // it a tenth of the way beyond.
        t->set_position(Vector3::LerpUnclamped(fromPosition, targetPosition, v));
        t->set_rotation(Quaternion::LerpUnclamped(fromRotation, targetRotation, v));
        // Tested after the pose is set, so the update that passes the end still places the bottle
        // by the curve before it comes to rest.
        if (time > endTime)
            time = -1.0f;
    }
    if (pouring)
    {
        MixRoomSettings* settings = MixRoomSettings::Current();
        // Pitch -1 goes on the source as it is: the loop plays reversed.
        loopHandle = SoundPlayLoopFaded(settings ? settings->pourLoop : nullptr, loopHandle, 0.0f, 1.0f, -1.0f);
    }
    else if (collisionTimer > 0.0f)
    {
        collisionTimer -= dt;
        if (collisionTimer <= 0.0f && Object::op_Implicit(body))
            body->set_detectCollisions(false);
    }
}

// Blends from wherever the bottle is now, so a pour begun in the middle of a return sets out from
// that spot and not from home.
void PouringBottle::StartPouring()
{
    pouring = true;
    if (Object::op_Implicit(body))
        body->set_detectCollisions(true);
    Transform* t = Required(bottle);
    fromPosition = t->get_position();
    fromRotation = t->get_rotation();
    currentCurve = followCurve;
    time = 0.0f;
    // With no end, time never falls back to -1 during a pour, and the bottle goes on following the
    // pour point after the curve has run out.
    endTime = std::numeric_limits<float>::infinity();
}

// The return also sets out from the current pose, so a release before the pour point is reached
// turns the bottle back from there.
void PouringBottle::StopPouring()
{
    pouring = false;
    Transform* t = Required(bottle);
    fromPosition = t->get_position();
    fromRotation = t->get_rotation();
    collisionTimer = kCollisionLinger;
    time = 0.0f;
    currentCurve = returnCurve;
    endTime = CurveGetEndTime(returnCurve);
}

// Compares with the follow curve's own end because endTime is infinite during a pour. With a curve
// of 0.4 seconds this turns true 0.4 seconds after StartPouring and stays so until StopPouring.
bool PouringBottle::IsAtPourPoint() { return pouring && time >= CurveGetEndTime(followCurve); }

// Null when there is no room; callers test the result before use.
LiquidVessel* BottlePourControl::RoomVessel()
{
    MixRoomContent* room = MixRoomView();
    return room ? room->mixingVessel : nullptr;
}

void BottlePourControl::Setup()
{
    if (!handler)
        handler = TouchHandlerDelegate::Create(this, "HandleTouches");
    TouchInputAddHandler(handler, touchPriority);
    // Taken while the bottle stands at home, as the collider may move with it later;
    // FindBeganTouchOnBottle tests these bounds during a return.
    if (Object::op_Implicit(touchCollider))
        homeBounds = touchCollider->get_bounds();
    if (Object::op_Implicit(stream))
        stream->set_enabled(false);
}

void BottlePourControl::Teardown()
{
    // On quit the touch manager may be gone before the room.
    if (handler && SingletonGetInstance<TouchInputManager>())
        TouchInputRemoveHandler(handler);
}

// Follows one touch from its claim to its end and ignores others meanwhile. The phase and position
// are read from the kept record, so this relies on that same record being updated between calls.
void BottlePourControl::HandleTouches(XentraList* touches)
{
    if (currentTouch)
    {
        // The threshold is a fraction of the screen's height: 0.05 on a screen 1080 pixels high
        // asks for a move of more than 54 pixels. A touch that ends below it is a tap and starts
        // no pour.
        const float moved = (currentTouch->position - currentTouch->startPosition).get_magnitude();
        if (!Required(bottle)->IsPouring() && currentTouch->phase != TouchRecord::kEnded &&
            moved > dragThreshold * static_cast<float>(VelmoEngine::Screen::get_height()))
            bottle->StartPouring();
        if (currentTouch->phase == TouchRecord::kEnded)
        {
            currentTouch = nullptr;
            if (bottle->IsPouring())
            {
                // Stopped before the sounds are told, so their query of the source finds the pour
                // already over and the choice of sound rests on the vessel's content.
                bottle->StopPouring();
                // The vessel rings as the pour ends: filled, or hit when
                // nothing reached it.
                LiquidVessel* vessel = RoomVessel();
                if (VesselSounds* sounds = Object::op_Implicit(vessel) ? VelmoEngine::Generic::GetComponent<VesselSounds>(
                                                                             static_cast<VelmoEngine::Component*>(vessel))
                                                                       : nullptr;
                    Object::op_Implicit(sounds))
                    sounds->OnSourceEvent(bottle);
            }
        }
        return;
    }
    if (TouchRecord* touch = FindBeganTouchOnBottle(touches))
    {
        touch->claimed = true;
        currentTouch = touch;
    }
}

TouchRecord* BottlePourControl::FindBeganTouchOnBottle(XentraList* touches)
{
    if (!Object::op_Implicit(touchCollider))
        return nullptr;
    PouringBottle* b = Required(bottle);
    // During a return the bottle's empty place at home can be touched as well as the bottle
    // itself, so the child can take it again before it lands.
    const bool flyingHome = !b->pouring && b->time >= 0.0f;
    return FindBeganTouch(XentraListRef<TouchRecord*>{touches}, [&](TouchRecord* touch) {
        const VelmoEngine::Ray ray = TouchToWorldRay(touch);
        VelmoEngine::RaycastHit hit = {};
        return touchCollider->Raycast(ray, &hit, kTouchReach) || (flyingHome && homeBounds.IntersectRay(ray));
    });
}

// Opens the flow when the bottle reaches the pour point, pours a step per update, and closes the
// flow once the bottle leaves. After the full amount the flow stays open but adds nothing, so
// another pour needs a release and a new drag.
void BottlePourControl::UpdateControl()
{
    PouringBottle* b = Required(bottle);
    if (!b->IsAtPourPoint())
    {
        if (flowing)
            EndFlow();
        return;
    }
    if (!flowing)
        BeginFlow();
    LiquidVessel* vessel = RoomVessel();
    if (!Object::op_Implicit(vessel) || poured >= pourAmount)
        return;
    // The last step is cut to what remains, so the frame rate doesn't change the total: at rate 3,
    // updates of 0.125 seconds and an amount of 1, the steps are 0.375, 0.375 and 0.25.
    const float step = std::fmin(pourRate * VelmoEngine::Time::get_deltaTime(), pourAmount - poured);
    poured += step;
    vessel->PourIn(Required(liquid), nullptr, step);
    if (poured >= pourAmount && Object::op_Implicit(stream))
        stream->set_enabled(false);
}

// Runs once per flow, ahead of its first PourIn, so the ingredient is added once however many
// steps follow, and even if the pour is cut short.
void BottlePourControl::BeginFlow()
{
    flowing = true;
    poured = 0.0f;
    if (Object::op_Implicit(stream))
    {
        stream->get_material()->set_color(Required(liquid)->colour);
        stream->set_enabled(true);
    }
    LiquidVessel* vessel = RoomVessel();
    if (Object::op_Implicit(vessel))
        vessel->AddIngredient(ingredient);
    if (MixRoomContent* room = MixRoomView())
        room->Pourer()->Begin(this);
}

// Also reached after a full pour, where the stream is already off; turning it off here covers a
// pour that was cut short.
void BottlePourControl::EndFlow()
{
    flowing = false;
    if (Object::op_Implicit(stream))
        stream->set_enabled(false);
    if (MixRoomContent* room = MixRoomView())
        room->Pourer()->End(this);
    LiquidVessel* vessel = RoomVessel();
    // The vessel's receiving period ends with the pour.
    if (Object::op_Implicit(vessel))
        vessel->Transfer(nullptr, 0.0f);
}

void PourTracker::End(BottlePourControl* control)
{
    // A control that ends late must not clear another that has become current since.
    if (current == control)
        current = nullptr;
}

// Follows the flow, not the bottle's flight: false while the bottle is still on its way, true at
// the pour point even after the full amount is out.
bool PourTracker::IsPouring() { return Object::op_Implicit(current) && current->flowing; }

// Null when nothing flows, so callers must expect it.
VelmoEngine::Transform* PourTracker::GetBottleTransform()
{
    return IsPouring() && current->bottle ? current->bottle->bottle : nullptr;
}

void RegisterPouringBottleClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    // For state that is set during play and not saved with the scene, such as the home pose that
    // OnStart takes again.
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<PourReceiver, VelmoEngine::MonoBehaviour>(image, "", "PourReceiver")
        .Method("Receive", &PourReceiver::Receive, slot);
    XentraClassBuilder<PouringBottle, PourReceiver>(image, "", "PouringBottle")
        .Field("bottle", &PouringBottle::bottle)
        .Field("pourPoint", &PouringBottle::pourPoint)
        .Field("body", &PouringBottle::body, runtime)
        .Field("loopHandle", &PouringBottle::loopHandle, runtime)
        .Field("followCurve", &PouringBottle::followCurve)
        .Field("returnCurve", &PouringBottle::returnCurve)
        .Field("homePosition", &PouringBottle::homePosition, runtime)
        .Field("homeRotation", &PouringBottle::homeRotation, runtime)
        .Field("pouring", &PouringBottle::pouring, runtime)
        .Field("currentCurve", &PouringBottle::currentCurve, runtime)
        .Field("time", &PouringBottle::time, runtime)
        .Field("endTime", &PouringBottle::endTime, runtime)
        .Field("fromPosition", &PouringBottle::fromPosition, runtime)
        .Field("fromRotation", &PouringBottle::fromRotation, runtime)
        .Field("collisionTimer", &PouringBottle::collisionTimer, runtime)
        .Method("Start", &PouringBottle::OnStart, kXentraMethodPrivate)
        .Method("Update", &PouringBottle::OnUpdate, kXentraMethodPrivate)
        .Method("StartPouring", &PouringBottle::StartPouring)
        .Method("StopPouring", &PouringBottle::StopPouring)
        .Method("IsPouring", &PouringBottle::IsPouring)
        .Method("IsAtPourPoint", &PouringBottle::IsAtPourPoint)
        .Method("Receive", &PouringBottle::Receive, slot);
    // HandleTouches must keep its registered name, since Setup creates the delegate from that
    // string.
    XentraClassBuilder<BottlePourControl, VelmoEngine::MonoBehaviour>(image, "", "BottlePourControl")
        .Field("bottle", &BottlePourControl::bottle)
        .Field("touchCollider", &BottlePourControl::touchCollider)
        .Field("ingredient", &BottlePourControl::ingredient)
        .Field("liquid", &BottlePourControl::liquid)
        .Field("stream", &BottlePourControl::stream)
        .Field("pourRate", &BottlePourControl::pourRate)
        .Field("pourAmount", &BottlePourControl::pourAmount)
        .Field("dragThreshold", &BottlePourControl::dragThreshold)
        .Field("touchPriority", &BottlePourControl::touchPriority)
        .Field("currentTouch", &BottlePourControl::currentTouch, runtime)
        .Field("homeBounds", &BottlePourControl::homeBounds, runtime)
        .Field("flowing", &BottlePourControl::flowing, runtime)
        .Field("poured", &BottlePourControl::poured, runtime)
        .Field("handler", &BottlePourControl::handler, runtime)
        .Method("Start", &BottlePourControl::Setup, kXentraMethodPrivate)
        .Method("OnDestroy", &BottlePourControl::Teardown, kXentraMethodPrivate)
        .Method("HandleTouches", &BottlePourControl::HandleTouches)
        .Method("Update", &BottlePourControl::UpdateControl, kXentraMethodPrivate);
    XentraClassBuilder<PourTracker, XentraObject>(image, "", "PourTracker")
        .Field("current", &PourTracker::current)
        .Method("IsPouring", &PourTracker::IsPouring)
        .Method("GetBottleTransform", &PourTracker::GetBottleTransform);
}
} // namespace Game
