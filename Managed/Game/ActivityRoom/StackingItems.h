#pragma once
// The activity room's stacking containers and their area.
//
// StackingItem: one container. Parked it sits on its stand (hovering from
// its parked pose to raised over its hover curves); thrown out by the area
// it flies from the launcher along the launch curves; a finger drags it on
// a plane with a damped spring, lifted at least to the lift curve; let go it
// falls along the fall curve onto the floor or onto a parked container it
// overlaps. A wobble spring tilts it by its own motion. Its fill module
// scales the container's visual with its fill level; poured drops add
// units in their colour. All its sounds take the item's pitch.
//
// A container is also the trio's item (it implements ITrioItem):
//   CanBeTaken  - IsFull: the creatures reach only for a filled container;
//   IsBusy      - dragged, in its launch flight or being consumed;
//   IsInPlay    - out of its parked pose (the third query, nobody asks);
//   GetPresentPoint - the consume visual; GetFetchSource - the item itself;
//   GetSizeFactor - its entry's width factor;
//   GetKind     - the id of the creature holding it (0 when none), so each
//                 creature eats the container it holds at its own target.
//
// StackingItemArea: the room's containers and obstacles (the launcher and
// the content's obstacle list, entries without an item). It picks items up
// with a sphere cast along the touch ray, pushes smaller items out of
// bigger ones, gives the floor height under an item, keeps items within
// about 5 units of its centre, and throws out, fills, resets, hides and
// places the items on the trio's creatures.
//
// StackingRoomParts: what the level content holds for them: the area's
// centre, the launcher, the obstacles, the sounds, the pour particles'
// prefab (one clone per item) and the room's pour drops.

#include <cstdint>

#include "Managed/Game/ActivityRoom/ConsumeSequence.h"
#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class Collider;
class GameObject;
class Material;
class Mesh;
class ParticleSystem;
class Transform;
}

namespace Game
{
class DropShadow;
class OneShotSoundAsset;
class StackingItem;
class StackingItemArea;
class TouchHandlerDelegate;
class TouchRecord;

class StackingItemSounds : public XentraObject
{
public:
    OneShotSoundAsset* releaseSound = nullptr;
    OneShotSoundAsset* wakeSound = nullptr;
    OneShotSoundAsset* grabSound = nullptr;
    OneShotSoundAsset* dropSound = nullptr;
    OneShotSoundAsset* landSound = nullptr;
    OneShotSoundAsset* pourSound = nullptr;
};

class StackingRoomParts : public XentraObject
{
public:
    VelmoEngine::Transform* areaCentre = nullptr;
    VelmoEngine::Transform* launcher = nullptr;
    XentraArrayRef<VelmoEngine::Transform*> obstacles;
    StackingItemSounds* sounds = nullptr;
    VelmoEngine::ParticleSystem* pourPrefab = nullptr;
    VelmoEngine::ParticleSystem* pourDrops = nullptr;
};

// The container's visible parts: the first takes the entry's mesh, the
// last is where drops pour in.
class StackingItemParts : public BehaviourModule
{
public:
    XentraArrayRef<VelmoEngine::GameObject*> parts;
};

class StackingConsumeModule : public ConsumeSequenceModule
{
};

class ItemFillModule : public BehaviourModule
{
public:
    VelmoEngine::Transform* pivot = nullptr;
    VelmoEngine::Material* material = nullptr;
    float fullness = 0.0f;
    int32_t count = 0;
    int32_t capacity = 3;
    VelmoEngine::AnimationCurve* widthByTilt = nullptr;
    VelmoEngine::AnimationCurve* liftByTilt = nullptr;
    VelmoEngine::AnimationCurve* scaleByFullness = nullptr;
    VelmoEngine::Vector3 pivotBaseScale = {1.0f, 1.0f, 1.0f};
    VelmoEngine::Vector3 pivotBasePosition = {};
    bool captured = false;

    void Ctor() { capacity = 3; }
    void OnBeginHook() override;
    void OnUpdateHook() override;

    void AddUnit(VelmoEngine::Color32 colour);
    void ConsumeOne();
    void FillUp() { count += capacity; }
    bool IsFull() { return count >= capacity; }
    void Empty() { count = 0; }
    float GetFullness() { return fullness; }
    void SetFullness(float value) { fullness = value; }
    // Takes the pivot's pose again, stands it at the height and widens it.
    void ApplyEntry(float height, float widthScale);

private:
    void Capture();
};

class StackingItemEntry : public XentraObject
{
public:
    StackingItem* item = nullptr;
    VelmoEngine::Mesh* mesh = nullptr;
    int32_t capacity = 3;
    float pivotHeight = 0.8f;
    float widthScale = 1.0f;
    int32_t pitchSemitones = 0;
    float radius = 0.0f;
    VelmoEngine::Transform* transform = nullptr;
    VelmoEngine::Collider* collider = nullptr;

    void Ctor()
    {
        capacity = 3;
        pivotHeight = 0.8f;
        widthScale = 1.0f;
    }
};

class StackingItem : public ModularBehaviour
{
public:
    VelmoEngine::Collider* hitCollider = nullptr;
    StackingItemArea* area = nullptr;
    ItemFillModule* fill = nullptr;
    StackingItemParts* parts = nullptr;
    StackingConsumeModule* consume = nullptr;
    float shadowSpan = 0.0f;
    VelmoEngine::AnimationCurve* liftCurve = nullptr;
    VelmoEngine::AnimationCurve* fallCurve = nullptr;
    float landSoundTime = 0.1202273f;
    VelmoEngine::AnimationCurve* launchSpinCurve = nullptr;
    VelmoEngine::AnimationCurve* launchHeightCurve = nullptr;
    VelmoEngine::AnimationCurve* launchMoveCurve = nullptr;
    VelmoEngine::AnimationCurve* launchScaleCurve = nullptr;
    float launchTimer = -1.0f;
    float launchStartTime = 0.0f;
    float launchDuration = 0.0f;
    VelmoEngine::Vector3 launchFrom = {};
    VelmoEngine::Vector3 launchTo = {};
    VelmoEngine::Vector3 launchAxis = {};
    VelmoEngine::Quaternion launchRotation = {0.0f, 0.0f, 0.0f, 1.0f};
    VelmoEngine::Vector3 launchStartScale = {};
    VelmoEngine::Vector3 launchEndScale = {};
    VelmoEngine::AnimationCurve* hoverTiltCurve = nullptr;
    VelmoEngine::AnimationCurve* hoverHeightCurve = nullptr;
    float parkedProgress = 1.0f;
    int32_t pitchSemitones = 0;
    float dragStiffness = 200.0f;
    float dragDamping = 20.0f;
    float radius = 0.0f;
    VelmoEngine::Vector3 velocity = {};
    TouchRecord* touch = nullptr;
    VelmoEngine::Vector3 grabOffset = {};
    VelmoEngine::Plane dragPlane = {};
    VelmoEngine::Vector3 homePosition = {};
    VelmoEngine::Vector3 previousPosition = {};
    VelmoEngine::Vector3 grabPosition = {};
    VelmoEngine::Vector3 releasePosition = {};
    float fallTime = 0.0f;
    VelmoEngine::Vector3 tilt = {0.0f, 1.0f, 0.0f};
    VelmoEngine::Vector3 tiltVelocity = {};
    float tiltStiffness = 100.0f;
    float tiltDamping = 10.0f;
    VelmoEngine::Vector3 baseScale = {1.0f, 1.0f, 1.0f};
    float hover = 0.0f;
    bool parked = true;
    float hoverDuration = 0.0f;
    float hoverScale = 0.0f;
    DropShadow* shadow = nullptr;
    float lastPourSoundTime = 0.0f;
    float lastGrabSoundTime = 0.0f;
    VelmoEngine::ParticleSystem* pourParticles = nullptr;
    bool grabbedAwake = false;
    VelmoEngine::Vector3 hoverOffset = {};
    VelmoEngine::Quaternion hoverTilt = {0.0f, 0.0f, 0.0f, 1.0f};
    float sizeFactor = 1.0f;

    void Ctor();
    void OnInitHook() override;
    void OnBeginHook() override;
    void OnUpdateHook() override;

    void BeginDrag(TouchRecord* newTouch, VelmoEngine::Vector3 hitPoint);
    void EndDrag();
    void EndDragIfEnded();
    void Launch(VelmoEngine::Vector3 target);
    void Setup(StackingItemEntry* entry);
    void SetPosition(VelmoEngine::Vector3 position);
    void ResetItem();
    void Fill();
    bool IsFull();
    bool IsParked() { return parkedProgress > 0.99f; }
    bool IsDragged() { return touch != nullptr; }
    VelmoEngine::Vector3 GetTop();
    void Pour(VelmoEngine::Color32 colour);
    // Used up at the target, by taps in touch mode, else by itself.
    void StartConsume(VelmoEngine::Transform* target, bool touchMode);
    void FinishConsume();
    VelmoEngine::Transform* ConsumeVisual();
    VelmoEngine::Transform* ConsumeFillMarker();
    // A touch whose ray meets the collider's bounds; the drag plane then
    // stands through the hit.
    bool HitTest(TouchRecord* candidate);

    // The trio's view of the container.
    bool CanBeTaken() { return IsFull(); }
    bool IsBusy();
    bool IsInPlay() { return !parked; }
    VelmoEngine::Transform* GetPresentPoint() { return ConsumeVisual(); }
    VelmoEngine::Component* GetFetchSource();
    float GetSizeFactor() { return sizeFactor; }
    void BeginConsume(VelmoEngine::Transform* target, bool automatic) { StartConsume(target, !automatic); }
    int32_t GetKind();

private:
    void UpdatePourParticles();
    void UpdateHover();
    VelmoEngine::Vector3 DraggedStep(VelmoEngine::Vector3 position);
    VelmoEngine::Vector3 FreeStep(VelmoEngine::Vector3 position, bool* landed);
    void Wobble(VelmoEngine::Vector3 position);
    void UpdateLaunch();
    void UpdateConsume();
    void PlaySound(OneShotSoundAsset* sound, float pitch);
    VelmoEngine::Transform* FirstPart();
    VelmoEngine::Transform* LastPart();
};

class StackingItemArea : public ModularBehaviour
{
public:
    XentraListRef<StackingItemEntry*> entries;
    int32_t itemLayer = 0;
    bool enabled = false;
    VelmoEngine::Vector3 centre = {};
    TouchHandlerDelegate* touchHandler = nullptr;

    void OnBeginHook() override;

    void SetUp();
    void OnTouches(XentraList* touches);
    VelmoEngine::Vector3 Separate(StackingItem* item, VelmoEngine::Vector3 position);
    float FloorHeight(StackingItem* item, VelmoEngine::Vector3 position);
    void ReleaseAll();
    void SetEnabled(bool value);
    void ResetAll();
    void HideAll();
    void FillAll();
    bool AllFull();
    VelmoEngine::Vector3 FirstEntryPosition();
    void PlaceOnStands();
    VelmoEngine::Vector3 GetCentre() { return centre; }
    static void ReportLanding(VelmoEngine::Vector3 position);

private:
    StackingItemEntry* EntryOf(StackingItem* item);
    // From the last entry back, ends the drags of ended (or, with all,
    // every) touches of the items that are not parked.
    void EndDrags(bool all);
};

// The level content's parts for the containers; null outside the room.
StackingRoomParts* StackingPartsGet();
// The random throw-out point around the centre (radius 4 to 4.5, 30 to 85
// degrees either side, x within [-3, 3]).
VelmoEngine::Vector3 StackingThrowPoint(VelmoEngine::Vector3 centre);

void RegisterStackingItemClasses(XentraImage* image);
} // namespace Game
