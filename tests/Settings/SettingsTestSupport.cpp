#include "tests/Settings/SettingsTestSupport.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "tests/Support/TestObjects.h"

std::vector<std::string> SettingsTest::m_Logs;

namespace
{
void CaptureLog(const LogEntry& entry, LogType, bool)
{
    SettingsTest::m_Logs.push_back(entry.message ? entry.message : "");
}
bool Silence(int, const char*, va_list)
{
    return false;
}
ConsoleHook s_PreviousHook = nullptr;
}

void SettingsTest::SetUp()
{
    m_Logs.clear();
    GetEngineCallbacks().logMessage.Register(&CaptureLog);
    s_PreviousHook = GetConsoleHook();
    SetConsoleHook(&Silence);
    ExecuteInitializations();
    RegisterGameObjectClasses();
    RegisterGameManagerClasses();
    PlayerSettings::RegisterClass();
    BuildSettings::RegisterClass();
    GetTypeRegistry().AssignTypeIndices();
    InitGameManagerTypes();
    GetTypeRegistry().CallInitCallbacks();
}

void SettingsTest::TearDown()
{
    for (int i = 0; i < kManagerCount; ++i)
        SetGameManager(i, nullptr);
    DestroyAllObjects();
    GetTypeRegistry().CallCleanupCallbacks();
    TypeTreeReader::CleanupRegistries();
    ExecuteCleanup();
    SetConsoleHook(s_PreviousHook);
    GetEngineCallbacks().logMessage.Unregister(&CaptureLog);
}

bool SettingsTest::Logged(const std::string& fragment) const
{
    for (const std::string& m : m_Logs)
        if (m.find(fragment) != std::string::npos)
            return true;
    return false;
}
