/*
 * Each item runs as a small state machine: mode 1 rides its anchor on the head, mode 2 has been
 * thrown, and a throwTimer of zero or more means it is in flight. The per-frame hook picks the
 * flight or the anchor update from these two, so a landed item gets neither and keeps its home
 * pose. The tray collects the items from its entries once at set-up, then throws or counts them by
 * their mode. An item's home pose is read when it begins, before it is first moved to its anchor,
 * and later throws return there.
 */
#include "Managed/Game/ActivityRoom/HandHeldItems.h"

#include <algorithm>

#include "Managed/Game/ActivityRoom/ActivityRoomContent.h"
#include "Managed/Game/ActivityRoom/GrowingHead.h"
#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Effects/Springs.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Helpers/CurveTypes.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Transform;
using VelmoEngine::Vector2;
using VelmoEngine::Vector3;

namespace
{
namespace hand_held_items_local
{
float Sample(VelmoEngine::AnimationCurve* curve, float t) { return VelmoEngine::CurveMembers::Evaluate(Required(curve), t); }
// Asks the engine's own bool conversion instead of comparing the pointer with null.
bool Alive(Object* o) { return Object::op_Implicit(o); }
} // namespace hand_held_items_local
} // namespace

// The timers idle at -1 because the updates test for zero or more, so 0 already means running. The
// rotations start at identity, since an all-zero quaternion is no rotation.
void HandHeldConsumableItem::Ctor()
{
    ConsumableItem::Ctor();
    landingNotifyTime = 0.305f;
    throwTimer = grabTimer = releaseTimer = -1.0f;
    mode = 1;
    homeScale = Vector3{1.0f, 1.0f, 1.0f};
    throwReleaseRotation = throwHomeRotation = homeRotation = spin = Quaternion::get_identity();
}

// Reads the home pose from wherever the item stands now, so it must still be at its home place
// here. Both durations are cached from the curves' end times; the flight's length comes from the
// vertical curve alone, and a curve changed later would not alter it.
void HandHeldConsumableItem::OnBeginHook()
{
    ConsumableItem::OnBeginHook();
    Transform* self = Transform::Of(this);
    homePosition = self->get_position();
    homeRotation = self->get_rotation();
    homeScale = self->get_localScale();
    throwDuration = CurveGetEndTime(throwVerticalCurve);
    releaseDuration = CurveGetEndTime(releaseCurve);
    ActivityRoomContent* content = ActivityRoomContentRequire();
    landingTray = content->landingTray;
    holdingCharacter = Required(Required(content->handRig)->head);
    mode = 1;
    if (hand_held_items_local::Alive(restorePose))
        restorePose->set_enabled(false);
}

void HandHeldConsumableItem::FindAnchor() { anchor = Required(holdingCharacter)->FindAnchor(itemId); }

// Puts the item back in the hand from any state, also in mid-flight, because clearing throwTimer
// stops the throw. The ResetConsume override leads here as well.
void HandHeldConsumableItem::TakeInHand()
{
    // The base version is named explicitly; a plain virtual call would come back to this method
    // and recurse without end.
    ConsumableItem::ResetConsume();
    mode = 1;
    throwTimer = -1.0f;
    if (hand_held_items_local::Alive(restorePose))
        restorePose->set_enabled(false);
    // Needs mode 1 set beforehand, or the mouth's offset and tilt would be left out of the pose
    // until the next update.
    FollowAnchor();
    if (hand_held_items_local::Alive(highlight))
        highlight->get_gameObject()->SetActive(false);
}

void HandHeldConsumableItem::ShowHighlight()
{
    if (hand_held_items_local::Alive(highlight))
        highlight->get_gameObject()->SetActive(true);
}

// Starts the flight from the hand. Mode 2 is set before the item follows the anchor, so the
// release pose is the anchor's bare pose, without the open mouth's offset and tilt. With no live
// anchor the flight starts from where the item stands.
void HandHeldConsumableItem::Throw()
{
    mode = 2;
    isHeld = true;
    FollowAnchor();
    throwTimer = 0.0f;
    Transform* self = Transform::Of(this);
    throwHomePosition = homePosition;
    throwHomeRotation = homeRotation;
    spin = Quaternion::get_identity();
    throwReleasePosition = self->get_position();
    throwReleaseRotation = self->get_rotation();
    const Vector3 d = throwHomePosition - throwReleasePosition;
    // Horizontal axis at right angles to the way home: for d = (3, 1, 4) it is (4, 0, -3), and 3*4
    // - 4*3 = 0. With home straight above or below, it is the zero vector.
    spinAxis = Vector3{d.z, 0.0f, -d.x};
    if (hand_held_items_local::Alive(restorePose))
    {
        restorePose->set_enabled(true);
        restorePose->RestoreLocalRotationAndAnchor();
    }
}

// Copies the anchor's pose and world scale. In mode 1 it also moves the item along the anchor's
// forward and tilts it about the local right axis, both by the mouth's open amount.
void HandHeldConsumableItem::FollowAnchor()
{
    if (!hand_held_items_local::Alive(anchor))
        return;
    Vector3 position = anchor->get_position();
    Quaternion rotation = anchor->get_rotation();
    if (mode == 1)
    {
        GrowingHeadModule* head = Required(holdingCharacter);
        float p = head->openAmount;
        // While a finger holds the head, the pose goes no further than half open: an open amount
        // of 0.8 counts as 0.5, and 0.3 stays 0.3. UpdateOnAnchor refreshes the flag after
        // following, so the cap starts and ends one frame late.
        if (characterHolding)
            p = std::min(p, 0.5f);
        position = position + anchor->get_forward() * hand_held_items_local::Sample(anchorOffsetCurve, p);
        rotation = rotation * Quaternion::AngleAxis(hand_held_items_local::Sample(anchorTiltCurve, p), Vector3::get_right());
    }
    Transform* self = Transform::Of(this);
    self->SetPositionAndRotation(position, rotation);
    self->set_localScale(anchor->get_lossyScale());
}

void HandHeldConsumableItem::UpdateThrow(float dt)
{
    const float before = throwTimer;
    const float t = throwTimer + dt;
    throwTimer = t;
    Transform* self = Transform::Of(this);
    // The position curves run from 1 at the release point to 0 at home. The horizontal curve sets
    // all three axes first, then the vertical curve replaces y. Unclamped blending lets a curve
    // overshoot either end.
    Vector3 at = Vector3::LerpUnclamped(throwHomePosition, throwReleasePosition, hand_held_items_local::Sample(throwHorizontalCurve, t));
    at.y = Mathf::LerpUnclamped(throwHomePosition.y, throwReleasePosition.y, hand_held_items_local::Sample(throwVerticalCurve, t));
    self->set_position(at);
    spin = Quaternion::AngleAxis(hand_held_items_local::Sample(throwSpinCurve, t), spinAxis);
    // Runs the other way round from the position: 0 is the release rotation and 1 the home
    // rotation.
    self->set_rotation(Quaternion::LerpUnclamped(throwReleaseRotation, throwHomeRotation, hand_held_items_local::Sample(throwRotationCurve, t)));
    // Blends from the current scale, not the one at release, so the scale closes in on home faster
    // than a straight line. On the last frame the ratio is at least 1, which lands it exactly on
    // homeScale.
    self->set_localScale(Vector3::Lerp(self->get_localScale(), homeScale, throwDuration > 0.0f ? t / throwDuration : 1.0f));
    // Fires on the one frame that crosses the landing time: with 0.305, a step from 0.30 to 0.32
    // notifies and the next step does not. The time must lie above 0 and within throwDuration, or
    // the flight may pass without a notice.
    if (before < landingNotifyTime && t >= landingNotifyTime)
    {
        ++landingNotices;
        if (hand_held_items_local::Alive(landingTray))
            landingTray->NotifyLanding(at.x, at.y, at.z);
    }
    // Only the timer is cleared. Mode stays 2, which keeps the landed item from jumping back to
    // the anchor.
    if (t > throwDuration)
        throwTimer = -1.0f;
}

// Follows the anchor first, which resets the scale to the anchor's, then builds this frame's scale
// from that base plus wobble, squash and stretch. Nothing adds up from frame to frame except
// through wobble and squashValue.
void HandHeldConsumableItem::UpdateOnAnchor(float dt)
{
    FollowAnchor();
    GrowingHeadModule* head = Required(holdingCharacter);
    const bool holding = head->HoldsTouch();
    // Only a change of hold restarts the timers, and starting one stops the other, so grab and
    // release never run together.
    if (holding != characterHolding)
    {
        grabTimer = holding ? 0.0f : -1.0f;
        releaseTimer = holding ? -1.0f : 0.0f;
        characterHolding = holding;
    }
    if (!hand_held_items_local::Alive(anchor))
        return;
    const Vector3 base = anchor->get_lossyScale();
    Vector2 w{};
    if (grabTimer >= 0.0f)
    {
        grabTimer += dt;
        w = Required(grabWobble)->Evaluate(grabTimer, 1.0f);
        // Remembers the latest grab wobble, so the release fades from exactly the value reached
        // when the finger let go.
        wobble = w;
        // Closes a share of the gap each frame: at dt 0.02 it moves 20 percent of the way to the
        // target. A new grab during a release continues from the value left over, as that is
        // cleared only when the release ends.
        squashValue = Mathf::Lerp(squashValue, std::min(head->GetStretchRatio(), 1.0f), 10.0f * dt);
    }
    else if (releaseTimer >= 0.0f)
    {
        releaseTimer += dt;
        w = wobble * hand_held_items_local::Sample(releaseCurve, releaseTimer);
        if (releaseTimer >= releaseDuration)
        {
            releaseTimer = -1.0f;
            squashValue = 0.0f;
            grabTimer = -1.0f;
        }
    }
    // The release curve is sampled at -1 too while nothing wobbles.
    Vector3 scale = Vector3{base.x + w.x, base.y, base.z + w.y} +
                    Required(squashCurve)->Evaluate(squashValue, 1.0f) * std::max(0.0f, hand_held_items_local::Sample(releaseCurve, releaseTimer) * head->stretchGain) +
                    Required(stretchCurve)->Evaluate(head->stretchPhase, 1.0f) * head->overStretch;
    // Stops each axis at zero, so strong wobble or squash flattens the item instead of mirroring
    // it: a base of 1 with -1.3 added gives 0, not -0.3.
    scale = Vector3{std::max(scale.x, 0.0f), std::max(scale.y, 0.0f), std::max(scale.z, 0.0f)};
    Transform::Of(this)->set_localScale(scale);
}

void HandHeldConsumableItem::OnUpdateHook()
{
    ConsumableItem::OnUpdateHook();
    // Looks again each frame until an anchor is found, so one missing at the start is picked up
    // later. A live anchor is kept even if itemId changes.
    if (!hand_held_items_local::Alive(anchor))
        FindAnchor();
    const float dt = VelmoEngine::Time::get_deltaTime();
    if (throwTimer >= 0.0f)
        UpdateThrow(dt);
    else if (mode == 1)
        UpdateOnAnchor(dt);
}

// Fills an array parallel to the entries. An entry without a hand-held item is logged and leaves
// its slot null, so indices still match and the loops below must skip nulls.
void HandHeldItemTray::SetUp()
{
    AssignIds();
    handHeldItems = NewArray<HandHeldConsumableItem*>(Count());
    for (int32_t i = 0; i < Count(); ++i)
    {
        ConsumableItem* item = entries.At(i) ? entries.At(i)->item : nullptr;
        if (!item || !xentra_object_isinst(item, XentraClassBinding<HandHeldConsumableItem>::klass))
        {
            VelmoEngine::Debug::LogError(xentra_string_new("HandHeldItemTray: an entry does not hold a hand-held item"));
            continue;
        }
        handHeldItems.Data()[i] = static_cast<HandHeldConsumableItem*>(item);
    }
}

void HandHeldItemTray::ShowAllHighlights()
{
    for (uint32_t i = 0; handHeldItems && i < handHeldItems.Length(); ++i)
        if (HandHeldConsumableItem* item = handHeldItems.At(i))
            item->ShowHighlight();
}

// Throwing sets an item's mode to 2, so later calls pass over it: with three in hand, Fire(2)
// answers 2 and a second Fire(2) answers 1. A count of zero or less throws nothing.
int32_t HandHeldItemTray::Fire(int32_t count)
{
    int32_t fired = 0;
    for (uint32_t i = 0; handHeldItems && i < handHeldItems.Length() && fired < count; ++i)
        if (HandHeldConsumableItem* item = handHeldItems.At(i); hand_held_items_local::Alive(item) && item->mode == 1)
        {
            item->Throw();
            ++fired;
        }
    return fired;
}

// Counts by mode, so an item leaves the count the moment it is thrown, not when it lands.
int32_t HandHeldItemTray::CountInHand()
{
    int32_t n = 0;
    for (uint32_t i = 0; handHeldItems && i < handHeldItems.Length(); ++i)
        if (HandHeldConsumableItem* item = handHeldItems.At(i); hand_held_items_local::Alive(item) && item->mode == 1)
            ++n;
    return n;
}

void RegisterHandHeldItemClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    // Marks run-time state as private and not serialized. Fields registered without it are the
    // curves, the landing time and the two component references; a new timer or captured pose
    // belongs with the hidden ones.
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    using I = HandHeldConsumableItem;
    XentraClassBuilder<I, ConsumableItem>(image, "", "HandHeldConsumableItem")
        .Field("landingTray", &I::landingTray, hidden)
        .Field("holdingCharacter", &I::holdingCharacter, hidden)
        .Field("highlight", &I::highlight)
        .Field("restorePose", &I::restorePose)
        .Field("throwHorizontalCurve", &I::throwHorizontalCurve)
        .Field("throwVerticalCurve", &I::throwVerticalCurve)
        .Field("throwRotationCurve", &I::throwRotationCurve)
        .Field("throwSpinCurve", &I::throwSpinCurve)
        .Field("landingNotifyTime", &I::landingNotifyTime)
        .Field("throwTimer", &I::throwTimer, hidden)
        .Field("throwDuration", &I::throwDuration, hidden)
        .Field("grabWobble", &I::grabWobble)
        .Field("releaseCurve", &I::releaseCurve)
        .Field("squashCurve", &I::squashCurve)
        .Field("stretchCurve", &I::stretchCurve)
        .Field("anchorOffsetCurve", &I::anchorOffsetCurve)
        .Field("anchorTiltCurve", &I::anchorTiltCurve)
        .Field("anchor", &I::anchor, hidden)
        .Field("throwHomePosition", &I::throwHomePosition, hidden)
        .Field("throwReleasePosition", &I::throwReleasePosition, hidden)
        .Field("throwReleaseRotation", &I::throwReleaseRotation, hidden)
        .Field("throwHomeRotation", &I::throwHomeRotation, hidden)
        .Field("homePosition", &I::homePosition, hidden)
        .Field("homeRotation", &I::homeRotation, hidden)
        .Field("homeScale", &I::homeScale, hidden)
        .Field("spin", &I::spin, hidden)
        .Field("spinAxis", &I::spinAxis, hidden)
        .Field("mode", &I::mode, hidden)
        .Field("squashValue", &I::squashValue, hidden)
        .Field("grabTimer", &I::grabTimer, hidden)
        .Field("releaseTimer", &I::releaseTimer, hidden)
        .Field("wobble", &I::wobble, hidden)
        .Field("characterHolding", &I::characterHolding, hidden)
        .Field("releaseDuration", &I::releaseDuration, hidden)
        .Field("landingNotices", &I::landingNotices, hidden)
        .Constructor(&I::Ctor)
        .Method("OnBeginHook", &I::OnBeginHook, slot)
        .Method("OnUpdateHook", &I::OnUpdateHook, slot)
        .Method("ResetConsume", &I::ResetConsume, slot)
        .Method("FindAnchor", &I::FindAnchor)
        .Method("TakeInHand", &I::TakeInHand)
        .Method("ShowHighlight", &I::ShowHighlight)
        .Method("Throw", &I::Throw)
        .Method("FollowAnchor", &I::FollowAnchor);
    XentraClassBuilder<HandHeldItemTray, ItemTray>(image, "", "HandHeldItemTray")
        .Field("handHeldItems", &HandHeldItemTray::handHeldItems, hidden)
        .Method("OnBeginHook", &HandHeldItemTray::OnBeginHook, slot)
        .Method("SetUp", &HandHeldItemTray::SetUp)
        .Method("ShowAllHighlights", &HandHeldItemTray::ShowAllHighlights)
        .Method("Fire", &HandHeldItemTray::Fire)
        .Method("CountInHand", &HandHeldItemTray::CountInHand);
}
} // namespace Game
