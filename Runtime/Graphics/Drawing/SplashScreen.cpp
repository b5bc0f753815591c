/*
 * Runs the splash sequence as a small timed state machine and draws it as textured quads in screen
 * pixels. Progress lives in s_Splash: beginning the sequence loads the engine sprite, makes the
 * material and selects the first logo, and later updates compare the clock with the current
 * phase's start and duration to move on to the next logo, the fade or the end. Drawing updates
 * first and then reads the same state, so a caller that only draws still starts and advances the
 * sequence. Stored times make sense only against the clock that gave them.
 */
#include "Runtime/Graphics/Drawing/SplashScreen.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Drawing/GraphicsHelper.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"

namespace
{
// Resolved again by each start of the name table.
FastPropertyName s_SplashMainTexName("_MainTex");
FastPropertyName s_SplashColorName("_Color");

// A listed logo with a shorter duration, even 0, is still held this long.
const double kMinimumLogoSeconds = 2.0;
const double kFadeOutSeconds = 0.5;
// Used for both ends of a logo's time: the shortest phase of 2 s has 0.8 s in, 0.4 s at full
// strength and 0.8 s out.
const float kLogoFadeSeconds = 0.8f;
const int kSplashHideFlags = 61;

// The logo fields describe the logo selected now, while the engine fields stay the same for the
// whole sequence, so the footer can draw the engine logo beside another one.
struct SplashState
{
    int state = kSplashNotBegun;
    double splashStart = 0, phaseStart = 0, phaseDuration = 0;
    bool paused = false;
    double pauseTime = 0;
    int logoIndex = 0;
    float backgroundZoom = 0, logoZoom = 0;
    Sprite* engineSprite = nullptr;
    float engineAspect = 1;
    float totalDuration = 2;
    bool footer = false;
    Texture2D* logoTexture = nullptr;
    float logoAspect = 1;
    ColorRGBAf logoColor = ColorRGBAf(1, 1, 1, 1);
    Rectf logoUVs = Rectf(0, 0, 1, 1);
    Material* material = nullptr;
    int32_t materialID = 0; // the material may be destroyed before the splash is reset
    double virtualOrigin = NAN; // the virtual clock's reading when the sequence first asked it
};

SplashState s_Splash;
// Kept outside SplashState, like the clock below, so ResetSplashScreen does not undo it.
bool s_Suppressed = false;

// The start-up clock; on the virtual clock, whole steps counted from the
// sequence's first reading. The virtual clock starts from whatever wall time
// had passed, and sums of steps from different origins round differently:
// counting steps makes every phase end on the same frame in every run.
double StartupClock()
{
    const double now = GetTimeSinceStartup();
    const double step = GetVirtualClockStep();
    // Written as a negation so that a NaN step also falls back to the plain clock.
    if (!(step > 0.0))
        return now;
    if (std::isnan(s_Splash.virtualOrigin))
        s_Splash.virtualOrigin = now;
    // Rounding to a whole count absorbs the error of the subtraction. With an origin of 0.37 and a
    // step of 0.02, a reading of 0.41 counts 2 steps and gives 0.04.
    return double(std::llround((now - s_Splash.virtualOrigin) / step)) * step;
}

SplashScreenClock s_Clock = &StartupClock;

double Now() { return s_Clock(); }

const SplashScreenSettings* Settings()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings ? &settings->m_SplashScreen : nullptr;
}

// A sprite's rectangle in its texture's 0..1 coordinates.
Rectf SpriteUVs(const Sprite& sprite)
{
    const Texture2D* texture = sprite.GetRenderData().GetTexture();
    const Rectf& r = sprite.GetRenderData().textureRect;
    // Without a usable texture size the whole 0..1 range is returned, which also avoids dividing
    // by zero. Otherwise a rectangle of (256, 128, 512, 256) in a 1024 by 512 texture becomes
    // (0.25, 0.25, 0.5, 0.5).
    if (texture == nullptr || texture->GetWidth() <= 0 || texture->GetHeight() <= 0)
        return Rectf(0, 0, 1, 1);
    const float w = float(texture->GetWidth()), h = float(texture->GetHeight());
    return Rectf(r.x / w, r.y / h, r.width / w, r.height / h);
}

float SpriteAspect(const Sprite& sprite)
{
    const Rectf& r = sprite.GetRect();
    return r.height != 0 ? r.width / r.height : 1.0f;
}

// Makes the engine sprite the current logo. The entry is null when the logo list gave nothing to
// show, and the phase then takes the minimum time. Unlike other logos, which keep their own
// colours, this one is tinted white or black by the logo style, black when there are no settings.
void UseEngineLogo(const SplashScreenLogo* entry)
{
    const SplashScreenSettings* settings = Settings();
    s_Splash.phaseDuration = std::max(entry ? double(entry->duration) : 0.0, kMinimumLogoSeconds);
    s_Splash.logoAspect = s_Splash.engineAspect;
    s_Splash.logoTexture = s_Splash.engineSprite ? s_Splash.engineSprite->GetRenderData().GetTexture() : nullptr;
    const bool light = settings && settings->m_SplashScreenLogoStyle != 0;
    s_Splash.logoColor = light ? ColorRGBAf(1, 1, 1, 1) : ColorRGBAf(0, 0, 0, 1);
    s_Splash.logoUVs = s_Splash.engineSprite ? SpriteUVs(*s_Splash.engineSprite) : Rectf(0, 0, 1, 1);
}

// Loads the logo fields and phase duration for one list entry. The result tells whether the index
// exists, not whether a sprite was found: an entry without a sprite still takes up its phase, with
// a null texture that DrawLogo skips. False is how UpdateSplashScreen learns that the list has
// ended.
bool SelectLogo(int index)
{
    const SplashScreenSettings* settings = Settings();
    if (settings == nullptr || index < 0 || index >= int(settings->m_SplashScreenLogos.size()))
    {
        s_Splash.logoTexture = nullptr;
        return false;
    }
    const SplashScreenLogo& entry = settings->m_SplashScreenLogos[size_t(index)];
    Sprite* sprite = dynamic_pptr_cast<Sprite>(entry.logo.Dereference());
    if (sprite != nullptr && sprite == s_Splash.engineSprite)
    {
        UseEngineLogo(&entry);
        return true;
    }
    s_Splash.logoTexture = nullptr;
    if (sprite != nullptr)
    {
        s_Splash.logoAspect = SpriteAspect(*sprite);
        s_Splash.logoTexture = sprite->GetRenderData().GetTexture();
        s_Splash.logoColor = ColorRGBAf(1, 1, 1, 1);
        s_Splash.logoUVs = SpriteUVs(*sprite);
    }
    s_Splash.phaseDuration = std::max(double(entry.duration), kMinimumLogoSeconds);
    return true;
}

// The portrait image is only an alternative to the landscape one: without a landscape image the
// result is null and the background is a plain colour, even if a portrait image is set. A square
// screen uses landscape.
Texture2D* BackgroundTexture()
{
    const SplashScreenSettings* settings = Settings();
    if (settings == nullptr)
        return nullptr;
    Texture2D* landscape = dynamic_pptr_cast<Texture2D>(settings->m_SplashScreenBackgroundLandscape.Dereference());
    if (landscape == nullptr)
        return nullptr;
    Texture2D* portrait = dynamic_pptr_cast<Texture2D>(settings->m_SplashScreenBackgroundPortrait.Dereference());
    const ScreenManagerIPhone& screen = GetScreenManager();
    if (portrait != nullptr && screen.GetWidth() < screen.GetHeight())
        return portrait;
    return landscape;
}

Rectf ShrinkAboutCentre(const Rectf& r, float sx, float sy)
{
    const float w = r.width * sx, h = r.height * sy;
    return Rectf(r.x + (r.width - w) * 0.5f, r.y + (r.height - h) * 0.5f, w, h);
}

// The background image cropped about its centre to the screen's aspect.
Rectf BackgroundUVs(bool portrait)
{
    // The settings are dereferenced unchecked, so a caller must have found them non-null first, as
    // DrawSplashScreen does.
    const SplashScreenSettings& settings = *Settings();
    const float aspect = portrait ? settings.m_SplashScreenBackgroundPortraitAspect : settings.m_SplashScreenBackgroundLandscapeAspect;
    const Rectf uvs = portrait ? settings.m_SplashScreenBackgroundPortraitUvs : settings.m_SplashScreenBackgroundLandscapeUvs;
    const ScreenManagerIPhone& screen = GetScreenManager();
    const float W = float(screen.GetWidth()), H = float(screen.GetHeight());
    if (W <= 0 || H <= 0 || aspect <= 0)
        return uvs;
    // A screen wider than the image keeps the full width and loses height: at 1920 by 1080 with an
    // aspect of 4/3, the height is scaled by 1440 / 1920 = 0.75. A narrower screen loses width
    // instead: at 1000 by 1000 with an aspect of 2, the width is scaled by 0.5.
    if (W > aspect * H)
        return ShrinkAboutCentre(uvs, 1.0f, H * aspect / W);
    return ShrinkAboutCentre(uvs, W / (aspect * H), 1.0f);
}

void DrawQuad(const Rectf& rect, Texture* texture, const ColorRGBAf& color, const Rectf& uv)
{
    // The material is null until BeginSplashScreen has found the shader, and until then quads are
    // silently dropped.
    Material* material = s_Splash.material;
    if (material == nullptr)
        return;
    material->SetTexture(s_SplashMainTexName.index, texture);
    ShaderPassContext* global = GetGlobalPassContextPtr();
    ShaderPassContext empty;
    const int32_t channels = material->SetPass(0, global ? *global : empty, 0);
    if (channels == -1)
        return;
    // One quad with the colour halved, drawn through the dynamic vertex
    // buffer at the corners an immediate-mode quad has.
    const ColorRGBA32 half(ColorRGBAf(color.r * 0.5f, color.g * 0.5f, color.b * 0.5f, color.a * 0.5f));
    DrawColoredQuad(GetGfxDevice(), static_cast<uint32_t>(channels), rect, uv, half);
}

// Draws one logo centred across the rectangle, keeping its aspect, with an opacity that follows
// its time between start and end. The caller chooses that span, so a logo can fade with its own
// phase or with the whole sequence.
void DrawLogo(const Rectf& rect, Texture* texture, const Rectf& uvs, bool zoom, bool topAlign, ColorRGBAf color,
              float aspect, float scale, double now, double start, double end)
{
    if (texture == nullptr)
        return;
    // The nearer end of the span decides the opacity: in a phase of 2 s, both 0.4 s and 1.6 s give
    // 0.5. Outside the span the value is negative and clamps to 0, so nothing is drawn.
    const float alpha = std::clamp(float(std::min(now - start, end - now)) / kLogoFadeSeconds, 0.0f, 1.0f);
    if (alpha <= 0)
        return;
    float factor = scale;
    // The divisor shrinks to 1 as the end nears, so the logo grows slowly to its full scale. With
    // a zoom of 0.6, a scale of 0.8 and 2 s left, the factor is 0.8 / 1.06, about 0.755.
    if (zoom)
        factor /= 1.0f + float(end - now) * s_Splash.logoZoom * 0.05f;
    const float boxW = rect.width * factor, boxH = rect.height * factor;
    float w = boxW, h = boxW / aspect;
    // The width is fitted first, and the height takes over when the result is too tall. In a 600
    // by 300 box, an aspect of 4 gives 600 by 150, while an aspect of 1 would give 600 by 600 and
    // is cut to 300 by 300.
    if (h > boxH)
    {
        h = boxH;
        w = boxH * aspect;
    }
    const float x = rect.x + (rect.width - w) * 0.5f;
    // With topAlign the scaled box starts at rect.y, and the logo is centred in that box instead
    // of in the whole rectangle.
    const float y = topAlign ? rect.y + (boxH - h) * 0.5f : rect.y + (rect.height - h) * 0.5f;
    color.a *= alpha;
    DrawQuad(Rectf(x, y, w, h), texture, color, uvs);
}

// 3x^2 - 2x^3.
float SmoothStep(float x) { return x * x * (3.0f - 2.0f * x); }
} // namespace

bool IsSplashScreenEnabled()
{
    const SplashScreenSettings* settings = Settings();
    return settings != nullptr && settings->m_ShowVelmoSplashScreen && !s_Suppressed;
}

void SetSplashScreenSuppressed(bool suppressed) { s_Suppressed = suppressed; }
bool IsSplashScreenSuppressed() { return s_Suppressed; }

void BeginSplashScreen()
{
    const SplashScreenSettings* settings = Settings();
    s_Splash.state = kSplashShowingLogos;
    s_Splash.splashStart = s_Splash.phaseStart = Now();
    // Mode 2 takes its zooms from the settings, mode 1 uses fixed ones, and other values keep the
    // picture still. Missing settings count as 0, so the mode 2 branch can dereference them.
    const int animation = settings ? settings->m_SplashScreenAnimation : 0;
    if (animation == 2)
    {
        s_Splash.backgroundZoom = settings->m_SplashScreenBackgroundAnimationZoom;
        s_Splash.logoZoom = settings->m_SplashScreenLogoAnimationZoom;
    }
    else if (animation == 1)
    {
        s_Splash.backgroundZoom = 0.2f;
        s_Splash.logoZoom = 0.6f;
    }
    else
        s_Splash.backgroundZoom = s_Splash.logoZoom = 0;

    BuiltinResourceManager* builtins = GetBuiltinResourceManager();
    s_Splash.engineSprite =
        builtins ? dynamic_pptr_cast<Sprite>(builtins->GetResource(TypeOf<Sprite>(), "VelmoSplash-cube.png")) : nullptr;
    if (s_Splash.engineSprite == nullptr)
        return;
    // A material from an earlier start is reused. If the mapper or the shader is missing it stays
    // null and a later start tries again.
    if (s_Splash.material == nullptr)
        if (ScriptMapper* mapper = GetScriptMapperPtr())
            if (Shader* shader = mapper->FindShader(core::string("Hidden/Internal-GUITexture")))
            {
                s_Splash.material = Material::CreateMaterial(shader, kSplashHideFlags);
                // Quads carry half their colour, for a shader that doubles
                // it; the GUI texture shader multiplies texture, vertex
                // colour and _Color, so a tint of 2 does the doubling.
                s_Splash.material->SetColor(s_SplashColorName.index, ColorRGBAf(2, 2, 2, 2));
                s_Splash.materialID = s_Splash.material->GetInstanceID();
            }
    s_Splash.engineAspect = SpriteAspect(*s_Splash.engineSprite);

    double total = 0;
    bool listsEngineLogo = false;
    if (settings != nullptr)
        for (const SplashScreenLogo& entry : settings->m_SplashScreenLogos)
        {
            // The same minimum as in SelectLogo, so the total matches the phases as played:
            // durations of 1 and 3 make 5 s. The background zoom and the footer's fade are timed
            // by this total.
            total += std::max(double(entry.duration), kMinimumLogoSeconds);
            listsEngineLogo |= entry.logo.GetInstanceID() == s_Splash.engineSprite->GetInstanceID();
        }
    s_Splash.totalDuration = float(std::max(total, kMinimumLogoSeconds));
    const bool showEngineLogo = settings != nullptr && settings->m_ShowVelmoSplashLogo;
    // The engine logo goes under the others only when it is wanted and is not itself a list entry,
    // since it would otherwise appear twice.
    s_Splash.footer = showEngineLogo && !listsEngineLogo;
    s_Splash.logoIndex = 0;
    // With no logos listed, the engine logo becomes the single main logo, and the footer is turned
    // off so that it is not drawn a second time.
    if (!SelectLogo(0) && showEngineLogo)
    {
        s_Splash.footer = false;
        UseEngineLogo(nullptr);
    }
}

// Starts the sequence on the first call, then moves on by at most one phase per call. While paused
// it does nothing, not even start.
void UpdateSplashScreen()
{
    if (s_Splash.paused)
        return;
    if (s_Splash.state == kSplashNotBegun)
    {
        BeginSplashScreen();
        return;
    }
    if (s_Splash.state == kSplashFinished)
        return;
    const double now = Now();
    if (now - s_Splash.phaseStart < s_Splash.phaseDuration)
        return;
    if (s_Splash.state == kSplashShowingLogos)
    {
        if (!SelectLogo(++s_Splash.logoIndex))
        {
            s_Splash.state = kSplashFadingOut;
            s_Splash.phaseDuration = kFadeOutSeconds;
        }
    }
    else
        s_Splash.state = kSplashFinished;
    // The new phase starts at the current reading, not at the planned end of the old one, so a
    // long frame delays the sequence and does not cut the next logo short.
    s_Splash.phaseStart = now;
}

// Also advances a running sequence, so the answer is current. Before the sequence has begun it
// starts nothing and only reports a disabled splash as finished.
bool IsSplashScreenFinished()
{
    if (s_Splash.state != kSplashNotBegun)
    {
        UpdateSplashScreen();
        return s_Splash.state == kSplashFinished;
    }
    return !IsSplashScreenEnabled();
}

bool IsSplashScreenLogosDone() { return s_Splash.state > kSplashShowingLogos; }

// Drops the remaining logos and goes straight to the fade, whatever the current state is.
void BeginSplashScreenFade()
{
    s_Splash.state = kSplashFadingOut;
    s_Splash.phaseDuration = kFadeOutSeconds;
    s_Splash.phaseStart = Now();
}

void PauseSplashScreen(bool pause)
{
    if (pause)
    {
        s_Splash.pauseTime = Now();
        s_Splash.paused = true;
        return;
    }
    // Moves the phase start forward by the time spent paused, so the phase resumes where it
    // stopped: started at 1, paused at 3 and resumed at 8, it now starts at 6 and has still run 2
    // s.
    if (s_Splash.paused)
        s_Splash.phaseStart += Now() - s_Splash.pauseTime;
    s_Splash.paused = false;
}

ColorRGBAf GetSplashScreenBackgroundColor()
{
    const SplashScreenSettings* settings = Settings();
    if (settings == nullptr)
        return ColorRGBAf(0, 0, 0, 1);
    ColorRGBAf c = settings->m_SplashScreenBackgroundColor;
    // A background image is drawn with this colour as its tint, so white leaves the image
    // unchanged.
    if (BackgroundTexture() != nullptr)
        return ColorRGBAf(1, 1, 1, 1);
    const float o = std::max(0.0f, settings->m_SplashScreenOverlayOpacity);
    if (o <= 0)
        return c;
    // For light logos, black is blended over a bright background. At full opacity the brightest
    // channel ends at 0.5: for white, m is 1 and t is 0.5, and 1 * 0.5 = 0.5.
    if (settings->m_SplashScreenLogoStyle == 1)
    {
        const float m = std::max(c.r, std::max(c.g, c.b));
        if (m > 0.5f)
        {
            const float t = (1.0f - 0.5f / m) * o;
            c = ColorRGBAf(c.r * (1 - t), c.g * (1 - t), c.b * (1 - t), t + c.a * (1 - t));
        }
    }
    else
    {
        // The mirror case blends white over a dark background until the darkest channel reaches
        // 0.5 at full opacity. For m = 0.2, t is 1 - 0.5 / 0.8 = 0.375, and 0.375 + 0.2 * 0.625 =
        // 0.5.
        const float m = std::min(c.r, std::min(c.g, c.b));
        if (m < 0.5f)
        {
            const float t = (1.0f - 0.5f / (1.0f - m)) * o;
            c = ColorRGBAf(t + c.r * (1 - t), t + c.g * (1 - t), t + c.b * (1 - t), t + c.a * (1 - t));
        }
    }
    return c;
}

void DrawSplashScreenIfNeeded()
{
    if (IsSplashScreenFinished())
        return;
    // During the fade the target is not cleared, because the scene already drawn there has to show
    // through the background.
    DrawSplashScreen(s_Splash.state < kSplashFadingOut);
}

void DrawSplashScreen(bool clear)
{
    UpdateSplashScreen();
    GfxDevice& device = GetGfxDevice();
    if (!device.IsValidState())
    {
        device.HandleInvalidState();
        return;
    }
    // The frame is closed below only if it was opened here, so a call made inside a caller's frame
    // leaves that frame open.
    const bool openedFrame = !device.IsInsideFrame();
    if (openedFrame)
        device.BeginFrame();
    const SplashScreenSettings* settings = Settings();
    if (clear && settings != nullptr)
    {
        const ColorRGBAf& c = settings->m_SplashScreenBackgroundColor;
        const float color[4] = {c.r, c.g, c.b, c.a};
        ShaderPassContext* global = GetGlobalPassContextPtr();
        ShaderPassContext empty;
        ClearViewport(7, color, 1.0f, 0, global ? *global : empty);
    }
    {
        SaveDeviceMatrices saved(device);
        const ScreenManagerIPhone& screen = GetScreenManager();
        const float W = float(screen.GetWidth()), H = float(screen.GetHeight());
        LoadPixelMatrix(Rectf(0, 0, W, H), device, true);
        // The update above may just have finished the sequence, in which case no quads are drawn.
        if (s_Splash.state != kSplashFinished && settings != nullptr)
        {
            const double now = Now();
            ColorRGBAf background = GetSplashScreenBackgroundColor();
            if (s_Splash.state == kSplashFadingOut && !s_Splash.paused)
            {
                // The factor 2 maps the 0.5 s fade onto 0..1. After 0.125 s, x is 0.25, SmoothStep
                // gives about 0.156 and the background alpha is about 0.84.
                const float x = std::clamp(float(std::min(now - s_Splash.phaseStart, kFadeOutSeconds)) * 2.0f, 0.0f, 1.0f);
                background.a = 1.0f - SmoothStep(x);
            }
            if (Texture2D* texture = BackgroundTexture())
            {
                const float b = s_Splash.backgroundZoom * 0.05f, T = s_Splash.totalDuration;
                // Falls from 1 at the start to 1 / (b * T + 1) at the end of the total time.
                // Shrinking the uv rectangle by it makes the image grow on screen: a zoom of 0.2
                // over 10 s ends at 1 / 1.1, about 0.91.
                const float v = (b * (T - float(now - s_Splash.splashStart)) + 1.0f) / (b * T + 1.0f);
                const bool portrait = texture != dynamic_pptr_cast<Texture2D>(settings->m_SplashScreenBackgroundLandscape.Dereference());
                DrawQuad(Rectf(0, 0, W, H), texture, background, ShrinkAboutCentre(BackgroundUVs(portrait), v, v));
            }
            else
                DrawQuad(Rectf(0, 0, W, H), GetBuiltinWhiteTexture(), background, Rectf(0, 0, 1, 1));

            if (s_Splash.state == kSplashShowingLogos)
            {
                const float s = std::min(W, H);
                // Halfway between the full screen and the centred square of the shorter side: 1920
                // by 1080 gives x 210, y 0, width 1500 and height 1080.
                const Rectf area((W - s) / 4, (H - s) / 4, (W + s) / 2, (H + s) / 2);
                const double phaseEnd = s_Splash.phaseStart + s_Splash.phaseDuration;
                Texture2D* engineTexture = s_Splash.engineSprite ? s_Splash.engineSprite->GetRenderData().GetTexture() : nullptr;
                if (s_Splash.footer)
                {
                    // The listed logo is kept to the half of the screen from H / 2 on, leaving the
                    // other half to the engine logo.
                    DrawLogo(Rectf(area.x, H / 2, area.width, H / 2), s_Splash.logoTexture, s_Splash.logoUVs, true, true,
                             s_Splash.logoColor, s_Splash.logoAspect, 0.8f, now, s_Splash.phaseStart, phaseEnd);
                    const bool light = settings->m_SplashScreenLogoStyle != 0;
                    const float bandH = 0.21f * s;
                    // At 1920 by 1080 the centre is 162 + 135 = 297 and the band is 226.8 high, so
                    // it ends near 410, short of the listed logo's half at 540.
                    const float centreY = area.y + 0.15f * area.height + area.height / 8;
                    // Timed by the whole sequence instead of the phase, so the engine logo stays
                    // steady while the listed logos change beside it.
                    DrawLogo(Rectf(area.x, centreY - bandH / 2, area.width, bandH), engineTexture,
                             s_Splash.engineSprite ? SpriteUVs(*s_Splash.engineSprite) : Rectf(0, 0, 1, 1), false, false,
                             light ? ColorRGBAf(1, 1, 1, 1) : ColorRGBAf(0, 0, 0, 1), s_Splash.engineAspect, 1.0f, now,
                             s_Splash.splashStart, s_Splash.splashStart + s_Splash.totalDuration);
                }
                else if (s_Splash.logoTexture != nullptr && s_Splash.logoTexture == engineTexture)
                {
                    const float bandH = 0.21f * s;
                    DrawLogo(Rectf(area.x, area.y + (area.height - bandH) / 2, area.width, bandH), s_Splash.logoTexture,
                             s_Splash.logoUVs, true, false, s_Splash.logoColor, s_Splash.logoAspect, 1.0f, now,
                             s_Splash.phaseStart, phaseEnd);
                }
                else
                    DrawLogo(area, s_Splash.logoTexture, s_Splash.logoUVs, true, false, s_Splash.logoColor, s_Splash.logoAspect,
                             0.8f, now, s_Splash.phaseStart, phaseEnd);
            }
        }
    }
    if (openedFrame)
        device.EndFrame();
}

int GetSplashScreenState() { return s_Splash.state; }
float GetSplashScreenTotalDuration() { return s_Splash.totalDuration; }
double GetSplashScreenPhaseDuration() { return s_Splash.phaseDuration; }
int GetSplashScreenLogoIndex() { return s_Splash.logoIndex; }

// Null restores the default clock. Change it before the sequence begins, since start times already
// stored are not converted.
void SetSplashScreenClock(SplashScreenClock clock) { s_Clock = clock ? clock : &StartupClock; }

void ResetSplashScreen()
{
    // The engine's shutdown may have destroyed the material already.
    const int32_t materialID = s_Splash.materialID;
    // The ID has to be copied before this line wipes it. The material is then looked up by ID and
    // not through the old pointer, which may already dangle.
    s_Splash = SplashState();
    if (materialID != 0)
        if (Object* material = Object::IDToPointer(materialID))
            DestroyObject(material);
}
