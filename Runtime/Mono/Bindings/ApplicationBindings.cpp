#include "Runtime/Mono/Bindings/ApplicationBindings.h"

#include <cstring>

#include "Platform/Xentra/XentraKeptStrings.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Files/DataFolders.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/SensorInput.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/CrashInformation.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerPrefs.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/Bindings/BindingConventions.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingExceptionLog.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Mono/ScriptingSupport.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Utilities/Crc32.h"
#include "Runtime/Utilities/PlatformDevice.h"

namespace
{
const char kEngineVersion[] = "3042.7.5k2";
enum { kPlatformIPhonePlayer = 8, kDeviceTypeHandheld = 1 };

ScriptingStringPtr NewString(const core::string& s)
{
    return ScriptingStringNewWithLength(s.c_str(), static_cast<uint32_t>(s.size()));
}

// The context's instance id, taken only on the main thread.
int32_t ContextInstanceID(ScriptingObjectPtr context)
{
    return CurrentThreadIsMainThread() ? ManagedWrapperGetInstanceID(context) : 0;
}

// ---- Application ---------------------------------------------------------

void Application_Quit() { GetInputManager().SetQuitRequested(true); }
bool Application_get_isPlaying() { return IsInPlayMode(); }
bool Application_get_isEditor() { return false; }
int32_t Application_get_platform() { return kPlatformIPhonePlayer; }
ScriptingStringPtr Application_get_dataPath() { return NewString(GetDataFolderPath()); }
ScriptingStringPtr Application_get_streamingAssetsPath() { return NewString(GetStreamingAssetsPath()); }
ScriptingStringPtr Application_get_persistentDataPath() { return NewString(GetPersistentDataPath()); }
ScriptingStringPtr Application_get_velmoVersion() { return ScriptingStringNew(kEngineVersion); }
void Application_set_targetFrameRate(int32_t frameRate) { SetTargetFrameRate(frameRate); }
void Application_SetLogCallbackDefined(bool defined) { SetLogCallbackDefined(defined); }
int32_t Application_get_internetReachability() { return GetInternetReachability(); }

// ---- SystemInfo ----------------------------------------------------------

int32_t SystemInfo_get_operatingSystemFamily() { return 0; }
int32_t SystemInfo_get_processorCount() { return GetProcessorCount(); }
bool SystemInfo_SupportsRenderTextureFormat(int32_t format)
{
    if (format < 0 || format >= kRenderTextureFormatCount)
        RaiseArgumentException("Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat");
    return GetGraphicsCaps()->supportsRenderTextureFormat[format] != 0;
}
ScriptingStringPtr SystemInfo_get_deviceName() { return NewString(GetDeviceName()); }
ScriptingStringPtr SystemInfo_get_deviceModel() { return NewString(GetDeviceModel()); }
bool SystemInfo_get_supportsAccelerometer() { return true; }
bool SystemInfo_get_supportsLocationService() { return true; }
bool SystemInfo_get_supportsGyroscope() { return IsGyroAvailable(); }
bool SystemInfo_get_supportsVibration()
{
    core::string model = GetDeviceModel();
    return model.size() >= 6 && std::memcmp(model.c_str(), "iPhone", 6) == 0;
}
int32_t SystemInfo_get_deviceType() { return kDeviceTypeHandheld; }

// ---- iOS.Device ----------------------------------------------------------

// The shell derives the code from its model string once and keeps it.
int32_t iOS_Device_get_generation() { return GetDeviceGeneration(); }

// ---- Time ----------------------------------------------------------------

float Time_get_time() { return static_cast<float>(GetTimeManager().GetCurTime()); }
float Time_get_timeSinceLevelLoad() { return static_cast<float>(GetTimeManager().GetTimeSinceLevelLoad()); }
float Time_get_deltaTime() { return GetTimeManager().GetDeltaTime(); }
float Time_get_unscaledTime() { return static_cast<float>(GetTimeManager().GetCurrentClock().unscaledTime); }
float Time_get_unscaledDeltaTime() { return GetTimeManager().GetUnscaledDeltaTime(); }
float Time_get_fixedDeltaTime() { return GetTimeManager().GetFixedDeltaTime(); }
void Time_set_fixedDeltaTime(float seconds) { GetTimeManager().SetFixedDeltaTime(seconds); }
float Time_get_timeScale() { return GetTimeManager().GetTimeScale(); }
int32_t Time_get_frameCount() { return GetTimeManager().GetFrameCount(); }
float Time_get_realtimeSinceStartup() { return static_cast<float>(GetTimeManager().GetRealtimeSinceStartup()); }

// ---- PlayerPrefs ---------------------------------------------------------

bool PlayerPrefs_TrySetInt(ScriptingStringPtr key, int32_t value)
{
    PlayerPrefsSetInt(ScriptingStringToCore(key), value);
    return true;
}
bool PlayerPrefs_TrySetSetString(ScriptingStringPtr key, ScriptingStringPtr value)
{
    PlayerPrefsSetString(ScriptingStringToCore(key), ScriptingStringToCore(value));
    return true;
}
int32_t PlayerPrefs_GetInt(ScriptingStringPtr key, int32_t defaultValue)
{
    return PlayerPrefsGetInt(ScriptingStringToCore(key), defaultValue);
}
ScriptingStringPtr PlayerPrefs_GetString(ScriptingStringPtr key, ScriptingStringPtr defaultValue)
{
    return NewString(PlayerPrefsGetString(ScriptingStringToCore(key), ScriptingStringToCore(defaultValue)));
}
bool PlayerPrefs_HasKey(ScriptingStringPtr key) { return PlayerPrefsHasKey(ScriptingStringToCore(key)); }
void PlayerPrefs_DeleteAll()
{
    CallbackArray1<int>& callbacks = GetPlayerPrefsCallbacks();
    callbacks.Invoke(0);
    PlayerPrefsDeleteAll();
    callbacks.Invoke(1);
    PlayerPrefsSave();
}
void PlayerPrefs_Save() { PlayerPrefsSave(); }

// ---- logging, names and ids ----------------------------------------------

// The script's own string of the message this thread is logging, while the
// entry is on its way: the log forwarder hands scripts that string rather
// than a new copy of its text. Matched by the text's address, so an entry
// logged on the way (by a log callback, say) makes its own string.
struct ScriptLogMessage
{
    const char* text = nullptr;
    ScriptingStringPtr string = nullptr;
};
thread_local ScriptLogMessage t_ScriptLogMessage;

void DebugLogHandler_Internal_Log(int32_t logType, ScriptingStringPtr message, ScriptingObjectPtr context)
{
    int mode = DebugLogModeFromLogType(logType);
    int32_t instanceID = ContextInstanceID(context);
    core::string text = ScriptingStringToCore(message);
    const ScriptLogMessage outer = t_ScriptLogMessage;
    t_ScriptLogMessage = {text.c_str(), message};
    LogMessage(text.c_str(), 0, "artifacts/generated/common/runtime/DebugBindings.gen", 51, mode, instanceID, 0, nullptr);
    t_ScriptLogMessage = outer;
}

void DebugLogHandler_Internal_LogException(ScriptingExceptionPtr exception, ScriptingObjectPtr context)
{
    LogManagedException(exception, ContextInstanceID(context), nullptr, true);
}

void Debug_INTERNAL_CALL_DrawLine(const float*, const float*, const float*, float, bool) {}

void VelmoLogWriter_WriteStringToVelmoLog(ScriptingStringPtr text)
{
    if (!text)
        return;
    core::string s = ScriptingStringToCore(text);
    ConsolePrint("%s", s.c_str());
}

void UnhandledExceptionHandler_NativeUnhandledExceptionHandler(ScriptingStringPtr type, ScriptingStringPtr message,
                                                               ScriptingStringPtr stackTrace)
{
    if (!CurrentThreadIsMainThread())
        return;
    core::string t = ScriptingStringToCore(type);
    core::string m = ScriptingStringToCore(message);
    core::string s = ScriptingStringToCore(stackTrace);
    NativeUnhandledExceptionHandler(type ? t.c_str() : nullptr, message ? m.c_str() : nullptr, stackTrace ? s.c_str() : nullptr);
}

// The tag manager is a global manager that may not be loaded yet (or at all,
// in tools): without it no layer has a name and every sorting id is the
// default layer's.
int32_t LayerMask_NameToLayer(ScriptingStringPtr name)
{
    TagManager* tags = GetTagManagerPtr();
    return tags ? tags->NameToLayer(ScriptingStringToCore(name)) : -1;
}

int32_t SortingLayer_GetLayerValueFromID(int32_t id)
{
    TagManager* tags = GetTagManagerPtr();
    return tags ? tags->GetSortingLayerValueFromUniqueID(static_cast<uint32_t>(id)) : 0;
}

int32_t PropertyNameUtils_PropertyNameFromString_Injected(ScriptingStringPtr name, int32_t* out)
{
    int32_t id = 0;
    if (name)
    {
        core::string s = ScriptingStringToCore(name);
        id = static_cast<int32_t>(Crc32Finalize(Crc32Update(Crc32Init(), s.c_str(), s.size())));
    }
    *out = id;
    return id;
}

// ---- log forwarding ------------------------------------------------------

void ForwardLogToScripts(const LogEntry& entry, LogType type, bool onMainThread)
{
    if (!GetScriptingManagerPtr() || !ScriptingThreadIsAttached())
        return;
    CoreModuleScriptingClasses* core = GetCoreModuleScriptingClasses();
    if (!core || !core->application_CallLogCallback)
        return;
    // The script's own message string when a script logged the entry; the
    // stack trace as one handed out before when it is the same text (a line
    // logged from the same place again).
    static XentraKeptStrings* s_StackTraces = new XentraKeptStrings(4); // lives to process exit
    const char* message = entry.message ? entry.message : "";
    const char* stackTrace = entry.stackTrace ? entry.stackTrace : "";
    ScriptingInvocation invocation(core->application_CallLogCallback);
    if (message == t_ScriptLogMessage.text && t_ScriptLogMessage.string)
        invocation.AddString(t_ScriptLogMessage.string);
    else
        invocation.AddString(message);
    invocation.AddString(s_StackTraces->Get(stackTrace, static_cast<uint32_t>(strlen(stackTrace))));
    invocation.AddInt(static_cast<int32_t>(type));
    invocation.AddBoolean(onMainThread);
    // The invocation logs an exception that escapes the managed callback
    // (once); the code that logged the entry never sees it.
    invocation.Invoke();
}

CallbackArray1<int>* s_PlayerPrefsCallbacks = nullptr;

void ReleasePlayerPrefsCallbacks(void*)
{
    if (s_PlayerPrefsCallbacks)
    {
        s_PlayerPrefsCallbacks->~CallbackArray1<int>();
        VELMO_FREE(kMemDefault, s_PlayerPrefsCallbacks);
        s_PlayerPrefsCallbacks = nullptr;
    }
}

RegisterRuntimeInitializeAndCleanup s_PlayerPrefsCallbacksCleanup(nullptr, &ReleasePlayerPrefsCallbacks);
} // namespace

int DebugLogModeFromLogType(int logType)
{
    switch (logType)
    {
        case LogType_Error: return kLogScriptingError | kLogMayIgnoreLineNumber;
        case LogType_Assert: return kLogScriptingAssertion | kLogMayIgnoreLineNumber;
        case LogType_Warning: return kLogScriptingWarning | kLogMayIgnoreLineNumber;
        case LogType_Log: return kLogScriptingLog | kLogMayIgnoreLineNumber;
        case LogType_Exception: return kLogScriptingException | kLogMayIgnoreLineNumber;
        default: return kLogScriptingAssertion | kLogMayIgnoreLineNumber;
    }
}

void SetLogCallbackDefined(bool defined)
{
    auto& list = GetEngineCallbacks().logMessage;
    if (defined)
    {
        if (!list.IsRegistered(&ForwardLogToScripts))
            list.Register(&ForwardLogToScripts);
    }
    else
        list.Unregister(&ForwardLogToScripts);
}

bool IsLogCallbackDefined() { return GetEngineCallbacks().logMessage.IsRegistered(&ForwardLogToScripts); }

CallbackArray1<int>& GetPlayerPrefsCallbacks()
{
    if (!s_PlayerPrefsCallbacks)
    {
        void* memory = VELMO_MALLOC_ALIGNED(kMemDefault, sizeof(CallbackArray1<int>), 16);
        s_PlayerPrefsCallbacks = new (memory) CallbackArray1<int>();
    }
    return *s_PlayerPrefsCallbacks;
}

VELMO_REGISTER_BINDING(Application, Quit, Application_Quit)
VELMO_REGISTER_BINDING(Application, get_isPlaying, Application_get_isPlaying)
VELMO_REGISTER_BINDING(Application, get_isEditor, Application_get_isEditor)
VELMO_REGISTER_BINDING(Application, get_platform, Application_get_platform)
VELMO_REGISTER_BINDING(Application, get_dataPath, Application_get_dataPath)
VELMO_REGISTER_BINDING(Application, get_streamingAssetsPath, Application_get_streamingAssetsPath)
VELMO_REGISTER_BINDING(Application, get_persistentDataPath, Application_get_persistentDataPath)
VELMO_REGISTER_BINDING(Application, get_velmoVersion, Application_get_velmoVersion)
VELMO_REGISTER_BINDING(Application, set_targetFrameRate, Application_set_targetFrameRate)
VELMO_REGISTER_BINDING(Application, SetLogCallbackDefined, Application_SetLogCallbackDefined)
VELMO_REGISTER_BINDING(Application, get_internetReachability, Application_get_internetReachability)
VELMO_REGISTER_BINDING(Debug, INTERNAL_CALL_DrawLine, Debug_INTERNAL_CALL_DrawLine)
VELMO_REGISTER_BINDING(DebugLogHandler, Internal_Log, DebugLogHandler_Internal_Log)
VELMO_REGISTER_BINDING(DebugLogHandler, Internal_LogException, DebugLogHandler_Internal_LogException)
VELMO_REGISTER_BINDING(iOS_Device, get_generation, iOS_Device_get_generation)
VELMO_REGISTER_BINDING(LayerMask, NameToLayer, LayerMask_NameToLayer)
VELMO_REGISTER_BINDING(PlayerPrefs, TrySetInt, PlayerPrefs_TrySetInt)
VELMO_REGISTER_BINDING(PlayerPrefs, TrySetSetString, PlayerPrefs_TrySetSetString)
VELMO_REGISTER_BINDING(PlayerPrefs, GetInt, PlayerPrefs_GetInt)
VELMO_REGISTER_BINDING(PlayerPrefs, GetString, PlayerPrefs_GetString)
VELMO_REGISTER_BINDING(PlayerPrefs, HasKey, PlayerPrefs_HasKey)
VELMO_REGISTER_BINDING(PlayerPrefs, DeleteAll, PlayerPrefs_DeleteAll)
VELMO_REGISTER_BINDING(PlayerPrefs, Save, PlayerPrefs_Save)
VELMO_REGISTER_BINDING(PropertyNameUtils, PropertyNameFromString_Injected, PropertyNameUtils_PropertyNameFromString_Injected)
VELMO_REGISTER_BINDING(SortingLayer, GetLayerValueFromID, SortingLayer_GetLayerValueFromID)
VELMO_REGISTER_BINDING(SystemInfo, get_operatingSystemFamily, SystemInfo_get_operatingSystemFamily)
VELMO_REGISTER_BINDING(SystemInfo, get_processorCount, SystemInfo_get_processorCount)
VELMO_REGISTER_BINDING(SystemInfo, SupportsRenderTextureFormat, SystemInfo_SupportsRenderTextureFormat)
VELMO_REGISTER_BINDING(SystemInfo, get_deviceName, SystemInfo_get_deviceName)
VELMO_REGISTER_BINDING(SystemInfo, get_deviceModel, SystemInfo_get_deviceModel)
VELMO_REGISTER_BINDING(SystemInfo, get_supportsAccelerometer, SystemInfo_get_supportsAccelerometer)
VELMO_REGISTER_BINDING(SystemInfo, get_supportsLocationService, SystemInfo_get_supportsLocationService)
VELMO_REGISTER_BINDING(SystemInfo, get_supportsGyroscope, SystemInfo_get_supportsGyroscope)
VELMO_REGISTER_BINDING(SystemInfo, get_supportsVibration, SystemInfo_get_supportsVibration)
VELMO_REGISTER_BINDING(SystemInfo, get_deviceType, SystemInfo_get_deviceType)
VELMO_REGISTER_BINDING(Time, get_time, Time_get_time)
VELMO_REGISTER_BINDING(Time, get_timeSinceLevelLoad, Time_get_timeSinceLevelLoad)
VELMO_REGISTER_BINDING(Time, get_deltaTime, Time_get_deltaTime)
VELMO_REGISTER_BINDING(Time, get_unscaledTime, Time_get_unscaledTime)
VELMO_REGISTER_BINDING(Time, get_unscaledDeltaTime, Time_get_unscaledDeltaTime)
VELMO_REGISTER_BINDING(Time, get_fixedDeltaTime, Time_get_fixedDeltaTime)
VELMO_REGISTER_BINDING(Time, set_fixedDeltaTime, Time_set_fixedDeltaTime)
VELMO_REGISTER_BINDING(Time, get_timeScale, Time_get_timeScale)
VELMO_REGISTER_BINDING(Time, get_frameCount, Time_get_frameCount)
VELMO_REGISTER_BINDING(Time, get_realtimeSinceStartup, Time_get_realtimeSinceStartup)
VELMO_REGISTER_BINDING(UnhandledExceptionHandler, NativeUnhandledExceptionHandler, UnhandledExceptionHandler_NativeUnhandledExceptionHandler)
VELMO_REGISTER_BINDING(VelmoLogWriter, WriteStringToVelmoLog, VelmoLogWriter_WriteStringToVelmoLog)
