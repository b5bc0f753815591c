#pragma once
// The save system's state modules.
//
// SaveModule is the base: its record in the save stream is its int32
// version followed by the module's own data, which each subclass writes and
// reads through WriteData and ReadData. The save manager owns four modules,
// always in this order: FlagSaveModule (one flag per findable item),
// CreatureRoomSave (the mixing room's recipes and two flags),
// SlimeRoomSaveModule and SaveModuleD (no data of their own).
//
// Counts read from a file are capped, so a damaged count never makes a huge
// list; records past a cap are read and dropped, so the modules that follow
// stay in step.

#include <cstdint>

#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Platform/Xentra/XentraCorlibIO.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace Game
{
class MixRecipe;

class SaveModule : public XentraObject
{
public:
    int32_t version = 0;

    void Ctor() {}
    void Write(XentraBinaryWriter* writer);
    void Read(XentraBinaryReader* reader, int32_t fileVersion);
    virtual void WriteData(XentraBinaryWriter* writer) = 0;
    virtual void ReadData(XentraBinaryReader* reader, int32_t fileVersion) = 0;
};

// The activities whose completed flags FlagSaveModule keeps; 0 is none.
// The member names are the activities' analytics names.
enum class ActivityId : int32_t
{
    None = 0,
    Contraption = 1,
    SixStepActivity = 2,
    ToyCharacter = 3
};
// The enumeration's values in ascending order, and a value's name ("" for
// one that is not a member).
extern const ActivityId kActivityIdValues[4];
const char* ActivityIdName(int32_t id);

class FlagRecord : public XentraObject
{
public:
    int32_t id = 0;
    bool isSet = false;
};

// The block: the record count, then (int32 id, bool) per record in
// ascending id order. A read applies at most kMaxRecords records (a
// negative count as 0) and reads the surplus past them, so the modules
// that follow stay in step; ids without a record are read and dropped.
class FlagSaveModule : public SaveModule
{
public:
    XentraArrayRef<FlagRecord*> records;

    static constexpr int32_t kMaxRecords = 3; // the enumeration's value count less its zero value

    void Ctor();
    void WriteData(XentraBinaryWriter* writer) override;
    void ReadData(XentraBinaryReader* reader, int32_t fileVersion) override;
    FlagRecord* FindRecord(int32_t id);
};

// A recipe as the save keeps it: the ingredient flags in the order added.
class SavedRecipe : public XentraObject
{
public:
    XentraListRef<int32_t> flags;

    void Ctor();
    static SavedRecipe* New();
    // A copy of the recipe's ingredient list (empty for none).
    static SavedRecipe* FromRecipe(MixRecipe* recipe);
    // A new recipe of the stored flags in order (the last five count).
    // Flags that are not one of the game's kinds are dropped with one
    // logged error: a damaged save must not reach the code's logarithm.
    MixRecipe* ToRecipe();
};

class CreatureRoomSave : public SaveModule
{
public:
    bool introFlag = true;
    bool hintFlag = true;
    XentraListRef<SavedRecipe*> balloonRecipes;
    SavedRecipe* creatureRecipe = nullptr;
    SavedRecipe* vesselRecipe = nullptr;

    static constexpr int32_t kListCap = 42;

    void Ctor();
    void WriteData(XentraBinaryWriter* writer) override;
    void ReadData(XentraBinaryReader* reader, int32_t fileVersion) override;
    bool get_IntroFlag() { return introFlag; }
    void set_IntroFlag(bool v) { introFlag = v; }
    bool get_HintFlag() { return hintFlag; }
    void set_HintFlag(bool v) { hintFlag = v; }
    void Store(MixRecipe* creature, MixRecipe* vessel, XentraListRef<MixRecipe*> balloons);
    MixRecipe* GetCreatureRecipe();
    MixRecipe* GetVesselRecipe();
    XentraListRef<MixRecipe*> GetBalloonRecipes();
};

class SlimeRoomSaveModule : public SaveModule
{
public:
    void WriteData(XentraBinaryWriter*) override {}
    void ReadData(XentraBinaryReader*, int32_t) override {}
};

class SaveModuleD : public SaveModule
{
public:
    void WriteData(XentraBinaryWriter*) override {}
    void ReadData(XentraBinaryReader*, int32_t) override {}
};

// A new module of the class with its managed constructor run.
template<class T>
T* NewSaveModule()
{
    T* m = xentra_new<T>();
    if (!m)
        xentra_raise_out_of_memory();
    if (XentraException* e = xentra_runtime_object_init(m))
        xentra_raise_exception(e);
    return m;
}

void RegisterSaveModuleClasses(XentraImage* image);
} // namespace Game
