/*
 * Checks that scene paths turn into level names and lookups, and that a settings record survives
 * being written to memory and read into a second object. Scene lists go through a fixture helper
 * that also runs the awake step which fills the level names. The record tests read the bytes back
 * plainly or guided by a type tree; one of them edits the bytes by hand first, and the death test
 * expects the read itself to end the process.
 */
#include "tests/Settings/SettingsTestSupport.h"

#include "Runtime/Settings/BuildSettings.h"

class BuildSettingsTest : public SettingsTest
{
protected:
    // Only scenes is filled by hand; levels comes from AwakeAfterLoad, so that call has to follow
    // the last path added.
    BuildSettings* MakeWithScenes(std::initializer_list<const char*> paths)
    {
        BuildSettings* b = Make<BuildSettings>();
        for (const char* p : paths)
            b->scenes.push_back(core::string(p));
        b->AwakeAfterLoad(kDidLoadFromDisk);
        return b;
    }
};

TEST_F(BuildSettingsTest, LevelNamesAndSceneLookup)
{
    BuildSettings* b = MakeWithScenes({ "Assets/A.velmo", "Assets/Sub/B.velmo", "Assets/Other/B.velmo" });
    ASSERT_EQ(3u, b->levels.size());
    EXPECT_EQ(core::string("level0"), b->levels[0]);
    EXPECT_EQ(core::string("level1"), b->levels[1]);

    struct Case
    {
        const char* name;
        int index;
    };
    // A bare b matches without regard to case and gives 1, the earlier of the two B scenes;
    // Other/B holds enough of the path to reach 2. A full path may carry its extension, but the
    // partial Sub/B.velmo may not and gives -1.
    const Case cases[] = {
        { "b", 1 }, { "Sub/B", 1 }, { "assets/sub/b.velmo", 1 }, { "Other/B", 2 },
        { "Sub/B.velmo", -1 }, { "C", -1 }, { "", -1 }, { "A", 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.index, b->FindSceneIndex(c.name)) << c.name;

    EXPECT_EQ(core::string("Assets/Sub/B.velmo"), b->GetScenePathAt(1));
    // Three scenes make 0 to 2 the valid indices, so -1 and 3 are the nearest misses on either
    // side.
    EXPECT_TRUE(b->GetScenePathAt(-1).empty());
    EXPECT_TRUE(b->GetScenePathAt(3).empty());
    // A failed lookup is an ordinary answer: none of the misses above may leave a log entry.
    EXPECT_EQ(0u, LogCapture::Entries().size());

    BuildSettings* empty = MakeWithScenes({});
    EXPECT_TRUE(empty->levels.empty());
}

TEST_F(BuildSettingsTest, PathHelpers)
{
    struct Prefix
    {
        const char* path;
        const char* prefix;
        bool expected;
    };
    // A match has to end at a folder boundary: AssetsX/y starts with the letters of Assets but
    // lies in another folder. A path shorter than its prefix fails too, as Assets does against
    // Assets/.
    const Prefix prefixes[] = {
        { "assets/x", "Assets/", true }, { "AssetsX/y", "Assets", false }, { "Assets", "Assets/", false },
        { "Assets/y", "Assets", true }, { "Assets", "Assets", true }, { "x", "", true },
    };
    for (const Prefix& c : prefixes)
        EXPECT_EQ(c.expected, StartsWithPathIgnoreCase(c.path, c.prefix)) << c.path << " " << c.prefix;

    EXPECT_EQ(core::string("Assets/Scenes/Main.velmo"), ToScenePath("Scenes/Main"));
    // Folder and extension are both present, the latter in capitals, so nothing is added and the
    // spelling is kept.
    EXPECT_EQ(core::string("Assets/Main.VELMO"), ToScenePath("Assets/Main.VELMO"));
    EXPECT_EQ(core::string("Scenes/Main"), ShortScenePath("Assets/Scenes/Main.velmo"));
    EXPECT_EQ(core::string("Other/Main"), ShortScenePath("Other/Main.velmo"));
}

TEST_F(BuildSettingsTest, RecordRoundTripsAndSortsClassHashes)
{
    BuildSettings* b = MakeWithScenes({ "Assets/A.velmo", "Assets/B.velmo" });
    b->m_Version = "3042.7.5f2";
    b->m_AuthToken = "token";
    b->buildGUID = GUID(9, 8, 7, 6);
    b->usesOnMouseEvents = false;
    b->enabledVRDevices.push_back(core::string("None"));
    b->m_GraphicsAPIs.push_back(11);
    b->m_GraphicsAPIs.push_back(8);
    RuntimeClassHash unknown;
    unknown.type = nullptr;
    unknown.hash = Hash128(5, 5);
    RuntimeClassHash build;
    build.type = TypeOf<BuildSettings>();
    build.hash = Hash128(2, 1);
    RuntimeClassHash player;
    player.type = TypeOf<BuildSettings>();
    player.hash = Hash128(1, 9);
    // The larger hash of the shared type goes in first and the null type sits in the middle, so
    // the order checked below has to come from sorting.
    b->runtimeClassHashes.push_back(build);
    b->runtimeClassHashes.push_back(unknown);
    b->runtimeClassHashes.push_back(player);
    ScriptHash script;
    script.first = Hash128(3, 4);
    script.second = Hash128(5, 6);
    b->scriptHashes.push_back(script);

    TypeTree tree;
    dynamic_array<UInt8> data(kMemTempAlloc);
    // One write serves both passes: pass 0 reads the bytes with the plain reader, pass 1 reads the
    // same bytes guided by the tree.
    WriteWithTypeTree(*b, b->GetType()->className, tree, data);
    for (int pass = 0; pass < 2; ++pass)
    {
        BuildSettings* copy = Make<BuildSettings>();
        if (pass == 0)
            ReadObject(data, *copy);
        else
            ReadThroughTypeTree(tree, data, *copy);
        copy->AwakeAfterLoad(kDidLoadFromDisk);
        ASSERT_EQ(2u, copy->scenes.size());
        EXPECT_EQ(core::string("level1"), copy->levels[1]);
        EXPECT_EQ(core::string("token"), copy->m_AuthToken);
        EXPECT_TRUE(copy->buildGUID == GUID(9, 8, 7, 6));
        EXPECT_FALSE(copy->usesOnMouseEvents);
        EXPECT_TRUE(copy->hasShadows);
        ASSERT_EQ(2u, copy->m_GraphicsAPIs.size());
        EXPECT_EQ(8, copy->m_GraphicsAPIs[1]);
        ASSERT_EQ(3u, copy->runtimeClassHashes.size());
        // Sorted by class record, equal records by hash.
        EXPECT_EQ(nullptr, copy->runtimeClassHashes[0].type);
        EXPECT_TRUE(copy->runtimeClassHashes[1].hash == Hash128(1, 9));
        EXPECT_TRUE(copy->runtimeClassHashes[2].hash == Hash128(2, 1));
        EXPECT_EQ(TypeOf<BuildSettings>(), copy->runtimeClassHashes[2].type);
        ASSERT_EQ(1u, copy->scriptHashes.size());
        EXPECT_TRUE(copy->scriptHashes[0].second == Hash128(5, 6));
    }
}

TEST_F(BuildSettingsTest, UnknownClassIdsKeepTheirEntryWithAPlaceholder)
{
    BuildSettings* b = Make<BuildSettings>();
    b->m_Version = "5.0.0a1";
    // Nothing was added to either map or to the API list, so the record ends in three zero counts
    // of 4 bytes and the class map count starts 12 bytes before the end.
    dynamic_array<UInt8> data = WriteObject(*b);
    // Patch the map count and add one entry {class id 77777, hash} before
    // the script map: rebuild the stream by hand from the written prefix.
    const size_t mapsAt = data.size() - 4 - 4 - 4; // class map count, script map count, API count
    dynamic_array<UInt8> patched(kMemTempAlloc);
    patched.assign(data.begin(), data.begin() + mapsAt);
    const SInt32 one = 1, id = 77777;
    const UInt8* p = reinterpret_cast<const UInt8*>(&one);
    patched.insert(patched.end(), p, p + 4);
    p = reinterpret_cast<const UInt8*>(&id);
    patched.insert(patched.end(), p, p + 4);
    for (int i = 0; i < 16; ++i)
        patched.push_back(static_cast<UInt8>(i));
    // Skips the old zero count, which the 1 above replaces, and keeps the other two. A record of N
    // bytes becomes (N - 12) + 4 + 4 + 16 + 8 = N + 20.
    patched.insert(patched.end(), data.begin() + mapsAt + 4, data.end());

    BuildSettings* copy = Make<BuildSettings>();
    ReadObject(patched, *copy);
    ASSERT_EQ(1u, copy->runtimeClassHashes.size());
    // The entry gets a type object even for an id no class has registered, and that object is what
    // preserves the number.
    ASSERT_NE(nullptr, copy->runtimeClassHashes[0].type);
    EXPECT_EQ(77777, copy->runtimeClassHashes[0].type->persistentTypeID);
}

using BuildSettingsDeathTest = BuildSettingsTest;

TEST_F(BuildSettingsDeathTest, OlderWriterEndsTheProcess)
{
    // In this style GoogleTest runs the test binary again for the child process, so the lines
    // ahead of the death statement are executed there as well.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char* version : { "4.9.9f1", "1.6.0" })
    {
        BuildSettings* b = Make<BuildSettings>();
        b->m_Version = version;
        dynamic_array<UInt8> data = WriteObject(*b);
        BuildSettings* copy = Make<BuildSettings>();
        EXPECT_EXIT(ReadObject(data, *copy), ::testing::ExitedWithCode(1), "");
    }
    // The oldest accepted version passes.
    BuildSettings* b = Make<BuildSettings>();
    b->m_Version = "5.0.0a1";
    dynamic_array<UInt8> data = WriteObject(*b);
    BuildSettings* copy = Make<BuildSettings>();
    ReadObject(data, *copy);
    EXPECT_EQ(core::string("5.0.0a1"), copy->m_Version);
}
