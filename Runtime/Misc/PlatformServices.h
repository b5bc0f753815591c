#pragma once
// Small services of the platform layer: the engine's start-up clock (real or
// virtual), the display table the shell fills, the display filter of the
// render loop, orientation queries answered from the screen manager, and a
// few engine-string helpers.

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Containers/String.h"

#include <map>
#include <string>
#include <vector>

// Clock. The first call of GetTimeSinceStartup stores the start and answers
// 0; later calls answer the seconds since then. Any thread may call it once
// the start is stored.
void StartStartupClock();
double GetTimeSinceStartup();
// Seconds since the kernel booted (monotonic, counts suspended time).
double GetSystemUptimeSeconds();

// Virtual clock: with a step above 0 the start-up clock no longer follows the
// wall clock; it stands still until AdvanceVirtualClock adds one step, which
// the time manager does once per frame. A run then repeats exactly. A step of
// 0 (the default) returns to the wall clock, continuing from the virtual time.
void SetVirtualClockStep(double seconds);
double GetVirtualClockStep();
bool IsVirtualClockEnabled();
void AdvanceVirtualClock();
// Back to a fresh process state: no start stored, wall clock (tests, restart).
void ResetStartupClock();

// Display table: up to 8 shell display connections (opaque pointers).
enum { kMaxDisplays = 8 };
struct DisplayInfo
{
    void* connection = nullptr;
    int renderingWidth = 0;
    int renderingHeight = 0;
    int systemWidth = 0;
    int systemHeight = 0;
    bool sizesFetched = false;
};

// How the table asks the shell for a display's sizes (installed by the shell).
typedef void (*QueryDisplaySizesFunction)(void* connection, int* renderingWidth, int* renderingHeight, int* systemWidth,
                                          int* systemHeight);
void SetQueryDisplaySizesFunction(QueryDisplaySizesFunction function);

// Empties entries whose connection left, places new connections into the
// first empty entry (or appends while fewer than 8), clears every
// sizes-fetched flag and marks the list as changed.
void UpdateDisplayList(void* const* connections, int count);
// The entry, or null for a negative index, one not below the count or an
// empty entry; the first query after a change fetches the sizes.
const DisplayInfo* GetDisplayInfo(int index);
int GetDisplayTableCount();
void DisplaySurfaceRecreated(void* connection);
// No per-display buffers on this platform: both outputs 0, result null.
void* GetDisplayRenderingBuffersNone(void* display, void** colorBuffer, void** depthBuffer);
// Sends a changed display list to the scripts (through the bridge's
// accessor, when scripting is present) and clears the change mark.
void SendDisplayListToScripts();
bool IsDisplayListChanged();
void ClearDisplayTable();

// True exactly when the argument is 0: only display 0 is drawn in the main loop.
inline bool IsNotFlag(int value) { return value == 0; }

// Orientation queries (codes 1 to 4; 5 = autorotation).
bool IsOrientationEnabled(int orientation);
// An orientation was requested (scripts, or the start orientation of the
// player settings), and whether the last request was autorotation (5).
bool IsOrientationChangeRequested();
bool IsAutorotationRequested();
void ClearOrientationChangeRequest();
void GetRequestedRenderingSize(int* width, int* height);
int SetScreenSizeAndOrientation(int width, int height, int orientation);
void SetSafeArea(float x, float y, float width, float height);
// The requested orientation while a request is raised, else the current one.
int GetScreenOrientation();

// Engine-string helpers.
bool StringEquals(const core::string& a, const core::string& b);
core::string ConstructStringFromBuffer(const char* bytes, size_t length, MemLabelId label);
// In place; only 'A' to 'Z' change.
void AsciiToLower(core::string& text);

// 0 not reachable, 1 through a carrier (mobile broadband) link only, 2
// through a local network: judged from the interfaces that are up, running
// and carry an address, loopback excluded. A failed query reads as 0.
int GetInternetReachability();

// The negation of the shell's idle-timer switch (true when the shell is not
// installed: the system may sleep).
bool IsScreenSleepAllowed();
void SetScreenSleepAllowed(bool allowed);

// Device facts of the shell as engine strings; empty without a shell or
// when the shell cannot tell (the vendor identifier when it is withheld).
// The system version, model and processor count are PlatformDevice.h's.
core::string GetDeviceName();
core::string GetDeviceVendorIdentifier();
// The shell's documents folder (the persistent data path); empty without a shell.
core::string GetDocumentsFolderPath();
// The device generation code of the shell's model string (0 unknown or no
// shell); the shell computes it once.
int GetDeviceGeneration();

// The rendering API the shell selected (0 none without a shell, 2 OpenGL ES
// 2, 3 OpenGL ES 3, 4 Metal): the first for the graphics device factory, the
// second for the engine's graphics start.
int GetShellRenderingAPI();
int GetShellRenderingAPIForInit();

// The shell's null-terminated list of fallback font names; without a shell
// a list holding only the terminating null.
const char* const* GetPlatformFallbackFontNames();

// The system's font for a family: the file and names of the installed font
// the system matches for it (bold added to the wished traits when `bold`;
// trait bits 1 italic, 2 bold). No font of the family: every text empty,
// both flags false. The callers that read it include
// Platform/Fonts/SystemFonts.h.
struct SystemFontMatch;
using FontDescription = SystemFontMatch;
FontDescription FindSystemFont(const core::string& family, bool bold, int traits);

// File-flag hook of the local file system: bit 1 and bit 8 of the flags ask
// for the backup exclusion. Nothing to do (true) unless `changedFlags`
// holds bit 1 or 8; then, when `changedFlags` holds bit 8 or `newFlags`
// holds bit 1 or 8, sets the shell's no-backup attribute when `newFlags`
// holds bit 1 or 8 and removes it otherwise, answering whether that
// succeeded (false without a shell); in the remaining case true.
bool ApplyBackupExclusionFlag(const char* path, uint32_t changedFlags, uint32_t newFlags);

// Player-settings queries of the shell (defaults when no settings are loaded).
bool GetDisableDepthAndStencilBuffers();
bool GetMetalFramebufferOnly();
int GetAccelerometerFrequency();
// The active colour space is linear (1).
bool IsLinearColorSpaceActive();
// The current quality level's anti-aliasing and fixed-DPI factor, asked of
// the quality settings (a layer above this one) through the query their
// owner installs at start-up; false when there are no quality settings.
typedef bool (*QualityLevelQuery)(int& antiAliasing, float& resolutionScalingFixedDPIFactor);
void SetQualityLevelQuery(QualityLevelQuery query);
// The current quality level's anti-aliasing clamped to 0..4;
// `defaultSampleCount` when there are no quality settings.
int GetRequestedMSAASampleCount(int defaultSampleCount);
// Colour gamuts: 0 sRGB, 3 Display P3. sRGB is always supported; Display P3
// when the shell reports a P3 screen and the graphics capabilities report
// wide-colour support (both asked through the queries installed below;
// without them, no).
enum { kColorGamutSRGB = 0, kColorGamutDisplayP3 = 3 };
bool IsColorGamutSupported(int gamut);
// The first entry of the player settings' colour gamuts that is supported;
// sRGB when none is or no settings are loaded. Looked up at most once per
// frame of the time manager (sRGB before there is one).
int GetActiveColorGamut();
bool IsDisplayP3ColorGamutActive();
typedef bool (*PlatformQueryFunction)();
void SetDisplayP3ScreenQuery(PlatformQueryFunction query);
void SetWideColorGamutSupportQuery(PlatformQueryFunction query);
// -1 unless the player settings scale to a fixed DPI (resolution scaling
// mode 1 with a target density above 0); then the target (the density times
// the quality level's fixed-DPI factor, 1 without quality settings) over the
// screen's DPI, times the screen's native scale, when the screen is denser
// than the target, else -1 (the shell keeps the native scale).
float GetTargetDPIContentScale(float screenNativeScale);
// The deferred system-gesture edges: bits 1, 2, 4, 8 of the deferred-edges
// value (GetDeferSystemGesturesMode of the platform bridge, which puts the
// script override before the player settings).
bool DeferSystemGesturesTopEdge();
bool DeferSystemGesturesLeftEdge();
bool DeferSystemGesturesBottomEdge();
bool DeferSystemGesturesRightEdge();
// A local notification as the shell receives it: its text and the
// dictionary it was scheduled with.
struct LocalNotificationData
{
    std::string alertBody;
    std::map<std::string, std::string> userInfo;
};
// Keeps a copy of a notification the app was launched with or received,
// for the local-notification API.
void StoreLaunchLocalNotification(const LocalNotificationData& notification);
const std::vector<LocalNotificationData>& GetStoredLocalNotifications();

// No module offers a pre-present hook on this platform.
inline bool PrePresentHookActive() { return false; }
inline void PrePresentHookRun() {}
