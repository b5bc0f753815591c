/*
 * Converts text between UTF-8, UTF-16 and 32-bit code points. Both decoding directions share one
 * loop that validates and decodes a sequence at a time and differ only in how a code point is
 * stored; encoding to UTF-8 has its own loop. These core routines move the caller's source and
 * target pointers past whole characters only, so after an early stop the pointers show where to
 * resume. The wrappers at the end give them a target sized for the worst case and reduce the
 * result to a bool and a count.
 */
#include "Runtime/Containers/UTF8.h"

// Trailing byte counts by lead byte and the offsets removed after six-bit
// accumulation, as in the reference conversion tables.
static const uint8_t kTrailingBytesForUtf8[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};

static const uint32_t kOffsetsFromUtf8[6] = {0x00000000u, 0x00003080u, 0x000E2080u, 0x03C82080u, 0xFA082080u, 0x82082080u};
// Indexed by the total number of bytes in the sequence, unlike the tables above, which go by
// trailing bytes.
static const uint8_t kFirstByteMark[5] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};

// Checks from the last byte back to the lead, each case falling through to the next. The length
// must be the one the lead byte implies: 0xC3 with length 1 would pass.
bool IsLegalUtf8Sequence(const uint8_t* source, int length)
{
    if (length < 1 || length > 4)
        return false;
    uint8_t a;
    const uint8_t* srcptr = source + length;
    switch (length)
    {
        case 4:
            if ((a = *--srcptr) < 0x80 || a > 0xBF)
                return false;
            [[fallthrough]];
        case 3:
            if ((a = *--srcptr) < 0x80 || a > 0xBF)
                return false;
            [[fallthrough]];
        case 2:
            if ((a = *--srcptr) > 0xBF)
                return false;
            switch (*source)
            {
                // The second byte's range depends on the lead. E0 80 AF would spell U+002F in
                // three bytes, so E0 needs at least A0.
                case 0xE0: if (a < 0xA0) return false; break;
                case 0xED: if (a > 0x9F) return false; break;
                // F0 8F BF BF would be U+FFFF, which fits in three bytes.
                case 0xF0: if (a < 0x90) return false; break;
                case 0xF4: if (a > 0x8F) return false; break;
                default: if (a < 0x80) return false;
            }
            [[fallthrough]];
        case 1:
            // Reached for every length: 80 to BF can't lead a sequence, and C0 or C1 would only
            // spell values below 0x80.
            if (*source >= 0x80 && *source < 0xC2)
                return false;
    }
    return *source <= 0xF4;
}

// Decodes one sequence at *source; on success advances *source.
static ConversionResult DecodeUtf8(const uint8_t** source, const uint8_t* sourceEnd, uint32_t* out)
{
    const uint8_t* s = *source;
    int extra = kTrailingBytesForUtf8[*s];
    // Must precede the legality check, which reads the trailing bytes. With E2 82 left, extra is 2
    // and so is the remainder: exhausted, not illegal.
    if (extra >= sourceEnd - s)
        return kConversionSourceExhausted;
    if (!IsLegalUtf8Sequence(s, extra + 1))
        return kConversionSourceIllegal;
    uint32_t ch = 0;
    for (int i = 0; i < extra; ++i)
    {
        ch += *s++;
        ch <<= 6;
    }
    ch += *s++;
    // Removes the marker bits summed in with the payload. C3 A9: (0xC3 << 6) + 0xA9 = 0x3169, less
    // 0x3080 gives 0xE9.
    ch -= kOffsetsFromUtf8[extra];
    *out = ch;
    *source = s;
    return kConversionOk;
}

// Decodes sequences into target units until either side runs out; Store
// turns a code point into one unit.
template<class Unit, class Store>
static ConversionResult DecodeUtf8Into(const uint8_t** sourceStart, const uint8_t* sourceEnd, Unit** targetStart, Unit* targetEnd, Store store)
{
    ConversionResult result = kConversionOk;
    const uint8_t* source = *sourceStart;
    Unit* target = *targetStart;
    while (source < sourceEnd)
    {
        // Tested before decoding, so a character without room stays unread in the source.
        if (target >= targetEnd)
        {
            result = kConversionTargetExhausted;
            break;
        }
        uint32_t ch;
        result = DecodeUtf8(&source, sourceEnd, &ch);
        if (result != kConversionOk)
            break;
        *target++ = store(ch);
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

ConversionResult ConvertUtf8ToUtf16(const uint8_t** sourceStart, const uint8_t* sourceEnd, uint16_t** targetStart, uint16_t* targetEnd)
{
    // No surrogate pairs: characters beyond the basic plane become U+FFFD.
    return DecodeUtf8Into(sourceStart, sourceEnd, targetStart, targetEnd,
                          [](uint32_t ch) { return ch <= 0xFFFF ? static_cast<uint16_t>(ch) : static_cast<uint16_t>(0xFFFD); });
}

ConversionResult ConvertUtf8ToUtf32(const uint8_t** sourceStart, const uint8_t* sourceEnd, uint32_t** targetStart, uint32_t* targetEnd)
{
    // The full code point, also beyond U+FFFF.
    return DecodeUtf8Into(sourceStart, sourceEnd, targetStart, targetEnd, [](uint32_t ch) { return ch; });
}

ConversionResult ConvertUtf16ToUtf8(const uint16_t** sourceStart, const uint16_t* sourceEnd, uint8_t** targetStart, uint8_t* targetEnd)
{
    ConversionResult result = kConversionOk;
    const uint16_t* source = *sourceStart;
    uint8_t* target = *targetStart;
    while (source < sourceEnd)
    {
        const uint16_t* unitStart = source;
        uint32_t ch = *source++;
        // An unpaired surrogate is no error here; it keeps its value and takes three bytes, D800
        // becoming ED A0 80.
        if (ch >= 0xD800 && ch <= 0xDBFF && source < sourceEnd && *source >= 0xDC00 && *source <= 0xDFFF)
        {
            // D83D DE00 gives 0xF400 + 0x200 + 0x10000 = 0x1F600.
            ch = ((ch - 0xD800) << 10) + (*source - 0xDC00) + 0x10000;
            ++source;
        }
        int bytes = ch < 0x80 ? 1 : ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4;
        if (targetEnd - target < bytes)
        {
            // Steps back over both units of a pair, so a later call never starts in its middle.
            source = unitStart;
            result = kConversionTargetExhausted;
            break;
        }
        // Bytes are written last to first, since the low six bits come off first; target then
        // skips over them again. For U+00E9: A9, then 3 | 0xC0 = C3.
        target += bytes;
        switch (bytes)
        {
            case 4: *--target = static_cast<uint8_t>((ch | 0x80) & 0xBF); ch >>= 6; [[fallthrough]];
            case 3: *--target = static_cast<uint8_t>((ch | 0x80) & 0xBF); ch >>= 6; [[fallthrough]];
            case 2: *--target = static_cast<uint8_t>((ch | 0x80) & 0xBF); ch >>= 6; [[fallthrough]];
            case 1: *--target = static_cast<uint8_t>(ch | kFirstByteMark[bytes]);
        }
        target += bytes;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

bool Utf8ToUtf16(const char* source, int byteCount, uint16_t* target, int* outCount)
{
    const uint8_t* s = reinterpret_cast<const uint8_t*>(source);
    uint16_t* t = target;
    ConversionResult r = ConvertUtf8ToUtf16(&s, s + (byteCount > 0 ? byteCount : 0), &t, target + (byteCount > 0 ? byteCount : 0));
    // A sequence cut off at the end is not a failure: the characters before it are counted and the
    // result is true.
    if (r == kConversionSourceIllegal)
    {
        *outCount = 0;
        return false;
    }
    *outCount = static_cast<int>(t - target);
    return true;
}

bool Utf16ToUtf8(const uint16_t* source, int unitCount, char* target, int* outCount)
{
    int n = unitCount > 0 ? unitCount : 0;
    const uint16_t* s = source;
    uint8_t* t = reinterpret_cast<uint8_t*>(target);
    // The result can be ignored: a unit needs at most three bytes and a pair four, so the target
    // can't run out, and this routine reports no illegal source.
    ConvertUtf16ToUtf8(&s, s + n, &t, t + 4 * static_cast<size_t>(n));
    *outCount = static_cast<int>(t - reinterpret_cast<uint8_t*>(target));
    return true;
}

bool Utf8ToUtf32(const char* source, int byteCount, uint32_t* target, int* outCount)
{
    int n = byteCount > 0 ? byteCount : 0;
    const uint8_t* s = reinterpret_cast<const uint8_t*>(source);
    uint32_t* t = target;
    ConversionResult r = ConvertUtf8ToUtf32(&s, s + n, &t, target + n);
    if (r == kConversionSourceIllegal)
    {
        *outCount = 0;
        return false;
    }
    *outCount = static_cast<int>(t - target);
    return true;
}

bool Utf8ToUtf32(const core::string& text, dynamic_array<uint32_t>& out)
{
    // One slot per byte is enough, as each character takes at least one byte.
    out.resize_uninitialized(text.size());
    int count = 0;
    bool ok = Utf8ToUtf32(text.c_str(), static_cast<int>(text.size()), out.data(), &count);
    // Trims to the characters decoded; an illegal sequence leaves out empty.
    out.resize_uninitialized(static_cast<size_t>(count));
    return ok;
}
