/*
 * Checks where the cloud user id comes from and how it is kept: a stored preference first, then
 * the userid field of the analytics values file, then a new GUID. The fixture points the user
 * defaults and the caches folder at a temporary folder, so a test sees only files and preferences
 * written during its own run. Other tests pin down the text form of a GUID and the values copied
 * into the crash report metadata, with the callbacks raised by hand.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Platform/UserDefaults/UserDefaults.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Callbacks/ModuleCallbacks.h"
#include "Runtime/CloudServices/CloudServices.h"
#include "Runtime/CloudServices/CrashReportIdentity.h"
#include "Runtime/Files/DataFolders.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Misc/CrashInformation.h"
#include "Runtime/Misc/PlayerPrefs.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Utilities/GUID.h"
#include "tests/Support/Runtime/TestRuntime.h"
#include "tests/Support/TempFolder.h"
#include "tests/Support/TestObjects.h"

namespace
{
// Caches() is installed as a plain function and can hold no state, so it reaches the running
// test's folder through this pointer. It must be set for as long as Caches() is installed.
TempFolder* s_Folder = nullptr;
core::string Caches() { return core::string((s_Folder->path() + "/caches").c_str()); }

// A GUID is 128 bits at four bits a digit, hence exactly 32 characters. Dashes and capital letters
// fail.
bool IsLowerHex(const core::string& text)
{
    if (text.size() != 32)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

class CloudUserIdTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Folder = &m_Folder;
        setenv("XDG_CONFIG_HOME", m_Folder.path().c_str(), 1);
        // Dropped after the variable is set, so that the next use opens a store under the
        // temporary folder and not one opened earlier.
        ReleaseStandardUserDefaults();
        SetCachesFolderPathFunction(&Caches);
        TestRuntimeSetup setup;
        setup.persistence = true;
        setup.registerClasses = [] {
            PlayerSettings::RegisterClass();
            BuildSettings::RegisterClass();
        };
        StartTestRuntime(setup);
        PlayerSettings* settings = MakeGameManager<PlayerSettings>(kPlayerSettings);
        // The project id is part of the path of the values file; WriteValues spells out the same
        // project-7.
        settings->cloudProjectId = "project-7";
    }
    void TearDown() override
    {
        // The runtime stops while the temporary paths are still in place. The pointer is cleared
        // last, once Caches() is no longer installed.
        StopTestRuntime();
        SetCachesFolderPathFunction(nullptr);
        ReleaseStandardUserDefaults();
        unsetenv("XDG_CONFIG_HOME");
        s_Folder = nullptr;
    }

    // Replaces the file if it exists. The stream is a temporary, closed at the end of its
    // statement, so a read that follows finds the whole text.
    void WriteValues(bool older, const std::string& text)
    {
        const std::string dir = m_Folder.path() + "/caches/Velmo/project-7" + (older ? "/Cloud/Analytics" : "/Analytics");
        std::filesystem::create_directories(dir);
        std::ofstream(dir + "/values") << text;
    }

    TempFolder m_Folder{"cloudid"};
};
} // namespace

TEST_F(CloudUserIdTest, TheIdComesFromThePreferencesThenTheAnalyticsFileThenANewGuid)
{
    // The all-zero id is no id: the analytics file's id replaces it.
    PlayerPrefsSetString(kCloudUserIdKey, kNoCloudUserId);
    WriteValues(false, R"({"appid":"x","userid":"abc","sessionid":"1"})");
    CloudServices services;
    EXPECT_EQ("abc", services.GetUserId());
    EXPECT_EQ("abc", PlayerPrefsGetString(kCloudUserIdKey, ""));
    // Kept for the process, whatever the files say later.
    WriteValues(false, R"({"userid":"other"})");
    EXPECT_EQ("abc", services.GetUserId());

    // The preferences' id wins over the file.
    CloudServices second;
    // This object has no id of its own yet and the file now says "other", so "abc" can only come
    // from the preferences the first object wrote.
    EXPECT_EQ("abc", second.GetUserId());
}

TEST_F(CloudUserIdTest, ValuesFileCases)
{
    struct Case
    {
        const char* name;
        const char* current;
        const char* older;
        const char* expected;
    } cases[] = {
        {"the key, abc, a quote", R"("userid":"abc")", nullptr, "abc"},
        {"no closing quote", R"({"userid":"abc)", nullptr, ""},
        {"no key", R"({"user":"abc"})", nullptr, ""},
        {"only the older location", nullptr, R"({"userid":"old-one"})", "old-one"},
        {"the current one wins", R"({"userid":"new"})", R"({"userid":"old"})", "new"},
        {"an empty current file ends the search", "", R"({"userid":"old"})", ""},
        {"no file", nullptr, nullptr, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // No case sees the files of the one before. The last case writes none, so the folder found
        // after the loop was made by the read itself.
        std::filesystem::remove_all(m_Folder.path() + "/caches");
        // The pointer is tested, not the text: null leaves the file out, while a text of any
        // length creates it.
        if (c.current)
            WriteValues(false, c.current);
        if (c.older)
            WriteValues(true, c.older);
        EXPECT_EQ(c.expected, ReadAnalyticsUserId());
    }
    // Reading makes the caches folder when it is missing.
    EXPECT_TRUE(std::filesystem::is_directory(m_Folder.path() + "/caches"));
    // The key with its colon and opening quote is exactly 10 characters, so the input ends where
    // the value would begin.
    EXPECT_EQ("", ExtractAnalyticsUserId("\"userid\":\"", 10));
    EXPECT_EQ("", ExtractAnalyticsUserId("", 0));
}

TEST_F(CloudUserIdTest, AFreshInstallGetsANewIdStoredAtOnce)
{
    CloudServices services;
    const core::string id = services.GetUserId();
    EXPECT_TRUE(IsLowerHex(id)) << id.c_str();
    EXPECT_NE(kNoCloudUserId, id);
    // Written through to storage: a new store reads it back.
    ReleaseStandardUserDefaults();
    EXPECT_EQ(id, PlayerPrefsGetString(kCloudUserIdKey, ""));
    CloudServices other;
    EXPECT_EQ(id, other.GetUserId());
}

// Each byte prints its low digit first, so a little-endian word reads as its eight hex digits
// reversed: 0x09BADCFE is the bytes FE DC BA 09 and gives "efcdab90".
TEST(CloudUserIdText, IsTheBytesLowNibbleFirst)
{
    // Word 0x12345678 is the bytes 78 56 34 12 in memory.
    EXPECT_EQ("87654321" "10000000" "00000000" "efcdab90",
              std::string(GUIDToStringLowNibbleFirst(GUID(0x12345678u, 1u, 0u, 0x09BADCFEu)).c_str()));
    GUID a, b;
    ASSERT_TRUE(GenerateGUID(a));
    ASSERT_TRUE(GenerateGUID(b));
    EXPECT_NE(a, b);
    EXPECT_EQ(0x40, reinterpret_cast<const uint8_t*>(a.data)[6] & 0xF0); // a random (version 4) UUID
}

TEST_F(CloudUserIdTest, CrashReportValues)
{
    EXPECT_EQ("", CrashReportGetBuildGUID());
    BuildSettings* build = MakeGameManager<BuildSettings>(kBuildSettings);
    // The first byte is A1, which prints as "1a"; the other 15 bytes give the 30 zeros.
    build->buildGUID = GUID(0xA1u, 0, 0, 0);
    EXPECT_EQ("1a000000000000000000000000000000", CrashReportGetBuildGUID());
    // No manager in slot 21: no cloud id, even with a record installed.
    CloudServices services;
    SetCloudServices(&services);
    EXPECT_EQ("", CrashReportGetCloudUserId());
    // The record is a local of this test, so the global pointer to it is taken back once the check
    // is done.
    SetCloudServices(nullptr);
    CrashReportIdentityRecord hidden;
    hidden.hideVendorId = true;
    EXPECT_EQ("unknown", CrashReportGetDeviceVendorId(&hidden));

    // The metadata steps: the renderer name after the graphics start, the
    // rest on the identifiers event that only tests raise.
    GetGraphicsCaps()->rendererString = "Test Renderer";
    RegisterCloudServicesModule();
    GetModuleCallbacks().initialize.Invoke();
    GetEngineCallbacks().initializedEngineGraphics.Invoke();
    EXPECT_EQ("Test Renderer", GetCrashReportMetadata().rendererName);
    EXPECT_STREQ("Test Renderer", GetCrashInformation().identity[0]);
    // The build settings already hold a GUID here, so the empty value shows that the graphics
    // event fills in the renderer name alone.
    EXPECT_EQ("", GetCrashReportMetadata().buildGUID);
    GetEngineCallbacks().crashReportIdentifiers.Invoke(nullptr);
    EXPECT_EQ("1a000000000000000000000000000000", GetCrashReportMetadata().buildGUID);
    EXPECT_EQ("", GetCrashReportMetadata().cloudUserId);
    // The crash information holds the three as one text.
    const std::string identity = "build=1a000000000000000000000000000000 user= device=" +
                                 std::string(GetCrashReportMetadata().deviceVendorId.c_str());
    // The device part is read back from the metadata, so the comparison holds whatever id the
    // machine reports.
    EXPECT_STREQ(identity.c_str(), GetCrashInformation().identity[1]);
    GetModuleCallbacks().cleanup.Invoke();
    EXPECT_EQ("", GetCrashReportMetadata().rendererName);
    GetGraphicsCaps()->rendererString = "";
}
