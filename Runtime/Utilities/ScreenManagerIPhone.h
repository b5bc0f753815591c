#pragma once
// The screen manager: the base keeps the pending resolution request, the
// requested orientation and the allowed-orientation mask; the phone screen
// manager keeps the surface size, orientation, requested resolution and safe
// area the shell reports and answers the engine's screen questions.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

struct Resolution
{
    int32_t width;
    int32_t height;
    int32_t refreshRate;
};

// Bits of the allowed-orientation mask.
enum : uint32_t
{
    kAutorotatePortrait = 0x1,
    kAutorotatePortraitUpsideDown = 0x2,
    kAutorotateLandscapeLeft = 0x4,
    kAutorotateLandscapeRight = 0x8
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

// The screen's state and its platform-independent logic; platforms
// override the queries.
class Texture;

// Making and destroying the lower-resolution blit texture: the texture
// classes install these (the screen manager sits below them).
struct LowerResBlitTextureHooks
{
    Texture* (*create)() = nullptr;
    void (*destroy)(Texture* texture) = nullptr;
};
void SetLowerResBlitTextureHooks(const LowerResBlitTextureHooks& hooks);

class ScreenManager
{
public:
    ScreenManager();
    // Destroys the lower-resolution blit texture it made.
    virtual ~ScreenManager();

    // Records the request; -1 means not requested.
    virtual void RequestResolution(int width, int height, bool fullscreen, int refreshRate);
    // Applies a pending request through SetResolutionImmediate, filling what
    // was not requested from the current state, then clears it. False when
    // nothing was pending.
    virtual bool ApplyRequestedResolution();
    virtual bool SetResolutionImmediate(int width, int height, bool fullscreen, int refreshRate) { return false; }
    virtual void BeginDisplay(int displayIndex) {}
    virtual void GetResolutions(dynamic_array<Resolution>& out) { out.clear(); }
    virtual Resolution GetCurrentResolution() const { return GetCurrentResolutionImpl(); }
    virtual Resolution GetCurrentResolutionImpl() const;
    virtual bool GetShowCursor() const { return true; }
    virtual void SetShowCursor(bool show) {}
    // 1 means locked.
    virtual int GetLockCursor() const { return 0; }
    virtual void SetLockCursor(bool lock) {}
    virtual bool GetCursorConfined() const { return true; }
    virtual void SetCursorConfined(bool confined) {}
    virtual int GetScreenTimeout() const { return -1; }
    virtual void SetScreenTimeout(int timeout) {}
    virtual bool GetAllowScreenDimming() const { return true; }
    virtual void SetAllowScreenDimming(bool allow) {}
    virtual bool GetCursorInsideWindow() const { return m_CursorInsideWindow; }
    // Shows or hides the cursor for the new state without changing the
    // show-cursor preference.
    virtual void SetCursorInsideWindow(bool inside);
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual Rectf GetScreenRect() const;
    // Requests the pending values again, the current ones where nothing is
    // pending; the request is neither tested nor cleared.
    virtual void ReapplyResolution();
    virtual float GetDPI() const { return 0.0f; }
    virtual bool GetFullscreen() const { return m_FullScreen; }
    virtual bool IsStereoscopic() const { return false; }
    virtual bool IsHDRDisplay() const { return false; }
    virtual void RequestOrientation(int orientation) { m_RequestedOrientation = orientation; }
    virtual int GetScreenOrientation() const { return m_ScreenOrientation; }
    virtual void SetScreenOrientation(int orientation) { m_ScreenOrientation = orientation; }
    // Sets or clears the bits (kAutorotate*) of the allowed orientations.
    virtual void SetAllowedAutorotation(uint32_t mask, bool enabled);
    virtual void OnDisplaysChanged() {}

    // Whether scripts may lock the cursor; withdrawing it unlocks.
    bool GetAllowCursorLock() const { return m_AllowCursorLock; }
    void SetAllowCursorLock(bool allowed);
    // The mouse position (the input manager's) is inside when it lies in
    // [0, width) x [0, height).
    void UpdateCursorInsideWindow(const Vector2f& mousePosition);
    void ApplyAllowedAutorotation(bool portrait, bool portraitUpsideDown, bool landscapeRight, bool landscapeLeft);
    // The texture standing for the rendering surface shown at a lower
    // resolution: made on first use and kept (null without the hooks).
    Texture* GetLowerResBlitTexture();
    // The player setting's default orientation (0-3) as a request.
    void ApplyDefaultOrientation(int setting);
    // The main display's rectangle; other displays give their own size.
    Rectf GetDisplayRect(int displayIndex, int displayWidth, int displayHeight) const;

    uint32_t GetAllowedOrientations() const { return m_AllowedOrientations; }
    int GetRequestedOrientation() const { return m_RequestedOrientation; }
    Resolution GetPendingRequest() const { return {m_RequestedWidth, m_RequestedHeight, m_RequestedRefreshRate}; }
    bool GetPendingFullscreen() const { return m_RequestedFullScreen == 1; }

protected:
    int32_t m_RequestedWidth;
    int32_t m_RequestedHeight;
    int32_t m_RequestedFullScreen;
    int32_t m_RequestedRefreshRate;
    bool m_ShowCursor;
    bool m_AllowCursorLock;
    bool m_CursorInsideWindow;
    bool m_FullScreen;
    uint32_t m_AllowedOrientations;
    int32_t m_ScreenOrientation;
    int32_t m_RequestedOrientation;
    Texture* m_LowerResBlitTexture = nullptr;
};

class ScreenManagerIPhone : public ScreenManager
{
public:
    ScreenManagerIPhone();

    void RequestResolution(int width, int height, bool fullscreen, int refreshRate) override;
    bool SetResolutionImmediate(int width, int height, bool fullscreen, int refreshRate) override { return true; }
    Resolution GetCurrentResolutionImpl() const override;
    int GetScreenTimeout() const override;
    void SetScreenTimeout(int value) override;
    int GetWidth() const override { return m_ReportedWidth; }
    int GetHeight() const override { return m_ReportedHeight; }
    void GetSafeArea(float out[4]) const;
    float GetDPI() const override;
    void RequestOrientation(int orientation) override;
    int GetScreenOrientation() const override { return m_CurrentOrientation; }
    void SetScreenOrientation(int orientation) override;
    void SetAllowedAutorotation(uint32_t mask, bool enabled) override;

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
void InitScreenManager();
void ReleaseScreenManager();
