/*
 * Runs a touch puzzle in which a press pushes a block out of the board or puts a lifted one back,
 * and which counts as solved while exactly one block is still in place. OnInitHook builds the
 * block, jiggle and dropper modules from the authored entries. OnTouchBegan turns a touch into a
 * push, lets TryPlace decide whether a block changes state, and starts a success or fail shake.
 * UpdateActive then advances the countdown, the shake, the jiggles and the drop. The two halves
 * meet in liftedCount, which TryPlace changes and UpdateCompletion compares with the number of
 * blocks.
 */
#include "Managed/Game/ActivityRoom/BlockPuzzle.h"

#include <cfloat>
#include <cmath>
#include <string>

#include "Managed/Game/ActivityRoom/ActivityRoomContent.h"
#include "Managed/Game/ActivityRoom/HostCharacter.h"
#include "Managed/Game/ActivityRoom/RelayChain.h"
#include "Managed/Game/ActivityRoom/RoomSounds.h"
#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/DropShadows.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/GameMath.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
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

// If the project has no layer of this name, PushAxisFor skips its raycast and goes by the side of
// the board that was touched.
const char* const BlockPuzzleBoard::kBlockLayerName = "Puzzle Blocks";
// A prefix, like the one below: WriteCellMarkers appends the marker's index, so marker 3 is
// written to _CellPosition3 and _CellParams3.
const char* const BlockPuzzleBoard::kCellPositionProperty = "_CellPosition";
const char* const BlockPuzzleBoard::kCellParameterProperty = "_CellParams";

namespace
{
// Squared distances: the scan's thresholds.
constexpr float kPlaceThreshold = 0.05f;
// As a plain distance this is about 0.14 units, and the threshold above about 0.22.
constexpr float kNeighbourThreshold = 0.02f;
// Unlike the two above, a plain distance: CanTakeTouch compares it with Vector3::Distance.
constexpr float kTouchRadius = 5.0f;

namespace block_puzzle_local
{
// A null curve is an error here, so callers whose curve is optional, such as the shake and the
// scale pulse, test it first.
float Eval(VelmoEngine::AnimationCurve* curve, float t) { return VelmoEngine::CurveMembers::Evaluate(Required(curve), t); }
} // namespace block_puzzle_local
float SquaredDistance(Vector3 a, Vector3 b) { return (a - b).get_sqrMagnitude(); }
// Replaces the height, so that two points flattened to the same height are compared in the
// horizontal plane alone.
Vector3 Flat(Vector3 v, float height) { return Vector3{v.x, height, v.z}; }
namespace block_puzzle_local
{
LevelSoundLibrary* Sounds() { return LevelSoundLibraryGet(); }
} // namespace block_puzzle_local
HostPair* Hosts() { return Required(ActivityRoomContentRequire()->hostPair); }

// A null array counts as empty, which lets the scans run before the blocks exist. The elements
// themselves are passed on without a null check.
template <class T, class F>
void Each(XentraArrayRef<T> items, F&& call)
{
    const int32_t n = items ? static_cast<int32_t>(items.Length()) : 0;
    for (int32_t i = 0; i < n; ++i)
        call(items.Data()[i]);
}

VelmoEngine::Camera* RootCamera()
{
    WorldRoot* root = GameRootGet<WorldRoot>();
    return root ? root->mainCamera : nullptr;
}
} // namespace

// ---- a block
// ----------------------------------------------------------------------------

void BoardPiece::Setup(BlockPuzzleBoard* owner, Transform* entry)
{
    board = owner;
    pieceTransform = Required(entry);
    // Remembered because Lift moves the block under the board, and Drop needs the way back.
    slotParent = entry->get_parent();
    collider = VelmoEngine::Generic::GetComponent<VelmoEngine::Collider>(static_cast<VelmoEngine::Component*>(entry));
    secondChild = entry->get_childCount() > 1 ? entry->GetChild(1) : nullptr;
    restLocalPosition = entry->get_localPosition();
    restLocalRotation = entry->get_localRotation();
    shadowOwner = secondChild ? secondChild : entry;
    // The owner's material is already the board's private copy at this point, because OnInitHook
    // makes the copy before it sets up the blocks. They therefore share the one material that
    // carries the cell marker values.
    if (VelmoEngine::Renderer* renderer = VelmoEngine::Generic::GetComponent<VelmoEngine::Renderer>(static_cast<VelmoEngine::Component*>(entry));
        Object::op_Implicit(renderer) && Object::op_Implicit(owner->boardMaterial))
        renderer->set_sharedMaterial(owner->boardMaterial);
}

Vector3 BoardPiece::Position() { return Required(pieceTransform)->get_position(); }

// Moves the block out by the push in world space and hangs it under the board. The caller keeps
// liftedCount in step; neither Lift nor Drop touches it.
void BoardPiece::Lift(Vector3 push)
{
    // Taken before the parent changes and written back after it, so the result does not depend on
    // the new parent's transform.
    const Vector3 at = Position() + push;
    pieceTransform->SetParent(Transform::Of(board), true);
    pieceTransform->set_position(at);
    // A lifted block can then no longer be hit by the ray that looks for a touched face.
    if (Object::op_Implicit(collider))
        collider->set_enabled(false);
    lifted = true;
    if (!dropShadow)
        dropShadow = DropShadowSpawn(shadowOwner->get_gameObject(), 2, Vector3{1.0f, 1.0f, 1.0f}, 0.01f);
    if (dropShadow)
        dropShadow->SetFloorHeight(true, board->floorHeight);
}

// Returns to the stored local pose instead of undoing the push, so no error builds up over many
// moves. Running it on a block that is already in place just writes the same pose again.
void BoardPiece::Drop()
{
    Required(pieceTransform)->SetParent(slotParent, false);
    pieceTransform->set_localPosition(restLocalPosition);
    pieceTransform->set_localRotation(restLocalRotation);
    if (Object::op_Implicit(collider))
        collider->set_enabled(true);
    lifted = false;
    DropShadow::LetGo(dropShadow, false);
}

// Used by ResetBoard on all blocks, lifted or not. The shadow is let go with true before Drop
// makes its own call with false.
void BoardPiece::Restore()
{
    DropShadow::LetGo(dropShadow, true);
    Drop();
}

// ---- a jiggling part
// ----------------------------------------------------------------------------

void PieceJiggle::Setup(BlockPuzzleBoard* owner, int32_t at, Transform* entry)
{
    board = owner;
    index = at;
    jiggleTransform = Required(entry);
    parent = entry->get_parent();
    restLocalPosition = entry->get_localPosition();
    // A world rotation, while position and scale are kept local: UpdateJiggle writes it back on
    // each update, so the part follows its parent's place but does not turn with it.
    restRotation = entry->get_rotation();
    restLocalScale = entry->get_localScale();
    // Both start at the same point, so the part begins with no apparent movement.
    position = lastPosition = entry->get_position();
}

// A damped spring pulls the part towards its rest point under the parent. During the countdown it
// becomes stiffer and its reach shorter, and the scale pulse runs faster.
void PieceJiggle::UpdateJiggle(float dt)
{
    const Vector3 target = parent ? parent->TransformPoint(restLocalPosition) : restLocalPosition;
    // Countdown progress from 0 to 1, and 0 while no countdown runs. With a delay of 2 and a timer
    // at 1 it is 0.5, which makes the spring factor 1.5 * 300 = 450 and the two clamp lengths
    // 0.175 and 0.15.
    const float g = board->completeTimer > 0.0f && board->completeDelay > 0.0f ? Mathf::Clamp01(board->completeTimer / board->completeDelay) : 0.0f;
    // Caps the step so that a long frame cannot make the spring overshoot wildly. Even at the cap
    // the damping product is 20 / 15, above 1, so the min on the next line keeps it from reversing
    // the velocity.
    const float step = std::min(1.0f / 15.0f, dt);
    velocity = velocity - velocity * std::min(1.0f, step * 20.0f);
    velocity = velocity + (target - position) * (Mathf::Lerp(1.0f, 2.0f, g) * 300.0f * step);
    velocity = Vector3::ClampMagnitude(velocity, 1000.0f);
    position = position + velocity * step;
    Vector3 offset = position - target;
    const float length = SoftClamp(offset.get_magnitude(), -42.0f, Mathf::Lerp(0.25f, 0.1f, g), Mathf::Lerp(0.2f, 0.1f, g));
    // The clamped position comes first and the velocity is then taken from the distance really
    // covered, so speed the clamp has absorbed is not carried into the next frame.
    position = target + offset.get_normalized() * length;
    // A frame of no time keeps the velocity it had.
    if (dt > 0.0f)
        velocity = (position - lastPosition) * (1.0f / dt);
    lastPosition = position;
    // The marker height goes into a copy. Added to position itself, it would feed back into the
    // spring and pull against the target.
    Vector3 shown = position;
    shown.y += board->HeightAt(position);
    jiggleTransform->SetPositionAndRotation(shown, restRotation);
    // Drives the pulse speed through its square: with a delay of 2 and a timer at 1, t is 0.5 and
    // the factor 2.5, so part 0 reads the curve at 2.5 and part 1 at 2.75. While idle the timer
    // stays at -1, so the argument and the scale stay constant.
    const float t = board->completeDelay > 0.0f ? board->completeTimer / board->completeDelay : 0.0f;
    const float pulse = board->pieceScaleCurve
                            ? block_puzzle_local::Eval(board->pieceScaleCurve, board->completeTimer * Mathf::Lerp(2.0f, 4.0f, t * t) + static_cast<float>(index) * 0.25f)
                            : 0.0f;
    jiggleTransform->set_localScale(restLocalScale + Vector3{pulse, pulse, pulse});
}

// ---- the dropper
// ----------------------------------------------------------------------------

void PieceDropper::Start()
{
    // UpdateCompletion calls Start on each frame after the delay has passed; without this check
    // the timer would go back to zero each time and the drop would not advance.
    if (IsRunning())
        return;
    BlockPuzzleBoard* board = static_cast<BlockPuzzleBoard*>(owner);
    timer = 0.0f;
    duration = CurveGetEndTime(Required(motionCurve));
    // The turn is applied as differences, so it starts from the curve's own first value. A curve
    // that does not begin at 0 then causes no jump.
    turnValue = block_puzzle_local::Eval(Required(turnCurve), 0.0f);
    // Just the first jiggling part is carried. Without one the drop still runs its time, turning
    // the block if there is one.
    movedTransform = board->jiggles && board->jiggles.Length() > 0 ? board->jiggles.Data()[0]->jiggleTransform : nullptr;
    startPosition = movedTransform ? movedTransform->get_position() : Transform::Of(board)->get_position();
    turnedTransform = board->FirstFreePieceTransform();
    if (turnedTransform)
    {
        turnedRotation = turnedTransform->get_rotation();
        turnedPosition = turnedTransform->get_position();
    }
    // Carried toward the relay row farthest from it; without a chain it
    // stays where it is.
    RelayChain* chain = VelmoEngine::Generic::FindObjectOfType<RelayChain>();
    targetPosition = Object::op_Implicit(chain) ? chain->SelectFarthestGroup(startPosition) : startPosition;
    LevelSoundLibrary* sounds = block_puzzle_local::Sounds();
    const float pan = SoundPanFromWorldPoint(RootCamera(), startPosition);
    SoundPlay(sounds ? sounds->puzzleDropA : nullptr, pan, -1.0f, -1.0f);
    SoundPlay(sounds ? sounds->puzzleDropB : nullptr, pan, -1.0f, -1.0f);
}

void PieceDropper::UpdateDrop(float dt)
{
    if (!IsRunning())
        return;
    timer += dt;
    if (movedTransform)
    {
        // The motion curve is read in seconds, the height curve below as a fraction of the whole
        // duration, with 1 standing in when the duration is zero.
        Vector3 at = Vector3::Lerp(startPosition, targetPosition, block_puzzle_local::Eval(motionCurve, timer));
        const float lift = block_puzzle_local::Eval(Required(heightCurve), duration > 0.0f ? timer / duration : 1.0f);
        // Keeps the part from sinking below where it started: from height 1 to a target at 0, a
        // lift of 0.5 still gives 1, and a lift of 2 gives 2.
        at.y = std::max(startPosition.y, targetPosition.y + lift);
        movedTransform->set_position(at);
    }
    const float turn = block_puzzle_local::Eval(Required(turnCurve), timer);
    if (turnedTransform)
        turnedTransform->RotateAxis(Vector3{0.0f, 1.0f, 0.0f}, turn - turnValue, VelmoEngine::Space::World);
    turnValue = turn;
}

// Restores the poses saved by Start, and does nothing unless a drop is running, because before a
// Start there are no such poses.
void PieceDropper::Reset()
{
    if (!IsRunning())
        return;
    if (movedTransform)
        movedTransform->set_position(startPosition);
    if (turnedTransform)
        turnedTransform->SetPositionAndRotation(turnedPosition, turnedRotation);
    Stop();
}

// ---- the board
// ----------------------------------------------------------------------------

void BlockPuzzleBoard::Ctor()
{
    RoomCharacter::Ctor();
    // Below zero means idle for both timers. Zero is already a running value, since a push and a
    // countdown both start there.
    shakeTimer = completeTimer = -1.0f;
    completeDelay = 2.0f;
    homeRotation = Quaternion::get_identity();
}

void BlockPuzzleBoard::OnInitHook()
{
    RoomCharacter::OnInitHook();
    const int32_t jiggleCount = jiggleEntries ? static_cast<int32_t>(jiggleEntries.Length()) : 0;
    jiggles = XentraArrayRef<PieceJiggle*>{xentra_array_new(XentraClassBinding<PieceJiggle>::klass, jiggleCount)};
    for (int32_t i = 0; i < jiggleCount; ++i)
    {
        // A reference to the array element, so the module that GetOrAddModule supplies is stored
        // in the array itself.
        PieceJiggle*& jiggle = jiggles.Data()[i];
        GetOrAddModule(jiggle);
        jiggle->Setup(this, i, jiggleEntries.Data()[i]);
    }
    // Outside play mode just the jiggles and the dropper are made. Returning here keeps the
    // authored material in place of a copy and leaves the scene's blocks alone.
    if (!VelmoEngine::Application::get_isPlaying())
    {
        GetOrAddModule(dropper);
        return;
    }
    floorHeight = Required(ActivityRoomContentRequire()->floorReference)->get_position().y;
    if (Object::op_Implicit(boardMaterial))
    {
        // The marker values are written into a copy, so the shared material asset stays as
        // authored. The copy must exist before the blocks are set up, since they take it from the
        // owner.
        VelmoEngine::Material* copy = xentra_new<VelmoEngine::Material>();
        if (!copy)
            xentra_raise_out_of_memory();
        copy->CtorWithMaterial(boardMaterial);
        boardMaterial = copy;
        WriteCellMarkers();
    }
    const int32_t pieceCount = pieceEntries ? static_cast<int32_t>(pieceEntries.Length()) : 0;
    pieces = XentraArrayRef<BoardPiece*>{xentra_array_new(XentraClassBinding<BoardPiece>::klass, pieceCount)};
    for (int32_t i = 0; i < pieceCount; ++i)
    {
        BoardPiece*& piece = pieces.Data()[i];
        GetOrAddModule(piece);
        piece->Setup(this, pieceEntries.Data()[i]);
    }
    GetOrAddModule(dropper);
}

void BlockPuzzleBoard::Begin()
{
    RoomCharacter::Begin();
    CaptureHome();
}

// Stores the pose ResetBoard returns to, so it has to run before any shake has turned the board. A
// missing curve gets duration 0, which ends its shake on the first update with time in it.
void BlockPuzzleBoard::CaptureHome()
{
    successDuration = successCurve ? CurveGetEndTime(successCurve) : 0.0f;
    failDuration = failCurve ? CurveGetEndTime(failCurve) : 0.0f;
    Transform* t = Transform::Of(this);
    homePosition = t->get_position();
    homeRotation = t->get_rotation();
}

// Each marker's world position comes from the object of its key's name.
void BlockPuzzleBoard::WriteCellMarkers()
{
    const int32_t n = cellMarkers ? static_cast<int32_t>(cellMarkers.Length()) : 0;
    for (int32_t i = 0; i < n; ++i)
    {
        BoardCellMarker* marker = Required(cellMarkers.Data()[i]);
        VelmoEngine::GameObject* found = marker->key ? VelmoEngine::GameObject::Find(marker->key) : nullptr;
        // A marker without its object is logged and passed over. The others keep their own index,
        // so the numbering in the material does not shift.
        if (!Object::op_Implicit(found))
        {
            VelmoEngine::Debug::LogError(("BlockPuzzleBoard: no cell marker object for marker " + std::to_string(i)).c_str());
            continue;
        }
        const Vector3 p = Transform::Of(found->get_transform())->get_position();
        marker->worldPosition = p;
        const std::string index = std::to_string(i);
        boardMaterial->SetVector(xentra_string_new((kCellPositionProperty + index).c_str()), VelmoEngine::Vector4{p.x, p.y, p.z, 1.0f});
        const Vector3 q = marker->parameters;
        boardMaterial->SetVector(xentra_string_new((kCellParameterProperty + index).c_str()), VelmoEngine::Vector4{q.x, q.y, q.z, 0.0f});
    }
}

void BlockPuzzleBoard::OnShown()
{
    Required(boardTransform)->get_gameObject()->SetActive(true);
    finished = false;
    rewarded = false;
    Hosts()->SetPose(true);
}

// Refuses touches while a drop or a shake is running, so a push cannot start on a board that is
// still turning. The touch is projected onto the board's depth plane, and a point exactly at the
// radius still counts.
bool BlockPuzzleBoard::CanTakeTouch(TouchRecord* touch)
{
    if (Required(dropper)->IsRunning() || shakeTimer >= 0.0f)
        return false;
    const Vector3 centre = Required(boardTransform)->get_position();
    return Vector3::Distance(TouchToWorldPointAtZ(touch, centre.z), centre) <= kTouchRadius;
}

// The push axis: along the touched face when the ray meets a block's side,
// otherwise from the side of the board the touch is on.
Vector3 BlockPuzzleBoard::PushAxisFor(TouchRecord* touch)
{
    const int32_t layer = VelmoEngine::LayerMask::NameToLayer(xentra_string_new(kBlockLayerName));
    VelmoEngine::RaycastHit hit{};
    if (layer >= 0 && VelmoEngine::Physics::Raycast(TouchToWorldRay(touch), &hit, 100.0f, 1 << layer))
    {
        // A nearly level normal means a side face. The axis is that normal turned a quarter: a
        // face pointing to (1, 0, 0) gives (0, 0, 1), from which OnTouchBegan derives the push
        // (-1, 0, 0), away from the touched face.
        const Vector3 n = hit.m_Normal.get_normalized();
        if (std::fabs(n.y) < 0.1f)
            return Vector3{-n.z, 0.0f, n.x};
    }
    // Written on this path alone, which is why OnTouchBegan saves touchPoint before the call.
    touchPoint = TouchToWorldPointAtZ(touch, boardTransform->get_position().z);
    // Picks one of four diagonals. A touch on the right gives the axis (-0.71, 0, 0.71) and so a
    // push to (-0.71, 0, -0.71); above the previous probe point the push becomes (-0.71, 0, 0.71).
    // On the left the x of the push is positive.
    const float s = touchPoint.x >= Transform::Of(this)->get_position().x ? 1.0f : -1.0f;
    Vector3 a = Vector3{-1.0f, 0.0f, s}.get_normalized();
    if (touchPoint.y > probePoint.y)
        a = Vector3{s * a.z, 0.0f, -s * a.x};
    return a;
}

void BlockPuzzleBoard::OnTouchBegan(TouchRecord* touch)
{
    // One touch at a time: a second one is ignored until ReleaseTouch has cleared the first.
    if (heldTouch || !touch || !CanTakeTouch(touch))
        return;
    heldTouch = touch;
    touch->claimed = true;
    // Kept so that a push rejected after the countdown can put the previous values back.
    const Vector3 keptProbe = probePoint;
    const Vector3 keptAxis = pushAxis;
    const Vector3 keptTouch = touchPoint;
    // Has to run before probePoint is set below, because it compares the touch with the probe
    // point of the push before.
    pushAxis = PushAxisFor(touch);
    const Vector3 centre = boardTransform->get_position();
    const Vector3 start{centre.x, floorHeight, centre.z};
    const Vector3 push{-pushAxis.z, 0.0f, pushAxis.x};
    probePoint = start + push * 0.5f;
    const Vector3 end = start + push;
    // Both go to zero together: UpdateShake turns the board by the change since shakeValue, so a
    // leftover value would make it jump.
    shakeTimer = 0.0f;
    shakeValue = 0.0f;
    const bool moved = TryPlace(start, end);
    if (moved)
    {
        shakeCurve = successCurve;
        shakeDuration = successDuration;
        lastTouchPoint = touchPoint;
        lastPushAxis = pushAxis;
        lastProbePoint = probePoint;
    }
    else
    {
        shakeCurve = failCurve;
        shakeDuration = failDuration;
        // Once the countdown has run out, a failed push leaves no trace on the board: no shake, no
        // sound, no held touch, and the earlier points restored.
        if (completeDelay > 0.0f && completeTimer / completeDelay > 1.0f)
        {
            shakeTimer = -1.0f;
            heldTouch = nullptr;
            probePoint = keptProbe;
            pushAxis = keptAxis;
            touchPoint = keptTouch;
            return;
        }
    }
    VelmoEngine::Camera* camera = VelmoEngine::Camera::get_main();
    const float pan = Object::op_Implicit(camera) ? SoundPanFromScreenX(camera->WorldToScreenPoint(start).x) : 0.0f;
    // The casts drop the fraction, and liftedCount already includes this push. An end at x 1 and z
    // 2 with one block lifted gives 1 + 3 + 1 - 3 = 2 semitones.
    float pitch = PitchFromSemitones(static_cast<int32_t>(end.x) + static_cast<int32_t>(end.z * 1.5f) + liftedCount - 3);
    // Twice the pitch, an octave higher, marks a push that moved nothing.
    if (!moved)
        pitch *= 2.0f;
    LevelSoundLibrary* sounds = block_puzzle_local::Sounds();
    SoundPlay(sounds ? sounds->puzzlePush : nullptr, pan, -1.0f, pitch);
}

// Only a real change of a block's state moves the count: putting back a
// block that is in place, or pushing out one already out, changes nothing.
bool BlockPuzzleBoard::TryPlace(Vector3 start, Vector3 end)
{
    BoardPiece* blocker = nullptr;
    BoardPiece* support = nullptr;
    BoardPiece* candidate = nullptr;
    // Halfway along the push, where a block still in place permits the lift further down.
    const Vector3 middle = (start + end) * 0.5f;
    // One pass collects three roles: a lifted block at the end point, a block in place under the
    // middle with height ignored, and a block in either state at the start. If several match, the
    // last one in the array counts.
    Each(pieces,
         [&](BoardPiece* piece)
         {
             const Vector3 p = piece->Position();
             if (piece->lifted && SquaredDistance(p, end) < kPlaceThreshold)
                 blocker = piece;
             if (!piece->lifted && SquaredDistance(Flat(p, 0.0f), Flat(middle, 0.0f)) < kPlaceThreshold)
                 support = piece;
             if (SquaredDistance(p, start) < kPlaceThreshold)
                 candidate = piece;
         });
    if (!candidate || (!blocker && !support))
        return false;
    // A lifted block at the end point turns the push into a put-back, so the candidate must itself
    // be lifted. The count goes down together with the lifted flag.
    if (blocker)
    {
        if (!candidate->lifted)
            return false;
        candidate->Drop();
        --liftedCount;
        return true;
    }
    // Lifting needs a block that is still in place and neighbours that let it go; the count then
    // goes up by one.
    if (candidate->lifted || !CheckNeighbours(candidate, start, end - start))
        return false;
    candidate->Lift(end - start);
    ++liftedCount;
    return true;
}

bool BlockPuzzleBoard::CheckNeighbours(BoardPiece* candidate, Vector3 start, Vector3 push)
{
    // Neighbours are looked for half a push away. For a push of (1, 0, 0) these are x -0.5 and 0.5
    // along the line, and z -0.5 and 0.5 to the sides.
    const Vector3 h = push * 0.5f;
    const Vector3 side{-h.z, h.y, h.x};
    bool behind = false, ahead = false, at = false, beside = false;
    Each(pieces,
         [&](BoardPiece* piece)
         {
             // Lifted blocks do not hold anything, and the candidate must not count as its own
             // neighbour.
             if (piece == candidate || piece->lifted)
                 return;
             const Vector3 p = Flat(piece->Position(), start.y);
             behind = behind || SquaredDistance(p, start - h) < kNeighbourThreshold;
             ahead = ahead || SquaredDistance(p, start + h) < kNeighbourThreshold;
             at = at || SquaredDistance(p, start) < kNeighbourThreshold;
             beside = beside || SquaredDistance(p, start + side) < kNeighbourThreshold || SquaredDistance(p, start - side) < kNeighbourThreshold;
         });
    // Refuses in one case: blocks both behind and ahead, with none beside or at the start. A
    // single block ahead, or two with a third beside them, lets the candidate go.
    return at || beside || !behind || !ahead;
}

// Ends of other touches are ignored, so a second finger lifting does not free the held one.
void BlockPuzzleBoard::ReleaseTouch(TouchRecord* touch)
{
    if (touch && touch == heldTouch)
        heldTouch = nullptr;
}

// The order matters: the countdown goes first so that the jiggles see this frame's timer, and the
// dropper last because it moves the first jiggling part, whose position the jiggle has just
// written.
void BlockPuzzleBoard::UpdateActive()
{
    const float dt = VelmoEngine::Time::get_deltaTime();
    UpdateCompletion(dt);
    UpdateShake(dt);
    Each(jiggles, [&](PieceJiggle* jiggle) { jiggle->UpdateJiggle(dt); });
    Required(dropper)->UpdateDrop(dt);
}

void BlockPuzzleBoard::UpdateCompletion(float dt)
{
    LevelSoundLibrary* sounds = block_puzzle_local::Sounds();
    const int32_t n = PieceCount();
    // With 5 blocks the countdown runs while 4 are lifted, and putting one back or lifting the
    // last one breaks it off. An empty board does not count as solved.
    if (n > 0 && liftedCount + 1 == n)
    {
        // The negative timer marks the first frame of a countdown, so the sound and the hosts'
        // reaction come once.
        if (completeTimer < 0.0f)
        {
            completeTimer = 0.0f;
            SoundPlay(sounds ? sounds->puzzleComplete : nullptr, 0.0f, -1.0f, -1.0f);
            Hosts()->PlaySuccessReaction();
        }
        completeTimer += dt;
        const float t = completeDelay > 0.0f ? completeTimer / completeDelay : 1.0f;
        // Called anew each frame with the handle from the last call, as the values passed rise
        // with the countdown.
        if (completeTimer < completeDelay)
            loopHandle = SoundPlayLoopFaded(sounds ? sounds->puzzleCountdown : nullptr, loopHandle, 0.0f, Mathf::Lerp(0.5f, 2.0f, t),
                                            Mathf::Lerp(PitchFromSemitones(-1), PitchFromSemitones(2), t));
        else
        {
            dropper->Start();
            // The condition stays true on later frames, so rewarded keeps the effect from playing
            // again until OnShown clears it.
            if (dropper->IsDone() && !rewarded)
            {
                const Vector3 at = Required(rewardPoint)->get_position();
                PlayRewardEffect(at.x, at.y, at.z);
                rewarded = true;
                finished = true;
            }
        }
        return;
    }
    // Heard once when a countdown is broken off, since the timer is set back to -1 right after.
    if (completeTimer > 0.0f)
        SoundPlay(sounds ? sounds->puzzleCancel : nullptr, 0.0f, -1.0f, -1.0f);
    completeTimer = -1.0f;
}

void BlockPuzzleBoard::UpdateShake(float dt)
{
    if (shakeTimer < 0.0f)
        return;
    shakeTimer += dt;
    const float v = shakeCurve ? block_puzzle_local::Eval(shakeCurve, shakeTimer) : 0.0f;
    // Turns by the old value minus the new one, so the total turn is the negative of the curve:
    // values 0, 10 and 4 turn by -10 and then 6, leaving -4. A curve that starts and ends at 0
    // brings the board back.
    Transform::Of(this)->RotateAxis(Vector3{0.0f, 1.0f, 0.0f}, shakeValue - v, VelmoEngine::Space::Self);
    shakeValue = v;
    if (shakeTimer > shakeDuration)
        shakeTimer = -1.0f;
}

// A marker without falloff raises only what stands within its radius.
float BlockPuzzleBoard::HeightAt(Vector3 point)
{
    // Heights are not added up: the nearest marker in the horizontal plane decides alone, and on a
    // tie the earlier one.
    BoardCellMarker* nearest = nullptr;
    float best = FLT_MAX;
    Each(cellMarkers,
         [&](BoardCellMarker* marker)
         {
             const float d = DistanceXZ(marker->worldPosition, point);
             if (d < best)
             {
                 best = d;
                 nearest = marker;
             }
         });
    if (!nearest)
        return 0.0f;
    if (nearest->falloff <= 0.0f)
        return best <= nearest->radius ? nearest->height : 0.0f;
    // Falls off in a line beyond the radius: with height 0.6, radius 1 and falloff 2, a distance
    // of 2 gives a fraction of 0.5 and a height of 0.3. Inside the radius the fraction is
    // negative, and the full height there depends on Lerp clamping it.
    return Mathf::Lerp(nearest->height, 0.0f, (best - nearest->radius) / nearest->falloff);
}

// The block before the first one still in place (the first block itself
// when that one is still in place).
Transform* BlockPuzzleBoard::FirstFreePieceTransform()
{
    // With blocks 0 and 1 lifted and 2 in place, the result is block 1. With all of them lifted it
    // is the last one, and without blocks null.
    const int32_t n = PieceCount();
    for (int32_t i = 0; i < n; ++i)
        if (!pieces.Data()[i]->lifted)
            return pieces.Data()[i > 0 ? i - 1 : 0]->pieceTransform;
    return n > 0 ? pieces.Data()[n - 1]->pieceTransform : nullptr;
}

void BlockPuzzleBoard::OnHidden() { ResetBoard(); }

void BlockPuzzleBoard::ResetBoard()
{
    // Must come before the blocks are restored: it writes the turned block's pose from the start
    // of the drop, which would otherwise overwrite the restored one.
    Required(dropper)->Reset();
    Each(pieces, [](BoardPiece* piece) { piece->Restore(); });
    Transform* t = Transform::Of(this);
    t->SetPositionAndRotation(homePosition, homeRotation);
    Required(boardTransform)->get_gameObject()->SetActive(false);
    heldTouch = nullptr;
    // Hidden counts as finished; OnShown sets it to false again.
    finished = true;
    completeTimer = -1.0f;
    shakeTimer = -1.0f;
    // Set directly, because Restore puts the blocks back without counting them.
    liftedCount = 0;
    Hosts()->SetPose(false);
}

void RegisterBlockPuzzleClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    // Marks state that Setup, OnInitHook or the running puzzle fills in, so it is not saved with
    // the authored data.
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint32_t record = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    XentraClassBuilder<BoardPieceSettings, XentraObject>(image, "", "BoardPieceSettings", record)
        .Field("spacing", &BoardPieceSettings::spacing)
        .Field("lift", &BoardPieceSettings::lift)
        .Field("moveTime", &BoardPieceSettings::moveTime);
    XentraClassBuilder<BoardCellMarker, XentraObject>(image, "", "BoardCellMarker", record)
        .Field("key", &BoardCellMarker::key)
        .Field("parameters", &BoardCellMarker::parameters)
        .Field("worldPosition", &BoardCellMarker::worldPosition, hidden)
        .Field("radius", &BoardCellMarker::radius)
        .Field("height", &BoardCellMarker::height)
        .Field("falloff", &BoardCellMarker::falloff);
    XentraClassBuilder<BoardPiece, BehaviourModule>(image, "", "BoardPiece", record)
        .Field("board", &BoardPiece::board, hidden)
        .Field("pieceTransform", &BoardPiece::pieceTransform, hidden)
        .Field("slotParent", &BoardPiece::slotParent, hidden)
        .Field("collider", &BoardPiece::collider, hidden)
        .Field("secondChild", &BoardPiece::secondChild, hidden)
        .Field("restLocalPosition", &BoardPiece::restLocalPosition, hidden)
        .Field("restLocalRotation", &BoardPiece::restLocalRotation, hidden)
        .Field("lifted", &BoardPiece::lifted, hidden)
        .Field("dropShadow", &BoardPiece::dropShadow, hidden)
        .Field("shadowOwner", &BoardPiece::shadowOwner, hidden);
    XentraClassBuilder<PieceJiggle, BehaviourModule>(image, "", "PieceJiggle", record)
        .Field("index", &PieceJiggle::index, hidden)
        .Field("board", &PieceJiggle::board, hidden)
        .Field("jiggleTransform", &PieceJiggle::jiggleTransform, hidden)
        .Field("parent", &PieceJiggle::parent, hidden)
        .Field("restLocalPosition", &PieceJiggle::restLocalPosition, hidden)
        .Field("restRotation", &PieceJiggle::restRotation, hidden)
        .Field("restLocalScale", &PieceJiggle::restLocalScale, hidden)
        .Field("position", &PieceJiggle::position, hidden)
        .Field("lastPosition", &PieceJiggle::lastPosition, hidden)
        .Field("velocity", &PieceJiggle::velocity, hidden);
    // The three curves are the authored part of the dropper; its timer, poses and transforms are
    // set by Start and stay hidden.
    XentraClassBuilder<PieceDropper, BehaviourModule>(image, "", "PieceDropper", record)
        .Field("motionCurve", &PieceDropper::motionCurve)
        .Field("heightCurve", &PieceDropper::heightCurve)
        .Field("turnCurve", &PieceDropper::turnCurve)
        .Field("timer", &PieceDropper::timer, hidden)
        .Field("duration", &PieceDropper::duration, hidden)
        .Field("startPosition", &PieceDropper::startPosition, hidden)
        .Field("targetPosition", &PieceDropper::targetPosition, hidden)
        .Field("turnedPosition", &PieceDropper::turnedPosition, hidden)
        .Field("turnedRotation", &PieceDropper::turnedRotation, hidden)
        .Field("movedTransform", &PieceDropper::movedTransform, hidden)
        .Field("turnedTransform", &PieceDropper::turnedTransform, hidden)
        .Field("turnValue", &PieceDropper::turnValue, hidden)
        .Constructor(&PieceDropper::Ctor)
        .Method("Start", &PieceDropper::Start)
        .Method("IsRunning", &PieceDropper::IsRunning)
        .Method("IsDone", &PieceDropper::IsDone)
        .Method("Stop", &PieceDropper::Stop)
        .Method("Reset", &PieceDropper::Reset);
    XentraClassBuilder<BlockPuzzleBoard, RoomCharacter>(image, "", "BlockPuzzleBoard")
        .Field("boardTransform", &BlockPuzzleBoard::boardTransform)
        .Field("rewardPoint", &BlockPuzzleBoard::rewardPoint)
        .Field("jiggleEntries", &BlockPuzzleBoard::jiggleEntries)
        .Field("jiggles", &BlockPuzzleBoard::jiggles, hidden)
        .Field("pieceEntries", &BlockPuzzleBoard::pieceEntries)
        .Field("pieces", &BlockPuzzleBoard::pieces, hidden)
        .Field("boardMaterial", &BlockPuzzleBoard::boardMaterial)
        .Field("cellMarkers", &BlockPuzzleBoard::cellMarkers)
        .Field("dropper", &BlockPuzzleBoard::dropper)
        .Field("loopHandle", &BlockPuzzleBoard::loopHandle, hidden)
        .Field("successCurve", &BlockPuzzleBoard::successCurve)
        .Field("failCurve", &BlockPuzzleBoard::failCurve)
        .Field("successDuration", &BlockPuzzleBoard::successDuration, hidden)
        .Field("failDuration", &BlockPuzzleBoard::failDuration, hidden)
        .Field("shakeTimer", &BlockPuzzleBoard::shakeTimer, hidden)
        .Field("pieceScaleCurve", &BlockPuzzleBoard::pieceScaleCurve)
        .Field("heldTouch", &BlockPuzzleBoard::heldTouch, hidden)
        .Field("finished", &BlockPuzzleBoard::finished, hidden)
        .Field("touchPoint", &BlockPuzzleBoard::touchPoint, hidden)
        .Field("pushAxis", &BlockPuzzleBoard::pushAxis, hidden)
        .Field("probePoint", &BlockPuzzleBoard::probePoint, hidden)
        .Field("lastTouchPoint", &BlockPuzzleBoard::lastTouchPoint, hidden)
        .Field("lastPushAxis", &BlockPuzzleBoard::lastPushAxis, hidden)
        .Field("lastProbePoint", &BlockPuzzleBoard::lastProbePoint, hidden)
        .Field("shakeValue", &BlockPuzzleBoard::shakeValue, hidden)
        .Field("shakeCurve", &BlockPuzzleBoard::shakeCurve, hidden)
        .Field("shakeDuration", &BlockPuzzleBoard::shakeDuration, hidden)
        .Field("homePosition", &BlockPuzzleBoard::homePosition, hidden)
        .Field("homeRotation", &BlockPuzzleBoard::homeRotation, hidden)
        .Field("completeDelay", &BlockPuzzleBoard::completeDelay)
        .Field("completeTimer", &BlockPuzzleBoard::completeTimer, hidden)
        .Field("liftedCount", &BlockPuzzleBoard::liftedCount, hidden)
        .Field("floorHeight", &BlockPuzzleBoard::floorHeight, hidden)
        .Field("rewarded", &BlockPuzzleBoard::rewarded, hidden)
        .Constructor(&BlockPuzzleBoard::Ctor)
        .Method("OnInitHook", &BlockPuzzleBoard::OnInitHook, slot)
        .Method("Begin", &BlockPuzzleBoard::Begin, slot)
        .Method("OnShown", &BlockPuzzleBoard::OnShown, slot)
        .Method("UpdateActive", &BlockPuzzleBoard::UpdateActive, slot)
        .Method("OnHidden", &BlockPuzzleBoard::OnHidden, slot)
        .Method("IsFinished", &BlockPuzzleBoard::IsFinished, slot)
        .Method("OnTouchBegan", &BlockPuzzleBoard::OnTouchBegan, slot)
        .Method("OnTouchEnded", &BlockPuzzleBoard::OnTouchEnded, slot)
        .Method("TryPlace", &BlockPuzzleBoard::TryPlace)
        .Method("CheckNeighbours", &BlockPuzzleBoard::CheckNeighbours)
        .Method("HeightAt", &BlockPuzzleBoard::HeightAt)
        .Method("ResetBoard", &BlockPuzzleBoard::ResetBoard);
}
} // namespace Game
