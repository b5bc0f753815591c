/*
 * Makes random identifiers and prints identifiers in two hexadecimal forms. One form shifts whole
 * 32-bit words and the other walks the bytes in memory, so the same GUID gives different texts,
 * and a text from one must not be compared with a text from the other.
 */
#include "Runtime/Utilities/GUID.h"

#include <cerrno>
#include <cstring>
#include <sys/random.h>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// The kernel's random source (getrandom(2)); short reads and interruptions
// are continued.
bool ReadRandomBytes(void* buffer, size_t size)
{
    uint8_t* p = static_cast<uint8_t*>(buffer);
    size_t got = 0;
    while (got < size)
    {
        const ssize_t n = getrandom(p + got, size - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as failure too, so the loop cannot spin without progress.
        if (n <= 0)
            return false;
        got += static_cast<size_t>(n);
    }
    return true;
}
} // namespace

bool GenerateGUID(GUID& out)
{
    uint8_t bytes[16];
    if (!ReadRandomBytes(bytes, sizeof(bytes)))
    {
        ErrorString("GenerateGUID: could not read the system's random source");
        out = GUID();
        return false;
    }
    // The layout of a random UUID: version 4, variant 10.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
    // Keeps the low six bits: 0xFF becomes 0xBF and 0x00 becomes 0x80. A generated GUID is
    // therefore never all zero and IsValid holds for it.
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    memcpy(out.data, bytes, sizeof(bytes));
    return true;
}

core::string GUIDToString(const GUID& guid)
{
    static const char kDigits[] = "0123456789abcdef";
    char text[32];
    for (int w = 0; w < 4; ++w)
    {
        uint32_t v = guid.data[w];
        // Filled from the right, as the lowest digit comes off first: 0x1234ABCD gives "1234abcd".
        for (int i = 7; i >= 0; --i)
        {
            text[w * 8 + i] = kDigits[v & 0xF];
            v >>= 4;
        }
    }
    return core::string(text, 32, kMemString);
}

core::string GUIDToStringLowNibbleFirst(const GUID& guid)
{
    static const char kDigits[] = "0123456789abcdef";
    uint8_t bytes[16];
    memcpy(bytes, guid.data, sizeof(bytes));
    char text[32];
    for (int i = 0; i < 16; ++i)
    {
        // A byte of 0x1F gives "f1".
        text[i * 2] = kDigits[bytes[i] & 0xF];
        text[i * 2 + 1] = kDigits[bytes[i] >> 4];
    }
    return core::string(text, 32, kMemString);
}
