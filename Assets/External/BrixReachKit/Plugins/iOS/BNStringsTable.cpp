/*
 * Reads quoted key and value pairs from a text into a map, in a single forward pass that stops at
 * the first error. ParseStringsTable runs a reader over the text; the reader's loop skips blanks,
 * then takes a key, an equals sign, a value and a semicolon. The steps share one position and one
 * line counter, so whatever moves past a newline must also count it, or the line number in the
 * error message drifts.
 */
#include "Assets/External/BrixReachKit/Plugins/iOS/BNStringsTable.h"

#include <cctype>
#include <cstdint>

namespace
{
class StringsReader
{
public:
    explicit StringsReader(const std::string& text) : m_Text(text), m_Pos(0), m_Line(1)
    {
        // A leading UTF-8 byte order mark is stepped over; otherwise the first key would fail as
        // not being a quoted string.
        if (m_Text.compare(0, 3, "\xEF\xBB\xBF") == 0)
            m_Pos = 3;
    }

    // Entries are stored as they are read, so after a failure the table holds those before the bad
    // one. The caller therefore passes a scratch table.
    bool Parse(BNStringsTable& table, std::string& error)
    {
        for (;;)
        {
            if (!SkipBlanks(error))
                return false;
            // The end of the text is accepted only here, between entries; inside an entry it is an
            // error.
            if (m_Pos >= m_Text.size())
                return true;
            std::string key, value;
            if (!ReadQuoted(key, error) || !Expect('=', error) || !ReadQuoted(value, error) || !Expect(';', error))
                return false;
            // A repeated key replaces the earlier value, so the last one wins.
            table.entries[key] = value;
        }
    }

private:
    bool Fail(const char* reason, std::string& error)
    {
        error = "line " + std::to_string(m_Line) + ": " + reason;
        return false;
    }

    // White space and comments; false for a comment that never ends.
    bool SkipBlanks(std::string& error)
    {
        while (m_Pos < m_Text.size())
        {
            const char c = m_Text[m_Pos];
            if (c == '\n')
                ++m_Line, ++m_Pos;
            else if (c == ' ' || c == '\t' || c == '\r')
                ++m_Pos;
            else if (m_Text.compare(m_Pos, 2, "//") == 0)
            {
                // Stops on the newline without consuming it, so the next turn of the outer loop
                // counts the line.
                while (m_Pos < m_Text.size() && m_Text[m_Pos] != '\n')
                    ++m_Pos;
            }
            else if (m_Text.compare(m_Pos, 2, "/*") == 0)
            {
                const size_t end = m_Text.find("*/", m_Pos + 2);
                if (end == std::string::npos)
                    return Fail("a comment is not closed", error);
                for (size_t i = m_Pos; i < end; ++i)
                    m_Line += m_Text[i] == '\n';
                m_Pos = end + 2;
            }
            else
                break;
        }
        return true;
    }

    bool Expect(char wanted, std::string& error)
    {
        if (!SkipBlanks(error))
            return false;
        if (m_Pos >= m_Text.size() || m_Text[m_Pos] != wanted)
            return Fail(wanted == '=' ? "'=' expected after a key" : "';' expected after a value", error);
        ++m_Pos;
        return true;
    }

    // Encodes one code as UTF-8 in one to three bytes: 0xE9 gives C3 A9 and 0x20AC gives E2 82 AC.
    // Three bytes are enough because four hexadecimal digits end at 0xFFFF.
    static void AppendUTF8(uint32_t code, std::string& out)
    {
        if (code < 0x80)
            out += (char)code;
        else if (code < 0x800)
        {
            out += (char)(0xC0 | (code >> 6));
            out += (char)(0x80 | (code & 0x3F));
        }
        else
        {
            out += (char)(0xE0 | (code >> 12));
            out += (char)(0x80 | ((code >> 6) & 0x3F));
            out += (char)(0x80 | (code & 0x3F));
        }
    }

    bool ReadEscape(std::string& out, std::string& error)
    {
        if (m_Pos >= m_Text.size())
            return Fail("a string is not closed", error);
        const char c = m_Text[m_Pos++];
        switch (c)
        {
            case 'n': out += '\n'; return true;
            case 't': out += '\t'; return true;
            case 'r': out += '\r'; return true;
            case '"': out += '"'; return true;
            case '\\': out += '\\'; return true;
            case '\'': out += '\''; return true;
            case 'u':
            case 'U':
            {
                uint32_t code = 0;
                for (int i = 0; i < 4; ++i)
                {
                    // The cast matters: isxdigit is undefined for negative values, which a plain
                    // char above 0x7F can give.
                    if (m_Pos >= m_Text.size() || !isxdigit((unsigned char)m_Text[m_Pos]))
                        return Fail("\\u needs four hexadecimal digits", error);
                    const char h = m_Text[m_Pos++];
                    // Setting bit 0x20 lowers a letter, so 'A' and 'a' both give 10.
                    code = code * 16 + (uint32_t)(h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
                }
                AppendUTF8(code, out);
                return true;
            }
            default: return Fail("unknown escape in a string", error);
        }
    }

    // Appends to out without clearing it, so callers pass an empty string.
    bool ReadQuoted(std::string& out, std::string& error)
    {
        if (!SkipBlanks(error))
            return false;
        if (m_Pos >= m_Text.size() || m_Text[m_Pos] != '"')
            return Fail("a quoted string expected", error);
        ++m_Pos;
        while (m_Pos < m_Text.size())
        {
            const char c = m_Text[m_Pos++];
            if (c == '"')
                return true;
            if (c == '\\')
            {
                // Escapes are consumed here, so an escaped quote never reaches the closing-quote
                // test above.
                if (!ReadEscape(out, error))
                    return false;
                continue;
            }
            // A raw line break is allowed inside quotes and kept in the value.
            if (c == '\n')
                ++m_Line;
            out += c;
        }
        return Fail("a string is not closed", error);
    }

    // Held by reference, so the text must outlive the reader.
    const std::string& m_Text;
    size_t m_Pos;
    int m_Line;
};
} // namespace

bool ParseStringsTable(const std::string& text, BNStringsTable& table, std::string& error)
{
    // Parsing into a local leaves the caller's table untouched on failure; on success its old
    // entries are replaced, not merged.
    BNStringsTable parsed;
    StringsReader reader(text);
    if (!reader.Parse(parsed, error))
        return false;
    table = std::move(parsed);
    return true;
}
