/*
 * Checks the preference calls against a real file: a test points the configuration folder at a
 * temporary one and releases the shared store, so that the next access opens it anew. Values go in
 * through the preference functions or, under another component's name, through the store itself,
 * which shows what the two share and what a full delete spares.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "Platform/UserDefaults/UserDefaults.h"
#include "Runtime/Misc/PlayerPrefs.h"
#include "tests/Support/TempFolder.h"

namespace
{
class PlayerPrefsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_Folder.path().empty());
        setenv("XDG_CONFIG_HOME", m_Folder.path().c_str(), 1);
        ReleaseStandardUserDefaults();
    }
    void TearDown() override
    {
        // Released before the variable goes and before the folder member is destroyed, so that the
        // next test does not inherit this store.
        ReleaseStandardUserDefaults();
        unsetenv("XDG_CONFIG_HOME");
    }
    TempFolder m_Folder{ "prefs" };
};
}

TEST_F(PlayerPrefsTest, TypedValuesAndDefaults)
{
    EXPECT_TRUE(PlayerPrefsSetInt("score", 42));
    EXPECT_TRUE(PlayerPrefsSetString("name", "Ana"));
    EXPECT_EQ(42, PlayerPrefsGetInt("score", -1));
    EXPECT_EQ(core::string("dflt"), PlayerPrefsGetString("score", "dflt")); // an integer is not a string
    EXPECT_EQ(-1, PlayerPrefsGetInt("name", -1));                          // nor the other way round
    EXPECT_EQ(-1, PlayerPrefsGetInt("missing", -1));
    GetStandardUserDefaults().SetReal("ratio", 0.5, "Other");
    EXPECT_EQ(7, PlayerPrefsGetInt("ratio", 7)); // real numbers are not read
    // 0x100000005 is 2^32 + 5; cut to 32 bits it leaves 5. It is found although it was stored for
    // another component.
    GetStandardUserDefaults().SetInteger("wide", 0x100000005LL, "Other");
    EXPECT_EQ(5, PlayerPrefsGetInt("wide", 0)); // the low 32 bits

    // The '@' becomes '_' in the stored key, so both spellings reach one entry.
    EXPECT_TRUE(PlayerPrefsSetInt("a@b", 1));
    EXPECT_TRUE(PlayerPrefsHasKey("a_b"));
    EXPECT_EQ(1, PlayerPrefsGetInt("a_b", 0));
}

TEST_F(PlayerPrefsTest, SaveAndDeleteAllKeepOtherComponentsKeys)
{
    PlayerPrefsSetInt("level", 3);
    PlayerPrefsSetString("VelmoGraphicsQuality", "2");
    GetStandardUserDefaults().SetString("plugin.token", "abc", "MakerPlugin");
    PlayerPrefsSave();
    ReleaseStandardUserDefaults(); // read back from the file
    EXPECT_EQ(3, PlayerPrefsGetInt("level", 0));
    EXPECT_EQ(core::string("2"), PlayerPrefsGetString("VelmoGraphicsQuality", ""));

    PlayerPrefsDeleteAll();
    PlayerPrefsSave();
    ReleaseStandardUserDefaults();
    EXPECT_FALSE(PlayerPrefsHasKey("level"));
    EXPECT_FALSE(PlayerPrefsHasKey("VelmoGraphicsQuality"));
    EXPECT_TRUE(GetStandardUserDefaults().HasKey("plugin.token"));
    EXPECT_EQ("abc", GetStandardUserDefaults().Get("plugin.token").text);
}
