/*
 * Runs the items a player drags around the activity room, and the area that owns them. The area
 * turns its entry list into configured items and plain obstacles, throws the items in from a
 * launcher, and hands new touches to whichever item was hit. Each frame an item takes either a
 * spring-driven drag step or a free coasting and falling step, has the area push it clear of
 * larger neighbours, then applies tilt, launch and consume on top, in that order, because later
 * stages overwrite earlier ones. The fill module counts poured units and eases its visible level
 * toward that count. The area's SetUp and the items' begin hooks must run before a launch, since
 * they supply the sizes, base scale and area reference the update relies on. The last function
 * registers the classes, fields and methods by name with the runtime.
 */
#include "Managed/Game/ActivityRoom/StackingItems.h"

#include <algorithm>
#include <cmath>

#include "Managed/Game/ActivityRoom/ActivityRoomContent.h"
#include "Managed/Game/ActivityRoom/CreatureTrio.h"
#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/DropShadows.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/GameMath.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Mesh.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Color32;
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::ParticleSystem;
using VelmoEngine::Quaternion;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

namespace
{
namespace stacking_items_local
{
float Dt() { return VelmoEngine::Time::get_deltaTime(); }
float Now() { return VelmoEngine::Time::get_time(); }
bool Alive(Object* o) { return Object::op_Implicit(o); }
float Sample(VelmoEngine::AnimationCurve* curve, float t) { return VelmoEngine::CurveMembers::Evaluate(Required(curve), t); }
} // namespace stacking_items_local
// Drops the height so that distances, pushes and spring steps work in the horizontal plane only.
Vector3 Flat(Vector3 v) { return {v.x, 0.0f, v.z}; }
float FlatDistance(Vector3 a, Vector3 b) { return Flat(a - b).get_magnitude(); }
const Vector3 kUp = {0.0f, 1.0f, 0.0f};

// Null when there is no world root or its camera is no longer alive, so callers must test the
// result.
VelmoEngine::Camera* RootCamera()
{
    WorldRoot* root = GameRootGet<WorldRoot>();
    return root && stacking_items_local::Alive(root->mainCamera) ? root->mainCamera : nullptr;
}

// Falls back to 0 when there is no camera to measure the point against, so a sound can still play.
float PanAt(Vector3 point)
{
    VelmoEngine::Camera* camera = RootCamera();
    return camera ? SoundPanFromWorldPoint(camera, point) : 0.0f;
}

namespace stacking_items_local
{
// Null until the room parts can be reached, which is why callers test the result before picking a
// sound from it.
StackingItemSounds* Sounds()
{
    StackingRoomParts* parts = StackingPartsGet();
    return parts ? parts->sounds : nullptr;
}
} // namespace stacking_items_local
} // namespace

StackingRoomParts* StackingPartsGet()
{
    ActivityRoomContent* content = ActivityRoomContentGet();
    return content ? content->stackingParts : nullptr;
}

// Picks a landing spot 4 to 4.5 units from the centre, 30 to 85 degrees off the +z direction. With
// the centre at the origin, r = 4 and 30 degrees give x = 2 and z = 3.46.
Vector3 StackingThrowPoint(Vector3 centre)
{
    const float r = VelmoEngine::Random::Range(4.0f, 4.5f);
    // One draw after the other: the operands of * are evaluated in no fixed
    // order, and each compiler would draw them in its own.
    const float angle = VelmoEngine::Random::Range(30.0f, 85.0f);
    // The angle is measured from +z, hence sine for x and cosine for z below. The factor from
    // RandomSignBiased decides the side.
    const float a = angle * RandomSignBiased() * Mathf::Deg2Rad;
    Vector3 p = centre + Vector3{r * std::sin(a), 0.0f, r * std::cos(a)};
    // The limit is on world x, not on the offset from the centre, and it can bring the point
    // nearer than r: around the origin, r = 4.5 at 85 degrees gives x = 4.48, cut to 3, while z
    // stays 0.39.
    p.x = Mathf::Clamp(p.x, -3.0f, 3.0f);
    return p;
}

// ---- the fill module -----------------------------------------------------------------------

void ItemFillModule::OnBeginHook()
{
    BehaviourModule::OnBeginHook();
    // A material that is already set is kept. Without a live pivot or renderer it stays null, and
    // AddUnit then counts without colouring.
    if (!material && stacking_items_local::Alive(pivot))
    {
        VelmoEngine::Renderer* renderer = VelmoEngine::Generic::GetComponentInChildren<VelmoEngine::Renderer>(pivot);
        if (stacking_items_local::Alive(renderer))
            material = renderer->get_material();
    }
    // ApplyEntry may have captured and adjusted the base pose already. Capturing again here would
    // throw away its height and width.
    if (!captured)
        Capture();
}

// Stores the pivot's live local pose as the base that OnUpdateHook scales and offsets. It has to
// run before that hook has posed the pivot, or an already scaled pose would become the new base.
void ItemFillModule::Capture()
{
    Transform* p = Required(pivot);
    pivotBaseScale = p->get_localScale();
    pivotBasePosition = p->get_localPosition();
    captured = true;
}

// Recaptures first so that the width factor multiplies the pivot's current scale rather than an
// earlier adjusted base. Only x and z widen: a scale of (1, 1, 1) with a factor of 1.2 becomes
// (1.2, 1, 1.2). The height replaces the base y outright.
void ItemFillModule::ApplyEntry(float height, float widthScale)
{
    Capture();
    pivotBasePosition.y = height;
    pivotBaseScale.x *= widthScale;
    pivotBaseScale.z *= widthScale;
}

// The count is not capped here; OnUpdateHook clamps the ratio instead. With a capacity of 3 and a
// count of 5, two units can be consumed before the level starts to sink. The newest colour
// replaces the previous one for the whole fill.
void ItemFillModule::AddUnit(Color32 colour)
{
    ++count;
    if (stacking_items_local::Alive(material))
        material->set_color(Color32::op_ImplicitToColor(colour));
}

// Stops at zero, so consuming from an empty item changes nothing.
void ItemFillModule::ConsumeOne() { count = std::max(0, count - 1); }

// Poses the fill from the owner's tilt and the current level, then moves the level toward the
// count. The pose therefore uses the fullness reached on the previous frame.
void ItemFillModule::OnUpdateHook()
{
    BehaviourModule::OnUpdateHook();
    Transform* p = Required(pivot);
    const float dt = stacking_items_local::Dt();
    // The surface turns back toward world up by a fraction per frame, so it lags behind a tilting
    // owner and then levels out.
    p->set_up(Vector3::Lerp(p->get_up(), kUp, 10.0f * dt));
    const float a = Vector3::Angle(Required(ownerTransform)->get_up(), kUp);
    // The tilt curve changes width in x and z alone; the fullness curve then scales all three axes
    // together.
    const float w = stacking_items_local::Sample(widthByTilt, a);
    p->set_localScale(Vector3::Scale(pivotBaseScale, Vector3{w, 1.0f, w}) * stacking_items_local::Sample(scaleByFullness, fullness));
    // An empty fill sits at half its base position and a full one at the whole of it. With a base
    // y of 0.4 it starts at 0.2, reaches 0.3 at half fullness and 0.4 when full, before the tilt
    // lift is added.
    p->set_localPosition(Vector3::Lerp(pivotBasePosition * 0.5f, pivotBasePosition, fullness) + kUp * stacking_items_local::Sample(liftByTilt, a));
    // A capacity of zero or less counts as full, which also keeps the division away from zero.
    const float target = capacity > 0 ? Mathf::Clamp01(static_cast<float>(count) / static_cast<float>(capacity)) : 1.0f;
    // Covers a share of the remaining gap each frame: at dt = 0.02 the share is 0.2, so a jump
    // from 0 to 1 shows as 0.2, then 0.36. Poured units thus rise smoothly instead of popping.
    fullness = Mathf::Lerp(fullness, target, 10.0f * dt);
}

// ---- the item ------------------------------------------------------------------------------

void StackingItem::Ctor()
{
    landSoundTime = 0.1202273f;
    // A negative timer means no launch is running; UpdateLaunch and IsBusy both test for that.
    launchTimer = -1.0f;
    dragStiffness = 200.0f;
    dragDamping = 20.0f;
    tilt = kUp;
    tiltStiffness = 100.0f;
    tiltDamping = 10.0f;
    // The two parked values must agree: the flag is the goal, and the progress is how far
    // UpdateHover has come toward it, 1 being fully parked.
    parked = true;
    parkedProgress = 1.0f;
    sizeFactor = 1.0f;
}

// The fill is attached only with a live pivot, because its hooks require one. The consume module
// is obtained in every case, since IsBusy and StartConsume require it.
void StackingItem::OnInitHook()
{
    ModularBehaviour::OnInitHook();
    if (fill && stacking_items_local::Alive(fill->pivot))
        AttachModule(fill);
    if (parts)
        AttachModule(parts);
    GetOrAddModule(consume);
}

// The first part is the one Setup gives the entry's mesh and measures. Null when the item has no
// parts.
Transform* StackingItem::FirstPart()
{
    if (!parts || !parts->parts || parts->parts.Length() == 0)
        return nullptr;
    return static_cast<Transform*>(Required(parts->parts.At(0))->get_transform());
}

// Pour uses this part's position as the place where drops appear. It is the same as the first part
// when there is just one.
Transform* StackingItem::LastPart()
{
    if (!parts || !parts->parts || parts->parts.Length() == 0)
        return nullptr;
    return static_cast<Transform*>(Required(parts->parts.At(static_cast<int32_t>(parts->parts.Length()) - 1))->get_transform());
}

// Fits a shared item to one entry: capacity, mesh, fill shape, collider and the sizes derived from
// them. The order matters, because each measurement reads what the earlier steps changed.
void StackingItem::Setup(StackingItemEntry* entry)
{
    Required(entry);
    ItemFillModule* f = Required(fill);
    f->capacity = entry->capacity;
    Transform* first = FirstPart();
    // The mesh is swapped before any bounds are read, otherwise the collider and radius would be
    // sized for the previous mesh.
    if (stacking_items_local::Alive(entry->mesh) && first)
    {
        VelmoEngine::MeshFilter* filter = VelmoEngine::Generic::GetComponentInChildren<VelmoEngine::MeshFilter>(first);
        if (stacking_items_local::Alive(filter))
            filter->set_sharedMesh(entry->mesh);
    }
    f->ApplyEntry(entry->pivotHeight, entry->widthScale);
    VelmoEngine::Collider* collider = Required(hitCollider);
    VelmoEngine::Renderer* renderer = first ? VelmoEngine::Generic::GetComponentInChildren<VelmoEngine::Renderer>(first) : nullptr;
    // Measured from the first part's renderer when there is one, else from the collider as it
    // stands.
    VelmoEngine::Bounds bounds = stacking_items_local::Alive(renderer) ? renderer->get_bounds() : collider->get_bounds();
    // Only a box collider can be resized to the bounds; other collider types keep their own shape.
    if (stacking_items_local::Alive(renderer) && xentra_object_isinst(collider, XentraClassBinding<VelmoEngine::BoxCollider>::klass))
    {
        // Fitted to the first part, in the collider's own space.
        Transform* t = Transform::Of(collider);
        auto* box = static_cast<VelmoEngine::BoxCollider*>(collider);
        box->set_center(t->InverseTransformPoint(bounds.center));
        // Going into the collider's space can turn components negative when it is rotated or
        // mirrored, so the absolute values are used as the size.
        const Vector3 size = t->InverseTransformVector(bounds.get_size());
        box->set_size({std::fabs(size.x), std::fabs(size.y), std::fabs(size.z)});
    }
    // Read after the box is fitted, so it is half the fitted width. A collider 1 unit wide gives a
    // radius of 0.5 and a shadow span of 1.5.
    radius = collider->get_bounds().extents.x;
    // Makes the hover curve relative to the item's height: for an item 2 units tall, a curve value
    // of 1 lifts it by 2.2.
    hoverScale = 1.1f * bounds.get_size().y;
    shadowSpan = 3.0f * radius;
    pitchSemitones = entry->pitchSemitones;
    sizeFactor = entry->widthScale;
}

// Takes the references and rest values that the update needs, and creates the item's own particle
// instance. The base scale is read here, before a launch starts from a flattened one.
void StackingItem::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    ActivityRoomContent* content = ActivityRoomContentRequire();
    area = content->stackingArea;
    StackingRoomParts* room = Required(content->stackingParts);
    Transform* centre = Required(room->areaCentre);
    homePosition = centre->get_position();
    // The plane takes its normal from the area centre. Later grabs and hit tests move it to the
    // touched point but keep this normal.
    dragPlane.Ctor(centre->get_up(), homePosition);
    Transform* t = Transform::Of(this);
    baseScale = t->get_localScale();
    tilt = kUp;
    releasePosition = t->get_position();
    previousPosition = releasePosition;
    hoverDuration = CurveGetEndTime(hoverHeightCurve);
    // An item without parts begins fully raised and awake, with hover already at its end so that
    // no rise is played.
    if (!parts || !parts->parts || parts->parts.Length() == 0)
    {
        hover = hoverDuration;
        parked = false;
    }
    if (stacking_items_local::Alive(room->pourPrefab) && fill && stacking_items_local::Alive(fill->pivot))
    {
        pourParticles = VelmoEngine::Generic::Instantiate(room->pourPrefab, fill->pivot->get_position(), Quaternion::get_identity());
        // Kept inactive until UpdatePourParticles sees the item more than half full.
        if (stacking_items_local::Alive(pourParticles))
            VelmoEngine::Generic::GameObjectOf(pourParticles)->SetActive(false);
    }
    launchDuration = CurveGetEndTime(launchMoveCurve);
}

// The order of the steps is fixed. Hover comes first because the movement steps read its progress
// and offset, and the launch comes after the wobble because it overwrites position and rotation
// while it runs.
void StackingItem::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    UpdatePourParticles();
    UpdateHover();
    Transform* t = Transform::Of(this);
    bool landed = false;
    Vector3 p = touch ? DraggedStep(t->get_position()) : FreeStep(t->get_position(), &landed);
    // Both steps work out y afresh, so adding the hover offset every frame does not build up. It
    // is added after the separation, which changes x and z only.
    p = Required(area)->Separate(this, p) + hoverOffset;
    t->set_position(p);
    // Reported with the final position, after separation and hover, so listeners get the place
    // where the item really is.
    if (landed)
        StackingItemArea::ReportLanding(p);
    Wobble(p);
    UpdateLaunch();
    UpdateConsume();
}

// Keeps the emitter 0.1 above the fill along the fill's own up direction. It is switched on only
// above half fullness and while the consume visual still has some height; with no visual it is
// stopped.
void StackingItem::UpdatePourParticles()
{
    if (!stacking_items_local::Alive(pourParticles) || !fill || !stacking_items_local::Alive(fill->pivot))
        return;
    Transform* pivot = fill->pivot;
    Transform* pt = Transform::Of(pourParticles);
    const Vector3 up = pivot->get_up();
    pt->set_position(pivot->get_position() + up * 0.1f);
    pt->set_forward(up);
    Transform* visual = ConsumeVisual();
    if (fill->fullness > 0.5f && stacking_items_local::Alive(visual) && visual->get_localScale().y > 0.05f)
        VelmoEngine::Generic::GameObjectOf(pourParticles)->SetActive(true);
    else
        pourParticles->StopAll();
}

// Moves hover, in seconds, toward 0 when parked or toward the curve's end when raised, so parking
// plays the same curves backwards.
void StackingItem::UpdateHover()
{
    hover = Mathf::MoveTowards(hover, parked ? 0.0f : hoverDuration, stacking_items_local::Dt());
    // With a duration of 0.5, a hover of 0.125 gives a progress of 0.75. A zero duration would
    // divide by zero, so the flag alone decides in that case.
    parkedProgress = hoverDuration > 0.0f ? 1.0f - hover / hoverDuration : (parked ? 1.0f : 0.0f);
    hoverOffset = kUp * (stacking_items_local::Sample(hoverHeightCurve, hover) * hoverScale);
    hoverTilt = Quaternion::AngleAxis(stacking_items_local::Sample(hoverTiltCurve, hover), Vector3{1.0f, 0.0f, 0.0f});
}

// Pulls the item toward the finger with a damped spring instead of placing it there, which gives
// the drag some weight. The height is set separately and takes no part in the spring.
Vector3 StackingItem::DraggedStep(Vector3 position)
{
    const float dt = stacking_items_local::Dt();
    VelmoEngine::Ray ray = TouchToWorldRay(touch);
    float enter = 0.0f;
    Vector3 point = dragPlane.Raycast(ray, &enter) ? ray.GetPoint(enter) + grabOffset : Vector3{};
    // The target itself is pushed out of obstacles first, so the spring does not keep pulling the
    // item into them. OnUpdateHook separates the resulting position once more.
    point = Required(area)->Separate(this, point);
    // The damping share is capped at 1: with a damping of 20, a slow frame of 0.06 s would give
    // 1.2 and reverse the velocity.
    velocity = velocity - velocity * std::min(1.0f, dt * dragDamping);
    // With a stiffness of 200 and dt = 0.02, a target 1 unit away adds 4 to the speed, and from
    // rest that moves the item by 0.08 in this frame.
    velocity = velocity + (point - position) * (dragStiffness * dt);
    const Vector3 step = Vector3::ClampMagnitude(velocity * dt, 20.0f);
    Vector3 p = position + Flat(step);
    // The lift curve gives a world height by time since the touch began. The maximum keeps the
    // item from dropping below the height at which it was grabbed.
    p.y = std::max(grabPosition.y, stacking_items_local::Sample(liftCurve, stacking_items_local::Now() - touch->startTime));
    return p;
}

// Lets an item without a finger coast to a stop while it falls from its release height to whatever
// is beneath it. It only ever sets landed to true, so the caller must start it as false.
Vector3 StackingItem::FreeStep(Vector3 position, bool* landed)
{
    const float dt = stacking_items_local::Dt();
    velocity.y = 0.0f;
    Vector3 p = position + Vector3::ClampMagnitude(velocity * dt, 20.0f);
    velocity = Vector3::Lerp(velocity, Vector3{}, 10.0f * dt);
    const float before = fallTime;
    fallTime += dt;
    // Queried at the home height, so the floor found is never below home.
    const float floor = Required(area)->FloorHeight(this, Vector3{p.x, homePosition.y, p.z});
    // A parked item rests at the home height and a raised one on the floor found; halfway through
    // parking it is midway between the two.
    const float rest = Mathf::Lerp(homePosition.y, floor, 1.0f - parkedProgress);
    // If the floor is higher than the release point, top equals rest and the item sits on the
    // floor at once, with no fall.
    const float top = std::max(releasePosition.y, rest);
    // The curve runs from the top at 1 to the rest height at 0. With rest 0 and top 2, a value of
    // 0.25 gives 0.5. Unclamped, so a curve that overshoots can carry the item past either end.
    p.y = Mathf::LerpUnclamped(rest, top, stacking_items_local::Sample(fallCurve, fallTime));
    // True just on the frame where the fall time crosses the landing time, so each fall sounds
    // once. Starting from 0 with frames of 0.016, that is the step from 0.112 to 0.128. EndDrag
    // restarts the clock.
    if (before <= landSoundTime && fallTime > landSoundTime && !parked)
    {
        PlaySound(stacking_items_local::Sounds() ? stacking_items_local::Sounds()->landSound : nullptr, PitchFromSemitones(pitchSemitones));
        *landed = true;
    }
    return p;
}

// Leans the item with a damped spring that chases this frame's movement, then blends toward the
// hover tilt as the item parks.
void StackingItem::Wobble(Vector3 position)
{
    const float dt = stacking_items_local::Dt();
    const Vector3 d = position - previousPosition;
    tiltVelocity = tiltVelocity - tiltVelocity * std::min(1.0f, dt * tiltDamping);
    tiltVelocity = Vector3::ClampMagnitude(tiltVelocity + (d - tilt) * (dt * tiltStiffness), 20.0f);
    tilt = tilt + Vector3::ClampMagnitude(tiltVelocity * dt, 20.0f);
    // Within 0.02 above the home height the lean fades out: 0.01 above, it is pulled halfway to
    // upright, and at or below home it is fully upright.
    tilt = Vector3::Lerp(tilt, kUp, 1.0f - Mathf::Clamp01((position.y - homePosition.y) / 0.02f));
    // The spring also acts on y. Resetting it to 1 leaves x and z as the whole lean, so the up
    // vector cannot reach zero length or point downward.
    tilt.y = 1.0f;
    Transform::Of(this)->set_up(Vector3::Lerp(tilt, hoverTilt * kUp, parkedProgress));
    previousPosition = position;
}

// While a launch runs, this replaces the pose that the free step and wobble have just set. Time is
// taken from the stored start time, and the timer mainly marks the launch as active.
void StackingItem::UpdateLaunch()
{
    if (launchTimer < 0.0f)
        return;
    Transform* t = Transform::Of(this);
    const float time = stacking_items_local::Now() - launchStartTime;
    launchTimer = time;
    // The curves run from the launcher at 1 to the target at 0. Height has a curve of its own, so
    // the arc can be shaped apart from the horizontal travel.
    Vector3 p = Vector3::LerpUnclamped(launchTo, launchFrom, stacking_items_local::Sample(launchMoveCurve, time));
    p.y = Mathf::LerpUnclamped(launchTo.y, launchFrom.y, stacking_items_local::Sample(launchHeightCurve, time));
    // Takes the hover offset out of the height between 0.4 and 0.45 s: at 0.425 s half of it is
    // subtracted, and before 0.4 s none.
    p = p - kUp * (hoverOffset.y * Mathf::Lerp(0.0f, 1.0f, (time - 0.4f) / 0.05f));
    t->set_position(p);
    t->set_rotation(hoverTilt * (Quaternion::AngleAxis(stacking_items_local::Sample(launchSpinCurve, time), launchAxis) * launchRotation));
    t->set_localScale(Vector3::LerpUnclamped(launchEndScale, launchStartScale, stacking_items_local::Sample(launchScaleCurve, time)));
    // The frame that passes the end is still posed, and only then is the launch closed. FreeStep
    // reads x and z from the transform, so it carries on from where the flight left the item.
    if (time > launchDuration)
        launchTimer = -1.0f;
}

// A tap removes one unit and ends this frame's handling. Otherwise the shadow is let go once
// consuming has finished and the visual has shrunk below 0.1 in world height.
void StackingItem::UpdateConsume()
{
    if (!consume)
        return;
    if (consume->TakeTapped())
    {
        Required(fill)->ConsumeOne();
        return;
    }
    Transform* visual = ConsumeVisual();
    if (consume->IsFinished() && shadow && stacking_items_local::Alive(visual) && visual->get_lossyScale().y < 0.1f)
    {
        shadow->PinPosition();
        // Dropping the reference lets the next Launch spawn a new shadow.
        shadow = nullptr;
    }
}

// A null sound plays nothing, so callers can pass the result of a failed lookup straight in. The
// pan follows the item's current position.
void StackingItem::PlaySound(OneShotSoundAsset* sound, float pitch)
{
    if (sound)
        SoundPlay(sound, PanAt(Transform::Of(this)->get_position()), -1.0f, pitch);
}

// Ties a touch to this item, wakes it if it was parked, and works out how far the item sits from
// the finger so that it does not jump when the drag starts.
void StackingItem::BeginDrag(TouchRecord* newTouch, Vector3 hitPoint)
{
    Required(newTouch);
    Transform* t = Transform::Of(this);
    grabPosition = t->get_position();
    StackingItemSounds* sounds = stacking_items_local::Sounds();
    const float pitch = PitchFromSemitones(pitchSemitones);
    // Tested before the flag is cleared below. Waking a parked item has its own sound and leaves
    // grabbedAwake unset, so EndDrag plays no drop sound for that grab.
    if (parked)
        PlaySound(sounds ? sounds->wakeSound : nullptr, pitch);
    else
    {
        grabbedAwake = true;
        // Quick repeated grabs sound at most once every 0.2 s.
        if (stacking_items_local::Now() - lastGrabSoundTime >= 0.2f)
        {
            lastGrabSoundTime = stacking_items_local::Now();
            PlaySound(sounds ? sounds->grabSound : nullptr, pitch);
        }
    }
    parked = false;
    touch = newTouch;
    // A claimed touch is skipped by OnTouches, so it cannot start a second drag.
    newTouch->claimed = true;
    newTouch->owner = this;
    // Moved to the height that was hit, so that later finger movement is projected at the depth
    // where the item was touched.
    dragPlane.Ctor(dragPlane.get_normal(), hitPoint);
    VelmoEngine::Ray ray = TouchToWorldRay(newTouch);
    float enter = 0.0f;
    const Vector3 dragPoint = dragPlane.Raycast(ray, &enter) ? ray.GetPoint(enter) : hitPoint;
    const Vector3 p = t->get_position();
    grabOffset = Vector3{p.x, homePosition.y, p.z} - dragPoint;
    // Along x the item centres itself under the finger, while along z it keeps its distance: an
    // item at z = 1 grabbed at z = 0.8 stays 0.2 ahead of the finger.
    grabOffset.x = 0.0f;
}

// Restarts the fall from the current position. SetEnabled also brings raised items here that no
// finger holds, and they begin a new fall from where they are.
void StackingItem::EndDrag()
{
    if (grabbedAwake)
    {
        grabbedAwake = false;
        // A tap of 0.1 s or less makes no drop sound.
        if (touch && stacking_items_local::Now() - touch->startTime > 0.1f)
            PlaySound(stacking_items_local::Sounds() ? stacking_items_local::Sounds()->dropSound : nullptr, PitchFromSemitones(pitchSemitones));
    }
    touch = nullptr;
    fallTime = 0.0f;
    releasePosition = Transform::Of(this)->get_position();
}

void StackingItem::EndDragIfEnded()
{
    if (touch && touch->phase == TouchRecord::kEnded)
        EndDrag();
}

// Starts the flight from the launcher to the target. OnBeginHook must have run before, since the
// area and the base scale come from it.
void StackingItem::Launch(Vector3 target)
{
    launchTimer = 0.0f;
    launchStartTime = stacking_items_local::Now();
    StackingRoomParts* room = Required(StackingPartsGet());
    launchFrom = Required(room->launcher)->get_position();
    // A zero vector stands for no target and is replaced by a random throw point around the home
    // position.
    if (target == Vector3{})
        target = StackingThrowPoint(homePosition);
    launchTo = target;
    launchRotation = Quaternion::get_identity();
    // Height begins at zero, so the item leaves the launcher flat and grows to its base scale
    // along the scale curve.
    launchStartScale = {baseScale.x, 0.0f, baseScale.z};
    launchEndScale = baseScale;
    const Vector3 direction = (launchTo - launchFrom).get_normalized();
    // A horizontal axis at right angles to the flight, so the item tumbles in the direction of
    // travel. Flying along +z gives the axis (1, 0, 0).
    launchAxis = Vector3{direction.z, 0.0f, -direction.x};
    // A shadow left from an earlier launch is reused; UpdateConsume clears the reference when the
    // shadow has been given up.
    if (!shadow)
    {
        shadow = DropShadowSpawn(get_gameObject(), 0, Vector3{2.1f * radius, 0.25f, 2.1f * radius}, 0.01f);
        if (shadow)
            shadow->SetFloorHeight(true, Required(room->areaCentre)->get_position().y);
    }
    // Runs one update at once so the item takes its launch pose now instead of showing at its old
    // place until the next frame.
    OnUpdateHook();
}

// Cancels a running launch, which would otherwise move the item away again. Release and previous
// positions follow, so the fall starts from the new height and the wobble does not read the jump
// as movement.
void StackingItem::SetPosition(Vector3 position)
{
    launchTimer = -1.0f;
    Transform::Of(this)->set_position(position);
    releasePosition = position;
    previousPosition = position;
}

void StackingItem::ResetItem()
{
    launchTimer = 0.0f;
    // Hover, flag and progress are set together so the item is down at once, without playing the
    // hover curve backwards.
    hover = 0.0f;
    parked = true;
    parkedProgress = 1.0f;
    if (fill)
        fill->Empty();
    if (stacking_items_local::Alive(pourParticles))
        pourParticles->StopAll();
    if (consume)
        consume->Reset();
}

// Also wakes the item, so UpdateHover raises it as though it had been grabbed.
void StackingItem::Fill()
{
    parked = false;
    Required(fill)->FillUp();
}

bool StackingItem::IsFull() { return Required(fill)->IsFull(); }

// The maximum corner of the collider's bounds: y is the top, while x and z belong to that corner
// and not to the centre.
Vector3 StackingItem::GetTop() { return Required(hitCollider)->get_bounds().get_max(); }

// Adds one unit of colour, with a drop and a sound. Ignored until the item has risen more than 90
// percent of the way: with a hover duration of 0.5, hover has to be past 0.45.
void StackingItem::Pour(Color32 colour)
{
    if (parkedProgress >= 0.1f)
        return;
    ItemFillModule* f = Required(fill);
    f->AddUnit(colour);
    StackingRoomParts* room = StackingPartsGet();
    ParticleSystem* drops = room ? room->pourDrops : nullptr;
    Transform* last = LastPart();
    if (stacking_items_local::Alive(drops) && last && stacking_items_local::Alive(f->pivot))
    {
        Transform* dt = Transform::Of(drops);
        // The drop system is shared by the whole room, so its place, rotation and colour are set
        // for this item before the one particle is emitted.
        dt->set_position(last->get_position() + f->pivot->get_up() * 0.1f);
        dt->set_rotation(f->pivot->get_rotation());
        drops->get_main().set_startColor(ParticleSystem::MinMaxGradient::op_ImplicitColor(Color32::op_ImplicitToColor(colour)));
        drops->Emit(1);
    }
    if (stacking_items_local::Now() - lastPourSoundTime >= 0.5f)
    {
        lastPourSoundTime = stacking_items_local::Now();
        // The pitch climbs from one semitone below to one above as the item fills. It follows the
        // eased fullness, so it trails the unit just added.
        PlaySound(stacking_items_local::Sounds() ? stacking_items_local::Sounds()->pourSound : nullptr, Mathf::Lerp(PitchFromSemitones(-1), PitchFromSemitones(1), f->fullness));
    }
}

// The module takes the opposite sense of the flag, hence the negation.
void StackingItem::StartConsume(Transform* target, bool touchMode) { Required(consume)->Begin(target, !touchMode); }

void StackingItem::FinishConsume() { Required(consume)->Finish(); }

Transform* StackingItem::ConsumeVisual() { return consume ? consume->visual : nullptr; }

Transform* StackingItem::ConsumeFillMarker() { return consume ? consume->fillMarker : nullptr; }

// Busy while dragged, while launching, or while the consume state is anything other than 0 or 4.
bool StackingItem::IsBusy()
{
    const int32_t consuming = Required(consume)->state;
    return IsDragged() || launchTimer >= 0.0f || (consuming != 0 && consuming != 4);
}

VelmoEngine::Component* StackingItem::GetFetchSource() { return Transform::Of(this); }

// The id of the creature that holds this item, found by comparing against all three. Zero when
// there is no trio or none of them holds it.
int32_t StackingItem::GetKind()
{
    ActivityRoomContent* content = ActivityRoomContentGet();
    CreatureTrio* trio = content ? content->creatureTrio : nullptr;
    if (!trio)
        return 0;
    for (TrioCreature* c : {trio->creature1, trio->creature2, trio->creature3})
        if (Object::op_Implicit(c) && c->item == static_cast<VelmoEngine::Component*>(this))
            return c->creatureId;
    return 0;
}

// Tests the collider's bounds, which can be larger than its shape. A hit also moves the drag plane
// to the touched point; a miss leaves the plane alone.
bool StackingItem::HitTest(TouchRecord* candidate)
{
    VelmoEngine::Ray ray = TouchToWorldRay(Required(candidate));
    float distance = 0.0f;
    VelmoEngine::Bounds bounds = Required(hitCollider)->get_bounds();
    if (!bounds.IntersectRayDistance(ray, &distance))
        return false;
    dragPlane.Ctor(dragPlane.get_normal(), ray.GetPoint(distance));
    return true;
}

// ---- the area ------------------------------------------------------------------------------

void StackingItemArea::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    SetUp();
}

// Extends the entry list with the launcher and the room's obstacles, then measures every entry.
// Each call appends the obstacles again, so it belongs in the begin hook and not in a later
// refresh.
void StackingItemArea::SetUp()
{
    if (!entries)
        entries = NewList<StackingItemEntry*>();
    StackingRoomParts* room = Required(StackingPartsGet());
    // Obstacles are entries without an item. They push items away in Separate, while loops that
    // act on items skip them.
    auto obstacle = [this](Transform* t) {
        StackingItemEntry* entry = xentra_new<StackingItemEntry>();
        entry->Ctor();
        entry->transform = t;
        ListAdd(entries, entry);
    };
    obstacle(room->launcher);
    for (uint32_t i = 0; room->obstacles && i < room->obstacles.Length(); ++i)
        obstacle(room->obstacles.At(static_cast<int32_t>(i)));
    centre = Required(room->areaCentre)->get_position();
    for (int32_t i = 0; i < entries.Count(); ++i)
    {
        StackingItemEntry* entry = entries.At(i);
        if (entry->item)
        {
            // Must come before the radius is read below, because it may resize the item's
            // collider.
            entry->item->Setup(entry);
            entry->transform = Transform::Of(entry->item);
            // The last item's layer wins, and OnTouches casts against this one layer, so items
            // have to share it to be touchable.
            itemLayer = entry->item->get_gameObject()->get_layer();
        }
        if (!stacking_items_local::Alive(entry->transform))
            continue;
        entry->collider = VelmoEngine::Generic::GetComponentInChildren<VelmoEngine::Collider>(entry->transform);
        // With no collider the radius is 0, and Separate then ignores the entry because it is not
        // larger than the item being moved.
        entry->radius = stacking_items_local::Alive(entry->collider) ? entry->collider->get_bounds().extents.x : 0.0f;
    }
}

StackingItemEntry* StackingItemArea::EntryOf(StackingItem* item)
{
    for (int32_t i = 0; entries && i < entries.Count(); ++i)
        if (entries.At(i)->item == item)
            return entries.At(i);
    return nullptr;
}

// Starts a drag for each new unclaimed touch that lands on an item, then ends the drags whose
// finger has lifted.
void StackingItemArea::OnTouches(XentraList* list)
{
    if (!enabled)
        return;
    XentraListRef<TouchRecord*> touches{list};
    for (int32_t t = 0; t < touches.Count(); ++t)
    {
        TouchRecord* touch = touches.At(t);
        if (touch->claimed || touch->phase != TouchRecord::kBegan)
            continue;
        VelmoEngine::RaycastHit hit{};
        // Casts a sphere of radius 0.5 instead of a thin ray, so a near miss still picks up an
        // item. The mask limits the hits to the item layer.
        if (!VelmoEngine::Physics::SphereCast(TouchToWorldRay(touch), 0.5f, &hit, 100.0f, 1 << itemLayer) || !hit.m_Collider)
            continue;
        for (int32_t i = entries.Count() - 1; i >= 0; --i)
        {
            StackingItemEntry* entry = entries.At(i);
            // A hit on a collider that belongs to no item leaves the touch unclaimed for other
            // handlers.
            if (entry->item && entry->collider == hit.m_Collider)
            {
                entry->item->BeginDrag(touch, hit.m_Point);
                break;
            }
        }
    }
    EndDrags(false);
}

void StackingItemArea::EndDrags(bool all)
{
    // Parked items are passed over rather than ending the walk: a raised
    // item listed before a parked one would otherwise keep its drag after
    // its finger has gone.
    for (int32_t i = entries.Count() - 1; i >= 0; --i)
    {
        StackingItem* item = entries.At(i)->item;
        if (!item || item->IsParked())
            continue;
        if (all)
            item->EndDrag();
        else
            item->EndDragIfEnded();
    }
}

// Pushes a position out of larger neighbours and then softly limits its distance from the centre.
// Height is left as it was, and parked items are not moved.
Vector3 StackingItemArea::Separate(StackingItem* item, Vector3 p)
{
    Required(item);
    if (item->IsParked())
        return p;
    for (int32_t i = entries.Count() - 1; i >= 0; --i)
    {
        StackingItemEntry* other = entries.At(i);
        // Only a strictly larger radius pushes, so a small item gives way to a big one and items
        // of equal size can overlap.
        if (other->item == item || other->radius <= item->radius || !stacking_items_local::Alive(other->transform))
            continue;
        Vector3 away = Flat(p - other->transform->get_position());
        const float d = away.get_magnitude();
        const float o = other->radius + item->radius - d;
        // For an actual overlap the blend has reached 1, so the push equals the overlap. Radii of
        // 0.8 and 0.5 at a distance of 1 overlap by 0.3, and the item moves out to 1.3.
        const float push = std::max(0.0f, o * Mathf::Lerp(0.5f, 1.0f, o + 1.0f));
        // Coinciding centres give no direction to push along and would divide by zero, so they are
        // left alone. Each push starts from the result of the one before.
        if (push > 0.0f && d > 0.0f)
            p = p + away * (push / d);
    }
    Vector3 offset = Flat(p - centre);
    const float length = offset.get_magnitude();
    if (length > 0.0f)
    {
        // Only the length of the offset is limited; scaling by the ratio keeps its direction.
        const Vector3 kept = offset * (SoftClamp(length, -42.0f, 5.0f, 0.1f) / length);
        p = Vector3{centre.x + kept.x, p.y, centre.z + kept.z};
    }
    return p;
}

// Finds the height an item should rest at: the highest of the given height, the tops of parked
// items beneath it, and the creatures' surface. Raised items do not count as support.
float StackingItemArea::FloorHeight(StackingItem* item, Vector3 p)
{
    Required(item);
    if (item->IsParked())
        return p.y;
    float height = p.y;
    const float ownBottom = Required(item->hitCollider)->get_bounds().get_min().y;
    for (int32_t i = 0; i < entries.Count(); ++i)
    {
        StackingItemEntry* other = entries.At(i);
        if (!other->item || other->item == item || !other->item->IsParked() || !stacking_items_local::Alive(other->collider))
            continue;
        // An item supports another only when the two overlap well: with both radii at 0.5, the
        // centres must be closer than 0.72.
        if (FlatDistance(p, other->transform->get_position()) >= 0.72f * (other->radius + item->radius))
            continue;
        VelmoEngine::Bounds b = other->collider->get_bounds();
        // Something whose bottom is level with or above this item's own bottom is not beneath it,
        // and must not lift it.
        if (b.get_min().y < ownBottom)
            height = std::max(height, b.get_max().y);
    }
    ActivityRoomContent* content = ActivityRoomContentGet();
    if (content && content->creatureTrio)
        height = std::max(height, content->creatureTrio->SurfacePoint(p, 1.1f * item->radius).y);
    return height;
}

// Shows every item and throws it in, then starts listening for touches.
void StackingItemArea::ReleaseAll()
{
    StackingItemSounds* sounds = stacking_items_local::Sounds();
    if (sounds && sounds->releaseSound)
        SoundPlay(sounds->releaseSound, 0.0f, -1.0f, -1.0f);
    // Drawn once, so all items fly toward the same point.
    const Vector3 target = StackingThrowPoint(centre);
    for (int32_t i = 0; i < entries.Count(); ++i)
    {
        StackingItem* item = entries.At(i)->item;
        if (!item)
            continue;
        item->get_gameObject()->SetActive(true);
        item->Launch(target);
    }
    // Created once and kept, so repeated releases register the same handler. The text must match
    // the method name registered at the end of the file.
    if (!touchHandler)
        touchHandler = TouchHandlerDelegate::Create(this, "OnTouches");
    TouchInputAddHandler(touchHandler, TouchPriority::Entry(3) - 1);
}

// Ends the drags of all raised items whichever way it is switched, so no item stays tied to a
// finger while touches are ignored.
void StackingItemArea::SetEnabled(bool value)
{
    enabled = value;
    EndDrags(true);
}

// Clears each item's state before hiding it. HideAll only hides, so items come back from it as
// they were.
void StackingItemArea::ResetAll()
{
    for (int32_t i = 0; i < entries.Count(); ++i)
        if (StackingItem* item = entries.At(i)->item)
        {
            item->ResetItem();
            item->get_gameObject()->SetActive(false);
        }
}

void StackingItemArea::HideAll()
{
    for (int32_t i = 0; i < entries.Count(); ++i)
        if (StackingItem* item = entries.At(i)->item)
            item->get_gameObject()->SetActive(false);
}

void StackingItemArea::FillAll()
{
    for (int32_t i = 0; i < entries.Count(); ++i)
        if (StackingItem* item = entries.At(i)->item)
            item->Fill();
}

// Entries without an item are ignored, so an area with no items counts as full.
bool StackingItemArea::AllFull()
{
    for (int32_t i = 0; i < entries.Count(); ++i)
        if (StackingItem* item = entries.At(i)->item)
            if (!item->IsFull())
                return false;
    return true;
}

// Falls back to the area centre when no entry has an item.
Vector3 StackingItemArea::FirstEntryPosition()
{
    for (int32_t i = 0; i < entries.Count(); ++i)
        if (StackingItem* item = entries.At(i)->item)
            return Transform::Of(item)->get_position();
    return centre;
}

// Gives the first three items, in list order, to the three creatures and moves each to its
// creature's position. Obstacles use up no place, and further items stay where they are.
void StackingItemArea::PlaceOnStands()
{
    CreatureTrio* trio = Required(ActivityRoomContentRequire()->creatureTrio);
    TrioCreature* stands[] = {trio->creature1, trio->creature2, trio->creature3};
    int32_t placed = 0;
    for (int32_t i = 0; i < entries.Count() && placed < 3; ++i)
    {
        StackingItem* item = entries.At(i)->item;
        if (!item)
            continue;
        TrioCreature* creature = Required(stands[placed++]);
        creature->TakeItem(item);
        item->SetPosition(Transform::Of(creature)->get_position());
    }
}

void StackingItemArea::ReportLanding(Vector3 position)
{
    ActivityRoomContent* content = ActivityRoomContentGet();
    if (content && content->creatureTrio)
        content->creatureTrio->NotifyLanding(false, position, 1.0f);
}

// Binds the C++ members to the runtime by text name, so renaming a member here also affects
// lookups made by name.
void RegisterStackingItemClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    // Used for state that is worked out at run time. Fields registered without it, such as curves,
    // stiffness and capacity, are the ones meant to be set from outside.
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint32_t record = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    XentraClassBuilder<StackingItemSounds, XentraObject>(image, "", "StackingItemSounds", record)
        .Field("releaseSound", &StackingItemSounds::releaseSound)
        .Field("wakeSound", &StackingItemSounds::wakeSound)
        .Field("grabSound", &StackingItemSounds::grabSound)
        .Field("dropSound", &StackingItemSounds::dropSound)
        .Field("landSound", &StackingItemSounds::landSound)
        .Field("pourSound", &StackingItemSounds::pourSound);
    XentraClassBuilder<StackingRoomParts, XentraObject>(image, "", "StackingRoomParts", record)
        .Field("areaCentre", &StackingRoomParts::areaCentre)
        .Field("launcher", &StackingRoomParts::launcher)
        .Field("obstacles", &StackingRoomParts::obstacles)
        .Field("sounds", &StackingRoomParts::sounds)
        .Field("pourPrefab", &StackingRoomParts::pourPrefab)
        .Field("pourDrops", &StackingRoomParts::pourDrops);
    XentraClassBuilder<StackingItemParts, BehaviourModule>(image, "", "StackingItemParts", record)
        .Field("parts", &StackingItemParts::parts);
    XentraClassBuilder<StackingConsumeModule, ConsumeSequenceModule>(image, "", "StackingConsumeModule", record);
    XentraClassBuilder<ItemFillModule, BehaviourModule>(image, "", "ItemFillModule", record)
        .Field("pivot", &ItemFillModule::pivot)
        .Field("material", &ItemFillModule::material, hidden)
        .Field("fullness", &ItemFillModule::fullness)
        .Field("count", &ItemFillModule::count)
        .Field("capacity", &ItemFillModule::capacity)
        .Field("widthByTilt", &ItemFillModule::widthByTilt)
        .Field("liftByTilt", &ItemFillModule::liftByTilt)
        .Field("scaleByFullness", &ItemFillModule::scaleByFullness)
        .Field("pivotBaseScale", &ItemFillModule::pivotBaseScale, hidden)
        .Field("pivotBasePosition", &ItemFillModule::pivotBasePosition, hidden)
        .Field("captured", &ItemFillModule::captured, hidden)
        .Constructor(&ItemFillModule::Ctor)
        .Method("OnBeginHook", &ItemFillModule::OnBeginHook, slot)
        .Method("OnUpdateHook", &ItemFillModule::OnUpdateHook, slot)
        .Method("AddUnit", &ItemFillModule::AddUnit)
        .Method("ConsumeOne", &ItemFillModule::ConsumeOne)
        .Method("FillUp", &ItemFillModule::FillUp)
        .Method("IsFull", &ItemFillModule::IsFull)
        .Method("Empty", &ItemFillModule::Empty)
        .Method("get_Fullness", &ItemFillModule::GetFullness)
        .Method("set_Fullness", &ItemFillModule::SetFullness)
        .Method("ApplyEntry", &ItemFillModule::ApplyEntry);
    XentraClassBuilder<StackingItemEntry, XentraObject>(image, "", "StackingItemEntry", record)
        .Field("item", &StackingItemEntry::item)
        .Field("mesh", &StackingItemEntry::mesh)
        .Field("capacity", &StackingItemEntry::capacity)
        .Field("pivotHeight", &StackingItemEntry::pivotHeight)
        .Field("widthScale", &StackingItemEntry::widthScale)
        .Field("pitchSemitones", &StackingItemEntry::pitchSemitones)
        .Field("radius", &StackingItemEntry::radius, hidden)
        .Field("transform", &StackingItemEntry::transform, hidden)
        .Field("collider", &StackingItemEntry::collider, hidden)
        .Constructor(&StackingItemEntry::Ctor);
    // Registering the item interface lets the creatures hold a stacking item through ITrioItem
    // without knowing its class.
    XentraClassBuilder<StackingItem, ModularBehaviour>(image, "", "StackingItem")
        .Implements(XentraClassBinding<ITrioItem>::klass)
        .Field("hitCollider", &StackingItem::hitCollider)
        .Field("area", &StackingItem::area, hidden)
        .Field("fill", &StackingItem::fill)
        .Field("parts", &StackingItem::parts)
        .Field("consume", &StackingItem::consume)
        .Field("shadowSpan", &StackingItem::shadowSpan, hidden)
        .Field("liftCurve", &StackingItem::liftCurve)
        .Field("fallCurve", &StackingItem::fallCurve)
        .Field("landSoundTime", &StackingItem::landSoundTime)
        .Field("launchSpinCurve", &StackingItem::launchSpinCurve)
        .Field("launchHeightCurve", &StackingItem::launchHeightCurve)
        .Field("launchMoveCurve", &StackingItem::launchMoveCurve)
        .Field("launchScaleCurve", &StackingItem::launchScaleCurve)
        .Field("launchTimer", &StackingItem::launchTimer, hidden)
        .Field("launchStartTime", &StackingItem::launchStartTime, hidden)
        .Field("launchDuration", &StackingItem::launchDuration, hidden)
        .Field("launchFrom", &StackingItem::launchFrom, hidden)
        .Field("launchTo", &StackingItem::launchTo, hidden)
        .Field("launchAxis", &StackingItem::launchAxis, hidden)
        .Field("launchRotation", &StackingItem::launchRotation, hidden)
        .Field("launchStartScale", &StackingItem::launchStartScale, hidden)
        .Field("launchEndScale", &StackingItem::launchEndScale, hidden)
        .Field("hoverTiltCurve", &StackingItem::hoverTiltCurve)
        .Field("hoverHeightCurve", &StackingItem::hoverHeightCurve)
        .Field("parkedProgress", &StackingItem::parkedProgress, hidden)
        .Field("pitchSemitones", &StackingItem::pitchSemitones, hidden)
        .Field("dragStiffness", &StackingItem::dragStiffness)
        .Field("dragDamping", &StackingItem::dragDamping)
        .Field("radius", &StackingItem::radius, hidden)
        .Field("velocity", &StackingItem::velocity, hidden)
        .Field("touch", &StackingItem::touch, hidden)
        .Field("grabOffset", &StackingItem::grabOffset, hidden)
        .Field("dragPlane", &StackingItem::dragPlane, hidden)
        .Field("homePosition", &StackingItem::homePosition, hidden)
        .Field("previousPosition", &StackingItem::previousPosition, hidden)
        .Field("grabPosition", &StackingItem::grabPosition, hidden)
        .Field("releasePosition", &StackingItem::releasePosition, hidden)
        .Field("fallTime", &StackingItem::fallTime, hidden)
        .Field("tilt", &StackingItem::tilt, hidden)
        .Field("tiltVelocity", &StackingItem::tiltVelocity, hidden)
        .Field("tiltStiffness", &StackingItem::tiltStiffness)
        .Field("tiltDamping", &StackingItem::tiltDamping)
        .Field("baseScale", &StackingItem::baseScale, hidden)
        .Field("hover", &StackingItem::hover, hidden)
        .Field("parked", &StackingItem::parked, hidden)
        .Field("hoverDuration", &StackingItem::hoverDuration, hidden)
        .Field("hoverScale", &StackingItem::hoverScale, hidden)
        .Field("shadow", &StackingItem::shadow, hidden)
        .Field("lastPourSoundTime", &StackingItem::lastPourSoundTime, hidden)
        .Field("lastGrabSoundTime", &StackingItem::lastGrabSoundTime, hidden)
        .Field("pourParticles", &StackingItem::pourParticles, hidden)
        .Field("grabbedAwake", &StackingItem::grabbedAwake, hidden)
        .Field("sizeFactor", &StackingItem::sizeFactor, hidden)
        .Constructor(&StackingItem::Ctor)
        .Method("OnInitHook", &StackingItem::OnInitHook, slot)
        .Method("OnBeginHook", &StackingItem::OnBeginHook, slot)
        .Method("OnUpdateHook", &StackingItem::OnUpdateHook, slot)
        .Method("BeginDrag", &StackingItem::BeginDrag)
        .Method("EndDrag", &StackingItem::EndDrag)
        .Method("EndDragIfEnded", &StackingItem::EndDragIfEnded)
        .Method("Launch", &StackingItem::Launch)
        .Method("Setup", &StackingItem::Setup)
        .Method("SetPosition", &StackingItem::SetPosition)
        .Method("ResetItem", &StackingItem::ResetItem)
        .Method("Fill", &StackingItem::Fill)
        .Method("IsFull", &StackingItem::IsFull)
        .Method("IsParked", &StackingItem::IsParked)
        .Method("GetTop", &StackingItem::GetTop)
        .Method("Pour", &StackingItem::Pour)
        .Method("StartConsume", &StackingItem::StartConsume)
        .Method("FinishConsume", &StackingItem::FinishConsume)
        .Method("ConsumeVisual", &StackingItem::ConsumeVisual)
        .Method("ConsumeFillMarker", &StackingItem::ConsumeFillMarker)
        .Method("HitTest", &StackingItem::HitTest)
        .Method("CanBeTaken", &StackingItem::CanBeTaken)
        .Method("IsBusy", &StackingItem::IsBusy)
        .Method("IsInPlay", &StackingItem::IsInPlay)
        .Method("GetPresentPoint", &StackingItem::GetPresentPoint)
        .Method("GetFetchSource", &StackingItem::GetFetchSource)
        .Method("GetSizeFactor", &StackingItem::GetSizeFactor)
        .Method("BeginConsume", &StackingItem::BeginConsume)
        .Method("GetKind", &StackingItem::GetKind);
    XentraClassBuilder<StackingItemArea, ModularBehaviour>(image, "", "StackingItemArea")
        .Field("entries", &StackingItemArea::entries)
        .Field("itemLayer", &StackingItemArea::itemLayer)
        .Field("enabled", &StackingItemArea::enabled)
        .Field("centre", &StackingItemArea::centre)
        .Field("touchHandler", &StackingItemArea::touchHandler, hidden)
        .Method("OnBeginHook", &StackingItemArea::OnBeginHook, slot)
        .Method("SetUp", &StackingItemArea::SetUp)
        .Method("OnTouches", &StackingItemArea::OnTouches)
        .Method("Separate", &StackingItemArea::Separate)
        .Method("FloorHeight", &StackingItemArea::FloorHeight)
        .Method("ReleaseAll", &StackingItemArea::ReleaseAll)
        .Method("SetEnabled", &StackingItemArea::SetEnabled)
        .Method("ResetAll", &StackingItemArea::ResetAll)
        .Method("HideAll", &StackingItemArea::HideAll)
        .Method("FillAll", &StackingItemArea::FillAll)
        .Method("AllFull", &StackingItemArea::AllFull)
        .Method("FirstEntryPosition", &StackingItemArea::FirstEntryPosition)
        .Method("PlaceOnStands", &StackingItemArea::PlaceOnStands)
        .Method("GetCentre", &StackingItemArea::GetCentre)
        .Method("ReportLanding", &StackingItemArea::ReportLanding);
}
} // namespace Game
