#pragma once
// Form and URL encoding of the web-request module: WebTranscoder, the
// byte-level percent and Q encodings, and WebForm, whose body and header
// the POST factory reads (multipart/form-data when it holds files,
// application/x-www-form-urlencoded otherwise).

#include <cstdint>

#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRegistration.h"

class XentraDictionary;
class XentraEncoding;
class XentraImage;

namespace VelmoEngine
{
class WebTranscoder : public XentraObject
{
public:
    static XentraArray* upperHexDigits;
    static XentraArray* lowerHexDigits;
    static uint8_t urlEscape;
    static XentraArray* urlSpace;
    static XentraArray* formDataSpace;
    static XentraArray* urlReserved;
    static uint8_t qpEscape;
    static XentraArray* qpSpace;
    static XentraArray* qpReserved;

    static void Cctor();
    static XentraArray* EncodeBytes(XentraArray* input, uint8_t escape, XentraArray* space, XentraArray* reserved, bool upperCase);
    static XentraArray* DecodeBytes(XentraArray* input, uint8_t escape, XentraArray* space);
    static XentraArray* EncodeFormData(XentraArray* bytes);
    static XentraArray* DecodeUrl(XentraArray* bytes);
    static XentraString* EncodeQuotedPrintable(XentraString* text, XentraEncoding* encoding);
    static bool IsSevenBitClean(XentraArray* bytes);
    static bool IsSevenBitCleanText(XentraString* text, XentraEncoding* encoding);
    static uint8_t HexPairToByte(XentraArray* bytes, int32_t offset);
    static XentraArray* ByteToHexPair(uint8_t value, XentraArray* digits);
    static bool ContainsByte(XentraArray* array, uint8_t value);
    static bool MatchesAt(XentraArray* input, int32_t index, XentraArray* pattern);
};

class WebForm : public XentraObject
{
public:
    XentraListRef<XentraString*> fieldNames;
    XentraListRef<XentraArray*> fieldData;  // values or file bytes
    XentraListRef<XentraString*> fileNames; // null for a plain field
    XentraListRef<XentraString*> contentTypes;
    XentraArray* boundary = nullptr;        // ASCII
    bool containsFiles = false;

    static XentraEncoding* get_defaultEncoding();
    // Empty lists and a random 40-character boundary.
    void Ctor();
    XentraArray* get_data();
    XentraDictionary* get_headers();
};

void RegisterWebFormClasses(XentraImage* image);
} // namespace VelmoEngine
