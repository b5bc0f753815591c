#include "Runtime/Utilities/ScreenManagerIPhone.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/PlatformBridge.h"

ScreenManager::ScreenManager()
    : m_PendingFullscreen(-1), m_Fullscreen(true), m_CursorFlag(false), m_Orientation(kScreenOrientationUnknown),
      m_RequestedOrientationBase(kScreenOrientationUnknown), m_AllowedOrientations(0)
{
    m_Pending.width = -1;
    m_Pending.height = -1;
    m_Pending.refreshRate = -1;
}

void ScreenManager::RequestResolution(int width, int height, bool fullscreen, int refreshRate)
{
    m_Pending.width = width;
    m_Pending.height = height;
    m_Pending.refreshRate = refreshRate;
    m_PendingFullscreen = fullscreen ? 1 : 0;
}

void ScreenManager::ApplyPendingResolution()
{
    if (m_Pending.width < 0 && m_Pending.height < 0 && m_PendingFullscreen < 0 && m_Pending.refreshRate < 0)
        return;
    Resolution current = GetCurrentResolution();
    int width = m_Pending.width >= 0 ? m_Pending.width : current.width;
    int height = m_Pending.height >= 0 ? m_Pending.height : current.height;
    bool fullscreen = m_PendingFullscreen >= 0 ? m_PendingFullscreen != 0 : m_Fullscreen;
    int refresh = m_Pending.refreshRate >= 0 ? m_Pending.refreshRate : current.refreshRate;
    if (SetResolutionImmediate(width, height, fullscreen, refresh))
    {
        m_Fullscreen = fullscreen;
        m_Pending.width = m_Pending.height = m_Pending.refreshRate = -1;
        m_PendingFullscreen = -1;
    }
}

void ScreenManager::ReapplyResolution()
{
    Resolution current = GetCurrentResolution();
    int width = m_Pending.width != -1 ? m_Pending.width : GetWidth();
    int height = m_Pending.height != -1 ? m_Pending.height : GetHeight();
    bool fullscreen = m_PendingFullscreen != -1 ? m_PendingFullscreen != 0 : m_Fullscreen;
    int refresh = m_Pending.refreshRate != -1 ? m_Pending.refreshRate : current.refreshRate;
    RequestResolution(width, height, fullscreen, refresh);
}

void ScreenManager::SetAllowedOrientation(int orientationBit, bool enabled)
{
    if (orientationBit < 0 || orientationBit > 31)
    {
        ErrorString("SetAllowedOrientation: orientation bit out of range");
        return;
    }
    uint32_t bit = 1u << orientationBit;
    if (enabled)
        m_AllowedOrientations |= bit;
    else
        m_AllowedOrientations &= ~bit;
}

ScreenManagerIPhone::ScreenManagerIPhone()
    : m_SurfaceWidth(0), m_SurfaceHeight(0), m_CurrentOrientation(kScreenOrientationUnknown), m_ReportedWidth(0),
      m_ReportedHeight(0), m_RequestedWidth(0), m_RequestedHeight(0), m_RequestedOrientation(kScreenOrientationUnknown),
      m_AutoRotation(false), m_OrientationRequested(false)
{
    m_SafeArea[0] = m_SafeArea[1] = m_SafeArea[2] = m_SafeArea[3] = 0.0f;
}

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
    OrientRequestedResolution(m_OrientationRequested ? m_RequestedOrientation : m_CurrentOrientation);
}

Resolution ScreenManagerIPhone::GetCurrentResolution() const
{
    Resolution r;
    r.width = m_ReportedWidth;
    r.height = m_ReportedHeight;
    r.refreshRate = 60;
    return r;
}

int ScreenManagerIPhone::GetSleepTimeout() const
{
    const ShellInterface& shell = GetShellInterface();
    bool maySleep = shell.isScreenSleepAllowed ? shell.isScreenSleepAllowed() : true;
    return maySleep ? 15 : -1;
}

void ScreenManagerIPhone::SetSleepTimeout(int value)
{
    const ShellInterface& shell = GetShellInterface();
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
    m_RequestedOrientation = orientation;
    m_AutoRotation = orientation == kAutoRotation;
    m_OrientationRequested = true;
    OrientRequestedResolution(orientation);
}

void ScreenManagerIPhone::SetScreenOrientation(int orientation)
{
    ConsolePrint("DO NOT CALL ScreenManagerIPhone::SetScreenOrientation\n");
}

void ScreenManagerIPhone::SetAllowedOrientation(int orientationBit, bool enabled)
{
    ScreenManager::SetAllowedOrientation(orientationBit, enabled);
    const ShellInterface& shell = GetShellInterface();
    if (shell.refreshEnabledOrientations)
        shell.refreshEnabledOrientations();
}

int ScreenManagerIPhone::SetScreenSizeAndOrientation(int width, int height, int orientation)
{
    m_SurfaceWidth = width;
    m_SurfaceHeight = height;
    m_CurrentOrientation = orientation;
    if (orientation == kScreenOrientationUnknown)
        return 0;

    int corrected = orientation;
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
}

void CreateScreenManager()
{
    if (!s_ScreenManager)
        s_ScreenManager = VELMO_NEW(ScreenManagerIPhone, kMemManager);
}

void DeleteScreenManager()
{
    ScreenManagerIPhone* manager = s_ScreenManager;
    s_ScreenManager = nullptr;
    if (manager)
        VELMO_DELETE(manager, kMemManager);
}

ScreenManagerIPhone& GetScreenManager()
{
    if (!s_ScreenManager)
        CreateScreenManager();
    return *s_ScreenManager;
}
