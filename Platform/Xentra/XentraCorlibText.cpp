// The core library's text output (encoding, text writer, console) and its
// object stack.

#include "Platform/Xentra/XentraCorlibText.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
// Turns values, boxed objects and UTF-8 bytes into managed strings and sends them to a text
// writer, and keeps a growable stack of objects. A console call fetches the current writer, the
// writer makes one string of its argument, and that string ends in WriteString, which a subclass
// overrides or which falls back to WriteChar unit by unit. The UTF-8 encoding and the
// standard-output writer are shared objects made on first use, each behind its own lock; a third
// lock keeps the output of one write together. The registration function at the end binds these
// native functions to the managed class and method names.
const XentraCoreClasses& TextCore() { return xentra_core_classes(); }

[[noreturn]] void RaiseTextError(XentraClass* k, const char* message)
{
    xentra_raise_exception(xentra_exception_from_class_msg(k, message));
}

// The line break of this platform.
const char16_t kNewLine = u'\n';

// The length is passed on, so the text needs no terminator. A null result becomes the
// out-of-memory exception here, which lets callers use the string unchecked.
XentraString* NewStringOrRaise(const char* utf8, size_t length)
{
    XentraString* s = xentra_string_new_len(utf8, static_cast<uint32_t>(length));
    if (!s)
        xentra_raise_out_of_memory();
    return s;
}

// ---- System.Text.Encoding ------------------------------------------------------

class UTF8Encoding : public XentraEncoding
{
public:
    XentraString* get_WebName() override { return xentra_string_new("utf-8"); }
    int32_t get_CodePage() override { return 65001; }
};

// Guards the first creation of the shared encoding below, so that two threads asking at once get
// the same object.
Mutex s_EncodingLock;
XentraEncoding* s_UTF8Encoding = nullptr; // static storage: scanned by the collector

// The form registered for managed callers: GetUTF8 may answer null when the object could not be
// made, and this turns that into an exception.
XentraEncoding* EncodingGetUTF8()
{
    XentraEncoding* encoding = XentraEncoding::GetUTF8();
    if (!encoding)
        xentra_raise_out_of_memory();
    return encoding;
}

// ---- texts of values -------------------------------------------------------------

struct ValueText
{
    // Room for the longest text made here: a 64-bit integer takes at most 20 characters, and a
    // double at 15 digits adds only a sign, a point, leading zeros or an exponent.
    char chars[40];
    size_t length;
};

// The attribute has the compiler check the arguments against the format string, as it does for
// printf.
ValueText PrintText(const char* format, ...) __attribute__((format(printf, 1, 2)));
ValueText PrintText(const char* format, ...)
{
    ValueText t;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(t.chars, sizeof(t.chars), format, args);
    va_end(args);
    // vsnprintf returns the length the full text would have had, not what it stored. A result of
    // 50 is therefore cut to 39, the characters that fit before the terminator, and a negative
    // result, an error, gives an empty text.
    t.length = n < 0 ? 0 : (static_cast<size_t>(n) < sizeof(t.chars) ? static_cast<size_t>(n) : sizeof(t.chars) - 1);
    return t;
}

// The general form of the class library: the shortest of fixed and
// exponent notation with digits significant digits ("1E+20", "1E-05").
ValueText RealText(double value, int digits)
{
    // NaN is the one value that differs from itself. It and the infinities are handled before
    // printf, whose own spellings for %G are NAN and INF.
    if (value != value)
        return PrintText("NaN");
    if (value == __builtin_inf())
        return PrintText("Infinity");
    if (value == -__builtin_inf())
        return PrintText("-Infinity");
    // Negative zero is written "0", as the composite formatting writes it.
    if (value == 0)
        value = 0;
    // The digit count decides how much binary noise shows: the float 0.1 widened to double prints
    // as 0.1 with 7 digits but as 0.100000001490116 with 15. Hence callers pass 7 for a float and
    // 15 for a double.
    return PrintText("%.*G", digits, value);
}

ValueText BoolText(bool value) { return PrintText("%s", value ? "True" : "False"); }

// The value carries 64 raw bits and the flag says how to read them: all bits set prints as -1 when
// signed and as 18446744073709551615 when unsigned.
ValueText IntegerText(int64_t value, bool isUnsigned)
{
    if (isUnsigned)
        return PrintText("%llu", static_cast<unsigned long long>(value));
    return PrintText("%lld", static_cast<long long>(value));
}

// The text of a boxed primitive or enum (an enum as the name of its member
// of that value, else its number); false for every other object.
bool BoxedValueText(XentraObject* object, const char*& name, ValueText& text)
{
    const XentraCoreClasses& core = TextCore();
    XentraClass* k = xentra_object_get_class(object);
    // The boxed value starts 16 bytes into the object, past its header. ReadBoxedChar uses the
    // same offset, so the two must change together.
    const void* v = reinterpret_cast<const char*>(object) + 16;
    int64_t integer = 0;
    bool isUnsigned = false;
    name = nullptr;
    // An enum's class is its own, not one of the core integer classes, so its value has to be read
    // through the underlying integer class.
    if (k->IsEnum())
    {
        if (!xentra_read_integer(k->GetEnumBaseClass(), v, &integer, &isUnsigned, nullptr))
            return false;
        // The members are the static fields whose type is the enum itself. When two members share
        // a value, the first in field order gives the name; a value without a member, such as a
        // combination of flags, falls through to its number.
        for (const XentraField* f : k->GetFields())
            if (f->IsStatic() && f->GetLiteralValue() == integer && f->GetType() && f->GetType()->klass == k)
            {
                // With a name found, text is left unset, so a caller must look at name before it
                // uses text.
                name = f->GetName();
                return true;
            }
        text = IntegerText(integer, isUnsigned);
        return true;
    }
    // A System.Char matches none of these cases and yields false, which is why the object writers
    // try ReadBoxedChar before they call this function.
    if (xentra_read_integer(k, v, &integer, &isUnsigned, nullptr))
        text = IntegerText(integer, isUnsigned);
    else if (k == core.boolean)
        text = BoolText(*static_cast<const uint8_t*>(v) != 0);
    else if (k == core.single)
        text = RealText(*static_cast<const float*>(v), 7);
    else if (k == core.doubleClass)
        text = RealText(*static_cast<const double*>(v), 15);
    else
        return false;
    return true;
}

// The character in a boxed System.Char; false for every other object.
bool ReadBoxedChar(XentraObject* object, char16_t& unit)
{
    if (xentra_object_get_class(object) != TextCore().charClass)
        return false;
    // Copies the single UTF-16 unit out of the box; unit is left untouched when the object is not
    // a character.
    std::memcpy(&unit, reinterpret_cast<const char*>(object) + 16, sizeof(unit));
    return true;
}

// The text of a character array; any other array raises
// System.ArgumentException, as its elements are not characters.
XentraString* CharsText(XentraArray* chars)
{
    // The array must not be null: WriteChars and WriteLineChars test for that before they call.
    XentraClass* k = xentra_object_get_class(chars);
    if (!k || k->GetElementClass() != TextCore().charClass)
    {
        xentra_raise_exception(xentra_get_exception_argument("The array is not an array of characters.", "buffer"));
    }
    XentraString* text = xentra_string_new_utf16(static_cast<const char16_t*>(chars->GetElements()), static_cast<int32_t>(chars->GetLength()));
    if (!text)
        xentra_raise_out_of_memory();
    return text;
}

// The object's own ToString, called through its class's override.
XentraString* ObjectText(XentraObject* object)
{
    // Looks up the parameterless ToString on System.Object first, then asks for the override that
    // the object's own class provides. Without a method the answer is null, which WriteString
    // ignores and WriteLineString prints as an empty line.
    const XentraMethod* toString = TextCore().object->FindMethod("ToString", 0);
    const XentraMethod* method = toString ? xentra_object_get_virtual_method(object, toString) : nullptr;
    if (!method)
        return nullptr;
    // A value type's own method takes the unboxed value; one it inherits
    // from System.Object takes the box, as any object does.
    const XentraClass* owner = method->GetClass();
    void* target = owner && owner->IsValueType() ? xentra_object_unbox(object) : static_cast<void*>(object);
    XentraObject* text = method->GetInvoker()(method, target, nullptr);
    // A result that is not a string becomes null here instead of being cast blindly.
    return static_cast<XentraString*>(xentra_object_isinst(text, TextCore().string));
}

// ---- the standard-output writer ------------------------------------------------

// Writes UTF-8 to the process's standard output and flushes after every
// write, as console output is expected to appear at once. A surrogate pair
// written one unit at a time is joined; a lone surrogate becomes U+FFFD.
class StdOutWriter : public XentraTextWriter
{
public:
    XentraEncoding* get_Encoding() override { return EncodingGetUTF8(); }
    // Overrides the empty base method. A single unit can be half of a surrogate pair, which Emit
    // holds back until the next unit arrives.
    void WriteChar(char16_t c) override { Emit(&c, 1); }
    void WriteString(XentraString* text) override
    {
        if (text)
            Emit(text->GetChars(), text->GetLength());
    }
    void Flush() override { std::fflush(stdout); }

private:
    void Emit(const char16_t* units, int32_t count);

    // The high surrogate that ended the last write, or 0 when none is held. It outlives the call,
    // so it is read and changed under s_StdOutLock.
    char16_t m_PendingHigh = 0;
};

// Held for a whole Emit, so that the bytes of two threads' writes do not mix. It is separate from
// s_ConsoleLock, which covers just the choice of writer and is released before any writing starts.
Mutex s_StdOutLock;

inline bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

void StdOutWriter::Emit(const char16_t* units, int32_t count)
{
    // An empty write returns before the held surrogate is looked at, because units[0] is read
    // below and must exist.
    if (count <= 0)
        return;
    Mutex::AutoLock lock(s_StdOutLock);
    // At most a held high surrogate and its low one before the text.
    core::string out(kMemTempAlloc);
    // One UTF-16 unit needs at most 3 bytes of UTF-8 and a pair needs 4, so 4 bytes a unit is
    // enough; the extra unit is for the surrogate held from the previous write.
    out.resize(4 * (static_cast<size_t>(count) + 1));
    if (out.size() != 4 * (static_cast<size_t>(count) + 1))
        return; // no memory for the converted text (logged)
    int written = 0;
    // A high surrogate that ended the previous write pairs with this
    // write's first unit when that is a low one.
    if (m_PendingHigh)
    {
        // For example, a held 0xD83D followed by 0xDE00 is converted as a pair into the 4 bytes of
        // U+1F600. If the next unit is not a low surrogate, the held one is converted alone and
        // gives U+FFFD, and units[0] stays in the text for the conversion below.
        char16_t pair[2] = {m_PendingHigh, units[0]};
        m_PendingHigh = 0;
        const bool joined = IsLowSurrogate(units[0]);
        written += xentra_utf16_to_utf8_replacing(pair, joined ? 2 : 1, &out[0]);
        if (joined)
        {
            // The low surrogate has been written as part of the pair, so it is stepped over;
            // otherwise it would be converted a second time as a lone one.
            ++units;
            --count;
        }
    }
    // A high surrogate at the end waits for the next write.
    if (count > 0 && IsHighSurrogate(units[count - 1]))
    {
        m_PendingHigh = units[count - 1];
        --count;
    }
    written += xentra_utf16_to_utf8_replacing(units, count, &out[0] + written);
    if (written > 0)
    {
        // Writes by byte count, so that a zero character in the text does not cut the output
        // short.
        std::fwrite(out.data(), 1, static_cast<size_t>(written), stdout);
        std::fflush(stdout);
    }
}

// ---- System.Console --------------------------------------------------------------

Mutex s_ConsoleLock;
XentraTextWriter* s_ConsoleOut = nullptr; // static storage: scanned by the collector

// The writer is fetched anew for every console call, so a writer given to SetOut takes effect from
// the next call on. GetOut has released its lock by the time the caller writes or the exception is
// raised.
XentraTextWriter* ConsoleOutOrRaise()
{
    XentraTextWriter* out = XentraConsole::GetOut();
    if (!out)
        xentra_raise_out_of_memory();
    return out;
}

// The console functions from here on are static forwarders: they pick the current writer and leave
// formatting and line breaks to it. Each has its own parameter type, which tells the managed
// overloads of Write and WriteLine apart.
void ConsoleWriteChar(char16_t c) { ConsoleOutOrRaise()->WriteChar(c); }
void ConsoleWriteString(XentraString* s) { ConsoleOutOrRaise()->WriteString(s); }
void ConsoleWriteChars(XentraArrayRef<char16_t> a) { ConsoleOutOrRaise()->WriteChars(a.Get()); }
void ConsoleWriteBool(bool v) { ConsoleOutOrRaise()->WriteBool(v); }
void ConsoleWriteInt32(int32_t v) { ConsoleOutOrRaise()->WriteInt32(v); }
void ConsoleWriteUInt32(uint32_t v) { ConsoleOutOrRaise()->WriteUInt32(v); }
void ConsoleWriteInt64(int64_t v) { ConsoleOutOrRaise()->WriteInt64(v); }
void ConsoleWriteUInt64(uint64_t v) { ConsoleOutOrRaise()->WriteUInt64(v); }
void ConsoleWriteSingle(float v) { ConsoleOutOrRaise()->WriteSingle(v); }
void ConsoleWriteDouble(double v) { ConsoleOutOrRaise()->WriteDouble(v); }
void ConsoleWriteObject(XentraObject* v) { ConsoleOutOrRaise()->WriteObject(v); }
void ConsoleWriteLine() { ConsoleOutOrRaise()->WriteLine(); }
void ConsoleWriteLineChar(char16_t c) { ConsoleOutOrRaise()->WriteLineChar(c); }
void ConsoleWriteLineString(XentraString* s) { ConsoleOutOrRaise()->WriteLineString(s); }
void ConsoleWriteLineChars(XentraArrayRef<char16_t> a) { ConsoleOutOrRaise()->WriteLineChars(a.Get()); }
void ConsoleWriteLineBool(bool v) { ConsoleOutOrRaise()->WriteLineBool(v); }
void ConsoleWriteLineInt32(int32_t v) { ConsoleOutOrRaise()->WriteLineInt32(v); }
void ConsoleWriteLineUInt32(uint32_t v) { ConsoleOutOrRaise()->WriteLineUInt32(v); }
void ConsoleWriteLineInt64(int64_t v) { ConsoleOutOrRaise()->WriteLineInt64(v); }
void ConsoleWriteLineUInt64(uint64_t v) { ConsoleOutOrRaise()->WriteLineUInt64(v); }
void ConsoleWriteLineSingle(float v) { ConsoleOutOrRaise()->WriteLineSingle(v); }
void ConsoleWriteLineDouble(double v) { ConsoleOutOrRaise()->WriteLineDouble(v); }
void ConsoleWriteLineObject(XentraObject* v) { ConsoleOutOrRaise()->WriteLineObject(v); }

// The writer's character-array writes in their managed form (char[]).
void WriterWriteChars(XentraTextWriter* self, XentraArrayRef<char16_t> a) { self->WriteChars(a.Get()); }
void WriterWriteLineChars(XentraTextWriter* self, XentraArrayRef<char16_t> a) { self->WriteLineChars(a.Get()); }

// ---- System.Collections.Stack ------------------------------------------------------

XentraArray* NewObjectArray(intptr_t length)
{
    // The array holds object references, and a stack relies on its unused slots being null, as a
    // new managed array's are.
    XentraArray* a = xentra_array_new(TextCore().object, length);
    if (!a)
        xentra_raise_out_of_memory();
    return a;
}

// The pointer belongs to the current array, so it has to be fetched again after Push has replaced
// the array. The array must exist.
XentraObject** StackSlots(XentraStack* stack) { return static_cast<XentraObject**>(stack->_array->GetElements()); }

} // namespace

// Reads a value of a core integer class at v and widens it to 64 bits, keeping the sign: an int16
// of -1 gives -1, a uint16 of 65535 gives 65535. Returns false for any other class, Char and
// Boolean included, and then leaves the outputs as they were. The value and isUnsigned pointers
// are required, byteSize may be null.
bool xentra_read_integer(const XentraClass* k, const void* v, int64_t* value, bool* isUnsigned, int* byteSize)
{
    const XentraCoreClasses& core = TextCore();
    int size = 0;
    // Unsigned 64-bit values keep their bits, so a large one looks negative in value; the caller
    // needs isUnsigned to read it correctly. Native-size integers count as 8 bytes.
    if (k == core.int64 || k == core.uint64 || k == core.intPtr || k == core.uintPtr)
        size = 8, std::memcpy(value, v, sizeof(int64_t));
    else if (k == core.int32)
        size = 4, *value = *static_cast<const int32_t*>(v);
    else if (k == core.uint32)
        size = 4, *value = *static_cast<const uint32_t*>(v);
    else if (k == core.int16)
        size = 2, *value = *static_cast<const int16_t*>(v);
    else if (k == core.uint16)
        size = 2, *value = *static_cast<const uint16_t*>(v);
    else if (k == core.sbyte)
        size = 1, *value = *static_cast<const int8_t*>(v);
    else if (k == core.byte)
        size = 1, *value = *static_cast<const uint8_t*>(v);
    else
        return false;
    *isUnsigned = k == core.uint64 || k == core.uintPtr || k == core.uint32 || k == core.uint16 || k == core.byte;
    if (byteSize)
        *byteSize = size;
    return true;
}

// ---- XentraEncoding ------------------------------------------------------------------

XentraEncoding* XentraEncoding::GetUTF8()
{
    // The lock spans both the test and the creation, so at most one encoding is stored. If
    // creation gives null, the next call tries again.
    Mutex::AutoLock lock(s_EncodingLock);
    if (!s_UTF8Encoding)
        s_UTF8Encoding = xentra_new<UTF8Encoding>();
    return s_UTF8Encoding;
}

XentraArray* XentraEncoding::GetBytes(XentraString* text)
{
    if (!text)
        xentra_raise_exception(xentra_get_exception_argument_null("s"));
    // The array is sized from the converted text, because the UTF-8 byte count is known only after
    // conversion. An empty string gives an array of length 0 and skips the copy.
    const core::string utf8 = xentra_string_to_utf8(text);
    XentraArray* bytes = xentra_array_new(TextCore().byte, static_cast<intptr_t>(utf8.size()));
    if (!bytes)
        xentra_raise_out_of_memory();
    if (!utf8.empty())
        std::memcpy(bytes->GetElements(), utf8.data(), utf8.size());
    return bytes;
}

// UTF-8 to UTF-16 as the class library decodes it: each ill-formed
// sequence (its maximal subpart) becomes one U+FFFD.
XentraString* XentraEncoding::GetString(XentraArray* bytes)
{
    if (!bytes)
        xentra_raise_exception(xentra_get_exception_argument_null("bytes"));
    const uint8_t* in = static_cast<const uint8_t*>(bytes->GetElements());
    const size_t n = bytes->GetLength();
    core::string units;
    // No byte yields more than one UTF-16 unit: four bytes make a pair at most, and an ill-formed
    // sequence of one or more bytes makes a single U+FFFD. Two bytes of room for each input byte
    // are therefore enough.
    units.reserve(n * 2);
    // Appends the first two bytes of the 32-bit value, which are its low half on a little-endian
    // machine.
    auto put = [&](uint32_t unit) { units.append(reinterpret_cast<const char*>(&unit), 2); };
    for (size_t i = 0; i < n;)
    {
        const uint8_t b = in[i];
        // The lead byte gives the sequence length. Length 0 marks a byte that cannot start a
        // sequence: a continuation byte, 0xC0 and 0xC1, which could begin only overlong forms, and
        // anything above 0xF4.
        size_t length = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
        // Keeps the payload bits of the lead byte. For E2 82 AC that is 2, then 0x82 after the
        // second byte and 0x20AC after the third.
        uint32_t cp = length == 1 ? b : length == 2 ? (b & 0x1Fu) : length == 3 ? (b & 0x0Fu) : (b & 0x07u);
        size_t taken = 1;
        // Stops at the end of the input as well as at a bad byte, so a sequence cut off at the end
        // is never read past and counts as ill-formed.
        for (; length > 1 && taken < length && i + taken < n; ++taken)
        {
            const uint8_t c = in[i + taken];
            // The second byte's range depends on the first (no overlongs, surrogates or values past U+10FFFF).
            const uint8_t lo = taken == 1 && b == 0xE0 ? 0xA0 : taken == 1 && b == 0xF0 ? 0x90 : 0x80;
            const uint8_t hi = taken == 1 && b == 0xED ? 0x9F : taken == 1 && b == 0xF4 ? 0x8F : 0xBF;
            if (c < lo || c > hi)
                break;
            cp = (cp << 6) | (c & 0x3Fu);
        }
        if (length == 0 || taken < length)
        {
            put(0xFFFD);
            // Skips only the bytes that fitted, so the one that broke the sequence is decoded
            // afresh: E2 82 41 gives U+FFFD and then A. Since taken starts at 1, the loop moves on
            // even for an invalid lead byte.
            i += taken;
            continue;
        }
        if (cp > 0xFFFF)
        {
            // Splits a code point beyond 16 bits into a surrogate pair. U+1F600 less 0x10000 is
            // 0xF600, whose upper bits 0x3D give 0xD83D and whose low ten bits 0x200 give 0xDE00.
            put(0xD800 + ((cp - 0x10000) >> 10));
            put(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
        else
            put(cp);
        i += length;
    }
    XentraString* text = xentra_string_new_utf16(reinterpret_cast<const char16_t*>(units.data()), static_cast<int32_t>(units.size() / 2));
    if (!text)
        xentra_raise_out_of_memory();
    return text;
}

// ---- XentraTextWriter ----------------------------------------------------------------

void XentraTextWriter::WriteChar(char16_t) {}

// The fallback for writers that override only WriteChar: the other writes end here, so such a
// writer still receives all text, one unit at a time. StdOutWriter overrides it to convert a
// string in one go.
void XentraTextWriter::WriteString(XentraString* text)
{
    if (!text)
        return;
    for (int32_t i = 0; i < text->GetLength(); ++i)
        WriteChar(text->GetChars()[i]);
}

void XentraTextWriter::WriteChars(XentraArray* chars)
{
    if (chars)
        WriteString(CharsText(chars));
}

void XentraTextWriter::WriteBool(bool value)
{
    ValueText t = BoolText(value);
    WriteString(NewStringOrRaise(t.chars, t.length));
}

// Widening to 64 bits keeps the value, so the 32-bit forms need no formatting of their own.
void XentraTextWriter::WriteInt32(int32_t value) { WriteInt64(value); }
void XentraTextWriter::WriteUInt32(uint32_t value) { WriteUInt64(value); }

void XentraTextWriter::WriteInt64(int64_t value)
{
    ValueText t = IntegerText(value, false);
    WriteString(NewStringOrRaise(t.chars, t.length));
}

void XentraTextWriter::WriteUInt64(uint64_t value)
{
    // The cast only relabels the bits; the true flag makes IntegerText print them as unsigned
    // again.
    ValueText t = IntegerText(static_cast<int64_t>(value), true);
    WriteString(NewStringOrRaise(t.chars, t.length));
}

void XentraTextWriter::WriteSingle(float value)
{
    ValueText t = RealText(value, 7);
    WriteString(NewStringOrRaise(t.chars, t.length));
}

void XentraTextWriter::WriteDouble(double value)
{
    ValueText t = RealText(value, 15);
    WriteString(NewStringOrRaise(t.chars, t.length));
}

// Tries the cases from the cheapest to the most general: a string as it is, a boxed character, a
// boxed number, Boolean or enum, and last the object's own ToString. Null writes nothing, while
// WriteLineObject writes a line break for it.
void XentraTextWriter::WriteObject(XentraObject* value)
{
    if (!value)
        return;
    if (xentra_object_get_class(value) == TextCore().string)
    {
        WriteString(static_cast<XentraString*>(value));
        return;
    }
    char16_t unit;
    if (ReadBoxedChar(value, unit))
    {
        XentraString* text = xentra_string_new_utf16(&unit, 1);
        if (!text)
            xentra_raise_out_of_memory();
        WriteString(text);
        return;
    }
    const char* name = nullptr;
    ValueText t;
    if (BoxedValueText(value, name, t))
    {
        WriteString(name ? xentra_string_new(name) : NewStringOrRaise(t.chars, t.length));
        return;
    }
    WriteString(ObjectText(value));
}

void XentraTextWriter::WriteLine() { WriteString(xentra_string_new_utf16(&kNewLine, 1)); }

void XentraTextWriter::WriteLineString(XentraString* text)
{
    int32_t n = text ? text->GetLength() : 0;
    // Keeps n + 1 within the string length limit used here, ahead of the addition and the
    // allocation.
    if (n > 0x3ffffff0)
        RaiseTextError(TextCore().outOfMemoryException, "The string is too long.");
    // Text and line break go out as one string and one WriteString call. On standard output that
    // means one hold of the lock, so another thread's text cannot land between a line and its
    // break. A null text has length 0 and gives just the break.
    XentraString* line = xentra_string_new_size(n + 1);
    if (!line)
        xentra_raise_out_of_memory();
    if (n)
        std::memcpy(line->GetChars(), text->GetChars(), static_cast<size_t>(n) * sizeof(char16_t));
    // The new string has n + 1 units, so index n is its last: for "ab" the break goes to index 2.
    // The string is filled in before anything else can see it.
    line->GetChars()[n] = kNewLine;
    WriteString(line);
}

void XentraTextWriter::WriteLineUtf8(const char* text, size_t length)
{
    WriteLineString(NewStringOrRaise(text, length));
}

void XentraTextWriter::WriteLineChar(char16_t c)
{
    // Builds the pair as one string for the same reason as WriteLineString, so that character and
    // break stay together.
    char16_t line[2] = {c, kNewLine};
    WriteString(xentra_string_new_utf16(line, 2));
}

void XentraTextWriter::WriteLineChars(XentraArray* chars)
{
    // A null array passes on a null text and so still ends the line, whereas WriteChars writes
    // nothing for it.
    WriteLineString(chars ? CharsText(chars) : nullptr);
}

void XentraTextWriter::WriteLineBool(bool value)
{
    ValueText t = BoolText(value);
    WriteLineUtf8(t.chars, t.length);
}

void XentraTextWriter::WriteLineInt32(int32_t value) { WriteLineInt64(value); }
void XentraTextWriter::WriteLineUInt32(uint32_t value) { WriteLineUInt64(value); }

void XentraTextWriter::WriteLineInt64(int64_t value)
{
    ValueText t = IntegerText(value, false);
    WriteLineUtf8(t.chars, t.length);
}

void XentraTextWriter::WriteLineUInt64(uint64_t value)
{
    ValueText t = IntegerText(static_cast<int64_t>(value), true);
    WriteLineUtf8(t.chars, t.length);
}

void XentraTextWriter::WriteLineSingle(float value)
{
    ValueText t = RealText(value, 7);
    WriteLineUtf8(t.chars, t.length);
}

void XentraTextWriter::WriteLineDouble(double value)
{
    ValueText t = RealText(value, 15);
    WriteLineUtf8(t.chars, t.length);
}

void XentraTextWriter::WriteLineObject(XentraObject* value)
{
    if (!value)
    {
        WriteLine();
        return;
    }
    if (xentra_object_get_class(value) == TextCore().string)
    {
        WriteLineString(static_cast<XentraString*>(value));
        return;
    }
    char16_t unit;
    if (ReadBoxedChar(value, unit))
    {
        WriteLineChar(unit);
        return;
    }
    const char* name = nullptr;
    ValueText t;
    if (BoxedValueText(value, name, t))
    {
        if (name)
            WriteLineUtf8(name, std::strlen(name));
        else
            WriteLineUtf8(t.chars, t.length);
        return;
    }
    WriteLineString(ObjectText(value));
}

// ---- XentraConsole -------------------------------------------------------------------

void XentraConsole::SetOut(XentraTextWriter* newOut)
{
    // Null is refused because GetOut takes a null s_ConsoleOut to mean that no writer has been
    // chosen yet.
    if (!newOut)
        xentra_raise_exception(xentra_get_exception_argument_null("newOut"));
    Mutex::AutoLock lock(s_ConsoleLock);
    s_ConsoleOut = newOut;
}

XentraTextWriter* XentraConsole::GetOut()
{
    Mutex::AutoLock lock(s_ConsoleLock);
    // The standard-output writer is made only if nothing was set before the first use. Test and
    // creation share the lock, so a writer set by another thread at that moment is not
    // overwritten.
    if (!s_ConsoleOut)
        s_ConsoleOut = xentra_new<StdOutWriter>();
    return s_ConsoleOut;
}

// ---- XentraStack ---------------------------------------------------------------------

void XentraStack::Construct()
{
    _array = NewObjectArray(kDefaultCapacity);
    _size = 0;
}

void XentraStack::Push(XentraObject* value)
{
    // A stack whose array was not made yet counts as capacity 0, so its first push allocates the
    // default capacity.
    uint32_t capacity = _array ? _array->GetLength() : 0;
    if (static_cast<uint32_t>(_size) >= capacity)
    {
        // Doubling a capacity up to 0x3fffffff gives at most 0x7ffffffe, which still fits a signed
        // 32-bit count.
        if (capacity > 0x3fffffffu)
            xentra_raise_out_of_memory();
        // A full array of 16 slots grows to 32, so the cost of copying stays small per push. If
        // the allocation raises, the stack still has its old array and size.
        XentraArray* grown = NewObjectArray(capacity ? 2 * static_cast<intptr_t>(capacity) : static_cast<intptr_t>(kDefaultCapacity));
        if (_size)
            std::memcpy(grown->GetElements(), _array->GetElements(), static_cast<size_t>(_size) * sizeof(XentraObject*));
        _array = grown;
    }
    StackSlots(this)[_size++] = value;
    // Counts the changes to the stack: Push, Pop and Clear raise it, Peek does not.
    ++_version;
}

XentraObject* XentraStack::Pop()
{
    if (_size <= 0)
        RaiseTextError(TextCore().invalidOperationException, "Stack empty.");
    ++_version;
    // The slots are fetched after the size check, which also rules out a missing array, as only
    // Push raises the size and it makes the array first.
    XentraObject** slots = StackSlots(this);
    XentraObject* top = slots[--_size];
    slots[_size] = nullptr; // let the collector have it
    return top;
}

XentraObject* XentraStack::Peek()
{
    if (_size <= 0)
        RaiseTextError(TextCore().invalidOperationException, "Stack empty.");
    return StackSlots(this)[_size - 1];
}

void XentraStack::Clear()
{
    // Clears just the used slots, so that the array no longer keeps those objects alive. The array
    // itself stays, and later pushes reuse its capacity.
    if (_array && _size)
        std::memset(_array->GetElements(), 0, static_cast<size_t>(_size) * sizeof(XentraObject*));
    _size = 0;
    ++_version;
}

// ---- registration --------------------------------------------------------------------

void XentraRegisterCorlibText(XentraImage* image, const XentraCoreClasses&)
{
    const uint32_t pub = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    const uint32_t abstractClass = kXentraTypeAttrPublic | kXentraTypeAttrAbstract | kXentraTypeAttrSerializable;
    // Abstract together with sealed is how class metadata expresses a static class: it can be
    // neither instantiated nor derived from.
    const uint32_t staticClass = kXentraTypeAttrPublic | kXentraTypeAttrAbstract | kXentraTypeAttrSealed;
    const uint16_t virtualMethod = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t abstractMethod = virtualMethod | kXentraMethodAbstract;

    // Each class here is registered after its base, Encoding before UTF8Encoding and TextWriter
    // before StdOutWriter. get_UTF8 is bound to the free function that raises instead of returning
    // null.
    XentraClassBuilder<XentraEncoding, XentraObject>(image, "System.Text", "Encoding", abstractClass)
        .StaticField("utf8Encoding", &s_UTF8Encoding, kXentraFieldPrivate)
        .Method("get_UTF8", &EncodingGetUTF8)
        .Method("get_WebName", &XentraEncoding::get_WebName, abstractMethod);
    XentraClassBuilder<UTF8Encoding, XentraEncoding>(image, "System.Text", "UTF8Encoding", pub)
        .Method("get_WebName", &UTF8Encoding::get_WebName, virtualMethod);

    // Looked up by name in the image, for the Stack registration further down, which lists it as
    // an implemented interface.
    XentraClass* icollection = xentra_class_from_name(image, "System.Collections", "ICollection");
    // Overloads share a managed name and differ in their parameter types. The character-array
    // forms go through free functions that take the writer as first argument, because the native
    // methods accept an untyped array and the managed signature needs char[].
    XentraClassBuilder<XentraTextWriter, XentraObject>(image, "System.IO", "TextWriter", abstractClass)
        .Method("get_Encoding", &XentraTextWriter::get_Encoding, abstractMethod)
        .Method("Flush", &XentraTextWriter::Flush, virtualMethod)
        .Method("Write", &XentraTextWriter::WriteChar, virtualMethod)
        .Method("Write", &XentraTextWriter::WriteString, virtualMethod)
        .InstanceMethod("Write", &WriterWriteChars, virtualMethod)
        .Method("Write", &XentraTextWriter::WriteBool, virtualMethod)
        .Method("Write", &XentraTextWriter::WriteInt32, virtualMethod)
        .Method("Write", &XentraTextWriter::WriteUInt32, virtualMethod)
        .Method("Write", &XentraTextWriter::WriteInt64, virtualMethod)
        .Method("Write", &XentraTextWriter::WriteUInt64, virtualMethod)
        .Method("Write", &XentraTextWriter::WriteSingle, virtualMethod)
        .Method("Write", &XentraTextWriter::WriteDouble, virtualMethod)
        .Method("Write", &XentraTextWriter::WriteObject, virtualMethod)
        .Method("WriteLine", &XentraTextWriter::WriteLine, virtualMethod)
        .Method("WriteLine", &XentraTextWriter::WriteLineChar, virtualMethod)
        .Method("WriteLine", &XentraTextWriter::WriteLineString, virtualMethod)
        .InstanceMethod("WriteLine", &WriterWriteLineChars, virtualMethod)
        .Method("WriteLine", &XentraTextWriter::WriteLineBool, virtualMethod)
        .Method("WriteLine", &XentraTextWriter::WriteLineInt32, virtualMethod)
        .Method("WriteLine", &XentraTextWriter::WriteLineUInt32, virtualMethod)
        .Method("WriteLine", &XentraTextWriter::WriteLineInt64, virtualMethod)
        .Method("WriteLine", &XentraTextWriter::WriteLineUInt64, virtualMethod)
        .Method("WriteLine", &XentraTextWriter::WriteLineSingle, virtualMethod)
        .Method("WriteLine", &XentraTextWriter::WriteLineDouble, virtualMethod)
        .Method("WriteLine", &XentraTextWriter::WriteLineObject, virtualMethod);
    // Lists the overrides of this writer alone; the formatting and line-ending methods come from
    // TextWriter and reach it through WriteString.
    XentraClassBuilder<StdOutWriter, XentraTextWriter>(image, "System.IO", "StdOutWriter", kXentraTypeAttrSealed)
        .Method("get_Encoding", &StdOutWriter::get_Encoding, virtualMethod)
        .Method("Flush", &StdOutWriter::Flush, virtualMethod)
        .Method("Write", &StdOutWriter::WriteChar, virtualMethod)
        .Method("Write", &StdOutWriter::WriteString, virtualMethod);

    XentraClassBuilder<XentraConsole, XentraObject>(image, "System", "Console", staticClass)
        .StaticField("stdout", &s_ConsoleOut, kXentraFieldPrivate)
        .Method("SetOut", &XentraConsole::SetOut)
        .Method("get_Out", &XentraConsole::GetOut)
        .Method("Write", &ConsoleWriteChar)
        .Method("Write", &ConsoleWriteString)
        .Method("Write", &ConsoleWriteChars)
        .Method("Write", &ConsoleWriteBool)
        .Method("Write", &ConsoleWriteInt32)
        .Method("Write", &ConsoleWriteUInt32)
        .Method("Write", &ConsoleWriteInt64)
        .Method("Write", &ConsoleWriteUInt64)
        .Method("Write", &ConsoleWriteSingle)
        .Method("Write", &ConsoleWriteDouble)
        .Method("Write", &ConsoleWriteObject)
        .Method("WriteLine", &ConsoleWriteLine)
        .Method("WriteLine", &ConsoleWriteLineChar)
        .Method("WriteLine", &ConsoleWriteLineString)
        .Method("WriteLine", &ConsoleWriteLineChars)
        .Method("WriteLine", &ConsoleWriteLineBool)
        .Method("WriteLine", &ConsoleWriteLineInt32)
        .Method("WriteLine", &ConsoleWriteLineUInt32)
        .Method("WriteLine", &ConsoleWriteLineInt64)
        .Method("WriteLine", &ConsoleWriteLineUInt64)
        .Method("WriteLine", &ConsoleWriteLineSingle)
        .Method("WriteLine", &ConsoleWriteLineDouble)
        .Method("WriteLine", &ConsoleWriteLineObject);

    // The three fields are bound under their managed names along with the constructor, which gives
    // a new stack its array and a size of 0.
    XentraClassBuilder<XentraStack, XentraObject>(image, "System.Collections", "Stack", pub)
        .Implements(icollection)
        .Field("_array", &XentraStack::_array, kXentraFieldPrivate)
        .Field("_size", &XentraStack::_size, kXentraFieldPrivate)
        .Field("_version", &XentraStack::_version, kXentraFieldPrivate)
        .Constructor(&XentraStack::Construct)
        .Method("get_Count", &XentraStack::get_Count, virtualMethod)
        .Method("Push", &XentraStack::Push, virtualMethod)
        .Method("Pop", &XentraStack::Pop, virtualMethod)
        .Method("Peek", &XentraStack::Peek, virtualMethod)
        .Method("Clear", &XentraStack::Clear, virtualMethod);
}
