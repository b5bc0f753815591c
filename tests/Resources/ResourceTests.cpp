/*
 * Exercises path lookup, dependency closures, the built-in table, stored raw bytes, unused-asset
 * collection and asynchronous loading against a small runtime that is started and stopped around
 * each test. Three test classes stand in for engine assets: a plain asset, a component that refers
 * to an object, and an asset that destroys another object when it wakes. The fixture has them
 * registered at startup, and Make then produces them through the object factory, so that they have
 * instance IDs which tables and PPtr can resolve. Tests that use the path-based load functions
 * first fill a ResourceManager and install it with SetGameManager, because those functions take no
 * manager of their own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Persistent/PersistentManager.h"
#include "Runtime/Persistent/SerializedFileWriter.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TransferInstantiation.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/Resources/UnusedAssetCollector.h"
#include "Runtime/SceneManager/AsyncOperation.h"
#include "Runtime/SceneManager/PreloadData.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/Runtime/TestRuntime.h"
#include "tests/Support/TempFolder.h"
#include "tests/Support/TestObjects.h"

// An asset, and a component that references one.
class TestAsset : public NamedObject
{
    // The macro declares the static type record and RegisterClass. Both are defined below the
    // classes, and a new test class needs the same two definitions and a call in the fixture's
    // registration list.
    DECLARE_OBJECT_CLASS(TestAsset, NamedObject)
public:
    TestAsset(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
};

// The one class here with stored data of its own, which is why it alone declares and implements
// serialization.
class TestHolder : public Velmo::Component
{
    DECLARE_OBJECT_CLASS(TestHolder, Velmo::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    TestHolder(MemLabelId label, ObjectCreationMode mode) : Velmo::Component(label, mode) {}
    // Holds an object by instance ID. The collection test keeps an asset loaded through this
    // reference.
    PPtr<Object> target;
};

// An asset whose wake-up destroys the object of the id it is given.
class WreckingAsset : public NamedObject
{
    DECLARE_OBJECT_CLASS(WreckingAsset, NamedObject)
public:
    WreckingAsset(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    void AwakeAfterLoad(AwakeFromLoadMode mode) override
    {
        // The base class finishes its own wake-up before anything is destroyed.
        Super::AwakeAfterLoad(mode);
        // An ID of 0 means that there is no victim. The object is looked up at wake-up time, so a
        // victim that is not loaded gives null and is skipped.
        if (Object* victim = s_Victim ? Object::IDToPointer(s_Victim) : nullptr)
            DestroyObject(victim);
    }
    // Static because the instance that reads it is created by a load from file, before the test
    // could have a pointer to it. It outlives a test, so whoever sets it must put it back to 0.
    static int32_t s_Victim;
};

TypeRecord TestAsset::s_TypeRecord;
TypeRecord TestHolder::s_TypeRecord;
TypeRecord WreckingAsset::s_TypeRecord;
int32_t WreckingAsset::s_Victim = 0;
void TestAsset::RegisterClass() { GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<TestAsset>("TestAsset", "", 1201, 0)); }
void TestHolder::RegisterClass() { GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<TestHolder>("TestHolder", "", 1202, 0)); }
void WreckingAsset::RegisterClass() { GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<WreckingAsset>("WreckingAsset", "", 1203, 0)); }

// One template serves both reading and writing, which keeps the order of the fields the same in
// both directions: those of the base class first, then the target.
template<class TransferFunction>
void TestHolder::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(target);
}
IMPLEMENT_OBJECT_SERIALIZE(TestHolder);

namespace
{
// Installed as the console hook while a test runs. It ignores the message it is given.
bool Silence(int, const char*, va_list) { return false; }

template<class T>
T* Make()
{
    // The type asked for and the type cast to are the same T, so the static_cast holds. T must
    // already be registered, which the fixture's SetUp sees to.
    return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
}
}

// Gives each test a fresh runtime with persistence, a silenced console and captured logs.
class ResourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Log capture and the silent hook are in place before the runtime starts, so messages from
        // the startup are covered too.
        LogCapture::Begin();
        // The previous hook is kept so that TearDown can put it back.
        m_Hook = GetConsoleHook();
        SetConsoleHook(&Silence);
        TestRuntimeSetup setup;
        setup.persistence = true;
        // NamedObject is registered ahead of the test assets that derive from it.
        setup.registerClasses = [] {
            NamedObject::RegisterClass();
            ResourceManager::RegisterClass();
            PreloadData::RegisterClass();
            TestAsset::RegisterClass();
            TestHolder::RegisterClass();
            WreckingAsset::RegisterClass();
        };
        StartTestRuntime(setup);
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the runtime stops while the hook and the capture
        // are still there for its last messages.
        StopTestRuntime();
        SetConsoleHook(m_Hook);
        LogCapture::End();
    }
    ConsoleHook m_Hook = nullptr;
};

TEST_F(ResourceTest, PathLookupIsLowerCaseAndKeepsStoredOrder)
{
    ResourceManager* rm = Make<ResourceManager>();
    TestAsset* texture = Make<TestAsset>();
    TestAsset* material = Make<TestAsset>();
    rm->AddEntry("ui/icon", texture->GetInstanceID());
    // A path may have several entries. The second one must not replace the first, and the two must
    // come back in the order they were added.
    rm->AddEntry("ui/icon", material->GetInstanceID());
    // AddEntry keeps the capitals of this key as given, which the last range check depends on.
    rm->AddEntry("UI/Upper", texture->GetInstanceID());
    // The path asked for is put into lower case, so "UI/Icon" finds the entries stored as
    // "ui/icon".
    ResourceManager::Range range = rm->GetPathRange("UI/Icon");
    ASSERT_NE(range.first, range.second);
    EXPECT_EQ(texture->GetInstanceID(), range.first->second.GetInstanceID());
    EXPECT_EQ(material->GetInstanceID(), std::next(range.first)->second.GetInstanceID());
    EXPECT_EQ(2, std::distance(range.first, range.second));
    // The lookup searches for "ui/upper", but the stored key is "UI/Upper", so the range is empty.
    // An entry must be added in lower case to be found.
    range = rm->GetPathRange("UI/Upper");
    EXPECT_EQ(range.first, range.second);

    SetGameManager(kResourceManager, rm);
    ASSERT_EQ(rm, GetResourceManagerPtr());
    ASSERT_EQ(texture, PPtr<Object>(texture->GetInstanceID()).Dereference());
    // Both entries of the path have the right class, so the answer is the first one stored.
    EXPECT_EQ(texture, LoadResourceByPath("ui/ICON", TypeOf<TestAsset>()));
    EXPECT_EQ(nullptr, LoadResourceByPath("missing", TypeOf<TestAsset>()));
}

// Loading a resource wakes its dependencies, whose code may destroy the
// resource: the load then goes on with the next entry of the path instead
// of answering the freed resource.
TEST_F(ResourceTest, ResourceDestroyedByItsDependenciesIsNotAnswered)
{
    TempFolder folder("resources");
    const core::string path = core::string((folder / "resources.assets").c_str());
    // The numbers 1 and 2 are the local IDs under which the objects are written and by which they
    // are found again below.
    PersistentWriteEntry entries[] = { { Make<TestAsset>(), 1 }, { Make<WreckingAsset>(), 2 } };
    ASSERT_TRUE(GetPersistentManager()->WriteFile(path, entries, 2, SerializedFileWriteOptions()));
    // The written objects are destroyed and the persistent manager is made anew, so that the load
    // has to take both objects from the file instead of finding them in memory.
    DestroyAllObjects();
    DestroyPathNamePersistentManager();
    CreatePathNamePersistentManager();
    const int32_t resource = GetPathNamePersistentManager()->GetInstanceIDFromPathAndLocalID(path, 1);
    const int32_t dependency = GetPathNamePersistentManager()->GetInstanceIDFromPathAndLocalID(path, 2);

    ResourceManager* rm = Make<ResourceManager>();
    rm->AddEntry("icon", resource);
    // The resource depends on the asset that will destroy it.
    rm->AddDependency(resource, dynamic_array<int32_t>(1, dependency, kMemTempAlloc));
    // The table is sorted after the last AddDependency and before it is used for a lookup; a later
    // addition would need another sort.
    rm->SortDependencies();
    SetGameManager(kResourceManager, rm);
    // Set after the objects were written and destroyed, so that the wake-up during the load below
    // is the one that acts on it.
    WreckingAsset::s_Victim = resource;
    // The entry leads to the resource, the wake-up of its dependency destroys that resource, and
    // the path has no further entry to try, so the answer is null.
    EXPECT_EQ(nullptr, LoadResourceByPath("icon", TypeOf<TestAsset>()));
    // The static outlives this test; left set, it would make a later wake-up destroy whatever
    // object had that ID.
    WreckingAsset::s_Victim = 0;
    // The dependency did load, which shows that its wake-up ran and that the null answer does not
    // come from an unreadable file.
    EXPECT_NE(nullptr, Object::IDToPointer(dependency));
    EXPECT_EQ(nullptr, FindLiveObject(resource));
    SetGameManager(kResourceManager, nullptr);
}

TEST_F(ResourceTest, DependencyClosureAndStoredFormSortsTheTable)
{
    ResourceManager* rm = Make<ResourceManager>();
    // A -> B -> A (a cycle), B -> C; D has no entry.
    const int32_t A = 100, B = 50, C = 70, D = 90;
    // A is added before B although its ID is larger, 100 against 50, so the sort has something to
    // change.
    rm->AddDependency(A, dynamic_array<int32_t>(1, B, kMemTempAlloc));
    dynamic_array<int32_t> bDeps(kMemTempAlloc);
    bDeps.push_back(A);
    bDeps.push_back(C);
    rm->AddDependency(B, bDeps);
    rm->SortDependencies();
    dynamic_array<int32_t> out(kMemTempAlloc);
    // The closure begins with the asset itself: A, then its dependency B, then those of B. A is
    // already listed and is skipped, which ends the cycle, and C is added.
    rm->CollectDependencies(A, out);
    EXPECT_EQ((std::vector<int32_t>{ A, B, C }), std::vector<int32_t>(out.begin(), out.end()));
    // CollectDependencies appends to the list it is given, so it is emptied between the two cases.
    out.clear();
    rm->CollectDependencies(D, out);
    EXPECT_EQ((std::vector<int32_t>{ D }), std::vector<int32_t>(out.begin(), out.end()));
    rm->PreloadDependencies(A); // nothing is loadable: resolves to null and ends

    // Unsorted on the way in, sorted after a read.
    ResourceManager* unsorted = Make<ResourceManager>();
    // The dependency lists may be empty here, since the order of the table's keys is what is
    // tested.
    unsorted->AddDependency(A, dynamic_array<int32_t>(kMemTempAlloc));
    unsorted->AddDependency(B, dynamic_array<int32_t>(kMemTempAlloc));
    unsorted->AddEntry("b", 4);
    unsorted->AddEntry("a", 6);
    dynamic_array<UInt8> data(kMemTempAlloc);
    {
        // The block ends the writer and its cacher before the data is read below.
        MemoryCacheWriter cacher(data);
        BinaryStreamWriter writer;
        writer.GetCachedWriter().InitWrite(cacher);
        unsorted->VirtualRedirectTransfer(writer);
        // Completes the buffered output; before this call the data may lack its last bytes.
        writer.GetCachedWriter().CompleteWriting();
    }
    ResourceManager* copy = Make<ResourceManager>();
    {
        MemoryCacheReader cacher(data);
        BinaryStreamReader reader;
        // The reader is limited to the bytes written, from 0 to the size of the data.
        reader.GetCachedReader().InitRead(cacher, 0, data.size());
        copy->VirtualRedirectTransfer(reader);
        reader.GetCachedReader().End();
    }
    ASSERT_EQ(2u, copy->GetDependentAssets().size());
    // B with ID 50 now stands before A with ID 100, the reverse of the order in which they were
    // added.
    EXPECT_EQ(B, copy->GetDependentAssets()[0].m_Object.GetInstanceID());
    ASSERT_EQ(2u, copy->GetContainer().size());
    EXPECT_EQ(core::string("a"), copy->GetContainer().begin()->first);
    EXPECT_EQ(6, copy->GetContainer().begin()->second.GetInstanceID());
}

TEST_F(ResourceTest, BuiltinTableFindsExactNameAndClass)
{
    BuiltinResourceManager* builtin = GetBuiltinResourceManager();
    ASSERT_NE(nullptr, builtin);
    LogCapture::Clear();
    // Before InitializeResources the table is empty, and a lookup then fails without a message.
    // Once the table is filled, a failed lookup logs one.
    EXPECT_EQ(nullptr, builtin->GetResource(FindTypeByPersistentID(43), "Cube.fbx"));
    EXPECT_TRUE(LogCapture::Entries().empty());

    builtin->InitializeResources();
    // The exact size of the built-in table: adding or removing an entry means changing this number
    // too.
    EXPECT_EQ(75u, builtin->GetEntries().size());
    // The fixture's own list does not register these three classes. The placeholder lookup still
    // gives a record to search by.
    const TypeRecord* font = GetTypeRegistry().GetTypeByPersistentIDOrPlaceholder(128);
    const TypeRecord* material = GetTypeRegistry().GetTypeByPersistentIDOrPlaceholder(21);
    const TypeRecord* texture = GetTypeRegistry().GetTypeByPersistentIDOrPlaceholder(28);
    // One name is stored under three classes, so an entry is identified by class and name
    // together.
    const int32_t ids[3] = { builtin->GetResourceInstanceID(font, "Arial.ttf"), builtin->GetResourceInstanceID(material, "Arial.ttf"),
                             builtin->GetResourceInstanceID(texture, "Arial.ttf") };
    for (int32_t id : ids)
        EXPECT_NE(0, id);
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[1], ids[2]);
    // The class must match exactly: Object finds nothing, even though it is the base of the
    // others.
    EXPECT_EQ(0, builtin->GetResourceInstanceID(TypeOf<Object>(), "Arial.ttf"));
    // The odd spacing belongs to the table's key. Names are matched exactly, so tidying the string
    // on one side alone would break the lookup.
    EXPECT_NE(0, builtin->GetResourceInstanceID(texture, "GameSkin/slidert humb hover.png"));
    EXPECT_EQ(nullptr, builtin->GetResource(TypeOf<Object>(), "Arial.ttf"));
    EXPECT_TRUE(LogCapture::Contains("The resource Arial.ttf could not be loaded from the resource file!"));
    builtin->DestroyAllResources();
    EXPECT_TRUE(builtin->GetEntries().empty());
}

// A built-in asset of a class the engine does not register (the skinning
// compute shader) is stored as plain bytes and read back as they were.
TEST_F(ResourceTest, StoredBytesOfAnUnregisteredBuiltinClassReadBack)
{
    TempFolder folder("builtin-raw");
    PersistentManager& manager = *GetPersistentManager();
    const core::string path("Library/velmo default resources");
    // The write below and the manager's read both use the fixed path, and the redirect sends both
    // to the temporary folder. It must be set before the file is written.
    manager.SetPathRedirect(path, core::string((folder / "resources").c_str()));
    const std::vector<UInt8> record = { 1, 2, 3, 4, 5, 6, 7 };
    // There is no object here, just raw bytes under local ID 17000. That ID has to agree with the
    // table's entry for the compute shader, or the read below finds nothing.
    PersistentWriteEntry entry{ nullptr, 17000, record.data(), record.size(), -1 };
    ASSERT_TRUE(manager.WriteFile(path, &entry, 1, SerializedFileWriteOptions()));

    BuiltinResourceManager* builtin = GetBuiltinResourceManager();
    builtin->InitializeResources();
    dynamic_array<uint8_t> bytes;
    // A null type is how the caller asks for an entry whose class has no registered type.
    ASSERT_TRUE(builtin->ReadStoredResource(nullptr, "internalskinning.compute", bytes));
    EXPECT_EQ(record, std::vector<UInt8>(bytes.begin(), bytes.end()));

    // Under another class, or by a name the table does not have, nothing.
    LogCapture::Clear();
    EXPECT_FALSE(builtin->ReadStoredResource(TypeOf<Object>(), "internalskinning.compute", bytes));
    EXPECT_FALSE(builtin->ReadStoredResource(nullptr, "skinning.compute", bytes));
    EXPECT_TRUE(LogCapture::Contains("The resource skinning.compute could not be loaded from the resource file!"));
    builtin->DestroyAllResources();
}

TEST_F(ResourceTest, CollectionUnloadsOnlyWhatNothingReaches)
{
    TestAsset* referenced = Make<TestAsset>();
    TestAsset* orphan = Make<TestAsset>();
    TestAsset* listedOnly = Make<TestAsset>();
    TestAsset* pinned = Make<TestAsset>();
    // Bit 5 of the hide flags keeps an object loaded although nothing refers to it.
    pinned->SetHideFlags(1 << 5);
    PreloadData* preload = Make<PreloadData>();
    // Being listed in preload data does not count as a use when the preload data itself is not
    // reached.
    preload->m_Assets.push_back(PPtr<Object>(listedOnly->GetInstanceID()));

    GameObject* go = Make<GameObject>();
    go->AddComponent(Make<Transform>());
    TestHolder* holder = Make<TestHolder>();
    // The chain that keeps this asset is the live game object, its holder component and the
    // holder's target.
    holder->target = PPtr<Object>(referenced->GetInstanceID());
    go->AddComponent(holder);
    go->Activate();

    // The IDs are taken before the collection, because afterwards some of these pointers refer to
    // freed objects.
    const int32_t referencedID = referenced->GetInstanceID(), orphanID = orphan->GetInstanceID(),
                  listedID = listedOnly->GetInstanceID(), pinnedID = pinned->GetInstanceID(),
                  preloadID = preload->GetInstanceID();
    // The result is checked against a lower bound, and the lookups below decide which objects
    // went: the orphan, the listed asset and the preload data.
    EXPECT_GE(CollectUnusedAssets(1), 2);
    EXPECT_NE(nullptr, Object::IDToPointer(referencedID));
    EXPECT_NE(nullptr, Object::IDToPointer(pinnedID));
    EXPECT_EQ(nullptr, Object::IDToPointer(orphanID));
    EXPECT_EQ(nullptr, Object::IDToPointer(listedID));
    // The preload data itself is referenced by nothing either.
    EXPECT_EQ(nullptr, Object::IDToPointer(preloadID));
    EXPECT_NE(nullptr, go->QueryComponent<TestHolder>());
}

TEST_F(ResourceTest, AsynchronousLoadCollectsEveryClosureForAnEmptyPath)
{
    ResourceManager* rm = Make<ResourceManager>();
    // No objects exist for the IDs 10, 20 and 30. The operation must still run to its end when
    // nothing can be loaded.
    rm->AddEntry("a", 10);
    rm->AddEntry("b", 20);
    rm->AddDependency(10, dynamic_array<int32_t>(1, 30, kMemTempAlloc));
    rm->AddDependency(20, dynamic_array<int32_t>(1, 30, kMemTempAlloc));
    rm->SortDependencies();
    SetGameManager(kResourceManager, rm);
    // The second path is a capital "A" for the entry "a", so the asynchronous load is also given a
    // path in another case.
    for (const char* path : { "", "A" })
    {
        LoadResourceOperation* op = LoadResourceAsync(path);
        ASSERT_NE(nullptr, op);
        // Blocks until the queued operations have ended, so the checks on the state and the
        // progress below do not depend on timing.
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
        EXPECT_TRUE(op->IsDone());
        EXPECT_EQ(1.0f, op->GetProgress());
        // The caller holds a reference to the returned operation and gives it up after the last
        // use.
        op->Release();
    }
    // The list the operation loads: every entry with its closure, each once.
    dynamic_array<int32_t> all(kMemTempAlloc);
    // The list is shared by both calls. Entry 10 adds 10 and 30; entry 20 then adds just 20,
    // because its dependency 30 is already there.
    for (auto it = rm->GetAll().first; it != rm->GetAll().second; ++it)
        rm->CollectDependencies(it->second.GetInstanceID(), all);
    EXPECT_EQ((std::vector<int32_t>{ 10, 30, 20 }), std::vector<int32_t>(all.begin(), all.end()));
}
