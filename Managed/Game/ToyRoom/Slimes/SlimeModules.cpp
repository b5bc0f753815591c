/*
 * Gives a slime its springy skin, touch handling, voice, expression and grip on surfaces, each as
 * a module begun once and then driven through update hooks and calls from outside. The stick
 * module takes collisions and hands the direction away from the surface to the skin by way of the
 * face module. The skin module turns that direction, the body's motion, kicks and suction into a
 * pivot position and shader values. The face module keeps the set of material instances the skin
 * takes its own from, and watches the touch module for touches. The begin hooks cache the owner,
 * manager, curves and ids that the later steps read, so they must run first.
 */
#include "Managed/Game/ToyRoom/Slimes/SlimeModules.h"

#include <cmath>

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Helpers/GameMath.h"
#include "Managed/Game/MixingRoom/MaterialInstanceSet.h"
#include "Managed/Game/Touch/TouchDragControllers.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeManager.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeMonster.h"
#include "Managed/Game/ToyRoom/ToyRoomAudio.h"
#include "Managed/Game/ToyRoom/ToyRoomContent.h"
#include "Managed/Game/ToyRoom/Toys/Toy.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Physics2DApi.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraKeptStrings.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Time;
using VelmoEngine::Transform;
using VelmoEngine::Vector2;
using VelmoEngine::Vector3;
using VelmoEngine::Vector4;

namespace
{
namespace slime_modules_local
{
int32_t PropertyId(const char* name) { return VelmoEngine::Shader::PropertyToID(xentra_string_new(name)); }
} // namespace slime_modules_local

// Packs a direction or point together with one extra scalar, so that a single shader vector
// carries both.
Vector4 WithW(Vector3 v, float w) { return Vector4{v.x, v.y, v.z, w}; }

// Both the room view and its slime manager must exist by the time a module begins, as the skin and
// face modules fetch the manager in their begin hooks.
SlimeManager* RoomManager() { return Required(Required(ToyRoomView())->slimeManager); }
} // namespace

// Needs the owner that the begin hooks cache through CacheOwnerComponent, so it is for use after
// that point.
SlimeMonster* SlimeMonsterModule::Slime() { return Required(component); }

// ---- SlimeSkinModule ---------------------------------------------------------------------

void SlimeSkinModule::Ctor()
{
    // These are defaults for tuning values; the registration below leaves both without the runtime
    // flags.
    springStiffness = 1500.0f;
    springDamping = 0.95f;
    downDirection = Vector3::downVector;
    stretchAxis = Vector3::leftVector;
    // A negative time means that the effect is not running. StepThrobAndPop tests for zero or
    // more, so a start at 0 would play both effects as soon as the slime appears.
    throbTime = popTime = morphTime = -1.0f;
}

void SlimeSkinModule::OnBeginHook()
{
    SlimeMonsterModule::OnBeginHook();
    CacheOwnerComponent();
    if (Object::op_Implicit(skinRenderer))
    {
        // The spring moves the renderer's parent, not the renderer itself. The rest place and
        // scale are taken here, before Step or the throb writes to the pivot, because each frame
        // is computed from them and not from the last result.
        pivot = Transform::Of(skinRenderer)->get_parent();
        restLocalPosition = Required(pivot)->get_localPosition();
        restLocalScale = pivot->get_localScale();
    }
    idSkinPosition = slime_modules_local::PropertyId(kSkinPosition);
    idSkinVelocity = slime_modules_local::PropertyId(kSkinVelocity);
    idDepthMode = slime_modules_local::PropertyId(kDepthMode);
    idLight = slime_modules_local::PropertyId(kLight);
    idSkinStretch = slime_modules_local::PropertyId(kSkinStretch);
    if (Object::op_Inequality(innerRenderer, nullptr))
    {
        idInnerA = slime_modules_local::PropertyId(kInnerA);
        idInnerB = slime_modules_local::PropertyId(kInnerB);
        // The shared material is read first and put back after get_material, so the renderer
        // starts on the shared one while innerMaterial is kept aside for the fades in
        // StepInnerLayer.
        innerSharedMaterial = innerRenderer->get_sharedMaterial();
        innerMaterial = innerRenderer->get_material();
        innerRenderer->set_sharedMaterial(innerSharedMaterial);
        // The fade multiplies these base values each frame. Reading them once, before any fade has
        // written to the instance, keeps the factors from piling up.
        innerBaseB = innerMaterial->GetFloatID(idInnerB);
        innerBaseA = innerMaterial->GetFloatID(idInnerA);
    }
    manager = RoomManager();
    // The pop ends when the curve does; the length is read once here, so a curve swapped later
    // would keep the old duration.
    popDuration = CurveGetEndTime(manager->popCurve);
}

void SlimeSkinModule::OnDeferredStartHook()
{
    SlimeMonsterModule::OnDeferredStartHook();
    ApplyKeywords();
}

void SlimeSkinModule::OnUpdateHook()
{
    SlimeMonsterModule::OnUpdateHook();
    Step();
}

// Kind 2 gets the heavy keyword and the others the soft one, with the opposite switched off so
// that the two are not on together. The kind is read at the time of the call, so a change of kind
// shows only after another call.
void SlimeSkinModule::ApplyKeywords()
{
    // Before the first step made the instance there is nothing to switch;
    // the step applies them when it does.
    if (!Object::op_Implicit(skinMaterial))
        return;
    XentraString* heavy = xentra_string_intern(kHeavyKeyword);
    XentraString* soft = xentra_string_intern(kSoftKeyword);
    if (Slime()->kind == 2)
    {
        skinMaterial->EnableKeyword(heavy);
        skinMaterial->DisableKeyword(soft);
    }
    else
    {
        skinMaterial->DisableKeyword(heavy);
        skinMaterial->EnableKeyword(soft);
    }
}

// A tie counts as vertical, and so does a zero axis: (0.5, 0.5) and (0, 0) both give true.
// GetShape relies on the same answer to choose which side of a kind 2 slime to change.
bool SlimeSkinModule::IsVerticalAxis() { return !(std::fabs(stretchAxis.x) > std::fabs(stretchAxis.y)); }

void SlimeSkinModule::Kick(Vector3 v)
{
    kickTarget = v;
    // Jumping straight to the new kick is invisible only while the wobble multiplies it by zero.
    // In mid-wobble the old kick stays and Step eases it toward kickTarget, which avoids a visible
    // snap.
    if (wobbleValue == 0.0f)
        kick = v;
    // Restarts the wobble curve even when one is still playing, so repeated kicks extend the
    // motion rather than adding up.
    wobbleTime = 0.0f;
}

// Scales the offset the last Step stored, so a caller that wants this frame's value must ask after
// Step. EndSuck sets the timer to 0, which puts the scale at the start of the shape curve at once.
Vector3 SlimeSkinModule::GetSuctionOffset() { return suctionOffset * CurveEvaluate(suctionShapeCurve, suctionTimer); }

void SlimeSkinModule::UpdateSuck(SuctionRecord* record)
{
    // The aim point lies 2.5 units from the nozzle, against its direction. It is refreshed on each
    // call because both the nozzle and the slime may move during the suction.
    suctionTarget = Required(record)->nozzlePoint - record->nozzleDirection * 2.5f;
    suctionTimer = record->suctionTime;
    isSucked = true;
}

void SlimeSkinModule::EndSuck(SuctionRecord* record)
{
    // The blend is left alone here: Step runs suctionBlend down at 8 per second, so a full suction
    // look takes an eighth of a second to go.
    isSucked = false;
    suctionTimer = 0.0f;
}

void SlimeSkinModule::BeginHover(Toy* toy)
{
    // A throb already running keeps its time, so a second hover does not restart the pulse.
    if (throbTime < 0.0f)
        throbTime = 0.0f;
}

void SlimeSkinModule::EndHover(Toy* toy)
{
    // Starts the pop and stops the throb, but keeps throbOffset. StepThrobAndPop fades that
    // leftover out, so the scale does not jump when the hover ends.
    popTime = 0.0f;
    throbTime = -1.0f;
}

void SlimeSkinModule::SetResting(bool on)
{
    // Moves the spring and the remembered pivot place to the slime together. Without this, a slime
    // that was just moved would show the whole distance as lag and as speed in the next Step.
    springPosition = lastPivotPosition = Required(ownerTransform)->get_position();
    kick = kickTarget = Vector3{};
    wobbleTime = 0.0f;
    suctionBlend = 0.0f;
    // The short vector keeps the direction but shrinks the spring's offset: with an axis of length
    // 0.1 and a still body, Step shifts the target by 0.1 * 0.25 = 0.025 instead of 0.25.
    downDirection = Vector3::downVector * 0.1f;
    // The inner layer is hidden while resting, and Step also skips StepInnerLayer then, so the
    // fade cannot switch it back on.
    if (Object::op_Implicit(innerRenderer))
        innerRenderer->set_enabled(!on);
    if (Object::op_Implicit(skinMaterial))
    {
        XentraString* resting = xentra_string_intern(kRestingKeyword);
        if (on)
            skinMaterial->EnableKeyword(resting);
        else
            skinMaterial->DisableKeyword(resting);
        skinMaterial->SetIntID(idDepthMode, on ? 8 : 0);
    }
}

void SlimeSkinModule::Step()
{
    SlimeMonster* slime = Slime();
    // The instance is made on the first step and comes from the face module's set, which places it
    // among the instances SetColours paints. The keywords follow at once, since an earlier
    // ApplyKeywords call found no material to switch.
    if (!Object::op_Implicit(skinMaterial))
    {
        skinMaterial = Required(slime->faceModule)->GetInstance(Required(skinRenderer)->get_sharedMaterial());
        skinRenderer->set_material(skinMaterial);
        ApplyKeywords();
    }
    Transform* parent = Required(pivot)->get_parent();
    // The place the pivot would have with no spring at all, taken through the parent so that it
    // follows the slime's movement and rotation.
    const Vector3 target = Required(parent)->TransformPoint(restLocalPosition);
    Vector2 bodyVelocity = Required(slime->body)->get_velocity();
    // Runs from 1 for a still body to 0 at a squared speed of 10, about 3.2 units per second, so
    // the pull along the stretch axis fades as the slime gets moving.
    const float s = Mathf::Lerp(1.0f, 0.0f, bodyVelocity.get_sqrMagnitude() / 10.0f);
    // After StickAt the axis points from the contact to the slime, so subtracting it draws the
    // skin toward the surface, by 0.25 at most for a unit axis.
    const Vector3 pulled = target - stretchAxis * (s * 0.25f);
    const float frame = Time::get_deltaTime();
    // The spring's integration uses at most a thirtieth of a second, since one long frame would
    // otherwise throw it far past its target. The plain blends keep the real frame time.
    const float dt = Mathf::Min(0.033333335f, frame);
    springPosition = Vector3::Lerp(springPosition, pulled, frame * 10.0f);
    springPosition = springPosition + springVelocity * dt;
    Vector3 d = pulled - springPosition;
    const float lag = d.get_magnitude();
    springVelocity = springVelocity - springVelocity * Mathf::Clamp01(springDamping * frame);
    // The pull stiffens with distance. With a stiffness of 1500, a lag of 0.3 gives 1 + 1499 * 0.2
    // = 300.8, while a tiny lag is pulled with a factor near 1 and settles softly.
    springVelocity = springVelocity + d * Mathf::Lerp(1.0f, springStiffness, lag / 1.5f) * dt;
    // Caps the speed the stiff spring can build up before it moves the position in the next frame.
    springVelocity = Vector3::ClampMagnitude(springVelocity, 30.0f);
    // The pivot never trails the body by more than 0.3.
    if (lag > 0.3f)
        springPosition = pulled - (d / lag) * 0.3f;
    kick = Vector3::Lerp(kick, kickTarget, frame * 20.0f);
    // The curve is sampled before its time advances, so the frame after a kick starts at the
    // curve's first value.
    wobbleValue = CurveEvaluate(wobbleCurve, wobbleTime);
    wobbleTime += frame;
    Vector3 p = springPosition + kick * wobbleValue;
    // Depth follows the body three quarters of the way, which keeps the sideways wobble from
    // showing as an equally large swing in depth.
    p.z = Mathf::Lerp(p.z, target.z, 0.75f);
    // Kind 2 sits exactly on its rest place. Its spring is still stepped, but the result is not
    // used for the pivot.
    const Vector3 at = Vector3::Lerp(p, target, slime->kind == 2 ? 1.0f : 0.0f);
    pivot->set_position(at);
    // The stretch axis eases toward the wanted direction instead of switching, so landing on
    // another surface turns the skin over a few frames. Depth is dropped from the axis.
    const Vector2 axis = Vector2::Lerp(Vector2{stretchAxis.x, stretchAxis.y}, Vector2{downDirection.x, downDirection.y}, frame * 30.0f);
    stretchAxis = Vector3{axis.x, axis.y, 0.0f};
    // Tells the shader through the w component how far the stretch applies; it fades toward 0 only
    // when the axis is exactly zero.
    stretchPresence = Mathf::Lerp(stretchPresence, stretchAxis != Vector3{} ? 1.0f : 0.0f, frame * 10.0f);
    suctionBlend = Mathf::MoveTowards(suctionBlend, isSucked ? 1.0f : 0.0f, frame * 8.0f);
    // The suction curve limits the reach: as the suction time grows, the curve decides how far the
    // skin may be drawn, however distant the aim point is.
    const Vector3 c = Vector3::ClampMagnitude(suctionTarget - at, CurveEvaluate(suctionCurve, suctionTimer));
    const Vector3 suctionPoint = at - c;
    suctionOffset = c * -0.5f;
    const Vector4 a = WithW(parent->InverseTransformPoint(at) + pivot->InverseTransformVector(stretchAxis * (0.05f * s)), stretchPresence);
    // The pulse curve's range of -1 to 1 is mapped to a w of 0.8 to 1, so a curve value of 0 gives
    // 0.9. Global time drives it, which keeps all sucked slimes in the same phase.
    const Vector4 b = WithW(parent->InverseTransformPoint(suctionPoint), Mathf::Lerp(0.8f, 1.0f, CurveEvaluate(pulseCurve, Time::get_time()) * 0.5f + 0.5f));
    // Blends the stretched point and the suction point, w included, so entering and leaving
    // suction shows no jump. Kind 2 then replaces w with a fixed value.
    Vector4 position = Vector4::Lerp(a, b, suctionBlend);
    if (slime->kind == 2)
        position.w = 0.1f;
    skinMaterial->SetVectorID(idSkinPosition, position);
    // A frame without elapsed time keeps the last velocity: dividing by it
    // would send an infinite one to the shader.
    if (frame > 0.0f)
    {
        const Vector3 v = (at - lastPivotPosition) / frame;
        smoothVelocity = Vector3::Slerp(smoothVelocity, v, frame * 20.0f);
        const float m = Vector2{smoothVelocity.x, smoothVelocity.y}.get_magnitude();
        // From here on x and y hold a unit direction and z the speed in the plane. A still slime
        // has a length of 0, and the test avoids dividing by it.
        if (m != 0.0f)
        {
            smoothVelocity.x /= m;
            smoothVelocity.y /= m;
        }
        smoothVelocity.z = m;
    }
    skinMaterial->SetVectorID(idSkinVelocity, WithW(pivot->InverseTransformVector(smoothVelocity), 0.0f));
    // Must come after the velocity above, which needs the previous frame's place; the resting
    // light below already uses the new one.
    lastPivotPosition = at;
    if (slime->resting)
    {
        // A resting slime is lit from a fixed world point, with a strength that follows depth: 0.1
        // at z = -1.52 and 1 at z = -0.03. Otherwise the light comes straight from above at full
        // strength.
        const Vector3 l = Vector3::NormalizeVector(Vector3{4.344f, 10.779f, -2.1f} - lastPivotPosition);
        skinMaterial->SetVectorID(idLight, WithW(l, Mathf::Lerp(0.1f, 1.0f, (at.z + 1.52f) / 1.49f)));
    }
    else
        skinMaterial->SetVectorID(idLight, Vector4{0.0f, 1.0f, 0.0f, 1.0f});
    const bool vertical = IsVerticalAxis();
    // The world axis is turned into the slime's own space, so the flattening keeps its world
    // direction while the slime rolls.
    const Vector3 stretch = Required(ownerTransform)->InverseTransformDirection(vertical ? Vector3::upVector : Vector3::rightVector);
    // The impact's stretch fades out with speed, reaching none at 10 units per second, where
    // smoothVelocity.z is the speed computed above.
    skinMaterial->SetVectorID(idSkinStretch, WithW(stretch, slime->impactValue * Mathf::SmoothStep(1.0f, 0.0f, smoothVelocity.z / 10.0f)));
    if (!slime->resting && Object::op_Implicit(innerRenderer) && slime->cluster)
        StepInnerLayer();
    StepThrobAndPop();
}

// Shows the inner layer only on a slime that leads its cluster or is alone, fading between the two
// states. The instance material is on the renderer during a fade, as the fade writes to it and
// must not touch the shared material.
void SlimeSkinModule::StepInnerLayer()
{
    const float want = Slime()->cluster->IsLeaderOrAlone(Slime()) ? 1.0f : 0.0f;
    // Runs on the change only. The renderer must be enabled for fading out as well as in, because
    // a hidden layer could not be seen fading.
    if (want != innerTarget)
    {
        innerTarget = want;
        innerRenderer->set_material(innerMaterial);
        innerRenderer->set_enabled(true);
    }
    const float n = Mathf::Lerp(innerBlend, innerTarget, Time::get_deltaTime() * 15.0f);
    // The shared material returns once the fade has crossed its end.
    if ((innerTarget == 1.0f && n >= 0.99f && innerBlend < 0.99f) || (innerTarget == 0.0f && n <= 0.01f && innerBlend > 0.01f))
    {
        innerRenderer->set_material(innerSharedMaterial);
        innerRenderer->set_enabled(innerTarget == 1.0f);
    }
    innerBlend = n;
    if (n != innerTarget)
    {
        Required(innerMaterial)->SetFloatID(idInnerA, n * innerBaseA);
        // The second value only dips to 80 percent of its base at a blend of 0, while the first
        // goes down to nothing.
        innerMaterial->SetFloatID(idInnerB, Mathf::Lerp(0.8f, 1.0f, innerBlend) * innerBaseB);
    }
    // Switches the layer back on if something else disabled the renderer while it should be
    // showing.
    if (innerTarget == 1.0f && !innerRenderer->get_enabled())
        innerRenderer->set_enabled(true);
}

// Writes the pivot's scale from the hover throb and from the pop that follows a hover. When both
// run, the pop writes last and decides the frame's scale. With both times negative the scale is
// left as it was.
void SlimeSkinModule::StepThrobAndPop()
{
    const float dt = Time::get_deltaTime();
    SlimeManager* m = Required(manager);
    if (throbTime >= 0.0f)
    {
        throbTime += dt;
        // Curve B bends the time and curve A gives the size at that bent time. The result is added
        // to the rest scale, so 0 means no change.
        const float a = CurveEvaluate(m->throbCurveA, CurveEvaluate(m->throbCurveB, throbTime)) + CurveEvaluate(m->popStartCurve, popTime);
        throbOffset = Vector3{a, a, throbOffset.z};
        pivot->set_localScale(Vector3{restLocalScale.x + a, restLocalScale.y + a, restLocalScale.z});
    }
    if (popTime >= 0.0f)
    {
        popTime += dt;
        // The leftover throb is faded out over the first quarter of the pop: with a duration of
        // 0.8 seconds it is gone after 0.2.
        const float w = Mathf::Lerp(1.0f, 0.0f, popTime / (popDuration * 0.25f));
        const Vector3 b = restLocalScale + throbOffset * w;
        const float c = CurveEvaluate(m->popCurve, popTime);
        // Kind 2 swells half as much in width as in height; the depth is left without any pop.
        pivot->set_localScale(Vector3{b.x + (Slime()->kind == 2 ? c * 0.5f : c), b.y + c, b.z});
        // The last sample, just past the curve's end, is written before the pop stops, so the
        // curve's end value decides the scale that remains.
        if (popTime > popDuration)
        {
            popTime = -1.0f;
            throbOffset = Vector3{};
        }
    }
}

// ---- SlimeTouchModule --------------------------------------------------------------------

void SlimeTouchModule::Ctor()
{
    touchRadius = 0.5f;
    flingImpulse = 500.0f;
    holdDelay = 2.0f;
    holdBlendTime = 1.5f;
}

void SlimeTouchModule::OnBeginHook()
{
    OwnerComponentModule<SlimeMonster>::OnBeginHook();
    // The list must exist before any touch is added or asked about, as HasTouch and AddTouch use
    // it directly.
    body = Required(CacheOwnerComponent())->body;
    touches = NewList<TouchRecord*>();
    // Kept squared for IsInside, which compares squared distances: a radius of 0.5 becomes 0.25. A
    // radius changed after this hook has no effect there.
    touchRadiusSq = touchRadius * touchRadius;
}

void SlimeTouchModule::OnUpdateHook()
{
    OwnerComponentModule<SlimeMonster>::OnUpdateHook();
    const float dt = Time::get_deltaTime();
    // Counts the time since the last pinch and stops just past 0.2 seconds; it is held at 0 for as
    // long as the pinch lasts.
    if (IsPinched())
        pinchReleaseTimer = 0.0f;
    else if (pinchReleaseTimer < 0.2f)
        pinchReleaseTimer += dt;
    // Moves at 10 per second, so going fully in or out of a pinch takes a tenth of a second.
    pinchBlend = Mathf::MoveTowards(pinchBlend, IsPinched() ? 1.0f : 0.0f, dt * 10.0f);
}

void SlimeTouchModule::OnUpdate3Hook()
{
    OwnerComponentModule<SlimeMonster>::OnUpdate3Hook();
    // The last centre is kept once the touches end, because BlendTowardCentre still needs a point
    // to ease away from while pinchBlend runs down.
    if (IsTouched())
        touchCentre = GetTouchCentre();
}

bool SlimeTouchModule::HasTouch() { return Required(touches.Get()) && touches.Count() > 0; }

// Judged by the earliest touch still in the list. If that one is lifted, the next takes its place
// with its own start time, and the answer can turn false again.
bool SlimeTouchModule::IsHeldLong()
{
    return IsTouched() && Time::get_time() - Required(touches.At(0))->startTime > TouchRecord::TapTime;
}

void SlimeTouchModule::AddTouch(TouchDragController* handle) { ListAdd(touches, Required(handle)->touch); }

// Ends one touch and decides what its release means: a quick repeated tap, a fling out of a pinch,
// or a plain let-go.
void SlimeTouchModule::RemoveTouch(TouchDragController* handle)
{
    TouchRecord* t = Required(handle)->touch;
    // Read before the touch leaves the list, since removing it could change the answer.
    const bool pinched = IsPinched();
    const float now = Time::get_time();
    // Tap counting compares release times. A second release within one and a half tap times calls
    // ReleaseAll, while a slower one starts the count again. Ending a pinch counts as a first tap,
    // so lifting one of its fingers cannot release everything by itself.
    if (pinched)
        tapCount = 1;
    else if (now - lastTapTime < TouchRecord::TapTime * 1.5f)
    {
        if (++tapCount > 1)
            Required(component)->ReleaseAll();
    }
    else
        tapCount = 1;
    lastTapTime = now;
    SlimeMonster* slime = Required(component);
    if (pinched)
    {
        // The vector runs from the lifted finger to the centre of the touches, so the slime flies
        // away from that finger. It has to be measured while the touch is still in the list.
        Vector3 d = GetOffset(t, GetTouchCentre());
        if (d.get_magnitude() > 0.1f)
        {
            // A fling ends the whole hold, so the remaining touches are dropped and dragging is
            // switched off before the push; otherwise the drag would work against it.
            ListClear(touches);
            if (Object::op_Implicit(slime->dragBehaviour))
                slime->dragBehaviour->set_enabled(false);
            // The further apart the fingers, the harder the fling: two touches 0.8 apart leave an
            // offset of 0.4, which at 500 gives an impulse of 200.
            Required(body)->AddForce(Vector2{d.x, d.y} * flingImpulse, VelmoEngine::ForceMode2D::Impulse);
        }
        else
            ListRemove(touches, t);
        return;
    }
    if (Object::op_Implicit(slime->dragBehaviour))
        slime->dragBehaviour->set_enabled(false);
    // In the unpinched case the drag is switched off first and then the touch goes, without any
    // push.
    ListRemove(touches, t);
}

// Measures to the collider's bounding box, not its exact outline. A point within the box has
// distance 0, and with the default radius a touch less than 0.5 outside it still counts.
bool SlimeTouchModule::IsInside(TouchRecord* touch)
{
    const Vector3 p = GetTouchPoint(touch);
    return Required(Required(component)->mainCollider)->get_bounds().SqrDistance(p) < touchRadiusSq;
}

// The touch is projected at the slime's own depth, so the offsets between it and the slime lie in
// the slime's plane.
Vector3 SlimeTouchModule::GetTouchPoint(TouchRecord* touch) { return TouchToWorldPointAtZ(touch, Required(ownerTransform)->get_position().z); }

Vector3 SlimeTouchModule::GetTouchCentre()
{
    if (!IsTouched())
        return Vector3{};
    Vector3 centre = GetTouchPoint(touches.At(0));
    // For two touches this is their midpoint. With more, later touches weigh more: three touches
    // count for a quarter, a quarter and a half, so the order of the list matters.
    for (int32_t i = 1; i < touches.Count(); ++i)
        centre = Vector3::Lerp(centre, GetTouchPoint(touches.At(i)), 0.5f);
    return centre;
}

// Points from the touch to the given point, and is zero when nothing touches the slime, so callers
// need no test of their own.
Vector3 SlimeTouchModule::GetOffset(TouchRecord* touch, Vector3 point) { return IsTouched() ? point - GetTouchPoint(touch) : Vector3{}; }

// Uses the touch added last, which is the newest finger on the slime.
Vector3 SlimeTouchModule::GetLastOffset(Vector3 point) { return IsTouched() ? GetOffset(touches.At(touches.Count() - 1), point) : Vector3{}; }

// Gives the point unchanged outside a pinch and the touch centre in a full one. As the blend moves
// gradually, the result does not jump when a pinch starts or ends.
Vector3 SlimeTouchModule::BlendTowardCentre(Vector3 v) { return Vector3::Lerp(v, touchCentre, pinchBlend); }

// ---- SlimeVoiceModule --------------------------------------------------------------------

void SlimeVoiceModule::OnBeginHook()
{
    OwnerComponentModule<SlimeMonster>::OnBeginHook();
    CacheOwnerComponent();
    ToyRoomContent* room = Required(ToyRoomView());
    ToyRoomAudioSet* set = ToyRoomSounds();
    audioSet = set && Object::op_Implicit(room) ? set : nullptr;
    if (!audioSet)
        RaiseNullReference();
    voiceEntry = audioSet->TakeKindEntry(voiceKind);
    // The set may have no entry for this kind. The slime is then mute, as PlayLoop and PlayOnce
    // return early without one.
    if (voiceEntry)
    {
        stretchSound = audioSet->stretchLoopSound;
        // The entry's serial shifts the note, so slimes with different serials sound different:
        // serial 3 with an offset of 2 gives 5 semitones. Every sound of this slime starts from
        // that pitch.
        pitch = NotePitchFromSemitones(static_cast<float>(voiceEntry->serial + semitoneOffset));
    }
    camera = Required(GameRootGet<WorldRoot>())->mainCamera;
}

void SlimeVoiceModule::UpdatePan()
{
    const int32_t frame = Time::get_frameCount();
    // Several sounds in one frame share one projection; the first call does the work.
    if (panFrame == frame)
        return;
    viewportPoint = Required(camera)->WorldToViewportPoint(Required(ownerTransform)->get_position());
    // Maps the screen's width to a gentle stereo range: the left edge gives -0.4, the middle 0 and
    // the right edge 0.4.
    pan = (viewportPoint.x - 0.5f) * 0.8f;
    panFrame = frame;
}

void SlimeVoiceModule::PlayLoop(LoopSoundAsset* sound, float volume, float pitchAdd)
{
    if (!voiceEntry)
        return;
    UpdatePan();
    // The running loop is passed in and the returned one stored, so repeated calls carry on one
    // loop rather than piling up new ones. It is one slot per slime, whichever sound is passed.
    stretchLoop = SoundPlayLoopFaded(sound, stretchLoop, pan, volume, pitch + pitchAdd);
}

void SlimeVoiceModule::PlayOnce(OneShotSoundAsset* sound, float volume, float pitchAdd)
{
    // One limit covers all the one-shot sounds of this slime: a sound asked within 0.1 seconds of
    // the last is dropped, not queued, which keeps a burst of bumps from stacking.
    if (!voiceEntry || !(Time::get_time() > lastOneShotTime + 0.1f))
        return;
    UpdatePan();
    SoundPlay(sound, pan, volume, pitch + pitchAdd);
    lastOneShotTime = Time::get_time();
}

void SlimeVoiceModule::PlayStretch(TugRecord* record)
{
    // Volume and pitch both rise with the pull: a pull of 0.5 plays at volume 0.15 with 0.125
    // added to the pitch.
    const float x = Required(record)->tugPull;
    PlayLoop(stretchSound, x * 0.3f, x * 0.25f);
}

// ---- SlimeFaceModule ---------------------------------------------------------------------

void SlimeFaceModule::Ctor()
{
    // Starting as touched makes the first untouched step count as a release, so that reaction
    // curve plays once at the start.
    wasTouched = true;
    expression = expressionTarget = 1.0f;
}

void SlimeFaceModule::OnBeginHook()
{
    SlimeMonsterModule::OnBeginHook();
    CacheOwnerComponent();
    // Outside play nothing below is set up, and Cache makes no instances either.
    if (!VelmoEngine::Application::get_isPlaying())
        return;
    idColourA = slime_modules_local::PropertyId(kColourA);
    idColourB = slime_modules_local::PropertyId(kColourB);
    // The set may already exist, made by Cache on an earlier request. Replacing it would lose
    // track of the instances handed out so far.
    if (!materialCache)
        materialCache = MaterialInstanceSet::New();
    manager = RoomManager();
}

void SlimeFaceModule::OnDeferredStartHook()
{
    SlimeMonsterModule::OnDeferredStartHook();
    // Takes over whatever expression was set since construction as the resting goal; otherwise
    // Step would pull it back toward the old target.
    expressionTarget = expression;
}

void SlimeFaceModule::OnUpdateHook()
{
    SlimeMonsterModule::OnUpdateHook();
    Step();
}

void SlimeFaceModule::Step()
{
    const float dt = Time::get_deltaTime();
    SlimeManager* m = Required(manager);
    const bool touched = Required(Slime()->touchModule)->HasTouch();
    // Reacts to the change, not the state: each touch or release starts its own curve from 0,
    // cutting off a reaction still in progress.
    if (touched != wasTouched)
    {
        wasTouched = touched;
        reactionTime = 0.0f;
        reactionCurve = touched ? m->sharedCurveB : m->sharedCurveA;
        reactionDuration = touched ? m->sharedCurveBEnd : m->sharedCurveAEnd;
    }
    if (reactionTime >= 0.0f)
    {
        reactionTime += dt;
        // When the time passes the end it turns negative and the curve is no longer sampled, so
        // touchReaction keeps the value from that last sample.
        touchReaction = CurveEvaluate(reactionCurve, reactionTime);
        if (reactionTime > reactionDuration)
            reactionTime = -1.0f;
    }
    impactTime += dt;
    // The time runs on after an impact without being stopped, so the wobble comes to rest only if
    // the impact curve ends at 0.
    impactWobble = CurveEvaluate(m->impactCurve, impactTime) * impactStrength;
    expression = Mathf::Lerp(expression, expressionTarget, dt * 20.0f);
}

MaterialInstanceSet* SlimeFaceModule::Cache()
{
    // The monster instances its materials in its own begin, which runs
    // before its modules' begins: the cache is made on that first use.
    if (!materialCache && VelmoEngine::Application::get_isPlaying())
        materialCache = MaterialInstanceSet::New();
    return static_cast<MaterialInstanceSet*>(Required(materialCache));
}

VelmoEngine::Material* SlimeFaceModule::GetInstance(VelmoEngine::Material* shared)
{
    MaterialInstanceSet* cache = Cache();
    // A renderer already given its instance keeps it.
    if (Object::op_Implicit(cache->FindOriginal(shared)))
        return shared;
    return cache->GetInstance(shared);
}

void SlimeFaceModule::PaintInstance(VelmoEngine::Material* material)
{
    Required(material)->SetColorID(idColourA, pendingA);
    material->SetColorID(idColourB, pendingB);
}

// The colours are stored before the loop because PaintInstance reads them from the fields. The
// loop covers the instances the set holds at the time of the call.
void SlimeFaceModule::SetColours(VelmoEngine::Color a, VelmoEngine::Color b)
{
    MaterialInstanceSet* cache = Cache();
    pendingA = a;
    pendingB = b;
    for (int32_t i = 0; i < cache->Count(); ++i)
        PaintInstance(cache->InstanceAt(i));
}

// Gives each renderer below the root its own slime's copy of the material, so painting one slime
// leaves the others alone. Running it again over the same root changes nothing, as GetInstance
// returns an instance as it is.
void SlimeFaceModule::InstanceMaterials(Transform* root)
{
    XentraArrayRef<VelmoEngine::Renderer*> all = VelmoEngine::Generic::GetComponentsInChildren<VelmoEngine::Renderer>(Required(root)->get_gameObject());
    for (uint32_t i = 0; i < all.Length(); ++i)
    {
        VelmoEngine::Renderer* r = all.At(static_cast<int32_t>(i));
        r->set_sharedMaterial(GetInstance(r->get_sharedMaterial()));
    }
}

Vector2 SlimeFaceModule::GetShape()
{
    // The expression sets width and height: 0 gives 1.5 by 0.5, 0.25 gives 1.25 by 0.75, and 0.5
    // gives 1 by 1.
    Vector2 v{Mathf::Lerp(1.5f, 1.0f, expression * 2.0f), Mathf::Lerp(0.5f, 1.0f, expression * 2.0f)};
    SlimeMonster* slime = Slime();
    if (slime->kind != 2)
        return v;
    // A heavy impact draws the size along the skin's axis toward 1.1; a height of 1 with an impact
    // of 0.5 becomes 1.05.
    if (Required(slime->skinModule)->IsVerticalAxis())
        v.y = Mathf::Lerp(v.y, 1.1f, slime->impactValue);
    else
        v.x = Mathf::Lerp(v.x, 1.1f, slime->impactValue);
    // The smoothing advances by a frame's time on each call, so for kind 2 this should be asked
    // once a frame; further calls would speed it up. Other kinds get the unsmoothed value above.
    smoothedShape = Vector2::Lerp(smoothedShape, v, Time::get_deltaTime() * 20.0f);
    return smoothedShape;
}

// Starts the wobble over at the new strength, replacing an earlier impact instead of adding to it.
void SlimeFaceModule::Impact(float strength)
{
    impactStrength = strength;
    impactTime = 0.0f;
}

void SlimeFaceModule::SetSkinDown(Vector3 d) { Required(Slime()->skinModule)->SetDownDirection(d); }

// The skin's renderer stands for the whole face here, so an off-screen skin means the face counts
// as unseen.
bool SlimeFaceModule::IsFaceVisible() { return Required(Required(Slime()->skinModule)->skinRenderer)->get_isVisible(); }

void SlimeFaceModule::UpdateSuck(SuctionRecord* record)
{
    // Setting the target along with the value leaves Step's easing nothing to do, so the face
    // follows the suction curve exactly.
    expression = expressionTarget = CurveEvaluate(Required(manager)->suctionExpressionCurve, Required(record)->suctionTime);
}

void SlimeFaceModule::BeginTug(TugRecord* record)
{
    // The face drops at once and Step then eases it back to 1, which reads as a brief wince when
    // the tug starts.
    expression = 0.5f;
    expressionTarget = 1.0f;
}

// ---- SlimeStickModule --------------------------------------------------------------------

XentraArrayRef<VelmoEngine::ContactPoint2D> SlimeStickModule::contactBuffer;

void SlimeStickModule::Ctor()
{
    holdForce = 950.0f;
    releaseDistance = 1.0f;
    releaseImpulse = 20.0f;
    // One single-element buffer serves every slime, made by the first module constructed.
    // OnCollision reads it right after filling it, so the sharing holds as long as nothing keeps
    // the buffer's contents for later.
    if (!contactBuffer)
    {
        contactBuffer = XentraArrayRef<VelmoEngine::ContactPoint2D>{xentra_array_new(XentraClassOf<VelmoEngine::ContactPoint2D>::Get(), 1)};
        if (!contactBuffer)
            xentra_raise_out_of_memory();
    }
}

void SlimeStickModule::OnBeginHook()
{
    OwnerComponentModule<SlimeMonster>::OnBeginHook();
    VelmoEngine::FrictionJoint2D* joint = Required(Required(CacheOwnerComponent())->stickJoint);
    joint->set_enableCollision(true);
    // StickAt sets the anchor itself, so the joint must not work out one of its own.
    joint->set_autoConfigureConnectedAnchor(false);
    // A starting value that StickAt and Step replace with the computed force; the torque limit
    // below stays as set.
    joint->set_maxForce(1000.0f);
    joint->set_maxTorque(1000.0f);
}

void SlimeStickModule::OnUpdateHook()
{
    OwnerComponentModule<SlimeMonster>::OnUpdateHook();
    Step();
}

VelmoEngine::Vector2 SlimeStickModule::GetAnchor()
{
    // While stuck this is the contact point on the surface, otherwise the slime's own position, so
    // callers get a usable point in both states.
    if (isStuck)
        return Required(Required(component)->stickJoint)->get_connectedAnchor();
    const Vector3 p = Required(ownerTransform)->get_position();
    return Vector2{p.x, p.y};
}

Vector3 SlimeStickModule::GetPosition() { return Required(ownerTransform)->get_position(); }

void SlimeStickModule::OnCollision(VelmoEngine::Collision2D* collision)
{
    const int32_t layer = Required(Required(collision)->get_gameObject())->get_layer();
    // The mask has one bit per layer, so layer 3 is tested with the value 8. Contacts with other
    // layers do not make the slime stick.
    if ((stickLayers.get_value() & (1 << layer)) == 0)
        return;
    // Without a contact point there is nowhere to anchor, and the buffer would still hold an older
    // contact.
    if (collision->GetContacts(contactBuffer.Get()) < 1)
        return;
    StickAt(contactBuffer.At(0).get_point(), collision->get_relativeVelocity().get_magnitude());
}

// Anchors the slime at the point, with a grip taken from how fast it hit. Calling it while already
// stuck moves the anchor and takes the new grip.
void SlimeStickModule::StickAt(Vector2 point, float speed)
{
    SlimeMonster* slime = Required(component);
    isStuck = true;
    const Vector3 p = Required(ownerTransform)->get_position();
    // Points from the surface to the slime's centre. It is kept for the push in Step, since by the
    // time of release the slime may have been dragged sideways.
    releaseDirection = (Vector2{p.x, p.y} - point).get_normalized();
    // The hit's speed is removed so the slime stays where it landed instead of sliding or bouncing
    // off.
    Required(slime->body)->set_velocity(Vector2{});
    VelmoEngine::FrictionJoint2D* joint = Required(slime->stickJoint);
    joint->set_enabled(true);
    joint->set_connectedAnchor(point);
    initialForce = CurveEvaluate(impactForceCurve, speed);
    joint->set_maxForce(initialForce);
    Required(slime->faceModule)->SetSkinDown(Vector3{releaseDirection.x, releaseDirection.y, 0.0f});
}

void SlimeStickModule::Step()
{
    if (!isStuck)
        return;
    SlimeMonster* slime = Required(component);
    const Vector3 p = Required(ownerTransform)->get_position();
    const float d = Vector2::Distance(Required(slime->stickJoint)->get_connectedAnchor(), Vector2{p.x, p.y});
    // Pulled far enough from its anchor, the slime lets go. Release comes first, so the joint is
    // already off when the impulse pushes the slime away from the surface.
    if (d >= releaseDistance)
    {
        Release();
        Required(slime->body)->AddForce(releaseDirection * releaseImpulse, VelmoEngine::ForceMode2D::Impulse);
        return;
    }
    // The curve over the distance chooses between the steady hold and the impact's grip: with 950
    // and 500, a curve value of 0.5 allows a force of 725.
    slime->stickJoint->set_maxForce(Mathf::Lerp(holdForce, initialForce, CurveEvaluate(pullForceCurve, d)));
}

// Clearing the flag stops Step from working and makes GetAnchor follow the slime again. The
// release direction is kept, as Step still uses it for its push after this returns.
void SlimeStickModule::Release()
{
    SlimeMonster* slime = Required(component);
    Required(slime->stickJoint)->set_enabled(false);
    Required(slime->faceModule)->SetSkinDown(Vector3::upVector);
    isStuck = false;
}

// ---- registration ------------------------------------------------------------------------

void RegisterSlimeModuleClasses(XentraImage* image)
{
    // Marks values that belong to a running slime, so they are not saved with it. The tuning
    // values and curves are registered without these flags.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kModuleHookSlot;
    const uint16_t serializable = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    // The shared base classes are registered first and the modules built on them afterwards; a new
    // module has to come after its base.
    OwnerComponentModule<SlimeMonster>::RegisterClass(image, "OwnerComponentModule`1<SlimeMonster>");
    XentraClassBuilder<SlimeMonsterModule, OwnerComponentModule<SlimeMonster> >(image, "", "SlimeMonsterModule", serializable)
        .Method("BeginSuck", &SlimeMonsterModule::BeginSuck, slot)
        .Method("UpdateSuck", &SlimeMonsterModule::UpdateSuck, slot)
        .Method("EndSuck", &SlimeMonsterModule::EndSuck, slot)
        .Method("BeginTug", &SlimeMonsterModule::BeginTug, slot)
        .Method("UpdateTug", &SlimeMonsterModule::UpdateTug, slot)
        .Method("EndTug", &SlimeMonsterModule::EndTug, slot)
        .Method("SetResting", &SlimeMonsterModule::SetResting, slot)
        .Method("BeginHover", &SlimeMonsterModule::BeginHover, slot)
        .Method("UpdateHover", &SlimeMonsterModule::UpdateHover, slot)
        .Method("EndHover", &SlimeMonsterModule::EndHover, slot);
    using S = SlimeSkinModule;
    XentraClassBuilder<S, SlimeMonsterModule>(image, "", "SlimeSkinModule", serializable)
        .Field("skinRenderer", &S::skinRenderer)
        .Field("innerRenderer", &S::innerRenderer)
        .Field("skinMaterial", &S::skinMaterial, state)
        .Field("pivot", &S::pivot, state)
        .Field("manager", &S::manager, state)
        .Field("wobbleCurve", &S::wobbleCurve)
        .Field("pulseCurve", &S::pulseCurve)
        .Field("suctionCurve", &S::suctionCurve)
        .Field("suctionShapeCurve", &S::suctionShapeCurve)
        .Field("springStiffness", &S::springStiffness)
        .Field("springDamping", &S::springDamping)
        .Field("springVelocity", &S::springVelocity, state)
        .Field("restLocalPosition", &S::restLocalPosition, state)
        .Field("restLocalScale", &S::restLocalScale, state)
        .Field("suctionOffset", &S::suctionOffset, state)
        .Field("springPosition", &S::springPosition, state)
        .Field("lastPivotPosition", &S::lastPivotPosition, state)
        .Field("smoothVelocity", &S::smoothVelocity, state)
        .Field("kickTarget", &S::kickTarget, state)
        .Field("kick", &S::kick, state)
        .Field("wobbleValue", &S::wobbleValue, state)
        .Field("wobbleTime", &S::wobbleTime, state)
        .Field("suctionTarget", &S::suctionTarget, state)
        .Field("suctionBlend", &S::suctionBlend, state)
        .Field("suctionTimer", &S::suctionTimer, state)
        .Field("isSucked", &S::isSucked, state)
        .Field("downDirection", &S::downDirection, state)
        .Field("stretchAxis", &S::stretchAxis, state)
        .Field("stretchPresence", &S::stretchPresence, state)
        .Field("idSkinPosition", &S::idSkinPosition, state)
        .Field("idSkinVelocity", &S::idSkinVelocity, state)
        .Field("idSkinStretch", &S::idSkinStretch, state)
        .Field("innerBlend", &S::innerBlend, state)
        .Field("innerTarget", &S::innerTarget, state)
        .Field("innerMaterial", &S::innerMaterial, state)
        .Field("innerSharedMaterial", &S::innerSharedMaterial, state)
        .Field("idInnerA", &S::idInnerA, state)
        .Field("idInnerB", &S::idInnerB, state)
        .Field("idDepthMode", &S::idDepthMode, state)
        .Field("idLight", &S::idLight, state)
        .Field("innerBaseB", &S::innerBaseB, state)
        .Field("innerBaseA", &S::innerBaseA, state)
        .Field("throbTime", &S::throbTime, state)
        .Field("throbOffset", &S::throbOffset, state)
        .Field("popTime", &S::popTime, state)
        .Field("popDuration", &S::popDuration, state)
        .Field("morphValue", &S::morphValue, state)
        .Field("morphTime", &S::morphTime, state)
        .Constructor(&S::Ctor)
        .Method("OnBeginHook", &S::OnBeginHook, slot)
        .Method("OnDeferredStartHook", &S::OnDeferredStartHook, slot)
        .Method("OnUpdateHook", &S::OnUpdateHook, slot)
        .Method("BeginSuck", &S::BeginSuck, slot)
        .Method("UpdateSuck", &S::UpdateSuck, slot)
        .Method("EndSuck", &S::EndSuck, slot)
        .Method("SetResting", &S::SetResting, slot)
        .Method("BeginHover", &S::BeginHover, slot)
        .Method("EndHover", &S::EndHover, slot)
        .Method("ApplyKeywords", &S::ApplyKeywords)
        .Method("IsVerticalAxis", &S::IsVerticalAxis)
        .Method("SetDownDirection", &S::SetDownDirection)
        .Method("Kick", &S::Kick)
        .Method("GetSuctionOffset", &S::GetSuctionOffset);
    using T = SlimeTouchModule;
    // Touch, voice and stick modules sit directly on the owner module and so have none of the
    // suction, tug, hover or resting hooks; only the skin and face modules get those.
    XentraClassBuilder<T, OwnerComponentModule<SlimeMonster> >(image, "", "SlimeTouchModule", serializable)
        .Field("touchRadius", &T::touchRadius)
        .Field("touchRadiusSq", &T::touchRadiusSq, state)
        .Field("flingImpulse", &T::flingImpulse)
        .Field("holdDelay", &T::holdDelay)
        .Field("holdBlendTime", &T::holdBlendTime)
        .Field("touches", &T::touches, state)
        .Field("body", &T::body, state)
        .Field("pinchReleaseTimer", &T::pinchReleaseTimer, state)
        .Field("tapCount", &T::tapCount, state)
        .Field("lastTapTime", &T::lastTapTime, state)
        .Field("touchCentre", &T::touchCentre, state)
        .Field("pinchBlend", &T::pinchBlend, state)
        .Constructor(&T::Ctor)
        .Method("OnBeginHook", &T::OnBeginHook, slot)
        .Method("OnUpdateHook", &T::OnUpdateHook, slot)
        .Method("OnUpdate3Hook", &T::OnUpdate3Hook, slot)
        .Method("IsTouched", &T::IsTouched)
        .Method("HasTouch", &T::HasTouch)
        .Method("IsPinched", &T::IsPinched)
        .Method("IsHeldLong", &T::IsHeldLong)
        .Method("AddTouch", &T::AddTouch)
        .Method("MoveTouch", &T::MoveTouch)
        .Method("RemoveTouch", &T::RemoveTouch)
        .Method("IsInside", &T::IsInside)
        .Method("GetTouchCentre", &T::GetTouchCentre)
        .Method("BlendTowardCentre", &T::BlendTowardCentre);
    using V = SlimeVoiceModule;
    XentraClassBuilder<V, OwnerComponentModule<SlimeMonster> >(image, "", "SlimeVoiceModule", serializable)
        .Field("voiceKind", &V::voiceKind)
        .Field("semitoneOffset", &V::semitoneOffset)
        .Field("stretchSound", &V::stretchSound, state)
        .Field("stretchLoop", &V::stretchLoop, state)
        .Field("audioSet", &V::audioSet, state)
        .Field("voiceEntry", &V::voiceEntry, state)
        .Field("camera", &V::camera, state)
        .Field("panFrame", &V::panFrame, state)
        .Field("viewportPoint", &V::viewportPoint, state)
        .Field("pan", &V::pan, state)
        .Field("lastOneShotTime", &V::lastOneShotTime, state)
        .Field("pitch", &V::pitch, state)
        .Method("OnBeginHook", &V::OnBeginHook, slot)
        .Method("UpdatePan", &V::UpdatePan)
        .Method("PlayLoop", &V::PlayLoop)
        .Method("PlayOnce", &V::PlayOnce)
        .Method("PlayStretch", &V::PlayStretch)
        .Method("NotifyHeld", &V::NotifyHeld);
    using F = SlimeFaceModule;
    XentraClassBuilder<F, SlimeMonsterModule>(image, "", "SlimeFaceModule", serializable)
        .Field("materialCache", &F::materialCache, state)
        .Field("idColourA", &F::idColourA, state)
        .Field("idColourB", &F::idColourB, state)
        .Field("manager", &F::manager, state)
        .Field("wasTouched", &F::wasTouched, state)
        .Field("reactionTime", &F::reactionTime, state)
        .Field("impactTime", &F::impactTime, state)
        .Field("touchReaction", &F::touchReaction, state)
        .Field("impactWobble", &F::impactWobble, state)
        .Field("impactStrength", &F::impactStrength, state)
        .Field("reactionCurve", &F::reactionCurve, state)
        .Field("reactionDuration", &F::reactionDuration, state)
        .Field("expression", &F::expression, state)
        .Field("expressionTarget", &F::expressionTarget, state)
        .Field("smoothedShape", &F::smoothedShape, state)
        .Field("pendingA", &F::pendingA, state)
        .Field("pendingB", &F::pendingB, state)
        .Constructor(&F::Ctor)
        .Method("OnBeginHook", &F::OnBeginHook, slot)
        .Method("OnDeferredStartHook", &F::OnDeferredStartHook, slot)
        .Method("OnUpdateHook", &F::OnUpdateHook, slot)
        .Method("UpdateSuck", &F::UpdateSuck, slot)
        .Method("EndSuck", &F::EndSuck, slot)
        .Method("BeginTug", &F::BeginTug, slot)
        .Method("SetColours", &F::SetColours)
        .Method("InstanceMaterials", &F::InstanceMaterials)
        .Method("GetGlow", &F::GetGlow)
        .Method("GetExpression", &F::GetExpression)
        .Method("GetShape", &F::GetShape)
        .Method("Impact", &F::Impact)
        .Method("SetSkinDown", &F::SetSkinDown)
        .Method("IsFaceVisible", &F::IsFaceVisible);
    using K = SlimeStickModule;
    // The contact buffer belongs to the class rather than to one slime, so it is registered as a
    // static field.
    XentraClassBuilder<K, OwnerComponentModule<SlimeMonster> >(image, "", "SlimeStickModule", serializable)
        .Field("stickLayers", &K::stickLayers)
        .Field("impactForceCurve", &K::impactForceCurve)
        .Field("pullForceCurve", &K::pullForceCurve)
        .Field("holdForce", &K::holdForce)
        .Field("releaseDistance", &K::releaseDistance)
        .Field("releaseImpulse", &K::releaseImpulse)
        .Field("isStuck", &K::isStuck, state)
        .Field("initialForce", &K::initialForce, state)
        .Field("releaseDirection", &K::releaseDirection, state)
        .StaticField("contactBuffer", &K::contactBuffer, kXentraFieldPrivate)
        .Constructor(&K::Ctor)
        .Method("OnBeginHook", &K::OnBeginHook, slot)
        .Method("OnUpdateHook", &K::OnUpdateHook, slot)
        .Method("IsStuck", &K::IsStuck)
        .Method("GetAnchor", &K::GetAnchor)
        .Method("OnCollision", &K::OnCollision)
        .Method("StickAt", &K::StickAt)
        .Method("Release", &K::Release);
}
} // namespace Game
