// The platform services the shell asks before it rebuilds its surfaces and
// turns its interface: colour gamut, fixed-DPI content scale,
// deferred gesture edges, and the orientation request; and the device facts,
// folders, rendering API and fonts the engine asks of the shell.
#include "tests/Support/Managers/ManagerTest.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

#include "Platform/Fonts/SystemFonts.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Misc/Startup/ShellInterface.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Utilities/PlatformBridge.h"
#include "Runtime/Utilities/PlatformDevice.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"
#include "tests/GfxDevice/TestGfxDevice.h"

namespace
{
bool s_P3Screen = false;
bool s_WideColorCaps = false;
bool P3Screen() { return s_P3Screen; }
bool WideColorCaps() { return s_WideColorCaps; }
float s_DPI = 0.0f;
float DeviceDPI() { return s_DPI; }
// The quality level the queries see; none when s_HasQuality is false.
bool s_HasQuality = false;
int s_AntiAliasing = 0;
float s_FixedDPIFactor = 1.0f;
bool QualityLevel(int& antiAliasing, float& fixedDPIFactor)
{
    antiAliasing = s_AntiAliasing;
    fixedDPIFactor = s_FixedDPIFactor;
    return s_HasQuality;
}
uint32_t s_DeferredEdges = 0;
uint32_t DeferredEdges() { return s_DeferredEdges; }

class PlatformQueriesTest : public ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        SetDisplayP3ScreenQuery(P3Screen);
        SetWideColorGamutSupportQuery(WideColorCaps);
        SetQualityLevelQuery(QualityLevel);
        s_HasQuality = false;
        s_AntiAliasing = 0;
        s_FixedDPIFactor = 1.0f;
    }
    void TearDown() override
    {
        SetDisplayP3ScreenQuery(nullptr);
        SetWideColorGamutSupportQuery(nullptr);
        SetQualityLevelQuery(nullptr);
        ManagerTest::TearDown();
    }

    PlayerSettings* MakePlayerSettings()
    {
        PlayerSettings* settings = static_cast<PlayerSettings*>(Object::Produce(
            TypeOf<PlayerSettings>(), TypeOf<PlayerSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        SetGameManager(kPlayerSettings, settings);
        return settings;
    }
};
}

TEST_F(PlatformQueriesTest, ActiveColorGamutIsTheFirstSupportedEntry)
{
    // No settings: sRGB.
    EXPECT_FALSE(IsDisplayP3ColorGamutActive());
    EXPECT_EQ(kColorGamutSRGB, GetActiveColorGamut());
    PlayerSettings* settings = MakePlayerSettings();
    struct Case
    {
        std::vector<int32_t> gamuts;
        bool p3Screen, wideColorCaps;
        int active;
    };
    const Case cases[] = {
        {{0}, true, true, 0},         // the default list
        {{3, 0}, true, true, 3},      // P3 first and supported
        {{3, 0}, false, true, 0},     // not a P3 screen
        {{3, 0}, true, false, 0},     // no wide-colour support
        {{3}, false, false, 0},       // nothing supported: sRGB
        {{7, 3}, true, true, 3},      // an unknown gamut is skipped
        {{}, true, true, 0},          // an empty list: sRGB
    };
    TimeManager* time = MakeTimeManager();
    for (const Case& c : cases)
    {
        settings->m_ColorGamuts.clear();
        for (int32_t gamut : c.gamuts)
            settings->m_ColorGamuts.push_back(gamut);
        s_P3Screen = c.p3Screen;
        s_WideColorCaps = c.wideColorCaps;
        time->Update();
        EXPECT_EQ(c.active, GetActiveColorGamut()) << c.gamuts.size() << " entries, first " << (c.gamuts.empty() ? -1 : c.gamuts[0]);
        EXPECT_EQ(c.active == kColorGamutDisplayP3, IsDisplayP3ColorGamutActive());
    }
    EXPECT_TRUE(IsColorGamutSupported(kColorGamutSRGB));

    // Read once a frame: a change within the frame shows in the next one.
    settings->m_ColorGamuts.clear();
    settings->m_ColorGamuts.push_back(kColorGamutDisplayP3);
    s_P3Screen = s_WideColorCaps = true;
    time->Update();
    EXPECT_EQ(kColorGamutDisplayP3, GetActiveColorGamut());
    s_P3Screen = false;
    EXPECT_EQ(kColorGamutDisplayP3, GetActiveColorGamut()) << "same frame";
    time->Update();
    EXPECT_EQ(kColorGamutSRGB, GetActiveColorGamut()) << "next frame";
    s_P3Screen = s_WideColorCaps = false;
}

TEST_F(PlatformQueriesTest, TargetDPIContentScaleOnlyForADenserScreenThanTheTarget)
{
    ShellInterface shell = GetShellInterface();
    ShellInterface withDPI = shell;
    withDPI.getDeviceDPI = DeviceDPI;
    SetShellInterface(withDPI);
    EXPECT_EQ(-1.0f, GetTargetDPIContentScale(2.0f)); // no settings
    PlayerSettings* settings = MakePlayerSettings();
    struct Case
    {
        int mode, density;
        float dpi;
        bool quality;
        float factor, expected;
    };
    const Case cases[] = {
        {0, 200, 400.0f, false, 1.0f, -1.0f}, // not scaling to a fixed DPI
        {1, 0, 400.0f, false, 1.0f, -1.0f},   // no target density
        {1, 200, 400.0f, false, 1.0f, 1.0f},  // half the density at native scale 2
        {1, 200, 200.0f, false, 1.0f, -1.0f}, // as dense as the target: native scale
        {1, 200, 100.0f, false, 1.0f, -1.0f},
        {1, 200, 400.0f, true, 0.5f, 0.5f},   // the quality level halves the target
        {1, 200, 400.0f, true, 2.0f, -1.0f},  // and here doubles it to the screen's
        {1, 200, 400.0f, false, 0.5f, 1.0f},  // no quality settings: factor 1
    };
    for (const Case& c : cases)
    {
        settings->resolutionScalingMode = c.mode;
        settings->targetPixelDensity = c.density;
        s_DPI = c.dpi;
        s_HasQuality = c.quality;
        s_FixedDPIFactor = c.factor;
        EXPECT_FLOAT_EQ(c.expected, GetTargetDPIContentScale(2.0f)) << c.mode << " " << c.density << " " << c.dpi << " " << c.factor;
    }
    SetShellInterface(shell);
}

TEST_F(PlatformQueriesTest, MSAASampleCountIsTheQualityLevelsAntiAliasingUpTo4)
{
    struct Case
    {
        bool quality;
        int antiAliasing, expected;
    };
    const Case cases[] = {
        {false, 8, 3}, // no quality settings: the shell's count
        {true, 0, 0}, {true, 1, 1}, {true, 2, 2}, {true, 4, 4}, {true, 8, 4}, {true, -1, 0},
    };
    for (const Case& c : cases)
    {
        s_HasQuality = c.quality;
        s_AntiAliasing = c.antiAliasing;
        EXPECT_EQ(c.expected, GetRequestedMSAASampleCount(3)) << c.quality << " " << c.antiAliasing;
    }
}

TEST_F(PlatformQueriesTest, DeferredGestureEdgesAreBitsOfTheDeferredValue)
{
    EngineBridgeAccessors saved = GetEngineBridgeAccessors();
    EngineBridgeAccessors accessors = saved;
    accessors.getDeferSystemGesturesMode = DeferredEdges;
    SetEngineBridgeAccessors(accessors);
    const uint32_t values[] = {0, 1, 2, 4, 8, 15, 5};
    for (uint32_t value : values)
    {
        s_DeferredEdges = value;
        EXPECT_EQ((value & 1) != 0, DeferSystemGesturesTopEdge()) << value;
        EXPECT_EQ((value & 2) != 0, DeferSystemGesturesLeftEdge()) << value;
        EXPECT_EQ((value & 4) != 0, DeferSystemGesturesBottomEdge()) << value;
        EXPECT_EQ((value & 8) != 0, DeferSystemGesturesRightEdge()) << value;
    }
    SetEngineBridgeAccessors(saved);
}

TEST_F(PlatformQueriesTest, TheShellReadsTheRequestedOrientation)
{
    ScreenManagerIPhone& screen = GetScreenManager();
    screen.SetScreenSizeAndOrientation(64, 48, 4);
    // A fixed request: the shell's getter answers it before the interface turns.
    screen.RequestOrientation(1);
    EXPECT_TRUE(IsOrientationChangeRequested());
    EXPECT_FALSE(IsAutorotationRequested());
    EXPECT_EQ(1, GetScreenOrientation());
    // Autorotation: the request reads as 5.
    screen.RequestOrientation(kAutoRotation);
    EXPECT_TRUE(IsOrientationChangeRequested());
    EXPECT_TRUE(IsAutorotationRequested());
    EXPECT_EQ(5, GetScreenOrientation());
    // Carried out: the flag is down and the current orientation answers.
    ClearOrientationChangeRequest();
    EXPECT_FALSE(IsOrientationChangeRequested());
    EXPECT_EQ(4, GetScreenOrientation());
}

namespace
{
// A shell that answers the device queries from these values; a null value
// stands for a fact the shell cannot tell.
struct FakeShellFacts
{
    const char* name = "bench-7";
    const char* version = "6.1.0-test";
    const char* model = "iPhone10,3";
    const char* vendor = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
    const char* documents = "/tmp/velmo-documents";
    int generation = 39;
    int api = 3;
    bool attributeResult = true;
    int attributeCalls = 0;
    bool lastExclude = false;
    std::string lastPath;
};
FakeShellFacts s_Facts;
const char* FakeName() { return s_Facts.name; }
const char* FakeVersion() { return s_Facts.version; }
const char* FakeModel() { return s_Facts.model; }
const char* FakeVendor() { return s_Facts.vendor; }
const char* FakeDocuments() { return s_Facts.documents; }
int FakeGeneration() { return s_Facts.generation; }
int FakeAPI() { return s_Facts.api; }
const char* s_FakeFonts[] = { "Font A", "Font B", nullptr };
const char** FakeFonts() { return s_FakeFonts; }
bool FakeSetNoBackup(const char* path, bool exclude)
{
    ++s_Facts.attributeCalls;
    s_Facts.lastPath = path;
    s_Facts.lastExclude = exclude;
    return s_Facts.attributeResult;
}

ShellInterface FakeDeviceShell()
{
    ShellInterface shell;
    shell.getDeviceName = FakeName;
    shell.getSystemVersion = FakeVersion;
    shell.getDeviceModel = FakeModel;
    shell.getVendorIdentifier = FakeVendor;
    shell.getDocumentsPath = FakeDocuments;
    shell.getDeviceGeneration = FakeGeneration;
    shell.getSelectedRenderingAPI = FakeAPI;
    shell.getFallbackFontList = FakeFonts;
    shell.setNoBackupAttribute = FakeSetNoBackup;
    return shell;
}

int CountFonts(const char* const* list)
{
    int n = 0;
    while (list[n])
        ++n;
    return n;
}

class DeviceQueriesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Saved = GetShellInterface();
        s_Facts = FakeShellFacts();
    }
    void TearDown() override { SetShellInterface(m_Saved); }
    ShellInterface m_Saved;
};
}

TEST_F(DeviceQueriesTest, DeviceFactsComeFromTheShellOrReadAsNone)
{
    struct Case
    {
        const char* what;
        bool shell;
        bool factsKnown;
    };
    const Case cases[] = {
        { "no shell", false, true },
        { "a shell that knows", true, true },
        { "a shell that cannot tell", true, false },
    };
    for (const Case& c : cases)
    {
        s_Facts = FakeShellFacts();
        if (!c.factsKnown)
            s_Facts.name = s_Facts.vendor = s_Facts.documents = s_Facts.version = s_Facts.model = nullptr;
        SetShellInterface(c.shell ? FakeDeviceShell() : ShellInterface());
        const bool fromShell = c.shell && c.factsKnown;
        EXPECT_EQ(fromShell ? "bench-7" : "", GetDeviceName()) << c.what;
        EXPECT_EQ(fromShell ? "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0" : "", GetDeviceVendorIdentifier()) << c.what;
        EXPECT_EQ(fromShell ? "/tmp/velmo-documents" : "", GetDocumentsFolderPath()) << c.what;
        EXPECT_EQ(c.shell ? 39 : 0, GetDeviceGeneration()) << c.what;
        EXPECT_EQ(c.shell ? 3 : 0, GetShellRenderingAPI()) << c.what;
        EXPECT_EQ(GetShellRenderingAPI(), GetShellRenderingAPIForInit()) << c.what;
        EXPECT_EQ(c.shell ? 2 : 0, CountFonts(GetPlatformFallbackFontNames())) << c.what;
        // The machine answers the version and the model when the shell does not.
        ASSERT_NE(nullptr, GetSystemVersion()) << c.what;
        if (fromShell)
        {
            EXPECT_STREQ("6.1.0-test", GetSystemVersion());
            EXPECT_EQ("iPhone10,3", GetDeviceModel());
        }
        else
        {
            EXPECT_STRNE("6.1.0-test", GetSystemVersion()) << c.what;
            EXPECT_NE("iPhone10,3", GetDeviceModel()) << c.what;
        }
    }
}

TEST_F(DeviceQueriesTest, BackupExclusionFollowsTheChangedAndNewFlags)
{
    enum Call { kNone, kSet, kRemove };
    struct Case
    {
        uint32_t changed, flags;
        Call call;
        bool result;
    };
    const Case cases[] = {
        { 0, 9, kNone, true },   // nothing changed
        { 2, 1, kNone, true },   // only an unrelated bit changed
        { 1, 1, kSet, true },
        { 1, 8, kSet, true },
        { 8, 8, kSet, true },
        { 8, 0, kRemove, true },
        { 9, 2, kRemove, true },
        { 1, 0, kNone, true },   // bit 1 cleared while bit 8 stays: nothing to do
    };
    SetShellInterface(FakeDeviceShell());
    for (const Case& c : cases)
    {
        s_Facts.attributeCalls = 0;
        EXPECT_EQ(c.result, ApplyBackupExclusionFlag("/tmp/f", c.changed, c.flags)) << c.changed << " " << c.flags;
        EXPECT_EQ(c.call == kNone ? 0 : 1, s_Facts.attributeCalls) << c.changed << " " << c.flags;
        if (c.call != kNone)
        {
            EXPECT_EQ(c.call == kSet, s_Facts.lastExclude) << c.changed << " " << c.flags;
            EXPECT_EQ("/tmp/f", s_Facts.lastPath);
        }
    }
    // A failed attribute call, a missing path and a missing shell fail.
    s_Facts.attributeResult = false;
    EXPECT_FALSE(ApplyBackupExclusionFlag("/tmp/f", 1, 1));
    EXPECT_FALSE(ApplyBackupExclusionFlag(nullptr, 1, 1));
    SetShellInterface(ShellInterface());
    EXPECT_FALSE(ApplyBackupExclusionFlag("/tmp/f", 8, 0));
    EXPECT_TRUE(ApplyBackupExclusionFlag("/tmp/f", 2, 0));
}

// The system's font for a family, with its file and style; a family no
// installed font has gives an empty description.
TEST(SystemFontQueries, FamiliesMatchTheirInstalledFontsOrNothing)
{
    const FontDescription regular = FindSystemFont(core::string("DejaVu Sans"), false, 0);
    ASSERT_FALSE(regular.filePath.empty()) << "the setup installs DejaVu Sans with its bold and oblique faces";
    EXPECT_EQ(core::string("DejaVu Sans"), regular.familyName);
    EXPECT_FALSE(regular.bold);
    EXPECT_FALSE(regular.italic);
    const FontDescription bold = FindSystemFont(core::string("dejavu sans"), true, 0);
    EXPECT_TRUE(bold.bold);
    EXPECT_NE(regular.filePath, bold.filePath);
    const FontDescription italic = FindSystemFont(core::string("DejaVu Sans"), false, 1);
    EXPECT_TRUE(italic.italic);

    for (const char* family : { "No Such Family Anywhere", "" })
    {
        const FontDescription none = FindSystemFont(core::string(family), true, 1);
        EXPECT_TRUE(none.filePath.empty()) << family;
        EXPECT_TRUE(none.familyName.empty()) << family;
        EXPECT_TRUE(none.fullName.empty() && none.styleName.empty()) << family;
        EXPECT_FALSE(none.bold || none.italic) << family;
    }
}

// The engine's wrappers around the shell's calls, all reading the one table
// the shell installs: without entries they answer their defaults, with them
// they pass the shell's answers on, and the next installation replaces every
// entry at once.
namespace
{
int s_Presents = 0;
int s_PresentedDrawCalls = -1;
int s_ScreenToken;
int s_NotifiedFrameRate = 0;
const char* ShellLanguage() { return "fr-CA"; }
}

TEST_F(DeviceQueriesTest, ShellWrappersAnswerDefaultsWithoutEntriesAndThePresentGoesToOneEntry)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const EngineBridgeAccessors savedAccessors = GetEngineBridgeAccessors();
    SetEngineBridgeAccessors(EngineBridgeAccessors());
    SetShellInterface(ShellInterface());
    char* cwd = getcwd(nullptr, 0);
    ASSERT_NE(nullptr, cwd);
    EXPECT_STREQ(cwd, GetBundlePath());
    free(cwd);
    EXPECT_EQ(1, GetDisplayCount());
    EXPECT_EQ(GetProcessorCount(), QueryProcessorCount());
    EXPECT_FALSE(MotionHasGyro());
    EXPECT_EQ(nullptr, GetMainDisplayEAGLContext());
    EXPECT_EQ(nullptr, GetLibraryPath());
    EXPECT_EQ(nullptr, GetCachesPath());
    EXPECT_EQ(nullptr, QueryPreferredLanguage());
    int width = 7, height = 9;
    GetDisplaySystemSize(&s_ScreenToken, &width, &height);
    GetDisplayRenderingSize(&s_ScreenToken, &width, &height);
    EXPECT_EQ(7, width);
    EXPECT_EQ(9, height);
    NotifyPresent(FrameStatistics());
    PresentFrameWithStats();
    EXPECT_EXIT(ShellQuitApplication(), ::testing::ExitedWithCode(0), "");

    // Entries that once sat in separate tables arrive with one installation.
    ShellInterface shell = FakeDeviceShell();
    shell.notifyPresent = [](const FrameStatistics& stats) {
        ++s_Presents;
        s_PresentedDrawCalls = stats.drawCalls;
    };
    shell.getDisplayCount = [] { return 3; };
    shell.getDisplaySystemSize = [](void* screen, int* w, int* h) {
        *w = screen == &s_ScreenToken ? 1170 : 0;
        *h = 2532;
    };
    shell.queryPreferredLanguage = ShellLanguage;
    shell.queryProcessorCount = [] { return 6; };
    shell.notifyFramerateChange = [](int rate) { s_NotifiedFrameRate = rate; };
    SetShellInterface(shell);
    const int savedRate = GetTargetFrameRate();
    InstallShellNotifications(); // the player's start-up step
    SetTargetFrameRate(45); // scripts change the rate: the shell hears of it
    EXPECT_EQ(45, s_NotifiedFrameRate);
    SetTargetFrameRate(savedRate);
    EXPECT_EQ(3, GetDisplayCount());
    EXPECT_EQ(6, QueryProcessorCount());
    EXPECT_STREQ("fr-CA", QueryPreferredLanguage());
    EXPECT_EQ("bench-7", GetDeviceName());
    GetDisplaySystemSize(&s_ScreenToken, &width, &height);
    EXPECT_EQ(1170, width);
    EXPECT_EQ(2532, height);
    FrameStatistics stats;
    stats.drawCalls = 41;
    NotifyPresent(stats);
    EXPECT_EQ(41, s_PresentedDrawCalls);
    PresentFrameWithStats(); // no device counters here: zeros
    EXPECT_EQ(0, s_PresentedDrawCalls);
    EXPECT_EQ(2, s_Presents);

    ShellInterface later;
    later.getDisplayCount = [] { return 2; };
    SetShellInterface(later);
    EXPECT_EQ(2, GetDisplayCount());
    EXPECT_EQ("", GetDeviceName());
    EXPECT_EQ(nullptr, QueryPreferredLanguage());
    NotifyPresent(stats);
    EXPECT_EQ(2, s_Presents);
    SetEngineBridgeAccessors(savedAccessors);
}

namespace
{
// A backend whose present takes a while, as a real one waiting for its
// drawable does; the shell's release must not run during it.
std::atomic<bool> s_Presenting{false};
std::atomic<bool> s_Presented{false};
bool s_ReleaseSawPresent = false;
bool s_ReleaseOnDeviceThread = false;
class SlowPresentDevice : public TestGfxDevice
{
public:
    void PresentFrame() override
    {
        s_Presenting = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        s_Presented = true;
    }
};
} // namespace

TEST(ShellSurfaceRelease, WaitsForTheWorkersQueuedPresentAndRunsAsTheDeviceThread)
{
    const ShellInterface savedShell = GetShellInterface();
    GfxDevice* savedDevice = GetGfxDeviceUnchecked();
    GfxDevice* savedReal = GetRealGfxDeviceUnchecked();
    const ThreadId savedThread = GetRealGfxDeviceThread();
    ShellInterface shell;
    shell.releaseDisplaysEngineSurfaces = [] {
        s_ReleaseSawPresent = s_Presented;
        s_ReleaseOnDeviceThread = IsRealGfxDeviceThread();
    };
    SetShellInterface(shell);
    SlowPresentDevice* backend = VELMO_NEW(SlowPresentDevice, kMemGfxDevice);
    GfxDeviceClient* client = CreateGfxDeviceClientWithBackend(backend, true);
    SetGfxDevice(client);
    client->PresentFrame();
    while (!s_Presenting)
        std::this_thread::yield();
    ReleaseDisplaysEngineSurfaces();
    EXPECT_TRUE(s_ReleaseSawPresent) << "the release ran while the worker was still presenting";
    EXPECT_TRUE(s_ReleaseOnDeviceThread);
    EXPECT_FALSE(IsRealGfxDeviceThread()) << "the worker has the device back";
    VELMO_DELETE(client, kMemGfxDevice); // and with it the backend
    SetGfxDevice(savedDevice);
    SetRealGfxDevice(savedReal);
    SetRealGfxDeviceThread(savedThread);
    SetShellInterface(savedShell);
}
