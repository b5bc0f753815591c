#pragma once
// Managed strings kept for callers that would otherwise make one of the
// same text again and again. Managed strings never change, so handing one
// out twice is safe. Both are safe to use from several threads.
// - XentraKeptStrings: the last few strings one caller made (the stack
//   traces and the lines of a log written from the same places, say): a
//   text asked for again gets the kept string, and only a new text makes a
//   new string, which takes the place of the one kept longest.
// - xentra_string_intern: the runtime's one string of a fixed text (a
//   property, state or setting name), made on first use and kept for the
//   life of the process, as the class library keeps a literal; code that
//   passes the same fixed text every frame passes one string.

#include <cstdint>

#include "Platform/Xentra/XentraTypes.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Threads/Mutex.h"

class XentraString;

class XentraKeptStrings
{
public:
    enum { kMaxSlots = 8 };
    // Keeps up to `slots` strings (1 to kMaxSlots).
    explicit XentraKeptStrings(int slots);
    XentraKeptStrings(const XentraKeptStrings&) = delete;
    XentraKeptStrings& operator=(const XentraKeptStrings&) = delete;

    // A managed string of the text: a kept one of the same text, else a new
    // one, which is kept (an empty text gives the runtime's empty string).
    // Null (with the error) for illegal UTF-8, as xentra_string_new_len
    // gives it.
    XentraString* Get(const char* utf8, uint32_t byteCount);
    XentraString* Get(const core::string& text) { return Get(text.c_str(), static_cast<uint32_t>(text.size())); }

private:
    struct Slot
    {
        XentraGCHandle handle = kXentraNoHandle; // strong
        core::string text;
    };
    Mutex m_Lock;
    Slot m_Slots[kMaxSlots];
    int m_SlotCount;
    int m_Next = 0; // the slot a new string takes
};

// Null for null text, or (with the error) for illegal UTF-8.
XentraString* xentra_string_intern(const char* utf8);
