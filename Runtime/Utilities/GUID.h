#pragma once
// 16-byte identifiers, read as four 32-bit words.

#include <cstdint>

#include "Runtime/Containers/String.h"

struct GUID
{
    uint32_t data[4];

    GUID() { data[0] = data[1] = data[2] = data[3] = 0; }
    GUID(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { data[0] = a; data[1] = b; data[2] = c; data[3] = d; }

    bool IsValid() const { return (data[0] | data[1] | data[2] | data[3]) != 0; }
    bool operator==(const GUID& o) const
    {
        return data[0] == o.data[0] && data[1] == o.data[1] && data[2] == o.data[2] && data[3] == o.data[3];
    }
    bool operator!=(const GUID& o) const { return !(*this == o); }
};
static_assert(sizeof(GUID) == 16, "GUID is 16 bytes");

// 16 bytes from the system's random source (getrandom), marked as a random
// (version 4) UUID. False, with an error logged and the GUID zeroed, when the
// source cannot be read.
bool GenerateGUID(GUID& out);
inline bool CreateGUID(GUID& out) { return GenerateGUID(out); }

// 32 lowercase hexadecimal digits: the four words in order, each most
// significant digit first.
core::string GUIDToString(const GUID& guid);

// 32 lowercase hexadecimal digits: the 16 bytes in memory order, each byte's
// low digit first. The text form of the cloud user id and of the build's
// GUID in crash reports.
core::string GUIDToStringLowNibbleFirst(const GUID& guid);
