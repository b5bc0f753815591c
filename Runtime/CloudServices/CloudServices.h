#pragma once
// The cloud user id: an anonymous id per installation, shared with the
// engine's analytics data. Once known it is kept for the process; it comes
// from the preferences ("velmo.cloud_userid"), else from the analytics
// "values" file of the caches folder, else a new random GUID. Every
// failure ends in an empty text; nothing is logged.

#include "Runtime/Containers/String.h"

extern const char* const kCloudUserIdKey;
// The all-zero id counts as no id.
extern const char* const kNoCloudUserId;

class CloudServices
{
public:
    core::string GetUserId();
    const core::string& GetCachedUserId() const { return cachedUserId; }

private:
    core::string cachedUserId;
};

// The process-wide record: this build makes none (the manager slot that
// would make it stays empty), so it is null unless a caller installs one.
CloudServices* GetCloudServicesPtr();
void SetCloudServices(CloudServices* services);
// The record's id, empty without a record.
core::string GetCloudUserId();

// The analytics values file's id: the current location, then the older one.
core::string ReadAnalyticsUserId();
// The text between "\"userid\":\"" and the next double quote; empty without
// either.
core::string ExtractAnalyticsUserId(const char* text, size_t size);
// The values file of a location: "%s/Velmo/%s/Analytics" (or, older,
// "%s/Velmo/%s/Cloud/Analytics") joined with "values".
core::string AnalyticsValuesPath(const core::string& caches, const core::string& project, bool older);
