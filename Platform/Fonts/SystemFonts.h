#pragma once
// The system's font for a family: matched by the system's font configuration
// with the family as the one attribute the match must keep, weight and slant
// as wishes.

#include "Runtime/Containers/String.h"

struct SystemFontMatch
{
    core::string fullName;
    core::string familyName;
    core::string styleName;
    core::string filePath;
    bool bold = false;
    bool italic = false;
};

// Symbolic trait bits of a font request and match.
enum
{
    kSystemFontTraitItalic = 1,
    kSystemFontTraitBold = 2
};

// False (and `out` empty) when no installed font has the family.
bool MatchSystemFont(const char* family, int traits, SystemFontMatch& out);
