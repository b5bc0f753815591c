#pragma once
// The screen manager: the base keeps the pending resolution request, the
// requested orientation and the allowed-orientation mask; the phone screen
// manager keeps the surface size, orientation, requested resolution and safe
// area the shell reports and answers the engine's screen questions.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"

struct Resolution
{
    int32_t width;
    int32_t height;
    int32_t refreshRate;
};

enum ScreenOrientation
{
    kScreenOrientationUnknown = 0,
    kPortrait = 1,
    kPortraitUpsideDown = 2,
    kLandscapeLeft = 3,
    kLandscapeRight = 4,
    kAutoRotation = 5
};

class ScreenManager
{
public:
    ScreenManager();
    virtual ~ScreenManager() {}

    // Records the request; fields not requested are -1.
    virtual void RequestResolution(int width, int height, bool fullscreen, int refreshRate);
    // Applies a pending request through SetResolutionImmediate.
    virtual void ApplyPendingResolution();
    virtual bool SetResolutionImmediate(int width, int height, bool fullscreen, int refreshRate) { return false; }
    virtual void GetResolutions(dynamic_array<Resolution>& out) { out.clear(); }
    virtual Resolution GetCurrentResolution() const = 0;
    virtual int GetSleepTimeout() const = 0;
    virtual void SetSleepTimeout(int value) = 0;
    virtual bool GetCursorFlag() const { return m_CursorFlag; }
    virtual void SetCursorFlag(bool value) { m_CursorFlag = value; }
    // Whether scripts may lock the cursor; withdrawn when the player pauses
    // or quits. No visible effect on this platform.
    bool GetAllowCursorLock() const { return m_AllowCursorLock; }
    void SetAllowCursorLock(bool allowed) { m_AllowCursorLock = allowed; }
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual void GetSafeArea(float out[4]) const = 0;
    // Re-requests the pending resolution, filling each field not requested
    // from the current state.
    virtual void ReapplyResolution();
    virtual float GetDPI() const = 0;
    virtual bool IsFullscreen() const { return m_Fullscreen; }
    virtual void RequestOrientation(int orientation) { m_RequestedOrientationBase = orientation; }
    virtual int GetScreenOrientation() const { return m_Orientation; }
    virtual void SetScreenOrientation(int orientation) { m_Orientation = orientation; }
    virtual void SetAllowedOrientation(int orientationBit, bool enabled);

    uint32_t GetAllowedOrientations() const { return m_AllowedOrientations; }
    const Resolution& GetPendingRequest() const { return m_Pending; }
    bool GetPendingFullscreen() const { return m_PendingFullscreen != 0; }

protected:
    Resolution m_Pending;
    int m_PendingFullscreen; // -1 not requested
    bool m_Fullscreen;
    bool m_CursorFlag;
    bool m_AllowCursorLock = true;
    int m_Orientation;
    int m_RequestedOrientationBase;
    uint32_t m_AllowedOrientations;
};

class ScreenManagerIPhone : public ScreenManager
{
public:
    ScreenManagerIPhone();

    void RequestResolution(int width, int height, bool fullscreen, int refreshRate) override;
    bool SetResolutionImmediate(int width, int height, bool fullscreen, int refreshRate) override { return true; }
    Resolution GetCurrentResolution() const override;
    int GetSleepTimeout() const override;
    void SetSleepTimeout(int value) override;
    int GetWidth() const override { return m_ReportedWidth; }
    int GetHeight() const override { return m_ReportedHeight; }
    void GetSafeArea(float out[4]) const override;
    float GetDPI() const override;
    void RequestOrientation(int orientation) override;
    int GetScreenOrientation() const override { return m_CurrentOrientation; }
    void SetScreenOrientation(int orientation) override;
    void SetAllowedOrientation(int orientationBit, bool enabled) override;

    // Shell entry points.
    int SetScreenSizeAndOrientation(int width, int height, int orientation);
    void SetSafeArea(float x, float y, float width, float height);
    void SetScreenSize(int width, int height);
    int GetEffectiveOrientation() const;

    bool IsAutoRotation() const { return m_AutoRotation; }
    bool IsOrientationRequested() const { return m_OrientationRequested; }
    // The shell has carried the request out: lower the flag, forget the orientation.
    void ClearOrientationRequest()
    {
        m_OrientationRequested = false;
        m_RequestedOrientation = 0;
    }
    int GetRequestedWidth() const { return m_RequestedWidth; }
    int GetRequestedHeight() const { return m_RequestedHeight; }

private:
    void OrientRequestedResolution(int orientation);

    int m_SurfaceWidth;
    int m_SurfaceHeight;
    int m_CurrentOrientation;
    int m_ReportedWidth;
    int m_ReportedHeight;
    int m_RequestedWidth;
    int m_RequestedHeight;
    int m_RequestedOrientation;
    bool m_AutoRotation;
    bool m_OrientationRequested;
    float m_SafeArea[4];
};

// The one screen manager of the process (created on first use).
// The engine's screen manager: made by the engine's start and deleted by its
// shutdown; asked for while none exists (tools, tests, a second start in one
// process) a fresh one is made.
ScreenManagerIPhone& GetScreenManager();
void CreateScreenManager();
void DeleteScreenManager();
