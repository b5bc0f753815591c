/*
 * Drives three kinds of touchable creature part. Prepare records the rest positions that later
 * frames measure from, the grab, release, tap and cue handlers change the part's state, and Step
 * turns that state into handle points, bone positions and track values. Prepare therefore has to
 * run before the first Step. Each Step runs the base class first and then eases its own values by
 * the frame time, treating a non-null touch as "held". SpringDragPart also reaches into other
 * parts: it writes its partner's offset and weight and reads its blocker's weight.
 */
#include "Managed/Game/CreatureRoom/RevealParts.h"

#include <cmath>

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/CreatureRoom/CreatureAnimator.h"
#include "Managed/Game/CreatureRoom/CreatureBones.h"
#include "Managed/Game/CreatureRoom/MusicAssets.h"
#include "Managed/VelmoEngine/AnimationModule.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/RoomAudioSets.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Time;
using VelmoEngine::Vector3;

// ---- HoldBlendPart -----------------------------------------------------------------

void HoldBlendPart::Step()
{
    DraggablePart::Step();
    const float dt = Time::get_deltaTime();
    // blendTime is the seconds a full rise or fall takes. With blendTime 2 and a 0.1 s frame, a
    // blend of 0.5 goes to 0.55 while touched and to 0.45 otherwise.
    holdBlend = touch ? Mathf::Min(holdBlend + dt / blendTime, 1.0f) : Mathf::Max(holdBlend - dt / blendTime, 0.0f);
    ApplyChannel(mixTrack, CurveEvaluate(channelCurve, holdBlend));
    // The second track is optional and reads the same blend through its own curve, so one hold can
    // move the two tracks differently.
    if (Object::op_Implicit(secondTrack))
        ApplyChannel(secondTrack, CurveEvaluate(secondCurve, holdBlend));
}

// ---- PullRevealPart ----------------------------------------------------------------

void PullRevealPart::Prepare()
{
    DraggablePartVariant::Prepare();
    CreatureBoneTable* bones = RoomCreatureBones();
    revealBone = Required(bones->GetBone(revealBoneIndex));
    // Must be read before the next line tucks the bone one unit back along its local z. Saved
    // afterwards, it would make Reveal put the bone back in its hidden place.
    revealRestPosition = revealBone->get_localPosition();
    revealBone->set_localPosition(revealRestPosition - Vector3{0.0f, 0.0f, 1.0f});
    if (!extraBoneIndices)
        RaiseNullReference();
    // An empty index list gives an empty array, and SetExtrasActive then has nothing to switch.
    const uint32_t n = extraBoneIndices.Length();
    extraObjects = XentraArrayRef<VelmoEngine::GameObject*>{xentra_array_new(XentraClassBinding<VelmoEngine::GameObject>::klass, n)};
    for (uint32_t i = 0; i < n; ++i)
        extraObjects.Data()[i] = Required(bones->GetBone(extraBoneIndices.At(static_cast<int32_t>(i))))->get_gameObject();
}

// Hiding always goes through, but showing is refused while the part has a touch, so the extras
// cannot reappear under a finger.
void PullRevealPart::SetExtrasActive(PullRevealPart* part, bool active)
{
    if (active && Required(part)->touch)
        return;
    for (uint32_t i = 0; i < part->extraObjects.Length(); ++i)
        Required(part->extraObjects.At(static_cast<int32_t>(i)))->SetActive(active);
}

void PullRevealPart::OnGrab()
{
    DraggablePartVariant::OnGrab();
    SetExtrasActive(this, false);
}

void PullRevealPart::OnRelease()
{
    DraggablePart::OnRelease();
    // Has to come before SetExtrasActive, which returns early for a touched part; with touch still
    // set the extras would stay hidden.
    touch = nullptr;
    SetExtrasActive(this, true);
}

// Step calls this only while revealed is false. The method itself does not check, so a direct call
// on a revealed part plays the sound again.
void PullRevealPart::Reveal()
{
    revealed = true;
    Required(revealBone)->set_localPosition(revealRestPosition);
    SoundPlayAtWorldPosition(Required(audioSet)->revealSound, Required(anchor)->get_position(), -1.0f, -1.0f);
}

void PullRevealPart::Hide()
{
    revealed = false;
    // Computed from the saved rest position, not from the current one, so a repeated call does not
    // push the bone further back.
    Required(revealBone)->set_localPosition(revealRestPosition - Vector3{0.0f, 0.0f, 1.0f});
    SoundPlayAtWorldPosition(Required(audioSet)->hideSound, Required(anchor)->get_position(), -1.0f, -1.0f);
    if (Object::op_Implicit(hideClip))
        Required(creatureAnimator)->PlayReaction(hideClip, false);
}

void PullRevealPart::Step()
{
    DraggablePartVariant::Step();
    const float dt = Time::get_deltaTime();
    BoneChannel* h = Handle();
    BoneChannel* follow = Required(followChannel);
    // Triggers 0.01 short of the reach and only under a finger: with reachDistance 2, a held pull
    // of 1.995 is enough. From then on revealed keeps the part in the branch below, even if the
    // finger slides back in.
    if (!revealed && touch && pullDistance > reachDistance - 0.01f)
        Reveal();
    const bool out = revealed || pullDistance >= reachDistance;
    Vector3 f;
    if (out)
    {
        // The follow channel aims at a fixed distance from its rest point in the handle's
        // direction, however long the pull is. With reachDistance 1.5 and maxDistance 2 that
        // distance is 0.75.
        f = Vector3::Lerp(follow->currentPoint, follow->restPoint + h->currentPoint.get_normalized() * (reachDistance / maxDistance), followSpeed * dt);
        h->currentPoint.z = Mathf::Lerp(h->currentPoint.z, h->restPoint.z + 4.0f, 16.0f * dt);
        // Needs both a lifted finger and a pull back inside the reach. The touch test also keeps a
        // bone revealed at 1.995 of 2 from being hidden again in the same step.
        if (revealed && !touch && pullDistance < reachDistance)
            Hide();
    }
    else
    {
        f = Vector3::Lerp(follow->currentPoint, h->currentPoint, 20.0f * dt);
        // With a rest z of 1 the handle heads for 1.25 while held and for 0.5 when let go.
        h->currentPoint.z = touch ? Mathf::Lerp(h->currentPoint.z, h->restPoint.z + 0.25f, 6.0f * dt)
                                  : Mathf::Lerp(h->currentPoint.z, h->restPoint.z - 0.5f, 8.0f * dt);
    }
    // Only the sideways drag counts, without its sign, so left and right give the same depth: x of
    // -1 with maxDistance 2 reads the curve at 0.5.
    depth = Mathf::Lerp(depth, CurveEvaluate(depthCurve, std::fabs(dragOffset.x) / maxDistance), 10.0f * dt);
    // Only x and y come from f. Building z from the handle's rest z keeps the handle's own forward
    // push out of the follow channel.
    follow->currentPoint = Vector3{f.x, f.y, h->restPoint.z + depth};
    if (follow->applyScale)
        StepFollowScale(dt);
}

void PullRevealPart::StepFollowScale(float dt)
{
    // followChannel is used unchecked because Step, the caller, has already required it.
    followChannel->scaleAmount =
        StepHoldScaleBlend(followChannel, touch != nullptr, dt, holdBlend, easedHoldBlend, scaleMix, holdScale, releaseScale);
}

// ---- SpringDragPart ----------------------------------------------------------------

void SpringDragPart::Prepare()
{
    DraggablePart::Prepare();
    // Both rest positions are stored so that Step can write rest plus offset; adding to the
    // current position each frame would make the part drift.
    anchorRest = Required(anchor)->get_localPosition();
    ownRest = Required(ownTransform)->get_localPosition();
}

void SpringDragPart::OnGrab()
{
    DraggablePart::OnGrab();
    grabPoint = lastTouchPoint = FingerPoint();
    // Saved before the reset below, because OnTap measures how far the offset has moved from this
    // value.
    previousOffset = dragOffset;
    if (springBack)
        dragOffset = Vector3{};
    grabTime = Time::get_time();
    // A new grab cancels a return to centre. Until then the flag stays set and keeps an untouched
    // part easing home even with springBack off.
    recentring = false;
}

void SpringDragPart::OnTap()
{
    // A squared distance, so the limit is about 0.32 units. A part moved further than that since
    // before the grab keeps its offset and only bounces.
    if (Vector3::SqrMagnitude(dragOffset - previousOffset) < 0.1f)
    {
        recentring = true;
        dragOffset = Vector3{};
    }
    tapBounce = 1.0f;
    if (Object::op_Implicit(tapClip))
        Required(creatureAnimator)->PlayReaction(tapClip, false);
}

// Sends the part home as a small tap does, without bounce or reaction. The offset drops to zero at
// once, while the handle point eases back in Step.
void SpringDragPart::OnCue()
{
    recentring = true;
    dragOffset = Vector3{};
}

void SpringDragPart::Step()
{
    DraggablePart::Step();
    const float dt = Time::get_deltaTime();
    BoneChannel* h = Handle();
    float b = 0.0f;
    if (tapBounce > 0.0f)
    {
        // Falls from 1 to 0 in a quarter of a second, so tapCurve is read from its right end to
        // its left.
        tapBounce = Mathf::Max(tapBounce - 4.0f * dt, 0.0f);
        b = CurveEvaluate(tapCurve, tapBounce);
    }
    dragLengthSq = Vector3::SqrMagnitude(dragOffset);
    // Uses the offset as it stands before this frame's finger movement. With maxLength 1, a drag
    // of 0.5 reads the curve at 0.25.
    h->weight = Mathf::Lerp(h->weight, CurveEvaluate(weightCurve, dragLengthSq / maxLength), 12.0f * dt);
    // The part grabbed later leads and overwrites the other: an offset of (0.3, 0.2) arrives as
    // (0.3, -0.2). Equal grab times, as before any grab, leave both alone.
    if (Object::op_Implicit(partner) && partner->grabTime < grabTime)
    {
        Required(partner->handle)->weight = h->weight;
        partner->dragOffset = Vector3{dragOffset.x, -dragOffset.y, dragOffset.z};
    }
    bool blocked = false;
    if (Object::op_Implicit(blocker) && Required(blocker->handle)->weight > 0.1f)
    {
        // Another part is pulled: drop the finger without a release.
        recentring = true;
        dragOffset = Vector3{};
        h->held = false;
        // With touch gone and recentring set, this same step takes the return branch below, even
        // when springBack is off.
        touch = nullptr;
        blocked = true;
    }
    if (!blocked && touch)
    {
        const Vector3 p = FingerPoint();
        // Movement since the last step, not since the grab. Whatever the limits cut off is
        // forgotten, so the part answers at once when the finger turns back.
        Vector3 m = p - lastTouchPoint;
        if (axisMode == 1)
            m.y = 0.0f;
        else if (axisMode == 2)
            m.x = 0.0f;
        else if (axisMode == 3)
            m = Vector3{};
        // The axis lock above works on the finger's axes, so it has to come before this turn into
        // the handle's rest orientation.
        m = h->restRotationBasis * m;
        lastTouchPoint = p;
        dragOffset = dragOffset + m * dragScale;
        // x and y share one range, then the length cap shortens the whole vector. With a range of
        // -1 to 1 and maxLength 1, (1.5, 1) becomes (1, 1) and then about (0.71, 0.71).
        dragOffset.x = Mathf::Clamp(dragOffset.x, minOffset, maxOffset);
        dragOffset.y = Mathf::Clamp(dragOffset.y, minOffset, maxOffset);
        dragOffset = Vector3::ClampMagnitude(dragOffset, maxLength);
        // While held, the bounce lifts only the handle point and is not stored in dragOffset,
        // where it would add up.
        h->currentPoint = Vector3::Lerp(h->currentPoint, anchorRest + dragOffset + Vector3{0.0f, b, 0.0f}, 12.0f * dt);
    }
    else if (springBack || recentring)
    {
        h->currentPoint = Vector3::Lerp(h->currentPoint, anchorRest, springSpeed * dt);
        // Here the bounce does go into the offset, so ownTransform hops as well. A part with
        // neither flag set skips this branch and stays where it was left.
        dragOffset = Vector3::Lerp(dragOffset, Vector3{0.0f, b, 0.0f}, springSpeed * dt);
    }
    // Outside the branches, so an offset written by a partner or by SetOffset shows without a
    // touch.
    Required(ownTransform)->set_localPosition(ownRest + dragOffset);
    if (Object::op_Implicit(mixTrack))
        ApplyChannel(mixTrack, CurveEvaluate(channelCurve, h->weight));
}

void RegisterRevealPartClasses(XentraImage* image)
{
    // Fields given this flag hold values worked out while running; the ones registered without it
    // are the part's settings.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<HoldBlendPart, DraggablePart>(image, "", "HoldBlendPart")
        .Field("blendTime", &HoldBlendPart::blendTime)
        .Field("holdBlend", &HoldBlendPart::holdBlend, state)
        .Method("Prepare", &HoldBlendPart::Prepare, slot)
        .Method("OnGrab", &HoldBlendPart::OnGrab, slot)
        .Method("Step", &HoldBlendPart::Step, slot);
    using R = PullRevealPart;
    XentraClassBuilder<R, DraggablePartVariant>(image, "", "PullRevealPart")
        .Field("followChannel", &R::followChannel)
        .Field("depthCurve", &R::depthCurve)
        .Field("depth", &R::depth, state)
        .Field("revealBoneIndex", &R::revealBoneIndex)
        .Field("revealBone", &R::revealBone, state)
        .Field("revealRestPosition", &R::revealRestPosition, state)
        .Field("extraBoneIndices", &R::extraBoneIndices)
        .Field("extraObjects", &R::extraObjects, state)
        .Field("hideClip", &R::hideClip)
        .Field("revealed", &R::revealed, state)
        .Field("holdBlend", &R::holdBlend, state)
        .Field("easedHoldBlend", &R::easedHoldBlend, state)
        .Field("scaleMix", &R::scaleMix, state)
        .Field("holdScale", &R::holdScale, state)
        .Field("releaseScale", &R::releaseScale, state)
        .Method("Prepare", &R::Prepare, slot)
        .Method("OnGrab", &R::OnGrab, slot)
        .Method("OnRelease", &R::OnRelease, slot)
        .Method("Step", &R::Step, slot)
        .Method("OnCue", &R::OnCue, slot)
        .Method("Reveal", &R::Reveal)
        .Method("Hide", &R::Hide)
        .Method("IsRevealed", &R::IsRevealed)
        .Method("SetExtrasActive", &R::SetExtrasActive, kXentraMethodPublic | kXentraMethodStatic);
    using D = SpringDragPart;
    XentraClassBuilder<D, DraggablePart>(image, "", "SpringDragPart")
        .Field("axisMode", &D::axisMode)
        .Field("weightCurve", &D::weightCurve)
        .Field("minOffset", &D::minOffset)
        .Field("maxOffset", &D::maxOffset)
        .Field("partner", &D::partner)
        .Field("blocker", &D::blocker)
        .Field("grabTime", &D::grabTime, state)
        .Field("dragScale", &D::dragScale)
        .Field("maxLength", &D::maxLength)
        .Field("springBack", &D::springBack)
        .Field("springSpeed", &D::springSpeed)
        .Field("tapCurve", &D::tapCurve)
        .Field("dragLengthSq", &D::dragLengthSq, state)
        .Field("dragOffset", &D::dragOffset, state)
        .Field("previousOffset", &D::previousOffset, state)
        .Field("anchorRest", &D::anchorRest, state)
        .Field("grabPoint", &D::grabPoint, state)
        .Field("lastTouchPoint", &D::lastTouchPoint, state)
        .Field("recentring", &D::recentring, state)
        .Field("ownRest", &D::ownRest, state)
        .Field("tapBounce", &D::tapBounce, state)
        .Method("Prepare", &D::Prepare, slot)
        .Method("OnGrab", &D::OnGrab, slot)
        .Method("OnRelease", &D::OnRelease, slot)
        .Method("OnTap", &D::OnTap, slot)
        .Method("OnCue", &D::OnCue, slot)
        .Method("Step", &D::Step, slot)
        .Method("SetOffset", &D::SetOffset);
}
} // namespace Game
