/*
 * Keeps the game's progress in one instance made on first request: four save modules and a
 * collection store, read from and written to a single compressed file. Construction makes the
 * modules, loads the file into them and then honours a pending reset request. Loading and saving
 * walk the same module array, so its order is the layout of the file. A file that cannot be read
 * leads to wiped preferences, a deleted data folder, fresh modules and a reload of the active
 * scene.
 */
#include "Managed/Game/Framework/SaveManager.h"

#include <filesystem>
#include <system_error>

#include "Managed/Game/Core/Collectibles.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/CompressedFileStorage.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Helpers/Analytics.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/PlayerPrefs.h"
#include "Managed/VelmoEngine/SceneManagement.h"

namespace Game
{
SaveManager* SaveManager::instance = nullptr;
const char* const SaveManager::kResetPreferenceKey = "velmo.save.reset";
const char* const SaveManager::kResetEventName = "Progress Reset";

namespace
{
// The engine answers an empty persistent-data folder when it cannot make
// one: there is then nowhere to keep progress, and the save path made from
// it would name a file at the root of the file system. Said once a run.
bool HasSaveFolder()
{
    if (!Utf8(VelmoEngine::Application::get_persistentDataPath()).empty())
        return true;
    static bool told = false;
    if (!told)
    {
        told = true;
        VelmoEngine::Debug::LogError("SaveManager: there is no persistent-data folder (it could not be made): progress is neither loaded nor saved");
    }
    return false;
}
} // namespace

SaveManager* SaveManager::GetInstance()
{
    if (instance)
        return instance;
    SaveManager* made = xentra_new<SaveManager>();
    if (!made)
        xentra_raise_out_of_memory();
    // Stored before it loads, so that a scene reload from a failed load
    // finds the same instance.
    instance = made;
    made->Ctor();
    return made;
}

// The slot order is the order of the modules in the saved stream, for reading and writing alike.
// Swapping two slots would make existing files feed one module's bytes to another. The array holds
// copies of the four pointers, so it must be rebuilt whenever a module is replaced.
void SaveManager::BuildModuleArray()
{
    modules = XentraArrayRef<SaveModule*>{xentra_array_new(XentraClassBinding<SaveModule>::klass, 4)};
    if (!modules)
        xentra_raise_out_of_memory();
    modules.At(0) = moduleA;
    modules.At(1) = moduleB;
    modules.At(2) = moduleC;
    modules.At(3) = moduleD;
}

// Modules, array and collection must exist before Load, because ReadState fills them in place. The
// reset check comes last so that it overrides what was just loaded.
void SaveManager::Ctor()
{
    moduleA = NewSaveModule<FlagSaveModule>();
    moduleB = NewSaveModule<CreatureRoomSave>();
    moduleC = NewSaveModule<SlimeRoomSaveModule>();
    moduleD = NewSaveModule<SaveModuleD>();
    BuildModuleArray();
    collection = CollectionStore::New();
    // Handed to the storage on each Save, which gets the content of the file through WriteTo.
    writeCallback = static_cast<SaveWriteCallback*>(NewDelegate(XentraClassBinding<SaveWriteCallback>::klass, this, "WriteTo", 1));
    Load();
    CheckResetRequest();
}

void SaveManager::Load()
{
    if (!HasSaveFolder())
    {
        ResetModules();
        return;
    }
    XentraBinaryReader* reader = CompressedFileStorage::Load(SaveLocation::GetPath(), false);
    if (reader)
        ReadFrom(reader);
    else
        ResetModules();
}

// Mirrors WriteTo: a 32-bit version, modules 0 to 3, then the collection. The version goes to each
// module but not to the collection. An exception midway leaves the earlier modules already filled,
// which is why the failure path replaces them all.
void SaveManager::ReadState(XentraBinaryReader* reader)
{
    const int32_t formatVersion = reader->ReadInt32();
    for (uint32_t i = 0; i < modules.Length(); ++i)
        modules.Data()[i]->Read(reader, formatVersion);
    collection->Read(reader);
}

// CatchManaged hands back the managed exception, or null when the whole state was read. By the
// time false is returned, the recovery in OnLoadFailed has already run.
bool SaveManager::ReadFrom(XentraBinaryReader* reader)
{
    XentraException* failed = CatchManaged([&] { ReadState(reader); });
    if (!failed)
        return true;
    VelmoEngine::Debug::LogWarning(("SaveManager: the saved state could not be read (" + ExceptionText(failed) + "); starting afresh").c_str());
    OnLoadFailed();
    return false;
}

bool SaveManager::DeletePersistentFolder(const std::string& folder)
{
    namespace fs = std::filesystem;
    const std::string own = Utf8(VelmoEngine::Application::get_persistentDataPath());
    std::error_code error;
    // Normalising compares the paths by text alone, without touching the disk: /data/./app and
    // /data/x/../app both become /data/app.
    const fs::path target = fs::path(folder).lexically_normal();
    const fs::path expected = fs::path(own).lexically_normal();
    // Only the app's own folder, and never a root or a relative path.
    if (own.empty() || target != expected || !target.is_absolute() || target == target.root_path())
    {
        VelmoEngine::Debug::LogError(("SaveManager: refusing to delete " + folder + ": it is not the app's persistent-data folder").c_str());
        return false;
    }
    // symlink_status does not follow links, so a data folder that is itself a link is refused
    // below rather than emptied. A folder that is already gone counts as deleted.
    const fs::file_status status = fs::symlink_status(target, error);
    if (error || status.type() == fs::file_type::not_found)
        return true;
    if (status.type() != fs::file_type::directory)
    {
        VelmoEngine::Debug::LogError(("SaveManager: refusing to delete " + folder + ": it is not a folder").c_str());
        return false;
    }
    // remove_all removes a symbolic link inside the folder as a link: it
    // never follows one.
    fs::remove_all(target, error);
    if (error)
    {
        VelmoEngine::Debug::LogError(("SaveManager: " + folder + " could not be deleted: " + error.message()).c_str());
        return false;
    }
    return true;
}

// Wiping the preferences also drops a pending reset request, so the check that follows Load in
// Ctor finds 0. A refused or failed deletion is only logged, and the fresh start goes on
// regardless.
void SaveManager::OnLoadFailed()
{
    const std::string path = Utf8(VelmoEngine::Application::get_persistentDataPath());
    VelmoEngine::PlayerPrefs::DeleteAll();
    // The cached streams would keep writing to the deleted files.
    CompressedFileStorage::ForgetAllStreams();
    DeletePersistentFolder(path);
    ResetModules();
    VelmoEngine::SceneManagement::SceneManager::LoadSceneByIndex(VelmoEngine::SceneManagement::SceneManager::GetActiveScene().get_buildIndex());
}

// A non-zero preference asks for one reset; it is put back to 0 so the next start keeps its
// progress. Save is not called here.
void SaveManager::CheckResetRequest()
{
    XentraString* key = xentra_string_new(kResetPreferenceKey);
    if (VelmoEngine::PlayerPrefs::GetInt(key, 0) == 0)
        return;
    ResetModules();
    VelmoEngine::PlayerPrefs::SetInt(key, 0);
    AnalyticsTrackEventWithDefaults(kResetEventName);
}

// Replaces the module objects instead of clearing them, so a module pointer kept from before no
// longer refers to what gets saved. The collection store is reset in place.
void SaveManager::ResetModules()
{
    moduleA = NewSaveModule<FlagSaveModule>();
    moduleC = NewSaveModule<SlimeRoomSaveModule>();
    moduleD = NewSaveModule<SaveModuleD>();
    moduleB = NewSaveModule<CreatureRoomSave>();
    BuildModuleArray();
    if (CollectionStore::Instance)
        CollectionStore::Instance->Reset();
}

// Outside play mode nothing is written and the answer is Unchanged; without a data folder it is
// Failed.
SaveOutcome SaveManager::Save()
{
    if (!VelmoEngine::Application::get_isPlaying())
        return SaveOutcome::Unchanged;
    if (!HasSaveFolder())
        return SaveOutcome::Failed;
    return CompressedFileStorage::Save(SaveLocation::GetPath(), writeCallback);
}

void SaveManager::WriteTo(XentraBinaryWriter* writer)
{
    // The format version that ReadState passes to the modules. It must stay the first value in the
    // stream.
    writer->WriteInt32(1);
    for (uint32_t i = 0; i < modules.Length(); ++i)
        modules.Data()[i]->Write(writer);
    collection->Write(writer);
}

// WriteTo is registered under the same name that Ctor gives to NewDelegate, so a rename has to
// change both.
void RegisterSaveManagerClasses(XentraImage* image)
{
    XentraClassBuilder<SaveManager, XentraObject>(image, "", "SaveManager")
        .Field("moduleA", &SaveManager::moduleA, kXentraFieldPrivate)
        .Field("moduleB", &SaveManager::moduleB, kXentraFieldPrivate)
        .Field("moduleC", &SaveManager::moduleC, kXentraFieldPrivate)
        .Field("moduleD", &SaveManager::moduleD, kXentraFieldPrivate)
        .Field("collection", &SaveManager::collection, kXentraFieldPrivate)
        .Field("modules", &SaveManager::modules, kXentraFieldPrivate)
        .StaticField("instance", &SaveManager::instance, kXentraFieldPrivate)
        .Method("GetInstance", &SaveManager::GetInstance)
        .Method("Save", &SaveManager::Save)
        .Method("GetCollectionStore", &SaveManager::GetCollectionStore)
        .Method("Reset", &SaveManager::Reset)
        .Method("ResetProgress", &SaveManager::ResetProgress)
        .Method("WriteTo", &SaveManager::WriteTo, kXentraMethodPrivate);
}
} // namespace Game
