#pragma once
// Bound functions of Input, Gyroscope, Screen, Cursor, Display and
// TouchScreenKeyboard. Input state comes from the input manager, which the
// shell fills every frame; screen values from the screen manager; the
// keyboard and display queries reach the shell through the platform bridge.

#include <cstdint>

// The arguments record of the managed keyboard constructor: five ints.
struct TouchScreenKeyboardArguments
{
    int32_t keyboardType;
    int32_t autocorrection;
    int32_t multiline;
    int32_t secure;
    int32_t alert;
};
