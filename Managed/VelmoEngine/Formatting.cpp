#include "Managed/VelmoEngine/Formatting.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace
{
XentraClass* FormatExceptionClass()
{
    XentraClass* k = xentra_class_from_name(xentra_get_corlib(), "System", "FormatException");
    return k ? k : xentra_core_classes().argumentException;
}

// The largest precision of a standard format: two digits after its letter.
const int kMaxFormatPrecision = 99;

// The standard format a format string names: its letter, with the number
// after it in precision (-1 when there is none). Anything else ("D999",
// "F2 ", "0.00") is a custom format: 0.
char FormatSpecifier(const core::string& format, int& precision)
{
    precision = -1;
    if (format.empty())
        return 'G';
    const char letter = format[0];
    if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')))
        return 0;
    for (size_t i = 1; i < format.size(); ++i)
    {
        if (format[i] < '0' || format[i] > '9')
            return 0;
        precision = (i == 1 ? 0 : precision * 10) + (format[i] - '0');
        if (precision > kMaxFormatPrecision)
            return 0;
    }
    return letter;
}

// printf of one value with a precision, into a string of the length it
// needs.
template<class V>
core::string PrintValue(const char* format, int precision, V value)
{
    int length = std::snprintf(nullptr, 0, format, precision, value);
    if (length <= 0)
        return core::string();
    core::string text;
    text.resize(static_cast<size_t>(length));
    if (text.size() != static_cast<size_t>(length))
        return core::string(); // no memory for the digits (logged)
    std::snprintf(text.data(), static_cast<size_t>(length) + 1, format, precision, value);
    return text;
}

// "1234567" -> "1,234,567": a comma between every three digits.
core::string GroupThousands(const core::string& digits)
{
    core::string out;
    for (size_t i = 0; i < digits.size(); ++i)
    {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

// A number as its significant decimal digits: the value is 0.digits times
// ten to the power scale. No trailing zeros; zero has no digits and no sign.
struct DecimalNumber
{
    bool negative = false;
    int scale = 0;
    int count = 0;
    char digits[24] = {};
};

// The digit at index, '0' past the significant ones.
char DigitOrZero(const DecimalNumber& n, int index) { return index >= 0 && index < n.count ? n.digits[index] : '0'; }

void TrimZeros(DecimalNumber& n)
{
    while (n.count > 0 && n.digits[n.count - 1] == '0')
        --n.count;
    if (n.count == 0)
    {
        n.scale = 0;
        n.negative = false;
    }
}

DecimalNumber IntegerNumber(uint64_t magnitude, bool negative)
{
    DecimalNumber n;
    char text[24];
    n.count = std::snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(magnitude));
    std::memcpy(n.digits, text, static_cast<size_t>(n.count));
    n.scale = n.count;
    n.negative = negative;
    TrimZeros(n);
    return n;
}

// A finite real to significant digits (at most 17), correctly rounded.
DecimalNumber RealNumber(double value, int significant)
{
    char text[40];
    std::snprintf(text, sizeof(text), "%.*e", significant - 1, value);
    DecimalNumber n;
    const char* p = text;
    if (*p == '-')
    {
        n.negative = true;
        ++p;
    }
    for (; *p && *p != 'e'; ++p)
        if (*p != '.')
            n.digits[n.count++] = *p;
    n.scale = (*p ? std::atoi(p + 1) : 0) + 1;
    TrimZeros(n);
    return n;
}

// The fewest digits that read back as the same value: at most 17 for a
// double, 9 for a float.
DecimalNumber ShortestNumber(double value, bool single)
{
    const int most = single ? 9 : 17;
    for (int digits = 1; digits < most; ++digits)
    {
        char text[40];
        std::snprintf(text, sizeof(text), "%.*e", digits - 1, value);
        if (single ? std::strtof(text, nullptr) == static_cast<float>(value) : std::strtod(text, nullptr) == value)
            return RealNumber(value, digits);
    }
    return RealNumber(value, most);
}

// Keeps the digits before pos, rounding half away from zero on the first
// one dropped; a number rounded away entirely becomes zero.
void RoundNumber(DecimalNumber& n, int pos)
{
    int i = pos < 0 ? 0 : pos < n.count ? pos : n.count;
    if (i == pos && i < n.count && n.digits[i] >= '5')
    {
        while (i > 0 && n.digits[i - 1] == '9')
            --i;
        if (i > 0)
            ++n.digits[i - 1];
        else
        {
            ++n.scale;
            n.digits[0] = '1';
            i = 1;
        }
    }
    n.count = i;
    TrimZeros(n);
}

// The fixed-point form of "F", "N", "C" and "P": the integer part, then
// decimals digits after the point.
void AppendFixed(core::string& out, const DecimalNumber& n, int decimals, bool grouped)
{
    core::string whole("0");
    if (n.scale > 0)
    {
        const int given = n.count < n.scale ? n.count : n.scale;
        whole.assign(n.digits, static_cast<size_t>(given));
        whole.append(static_cast<size_t>(n.scale - given), '0');
    }
    out += grouped ? GroupThousands(whole) : whole;
    if (decimals <= 0)
        return;
    out += '.';
    int next = n.scale;
    for (int i = 0; i < decimals; ++i)
        out += DigitOrZero(n, next++);
}

// "E+003", "e-05": the exponent letter, its sign and at least minDigits digits.
void AppendExponent(core::string& out, int exponent, char letter, int minDigits, bool plusSign)
{
    out += letter;
    if (exponent < 0)
        out += '-';
    else if (plusSign)
        out += '+';
    char text[24];
    std::snprintf(text, sizeof(text), "%0*d", minDigits, exponent < 0 ? -exponent : exponent);
    out += text;
}

// The "E" form: one digit, the point and decimals more, a three-digit exponent.
void AppendScientific(core::string& out, const DecimalNumber& n, int decimals, char letter)
{
    out += DigitOrZero(n, 0);
    if (decimals > 0)
        out += '.';
    for (int i = 1; i <= decimals; ++i)
        out += DigitOrZero(n, i);
    AppendExponent(out, n.count > 0 ? n.scale - 1 : 0, letter, 3, true);
}

// The "G" form: the digits as they are, in exponent notation when the
// integer part needs more than maxDigits or the value is below 0.0001.
void AppendGeneral(core::string& out, const DecimalNumber& n, int maxDigits, char letter)
{
    const bool scientific = n.scale > maxDigits || n.scale < -3;
    int point = scientific ? 1 : n.scale;
    int next = 0;
    if (point <= 0)
        out += '0';
    for (; next < point; ++next)
        out += DigitOrZero(n, next);
    if (next < n.count || point < 0)
    {
        out += '.';
        for (; point < 0; ++point)
            out += '0';
        for (; next < n.count; ++next)
            out += n.digits[next];
    }
    if (scientific)
        AppendExponent(out, n.scale - 1, letter, 2, true);
}

// The standard formats every number has ("C", "E", "F", "G", "N", "P"),
// written from its digits; false for a letter that is none of them.
// generalDigits is the precision of "G" without one of its own.
bool AppendStandard(core::string& out, DecimalNumber n, char letter, int precision, int generalDigits)
{
    const char kind = static_cast<char>(letter & ~0x20);
    const char exponentLetter = letter == kind ? 'E' : 'e';
    const int decimals = precision >= 0 ? precision : kind == 'E' ? 6 : 2;
    switch (kind)
    {
        case 'C':
            RoundNumber(n, n.scale + decimals);
            out += n.negative ? "(\xC2\xA4" : "\xC2\xA4";
            AppendFixed(out, n, decimals, true);
            if (n.negative)
                out += ')';
            return true;
        case 'F':
        case 'N':
            RoundNumber(n, n.scale + decimals);
            if (n.negative)
                out += '-';
            AppendFixed(out, n, decimals, kind == 'N');
            return true;
        case 'P':
            n.scale += 2;
            RoundNumber(n, n.scale + decimals);
            if (n.negative)
                out += '-';
            AppendFixed(out, n, decimals, true);
            out += " %";
            return true;
        case 'E':
            RoundNumber(n, decimals + 1);
            if (n.negative)
                out += '-';
            AppendScientific(out, n, decimals, exponentLetter);
            return true;
        case 'G':
        {
            const int digits = precision > 0 ? precision : generalDigits;
            RoundNumber(n, digits);
            if (n.negative)
                out += '-';
            AppendGeneral(out, n, digits, exponentLetter);
            return true;
        }
        default: return false;
    }
}

// ---- custom formats ("#,##0.00;(#,##0.00);zero") ----------------------------

// The per mille sign U+2030 in UTF-8 at index i.
bool IsPerMille(const core::string& f, size_t i)
{
    return i + 2 < f.size() && static_cast<uint8_t>(f[i]) == 0xE2 && static_cast<uint8_t>(f[i + 1]) == 0x80 &&
           static_cast<uint8_t>(f[i + 2]) == 0xB0;
}

// Where the section for a value begins: section 0 positive, 1 negative, 2
// zero. A section the format does not have, or an empty one, is the first.
size_t FindSection(const core::string& f, int section)
{
    if (section == 0)
        return 0;
    for (size_t src = 0; src < f.size();)
    {
        const char ch = f[src++];
        if (ch == '\'' || ch == '"')
        {
            while (src < f.size() && f[src++] != ch)
            {
            }
        }
        else if (ch == '\\')
        {
            if (src < f.size())
                ++src;
        }
        else if (ch == ';' && --section == 0)
            return src < f.size() && f[src] != ';' ? src : 0;
    }
    return 0;
}

// What one section asks for, read before it is written.
struct CustomSection
{
    int digitCount = 0;          // "0" and "#" placeholders
    int decimalPos = -1;         // placeholders before the point
    int firstZero = INT32_MAX;   // placeholders before the first "0"
    int lastZero = 0;            // placeholders up to and with the last "0"
    int thousandPos = -1;        // placeholders before the last run of ","
    int thousandCount = 0;       // commas in that run
    int scaleAdjust = 0;         // powers of ten the value moves by
    bool thousandSeps = false;   // digits are grouped
    bool scientific = false;     // an exponent ("E0", "e+00") follows
};

// Whether an exponent with digits starts at src, just after an "E" or "e".
bool ExponentFollows(const core::string& f, size_t src)
{
    return (src < f.size() && f[src] == '0') || (src + 1 < f.size() && (f[src] == '+' || f[src] == '-') && f[src + 1] == '0');
}

void ScanComma(CustomSection& s)
{
    if (s.digitCount == 0 || s.decimalPos >= 0)
        return;
    if (s.thousandPos >= 0)
    {
        if (s.thousandPos == s.digitCount)
        {
            ++s.thousandCount;
            return;
        }
        s.thousandSeps = true;
    }
    s.thousandPos = s.digitCount;
    s.thousandCount = 1;
}

CustomSection ScanSection(const core::string& f, size_t src)
{
    CustomSection s;
    const size_t n = f.size();
    while (src < n && f[src] != ';')
    {
        const char ch = f[src++];
        switch (ch)
        {
            case '0':
                if (s.firstZero == INT32_MAX)
                    s.firstZero = s.digitCount;
                s.lastZero = ++s.digitCount;
                break;
            case '#': ++s.digitCount; break;
            case '.':
                if (s.decimalPos < 0)
                    s.decimalPos = s.digitCount;
                break;
            case ',': ScanComma(s); break;
            case '%': s.scaleAdjust += 2; break;
            case '\'':
            case '"':
                while (src < n && f[src++] != ch)
                {
                }
                break;
            case '\\':
                if (src < n)
                    ++src;
                break;
            case 'E':
            case 'e':
                if (ExponentFollows(f, src))
                {
                    while (++src < n && f[src] == '0')
                    {
                    }
                    s.scientific = true;
                }
                break;
            default:
                if (IsPerMille(f, src - 1))
                {
                    s.scaleAdjust += 3;
                    src += 2;
                }
                break;
        }
    }
    if (s.decimalPos < 0)
        s.decimalPos = s.digitCount;
    // Commas right before the point scale by a thousand each.
    if (s.thousandPos >= 0)
    {
        if (s.thousandPos == s.decimalPos)
            s.scaleAdjust -= s.thousandCount * 3;
        else
            s.thousandSeps = true;
    }
    return s;
}

// The state of writing one section: the next digit, the placeholder's
// position relative to the point, and the next group to close.
struct CustomWriter
{
    const DecimalNumber& n;
    const CustomSection& s;
    core::string& out;
    int next = 0;
    int digPos = 0;          // places before the point of the next placeholder (0: the first decimal)
    int adjust = 0;          // integer digits beyond the placeholders (negative: placeholders beyond the digits)
    int firstZero = 0;       // integer places "0" placeholders fill
    int lastZero = 0;        // minus the decimal places "0" placeholders fill
    int nextSeparator = 0;   // integer places after which a comma comes, 0 for none
    bool decimalWritten = false;

    void Digit(char c)
    {
        out += c;
        if (s.thousandSeps && digPos > 1 && nextSeparator > 0 && digPos == nextSeparator + 1)
        {
            out += ',';
            nextSeparator -= 3;
        }
    }
    void Placeholder()
    {
        char c;
        if (adjust < 0)
        {
            ++adjust;
            c = digPos <= firstZero ? '0' : 0;
        }
        else
            c = next < n.count ? n.digits[next++] : digPos > lastZero ? '0' : 0;
        if (c)
            Digit(c);
        --digPos;
    }
    void Point()
    {
        if (digPos != 0 || decimalWritten)
            return;
        if (lastZero < 0 || (s.decimalPos < s.digitCount && next < n.count))
        {
            out += '.';
            decimalWritten = true;
        }
    }
};

void StartWriter(CustomWriter& w)
{
    const CustomSection& s = w.s;
    w.firstZero = s.firstZero < s.decimalPos ? s.decimalPos - s.firstZero : 0;
    w.lastZero = s.lastZero > s.decimalPos ? s.decimalPos - s.lastZero : 0;
    w.digPos = s.scientific ? s.decimalPos : (w.n.scale > s.decimalPos ? w.n.scale : s.decimalPos);
    w.adjust = s.scientific ? 0 : w.n.scale - s.decimalPos;
    if (!s.thousandSeps)
        return;
    const int written = w.digPos + (w.adjust < 0 ? w.adjust : 0);
    const int places = w.firstZero > written ? w.firstZero : written;
    w.nextSeparator = places > 3 ? (places - 1) / 3 * 3 : 0;
}

// An "E" or "e" of the section at src (just after the letter): the
// exponent where the section has one, the letter and what follows it
// copied where it does not.
void WriteCustomExponent(CustomWriter& w, const core::string& f, size_t& src, char letter, bool& scientific)
{
    if (!scientific)
    {
        w.out += letter;
        if (src < f.size() && (f[src] == '+' || f[src] == '-'))
            w.out += f[src++];
        while (src < f.size() && f[src] == '0')
            w.out += f[src++];
        return;
    }
    if (!ExponentFollows(f, src))
    {
        w.out += letter;
        return;
    }
    const bool plusSign = f[src] == '+';
    int zeros = f[src] == '0' ? 1 : 0;
    while (++src < f.size() && f[src] == '0')
        ++zeros;
    AppendExponent(w.out, w.n.count == 0 ? 0 : w.n.scale - w.s.decimalPos, letter, zeros > 10 ? 10 : zeros, plusSign);
    scientific = false;
}

void WriteCustom(core::string& out, const DecimalNumber& n, const core::string& f, size_t src, const CustomSection& s)
{
    CustomWriter w{n, s, out};
    StartWriter(w);
    bool scientific = s.scientific;
    const bool sign = n.negative && src == 0;
    if (sign && n.scale != 0)
        out += '-';
    while (src < f.size() && f[src] != ';')
    {
        const char ch = f[src++];
        // Integer digits beyond the placeholders go before the first one.
        if (w.adjust > 0 && (ch == '#' || ch == '0' || ch == '.'))
            for (; w.adjust > 0; --w.adjust, --w.digPos)
                w.Digit(w.next < n.count ? n.digits[w.next++] : '0');
        switch (ch)
        {
            case '#':
            case '0': w.Placeholder(); break;
            case '.': w.Point(); break;
            case ',': break;
            case '\'':
            case '"':
                while (src < f.size() && f[src] != ch)
                    out += f[src++];
                if (src < f.size())
                    ++src;
                break;
            case '\\':
                if (src < f.size())
                    out += f[src++];
                break;
            case 'E':
            case 'e': WriteCustomExponent(w, f, src, ch, scientific); break;
            default:
                out += ch;
                if (IsPerMille(f, src - 1))
                {
                    out.append(f.c_str() + src, 2);
                    src += 2;
                }
                break;
        }
    }
    if (sign && n.scale == 0 && !out.empty())
        out.insert(0, "-", 1);
}

// A number in a custom format: its section chosen by sign, scaled and
// rounded to the section's placeholders; a value that rounds to zero takes
// the zero section.
core::string CustomText(DecimalNumber n, const core::string& format)
{
    size_t section = FindSection(format, n.count == 0 ? 2 : n.negative ? 1 : 0);
    CustomSection s;
    for (;;)
    {
        s = ScanSection(format, section);
        if (n.count == 0)
            break;
        n.scale += s.scaleAdjust;
        RoundNumber(n, s.scientific ? s.digitCount : n.scale + s.digitCount - s.decimalPos);
        const size_t zero = n.count == 0 ? FindSection(format, 2) : section;
        if (zero == section)
            break;
        section = zero;
    }
    core::string text;
    WriteCustom(text, n, format, section, s);
    return text;
}

// A float (single) or double: NaN and the infinities by name, other values
// from their first 7 or 15 significant digits ("R" from the fewest that
// read back). False for a format that names no real format.
bool FormatReal(double value, bool single, const core::string& format, core::string& out)
{
    if (value != value || value == __builtin_inf() || value == -__builtin_inf())
    {
        out += value != value ? "NaN" : value > 0 ? "Infinity" : "-Infinity";
        return true;
    }
    int precision = -1;
    const char letter = FormatSpecifier(format, precision);
    const int significant = single ? 7 : 15;
    if (letter == 0)
    {
        out += CustomText(RealNumber(value, significant), format);
        return true;
    }
    if ((letter & ~0x20) == 'R')
    {
        DecimalNumber n = ShortestNumber(value, single);
        if (n.negative)
            out += '-';
        AppendGeneral(out, n, n.count > significant ? significant + 2 : significant, letter == 'r' ? 'e' : 'E');
        return true;
    }
    return AppendStandard(out, RealNumber(value, significant), letter, precision, significant);
}

// An integer of a type byteSize bytes wide; "X" writes the bits of that
// width, so a negative Int32 gives eight digits. False for a format that
// names no integer format.
bool FormatInteger(int64_t value, bool isUnsigned, int byteSize, const core::string& format, core::string& out)
{
    int precision = -1;
    const char letter = FormatSpecifier(format, precision);
    const char kind = static_cast<char>(letter & ~0x20);
    const int width = precision > 0 ? precision : 0;
    if (letter != 0 && kind == 'X')
    {
        uint64_t bits = static_cast<uint64_t>(value);
        if (byteSize < 8)
            bits &= (uint64_t(1) << (byteSize * 8)) - 1;
        out += PrintValue(letter == 'x' ? "%0*llx" : "%0*llX", width, static_cast<unsigned long long>(bits));
        return true;
    }
    const bool negative = !isUnsigned && value < 0;
    const uint64_t magnitude = negative ? static_cast<uint64_t>(-(value + 1)) + 1u : static_cast<uint64_t>(value);
    if (letter != 0 && (kind == 'D' || kind == 'R' || (kind == 'G' && precision < 1)))
    {
        if (negative)
            out += '-';
        out += PrintValue("%0*llu", kind == 'D' ? width : 0, static_cast<unsigned long long>(magnitude));
        return true;
    }
    const DecimalNumber n = IntegerNumber(magnitude, negative);
    if (letter != 0)
        return AppendStandard(out, n, letter, precision, 0);
    out += CustomText(n, format);
    return true;
}

// An enum value: the name of its member (the number when no member has
// the value), the number for "D" and all the digits of its bits for "X".
bool FormatEnum(const XentraClass* k, const void* v, const core::string& format, core::string& out)
{
    int64_t value = 0;
    bool isUnsigned = false;
    int byteSize = 4;
    if (!xentra_read_integer(k->GetEnumBaseClass(), v, &value, &isUnsigned, &byteSize))
    {
        out += k->GetFullName();
        return true;
    }
    const char kind = format.empty() ? 'G' : static_cast<char>(format[0] & ~0x20);
    if (kind == 'D')
        return FormatInteger(value, isUnsigned, byteSize, format, out);
    if (kind == 'X')
    {
        // All the digits of the underlying type.
        char hex[4] = {format[0], static_cast<char>('0' + byteSize * 2 / 10), static_cast<char>('0' + byteSize * 2 % 10), 0};
        return FormatInteger(value, isUnsigned, byteSize, core::string(hex), out);
    }
    for (const XentraField* f : k->GetFields())
        if (f->IsStatic() && f->GetLiteralValue() == value && f->GetType() && f->GetType()->klass == k)
        {
            out += f->GetName();
            return true;
        }
    return FormatInteger(value, isUnsigned, byteSize, core::string(), out);
}

// The text of an argument that is no string or number.
core::string OtherText(XentraObject* arg, XentraClass* k, const void* v)
{
    const XentraCoreClasses& core = xentra_core_classes();
    if (k == core.boolean)
        return core::string(*static_cast<const uint8_t*>(v) ? "True" : "False");
    if (k == core.charClass)
    {
        XentraString* s = xentra_string_new_utf16(static_cast<const char16_t*>(v), 1);
        return xentra_string_to_utf8(s);
    }
    const XentraMethod* toString = core.object->FindMethod("ToString", 0);
    const XentraMethod* method = toString ? xentra_object_get_virtual_method(arg, toString) : nullptr;
    if (!method)
        return k->GetFullName();
    // A value type's own method takes the unboxed value; one it inherits
    // from System.Object takes the box, as any object does.
    const XentraClass* owner = method->GetClass();
    void* target = owner && owner->IsValueType() ? xentra_object_unbox(arg) : static_cast<void*>(arg);
    XentraObject* text = method->GetInvoker()(method, target, nullptr);
    return xentra_string_to_utf8(static_cast<XentraString*>(text));
}

// The text of one argument: strings as they are, numbers formatted here,
// other objects through their virtual ToString. False for a number whose
// format names no standard format of its type ("Z", "D" of a real).
bool ArgumentText(XentraObject* arg, const core::string& format, core::string& text)
{
    text.clear();
    if (!arg)
        return true;
    const XentraCoreClasses& core = xentra_core_classes();
    XentraClass* k = xentra_object_get_class(arg);
    if (k == core.string)
    {
        text = xentra_string_to_utf8(static_cast<XentraString*>(arg));
        return true;
    }
    const void* v = reinterpret_cast<const char*>(arg) + 16;
    if (k->IsValueType() && k->IsEnum())
        return FormatEnum(k, v, format, text);
    if (k == core.single)
        return FormatReal(*static_cast<const float*>(v), true, format, text);
    if (k == core.doubleClass)
        return FormatReal(*static_cast<const double*>(v), false, format, text);
    int64_t integer = 0;
    bool isUnsigned = false;
    int byteSize = 0;
    if (xentra_read_integer(k, v, &integer, &isUnsigned, &byteSize))
        return FormatInteger(integer, isUnsigned, byteSize, format, text);
    text = OtherText(arg, k, v);
    return true;
}

// The length of UTF-8 text in UTF-16 units, the characters an alignment
// counts: one per sequence, two for a character beyond U+FFFF.
int64_t Utf16Length(const core::string& text)
{
    int64_t units = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const uint8_t byte = static_cast<uint8_t>(text[i]);
        if ((byte & 0xC0) != 0x80)
            units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

void Pad(core::string& out, const core::string& text, int alignment)
{
    int width = alignment < 0 ? -alignment : alignment;
    int64_t fill = width - Utf16Length(text);
    if (fill > 0 && alignment > 0)
        out.append(static_cast<size_t>(fill), ' ');
    out += text;
    if (fill > 0 && alignment < 0)
        out.append(static_cast<size_t>(fill), ' ');
}

const char kFormatError[] = "Input string was not in a correct format.";
const char kFormatSpecifierError[] = "Format specifier was invalid.";
const char kIndexError[] = "Index (zero based) must be greater than or equal to zero and less than the size of the argument list.";

// Parses one item after its "{": index, alignment and format up to "}".
bool ParseItem(const core::string& pattern, size_t& i, int& index, int& alignment, core::string& format)
{
    size_t n = pattern.size();
    if (i >= n || pattern[i] < '0' || pattern[i] > '9')
        return false;
    index = 0;
    while (i < n && pattern[i] >= '0' && pattern[i] <= '9')
    {
        index = index * 10 + (pattern[i++] - '0');
        if (index > 1000000)
            return false;
    }
    while (i < n && pattern[i] == ' ')
        ++i;
    alignment = 0;
    if (i < n && pattern[i] == ',')
    {
        ++i;
        while (i < n && pattern[i] == ' ')
            ++i;
        bool negative = i < n && pattern[i] == '-';
        if (negative)
            ++i;
        if (i >= n || pattern[i] < '0' || pattern[i] > '9')
            return false;
        while (i < n && pattern[i] >= '0' && pattern[i] <= '9')
        {
            alignment = alignment * 10 + (pattern[i++] - '0');
            if (alignment > 1000000)
                return false;
        }
        if (negative)
            alignment = -alignment;
        while (i < n && pattern[i] == ' ')
            ++i;
    }
    format.clear();
    if (i < n && pattern[i] == ':')
    {
        ++i;
        while (i < n && pattern[i] != '}')
        {
            if (pattern[i] == '{')
                return false;
            format += pattern[i++];
        }
    }
    if (i >= n || pattern[i] != '}')
        return false;
    ++i;
    return true;
}
} // namespace

bool FormatComposite(const core::string& pattern, XentraObject* const* args, int32_t count, core::string& out, core::string& error)
{
    out.clear();
    size_t n = pattern.size();
    for (size_t i = 0; i < n;)
    {
        char c = pattern[i];
        if (c == '}')
        {
            if (i + 1 < n && pattern[i + 1] == '}')
            {
                out += '}';
                i += 2;
                continue;
            }
            error = kFormatError;
            return false;
        }
        if (c != '{')
        {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < n && pattern[i + 1] == '{')
        {
            out += '{';
            i += 2;
            continue;
        }
        ++i;
        int index = 0;
        int alignment = 0;
        core::string format;
        if (!ParseItem(pattern, i, index, alignment, format))
        {
            error = kFormatError;
            return false;
        }
        if (index >= count)
        {
            error = kIndexError;
            return false;
        }
        core::string text;
        if (!ArgumentText(args[index], format, text))
        {
            error = kFormatSpecifierError;
            return false;
        }
        Pad(out, text, alignment);
    }
    return true;
}

XentraString* ApiString::Format(XentraString* pattern, XentraArrayRef<XentraObject*> args)
{
    if (!pattern)
        xentra_raise_exception(xentra_get_exception_argument_null("format"));
    if (!args)
        xentra_raise_exception(xentra_get_exception_argument_null("args"));
    core::string text;
    core::string error;
    int32_t count = static_cast<int32_t>(args.Length());
    if (!FormatComposite(xentra_string_to_utf8(pattern), count ? args.Data() : nullptr, count, text, error))
        xentra_raise_exception(xentra_exception_from_class_msg(FormatExceptionClass(), error.c_str()));
    return xentra_string_new_len(text.c_str(), static_cast<uint32_t>(text.size()));
}

// ---- float limits -----------------------------------------------------------

float MathfLimits::MinNormal = 0.0f;
float MathfLimits::MinDenormal = 0.0f;
bool MathfLimits::FlushToZero = false;

void MathfLimits::InitializeStatics()
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    MinNormal = 1.17549435E-38f;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    MinDenormal = 1.4e-45f;
    FlushToZero = true;
}

// ---- annotations ------------------------------------------------------------

void NativeHeaderAnnotation::ConstructWithPath(XentraString* header)
{
    if (!header)
        xentra_raise_exception(xentra_get_exception_argument_null("header"));
    if (header->GetLength() == 0)
    {
        xentra_raise_exception(xentra_get_exception_argument("An empty header path is not allowed.", "header"));
    }
    m_CodegenOption = 0;
    m_HeaderPath = header;
}

const char* TypeInferenceRuleName(TypeInferenceRules rule)
{
    switch (rule)
    {
        case TypeInferenceRules::TypeReferencedByFirstArgument: return "TypeReferencedByFirstArgument";
        case TypeInferenceRules::TypeReferencedBySecondArgument: return "TypeReferencedBySecondArgument";
        case TypeInferenceRules::ArrayOfTypeReferencedByFirstArgument: return "ArrayOfTypeReferencedByFirstArgument";
        case TypeInferenceRules::TypeOfFirstArgument: return "TypeOfFirstArgument";
    }
    return nullptr;
}

void TypeInferenceAnnotation::ConstructWithRule(TypeInferenceRules rule)
{
    // The boxed enumeration's text: its member name, or the number itself.
    const char* name = TypeInferenceRuleName(rule);
    char number[16];
    if (!name)
    {
        std::snprintf(number, sizeof(number), "%d", static_cast<int>(rule));
        name = number;
    }
    m_Rule = xentra_string_new(name);
}

namespace
{
// Argument-free markers for the binding tools.
class FreeFunctionAnnotation : public XentraAttributeObject
{
};
class StaticAccessorAnnotation : public XentraAttributeObject
{
};
class NativeThrowsAnnotation : public XentraAttributeObject
{
};
class WritableSelfAnnotation : public XentraAttributeObject
{
};
class NotNullAnnotation : public XentraAttributeObject
{
};
class IgnoreAnnotation : public XentraAttributeObject
{
};

template<class T>
void RegisterMarker(XentraImage* image, const char* name)
{
    XentraClassBuilder<T, XentraAttributeObject>(image, "VelmoEngine.Bindings", name);
}
} // namespace

void RegisterManagedFormattingClasses(XentraImage* image)
{
    XentraClassBuilder<ApiString, XentraObject>(image, "VelmoEngine", "ApiString", kXentraTypeAttrSealed | kXentraTypeAttrAbstract)
        .Method("Format", &ApiString::Format);
    XentraClassBuilder<MathfLimits, XentraObject>(image, "VelmoEngine", "MathfLimits", kXentraTypeAttrSealed | kXentraTypeAttrAbstract)
        .StaticField("MinNormal", &MathfLimits::MinNormal, kXentraFieldPublic | kXentraFieldInitOnly)
        .StaticField("MinDenormal", &MathfLimits::MinDenormal, kXentraFieldPublic | kXentraFieldInitOnly)
        .StaticField("FlushToZero", &MathfLimits::FlushToZero, kXentraFieldPublic | kXentraFieldInitOnly);
    MathfLimits::InitializeStatics();

    XentraClassBuilder<NativeHeaderAnnotation, XentraAttributeObject>(image, "VelmoEngine.Bindings", "NativeHeaderAnnotation")
        .Field("m_HeaderPath", &NativeHeaderAnnotation::m_HeaderPath, kXentraFieldPrivate)
        .Field("m_CodegenOption", &NativeHeaderAnnotation::m_CodegenOption, kXentraFieldPrivate)
        .Constructor(&NativeHeaderAnnotation::Construct)
        .Method(".ctor", &NativeHeaderAnnotation::ConstructWithPath, kXentraMethodPublic | kXentraMethodSpecialName)
        .Method("set_Header", &NativeHeaderAnnotation::set_Header)
        .Method("set_CodegenOptions", &NativeHeaderAnnotation::set_CodegenOptions);
    XentraClassBuilder<NativeNameAnnotation, XentraAttributeObject>(image, "VelmoEngine.Bindings", "NativeNameAnnotation")
        .Field("m_NativeName", &NativeNameAnnotation::m_NativeName, kXentraFieldPrivate)
        .Field("m_NativeFlag", &NativeNameAnnotation::m_NativeFlag, kXentraFieldPrivate)
        .Constructor(&NativeNameAnnotation::Construct)
        .Method(".ctor", &NativeNameAnnotation::ConstructWithName, kXentraMethodPublic | kXentraMethodSpecialName)
        .Method("set_Name", &NativeNameAnnotation::set_Name)
        .Method("set_Flag", &NativeNameAnnotation::set_Flag);
    XentraClassBuilder<TypeInferenceRules>(image, "VelmoEngineInternal", "TypeInferenceRules")
        .Value("TypeReferencedByFirstArgument", TypeInferenceRules::TypeReferencedByFirstArgument)
        .Value("TypeReferencedBySecondArgument", TypeInferenceRules::TypeReferencedBySecondArgument)
        .Value("ArrayOfTypeReferencedByFirstArgument", TypeInferenceRules::ArrayOfTypeReferencedByFirstArgument)
        .Value("TypeOfFirstArgument", TypeInferenceRules::TypeOfFirstArgument);
    XentraClassBuilder<TypeInferenceAnnotation, XentraAttributeObject>(image, "VelmoEngineInternal", "TypeInferenceAnnotation")
        .Field("m_Rule", &TypeInferenceAnnotation::m_Rule, kXentraFieldPrivate)
        .Method(".ctor", &TypeInferenceAnnotation::ConstructWithRule, kXentraMethodPublic | kXentraMethodSpecialName)
        .Method(".ctor", &TypeInferenceAnnotation::ConstructWithText, kXentraMethodPublic | kXentraMethodSpecialName)
        .VirtualMethod("ToString", &TypeInferenceAnnotation::ToString);
    RegisterMarker<FreeFunctionAnnotation>(image, "FreeFunctionAnnotation");
    RegisterMarker<StaticAccessorAnnotation>(image, "StaticAccessorAnnotation");
    RegisterMarker<NativeThrowsAnnotation>(image, "NativeThrowsAnnotation");
    RegisterMarker<WritableSelfAnnotation>(image, "WritableSelfAnnotation");
    RegisterMarker<NotNullAnnotation>(image, "NotNullAnnotation");
    RegisterMarker<IgnoreAnnotation>(image, "IgnoreAnnotation");
}
