// The rebuild loop: indexed sets, pools, the canvas update registry's pass
// and the clipper registry.

#include <string>
#include <vector>

#include "Managed/VelmoEngine.UI/UI/Core/CanvasUpdateRegistry.h"
#include "Managed/VelmoEngine.UI/UI/Core/ClipperRegistry.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/Masks.h"
#include "Managed/VelmoEngine.UI/UI/Core/IndexedSet.h"
#include "Managed/VelmoEngine.UI/UI/Core/ManagedInterfaces.h"
#include "Managed/VelmoEngine.UI/UI/Core/ObjectPools.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Object.h"
#include "Managed/VelmoEngine/RectTransform.h"
#include "Managed/VelmoEngine/UIModule.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "tests/UILibrary/UILibraryFixture.h"

namespace rebuild_loop_tests
{

namespace
{
namespace VE = VelmoEngine;
using VE::UI::CanvasUpdate;
using VE::UI::CanvasUpdateRegistry;
using VE::UI::IndexedSet;

// Drives the rebuild pass with small scripted objects and compares the exact order of what happens
// with an expected journal. Element and Clipper append strings to the shared UIJournal, and the
// fixture's SetUp first flushes the long-lived registry and then empties that journal. The test
// classes are queued for registration during static initialisation, so the fixture can bind them
// when it opens the test assembly. Work on managed objects runs inside Managed, while a call
// expected to raise goes through Raise, which hands back the exception's class name. The set, pool
// and clipping tests check ids, counts and rectangles directly.
class Item : public XentraObject
{
public:
    // Tells items apart in order checks; the pool test also watches it change to -1 to see that
    // the release callback ran.
    int32_t id = 0;
};

// Equal when the keys are: the set refuses a second item of one key.
class KeyedItem : public XentraObject
{
public:
    int32_t key = 0;
    // The type test on other comes before its cast, so an object of another class compares unequal
    // instead of being misread. self is cast unchecked: the function is registered for KeyedItem,
    // so it must be called with one.
    static bool Equals(XentraObject* self, XentraObject* other)
    {
        return xentra_object_isinst(other, XentraClassOf<KeyedItem>::Get()) && static_cast<KeyedItem*>(self)->key == static_cast<KeyedItem*>(other)->key;
    }
    // Must agree with Equals: items of equal key need equal hashes, or a hashed lookup would miss
    // the match.
    static int32_t Hash(XentraObject* self) { return static_cast<KeyedItem*>(self)->key; }
};

// Journals "<name>:<stage>" for each rebuild and "<name>:layout done" /
// "<name>:graphic done" for the completion calls; what it does besides is
// planned per test.
class Element : public XentraObject, public VE::UI::ICanvasElement
{
public:
    // Null for an element made without a game object; otherwise its place in the hierarchy decides
    // the layout order.
    VE::Transform* m_Transform = nullptr;
    XentraString* m_Name = nullptr;
    // Only changes what IsDestroyed answers; the transform stays usable, unlike with
    // m_TransformGone.
    bool m_Destroyed = false;
    // Raises at stage 0 alone, so the element's later stages still journal if the pass goes on.
    bool m_ThrowInPrelayout = false;
    // Applies to both completion calls, so an element in both queues raises twice in one pass.
    bool m_ThrowOnComplete = false;
    // Its failing rebuild destroys it first: from then on its transform
    // raises, as a destroyed component's does.
    bool m_DestroyedByItsFailure = false;
    // Set by the failing rebuild itself, so get_transform works while the queue is being ordered
    // and raises from the failure onwards.
    bool m_TransformGone = false;
    // Registered from inside this element's Prelayout, that is, while the registry is walking the
    // layout queue.
    XentraObject* m_QueueForLayout = nullptr;
    // Used twice: registered during Prelayout, when the graphic phase is still to come, and tried
    // again during PreRender, when that phase is running.
    XentraObject* m_QueueForGraphic = nullptr;

    std::string Name() { return std::string(xentra_string_to_utf8(m_Name).c_str()); }
    // Journals before doing anything else, so a rebuild that raises still leaves its entry. The
    // stage is written as its number: Prelayout is 0, Layout 1 and PreRender 3.
    void Rebuild(CanvasUpdate stage) override
    {
        std::string entry = Name() + ":" + std::to_string(static_cast<int>(stage));
        // Layout and PreRender entries also record the registry's phase flags as seen from inside
        // a rebuild: "d1:1 L" means the layout flag was on, "d2:3 -G" means layout off and
        // graphics on.
        if (stage == CanvasUpdate::Layout || stage == CanvasUpdate::PreRender)
            entry += CanvasUpdateRegistry::IsRebuildingLayout() ? " L" : " -";
        if (stage == CanvasUpdate::PreRender)
            entry += CanvasUpdateRegistry::IsRebuildingGraphics() ? "G" : "-";
        UIJournal().push_back(entry);
        if (stage == CanvasUpdate::Prelayout && m_QueueForLayout)
            CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(m_QueueForLayout);
        if (stage == CanvasUpdate::Prelayout && m_QueueForGraphic)
            CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(m_QueueForGraphic);
        // The Try form reports acceptance, so the journal shows the refusal itself and not just
        // the missing rebuild.
        if (stage == CanvasUpdate::PreRender && m_QueueForGraphic)
            UIJournal().push_back(Name() + (CanvasUpdateRegistry::TryRegisterCanvasElementForGraphicRebuild(m_QueueForGraphic) ? " queued" : " refused"));
        // Comes last because the raise leaves the method; registrations planned for Prelayout have
        // been made by then.
        if (stage == CanvasUpdate::Prelayout && m_ThrowInPrelayout)
        {
            // Must be set before the raise, so that whoever handles the exception already finds
            // the transform gone.
            m_TransformGone = m_DestroyedByItsFailure;
            RaiseInvalidOperationException("rebuild failed");
        }
    }
    VE::Transform* get_transform() override
    {
        if (m_TransformGone)
            RaiseNullReferenceException("%s", "");
        return m_Transform;
    }
    // Journals before raising, so a failing completion is still seen to have been called.
    void LayoutComplete() override
    {
        UIJournal().push_back(Name() + ":layout done");
        if (m_ThrowOnComplete)
            RaiseInvalidOperationException("completion failed");
    }
    void GraphicUpdateComplete() override
    {
        UIJournal().push_back(Name() + ":graphic done");
        if (m_ThrowOnComplete)
            RaiseInvalidOperationException("completion failed");
    }
    bool IsDestroyed() override { return m_Destroyed; }
};

class Clipper : public XentraObject, public VE::UI::IClipper
{
public:
    // Registered from inside PerformClipping, so the registry's set grows while Cull is walking
    // it.
    XentraObject* m_RegisterDuringCull = nullptr;
    int32_t m_Id = 0;
    void PerformClipping() override
    {
        UIJournal().push_back("clip " + std::to_string(m_Id));
        if (m_RegisterDuringCull)
            VE::UI::ClipperRegistry::Register(m_RegisterDuringCull);
    }
};

// Gives each native test class a managed class in the test image, under the names the fixture's
// TestClass looks up. The reference members are declared as fields; the plain flags stay on the
// native side.
void RegisterRebuildTestClasses(XentraImage* image)
{
    XentraClassBuilder<Item, XentraObject>(image, "UITests", "Item").Field("id", &Item::id);
    // The pool is a template, so its instantiation for Item needs a class entry of its own before
    // the pool test creates one.
    VE::UI::StackObjectPool<Item>::RegisterClass(image, "ObjectPool`1<UITests.Item>");
    XentraClassBuilder<KeyedItem, XentraObject>(image, "UITests", "KeyedItem").Field("key", &KeyedItem::key);
    // Ties the key comparison and hash to the class; without this pair two KeyedItems of key 7
    // would not be matched through these functions.
    VE::UI::ItemEquality::Register(XentraClassOf<KeyedItem>::Get(), &KeyedItem::Equals, &KeyedItem::Hash);
    // Elements are handed to the registry as plain XentraObject pointers, so the interface is
    // declared on the managed class as well as in the C++ base list.
    XentraClassBuilder<Element, XentraObject>(image, "UITests", "Element")
        .Implements(VE::UI::InterfaceClassOf<VE::UI::ICanvasElement>())
        .Field("m_Transform", &Element::m_Transform)
        .Field("m_Name", &Element::m_Name)
        .Field("m_QueueForLayout", &Element::m_QueueForLayout)
        .Field("m_QueueForGraphic", &Element::m_QueueForGraphic);
    XentraClassBuilder<Clipper, XentraObject>(image, "UITests", "Clipper")
        .Implements(VE::UI::InterfaceClassOf<VE::UI::IClipper>())
        .Field("m_RegisterDuringCull", &Clipper::m_RegisterDuringCull);
}

// The comma expression runs the call for its side effect during static initialisation and then
// yields true; the variable exists just to give the call a place at namespace scope.
const bool s_Registered = (UILibraryTest::AddTestClasses(&RegisterRebuildTestClasses), true);

// The helpers allocate or read managed objects, so tests call them from inside Managed or Raise.
class RebuildLoopTest : public UILibraryTest
{
protected:
    // The order matters: the base fixture first, then the test assembly, then the flush, which
    // needs Managed.
    void SetUp() override
    {
        UILibraryTest::SetUp();
        (void)TestClass("Item"); // the test assembly open, its classes bound
        // The registry outlives tests: a pass leaves both queues empty.
        Managed([] { CanvasUpdateRegistry::PerformUpdateOnInstance(); });
        // Cleared after the flush, since elements left queued by an earlier test would write their
        // entries during it.
        UIJournal().clear();
    }
    static Item* NewItem(int32_t id)
    {
        Item* item = xentra_new<Item>();
        item->id = id;
        return item;
    }
    // Returns ids in index order, which is how the tests see items move. The cast is unchecked, so
    // the set must hold nothing but Items.
    static std::vector<int32_t> Ids(IndexedSet<XentraObject>* set)
    {
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < set->Count(); ++i)
            ids.push_back(static_cast<Item*>(set->Get(i))->id);
        return ids;
    }
    // A null object gives a null transform, for tests where hierarchy depth plays no part.
    Element* NewElement(const char* name, VE::GameObject* object)
    {
        Element* element = xentra_new<Element>();
        element->m_Name = xentra_string_new(name);
        element->m_Transform = object ? static_cast<VE::Transform*>(RectOf(object)) : nullptr;
        return element;
    }
};

// Removal fills the hole with the last item instead of shifting the rest, so order is not kept:
// taking 1 out of {1, 2, 3} moves 3 to index 0 and gives {3, 2}.
TEST_F(RebuildLoopTest, IndexedSetRemovalMovesTheLastItemIn)
{
    Managed([] {
        IndexedSet<XentraObject>* set = IndexedSet<XentraObject>::New();
        Item* a = NewItem(1);
        Item* b = NewItem(2);
        Item* c = NewItem(3);
        Item* d = NewItem(4);
        for (Item* item : {a, b, c})
            set->Add(item);
        // b is already held, so nothing is added and the count stays 3.
        EXPECT_FALSE(set->AddUnique(b));
        EXPECT_EQ(set->Count(), 3);
        EXPECT_TRUE(set->Remove(a));
        EXPECT_EQ(Ids(set), (std::vector<int32_t>{3, 2}));
        // The moved item's index must be updated along with the list, or later lookups and
        // removals would act on the wrong slot.
        EXPECT_EQ(set->IndexOf(c), 0);
        EXPECT_EQ(set->IndexOf(a), -1);
        EXPECT_FALSE(set->Remove(a));
        // The last item goes without moving the others.
        set->Add(a);
        set->RemoveAt(2);
        EXPECT_EQ(Ids(set), (std::vector<int32_t>{3, 2}));
        // The indexer's setter unmaps the item it replaces.
        set->Add(a);
        // The set is {3, 2, 1} here; slot 1 holds b, which d replaces without moving its
        // neighbours.
        set->Set(1, d);
        EXPECT_EQ(Ids(set), (std::vector<int32_t>{3, 4, 1}));
        EXPECT_EQ(set->IndexOf(d), 1);
        EXPECT_FALSE(set->Contains(b));
        set->Clear();
        EXPECT_EQ(set->Count(), 0);
        EXPECT_FALSE(set->Contains(c));
    });
}

// With {1, 2, 3, 4}, removing 1 moves 4 into index 0. That index has to be tested again: 4 matches
// too, 3 moves in, and {3, 2} remains. A walk that stepped on after each removal would keep 4.
TEST_F(RebuildLoopTest, IndexedSetRemoveAllRetestsTheMovedItemAndSortRenumbers)
{
    Managed([] {
        IndexedSet<XentraObject>* set = IndexedSet<XentraObject>::New();
        for (int32_t id : {1, 2, 3, 4})
            set->Add(NewItem(id));
        set->RemoveAll([](XentraObject* item) { return static_cast<Item*>(item)->id == 1 || static_cast<Item*>(item)->id == 4; });
        EXPECT_EQ(Ids(set), (std::vector<int32_t>{3, 2}));

        for (int32_t id : {9, 5, 7})
            set->Add(NewItem(id));
        set->Sort([](XentraObject* x, XentraObject* y) { return static_cast<Item*>(x)->id - static_cast<Item*>(y)->id; });
        EXPECT_EQ(Ids(set), (std::vector<int32_t>{2, 3, 5, 7, 9}));
        // Sorting moves items, so the index lookup has to be rebuilt: 9 goes from index 2 to index
        // 4 and must be found there.
        for (int32_t i = 0; i < set->Count(); ++i)
            EXPECT_EQ(set->IndexOf(set->Get(i)), i);
    });
}

// Two distinct objects share key 7 and count as one item, so the set refuses the second, and
// removing by the second takes out the first.
TEST_F(RebuildLoopTest, IndexedSetUsesTheItemsOwnEquality)
{
    Managed([] {
        IndexedSet<XentraObject>* set = IndexedSet<XentraObject>::New();
        KeyedItem* first = xentra_new<KeyedItem>();
        KeyedItem* sameKey = xentra_new<KeyedItem>();
        first->key = sameKey->key = 7;
        EXPECT_TRUE(set->AddUnique(first));
        EXPECT_FALSE(set->AddUnique(sameKey));
        EXPECT_TRUE(set->Contains(sameKey));
        EXPECT_TRUE(set->Remove(sameKey));
        EXPECT_EQ(set->Count(), 0);
    });
}

// Each refused call must raise the given exception class and leave the set as it was; the count is
// checked after the whole table has run.
TEST_F(RebuildLoopTest, IndexedSetRefusesNullInsertAndEnumeration)
{
    IndexedSet<XentraObject>* set = nullptr;
    Managed([&] { set = IndexedSet<XentraObject>::New(); });
    // The lambdas capture the set by reference and run later, inside Raise, so that each exception
    // is caught separately and what labels the failing row.
    const struct
    {
        const char* what;
        std::function<void()> call;
        const char* raised;
    } cases[] = {
        {"Add", [&] { set->Add(nullptr); }, "System.ArgumentNullException"},
        {"AddUnique", [&] { set->AddUnique(nullptr); }, "System.ArgumentNullException"},
        {"Contains", [&] { set->Contains(nullptr); }, "System.ArgumentNullException"},
        {"IndexOf", [&] { set->IndexOf(nullptr); }, "System.ArgumentNullException"},
        {"Remove", [&] { set->Remove(nullptr); }, "System.ArgumentNullException"},
        {"Insert", [&] { set->Insert(0, NewItem(1)); }, "System.NotSupportedException"},
        {"GetEnumerator", [&] { set->GetEnumerator(); }, "System.NotSupportedException"},
        {"indexer", [&] { set->Get(0); }, "System.ArgumentOutOfRangeException"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Raise(c.call).klass, c.raised) << c.what;
    EXPECT_EQ(set->Count(), 0);
    // The indexer's setter refuses null and an item held at another index
    // before it changes anything, so the set keeps each item once.
    Item* a = nullptr;
    Item* b = nullptr;
    Managed([&] {
        a = NewItem(1);
        b = NewItem(2);
        set->Add(a);
        set->Add(b);
    });
    EXPECT_EQ(Raise([&] { set->Set(0, nullptr); }).klass, "System.ArgumentNullException");
    EXPECT_EQ(Raise([&] { set->Set(0, b); }).klass, "System.ArgumentException");
    Managed([&] {
        EXPECT_EQ(Ids(set), (std::vector<int32_t>{1, 2}));
        EXPECT_EQ(set->IndexOf(a), 0);
        EXPECT_EQ(set->IndexOf(b), 1);
        // b replaces itself, so the item being unmapped and the one being mapped are the same; its
        // index must survive that.
        set->Set(1, b);
        EXPECT_EQ(set->IndexOf(b), 1) << "an item set where it already is stays";
    });
}

TEST_F(RebuildLoopTest, StackPoolCountsAndRefusesAReleaseOfItsTopObject)
{
    Managed([&] {
        // The first callback creates objects and the third runs on release; the middle one is
        // passed as null.
        auto* pool = VE::UI::StackObjectPool<Item>::New([] { return NewItem(0); }, nullptr, [](Item* item) { item->id = -1; });
        Item* one = pool->Get();
        Item* two = pool->Get();
        // Moves both ids off their initial 0, so the -1 read after the release can come only from
        // the callback.
        one->id = two->id = 5;
        pool->Release(one);
        // Two objects were created and one was given back: 2 in all, 1 inactive, and so 1 active.
        EXPECT_EQ(pool->get_countAll(), 2);
        EXPECT_EQ(pool->get_countInactive(), 1);
        EXPECT_EQ(pool->get_countActive(), 1);
        EXPECT_EQ(one->id, -1);

        // one is already on top of the stack, so this release is logged and not pushed. Had it
        // been pushed, the two Get calls below would return the same pointer.
        pool->Release(one);
        EXPECT_EQ(CountLogged("already released to pool"), 1);
        EXPECT_EQ(pool->get_countInactive(), 1);
        // Two users never share the object.
        EXPECT_NE(pool->Get(), pool->Get());
    });
}

TEST_F(RebuildLoopTest, ListPoolListsComeBackEmpty)
{
    Managed([] {
        XentraListRef<int32_t> list = VE::UI::ListPool<int32_t>::Get();
        list.Add(3);
        list.Add(4);
        VE::UI::ListPool<int32_t>::Release(list);
        XentraListRef<int32_t> again = VE::UI::ListPool<int32_t>::Get();
        // The very list just released comes back, so the zero count shows it was emptied and is
        // not simply a new list.
        EXPECT_EQ(again.Get(), list.Get());
        EXPECT_EQ(again.Count(), 0);
        VE::UI::ListPool<int32_t>::Release(again);
    });
}

// Elements are registered deepest first, so the expected order can come only from sorting by
// depth. Each stage runs over the whole queue before the next begins, and the completion calls
// follow the last layout stage.
TEST_F(RebuildLoopTest, LayoutStagesRunInDepthOrderThenClippersThenRenderStages)
{
    VE::GameObject* root = NewUIObject("root");
    VE::GameObject* one = NewUIObject("one", root);
    VE::GameObject* two = NewUIObject("two", one);
    VE::GameObject* three = NewUIObject("three", two);
    Managed([&] {
        Element* deep = NewElement("d3", three);
        Element* shallow = NewElement("d1", one);
        Element* middle = NewElement("d2", two);
        for (Element* e : {deep, shallow, middle})
            CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(e);
        // deep is already queued, so the Try form answers false and it is still rebuilt once per
        // stage.
        EXPECT_FALSE(CanvasUpdateRegistry::TryRegisterCanvasElementForLayoutRebuild(deep));
        CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(middle);
        Clipper* clipper = xentra_new<Clipper>();
        VE::UI::ClipperRegistry::Register(clipper);
        CanvasUpdateRegistry::PerformUpdateOnInstance();
        // The clipper registry outlives the test, so a clipper left in it would write into later
        // journals.
        VE::UI::ClipperRegistry::Unregister(clipper);
    });
    // "clip 0" stands between the layout completions and the first render stage: clippers run
    // after layout is final and before anything is redrawn. Zero is the clipper's default id.
    const std::vector<std::string> expected = {
        "d1:0", "d2:0", "d3:0", "d1:1 L", "d2:1 L", "d3:1 L", "d1:2", "d2:2", "d3:2",
        "d1:layout done", "d2:layout done", "d3:layout done", "clip 0",
        "d2:3 -G", "d2:4", "d2:graphic done"};
    EXPECT_EQ(UIJournal(), expected);
}

// An element queued during stage 0 gets its own stage 0 in the same walk. late lies higher in the
// hierarchy than a but runs after it, because sorting is done before the walk and not repeated.
TEST_F(RebuildLoopTest, RegistrationsFromARebuildJoinTheSamePass)
{
    VE::GameObject* root = NewUIObject("root");
    VE::GameObject* child = NewUIObject("child", root);
    Managed([&] {
        Element* first = NewElement("a", child);
        Element* late = NewElement("late", root);
        Element* drawn = NewElement("drawn", root);
        first->m_QueueForLayout = late;
        first->m_QueueForGraphic = drawn;
        // Graphic registration in the render phase is refused.
        drawn->m_QueueForGraphic = late;
        CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(first);
        CanvasUpdateRegistry::PerformUpdateOnInstance();
    });
    const std::vector<std::string> expected = {
        "a:0", "late:0", "a:1 L", "late:1 L", "a:2", "late:2", "a:layout done", "late:layout done",
        "drawn:3 -G", "drawn refused", "drawn:4", "drawn:graphic done"};
    EXPECT_EQ(UIJournal(), expected);
    // The refusal is also logged, and late gets no render stages in the journal.
    EXPECT_EQ(CountLogged("for graphic rebuild while we are already inside a graphic rebuild loop"), 1);
}

// Destroyed elements are dropped before the stages start, with their completion calls but no
// rebuild, so both of gone's entries come before "f:0". The failing element stays queued and goes
// on to stages 1 and 2.
TEST_F(RebuildLoopTest, AFailingRebuildIsLoggedAndDestroyedElementsAreNotRebuilt)
{
    VE::GameObject* holder = NewUIObject("holder");
    Managed([&] {
        Element* failing = NewElement("f", holder);
        failing->m_ThrowInPrelayout = true;
        Element* gone = NewElement("gone", holder);
        CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(failing);
        CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(gone);
        CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(gone);
        // Set after registering, so the element is already in both queues when the pass finds it
        // destroyed.
        gone->m_Destroyed = true;
        CanvasUpdateRegistry::PerformUpdateOnInstance();
    });
    const std::vector<std::string> expected = {"gone:layout done", "gone:graphic done", "f:0", "f:1 L", "f:2", "f:layout done"};
    EXPECT_EQ(UIJournal(), expected);
    ASSERT_EQ(CountLogged("rebuild failed"), 1);
    bool withContext = false;
    // The log's context must be the element's transform, here the holder's rect, compared by the
    // instance ID of its native object.
    for (const CapturedLog& log : CapturedLogs())
        if (log.message.find("rebuild failed") != std::string::npos)
            withContext = log.instanceID == static_cast<::Object*>(RectOf(holder)->m_NativeObject)->GetInstanceID();
    EXPECT_TRUE(withContext);
}

// A completion call that raises is logged and the others still run; the
// pass ends idle with empty queues, so later frames rebuild and unregister
// as usual.
TEST_F(RebuildLoopTest, AFailingCompletionIsLoggedAndThePassStillEnds)
{
    VE::GameObject* holder = NewUIObject("holder");
    Managed([&] {
        Element* failing = NewElement("f", holder);
        failing->m_ThrowOnComplete = true;
        Element* next = NewElement("n", holder);
        for (Element* e : {failing, next})
        {
            CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(e);
            CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(e);
        }
        CanvasUpdateRegistry::PerformUpdateOnInstance();
        EXPECT_FALSE(CanvasUpdateRegistry::IsRebuildingLayout());
        EXPECT_FALSE(CanvasUpdateRegistry::IsRebuildingGraphics());
        // Drops the first pass's entries, so the list checked below covers what happens after it.
        UIJournal().clear();
        failing->m_ThrowOnComplete = false;
        // Outside a pass this makes both completion calls. Had the failure left a phase flag on,
        // it would be refused and logged instead, which the zero count below rules out.
        CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(next);
        CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(failing);
        CanvasUpdateRegistry::PerformUpdateOnInstance();
    });
    // One raise from the layout completion and one from the graphic completion.
    EXPECT_EQ(CountLogged("completion failed"), 2);
    EXPECT_EQ(CountLogged("from rebuild list while we are already inside a rebuild loop"), 0);
    const std::vector<std::string> expected = {"n:layout done", "n:graphic done", "f:3 -G", "f:4", "f:graphic done"};
    EXPECT_EQ(UIJournal(), expected);
}

// A rebuild that destroys its own element and then raises is logged without
// a context object (the element's transform is gone); the pass goes on with
// the others and ends idle.
TEST_F(RebuildLoopTest, ARebuildThatRaisesAfterDestroyingItsElementIsLoggedAndThePassGoesOn)
{
    VE::GameObject* holder = NewUIObject("holder");
    Managed([&] {
        Element* failing = NewElement("f", holder);
        failing->m_ThrowInPrelayout = true;
        failing->m_DestroyedByItsFailure = true;
        Element* next = NewElement("n", holder);
        CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(failing);
        CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(next);
        CanvasUpdateRegistry::PerformUpdateOnInstance();
        EXPECT_FALSE(CanvasUpdateRegistry::IsRebuildingLayout());
    });
    // The message is logged once, even though asking the element for its transform as log context
    // raises as well.
    EXPECT_EQ(CountLogged("rebuild failed"), 1);
    // Both elements sit at the same depth and run in registration order; the failing one still
    // gets its later stages and its completion call.
    const std::vector<std::string> expected = {"f:0", "n:0", "f:1 L", "n:1 L", "f:2", "n:2", "f:layout done", "n:layout done"};
    EXPECT_EQ(UIJournal(), expected);
}

TEST_F(RebuildLoopTest, TheCanvasesWillRenderEventRunsThePass)
{
    Managed([&] {
        CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(NewElement("g", nullptr));
        // The first event runs the pass and empties the queue; the second finds nothing to do, so
        // the journal holds a single set of entries.
        VE::Canvas::SendWillRenderCanvases();
        VE::Canvas::SendWillRenderCanvases();
    });
    EXPECT_EQ(UIJournal(), (std::vector<std::string>{"g:3 -G", "g:4", "g:graphic done"}));
}

// The element was never queued, yet unregistering it still makes both completion calls.
TEST_F(RebuildLoopTest, UnregistrationCompletesOutsideThePhasesOnly)
{
    Managed([&] {
        Element* loose = NewElement("loose", nullptr);
        CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(loose);
    });
    EXPECT_EQ(UIJournal(), (std::vector<std::string>{"loose:layout done", "loose:graphic done"}));
}

// A repeated registration and a null one add no extra run. second, registered while first is
// clipping, is reached by the same Cull because the walk sees the set grow.
TEST_F(RebuildLoopTest, CullRunsEveryClipperOnceAClipperRegisteredMeanwhileToo)
{
    Managed([] {
        Clipper* first = xentra_new<Clipper>();
        Clipper* second = xentra_new<Clipper>();
        first->m_Id = 1;
        second->m_Id = 2;
        first->m_RegisterDuringCull = second;
        VE::UI::ClipperRegistry::Register(first);
        VE::UI::ClipperRegistry::Register(first);
        VE::UI::ClipperRegistry::Register(nullptr);
        VE::UI::ClipperRegistry::get_instance()->Cull();
        VE::UI::ClipperRegistry::Unregister(first);
        VE::UI::ClipperRegistry::Unregister(second);
        // With both clippers unregistered, this Cull must add no entries.
        VE::UI::ClipperRegistry::get_instance()->Cull();
    });
    EXPECT_EQ(UIJournal(), (std::vector<std::string>{"clip 1", "clip 2"}));
}

// Scripts reach the rectangle arithmetic through the class by its name.
TEST_F(RebuildLoopTest, ScriptsReachTheClippingArithmetic)
{
    XentraClass* clipping = UIClass("VelmoEngine.UI", "Clipping");
    ASSERT_NE(clipping, nullptr);
    // Looked up by name and parameter count, as the two arguments select the overload.
    const XentraMethod* intersect = clipping->FindMethod("RectIntersect", 2);
    const XentraMethod* combine = clipping->FindMethod("FindCullAndClipWorldRect", 2);
    ASSERT_TRUE(intersect && combine);
    Managed([&] {
        VE::Rect a{0, 0, 10, 10}, b{5, 5, 10, 10};
        // Value-type arguments are passed by address, whereas the list below is passed as the
        // object pointer itself.
        void* pair[2] = {&a, &b};
        XentraException* raised = nullptr;
        // A returned struct comes back boxed, so it has to be unboxed before its fields can be
        // read.
        XentraObject* boxed = xentra_runtime_invoke(intersect, nullptr, pair, &raised);
        ASSERT_EQ(raised, nullptr);
        const VE::Rect r = *static_cast<VE::Rect*>(xentra_object_unbox(boxed));
        EXPECT_EQ((std::vector<float>{r.x, r.y, r.width, r.height}), (std::vector<float>{5, 5, 5, 5}));

        XentraListRef<VE::UI::RectMask2D*> none = VE::UI::ListPool<VE::UI::RectMask2D*>::Get();
        // Starts as true, so the false read afterwards shows that the call wrote through the
        // pointer.
        bool valid = true;
        void* args[2] = {none.Get(), &valid};
        xentra_runtime_invoke(combine, nullptr, args, &raised);
        EXPECT_EQ(raised, nullptr);
        EXPECT_FALSE(valid);
        VE::UI::ListPool<VE::UI::RectMask2D*>::Release(none);
    });
}

// Uses no fixture: the arithmetic is called directly on plain rectangles.
TEST(ClippingTest, RectanglesIntersectAndCombine)
{
    using VE::Rect;
    using VE::UI::Clipping;
    // Covers overlap, touching and apart. Overlapping squares share 5 to 10 on both axes, giving 5
    // x 5. Touching ones meet at x = 10, which keeps the position and height but has zero width.
    // Separate ones give all zeros.
    const struct
    {
        Rect a, b, expected;
    } cases[] = {
        {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}},
        {{0, 0, 10, 10}, {10, 0, 5, 5}, {10, 0, 0, 5}},
        {{0, 0, 10, 10}, {20, 20, 5, 5}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        Rect r = Clipping::RectIntersect(c.a, c.b);
        EXPECT_EQ((std::vector<float>{r.x, r.y, r.width, r.height}),
                  (std::vector<float>{c.expected.x, c.expected.y, c.expected.width, c.expected.height}));
    }
    const std::vector<Rect> touching = {{0, 0, 10, 10}, {10, 0, 5, 5}};
    bool valid = true;
    // The rectangles are fetched through a callback by index. The touching pair combines to zero
    // width, which counts as not valid even though the intersection has a position and a height.
    Rect combined = Clipping::FindCullAndClipWorldRect(2, [&](int32_t i) { return touching[static_cast<size_t>(i)]; }, &valid);
    EXPECT_FALSE(valid);
    EXPECT_EQ(combined.width, 0.0f);
    // A single rectangle combines to itself, so its width of 10 comes back and valid turns true
    // again.
    combined = Clipping::FindCullAndClipWorldRect(1, [&](int32_t i) { return touching[static_cast<size_t>(i)]; }, &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(combined.width, 10.0f);
    // With no rectangles the result is not valid; the flag was true from the previous call, so the
    // false is newly written.
    Clipping::FindCullAndClipWorldRect(0, [&](int32_t i) { return touching[static_cast<size_t>(i)]; }, &valid);
    EXPECT_FALSE(valid);
}
} // namespace

}  // namespace rebuild_loop_tests
