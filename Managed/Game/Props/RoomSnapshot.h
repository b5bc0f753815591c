#pragma once
// Where the child left a room's movable things, kept across visits.
//
// RoomToy: a toy of a room's catalogue, known by its id; a toy the child
// can carry (IToy, ToyHolder.h).
// RoomToyCatalogue: the room's toys in play and the pooled ones; a toy
// taken by id comes out of the pool when none in play has it.
// MovableItem: a thing the child moves, matched on return by its kind and
// two flags; objects may hang on it (its attachments). A pinned item stays
// where it is: it is neither recorded nor released.
// MovableItemRegistry: a room's movable items, and the contents they can
// hold, registered by id.
//
// RoomSnapshot: the identity, position and rotation of every toy and every
// unpinned item, and which recorded object hangs on which item. Every
// recorded object has an index in one sequence: toys first, in catalogue
// order, then the items in registry order. Restoring matches each item
// state to the first unused item of its kind and flags, takes toys by id,
// puts everything back and hangs the attachments on again; states whose
// object is not found again are skipped.
//
// The states' records carry the snapshot's name: a room item's own state
// record is RoomItemState.
//
// A room owns one through RoomSnapshotKeeper, found on its level content's
// object: leaving the room keeps a snapshot for the rest of the run, and
// entering it again restores the kept one.

#include <cstdint>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Collider;
class Component;
class GameObject;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class RoomToy : public VelmoEngine::MonoBehaviour
{
public:
    int32_t id = 0;
};

class RoomToyCatalogue : public VelmoEngine::MonoBehaviour
{
public:
    XentraListRef<RoomToy*> toys;
    XentraListRef<RoomToy*> pooled;

    void Ctor();
    XentraListRef<RoomToy*> GetToys() { return toys; }
    // Every toy in play goes back to the pool, switched off.
    void Reset();
    // The toy in play with the id; else the pooled one, brought into play
    // and switched on; none when no toy has it.
    RoomToy* TakeToyById(int32_t id);
};

class MovableItemLink : public XentraObject
{
public:
    VelmoEngine::Component* attached = nullptr;
};

class MovableItemContent : public XentraObject
{
public:
    int32_t id = 0;
    VelmoEngine::GameObject* content = nullptr;
};

class MovableItemRegistry;

class MovableItem : public VelmoEngine::MonoBehaviour
{
public:
    int32_t id = 0;
    int32_t kind = 0;
    bool flagA = false;
    bool flagB = false;
    bool pinned = false;
    // What stands for the item among the recorded objects; the item itself
    // when none is set.
    VelmoEngine::Component* representing = nullptr;
    // Where the content registered under the item's id is shown.
    VelmoEngine::Transform* contentHolder = nullptr;
    XentraListRef<MovableItemLink*> attachments;
    MovableItemRegistry* registry = nullptr;

    void Ctor();
    bool IsPinned() { return pinned; }
    VelmoEngine::Component* GetObject();
    void AssignId(int32_t newId);
    // Hangs the object on the item (it keeps its place in the world).
    void Attach(VelmoEngine::Component* object);
    // Lets every attached object go, where it is.
    void DetachAll();
};

class MovableItemRegistry : public VelmoEngine::MonoBehaviour
{
public:
    XentraListRef<MovableItem*> items;
    XentraArrayRef<MovableItemContent*> contents;

    void Ctor();
    void Awake();
    // The content registered under the id; none when none is.
    VelmoEngine::GameObject* FindContent(int32_t id);
    // A released item is switched on again first.
    void PlaceItem(MovableItem* item, VelmoEngine::Vector3 position, VelmoEngine::Quaternion rotation);
    // Every unpinned item lets its attachments go and is switched off.
    void ReleaseItems();
};

class TouchHandlerDelegate;
class TouchRecord;

// How the child moves an item: a finger pressed on its collider slides it
// along the world x axis within [minX, maxX] (a shelf's ends), keeping the
// finger's offset from the press, and it stays where the finger lifts.
class MovableItemSlide : public VelmoEngine::MonoBehaviour
{
public:
    MovableItem* item = nullptr;
    VelmoEngine::Collider* touchCollider = nullptr;
    float minX = 0.0f;
    float maxX = 0.0f;
    int32_t touchPriority = 30;

    TouchRecord* currentTouch = nullptr;
    float grabOffset = 0.0f;
    TouchHandlerDelegate* handler = nullptr;

    void Setup();
    void Teardown();
    void HandleTouches(XentraList* touches);
    // Where a finger at x puts the item: x plus the grab offset, within the
    // slide's ends (ends given the wrong way round are swapped).
    static float SlideX(float fingerX, float offset, float minX, float maxX);

private:
    float FingerX(TouchRecord* touch);
};

class RoomSnapshotToyState : public XentraObject
{
public:
    int32_t index = 0;
    VelmoEngine::Vector3 position{};
    VelmoEngine::Quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
    int32_t itemId = 0;
};

class RoomSnapshotItemState : public RoomSnapshotToyState
{
public:
    int32_t kind = 0;
    bool flagA = false;
    bool flagB = false;
    XentraArrayRef<RoomSnapshotToyState*> attached;
};

class RoomSnapshot : public XentraObject
{
public:
    XentraArrayRef<RoomSnapshotItemState*> itemStates;
    XentraArrayRef<RoomSnapshotToyState*> toyStates;

    static RoomSnapshot* Capture(RoomToyCatalogue* catalogue, MovableItemRegistry* registry);
    static void Restore(RoomToyCatalogue* catalogue, MovableItemRegistry* registry, RoomSnapshot* snapshot);
    static int32_t FindMatchingItem(XentraListRef<MovableItem*> items, RoomSnapshotItemState* state);
};

class RoomSnapshotKeeper : public VelmoEngine::MonoBehaviour
{
public:
    RoomToyCatalogue* catalogue = nullptr;
    MovableItemRegistry* registry = nullptr;
    // The room's own places for its first visit of a run (empty: the room
    // stands as it is laid out).
    RoomSnapshot* preset = nullptr;

    static constexpr int32_t kSceneSlots = 64;
    // The snapshot kept since each room was last left, by the room's scene
    // (for the rest of the run).
    static XentraArrayRef<RoomSnapshot*> kept;

    static RoomSnapshot* KeptFor(int32_t scene);
    void KeepForLeaving(int32_t scene);
    // Restores the kept snapshot, or the preset when the room was not left
    // before; false when there is neither.
    bool RestoreOnEntering(int32_t scene);
    // The snapshot RestoreOnEntering puts back, or null.
    RoomSnapshot* SnapshotForEntering(int32_t scene);
};

void RegisterRoomSnapshotClasses(XentraImage* image);
} // namespace Game
