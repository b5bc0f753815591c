/*
 * Splits a URI text into its parts, checks them and builds managed System.Uri objects from the
 * result. Creation runs through xentra_uri_parse, which fills an XentraUriParts, and then Make,
 * which stores each part as a managed string in a new object. Resolving and escaping go the other
 * way first: Parts turns the stored strings back into an XentraUriParts to work on. The stored
 * parts are neither escaped nor put in lower case; that happens when the absolute form or the
 * scheme is asked for. A null stored scheme marks the URI as relative.
 */
#include "Platform/Xentra/XentraUri.h"

#include <cstring>

#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraCorlibExceptions.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace
{
const char kEmpty[] = "Invalid URI: The URI is empty.";
const char kUndetermined[] = "Invalid URI: The format of the URI could not be determined.";
const char kBadHost[] = "Invalid URI: The hostname could not be parsed.";
const char kBadPort[] = "Invalid URI: Invalid port specified.";

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The empty string is no scheme, so a text such as ":x" is parsed as a path.
bool IsScheme(const std::string& s)
{
    if (s.empty() || !IsAlpha(s[0]))
        return false;
    for (char c : s)
        if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.')
            return false;
    return true;
}

// unreserved / reserved of RFC 3986, which the escaped form keeps.
bool IsKept(char c)
{
    return IsAlpha(c) || IsDigit(c) || std::strchr("-._~:/?#[]@!$&'()*+,;=", c) != nullptr;
}

// Works byte by byte on UTF-8, so a character of several bytes gets one escape for each byte: C3
// A9 becomes "%C3%A9". "a b%20%" becomes "a%20b%20%25": the complete escape is copied, the lone
// '%' is escaped itself.
std::string Escape(const std::string& s)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < s.size(); ++i)
    {
        // Unsigned, because a negative char would give a negative index into kHex after the shift.
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '%' && i + 2 < s.size() && IsHex(s[i + 1]) && IsHex(s[i + 2]))
            out += s.substr(i, 3), i += 2;
        else if (c != '%' && c < 0x80 && IsKept(char(c)))
            out += char(c);
        else
            out += '%', out += kHex[c >> 4], out += kHex[c & 15];
    }
    return out;
}

// Changes ASCII letters only, independent of the locale, so the bytes of multi-byte UTF-8
// characters stay intact.
std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

// The host part of an authority in lower case; user info and port as given.
std::string LowerHost(const std::string& authority)
{
    // The last '@' ends the user info, so an earlier one belongs to it. "User@HOST:80" gives
    // "User@host:80".
    const size_t at = authority.rfind('@');
    const size_t hostStart = at == std::string::npos ? 0 : at + 1;
    return authority.substr(0, hostStart) + Lower(authority.substr(hostStart));
}

// Looks only at what follows the user info. An empty port is accepted ("host:"), and so is an
// empty authority, which xentra_uri_parse judges by the scheme. On failure *error points to a
// static message; on success it is left alone.
bool CheckAuthority(const std::string& authority, const char** error)
{
    const size_t at = authority.rfind('@');
    std::string host = authority.substr(at == std::string::npos ? 0 : at + 1);
    if (!host.empty() && host[0] == '[')
    {
        // A bracketed literal contains colons that must not be taken for the port's. It is cut off
        // here, so "[::1]:80" leaves ":80", with an empty name and port "80". Only a port may
        // follow the bracket.
        const size_t close = host.find(']');
        if (close == std::string::npos)
            return *error = kBadHost, false;
        host = host.substr(close + 1);
        if (!host.empty() && host[0] != ':')
            return *error = kBadHost, false;
    }
    const size_t colon = host.find(':');
    const std::string name = host.substr(0, colon);
    for (char c : name)
        if (static_cast<unsigned char>(c) <= 32 || std::strchr("<>\"{}|\\^`", c))
            return *error = kBadHost, false;
    if (colon != std::string::npos)
    {
        const std::string port = host.substr(colon + 1);
        // The length limit comes before std::stoi, which would throw on a number too large for
        // int. Five digits still allow 99999, hence the range test after the digit check.
        if (port.size() > 5)
            return *error = kBadPort, false;
        for (char c : port)
            if (!IsDigit(c))
                return *error = kBadPort, false;
        if (!port.empty() && std::stoi(port) > 65535)
            return *error = kBadPort, false;
    }
    return true;
}

// RFC 3986 section 5.2.4.
std::string RemoveDotSegments(const std::string& path)
{
    // Moves the path segment by segment from in to out; each round shortens in, so the loop ends.
    // "/a/b/../c" first puts "/a/b" into out, then "/.." takes "/b" off again, and "/c" makes it
    // "/a/c".
    std::string in = path, out;
    while (!in.empty())
    {
        if (in.compare(0, 3, "../") == 0)
            in.erase(0, 3);
        else if (in.compare(0, 2, "./") == 0)
            in.erase(0, 2);
        else if (in.compare(0, 3, "/./") == 0)
            in.erase(0, 2);
        else if (in == "/.")
            in = "/";
        else if (in.compare(0, 4, "/../") == 0 || in == "/..")
        {
            in = in == "/.." ? "/" : in.substr(3);
            // With nothing left to take off, out just stays empty, so "/../x" gives "/x" and never
            // climbs above the root.
            const size_t slash = out.rfind('/');
            out.erase(slash == std::string::npos ? 0 : slash);
        }
        else if (in == "." || in == "..")
            in.clear();
        else
        {
            // The search starts at 1 to pass the segment's own leading slash; at least one
            // character is moved each time.
            const size_t next = in.find('/', 1);
            out += in.substr(0, next);
            in.erase(0, next == std::string::npos ? in.size() : next);
        }
    }
    return out;
}

// Replaces what follows the last slash of the base path: "/a/b" with "c" gives "/a/c". The slash
// added for an empty base path keeps the authority and the path apart when composed.
std::string Merge(const XentraUriParts& base, const std::string& path)
{
    if (base.hasAuthority && base.path.empty())
        return "/" + path;
    const size_t slash = base.path.rfind('/');
    return slash == std::string::npos ? path : base.path.substr(0, slash + 1) + path;
}

// Never returns null: a failed allocation raises instead, so callers store the result unchecked.
XentraString* Text(const std::string& s)
{
    XentraString* t = xentra_string_new_len(s.data(), static_cast<uint32_t>(s.size()));
    if (!t)
        xentra_raise_out_of_memory();
    return t;
}

// Null reads as empty, which Parts needs for the scheme of a relative URI.
std::string Utf8(XentraString* s) { return s ? std::string(xentra_string_to_utf8(s).c_str()) : std::string(); }

[[noreturn]] void RaiseFormat(const char* message) { xentra_raise_exception(xentra_get_exception_uri_format(message)); }
[[noreturn]] void RaiseInvalidOperation(const char* message)
{
    xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().invalidOperationException, message));
}

// The registered entry points take the kind as a plain number. The enum has a fixed int32_t base,
// so a number outside its values survives the cast and New can still reject it.
XentraUri* NewUri(XentraString* text, int32_t kind) { return XentraUri::New(text, XentraUriKind(kind)); }
bool TryCreateUri(XentraString* text, int32_t kind, XentraUri** result) { return XentraUri::TryCreate(text, XentraUriKind(kind), result); }
} // namespace

std::string XentraUriParts::Compose() const
{
    std::string s;
    if (!scheme.empty())
        s += scheme + ":";
    if (hasAuthority)
        s += "//" + authority;
    s += path;
    if (hasQuery)
        s += "?" + query;
    if (hasFragment)
        s += "#" + fragment;
    return s;
}

std::string XentraUriParts::Escaped() const
{
    XentraUriParts p = *this;
    p.scheme = Lower(scheme);
    if (hasAuthority)
    {
        // Lower case comes first; done after Escape it would also change the upper-case hex digits
        // of the new escapes.
        p.authority = Escape(LowerHost(authority));
        p.path = RemoveDotSegments(path);
        if (p.path.empty())
            p.path = "/";
    }
    p.path = Escape(p.path);
    p.query = Escape(query);
    p.fragment = Escape(fragment);
    return p.Compose();
}

// Cuts the text from left to right, with i at the first character not yet consumed, and checks the
// parts only afterwards. *error is written only on failure, and parts may then already be filled,
// so callers must go by the result.
bool xentra_uri_parse(const std::string& text, XentraUriKind kind, XentraUriParts& parts, const char** error)
{
    parts = XentraUriParts();
    // Surrounding white space is not part of the reference.
    const size_t first = text.find_first_not_of(" \t\r\n");
    const std::string s = first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    // The empty reference is relative: it names the base itself.
    if (s.empty())
        return kind == kXentraUriAbsolute ? (*error = kEmpty, false) : true;
    size_t i = 0;
    // A colon ends a scheme only if no '/', '?' or '#' comes before it: "a/b:c" is a relative
    // path. A text like "1a:b" is one too, as "1a" is no scheme.
    const size_t colon = s.find_first_of(":/?#");
    if (colon != std::string::npos && s[colon] == ':' && IsScheme(s.substr(0, colon)))
    {
        parts.scheme = s.substr(0, colon);
        i = colon + 1;
    }
    // After a bare "http:" i equals the size, a position compare still accepts.
    if (s.compare(i, 2, "//") == 0)
    {
        const size_t end = s.find_first_of("/?#", i + 2);
        parts.authority = s.substr(i + 2, (end == std::string::npos ? s.size() : end) - i - 2);
        parts.hasAuthority = true;
        i = end == std::string::npos ? s.size() : end;
    }
    const size_t pathEnd = s.find_first_of("?#", i);
    parts.path = s.substr(i, (pathEnd == std::string::npos ? s.size() : pathEnd) - i);
    i = pathEnd == std::string::npos ? s.size() : pathEnd;
    if (i < s.size() && s[i] == '?')
    {
        // Only '#' ends the query, so a further '?' belongs to it: "a?b?c#d" has the query "b?c".
        const size_t end = s.find('#', i);
        parts.query = s.substr(i + 1, (end == std::string::npos ? s.size() : end) - i - 1);
        parts.hasQuery = true;
        i = end == std::string::npos ? s.size() : end;
    }
    if (i < s.size() && s[i] == '#')
    {
        parts.fragment = s.substr(i + 1);
        parts.hasFragment = true;
    }
    // The authority is checked before the kind, so a bad port is reported even where the kind does
    // not fit either.
    if (parts.hasAuthority && !CheckAuthority(parts.authority, error))
        return false;
    if (kind == kXentraUriAbsolute && !parts.IsAbsolute())
        return *error = kUndetermined, false;
    if (kind == kXentraUriRelative && parts.IsAbsolute())
        return *error = "A relative URI cannot be created because the 'uriString' parameter represents an absolute URI.", false;
    // A hierarchical absolute URI names its host.
    if (parts.IsAbsolute() && parts.hasAuthority && parts.authority.empty() && Lower(parts.scheme) != "file")
        return *error = kBadHost, false;
    return true;
}

XentraUriParts xentra_uri_resolve(const XentraUriParts& base, const XentraUriParts& r)
{
    XentraUriParts t;
    // An absolute reference takes nothing from the base.
    if (r.IsAbsolute())
    {
        t = r;
        t.path = RemoveDotSegments(r.path);
        return t;
    }
    t.scheme = base.scheme;
    if (r.hasAuthority)
    {
        t.authority = r.authority, t.hasAuthority = true;
        t.path = RemoveDotSegments(r.path);
        t.query = r.query, t.hasQuery = r.hasQuery;
    }
    else
    {
        t.authority = base.authority, t.hasAuthority = base.hasAuthority;
        if (r.path.empty())
        {
            // An empty path means the base's own document. The base query survives only if the
            // reference has none; a lone "?" counts as one and clears it.
            t.path = base.path;
            t.query = r.hasQuery ? r.query : base.query;
            t.hasQuery = r.hasQuery || base.hasQuery;
        }
        else
        {
            // The path is not empty here, so reading its first character is valid. "../c" against
            // "/a/b/d" merges to "/a/b/../c" and ends as "/a/c".
            t.path = RemoveDotSegments(r.path[0] == '/' ? r.path : Merge(base, r.path));
            t.query = r.query, t.hasQuery = r.hasQuery;
        }
    }
    // The fragment comes from the reference alone; the base's is dropped even for an empty
    // reference.
    t.fragment = r.fragment, t.hasFragment = r.hasFragment;
    return t;
}

// The flags are copied along because an empty string cannot tell an empty part from a missing one.
XentraUriParts XentraUri::Parts() const
{
    XentraUriParts p;
    p.scheme = Utf8(m_Scheme);
    p.authority = Utf8(m_Authority);
    p.path = Utf8(m_Path);
    p.query = Utf8(m_Query);
    p.fragment = Utf8(m_Fragment);
    p.hasAuthority = m_HasAuthority;
    p.hasQuery = m_HasQuery;
    p.hasFragment = m_HasFragment;
    return p;
}

XentraUri* XentraUri::Make(const XentraUriParts& p, const std::string& original)
{
    XentraUri* uri = static_cast<XentraUri*>(xentra_object_new(XentraClassOf<XentraUri>::Get()));
    if (!uri)
        xentra_raise_out_of_memory();
    uri->m_OriginalString = Text(original);
    // get_IsAbsoluteUri tests this pointer, so a relative URI must get null here and not an empty
    // string.
    uri->m_Scheme = p.IsAbsolute() ? Text(p.scheme) : nullptr;
    uri->m_Authority = Text(p.authority);
    uri->m_Path = Text(p.path);
    uri->m_Query = Text(p.query);
    uri->m_Fragment = Text(p.fragment);
    uri->m_HasAuthority = p.hasAuthority;
    uri->m_HasQuery = p.hasQuery;
    uri->m_HasFragment = p.hasFragment;
    return uri;
}

// The kind is checked before the text is parsed, so an invalid kind is reported even for a
// malformed text.
XentraUri* XentraUri::New(XentraString* text, XentraUriKind kind)
{
    if (!text)
        xentra_raise_exception(xentra_get_exception_argument_null("uriString"));
    if (kind < kXentraUriRelativeOrAbsolute || kind > kXentraUriRelative)
        xentra_raise_exception(xentra_get_exception_argument("The value of the UriKind is not valid.", "uriKind"));
    const std::string s = Utf8(text);
    XentraUriParts parts;
    const char* error = nullptr;
    if (!xentra_uri_parse(s, kind, parts, &error))
        RaiseFormat(error);
    // The text goes in untrimmed: surrounding white space is missing from the parts but stays in
    // the original string.
    return Make(parts, s);
}

XentraUri* XentraUri::NewRelative(XentraUri* baseUri, XentraUri* relative)
{
    if (!baseUri)
        xentra_raise_exception(xentra_get_exception_argument_null("baseUri"));
    if (!relative)
        xentra_raise_exception(xentra_get_exception_argument_null("relativeUri"));
    if (!baseUri->get_IsAbsoluteUri())
        RaiseInvalidOperation("This operation is not supported for a relative URI.");
    // No text was given for the result, so its original string is the composed, unescaped form.
    const XentraUriParts resolved = xentra_uri_resolve(baseUri->Parts(), relative->Parts());
    return Make(resolved, resolved.Compose());
}

XentraUri* XentraUri::NewRelativeText(XentraUri* baseUri, XentraString* relative)
{
    // Tested here so that the exception names this parameter and not New's "uriString". The text
    // is also parsed before NewRelative looks at the base, so a malformed text is reported ahead
    // of a null base.
    if (!relative)
        xentra_raise_exception(xentra_get_exception_argument_null("relativeUri"));
    return NewRelative(baseUri, New(relative, kXentraUriRelativeOrAbsolute));
}

// Null or malformed text gives false and a null result, and the parser's message is dropped.
// Running out of memory in Make still raises.
bool XentraUri::TryCreate(XentraString* text, XentraUriKind kind, XentraUri** result)
{
    *result = nullptr;
    if (!text)
        return false;
    XentraUriParts parts;
    const char* error = nullptr;
    const std::string s = Utf8(text);
    if (!xentra_uri_parse(s, kind, parts, &error))
        return false;
    *result = Make(parts, s);
    return true;
}

XentraString* XentraUri::get_AbsoluteUri()
{
    if (!get_IsAbsoluteUri())
        RaiseInvalidOperation("This operation is not supported for a relative URI.");
    // Built anew on each call; nothing is cached in the object.
    return Text(Parts().Escaped());
}

XentraString* XentraUri::get_Scheme()
{
    if (!get_IsAbsoluteUri())
        RaiseInvalidOperation("This operation is not supported for a relative URI.");
    // The stored scheme keeps the case it was written in, so it is lowered on the way out.
    return Text(Lower(Utf8(m_Scheme)));
}

void XentraRegisterUri(XentraImage* image, const XentraCoreClasses&)
{
    // These types spell out the signatures of two of the three methods registered under the one
    // name "New"; the overloads differ only in their parameters.
    typedef XentraUri* (*Relative)(XentraUri*, XentraUri*);
    typedef XentraUri* (*RelativeText)(XentraUri*, XentraString*);
    XentraClassBuilder<XentraUriKind>(image, "System", "UriKind")
        .Value("RelativeOrAbsolute", kXentraUriRelativeOrAbsolute)
        .Value("Absolute", kXentraUriAbsolute)
        .Value("Relative", kXentraUriRelative);
    XentraClassBuilder<XentraUri, XentraObject>(image, "System", "Uri", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("m_originalString", &XentraUri::m_OriginalString, kXentraFieldPrivate)
        .Field("m_scheme", &XentraUri::m_Scheme, kXentraFieldPrivate)
        .Field("m_authority", &XentraUri::m_Authority, kXentraFieldPrivate)
        .Field("m_path", &XentraUri::m_Path, kXentraFieldPrivate)
        .Field("m_query", &XentraUri::m_Query, kXentraFieldPrivate)
        .Field("m_fragment", &XentraUri::m_Fragment, kXentraFieldPrivate)
        .Field("m_hasAuthority", &XentraUri::m_HasAuthority, kXentraFieldPrivate)
        .Field("m_hasQuery", &XentraUri::m_HasQuery, kXentraFieldPrivate)
        .Field("m_hasFragment", &XentraUri::m_HasFragment, kXentraFieldPrivate)
        .Method("New", &NewUri)
        .Method("New", static_cast<Relative>(&XentraUri::NewRelative))
        .Method("New", static_cast<RelativeText>(&XentraUri::NewRelativeText))
        .Method("TryCreate", &TryCreateUri)
        .Method("get_IsAbsoluteUri", &XentraUri::get_IsAbsoluteUri)
        .Method("get_OriginalString", &XentraUri::get_OriginalString)
        .Method("get_AbsoluteUri", &XentraUri::get_AbsoluteUri)
        .Method("get_Scheme", &XentraUri::get_Scheme)
        .Method("ToString", &XentraUri::ToString, kXentraMethodPublic | kXentraMethodVirtual);
}
