#pragma once
// The identity values the crash-report metadata copies when engine events
// fire: the graphics device's name (after the graphics start), and the
// build's GUID, the device vendor id and the cloud user id (on an engine
// event that nothing in this build raises; tests raise it). Both steps copy
// their text into the crash information's identity slots.

#include "Runtime/Containers/String.h"

// Whether the device vendor id may be reported; this build makes none.
struct CrashReportIdentityRecord
{
    bool hideVendorId = false;
};

// What the metadata step has copied so far.
struct CrashReportMetadata
{
    core::string rendererName;
    core::string buildGUID;
    core::string cloudUserId;
    core::string deviceVendorId;
};

core::string CrashReportGetRendererName();
// The build settings' GUID, empty without build settings.
core::string CrashReportGetBuildGUID();
// "unknown" when the record hides it, else the device's vendor id.
core::string CrashReportGetDeviceVendorId(const CrashReportIdentityRecord* record);
// Empty while manager slot 21 holds no manager (always so in this build).
core::string CrashReportGetCloudUserId();

const CrashReportMetadata& GetCrashReportMetadata();
// The two metadata steps, registered by the module's start and removed at
// its clean-up.
void CollectCrashReportRendererName();
void CollectCrashReportIdentifiers(const char* unused);

// The module's registration (it hooks the steps into the engine's callbacks).
void RegisterCloudServicesModule();
