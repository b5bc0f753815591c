/*
 * Prints the bytes with the high digit first, so a hash whose first byte is 0x1F starts with "1f".
 */
#include "Runtime/Utilities/Hash128.h"

#include "Runtime/Containers/String.h"

core::string Hash128ToString(const Hash128& hash)
{
    static const char kDigits[] = "0123456789abcdef";
    char text[32];
    for (int i = 0; i < 16; ++i)
    {
        text[i * 2] = kDigits[hash.hashData.bytes[i] >> 4];
        text[i * 2 + 1] = kDigits[hash.hashData.bytes[i] & 0xF];
    }
    return core::string(text, 32, kMemString);
}
