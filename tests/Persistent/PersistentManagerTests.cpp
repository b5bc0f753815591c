/*
 * Runs the persistent manager through cycles of writing, restarting and loading. A test writes
 * objects under path IDs of its choice, then Restart destroys them and replaces the manager, so
 * what is found afterwards comes from disk. Loading gives objects instance IDs, queues them, reads
 * them and wakes them, and the tests look at the queue between these steps. AwakeJournal records
 * the order of waking and LogCapture the messages; Restart clears both, so later checks see only
 * what the load did. Script handlers and the switches of PersistTestAsset are static, so tests set
 * them just around the calls that need them.
 */
#include "PersistentTestSupport.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Persistent/LoadedObjectAwakeQueue.h"
#include "Runtime/Persistent/PersistentManager.h"
#include "Runtime/Persistent/SerializedFile.h"
#include "Runtime/Persistent/SerializedFileWriter.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Utilities/Files/FileUtilities.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

namespace
{
class PersistentManagerTest : public PersistentTest
{
protected:
    PersistentManager& PM() { return *GetPersistentManager(); }

    // Forgets every live object and starts a fresh manager, as a new run would.
    void Restart()
    {
        // The live objects are collected into an array first, so the loop does not walk a set that
        // it is shrinking.
        dynamic_array<Object*> objects(kMemTempAlloc);
        FindObjectsOfType(TypeOf<Object>(), objects);
        for (Object* o : objects)
            DestroyObject(o);
        DestroyPathNamePersistentManager();
        // The new manager numbers from 2 again, so an instance ID taken before a Restart means
        // nothing after it. Tests ask IDOf anew instead of keeping IDs across the call.
        CreatePathNamePersistentManager();
        // Cleared last, so whatever the teardown above logs or records is dropped too.
        AwakeJournal().clear();
        LogCapture::Clear();
    }

    // Writes the objects as one file, each under the path ID paired with it, and returns whether
    // that worked. Entries made of raw bytes do not fit this form and go to WriteFile directly.
    bool Write(const core::string& path, std::vector<std::pair<Object*, SInt64> > objects, SerializedFileWriteOptions options = SerializedFileWriteOptions())
    {
        std::vector<PersistentWriteEntry> entries;
        for (auto& o : objects)
            entries.push_back(PersistentWriteEntry{ o.first, o.second });
        return PM().WriteFile(path, entries.data(), entries.size(), options);
    }

    template<class T>
    T* NewObject()
    {
        return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    }

    // Gives the instance ID for a place in a file and creates one if there is none yet; the file
    // need not exist. On a fresh manager the order of these calls therefore decides the numbers.
    SInt32 IDOf(const core::string& path, SInt64 pathID)
    {
        return GetPathNamePersistentManager()->GetInstanceIDFromPathAndLocalID(path, pathID);
    }
};

TEST_F(PersistentManagerTest, PathsAreNumberedWithoutCaseAndRemembered)
{
    const SInt32 a = PM().FindOrAddPath("Data/Level0", true);
    EXPECT_EQ(a, PM().FindOrAddPath("data/LEVEL0", true));
    EXPECT_STREQ("Data/Level0", PM().GetPathOfIndex(a).c_str());
    // A lookup that may not add answers -1 and uses up no number, as the a + 1 on the next line
    // shows.
    EXPECT_EQ(-1, PM().FindOrAddPath("data/level1", false));
    EXPECT_EQ(a + 1, PM().FindOrAddPath("data/level1", true));

    PM().SetPathRedirect("library/velmo default resources", "/first");
    // Redirects ignore case as well, and the first one set for a path wins. An empty target, as
    // set below, removes it.
    PM().SetPathRedirect("Library/Velmo Default Resources", "/second");
    EXPECT_STREQ("/first", PM().ResolveLoadPath("LIBRARY/velmo default resources").c_str());
    PM().SetPathRedirect("library/velmo default resources", "");
    EXPECT_STRNE("/first", PM().ResolveLoadPath("library/velmo default resources").c_str());
}

TEST_F(PersistentManagerTest, InstanceIDsAndPreallocatedRanges)
{
    InstanceIDTable& table = PM().GetInstanceIDTable();
    // A key without a file gets ID 0, the null reference. Real IDs start at 2 and go up in steps
    // of 2, and the same key gives the same ID again.
    EXPECT_EQ(0, table.GetOrCreate({ -1, 5 }));
    EXPECT_EQ(2, table.GetOrCreate({ 0, 1 }));
    EXPECT_EQ(4, table.GetOrCreate({ 0, 2 }));
    EXPECT_EQ(2, table.GetOrCreate({ 0, 1 }));
    for (SInt64 p = 3; p <= 5; ++p)
        table.GetOrCreate({ 0, p });
    ASSERT_EQ(10, table.GetHighestID());

    const SInt64 pathIDs[3] = { 1, 2, 5 };
    SInt32 ids[3];
    // The range starts after the highest ID, 10, and places path ID p at 12 + 2 * p: path IDs 1, 2
    // and 5 become 14, 16 and 22. The gaps for 3 and 4 are reserved too, so the highest ID is now
    // 22.
    ASSERT_TRUE(table.OpenRange(3, pathIDs, 3, ids));
    EXPECT_EQ(14, ids[0]);
    EXPECT_EQ(16, ids[1]);
    EXPECT_EQ(22, ids[2]);
    EXPECT_EQ(22, table.GetHighestID());
    // Path ID 4 was not in the list but falls into the open range, so it gets its place there, 12
    // + 8 = 20, and not a new ID at the end.
    EXPECT_EQ(20, table.GetOrCreate({ 3, 4 }));
    PersistentObjectKey key;
    ASSERT_TRUE(table.Lookup(16, key));
    EXPECT_EQ(3, key.fileIndex);
    EXPECT_EQ(2, key.pathID);
    // Odd offsets from the range's start name nothing.
    EXPECT_FALSE(table.Lookup(15, key));
    // Closing the range ends its mapping from ID to file and path ID. The numbers are not handed
    // out again: the highest ID is still 22 at the end.
    table.CloseRange();
    EXPECT_FALSE(table.Lookup(16, key));

    // A range that cannot hold every path id is not opened.
    const SInt64 wide[2] = { 1, SInt64(1) << 40 };
    // Path ID 2^40 would need an instance ID near 2^41, far more than an SInt32 holds. A negative
    // path ID is refused as well, and neither attempt moves the highest ID.
    EXPECT_FALSE(table.OpenRange(3, wide, 2, ids));
    const SInt64 negative[1] = { -2 };
    EXPECT_FALSE(table.OpenRange(3, negative, 1, ids));
    EXPECT_EQ(22, table.GetHighestID());
}

TEST_F(PersistentManagerTest, ReferencesWithoutAFileBeingWrittenAreNull)
{
    const SInt32 id = IDOf("some.assets", 7);
    // Both start at -1, so the zeros below show that the call wrote them.
    SInt32 fileID = -1;
    SInt64 pathID = -1;
    PM().InstanceIDToReference(id, fileID, pathID);
    EXPECT_EQ(0, fileID);
    EXPECT_EQ(0, pathID);
    // File ID 1 means the first external of the given file. This file was never opened, so it has
    // no externals to resolve the number with.
    EXPECT_EQ(0, PM().ReferenceToInstanceID(1, 7, PM().FindOrAddPath("some.assets", false)));
    EXPECT_EQ(0, PM().ReferenceToInstanceID(0, 0, 0));
}

TEST_F(PersistentManagerTest, ObjectsLoadByFileAndPathIDWithReferencesAcrossFiles)
{
    const core::string shared = TempPath("sharedassets0.assets");
    const core::string level = TempPath("level0");
    PersistTestAsset* target = NewAsset(7);
    PersistTestAsset* holder = NewAsset(8);
    holder->other = PPtr<Object>(target);
    // The shared file is written first, which gives the target a file and a path ID. Writing the
    // level can then store the holder's reference as an external one.
    ASSERT_TRUE(Write(shared, { { target, 3 } }));
    ASSERT_TRUE(Write(level, { { holder, 1 } }));
    Restart();

    const SInt32 id = IDOf(level, 1);
    PersistTestAsset* loaded = dynamic_pptr_cast<PersistTestAsset>(PM().LoadPersistentObject(id));
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(8, loaded->value);
    EXPECT_TRUE(loaded->IsPersistent());
    EXPECT_EQ(loaded, Object::IDToPointer(id));
    // Asking the reference for its instance ID loads nothing; Dereference on the next line is what
    // brings the target in from the other file.
    EXPECT_EQ(IDOf(shared, 3), loaded->other.GetInstanceID());
    PersistTestAsset* other = dynamic_pptr_cast<PersistTestAsset>(loaded->other.Dereference());
    ASSERT_NE(nullptr, other);
    EXPECT_EQ(7, other->value);
    SerializedFile* file = PM().GetOpenFileOfPath(level);
    ASSERT_NE(nullptr, file);
    ASSERT_EQ(1u, file->GetExternalCount());
    EXPECT_STREQ(shared.c_str(), file->GetExternal(0).pathName.c_str());
    EXPECT_EQ(std::vector<SInt32>({ id, other->GetInstanceID() }), AwakeJournal());
    EXPECT_TRUE(LogCapture::Messages().empty());
}

TEST_F(PersistentManagerTest, WholeFileWakesByCategoryAfterEverythingIsRead)
{
    const core::string path = TempPath("level1");
    PersistTestAsset* b = NewAsset(2);
    PersistTestAsset* a = NewAsset(1);
    a->other = PPtr<Object>(b);
    Object* material = NewObject<PersistTestMaterial>();
    Object* shader = NewObject<PersistTestShader>();
    Object* transform = NewObject<PersistTestTransform>();
    ASSERT_TRUE(Write(path, { { a, 1 }, { b, 2 }, { material, 3 }, { shader, 4 }, { transform, 5 } }));
    Restart();

    ASSERT_TRUE(PM().LoadWholeFile(path));
    // Transforms wake first, then shaders, then materials, and other objects last in path ID
    // order. The file holds them nearly the other way round, so waking in stored order would fail
    // here.
    const std::vector<SInt32> expected = { IDOf(path, 5), IDOf(path, 4), IDOf(path, 3), IDOf(path, 1), IDOf(path, 2) };
    EXPECT_EQ(expected, AwakeJournal());
    // This form of the call wakes what it loaded. The longer form in the tests below leaves the
    // objects queued until ActivateQueuedObjects.
    EXPECT_EQ(0u, PM().GetQueuedObjectCount());
    for (SInt64 p = 1; p <= 5; ++p)
        EXPECT_NE(nullptr, Object::IDToPointer(IDOf(path, p)));
}

TEST_F(PersistentManagerTest, PreallocatedLoadGivesContiguousIDsAndNonPersistentObjects)
{
    const core::string path = TempPath("level2");
    ASSERT_TRUE(Write(path, { { NewAsset(1), 1 }, { NewAsset(2), 2 }, { NewAsset(5), 5 } }));
    Restart();
    // Five keys in a file that does not exist push the highest ID to 10, so the range opened by
    // the load has a known start. Path IDs 1, 2 and 5 again land on 14, 16 and 22.
    for (SInt64 p = 100; p < 105; ++p)
        IDOf("filler", p);
    ASSERT_EQ(10, PM().GetInstanceIDTable().GetHighestID());

    const SInt64 pathIDs[3] = { 1, 2, 5 };
    SInt32 ids[3] = {};
    float progressValue = -1;
    LoadProgress progress;
    progress.progress = &progressValue;
    progress.total = 3;
    ASSERT_TRUE(PM().LoadWholeFile(path, pathIDs, ids, 3, true, &progress));
    EXPECT_EQ(14, ids[0]);
    EXPECT_EQ(16, ids[1]);
    EXPECT_EQ(22, ids[2]);
    EXPECT_FLOAT_EQ(1.0f, progressValue);
    // The objects are read but not awake yet: three are queued and the journal is empty.
    EXPECT_EQ(3u, PM().GetQueuedObjectCount());
    EXPECT_TRUE(AwakeJournal().empty());
    PM().ActivateQueuedObjects();
    EXPECT_EQ(std::vector<SInt32>({ 14, 16, 22 }), AwakeJournal());
    PersistTestAsset* third = dynamic_pptr_cast<PersistTestAsset>(Object::IDToPointer(22));
    ASSERT_NE(nullptr, third);
    EXPECT_EQ(5, third->value);
    // Objects loaded into a preallocated range are copies for a scene and do not count as
    // persistent, unlike the ones LoadPersistentObject gives.
    EXPECT_FALSE(third->IsPersistent());
}

TEST_F(PersistentManagerTest, PreallocationFallsBackToSingleIDsForWidePathIDs)
{
    const core::string path = TempPath("level3");
    const SInt64 wide = SInt64(1) << 40;
    ASSERT_TRUE(Write(path, { { NewAsset(1), 1 }, { NewAsset(2), wide } }));
    Restart();
    const SInt64 pathIDs[2] = { 1, wide };
    SInt32 ids[2] = {};
    // The second path ID is too wide for a range, so IDs are given out one by one, 2 and 4. The
    // caller still gets them through `ids` in the order of pathIDs.
    ASSERT_TRUE(PM().LoadWholeFile(path, pathIDs, ids, 2, true, nullptr));
    EXPECT_EQ(2, ids[0]);
    EXPECT_EQ(4, ids[1]);
    PM().ActivateQueuedObjects();
    PersistTestAsset* far = dynamic_pptr_cast<PersistTestAsset>(Object::IDToPointer(4));
    ASSERT_NE(nullptr, far);
    EXPECT_EQ(2, far->value);
    EXPECT_FALSE(far->IsPersistent());

    // Loaded again beside the first copy, as an additive load does: new
    // objects with new ids, as a range would give them.
    SInt32 again[2] = {};
    ASSERT_TRUE(PM().LoadWholeFile(path, pathIDs, again, 2, true, nullptr));
    PM().ActivateQueuedObjects();
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_NE(0, again[i]);
        EXPECT_NE(ids[0], again[i]);
        EXPECT_NE(ids[1], again[i]);
        EXPECT_NE(nullptr, Object::IDToPointer(again[i]));
    }
    // A destroyed object of the scene stays destroyed.
    DestroyObject(far);
    EXPECT_EQ(nullptr, Object::IDToPointer(4));
    // The data is still in the file, yet the ID is not loaded from it a second time.
    EXPECT_EQ(nullptr, PM().LoadPersistentObject(4));
}

TEST_F(PersistentManagerTest, QueuedObjectIsWokenOnceWhenAskedFor)
{
    const core::string path = TempPath("level4");
    ASSERT_TRUE(Write(path, { { NewAsset(1), 1 }, { NewAsset(2), 2 } }));
    Restart();
    const SInt64 pathIDs[2] = { 1, 2 };
    SInt32 ids[2] = {};
    ASSERT_TRUE(PM().LoadWholeFile(path, pathIDs, ids, 2, false, nullptr));
    // Finds the object while it is read but still asleep. LoadPersistentObject then returns this
    // same object and wakes it, without reading a second copy.
    Object* first = PM().GetReadQueuedObject(ids[0]);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, PM().LoadPersistentObject(ids[0]));
    EXPECT_EQ(std::vector<SInt32>({ ids[0] }), AwakeJournal());
    // Checked before it woke, as a whole load checks what it read.
    EXPECT_EQ(std::vector<SInt32>({ ids[0] }), CheckJournal());
    // Waking moved the object out of the queue, and its ID now resolves the normal way.
    EXPECT_EQ(nullptr, PM().GetQueuedObject(ids[0]));
    EXPECT_EQ(first, Object::IDToPointer(ids[0]));

    LoadedObjectAwakeQueue queue(kMemTempAlloc);
    // Moves the second object into a queue owned by the test, so the manager's count drops to 0.
    // From here on the caller has to register and wake it, in that order.
    PM().TakeQueuedObjects(&ids[1], 1, queue);
    EXPECT_EQ(1u, queue.GetCount());
    EXPECT_EQ(0u, PM().GetQueuedObjectCount());
    queue.RegisterInIDMap();
    queue.AwakeAll(kDidLoadFromDisk);
    // One entry per object: the one woken early is not woken again.
    EXPECT_EQ(std::vector<SInt32>({ ids[0], ids[1] }), AwakeJournal());
}

TEST_F(PersistentManagerTest, DestroyedObjectsStayDestroyedAndKeepTheirFile)
{
    const core::string kept = TempPath("kept.assets");
    const core::string other = TempPath("other.assets");
    ASSERT_TRUE(Write(kept, { { NewAsset(1), 1 }, { NewAsset(2), 2 } }));
    ASSERT_TRUE(Write(other, { { NewAsset(3), 1 } }));
    Restart();
    Object* doomed = PM().LoadPersistentObject(IDOf(kept, 1));
    ASSERT_NE(nullptr, doomed);
    ASSERT_NE(nullptr, PM().LoadPersistentObject(IDOf(other, 1)));
    DestroyObject(doomed);
    EXPECT_EQ(nullptr, PM().LoadPersistentObject(IDOf(kept, 1)));
    dynamic_array<SInt64> stored(kMemTempAlloc);
    PM().GetStoredPathIDs(kept, stored);
    // Path ID 1 belongs to the destroyed object and is left out, though the file still stores it.
    ASSERT_EQ(1u, stored.size());
    EXPECT_EQ(2, stored[0]);
    EXPECT_EQ(2, PM().GetOpenFileCount());
    PM().UnloadUnusedFiles();
    // The file with the destroyed object stays open, while the other one is closed.
    // GetOpenFileOfPath on the next line opens that one anew.
    EXPECT_EQ(1, PM().GetOpenFileCount());
    EXPECT_NE(nullptr, PM().GetOpenFileOfPath(other));
}

// Unloading a file empties its numbering of the files it names: a reference
// by file ID resolves again once the file is opened anew.
TEST_F(PersistentManagerTest, UnloadedFilesForgetTheirExternalNumberingUntilOpenedAgain)
{
    const core::string shared = TempPath("sharedassets1.assets");
    const core::string level = TempPath("level2");
    PersistTestAsset* target = NewAsset(7);
    PersistTestAsset* holder = NewAsset(8);
    holder->other = PPtr<Object>(target);
    ASSERT_TRUE(Write(shared, { { target, 3 } }));
    ASSERT_TRUE(Write(level, { { holder, 1 } }));
    Restart();
    ASSERT_NE(nullptr, PM().LoadPersistentObject(IDOf(level, 1)));
    const SInt32 index = PM().FindOrAddPath(level, false);
    // File ID 1 stands for the level's first external, the shared file, so this names path ID 3
    // there.
    EXPECT_EQ(IDOf(shared, 3), PM().ReferenceToInstanceID(1, 3, index));
    PM().UnloadUnusedFiles();
    // Nothing was destroyed in this test, so neither file is held back and both are closed.
    EXPECT_EQ(0, PM().GetOpenFileCount());
    EXPECT_EQ(0, PM().ReferenceToInstanceID(1, 3, index));
    ASSERT_NE(nullptr, PM().GetOpenFileOfPath(level));
    EXPECT_EQ(IDOf(shared, 3), PM().ReferenceToInstanceID(1, 3, index));
}

TEST_F(PersistentManagerTest, LoadErrorsAndUnreadableObjects)
{
    const core::string missing = TempPath("missing.assets");
    EXPECT_STREQ("", PM().GetLoadErrorMessage(missing).c_str());

    const core::string tooNew = TempPath("new.assets");
    ASSERT_TRUE(Write(tooNew, { { NewAsset(1), 1 } }));
    // Unloaded before its bytes are changed, so that the error check below has to read the header
    // from disk again.
    PM().UnloadFileOfPath(tooNew, true);
    {
        // The same file claiming format version 18.
        dynamic_array<UInt8> whole(kMemTempAlloc);
        whole.resize_uninitialized(static_cast<size_t>(GetFileLength(tooNew)));
        ASSERT_TRUE(ReadFileRange(tooNew, whole.data(), 0, whole.size()));
        // The version is stored in big-endian order, four bytes at offset 8. On a little-endian
        // machine the swap turns 18 into the bytes 0, 0, 0, 18.
        const UInt32 version = SwapEndianUInt32(18);
        memcpy(whole.data() + 8, &version, 4);
        File rewrite;
        ASSERT_TRUE(rewrite.Open(tooNew, kFileWrite));
        ASSERT_TRUE(rewrite.Write(whole.data(), whole.size()));
        rewrite.Close();
    }
    EXPECT_NE(std::string::npos, std::string(PM().GetLoadErrorMessage(tooNew).c_str()).find("because its serialized file version is higher"));

    const core::string bigEndian = TempPath("big.assets");
    SerializedFileWriteOptions options;
    options.bigEndian = true;
    // Both options are needed for this case: big-endian data is refused here because no type tree
    // comes with it.
    options.typeTrees = false;
    ASSERT_TRUE(Write(bigEndian, { { NewAsset(1), 1 } }, options));
    Restart();
    EXPECT_EQ(nullptr, PM().LoadPersistentObject(IDOf(bigEndian, 1)));
    EXPECT_TRUE(LogCapture::Contains("big-endian byte order without a type tree"));
    // An object that could not be read must not stay behind in the queue.
    EXPECT_EQ(0u, PM().GetQueuedObjectCount());

    PersistTestAsset* runtime = NewAsset(4);
    EXPECT_FALSE(PM().ReloadFromDisk(runtime));
    EXPECT_TRUE(LogCapture::Contains("Trying to reload asset from disk that is not stored on disk"));
}

TEST_F(PersistentManagerTest, ReloadFromDiskRestoresTheStoredFields)
{
    const core::string path = TempPath("reload.assets");
    ASSERT_TRUE(Write(path, { { NewAsset(6), 1 } }));
    Restart();
    PersistTestAsset* asset = dynamic_pptr_cast<PersistTestAsset>(PM().LoadPersistentObject(IDOf(path, 1)));
    ASSERT_NE(nullptr, asset);
    // 99, and later 98 and 97, differ from the stored 6 and from one another, so a reload that did
    // nothing cannot pass for one that worked.
    asset->value = 99;
    EXPECT_TRUE(PM().ReloadFromDisk(asset));
    EXPECT_EQ(6, asset->value);

    // A file whose stream was let go opens it again for the next read; gone
    // from the disk meanwhile, the read fails with an error.
    PM().UnloadStream(path);
    ASSERT_NE(nullptr, PM().GetOpenFileOfPath(path));
    // The file object is still open but has no store. The reload below brings the store back by
    // itself.
    EXPECT_FALSE(PM().GetOpenFileOfPath(path)->HasStore());
    asset->value = 98;
    EXPECT_TRUE(PM().ReloadFromDisk(asset));
    EXPECT_EQ(6, asset->value);
    EXPECT_TRUE(PM().GetOpenFileOfPath(path)->HasStore());
    // Without its store the file must be opened by path for the next read, and that path is
    // deleted on the next line. The failed reload leaves the field at 97.
    PM().UnloadStream(path);
    ASSERT_TRUE(DeleteFileOrDirectory(path));
    asset->value = 97;
    EXPECT_FALSE(PM().ReloadFromDisk(asset));
    EXPECT_EQ(97, asset->value);
    EXPECT_TRUE(LogCapture::Contains("cannot be opened"));
}

TEST_F(PersistentManagerTest, ObjectsReferencedWhileReadingAreProducedAndReadInTheSameLoad)
{
    const core::string path = TempPath("level5");
    GameObject* go = NewObject<GameObject>();
    Velmo::Component* component = NewObject<Velmo::Component>();
    go->AddComponent(component);
    ASSERT_TRUE(Write(path, { { go, 1 }, { component, 2 } }));
    Restart();

    // Only the game object is asked for; its component link produces the
    // component, which is read and woken in the same pass.
    GameObject* loaded = dynamic_pptr_cast<GameObject>(PM().LoadPersistentObject(IDOf(path, 1)));
    ASSERT_NE(nullptr, loaded);
    ASSERT_EQ(1, loaded->GetComponentCount());
    Velmo::Component* loadedComponent = loaded->GetComponentPtrAtIndex(0);
    ASSERT_NE(nullptr, loadedComponent);
    EXPECT_EQ(IDOf(path, 2), loadedComponent->GetInstanceID());
    // The component's link back to its game object is restored as well, and it points to the same
    // object the load returned.
    EXPECT_EQ(loaded, loadedComponent->GetGameObjectPtr());
    EXPECT_EQ(loadedComponent, Object::IDToPointer(IDOf(path, 2)));
    EXPECT_EQ(0u, PM().GetQueuedObjectCount());
}

// Script behaviours in miniature: the written handler names each asset's
// "script" (another asset), and loading hands it to the produced handler.
std::map<SInt32, SInt32> s_WrittenScripts;
// One entry per hand-over: the object's ID, the script's ID, and whether the script already
// existed as an object at that moment.
std::vector<std::tuple<SInt32, SInt32, bool> > s_ProducedScripts;
// Looks the script up by the object's instance ID; 0 means that the object has none.
SInt32 WrittenScriptOf(Object& object)
{
    auto it = s_WrittenScripts.find(object.GetInstanceID());
    return it == s_WrittenScripts.end() ? 0 : it->second;
}
// Returning true lets the load go on with the object. DestroyProduced below returns false because
// its object is gone.
bool RecordProducedScript(Object& object, SInt32 scriptID, Object* script)
{
    s_ProducedScripts.push_back({ object.GetInstanceID(), scriptID, script != nullptr });
    return true;
}

TEST_F(PersistentManagerTest, ScriptReferencesAreWrittenAndHandedOverWhenProduced)
{
    const core::string scripts = TempPath("scripts.assets");
    const core::string level = TempPath("level7");
    PersistTestAsset* externalScript = NewAsset(1);
    ASSERT_TRUE(Write(scripts, { { externalScript, 5 } }));
    PersistTestAsset* localScript = NewAsset(2);
    PersistTestAsset* first = NewAsset(3);
    PersistTestAsset* second = NewAsset(4);
    PersistTestAsset* plain = NewAsset(5);
    // Three kinds of script: one in the same file, one in another file, and one that was never
    // written. The keys are instance IDs from before the Restart, so the map is of use only while
    // writing.
    s_WrittenScripts = { { first->GetInstanceID(), localScript->GetInstanceID() }, { second->GetInstanceID(), externalScript->GetInstanceID() },
                         { plain->GetInstanceID(), NewAsset(6)->GetInstanceID() } }; // a script in no file
    PersistentManager::SetWrittenScriptReferenceHandler(&WrittenScriptOf);
    const bool written = Write(level, { { localScript, 1 }, { first, 2 }, { second, 3 }, { plain, 4 } });
    // The handler is static and would outlive this test, so it is reset before the assertion,
    // which may leave the test early.
    PersistentManager::SetWrittenScriptReferenceHandler(nullptr);
    ASSERT_TRUE(written);
    Restart();

    s_ProducedScripts.clear();
    PersistentManager::SetProducedScriptReferenceHandler(&RecordProducedScript);
    // The external script is loaded first, so it is handed over as an object;
    // the local one is not read yet when its user is produced.
    ASSERT_NE(nullptr, PM().LoadPersistentObject(IDOf(scripts, 5)));
    for (SInt64 pathID : { 2, 3, 4 })
        EXPECT_NE(nullptr, PM().LoadPersistentObject(IDOf(level, pathID)));
    PersistentManager::SetProducedScriptReferenceHandler(nullptr);
    // Two entries for three loaded objects: the script of the object with path ID 4 was in no
    // file, so no reference was stored and its handler call never comes.
    const std::vector<std::tuple<SInt32, SInt32, bool> > expected = { { IDOf(level, 2), IDOf(level, 1), false },
                                                                      { IDOf(level, 3), IDOf(scripts, 5), true } };
    EXPECT_EQ(expected, s_ProducedScripts);
}

// A script's constructor may destroy the object it is bound to while the
// object is produced: loading then neither queues nor reads it.
bool DestroyProduced(Object& object, SInt32, Object*)
{
    // Destroys the object in the middle of its own load. The false tells the caller not to touch
    // it any more.
    DestroyObject(&object);
    return false;
}

TEST_F(PersistentManagerTest, ObjectDestroyedWhileItsScriptIsBoundIsNotLoaded)
{
    const core::string level = TempPath("level8");
    PersistTestAsset* script = NewAsset(1);
    PersistTestAsset* user = NewAsset(2);
    s_WrittenScripts = { { user->GetInstanceID(), script->GetInstanceID() } };
    PersistentManager::SetWrittenScriptReferenceHandler(&WrittenScriptOf);
    const bool written = Write(level, { { script, 1 }, { user, 2 } });
    PersistentManager::SetWrittenScriptReferenceHandler(nullptr);
    ASSERT_TRUE(written);
    Restart();

    PersistentManager::SetProducedScriptReferenceHandler(&DestroyProduced);
    // Loading must answer null here and not a pointer to the destroyed object.
    EXPECT_EQ(nullptr, PM().LoadPersistentObject(IDOf(level, 2)));
    EXPECT_EQ(nullptr, Object::IDToPointer(IDOf(level, 2))); // loads it again
    EXPECT_EQ(0u, PM().GetQueuedObjectCount());
    PersistentManager::SetProducedScriptReferenceHandler(nullptr);
}

// Waking a loaded object runs its own code, which may destroy it: the load
// answers null then instead of the freed object, also for an object that
// was read before and waited in the queue.
TEST_F(PersistentManagerTest, ObjectDestroyedWhileItWakesIsNotReturned)
{
    const core::string path = TempPath("level9");
    ASSERT_TRUE(Write(path, { { NewAsset(1), 1 } }));
    for (bool queued : { false, true })
    {
        SCOPED_TRACE(queued);
        // A fresh manager per round: an object destroyed in the first round would otherwise stay
        // destroyed in the second. The file itself is written just once.
        Restart();
        const SInt32 id = IDOf(path, 1);
        if (queued)
        {
            LoadProgress progress;
            // With no path IDs and a count of -1 the whole file is loaded, and its one object then
            // waits in the queue.
            ASSERT_TRUE(PM().LoadWholeFile(path, nullptr, nullptr, -1, false, &progress));
            ASSERT_EQ(1u, PM().GetQueuedObjectCount());
        }
        PersistTestAsset::s_DestroyedOnAwake = id;
        EXPECT_EQ(nullptr, PM().LoadPersistentObject(id));
        PersistTestAsset::s_DestroyedOnAwake = 0;
        // The entry shows that the object did wake before it was destroyed, so the null comes from
        // that and not from a failed load.
        EXPECT_EQ(std::vector<SInt32>{ id }, AwakeJournal());
        EXPECT_EQ(0u, PM().GetQueuedObjectCount());
    }
}

TEST_F(PersistentManagerTest, DereferenceDuringAReadIsRefused)
{
    const core::string path = TempPath("level6");
    PersistTestAsset* a = NewAsset(1);
    PersistTestAsset* b = NewAsset(2);
    a->other = PPtr<Object>(b);
    ASSERT_TRUE(Write(path, { { a, 1 }, { b, 2 } }));
    Restart();
    // While this is set, the asset dereferences its own reference during the read. It is reset
    // right after the load, before an assertion can end the test.
    PersistTestAsset::s_DereferenceWhileReading = true;
    PersistTestAsset* loaded = dynamic_pptr_cast<PersistTestAsset>(PM().LoadPersistentObject(IDOf(path, 1)));
    PersistTestAsset::s_DereferenceWhileReading = false;
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(nullptr, loaded->dereferencedWhileReading);
    EXPECT_TRUE(LogCapture::Contains("Recursive Serialization is not supported. You can't dereference a PPtr while loading."));
    // The refusal lasts only for the read: the same reference resolves once the load is over.
    EXPECT_NE(nullptr, loaded->other.Dereference());
}

TEST_F(PersistentManagerTest, UnreadableFileGivesTheUnknownErrorText)
{
    const core::string path = TempPath("garbage.assets");
    File file;
    ASSERT_TRUE(file.Open(path, kFileWrite));
    const char garbage[64] = {}; // format version 0
    ASSERT_TRUE(file.Write(garbage, sizeof(garbage)));
    file.Close();
    const std::string expected = std::string("Unknown error occurred while loading '") + path.c_str() + "'.";
    // A file that exists but cannot be read gets a text with its path, whereas a path without a
    // file gave an empty one in LoadErrorsAndUnreadableObjects.
    EXPECT_EQ(expected, PM().GetLoadErrorMessage(path).c_str());
    EXPECT_EQ(nullptr, PM().GetOpenFileOfPath(path));
}

// An object whose class this build cannot make (stripped, or never built)
// gives no object and says why; its neighbours still load.
TEST_F(PersistentManagerTest, ObjectOfAClassThatCannotBeMadeIsNotProduced)
{
    const core::string path = TempPath("stripped.assets");
    const UInt8 bytes[4] = { 1, 2, 3, 4 };
    PersistentWriteEntry entries[2] = { { NewAsset(1), 1 }, { nullptr, 2 } };
    // An entry without an object stores the given bytes under the given class ID, which is how a
    // class unknown to this build gets into the file. The bytes belong to the test and must live
    // until WriteFile returns.
    entries[1].rawBytes = bytes;
    entries[1].rawSize = sizeof(bytes);
    entries[1].rawClassID = 12345;
    ASSERT_TRUE(PM().WriteFile(path, entries, 2, SerializedFileWriteOptions()));
    Restart();

    EXPECT_EQ(nullptr, PM().LoadPersistentObject(IDOf(path, 2)));
    EXPECT_TRUE(LogCapture::Contains("Could not produce class with ID 12345.\nThis could be caused by a class being stripped from the build "
                                     "even though it is needed. Try disabling 'Strip Engine Code' in Player Settings."));
    EXPECT_EQ(0u, PM().GetQueuedObjectCount());
    // The unusable entry does not spoil the file: its neighbour loads from it afterwards.
    EXPECT_NE(nullptr, PM().LoadPersistentObject(IDOf(path, 1)));
}
// Loading by instance ids skips what is live or queued and reads the rest in
// file and path-id order; the queries answer from the file without loading.
TEST_F(PersistentManagerTest, BatchLoadByInstanceIDsAndStoredObjectQueries)
{
    const core::string first = TempPath("batch0.assets");
    const core::string second = TempPath("batch1.assets");
    ASSERT_TRUE(Write(first, { { NewAsset(1), 1 }, { NewAsset(2), 2 }, { NewObject<PersistTestShader>(), 3 } }));
    ASSERT_TRUE(Write(second, { { NewAsset(3), 1 } }));
    Restart();

    // Class and availability come from the file's own table of objects, and path ID 9, which is
    // not in it, gives null and false. The queue is still empty after these queries.
    EXPECT_EQ(TypeOf<PersistTestShader>(), PM().GetStoredClass(IDOf(first, 3)));
    EXPECT_EQ(nullptr, PM().GetStoredClass(IDOf(first, 9)));
    EXPECT_TRUE(PM().IsStoredObjectAvailable(IDOf(first, 2)));
    EXPECT_FALSE(PM().IsStoredObjectAvailable(IDOf(first, 9)));
    EXPECT_FALSE(PM().IsStoredObjectAvailable(12345));
    dynamic_array<SInt64> pathIDs(kMemTempAlloc);
    dynamic_array<const TypeRecord*> classes(kMemTempAlloc);
    PM().GetStoredPathIDsAndClasses(first, pathIDs, classes);
    ASSERT_EQ(3u, pathIDs.size());
    EXPECT_EQ(TypeOf<PersistTestShader>(), classes[2]);
    EXPECT_EQ(0u, PM().GetQueuedObjectCount());

    Object* live = PM().LoadPersistentObject(IDOf(first, 2));
    ASSERT_NE(nullptr, live);
    // Cleared after the live object woke, so the journal below holds only what the batch wakes.
    AwakeJournal().clear();
    // Produced ahead of its data: found queued, read by the next load.
    Object* produced = PM().GetOrProduceObject(IDOf(first, 1));
    ASSERT_NE(nullptr, produced);
    EXPECT_EQ(nullptr, PM().GetReadQueuedObject(IDOf(first, 1)));
    EXPECT_EQ(produced, PM().GetQueuedObject(IDOf(first, 1)));

    // The batch mixes files out of order with an object that is live, a null ID, and one that is
    // produced but not read. Three of the five are left to read.
    const SInt32 ids[5] = { IDOf(second, 1), IDOf(first, 3), IDOf(first, 2), 0, IDOf(first, 1) };
    float progressValue = -1;
    LoadProgress progress;
    progress.progress = &progressValue;
    progress.scale = 0.5f;
    progress.total = 5;
    PM().LoadObjectsByInstanceID(ids, 5, &progress, true);
    // Progress ends at its scale, 0.5, although two of the five IDs needed no reading.
    EXPECT_FLOAT_EQ(0.5f, progressValue);
    // The object produced earlier is filled in place, so pointers to it stay valid.
    EXPECT_EQ(produced, PM().GetReadQueuedObject(IDOf(first, 1)));
    dynamic_array<SInt32> queued(kMemTempAlloc);
    PM().CollectQueuedObjectIDs(queued);
    // The awake order: the shader's list comes before every other object's.
    EXPECT_EQ(std::vector<SInt32>({ IDOf(first, 3), IDOf(first, 1), IDOf(second, 1) }), std::vector<SInt32>(queued.begin(), queued.end()));
    EXPECT_EQ(3u, PM().GetQueuedObjectCount());
    PM().ActivateQueuedObjects();
    EXPECT_EQ(std::vector<SInt32>({ IDOf(first, 3), IDOf(first, 1), IDOf(second, 1) }), AwakeJournal());

    // An empty batch still ends at the whole progress.
    LoadProgress none;
    none.progress = &progressValue;
    // A count of 0 loads nothing and leaves the value at the 0.5 from before. The batch of one
    // live ID below also reads nothing, but it does end at 1.
    ASSERT_TRUE(PM().LoadWholeFile(second, nullptr, nullptr, 0, false, &none));
    EXPECT_EQ(0.5f, progressValue);
    const SInt32 liveOnly[1] = { IDOf(second, 1) };
    PM().LoadObjectsByInstanceID(liveOnly, 1, &none, false);
    EXPECT_FLOAT_EQ(1.0f, progressValue);
}
}
