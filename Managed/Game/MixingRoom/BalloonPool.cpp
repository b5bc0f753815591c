/*
 * Runs the mixing room's line of balloons. BalloonPool makes a fixed set of items once; Take lends
 * one out, and HandBack puts it in the line after it has been filled. The item rides the rail to
 * its slot, and BalloonTouchRouter passes it touches to drag or throw it; Land feeds its recipe to
 * the creature and returns it. An item's position in the pool's line list is its slot, counted
 * from the rail's end. Its state is 0 when taken, 1 on the rail and 2 in a slot, while dragState
 * is 0 free, 1 dragged and 2 thrown.
 */
#include "Managed/Game/MixingRoom/BalloonPool.h"

#include <cmath>
#include <string>

#include "Managed/Game/Core/CameraRig.h"
#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Effects/Springs.h"
#include "Managed/Game/Framework/DropShadows.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/SaveModules.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/Game/Helpers/TrailPools.h"
#include "Managed/Game/MixingRoom/Balloons.h"
#include "Managed/Game/MixingRoom/CreatureMaker.h"
#include "Managed/Game/MixingRoom/LookTargetPicker.h"
#include "Managed/Game/MixingRoom/MixConstants.h"
#include "Managed/Game/MixingRoom/MixRecipe.h"
#include "Managed/Game/MixingRoom/MixRoomContent.h"
#include "Managed/Game/MixingRoom/RoomGuide.h"
#include "Managed/Game/MixingRoom/MixingVessel.h"
#include "Managed/Game/MixingRoom/PaletteTextureGrid.h"
#include "Managed/Game/Particles/ParticleEffects.h"
#include "Managed/Game/Paths/BezierPath.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Color;
using VelmoEngine::GameObject;
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Time;
using VelmoEngine::Transform;
using VelmoEngine::Vector2;
using VelmoEngine::Vector3;

namespace
{
// Given to the pick sphere on arrival in a slot. NearestUnder settles which balloon is meant where
// these spheres overlap.
constexpr float kSlotTouchRadius = 0.65f;
constexpr int32_t kRailSamples = 16;
constexpr float kPi = 3.14159265f;
const Vector3 kOne{1.0f, 1.0f, 1.0f};

MixRoomContent* Room() { return MixRoomView(); }

namespace balloon_pool_local
{
MixRoomSettings* Sounds() { return MixRoomSettings::Current(); }
} // namespace balloon_pool_local

// Takes a pointer to a settings member, so the sound is looked up when it is played. Without
// current settings the room stays silent.
void PlayRoomSound(OneShotSoundAsset* MixRoomSettings::*which, float pan)
{
    if (MixRoomSettings* s = balloon_pool_local::Sounds())
        SoundPlay(s->*which, pan, -1.0f, -1.0f);
}

VelmoEngine::Camera* GameCamera()
{
    WorldRoot* root = GameRootGet<WorldRoot>();
    return root ? root->mainCamera : nullptr;
}

// The room stores its view controller under a more general type, so the class is checked before
// the cast. The RoomView functions below turn a null result into 0 or false.
SwipeCarousel* RoomCarousel()
{
    MixRoomContent* room = Room();
    if (!room || !Object::op_Implicit(room->viewController) ||
        !xentra_object_isinst(room->viewController, XentraClassBinding<SwipeCarousel>::klass))
        return nullptr;
    return static_cast<SwipeCarousel*>(room->viewController);
}

Vector3 XY(Vector3 v) { return Vector3{v.x, v.y, 0.0f}; }

// On leaving the room the shadows' objects may go before the balloons.
void ReleaseShadow(DropShadow*& shadow)
{
    // The reference parameter lets the holder's pointer be cleared even when the shadow's object
    // has already gone and Release is skipped.
    if (shadow && Object::op_Implicit(shadow->shadowObject))
        shadow->Release();
    shadow = nullptr;
}
} // namespace

// OnRelease throws only in view 1, so the 0 given without a carousel makes a released balloon
// float back.
int32_t RoomViewIndex()
{
    SwipeCarousel* carousel = RoomCarousel();
    return carousel ? carousel->currentIndex : 0;
}

int32_t RoomViewAlternative()
{
    SwipeCarousel* carousel = RoomCarousel();
    return carousel && carousel->useAlt ? 1 : 0;
}

// True while the carousel's current index differs from its previous one.
bool RoomViewStateFlag()
{
    SwipeCarousel* carousel = RoomCarousel();
    return carousel && carousel->currentIndex != carousel->previousIndex;
}

int32_t RoomViewChangeState()
{
    SwipeCarousel* carousel = RoomCarousel();
    return carousel && carousel->activeTouch ? 1 : 0;
}

void RoomGuideShow(RoomGuide* guide)
{
    if (Object::op_Implicit(guide))
        guide->Show();
}

// A missing guide has state 0 but counts as ready in RoomGuideReady, so UpdateWave tests both.
int32_t RoomGuideState(RoomGuide* guide) { return Object::op_Implicit(guide) ? guide->GetState() : 0; }

bool RoomGuideReady(RoomGuide* guide) { return !Object::op_Implicit(guide) || guide->IsReady(); }

// ---- the balloon item ---------------------------------------------------------------

void BalloonItem::Ctor()
{
    throwSpeed = 1.0f;
    shadowOffsetFree = Vector3{0.0f, 0.15f, -0.1f};
    shadowOffsetDragged = Vector3{0.0f, 0.0f, -0.1f};
}

void BalloonItem::OnInitHook()
{
    ModularBehaviour::OnInitHook();
    balloon = VelmoEngine::Generic::GetComponent<Balloon>(static_cast<VelmoEngine::Component*>(this));
    // The pool may not have its burst effect yet; its begin hook writes the effect into the items
    // again.
    if (Object::op_Implicit(pool))
        burstEffect = pool->burstEffect;
    if (Object::op_Implicit(stringAnchor))
        stringTransform = Transform::Of(stringAnchor);
    colourPropertyId = VelmoEngine::Shader::PropertyToID(xentra_string_new(Mix::kColorProperty));
    labelPropertyId = VelmoEngine::Shader::PropertyToID(xentra_string_new(Mix::kLabelIndexProperty));
}

void BalloonItem::OnTeardownHook()
{
    // The shadow and the two sound loops are held outside the balloon's own object, so they are
    // let go here, before the base class tears down.
    ReleaseShadow(shadow);
    SoundStopLoop(railLoop);
    SoundStopLoop(dragLoop);
    railLoop = dragLoop = nullptr;
    ModularBehaviour::OnTeardownHook();
}

// Looks the component up again whenever the cached pointer fails its test, so callers need not
// wait for OnInitHook.
Balloon* BalloonItem::GetBalloon()
{
    if (!Object::op_Implicit(balloon))
        balloon = VelmoEngine::Generic::GetComponent<Balloon>(static_cast<VelmoEngine::Component*>(this));
    return balloon;
}

MixRecipe* BalloonItem::GetMix() { return Required(GetBalloon())->mix; }

bool BalloonItem::HasContent() { return GetMix()->Count() > 0; }

float BalloonItem::SlotSpacing() { return Required(pool)->spacing; }

// Parameter 1 is the end of the rail. Slot 0 lies there, and each further slot is one spacing
// lower in x.
Vector3 BalloonItem::RailEnd() { return Required(rail)->SplineGetPoint(1.0f); }

// Uses the camera's z distance to the slot as depth, so the finger is mapped onto the slot's
// plane: a camera at z -10 and a slot at z 0 give depth 10.
Vector3 BalloonItem::WorldAtTouch(TouchRecord* touch)
{
    VelmoEngine::Camera* camera = Required(GameCamera());
    const float depth = std::fabs(Transform::Of(camera)->get_position().z - slotPoint.z);
    return TouchToWorldPointAtDepthWithCamera(touch, camera, depth);
}

void BalloonItem::StringFollow(bool on)
{
    if (!Object::op_Implicit(stringAnchor))
        return;
    stringAnchor->SetJiggling(on, kOne);
    // The string shows only while a finger holds the balloon by it.
    XentraArrayRef<VelmoEngine::Renderer*> renderers =
        VelmoEngine::Generic::GetComponentsInChildren<VelmoEngine::Renderer>(stringAnchor->get_gameObject());
    for (uint32_t i = 0; i < renderers.Length(); ++i)
        renderers.At(static_cast<int32_t>(i))->set_enabled(on);
}

// Take calls this so that nothing of the last ride, drag or throw carries over. The body is left
// non-kinematic until HandBack and JoinLine make it kinematic for its place in the line.
void BalloonItem::ResetForReuse()
{
    currentTouch = nullptr;
    state = 0;
    travelTime = 0.0f;
    railParam = 0.0f;
    dragState = 0;
    throwProgress = 0.0f;
    throwSpeed = 1.0f;
    returning = false;
    flickType = 0;
    rigidBody = VelmoEngine::Generic::GetComponent<VelmoEngine::Rigidbody>(static_cast<VelmoEngine::Component*>(this));
    Required(rigidBody)->set_isKinematic(false);
    stretchVector = Vector3{};
    stretchAmount = 0.0f;
    Required(GetBalloon())->SetStretch(stretchVector, stretchAmount);
}

void BalloonItem::ApplyRecipe(MixRecipe* recipe) { Required(GetBalloon())->ApplyRecipe(recipe); }

// The item must already be in the line, as count includes it: with count 3 and spacing 0.05 it
// gets slot 2, 0.1 before the rail's end. A balloon from the pump starts its ride in state 1; a
// restored one is filled to capacity and put straight into its slot.
void BalloonItem::JoinLine(int32_t count, bool fromPump)
{
    Balloon* b = Required(GetBalloon());
    if (fromPump)
        PlayRoomSound(&MixRoomSettings::balloonJoin, 0.0f);
    else
        b->PourIn(b->liquid, nullptr, b->capacity);
    // All three indices start equal, so UpdateSlot sees no move to make until the line changes.
    slotIndex = settledSlot = lastSlotIndex = count - 1;
    state = 1;
    rigidBody = VelmoEngine::Generic::GetComponent<VelmoEngine::Rigidbody>(static_cast<VelmoEngine::Component*>(this));
    Required(rigidBody)->set_isKinematic(true);
    Transform* self = Transform::Of(this);
    // UpdatePosition works out the squashed scale from this one instead of from the current scale,
    // so squashing does not add up over frames.
    baseScale = self->get_localScale();
    targetPosition = shiftStart = RailEnd() - Vector3{SlotSpacing() * static_cast<float>(slotIndex), 0.0f, 0.0f};
    // Return releases the shadow, so a reused balloon comes here without one and gets a new one.
    // Without a collider, half a unit a side stands in for the size.
    if (!shadow)
    {
        VelmoEngine::Collider* collider = VelmoEngine::Generic::GetComponent<VelmoEngine::Collider>(static_cast<VelmoEngine::Component*>(this));
        const Vector3 size = Object::op_Implicit(collider) ? collider->get_bounds().get_size() * 0.5f : Vector3{0.5f, 0.5f, 0.5f};
        shadow = DropShadowSpawn(get_gameObject(), 0, size, 0.15f);
        DropShadowManager* manager = SingletonGetInstance<DropShadowManager>();
        if (shadow && Object::op_Implicit(manager) && Object::op_Implicit(manager->passMaterialA))
            shadow->SetMaterial(manager->passMaterialA);
        if (shadow && !fromPump)
            shadow->SetFloorHeight(true, -0.2f);
    }
    // The rail parameter nearest the slot is where UpdateTravel ends the ride.
    slotParam = rail->GetNearestParameter(kRailSamples, targetPosition);
    if (fromPump)
        return;
    // Sets the ride as already over: the time lies past the curve's end and railParam equals
    // slotParam, so UpdateFree holds the balloon upright from the first frame.
    travelTime = CurveGetEndTime(Required(pool)->travelCurve) * 1.1f;
    railParam = slotParam;
    ArriveInSlot(rail->SplineGetPoint(slotParam));
}

// Both ways into a slot end here, the finished ride and the restore. From now on the router may
// pick the balloon, and its neighbours get a small push.
void BalloonItem::ArriveInSlot(Vector3 point)
{
    slotPoint = point;
    state = 2;
    grabbable = true;
    Required(touchSphere)->set_radius(kSlotTouchRadius);
    Required(pool)->NudgeNeighbours();
}

// RelayoutLine passes the item's current index in the line. When that differs from settledSlot,
// the balloon glides to the new slot; one that is travelling or under a finger is left alone.
void BalloonItem::UpdateSlot(int32_t index)
{
    if (currentTouch || state != 2)
        return;
    const float dt = Time::get_deltaTime();
    BalloonPool* owner = Required(pool);
    if (index != settledSlot)
    {
        // The slot changed again in the middle of a glide. The glide starts over from where the
        // balloon is now, with the other curve, so it does not jump.
        const bool restart = shifting && index != lastSlotIndex;
        if (!shifting || restart)
        {
            // The negative start delays the slots farther from the rail's end, so the line moves
            // up one after another. Index 3 starts at -0.3, which takes 0.15 seconds to reach 0
            // with a shift duration of 0.5.
            shiftProgress = shiftBlend = -0.1f * static_cast<float>(index);
            shiftStart = targetPosition;
            shifting = true;
            lastSlotIndex = index;
            shiftCurve = restart ? owner->slotShiftCurveOut : owner->slotShiftCurveIn;
        }
        if (shiftProgress < 1.0f && shifting)
        {
            shiftProgress += dt / owner->slotShiftDuration;
            if (shiftProgress > 1.0f)
            {
                shifting = false;
                // settledSlot changes only when the glide is over, so until then the comparison
                // above keeps the glide going.
                settledSlot = index;
            }
            shiftBlend = CurveEvaluate(shiftCurve, shiftProgress);
            slotParam = Required(rail)->GetNearestParameter(kRailSamples, targetPosition);
        }
    }
    // Eases the blend to 1 after the glide, so the balloon ends on its slot whatever value the
    // curve ended with.
    if (!shifting)
        shiftBlend = Mathf::Lerp(shiftBlend, 1.0f, dt * 12.0f);
    slotIndex = index;
    targetPosition = Vector3::Lerp(shiftStart, RailEnd() - Vector3{SlotSpacing() * static_cast<float>(index), 0.0f, 0.0f}, shiftBlend);
    // slotPoint moves with the glide; UpdatePosition eases a resting balloon after it, and
    // FloatBack returns to it.
    slotPoint = targetPosition;
}

// Accepts a balloon in its slot only. It records where the finger and the balloon start, since the
// drag, the flick test and the throw all measure from there.
void BalloonItem::OnGrab(TouchRecord* touch)
{
    if (state != 2)
        return;
    currentTouch = Required(touch);
    // The router passes over claimed touches, so one finger cannot take a second balloon.
    touch->claimed = true;
    dragPosition = throwStart = slotPoint;
    touchStartTime = Time::get_time();
    touchStart = touchPrevious = touchCurrent = touch->position;
    grabPoint = WorldAtTouch(touch) + Vector3{0.0f, 0.0f, 0.1f};
    // The string is held at least one spacing above the slot, even when the finger lands on the
    // balloon itself.
    grabPoint.y = std::fmax(grabPoint.y, slotPoint.y + SlotSpacing());
    dragOffset = Vector3{};
    // The target is picked now, so the throw has an aim from the start of the drag; OnRelease asks
    // for its point again.
    if (LookTargetPicker* picker = pool->lookPicker; Object::op_Implicit(picker))
    {
        picker->PickTarget();
        throwAim = picker->GetLookPoint();
    }
    if (Object::op_Implicit(stringTransform))
    {
        // The string is moved and its springs restored before it starts to follow, so it does not
        // swing in from where it was last used.
        stringTransform->set_position(grabPoint);
        stringAnchor->RestoreLocalRotationAndAnchor();
    }
    StringFollow(true);
    PlayRoomSound(&MixRoomSettings::balloonSqueak, 0.0f);
}

// Turns the finger's place into a drag point, moves the balloon, then sorts the movement into a
// flick type: 0 for none, 1 for pulled below the slot, 2 for a fast move that is not mainly
// downwards. OnRelease decides from this type.
void BalloonItem::OnDrag(TouchRecord* touch)
{
    if (touch != currentTouch || !touch)
        return;
    dragState = 1;
    touchPrevious = touch->previousPosition;
    touchCurrent = touch->position;
    touchStep = Vector2::Distance(touchPrevious, touchCurrent);
    // A faster finger gives a faster throw, up to 1.2 at 100 pixels a step; 50 pixels give 1.1.
    throwSpeed = Mathf::Lerp(1.0f, 1.2f, Mathf::Clamp01(touchStep / 100.0f));
    const Vector3 world = WorldAtTouch(touch);
    dragPoint = pool->KeepApart(this, Vector2{world.x, world.y});
    // Spreads the reach towards the screen's sides: nothing is added in the middle, 0.15 is taken
    // off at the left edge and 0.15 added at the right.
    dragPoint.x += (touch->position.x / static_cast<float>(VelmoEngine::Screen::get_width()) - 0.5f) * 0.3f;
    const Vector2 moved = touchCurrent - touchPrevious;
    // The angle is measured from straight down. A still finger has no direction to normalise, so
    // it counts as 0 and cannot pass the 45 degree test.
    const float angle = moved.x == 0.0f && moved.y == 0.0f ? 0.0f : Vector2::Angle(Vector2(moved).get_normalized(), Vector2{0.0f, -1.0f});
    UpdateDrag();
    Vector2 throwVector{};
    // A pull below the slot works like a slingshot, so its vector is reversed. Mainly downward
    // movement above the slot is no flick and keeps the throw computed before.
    if (angle > 45.0f && dragPoint.y >= slotPoint.y)
    {
        flickType = touchStep > 6.0f ? 2 : 0;
        throwVector = touchCurrent - touchStart;
    }
    else if (dragPoint.y < slotPoint.y)
    {
        flickType = 1;
        throwVector = touchStart - touchCurrent;
    }
    else
    {
        flickType = 0;
        return;
    }
    ComputeThrow(throwVector);
}

// Turns a finger movement in pixels into a share of the screen, at most 0.2 long, so throws feel
// alike at different resolutions. A movement of a tenth of the width to the right at speed 1 gives
// v.x 0.1 and the arc (-1, 1.1). A higher throwSpeed flattens the arc and widens its sideways
// part.
void BalloonItem::ComputeThrow(Vector2 vector)
{
    const Vector2 v = Vector2::ClampMagnitude(
        Vector2{vector.x / static_cast<float>(VelmoEngine::Screen::get_width()), vector.y / static_cast<float>(VelmoEngine::Screen::get_height())},
        0.2f);
    flickVector = v;
    throwArc = Vector3{v.x * throwSpeed * -10.0f, 1.0f / throwSpeed + v.y * 5.0f + 0.1f, 0.0f};
}

// Moves the balloon as if it hung on a string from the finger. The order matters: the string's top
// is placed first, the balloon follows it within its limits, and the stretch is then measured
// between the two.
void BalloonItem::UpdateDrag()
{
    const float dt = Time::get_deltaTime();
    const float space = SlotSpacing();
    const Vector3 pull = XY(Vector3{dragPoint.x, dragPoint.y, 0.0f} - grabPoint);
    // The offset eases towards the finger, so the first touch does not make the string jump from
    // grabPoint.
    dragOffset = Vector3::Lerp(dragOffset, pull, dt * 14.0f);
    const Vector3 q = grabPoint + dragOffset;
    Vector3 p = q;
    // Keeps the string's top one spacing above the slot, which leaves the balloon room to hang
    // below it.
    p.y = std::fmax(p.y, slotPoint.y + space);
    Transform* stringT = Object::op_Implicit(stringTransform) ? stringTransform : nullptr;
    if (stringT)
        stringT->set_position(p);
    const Vector2 fingerMove = touchCurrent - touchPrevious;
    // Finger movement feeds the sway by a hundredth of its pixels, and the next line lets it die
    // away.
    sway = sway + Vector3{std::fabs(fingerMove.x), std::fabs(fingerMove.y), 0.0f} * 0.01f;
    sway = Vector3::Lerp(sway, Vector3{}, dt);
    // The factor fades the sway out below the grab point: full at or above it, 0.6 when 0.4 below,
    // and 0 from one unit below.
    sway = Vector3::ClampMagnitude(sway, 3.0f) * Mathf::Clamp01(1.0f + (Vector3{dragPoint.x, dragPoint.y, 0.0f} - grabPoint).y);
    const Quaternion local = stringT ? stringT->get_localRotation() : Quaternion::get_identity();
    // The x and y parts of the string's rotation serve as a measure of its swing; they scale the
    // sway here and the drag sound's volume below.
    const Vector2 t{local.y, local.x};
    const Vector2 s{t.x * sway.x, t.y * sway.y};
    // The balloon hangs two thirds of a spacing under the string's top, shifted by the sway, and
    // follows with a lag.
    dragPosition = Vector3::Lerp(dragPosition, p - Vector3{-s.x, space / 1.5f + s.y, 0.0f}, dt * 12.0f);
    dragPosition.y = std::fmax(dragPosition.y, slotPoint.y);
    // The string does not stretch: a balloon that lags more than one spacing behind is pulled in
    // along the same direction.
    if (Vector3::Distance(dragPosition, p) > space)
        dragPosition = p + (dragPosition - p).get_normalized() * space;
    // A throw may start on any release, so its starting point follows the balloon.
    throwStart = targetPosition = dragPosition;
    // The stretch aims at the eased finger point, not at p, so the body reaches towards the finger
    // even where the string's top is held up.
    const Vector3 top{q.x, std::fmax(q.y, slotPoint.y), q.z};
    stretchVector = Vector3::Lerp(stretchVector, Required(body)->InverseTransformPoint(top), dt * 10.0f);
    const float reach = std::fmin(Vector3::Distance(dragPosition, top), space);
    // The stretch grows with the height between the balloon and that point, reaching full strength
    // at 0.5, and its length is at most one spacing.
    stretchAmount = Mathf::Lerp(stretchAmount, Mathf::Clamp01(std::fabs(top.y - dragPosition.y) * 2.0f) * reach, dt * 10.0f);
    Required(GetBalloon())->SetStretch(stretchVector, stretchAmount);
    // Pulling below the slot presses the balloon flat: 0.5 below gives 0.15, and the limit is 0.3.
    // UpdatePosition lowers this target again, so it has to be set anew while the pull lasts.
    squashTarget = dragPoint.y < slotPoint.y ? Mathf::Clamp01(slotPoint.y - dragPoint.y) * 0.3f : 0.0f;
    if (MixRoomSettings* sounds = balloon_pool_local::Sounds(); sounds && Object::op_Implicit(sounds->balloonDragLoop))
    {
        LoopSoundAsset* loop = sounds->balloonDragLoop;
        dragLoop = SoundPlayLoopFaded(loop, dragLoop, 0.0f, loop->GetVolumeVariation() * Vector2(t).get_magnitude(), loop->GetPitch());
    }
}

// Records where the balloon is now; UpdatePosition then leads it along the return curve to the
// slot, which may itself have moved meanwhile.
void BalloonItem::FloatBack()
{
    dragState = 0;
    returning = true;
    returnProgress = 0.0f;
    returnStart = Transform::Of(this)->get_position();
}

// A balloon is thrown only in view 1, and then after a quick tap, a flick of type 1 or 2, or a
// release high enough on the screen. In other cases it floats back. Both ways end the string, the
// drag sound and the hold on the touch.
void BalloonItem::OnRelease(TouchRecord* touch)
{
    if (touch != currentTouch || !touch)
        return;
    const bool quick = Time::get_time() - touchStartTime < TouchRecord::TapTime;
    // Compares a share of the screen's height, so the limit of 0.6 means the upper 40 percent.
    const bool high = touch->position.y / static_cast<float>(VelmoEngine::Screen::get_height()) >= Required(pool)->throwMinScreenHeight;
    if (RoomViewIndex() == 1 && (quick || flickType == 2 || high || flickType == 1))
    {
        // Asks for the look point again, as it may have moved since the grab, but picks no new
        // target.
        if (Object::op_Implicit(pool->lookPicker))
            throwAim = pool->lookPicker->GetLookPoint();
        ComputeThrow(touchCurrent - touchStart);
        StartThrow();
    }
    else
        FloatBack();
    StringFollow(false);
    SoundStopLoop(dragLoop);
    dragLoop = nullptr;
    currentTouch = nullptr;
}

// For a touch that disappeared without an end phase. The balloon goes back to its slot and is not
// thrown.
void BalloonItem::CancelDrag()
{
    FloatBack();
    StringFollow(false);
    SoundStopLoop(dragLoop);
    dragLoop = nullptr;
    currentTouch = nullptr;
}

// From here OnUpdateHook runs UpdateThrown. throwProgress is not set here: it still holds the 0
// from ResetForReuse.
void BalloonItem::StartThrow()
{
    dragState = 2;
    if (trail)
        trail->RestoreTime();
    Required(pool)->OnThrow();
    // The creature sees the balloon coming and reacts to its recipe before
    // it eats it.
    if (MixRoomContent* room = Room())
        Required(room->creatureMaker)->PreviewRecipe(GetMix());
    PlayRoomSound(&MixRoomSettings::balloonThrow, 0.0f);
}

// The straight line from start to target plus an arc weighted by a sine. The sine is 0 at both
// ends and 1 halfway, so the arc shifts neither the start nor the landing point. Progress outside
// 0 to 1 is clamped.
Vector3 BalloonItem::ThrowPoint(float t)
{
    throwTarget = throwAim + Vector3{-flickVector.x, flickVector.y, 0.0f};
    const float u = Mathf::Clamp01(t);
    return Vector3::Lerp(throwStart, throwTarget, u) + throwArc * std::sin(u * kPi);
}

// Whatever is needed from the balloon, its colour label, position and recipe, is read before
// Return, which resets the balloon and switches it off.
void BalloonItem::Land()
{
    Balloon* b = Required(GetBalloon());
    MixRoomContent* room = Room();
    if (ParticleEffectSet* burst = Required(pool)->burstEffect)
    {
        if (room && Object::op_Implicit(room->palette))
        {
            VelmoEngine::Material* bodyMaterial = b->GetBodyMaterial();
            // A material without the label property uses palette cell 0.
            const int32_t label = bodyMaterial->HasPropertyID(labelPropertyId) ? bodyMaterial->GetIntID(labelPropertyId) : 0;
            PaletteCell* cell = room->palette->GetCell(label);
            // The colour goes into the effect's shared material, so it has to be set before the
            // burst is played.
            if (VelmoEngine::Material* material = burst->GetSharedMaterial(); Object::op_Implicit(material) && cell && cell->colours.Length() > 0)
                material->SetColorID(colourPropertyId, cell->colours.At(0));
        }
        burst->PlayAt(Transform::Of(this)->get_position());
    }
    // Also tells OnUpdateHook that the throw ended during this update.
    dragState = 0;
    // The creature gets the recipe as it landed: the balloon's own recipe
    // changes when the pool hands it out again.
    MixRecipe* fed = MixRecipe::New();
    fed->CopyFrom(b->mix);
    pool->Return(this);
    if (room)
        Required(room->creatureMaker)->Enqueue(fed);
    PlayRoomSound(&MixRoomSettings::balloonFeed, 0.0f);
}

void BalloonItem::UpdateTravel(float dt)
{
    // While the carousel changes to view 1, a balloon in the first half of its ride skips ahead to
    // the middle.
    if (RoomViewIndex() == 1 && RoomViewStateFlag() && travelTime < 0.5f)
        travelTime = 0.5f;
    BalloonPool* owner = Required(pool);
    // A slot before the rail's end shortens the ride: with travelDuration 1 and slotParam 0.9,
    // travelTime gains 1 in 0.9 seconds. If nothing is left of the span, a whole unit is added at
    // once, which also avoids the division by 0.
    const float span = owner->travelDuration - (1.0f - slotParam);
    travelTime += span > 0.0f ? dt / span : 1.0f;
    const float end = CurveGetEndTime(Required(owner->travelCurve));
    railParam = CurveEvaluate(owner->travelCurve, end > 0.0f ? travelTime / end : 1.0f);
    targetPosition = Required(rail)->SplineGetPoint(railParam);
    const Vector3 here = Transform::Of(this)->get_position();
    const float pan = SoundPanFromWorldPoint(GameCamera(), here);
    const float level = SoundVolumeFromWorldPoint(GameCamera(), here);
    // The curve may step past the slot within a frame, so the position is taken again at slotParam
    // itself.
    if (railParam >= slotParam)
    {
        targetPosition = rail->SplineGetPoint(slotParam);
        // A balloon arriving where the camera hardly hears it makes no arrival sound.
        if (level > 0.5f)
            PlayRoomSound(&MixRoomSettings::balloonArrive, pan);
        SoundStopLoop(railLoop);
        railLoop = nullptr;
        ArriveInSlot(targetPosition);
    }
    else if (MixRoomSettings* sounds = balloon_pool_local::Sounds())
        railLoop = SoundPlayLoopFaded(sounds->balloonRailLoop, railLoop, pan, level, kSoundNeutralPitch);
    // The shadow's floor follows the balloon along the rail, 0.35 below it.
    if (shadow)
        shadow->SetFloorHeight(true, targetPosition.y - 0.35f);
}

// Runs while the balloon is not dragged or thrown, so also during the ride. It rolls the body by
// the distance covered, turns it upright near the slot and lets the remains of a stretch fade.
void BalloonItem::UpdateFree(float dt)
{
    Transform* self = Transform::Of(this);
    Transform* visual = Required(body);
    const Vector3 position = self->get_position();
    const Vector3 d = position - previousPosition;
    const float moved = Vector3(d).get_magnitude();
    if (moved > 0.0f)
    {
        const Vector3 dn = Vector3(d).get_normalized();
        // The angle is 200 times the distance, so a step of 0.1 turns the body by 20. Without
        // movement there is no direction to take an axis from, hence the test above.
        visual->RotateAxisSelf(Vector3{-dn.z, dn.y, -dn.x}, moved * 200.0f);
    }
    previousPosition = position;
    // Upright once near the slot; a slot at the rail's start stands at once.
    const float k = slotParam > 0.0f ? Mathf::Lerp(0.0f, 1.0f, (railParam - 0.9f * slotParam) / (0.1f * slotParam)) : 1.0f;
    // With slotParam 0.8, k is 0 at railParam 0.72, 0.5 at 0.76 and 1 on arrival, so the turn
    // takes place in the last tenth of the ride.
    const Quaternion upright = Quaternion::LookRotation(Vector3{0.0f, 0.0f, 1.0f}, visual->get_up());
    visual->set_rotation(Quaternion::Lerp(visual->get_rotation(), upright, k));
    if (stretchAmount > 0.0f)
    {
        stretchAmount = std::fmax(stretchAmount - dt, 0.0f);
        stretchVector = Vector3::Lerp(stretchVector, Vector3{}, dt * 12.0f);
        Required(GetBalloon())->SetStretch(stretchVector, stretchAmount);
    }
}

void BalloonItem::UpdateThrown(float dt)
{
    // At throwDuration 0.8 a throw lasts 0.8 seconds at speed 1 and about 0.67 at speed 1.2.
    throwProgress += dt * throwSpeed / Required(pool)->throwDuration;
    // Shortly after the start the shadow changes to its second material and falls on the height of
    // the feed point, where the balloon is going.
    if (throwProgress > 0.05f && shadow)
    {
        DropShadowManager* manager = SingletonGetInstance<DropShadowManager>();
        if (Object::op_Implicit(manager) && Object::op_Implicit(manager->passMaterialB))
            shadow->SetMaterial(manager->passMaterialB);
        MixRoomContent* room = Room();
        if (room && Object::op_Implicit(room->feedPoint))
            shadow->SetFloorHeight(true, Transform::Of(room->feedPoint)->get_position().y);
    }
    targetPosition = ThrowPoint(throwProgress);
    stretchVector = Vector3::Lerp(stretchVector, Required(body)->InverseTransformPoint(targetPosition), dt * 12.0f);
    // The stretch grows by one unit a second but is held to 0.1, so a balloon let go at more than
    // that is cut back at once.
    stretchAmount = std::fmin(stretchAmount + dt, 0.1f);
    Required(GetBalloon())->SetStretch(stretchVector, stretchAmount);
    // Land returns the item to the pool, so nothing may follow this call here.
    if (throwProgress >= 1.0f)
        Land();
}

// Writes the position and scale once the steps before it have set targetPosition. A resting
// balloon eases to its slot, a returning one follows the return curve, and one that is travelling,
// dragged or thrown is put straight on its target.
void BalloonItem::UpdatePosition(float dt)
{
    Transform* self = Transform::Of(this);
    // A flattened balloon sinks a little: a squash of 0.3 lowers it by 0.06 while its height
    // shrinks to 0.7.
    const Vector3 drop{0.0f, -0.2f * squash, 0.0f};
    if (state == 2 && dragState == 0)
    {
        if (returning)
        {
            returnProgress = std::fmin(returnProgress + dt / Required(pool)->returnDuration, 1.0f);
            targetPosition = Vector3::Lerp(returnStart, slotPoint, CurveEvaluate(pool->returnCurve, returnProgress));
            self->set_position(targetPosition);
            // From the next frame the resting branch takes over, which adds the wobble and the
            // squash again.
            if (Mathf::Approximately(returnProgress, 1.0f))
                returning = false;
        }
        else
        {
            targetPosition = Vector3::Lerp(targetPosition, slotPoint + wobbleOffset, dt * 10.0f);
            self->set_position(targetPosition + drop);
        }
    }
    else
        self->set_position(targetPosition + wobbleOffset + drop);
    squash = Mathf::Lerp(squash, squashTarget, dt * 8.0f);
    self->set_localScale(Vector3{baseScale.x, baseScale.y * (1.0f - squash), baseScale.z});
    // The target falls by 6 a second, so 0.3 is gone in 0.05 seconds. Whoever wants a balloon kept
    // flat must set the target each frame.
    squashTarget = std::fmax(squashTarget - 6.0f * dt, 0.0f);
}

void BalloonItem::UpdateShadow(float dt)
{
    if (!shadow)
        return;
    const bool resting = state == 2 && dragState == 0;
    // A thrown or travelling balloon has no offset. The dragged part of the offset comes and goes
    // within a tenth of a second, through shadowDragWeight.
    shadow->SetOffset(dragState == 1 || resting ? shadowOffsetFree + shadowOffsetDragged * shadowDragWeight : Vector3{});
    shadowDragWeight = Mathf::MoveTowards(shadowDragWeight, dragState == 1 ? 1.0f : 0.0f, dt * 10.0f);
}

// Order matters: the wobble is worked out first, then travel, free movement or throw set the
// target, and UpdatePosition applies both. The shadow comes last.
void BalloonItem::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    const float dt = Time::get_deltaTime();
    if (state == 1)
        wobbleOffset = Vector3{};
    else
    {
        // The pushes from the pool and from arriving neighbours shift the balloon along x. Both
        // run out by one unit a second, and the easing smooths their start and end.
        wobbleOffset = Vector3::Lerp(wobbleOffset, Vector3{sidewaysPush + nudge, 0.0f, 0.0f}, dt * 8.0f);
        sidewaysPush = std::fmax(sidewaysPush - dt, 0.0f);
        nudge = std::fmax(nudge - dt, 0.0f);
    }
    if (state == 1)
        UpdateTravel(dt);
    if (dragState == 0)
        UpdateFree(dt);
    else if (dragState == 2)
    {
        UpdateThrown(dt);
        if (dragState != 2)
            return; // landed: back in the pool
    }
    // Dragging has no branch above because the router's OnDrag has already set targetPosition.
    UpdatePosition(dt);
    UpdateShadow(dt);
}

// ---- the pool -----------------------------------------------------------------------

void BalloonPool::Ctor()
{
    maxBalloons = 5;
    throwDuration = 0.8f;
    throwMinScreenHeight = 0.6f;
    returnDuration = 0.4f;
    travelDuration = 1.0f;
    spacing = 0.05f;
    slotShiftDuration = 0.5f;
    // Below 0 the wave clock means that no wave is running.
    waveIntervalTimer = -1.0f;
    waveTime = -1.0f;
    line = NewList<BalloonItem*>();
}

// The registries are taken from the room first; the effect and trail lookups in the later hooks
// depend on them.
void BalloonPool::OnInitHook()
{
    ModularBehaviour::OnInitHook();
    MixRoomContent* room = Room();
    if (room)
    {
        effectRegistry = room->effectRegistry;
        trailRegistry = room->trailRegistry;
        viewController = room->viewController;
    }
    lookPicker = VelmoEngine::Generic::GetComponentInChildren<LookTargetPicker>(get_gameObject());
    CreateBalloons();
}

// Makes the whole set at once and leaves it switched off; Take later only lends these items out.
// The link to the pool and the rail is set here because JoinLine and the updates require both.
void BalloonPool::CreateBalloons()
{
    items = NewArray<BalloonItem*>(maxBalloons > 0 ? maxBalloons : 0);
    Transform* self = Transform::Of(this);
    for (int32_t i = 0; i < maxBalloons; ++i)
    {
        GameObject* clone = static_cast<GameObject*>(Object::Instantiate(Required(balloonPrefab), self, false));
        Required(clone)->set_name(xentra_string_new((Utf8(balloonPrefab->get_name()) + std::to_string(i)).c_str()));
        BalloonItem* item = Required(VelmoEngine::Generic::GetComponent<BalloonItem>(clone));
        item->free = true;
        item->pool = this;
        item->rail = rail;
        item->touchSphere = VelmoEngine::Generic::GetComponent<VelmoEngine::SphereCollider>(clone);
        if (Object::op_Implicit(stringPrefab))
        {
            // The string is a child of the pool, not of its balloon, so switching the balloon off
            // does not hide it. Its renderers are turned off here and switched by StringFollow.
            GameObject* string = static_cast<GameObject*>(Object::Instantiate(stringPrefab, self, false));
            item->stringAnchor = VelmoEngine::Generic::GetComponent<SpringJiggle>(Required(string));
            item->stringTransform = Transform::Of(string->get_transform());
            if (Object::op_Implicit(item->stringAnchor))
            {
                item->stringAnchor->SetJiggling(false, kOne);
                XentraArrayRef<VelmoEngine::Renderer*> renderers = VelmoEngine::Generic::GetComponentsInChildren<VelmoEngine::Renderer>(string);
                for (uint32_t r = 0; r < renderers.Length(); ++r)
                    renderers.At(static_cast<int32_t>(r))->set_enabled(false);
            }
        }
        items.At(i) = item;
        clone->SetActive(false);
    }
}

void BalloonPool::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    if (Object::op_Implicit(effectRegistry))
        burstEffect = effectRegistry->GetEffectSet(xentra_string_new(Mix::kBalloonBurstSet));
    FindTrails();
    for (uint32_t i = 0; i < items.Length(); ++i)
        items.At(static_cast<int32_t>(i))->burstEffect = burstEffect;
}

void BalloonPool::OnDeferredStartHook()
{
    ModularBehaviour::OnDeferredStartHook();
    lastViewChange = RoomViewAlternative();
}

// Returns null while the registry has no such pool, and keeps the result once found.
TrailPool* BalloonPool::FindTrails()
{
    // Behaviours begin as they wake, so the registry may build its pools
    // after this pool began: look again until it has them.
    if (!trails && Object::op_Implicit(trailRegistry))
        trails = trailRegistry->GetPool(xentra_string_new(Mix::kBalloonTrailPool));
    return trails;
}

BalloonItem* BalloonPool::FindFree()
{
    for (uint32_t i = 0; i < items.Length(); ++i)
        if (items.At(static_cast<int32_t>(i))->free)
            return items.At(static_cast<int32_t>(i));
    return nullptr;
}

// Makes room for one more balloon: with maxBalloons 5 and five in the line, the one at index 0,
// the longest there, goes back. It removes at most one per call, so Take and Restore call it for
// each balloon they add.
void BalloonPool::TrimToLimit()
{
    if (line.Count() > maxBalloons - 1 && line.Count() > 0)
    {
        RelayoutLine();
        Return(line.At(0));
    }
}

// The line is trimmed before the search, so a full line still yields a balloon; null means that
// none is free. The new item joins the line at once in state 0, which UpdateSlot skips, and waits
// there to be filled and passed to HandBack.
BalloonItem* BalloonPool::Take()
{
    TrimToLimit();
    BalloonItem* item = FindFree();
    if (!item)
        return nullptr;
    item->free = false;
    RelayoutLine();
    item->ResetForReuse();
    ListAdd(line, item);
    item->get_gameObject()->SetActive(true);
    // The trails go round: a sixth balloon takes the first one's back.
    if (FindTrails())
    {
        item->trail = trails->GetNext(Transform::Of(item));
        // Kept hidden until StartThrow restores it.
        item->trail->HideTrail();
    }
    return item;
}

// Ends the filling and puts the balloon under the control of its own updates. rigidBody must be
// set by now, which ResetForReuse does for taken balloons. The room is told of new balloons only,
// not of restored ones.
void BalloonPool::HandBack(BalloonItem* item, bool restore)
{
    Required(item)->set_enabled(true);
    Required(item->rigidBody)->set_isKinematic(true);
    Required(item->touchSphere)->set_isTrigger(true);
    item->JoinLine(line.Count(), !restore);
    if (!restore)
        if (MixRoomContent* room = Room())
            room->OnBalloonAdded(item);
}

// Marks the item free and strips it of its trail, shadow and contents. Taking it out of the line
// moves up those behind it: the next RelayoutLine gives them lower indices and they glide over.
void BalloonPool::Return(BalloonItem* item)
{
    Required(item);
    item->free = true;
    item->grabbable = false;
    item->get_gameObject()->SetActive(false);
    Required(item->GetBalloon())->ResetState();
    if (item->trail)
        item->trail->HideTrail();
    ReleaseShadow(item->shadow);
    ListRemove(line, item);
}

// Rebuilds the line from saved recipes in their order. A balloon already on the pump is used
// before one is taken from the pool, and a recipe is skipped when neither gives one.
void BalloonPool::Restore(XentraListRef<MixRecipe*> recipes)
{
    for (int32_t i = 0; i < recipes.Count(); ++i)
    {
        TrimToLimit();
        MixRoomContent* room = Room();
        BalloonItem* item = room && Object::op_Implicit(room->balloonPump) ? room->balloonPump->DetachBalloon() : nullptr;
        if (!item)
            item = Take();
        if (!item)
            continue;
        item->ApplyRecipe(recipes.At(i));
        // The gas comes back in the recipe's own colour (the balloon's
        // material shows no label to tell the recipe by).
        Balloon* b = Required(item->GetBalloon());
        Required(b->liquid)->colour = room && Object::op_Implicit(room->mixingVessel) ? room->mixingVessel->RecipeColour(recipes.At(i))
                                                                                      : Color{1.0f, 1.0f, 1.0f, 1.0f};
        // HandBack requires the body, and a balloon from the pump does not pass through Take here,
        // so it is looked up for both.
        item->rigidBody = VelmoEngine::Generic::GetComponent<VelmoEngine::Rigidbody>(static_cast<VelmoEngine::Component*>(item));
        HandBack(item, true);
    }
}

// Lists the recipes in line order, the order in which Restore puts them back, and leaves out empty
// balloons. The list is new, but it holds the balloons' own recipe objects, which change when a
// balloon is reused.
XentraListRef<MixRecipe*> BalloonPool::CollectRecipes()
{
    XentraListRef<MixRecipe*> out = NewList<MixRecipe*>();
    for (int32_t i = 0; i < line.Count(); ++i)
    {
        Balloon* b = line.At(i)->GetBalloon();
        if (Object::op_Implicit(b) && b->mix && b->mix->Count() > 0)
            ListAdd(out, b->mix);
    }
    return out;
}

void BalloonPool::RelayoutLine()
{
    for (int32_t i = 0; i < line.Count(); ++i)
        line.At(i)->UpdateSlot(i);
}

// Counts back from the end of the line, where a new balloon joins. With four in the line, index 2
// gets 0.05, index 1 gets 0.1 and index 0 gets 0.05; with fewer than three nothing moves.
void BalloonPool::NudgeNeighbours()
{
    const int32_t n = line.Count();
    if (n >= 3)
    {
        line.At(n - 2)->nudge = 0.05f;
        line.At(n - 3)->nudge = 0.1f;
    }
    if (n >= 4)
        line.At(n - 4)->nudge = 0.05f;
}

// Keeps a dragged balloon off others being dragged at the same time. With spacing 0.05 the least
// distance is 0.04, so a point 0.01 from another is moved 0.03 further away. Points that coincide
// give no direction and stay.
Vector2 BalloonPool::KeepApart(BalloonItem* mover, Vector2 point)
{
    if (line.Count() < 3)
        return point;
    const float room = spacing * 0.8f;
    for (int32_t i = 0; i < line.Count(); ++i)
    {
        BalloonItem* other = line.At(i);
        if (other == mover || !other->IsDragged())
            continue;
        const Vector2 away = point - other->dragPoint;
        const float d = Vector2(away).get_magnitude();
        if (d < room && d > 0.0f)
            point = point + Vector2(away).get_normalized() * (room - d);
    }
    return point;
}

void BalloonPool::OnThrow()
{
    // Puts off the next wave started by the interval curve: the timer must first climb back from
    // -10.
    waveIntervalTimer = -10.0f;
    if (MixRoomContent* room = Room())
        room->RoomSave()->set_HintFlag(false);
}

bool BalloonPool::AnyTravelling()
{
    for (int32_t i = 0; i < line.Count(); ++i)
        if (line.At(i)->state == 1)
            return true;
    return false;
}

bool BalloonPool::AnyHeld()
{
    for (int32_t i = 0; i < line.Count(); ++i)
        if (line.At(i)->IsHeld())
            return true;
    return false;
}

// Finds the balloon that owns a pick sphere, leaving out those a finger already has. Null means no
// match in the line.
BalloonItem* BalloonPool::FindByCollider(VelmoEngine::Collider* collider)
{
    for (int32_t i = 0; i < line.Count(); ++i)
    {
        BalloonItem* item = line.At(i);
        if (Object::op_Equality(item->touchSphere, collider) && !item->HasTouch() && !item->IsHeld())
            return item;
    }
    return nullptr;
}

// waveCurves must not be empty, which UpdateWave checks first. The count is fixed here, so a
// balloon joining later does not change the timing of a wave under way.
void BalloonPool::StartWave()
{
    waveCurveIndex = VelmoEngine::Random::RangeInt(0, static_cast<int32_t>(waveCurves.Length()));
    waveDuration = CurveGetEndTime(waveCurves.At(waveCurveIndex));
    waveTime = 0.0f;
    waveNextItem = 0;
    waveItemCount = line.Count();
}

// While the guide waits for the player, the balloons squeak one after another now and then. The
// first wave may start half a second into the wait, later ones at intervals read from a curve by
// the number of waves.
void BalloonPool::UpdateWave(float dt, bool travelling)
{
    MixRoomContent* room = Room();
    RoomGuide* guide = room ? room->roomGuide : nullptr;
    if (RoomGuideState(guide) != RoomGuide::kWaiting || !RoomGuideReady(guide) || waveCurves.Length() == 0)
    {
        // Leaving the waiting state forgets the wait, so the next one begins again with its early
        // wave.
        guideWaitTime = -1.0f;
        waveTime = -1.0f;
        return;
    }
    if (guideWaitTime < 0.0f)
    {
        guideWaitTime = 0.0f;
        waveCount = 0;
        waveIntervalTimer = 0.0f;
    }
    // The old value shows the one frame in which the wait passes 0.5 seconds, so the early wave
    // starts once.
    const float before = guideWaitTime;
    // The wait stands still while the caller reports a travelling balloon.
    if (!travelling)
        guideWaitTime += dt;
    if (line.Count() >= 2 && waveTime < 0.0f)
    {
        waveIntervalTimer += dt;
        if (waveIntervalCurve && waveIntervalTimer >= CurveEvaluate(waveIntervalCurve, static_cast<float>(waveCount)))
        {
            ++waveCount;
            waveIntervalTimer = 0.0f;
            StartWave();
        }
        else if (before < 0.5f && guideWaitTime >= 0.5f)
            StartWave();
    }
    if (waveTime < 0.0f)
        return;
    waveTime += dt;
    VelmoEngine::AnimationCurve* curve = waveCurves.At(waveCurveIndex);
    // Spreads the balloons over the curve's values from 0 to 1: of five, the one at index 2
    // squeaks once the curve reaches 0.5. A lone balloon would divide by 0, so it gets step 0.
    const float step = waveItemCount > 1 ? static_cast<float>(waveNextItem) / static_cast<float>(waveItemCount - 1) : 0.0f;
    // The line may have become shorter since the wave began, so the index is tested against its
    // present length. At most one balloon squeaks per frame.
    if (waveNextItem < line.Count() && CurveEvaluate(curve, waveTime) >= step)
    {
        if (Balloon* b = line.At(waveNextItem)->GetBalloon(); Object::op_Implicit(b))
            b->Squeak(1.0f);
        ++waveNextItem;
    }
    // A finger on a balloon ends the wave; a balloon in flight does not.
    bool dragged = false;
    for (int32_t i = 0; i < line.Count() && !dragged; ++i)
        dragged = line.At(i)->IsDragged();
    if (waveTime > waveDuration || dragged || waveNextItem >= waveItemCount)
        waveTime = -1.0f;
}

// Slots are laid out first, since the loops below read slotPoint. A dragged balloon then presses
// flat those it is held over, and the wave runs last.
void BalloonPool::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    lastViewChange = RoomViewAlternative();
    RelayoutLine();
    bool held = false;
    Vector2 heldPoint{};
    // Searches from the end of the line, so of two dragged balloons the later one counts.
    for (int32_t i = line.Count() - 1; i >= 0 && !held; --i)
        if (line.At(i)->dragState == 1)
        {
            const Vector3 p = Transform::Of(line.At(i))->get_position();
            heldPoint = Vector2{p.x, p.y};
            held = true;
        }
    bool travelling = false;
    for (int32_t i = 0; i < line.Count(); ++i)
    {
        BalloonItem* item = line.At(i);
        if (!held)
        {
            item->sidewaysPush = 0.0f;
            continue;
        }
        if (item->IsDragged() || item->IsTravelling())
        {
            travelling = travelling || item->IsTravelling();
            item->sidewaysPush = 0.0f;
            continue;
        }
        const float dy = std::fabs(item->slotPoint.y - heldPoint.y);
        const float dx = std::fabs(item->slotPoint.x - heldPoint.x);
        // The nearer the dragged balloon in height, the flatter this one gets, up to 0.2. With
        // spacing 0.05, a height difference of 0.02 is half the range and gives 0.1.
        if (dy < spacing * 0.8f && dx < spacing * 0.5f)
            item->SetSquashTarget((1.0f - dy / (spacing * 0.8f)) * 0.2f);
    }
    UpdateWave(Time::get_deltaTime(), travelling);
}

// ---- the touch router ---------------------------------------------------------------

void BalloonTouchRouter::Setup()
{
    // The delegate finds its method by this name, which must match the one registered below. It is
    // kept so that Teardown removes the same handler that was added.
    if (!handler)
        handler = TouchHandlerDelegate::Create(this, "HandleTouches");
    TouchInputAddHandler(handler, touchPriority);
}

void BalloonTouchRouter::Teardown()
{
    // The touch manager may be gone before this object, and then there is nothing to remove the
    // handler from.
    if (handler && SingletonGetInstance<TouchInputManager>())
        TouchInputRemoveHandler(handler);
}

// Serves the balloons already held, then lets new touches grab. In this order a balloon released
// in this call can be grabbed by another finger in the same call if it floats back.
void BalloonTouchRouter::HandleTouches(XentraList* touches)
{
    BalloonPool* owner = Required(pool);
    XentraListRef<TouchRecord*> list{touches};
    for (int32_t i = 0; i < owner->line.Count(); ++i)
    {
        BalloonItem* item = owner->line.At(i);
        TouchRecord* touch = item->currentTouch;
        if (!touch)
            continue;
        // Tested before the phase is read: a touch that is no longer in the list has no news to
        // act on.
        if (!ListContains(list, touch))
            item->CancelDrag();
        else if (touch->phase == TouchRecord::kEnded)
            item->OnRelease(touch);
        else if (touch->position.x != touch->previousPosition.x || touch->position.y != touch->previousPosition.y || item->IsDragged())
            item->OnDrag(touch);
    }
    for (int32_t i = 0; i < list.Count(); ++i)
    {
        TouchRecord* touch = list.At(i);
        // Only a touch that began now may grab, so a finger sliding over the line does not pick
        // balloons up.
        if (touch->claimed || touch->phase != TouchRecord::kBegan)
            continue;
        if (BalloonItem* found = NearestUnder(TouchToWorldRay(touch)))
            found->OnGrab(touch);
    }
}

// The free balloon under the finger: of those whose pick sphere the ray
// meets, the one whose centre the ray passes nearest. The pick spheres are
// wider than the balloons and overlap their neighbours', so a finger on one
// balloon's face may be inside the next one's sphere as well, in front of it.
BalloonItem* BalloonTouchRouter::NearestUnder(VelmoEngine::Ray ray)
{
    BalloonPool* owner = Required(pool);
    // The cross product below gives a distance only for a direction of length 1.
    const Vector3 direction = ray.get_direction().get_normalized();
    BalloonItem* nearest = nullptr;
    float nearestMiss = 0.0f;
    for (int32_t k = 0; k < owner->line.Count(); ++k)
    {
        BalloonItem* item = owner->line.At(k);
        VelmoEngine::RaycastHit hit = {};
        if (!item->grabbable || item->HasTouch() || item->IsHeld() || !Object::op_Implicit(item->touchSphere) ||
            !item->touchSphere->Raycast(ray, &hit, 100.0f))
            continue;
        // The distance from the sphere's centre to the ray's line: a centre 4 along the ray and 3
        // to the side gives 3.
        const float miss = Vector3::Cross(direction, item->touchSphere->get_bounds().get_center() - ray.get_origin()).get_magnitude();
        // nearestMiss means nothing until a first balloon is found, hence the first test. On a tie
        // the one earlier in the line stays.
        if (!nearest || miss < nearestMiss)
        {
            nearest = item;
            nearestMiss = miss;
        }
    }
    return nearest;
}

void RegisterBalloonPoolClasses(XentraImage* image)
{
    // Used for the hooks that override ModularBehaviour's and so have to be registered as virtual.
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    // body is the one item field without the runtime flag: the code here reads it but does not set
    // it.
    XentraClassBuilder<BalloonItem, ModularBehaviour>(image, "", "BalloonItem")
        .Field("state", &BalloonItem::state, runtime)
        .Field("travelTime", &BalloonItem::travelTime, runtime)
        .Field("railParam", &BalloonItem::railParam, runtime)
        .Field("slotIndex", &BalloonItem::slotIndex, runtime)
        .Field("settledSlot", &BalloonItem::settledSlot, runtime)
        .Field("dragState", &BalloonItem::dragState, runtime)
        .Field("slotPoint", &BalloonItem::slotPoint, runtime)
        .Field("throwProgress", &BalloonItem::throwProgress, runtime)
        .Field("throwSpeed", &BalloonItem::throwSpeed, runtime)
        .Field("throwStart", &BalloonItem::throwStart, runtime)
        .Field("throwArc", &BalloonItem::throwArc, runtime)
        .Field("throwTarget", &BalloonItem::throwTarget, runtime)
        .Field("flickVector", &BalloonItem::flickVector, runtime)
        .Field("returning", &BalloonItem::returning, runtime)
        .Field("returnProgress", &BalloonItem::returnProgress, runtime)
        .Field("returnStart", &BalloonItem::returnStart, runtime)
        .Field("body", &BalloonItem::body)
        .Field("stringAnchor", &BalloonItem::stringAnchor, runtime)
        .Field("pool", &BalloonItem::pool, runtime)
        .Field("rail", &BalloonItem::rail, runtime)
        .Field("touchSphere", &BalloonItem::touchSphere, runtime)
        .Field("rigidBody", &BalloonItem::rigidBody, runtime)
        .Field("balloon", &BalloonItem::balloon, runtime)
        .Field("stringTransform", &BalloonItem::stringTransform, runtime)
        .Field("shadow", &BalloonItem::shadow, runtime)
        .Field("shadowOffsetFree", &BalloonItem::shadowOffsetFree, runtime)
        .Field("shadowOffsetDragged", &BalloonItem::shadowOffsetDragged, runtime)
        .Field("shadowDragWeight", &BalloonItem::shadowDragWeight, runtime)
        .Field("currentTouch", &BalloonItem::currentTouch, runtime)
        .Field("touchStart", &BalloonItem::touchStart, runtime)
        .Field("touchPrevious", &BalloonItem::touchPrevious, runtime)
        .Field("touchCurrent", &BalloonItem::touchCurrent, runtime)
        .Field("touchStep", &BalloonItem::touchStep, runtime)
        .Field("grabPoint", &BalloonItem::grabPoint, runtime)
        .Field("dragPosition", &BalloonItem::dragPosition, runtime)
        .Field("dragPoint", &BalloonItem::dragPoint, runtime)
        .Field("sway", &BalloonItem::sway, runtime)
        .Field("burstEffect", &BalloonItem::burstEffect, runtime)
        .Field("trail", &BalloonItem::trail, runtime)
        .Field("railLoop", &BalloonItem::railLoop, runtime)
        .Field("free", &BalloonItem::free, runtime)
        .Field("grabbable", &BalloonItem::grabbable, runtime)
        .Field("targetPosition", &BalloonItem::targetPosition, runtime)
        .Field("sidewaysPush", &BalloonItem::sidewaysPush, runtime)
        .Field("nudge", &BalloonItem::nudge, runtime)
        .Field("wobbleOffset", &BalloonItem::wobbleOffset, runtime)
        .Field("throwAim", &BalloonItem::throwAim, runtime)
        .Field("baseScale", &BalloonItem::baseScale, runtime)
        .Field("colourPropertyId", &BalloonItem::colourPropertyId, runtime)
        .Field("labelPropertyId", &BalloonItem::labelPropertyId, runtime)
        .Field("stretchVector", &BalloonItem::stretchVector, runtime)
        .Field("stretchAmount", &BalloonItem::stretchAmount, runtime)
        .Field("previousPosition", &BalloonItem::previousPosition, runtime)
        .Field("squash", &BalloonItem::squash, runtime)
        .Field("squashTarget", &BalloonItem::squashTarget, runtime)
        .Field("dragOffset", &BalloonItem::dragOffset, runtime)
        .Field("dragLoop", &BalloonItem::dragLoop, runtime)
        .Field("touchStartTime", &BalloonItem::touchStartTime, runtime)
        .Field("flickType", &BalloonItem::flickType, runtime)
        .Field("slotParam", &BalloonItem::slotParam, runtime)
        .Field("shiftProgress", &BalloonItem::shiftProgress, runtime)
        .Field("shiftBlend", &BalloonItem::shiftBlend, runtime)
        .Field("shiftStart", &BalloonItem::shiftStart, runtime)
        .Field("shifting", &BalloonItem::shifting, runtime)
        .Field("lastSlotIndex", &BalloonItem::lastSlotIndex, runtime)
        .Field("shiftCurve", &BalloonItem::shiftCurve, runtime)
        .Constructor(&BalloonItem::Ctor)
        .Method("OnInitHook", &BalloonItem::OnInitHook, slot)
        .Method("OnUpdateHook", &BalloonItem::OnUpdateHook, slot)
        .Method("OnTeardownHook", &BalloonItem::OnTeardownHook, slot)
        .Method("ResetForReuse", &BalloonItem::ResetForReuse)
        .Method("JoinLine", &BalloonItem::JoinLine)
        .Method("ArriveInSlot", &BalloonItem::ArriveInSlot)
        .Method("UpdateSlot", &BalloonItem::UpdateSlot)
        .Method("OnGrab", &BalloonItem::OnGrab)
        .Method("OnDrag", &BalloonItem::OnDrag)
        .Method("OnRelease", &BalloonItem::OnRelease)
        .Method("CancelDrag", &BalloonItem::CancelDrag)
        .Method("ApplyRecipe", &BalloonItem::ApplyRecipe)
        .Method("ThrowPoint", &BalloonItem::ThrowPoint)
        .Method("IsTravelling", &BalloonItem::IsTravelling)
        .Method("IsDragged", &BalloonItem::IsDragged)
        .Method("IsHeld", &BalloonItem::IsHeld)
        .Method("HasFlick", &BalloonItem::HasFlick)
        .Method("IsHeldBy", &BalloonItem::IsHeldBy)
        .Method("HasTouch", &BalloonItem::HasTouch)
        .Method("HasContent", &BalloonItem::HasContent)
        .Method("GetMix", &BalloonItem::GetMix)
        .Method("GetBalloon", &BalloonItem::GetBalloon)
        .Method("GetDragPoint", &BalloonItem::GetDragPoint)
        .Method("GetTargetPosition", &BalloonItem::GetTargetPosition)
        .Method("SetSquashTarget", &BalloonItem::SetSquashTarget);
    // The fields without the runtime flag are the settings of the pool; the flagged ones are found
    // or counted while it runs.
    XentraClassBuilder<BalloonPool, ModularBehaviour>(image, "", "BalloonPool")
        .Field("balloonPrefab", &BalloonPool::balloonPrefab)
        .Field("stringPrefab", &BalloonPool::stringPrefab)
        .Field("maxBalloons", &BalloonPool::maxBalloons)
        .Field("throwDuration", &BalloonPool::throwDuration)
        .Field("throwMinScreenHeight", &BalloonPool::throwMinScreenHeight)
        .Field("returnCurve", &BalloonPool::returnCurve)
        .Field("returnDuration", &BalloonPool::returnDuration)
        .Field("rail", &BalloonPool::rail)
        .Field("travelCurve", &BalloonPool::travelCurve)
        .Field("travelDuration", &BalloonPool::travelDuration)
        .Field("spacing", &BalloonPool::spacing)
        .Field("slotShiftCurveIn", &BalloonPool::slotShiftCurveIn)
        .Field("slotShiftCurveOut", &BalloonPool::slotShiftCurveOut)
        .Field("slotShiftDuration", &BalloonPool::slotShiftDuration)
        .Field("lookPicker", &BalloonPool::lookPicker, runtime)
        .Field("effectRegistry", &BalloonPool::effectRegistry, runtime)
        .Field("trailRegistry", &BalloonPool::trailRegistry, runtime)
        .Field("trails", &BalloonPool::trails, runtime)
        .Field("viewController", &BalloonPool::viewController, runtime)
        .Field("burstEffect", &BalloonPool::burstEffect, runtime)
        .Field("items", &BalloonPool::items, runtime)
        .Field("line", &BalloonPool::line, runtime)
        .Field("lastViewChange", &BalloonPool::lastViewChange, runtime)
        .Field("waveCurves", &BalloonPool::waveCurves)
        .Field("waveIntervalCurve", &BalloonPool::waveIntervalCurve)
        .Field("waveCount", &BalloonPool::waveCount, runtime)
        .Field("waveIntervalTimer", &BalloonPool::waveIntervalTimer, runtime)
        .Field("waveCurveIndex", &BalloonPool::waveCurveIndex, runtime)
        .Field("waveNextItem", &BalloonPool::waveNextItem, runtime)
        .Field("waveItemCount", &BalloonPool::waveItemCount, runtime)
        .Field("waveDuration", &BalloonPool::waveDuration, runtime)
        .Field("guideWaitTime", &BalloonPool::guideWaitTime, runtime)
        .Field("waveTime", &BalloonPool::waveTime, runtime)
        .Constructor(&BalloonPool::Ctor)
        .Method("OnInitHook", &BalloonPool::OnInitHook, slot)
        .Method("OnBeginHook", &BalloonPool::OnBeginHook, slot)
        .Method("OnDeferredStartHook", &BalloonPool::OnDeferredStartHook, slot)
        .Method("OnUpdateHook", &BalloonPool::OnUpdateHook, slot)
        .Method("Take", &BalloonPool::Take)
        .Method("HandBack", &BalloonPool::HandBack)
        .Method("Return", &BalloonPool::Return)
        .Method("TrimToLimit", &BalloonPool::TrimToLimit)
        .Method("Restore", &BalloonPool::Restore)
        .Method("CollectRecipes", &BalloonPool::CollectRecipes)
        .Method("OnThrow", &BalloonPool::OnThrow)
        .Method("NudgeNeighbours", &BalloonPool::NudgeNeighbours)
        .Method("KeepApart", &BalloonPool::KeepApart)
        .Method("RelayoutLine", &BalloonPool::RelayoutLine)
        .Method("GetCount", &BalloonPool::GetCount)
        .Method("IsSettled", &BalloonPool::IsSettled)
        .Method("AnyTravelling", &BalloonPool::AnyTravelling)
        .Method("AnyHeld", &BalloonPool::AnyHeld)
        .Method("FindByCollider", &BalloonPool::FindByCollider)
        .Method("FindFree", &BalloonPool::FindFree)
        .Method("FindTrails", &BalloonPool::FindTrails);
    // Setup and Teardown are registered as Start and OnDestroy, so the engine sees them under
    // those names.
    XentraClassBuilder<BalloonTouchRouter, VelmoEngine::MonoBehaviour>(image, "", "BalloonTouchRouter")
        .Field("pool", &BalloonTouchRouter::pool)
        .Field("touchPriority", &BalloonTouchRouter::touchPriority)
        .Field("handler", &BalloonTouchRouter::handler, runtime)
        .Method("Start", &BalloonTouchRouter::Setup, kXentraMethodPrivate)
        .Method("OnDestroy", &BalloonTouchRouter::Teardown, kXentraMethodPrivate)
        .Method("HandleTouches", &BalloonTouchRouter::HandleTouches);
}
} // namespace Game
