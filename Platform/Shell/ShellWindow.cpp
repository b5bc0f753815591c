#include "Platform/Shell/ShellWindow.h"

#include "Platform/EGL/WindowGLSurface.h"
#include "Platform/Shell/ShellDisplayLink.h"
#include "Platform/Shell/ShellPixelPresenter.h"
#include "Platform/Shell/ShellWindowSystemWatch.h"
#include "Runtime/Logging/LogAssert.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

struct ShellWindowImpl
{
    SDL_Window* window;
    void* x11Display;
    unsigned long x11Window;
    // Made at the first pixel present; null after it could not be.
    ShellPixelPresenter* pixelPresenter;
    bool pixelPresenterTried;
    // The acquired image, between BeginPixelPresent and EndPixelPresent.
    uint8_t* presentPixels;
    int presentStride;
    // Made for the first context that presents; a context of another
    // display never gets one.
    WindowGLSurface* glSurface;
    const HeadlessGLContext* glSurfaceContext;
    // The window surface holds the image ShowPixels showed last.
    bool pixelsKept;
    // The loss of the window or its display already turned into a quit.
    bool lossReported;
};

namespace
{
    void ReportSDLError(const char* what)
    {
        char buffer[512];
        snprintf(buffer, sizeof(buffer), "%s: %s", what, SDL_GetError());
        ErrorString(buffer);
    }

    bool EnvironmentSet(const char* name)
    {
        const char* value = getenv(name);
        return value != nullptr && value[0] != '\0';
    }

    // A window's key as the engine numbers it; false for keys it has no
    // code for (function keys, lone modifiers).
    bool TranslateKeyPress(SDL_Keycode key, Uint16 mod, ShellKeyPress& press)
    {
        static const struct { SDL_Keycode sdl; int code; } kKeys[] = {
            {SDLK_LEFT, kShellKeyCodeLeft}, {SDLK_RIGHT, kShellKeyCodeRight}, {SDLK_UP, kShellKeyCodeUp},
            {SDLK_DOWN, kShellKeyCodeDown}, {SDLK_HOME, kShellKeyCodeHome}, {SDLK_END, kShellKeyCodeEnd},
            {SDLK_DELETE, kShellKeyCodeDelete}, {SDLK_BACKSPACE, kShellKeyCodeBackspace},
            {SDLK_RETURN, kShellKeyCodeReturn}, {SDLK_KP_ENTER, kShellKeyCodeReturn},
            {SDLK_ESCAPE, kShellKeyCodeEscape}, {SDLK_TAB, kShellKeyCodeTab}};
        press.modifiers = ((mod & KMOD_SHIFT) ? kShellModifierShift : 0) | ((mod & KMOD_CTRL) ? kShellModifierControl : 0) |
                          ((mod & KMOD_ALT) ? kShellModifierAlt : 0) | ((mod & KMOD_GUI) ? kShellModifierCommand : 0);
        press.character = 0;
        for (const auto& entry : kKeys)
            if (key == entry.sdl)
            {
                press.keyCode = entry.code;
                press.character = ShellNamedKeyCharacter(entry.code);
                return true;
            }
        const bool letter = key >= SDLK_a && key <= SDLK_z, digit = key >= SDLK_0 && key <= SDLK_9;
        if (!letter && !digit)
            return false;
        press.keyCode = static_cast<int>(key);
        press.character = static_cast<uint16_t>(letter && (press.modifiers & kShellModifierShift) ? key - SDLK_a + 'A' : key);
        return true;
    }
}

const char* ShellModeName(ShellMode mode)
{
    return mode == kShellModeHeadless ? "headless" : "windowed";
}

bool ShellDisplayAvailable()
{
    return EnvironmentSet("DISPLAY") || EnvironmentSet("WAYLAND_DISPLAY");
}

ShellWindow::ShellWindow(ShellMode mode, ShellRunLoop& runLoop, int width, int height)
    : m_Mode(mode)
    , m_RunLoop(runLoop)
    , m_Impl(nullptr)
    , m_Width(width)
    , m_Height(height)
{
}

ShellWindow* ShellWindow::Create(const ShellWindowSettings& settings, ShellRunLoop& runLoop)
{
    const int width = settings.width > 0 ? settings.width : 1024;
    const int height = settings.height > 0 ? settings.height : 768;
    const bool headless = settings.headless || !ShellDisplayAvailable();
    ShellWindow* window = new ShellWindow(headless ? kShellModeHeadless : kShellModeWindowed, runLoop, width, height);
    if (!headless && !window->OpenWindow(settings))
    {
        delete window;
        return nullptr;
    }
    char buffer[128];
    snprintf(buffer, sizeof(buffer), "Shell running %s (%dx%d)", ShellModeName(window->m_Mode), window->m_Width, window->m_Height);
    LogString(buffer);
    // Headless there is no focus to gain: the application is active at once.
    if (headless)
        runLoop.SetApplicationActive(true);
    return window;
}

namespace
{
bool s_IdleTimerDisabled = false;

void ApplyIdleTimer()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return;
    if (s_IdleTimerDisabled)
        SDL_DisableScreenSaver();
    else
        SDL_EnableScreenSaver();
}
} // namespace

bool ShellIsIdleTimerDisabled() { return s_IdleTimerDisabled; }

void ShellSetIdleTimerDisabled(bool disabled)
{
    s_IdleTimerDisabled = disabled;
    ApplyIdleTimer();
}

bool ShellWindow::OpenWindow(const ShellWindowSettings& settings)
{
    // The run loop owns SIGINT/SIGTERM; SDL must not turn them into its own quit.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // The window surface ShowPixels draws into stays a plain image copied to
    // the window: made through a renderer instead, SDL would remake the X
    // window for it, under the contexts and the watch that know its id.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // What SDL finds here is what its shutdown puts back for its last
    // requests: ours, not Xlib's exit.
    InstallShellWindowSystemErrorHandler();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    {
        ReportSDLError("Could not start SDL video");
        return false;
    }
    // Drivers without a window system have no window to show.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || strcmp(driver, "dummy") == 0 || strcmp(driver, "offscreen") == 0 || strcmp(driver, "evdev") == 0)
    {
        char buffer[128];
        snprintf(buffer, sizeof(buffer), "No window system to open a window on (video driver %s)", driver ? driver : "none");
        ErrorString(buffer);
        SDL_Quit();
        return false;
    }
    // SDL holds the screen saver off by default; the application's setting decides.
    ApplyIdleTimer();
    SDL_Window* sdlWindow = SDL_CreateWindow(settings.title ? settings.title : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
        m_Width, m_Height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (sdlWindow == nullptr)
    {
        ReportSDLError("Could not create the window");
        SDL_Quit();
        return false;
    }
    // The engine's OpenGL ES contexts present into the window through EGL
    // on the window system's own connection, which SDL holds.
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdlWindow, &info) || info.subsystem != SDL_SYSWM_X11)
    {
        char buffer[160];
        snprintf(buffer, sizeof(buffer), "The window needs an X11 display to show OpenGL ES frames (video driver %s)", driver);
        ErrorString(buffer);
        SDL_DestroyWindow(sdlWindow);
        SDL_Quit();
        return false;
    }
    SetGLWindowSystemDisplay(info.info.x11.display);
    // A window destroyed by another client, or a connection that breaks,
    // ends the play as a close does rather than through Xlib's exit: its
    // DestroyNotify comes among the window system's own events.
    WatchShellWindowSystem(info.info.x11.display, (unsigned long)info.info.x11.window);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    // Text input is on only while the on-screen keyboard is up.
    SDL_StopTextInput();
    m_Impl = new ShellWindowImpl();
    m_Impl->window = sdlWindow;
    m_Impl->x11Display = info.info.x11.display;
    m_Impl->x11Window = (unsigned long)info.info.x11.window;
    m_Impl->pixelPresenter = nullptr;
    m_Impl->pixelPresenterTried = false;
    m_Impl->glSurface = nullptr;
    m_Impl->glSurfaceContext = nullptr;
    m_Impl->pixelsKept = false;
    m_Impl->lossReported = false;
    SDL_GetWindowSizeInPixels(sdlWindow, &m_Width, &m_Height);
    // A window just opened is on screen: active, focused or not (only
    // hiding it resigns).
    m_RunLoop.SetApplicationActive(true);
    return true;
}

ShellWindow::~ShellWindow()
{
    if (m_Impl == nullptr)
        return;
    delete m_Impl->pixelPresenter;
    DestroyWindowGLSurface(m_Impl->glSurface);
    // On a lost connection Xlib may not be called again (some of its calls
    // fault there): the window goes with the process.
    if (GetShellWindowSystemLoss() != kShellDisplayLost)
    {
        SDL_DestroyWindow(m_Impl->window);
        // A window destroyed from outside refuses its destruction: the error
        // is taken here, not by Xlib's fatal handler at the display's close.
        SyncShellWindowSystem();
    }
    delete m_Impl;
    // The connection stays open until ShutdownWindowSystem: contexts made on
    // it may outlive the window.
}

void ShellWindow::ShutdownWindowSystem()
{
    SetGLWindowSystemDisplay(nullptr);
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return;
    if (GetShellWindowSystemLoss() == kShellDisplayLost)
    {
        // Closing a lost connection would call Xlib on it: only what does
        // not touch the window system is shut down.
        SDL_QuitSubSystem(SDL_INIT_AUDIO | SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK | SDL_INIT_HAPTIC | SDL_INIT_SENSOR);
        return;
    }
    StopWatchingShellWindowSystem();
    SDL_Quit();
}

double ShellWindow::GetDisplayRefreshRate() const
{
    if (m_Impl == nullptr)
        return 60.0;
    SDL_DisplayMode mode;
    const int display = SDL_GetWindowDisplayIndex(m_Impl->window);
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0 || mode.refresh_rate <= 0)
        return 60.0;
    return mode.refresh_rate;
}

bool ShellWindow::BeginPresent(HeadlessGLContext* context)
{
    // A window that is gone takes no frames (the loss is logged once, where
    // it turns into a quit).
    if (m_Impl == nullptr || context == nullptr || ShellWindowSystemConnectionLost() ||
        GetShellWindowSystemLoss() != kShellWindowSystemIntact)
        return false;
    if (m_Impl->glSurface == nullptr)
    {
        if (m_Impl->glSurfaceContext == context)
            return false; // already failed and logged for this context
        m_Impl->glSurfaceContext = context;
        m_Impl->glSurface = CreateWindowGLSurface(context, m_Impl->x11Window);
        if (m_Impl->glSurface == nullptr)
            return false;
    }
    return BindContextToWindowGLSurface(context, m_Impl->glSurface);
}

bool ShellWindow::EndPresent(HeadlessGLContext* context)
{
    if (m_Impl == nullptr || m_Impl->glSurface == nullptr || context == nullptr)
        return false;
    // The frame's copy may have found the connection gone: no swap into it.
    if (ShellWindowSystemConnectionLost())
    {
        UnbindWindowGLSurface(context);
        return false;
    }
    return SwapWindowGLSurfaceAndUnbind(context, m_Impl->glSurface);
}

bool ShellWindow::BeginPixelPresent(int width, int height, uint8_t*& pixels, int& stride)
{
    if (m_Impl == nullptr || width != m_Width || height != m_Height || ShellWindowSystemConnectionLost() ||
        GetShellWindowSystemLoss() != kShellWindowSystemIntact)
        return false;
    if (!m_Impl->pixelPresenterTried)
    {
        m_Impl->pixelPresenterTried = true;
        m_Impl->pixelPresenter = ShellPixelPresenter::Create(m_Impl->x11Display, m_Impl->x11Window);
    }
    if (m_Impl->pixelPresenter == nullptr)
        return false;
    pixels = m_Impl->pixelPresenter->Acquire(width, height, stride);
    m_Impl->presentPixels = pixels;
    m_Impl->presentStride = stride;
    return pixels != nullptr;
}

bool ShellWindow::EndPixelPresent()
{
    if (m_Impl == nullptr || m_Impl->pixelPresenter == nullptr || GetShellWindowSystemLoss() != kShellWindowSystemIntact)
        return false;
    if (m_PixelPresentObserver && m_Impl->presentPixels != nullptr)
        m_PixelPresentObserver(m_Impl->presentPixels, m_Impl->presentStride, m_Width, m_Height);
    m_Impl->presentPixels = nullptr;
    return m_Impl->pixelPresenter->Show();
}

bool ShellWindow::ShowPixels(const unsigned char* rgba, int width, int height)
{
    if (m_Impl == nullptr || rgba == nullptr || width <= 0 || height <= 0 || GetShellWindowSystemLoss() != kShellWindowSystemIntact)
        return false;
    // The window's own surface (remade by SDL after a resize).
    SDL_Surface* target = SDL_GetWindowSurface(m_Impl->window);
    if (target == nullptr)
    {
        ReportSDLError("Could not get the window's surface");
        return false;
    }
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(rgba), width, height, 32, width * 4,
                                                             SDL_PIXELFORMAT_RGBA32);
    if (source == nullptr)
    {
        ReportSDLError("Could not wrap the frame's pixels");
        return false;
    }
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    const bool sameSize = target->w == width && target->h == height;
    const int blitted = sameSize ? SDL_BlitSurface(source, nullptr, target, nullptr) : SDL_BlitScaled(source, nullptr, target, nullptr);
    SDL_FreeSurface(source);
    if (blitted != 0 || SDL_UpdateWindowSurface(m_Impl->window) != 0)
    {
        ReportSDLError("Could not copy the frame into the window");
        return false;
    }
    m_Impl->pixelsKept = true;
    return true;
}

bool ShellWindow::ShowKeptPixels()
{
    if (m_Impl == nullptr || !m_Impl->pixelsKept || GetShellWindowSystemLoss() != kShellWindowSystemIntact)
        return false;
    if (SDL_UpdateWindowSurface(m_Impl->window) != 0)
    {
        ReportSDLError("Could not show the kept image in the window");
        m_Impl->pixelsKept = false;
        return false;
    }
    return true;
}

bool ShellWindow::CheckWindowSystem()
{
    const ShellWindowSystemLoss loss = GetShellWindowSystemLoss();
    if (loss == kShellWindowSystemIntact)
        return true;
    if (!m_Impl->lossReported)
    {
        m_Impl->lossReported = true;
        LogString(loss == kShellDisplayLost ? "The connection to the display was lost; quitting"
                                            : "The window was destroyed; quitting");
        m_RunLoop.RequestQuit();
    }
    return loss != kShellDisplayLost;
}

void ShellWindow::PumpEvents()
{
    if (m_Impl == nullptr)
        return;
    ShellWindowSystemConnectionLost();
    if (!CheckWindowSystem())
        return;
    // One read of the window system per pump (each SDL_PollEvent would read
    // it again); the events it queued are then taken as they are.
    const bool audioOpen = SDL_WasInit(SDL_INIT_AUDIO) != 0;
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
        HandleEvent(&event);
    if (audioOpen)
        m_AudioDevicesKnown = true;
    // What the events and the requests made while reading them found.
    CheckWindowSystem();
}

void ShellWindow::WaitForEvents(double seconds)
{
    if (seconds <= 0.0)
        return;
    if (m_Impl == nullptr || !CheckWindowSystem())
    {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        return;
    }
    // Whole milliseconds, rounded up: a wait that ends just short of a
    // deadline would cost another pass to reach it.
    SDL_Event event;
    const int milliseconds = (int)std::ceil(seconds * 1000.0);
    if (SDL_WaitEventTimeout(&event, milliseconds > 0 ? milliseconds : 1))
        HandleEvent(&event);
    CheckWindowSystem();
}

void ShellWindow::ApplyWindowEvent(ShellWindowEventKind kind, double now)
{
    switch (kind)
    {
        case kShellWindowFocusGained:
            if (m_Focus)
                m_Focus(true);
            break;
        case kShellWindowFocusLost:
            m_Touches.CancelAll(now);
            if (m_Focus)
                m_Focus(false);
            break;
        case kShellWindowMinimise:
            // Resigns active first.
            m_Touches.CancelAll(now);
            m_RunLoop.SetApplicationInBackground(true);
            break;
        case kShellWindowRestore:
            m_RunLoop.SetApplicationInBackground(false);
            m_RunLoop.SetApplicationActive(true);
            break;
        case kShellWindowClose:
            m_RunLoop.RequestQuit();
            break;
        default:
            break; // a resize's size comes with the window system's own event
    }
}

void ShellWindow::SetTextInputActive(bool active)
{
    if (active == m_TextInput)
        return;
    m_TextInput = active;
    if (m_Impl == nullptr)
        return;
    if (active)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
}

void ShellWindow::InjectWindowEvent(const ShellInputWindowEvent& event)
{
    // Keys of an input script reach the text input as typed keys would.
    switch (event.kind)
    {
        case kShellWindowTypeText:
            if (m_TextInput && m_Keys)
                m_Keys(kShellKeyText, event.text.c_str());
            return;
        case kShellWindowKeyBackspace:
        case kShellWindowKeyReturn:
        case kShellWindowKeyEscape:
            if (m_TextInput && m_Keys)
                m_Keys(event.kind == kShellWindowKeyBackspace ? kShellKeyBackspace
                       : event.kind == kShellWindowKeyReturn  ? kShellKeyReturn
                                                              : kShellKeyEscape,
                       "");
            return;
        case kShellWindowKeyPress:
            if (m_KeyPresses)
                m_KeyPresses(ShellKeyPress{event.keyCode, event.character, event.modifiers});
            return;
        case kShellWindowKeyDown:
        case kShellWindowKeyUp:
            if (m_KeyHolds)
                m_KeyHolds(event.keyCode, event.kind == kShellWindowKeyDown);
            return;
        case kShellWindowWheel:
            if (m_Wheel)
                m_Wheel(ShellWheel{event.values[0], event.values[1], event.values[2], event.values[3]});
            return;
        case kShellWindowMotion:
        case kShellWindowController:
            return; // motion readings and controllers go to the sensors, not the window
        default:
            break;
    }
    if (m_Impl == nullptr)
    {
        if (event.kind == kShellWindowResize)
        {
            m_Width = event.width;
            m_Height = event.height;
        }
        else
            ApplyWindowEvent(event.kind, ShellMonotonicSeconds());
        return;
    }
    if (event.kind == kShellWindowResize)
    {
        SDL_SetWindowSize(m_Impl->window, event.width, event.height);
        return;
    }
    static const Uint8 kSDLEvents[] = {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED,
                                       SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_CLOSE};
    SDL_Event sdlEvent;
    memset(&sdlEvent, 0, sizeof(sdlEvent));
    sdlEvent.type = SDL_WINDOWEVENT;
    sdlEvent.window.windowID = SDL_GetWindowID(m_Impl->window);
    sdlEvent.window.event = kSDLEvents[event.kind];
    if (SDL_PushEvent(&sdlEvent) < 0)
        ReportSDLError("Could not queue a window event");
}

void ShellWindow::HandleEvent(const void* rawEvent)
{
    const SDL_Event& event = *static_cast<const SDL_Event*>(rawEvent);
    const double now = ShellMonotonicSeconds();
    // Mouse positions come in window points; touches are in drawable pixels.
    float scaleX = 1.0f, scaleY = 1.0f;
    if (m_Impl != nullptr)
    {
        int pointsWide = 0, pointsHigh = 0;
        SDL_GetWindowSize(m_Impl->window, &pointsWide, &pointsHigh);
        if (pointsWide > 0 && pointsHigh > 0)
        {
            scaleX = (float)m_Width / (float)pointsWide;
            scaleY = (float)m_Height / (float)pointsHigh;
        }
    }
    switch (event.type)
    {
        case SDL_QUIT:
        case SDL_APP_TERMINATING:
            m_RunLoop.RequestQuit();
            break;
        case SDL_APP_LOWMEMORY:
            m_RunLoop.PostLifecycleEvent(kShellDidReceiveMemoryWarning);
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event)
            {
                case SDL_WINDOWEVENT_FOCUS_GAINED: ApplyWindowEvent(kShellWindowFocusGained, now); break;
                case SDL_WINDOWEVENT_FOCUS_LOST: ApplyWindowEvent(kShellWindowFocusLost, now); break;
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_HIDDEN: ApplyWindowEvent(kShellWindowMinimise, now); break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_SHOWN: ApplyWindowEvent(kShellWindowRestore, now); break;
                case SDL_WINDOWEVENT_CLOSE: ApplyWindowEvent(kShellWindowClose, now); break;
                case SDL_WINDOWEVENT_EXPOSED:
                    if (m_Expose)
                        m_Expose();
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    SDL_GetWindowSizeInPixels(m_Impl->window, &m_Width, &m_Height);
                    // The window surface is made anew at the new size.
                    m_Impl->pixelsKept = false;
                    break;
                default:
                    break;
            }
            break;
        case SDL_SYSWMEVENT:
            if (event.syswm.msg != nullptr && event.syswm.msg->subsystem == SDL_SYSWM_X11 &&
                event.syswm.msg->msg.x11.event.type == DestroyNotify)
            {
                // Only the X window the SDL window still stands on counts.
                SDL_SysWMinfo info;
                SDL_VERSION(&info.version);
                const unsigned long destroyed = (unsigned long)event.syswm.msg->msg.x11.event.xdestroywindow.window;
                if (SDL_GetWindowWMInfo(m_Impl->window, &info) && (unsigned long)info.info.x11.window == destroyed)
                    NoteShellWindowDestroyed(destroyed);
            }
            break;
        case SDL_AUDIODEVICEADDED:
        case SDL_AUDIODEVICEREMOVED:
            if (m_AudioDevicesKnown && !event.adevice.iscapture && m_AudioRoute)
                m_AudioRoute();
            break;
        case SDL_TEXTINPUT:
            if (m_TextInput && m_Keys)
                m_Keys(kShellKeyText, event.text.text);
            break;
        case SDL_KEYDOWN:
        {
            const SDL_Keycode key = event.key.keysym.sym;
            // The text input takes its three keys; every other key is the
            // hardware keyboard's.
            if (m_TextInput && m_Keys && (key == SDLK_BACKSPACE || key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_ESCAPE))
            {
                m_Keys(key == SDLK_BACKSPACE ? kShellKeyBackspace : key == SDLK_ESCAPE ? kShellKeyEscape : kShellKeyReturn, "");
                break;
            }
            ShellKeyPress press;
            if (!TranslateKeyPress(event.key.keysym.sym, event.key.keysym.mod, press))
                break;
            if (m_KeyPresses)
                m_KeyPresses(press);
            if (m_KeyHolds && !event.key.repeat)
                m_KeyHolds(press.keyCode, true);
            break;
        }
        case SDL_KEYUP:
        {
            ShellKeyPress press;
            if (m_KeyHolds && TranslateKeyPress(event.key.keysym.sym, event.key.keysym.mod, press))
                m_KeyHolds(press.keyCode, false);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.which == SDL_TOUCH_MOUSEID)
                break;
            if (event.button.button == SDL_BUTTON_LEFT)
                m_Touches.MouseDown((float)event.button.x * scaleX, (float)event.button.y * scaleY, now);
            else if (event.button.button == SDL_BUTTON_RIGHT)
                m_Touches.MouseRightClick((float)event.button.x * scaleX, (float)event.button.y * scaleY, now);
            break;
        case SDL_MOUSEMOTION:
            if (event.motion.which != SDL_TOUCH_MOUSEID)
                m_Touches.MouseMove((float)event.motion.x * scaleX, (float)event.motion.y * scaleY, now);
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID)
                m_Touches.MouseUp((float)event.button.x * scaleX, (float)event.button.y * scaleY, now);
            break;
        case SDL_MOUSEWHEEL:
            if (event.wheel.which != SDL_TOUCH_MOUSEID && m_Wheel)
            {
                // A flipped (natural) wheel reports its steps the other way.
                const float sign = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
                m_Wheel(ShellWheel{(float)event.wheel.mouseX * scaleX, (float)event.wheel.mouseY * scaleY,
                                   sign * event.wheel.preciseX, sign * event.wheel.preciseY});
            }
            break;
        case SDL_FINGERDOWN:
            m_Touches.FingerDown((long long)event.tfinger.fingerId, event.tfinger.x * m_Width, event.tfinger.y * m_Height, now);
            break;
        case SDL_FINGERMOTION:
            m_Touches.FingerMove((long long)event.tfinger.fingerId, event.tfinger.x * m_Width, event.tfinger.y * m_Height, now);
            break;
        case SDL_FINGERUP:
            m_Touches.FingerUp((long long)event.tfinger.fingerId, event.tfinger.x * m_Width, event.tfinger.y * m_Height, now);
            break;
        default:
            break;
    }
}
