// The splash sequence over the built-in splash sprite: its phases on a test
// clock, the background colour's contrast overlay, and the frames it draws
// into the 32 x 32 target.

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Drawing/SplashScreen.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "tests/ScriptingAPI/Rendering/RenderingApiTestSupport.h"

namespace
{
double s_Now = 0;

class SplashScreenTest : public RenderingApiTest
{
protected:
    void SetUp() override
    {
        RenderingApiTest::SetUp();
        if (device == nullptr)
            return;
        GetBuiltinResourceManager()->InitializeResources();
        InitializeBuiltinTextures();
        mapper = static_cast<ScriptMapper*>(
            Object::Produce(TypeOf<ScriptMapper>(), TypeOf<ScriptMapper>(), 0, kMemBaseObject, kCreateObjectDefault));
        SetGameManager(kScriptMapper, mapper);
        mapper->AddShader(BuiltinShader("Hidden/Internal-GUITexture"), core::string("Hidden/Internal-GUITexture"));
        settings = static_cast<PlayerSettings*>(
            Object::Produce(TypeOf<PlayerSettings>(), TypeOf<PlayerSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        SetGameManager(kPlayerSettings, settings);
        s_Now = 100;
        SetSplashScreenClock([] { return s_Now; });
    }
    void TearDown() override
    {
        if (device != nullptr)
        {
            ResetSplashScreen();
            SetSplashScreenClock(nullptr);
            ClearBuiltinTextures();
            SetGameManager(kPlayerSettings, nullptr);
            SetGameManager(kScriptMapper, nullptr);
        }
        RenderingApiTest::TearDown();
    }
    SplashScreenSettings& Splash() { return settings->m_SplashScreen; }
    Sprite* EngineSprite()
    {
        return dynamic_pptr_cast<Sprite>(GetBuiltinResourceManager()->GetResource(TypeOf<Sprite>(), "VelmoSplash-cube.png"));
    }
    void AddLogo(Sprite* sprite, float duration)
    {
        SplashScreenLogo logo;
        logo.logo = PPtr<Object>(sprite);
        logo.duration = duration;
        Splash().m_SplashScreenLogos.push_back(logo);
    }

    // The splash draws inside a device frame; opened here (a new frame binds
    // the back buffer) with the test's target bound again.
    void BeginFrameOnTarget()
    {
        device->BeginFrame();
        RenderTargetSetup targets;
        InitRenderTargetSetup(targets, color, depth);
        device->SetRenderTargets(targets);
        device->SetViewport(RectInt(0, 0, 32, 32));
    }

    ScriptMapper* mapper = nullptr;
    PlayerSettings* settings = nullptr;
};
} // namespace

TEST_F(SplashScreenTest, PhasesLastAtLeastTwoSecondsAndTheFadeHalfASecond)
{
    // Before it begins the sequence is finished only when it is disabled.
    EXPECT_FALSE(IsSplashScreenFinished());
    Splash().m_ShowVelmoSplashScreen = false;
    EXPECT_TRUE(IsSplashScreenFinished());
    Splash().m_ShowVelmoSplashScreen = true;

    ASSERT_NE(nullptr, EngineSprite());
    Splash().m_ShowVelmoSplashLogo = false;
    AddLogo(EngineSprite(), 0.5f);
    AddLogo(EngineSprite(), 3.0f);
    BeginSplashScreen();
    EXPECT_EQ(kSplashShowingLogos, GetSplashScreenState());
    EXPECT_FLOAT_EQ(5.0f, GetSplashScreenTotalDuration());
    EXPECT_DOUBLE_EQ(2.0, GetSplashScreenPhaseDuration()); // 0.5 s shows 2 s

    const struct
    {
        double at;
        int state, logo;
    } steps[] = {{101.9, kSplashShowingLogos, 0}, {102.0, kSplashShowingLogos, 1}, {104.9, kSplashShowingLogos, 1},
                 {105.0, kSplashFadingOut, 2},    {105.4, kSplashFadingOut, 2},    {105.5, kSplashFinished, 2}};
    for (const auto& step : steps)
    {
        s_Now = step.at;
        UpdateSplashScreen();
        EXPECT_EQ(step.state, GetSplashScreenState()) << "at " << step.at;
        EXPECT_EQ(step.logo, GetSplashScreenLogoIndex()) << "at " << step.at;
    }
    EXPECT_TRUE(IsSplashScreenFinished());
}

TEST_F(SplashScreenTest, PausingHoldsThePhaseAndNoLogosFadeAtOnce)
{
    // The engine logo alone: 2 s, the total of an empty list.
    BeginSplashScreen();
    EXPECT_FLOAT_EQ(2.0f, GetSplashScreenTotalDuration());
    s_Now = 101;
    PauseSplashScreen(true);
    s_Now = 111;
    UpdateSplashScreen();
    EXPECT_EQ(kSplashShowingLogos, GetSplashScreenState());
    PauseSplashScreen(false);
    s_Now = 111.9;
    UpdateSplashScreen();
    EXPECT_EQ(kSplashShowingLogos, GetSplashScreenState()) << "the 10 paused seconds do not count";
    s_Now = 112;
    UpdateSplashScreen();
    EXPECT_EQ(kSplashFadingOut, GetSplashScreenState());
    EXPECT_TRUE(IsSplashScreenLogosDone());

    // Neither the engine logo nor a list: the fade starts on the first
    // update and ends half a second later.
    ResetSplashScreen();
    SetSplashScreenClock([] { return s_Now; });
    Splash().m_ShowVelmoSplashLogo = false;
    s_Now = 200;
    BeginSplashScreen();
    UpdateSplashScreen();
    EXPECT_EQ(kSplashFadingOut, GetSplashScreenState());
    s_Now = 200.5;
    UpdateSplashScreen();
    EXPECT_EQ(kSplashFinished, GetSplashScreenState());
}

TEST_F(SplashScreenTest, TheOverlayPullsTheBackgroundTowardsMidGrey)
{
    const struct
    {
        int style;
        float opacity;
        ColorRGBAf background, expected;
    } cases[] = {
        {1, 1.0f, ColorRGBAf(1, 1, 1, 1), ColorRGBAf(0.5f, 0.5f, 0.5f, 1)},        // light logo darkens white
        {1, 0.5f, ColorRGBAf(1, 0, 0, 0), ColorRGBAf(0.75f, 0, 0, 0.25f)},         // by (1 - 0.5) x opacity
        {1, 1.0f, ColorRGBAf(0.5f, 0.5f, 0.5f, 1), ColorRGBAf(0.5f, 0.5f, 0.5f, 1)}, // mid-grey stays
        {0, 1.0f, ColorRGBAf(0, 0, 0, 1), ColorRGBAf(0.5f, 0.5f, 0.5f, 1)},        // dark logo lightens black
        {0, -2.0f, ColorRGBAf(0, 0, 0, 1), ColorRGBAf(0, 0, 0, 1)},                // negative opacity is none
    };
    for (const auto& c : cases)
    {
        Splash().m_SplashScreenLogoStyle = c.style;
        Splash().m_SplashScreenOverlayOpacity = c.opacity;
        Splash().m_SplashScreenBackgroundColor = c.background;
        const ColorRGBAf got = GetSplashScreenBackgroundColor();
        EXPECT_NEAR(c.expected.r, got.r, 1e-5f) << "style " << c.style << " opacity " << c.opacity;
        EXPECT_NEAR(c.expected.g, got.g, 1e-5f);
        EXPECT_NEAR(c.expected.a, got.a, 1e-5f);
    }
}

TEST_F(SplashScreenTest, FramesShowTheBackgroundTheTintedLogoAndTheFade)
{
    Splash().m_SplashScreenOverlayOpacity = 0;
    Splash().m_SplashScreenBackgroundColor = ColorRGBAf(1, 0, 0, 1);
    Splash().m_SplashScreenAnimation = 0;
    Splash().m_SplashScreenLogoStyle = 1;
    BeginSplashScreen();
    BeginFrameOnTarget();

    // One second in, the light engine logo is fully faded in over the
    // cleared background in a band 0.21 of the screen high.
    s_Now = 101;
    DrawSplashScreenIfNeeded();
    ExpectPixel({255, 0, 0, 255}, Pixel(2, 2), "background");
    ExpectPixel({255, 0, 0, 255}, Pixel(16, 26), "above the band");
    std::vector<int> logo = Pixel(16, 16);
    EXPECT_GT(logo[1], 120) << "white logo at the centre";

    ResetSplashScreen();
    SetSplashScreenClock([] { return s_Now; });
    Splash().m_SplashScreenLogoStyle = 0;
    s_Now = 100;
    BeginSplashScreen();
    s_Now = 101;
    DrawSplashScreenIfNeeded();
    logo = Pixel(16, 16);
    EXPECT_LT(logo[0], 60) << "black logo for the dark style";

    // A quarter second into the fade the background is half covering what
    // the scene drew; nothing is drawn once the sequence finishes.
    BeginSplashScreenFade();
    s_Now = 101.25;
    Clear();
    DrawSplashScreenIfNeeded();
    const std::vector<int> faded = Pixel(2, 2);
    EXPECT_NEAR(128, faded[0], 3);
    EXPECT_EQ(0, faded[1]);
    s_Now = 101.5;
    Clear();
    DrawSplashScreenIfNeeded();
    EXPECT_TRUE(IsSplashScreenFinished());
    EXPECT_EQ(0, Pixel(2, 2)[0]);
    device->EndFrame();
}

TEST_F(SplashScreenTest, OnTheVirtualClockPhasesEndOnTheSameFrameFromAnyStart)
{
    // The virtual clock starts from whatever time had passed; the 2 s logo
    // ends after exactly 40 frames of 0.05 s and the fade after 10 more,
    // whichever the start (sums of 0.05 from 1.11 s reach 1.99999...).
    SetSplashScreenClock(nullptr);
    for (int origin : {0, 3, 9, 18})
    {
        ResetSplashScreen();
        ResetStartupClock();
        SetVirtualClockStep(0.37);
        for (int i = 0; i < origin; ++i)
            AdvanceVirtualClock();
        SetVirtualClockStep(0.05);
        BeginSplashScreen();
        int logosEnd = -1, fadeEnd = -1;
        for (int frame = 1; frame <= 60 && fadeEnd < 0; ++frame)
        {
            AdvanceVirtualClock();
            UpdateSplashScreen();
            if (logosEnd < 0 && GetSplashScreenState() == kSplashFadingOut)
                logosEnd = frame;
            if (GetSplashScreenState() == kSplashFinished)
                fadeEnd = frame;
        }
        EXPECT_EQ(40, logosEnd) << "start after " << origin << " steps of 0.37 s";
        EXPECT_EQ(50, fadeEnd) << "start after " << origin << " steps of 0.37 s";
    }
    SetVirtualClockStep(0);
    ResetStartupClock();
}
