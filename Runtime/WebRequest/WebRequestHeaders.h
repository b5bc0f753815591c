#pragma once
// The header store of web requests and of their responses: name and value
// pairs in insertion order, names unique without regard to ASCII case (the
// stored name keeps the case of its first insertion). Scripts set request
// headers only through SetRequestHeaderChecked, which holds names to the
// HTTP token rules, values to a quoting and comment grammar, and keeps the
// headers the system controls out of their reach.

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"

struct WebHeaderPair
{
    core::string name;
    core::string value;
};

// Label WebRequest; when full it grows to twice its capacity (to 1 from empty).
class WebHeaderList
{
public:
    WebHeaderList();

    size_t size() const { return m_Pairs.size(); }
    bool empty() const { return m_Pairs.empty(); }
    const WebHeaderPair& operator[](size_t i) const { return m_Pairs[i]; }
    const WebHeaderPair* begin() const { return m_Pairs.begin(); }
    const WebHeaderPair* end() const { return m_Pairs.end(); }
    size_t capacity() const { return m_Pairs.capacity(); }

    WebHeaderPair* Find(const char* name);
    // The pair named exactly so (case kept), or null.
    WebHeaderPair* FindExact(const core::string& name);
    const WebHeaderPair* Find(const char* name) const;
    void Append(const core::string& name, const core::string& value);
    void Reserve(size_t count) { m_Pairs.reserve(count); }
    void Clear() { m_Pairs.clear(); }

private:
    dynamic_array<WebHeaderPair> m_Pairs;
};

// The request-header dictionary handed to the shell's connection: room for
// `capacity` pairs; setting a key it holds (exactly as spelled) replaces
// that value, a new key is added after the others.
WebHeaderList NewMutableDictionaryWithCapacity(size_t capacity);
void DictionarySetStringPair(WebHeaderList& dictionary, const core::string& key, const core::string& value);

// The pair whose name equals name, ASCII case ignored, or null.
const WebHeaderPair* HeaderStoreFind(const WebHeaderList& list, const char* name);
// A new name appends the pair; an existing one gets the value (replace) or
// has "," and the value appended. Answers 0.
int HeaderStoreSet(WebHeaderList& list, const core::string& name, const core::string& value, bool replace);

// 0 after HeaderStoreSet, else 32 (name), 33 (value) or 34 (system header).
int SetRequestHeaderChecked(WebHeaderList& list, const core::string& name, const core::string& value, bool replace);

bool IsValidHeaderName(const core::string& name);
bool IsValidHeaderValue(const core::string& value, bool commentsAllowed);
// False for "Accept-Encoding", "Accept-Language" and "From" (any case).
bool HeaderAllowsComments(const core::string& name);

// Both ASCII-case-insensitive helpers the module shares.
bool EqualsIgnoreCaseAscii(const char* a, size_t aLength, const char* b, size_t bLength);
bool StartsWithIgnoreCaseAscii(const core::string& text, const char* prefix);
