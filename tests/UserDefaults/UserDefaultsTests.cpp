/*
 * Exercises a key store that keeps typed values, each with an owner name, in a JSON file. Each
 * test gets a fresh temporary folder; values go in through the setters, reach the disk in
 * Synchronize, and can be checked through a second store opened on the same path. The last two
 * tests use the process-wide standard store, whose path depends on environment variables and a
 * domain name, so they release it before use and again at the end.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/UserDefaults/UserDefaults.h"

namespace
{
class UserDefaultsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the six X's, so the pattern must be a writable
        // array.
        char pattern[] = "/tmp/velmo-defaults-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Folder = pattern;
        m_Path = m_Folder + "/nested/folder/store.json";
    }
    void TearDown() override { std::system(("rm -rf '" + m_Folder + "'").c_str()); }
    std::string ReadFile() const
    {
        std::ifstream in(m_Path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string m_Folder;
    std::string m_Path;
};
}

TEST_F(UserDefaultsTest, ValuesRoundTripThroughTheFile)
{
    {
        UserDefaults store(m_Path);
        store.SetInteger("big", INT64_MIN, "A");
        store.SetReal("ratio", 0.1, "A");
        // The explicit length covers all 16 bytes: 4 letters, a newline, 8 with the quotes, a
        // space and a two-byte UTF-8 character.
        store.SetString("text", std::string("line\n\"quoted\" \xC3\xA9", 16), "B");
        store.SetInteger("text2", 1, "B");
        store.Remove("text2");
        EXPECT_TRUE(store.Synchronize());
    }
    struct stat st;
    EXPECT_NE(0, stat((m_Path + ".tmp").c_str(), &st)); // no temporary file left behind
    UserDefaults again(m_Path);
    EXPECT_EQ(UserDefaults::kInteger, again.Get("big").type);
    EXPECT_EQ(INT64_MIN, again.Get("big").integer);
    EXPECT_EQ(UserDefaults::kReal, again.Get("ratio").type);
    EXPECT_EQ(0.1, again.Get("ratio").real);
    EXPECT_EQ(std::string("line\n\"quoted\" \xC3\xA9", 16), again.Get("text").text);
    EXPECT_FALSE(again.HasKey("text2"));
    EXPECT_EQ((std::vector<std::string>{ "big", "ratio", "text" }), again.AllKeys());
    EXPECT_EQ((std::vector<std::string>{ "text" }), again.KeysOwnedBy("B"));
}

TEST_F(UserDefaultsTest, OverwritingMovesTheKeyToItsNewOwnerAndType)
{
    UserDefaults store(m_Path);
    store.SetString("k", "v", "Plugin");
    store.SetInteger("k", 3, "PlayerPrefs");
    EXPECT_EQ(UserDefaults::kInteger, store.Get("k").type);
    EXPECT_TRUE(store.KeysOwnedBy("Plugin").empty());
    EXPECT_EQ(1u, store.KeysOwnedBy("PlayerPrefs").size());
}

TEST_F(UserDefaultsTest, DamagedFilesStartEmptyAndAreReplacedWhole)
{
    // Only the last text holds a usable entry: the number 5 and the entry with a numeric key are
    // skipped, while "ok" is still read.
    const char* damaged[] = { "", "{", "[1,2]", "{\"entries\": 5}", "{\"entries\": [5, {\"key\": 1}, {\"key\": \"ok\", \"value\": 2}]}" };
    for (const char* text : damaged)
    {
        UserDefaults seed(m_Path);
        seed.SetInteger("seed", 1, "A");
        ASSERT_TRUE(seed.Synchronize());
        {
            // The inner block closes the stream, which flushes the text before the next store
            // opens the file.
            std::ofstream out(m_Path, std::ios::trunc);
            out << text;
        }
        UserDefaults store(m_Path);
        EXPECT_FALSE(store.HasKey("seed")) << text;
        const bool salvaged = store.HasKey("ok");
        EXPECT_EQ(std::string(text).find("\"ok\"") != std::string::npos, salvaged) << text;
        store.SetString("fresh", "yes", "A");
        ASSERT_TRUE(store.Synchronize());
        UserDefaults reread(m_Path);
        EXPECT_EQ("yes", reread.Get("fresh").text) << text;
    }
}

TEST_F(UserDefaultsTest, UnwritableFolderFailsWithoutTouchingTheOldFile)
{
    UserDefaults store(m_Path);
    store.SetInteger("a", 1, "A");
    ASSERT_TRUE(store.Synchronize());
    const std::string before = ReadFile();
    // Without write permission on the folder no file can be created or renamed in it, yet the
    // existing file could still be opened for writing. The unchanged content therefore shows that
    // the store doesn't rewrite it in place.
    chmod((m_Folder + "/nested/folder").c_str(), 0500);
    store.SetInteger("a", 2, "A");
    const bool wrote = store.Synchronize();
    // Restored before the checks, because TearDown must be able to delete the folder's content.
    chmod((m_Folder + "/nested/folder").c_str(), 0700);
    if (geteuid() != 0) // root ignores the folder's permissions
    {
        EXPECT_FALSE(wrote);
        EXPECT_EQ(before, ReadFile());
    }
}

TEST_F(UserDefaultsTest, StandardStoreLivesUnderTheConfigFolder)
{
    setenv("XDG_CONFIG_HOME", m_Folder.c_str(), 1);
    // Drops any store made earlier, so the next GetStandardUserDefaults works out its path from
    // the new variable.
    ReleaseStandardUserDefaults();
    SetStandardUserDefaultsDomain("game");
    EXPECT_EQ(m_Folder + "/game/userdefaults.json", GetStandardUserDefaults().GetPath());
    SetStandardUserDefaultsDomain("../escape"); // refused
    EXPECT_EQ(m_Folder + "/game/userdefaults.json", GetStandardUserDefaults().GetPath());
    setenv("XDG_CONFIG_HOME", "relative/path", 1); // ignored: not absolute
    EXPECT_NE(std::string("relative/path"), GetUserConfigFolder());
    ReleaseStandardUserDefaults();
    SetStandardUserDefaultsDomain("velmo");
    unsetenv("XDG_CONFIG_HOME");
}

TEST_F(UserDefaultsTest, WithoutAConfigFolderValuesStayInMemory)
{
    const char* home = std::getenv("HOME");
    // Copied because unsetenv can invalidate the pointer that getenv returned.
    const std::string savedHome = home ? home : "";
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    ReleaseStandardUserDefaults();
    UserDefaults& store = GetStandardUserDefaults();
    EXPECT_TRUE(store.GetPath().empty());
    store.SetInteger("k", 1, "A");
    EXPECT_EQ(1, store.Get("k").integer);
    EXPECT_FALSE(store.Synchronize());
    ReleaseStandardUserDefaults();
    if (home)
        setenv("HOME", savedHome.c_str(), 1);
}
