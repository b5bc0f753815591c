#include "Tools/velmo-data/DataToolRuntime.h"

#include <cstdio>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Managed/Game/GameAssembly.h"
#include "Managed/Samples/SampleScripts.h"
#include "Managed/VelmoEngine.UI/UIAssembly.h"
#include "Managed/VelmoEngine/VelmoEngineAssembly.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/Startup/Registration/RegisterAllClasses.h"
#include "Runtime/Mono/Registration/InternalCallRegistration.h"
#include "Runtime/Persistent/PersistentManager.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

namespace
{
int s_ErrorCount = 0;

bool PrintToStderr(int level, const char* format, va_list args)
{
    vfprintf(stderr, format, args);
    return false;
}

void CountErrors(const LogEntry& entry, LogType type, bool)
{
    if (type == LogType_Error || type == LogType_Assert || type == LogType_Exception)
        ++s_ErrorCount;
}
}

DataToolRuntime::DataToolRuntime()
{
    SetConsoleHook(&PrintToStderr);
    GetEngineCallbacks().logMessage.Register(&CountErrors);
    CreateFileSystem();
    ExecuteInitializations();
    // The same classes as the player's start-up.
    RegisterAllClasses();
    GetTypeRegistry().AssignTypeIndices();
    GetMessageHandler().SetBaseType(TypeOf<Object>());
    GetTypeRegistry().CallInitCallbacks();
    GetMessageHandler().Initialize();
    CreatePathNamePersistentManager();
    // The script assemblies of the bundles: script assets resolve their
    // classes and behaviours get instances, so that script fields are written.
    xentra_set_unhandled_exception_abort(false);
    xentra_domain_get();
    InstallScriptingObjectHooks();
    // The engine's internal calls: the wrappers of engine values in script
    // fields (curves, gradients, rect offsets) make their native values
    // through them when a behaviour's instance is constructed.
    RegisterAllInternalCalls();
    // The GUI module gives the command tables their style row, so skins and
    // style fields are written.
    IMGUIModuleStart();
    DeclareVelmoEngineAssembly();
    DeclareSampleScriptsAssembly();
    DeclareGameScriptsAssembly();
    DeclareVelmoEngineUIAssembly();
}

DataToolRuntime::~DataToolRuntime()
{
    // Every live object goes as in the engine's shutdown: game objects
    // first, then the rest, the managers last.
    CleanupAllObjects();
    IMGUIModuleStop();
    DestroyPathNamePersistentManager();
    GetTypeRegistry().CallCleanupCallbacks();
    // The collector's finalizer thread stops before the engine's statics go,
    // as in the player's shutdown: a finalizer running during exit would call
    // into torn-down code.
    xentra_shutdown();
    ExecuteCleanup();
    DestroyFileSystem();
    GetEngineCallbacks().logMessage.Unregister(&CountErrors);
    SetConsoleHook(nullptr);
}

int DataToolRuntime::GetErrorCount()
{
    return s_ErrorCount;
}
