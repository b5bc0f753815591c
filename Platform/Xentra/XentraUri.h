#pragma once
// The core library's System.Uri by RFC 3986: parsing into scheme,
// authority, path, query and fragment (Appendix B), resolution of a
// reference against an absolute base (section 5.2, dot segments removed),
// and the absolute form with every character outside the unreserved and
// reserved sets percent-encoded as UTF-8 (existing escapes kept, scheme and
// host in lower case, "/" for the empty path of an authority).
//
// Texts that are no URI of the asked kind raise System.UriFormatException
// with the class library's messages.

#include <cstdint>
#include <string>

#include "Platform/Xentra/XentraObject.h"

struct XentraCoreClasses;

// System.UriKind
enum XentraUriKind : int32_t
{
    kXentraUriRelativeOrAbsolute = 0,
    kXentraUriAbsolute = 1,
    kXentraUriRelative = 2
};

// The parts of a URI reference; the flags tell an empty part from a missing one.
struct XentraUriParts
{
    std::string scheme, authority, path, query, fragment;
    bool hasAuthority = false, hasQuery = false, hasFragment = false;

    bool IsAbsolute() const { return !scheme.empty(); }
    // The reference as text, unescaped.
    std::string Compose() const;
    // The absolute form: lower-case scheme and host, escaped parts.
    std::string Escaped() const;
};

// Parses the text; false with the format error's message when it is no URI
// reference of the kind.
bool xentra_uri_parse(const std::string& text, XentraUriKind kind, XentraUriParts& parts, const char** error);
// The reference resolved against the absolute base.
XentraUriParts xentra_uri_resolve(const XentraUriParts& base, const XentraUriParts& reference);

class XentraUri : public XentraObject
{
public:
    XentraString* m_OriginalString = nullptr;
    XentraString* m_Scheme = nullptr;
    XentraString* m_Authority = nullptr;
    XentraString* m_Path = nullptr;
    XentraString* m_Query = nullptr;
    XentraString* m_Fragment = nullptr;
    bool m_HasAuthority = false;
    bool m_HasQuery = false;
    bool m_HasFragment = false;

    // new Uri(text, kind): a null text raises System.ArgumentNullException.
    static XentraUri* New(XentraString* text, XentraUriKind kind);
    // new Uri(base, relative): the base must be absolute
    // (System.InvalidOperationException otherwise).
    static XentraUri* NewRelative(XentraUri* baseUri, XentraUri* relative);
    static XentraUri* NewRelativeText(XentraUri* baseUri, XentraString* relative);
    static bool TryCreate(XentraString* text, XentraUriKind kind, XentraUri** result);

    bool get_IsAbsoluteUri() { return m_Scheme != nullptr; }
    XentraString* get_OriginalString() { return m_OriginalString; }
    // Raises System.InvalidOperationException for a relative URI.
    XentraString* get_AbsoluteUri();
    XentraString* get_Scheme();
    XentraString* ToString() { return m_OriginalString; }

    XentraUriParts Parts() const;

private:
    static XentraUri* Make(const XentraUriParts& parts, const std::string& original);
};

void XentraRegisterUri(XentraImage* image, const XentraCoreClasses& core);
