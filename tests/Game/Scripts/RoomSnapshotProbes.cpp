// Probes of the room snapshot in the first room: a catalogue of toys and a
// registry of movable items made at start, captured, scattered, released
// and reset as a room left and entered again, then restored.
#include <string>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/Game/Props/RoomSnapshot.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "tests/Game/Scripts/ProbeSupport.h"

namespace GameTests
{
using namespace Game;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

// Runs the whole round trip inside one deferred start, so no frame passes between capture, release
// and restore. An empty catalogue and registry go through first, then a filled pair with nested
// attachments, a pooled toy and a pinned item. Log lines after the capture, after the release and
// after the restore let the three stages be compared. The static helpers build the objects and
// read back their place, active flag and parent.
class RoomSnapshotProbe : public ModularBehaviour
{
public:
    static Transform* PlaceOf(VelmoEngine::Component* c) { return Transform::Of(c); }

    template<class T>
    static T* Make(const char* name, Vector3 at, bool active = true)
    {
        // The object starts active whatever was asked, so the component is added to an active
        // object, and the requested flag is applied last. Fields set by the caller therefore come
        // after the component was added.
        VelmoEngine::GameObject* go = NewProbeObject(name, true);
        Transform::Of(go->get_transform())->set_position(at);
        T* made = VelmoEngine::Generic::AddComponent<T>(go);
        go->SetActive(active);
        return made;
    }

    static MovableItem* Item(const char* name, Vector3 at, int32_t id, int32_t kind, bool flagA, bool pinned = false)
    {
        MovableItem* item = Make<MovableItem>(name, at);
        item->id = id;
        item->kind = kind;
        item->flagA = flagA;
        item->pinned = pinned;
        return item;
    }

    static std::string At(VelmoEngine::Component* c)
    {
        const Vector3 p = PlaceOf(c)->get_position();
        char text[64];
        std::snprintf(text, sizeof(text), "%.1f %.1f %.1f", p.x, p.y, p.z);
        return text;
    }

    // Reads the object's own flag, so an active object under an inactive parent still counts as
    // on.
    static bool On(VelmoEngine::Component* c) { return VelmoEngine::Generic::GameObjectOf(c)->get_activeSelf(); }

    static int HeldBy(VelmoEngine::Component* object, VelmoEngine::Component* holder)
    {
        // Compares the direct parent only: an object two levels down is not held by the topmost
        // one.
        return PlaceOf(object)->get_parent() == PlaceOf(holder) ? 1 : 0;
    }

    void OnDeferredStartHook() override
    {
        ModularBehaviour::OnDeferredStartHook();
        // A room with nothing in it.
        RoomToyCatalogue* noToys = Make<RoomToyCatalogue>("No Toys", Vector3{});
        MovableItemRegistry* noItems = Make<MovableItemRegistry>("No Items", Vector3{});
        RoomSnapshot* empty = RoomSnapshot::Capture(noToys, noItems);
        // Restoring a snapshot of nothing checks that empty lists pass through both directions;
        // the lengths logged next come from the capture.
        RoomSnapshot::Restore(noToys, noItems, empty);
        ProbeLine("snapshot empty toys %u items %u", empty->toyStates.Length(), empty->itemStates.Length());

        RoomToyCatalogue* catalogue = Make<RoomToyCatalogue>("Toys", Vector3{});
        RoomToy* toys[3];
        for (int i = 0; i < 3; ++i)
        {
            toys[i] = Make<RoomToy>(("Toy " + std::to_string(i)).c_str(), Vector3{1.0f + i, 0.0f, 5.0f}, i < 2);
            // The ids are 7, 8 and 9. Toys 7 and 8 are active and in play, while toy 9 is inactive
            // and starts in the pool.
            toys[i]->id = 7 + i;
            ListAdd(i < 2 ? catalogue->toys : catalogue->pooled, toys[i]);
        }
        MovableItemRegistry* registry = Make<MovableItemRegistry>("Items", Vector3{});
        // Item 2 is the odd one out, with id 0 and the pinned flag. Item 0's id 40 is the one the
        // content entry below is registered under.
        MovableItem* items[4] = {Item("Item 0", Vector3{0, 1, 5}, 40, 1, true), Item("Item 1", Vector3{0, 2, 5}, 41, 1, true),
                                 Item("Item 2", Vector3{0, 3, 5}, 0, 2, false, true), Item("Item 3", Vector3{0, 4, 5}, 43, 3, false)};
        for (MovableItem* item : items)
            ListAdd(registry->items, item);
        // The registry was added to its object while its list was still empty, so Awake is run by
        // hand now that the items are in.
        registry->Awake();
        // Item 0 shows the content registered under its id.
        items[0]->contentHolder = Transform::Of(NewProbeObject("Holder", true)->get_transform());
        items[0]->contentHolder->SetParent(PlaceOf(items[0]), false);
        RoomToy* content = Make<RoomToy>("Content", Vector3{8, 8, 8}, false);
        registry->contents = NewArray<MovableItemContent*>(1);
        registry->contents.At(0) = xentra_new<MovableItemContent>();
        registry->contents.At(0)->id = 40;
        registry->contents.At(0)->content = VelmoEngine::Generic::GameObjectOf(content);
        // This toy goes into neither catalogue list; its only tie to the room is the attachment
        // below.
        RoomToy* loose = Make<RoomToy>("Loose", Vector3{3, 4, 5});
        items[0]->Attach(toys[1]);
        // Together with the next line this makes a chain two levels deep, item 1 holding item 3
        // and item 3 holding the loose toy, so the restore has to rebuild nested holds.
        items[1]->Attach(items[3]);
        items[3]->Attach(loose);

        RoomSnapshot* snapshot = RoomSnapshot::Capture(catalogue, registry);
        std::string indices, held;
        for (uint32_t i = 0; i < snapshot->toyStates.Length(); ++i)
            indices += " " + std::to_string(snapshot->toyStates.At(static_cast<int32_t>(i))->index);
        for (uint32_t k = 0; k < snapshot->itemStates.Length(); ++k)
        {
            RoomSnapshotItemState* s = snapshot->itemStates.At(static_cast<int32_t>(k));
            indices += " " + std::to_string(s->index);
            // Each item gets one bracket: two attachments with indices 1 and 3 give " [1 3]", and
            // none gives " []".
            held += " [";
            for (uint32_t a = 0; a < s->attached.Length(); ++a)
                held += (a ? " " : "") + std::to_string(s->attached.At(static_cast<int32_t>(a))->index);
            held += "]";
        }
        ProbeLine("snapshot captured toys %u items %u indices%s attached%s", snapshot->toyStates.Length(), snapshot->itemStates.Length(),
                  indices.c_str(), held.c_str());

        // Leave and come back: everything scattered, the third toy taken out
        // of the pool, the pinned item moved while the room was away.
        for (RoomToy* toy : toys)
            PlaceOf(toy)->set_position(Vector3{9, 9, 9});
        // Items move after the toys, so a toy parented to an item is carried on past 9 9 9. The
        // exact place does not matter, as long as it differs from the captured one.
        for (MovableItem* item : items)
            PlaceOf(item)->set_position(Vector3{9, 9, 9});
        // Id 9 is the third toy (7 + 2), which was in the pool when the snapshot was taken.
        catalogue->TakeToyById(9);
        registry->ReleaseItems();
        catalogue->Reset();
        // Moved after the release, so the place logged at the end tells whether the restore left
        // the pinned item at 5 5 5 or returned it to its first place, 0 3 5.
        PlaceOf(items[2])->set_position(Vector3{5, 5, 5});
        ProbeLine("snapshot released items on %d %d %d %d toys in play %d pooled %d", On(items[0]), On(items[1]), On(items[2]), On(items[3]),
                  catalogue->toys.Count(), catalogue->pooled.Count());
        RoomSnapshot::Restore(catalogue, registry, snapshot);

        std::string inPlay;
        for (int32_t i = 0; i < catalogue->toys.Count(); ++i)
            inPlay += " " + std::to_string(catalogue->toys.At(i)->id);
        ProbeLine("snapshot restored toys%s pooled %d on %d %d %d items on %d %d %d %d", inPlay.c_str(), catalogue->pooled.Count(), On(toys[0]),
                  On(toys[1]), On(toys[2]), On(items[0]), On(items[1]), On(items[2]), On(items[3]));
        // For comparison, toy 7 was made at 1 0 5 and item 0 at 0 1 5, and both were moved to 9 9
        // 9 after the capture.
        ProbeLine("snapshot places toy7 %s toy8 %s item0 %s item1 %s pinned %s item3 %s", At(toys[0]).c_str(), At(toys[1]).c_str(),
                  At(items[0]).c_str(), At(items[1]).c_str(), At(items[2]).c_str(), At(items[3]).c_str());
        // The content counts as shown only if it is both parented to item 0's holder and active;
        // it was made inactive and away from the holder.
        ProbeLine("snapshot holds toy8 on item0 %d item3 on item1 %d loose on item3 %d content shown %d ids %d %d %d", HeldBy(toys[1], items[0]),
                  HeldBy(items[3], items[1]), HeldBy(loose, items[3]), HeldBy(content, items[0]->contentHolder) && On(content) ? 1 : 0,
                  items[0]->id, items[1]->id, items[3]->id);
    }
};

void RegisterRoomSnapshotProbes(XentraImage* image)
{
    XentraClassBuilder<RoomSnapshotProbe, ModularBehaviour>(image, "GameTests", "RoomSnapshotProbe");
}
} // namespace GameTests
