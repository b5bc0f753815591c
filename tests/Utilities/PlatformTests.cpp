/*
 * Tests device queries, a semaphore, the screen manager and the bridge that links engine and host
 * through two tables of functions. The bridge tests fill a ShellInterface and an
 * EngineBridgeAccessors with lambdas that count calls or return fixed values, then call the bridge
 * and look at what was recorded. Both tables outlast a test, so each test that installs them puts
 * default ones back at its end; the checks made with nothing installed depend on that.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Runtime/Utilities/PlatformBridge.h"
#include "Runtime/Utilities/PlatformDevice.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"

TEST(PlatformDevice, QueriesAnswerFromThisMachine)
{
    struct Case { const char* text; int number; };
    // The number is major * 10000 + minor * 100 + patch: 11.2 gives 110000 + 200 = 110200. Absent
    // parts count as 0, and a tail such as "-18-amd64" or a newline is ignored. Text without a
    // number at its start gives 0.
    const Case cases[] = {{"11.2", 110200}, {"6.1.0-18-amd64", 60100}, {"17.4.1\n", 170401}, {"5", 50000},
                          {"", 0}, {"beta", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ParseOSVersionNumber(c.text), c.number) << c.text;
    // The real values differ from machine to machine, so the test checks that the queries agree
    // with each other.
    EXPECT_GT(GetOSVersionNumber(), 0);
    EXPECT_EQ(GetOSVersionNumber(), ParseOSVersionNumber(GetSystemVersion()));

    // The budget isn't a fixed share of the memory: 2900 and 4096 both give 1024. An unknown size
    // of 0 stays 0.
    EXPECT_EQ(MemoryBudgetFromPhysicalMB(2900), 1024);
    EXPECT_EQ(MemoryBudgetFromPhysicalMB(4096), 1024);
    EXPECT_EQ(MemoryBudgetFromPhysicalMB(0), 0);
    EXPECT_GT(GetPhysicalMemoryMB(), 0);
    EXPECT_EQ(GetMemoryBudgetMB(), MemoryBudgetFromPhysicalMB(GetPhysicalMemoryMB()));
    EXPECT_GE(GetProcessorCount(), 1);
    EXPECT_FALSE(IsDeviceIPhone());
}

TEST(PlatformDevice, SemaphoreSignalsAcrossThreads)
{
    PlatformSemaphore s;
    s.Create();
    ASSERT_TRUE(s.IsCreated());
    std::atomic<bool> woke{false};
    std::thread t([&] {
        s.WaitForSignal();
        woke = true;
    });
    // The signal may come before the thread starts to wait. The semaphore has to remember it, or
    // the join would hang on some runs.
    s.Signal();
    t.join();
    EXPECT_TRUE(woke);
    s.Reset();
    EXPECT_TRUE(s.IsCreated());
    s.Destroy();
    EXPECT_FALSE(s.IsCreated());
}

TEST(ScreenManagerIPhone, OrientationCorrectionAndRequestedResolution)
{
    ScreenManagerIPhone m;
    // The size decides between portrait and landscape: 1024 is wider than 768, so the portrait
    // passed in is corrected to landscape left. In the same way 768 by 1024 turns landscape right
    // into portrait. The corrected value is both returned and stored.
    EXPECT_EQ(m.SetScreenSizeAndOrientation(1024, 768, kPortrait), kLandscapeLeft);
    EXPECT_EQ(m.GetScreenOrientation(), kLandscapeLeft);
    EXPECT_EQ(m.SetScreenSizeAndOrientation(768, 1024, kLandscapeRight), kPortrait);
    EXPECT_EQ(m.GetWidth(), 768);
    EXPECT_EQ(m.GetHeight(), 1024);

    // The screen is in portrait at this point, so the request is swapped to 1080 by 1920.
    m.RequestResolution(1920, 1080, true, 60);
    EXPECT_EQ(m.GetRequestedWidth(), 1080);
    EXPECT_EQ(m.GetRequestedHeight(), 1920);
    // A screen size reported later doesn't replace the request: width and height are 1080 and
    // 1920, not 750 and 1334.
    m.SetScreenSizeAndOrientation(750, 1334, kPortrait);
    EXPECT_EQ(m.GetWidth(), 1080);
    EXPECT_EQ(m.GetHeight(), 1920);
    Resolution r = m.GetCurrentResolution();
    EXPECT_EQ(r.width, 1080);
    EXPECT_EQ(r.refreshRate, 60);

    m.RequestOrientation(kAutoRotation);
    EXPECT_TRUE(m.IsAutoRotation());
    EXPECT_EQ(m.GetEffectiveOrientation(), kAutoRotation);
    m.RequestOrientation(kLandscapeLeft);
    EXPECT_FALSE(m.IsAutoRotation());
    // Asking for landscape swaps the requested size back, so the width is 1920 again.
    EXPECT_EQ(m.GetRequestedWidth(), 1920);

    EXPECT_EQ(m.SetScreenSizeAndOrientation(10, 10, kScreenOrientationUnknown), 0);
    EXPECT_TRUE(m.SetResolutionImmediate(1, 1, true, 60));
}

TEST(ScreenManagerIPhone, SetScreenOrientationOnlyPrints)
{
    ScreenManagerIPhone m;
    m.SetScreenSizeAndOrientation(768, 1024, kPortrait);
    testing::internal::CaptureStdout();
    // Both streams are captured and joined, so it doesn't matter which of them gets the message.
    testing::internal::CaptureStderr();
    m.SetScreenOrientation(kLandscapeLeft);
    std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("DO NOT CALL ScreenManagerIPhone::SetScreenOrientation"), std::string::npos);
    EXPECT_EQ(m.GetScreenOrientation(), kPortrait);
}

namespace
{
// The lambdas below capture nothing and leave their results in these variables. Each callback that
// counts has its own slot in s_Calls.
int s_Calls[8];
bool s_SleepAllowed = true;
FrameStatistics s_Presented;
} // namespace

TEST(PlatformBridge, ShellEntriesAndPendingFlags)
{
    ScreenManagerIPhone m;
    // Nothing installed: queries answer with their defaults.
    EXPECT_EQ(m.GetScreenTimeout(), 15);
    EXPECT_EQ(m.GetDPI(), 0.0f);
    EXPECT_FALSE(IsKeyboardActive());
    // Both start at 5 so that a sum of 0 shows that the call writes its outputs even without a
    // shell.
    int start = 5, length = 5;
    GetKeyboardSelection(start, length);
    EXPECT_EQ(start + length, 0);
    PresentFrameWithStats();

    ShellInterface shell;
    shell.isScreenSleepAllowed = [] { return s_SleepAllowed; };
    shell.setScreenSleepAllowed = [](bool allowed) { s_SleepAllowed = allowed; };
    shell.refreshEnabledOrientations = [] { ++s_Calls[0]; };
    shell.keyboardShow = [] { ++s_Calls[1]; };
    shell.keyboardOpen = [](int, bool, bool, bool, bool, const char*, const char*) { ++s_Calls[2]; };
    shell.keyboardStatus = [] { return 2; };
    shell.notifyHideHomeButtonChange = [] { ++s_Calls[3]; };
    shell.notifyPresent = [](const FrameStatistics& s) { s_Presented = s; };
    SetShellInterface(shell);

    EngineBridgeAccessors accessors;
    accessors.markCamerasForScreenChange = [] { ++s_Calls[4]; };
    // Pause adds 1 and resume adds 10, so one slot can show both: the 11 expected later stands for
    // one of each.
    accessors.sendApplicationPause = [](bool paused) { s_Calls[5] += paused ? 1 : 10; };
    accessors.getGfxDeviceFrameStats = [](FrameStatistics& out) {
        out.drawCalls = 12;
        return true;
    };
    SetEngineBridgeAccessors(accessors);

    // The shell keeps a single bool and no number of seconds. So -1 can be read back, but 30
    // returns as the default 15.
    m.SetScreenTimeout(-1);
    EXPECT_EQ(m.GetScreenTimeout(), -1);
    m.SetScreenTimeout(30);
    EXPECT_EQ(m.GetScreenTimeout(), 15);
    m.SetAllowedAutorotation(kAutorotateLandscapeLeft, true);
    EXPECT_EQ(m.GetAllowedOrientations(), kAutorotateLandscapeLeft);
    EXPECT_EQ(s_Calls[0], 1);
    m.SetScreenSize(640, 480);
    EXPECT_EQ(s_Calls[4], 1);

    {
        // The inner scope ends the keyboard object before the syncs below, and its request to be
        // shown outlives it.
        KeyboardOnScreen keyboard(core::string("text"), 1, true, false, false, false, core::string("hint"));
        EXPECT_EQ(s_Calls[2], 1);
        EXPECT_EQ(s_Calls[1], 0); // shown by the next sync
        // The lambda's status of 2 has to read as both done and canceled.
        EXPECT_TRUE(IsKeyboardDone());
        EXPECT_TRUE(WasKeyboardCanceled());
    }
    NotifyHideHomeButtonChanged();
    // The first sync delivers the pending requests and clears them. The second finds none, so both
    // counters stay at 1.
    SyncPlatformUIState();
    SyncPlatformUIState();
    EXPECT_EQ(s_Calls[1], 1);
    EXPECT_EQ(s_Calls[3], 1);

    NotifyApplicationPause();
    EXPECT_TRUE(IsApplicationPausePending());
    NotifyApplicationResume();
    // The resume doesn't cancel the pause that came before it: the first call delivers both, and
    // the second has nothing left to send.
    ProcessPendingNotifications();
    ProcessPendingNotifications();
    EXPECT_EQ(s_Calls[5], 11);
    EXPECT_FALSE(IsApplicationPausePending());

    PresentFrameWithStats();
    // The 12 has gone the whole way, from the accessor that fills the statistics to the shell
    // callback that receives them.
    EXPECT_EQ(s_Presented.drawCalls, 12);

    SetShellInterface(ShellInterface());
    SetEngineBridgeAccessors(EngineBridgeAccessors());
}

namespace
{
// Only the addresses of these tokens matter; they stand for contexts and a program, and their
// contents aren't used.
int s_MainContextToken;
int s_DisplayContextToken;
void* s_Current = nullptr;
int s_ProgramsMade = 0;
bool s_LastSRGB = false;
int s_ProgramToken;
} // namespace

TEST(PlatformBridge, GraphicsContextsAndBlitProgram)
{
    EXPECT_FALSE(InitializeContextBridge());
    EXPECT_EQ(GetSystemSurfaceBlitProgram(), nullptr);

    ShellInterface shell;
    shell.getMainRenderingContext = [] { return static_cast<void*>(&s_MainContextToken); };
    // Null here makes the bridge fall back on getDisplayManagerContext, which the checks of the
    // current context rely on.
    shell.getMainDisplaySurfaceContext = []() -> void* { return nullptr; };
    shell.getDisplayManagerContext = [] { return static_cast<void*>(&s_DisplayContextToken); };
    shell.setCurrentRenderingContext = [](void* c) { s_Current = c; };
    shell.getCurrentRenderingContext = [] { return s_Current; };
    SetShellInterface(shell);
    EngineBridgeAccessors accessors;
    accessors.createSystemSurfaceBlitProgram = [](bool srgb) {
        ++s_ProgramsMade;
        s_LastSRGB = srgb;
        return static_cast<void*>(&s_ProgramToken);
    };
    // Counting down makes s_ProgramsMade the number of programs alive, not of those ever made.
    accessors.destroySystemSurfaceBlitProgram = [](void*) { --s_ProgramsMade; };
    accessors.getActiveColorSpace = [] { return 1; };
    accessors.wantsSRGBSurfaceBlit = [] { return true; };
    SetEngineBridgeAccessors(accessors);

    EXPECT_TRUE(InitializeContextBridge());
    EXPECT_EQ(GetMainContext(), &s_MainContextToken);
    EXPECT_EQ(GetCurrentContext(), &s_DisplayContextToken); // the display has no context of its own
    DeactivateContext();
    EXPECT_EQ(GetCurrentContext(), nullptr);
    ActivateMainContext();
    EXPECT_EQ(GetCurrentContext(), &s_DisplayContextToken);

    EXPECT_EQ(GetSystemSurfaceBlitProgram(), &s_ProgramToken);
    // A second request has to return the program already made, so the count stays at 1.
    EXPECT_EQ(GetSystemSurfaceBlitProgram(), &s_ProgramToken);
    EXPECT_EQ(s_ProgramsMade, 1);
    EXPECT_TRUE(s_LastSRGB);
    ReleaseSystemSurfaceBlitProgram();
    EXPECT_EQ(s_ProgramsMade, 0);

    SetShellInterface(ShellInterface());
    SetEngineBridgeAccessors(EngineBridgeAccessors());
    // Run again with the default tables in place, so that the setup no longer rests on the tokens
    // above.
    InitializeContextBridge();
}

TEST(ScreenManagerIPhone, PendingRequestsAndReapply)
{
    ScreenManagerIPhone m;
    // A width of -1 means that no request is pending. It returns below once the request has been
    // applied.
    EXPECT_EQ(m.GetPendingRequest().width, -1);
    m.SetScreenSizeAndOrientation(800, 600, kLandscapeLeft);
    // Turns the present size into a new request. No refresh rate was ever asked for, and 60 is
    // filled in.
    m.ReapplyResolution();
    EXPECT_EQ(m.GetPendingRequest().width, 800);
    EXPECT_EQ(m.GetPendingRequest().height, 600);
    EXPECT_EQ(m.GetPendingRequest().refreshRate, 60);
    EXPECT_FALSE(m.GetPendingFullscreen());

    EXPECT_TRUE(m.ApplyRequestedResolution());
    EXPECT_EQ(m.GetPendingRequest().width, -1);

    dynamic_array<Resolution> list;
    // The entry goes in first so that an empty list afterwards shows that GetResolutions clears
    // what it is given.
    list.push_back(Resolution{1, 2, 3});
    m.GetResolutions(list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(m.GetAllowedOrientations(), 0u);
}
