#pragma once
// Conversions between UTF-8, UTF-16 and one 32-bit slot per character.

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"

enum ConversionResult
{
    kConversionOk = 0,
    kConversionSourceExhausted = 1,
    kConversionTargetExhausted = 2,
    kConversionSourceIllegal = 3
};

// Validity of one sequence of 1 to 4 bytes.
bool IsLegalUtf8Sequence(const uint8_t* source, int length);

// Core routines: advance the source and target pointers.
ConversionResult ConvertUtf8ToUtf16(const uint8_t** sourceStart, const uint8_t* sourceEnd, uint16_t** targetStart, uint16_t* targetEnd);
ConversionResult ConvertUtf16ToUtf8(const uint16_t** sourceStart, const uint16_t* sourceEnd, uint8_t** targetStart, uint8_t* targetEnd);
ConversionResult ConvertUtf8ToUtf32(const uint8_t** sourceStart, const uint8_t* sourceEnd, uint32_t** targetStart, uint32_t* targetEnd);

// The caller provides at least byteCount units of target. Characters above
// U+FFFF become U+FFFD. False (count 0) only for an illegal sequence.
bool Utf8ToUtf16(const char* source, int byteCount, uint16_t* target, int* outCount);
// The caller provides 4 x unitCount bytes of target; always succeeds.
bool Utf16ToUtf8(const uint16_t* source, int unitCount, char* target, int* outCount);
// One 32-bit slot per character; false (count 0) only for an illegal sequence.
bool Utf8ToUtf32(const char* source, int byteCount, uint32_t* target, int* outCount);
bool Utf8ToUtf32(const core::string& text, dynamic_array<uint32_t>& out);
