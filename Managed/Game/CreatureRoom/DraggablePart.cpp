/*
 * Carries a body part through its life: preparation, grab, hold, release and a step per frame.
 * Preparation must come first, because it resolves the anchor, animator and sounds that the other
 * operations read. The touch pointer is the shared state: the touch module sets it before the grab
 * and clears it after the release, and the frame step reads it to choose between growing and
 * relaxing the scale. Holding also gathers time and drag volume, and the release compares that
 * time with the tap limit. Beats arrive through a callback on the music clock and only restart a
 * pulse, which the next frame steps play out on top of the hold scale.
 */
#include "Managed/Game/CreatureRoom/DraggablePart.h"

#include <cstdio>

#include "Managed/Game/Core/Collectibles.h"
#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/CreatureRoom/CreatureAnimator.h"
#include "Managed/Game/CreatureRoom/CreatureBones.h"
#include "Managed/Game/CreatureRoom/CreatureRoomContent.h"
#include "Managed/Game/CreatureRoom/GrabbableCreature.h"
#include "Managed/Game/CreatureRoom/MusicAssets.h"
#include "Managed/Game/Framework/Followers.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/MusicManager.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/Analytics.h"
#include "Managed/Game/Helpers/RoomAudioSets.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/DelegateUtility.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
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

// A starting value only; the touch module overwrites it at every touch batch.
float DraggablePart::grabDepth = 20.0f;

// For code that cannot work without a channel; places where the channel is optional test the field
// itself.
BoneChannel* DraggablePart::Handle() { return Required(handle); }

// Valid only while a finger holds the part, since the touch is required.
Vector3 DraggablePart::FingerPoint() { return TouchToWorldPointAtDepth(Required(touch), grabDepth); }

// Call once per part: each call adds the beat handler to the clock again, while LeaveBeat takes
// one entry off.
void DraggablePart::Prepare()
{
    CreatureRoomContent* room = Required(CreatureRoomView());
    creatureAnimator = Required(room->creature)->animator;
    audioSet = SoundBankCache::roomSet5();
    grabEffect = room->grabEffect;
    ownTransform = Transform::Of(this);
    // A handle overrides any anchor that was assigned, so the part follows the bone the channel
    // drives.
    if (Object::op_Implicit(handle))
    {
        anchor = handle->bone;
        ownTransform->set_position(Required(anchor)->get_position() + anchorOffset);
    }
    // With neither handle nor anchor the part becomes its own anchor, so later code can count on
    // one being present.
    if (!Object::op_Implicit(anchor))
        anchor = ownTransform;
    // An assigned collider is kept. If the search finds none, the part cannot be hit directly and
    // relies on proximityGrab.
    if (!Object::op_Implicit(partCollider))
        partCollider = VelmoEngine::Generic::GetComponentInChildren<VelmoEngine::Collider>(static_cast<VelmoEngine::Component*>(this));
    if (!Object::op_Implicit(tiltSource))
    {
        tiltSource = VelmoEngine::Generic::GetComponentInChildren<EmptyMarkerBehaviour>(static_cast<VelmoEngine::Component*>(this));
        if (Object::op_Implicit(tiltSource))
            tiltSourceTransform = Transform::Of(tiltSource);
    }
    if (Object::op_Implicit(beatSource) && Object::op_Implicit(beatSource->beatClock))
    {
        if (!beatHandler)
            beatHandler = EventCallbackDelegate::Create(this, "OnBeat");
        MusicEventTrack* clock = beatSource->beatClock;
        // Combining leaves callbacks of other listeners in place. Delegates are immutable, so the
        // result has to be stored back.
        clock->callback = static_cast<EventCallbackDelegate*>(xentra_delegate_combine(clock->callback, beatHandler));
    }
}

void DraggablePart::LeaveBeat()
{
    // Does nothing for a part that never subscribed or whose track or clock is gone, so teardown
    // can call it unconditionally.
    if (!beatHandler || !Object::op_Implicit(beatSource) || !Object::op_Implicit(beatSource->beatClock))
        return;
    MusicEventTrack* clock = beatSource->beatClock;
    // Takes off this part's handler and keeps those of other listeners.
    clock->callback = static_cast<EventCallbackDelegate*>(VelmoEngineInternal::RemoveLastOccurrence(clock->callback, beatHandler));
}

// The subscription must not outlive the part.
void DraggablePart::OnTeardownHook()
{
    ModularBehaviour::OnTeardownHook();
    LeaveBeat();
}

void DraggablePart::PlayGrabBurst()
{
    const Vector3 p = TouchToWorldPointAtZ(Required(touch), 4.0f);
    // The burst sits halfway between bone and finger in x and y but keeps the finger point's z. A
    // bone at (2, 0) and a finger at (4, 6) put it at (3, 3).
    const Vector3 m = (Required(Handle()->bone)->get_position() + p) / 2.0f;
    Transform* effect = Transform::Of(Required(grabEffect));
    effect->set_position(Vector3{m.x, m.y, p.z});
    const bool played = PlayParticles(grabEffect, true);
    char line[160];
    // The size argument bounds the write, so very large coordinates cut the line short instead of
    // running past the buffer.
    snprintf(line, sizeof(line), "DraggablePart: grab burst at (%.2f, %.2f, %.2f), %s", m.x, m.y, p.z, played ? "particles played" : "no particles");
    VelmoEngine::Debug::Log(line);
}

// Expects touch to be set already: both the grab sound and the burst are placed from it.
void DraggablePart::OnGrab()
{
    if (Object::op_Implicit(grabSounds))
        grabSounds->PlayNext();
    if (Object::op_Implicit(holdMarker))
        holdMarker->on = true;
    if (touchSoundMode == 1)
        SoundPlayAtScreenX(Required(audioSet)->partGrabSound, touch, -1.0f, -1.0f);
    if (Object::op_Implicit(handle))
        handle->held = true;
    // The time restarts with each grab, because OnRelease judges a tap by it.
    holdTime = 0.0f;
    if (grabEffectOn)
        PlayGrabBurst();
    if (Object::op_Implicit(grabClip))
        Required(creatureAnimator)->PlayReaction(grabClip, false);
    // The pause target works the opposite way to the hold marker: off during the hold, on again at
    // release.
    if (Object::op_Implicit(pauseTarget))
        pauseTarget->on = false;
}

void DraggablePart::OnHold()
{
    const float dt = Time::get_deltaTime();
    TouchRecord* t = Required(touch);
    const Vector2 d = t->position - t->previousPosition;
    // The volume climbs while the finger moves more than one unit per step and sinks otherwise, at
    // 4 per second, so a full swing takes a quarter second. At a step of 0.05 s it changes by 0.2,
    // reaching 1 after five moving steps. Comparing the squared length with 1 avoids a square
    // root.
    dragVolume = Vector2::SqrMagnitude(d) > 1.0f ? Mathf::Min(dragVolume + 4.0f * dt, 1.0f) : Mathf::Max(dragVolume - 4.0f * dt, 0.0f);
    if (dragSoundMode == 1)
        dragLoopHandle =
            SoundPlayLoopFadedAtWorldPosition(Required(audioSet)->partDragLoop, dragLoopHandle, Required(anchor)->get_position(), dragVolume, dragVolume + 0.2f);
    holdTime += dt;
}

// Runs when the finger lifts, and also from Step when the part stops being grabbable. The touch
// must still be set, as the release sound is placed from it.
void DraggablePart::OnRelease()
{
    AnalyticsIncrementCounter(analyticsKey);
    // Key 0 is also the default. The flag limits the mark to one per part object, while the
    // counter above rises at every release.
    if (analyticsKey == 0 && !collectibleMarked)
    {
        CollectibleMarkFound(static_cast<int32_t>(CollectibleId::Lantern));
        collectibleMarked = true;
    }
    if (Object::op_Implicit(holdMarker))
        holdMarker->on = false;
    if (touchSoundMode == 1)
        SoundPlayAtScreenX(Required(audioSet)->partReleaseSound, touch, -1.0f, -1.0f);
    if (Object::op_Implicit(handle))
        handle->held = false;
    // Only OnHold adds to holdTime, so a finger that lifts before any hold step leaves it at 0 and
    // counts as a tap for any positive limit.
    if (holdTime < TouchRecord::TapTime)
        OnTap();
    // The default minimum of -1 lets every weight from 0 up pass. With a minimum of 0.5, a release
    // at weight 0.3 plays nothing. This request follows the tap clip's when both apply.
    if (Object::op_Implicit(releaseClip) && Object::op_Implicit(handle) && handle->weight > releaseClipMinWeight)
        Required(creatureAnimator)->PlayReaction(releaseClip, false);
    if (Object::op_Implicit(pauseTarget))
        pauseTarget->on = true;
}

void DraggablePart::OnTap()
{
    if (Object::op_Implicit(tapClip))
        Required(creatureAnimator)->PlayReaction(tapClip, false);
}

void DraggablePart::Step()
{
    // Turning grabbable off during a hold forces a release here, without waiting for the finger.
    // Clearing the touch afterwards makes the touch module drop the part from its held list
    // without releasing it twice.
    if (!grabbable && touch)
    {
        OnRelease();
        // Cleared here as well, so the channel is let go even if an override of OnRelease does not
        // do it.
        Handle()->held = false;
        touch = nullptr;
    }
    Transform* a = Required(anchor);
    Required(ownTransform)->set_position(a->get_position() + anchorOffset);
    if (Object::op_Implicit(tiltSourceTransform))
    {
        const VelmoEngine::Quaternion q = tiltSourceTransform->get_localRotation();
        // These are raw quaternion components with x and y exchanged, not angles. A turn of 10
        // degrees about y alone gives q.y of about 0.087, which becomes the x offset.
        Handle()->offset = Vector3{q.y, q.x, 0.0f};
    }
    if (!Handle()->applyScale)
        return;
    StepScale(Time::get_deltaTime());
}

// The caller keeps the five blend values between steps and passes them by reference. The hold
// blend time is a divisor and must not be zero.
float StepHoldScaleBlend(BoneChannel* channel, bool held, float dt, float& holdBlend, float& easedHoldBlend, float& scaleMix, float& holdScale,
                         float& releaseScale)
{
    const float b = channel->holdBlendTime;
    if (held)
    {
        if (holdBlend < 1.0f)
        {
            holdBlend += dt / b;
            // The mix moves four times as fast as the blend. With a blend time of 0.5 s and steps
            // of 0.05 s, the blend gains 0.1 and the mix 0.4, so the mix is full after three steps
            // and the blend after about ten.
            scaleMix += 4.0f * dt / b;
        }
        else
            holdBlend = 1.0f;
        // The eased value closes a share of the gap each step, 0.6 of it at 0.05 s, which softens
        // the start and end of the straight ramp.
        easedHoldBlend = Mathf::Lerp(easedHoldBlend, holdBlend, 12.0f * dt);
        holdScale = CurveEvaluate(channel->holdScaleCurve, easedHoldBlend);
    }
    else
    {
        if (holdBlend > 0.0f)
        {
            holdBlend -= dt / b;
            scaleMix -= 4.0f * dt / b;
        }
        else
            holdBlend = 0.0f;
        easedHoldBlend = Mathf::Lerp(easedHoldBlend, holdBlend, 12.0f * dt);
        // Only the curve of the current state is sampled. The other scale keeps its last value, so
        // the final mix fades away from where the hold or release left off instead of jumping.
        releaseScale = CurveEvaluate(channel->releaseScaleCurve, easedHoldBlend);
    }
    // Clamped on every step: 0.8 plus 0.4 becomes 1, so a later release starts to fall at once.
    scaleMix = Mathf::Clamp01(scaleMix);
    return Mathf::Lerp(releaseScale, holdScale, scaleMix);
}

void DraggablePart::StepScale(float dt)
{
    // The handle is used directly because Step has already gone through Handle() before coming
    // here.
    const float scale = StepHoldScaleBlend(handle, touch != nullptr, dt, holdBlend, easedHoldBlend, scaleMix, holdScale, releaseScale);
    if (Object::op_Implicit(beatSource))
    {
        // Pulse time is a fraction of pulseDuration and stops at 1. At the default 0.4 s, a step
        // of 0.05 s adds 0.125, so a pulse lasts eight steps.
        if (pulseTime < 1.0f)
            pulseTime = Mathf::Min(pulseTime + dt / pulseDuration, 1.0f);
        // The value eases toward the curve, then shrinks as the hold takes over: at a scale mix of
        // 1 it is 0, so beats do not show on a fully held part.
        pulseValue = Mathf::Lerp(pulseValue, CurveEvaluate(pulseCurve, pulseTime) * pulseAmplitude, 10.0f * dt) * (1.0f - scaleMix);
    }
    handle->scaleAmount = scale + pulseValue;
}

void DraggablePart::OnBeat()
{
    pulseTime = 0.0f;
    // The count rises before the parity test, so the first beat is odd and takes
    // pulseAmplitudes.y, the second takes x. With the defaults that is 1.0, then 0.5, and so on.
    beatCount += 1;
    if (alternatePulse)
        pulseAmplitude = beatCount % 2 == 0 ? pulseAmplitudes.x : pulseAmplitudes.y;
}

// Writes to this part's own channel on whichever track is given, after scaling: 0.5 with a gain of
// 2 is sent as 1.
void DraggablePart::ApplyChannel(Creature::MusicTrack* track, float x) { Creature::MusicTrack::SetChannel(track, channel, x * channelGain); }

// The value goes through unchanged; channelGain does not apply to pitch.
void DraggablePart::SetTrackPitch(Creature::MusicTrack* track, float value) { Required(track)->SetPitch(value); }

void RegisterDraggablePartClasses(XentraImage* image)
{
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    // Given to the operations that subclasses may override. The last three methods are not virtual
    // and are registered without it.
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<PartSwitch, VelmoEngine::MonoBehaviour>(image, "", "PartSwitch").Field("on", &PartSwitch::on);
    // The name OnBeat registered here must stay the same as the string Prepare uses to create its
    // callback.
    XentraClassBuilder<DraggablePart, ModularBehaviour>(image, "", "DraggablePart")
        .StaticField("grabDepth", &DraggablePart::grabDepth)
        .Field("grabbable", &DraggablePart::grabbable)
        .Field("mixTrack", &DraggablePart::mixTrack)
        .Field("anchor", &DraggablePart::anchor)
        .Field("handle", &DraggablePart::handle)
        .Field("partCollider", &DraggablePart::partCollider)
        .Field("tiltSource", &DraggablePart::tiltSource)
        .Field("ownTransform", &DraggablePart::ownTransform, state)
        .Field("tiltSourceTransform", &DraggablePart::tiltSourceTransform, state)
        .Field("touch", &DraggablePart::touch, state)
        .Field("creatureAnimator", &DraggablePart::creatureAnimator, state)
        .Field("audioSet", &DraggablePart::audioSet, state)
        .Field("proximityGrab", &DraggablePart::proximityGrab)
        .Field("rampGain", &DraggablePart::rampGain)
        .Field("channelGain", &DraggablePart::channelGain)
        .Field("grabSounds", &DraggablePart::grabSounds)
        .Field("touchSoundMode", &DraggablePart::touchSoundMode)
        .Field("dragSoundMode", &DraggablePart::dragSoundMode)
        .Field("dragLoopHandle", &DraggablePart::dragLoopHandle, state)
        .Field("dragVolume", &DraggablePart::dragVolume, state)
        .Field("pauseTarget", &DraggablePart::pauseTarget)
        .Field("holdMarker", &DraggablePart::holdMarker)
        .Field("grabClip", &DraggablePart::grabClip)
        .Field("releaseClip", &DraggablePart::releaseClip)
        .Field("tapClip", &DraggablePart::tapClip)
        .Field("releaseClipMinWeight", &DraggablePart::releaseClipMinWeight)
        .Field("grabEffectOn", &DraggablePart::grabEffectOn)
        .Field("grabEffect", &DraggablePart::grabEffect, state)
        .Field("channelCurve", &DraggablePart::channelCurve)
        .Field("channel", &DraggablePart::channel)
        .Field("secondTrack", &DraggablePart::secondTrack)
        .Field("secondCurve", &DraggablePart::secondCurve)
        .Field("pitchTrack", &DraggablePart::pitchTrack)
        .Field("overPullCurve", &DraggablePart::overPullCurve)
        .Field("semitoneCurve", &DraggablePart::semitoneCurve)
        .Field("duckMixTrack", &DraggablePart::duckMixTrack)
        .Field("duckSecondTrack", &DraggablePart::duckSecondTrack)
        .Field("anchorOffset", &DraggablePart::anchorOffset)
        .Field("beatSource", &DraggablePart::beatSource)
        .Field("pulseCurve", &DraggablePart::pulseCurve)
        .Field("pulseDuration", &DraggablePart::pulseDuration)
        .Field("alternatePulse", &DraggablePart::alternatePulse)
        .Field("pulseAmplitudes", &DraggablePart::pulseAmplitudes)
        .Field("pulseTime", &DraggablePart::pulseTime, state)
        .Field("pulseValue", &DraggablePart::pulseValue, state)
        .Field("beatCount", &DraggablePart::beatCount, state)
        .Field("pulseAmplitude", &DraggablePart::pulseAmplitude, state)
        .Field("analyticsKey", &DraggablePart::analyticsKey)
        .Field("holdBlend", &DraggablePart::holdBlend, state)
        .Field("easedHoldBlend", &DraggablePart::easedHoldBlend, state)
        .Field("scaleMix", &DraggablePart::scaleMix, state)
        .Field("holdScale", &DraggablePart::holdScale, state)
        .Field("releaseScale", &DraggablePart::releaseScale, state)
        .Field("collectibleMarked", &DraggablePart::collectibleMarked, state)
        .Field("holdTime", &DraggablePart::holdTime, state)
        .Method("Prepare", &DraggablePart::Prepare, slot)
        .Method("OnGrab", &DraggablePart::OnGrab, slot)
        .Method("OnHold", &DraggablePart::OnHold, slot)
        .Method("OnRelease", &DraggablePart::OnRelease, slot)
        .Method("OnTap", &DraggablePart::OnTap, slot)
        .Method("Step", &DraggablePart::Step, slot)
        .Method("OnBeat", &DraggablePart::OnBeat, slot)
        .Method("OnCue", &DraggablePart::OnCue, slot)
        .Method("OnTeardownHook", &DraggablePart::OnTeardownHook, slot)
        .Method("LeaveBeat", &DraggablePart::LeaveBeat)
        .Method("ApplyChannel", &DraggablePart::ApplyChannel)
        .Method("SetTrackPitch", &DraggablePart::SetTrackPitch);
}
} // namespace Game
