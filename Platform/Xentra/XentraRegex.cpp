#include "Platform/Xentra/XentraRegex.h"

#include <regex>
#include <string>

#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace
{
enum
{
    kIgnoreCase = 1
};

XentraRegex* NewRegex(XentraString* pattern, int32_t options) { return XentraRegex::New(pattern, options); }
XentraRegex* NewRegexPlain(XentraString* pattern) { return XentraRegex::New(pattern, 0); }
} // namespace

XentraRegex* XentraRegex::New(XentraString* pattern, int32_t options)
{
    if (!pattern)
        xentra_raise_exception(xentra_get_exception_argument_null("pattern"));
    std::regex::flag_type flags = std::regex::ECMAScript;
    if (options & kIgnoreCase)
        flags |= std::regex::icase;
    std::regex* compiled = nullptr;
    try
    {
        compiled = new std::regex(xentra_string_to_utf8(pattern).c_str(), flags);
    }
    catch (const std::regex_error& e)
    {
        const std::string message = std::string("Invalid pattern: ") + e.what();
        xentra_raise_exception(xentra_get_exception_argument(message.c_str(), "pattern"));
    }
    XentraRegex* regex = static_cast<XentraRegex*>(xentra_object_new(XentraClassOf<XentraRegex>::Get()));
    if (!regex)
    {
        delete compiled;
        xentra_raise_out_of_memory();
    }
    regex->m_Pattern = pattern;
    regex->m_Options = options;
    regex->m_Compiled = compiled;
    return regex;
}

bool XentraRegex::IsMatch(XentraString* input)
{
    if (!input)
        xentra_raise_exception(xentra_get_exception_argument_null("input"));
    const core::string text = xentra_string_to_utf8(input);
    return std::regex_search(text.c_str(), *static_cast<std::regex*>(m_Compiled));
}

void XentraRegex::Finalize()
{
    delete static_cast<std::regex*>(m_Compiled);
    m_Compiled = nullptr;
}

void XentraRegisterRegex(XentraImage* image, const XentraCoreClasses&)
{
    XentraClassBuilder<XentraRegex, XentraObject>(image, "System.Text.RegularExpressions", "Regex", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("pattern", &XentraRegex::m_Pattern, kXentraFieldPrivate)
        .Field("roptions", &XentraRegex::m_Options, kXentraFieldPrivate)
        .Field("compiled", &XentraRegex::m_Compiled, kXentraFieldPrivate)
        .Method("New", &NewRegex)
        .Method("New", &NewRegexPlain)
        .Method("IsMatch", &XentraRegex::IsMatch);
}
