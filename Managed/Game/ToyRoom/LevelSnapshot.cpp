/*
 * Saves a toy room's loose toys and slimes as a snapshot, puts a room back into such a state, and
 * picks layout presets from an asset. Capture and Apply share one numbering: toys first, then
 * slimes, and a slime's holds are stored as numbers in that sequence. Apply therefore works in
 * three passes, toys, slimes and then holds, and keeps an empty slot for every record it could not
 * restore. The helpers in between decide which toys and slimes count and in which order, so a
 * change to them affects both directions. Kinds and names, not object references, link a record to
 * what stands in the room.
 */
#include "Managed/Game/ToyRoom/LevelSnapshot.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/GenericUtilities.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/ToyRoom/CreatureBox/CreatureBox.h"
#include "Managed/Game/ToyRoom/Recycler/ToyRecycler.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeGaze.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeManager.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeMonster.h"
#include "Managed/Game/ToyRoom/Slimes/Tentacle.h"
#include "Managed/Game/ToyRoom/ToyRoomContent.h"
#include "Managed/Game/ToyRoom/Toys/Toy.h"
#include "Managed/Game/ToyRoom/Vacuum/VacuumToy.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Physics2DApi.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Object;
using VelmoEngine::Transform;

// Shared by all ToyLayoutPresets objects: the first pick draws the order, sized by that object's
// asset, and later picks reuse it even with a different asset.
XentraArrayRef<int32_t> ToyLayoutPresets::shuffledOrder;
int32_t ToyLayoutPresets::orderPosition = 0;

// Looks up the entry through the shuffled order. With three entries and an order of 2, 0, 1,
// position 0 picks entry 2. Callers have to cope with null, which comes back for an empty order,
// an index or entry that does not fit, and an entry whose snapshot is not set.
ToyRoomSnapshot* ToyLayoutPresets::PickPreset()
{
    ToyLayoutPresetAsset* asset = Required(presetAsset);
    XentraArrayRef<LayoutPresetEntry*> entries = asset->entries;
    const int32_t n = entries ? static_cast<int32_t>(entries.Length()) : 0;
    if (!shuffledOrder)
    {
        // Filled with 0 to n - 1 before shuffling, so each entry appears in the order exactly
        // once.
        shuffledOrder = NewArray<int32_t>(n);
        for (int32_t i = 0; i < n; ++i)
            shuffledOrder.Data()[i] = i;
        ShuffleIntArray(shuffledOrder);
    }
    if (shuffledOrder.Length() == 0)
        return nullptr;
    const int32_t index = shuffledOrder.Data()[orderPosition];
    // An asset shorter than the order drawn from an earlier one picks
    // nothing rather than reading past its entries.
    if (index < 0 || index >= n || !entries.Data()[index])
        return nullptr;
    return entries.Data()[index]->snapshot;
}

namespace
{
// The converted text lives in a temporary, so its characters are copied into a std::string before
// the expression ends.
std::string ObjectName(Object* o) { return xentra_string_to_utf8(o->get_name()).c_str(); }

// Either vacuum may be absent from a room, so each is tested before its toy is compared.
bool IsNozzleToy(ToyRoomContent* room, Toy* toy)
{
    for (VacuumToy* v : {room->vacuumA, room->vacuumB})
        if (Object::op_Implicit(v) && Object::op_Equality(v->toy, toy))
            return true;
    return false;
}

// The room's loose toys that do not use the recycler, in kind order (the
// scene's object order is not the snapshot's business).
std::vector<Toy*> RoomOwnToys(ToyRoomContent* room)
{
    std::vector<Toy*> toys;
    XentraArrayRef<Toy*> all = VelmoEngine::Generic::FindObjectsOfType<Toy>();
    for (uint32_t i = 0; all && i < all.Length(); ++i)
    {
        Toy* t = all.Data()[i];
        // Each exclusion keeps a toy from being recorded wrongly or twice: recycler toys come from
        // the recycler's own active list, a slime's toy is covered by its slime record, and
        // nozzles belong to the vacuums. A kind of 0 or below is left out as well.
        if (t->useRecycler || t->analyticsKind <= 0 || t->IsSlime() || IsNozzleToy(room, t))
            continue;
        toys.push_back(t);
    }
    // The stable sort keeps toys of equal kind in the order they were found. Kinds 7, 3, 7 become
    // 3, 7, 7 with the first 7 still ahead of the second.
    std::stable_sort(toys.begin(), toys.end(), [](Toy* a, Toy* b) { return a->analyticsKind < b->analyticsKind; });
    return toys;
}

// The result follows the manager's active list. In Capture a slime's place here becomes part of
// its hold number, so the list is built once and used for both the records and the holds.
std::vector<SlimeMonster*> SlimesOutsideBox(ToyRoomContent* room)
{
    std::vector<SlimeMonster*> slimes;
    SlimeManager* manager = Required(room->slimeManager);
    CreatureBox* box = Required(room->creatureBox);
    for (int32_t i = 0; manager->activeSlimes && i < manager->activeSlimes.Count(); ++i)
    {
        SlimeMonster* s = manager->activeSlimes.At(i);
        if (Object::op_Implicit(s) && !box->Contains(s))
            slimes.push_back(s);
    }
    return slimes;
}

// Stores the world pose and the kind only. The kind is all that Apply has to find a toy again, so
// any toy of the same kind may take this place.
SnapshotToyState* ToyState(Toy* toy)
{
    SnapshotToyState* s = xentra_new<SnapshotToyState>();
    s->Ctor();
    Transform* t = Transform::Of(toy);
    s->kind = toy->analyticsKind;
    s->position = t->get_position();
    s->rotation = t->get_rotation();
    return s;
}

// A body put at a pose comes to rest there.
void PlaceBody(Transform* t, VelmoEngine::Rigidbody2D* body, VelmoEngine::Vector3 position, VelmoEngine::Quaternion rotation)
{
    // Both velocities are cleared after the move; otherwise the body would carry its old motion on
    // from the new pose. A toy without a body is only moved.
    t->set_position(position);
    t->set_rotation(rotation);
    if (Object::op_Implicit(body))
    {
        body->set_velocity(VelmoEngine::Vector2{0.0f, 0.0f});
        body->set_angularVelocity(0.0f);
    }
}

// Removes the toy it returns from the list, so two records of one kind get two different toys.
// With kinds 3, 7, 7, a third request for 7 returns null.
Toy* TakeRoomToy(std::vector<Toy*>& own, int32_t kind)
{
    for (size_t i = 0; i < own.size(); ++i)
        if (own[i]->analyticsKind == kind)
        {
            Toy* t = own[i];
            own.erase(own.begin() + static_cast<std::ptrdiff_t>(i));
            return t;
        }
    return nullptr;
}
} // namespace

// Reads the room without changing it. The toy list is complete before any hold is numbered, since
// a slime's number starts at the toy count. Toys from the recycler come first, then the room's
// own.
ToyRoomSnapshot* LevelSnapshot::Capture(ToyRoomContent* room)
{
    Required(room);
    ToyRecycler* recycler = static_cast<ToyRecycler*>(Required(room->toyRecycler));
    std::vector<Toy*> toys;
    XentraListRef<Toy*> active{recycler->GetActiveToys()};
    for (int32_t i = 0; active && i < active.Count(); ++i)
        toys.push_back(active.At(i));
    for (Toy* t : RoomOwnToys(room))
        toys.push_back(t);
    const std::vector<SlimeMonster*> slimes = SlimesOutsideBox(room);

    ToyRoomSnapshot* snapshot = xentra_new<ToyRoomSnapshot>();
    snapshot->toyStates = NewArray<SnapshotToyState*>(static_cast<int32_t>(toys.size()));
    for (size_t i = 0; i < toys.size(); ++i)
        snapshot->toyStates.Data()[i] = ToyState(toys[i]);
    // A hold's number: its toy's place, or the toy count plus the place of
    // the slime whose own toy it is; -1 for what the snapshot leaves out.
    auto holdNumber = [&](Toy* held) -> int32_t {
        // With 5 toys and 2 slimes, the toy at place 3 gives 3 and the second slime's own toy
        // gives 5 + 1 = 6. A toy of a slime still in the box is in neither list and gives -1.
        for (size_t i = 0; i < toys.size(); ++i)
            if (toys[i] == held)
                return static_cast<int32_t>(i);
        for (size_t i = 0; i < slimes.size(); ++i)
            if (slimes[i]->GetToy() == held)
                return static_cast<int32_t>(toys.size() + i);
        return -1;
    };
    snapshot->slimeStates = NewArray<SnapshotSlimeState*>(static_cast<int32_t>(slimes.size()));
    for (size_t i = 0; i < slimes.size(); ++i)
    {
        SlimeMonster* m = slimes[i];
        SnapshotSlimeState* s = xentra_new<SnapshotSlimeState>();
        s->Ctor();
        Transform* t = Transform::Of(m);
        // The name is the key by which Apply finds the slime again.
        s->name = m->get_name();
        s->kind = m->kind;
        s->position = t->get_position();
        s->rotation = t->get_rotation();
        s->resting = m->IsResting();
        std::vector<int32_t> holds;
        // Arms that hold nothing, or something without a number, add no entry, so holds can be
        // shorter than the arm count and does not tell which arm held what.
        for (int32_t k = 0; m->tentacles && k < m->tentacles.Count(); ++k)
            if (Toy* held = m->tentacles.At(k)->GetHeldToy(); Object::op_Implicit(held))
                if (const int32_t n = holdNumber(held); n >= 0)
                    holds.push_back(n);
        // Created even when there are no holds, so a captured record has an array of length 0 and
        // not null.
        s->holds = NewArray<int32_t>(static_cast<int32_t>(holds.size()));
        std::copy(holds.begin(), holds.end(), s->holds.Data());
        snapshot->slimeStates.Data()[i] = s;
    }
    return snapshot;
}

// Holds come last because a slime may hold the toy of a slime that is placed after it. Records
// that find no match are skipped, and the rest of the snapshot is still applied.
void LevelSnapshot::Apply(ToyRoomContent* room, ToyRoomSnapshot* snapshot)
{
    Required(room);
    Required(snapshot);
    ToyRecycler* recycler = static_cast<ToyRecycler*>(Required(room->toyRecycler));
    SlimeManager* manager = Required(room->slimeManager);
    // Collected once, before any toy is handed out. TakeRoomToy then shrinks this list, which is
    // what keeps a room toy from serving two records.
    std::vector<Toy*> own = RoomOwnToys(room);
    const int32_t toyCount = snapshot->toyStates ? static_cast<int32_t>(snapshot->toyStates.Length()) : 0;
    const int32_t slimeCount = snapshot->slimeStates ? static_cast<int32_t>(snapshot->slimeStates.Length()) : 0;

    // Every hold names its toy by number: the toys restored and the slimes
    // placed, with null for a record that found nothing.
    std::vector<Toy*> restored(static_cast<size_t>(toyCount + slimeCount), nullptr);
    for (int32_t i = 0; i < toyCount; ++i)
    {
        SnapshotToyState* s = snapshot->toyStates.Data()[i];
        if (!s)
            continue;
        // A kind already handed out is not taken twice: the recycler hands
        // back an active toy of the kind first.
        Toy* toy = recycler->TakeToyOfKind(s->kind);
        // If the recycler returns a toy that an earlier record already received, it is dropped
        // here and the room's own toys are tried. Without this check the second record would drag
        // the first one's toy to its own pose.
        if (toy && std::find(restored.begin(), restored.end(), toy) != restored.end())
            toy = nullptr;
        if (!toy)
            toy = TakeRoomToy(own, s->kind);
        if (!toy)
            continue;
        PlaceBody(Transform::Of(toy), toy->body, s->position, s->rotation);
        // Stored at the record's own index, not appended, so a skipped record leaves null and the
        // numbers after it still fit.
        restored[static_cast<size_t>(i)] = toy;
    }
    std::vector<SlimeMonster*> placed(static_cast<size_t>(slimeCount), nullptr);
    for (int32_t i = 0; i < slimeCount; ++i)
    {
        SnapshotSlimeState* s = snapshot->slimeStates.Data()[i];
        if (!s || !s->name)
            continue;
        const std::string name = xentra_string_to_utf8(s->name).c_str();
        SlimeMonster* slime = nullptr;
        // Takes the first active slime of that name which no earlier record has claimed. If two
        // slimes share a name, the first record gets the first of them and the second record the
        // other.
        for (int32_t k = 0; manager->activeSlimes && k < manager->activeSlimes.Count() && !slime; ++k)
        {
            SlimeMonster* m = manager->activeSlimes.At(k);
            if (Object::op_Implicit(m) && ObjectName(m) == name && std::find(placed.begin(), placed.end(), m) == placed.end())
                slime = m;
        }
        if (!slime)
        {
            VelmoEngine::Debug::LogWarning(("LevelSnapshot: no slime named " + name + " in the room").c_str());
            continue;
        }
        manager->PlaceSlime(slime, s->position, s->rotation);
        // The morph is asked for only when the kind differs, the slime has a morph module and the
        // manager knows the kind; otherwise the slime is still placed and keeps its present kind.
        if (slime->kind != s->kind && slime->morphModule && manager->FindKind(s->kind))
            slime->morphModule->MorphTo(s->kind);
        if (s->resting)
            slime->PlaceAt(true, s->position);
        placed[static_cast<size_t>(i)] = slime;
        // Slime slots follow the toy slots as in Capture: with 5 toy records, slime record 1 fills
        // slot 6. The count is of records, not of toys found. The slime's toy is read after
        // placing and morphing.
        restored[static_cast<size_t>(toyCount + i)] = slime->GetToy();
    }
    int32_t holds = 0;
    for (int32_t i = 0; i < slimeCount; ++i)
    {
        SnapshotSlimeState* s = snapshot->slimeStates.Data()[i];
        SlimeMonster* slime = placed[static_cast<size_t>(i)];
        // A slime record that found no slime has null in placed and drops all of its holds.
        for (uint32_t k = 0; slime && s->holds && k < s->holds.Length(); ++k)
        {
            const int32_t n = s->holds.Data()[k];
            // The range test matters because a snapshot can also come from an asset. With 5 toy
            // and 2 slime records only 0 to 6 are valid; a 7 becomes null and is skipped like a
            // record that found nothing.
            Toy* toy = n >= 0 && n < static_cast<int32_t>(restored.size()) ? restored[static_cast<size_t>(n)] : nullptr;
            // A hold needs a free arm; a slime does not hold itself.
            if (!Object::op_Implicit(toy) || toy == slime->GetToy() || !slime->GetFreeTentacle())
                continue;
            // The free arm is checked anew for each hold, so once the arms are full the remaining
            // holds are passed over. The counter counts the grabs asked for; GrabToy's outcome is
            // not read.
            slime->GrabToy(toy);
            ++holds;
        }
    }
    // Only the first toyCount slots are counted as toys, because the slots behind them hold the
    // slimes' own toys and would be counted twice.
    VelmoEngine::Debug::Log(("LevelSnapshot: restored " + std::to_string(std::count_if(restored.begin(), restored.begin() + toyCount,
                                                                                       [](Toy* t) { return t != nullptr; })) +
                             " toys, " + std::to_string(std::count_if(placed.begin(), placed.end(), [](SlimeMonster* m) { return m != nullptr; })) +
                             " slimes and " + std::to_string(holds) + " holds")
                                .c_str(),
                            room);
}

void RegisterLevelSnapshotClasses(XentraImage* image)
{
    // The record types are marked serializable so that snapshots can be stored inside a preset
    // asset. Each is registered before the type whose fields refer to it: states, snapshot, entry,
    // asset, picker.
    const uint32_t record = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    XentraClassBuilder<SnapshotToyState, XentraObject>(image, "", "SnapshotToyState", record)
        .Field("kind", &SnapshotToyState::kind)
        .Field("position", &SnapshotToyState::position)
        .Field("rotation", &SnapshotToyState::rotation)
        .Constructor(&SnapshotToyState::Ctor);
    XentraClassBuilder<SnapshotSlimeState, XentraObject>(image, "", "SnapshotSlimeState", record)
        .Field("name", &SnapshotSlimeState::name)
        .Field("kind", &SnapshotSlimeState::kind)
        .Field("position", &SnapshotSlimeState::position)
        .Field("rotation", &SnapshotSlimeState::rotation)
        .Field("resting", &SnapshotSlimeState::resting)
        .Field("holds", &SnapshotSlimeState::holds)
        .Constructor(&SnapshotSlimeState::Ctor);
    XentraClassBuilder<ToyRoomSnapshot, XentraObject>(image, "", "ToyRoomSnapshot", record)
        .Field("toyStates", &ToyRoomSnapshot::toyStates)
        .Field("slimeStates", &ToyRoomSnapshot::slimeStates);
    XentraClassBuilder<LayoutPresetEntry, XentraObject>(image, "", "LayoutPresetEntry", record)
        .Field("snapshot", &LayoutPresetEntry::snapshot);
    XentraClassBuilder<ToyLayoutPresetAsset, ModularBehaviour>(image, "", "ToyLayoutPresetAsset").Field("entries", &ToyLayoutPresetAsset::entries);
    XentraClassBuilder<ToyLayoutPresets, XentraObject>(image, "", "ToyLayoutPresets", record)
        .Field("presetAsset", &ToyLayoutPresets::presetAsset)
        .StaticField("shuffledOrder", &ToyLayoutPresets::shuffledOrder, kXentraFieldPrivate)
        .StaticField("orderPosition", &ToyLayoutPresets::orderPosition, kXentraFieldPrivate)
        .Method("PickPreset", &ToyLayoutPresets::PickPreset);
}
} // namespace Game
