/*
 * Gives the room's toys their shared behaviour: being dragged, hovered, hit, held by slimes'
 * tentacles and pooled, with a tethered and an exploding kind built on top. Events mostly just
 * start a timer, and the frame update advances it and turns it into scale and rotation of the
 * visual; a negative timer is one that is not running. Each hold is one entry at the same index in
 * three lists, which AddHold, RemoveHold and BreakFree have to change together. Losing a hold also
 * takes the toy out of its cluster and has the slime manager rebuild the old one. OnInitHook must
 * come first, since it fetches the body and the tuning that the other methods rely on.
 */
#include "Managed/Game/ToyRoom/Toys/Toy.h"

#include <cfloat>

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/DropShadows.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/Analytics.h"
#include "Managed/Game/Helpers/CurveTypes.h"
#include "Managed/Game/Helpers/GameMath.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/Game/Touch/TouchDragControllers.h"
#include "Managed/Game/ToyRoom/Recycler/ToyRecycler.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeManager.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeModules.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeMonster.h"
#include "Managed/Game/ToyRoom/Slimes/Tentacle.h"
#include "Managed/Game/ToyRoom/ToyRoomAudio.h"
#include "Managed/Game/ToyRoom/ToyRoomContent.h"
#include "Managed/Game/ToyRoom/Toys/ToyTuning.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/VelmoEngine/Physics2DApi.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Rigidbody2D;
using VelmoEngine::Time;
using VelmoEngine::Vector2;
using VelmoEngine::Vector3;
namespace Generic = VelmoEngine::Generic;

namespace
{
// A flat renderer's depth gives no size factor: its shadow keeps depth 1.
constexpr float kFlatDepth = 1e-5f;

// The release counters of the analytics kinds 1 to 23.
constexpr int32_t kReleaseKeys[23] = {15, 17, 18, 19, 20, 21, 22, 23, 24, 16, 25, 29, 37, 26, 27, 28, 30, 32, 33, 31, 34, 35, 36};

Vector3 Scaled(Vector3 v, float f) { return Vector3{v.x * f, v.y * f, v.z * f}; }

// Whether the object carries the marker of the name (the slime room's
// field-less markers are registered by name only).
bool HasMarker(VelmoEngine::GameObject* go, const char* name)
{
    // A name with no registered class counts as no marker, so the lookup result is tested before
    // it is used.
    XentraClass* marker = xentra_class_from_name(XentraClassBinding<Toy>::klass->GetImage(), "", name);
    return marker && Object::op_Implicit(Required(go)->GetComponent(xentra_class_get_type_object(marker)));
}
} // namespace

// Kinds count from 1 and the table from 0, so kind 1 gives counter 15 and kind 10 gives 16. Any
// other kind gives -1, which OnDragEnd takes as nothing to count.
int32_t Toy::AnalyticsKeyOfKind(int32_t kind) { return kind >= 1 && kind <= 23 ? kReleaseKeys[kind - 1] : -1; }

void Toy::Ctor()
{
    // Made with the room a first hold would give them, so that each list's
    // items lie beside it: the cluster rebuild reads the holds of every toy
    // its slimes hold.
    holdingSlimes = NewList<SlimeMonster*>(kHoldListRoom);
    holdingTentacles = NewList<Tentacle*>(kHoldListRoom);
    holdJoints = NewList<VelmoEngine::Joint2D*>(kHoldListRoom);
    // Zero is a timer's first moment, so the idle state has to be a negative value.
    wobbleTimer = dragTimer = releaseTimer = hoverTimer = hoverReleaseTimer = -1.0f;
    wobbleAmount = 1.0f;
    tiltWhenHeld = true;
}

void Toy::OnInitHook()
{
    ModularBehaviour::OnInitHook();
    body = Generic::GetComponent<Rigidbody2D>(static_cast<VelmoEngine::Component*>(this));
    ToyRoomContent* room = Required(ToyRoomView());
    // Without a slime manager the curve stays unset. OnDragUpdate reads it only for a toy that is
    // in a cluster.
    if (Object::op_Implicit(room->slimeManager))
        holdFrequencyByMass = room->slimeManager->holdFrequencyByMass;
    // The room's own reference comes first; a tuning component on the room's object is the
    // fallback.
    tuning = Object::op_Implicit(room->toyTuning) ? room->toyTuning : Generic::GetComponent<ToyTuning>(static_cast<VelmoEngine::Component*>(room));
    if (Object::op_Implicit(visual))
    {
        // These rest values have to be taken before any animation runs, because StepFeel builds
        // each frame's scale and rotation from them.
        baseScale = visual->get_localScale();
        baseRotation = visual->get_localRotation();
    }
    Rigidbody2D* b = Required(body);
    // The offset is added to the centre the body has now, so running this a second time would
    // shift the centre twice.
    b->set_centerOfMass(b->get_centerOfMass() + centerOfMassOffset);
    ApplySoundDefaults();
}

void Toy::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    CacheChildComponentsIfMissing();
    SpawnShadow();
    if (useRecycler)
        Required(RoomToyRecycler())->Register(this);
    tapCount = 0;
    // Subtracting this from the current time gives a hugely negative number, so the first release
    // takes the quick branch in OnDragEnd. It moves tapCount from 0 to 1, one short of what
    // BreakFree needs.
    lastReleaseTime = FLT_MAX;
}

bool Toy::IsSlime() { return Object::op_Implicit(slime); }

// Only a loose toy may go: one that is dragged, hovering or part of a cluster is still in use, and
// a slime is not recycled this way.
bool Toy::CanBeRecycled() { return useRecycler && !isDragged && !isHovering && !hoverSeen && !cluster && !IsSlime(); }

// Fills only the sounds the toy does not bring itself. The entry for soundKind must exist even
// when all three are set, because it is checked first and its absence raises a null reference.
void Toy::ApplySoundDefaults()
{
    ToyRoomKeyedEntry* set = Required(ToyRoomSounds())->GetEntryByKey(soundKind);
    if (!set)
        RaiseNullReference();
    if (!Object::op_Implicit(impactSound))
        impactSound = set->impactSound;
    if (!Object::op_Implicit(grabSound))
        grabSound = set->grabSound;
    if (!Object::op_Implicit(releaseSound))
        releaseSound = set->releaseSound;
}

void Toy::SpawnShadow()
{
    // The test on shadow lets both OnBeginHook and OnEnabled call this: whichever comes second
    // finds the shadow there and leaves it alone.
    if (!ToyTuning::shadowsEnabled || !Object::op_Implicit(visual) || IsSlime() || shadow)
        return;
    shadow = DropShadowSpawn(get_gameObject(), 0, Vector3{1.0f, 1.0f, 1.0f}, 0.01f);
    if (!shadow)
        return;
    VelmoEngine::Renderer* renderer = Required(Generic::GetComponent<VelmoEngine::Renderer>(static_cast<VelmoEngine::Component*>(visual)));
    XentraArrayRef<VelmoEngine::Renderer*> set{xentra_array_new(XentraClassBinding<VelmoEngine::Renderer>::klass, 1)};
    if (!set)
        xentra_raise_out_of_memory();
    set.At(0) = renderer;
    shadow->SetRenderers(set);
    // The inverse cancels the renderer's own depth: a depth of 0.25 gives a factor of 4, and their
    // product is 1.
    const float depth = renderer->get_bounds().get_size().z;
    shadow->SetSizeScale(Vector3{1.0f, 0.5f, depth > kFlatDepth ? 1.0f / depth : 1.0f});
}

// The joint sits on the holder's object and is tied here to this toy's body. BreakFree relies on
// that when it looks up the holder's body through the joint.
void Toy::AddHold(VelmoEngine::Joint2D* joint, SlimeMonster* slimeHolder, Tentacle* tentacle)
{
    holdJoints.Add(joint);
    Required(joint)->set_connectedBody(body);
    // One entry per hold in every list, so hold i is the same in all three.
    holdingSlimes.Add(slimeHolder);
    holdingTentacles.Add(tentacle);
}

// The tentacle identifies the hold. If it holds nothing here the lists stay as they are, but the
// activation at the end still happens when asked for.
void Toy::RemoveHold(SlimeMonster* slimeHolder, Tentacle* tentacle, bool activate)
{
    const int32_t i = ListIndexOf(holdingTentacles, tentacle);
    if (i >= 0)
    {
        Required(tentacle)->Release();
        ListRemoveAt(holdingTentacles, i);
        ListRemoveAt(holdingSlimes, i);
        // The joint is destroyed before its entry goes, as the index is the only way to find it.
        Object::Destroy(holdJoints.At(i));
        ListRemoveAt(holdJoints, i);
        breakCooldown = 0.2f;
        // The old cluster is kept aside because the field is overwritten before the rebuild needs
        // it.
        SlimeCluster* old = cluster;
        // A toy that is itself the slime given as holder takes that slime's cluster; any other toy
        // is left with none.
        cluster = Object::op_Implicit(slimeHolder) && slimeHolder->get_gameObject() == get_gameObject() ? slimeHolder->cluster : nullptr;
        RebuildOldCluster(old);
    }
    if (activate)
        Activate(true);
}

// The room is tested and not required, because OnDisabled gets here through BreakFree and may do
// so while the scene closes.
void Toy::RebuildOldCluster(SlimeCluster* old)
{
    ToyRoomContent* room = ToyRoomView();
    if (room && Object::op_Implicit(room->slimeManager))
        room->slimeManager->RebuildCluster(old);
}

// Tears the toy out of all its holds at once, pushes the holders back and throws the toy away from
// them. OnDisabled and Explode call it without asking whether the toy is held, so having no joints
// must be a plain return.
void Toy::BreakFree()
{
    if (holdJoints.Count() == 0)
        return;
    // Starting from straight up gives the kick a direction even when the holders cancel out. Held
    // from the left and right at equal distance, the offsets add up to zero and the toy flies up;
    // with one holder 2 units to the left the sum is (2, 1).
    Vector2 sum{0.0f, 1.0f};
    const Vector3 at = VelmoEngine::Transform::Of(this)->get_position();
    const Vector2 p{at.x, at.y};
    for (int32_t i = 0; i < holdJoints.Count(); ++i)
    {
        VelmoEngine::Joint2D* joint = holdJoints.At(i);
        // A joint already destroyed gives no push, but its entry is still dropped when the lists
        // are cleared below.
        if (!Object::op_Implicit(joint))
            continue;
        const Vector3 j = VelmoEngine::Transform::Of(joint)->get_position();
        const Vector2 d{p.x - j.x, p.y - j.y};
        sum = sum + d;
        Rigidbody2D* holder = Generic::GetComponent<Rigidbody2D>(static_cast<VelmoEngine::Component*>(joint));
        // The offset points from the joint to the toy, so the negative factor drives the holder
        // the other way. A joint 2 units off gives an impulse of 200.
        if (Object::op_Implicit(holder))
            holder->AddForceAtPosition(d * -100.0f, p, VelmoEngine::ForceMode2D::Impulse);
        Object::Destroy(joint);
    }
    ListClear(holdJoints);
    // The tentacles are told to let go while their list is still filled; clearing it first would
    // leave them unreleased.
    for (int32_t i = 0; i < holdingTentacles.Count(); ++i)
        if (Tentacle* t = holdingTentacles.At(i); Object::op_Implicit(t))
            t->Release();
    ListClear(holdingSlimes);
    ListClear(holdingTentacles);
    const Vector2 kick = sum.get_normalized() * VelmoEngine::Random::Range(10.0f, 20.0f);
    Rigidbody2D* b = Required(body);
    // The kick is added to the velocity and not given as a force, so light and heavy toys leave at
    // the same 10 to 20 units a second.
    b->set_velocity(b->get_velocity() + kick);
    b->set_angularVelocity(b->get_angularVelocity() + Mathf::Sign(kick.x) * VelmoEngine::Random::Range(10.0f, 20.0f));
    breakCooldown = 0.2f;
    SlimeCluster* old = cluster;
    // The toy leaves the cluster before the rebuild, so it no longer names the old cluster while
    // that is being rebuilt.
    cluster = nullptr;
    RebuildOldCluster(old);
}

// OnDragBegin returns before setting isDragged on a slime, so a slime has to be asked itself.
bool Toy::IsHeldByPlayer() { return isDragged || (Object::op_Implicit(slime) && slime->IsBusy()); }

// Also counts an indirect grip: a tentacle whose owner has been held long holds the toy for the
// player. The given tentacle is left out, so a caller can ask about all the others.
bool Toy::IsHeldByPlayerExcept(Tentacle* tentacle)
{
    if (IsHeldByPlayer())
        return true;
    for (int32_t i = 0; i < holdingTentacles.Count(); ++i)
    {
        Tentacle* t = holdingTentacles.At(i);
        if (t != tentacle && Object::op_Implicit(t) && t->IsOwnerHeldLong())
            return true;
    }
    return false;
}

// Has to be called again in each frame the hover lasts. It raises hoverSeen, which OnUpdateHook
// clears, and one update without a call in between ends the hover.
void Toy::HoverOver(Toy* other)
{
    const bool changed = hoverTarget != other;
    hoverTarget = other;
    hoverSeen = true;
    // A new target is reported at once, but hoverTime runs on, and for a toy that is no slime a
    // squash already running is not restarted.
    if (changed)
        HoverEnter();
    if (isHovering)
        hoverTime += Time::get_deltaTime();
    else
    {
        hoverTime = 0.0f;
        isHovering = true;
    }
}

// A slime handles the hover itself. For other toys the squash and its release exclude each other,
// so starting one switches the other's timer off.
void Toy::HoverEnter()
{
    if (Object::op_Implicit(slime))
        slime->BeginHover(hoverTarget);
    else if (hoverTimer < 0.0f)
    {
        hoverTimer = 0.0f;
        hoverReleaseTimer = -1.0f;
    }
}

void Toy::HoverExit()
{
    if (Object::op_Implicit(slime))
        slime->EndHover(hoverTarget);
    else if (hoverReleaseTimer < 0.0f)
    {
        hoverTimer = -1.0f;
        // The release fades out hoverOffset, which StepFeel left at the last value of the squash.
        hoverReleaseTimer = 0.0f;
    }
}

void Toy::OnHoverStay()
{
    if (Object::op_Implicit(slime))
        slime->UpdateHover(hoverTarget);
}

// One toy may be activated several times here, as this one can also be held by a tentacle of the
// cluster. Activate therefore has to bear repeats, as Arm and Ignite do by returning early.
// Passing false matters too: an exploding toy then only lights its fuse, where true would blow it
// up and break its holds in the middle of this walk.
void Toy::ActivateCluster()
{
    Activate(false);
    if (!cluster)
        return;
    for (int32_t i = 0; i < cluster->slimes.Count(); ++i)
    {
        SlimeMonster* s = cluster->slimes.At(i);
        for (int32_t t = 0; t < s->tentacles.Count(); ++t)
            if (Toy* held = s->tentacles.At(t)->GetHeldToy(); Object::op_Implicit(held))
                held->Activate(false);
    }
}

// Looks everything up afresh and replaces what was cached, unlike the variant below, which keeps
// what is already there.
void Toy::CacheChildComponents()
{
    mainChildComponent = Generic::GetComponentInChildren<VelmoEngine::Collider2D>(static_cast<VelmoEngine::Component*>(this));
    colliders = Generic::GetComponentsInChildren<VelmoEngine::Collider2D>(static_cast<VelmoEngine::Component*>(this));
}

void Toy::CacheChildComponentsIfMissing()
{
    if (!Object::op_Implicit(mainChildComponent))
        mainChildComponent = Generic::GetComponentInChildren<VelmoEngine::Collider2D>(static_cast<VelmoEngine::Component*>(this));
    // An empty array counts as missing, so a toy that had no colliders at the first look gets
    // another.
    if (!colliders || colliders.Length() == 0)
        colliders = Generic::GetComponentsInChildren<VelmoEngine::Collider2D>(static_cast<VelmoEngine::Component*>(this));
}

void Toy::SetCollidersEnabled(bool enabled)
{
    for (uint32_t i = 0; i < colliders.Length(); ++i)
        Required(colliders.At(static_cast<int32_t>(i)))->set_enabled(enabled);
}

void Toy::PlaySoundAtToy(OneShotSoundAsset* sound, float volume, float pitch)
{
    const float pan = SoundPanFromWorldPoint(Required(GameRootGet<WorldRoot>())->mainCamera, VelmoEngine::Transform::Of(this)->get_position());
    SoundPlay(sound, pan, volume, pitch);
}

void Toy::PlayWhoosh()
{
    const float t = Required(body)->get_velocity().x;
    PlaySoundAtToy(Required(ToyRoomSounds())->whooshSound, -1.0f, Mathf::Lerp(PitchFromSemitones(0), PitchFromSemitones(4), t));
}

// ---- the feel ------------------------------------------------------------------

void Toy::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    const float dt = Time::get_deltaTime();
    if (breakCooldown >= 0.0f)
        breakCooldown -= dt;
    // No HoverOver call came since the last update, so the hover is over. HoverExit still reads
    // hoverTarget for a slime, so the target is cleared only afterwards.
    if (!hoverSeen && isHovering)
    {
        HoverExit();
        hoverTarget = nullptr;
        isHovering = false;
    }
    // Lowered in every update, so that the next one can tell whether HoverOver was called in
    // between.
    hoverSeen = false;
    if (Object::op_Implicit(visual))
        StepFeel();
    const float speed = Required(body)->get_velocity().get_magnitude();
    // The two limits keep the whoosh from repeating. It sounds above 20 and is ready again only
    // once the speed has dropped to 1 or less, so a toy swinging between 5 and 25 is heard once.
    if (isFast)
        isFast = speed > 1.0f;
    else if (speed > 20.0f)
    {
        isFast = true;
        PlayWhoosh();
    }
}

// Starts from the rest scale in each frame and adds the offset of every running effect, so nothing
// piles up from frame to frame. Drag and its release exclude each other, as do hover and its
// release, while the wobble may lie on top of both.
void Toy::StepFeel()
{
    ToyTuning* t = Required(tuning);
    const float dt = Time::get_deltaTime();
    Vector3 scale = baseScale;
    if (dragTimer >= 0.0f)
    {
        dragTimer += dt;
        Vector2Curve* curve = holdingTentacles.Count() > 0 ? t->dragScaleCurveHeld : t->dragScaleCurve;
        const Vector2 v = Required(curve)->Evaluate(dragTimer, 1.0f);
        // Kept in a field because the release begins from whatever stretch the drag had reached.
        squashOffset = Vector3{v.x, v.y, 0.0f};
        scale = scale + squashOffset;
    }
    else if (releaseTimer >= 0.0f)
    {
        releaseTimer += dt;
        // The curve scales the stored stretch: 1 keeps it, 0 is rest and a negative value
        // overshoots. A stretch of (0.2, -0.1) at -0.5 gives (-0.1, 0.05).
        scale = scale + Scaled(squashOffset, CurveEvaluate(t->releaseBounceCurve, releaseTimer));
        if (releaseTimer > t->releaseBounceDuration)
            releaseTimer = -1.0f;
    }
    if (wobbleTimer >= 0.0f)
    {
        wobbleTimer += dt;
        if (wobbleTimer > t->wobbleDuration)
            wobbleTimer = -1.0f;
        Vector2Curve* wobble = Required(t->wobbleCurve);
        scale.x += CurveEvaluate(wobble->xCurve, wobbleTimer) * wobbleAmount;
        scale.y += CurveEvaluate(wobble->yCurve, wobbleTimer) * wobbleAmount;
    }
    if (hoverTimer >= 0.0f)
    {
        hoverTimer += dt;
        const Vector2 v = Required(t->hoverSquashCurve)->Evaluate(hoverTimer, 1.0f);
        hoverOffset = Vector3{v.x, v.y, 0.0f};
        scale.x += v.x;
        scale.y += v.y;
    }
    else if (hoverReleaseTimer >= 0.0f)
    {
        hoverReleaseTimer += dt;
        scale = scale + Scaled(hoverOffset, CurveEvaluate(t->hoverReleaseCurve, hoverReleaseTimer));
        if (hoverReleaseTimer > t->hoverReleaseDuration)
        {
            hoverReleaseTimer = -1.0f;
            hoverOffset = Vector3{};
        }
    }
    visual->set_localScale(scale);
    // Toys that do not tilt leave here, so their rotation is not written at all.
    if (!tiltWhenHeld)
        return;
    // A held toy tilts toward its first holder's side.
    const int32_t n = holdingTentacles.Count();
    // With a frame of 0.02 seconds a fifth of the gap is closed each time: 0, 0.2, 0.36 and so on.
    // The tilt thus fades in and out with the holds.
    heldBlend = Mathf::Lerp(heldBlend, n > 0 ? 1.0f : 0.0f, dt * 10.0f);
    float sign = 1.0f;
    if (Tentacle* first = n >= 1 ? holdingTentacles.At(0) : nullptr; Object::op_Implicit(first))
    {
        VelmoEngine::Transform* tip = first->tip ? first->tip->tipTransform : nullptr;
        const Vector3 up = Object::op_Implicit(tip) ? tip->get_up() : VelmoEngine::Transform::Of(first)->get_up();
        // Positive when the holder and the toy point the same way up, negative when they are
        // opposed.
        sign = Mathf::Sign(Vector3::Dot(up, VelmoEngine::Transform::Of(this)->get_up()));
    }
    // The sign is eased as well, so a change of holder swings the toy through its rest rotation
    // instead of flipping it.
    tiltSign = Mathf::Lerp(tiltSign, sign, dt * 10.0f);
    // With heldBlend at 0 the angle is 0 and the toy stands in its base rotation, whatever the
    // curve gives.
    const float angle = tiltSign * heldBlend * CurveEvaluate(t->tiltCurve, Time::get_time());
    visual->set_localRotation(VelmoEngine::Quaternion::op_Multiply(baseRotation, VelmoEngine::Quaternion::AngleAxis(angle, Vector3::forwardVector)));
}

// ---- collisions and drags ------------------------------------------------------

void Toy::OnCollisionEnter2D(VelmoEngine::Collision2D* collision)
{
    HandleImpact(collision);
    // A wobble under way is not restarted, so a toy rattling against a wall plays it through.
    if (Required(collision)->get_relativeVelocity().get_magnitude() > 0.5f && wobbleTimer < 0.0f)
        wobbleTimer = 0.0f;
}

void Toy::HandleImpact(VelmoEngine::Collision2D* collision)
{
    if (IsSlime())
        return;
    // The markers sit on the collider's own object, which is not its body's
    // when the collider hangs on a child of the body.
    VelmoEngine::GameObject* other = Required(Required(collision)->get_collider())->get_gameObject();
    if (HasMarker(other, "MarkerA") || HasMarker(other, "MarkerB"))
        return;
    if (!Object::op_Implicit(impactSound))
        return;
    const float volume = CurveEvaluate(Required(tuning)->impactVolumeBySpeed, collision->get_relativeVelocity().get_magnitude()) *
                         impactSound->GetVolumeVariation();
    // A silent touch leaves before the time is noted, so it cannot swallow a loud hit that follows
    // within the tenth of a second.
    if (volume <= 0.0f)
        return;
    const float now = Time::get_time();
    // At most one impact sound per toy in 0.1 seconds; a stack settling would otherwise fire one
    // for each contact.
    if (!(now - lastImpactTime > 0.1f))
        return;
    lastImpactTime = now;
    tuning->PlayBudgetedSound(impactSound, VelmoEngine::Transform::Of(this)->get_position(), volume);
}

void Toy::OnDragBegin(TouchDragController* handler)
{
    // The cast is not checked: the handler passed in has to be a SpringDrag2D.
    SpringDrag2D* drag = static_cast<SpringDrag2D*>(Required(handler));
    dragJoint = drag->TargetJoint();
    // The joint's own frequency is remembered here, as OnDragUpdate overwrites it and OnDragEnd
    // puts it back.
    dragFrequency = Object::op_Implicit(dragJoint) ? dragJoint->get_frequency() : 0.0f;
    // A slime takes only the joint from this method, so isDragged and the grab effects stay off
    // for it.
    if (IsSlime())
        return;
    isDragged = true;
    if (dragTimer < 0.0f)
    {
        dragTimer = 0.0f;
        if (Object::op_Implicit(grabSound))
            PlaySoundAtToy(grabSound, -1.0f, -1.0f);
    }
    releaseTimer = -1.0f;
    for (int32_t i = 0; i < holdingTentacles.Count(); ++i)
        if (Tentacle* t = holdingTentacles.At(i); Object::op_Implicit(t) && t->tip && t->tip->pulseTime < 0.0f)
        {
            // The pulse and the fade of a holding tip exclude each other; starting the pulse
            // cancels a fade left from the last release.
            t->tip->pulseTime = 0.0f;
            t->tip->fadeTime = -1.0f;
        }
}

void Toy::OnDragUpdate()
{
    // The cluster's mass changes how stiffly a held toy follows the finger.
    const float factor = cluster ? CurveEvaluate(holdFrequencyByMass, cluster->totalMass) : 1.0f;
    // Computed from the remembered frequency, so the factor does not compound: 5 at a factor of
    // 0.6 stays 3 in every frame.
    Required(dragJoint)->set_frequency(dragFrequency * factor);
}

void Toy::OnDragEnd(TouchDragController* handler)
{
    // Done first and for slimes too, since they also get the scaled frequency while dragged.
    Required(dragJoint)->set_frequency(dragFrequency);
    if (Required(body)->get_velocity().get_magnitude() > 3.0f)
        PlayWhoosh();
    if (!IsSlime())
    {
        isDragged = false;
        if (releaseTimer < 0.0f)
        {
            dragTimer = -1.0f;
            releaseTimer = 0.0f;
            const float pitch = analyticsKind == 1 ? PitchFromSemitones(VelmoEngine::Random::RangeInt(0, 4)) : -1.0f;
            if (Object::op_Implicit(releaseSound))
                PlaySoundAtToy(releaseSound, -1.0f, pitch);
        }
        for (int32_t i = 0; i < holdingTentacles.Count(); ++i)
            if (Tentacle* t = holdingTentacles.At(i); Object::op_Implicit(t) && t->tip && t->tip->fadeTime < 0.0f)
                t->tip->fadeTime = 0.0f;
        const float now = Time::get_time();
        // The time is measured from release to release. The second quick one in a row breaks the
        // toy free; further ones call BreakFree again, which returns at once when no joints are
        // left.
        if (now - lastReleaseTime < 1.5f * TouchRecord::TapTime)
        {
            if (++tapCount >= 2)
                BreakFree();
        }
        else
        {
            // A release after a longer pause opens a new series and switches the holders' motors
            // instead.
            tapCount = 1;
            ToggleHoldMotors();
        }
        lastReleaseTime = now;
    }
    // Outside the slime test, so releasing a slime is counted as well.
    const int32_t key = AnalyticsKeyOfKind(analyticsKind);
    if (key >= 0)
        AnalyticsIncrementCounter(key);
}

// A wheel joint has its direction reversed, a hinge joint its motor switched on or off; other
// kinds of joint are left as they are.
void Toy::ToggleHoldMotors()
{
    for (int32_t i = 0; i < holdJoints.Count(); ++i)
    {
        VelmoEngine::Joint2D* joint = holdJoints.At(i);
        if (auto* wheel = xentra_object_isinst(joint, XentraClassBinding<VelmoEngine::WheelJoint2D>::klass)
                              ? static_cast<VelmoEngine::WheelJoint2D*>(joint)
                              : nullptr)
        {
            // The motor is read as a copy, so the new speed takes effect only through set_motor.
            VelmoEngine::JointMotor2D motor = wheel->get_motor();
            motor.set_motorSpeed(-motor.get_motorSpeed());
            wheel->set_motor(motor);
        }
        else if (auto* hinge = xentra_object_isinst(joint, XentraClassBinding<VelmoEngine::HingeJoint2D>::klass)
                                   ? static_cast<VelmoEngine::HingeJoint2D*>(joint)
                                   : nullptr)
        {
            hinge->set_useMotor(!hinge->get_useMotor());
            Rigidbody2D* connected = hinge->get_connectedBody();
            // When the motor has just been switched off, the toy's spin is halved so that it does
            // not whirl on: 40 becomes 20.
            if (!hinge->get_useMotor() && Object::op_Implicit(connected))
                connected->set_angularVelocity(connected->get_angularVelocity() * 0.5f);
        }
    }
}

// ---- the pool item and the enable messages --------------------------------------

void Toy::Hide() { get_gameObject()->SetActive(false); }
// Activating the object brings on OnEnabled, which gives the toy a new shadow in place of the one
// OnDisabled let go.
void Toy::Show() { get_gameObject()->SetActive(true); }
bool Toy::IsShown() { return get_gameObject()->get_activeSelf(); }

void Toy::OnEnabled()
{
    // The body is fetched in OnInitHook, so an enable before that does nothing and OnBeginHook
    // makes the first shadow.
    if (Object::op_Implicit(body))
        SpawnShadow();
}

void Toy::OnDisabled()
{
    // The holds are broken first, so no joint or tentacle stays tied to a toy that has been
    // switched off.
    BreakFree();
    if (!shadow)
        return;
    // When the scene closes its shadow's object may be gone before the toy.
    if (Object::op_Implicit(shadow->shadowTransform))
        shadow->PinPosition();
    // Forgetting the shadow is what lets SpawnShadow make a new one at the next enable.
    shadow = nullptr;
}

void TetheredToy::OnDragBegin(TouchDragController* handler)
{
    Toy::OnDragBegin(handler);
    // The tether is weakened to a thousandth of its resting force for the length of the drag, so
    // the toy can be pulled away; OnDragEnd restores the full 50000.
    Required(tether)->set_maxForce(50.0f);
}

void TetheredToy::OnDragEnd(TouchDragController* handler)
{
    Toy::OnDragEnd(handler);
    Required(tether)->set_maxForce(50000.0f);
}

// ---- ExplodingToy ----------------------------------------------------------------------------

void ExplodingToy::OnInitHook()
{
    Toy::OnInitHook();
    // The fuse's shake is added to this rest position, and the visual returns to it after the
    // blast.
    baseLocalPosition = Required(visual)->get_localPosition();
}

void ExplodingToy::OnUpdateHook()
{
    Toy::OnUpdateHook();
    if (!armed)
        return;
    fuseTime += VelmoEngine::Time::get_deltaTime();
    VelmoEngine::Transform* v = Required(visual);
    // The shake grows with the fuse: after half a second the visual strays up to 0.1 units from
    // rest.
    v->set_localPosition(baseLocalPosition + VelmoEngine::Random::get_insideUnitSphere() * Mathf::Lerp(0.0f, 0.2f, fuseTime));
    if (fuseTime > 1.0f)
    {
        // The flag falls only after the blast, so an Arm call that comes back to this toy while it
        // explodes is ignored and cannot start a new fuse.
        Explode();
        armed = false;
        v->set_localPosition(baseLocalPosition);
    }
}

// Arming again lets the running fuse burn on; it does not start over.
void ExplodingToy::Arm()
{
    if (armed)
        return;
    armed = true;
    fuseTime = 0.0f;
}

void ExplodingToy::OnDragEnd(TouchDragController* handler)
{
    Toy::OnDragEnd(handler);
    if (handler && TouchIsTap(handler->touch))
        Arm();
}

// RemoveHold passes true, so a toy let go that way explodes at once. ActivateCluster and a
// neighbouring blast pass false and give it the one-second fuse.
void ExplodingToy::Activate(bool immediate)
{
    if (immediate)
        Explode();
    else
        Arm();
}

void ExplodingToy::OnLaunched() { Arm(); }

void ExplodingToy::OnStored()
{
    armed = false;
    fuseTime = 0.0f;
}

// The order matters: the holds go first, the neighbours are hit next, and the toy's own colliders
// are switched off only then. It is handed to the recycler last, because everything before still
// works on it.
void ExplodingToy::Explode()
{
    BreakFree();
    const Vector3 at = VelmoEngine::Transform::Of(this)->get_position();
    const Vector2 p{at.x, at.y};
    blastHits = XentraArrayRef<VelmoEngine::Collider2D*>{VelmoEngine::Physics2D::OverlapCircleAll(p, 2.0f, blastLayers)};
    for (uint32_t i = 0; blastHits && i < blastHits.Length(); ++i)
    {
        VelmoEngine::Collider2D* hit = blastHits.At(static_cast<int32_t>(i));
        Rigidbody2D* other = Object::op_Implicit(hit) ? hit->get_attachedRigidbody() : nullptr;
        // The toy's own body is left out, so the blast does not throw it. Things without a body
        // cannot be pushed.
        if (!Object::op_Implicit(other) || other == body)
            continue;
        const Vector3 h = VelmoEngine::Transform::Of(hit)->get_position();
        // Normalised, so everything within the 2 units gets the same impulse of 500, whether near
        // the centre or at the rim.
        const Vector2 d = Vector2{h.x - at.x, h.y - at.y}.get_normalized() * 500.0f;
        other->AddForceAtPosition(d, p, VelmoEngine::ForceMode2D::Impulse);
        Toy* toy = Generic::GetComponent<Toy>(static_cast<VelmoEngine::Component*>(other));
        // Passing false makes an exploding neighbour burn its fuse first. The chain runs on in
        // later frames and does not nest blast within blast inside this loop.
        if (Object::op_Implicit(toy) && toy != this && (!toy->cluster || toy->cluster != cluster))
            toy->Activate(false);
    }
    SetCollidersEnabled(false);
    SetBlastParticles(true);
    SoundPlayAtWorldPosition(Required(ToyRoomSounds())->explosionSound, at, -1.0f, -1.0f);
    Required(RoomToyRecycler())->RecycleNow(this);
}

void ExplodingToy::SetBlastParticles(bool on)
{
    for (VelmoEngine::ParticleSystem* p : {blastParticlesA, blastParticlesB, blastParticlesC})
    {
        // Each of the three systems is optional, so a toy may be set up with fewer.
        if (!Object::op_Implicit(p))
            continue;
        if (on)
            p->Play(true);
        else
            p->StopWith(true);
    }
}

void RegisterToyClasses(XentraImage* image)
{
    // Fields with this value are run-time state and are not serialized; the ones listed without
    // it, such as visual or soundKind, form the toy's setup.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<Toy, ModularBehaviour>(image, "", "Toy")
        .Implements(XentraClassBinding<DragListener>::klass)
        .Field("holdFrequencyByMass", &Toy::holdFrequencyByMass, state)
        .Field("mainChildComponent", &Toy::mainChildComponent, state)
        .Field("colliders", &Toy::colliders, state)
        .Field("body", &Toy::body, state)
        .Field("shadow", &Toy::shadow, state)
        .Field("cluster", &Toy::cluster, state)
        .Field("slime", &Toy::slime, state)
        .Field("holdingSlimes", &Toy::holdingSlimes, state)
        .Field("holdingTentacles", &Toy::holdingTentacles, state)
        .Field("isDragged", &Toy::isDragged, state)
        .Field("tuning", &Toy::tuning, state)
        .Field("visual", &Toy::visual)
        .Field("wobbleTimer", &Toy::wobbleTimer, state)
        .Field("dragTimer", &Toy::dragTimer, state)
        .Field("releaseTimer", &Toy::releaseTimer, state)
        .Field("squashOffset", &Toy::squashOffset, state)
        .Field("baseScale", &Toy::baseScale, state)
        .Field("baseRotation", &Toy::baseRotation, state)
        .Field("hoverOffset", &Toy::hoverOffset, state)
        .Field("hoverTimer", &Toy::hoverTimer, state)
        .Field("hoverReleaseTimer", &Toy::hoverReleaseTimer, state)
        .Field("heldBlend", &Toy::heldBlend, state)
        .Field("tiltSign", &Toy::tiltSign, state)
        .Field("jointKind", &Toy::jointKind)
        .Field("analyticsKind", &Toy::analyticsKind)
        .Field("useRecycler", &Toy::useRecycler)
        .Field("centerOfMassOffset", &Toy::centerOfMassOffset)
        .Field("wobbleAmount", &Toy::wobbleAmount)
        .Field("tiltWhenHeld", &Toy::tiltWhenHeld)
        .Field("soundKind", &Toy::soundKind)
        .Field("lastImpactTime", &Toy::lastImpactTime, state)
        .Field("impactSound", &Toy::impactSound)
        .Field("grabSound", &Toy::grabSound)
        .Field("releaseSound", &Toy::releaseSound)
        .Field("holdJoints", &Toy::holdJoints, state)
        .Field("tapCount", &Toy::tapCount, state)
        .Field("lastReleaseTime", &Toy::lastReleaseTime, state)
        .Field("breakCooldown", &Toy::breakCooldown, state)
        .Field("hoverTime", &Toy::hoverTime, state)
        .Field("isHovering", &Toy::isHovering, state)
        .Field("hoverSeen", &Toy::hoverSeen, state)
        .Field("hoverTarget", &Toy::hoverTarget, state)
        .Field("isFast", &Toy::isFast, state)
        .Field("dragJoint", &Toy::dragJoint, state)
        .Field("dragFrequency", &Toy::dragFrequency, state)
        .Constructor(&Toy::Ctor)
        .Method("OnInitHook", &Toy::OnInitHook, slot)
        .Method("OnBeginHook", &Toy::OnBeginHook, slot)
        .Method("OnUpdateHook", &Toy::OnUpdateHook, slot)
        .Method("OnCollisionEnter2D", &Toy::OnCollisionEnter2D, slot)
        .Method("OnDragBegin", &Toy::OnDragBegin, slot)
        .Method("OnDragUpdate", &Toy::OnDragUpdate, slot)
        .Method("OnDragEnd", &Toy::OnDragEnd, slot)
        .Method("Hide", &Toy::Hide, slot)
        .Method("OnPoolUpdate", &Toy::OnPoolUpdate, slot)
        .Method("Show", &Toy::Show, slot)
        .Method("IsShown", &Toy::IsShown, slot)
        .Method("OnHoverStay", &Toy::OnHoverStay, slot)
        .Method("Activate", &Toy::Activate, slot)
        .Method("ActivateCluster", &Toy::ActivateCluster, slot)
        .Method("OnStored", &Toy::OnStored, slot)
        .Method("OnLaunched", &Toy::OnLaunched, slot)
        .Method("OnDragBegin", &Toy::DragBegan)
        .Method("OnDragUpdate", &Toy::DragMoved)
        .Method("OnDragEnd", &Toy::DragEnded)
        .Method("OnEnable", &Toy::OnEnabled, kXentraMethodPrivate)
        .Method("OnDisable", &Toy::OnDisabled, kXentraMethodPrivate)
        .Method("CanBeRecycled", &Toy::CanBeRecycled)
        .Method("IsHeldBySlime", &Toy::IsHeldBySlime)
        .Method("AddHold", &Toy::AddHold)
        .Method("RemoveHold", &Toy::RemoveHold)
        .Method("IsHeldByPlayer", &Toy::IsHeldByPlayer)
        .Method("IsHeldByPlayerExcept", &Toy::IsHeldByPlayerExcept)
        .Method("HoverOver", &Toy::HoverOver)
        .Method("BreakFree", &Toy::BreakFree)
        .Method("CanBeGrabbed", &Toy::CanBeGrabbed)
        .Method("IsSlime", &Toy::IsSlime)
        .Method("SetCollidersEnabled", &Toy::SetCollidersEnabled)
        .Method("PlayWhoosh", &Toy::PlayWhoosh)
        .Method("HandleImpact", &Toy::HandleImpact);
    // The tuning's toy lookup names the toy's class, registered after it.
    XentraClassBuilder<ToyTuning, ModularBehaviour>(XentraClassBinding<ToyTuning>::klass).Method("GetToyOfSlime", &ToyTuning::GetToyOfSlime);
    // Toy is registered above first, as this class and the next name it as their base.
    XentraClassBuilder<TetheredToy, Toy>(image, "", "TetheredToy")
        .Field("tether", &TetheredToy::tether)
        .Method("OnDragBegin", &TetheredToy::OnDragBegin, slot)
        .Method("OnDragEnd", &TetheredToy::OnDragEnd, slot);
    using E = ExplodingToy;
    XentraClassBuilder<E, Toy>(image, "", "ExplodingToy")
        .Field("blastLayers", &E::blastLayers)
        .Field("blastParticlesA", &E::blastParticlesA)
        .Field("blastParticlesB", &E::blastParticlesB)
        .Field("blastParticlesC", &E::blastParticlesC)
        .Field("blastHits", &E::blastHits, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("baseLocalPosition", &E::baseLocalPosition, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("armed", &E::armed, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("fuseTime", &E::fuseTime, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Method("OnInitHook", &E::OnInitHook, slot)
        .Method("OnUpdateHook", &E::OnUpdateHook, slot)
        .Method("OnDragEnd", &E::OnDragEnd, slot)
        .Method("Activate", &E::Activate, slot)
        .Method("OnLaunched", &E::OnLaunched, slot)
        .Method("OnStored", &E::OnStored, slot)
        .Method("Explode", &E::Explode)
        .Method("SetBlastParticles", &E::SetBlastParticles);
}
} // namespace Game
