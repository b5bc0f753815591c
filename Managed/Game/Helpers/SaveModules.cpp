/*
 * Turns the game's save modules into a flat run of values and back. The stream carries no names or
 * tags, so each read must take exactly what the matching write put out, in the same order. Write
 * and Read handle a module's version and hand over to its WriteData and ReadData. The flag module
 * matches stored records to its own by id, while the mixing room module stores recipes as counted
 * lists of ints. Live MixRecipe objects stay out of the stream: Store turns them into SavedRecipe
 * objects, and the getters build recipes from those again.
 */
#include "Managed/Game/Helpers/SaveModules.h"

#include <string>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/MixingRoom/MixRecipe.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Platform/Xentra/XentraCorlibIO.h"

namespace Game
{
void SaveModule::Write(XentraBinaryWriter* writer)
{
    // The version goes first because Read takes it before it calls ReadData; a WriteData override
    // must not write it again.
    writer->WriteInt32(version);
    WriteData(writer);
}

void SaveModule::Read(XentraBinaryReader* reader, int32_t fileVersion)
{
    // The stored version replaces the member, so a later Write puts out the version that was read.
    // fileVersion is a separate number that is only passed on, and the ReadData overrides here
    // ignore it.
    version = reader->ReadInt32();
    ReadData(reader, fileVersion);
}

// ---- flags -----------------------------------------------------------------------

const ActivityId kActivityIdValues[4] = {ActivityId::None, ActivityId::Contraption, ActivityId::SixStepActivity, ActivityId::ToyCharacter};

const char* ActivityIdName(int32_t id)
{
    // The enum has a fixed int32_t type, so the cast holds for any id; 7, say, matches no case and
    // reaches the return below the switch.
    switch (static_cast<ActivityId>(id))
    {
    case ActivityId::None: return "None";
    case ActivityId::Contraption: return "Contraption";
    case ActivityId::SixStepActivity: return "SixStepActivity";
    case ActivityId::ToyCharacter: return "ToyCharacter";
    }
    return "";
}

// Makes one record per activity, its flag off. None is skipped, so ids 1, 2 and 3 land at indexes
// 0, 1 and 2 and fill the kMaxRecords slots. The other methods rely on every slot being filled, so
// a new ActivityId needs its entry in kActivityIdValues and a higher kMaxRecords together.
void FlagSaveModule::Ctor()
{
    records = XentraArrayRef<FlagRecord*>{xentra_array_new(XentraClassBinding<FlagRecord>::klass, kMaxRecords)};
    if (!records)
        xentra_raise_out_of_memory();
    int32_t next = 0;
    for (ActivityId value : kActivityIdValues)
    {
        if (value == ActivityId::None)
            continue;
        FlagRecord* r = xentra_new<FlagRecord>();
        if (!r)
            xentra_raise_out_of_memory();
        r->id = static_cast<int32_t>(value);
        records.At(next++) = r;
    }
}

void FlagSaveModule::WriteData(XentraBinaryWriter* writer)
{
    // Records that are not set are written too, so the count is the array's length: 3 after Ctor.
    writer->WriteInt32(static_cast<int32_t>(records.Length()));
    for (uint32_t i = 0; i < records.Length(); ++i)
    {
        writer->WriteInt32(records.Data()[i]->id);
        writer->WriteBool(records.Data()[i]->isSet);
    }
}

// Applies flags by id, not by position, so the stored order does not matter. A record whose id is
// not in the block keeps the flag it had. With a count of 5, five pairs are read but only the
// first three can change a flag.
void FlagSaveModule::ReadData(XentraBinaryReader* reader, int32_t)
{
    const int32_t n = reader->ReadInt32();
    for (int32_t i = 0; i < n; ++i)
    {
        // Both values are read before any test, because only reading moves the stream on to the
        // next pair.
        const int32_t id = reader->ReadInt32();
        const bool isSet = reader->ReadBoolean();
        // Records beyond the cap are read and dropped, so the next module
        // starts at its own bytes.
        if (i >= kMaxRecords)
            continue;
        if (FlagRecord* r = FindRecord(id))
            r->isSet = isSet;
    }
}

// Ctor gives each id to one record, so the first match is the only one. Null means no record has
// the id, as with 0 for None, and ReadData drops such a pair.
FlagRecord* FlagSaveModule::FindRecord(int32_t id)
{
    for (uint32_t i = 0; i < records.Length(); ++i)
        if (records.Data()[i]->id == id)
            return records.Data()[i];
    return nullptr;
}

// ---- the mixing room's recipes -----------------------------------------------------

void SavedRecipe::Ctor() { flags = NewList<int32_t>(5); }

// Goes through the managed constructor because that is what makes the flags list, which callers
// add to straight away.
SavedRecipe* SavedRecipe::New() { return NewSaveModule<SavedRecipe>(); }

// The state before anything is stored: no balloons, an empty vessel recipe and a creature recipe
// holding the flag 4 twice. Both recipes get an object here because WriteRecipe and the getters
// use the pointers without a null check.
void CreatureRoomSave::Ctor()
{
    introFlag = true;
    hintFlag = true;
    balloonRecipes = NewList<SavedRecipe*>();
    creatureRecipe = SavedRecipe::New();
    ListAdd(creatureRecipe->flags, int32_t(4));
    ListAdd(creatureRecipe->flags, int32_t(4));
    vesselRecipe = SavedRecipe::New();
}

namespace
{
// The count comes first so that ReadRecipe knows how many flags follow; an empty recipe is a
// single 0.
void WriteRecipe(XentraBinaryWriter* writer, SavedRecipe* recipe)
{
    writer->WriteInt32(recipe->flags.Count());
    for (int32_t i = 0; i < recipe->flags.Count(); ++i)
        writer->WriteInt32(recipe->flags.At(i));
}

// A count outside 0..cap is a damaged stream: reading on would take the
// following fields from the wrong bytes, so the read fails and the save
// manager's unreadable-save rule applies.
int32_t ReadCount(XentraBinaryReader* reader, const char* what)
{
    const int32_t n = reader->ReadInt32();
    // Both ends are allowed: 0 gives an empty list and 42 a full one, while -1 or 43 raises.
    if (n < 0 || n > CreatureRoomSave::kListCap)
    {
        const std::string message = std::string("CreatureRoomSave: ") + what + " count " + std::to_string(n) + " is outside 0.." +
                                    std::to_string(CreatureRoomSave::kListCap) + "; the save is damaged";
        XentraRaiseIOException("IOException", message.c_str());
    }
    return n;
}

SavedRecipe* ReadRecipe(XentraBinaryReader* reader)
{
    // The count is checked before the list is made, so a bad value never sets its size.
    const int32_t m = ReadCount(reader, "recipe flag");
    SavedRecipe* recipe = xentra_new<SavedRecipe>();
    if (!recipe)
        xentra_raise_out_of_memory();
    // The object comes from xentra_new without its constructor, so its list is made here, sized
    // for the m flags that follow.
    recipe->flags = NewList<int32_t>(m);
    for (int32_t i = 0; i < m; ++i)
        ListAdd(recipe->flags, reader->ReadInt32());
    return recipe;
}
} // namespace

// The creature recipe goes before the vessel recipe, as ReadData expects. Both have the same form,
// so swapping them on one side only would exchange the recipes without an error.
void CreatureRoomSave::WriteData(XentraBinaryWriter* writer)
{
    writer->WriteBool(introFlag);
    writer->WriteBool(hintFlag);
    writer->WriteInt32(balloonRecipes.Count());
    for (int32_t i = 0; i < balloonRecipes.Count(); ++i)
        WriteRecipe(writer, balloonRecipes.At(i));
    WriteRecipe(writer, creatureRecipe);
    WriteRecipe(writer, vesselRecipe);
}

void CreatureRoomSave::ReadData(XentraBinaryReader* reader, int32_t)
{
    introFlag = reader->ReadBoolean();
    hintFlag = reader->ReadBoolean();
    const int32_t n = ReadCount(reader, "balloon recipe");
    // The recipes gather in locals and replace the members only after the last one is read, so a
    // bad count leaves the old recipes in place as a set.
    XentraListRef<SavedRecipe*> balloons = NewList<SavedRecipe*>(n);
    for (int32_t i = 0; i < n; ++i)
        ListAdd(balloons, ReadRecipe(reader));
    SavedRecipe* creature = ReadRecipe(reader);
    SavedRecipe* vessel = ReadRecipe(reader);
    balloonRecipes = balloons;
    creatureRecipe = creature;
    vesselRecipe = vessel;
}

// A null recipe gives an empty SavedRecipe, not null, so what Store keeps can be written as it is.
SavedRecipe* SavedRecipe::FromRecipe(MixRecipe* recipe)
{
    SavedRecipe* saved = New();
    if (recipe)
        for (int32_t i = 0; i < recipe->Ingredients.Count(); ++i)
            ListAdd(saved->flags, recipe->Ingredients.At(i));
    return saved;
}

MixRecipe* SavedRecipe::ToRecipe()
{
    MixRecipe* recipe = MixRecipe::New();
    int32_t dropped = 0;
    for (int32_t i = 0; i < flags.Count(); ++i)
    {
        const int32_t flag = flags.At(i);
        // Kinds are tested one by one and the rest keep their order: of three flags with an
        // unknown second one, the first and third are added and dropped ends at 1.
        if (MixRecipe::IsKind(flag))
            recipe->AddIngredient(flag);
        else
            ++dropped;
    }
    if (dropped > 0)
    {
        const std::string message = "SavedRecipe: dropped " + std::to_string(dropped) + " stored flag(s) that are no ingredient kind";
        VelmoEngine::Debug::LogError(xentra_string_new(message.c_str()));
    }
    return recipe;
}

// The null check comes before any change, so a raise leaves the stored recipes as they were.
// Clearing the balloon list keeps recipes of an earlier call from staying in it. A null entry in
// balloons is stored as an empty recipe, so the indexes still match.
void CreatureRoomSave::Store(MixRecipe* creature, MixRecipe* vessel, XentraListRef<MixRecipe*> balloons)
{
    if (!balloons)
        RaiseNullReference();
    creatureRecipe = SavedRecipe::FromRecipe(creature);
    vesselRecipe = SavedRecipe::FromRecipe(vessel);
    ListClear(balloonRecipes);
    for (int32_t i = 0; i < balloons.Count(); ++i)
        ListAdd(balloonRecipes, SavedRecipe::FromRecipe(balloons.At(i)));
}

// Each call builds another recipe, so changing the result does not change the save until Store is
// called.
MixRecipe* CreatureRoomSave::GetCreatureRecipe() { return creatureRecipe->ToRecipe(); }

MixRecipe* CreatureRoomSave::GetVesselRecipe() { return vesselRecipe->ToRecipe(); }

// The result has one recipe per stored balloon, in the stored order, even where a recipe comes out
// empty.
XentraListRef<MixRecipe*> CreatureRoomSave::GetBalloonRecipes()
{
    XentraListRef<MixRecipe*> recipes = NewList<MixRecipe*>(balloonRecipes.Count());
    for (int32_t i = 0; i < balloonRecipes.Count(); ++i)
        ListAdd(recipes, balloonRecipes.At(i)->ToRecipe());
    return recipes;
}

void RegisterSaveModuleClasses(XentraImage* image)
{
    // The base's two data methods are registered as abstract slots, which the subclasses below
    // fill with virtual methods of the same names.
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual | kXentraMethodAbstract;
    XentraClassBuilder<SaveModule, XentraObject>(image, "", "SaveModule", kXentraTypeAttrPublic | kXentraTypeAttrAbstract)
        .Field("version", &SaveModule::version)
        .Constructor(&SaveModule::Ctor)
        .Method("Write", &SaveModule::Write)
        .Method("Read", &SaveModule::Read)
        .Method("WriteData", &SaveModule::WriteData, slot)
        .Method("ReadData", &SaveModule::ReadData, slot);
    XentraClassBuilder<ActivityId>(image, "", "ActivityId")
        .Value("None", ActivityId::None)
        .Value("Contraption", ActivityId::Contraption)
        .Value("SixStepActivity", ActivityId::SixStepActivity)
        .Value("ToyCharacter", ActivityId::ToyCharacter);
    XentraClassBuilder<FlagRecord, XentraObject>(image, "", "FlagRecord")
        .Field("id", &FlagRecord::id)
        .Field("isSet", &FlagRecord::isSet);
    XentraClassBuilder<FlagSaveModule, SaveModule>(image, "", "FlagSaveModule")
        .Field("records", &FlagSaveModule::records)
        .Constructor(&FlagSaveModule::Ctor)
        .Method("WriteData", &FlagSaveModule::WriteData, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("ReadData", &FlagSaveModule::ReadData, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("FindRecord", &FlagSaveModule::FindRecord);
    // The constructor entry matters: NewSaveModule runs the managed constructor, and Ctor is where
    // the flags list is made.
    XentraClassBuilder<SavedRecipe, XentraObject>(image, "", "SavedRecipe")
        .Field("flags", &SavedRecipe::flags)
        .Constructor(&SavedRecipe::Ctor)
        .Method("FromRecipe", &SavedRecipe::FromRecipe, kXentraMethodPublic | kXentraMethodStatic)
        .Method("ToRecipe", &SavedRecipe::ToRecipe);
    XentraClassBuilder<CreatureRoomSave, SaveModule>(image, "", "CreatureRoomSave")
        .Field("introFlag", &CreatureRoomSave::introFlag)
        .Field("hintFlag", &CreatureRoomSave::hintFlag)
        .Field("balloonRecipes", &CreatureRoomSave::balloonRecipes)
        .Field("creatureRecipe", &CreatureRoomSave::creatureRecipe)
        .Field("vesselRecipe", &CreatureRoomSave::vesselRecipe)
        .Constructor(&CreatureRoomSave::Ctor)
        .Method("WriteData", &CreatureRoomSave::WriteData, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("ReadData", &CreatureRoomSave::ReadData, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("get_IntroFlag", &CreatureRoomSave::get_IntroFlag)
        .Method("set_IntroFlag", &CreatureRoomSave::set_IntroFlag)
        .Method("get_HintFlag", &CreatureRoomSave::get_HintFlag)
        .Method("set_HintFlag", &CreatureRoomSave::set_HintFlag)
        .Method("Store", &CreatureRoomSave::Store)
        .Method("GetCreatureRecipe", &CreatureRoomSave::GetCreatureRecipe)
        .Method("GetVesselRecipe", &CreatureRoomSave::GetVesselRecipe)
        .Method("GetBalloonRecipes", &CreatureRoomSave::GetBalloonRecipes);
    XentraClassBuilder<SlimeRoomSaveModule, SaveModule>(image, "", "SlimeRoomSaveModule")
        .Method("WriteData", &SlimeRoomSaveModule::WriteData, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("ReadData", &SlimeRoomSaveModule::ReadData, kXentraMethodPublic | kXentraMethodVirtual);
    XentraClassBuilder<SaveModuleD, SaveModule>(image, "", "SaveModuleD")
        .Method("WriteData", &SaveModuleD::WriteData, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("ReadData", &SaveModuleD::ReadData, kXentraMethodPublic | kXentraMethodVirtual);
}
} // namespace Game
