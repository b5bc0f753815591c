/*
 * Tests the table of game managers and the two routines that fill it from stored files. The
 * fixture registers test manager classes, starts the object system, lets the table look up its
 * types and installs a fake set of loading hooks. A test stores managers in the fake's maps and
 * calls a load routine, which asks the fake for the object at each local id; the test then looks
 * at the table, the returned text and the calls the fake recorded. Table and hooks are global, so
 * teardown resets both before the object system shuts down.
 */
#include "ObjectModelFixture.h"

#include <map>

#include "Runtime/BaseClasses/GameManager.h"

namespace
{
// Concrete managers under the names of the table's entries.
#define TEST_MANAGER(ClassName, Base, ID)                                                          \
    class Test##ClassName : public Base                                                        \
    {                                                                                          \
        DECLARE_OBJECT_CLASS(Test##ClassName, Base)                                            \
    public:                                                                                    \
        Test##ClassName(MemLabelId label, ObjectCreationMode mode) : Base(label, mode) {}      \
    };                                                                                         \
    TypeRecord Test##ClassName::s_TypeRecord;                                                  \
    void Test##ClassName::RegisterClass()                                                      \
    {                                                                                          \
        GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<Test##ClassName>(#ClassName, "", ID, 0)); \
    }

// The C++ class carries a Test prefix, but the macro registers it under the bare first argument.
// TestPlayerSettings is thus known as "PlayerSettings" with id 129, which is what lets a table
// entry of that name find it.
TEST_MANAGER(PlayerSettings, GlobalGameManager, 129)
TEST_MANAGER(InputManager, GlobalGameManager, 13)
TEST_MANAGER(BuildSettings, GlobalGameManager, 141)
TEST_MANAGER(GraphicsSettings, GlobalGameManager, 30)
TEST_MANAGER(QualitySettings, GlobalGameManager, 47)
TEST_MANAGER(RuntimeInitializeOnLoadManager, GlobalGameManager, 300)
TEST_MANAGER(RenderSettings, LevelGameManager, 104)

class PreloadData : public Object
{
    DECLARE_OBJECT_CLASS(PreloadData, Object)
public:
    PreloadData(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
    dynamic_array<int32_t> assets;
};
TypeRecord PreloadData::s_TypeRecord;
void PreloadData::RegisterClass() { GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<PreloadData>("PreloadData", "", 150, 0)); }

// A global managers file as a map from local id to live object.
class FakeLoading : public IManagerLoadingHooks
{
public:
    // Keys are local ids, which are the table index plus one; values are instance ids.
    std::map<int64_t, int32_t> managersFile;
    std::map<int64_t, int32_t> preloadFile;
    // Holds the ids of the latest call, since assign replaces what an earlier call left.
    std::vector<int32_t> loadedIDs;
    // Zero lets the loading step succeed; a test sets another value to make it fail.
    int loadFileResult = 0;
    int loadFileCalls = 0;

    // Any path other than "preload" reads the managers file. An id that is not in the map gives 0,
    // which the loaders treat as a missing object.
    int32_t GetInstanceIDFromPathAndLocalID(const core::string& path, int64_t localID) override
    {
        auto& file = path == core::string("preload") ? preloadFile : managersFile;
        auto it = file.find(localID);
        return it != file.end() ? it->second : 0;
    }
    // The cast is unchecked, so whatever a test puts into preloadFile has to be a PreloadData.
    bool GetPreloadAssetInstanceIDs(Object& preload, dynamic_array<int32_t>& out) override
    {
        out = static_cast<PreloadData&>(preload).assets;
        return true;
    }
    void LoadObjectsByInstanceID(int32_t* ids, int count) override { loadedIDs.assign(ids, ids + count); }
    int LoadFileCompletely(const core::string&) override
    {
        ++loadFileCalls;
        return loadFileResult;
    }
};

class GameManagerTest : public ObjectModelTest
{
protected:
    // The classes have to be registered before InitGameManagerTypes, which matches table entries
    // with registered types. An entry whose class is not registered here keeps a null type.
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        RegisterGameManagerClasses();
        TestPlayerSettings::RegisterClass();
        TestInputManager::RegisterClass();
        TestBuildSettings::RegisterClass();
        TestGraphicsSettings::RegisterClass();
        TestQualitySettings::RegisterClass();
        TestRuntimeInitializeOnLoadManager::RegisterClass();
        TestRenderSettings::RegisterClass();
        PreloadData::RegisterClass();
        Start();
        InitGameManagerTypes();
        SetManagerLoadingHooks(&m_Loading);
    }
    // The hooks point into this fixture, so they are taken out before it goes away. Emptying the
    // entries keeps a manager of one test from showing up in the next.
    void TearDown() override
    {
        SetManagerLoadingHooks(nullptr);
        for (int i = 0; i < kManagerCount; ++i)
            SetGameManager(i, nullptr);
        ObjectModelTest::TearDown();
    }
    // The id argument of 0 leaves the choice of an instance id to Produce; Store reads it back
    // afterwards.
    template<class T>
    T* Make()
    {
        return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    }
    // Puts a manager of class T at local id index + 1 of the managers file.
    template<class T>
    T* Store(int index)
    {
        // Storing again at the same index replaces the earlier id. The failure test uses this to
        // put a wrong object at local id 10 + 1 = 11.
        T* manager = Make<T>();
        m_Loading.managersFile[index + 1] = manager->GetInstanceID();
        return manager;
    }
    void StoreStartupManagers()
    {
        Store<TestPlayerSettings>(kPlayerSettings);
        Store<TestInputManager>(kInputManager);
        Store<TestBuildSettings>(kBuildSettings);
        Store<TestGraphicsSettings>(kGraphicsSettings);
        Store<TestQualitySettings>(kQualitySettings);
        Store<TestRuntimeInitializeOnLoadManager>(kRuntimeInitializeOnLoadManager);
    }

    FakeLoading m_Loading;
};
}

TEST_F(GameManagerTest, TableEntriesAndTypes)
{
    EXPECT_EQ(TypeOf<TestBuildSettings>(), GetGameManagerTable().types[kBuildSettings]);
    // The fixture registers no class for this entry, so it has neither a type nor a manager.
    EXPECT_EQ(nullptr, GetGameManagerTable().types[kVelmoAnalyticsManager]);
    EXPECT_EQ(nullptr, GetGameManager(kVelmoAnalyticsManager));
    EXPECT_FALSE(IsGameManagerLoaded(kVelmoAnalyticsManager));
    // Both ends of the range are tried: -1 is below it, and kManagerCount is the first index past
    // the end.
    EXPECT_EQ(nullptr, GetGameManager(-1));
    EXPECT_EQ(nullptr, GetGameManager(kManagerCount));
    EXPECT_TRUE(IsInPlayMode());

    TestRenderSettings* render = Make<TestRenderSettings>();
    SetGameManager(kRenderSettings, render);
    EXPECT_TRUE(IsGameManagerLoaded(kRenderSettings));
    EXPECT_EQ(render, GetGameManagerByIndex(kRenderSettings));
    // The name is the registered class name, without the Test prefix of the C++ class.
    EXPECT_STREQ("RenderSettings", render->GetName());
    EXPECT_TRUE(render->VirtualSlot24());
}

// One manager sits in two entries here. If destruction stopped at the first match, the second
// entry would keep a dangling pointer.
TEST_F(GameManagerTest, DestroyingAManagerClearsEveryEntryHoldingIt)
{
    TestQualitySettings* quality = Make<TestQualitySettings>();
    SetGameManager(kQualitySettings, quality);
    SetGameManager(kPhysicsManager, quality);
    DestroyObject(quality);
    EXPECT_EQ(nullptr, GetGameManager(kQualitySettings));
    EXPECT_EQ(nullptr, GetGameManager(kPhysicsManager));
}

TEST_F(GameManagerTest, LoadWithoutGraphicsStoresTheSixStartupManagers)
{
    StoreStartupManagers();
    // Success is an empty text; a failure returns the message to show.
    EXPECT_EQ(core::string(), LoadGlobalManagersWithoutGraphics(core::string("globalgamemanagers")));
    for (int index : { kPlayerSettings, kInputManager, kBuildSettings, kGraphicsSettings, kQualitySettings, kRuntimeInitializeOnLoadManager })
    {
        ASSERT_NE(nullptr, GetGameManager(index)) << index;
        // Comparing names per index shows that each object came from its own local id and not from
        // a neighbour's.
        EXPECT_STREQ(GetGameManagerClassName(index), GetGameManager(index)->GetType()->className);
    }
}

TEST_F(GameManagerTest, LoadWithoutGraphicsFailures)
{
    StoreStartupManagers();
    // The object at local id 11 is not a BuildSettings.
    TestQualitySettings* wrong = Store<TestQualitySettings>(kBuildSettings);
    core::string result = LoadGlobalManagersWithoutGraphics(core::string("globalgamemanagers"));
    EXPECT_EQ(core::string("Failed to load BuildSettings (internal index #10).\r\nMost likely data file is corrupted, or built with mismatching\r\neditor and platform support versions."), result);
    EXPECT_EQ(wrong, GetGameManager(kBuildSettings)); // stored anyway

    // A missing object clears the entry.
    m_Loading.managersFile.erase(kInputManager + 1);
    // The wrong object is still at local id 11 during this second load, so the test searches the
    // text for the InputManager part instead of comparing the whole.
    result = LoadGlobalManagersWithoutGraphics(core::string("globalgamemanagers"));
    EXPECT_NE(core::string::npos, result.find("InputManager (internal index #1)"));
    // The first load had filled this entry, so null here means it was cleared and not merely left
    // alone.
    EXPECT_EQ(nullptr, GetGameManager(kInputManager));
}

TEST_F(GameManagerTest, LoadWithGraphicsNeedsThePreloadData)
{
    StoreStartupManagers();
    // preloadFile is still empty, so the lookup of the preload object gives 0 and the load ends
    // with this message.
    EXPECT_EQ(core::string("PreloadData is missing. It should always be there."),
              LoadGlobalManagersWithGraphics(core::string("globalgamemanagers"), core::string("preload"), 0));
    EXPECT_EQ(nullptr, GetGameManager(kPlayerSettings)); // mask 0 loads nothing

    PreloadData* preload = Make<PreloadData>();
    preload->assets = { 5, 7, 9 };
    m_Loading.preloadFile[1] = preload->GetInstanceID();
    // Bit n of the mask selects table entry n. The analytics bit names an entry without type or
    // stored object, and the load still succeeds.
    EXPECT_EQ(core::string(), LoadGlobalManagersWithGraphics(core::string("globalgamemanagers"), core::string("preload"),
                                                              (1 << kPlayerSettings) | (1 << kVelmoAnalyticsManager)));
    EXPECT_NE(nullptr, GetGameManager(kPlayerSettings));
    EXPECT_EQ(nullptr, GetGameManager(kInputManager));
    EXPECT_EQ((std::vector<int32_t>{ 5, 7, 9 }), m_Loading.loadedIDs);
    // Two loads have run but the file was loaded once: the first one returned before reaching that
    // step.
    EXPECT_EQ(1, m_Loading.loadFileCalls);

    // The preload data is still in place, so this failure comes from the file loading step alone.
    m_Loading.loadFileResult = 3;
    EXPECT_EQ(core::string("PlayerInitEngineGraphics: Loading game manager assets failed"),
              LoadGlobalManagersWithGraphics(core::string("globalgamemanagers"), core::string("preload"), 0));
}
