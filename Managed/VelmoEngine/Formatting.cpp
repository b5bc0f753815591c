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

// Digits after a one-letter format ("F2" -> 2), or fallback.
int FormatPrecision(const core::string& format, int fallback)
{
    if (format.size() < 2)
        return fallback;
    int p = 0;
    for (size_t i = 1; i < format.size() && format[i] >= '0' && format[i] <= '9' && p <= kMaxFormatPrecision; ++i)
        p = p * 10 + (format[i] - '0');
    return p > kMaxFormatPrecision ? kMaxFormatPrecision : p;
}

// A letter followed by more digits than a precision has ("D999999999"): a
// precision this formatting cannot write, refused rather than cut short.
bool PrecisionTooLong(const core::string& format)
{
    if (format.size() < 4 || !((format[0] >= 'A' && format[0] <= 'Z') || (format[0] >= 'a' && format[0] <= 'z')))
        return false;
    for (size_t i = 1; i < 4; ++i)
        if (format[i] < '0' || format[i] > '9')
            return false;
    return true;
}

// "1e+10" -> "1E+10": the exponent letter takes the case of the format
// letter ("E" and "G" upper, "e" and "g" lower).
void SetExponentCase(core::string& text, bool upper)
{
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == 'e' || text[i] == 'E')
            text[i] = upper ? 'E' : 'e';
}

// The exponent of "E" formats has at least three digits ("1.5e+03" ->
// "1.5e+003"); printf writes two.
void WidenExponent(core::string& text)
{
    size_t at = text.find_first_of("eE");
    if (at == core::string::npos || at + 1 >= text.size())
        return;
    size_t digits = text.size() - (at + 2);
    if (digits < 3)
        text.insert(at + 2, "00", 3 - digits);
}

// printf of one value with a precision, into a string of the length it
// needs: "F" of a large double runs to hundreds of digits.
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

// "1234567.5" -> "1,234,567.5": a comma between every three digits of the
// integer part, as the "N" format writes numbers.
core::string GroupThousands(const core::string& text)
{
    size_t begin = (!text.empty() && text[0] == '-') ? 1 : 0;
    size_t end = begin;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
    core::string out(text.c_str(), begin);
    for (size_t i = begin; i < end; ++i)
    {
        if (i > begin && (end - i) % 3 == 0)
            out += ',';
        out += text[i];
    }
    out.append(text.c_str() + end, text.size() - end);
    return out;
}

char FormatKind(const core::string& format) { return format.empty() ? 'G' : static_cast<char>(format[0] & ~0x20); }

core::string FormatReal(double value, int generalDigits, const core::string& format)
{
    char kind = FormatKind(format);
    if (value != value)
        return core::string("NaN");
    if (value == __builtin_inf())
        return core::string("Infinity");
    if (value == -__builtin_inf())
        return core::string("-Infinity");
    core::string text;
    if (kind == 'F' || kind == 'N')
        text = PrintValue("%.*f", FormatPrecision(format, 2), value);
    else if (kind == 'E')
        text = PrintValue("%.*e", FormatPrecision(format, 6), value);
    else
    {
        // "G0" asks for the type's own precision, as "G" does.
        int digits = FormatPrecision(format, generalDigits);
        text = PrintValue("%.*g", digits > 0 ? digits : generalDigits, value);
    }
    if (kind == 'N')
        return GroupThousands(text);
    if (kind == 'E')
        WidenExponent(text);
    SetExponentCase(text, format.empty() || (format[0] != 'e' && format[0] != 'g'));
    return text;
}

// An integer of a type byteSize bytes wide; "X" writes the bits of that
// width, so a negative Int32 gives eight digits.
core::string FormatInteger(int64_t value, bool isUnsigned, int byteSize, const core::string& format)
{
    char kind = FormatKind(format);
    // Exponent notation ("E", and "G" with a precision it may need it for)
    // is the real number's.
    if (kind == 'E' || (kind == 'G' && FormatPrecision(format, 0) > 0))
        return FormatReal(isUnsigned ? static_cast<double>(static_cast<uint64_t>(value)) : static_cast<double>(value), 0, format);
    if (kind == 'X')
    {
        uint64_t bits = static_cast<uint64_t>(value);
        if (byteSize < 8)
            bits &= (uint64_t(1) << (byteSize * 8)) - 1;
        return PrintValue(format[0] == 'x' ? "%0*llx" : "%0*llX", FormatPrecision(format, 0), static_cast<unsigned long long>(bits));
    }
    core::string digits;
    if (isUnsigned)
        digits = PrintValue("%0*llu", kind == 'D' ? FormatPrecision(format, 0) : 0, static_cast<unsigned long long>(value));
    else if (value < 0)
        digits = "-" + PrintValue("%0*llu", kind == 'D' ? FormatPrecision(format, 0) : 0,
                                  static_cast<unsigned long long>(-(value + 1)) + 1ull);
    else
        digits = PrintValue("%0*lld", kind == 'D' ? FormatPrecision(format, 0) : 0, static_cast<long long>(value));
    if (kind != 'F' && kind != 'N')
        return digits;
    int decimals = FormatPrecision(format, 2);
    if (decimals > 0)
    {
        digits += '.';
        digits.append(static_cast<size_t>(decimals), '0');
    }
    return kind == 'N' ? GroupThousands(digits) : digits;
}

// An enum value: the name of its member (the number when no member has
// the value), the number for "D" and all the digits of its bits for "X".
core::string FormatEnum(const XentraClass* k, const void* v, const core::string& format)
{
    int64_t value = 0;
    bool isUnsigned = false;
    int byteSize = 4;
    if (!xentra_read_integer(k->GetEnumBaseClass(), v, &value, &isUnsigned, &byteSize))
        return k->GetFullName();
    char kind = FormatKind(format);
    if (kind == 'D')
        return FormatInteger(value, isUnsigned, byteSize, format);
    if (kind == 'X')
    {
        // All the digits of the underlying type.
        char hex[4] = {format[0], static_cast<char>('0' + byteSize * 2 / 10), static_cast<char>('0' + byteSize * 2 % 10), 0};
        return FormatInteger(value, isUnsigned, byteSize, core::string(hex));
    }
    for (const XentraField* f : k->GetFields())
        if (f->IsStatic() && f->GetLiteralValue() == value && f->GetType() && f->GetType()->klass == k)
            return core::string(f->GetName());
    return FormatInteger(value, isUnsigned, byteSize, core::string());
}

core::string ArgumentText(XentraObject* arg, const core::string& format);

// Whether the class's values are written with a numeric format.
bool IsNumericClass(const XentraClass* k)
{
    const XentraCoreClasses& core = xentra_core_classes();
    int64_t value = 0;
    bool isUnsigned = false;
    static const int64_t zero = 0;
    return k == core.single || k == core.doubleClass || (k->IsValueType() && k->IsEnum()) ||
           xentra_read_integer(k, &zero, &value, &isUnsigned, nullptr);
}

// The text of one argument: primitives formatted here, other objects
// through their virtual ToString. A number whose format asks for a
// precision beyond the largest gives false.
bool ArgumentText(XentraObject* arg, const core::string& format, core::string& text)
{
    text.clear();
    if (!arg)
        return true;
    if (PrecisionTooLong(format) && IsNumericClass(xentra_object_get_class(arg)))
        return false;
    text = ArgumentText(arg, format);
    return true;
}

core::string ArgumentText(XentraObject* arg, const core::string& format)
{
    if (!arg)
        return core::string();
    const XentraCoreClasses& core = xentra_core_classes();
    XentraClass* k = xentra_object_get_class(arg);
    if (k == core.string)
        return xentra_string_to_utf8(static_cast<XentraString*>(arg));
    const void* v = reinterpret_cast<const char*>(arg) + 16;
    if (k->IsValueType() && k->IsEnum())
        return FormatEnum(k, v, format);
    if (k == core.single)
        return FormatReal(*static_cast<const float*>(v), 7, format);
    if (k == core.doubleClass)
        return FormatReal(*static_cast<const double*>(v), 15, format);
    int64_t integer = 0;
    bool isUnsigned = false;
    int byteSize = 0;
    if (xentra_read_integer(k, v, &integer, &isUnsigned, &byteSize))
        return FormatInteger(integer, isUnsigned, byteSize, format);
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
