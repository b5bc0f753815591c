#include "Runtime/CloudServices/CrashReportIdentity.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Callbacks/ModuleCallbacks.h"
#include "Runtime/CloudServices/CloudServices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Misc/CrashInformation.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Utilities/GUID.h"

namespace
{
CrashReportMetadata s_Metadata;

void InitializeModule()
{
    GlobalCallbacks& callbacks = GetEngineCallbacks();
    callbacks.initializedEngineGraphics.Register(&CollectCrashReportRendererName);
    callbacks.crashReportIdentifiers.Register(&CollectCrashReportIdentifiers);
}

void CleanupModule()
{
    GlobalCallbacks& callbacks = GetEngineCallbacks();
    callbacks.initializedEngineGraphics.Unregister(&CollectCrashReportRendererName);
    callbacks.crashReportIdentifiers.Unregister(&CollectCrashReportIdentifiers);
    s_Metadata = CrashReportMetadata();
}

void NothingToDo() {}
} // namespace

core::string CrashReportGetRendererName()
{
    return GetGraphicsCaps()->rendererString;
}

core::string CrashReportGetBuildGUID()
{
    BuildSettings* build = GetBuildSettingsPtr();
    return build ? GUIDToStringLowNibbleFirst(build->buildGUID) : core::string();
}

core::string CrashReportGetDeviceVendorId(const CrashReportIdentityRecord* record)
{
    if (record && record->hideVendorId)
        return "unknown";
    return GetDeviceVendorIdentifier();
}

core::string CrashReportGetCloudUserId()
{
    if (!GetGameManager(kVelmoConnectSettings))
        return core::string();
    return GetCloudUserId();
}

const CrashReportMetadata& GetCrashReportMetadata()
{
    return s_Metadata;
}

void CollectCrashReportRendererName()
{
    s_Metadata.rendererName = CrashReportGetRendererName();
    SetCrashIdentityText(0, s_Metadata.rendererName.c_str());
}

void CollectCrashReportIdentifiers(const char*)
{
    s_Metadata.buildGUID = CrashReportGetBuildGUID();
    s_Metadata.cloudUserId = CrashReportGetCloudUserId();
    s_Metadata.deviceVendorId = CrashReportGetDeviceVendorId(nullptr);
    const core::string identity = "build=" + s_Metadata.buildGUID + " user=" + s_Metadata.cloudUserId +
                                  " device=" + s_Metadata.deviceVendorId;
    SetCrashIdentityText(1, identity.c_str());
}

void RegisterCloudServicesModule()
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    callbacks.initialize.Register(&InitializeModule);
    callbacks.reserved.Register(&NothingToDo);
    callbacks.cleanup.Register(&CleanupModule);
}
