#pragma once
// What the C layer shares with the classes: the two string conversions, and
// the library's answer to a URL it is asked to open.
#include <optional>
#include <string>

// A null C string is the empty string.
std::string BNCStringToNSString(const char* text);
// A malloc'd copy; a missing string gives a copy of "".
char* BNNSStringToCString(const std::optional<std::string>& text);
// Nothing opens a URL on this platform: it is written to the player log.
void BNOpenURLText(const std::string& url);
