/*
 * Tests how game objects and components are stored, read back, described by type trees and
 * remapped. One transfer method per class serves all of these, and the object passed to
 * VirtualRedirectTransfer decides what happens. Tests write an object or build its bytes by hand,
 * read them into an object made by NewEmpty and compare the two. References are stored as ids of
 * live objects, so a copy lists the very components of its source; tests repair such links or
 * destroy the copy before moving on.
 */
#include "ObjectModelFixture.h"

#include <cstring>

#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/PersistentReferenceRemapper.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "tests/Support/StoredForm.h"

namespace
{
class GameObjectTransferTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        Start();
    }

    // The bytes are complete only after CompleteWriting, which hands over what the cached writer
    // still holds.
    void Write(Object& object, dynamic_array<UInt8>& bytes, TransferInstructionFlags flags = kNoTransferInstructionFlags)
    {
        MemoryCacheWriter cacher(bytes);
        BinaryStreamWriter writer(flags);
        writer.GetCachedWriter().InitWrite(cacher);
        object.VirtualRedirectTransfer(writer);
        writer.GetCachedWriter().CompleteWriting();
    }

    // The flags have to equal those used for writing. The stream carries no field names, and flags
    // decide which fields are present and how references are stored.
    void Read(Object& object, const dynamic_array<UInt8>& bytes, TransferInstructionFlags flags = kNoTransferInstructionFlags)
    {
        MemoryCacheReader cacher(bytes);
        BinaryStreamReader reader(flags);
        reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
        object.VirtualRedirectTransfer(reader);
        reader.GetCachedReader().End();
    }

    // Runs the same transfer with a builder, so the tree lists fields in the order in which they
    // would be written.
    void BuildTree(Object& object, TypeTree& tree, TransferInstructionFlags flags = kNoTransferInstructionFlags)
    {
        TypeTreeBuilder builder(tree, flags, &object, 0);
        object.VirtualRedirectTransfer(builder);
    }

    // Has no transform, so the components found after a read all came from the data.
    GameObject* NewEmpty()
    {
        return static_cast<GameObject*>(Object::Produce(nullptr, TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
    }

    // The names of the root's children.
    static std::vector<std::string> ChildNames(TypeTreeIterator node)
    {
        std::vector<std::string> names;
        for (TypeTreeIterator c = node.Children(); !c.IsNull(); c = c.Next())
            names.push_back(c.Name());
        return names;
    }
    // Gives a null iterator when no direct child has the name, so check IsNull where a node may be
    // absent before going deeper.
    static TypeTreeIterator Child(TypeTreeIterator node, const char* name)
    {
        for (TypeTreeIterator c = node.Children(); !c.IsNull(); c = c.Next())
            if (strcmp(c.Name(), name) == 0)
                return c;
        return TypeTreeIterator();
    }
};

class CollectingFunctor : public GenerateIDFunctor
{
public:
    // With both members left at 0 the functor changes nothing, as a null reference maps to null.
    SInt32 MapInstanceID(SInt32 id, TransferMetaFlags flags) override
    {
        ids.push_back(id);
        metaFlags.push_back(flags);
        return id == replace ? replacement : id;
    }
    std::vector<SInt32> ids;
    std::vector<UInt32> metaFlags;
    SInt32 replace = 0;
    SInt32 replacement = 0;
};
}

TEST_F(GameObjectTransferTest, TypeTreeDescribesTheStoredFields)
{
    GameObject* go = NewGameObject("go");
    TypeTree tree;
    BuildTree(*go, tree);
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(root.Name(), "Base");
    EXPECT_STREQ(root.Type(), "GameObject");
    EXPECT_EQ(root.Version(), 5);
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{ "m_Component", "m_Layer", "m_Name", "m_Tag", "m_IsActive" }));

    TypeTreeIterator components = Child(root, "m_Component");
    EXPECT_STREQ(components.Type(), "vector");
    // 65 is 64 + 1, so both of these bits have to be set; other bits are ignored.
    EXPECT_EQ(components.MetaFlags() & 65u, 65u);
    // The vector node has one level in between; its "data" child describes a single element.
    TypeTreeIterator data = Child(components.Children(), "data");
    ASSERT_FALSE(data.IsNull());
    EXPECT_STREQ(data.Type(), "ComponentPair");
    TypeTreeIterator reference = Child(data, "component");
    EXPECT_STREQ(reference.Type(), "PPtr<Component>");
    EXPECT_EQ(ChildNames(reference), (std::vector<std::string>{ "m_FileID", "m_PathID" }));
    EXPECT_STREQ(Child(root, "m_Layer").Type(), "unsigned int");
    EXPECT_STREQ(Child(root, "m_Name").Type(), "string");
    EXPECT_STREQ(Child(root, "m_Tag").Type(), "UInt16");
    EXPECT_STREQ(Child(root, "m_IsActive").Type(), "bool");

    // Hierarchy references are left out on request.
    TypeTree flat;
    BuildTree(*go, flat, kDontTransferHierarchyReferences);
    // Without hierarchy references the component list disappears from the layout, so data written
    // this way cannot be read without the same flag.
    EXPECT_EQ(ChildNames(flat.Root()), (std::vector<std::string>{ "m_Layer", "m_Name", "m_Tag", "m_IsActive" }));
    TypeTree component;
    BuildTree(*go->QueryTransform(), component);
    EXPECT_EQ(ChildNames(component.Root()), std::vector<std::string>{ "m_GameObject" });
    EXPECT_STREQ(Child(component.Root(), "m_GameObject").Type(), "PPtr<GameObject>");
}

TEST_F(GameObjectTransferTest, StreamedWriteAndReadRoundTrip)
{
    GameObject* go = NewGameObject("Player One");
    TestMeshRenderer* renderer = AddNew<TestMeshRenderer>(*go);
    go->SetLayer(9);
    go->SetTagInternal(3);
    go->SetActive(true);

    dynamic_array<UInt8> bytes(kMemTempAlloc);
    // The sum is 51 bytes. The name takes 4 for its length and 10 for "Player One", and these 14
    // are padded to 16 so that the tag starts aligned.
    Write(*go, bytes);
    // count, two references of 12 bytes, layer, name (4 + 10, aligned), tag, active.
    EXPECT_EQ(bytes.size(), 4u + 24u + 4u + 16u + 2u + 1u);

    GameObject* copy = NewEmpty();
    Read(*copy, bytes);
    ASSERT_EQ(copy->GetComponentCount(), 2);
    EXPECT_EQ(copy->GetComponentPtrAtIndex(0), go->QueryTransform());
    EXPECT_EQ(copy->GetComponentPtrAtIndex(1), renderer);
    // Two references fill the 24 bytes, so the type index is not stored; reading has to find it
    // from the component.
    EXPECT_EQ(copy->GetComponentTypeIndexAtIndex(1), TypeOf<TestMeshRenderer>()->runtimeTypeIndex);
    EXPECT_STREQ(copy->GetName(), "Player One");
    EXPECT_EQ(copy->GetLayer(), 9u);
    EXPECT_EQ(copy->GetTag(), 3);
    EXPECT_TRUE(copy->IsSelfActive());

    // A component's link back to its game object.
    dynamic_array<UInt8> componentBytes(kMemTempAlloc);
    Write(*renderer, componentBytes);
    GameObject* otherOwner = NewGameObject("other");
    TestMeshRenderer* other = AddNew<TestMeshRenderer>(*otherOwner);
    Read(*other, componentBytes);
    // Reading replaces the link without touching any list: the other game object still lists this
    // renderer.
    EXPECT_EQ(other->GetGameObjectPtr(), go);
    other->SetGameObjectInternal(otherOwner); // back to a consistent state
}

// A game object read from a stream keeps a single component in the room of
// its own block, as a made one does; more go to a block of their own.
TEST_F(GameObjectTransferTest, ReadComponentsStayInTheRoomWhileTheyFit)
{
    GameObject* single = NewGameObject("single");
    GameObject* pair = NewGameObject("pair");
    AddNew<TestMeshRenderer>(*pair);
    const struct
    {
        GameObject* source;
        bool inRoom;
    } cases[] = { { single, true }, { pair, false } };
    for (const auto& c : cases)
    {
        dynamic_array<UInt8> bytes(kMemTempAlloc);
        Write(*c.source, bytes);
        GameObject* copy = NewEmpty();
        // Checked before reading, so the result below shows what the read did to a container that
        // began in its room.
        ASSERT_TRUE(copy->GetComponentContainer().in_borrowed_buffer());
        Read(*copy, bytes);
        ASSERT_EQ(c.source->GetComponentCount(), copy->GetComponentCount());
        for (int i = 0; i < copy->GetComponentCount(); ++i)
            EXPECT_EQ(c.source->GetComponentPtrAtIndex(i), copy->GetComponentPtrAtIndex(i));
        EXPECT_EQ(c.inRoom, copy->GetComponentContainer().in_borrowed_buffer()) << c.source->GetName();
        // The two states are exact opposites here: the pairs are either in the borrowed room or in
        // a block the container owns.
        EXPECT_EQ(!c.inRoom, copy->GetComponentContainer().owns_data()) << c.source->GetName();
        // The components still belong to the source; the copy lets go of them.
        DestroyObject(copy);
        // Destroying the copy must leave the links alone, because they name the source and not the
        // copy.
        EXPECT_EQ(c.source, c.source->GetComponentPtrAtIndex(0)->GetGameObjectPtr());
    }
}

TEST_F(GameObjectTransferTest, ReadThroughTheTypeTreeRoundTrip)
{
    GameObject* go = NewGameObject("tree");
    AddNew<TestBoxCollider>(*go);
    go->SetLayer(4);
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    Write(*go, bytes);
    TypeTree tree;
    BuildTree(*go, tree);

    GameObject* copy = NewEmpty();
    // This read goes by the tree that describes the data, not by the order of the current transfer
    // method alone.
    EXPECT_TRUE(ReadThroughTypeTree(tree, bytes, *copy));
    ASSERT_EQ(copy->GetComponentCount(), 2);
    EXPECT_EQ(copy->GetComponentPtrAtIndex(1), go->GetComponentPtrAtIndex(1));
    EXPECT_EQ(copy->GetComponentTypeIndexAtIndex(1), TypeOf<TestBoxCollider>()->runtimeTypeIndex);
    EXPECT_STREQ(copy->GetName(), "tree");
    EXPECT_EQ(copy->GetLayer(), 4u);
}

TEST_F(GameObjectTransferTest, ReferencesOfTheWrongClassReadAsNull)
{
    // A component whose stored game object id names a transform.
    GameObject* go = NewGameObject("go");
    Velmo::Component* transform = go->QueryTransform();
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    // A reference is a 4-byte file id followed by an 8-byte path id. Outside serialized files the
    // first field carries the instance id and the second is 0.
    const SInt32 fileID = transform->GetInstanceID();
    const SInt64 pathID = 0;
    bytes.resize_uninitialized(12);
    memcpy(bytes.data(), &fileID, 4);
    memcpy(bytes.data() + 4, &pathID, 8);
    TestBoxCollider* box = AddNew<TestBoxCollider>(*go);
    Read(*box, bytes);
    // The id names a live object, but a transform is not a game object, so the reference must not
    // be accepted.
    EXPECT_EQ(box->GetGameObjectPtr(), nullptr);
    box->SetGameObjectInternal(go);

    // A stored component entry naming a game object gives a null component.
    dynamic_array<UInt8> list(kMemTempAlloc);
    GameObject* empty = NewEmpty();
    // The written list of an empty object begins with a count of 0 in the first 4 bytes; the
    // layer, name, tag and active flag follow.
    Write(*empty, list);
    const SInt32 one = 1;
    const SInt32 target = go->GetInstanceID();
    dynamic_array<UInt8> patched(kMemTempAlloc);
    // Room for a new count of 4 bytes and one reference of 12.
    patched.resize_uninitialized(4 + 12);
    memcpy(patched.data(), &one, 4);
    memcpy(patched.data() + 4, &target, 4);
    memset(patched.data() + 8, 0, 8);
    // Skips the old count, so the remaining fields follow the inserted reference as if they had
    // been written that way.
    patched.insert(patched.end(), list.begin() + 4, list.end());
    GameObject* reader = NewEmpty();
    Read(*reader, patched);
    ASSERT_EQ(reader->GetComponentCount(), 1);
    EXPECT_EQ(reader->GetComponentPtrAtIndex(0), nullptr);
    // Without a component there is no type to name, so the entry is kept with the invalid index.
    EXPECT_EQ(reader->GetComponentTypeIndexAtIndex(0), static_cast<uint32_t>(kInvalidTypeIndex));

    // The check drops that entry as a component that can not be loaded.
    CapturedLogs().clear();
    reader->CheckConsistency();
    EXPECT_TRUE(LogContains("Component could not be loaded when loading game object. Cleaning up!"));
    // An empty entry has a message of its own; the other one is for a component that exists but
    // does not belong here.
    EXPECT_FALSE(LogContains("Failed to load component"));
    EXPECT_EQ(reader->GetComponentCount(), 0);
}

TEST_F(GameObjectTransferTest, CorruptedCountsAreRefusedBeforeAnyResize)
{
    struct Case
    {
        const char* what;
        SInt32 componentCount;
        SInt32 nameLength;
    };
    // The data is 12 bytes long. After the count, 8 bytes are left: a count of 8 would pass if an
    // entry took one byte, but 8 references need 8 * 12 = 96. So the check has to use the stored
    // size of an element. The last case has no bytes left for its name.
    const Case cases[] = {
        { "huge component count", 0x7FFFFFFF, 0 },
        { "negative component count", -5, 0 },
        { "a byte per component would fit, a reference each would not", 8, 0 },
        { "name longer than the data", 0, 1 << 30 },
    };
    for (const Case& c : cases)
    {
        CapturedLogs().clear();
        dynamic_array<UInt8> bytes(kMemTempAlloc);
        const SInt32 layer = 2;
        bytes.resize_uninitialized(12);
        memcpy(bytes.data(), &c.componentCount, 4);
        memcpy(bytes.data() + 4, &layer, 4);
        memcpy(bytes.data() + 8, &c.nameLength, 4);
        GameObject* go = NewEmpty();
        Read(*go, bytes);
        EXPECT_TRUE(LogContains("is corrupted!")) << c.what;
        EXPECT_EQ(go->GetComponentCount(), 0) << c.what;
        EXPECT_STREQ(go->GetName(), "") << c.what;
        // The small size proves that no memory was reserved for the claimed count or length.
        EXPECT_LT(go->GetRuntimeMemorySize(), 1024u) << c.what;
    }
}

TEST_F(GameObjectTransferTest, RemappingVisitsComponentReferencesWithTheirFlags)
{
    GameObject* go = NewGameObject("go");
    TestMeshRenderer* renderer = AddNew<TestMeshRenderer>(*go);
    TestBoxCollider* box = AddNew<TestBoxCollider>(*NewGameObject("other"));

    CollectingFunctor functor;
    // The second argument is off, so the answers of the functor are not written into the object.
    PPtrRemapper remapper(kNoTransferInstructionFlags, false);
    remapper.SetGenerateIDFunctor(&functor);
    go->VirtualRedirectTransfer(remapper);
    EXPECT_EQ(functor.ids, (std::vector<SInt32>{ go->QueryTransform()->GetInstanceID(), renderer->GetInstanceID() }));
    for (UInt32 flags : functor.metaFlags)
        EXPECT_EQ(flags & 65u, 65u);

    // With write-back the answer replaces the reference and its type index.
    CollectingFunctor replace;
    // The functor answers the renderer's id with the collider's and leaves the transform's as it
    // is.
    replace.replace = renderer->GetInstanceID();
    replace.replacement = box->GetInstanceID();
    PPtrRemapper writeBack(kNoTransferInstructionFlags, true);
    writeBack.SetGenerateIDFunctor(&replace);
    go->VirtualRedirectTransfer(writeBack);
    EXPECT_EQ(go->GetComponentPtrAtIndex(1), box);
    // The type index has to follow the new component, or queries by type would still take the
    // entry for a renderer.
    EXPECT_EQ(go->GetComponentTypeIndexAtIndex(1), TypeOf<TestBoxCollider>()->runtimeTypeIndex);
    renderer->SetGameObjectInternal(nullptr); // no longer listed by its game object
}

namespace
{
// The layout of game objects stored with class version 4: components as
// "pair" {"first" int, "second" PPtr<Component>}.
struct StoredPairV4
{
    SInt32 first = 0;
    PPtr<Velmo::Component> second;
    DECLARE_SERIALIZE(pair)
};
template<class TransferFunction>
void StoredPairV4::Transfer(TransferFunction& transfer)
{
    TRANSFER(first);
    TRANSFER(second);
}

struct StoredGameObject
{
    // Kept per object, so the same layout can be written as version 3 or 4.
    int version = 4;
    dynamic_array<StoredPairV4> m_Component{ kMemTempAlloc };
    UInt32 m_Layer = 0;
    core::string m_Name;
    UInt16 m_Tag = 0;
    bool m_IsActive = false;

    // Names and order have to match the stored layout, because the type tree built from this
    // method is what the reader goes by.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        TRANSFER(m_Component);
        transfer.Align();
        TRANSFER(m_Layer);
        TRANSFER(m_Name);
        TRANSFER(m_Tag);
        TRANSFER(m_IsActive);
    }
};

// Translates file references: path id p in file 0 is instance id p.
class IdentityFileRemapper : public PersistentReferenceRemapper
{
public:
    // Knows file 0 only; an id in any other file gives a null reference.
    SInt32 FileAndPathIDToInstanceID(SInt32 fileID, SInt64 pathID) override
    {
        return fileID == 0 ? static_cast<SInt32>(pathID) : 0;
    }
    void InstanceIDToFileAndPathID(SInt32 instanceID, SInt32& fileID, SInt64& pathID) override
    {
        fileID = 0;
        // An id of 4001 becomes path id 4001, while one that is zero or negative is stored as {0,
        // 0}.
        pathID = instanceID > 0 ? instanceID : 0; // run-time objects have no file
    }
};
}

TEST_F(GameObjectTransferTest, OldVersionsReadTheirComponentPairs)
{
    struct Case
    {
        int version;
        bool persistent;
        bool expectActive;
    };
    // The stored active flag is false in all three. Version 4 keeps it, and so does version 3 on
    // an object that is not persistent. Version 3 on a persistent object turns the flag on.
    const Case cases[] = { { 4, true, false }, { 3, false, false }, { 3, true, true } };
    GameObject* owner = NewGameObject("owner");
    TestMeshRenderer* renderer = AddNew<TestMeshRenderer>(*owner);
    for (const Case& c : cases)
    {
        StoredGameObject stored;
        stored.version = c.version;
        StoredPairV4 pair;
        pair.first = 23;
        pair.second = PPtr<Velmo::Component>(renderer->GetInstanceID());
        stored.m_Component.push_back(pair);
        stored.m_Layer = 7;
        stored.m_Name = "old";

        TypeTree tree;
        dynamic_array<UInt8> bytes(kMemTempAlloc);
        // Fills both the tree and the bytes, so the old layout travels with its data.
        WriteWithTypeTree(stored, "GameObject", tree, bytes);

        GameObject* go = NewEmpty();
        // Has to be set before reading, since the outcome of a version 3 read depends on it.
        go->SetIsPersistent(c.persistent);
        ReadThroughTypeTree(tree, bytes, *go);
        ASSERT_EQ(go->GetComponentCount(), 1) << c.version;
        EXPECT_EQ(go->GetComponentPtrAtIndex(0), renderer);
        // The index is expected from the renderer itself, whatever number was stored as first.
        EXPECT_EQ(go->GetComponentTypeIndexAtIndex(0), TypeOf<TestMeshRenderer>()->runtimeTypeIndex);
        EXPECT_EQ(go->GetLayer(), 7u);
        EXPECT_STREQ(go->GetName(), "old");
        EXPECT_EQ(go->IsSelfActive(), c.expectActive) << c.version << " " << c.persistent;
        go->SetIsPersistent(false);
    }
}

TEST_F(GameObjectTransferTest, AStoredLayerOutsideTheRangeIsInNoLayerMask)
{
    StoredGameObject stored;
    stored.m_Layer = 40;
    stored.m_Name = "far";
    TypeTree tree;
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    WriteWithTypeTree(stored, "GameObject", tree, bytes);
    GameObject* go = NewEmpty();
    ReadThroughTypeTree(tree, bytes, *go);
    // SetLayer would refuse 40, but reading keeps the stored value. Shifting a 32-bit value by 40
    // is undefined in C++, so the mask has to be 0 and not a shifted bit.
    EXPECT_EQ(go->GetLayer(), 40u);
    EXPECT_EQ(go->GetLayerMask(), 0u);
}

TEST_F(GameObjectTransferTest, FileReferencesOfRunTimeObjectsAreNull)
{
    IdentityFileRemapper remapper;
    SetPersistentReferenceRemapper(&remapper);
    GameObject* go = NewGameObject("go");
    // The explicit id 4001 is positive, so the remapper treats this collider as an object from a
    // file; the transform got its id at run time.
    Object* loaded = Object::Produce(nullptr, TypeOf<TestBoxCollider>(), 4001, kMemBaseObject, kCreateObjectDefault);
    go->AddComponent(static_cast<Velmo::Component*>(loaded));

    dynamic_array<UInt8> bytes(kMemTempAlloc);
    Write(*go, bytes, kReadWriteFromSerializedFile);
    // The run-time transform is stored as {0, 0}; the file object by its path id.
    SInt32 fileID;
    SInt64 pathID;
    // After the count of 4 bytes, the first reference covers bytes 4 to 15, with its path id at 8.
    // The second starts at 16, which puts its path id at 20.
    memcpy(&fileID, bytes.data() + 4, 4);
    memcpy(&pathID, bytes.data() + 8, 8);
    EXPECT_EQ(fileID, 0);
    EXPECT_EQ(pathID, 0);
    memcpy(&pathID, bytes.data() + 20, 8);
    EXPECT_EQ(pathID, 4001);

    GameObject* copy = NewEmpty();
    Read(*copy, bytes, kReadWriteFromSerializedFile);
    ASSERT_EQ(copy->GetComponentCount(), 2);
    // A null reference still takes its place in the list, so the collider stays at index 1.
    EXPECT_EQ(copy->GetComponentPtrAtIndex(0), nullptr);
    EXPECT_EQ(copy->GetComponentPtrAtIndex(1), loaded);
    // The remapper is a local object, so the global pointer to it has to be cleared before the
    // test returns.
    SetPersistentReferenceRemapper(nullptr);
}

// A component read from a stream names a game object that does not list it;
// destroying that game object first must clear the component's link.
TEST_F(GameObjectTransferTest, UnlistedLinksReadFromAStreamAreClearedWhenTheirGameObjectDies)
{
    struct Case
    {
        const char* name;
        bool componentInAnotherList;
        bool destroyComponentFirst;
    };
    const Case cases[] = {
        {"loose component", false, false},
        {"listed by another game object", true, false},
        {"component destroyed first", false, true},
    };
    for (const Case& c : cases)
    {
        GameObject* target = NewGameObject("target");
        dynamic_array<UInt8> bytes(kMemTempAlloc);
        // The data of a component holds its game object link, so these bytes can make any other
        // component point at the target.
        Write(*target->QueryTransform(), bytes);

        GameObject* holder = c.componentInAnotherList ? NewGameObject("holder") : nullptr;
        TestBoxCollider* box = static_cast<TestBoxCollider*>(Object::Produce(TypeOf<TestBoxCollider>(), TypeOf<TestBoxCollider>(), 0, kMemBaseObject, kCreateObjectDefault));
        if (holder)
            holder->AddComponent(box);
        Read(*box, bytes);
        ASSERT_EQ(box->GetGameObjectPtr(), target) << c.name;
        // A negative index means the target does not list the collider, so its own list cannot
        // lead it to the link.
        ASSERT_LT(target->GetComponentIndex(box), 0) << c.name;

        if (c.destroyComponentFirst)
        {
            // The reverse order: once the collider is gone, destroying the target must not try to
            // clear a link inside it.
            DestroyObject(box);
            DestroyObject(target);
            continue;
        }
        DestroyObject(target);
        EXPECT_EQ(box->GetGameObjectPtr(), nullptr) << c.name;
        // The stored id is cleared along with the pointer, so the link cannot be looked up again
        // later.
        EXPECT_EQ(box->GetGameObjectInstanceID(), 0) << c.name;
        EXPECT_FALSE(box->IsActive()) << c.name;
        if (holder)
        {
            // The holder's list is untouched by the target's end: the collider is still behind the
            // holder's transform.
            EXPECT_EQ(holder->GetComponentIndex(box), 1) << c.name;
            DestroyObject(holder);
        }
        DestroyObject(box);
    }

    // A link confirmed by its game object is cleared by the game object's
    // own list, as before.
    GameObject* go = NewGameObject("go");
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    Write(*go->QueryTransform(), bytes);
    TestBoxCollider* box = AddNew<TestBoxCollider>(*go);
    // Here the bytes name the game object that already lists the collider, so link and list agree.
    Read(*box, bytes);
    go->AwakeAfterLoad(kDidLoadFromDisk);
    DestroyObject(go);
    EXPECT_EQ(box->GetGameObjectPtr(), nullptr);
    DestroyObject(box);
}
