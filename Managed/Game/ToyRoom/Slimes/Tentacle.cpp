/*
 * Bends a chain of bones from a slime toward a toy, holds on there, and hands out such arms from a
 * pool. Reach names a collider to stretch for, Attach adds a held toy and its joint, and Release
 * or Retract ends that. Step runs on each update, turns this shared state into one reach point,
 * and BendSegments lays the bones toward it from the root outward, so the segments must be built
 * before the first step. The tip module scales the tip by the same target and keeps the blend that
 * IsTipAttached reads. The factory prepares one template, clones it for the pool and keeps one
 * tinted material per slime kind.
 */
#include "Managed/Game/ToyRoom/Slimes/Tentacle.h"

#include <cmath>

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ObjectPool.h"
#include "Managed/Game/Helpers/CurveTypes.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeManager.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeModules.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeMonster.h"
#include "Managed/Game/ToyRoom/ToyRoomAudio.h"
#include "Managed/Game/ToyRoom/Toys/Toy.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Mesh.h"
#include "Managed/VelmoEngine/Physics2DApi.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Time;
using VelmoEngine::Transform;
using VelmoEngine::Vector2;
using VelmoEngine::Vector3;
namespace Generic = VelmoEngine::Generic;

// ---- TentacleSegment ---------------------------------------------------------------------

TentacleSegment* TentacleSegment::New(Transform* root, Transform* bone, float t)
{
    TentacleSegment* s = xentra_new<TentacleSegment>();
    if (!s)
        xentra_raise_out_of_memory();
    s->bone = Required(bone);
    // The chain runs through siblings: the first child hangs on its parent and a later child on
    // the sibling before it. The root, or a bone without a parent, is its own previous, which
    // gives it a zero offset and an identity rest rotation.
    Transform* parent = bone->get_parent();
    if (!Object::op_Implicit(parent) || bone == root)
        s->previous = bone;
    else if (bone->GetSiblingIndex() == 0)
        s->previous = parent;
    else
        s->previous = parent->GetChild(bone->GetSiblingIndex() - 1);
    Vector3 offset = s->previous->InverseTransformPoint(bone->get_position());
    // The rest offset must point along the previous bone's forward axis, since that axis is what
    // BendSegments turns toward the reach point. A bone modelled at z -0.3 is therefore kept at
    // 0.3 ahead.
    offset.z = std::fabs(offset.z);
    s->restOffset = offset;
    s->restRotation = Quaternion::Inverse(s->previous->get_rotation()) * bone->get_rotation();
    s->restScale = bone->get_localScale();
    s->t = t;
    return s;
}

// ---- TentacleTipModule -------------------------------------------------------------------

void TentacleTipModule::OnBeginHook()
{
    BehaviourModule::OnBeginHook();
    baseScale = tipScale = Required(tipTransform)->get_localScale();
    fadeDuration = CurveGetEndTime(fadeCurve);
    pulseDuration = Required(pulseShape)->get_Duration();
}

// A negative time means not running, here and for the fade. A pulse already running is left alone,
// while one started during a fade cancels the fade.
void TentacleTipModule::StartPulse()
{
    if (pulseTime < 0.0f)
    {
        pulseTime = 0.0f;
        fadeTime = -1.0f;
    }
}

// Asks for the end of a pulse. The fade's clock stands still while the pulse runs, and Update
// moves on to the fade once the pulse has played for its full duration.
void TentacleTipModule::StartFade()
{
    if (fadeTime < 0.0f)
        fadeTime = 0.0f;
}

// Moves the tip's scale toward its target shape and adds the pulse on top. The last argument
// multiplies the smoothed scale but not the pulse; Step uses it to shrink the tip while the arm
// retracts.
void TentacleTipModule::Update(Transform* target, bool animate, float scale)
{
    const float dt = Time::get_deltaTime();
    float b = 0.0f;
    if (Object::op_Implicit(target))
    {
        // b grows with the gap between target and tip and is 1 at a gap of 0.1, so a gap of 0.05
        // gives half the stretch. Without a target it stays 0, which makes the wanted scale the
        // base scale whatever the blend is.
        b = Mathf::Lerp(0.0f, 1.0f, Vector3::Distance(target->get_position(), Required(tipTransform)->get_position()) / 0.1f);
        // The blend takes 0.1 s to fill with a target and 0.05 s to empty without one.
        reachBlend = Mathf::MoveTowards(reachBlend, 1.0f, 10.0f * dt);
    }
    else
        reachBlend = Mathf::MoveTowards(reachBlend, 0.0f, 20.0f * dt);
    // The snap used by an unanimated Attach: a full blend makes IsTipAttached true at once, and
    // the scale is left for the next animated update.
    if (!animate)
    {
        reachBlend = 1.0f;
        return;
    }
    const Vector3 want = Vector3::Lerp(baseScale, baseScale + Vector3{0.1f, 0.1f, -0.2f} * b, reachBlend);
    Vector3 offset{};
    if (pulseTime >= 0.0f)
    {
        pulseTime += dt;
        const Vector2 v = Required(pulseShape)->Evaluate(pulseTime, 1.0f);
        // The shape's y drives both the width and the depth, its x the height. The vector is kept
        // in a field because the fade scales the last one down after the pulse has stopped.
        pulseVector = Vector3{v.y, v.x, v.y};
        offset = offset + pulseVector;
        // Without a requested fade the pulse goes on past its duration. With one, this hands over,
        // and the fade branch starts on the next update.
        if (fadeTime >= 0.0f && pulseTime > pulseDuration)
            pulseTime = -1.0f;
    }
    else if (fadeTime >= 0.0f)
    {
        fadeTime += dt;
        offset = offset + pulseVector * CurveEvaluate(fadeCurve, fadeTime);
        if (fadeTime > fadeDuration)
            pulseTime = fadeTime = -1.0f;
    }
    if (Object::op_Implicit(tipTransform))
    {
        // Only the eased scale is stored. Adding the pulse to it would feed the offset into the
        // next frame's easing and let it build up.
        tipScale = Vector3::Lerp(tipScale, want, dt * 10.0f);
        tipTransform->set_localScale(tipScale * scale + offset);
    }
}

// ---- Tentacle ----------------------------------------------------------------------------

void Tentacle::Ctor() { extension = 1.0f; springRestDistance = anchorRestDistance = -1.0f; }

void Tentacle::OnInitHook()
{
    ModularBehaviour::OnInitHook();
    GetOrAddModule(tip);
}

// The base class begins first, then the bones are measured in the pose they have at that moment.
void Tentacle::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    BuildSegments();
}

void Tentacle::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    Step();
}

// This member hides the free function of the same name inside Tentacle, so the class's methods
// have to write Game::Required for the checked access to other objects.
TentacleTipModule* Tentacle::Required() { return Game::Required(tip); }

// Makes one segment for the root and one per bone, then turns the chain to its resting aim. The
// factory also calls it for a clone that has no segments yet.
void Tentacle::BuildSegments()
{
    Transform* root = Transform::Of(this);
    const int32_t n = static_cast<int32_t>(bones.Length());
    segments = XentraArrayRef<TentacleSegment*>{xentra_array_new(XentraClassBinding<TentacleSegment>::klass, n + 1)};
    if (!segments)
        xentra_raise_out_of_memory();
    segments.At(0) = TentacleSegment::New(root, root, 0.0f);
    visual = root->get_childCount() > 0 ? root->GetChild(0)->get_gameObject() : nullptr;
    // The divisor is n - 1, so the last bone that still bends gets exactly 1. With five bones t is
    // 0.25, 0.5, 0.75, 1 and 1.25; the 1.25 belongs to the last segment, for which BendSegments
    // does not read the follow curve.
    for (int32_t i = 0; i < n; ++i)
        segments.At(i + 1) = TentacleSegment::New(root, bones.At(i), static_cast<float>(i + 1) / static_cast<float>(n - 1));
    const Vector3 aim = root->get_position() + Vector3::backVector * 0.2f;
    // The rotations taken in New belong to the pose before this turn, so they are measured again.
    // Going from the root outward means the previous segment has already been turned when its
    // follower is compared with it.
    for (int32_t i = 0; i <= n; ++i)
    {
        TentacleSegment* s = segments.At(i);
        s->bone->set_rotation(Quaternion::LookRotation(aim - s->bone->get_position(), Vector3::upVector));
        s->restRotation = Quaternion::Inverse(s->previous->get_rotation()) * s->bone->get_rotation();
    }
    Required()->tentacle = this;
}

// Finds the point the arm aims at on a target r, seen from the arm's root p. A slime has offset 0
// and is aimed at in its centre; for other toys the point is moved toward the arm and, where a ray
// hits the collider, set on its surface.
Vector3 Tentacle::ReachPointFor(Transform* r, Vector3 p)
{
    float e = reachOffset;
    if (e != 0.0f)
    {
        if (Object::op_Implicit(reachTarget))
        {
            Vector2 s;
            if (auto* box = Generic::As<VelmoEngine::BoxCollider2D>(reachTarget))
                s = box->get_size();
            else if (auto* capsule = Generic::As<VelmoEngine::CapsuleCollider2D>(reachTarget))
                s = capsule->get_size();
            else
            {
                const Vector3 size = reachTarget->get_bounds().get_size();
                s = Vector2{size.x, size.y};
            }
            // A round or square toy is caught on its near side, a long one
            // at its middle.
            e = std::fabs(s.x / s.y - 1.0f) > 0.5f ? 0.0f : e * s.get_magnitude() * 0.7f;
        }
        else
            e *= 0.2f;
    }
    const Vector3 rp = r->get_position();
    Vector3 point = rp + Vector3::NormalizeVector(p - rp) * e;
    if (e > 0.0f && Object::op_Implicit(reachTarget))
    {
        // Before the grab the surface point is searched anew on each call and remembered in local
        // space. Once a toy is held the remembered point is used instead, so the grip turns and
        // moves with the toy rather than sliding along its surface.
        if (!Object::op_Implicit(heldToy))
        {
            const Vector3 toward = Transform::Of(reachTarget)->get_position() - p;
            const Vector2 dir = Vector2{toward.x, toward.y}.get_normalized();
            // The hit buffer is made on first need and kept, so a reaching arm does not allocate
            // on every frame. Its length has to match the limit of 5 in the loop below.
            if (!reachHits)
                reachHits = XentraArrayRef<VelmoEngine::RaycastHit2D>{xentra_array_new(XentraClassOf<VelmoEngine::RaycastHit2D>::Get(), 5)};
            if (!reachHits)
                xentra_raise_out_of_memory();
            XentraArrayRef<VelmoEngine::RaycastHit2D> hits = reachHits;
            // The ray is 5 long, while Step gives up targets farther than 4, so it spans the whole
            // way to the centre of a target in reach. Hits on other colliders are skipped.
            const int32_t count = VelmoEngine::Physics2D::RaycastNonAlloc(Vector2{p.x, p.y}, dir, hits.Get(), 5.0f);
            for (int32_t i = 0; i < count && i < 5; ++i)
            {
                if (hits.At(i).m_Collider != reachTarget)
                    continue;
                // The point goes 0.05 past the surface into the toy. Its z stays that of the first
                // estimate, because the hit is flat.
                const Vector2 at = hits.At(i).m_Point + dir * 0.05f;
                point = Vector3{at.x, at.y, point.z};
                localGrabPoint = Transform::Of(reachTarget)->InverseTransformPoint(point);
                break;
            }
        }
        else
            point = Transform::Of(heldToy)->TransformPoint(localGrabPoint);
    }
    return point;
}

// Advances the arm by one frame: settle what it aims at, move the reach point there, update the
// tip, check the grip, bend the bones, then show or hide the visual. The order matters, since the
// grip test and the bones use this frame's reach point.
void Tentacle::Step()
{
    if (!initialised)
    {
        if (Object::op_Implicit(visual))
            visual->SetActive(false);
        extension = 0.0f;
        initialised = true;
    }
    const Vector3 p = Transform::Of(this)->get_position();
    // The step is capped at a fifteenth of a second so that a long frame does not throw the arm
    // across the room. At the cap the attach blend still moves only two thirds of the way.
    const float dt = Mathf::Min(Time::get_deltaTime(), 0.06666667f);
    Transform* r = nullptr;
    if (isHolding)
    {
        // The joint or the body at its other end can be destroyed from outside. The arm then
        // forgets the hold quietly: no release sound is played and the toy is not told from here.
        if (!Object::op_Implicit(holdJoint) || !Object::op_Implicit(holdJoint->get_connectedBody()))
        {
            reachTarget = nullptr;
            heldToy = nullptr;
            holdJoint = nullptr;
            reachStartTime = -42.0f;
            attached = isHolding = false;
        }
        else
            r = Transform::Of(holdJoint->get_connectedBody());
    }
    else if (Object::op_Implicit(reachTarget))
    {
        r = Transform::Of(reachTarget);
        // A reach ends after its timeout or beyond 4 units. r stays set for this frame, so the
        // reach point is computed once more without the collider, and the arm begins to draw in on
        // the next frame.
        if (reachTimeout < Time::get_time() - reachStartTime || Vector3::Distance(r->get_position(), p) > 4.0f)
            reachTarget = nullptr;
    }
    float turnSpeed = 0.2f;
    float scaleSpeed = 0.01f;
    Vector3 point;
    if (r)
    {
        // A holding arm turns more slowly than a reaching one, 0.5 against 1.5, but adapts its
        // thickness faster, 3.5 against 0.5.
        turnSpeed = isHolding ? 0.5f : 1.5f;
        scaleSpeed = isHolding ? 3.5f : 0.5f;
        point = ReachPointFor(r, p);
        extension = 1.0f;
    }
    else
    {
        // With nothing to reach, a full arm draws in within 1 s, or 0.5 s when retracting, and
        // aims just in front of its root. MoveTowards lands exactly on 0, which the comparisons
        // with 0 below depend on.
        extension = Mathf::MoveTowards(extension, 0.0f, dt * (retracting ? 2.0f : 1.0f));
        point = Vector3{p.x, p.y, p.z - 0.2f};
    }
    // An attached arm sticks to its point without lag; otherwise the point glides there.
    reachPoint = attached ? point : Vector3::Slerp(reachPoint, point, dt * 20.0f);
    const float follow = retracting ? 0.2f : turnSpeed;
    attachBlend = Mathf::Lerp(attachBlend, attached ? 1.0f : 0.0f, dt * 10.0f);
    const float u = retracting ? Mathf::Lerp(1.0f, 0.0f, retractTime / 0.1f) : 1.0f;
    Required()->Update(r, true, u);
    // An animated grab counts as attached only when the tip has come within 0.16 of the reach
    // point. The flag stays set until the hold ends.
    if (Object::op_Implicit(heldToy) && !attached)
        attached = Vector3::Distance(Game::Required(tip->tipTransform)->get_position(), reachPoint) < 0.16f;
    if (extension != 0.0f)
    {
        // An arm stretched past 3 units asks the toy to end the hold, rather than clearing its own
        // fields, so the toy's side of the hold is involved too.
        if (Vector3::Distance(reachPoint, p) > 3.0f && Object::op_Implicit(heldToy))
            heldToy->RemoveHold(owner, this, false);
        BendSegments(p, dt, follow, scaleSpeed);
    }
    const bool shown = extension != 0.0f;
    // The visual is switched only when the state changes. For a retracting arm that change is also
    // the end of the retreat, where it is deactivated and taken off its parent.
    if (shown != visible)
    {
        if (Object::op_Implicit(visual))
            visual->SetActive(shown);
        visible = shown;
        if (retracting)
        {
            Hide();
            retracting = false;
        }
    }
    else if (retracting)
        retractTime += Time::get_deltaTime();
}

// Lays out the chain for this frame. It must run from the root outward, because each later segment
// takes its position and starting rotation from a previous one that has already been moved.
void Tentacle::BendSegments(Vector3 p, float dt, float follow, float scaleSpeed)
{
    const float length = Vector3::Distance(reachPoint, p);
    // Thickness follows the arm's length through the curve, and falls to 0 within 0.2 s of a
    // retreat.
    const float depth = CurveEvaluate(thicknessCurve, length) * (retracting ? Mathf::Lerp(1.0f, 0.0f, retractTime / 0.2f) : 1.0f);
    const float scaleRate = dt * 15.0f * (retracting ? 5.5f : scaleSpeed);
    const int32_t last = static_cast<int32_t>(segments.Length()) - 1;
    SlimeManager* manager = RoomSlimeManager();
    for (int32_t i = 0; i <= last; ++i)
    {
        TentacleSegment* s = segments.At(i);
        Vector3 v = s->bone->get_position();
        if (i > 0)
        {
            v = s->previous->TransformPoint(s->restOffset);
            s->bone->set_position(v);
        }
        Vector3 d = reachPoint - v;
        // A segment lying exactly on the reach point has no direction to look in, so it takes the
        // resting one.
        if (Vector3::SqrMagnitude(d) == 0.0f)
            d = Vector3::backVector;
        const Quaternion look = Quaternion::LookRotation(d, Vector3::upVector);
        const Quaternion rot = s->previous->get_rotation();
        // Starting from the stored rotation relative to the previous segment lets the bend carry
        // over between frames; the slerp then corrects it a little toward the reach point. The
        // last segment skips that and keeps its angle to the one before.
        Quaternion turned = rot * s->restRotation;
        if (i != last)
            turned = Quaternion::Slerp(turned, look, follow * dt * CurveEvaluate(followCurve, s->t));
        s->restRotation = Quaternion::Inverse(rot) * turned;
        // While attached, the root swings with the manager's beat curve, 3 degrees for a curve
        // value of 1 at full blend. The later segments build on the root's rotation and follow the
        // swing.
        if (i == 0 && attached && Object::op_Implicit(manager))
            turned = turned * Quaternion::AngleAxis(CurveEvaluate(manager->beatCurve, Time::get_time()) * attachBlend * 3.0f, Vector3::rightVector);
        s->bone->set_rotation(turned);
        // Only the depth of the inner segments changes. The root and the last segment keep the
        // scale they have, so this does not compete with the tip module.
        if (i > 0 && i < last)
        {
            const Vector3 want{s->restScale.x, s->restScale.y, depth};
            s->bone->set_localScale(Vector3::Lerp(s->bone->get_localScale(), want, scaleRate));
        }
    }
}

// Each call with a target restarts the timeout. A null target keeps the current target and its
// start time, yet the offset and the timeout are still replaced.
void Tentacle::Reach(VelmoEngine::Collider2D* target, bool targetIsSlime, float timeout)
{
    reachOffset = targetIsSlime ? 0.0f : 1.0f;
    reachTimeout = timeout;
    if (target)
    {
        reachStartTime = Time::get_time();
        reachTarget = target;
    }
}

// Starts a hold with a joint made by the caller; the arm neither creates nor destroys it. With
// animate the tip still has to travel to the toy and Step attaches it later; without it the arm is
// attached at once and no sound is played.
void Tentacle::Attach(Toy* toy, VelmoEngine::Joint2D* joint, bool animate)
{
    heldToy = Game::Required(toy);
    holdJoint = joint;
    attached = !animate;
    // -1 marks a rest distance that does not apply, so at most one of the two is set. The spring
    // is tested first because a spring joint is an anchored joint as well.
    springRestDistance = anchorRestDistance = -1.0f;
    if (auto* spring = Generic::As<VelmoEngine::SpringJoint2D>(joint))
        springRestDistance = spring->get_distance();
    else if (auto* anchored = Generic::As<VelmoEngine::AnchoredJoint2D>(joint))
        anchorRestDistance = Vector2::Distance(anchored->get_connectedAnchor(), anchored->get_anchor());
    isHolding = true;
    holdDistance = Vector3::Distance(Transform::Of(this)->get_position(), Transform::Of(toy)->get_position());
    if (animate)
    {
        ToyRoomAudioSet* sounds = ToyRoomSounds();
        SoundPlay(sounds ? sounds->holdSound : nullptr, 0.0f, -1.0f, -1.0f);
        return;
    }
    Required()->Update(Transform::Of(toy), false, 1.0f);
    extension = 1.0f;
    // The zero timeout has no effect here, as Step checks it only while nothing is held. The call
    // is needed for the collider and the offset that ReachPointFor reads.
    Reach(Generic::As<VelmoEngine::Collider2D>(toy->mainChildComponent), toy->IsSlime(), 0.0f);
}

// Forgets the hold and leaves the joint itself to others. The extension is not touched, so the arm
// draws in over the following frames instead of vanishing.
void Tentacle::Release()
{
    attached = false;
    reachTarget = nullptr;
    isHolding = false;
    heldToy = nullptr;
    holdJoint = nullptr;
    ToyRoomAudioSet* sounds = ToyRoomSounds();
    SoundPlay(sounds ? sounds->unholdSound : nullptr, 0.0f, -1.0f, -1.0f);
}

// The present distance to the toy relative to that at Attach: a toy taken at 0.8 and now 1.2 away
// gives 1.5. It needs a held toy.
float Tentacle::GetStretch()
{
    return Vector3::Distance(Transform::Of(this)->get_position(), Transform::Of(Game::Required(heldToy))->get_position()) / holdDistance;
}

// Gives the hold x more length, adding to earlier calls, until RestoreJoint takes it back. Call it
// only during a hold, since Release clears the joint but not the rest distances tested here.
void Tentacle::Lengthen(float x)
{
    if (springRestDistance >= 0.0f)
    {
        auto* spring = Generic::CastTo<VelmoEngine::SpringJoint2D>(holdJoint);
        spring->set_distance(spring->get_distance() + x);
    }
    if (anchorRestDistance >= 0.0f)
    {
        auto* joint = Generic::CastTo<VelmoEngine::AnchoredJoint2D>(holdJoint);
        // Automatic anchors have to be off first, or the engine would work out the connected
        // anchor again and undo the move. An anchor at (0, 0) with its partner at (1, 0) and x 0.5
        // ends with the partner at (1.5, 0).
        joint->set_autoConfigureConnectedAnchor(false);
        const Vector2 a = joint->get_anchor();
        const Vector2 c = joint->get_connectedAnchor();
        joint->set_connectedAnchor(c + (c - a).get_normalized() * x);
    }
}

// Returns the joint to the length noted in Attach, however often it was lengthened. An anchored
// joint keeps its present direction and only its length is reset, before automatic anchors are
// switched on again. A destroyed joint is ignored.
void Tentacle::RestoreJoint()
{
    if (!Object::op_Implicit(holdJoint))
        return;
    if (auto* spring = Generic::As<VelmoEngine::SpringJoint2D>(holdJoint))
        spring->set_distance(springRestDistance);
    else if (auto* joint = Generic::As<VelmoEngine::AnchoredJoint2D>(holdJoint))
    {
        const Vector2 a = joint->get_anchor();
        joint->set_connectedAnchor(a + (joint->get_connectedAnchor() - a).get_normalized() * anchorRestDistance);
        joint->set_autoConfigureConnectedAnchor(true);
    }
}

// Writes the cluster to the held toy, not to the arm, and does nothing with empty hands. The cast
// is unchecked, so the argument has to be a SlimeCluster or null.
void Tentacle::SetCluster(XentraObject* cluster)
{
    if (Object::op_Implicit(heldToy))
        heldToy->cluster = static_cast<SlimeCluster*>(cluster);
}

bool Tentacle::IsHoldingTransform(Transform* t) { return Object::op_Implicit(heldToy) && Transform::Of(heldToy) == t; }

SlimeMonster* Tentacle::GetHeldToySlime() { return Object::op_Implicit(heldToy) ? heldToy->slime : nullptr; }

// Hands out the toy's own list and not a copy, so it changes as holds come and go.
XentraList* Tentacle::GetHeldToyHolders() { return Object::op_Implicit(heldToy) ? heldToy->holdingSlimes.Get() : nullptr; }

bool Tentacle::IsHeldToyHeldByPlayer() { return Object::op_Implicit(heldToy) && heldToy->IsHeldByPlayer(); }

bool Tentacle::IsOwnerHeldLong() { return Game::Required(Game::Required(owner)->touchModule)->IsHeldLong(); }

// True when something besides this arm's hold moves the toy: it is dragged, it is a slime that is
// itself busy, or the player holds it in a way that does not count this arm.
bool Tentacle::IsPulled()
{
    if (!Object::op_Implicit(heldToy))
        return false;
    if (heldToy->isDragged || (Object::op_Implicit(heldToy->slime) && heldToy->slime->IsBusy()))
        return true;
    return heldToy->IsHeldByPlayerExcept(this);
}

// Reads the tip's blend, which fills 0.1 s after a target appears, and not the distance to it. The
// attached flag is the one that tests distance.
bool Tentacle::IsTipAttached() { return Required()->reachBlend >= 0.99f; }

// Sets the shared material, so the renderers use the factory's one instance per kind and a later
// change to it shows on every arm of that kind.
void Tentacle::SetMaterial(VelmoEngine::Material* material)
{
    for (uint32_t i = 0; i < renderers.Length(); ++i)
        Game::Required(renderers.At(static_cast<int32_t>(i)))->set_sharedMaterial(material);
}

void Tentacle::Retract(Transform* parent)
{
    retracting = true;
    Transform* root = Transform::Of(this);
    root->SetParent(parent, true);
    retractTime = 0.0f;
    // The local position is measured under the new parent, hence after SetParent. An arm more than
    // 6 away is hidden at once, and so is one already drawn in, because Step would see no change
    // of visibility to end the retreat on.
    if (root->get_localPosition().get_magnitude() > 6.0f || extension == 0.0f)
        Hide();
}

// Taking the arm off its parent keeps it from moving with, or being destroyed with, an object it
// no longer serves.
void Tentacle::Hide()
{
    get_gameObject()->SetActive(false);
    retracting = false;
    Transform::Of(this)->SetParent(nullptr, true);
}

void Tentacle::Show() { get_gameObject()->SetActive(true); }

bool Tentacle::IsShown() { return get_gameObject()->get_activeSelf(); }

// ---- TentacleFactory ---------------------------------------------------------------------

void TentacleFactory::OnBeginHook()
{
    // The pool exists only in play mode. The template comes first because the pool's factory
    // method clones it.
    ModularBehaviour::OnBeginHook();
    if (!VelmoEngine::Application::get_isPlaying())
        return;
    PrepareTemplate();
    pool = ObjectPool<Tentacle>::New(3, 10, PoolFactory::Create(this, "CreateTentacle"));
}

// Replaces the template by a clone of itself and writes a gradient along the arm into the u
// coordinate of its meshes. The clone stands at z 0, since the world z of a vertex is read as its
// distance from the root.
void TentacleFactory::PrepareTemplate()
{
    templateTentacle = Generic::CastTo<Tentacle>(Object::Instantiate(Game::Required(templateTentacle), Vector3{0.0f, -42.0f, 0.0f}, Quaternion::identityQuaternion));
    XentraArrayRef<VelmoEngine::Renderer*> renderers =
        Generic::GetComponentsInChildren<VelmoEngine::Renderer>(templateTentacle->get_gameObject(), true);
    const uint32_t n = renderers.Length();
    if (n == 0)
        return;
    VelmoEngine::Bounds bounds = renderers.At(0)->get_bounds();
    for (uint32_t i = 1; i < n; ++i)
        bounds.EncapsulateBounds(renderers.At(static_cast<int32_t>(i))->get_bounds());
    const float depth = bounds.get_size().z;
    for (uint32_t i = 0; i < n; ++i)
    {
        VelmoEngine::Renderer* renderer = renderers.At(static_cast<int32_t>(i));
        VelmoEngine::MeshFilter* filter = Generic::GetComponent<VelmoEngine::MeshFilter>(static_cast<VelmoEngine::Component*>(renderer));
        if (!Object::op_Implicit(filter))
            continue;
        VelmoEngine::Mesh* mesh = filter->get_mesh();
        XentraArrayRef<Vector3> vertices = mesh->get_vertices();
        XentraArrayRef<Vector2> uv = mesh->get_uv();
        Transform* at = Transform::Of(renderer);
        const bool lastRenderer = i == n - 1;
        for (uint32_t j = 0; j < vertices.Length() && j < uv.Length(); ++j)
        {
            const Vector3 v = vertices.At(static_cast<int32_t>(j));
            // At a depth of 2, a vertex at world z 1 reads the curve at 0.5. The last renderer
            // uses its own z instead: -0.5 to 0.5 becomes 1 to 1.1, so it continues the curve past
            // the end of the arm.
            const float h = lastRenderer ? (v.z + 0.5f) * 0.1f + 1.0f : at->TransformPoint(v).z / depth;
            uv.At(static_cast<int32_t>(j)).x = CurveEvaluate(gradientCurve, h);
        }
        mesh->set_uv(uv);
    }
    templateTentacle->get_gameObject()->SetActive(false);
}

XentraObject* TentacleFactory::CreateTentacle()
{
    auto* arm = Generic::CastTo<Tentacle>(Object::Instantiate(Game::Required(templateTentacle), Vector3{0.0f, -666.0f, 0.0f}, Quaternion::identityQuaternion));
    // The template was left inactive and its clones start that way, so they have to be switched
    // on.
    arm->get_gameObject()->SetActive(true);
    // Waking builds the arm's segments; a clone that did not wake gets them here.
    if (!arm->segments)
        arm->BuildSegments();
    Transform::Of(arm)->SetParent(tentacleParent, true);
    return arm;
}

// Works only once the factory has begun in play mode, as the pool is made there.
Tentacle* TentacleFactory::TakeTentacle() { return Game::Required(pool)->Get(); }

// Runs on the first request for a material and not in the begin hook, because it needs the room's
// manager with its kinds and prototypes. Colours are read once; a prototype recoloured later does
// not change its entry.
void TentacleFactory::BuildKindMaterials()
{
    SlimeManager* manager = Game::Required(RoomSlimeManager());
    const int32_t n = static_cast<int32_t>(manager->kinds.Length());
    kindMaterials = XentraArrayRef<KindMaterial*>{xentra_array_new(XentraClassBinding<KindMaterial>::klass, n)};
    if (!kindMaterials)
        xentra_raise_out_of_memory();
    for (int32_t i = 0; i < n; ++i)
    {
        SlimeMonster* prototype = Game::Required(Game::Required(manager->kinds.At(i))->prototype);
        KindMaterial* entry = xentra_new<KindMaterial>();
        if (!entry)
            xentra_raise_out_of_memory();
        entry->kind = prototype->kind;
        entry->material = xentra_new<VelmoEngine::Material>();
        if (!entry->material)
            xentra_raise_out_of_memory();
        // A copy of the base material is tinted, so the kinds do not recolour each other or the
        // base.
        entry->material->CtorWithMaterial(Game::Required(baseMaterial));
        entry->material->set_color(prototype->colourA);
        kindMaterials.At(i) = entry;
    }
}

// Returns the first entry of that kind, or null for a kind the manager does not list.
VelmoEngine::Material* TentacleFactory::GetKindMaterial(int32_t kind)
{
    if (!kindMaterials)
        BuildKindMaterials();
    for (uint32_t i = 0; i < kindMaterials.Length(); ++i)
        if (kindMaterials.At(static_cast<int32_t>(i))->kind == kind)
            return kindMaterials.At(static_cast<int32_t>(i))->material;
    return nullptr;
}

// Must run before RegisterTentacleFields. The tip module and the tentacle get only their hooks
// here, as their fields name classes such as Toy and SlimeMonster that may not be declared yet.
void DeclareTentacleClasses(XentraImage* image)
{
    // Marks runtime state that is kept out of the saved data, unlike the fields registered without
    // it.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t serializable = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    XentraClassBuilder<TentacleSegment, XentraObject>(image, "", "TentacleSegment")
        .Field("bone", &TentacleSegment::bone)
        .Field("previous", &TentacleSegment::previous)
        .Field("restOffset", &TentacleSegment::restOffset)
        .Field("restRotation", &TentacleSegment::restRotation)
        .Field("restScale", &TentacleSegment::restScale)
        .Field("t", &TentacleSegment::t);
    XentraClassBuilder<TentacleTipModule, BehaviourModule>(image, "", "TentacleTipModule", serializable)
        .Constructor(&TentacleTipModule::Ctor)
        .Method("OnBeginHook", &TentacleTipModule::OnBeginHook, slot);
    XentraClassBuilder<Tentacle, ModularBehaviour>(image, "", "Tentacle")
        .Implements(PoolItemInterface())
        .Constructor(&Tentacle::Ctor)
        .Method("OnInitHook", &Tentacle::OnInitHook, slot)
        .Method("OnBeginHook", &Tentacle::OnBeginHook, slot)
        .Method("OnUpdateHook", &Tentacle::OnUpdateHook, slot)
        .Method("OnReleased", &Tentacle::OnReleased, slot)
        .Method("OnFirstUpdate", &Tentacle::OnFirstUpdate, slot)
        .Method("OnTaken", &Tentacle::OnTaken, slot)
        .Method("IsInUse", &Tentacle::IsInUse, slot);
    ObjectPool<Tentacle>::RegisterClass(image, "ObjectPool`1<Tentacle>");
    XentraClassBuilder<KindMaterial, XentraObject>(image, "", "KindMaterial", serializable)
        .Field("kind", &KindMaterial::kind)
        .Field("material", &KindMaterial::material);
    // Comes last because its fields name the tentacle, its pool and KindMaterial. The registered
    // name of the template differs from the C++ member, as template is a keyword.
    XentraClassBuilder<TentacleFactory, ModularBehaviour>(image, "", "TentacleFactory")
        .Field("tentacleParent", &TentacleFactory::tentacleParent)
        .Field("template", &TentacleFactory::templateTentacle)
        .Field("gradientCurve", &TentacleFactory::gradientCurve)
        .Field("baseMaterial", &TentacleFactory::baseMaterial)
        .Field("kindMaterials", &TentacleFactory::kindMaterials, state)
        .Field("pool", &TentacleFactory::pool, state)
        .Method("OnBeginHook", &TentacleFactory::OnBeginHook, slot)
        .Method("CreateTentacle", &TentacleFactory::CreateTentacle)
        .Method("TakeTentacle", &TentacleFactory::TakeTentacle)
        .Method("GetKindMaterial", &TentacleFactory::GetKindMaterial);
}

// Reopens the two classes through their bindings, so they must have been declared, as must the
// classes their fields name.
void RegisterTentacleFields()
{
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<TentacleTipModule, BehaviourModule>(XentraClassBinding<TentacleTipModule>::klass)
        .Field("tipTransform", &TentacleTipModule::tipTransform)
        .Field("tentacle", &TentacleTipModule::tentacle, state)
        .Field("pulseShape", &TentacleTipModule::pulseShape)
        .Field("fadeCurve", &TentacleTipModule::fadeCurve)
        .Field("pulseTime", &TentacleTipModule::pulseTime, state)
        .Field("fadeTime", &TentacleTipModule::fadeTime, state)
        .Field("fadeDuration", &TentacleTipModule::fadeDuration, state)
        .Field("pulseDuration", &TentacleTipModule::pulseDuration, state)
        .Field("pulseVector", &TentacleTipModule::pulseVector, state)
        .Field("baseScale", &TentacleTipModule::baseScale, state)
        .Field("reachBlend", &TentacleTipModule::reachBlend, state)
        .Field("tipScale", &TentacleTipModule::tipScale, state)
        .Method("StartPulse", &TentacleTipModule::StartPulse)
        .Method("StartFade", &TentacleTipModule::StartFade)
        .Method("IsArrived", &TentacleTipModule::IsArrived)
        .Method("Update", &TentacleTipModule::Update);
    XentraClassBuilder<Tentacle, ModularBehaviour>(XentraClassBinding<Tentacle>::klass)
        .Field("bones", &Tentacle::bones)
        .Field("tip", &Tentacle::tip)
        .Field("renderers", &Tentacle::renderers)
        .Field("owner", &Tentacle::owner, state)
        .Field("heldToy", &Tentacle::heldToy, state)
        .Field("holdJoint", &Tentacle::holdJoint, state)
        .Field("isHolding", &Tentacle::isHolding, state)
        .Field("visual", &Tentacle::visual, state)
        .Field("followCurve", &Tentacle::followCurve)
        .Field("thicknessCurve", &Tentacle::thicknessCurve)
        .Field("segments", &Tentacle::segments, state)
        .Field("reachTarget", &Tentacle::reachTarget, state)
        .Field("reachTimeout", &Tentacle::reachTimeout, state)
        .Field("reachStartTime", &Tentacle::reachStartTime, state)
        .Field("reachOffset", &Tentacle::reachOffset, state)
        .Field("visible", &Tentacle::visible, state)
        .Field("extension", &Tentacle::extension, state)
        .Field("holdDistance", &Tentacle::holdDistance, state)
        .Field("springRestDistance", &Tentacle::springRestDistance, state)
        .Field("anchorRestDistance", &Tentacle::anchorRestDistance, state)
        .Field("retracting", &Tentacle::retracting, state)
        .Field("retractTime", &Tentacle::retractTime, state)
        .Field("reachPoint", &Tentacle::reachPoint, state)
        .Field("initialised", &Tentacle::initialised, state)
        .Field("attached", &Tentacle::attached, state)
        .Field("attachBlend", &Tentacle::attachBlend, state)
        .Field("localGrabPoint", &Tentacle::localGrabPoint, state)
        .Field("reachHits", &Tentacle::reachHits, state)
        .Method("Hide", &Tentacle::Hide)
        .Method("OnPoolUpdate", &Tentacle::OnPoolUpdate)
        .Method("Show", &Tentacle::Show)
        .Method("IsShown", &Tentacle::IsShown)
        .Method("Reach", &Tentacle::Reach)
        .Method("Attach", &Tentacle::Attach)
        .Method("Release", &Tentacle::Release)
        .Method("GetStretch", &Tentacle::GetStretch)
        .Method("Lengthen", &Tentacle::Lengthen)
        .Method("RestoreJoint", &Tentacle::RestoreJoint)
        .Method("IsPulled", &Tentacle::IsPulled)
        .Method("IsTipAttached", &Tentacle::IsTipAttached)
        .Method("SetMaterial", &Tentacle::SetMaterial)
        .Method("Retract", &Tentacle::Retract);
}
} // namespace Game
