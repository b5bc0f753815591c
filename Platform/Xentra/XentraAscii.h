#pragma once
// ASCII text widened to UTF-16 units and narrowed back, several characters a
// step: names, keys and most saved text are ASCII, and a unit at a time was
// most of what converting a short one cost.

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Writes the `count` bytes as UTF-16 units to `out` and answers true when
// every byte is ASCII; false otherwise, with `out` partly written (the
// caller then decodes the bytes as UTF-8).
inline bool XentraWidenAscii(const uint8_t* bytes, int32_t count, char16_t* out)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    if (count >= 8)
    {
        // Eight bytes a step; the last step overlaps the one before.
        for (int32_t i = 0;; i += 8)
        {
            const int32_t at = i + 8 <= count ? i : count - 8;
            const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + at));
            if (_mm_movemask_epi8(v) != 0)
                return false;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), _mm_unpacklo_epi8(v, zero));
            if (at + 8 >= count)
                return true;
        }
    }
    if (count >= 4)
    {
        // The first four bytes and the last four, which may overlap.
        uint32_t first, last;
        std::memcpy(&first, bytes, 4);
        std::memcpy(&last, bytes + count - 4, 4);
        if ((first | last) & 0x80808080u)
            return false;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(first)), zero));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + count - 4),
                         _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(last)), zero));
        return true;
    }
#endif
    for (int32_t i = 0; i < count; ++i)
    {
        if (bytes[i] >= 0x80)
            return false;
        out[i] = bytes[i];
    }
    return true;
}

// Writes the `count` units as bytes to `out` and answers true when every
// unit is ASCII; false otherwise, with `out` partly written (the caller then
// encodes the units as UTF-8).
inline bool XentraNarrowAscii(const char16_t* units, int32_t count, char* out)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
    if (count >= 8)
    {
        for (int32_t i = 0;; i += 8)
        {
            const int32_t at = i + 8 <= count ? i : count - 8;
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + at));
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high), zero)) != 0xFFFF)
                return false;
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + at), _mm_packus_epi16(v, v));
            if (at + 8 >= count)
                return true;
        }
    }
    if (count >= 4)
    {
        uint64_t first, last;
        std::memcpy(&first, units, 8);
        std::memcpy(&last, units + count - 4, 8);
        if ((first | last) & 0xFF80FF80FF80FF80ull)
            return false;
        const uint32_t a = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_cvtsi64_si128(static_cast<long long>(first)), zero)));
        const uint32_t b = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_cvtsi64_si128(static_cast<long long>(last)), zero)));
        std::memcpy(out, &a, 4);
        std::memcpy(out + count - 4, &b, 4);
        return true;
    }
#endif
    for (int32_t i = 0; i < count; ++i)
    {
        if (units[i] >= 0x80)
            return false;
        out[i] = static_cast<char>(units[i]);
    }
    return true;
}
