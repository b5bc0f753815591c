#include "Platform/Xentra/XentraRegex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <gc/gc.h>
#include <pcre2.h>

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

// A compiled pattern lives as long as its managed object, whose finalizer
// frees it: it is kept in the collector's own (uncollectable, unscanned)
// memory, like the runtime's other memory owned by managed objects, so that
// objects never finalized before the process ends are not taken for leaks.
void* PatternAllocate(PCRE2_SIZE size, void*) { return GC_MALLOC_ATOMIC_UNCOLLECTABLE(size); }
void PatternFree(void* block, void*) { GC_FREE(block); }

pcre2_compile_context* PatternCompileContext()
{
    static pcre2_compile_context* const context = [] {
        pcre2_general_context* memory = pcre2_general_context_create(&PatternAllocate, &PatternFree, nullptr);
        return memory ? pcre2_compile_context_create(memory) : nullptr;
    }();
    return context;
}

XentraRegex* NewRegex(XentraString* pattern, int32_t options) { return XentraRegex::New(pattern, options); }
XentraRegex* NewRegexPlain(XentraString* pattern) { return XentraRegex::New(pattern, 0); }
} // namespace

XentraRegex* XentraRegex::New(XentraString* pattern, int32_t options)
{
    if (!pattern)
        xentra_raise_exception(xentra_get_exception_argument_null("pattern"));
    const core::string text = xentra_string_to_utf8(pattern);
    uint32_t flags = PCRE2_UTF | PCRE2_UCP;
    if (options & kIgnoreCase)
        flags |= PCRE2_CASELESS;
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* compiled = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.c_str()), text.size(), flags, &error, &offset,
                                           PatternCompileContext());
    if (!compiled)
    {
        PCRE2_UCHAR reason[256];
        pcre2_get_error_message(error, reason, sizeof(reason));
        const std::string message = "Invalid pattern at offset " + std::to_string(offset) + ": " + reinterpret_cast<const char*>(reason);
        xentra_raise_exception(xentra_get_exception_argument(message.c_str(), "pattern"));
    }
    XentraRegex* regex = static_cast<XentraRegex*>(xentra_object_new(XentraClassOf<XentraRegex>::Get()));
    if (!regex)
    {
        pcre2_code_free(compiled);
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
    pcre2_code* code = static_cast<pcre2_code*>(m_Compiled);
    const core::string text = xentra_string_to_utf8(input);
    pcre2_match_data* match = pcre2_match_data_create_from_pattern(code, nullptr);
    if (!match)
        xentra_raise_out_of_memory();
    // Text that is no valid UTF-8 (an unpaired surrogate) is refused by the
    // matcher's check and counts as no match, like a limit that is hit.
    const int result = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.c_str()), text.size(), 0, 0, match, nullptr);
    pcre2_match_data_free(match);
    return result >= 0;
}

void XentraRegex::Finalize()
{
    pcre2_code_free(static_cast<pcre2_code*>(m_Compiled));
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
