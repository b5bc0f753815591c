#include "Classes/UI/SplashScreen.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "Classes/DeviceSettings.h"
#include "Classes/InfoPlist.h"

namespace
{
bool Lists(const SplashEnvironment& env, const char* name)
{
    return std::find(env.supportedOrientations.begin(), env.supportedOrientations.end(), name) !=
           env.supportedOrientations.end();
}

bool Has(const SplashEnvironment& env, const std::string& name, const char* type)
{
    return env.hasResource && env.hasResource(name, type);
}

bool ScreenIs(const SplashEnvironment& env, double size)
{
    return env.screenHeight == size || env.screenWidth == size;
}
} // namespace

SplashState CreateSplashState(const SplashEnvironment& env)
{
    SplashState s;
    s.allowsPortrait = Lists(env, "UIInterfaceOrientationPortrait");
    s.allowsPortraitUpsideDown = Lists(env, "UIInterfaceOrientationPortraitUpsideDown");
    s.allowsLandscapeRight = Lists(env, "UIInterfaceOrientationLandscapeRight");
    s.allowsLandscapeLeft = Lists(env, "UIInterfaceOrientationLandscapeLeft");
    s.autorotates = env.screenWidth == 736 || env.screenHeight == 736 || env.idiom != 0 || env.osAtLeast110;
    const char* expected = env.idiom == 0 ? "LaunchScreen-iPhone" : "LaunchScreen-iPad";
    s.launchStoryboardMatches = !env.launchStoryboardName.empty() && env.osAtLeast80 && env.launchStoryboardName == expected;
    s.defaultOrientation = s.launchStoryboardMatches && !s.allowsPortrait && !s.allowsPortraitUpsideDown ? 3 : 1;
    if (!s.autorotates)
    {
        if (s.allowsPortrait || s.allowsPortraitUpsideDown)
            s.allowsLandscapeRight = s.allowsLandscapeLeft = false;
        if (s.allowsLandscapeLeft && s.launchStoryboardMatches)
        {
            if (s.allowsLandscapeRight)
                s.allowsLandscapeLeft = false;
            else
                s.defaultOrientation = 4;
        }
    }
    s.hasStoryboard = Has(env, "LaunchScreen", "storyboardc");
    return s;
}

unsigned SplashSupportedInterfaceOrientations(const SplashState& s)
{
    return (s.allowsPortrait ? 2u : 0u) | (s.allowsPortraitUpsideDown ? 4u : 0u) | (s.allowsLandscapeRight ? 8u : 0u) |
           (s.allowsLandscapeLeft ? 16u : 0u);
}

std::string SplashOrientationSuffix(const SplashState& s, int orientation)
{
    if (!s.autorotates)
        return "";
    const bool portrait = s.allowsPortrait || s.allowsPortraitUpsideDown;
    const bool landscape = s.allowsLandscapeRight || s.allowsLandscapeLeft;
    if ((orientation == 1 || orientation == 2) && portrait)
        return "-Portrait";
    if ((orientation == 3 || orientation == 4) && landscape)
        return "-Landscape";
    return portrait ? "-Portrait" : "-Landscape";
}

SplashContent ChooseSplashContent(const SplashEnvironment& env, const SplashState& s, int orientation)
{
    if (s.hasStoryboard)
        return {kSplashStoryboard, "LaunchScreen"};
    const char* nib = env.idiom == 0 ? "LaunchScreen-iPhone" : env.idiom == 1 ? "LaunchScreen-iPad" : nullptr;
    if (nib && s.launchStoryboardMatches && Has(env, nib, "nib"))
        return {kSplashNib, nib};

    std::string catalog = "LaunchImage";
    if (env.idiom == 1)
        catalog = "LaunchImage~iPad";
    else if (env.idiom == 0)
    {
        if (ScreenIs(env, 568))
            catalog = "LaunchImage~568h";
        else if (ScreenIs(env, 667))
            catalog = "LaunchImage~667h";
        else if (ScreenIs(env, 736))
            catalog = "LaunchImage~736h";
    }
    if (Has(env, catalog, "catalog"))
        return {kSplashCatalogImage, catalog};

    char name[128];
    const std::string suffix = SplashOrientationSuffix(s, orientation);
    if (env.idiom == 1)
    {
        const double scale = std::min(env.screenScale, 2.0);
        std::snprintf(name, sizeof name, "LaunchImage%s%s%s~ipad", "-700", suffix.c_str(), scale > 1 ? "@2x" : "");
    }
    else
    {
        const double scale = std::min(env.screenScale, 3.0);
        const char* s3 = scale > 2 ? "@3x" : scale > 1 ? "@2x" : "";
        const char* a = "-700";
        const char* h = "";
        if (ScreenIs(env, 568))
            h = "-568h";
        else if (ScreenIs(env, 667))
        {
            a = "-800";
            h = "-667h";
            if (scale > 2)
                s3 = "@2x";
        }
        else if (ScreenIs(env, 736))
        {
            a = "-800";
            h = "-736h";
        }
        std::snprintf(name, sizeof name, "LaunchImage%s%s%s%s", a, suffix.c_str(), h, s3);
    }
    return {kSplashImageFile, name};
}

int SplashInitialTransformOrientation(const SplashState& s, int controllerOrientation)
{
    if (!s.autorotates)
        return s.defaultOrientation;
    return controllerOrientation > 4 || controllerOrientation < 1 ? 1 : controllerOrientation;
}

// ------------------------------------------------------------- the shell's splash

namespace
{
struct Splash
{
    bool shown = false;
    SplashState state;
    SplashContent content;
    int indicatorStyle = -1;
};

Splash& Current()
{
    static Splash splash;
    return splash;
}

// Bundle resources are files beside "Data": "<name>.<type>", catalog images
// as "<name>.png".
bool BundleHasResource(const std::string& name, const std::string& type)
{
    const char* bundle = Shell::GetBundlePath();
    if (!bundle)
        return false;
    const std::string file = std::string(bundle) + "/" + name + "." + (type == "catalog" ? "png" : type);
    std::error_code ec;
    return std::filesystem::exists(file, ec);
}
} // namespace

void ShowSplashScreen(double screenWidth, double screenHeight, double scale, int controllerOrientation)
{
    SplashEnvironment env;
    env.supportedOrientations = Shell::GetSupportedInterfaceOrientations();
    if (const char* name = Shell::GetLaunchStoryboardName())
        env.launchStoryboardName = name;
    env.screenWidth = screenWidth;
    env.screenHeight = screenHeight;
    env.screenScale = scale;
    env.hasResource = BundleHasResource;
    Splash& s = Current();
    s.state = CreateSplashState(env);
    const int orientation = SplashInitialTransformOrientation(s.state, controllerOrientation);
    s.content = ChooseSplashContent(env, s.state, orientation);
    s.shown = true;
}

void HideSplashScreen() { Current().shown = false; }

void ShowActivityIndicator(int style)
{
    if (Current().indicatorStyle >= 0 || style < 0)
        return;
    Current().indicatorStyle = style;
}

void HideActivityIndicator() { Current().indicatorStyle = -1; }
bool IsSplashScreenShown() { return Current().shown; }
int GetActivityIndicatorStyle() { return Current().indicatorStyle; }
const SplashContent& GetSplashContent() { return Current().content; }
const SplashState& GetSplashState() { return Current().state; }
