#pragma once
// BlockPuzzleBoard: a tower of blocks on a small board, a room character.
// A touch near the tower's centre marker pushes one unit from the centre,
// into the touched block face: the block at the centre is pushed out when a
// block in place stands half-way (and the blocks round it let it go), or
// put back when a pushed-out block waits at the end. Each push clicks with a
// tone by where the block goes (an octave higher when nothing moved) and
// shakes the board. With one block left in place a countdown tone rises;
// then the dropper carries the last part off toward the farthest relay row
// and the room's reward plays once.
//
// A push that changes no block's state does not count: the count of blocks
// pushed out follows the blocks, so the countdown starts exactly when one
// is left. A frame of no time keeps a jiggling part's velocity.

#include <cstdint>

#include "Managed/Game/ActivityRoom/RoomCharacter.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class Collider;
class Material;
class Renderer;
} // namespace VelmoEngine

namespace Game
{
class BlockPuzzleBoard;
class DropShadow;
class PooledSoundSource;

// The pieces' spacing, lift and move time as the board's content keeps
// them; the board itself takes its motion from its curves.
class BoardPieceSettings : public XentraObject
{
public:
    float spacing = 1.3f;
    float lift = 0.28f;
    float moveTime = 0.3f;
};

class BoardCellMarker : public XentraObject
{
public:
    XentraString* key = nullptr;
    VelmoEngine::Vector3 parameters = {};
    VelmoEngine::Vector3 worldPosition = {};
    float radius = 0.0f;
    float height = 0.0f;
    float falloff = 1.0f;
};

class BoardPiece : public BehaviourModule
{
public:
    BlockPuzzleBoard* board = nullptr;
    VelmoEngine::Transform* pieceTransform = nullptr;
    VelmoEngine::Transform* slotParent = nullptr;
    VelmoEngine::Collider* collider = nullptr;
    VelmoEngine::Transform* secondChild = nullptr;
    VelmoEngine::Vector3 restLocalPosition = {};
    VelmoEngine::Quaternion restLocalRotation = {0.0f, 0.0f, 0.0f, 1.0f};
    bool lifted = false;
    DropShadow* dropShadow = nullptr;
    VelmoEngine::Transform* shadowOwner = nullptr;

    void Setup(BlockPuzzleBoard* owner, VelmoEngine::Transform* entry);
    VelmoEngine::Vector3 Position();
    // Out of the tower by the push: off its slot onto the board itself (so
    // it turns with the board), one push further, its collider off and a
    // shadow under it.
    void Lift(VelmoEngine::Vector3 push);
    // Back into its slot.
    void Drop();
    void Restore();

private:
};

class PieceJiggle : public BehaviourModule
{
public:
    int32_t index = 0;
    BlockPuzzleBoard* board = nullptr;
    VelmoEngine::Transform* jiggleTransform = nullptr;
    VelmoEngine::Transform* parent = nullptr;
    VelmoEngine::Vector3 restLocalPosition = {};
    VelmoEngine::Quaternion restRotation = {0.0f, 0.0f, 0.0f, 1.0f};
    VelmoEngine::Vector3 restLocalScale = {1.0f, 1.0f, 1.0f};
    VelmoEngine::Vector3 position = {};
    VelmoEngine::Vector3 lastPosition = {};
    VelmoEngine::Vector3 velocity = {};

    void Setup(BlockPuzzleBoard* owner, int32_t at, VelmoEngine::Transform* entry);
    void UpdateJiggle(float dt);
};

class PieceDropper : public BehaviourModule
{
public:
    VelmoEngine::AnimationCurve* motionCurve = nullptr;
    VelmoEngine::AnimationCurve* heightCurve = nullptr;
    VelmoEngine::AnimationCurve* turnCurve = nullptr;
    float timer = -1.0f;
    float duration = 0.0f;
    VelmoEngine::Vector3 startPosition = {};
    VelmoEngine::Vector3 targetPosition = {};
    VelmoEngine::Vector3 turnedPosition = {};
    VelmoEngine::Quaternion turnedRotation = {0.0f, 0.0f, 0.0f, 1.0f};
    VelmoEngine::Transform* movedTransform = nullptr;
    VelmoEngine::Transform* turnedTransform = nullptr;
    float turnValue = 0.0f;

    void Ctor() { timer = -1.0f; }
    void Start();
    void UpdateDrop(float dt);
    bool IsRunning() { return timer >= 0.0f; }
    bool IsDone() { return timer >= duration; }
    void Stop() { timer = -1.0f; }
    void Reset();
};

class BlockPuzzleBoard : public RoomCharacter
{
public:
    VelmoEngine::Transform* boardTransform = nullptr;
    VelmoEngine::Transform* rewardPoint = nullptr;
    XentraArrayRef<VelmoEngine::Transform*> jiggleEntries;
    XentraArrayRef<PieceJiggle*> jiggles;
    XentraArrayRef<VelmoEngine::Transform*> pieceEntries;
    XentraArrayRef<BoardPiece*> pieces;
    VelmoEngine::Material* boardMaterial = nullptr;
    XentraArrayRef<BoardCellMarker*> cellMarkers;
    PieceDropper* dropper = nullptr;
    PooledSoundSource* loopHandle = nullptr;
    VelmoEngine::AnimationCurve* successCurve = nullptr;
    VelmoEngine::AnimationCurve* failCurve = nullptr;
    float successDuration = 0.0f;
    float failDuration = 0.0f;
    float shakeTimer = -1.0f;
    VelmoEngine::AnimationCurve* pieceScaleCurve = nullptr;
    TouchRecord* heldTouch = nullptr;
    bool finished = false;
    VelmoEngine::Vector3 touchPoint = {};
    VelmoEngine::Vector3 pushAxis = {};
    VelmoEngine::Vector3 probePoint = {};
    VelmoEngine::Vector3 lastTouchPoint = {};
    VelmoEngine::Vector3 lastPushAxis = {};
    VelmoEngine::Vector3 lastProbePoint = {};
    float shakeValue = 0.0f;
    VelmoEngine::AnimationCurve* shakeCurve = nullptr;
    float shakeDuration = 0.0f;
    VelmoEngine::Vector3 homePosition = {};
    VelmoEngine::Quaternion homeRotation = {0.0f, 0.0f, 0.0f, 1.0f};
    float completeDelay = 2.0f;
    float completeTimer = -1.0f;
    int32_t liftedCount = 0;
    float floorHeight = 0.0f;
    bool rewarded = false;

    static const char* const kBlockLayerName;
    static const char* const kCellPositionProperty;
    static const char* const kCellParameterProperty;

    void Ctor();
    void OnInitHook() override;
    void Begin() override;
    void CaptureHome();
    void WriteCellMarkers();
    void OnShown() override;
    void UpdateActive() override;
    void OnHidden() override;
    bool IsFinished() override { return finished; }
    void OnTouchBegan(TouchRecord* touch) override;
    void OnTouchEnded(TouchRecord* touch) override { ReleaseTouch(touch); }

    bool CanTakeTouch(TouchRecord* touch);
    bool TryPlace(VelmoEngine::Vector3 start, VelmoEngine::Vector3 end);
    bool CheckNeighbours(BoardPiece* candidate, VelmoEngine::Vector3 start, VelmoEngine::Vector3 push);
    void ReleaseTouch(TouchRecord* touch);
    void UpdateCompletion(float dt);
    void UpdateShake(float dt);
    float HeightAt(VelmoEngine::Vector3 point);
    VelmoEngine::Transform* FirstFreePieceTransform();
    int32_t PieceCount() { return pieces ? static_cast<int32_t>(pieces.Length()) : 0; }
    void ResetBoard();

private:
    VelmoEngine::Vector3 PushAxisFor(TouchRecord* touch);
};

void RegisterBlockPuzzleClasses(XentraImage* image);
} // namespace Game
