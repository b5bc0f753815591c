/*
 * Tests parsing a version text into five fields, the log message for malformed text, and the order
 * of versions. ParseCapturing redirects both output streams around the parse, so a case can
 * compare the fields and the printed message together.
 */
#include <gtest/gtest.h>

#include "Runtime/Utilities/EngineVersion.h"

#include <string>

namespace
{
struct Parsed
{
    EngineVersion version;
    std::string output;
};

// Parses and keeps what the log printed.
Parsed ParseCapturing(const char* text)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Parsed p;
    p.version = ParseEngineVersion(text);
    p.output = testing::internal::GetCapturedStdout();
    p.output += testing::internal::GetCapturedStderr();
    return p;
}
} // namespace

TEST(EngineVersion, ParsesFieldsAndReportsFaults)
{
    // The fields are major, minor, revision, release type and patch. Text that ends early gets
    // release type 2, but a bad character leaves 0. 4294967297 is 2^32 + 1 and wraps to 1;
    // 2147483648 is 2^31 and becomes INT32_MIN. The digit after x isn't kept, so the patch is 0.
    struct Case { const char* text; int32_t fields[5]; const char* error; };
    const Case cases[] = {
        {"3042.7.5f2", {3042, 7, 5, 2, 2}, nullptr},
        {"5.0.0a1", {5, 0, 0, 0, 1}, nullptr},
        {"3042", {3042, 0, 0, 2, 0}, nullptr},
        {"3042.7.5F2", {3042, 7, 5, 2, 2}, nullptr},
        {"3042.7.5x9", {3042, 7, 5, 4, 0}, nullptr},
        {"3042.7.5f2rc", {3042, 7, 5, 2, 2}, nullptr},
        {"", {0, 0, 0, 2, 0}, nullptr},
        {"3042.7.5q2", {3042, 7, 5, 0, 0},
         "Invalid version provided - release type(a|b|f|p|x) or end of string expected, got q"},
        {"3042-7", {3042, 0, 0, 0, 0}, "Invalid version provided - separator (.) or end of string expected, got -"},
        {"3042.y", {3042, 0, 0, 0, 0}, "Invalid version provided - number digit(0 - 9) or end of string expected, got y"},
        // Overlong numbers wrap around like 32-bit unsigned arithmetic.
        {"4294967297.2147483648", {1, INT32_MIN, 0, 2, 0}, nullptr},
    };
    for (const Case& c : cases)
    {
        Parsed p = ParseCapturing(c.text);
        const EngineVersion& v = p.version;
        const int32_t got[5] = {v.major, v.minor, v.revision, v.releaseType, v.patch};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(got[i], c.fields[i]) << c.text << " field " << i;
        if (c.error)
            EXPECT_NE(p.output.find(c.error), std::string::npos) << c.text << ": " << p.output;
        else
            EXPECT_EQ(p.output.find("Invalid version"), std::string::npos) << c.text;
    }
}

TEST(EngineVersion, Ordering)
{
    EXPECT_TRUE(ParseEngineVersion("5.0.0a1") < ParseEngineVersion("5.0.0b1"));
    EXPECT_TRUE(ParseEngineVersion("5.0.0b1") < ParseEngineVersion("5.0.0f1"));
    // Release type is compared before patch, so f9 comes before p1.
    EXPECT_TRUE(ParseEngineVersion("3042.7.5f9") < ParseEngineVersion("3042.7.5p1"));
    EXPECT_FALSE(ParseEngineVersion("5.0.0f1") < ParseEngineVersion("5.0.0f1"));
    // Major numbers compare as numbers, 5 before 3042; as text the order would be the reverse.
    EXPECT_TRUE(ParseEngineVersion("5.0.0f1") < ParseEngineVersion("3042.7.5f9"));
    EXPECT_EQ(GetEngineVersion(), ParseEngineVersion("3042.7.5f2"));
    EXPECT_STREQ(GetEngineVersionString(), "3042.7.5f2");
}
