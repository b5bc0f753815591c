/*
 * Runs the toss and return of a host's props around one shared phase. HostFetchModule holds the
 * state, timer and curve value, and each HostFetchItemModule reads them in its own update to move
 * its clone. StartThrow and StartReturn switch the phase, while the routine advances the clock and
 * the hold point. Items do not end the fetch themselves: they hide their clones, and the routine
 * goes idle once it finds none active. SetTarget has to come before the first routine step, which
 * needs both the present point and the fetch source.
 */
#include "Managed/Game/ActivityRoom/HostFetch.h"

#include <algorithm>

#include "Managed/Game/ActivityRoom/HostCharacter.h"
#include "Managed/Game/ActivityRoom/HostModules.h"
#include "Managed/Game/ActivityRoom/RoomSounds.h"
#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Effects/Springs.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Helpers/GameMath.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

namespace
{
namespace host_fetch_local
{
float Dt() { return VelmoEngine::Time::get_deltaTime(); }
} // namespace host_fetch_local
Transform* TransformOf(VelmoEngine::Component* c) { return Transform::Of(Required(c)); }
} // namespace

// --- HostFetchModule --------------------------------------------------------

void HostFetchModule::OnAttachHook()
{
    OwnerComponentModule<HostCharacter>::OnAttachHook();
    CacheOwnerComponent();
    // Outside play mode the props are neither linked nor added, and firstItem stays unset.
    if (!VelmoEngine::Application::get_isPlaying())
        return;
    // A host without props is reported but keeps working: firstItem stays null, and StartThrow
    // then returns before it changes the state.
    if (!items || items.Length() == 0)
    {
        VelmoEngine::Debug::LogError("HostFetchModule: the host has no props; it presents without tossing", Required(owner));
        return;
    }
    for (uint32_t i = 0; i < items.Length(); ++i)
    {
        HostFetchItemModule* item = Required(items.Data()[i]);
        // The back link is set before the item is added, because the item's SetUp reads the prefab
        // through it and UpdateFlight does nothing without it.
        item->fetch = this;
        Required(owner)->GetOrAddModule(item);
    }
    firstItem = items.Data()[0];
}

void HostFetchModule::OnUpdateHook()
{
    OwnerComponentModule<HostCharacter>::OnUpdateHook();
    UpdateFetch();
}

// Stores where the presentation happens and what the hold point may drift toward. It starts
// nothing, and the state is left as it is.
void HostFetchModule::SetTarget(Transform* point, VelmoEngine::Component* source)
{
    presentPoint = point;
    fetchSource = source;
    presentPosition = Required(point)->get_position();
}

// Enters the outward phase: restarts the clock on the throw curve and launches every prop. If a
// routine is still running it simply carries on with the new state and curve, since UpdateFetch
// creates one only when none is held.
void HostFetchModule::StartThrow()
{
    if (!firstItem)
        return;
    state = 1;
    timer = 0.0f;
    activeCurve = throwCurve;
    activeCurveEndTime = CurveGetEndTime(throwCurve);
    // The present point may have moved between SetTarget and the animation event that leads here,
    // so the first step samples its position again.
    refreshPresentPosition = true;
    for (uint32_t i = 0; i < items.Length(); ++i)
        Required(items.Data()[i])->Launch();
    LevelSoundLibrary* library = LevelSoundLibraryGet();
    SoundPlay(library ? library->fetchThrow : nullptr, pan, -1.0f, -1.0f);
    // The loop starts at the lowest pitch UpdateFetch allows and rises from there with the speed
    // of the first prop.
    loopPitch = 0.5f;
}

// Enters the return phase with a fresh clock on the return curve. Each prop's current pose is
// captured first, so the flight home begins wherever the prop is now. With no items nothing counts
// as out, and the return ends on its first step.
void HostFetchModule::StartReturn()
{
    state = 2;
    timer = 0.0f;
    activeCurve = returnCurve;
    activeCurveEndTime = CurveGetEndTime(returnCurve);
    for (uint32_t i = 0; items && i < items.Length(); ++i)
        Required(items.Data()[i])->StorePose();
    LevelSoundLibrary* library = LevelSoundLibraryGet();
    SoundPlay(library ? library->fetchReturn : nullptr, pan, -1.0f, -1.0f);
}

void HostFetchModule::UpdateFetch()
{
    if (state == 0)
        return;
    // One routine serves both phases. StepRoutine clears the handle when the fetch ends, which
    // lets the next toss start a new one.
    if (!routine)
        routine = Required(component)->StartCoroutine(CreateFetchRoutine());
    // The loop sound is refreshed only during the outward phase; the return has just its single
    // sound.
    if (state != 1)
        return;
    const float speed = firstItem ? firstItem->GetSpeedSquared() : 0.0f;
    // The squared speed of the first prop sets the pitch: 60 or less gives 0.5, 120 gives 1.0, and
    // 180 or more gives 1.5. The current pitch closes about 5% of the gap in a frame of 1/60
    // second, so sudden changes in speed are smoothed.
    loopPitch = Mathf::Lerp(loopPitch, Mathf::Clamp(speed / 120.0f, 0.5f, 1.5f), host_fetch_local::Dt() * 3.0f);
    LevelSoundLibrary* library = LevelSoundLibraryGet();
    loopHandle = SoundPlayLoopFaded(library ? library->fetchLoop : nullptr, loopHandle, pan, 1.0f, loopPitch);
}

XentraIEnumerator* HostFetchModule::CreateFetchRoutine()
{
    HostFetchRoutine* r = xentra_new<HostFetchRoutine>();
    if (!r)
        xentra_raise_out_of_memory();
    r->fetch = this;
    return r;
}

// Advances the phase clock, moves the hold point, and in the return phase checks for the end. The
// outward phase has no end of its own: it lasts until StartReturn changes the state.
bool HostFetchModule::StepRoutine()
{
    Transform* point = Required(presentPoint);
    if (refreshPresentPosition)
    {
        presentPosition = point->get_position();
        refreshPresentPosition = false;
    }
    const float blend = point->get_localScale().y;
    // At a local y scale of 0 the goal is the present point, at 0.5 it lies midway, and at 1 it is
    // the fetch source.
    const Vector3 goal = Vector3::Lerp(point->get_position(), TransformOf(fetchSource)->get_position(), blend);
    presentPosition = Vector3::Lerp(presentPosition, goal, host_fetch_local::Dt());
    // The old value is kept before the clock advances, so that FlyBack can recognise the one step
    // in which the normalized time crosses 1.
    previousNormalizedTime = normalizedTime;
    timer += host_fetch_local::Dt();
    // A curve with no length counts as finished at once, which also avoids dividing by zero.
    normalizedTime = activeCurveEndTime > 0.0f ? timer / activeCurveEndTime : 1.0f;
    curveValue = VelmoEngine::CurveMembers::Evaluate(Required(activeCurve), timer);
    TransformOf(Required(component)->holdPoint)->set_position(presentPosition);
    if (state == 2)
    {
        bool anyOut = false;
        for (uint32_t i = 0; items && i < items.Length(); ++i)
        {
            VelmoEngine::GameObject* clone = Required(items.Data()[i])->clone;
            // A clone that no longer exists counts as returned, so a destroyed prop cannot keep
            // the fetch going forever.
            anyOut = anyOut || (Object::op_Implicit(clone) && clone->get_activeSelf());
        }
        if (!anyOut)
        {
            // The state drops to 0 in the same step, so the catch is played once per return.
            Required(component->animatorModule)->PlayFetchCaught();
            state = 0;
            routine = nullptr;
        }
    }
    return state != 0;
}

bool HostFetchRoutine::MoveNext()
{
    if (disposed)
        return false;
    // The first call only yields; stepping begins with the second. When StepRoutine reports the
    // end, disposed is set and later calls return false without touching the module.
    if (step++ > 0 && !fetch->StepRoutine())
    {
        current = nullptr;
        disposed = true;
        return false;
    }
    current = MathUtil::SharedWaitInstruction();
    return true;
}

void HostFetchRoutine::Reset() { RaiseNotSupported(); }

// --- HostFetchItemModule ----------------------------------------------------

void HostFetchItemModule::Ctor()
{
    // A negative timer means not in flight. Launch sets it to 0, and FlyOut advances it only from
    // 0 upward.
    timer = -1.0f;
    cloneScale = Vector3{1.0f, 1.0f, 1.0f};
    returnRotation = Quaternion::get_identity();
}

void HostFetchItemModule::OnBeginHook()
{
    OwnerComponentModule<HostCharacter>::OnBeginHook();
    CacheOwnerComponent();
    SetUp();
}

void HostFetchItemModule::OnUpdateHook()
{
    OwnerComponentModule<HostCharacter>::OnUpdateHook();
    UpdateFlight();
}

// Creates the prop once and keeps it hidden between tosses, so launching reuses the same clone.
// Needs the link to the fetch module, which holds the shared prefab.
void HostFetchItemModule::SetUp()
{
    clone = VelmoEngine::Generic::Instantiate(Required(Required(fetch)->propPrefab));
    swing = VelmoEngine::Generic::GetComponentInChildren<SpringJiggle>(Required(clone));
    clone->SetActive(false);
    // The prefab's own scale is remembered because FlyBack overwrites the clone's scale; Launch
    // restores it from here.
    cloneScale = Transform::Of(clone->get_transform())->get_localScale();
}

// Puts the prop back at the launch point at full scale and gives it its first push. Position,
// scale and swing are all reset, since the previous return left them changed.
void HostFetchItemModule::Launch()
{
    timer = 0.0f;
    VelmoEngine::GameObject* c = Required(clone);
    c->SetActive(true);
    Transform* t = Transform::Of(c->get_transform());
    Transform* from = Required(launchPoint);
    t->SetPositionAndRotation(from->get_position(), from->get_rotation());
    t->set_localScale(cloneScale);
    // Starting from the launch point makes the first measured velocity cover only this flight, not
    // the jump from where the prop was last hidden.
    previousPosition = from->get_position();
    // A launchSpeed of 2 starts the prop at 20 units per second along the launch point's forward
    // axis. The drag in FlyOut takes this down quickly.
    springVelocity = from->get_forward() * (launchSpeed * 10.0f);
    if (Object::op_Implicit(swing))
        swing->RestoreLocalRotationAndAnchor();
}

// Records the pose from which FlyBack integrates its own path. The measured velocity is kept, so
// the return starts with the motion the prop already had.
void HostFetchItemModule::StorePose()
{
    Transform* t = Transform::Of(Required(clone)->get_transform());
    returnPosition = t->get_position();
    returnRotation = t->get_rotation();
    timer = -1.0f;
}

float HostFetchItemModule::GetSpeedSquared() { return velocity.get_sqrMagnitude(); }

// Chooses the flight from the module's state, so all props change phase together. In state 0 the
// clones are left where they are.
void HostFetchItemModule::UpdateFlight()
{
    if (!fetch || !Object::op_Implicit(clone))
        return;
    const float dt = host_fetch_local::Dt();
    if (fetch->state == 1)
        FlyOut(dt);
    else if (fetch->state == 2)
        FlyBack(dt);
}

// Moves the prop by a damped spring whose stiffness grows with time, then blends in a direct pull
// so that it surely arrives. The spring alone could keep swinging around the catch point.
void HostFetchItemModule::FlyOut(float dt)
{
    if (timer >= 0.0f)
        timer += dt;
    // The spring step is capped at 1/30 second, so a long frame cannot make it overshoot wildly.
    // The flight timer still uses the full frame time.
    const float d = std::min(dt, 1.0f / 30.0f);
    Transform* t = Transform::Of(clone->get_transform());
    Transform* target = Required(catchPoint);
    const Vector3 catchPosition = target->get_position();
    // Drag removes a share of the velocity each step: about 17% at 1/60 second and a third at the
    // cap.
    springVelocity = springVelocity - springVelocity * std::min(1.0f, d * 10.0f);
    // Stiffness is 1 up to 0.1 seconds, 25.5 at 0.175 and 50 from 0.25 on, so the prop first
    // follows its launch direction and then turns toward the catch point.
    const float stiffness = Mathf::Lerp(1.0f, 50.0f, (timer - 0.1f) / 0.15f);
    springVelocity = springVelocity + (catchPosition - t->get_position()) * (d * stiffness);
    const Vector3 freePosition = t->get_position() + springVelocity * d;
    // There is no pull before 0.1 seconds. At 0.4 it is five times the frame time, about 0.083 at
    // 1/60 second; at 0.9 it is about 0.54, and from 1.4 on it is 1, which pins the prop to the
    // catch point.
    const float pull = Mathf::Lerp(0.0f, Mathf::Lerp(dt * 5.0f, 1.0f, timer - 0.4f), (timer - 0.1f) / 0.3f);
    const Vector3 position = Vector3::Lerp(freePosition, catchPosition, pull);
    // A frame of no length measures no velocity: the last one stands.
    if (dt > 0.0f)
        velocity = (position - previousPosition) / dt;
    t->set_position(position);
    previousPosition = position;
    // Vertical motion counts for a fifth in the heading, so the prop tilts less on steep paths: a
    // velocity of (3, 5, 4) faces along (3, 1, 4).
    Vector3 flat{velocity.x, velocity.y * 0.2f, velocity.z};
    // A nearly still prop has no usable direction, so it keeps its rotation.
    if (flat.get_sqrMagnitude() > 1e-10f)
    {
        const Quaternion heading = Quaternion::LookRotationForward(flat);
        const Quaternion aim = Quaternion::Lerp(heading, target->get_rotation(), pull * 0.5f);
        t->set_rotation(Quaternion::Lerp(t->get_rotation(), aim, dt * 10.0f));
    }
}

// Steers a free path from the stored pose and blends it toward the hand by the return curve. The
// free path lives in returnPosition, apart from the displayed position, so the blend does not feed
// back into the steering.
void HostFetchItemModule::FlyBack(float dt)
{
    Transform* t = Transform::Of(clone->get_transform());
    Transform* hand = Required(launchPoint);
    const float k = fetch->curveValue;
    // The aim point starts one unit in front of the hand and slides into it as the curve value
    // goes from 0 to 1, so the prop comes in from the front.
    const Vector3 home = hand->get_position() + hand->get_forward() * Mathf::Lerp(1.0f, 0.0f, k);
    const float d = std::min(1.0f / 30.0f, dt);
    velocity = velocity - velocity * std::min(1.0f, d * 0.5f);
    if (d > 0.0f)
    {
        // This is the velocity that would reach the aim point in a single step. It mainly gives
        // direction, because the rates below limit how fast the prop can turn and speed up.
        const Vector3 wanted = (home - t->get_position()) / d;
        const float turnRate = Mathf::Lerp(0.0f, 20.0f, fetch->timer / 0.2f);
        const float speedRate = Mathf::Lerp(0.0f, 5.0f, fetch->timer / 0.2f);
        // Steering fades in over 0.2 seconds: at 0.1 the limits are 10 radians per second of turn
        // and 2.5 units per second of speed change for each second.
        velocity = Vector3::RotateTowards(velocity, wanted, d * turnRate, d * speedRate);
    }
    returnPosition = returnPosition + velocity * d;
    if (velocity.get_sqrMagnitude() > 1e-10f)
        returnRotation = Quaternion::Lerp(returnRotation, Quaternion::LookRotationForward(velocity.get_normalized()), dt * 5.0f);
    // The unclamped blend lets a curve that goes above 1 carry the prop past the hand before it
    // settles.
    t->set_position(Vector3::LerpUnclamped(returnPosition, home, k));
    // The hand's rotation takes effect only in the second half: a curve value of 0.5 gives no
    // blend, 0.75 gives half, and 1 matches the hand.
    t->set_rotation(Quaternion::Lerp(returnRotation, hand->get_rotation(), (k - 0.5f) * 2.0f));
    t->set_localScale(cloneScale * VelmoEngine::CurveMembers::Evaluate(Required(fetch->scaleCurve), k));
    // Hides the clone on the step in which the return time runs out. StepRoutine watches for
    // exactly this to end the fetch.
    if (fetch->previousNormalizedTime < 1.0f && fetch->normalizedTime >= 1.0f)
        clone->SetActive(false);
}

// Links the present animation to the toss, so the props leave at the animated moment. The host
// needs its fetch module, and PresentItem must already have set the target.
void HostThrowEventRelay::OnThrowEvent() { Required(Required(Required(host)->fetch))->StartThrow(); }

// --- registration ----------------------------------------------------------

void RegisterHostFetchClasses(XentraImage* image)
{
    const uint16_t hook = kModuleHookSlot;
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint32_t record = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    using Base = OwnerComponentModule<HostCharacter>;
    // The item class is created first because the module's items field refers to it. Its own
    // fields follow later, since one of them refers back to the module.
    XentraClass* item = XentraClassBuilder<HostFetchItemModule, Base>(image, "", "HostFetchItemModule", record);
    XentraClassBuilder<HostFetchModule, Base>(image, "", "HostFetchModule", record)
        .Field("items", &HostFetchModule::items)
        .Field("propPrefab", &HostFetchModule::propPrefab)
        .Field("throwCurve", &HostFetchModule::throwCurve)
        .Field("returnCurve", &HostFetchModule::returnCurve)
        .Field("scaleCurve", &HostFetchModule::scaleCurve)
        .Field("pan", &HostFetchModule::pan)
        .Field("loopHandle", &HostFetchModule::loopHandle, hidden)
        .Field("loopPitch", &HostFetchModule::loopPitch, hidden)
        .Field("firstItem", &HostFetchModule::firstItem, hidden)
        .Field("fetchSource", &HostFetchModule::fetchSource, hidden)
        .Field("presentPoint", &HostFetchModule::presentPoint, hidden)
        .Field("presentPosition", &HostFetchModule::presentPosition, hidden)
        .Field("state", &HostFetchModule::state, hidden)
        .Field("timer", &HostFetchModule::timer, hidden)
        .Field("curveValue", &HostFetchModule::curveValue, hidden)
        .Field("normalizedTime", &HostFetchModule::normalizedTime, hidden)
        .Field("previousNormalizedTime", &HostFetchModule::previousNormalizedTime, hidden)
        .Field("activeCurve", &HostFetchModule::activeCurve, hidden)
        .Field("activeCurveEndTime", &HostFetchModule::activeCurveEndTime, hidden)
        .Field("routine", &HostFetchModule::routine, hidden)
        .Field("refreshPresentPosition", &HostFetchModule::refreshPresentPosition, hidden)
        .Method("OnAttachHook", &HostFetchModule::OnAttachHook, hook)
        .Method("OnUpdateHook", &HostFetchModule::OnUpdateHook, hook)
        .Method("SetTarget", &HostFetchModule::SetTarget)
        .Method("StartThrow", &HostFetchModule::StartThrow)
        .Method("StartReturn", &HostFetchModule::StartReturn)
        .Method("UpdateFetch", &HostFetchModule::UpdateFetch)
        .Method("CreateFetchRoutine", &HostFetchModule::CreateFetchRoutine);
    XentraClassBuilder<HostFetchItemModule>(item)
        .Field("launchPoint", &HostFetchItemModule::launchPoint)
        .Field("catchPoint", &HostFetchItemModule::catchPoint)
        .Field("launchSpeed", &HostFetchItemModule::launchSpeed)
        .Field("clone", &HostFetchItemModule::clone, hidden)
        .Field("fetch", &HostFetchItemModule::fetch, hidden)
        .Field("swing", &HostFetchItemModule::swing, hidden)
        .Field("velocity", &HostFetchItemModule::velocity, hidden)
        .Field("springVelocity", &HostFetchItemModule::springVelocity, hidden)
        .Field("returnPosition", &HostFetchItemModule::returnPosition, hidden)
        .Field("returnRotation", &HostFetchItemModule::returnRotation, hidden)
        .Field("timer", &HostFetchItemModule::timer, hidden)
        .Field("previousPosition", &HostFetchItemModule::previousPosition, hidden)
        .Field("cloneScale", &HostFetchItemModule::cloneScale, hidden)
        .Constructor(&HostFetchItemModule::Ctor)
        .Method("OnBeginHook", &HostFetchItemModule::OnBeginHook, hook)
        .Method("OnUpdateHook", &HostFetchItemModule::OnUpdateHook, hook)
        .Method("SetUp", &HostFetchItemModule::SetUp)
        .Method("Launch", &HostFetchItemModule::Launch)
        .Method("StorePose", &HostFetchItemModule::StorePose)
        .Method("GetSpeedSquared", &HostFetchItemModule::GetSpeedSquared);
    // The routine implements the runtime's enumerator interface, so its three interface methods
    // are registered as virtual.
    XentraClassBuilder<HostFetchRoutine, XentraIEnumerator>(image, "", "HostFetchRoutine")
        .Field("step", &HostFetchRoutine::step)
        .Field("fetch", &HostFetchRoutine::fetch)
        .Field("current", &HostFetchRoutine::current)
        .Field("blend", &HostFetchRoutine::blend)
        .Field("disposed", &HostFetchRoutine::disposed)
        .Method("MoveNext", &HostFetchRoutine::MoveNext, slot)
        .Method("get_Current", &HostFetchRoutine::get_Current, slot)
        .Method("Reset", &HostFetchRoutine::Reset, slot);
    XentraClassBuilder<HostThrowEventRelay, VelmoEngine::MonoBehaviour>(image, "", "HostThrowEventRelay")
        .Field("host", &HostThrowEventRelay::host)
        .Method("OnThrowEvent", &HostThrowEventRelay::OnThrowEvent);
}
} // namespace Game
