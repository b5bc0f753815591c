/*
 * Exercises the cloning entry points against small scenes and checks what they leave in the
 * copies, the sources and the parents. TestReferencer carries the reference and value whose
 * copying is checked, and its file-wide hooks let a test destroy objects in the middle of a data
 * copy or a layout message. CloneTest registers these types and builds the nodes. Further down,
 * factory gates make object production fail after a chosen number of successes, and
 * ExpectSoundBlock walks a transform block to show it is still consistent. Hooks and gates are
 * shared state, so whatever a test puts in place has to be gone before its locals die.
 */
#include "GameCodeFixture.h"

#include <functional>
#include <string>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// A component with a reference and a value, like a script's fields.
class TestReferencer : public Velmo::Component
{
    DECLARE_OBJECT_CLASS(TestReferencer, Velmo::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    TestReferencer(MemLabelId label, ObjectCreationMode mode) : Velmo::Component(label, mode) {}
    // Goes through Transfer, so a clone's reference is remapped: a target inside the copied
    // hierarchy becomes its copy, one outside stays as it is.
    PPtr<Object> target;
    int32_t value = 0;
    // Left out of Transfer, so the data copy does not carry it over and a cloned referencer starts
    // at 0.
    int childrenChanged = 0;
};
TypeRecord TestReferencer::s_TypeRecord;
void TestReferencer::RegisterClass() { GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<TestReferencer>("TestReferencer", "", 90001, 0)); }
// What a referencer does once when it is written (a script's
// OnBeforeSerialize) or when its references are remapped (a copy's
// OnAfterDeserialize); it may destroy objects.
std::function<void(TestReferencer&)> s_OnWrite;
std::function<void(TestReferencer&)> s_OnRemap;
// Moves the hook into a local before calling it, so the shared one is already empty while the
// function runs. A transfer started from inside the hook therefore finds nothing to run, and the
// function object stays alive until its call returns. An empty hook makes this a no-op.
void RunOnce(std::function<void(TestReferencer&)>& hook, TestReferencer& self)
{
    std::function<void(TestReferencer&)> run;
    run.swap(hook);
    if (run)
        run(self);
}
template<class TransferFunction>
void TestReferencer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(target);
    TRANSFER(value);
    // The hooks come after the fields because they may destroy this object. From here on the
    // method reads the transfer and the hooks, but no member of the referencer.
    if (transfer.IsWriting())
        RunOnce(s_OnWrite, *this);
    if (transfer.IsRemapPPtrTransfer())
        RunOnce(s_OnRemap, *this);
}
IMPLEMENT_OBJECT_SERIALIZE(TestReferencer);

class TestTexture : public NamedObject
{
    DECLARE_OBJECT_CLASS(TestTexture, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    TestTexture(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    // A plain value next to the inherited name: it shows that an asset's own data reaches the copy
    // and not just its renamed base part.
    int32_t width = 0;
};
TypeRecord TestTexture::s_TypeRecord;
void TestTexture::RegisterClass() { GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<TestTexture>("TestTexture", "", 90002, 0)); }
template<class TransferFunction>
void TestTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(width);
}
IMPLEMENT_OBJECT_SERIALIZE(TestTexture);

// The receiver arrives untyped. The cast holds because CloneTest registers this callback for
// TestReferencer alone; registering it for another type would write into a foreign object.
void CountChildrenChanged(void* receiver, int, MessageData&)
{
    ++static_cast<TestReferencer*>(receiver)->childrenChanged;
}

// What a referencer does when its rect's dimensions change (a script's
// handler).
std::function<void(TestReferencer&)> s_OnDimensionsChange;
// Many rect tests set no handler, and calling an empty std::function throws, hence the test before
// the call. Unlike the write and remap hooks, this one stays in place and runs for each message
// until the test clears it.
void DimensionsChanged(void* receiver, int, MessageData&)
{
    if (s_OnDimensionsChange)
        s_OnDimensionsChange(*static_cast<TestReferencer*>(receiver));
}

// Compares each axis on its own with an absolute tolerance of 1e-4: 7 and 7.00005 match, 7 and
// 7.001 do not.
bool Near(const Vector3f& a, const Vector3f& b)
{
    return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f;
}

class CloneTest : public GameCodeTest
{
protected:
    void RegisterExtraClasses() override
    {
        NamedObject::RegisterClass();
        TestReferencer::RegisterClass();
        TestTexture::RegisterClass();
    }
    // Ties the two messages to the functions above by receiver type. Without the first,
    // childrenChanged would stay 0 and the message counts below would fail; without the second,
    // s_OnDimensionsChange would not be reached.
    void RegisterMessageCallbacks() override
    {
        GetMessageHandler().SetMessageCallback(TypeOf<TestReferencer>(), kTransformChildrenChanged, &CountChildrenChanged, nullptr);
        GetMessageHandler().SetMessageCallback(TypeOf<TestReferencer>(), kRectTransformDimensionsChange, &DimensionsChanged, nullptr);
    }

    // Builds a game object with a plain Transform. A null parent gives a root.
    GameObject* NewNode(const char* name, GameObject* parent, const Vector3f& localPosition)
    {
        GameObject* go = NewGameObject(name, true, true);
        Transform* t = TransformOf(*go);
        // Parenting leaves the local position as it is, and the position set next is local to the
        // parent. "Right" at (0, 5, 0) below a root at (1, 2, 3) thus lies at (1, 7, 3) in the
        // world.
        if (parent)
            t->SetParent(TransformOf(*parent), kLocalPositionStays);
        t->SetLocalPosition(localPosition);
        return go;
    }
    // A null target is allowed and gives a null reference. The produced object is used without a
    // check, so source referencers have to be built before a ScopedRefusal for their type is in
    // force.
    TestReferencer* AddReferencer(GameObject& go, Object* target, int32_t value)
    {
        TestReferencer* r = static_cast<TestReferencer*>(Object::Produce(TypeOf<TestReferencer>(), TypeOf<TestReferencer>(), 0, kMemBaseObject, kCreateObjectDefault));
        r->target = PPtr<Object>(target);
        r->value = value;
        go.AddComponent(r);
        return r;
    }
    // The query by Transform also finds a RectTransform, since that derives from it. Tests that
    // know they made a rect cast the result down themselves.
    static Transform* TransformOf(GameObject& go) { return static_cast<Transform*>(go.QueryComponentByType(TypeOf<Transform>())); }
    // A game object with a rect transform of the size delta, under the parent.
    UI::RectTransform* NewRect(const char* name, Transform* parent, const Vector2f& sizeDelta)
    {
        // The last argument is false here, unlike in NewNode, because the RectTransform added
        // below takes the place of the plain Transform.
        GameObject* go = NewGameObject(name, true, false);
        UI::RectTransform* rect = static_cast<UI::RectTransform*>(
            Object::Produce(TypeOf<UI::RectTransform>(), TypeOf<UI::RectTransform>(), 0, kMemBaseObject, kCreateObjectDefault));
        go->AddComponent(rect);
        if (parent)
            rect->SetParent(parent, kLocalPositionStays);
        rect->SetSizeDelta(sizeDelta);
        return rect;
    }
};
}

// Runs the two halves of a clone by hand, the copying and then the waking, so that the remap table
// can be looked at in between.
TEST_F(CloneTest, HierarchyWithReferencesRedirectedToTheCopies)
{
    GameObject* outside = NewNode("Outside", nullptr, Vector3f(0, 0, 0));
    GameObject* root = NewNode("Root", nullptr, Vector3f(1, 2, 3));
    GameObject* left = NewNode("Left", root, Vector3f(4, 0, 0));
    GameObject* right = NewNode("Right", root, Vector3f(0, 5, 0));
    AddReferencer(*root, TransformOf(*left), 10);
    AddReferencer(*left, outside, 20);
    AddReferencer(*right, right, 30);

    TempRemapTable table(kMemTempAlloc);
    // The table is filled here with source and copy pairs and then handed on to the waking step,
    // so both calls must get the same one. The null parent makes the copy a root.
    Object* result = CloneObjectImpl(*root, nullptr, table);
    EXPECT_EQ(9u, table.size()); // three game objects, transforms and referencers
    AwakeAndActivateClonedObjects(result, table);

    GameObject* copy = dynamic_pptr_cast<GameObject>(result);
    ASSERT_NE(nullptr, copy);
    ASSERT_NE(root, copy);
    Transform* copyRoot = TransformOf(*copy);
    ASSERT_EQ(2u, copyRoot->GetChildrenCount());
    EXPECT_EQ(nullptr, copyRoot->GetParent());
    GameObject* copyLeft = copyRoot->GetChild(0)->GetGameObjectPtr();
    GameObject* copyRight = copyRoot->GetChild(1)->GetGameObjectPtr();
    EXPECT_STREQ("Left", copyLeft->GetName());
    EXPECT_STREQ("Right", copyRight->GetName());
    EXPECT_NE(left, copyLeft);
    EXPECT_EQ(copyRoot, copyRoot->GetChild(0)->GetParent());
    EXPECT_TRUE(Near(Vector3f(1, 2, 3), copyRoot->GetLocalPosition()));
    // The world position goes through the copy's own parent chain: (1, 2, 3) + (0, 5, 0) = (1, 7,
    // 3). A child still hanging below a wrong parent would show here.
    EXPECT_TRUE(Near(Vector3f(1, 7, 3), copyRoot->GetChild(1)->GetPosition()));

    const struct { GameObject* object; Object* expectedTarget; int32_t value; } cases[] = {
        { copy, TransformOf(*copyLeft), 10 },   // inside: the copy's child
        { copyLeft, outside, 20 },              // outside: unchanged
        { copyRight, copyRight, 30 },           // itself: its own copy
    };
    for (const auto& c : cases)
    {
        TestReferencer* r = c.object->QueryComponent<TestReferencer>();
        ASSERT_NE(nullptr, r);
        // The component's link back to its game object is a reference inside the hierarchy too, so
        // it has to name the copied object.
        EXPECT_EQ(c.object, r->GetGameObjectPtr());
        EXPECT_EQ(c.expectedTarget, r->target.Dereference()) << c.object->GetName();
        EXPECT_EQ(c.value, r->value);
    }
    // The source is untouched.
    EXPECT_EQ(TransformOf(*left), root->QueryComponent<TestReferencer>()->target.Dereference());
    EXPECT_EQ(2u, TransformOf(*root)->GetChildrenCount());
}

// The "(Clone)" suffix goes to the object at the top of the copy, while children keep their names
// and the source stays unrenamed.
TEST_F(CloneTest, NamesOfCopies)
{
    GameObject* root = NewNode("Root", nullptr, Vector3f(0, 0, 0));
    NewNode("Child", root, Vector3f(0, 0, 0));
    TestReferencer* referencer = AddReferencer(*root, nullptr, 1);

    GameObject* copy = dynamic_pptr_cast<GameObject>(CloneObject(*root));
    ASSERT_NE(nullptr, copy);
    EXPECT_STREQ("Root(Clone)", copy->GetName());
    EXPECT_STREQ("Child", TransformOf(*copy)->GetChild(0)->GetName());
    EXPECT_STREQ("Root", root->GetName());

    // A component: the copy of it on a copied game object.
    TestReferencer* copied = dynamic_pptr_cast<TestReferencer>(CloneObject(*referencer));
    ASSERT_NE(nullptr, copied);
    EXPECT_NE(referencer, copied);
    // Cloning a component copies the whole game object it sits on, children included, and returns
    // the matching component of that copy. The suffix therefore shows on the game object's name.
    EXPECT_STREQ("Root(Clone)", copied->GetGameObject().GetName());
    EXPECT_EQ(1u, TransformOf(copied->GetGameObject())->GetChildrenCount());

    // An asset.
    TestTexture* texture = static_cast<TestTexture*>(Object::Produce(TypeOf<TestTexture>(), TypeOf<TestTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->SetName("Bricks");
    texture->width = 256;
    // A named object that is no game object is copied by itself, with the same suffix; the width
    // of 256 has to come across through its Transfer.
    TestTexture* textureCopy = dynamic_pptr_cast<TestTexture>(CloneObject(*texture));
    ASSERT_NE(nullptr, textureCopy);
    EXPECT_STREQ("Bricks(Clone)", textureCopy->GetName());
    EXPECT_EQ(256, textureCopy->width);
}

// The last argument of CloneObjectWithParent decides what survives the move below a parent at x =
// 10. True keeps the world position, x = 1; false keeps the local one, which puts the copy at x =
// 10 + 1 = 11.
TEST_F(CloneTest, UnderAParent)
{
    GameObject* parent = NewNode("Parent", nullptr, Vector3f(10, 0, 0));
    TestReferencer* listener = AddReferencer(*parent, nullptr, 0);
    GameObject* source = NewNode("Source", nullptr, Vector3f(1, 2, 3));
    NewNode("Below", source, Vector3f(0, 1, 0));

    for (bool keep : { true, false })
    {
        // The same listener serves both rounds, so the count starts again to measure one clone at
        // a time.
        listener->childrenChanged = 0;
        GameObject* copy = dynamic_pptr_cast<GameObject>(CloneObjectWithParent(*source, *TransformOf(*parent), keep));
        ASSERT_NE(nullptr, copy);
        Transform* t = TransformOf(*copy);
        EXPECT_EQ(TransformOf(*parent), t->GetParent());
        // A copy joins its parent as the last child, behind the siblings that were there before.
        EXPECT_EQ(t, TransformOf(*parent)->GetChild(TransformOf(*parent)->GetChildrenCount() - 1));
        // Exact equality works for these numbers: keeping x = 1 below a parent at 10 needs a local
        // x of -9, and 10 - 9 gives back 1 without rounding.
        EXPECT_EQ(keep ? Vector3f(1, 2, 3).x : 11.0f, t->GetPosition().x) << keep;
        EXPECT_TRUE(Near(keep ? Vector3f(1, 2, 3) : Vector3f(11, 2, 3), t->GetPosition())) << keep;
        EXPECT_TRUE(Near(keep ? Vector3f(1, 3, 3) : Vector3f(11, 3, 3), t->GetChild(0)->GetPosition())) << keep;
        // One message per clone, although the copy has two nodes; the child joining its copied
        // root does not reach the parent's listener.
        EXPECT_EQ(1, listener->childrenChanged) << keep;
    }
    // Neither round removes its copy, so both are still below the parent.
    EXPECT_EQ(2u, TransformOf(*parent)->GetChildrenCount());
}

TEST_F(CloneTest, InstantiateAtPlacesAndWakesTheCopy)
{
    GameObject* source = NewNode("Mover", nullptr, Vector3f(1, 1, 1));
    TestScript* script = AddScript(*source, "Mover");
    GameObject* inactive = NewNode("Sleeper", nullptr, Vector3f(0, 0, 0));
    AddScript(*inactive, "Sleeper");
    // Deactivated after the script was added and before the clone below, so the copy is taken from
    // a source that is already inactive.
    inactive->Deactivate(0);

    // The given position replaces the source's (1, 1, 1) instead of being added to it. The
    // quaternion (0, 0, 0, 1) is the identity, so no turn is involved.
    GameObject* copy = dynamic_pptr_cast<GameObject>(InstantiateObjectAt(*source, Vector3f(5, 6, 7), Quaternionf(0, 0, 0, 1)));
    ASSERT_NE(nullptr, copy);
    EXPECT_TRUE(Near(Vector3f(5, 6, 7), TransformOf(*copy)->GetPosition()));
    TestScript* copiedScript = copy->QueryComponent<TestScript>();
    ASSERT_NE(nullptr, copiedScript);
    EXPECT_NE(script, copiedScript);
    EXPECT_TRUE(copiedScript->IsAddedToManager()); // joined its managers when woken
    // Drops what building and waking the objects may have logged, leaving the entries of the one
    // update below.
    ScriptJournal().clear();
    GetBehaviourManager().Update();
    // The order matters as well as the content: the source's script joined first and is updated
    // before the copy's. "Sleeper" is absent because its game object is inactive.
    EXPECT_EQ((std::vector<std::string>{ "Mover:update", "Mover(Clone):update" }), ScriptJournal());

    // An inactive source yields an inactive copy whose behaviours stay out.
    GameObject* sleeperCopy = dynamic_pptr_cast<GameObject>(CloneObject(*inactive));
    ASSERT_NE(nullptr, sleeperCopy);
    EXPECT_FALSE(sleeperCopy->IsActive());
    EXPECT_FALSE(sleeperCopy->QueryComponent<TestScript>()->IsAddedToManager());
}

// Clones a rect hierarchy once as a root and once below a canvas. Copies must be of the rect type,
// be linked to each other and carry their layout values.
TEST_F(CloneTest, RectTransformsKeepTheCopiedHierarchy)
{
    auto newRect = [&](const char* name) {
        GameObject* go = NewGameObject(name, true, false);
        go->AddComponent(static_cast<Velmo::Component*>(
            Object::Produce(TypeOf<UI::RectTransform>(), TypeOf<UI::RectTransform>(), 0, kMemBaseObject, kCreateObjectDefault)));
        return go;
    };
    GameObject* canvas = NewNode("Canvas", nullptr, Vector3f(0, 0, 0));
    GameObject* panel = newRect("Panel");
    GameObject* button = newRect("Button");
    UI::RectTransform* panelRect = static_cast<UI::RectTransform*>(TransformOf(*panel));
    UI::RectTransform* buttonRect = static_cast<UI::RectTransform*>(TransformOf(*button));
    panelRect->SetParent(TransformOf(*canvas), kLocalPositionStays);
    buttonRect->SetParent(panelRect, kLocalPositionStays);
    // The x and y values differ in both vectors, so a copy that mixed up the axes or the two
    // fields would fail the checks on width 30 and anchored y 5.
    buttonRect->SetSizeDelta(Vector2f(30, 20));
    buttonRect->SetAnchoredPosition(Vector2f(4, 5));

    // The cast gives the null the type Transform*, without which the list would have two element
    // types and not compile in a range-based for.
    for (Transform* parent : { static_cast<Transform*>(nullptr), TransformOf(*canvas) })
    {
        // Passing false keeps the local layout values, which is what lets the checks below expect
        // the source's own numbers in both rounds.
        GameObject* copy = dynamic_pptr_cast<GameObject>(parent ? CloneObjectWithParent(*panel, *parent, false) : CloneObject(*panel));
        ASSERT_NE(nullptr, copy);
        Transform* copyRoot = TransformOf(*copy);
        // The copy has to be of the source's actual type. A plain Transform here would make the
        // downcast of its children's layout checks meaningless.
        ASSERT_TRUE(copyRoot->Is<UI::RectTransform>());
        EXPECT_EQ(parent, copyRoot->GetParent());
        ASSERT_EQ(1u, copyRoot->GetChildrenCount());
        UI::RectTransform* copyButton = static_cast<UI::RectTransform*>(copyRoot->GetChild(0));
        EXPECT_NE(buttonRect, copyButton);
        EXPECT_EQ(copyRoot, copyButton->GetParent());
        // Follows the link both ways: from the rect to its game object, from there to the object's
        // transform and back to a game object, which has to be the same one.
        EXPECT_EQ(copyButton->GetGameObjectPtr(), copyButton->GetGameObjectPtr()->QueryComponentByType(TypeOf<Transform>())->GetGameObjectPtr());
        EXPECT_EQ(30.0f, copyButton->GetSizeDelta().x);
        EXPECT_EQ(5.0f, copyButton->GetAnchoredPosition().y);
        EXPECT_EQ(panelRect, buttonRect->GetParent()); // the source keeps its own
    }
    // The source panel and the copy of the second round; the first round's copy is a root and does
    // not count here.
    EXPECT_EQ(2u, TransformOf(*canvas)->GetChildrenCount());
}

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Transform/TransformHierarchy.h"

namespace
{
// A stand-in factory that lets a number of productions through and then
// refuses, put in place of a class's own for part of a test.
struct FactoryGate
{
    // Filled in by ScopedRefusal, and needed twice: GatedFactory forwards to it while productions
    // may pass, and the destructor puts it back.
    ObjectFactoryFunction original = nullptr;
    int allowed = 0;
};
// One gate per refusable type, so that the counters and saved factories of different types stay
// apart. They have static storage because GatedFactory takes its gate as a template argument.
FactoryGate s_TransformGate;
FactoryGate s_GameObjectGate;
FactoryGate s_ReferencerGate;

// A factory's two arguments do not tell which gate applies, so the gate is part of the function's
// type and each one gets a function of its own. With allowed = 2, the first call lowers it to 1,
// the second to 0, and the third returns null.
template<FactoryGate& Gate>
Object* GatedFactory(MemLabelId label, ObjectCreationMode mode)
{
    if (Gate.allowed <= 0)
        return nullptr;
    --Gate.allowed;
    return Gate.original(label, mode);
}

// Swaps the factory for the length of a scope. Since the destructor restores it, an early return
// from a failed ASSERT cannot leave a refusing factory to later tests. Use one at a time per gate:
// a second would save the gated function as the original and overwrite the first one's count.
class ScopedRefusal
{
public:
    ScopedRefusal(TypeRecord& type, FactoryGate& gate, ObjectFactoryFunction gated, int allowed) : m_Type(type), m_Gate(gate)
    {
        // Saved before the type's factory is overwritten; the other way round, the gate would keep
        // GatedFactory itself and forward to it.
        gate.original = type.factory;
        gate.allowed = allowed;
        type.factory = gated;
    }
    ~ScopedRefusal() { m_Type.factory = m_Gate.original; }

private:
    TypeRecord& m_Type;
    FactoryGate& m_Gate;
};

// The block of the transform is whole: every node of its chain names the
// transform that points back at it, the chain holds the root's deep count
// and the free chain every other slot.
void ExpectSoundBlock(const Transform& transform, const char* what)
{
    const TransformHierarchy* h = transform.GetHierarchy();
    // An ASSERT in a helper returns from the helper alone. The calling test is marked as failed
    // but goes on with its next statement.
    ASSERT_NE(nullptr, h) << what;
    int used = 0;
    // The chain in use starts at slot 0, where the root of the block sits, and ends at -1. It
    // covers the whole block, so transforms outside the subtree of the one passed in are checked
    // too.
    for (int n = 0; n != -1; n = h->next[n], ++used)
    {
        ASSERT_NE(nullptr, h->transforms[n]) << what;
        EXPECT_EQ(h, h->transforms[n]->GetTransformAccess().hierarchy) << what;
        EXPECT_EQ(n, h->transforms[n]->GetTransformAccess().index) << what;
    }
    int unused = 0;
    // The free slots are linked through the same next array, starting from firstFree. A slot given
    // back to neither chain, or to both, upsets the sums below.
    for (int n = h->firstFree; n != -1; n = h->next[n])
        ++unused;
    // The deep count includes the root itself, so a root with one child has 2, the same as the
    // number of slots walked from 0.
    EXPECT_EQ(h->deepChildCount[0], used) << what;
    // For example, 4 nodes in a block of 6 slots need exactly 2 free ones. A failed copy that did
    // not return its slots would come up short here.
    EXPECT_EQ(static_cast<int>(h->capacity), used + unused) << what;
}

// Compares all 16 elements with an absolute tolerance of 1e-4 and gives up at the first one that
// is further off.
bool NearMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int i = 0; i < 16; ++i)
        if (std::fabs(a[i] - b[i]) > 1e-4f)
            return false;
    return true;
}

// The copy mirrors the source node for node: names, local values, and a
// tree of its own (no copied transform is a source transform).
void ExpectSameTree(const Transform& source, const Transform& copy, bool root)
{
    ASSERT_NE(&source, &copy);
    // The root's name is skipped because the clone adds "(Clone)" to it; the recursive calls pass
    // false, since names below the root must match.
    if (!root)
    {
        EXPECT_STREQ(source.GetName(), copy.GetName());
    }
    EXPECT_TRUE(Near(source.GetLocalPosition(), copy.GetLocalPosition())) << source.GetName();
    // Has to be an ASSERT: the loop fetches the copy's children by the source's count and would
    // ask for missing ones if the counts differed.
    ASSERT_EQ(source.GetChildrenCount(), copy.GetChildrenCount()) << source.GetName();
    for (int i = 0; i < static_cast<int>(source.GetChildrenCount()); ++i)
    {
        EXPECT_EQ(&copy, copy.GetChild(i)->GetParent());
        // A whole tree shares one block, so each copied child must report the same hierarchy as
        // the copied node above it.
        EXPECT_EQ(copy.GetHierarchy(), copy.GetChild(i)->GetHierarchy());
        ExpectSameTree(*source.GetChild(i), *copy.GetChild(i), false);
    }
}
}

// Lets the production of a transform or game object fail at different points of a copy. The result
// must be null, with the counts of objects and children as before and the blocks still whole.
TEST_F(CloneTest, AHierarchyCopyThatFailsHalfwayLeavesNothingBehind)
{
    GameObject* source = NewNode("Source", nullptr, Vector3f(1, 2, 3));
    GameObject* left = NewNode("Left", source, Vector3f(4, 0, 0));
    NewNode("Leaf", left, Vector3f(0, 0, 6));
    NewNode("Right", source, Vector3f(0, 5, 0));
    // A component's clone copies its game object with the children.
    TestReferencer* referencer = AddReferencer(*left, source, 7);
    GameObject* parent = NewNode("Parent", nullptr, Vector3f(10, 0, 0));
    NewNode("Sibling", parent, Vector3f(0, 0, 1));
    Transform* sourceRoot = TransformOf(*source);
    Transform* parentRoot = TransformOf(*parent);

    enum Entry { kClone, kCloneWithParent, kInstantiate };
    // The number allowed picks the point of failure. The source has four nodes, so with 2
    // transforms allowed two copies exist when the third is refused. Cloning the referencer copies
    // "Left" with "Leaf", so 1 game object allowed lets the first through and refuses the second.
    const struct
    {
        const char* what;
        bool refuseGameObject; // else the transform is refused
        int allowed;           // productions that pass before the refusal
        Entry entry;
        Transform* under;      // the parent of the copy
        Object* from;
    } cases[] = {
        { "first transform, own block", false, 0, kClone, nullptr, source },
        { "third transform, own block", false, 2, kClone, nullptr, source },
        { "second game object, own block", true, 1, kInstantiate, nullptr, source },
        { "second transform, other tree", false, 1, kCloneWithParent, parentRoot, source },
        { "second game object of a component's, other tree", true, 1, kCloneWithParent, parentRoot, referencer },
        { "second transform, own tree", false, 1, kCloneWithParent, TransformOf(*left), source },
        { "first game object, own tree", true, 0, kCloneWithParent, TransformOf(*left), referencer },
    };
    // May be null, in which case the checks on allocation counts are skipped and the others still
    // run.
    BaseAllocator* blocks = MemoryManager::GetAllocatorForLabel(kMemTransform);
    for (const auto& c : cases)
    {
        // Taken anew for each case and before the refusal, so a failure is charged to the case
        // that caused it.
        const int32_t objects = GetLoadedObjectCount();
        const int allocations = blocks ? blocks->GetAllocationCount() : 0;
        const size_t parentChildren = parentRoot->GetChildrenCount();
        const size_t leftChildren = TransformOf(*left)->GetChildrenCount();
        Object* result = nullptr;
        {
            // The three choices have to agree on one type, because the gated function reads the
            // counter of its own gate. The inner braces end the refusal before the checks, so
            // these and the next case run with the real factory.
            ScopedRefusal refusal(c.refuseGameObject ? GameObject::s_TypeRecord : Transform::s_TypeRecord,
                                  c.refuseGameObject ? s_GameObjectGate : s_TransformGate,
                                  c.refuseGameObject ? &GatedFactory<s_GameObjectGate> : &GatedFactory<s_TransformGate>, c.allowed);
            if (c.entry == kClone)
                result = CloneObject(*c.from);
            else if (c.entry == kInstantiate)
                result = InstantiateObjectAt(*c.from, Vector3f(5, 5, 5), Quaternionf(0, 0, 0, 1));
            else
                result = CloneObjectWithParent(*c.from, *c.under, true);
        }
        EXPECT_EQ(nullptr, result) << c.what;
        EXPECT_EQ(objects, GetLoadedObjectCount()) << c.what;
        // Only a copy without a parent sets up a block of its own, which has to be released again
        // on failure. A copy under a parent works in the parent's block instead, which
        // ExpectSoundBlock covers below.
        if (blocks && !c.under)
        {
            EXPECT_EQ(allocations, blocks->GetAllocationCount()) << c.what;
        }
        EXPECT_EQ(parentChildren, parentRoot->GetChildrenCount()) << c.what;
        EXPECT_EQ(leftChildren, TransformOf(*left)->GetChildrenCount()) << c.what;
        // The suffix for the copy must not have ended up on the source when the operation broke
        // off.
        EXPECT_STREQ("Source", source->GetName()) << c.what;
        ExpectSoundBlock(*sourceRoot, c.what);
        ExpectSoundBlock(*parentRoot, c.what);
    }

    // The blocks that lent their free slots take full copies afterwards.
    for (Transform* under : { parentRoot, TransformOf(*left) })
    {
        // No refusal is in force any more, so these copies have to succeed in the same blocks that
        // went through the failures. The second one goes below a node of the very tree being
        // copied.
        GameObject* copy = dynamic_pptr_cast<GameObject>(CloneObjectWithParent(*source, *under, false));
        ASSERT_NE(nullptr, copy);
        EXPECT_EQ(under, TransformOf(*copy)->GetParent());
        ExpectSoundBlock(*under, copy->GetName());
    }
}

TEST_F(CloneTest, AReferenceToASourceWhoseCopyCouldNotBeMadeBecomesNull)
{
    // The second referencer's copy is refused: the first copy's reference
    // to it names that missing copy, never the source's component; its
    // reference outside the copied hierarchy keeps its target.
    GameObject* outside = NewNode("Outside", nullptr, Vector3f(0, 0, 0));
    GameObject* holder = NewNode("Holder", nullptr, Vector3f(0, 0, 0));
    TestReferencer* first = AddReferencer(*holder, nullptr, 1);
    TestReferencer* second = AddReferencer(*holder, outside, 2);
    // Set afterwards because the second referencer did not exist yet when the first was made.
    first->target = PPtr<Object>(second);
    GameObject* copy = nullptr;
    {
        // One production passes, so the first referencer is copied and the second refused. A
        // missing component does not end the clone: the game object is still returned, just
        // without it.
        ScopedRefusal refusal(TestReferencer::s_TypeRecord, s_ReferencerGate, &GatedFactory<s_ReferencerGate>, 1);
        copy = dynamic_pptr_cast<GameObject>(CloneObject(*holder));
    }
    ASSERT_NE(nullptr, copy);
    ASSERT_EQ(2, copy->GetComponentCount()); // the transform and the first referencer
    TestReferencer* copied = copy->QueryComponent<TestReferencer>();
    ASSERT_NE(nullptr, copied);
    EXPECT_NE(first, copied);
    EXPECT_EQ(1, copied->value);
    EXPECT_EQ(nullptr, copied->target.Dereference());
    // The null belongs to the copy alone; the source's reference still leads to the second
    // referencer.
    EXPECT_EQ(second, first->target.Dereference());
}

TEST_F(CloneTest, InstantiatingAComponentWhoseCopyIsRefusedLeavesNoCopiesBehind)
{
    // The game objects and transforms of the copied tree were made before
    // the component's own copy was refused; nothing returns or wakes them.
    GameObject* holder = NewNode("Holder", nullptr, Vector3f(0, 0, 0));
    NewNode("Child", holder, Vector3f(1, 0, 0));
    TestReferencer* referencer = AddReferencer(*holder, nullptr, 1);
    // Counted once the source is complete, so any copy that outlives the failed call raises the
    // number.
    const int32_t objects = GetLoadedObjectCount();
    Object* result = nullptr;
    {
        // With 0 allowed, the first referencer production already fails. The object asked for is
        // then the missing one, so the call gives back null, unlike a clone of the game object
        // that merely lacks a component.
        ScopedRefusal refusal(TestReferencer::s_TypeRecord, s_ReferencerGate, &GatedFactory<s_ReferencerGate>, 0);
        result = InstantiateObjectAt(*referencer, Vector3f(5, 5, 5), Quaternionf(0, 0, 0, 1));
    }
    EXPECT_EQ(nullptr, result);
    EXPECT_EQ(objects, GetLoadedObjectCount());
    ExpectSoundBlock(*TransformOf(*holder), "source");
}

TEST_F(CloneTest, ATransformWithoutAGameObjectIsCopiedAlone)
{
    // Repairs of loaded data can leave a transform in a tree without a game
    // object: its copy is a transform without one, in the copied tree, with
    // its own children copied below it.
    GameObject* root = NewNode("Root", nullptr, Vector3f(0, 0, 0));
    Transform* bare = static_cast<Transform*>(Object::Produce(TypeOf<Transform>(), TypeOf<Transform>(), 0, kMemBaseObject, kCreateObjectDefault));
    // No game object takes this transform in, so the test resets and wakes it by hand before it is
    // put into a tree.
    bare->Reset();
    bare->AwakeAfterLoad(kDefaultAwakeFromLoad);
    ASSERT_TRUE(bare->SetParent(TransformOf(*root), kLocalPositionStays));
    bare->SetLocalPosition(Vector3f(0, 2, 0));
    GameObject* leaf = NewNode("Leaf", nullptr, Vector3f(3, 0, 0));
    ASSERT_TRUE(TransformOf(*leaf)->SetParent(bare, kLocalPositionStays));

    // The parent node is made while the list is built, before the first round starts, so it is not
    // part of the object counts taken inside the loop.
    for (Transform* parent : { static_cast<Transform*>(nullptr), TransformOf(*NewNode("Parent", nullptr, Vector3f(0, 0, 0))) })
    {
        const int32_t objects = GetLoadedObjectCount();
        GameObject* copy = dynamic_pptr_cast<GameObject>(parent ? CloneObjectWithParent(*root, *parent, false) : CloneObject(*root));
        ASSERT_NE(nullptr, copy);
        EXPECT_EQ(objects + 5, GetLoadedObjectCount()); // two game objects, three transforms
        Transform* copyRoot = TransformOf(*copy);
        ASSERT_EQ(1u, copyRoot->GetChildrenCount());
        Transform* copyBare = copyRoot->GetChild(0);
        ASSERT_NE(nullptr, copyBare);
        EXPECT_NE(bare, copyBare);
        EXPECT_EQ(nullptr, copyBare->GetGameObjectPtr());
        EXPECT_EQ(copyRoot, copyBare->GetParent());
        EXPECT_EQ(copyRoot->GetHierarchy(), copyBare->GetHierarchy());
        ASSERT_EQ(1u, copyBare->GetChildrenCount());
        Transform* copyLeaf = copyBare->GetChild(0);
        EXPECT_NE(TransformOf(*leaf), copyLeaf);
        EXPECT_STREQ("Leaf", copyLeaf->GetName());
        // The chain adds up to (0, 0, 0) + (0, 2, 0) + (3, 0, 0) = (3, 2, 0), which shows that the
        // bare transform's offset still counts for the leaf below it.
        EXPECT_TRUE(Near(Vector3f(3, 2, 0), copyLeaf->GetPosition()));
        ExpectSoundBlock(*copyRoot, parent ? "under a parent" : "own block");
        EXPECT_EQ(1u, TransformOf(*root)->GetChildrenCount());
    }
}

TEST_F(CloneTest, UnderAParentInItsOwnTree)
{
    // The parent's block is the source's own: reserving room for the copy
    // moves the very nodes being copied.
    GameObject* source = NewNode("Source", nullptr, Vector3f(1, 2, 3));
    GameObject* left = NewNode("Left", source, Vector3f(4, 0, 0));
    NewNode("Leaf", left, Vector3f(0, 0, 6));
    NewNode("Right", source, Vector3f(0, 5, 0));
    Transform* sourceRoot = TransformOf(*source);
    Transform* under = TransformOf(*left);
    // Kept for the last checks, which show that the block really had to grow and the case of moved
    // nodes was met.
    const uint32_t capacityBefore = sourceRoot->GetHierarchy()->capacity;

    for (bool keep : { false, true })
    {
        const Vector3f sourceWorld = sourceRoot->GetPosition();
        // Counted anew each round, because the first copy becomes part of the source. The tree
        // goes from 4 nodes to 8, and the second round copies those 8 to reach 16.
        const int nodes = sourceRoot->CountSubtree();
        GameObject* copy = dynamic_pptr_cast<GameObject>(CloneObjectWithParent(*source, *under, keep));
        ASSERT_NE(nullptr, copy);
        Transform* copyRoot = TransformOf(*copy);
        EXPECT_EQ(under, copyRoot->GetParent());
        EXPECT_EQ(copyRoot, under->GetChild(static_cast<int>(under->GetChildrenCount()) - 1));
        // Still the same block for source and copy after room was made, so the copied nodes live
        // beside the ones they were taken from.
        EXPECT_EQ(sourceRoot->GetHierarchy(), copyRoot->GetHierarchy());
        EXPECT_EQ(2 * nodes, sourceRoot->CountSubtree()) << keep;
        EXPECT_EQ(2 * nodes, sourceRoot->GetHierarchy()->deepChildCount[0]) << keep;
        // Nothing here is turned or scaled, so local positions simply add up. In the first round
        // "Left" lies at (5, 2, 3) and the copy at (6, 4, 6); in the second the copy stays at the
        // source's (1, 2, 3).
        EXPECT_TRUE(Near(keep ? sourceWorld : under->GetPosition() + Vector3f(1, 2, 3), copyRoot->GetPosition())) << keep;
        ExpectSoundBlock(*sourceRoot, keep ? "keep" : "local");
        // The copy has the source's shape as it was before the copy joined it.
        ASSERT_EQ(2u, copyRoot->GetChildrenCount());
        EXPECT_STREQ("Left", copyRoot->GetChild(0)->GetName());
        // The copy hangs below the source's "Left", so its own child of that name must be a
        // different transform.
        EXPECT_NE(under, copyRoot->GetChild(0));
        EXPECT_STREQ("Right", copyRoot->GetChild(1)->GetName());
    }
    EXPECT_GT(sourceRoot->GetHierarchy()->capacity, capacityBefore);
    // The copies were added below "Left", so the root still has its two original children.
    EXPECT_EQ(2u, sourceRoot->GetChildrenCount());
}

TEST_F(CloneTest, LargeHierarchiesCopyThroughWorkArraysOnTheHeap)
{
    // 260 nodes in a tree three wide: the copy's own block has 260 slots
    // (the per-slot array leaves the stack from 250), a parent's block grows
    // past 500, and a source block of 600 slots moves the per-source-index
    // array off the stack too.
    const int kNodes = 260;
    std::vector<GameObject*> nodes;
    nodes.push_back(NewNode("Node0", nullptr, Vector3f(0, 0, 0)));
    for (int i = 1; i < kNodes; ++i)
    {
        const std::string name = "Node" + std::to_string(i);
        // Node i goes below node (i - 1) / 3: nodes 1 to 3 below node 0, 4 to 6 below node 1, and
        // 259 below 86. That index is smaller than i, so the parent exists already. The position
        // holds the number, so nodes put in the wrong place are noticed.
        nodes.push_back(NewNode(name.c_str(), nodes[static_cast<size_t>((i - 1) / 3)], Vector3f(static_cast<float>(i), 0, 0)));
    }
    Transform* sourceRoot = TransformOf(*nodes[0]);
    GameObject* parent = NewNode("Parent", nullptr, Vector3f(0, 0, 0));

    const struct
    {
        const char* what;
        uint32_t sourceCapacity; // 0: as grown
        bool underParent;
    } cases[] = {
        { "own block of 260", 0, false },
        { "parent's block past 500", 0, true },
        { "source block of 600", 600, false },
    };
    for (const auto& c : cases)
    {
        // Grows the source block to 600 slots for its 260 nodes, leaving 340 free. The larger
        // capacity stays, so this case has to come last.
        if (c.sourceCapacity)
            sourceRoot->SetHierarchyCapacity(c.sourceCapacity);
        Object* result = c.underParent ? CloneObjectWithParent(*nodes[0], *TransformOf(*parent), false) : CloneObject(*nodes[0]);
        GameObject* copy = dynamic_pptr_cast<GameObject>(result);
        ASSERT_NE(nullptr, copy) << c.what;
        Transform* copyRoot = TransformOf(*copy);
        // Recurses through all 260 nodes; true exempts the root's name, which has the suffix.
        ExpectSameTree(*sourceRoot, *copyRoot, true);
        ExpectSoundBlock(*copyRoot, c.what);
        ExpectSoundBlock(*sourceRoot, c.what);
        EXPECT_EQ(kNodes, copyRoot->CountSubtree()) << c.what;
        const uint32_t capacity = copyRoot->GetHierarchy()->capacity;
        // A block made for the copy fits it exactly, 260 slots for 260 nodes. The parent's block
        // has to hold 261 nodes, yet it is expected to have grown to at least 500.
        EXPECT_TRUE(c.underParent ? capacity >= 500u : capacity == static_cast<uint32_t>(kNodes)) << c.what << " " << capacity;
    }
    // Copying does not shrink the source's block to the number of its nodes.
    EXPECT_EQ(600u, sourceRoot->GetHierarchy()->capacity);
}

// Keeping the world placement means solving for new local values under the parent. For the quarter
// turn with scale 2 at (10, -4, 2), the offset (-9, 6, 1) turned back and halved gives a local
// position of (3, 4.5, 0.5).
TEST_F(CloneTest, KeepingTheWorldPlacementUnderRotatedAndScaledParents)
{
    GameObject* source = NewNode("Source", nullptr, Vector3f(1, 2, 3));
    Transform* sourceRoot = TransformOf(*source);
    sourceRoot->SetLocalRotation(EulerToQuaternion(Vector3f(0.5f, 0, 0)));
    // The uneven scale sits on the source. The parents scale by one magnitude on all axes, even
    // the mirrored (-2, 2, 2), because an uneven parent scale under a turn would shear the copy,
    // and position, rotation and scale cannot express that.
    sourceRoot->SetLocalScale(Vector3f(1, 2, 3));
    GameObject* below = NewNode("Below", source, Vector3f(0, 1, 0));
    TransformOf(*below)->SetLocalRotation(EulerToQuaternion(Vector3f(0, 0.25f, 0)));

    const struct
    {
        const char* what;
        Vector3f euler;
        Vector3f scale;
    } parents[] = {
        { "quarter turn, scale 2", Vector3f(0, 0, 1.5707964f), Vector3f(2, 2, 2) },
        { "tilted, scale 0.5", Vector3f(0.3f, 1.1f, -0.7f), Vector3f(0.5f, 0.5f, 0.5f) },
        { "turned and mirrored", Vector3f(0, 0.8f, 0), Vector3f(-2, 2, 2) },
    };
    for (const auto& p : parents)
    {
        GameObject* parent = NewNode("Parent", nullptr, Vector3f(10, -4, 2));
        Transform* parentRoot = TransformOf(*parent);
        parentRoot->SetLocalRotation(EulerToQuaternion(p.euler));
        parentRoot->SetLocalScale(p.scale);
        GameObject* copy = dynamic_pptr_cast<GameObject>(CloneObjectWithParent(*source, *parentRoot, true));
        ASSERT_NE(nullptr, copy) << p.what;
        Transform* copyRoot = TransformOf(*copy);
        EXPECT_TRUE(Near(sourceRoot->GetPosition(), copyRoot->GetPosition())) << p.what;
        EXPECT_TRUE(NearMatrix(sourceRoot->GetLocalToWorldMatrix(), copyRoot->GetLocalToWorldMatrix())) << p.what;
        // The child keeps its local values, so its world matrix matches only if the root's new
        // rotation and scale are right too, not just its position.
        EXPECT_TRUE(NearMatrix(TransformOf(*below)->GetLocalToWorldMatrix(), copyRoot->GetChild(0)->GetLocalToWorldMatrix())) << p.what;
        EXPECT_TRUE(Near(Vector3f(1, 2, 3), sourceRoot->GetLocalPosition())) << p.what;
    }
}

TEST_F(CloneTest, KeepingTheWorldPlacementOfARectTransformKeepsItsRect)
{
    GameObject* canvas = NewNode("Canvas", nullptr, Vector3f(0, 0, 0));
    UI::RectTransform* panelA = NewRect("PanelA", TransformOf(*canvas), Vector2f(100, 100));
    UI::RectTransform* panelB = NewRect("PanelB", TransformOf(*canvas), Vector2f(200, 50));
    panelB->SetAnchoredPosition(Vector2f(300, 40));
    // Stretched over its panel, 5 in from each side: 90 × 90 inside panel A.
    UI::RectTransform* button = NewRect("Button", panelA, Vector2f(-10, -10));
    // With anchors at 0 and 1 the rect's size is the parent's size plus the size delta, here 100 -
    // 10 = 90 on both axes. The size therefore depends on the panel the rect is under, which the
    // copy changes.
    button->SetAnchorMin(Vector2f(0, 0));
    button->SetAnchorMax(Vector2f(1, 1));
    button->SetAnchoredPosition(Vector2f(7, -3));

    Vector3f sourcePosition;
    Vector2f sourceSize;
    button->GetWorldRectPose(sourcePosition, sourceSize);
    ASSERT_EQ(90.0f, sourceSize.x);

    for (bool keep : { true, false })
    {
        Object* result = CloneObjectWithParent(*button, *panelB, keep);
        UI::RectTransform* copy = dynamic_pptr_cast<UI::RectTransform>(result);
        ASSERT_NE(nullptr, copy);
        EXPECT_EQ(panelB, copy->GetParent());
        Vector3f position;
        Vector2f size;
        copy->GetWorldRectPose(position, size);
        if (keep)
        {
            // Same world rect in a panel of another size: the copy's size
            // delta and anchored position change to hold it.
            EXPECT_TRUE(Near(sourcePosition, position));
            EXPECT_NEAR(90.0f, size.x, 1e-3f);
            EXPECT_NEAR(90.0f, size.y, 1e-3f);
            // Under panel B of 200 × 50, a rect of 90 × 90 needs size deltas of 90 - 200 = -110
            // and 90 - 50 = 40.
            EXPECT_NEAR(-110.0f, copy->GetSizeDelta().x, 1e-3f);
            EXPECT_NEAR(40.0f, copy->GetSizeDelta().y, 1e-3f);
        }
        else
        {
            // The copied values, stretched over panel B.
            EXPECT_NEAR(190.0f, size.x, 1e-3f);
            EXPECT_NEAR(40.0f, size.y, 1e-3f);
            // Compared exactly, since the copied delta must not be recomputed. Over panel B it
            // gives 200 - 10 = 190 by 50 - 10 = 40.
            EXPECT_EQ(-10.0f, copy->GetSizeDelta().x);
        }
    }
}

// Placing a rect copy reads the source's rect, which first folds every
// rect's pending plain moves; that fold lays out the not yet woken copy, and
// the copy's handler of the dimension message destroys the copy or the
// parent. The message waits until the copy is placed; then nothing freed is
// placed or returned.
TEST_F(CloneTest, ARectCopyDestroyedByItsDimensionMessageWhilePlacedIsNotReturned)
{
    for (bool destroyParent : { false, true })
    {
        SCOPED_TRACE(destroyParent ? "the parent" : "the copy");
        GameObject* canvas = NewNode("Canvas", nullptr, Vector3f(0, 0, 0));
        UI::RectTransform* panelA = NewRect("PanelA", TransformOf(*canvas), Vector2f(100, 100));
        UI::RectTransform* panelB = NewRect("PanelB", TransformOf(*canvas), Vector2f(200, 50));
        UI::RectTransform* button = NewRect("Button", panelA, Vector2f(-10, -10));
        button->SetAnchorMin(Vector2f(0, 0));
        button->SetAnchorMax(Vector2f(1, 1));
        AddReferencer(button->GetGameObject(), nullptr, 0);
        // A plain move after the anchors are set. It stays pending in the rect until something
        // reads the layout, which is what makes the clone below fold it.
        button->SetLocalPosition(Vector3f(4, 2, 0));
        // The panel is looked up by this ID afterwards, because its pointer may no longer be used
        // once the handler has destroyed it.
        const int32_t panelID = panelB->GetInstanceID();
        int heard = 0;
        // The source button has a referencer as well and may send the same message. The name check
        // keeps the handler to the copy, which already has its suffix by then.
        s_OnDimensionsChange = [&](TestReferencer& r) {
            if (std::string(r.GetGameObject().GetName()) != "Button(Clone)")
                return;
            ++heard;
            DestroyObjectImmediate(destroyParent ? panelB->GetGameObjectPtr() : r.GetGameObjectPtr());
        };
        EXPECT_EQ(nullptr, CloneObjectWithParent(button->GetGameObject(), *panelB, true));
        // The handler refers to locals of this round, so it has to be gone before they are, and
        // before the canvas is destroyed below.
        s_OnDimensionsChange = nullptr;
        EXPECT_EQ(1, heard);
        // True on both sides when the parent was the victim, false on both when only the copy was:
        // the panel must survive the second kind.
        EXPECT_EQ(destroyParent, Object::IDToPointer(panelID) == nullptr);
        // The source's pending move has been folded into its anchored position by now, which shows
        // that the clone did go through the layout this test is about.
        EXPECT_NEAR(4.0f, button->GetAnchoredPosition().x, 1e-4f);
        DestroyObjectImmediate(canvas);
    }
}


// A copy's script destroys, when woken, the root of its own copy or the
// parent it was copied under (DestroyImmediate in Awake or OnEnable): the
// copies not yet woken are skipped, and the entry operation gives back null
// instead of the destroyed copy.
TEST_F(CloneTest, ACopyDestroyedWhileItWakesIsNotReturned)
{
    GameObject* source = NewNode("Source", nullptr, Vector3f(0, 0, 0));
    AddScript(*source, "Source");
    AddScript(*NewNode("Child", source, Vector3f(0, 0, 0)), "Child");
    const int32_t sourceID = source->GetInstanceID();

    enum Victim { kCopyRoot, kParent };
    const struct
    {
        const char* what;
        // A plain function pointer is enough since the lambdas capture nothing, and it can be
        // compared with another entry's to tell the cases apart further down.
        Object* (*clone)(GameObject& source, Transform& parent);
        Victim victim;
    } cases[] = {
        { "game object", [](GameObject& s, Transform&) { return CloneObject(s); }, kCopyRoot },
        { "transform", [](GameObject& s, Transform&) { return CloneObject(*TransformOf(s)); }, kCopyRoot },
        { "under a parent", [](GameObject& s, Transform& p) { return CloneObjectWithParent(s, p, false); }, kCopyRoot },
        { "destroying the parent", [](GameObject& s, Transform& p) { return CloneObjectWithParent(s, p, false); }, kParent },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        GameObject* parent = NewNode("Parent", nullptr, Vector3f(0, 0, 0));
        TestReferencer* listener = AddReferencer(*parent, nullptr, 0);
        const int32_t parentID = parent->GetInstanceID();
        int woken = 0;
        // Set after the source's scripts were added and woken, so it runs for copies alone.
        TestScript::onEnable = [&](TestScript& script) {
            ++woken;
            Transform* t = TransformOf(script.GetGameObject());
            // Climbs to the root of the copy by stopping right below the parent node. When the
            // parent is the victim it climbs on to the top; a copy without a parent ends at its
            // own root either way.
            while (t->GetParent() && (c.victim == kParent || t->GetParent()->GetGameObject().GetInstanceID() != parentID))
                t = t->GetParent();
            DestroyObjectImmediate(t->GetGameObjectPtr());
        };
        EXPECT_EQ(nullptr, c.clone(*source, *TransformOf(*parent)));
        TestScript::onEnable = nullptr;
        // The copy has two scripts, but the first one to wake destroys the whole copy, so the
        // second must not be woken.
        EXPECT_EQ(1, woken);
        EXPECT_EQ(source, Object::IDToPointer(sourceID));
        // The listener sits on the parent and is gone with it, so this case ends before the
        // listener is read.
        if (c.victim == kParent)
        {
            EXPECT_EQ(nullptr, Object::IDToPointer(parentID));
            continue;
        }
        // A parent that is still there hears of its changed children: the
        // destroyed copy's leaving, then the instantiation's own message.
        EXPECT_EQ(c.clone == cases[2].clone ? 2 : 0, listener->childrenChanged);
        EXPECT_EQ(0u, TransformOf(*parent)->GetChildrenCount());
        DestroyObjectImmediate(parent);
    }
    // Counts the scripts left after all cases. With the source's two as the total, no destroyed
    // copy has left a script behind.
    dynamic_array<Object*> scripts(kMemTempAlloc);
    FindObjectsOfType(TypeOf<TestScript>(), scripts);
    EXPECT_EQ(2u, scripts.size()); // the source's
}

// The data copy runs scripts: the source's write (OnBeforeSerialize) and the
// copy's remap (OnAfterDeserialize) may destroy the source, its game object,
// the copy or the parent. A copy whose source is gone ends without result or
// copies left; one whose source lives goes on.
TEST_F(CloneTest, ObjectsDestroyedWhileTheDataIsCopied)
{
    enum Phase { kWrite, kRemap };
    enum Victim { kItself, kItsGameObject, kParent };
    enum Entry { kClone, kCloneWithParent, kInstantiate };
    const struct
    {
        const char* what;
        Phase phase;
        Victim victim;
        Entry entry;
        bool ofComponent; // else of the holder game object
        bool returned;
        // The seven are the game objects and transforms of "Parent", "Holder" and "Child", plus
        // the referencer. Destroying the referencer leaves 6; destroying "Holder" takes its
        // transform, the referencer and both of the child's objects, leaving 2; destroying
        // "Parent" leaves 5.
        int32_t left;     // of the seven objects made for the case
    } cases[] = {
        { "written source destroys itself", kWrite, kItself, kClone, false, true, 6 },
        { "written source destroys itself, instantiated", kWrite, kItself, kInstantiate, true, false, 6 },
        { "written source destroys its game object", kWrite, kItsGameObject, kCloneWithParent, false, false, 2 },
        { "written source destroys its game object, instantiated", kWrite, kItsGameObject, kInstantiate, false, false, 2 },
        { "remapped copy destroys itself", kRemap, kItself, kInstantiate, true, false, 7 },
        { "remapped copy destroys the parent", kRemap, kParent, kCloneWithParent, false, false, 5 },
        { "remapped copy destroys the source's game object", kRemap, kItsGameObject, kClone, true, false, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int32_t before = GetLoadedObjectCount();
        GameObject* parent = NewNode("Parent", nullptr, Vector3f(0, 0, 0));
        GameObject* holder = NewNode("Holder", nullptr, Vector3f(1, 0, 0));
        NewNode("Child", holder, Vector3f(0, 1, 0));
        TestReferencer* referencer = AddReferencer(*holder, holder, 3);
        const int32_t holderID = holder->GetInstanceID();
        // During the write, self is the source's referencer; during the remap, it is the copy's.
        // The same choice of "itself" thus removes a source object in one phase and a copied one
        // in the other.
        std::function<void(TestReferencer&)> wreck = [&](TestReferencer& self) {
            if (c.victim == kParent)
                DestroyObjectImmediate(parent);
            else if (c.victim == kItsGameObject)
                DestroyObjectImmediate(Object::IDToPointer(holderID));
            else
                DestroyObjectImmediate(&self);
        };
        (c.phase == kWrite ? s_OnWrite : s_OnRemap) = wreck;
        Object& from = c.ofComponent ? static_cast<Object&>(*referencer) : *holder;
        Object* result = c.entry == kClone        ? CloneObject(from)
                         : c.entry == kInstantiate ? InstantiateObjectAt(from, Vector3f(5, 5, 5), Quaternionf(0, 0, 0, 1))
                                                   : CloneObjectWithParent(from, *TransformOf(*parent), true);
        // RunOnce empties a hook when it runs it, so this shows that the chosen phase was reached.
        // If it was not, the next line still drops the function, which refers to locals of this
        // round.
        EXPECT_FALSE(s_OnWrite || s_OnRemap);
        s_OnWrite = s_OnRemap = nullptr;
        EXPECT_EQ(c.returned, result != nullptr);
        if (GameObject* copy = dynamic_pptr_cast<GameObject>(result))
        {
            EXPECT_STREQ("Holder(Clone)", copy->GetName());
            // Removed before the count below, so that "left" speaks of the case's own seven
            // objects and any stray copy would show as a surplus.
            DestroyObjectImmediate(copy);
        }
        EXPECT_EQ(before + c.left, GetLoadedObjectCount());
        // The holder is looked up by its ID because it may be gone, and the parent is passed over
        // where it was the victim. What is left goes here, and the count must then be back where
        // the case began.
        for (Object* made : { Object::IDToPointer(holderID), static_cast<Object*>(c.victim == kParent ? nullptr : parent) })
            if (made)
                DestroyObjectImmediate(made);
        EXPECT_EQ(before, GetLoadedObjectCount());
    }
}
