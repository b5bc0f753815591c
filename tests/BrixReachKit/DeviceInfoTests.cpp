// Device facts: the bundle's Info.plist, languages from the locale
// variables, the installed-apps query and the safe area.
#include "tests/BrixReachKit/ReachKitTestSupport.h"

#include <cstdlib>

#include "Assets/External/BrixReachKit/Plugins/iOS/BNDeviceInfo.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BrixReachKitPlugin.h"

namespace device_info_tests
{

namespace
{
// Sets the four locale variables for a test and puts them back after.
class LocaleEnvironment
{
public:
    // A null argument removes the variable for the duration of the test instead of leaving its
    // current value.
    LocaleEnvironment(const char* language, const char* all, const char* messages, const char* lang)
    {
        const char* values[] = {language, all, messages, lang};
        for (int i = 0; i < 4; ++i)
        {
            const char* old = getenv(kNames[i]);
            // Copied into a string before the variable is changed, because setenv may invalidate
            // the pointer that getenv returned.
            m_Saved[i] = old ? old : "";
            // Tells a variable that was unset from one that was empty; the saved text is "" in
            // both cases.
            m_Had[i] = old != nullptr;
            if (values[i])
                setenv(kNames[i], values[i], 1);
            else
                unsetenv(kNames[i]);
        }
    }
    ~LocaleEnvironment()
    {
        // Variables that did not exist before are removed again rather than restored as empty. The
        // casts give both branches the type void, as the conditional needs.
        for (int i = 0; i < 4; ++i)
            m_Had[i] ? (void)setenv(kNames[i], m_Saved[i].c_str(), 1) : (void)unsetenv(kNames[i]);
    }

private:
    // The order must match the constructor's parameters, since names and values are paired by
    // position.
    static constexpr const char* kNames[4] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::string m_Saved[4];
    bool m_Had[4];
};

// The plug-in hands over strings that the caller must free. They must not be null, because the
// text is copied first.
std::string Take(char* text)
{
    std::string copy = text;
    free(text);
    return copy;
}
} // namespace

class DeviceInfo : public ReachKitTest
{
};

TEST_F(DeviceInfo, BundleFactsComeFromTheInfoPlist)
{
    WriteInfoPlist("<key>CFBundleIdentifier</key><string>com.velmo.playworld</string>"
                   "<key>CFBundleShortVersionString</key><string>2.3</string>"
                   "<key>CFBundleVersion</key><string>230</string>"
                   "<key>CFBundleDisplayName</key><string>Play World</string>");
    EXPECT_EQ("com.velmo.playworld", Take(BNDeviceInfoBundleId()));
    EXPECT_EQ("2.3", Take(BNDeviceInfoBundleVersion()));
    EXPECT_EQ("230", Take(BNDeviceInfoBundleVersionCode()));
    EXPECT_EQ("Play World", Take(BNDeviceInfoAppName()));
    // The scheme is derived from the bundle id with "://" appended, not read from a key of its
    // own.
    EXPECT_EQ("com.velmo.playworld://", Take(BNDeviceInfoUrlScheme()));
    EXPECT_EQ(0, BNDeviceInfoHasCamera());
    // These values depend on the machine that runs the test, so just their presence is checked.
    EXPECT_NE("", Take(BNDeviceInfoOperatingSystem()));
    EXPECT_NE("", Take(BNDeviceInfoOperatingSystemVersion()));
    EXPECT_NE("", Take(BNDeviceInfoTimeZone()));

    // The localised name wins over the plain one.
    LocaleEnvironment locale(nullptr, nullptr, nullptr, "de_DE.UTF-8");
    // The folder name matches the language part of the LANG value set above. The name was already
    // read once, so this also shows that the earlier answer is not kept.
    WriteBundleFile("de.lproj/InfoPlist.strings", "\"CFBundleDisplayName\" = \"Spielwelt\";\n");
    EXPECT_EQ("Spielwelt", Take(BNDeviceInfoAppName()));
}

TEST_F(DeviceInfo, LanguagesAndTheLocaleFollowTheLocaleVariables)
{
    struct Case
    {
        const char *language, *all, *messages, *lang;
        const char *first, *code, *country, *list;
    };
    // LC_ALL outranks LC_MESSAGES, which outranks LANG. LANGUAGE puts its entries ahead of the
    // locale in the preferred list but leaves the code and country alone: "nl:de_CH" with en_GB
    // gives the list nl, de-CH, en-GB, yet the code en and the country GB. Under the C locale
    // LANGUAGE is ignored and the answer is en.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "en_US.UTF-8", "en-US", "en", "US", "en-US"},
        {nullptr, "fr_CA.UTF-8", "de_DE.UTF-8", "en_US.UTF-8", "fr-CA", "fr", "CA", "fr-CA"},
        {nullptr, nullptr, "de_AT", "en_US.UTF-8", "de-AT", "de", "AT", "de-AT"},
        {"nl:de_CH", nullptr, nullptr, "en_GB.UTF-8", "nl", "en", "GB", "nl,de-CH,en-GB"},
        {"nl", nullptr, nullptr, "C", "en", "en", "", "en"},
        {nullptr, nullptr, nullptr, "pt", "pt", "pt", "", "pt"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.list);
        // Built anew for each row, so its destructor restores the variables before the next row
        // saves them.
        LocaleEnvironment locale(c.language, c.all, c.messages, c.lang);
        EXPECT_EQ(c.first, Take(BNDeviceInfoLanguage()));
        EXPECT_EQ(c.code, Take(BNDeviceInfoLanguageCode()));
        EXPECT_EQ(c.country, Take(BNDeviceInfoCountryCode()));
        EXPECT_EQ(c.list, Take(BNDeviceInfoPreferredLanguages()));
    }
}

TEST_F(DeviceInfo, InstalledAppsAreAnsweredInOrderAndBadQueriesGetTheFallback)
{
    // Five entries: complete, without an id, without a name, without a scheme, and a bare number.
    const std::string query = "[{\"bundle_id\":\"com.a\",\"name\":\"A\",\"url_scheme\":\"a\",\"company_name\":\"Co\"},"
                              "{\"name\":\"no id\"},"
                              "{\"bundle_id\":\"com.b\",\"url_scheme\":\"b\"},"
                              "{\"bundle_id\":\"com.c\",\"name\":\"C\"}, 5]";
    // Entries without an id and non-objects are left out. An entry without a name is reduced to
    // its id, while one without a scheme still gets an installed value. That value is the text
    // "false", unlike the boolean in the fallback.
    EXPECT_EQ("[{\"bundle_id\":\"com.a\",\"name\":\"A\",\"installed\":\"false\",\"url_scheme\":\"a\",\"company_name\":\"Co\"},"
              "{\"bundle_id\":\"com.b\"},"
              "{\"bundle_id\":\"com.c\",\"name\":\"C\",\"installed\":\"false\"}]",
              Take(BNDeviceInfoInstalledAppsJSON(query.c_str())));
    // An empty array is a valid query and does not get the fallback.
    EXPECT_EQ("[]", Take(BNDeviceInfoInstalledAppsJSON("[]")));

    BNDebugEnable();
    // Compared as exact text, so the spaces inside the braces matter.
    const char* const fallback = "[{ \"bundle_id\": \"invalid\", \"installed\": false }]";
    EXPECT_EQ(fallback, Take(BNDeviceInfoInstalledAppsJSON("{\"bundle_id\":\"com.a\"}")));
    EXPECT_TRUE(LogCapture::Contains("Received a dictionary, but expected a json array."));
    for (const char* bad : {"\"text\"", "12", "[", ""})
        EXPECT_EQ(fallback, Take(BNDeviceInfoInstalledAppsJSON(bad))) << bad;
    // One message for each of the four bad texts. The dictionary above has its own message and
    // does not add to this count.
    EXPECT_EQ(4, LogCapture::Count("Received string or invalid data"));
}

TEST_F(DeviceInfo, TheSafeAreaIsTheWholeViewInPixelsFromTheBottomLeft)
{
    OverlayApplication::Shared().setScreen(800, 600, 2);
    BNDebugEnable();
    // The starting values differ from the expected ones, so an output that is not written makes
    // the test fail.
    float x = -1, y = -1, w = 0, h = 0;
    BNDeviceInfoSafeAreaRect(&x, &y, &w, &h);
    EXPECT_EQ(0, x);
    EXPECT_EQ(0, y);
    // 800 by 600 points at scale 2 give 1600 by 1200 pixels.
    EXPECT_EQ(1600, w);
    EXPECT_EQ(1200, h);
    EXPECT_TRUE(LogCapture::Contains("Safe area rect: '{{0, 0}, {1600, 1200}}'"));
    float top = -1, left = -1, bottom = -1, right = -1;
    BNDeviceInfoSafeAreaInsets(&top, &left, &bottom, &right);
    EXPECT_EQ(0, top + left + bottom + right);
    EXPECT_TRUE(LogCapture::Contains("Safe area insets: '{0, 0, 0, 0}'"));

    // A notch of 44 points at the top and a bar of 34 at the bottom (the
    // player's --safe-area): the rectangle keeps clear of both.
    OverlayEdgeInsets notch;
    notch.top = 44;
    notch.bottom = 34;
    OverlayApplication::Shared().setSafeAreaInsets(notch);
    BNDeviceInfoSafeAreaRect(&x, &y, &w, &h);
    // In pixels the bar is 68 high and the notch 88. Because y counts from the bottom, it starts
    // at 68, and the height is 1200 - 88 - 68 = 1044.
    EXPECT_EQ((std::vector<float>{0, 68, 1600, 1044}), (std::vector<float>{x, y, w, h}));
    EXPECT_TRUE(LogCapture::Contains("Safe area rect: '{{0, 68}, {1600, 1044}}'"));
    BNDeviceInfoSafeAreaInsets(&top, &left, &bottom, &right);
    // The insets stay in points, unlike the rectangle, and come in the order top, left, bottom,
    // right.
    EXPECT_EQ((std::vector<float>{44, 0, 34, 0}), (std::vector<float>{top, left, bottom, right}));
    EXPECT_TRUE(LogCapture::Contains("Safe area insets: '{44, 0, 34, 0}'"));
}

}  // namespace device_info_tests
