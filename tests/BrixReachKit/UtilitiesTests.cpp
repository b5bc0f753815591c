// The library's utilities and its C layer's conventions: message JSON,
// Base64, strings tables, bundle images, the debug switch, null strings, the
// crash-report breadcrumbs and the orientation flag.
#include "tests/BrixReachKit/ReachKitTestSupport.h"

#include <cstdlib>

#include "Assets/External/BrixReachKit/Plugins/iOS/BNDebug.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BNParentalLock.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BNStringsTable.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BNUtils.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BrixReachKitPlugin.h"
#include "Platform/Image/PNGFile.h"
#include "Platform/Overlay/OverlayImage.h"

namespace
{
// Takes over a string the C layer returned: copies it and frees it, so the caller has nothing left
// to release. A null result is recorded as a failure and becomes "(null)", so the test goes on to
// its other checks instead of reading a null pointer.
std::string Take(char* text)
{
    EXPECT_NE(nullptr, text);
    std::string copy = text ? text : "(null)";
    free(text);
    return copy;
}
} // namespace

// A message may be a bare value such as 42 or a quoted text, not only an object or array. Text
// that does not parse, the empty text included, gives no value at all.
TEST(BNUtils, MessageJSONAllowsFragmentsAndRefusesWhatIsNotJSON)
{
    std::optional<BNJSON> number = BNUtils::bn_deserializeMessageJSON("42");
    ASSERT_TRUE(number.has_value());
    EXPECT_EQ(42, number->get<int>());
    EXPECT_TRUE(BNUtils::bn_deserializeMessageJSON("\"text\"").has_value());
    EXPECT_FALSE(BNUtils::bn_deserializeMessageJSON("not json").has_value());
    EXPECT_FALSE(BNUtils::bn_deserializeMessageJSON("").has_value());
    // Compact, keys in the order they were written.
    BNJSON object = BNJSON::object();
    // "z" goes in before "a", so a serializer that sorted its keys would fail the comparison
    // below.
    object["z"] = 1;
    object["a"] = BNJSON::array({"x", true});
    EXPECT_EQ("{\"z\":1,\"a\":[\"x\",true]}", BNUtils::bn_serializeMessageJSON(object));
}

TEST(BNUtils, Base64RoundTripsAndRefusesMalformedText)
{
    // The lengths nought to four reach each padding case: "f" needs two "=", "fo" one, "foo" none,
    // and "foob" starts a second group. The last entry states its length, 3, since a string built
    // from the literal alone would end at its leading zero byte.
    const std::string cases[] = {"", "f", "fo", "foo", "foob", "{\"k1\":\"v\"}", std::string("\0\xff\x10", 3)};
    for (const std::string& bytes : cases)
    {
        std::string decoded;
        ASSERT_TRUE(BNBase64Decode(BNBase64Encode(bytes), decoded)) << bytes;
        EXPECT_EQ(bytes, decoded);
    }
    EXPECT_EQ("Zm9vYg==", BNBase64Encode("foob"));
    std::string ignored;
    // In order: a length that is no multiple of four, a character outside the alphabet, data after
    // padding, padding at the start, and a second group after a padded one.
    for (const char* bad : {"Zm9", "Zm9v!A==", "Zg=a", "=Zg=", "Zg==Zg=="})
        EXPECT_FALSE(BNBase64Decode(bad, ignored)) << bad;
}

TEST(BNStringsTable, ParsesQuotedPairsWithEscapesAndComments)
{
    // A doubled backslash here is a single one in the parsed text, so "\\n" tests the parser's own
    // escape while a plain "\n" ends a line of the table. The "q" value comes out as a quote, the
    // two UTF-8 bytes of U+00E9 and a backslash.
    const std::string text = "/* The gate */\n"
                             "\"Hi there!\" = \"Hallo!\";\n"
                             "// a line comment\n"
                             "\"Please enter your\\nyear of birth to continue.\" = \"Bitte gib dein\\nGeburtsjahr ein.\";\n"
                             "\"q\" = \"\\\"\\u00e9\\\\\";\n";
    BNStringsTable table;
    std::string error;
    ASSERT_TRUE(ParseStringsTable(text, table, error)) << error;
    EXPECT_EQ("Hallo!", table.entries["Hi there!"]);
    EXPECT_EQ("Bitte gib dein\nGeburtsjahr ein.", table.entries["Please enter your\nyear of birth to continue."]);
    EXPECT_EQ("\"\xC3\xA9\\", table.entries["q"]);

    struct Bad
    {
        const char* text;
        const char* reason;
    };
    const Bad bad[] = {{"\"a\" = \"b\"", "line 1: ';' expected"},
                       {"\"a\" \"b\";", "'=' expected"},
                       {"\n\n\"a\" = \"b", "line 3: a string is not closed"},
                       {"/* open", "comment is not closed"},
                       {"\"a\" = \"\\x\";", "unknown escape"},
                       {"a = \"b\";", "a quoted string expected"}};
    for (const Bad& b : bad)
    {
        BNStringsTable refused;
        EXPECT_FALSE(ParseStringsTable(b.text, refused, error)) << b.text;
        EXPECT_NE(std::string::npos, error.find(b.reason)) << error;
        EXPECT_TRUE(refused.entries.empty());
    }
}

// Adds nothing to the fixture; it gives the tests that need the temporary bundle, the captured log
// or the analytics files a suite name of their own.
class BNUtilsBundle : public ReachKitTest
{
};

// The second argument is the default for a missing key: a text that is not empty is returned as it
// is, an empty one gives way to the key itself.
TEST_F(BNUtilsBundle, LocalisedStringsComeFromTheLibraryBundleAndFallBackToTheKey)
{
    WriteBundleFile("BrixReachKit.bundle/en.lproj/ParentalLock.strings", "\"Year\" = \"Year of birth\";\n");
    EXPECT_EQ(BundlePath() + "/BrixReachKit.bundle", BNUtils::frameworkBundle());
    EXPECT_EQ("Year of birth", BNUtils::localizedString("Year", "", "ParentalLock"));
    EXPECT_EQ("YYYY", BNUtils::localizedString("YYYY", "", "ParentalLock"));
    EXPECT_EQ("fallback", BNUtils::localizedString("YYYY", "fallback", "ParentalLock"));
}

TEST_F(BNUtilsBundle, BundleImagesComeFromTheMainBundleFirstThenTheLibraryBundle)
{
    // The library bundle's arrow is 24 x 20; the app's own, beside "Data", wins.
    std::vector<uint8_t> pixels(10 * 7 * 4, 255);
    ASSERT_TRUE(WritePNGFile((BundlePath() + "/arrow.png").c_str(), pixels.data(), 10, 7, 10 * 4, false));
    // A width of 0 means that only the image's presence is checked. "arrow" and "arrow.png" must
    // find the same file, so the extension is optional.
    const struct
    {
        const char* name;
        int width;
    } cases[] = {{"arrow", 10}, {"arrow.png", 10}, {"header_tile", 0}, {"for_parents_button", 96}};
    for (const auto& c : cases)
    {
        std::shared_ptr<OverlayImage> image = BNUtils::bundleImageNamed(c.name);
        ASSERT_NE(nullptr, image) << c.name;
        if (c.width != 0)
            EXPECT_EQ(c.width, image->pixelWidth()) << c.name;
    }
    EXPECT_EQ(nullptr, BNUtils::bundleImageNamed("no_such_image"));
    // The gate takes its pictures the same way.
    std::shared_ptr<BNParentalLock> gate = BNParentalLock::view();
    ASSERT_NE(nullptr, gate->enterButtonView()->image());
    EXPECT_EQ(10, gate->enterButtonView()->image()->pixelWidth());
}

TEST_F(BNUtilsBundle, DebugLinesCarryThePrefixOnlyWhileEnabled)
{
    BNDebug::log("hidden");
    EXPECT_FALSE(LogCapture::Contains("hidden"));
    EXPECT_EQ(0, BNDebugIsEnabled());
    BNDebugEnable();
    EXPECT_EQ(1, BNDebugIsEnabled());
    BNDebug::log("shown");
    EXPECT_EQ(1, LogCapture::CountExactly("BrixReachKit.Native -> shown"));
    BNDebugDisable();
    BNDebug::log("hidden again");
    EXPECT_FALSE(LogCapture::Contains("hidden again"));
}

TEST_F(BNUtilsBundle, NullStringsCountAsEmptyAndResultsAreNeverNull)
{
    BNOpenURL(nullptr);
    EXPECT_FALSE(LogCapture::Contains("BrixReachKit: open URL")) << "an empty text opens nothing";
    EXPECT_TRUE(LogCapture::Contains("BrixReachKit: no URL to open"));
    BNCrashReportLog(nullptr);
    BNEventAnalyticsInit(nullptr);
    BNEventAnalyticsTrack(nullptr);
    BNEventAnalyticsTrackWithJSON(nullptr, nullptr);
    BNEventAnalyticsSetDistinctId(nullptr);
    BNEventAnalyticsRegisterSuperProperties(nullptr);
    EXPECT_EQ("[{ \"bundle_id\": \"invalid\", \"installed\": false }]", Take(BNDeviceInfoInstalledAppsJSON(nullptr)));
    // Every string getter answers a string, missing values as "".
    WriteInfoPlist("");
    char* (*const getters[])() = {BNDeviceInfoBundleId, BNDeviceInfoBundleVersion, BNDeviceInfoBundleVersionCode,
                                  BNDeviceInfoAppName, BNDeviceInfoUrlScheme};
    for (auto getter : getters)
        EXPECT_EQ("", Take(getter()));
    EXPECT_NE("", Take(BNDeviceInfoLanguage()));
    EXPECT_EQ("", Take(BNEventAnalyticsGetDistinctId()));
    float x = 1, y = 1, w = 0, h = 0;
    BNDeviceInfoSafeAreaRect(&x, &y, &w, &h);
    // The results may be unwanted one and all: with four null pointers there is nothing to
    // compare, and the call passes by returning.
    BNDeviceInfoSafeAreaRect(nullptr, nullptr, nullptr, nullptr);
}

// Read as format directives, "%d" and "%@" would ask for arguments nobody passed, so the text has
// to travel as data, never as a format.
TEST_F(BNUtilsBundle, CrashReportBreadcrumbsAreWrittenLiterally)
{
    BNCrashReportLog("100%d");
    BNCrashReportLog("50% of %@ done");
    std::vector<nlohmann::json> lines = AnalyticsLines("crash-reports.jsonl");
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("100%d", lines[0]["breadcrumb"]);
    EXPECT_EQ("50% of %@ done", lines[1]["breadcrumb"]);
}

TEST_F(BNUtilsBundle, TheOrientationFlagIsZeroUntilSet)
{
    EXPECT_EQ(0, BNGetAnimateOrientationChanges());
    // 7 rather than 1 shows that the number comes back as it was given, not reduced to 0 or 1.
    BNSetAnimateOrientationChanges(7);
    EXPECT_EQ(7, BNGetAnimateOrientationChanges());
    BNSetAnimateOrientationChanges(0);
    EXPECT_EQ(0, BNGetAnimateOrientationChanges());
}
