#pragma once
// The collection store and the collectibles service.
//
// CollectionStore holds the persistent record of collectibles (one item per
// CollectibleId, in enumeration order), counters (name and value) and the
// parts of the three-part puzzle (one per CollectiblePartId reported), with
// a version and the all-found flag. The save manager creates it, reads it
// and writes it (CollectionRecordIO writes and reads one record each).
// Items are named in the file: on reading, an item's id is the enumeration
// member of its name (ignoring case for the collectibles, exact for the
// parts). A record whose name is no member fails the record reader; the
// store's load skips it with a logged line and reads the rest.
//
// The service (CollectibleMarkFound and its queries) sends one analytics
// event per newly found item and remembers once that every item is found.

#include <cstdint>

#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Platform/Xentra/XentraCorlibIO.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace VelmoEngine
{
class Collider;
}

namespace Game
{
// The collectibles of the building, and the parts of the puzzle that gives
// collectible 9.
enum class CollectibleId : int32_t
{
    Compass = 0,
    Feather = 1,
    Shell = 2,
    Marble = 3,
    Whistle = 4,
    Button = 5,
    Lantern = 6,
    Teapot = 7,
    Starfish = 8,
    Crown = 9,
    Acorn = 10,
    Bell = 11
};
enum class CollectiblePartId : int32_t
{
    Left = 0,
    Middle = 1,
    Right = 2
};
// The kinds of choice the choice behaviours report (0 is never tested).
enum class ChoiceKind : int32_t
{
    None = 0,
    Colour = 1,
    Sound = 2,
    Shape = 3
};
// Its value count less one caps the part records a save restores.
enum class PartListLimit : int32_t
{
    None = 0,
    First = 1,
    Second = 2,
    Third = 3
};

class CollectibleItem : public XentraObject
{
public:
    XentraString* name = nullptr;
    int32_t id = 0;
    bool found = false;
    bool displayed = false;
};

class CollectiblePart : public XentraObject
{
public:
    XentraString* name = nullptr;
    int32_t id = 0;
    bool firstDone = false;
    bool secondDone = false;
};

class CollectionCounter : public XentraObject
{
public:
    XentraString* name = nullptr;
    int32_t value = 0;
};

class CollectionStore : public XentraObject
{
public:
    int32_t version = 0;
    bool allFound = false;
    XentraListRef<CollectibleItem*> items;
    XentraListRef<CollectionCounter*> counters;
    XentraListRef<CollectiblePart*> parts;
    // The counter the mixing room's creatures are counted in, saved with
    // the store's counters.
    static constexpr const char* kCreaturesMadeCounter = "CreaturesMade";

    static CollectionStore* Instance;

    // The three empty lists; becomes the static instance; fills the items
    // while playing.
    void Ctor();
    static CollectionStore* New();
    // Clears the items and fills them again, one unfound item per id.
    void Reset();
    void Write(XentraBinaryWriter* writer);
    // Each list is cleared, then at most its cap of records is kept; the
    // records beyond it are read and dropped.
    void Read(XentraBinaryReader* reader);
    CollectibleItem* FindItem(int32_t id);
    CollectiblePart* FindPart(int32_t id);
    // A counter's value, 0 while it has none.
    int32_t GetCounter(const char* name);
    void SetCounter(const char* name, int32_t value);
    // The creatures the mixing room has made, up to the count that marks
    // its collectible.
    int32_t get_CreaturesMade() { return GetCounter(kCreaturesMadeCounter); }
    void set_CreaturesMade(int32_t value) { SetCounter(kCreaturesMadeCounter, value); }
};

class CollectionRecordIO : public XentraObject
{
public:
    static void WriteItem(XentraBinaryWriter* writer, CollectibleItem* item);
    static void WriteCounter(XentraBinaryWriter* writer, CollectionCounter* counter);
    static void WriteThirdItem(XentraBinaryWriter* writer, CollectiblePart* part);
    // A name that is no member raises System.ArgumentException.
    static CollectibleItem* ReadItem(XentraBinaryReader* reader);
    static CollectionCounter* ReadCounter(XentraBinaryReader* reader);
    static CollectiblePart* ReadThirdItem(XentraBinaryReader* reader);
    // The same, reading the whole record and giving null (the name read in
    // name) for a name that is no member.
    static CollectibleItem* ReadItemOrNull(XentraBinaryReader* reader, XentraString** name);
    static CollectiblePart* ReadThirdItemOrNull(XentraBinaryReader* reader, XentraString** name);
};

// The caps of the three lists (the service's statics).
struct CollectibleCounts
{
    static constexpr int32_t itemCount = 12;
    static constexpr int32_t choiceSlotCount = 3; // ChoiceKind values less one
    static constexpr int32_t partCap = 3;         // PartListLimit values less one
};

const char* CollectibleIdName(int32_t id);
const char* CollectiblePartIdName(int32_t id);

CollectibleItem* CollectionFindItem(int32_t id);
CollectiblePart* CollectionFindPart(int32_t id);
bool CollectibleIsFound(int32_t id);
bool CollectibleIsDisplayed(int32_t id);
void CollectibleSetDisplayed(int32_t id, bool value);
bool CollectionAllFound();
void CollectibleMarkFound(int32_t id);
void CollectibleInit();
void CollectibleReset();
void CollectibleCheckChoice(int32_t kind, int32_t choice);
void CollectibleRecordPartProgress(int32_t partId, bool first, bool second);
// Shows the found or the missing objects of a collectible (and enables the
// collider when found); marks a found item displayed. Null arrays raise.
void CollectibleApplyDisplay(int32_t id, XentraArrayRef<VelmoEngine::Component*> shownWhenFound,
                             XentraArrayRef<VelmoEngine::Component*> shownWhenMissing, VelmoEngine::Collider* collider);

// A shelf or a spot of a collectible: shows it when it starts.
class CollectibleDisplay : public VelmoEngine::MonoBehaviour
{
public:
    int32_t collectibleId = 0;
    XentraArrayRef<VelmoEngine::Component*> shownWhenFound;
    XentraArrayRef<VelmoEngine::Component*> shownWhenMissing;
    VelmoEngine::Collider* pickCollider = nullptr;

    void Start();
};

// The analytics event of a find.
extern const char* const kCollectibleFoundEvent;
extern const char* const kCollectibleFoundKey;

void RegisterCollectibleClasses(XentraImage* image);
} // namespace Game
