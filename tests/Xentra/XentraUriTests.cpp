// URI references by RFC 3986: the reference resolution examples of its
// section 5.4 against their base, and the escaped absolute form.
#include <gtest/gtest.h>

#include "Platform/Xentra/XentraUri.h"

namespace
{
XentraUriParts Parse(const std::string& text, XentraUriKind kind = kXentraUriRelativeOrAbsolute)
{
    XentraUriParts parts;
    const char* error = nullptr;
    EXPECT_TRUE(xentra_uri_parse(text, kind, parts, &error)) << text << ": " << (error ? error : "");
    return parts;
}
} // namespace

TEST(XentraUri, ResolvesTheReferenceExamplesOfRfc3986)
{
    const XentraUriParts base = Parse("http://a/b/c/d;p?q", kXentraUriAbsolute);
    const char* const cases[][2] = {
        {"g:h", "g:h"}, {"g", "http://a/b/c/g"}, {"./g", "http://a/b/c/g"}, {"g/", "http://a/b/c/g/"}, {"/g", "http://a/g"},
        {"//g", "http://g"}, {"?y", "http://a/b/c/d;p?y"}, {"g?y", "http://a/b/c/g?y"}, {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"}, {"g?y#s", "http://a/b/c/g?y#s"}, {";x", "http://a/b/c/;x"}, {"g;x", "http://a/b/c/g;x"},
        {"", "http://a/b/c/d;p?q"}, {".", "http://a/b/c/"}, {"./", "http://a/b/c/"}, {"..", "http://a/b/"}, {"../", "http://a/b/"},
        {"../g", "http://a/b/g"}, {"../..", "http://a/"}, {"../../g", "http://a/g"}, {"../../../g", "http://a/g"},
        {"/./g", "http://a/g"}, {"/../g", "http://a/g"}, {"g.", "http://a/b/c/g."}, {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"}, {"g/./h", "http://a/b/c/g/h"}, {"g/../h", "http://a/b/c/h"}, {"g;x=1/../y", "http://a/b/c/y"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c[1], xentra_uri_resolve(base, Parse(c[0])).Compose()) << c[0];
}

TEST(XentraUri, EscapedFormAndRefusals)
{
    const char* const cases[][2] = {
        {"HTTP://Example.COM:8080/a b/%41?q=\xC3\xA9#f g", "http://example.com:8080/a%20b/%41?q=%C3%A9#f%20g"},
        {"http://h", "http://h/"},
        {"file:///tmp/x y.txt", "file:///tmp/x%20y.txt"},
        {"http://h/100%", "http://h/100%25"},
        {"mailto:kid@example.com", "mailto:kid@example.com"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c[1], Parse(c[0], kXentraUriAbsolute).Escaped()) << c[0];

    const char* const refused[][2] = {
        {"", "Invalid URI: The URI is empty."},
        {"rooms/1", "Invalid URI: The format of the URI could not be determined."},
        {"http://bad host/", "Invalid URI: The hostname could not be parsed."},
        {"http://h:99999/", "Invalid URI: Invalid port specified."},
        {"http:///x", "Invalid URI: The hostname could not be parsed."},
    };
    for (const auto& r : refused)
    {
        XentraUriParts parts;
        const char* error = nullptr;
        EXPECT_FALSE(xentra_uri_parse(r[0], kXentraUriAbsolute, parts, &error)) << r[0];
        EXPECT_STREQ(r[1], error) << r[0];
    }
}
