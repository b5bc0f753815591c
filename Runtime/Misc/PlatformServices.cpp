/*
 * Answers platform questions for the engine by combining state kept here with what the shell, the
 * screen manager and the player settings report. The clock is a stored start value plus an
 * optional virtual step and time, held in atomics; the display table, the installed query
 * functions and the gamut cache are plain variables without a lock. Shell functions are tested for
 * null before the call, so a missing one gives a neutral default. Display sizes and the active
 * colour gamut are fetched lazily: an update marks them stale, or a new frame number does, and the
 * next getter refreshes them.
 */
#include "Runtime/Misc/PlatformServices.h"

#include <atomic>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>
#include <cstring>
#include <ctime>

#include "Platform/Fonts/SystemFonts.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Utilities/PlatformBridge.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"

namespace
{
// The start value; a negative value means "not stored yet".
std::atomic<double> s_StartupUptime{ -1.0 };
// Read by every thread that asks the time (the graphics worker among them).
std::atomic<double> s_VirtualStep{0.0};
std::atomic<double> s_VirtualTime{0.0};

// `count` is the highest slot ever used plus one, not the number of connected displays: a display
// that leaves empties its slot without lowering it, so loops must skip null connections.
struct DisplayTable
{
    DisplayInfo entries[kMaxDisplays];
    int count = 0;
    bool changed = false;
};
DisplayTable s_Displays;
QueryDisplaySizesFunction s_QueryDisplaySizes = nullptr;
PlatformQueryFunction s_DisplayP3Screen = nullptr;
PlatformQueryFunction s_WideColorGamutSupport = nullptr;

double WallClockSinceStartup()
{
    const double now = GetSystemUptimeSeconds();
    double start = s_StartupUptime.load(std::memory_order_acquire);
    if (start < 0.0)
    {
        // Threads may race to store the start. The winner answers 0; for a loser the failed
        // exchange writes the winner's value into `expected`, so both measure from the same start.
        double expected = -1.0;
        if (s_StartupUptime.compare_exchange_strong(expected, now, std::memory_order_acq_rel))
            return 0.0;
        start = expected;
    }
    return now - start;
}
}

double GetSystemUptimeSeconds()
{
    timespec ts;
    // The fallback serves kernels without the boot-time clock; on Linux the monotonic clock does
    // not advance during suspend.
    if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0)
        clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void StartStartupClock()
{
    // Called for its side effect of storing the start. While the virtual clock runs, the
    // wall-clock path is not reached and nothing is stored.
    GetTimeSinceStartup();
}

double GetTimeSinceStartup()
{
    if (s_VirtualStep > 0.0)
        return s_VirtualTime;
    return WallClockSinceStartup();
}

void SetVirtualClockStep(double seconds)
{
    // Written as a negated comparison so that NaN, like zero and negative values, also switches
    // the virtual clock off.
    if (!(seconds > 0.0))
    {
        if (s_VirtualStep > 0.0)
        {
            // Continue the wall clock from the virtual time.
            const double now = GetSystemUptimeSeconds();
            // Moves the start back so that the next wall reading equals the virtual time: with an
            // uptime of 100 and a virtual time of 7.5 the start becomes 92.5, and 100 - 92.5 is
            // 7.5 again. This must happen before the step is zeroed, since the step decides which
            // clock readers use.
            s_StartupUptime.store(now - s_VirtualTime, std::memory_order_release);
        }
        s_VirtualStep = 0.0;
        return;
    }
    // Only the switch from wall to virtual seeds the time; changing the step of a running virtual
    // clock keeps the time reached. The start is tested first because WallClockSinceStartup would
    // otherwise store one as a side effect. The time is set before the step so that a reader who
    // sees the new step finds a seeded time.
    if (s_VirtualStep <= 0.0)
        s_VirtualTime = s_StartupUptime.load(std::memory_order_acquire) < 0.0 ? 0.0 : WallClockSinceStartup();
    s_VirtualStep = seconds;
}

double GetVirtualClockStep()
{
    return s_VirtualStep;
}

bool IsVirtualClockEnabled()
{
    return s_VirtualStep > 0.0;
}

void AdvanceVirtualClock()
{
    if (s_VirtualStep > 0.0)
        s_VirtualTime += s_VirtualStep;
}

void ResetStartupClock()
{
    s_StartupUptime.store(-1.0, std::memory_order_release);
    s_VirtualStep = 0.0;
    s_VirtualTime = 0.0;
}

void SetQueryDisplaySizesFunction(QueryDisplaySizesFunction function)
{
    s_QueryDisplaySizes = function;
}

// Slots are reused in place and never shifted, so a display keeps its index while it stays
// connected. With A, B, C in the table and A, C, D reported, B's slot 1 is emptied and given to D,
// while C stays at index 2.
void UpdateDisplayList(void* const* connections, int count)
{
    // A negative count or a null array is taken as an empty list, which disconnects every display.
    if (count < 0 || (count > 0 && connections == nullptr))
        count = 0;
    for (int i = 0; i < s_Displays.count; ++i)
    {
        DisplayInfo& entry = s_Displays.entries[i];
        if (entry.connection == nullptr)
            continue;
        bool present = false;
        for (int k = 0; k < count && !present; ++k)
            present = connections[k] == entry.connection;
        if (!present)
            entry = DisplayInfo();
    }
    for (int k = 0; k < count; ++k)
    {
        void* connection = connections[k];
        if (connection == nullptr)
            continue;
        // The whole table is searched before a slot is taken, because the connection may sit
        // behind an empty slot. A connection listed twice is found as known the second time.
        int freeIndex = -1;
        bool known = false;
        for (int i = 0; i < s_Displays.count; ++i)
        {
            if (s_Displays.entries[i].connection == connection)
                known = true;
            else if (freeIndex < 0 && s_Displays.entries[i].connection == nullptr)
                freeIndex = i;
        }
        if (known)
            continue;
        if (freeIndex < 0 && s_Displays.count < kMaxDisplays)
            freeIndex = s_Displays.count++;
        // With all eight slots occupied no index is found and the extra connection is dropped.
        if (freeIndex >= 0)
        {
            s_Displays.entries[freeIndex] = DisplayInfo();
            s_Displays.entries[freeIndex].connection = connection;
        }
    }
    // Displays that stayed are marked too, so their sizes are asked again at the next
    // GetDisplayInfo.
    for (int i = 0; i < s_Displays.count; ++i)
        s_Displays.entries[i].sizesFetched = false;
    s_Displays.changed = true;
    // The platform update of the next frame sends the list to the scripts.
    NotifyDisplaysChanged();
}

// The result points into the table itself: a later UpdateDisplayList or ClearDisplayTable changes
// the entry under the caller, so it should not be kept across them.
const DisplayInfo* GetDisplayInfo(int index)
{
    if (index < 0 || index >= s_Displays.count)
        return nullptr;
    DisplayInfo& entry = s_Displays.entries[index];
    if (entry.connection == nullptr)
        return nullptr;
    // Without an installed query the flag stays false and the sizes stay as they are, so a query
    // installed later is still used.
    if (!entry.sizesFetched && s_QueryDisplaySizes)
    {
        s_QueryDisplaySizes(entry.connection, &entry.renderingWidth, &entry.renderingHeight, &entry.systemWidth,
                            &entry.systemHeight);
        entry.sizesFetched = true;
    }
    return &entry;
}

int GetDisplayTableCount()
{
    return s_Displays.count;
}

// Only the sizes become stale; the list is not marked as changed, so this alone does not raise
// IsDisplayListChanged.
void DisplaySurfaceRecreated(void* connection)
{
    for (int i = 0; i < s_Displays.count; ++i)
        if (s_Displays.entries[i].connection == connection)
            s_Displays.entries[i].sizesFetched = false;
}

void* GetDisplayRenderingBuffersNone(void* display, void** colorBuffer, void** depthBuffer)
{
    if (colorBuffer)
        *colorBuffer = nullptr;
    if (depthBuffer)
        *depthBuffer = nullptr;
    return nullptr;
}

void SendDisplayListToScripts()
{
    // The managed display list lives in the scripting layer; it reads the
    // table through GetDisplayInfo.
    if (GetEngineBridgeAccessors().sendDisplayListToScripts)
        GetEngineBridgeAccessors().sendDisplayListToScripts();
    // The mark is cleared even when no accessor is installed, so the change is not sent later.
    s_Displays.changed = false;
}

bool IsDisplayListChanged()
{
    return s_Displays.changed;
}

void ClearDisplayTable()
{
    s_Displays = DisplayTable();
}

bool IsOrientationEnabled(int orientation)
{
    if (orientation < 1 || orientation > 4)
        return false;
    // Orientation n is bit n - 1 of the mask: orientation 3 tests bit value 4. The range check
    // above keeps the shift from going negative and answers false for autorotation, 5.
    return (GetScreenManager().GetAllowedOrientations() >> (orientation - 1) & 1u) != 0;
}

bool IsOrientationChangeRequested()
{
    return GetScreenManager().IsOrientationRequested();
}

bool IsAutorotationRequested()
{
    return GetScreenManager().IsAutoRotation();
}

void ClearOrientationChangeRequest()
{
    GetScreenManager().ClearOrientationRequest();
}

// Width and height are decided separately: a requested value of 0 or less falls back to the
// current one, and a null output is skipped.
void GetRequestedRenderingSize(int* width, int* height)
{
    ScreenManagerIPhone& screen = GetScreenManager();
    if (width)
        *width = screen.GetRequestedWidth() > 0 ? screen.GetRequestedWidth() : screen.GetWidth();
    if (height)
        *height = screen.GetRequestedHeight() > 0 ? screen.GetRequestedHeight() : screen.GetHeight();
}

int SetScreenSizeAndOrientation(int width, int height, int orientation)
{
    return GetScreenManager().SetScreenSizeAndOrientation(width, height, orientation);
}

void SetSafeArea(float x, float y, float width, float height)
{
    GetScreenManager().SetSafeArea(x, y, width, height);
}

int GetScreenOrientation()
{
    // A requested orientation is the one the shell turns the interface to.
    return GetScreenManager().GetEffectiveOrientation();
}

bool StringEquals(const core::string& a, const core::string& b)
{
    // Compares by length and bytes, so embedded zero bytes count; two empty strings are equal
    // without touching their buffers.
    return a.size() == b.size() && (a.size() == 0 || std::memcmp(a.c_str(), b.c_str(), a.size()) == 0);
}

core::string ConstructStringFromBuffer(const char* bytes, size_t length, MemLabelId label)
{
    core::string result(label);
    // A null buffer or a zero length gives an empty string that still carries the label.
    if (bytes && length)
        result.assign(bytes, length);
    return result;
}

void AsciiToLower(core::string& text)
{
    for (size_t i = 0; i < text.size(); ++i)
    {
        // The explicit range ignores the locale and leaves the bytes of multi-byte UTF-8
        // characters untouched.
        const char c = text[i];
        if (c >= 'A' && c <= 'Z')
            text[i] = static_cast<char>(c - 'A' + 'a');
    }
}

namespace
{
bool IsCarrierInterface(const char* name)
{
    static const char* const kPrefixes[] = { "wwan", "wwp", "rmnet", "ppp" };
    for (const char* prefix : kPrefixes)
        if (std::strncmp(name, prefix, std::strlen(prefix)) == 0)
            return true;
    return false;
}
}

int GetInternetReachability()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return 0;
    bool local = false, carrier = false;
    for (const ifaddrs* i = list; i; i = i->ifa_next)
    {
        // getifaddrs lists one node per address, and `ifa_addr` may be null. The family filter
        // drops link-layer entries, which exist even for an interface without an IP address.
        if (!i->ifa_addr || !i->ifa_name || (i->ifa_addr->sa_family != AF_INET && i->ifa_addr->sa_family != AF_INET6))
            continue;
        const unsigned flags = i->ifa_flags;
        if ((flags & IFF_UP) == 0 || (flags & IFF_RUNNING) == 0 || (flags & IFF_LOOPBACK) != 0)
            continue;
        if (IsCarrierInterface(i->ifa_name))
            carrier = true;
        else
            local = true;
    }
    freeifaddrs(list);
    // A local link wins over a carrier link when both are up.
    return local ? 2 : carrier ? 1 : 0;
}

bool IsScreenSleepAllowed()
{
    const ShellInterface& shell = GetShellInterface();
    return shell.isScreenSleepAllowed ? shell.isScreenSleepAllowed() : true;
}

void SetScreenSleepAllowed(bool allowed)
{
    const ShellInterface& shell = GetShellInterface();
    if (shell.setScreenSleepAllowed)
        shell.setScreenSleepAllowed(allowed);
}

namespace
{
core::string ShellString(const char* (*query)())
{
    const char* text = query ? query() : nullptr;
    return text ? core::string(text) : core::string();
}
}

core::string GetDeviceName() { return ShellString(GetShellInterface().getDeviceName); }
core::string GetDeviceVendorIdentifier() { return ShellString(GetShellInterface().getVendorIdentifier); }
core::string GetDocumentsFolderPath() { return ShellString(GetShellInterface().getDocumentsPath); }

int GetDeviceGeneration()
{
    const ShellInterface& shell = GetShellInterface();
    return shell.getDeviceGeneration ? shell.getDeviceGeneration() : 0;
}

int GetShellRenderingAPI()
{
    const ShellInterface& shell = GetShellInterface();
    return shell.getSelectedRenderingAPI ? shell.getSelectedRenderingAPI() : 0;
}

int GetShellRenderingAPIForInit() { return GetShellRenderingAPI(); }

const char* const* GetPlatformFallbackFontNames()
{
    // Static, so the returned pointer stays valid and callers can walk to the terminating null
    // without testing the list itself.
    static const char* const kNoFonts[] = { nullptr };
    const ShellInterface& shell = GetShellInterface();
    const char** list = shell.getFallbackFontList ? shell.getFallbackFontList() : nullptr;
    return list ? list : kNoFonts;
}

FontDescription FindSystemFont(const core::string& family, bool bold, int traits)
{
    // A family without an installed font leaves the match empty.
    FontDescription description;
    MatchSystemFont(family.c_str(), traits | (bold ? kSystemFontTraitBold : 0), description);
    return description;
}

// Bits 1 and 8 share one attribute, and removal depends on which bit changed. Clearing bit 1 alone
// (changed 1, new 0) returns true without calling the shell, while clearing bit 8 (changed 8, new
// 0) removes the attribute.
bool ApplyBackupExclusionFlag(const char* path, uint32_t changedFlags, uint32_t newFlags)
{
    const uint32_t kBackupBits = 1u | 8u;
    if ((changedFlags & kBackupBits) == 0)
        return true;
    if ((changedFlags & 8u) == 0 && (newFlags & kBackupBits) == 0)
        return true;
    const ShellInterface& shell = GetShellInterface();
    if (!shell.setNoBackupAttribute || !path)
        return false;
    return shell.setNoBackupAttribute(path, (newFlags & kBackupBits) != 0);
}

bool GetDisableDepthAndStencilBuffers()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings && settings->disableDepthAndStencilBuffers;
}

bool GetMetalFramebufferOnly()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings && settings->metalFramebufferOnly;
}

int GetAccelerometerFrequency()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings ? settings->accelerometerFrequency : 0;
}

bool IsLinearColorSpaceActive()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings && settings->GetActiveColorSpace() == 1;
}

namespace
{
QualityLevelQuery s_QualityLevel = nullptr;

bool CurrentQualityLevel(int& antiAliasing, float& fixedDPIFactor)
{
    // The outputs get defaults before the query runs, so they are set even when it is missing.
    antiAliasing = 0;
    fixedDPIFactor = 1.0f;
    return s_QualityLevel != nullptr && s_QualityLevel(antiAliasing, fixedDPIFactor);
}

// 1 without quality settings.
float FixedDPIFactor()
{
    int antiAliasing;
    float factor;
    return CurrentQualityLevel(antiAliasing, factor) ? factor : 1.0f;
}
} // namespace

void SetQualityLevelQuery(QualityLevelQuery query)
{
    s_QualityLevel = query;
}

int GetRequestedMSAASampleCount(int defaultSampleCount)
{
    int antiAliasing;
    float factor;
    if (!CurrentQualityLevel(antiAliasing, factor))
        return defaultSampleCount;
    // A setting of 8 gives 4 and a negative one gives 0; 3 passes through unchanged.
    return antiAliasing < 0 ? 0 : (antiAliasing > 4 ? 4 : antiAliasing);
}

void SetDisplayP3ScreenQuery(PlatformQueryFunction query)
{
    s_DisplayP3Screen = query;
}

void SetWideColorGamutSupportQuery(PlatformQueryFunction query)
{
    s_WideColorGamutSupport = query;
}

bool IsColorGamutSupported(int gamut)
{
    if (gamut == kColorGamutSRGB)
        return true;
    if (gamut != kColorGamutDisplayP3)
        return false;
    // Both queries must be installed and agree; the wide-colour query is not called when the
    // screen query says no.
    return s_DisplayP3Screen != nullptr && s_DisplayP3Screen() && s_WideColorGamutSupport != nullptr &&
           s_WideColorGamutSupport();
}

namespace
{
int FindActiveColorGamut()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return kColorGamutSRGB;
    // The order of the settings list is the preference order: with Display P3 before sRGB, P3 is
    // chosen where supported and sRGB elsewhere.
    for (size_t i = 0; i < settings->m_ColorGamuts.size(); ++i)
        if (IsColorGamutSupported(settings->m_ColorGamuts[i]))
            return settings->m_ColorGamuts[i];
    return kColorGamutSRGB;
}

// The display code asks several times a frame; the settings and the
// display are consulted once per time-manager frame. Without a time manager
// the key is the cache's initial one, so the answer is sRGB until the first
// frame counter exists.
struct ColorGamutCache
{
    int32_t frame = -1;
    int gamut = kColorGamutSRGB;
};
ColorGamutCache s_ColorGamutCache;
} // namespace

int GetActiveColorGamut()
{
    const TimeManager* time = GetTimeManagerPtr();
    const int32_t frame = time != nullptr ? time->GetFrameCount() : -1;
    // Any difference refreshes the cache, so a frame counter that restarts is handled too. A
    // settings or display change within a frame shows once the frame number changes.
    if (frame != s_ColorGamutCache.frame)
    {
        s_ColorGamutCache.frame = frame;
        s_ColorGamutCache.gamut = FindActiveColorGamut();
    }
    return s_ColorGamutCache.gamut;
}

bool IsDisplayP3ColorGamutActive()
{
    return GetActiveColorGamut() == kColorGamutDisplayP3;
}

float GetTargetDPIContentScale(float screenNativeScale)
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr || settings->resolutionScalingMode != 1 || settings->targetPixelDensity <= 0)
        return -1.0f;
    const float target = (float)settings->targetPixelDensity * FixedDPIFactor();
    const float dpi = GetScreenManager().GetDPI();
    // A density of 200 with factor 1 on a 400 DPI screen of native scale 3 gives 200 / 400 * 3 =
    // 1.5. A DPI of 0 fails the comparison, so the division is not reached.
    return dpi > target ? target / dpi * screenNativeScale : -1.0f;
}

bool DeferSystemGesturesTopEdge()
{
    return (GetDeferSystemGesturesMode() & 1u) != 0;
}

bool DeferSystemGesturesLeftEdge()
{
    return (GetDeferSystemGesturesMode() & 2u) != 0;
}

bool DeferSystemGesturesBottomEdge()
{
    return (GetDeferSystemGesturesMode() & 4u) != 0;
}

bool DeferSystemGesturesRightEdge()
{
    return (GetDeferSystemGesturesMode() & 8u) != 0;
}

namespace
{
    std::vector<LocalNotificationData>& StoredLocalNotifications()
    {
        // A function-local static is built on first use, so storing works even during static
        // initialisation. Entries are appended and not removed here; a later store may reallocate,
        // so references to single elements should not be kept.
        static std::vector<LocalNotificationData> notifications;
        return notifications;
    }
}

void StoreLaunchLocalNotification(const LocalNotificationData& notification)
{
    StoredLocalNotifications().push_back(notification);
}

const std::vector<LocalNotificationData>& GetStoredLocalNotifications()
{
    return StoredLocalNotifications();
}
