#include "Runtime/Misc/Startup/SplashScreenStartup.h"

#include "Runtime/Graphics/Drawing/SplashScreen.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/Startup/StartupServices.h"

namespace
{
bool IsShowing()
{
    const int state = GetSplashScreenState();
    return state == kSplashShowingLogos || state == kSplashFadingOut;
}

// The logos are through once the sequence fades; asking advances it.
bool IsFinishing()
{
    if (GetSplashScreenState() != kSplashNotBegun)
        UpdateSplashScreen();
    return IsSplashScreenLogosDone();
}

// The hand-over restarts the sequence's own half-second fade.
void RestartFinalFade(float) { BeginSplashScreenFade(); }
}

void InstallSplashScreenStartup()
{
    // Without the services the start-up code loads the first scene at once.
    if (IsSplashScreenSuppressed())
        return;
    StartupServices services;
    services.beginSplashScreen = &BeginSplashScreen;
    services.isSplashScreenFinished = &IsSplashScreenFinished;
    services.isSplashScreenFinishing = &IsFinishing;
    services.restartSplashFinalFade = &RestartFinalFade;
    services.setSplashTimingHeld = &PauseSplashScreen;
    InstallStartupServices(services);

    PlayerRenderServices render = GetPlayerRenderServices();
    render.isSplashScreenShowing = &IsShowing;
    render.drawSplashScreen = &DrawSplashScreenIfNeeded;
    SetPlayerRenderServices(render);
}

void CleanupSplashScreenStartup()
{
    PlayerRenderServices render = GetPlayerRenderServices();
    render.isSplashScreenShowing = nullptr;
    render.drawSplashScreen = nullptr;
    SetPlayerRenderServices(render);
    ResetSplashScreen();
}
