#include "Runtime/Utilities/PlatformBridge.h"

#include <atomic>

namespace
{
ShellInterface& Shell()
{
    static ShellInterface shell;
    return shell;
}

EngineBridgeAccessors& Accessors()
{
    static EngineBridgeAccessors accessors;
    return accessors;
}

// Set by the shell's callbacks, cleared by the player loop.
std::atomic<bool> s_DisplaysChanged{false};
std::atomic<bool> s_ApplicationPause{false};
std::atomic<bool> s_ApplicationResume{false};
// Set by the engine, cleared when the shell is told.
std::atomic<bool> s_ShowKeyboard{false};
std::atomic<bool> s_HideHomeButtonChanged{false};
std::atomic<bool> s_DeferSystemGesturesChanged{false};
} // namespace

void SetShellInterface(const ShellInterface& shell)
{
    Shell() = shell;
}

const ShellInterface& GetShellInterface()
{
    return Shell();
}

void SetEngineBridgeAccessors(const EngineBridgeAccessors& accessors)
{
    Accessors() = accessors;
}

const EngineBridgeAccessors& GetEngineBridgeAccessors()
{
    return Accessors();
}

// ---------------------------------------------------------------------------
// Keyboard

KeyboardOnScreen::KeyboardOnScreen(const core::string& text, int keyboardType, bool autocorrection, bool multiline,
                                   bool secure, bool alert, const core::string& placeholder)
    : m_KeyboardType(keyboardType), m_Placeholder(placeholder), m_Autocorrection(autocorrection),
      m_Multiline(multiline), m_Secure(secure), m_Alert(alert)
{
    if (Shell().keyboardOpen)
        Shell().keyboardOpen(keyboardType, autocorrection, multiline, secure, alert, text.c_str(), m_Placeholder.c_str());
    SetShowKeyboardPending();
}

KeyboardOnScreen::~KeyboardOnScreen()
{
}

void HideKeyboard()
{
    if (Shell().keyboardLoseFocus)
        Shell().keyboardLoseFocus();
}

void SetKeyboardVisible(bool visible)
{
    if (visible)
    {
        if (Shell().keyboardShow)
            Shell().keyboardShow();
    }
    else
    {
        HideKeyboard();
    }
}

bool IsKeyboardActive()
{
    return Shell().keyboardIsActive && Shell().keyboardIsActive();
}

bool IsKeyboardDone()
{
    return Shell().keyboardStatus && Shell().keyboardStatus() != 0;
}

bool WasKeyboardCanceled()
{
    return Shell().keyboardStatus && Shell().keyboardStatus() == 2;
}

bool CanGetKeyboardSelection()
{
    return Shell().keyboardExists && Shell().keyboardExists();
}

core::string GetKeyboardText()
{
    return Shell().keyboardGetText ? Shell().keyboardGetText() : core::string();
}

void SetKeyboardText(const core::string& text)
{
    if (Shell().keyboardSetText)
        Shell().keyboardSetText(text.c_str());
}

void SetKeyboardInputHidden(bool hidden)
{
    if (Shell().keyboardSetInputHidden)
        Shell().keyboardSetInputHidden(hidden);
}

void GetKeyboardSelection(int& start, int& length)
{
    start = 0;
    length = 0;
    if (Shell().keyboardGetSelection)
        Shell().keyboardGetSelection(&start, &length);
}

// ---------------------------------------------------------------------------
// Graphics contexts

namespace
{
void* s_MainContext = nullptr;
void* s_BlitProgram = nullptr;

void* DisplayContext()
{
    void* context = Shell().getMainDisplaySurfaceContext ? Shell().getMainDisplaySurfaceContext() : nullptr;
    if (context == nullptr && Shell().getDisplayManagerContext)
        context = Shell().getDisplayManagerContext();
    return context;
}
} // namespace

bool InitializeContextBridge()
{
    s_MainContext = Shell().getMainRenderingContext ? Shell().getMainRenderingContext() : nullptr;
    if (Shell().initMainDisplayRendering)
        Shell().initMainDisplayRendering();
    if (Shell().setCurrentRenderingContext)
        Shell().setCurrentRenderingContext(DisplayContext());
    if (Accessors().markCamerasForScreenChange)
        Accessors().markCamerasForScreenChange();
    s_BlitProgram = nullptr;
    return s_MainContext != nullptr;
}

void ActivateMainContext()
{
    if (Shell().setCurrentRenderingContext)
        Shell().setCurrentRenderingContext(DisplayContext());
}

void DeactivateContext()
{
    if (Shell().setCurrentRenderingContext)
        Shell().setCurrentRenderingContext(nullptr);
}

void* GetCurrentContext()
{
    return Shell().getCurrentRenderingContext ? Shell().getCurrentRenderingContext() : nullptr;
}

void* GetMainContext()
{
    return s_MainContext;
}

void* GetSystemSurfaceBlitProgram()
{
    if (s_BlitProgram == nullptr && Accessors().createSystemSurfaceBlitProgram)
    {
        bool linear = Accessors().getActiveColorSpace && Accessors().getActiveColorSpace() == 1;
        bool wanted = Accessors().wantsSRGBSurfaceBlit && Accessors().wantsSRGBSurfaceBlit();
        s_BlitProgram = Accessors().createSystemSurfaceBlitProgram(linear && wanted);
    }
    return s_BlitProgram;
}

void ReleaseSystemSurfaceBlitProgram()
{
    if (s_BlitProgram && Accessors().destroySystemSurfaceBlitProgram)
        Accessors().destroySystemSurfaceBlitProgram(s_BlitProgram);
    s_BlitProgram = nullptr;
}

// ---------------------------------------------------------------------------
// Frame presentation and settings

void PresentFrameWithStats()
{
    FrameStatistics stats;
    if (Accessors().getGfxDeviceFrameStats)
        Accessors().getGfxDeviceFrameStats(stats);
    if (Accessors().getPlayerFrameStats)
        Accessors().getPlayerFrameStats(stats);
    if (Shell().notifyPresent)
        Shell().notifyPresent(stats);
}

bool GetHideHomeButton()
{
    return Accessors().getHideHomeButton && Accessors().getHideHomeButton();
}

uint32_t GetDeferSystemGesturesMode()
{
    return Accessors().getDeferSystemGesturesMode ? Accessors().getDeferSystemGesturesMode() : 0;
}

// ---------------------------------------------------------------------------
// Notifications

void NotifyDisplaysChanged()
{
    s_DisplaysChanged = true;
}

void NotifyApplicationPause()
{
    s_ApplicationPause = true;
}

void NotifyApplicationResume()
{
    s_ApplicationResume = true;
}

bool IsApplicationPausePending()
{
    return s_ApplicationPause;
}

bool IsApplicationResumePending()
{
    return s_ApplicationResume;
}

void WithdrawApplicationPause()
{
    s_ApplicationPause = false;
}

void ProcessPendingNotifications()
{
    if (s_DisplaysChanged.exchange(false) && Accessors().sendDisplayListToScripts)
        Accessors().sendDisplayListToScripts();
    if (s_ApplicationPause.exchange(false) && Accessors().sendApplicationPause)
        Accessors().sendApplicationPause(true);
    if (s_ApplicationResume.exchange(false) && Accessors().sendApplicationPause)
        Accessors().sendApplicationPause(false);
}

void SetShowKeyboardPending()
{
    s_ShowKeyboard = true;
}

void NotifyHideHomeButtonChanged()
{
    s_HideHomeButtonChanged = true;
}

void NotifyDeferSystemGesturesChanged()
{
    s_DeferSystemGesturesChanged = true;
}

void SyncPlatformUIState()
{
    if (s_ShowKeyboard.exchange(false) && Shell().keyboardShow)
        Shell().keyboardShow();
    if (s_HideHomeButtonChanged.exchange(false) && Shell().notifyHideHomeButtonChange)
        Shell().notifyHideHomeButtonChange();
    if (s_DeferSystemGesturesChanged.exchange(false) && Shell().notifyDeferSystemGesturesChange)
        Shell().notifyDeferSystemGesturesChange();
}
