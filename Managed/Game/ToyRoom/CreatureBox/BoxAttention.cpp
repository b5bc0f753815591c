/*
 * Keeps creatures drifting in a ring around the box, shying away from fingers and drawn towards a
 * side that was touched. The module owns one follower per added creature and steps each on update
 * while the box's material module is active. A step first steers, turning touches, neighbours,
 * side attention and handle motion into a velocity, then moves, keeping the follower inside the
 * outer radius and choosing its depth. Followers read each other's positions from the shared list,
 * so those later in the list react to places already updated this frame. ReportTouchedSide feeds
 * the two side timers, whose level scales the attention pull.
 */
#include "Managed/Game/ToyRoom/CreatureBox/BoxAttention.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Helpers/GameMath.h"
#include "Managed/Game/ToyRoom/CreatureBox/BoxModules.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeModules.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeMonster.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Time;
using VelmoEngine::Transform;
using VelmoEngine::Vector2;
using VelmoEngine::Vector3;

namespace
{
// Steering and distances work in the xy plane; z is worked out separately, as depth, in Move.
Vector2 XY(Vector3 v) { return Vector2{v.x, v.y}; }

// Two followers closer than this are taken as one point: their separation
// weight 1 / ln(w / 0.85 + 1) has no finite value there.
constexpr float kSameSpot = 1e-5f;
} // namespace

// ---- the follower ------------------------------------------------------------------------

CreatureFollower* CreatureFollower::New(VelmoEngine::Component* creature, CreatureBox* box, CreatureAttentionModule* attention)
{
    CreatureFollower* f = xentra_new<CreatureFollower>();
    if (!f)
        xentra_raise_out_of_memory();
    f->body = Required(creature);
    f->bodyTransform = Transform::Of(creature->get_transform());
    f->box = box;
    f->attention = attention;
    f->position = f->bodyTransform->get_position();
    f->depth = f->position.z;
    // At most 0.9, because Move adds a swing of up to 0.1 and the sum should stay within 0 to 1.
    // The random start keeps followers from bobbing together.
    f->phase = VelmoEngine::Random::Range(0.0f, 0.9f);
    return f;
}

void CreatureFollower::Step()
{
    Steer();
    Move();
}

void CreatureFollower::Steer()
{
    const float dt = Time::get_deltaTime();
    BoxTouchModule* touch = Required(box->touchModule);
    // Only the first entries of touchPoints, one per held touch, are read, and the shorter length
    // bounds the loop.
    const int32_t count = std::min<int32_t>(touch->heldTouches.Count(), static_cast<int32_t>(touch->touchPoints.Length()));
    Vector2 out{};
    bool near = false;
    for (int32_t i = 0; i < count; ++i)
    {
        Vector2 away = XY(position - touch->touchPoints.Data()[i]);
        const float d = away.get_magnitude();
        if (d >= 1.2f)
            continue;
        out = out + away.get_normalized() * (CurveEvaluate(Required(attention->repelCurve), d) * 4.0f);
        near = true;
    }
    // A near finger replaces the old velocity instead of adding to it, so the follower turns away
    // at once. Several near fingers add up.
    if (near)
        velocity = Vector3{out.x, out.y, 0.0f};
    const float m = XY(velocity).get_magnitude();
    // Speed eases towards 0.1 and never quite stops the drift: at speed 1.0 and dt 0.02 it becomes
    // Lerp(1.0, 0.1, 0.08) = 0.928. A zero speed has no direction and would divide by zero, so it
    // gets scale 0.
    const float scale = m == 0.0f ? 0.0f : Mathf::Lerp(m, 0.1f, dt * 4.0f) / m;
    Vector2 v = XY(velocity) * scale;
    v = v + Flock() * (dt * 4.0f);
    Vector2 pull{};
    if (AttentionPull(&pull))
        v = v + pull;
    v = v + AvoidHandles();
    velocity.x = v.x;
    velocity.y = v.y;
    // A slow downward acceleration, added after the damping above.
    if (attention->followersSink)
        velocity.y += dt * -0.05f;
}

// Sums the directions to get away from, outward from the box and towards close neighbours, and
// returns their negated average. That pulls a follower back to the ring and apart from the others.
Vector2 CreatureFollower::Flock()
{
    const Vector3 centre = Transform::Of(box)->get_position();
    const float inner = attention->GetInnerRadius(), outer = attention->GetOuterRadius();
    Vector2 sum{};
    int32_t count = 0;
    Vector2 fromBox = XY(position - centre);
    const float d = fromBox.get_magnitude();
    if (d > inner)
    {
        // The pull back grows from 1 at the inner radius to 2 at the outer one; with radii 2.8 and
        // 3.2, a follower at 3.0 gets 1.5. Inside the inner radius there is none.
        sum = sum + fromBox.get_normalized() * Mathf::Lerp(1.0f, 2.0f, (d - inner) / (outer - inner));
        count = 1;
    }
    XentraListRef<CreatureFollower*> all = attention->followers;
    for (int32_t i = 0; i < all.Count(); ++i)
    {
        CreatureFollower* other = all.At(i);
        if (other == this)
            continue;
        Vector2 toOther = XY(other->position - position);
        const float w = toOther.get_magnitude();
        if (w >= 0.85f || w < kSameSpot)
            continue;
        // The weight rises as the gap closes: about 1.44 just under 0.85 and about 2.47 at half
        // that distance.
        sum = sum + toOther.get_normalized() * (1.0f / std::log(w / 0.85f + 1.0f));
        count += 1;
    }
    // With no neighbour and no pull back the sum is zero; the floor of 1 avoids dividing by zero.
    return -sum / static_cast<float>(std::max(count, 1));
}

// Returns false and leaves pull untouched when neither side is active. When both are, their pulls
// add up, each scaled by the same attention level.
bool CreatureFollower::AttentionPull(Vector2* pull)
{
    const bool a = attention->IsSideAActive(), b = attention->IsSideBActive();
    if (!a && !b)
        return false;
    const Vector3 centre = Transform::Of(box)->get_position();
    Vector2 offset = XY(position - centre);
    const float level = attention->GetAttentionLevel();
    Vector2 here = XY(position);
    *pull = Vector2{};
    if (a)
    {
        Vector2 toA = XY(attention->pointAPosition - centre);
        Vector2 tangent = RotateClockwise(offset).get_normalized();
        const float angle = Vector2::Angle(offset, toA);
        const float closeness = Mathf::Clamp01(1.0f - Vector2::Distance(here, XY(attention->pointAPosition)) * 0.125f);
        // Side A makes followers circle the box, fastest near point A. At 60 degrees from A and 4
        // units away this is 0.866 * 0.5 + 0.2 = 0.633; the 0.2 keeps even the far side moving.
        const float strength = Mathf::Clamp01(std::fabs(std::cos(angle * Mathf::Deg2Rad * 0.5f)) * closeness + 0.2f);
        *pull = *pull + (tangent * (strength * 0.5f) - offset.get_normalized() * 0.1f) * level;
    }
    if (b)
    {
        Vector2 dirB = XY(attention->pointBPosition - centre).get_normalized();
        Vector2 toB = XY(attention->pointBPosition - position).get_normalized();
        const float side = CrossSign(dirB, toB);
        // The sign flips across the line from the box through point B, so followers on either side
        // of it circle in opposite directions.
        Vector2 swirl = RotateClockwise(offset).get_normalized() * -side;
        const float angle = Vector2::Angle(toB, dirB);
        const float s = 1.0f - Vector2::Distance(here, XY(attention->pointBPosition)) * 0.125f;
        // Once the way to B is within 15 degrees of that line the follower heads straight for B;
        // otherwise it keeps circling. Both fade with the square of s, 0.25 at 4 units.
        if (angle < 15.0f)
            *pull = *pull + toB * (s * s * (Mathf::Clamp01(std::fabs(std::cos(angle * Mathf::Deg2Rad * 0.5f))) * (level * 0.8f)));
        else
            *pull = *pull + swirl * (s * s * level);
    }
    return true;
}

// Pushes against each handle's motion: in full up to 5 units away, by half at 5.5 and not at all
// from 6. Without handles the result is zero.
Vector2 CreatureFollower::AvoidHandles()
{
    BoxGrabHandlesModule* grab = Required(box->grabModule);
    XentraArrayRef<GrabHandle*> handles = grab->GetHandles();
    Vector2 result{};
    for (uint32_t i = 0; handles && i < handles.Length(); ++i)
    {
        GrabHandle* h = Required(handles.Data()[i]);
        const float d = Vector2::Distance(XY(position), XY(h->position));
        const float weight = Mathf::Clamp01(1.0f - (d - 5.0f));
        result = result + XY(h->GetMotion() * -weight);
    }
    return result;
}

void CreatureFollower::Move()
{
    const float dt = Time::get_deltaTime();
    Vector3 next = position + velocity * dt;
    const Vector3 c = Transform::Of(box)->get_position();
    const float outer = attention->GetOuterRadius();
    Vector3 down{0.0f, 0.1f, 0.0f};
    // A follower can be another kind of component; it then moves the same way but gets no skin
    // effects.
    SlimeMonster* slime = VelmoEngine::Generic::As<SlimeMonster>(body);
    SlimeSkinModule* skin = slime ? slime->skinModule : nullptr;
    if (Vector2::Distance(XY(c), XY(next)) >= outer)
    {
        // Put back on the circle, sliding on along it at the same speed in
        // the direction it was turning.
        Vector2 dir = XY(next - c).get_normalized();
        next = c + Vector3{dir.x, dir.y, 0.0f} * outer;
        Vector2 along = RotateClockwise(dir) * (CrossSign(dir, XY(velocity)) * velocity.get_magnitude());
        velocity = Vector3{along.x, along.y, 0.0f};
        if (skin)
            skin->Kick(Vector3{dir.x * 0.1f, dir.y * 0.1f, 0.0f});
        down = Vector3{dir.x * -0.3f, dir.y * -0.3f, 0.0f};
    }
    if (skin)
        skin->SetDownDirection(down);
    BoxTouchModule* touch = Required(box->touchModule);
    const float t = Time::get_time();
    // The swing takes four seconds there and back. A phase of 0.5 gives an input of 0.5 to 0.6 and
    // so a wave of 0.55 to 0.64.
    const float wave = Mathf::Lerp(0.1f, 1.0f, phase + Mathf::PingPong(t * 0.05f + phase, 0.1f));
    const float nearFinger = Mathf::Lerp(0.0f, -1.0f, 1.0f - Vector2::Distance(XY(touch->touchCentre), XY(next)) / 2.5f);
    // Near a finger the factor can drop below 0, which is why this lerp is unclamped. With offsets
    // 0.1 and -0.1, a wave of 0.55 gives -0.01; right at the touch centre with full blend it is
    // -0.45 and gives 0.19, past the first offset.
    const float targetZ = Mathf::LerpUnclamped(c.z + attention->depthOffsets.x, c.z + attention->depthOffsets.y, wave + nearFinger * touch->touchBlend);
    depth = Mathf::Lerp(depth, targetZ, dt * 10.0f);
    position = next;
    Required(bodyTransform)->set_position(Vector3{next.x, next.y, depth});
}

// ---- the module --------------------------------------------------------------------------

void CreatureAttentionModule::Ctor()
{
    orbitRadii = Vector2{2.8f, 3.2f};
    depthOffsets = Vector2{0.1f, -0.1f};
    followersSink = true;
    followers = NewList<CreatureFollower*>();
}

float CreatureAttentionModule::GetAttentionLevel()
{
    // The side touched last sets the level, which falls evenly from 1 to 0 over kAttentionTime.
    // Expired timers run below zero, hence the floors.
    return Mathf::Clamp01(std::max(std::max(0.0f, sideBTimer / kAttentionTime), std::max(0.0f, sideATimer / kAttentionTime)));
}

void CreatureAttentionModule::AddFollower(VelmoEngine::Component* creature)
{
    ListAdd(followers, CreatureFollower::New(creature, Box(), this));
}

void CreatureAttentionModule::RemoveFollower(VelmoEngine::Component* creature)
{
    for (int32_t i = 0; i < Required(followers.Get())->size; ++i)
        if (Object::op_Equality(followers.At(i)->body, creature))
        {
            // Removal shifts the later entries, so the loop ends here. An unknown creature changes
            // nothing.
            ListRemoveAt(followers, i);
            return;
        }
}

// Has to be repeated while the touch lasts, since the flags drop 0.2 seconds after the last
// report. Switching sides leaves the other timer to run down, so both can be active for a while.
void CreatureAttentionModule::ReportTouchedSide(bool sideA)
{
    sideATouched = sideA;
    sideBTouched = !sideA;
    lastTouchTime = Time::get_time();
}

void CreatureAttentionModule::OnBeginHook()
{
    CreatureModule::OnBeginHook();
    // Read once: moving either point later does not change where followers are drawn.
    pointAPosition = Required(pointA)->get_position();
    pointBPosition = Required(pointB)->get_position();
}

void CreatureAttentionModule::OnUpdateHook()
{
    CreatureModule::OnUpdateHook();
    CreatureBox* box = Box();
    // While the material is inactive the followers stand still, but the timers below keep running.
    if (Required(box->materialModule)->IsActive())
        for (int32_t i = 0; i < followers.Count(); ++i)
            followers.At(i)->Step();
    const float dt = Time::get_deltaTime();
    // The vacuum toys that keep a side awake while they run are watched
    // once the room carries them.
    sideATimer = sideATouched ? kAttentionTime : sideATimer - dt;
    sideBTimer = sideBTouched ? kAttentionTime : sideBTimer - dt;
    if (Time::get_time() - lastTouchTime > 0.2f)
    {
        sideATouched = false;
        sideBTouched = false;
        // Puts the next expiry out of reach, so the check stays false until another report sets a
        // real time.
        lastTouchTime = FLT_MAX;
    }
}

void CreatureAttentionModule::OnCreatureAdded(SlimeMonster* slime) { AddFollower(slime); }

void CreatureAttentionModule::OnCreatureRemoved(SlimeMonster* slime) { RemoveFollower(slime); }

// ---- registration ----------------------------------------------------------------------------

void RegisterBoxAttentionClasses(XentraImage* image)
{
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint32_t serializable = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    // The follower and its module name each other: the module stands first.
    XentraClassBuilder<CreatureAttentionModule, CreatureModule>(image, "", "CreatureAttentionModule", serializable);
    using F = CreatureFollower;
    XentraClassBuilder<F, XentraObject>(image, "", "CreatureFollower")
        .Field("phase", &F::phase)
        .Field("body", &F::body)
        .Field("bodyTransform", &F::bodyTransform)
        .Field("box", &F::box)
        .Field("attention", &F::attention)
        .Field("position", &F::position)
        .Field("velocity", &F::velocity)
        .Field("depth", &F::depth)
        .Method("GetBody", &F::GetBody)
        .Method("Step", &F::Step)
        .Method("Steer", &F::Steer)
        .Method("Move", &F::Move)
        .Method("OnRemoved", &F::OnRemoved);
    using A = CreatureAttentionModule;
    // Reopens the class declared above through its binding and fills it in, now that the follower
    // type its list holds is registered.
    XentraClassBuilder<A, CreatureModule>(XentraClassBinding<A>::klass)
        .Implements(XentraClassBinding<ICreatureBoxListener>::klass)
        .Field("orbitRadii", &A::orbitRadii)
        .Field("depthOffsets", &A::depthOffsets)
        .Field("repelCurve", &A::repelCurve)
        .Field("followersSink", &A::followersSink)
        .Field("pointA", &A::pointA)
        .Field("pointB", &A::pointB)
        .Field("sideATouched", &A::sideATouched, state)
        .Field("sideBTouched", &A::sideBTouched, state)
        .Field("lastTouchTime", &A::lastTouchTime, state)
        .Field("pointAPosition", &A::pointAPosition, state)
        .Field("pointBPosition", &A::pointBPosition, state)
        .Field("followers", &A::followers, state)
        .Field("sideATimer", &A::sideATimer, state)
        .Field("sideBTimer", &A::sideBTimer, state)
        .Constructor(&A::Ctor)
        .Method("GetInnerRadius", &A::GetInnerRadius)
        .Method("GetOuterRadius", &A::GetOuterRadius)
        .Method("IsSideAActive", &A::IsSideAActive)
        .Method("IsSideBActive", &A::IsSideBActive)
        .Method("GetAttentionLevel", &A::GetAttentionLevel)
        .Method("AddFollower", &A::AddFollower)
        .Method("RemoveFollower", &A::RemoveFollower)
        .Method("ReportTouchedSide", &A::ReportTouchedSide)
        .Method("OnBeginHook", &A::OnBeginHook, slot)
        .Method("OnUpdateHook", &A::OnUpdateHook, slot)
        .Method("OnCreatureAdded", &A::OnCreatureAdded, slot)
        .Method("OnCreatureRemoved", &A::OnCreatureRemoved, slot);
}
} // namespace Game
