/*
 * Updates a running CRC-32 by one of three routes that give the same result: byte by byte, eight
 * bytes per step with tables, or carry-less multiplication for longer input on x86-64. No route
 * inverts the value at the start or end, so the caller supplies the initial value and final XOR of
 * the standard checksum. That also allows data to be fed in pieces by passing one result into the
 * next call.
 */
#include "Runtime/Utilities/Crc32.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace
{
// tables[0] is the classic byte table; tables[k] advances a byte that sits k
// positions further from the end, for eight bytes per step.
struct Crc32Tables
{
    uint32_t t[8][256];

    Crc32Tables()
    {
        for (uint32_t i = 0; i < 256; ++i)
        {
            uint32_t c = i;
            // Shifts out the low bit first, which matches the bit-reversed form of the polynomial.
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            t[0][i] = c;
        }
        // Row k is built from row k - 1, so table 0 must be complete and k must rise.
        for (uint32_t i = 0; i < 256; ++i)
            for (int k = 1; k < 8; ++k)
                t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    }
};

const Crc32Tables& Tables()
{
    static const Crc32Tables tables;
    return tables;
}

uint32_t UpdateSliced(uint32_t crc, const uint8_t* p, size_t n)
{
    const Crc32Tables& tb = Tables();
    while (n >= 8)
    {
        uint32_t lo, hi;
        memcpy(&lo, p, 4);
        memcpy(&hi, p + 4, 4);
        // The running value affects just the next four bytes, hence it is merged into the first
        // word alone.
        lo ^= crc;
        // The first byte has seven more behind it in this step and so uses table 7; the last uses
        // table 0. Taking it from the low bits of lo relies on little-endian loads.
        crc = tb.t[7][lo & 0xFF] ^ tb.t[6][(lo >> 8) & 0xFF] ^ tb.t[5][(lo >> 16) & 0xFF] ^ tb.t[4][lo >> 24] ^
              tb.t[3][hi & 0xFF] ^ tb.t[2][(hi >> 8) & 0xFF] ^ tb.t[1][(hi >> 16) & 0xFF] ^ tb.t[0][hi >> 24];
        p += 8;
        n -= 8;
    }
    while (n--)
        crc = tb.t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return crc;
}

#if defined(__x86_64__)
// Carry-less multiplication folding: 64 bytes per step in four lanes, then
// down to one 128-bit value whose bytes carry the same remainder as the data
// folded so far; that value is finished with the tables.
__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold(__m128i x, __m128i k)
{
    __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
    __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(lo, hi);
}

// Needs at least 64 bytes, since four lanes are loaded before any length test. For 100 bytes, 36
// remain after that; two 16-byte folds leave 4 for the tables.
__attribute__((target("pclmul,sse4.1"))) uint32_t UpdateFolded(uint32_t crc, const uint8_t* p, size_t n)
{
    const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596LL, 0x154442bd4LL);
    const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009eLL, 0x1751997d0LL);

    __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    __m128i x3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
    // Merges the running value into the first four data bytes, as the table version does.
    x0 = _mm_xor_si128(x0, _mm_cvtsi32_si128(static_cast<int>(crc)));
    p += 64;
    n -= 64;

    while (n >= 64)
    {
        x0 = _mm_xor_si128(Fold(x0, k1k2), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        x1 = _mm_xor_si128(Fold(x1, k1k2), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
        x2 = _mm_xor_si128(Fold(x2, k1k2), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)));
        x3 = _mm_xor_si128(Fold(x3, k1k2), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)));
        p += 64;
        n -= 64;
    }

    // The lanes are joined from x0 to x3 because x0 holds the earliest data and has to be advanced
    // furthest.
    __m128i x = _mm_xor_si128(Fold(x0, k3k4), x1);
    x = _mm_xor_si128(Fold(x, k3k4), x2);
    x = _mm_xor_si128(Fold(x, k3k4), x3);
    while (n >= 16)
    {
        x = _mm_xor_si128(Fold(x, k3k4), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        p += 16;
        n -= 16;
    }

    uint8_t folded[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(folded), x);
    // Starts from zero because the incoming value was already mixed into the first lane.
    crc = UpdateSliced(0, folded, 16);
    return UpdateSliced(crc, p, n);
}

bool HasCarrylessMultiply()
{
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
}
#endif
} // namespace

uint32_t Crc32UpdateBytewise(uint32_t crc, const void* bytes, size_t length)
{
    const uint32_t* table = Tables().t[0];
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < length; ++i)
        crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

uint32_t Crc32Update(uint32_t crc, const void* bytes, size_t length)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
#if defined(__x86_64__)
    // Shorter input, or a processor without the instructions, takes the table route.
    if (length >= 64 && HasCarrylessMultiply())
        return UpdateFolded(crc, p, length);
#endif
    return UpdateSliced(crc, p, length);
}
