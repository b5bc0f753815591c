/*
 * Owns the overlay's window, root controller and compositor, and connects them to the shell's
 * input, keyboard notifications and frame loop. CreateOverlay builds one shared state that
 * DestroyOverlay drops; in between, touches, wheel steps and keys are translated into overlay
 * types and passed to the shared OverlayApplication, whose bool answer goes back to the caller.
 * Keyboard requests travel the other way, from hooks set on the application to shell
 * notifications. Without a state, the input, compositing and content calls return false.
 */
#include "Classes/UI/ShellOverlay.h"

#include <memory>

#include "Classes/ShellNotifications.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/Velmo/DisplayManager.h"
#include "Classes/Velmo/VelmoAppController.h"
#include "Platform/Overlay/OverlayApplication.h"
#include "Platform/Overlay/OverlayCompositor.h"
#include "Platform/Overlay/OverlayViewController.h"
#include "Platform/Shell/ShellWindow.h"

namespace
{
// True between a successful BeginOverlayOnlyFrame and EndOverlayOnlyFrame; CompositeOverlay hands
// it to the compositor.
bool s_OverlayOnlyFrame = false;
// May stay null, in which case WillRotateOverlay leaves animations on.
int (*s_AnimateOrientationQuery)() = nullptr;

struct ShellOverlayState
{
    std::shared_ptr<OverlayWindow> window;
    std::shared_ptr<OverlayViewController> root;
    OverlayCompositor compositor;
    // The view size the keyboard rectangle is computed from. It is kept apart from the
    // application's screen size because InstallOverlayKeyboard can be given a different one.
    double keyboardWidth = 0, keyboardHeight = 0;
};

// Returns a reference to the pointer itself, so that CreateOverlay and DestroyOverlay can assign
// it. Null means there is no overlay.
ShellOverlayState*& State()
{
    static ShellOverlayState* state = nullptr;
    return state;
}

const double kKeyboardAnimationDuration = 0.25;
const int kKeyboardAnimationCurve = 7;

// The keyboard's rectangle: shown at the bottom of the view, hidden just below it.
ShellKeyboardInfo KeyboardInfo(double width, double height, bool showing)
{
    // With a height of 800 the shown top is 800 - 216 = 584, so showing moves y from 800 to 584
    // and hiding moves it from 584 to 800.
    const double shownY = height - kSystemKeyboardHeight;
    ShellKeyboardInfo info;
    info.beginX = info.endX = 0;
    info.beginWidth = info.endWidth = width;
    info.beginHeight = info.endHeight = kSystemKeyboardHeight;
    info.beginY = showing ? height : shownY;
    info.endY = showing ? shownY : height;
    info.duration = kKeyboardAnimationDuration;
    info.curve = kKeyboardAnimationCurve;
    return info;
}

// Posts the "will" notification at once and the "did" notification after the animation's duration,
// both with the same rectangle. A resize in between doesn't change the pending one.
void PostKeyboard(bool showing)
{
    OverlayApplication& app = OverlayApplication::Shared();
    const double width = State() ? State()->keyboardWidth : app.screenSize().width;
    const double height = State() ? State()->keyboardHeight : app.screenSize().height;
    auto info = std::make_shared<ShellKeyboardInfo>(KeyboardInfo(width, height, showing));
    // The window's text input follows the overlay's keyboard too, so typed
    // keys (and an input script's type and key lines) reach the text field.
    VelmoAppController* controller = VelmoAppController::Current();
    // Hiding the overlay's keyboard must not cut off typing into the script keyboard, so text
    // input stays on while that one is active.
    if (controller != nullptr && controller->window() != nullptr)
        controller->window()->SetTextInputActive(showing || KeyboardIsActive());
    ShellNotificationCenter::Default().Post(showing ? kShellKeyboardWillShowNotification : kShellKeyboardWillHideNotification,
                                            nullptr, info.get());
    // The lambda holds its own reference to info, because the notification receives only a raw
    // pointer and this function has returned by then.
    app.after(kKeyboardAnimationDuration, [info, showing] {
        ShellNotificationCenter::Default().Post(showing ? kShellKeyboardDidShowNotification : kShellKeyboardDidHideNotification,
                                                nullptr, info.get());
    });
}
} // namespace

namespace Shell
{
void CreateOverlay(double width, double height, double scale, const ShellEdgeInsets& safeArea)
{
    // A second call replaces the earlier overlay instead of leaking its state.
    DestroyOverlay();
    State() = new ShellOverlayState;
    OverlayApplication& app = OverlayApplication::Shared();
    app.setScreen(width, height, scale);
    // The plug-ins' views keep clear of what the rendering view keeps clear of.
    OverlayEdgeInsets insets;
    insets.top = safeArea.top;
    insets.left = safeArea.left;
    insets.bottom = safeArea.bottom;
    insets.right = safeArea.right;
    app.setSafeAreaInsets(insets);
    State()->window = std::make_shared<OverlayWindow>(app.screenBounds());
    State()->root = std::make_shared<OverlayViewController>();
    app.addWindow(State()->window);
    app.setDelegateWindow(State()->window.get());
    State()->window->setRootViewController(State()->root);
    // Has to follow the creation of the state, or the view size would not be recorded.
    InstallOverlayKeyboard(width, height);
}

void ResizeOverlay(double width, double height, double scale)
{
    OverlayApplication::Shared().setScreen(width, height, scale);
    if (State())
    {
        State()->keyboardWidth = width;
        State()->keyboardHeight = height;
    }
}

void DestroyOverlay()
{
    if (!State())
        return;
    // The application was given a raw pointer to the window, so it is reset while the state still
    // owns that window.
    OverlayApplication::Shared().reset();
    delete State();
    State() = nullptr;
}

// The state keeps ownership; don't hold the pointer past DestroyOverlay.
OverlayWindow* GetOverlayWindow()
{
    return State() ? State()->window.get() : nullptr;
}

// Also works without a state: the hooks are still set, and PostKeyboard then falls back to the
// application's screen size.
void InstallOverlayKeyboard(double viewWidth, double viewHeight)
{
    if (State())
    {
        State()->keyboardWidth = viewWidth;
        State()->keyboardHeight = viewHeight;
    }
    OverlayApplication& app = OverlayApplication::Shared();
    app.showKeyboard = [] { PostKeyboard(true); };
    app.hideKeyboard = [] { PostKeyboard(false); };
}

void AdvanceOverlay(double time)
{
    OverlayApplication::Shared().advance(time);
}

bool CompositeOverlay(int framebufferWidth, int framebufferHeight)
{
    if (!State())
        return false;
    return State()->compositor.Composite(framebufferWidth, framebufferHeight, s_OverlayOnlyFrame);
}

bool OverlayHasContent()
{
    return State() && OverlayApplication::Shared().hasVisibleContent();
}

// Releases only the compositor; the window, the controllers and the keyboard size stay.
void ReleaseOverlayRendering()
{
    if (State())
        State()->compositor.Release();
}
}

#include "Platform/Overlay/OverlayAnimation.h"
#include "Runtime/Input/TouchInput.h"


namespace Shell
{
bool OverlayTakesTouch(int phase, int finger, double x, double y, double time)
{
    if (!State())
        return false;
    OverlayTouch touch;
    touch.finger = finger;
    touch.location = {x, y};
    touch.timestamp = time;
    // Any phase other than began, moved or ended is delivered as cancelled.
    OverlayTouchPhase overlayPhase = kOverlayTouchCancelled;
    switch (phase)
    {
        case kTouchBegan: overlayPhase = kOverlayTouchBegan; break;
        case kTouchMoved: overlayPhase = kOverlayTouchMoved; break;
        case kTouchEnded: overlayPhase = kOverlayTouchEnded; break;
        default: break;
    }
    return OverlayApplication::Shared().handleTouch(overlayPhase, touch);
}

bool OverlayTakesWheel(double x, double y, double stepsX, double stepsY)
{
    if (!State())
        return false;
    OverlayWheel wheel;
    wheel.location = {x, y};
    wheel.stepsX = stepsX;
    wheel.stepsY = stepsY;
    return OverlayApplication::Shared().handleWheel(wheel);
}

bool OverlayTakesKey(int key, const char* text)
{
    // Indexed by key, in the same order as KeyboardKey: 2 is return in both. Reordering one
    // without the other would mix up the keys.
    static const OverlayTextKey kKeys[] = {kOverlayKeyText, kOverlayKeyBackspace, kOverlayKeyReturn, kOverlayKeyEscape};
    if (!State() || key < 0 || key > 3)
        return false;
    return OverlayApplication::Shared().handleKey(kKeys[key], text != nullptr ? text : "");
}

// On false the flag is left untouched. After true, EndOverlayOnlyFrame must follow, or later
// composites still count as overlay-only.
bool BeginOverlayOnlyFrame()
{
    if (!OverlayHasContent())
        return false;
    s_OverlayOnlyFrame = true;
    return true;
}

void EndOverlayOnlyFrame()
{
    s_OverlayOnlyFrame = false;
}

bool IsOverlayOnlyFrame()
{
    return s_OverlayOnlyFrame;
}

void SetAnimateOrientationChangesQuery(int (*query)())
{
    s_AnimateOrientationQuery = query;
}

void WillRotateOverlay()
{
    OverlayAnimator::SetAnimationsEnabled(s_AnimateOrientationQuery == nullptr || s_AnimateOrientationQuery() != 0);
}

void SetOverlayAnimationsEnabled(bool enabled)
{
    OverlayAnimator::SetAnimationsEnabled(enabled);
}

// Turns animations on whatever the query answered before the rotation, and also after
// SetOverlayAnimationsEnabled(false).
void DidRotateOverlay()
{
    OverlayAnimator::SetAnimationsEnabled(true);
}
}

#include "Platform/WebView/WebView.h"
#include "Runtime/Logging/LogAssert.h"

namespace Shell
{
// For a link, text is the link to tap and handler is ignored; otherwise text is the message for
// that handler. With no page open the line is dropped with a warning.
void DeliverWebViewLine(bool link, const std::string& handler, const std::string& text)
{
    WebView* page = WebView::FrontmostPage();
    if (page == nullptr)
    {
        WarningString(("An input script's web view line found no page open: " + (link ? text : handler + " " + text)).c_str());
        return;
    }
    if (link)
    {
        page->tapLink(text);
        return;
    }
    // Checked after the link case, since only messages need a bridge.
    if (page->scriptBridge() == nullptr)
    {
        WarningString(("An input script's web view line found no script bridge on the page for " + handler).c_str());
        return;
    }
    // Posted by the page's own bridge script when the page runs in the engine.
    page->sendPageMessage(handler, text);
}
}
