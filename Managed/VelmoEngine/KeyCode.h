#pragma once
// VelmoEngine.KeyCode: the keys a key event names (Event.keyCode), with the
// values the engine's input queue gives them.

#include <cstdint>

class XentraImage;

namespace VelmoEngine
{
enum class KeyCode : int32_t
{
    None = 0,
    Backspace = 8,
    Tab = 9,
    Clear = 12,
    Return = 13,
    Pause = 19,
    Escape = 27,
    Space = 32,
    Alpha0 = 48,
    Alpha9 = 57,
    A = 97,
    C = 99,
    V = 118,
    X = 120,
    Z = 122,
    Delete = 127,
    KeypadEnter = 271,
    UpArrow = 273,
    DownArrow = 274,
    RightArrow = 275,
    LeftArrow = 276,
    Insert = 277,
    Home = 278,
    End = 279,
    PageUp = 280,
    PageDown = 281,
    F1 = 282,
    F12 = 293,
    RightShift = 303,
    LeftShift = 304,
    RightControl = 305,
    LeftControl = 306,
    RightAlt = 307,
    LeftAlt = 308,
    Mouse0 = 323,
    Mouse1 = 324,
    Mouse2 = 325
};

// Registered with the core module's classes.
void RegisterKeyCodeClass(XentraImage* image);
} // namespace VelmoEngine
