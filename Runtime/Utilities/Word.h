#pragma once
// Text utilities shared by the whole engine: bytewise C-string comparison,
// prefix and suffix tests, printf-style formatting into engine strings, the
// "{0}" placeholder formatter, byte-size texts and trimming, splitting and
// swapping of engine strings.

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"

class BlockStringBuilder;

#if defined(__GNUC__)
#define VELMO_PRINTF_FORMAT(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#define VELMO_SENTINEL __attribute__((sentinel))
#else
#define VELMO_PRINTF_FORMAT(fmtIndex, firstArg)
#define VELMO_SENTINEL
#endif

// ASCII-only case folding: A-Z become a-z, every other byte is unchanged.
inline char ToLowerASCII(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// Comparisons answer the difference of the first differing bytes (as
// unsigned char), 0 when equal.
int StrCmp(const char* a, const char* b);
int StrICmp(const char* a, const char* b);
int StrNCmp(const char* a, const char* b, size_t n);
int StrNICmp(const char* a, const char* b, size_t n);

bool BeginsWith(const char* text, const char* prefix);
bool BeginsWithIgnoreCase(const char* text, const char* prefix);
bool EndsWith(const char* text, size_t textLength, const char* suffix, size_t suffixLength);
bool EndsWithIgnoreCase(const char* text, size_t textLength, const char* suffix, size_t suffixLength);
bool EndsWith(const char* text, const char* suffix);
bool EndsWithIgnoreCase(const char* text, const char* suffix);

const char* StrStr(const char* text, const char* pattern);
long StringToLong(const char* text);
bool IsAllASCII(const uint16_t* units, int count);

core::string IntToString(int value);
core::string UnsignedToString(unsigned value);

// Decimal text ("%i" / "%u") appended to a block string builder.
void AppendIntText(BlockStringBuilder& builder, int32_t value);
void AppendUIntText(BlockStringBuilder& builder, uint32_t value);

// C formatting through a 10240-byte stack buffer: longer results are cut
// after 10239 characters.
enum { kFormatStringBufferSize = 10240 };
core::string FormatString(const char* format, ...) VELMO_PRINTF_FORMAT(1, 2);
core::string VFormatString(const char* format, va_list args);
// The same, the string booked to TempAlloc.
core::string FormatStringTemp(const char* format, ...) VELMO_PRINTF_FORMAT(1, 2);
// C formatting into the caller's buffer; the result is that of vsnprintf.
int FormatToBuffer(char* buffer, size_t size, const char* format, ...) VELMO_PRINTF_FORMAT(3, 4);
int VFormatToBuffer(char* buffer, size_t size, const char* format, va_list args);

// Human-readable size: "511 B", "0.5 KB", "512.0 KB", "0.5 MB", "0.50 GB";
// negative sizes give "Unknown".
core::string FormatBytes(int64_t size);

// Replaces "{d}" by the d-th of up to ten C-string arguments ended by a null;
// "{{" and "}}" give single braces. Without arguments the message is
// returned unchanged.
core::string FormatPlaceholders(const char* message, ...) VELMO_SENTINEL;
core::string FormatPlaceholdersArray(const char* message, const char* const* args, int count);

core::string ConcatCStrings(const char* a, const char* b);
core::string Concat(const core::string& s, const char* text);
// a, then the separator when a and b are both non-empty, then b.
core::string JoinWithSeparator(const core::string& a, const char* separator, const core::string& b);

// The part from the first to the last character not in the set; empty when
// every character is in it.
core::string Trim(const core::string& s, const char* characters);

// Non-empty tokens between delimiters. maxParts 1 gives the whole string,
// maxParts >= 2 at most that many tokens (the last one holding the unsplit
// rest), maxParts <= 0 no limit.
void Split(const core::string& s, char delimiter, dynamic_array<core::string>& out, int maxParts = 0);

// The non-empty runs between separator characters, in order.
dynamic_array<core::string> SplitString(const char* characters, size_t length, char separator);

// Exchanges two strings; buffers are exchanged when the labels agree,
// contents are copied otherwise so that each string keeps its label.
void SwapStrings(core::string& a, core::string& b);
