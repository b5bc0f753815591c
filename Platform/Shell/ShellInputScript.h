#pragma once
// Timed input scripts (the player's --input FILE).
//
// Format: plain text, one event per line; blank lines and lines whose first
// non-blank character is '#' are ignored. An event line is five fields
// separated by blanks:
//
//     TIME PHASE FINGER X Y
//
//   TIME    seconds of frame time at which the event is delivered (a
//           non-negative decimal number, never smaller than the line before)
//   PHASE   began | moved | ended | cancelled
//   FINGER  0 .. 15
//   X Y     position in window pixels, origin at the top left
//
// A finger must begin before it moves, ends or is cancelled, and must not
// begin again while it is down. Example:
//
//     # tap at (120, 200), then a short drag
//     0.50 began 0 120 200
//     0.55 ended 0 120 200
//     1.00 began 0 10 10
//     1.10 moved 0 60 10
//     1.20 ended 0 110 10
//
// Window events are lines of two fields, TIME EVENT, where EVENT is one of
// focus-lost, focus-gained, minimise, restore, close; or of four fields,
// TIME resize WIDTH HEIGHT (window pixels, 1 .. 16384). In a window they go
// through the window system's event queue (a resize resizes the window);
// headless they reach the run loop as the window's events would:
//
//     2.00 focus-lost
//     2.50 focus-gained
//     3.00 resize 800 600
//     4.00 close
//
// Keys of the on-screen keyboard's text input: TIME type TEXT (the rest of
// the line after one blank, UTF-8) and TIME key backspace|return|escape.
//
// A hardware keyboard's key presses: TIME press KEY [shift] [ctrl] [alt]
// [cmd], where KEY is left, right, up, down, home, end, delete, backspace,
// return, escape, tab, or one letter or digit:
//
//     8.50 press left
//     8.50 press a ctrl
//
// Keys held down and let go (what the engine's key-held query reads):
// TIME key-down KEY and TIME key-up KEY, KEY as for press:
//
//     3.00 key-down q
//     3.00 key-down a
//     3.40 key-up q
//
// Motion readings: TIME motion SENSOR X Y Z (W for the attitude), where
// SENSOR is gyro (rotation rate, rad/s), rate (the device-motion rotation
// rate), user (user acceleration, g), gravity (g), attitude (a quaternion
// x y z w) or accelerometer (one accelerometer sample, g). A sensor named
// anywhere in the script is available from the start; until its first line
// it reads zeros (the attitude the identity):
//
//     0.00 motion gravity 0 -1 0
//     1.00 motion gyro 0.5 0 0
//
// Game controllers: TIME controller attach [full|basic] plugs in a virtual
// controller (a full gamepad by default, or a basic one with no thumbsticks
// and triggers), numbered from 0 in the order of the attach lines; TIME
// controller N CONTROL VALUE then sets one of its controls, where CONTROL is
// a, b, x, y, up, down, left, right, left-shoulder, right-shoulder, start
// (buttons: 1 down, 0 up), left-x, left-y, right-x, right-y (-1 .. 1, y down
// as the device reports it) or left-trigger, right-trigger (0 .. 1):
//
//     0.00 controller attach
//     0.50 controller 0 a 1
//     0.60 controller 0 left-x -0.5
//     0.70 controller 0 a 0
//
// The page side of the frontmost web view: TIME webview HANDLER JSON sends
// the page's message (any JSON value, the rest of the line) to a handler of
// its script bridge, and TIME webview-link URL taps a link in the page:
//
//     3.00 webview handleAction {"action":"closeAction"}
//     3.50 webview-link mailto:parents@example.com
//
// A mouse wheel turned over a point: TIME wheel X Y STEPS_X STEPS_Y, the
// point in window pixels, the steps as the wheel gives them (fractions for
// a precise device; positive y turned away from the user, positive x to
// the right):
//
//     5.00 wheel 560 320 0 -2
//
// A script with any bad line is refused as a whole: the error is logged with
// the line number and nothing is played.
#include "Platform/Shell/ShellTouch.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Hardware keys in the engine's key-code numbering; letters and digits are
// their lower-case ASCII codes.
enum ShellKeyCode
{
    kShellKeyCodeBackspace = 8,
    kShellKeyCodeTab = 9,
    kShellKeyCodeReturn = 13,
    kShellKeyCodeEscape = 27,
    kShellKeyCodeDelete = 127,
    kShellKeyCodeUp = 273,
    kShellKeyCodeDown = 274,
    kShellKeyCodeRight = 275,
    kShellKeyCodeLeft = 276,
    kShellKeyCodeHome = 278,
    kShellKeyCodeEnd = 279
};

// The character a named key's press carries: the tab key types a tab (the
// immediate-mode GUI moves keyboard focus on it, backward with shift); the
// other named keys type none.
inline uint16_t ShellNamedKeyCharacter(int keyCode) { return keyCode == kShellKeyCodeTab ? 9 : 0; }

// The modifiers held with a hardware key, as the engine's event bits.
enum ShellKeyModifier
{
    kShellModifierShift = 1,
    kShellModifierControl = 2,
    kShellModifierAlt = 4,
    kShellModifierCommand = 8
};

enum ShellWindowEventKind
{
    kShellWindowFocusLost,
    kShellWindowFocusGained,
    kShellWindowMinimise,
    kShellWindowRestore,
    kShellWindowClose,
    kShellWindowResize,
    kShellWindowTypeText,
    kShellWindowKeyBackspace,
    kShellWindowKeyReturn,
    kShellWindowKeyEscape,
    kShellWindowMotion,
    kShellWindowController,
    kShellWindowWebView,    // a page's message to a script-bridge handler
    kShellWindowWebViewLink, // a tapped link in the page
    kShellWindowKeyPress,    // a hardware keyboard's key
    kShellWindowKeyDown,     // a hardware key held down (keyCode)
    kShellWindowKeyUp,       // and let go
    kShellWindowWheel        // a wheel turned: values x, y, steps x, steps y
};

enum ShellMotionSensor
{
    kShellMotionGyro,
    kShellMotionRate,
    kShellMotionUser,
    kShellMotionGravity,
    kShellMotionAttitude,
    kShellMotionAccelerometer
};

struct ShellInputWindowEvent
{
    ShellWindowEventKind kind;
    int width;   // resize only
    int height;
    double time;
    std::string text; // typed text; a web view line's JSON or URL
    std::string handler; // web view lines: the bridge handler's name
    ShellMotionSensor sensor = kShellMotionGyro; // motion only
    float values[4] = {0, 0, 0, 0};             // motion and wheel lines; a controller line's value in values[0]
    int controller = 0;       // controller lines: the controller's number
    int control = -1;         // a ShellVirtualControl, -1 for an attach line
    bool basicController = false; // attach lines
    int keyCode = 0;      // key presses: the engine's key code
    int modifiers = 0;    // key presses: ShellKeyModifier bits
    uint16_t character = 0; // key presses: the letter or digit typed, else 0
};

// The virtual controllers a script plugs in, in the order of its attach
// lines; unplugged when this goes.
class ShellScriptedControllers
{
public:
    ~ShellScriptedControllers();
    // An attach or control line; false (logged) when the controller layer
    // refuses it.
    bool Apply(const ShellInputWindowEvent& event);

private:
    std::vector<int> m_Handles;
};

struct ShellInputScript
{
    std::vector<ShellInputTouch> events; // in file order; 'time' is the script time
    std::vector<ShellInputWindowEvent> windowEvents; // likewise
    // Whether any motion line names the sensor (by ShellMotionSensor).
    bool motionSensors[6] = {};
};

// 'name' is used in error messages only. Returns false (logged) on a bad line.
bool ParseShellInputScript(const char* text, size_t length, const char* name, ShellInputScript& script);
// Reads and parses a file; false (logged) when it cannot be read or is bad.
bool LoadShellInputScript(const char* path, ShellInputScript& script);

// Delivers a script's events as frame time advances.
class ShellInputScriptPlayer
{
public:
    explicit ShellInputScriptPlayer(const ShellInputScript& script);
    // Delivers, in order, every event not yet delivered whose time is at or
    // before 'time'.
    void Advance(double time, const ShellTouchCallback& callback);
    // The same for the window events.
    void AdvanceWindowEvents(double time, const std::function<void(const ShellInputWindowEvent&)>& callback);
    bool IsFinished() const { return m_Next >= m_Script.events.size() && m_NextWindowEvent >= m_Script.windowEvents.size(); }

private:
    ShellInputScript m_Script;
    size_t m_Next;
    size_t m_NextWindowEvent;
};
