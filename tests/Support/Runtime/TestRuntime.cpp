/*
 * Brings the object model up in dependency order and takes it down again, with the choices of the
 * start deciding which parts the stop has to undo. Two file-level flags carry those choices
 * across, so one runtime is up at a time and each start is paired with a stop.
 */
#include "tests/Support/Runtime/TestRuntime.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Persistent/PersistentManager.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "tests/Support/TestObjects.h"

namespace
{
bool s_Persistence = false;
bool s_JobSystem = false;
}

void StartTestRuntime(const TestRuntimeSetup& setup)
{
    s_Persistence = setup.persistence;
    s_JobSystem = setup.jobSystem;
    // The file system exists before the initialization callbacks run, and it outlasts the cleanup
    // callbacks in StopTestRuntime.
    if (setup.persistence)
        CreateFileSystem();
    ExecuteInitializations();
    if (setup.jobSystem)
        InitializeJobSystem();
    RegisterGameObjectClasses();
    if (setup.transformClasses)
        RegisterTransformClasses();
    if (setup.gameManagerClasses)
        RegisterGameManagerClasses();
    if (setup.registerClasses)
        setup.registerClasses();
    RegisterPseudoTypes();
    // Indices are handed out once over the whole registry, so the suite's classes and the pseudo
    // types have to be registered by this point.
    GetTypeRegistry().AssignTypeIndices();
    if (setup.persistence)
    {
        GetMessageHandler().SetBaseType(TypeOf<Object>());
        InitGameManagerTypes();
    }
    if (setup.afterTypesIndexed)
        setup.afterTypesIndexed();
    GetTypeRegistry().CallInitCallbacks();
    if (setup.persistence)
    {
        GetMessageHandler().Initialize();
        CreatePathNamePersistentManager();
    }
}

void StopTestRuntime()
{
    if (s_Persistence)
    {
        DestroyPreloadManager();
        // The slots are emptied before the objects are destroyed, so the table holds no pointer to
        // a dead manager.
        for (int i = 0; i < kManagerCount; ++i)
            SetGameManager(i, nullptr);
    }
    DestroyAllObjects();
    if (s_Persistence)
        DestroyPathNamePersistentManager();
    GetTypeRegistry().CallCleanupCallbacks();
    // Uses the remembered flag, as the setup given to StartTestRuntime is not at hand here.
    if (s_JobSystem)
    {
        ShutdownJobSystemThreads();
        CleanupJobSystem();
    }
    ExecuteCleanup();
    // The read service keeps files open through the file system: it goes
    // first, so that the next test does not inherit handles to a dead one.
    if (GetAsyncReadManagerPtr())
        ReleaseAsyncReadManager();
    if (s_Persistence)
        DestroyFileSystem();
    s_Persistence = false;
    s_JobSystem = false;
}
