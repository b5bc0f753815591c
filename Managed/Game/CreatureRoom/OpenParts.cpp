/*
 * Turns a finger's drag into an opening movement of the creature's bones, with loose pieces that
 * fly between bones while it happens. Prepare resolves the pieces' bones and then places the
 * pieces; the grab, release and tap events change state, and Step does the moving each frame. Step
 * first advances the tap shake, then runs StepHeld or StepReleased depending on whether a touch is
 * present, and steps the pieces last. Opening hands control to a partner part, and once that
 * partner swings, the second set of pieces is let go. The bone channels, the isOpen flag and the
 * released flags are the state these methods share.
 */
#include "Managed/Game/CreatureRoom/OpenParts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/CreatureRoom/CreatureAnimator.h"
#include "Managed/Game/CreatureRoom/CreatureBones.h"
#include "Managed/Game/CreatureRoom/CreatureRoomContent.h"
#include "Managed/Game/CreatureRoom/PullParts.h"
#include "Managed/Game/CreatureRoom/RevealParts.h"
#include "Managed/Game/Framework/Followers.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/Analytics.h"
#include "Managed/Game/Helpers/RoomAudioSets.h"
#include "Managed/VelmoEngine/AnimationModule.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

namespace
{
BoneChannel* ChannelOf(ChannelTrack* track) { return Required(Required(track)->boneChannel); }

// The channel's rest point plus its rest basis applied to (0, y, 0).
Vector3 RestPlusUp(BoneChannel* c, float y) { return c->restPoint + c->restRotationBasis * Vector3{0.0f, y, 0.0f}; }

void StepTimer(ChannelTrack* track, float dt)
{
    // The timer counts in fractions of duration: with a duration of 0.5 a 0.02 second frame adds
    // 0.04. It is not capped at 1, and duration must not be zero.
    track->timer += dt / track->duration;
    track->value = CurveEvaluate(track->timeCurve, track->timer);
}
} // namespace

// ---- DetachablePiece -----------------------------------------------------------------

void DetachablePiece::Init(Transform* newHome, VelmoEngine::Component* effect, float newSpeed, float newDelay)
{
    home = newHome;
    Transform* p = Required(piece);
    p->set_parent(home);
    // The piece starts exactly on its driven bone, so that bone must be resolved before this call.
    p->set_position(Required(drivenBone)->get_position());
    delay = newDelay;
    speed = newSpeed;
    particles = effect;
    // This local position is where Step puts both the piece and the bone when a detached piece
    // comes home.
    restLocalPosition = drivenBone->get_localPosition();
    SetVisible(false);
}

void DetachablePiece::ResolveBones(CreatureBoneTable* table)
{
    Required(table);
    // An index of -1 means the names have not been parsed yet. The target index decides for both,
    // so a target index that is already set keeps the driven one as well.
    if (targetBoneIndex == -1)
    {
        targetBoneIndex = CreatureBoneTable::ParseBone(targetBoneName);
        drivenBoneIndex = CreatureBoneTable::ParseBone(drivenBoneName);
    }
    // A bone that is already assigned wins over the table, which also makes repeated calls
    // harmless.
    if (!Object::op_Implicit(targetBone))
        targetBone = table->GetBone(targetBoneIndex);
    if (!Object::op_Implicit(drivenBone))
        drivenBone = table->GetBone(drivenBoneIndex);
}

// Moves progress between -delay and delay + 1 and places the driven bone from it. The bone stays
// on the piece up to progress 0 and reaches the target bone at 1. With a delay of 0.5 and a speed
// of 2, a released piece at -0.5 waits 0.25 seconds, arrives after 0.75 and is hidden after 1.
void DetachablePiece::Step()
{
    const float dt = VelmoEngine::Time::get_deltaTime();
    Transform* p = Required(piece);
    if (released)
    {
        // Clearing the parent makes this test fail on the next frame, so the burst happens once
        // for each release.
        if (detach && Object::op_Implicit(p->get_parent()) && progress > delay)
        {
            p->set_parent(nullptr);
            if (Object::op_Implicit(particles))
            {
                const Vector3 at = p->get_position();
                // The effect is moved to the piece before it plays, so that the burst appears
                // where the piece let go.
                Transform::Of(particles)->set_position(at);
                const bool played = PlayParticles(particles, true);
                char line[128];
                std::snprintf(line, sizeof line, "PullOpenPart: swing piece burst at (%.2f, %.2f, %.2f), %s", at.x, at.y, at.z,
                              played ? "particles played" : "no particles");
                VelmoEngine::Debug::Log(line, particles);
            }
        }
        if (progress < delay + 1.0f)
        {
            progress += dt * speed;
            // A step that lands exactly on the end hides the piece too: the
            // progress no longer moves from there.
            if (progress >= delay + 1.0f)
            {
                progress = delay + 1.0f;
                SetVisible(false);
            }
        }
    }
    else
    {
        // Running back below zero, down to -delay, is what gives the next release its waiting
        // time.
        if (progress > -delay)
            progress = std::max(progress - dt * speed, -delay);
        // A piece without a parent was detached earlier. It is put back under home on the first
        // step after its release is cancelled, while progress is still running back.
        if (detach && !Object::op_Implicit(p->get_parent()))
        {
            p->set_parent(home);
            p->set_localPosition(restLocalPosition);
            Required(drivenBone)->set_parent(home);
            drivenBone->set_localPosition(restLocalPosition);
        }
    }
    // The weight is 1 - progress, so at progress 0.25 the bone lies three quarters of the way from
    // the target bone to the piece.
    Required(drivenBone)->set_position(Vector3::Lerp(Required(targetBone)->get_position(), p->get_position(), Mathf::Clamp01(1.0f - progress)));
}

// A piece without a renderer has nothing to show or hide, and the call does nothing.
void DetachablePiece::SetVisible(bool visible)
{
    if (Object::op_Implicit(renderer))
        renderer->set_enabled(visible);
}

// ---- PullOpenPart --------------------------------------------------------------------

void PullOpenPart::Prepare()
{
    // The base class prepares first, and the bones are resolved ahead of the Init loops because
    // Init reads the driven bone's position.
    DraggablePart::Prepare();
    handleRestPosition = Required(anchor)->get_localPosition();
    CreatureRoomContent* room = Required(CreatureRoomView());
    swingParticles = room->grabEffect;
    ResolvePieceBones();
    if (!openPieces || !swingPieces)
        RaiseNullReference();
    // Random delays make the open pieces leave at irregular moments; they get no particle effect.
    for (uint32_t i = 0; i < openPieces.Length(); ++i)
        Required(openPieces.At(static_cast<int32_t>(i)))->Init(openPiecesParent, nullptr, openPieceSpeed, VelmoEngine::Random::Range(0.2f, 0.8f));
    const uint32_t n = swingPieces.Length();
    // The swing pieces leave at even intervals: four of them get delays of 0, 0.25, 0.5 and 0.75.
    // Both numbers are cast because a whole-number division would give 0 for all of them.
    for (uint32_t j = 0; j < n; ++j)
        Required(swingPieces.At(static_cast<int32_t>(j)))
            ->Init(swingPiecesParent, swingParticles, swingPieceSpeed, static_cast<float>(j) / static_cast<float>(n));
    Required(Required(partner)->handle)->applyOffset = false;
}

void PullOpenPart::ResolvePieceBones()
{
    CreatureBoneTable* table = RoomCreatureBones();
    // Both lists are checked before either loop, so a missing one leaves no pieces half resolved.
    if (!openPieces || !swingPieces)
        RaiseNullReference();
    for (uint32_t i = 0; i < openPieces.Length(); ++i)
        Required(openPieces.At(static_cast<int32_t>(i)))->ResolveBones(table);
    for (uint32_t i = 0; i < swingPieces.Length(); ++i)
        Required(swingPieces.At(static_cast<int32_t>(i)))->ResolveBones(table);
}

void PullOpenPart::OnGrab()
{
    DraggablePart::OnGrab();
    BoneChannel* h = Handle();
    // Near its rest height the handle begins a new drag from zero. Taking the finger's present
    // position as the last one makes the first held step start without a jump.
    if (std::fabs(h->currentPoint.y - h->restPoint.y) < 0.1f)
    {
        grabPoint = lastTouchPoint = FingerPoint();
        drag = rawDrag = Vector3{};
        ResetSwingPieces();
    }
    else if (shakeTime < 0.0f)
    {
        // A grab while the mouth is still off its rest toggles it at once.
        if (isOpen)
            Close();
        else
            Open();
    }
    SetRevealExtrasActive(false);
}

// Sends both sets of pieces back and ends the hold, but leaves the bones to StepReleased.
void PullOpenPart::OnRelease()
{
    DraggablePart::OnRelease();
    ResetSwingPieces();
    ResetOpenPieces();
    // The flag still describes the pull that just ended, since StepReleased clears it later. The
    // reaction and the counter therefore belong to pulls that really opened.
    if (isOpen)
    {
        Required(creatureAnimator)->PlayReaction(openReleaseClip, false);
        AnalyticsIncrementCounter(6);
    }
    SetRevealExtrasActive(true);
}

void PullOpenPart::OnTap()
{
    DraggablePart::OnTap();
    // The shake runs from 1 down to 0 at 4 per second, so it lasts a quarter of a second. While it
    // is above zero, a grab or drag cannot open the part.
    shakeTime = 1.0f;
    Required(Required(partner)->handle)->applyOffset = true;
}

// Restarts the three time curves, makes the partner grabbable and lets the pieces go. It does not
// set isOpen; StepHeld does that after the call.
void PullOpenPart::Open()
{
    Required(openTrack)->timer = 0.0f;
    Required(hingeTrack)->timer = 0.0f;
    Required(scaleTrack)->timer = 0.0f;
    Required(partner)->grabbable = true;
    Required(partner->handle)->applyOffset = true;
    // OnGrab can open the part without setting isOpen, and StepHeld may then call Open again in
    // the same hold. The early return keeps the reaction and the sound from being repeated.
    if (openPiecesReleased)
    {
        ReleaseOpenPieces();
        return;
    }
    Required(creatureAnimator)->PlayHappy();
    SoundPlayAtScreenX(Required(audioSet)->openSound, touch, -1.0f, -1.0f);
    for (uint32_t i = 0; i < swingPieces.Length(); ++i)
        Required(swingPieces.At(static_cast<int32_t>(i)))->SetVisible(true);
    ReleaseOpenPieces();
    VelmoEngine::Debug::Log("PullOpenPart: open", this);
}

// Takes the partner out of play and sends both sets of pieces home.
void PullOpenPart::Close()
{
    Required(partner)->grabbable = false;
    // A partner that is still held is released by force. Its touch is cleared after OnRelease, so
    // the handler still finds it, and the closing sound belongs to this case alone.
    if (partner->touch)
    {
        SoundPlayAtScreenX(Required(audioSet)->closeSound, touch, -1.0f, -1.0f);
        partner->OnRelease();
        partner->touch = nullptr;
    }
    ResetOpenPieces();
    ResetSwingPieces();
}

// Sets released but not detach, so this call does not ask the open pieces to leave their parent,
// unlike ReleaseSwingPieces.
void PullOpenPart::ReleaseOpenPieces()
{
    for (uint32_t i = 0; i < openPieces.Length(); ++i)
        Required(openPieces.At(static_cast<int32_t>(i)))->released = true;
    openPiecesReleased = true;
}

void PullOpenPart::ResetOpenPieces()
{
    for (uint32_t i = 0; i < openPieces.Length(); ++i)
        Required(openPieces.At(static_cast<int32_t>(i)))->released = false;
    openPiecesReleased = false;
}

void PullOpenPart::ReleaseSwingPieces()
{
    const uint32_t n = swingPieces.Length();
    for (uint32_t i = 0; i < n; ++i)
    {
        DetachablePiece* p = Required(swingPieces.At(static_cast<int32_t>(i)));
        // While the partner swings the delays are spread evenly again. A piece's delay also sets
        // the range of its progress, so it is written before the piece is released.
        if (Required(partner)->IsSwinging())
            p->delay = static_cast<float>(i) / static_cast<float>(n);
        p->released = true;
        p->detach = true;
    }
    swingPiecesReleased = true;
}

// Clears the flags and nothing more: the pieces travel back over the following steps, and
// swingPiecesReleased allows a new release.
void PullOpenPart::ResetSwingPieces()
{
    for (uint32_t i = 0; i < swingPieces.Length(); ++i)
        Required(swingPieces.At(static_cast<int32_t>(i)))->released = false;
    swingPiecesReleased = false;
}

// The linked parts' extras are switched off during a hold and on again at release.
void PullOpenPart::SetRevealExtrasActive(bool active)
{
    if (!linkedRevealParts)
        RaiseNullReference();
    for (uint32_t i = 0; i < linkedRevealParts.Length(); ++i)
        PullRevealPart::SetExtrasActive(linkedRevealParts.At(static_cast<int32_t>(i)), active);
}

Vector3 PullOpenPart::LimitToBox(Vector3 v, Quaternion q)
{
    // Rotation can swap the corners on an axis, so each axis is sorted before clamping. Turned by
    // 180 degrees about z, y limits of -2 and 3 become 2 and -3, and y is held between -3 and 2.
    const Vector3 lo = q * dragBoxMin, hi = q * dragBoxMax;
    return Vector3{Mathf::Clamp(v.x, std::min(lo.x, hi.x), std::max(lo.x, hi.x)), Mathf::Clamp(v.y, std::min(lo.y, hi.y), std::max(lo.y, hi.y)),
                   Mathf::Clamp(v.z, std::min(lo.z, hi.z), std::max(lo.z, hi.z))};
}

void PullOpenPart::StepReleased(Vector3 shake, float dt)
{
    // The first step without a touch closes the part, once, because the flag is cleared right
    // after.
    if (isOpen)
    {
        Close();
        isOpen = false;
    }
    BoneChannel* scale = ChannelOf(scaleTrack);
    // Each of these eases covers a share of the remaining distance: at 16 and a 0.02 second frame
    // that is 0.32, fast at first and slower near the end.
    scale->currentPoint = Vector3::Lerp(scale->currentPoint, scale->restPoint, 16.0f * dt);
    BoneChannel* hinge = ChannelOf(hingeTrack);
    // The hinge eases to its bone's present local position, while the other channels go back to
    // stored rest points.
    hinge->currentPoint = Vector3::Lerp(hinge->currentPoint, Required(hinge->bone)->get_localPosition(), 16.0f * dt);
    BoneChannel* open = ChannelOf(openTrack);
    open->currentPoint = Vector3::Lerp(open->currentPoint, open->restPoint + open->restRotationBasis * shake, 16.0f * dt);
    // StepHeld adds this value to its targets, so it has to fade out here or the next pull would
    // start with a leftover.
    openTrack->value = Mathf::Lerp(openTrack->value, 0.0f, 10.0f * dt);
    open->offset = Vector3::Lerp(open->offset, Vector3{}, 8.0f * dt);
    BoneChannel* pull = ChannelOf(pullTrack);
    pull->currentPoint = Vector3::Lerp(pull->currentPoint, pull->restPoint + shake, 8.0f * dt);
    BoneChannel* h = Handle();
    // The handle returns to the anchor position stored by Prepare, not to its channel's own rest
    // point.
    h->currentPoint = Vector3::Lerp(h->currentPoint, handleRestPosition + shake, 8.0f * dt);
}

void PullOpenPart::StepHeld(float dt)
{
    const Vector3 p = FingerPoint();
    Vector3 m = p - lastTouchPoint;
    lastTouchPoint = p;
    // Once open, sideways movement is dropped and vertical movement counts a quarter: a move of
    // (0.2, 0.4, 0) becomes (0, 0.1, 0).
    if (isOpen)
        m = Vector3{0.0f, 0.25f * m.y, m.z};
    BoneChannel* h = Handle();
    // Two sums are kept: rawDrag in finger axes, whose y measures how far the part is pulled, and
    // drag in the handle's rest axes, held to maxDrag in length, which places the handle.
    rawDrag = rawDrag + m * dragGain;
    drag = Vector3::ClampMagnitude(drag + (h->restRotationBasis * m) * dragGain, maxDrag);
    if (limitDrag)
    {
        drag = LimitToBox(drag, h->restRotationBasis);
        rawDrag = LimitToBox(drag, Quaternion{0.0f, 0.0f, 0.0f, 1.0f});
    }
    const Vector3 target = handleRestPosition + Vector3{drag.x * sideScale, drag.y, 0.0f};
    // The open and hinge values shift the handle after the ease: with 0.4 and 0.1 it is lowered by
    // 0.5 * 0.4 - 0.1 = 0.1.
    h->currentPoint = Vector3::Lerp(h->currentPoint, target, 12.0f * dt) -
                      Vector3{0.0f, 0.5f * Required(openTrack)->value - Required(hingeTrack)->value, 0.0f};
    const float y = rawDrag.y;
    // Progress is 0 at the threshold and 1 at maxDrag, so the two must differ. With 0.5 and 2, a
    // pull of 1.25 gives 0.5 and a pull of 0.2 gives -0.2.
    const float progress = (y - openThreshold) / (maxDrag - openThreshold);
    // Opening happens once per hold: falling back below the threshold does not clear isOpen, which
    // lasts until the touch ends.
    if (progress > 0.0f && !isOpen && shakeTime < 0.0f)
    {
        Open();
        isOpen = true;
    }
    BoneChannel* pull = ChannelOf(pullTrack);
    // This curve is read at the pull distance itself, limited to 0 to 1, and not at progress, so
    // the channel moves before the threshold is reached.
    pull->currentPoint = Vector3::Lerp(pull->currentPoint,
                                       RestPlusUp(pull, CurveEvaluate(pullTrack->progressCurve, Mathf::Clamp01(y)) + openTrack->value), 12.0f * dt);
    float q = y;
    if (isOpen)
    {
        BoneChannel* open = ChannelOf(openTrack);
        StepTimer(openTrack, dt);
        float a = CurveEvaluate(openTrack->progressCurve, progress);
        // When an open part is eased back below the threshold, the curve's result is blended
        // toward zero: at progress -0.25 a quarter of it is taken away.
        if (progress < 0.0f)
            a = Mathf::Lerp(a, 0.0f, std::fabs(progress));
        open->currentPoint = Vector3::Lerp(open->currentPoint, RestPlusUp(open, a + openTrack->value), 12.0f * dt);
        open->offset = Vector3::Lerp(open->offset, h->offset * 0.5f, 8.0f * dt);
        BoneChannel* scale = ChannelOf(scaleTrack);
        StepTimer(scaleTrack, dt);
        const float b = CurveEvaluate(scaleTrack->progressCurve, progress);
        scale->currentPoint = Vector3::Lerp(scale->currentPoint, RestPlusUp(scale, b + scaleTrack->value), 12.0f * dt);
        // The opening amount, not the scale curve's result, decides how much of the offset
        // applies.
        scale->offsetFactor = Mathf::Clamp01(a);
        StepTimer(Required(hingeTrack), dt);
        // From here q is measured from the threshold, while a closed part keeps the full pull
        // distance.
        q = y - openThreshold;
    }
    BoneChannel* hinge = ChannelOf(hingeTrack);
    // Past the threshold the hinge eases to rest and adds its time curve. Exactly on it, an open
    // hinge stays where it is. Otherwise the hinge curve places it directly: with a threshold of
    // 0.5, a closed pull of 0.25 reads the curve at 0.5, and an open one at the same height reads
    // the same point but moves by -0.3 of it. The threshold must not be zero.
    if (isOpen && q > 0.0f)
        hinge->currentPoint = Vector3::Lerp(hinge->currentPoint, hinge->restPoint, 6.0f * dt) + hinge->restRotationBasis * Vector3{0.0f, hingeTrack->value, 0.0f};
    else if (!(isOpen && q == 0.0f))
    {
        const float hv = CurveEvaluate(hingeCurve, std::fabs(q / openThreshold));
        hinge->currentPoint = RestPlusUp(hinge, q < 0.0f ? -0.3f * hv : hv);
    }
}

void PullOpenPart::Step()
{
    DraggablePart::Step();
    const float dt = VelmoEngine::Time::get_deltaTime();
    Vector3 shake{};
    if (shakeTime > 0.0f)
    {
        shakeTime -= 4.0f * dt;
        // -1 marks that no shake is running, and the checks that allow opening look for a negative
        // value.
        if (shakeTime < 0.0f)
            shakeTime = -1.0f;
        shake = shakeAxis * CurveEvaluate(shakeCurve, shakeTime);
    }
    if (!touch)
        StepReleased(shake, dt);
    else
        StepHeld(dt);
    BoneChannel* open = ChannelOf(openTrack);
    // This comes after the channels have moved, so it uses this frame's position. The leftward
    // shift is divided by the full opening distance: with a curve end of 0.4, a shift of -0.1
    // reads the scale curve at 0.25. That end value must not be zero.
    ChannelOf(scaleTrack)->scaleMultiplier =
        CurveEvaluate(scaleCurve, -(open->currentPoint.x - open->restPoint.x) / CurveEvaluate(openTrack->progressCurve, 1.0f));
    // The flag limits this to one release until the pieces are reset, and doing it before the
    // loops lets the pieces start in the same frame.
    if (Required(partner)->IsSwinging() && !swingPiecesReleased)
        ReleaseSwingPieces();
    // The pieces are stepped with or without a touch, because they still have to travel home after
    // a release.
    for (uint32_t i = 0; i < openPieces.Length(); ++i)
        Required(openPieces.At(static_cast<int32_t>(i)))->Step();
    for (uint32_t i = 0; i < swingPieces.Length(); ++i)
        Required(swingPieces.At(static_cast<int32_t>(i)))->Step();
}

void RegisterOpenPartClasses(XentraImage* image)
{
    // Timers, drag sums and released flags carry these flags and stay out of serialised data.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint32_t record = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    XentraClassBuilder<ChannelTrack, XentraObject>(image, "", "ChannelTrack", record)
        .Field("boneChannel", &ChannelTrack::boneChannel)
        .Field("progressCurve", &ChannelTrack::progressCurve)
        .Field("timeCurve", &ChannelTrack::timeCurve)
        .Field("duration", &ChannelTrack::duration)
        .Field("timer", &ChannelTrack::timer, state)
        .Field("value", &ChannelTrack::value, state);
    using D = DetachablePiece;
    // The bone indices are registered without the state flags, unlike progress and delay;
    // ResolveBones parses the names when the target index is -1.
    XentraClassBuilder<D, XentraObject>(image, "", "DetachablePiece", record)
        .Field("piece", &D::piece)
        .Field("targetBoneName", &D::targetBoneName)
        .Field("targetBoneIndex", &D::targetBoneIndex)
        .Field("targetBone", &D::targetBone)
        .Field("drivenBoneName", &D::drivenBoneName)
        .Field("drivenBoneIndex", &D::drivenBoneIndex)
        .Field("drivenBone", &D::drivenBone)
        .Field("renderer", &D::renderer)
        .Field("particles", &D::particles, state)
        .Field("released", &D::released, state)
        .Field("progress", &D::progress, state)
        .Field("delay", &D::delay, state)
        .Field("speed", &D::speed, state)
        .Field("home", &D::home, state)
        .Field("detach", &D::detach, state)
        .Field("restLocalPosition", &D::restLocalPosition, state)
        .Method("Init", &D::Init)
        .Method("ResolveBones", &D::ResolveBones)
        .Method("Step", &D::Step)
        .Method("SetVisible", &D::SetVisible)
        .Method("Release", &D::Release)
        .Method("Reset", &D::Reset)
        .Method("SetDelay", &D::SetDelay);
    using P = PullOpenPart;
    // The five handlers that override the draggable part are registered as virtual, and the rest
    // as ordinary methods.
    XentraClassBuilder<P, DraggablePart>(image, "", "PullOpenPart")
        .Field("dragGain", &P::dragGain)
        .Field("sideScale", &P::sideScale)
        .Field("maxDrag", &P::maxDrag)
        .Field("openThreshold", &P::openThreshold)
        .Field("scaleCurve", &P::scaleCurve)
        .Field("limitDrag", &P::limitDrag)
        .Field("dragBoxMin", &P::dragBoxMin)
        .Field("dragBoxMax", &P::dragBoxMax)
        .Field("pullTrack", &P::pullTrack)
        .Field("hingeTrack", &P::hingeTrack)
        .Field("openTrack", &P::openTrack)
        .Field("scaleTrack", &P::scaleTrack)
        .Field("partner", &P::partner)
        .Field("hingeCurve", &P::hingeCurve)
        .Field("shakeAxis", &P::shakeAxis)
        .Field("shakeCurve", &P::shakeCurve)
        .Field("openPiecesParent", &P::openPiecesParent)
        .Field("openPieceSpeed", &P::openPieceSpeed)
        .Field("openPieces", &P::openPieces)
        .Field("swingPiecesParent", &P::swingPiecesParent)
        .Field("swingPieceSpeed", &P::swingPieceSpeed)
        .Field("swingParticles", &P::swingParticles, state)
        .Field("swingPieces", &P::swingPieces)
        .Field("swingPiecesReleased", &P::swingPiecesReleased, state)
        .Field("openReleaseClip", &P::openReleaseClip)
        .Field("linkedRevealParts", &P::linkedRevealParts)
        .Field("grabPoint", &P::grabPoint, state)
        .Field("lastTouchPoint", &P::lastTouchPoint, state)
        .Field("handleRestPosition", &P::handleRestPosition, state)
        .Field("drag", &P::drag, state)
        .Field("rawDrag", &P::rawDrag, state)
        .Field("isOpen", &P::isOpen, state)
        .Field("shakeTime", &P::shakeTime, state)
        .Field("openPiecesReleased", &P::openPiecesReleased, state)
        .Method("Prepare", &P::Prepare, slot)
        .Method("OnGrab", &P::OnGrab, slot)
        .Method("OnRelease", &P::OnRelease, slot)
        .Method("OnTap", &P::OnTap, slot)
        .Method("Step", &P::Step, slot)
        .Method("Open", &P::Open)
        .Method("Close", &P::Close)
        .Method("ReleaseOpenPieces", &P::ReleaseOpenPieces)
        .Method("ResetOpenPieces", &P::ResetOpenPieces)
        .Method("ReleaseSwingPieces", &P::ReleaseSwingPieces)
        .Method("ResetSwingPieces", &P::ResetSwingPieces)
        .Method("SetRevealExtrasActive", &P::SetRevealExtrasActive)
        .Method("ResolvePieceBones", &P::ResolvePieceBones)
        .Method("LimitToBox", &P::LimitToBox);
}
} // namespace Game
