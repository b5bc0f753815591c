#include "Classes/UI/SplashScreen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "Classes/DeviceSettings.h"
#include "Classes/InfoPlist.h"
#include "Classes/RenderingAPI.h"
#include "Classes/UI/VelmoView.h"
#include "Classes/Velmo/DisplayManager.h"
#include "Classes/Velmo/DisplaySurface.h"
#include "Platform/Image/PNGFile.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/ShellSurfacesGLES.h"
#include "Runtime/GfxDevice/opengles/VideoTextureGLES.h"
#include "Runtime/Misc/PlatformServices.h"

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
    double indicatorStart = 0;
    // The launch image, RGBA rows top first; empty when there is none.
    std::vector<uint8_t> image;
    int imageWidth = 0, imageHeight = 0;
    double scale = 1;
    void (*drawn)() = nullptr;
};

Splash& Current()
{
    static Splash splash;
    return splash;
}

std::string BundleFile(const std::string& name, const std::string& type)
{
    const char* bundle = Shell::GetBundlePath();
    return bundle ? std::string(bundle) + "/" + name + "." + (type == "catalog" ? "png" : type) : std::string();
}

// Bundle resources are files beside "Data": "<name>.<type>", catalog images
// as "<name>.png".
bool BundleHasResource(const std::string& name, const std::string& type)
{
    const std::string file = BundleFile(name, type);
    std::error_code ec;
    return !file.empty() && std::filesystem::exists(file, ec);
}

void LoadLaunchImage(Splash& s)
{
    s.image.clear();
    s.imageWidth = s.imageHeight = 0;
    if (s.content.kind != kSplashImageFile && s.content.kind != kSplashCatalogImage)
        return;
    if (!BundleHasResource(s.content.name, "png"))
        return; // a missing launch image is no error
    if (!ReadPNGFile(BundleFile(s.content.name, "png").c_str(), s.image, s.imageWidth, s.imageHeight))
    {
        s.image.clear();
        s.imageWidth = s.imageHeight = 0;
    }
}

// The image stretched over the picture, nearest pixel; black without one.
void FillWithLaunchImage(const Splash& s, int width, int height, uint8_t* bgra)
{
    for (int y = 0; y < height; ++y)
    {
        uint8_t* row = bgra + size_t(y) * size_t(width) * 4;
        const int sy = s.imageHeight > 0 ? int(int64_t(y) * s.imageHeight / height) : 0;
        for (int x = 0; x < width; ++x)
        {
            uint8_t* p = row + size_t(x) * 4;
            if (s.image.empty())
            {
                p[0] = p[1] = p[2] = 0;
                p[3] = 255;
                continue;
            }
            const int sx = int(int64_t(x) * s.imageWidth / width);
            const uint8_t* q = s.image.data() + (size_t(sy) * size_t(s.imageWidth) + size_t(sx)) * 4;
            p[0] = q[2], p[1] = q[1], p[2] = q[0], p[3] = 255;
        }
    }
}

// Distance from a point to the segment a-b.
float SegmentDistance(float px, float py, float ax, float ay, float bx, float by)
{
    const float dx = bx - ax, dy = by - ay;
    const float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

void DrawIndicator(int style, double scale, double seconds, int width, int height, uint8_t* bgra)
{
    const float size = float((style == 0 ? 37.0 : 20.0) * scale);
    const float radius = size / 2, halfWidth = std::max(0.75f, size * 0.045f);
    const float inner = radius * 0.5f, outer = radius - halfWidth;
    const float cx = width / 2.0f, cy = height / 2.0f;
    const uint8_t shade = style == 2 ? 128 : 255;
    const int head = int(std::floor(std::max(0.0, seconds) * 12.0)) % 12;
    const int x0 = std::max(0, int(cx - radius) - 1), x1 = std::min(width - 1, int(cx + radius) + 1);
    const int y0 = std::max(0, int(cy - radius) - 1), y1 = std::min(height - 1, int(cy + radius) + 1);
    for (int k = 0; k < 12; ++k)
    {
        // Spoke 0 points up; the others follow clockwise, fading behind the head.
        const float angle = float(k) * 3.14159265f / 6.0f;
        const float ux = std::sin(angle), uy = -std::cos(angle);
        const float alpha = 1.0f - 0.85f * float((head - k + 12) % 12) / 12.0f;
        const float ax = cx + ux * inner, ay = cy + uy * inner, bx = cx + ux * outer, by = cy + uy * outer;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
            {
                const float d = SegmentDistance(x + 0.5f, y + 0.5f, ax, ay, bx, by);
                const float a = alpha * std::clamp(halfWidth + 0.5f - d, 0.0f, 1.0f);
                if (a <= 0)
                    continue;
                uint8_t* p = bgra + (size_t(y) * size_t(width) + size_t(x)) * 4;
                for (int c = 0; c < 3; ++c)
                    p[c] = uint8_t(std::lround(p[c] + (shade - p[c]) * a));
            }
    }
}
} // namespace

void ShowSplashScreen(double screenWidth, double screenHeight, double scale, int controllerOrientation,
                      const ShellEdgeInsets* insets)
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
    // The engine learns the screen before graphics exist.
    SetScreenSizeAndOrientation(int(unsigned(screenWidth * scale)), int(unsigned(screenHeight * scale)), orientation);
    float area[4];
    SafeAreaPixels(screenWidth, screenHeight, scale, insets != nullptr ? *insets : ShellEdgeInsets(), area);
    SetSafeArea(area[0], area[1], area[2], area[3]);
    s.content = ChooseSplashContent(env, s.state, orientation);
    s.scale = scale;
    LoadLaunchImage(s);
    s.shown = true;
}

void HideSplashScreen()
{
    Splash& s = Current();
    s.shown = false;
    s.image.clear();
    s.image.shrink_to_fit();
    s.imageWidth = s.imageHeight = 0;
}

void ShowActivityIndicator(int style)
{
    if (Current().indicatorStyle >= 0 || style < 0)
        return;
    Current().indicatorStyle = style;
    Current().indicatorStart = GetTimeSinceStartup();
}

void HideActivityIndicator() { Current().indicatorStyle = -1; }
bool IsSplashScreenShown() { return Current().shown; }
int GetActivityIndicatorStyle() { return Current().indicatorStyle; }
const SplashContent& GetSplashContent() { return Current().content; }
const SplashState& GetSplashState() { return Current().state; }

void ComposeSplashScreen(int width, int height, double scale, double seconds, uint8_t* bgra)
{
    if (width <= 0 || height <= 0 || bgra == nullptr)
        return;
    const Splash& s = Current();
    FillWithLaunchImage(s, width, height, bgra);
    // With a launch storyboard the indicator sits on a view that is not on
    // screen.
    if (s.indicatorStyle >= 0 && !(s.shown && s.content.kind == kSplashStoryboard))
        DrawIndicator(s.indicatorStyle, scale, seconds, width, height, bgra);
}

bool DrawSplashScreenInDisplay()
{
    Splash& s = Current();
    DisplayManager* manager = DisplayManager::Instance();
    DisplayConnection* display = manager ? manager->mainDisplay() : nullptr;
    // The launch image is drawn through the OpenGL ES display only; a Metal
    // display shows the first frame the engine presents.
    if (!display || !display->surface() || display->surface()->api == apiMetal)
        return false;
    VelmoDisplaySurfaceGLES* surface = display->surfaceGLES();
    if (!s.shown || !surface || surface->gl.displayFramebuffer == 0)
        return false;
    GLInterfaceGLES* api = GetRealGLInterfaceGLES();
    const int width = int(surface->renderWidth), height = int(surface->renderHeight);
    if (!api || width <= 0 || height <= 0)
        return false;
    std::vector<uint8_t> picture(size_t(width) * size_t(height) * 4);
    ComposeSplashScreen(width, height, s.scale, GetTimeSinceStartup() - s.indicatorStart, picture.data());
    {
        ScopedEAGLContextSwitch scope(surface->surfaceContext);
        const uint32_t texture = CreateVideoTextureGLES(*api, uint32_t(width), uint32_t(height), picture.data(), uint32_t(width) * 4);
        if (texture == 0)
            return false;
        static const float kBlack[4] = {0, 0, 0, 1};
        DrawVideoTextureToFramebufferGLES(*api, surface->gl.displayFramebuffer, width, height, texture, uint32_t(width),
                                          uint32_t(height), 2, kBlack);
        DeleteVideoTextureGLES(*api, texture);
        // The engine's cached GL state no longer matches: it sets all again.
        if (GfxDevice* device = GetRealGfxDeviceUnchecked())
            device->InvalidateState();
        if (s.drawn)
            s.drawn();
    }
    manager->present();
    return true;
}

void SetSplashScreenDrawnCallback(void (*callback)()) { Current().drawn = callback; }
