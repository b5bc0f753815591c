#include "Runtime/Utilities/UTF16String.h"

#include <cstring>

#include "Runtime/Containers/UTF8.h"
#include "Runtime/Logging/LogAssert.h"

UTF16String::UTF16String(MemLabelId memLabel) : text(nullptr), length(0), owns(false), label(memLabel)
{
}

UTF16String::UTF16String(const char* utf8, MemLabelId memLabel) : UTF16String(memLabel)
{
    size_t byteCount = utf8 != nullptr ? std::strlen(utf8) : 0;
    if (byteCount == 0)
        return;
    if (byteCount > 0x3FFFFFFF)
    {
        ErrorString("UTF16String: text too long to convert");
        return;
    }
    // Every UTF-8 byte gives at most one UTF-16 unit.
    uint16_t* units = static_cast<uint16_t*>(VELMO_MALLOC_ALIGNED(label, byteCount * sizeof(uint16_t), 16));
    if (units == nullptr)
    {
        ErrorString("UTF16String: could not allocate the text buffer");
        return;
    }
    int count = 0;
    if (!Utf8ToUtf16(utf8, static_cast<int>(byteCount), units, &count))
    {
        ErrorString("UTF16String: the text is not valid UTF-8");
        VELMO_FREE(label, units);
        return;
    }
    text = units;
    length = count;
    owns = true;
}

UTF16String::UTF16String(const UTF16String& other) : UTF16String(other, other.label)
{
}

UTF16String::UTF16String(const UTF16String& other, MemLabelId memLabel) : UTF16String(memLabel)
{
    CopyUnits(other.text, other.length);
}

UTF16String& UTF16String::operator=(const UTF16String& other)
{
    if (this == &other)
        return *this;
    // Copied before the old buffer goes: the other holder may refer to it.
    UTF16String copy(other, label);
    Free();
    text = copy.text;
    length = copy.length;
    owns = copy.owns;
    copy.text = nullptr;
    copy.length = 0;
    copy.owns = false;
    return *this;
}

UTF16String::~UTF16String()
{
    Free();
}

void UTF16String::SetReference(const uint16_t* units, int count)
{
    if (owns && units == text && units != nullptr)
    {
        // Referring to our own buffer would leave it dangling once freed.
        ErrorString("UTF16String: cannot refer to its own buffer");
        return;
    }
    Free();
    if (units == nullptr || count <= 0)
        return;
    text = const_cast<uint16_t*>(units);
    length = count;
    owns = false;
}

void UTF16String::Free()
{
    if (owns && text != nullptr)
        VELMO_FREE(label, text);
    text = nullptr;
    length = 0;
    owns = false;
}

void UTF16String::CopyUnits(const uint16_t* units, int count)
{
    if (units == nullptr || count <= 0)
        return;
    uint16_t* copy = static_cast<uint16_t*>(VELMO_MALLOC_ALIGNED(label, static_cast<size_t>(count) * sizeof(uint16_t), 16));
    if (copy == nullptr)
    {
        ErrorString("UTF16String: could not allocate the text buffer");
        return;
    }
    std::memcpy(copy, units, static_cast<size_t>(count) * sizeof(uint16_t));
    text = copy;
    length = count;
    owns = true;
}
