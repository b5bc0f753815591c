/*
 * Keeps the table of manager objects, indexed by manager number, and fills its global part from
 * data files at start-up. The order matters: classes are registered, InitGameManagerTypes resolves
 * their records, the loading hooks are set, and only then can the two load functions do their
 * work, since they skip entries without a record and reach objects through the hooks. Both report
 * failure as a message and success as an empty string. A manager that is destroyed takes itself
 * out of the table.
 */
#include "Runtime/BaseClasses/GameManager.h"

#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

TypeRecord GameManager::s_TypeRecord;
TypeRecord GlobalGameManager::s_TypeRecord;
TypeRecord LevelGameManager::s_TypeRecord;

namespace
{
ManagerTable s_ManagerTable = {};
const bool s_IsInPlayMode = true;
IManagerLoadingHooks* s_LoadingHooks = nullptr;

// The position in this list is the manager index, so it must follow the order of the index
// constants. The index also fixes where the object lies in the data file: index 10 is read as
// local id 11. Moving a name would pair a record with another manager's object.
const char* const kManagerClassNames[kManagerCount] = {
    "PlayerSettings", "InputManager", "TagManager", "AudioManager", "ScriptMapper", "MonoManager",
    "GraphicsSettings", "TimeManager", "DelayedCallManager", "PhysicsManager", "BuildSettings",
    "QualitySettings", "ResourceManager", "NetworkManager", "MasterServerInterface",
    "NavMeshProjectSettings", "Physics2DSettings", "ClusterInputManager", "RuntimeInitializeOnLoadManager",
    "CloudWebServicesManager", "VelmoAnalyticsManager", "VelmoConnectSettings", "CrashReportManager",
    "PerformanceReportingManager", "OcclusionCullingSettings", "RenderSettings", "LightmapSettings",
    "NavMeshSettings"
};

// The unsigned comparison covers both ends at once: -1 becomes 4294967295 and fails, just as
// kManagerCount itself does.
bool IsValidIndex(int index)
{
    return static_cast<unsigned>(index) < static_cast<unsigned>(kManagerCount);
}

// Prefers the record of the object's runtime type index and falls back on GetType when the index
// has no record.
const char* ClassNameOfObject(const Object& object)
{
    const TypeRecord* type = GetTypeFromRuntimeTypeIndex(object.GetRuntimeTypeIndex());
    return type ? type->className : object.GetType()->className;
}

// The object of (file, index + 1), loaded when needed.
Object* LoadManagerObject(const core::string& path, int index)
{
    // Without hooks nothing can be loaded, and callers see the same null as for a missing object.
    if (!s_LoadingHooks)
        return nullptr;
    const int32_t id = s_LoadingHooks->GetInstanceIDFromPathAndLocalID(path, index + 1);
    return DereferenceInstanceID(id);
}
}

// Registers the same three descriptions as the RegisterClass methods below, so a change to one of
// them has to be made in both places.
void RegisterGameManagerClasses()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<GameManager>("GameManager", "", 9, kTypeIsAbstract));
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<GlobalGameManager>("GlobalGameManager", "", 6, kTypeIsAbstract));
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<LevelGameManager>("LevelGameManager", "", 3, kTypeIsAbstract));
}

void GameManager::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<GameManager>("GameManager", "", 9, kTypeIsAbstract));
}

void GlobalGameManager::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<GlobalGameManager>("GlobalGameManager", "", 6, kTypeIsAbstract));
}

void LevelGameManager::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<LevelGameManager>("LevelGameManager", "", 3, kTypeIsAbstract));
}

// Clears every entry that holds this manager, not just the first, because nothing stops
// SetGameManager from storing one object under several indices. An entry left behind would make
// GetGameManager return a destroyed object.
void GameManager::CleanupBeforeDestroy()
{
    for (int i = 0; i < kManagerCount; ++i)
        if (s_ManagerTable.managers[i] == this)
            s_ManagerTable.managers[i] = nullptr;
    Object::CleanupBeforeDestroy();
}

const char* GlobalGameManager::GetName() const
{
    return ClassNameOfObject(*this);
}

const char* LevelGameManager::GetName() const
{
    return ClassNameOfObject(*this);
}

const char* GetGameManagerClassName(int index)
{
    return IsValidIndex(index) ? kManagerClassNames[index] : "";
}

// Null means either an index outside the table or an entry with no manager; callers cannot tell
// the two apart.
GameManager* GetGameManager(int index)
{
    return IsValidIndex(index) ? s_ManagerTable.managers[index] : nullptr;
}

GameManager* GetGameManagerByIndex(int index)
{
    return GetGameManager(index);
}

bool IsGameManagerLoaded(int index)
{
    return GetGameManager(index) != nullptr;
}

// A bad index is logged and leaves the table as it was. Passing null empties the entry. The
// manager that was there before is not destroyed here.
void SetGameManager(int index, GameManager* manager)
{
    if (!IsValidIndex(index))
    {
        ErrorString(FormatString("SetGameManager: index %d is outside the manager table.", index).c_str());
        return;
    }
    s_ManagerTable.managers[index] = manager;
}

ManagerTable& GetGameManagerTable()
{
    return s_ManagerTable;
}

// A class that is not registered yet gets a null record, and both load functions then pass over
// its entry. Registering the class later has no effect on loading until this runs again.
void InitGameManagerTypes()
{
    for (int i = 0; i < kManagerCount; ++i)
        s_ManagerTable.types[i] = GetTypeRegistryPtr() ? FindTypeByName(kManagerClassNames[i]) : nullptr;
}

TagManager* GetTagManagerPtr()
{
    return dynamic_pptr_cast<TagManager>(GetGameManager(kTagManager));
}

// Requires a stored tag manager, since the pointer is dereferenced unchecked. Use GetTagManagerPtr
// where it may not be loaded yet.
TagManager& GetTagManager()
{
    return *GetTagManagerPtr();
}

bool IsInPlayMode()
{
    return s_IsInPlayMode;
}

// Only the pointer is kept, so the hooks object must outlive the loads that use it.
void SetManagerLoadingHooks(IManagerLoadingHooks* hooks)
{
    s_LoadingHooks = hooks;
}

IManagerLoadingHooks* GetManagerLoadingHooks()
{
    return s_LoadingHooks;
}

// Stops at the first manager that fails and names it in the message. Managers loaded before it
// stay in the table.
core::string LoadGlobalManagersWithoutGraphics(const core::string& path)
{
    // Player settings, input, build settings, graphics settings, quality
    // settings and the runtime-initialise-on-load manager, in this order.
    static const int kIndices[] = { kPlayerSettings, kInputManager, kBuildSettings, kGraphicsSettings, kQualitySettings,
                                    kRuntimeInitializeOnLoadManager };
    for (int index : kIndices)
    {
        // A manager whose class is not registered (a program that links only
        // part of the engine) has nothing to load: its entry is skipped
        // instead of failing the start-up. The player registers all six, so
        // there every entry is loaded and checked.
        const TypeRecord* type = s_ManagerTable.types[index];
        if (!type)
            continue;
        Object* object = LoadManagerObject(path, index);
        bool ok = object != nullptr;
        if (!object)
            s_ManagerTable.managers[index] = nullptr;
        else
        {
            // A manager of the wrong class is stored (it owns the entry's
            // slot in the file) but fails the start-up.
            s_ManagerTable.managers[index] = static_cast<GameManager*>(dynamic_pptr_cast<GameManager>(object));
            // The object must be of the expected class and also a GameManager; the second test
            // catches a failed cast, which would leave the entry null.
            ok = object->IsDerivedFrom(type) && s_ManagerTable.managers[index] != nullptr;
        }
        if (!ok)
            return FormatString("Failed to load %s (internal index #%i).\r\nMost likely data file is corrupted, or built with mismatching\r\neditor and platform support versions.",
                                kManagerClassNames[index], index);
    }
    return core::string();
}

// Bit i of the mask selects manager i: a mask of 5 picks indices 0 and 2. Unlike the load without
// graphics, a manager that cannot be loaded leaves a null entry and does not end the start-up;
// only the preload steps below can return an error.
core::string LoadGlobalManagersWithGraphics(const core::string& path, const core::string& preloadPath, int32_t mask)
{
    for (int i = 0; i < kGlobalManagerCount; ++i)
    {
        if ((mask & (1 << i)) == 0 || !s_ManagerTable.types[i])
            continue;
        Object* object = LoadManagerObject(path, i);
        s_ManagerTable.managers[i] = dynamic_pptr_cast<GameManager>(object);
    }

    Object* preload = nullptr;
    if (s_LoadingHooks)
        preload = DereferenceInstanceID(s_LoadingHooks->GetInstanceIDFromPathAndLocalID(preloadPath, 1));
    const TypeRecord* preloadType = GetTypeRegistryPtr() ? FindTypeByName("PreloadData") : nullptr;
    // Also covers the case without hooks, where preload is still null. The code below can
    // therefore use s_LoadingHooks without testing it again.
    if (!preload || !preloadType || !preload->IsDerivedFrom(preloadType))
        return core::string("PreloadData is missing. It should always be there.");

    dynamic_array<int32_t> ids(kMemTempJobAlloc);
    bool ok = s_LoadingHooks->GetPreloadAssetInstanceIDs(*preload, ids);
    if (ok)
    {
        dynamic_array<int32_t> toLoad(ids, kMemSerialization);
        s_LoadingHooks->LoadObjectsByInstanceID(toLoad.data(), static_cast<int>(toLoad.size()));
        // LoadFileCompletely reports success as 0. The listed assets are loaded first, then
        // whatever else the preload file holds.
        ok = s_LoadingHooks->LoadFileCompletely(preloadPath) == 0;
    }
    if (!ok)
        return core::string("PlayerInitEngineGraphics: Loading game manager assets failed");
    return core::string();
}
