/*
 * Converts between managed strings and byte arrays in ASCII or in a charset iconv knows, and finds
 * an encoding by name. A lookup tries the UTF-8 and ASCII names first and then asks iconv whether
 * it can open the charset. Each conversion opens and closes its own converter, so no iconv state
 * passes from one call to the next. Managed calls enter through small free functions that dispatch
 * to the virtual methods of the encoding object.
 */
#include "Platform/Xentra/XentraEncodings.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <string>
#include <vector>

#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
XentraArray* NewBytes(const void* data, size_t length)
{
    XentraArray* bytes = xentra_array_new(xentra_core_classes().byte, static_cast<intptr_t>(length));
    if (!bytes)
        xentra_raise_out_of_memory();
    // An empty vector or string may hand over a null pointer, which memcpy must not be given even
    // for zero bytes.
    if (length)
        std::memcpy(bytes->GetElements(), data, length);
    return bytes;
}

// The length counts UTF-16 units, not bytes.
XentraString* NewText(const char16_t* units, size_t length)
{
    XentraString* s = xentra_string_new_utf16(units, static_cast<int32_t>(length));
    if (!s)
        xentra_raise_out_of_memory();
    return s;
}

void RequireText(XentraString* text)
{
    if (!text)
        xentra_raise_exception(xentra_get_exception_argument_null("s"));
}

void RequireBytes(XentraArray* bytes)
{
    if (!bytes)
        xentra_raise_exception(xentra_get_exception_argument_null("bytes"));
}

class ASCIIEncoding : public XentraEncoding
{
public:
    XentraString* get_WebName() override { return xentra_string_new("us-ascii"); }
    int32_t get_CodePage() override { return 20127; }
    XentraArray* GetBytes(XentraString* text) override
    {
        RequireText(text);
        std::vector<uint8_t> out(size_t(text->GetLength()));
        for (int32_t i = 0; i < text->GetLength(); ++i)
            out[size_t(i)] = text->GetChars()[i] < 0x80 ? uint8_t(text->GetChars()[i]) : uint8_t('?');
        return NewBytes(out.data(), out.size());
    }
    XentraString* GetString(XentraArray* bytes) override
    {
        RequireBytes(bytes);
        const uint8_t* in = static_cast<const uint8_t*>(bytes->GetElements());
        std::vector<char16_t> out(bytes->GetLength());
        // Bytes from 0x80 up have no ASCII meaning and decode to "?", not to U+FFFD as in
        // IconvEncoding.
        for (uint32_t i = 0; i < bytes->GetLength(); ++i)
            out[i] = in[i] < 0x80 ? char16_t(in[i]) : u'?';
        return NewText(out.data(), out.size());
    }
};

// Converts through iconv by the charset name it was made for. Bytes iconv
// cannot convert become U+FFFD, units it cannot encode "?".
class IconvEncoding : public XentraEncoding
{
public:
    // Serves both as the web name and as the charset name given to iconv_open. It is filled in
    // after construction and must be set before any conversion.
    XentraString* m_Name = nullptr;

    XentraString* get_WebName() override { return m_Name; }
    int32_t get_CodePage() override { return 0; }
    XentraArray* GetBytes(XentraString* text) override
    {
        RequireText(text);
        std::string out;
        // iconv_open takes the target charset first and the source second. UTF-16LE matches the
        // units in memory on a little-endian machine.
        iconv_t cd = iconv_open(Name().c_str(), "UTF-16LE");
        if (cd == reinterpret_cast<iconv_t>(-1))
            xentra_raise_exception(xentra_get_exception_argument("The encoding's converter cannot be opened.", "s"));
        const char16_t* units = text->GetChars();
        for (int32_t i = 0; i < text->GetLength(); ++i)
        {
            // A surrogate pair converts together; a unit the charset lacks becomes "?".
            const int32_t n = (units[i] >= 0xD800 && units[i] <= 0xDBFF && i + 1 < text->GetLength()) ? 2 : 1;
            // iconv's signature wants a non-const pointer, but it only moves the pointer and does
            // not write to the input.
            char* src = reinterpret_cast<char*>(const_cast<char16_t*>(units + i));
            size_t left = size_t(n) * 2;
            char buffer[16];
            char* dst = buffer;
            size_t room = sizeof(buffer);
            // Converting one character at a time limits a failure to that character: the rest of
            // the text is still encoded, and "?" stands in for the part that failed.
            if (iconv(cd, &src, &left, &dst, &room) == size_t(-1) || left != 0)
            {
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                out += '?';
            }
            else
                out.append(buffer, size_t(dst - buffer));
            // Together with the loop's own increment this steps over both units of a pair; for a
            // single unit it adds 0.
            i += n - 1;
        }
        // The shift sequence that returns a stateful charset to its initial state.
        char tail[16];
        char* dst = tail;
        size_t room = sizeof(tail);
        iconv(cd, nullptr, nullptr, &dst, &room);
        // For a charset without shift states dst has not moved, and nothing is appended.
        out.append(tail, size_t(dst - tail));
        iconv_close(cd);
        return NewBytes(out.data(), out.size());
    }
    XentraString* GetString(XentraArray* bytes) override
    {
        RequireBytes(bytes);
        std::string out;
        // The array is converted as one run, since a multi-byte sequence has to reach iconv whole.
        // With replacement on, Convert returns false only when the converter cannot be opened, and
        // the result is then an empty string.
        if (!Convert("UTF-16LE", Name().c_str(), static_cast<const char*>(bytes->GetElements()), bytes->GetLength(), out, true))
            out.clear();
        // The output is bytes of UTF-16LE, two for each unit, hence the halved size.
        return NewText(reinterpret_cast<const char16_t*>(out.data()), out.size() / 2);
    }

    static bool Known(const char* name)
    {
        // Opening a converter is the test, and it covers decoding only. GetBytes opens the
        // opposite direction and raises its own exception if that fails.
        iconv_t cd = iconv_open("UTF-16LE", name);
        if (cd == reinterpret_cast<iconv_t>(-1))
            return false;
        iconv_close(cd);
        return true;
    }

private:
    // Returns a copy, so a pointer taken from it is valid only until the end of the full
    // expression that calls it.
    std::string Name() const { return xentra_string_to_utf8(m_Name).c_str(); }

    // Whole input through one converter; with `replace`, an unconvertible
    // input byte is skipped and U+FFFD written (UTF-16LE output only).
    static bool Convert(const char* to, const char* from, const char* in, size_t length, std::string& out, bool replace = false)
    {
        iconv_t cd = iconv_open(to, from);
        if (cd == reinterpret_cast<iconv_t>(-1))
            return false;
        char* src = const_cast<char*>(in);
        size_t left = length;
        char buffer[256];
        bool ok = true;
        while (left > 0)
        {
            char* dst = buffer;
            size_t room = sizeof(buffer);
            // iconv advances src and lowers left by what it consumed, so the next round continues
            // where this one stopped.
            const size_t r = iconv(cd, &src, &left, &dst, &room);
            // Appended before the result is examined, because output written ahead of an error is
            // valid and would otherwise be lost.
            out.append(buffer, size_t(dst - buffer));
            if (r != size_t(-1))
                continue;
            // E2BIG only means the 256-byte buffer is full; the next round starts with an empty
            // one.
            if (errno == E2BIG)
                continue;
            if (!replace)
            {
                ok = false;
                break;
            }
            // U+FFFD with its low byte first. Skipping a single input byte afterwards lets
            // decoding resume at the next one: where 0xFF is invalid, 'A' 0xFF 'B' gives 'A',
            // U+FFFD, 'B'. An incomplete sequence at the end of the input takes this path too.
            out.append("\xFD\xFF", 2);
            ++src;
            --left;
        }
        iconv_close(cd);
        return ok;
    }
};

// Guards the creation of s_ASCII.
Mutex s_Lock;
XentraEncoding* s_ASCII = nullptr; // static storage: scanned by the collector

// Lowers ASCII letters only and consults no locale, so encoding names match the same way under a
// Turkish culture.
std::string Lower(const std::string& s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

XentraEncoding* GetASCII() { return xentra_encoding_get_ascii(); }
XentraEncoding* GetEncoding(XentraString* name) { return xentra_encoding_get_by_name(name); }
XentraArray* EncodingGetBytes(XentraEncoding* self, XentraString* text) { return self->GetBytes(text); }
XentraString* EncodingGetString(XentraEncoding* self, XentraArray* bytes) { return self->GetString(bytes); }
int32_t EncodingGetCodePage(XentraEncoding* self) { return self->get_CodePage(); }
XentraString* EncodingGetHeaderName(XentraEncoding* self) { return self->get_HeaderName(); }
} // namespace

XentraEncoding* xentra_encoding_get_ascii()
{
    // Held across the test and the creation, so two threads asking at once get the same object.
    Mutex::AutoLock lock(s_Lock);
    if (!s_ASCII)
        s_ASCII = xentra_new<ASCIIEncoding>();
    if (!s_ASCII)
        xentra_raise_out_of_memory();
    return s_ASCII;
}

XentraEncoding* xentra_encoding_get_by_name(XentraString* name)
{
    if (!name)
        xentra_raise_exception(xentra_get_exception_argument_null("name"));
    const std::string text = xentra_string_to_utf8(name).c_str();
    const std::string lower = Lower(text);
    if (lower == "utf-8" || lower == "utf8")
        return XentraEncoding::GetUTF8();
    if (lower == "us-ascii" || lower == "ascii")
        return xentra_encoding_get_ascii();
    // iconv also takes options after "//" and an empty name (the locale's
    // charset): neither names an encoding here.
    if (text.empty() || text.find('/') != std::string::npos || !IconvEncoding::Known(text.c_str()))
    {
        // Quotes the name as the caller wrote it, not the lower-cased form.
        const std::string message = "'" + text + "' is not a supported encoding name.";
        xentra_raise_exception(xentra_get_exception_argument(message.c_str(), "name"));
    }
    // A new object for every lookup: asking twice for the same charset gives two distinct
    // encodings, unlike the shared ASCII one.
    IconvEncoding* encoding = xentra_new<IconvEncoding>();
    if (!encoding)
        xentra_raise_out_of_memory();
    // Stores the lower-cased name, so a lookup of "ISO-8859-2" reports "iso-8859-2" as its web
    // name.
    encoding->m_Name = xentra_string_new(lower.c_str());
    return encoding;
}

void XentraRegisterEncodings(XentraImage* image, const XentraCoreClasses&)
{
    const uint32_t pub = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    const uint16_t virtualMethod = kXentraMethodPublic | kXentraMethodVirtual;
    // The base class must already be in the image. Without it nothing here is registered, the two
    // derived encodings included.
    XentraClass* encoding = xentra_class_from_name(image, "System.Text", "Encoding");
    if (!encoding)
        return;
    XentraClassBuilder<XentraEncoding>(encoding)
        .StaticField("asciiEncoding", &s_ASCII, kXentraFieldPrivate)
        .Method("get_ASCII", &GetASCII)
        .Method("GetEncoding", &GetEncoding)
        .InstanceMethod("GetBytes", &EncodingGetBytes, virtualMethod)
        .InstanceMethod("GetString", &EncodingGetString, virtualMethod)
        .InstanceMethod("get_CodePage", &EncodingGetCodePage, virtualMethod)
        .InstanceMethod("get_HeaderName", &EncodingGetHeaderName, virtualMethod);
    XentraClassBuilder<ASCIIEncoding, XentraEncoding>(image, "System.Text", "ASCIIEncoding", pub);
    // Registered without the public attribute, unlike ASCIIEncoding; managed code obtains it
    // through GetEncoding.
    XentraClassBuilder<IconvEncoding, XentraEncoding>(image, "System.Text", "IconvEncoding", kXentraTypeAttrSealed)
        .Field("m_Name", &IconvEncoding::m_Name, kXentraFieldPrivate);
}
