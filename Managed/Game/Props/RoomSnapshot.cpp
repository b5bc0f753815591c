/*
 * Records where a room's toys and unpinned items stand, and later puts matching objects back.
 * RoomSnapshotKeeper drives it: KeepForLeaving stores a Capture in a static array, and
 * RestoreOnEntering clears the room through ReleaseItems and Reset before it calls Restore.
 * Capture and Restore share one numbering of recorded objects, toys first and items after, which
 * is how an attachment finds its object again. Between the two, MovableItemSlide moves an item
 * under a finger. The registration at the end gives the runtime the names of these types, fields
 * and methods.
 */
#include "Managed/Game/Props/RoomSnapshot.h"

#include <cstdio>
#include <string>

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Props/ToyHolder.h"
#include "Managed/Game/Touch/TouchFinder.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Component;
using VelmoEngine::GameObject;
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

// Static, so it outlives any one keeper component and is shared by all of them; the scene number
// picks the slot. It stays null until the first KeepForLeaving.
XentraArrayRef<RoomSnapshot*> RoomSnapshotKeeper::kept;

namespace
{
// Turns a null list into a null reference error before any work is done. It returns the same list,
// not a copy, so adding to or clearing the result changes the owner's list.
template<class T>
XentraListRef<T> RequiredList(XentraListRef<T> list)
{
    if (!list)
        RaiseNullReference();
    return list;
}

// Serves both record types, since the item state inherits rotation from the toy state. The
// identity is set here so that a record holds a valid rotation before its real one is filled in.
template<class T>
T* NewState()
{
    T* state = xentra_new<T>();
    if (!state)
        xentra_raise_out_of_memory();
    state->rotation = Quaternion::get_identity();
    return state;
}

// Switches the whole game object on or off, not just the component passed in.
void SetOn(Component* component, bool on) { VelmoEngine::Generic::GameObjectOf(Required(component))->SetActive(on); }

// Compares by pointer and gives the first position, or -1 when the object is not listed. Capture
// relies on that position being the object's index in the snapshot.
int32_t IndexOfObject(XentraListRef<Component*> objects, Component* object)
{
    for (int32_t i = 0; i < objects.Count(); ++i)
        if (objects.At(i) == object)
            return i;
    return -1;
}
} // namespace

void RoomToyCatalogue::Ctor()
{
    toys = NewList<RoomToy*>();
    pooled = NewList<RoomToy*>();
}

// Both lists are checked before anything moves, so a null one raises with the catalogue unchanged.
// The toys in play are only read during the loop and cleared in one go at the end, which keeps the
// loop index valid.
void RoomToyCatalogue::Reset()
{
    XentraListRef<RoomToy*> active = RequiredList(toys);
    XentraListRef<RoomToy*> pool = RequiredList(pooled);
    for (int32_t i = 0; i < active.Count(); ++i)
    {
        RoomToy* toy = active.At(i);
        // A toy that no longer exists is not pooled, and the final clear drops it from the list in
        // play as well.
        if (!Object::op_Implicit(toy))
            continue;
        SetOn(toy, false);
        ListAdd(pool, toy);
    }
    ListClear(active);
}

// A toy already in play wins over a pooled one and is returned without being moved, so asking
// twice for one id gives the same toy.
RoomToy* RoomToyCatalogue::TakeToyById(int32_t id)
{
    XentraListRef<RoomToy*> active = RequiredList(toys);
    for (int32_t i = 0; i < active.Count(); ++i)
        if (Object::op_Implicit(active.At(i)) && active.At(i)->id == id)
            return active.At(i);
    XentraListRef<RoomToy*> pool = RequiredList(pooled);
    for (int32_t i = 0; i < pool.Count(); ++i)
    {
        RoomToy* toy = pool.At(i);
        if (!Object::op_Implicit(toy) || toy->id != id)
            continue;
        // Removing inside the loop is fine because the method returns before the index is used
        // again.
        ListRemoveAt(pool, i);
        ListAdd(active, toy);
        SetOn(toy, true);
        return toy;
    }
    return nullptr;
}

void MovableItem::Ctor() { attachments = NewList<MovableItemLink*>(); }

// Capture lists this object for the item, so an attachment link is recognised only if it points at
// the same component.
Component* MovableItem::GetObject() { return Object::op_Implicit(representing) ? representing : this; }

// The id changes even when no content can be shown. Content needs the registry link, a holder and
// a registered object. Restore calls this before PlaceItem, so there the link must already be set,
// which Awake does for listed items.
void MovableItem::AssignId(int32_t newId)
{
    id = newId;
    if (!registry || !Object::op_Implicit(contentHolder))
        return;
    GameObject* content = registry->FindContent(newId);
    if (!Object::op_Implicit(content))
        return;
    Transform* shown = Transform::Of(static_cast<Component*>(content->get_transform()));
    // Passing false does not preserve the world position; the zero local position then puts the
    // content at the holder's origin.
    shown->SetParent(contentHolder, false);
    shown->set_localPosition(Vector3{});
    content->SetActive(true);
}

void MovableItem::Attach(Component* object)
{
    MovableItemLink* link = xentra_new<MovableItemLink>();
    if (!link)
        xentra_raise_out_of_memory();
    // The null check comes before the list is touched, so a null object raises without leaving an
    // empty link behind.
    link->attached = Required(object);
    if (!attachments)
        attachments = NewList<MovableItemLink*>();
    ListAdd(attachments, link);
    // The parent is the item's own transform, even when another component represents the item.
    Transform::Of(object)->SetParent(Transform::Of(this), true);
}

// Objects become parentless but keep their world position, and links to objects that no longer
// exist are passed over. The list itself is kept, emptied, for the next Attach.
void MovableItem::DetachAll()
{
    if (!attachments)
        return;
    for (int32_t i = 0; i < attachments.Count(); ++i)
    {
        MovableItemLink* link = attachments.At(i);
        if (link && Object::op_Implicit(link->attached))
            Transform::Of(link->attached)->SetParent(nullptr, true);
    }
    ListClear(attachments);
}

void MovableItemRegistry::Ctor() { items = NewList<MovableItem*>(); }

// The items answer to this registry for their contents.
void MovableItemRegistry::Awake()
{
    // A null list simply ends the loop, and entries that no longer exist are skipped.
    for (int32_t i = 0; items && i < items.Count(); ++i)
        if (Object::op_Implicit(items.At(i)))
            items.At(i)->registry = this;
}

// The first entry with the id wins. The entry's content may itself be null, which is why AssignId
// tests the result.
GameObject* MovableItemRegistry::FindContent(int32_t id)
{
    for (uint32_t i = 0; contents && i < contents.Length(); ++i)
    {
        MovableItemContent* entry = contents.At(static_cast<int32_t>(i));
        if (entry && entry->id == id)
            return entry->content;
    }
    return nullptr;
}

void MovableItemRegistry::PlaceItem(MovableItem* item, Vector3 position, Quaternion rotation)
{
    Required(item);
    GameObject* go = VelmoEngine::Generic::GameObjectOf(item);
    if (!go->get_activeSelf())
        go->SetActive(true);
    // Set here as well as in Awake, so an item that was not in the list at that time also gets its
    // link.
    item->registry = this;
    Transform* t = Transform::Of(item);
    t->set_position(position);
    t->set_rotation(rotation);
}

void MovableItemRegistry::ReleaseItems()
{
    XentraListRef<MovableItem*> list = RequiredList(items);
    for (int32_t i = 0; i < list.Count(); ++i)
    {
        MovableItem* item = list.At(i);
        if (!Object::op_Implicit(item) || item->IsPinned())
            continue;
        // Detach before switching off: objects still parented to the item would go inactive with
        // it. The item stays in the list, where Restore can pick it again.
        item->DetachAll();
        SetOn(item, false);
    }
}

// For example, ends 4 and -2 are sorted to low -2 and high 4; a finger at 3.5 with offset 1 gives
// 4.5, which is held at 4.
float MovableItemSlide::SlideX(float fingerX, float offset, float minX, float maxX)
{
    const float low = minX < maxX ? minX : maxX;
    const float high = minX < maxX ? maxX : minX;
    const float x = fingerX + offset;
    return x < low ? low : x > high ? high : x;
}

void MovableItemSlide::Setup()
{
    // The delegate is created once and kept, because Teardown has to remove the same one. It names
    // its method by string, which must agree with the name registered for HandleTouches below.
    if (!handler)
        handler = TouchHandlerDelegate::Create(this, "HandleTouches");
    TouchInputAddHandler(handler, touchPriority);
}

void MovableItemSlide::Teardown()
{
    // On quit the touch manager may be gone before the room.
    if (handler && SingletonGetInstance<TouchInputManager>())
        TouchInputRemoveHandler(handler);
}

// The finger's x in the item's depth plane (facing the camera).
float MovableItemSlide::FingerX(TouchRecord* touch)
{
    // The plane is rebuilt from the item's position on each call. Sliding changes only x, so the
    // plane's depth stays the same throughout a drag and the finger's x stays comparable with the
    // one measured at the press.
    VelmoEngine::Plane plane{};
    plane.Ctor(Vector3::get_back(), Transform::Of(Required(item))->get_position());
    return touch->ToPlanePoint(plane).x;
}

void MovableItemSlide::HandleTouches(XentraList* touches)
{
    // A released item (switched off while the room is restored) takes no
    // finger.
    if (!Object::op_Implicit(item) || !item->get_isActiveAndEnabled())
    {
        // Forgetting the finger means an item that is switched on again does not jump to an old
        // touch; it takes a new press to move it.
        currentTouch = nullptr;
        return;
    }
    Transform* t = Transform::Of(item);
    if (currentTouch)
    {
        Vector3 at = t->get_position();
        at.x = SlideX(FingerX(currentTouch), grabOffset, minX, maxX);
        t->set_position(at);
        // Tested after the move, so the finger's last position still counts before the touch is
        // let go.
        if (currentTouch->phase == TouchRecord::kEnded)
        {
            currentTouch = nullptr;
            char x[32];
            std::snprintf(x, sizeof x, "%.2f", at.x);
            const std::string text = "MovableItemSlide: " + Utf8(VelmoEngine::Generic::GameObjectOf(item)->get_name()) + " left at x " + x;
            VelmoEngine::Debug::Log(xentra_string_new(text.c_str()));
        }
        // While one finger holds the item, the search for a new press is never reached, so a
        // second finger cannot take over.
        return;
    }
    if (TouchRecord* touch = FindBeganTouchOn(XentraListRef<TouchRecord*>{touches}, touchCollider))
    {
        touch->claimed = true;
        currentTouch = touch;
        // Measured at the press so the item does not jump to the finger. With the item at 2.0 and
        // the press at 2.3 the offset is -0.3, and a finger moved to 3.0 puts the item at 2.7, if
        // the ends allow it.
        grabOffset = t->get_position().x - FingerX(touch);
    }
}

// Works in passes: toys, then the choice of items, then the item states, then attachments.
// Attachments come last because an item may hold another one that is recorded later, and its state
// must exist before it can be referred to. A null toy or item raises instead of being skipped.
RoomSnapshot* RoomSnapshot::Capture(RoomToyCatalogue* catalogue, MovableItemRegistry* registry)
{
    RoomSnapshot* snapshot = xentra_new<RoomSnapshot>();
    if (!snapshot)
        xentra_raise_out_of_memory();
    XentraListRef<Component*> objects = NewList<Component*>();
    XentraListRef<RoomToy*> toys = RequiredList(Required(catalogue)->GetToys());
    snapshot->toyStates = NewArray<RoomSnapshotToyState*>(toys.Count());
    for (int32_t i = 0; i < toys.Count(); ++i)
    {
        RoomToy* toy = Required(toys.At(i));
        // The order of additions to this list is the snapshot's numbering, so every addition must
        // match the index given to the state.
        ListAdd(objects, static_cast<Component*>(toy));
        RoomSnapshotToyState* state = NewState<RoomSnapshotToyState>();
        Transform* t = Transform::Of(toy);
        state->itemId = toy->id;
        state->position = t->get_position();
        state->rotation = t->get_rotation();
        state->index = i;
        snapshot->toyStates.At(i) = state;
    }
    XentraListRef<MovableItem*> recorded = NewList<MovableItem*>();
    XentraListRef<MovableItem*> items = RequiredList(Required(registry)->items);
    for (int32_t i = 0; i < items.Count(); ++i)
    {
        MovableItem* item = Required(items.At(i));
        if (item->IsPinned())
            continue;
        // The two lists grow together: one holds the object that links may point at, the other the
        // item whose position and fields are read. A pinned item enters neither, so it uses up no
        // index.
        ListAdd(objects, item->GetObject());
        ListAdd(recorded, item);
    }
    snapshot->itemStates = NewArray<RoomSnapshotItemState*>(recorded.Count());
    for (int32_t k = 0; k < recorded.Count(); ++k)
    {
        MovableItem* item = recorded.At(k);
        RoomSnapshotItemState* state = NewState<RoomSnapshotItemState>();
        Transform* t = Transform::Of(item);
        state->itemId = item->id;
        state->kind = item->kind;
        state->flagA = item->flagA;
        state->flagB = item->flagB;
        state->position = t->get_position();
        state->rotation = t->get_rotation();
        // With three toys, the second recorded item has k = 1 and gets index 4. Pinned items
        // before it in the registry make no difference.
        state->index = toys.Count() + k;
        snapshot->itemStates.At(k) = state;
    }
    for (int32_t k = 0; k < recorded.Count(); ++k)
    {
        XentraListRef<RoomSnapshotToyState*> attached = NewList<RoomSnapshotToyState*>();
        XentraListRef<MovableItemLink*> links = recorded.At(k)->attachments;
        for (int32_t l = 0; links && l < links.Count(); ++l)
        {
            MovableItemLink* link = links.At(l);
            if (!link || !Object::op_Implicit(link->attached))
                continue;
            const int32_t at = IndexOfObject(objects, link->attached);
            // An object that was not recorded, such as a toy outside the catalogue's list in play,
            // has no state to refer to, so its link is left out.
            if (at < 0)
                continue;
            // The index is turned back into a state: with three toys, position 2 is the last toy
            // state and position 4 is itemStates slot 1.
            RoomSnapshotToyState* state = at < toys.Count() ? snapshot->toyStates.At(at)
                                                    : static_cast<RoomSnapshotToyState*>(snapshot->itemStates.At(at - toys.Count()));
            // This is the recorded state itself, not a copy; Restore reads its index to find the
            // object again.
            ListAdd(attached, state);
        }
        snapshot->itemStates.At(k)->attached = NewArray<RoomSnapshotToyState*>(attached.Count());
        for (int32_t a = 0; a < attached.Count(); ++a)
            snapshot->itemStates.At(k)->attached.At(a) = attached.At(a);
    }
    return snapshot;
}

// Compares kind and both flags but not the id, because Restore gives the matched item its recorded
// id afterwards. Returns the first match, or -1.
int32_t RoomSnapshot::FindMatchingItem(XentraListRef<MovableItem*> items, RoomSnapshotItemState* state)
{
    Required(state);
    XentraListRef<MovableItem*> list = RequiredList(items);
    for (int32_t i = 0; i < list.Count(); ++i)
    {
        MovableItem* item = Required(list.At(i));
        if (item->kind == state->kind && item->flagA == state->flagA && item->flagB == state->flagB)
            return i;
    }
    return -1;
}

void RoomSnapshot::Restore(RoomToyCatalogue* catalogue, MovableItemRegistry* registry, RoomSnapshot* snapshot)
{
    Required(snapshot);
    // A copy of the registry's list, so items can be struck off as they are used while the
    // registry keeps them all.
    XentraListRef<MovableItem*> candidates = NewList<MovableItem*>();
    XentraListRef<MovableItem*> items = RequiredList(Required(registry)->items);
    for (int32_t i = 0; i < items.Count(); ++i)
        ListAdd(candidates, items.At(i));
    // Each state's restored object, by the state (none when not found):
    // attachments are looked up through what was actually restored.
    const int32_t itemCount = snapshot->itemStates ? static_cast<int32_t>(snapshot->itemStates.Length()) : 0;
    const int32_t toyCount = snapshot->toyStates ? static_cast<int32_t>(snapshot->toyStates.Length()) : 0;
    // Slot k belongs to state k in both arrays. A slot stays null when nothing matched, which
    // keeps the recorded indices usable even if some objects are gone.
    XentraArrayRef<MovableItem*> restoredItems = NewArray<MovableItem*>(itemCount);
    XentraArrayRef<RoomToy*> restoredToys = NewArray<RoomToy*>(toyCount);
    for (int32_t k = 0; k < itemCount; ++k)
    {
        RoomSnapshotItemState* s = Required(snapshot->itemStates.At(k));
        const int32_t i = FindMatchingItem(candidates, s);
        if (i < 0)
            continue;
        MovableItem* item = candidates.At(i);
        // Two states of equal kind and flags must not land on one item: with the item removed, the
        // second state takes the next match.
        ListRemoveAt(candidates, i);
        item->AssignId(s->itemId);
        registry->PlaceItem(item, s->position, s->rotation);
        restoredItems.At(k) = item;
    }
    for (int32_t k = 0; k < toyCount; ++k)
    {
        RoomSnapshotToyState* t = Required(snapshot->toyStates.At(k));
        RoomToy* toy = Required(catalogue)->TakeToyById(t->itemId);
        if (!toy)
            continue;
        Transform::Of(toy)->SetPositionAndRotation(t->position, t->rotation);
        restoredToys.At(k) = toy;
    }
    // Attaching waits until everything stands in place. Attach keeps world positions, so an item
    // moved after attaching would carry its objects away with it.
    for (int32_t k = 0; k < itemCount; ++k)
    {
        MovableItem* item = restoredItems.At(k);
        RoomSnapshotItemState* s = snapshot->itemStates.At(k);
        if (!item || !s->attached)
            continue;
        for (uint32_t a = 0; a < s->attached.Length(); ++a)
        {
            RoomSnapshotToyState* ref = s->attached.At(static_cast<int32_t>(a));
            if (!ref)
                continue;
            // The counts are those of the snapshot, not of the room now. With three toy states and
            // two item states, index 1 is toy slot 1, index 4 is item slot 1, and 5 matches
            // nothing.
            const int32_t index = ref->index;
            Component* object = nullptr;
            if (index >= 0 && index < toyCount)
                object = restoredToys.At(index);
            else if (index >= toyCount && index - toyCount < itemCount && restoredItems.At(index - toyCount))
                object = restoredItems.At(index - toyCount)->GetObject();
            // Null when the object was not restored; the item then goes without that attachment.
            if (object)
                item->Attach(object);
        }
    }
}

RoomSnapshot* RoomSnapshotKeeper::KeptFor(int32_t scene)
{
    if (!kept || scene < 0 || scene >= kSceneSlots)
        return nullptr;
    return kept.At(scene);
}

// Needs the room's objects to be still there, since Capture reads their transforms. A later call
// for the same scene replaces the earlier snapshot. Scenes outside 0 to 63 are not kept and can
// only use the preset.
void RoomSnapshotKeeper::KeepForLeaving(int32_t scene)
{
    if (scene < 0 || scene >= kSceneSlots)
        return;
    if (!kept)
        kept = NewArray<RoomSnapshot*>(kSceneSlots);
    kept.At(scene) = RoomSnapshot::Capture(catalogue, registry);
}

RoomSnapshot* RoomSnapshotKeeper::SnapshotForEntering(int32_t scene)
{
    // A kept snapshot comes before the preset, even one without any states.
    if (RoomSnapshot* snapshot = KeptFor(scene))
        return snapshot;
    // A preset with no states would only release every item.
    if (preset && (preset->itemStates.Length() > 0 || preset->toyStates.Length() > 0))
        return preset;
    return nullptr;
}

// The false return comes before anything is touched, so a room with no snapshot stays as it is.
bool RoomSnapshotKeeper::RestoreOnEntering(int32_t scene)
{
    RoomSnapshot* snapshot = SnapshotForEntering(scene);
    if (!snapshot)
        return false;
    // Items let go of their objects first, so no toy is still hanging on an item when Reset pools
    // it. After both calls, only what Restore finds again is switched back on; other unpinned
    // items and toys stay off.
    Required(registry)->ReleaseItems();
    Required(catalogue)->Reset();
    RoomSnapshot::Restore(catalogue, registry, snapshot);
    return true;
}

void RegisterRoomSnapshotClasses(XentraImage* image)
{
    // Marks fields that exist only while running, such as the current touch and its handler, so
    // they are not serialized.
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint32_t record = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    // A room's toy is a toy the child can carry.
    RegisterToyHolderClasses(image);
    // The IToy class binding is read here, so the toy holder classes have to be registered before
    // this line.
    XentraClassBuilder<RoomToy, VelmoEngine::MonoBehaviour>(image, "", "RoomToy")
        .Implements(XentraClassBinding<IToy>::klass)
        .Field("id", &RoomToy::id);
    XentraClassBuilder<RoomToyCatalogue, VelmoEngine::MonoBehaviour>(image, "", "RoomToyCatalogue")
        .Constructor(&RoomToyCatalogue::Ctor)
        .Field("toys", &RoomToyCatalogue::toys)
        .Field("pooled", &RoomToyCatalogue::pooled)
        .Method("GetToys", &RoomToyCatalogue::GetToys)
        .Method("Reset", &RoomToyCatalogue::Reset)
        .Method("TakeToyById", &RoomToyCatalogue::TakeToyById);
    XentraClassBuilder<MovableItemLink, XentraObject>(image, "", "MovableItemLink", record).Field("attached", &MovableItemLink::attached);
    XentraClassBuilder<MovableItemContent, XentraObject>(image, "", "MovableItemContent", record)
        .Field("id", &MovableItemContent::id)
        .Field("content", &MovableItemContent::content);
    XentraClassBuilder<MovableItem, VelmoEngine::MonoBehaviour>(image, "", "MovableItem")
        .Constructor(&MovableItem::Ctor)
        .Field("id", &MovableItem::id)
        .Field("kind", &MovableItem::kind)
        .Field("flagA", &MovableItem::flagA)
        .Field("flagB", &MovableItem::flagB)
        .Field("pinned", &MovableItem::pinned)
        .Field("representing", &MovableItem::representing)
        .Field("contentHolder", &MovableItem::contentHolder)
        .Field("attachments", &MovableItem::attachments)
        .Field("registry", &MovableItem::registry, runtime)
        .Method("IsPinned", &MovableItem::IsPinned)
        .Method("GetObject", &MovableItem::GetObject)
        .Method("AssignId", &MovableItem::AssignId)
        .Method("Attach", &MovableItem::Attach);
    XentraClassBuilder<MovableItemRegistry, VelmoEngine::MonoBehaviour>(image, "", "MovableItemRegistry")
        .Constructor(&MovableItemRegistry::Ctor)
        .Field("items", &MovableItemRegistry::items)
        .Field("contents", &MovableItemRegistry::contents)
        .Method("Awake", &MovableItemRegistry::Awake, kXentraMethodPrivate)
        .Method("PlaceItem", &MovableItemRegistry::PlaceItem)
        .Method("ReleaseItems", &MovableItemRegistry::ReleaseItems);
    // Setup and Teardown are registered under the names Start and OnDestroy, so the runtime knows
    // them by those names and not by their C++ ones.
    XentraClassBuilder<MovableItemSlide, VelmoEngine::MonoBehaviour>(image, "", "MovableItemSlide")
        .Field("item", &MovableItemSlide::item)
        .Field("touchCollider", &MovableItemSlide::touchCollider)
        .Field("minX", &MovableItemSlide::minX)
        .Field("maxX", &MovableItemSlide::maxX)
        .Field("touchPriority", &MovableItemSlide::touchPriority)
        .Field("currentTouch", &MovableItemSlide::currentTouch, runtime)
        .Field("grabOffset", &MovableItemSlide::grabOffset, runtime)
        .Field("handler", &MovableItemSlide::handler, runtime)
        .Method("Start", &MovableItemSlide::Setup, kXentraMethodPrivate)
        .Method("OnDestroy", &MovableItemSlide::Teardown, kXentraMethodPrivate)
        .Method("HandleTouches", &MovableItemSlide::HandleTouches);
    XentraClassBuilder<RoomSnapshotToyState, XentraObject>(image, "", "RoomSnapshotToyState", record)
        .Field("index", &RoomSnapshotToyState::index)
        .Field("position", &RoomSnapshotToyState::position)
        .Field("rotation", &RoomSnapshotToyState::rotation)
        .Field("itemId", &RoomSnapshotToyState::itemId);
    // Names RoomSnapshotToyState as its base, so index, position, rotation and itemId are
    // registered there and not repeated.
    XentraClassBuilder<RoomSnapshotItemState, RoomSnapshotToyState>(image, "", "RoomSnapshotItemState", record)
        .Field("kind", &RoomSnapshotItemState::kind)
        .Field("flagA", &RoomSnapshotItemState::flagA)
        .Field("flagB", &RoomSnapshotItemState::flagB)
        .Field("attached", &RoomSnapshotItemState::attached);
    XentraClassBuilder<RoomSnapshot, XentraObject>(image, "", "RoomSnapshot", record)
        .Field("itemStates", &RoomSnapshot::itemStates)
        .Field("toyStates", &RoomSnapshot::toyStates)
        .Method("FindMatchingItem", &RoomSnapshot::FindMatchingItem);
    XentraClassBuilder<RoomSnapshotKeeper, VelmoEngine::MonoBehaviour>(image, "", "RoomSnapshotKeeper")
        .Field("catalogue", &RoomSnapshotKeeper::catalogue)
        .Field("registry", &RoomSnapshotKeeper::registry)
        .Field("preset", &RoomSnapshotKeeper::preset)
        .StaticField("kept", &RoomSnapshotKeeper::kept, kXentraFieldPrivate);
}
} // namespace Game
