#pragma once
// Culture-dependent text operations of the core library: System.
// Globalization.CultureInfo with the invariant culture and the current one
// (named from the process's locale: LC_ALL, LC_MESSAGES or LANG, "C" and
// "POSIX" being the invariant culture), upper-casing by a culture, and the
// prefix test of System.String by comparison kind.
//
// Case mapping is Unicode's simple mapping of UTF-16 units (glibc's C.UTF-8
// tables); the Turkish and Azeri cultures map i to the dotted capital I.
// Culture-sensitive comparison is the ordinal comparison of the texts here:
// no collation tables are kept.

#include <cstdint>

#include "Platform/Xentra/XentraObject.h"

struct XentraCoreClasses;

// System.StringComparison
enum XentraStringComparison : int32_t
{
    kXentraCurrentCulture = 0,
    kXentraCurrentCultureIgnoreCase = 1,
    kXentraInvariantCulture = 2,
    kXentraInvariantCultureIgnoreCase = 3,
    kXentraOrdinal = 4,
    kXentraOrdinalIgnoreCase = 5
};

class XentraCultureInfo : public XentraObject
{
public:
    XentraString* m_Name = nullptr; // "" for the invariant culture
    bool m_DottedCapitalI = false;

    static XentraCultureInfo* get_CurrentCulture();
    static XentraCultureInfo* get_InvariantCulture();
    XentraString* get_Name() { return m_Name; }
    char16_t ToUpper(char16_t c) const;
    char16_t ToLower(char16_t c) const;
};

// The unit upper-cased as the invariant culture does (ordinal ignore-case
// comparison compares these).
char16_t xentra_char_to_upper_invariant(char16_t c);
// A new string upper-cased by the culture (the current one for null).
XentraString* xentra_string_to_upper(XentraString* s, XentraCultureInfo* culture);
// A new string lower-cased by the culture (the current one for null).
XentraString* xentra_string_to_lower(XentraString* s, XentraCultureInfo* culture);
// String.StartsWith(value, comparison); a null value raises
// System.ArgumentNullException.
bool xentra_string_starts_with(XentraString* s, XentraString* value, XentraStringComparison comparison);
bool xentra_string_starts_with_utf8(XentraString* s, const char* value, XentraStringComparison comparison);

void XentraRegisterCulture(XentraImage* image, const XentraCoreClasses& core);
