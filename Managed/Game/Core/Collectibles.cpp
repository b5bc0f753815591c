/*
 * Keeps the player's collectibles: which are found and which are displayed, plus named counters
 * and three-part progress towards one of them. The state lives in one CollectionStore reached
 * through its static Instance; constructing a store sets Instance, and the free functions raise a
 * null reference until that has happened. Gameplay calls end in CollectibleMarkFound, which sets
 * the flag, sends the analytics event and updates the store's all-found flag. Saving writes
 * records under their names, and loading turns the names back into ids through small hash tables.
 * CollectibleDisplay then shows or hides scene objects from the found flag when it starts.
 */
#include "Managed/Game/Core/Collectibles.h"

#include <cstring>
#include <string>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Helpers/Analytics.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/PhysicsApi.h"

namespace Game
{
// The constructor points this at the newest store, and every free function below that needs the
// state goes through it.
CollectionStore* CollectionStore::Instance = nullptr;
const char* const kCollectibleFoundEvent = "Collectible Found";
const char* const kCollectibleFoundKey = "collectible";

namespace
{
// Indexed by collectible id, so the order fixes the ids: Compass is 0, Crown is 9, Bell is 11. The
// text is also what a save holds, so a changed spelling makes older records of that item unknown
// on load.
const char* const kItemNames[CollectibleCounts::itemCount] = {"Compass", "Feather", "Shell", "Marble", "Whistle", "Button",
                                                               "Lantern", "Teapot", "Starfish", "Crown", "Acorn", "Bell"};
const char* const kPartNames[3] = {"Left", "Middle", "Right"};

// Shared by all stores: CollectibleInit sets it once it has filled a list, and
// CollectibleMarkFound does nothing before then.
bool s_Ready = false;
// Found flags of the three choice collectibles as last read from the store. The slots do not
// follow the ids; RefreshChoiceCache holds the mapping.
bool s_ChoiceFound[CollectibleCounts::choiceSlotCount] = {false, false, false};

// Raises instead of returning null, so callers can use the result without a test.
CollectionStore* Store()
{
    if (!CollectionStore::Instance)
        RaiseNullReference();
    return CollectionStore::Instance;
}

// Allocates a managed record and raises on exhausted memory, so no caller has to check for null.
template<class T>
T* NewRecord()
{
    T* r = xentra_new<T>();
    if (!r)
        xentra_raise_out_of_memory();
    return r;
}

// Folds A to Z and leaves every other unit as it is, so 'S' (0x53) becomes 's' (0x73) while an
// accented letter matches just itself.
char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c; }

// The member names are ASCII, so the saved name is compared in place, unit
// by unit (a load reads every record: no converted copy of each name).
bool SameName(const char* member, const XentraString* name, bool ignoreCase)
{
    // The name carries its own length while the member ends at a zero byte, so the loop has to
    // watch both ends.
    const int32_t length = name->GetLength();
    const char16_t* chars = name->GetChars();
    int32_t i = 0;
    for (; i < length && member[i] != '\0'; ++i)
    {
        // Saved names mostly keep the member's case: the fold only on a
        // difference.
        const char16_t a = static_cast<unsigned char>(member[i]), b = chars[i];
        if (a != b && (!ignoreCase || AsciiLower(a) != AsciiLower(b)))
            return false;
    }
    // Both must end together: "Bell" against "Bells" leaves the loop at i = 4 with the saved name
    // unfinished, and is no match.
    return i == length && member[i] == '\0';
}

// An enumeration's member names for looking saved names up: each member's
// length and first unit (folded when the case is ignored) in one key, and
// the keys in a small open-addressed table, so that a saved name is
// compared only with the members of its length and first letter, found in
// one or two probes (a load reads every record). Members of one key lie
// along one probe sequence in member order, so the first member that
// matches is the one found.
class MemberNames
{
public:
    // Bounds the key and unit arrays and, through the assertion below, the load of the table.
    // Members past it would be left out by the constructor.
    static const int32_t kMaxMembers = 16;

    // Units stored per member for the block comparison. A longer name is still found, through
    // SameName.
    static const int32_t kMaxUnits = 16;

    // The names array is kept by pointer, not copied, so it must outlive this object; the tables
    // used here are static.
    MemberNames(const char* const* names, int32_t count, bool ignoreCase)
        : m_Names(names), m_Count(count < kMaxMembers ? count : kMaxMembers), m_IgnoreCase(ignoreCase)
    {
        for (int32_t i = 0; i < m_Count; ++i)
        {
            // Length and first character form the key, so a member name must have at least one
            // character to be findable: Find turns empty names away.
            const int32_t length = static_cast<int32_t>(std::strlen(names[i]));
            m_Keys[i] = Key(length, static_cast<unsigned char>(names[i][0]));
            for (int32_t u = 0; u < length && u < kMaxUnits; ++u)
                m_Units[i][u] = static_cast<unsigned char>(names[i][u]);
            uint32_t slot = Slot(m_Keys[i]);
            // Linear probing: a taken slot sends the member to the next one, and the mask wraps
            // slot 31 round to 0.
            while (m_Slots[slot])
                slot = (slot + 1) & (kSlots - 1);
            // Stored as index plus one, because zero marks an empty slot.
            m_Slots[slot] = static_cast<uint8_t>(i + 1);
        }
    }

    // The member of the name, or -1 when it is no member (or null). A name
    // in the member's own case compares as one block of units.
    int32_t Find(const XentraString* name) const
    {
        // An empty name has no first unit to build a key from, so it leaves before the characters
        // are read.
        if (!name || name->GetLength() == 0)
            return -1;
        const int32_t length = name->GetLength();
        const uint64_t key = Key(length, name->GetChars()[0]);
        // The walk starts where the constructor began placing members of this key and ends at the
        // first empty slot, which proves that no further member has it.
        for (uint32_t slot = Slot(key); m_Slots[slot]; slot = (slot + 1) & (kSlots - 1))
        {
            const int32_t i = m_Slots[slot] - 1;
            // Equal keys already mean equal lengths, so the block comparison cannot take a prefix
            // for a match. It fails on a difference in case, and SameName then decides by the
            // table's case rule.
            if (m_Keys[i] == key &&
                ((length <= kMaxUnits && std::memcmp(m_Units[i], name->GetChars(), static_cast<size_t>(length) * sizeof(char16_t)) == 0) ||
                 SameName(m_Names[i], name, m_IgnoreCase)))
                return i;
        }
        return -1;
    }

private:
    // Twice the members at most, so that every probe sequence ends at an
    // empty slot.
    static const int kSlotBits = 5;
    static const uint32_t kSlots = 1u << kSlotBits;
    static_assert(kSlots >= 2 * kMaxMembers, "an empty slot ends every probe");

    // The length sits above the 16 bits of the first unit, so the two cannot overlap. With case
    // ignored, "Shell" gives 5 << 16 | 0x73 = 0x50073 and "Starfish" 0x80073: same letter,
    // different keys.
    uint64_t Key(int32_t length, char16_t first) const
    {
        return static_cast<uint64_t>(static_cast<uint32_t>(length)) << 16 | (m_IgnoreCase ? AsciiLower(first) : first);
    }

    // Keeps the top five bits of the wrapped 64-bit product, which gives a slot from 0 to 31
    // without a further mask.
    static uint32_t Slot(uint64_t key) { return static_cast<uint32_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits)); }

    const char* const* m_Names;
    int32_t m_Count;
    bool m_IgnoreCase;
    uint64_t m_Keys[kMaxMembers] = {};
    char16_t m_Units[kMaxMembers][kMaxUnits] = {};
    uint8_t m_Slots[kSlots] = {};
};

static_assert(CollectibleCounts::itemCount <= MemberNames::kMaxMembers, "every collectible has its key");

const MemberNames& ItemNames()
{
    // Built on the first call and kept from then on. Case is ignored for items, so a saved "shell"
    // still resolves to Shell.
    static const MemberNames s_Names(kItemNames, CollectibleCounts::itemCount, true);
    return s_Names;
}

const MemberNames& PartNames()
{
    // Parts are matched with their exact case: "left" is not Left.
    static const MemberNames s_Names(kPartNames, 3, false);
    return s_Names;
}

// The argument error the class library's enumeration parse gives.
[[noreturn]] void RaiseNoMember(XentraString* name, const char* enumName)
{
    // For example: Requested value 'Shel' was not found in CollectibleId.
    RaiseArgument(("Requested value '" + Utf8(name) + "' was not found in " + enumName + ".").c_str());
}

// A saved record whose name left the enumeration (a collectible renamed or
// removed) is dropped with a logged line; the rest of the store still loads.
void LogSkippedRecord(XentraString* name, const char* enumName)
{
    VelmoEngine::Debug::LogError(
        ("CollectionStore: skipped the saved record '" + Utf8(name) +
         "', which is no " + enumName)
            .c_str());
}

// Switches the component's whole game object, not just the component. An entry that fails the
// engine's object test raises, so the arrays passed to CollectibleApplyDisplay may hold no gaps.
void Shown(VelmoEngine::Component* component, bool active)
{
    if (!VelmoEngine::Object::op_Implicit(component))
        RaiseNullReference();
    component->get_gameObject()->SetActive(active);
}

// The id indexes the name table unchecked, so it must lie between 0 and itemCount - 1;
// CollectibleInit's loop keeps to that.
CollectibleItem* NewItem(int32_t id)
{
    CollectibleItem* item = NewRecord<CollectibleItem>();
    item->name = xentra_string_new(kItemNames[id]);
    item->id = id;
    return item;
}
} // namespace

// An id outside the table gives an empty string, not null, so the result can be passed on as text
// directly.
const char* CollectibleIdName(int32_t id) { return id >= 0 && id < CollectibleCounts::itemCount ? kItemNames[id] : ""; }
const char* CollectiblePartIdName(int32_t id) { return id >= 0 && id < 3 ? kPartNames[id] : ""; }

// ---- records -----------------------------------------------------------------------

void CollectionRecordIO::WriteItem(XentraBinaryWriter* writer, CollectibleItem* item)
{
    // The id is not written: loading derives it from the name. The order name, found, displayed
    // must stay the same as in ReadItemOrNull, since the stream carries no field tags.
    if (!writer || !item)
        RaiseNullReference();
    writer->WriteString(item->name);
    writer->WriteBool(item->found);
    writer->WriteBool(item->displayed);
}

void CollectionRecordIO::WriteCounter(XentraBinaryWriter* writer, CollectionCounter* counter)
{
    // Name, then value, matching ReadCounter.
    if (!writer || !counter)
        RaiseNullReference();
    writer->WriteString(counter->name);
    writer->WriteInt32(counter->value);
}

void CollectionRecordIO::WriteThirdItem(XentraBinaryWriter* writer, CollectiblePart* part)
{
    // Name, then the two flags, matching ReadThirdItemOrNull.
    if (!writer || !part)
        RaiseNullReference();
    writer->WriteString(part->name);
    writer->WriteBool(part->firstDone);
    writer->WriteBool(part->secondDone);
}

// Every field is read before the name is resolved, so an unknown name
// leaves the stream at the next record.
CollectibleItem* CollectionRecordIO::ReadItemOrNull(XentraBinaryReader* reader, XentraString** name)
{
    if (!reader)
        RaiseNullReference();
    CollectibleItem* item = NewRecord<CollectibleItem>();
    // The name is handed out as well as stored, because the caller needs it for its message when
    // the result is null.
    item->name = *name = reader->ReadString();
    item->found = reader->ReadBoolean();
    item->displayed = reader->ReadBoolean();
    item->id = ItemNames().Find(item->name);
    return item->id < 0 ? nullptr : item;
}

// The strict form: an unknown name raises here, whereas CollectionStore::Read uses the OrNull form
// and carries on with the next record.
CollectibleItem* CollectionRecordIO::ReadItem(XentraBinaryReader* reader)
{
    XentraString* name = nullptr;
    CollectibleItem* item = ReadItemOrNull(reader, &name);
    if (!item)
        RaiseNoMember(name, "CollectibleId");
    return item;
}

// Counter names belong to no enumeration, so whatever name was saved is accepted and there is no
// OrNull form.
CollectionCounter* CollectionRecordIO::ReadCounter(XentraBinaryReader* reader)
{
    if (!reader)
        RaiseNullReference();
    CollectionCounter* counter = NewRecord<CollectionCounter>();
    counter->name = reader->ReadString();
    counter->value = reader->ReadInt32();
    return counter;
}

// Works like ReadItemOrNull, but resolves against the part names, where case counts.
CollectiblePart* CollectionRecordIO::ReadThirdItemOrNull(XentraBinaryReader* reader, XentraString** name)
{
    if (!reader)
        RaiseNullReference();
    CollectiblePart* part = NewRecord<CollectiblePart>();
    part->name = *name = reader->ReadString();
    part->firstDone = reader->ReadBoolean();
    part->secondDone = reader->ReadBoolean();
    part->id = PartNames().Find(part->name);
    return part->id < 0 ? nullptr : part;
}

CollectiblePart* CollectionRecordIO::ReadThirdItem(XentraBinaryReader* reader)
{
    XentraString* name = nullptr;
    CollectiblePart* part = ReadThirdItemOrNull(reader, &name);
    if (!part)
        RaiseNoMember(name, "CollectiblePartId");
    return part;
}

// ---- the store ---------------------------------------------------------------------

void CollectionStore::Ctor()
{
    items = NewList<CollectibleItem*>();
    counters = NewList<CollectionCounter*>();
    parts = NewList<CollectiblePart*>();
    // Must come after the lists are made and before CollectibleInit, which reaches this store
    // through Instance and raises if its item list is null.
    Instance = this;
    // Outside play the item list stays empty, so lookups by id return null until records are read
    // or CollectibleInit is called.
    if (VelmoEngine::Application::get_isPlaying())
        CollectibleInit();
}

CollectionStore* CollectionStore::New()
{
    CollectionStore* store = xentra_new<CollectionStore>();
    if (!store)
        xentra_raise_out_of_memory();
    store->Ctor();
    return store;
}

void CollectionStore::Reset()
{
    // Emptying the list first is what makes the refill happen: CollectibleInit returns at once
    // when it sees a full list. The refill goes to Instance, so this is meant for the current
    // store.
    ListClear(items);
    CollectibleInit();
}

void CollectionStore::Write(XentraBinaryWriter* writer)
{
    // The layout is version, all-found flag, then items, counters and parts, each list led by its
    // count. Read takes them in this same order, so a change here needs the same change there.
    writer->WriteInt32(version);
    writer->WriteBool(allFound);
    writer->WriteInt32(items.Count());
    for (int32_t i = 0; i < items.Count(); ++i)
        CollectionRecordIO::WriteItem(writer, items.At(i));
    writer->WriteInt32(counters.Count());
    for (int32_t i = 0; i < counters.Count(); ++i)
        CollectionRecordIO::WriteCounter(writer, counters.At(i));
    writer->WriteInt32(parts.Count());
    for (int32_t i = 0; i < parts.Count(); ++i)
        CollectionRecordIO::WriteThirdItem(writer, parts.At(i));
}

void CollectionStore::Read(XentraBinaryReader* reader)
{
    version = reader->ReadInt32();
    allFound = reader->ReadBoolean();
    // Loaded records replace the list's contents; nothing is merged with what was there.
    ListClear(items);
    for (int32_t i = 0, n = reader->ReadInt32(); i < n; ++i)
    {
        XentraString* name = nullptr;
        CollectibleItem* item = CollectionRecordIO::ReadItemOrNull(reader, &name);
        // A dropped record does not count towards the cap, since the test looks at the items kept.
        // With 13 records of which one is unknown, the other 12 all fit.
        if (!item)
            LogSkippedRecord(name, "CollectibleId");
        else if (items.Count() < CollectibleCounts::itemCount)
            ListAdd(items, item);
    }
    ListClear(counters);
    for (int32_t i = 0, n = reader->ReadInt32(); i < n; ++i)
    {
        // Read before the limit is tested: counters past the limit are not kept, but their bytes
        // must be consumed or the part count after them would be read from the wrong place.
        CollectionCounter* counter = CollectionRecordIO::ReadCounter(reader);
        if (i < CollectibleCounts::choiceSlotCount)
            ListAdd(counters, counter);
    }
    ListClear(parts);
    for (int32_t i = 0, n = reader->ReadInt32(); i < n; ++i)
    {
        XentraString* name = nullptr;
        CollectiblePart* part = CollectionRecordIO::ReadThirdItemOrNull(reader, &name);
        // As with items, the cap applies to the parts kept, and a record over it has already been
        // read in full.
        if (!part)
            LogSkippedRecord(name, "CollectiblePartId");
        else if (parts.Count() < CollectibleCounts::partCap)
            ListAdd(parts, part);
    }
}

// A missing counter reads as 0, so the result does not tell an absent counter from one set to 0.
// Names are compared with their case.
int32_t CollectionStore::GetCounter(const char* name)
{
    for (int32_t i = 0; i < counters.Count(); ++i)
        if (CollectionCounter* c = counters.At(i); c && c->name && Utf8(c->name) == name)
            return c->value;
    return 0;
}

// Changes the first counter of that name, or appends a new one when there is none, so repeated
// calls do not add duplicates.
void CollectionStore::SetCounter(const char* name, int32_t value)
{
    for (int32_t i = 0; i < counters.Count(); ++i)
        if (CollectionCounter* c = counters.At(i); c && c->name && Utf8(c->name) == name)
        {
            c->value = value;
            return;
        }
    CollectionCounter* counter = NewRecord<CollectionCounter>();
    counter->name = xentra_string_new(name);
    counter->value = value;
    ListAdd(counters, counter);
}

// Searches by id instead of indexing, because a loaded list keeps the order of the save and may
// lack skipped records.
CollectibleItem* CollectionStore::FindItem(int32_t id)
{
    for (int32_t i = 0; i < items.Count(); ++i)
        if (items.At(i)->id == id)
            return items.At(i);
    return nullptr;
}

// Parts get a record at their first reported progress, so null is the normal answer before that.
CollectiblePart* CollectionStore::FindPart(int32_t id)
{
    for (int32_t i = 0; i < parts.Count(); ++i)
        if (parts.At(i)->id == id)
            return parts.At(i);
    return nullptr;
}

// ---- the service -------------------------------------------------------------------

CollectibleItem* CollectionFindItem(int32_t id) { return Store()->FindItem(id); }
CollectiblePart* CollectionFindPart(int32_t id) { return Store()->FindPart(id); }

// An id without a record counts as not found, so callers need no range check.
bool CollectibleIsFound(int32_t id)
{
    CollectibleItem* item = CollectionFindItem(id);
    return item && item->found;
}

bool CollectibleIsDisplayed(int32_t id)
{
    CollectibleItem* item = CollectionFindItem(id);
    return item && item->displayed;
}

// Does nothing when the id has no record.
void CollectibleSetDisplayed(int32_t id, bool value)
{
    if (CollectibleItem* item = CollectionFindItem(id))
        item->displayed = value;
}

// Stops at the first item still missing. An empty list gives true; CollectibleMarkFound asks only
// after it has found an item in the list.
bool CollectionAllFound()
{
    XentraListRef<CollectibleItem*> items = Store()->items;
    for (int32_t i = 0; i < items.Count(); ++i)
        if (!items.At(i)->found)
            return false;
    return true;
}

void CollectibleInit()
{
    CollectionStore* store = Store();
    if (!store->items)
        RaiseNullReference();
    // A full list is left alone, so calling this again keeps the found and displayed flags.
    if (store->items.Count() == CollectibleCounts::itemCount)
        return;
    // Ids are added in ascending order, so in a list filled from empty the position equals the id.
    for (int32_t id = 0; id < CollectibleCounts::itemCount; ++id)
        ListAdd(store->items, NewItem(id));
    s_Ready = true;
}

void CollectibleReset()
{
    // Cleared first for the same reason as in CollectionStore::Reset: a full list would make
    // CollectibleInit return without replacing anything.
    ListClear(Store()->items);
    CollectibleInit();
}

void CollectibleMarkFound(int32_t id)
{
    // An item already found leaves here, so a repeated call sends no second analytics event.
    if (!s_Ready || CollectibleIsFound(id))
        return;
    CollectibleItem* item = CollectionFindItem(id);
    if (!item)
        return;
    item->found = true;
    AnalyticsTrackEvent(kCollectibleFoundEvent, {{kCollectibleFoundKey, Utf8(item->name)}});
    CollectionStore* store = Store();
    // Checked after the new flag is set, so the last find counts itself. Once true, the flag is
    // not cleared here, and the scan is skipped on later finds.
    if (!store->allFound && CollectionAllFound())
        store->allFound = true;
}

// Slots 1 and 2 are crossed against the ids: slot 1 holds item 2 and slot 2 holds item 1. The
// tests in CollectibleCheckChoice rely on this order.
static void RefreshChoiceCache()
{
    s_ChoiceFound[0] = CollectibleIsFound(0);
    s_ChoiceFound[1] = CollectibleIsFound(2);
    s_ChoiceFound[2] = CollectibleIsFound(1);
}

void CollectibleCheckChoice(int32_t kind, int32_t choice)
{
    // The cache is read afresh: a fresh game state or the debug toggle can
    // lose finds it still holds, and a stale slot would keep its collectible
    // from ever being found again.
    RefreshChoiceCache();
    if (s_ChoiceFound[0] && s_ChoiceFound[1] && s_ChoiceFound[2])
        return;
    // Each pair of kind and choice leads to one item. Kind 3 with choice 6 tests slot 1 and marks
    // item 2, the Shell; kind 2 with choice 5 tests slot 2 and marks item 1. Other pairs do
    // nothing.
    if (kind == 3 && choice == 6 && !s_ChoiceFound[1])
        CollectibleMarkFound(2);
    else if (kind == 2 && choice == 5 && !s_ChoiceFound[2])
        CollectibleMarkFound(1);
    else if (kind == 1 && choice == 5 && !s_ChoiceFound[0])
        CollectibleMarkFound(0);
    // Read again so that the slots include a find made just above.
    RefreshChoiceCache();
}

void CollectibleRecordPartProgress(int32_t partId, bool first, bool second)
{
    // Item 9, the Crown, is what the parts lead to; once it is found, further progress is not
    // recorded.
    if (CollectibleIsFound(9))
        return;
    CollectiblePart* part = CollectionFindPart(partId);
    if (!part)
    {
        // The first report for a part creates its record, with the name as well as the id, because
        // the name is what a save stores and a load looks up.
        part = NewRecord<CollectiblePart>();
        part->name = xentra_string_new(CollectiblePartIdName(partId));
        part->id = partId;
        ListAdd(Store()->parts, part);
    }
    // Flags are only ever raised here: false means nothing new, not undone, so the two halves may
    // arrive in separate calls and in either order.
    if (first)
        part->firstDone = true;
    if (second)
        part->secondDone = true;
    XentraListRef<CollectiblePart*> parts = Store()->parts;
    // Fewer than three records means that some part has had no progress yet, so the set cannot be
    // complete.
    if (parts.Count() != 3)
        return;
    for (int32_t i = 0; i < 3; ++i)
    {
        CollectiblePart* p = parts.At(i);
        if (!(p->firstDone && p->secondDone))
            return;
        // Reached with i = 2 only if every part passed the test above. With Left and Middle
        // complete, Right reported as (true, false) returns at i = 2; a later (false, true)
        // completes it and marks the Crown.
        if (i == 2)
            CollectibleMarkFound(9);
    }
}

void CollectibleApplyDisplay(int32_t id, XentraArrayRef<VelmoEngine::Component*> shownWhenFound,
                             XentraArrayRef<VelmoEngine::Component*> shownWhenMissing, VelmoEngine::Collider* collider)
{
    // Both arrays are required, though they may be empty; the collider is optional.
    if (!shownWhenFound || !shownWhenMissing)
        RaiseNullReference();
    // Read once, so both arrays and the collider act on the same answer.
    const bool found = CollectibleIsFound(id);
    // Showing a found item also records it as displayed, which is saved with the item. A missing
    // one leaves the flag as it was.
    if (found)
        CollectibleSetDisplayed(id, true);
    for (uint32_t i = 0; i < shownWhenFound.Length(); ++i)
        Shown(shownWhenFound.At(static_cast<int32_t>(i)), found);
    for (uint32_t i = 0; i < shownWhenMissing.Length(); ++i)
        Shown(shownWhenMissing.At(static_cast<int32_t>(i)), !found);
    // The collider is enabled just when the item is found, so a missing item cannot be hit through
    // it.
    if (VelmoEngine::Object::op_Implicit(collider))
        collider->set_enabled(found);
}

// Applies the state as it stands when Start runs; an item found later does not change these
// objects until CollectibleApplyDisplay is called again.
void CollectibleDisplay::Start() { CollectibleApplyDisplay(collectibleId, shownWhenFound, shownWhenMissing, pickCollider); }

// Makes the types known to the managed runtime under the given names. Member names are given as
// strings beside the member pointers, so renaming a C++ member does not change its registered
// name.
void RegisterCollectibleClasses(XentraImage* image)
{
    // These names repeat kItemNames, which saving and loading use, so a new or renamed collectible
    // has to be changed in both places.
    XentraClassBuilder<CollectibleId>(image, "", "CollectibleId")
        .Value("Compass", CollectibleId::Compass).Value("Feather", CollectibleId::Feather).Value("Shell", CollectibleId::Shell)
        .Value("Marble", CollectibleId::Marble).Value("Whistle", CollectibleId::Whistle).Value("Button", CollectibleId::Button)
        .Value("Lantern", CollectibleId::Lantern).Value("Teapot", CollectibleId::Teapot).Value("Starfish", CollectibleId::Starfish)
        .Value("Crown", CollectibleId::Crown).Value("Acorn", CollectibleId::Acorn).Value("Bell", CollectibleId::Bell);
    XentraClassBuilder<CollectiblePartId>(image, "", "CollectiblePartId")
        .Value("Left", CollectiblePartId::Left).Value("Middle", CollectiblePartId::Middle).Value("Right", CollectiblePartId::Right);
    XentraClassBuilder<ChoiceKind>(image, "", "ChoiceKind")
        .Value("None", ChoiceKind::None).Value("Colour", ChoiceKind::Colour).Value("Sound", ChoiceKind::Sound).Value("Shape", ChoiceKind::Shape);
    XentraClassBuilder<PartListLimit>(image, "", "PartListLimit")
        .Value("None", PartListLimit::None).Value("First", PartListLimit::First).Value("Second", PartListLimit::Second)
        .Value("Third", PartListLimit::Third);
    XentraClassBuilder<CollectibleItem, XentraObject>(image, "", "CollectibleItem")
        .Field("name", &CollectibleItem::name)
        .Field("id", &CollectibleItem::id)
        .Field("found", &CollectibleItem::found)
        .Field("displayed", &CollectibleItem::displayed);
    XentraClassBuilder<CollectiblePart, XentraObject>(image, "", "CollectiblePart")
        .Field("name", &CollectiblePart::name)
        .Field("id", &CollectiblePart::id)
        .Field("firstDone", &CollectiblePart::firstDone)
        .Field("secondDone", &CollectiblePart::secondDone);
    XentraClassBuilder<CollectionCounter, XentraObject>(image, "", "CollectionCounter")
        .Field("name", &CollectionCounter::name)
        .Field("value", &CollectionCounter::value);
    XentraClassBuilder<CollectionStore, XentraObject>(image, "", "CollectionStore")
        .Field("version", &CollectionStore::version)
        .Field("allFound", &CollectionStore::allFound)
        .Field("items", &CollectionStore::items)
        .Field("counters", &CollectionStore::counters)
        .Field("parts", &CollectionStore::parts)
        .StaticField("Instance", &CollectionStore::Instance)
        .Constructor(&CollectionStore::Ctor)
        .Method("Reset", &CollectionStore::Reset)
        .Method("get_CreaturesMade", &CollectionStore::get_CreaturesMade)
        .Method("set_CreaturesMade", &CollectionStore::set_CreaturesMade);
    // Abstract and sealed together are how the managed type system expresses a static class. The
    // strict readers are registered; the OrNull forms are left to native callers such as
    // CollectionStore::Read.
    XentraClassBuilder<CollectionRecordIO, XentraObject>(image, "", "CollectionRecordIO",
                                                         kXentraTypeAttrPublic | kXentraTypeAttrAbstract | kXentraTypeAttrSealed)
        .Method("WriteItem", &CollectionRecordIO::WriteItem)
        .Method("WriteCounter", &CollectionRecordIO::WriteCounter)
        .Method("WriteThirdItem", &CollectionRecordIO::WriteThirdItem)
        .Method("ReadItem", &CollectionRecordIO::ReadItem)
        .Method("ReadCounter", &CollectionRecordIO::ReadCounter)
        .Method("ReadThirdItem", &CollectionRecordIO::ReadThirdItem);
    XentraClassBuilder<CollectibleDisplay, VelmoEngine::MonoBehaviour>(image, "", "CollectibleDisplay")
        .Field("collectibleId", &CollectibleDisplay::collectibleId)
        .Field("shownWhenFound", &CollectibleDisplay::shownWhenFound)
        .Field("shownWhenMissing", &CollectibleDisplay::shownWhenMissing)
        .Field("pickCollider", &CollectibleDisplay::pickCollider)
        .Method("Start", &CollectibleDisplay::Start, kXentraMethodPrivate);
}
} // namespace Game
