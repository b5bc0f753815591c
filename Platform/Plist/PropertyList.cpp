/*
 * Parses an XML property list into a tree of PropertyListValue nodes and offers typed lookups on
 * the result. ReadPropertyListFile loads the bytes and passes them to ParsePropertyList, which
 * runs a Reader over them. The Reader is a recursive descent parser with one shared cursor: Value
 * recognises an element and hands containers to Dictionary or Array, which call Value again for
 * their children. Failures travel up as false, with a message holding the byte offset of the
 * cursor. The getters go through Find and return a fallback or an empty result when a key is
 * missing or has another type.
 */
#include "Platform/Plist/PropertyList.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "Runtime/Logging/LogAssert.h"

namespace
{
// Bounds the recursion of Value through Dictionary and Array, so deeply nested input ends in an
// error, not an exhausted stack. The root has depth 0, so depths 0 to 63 are accepted.
const int kMaxDepth = 64;

class Reader
{
public:
    Reader(const std::string& text) : m_Text(text), m_At(0) {}

    // Accepts a prolog, one <plist> element with at most one root value, and nothing but spaces,
    // comments or instructions after it.
    bool Document(PropertyListValue& root, std::string& error)
    {
        if (!SkipProlog() || !Expect("<plist"))
            return Fail("no <plist> element", error);
        if (!SkipToTagEnd())
            return Fail("unterminated <plist> tag", error);
        // The result can be ignored here: on an unclosed comment the cursor stays at "<!--", so
        // the Peek below misses and Value reports an error. The later unchecked calls are caught
        // by the tests after them in the same way.
        SkipMisc();
        if (Peek("</plist>"))
        {
            root = PropertyListValue(); // an empty list
            return true;
        }
        if (!Value(root, 0, error))
            return false;
        SkipMisc();
        if (!Expect("</plist>"))
            return Fail("expected </plist>", error);
        SkipMisc();
        if (m_At != m_Text.size())
            return Fail("text after </plist>", error);
        return true;
    }

private:
    bool Fail(const std::string& why, std::string& error)
    {
        error = why + " at byte " + std::to_string(m_At);
        return false;
    }
    // Needs m_At <= m_Text.size(), because compare throws for a larger position. At the very end,
    // or with too little text left, it just finds no match.
    bool Peek(const char* s) const { return m_Text.compare(m_At, std::strlen(s), s) == 0; }
    // Moves the cursor past s on a match and leaves it alone otherwise, so callers can try one
    // alternative after another.
    bool Expect(const char* s)
    {
        if (!Peek(s))
            return false;
        m_At += std::strlen(s);
        return true;
    }
    void SkipSpace()
    {
        // strchr also matches the terminating zero of its list, so a zero byte in the text would
        // count as a space without the last test.
        while (m_At < m_Text.size() && std::strchr(" \t\r\n", m_Text[m_At]) && m_Text[m_At] != '\0')
            ++m_At;
    }
    // Spaces, comments and processing instructions between elements.
    bool SkipMisc()
    {
        for (;;)
        {
            SkipSpace();
            if (Peek("<!--"))
            {
                // The search starts after the four opening characters, so the dashes of "<!-->" do
                // not serve as the closing ones too.
                const size_t end = m_Text.find("-->", m_At + 4);
                if (end == std::string::npos)
                    return false;
                m_At = end + 3;
            }
            else if (Peek("<?"))
            {
                const size_t end = m_Text.find("?>", m_At + 2);
                if (end == std::string::npos)
                    return false;
                m_At = end + 2;
            }
            else
                return true;
        }
    }
    bool SkipProlog()
    {
        if (!SkipMisc())
            return false;
        if (Peek("<!DOCTYPE"))
        {
            const size_t end = m_Text.find('>', m_At);
            if (end == std::string::npos)
                return false;
            m_At = end + 1;
        }
        return SkipMisc();
    }
    bool SkipToTagEnd()
    {
        const size_t end = m_Text.find('>', m_At);
        if (end == std::string::npos)
            return false;
        m_At = end + 1;
        return true;
    }
    // The element name after '<' (the reader stands on '<').
    std::string TagName()
    {
        size_t i = m_At + 1;
        while (i < m_Text.size() && (std::isalnum((unsigned char)m_Text[i]) || m_Text[i] == '/'))
            ++i;
        return m_Text.substr(m_At + 1, i - m_At - 1);
    }
    // Character data up to "</name>", entities decoded.
    bool Text(const std::string& name, std::string& out, std::string& error)
    {
        const std::string close = "</" + name + ">";
        const size_t end = m_Text.find(close, m_At);
        if (end == std::string::npos)
            return Fail("no " + close, error);
        out.clear();
        for (size_t i = m_At; i < end;)
        {
            const char c = m_Text[i];
            if (c == '<')
                return Fail("markup inside <" + name + ">", error);
            if (c != '&')
            {
                out += c;
                ++i;
                continue;
            }
            const size_t semi = m_Text.find(';', i);
            // A semicolon beyond the closing tag belongs to later content. In "a & b</string>;"
            // the ampersand therefore starts no valid entity.
            if (semi == std::string::npos || semi > end)
                return Fail("bad entity", error);
            const std::string entity = m_Text.substr(i + 1, semi - i - 1);
            if (entity == "amp")
                out += '&';
            else if (entity == "lt")
                out += '<';
            else if (entity == "gt")
                out += '>';
            else if (entity == "quot")
                out += '"';
            else if (entity == "apos")
                out += '\'';
            else if (entity.size() > 1 && entity[0] == '#')
            {
                const bool hex = entity[1] == 'x';
                // "&#65;" gives the digits "65" in base 10 and "&#x41;" gives "41" in base 16;
                // both yield 'A'.
                const std::string digits = entity.substr(hex ? 2 : 1);
                // Eight digits at most fit a 32-bit unsigned long in either base, so strtoul
                // cannot overflow. The character check is needed since strtoul itself would accept
                // signs and leading spaces.
                if (digits.empty() || digits.size() > 8 ||
                    digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos)
                    return Fail("bad character reference", error);
                const unsigned long cp = std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10);
                // Zero, values above the Unicode maximum and the surrogate range are not
                // characters that UTF-8 may encode.
                if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                    return Fail("bad character reference", error);
                AppendUTF8(out, uint32_t(cp));
            }
            else
                return Fail("unknown entity &" + entity + ";", error);
            i = semi + 1;
        }
        m_At = end + close.size();
        return true;
    }
    // The lead byte tells the sequence length and each following byte carries six bits. For 0xE9
    // the two-byte branch gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9. The caller has already
    // checked the range.
    static void AppendUTF8(std::string& out, uint32_t cp)
    {
        if (cp < 0x80)
            out += char(cp);
        else if (cp < 0x800)
        {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        }
        else if (cp < 0x10000)
        {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
        else
        {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    // Collects six bits per character and emits a byte as soon as eight are waiting. For "TWE=", T
    // (19) and W (22) make 1238 with 12 bits; 1238 >> 4 is 77, 'M'. E (4) brings the remaining 4
    // bits to 10 and gives 'a'; the last 2 bits are dropped.
    static bool Base64(const std::string& in, std::string& out)
    {
        out.clear();
        uint32_t bits = 0;
        int count = 0;
        for (char c : in)
        {
            int v;
            if (c >= 'A' && c <= 'Z')
                v = c - 'A';
            else if (c >= 'a' && c <= 'z')
                v = c - 'a' + 26;
            else if (c >= '0' && c <= '9')
                v = c - '0' + 52;
            else if (c == '+')
                v = 62;
            else if (c == '/')
                v = 63;
            else if (c == '=' || c == ' ' || c == '\n' || c == '\r' || c == '\t')
                continue;
            else
                return false;
            // Old bits fall off the top of the unsigned value harmlessly, as at most 12 low bits
            // are still pending.
            bits = (bits << 6) | uint32_t(v);
            count += 6;
            if (count >= 8)
            {
                count -= 8;
                out += char((bits >> count) & 0xFF);
            }
        }
        return true;
    }

    // Parses one element at the cursor and leaves the cursor behind its closing tag. On failure v
    // may be partly filled; ParsePropertyList discards it.
    bool Value(PropertyListValue& v, int depth, std::string& error)
    {
        if (depth >= kMaxDepth)
            return Fail("nested too deeply", error);
        if (!SkipMisc() || m_At >= m_Text.size() || m_Text[m_At] != '<')
            return Fail("expected an element", error);
        const std::string name = TagName();
        v = PropertyListValue();
        if (name == "true/" || name == "false/")
        {
            m_At += name.size() + 1;
            SkipSpace();
            if (!Expect(">"))
                return Fail("bad <" + name + ">", error);
            v.type = PropertyListValue::kBoolean;
            v.boolean = name == "true/";
            return true;
        }
        // Self-closing containers and strings become empty values of their type, with no closing
        // tag to look for.
        if (name == "dict/" || name == "array/" || name == "string/")
        {
            m_At += name.size() + 1;
            if (!Expect(">"))
                return Fail("bad <" + name + ">", error);
            v.type = name == "dict/" ? PropertyListValue::kDictionary
                     : name == "array/" ? PropertyListValue::kArray
                                        : PropertyListValue::kString;
            return true;
        }
        // The whole opening tag must match, so one with attributes is rejected here.
        const std::string open = "<" + name + ">";
        if (!Expect(open.c_str()))
            return Fail("unknown or malformed element <" + name, error);
        if (name == "dict")
            return Dictionary(v, depth, error);
        if (name == "array")
            return Array(v, depth, error);
        std::string text;
        if (!Text(name, text, error))
            return false;
        if (name == "string")
        {
            v.type = PropertyListValue::kString;
            v.text = std::move(text);
        }
        else if (name == "integer")
        {
            // strtoll sets errno on overflow but does not clear it on success, so a stale ERANGE
            // would reject a good number.
            errno = 0;
            char* end = nullptr;
            const long long n = std::strtoll(text.c_str(), &end, 10);
            // Empty text needs its own test, because end then points at the terminator just as
            // after a full conversion. "12x" fails as end stops at the x.
            if (text.empty() || *end != '\0' || errno == ERANGE)
                return Fail("bad integer \"" + text + "\"", error);
            v.type = PropertyListValue::kInteger;
            v.integer = n;
        }
        else if (name == "real")
        {
            char* end = nullptr;
            const double d = std::strtod(text.c_str(), &end);
            if (text.empty() || *end != '\0')
                return Fail("bad real \"" + text + "\"", error);
            v.type = PropertyListValue::kReal;
            v.real = d;
        }
        else if (name == "date")
        {
            v.type = PropertyListValue::kDate;
            v.text = std::move(text);
        }
        else if (name == "data")
        {
            v.type = PropertyListValue::kData;
            if (!Base64(text, v.text))
                return Fail("bad base64 data", error);
        }
        else
            return Fail("unknown element <" + name + ">", error);
        return true;
    }

    bool Dictionary(PropertyListValue& v, int depth, std::string& error)
    {
        v.type = PropertyListValue::kDictionary;
        for (;;)
        {
            if (!SkipMisc())
                return Fail("unterminated comment", error);
            if (Expect("</dict>"))
                return true;
            if (!Expect("<key>"))
                return Fail("expected <key> or </dict>", error);
            std::string key;
            if (!Text("key", key, error))
                return false;
            PropertyListValue value;
            // Checked before Value so that a missing value is reported with the name of its key.
            if (!SkipMisc() || Peek("</dict>") || Peek("<key>"))
                return Fail("key \"" + key + "\" has no value", error);
            if (!Value(value, depth + 1, error))
                return false;
            // Both vectors grow together once the value has parsed, so keys[i] belongs to
            // values[i]. Duplicate keys are kept, and Find returns the first.
            v.keys.push_back(std::move(key));
            v.values.push_back(std::move(value));
        }
    }

    bool Array(PropertyListValue& v, int depth, std::string& error)
    {
        v.type = PropertyListValue::kArray;
        for (;;)
        {
            if (!SkipMisc())
                return Fail("unterminated comment", error);
            if (Expect("</array>"))
                return true;
            PropertyListValue element;
            if (!Value(element, depth + 1, error))
                return false;
            v.array.push_back(std::move(element));
        }
    }

    // Held by reference, so the string must outlive the Reader.
    const std::string& m_Text;
    // Byte offset of the next unread character; it never passes the end of m_Text, which Peek
    // relies on.
    size_t m_At;
};
} // namespace

// Linear search in document order. The pointer leads into values, so it is good only while this
// object and that vector stay unchanged.
const PropertyListValue* PropertyListValue::Find(const std::string& key) const
{
    if (type != kDictionary)
        return nullptr;
    for (size_t i = 0; i < keys.size() && i < values.size(); ++i)
        if (keys[i] == key)
            return &values[i];
    return nullptr;
}

// Dates and data also keep their content in text, but their type differs, so they yield the
// fallback here.
std::string PropertyListValue::GetString(const std::string& key, const std::string& fallback) const
{
    const PropertyListValue* v = Find(key);
    return v && v->type == kString ? v->text : fallback;
}

// No conversion takes place: a real, or a string such as "5", gives the fallback.
int64_t PropertyListValue::GetInteger(const std::string& key, int64_t fallback) const
{
    const PropertyListValue* v = Find(key);
    return v && v->type == kInteger ? v->integer : fallback;
}

bool PropertyListValue::GetBoolean(const std::string& key, bool fallback) const
{
    const PropertyListValue* v = Find(key);
    return v && v->type == kBoolean ? v->boolean : fallback;
}

// Elements that are not strings are skipped, so positions in the result can differ from those in
// the array. A missing key and an empty array look alike.
std::vector<std::string> PropertyListValue::GetStrings(const std::string& key) const
{
    std::vector<std::string> out;
    const PropertyListValue* v = Find(key);
    if (v && v->type == kArray)
        for (const PropertyListValue& e : v->array)
            if (e.type == kString)
                out.push_back(e.text);
    return out;
}

bool ParsePropertyList(const std::string& text, PropertyListValue& root, std::string& error)
{
    Reader reader(text);
    // Parsing into a local keeps a half-built tree out of root, which is reset on failure.
    PropertyListValue value;
    if (!reader.Document(value, error))
    {
        root = PropertyListValue();
        return false;
    }
    root = std::move(value);
    return true;
}

// Returns false for both an unopened and a damaged file, but logs only the damaged one. In either
// case root ends up as a default value.
bool ReadPropertyListFile(const std::string& path, PropertyListValue& root)
{
    root = PropertyListValue();
    // Binary mode prevents newline translation, so the byte offsets in error messages match the
    // file.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    if (!ParsePropertyList(text, root, error))
    {
        ErrorString(("Property list " + path + " is damaged: " + error).c_str());
        return false;
    }
    return true;
}
