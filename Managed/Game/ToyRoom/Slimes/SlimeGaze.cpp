/*
 * Steers a slime's pupils towards one point of interest and turns a slime into another kind. Each
 * update the gaze module asks its sources in a fixed order for a world point and passes the first
 * answer to its EyeFollowers, which ease the pupils there. Sources keep their own timers and are
 * updated only when asked, so one that answers keeps those behind it from running in that update.
 * Slimes of a cluster also set each other's gaze state, to look back. The morph module counts down
 * a requested change, then copies the prototype's physics, meshes, collider and colours onto the
 * slime.
 */
#include "Managed/Game/ToyRoom/Slimes/SlimeGaze.h"

#include <cmath>

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/GameMath.h"
#include "Managed/Game/Helpers/TouchDrag.h"
#include "Managed/Game/Touch/TouchDragControllers.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeManager.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeModel.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeMonster.h"
#include "Managed/Game/ToyRoom/Slimes/TouchPlanePoints.h"
#include "Managed/Game/ToyRoom/ToyRoomAudio.h"
#include "Managed/Game/ToyRoom/ToyRoomContent.h"
#include "Managed/Game/ToyRoom/Toys/DragHandler2D.h"
#include "Managed/Game/ToyRoom/Toys/Toy.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Mesh.h"
#include "Managed/VelmoEngine/Physics2DApi.h"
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
namespace Generic = VelmoEngine::Generic;

namespace
{
// Leaves out z, so objects at different depths count as near when they overlap on the play plane.
float FlatDistance(Vector3 a, Vector3 b) { return Vector2::Distance(Vector2{a.x, a.y}, Vector2{b.x, b.y}); }
} // namespace

// ---- EyeFollower -------------------------------------------------------------------------

EyeFollower* EyeFollower::New(Transform* eye, Transform* pupil, bool lockPlanar, bool lockDepth, float scale, float speed)
{
    EyeFollower* f = xentra_new<EyeFollower>();
    if (!f)
        xentra_raise_out_of_memory();
    f->eye = Required(eye);
    f->pupil = Required(pupil);
    f->lockPlanar = lockPlanar;
    f->lockDepth = lockDepth;
    f->scale = scale;
    f->speed = speed;
    // Both rest positions are read here, so eye and pupil must be in their neutral pose when the
    // follower is made.
    f->eyeRest = eye->get_localPosition();
    f->pupilRest = pupil->get_localPosition();
    return f;
}

// World-space angle in radians, measured from the eye; a point to its right gives 0, one straight
// above gives about 1.57.
float EyeFollower::AngleTo(float x, float y)
{
    const Vector3 at = Required(eye)->get_position();
    return std::atan2(y - at.y, x - at.x);
}

// Covers a fraction dt * speed of the remaining way on each call. With speed 10 and a frame of
// 0.02 s that is a fifth: an offset going from 0 to 1 passes 0.2, then 0.36. The offset is kept
// between calls, so a change of target bends the motion instead of making it jump.
void EyeFollower::Turn(bool active, Vector3 direction)
{
    const float dt = Time::get_deltaTime();
    if (active)
        offset = Vector3::Lerp(offset, direction, dt * speed);
    else
    {
        // A pupil already at rest keeps whatever others set.
        if (offset.get_magnitude() <= 0.01f)
            return;
        offset = Vector3::Lerp(offset, Vector3{}, dt * speed);
    }
    Apply(offset);
}

// Converts the world angle into the eye's own axes, so a rolled slime still looks the right way.
// An inactive turn ignores the direction, so it is not converted.
void EyeFollower::TurnLocal(bool active, float angle)
{
    const Vector3 d{std::cos(angle), std::sin(angle), 0.0f};
    Turn(active, active ? Required(eye)->InverseTransformDirection(d) : d);
}

// Uses the direction as a local offset without converting it, so a rotated parent of the pupil
// turns the gaze along with it.
void EyeFollower::TurnWorld(bool active, float angle) { Turn(active, Vector3{std::cos(angle), std::sin(angle), 0.0f}); }

// The offset is added to the pupil's current local position. lockPlanar first puts x and y back to
// the eye's rest, and lockDepth puts z back to the pupil's, so that on a locked axis the offsets
// of successive calls do not add up.
void EyeFollower::Apply(Vector3 o)
{
    const Vector3 v = o * scale;
    Transform* p = Required(pupil);
    if (lockPlanar)
    {
        const Vector3 now = p->get_localPosition();
        p->set_localPosition(Vector3{eyeRest.x, eyeRest.y, now.z});
    }
    if (lockDepth)
    {
        const Vector3 now = p->get_localPosition();
        p->set_localPosition(Vector3{now.x, now.y, pupilRest.z});
    }
    p->set_localPosition(p->get_localPosition() + Vector3{v.x, v.y, lockDepth ? 0.0f : v.z});
}

// ---- SlimeGazeModule ---------------------------------------------------------------------

void SlimeGazeModule::AddEye(Transform* eye, Transform* pupil)
{
    if (!eyes)
        eyes = NewList<EyeFollower*>();
    // The scale is copied into the follower; changing pupilScale later does not reach eyes already
    // added.
    ListAdd(eyes, EyeFollower::New(eye, pupil, true, false, pupilScale, 10.0f));
}

void SlimeGazeModule::OnBeginHook()
{
    SlimeMonsterModule::OnBeginHook();
    CacheOwnerComponent();
    self = ownerTransform;
    // Drawn once per slime, so that neighbours react to the same event at different moments.
    // FindTarget needs self, so this hook must run before the first Step.
    attentionDelay = VelmoEngine::Random::Range(0.0f, 0.7f);
    lingerTime = VelmoEngine::Random::Range(0.2f, 0.8f);
}

void SlimeGazeModule::OnUpdate2Hook()
{
    SlimeMonsterModule::OnUpdate2Hook();
    Step();
}

// While resting no source runs and the pupils are left alone. Without a target the point is zero,
// so the flag, not the point, tells the eyes whether there is something to look at.
void SlimeGazeModule::Step()
{
    if (resting)
        return;
    Vector3 point{};
    const bool found = FindTarget(&point);
    for (int32_t i = 0; eyes && i < eyes.Count(); ++i)
        eyes.At(i)->LookAt(found, point.x, point.y);
}

// Called by another slime that has just begun to look at this one. It replaces the long idle wait
// with a short one: with an attentionDelay of 0.3 this slime looks back after 0.7 s. A slime
// already looking at a peer ignores the call, which also stops two slimes from restarting each
// other's look.
void SlimeGazeModule::LookBackAt(SlimeMonster* other)
{
    if (peerLooking)
        return;
    peer = other;
    peerWaiting = true;
    peerLooking = false;
    peerWait = attentionDelay + 0.4f;
    peerWaitStart = Time::get_time();
}

void SlimeGazeModule::UpdateTug(TugRecord* record)
{
    // An existing target stays, so with several tugs at once the gaze does not hop between toys;
    // one that was destroyed is replaced.
    if (!Object::op_Implicit(tugTarget))
        tugTarget = Transform::Of(Required(Required(record)->tugToy));
}

void SlimeGazeModule::EndTug(TugRecord* record)
{
    Toy* toy = Required(record)->tugToy;
    // Only the end of the watched toy's tug clears the target; the end of another tug leaves it
    // alone.
    if (Object::op_Implicit(toy) && tugTarget == Transform::Of(toy))
        tugTarget = nullptr;
}

void SlimeGazeModule::BeginHover(Toy* toy)
{
    hoverTarget = Transform::Of(Required(toy));
    hoverTime = Time::get_time();
}

void SlimeGazeModule::EndHover(Toy* toy)
{
    // A late end for a toy hovered earlier must not cancel the hover that has replaced it.
    if (Object::op_Implicit(toy) && Transform::Of(toy) == hoverTarget)
        hoverTarget = nullptr;
}

// The order of the tests is the priority: tug, hover, tap, own motion while held long, touched
// object, own motion, finger, peer. Motion is tested early for a held slime so that being swung
// about outranks the object of interest. Asking it twice in one update is harmless, as the time is
// the same and so is the answer.
bool SlimeGazeModule::FindTarget(Vector3* point)
{
    const float now = Time::get_time();
    const Vector3 own = Required(self)->get_position();
    *point = Vector3{};
    if (Object::op_Inequality(tugTarget, nullptr))
    {
        *point = tugTarget->get_position();
        return true;
    }
    // A toy that only passes over the slime for less than 0.2 s does not draw the gaze.
    if (Object::op_Implicit(hoverTarget) && now - hoverTime >= 0.2f)
    {
        *point = hoverTarget->get_position();
        return true;
    }
    if (TapSource(now, own, point))
        return true;
    SlimeMonster* slime = Slime();
    if (Required(slime->touchModule)->IsHeldLong() && MotionSource(now, own, point))
        return true;
    if (InterestSource(now, own, point) || MotionSource(now, own, point) || FingerSource(now, own, point))
        return true;
    return PeerSource(now, point);
}

bool SlimeGazeModule::TapSource(float now, Vector3 own, Vector3* point)
{
    SlimeManager* manager = Required(RoomSlimeManager());
    auto* plane = Generic::CastTo<TouchPlanePointsModule>(Required(manager->roomModule));
    for (int32_t i = 0; plane->touches && i < plane->Count(); ++i)
    {
        TouchRecord* t = plane->touches.At(i);
        // Taps claimed by something else are ignored. A newer tap overwrites a pending one and
        // restarts its wait.
        if (t->phase == TouchRecord::kEnded && TouchIsTap(t) && !t->claimed)
        {
            tapPending = true;
            tapSeenTime = now;
            tapPoint = plane->points.At(i);
        }
    }
    // Farther taps are noticed later: with an attentionDelay of 0.3 and a tap 4 units away the
    // wait is 0.3 + 0.2 + 0.01 = 0.51 s. A look already under way goes on meanwhile.
    if (tapPending && now - tapSeenTime > attentionDelay + (FlatDistance(tapPoint, own) * 0.05f + 0.01f))
    {
        tapPending = false;
        tapActive = true;
        tapLookStart = now;
        tapLookPoint = tapPoint;
    }
    if (!tapActive)
        return false;
    // The tap holds the gaze for 2 s; after that the later sources get their turn, though the
    // record is cleared only after a further lingerTime.
    if (now - tapLookStart < 2.0f)
    {
        *point = tapLookPoint;
        return true;
    }
    if (now - tapLookStart > lingerTime + 2.0f)
    {
        tapActive = false;
        tapLookPoint = Vector3{};
    }
    return false;
}

bool SlimeGazeModule::InterestSource(float now, Vector3 own, Vector3* point)
{
    // The object the player touched last: what the room's touch behaviour
    // drags, else what the room's drag handler holds.
    ToyRoomContent* room = Required(ToyRoomView());
    Transform* o = nullptr;
    if (Object::op_Implicit(room->touchBehaviour))
        if (DragTracker* tracker = room->touchBehaviour->GetCurrentTracker(); tracker && tracker->IsActive())
            if (VelmoEngine::GameObject* dragged = tracker->GetDraggedObject(); Object::op_Implicit(dragged))
                o = static_cast<Transform*>(dragged->get_transform());
    if (!Object::op_Implicit(o))
        o = DragHandler2D::draggedNow;
    // A slime that is itself being dragged must not become its own target.
    if (Object::op_Implicit(o) && o != self)
    {
        // The timer starts only when the object is new; restarting it on every update of the drag
        // would keep the wait from ever ending.
        if (o != interestTarget && o != interestCandidate && Vector3::Distance(o->get_position(), own) < 6.0f)
        {
            interestCandidate = o;
            candidateTime = now;
        }
        // Renewed while something is held, so the time limit below starts to count at release.
        interestTime = now;
    }
    // Only the reach test above measures depth too; the wait, as every
    // other gaze distance, is flat.
    if (Object::op_Implicit(interestCandidate) &&
        now - candidateTime > attentionDelay + (FlatDistance(interestCandidate->get_position(), own) / 6.0f + 0.4f))
    {
        // An object 3 units away with an attentionDelay of 0.3 is taken after 0.3 + 0.5 + 0.4 =
        // 1.2 s. Emptying the candidate slot lets another object wait its turn while this one is
        // watched.
        interestTarget = interestCandidate;
        interestCandidate = nullptr;
    }
    if (Object::op_Implicit(interestTarget))
    {
        if (now - interestTime < lingerTime + 2.0f)
        {
            *point = interestTarget->get_position();
            return true;
        }
        // Forgetting the target lets the same object count as new when it is picked up again.
        interestTarget = nullptr;
    }
    return false;
}

bool SlimeGazeModule::MotionSource(float now, Vector3 own, Vector3* point)
{
    VelmoEngine::Rigidbody2D* body = Required(Slime()->body);
    Vector2 v = body->get_velocity();
    const float w = body->get_angularVelocity();
    const bool fast = v.get_magnitude() > 0.4f || w > 5.0f;
    if (fast)
    {
        // Only the change from slow to fast sets the start time; the 0.2 s test below thus
        // measures unbroken fast motion and skips short jolts.
        if (!isFast)
            fastStartTime = now;
        isFast = true;
        lastFastTime = now;
    }
    else
        isFast = false;
    if (now - fastStartTime > 0.2f && fast && now - lastFastTime < 0.4f)
    {
        // The slime looks where it is going, at least 1 unit ahead: a speed of 0.5 gives 1 unit, a
        // speed of 3 gives 3.
        const Vector2 ahead = v.get_normalized() * Mathf::Max(1.0f, v.get_magnitude());
        *point = own + Vector3{ahead.x, ahead.y, 0.0f};
        return true;
    }
    return false;
}

bool SlimeGazeModule::FingerSource(float now, Vector3 own, Vector3* point)
{
    SlimeManager* manager = Required(RoomSlimeManager());
    auto* plane = Generic::CastTo<TouchPlanePointsModule>(Required(manager->roomModule));
    const int32_t n = plane->touches ? plane->Count() : 0;
    // Released before the loop, so another touch can take over in the same update. An empty touch
    // list also counts as release, in case the ended phase was never seen.
    if (finger && (finger->phase == TouchRecord::kEnded || n == 0))
    {
        finger = nullptr;
        fingerEnd = now;
    }
    for (int32_t i = 0; i < n; ++i)
    {
        TouchRecord* t = plane->touches.At(i);
        const Vector3 at = plane->points.At(i);
        // A finger must come within 0.5 units to be picked up, but is then followed at any
        // distance. Touches that count as taps are left to TapSource.
        if (!finger && t->phase != TouchRecord::kEnded && !TouchIsTap(t) && FlatDistance(at, own) < 0.5f)
        {
            finger = t;
            fingerStart = now;
        }
        if (t == finger)
            fingerPoint = at;
    }
    if (finger && now - fingerStart > attentionDelay + 0.4f)
    {
        *point = fingerPoint;
        return true;
    }
    // After release the eyes stay on the last recorded point for a while, also when the finger was
    // lifted before its own wait had run out.
    if (now - fingerEnd < attentionDelay + 0.5f)
    {
        *point = fingerPoint;
        return true;
    }
    return false;
}

// The idle glance, reached only when nothing else draws the gaze. It goes from waiting (4 to 6 s,
// or the short wait set by LookBackAt) to looking and back; the two flags are never both set. A
// slime alone in its cluster drops all of this and starts afresh when company arrives.
bool SlimeGazeModule::PeerSource(float now, Vector3* point)
{
    SlimeCluster* cluster = Required(Slime()->cluster);
    const int32_t n = cluster->slimes.Count();
    if (n < 2)
    {
        peerWaiting = peerLooking = false;
        peer = nullptr;
        return false;
    }
    if (!peerWaiting && !peerLooking)
    {
        peerWaiting = true;
        peerWait = VelmoEngine::Random::Range(0.0f, 2.0f) + 4.0f;
        peerWaitStart = now;
    }
    if (peerWait < now - peerWaitStart && !peerLooking)
    {
        // A peer named by LookBackAt is used as it is; a random one is drawn only when there is
        // none.
        if (!peer)
        {
            // The upper bound is excluded: the last member is never picked.
            SlimeMonster* pick = cluster->slimes.At(VelmoEngine::Random::RangeInt(0, n - 1));
            // Drawing itself leaves the peer empty. The wait is already over, so the next call
            // draws again.
            if (Transform::Of(pick) != self)
                peer = pick;
        }
        if (peer)
        {
            peerLookStart = now;
            peerWaiting = false;
            peerLooking = true;
            Required(peer->gazeModule)->LookBackAt(Slime());
        }
    }
    if (!peerLooking)
        return false;
    if (now - peerLookStart < lingerTime + 2.0f)
    {
        *point = Transform::Of(Required(peer))->get_position();
        return true;
    }
    // With both flags down, the next call starts a new wait and draws a new peer.
    peerLooking = false;
    peer = nullptr;
    return false;
}

// ---- SlimeMorphModule --------------------------------------------------------------------

int32_t SlimeMorphModule::morphSoundStep = 0;

void SlimeMorphModule::OnUpdateHook()
{
    OwnerComponentModule<SlimeMonster>::OnUpdateHook();
    if (!(morphDelay > 0.0f))
        return;
    morphDelay -= Time::get_deltaTime();
    if (morphDelay > 0.0f)
        return;
    // Apply sets the delay to -1, so the countdown fires once per request.
    Apply(pendingKind);
    ToyRoomAudioSet* sounds = ToyRoomSounds();
    WorldRoot* root = GameRootGet<WorldRoot>();
    const float pan = root ? SoundPanFromWorldPoint(root->mainCamera, Required(ownerTransform)->get_position()) : 0.0f;
    SoundPlay(sounds ? sounds->morphSound : nullptr, pan, -1.0f, PitchFromSemitones(morphSoundStep));
    // The step is shared by all slimes: successive morphs, whichever slime they belong to, climb
    // from 0 to 8 semitones and then begin again at 0.
    morphSoundStep = morphSoundStep >= 8 ? 0 : morphSoundStep + 1;
}

// Starts a delayed morph unless one is pending; the first request wins. The result is the
// remaining delay if one is pending, the negative idle delay if the slime already is of that kind,
// and otherwise the skin's morph time from before the call. The delay must be above zero, as the
// countdown runs only there.
float SlimeMorphModule::RequestMorph(SlimeKind* kind, float delay)
{
    if (morphDelay >= 0.0f)
        return morphDelay;
    SlimeMonster* slime = Required(CacheOwnerComponent());
    if (Required(Required(kind)->prototype)->kind == slime->kind)
        return morphDelay;
    pendingKind = kind;
    morphDelay = delay;
    SlimeSkinModule* skin = Required(slime->skinModule);
    const float previous = skin->morphTime;
    // A negative time means the skin is idle; zero starts its transition, and one already running
    // is not set back.
    if (skin->morphTime < 0.0f)
        skin->morphTime = 0.0f;
    return previous;
}

// Changes the kind at once, without the sound, and cancels a pending request, since Apply resets
// the delay.
void SlimeMorphModule::MorphTo(int32_t kindNumber) { Apply(Required(RoomSlimeManager())->FindKind(kindNumber)); }

// Skips the rest of the wait, and with it the sound, which belongs to the countdown in
// OnUpdateHook.
void SlimeMorphModule::ApplyPendingNow()
{
    if (morphDelay > 0.0f)
        Apply(pendingKind);
}

// Makes the slime match the kind's prototype while keeping its own objects and place in the room.
// If the kind is already right, nothing is copied, but the morph state is still reset.
void SlimeMorphModule::Apply(SlimeKind* kind)
{
    SlimeMonster* slime = Required(CacheOwnerComponent());
    SlimeMonster* p = Required(Required(kind)->prototype);
    if (slime->kind != p->kind)
    {
        slime->kind = p->kind;
        VelmoEngine::Rigidbody2D* to = Required(slime->body);
        VelmoEngine::Rigidbody2D* from = Required(Generic::GetComponentInChildren<VelmoEngine::Rigidbody2D>(static_cast<VelmoEngine::Component*>(p)));
        to->set_mass(from->get_mass());
        to->set_angularDrag(from->get_angularDrag());
        to->set_sharedMaterial(from->get_sharedMaterial());
        to->set_gravityScale(from->get_gravityScale());
        SlimeMorphModule* pm = Required(p->morphModule);
        if (Object::op_Implicit(bodyMesh) && Object::op_Implicit(pm->bodyMesh))
        {
            bodyMesh->set_sharedMesh(pm->bodyMesh->get_sharedMesh());
            Transform::Of(bodyMesh)->set_localScale(Transform::Of(pm->bodyMesh)->get_localScale());
            Transform::Of(bodyMesh)->set_localPosition(Transform::Of(pm->bodyMesh)->get_localPosition());
        }
        if (Object::op_Implicit(decoration) && Object::op_Implicit(pm->decoration))
        {
            // Takes the decoration's own switch, which does not depend on whether the prototype's
            // parents are active.
            decoration->get_gameObject()->SetActive(pm->decoration->get_gameObject()->get_activeSelf());
            Transform::Of(decoration)->set_localScale(Transform::Of(pm->decoration)->get_localScale());
            Transform::Of(decoration)->set_localPosition(Transform::Of(pm->decoration)->get_localPosition());
        }
        // The model's mount takes the prototype's place; the appearance
        // refresh below saves it as the mount's rest.
        SlimeModelModule* model = slime->modelModule;
        SlimeModelModule* prototypeModel = p->modelModule;
        if (model && prototypeModel && Object::op_Implicit(model->modelMount) && Object::op_Implicit(prototypeModel->modelMount))
            model->modelMount->set_localPosition(prototypeModel->modelMount->get_localPosition());
        // The joint kind decides which component CreateGrabJoint adds when this slime is held as a
        // toy. If the prototype's ownToy is not set, its Toy component is looked up instead.
        if (Toy* toy = slime->ownToy; Object::op_Implicit(toy) && Object::op_Implicit(p->ownToy))
            toy->jointKind = p->ownToy->jointKind;
        else if (Toy* prototypeToy = Generic::GetComponent<Toy>(static_cast<VelmoEngine::Component*>(p)); Object::op_Implicit(toy) && Object::op_Implicit(prototypeToy))
            toy->jointKind = prototypeToy->jointKind;
        slime->gravityByMass = p->gravityByMass;
        slime->impactCurve = p->impactCurve;
        slime->colourA = p->colourA;
        slime->colourB = p->colourB;
        CopyCollider(slime, p);
        slime->ApplyAppearance();
    }
    SlimeSkinModule* skin = Required(slime->skinModule);
    // Reset on both paths: the negative times mark skin and module as idle, and without them
    // RequestMorph would turn down later requests.
    skin->morphValue = 0.0f;
    skin->morphTime = -1.0f;
    morphDelay = -1.0f;
}

// Gives the slime a collider of the prototype's shape. One of the right type is reused, so morphs
// between kinds of the same shape add no component. Whatever is not a polygon becomes a circle,
// and the radius is copied only from a circle.
void SlimeMorphModule::CopyCollider(SlimeMonster* slime, SlimeMonster* prototype)
{
    VelmoEngine::GameObject* go = slime->get_gameObject();
    VelmoEngine::Collider2D* from = Required(Generic::GetComponentInChildren<VelmoEngine::Collider2D>(static_cast<VelmoEngine::Component*>(prototype)));
    // A replaced collider stays where it is; the slime switches to the new one.
    if (auto* polygon = Generic::As<VelmoEngine::PolygonCollider2D>(from))
    {
        auto* mine = Generic::As<VelmoEngine::PolygonCollider2D>(slime->mainCollider);
        if (!mine)
        {
            mine = Generic::AddComponent<VelmoEngine::PolygonCollider2D>(go);
            slime->mainCollider = mine;
        }
        mine->set_points(polygon->get_points());
    }
    else
    {
        auto* mine = Generic::As<VelmoEngine::CircleCollider2D>(slime->mainCollider);
        if (!mine)
        {
            mine = Generic::AddComponent<VelmoEngine::CircleCollider2D>(go);
            slime->mainCollider = mine;
        }
        if (auto* circle = Generic::As<VelmoEngine::CircleCollider2D>(from))
            mine->set_radius(circle->get_radius());
    }
    // Has to come after the switch, so that the offset lands on the collider now in use.
    slime->mainCollider->set_offset(from->get_offset());
}

void RegisterSlimeGazeClasses(XentraImage* image)
{
    // Marks run-time state as private and keeps it out of serialized data; pupilScale, bodyMesh
    // and decoration are registered without these flags.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kModuleHookSlot;
    const uint16_t serializable = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    // Registered without a constructor or the serializable attribute: EyeFollower::New makes the
    // instances at run time, and the list that holds them is not serialized either.
    XentraClassBuilder<EyeFollower, XentraObject>(image, "", "EyeFollower")
        .Field("eye", &EyeFollower::eye)
        .Field("pupil", &EyeFollower::pupil)
        .Field("scale", &EyeFollower::scale)
        .Field("speed", &EyeFollower::speed)
        .Field("lockPlanar", &EyeFollower::lockPlanar)
        .Field("lockDepth", &EyeFollower::lockDepth)
        .Field("offset", &EyeFollower::offset)
        .Field("eyeRest", &EyeFollower::eyeRest)
        .Field("pupilRest", &EyeFollower::pupilRest)
        .Method("AngleTo", &EyeFollower::AngleTo)
        .Method("LookAt", &EyeFollower::LookAt)
        .Method("TurnLocal", &EyeFollower::TurnLocal)
        .Method("TurnWorld", &EyeFollower::TurnWorld)
        .Method("Apply", &EyeFollower::Apply);
    using G = SlimeGazeModule;
    XentraClassBuilder<G, SlimeMonsterModule>(image, "", "SlimeGazeModule", serializable)
        .Field("pupilScale", &G::pupilScale)
        .Field("eyes", &G::eyes, state)
        .Field("self", &G::self, state)
        .Field("attentionDelay", &G::attentionDelay, state)
        .Field("lingerTime", &G::lingerTime, state)
        .Field("resting", &G::resting, state)
        .Field("tugTarget", &G::tugTarget, state)
        .Field("interestTarget", &G::interestTarget, state)
        .Field("interestCandidate", &G::interestCandidate, state)
        .Field("candidateTime", &G::candidateTime, state)
        .Field("interestTime", &G::interestTime, state)
        .Field("hoverTime", &G::hoverTime, state)
        .Field("hoverTarget", &G::hoverTarget, state)
        .Field("lastFastTime", &G::lastFastTime, state)
        .Field("fastStartTime", &G::fastStartTime, state)
        .Field("isFast", &G::isFast, state)
        .Field("peerWaitStart", &G::peerWaitStart, state)
        .Field("peerWait", &G::peerWait, state)
        .Field("peerLookStart", &G::peerLookStart, state)
        .Field("peerWaiting", &G::peerWaiting, state)
        .Field("peerLooking", &G::peerLooking, state)
        .Field("peer", &G::peer, state)
        .Field("tapPoint", &G::tapPoint, state)
        .Field("tapSeenTime", &G::tapSeenTime, state)
        .Field("tapPending", &G::tapPending, state)
        .Field("tapActive", &G::tapActive, state)
        .Field("tapLookPoint", &G::tapLookPoint, state)
        .Field("tapLookStart", &G::tapLookStart, state)
        .Field("fingerStart", &G::fingerStart, state)
        .Field("fingerEnd", &G::fingerEnd, state)
        .Field("finger", &G::finger, state)
        .Field("fingerPoint", &G::fingerPoint, state)
        .Constructor(&G::Ctor)
        .Method("OnBeginHook", &G::OnBeginHook, slot)
        .Method("OnUpdate2Hook", &G::OnUpdate2Hook, slot)
        .Method("SetResting", &G::SetResting, slot)
        .Method("BeginTug", &G::BeginTug, slot)
        .Method("UpdateTug", &G::UpdateTug, slot)
        .Method("EndTug", &G::EndTug, slot)
        .Method("BeginHover", &G::BeginHover, slot)
        .Method("EndHover", &G::EndHover, slot)
        .Method("AddEye", &G::AddEye)
        .Method("LookBackAt", &G::LookBackAt);
    using P = SlimeMorphModule;
    XentraClassBuilder<P, OwnerComponentModule<SlimeMonster> >(image, "", "SlimeMorphModule", serializable)
        .Field("bodyMesh", &P::bodyMesh)
        .Field("decoration", &P::decoration)
        .Field("pendingKind", &P::pendingKind, state)
        .Field("morphDelay", &P::morphDelay, state)
        .StaticField("morphSoundStep", &P::morphSoundStep, kXentraFieldPrivate)
        .Constructor(&P::Ctor)
        .Method("OnUpdateHook", &P::OnUpdateHook, slot)
        .Method("RequestMorph", &P::RequestMorph)
        .Method("MorphTo", &P::MorphTo)
        .Method("ApplyPendingNow", &P::ApplyPendingNow)
        .Method("Apply", &P::Apply);
}
} // namespace Game
