/*
 * Two spring effects stepped by the engine. SpringJiggle lets a tip lag behind a point fixed to
 * its transform and aims the transform at that tip; once told to stop, it eases back to rest and
 * disables itself until SetJiggling wakes it. DanglingChain builds points and sticks from its
 * links, then in each fixed step places the end by its attach target, steps the points, tightens
 * the sticks and turns the links. FixedStep does nothing until Build has made the points, while
 * MoveEnd and Release raise a null reference without them.
 */
#include "Managed/Game/Effects/Springs.h"

#include "Managed/Game/Core/RequiredObject.h"

#include <cmath>

#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Helpers/Verlet.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

// ---- SpringJiggle ------------------------------------------------------------------

Vector3 SpringJiggle::TargetPoint()
{
    // TransformDirection applies rotation but not scale, so the squash that Jiggle writes to the
    // local scale does not shift the target.
    Transform* own = Transform::Of(this);
    return own->get_position() + own->TransformDirection(localOffset * offsetLength);
}

void SpringJiggle::Start()
{
    restAnchor = tip = TargetPoint();
    // Jiggle uses stiffness as the share of the gap pulled in per axis, so it is held to 0 to 1;
    // above 1 the pull alone would overshoot the target.
    stiffness = Vector3{Mathf::Clamp01(stiffness.x), Mathf::Clamp01(stiffness.y), Mathf::Clamp01(stiffness.z)};
    Transform* own = Transform::Of(this);
    restLocalRotation = own->get_localRotation();
    lastRotation = own->get_rotation();
}

void SpringJiggle::SetJiggling(bool on, Vector3 scale)
{
    // The given scale is where EaseToRest will settle. Turning off leaves the component enabled,
    // because the easing needs its Updates; turning on has to undo the disabling that ends it.
    restScale = scale;
    jiggling = on;
    if (on && !get_enabled())
        set_enabled(true);
}

void SpringJiggle::RestoreLocalRotationAndAnchor()
{
    Transform* own = Transform::Of(this);
    own->set_localRotation(restLocalRotation);
    lastRotation = own->get_rotation();
    tip = TargetPoint();
}

void SpringJiggle::Jiggle()
{
    Transform* own = Transform::Of(this);
    own->set_rotation(Quaternion{0.0f, 0.0f, 0.0f, 0.0f});
    const Vector3 target = TargetPoint();
    // On one axis, with a gap of 1, stiffness 0.2, mass 0.5 and damping 0.25, the force is 0.2,
    // the acceleration 0.4, and from standstill the velocity becomes 0.3. The tip then moves 0.5,
    // as the force is added to the step too. Mass must not be zero.
    force = Vector3::Scale(target - tip, stiffness);
    acceleration = force / mass;
    velocity = velocity + acceleration * (1.0f - damping);
    tip = tip + (velocity + force);
    Transform* parent = Required(own->get_parent());
    own->LookAt(tip, parent->get_rotation() * upAxis);
    const Quaternion desired = own->get_rotation() * Quaternion::EulerVector(rotationOffset);
    // The share of the turn is deltaTime times 20, so 0.4 at 0.02 s. The blend starts from the
    // stored lastRotation, since the transform's own rotation was overwritten above to take the
    // aim.
    lastRotation = Quaternion::Slerp(lastRotation, desired, VelmoEngine::Time::get_deltaTime() * 20.0f);
    own->set_rotation(lastRotation);
    lastRotation = own->get_rotation();
    if (squashEnabled)
    {
        const float d = Vector3::Magnitude(tip - target);
        // An axis with a non-zero offset stretches and the others narrow: with d at 0.5 and both
        // factors at 0.2, the scales are 1.1 and 0.9.
        auto axis = [&](float offset) { return offset != 0.0f ? 1.0f + d * stretchFactor : 1.0f - d * squashFactor; };
        own->set_localScale(Vector3{axis(localOffset.x), axis(localOffset.y), axis(localOffset.z)});
    }
    if (drawDebug)
    {
        const Vector3 p = own->get_position();
        VelmoEngine::Debug::DrawRayColored(p, own->TransformDirection(localOffset), VelmoEngine::Color::get_blue());
        VelmoEngine::Debug::DrawRayColored(p, upAxis, VelmoEngine::Color::get_green());
        VelmoEngine::Debug::DrawRayColored(target, Vector3{0.0f, 0.2f, 0.0f}, VelmoEngine::Color::get_yellow());
        VelmoEngine::Debug::DrawRayColored(tip, Vector3{0.0f, 0.2f, 0.0f}, VelmoEngine::Color::get_red());
    }
}

// Both moves run at constant speed, 10 scale units and 10 degrees a second, so a 30 degree lean
// takes 3 seconds. They stop on their goals without overshooting, which lets the closing test
// succeed and end the Updates.
void SpringJiggle::EaseToRest()
{
    Transform* own = Transform::Of(this);
    const float dt = VelmoEngine::Time::get_deltaTime();
    const Vector3 scale = Vector3::MoveTowards(own->get_localScale(), restScale, dt * 10.0f);
    own->set_localScale(scale);
    const Quaternion rotation = Quaternion::RotateTowards(own->get_localRotation(), restLocalRotation, dt * 10.0f);
    own->set_localRotation(rotation);
    if (scale == restScale && Quaternion::op_Equality(rotation, restLocalRotation))
        set_enabled(false);
}

void SpringJiggle::Step()
{
    if (jiggling)
        Jiggle();
    else
        EaseToRest();
}

// ---- DanglingChain -----------------------------------------------------------------

Transform* DanglingChain::Holder()
{
    if (!links || links.Count() == 0)
        RaiseNullReference();
    return Required(Required(links.At(0))->get_parent());
}

void DanglingChain::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    Build();
}

void DanglingChain::Build()
{
    if (!links)
        RaiseNullReference();
    const int32_t n = links.Count();
    if (n == 0)
        return;
    points = XentraArrayRef<VerletPoint*>{xentra_array_new(XentraClassBinding<VerletPoint>::klass, static_cast<uint32_t>(n))};
    for (int32_t i = 0; i < n; ++i)
    {
        VerletPoint* p = VerletPoint::New();
        p->pointTransform = Required(links.At(i));
        p->previousPosition = p->restPosition = p->pointTransform->get_position();
        // The last point weighs five times the others, so a pointMass of 0.2 gives it 1.0; a
        // single link counts as the last.
        p->massFactor = pointMass * (i == n - 1 ? 5.0f : 1.0f);
        points.Data()[i] = p;
    }
    points.At(0)->PinLocal(points.At(0)->restPosition);
    topStart = holderRest = points.At(0)->restPosition;
    endStart = points.At(n - 1)->restPosition;
    // One stick fewer than points: stick j - 1 joins points j - 1 and j, and FixedStep relies on
    // that match to find the link to turn.
    sticks = XentraArrayRef<VerletStick*>{xentra_array_new(XentraClassBinding<VerletStick>::klass, static_cast<uint32_t>(n - 1))};
    float length = 0.0f;
    for (int32_t j = 1; j < n; ++j)
    {
        VerletStick* s = VerletStick::New(points.At(j - 1), points.At(j));
        s->restLength = Vector3::Distance(s->pointA->restPosition, s->pointB->restPosition);
        length += s->restLength;
        sticks.Data()[j - 1] = s;
    }
    lengthFactor = length * lengthFactor;
    Holder()->SetParent(nullptr, true);
    if (Object::op_Implicit(attachTarget))
    {
        Transform* last = points.At(n - 1)->pointTransform;
        // The end's pose is stored relative to the target and FixedStep turns it back into world
        // space, so the end follows the target's moves and turns.
        attachLocalPoint = attachTarget->InverseTransformPoint(last->get_position());
        attachLocalRotation = Quaternion::Inverse(attachTarget->get_rotation()) * last->get_rotation();
    }
}

void DanglingChain::FixedStep()
{
    if (!points)
        return;
    if (Object::op_Implicit(attachTarget))
        MoveEnd(attachTarget->TransformPoint(attachLocalPoint), attachTarget->get_rotation() * attachLocalRotation);
    // How far the first link has been carried from its start, reversed: if it started at x 0 and
    // now stands at 0.7, each point gets -0.7.
    pointOffset = topStart - Required(links.At(0))->get_position();
    for (uint32_t i = 0; i < points.Length(); ++i)
    {
        VerletPoint* p = points.At(static_cast<int32_t>(i));
        p->positionOffset = pointOffset;
        p->Step(forceScale, gravityScale);
    }
    for (int32_t j = static_cast<int32_t>(sticks.Length()) - 1; j >= 0; --j)
        sticks.At(j)->Satisfy(stiffness);
    for (uint32_t j = 0; j < sticks.Length(); ++j)
    {
        VerletStick* s = sticks.At(static_cast<int32_t>(j));
        const Vector3 d = s->pointA->GetPosition() - s->pointB->GetPosition();
        // A link's up axis points away from the next link; two points in one spot give no
        // direction, so the rotation stays. The last link starts no stick, so MoveEnd turns it
        // instead.
        if (Vector3::Magnitude(d) > 0.0f)
            points.At(static_cast<int32_t>(j))->pointTransform->set_up(Vector3::NormalizeVector(d));
    }
}

void DanglingChain::MoveEnd(Vector3 position, Quaternion rotation)
{
    if (!points || points.Length() == 0)
        RaiseNullReference();
    const Vector3 d = position - endStart;
    // The holder takes 0.7 of the end's shift in x, all of it in z, and rises by 0.3 of the height
    // change whichever way that went: a shift of (1, -2, 0.5) gives (0.7, 0.6, 0.5).
    Holder()->set_position(holderRest + Vector3{d.x * 0.7f, Mathf::Max(0.0f, std::fabs(d.y) * 0.3f), d.z});
    VerletPoint* last = points.At(static_cast<int32_t>(points.Length()) - 1);
    Required(last->pointTransform)->set_rotation(rotation);
    last->PinWorld(position);
}

// Eases the holder by a share per call, 0.04 at a 0.02 s step, so returning takes repeated calls.
// While attachTarget is set, the next FixedStep pins the end again, so clear it first.
void DanglingChain::Release()
{
    if (!points || points.Length() == 0)
        RaiseNullReference();
    Transform* holder = Holder();
    holder->set_position(Vector3::Lerp(holder->get_position(), holderRest, VelmoEngine::Time::get_fixedDeltaTime() * 2.0f));
    points.At(static_cast<int32_t>(points.Length()) - 1)->Unpin();
}

void RegisterSpringEffectClasses(XentraImage* image)
{
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<SpringJiggle, VelmoEngine::MonoBehaviour>(image, "", "SpringJiggle")
        .Field("drawDebug", &SpringJiggle::drawDebug)
        .Field("restAnchor", &SpringJiggle::restAnchor, state)
        .Field("tip", &SpringJiggle::tip, state)
        .Field("localOffset", &SpringJiggle::localOffset)
        .Field("upAxis", &SpringJiggle::upAxis)
        .Field("rotationOffset", &SpringJiggle::rotationOffset)
        .Field("offsetLength", &SpringJiggle::offsetLength)
        .Field("stiffness", &SpringJiggle::stiffness)
        .Field("mass", &SpringJiggle::mass)
        .Field("damping", &SpringJiggle::damping)
        .Field("unusedDamping", &SpringJiggle::unusedDamping)
        .Field("jiggling", &SpringJiggle::jiggling, state)
        .Field("force", &SpringJiggle::force, state)
        .Field("acceleration", &SpringJiggle::acceleration, state)
        .Field("velocity", &SpringJiggle::velocity, state)
        .Field("squashEnabled", &SpringJiggle::squashEnabled)
        .Field("squashFactor", &SpringJiggle::squashFactor)
        .Field("stretchFactor", &SpringJiggle::stretchFactor)
        .Field("restLocalRotation", &SpringJiggle::restLocalRotation, state)
        .Field("restScale", &SpringJiggle::restScale, state)
        .Field("lastRotation", &SpringJiggle::lastRotation, state)
        .Method("Start", &SpringJiggle::Start, kXentraMethodPrivate)
        .Method("Update", &SpringJiggle::Step, kXentraMethodPrivate)
        .Method("SetJiggling", &SpringJiggle::SetJiggling)
        .Method("RestoreLocalRotationAndAnchor", &SpringJiggle::RestoreLocalRotationAndAnchor);
    // The engine calls FixedUpdate here and Update above by name, so those strings must keep its
    // spelling although the methods behind them are called FixedStep and Step.
    XentraClassBuilder<DanglingChain, ModularBehaviour>(image, "", "DanglingChain")
        .Field("links", &DanglingChain::links)
        .Field("topStart", &DanglingChain::topStart, state)
        .Field("holderRest", &DanglingChain::holderRest, state)
        .Field("endStart", &DanglingChain::endStart, state)
        .Field("attachTarget", &DanglingChain::attachTarget)
        .Field("attachLocalPoint", &DanglingChain::attachLocalPoint, state)
        .Field("attachLocalRotation", &DanglingChain::attachLocalRotation, state)
        .Field("stiffness", &DanglingChain::stiffness)
        .Field("forceScale", &DanglingChain::forceScale)
        .Field("pointMass", &DanglingChain::pointMass)
        .Field("gravityScale", &DanglingChain::gravityScale)
        .Field("lengthFactor", &DanglingChain::lengthFactor)
        .Field("pointOffset", &DanglingChain::pointOffset, state)
        .Field("points", &DanglingChain::points, state)
        .Field("sticks", &DanglingChain::sticks, state)
        .Method("OnBeginHook", &DanglingChain::OnBeginHook, slot)
        .Method("FixedUpdate", &DanglingChain::FixedStep, kXentraMethodPrivate)
        .Method("Build", &DanglingChain::Build)
        .Method("MoveEnd", &DanglingChain::MoveEnd)
        .Method("Release", &DanglingChain::Release);
}
} // namespace Game
