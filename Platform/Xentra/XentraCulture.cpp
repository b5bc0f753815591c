/*
 * Maps the case of UTF-16 text and tests string prefixes for the core library's String and
 * CultureInfo classes. The string functions check their arguments, pick a culture and send each
 * unit through ToUpper or ToLower, which handle the Turkish and Azeri i and leave the rest to one
 * shared mapping. Prefix tests ignore the culture: the comparison kind only decides whether case
 * counts. The invariant and current cultures are built on first request and kept in two static
 * pointers, which registration also exposes as managed static fields.
 */
#include "Platform/Xentra/XentraCulture.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <locale.h>
#include <string>

#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace
{
// The Unicode tables of glibc, whatever locale the process runs in.
locale_t UnicodeTables()
{
    // Opened once, on the first call, and never freed. newlocale gives 0 when the locale cannot be
    // loaded, so the caller has to test the handle before using it.
    static locale_t tables = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return tables;
}

// Gives exactly one unit for one unit, which lets MapString write in place and lets comparisons
// rely on equal lengths. ASCII is answered without the tables: 'a' (97) - 32 is 'A' (65).
char16_t MapUnit(char16_t c, bool upper)
{
    if (c < 0x80)
        return upper ? (c >= 'a' && c <= 'z' ? char16_t(c - 32) : c) : (c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c);
    // Surrogates map to themselves; a mapping out of the basic plane is not a unit.
    if (c >= 0xD800 && c <= 0xDFFF)
        return c;
    locale_t tables = UnicodeTables();
    if (!tables)
        return c;
    const wint_t mapped = upper ? towupper_l(wint_t(c), tables) : towlower_l(wint_t(c), tables);
    // A result above 0xFFFF would be cut to 16 bits by the cast and become an unrelated character,
    // so the unit stays as it was.
    return mapped <= 0xFFFF ? char16_t(mapped) : c;
}

// "en_US.UTF-8" -> "en-US"; the invariant culture for C, POSIX or nothing.
std::string CultureNameFromLocale()
{
    // The first variable that is set and not empty decides alone. With LC_ALL=C and LANG=tr_TR the
    // result is the invariant culture, and LANG is not looked at.
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char* variable : names)
    {
        const char* value = std::getenv(variable);
        if (!value || !*value)
            continue;
        std::string name(value);
        // The cut comes before the comparison so that "C.UTF-8" is recognised as "C". A name
        // without '.' or '@' is kept whole, as find_first_of then returns npos.
        name = name.substr(0, name.find_first_of(".@"));
        if (name == "C" || name == "POSIX")
            return std::string();
        for (char& ch : name)
            if (ch == '_')
                ch = '-';
        return name;
    }
    return std::string();
}

XentraCultureInfo* s_Invariant = nullptr; // static storage: scanned by the collector
// Points to the same object as s_Invariant when the locale names no culture.
XentraCultureInfo* s_Current = nullptr;

XentraCultureInfo* NewCulture(const std::string& name)
{
    XentraCultureInfo* culture = static_cast<XentraCultureInfo*>(xentra_object_new(XentraClassOf<XentraCultureInfo>::Get()));
    if (!culture)
        xentra_raise_out_of_memory();
    culture->m_Name = xentra_string_new(name.c_str());
    // The language is the part before the first hyphen: "tr-TR" gives "tr", and a bare "az" stays
    // whole. An empty name gives an empty language and so no dotted capital I.
    const std::string language = name.substr(0, name.find('-'));
    culture->m_DottedCapitalI = language == "tr" || language == "az";
    return culture;
}

bool UnitsEqual(char16_t a, char16_t b, bool ignoreCase)
{
    // Both sides are upper-cased by the invariant mapping under every ignore-case kind, so 'i'
    // equals 'I' even when the current culture is Turkish.
    return a == b || (ignoreCase && xentra_char_to_upper_invariant(a) == xentra_char_to_upper_invariant(b));
}

bool StartsWith(const char16_t* s, int32_t length, const char16_t* prefix, int32_t prefixLength, XentraStringComparison comparison)
{
    // Keeps the loop below from reading past the end of s. An empty prefix passes and matches any
    // text.
    if (prefixLength > length)
        return false;
    const bool ignoreCase = comparison == kXentraCurrentCultureIgnoreCase || comparison == kXentraInvariantCultureIgnoreCase ||
                            comparison == kXentraOrdinalIgnoreCase;
    for (int32_t i = 0; i < prefixLength; ++i)
        if (!UnitsEqual(s[i], prefix[i], ignoreCase))
            return false;
    return true;
}

XentraString* StringToUpper(XentraString* self) { return xentra_string_to_upper(self, nullptr); }
XentraString* StringToUpperCulture(XentraString* self, XentraCultureInfo* culture)
{
    // This overload refuses null, whereas xentra_string_to_upper takes null to mean the current
    // culture.
    if (!culture)
        xentra_raise_exception(xentra_get_exception_argument_null("culture"));
    return xentra_string_to_upper(self, culture);
}
bool StringStartsWith(XentraString* self, XentraString* value) { return xentra_string_starts_with(self, value, kXentraCurrentCulture); }
bool StringStartsWithComparison(XentraString* self, XentraString* value, int32_t comparison)
{
    // The value arrives as a plain integer, so its range is checked before the cast to the enum: 0
    // to 5 pass, 6 or -1 raises.
    if (comparison < kXentraCurrentCulture || comparison > kXentraOrdinalIgnoreCase)
        xentra_raise_exception(xentra_get_exception_argument("The string comparison type passed in is currently not supported.", "comparisonType"));
    return xentra_string_starts_with(self, value, XentraStringComparison(comparison));
}
} // namespace

XentraCultureInfo* XentraCultureInfo::get_InvariantCulture()
{
    if (!s_Invariant)
        s_Invariant = NewCulture(std::string());
    return s_Invariant;
}

XentraCultureInfo* XentraCultureInfo::get_CurrentCulture()
{
    if (!s_Current)
    {
        // The environment is read only while s_Current is null; once a culture is stored, later
        // changes to the variables have no effect.
        const std::string name = CultureNameFromLocale();
        s_Current = name.empty() ? get_InvariantCulture() : NewCulture(name);
    }
    return s_Current;
}

char16_t XentraCultureInfo::ToUpper(char16_t c) const
{
    if (m_DottedCapitalI && c == u'i')
        return u'\u0130';
    return MapUnit(c, true);
}

char16_t XentraCultureInfo::ToLower(char16_t c) const
{
    if (m_DottedCapitalI && c == u'I')
        return u'\u0131';
    return MapUnit(c, false);
}

char16_t xentra_char_to_upper_invariant(char16_t c) { return MapUnit(c, true); }

namespace
{
XentraString* MapString(XentraString* s, XentraCultureInfo* culture, bool upper)
{
    if (!s)
        xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().nullReferenceException, ""));
    if (!culture)
        culture = XentraCultureInfo::get_CurrentCulture();
    // The mapping runs on a copy, so the caller's string keeps its text.
    XentraString* mapped = xentra_string_new_utf16(s->GetChars(), s->GetLength());
    if (!mapped)
        xentra_raise_out_of_memory();
    char16_t* chars = mapped->GetChars();
    for (int32_t i = 0; i < mapped->GetLength(); ++i)
        chars[i] = upper ? culture->ToUpper(chars[i]) : culture->ToLower(chars[i]);
    return mapped;
}
} // namespace

XentraString* xentra_string_to_upper(XentraString* s, XentraCultureInfo* culture) { return MapString(s, culture, true); }

XentraString* xentra_string_to_lower(XentraString* s, XentraCultureInfo* culture) { return MapString(s, culture, false); }

bool xentra_string_starts_with(XentraString* s, XentraString* value, XentraStringComparison comparison)
{
    // Tested before value, so a call with both null raises the null reference exception rather
    // than the argument one.
    if (!s)
        xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().nullReferenceException, ""));
    if (!value)
        xentra_raise_exception(xentra_get_exception_argument_null("value"));
    return StartsWith(s->GetChars(), s->GetLength(), value->GetChars(), value->GetLength(), comparison);
}

bool xentra_string_starts_with_utf8(XentraString* s, const char* value, XentraStringComparison comparison)
{
    return xentra_string_starts_with(s, xentra_string_new(value), comparison);
}

void XentraRegisterCulture(XentraImage* image, const XentraCoreClasses& core)
{
    XentraClassBuilder<XentraCultureInfo, XentraObject>(image, "System.Globalization", "CultureInfo", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("m_name", &XentraCultureInfo::m_Name, kXentraFieldPrivate)
        .Field("m_dottedCapitalI", &XentraCultureInfo::m_DottedCapitalI, kXentraFieldPrivate)
        .StaticField("s_InvariantCultureInfo", &s_Invariant, kXentraFieldPrivate)
        .StaticField("s_CurrentCultureInfo", &s_Current, kXentraFieldPrivate)
        .Method("get_CurrentCulture", &XentraCultureInfo::get_CurrentCulture)
        .Method("get_InvariantCulture", &XentraCultureInfo::get_InvariantCulture)
        .Method("get_Name", &XentraCultureInfo::get_Name);
    // String is already registered, so the builder extends the class held in core. The overloads
    // share a name and differ in their parameters.
    XentraClassBuilder<XentraString>(core.string)
        .InstanceMethod("ToUpper", &StringToUpper)
        .InstanceMethod("ToUpper", &StringToUpperCulture)
        .InstanceMethod("StartsWith", &StringStartsWith)
        .InstanceMethod("StartsWith", &StringStartsWithComparison);
}
