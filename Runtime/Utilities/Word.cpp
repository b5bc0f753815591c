#include "Runtime/Utilities/Word.h"

#include "Runtime/Utilities/BlockStringBuilder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int StrCmp(const char* a, const char* b)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
    while (*p && *p == *q)
    {
        ++p;
        ++q;
    }
    return static_cast<int>(*p) - static_cast<int>(*q);
}

int StrICmp(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        unsigned char ca = static_cast<unsigned char>(ToLowerASCII(*a));
        unsigned char cb = static_cast<unsigned char>(ToLowerASCII(*b));
        if (ca != cb || ca == 0)
            return static_cast<int>(ca) - static_cast<int>(cb);
    }
}

int StrNCmp(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
    {
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[i]);
        if (ca != cb || ca == 0)
            return static_cast<int>(ca) - static_cast<int>(cb);
    }
    return 0;
}

int StrNICmp(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
    {
        unsigned char ca = static_cast<unsigned char>(ToLowerASCII(a[i]));
        unsigned char cb = static_cast<unsigned char>(ToLowerASCII(b[i]));
        if (ca != cb || ca == 0)
            return static_cast<int>(ca) - static_cast<int>(cb);
    }
    return 0;
}

bool BeginsWith(const char* text, const char* prefix)
{
    while (*prefix)
    {
        if (*text != *prefix)
            return false;
        ++text;
        ++prefix;
    }
    return true;
}

bool BeginsWithIgnoreCase(const char* text, const char* prefix)
{
    while (*prefix)
    {
        if (ToLowerASCII(*text) != ToLowerASCII(*prefix))
            return false;
        ++text;
        ++prefix;
    }
    return true;
}

bool EndsWith(const char* text, size_t textLength, const char* suffix, size_t suffixLength)
{
    if (suffixLength > textLength)
        return false;
    return memcmp(text + textLength - suffixLength, suffix, suffixLength) == 0;
}

bool EndsWithIgnoreCase(const char* text, size_t textLength, const char* suffix, size_t suffixLength)
{
    if (suffixLength > textLength)
        return false;
    const char* tail = text + textLength - suffixLength;
    for (size_t i = 0; i < suffixLength; ++i)
        if (ToLowerASCII(tail[i]) != ToLowerASCII(suffix[i]))
            return false;
    return true;
}

bool EndsWith(const char* text, const char* suffix)
{
    return EndsWith(text, strlen(text), suffix, strlen(suffix));
}

bool EndsWithIgnoreCase(const char* text, const char* suffix)
{
    return EndsWithIgnoreCase(text, strlen(text), suffix, strlen(suffix));
}

const char* StrStr(const char* text, const char* pattern)
{
    return strstr(text, pattern);
}

long StringToLong(const char* text)
{
    return atol(text);
}

bool IsAllASCII(const uint16_t* units, int count)
{
    for (int i = 0; i < count; ++i)
        if (units[i] >= 128)
            return false;
    return true;
}

core::string IntToString(int value)
{
    char buf[16];
    snprintf(buf, sizeof(buf), "%i", value);
    return core::string(buf);
}

core::string UnsignedToString(unsigned value)
{
    char buf[16];
    snprintf(buf, sizeof(buf), "%u", value);
    return core::string(buf);
}

void AppendIntText(BlockStringBuilder& builder, int32_t value)
{
    char buf[16];
    int n = snprintf(buf, sizeof(buf), "%i", static_cast<int>(value));
    builder.Append(buf, static_cast<size_t>(n));
}

void AppendUIntText(BlockStringBuilder& builder, uint32_t value)
{
    char buf[16];
    int n = snprintf(buf, sizeof(buf), "%u", static_cast<unsigned>(value));
    builder.Append(buf, static_cast<size_t>(n));
}

core::string VFormatString(const char* format, va_list args)
{
    char buf[kFormatStringBufferSize];
    vsnprintf(buf, sizeof(buf), format, args);
    return core::string(buf);
}

core::string FormatString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    core::string result = VFormatString(format, args);
    va_end(args);
    return result;
}

core::string FormatStringTemp(const char* format, ...)
{
    char buf[kFormatStringBufferSize];
    va_list args;
    va_start(args, format);
    vsnprintf(buf, sizeof(buf), format, args);
    va_end(args);
    return core::string(buf, kMemTempAlloc);
}

int VFormatToBuffer(char* buffer, size_t size, const char* format, va_list args)
{
    return vsnprintf(buffer, size, format, args);
}

int FormatToBuffer(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int result = vsnprintf(buffer, size, format, args);
    va_end(args);
    return result;
}

core::string FormatBytes(int64_t size)
{
    if (size < 0)
        return core::string("Unknown");
    if (size <= 511)
        return FormatString("%lld B", static_cast<long long>(size));
    if (size < 524288)
        return FormatString("%01.1f KB", static_cast<double>(size) / 1024.0);
    if (size <= 536870911)
        return FormatString("%01.1f MB", static_cast<double>(size / 1024) / 1024.0);
    return FormatString("%01.2f GB", static_cast<double>(size / 1048576) / 1024.0);
}

namespace
{
enum { kMaxPlaceholderArguments = 10, kStackTextLimit = 1999 };

// One pass over the message: counts the output length and, when out is not
// null, writes the characters. Both passes follow the same rules.
size_t ExpandPlaceholders(const char* message, const char* const* args, const size_t* lengths, int count, char* out)
{
    size_t n = 0;
    auto emit = [&](const char* s, size_t len) {
        if (out)
            memcpy(out + n, s, len);
        n += len;
    };
    const char* p = message;
    while (*p)
    {
        if ((p[0] == '{' && p[1] == '{') || (p[0] == '}' && p[1] == '}'))
        {
            emit(p, 1);
            p += 2;
            continue;
        }
        if (*p != '{')
        {
            emit(p, 1);
            ++p;
            continue;
        }
        const char* close = p + 1;
        while (*close && *close != '}')
            ++close;
        const char* next = *close ? close + 1 : close;
        char d = p[1];
        if (d >= '0' && d <= '9')
        {
            int index = d - '0';
            if (index < count)
            {
                emit(args[index], lengths[index]);
            }
            else
            {
                emit(p, static_cast<size_t>(close - p));
                emit("}", 1);
            }
        }
        p = next;
    }
    return n;
}
} // namespace

core::string FormatPlaceholdersArray(const char* message, const char* const* args, int count)
{
    if (count > kMaxPlaceholderArguments)
        count = kMaxPlaceholderArguments;
    if (count <= 0)
        return core::string(message);
    size_t lengths[kMaxPlaceholderArguments];
    for (int i = 0; i < count; ++i)
        lengths[i] = strlen(args[i]);

    size_t total = ExpandPlaceholders(message, args, lengths, count, nullptr);
    char stackBuffer[kStackTextLimit];
    char* buffer = stackBuffer;
    if (total + 1 > sizeof(stackBuffer))
        buffer = static_cast<char*>(VELMO_MALLOC(kMemTempAlloc, total + 1));
    ExpandPlaceholders(message, args, lengths, count, buffer);
    buffer[total] = 0;
    core::string result(buffer, total);
    if (buffer != stackBuffer)
        VELMO_FREE(kMemTempAlloc, buffer);
    return result;
}

core::string FormatPlaceholders(const char* message, ...)
{
    const char* args[kMaxPlaceholderArguments];
    int count = 0;
    va_list list;
    va_start(list, message);
    while (count < kMaxPlaceholderArguments)
    {
        const char* arg = va_arg(list, const char*);
        if (arg == nullptr)
            break;
        args[count++] = arg;
    }
    va_end(list);
    return FormatPlaceholdersArray(message, args, count);
}

core::string ConcatCStrings(const char* a, const char* b)
{
    size_t la = strlen(a);
    size_t lb = strlen(b);
    core::string result;
    result.reserve(la + lb);
    result.append(a, la);
    result.append(b, lb);
    return result;
}

core::string Concat(const core::string& s, const char* text)
{
    size_t lt = strlen(text);
    core::string result(s.get_memory_label());
    result.reserve(s.size() + lt);
    result.append(s);
    result.append(text, lt);
    return result;
}

core::string JoinWithSeparator(const core::string& a, const char* separator, const core::string& b)
{
    core::string result(a);
    if (!a.empty() && !b.empty())
        result.append(separator);
    result.append(b);
    return result;
}

namespace
{
bool InSet(char c, const char* set)
{
    for (; *set; ++set)
        if (*set == c)
            return true;
    return false;
}

size_t FindFirstNotOf(const core::string& s, const char* set, size_t pos)
{
    for (size_t i = pos; i < s.size(); ++i)
        if (!InSet(s[i], set))
            return i;
    return core::string::npos;
}

size_t FindLastNotOf(const core::string& s, const char* set, size_t pos)
{
    if (s.empty())
        return core::string::npos;
    size_t i = pos >= s.size() ? s.size() - 1 : pos;
    for (;; --i)
    {
        if (!InSet(s[i], set))
            return i;
        if (i == 0)
            return core::string::npos;
    }
}
} // namespace

core::string Trim(const core::string& s, const char* characters)
{
    size_t first = FindFirstNotOf(s, characters, 0);
    if (first == core::string::npos)
        return core::string(s.get_memory_label());
    size_t last = FindLastNotOf(s, characters, core::string::npos);
    return s.substr(first, last - first + 1);
}

void Split(const core::string& s, char delimiter, dynamic_array<core::string>& out, int maxParts)
{
    if (maxParts == 1)
    {
        if (!s.empty())
            out.push_back(s);
        return;
    }
    size_t start = 0;
    int remaining = maxParts;
    for (size_t pos = s.find(delimiter, 0); pos != core::string::npos; pos = s.find(delimiter, pos + 1))
    {
        if (pos > start)
        {
            out.push_back(s.substr(start, pos - start));
            if (remaining == 2)
            {
                start = pos + 1;
                break;
            }
            --remaining;
        }
        start = pos + 1;
    }
    if (start < s.size())
        out.push_back(s.substr(start));
}

dynamic_array<core::string> SplitString(const char* characters, size_t length, char separator)
{
    dynamic_array<core::string> parts(kMemString);
    size_t start = 0;
    for (size_t i = 0; i <= length; ++i)
    {
        if (i == length || characters[i] == separator)
        {
            if (i > start)
                parts.emplace_back(characters + start, i - start);
            start = i + 1;
        }
    }
    return parts;
}

void SwapStrings(core::string& a, core::string& b)
{
    if (&a == &b)
        return;
    if (a.get_memory_label() == b.get_memory_label())
    {
        a.swap(b);
        return;
    }
    core::string temp(a, a.get_memory_label());
    a.assign(b.c_str(), b.size());
    b.assign(temp.c_str(), temp.size());
}
