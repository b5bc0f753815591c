/*
 * Stores settings as a linked list of keys, each with its own linked list of values, in insertion
 * order. LoadFile reads a file into a terminated buffer and passes it to ParseText, which appends
 * the file's entries and then merges the arguments over them. InitBootConfig does this for the
 * global store with a formatted path, while InitBootConfigFromArguments merges arguments alone.
 * Nothing here locks, so callers must not change a store while others read it.
 */
#include "Runtime/Utilities/BootConfig.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Argv.h"

// Entries carry their NUL-terminated text in the same allocation, right
// behind the entry.
struct BootConfigData::ValueEntry
{
    ValueEntry* next;
    char* Text() { return reinterpret_cast<char*>(this + 1); }
};

struct BootConfigData::KeyEntry
{
    KeyEntry* next;
    ValueEntry* values;
    char* Text() { return reinterpret_cast<char*>(this + 1); }
};

namespace
{
enum { kStackBufferLimit = 1999 };

// The terminator test rejects longer stored keys: "gfx" matches the first three characters of
// "gfx-jobs", but the character after them is "-", not NUL. It runs after the prefix matched, so
// the index stays within the stored text.
bool KeyEquals(const char* stored, const char* key, size_t keyLength)
{
    return StrNICmp(stored, key, keyLength) == 0 && stored[keyLength] == 0;
}

bool IsWhitespace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsLineEnd(char c)
{
    return c == 0 || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}
} // namespace

BootConfigData::KeyEntry* BootConfigData::FindKey(const char* key, size_t keyLength) const
{
    for (KeyEntry* e = m_Keys; e; e = e->next)
        if (KeyEquals(e->Text(), key, keyLength))
            return e;
    return nullptr;
}

BootConfigData::KeyEntry* BootConfigData::FindOrCreateKey(const char* key, size_t keyLength)
{
    // Tracks the pointer that would have to change to add an entry, so an empty list and the end
    // of a longer one are handled alike.
    KeyEntry** link = &m_Keys;
    for (KeyEntry* e = m_Keys; e; e = e->next)
    {
        if (KeyEquals(e->Text(), key, keyLength))
            return e;
        link = &e->next;
    }
    // One block holds the entry, the key text and its NUL, so a single free releases them
    // together.
    KeyEntry* entry = static_cast<KeyEntry*>(malloc(sizeof(KeyEntry) + keyLength + 1));
    if (entry == nullptr)
    {
        ErrorString("Boot config: out of memory for a key");
        return nullptr;
    }
    entry->next = nullptr;
    entry->values = nullptr;
    memcpy(entry->Text(), key, keyLength);
    entry->Text()[keyLength] = 0;
    *link = entry;
    return entry;
}

void BootConfigData::FreeValues(KeyEntry* entry)
{
    ValueEntry* v = entry->values;
    while (v)
    {
        // The link is read before the free because it lives inside the freed block.
        ValueEntry* next = v->next;
        free(v);
        v = next;
    }
    entry->values = nullptr;
}

bool BootConfigData::AppendValue(KeyEntry* entry, const char* value, size_t valueLength)
{
    ValueEntry* v = static_cast<ValueEntry*>(malloc(sizeof(ValueEntry) + valueLength + 1));
    if (v == nullptr)
    {
        ErrorString("Boot config: out of memory for a value");
        return false;
    }
    v->next = nullptr;
    memcpy(v->Text(), value, valueLength);
    v->Text()[valueLength] = 0;
    // Walks to the end so that value indices follow the order of appending.
    ValueEntry** link = &entry->values;
    while (*link)
        link = &(*link)->next;
    *link = v;
    return true;
}

void BootConfigData::Append(const char* key, size_t keyLength, const char* value, size_t valueLength)
{
    KeyEntry* entry = FindOrCreateKey(key, keyLength);
    // A null value leaves just the key, whereas an empty string is stored as a real value;
    // ParseBootConfigBool tells the two apart.
    if (entry && value)
        AppendValue(entry, value, valueLength);
}

void BootConfigData::Append(const char* key, const char* value)
{
    Append(key, strlen(key), value, value ? strlen(value) : 0);
}

void BootConfigData::Set(const char* key, size_t keyLength, const char* value, size_t valueLength)
{
    KeyEntry* entry = FindOrCreateKey(key, keyLength);
    if (entry == nullptr)
        return;
    // The key entry itself survives, so it keeps its place in the list and HasKey stays true even
    // when no new value follows.
    FreeValues(entry);
    if (value)
        AppendValue(entry, value, valueLength);
}

void BootConfigData::Set(const char* key, const char* value)
{
    Set(key, strlen(key), value, value ? strlen(value) : 0);
}

bool BootConfigData::HasKey(const char* key) const
{
    return FindKey(key, strlen(key)) != nullptr;
}

// The returned text belongs to the store and lasts until that key is set again or the store is
// cleared or destroyed.
const char* BootConfigData::GetValue(const char* key, int index) const
{
    KeyEntry* entry = FindKey(key, strlen(key));
    if (entry == nullptr || index < 0)
        return nullptr;
    ValueEntry* v = entry->values;
    for (int i = 0; v && i < index; ++i)
        v = v->next;
    return v ? v->Text() : nullptr;
}

void BootConfigData::Clear()
{
    KeyEntry* e = m_Keys;
    while (e)
    {
        KeyEntry* next = e->next;
        FreeValues(e);
        free(e);
        e = next;
    }
    m_Keys = nullptr;
}

void BootConfigData::AddArguments(const char** argv, int argc)
{
    // Elements before the first option, such as the program path in element 0, collect under the
    // empty key.
    const char* key = "";
    for (int i = 0; argv && i < argc; ++i)
    {
        const char* element = argv[i];
        if (element == nullptr)
        {
            FindOrCreateKey(key, strlen(key));
        }
        else if (IsCommandLineOption(element))
        {
            key = element + 1;
            // Clearing at the option is what lets an argument override the file. It also makes a
            // repeated option start over: "-a 1 -a 2" leaves just "2".
            Set(key, strlen(key), nullptr, 0);
        }
        else
        {
            Append(key, strlen(key), element, strlen(element));
        }
    }
}

void BootConfigData::ParseText(const char* text, const char** argv, int argc)
{
    const char* p = text ? text : "";
    for (;;)
    {
        while (IsWhitespace(*p))
            ++p;
        if (*p == 0)
            break;

        const char* keyStart = p;
        // The key may contain inner blanks, since only "=" or a line end stops it; trailing blanks
        // are trimmed next.
        while (*p != '=' && !IsLineEnd(*p))
            ++p;
        const char* keyEnd = p;
        while (keyEnd > keyStart && IsBlank(keyEnd[-1]))
            --keyEnd;
        size_t keyLength = static_cast<size_t>(keyEnd - keyStart);
        if (*p == 0)
        {
            // Text that ends right after a key stores it without values, which reads as true for a
            // boolean setting. A final "key=" instead stores an empty string, which reads as the
            // setting's default.
            if (keyLength)
                Append(keyStart, keyLength, nullptr, 0);
            break;
        }
        ++p; // the "=" or the line end that ended the key

        while (IsBlank(*p))
            ++p;
        const char* valueStart = p;
        // Further "=" characters belong to the value, so "a = b=c " gives key "a" and value "b=c".
        while (!IsLineEnd(*p))
            ++p;
        const char* valueEnd = p;
        while (valueEnd > valueStart && IsBlank(valueEnd[-1]))
            --valueEnd;
        Append(keyStart, keyLength, valueStart, static_cast<size_t>(valueEnd - valueStart));
        // The terminator is not stepped over, so the outer loop sees it and stops.
        if (*p)
            ++p;
    }
    // Has to come after the file's entries, because options replace the values present at that
    // moment.
    AddArguments(argv, argc);
}

bool BootConfigData::LoadFile(const char* path, const char** argv, int argc)
{
    FILE* file = fopen(path, "rb");
    if (file == nullptr)
        return false;
    // Stays -1 if the seek fails, so one test below covers both a failed seek and a failed ftell.
    long length = -1;
    if (fseek(file, 0, SEEK_END) == 0)
        length = ftell(file);
    if (length < 0 || fseek(file, 0, SEEK_SET) != 0)
    {
        fclose(file);
        ErrorString(FormatString("Boot config: cannot determine the length of '%s'", path).c_str());
        return false;
    }
    size_t size = static_cast<size_t>(length);
    char stackBuffer[kStackBufferLimit];
    char* buffer = stackBuffer;
    // The extra byte is for the terminator: a file of 1998 bytes still fits the stack buffer, one
    // of 1999 goes to the heap.
    if (size + 1 > sizeof(stackBuffer))
        buffer = static_cast<char*>(VELMO_MALLOC(kMemTempAlloc, size + 1));
    size_t got = size ? fread(buffer, 1, size, file) : 0;
    fclose(file);
    // A short read is not parsed even in part, and the arguments are not merged in that case
    // either.
    bool complete = got == size;
    if (complete)
    {
        buffer[size] = 0;
        ParseText(buffer, argv, argc);
    }
    else
    {
        ErrorString(FormatString("Boot config: could not read all of '%s'", path).c_str());
    }
    if (buffer != stackBuffer)
        VELMO_FREE(kMemTempAlloc, buffer);
    return complete;
}

BootConfigData& GetGlobalBootConfig()
{
    // Constructed on first use, so static BootConfigParameter objects in other modules can take
    // its address during their own initialization.
    static BootConfigData store;
    return store;
}

bool InitBootConfig(const char** argv, int argc, const char* pathFormat, ...)
{
    va_list args;
    va_start(args, pathFormat);
    va_list measure;
    // Measuring consumes an argument list, so it works on a copy and leaves args untouched for the
    // real formatting.
    va_copy(measure, args);
    int length = vsnprintf(nullptr, 0, pathFormat, measure);
    va_end(measure);
    if (length < 0)
    {
        va_end(args);
        ErrorString("Boot config: invalid path format");
        return false;
    }
    char stackBuffer[kStackBufferLimit];
    char* path = stackBuffer;
    size_t size = static_cast<size_t>(length) + 1;
    if (size > sizeof(stackBuffer))
        path = static_cast<char*>(malloc(size));
    bool result = false;
    if (path)
    {
        vsnprintf(path, size, pathFormat, args);
        result = GetGlobalBootConfig().LoadFile(path, argv, argc);
        if (path != stackBuffer)
            free(path);
    }
    va_end(args);
    return result;
}

void InitBootConfigFromArguments(const char** argv, int argc)
{
    GetGlobalBootConfig().AddArguments(argv, argc);
}

bool ParseBootConfigBool(const char* value, bool defaultValue)
{
    if (value == nullptr)
        return true;
    if (StrICmp(value, "true") == 0 || StrICmp(value, "yes") == 0 || StrICmp(value, "1") == 0)
        return true;
    if (StrICmp(value, "false") == 0 || StrICmp(value, "no") == 0 || StrICmp(value, "0") == 0)
        return false;
    return defaultValue;
}
