/*
 * Stores headers as an ordered list of pairs and decides which ones a script may set. A script's
 * header passes through SetRequestHeaderChecked, which tests the name, then the value, then the
 * reserved names, and only then changes the list. The store functions beneath it check nothing, so
 * text from outside has to come in through the checked call. Lookups are linear and ignore ASCII
 * case, except in the dictionary functions, which match keys exactly as spelled.
 */
#include "Runtime/WebRequest/WebRequestHeaders.h"

#include <cstring>

#include "Runtime/WebRequest/WebRequestErrors.h"

namespace
{
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Reserved request header names, matched byte for byte with their case.
const char* const kReservedNames[] = { "Accept-Charset", "Access-Control-Request-Headers", "Access-Control-Request-Method",
                                       "Connection", "Content-Length", "Date", "DNT", "Expect", "Host", "Keep-Alive",
                                       "Origin", "Referer", "TE", "Trailer", "Transfer-Encoding", "Upgrade", "Via",
                                       "X-Velmo-Version" };

bool IsSeparator(unsigned char c)
{
    // strchr also matches the terminating zero of its string, so a zero byte would count as a
    // separator without the second test.
    return strchr("()<>,;:\\\"/[]?={}@", c) != nullptr && c != 0;
}

bool IsReservedName(const core::string& name)
{
    for (const char* reserved : kReservedNames)
        if (name == reserved)
            return true;
    return false;
}
} // namespace

bool EqualsIgnoreCaseAscii(const char* a, size_t aLength, const char* b, size_t bLength)
{
    if (aLength != bLength)
        return false;
    for (size_t i = 0; i < aLength; ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

bool StartsWithIgnoreCaseAscii(const core::string& text, const char* prefix)
{
    const size_t n = strlen(prefix);
    // The size test comes first so that the comparison, which reads n bytes of the text, stays
    // inside it.
    return text.size() >= n && EqualsIgnoreCaseAscii(text.c_str(), n, prefix, n);
}

WebHeaderList::WebHeaderList() : m_Pairs(kMemWebRequest) {}

WebHeaderPair* WebHeaderList::Find(const char* name)
{
    const size_t n = strlen(name);
    for (WebHeaderPair& pair : m_Pairs)
        if (EqualsIgnoreCaseAscii(pair.name.c_str(), pair.name.size(), name, n))
            return &pair;
    return nullptr;
}

const WebHeaderPair* WebHeaderList::Find(const char* name) const
{
    // The cast only shares the search loop; the non-const Find changes nothing itself.
    return const_cast<WebHeaderList*>(this)->Find(name);
}

WebHeaderPair* WebHeaderList::FindExact(const core::string& name)
{
    for (WebHeaderPair& pair : m_Pairs)
        if (pair.name == name)
            return &pair;
    return nullptr;
}

void WebHeaderList::Append(const core::string& name, const core::string& value)
{
    // Capacity runs 1, 2, 4, 8 and so on. Growth may move the pairs, so a pointer from Find must
    // not be kept across an Append.
    if (m_Pairs.size() == m_Pairs.capacity())
        m_Pairs.reserve(m_Pairs.capacity() == 0 ? 1 : m_Pairs.capacity() * 2);
    m_Pairs.push_back(WebHeaderPair{ core::string(name, kMemWebRequest), core::string(value, kMemWebRequest) });
}

WebHeaderList NewMutableDictionaryWithCapacity(size_t capacity)
{
    WebHeaderList dictionary;
    dictionary.Reserve(capacity);
    return dictionary;
}

void DictionarySetStringPair(WebHeaderList& dictionary, const core::string& key, const core::string& value)
{
    // Because the match is exact, "Accept" and "accept" become two entries here, whereas
    // HeaderStoreSet would treat them as one.
    if (WebHeaderPair* pair = dictionary.FindExact(key))
        pair->value = core::string(value, kMemWebRequest);
    else
        dictionary.Append(key, value);
}

const WebHeaderPair* HeaderStoreFind(const WebHeaderList& list, const char* name)
{
    return list.Find(name);
}

int HeaderStoreSet(WebHeaderList& list, const core::string& name, const core::string& value, bool replace)
{
    WebHeaderPair* existing = list.Find(name.c_str());
    if (!existing)
        list.Append(name, value);
    else if (replace)
        existing->value = value;
    else
    {
        // Setting "a" and then "b" without replace leaves "a,b" under the name as first spelled.
        existing->value += ",";
        existing->value += value;
    }
    return kWebErrorOK;
}

bool IsValidHeaderName(const core::string& name)
{
    if (name.empty())
        return false;
    for (size_t i = 0; i < name.size(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // Leaves visible ASCII only: space, control bytes, 0x7F and bytes above it are refused.
        // The unsigned cast above keeps high bytes from turning negative.
        if (c < 0x21 || c > 0x7E || IsSeparator(c))
            return false;
    }
    return true;
}

// Walks the value once, tracking whether it is inside a quoted string and how deeply comments are
// nested. Parentheses count only outside quotes, so "(a(b))" reaches depth 2 and returns to 0,
// while a quoted "(" has no effect.
bool IsValidHeaderValue(const core::string& value, bool commentsAllowed)
{
    bool inQuotes = false;
    int depth = 0;
    const size_t n = value.size();
    for (size_t i = 0; i < n; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        if (c == '"')
        {
            inQuotes = !inQuotes;
            continue;
        }
        if (c == '\\')
        {
            // Escapes are accepted only inside quotes, so a backslash in an unquoted comment is
            // refused as well.
            if (!inQuotes)
                return false;
            // The escaped byte is still a byte of the header line: a line
            // break or other control byte there would end the line on the
            // wire and start a header the caller never set.
            if (i + 1 < n)
            {
                const unsigned char escaped = static_cast<unsigned char>(value[i + 1]);
                if ((escaped < 0x20 && escaped != '\t') || escaped >= 0x7F)
                    return false;
            }
            // Skips the escaped byte, so an escaped quote does not close the string. A backslash
            // as the last byte leaves the quote open, and the final test refuses the value.
            ++i;
            continue;
        }
        if (c == '\r')
        {
            // Folding: CR LF followed by a space or a tab.
            if (i + 2 >= n || value[i + 1] != '\n' || (value[i + 2] != ' ' && value[i + 2] != '\t'))
                return false;
            // Moves to the space or tab and the loop steps past it, which is how a folding tab
            // escapes the control byte test below. A line feed without its carriage return fails
            // that test.
            i += 2;
            continue;
        }
        if (!inQuotes && c == '(')
        {
            if (!commentsAllowed)
                return false;
            ++depth;
            continue;
        }
        if (!inQuotes && c == ')')
        {
            // Refuses a closing parenthesis with no opening one at once; a final depth test alone
            // would let ")(" through.
            if (--depth < 0)
                return false;
            continue;
        }
        // Applies inside quotes too. A bare tab is refused here, although an escaped or folding
        // one was accepted above.
        if (c < 0x20 || c >= 0x7F)
            return false;
    }
    // An unclosed comment or quoted string makes the whole value invalid; an empty value passes.
    return depth == 0 && !inQuotes;
}

bool HeaderAllowsComments(const core::string& name)
{
    static const char* const kNoComments[] = { "Accept-Encoding", "Accept-Language", "From" };
    for (const char* header : kNoComments)
        if (EqualsIgnoreCaseAscii(name.c_str(), name.size(), header, strlen(header)))
            return false;
    return true;
}

int SetRequestHeaderChecked(WebHeaderList& list, const core::string& name, const core::string& value, bool replace)
{
    if (!IsValidHeaderName(name))
        return kWebErrorHeaderNameContainsInvalidCharacters;
    // The name decides whether comments are allowed: "(x)" is refused for "From" but accepted for
    // "User-Agent". This runs before the system header tests, so a reserved name with a bad value
    // answers 33, not 34.
    if (!IsValidHeaderValue(value, HeaderAllowsComments(name)))
        return kWebErrorHeaderValueContainsInvalidCharacters;
    // Whole families are blocked by prefix in any case, so "Sec-Test" and "PROXY-Test" both answer
    // 34.
    if (StartsWithIgnoreCaseAscii(name, "sec-") || StartsWithIgnoreCaseAscii(name, "proxy-"))
        return kWebErrorCannotOverrideSystemHeaders;
    if (IsReservedName(name))
        return kWebErrorCannotOverrideSystemHeaders;
    // The only line that touches the list, so a refused header leaves it as it was.
    return HeaderStoreSet(list, name, value, replace);
}
