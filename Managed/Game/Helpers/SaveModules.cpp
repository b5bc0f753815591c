#include "Managed/Game/Helpers/SaveModules.h"

#include "Managed/Game/Framework/ListUtility.h"

namespace Game
{
void SaveModule::Write(XentraBinaryWriter* writer)
{
    writer->WriteInt32(version);
    WriteData(writer);
}

void SaveModule::Read(XentraBinaryReader* reader, int32_t fileVersion)
{
    version = reader->ReadInt32();
    ReadData(reader, fileVersion);
}

// ---- flags -----------------------------------------------------------------------

const ActivityId kActivityIdValues[4] = {ActivityId::None, ActivityId::Contraption, ActivityId::SixStepActivity, ActivityId::ToyCharacter};

const char* ActivityIdName(int32_t id)
{
    switch (static_cast<ActivityId>(id))
    {
    case ActivityId::None: return "None";
    case ActivityId::Contraption: return "Contraption";
    case ActivityId::SixStepActivity: return "SixStepActivity";
    case ActivityId::ToyCharacter: return "ToyCharacter";
    }
    return "";
}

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
    writer->WriteInt32(static_cast<int32_t>(records.Length()));
    for (uint32_t i = 0; i < records.Length(); ++i)
    {
        writer->WriteInt32(records.Data()[i]->id);
        writer->WriteBool(records.Data()[i]->isSet);
    }
}

void FlagSaveModule::ReadData(XentraBinaryReader* reader, int32_t)
{
    const int32_t n = reader->ReadInt32();
    for (int32_t i = 0; i < n; ++i)
    {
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

FlagRecord* FlagSaveModule::FindRecord(int32_t id)
{
    for (uint32_t i = 0; i < records.Length(); ++i)
        if (records.Data()[i]->id == id)
            return records.Data()[i];
    return nullptr;
}

// ---- the mixing room's recipes -----------------------------------------------------

void SavedRecipe::Ctor() { flags = NewList<int32_t>(5); }

SavedRecipe* SavedRecipe::New() { return NewSaveModule<SavedRecipe>(); }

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
void WriteRecipe(XentraBinaryWriter* writer, SavedRecipe* recipe)
{
    writer->WriteInt32(recipe->flags.Count());
    for (int32_t i = 0; i < recipe->flags.Count(); ++i)
        writer->WriteInt32(recipe->flags.At(i));
}

// At most the cap of flags are kept; the rest are read and dropped.
SavedRecipe* ReadRecipe(XentraBinaryReader* reader)
{
    const int32_t m = reader->ReadInt32();
    SavedRecipe* recipe = xentra_new<SavedRecipe>();
    if (!recipe)
        xentra_raise_out_of_memory();
    recipe->flags = NewList<int32_t>(m < CreatureRoomSave::kListCap ? (m > 0 ? m : 0) : CreatureRoomSave::kListCap);
    for (int32_t i = 0; i < m; ++i)
    {
        const int32_t flag = reader->ReadInt32();
        if (i < CreatureRoomSave::kListCap)
            ListAdd(recipe->flags, flag);
    }
    return recipe;
}
} // namespace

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
    const int32_t n = reader->ReadInt32();
    balloonRecipes = NewList<SavedRecipe*>(n < kListCap ? (n > 0 ? n : 0) : kListCap);
    for (int32_t i = 0; i < n; ++i)
    {
        SavedRecipe* recipe = ReadRecipe(reader);
        if (i < kListCap)
            ListAdd(balloonRecipes, recipe);
    }
    creatureRecipe = ReadRecipe(reader);
    vesselRecipe = ReadRecipe(reader);
}

void RegisterSaveModuleClasses(XentraImage* image)
{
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
    XentraClassBuilder<SavedRecipe, XentraObject>(image, "", "SavedRecipe")
        .Field("flags", &SavedRecipe::flags)
        .Constructor(&SavedRecipe::Ctor);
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
        .Method("set_HintFlag", &CreatureRoomSave::set_HintFlag);
    XentraClassBuilder<SlimeRoomSaveModule, SaveModule>(image, "", "SlimeRoomSaveModule")
        .Method("WriteData", &SlimeRoomSaveModule::WriteData, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("ReadData", &SlimeRoomSaveModule::ReadData, kXentraMethodPublic | kXentraMethodVirtual);
    XentraClassBuilder<SaveModuleD, SaveModule>(image, "", "SaveModuleD")
        .Method("WriteData", &SaveModuleD::WriteData, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("ReadData", &SaveModuleD::ReadData, kXentraMethodPublic | kXentraMethodVirtual);
}
} // namespace Game
