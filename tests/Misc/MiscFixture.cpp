/*
 * Brings the engine up before a test and takes it down afterwards, keeping the messages logged in
 * between. Set-up registers the classes and then runs the type registry's start callbacks;
 * tear-down goes the other way and begins with the live objects. The helpers create managers and
 * put them in their global slots, and the log queries search the one list that the callback fills.
 */
#include "MiscFixture.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Settings/PlayerSettings.h"

namespace
{
void CaptureLog(const LogEntry& entry, LogType, bool)
{
    MiscTest::Logs().push_back(entry.message ? entry.message : "");
}
}

std::vector<std::string>& MiscTest::Logs()
{
    static std::vector<std::string> s_Logs;
    return s_Logs;
}

void MiscTest::SetUp()
{
    Logs().clear();
    ResetStartupClock();
    ResetPlayerLoopState();
    // Hooked up before the initializations, so that messages logged by them are kept as well;
    // tear-down unhooks it only after the cleanup.
    GetEngineCallbacks().logMessage.Register(&CaptureLog);
    ExecuteInitializations();
    RegisterGameObjectClasses();
    RegisterGameManagerClasses();
    TimeManager::RegisterClass();
    InputManager::RegisterClass();
    PlayerSettings::RegisterClass();
    RegisterPseudoTypes();
    // The classes above have to be registered by now, since indices go to what the registry holds
    // at this point.
    GetTypeRegistry().AssignTypeIndices();
    GetTypeRegistry().CallInitCallbacks();
}

void MiscTest::TearDown()
{
    // The objects are gathered into an array first, so destroying them does not disturb the
    // search.
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindObjectsOfType(TypeOf<Object>(), objects);
    for (Object* o : objects)
        DestroyObject(o);
    GetTypeRegistry().CallCleanupCallbacks();
    ExecuteCleanup();
    GetEngineCallbacks().logMessage.Unregister(&CaptureLog);
    ResetPlayerLoopState();
    ResetStartupClock();
}

TimeManager* MiscTest::MakeTimeManager()
{
    TimeManager* t = static_cast<TimeManager*>(
        Object::Produce(TypeOf<TimeManager>(), TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    SetGameManager(kTimeManager, t);
    return t;
}

InputManager* MiscTest::MakeInputManager()
{
    InputManager* m = static_cast<InputManager*>(
        Object::Produce(TypeOf<InputManager>(), TypeOf<InputManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    SetGameManager(kInputManager, m);
    return m;
}

bool MiscTest::LogContains(const char* text) const
{
    return CountLogs(text) > 0;
}

int MiscTest::CountLogs(const char* text) const
{
    int n = 0;
    for (const std::string& s : Logs())
        if (s.find(text) != std::string::npos)
            ++n;
    return n;
}
