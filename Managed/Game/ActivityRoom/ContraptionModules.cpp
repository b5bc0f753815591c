// The contraption's modules that are not steps: the dome head, the swivel,
// the walking column and its legs, the segment stack and the wander mover.
#include <algorithm>
#include <cmath>

#include "Managed/Game/ActivityRoom/ActivityRoomContent.h"
#include "Managed/Game/ActivityRoom/Contraption.h"
#include "Managed/Game/ActivityRoom/RoomEffectSet.h"
#include "Managed/Game/ActivityRoom/SpinSegment.h"
#include "Managed/Game/ActivityRoom/StackingItems.h"
#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/DropShadows.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Helpers/CurveTypes.h"
#include "Managed/Game/Helpers/GameMath.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

namespace
{
constexpr float kPi = 3.14159265358979f;
namespace contraption_modules_local
{
float Ev(VelmoEngine::AnimationCurve* curve, float t) { return VelmoEngine::CurveMembers::Evaluate(Required(curve), t); }
} // namespace contraption_modules_local
float End(VelmoEngine::AnimationCurve* curve) { return CurveGetEndTime(Required(curve)); }
namespace contraption_modules_local
{
float Dt() { return VelmoEngine::Time::get_deltaTime(); }
float Now() { return VelmoEngine::Time::get_time(); }
} // namespace contraption_modules_local
Vector3 Up() { return Vector3{0.0f, 1.0f, 0.0f}; }
Vector3 Right() { return Vector3{1.0f, 0.0f, 0.0f}; }
// A vector of length 1e-5 or less yields the zero vector rather than a unit one, so callers can
// scale the result without dividing by zero, but must not count on its length being 1.
Vector3 Direction(Vector3 v)
{
    const float m = v.get_magnitude();
    return m > 1e-5f ? v / m : Vector3{};
}
// Widened to float so callers can test it against 1.0f and 2.0f; small integers convert exactly,
// so the equality tests hold.
float StepState(ActivityStepModule* step) { return static_cast<float>(Required(step)->state); }
} // namespace

// ---- the dome head ----

void DomeHeadModule::Ctor()
{
    growTime = 0.2f;
    twirlDuration = 0.4f;
    reanchorAfterTwirl = true;
    spinSign = 1.0f;
    popOffset = Vector3{0.0f, 0.4f, 0.0f};
    radiusFactor = 1.0f;
    // For returnTime, nodTime, wobbleTime, twirlTime and expressionTime a negative value means
    // idle, and zero or more is the time run so far. Starting one of these motions means setting
    // its timer to 0.
    returnTime = -1.0f;
    nodTime = -1.0f;
    nodAmplitude = 0.2f;
    wobbleTime = -1.0f;
    twirlTime = -1.0f;
    touchOffset = Vector3{0.0f, 0.8f, 0.0f};
    radius = 1.1f;
    expressionIndex = -1;
    expressionTime = -1.0f;
}

void DomeHeadModule::OnAttachHook()
{
    OwnerComponentModule2<ContraptionActivity>::OnAttachHook();
    CacheOwnerComponent();
}

void DomeHeadModule::OnBeginHook()
{
    OwnerComponentModule2<ContraptionActivity>::OnBeginHook();
    touches = NewList<TouchRecord*>();
    // Starting both values at the head's present place keeps the first update from jerking it
    // away. Updates later add smoothed to the anchor's world position as a plain offset, which
    // matches this local point as long as the anchor is neither rotated nor scaled.
    smoothed = target = Required(anchor)->InverseTransformPoint(Required(head)->get_position());
    expressionDuration = End(expressionCurve);
    ComputeRingHeight();
    popOffset = Up() * 0.4f;
}

// Takes the point 1.1 above the anchor (the starting radius), removes the handle's local offset
// and keeps the height of the result as seen from the column.
void DomeHeadModule::ComputeRingHeight()
{
    ContraptionActivity* machine = Required(component);
    const Vector3 p = Required(anchor)->TransformPoint(Up() * 1.1f) - Required(machine->handle)->get_localPosition();
    ringHeight = Required(machine->column)->InverseTransformPoint(p).y;
}

// A touch is refused while the head is returning, while the activity is not running, and when it
// is already listed, so one ListRemove on release is enough to drop it.
void DomeHeadModule::TouchBegan(TouchRecord* touch)
{
    if (returnTime < 0.0f && Required(component)->IsRunning() && !ListContains(touches, touch))
        ListAdd(touches, touch);
}

// Letting go records where and when the head was released, and ChooseTarget plays the after-motion
// from that record. With radius 1.1 and a release 1.32 out, the ratio is 1.2, so releasedOutside
// is true and releaseStretch is 0.8. A release inside the radius gives a negative stretch.
void DomeHeadModule::TouchEnded(TouchRecord* touch)
{
    if (!touches || !ListContains(touches, touch))
        return;
    ListRemove(touches, touch);
    releaseOffset = smoothed;
    releaseTime = contraption_modules_local::Now();
    const float length = releaseOffset.get_magnitude();
    releasedOutside = length / radius > 1.0f;
    releaseStretch = (length / radius - 1.0f) * 4.0f;
    angle = std::atan2(releaseOffset.z, releaseOffset.x);
    const float draw = VelmoEngine::Random::get_value();
    spinSign = draw < 0.5f ? -1.0f : 1.0f;
}

// The touch is projected onto the anchor's depth plane and compared with the head in x and y only;
// the z term uses the anchor, so how far the head bulges forward does not count. While popped, the
// scaling widens the 0.5 reach to 2.0 sideways and 1.0 vertically.
bool DomeHeadModule::IsTouchNear(TouchRecord* touch)
{
    const Vector3 a = Required(anchor)->get_position();
    const Vector3 point = TouchToWorldPointAtZ(touch, a.z);
    const Vector3 h = Required(head)->get_position();
    Vector3 d{h.x - point.x, h.y - point.y, a.z - point.z};
    if (popped)
    {
        d.x *= 0.25f;
        d.y *= 0.5f;
        d.z *= 0.5f;
    }
    return d.get_magnitude() < 0.5f;
}

void DomeHeadModule::Reset()
{
    returnTime = -1.0f;
    SetExpression(1);
    // The shadow is kept across resets, and spawning is skipped while one is held. ReleaseAll
    // clears the pointer, after which the next reset spawns a new one.
    if (shadow)
        return;
    shadow = DropShadowSpawn(Required(owner)->get_gameObject(), 0, Vector3{0.75f, 0.75f, 0.75f}, 0.01f);
    if (shadow)
        shadow->StartFadeIn();
}

// Remembers the head's world position as the start of the glide. The update only counts returnTime
// up, so touches stay refused until Reset or ResetExpression sets it back to -1.
void DomeHeadModule::StartReturn()
{
    returnTime = 0.0f;
    returnStart = Required(head)->get_position();
    SetExpression(1);
    if (touches)
        ListClear(touches);
}

// Null entries are skipped and the first record of the kind wins. The result is -1 when none
// matches.
int32_t DomeHeadModule::FindExpression(int32_t kind)
{
    for (uint32_t i = 0; i < expressions.Length(); ++i)
        if (expressions.Data()[i] && expressions.Data()[i]->kind == kind)
            return static_cast<int32_t>(i);
    return -1;
}

// An unknown kind leaves the index at -1, which makes UpdateExpression fade out every listed
// shape. Asking again for the current kind restarts its curve from 0.
void DomeHeadModule::SetExpression(int32_t kind)
{
    expressionIndex = FindExpression(kind);
    expressionTime = 0.0f;
}

void DomeHeadModule::ResetExpression()
{
    SetExpression(1);
    returnTime = -1.0f;
}

void DomeHeadModule::StartNod(float amplitude)
{
    // A nod in progress keeps its own amplitude and timing, so repeated beats from the walking
    // column cannot restart it halfway.
    if (nodTime >= 0.0f)
        return;
    nodTime = 0.0f;
    nodAmplitude = amplitude;
}

// Needs no twirl running, no touch held, and a target within 0.1 of the base height. The starting
// angle is stored because the twirl computes its angle from that value each frame instead of
// adding to the last one.
void DomeHeadModule::StartTwirlIfIdle()
{
    if (twirlTime >= 0.0f || std::fabs(target.y - baseHeight) >= 0.1f || (touches && touches.Count() > 0))
        return;
    const float draw = VelmoEngine::Random::get_value();
    spinSign = draw > 0.5f ? 1.0f : -1.0f;
    twirlTime = 0.0f;
    twirlStartAngle = angle;
}

void DomeHeadModule::ReleaseAll()
{
    if (touches)
        ListClear(touches);
    // At teardown the shadow's own object may already be gone.
    if (shadow && Object::op_Implicit(shadow->shadowObject))
        shadow->Release();
    shadow = nullptr;
}

// Lifts a flat point onto a dome: depth equals radius at the centre and falls along a cosine to
// nothing at the rim. With radius 1.1 and x 0.55, the ratio is 0.5 and the depth is 1.1 * cos(45
// degrees), about 0.78. Past the rim the clamp holds the depth flat while x and y run on.
Vector3 DomeHeadModule::DomePoint(float x, float y)
{
    const float l = std::sqrt(x * x + y * y);
    return Vector3{x, y, radius * std::cos(Mathf::Clamp01(l / radius) * kPi / 2.0f)};
}

// Radius of the circle that a sphere has at the given height. With radius 1.1, squash 0 and height
// 0.66 it is sqrt(1.21 - 0.4356) = 0.88. A squash of 1 enlarges the sphere by a quarter. At or
// above the top, 0.02 is returned so the root never sees a negative number there.
float DomeHeadModule::RingRadiusAt(float height, float squash)
{
    const float c = (squash * 0.25f + 1.0f) * radius;
    return height < c ? std::sqrt(c * c - height * height) : 0.02f;
}

Vector3 DomeHeadModule::RingPoint(float a, float height, float squash)
{
    const float h = RingRadiusAt(height, squash) * radiusFactor;
    return Vector3{h * std::cos(a), height, h * std::sin(a)};
}

// Turns a raw finger offset into a resisted one. The direction is kept while the curves set the
// length: pullCurve covers the way to the radius and overPullCurve, at a quarter strength, the
// part beyond. Over-press pushes further along the same direction, and the last clamp keeps the
// result within 1.1. A zero offset stays zero because Direction returns zero for it.
Vector3 DomeHeadModule::PullOffset(float x, float y, float z)
{
    // Downward pulls are handled apart: y becomes a quarter of the radius, scaled by pushCurve, so
    // the head gives much less below the anchor than above it.
    if (y < 0.0f)
        y = radius * -0.25f * contraption_modules_local::Ev(pushCurve, std::fabs(y) / radius);
    Vector3 p{x, y, z};
    const float m = p.get_magnitude();
    const Vector3 n = Direction(p);
    Vector3 v = n * (radius * (contraption_modules_local::Ev(pullCurve, Mathf::Clamp01(m / radius)) + contraption_modules_local::Ev(overPullCurve, m / radius - 1.0f) * 0.25f));
    v = v + Direction(v) * contraption_modules_local::Ev(overPressCurve, Required(Required(component)->handleStep)->GetOverPress());
    return Vector3::ClampMagnitude(v, 1.1f);
}

// Follows the first touch in the list; a second finger takes over once the first is removed. The z
// of the pull is dropped because DomePoint derives the depth itself.
bool DomeHeadModule::FollowTouch()
{
    const Vector3 a = Required(anchor)->get_position();
    const Vector3 p = TouchToWorldPointAtZ(touches.At(0), a.z) - a + touchOffset;
    const Vector3 pulled = PullOffset(p.x, p.y, 0.0f);
    target = DomePoint(pulled.x, pulled.y);
    return true;
}

// Picks the first motion that applies: touch, bounce from below, spin after an outside release,
// settle, nod, wobble, twirl. Nod, wobble and twirl advance their timers inside their own
// branches, so a pending one waits while an earlier motion runs. True asks the caller for a Slerp
// along an arc, false for a straight Lerp. If nothing applies, target keeps its value.
bool DomeHeadModule::ChooseTarget(bool engaged, float dt, float now)
{
    if (touches && touches.Count() > 0)
        return FollowTouch();
    const float t = now - releaseTime;
    const float spinEnd = End(spinRateCurve);
    if (releaseOffset.y < baseHeight && t < spinEnd)
    {
        target = DomePoint(target.x, contraption_modules_local::Ev(dropBounceCurve, t) * releaseOffset.y + baseHeight);
        return false;
    }
    // The scale stretches the spin in time: a value of 2 makes it last twice the length of
    // spinRateCurve. A scale of 0 sets o to the end of the curve, so the spin branch below is
    // skipped instead of dividing by zero.
    const float spinScale = contraption_modules_local::Ev(spinTimeScaleCurve, releaseStretch);
    const float o = spinScale != 0.0f ? t / spinScale : spinEnd;
    if (releasedOutside && releaseOffset.y >= 0.0f && !engaged && o < spinEnd)
    {
        angle += dt * spinSign * releaseStretch * contraption_modules_local::Ev(spinRateCurve, o) * 30.0f;
        // The same lift value sets both the height, as a share of the release height, and the
        // squash, so the ring narrows towards the plain radius as the head comes down.
        const float s = contraption_modules_local::Ev(spinLiftCurve, o);
        target = RingPoint(angle, s * releaseOffset.y, s);
        return false;
    }
    if (releaseOffset.y >= 0.0f && !engaged && t < End(settleCurve))
    {
        target = DomePoint(target.x, contraption_modules_local::Ev(settleCurve, t) * releaseOffset.y);
        return false;
    }
    if (nodTime >= 0.0f && nodTime < End(nodCurve))
    {
        nodTime += dt;
        target = DomePoint(target.x, baseHeight + contraption_modules_local::Ev(nodCurve, nodTime) * nodAmplitude);
        // Going back to -1 is what allows StartNod to accept the next nod.
        if (nodTime >= End(nodCurve))
            nodTime = -1.0f;
        return false;
    }
    if (wobbleTime >= 0.0f && wobbleTime < End(wobbleCurve))
    {
        wobbleTime += dt;
        // A direction already chosen by a release or twirl is reused; one is drawn only when the
        // sign is practically zero, since a zero sign would stop the wobble from turning.
        if (std::fabs(spinSign) < 0.01f)
        {
            const float draw = VelmoEngine::Random::get_value();
            spinSign = draw > 0.5f ? 1.0f : -1.0f;
        }
        angle += dt * spinSign * contraption_modules_local::Ev(wobbleCurve, wobbleTime) * 30.0f;
        target = RingPoint(angle, 0.0f, 0.0f);
        if (wobbleTime >= End(wobbleCurve))
            wobbleTime = -1.0f;
        return true;
    }
    if (twirlTime >= 0.0f && twirlTime < End(twirlHeightCurve))
    {
        // The timer runs in curve units, not seconds: with a duration of 0.4, a curve one unit
        // long finishes in 0.4 seconds.
        twirlTime += dt / twirlDuration;
        angle = twirlStartAngle + spinSign * contraption_modules_local::Ev(twirlAngleCurve, twirlTime) * 2.0f * kPi;
        target = RingPoint(angle, contraption_modules_local::Ev(twirlHeightCurve, twirlTime), 0.0f);
        if (twirlTime >= End(twirlHeightCurve))
        {
            twirlTime = -1.0f;
            // Writes a fresh release record at the head's present place, marked as outside with a
            // stretch of 1. From the next frame the release branches carry on from here, so the
            // twirl flows into a spin or bounce instead of halting.
            if (reanchorAfterTwirl)
            {
                releaseOffset = smoothed;
                releaseTime = now;
                releasedOutside = true;
                releaseStretch = 1.0f;
                angle = std::atan2(releaseOffset.z, releaseOffset.x);
            }
        }
        return true;
    }
    return false;
}

void DomeHeadModule::OnUpdateHook()
{
    OwnerComponentModule2<ContraptionActivity>::OnUpdateHook();
    ContraptionActivity* machine = Required(component);
    // With the activity stopped, a return that has begun is frozen where it is, while a head whose
    // returnTime is at the idle value of -1 keeps updating.
    if (!machine->IsRunning() && returnTime > -1.0f)
        return;
    const float dt = contraption_modules_local::Dt(), now = contraption_modules_local::Now();
    const float fillState = StepState(machine->fillStep);
    const bool engaged = fillState == 1.0f || fillState == 2.0f;
    // While the fill step is in state 1 or 2 the head rests at 0.625 of the radius, 0.6875 for a
    // radius of 1.1; otherwise it rests level with the anchor. The radius read here is the one
    // computed at the end of the previous update.
    baseHeight = engaged ? radius * 1.25f * 0.5f : 0.0f;
    WalkColumnModule* column = Required(machine->walkColumn);
    if (column->IsBeating())
        StartNod(0.2f);
    if (engaged)
    {
        const float yaw = Required(Required(machine->swivel)->swivel)->get_eulerAngles().y;
        // Converts the swivel's yaw in degrees to a ring angle in radians. Yaw 0 gives 3/2 pi, a
        // point on the -z side; yaw 90 gives pi, a point on the -x side.
        angle = -yaw * kPi / 180.0f + 3.0f * kPi / 2.0f;
        // This is the default for the engaged state and must come before ChooseTarget, which
        // overwrites it when a touch or another motion applies.
        target = RingPoint(angle, baseHeight, 1.0f);
    }
    const bool curved = ChooseTarget(engaged, dt, now);
    // Smoothing follows ten times faster while engaged, so the head stays with the turning swivel.
    // At a frame time of 0.01 the blend is 0.1 normally and 1.0 engaged.
    const float rate = dt * 10.0f * (engaged ? 10.0f : 1.0f);
    smoothed = curved ? Vector3::Slerp(smoothed, target, rate) : Vector3::Lerp(smoothed, target, rate);
    const Vector3 a = Required(anchor)->get_position();
    Transform* moved = Required(head);
    moved->set_position(a + smoothed + popOffset * popAmount);
    // Overrides the position set just above, so the return must stay after it. The glide ends half
    // a unit below the anchor.
    if (returnTime >= 0.0f)
    {
        returnTime += dt;
        moved->set_position(Vector3::Lerp(returnStart, a + Vector3{0.0f, -0.5f, 0.0f}, contraption_modules_local::Ev(returnCurve, returnTime)));
    }
    popAmount = Mathf::MoveTowards(popAmount, popped ? 1.0f : 0.0f, dt * 10.0f);
    radiusFactor = Mathf::Lerp(1.0f, 0.1f, popAmount);
    // Popping shrinks the radius to a tenth and full handle progress to 0.4 of its size: 1.1
    // becomes 0.11 popped, or 0.44 with the handle fully moved. Both apply from the next frame's
    // target on.
    radius = radiusFactor * 1.1f * Mathf::Lerp(1.0f, 0.4f, Required(machine->handleStep)->GetProgress());
    UpdateExpression();
    const int32_t kind = expressionIndex >= 0 ? expressions.Data()[expressionIndex]->kind : 0;
    if (kind == 3 && Object::op_Implicit(lookTarget))
        moved->LookAtTarget(lookTarget, Up());
    else
        moved->set_rotation(Quaternion::get_identity());
    const float grow = (touches && touches.Count() > 0) ? 1.0f : -1.0f;
    // Scale time climbs while a touch is held and falls after release, crossing the full range in
    // growTime, 0.2 seconds by default. The clamp lets a quick re-touch continue from the current
    // size.
    scaleTime = Mathf::Clamp01(scaleTime + dt * grow / growTime);
    moved->set_localScale(Vector3{1.0f, 1.0f, 1.0f} * contraption_modules_local::Ev(scaleCurve, scaleTime));
}

// The chosen shape follows expressionCurve up to a weight of 100, while the others fade from
// whatever weight they have. The fade factor grows with time and reaches 1 after a quarter of the
// duration: with a duration of 2, they are at zero by 0.5 seconds. When the time is up the weights
// stay as they are and expressionIndex is kept.
void DomeHeadModule::UpdateExpression()
{
    if (expressionTime >= 0.0f)
    {
        expressionTime += contraption_modules_local::Dt();
        VelmoEngine::SkinnedMeshRenderer* face = Required(faceRenderer);
        for (uint32_t i = 0; i < expressions.Length(); ++i)
        {
            FaceExpression* record = expressions.Data()[i];
            if (!record || record->blendShapeIndex < 0)
                continue;
            const int32_t shape = record->blendShapeIndex;
            if (static_cast<int32_t>(i) == expressionIndex)
                face->SetBlendShapeWeight(shape, contraption_modules_local::Ev(expressionCurve, expressionTime) * 100.0f);
            else
                face->SetBlendShapeWeight(shape, Mathf::Lerp(face->GetBlendShapeWeight(shape), 0.0f,
                                                             expressionTime / (expressionDuration * 0.25f)));
        }
        if (expressionTime > expressionDuration)
            expressionTime = -1.0f;
    }
    if (!Object::op_Implicit(faceRenderer))
        return;
    const int32_t kind = expressionIndex >= 0 ? expressions.Data()[expressionIndex]->kind : 0;
    // Kind 3 is the one for which the update aims the head at lookTarget; the renderer then needs
    // this fixed turn on top. It is set on each call, not just while the curve plays, because the
    // index outlives the timer.
    Transform::Of(faceRenderer)->set_localRotation(kind == 3 ? Quaternion::Euler(0.0f, 90.0f, -90.0f) : Quaternion::get_identity());
}

// ---- the swivel ----

void SwivelModule::Ctor()
{
    yawScale = 1.0f;
    spinTime = -1.0f;
    lookTime = -1.0f;
    yawWeight = 1.0f;
}

void SwivelModule::OnAttachHook()
{
    OwnerComponentModule2<ContraptionActivity>::OnAttachHook();
    CacheOwnerComponent();
}

void SwivelModule::OnBeginHook()
{
    OwnerComponentModule2<ContraptionActivity>::OnBeginHook();
    // The rest poses read here are the base for later updates, which add offsets to them rather
    // than to the current pose, so movement does not build up from frame to frame.
    lifterBase = Required(lifter)->get_localPosition();
    liftMax = End(liftCurve);
    raiseMax = raiseCurve ? End(raiseCurve) : 0.0f;
    swivelBaseLocal = Required(swivel)->get_localRotation();
    swivelBaseWorld = swivel->get_rotation();
    JetMount* jet = Required(jetMount);
    PumpMount* pump = Required(pumpMount);
    jetScale = Required(jet->mountTransform)->get_localScale();
    Transform* pumpTransform = Required(pump->mountTransform);
    // Stores the pump mount's pose relative to the swivel, so UpdateTurn can place it each frame
    // as if it were attached.
    pumpMountOffset = swivel->InverseTransformPoint(pumpTransform->get_position());
    pumpMountRotation = Quaternion::Inverse(swivel->get_rotation()) * pumpTransform->get_rotation();
    sinkerBase = Required(sinker)->get_localPosition();
    ActivityEffects1* effects = Required(Required(ActivityRoomContentRequire()->effectSet)->activity1Effects);
    jet->particles = effects->innerParticles;
    pump->particles = effects->particles;
    // Read once at the start because UpdateTurn writes scaled values to the same property; reading
    // it again later would scale an already scaled rate.
    baseEmission = Required(pump->particles)->get_emission().get_rateOverTimeMultiplier();
}

void SwivelModule::ToggleTurning()
{
    turning = !turning;
    if (!turning)
        StopJet();
}

void SwivelModule::StopJet()
{
    emitting = false;
    if (jetMount && Object::op_Implicit(jetMount->particles))
        jetMount->particles->Stop(true, VelmoEngine::ParticleSystemStopBehavior::StopEmitting);
    restartDelay = 0.25f;
}

void SwivelModule::StartJet()
{
    // A second call during a running jet must not reset the spin clocks, or the yaw would snap
    // back to its start.
    if (emitting)
        return;
    Required(Required(jetMount)->particles)->Play(true);
    emitting = true;
    savedSwivelRotation = Required(swivel)->get_rotation();
    spinTime = 0.0f;
    spinClock = 0.0f;
}

void SwivelModule::StartLook()
{
    if (lookTime < 0.0f)
        lookTime = 0.0f;
}

void SwivelModule::StartRaise()
{
    if (raising)
        return;
    raising = true;
    raiseAmount = 0.0f;
    StopJet();
}

// Ends a looping raise. The remainder keeps the position within the loop but drops completed
// rounds, so the way down is short: with raiseMax 2 and an amount of 7, 1 is left, which takes
// 0.25 seconds at 4 per second.
void SwivelModule::WrapRaise()
{
    if (!raising)
        return;
    raising = false;
    raiseAmount = raiseMax > 0.0f ? std::fmod(raiseAmount, raiseMax) : 0.0f;
}

float SwivelModule::GetLifterHeight() { return Required(lifter)->get_localPosition().y; }

// liftAmount and emitBlend are left alone on purpose of motion: with turning off, UpdateLift eases
// the lift down instead of snapping it.
void SwivelModule::ResetState()
{
    turning = false;
    raising = false;
    spinTime = spinClock = -1.0f;
    raiseAmount = 0.0f;
    lookTime = -1.0f;
    yawWeight = 1.0f;
}

// Sets the lifter, the sinker and the swivel's base rotation afresh from the rest poses.
// UpdateTurn then multiplies yaw and look onto that rotation, so this has to run before it in
// every frame; without it the yaw would pile up.
void SwivelModule::UpdateLift()
{
    ContraptionActivity* machine = Required(component);
    const float dt = contraption_modules_local::Dt();
    liftAmount = Mathf::MoveTowards(liftAmount, turning ? liftMax : 0.0f, dt);
    // Raising runs at 4 units a second with no upper limit, and WrapRaise later folds the amount
    // back into one loop. Once raising is off, it falls to zero at the same speed.
    raiseAmount = raising ? raiseAmount + 4.0f * dt : Mathf::MoveTowards(raiseAmount, 0.0f, 4.0f * dt);
    if (restartDelay <= 0.0f)
        yawWeight = Mathf::MoveTowards(yawWeight, StepState(machine->fillStep) == 2.0f ? 0.0f : 1.0f, 2.0f * dt);
    raiseProgress = raiseMax > 0.0f ? raiseAmount / raiseMax : 0.0f;
    liftProgress = liftMax > 0.0f ? liftAmount / liftMax : 0.0f;
    // Fades the raise in over its first 0.1 units and weakens it while the lift is incomplete: an
    // amount of 0.05 at half lift gives 0.5 * 0.5 = 0.25.
    raiseBlend = std::min(1.0f, raiseAmount / 0.1f) * liftProgress;
    if (restartDelay <= 0.0f)
        emitBlend = Mathf::MoveTowards(emitBlend, emitting ? 1.0f : 0.0f, 10.0f * dt);
    const float f = Required(machine->handleStep)->fill;
    const float b = Required(machine->pumpStep)->blend;
    float h = contraption_modules_local::Ev(liftCurve, liftAmount);
    // The pump's share of the height needs all three curves; if one is missing, the lift works
    // without it. Even at zero weight the bob keeps half its strength.
    if (fillCurve && pumpLiftCurve && pumpBobCurve)
    {
        const float weight = contraption_modules_local::Ev(fillCurve, f);
        h += (weight * contraption_modules_local::Ev(pumpLiftCurve, pumpProgress) + contraption_modules_local::Ev(pumpBobCurve, pumpClock) * Mathf::Lerp(0.5f, 1.0f, weight)) * b;
    }
    if (raiseCurve)
        h += contraption_modules_local::Ev(raiseCurve, raiseAmount) * raiseBlend * liftProgress;
    Required(lifter)->set_localPosition(lifterBase + Vector3{0.0f, h, 0.0f});
    // The sinker starts half a unit below its rest place and reaches it at a fifth of the lift: at
    // a liftProgress of 0.1 it is 0.25 below.
    Required(sinker)->set_localPosition(sinkerBase + Vector3{0.0f, -1.0f, 0.0f} * Mathf::Lerp(0.5f, 0.0f, liftProgress / 0.2f));
    Transform* turned = Required(swivel);
    Transform* parent = turned->get_parent();
    const Quaternion parentRotation = parent ? parent->get_rotation() : Quaternion::get_identity();
    const Quaternion q = swivelBaseLocal * Quaternion::AngleAxis(contraption_modules_local::Ev(tiltCurve, liftAmount), Right());
    // The local rotation that cancels the parent's, keeping the swivel at its starting world
    // rotation. The blend below moves from it to the tilted pose that follows the parent, as jet
    // and lift both come in.
    const Quaternion w = Quaternion::Inverse(parentRotation) * swivelBaseWorld;
    const float tilt = raiseTiltCurve ? contraption_modules_local::Ev(raiseTiltCurve, raiseAmount) * raiseBlend : 0.0f;
    turned->set_localRotation(Quaternion::Slerp(w, q, emitBlend * liftProgress) * Quaternion::AngleAxis(tilt, Right()));
    Transform* jet = Required(Required(jetMount)->mountTransform);
    jet->set_localScale(Vector3{jetScale.x, jetScale.y, jetScale.z * contraption_modules_local::Ev(stretchCurve, liftAmount)});
}

void SwivelModule::UpdateTurn()
{
    ContraptionActivity* machine = Required(component);
    const float dt = contraption_modules_local::Dt();
    Transform* turned = Required(swivel);
    if (spinTime >= 0.0f)
    {
        // spinClock runs on through the restart delay while spinTime holds. After the delay
        // spinTime advances in proportion to emitBlend, so the turn starts softly and coasts to
        // rest within about 0.1 seconds of the blend falling.
        spinClock += dt;
        if (restartDelay > 0.0f)
            restartDelay -= dt;
        else
            spinTime += dt * emitBlend * contraption_modules_local::Ev(spinRateCurve, spinClock);
    }
    // The delay also runs out while the spin is off: a jet stopped then (the
    // activity dismissed within the delay resets the spin) would otherwise
    // hold the yaw weight and the emit blend frozen until the next jet.
    else if (restartDelay > 0.0f)
        restartDelay -= dt;
    if (yawCurve)
    {
        const float y = contraption_modules_local::Ev(yawCurve, (spinTime - yawOffset) * yawScale);
        turned->set_rotation(turned->get_rotation() * Quaternion::Slerp(Quaternion::get_identity(), Quaternion::AngleAxis(y, Up()), yawWeight));
    }
    if (lookTime >= 0.0f)
    {
        lookTime += dt;
        // The look is aimed anew only while the spin is off. Once spinning, the last lookRotation
        // is reused, and being relative to the swivel it is carried round with it. Halving d.y
        // flattens the pitch.
        if (spinTime < 0.0f)
        {
            lookTarget = Required(ActivityRoomContentRequire()->stackingArea)->GetCentre();
            Vector3 d = lookTarget - turned->get_position();
            d.y *= 0.5f;
            d = turned->InverseTransformDirection(d);
            lookRotation = Quaternion::SlerpUnclamped(Quaternion::get_identity(), Quaternion::LookRotation(d, Up()), contraption_modules_local::Ev(lookBlendCurve, lookTime));
        }
        Quaternion r = lookRotation;
        if (spinTime >= 0.0f)
        {
            Vector3 flat = lookRotation * Vector3{0.0f, 0.0f, 1.0f};
            // Builds the same heading without pitch, and aimBlendCurve then moves from level to
            // the full aim. A look straight up or down has no heading, so identity is used rather
            // than a zero vector.
            flat.y = 0.0f;
            const Quaternion level = flat.get_sqrMagnitude() > 1e-8f ? Quaternion::LookRotation(flat, Up()) : Quaternion::get_identity();
            r = Quaternion::Slerp(level, lookRotation, contraption_modules_local::Ev(aimBlendCurve, spinTime));
            r = Quaternion::Slerp(Quaternion::get_identity(), r, yawWeight);
        }
        turned->set_rotation(turned->get_rotation() * r);
    }
    PumpMount* pump = Required(pumpMount);
    Transform* pumpTransform = Required(pump->mountTransform);
    pumpTransform->set_position(turned->TransformPoint(pumpMountOffset));
    // The position follows the swivel fully, but the rotation eases from upright into the swivel's
    // as the lift completes.
    pumpTransform->set_rotation(Quaternion::Slerp(Quaternion::get_identity(), turned->get_rotation() * pumpMountRotation, liftProgress));
    JetMount* jet = Required(jetMount);
    if (Object::op_Implicit(jet->particles) && Object::op_Implicit(jet->source))
        Transform::Of(jet->particles)->SetPositionAndRotation(jet->source->get_position(), jet->source->get_rotation());
    VelmoEngine::ParticleSystem* emitter = Required(pump->particles);
    // Compares with last frame's progress so that play and stop each fire once on crossing 0 and
    // 1. A jump from 0 to 1 in one frame plays and then stops. lastPumpProgress must be updated
    // after both tests.
    if (lastPumpProgress <= 0.0f && pumpProgress > 0.0f)
        emitter->Play(true);
    if (lastPumpProgress < 1.0f && pumpProgress >= 1.0f)
        emitter->Stop(true, VelmoEngine::ParticleSystemStopBehavior::StopEmitting);
    lastPumpProgress = pumpProgress;
    if (Object::op_Implicit(pump->source))
        Transform::Of(emitter)->set_position(pump->source->get_position());
    const float fill = Required(machine->handleStep)->fill;
    if (emissionCurve)
        emitter->get_emission().set_rateOverTimeMultiplier(baseEmission * contraption_modules_local::Ev(emissionCurve, pumpProgress) * Mathf::Lerp(0.5f, 1.0f, fill));
    if (pumpClockRateCurve)
        pumpClock += dt * contraption_modules_local::Ev(pumpClockRateCurve, pumpProgress);
    if (emitting && Object::op_Implicit(aimMarker))
    {
        // Puts the marker 4 units ahead of the swivel while keeping the marker's own height.
        Vector3 p = turned->get_position() + turned->get_forward() * 4.0f;
        p.y = aimMarker->get_position().y;
        aimMarker->set_position(p);
    }
}

// ---- the walking column and its legs ----

void WalkColumnModule::OnAttachHook()
{
    OwnerComponentModule2<ContraptionActivity>::OnAttachHook();
    CacheOwnerComponent();
    ModularBehaviour* machine = Required(owner);
    for (uint32_t i = 0; i < legs.Length(); ++i)
    {
        // Each leg needs its back pointer for the shared curves and step timing, and its index to
        // know when its turn comes in UpdateStep.
        WalkLegModule* leg = machine->GetOrAddModule(legs.Data()[i]);
        leg->column = this;
        leg->legIndex = static_cast<int32_t>(i);
    }
}

void WalkColumnModule::OnBeginHook()
{
    OwnerComponentModule2<ContraptionActivity>::OnBeginHook();
    raiseMax = End(raiseCurve);
    columnBase = Required(Required(component)->column)->get_localPosition();
    bobPeriod = End(bobCurve);
}

void WalkColumnModule::OnUpdateHook()
{
    OwnerComponentModule2<ContraptionActivity>::OnUpdateHook();
    ContraptionActivity* machine = Required(component);
    const float dt = contraption_modules_local::Dt();
    const float speed = Required(machine->wander)->speed;
    // Full from a speed of 0.1 up; at 0.05 it is 0.5. It fades out bob, roll and leg aim as the
    // machine slows to a halt.
    power = std::min(speed / 0.1f, 1.0f);
    raiseValue = Mathf::MoveTowards(raiseValue, walking ? raiseMax : 0.0f, dt);
    raiseRatio = raiseMax > 0.0f ? raiseValue / raiseMax : 0.0f;
    const float before = bobPeriod > 0.0f ? std::fmod(walkClock, bobPeriod) : 0.0f;
    // The curve gives seconds per clock unit, so larger values walk slower. Zero leaves the clock
    // standing instead of dividing by it.
    const float rate = contraption_modules_local::Ev(clockRateCurve, speed);
    if (rate != 0.0f)
        walkClock += dt / rate;
    const float after = bobPeriod > 0.0f ? std::fmod(walkClock, bobPeriod) : 0.0f;
    // True for the frame in which the bob phase passes beatTime: with a period of 1 and beatTime
    // 0.5, a move from 0.49 to 0.51 sets it.
    beat = before < beatTime && after > beatTime;
    Transform* column = Required(machine->column);
    column->set_localPosition(columnBase +
                              Vector3{0.0f, contraption_modules_local::Ev(columnLiftCurve, raiseValue) + contraption_modules_local::Ev(bobCurve, walkClock) * raiseRatio * speed * power, 0.0f});
    column->set_localRotation(Quaternion::Euler(0.0f, 0.0f, contraption_modules_local::Ev(rollCurve, walkClock) * raiseRatio * power));
}

void WalkLegModule::OnBeginHook()
{
    OwnerComponentModule2<ContraptionActivity>::OnBeginHook();
    CacheOwnerComponent();
    Transform* pivot = Required(legPivot);
    pivotBaseRotation = pivot->get_localRotation();
    pivotBaseScale = pivot->get_localScale();
    // The foot must be the pivot's first child. Its place is kept in three spaces: world for the
    // planted foot, the owner's for where it belongs under the body, and the pivot's for the
    // shadow marker.
    footTip = Required(pivot->GetChild(0));
    footPosition = footRest = footTip->get_position();
    legLength = Vector3::Distance(footPosition, pivot->get_position());
    footHome = Required(ownerTransform)->InverseTransformPoint(footPosition);
    bodyBase = Required(Required(component)->body)->get_localPosition();
    footLocal = pivot->InverseTransformPoint(footPosition);
}

void WalkLegModule::UpdateFootMarker()
{
    Transform* pivot = Required(legPivot);
    Transform* marker = Required(footMarker);
    const float floor = Required(ActivityRoomContentRequire()->floorReference)->get_position().y;
    // The marker sits 0.4 of the way from pivot to foot, less 0.2 for each full unit of bodyLift,
    // and is then dropped to floor height. The lift used is the previous frame's, as the update
    // recomputes it after this call.
    Vector3 p = Vector3::LerpUnclamped(pivot->get_position(), pivot->TransformPoint(footLocal), Mathf::Lerp(0.0f, -0.2f, bodyLift) + 0.4f);
    p.y = floor;
    marker->set_position(p);
    // A shadow that now has another target no longer belongs to this leg, so the pointer is
    // dropped without touching the shadow.
    if (footShadow && Object::op_Inequality(footShadow->target, marker->get_gameObject()))
        footShadow = nullptr;
    if (Required(column)->walking)
    {
        if (!footShadow)
        {
            footShadow = DropShadowSpawn(marker->get_gameObject(), 0, Vector3{0.5f, 0.01f, 1.0f}, 0.01f);
            if (footShadow)
                footShadow->SetFloorHeight(true, floor);
        }
        else if (Object::op_Implicit(footShadow->shadowTransform))
        {
            Vector3 up = pivot->get_up();
            up.y = 0.0f;
            // A leg standing straight up has no horizontal direction, so the shadow keeps its last
            // heading.
            if (up.get_sqrMagnitude() > 1e-8f)
                footShadow->shadowTransform->set_forward(Direction(up));
        }
    }
    else if (footShadow)
    {
        // When walking ends the shadow is pinned and forgotten; the next walk spawns its own.
        footShadow->PinPosition();
        footShadow = nullptr;
    }
}

// The foot stays planted in world space while the body moves, and the leg is turned and stretched
// to reach it. With aim at 0 the raise curves alone shape the leg; at 1 it points fully at the
// foot.
void WalkLegModule::OnUpdateHook()
{
    OwnerComponentModule2<ContraptionActivity>::OnUpdateHook();
    ContraptionActivity* machine = Required(component);
    WalkColumnModule* walk = Required(column);
    const float dt = contraption_modules_local::Dt();
    UpdateFootMarker();
    bodyLift = Required(machine->body)->get_localPosition().y - bodyBase.y;
    Transform* pivot = Required(legPivot);
    pivot->set_localRotation(pivotBaseRotation * Quaternion::AngleAxis(contraption_modules_local::Ev(walk->raiseCurve, walk->raiseValue) - bodyLift * 50.0f, Right()));
    const float aim = walk->raiseRatio * walk->power;
    pivot->set_up(Vector3::Lerp(pivot->get_up(), footPosition - pivot->get_position(), aim));
    // Ratio of the present distance to the rest length, times the base scale: length 1, distance
    // 1.2 and scale 1 give 1.2.
    const float stretch = legLength > 0.0f ? Vector3::Distance(footPosition, pivot->get_position()) * pivotBaseScale.y / legLength : 1.0f;
    pivot->set_localScale(Vector3::Scale(pivotBaseScale, Vector3{1.0f, Mathf::Lerp(contraption_modules_local::Ev(walk->legStretchCurve, walk->raiseValue), stretch, aim), 1.0f}));
    // The tip is a child of the pivot, so it has to be put back after the pivot has been turned
    // and scaled, or it would be dragged along.
    Required(footTip)->set_position(footPosition);
    UpdateStep(dt);
}

void WalkLegModule::UpdateStep(float dt)
{
    ContraptionActivity* machine = Required(component);
    WalkColumnModule* walk = Required(column);
    WanderModule* wander = Required(machine->wander);
    Transform* self = Required(ownerTransform);
    Transform* pivot = Required(legPivot);
    if (stepping)
    {
        const Vector3 home = self->TransformPoint(footHome);
        const Vector3 d = home - footPosition;
        // Offsets the landing point sideways by 0.9 of the remaining distance, at a right angle to
        // it. With d = (1, 0, 0) the foot aims for home plus 0.9 in z. Both are recomputed each
        // frame, so the goal follows the moving body and the offset shrinks as the foot gets near.
        const Vector3 landing = home - Vector3{d.z, d.y, -d.x} * 0.9f;
        footPosition = Vector3::Slerp(stepFrom, landing, contraption_modules_local::Ev(walk->stepPathCurve, stepTime));
        Vector3 h = footPosition - self->get_position();
        h.y = 0.0f;
        // Keeps the foot at least 0.6 from the body's centre on the ground plane, so a step cannot
        // pass beneath it. The height is replaced on the next line.
        footPosition = self->get_position() + Direction(h) * std::max(0.6f, h.get_magnitude());
        footPosition.y = footRest.y + contraption_modules_local::Ev(walk->stepLiftCurve, stepTime);
        if (stepTime > 1.0f)
        {
            stepping = false;
            if (walk->walking)
            {
                ContraptionSounds* sounds = ContraptionSoundsGet();
                SoundPlay(sounds ? sounds->footStep : nullptr, 0.0f, -1.0f, -1.0f);
            }
        }
        const float scale = contraption_modules_local::Ev(walk->stepSpeedCurve, wander->speed);
        if (scale != 0.0f)
            stepTime += dt / scale;
        return;
    }
    // Checked after the stepping branch, so a foot already in the air still lands when wandering
    // is switched off.
    if (!wander->IsEnabled())
        return;
    const float now = contraption_modules_local::Now();
    // A leg normally waits for both the interval and its turn. One stretched beyond 1.8 times its
    // rest length steps at once, and this too restarts the interval and advances the turn. With
    // four legs, nextLeg goes from 3 back to 0.
    const bool stretched = Vector3::Distance(footPosition, pivot->get_position()) > 1.8f * legLength;
    const bool turn = now - walk->lastStepTime >= contraption_modules_local::Ev(walk->stepIntervalCurve, wander->speed) && legIndex == walk->nextLeg;
    if (!stretched && !turn)
        return;
    stepping = true;
    stepTime = 0.0f;
    stepFrom = footPosition;
    walk->lastStepTime = now;
    const int32_t count = static_cast<int32_t>(walk->legs.Length());
    walk->nextLeg = count > 0 ? (walk->nextLeg + 1) % count : 0;
}

// ---- the segment stack ----

void SegmentStackModule::OnAttachHook()
{
    OwnerComponentModule2<ContraptionActivity>::OnAttachHook();
    CacheOwnerComponent();
    // Outside play mode the segments are not registered as modules and get no index.
    if (!VelmoEngine::Application::get_isPlaying())
        return;
    ModularBehaviour* machine = Required(owner);
    for (uint32_t i = 0; i < segments.Length(); ++i)
        machine->GetOrAddModule(segments.Data()[i])->index = static_cast<int32_t>(i);
}

void SegmentStackModule::OnBeginHook()
{
    OwnerComponentModule2<ContraptionActivity>::OnBeginHook();
    ComputeLengths();
}

// The lengths are cached, so this has to run again after a curve is replaced.
void SegmentStackModule::ComputeLengths()
{
    bobLength = End(bobCurve);
    sinkLength = End(sinkCurve);
    riseLength = End(riseCurve);
    wobbleLength = Required(wobbleCurve)->get_Duration();
}

// An index out of range is reported through RaiseNullReference instead of reading past the array.
SpinSegment* SegmentStackModule::At(int32_t i)
{
    if (i < 0 || static_cast<uint32_t>(i) >= segments.Length())
        RaiseNullReference();
    return Required(segments.Data()[i]);
}

void SegmentStackModule::ResetSegments()
{
    for (int32_t i = 0; i < Count(); ++i)
        At(i)->ResetPose();
    whirrVolume = 0.0f;
}

void SegmentStackModule::SetSegmentsActive(bool on)
{
    for (int32_t i = 0; i < Count(); ++i)
        if (on)
            At(i)->SetPlayable();
        else
            At(i)->EnterState5or6();
}

void SegmentStackModule::OnUpdateHook()
{
    OwnerComponentModule2<ContraptionActivity>::OnUpdateHook();
    ContraptionActivity* machine = Required(component);
    // The empty check also protects the division by Count() below.
    if (Required(machine->alignmentStep)->IsState2() || Count() == 0)
        return;
    float sum = 0.0f;
    for (int32_t i = 0; i < Count(); ++i)
    {
        SpinSegment* segment = At(i);
        // Aligned segments are silent, playable ones count fully and the rest a tenth. Four
        // segments with one playable, one not and two aligned give 1.1 / 4 = 0.275. When all are
        // aligned the method returns before the loop sound is refreshed.
        sum += segment->aligned ? 0.0f : (segment->IsPlayable() ? 1.0f : 0.1f);
    }
    const float a = sum / static_cast<float>(Count());
    if (a <= 0.0f)
        return;
    whirrVolume = Mathf::Lerp(whirrVolume, a, contraption_modules_local::Dt() * 10.0f);
    ContraptionSounds* sounds = ContraptionSoundsGet();
    // The returned handle is passed in again next frame, so the same loop carries on at the new
    // volume.
    whirrHandle = SoundPlayLoopFaded(sounds ? sounds->whirrLoop : nullptr, whirrHandle, 0.0f, whirrVolume, kSoundNeutralPitch);
}

// ---- the wander mover ----

void WanderModule::Ctor()
{
    acceleration = 200.0f;
    damping = 10.0f;
    maxSpeed = 50.0f;
}

void WanderModule::OnBeginHook()
{
    OwnerComponentModule2<ContraptionActivity>::OnBeginHook();
    // With target equal to the start position, Move does nothing until a new target is set.
    home = target = Required(ownerTransform)->get_position();
}

void WanderModule::OnUpdateHook()
{
    OwnerComponentModule2<ContraptionActivity>::OnUpdateHook();
    Move(contraption_modules_local::Dt());
}

void WanderModule::Move(float dt)
{
    Transform* self = Required(ownerTransform);
    const Vector3 position = self->get_position();
    if (!enabled || position == target)
        return;
    if (startDelay > 0.0f)
    {
        startDelay -= dt;
        return;
    }
    // Caps the step at 1/15 second, so a long frame cannot make the spring overshoot wildly; a
    // frame of 0.5 seconds moves the body as one of 0.067 would.
    const float m = std::min(1.0f / 15.0f, dt);
    // Damping first, then the pull towards the target: at m = 0.02 a fifth of the velocity is
    // lost, and a distance of 1 adds 4 units a second. The min keeps damping from reversing the
    // velocity.
    velocity = velocity - velocity * std::min(1.0f, m * damping);
    velocity = velocity + (target - position) * (m * acceleration);
    velocity.y = 0.0f;
    velocity = Vector3::ClampMagnitude(velocity, maxSpeed);
    speed = velocity.get_magnitude();
    const Vector3 moved = position + velocity * m;
    // A leash: however fast it moves, the body stays within 3 units of where it began.
    self->set_position(home + Vector3::ClampMagnitude(moved - home, 3.0f));
    // The limit is on the squared speed, so the body turns only above 0.1 units a second and does
    // not swing about when nearly still.
    if (velocity.get_sqrMagnitude() > 0.01f)
        self->set_forward(Vector3::Slerp(self->get_forward(), Direction(velocity), m * 10.0f));
}
} // namespace Game
