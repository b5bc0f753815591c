/*
 * Maps key codes to names by numeric range and names back to codes through a hash map. KeyName is
 * the single source for both directions: InitializeKeyNameMap runs it over the whole code range to
 * fill the map, so a name added there works both ways. Until that call, and after
 * CleanupKeyNameMap, StringToKey returns 0, while KeyToString works at any time.
 */
#include "Runtime/Input/KeyCodes.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

namespace
{
typedef std::unordered_map<std::string, int32_t> NameMap;
NameMap* s_NameToKey = nullptr;

// The position is the code: entry 0 is code 300 and the 23 entries reach 322. Inserting or
// reordering names would shift the codes behind them. The next two tables work alike from 273 and
// 266.
const char* const kModifierNames[] = { "numlock", "caps lock", "scroll lock", "right shift", "left shift", "right ctrl",
                                       "left ctrl", "right alt", "left alt", "right cmd", "left cmd", "left super",
                                       "right super", "alt gr", "compose", "help", "print screen", "sys req",
                                       "break", "menu", "power", "euro", "undo" };
const char* const kNavigationNames[] = { "up", "down", "right", "left", "insert", "home", "end", "page up", "page down" };
const char* const kKeypadNames[] = { "[.]", "[/]", "[*]", "[-]", "[+]", "enter", "equals" };

// Writes the name of code into buffer (at least 32 bytes); false when none.
bool KeyName(int32_t code, char* buffer, size_t size)
{
    buffer[0] = 0;
    switch (code)
    {
    case 8: std::snprintf(buffer, size, "backspace"); return true;
    case 9: std::snprintf(buffer, size, "tab"); return true;
    case 12: std::snprintf(buffer, size, "clear"); return true;
    case 13: std::snprintf(buffer, size, "return"); return true;
    case 19: std::snprintf(buffer, size, "pause"); return true;
    case 27: std::snprintf(buffer, size, "escape"); return true;
    case 32: std::snprintf(buffer, size, "space"); return true;
    case 127: std::snprintf(buffer, size, "delete"); return true;
    default: break;
    }
    // These codes are their own ASCII characters, so 97 is named "a". Code 37 and the capitals 65
    // to 90 get no name.
    if ((code >= 33 && code <= 64 && code != 37) || (code >= 91 && code <= 96) || (code >= 97 && code <= 122))
    {
        buffer[0] = static_cast<char>(code);
        buffer[1] = 0;
        return true;
    }
    if (code >= 160 && code <= 255)
        return std::snprintf(buffer, size, "world %d", code - 160) > 0;
    if (code >= 256 && code <= 265)
        return std::snprintf(buffer, size, "[%d]", code - 256) > 0;
    if (code >= 266 && code <= 272)
        return std::snprintf(buffer, size, "%s", kKeypadNames[code - 266]) > 0;
    if (code >= 273 && code <= 281)
        return std::snprintf(buffer, size, "%s", kNavigationNames[code - 273]) > 0;
    if (code >= 282 && code <= 296)
        return std::snprintf(buffer, size, "f%d", code - 281) > 0;
    if (code >= 300 && code <= 322)
        return std::snprintf(buffer, size, "%s", kModifierNames[code - 300]) > 0;
    if (code >= kMouse0KeyCode && code <= 329)
        return std::snprintf(buffer, size, "mouse %d", code - kMouse0KeyCode) > 0;
    if (code >= kJoystickButton0KeyCode && code <= 349)
        return std::snprintf(buffer, size, "joystick button %d", code - kJoystickButton0KeyCode) > 0;
    if (code >= kFirstNumberedJoystickKeyCode && code < kKeyCodeCount)
    {
        // Twenty codes belong to each joystick, with joysticks counted from 1 and buttons from 0.
        // Code 371 has index 21 and becomes "joystick 2 button 1"; the last code, 669, becomes
        // "joystick 16 button 19".
        const int index = code - kFirstNumberedJoystickKeyCode;
        return std::snprintf(buffer, size, "joystick %d button %d", index / kJoystickButtonCount + 1,
                             index % kJoystickButtonCount) > 0;
    }
    return false;
}
}

core::string KeyToString(int32_t code)
{
    char buffer[32];
    if (code < 0 || code >= kKeyCodeCount || !KeyName(code, buffer, sizeof(buffer)))
        return core::string();
    return core::string(buffer);
}

int32_t StringToKey(const char* name)
{
    if (name == nullptr || name[0] == 0 || s_NameToKey == nullptr)
        return 0;
    NameMap::const_iterator it = s_NameToKey->find(std::string(name));
    return it == s_NameToKey->end() ? 0 : it->second;
}

int32_t StringToKey(const core::string& name)
{
    return StringToKey(name.c_str());
}

void InitializeKeyNameMap()
{
    // A second call keeps the existing map instead of leaking it.
    if (s_NameToKey)
        return;
    s_NameToKey = new NameMap();
    char buffer[32];
    // Codes without a name are skipped. Since emplace keeps an existing entry, a name used twice
    // would belong to the lower code.
    for (int32_t code = 0; code < kKeyCodeCount; ++code)
        if (KeyName(code, buffer, sizeof(buffer)))
            s_NameToKey->emplace(std::string(buffer), code);
}

void CleanupKeyNameMap()
{
    delete s_NameToKey;
    // Null makes later lookups return 0 instead of touching freed memory, and lets the map be
    // built again.
    s_NameToKey = nullptr;
}
