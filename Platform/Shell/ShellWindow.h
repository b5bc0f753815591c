#pragma once
// The application window. Windowed: an SDL2 window on an X11 display that
// shows the engine's frames (the engine renders into its own framebuffers;
// each frame is read back into an image the X server shares, or, where it
// cannot share one, copied into the window's OpenGL ES surface and
// swapped), whose events feed the run loop (shown, hidden, quit, low
// memory), the focus and expose callbacks and the touch translator (mouse
// and touch screen). Headless: no window and no SDL video at all; the GL
// context then comes from the headless EGL context.
//
// The window's events as the application's lifecycle: on a desktop a window
// on screen is one a person looks at, whether or not it has the keyboard
// focus (a desktop without a window manager, or one whose focus stays put,
// never gives it), so being shown is what makes the application active:
//   hidden (unmapped) or minimised   -> will resign active, did enter background
//   shown (mapped) or restored       -> will enter foreground, did become active
//   focus lost / gained              -> no lifecycle event: the focus callback
//   close, window destroyed, display connection lost -> quit (the terminate
//                                       handler saves)
// A window that must be redrawn (exposed) calls the expose callback.
#include <cstdint>

#include "Platform/Shell/ShellInputScript.h"
#include "Platform/Shell/ShellRunLoop.h"
#include "Platform/Shell/ShellTouch.h"

enum ShellMode
{
    kShellModeWindowed,
    kShellModeHeadless
};

const char* ShellModeName(ShellMode mode);

struct ShellWindowSettings
{
    const char* title;
    int width;
    int height;
    bool headless;   // force headless even when a display is there
};

// True when the environment names a display (DISPLAY or WAYLAND_DISPLAY).
bool ShellDisplayAvailable();

// The application's idle-timer setting: while it is disabled the screen may
// not go to sleep (the window system's screen saver is held off). Enabled at
// start; applied to the window system whenever a window is open.
bool ShellIsIdleTimerDisabled();
void ShellSetIdleTimerDisabled(bool disabled);

struct ShellWindowImpl;
struct HeadlessGLContext;

// Keys of the text input while it is on: typed text (UTF-8), Backspace,
// Return and Escape.
enum ShellKey
{
    kShellKeyText,
    kShellKeyBackspace,
    kShellKeyReturn,
    kShellKeyEscape
};
typedef std::function<void(ShellKey key, const char* text)> ShellKeyCallback;

// A hardware keyboard's key press that the text input does not take: its
// ShellKeyCode, the letter or digit it types (else 0) and the
// ShellKeyModifier bits held.
struct ShellKeyPress
{
    int keyCode;
    uint16_t character;
    int modifiers;
};
typedef std::function<void(const ShellKeyPress& press)> ShellKeyPressCallback;
// A hardware key held down (true) or let go, by its engine key code.
typedef std::function<void(int keyCode, bool held)> ShellKeyHoldCallback;
// The keyboard focus came to the window (true) or left it.
typedef std::function<void(bool focused)> ShellFocusCallback;
// The window's contents were lost and must be drawn again (mapped again,
// uncovered).
typedef std::function<void()> ShellExposeCallback;
// An audio output device came or went after start-up (the audio route
// changed).
typedef std::function<void()> ShellAudioRouteCallback;
// A mouse wheel turned over a point of the window (pixels, origin at the
// top left): in wheel steps, fractions for a precise device; positive y
// turned away from the user, positive x to the right.
struct ShellWheel
{
    float x;
    float y;
    float stepsX;
    float stepsY;
};
typedef std::function<void(const ShellWheel& wheel)> ShellWheelCallback;
// Sees each frame the window is given through its pixel image, just before
// it is shown: rows top first, 'stride' bytes apart, blue green red unused.
typedef std::function<void(const uint8_t* pixels, int stride, int width, int height)> ShellPixelPresentObserver;

class ShellWindow : public ShellEventSource
{
public:
    // Headless when settings.headless is set or no display is available.
    // Returns null (logged) when a window was asked for and cannot be made.
    // The run loop must outlive the window.
    static ShellWindow* Create(const ShellWindowSettings& settings, ShellRunLoop& runLoop);
    ~ShellWindow() override;

    ShellMode GetMode() const { return m_Mode; }
    void SetTouchCallback(ShellTouchCallback callback) { m_Touches.SetCallback(std::move(callback)); }
    void SetKeyCallback(ShellKeyCallback callback) { m_Keys = std::move(callback); }
    void SetKeyPressCallback(ShellKeyPressCallback callback) { m_KeyPresses = std::move(callback); }
    void SetKeyHoldCallback(ShellKeyHoldCallback callback) { m_KeyHolds = std::move(callback); }
    void SetFocusCallback(ShellFocusCallback callback) { m_Focus = std::move(callback); }
    void SetExposeCallback(ShellExposeCallback callback) { m_Expose = std::move(callback); }
    void SetAudioRouteCallback(ShellAudioRouteCallback callback) { m_AudioRoute = std::move(callback); }
    void SetWheelCallback(ShellWheelCallback callback) { m_Wheel = std::move(callback); }
    // The window system's text input (on while the on-screen keyboard is
    // up); headless only the flag.
    void SetTextInputActive(bool active);
    bool IsTextInputActive() const { return m_TextInput; }
    ShellTouchTranslator& GetTouchTranslator() { return m_Touches; }

    // Drawable size in pixels (the requested size when headless).
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    // The display's refresh rate; 60 when unknown or headless.
    double GetDisplayRefreshRate() const;

    // Presenting a frame: BeginPresent binds 'context' to the window's
    // surface (made on first use), so that the default framebuffer is the
    // window's back buffer; EndPresent swaps and binds the context back to
    // its own surface. False (logged once per failure) headless or when the
    // window cannot take the context's frames.
    bool BeginPresent(HeadlessGLContext* context);
    bool EndPresent(HeadlessGLContext* context);
    // Presenting a frame the caller reads back itself, the way a software
    // renderer's frames reach the window cheapest (shared memory with the X
    // server, ShellPixelPresenter): BeginPixelPresent gives the memory for
    // a frame of the window's size, rows top first and 'stride' bytes
    // apart, each pixel blue, green, red and an unused byte, and
    // EndPixelPresent shows it. False headless, for another size, or when
    // the window system cannot take frames so: then BeginPresent and
    // EndPresent present.
    bool BeginPixelPresent(int width, int height, uint8_t*& pixels, int& stride);
    bool EndPixelPresent();
    // For inspection: null stops it.
    void SetPixelPresentObserver(ShellPixelPresentObserver observer) { m_PixelPresentObserver = std::move(observer); }
    // Shows an RGBA8 image (top row first, rows of width * 4 bytes) in the
    // window, scaled to the window's size: how a display without a GL
    // context (the Metal layer's presented drawable) reaches the screen.
    // Main thread only. False headless, for an empty image, or when the
    // window system refuses the copy (logged).
    bool ShowPixels(const unsigned char* rgba, int width, int height);
    // Shows again the last image ShowPixels showed (after the window was
    // mapped again or uncovered). False when there is none at the window's
    // size.
    bool ShowKeptPixels();

    // Closes the window system's connection after the last window and the
    // contexts made on it are gone (at exit).
    static void ShutdownWindowSystem();

    // A window event of an input script: in a window it goes through the
    // window system's queue (a resize resizes the window), headless it
    // acts at once as that event of a window would.
    void InjectWindowEvent(const ShellInputWindowEvent& event);

    void PumpEvents() override;
    void WaitForEvents(double seconds) override;

private:
    ShellWindow(ShellMode mode, ShellRunLoop& runLoop, int width, int height);
    void HandleEvent(const void* event);
    void ApplyWindowEvent(ShellWindowEventKind kind, double now);
    bool OpenWindow(const ShellWindowSettings& settings);
    // Turns a loss of the window or its display into a quit request (logged
    // once); false once the display is lost and no X request may be made.
    bool CheckWindowSystem();

    ShellMode m_Mode;
    ShellRunLoop& m_RunLoop;
    ShellTouchTranslator m_Touches;
    ShellKeyCallback m_Keys;
    ShellKeyPressCallback m_KeyPresses;
    ShellKeyHoldCallback m_KeyHolds;
    ShellFocusCallback m_Focus;
    ShellExposeCallback m_Expose;
    ShellAudioRouteCallback m_AudioRoute;
    ShellWheelCallback m_Wheel;
    ShellPixelPresentObserver m_PixelPresentObserver;
    // Set after the first pump that began with the audio output open: the
    // devices it reported then were there at start-up, not a change.
    bool m_AudioDevicesKnown = false;
    bool m_TextInput = false;
    ShellWindowImpl* m_Impl;
    int m_Width;
    int m_Height;
};
