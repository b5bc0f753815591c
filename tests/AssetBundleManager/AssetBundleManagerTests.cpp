/*
 * Checks how registered asset bundles answer questions: which asset a path names, which objects
 * must be preloaded with others and in what order, which archive files hold a scene, and which
 * instance ids the loaded bundles refer to. Bundles are filled by hand and added to a manager, and
 * the functions under test then search that manager. Small archives are written to disk only for
 * the scene tests, where mount names and nodes shape the resulting paths. Object locations come
 * from a replaceable function, so sorting can be tested without real serialized files.
 */
#include <gtest/gtest.h>

#include <map>

#include "Runtime/AssetBundleManager/AssetBundle.h"
#include "Runtime/AssetBundleManager/AssetBundleManager.h"
#include "Runtime/AssetBundles/ArchiveStorageReader.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "tests/AssetBundles/ArchiveTestSupport.h"
#include "tests/Support/LogCapture.h"

using namespace testsupport;

namespace
{
// Gives gtest a standard container that it can compare and print on failure.
std::vector<int32_t> ToVector(const dynamic_array<int32_t>& a) { return std::vector<int32_t>(a.begin(), a.end()); }

dynamic_array<int32_t> Ids(std::initializer_list<int32_t> ids)
{
    dynamic_array<int32_t> out;
    for (int32_t id : ids)
        out.push_back(id);
    return out;
}

// Start-up and shutdown mirror each other: the runtime initializations run before the file system
// is created, and the cleanup runs after it is destroyed.
class AssetBundleManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ExecuteInitializations();
        CreateFileSystem();
    }
    void TearDown() override
    {
        // Cleared here rather than in the test that sets it, so it is reset even when a fatal
        // assertion ends that test early.
        SetInstanceIDLocationsFunction(nullptr);
        DestroyFileSystem();
        ExecuteCleanup();
    }

    // An archive reader over a small archive with the given node paths.
    ArchiveStorageReader* MakeReader(const char* mountName, std::vector<TestNode> nodes)
    {
        CurrentArchiveSpec spec;
        spec.payload = MakePayload(256);
        spec.nodes = nodes;
        std::string path = m_Folder / (std::string(mountName) + ".bundle");
        EXPECT_TRUE(WriteWholeFile(path, BuildCurrentArchive(spec).bytes));
        ArchiveStorageReader* reader = VELMO_NEW(ArchiveStorageReader, kMemFile, kMemFile);
        EXPECT_EQ(reader->ReadHeader(path.c_str(), 0, true), kArchiveReadOk);
        // The mount name given here is what appears after "archive:/" in the expected scene paths.
        // It is independent of the bundle's own name.
        reader->SetMountName(core::string(mountName));
        return reader;
    }

    // A bundle holding the scenes at those paths in an archive of that mount
    // name and those nodes.
    void FillSceneBundle(AssetBundle& bundle, const char* name, bool keepCase, std::vector<const char*> scenePaths,
                         const char* mountName, std::vector<TestNode> nodes)
    {
        bundle.SetBundleName(core::string(name));
        // Has to precede the entries, because a path is put into its stored spelling when it is
        // added. Switched on later, it would find paths already in lower case.
        bundle.SetPathsKeepCase(keepCase);
        for (const char* path : scenePaths)
            bundle.AddContainerEntry(core::string(path), AssetBundleAssetInfo());
        ArchiveStorageReader* reader = MakeReader(mountName, nodes);
        bundle.SetArchiveReader(reader);
        // Gives up this function's own reference; the bundle keeps using the reader after the
        // call.
        reader->Release();
    }

    static void AddPreload(AssetBundle& bundle, int32_t id, std::initializer_list<int32_t> preload)
    {
        dynamic_array<int32_t>& table = bundle.GetPreloadTable();
        // The range starts at the current end of the table, so it must be set before the ids are
        // appended. After {1, 2, 3}, the next range starts at 3. An empty list still records a
        // range, of length 0.
        bundle.SetPreloadRange(id, static_cast<int32_t>(table.size()), static_cast<int32_t>(preload.size()));
        for (int32_t p : preload)
            table.push_back(p);
    }

    TempFolder m_Folder;
};

TEST_F(AssetBundleManagerTest, PathRangeLooksUpFullPathThenFileNameThenName)
{
    AssetBundle bundle;
    AssetBundleAssetInfo grass;
    grass.assetInstanceID = 7;
    AssetBundleAssetInfo rock;
    rock.assetInstanceID = 8;
    bundle.AddContainerEntry(core::string("Textures/Grass.png"), grass);
    // Backslashes and upper-case letters are evened out on storing, and again on lookup, so both
    // sides meet as "textures/rock.png".
    bundle.AddContainerEntry(core::string("Textures\\Rock.PNG"), rock);
    EXPECT_EQ(bundle.GetPathContainer().begin()->first, core::string("textures/grass.png"));

    struct Case
    {
        const char* path;
        int32_t found; // 0: nothing
    };
    // A bare name matches with or without its extension, but whatever part is given must be right:
    // "other/grass" names the wrong folder and "grass.jpg" the wrong extension. An empty path
    // finds nothing.
    const Case cases[] = {
        {"Textures\\Grass.png", 7}, {"textures/grass.png", 7}, {"grass", 7},      {"GRASS.PNG", 7},
        {"textures/rock.png", 8},   {"rock", 8},               {"other/grass", 0}, {"grass.jpg", 0},
        {"", 0},
    };
    for (const Case& c : cases)
    {
        AssetBundle::AssetRange range = bundle.GetPathRange(core::string(c.path));
        // An empty range, with both ends equal, is how a failed lookup is reported.
        if (c.found == 0)
            EXPECT_TRUE(range.first == range.second) << c.path;
        else
        {
            ASSERT_TRUE(range.first != range.second) << c.path;
            EXPECT_EQ(range.first->second.assetInstanceID, c.found) << c.path;
        }
    }

    // A bundle that keeps letter case matches only the stored spelling.
    AssetBundle keepCase;
    keepCase.SetPathsKeepCase(true);
    keepCase.AddContainerEntry(core::string("Assets/Scenes/Level1.velmo"), grass);
    // Keeping letter case does not switch off the slash conversion: the query with backslashes
    // still finds the entry.
    AssetBundle::AssetRange exact = keepCase.GetPathRange(core::string("Assets\\Scenes\\Level1.velmo"));
    EXPECT_TRUE(exact.first != exact.second);
    AssetBundle::AssetRange lower = keepCase.GetPathRange(core::string("assets/scenes/level1.velmo"));
    EXPECT_TRUE(lower.first == lower.second);
}

TEST_F(AssetBundleManagerTest, PreloadDataAppendsTheRangeAndRefusesRangesOutsideTheTable)
{
    AssetBundle bundle;
    bundle.SetBundleName(core::string("b"));
    AddPreload(bundle, 10, {1, 2, 3});
    AddPreload(bundle, 11, {});
    // The 99 that is already there shows that ids are appended and the list is not cleared first.
    dynamic_array<int32_t> out = Ids({99});
    EXPECT_TRUE(bundle.GetPreloadData(10, out));
    EXPECT_EQ(ToVector(out), (std::vector<int32_t>{99, 1, 2, 3}));
    // A recorded but empty range succeeds and adds nothing, while an id without a range, such as
    // 12, gives false.
    EXPECT_TRUE(bundle.GetPreloadData(11, out));
    EXPECT_FALSE(bundle.GetPreloadData(12, out));

    LogCapture::Scope log;
    // The table holds three ids. The ranges run past its end (2 + 5 = 7), start below 0, have a
    // negative length, and have a start and length whose sum does not fit in 32 bits, so a plain
    // signed addition could not detect it.
    const int32_t bad[][2] = {{2, 5}, {-1, 1}, {0, -1}, {0x7FFFFFFF, 0x7FFFFFFF}};
    for (const auto& range : bad)
    {
        bundle.SetPreloadRange(13, range[0], range[1]);
        EXPECT_FALSE(bundle.GetPreloadData(13, out));
    }
    // Still 99, 1, 2, 3: a refused range adds nothing, not even the part that lies inside the
    // table.
    EXPECT_EQ(out.size(), 4u);
    EXPECT_EQ(LogCapture::Count("outside its preload table"), 4);
}

TEST_F(AssetBundleManagerTest, DependencyWalkFollowsBundlesOnceAndSkipsLoadedObjects)
{
    AssetBundleManager manager;
    AssetBundle a, b;
    a.SetBundleName(core::string("a"));
    b.SetBundleName(core::string("b"));
    a.GetDependencies().push_back(core::string("b"));
    b.GetDependencies().push_back(core::string("a")); // a cycle
    // From 1, bundle a leads to 2 and 3. The data for 2 is in b and brings 4, whose data is back
    // in a and brings 5. The ids 1 and 2 come up again on the way and must not be added twice, or
    // the walk would not end.
    AddPreload(a, 1, {2, 3});
    AddPreload(b, 2, {1, 4});
    AddPreload(a, 4, {5, 2});
    AddPreload(a, 3, {6}); // 3 is loaded: its preload data is not followed
    ASSERT_TRUE(manager.AddBundle(&a));
    ASSERT_TRUE(manager.AddBundle(&b));
    {
        LogCapture::Scope log;
        EXPECT_FALSE(manager.AddBundle(&a));
        EXPECT_TRUE(LogCapture::Contains("already registered"));
    }

    // Registered by hand under id 3, which is what marks that id as loaded for the walk. The id
    // itself stays in the result, but 6 must not appear.
    Object* loaded = VELMO_NEW(Object, kMemBaseObject, kMemBaseObject, kCreateObjectDefault);
    loaded->SetInstanceID(3);
    Object::RegisterInstanceID(loaded);

    dynamic_array<int32_t> ids = Ids({1});
    CollectPreloadDependencies(manager, &a, &a.GetDependencies(), ids, kPreloadAllInFileOrder, false);
    EXPECT_EQ(ToVector(ids), (std::vector<int32_t>{1, 2, 3, 4, 5}));

    // Starting without a bundle, the names lead to the bundle that has it.
    dynamic_array<int32_t> fromNames = Ids({2});
    // An unknown name is passed over. Then b supplies 1 and 4 for the id 2, and its dependency a
    // supplies 3 and 5. The result still comes out ascending, because ids without a known location
    // are ordered by id.
    dynamic_array<core::string> names;
    names.push_back(core::string("missing"));
    names.push_back(core::string("b"));
    // The closing `true` goes together with this read lock, which the caller holds around the
    // call. The other calls pass `false` and take no lock beforehand.
    manager.GetLock().ReadLock();
    CollectPreloadDependencies(manager, nullptr, &names, fromNames, kPreloadAllInFileOrder, true);
    manager.GetLock().ReadUnlock();
    EXPECT_EQ(ToVector(fromNames), (std::vector<int32_t>{1, 2, 3, 4, 5}));

    // Nothing happens for a bundle that keeps letter case.
    a.SetPathsKeepCase(true);
    // Deliberately out of order, so that sorting would show as well as added ids.
    dynamic_array<int32_t> untouched = Ids({4, 1});
    CollectPreloadDependencies(manager, &a, &a.GetDependencies(), untouched, kPreloadAllInFileOrder, false);
    EXPECT_EQ(ToVector(untouched), (std::vector<int32_t>{4, 1}));

    // The name "b" stays in a's dependency list but no longer leads to a bundle, so the data for 2
    // is not found and 4 and 5 are never reached.
    manager.RemoveBundle(&b);
    a.SetPathsKeepCase(false);
    dynamic_array<int32_t> withoutB = Ids({1});
    CollectPreloadDependencies(manager, &a, &a.GetDependencies(), withoutB, kPreloadAllInFileOrder, false);
    EXPECT_EQ(ToVector(withoutB), (std::vector<int32_t>{1, 2, 3}));

    DestroyObject(loaded);
}

// Filled in by hand, so that the sort can tell placeholder types from regular ones without any
// object of either type.
TypeRecord s_PlaceholderType = {nullptr, nullptr, "[UNREGISTERED]", "", "Core", 9999, -1, kInvalidTypeIndex, 0, false, false, false, false, nullptr, 0};
TypeRecord s_RegularType = {nullptr, nullptr, "Texture", "", "Core", 28, 8, kInvalidTypeIndex, 0, false, false, false, false, nullptr, 0};

struct StoredLocation
{
    const TypeRecord* type;
    ObjectFileLocation location;
};
// File-level because the location function is a plain function pointer and receives nothing but
// ids and output arrays.
std::map<int32_t, StoredLocation> s_Locations;

// Appends exactly one type and one location per id, in the order of the ids, so the arrays stay
// parallel. An unknown id gets a null type and file index -1 rather than being skipped, which
// would shift the entries after it.
void TestLocations(const int32_t* ids, size_t count, dynamic_array<const TypeRecord*>& types, dynamic_array<ObjectFileLocation>& locations)
{
    for (size_t i = 0; i < count; ++i)
    {
        auto it = s_Locations.find(ids[i]);
        types.push_back(it != s_Locations.end() ? it->second.type : nullptr);
        locations.push_back(it != s_Locations.end() ? it->second.location : ObjectFileLocation{-1, 0});
    }
}

TEST_F(AssetBundleManagerTest, FileOrderSortPutsPlaceholdersFirstThenFileAndLocalIdentifier)
{
    AssetBundleManager manager;
    SetInstanceIDLocationsFunction(&TestLocations);
    s_Locations = {
        {5, {&s_RegularType, {1, 10}}},
        {3, {&s_RegularType, {0, 20}}},
        {9, {&s_RegularType, {1, 2}}},
    };
    dynamic_array<int32_t> ids = Ids({5, 3, 9});
    CollectPreloadDependencies(manager, nullptr, nullptr, ids, kPreloadAllInFileOrder, false);
    // The file index decides first: 3 is in file 0. In file 1, 9 with local identifier 2 comes
    // before 5 with 10, although its instance id is larger.
    EXPECT_EQ(ToVector(ids), (std::vector<int32_t>{3, 9, 5}));

    s_Locations[7] = {&s_PlaceholderType, {2, 1}};
    s_Locations[8] = {&s_PlaceholderType, {0, 5}};
    dynamic_array<int32_t> mixed = Ids({5, 7, 3, 8, 9, 11});
    CollectPreloadDependencies(manager, nullptr, nullptr, mixed, kPreloadAllInFileOrder, false);
    // Placeholders lead in file order, 8 from file 0 and 7 from file 2. Among the others 11 comes
    // first, since its file index is -1.
    EXPECT_EQ(ToVector(mixed), (std::vector<int32_t>{8, 7, 11, 3, 9, 5}));

    dynamic_array<int32_t> placeholders = Ids({5, 7, 3, 8, 9, 11});
    CollectPreloadDependencies(manager, nullptr, nullptr, placeholders, kPreloadOnlyPlaceholderTypes, false);
    // This mode drops the other ids but still sorts what is left. An unknown type, as for 11, does
    // not count as a placeholder.
    EXPECT_EQ(ToVector(placeholders), (std::vector<int32_t>{8, 7}));
}

TEST_F(AssetBundleManagerTest, SceneArchivePaths)
{
    AssetBundleManager manager;
    AssetBundle scenes;
    FillSceneBundle(scenes, "scenes", true, {"Assets/Scenes/Level1.velmo", "Assets/Scenes/Menu.velmo", "Assets/Scenes/lowly.velmo"},
                    "CAB-scenes", {{"BuildPlayer-Level1", 0, 128, 4}});
    // Menu gets an explicit scene-file entry, whereas Level1 has none and takes its file name from
    // the archive's node. Both ways are thus covered within one bundle.
    scenes.SetSceneFileName(core::string("Assets/Scenes/Menu.velmo"), core::string("BuildPlayer-Menu"));
    ASSERT_TRUE(manager.AddBundle(&scenes));
    // A bundle that lower-cases its paths answers every spelling.
    AssetBundle lower;
    FillSceneBundle(lower, "lower", false, {"Assets/Scenes/Forest.velmo", "Assets/Scenes/Cave.velmo"}, "CAB-lower",
                    {{"BuildPlayer-Forest", 0, 128, 4}});
    lower.SetSceneFileName(core::string("Assets/Scenes/Cave.velmo"), core::string("BuildPlayer-Cave"));
    ASSERT_TRUE(manager.AddBundle(&lower));

    struct Case
    {
        const char* query;
        bool found;
        const char* scenePath;
        const char* sceneFile;
        const char* shared;
    };
    // A query may omit the leading "Assets/" and the extension, or be just the scene's name. The
    // scene path handed back is the stored spelling, not the one asked for, hence the lower-case
    // results for Forest and Cave. In the bundle that keeps case, "Lowly" does not find "lowly".
    const Case cases[] = {
        {"Assets/Scenes/Level1.velmo", true, "Assets/Scenes/Level1.velmo", "archive:/CAB-scenes/BuildPlayer-Level1",
         "archive:/CAB-scenes/BuildPlayer-Level1.sharedAssets"},
        {"Scenes/Level1", true, "Assets/Scenes/Level1.velmo", "archive:/CAB-scenes/BuildPlayer-Level1",
         "archive:/CAB-scenes/BuildPlayer-Level1.sharedAssets"},
        {"Level1", true, "Assets/Scenes/Level1.velmo", "archive:/CAB-scenes/BuildPlayer-Level1",
         "archive:/CAB-scenes/BuildPlayer-Level1.sharedAssets"},
        // A scene-file entry names the file; the shared name is the mount
        // name without its last character.
        {"Menu", true, "Assets/Scenes/Menu.velmo", "archive:/CAB-scenes/BuildPlayer-Menu",
         "archive:/CAB-scenes/CAB-scene.sharedAssets"},
        {"Scenes/Missing", false, "unchanged", "unchanged", "unchanged"},
        {"Missing", false, "unchanged", "unchanged", "unchanged"},
        {"Assets/Scenes/level1.velmo", false, "unchanged", "unchanged", "unchanged"},
        {"Assets/Scenes/Lowly.velmo", false, "unchanged", "unchanged", "unchanged"},
        {"Lowly", false, "unchanged", "unchanged", "unchanged"},
        {"Assets/Scenes/Forest.velmo", true, "assets/scenes/forest.velmo", "archive:/CAB-lower/BuildPlayer-Forest",
         "archive:/CAB-lower/BuildPlayer-Forest.sharedAssets"},
        {"Scenes/Forest", true, "assets/scenes/forest.velmo", "archive:/CAB-lower/BuildPlayer-Forest",
         "archive:/CAB-lower/BuildPlayer-Forest.sharedAssets"},
        {"Forest", true, "assets/scenes/forest.velmo", "archive:/CAB-lower/BuildPlayer-Forest",
         "archive:/CAB-lower/BuildPlayer-Forest.sharedAssets"},
        {"Cave", true, "assets/scenes/cave.velmo", "archive:/CAB-lower/BuildPlayer-Cave", "archive:/CAB-lower/CAB-lowe.sharedAssets"},
    };
    for (const Case& c : cases)
    {
        // Marker text in the outputs shows that an unknown scene leaves the three strings
        // untouched.
        core::string scenePath("unchanged"), sceneFile("unchanged"), shared("unchanged");
        EXPECT_EQ(GetSceneArchivePaths(manager, core::string(c.query), scenePath, sceneFile, shared), c.found) << c.query;
        EXPECT_STREQ(scenePath.c_str(), c.scenePath) << c.query;
        EXPECT_STREQ(sceneFile.c_str(), c.sceneFile) << c.query;
        EXPECT_STREQ(shared.c_str(), c.shared) << c.query;
    }

    // An archive without nodes yields false although the scene is known.
    AssetBundle empty;
    FillSceneBundle(empty, "empty", true, {"Assets/Other.velmo"}, "CAB-empty", {});
    ASSERT_TRUE(manager.AddBundle(&empty));
    core::string scenePath, sceneFile, shared;
    EXPECT_FALSE(GetSceneArchivePaths(manager, core::string("Other"), scenePath, sceneFile, shared));
    // Here the failure comes after the scene was found, so the scene path has already been filled
    // in. A false result alone does not mean that the outputs are unchanged.
    EXPECT_STREQ(scenePath.c_str(), "Assets/Other.velmo");

    // A removed bundle's scenes are gone.
    manager.RemoveBundle(&scenes);
    EXPECT_FALSE(GetSceneArchivePaths(manager, core::string("Level1"), scenePath, sceneFile, shared));
}

// Stands in for a loaded bundle's record, with a loaded state that the test chooses.
class TestLoadedRecord : public LoadedAssetBundleRecord
{
public:
    explicit TestLoadedRecord(bool loaded) : m_Loaded(loaded) {}
    bool IsLoaded() const override { return m_Loaded; }
    bool m_Loaded;
};

TEST_F(AssetBundleManagerTest, ReferencedIdsOfLoadedRecordsAscendingWithoutDuplicates)
{
    // Repeated calls return the same manager, so whatever this test registers would remain there
    // for code that runs later.
    AssetBundleManager& manager = GetAssetBundleManager();
    EXPECT_EQ(&manager, &GetAssetBundleManager());
    dynamic_array<int32_t> out = Ids({100});
    CollectBundleReferencedIds(manager, out);
    EXPECT_EQ(ToVector(out), (std::vector<int32_t>{100}));

    // The id 3 occurs twice within one record, in its asset and preload lists, and 9 occurs in two
    // records. Each may be reported once. The record that is not loaded must not contribute its
    // 50.
    TestLoadedRecord first(true), second(true), gone(false);
    first.m_AssetInstanceIDs = Ids({9, 3});
    first.m_PreloadInstanceIDs = Ids({4, 3});
    second.m_AssetInstanceIDs = Ids({-2, 9});
    gone.m_AssetInstanceIDs = Ids({50});
    manager.AddLoadedRecord(&first);
    manager.AddLoadedRecord(&second);
    manager.AddLoadedRecord(&gone);
    CollectBundleReferencedIds(manager, out);
    // Only the collected ids are sorted, as signed numbers, so -2 leads them. The 100 that was in
    // the list before keeps its place in front.
    EXPECT_EQ(ToVector(out), (std::vector<int32_t>{100, -2, 3, 4, 9}));

    // The records are local variables, so the shared manager must let go of them before they are
    // destroyed at the end of the test.
    manager.RemoveLoadedRecord(&first);
    manager.RemoveLoadedRecord(&second);
    manager.RemoveLoadedRecord(&gone);
}
} // namespace
