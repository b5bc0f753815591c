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

// The findable items whose flags FlagSaveModule keeps; 0 is no item.
enum class FlagItemId : int32_t
{
    None = 0,
    Gear = 1,
    Bell = 2,
    Kite = 3,
    Drum = 4,
    Boat = 5,
    Lamp = 6
};

class FlagRecord : public XentraObject
{
public:
    int32_t id = 0;
    bool isSet = false;
};

class FlagSaveModule : public SaveModule
{
public:
    XentraArrayRef<FlagRecord*> records;

    static constexpr int32_t kMaxRecords = 6; // the item count less its zero value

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
