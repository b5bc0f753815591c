/*
 * Keeps the resolution and orientation the engine asks for apart from those reported for the
 * surface. A resolution request is stored in the base class, where -1 means nothing is pending,
 * and again in the phone class's own fields of the same names, where a size of 0 or less means
 * none. ApplyRequestedResolution consumes only the base copy. SetScreenSizeAndOrientation takes
 * the surface's size, turns the phone copy to match the orientation and publishes the result as
 * the width and height that the other queries read.
 */
#include "Runtime/Utilities/ScreenManagerIPhone.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/PlatformBridge.h"

ScreenManager::ScreenManager()
    : m_RequestedWidth(-1), m_RequestedHeight(-1), m_RequestedFullScreen(-1), m_RequestedRefreshRate(-1),
      m_ShowCursor(true), m_AllowCursorLock(true), m_CursorInsideWindow(false), m_FullScreen(false),
      m_AllowedOrientations(0), m_ScreenOrientation(kPortrait), m_RequestedOrientation(kScreenOrientationUnknown)
{
}

void ScreenManager::RequestResolution(int width, int height, bool fullscreen, int refreshRate)
{
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    m_RequestedFullScreen = fullscreen ? 1 : 0;
    m_RequestedRefreshRate = refreshRate;
}

bool ScreenManager::ApplyRequestedResolution()
{
    // RequestResolution sets the fullscreen field to 0 or 1, so even a call passing -1 for the
    // other three leaves a request pending.
    if (m_RequestedWidth == -1 && m_RequestedHeight == -1 && m_RequestedFullScreen == -1 && m_RequestedRefreshRate == -1)
        return false;
    const int width = m_RequestedWidth != -1 ? m_RequestedWidth : GetWidth();
    const int height = m_RequestedHeight != -1 ? m_RequestedHeight : GetHeight();
    const bool fullscreen = m_RequestedFullScreen != -1 ? m_RequestedFullScreen == 1 : GetFullscreen();
    const int refresh = m_RequestedRefreshRate != -1 ? m_RequestedRefreshRate : GetCurrentResolution().refreshRate;
    SetResolutionImmediate(width, height, fullscreen, refresh);
    // Cleared only after the call, so a request made from inside SetResolutionImmediate would be
    // wiped here.
    m_RequestedWidth = m_RequestedHeight = m_RequestedFullScreen = m_RequestedRefreshRate = -1;
    return true;
}

Resolution ScreenManager::GetCurrentResolutionImpl() const
{
    return {GetWidth(), GetHeight(), 0};
}

void ScreenManager::SetCursorInsideWindow(bool inside)
{
    m_CursorInsideWindow = inside;
    // An override of SetShowCursor may store its argument in m_ShowCursor, so the preference is
    // saved here and put back at the end.
    const bool preference = m_ShowCursor;
    if (GetShowCursor())
        SetShowCursor(GetLockCursor() != 1);
    else
        SetShowCursor(false);
    m_ShowCursor = preference;
}

Rectf ScreenManager::GetScreenRect() const
{
    return Rectf(0.0f, 0.0f, (float)GetWidth(), (float)GetHeight());
}

void ScreenManager::ReapplyResolution()
{
    const int width = m_RequestedWidth != -1 ? m_RequestedWidth : GetWidth();
    const int height = m_RequestedHeight != -1 ? m_RequestedHeight : GetHeight();
    const bool fullscreen = m_RequestedFullScreen != -1 ? m_RequestedFullScreen == 1 : GetFullscreen();
    const int refresh = m_RequestedRefreshRate != -1 ? m_RequestedRefreshRate : GetCurrentResolution().refreshRate;
    // The call is virtual: on the phone class it also refills that class's own requested size and
    // turns it to the effective orientation.
    RequestResolution(width, height, fullscreen, refresh);
}

void ScreenManager::SetAllowedAutorotation(uint32_t mask, bool enabled)
{
    if (enabled)
        m_AllowedOrientations |= mask;
    else
        m_AllowedOrientations &= ~mask;
}

void ScreenManager::SetAllowCursorLock(bool allowed)
{
    m_AllowCursorLock = allowed;
    // Clearing the flag alone would not release a lock already held.
    if (!allowed)
        SetLockCursor(false);
}

void ScreenManager::UpdateCursorInsideWindow(const Vector2f& p)
{
    SetCursorInsideWindow(p.x >= 0.0f && p.y >= 0.0f && p.x < (float)GetWidth() && p.y < (float)GetHeight());
}

void ScreenManager::ApplyAllowedAutorotation(bool portrait, bool portraitUpsideDown, bool landscapeRight,
                                             bool landscapeLeft)
{
    // Each call changes just its own bit. On the phone class each one also asks the shell to
    // refresh, so the shell can see the mask half updated.
    SetAllowedAutorotation(kAutorotatePortrait, portrait);
    SetAllowedAutorotation(kAutorotatePortraitUpsideDown, portraitUpsideDown);
    SetAllowedAutorotation(kAutorotateLandscapeRight, landscapeRight);
    SetAllowedAutorotation(kAutorotateLandscapeLeft, landscapeLeft);
}

void ScreenManager::ApplyDefaultOrientation(int setting)
{
    // Indexed by the setting, which has landscape right before left, unlike the enum: setting 2
    // requests kLandscapeRight, which is 4. Settings outside 0 to 3 request nothing.
    static const int kRequested[] = {kPortrait, kPortraitUpsideDown, kLandscapeRight, kLandscapeLeft};
    if (setting >= 0 && setting < 4)
        RequestOrientation(kRequested[setting]);
}

Rectf ScreenManager::GetDisplayRect(int displayIndex, int displayWidth, int displayHeight) const
{
    if (displayIndex == 0)
        return Rectf(0.0f, 0.0f, (float)GetWidth(), (float)GetHeight());
    return Rectf(0.0f, 0.0f, (float)displayWidth, (float)displayHeight);
}

ScreenManagerIPhone::ScreenManagerIPhone()
    : m_SurfaceWidth(0), m_SurfaceHeight(0), m_CurrentOrientation(kScreenOrientationUnknown), m_ReportedWidth(0),
      m_ReportedHeight(0), m_RequestedWidth(0), m_RequestedHeight(0), m_RequestedOrientation(kScreenOrientationUnknown),
      m_AutoRotation(false), m_OrientationRequested(false)
{
    m_SafeArea[0] = m_SafeArea[1] = m_SafeArea[2] = m_SafeArea[3] = 0.0f;
}

// Swaps the requested sides when they disagree with the orientation: 1280x720 under kPortrait
// becomes 720x1280. Square sizes, the unknown orientation and kAutoRotation change nothing, and a
// second call with the same orientation finds the sides already in order.
void ScreenManagerIPhone::OrientRequestedResolution(int orientation)
{
    if (m_RequestedWidth <= 0 || m_RequestedHeight <= 0)
        return;
    bool portrait = orientation == kPortrait || orientation == kPortraitUpsideDown;
    bool landscape = orientation == kLandscapeLeft || orientation == kLandscapeRight;
    if ((portrait && m_RequestedHeight < m_RequestedWidth) || (landscape && m_RequestedWidth < m_RequestedHeight))
    {
        int w = m_RequestedWidth;
        m_RequestedWidth = m_RequestedHeight;
        m_RequestedHeight = w;
    }
}

void ScreenManagerIPhone::RequestResolution(int width, int height, bool fullscreen, int refreshRate)
{
    ScreenManager::RequestResolution(width, height, fullscreen, refreshRate);
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    // A requested orientation outranks the current one until ClearOrientationRequest lowers the
    // flag.
    OrientRequestedResolution(m_OrientationRequested ? m_RequestedOrientation : m_CurrentOrientation);
}

Resolution ScreenManagerIPhone::GetCurrentResolutionImpl() const
{
    Resolution r;
    r.width = m_ReportedWidth;
    r.height = m_ReportedHeight;
    r.refreshRate = 60;
    return r;
}

int ScreenManagerIPhone::GetScreenTimeout() const
{
    const ShellInterface& shell = GetShellInterface();
    bool maySleep = shell.isScreenSleepAllowed ? shell.isScreenSleepAllowed() : true;
    return maySleep ? 15 : -1;
}

void ScreenManagerIPhone::SetScreenTimeout(int value)
{
    const ShellInterface& shell = GetShellInterface();
    // Only whether the value is -1 is passed on; the number itself is not kept, so setting 30 does
    // not read back as 30.
    if (shell.setScreenSleepAllowed)
        shell.setScreenSleepAllowed(value != -1);
}

void ScreenManagerIPhone::GetSafeArea(float out[4]) const
{
    for (int i = 0; i < 4; ++i)
        out[i] = m_SafeArea[i];
}

float ScreenManagerIPhone::GetDPI() const
{
    const ShellInterface& shell = GetShellInterface();
    return shell.getDeviceDPI ? shell.getDeviceDPI() : 0.0f;
}

void ScreenManagerIPhone::RequestOrientation(int orientation)
{
    ScreenManager::RequestOrientation(orientation);
    // This is the phone class's own field. GetRequestedOrientation reads the base field set above,
    // which ClearOrientationRequest leaves as it is.
    m_RequestedOrientation = orientation;
    m_AutoRotation = orientation == kAutoRotation;
    m_OrientationRequested = true;
    OrientRequestedResolution(orientation);
}

void ScreenManagerIPhone::SetScreenOrientation(int orientation)
{
    // Nothing is stored here: GetScreenOrientation reads m_CurrentOrientation, which changes
    // through SetScreenSizeAndOrientation.
    ConsolePrint("DO NOT CALL ScreenManagerIPhone::SetScreenOrientation\n");
}

void ScreenManagerIPhone::SetAllowedAutorotation(uint32_t mask, bool enabled)
{
    // The mask is changed before the callback, so a shell that reads it back during the refresh
    // gets the new bits.
    ScreenManager::SetAllowedAutorotation(mask, enabled);
    const ShellInterface& shell = GetShellInterface();
    if (shell.refreshEnabledOrientations)
        shell.refreshEnabledOrientations();
}

int ScreenManagerIPhone::SetScreenSizeAndOrientation(int width, int height, int orientation)
{
    m_SurfaceWidth = width;
    m_SurfaceHeight = height;
    m_CurrentOrientation = orientation;
    // With an unknown orientation the surface size is already stored, but GetWidth and GetHeight
    // keep their earlier values.
    if (orientation == kScreenOrientationUnknown)
        return 0;

    int corrected = orientation;
    // The surface's shape wins over the orientation passed in: 1920x1080 with kPortrait becomes
    // kLandscapeLeft, and 1080x1920 with kLandscapeLeft becomes kPortraitUpsideDown. A square
    // surface keeps what was passed.
    if (width > height)
    {
        if (orientation == kPortrait)
            corrected = kLandscapeLeft;
        else if (orientation == kPortraitUpsideDown)
            corrected = kLandscapeRight;
    }
    else if (height > width)
    {
        if (orientation == kLandscapeLeft)
            corrected = kPortraitUpsideDown;
        else if (orientation == kLandscapeRight)
            corrected = kPortrait;
    }
    m_CurrentOrientation = corrected;
    // The requested size has to be turned before it is read below. A 1280x720 request on an
    // upright 1080x1920 surface is reported as 720x1280; without a request the surface size is
    // reported.
    OrientRequestedResolution(corrected);
    m_ReportedWidth = m_RequestedWidth > 0 ? m_RequestedWidth : m_SurfaceWidth;
    m_ReportedHeight = m_RequestedHeight > 0 ? m_RequestedHeight : m_SurfaceHeight;
    return corrected;
}

void ScreenManagerIPhone::SetSafeArea(float x, float y, float width, float height)
{
    m_SafeArea[0] = x;
    m_SafeArea[1] = y;
    m_SafeArea[2] = width;
    m_SafeArea[3] = height;
}

void ScreenManagerIPhone::SetScreenSize(int width, int height)
{
    // Only the reported size changes, and it is stored before the callback so that cameras asking
    // for it get the new one. The next SetScreenSizeAndOrientation with a known orientation
    // computes it afresh.
    m_ReportedWidth = width;
    m_ReportedHeight = height;
    const EngineBridgeAccessors& accessors = GetEngineBridgeAccessors();
    if (accessors.markCamerasForScreenChange)
        accessors.markCamerasForScreenChange();
}

int ScreenManagerIPhone::GetEffectiveOrientation() const
{
    return m_OrientationRequested ? m_RequestedOrientation : m_CurrentOrientation;
}

namespace
{
ScreenManagerIPhone* s_ScreenManager = nullptr;
LowerResBlitTextureHooks s_LowerResHooks;
}

void SetLowerResBlitTextureHooks(const LowerResBlitTextureHooks& hooks) { s_LowerResHooks = hooks; }

ScreenManager::~ScreenManager()
{
    // The hook is looked up now, not when the texture was made, so it has to stay installed until
    // the manager is gone.
    if (m_LowerResBlitTexture != nullptr && s_LowerResHooks.destroy != nullptr)
        s_LowerResHooks.destroy(m_LowerResBlitTexture);
}

Texture* ScreenManager::GetLowerResBlitTexture()
{
    // A null result is not remembered as a failure; the next call tries again.
    if (m_LowerResBlitTexture == nullptr && s_LowerResHooks.create != nullptr)
        m_LowerResBlitTexture = s_LowerResHooks.create();
    return m_LowerResBlitTexture;
}

void InitScreenManager()
{
    if (!s_ScreenManager)
        s_ScreenManager = VELMO_NEW(ScreenManagerIPhone, kMemManager);
}

void ReleaseScreenManager()
{
    ScreenManagerIPhone* manager = s_ScreenManager;
    // Cleared before the deletion, so a GetScreenManager call made while the destructor runs
    // creates a new manager instead of returning the dying one.
    s_ScreenManager = nullptr;
    if (manager)
        VELMO_DELETE(manager, kMemManager);
}

ScreenManagerIPhone& GetScreenManager()
{
    if (!s_ScreenManager)
        InitScreenManager();
    return *s_ScreenManager;
}
