#pragma once
// Key codes 0 to 669 and their names. The name-to-code map is built when the
// input manager's type is initialised and freed at its clean-up.

#include <cstdint>

#include "Runtime/Containers/String.h"

enum
{
    kKeyCodeCount = 670,
    kMouse0KeyCode = 323,
    kMouseButtonCount = 7,
    kJoystickButton0KeyCode = 330,
    kFirstNumberedJoystickKeyCode = 350,
    kJoystickCount = 16,
    kJoystickButtonCount = 20
};

// The table name of a code (empty for codes without one or above 669).
core::string KeyToString(int32_t code);
// The code of a name (exact, case-sensitive); 0 for an empty or unknown name.
int32_t StringToKey(const core::string& name);
int32_t StringToKey(const char* name);

void InitializeKeyNameMap();
void CleanupKeyNameMap();
