#pragma once
// Game managers: the project-wide settings and services (global managers,
// loaded once from the global managers file) and the per-scene settings
// (level managers, loaded with each scene). Every manager has a fixed slot in
// one table of 28 entries, so any subsystem reaches its manager by index.

#include <cstdint>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Containers/String.h"

class GameManager : public Object
{
    DECLARE_OBJECT_CLASS(GameManager, Object)
public:
    GameManager(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}

    // Clears every table entry that holds this manager.
    void CleanupBeforeDestroy() override;

    virtual bool VirtualSlot24() { return true; }
    // The networking managers close their connections when the application quits.
    virtual void NetworkOnApplicationQuit() {}
    // Called each frame on the networking managers by the player loop.
    virtual void NetworkUpdate() {}
};

// Managers loaded once from the global managers file (table entries 0-23).
class GlobalGameManager : public GameManager
{
    DECLARE_OBJECT_CLASS(GlobalGameManager, GameManager)
public:
    GlobalGameManager(MemLabelId label, ObjectCreationMode mode) : GameManager(label, mode) {}
    // The name of the object's class.
    const char* GetName() const override;
};

// Per-scene managers (table entries 24-27).
class LevelGameManager : public GameManager
{
    DECLARE_OBJECT_CLASS(LevelGameManager, GameManager)
public:
    LevelGameManager(MemLabelId label, ObjectCreationMode mode) : GameManager(label, mode) {}
    const char* GetName() const override;
};

enum ManagerContextIndex
{
    kPlayerSettings = 0,
    kInputManager = 1,
    kTagManager = 2,
    kAudioManager = 3,
    kScriptMapper = 4,
    kMonoManager = 5,
    kGraphicsSettings = 6,
    kTimeManager = 7,
    kDelayedCallManager = 8,
    kPhysicsManager = 9,
    kBuildSettings = 10,
    kQualitySettings = 11,
    kResourceManager = 12,
    kNetworkManager = 13,
    kMasterServerInterface = 14,
    kNavMeshProjectSettings = 15,
    kPhysics2DSettings = 16,
    kClusterInputManager = 17,
    kRuntimeInitializeOnLoadManager = 18,
    kCloudWebServicesManager = 19,
    kVelmoAnalyticsManager = 20,
    kVelmoConnectSettings = 21,
    kCrashReportManager = 22,
    kPerformanceReportingManager = 23,
    kGlobalManagerCount = 24,
    kOcclusionCullingSettings = 24,
    kRenderSettings = 25,
    kLightmapSettings = 26,
    kNavMeshSettings = 27,
    kManagerCount = 28
};

// The manager table: the managers, then the class record of every entry
// (null when the class is not part of the build).
struct ManagerTable
{
    GameManager* managers[kManagerCount];
    const TypeRecord* types[kManagerCount];
};

// The class name of each entry.
const char* GetGameManagerClassName(int index);

// The manager of an entry, or null (also for an index outside the table).
GameManager* GetGameManager(int index);
GameManager* GetGameManagerByIndex(int index);
bool IsGameManagerLoaded(int index);
void SetGameManager(int index, GameManager* manager);
ManagerTable& GetGameManagerTable();

// Fills the type entries by exact class-name lookup; run once at engine
// start, after type indices exist.
void InitGameManagerTypes();

class TagManager;
TagManager* GetTagManagerPtr();
TagManager& GetTagManager();

// A global flag that starts true; nothing in the player clears it.
bool IsInPlayMode();

// What the start-up loading of the managers needs from the persistent
// manager. Installed by the persistence layer; without it no manager can be
// loaded and both start-up functions report their failure texts.
class IManagerLoadingHooks
{
public:
    virtual ~IManagerLoadingHooks() {}
    // The instance id of (file path, local id); unknown pairs get a new id.
    virtual int32_t GetInstanceIDFromPathAndLocalID(const core::string& path, int64_t localID) = 0;
    // The instance ids of a preload-data object's asset list.
    virtual bool GetPreloadAssetInstanceIDs(Object& preloadData, dynamic_array<int32_t>& out) = 0;
    // Loads every id of the array (ids already loaded are skipped).
    virtual void LoadObjectsByInstanceID(int32_t* instanceIDs, int count) = 0;
    // Loads every object of a file; 0 on success.
    virtual int LoadFileCompletely(const core::string& path) = 0;
};

void SetManagerLoadingHooks(IManagerLoadingHooks* hooks);
IManagerLoadingHooks* GetManagerLoadingHooks();

// Start-up loading; both answer an error text, empty on success.
core::string LoadGlobalManagersWithoutGraphics(const core::string& path);
core::string LoadGlobalManagersWithGraphics(const core::string& path, const core::string& preloadPath, int32_t mask);

// Registration of GameManager, GlobalGameManager and LevelGameManager.
void RegisterGameManagerClasses();
