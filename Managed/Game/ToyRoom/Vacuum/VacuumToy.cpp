/*
 * Drives one vacuum toy, from the finger on its nozzle to the bodies its stream moves. OnGrabbed
 * and OnReleased set currentMode, RampPower eases power towards it, and the sign of power picks
 * SuctionPass or BlowPass in UpdatePhysics. A slime caught by Grab is reeled in by ReelIn, while
 * StepHeld, called from UpdatePresentation, feeds its handler until the slime is switched off and
 * goes into the creature box. StepEject takes slimes out of that box again while blowing. The
 * paths share held, heldHandler and currentBulge, and Release ends each hold.
 */
#include "Managed/Game/ToyRoom/Vacuum/VacuumToy.h"

#include <algorithm>
#include <cmath>

#include "Managed/Game/Core/CameraRig.h"
#include "Managed/Game/Core/Collectibles.h"
#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/Analytics.h"
#include "Managed/Game/Helpers/GameMath.h"
#include "Managed/Game/Helpers/RoomTrackers.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/Game/Touch/TouchDragControllers.h"
#include "Managed/Game/ToyRoom/CreatureBox/CreatureBox.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeMonster.h"
#include "Managed/Game/ToyRoom/ToyRoomAudio.h"
#include "Managed/Game/ToyRoom/ToyRoomContent.h"
#include "Managed/Game/ToyRoom/Toys/Toy.h"
#include "Managed/Game/ToyRoom/Vacuum/VacuumModules.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::AreaEffector2D;
using VelmoEngine::Collider2D;
using VelmoEngine::Component;
using VelmoEngine::ForceMode2D;
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::RaycastHit2D;
using VelmoEngine::Rigidbody2D;
using VelmoEngine::Time;
using VelmoEngine::Transform;
using VelmoEngine::Vector2;
using VelmoEngine::Vector3;
namespace Generic = VelmoEngine::Generic;

namespace
{
// Analytics counters of a suction run and a blowing run.
constexpr int32_t kSuckCounter = 10;
constexpr int32_t kBlowCounter = 11;
// Length of both hit arrays. Ctor allocates them once and each query overwrites them, so a pass
// must be done with its entries before the next overlap query runs.
constexpr int32_t kBufferSize = 8;
// Seconds a caught body takes to reach the nozzle; ReelIn divides its summed frame times by this.
constexpr float kReelTime = 0.2f;

namespace vacuum_toy_local
{
bool Alive(Object* o) { return Object::op_Implicit(o); }
} // namespace vacuum_toy_local

Vector2 Flat(Vector3 v) { return Vector2{v.x, v.y}; }

// A dead or null object gives nullptr instead of raising. SuctionPass relies on that, since it
// asks for the target before it has tested the collider itself.
Component* FindImplementing(Component* onObject, XentraReflectionType* interfaceType)
{
    if (!vacuum_toy_local::Alive(onObject))
        return nullptr;
    // One component by the interface's type: the suction pass asks this of
    // every body in its stream each frame, so it must not build an array.
    Component* found = onObject->GetComponent(interfaceType);
    return vacuum_toy_local::Alive(found) ? found : nullptr;
}

// Looks the method up by name and argument count on the object's own class, so each implementer of
// an interface is reached without its C++ type being known here. A missing method raises a null
// reference.
XentraObject* InvokeByName(XentraObject* target, const char* name, int count, void** args)
{
    const XentraMethod* m = FindMethodInHierarchy(Required(target)->GetClass(), name, count);
    if (!m)
        RaiseNullReference();
    // The runtime hands an exception back through this pointer instead of throwing it. It is
    // raised again below, otherwise the caller would go on with a meaningless result.
    XentraException* raised = nullptr;
    XentraObject* result = xentra_runtime_invoke(m, target, args, &raised);
    if (raised)
        xentra_raise_exception(raised);
    return result;
}

// Gives -1 for a collider without a slime, a value that matches none of the kinds the sound
// methods test for, so they fall back to sound 0.
int32_t KindOf(Collider2D* c)
{
    SlimeMonster* slime = Generic::GetComponent<SlimeMonster>(Required(c));
    return vacuum_toy_local::Alive(slime) ? slime->kind : -1;
}
} // namespace

// ---- the interfaces ------------------------------------------------------------------------

// The interfaces' type objects are asked once (a strong handle keeps each
// for the process's life): asking the class takes its lock every time.
Component* VacuumInterfaceCalls::FindHeldHandler(Component* onObject)
{
    static XentraReflectionType* const type = xentra_class_get_type_object(XentraClassBinding<IVacuumHeldHandler>::klass);
    return FindImplementing(onObject, type);
}

Component* VacuumInterfaceCalls::FindTarget(Component* onObject)
{
    static XentraReflectionType* const type = xentra_class_get_type_object(XentraClassBinding<IVacuumTarget>::klass);
    return FindImplementing(onObject, type);
}

void VacuumInterfaceCalls::UpdateHeld(XentraObject* handler, Vector3 nozzlePoint, Vector3 nozzleForward)
{
    // The dissolve module is the common fallback handler and is stepped every presentation frame
    // while it holds, so it is called directly. Other handlers go through the lookup by name.
    if (auto* dissolve = Generic::As<VacuumDissolveModule>(Required(handler)))
        return dissolve->UpdateHeld(nozzlePoint, nozzleForward);
    // Value arguments are passed as pointers to the values. They point at this method's own
    // parameters, which outlive the call.
    void* args[2] = {&nozzlePoint, &nozzleForward};
    InvokeByName(handler, "UpdateHeld", 2, args);
}

bool VacuumInterfaceCalls::CanBeVacuumed(XentraObject* target)
{
    XentraObject* boxed = InvokeByName(target, "CanBeVacuumed", 0, nullptr);
    if (!boxed)
        RaiseNullReference();
    // The runtime returns a bool boxed in an object, so it has to be unboxed before it is read; a
    // null box has already raised above.
    return *static_cast<bool*>(xentra_object_unbox(boxed));
}

// ---- set-up and queries ----------------------------------------------------------------------

void VacuumToy::Ctor()
{
    forceStrength = 3000.0f;
    range = 4.0f;
    rampTime = 1.0f;
    grabDistance = 0.25f;
    holdFactor = 0.5f;
    effectorForce = 3000.0f;
    shootImpulse = 300.0f;
    recoilImpulse = 300.0f;
    hits = NewArray<Collider2D*>(kBufferSize);
    rayHits = XentraArrayRef<RaycastHit2D>{xentra_array_new(XentraClassOf<RaycastHit2D>::Get(), kBufferSize)};
    ejectWait = 0.5f;
    streamAngle = 90.0f;
    // Far enough in the past that a vacuum which was never stamped does not count as stamped
    // within the last second.
    stampTime = -100000.0f;
}

void VacuumToy::OnInitHook()
{
    ModularBehaviour::OnInitHook();
    GetOrAddModule(hoseModule);
    GetOrAddModule(dissolveModule);
    GetOrAddModule(particleModule);
    // The filters are filled only here, from the masks as they stand at this moment.
    // ObstaclesAlong reads suctionMask itself on each call, so a later change of the mask has to
    // be carried into suctionFilter as well.
    suctionFilter = VelmoEngine::ContactFilter2D{};
    suctionFilter.SetLayerMask(suctionMask);
    wallFilter = VelmoEngine::ContactFilter2D{};
    wallFilter.SetLayerMask(wallMask);
}

void VacuumToy::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    body = Generic::GetComponent<Rigidbody2D>(this);
    joint = Generic::GetComponent<VelmoEngine::AnchoredJoint2D>(this);
    const Vector3 p = Required(pivot)->get_position();
    Required(joint)->set_connectedAnchor(Vector2{p.x, p.y});
    toy = Generic::GetComponent<Toy>(this);
    // Held kinematic until Drop, so the body does not fall or swing before the deferred start has
    // come.
    Required(body)->set_isKinematic(true);
    ToyRoomContent* room = Required(ToyRoomView());
    creatureBox = room->creatureBox;
    airZones = room->airZoneBoard;
    effectors = room->airEffectors;
}

void VacuumToy::OnDeferredStartHook()
{
    ModularBehaviour::OnDeferredStartHook();
    // Off its hook once the room stands: from here on it hangs from the
    // pivot on its joint and follows the finger that takes its nozzle.
    Drop();
}

// The curve sees only the size of power, so sucking at 0.5 and blowing at -0.5 give the same
// level.
float VacuumToy::GetPowerLevel() { return CurveEvaluate(powerCurve, std::fabs(power)); }

bool VacuumToy::IsHolding() { return vacuum_toy_local::Alive(held) || heldHandler != nullptr; }

int32_t VacuumToy::GetToyId() { return Required(toy)->GetInstanceID(); }

Vector3 VacuumToy::OffsetAlongNozzle(Vector3 point) { return point + Required(nozzle)->get_forward() * 0.1f; }

bool VacuumToy::IsCameraAtFirstStation()
{
    ToyRoomContent* room = Required(ToyRoomView());
    SwipeCarousel* rig = Generic::As<SwipeCarousel>(room->viewController);
    return Required(rig)->currentIndex == 0;
}

// 0.5 to the power of the count, exactly, without a general power.
float VacuumToy::ObstacleFactor(int32_t obstacles) { return std::ldexp(1.0f, -std::max(obstacles, -255)); }

void VacuumToy::StampTime() { stampTime = Time::get_time(); }

// Gives the body back to physics with a start offset that depends on the mode. From (3, 5), a
// vacuum of mode 2 is sent to (4, 4) and turned to 45 degrees, any other to (3, 4) at 0 degrees.
void VacuumToy::Drop()
{
    Rigidbody2D* b = Required(body);
    b->set_isKinematic(false);
    const float x = mode == 2 ? 1.0f : 0.0f;
    b->MovePosition(b->get_position() + Vector2{x, -1.0f});
    b->set_rotation(x * 45.0f);
}

// ---- start and stop --------------------------------------------------------------------------

void VacuumToy::OnGrabbed(TouchDragController* handler)
{
    touchHeld = true;
    isOn = true;
    // mode is what this vacuum can do and stays as configured; currentMode is what it is doing now
    // and goes back to 0 when it stops.
    currentMode = mode;
    if (currentMode == 2)
        ejectOnce = Required(creatureBox)->HasAny();
    // The nozzle is dragged by a 2D spring drag; any other handler is
    // refused with the cast error rather than written into as one.
    SpringDrag2D* drag = Generic::CastTo<SpringDrag2D>(Required(handler));
    drag->grabOffset.y = 0.0f;
    // A negative wait opens the gate in StepEject at once, so the first slime after a grab is not
    // held up by a delay left from the last run.
    ejectWait = -0.1f;
    Required(toy)->BreakFree();
    ToyRoomAudioSet* sounds = Required(ToyRoomSounds());
    if (currentMode == 1)
    {
        AnalyticsIncrementCounter(kSuckCounter);
        SoundPlay(sounds->suckStart, 0.0f, -1.0f, -1.0f);
    }
    if (currentMode == 2)
    {
        AnalyticsIncrementCounter(kBlowCounter);
        SoundPlay(sounds->blowStart, 0.0f, -1.0f, -1.0f);
    }
}

// Switches the vacuum off, except after a tap that still owes an eject. StepEject also calls this
// with a null handler, which works only because it clears ejectOnce first and the handler is then
// never looked at.
void VacuumToy::OnReleased(TouchDragController* handler)
{
    touchHeld = false;
    if (ejectOnce)
    {
        // A tap keeps the vacuum blowing until its one eject stops it.
        if (TouchIsTap(Required(handler)->Touch()))
            return;
        ejectOnce = false;
    }
    ToyRoomAudioSet* sounds = Required(ToyRoomSounds());
    if (currentMode == 1)
        SoundPlay(sounds->suckStop, 0.0f, -1.0f, -1.0f);
    if (currentMode == 2)
        SoundPlay(sounds->blowStop, 0.0f, -1.0f, -1.0f);
    // Cleared before Release, which gives the recoil and the eject sound only while isOn is set.
    // Switching off with a body in the nozzle therefore lets it go without either.
    isOn = false;
    currentMode = 0;
    Release(false);
}

// ---- the frame ---------------------------------------------------------------------------------

void VacuumToy::UpdatePresentation()
{
    UpdateLoopSound();
    UpdateOrientation();
    if (heldHandler)
        StepHeld();
}

// The handle from the last frame is passed back in, so the same loop is carried on. Suction plays
// at half its level while something is held; blowing follows ejectCurve at ejectTimer, so the
// sound moves with the bulge in the hose.
void VacuumToy::UpdateLoopSound()
{
    if (!isOn)
        return;
    ToyRoomAudioSet* sounds = Required(ToyRoomSounds());
    if (mode == 2)
        loopSound = SoundPlayLoopFaded(sounds->blowLoop, loopSound, 0.0f, CurveEvaluate(ejectCurve, ejectTimer) * GetPowerLevel(), -1.0f);
    else if (mode == 1)
        loopSound = SoundPlayLoopFaded(sounds->suckLoop, loopSound, 0.0f, (IsHolding() ? 0.5f : 1.0f) * GetPowerLevel(), -1.0f);
}

void VacuumToy::UpdateOrientation()
{
    Transform* own = Transform::Of(this);
    // Turns the vacuum so that its up axis points at the pivot it hangs from, wherever the joint
    // has swung it.
    own->set_rotation(Quaternion::FromToRotation(Vector3::upVector, Required(pivot)->get_position() - own->get_position()));
    Transform* h = Required(head);
    Quaternion target = Required(h->get_parent())->get_rotation();
    float rate = 20.0f;
    if (vacuum_toy_local::Alive(held))
    {
        Vector3 v = Transform::Of(held)->get_position() - h->get_position();
        // With the held body right at the head the offset would be almost zero and give no
        // direction to look in; the added depth keeps one.
        v.z += 1.0f;
        // The head leans only 35 percent of the way from its parent's rotation towards the held
        // body.
        target = Quaternion::Lerp(target, Quaternion::LookRotation(v, Vector3::Cross(v, Vector3::rightVector)), 0.35f);
        rate = 30.0f;
    }
    // Closes a share of the remaining angle each frame: at rate 20 and a frame of 0.02 s that is
    // 0.4 of it, at rate 30 it is 0.6.
    h->set_rotation(Quaternion::Lerp(h->get_rotation(), target, rate * Time::get_deltaTime()));
}

void VacuumToy::UpdatePhysics()
{
    RampPower();
    // NaN is unequal to zero and also not above it, so without the second test it would end up in
    // BlowPass and spread into the forces.
    if (power != 0.0f && !std::isnan(power))
    {
        if (power > 0.0f)
            SuctionPass();
        else
            BlowPass();
    }
    // Runs after the passes and also at zero power. A body caught in this very step starts to move
    // at once, and one still held while the power fades keeps following the nozzle.
    ReelIn();
}

// Moves power by frame time over rampTime: with a rampTime of 1 and frames of 0.02 s, 50 steps
// lead from 0 to 1. When off, the clamp ends at zero from either side, so 0.01 less 0.02 becomes
// exactly 0 and UpdatePhysics stops running the passes.
void VacuumToy::RampPower()
{
    const float step = Time::get_deltaTime() / rampTime;
    if (currentMode == 0)
    {
        if (power > 0.0f)
            power = Mathf::Clamp(power - step, 0.0f, 1.0f);
        else if (power < 0.0f)
            power = Mathf::Clamp(power + step, -1.0f, 0.0f);
    }
    else if (currentMode == 1)
        power = Mathf::Clamp(power + step, -1.0f, 1.0f);
    else if (currentMode == 2)
        power = Mathf::Clamp(power - step, -1.0f, 1.0f);
}

// Counts hits on the suction mask from the collider along the given direction. Only the count
// matters to the callers; rayHits is scratch space, kept apart from hits because this runs while a
// pass is still walking through hits.
int32_t VacuumToy::ObstaclesAlong(Collider2D* c, Vector2 direction, float distance)
{
    return c->Raycast(direction, rayHits.Get(), distance, suctionMask.m_Mask);
}

void VacuumToy::SuctionPass()
{
    Transform* n = Required(nozzle);
    const Vector3 P = n->get_position();
    const Vector3 F = n->get_forward();
    // Half the range is both the radius and the distance of the centre, so the circle begins at
    // the nozzle and ends at full range: with range 4 it covers 0 to 4 ahead.
    const float h = range * 0.5f;
    const float strength = forceStrength * GetPowerLevel();
    const Vector3 centre = P + F * h;
    Required(airZones)->SetSuctionZone(Flat(P + F), n, range);
    const int32_t count = VelmoEngine::Physics2D::OverlapCircleWithFilter(Flat(centre), h, suctionFilter, hits.Get());
    VelmoEngine::GameObject* own = get_gameObject();
    for (int32_t i = 0; i < count; ++i)
    {
        Collider2D* c = hits.Data()[i];
        Component* target = VacuumInterfaceCalls::FindTarget(c);
        if ((vacuum_toy_local::Alive(c) && Object::op_Equality(c->get_gameObject(), own)) || Object::op_Equality(c, ignoredCollider))
            continue;
        // A collider without an IVacuumTarget is accepted; one that has it may refuse, and is then
        // neither pulled nor caught.
        if (target && !VacuumInterfaceCalls::CanBeVacuumed(target))
            continue;
        Rigidbody2D* rb = Required(c)->get_attachedRigidbody();
        const Vector3 cp = Transform::Of(c)->get_position();
        const Vector2 dir = Flat((P - cp).get_normalized());
        // Distance from the nozzle to the rim of the body, taking half the diagonal of its bounds
        // as its radius. Centres 1.2 apart with a half diagonal of 1.0 leave 0.2, which is inside
        // the default grabDistance of 0.25.
        const float gap = Vector2::Distance(Flat(P), Flat(cp)) - c->get_bounds().get_extents().get_magnitude();
        // Zero when the body lies straight ahead of the nozzle, growing as it moves off to the
        // side.
        const float angle = Vector2::Angle(dir, Flat(-F));
        const int32_t obstacles = ObstaclesAlong(c, dir, gap);
        // The hold factor of this entry: once a slime is caught earlier in
        // the pass, the bodies after it are pulled at the held strength.
        const float magnitude =
            strength * GetHoldFactor() * ObstacleFactor(obstacles) * CurveEvaluate(distanceFalloff, gap) * CurveEvaluate(angleFalloff, angle);
        if (!vacuum_toy_local::Alive(rb))
            continue;
        // Toys share the slimes' layer, and only a slime has a place to go
        // (the box): any other body is pulled, never caught.
        if (isOn && gap < grabDistance && !IsHolding() && vacuum_toy_local::Alive(Generic::GetComponent<SlimeMonster>(c)))
        {
            // isOn is part of the test because power stays above zero for a while after the
            // switch-off; without it a slime could still be caught by a vacuum nobody is using.
            // IsHolding limits the nozzle to one body.
            Grab(c);
            continue;
        }
        rb->AddForceAtPosition(dir * magnitude, Flat(P), ForceMode2D::Force);
    }
}

// Pushes a body away from W, the wall hit or the far centre of the stream, as if the air spread
// out from that point.
void VacuumToy::DeflectedPush(Collider2D* c, Rigidbody2D* rb, Vector3 W, Vector3 F, float scale)
{
    const Vector3 cp = Transform::Of(c)->get_position();
    Vector2 V = Flat(cp - W);
    const Vector2 u = V.get_normalized();
    const int32_t obstacles = ObstaclesAlong(c, Flat(W - cp).get_normalized(), V.get_magnitude());
    // The falloff curve is read backwards from 1, so a body 0.25 from W is looked up at 0.75 and
    // one at W itself at 1.
    const float magnitude = scale * ObstacleFactor(obstacles) * CurveEvaluate(distanceFalloff, 1.0f - V.get_magnitude());
    rb->AddForceAtPosition(u * magnitude, Flat(W), ForceMode2D::Force);
    // The deflected stream in red, as long as its share of the full force.
    const Vector2 shown = u * (magnitude / forceStrength);
    VelmoEngine::Debug::DrawRayColored(cp, Vector3{shown.x, shown.y, 0.0f}, VelmoEngine::Color::get_red());
}

// The mirror of the pull in SuctionPass: same gap, same angle and same falloffs, but the force
// points away from the nozzle.
void VacuumToy::DirectPush(Collider2D* c, Rigidbody2D* rb, Vector3 P, Vector3 F, float scale)
{
    const Vector3 cp = Transform::Of(c)->get_position();
    const Vector2 toward = Flat((P - cp).get_normalized());
    const float gap = Vector2::Distance(Flat(P), Flat(cp)) - c->get_bounds().get_extents().get_magnitude();
    const float a2 = Vector3::Angle(Vector3{toward.x, toward.y, 0.0f}, -F);
    const int32_t obstacles = ObstaclesAlong(c, toward, gap);
    const float magnitude = scale * ObstacleFactor(obstacles) * CurveEvaluate(distanceFalloff, gap) * CurveEvaluate(angleFalloff, a2);
    rb->AddForceAtPosition(-toward * magnitude, Flat(P), ForceMode2D::Force);
    VelmoEngine::Debug::DrawRayColored(cp, Vector3{-toward.x, -toward.y, 0.0f}, VelmoEngine::Color::get_blue());
}

void VacuumToy::BlowPass()
{
    Transform* n = Required(nozzle);
    const Vector3 P = n->get_position();
    const Vector3 F = n->get_forward();
    const float level = GetPowerLevel();
    const float hold = GetHoldFactor();
    const Vector3 C = P + F * range;
    Required(airZones)->SetBlowZone(Flat(P), range);
    effectorsActive = level > 0.01f;
    // Fades the effectors with the nozzle's height: 1 at y 0 or below, 0.5 at y 3, and 0 from y 6
    // upwards.
    heightFactor = 1.0f - Mathf::Clamp01(P.y / 6.0f);
    // cross(down, F) = down.y * F.x - down.x * F.y.
    streamAngle = (-1.0f * F.x - 0.0f * F.y) * -57.29578f * 0.5f + 90.0f;
    for (uint32_t i = 0; effectors && i < effectors.Length(); ++i)
    {
        AreaEffector2D* e = Required(effectors.Data()[i]);
        e->set_forceVariation(Mathf::Lerp(0.0f, effectorForce, level) * hold * heightFactor);
        e->get_gameObject()->SetActive(effectorsActive);
    }
    const RaycastHit2D wall = VelmoEngine::Physics2D::Raycast(Flat(P), Flat(F), range, wallMask.m_Mask);
    const bool walled = vacuum_toy_local::Alive(wall.m_Collider);
    // The stream ends at the wall, or at the centre of the circle when the ray meets none. This
    // point decides below which kind of push a body gets.
    const Vector3 W = walled ? Vector3{wall.m_Point.x, wall.m_Point.y, 0.0f} : C;
    const int32_t count = VelmoEngine::Physics2D::OverlapCircleWithFilter(Flat(C), range, suctionFilter, hits.Get());
    VelmoEngine::GameObject* own = get_gameObject();
    const float scale = forceStrength * level * hold;
    for (int32_t i = 0; i < count; ++i)
    {
        Collider2D* c = hits.Data()[i];
        if ((vacuum_toy_local::Alive(c) && Object::op_Equality(c->get_gameObject(), own)) || Object::op_Equality(c, ignoredCollider))
            continue;
        Rigidbody2D* rb = Required(c)->get_attachedRigidbody();
        if (!vacuum_toy_local::Alive(rb))
            continue;
        const Vector3 cp = Transform::Of(c)->get_position();
        // With no wall, nozzle at x 0 facing right and range 4, W is at x 4. A body at x 6 gives 0
        // degrees and is pushed away from W; one at x 2 gives 180 and is pushed straight from the
        // nozzle. With a wall, every body is deflected.
        const float a = Vector2::Angle(Flat(cp - W), Flat(F));
        if (walled || a < 90.0f)
            DeflectedPush(c, rb, W, F, scale);
        else
            DirectPush(c, rb, P, F, scale);
    }
    // Power is still below zero while it fades after a release, and no further slime may come out
    // then.
    if (currentMode == 2)
        StepEject();
}

// ---- holding, storing and ejecting -----------------------------------------------------------

void VacuumToy::Grab(Collider2D* c)
{
    // Measured before the colliders are switched off below; StepHeld uses the stored size again
    // for the bulge when the slime goes into the box.
    heldSize = c->get_bounds().get_size().get_magnitude();
    // A diagonal of 1 gives a bulge level of 0.75, a diagonal of 2 gives 1.
    const float level = Mathf::Lerp(0.5f, 1.0f, heldSize * 0.5f);
    if (currentBulge)
    {
        currentBulge->targetLevel = level;
        currentBulge->speed = 0.0f;
    }
    else
        currentBulge = Required(hoseModule)->AddBulge(true, level, 0.0f);
    held = c;
    if (Toy* t = Generic::GetComponent<Toy>(c); vacuum_toy_local::Alive(t))
        t->SetCollidersEnabled(false);
    else
        c->set_enabled(false);
    Rigidbody2D* rb = Required(c->get_attachedRigidbody());
    // Physics lets go of the body here, so that ReelIn alone decides where it is. Release undoes
    // both settings.
    rb->set_isKinematic(true);
    rb->set_simulated(false);
    reelTimer = 0.0f;
    Transform* t = Transform::Of(c);
    heldStartPosition = t->get_position();
    heldStartRotation = t->get_rotation();
    Component* own = VacuumInterfaceCalls::FindHeldHandler(c);
    // A body that brings its own handler is driven by it; the rest are given to the dissolve
    // module. Release compares against that module to know whether it has to restore the body.
    heldHandler = own ? static_cast<XentraObject*>(own) : Required(dissolveModule)->Apply(c->get_gameObject());
}

void VacuumToy::ReelIn()
{
    if (!vacuum_toy_local::Alive(held))
        return;
    reelTimer += Time::get_deltaTime();
    const float t = reelTimer / kReelTime;
    Transform* n = Required(nozzle);
    Transform* h = Transform::Of(held);
    // Blends from the stored start pose to where the nozzle is now, so the body still arrives on
    // time when the nozzle moves. After 0.05 s it is a quarter of the way; from 0.2 s on it sticks
    // to the nozzle.
    h->set_position(t < 1.0f ? Vector3::Lerp(heldStartPosition, n->get_position(), t) : n->get_position());
    const Quaternion along = Quaternion::LookRotation(n->get_up(), n->get_forward());
    h->set_rotation(t < 1.0f ? Quaternion::Lerp(heldStartRotation, along, t) : along);
}

// While the held object is active its handler is stepped. The handler ends the hold by switching
// the object off, and a slime found switched off on a later call is stored in the box.
void VacuumToy::StepHeld()
{
    Transform* n = Required(nozzle);
    SlimeMonster* creature = Generic::GetComponent<SlimeMonster>(held);
    if (Required(held)->get_gameObject()->get_activeSelf())
    {
        VacuumInterfaceCalls::UpdateHeld(heldHandler, n->get_position(), n->get_forward());
        // The box keeps only slimes: anything else the dissolve has just
        // switched off comes back at once, before the room sees it gone,
        // and is blown out of the nozzle rather than lost.
        if (!vacuum_toy_local::Alive(creature) && !held->get_gameObject()->get_activeSelf())
        {
            VelmoEngine::Debug::LogWarning("VacuumToy: what it held is no creature and cannot be stored; it is given back", held);
            held->get_gameObject()->SetActive(true);
            Release(true);
        }
        return;
    }
    if (!vacuum_toy_local::Alive(creature))
    {
        // Switched off by something else: let go of it where it is.
        Release(false);
        return;
    }
    Required(creatureBox)->Add(creature);
    const float level = Mathf::Lerp(0.5f, 1.0f, heldSize * 0.5f);
    // Heavier slimes travel faster through the hose: a mass of 10 gives speed 5, a mass of 20
    // gives 6.
    const float speed = Mathf::Lerp(4.0f, 6.0f, Required(held->get_attachedRigidbody())->get_mass() / 20.0f);
    if (currentBulge)
    {
        currentBulge->speed = speed;
        currentBulge->targetLevel = level;
        if (currentBulge->endIndex == 0)
            currentBulge->Reverse();
        currentBulge->SetCurve(storeBulgeCurve);
        // The vacuum stops steering this bulge here, so the next catch adds a new one instead of
        // changing the one under way.
        currentBulge = nullptr;
    }
    // Has to come before Release, which clears held.
    PlayPickUpSound(held);
    Release(true);
}

// Ends a hold and clears held, heldHandler and currentBulge. It also runs with nothing held, to
// pull back a bulge left in the hose when the vacuum stops.
void VacuumToy::Release(bool shoot)
{
    if (vacuum_toy_local::Alive(held))
    {
        Transform* t = Transform::Of(held);
        const Vector3 p = t->get_position();
        t->set_position(Vector3{p.x, p.y, 0.0f});
        // A body with its own handler that is shot out skips this block and stays as that handler
        // left it. A slime from StepEject skips it too, as it never went through Grab and has no
        // handler.
        if (heldHandler == static_cast<XentraObject*>(dissolveModule) || !shoot)
        {
            Required(dissolveModule)->Restore();
            if (Toy* toyPart = Generic::GetComponent<Toy>(held); vacuum_toy_local::Alive(toyPart))
                toyPart->SetCollidersEnabled(true);
            else
                held->set_enabled(true);
            Rigidbody2D* rb = Required(held->get_attachedRigidbody());
            rb->set_isKinematic(false);
            rb->set_simulated(true);
            // Let go at rest: the body kept the motion it had when caught.
            rb->set_velocity(Vector2{0.0f, 0.0f});
            rb->set_angularVelocity(0.0f);
        }
        // Grab disabled the collider, so a caught body gets the push only if it was enabled again,
        // as the block above does. An ejected slime arrives here with its collider as TakeOut left
        // it.
        if (held->get_enabled())
        {
            const Vector3 q = t->get_position();
            t->set_position(Vector3{q.x, q.y, 0.0f});
            const Vector3 forward = Required(nozzle)->get_forward();
            Required(held->get_attachedRigidbody())->AddForce(Flat(forward) * shootImpulse, ForceMode2D::Impulse);
            if (isOn)
            {
                Required(body)->AddForce(Flat(-forward * recoilImpulse), ForceMode2D::Impulse);
                SoundPlay(Required(ToyRoomSounds())->ejectSounds.At(0), 0.0f, -1.0f, -1.0f);
            }
        }
        held = nullptr;
        heldHandler = nullptr;
    }
    // A hold that was broken off sends its bulge back, shrinking to nothing. After a shot the
    // bulge is only let go of.
    if (!shoot && currentBulge)
    {
        currentBulge->targetLevel = 0.0f;
        currentBulge->Reverse();
    }
    currentBulge = nullptr;
}

// Works over several frames: wait out the delay, start a bulge if the box has a slime, move it
// along ejectCurve, and place the slime at the nozzle when the curve has ended.
void VacuumToy::StepEject()
{
    const float dt = Time::get_deltaTime();
    if (ejectWait > 0.0f)
        ejectWait -= dt;
    if (ejectWait >= 0.0f)
        return;
    if (!currentBulge)
    {
        if (Required(creatureBox)->HasAny())
        {
            currentBulge = Required(hoseModule)->AddBulge(false, 0.8f, 0.0f);
            ejectTimer = 0.0f;
        }
        return;
    }
    ejectTimer += dt;
    currentBulge->SetProgress(CurveEvaluate(ejectCurve, ejectTimer));
    if (!(ejectTimer > CurveGetEndTime(ejectCurve)))
        return;
    currentBulge->speed = 10.0f;
    currentBulge->targetLevel = 0.0f;
    currentBulge = nullptr;
    SlimeMonster* creature = creatureBox->TakeFirst();
    // The box may have been emptied while the bulge was on its way.
    if (!creature)
        return;
    Collider2D* collider = Required(creature->mainCollider);
    const float e = collider->get_bounds().get_extents().get_magnitude();
    Transform* n = Required(nozzle);
    // Places the slime 1.2 times its half diagonal ahead, so its bounds clear the nozzle: a half
    // diagonal of 0.5 puts it 0.6 in front.
    creature->PlaceAt(false, n->get_position() + n->get_forward() * e * 1.2f);
    creature->TakeOut();
    // Set directly instead of through Grab, only so that Release can shoot the slime out like a
    // caught body.
    held = collider;
    reelTimer = 0.0f;
    PlayEjectSound(held);
    Release(true);
    ejectWait = RandomBetween(ejectDelayMin, ejectDelayMax);
    if (ejectOnce)
    {
        // Cleared before the call below; otherwise OnReleased would ask the null handler for its
        // touch. With the finger still down the vacuum just blows on until the real release.
        ejectOnce = false;
        if (!touchHeld)
            OnReleased(nullptr);
    }
}

void VacuumToy::PlayPickUpSound(Collider2D* c)
{
    const int32_t kind = KindOf(c);
    const int32_t index = kind == 1 ? 1 : (kind == 2 ? 2 : 0);
    SoundPlay(Required(ToyRoomSounds())->pickUpSounds.At(index), 0.0f, -1.0f, -1.0f);
}

// Also records progress for the slime's collectible, whose number differs from the kind: kind 1
// records 1, kind 2 records 0 and kind 3 records 2. Kind 3 has no sound of its own and uses sound
// 0.
void VacuumToy::PlayEjectSound(Collider2D* c)
{
    const int32_t kind = KindOf(c);
    int32_t index = 0;
    if (kind == 1)
    {
        CollectibleRecordPartProgress(1, false, true);
        index = 1;
    }
    else if (kind == 2)
    {
        CollectibleRecordPartProgress(0, false, true);
        index = 2;
    }
    else if (kind == 3)
        CollectibleRecordPartProgress(2, false, true);
    SoundPlay(Required(ToyRoomSounds())->ejectSounds.At(index), 0.0f, -1.0f, -1.0f);
}

// ---- registration ----------------------------------------------------------------------------

void DeclareVacuumClasses(XentraImage* image)
{
    constexpr uint16_t interfaceFlags = kXentraTypeAttrPublic | kXentraTypeAttrInterface | kXentraTypeAttrAbstract;
    constexpr uint16_t abstractSlot = kXentraMethodPublic | kXentraMethodVirtual | kXentraMethodAbstract;
    // The lambdas only supply the signatures of abstract slots. The method names must stay the
    // same as the strings VacuumInterfaceCalls looks up, or its calls raise a null reference.
    XentraClassBuilder<IVacuumHeldHandler, XentraObject>(image, "", "IVacuumHeldHandler", interfaceFlags)
        .InstanceMethod("UpdateHeld", +[](IVacuumHeldHandler*, Vector3, Vector3) {}, abstractSlot);
    XentraClassBuilder<IVacuumTarget, XentraObject>(image, "", "IVacuumTarget", interfaceFlags)
        .InstanceMethod("CanBeVacuumed", +[](IVacuumTarget*) -> bool { return true; }, abstractSlot);
    // The room's classes name the vacuum in their fields: it stands first,
    // its fields follow the classes it names.
    XentraClassBuilder<VacuumToy, ModularBehaviour>(image, "", "VacuumToy").Implements(XentraClassBinding<DragListener>::klass);
}

// Fills in the class that DeclareVacuumClasses created, so that has to run first. The module
// classes are registered before the fields because hoseModule, dissolveModule and particleModule
// refer to them.
void RegisterVacuumToyClasses(XentraImage* image)
{
    // For fields that hold running state and are set by code, so they are kept out of the
    // serialized data. Fields listed without it are the ones to be configured.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    using V = VacuumToy;
    RegisterVacuumModuleClasses(image);
    XentraClassBuilder<V, ModularBehaviour>(XentraClassBinding<V>::klass)
        .Field("pivot", &V::pivot)
        .Field("nozzle", &V::nozzle)
        .Field("toy", &V::toy, state)
        .Field("mode", &V::mode)
        .Field("suctionMask", &V::suctionMask)
        .Field("wallMask", &V::wallMask)
        .Field("forceStrength", &V::forceStrength)
        .Field("range", &V::range)
        .Field("distanceFalloff", &V::distanceFalloff)
        .Field("angleFalloff", &V::angleFalloff)
        .Field("powerCurve", &V::powerCurve)
        .Field("rampTime", &V::rampTime)
        .Field("grabDistance", &V::grabDistance)
        .Field("holdFactor", &V::holdFactor)
        .Field("ignoredCollider", &V::ignoredCollider)
        .Field("storeBulgeCurve", &V::storeBulgeCurve)
        .Field("effectors", &V::effectors, state)
        .Field("effectorForce", &V::effectorForce)
        .Field("ejectCurve", &V::ejectCurve)
        .Field("ejectTimer", &V::ejectTimer, state)
        .Field("ejectDelayMin", &V::ejectDelayMin)
        .Field("ejectDelayMax", &V::ejectDelayMax)
        .Field("shootImpulse", &V::shootImpulse)
        .Field("recoilImpulse", &V::recoilImpulse)
        .Field("hoseModule", &V::hoseModule)
        .Field("dissolveModule", &V::dissolveModule)
        .Field("particleModule", &V::particleModule)
        .Field("head", &V::head)
        .Field("body", &V::body, state)
        .Field("joint", &V::joint, state)
        .Field("hits", &V::hits, state)
        .Field("rayHits", &V::rayHits, state)
        .Field("isOn", &V::isOn, state)
        .Field("currentMode", &V::currentMode, state)
        .Field("power", &V::power, state)
        .Field("held", &V::held, state)
        .Field("heldSize", &V::heldSize, state)
        .Field("heldHandler", &V::heldHandler, state)
        .Field("reelTimer", &V::reelTimer, state)
        .Field("heldStartPosition", &V::heldStartPosition, state)
        .Field("heldStartRotation", &V::heldStartRotation, state)
        .Field("ejectWait", &V::ejectWait, state)
        .Field("currentBulge", &V::currentBulge, state)
        .Field("effectorsActive", &V::effectorsActive, state)
        .Field("heightFactor", &V::heightFactor, state)
        .Field("streamAngle", &V::streamAngle, state)
        .Field("suctionFilter", &V::suctionFilter, state)
        .Field("wallFilter", &V::wallFilter, state)
        .Field("creatureBox", &V::creatureBox, state)
        .Field("airZones", &V::airZones, state)
        .Field("loopSound", &V::loopSound, state)
        .Field("ejectOnce", &V::ejectOnce, state)
        .Field("touchHeld", &V::touchHeld, state)
        .Field("stampTime", &V::stampTime, state)
        .Constructor(&V::Ctor)
        .Method("OnInitHook", &V::OnInitHook, slot)
        .Method("OnBeginHook", &V::OnBeginHook, slot)
        .Method("OnDeferredStartHook", &V::OnDeferredStartHook, slot)
        .Method("OnUpdateHook", &V::OnUpdateHook, slot)
        .Method("OnUpdate2Hook", &V::OnUpdate2Hook, slot)
        .Method("IsOn", &V::IsOn)
        .Method("GetPower", &V::GetPower)
        .Method("GetPowerLevel", &V::GetPowerLevel)
        .Method("IsHolding", &V::IsHolding)
        .Method("GetHoldFactor", &V::GetHoldFactor)
        .Method("GetToyId", &V::GetToyId)
        .Method("AreEffectorsActive", &V::AreEffectorsActive)
        .Method("GetStreamAngle", &V::GetStreamAngle)
        .Method("GetHeightFactor", &V::GetHeightFactor)
        .Method("GetStampTime", &V::GetStampTime)
        .Method("OffsetAlongNozzle", &V::OffsetAlongNozzle)
        .Method("IsCameraAtFirstStation", &V::IsCameraAtFirstStation)
        .Method("ObstacleFactor", &V::ObstacleFactor)
        .Method("OnGrabbed", &V::OnGrabbed)
        .Method("OnReleased", &V::OnReleased)
        .Method("OnDragBegin", &V::DragBegan, slot)
        .Method("OnDragUpdate", &V::DragMoved, slot)
        .Method("OnDragEnd", &V::DragEnded, slot)
        .Method("UpdatePresentation", &V::UpdatePresentation)
        .Method("UpdatePhysics", &V::UpdatePhysics)
        .Method("Drop", &V::Drop)
        .Method("StampTime", &V::StampTime)
        .Method("Grab", &V::Grab)
        .Method("ReelIn", &V::ReelIn)
        .Method("Release", &V::Release)
        .Method("PlayPickUpSound", &V::PlayPickUpSound)
        .Method("PlayEjectSound", &V::PlayEjectSound);
}
} // namespace Game
