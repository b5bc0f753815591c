/*
 * Runs the host's animation reactions, head look, unlockable display items, material cycling and
 * taps as separate modules that reach each other through the owning HostCharacter. A tap on the
 * collider ends in a trigger on the animator module, and unlocking an item starts a curve timer
 * plus the matching item reaction. The tag flags that the animator module refreshes in UpdateState
 * gate tap reactions and idle variants and set the head look's weight. Display items and the
 * cycling property write into one shared material, so its set-up has to come before any item value
 * is written. The last function registers the classes, fields and methods by name.
 */
#include "Managed/Game/ActivityRoom/HostModules.h"

#include <cmath>

#include "Managed/Game/ActivityRoom/ActivityRoomContent.h"
#include "Managed/Game/ActivityRoom/HostCharacter.h"
#include "Managed/Game/ActivityRoom/RoomEffectSet.h"
#include "Managed/Game/ActivityRoom/VariantCarousel.h"
#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/FlagSaveAccess.h"
#include "Managed/Game/Touch/TouchFinder.h"
#include "Managed/VelmoEngine/AnimatorApi.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Animator;
using VelmoEngine::Object;
using VelmoEngine::Vector3;

// OnBeginHook picks these by index, so the order is part of the contract. "Pose" serves twice: as
// a state tag in UpdateState and as a bool parameter in SetPose.
const char* const kHostTagNames[4] = {"Idle", "Turn", "Pose", "Busy"};
// Also read by index in OnBeginHook, and it mixes kinds: "ItemIndex" is used as an integer and
// "SideLeft" as a bool, while the others are triggers.
const char* const kHostReactionNames[7] = {"Tap", "Success", "Item", "ItemIndex", "Side", "SideLeft", "Reaction"};
const char* const kHostPresentTrigger = "Present";
const char* const kHostPresentKind = "PresentKind";
const char* const kHostFetchCaughtTrigger = "FetchCaught";
const char* const kHostIdleVariantTrigger = "IdleVariant";
const char* const kHostIdleVariant = "IdleVariantIndex";
const char* const kHostListenTag = "Listen";
const char* const kHostCyclePropertyName = "_Cycle";

namespace
{
int32_t Hash(const char* name) { return Animator::StringToHash(xentra_string_new(name)); }
// A random value of 0.25, for example, gives 40 + 0.25 * 40 = 50 seconds.
float NextIdleVariantDelay() { return 40.0f + VelmoEngine::Random::get_value() * 40.0f; }
namespace host_modules_local
{
float Sample(VelmoEngine::AnimationCurve* curve, float t) { return VelmoEngine::CurveMembers::Evaluate(Required(curve), t); }
} // namespace host_modules_local
} // namespace

// --- HostAnimatorModule ----------------------------------------------------

Animator* HostAnimatorModule::RequireAnimator()
{
    if (!Object::op_Implicit(animator))
        RaiseNullReference();
    return animator;
}

// The id must be one of the hashes made in OnBeginHook; until that hook has run, those fields are
// still 0.
void HostAnimatorModule::Fire(int32_t trigger)
{
    Animator* a = RequireAnimator();
    a->ResetTriggerID(trigger);
    a->SetTriggerID(trigger);
}

void HostAnimatorModule::OnBeginHook()
{
    OwnerComponentModule<HostCharacter>::OnBeginHook();
    idleTag = Hash(kHostTagNames[0]);
    turnTag = Hash(kHostTagNames[1]);
    poseTag = Hash(kHostTagNames[2]);
    busyTag = Hash(kHostTagNames[3]);
    presentTrigger = Hash(kHostPresentTrigger);
    presentKind = Hash(kHostPresentKind);
    fetchCaughtTrigger = Hash(kHostFetchCaughtTrigger);
    idleVariantTrigger = Hash(kHostIdleVariantTrigger);
    idleVariant = Hash(kHostIdleVariant);
    listenTag = Hash(kHostListenTag);
    tapTrigger = Hash(kHostReactionNames[0]);
    successTrigger = Hash(kHostReactionNames[1]);
    itemTrigger = Hash(kHostReactionNames[2]);
    itemInteger = Hash(kHostReactionNames[3]);
    sideTrigger = Hash(kHostReactionNames[4]);
    sideBool = Hash(kHostReactionNames[5]);
    reactionTrigger = Hash(kHostReactionNames[6]);
    // Without a first delay the timer would start at 0, and the first idle frame would take it
    // below zero and play a variant at once.
    idleVariantTimer = NextIdleVariantDelay();
}

// Recomputes busy and the three tag flags from scratch, so a value written through SetBusy or the
// SetIn... methods lasts only until the next call. The Play methods test these stored flags and do
// not query the animator's state themselves.
void HostAnimatorModule::UpdateState()
{
    const int32_t tag = RequireAnimator()->GetCurrentAnimatorStateInfo(0).get_tagHash();
    // waiting bridges the time between PlayPresent and PlayFetchCaught, in which the host counts
    // as busy whatever tag the current state has.
    busy = waiting || tag == busyTag;
    inIdleTag = tag == idleTag;
    inPoseTag = tag == poseTag;
    inListenTag = tag == listenTag;
    // Outside idle and pose the countdown pauses and is not restarted: with 12 seconds left when a
    // reaction starts, 12 seconds are left when idle returns. The listen state does not count it
    // down either.
    if (!inIdleTag && !inPoseTag)
        return;
    idleVariantTimer -= VelmoEngine::Time::get_deltaTime();
    if (idleVariantTimer >= 0.0f)
        return;
    PlayIdleVariant();
    idleVariantTimer = NextIdleVariantDelay();
}

void HostAnimatorModule::PlayTapReaction()
{
    // Listening accepts a tap although it never plays idle variants. A tap that arrives in another
    // state or while busy is dropped, not queued.
    if (!busy && (inIdleTag || inPoseTag || inListenTag))
        Fire(tapTrigger);
}

void HostAnimatorModule::PlayItemReaction(int32_t n)
{
    // The number is in place before the trigger is armed, so the transition that consumes the
    // trigger finds the value for this reaction and not the previous one.
    RequireAnimator()->SetIntegerID(itemInteger, n);
    Fire(itemTrigger);
}

void HostAnimatorModule::PlayPresent(int32_t kind)
{
    // busy itself is not touched here; it follows waiting at the next UpdateState.
    waiting = true;
    // The parameter only takes 0 or 1: a kind of 1 stays 1, and any other kind, such as 2 or -1,
    // becomes 0.
    RequireAnimator()->SetIntegerID(presentKind, kind == 1 ? 1 : 0);
    Fire(presentTrigger);
}

void HostAnimatorModule::PlayFetchCaught()
{
    Fire(fetchCaughtTrigger);
    // Nothing else in this module clears waiting, so each PlayPresent needs a later
    // PlayFetchCaught, or the host stays busy and ignores taps. From the next UpdateState on, busy
    // depends on the state's tag alone.
    waiting = false;
}

void HostAnimatorModule::PlaySideReaction(bool side)
{
    // Stricter than the tap reaction: a host that is posing or listening does not react to the
    // side.
    if (!inIdleTag)
        return;
    Animator* a = RequireAnimator();
    // Same steps as Fire, written out so that the bool is set between clearing the trigger and
    // arming it.
    a->ResetTriggerID(sideTrigger);
    a->SetBoolID(sideBool, side);
    a->SetTriggerID(sideTrigger);
}

// Uses the same hash that UpdateState compares with the state's tag, so the controller's bool
// parameter and its pose tag must share one name. inPoseTag changes only once the animator is
// actually in a state with that tag.
void HostAnimatorModule::SetPose(bool value) { RequireAnimator()->SetBoolID(poseTag, value); }

void HostAnimatorModule::PlayIdleVariant()
{
    // UpdateState has already tested these flags; the check is for other callers, since the method
    // is public and registered by name.
    if (!inIdleTag && !inPoseTag)
        return;
    RequireAnimator()->SetIntegerID(idleVariant, 0);
    Fire(idleVariantTrigger);
}

// Clears pending triggers and puts the variant index, present kind and side bool back to their
// zero values. The pose bool, the item integer and waiting keep what they had.
void HostAnimatorModule::ResetParameters()
{
    Animator* a = RequireAnimator();
    for (int32_t trigger : {presentTrigger, fetchCaughtTrigger, idleVariantTrigger, tapTrigger, successTrigger, itemTrigger, sideTrigger, reactionTrigger})
        a->ResetTriggerID(trigger);
    a->SetIntegerID(idleVariant, 0);
    a->SetIntegerID(presentKind, 0);
    a->SetBoolID(sideBool, false);
}

// --- HostHeadLookModule ----------------------------------------------------

void HostHeadLookModule::Ctor()
{
    turnLimit = baseTurnLimit = 40.0f;
    turnRate = followRate = 5.0f;
    restRotation = lookRotation = VelmoEngine::Quaternion::get_identity();
}

void HostHeadLookModule::OnBeginHook()
{
    // The look needs a head bone and a carousel in the room's content. The bone's local rotation
    // at this moment becomes the rest from which the turn limit is measured, so it has to be read
    // before UpdateLook first writes to the bone.
    OwnerComponentModule<HostCharacter>::OnBeginHook();
    VelmoEngine::Transform* bone = Required(head);
    restRotation = lookRotation = bone->get_localRotation();
    ActivityRoomContent* content = ActivityRoomContentRequire();
    levelContent = content;
    // Replaces whatever the target field held, so a SetTarget call takes effect only if it comes
    // after this hook.
    target = Required(content->carousel)->body;
    // Must be stored before the first UpdateLook, which overwrites turnLimit each frame. A limit
    // of 55 set before this hook becomes the value the limit later eases back to.
    baseTurnLimit = turnLimit;
    // The smoothed point starts on the target rather than at the world's
    // origin, so the first frames do not swing the head toward a point
    // nobody looks at.
    if (Object::op_Implicit(target))
        targetPoint = target->get_position();
}

// Moves a smoothed point toward the goal, turns that into a limited local rotation, eases toward
// it and blends the result over the current pose. The point and the look rotation keep moving
// while the weight is 0, so the look is already up to date when the head is released to it again.
void HostHeadLookModule::UpdateLook()
{
    using VelmoEngine::Quaternion;
    VelmoEngine::Transform* bone = Required(head);
    const float dt = VelmoEngine::Time::get_deltaTime();
    HostAnimatorModule* animator = Required(Required(component)->animatorModule);
    const float desired = animator->IsInIdleTag() || animator->IsInPoseTag() ? 1.0f : 0.0f;
    // At a frame time of 0.02 s this closes 20% of the gap to the desired weight, so the head
    // passes gradually between animation and look. The weight starts at 0, with the animated pose
    // in full control.
    weight = VelmoEngine::Mathf::Lerp(weight, desired, dt * 10.0f);

    // The target goes through Required even in the opening seconds, when the goal may be replaced
    // below, so it has to be set throughout.
    Vector3 goal = Required(target)->get_position();
    if (VelmoEngine::Time::get_timeSinceLevelLoad() < 3.0f)
    {
        WorldRoot* root = GameRootGet<WorldRoot>();
        // The goal is a point 20 units along world z from the camera, not the camera itself.
        // Without a root or a main camera the goal stays on the target, but the narrower limit
        // below still applies.
        if (root && Object::op_Implicit(root->mainCamera))
            goal = VelmoEngine::Transform::Of(root->mainCamera)->get_position() + Vector3{0.0f, 0.0f, 20.0f};
        turnLimit = 30.0f;
    }
    else
        turnLimit = VelmoEngine::Mathf::Lerp(turnLimit, baseTurnLimit, dt * 5.0f);
    // A second smoothing stage, apart from the one on the rotation: when the target changes, the
    // point glides from the old place to the new one. A followRate of 5 covers 10% of the distance
    // in a 0.02 s frame.
    targetPoint = Vector3::Lerp(targetPoint, goal, dt * followRate);

    VelmoEngine::Transform* parent = bone->get_parent();
    const Quaternion parentRotation = parent ? parent->get_rotation() : Quaternion::get_identity();
    // LookRotationForward yields a world rotation, while the rest and the bone's rotation are
    // local. Multiplying by the parent's inverse makes them comparable; a bone without a parent
    // uses identity, since its local and world rotations are then the same.
    const Quaternion wanted = Quaternion::Inverse(parentRotation) * Quaternion::LookRotationForward(targetPoint - bone->get_position());
    // Lerp clamps its parameter, so an angle within the limit (or 0, whose
    // parameter is infinite) reaches the wanted rotation fully.
    const float angle = Quaternion::Angle(restRotation, wanted);
    // With a limit of 40, a wanted turn of 80 degrees gives 0.5 and stops 40 degrees from rest,
    // while a turn of 20 gives 2, which is clamped to 1.
    const Quaternion limited = Quaternion::Lerp(restRotation, wanted, angle > 0.0f ? turnLimit / angle : 1.0f);
    lookRotation = Quaternion::Slerp(lookRotation, limited, dt * turnRate);
    // The curve receives the running game time unwrapped, so any repetition has to come from the
    // curve itself. A missing curve simply means no nod.
    const float nodAngle = nodCurve ? host_modules_local::Sample(nodCurve, VelmoEngine::Time::get_time()) : 0.0f;
    const Quaternion nod = Quaternion::AngleAxis(nodAngle, Vector3{1.0f, 0.0f, 0.0f});
    // The nod is multiplied in here and never stored in lookRotation, otherwise it would build up
    // from frame to frame. A weight of 0 leaves the pose the bone already has.
    bone->set_localRotation(Quaternion::Lerp(bone->get_localRotation(), lookRotation * nod, weight));
}

// --- UnlockDisplayItem -----------------------------------------------------

void UnlockDisplayItem::Ctor()
{
    burstRadius = 0.5f;
    // A negative timer means stopped, while 0 already means running, for both Step and
    // IsAnimating.
    firstTimer = -1.0f;
    repeatTimer = -1.0f;
}

void UnlockDisplayItem::OnAttachHook()
{
    // SetValue writes through this id, so it has to be resolved before any Play, Reset or restore.
    propertyId = VelmoEngine::Shader::PropertyToID(propertyName);
    if (Object::op_Implicit(anchor))
        anchor->set_parent(anchorParent);
}

void UnlockDisplayItem::Play(bool animate)
{
    UnlockDisplayModule* owner = Required(display);
    const float start = animate ? 0.0f : (shownBefore ? owner->repeatCurveEnd : owner->firstCurveEnd);
    // shownBefore is tested before it is set below, so the first Play starts the first timer and
    // later ones the repeat timer, until Reset or RestoreItems clears the flag.
    if (shownBefore)
        repeatTimer = start;
    else
        firstTimer = start;
    shownBefore = true;
    if (!animate)
    {
        // Writes a value in this same frame instead of waiting for the next update, and skips the
        // burst.
        Step();
        return;
    }
    FireBurst();
}

void UnlockDisplayItem::FireBurst()
{
    VelmoEngine::Component* burst = Required(display)->burst;
    // The burst stays null when the room's effect set has no prefab for it, and an item may have
    // no anchor; the property still runs along its curve in both cases.
    if (!Object::op_Implicit(burst) || !Object::op_Implicit(anchor))
        return;
    // One burst serves every item: each sets its own spread.
    if (auto* system = VelmoEngine::Generic::As<VelmoEngine::ParticleSystem>(burst))
        system->get_shape().set_radius(burstRadius);
    VelmoEngine::Transform* t = VelmoEngine::Transform::Of(burst);
    // There is a single burst instance, so parenting it here takes it away from the item that used
    // it last and lets it follow this item's anchor.
    t->set_parent(anchor);
    const VelmoEngine::Quaternion rotation = anchor->get_rotation();
    // The offset is rotated with the anchor, so it runs along the anchor's own x axis: an
    // unrotated anchor at (2, 0, 0) puts the burst at (1.15, 0, 0).
    t->SetPositionAndRotation(anchor->get_position() + rotation * Vector3{-0.85f, 0.0f, 0.0f}, rotation);
    PlayEffect(burst);
}

void UnlockDisplayItem::Reset()
{
    // The next Play counts as a first showing again and uses the first curve.
    shownBefore = false;
    SetValue(0.0f);
}

void UnlockDisplayItem::SetValue(float value)
{
    HostCharacter* host = Required(Required(display)->component);
    // The value goes into the material that all the host's renderers share, so items need distinct
    // property names. SharedMaterialCycleModule::SetUp must have run, because SetFloat raises
    // while there is no material.
    Required(host->materialCycle)->SetFloat(propertyId, value);
}

// Advances whichever timers are running. If both are, both curves write the same property, and the
// repeat curve's value stays because it is written last.
void UnlockDisplayItem::Step()
{
    UnlockDisplayModule* owner = Required(display);
    const float dt = VelmoEngine::Time::get_deltaTime();
    if (firstTimer >= 0.0f)
    {
        firstTimer += dt;
        // During the start delay t is negative and the curve is sampled there too. With a delay of
        // 1 and a curve end of 2, a timer started at 0 takes t from about -1 to just past 2 and
        // stops after roughly 3 seconds.
        const float t = firstTimer - owner->startDelay;
        SetValue(host_modules_local::Sample(owner->firstCurve, t));
        // Tested after the value is written, so the last sample lies past the curve's end and the
        // property keeps that value once the timer stops.
        if (t > owner->firstCurveEnd)
            firstTimer = -1.0f;
    }
    if (repeatTimer >= 0.0f)
    {
        repeatTimer += dt;
        const float t = repeatTimer - owner->startDelay;
        SetValue(host_modules_local::Sample(owner->repeatCurve, t));
        if (t > owner->repeatCurveEnd)
            repeatTimer = -1.0f;
    }
}

// --- UnlockDisplayModule ---------------------------------------------------

void UnlockDisplayModule::OnAttachHook()
{
    CacheOwnerComponent();
    // Outside play mode the items are not linked or added as modules.
    if (!VelmoEngine::Application::get_isPlaying() || !items)
        return;
    for (int32_t i = 0; i < items.Count(); ++i)
    {
        UnlockDisplayItem* item = items.At(i);
        if (!item)
            RaiseNullReference();
        // The item reaches its curves, the burst and the host's material only through this link,
        // so it is set before the item is handed to the owner.
        item->display = this;
        UnlockDisplayItem* slot = item;
        Required(owner)->GetOrAddModule(slot);
    }
}

void UnlockDisplayModule::OnBeginHook()
{
    OwnerComponentModule<HostCharacter>::OnBeginHook();
    // Cached before the burst is looked up, so the early return below still leaves both end times
    // valid for Play and Step.
    repeatCurveEnd = CurveGetEndTime(repeatCurve);
    firstCurveEnd = CurveGetEndTime(firstCurve);
    RoomEffectSet* effects = Required(ActivityRoomContentRequire()->effectSet);
    if (!Object::op_Implicit(effects->unlockBurstPrefab))
    {
        VelmoEngine::Debug::LogError(xentra_string_new("UnlockDisplayModule: the room's effect set has no unlock burst; items light up without one"));
        return;
    }
    burst = VelmoEngine::Generic::Instantiate(effects->unlockBurstPrefab);
    // Parked far up until an item's FireBurst moves it to an anchor.
    VelmoEngine::Transform::Of(burst)->set_position(Vector3::upVector * 666.0f);
}

void UnlockDisplayModule::RestoreItems()
{
    if (!items)
        return;
    FlagSaveAccess* flags = Required(ActivityRoomContentRequire()->flagAccess);
    for (int32_t i = 0; i < items.Count(); ++i)
    {
        UnlockDisplayItem* item = Required(items.At(i));
        // A restored item counts as shown, so its next animated Play uses the repeat curve. Going
        // through Play directly also leaves busy unset and the host without a reaction.
        if (flags->IsFlagSet(item->id))
            item->Play(false);
        else
        {
            item->shownBefore = false;
            item->SetValue(0.0f);
        }
    }
}

void UnlockDisplayModule::UpdateBusy()
{
    // This method can only lower busy; SetItemState raises it. Items that were merely restored
    // therefore never make the module busy, even while a timer of theirs runs.
    if (!busy)
        return;
    busy = false;
    for (int32_t i = 0; items && i < items.Count(); ++i)
        if (items.At(i) && items.At(i)->IsAnimating())
        {
            busy = true;
            return;
        }
}

// Skips null entries and returns the first match, so with duplicate ids the later items can't be
// reached from here. A missing list gives nullptr.
UnlockDisplayItem* UnlockDisplayModule::FindItem(int32_t id)
{
    for (int32_t i = 0; items && i < items.Count(); ++i)
        if (items.At(i) && items.At(i)->id == id)
            return items.At(i);
    return nullptr;
}

void UnlockDisplayModule::SetItemState(int32_t id, bool animate)
{
    UnlockDisplayItem* item = FindItem(id);
    if (!item)
    {
        VelmoEngine::Debug::LogWarning(xentra_string_new(("UnlockDisplayModule: no display item with id " + std::to_string(id) + "; nothing to show").c_str()));
        return;
    }
    item->Play(animate);
    if (!animate)
        return;
    // Play has already set a timer to 0, which counts as animating, so UpdateBusy does not clear
    // this before the curve has run out.
    busy = true;
    Required(Required(component)->animatorModule)->PlayItemReaction(item->reactionIndex);
}

// --- SharedMaterialCycleModule ---------------------------------------------

void SharedMaterialCycleModule::SetUp()
{
    for (uint32_t i = 0; renderers && i < renderers.Length(); ++i)
    {
        VelmoEngine::Renderer* renderer = renderers.Data()[i];
        if (!Object::op_Implicit(renderer))
            RaiseNullReference();
        // get_material is called once, on the first renderer, and the result is assigned to all of
        // them. Asking each renderer for its own would give separate copies, and a property
        // written to one would not show on the others. An empty array leaves no material, and
        // SetFloat then raises.
        if (Object::op_Equality(sharedMaterial, nullptr))
            sharedMaterial = renderer->get_material();
        renderer->set_sharedMaterial(sharedMaterial);
    }
    cyclePropertyId = VelmoEngine::Shader::PropertyToID(xentra_string_new(kHostCyclePropertyName));
    // Set here on every set-up, replacing any earlier value; one full cycle takes 4 seconds.
    cycleSpeed = 0.25f;
}

void SharedMaterialCycleModule::Cycle()
{
    phase += VelmoEngine::Time::get_deltaTime() * cycleSpeed;
    // phase itself keeps growing and only its fraction is written: 5.25 gives 0.25. The property
    // thus reaches values just below 1 and then starts again at 0.
    SetFloat(cyclePropertyId, std::fmod(phase, 1.0f));
}

void SharedMaterialCycleModule::SetFloat(int32_t id, float value)
{
    if (!Object::op_Implicit(sharedMaterial))
        RaiseNullReference();
    sharedMaterial->SetFloatID(id, value);
}

// --- ColliderTapModule -----------------------------------------------------

void ColliderTapModule::OnBeginHook()
{
    OwnerComponentModule<HostCharacter>::OnBeginHook();
    // Looked up on the host component's own object; when none is found, HitsCollider reports no
    // hit and taps are ignored.
    collider = VelmoEngine::Generic::GetComponent<VelmoEngine::Collider>(static_cast<VelmoEngine::Component*>(Required(component)));
    // The handler is named by string, so renaming OnTouches means changing this text and its
    // registration below as well.
    TouchInputAddHandler(TouchHandlerDelegate::Create(this, "OnTouches"), TouchPriority::Entry(10));
}

void ColliderTapModule::OnTouches(XentraList* list)
{
    XentraListRef<TouchRecord*> touches{list};
    // Kept outside the loop and passed by address so that each search can continue after the last
    // match. Reset inside the loop, it would lead back to the same touch. Two fingers tapping the
    // host give two calls in one pass.
    int32_t from = 0;
    // The tap test comes first, so the ray is cast only for touches that qualify as taps.
    while (FindBeganTouch(touches, [this](TouchRecord* t) { return TouchIsTap(t) && HitsCollider(t); }, &from))
        Required(Required(component)->animatorModule)->PlayTapReaction();
}

bool ColliderTapModule::HitsCollider(TouchRecord* touch)
{
    if (!Object::op_Inequality(collider, nullptr))
        return false;
    VelmoEngine::RaycastHit hit{};
    // Tests this collider alone, so other objects between the camera and the host do not block the
    // tap. Anything beyond 100 units along the ray is missed.
    return collider->Raycast(TouchToWorldRay(touch), &hit, 100.0f);
}

// --- registration ----------------------------------------------------------

void RegisterHostModuleClasses(XentraImage* image)
{
    const uint16_t hook = kModuleHookSlot;
    // Marks run-time state that is neither public nor serialized; fields registered without it are
    // the ones meant to be filled in from outside.
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    // The generic base comes first because most of the builders below name it as their parent
    // class.
    OwnerComponentModule<HostCharacter>::RegisterClass(image, "OwnerComponentModule`1<HostCharacter>");
    using Base = OwnerComponentModule<HostCharacter>;

    XentraClassBuilder<HostAnimatorModule, Base>(image, "", "HostAnimatorModule", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("animator", &HostAnimatorModule::animator)
        .Field("idleTag", &HostAnimatorModule::idleTag, hidden)
        .Field("turnTag", &HostAnimatorModule::turnTag, hidden)
        .Field("poseTag", &HostAnimatorModule::poseTag, hidden)
        .Field("busyTag", &HostAnimatorModule::busyTag, hidden)
        .Field("presentTrigger", &HostAnimatorModule::presentTrigger, hidden)
        .Field("presentKind", &HostAnimatorModule::presentKind, hidden)
        .Field("fetchCaughtTrigger", &HostAnimatorModule::fetchCaughtTrigger, hidden)
        .Field("idleVariantTrigger", &HostAnimatorModule::idleVariantTrigger, hidden)
        .Field("idleVariant", &HostAnimatorModule::idleVariant, hidden)
        .Field("listenTag", &HostAnimatorModule::listenTag, hidden)
        .Field("tapTrigger", &HostAnimatorModule::tapTrigger, hidden)
        .Field("successTrigger", &HostAnimatorModule::successTrigger, hidden)
        .Field("itemTrigger", &HostAnimatorModule::itemTrigger, hidden)
        .Field("itemInteger", &HostAnimatorModule::itemInteger, hidden)
        .Field("sideTrigger", &HostAnimatorModule::sideTrigger, hidden)
        .Field("sideBool", &HostAnimatorModule::sideBool, hidden)
        .Field("reactionTrigger", &HostAnimatorModule::reactionTrigger, hidden)
        .Field("idleVariantTimer", &HostAnimatorModule::idleVariantTimer, hidden)
        .Field("waiting", &HostAnimatorModule::waiting, hidden)
        .Field("busy", &HostAnimatorModule::busy, hidden)
        .Field("inPoseTag", &HostAnimatorModule::inPoseTag, hidden)
        .Field("inIdleTag", &HostAnimatorModule::inIdleTag, hidden)
        .Field("inListenTag", &HostAnimatorModule::inListenTag, hidden)
        .Method("OnAttachHook", &HostAnimatorModule::OnAttachHook, hook)
        .Method("OnBeginHook", &HostAnimatorModule::OnBeginHook, hook)
        .Method("OnUpdateHook", &HostAnimatorModule::OnUpdateHook, hook)
        .Method("UpdateState", &HostAnimatorModule::UpdateState)
        .Method("PlayTapReaction", &HostAnimatorModule::PlayTapReaction)
        .Method("PlayItemReaction", &HostAnimatorModule::PlayItemReaction)
        .Method("PlayPresent", &HostAnimatorModule::PlayPresent)
        .Method("PlayFetchCaught", &HostAnimatorModule::PlayFetchCaught)
        .Method("PlaySideReaction", &HostAnimatorModule::PlaySideReaction)
        .Method("PlaySuccessReaction", &HostAnimatorModule::PlaySuccessReaction)
        .Method("PlayReactionTrigger", &HostAnimatorModule::PlayReactionTrigger)
        .Method("SetPose", &HostAnimatorModule::SetPose)
        .Method("PlayIdleVariant", &HostAnimatorModule::PlayIdleVariant)
        .Method("ResetParameters", &HostAnimatorModule::ResetParameters)
        .Method("IsBusy", &HostAnimatorModule::IsBusy)
        .Method("SetBusy", &HostAnimatorModule::SetBusy)
        .Method("IsInPoseTag", &HostAnimatorModule::IsInPoseTag)
        .Method("SetInPoseTag", &HostAnimatorModule::SetInPoseTag)
        .Method("IsInIdleTag", &HostAnimatorModule::IsInIdleTag)
        .Method("SetInIdleTag", &HostAnimatorModule::SetInIdleTag)
        .Method("IsInListenTag", &HostAnimatorModule::IsInListenTag)
        .Method("SetInListenTag", &HostAnimatorModule::SetInListenTag)
        .Method("IsIdle", &HostAnimatorModule::IsIdle);

    // Classes with non-zero defaults register a Ctor that assigns them again; those whose fields
    // all start at zero, null or false have none. A new non-zero default therefore belongs in both
    // the header and Ctor.
    XentraClassBuilder<HostHeadLookModule, Base>(image, "", "HostHeadLookModule", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("head", &HostHeadLookModule::head)
        .Field("target", &HostHeadLookModule::target)
        .Field("turnLimit", &HostHeadLookModule::turnLimit)
        .Field("turnRate", &HostHeadLookModule::turnRate)
        .Field("followRate", &HostHeadLookModule::followRate)
        .Field("nodCurve", &HostHeadLookModule::nodCurve)
        .Field("restRotation", &HostHeadLookModule::restRotation, hidden)
        .Field("lookRotation", &HostHeadLookModule::lookRotation, hidden)
        .Field("targetPoint", &HostHeadLookModule::targetPoint, hidden)
        .Field("levelContent", &HostHeadLookModule::levelContent, hidden)
        .Field("baseTurnLimit", &HostHeadLookModule::baseTurnLimit, hidden)
        .Field("weight", &HostHeadLookModule::weight, hidden)
        .Constructor(&HostHeadLookModule::Ctor)
        .Method("OnAttachHook", &HostHeadLookModule::OnAttachHook, hook)
        .Method("OnBeginHook", &HostHeadLookModule::OnBeginHook, hook)
        .Method("OnUpdate2Hook", &HostHeadLookModule::OnUpdate2Hook, hook)
        .Method("SetTarget", &HostHeadLookModule::SetTarget)
        .Method("UpdateLook", &HostHeadLookModule::UpdateLook);

    // Derives from BehaviourModule and not from the owner-bound base, so it has no host component
    // of its own and goes through display instead.
    XentraClassBuilder<UnlockDisplayItem, BehaviourModule>(image, "", "UnlockDisplayItem", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("display", &UnlockDisplayItem::display, hidden)
        .Field("id", &UnlockDisplayItem::id)
        .Field("propertyName", &UnlockDisplayItem::propertyName)
        .Field("reactionIndex", &UnlockDisplayItem::reactionIndex)
        .Field("anchor", &UnlockDisplayItem::anchor)
        .Field("anchorParent", &UnlockDisplayItem::anchorParent)
        .Field("burstRadius", &UnlockDisplayItem::burstRadius)
        .Field("shownBefore", &UnlockDisplayItem::shownBefore, hidden)
        .Field("firstTimer", &UnlockDisplayItem::firstTimer, hidden)
        .Field("repeatTimer", &UnlockDisplayItem::repeatTimer, hidden)
        .Field("propertyId", &UnlockDisplayItem::propertyId, hidden)
        .Constructor(&UnlockDisplayItem::Ctor)
        .Method("OnAttachHook", &UnlockDisplayItem::OnAttachHook, hook)
        .Method("OnUpdateHook", &UnlockDisplayItem::OnUpdateHook, hook)
        .Method("Play", &UnlockDisplayItem::Play)
        .Method("Reset", &UnlockDisplayItem::Reset)
        .Method("SetValue", &UnlockDisplayItem::SetValue)
        .Method("IsAnimating", &UnlockDisplayItem::IsAnimating);

    XentraClassBuilder<UnlockDisplayModule, Base>(image, "", "UnlockDisplayModule", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("firstCurve", &UnlockDisplayModule::firstCurve)
        .Field("repeatCurve", &UnlockDisplayModule::repeatCurve)
        .Field("startDelay", &UnlockDisplayModule::startDelay)
        .Field("items", &UnlockDisplayModule::items)
        .Field("repeatCurveEnd", &UnlockDisplayModule::repeatCurveEnd, hidden)
        .Field("firstCurveEnd", &UnlockDisplayModule::firstCurveEnd, hidden)
        .Field("busy", &UnlockDisplayModule::busy, hidden)
        .Field("burst", &UnlockDisplayModule::burst, hidden)
        .Constructor(&UnlockDisplayModule::Ctor)
        .Method("OnAttachHook", &UnlockDisplayModule::OnAttachHook, hook)
        .Method("OnBeginHook", &UnlockDisplayModule::OnBeginHook, hook)
        .Method("OnDeferredStartHook", &UnlockDisplayModule::OnDeferredStartHook, hook)
        .Method("OnUpdateHook", &UnlockDisplayModule::OnUpdateHook, hook)
        .Method("RestoreItems", &UnlockDisplayModule::RestoreItems)
        .Method("SetItemState", &UnlockDisplayModule::SetItemState)
        .Method("FindItem", &UnlockDisplayModule::FindItem)
        .Method("IsBusy", &UnlockDisplayModule::IsBusy);

    // SetUp and Cycle are not registered by name; they run through the hooks that call them.
    XentraClassBuilder<SharedMaterialCycleModule, Base>(image, "", "SharedMaterialCycleModule", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("renderers", &SharedMaterialCycleModule::renderers)
        .Field("sharedMaterial", &SharedMaterialCycleModule::sharedMaterial, hidden)
        .Field("cyclePropertyId", &SharedMaterialCycleModule::cyclePropertyId, hidden)
        .Field("phase", &SharedMaterialCycleModule::phase, hidden)
        .Field("cycleSpeed", &SharedMaterialCycleModule::cycleSpeed, hidden)
        .Method("OnAttachHook", &SharedMaterialCycleModule::OnAttachHook, hook)
        .Method("OnBeginHook", &SharedMaterialCycleModule::OnBeginHook, hook)
        .Method("OnUpdateHook", &SharedMaterialCycleModule::OnUpdateHook, hook)
        .Method("SetFloat", &SharedMaterialCycleModule::SetFloat);

    XentraClassBuilder<ColliderTapModule, Base>(image, "", "ColliderTapModule", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("collider", &ColliderTapModule::collider, hidden)
        .Method("OnAttachHook", &ColliderTapModule::OnAttachHook, hook)
        .Method("OnBeginHook", &ColliderTapModule::OnBeginHook, hook)
        .Method("OnTouches", &ColliderTapModule::OnTouches)
        .Method("HitsCollider", &ColliderTapModule::HitsCollider);
}
} // namespace Game
