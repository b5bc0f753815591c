// The platform services the shell asks before it rebuilds its surfaces and
// turns its interface: colour gamut, fixed-DPI content scale,
// deferred gesture edges, and the orientation request.
#include "tests/Support/Managers/ManagerTest.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Utilities/PlatformBridge.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"

namespace
{
bool s_P3Screen = false;
bool s_WideColorCaps = false;
bool P3Screen() { return s_P3Screen; }
bool WideColorCaps() { return s_WideColorCaps; }
float s_DPI = 0.0f;
float DeviceDPI() { return s_DPI; }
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
    }
    void TearDown() override
    {
        SetDisplayP3ScreenQuery(nullptr);
        SetWideColorGamutSupportQuery(nullptr);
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
    for (const Case& c : cases)
    {
        settings->m_ColorGamuts.clear();
        for (int32_t gamut : c.gamuts)
            settings->m_ColorGamuts.push_back(gamut);
        s_P3Screen = c.p3Screen;
        s_WideColorCaps = c.wideColorCaps;
        EXPECT_EQ(c.active, GetActiveColorGamut()) << c.gamuts.size() << " entries, first " << (c.gamuts.empty() ? -1 : c.gamuts[0]);
        EXPECT_EQ(c.active == kColorGamutDisplayP3, IsDisplayP3ColorGamutActive());
    }
    EXPECT_TRUE(IsColorGamutSupported(kColorGamutSRGB));
    s_P3Screen = s_WideColorCaps = false;
}

TEST_F(PlatformQueriesTest, TargetDPIContentScaleOnlyForADenserScreenThanTheTarget)
{
    ShellCallbacks shell = GetShellCallbacks();
    ShellCallbacks withDPI = shell;
    withDPI.getDeviceDPI = DeviceDPI;
    SetShellCallbacks(withDPI);
    EXPECT_EQ(-1.0f, GetTargetDPIContentScale(2.0f)); // no settings
    PlayerSettings* settings = MakePlayerSettings();
    struct Case
    {
        int mode, density;
        float dpi, expected;
    };
    const Case cases[] = {
        {0, 200, 400.0f, -1.0f}, // not scaling to a fixed DPI
        {1, 0, 400.0f, -1.0f},   // no target density
        {1, 200, 400.0f, 1.0f},  // half the density at native scale 2
        {1, 200, 200.0f, -1.0f}, // as dense as the target: native scale
        {1, 200, 100.0f, -1.0f},
    };
    for (const Case& c : cases)
    {
        settings->resolutionScalingMode = c.mode;
        settings->targetPixelDensity = c.density;
        s_DPI = c.dpi;
        EXPECT_FLOAT_EQ(c.expected, GetTargetDPIContentScale(2.0f)) << c.mode << " " << c.density << " " << c.dpi;
    }
    SetShellCallbacks(shell);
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
