#include "Runtime/CloudServices/CloudServices.h"

#include <cstring>

#include "Runtime/Files/DataFolders.h"
#include "Runtime/Misc/PlayerPrefs.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

const char* const kCloudUserIdKey = "velmo.cloud_userid";
const char* const kNoCloudUserId = "00000000000000000000000000000000";

namespace
{
const char kUserIdKey[] = "\"userid\":\"";
CloudServices* s_CloudServices = nullptr;

// The whole file as text (empty for an empty file).
core::string ReadOpenedFile(FileAccessor& file)
{
    core::string text;
    const uint64_t size = file.Size();
    if (size != 0 && size <= SIZE_MAX)
    {
        text.resize(size_t(size));
        uint64_t read = 0;
        if (!file.Read(size, &text[0], &read))
            read = 0;
        text.resize(size_t(read));
    }
    file.Close();
    return text;
}
} // namespace

core::string CloudServices::GetUserId()
{
    if (!cachedUserId.empty())
        return cachedUserId;
    cachedUserId = PlayerPrefsGetString(kCloudUserIdKey, core::string());
    if (!cachedUserId.empty() && cachedUserId != kNoCloudUserId)
        return cachedUserId;
    cachedUserId = ReadAnalyticsUserId();
    if (!cachedUserId.empty())
    {
        // Taken over from the analytics data: stored, synchronised later.
        PlayerPrefsSetString(kCloudUserIdKey, cachedUserId);
        return cachedUserId;
    }
    GUID guid;
    GenerateGUID(guid);
    cachedUserId = GUIDToStringLowNibbleFirst(guid);
    PlayerPrefsSetString(kCloudUserIdKey, cachedUserId);
    PlayerPrefsSave();
    return cachedUserId;
}

CloudServices* GetCloudServicesPtr()
{
    return s_CloudServices;
}

void SetCloudServices(CloudServices* services)
{
    s_CloudServices = services;
}

core::string GetCloudUserId()
{
    return s_CloudServices ? s_CloudServices->GetUserId() : core::string();
}

core::string AnalyticsValuesPath(const core::string& caches, const core::string& project, bool older)
{
    const char* format = older ? "%s/Velmo/%s/Cloud/Analytics" : "%s/Velmo/%s/Analytics";
    return JoinPath(FormatString(format, caches.c_str(), project.c_str()), "values");
}

core::string ExtractAnalyticsUserId(const char* text, size_t size)
{
    const size_t keyLength = sizeof(kUserIdKey) - 1;
    const char* end = text + size;
    for (const char* at = text; size >= keyLength && at <= end - keyLength; ++at)
    {
        if (memcmp(at, kUserIdKey, keyLength) != 0)
            continue;
        const char* start = at + keyLength;
        const void* quote = memchr(start, '"', size_t(end - start));
        if (!quote)
            return core::string();
        return core::string(start, size_t(static_cast<const char*>(quote) - start));
    }
    return core::string();
}

core::string ReadAnalyticsUserId()
{
    const core::string caches = GetAppCachesPath();
    if (caches.empty())
        return core::string();
    PlayerSettings* settings = GetPlayerSettingsPtr();
    const core::string project = settings ? settings->cloudProjectId : core::string();
    // The older location only when the current one cannot be opened.
    FileAccessor file;
    if (!file.Open(AnalyticsValuesPath(caches, project, false).c_str(), 0) &&
        !file.Open(AnalyticsValuesPath(caches, project, true).c_str(), 0))
        return core::string();
    const core::string text = ReadOpenedFile(file);
    return ExtractAnalyticsUserId(text.c_str(), text.size());
}
