/*
 * Exercises transform path lookup, the repairs CheckConsistency makes to loaded data, and the
 * round trip of a transform through the binary and type-tree streams. The path tests search
 * hierarchies built through Make. The consistency tests wire fathers and child lists by hand so
 * that the two sides can disagree, then compare the repaired links and the captured log. The
 * transfer tests write a live transform to bytes, read them into an unwoken one and inspect its
 * serialized values, running CheckConsistency where the links have to settle. The last fixture
 * joins both halves: it patches written bytes, then reads, checks, wakes and destroys the result
 * in a fixed order.
 */
#include "TransformFixture.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTreeReader.h"

namespace
{
class PathTest : public TransformTest
{
};

// Two children share the name "A", and "B" exists under the second alone. "A" therefore yields a1,
// the first match, while "A/B" is found only if the search goes on to the next "A" after a1 turns
// out to have no "B".
TEST_F(PathTest, RelativePaths)
{
    Transform* root = Make("Root");
    Transform* a1 = Make("A", root);
    Transform* a2 = Make("A", root);
    Transform* b = Make("B", a2);
    Transform* sibling = Make("Sibling", root);
    // A name that merely begins with two dots must be matched as a name and not taken as a step to
    // the parent. It is the fourth child made under root, hence GetChild(3) in the table.
    Make("..x", root);
    struct Case
    {
        Transform* from;
        const char* path;
        Transform* expected;
    };
    const Case cases[] = {
        { root, "", root },
        { root, "..", nullptr },
        { root, "../A", nullptr },
        { a1, "..", root },
        { a1, "../Sibling", sibling },
        { root, "A/B", b },
        { root, "A", a1 },
        { root, "A/C", nullptr },
        { root, "..x", root->GetChild(3) },
        { root, "Sib", nullptr },
    };
    // The false argument admits inactive objects, which these are: Make is called here without the
    // last argument that the next test uses to get active ones. The table also covers ".." at a
    // root, which gives null, and "Sib", which must not match "Sibling" by prefix.
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.from->FindRelativeTransformWithPath(c.path, false)) << c.path;
    EXPECT_EQ("A/B", CalculateTransformPath(*b, root));
    // Sibling is not an ancestor of b, so the walk up does not meet it and runs to the top, and
    // the root's own name enters the path. With root as the target the walk stops before adding
    // that name.
    EXPECT_EQ("Root/A/B", CalculateTransformPath(*b, sibling));
    EXPECT_EQ("", CalculateTransformPath(*b, b));
}

// The active filter applies to the direct children of the transform being searched and not to
// deeper levels: "Off" is skipped, yet the equally inactive "Deep" is found through the active
// "On".
TEST_F(PathTest, ActiveOnlySkipsInactiveDirectChildren)
{
    Transform* root = Make("Root", nullptr, false, true);
    Transform* inactive = Make("Off", root);
    Transform* active = Make("On", root, false, true);
    Transform* deepOff = Make("Deep", active);
    EXPECT_EQ(nullptr, root->FindRelativeTransformWithPath("Off", true));
    EXPECT_EQ(inactive, root->FindRelativeTransformWithPath("Off", false));
    EXPECT_EQ(deepOff, root->FindRelativeTransformWithPath("On/Deep", true));

    // From the scene roots: a leading "/" wants a root game object.
    Transform* notRoot = Make("Root", active, false, true);
    // A decoy: a second Root/Child pair, nested below "On". "/Root/Child" has to pass it over,
    // since that "Root" has a parent.
    Make("Child", notRoot, false, true);
    Transform* child = Make("Child", root, false, true);
    EXPECT_EQ(child, FindActiveTransformWithPath("/Root/Child"));
    EXPECT_EQ(active, FindActiveTransformWithPath("/Root/On"));
    EXPECT_EQ(nullptr, FindActiveTransformWithPath("/"));
    // Without the leading slash either of the two Root/Child pairs may match, so the test asks
    // just for some result.
    EXPECT_NE(nullptr, FindActiveTransformWithPath("Root/Child"));
    // A leading slash makes even a relative lookup start at the scene roots. Root has no direct
    // child called "Root", so reading the path relative to it would give null.
    EXPECT_EQ(child, root->FindRelativeTransformWithPath("/Root/Child", true));
}

TEST_F(PathTest, NestingDeeperThan2000LevelsFindsNothing)
{
    Transform* root = Make("r");
    Transform* t = root;
    core::string path;
    for (int i = 0; i < 2001; ++i)
    {
        t = Make("n", t);
        // The separator goes between names only, as a leading slash would turn the path into a
        // lookup from the scene roots. 2001 names and 2000 slashes make 4001 characters.
        if (i)
            path.append("/");
        path.append("n");
    }
    // Cutting the last two characters, "/n", leaves exactly 2000 names, the deepest path that
    // still resolves. The full path names a transform that exists, one level further down, and
    // still gives null.
    const core::string two000 = path.substr(0, path.size() - 2);
    EXPECT_EQ(t->GetParent(), root->FindRelativeTransformWithPath(two000.c_str(), false));
    EXPECT_EQ(nullptr, root->FindRelativeTransformWithPath(path.c_str(), false));
}

class ConsistencyTest : public TransformTest
{
};

// The list of t becomes a, a, null, b, while b names other as its father. The check must reduce it
// to a single a and log one message per bad entry, in list order.
TEST_F(ConsistencyTest, ChildListRepairs)
{
    Transform* t = MakeLoaded("T");
    Transform* a = MakeLoaded("A");
    Transform* b = MakeLoaded("B");
    Transform* other = MakeLoaded("Other");
    a->SetParentInternal(t);
    b->SetParentInternal(other);
    Transform::TransformComList& children = t->GetChildrenInternal();
    children.push_back(a);
    children.push_back(a);
    children.push_back(nullptr);
    children.push_back(b);
    // The true father lists b properly, so b's link there is sound and fills index 0. That is why
    // the lost child appended further down is expected at index 1.
    other->GetChildrenInternal().push_back(b);
    t->CheckConsistency();
    ASSERT_EQ(1u, t->GetChildrenCount());
    EXPECT_EQ(a, t->GetChild(0));
    ASSERT_EQ(3u, Logs().size());
    EXPECT_EQ("CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent", Logs()[0].message);
    EXPECT_EQ(a->GetInstanceID(), Logs()[0].instanceID);
    EXPECT_EQ("CheckConsistency: Transform child can't be loaded", Logs()[1].message);
    // An entry that is null has no object to report, so this message carries the id of the parent,
    // while the other two carry the id of the child concerned.
    EXPECT_EQ(t->GetInstanceID(), Logs()[1].instanceID);
    EXPECT_EQ("CheckConsistency: Transform child has another parent", Logs()[2].message);
    EXPECT_EQ(b->GetInstanceID(), Logs()[2].instanceID);

    // A father that does not list its child gets it appended.
    Transform* lost = MakeLoaded("Lost");
    // Sets the father alone and leaves other's child list untouched, so the link is known from one
    // side until the check completes it.
    lost->SetParentInternal(other);
    lost->CheckConsistency();
    EXPECT_EQ(lost, other->GetChild(1));
}

// A loaded game object with a plain transform and a rect transform keeps
// the rect transform, which takes the merged one's place under its father,
// or among its scene's roots, whichever of the two the list names first.
TEST_F(ConsistencyTest, MergedTransformsKeepTheirPlaceInTheHierarchy)
{
    for (const bool rectFirst : { false, true })
    {
        Transform* father = MakeLoaded("Father");
        Transform* before = MakeLoaded("Before");
        LinkLoaded(*father, *before);
        GameObject* go = static_cast<GameObject*>(Object::Produce(TypeOf<GameObject>(), TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
        go->SetName("Merged");
        Transform* plain = static_cast<Transform*>(Object::Produce(TypeOf<Transform>(), TypeOf<Transform>(), 0, kMemBaseObject, kCreateObjectDefault));
        Transform* rect = static_cast<Transform*>(
            Object::Produce(TypeOf<UI::RectTransform>(), TypeOf<UI::RectTransform>(), 0, kMemBaseObject, kCreateObjectDefault));
        plain->Reset();
        rect->Reset();
        // The order of attachment is the order in the component list. Both orders are run because
        // the rect transform must win whether it comes first or second.
        go->AttachComponentWhileLoading(rectFirst ? rect : plain);
        go->AttachComponentWhileLoading(rectFirst ? plain : rect);
        // Only the plain transform is linked under the father, so the rect transform can get its
        // parent from nowhere but the merge. Linking "After" next puts the plain one in the
        // middle: a rect transform appended at the end would show up at index 2 instead of 1.
        LinkLoaded(*father, *plain);
        Transform* after = MakeLoaded("After");
        LinkLoaded(*father, *after);

        go->CheckConsistency();
        ASSERT_EQ(rect, go->QueryTransform()) << rectFirst;
        EXPECT_EQ(father, rect->GetParent()) << rectFirst;
        ASSERT_EQ(3u, father->GetChildrenCount()) << rectFirst;
        EXPECT_EQ(before, father->GetChild(0)) << rectFirst;
        EXPECT_EQ(rect, father->GetChild(1)) << rectFirst;
        EXPECT_EQ(after, father->GetChild(2)) << rectFirst;
    }

    // A listed scene root hands its place among the roots on.
    Transform* root = Make("Root");
    ASSERT_TRUE(root->GetRootLink().IsListed());
    GameObject* go = root->GetGameObjectPtr();
    Transform* rect = static_cast<Transform*>(
        Object::Produce(TypeOf<UI::RectTransform>(), TypeOf<UI::RectTransform>(), 0, kMemBaseObject, kCreateObjectDefault));
    rect->Reset();
    // This time the game object is already live in the scene, so the merge has to hand over the
    // root link and the scene, where the loop above handed over a father and a child index.
    go->AttachComponentWhileLoading(rect);
    go->CheckConsistency();
    ASSERT_EQ(rect, go->QueryTransform());
    EXPECT_TRUE(rect->GetRootLink().IsListed());
    EXPECT_EQ(&m_Scene, rect->GetSceneInternal());
}

// Stored fathers that loop (A -> B -> A, or a transform its own father)
// would hang every walk up the hierarchy: the first transform of the loop to
// be checked drops its father, and the rest of the lists repair as usual.
TEST_F(ConsistencyTest, FatherLoopsAreBroken)
{
    // Alone, and within a loader's check pass, where walks stop at what the
    // pass has already proven.
    for (bool inPass : { false, true })
    {
        // The optional keeps the pass alive to the end of the iteration when it is wanted and
        // constructs none otherwise, so the same body runs in both modes.
        std::optional<ConsistencyCheckPass> pass;
        if (inPass)
            pass.emplace();
        // The log entries are checked by index below, so those of the first iteration must not
        // remain.
        Logs().clear();
        Transform* a = MakeLoaded("A");
        Transform* b = MakeLoaded("B");
        a->SetParentInternal(b);
        b->SetParentInternal(a);
        a->GetChildrenInternal().push_back(b);
        b->GetChildrenInternal().push_back(a);
        Transform* self = MakeLoaded("Self");
        self->SetParentInternal(self);
        self->GetChildrenInternal().push_back(self);
        // A transform hanging below a loop is not on it and keeps its father.
        Transform* below = MakeLoaded("Below");
        below->SetParentInternal(a);
        a->GetChildrenInternal().push_back(below);

        // Checked first, while the loop above it is still whole: its walk up goes below, a, b, a
        // and must end by itself, without blaming a transform that is not part of the loop.
        below->CheckConsistency();
        EXPECT_EQ(a, below->GetParent());
        EXPECT_TRUE(Logs().empty()) << inPass;
        // The order fixes the expected log. Checking a drops its father; b then keeps a as its
        // father, since the loop is gone, but must unlist a, which no longer names b. Self goes
        // through both steps in its one check: it drops its father, then its own entry in its
        // child list.
        for (Transform* t : {a, b, self})
            t->CheckConsistency();

        EXPECT_EQ(nullptr, a->GetParent());
        EXPECT_EQ(a, b->GetParent());
        ASSERT_EQ(2u, a->GetChildrenCount());
        EXPECT_EQ(b, a->GetChild(0));
        EXPECT_EQ(0u, b->GetChildrenCount());
        EXPECT_EQ(nullptr, self->GetParent());
        EXPECT_EQ(0u, self->GetChildrenCount());
        // GetRoot climbs the fathers until there is none, so it can return here only because a
        // lost its father.
        EXPECT_EQ(a, &below->GetRoot());
        ASSERT_EQ(4u, Logs().size()) << inPass;
        EXPECT_EQ("CheckConsistency: Transform is its own ancestor; removed its parent", Logs()[0].message);
        EXPECT_EQ(a->GetInstanceID(), Logs()[0].instanceID);
        EXPECT_EQ("CheckConsistency: Transform child has another parent", Logs()[1].message);
        EXPECT_EQ(a->GetInstanceID(), Logs()[1].instanceID);
        EXPECT_EQ("CheckConsistency: Transform is its own ancestor; removed its parent", Logs()[2].message);
        EXPECT_EQ(self->GetInstanceID(), Logs()[2].instanceID);
        EXPECT_EQ("CheckConsistency: Transform child has another parent", Logs()[3].message);
    }
}

TEST_F(ConsistencyTest, SerializedValuesAreRepaired)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        Quaternionf rotation;
        Vector3f position;
        Quaternionf expectedRotation;
        Vector3f expectedPosition;
    };
    // A zero or NaN rotation becomes identity and a NaN or infinite position component becomes 0.
    // A rotation of length 2 is normalized, but 1.000001 is close enough to unit length to stay as
    // stored. In the last two rows a square such as 3e19 * 3e19 = 9e38 exceeds the float maximum
    // of about 3.4e38, so a plain sum of squares would be infinite.
    const Case cases[] = {
        { Quaternionf(0, 0, 0, 0), Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), Vector3f(1, 2, 3) },
        { Quaternionf(0, 0, 0, 2), Vector3f(nan, inf, -inf), Quaternionf(0, 0, 0, 1), Vector3f(0, 0, 0) },
        { Quaternionf(0, 0, 0, 1.000001f), Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1.000001f), Vector3f(0, 0, 0) },
        { Quaternionf(nan, 0, 0, 1), Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(0, 0, 0) },
        // Finite components whose squares overflow still give a unit rotation.
        { Quaternionf(3e19f, 0, 0, 0), Vector3f(0, 0, 0), Quaternionf(1, 0, 0, 0), Vector3f(0, 0, 0) },
        { Quaternionf(0, 0, -3e19f, 3e19f), Vector3f(0, 0, 0), Quaternionf(0, 0, -1, 1) / std::sqrt(2.0f), Vector3f(0, 0, 0) },
    };
    for (const Case& c : cases)
    {
        Transform* t = MakeLoaded("t");
        // The setter takes the position before the rotation, the reverse of the order of the
        // fields in Case.
        t->SetSerializedTRSInternal(c.position, c.rotation, Vector3f(1, 1, 1));
        t->CheckConsistency();
        EXPECT_EQ(c.expectedRotation, t->GetSerializedRotation());
        EXPECT_EQ(c.expectedPosition, t->GetSerializedPosition());
    }
}

class TransformTransferTest : public TransformTest
{
protected:
    // Runs the object's own transfer into bytes. The cache must be attached before the transfer,
    // and bytes is ready to use only after CompleteWriting. The flags decide which fields are
    // written at all.
    static void Write(Object& object, dynamic_array<UInt8>& bytes, TransferInstructionFlags flags = kNoTransferInstructionFlags)
    {
        MemoryCacheWriter cacher(bytes);
        BinaryStreamWriter writer(flags);
        writer.GetCachedWriter().InitWrite(cacher);
        object.VirtualRedirectTransfer(writer);
        writer.GetCachedWriter().CompleteWriting();
    }
    // Reads by layout alone, with no type tree, so the bytes must have been written with the same
    // fields. It returns no status; a test that expects refused data looks at the log and at the
    // object.
    static void Read(Object& object, const dynamic_array<UInt8>& bytes)
    {
        MemoryCacheReader cacher(bytes);
        BinaryStreamReader reader;
        reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
        object.VirtualRedirectTransfer(reader);
        reader.GetCachedReader().End();
    }
    // Looks at direct children only and gives a null iterator when no name matches, which callers
    // can test with IsNull.
    static TypeTreeIterator Child(TypeTreeIterator node, const char* name)
    {
        for (TypeTreeIterator c = node.Children(); !c.IsNull(); c = c.Next())
            if (strcmp(c.Name(), name) == 0)
                return c;
        return TypeTreeIterator();
    }
    // Gives a transform with default values that has no game object and has not been woken, the
    // state in which a loader fills it from a stream.
    Transform* NewUnwoken()
    {
        Transform* t = static_cast<Transform*>(Object::Produce(TypeOf<Transform>(), TypeOf<Transform>(), 0, kMemBaseObject, kCreateObjectDefault));
        t->Reset();
        return t;
    }
};

TEST_F(TransformTransferTest, WritesNodeValuesAndReadsThemBack)
{
    Transform* father = Make("father");
    Transform* t = Make("t", father);
    Transform* c1 = Make("c1", t);
    Transform* c2 = Make("c2", t);
    // Plants different values in the serialized fields before the live ones are set. If the write
    // took those fields and not the node's current values, the copy would come back with position
    // 9, 9, 9.
    t->SetSerializedTRSInternal(Vector3f(9, 9, 9), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    t->SetLocalTRS(Vector3f(1, 2, 3), Quaternionf(0, 1, 0, 1), Vector3f(4, 5, 6));
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    Write(*t, bytes);
    // A reference takes 12 bytes, a 4-byte file id and an 8-byte path id. The sum is the game
    // object (12), rotation, position and scale (16 + 12 + 12 = 40), the child count (4), two
    // children (24) and the father (12), 92 in all.
    EXPECT_EQ(12u + 40u + 4u + 2u * 12u + 12u, bytes.size());

    Transform* copy = NewUnwoken();
    Read(*copy, bytes);
    EXPECT_EQ(Vector3f(1, 2, 3), copy->GetSerializedPosition());
    // The rotation passed in, 0, 1, 0, 1, is not of unit length, so the comparison uses what the
    // transform reports and not the literal.
    EXPECT_EQ(t->GetLocalRotation(), copy->GetSerializedRotation());
    EXPECT_EQ(Vector3f(4, 5, 6), copy->GetSerializedScale());
    ASSERT_EQ(2u, copy->GetChildrenCount());
    EXPECT_EQ(c1, copy->GetChild(0));
    EXPECT_EQ(c2, copy->GetChild(1));
    EXPECT_EQ(father, copy->GetParent());
    // As the loader does before waking: the father now lists the copy, and
    // the children, which have another parent, leave the copy's list.
    copy->CheckConsistency();
    // Index 0 is still t, the original, so the copy is appended after it.
    EXPECT_EQ(copy, father->GetChild(1));
    EXPECT_EQ(0u, copy->GetChildrenCount());

    // Without hierarchy references only the values travel.
    dynamic_array<UInt8> flat(kMemTempAlloc);
    Write(*t, flat, kDontTransferHierarchyReferences);
    EXPECT_EQ(40u, flat.size());
}

TEST_F(TransformTransferTest, TypeTreeNamesTypesAndFlags)
{
    Transform* t = Make("t");
    TypeTree tree;
    {
        // The inner scope destroys the builder before the tree is read.
        TypeTreeBuilder builder(tree, kNoTransferInstructionFlags, t, 0);
        t->VirtualRedirectTransfer(builder);
    }
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("Base", root.Name());
    EXPECT_STREQ("Transform", root.Type());
    std::vector<std::string> names;
    for (TypeTreeIterator c = root.Children(); !c.IsNull(); c = c.Next())
        names.push_back(c.Name());
    EXPECT_EQ(std::vector<std::string>({ "m_GameObject", "m_LocalRotation", "m_LocalPosition", "m_LocalScale", "m_Children", "m_Father" }), names);
    struct Field
    {
        const char* name;
        const char* type;
        UInt32 flags;
    };
    const Field fields[] = {
        { "m_LocalRotation", "Quaternionf", kTransferAsValueType },
        { "m_LocalPosition", "Vector3f", kTransferAsValueType },
        { "m_LocalScale", "Vector3f", kTransferAsValueType },
        { "m_Children", "vector", 65 },
        { "m_Father", "PPtr<Transform>", 1 },
    };
    for (const Field& f : fields)
    {
        TypeTreeIterator node = Child(root, f.name);
        ASSERT_FALSE(node.IsNull()) << f.name;
        EXPECT_STREQ(f.type, node.Type());
        // Masking with the expected flags lets a node carry further bits without failing the test.
        EXPECT_EQ(f.flags, node.MetaFlags() & f.flags) << f.name;
    }
    // A vector is described in two levels: its node holds an "Array" node, whose "data" child
    // describes one element.
    TypeTreeIterator array = Child(root, "m_Children").Children();
    EXPECT_STREQ("Array", array.Name());
    TypeTreeIterator element = Child(array, "data");
    EXPECT_STREQ("PPtr<Transform>", element.Type());
    EXPECT_STREQ("int", Child(element, "m_FileID").Type());
    EXPECT_STREQ("SInt64", Child(element, "m_PathID").Type());
    EXPECT_EQ(4, Child(Child(root, "m_LocalScale"), "z").ByteSize());

    // The converting read through the stored tree gives the same values.
    t->SetLocalTRS(Vector3f(1, 2, 3), Quaternionf(0, 0, 1, 1), Vector3f(2, 2, 2));
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    Write(*t, bytes);
    Transform* copy = NewUnwoken();
    MemoryCacheReader cacher(bytes);
    TypeTreeReader reader;
    // The tree was built before the values changed, which does no harm: it describes the layout,
    // and the values come from the bytes.
    reader.InitRead(tree.Root(), cacher, 0, bytes.size());
    copy->VirtualRedirectTransfer(reader);
    reader.End();
    EXPECT_FALSE(reader.IsCorrupted());
    copy->CheckConsistency(); // as the loader does: the game object lists the copy
    EXPECT_EQ(Vector3f(1, 2, 3), copy->GetSerializedPosition());
    EXPECT_EQ(t->GetLocalRotation(), copy->GetSerializedRotation());
    EXPECT_EQ(Vector3f(2, 2, 2), copy->GetSerializedScale());
}

TEST_F(TransformTransferTest, OversizedChildCountIsRefused)
{
    Transform* t = Make("t");
    Make("c", t);
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    Write(*t, bytes);
    // The count follows the 12-byte game object reference and the 40 bytes of rotation, position
    // and scale, so it starts at offset 52.
    const size_t countAt = 12 + 40;
    // 3: the 24 bytes after the count would hold a byte per child, not a
    // reference each.
    const SInt32 counts[] = { 0x7FFFFFFF, 100, -1, 3 };
    // The stream really holds one child, so 24 bytes follow the count: that child and the father.
    // Three references would need 36, so a count of 3 must be refused although it is less than 24.
    // A negative count must not pass as a small one either.
    for (SInt32 count : counts)
    {
        dynamic_array<UInt8> patched(bytes, kMemTempAlloc);
        memcpy(patched.data() + countAt, &count, 4);
        Logs().clear();
        Transform* copy = NewUnwoken();
        Read(*copy, patched);
        EXPECT_EQ(0u, copy->GetChildrenCount()) << count;
        // The father is stored after the children, so once the count is refused it is not read
        // from a wrong position but stays null.
        EXPECT_EQ(nullptr, copy->GetParent());
        EXPECT_EQ(1, CountLogs("corrupted")) << count;
        copy->CheckConsistency();
    }
}
}

namespace
{
// A loaded game object whose stored component list lost its transform, and
// the stored transform that still names it: both read from a stream into
// fresh, unwoken objects, checked in the loader's order (game objects first)
// and woken. The stored transform lists two children that belong to another
// transform.
class UnlistedTransformTest : public TransformTransferTest
{
protected:
    // Has the signature the add-component hook expects. The component is reset before it is
    // attached, so the game object does not receive one with unset values.
    static Velmo::Component* AddTransform(GameObject& go, const TypeRecord* type)
    {
        Velmo::Component* c = static_cast<Velmo::Component*>(Object::Produce(type, type, 0, kMemBaseObject, kCreateObjectDefault));
        c->Reset();
        go.AddComponent(c);
        return c;
    }
    // Builds the broken state and runs the load steps on it. The flag chooses whether the game
    // object's check is able to add a transform of its own. The fatal assertions inside leave only
    // this function, so the caller has to test for them.
    void LoadUnlistedTransform(bool canAddComponents)
    {
        owner = Make("owner");
        c1 = Make("c1", owner);
        c2 = Make("c2", owner);
        dynamic_array<UInt8> bytes(kMemTempAlloc);
        Write(*owner, bytes);

        loadedGameObject = static_cast<GameObject*>(Object::Produce(TypeOf<GameObject>(), TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
        loadedGameObject->SetName("loaded");
        // The stored game-object reference (the instance id as the file id).
        const SInt32 id = loadedGameObject->GetInstanceID();
        // Overwrites just the file id, the first 4 of the reference's 12 bytes. The rest still
        // comes from owner, so the loaded transform lists c1 and c2, which name owner as their
        // father.
        memcpy(bytes.data(), &id, 4);
        loaded = NewUnwoken();
        Read(*loaded, bytes);
        ASSERT_EQ(loadedGameObject, loaded->GetGameObjectPtr());
        ASSERT_EQ(2u, loaded->GetChildrenCount());

        // The hook is global state. It is set after the assertions above, so an early return
        // cannot leave it in place, and it is cleared again at the end.
        SetAddComponentByClassFunction(canAddComponents ? &AddTransform : nullptr);
        Logs().clear();
        // The order decides the outcome: the game object is checked while it has no transform and
        // may gain one, and the stored transform then finds the place either free or taken.
        loadedGameObject->CheckConsistency();
        loaded->CheckConsistency();
        loadedGameObject->AwakeAfterLoad(kDidLoadFromDisk);
        for (int i = 0; i < loadedGameObject->GetComponentCount(); ++i)
            loadedGameObject->GetComponentAtIndex(i).AwakeAfterLoad(kDidLoadFromDisk);
        // A detached transform is not among the components woken by the loop, so it is woken here;
        // one that is still attached must not be woken twice.
        if (!loaded->GetGameObjectPtr())
            loaded->AwakeAfterLoad(kDidLoadFromDisk);
        SetAddComponentByClassFunction(nullptr);
    }

    Transform* owner = nullptr;
    Transform* c1 = nullptr;
    Transform* c2 = nullptr;
    GameObject* loadedGameObject = nullptr;
    Transform* loaded = nullptr;
};

TEST_F(UnlistedTransformTest, TheGameObjectKeepsOneTransformAndNoNodeOutlivesItsTransform)
{
    const struct
    {
        bool canAddComponents;
        std::vector<std::string> messages;
    } cases[] = {
        // The game object's own check lists the stored transform again.
        { false,
          { "Transform component could not be found on game object. Adding one!", "CheckConsistency: GameObject does not reference component Transform. Fixing.",
            "CheckConsistency: Transform child has another parent", "CheckConsistency: Transform child has another parent" } },
        // The game object's own check added a transform: the stored one is
        // not listed as a second one.
        { true,
          { "Transform component could not be found on game object. Adding one!", "CheckConsistency: GameObject does not reference component Transform. Fixing.",
            "CheckConsistency: GameObject already has a Transform; detached the unlisted Transform from it.",
            "CheckConsistency: Transform child has another parent", "CheckConsistency: Transform child has another parent" } },
    };
    for (const auto& c : cases)
    {
        ASSERT_NO_FATAL_FAILURE(LoadUnlistedTransform(c.canAddComponents));
        std::vector<std::string> messages;
        for (const CapturedLog& log : Logs())
            messages.push_back(log.message);
        // The whole list is compared, so an extra, missing or reordered message fails. The two
        // closing messages stand for c1 and c2 being dropped from the loaded transform's list.
        EXPECT_EQ(c.messages, messages) << c.canAddComponents;

        int transforms = 0;
        for (int i = 0; i < loadedGameObject->GetComponentCount(); ++i)
            transforms += loadedGameObject->GetComponentPtrAtIndex(i)->Is<Transform>() ? 1 : 0;
        EXPECT_EQ(1, transforms) << c.canAddComponents;
        ASSERT_NE(nullptr, loadedGameObject->QueryTransform());
        EXPECT_EQ(c.canAddComponents ? nullptr : loadedGameObject, loaded->GetGameObjectPtr());
        EXPECT_EQ(c.canAddComponents, loadedGameObject->QueryTransform() != loaded);

        // The children stay in their own transform's block; the loaded one
        // is a root of one node.
        EXPECT_EQ(0u, loaded->GetChildrenCount());
        ASSERT_NE(nullptr, loaded->GetHierarchy());
        // The count includes the node itself: 1 means a root with nothing below it, and the 3
        // expected of owner further down is owner, c1 and c2.
        EXPECT_EQ(1, loaded->GetHierarchy()->deepChildCount[0]);
        for (Transform* child : { c1, c2 })
        {
            EXPECT_EQ(owner, child->GetParent());
            EXPECT_EQ(owner->GetHierarchy(), child->GetHierarchy());
        }
        EXPECT_EQ(3, owner->GetHierarchy()->deepChildCount[0]);

        // Taken down in the fuzzer's order: game objects, then what is left
        // (looked up by id, as a destroyed one is gone).
        const SInt32 ids[] = { loaded->GetInstanceID(), c1->GetInstanceID(), owner->GetInstanceID(), c2->GetInstanceID() };
        DestroyObject(loadedGameObject);
        DestroyObject(owner->GetGameObjectPtr());
        // What is left depends on the case: a transform detached from its game object is not
        // destroyed along with it and has to be removed here.
        for (SInt32 id : ids)
            if (Object* left = Object::IDToPointer(id))
                DestroyObject(left);
    }
}
} // namespace
