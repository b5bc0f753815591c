/*
 * Encodes web forms into request bodies and provides the byte escaping they need. A WebForm holds
 * parallel lists, where one index describes one field, plus a boundary made at construction. The
 * containsFiles flag selects multipart or URL-encoded output in both get_data and get_headers, so
 * the two must be read with the same flag value to match. WebTranscoder does the escaping with one
 * general encoder and decoder, which its other methods call with different escape bytes and
 * tables. Those tables exist only after Cctor has run.
 */
#include "Managed/VelmoEngine/WebForms.h"

#include <cstring>
#include <string>

#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraCorlibIO.h"
#include "Platform/Xentra/XentraDictionary.h"
#include "Platform/Xentra/XentraEncodings.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace
{
// Copies the characters without the terminating zero. The text ends at its first zero byte.
XentraArray* AsciiBytes(const char* text)
{
    const size_t n = std::strlen(text);
    XentraArray* a = xentra_array_new(xentra_core_classes().byte, intptr_t(n));
    if (!a)
        xentra_raise_out_of_memory();
    std::memcpy(a->GetElements(), text, n);
    return a;
}

const uint8_t* Bytes(XentraArray* a) { return static_cast<const uint8_t*>(a->GetElements()); }
// A null array counts as empty, so loops over it do nothing. Bytes has no such check and needs a
// real array.
int32_t Length(XentraArray* a) { return a ? int32_t(a->GetLength()) : 0; }

// Null writes nothing, which lets a field without data produce an empty value.
void Write(XentraMemoryStream* s, XentraArray* bytes)
{
    if (bytes)
        s->WriteBytes(bytes->GetElements(), Length(bytes));
}

void Write(XentraMemoryStream* s, const char* ascii) { s->WriteBytes(ascii, int32_t(std::strlen(ascii))); }

// Without this check a null input would pass as an empty array, because Length gives 0 for it.
void RequireInput(XentraArray* input)
{
    if (!input)
        xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().nullReferenceException, ""));
}

void RaiseOutOfRange()
{
    xentra_raise_exception(
        xentra_exception_from_class_msg(xentra_core_classes().indexOutOfRangeException, "Index was outside the bounds of the array."));
}

// A byte that is no hex digit counts as its own value: HexPairToByte takes
// one above 15 as a failed pair, one below 16 as that digit.
int32_t DigitValue(uint8_t b)
{
    if (b >= '0' && b <= '9')
        return b - '0';
    if (b >= 'A' && b <= 'F')
        return b - 'A' + 10;
    if (b >= 'a' && b <= 'f')
        return b - 'a' + 10;
    return b;
}

XentraArray* Utf8(XentraString* text) { return XentraEncoding::GetUTF8()->GetBytes(text); }

// An RFC 2047 encoded word for a name that is not plain ASCII or that could
// be read as one.
XentraArray* HeaderName(XentraString* name)
{
    XentraEncoding* utf8 = XentraEncoding::GetUTF8();
    const std::string text = xentra_string_to_utf8(name).c_str();
    // Text containing "=?" is encoded even when it is plain ASCII, since a reader could take it
    // for an encoded word and decode it.
    if (WebTranscoder::IsSevenBitCleanText(name, utf8) && text.find("=?") == std::string::npos)
        return Utf8(name);
    // For a name made of é, UTF-8 bytes C3 A9, the part between "?Q?" and "?=" is "=C3=A9".
    const std::string word = "=?" + std::string(xentra_string_to_utf8(utf8->get_HeaderName()).c_str()) + "?Q?" +
                             xentra_string_to_utf8(WebTranscoder::EncodeQuotedPrintable(name, utf8)).c_str() + "?=";
    return AsciiBytes(word.c_str());
}

XentraListRef<XentraString*> NewStringList()
{
    return XentraListRef<XentraString*>{xentra_list_new(xentra_list_class_get(xentra_core_classes().string), 0)};
}

// A deterministic boundary: the same forms in the same order give the same bodies run after run.
uint64_t s_BoundaryState = 0x9E3779B97F4A7C15ull;
} // namespace

// Doubles as the marker that Cctor has run: while it is null, the tables are not built.
XentraArray* WebTranscoder::upperHexDigits = nullptr;
XentraArray* WebTranscoder::lowerHexDigits = nullptr;
uint8_t WebTranscoder::urlEscape = 37;
XentraArray* WebTranscoder::urlSpace = nullptr;
XentraArray* WebTranscoder::formDataSpace = nullptr;
XentraArray* WebTranscoder::urlReserved = nullptr;
uint8_t WebTranscoder::qpEscape = 61;
XentraArray* WebTranscoder::qpSpace = nullptr;
XentraArray* WebTranscoder::qpReserved = nullptr;

// Safe to repeat: once the first table exists it returns at once. The encoding methods call it
// themselves so that the tables are there when C++ code reaches them directly.
void WebTranscoder::Cctor()
{
    if (upperHexDigits)
        return;
    upperHexDigits = AsciiBytes("0123456789ABCDEF");
    lowerHexDigits = AsciiBytes("0123456789abcdef");
    // 37 is the percent sign.
    urlEscape = 37;
    // EncodeFormData writes a space as "%20", while DecodeUrl also accepts "+". A real plus sign
    // is therefore in the reserved set and gets escaped, or it would decode to a space.
    urlSpace = AsciiBytes("+");
    formDataSpace = AsciiBytes("%20");
    // The separators and the escape itself, and what RFC 3986 keeps for delimiters.
    urlReserved = AsciiBytes("\"%&+,/:;<=>?@[\\]^`{|}");
    // 61 is the equals sign. The underscore stands for a space in this encoding, so a real
    // underscore is reserved and escaped to keep the two apart.
    qpEscape = 61;
    qpSpace = AsciiBytes("_");
    qpReserved = AsciiBytes("&;=?[]_");
}

// Copies printable ASCII that is not reserved, replaces a space with the given bytes and writes
// anything else as the escape and two hex digits. With the form data tables, "a b&" becomes
// "a%20b%26". The reserved set must contain the escape byte, or the output could not be decoded
// unambiguously.
XentraArray* WebTranscoder::EncodeBytes(XentraArray* input, uint8_t escape, XentraArray* space, XentraArray* reserved, bool upperCase)
{
    RequireInput(input);
    Cctor();
    // Only a starting capacity: if every byte needs escaping, the output is three times the input.
    XentraMemoryStream* s = XentraMemoryStream::NewWithCapacity(Length(input) * 2);
    for (int32_t i = 0; i < Length(input); ++i)
    {
        const uint8_t b = Bytes(input)[i];
        // Tested first because a space is itself in the printable range and would otherwise be
        // copied as it is.
        if (b == 32)
            Write(s, space);
        else if (b >= 32 && b <= 126 && !ContainsByte(reserved, b))
            s->WriteBytes(&b, 1);
        else
        {
            s->WriteBytes(&escape, 1);
            Write(s, ByteToHexPair(b, upperCase ? upperHexDigits : lowerHexDigits));
        }
    }
    return s->ToArray();
}

// Reverses EncodeBytes in one pass. "%41" becomes "A", while an escape with fewer than two bytes
// after it, as in "%4", is copied literally. A pair with a bad digit becomes the 63 that
// HexPairToByte returns, and its three bytes are still consumed.
XentraArray* WebTranscoder::DecodeBytes(XentraArray* input, uint8_t escape, XentraArray* space)
{
    RequireInput(input);
    XentraMemoryStream* s = XentraMemoryStream::NewWithCapacity(Length(input));
    const uint8_t spaceByte = 32;
    // An empty pattern would match at every index without moving on.
    const bool decodesSpace = Length(space) > 0;
    // Each branch advances i by the amount it consumed. The space pattern is tried before the
    // escape, so a pattern that starts with the escape byte takes precedence.
    for (int32_t i = 0; i < Length(input);)
    {
        if (decodesSpace && MatchesAt(input, i, space))
        {
            s->WriteBytes(&spaceByte, 1);
            i += Length(space);
        }
        else if (Bytes(input)[i] == escape && i + 2 < Length(input))
        {
            const uint8_t b = HexPairToByte(input, i + 1);
            s->WriteBytes(&b, 1);
            i += 3;
        }
        else
            s->WriteBytes(Bytes(input) + i++, 1);
    }
    return s->ToArray();
}

XentraArray* WebTranscoder::EncodeFormData(XentraArray* bytes)
{
    // The tables are read as arguments before EncodeBytes runs its own Cctor call. Without this
    // line the first use would pass null tables, and spaces and reserved characters would come out
    // wrong.
    Cctor();
    return EncodeBytes(bytes, urlEscape, formDataSpace, urlReserved, false);
}

XentraArray* WebTranscoder::DecodeUrl(XentraArray* bytes)
{
    Cctor();
    return DecodeBytes(bytes, urlEscape, urlSpace);
}

XentraString* WebTranscoder::EncodeQuotedPrintable(XentraString* text, XentraEncoding* encoding)
{
    Cctor();
    XentraArray* encoded = EncodeBytes(encoding->GetBytes(text), qpEscape, qpSpace, qpReserved, true);
    // The ASCII conversion loses nothing: the encoder emits printable ASCII only, having escaped
    // the bytes above 126.
    return xentra_encoding_get_ascii()->GetString(encoded);
}

// Accepts bytes 32 to 126, so tabs and line breaks fail as well. Empty input passes.
bool WebTranscoder::IsSevenBitClean(XentraArray* bytes)
{
    RequireInput(bytes);
    for (int32_t i = 0; i < Length(bytes); ++i)
        if (Bytes(bytes)[i] < 32 || Bytes(bytes)[i] > 126)
            return false;
    return true;
}

bool WebTranscoder::IsSevenBitCleanText(XentraString* text, XentraEncoding* encoding) { return IsSevenBitClean(encoding->GetBytes(text)); }

// "4F" gives 4 * 16 + 15 = 79. A bad digit yields 63, the question mark, instead of an exception;
// an offset without two bytes left raises.
uint8_t WebTranscoder::HexPairToByte(XentraArray* bytes, int32_t offset)
{
    if (offset < 0 || offset + 1 >= Length(bytes))
        RaiseOutOfRange();
    int32_t result = 0;
    for (int32_t i = 0; i < 2; ++i)
    {
        const int32_t digit = DigitValue(Bytes(bytes)[offset + i]);
        if (digit > 15)
            return 63;
        result = result * 16 + digit;
    }
    return uint8_t(result);
}

// The digit table sets the letter case. For 183 the indices are 11 and 7, giving "B7" or "b7".
XentraArray* WebTranscoder::ByteToHexPair(uint8_t value, XentraArray* digits)
{
    RequireInput(digits);
    if (Length(digits) < 16)
        RaiseOutOfRange();
    XentraArray* pair = xentra_array_new(xentra_core_classes().byte, 2);
    if (!pair)
        xentra_raise_out_of_memory();
    uint8_t* out = static_cast<uint8_t*>(pair->GetElements());
    out[0] = Bytes(digits)[value / 16];
    out[1] = Bytes(digits)[value % 16];
    return pair;
}

bool WebTranscoder::ContainsByte(XentraArray* array, uint8_t value)
{
    for (int32_t i = 0; i < Length(array); ++i)
        if (Bytes(array)[i] == value)
            return true;
    return false;
}

// An empty or null pattern matches at any index up to the end of the input, so callers that step
// by the pattern's length must rule it out first, as DecodeBytes does.
bool WebTranscoder::MatchesAt(XentraArray* input, int32_t index, XentraArray* pattern)
{
    if (index < 0)
        RaiseOutOfRange();
    // Has to come before memcmp, which would otherwise read past the end of the input.
    if (Length(input) - index < Length(pattern))
        return false;
    return Length(pattern) == 0 || std::memcmp(Bytes(input) + index, Bytes(pattern), size_t(Length(pattern))) == 0;
}

// ---- WebForm --------------------------------------------------------------------------------------------

XentraEncoding* WebForm::get_defaultEncoding() { return xentra_encoding_get_ascii(); }

void WebForm::Ctor()
{
    fieldNames = NewStringList();
    fieldData = XentraListRef<XentraArray*>{
        xentra_list_new(xentra_list_class_get(xentra_array_class_get(xentra_core_classes().byte, 1)), 0)};
    fileNames = NewStringList();
    contentTypes = NewStringList();
    static const char kChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    char text[41];
    for (int i = 0; i < 40; ++i)
    {
        // A xorshift step. The state is shared by all forms and never reset, so each new form
        // continues the sequence and gets its own boundary. It must not be zero, because zero
        // would stay zero.
        s_BoundaryState ^= s_BoundaryState << 13, s_BoundaryState ^= s_BoundaryState >> 7, s_BoundaryState ^= s_BoundaryState << 17;
        // Subtracting 1 leaves out the string's terminator, so the index stays within the 62
        // characters.
        text[i] = kChars[s_BoundaryState % (sizeof(kChars) - 1)];
    }
    text[40] = 0;
    boundary = AsciiBytes(text);
}

XentraArray* WebForm::get_data()
{
    XentraMemoryStream* s = XentraMemoryStream::NewWithCapacity(1024);
    if (containsFiles)
    {
        // The count comes from fieldNames alone; the other three lists must have an entry at each
        // of these indices.
        for (int32_t i = 0; i < fieldNames.Count(); ++i)
        {
            // The line break belongs to the delimiter, so it does not become part of the preceding
            // field's data.
            Write(s, "\r\n--");
            Write(s, boundary);
            Write(s, "\r\nContent-Type: ");
            Write(s, Utf8(contentTypes.At(i)));
            Write(s, "\r\nContent-Disposition: form-data; name=\"");
            Write(s, HeaderName(fieldNames.At(i)));
            Write(s, "\"");
            // A null file name marks an ordinary field, which gets no filename attribute.
            if (XentraString* file = fileNames.At(i))
            {
                Write(s, "; filename=\"");
                Write(s, HeaderName(file));
                Write(s, "\"");
            }
            Write(s, "\r\n\r\n");
            // The data goes in unescaped, so the parts stay separable only while the boundary does
            // not occur inside them.
            Write(s, fieldData.At(i));
        }
        // The two extra dashes after the boundary mark the end of the body.
        Write(s, "\r\n--");
        Write(s, boundary);
        Write(s, "--\r\n");
    }
    else
    {
        // A field "a b" holding "1&2" becomes "a%20b=1%262". A form without fields gives an empty
        // body.
        for (int32_t i = 0; i < fieldNames.Count(); ++i)
        {
            if (i > 0)
                Write(s, "&");
            Write(s, WebTranscoder::EncodeFormData(Utf8(fieldNames.At(i))));
            Write(s, "=");
            Write(s, WebTranscoder::EncodeFormData(fieldData.At(i)));
        }
    }
    return s->ToArray();
}

// Builds a new dictionary on each call, so a caller may add headers without affecting the form.
XentraDictionary* WebForm::get_headers()
{
    XentraDictionary* headers = XentraDictionary::New(0, nullptr);
    if (containsFiles)
    {
        // The receiver splits the body by this value, so it must be the same boundary that
        // get_data writes.
        const std::string value = "multipart/form-data; boundary=\"" +
                                  std::string(xentra_string_to_utf8(XentraEncoding::GetUTF8()->GetString(boundary)).c_str()) + "\"";
        headers->set_Item(xentra_string_new("Content-Type"), xentra_string_new(value.c_str()));
    }
    else
        headers->set_Item(xentra_string_new("Content-Type"), xentra_string_new("application/x-www-form-urlencoded"));
    return headers;
}

void RegisterWebFormClasses(XentraImage* image)
{
    typedef WebTranscoder T;
    const uint16_t cctor = kXentraMethodPrivate | kXentraMethodSpecialName;
    const uint16_t ctor = kXentraMethodPublic | kXentraMethodSpecialName;
    // Both IsSevenBitClean entries share one runtime name: one takes bytes, the other text with an
    // encoding.
    XentraClassBuilder<T, XentraObject>(image, "VelmoEngine", "WebTranscoder", kXentraTypeAttrSealed | kXentraTypeAttrAbstract)
        .StaticField("upperHexDigits", &T::upperHexDigits, kXentraFieldPrivate)
        .StaticField("lowerHexDigits", &T::lowerHexDigits, kXentraFieldPrivate)
        .StaticField("urlEscape", &T::urlEscape, kXentraFieldPrivate)
        .StaticField("urlSpace", &T::urlSpace, kXentraFieldPrivate)
        .StaticField("formDataSpace", &T::formDataSpace, kXentraFieldPrivate)
        .StaticField("urlReserved", &T::urlReserved, kXentraFieldPrivate)
        .StaticField("qpEscape", &T::qpEscape, kXentraFieldPrivate)
        .StaticField("qpSpace", &T::qpSpace, kXentraFieldPrivate)
        .StaticField("qpReserved", &T::qpReserved, kXentraFieldPrivate)
        .Method(".cctor", &T::Cctor, cctor)
        .Method("EncodeBytes", &T::EncodeBytes)
        .Method("DecodeBytes", &T::DecodeBytes)
        .Method("EncodeFormData", &T::EncodeFormData)
        .Method("DecodeUrl", &T::DecodeUrl)
        .Method("EncodeQuotedPrintable", &T::EncodeQuotedPrintable)
        .Method("IsSevenBitClean", &T::IsSevenBitClean)
        .Method("IsSevenBitClean", &T::IsSevenBitCleanText)
        .Method("HexPairToByte", &T::HexPairToByte)
        .Method("ByteToHexPair", &T::ByteToHexPair)
        .Method("ContainsByte", &T::ContainsByte)
        .Method("MatchesAt", &T::MatchesAt);
    XentraClassBuilder<WebForm, XentraObject>(image, "VelmoEngine", "WebForm", kXentraTypeAttrPublic | kXentraTypeAttrSealed)
        .Field("fieldNames", &WebForm::fieldNames, kXentraFieldPrivate)
        .Field("fieldData", &WebForm::fieldData, kXentraFieldPrivate)
        .Field("fileNames", &WebForm::fileNames, kXentraFieldPrivate)
        .Field("contentTypes", &WebForm::contentTypes, kXentraFieldPrivate)
        .Field("boundary", &WebForm::boundary, kXentraFieldPrivate)
        .Field("containsFiles", &WebForm::containsFiles, kXentraFieldPrivate)
        .Method(".ctor", &WebForm::Ctor, ctor)
        .Method("get_defaultEncoding", &WebForm::get_defaultEncoding)
        .Method("get_data", &WebForm::get_data)
        .Method("get_headers", &WebForm::get_headers);
}
} // namespace VelmoEngine
