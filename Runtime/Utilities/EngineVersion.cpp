/*
 * Turns version text into five comparable integers with a parser that moves one cursor forward
 * through the text. ParseEngineVersion chains the parser's steps with &&, so the first step that
 * answers false leaves the later fields at their zero defaults. The built-in text takes the same
 * path once, and its result is kept in a function-local static that a file-scope reference touches
 * at startup.
 */
#include "Runtime/Utilities/EngineVersion.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const char kEngineVersionText[] = "3042.7.5f2";

class VersionParser
{
public:
    explicit VersionParser(const char* text) : m_Cursor(text ? text : "") {}

    // Each step answers false after logging when the text is malformed.
    bool Number(int32_t& out)
    {
        char c = *m_Cursor;
        // End of text counts as zero and the cursor stays put, so every later step succeeds too:
        // "5.3" gives 5, 3, 0, final, 0.
        if (c == 0)
        {
            out = 0;
            return true;
        }
        if (!IsDigit(c))
            return Fail("number digit(0 - 9)", c);
        // Accumulated unsigned: overlong numbers wrap around instead of
        // overflowing a signed integer.
        uint32_t value = 0;
        while (IsDigit(*m_Cursor))
        {
            value = value * 10u + static_cast<uint32_t>(*m_Cursor - '0');
            ++m_Cursor;
        }
        out = static_cast<int32_t>(value);
        return true;
    }

    bool Separator()
    {
        char c = *m_Cursor;
        if (c == 0)
            return true;
        if (c == '.')
        {
            ++m_Cursor;
            return true;
        }
        return Fail("separator (.)", c);
    }

    // False also for "x", which ends the parse without an error.
    bool ReleaseType(int32_t& out)
    {
        char c = ToLowerASCII(*m_Cursor);
        switch (c)
        {
            case 0: out = EngineVersion::kFinal; return true;
            case 'a': out = EngineVersion::kAlpha; break;
            case 'b': out = EngineVersion::kBeta; break;
            case 'f': out = EngineVersion::kFinal; break;
            case 'p': out = EngineVersion::kPatch; break;
            // The cursor does not advance and the patch number is not read: "5.0.0x7" keeps patch
            // 0.
            case 'x': out = EngineVersion::kExperimental; return false;
            default: return Fail("release type(a|b|f|p|x)", *m_Cursor);
        }
        ++m_Cursor;
        return true;
    }

private:
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    static bool Fail(const char* expected, char got)
    {
        core::string message = FormatString("Invalid version provided - %s or end of string expected, got %c", expected, got);
        ErrorString(message.c_str());
        return false;
    }

    const char* m_Cursor;
};
} // namespace

EngineVersion ParseEngineVersion(const char* text)
{
    EngineVersion v;
    VersionParser p(text);
    if (p.Number(v.major) && p.Separator() && p.Number(v.minor) && p.Separator() && p.Number(v.revision) &&
        p.ReleaseType(v.releaseType))
        p.Number(v.patch);
    return v;
}

// Compares field by field, major first, and the first difference decides: 5.3.1f9 sorts below
// 5.3.1p1, because final (2) is less than patch (3) and the last number is never reached.
bool EngineVersion::operator<(const EngineVersion& o) const
{
    const int32_t a[5] = {major, minor, revision, releaseType, patch};
    const int32_t b[5] = {o.major, o.minor, o.revision, o.releaseType, o.patch};
    for (int i = 0; i < 5; ++i)
        if (a[i] != b[i])
            return a[i] < b[i];
    return false;
}

bool EngineVersion::operator==(const EngineVersion& o) const
{
    return !(*this < o) && !(o < *this);
}

const char* GetEngineVersionString()
{
    return kEngineVersionText;
}

const EngineVersion& GetEngineVersion()
{
    // Initialised on the first call, so static initialisers elsewhere can use it whatever order
    // they run in.
    static const EngineVersion version = ParseEngineVersion(kEngineVersionText);
    return version;
}

namespace
{
// The process-wide record is parsed during static initialisation.
const EngineVersion& s_EngineVersionAtStartup = GetEngineVersion();
}
