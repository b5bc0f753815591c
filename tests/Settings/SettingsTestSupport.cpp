/*
 * Sets up the type registry, the managers and log capture for a settings test and takes them down
 * again afterwards.
 */
#include "tests/Settings/SettingsTestSupport.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "tests/Support/TestObjects.h"

void SettingsTest::SetUp()
{
    LogCapture::Begin();
    LogCapture::KeepOffConsole();
    ExecuteInitializations();
    RegisterGameObjectClasses();
    RegisterGameManagerClasses();
    PlayerSettings::RegisterClass();
    BuildSettings::RegisterClass();
    // Follows the registrations, so that both settings classes have their index too.
    GetTypeRegistry().AssignTypeIndices();
    InitGameManagerTypes();
    GetTypeRegistry().CallInitCallbacks();
}

void SettingsTest::TearDown()
{
    // Emptied before the objects are destroyed, or the slots would be left pointing at freed
    // managers.
    for (int i = 0; i < kManagerCount; ++i)
        SetGameManager(i, nullptr);
    DestroyAllObjects();
    GetTypeRegistry().CallCleanupCallbacks();
    TypeTreeReader::CleanupRegistries();
    ExecuteCleanup();
    LogCapture::End();
}
