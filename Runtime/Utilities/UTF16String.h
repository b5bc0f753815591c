#pragma once
// A holder of UTF-16 text for the text and GUI code: it either owns its
// units (a 16-byte aligned buffer under its memory label) or refers to units
// it does not own, such as a managed string's characters.

#include <cstdint>

#include "Runtime/Allocator/MemoryMacros.h"

class UTF16String
{
public:
    explicit UTF16String(MemLabelId label = kMemUTF16String);
    // Converts the UTF-8 text; an empty, null or malformed text (logged)
    // gives the empty holder.
    explicit UTF16String(const char* utf8, MemLabelId label = kMemUTF16String);
    UTF16String(const UTF16String& other);
    UTF16String(const UTF16String& other, MemLabelId label);
    UTF16String& operator=(const UTF16String& other);
    ~UTF16String();

    // Frees an owned buffer, then refers to units it does not own. Null or
    // empty gives the empty holder.
    void SetReference(const uint16_t* units, int length);

    const uint16_t* GetText() const { return text; }
    int GetLength() const { return length; }
    bool OwnsData() const { return owns; }
    MemLabelId GetLabel() const { return label; }

    uint16_t* text;
    int32_t length;
    bool owns;
    MemLabelId label;

private:
    void Free();
    void CopyUnits(const uint16_t* units, int count);
};
