/*
 * Turns finger movement into bone poses and music track values for parts that are dragged, tilted
 * or swung. Grab, tap and release handlers mostly record state, and the per-frame Step methods
 * consume it: finger delta to a clamped offset or segment angle, then a smoothed pose, then curves
 * that feed ApplyChannel. Overrides call their base first, except SwingSwitchPart::OnRelease,
 * which reads the finger before handing over. Prepare must run before Step, because poses are
 * built on the rest position or rotation it captures. The last function registers the classes,
 * their fields and methods under string names.
 */
#include "Managed/Game/CreatureRoom/PullParts.h"

#include <cmath>

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/CreatureRoom/CreatureBones.h"
#include "Managed/Game/CreatureRoom/MusicAssets.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/Analytics.h"
#include "Managed/Game/Helpers/GameMath.h"
#include "Managed/Game/Helpers/RoomAudioSets.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Time;
using VelmoEngine::Vector2;
using VelmoEngine::Vector3;

// ---- DraggablePartVariant ----------------------------------------------------------

void DraggablePartVariant::Prepare()
{
    DraggablePart::Prepare();
    // Taken once, before any drag moves the handle; offsets and the pull distance are measured
    // from this point.
    anchorRest = Required(anchor)->get_localPosition();
}

void DraggablePartVariant::OnGrab()
{
    DraggablePart::OnGrab();
    // Both points start equal, so the first held Step sees only the movement made since the grab
    // and the part doesn't jump to the finger.
    grabPoint = lastTouchPoint = FingerPoint();
    // Saved before the spring-back reset, so that OnTap can compare the offsets at the start and
    // end of the touch.
    previousOffset = dragOffset;
    if (springBack)
        dragOffset = Vector3{};
    recentring = false;
}

// A tap that hardly moved the part sends it home; every tap bounces.
void DraggablePartVariant::OnTap()
{
    DraggablePart::OnTap();
    // The limit applies to the squared length, so it is about 0.32 units: a drag of 0.3 gives 0.09
    // and recentres, one of 0.4 gives 0.16 and stays.
    if (Vector3::SqrMagnitude(dragOffset - previousOffset) < 0.1f)
    {
        recentring = true;
        dragOffset = Vector3{};
    }
    // Frozen here because pullDistance changes while the bounce plays, and the bounce direction
    // must not flip halfway.
    tapPull = pullDistance;
    tapBounce = 1.0f;
}

// Sends the part home as a short tap does, but without the bounce. The flag holds until the next
// grab.
void DraggablePartVariant::OnCue()
{
    DraggablePart::OnCue();
    recentring = true;
    dragOffset = Vector3{};
}

Vector3 DraggablePartVariant::LimitToBox(Vector3 offset, Quaternion rotation)
{
    // Rotation can swap the corners' order on an axis, so each pair is sorted before clamping.
    // Turned 180 degrees about z, x limits of -1 and 3 become 1 and -3, and the clamp runs from -3
    // to 1. The limit is the axis-aligned span between the two turned corners.
    const Vector3 a = rotation * boxMin, b = rotation * boxMax;
    auto clamp = [](float v, float p, float q) { return Mathf::Clamp(v, Mathf::Min(p, q), Mathf::Max(p, q)); };
    return Vector3{clamp(offset.x, a.x, b.x), clamp(offset.y, a.y, b.y), clamp(offset.z, a.z, b.z)};
}

void DraggablePartVariant::Step()
{
    DraggablePart::Step();
    const float dt = Time::get_deltaTime();
    BoneChannel* h = Handle();
    Vector3 b{};
    if (tapBounce > 0.0f)
    {
        // Falls from 1 to 0 in a quarter of a second, so bounceCurve is read from its end back to
        // its start. A part tapped near rest moves along bounceAxis, one tapped while pulled out
        // by 0.1 or more moves against it.
        tapBounce = Mathf::Max(tapBounce - 4.0f * dt, 0.0f);
        b = bounceAxis * (CurveEvaluate(bounceCurve, tapBounce) * (tapPull < 0.1f ? 1.0f : -1.0f));
    }
    // Measured in x and y only, so the depth written below doesn't count as pull. It uses the
    // point left by the previous frame, since currentPoint moves further down.
    pullDistance = Vector2::Distance(Vector2{anchorRest.x, anchorRest.y}, Vector2{h->currentPoint.x, h->currentPoint.y});
    // Not clamped: a pull of 1.5 with a reach of 1 gives a weight of 1.5. reachDistance must not
    // be zero.
    h->weight = pullDistance / reachDistance;
    if (touch)
    {
        if (rampGain && channelGain < 1.0f)
            channelGain = Mathf::Clamp01(channelGain + 4.0f * dt);
        const Vector3 p = FingerPoint();
        // Brings the finger's movement into the handle's rest axes, the space dragOffset is kept
        // in.
        const Vector3 m = h->restRotationBasis * (p - lastTouchPoint);
        lastTouchPoint = p;
        // Clamping the stored sum means overshoot isn't remembered. With a maximum of 2, an offset
        // of 1.9 moved by 0.5 stops at 2, and moving back 0.3 gives 1.7 at once.
        dragOffset = Vector3::ClampMagnitude(dragOffset + m * dragScale, maxDistance);
        if (limitToBox)
            dragOffset = LimitToBox(dragOffset, h->restRotationBasis);
        // The handle trails the offset, covering 12 * dt of the gap: a fifth per frame at 60
        // frames a second.
        h->currentPoint = Vector3::Lerp(h->currentPoint, anchorRest + dragOffset, 12.0f * dt);
    }
    else
    {
        // The offset is dropped at once while the handle eases home, so the next grab accumulates
        // from zero.
        if (springBack || recentring)
        {
            h->currentPoint = Vector3::Lerp(h->currentPoint, anchorRest + b, followSpeed * dt);
            dragOffset = Vector3{};
        }
        else
        {
            // Pulled past its reach, a released part settles at the reach.
            if (pullDistance > reachDistance)
            {
                // Runs only while the handle is past the reach, so the offset stops shrinking as
                // soon as the handle is back within it.
                const Vector3 settled = Vector3::Lerp(dragOffset, dragOffset.get_normalized() * (reachDistance / maxDistance), followSpeed * dt);
                dragOffset = Vector3{settled.x, settled.y, 0.0f};
            }
            h->currentPoint = Vector3::Lerp(h->currentPoint, anchorRest + dragOffset + b, followSpeed * dt);
        }
        if (rampGain && channelGain > 0.0f)
            channelGain = Mathf::Max(channelGain - 4.0f * dt, 0.0f);
    }
    if (depthFromOffset)
    {
        // After the second division the curve reads |y| / maxDistance, or the square of length /
        // maxDistance. With a maximum of 2, a vertical offset of 1 reads the curve at 0.5 in the
        // first mode and 0.25 in the second.
        const float v = depthUsesVertical ? std::fabs(dragOffset.y) : std::fabs(Vector3::SqrMagnitude(dragOffset) / maxDistance);
        const float c = CurveEvaluate(depthCurve, v / maxDistance) * (invertDepth ? -1.0f : 1.0f);
        depthOffset = Mathf::Lerp(depthOffset, c, 10.0f * dt);
        // Must follow the lerps above, which also move z; this replaces their result with the rest
        // depth plus the smoothed offset.
        h->currentPoint.z = h->restPoint.z + depthOffset;
    }
    normalizedPull = pullDistance / maxDistance;
    StepTracks();
}

void DraggablePartVariant::StepTracks()
{
    const float reach = pullDistance / reachDistance;
    if (Object::op_Implicit(mixTrack))
        ApplyChannel(mixTrack, CurveEvaluate(channelCurve, reach));
    if (Object::op_Implicit(secondTrack))
        ApplyChannel(secondTrack, CurveEvaluate(secondCurve, reach));
    // The ducking below depends on the over-pull too, so without a pitch track the other tracks
    // keep their curve values.
    if (!Object::op_Implicit(pitchTrack))
        return;
    // Negative within the reach, zero at it, and 1 / maxDistance at full pull. With a reach of 1
    // and a maximum of 2, a pull of 1.5 gives 0.25, so the over-pull curves are read up to 0.5.
    // The two distances must differ.
    const float o = ((pullDistance - reachDistance) / (maxDistance - reachDistance)) / maxDistance;
    ApplyChannel(pitchTrack, CurveEvaluate(overPullCurve, o));
    pitchTrack->SetPitch(NotePitchFromSemitones(CurveEvaluate(semitoneCurve, o)));
    if (o > 0.0f)
    {
        // Applied after the curve value above, for the same track. The level falls to zero at o =
        // 0.2, which is a pull of 1.4 with a reach of 1 and a maximum of 2.
        if (duckMixTrack)
            ApplyChannel(mixTrack, 1.0f - 5.0f * o);
        if (duckSecondTrack)
            ApplyChannel(secondTrack, 1.0f - 5.0f * o);
    }
}

// ---- TiltPullPart ------------------------------------------------------------------

void TiltPullPart::OnRelease()
{
    DraggablePart::OnRelease();
    // The held branch of Step builds holdLevel from this, so each hold has to start again from
    // zero.
    holdTime = 0.0f;
    SoundPlay(Required(audioSet)->tiltReleaseSound, 0.0f, -1.0f, -1.0f);
}

void TiltPullPart::Step()
{
    // The base runs first so that the tilt uses this frame's clamped dragOffset.
    DraggablePartVariant::Step();
    const float dt = Time::get_deltaTime();
    if (touch)
    {
        // Smoothing grows with the offset. Near zero the tilt takes the curve's value directly; at
        // maxDistance it covers only 12 * dt of the gap. At 60 frames a second and half the
        // maximum, it covers 0.6 of the gap.
        auto tilt = [&](float offset, VelmoEngine::AnimationCurve* curve, float previous) {
            const float u = std::fabs(offset) / maxDistance;
            const float c = offset * CurveEvaluate(curve, u);
            return Mathf::Lerp(c, Mathf::Lerp(previous, c, 12.0f * dt), u);
        };
        tiltX = tilt(dragOffset.x, tiltCurveX, tiltX);
        tiltY = tilt(dragOffset.y, tiltCurveY, tiltY);
        // Horizontal drag goes to the x angle and vertical drag to the y angle, both negated, with
        // a second smoothing on top.
        tiltAngles = Vector3::Lerp(tiltAngles, Vector3{-tiltX, -tiltY, 0.0f}, 16.0f * dt);
        // The target is full once holdTime reaches 0.25, and the level eases towards it.
        holdLevel = Mathf::Lerp(holdLevel, Mathf::Clamp01(holdTime * 4.0f), 8.0f * dt);
        // The signed tilts are summed before taking the size, so 10 and -10 cancel to no wobble
        // while 10 and 10 give 2.
        wobble = std::fabs(tiltX + tiltY) * 0.1f;
    }
    else
    {
        // The tilt inputs and levels drop at once, but tiltAngles eases back so the pose doesn't
        // snap.
        tiltX = tiltY = 0.0f;
        tiltAngles = Vector3::Lerp(tiltAngles, Vector3{}, 10.0f * dt);
        holdLevel = wobble = 0.0f;
    }
    // Comes after the base Step, whose StepTracks may already have applied a pull-based value to
    // mixTrack this frame.
    ApplyChannel(mixTrack, CurveEvaluate(channelCurve, holdLevel) + wobble);
    Required(tiltChannel)->eulerAngles = tiltAngles;
}

// ---- SwitchSegment -----------------------------------------------------------------

Quaternion SwitchSegment::Drag(float x, float y)
{
    float delta = dragGain * (inputAxis == 0 ? x : y);
    if (resist)
    {
        const float f = CurveEvaluate(resistCurve, targetAngle + delta);
        // Only movement away from zero is resisted; turning back, or leaving exactly zero, gets
        // the full delta. At 30 with a delta of 5 and a curve value of 0.2, the target becomes 31;
        // with -5 it becomes 25. The curve is read at the signed angle, so it has to cover
        // negative angles as well.
        if ((targetAngle < 0.0f && targetAngle + delta < targetAngle) || (targetAngle > 0.0f && targetAngle + delta > targetAngle))
            delta *= f;
    }
    targetAngle += delta;
    // The shown angle chases the target. A followSpeed of 0, the default, leaves it where it is.
    angle = Mathf::Lerp(angle, targetAngle, followSpeed * Time::get_deltaTime());
    return Quaternion::AngleAxis(angle, axis);
}

Quaternion SwitchSegment::Relax(bool wasTapped)
{
    if (relaxAlways || (relaxAfterTap && wasTapped))
    {
        angle = Mathf::Lerp(angle, 0.0f, relaxSpeed * Time::get_deltaTime());
        // Keeps the target on the shown angle, so a new drag continues from the visible pose
        // instead of jumping to the old target.
        targetAngle = angle;
        return Quaternion::AngleAxis(angle, axis);
    }
    return Quaternion::AngleAxis(targetAngle, axis);
}

// ---- SwingSwitchPart ---------------------------------------------------------------

void SwingSwitchPart::Prepare()
{
    DraggablePart::Prepare();
    restRotation = Required(anchor)->get_localRotation();
    grabbable = false; // the part that uncovers the switch makes it grabbable
    referenceValue = channelValue = 0.0f;
}

void SwingSwitchPart::OnGrab()
{
    DraggablePart::OnGrab();
    grabPoint = lastTouchPoint = FingerPoint();
    // Segments with relaxAfterTap hold their turn after this touch unless a tap or a swing sets
    // the flag again.
    tapped = false;
}

Vector2 SwingSwitchPart::FingerSpeed()
{
    // Needs a current touch. The result is per frame, not per second: 50 pixels on a 1000 pixel
    // width at a grab depth of 5 gives 0.25, above the default flickSpeed of 0.2.
    TouchRecord* t = Required(touch);
    return Vector2{(t->position.x - t->previousPosition.x) / static_cast<float>(VelmoEngine::Screen::get_width()),
                   (t->position.y - t->previousPosition.y) / static_cast<float>(VelmoEngine::Screen::get_height())} *
           grabDepth;
}

void SwingSwitchPart::StartSwing(int32_t sign)
{
    swingProgress = 0.0f;
    swingDirection = sign > 0 ? swingAxis : swingAxis * -1.0f;
    swingSign = sign;
    swinging = true;
    // One swing per arming: nothing in this class sets the flag again, so the owner has to do it
    // before another swing can start.
    armed = false;
}

void SwingSwitchPart::OnRelease()
{
    // Read before the base release at the end, because FingerSpeed depends on the touch.
    const Vector2 v = FingerSpeed();
    const float s = flickAxis == 0 ? v.x : v.y;
    SwitchSegment* first = Required(segments.At(0));
    // Only the first segment decides the turn, so the chain needs at least one and its range must
    // not be zero. With a range of 45 and a threshold of 0.8, the turn must pass 36 degrees.
    const float p = std::fabs(first->angle / first->range);
    if (armed)
    {
        flickedHard = std::fabs(s) > flickSpeed;
        if (!swinging)
        {
            // A flick takes precedence over the turn. In both cases a negative value swings with
            // sign 1 and a positive one with -1.
            if (std::fabs(s) > flickSpeed)
                StartSwing(s < 0.0f ? 1 : -1);
            else if (p > turnThreshold)
                StartSwing(first->angle / first->range < 0.0f ? 1 : -1);
        }
    }
    // Lets the next hold count once more; Step sets the flag after its first count.
    analyticsSent = false;
    DraggablePart::OnRelease();
}

void SwingSwitchPart::OnTap()
{
    DraggablePart::OnTap();
    tapped = true;
    // A touch that already started a swing has cleared armed, and a hard flick is not treated as a
    // tap as well.
    if (!armed || swinging || flickedHard)
        return;
    const Vector2 v = FingerSpeed();
    if (std::fabs(v.x) <= flickSpeed && std::fabs(v.y) <= flickSpeed)
    {
        // A tap has no direction, so it swings with sign 1.
        StartSwing(1);
        flickedHard = false;
    }
}

void SwingSwitchPart::Step()
{
    DraggablePart::Step();
    const float dt = Time::get_deltaTime();
    Quaternion q = Quaternion::get_identity();
    if (swinging)
    {
        swingProgress += dt / swingDuration;
        q = Quaternion::AngleAxis(CurveEvaluate(swingCurve, swingProgress), swingDirection);
        // Makes segments with relaxAfterTap return to zero after a swing, just as after a tap.
        tapped = true;
        // The swing rotation is gone from the next frame on, so swingCurve should end on a whole
        // turn or at zero to avoid a jump. The sign reads 0 again from here, while swingProgress
        // keeps its last value until the next swing.
        if (swingProgress > 1.0f)
        {
            swingSign = 0;
            swinging = false;
        }
    }
    // Order matters: rest, then swing, then the segments in array order, each turning within the
    // frame of those before it.
    q = restRotation * q;
    float g = 0.0f;
    if (!segments)
        RaiseNullReference();
    const int32_t n = static_cast<int32_t>(segments.Length());
    if (touch)
    {
        const Vector3 p = FingerPoint();
        const Vector3 d = lastTouchPoint - p;
        for (int32_t i = 0; i < n; ++i)
        {
            SwitchSegment* segment = Required(segments.At(i));
            q = q * segment->Drag(d.x, d.y);
            // If several segments report progress the last one wins; if none does, the channel
            // curve is read at 0.
            if (segment->reportsProgress)
                g = segment->GetProgress();
        }
        lastTouchPoint = p;
        // Tests the value from the previous frame, as channelValue is updated below. It counts at
        // most once per hold, when the value is more than 0.05 away from 1.
        if ((channelValue > 1.05f || channelValue < 0.95f) && !Mathf::Approximately(channelValue, referenceValue) && !analyticsSent)
        {
            AnalyticsIncrementCounter(7);
            analyticsSent = true;
        }
    }
    else
        for (int32_t i = 0; i < n; ++i)
        {
            SwitchSegment* segment = Required(segments.At(i));
            q = q * segment->Relax(tapped);
            if (segment->reportsProgress)
                g = segment->GetProgress();
        }
    Required(anchor)->set_localRotation(q);
    channelValue = CurveEvaluate(channelCurve, g);
    ApplyChannel(mixTrack, channelValue);
}

void RegisterPullPartClasses(XentraImage* image)
{
    // Marks values that Step and the handlers compute, keeping them out of serialization; tunable
    // fields are registered without it. A new field belongs in the class and in this list.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    using V = DraggablePartVariant;
    XentraClassBuilder<V, DraggablePart>(image, "", "DraggablePartVariant")
        .Field("dragScale", &V::dragScale)
        .Field("reachDistance", &V::reachDistance)
        .Field("maxDistance", &V::maxDistance)
        .Field("springBack", &V::springBack)
        .Field("followSpeed", &V::followSpeed)
        .Field("bounceAxis", &V::bounceAxis)
        .Field("bounceCurve", &V::bounceCurve)
        .Field("depthFromOffset", &V::depthFromOffset)
        .Field("depthUsesVertical", &V::depthUsesVertical)
        .Field("invertDepth", &V::invertDepth)
        .Field("depthCurve", &V::depthCurve)
        .Field("depthOffset", &V::depthOffset, state)
        .Field("limitToBox", &V::limitToBox)
        .Field("boxMin", &V::boxMin)
        .Field("boxMax", &V::boxMax)
        .Field("pullDistance", &V::pullDistance, state)
        .Field("grabPoint", &V::grabPoint, state)
        .Field("lastTouchPoint", &V::lastTouchPoint, state)
        .Field("anchorRest", &V::anchorRest, state)
        .Field("dragOffset", &V::dragOffset, state)
        .Field("previousOffset", &V::previousOffset, state)
        .Field("recentring", &V::recentring, state)
        .Field("tapBounce", &V::tapBounce, state)
        .Field("tapPull", &V::tapPull, state)
        .Field("normalizedPull", &V::normalizedPull, state)
        .Method("Prepare", &V::Prepare, slot)
        .Method("OnGrab", &V::OnGrab, slot)
        .Method("OnRelease", &V::OnRelease, slot)
        .Method("OnTap", &V::OnTap, slot)
        .Method("Step", &V::Step, slot)
        .Method("OnCue", &V::OnCue, slot)
        .Method("GetDragOffset", &V::GetDragOffset)
        .Method("GetNormalizedPull", &V::GetNormalizedPull)
        .Method("LimitToBox", &V::LimitToBox);
    // Lists only what this class adds or overrides; the drag fields are registered with its base
    // above.
    XentraClassBuilder<TiltPullPart, V>(image, "", "TiltPullPart")
        .Field("tiltChannel", &TiltPullPart::tiltChannel)
        .Field("tiltCurveX", &TiltPullPart::tiltCurveX)
        .Field("tiltCurveY", &TiltPullPart::tiltCurveY)
        .Field("tiltAngles", &TiltPullPart::tiltAngles, state)
        .Field("tiltX", &TiltPullPart::tiltX, state)
        .Field("tiltY", &TiltPullPart::tiltY, state)
        .Field("holdLevel", &TiltPullPart::holdLevel, state)
        .Field("wobble", &TiltPullPart::wobble, state)
        .Method("OnRelease", &TiltPullPart::OnRelease, slot)
        .Method("Step", &TiltPullPart::Step, slot);
    using S = SwitchSegment;
    // A plain object rather than a part, held in the segments array of SwingSwitchPart and given
    // explicit type flags that include serializable.
    XentraClassBuilder<S, XentraObject>(image, "", "SwitchSegment", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("inputAxis", &S::inputAxis)
        .Field("axis", &S::axis)
        .Field("dragGain", &S::dragGain)
        .Field("followSpeed", &S::followSpeed)
        .Field("resist", &S::resist)
        .Field("resistCurve", &S::resistCurve)
        .Field("range", &S::range)
        .Field("relaxAlways", &S::relaxAlways)
        .Field("relaxAfterTap", &S::relaxAfterTap)
        .Field("relaxSpeed", &S::relaxSpeed)
        .Field("reportsProgress", &S::reportsProgress)
        .Field("angle", &S::angle, state)
        .Field("targetAngle", &S::targetAngle, state)
        .Method("Drag", &S::Drag)
        .Method("Relax", &S::Relax)
        .Method("GetProgress", &S::GetProgress);
    using W = SwingSwitchPart;
    // Registers armed as runtime state, so its starting value comes from the class default of
    // true. The helpers FingerSpeed and StartSwing are not registered.
    XentraClassBuilder<W, DraggablePart>(image, "", "SwingSwitchPart")
        .Field("segments", &W::segments)
        .Field("armed", &W::armed, state)
        .Field("swingCurve", &W::swingCurve)
        .Field("flickSpeed", &W::flickSpeed)
        .Field("turnThreshold", &W::turnThreshold)
        .Field("swingDuration", &W::swingDuration)
        .Field("flickAxis", &W::flickAxis)
        .Field("swingAxis", &W::swingAxis)
        .Field("restRotation", &W::restRotation, state)
        .Field("grabPoint", &W::grabPoint, state)
        .Field("lastTouchPoint", &W::lastTouchPoint, state)
        .Field("swingProgress", &W::swingProgress, state)
        .Field("swinging", &W::swinging, state)
        .Field("swingDirection", &W::swingDirection, state)
        .Field("swingSign", &W::swingSign, state)
        .Field("tapped", &W::tapped, state)
        .Field("flickedHard", &W::flickedHard, state)
        .Field("analyticsSent", &W::analyticsSent, state)
        .Field("referenceValue", &W::referenceValue, state)
        .Field("channelValue", &W::channelValue, state)
        .Method("Prepare", &W::Prepare, slot)
        .Method("OnGrab", &W::OnGrab, slot)
        .Method("OnRelease", &W::OnRelease, slot)
        .Method("OnTap", &W::OnTap, slot)
        .Method("Step", &W::Step, slot)
        .Method("IsSwinging", &W::IsSwinging)
        .Method("GetSwingProgress", &W::GetSwingProgress)
        .Method("GetSwingSign", &W::GetSwingSign);
}
} // namespace Game
