#pragma once
// The player's state between launches.
//
// SaveManager holds the four state modules and the collection store, writes
// them into one binary stream (the format version 1, each module's version
// and data, then the store's block) that the compressed file storage keeps
// with a backup, and loads it once, when it is created (by the game root,
// while playing). A stream that cannot be read wipes the app's own
// persistent-data folder and every preference, starts fresh and reloads
// the scene; the same instance lives on across scene loads.
//
// The wipe closes the storage's cached streams first, follows no symbolic
// link and refuses (with a logged error) any folder that is not the app's
// persistent-data folder. The reset preference "velmo.save.reset" set to a
// non-zero value starts a fresh state once (the analytics event "Progress
// Reset").

#include <cstdint>

#include "Managed/Game/Framework/CompressedFileStorage.h"
#include "Managed/Game/Helpers/SaveModules.h"

namespace Game
{
class CollectionStore;
class SaveWriteCallback;

class SaveManager : public XentraObject
{
public:
    FlagSaveModule* moduleA = nullptr;
    CreatureRoomSave* moduleB = nullptr;
    SlimeRoomSaveModule* moduleC = nullptr;
    SaveModuleD* moduleD = nullptr;
    CollectionStore* collection = nullptr;
    XentraArrayRef<SaveModule*> modules;

    static SaveManager* instance;
    static const char* const kResetPreferenceKey;
    static const char* const kResetEventName;

    static SaveManager* GetInstance();
    void Ctor();
    // What the save did with the save file (unchanged when not playing).
    SaveOutcome Save();
    CollectionStore* GetCollectionStore() { return collection; }
    void Reset() { ResetModules(); }
    void ResetProgress() { ResetModules(); }

    void Load();
    void WriteTo(XentraBinaryWriter* writer);
    // The stream's version, the modules and the collection, in that order;
    // what a bad stream raises propagates.
    void ReadState(XentraBinaryReader* reader);
    // True when the stream was read; a failure has run OnLoadFailed.
    bool ReadFrom(XentraBinaryReader* reader);
    void CheckResetRequest();
    void OnLoadFailed();
    void ResetModules();

    // Deletes the folder with everything in it, when it is the app's
    // persistent-data folder; false (logged) for any other path, a symbolic
    // link or a failure.
    static bool DeletePersistentFolder(const std::string& folder);

private:
    SaveWriteCallback* writeCallback = nullptr;
    void BuildModuleArray();
};

void RegisterSaveManagerClasses(XentraImage* image);
} // namespace Game
