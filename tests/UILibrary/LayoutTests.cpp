// Layout: the layout root and the four walks, size queries by priority, the
// group base, horizontal and vertical groups, and the fitters.

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Managed/VelmoEngine.UI/UI/Core/CanvasUpdateRegistry.h"
#include "Managed/VelmoEngine.UI/UI/Core/ManagedInterfaces.h"
#include "Managed/VelmoEngine.UI/UI/Core/ObjectPools.h"
#include "Managed/VelmoEngine.UI/UI/Layout/GridLayoutGroup.h"
#include "Managed/VelmoEngine.UI/UI/Layout/HorizontalOrVerticalLayoutGroup.h"
#include "Managed/VelmoEngine.UI/UI/Layout/LayoutFitters.h"
#include "Managed/VelmoEngine.UI/UI/Layout/LayoutRebuilder.h"
#include "Managed/VelmoEngine.UI/UI/Layout/LayoutUtility.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/RectTransform.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "tests/UILibrary/UILibraryFixture.h"

namespace
{
namespace VE = VelmoEngine;
using VE::UI::CanvasUpdateRegistry;
using VE::UI::LayoutRebuilder;
using VE::UI::LayoutUtility;

// A controller that destroys or adds a component while the horizontal pass
// sets its rect, as a script reacting to a size change may.
class ChangesComponentsInHorizontalPass : public VE::MonoBehaviour, public VE::UI::ILayoutController
{
public:
    // Destroyed immediately and not at the end of the frame, so the walk that is running meets the
    // change. Null means there is nothing to destroy.
    VE::Component* m_Doomed = nullptr;
    // Any action to run once during the horizontal pass. Besides adding components, tests use it
    // to call a setter or to switch an element on or off.
    std::function<void()> m_Add;
    void SetLayoutHorizontal() override
    {
        if (m_Doomed)
            VE::Object::DestroyImmediate(m_Doomed);
        // Cleared so that a second rebuild does not destroy the same component again.
        m_Doomed = nullptr;
        // The action is taken out of the member before it runs. It runs once even if it causes
        // another rebuild, and a test that rebuilds twice must set it after the first rebuild.
        if (m_Add)
            std::exchange(m_Add, nullptr)();
    }
    void SetLayoutVertical() override {}
};

// A script's own layout element of a fixed width, which marks no layout when
// it is enabled, disabled or changed.
class FixedWidthElement : public VE::MonoBehaviour, public VE::UI::ILayoutElement
{
public:
    // A plain field: writing it tells the layout system nothing, so a new width counts only if the
    // next rebuild asks for it again.
    float m_Width = 40;
    void CalculateLayoutInputHorizontal() override {}
    void CalculateLayoutInputVertical() override {}
    // A negative size means this element has no opinion, and the query falls back to the other
    // elements of the object.
    float get_minWidth() override { return -1; }
    float get_preferredWidth() override { return m_Width; }
    float get_flexibleWidth() override { return -1; }
    float get_minHeight() override { return -1; }
    float get_preferredHeight() override { return -1; }
    float get_flexibleHeight() override { return -1; }
    // Higher than the default of 1 in the Element helper, so while enabled this width wins over
    // such an element: 40 beats a preferred 20.
    int32_t get_layoutPriority() override { return 2; }
};

// Adds the two scripts above to the test image. The C++ interface each of them derives from is
// named again here for its managed class.
void RegisterLayoutTestClasses(XentraImage* image)
{
    XentraClassBuilder<ChangesComponentsInHorizontalPass, VE::MonoBehaviour>(image, "UITests", "ChangesComponentsInHorizontalPass")
        .Implements(VE::UI::InterfaceClassOf<VE::UI::ILayoutController>());
    XentraClassBuilder<FixedWidthElement, VE::MonoBehaviour>(image, "UITests", "FixedWidthElement")
        .Implements(VE::UI::InterfaceClassOf<VE::UI::ILayoutElement>());
}

// Evaluated during static initialisation, so the classes are on the fixture's list before the
// first test asks for them.
const bool s_Registered = (UILibraryTest::AddTestClasses(&RegisterLayoutTestClasses), true);

class LayoutTest : public UILibraryTest
{
protected:
    void SetUp() override
    {
        UILibraryTest::SetUp();
        // Works off whatever is already queued, so that QueuedRoots later shows what the test
        // itself has marked.
        Managed([] { CanvasUpdateRegistry::PerformUpdateOnInstance(); });
    }
    template<class T>
    T* Add(VE::GameObject* object, const char* className)
    {
        // The cast is unchecked: the named class must be T or derive from it, as when a
        // VerticalLayoutGroup is returned as a LayoutGroup.
        return static_cast<T*>(AddScript(object, UIClass("VelmoEngine.UI", className)));
    }
    // A rect of the size, anchored and pivoted at its parent's lower left.
    VE::GameObject* Box(const char* name, float width, float height, VE::GameObject* parent = nullptr)
    {
        VE::GameObject* go = NewUIObject(name, parent);
        Managed([&] {
            VE::RectTransform* rect = RectOf(go);
            rect->set_anchorMin({0, 0});
            rect->set_anchorMax({0, 0});
            rect->set_pivot({0, 0});
            // Both anchors are the same point, so the size delta is the size itself and does not
            // change with the parent.
            rect->set_sizeDelta({width, height});
        });
        return go;
    }
    // Adds a new element on each call, so calling it twice gives one object two competing
    // elements. A size of -1 leaves that size unset. The values go straight into the fields,
    // without the setters and the layout marking those bring.
    VE::UI::LayoutElement* Element(VE::GameObject* go, float minWidth, float preferredWidth, int32_t priority = 1)
    {
        auto* element = Add<VE::UI::LayoutElement>(go, "LayoutElement");
        element->m_MinWidth = minWidth;
        element->m_PreferredWidth = preferredWidth;
        element->m_LayoutPriority = priority;
        return element;
    }
    // The roots of the queued rebuilders, by name.
    std::vector<std::string> QueuedRoots()
    {
        std::vector<std::string> roots;
        Managed([&] {
            // Reads the queue without running it, so asking changes nothing. A queued entry that
            // is not a LayoutRebuilder is passed over.
            VE::UI::IndexedSet<XentraObject>* queue = CanvasUpdateRegistry::get_instance()->m_LayoutRebuildQueue;
            for (int32_t i = 0; i < queue->Count(); ++i)
                if (auto* rebuilder = VE::Generic::As<LayoutRebuilder>(queue->Get(i)))
                    roots.push_back(xentra_string_to_utf8(rebuilder->m_ToRebuild->get_name()).c_str());
        });
        return roots;
    }
    // Left edge from the parent's left and width of each child.
    std::vector<float> Placement(VE::GameObject* parent)
    {
        // The result is flat, two numbers for each child: {0, 15, 20, 15} is a child at 0 and one
        // at 20, both 15 wide.
        std::vector<float> out;
        Managed([&] {
            VE::RectTransform* rect = RectOf(parent);
            for (int32_t i = 0; i < rect->get_childCount(); ++i)
            {
                auto* child = static_cast<VE::RectTransform*>(rect->GetChild(i));
                const VE::Rect r = child->get_rect();
                // The anchored position is that of the pivot, and r.x is the left edge as seen
                // from the pivot. Their sum is the left edge whatever pivot the child has.
                out.push_back(child->get_anchoredPosition().x + r.x);
                out.push_back(r.width);
            }
        });
        return out;
    }
};

// The climb goes from a marked rect through parents that carry an enabled layout group and ends at
// the first parent without one. C, B and A carry groups and top does not, so R and A both lead to
// C, which is queued once. The loose box has no group on itself or its parent, so marking it
// queues nothing.
TEST_F(LayoutTest, TheLayoutRootIsTheTopOfAnUnbrokenChainOfActiveGroups)
{
    VE::GameObject* top = Box("top", 100, 100);
    VE::GameObject* c = Box("C", 100, 100, top);
    VE::GameObject* b = Box("B", 100, 100, c);
    VE::GameObject* a = Box("A", 100, 100, b);
    VE::GameObject* r = Box("R", 10, 10, a);
    VE::GameObject* loose = Box("loose", 10, 10, top);
    Add<VE::UI::LayoutGroup>(c, "VerticalLayoutGroup");
    auto* groupB = Add<VE::UI::LayoutGroup>(b, "HorizontalLayoutGroup");
    Add<VE::UI::LayoutGroup>(a, "HorizontalLayoutGroup");
    // Adding the groups queues layouts too. They are worked off here so the next check sees just
    // the three marks.
    Managed([] { CanvasUpdateRegistry::PerformUpdateOnInstance(); });

    Managed([&] {
        LayoutRebuilder::MarkLayoutForRebuild(RectOf(r));
        LayoutRebuilder::MarkLayoutForRebuild(RectOf(a));
        LayoutRebuilder::MarkLayoutForRebuild(RectOf(loose));
    });
    EXPECT_EQ(QueuedRoots(), (std::vector<std::string>{"C"}));
    Managed([&] {
        CanvasUpdateRegistry::PerformUpdateOnInstance();
        groupB->set_enabled(false);
        // Disabling the group marks a layout as well, and this update removes it from the queue
        // before R is marked again.
        CanvasUpdateRegistry::PerformUpdateOnInstance();
        LayoutRebuilder::MarkLayoutForRebuild(RectOf(r));
    });
    // With the group on B disabled the chain breaks above A, although C higher up still has an
    // active group.
    EXPECT_EQ(QueuedRoots(), (std::vector<std::string>{"A"}));
    Managed([&] {
        const int32_t pooled = LayoutRebuilder::Rebuilders()->get_countInactive();
        CanvasUpdateRegistry::PerformUpdateOnInstance();
        // The rebuilder goes back to its pool once the update has used it. One that did not return
        // would leave the count unchanged.
        EXPECT_EQ(LayoutRebuilder::Rebuilders()->get_countInactive(), pooled + 1);
    });
}

// On "one" the element of priority 2 decides, though its 10 is less than the 50 of priority 1. On
// "two" the priorities are equal and the larger value, 80, wins, while the disabled 200 is not
// counted. On "three" the preferred size of 40 is raised to the minimum of 100. Where no element
// gives a size, the answer is 0.
TEST_F(LayoutTest, SizeQueriesCombineElementsByPriority)
{
    VE::GameObject* one = Box("one", 10, 10);
    VE::GameObject* two = Box("two", 10, 10);
    VE::GameObject* three = Box("three", 10, 10);
    VE::GameObject* none = Box("none", 10, 10);
    Element(one, -1, 50, 1);
    Element(one, -1, 10, 2);
    Element(two, -1, 50, 1);
    Element(two, -1, 80, 1);
    Element(two, -1, 200, 1)->set_enabled(false);
    Element(three, 100, 40);
    Managed([&] {
        EXPECT_EQ(LayoutUtility::GetPreferredWidth(RectOf(one)), 10.0f);
        EXPECT_EQ(LayoutUtility::GetPreferredWidth(RectOf(two)), 80.0f);
        EXPECT_EQ(LayoutUtility::GetPreferredWidth(RectOf(three)), 100.0f);
        EXPECT_EQ(LayoutUtility::GetMinWidth(RectOf(two)), 0.0f);
        EXPECT_EQ(LayoutUtility::GetPreferredSize(RectOf(none), 1), 0.0f);
    });
    // The three sizes asked at once agree with the queries one by one, with
    // and without a layout pass's gathered components.
    Element(three, 30, 20, 1)->m_FlexibleWidth = 2;
    auto agree = [&] {
        for (VE::GameObject* go : {one, two, three, none})
            for (int32_t axis = 0; axis < 2; ++axis)
            {
                // The outputs start at -1, which is not among the sizes the single queries give
                // here, so an output left unwritten would fail the comparison.
                float min = -1, preferred = -1, flexible = -1;
                LayoutUtility::GetSizes(RectOf(go), axis, &min, &preferred, &flexible);
                EXPECT_EQ(LayoutUtility::GetMinSize(RectOf(go), axis), min) << axis;
                EXPECT_EQ(LayoutUtility::GetPreferredSize(RectOf(go), axis), preferred) << axis;
                EXPECT_EQ(LayoutUtility::GetFlexibleSize(RectOf(go), axis), flexible) << axis;
            }
    };
    Managed([&] {
        agree();
        // The scope is open from here to the end of the lambda, so the second comparison runs on
        // gathered components and the first without them.
        VE::UI::LayoutQueryScope scope;
        agree();
    });
}

TEST_F(LayoutTest, AHorizontalGroupSharesWidthByMinimumPreferredAndFlexible)
{
    // Three children of minimum 10 and preferred 20 with gaps of 5 need 40 at least and 70 at
    // best. At 55 the row is halfway between, (55 - 40) / (70 - 40) = 0.5, so each child gets 15.
    // At 100 there are 30 left over: they stay on the right, are split 15 to each side when
    // centred, or give each child 10 more when expanding. At 30 the children keep their minimum of
    // 10 and run past the edge.
    const struct
    {
        float width;
        bool expand;
        VE::TextAnchor alignment;
        std::vector<float> placement;
    } cases[] = {
        {55, false, VE::TextAnchor::UpperLeft, {0, 15, 20, 15, 40, 15}},
        {100, false, VE::TextAnchor::UpperLeft, {0, 20, 25, 20, 50, 20}},
        {100, false, VE::TextAnchor::MiddleCenter, {15, 20, 40, 20, 65, 20}},
        {100, true, VE::TextAnchor::UpperLeft, {0, 30, 35, 30, 70, 30}},
        {30, false, VE::TextAnchor::UpperLeft, {0, 10, 15, 10, 30, 10}},
    };
    for (const auto& c : cases)
    {
        VE::GameObject* row = Box("row", c.width, 50);
        auto* group = Add<VE::UI::HorizontalLayoutGroup>(row, "HorizontalLayoutGroup");
        // The 1 by 1 boxes are placeholders. The group sets the widths from the elements added to
        // them.
        for (const char* name : {"a", "b", "c"})
            Element(Box(name, 1, 1, row), 10, 20);
        Managed([&] {
            // These are direct field writes that mark nothing, hence the explicit rebuild after
            // them.
            group->m_Spacing = 5;
            group->m_ChildForceExpandWidth = c.expand;
            group->m_ChildAlignment = c.alignment;
            LayoutRebuilder::ForceRebuildLayoutImmediate(RectOf(row));
            EXPECT_EQ(group->get_minWidth(), 40.0f);
            EXPECT_EQ(group->get_preferredWidth(), 70.0f);
            // Forced expansion counts as a flexible size of 1 for each child, 3 in all, although
            // the elements set none.
            EXPECT_EQ(group->get_flexibleWidth(), c.expand ? 3.0f : 0.0f);
        });
        EXPECT_EQ(Placement(row), c.placement) << "width " << c.width;
        // Each case starts with a row of its own, so no size or component carries over.
        Managed([&] { VE::Object::DestroyImmediate(row); });
    }
}

TEST_F(LayoutTest, ARebuildSeesTheComponentsAsTheyAreWhenItStarts)
{
    // A rebuild gathers each rect's components once and later rebuilds keep
    // what it gathered only while no components change, so an element added,
    // disabled or destroyed in between counts.
    VE::GameObject* row = Box("row", 100, 50);
    // Without forced expansion the child gets its preferred width. With it the child would fill
    // the row's 100 in every step and no change would show.
    Add<VE::UI::HorizontalLayoutGroup>(row, "HorizontalLayoutGroup")->m_ChildForceExpandWidth = false;
    VE::GameObject* child = Box("child", 1, 1, row);
    Element(child, 10, 20);
    // Rebuilds first and then reads the width, so each check below is one rebuild after one
    // change.
    auto width = [&] {
        float w = 0;
        Managed([&] {
            LayoutRebuilder::ForceRebuildLayoutImmediate(RectOf(row));
            w = RectOf(child)->get_rect().width;
        });
        return w;
    };
    EXPECT_EQ(width(), 20.0f);
    // Its higher priority makes 40 the preferred width. Its minimum is unset, so the minimum of 10
    // still comes from the first element.
    auto* wider = Element(child, -1, 40, 2);
    EXPECT_EQ(width(), 40.0f) << "an element added after the first rebuild";
    Managed([&] { wider->set_enabled(false); });
    EXPECT_EQ(width(), 20.0f) << "the same element disabled";
    Managed([&] { wider->set_enabled(true); });
    EXPECT_EQ(width(), 40.0f);
    // Destroyed while it was in use by the previous rebuild. What that rebuild gathered must not
    // be used again, as it would still refer to this element.
    Managed([&] { VE::Object::DestroyImmediate(wider); });
    EXPECT_EQ(width(), 20.0f) << "the element destroyed";
}

TEST_F(LayoutTest, TheWalksAfterTheHorizontalPassSeeTheComponentsItChanged)
{
    // The group's neighbour changes the child's components while the
    // horizontal pass sets the column: it destroys the taller element before
    // the heights are asked, or the fitter before the same pass reaches it,
    // or adds a taller element.
    enum Change { kDestroyElement, kDestroyFitter, kAddElement };
    // The child starts with a preferred height of 20 at priority 1 and 40 at priority 2.
    // Destroying the taller element leaves 20. Destroying the fitter leaves the heights alone and
    // gives 40. An added element of priority 3 gives 60.
    const struct
    {
        Change change;
        float height;
    } cases[] = {{kDestroyElement, 20}, {kDestroyFitter, 40}, {kAddElement, 60}};
    for (const auto& c : cases)
    {
        VE::GameObject* column = Box("column", 100, 100);
        auto* group = Add<VE::UI::VerticalLayoutGroup>(column, "VerticalLayoutGroup");
        // Lets the child take its preferred height. Otherwise it would fill the column's 100 in
        // all three cases.
        group->m_ChildForceExpandHeight = false;
        // It sits beside the group on the column, the parent, so its horizontal step runs before
        // the pass goes down to the child.
        auto* changer = static_cast<ChangesComponentsInHorizontalPass*>(AddScript(column, TestClass("ChangesComponentsInHorizontalPass")));
        VE::GameObject* child = Box("child", 1, 1, column);
        auto* base = Element(child, 10, 20);
        base->m_MinHeight = 10;
        base->m_PreferredHeight = 20;
        // Both widths are unset, so this element competes with the base element for the height
        // alone.
        auto* taller = Element(child, -1, -1, 2);
        taller->m_PreferredHeight = 40;
        if (c.change == kDestroyElement)
            changer->m_Doomed = taller;
        else if (c.change == kDestroyFitter)
            changer->m_Doomed = Add<VE::UI::ContentSizeFitter>(child, "ContentSizeFitter");
        else
            changer->m_Add = [&] { Element(child, -1, -1, 3)->m_PreferredHeight = 60; };
        Managed([&] {
            LayoutRebuilder::ForceRebuildLayoutImmediate(RectOf(column));
            // The heights are worked out after the horizontal pass, so this value tells whether
            // the vertical walks saw the new set of components.
            EXPECT_EQ(RectOf(child)->get_rect().height, c.height) << "change " << c.change;
        });
        Managed([&] { VE::Object::DestroyImmediate(column); });
    }
}

TEST_F(LayoutTest, TheControlWalkAsksAgainWhatChangedSinceTheCalculation)
{
    // A group sets its children from sizes asked again in the control walk.
    // A neighbour ahead of the group changes the child's width between the
    // two walks: through a setter (which marks the layout), by disabling or
    // enabling a script's element (which marks nothing), or not at all; and
    // a script's element changes its width between two rebuilds.
    enum Change { kNone, kSetPreferred, kDisableScripted, kEnableScripted, kWidenBetweenRebuilds };
    // The base element prefers 20 at priority 1, the script's element 40 at priority 2. Left
    // alone, the child is 40 wide. With the script's element off, the setter's 30 counts.
    // Switching that element off between the walks gives 20, and switching it on gives 40.
    // Widening it to 50 between two rebuilds gives 50.
    const struct
    {
        Change change;
        float width;
    } cases[] = {{kNone, 40}, {kSetPreferred, 30}, {kDisableScripted, 20}, {kEnableScripted, 40}, {kWidenBetweenRebuilds, 50}};
    for (const auto& c : cases)
    {
        VE::GameObject* row = Box("row", 100, 50);
        // Added before the group on purpose: its horizontal step has to run first, so that the
        // group asks for sizes after the change.
        auto* changer = static_cast<ChangesComponentsInHorizontalPass*>(AddScript(row, TestClass("ChangesComponentsInHorizontalPass")));
        Add<VE::UI::HorizontalLayoutGroup>(row, "HorizontalLayoutGroup")->m_ChildForceExpandWidth = false;
        VE::GameObject* child = Box("child", 1, 1, row);
        auto* base = Element(child, 10, 20);
        auto* scripted = static_cast<FixedWidthElement*>(AddScript(child, TestClass("FixedWidthElement")));
        auto width = [&] {
            float w = 0;
            Managed([&] {
                LayoutRebuilder::ForceRebuildLayoutImmediate(RectOf(row));
                w = RectOf(child)->get_rect().width;
            });
            return w;
        };
        if (c.change == kSetPreferred)
        {
            // The script's element would outrank the base element and hide the new 30, so it is
            // switched off before the rebuild.
            Managed([&] { scripted->set_enabled(false); });
            changer->m_Add = [&] { base->set_preferredWidth(30); };
        }
        else if (c.change == kDisableScripted)
            changer->m_Add = [&] { scripted->set_enabled(false); };
        else if (c.change == kEnableScripted)
        {
            // An earlier rebuild sees this element at 20. When it comes back at 40, a width
            // remembered from that rebuild would give the wrong result.
            Managed([&] { scripted->m_Width = 20; });
            EXPECT_EQ(width(), 20.0f);
            // Both steps happen outside a rebuild and mark nothing. The calculation walk of the
            // next rebuild finds the element disabled and sees the base element's 20.
            Managed([&] {
                scripted->set_enabled(false);
                scripted->m_Width = 40;
            });
            // Set after the first width() call, because that rebuild would otherwise have used up
            // the action.
            changer->m_Add = [&] { scripted->set_enabled(true); };
        }
        else if (c.change == kWidenBetweenRebuilds)
        {
            EXPECT_EQ(width(), 40.0f);
            // No component is added, removed or switched, so a rebuild that noticed only such
            // changes would still answer 40.
            Managed([&] { scripted->m_Width = 50; });
        }
        EXPECT_EQ(width(), c.width) << "change " << c.change;
        Managed([&] { VE::Object::DestroyImmediate(row); });
    }
}

TEST_F(LayoutTest, AScopeAnswersEachObjectWithItsOwnComponents)
{
    // Inside a scope each object's answers come from a record of its own:
    // five interfaces on one object (more than a record keeps), asked twice
    // over, about rects and about components in their stead, with enough
    // objects that the scope's table grows, in two scopes one after the
    // other, all answer as the query outside any scope does.
    VE::GameObject* group = Box("group", 10, 10);
    VE::GameObject* element = Box("element", 10, 10, group);
    auto* layout = Add<VE::UI::HorizontalLayoutGroup>(group, "HorizontalLayoutGroup");
    Add<VE::UI::ContentSizeFitter>(group, "ContentSizeFitter");
    Element(group, 1, 2);
    auto* first = Element(element, 1, 2);
    Element(element, 3, 4);
    std::vector<VE::GameObject*> plain;
    std::vector<VE::Component*> elements;
    // Twelve rects with one element each give 24 more components to ask about, besides the four
    // named ones.
    for (int i = 0; i < 12; ++i)
    {
        plain.push_back(Box("plain", 10, 10, group));
        elements.push_back(Element(plain.back(), 1, 2));
    }
    XentraClass* const interfaces[] = {VE::UI::InterfaceClassOf<VE::UI::ILayoutElement>(), VE::UI::InterfaceClassOf<VE::UI::ILayoutController>(),
                                       VE::UI::InterfaceClassOf<VE::UI::ILayoutGroup>(), VE::UI::InterfaceClassOf<VE::UI::ILayoutIgnorer>(),
                                       VE::UI::InterfaceClassOf<VE::UI::ILayoutSelfController>()};
    // Copies the answer out of the pooled list before releasing it. The list goes back to the pool
    // and may be handed out again on the next call, so it must not be read after Release.
    auto answer = [](VE::Component* on, XentraClass* k) {
        XentraListRef<VE::Component*> list = VE::UI::ListPool<VE::Component*>::Get();
        VE::UI::GetComponentsImplementing(on, k, list);
        std::vector<VE::Component*> found;
        for (int32_t i = 0; i < list.Count(); ++i)
            found.push_back(list.At(i));
        VE::UI::ListPool<VE::Component*>::Release(list);
        return found;
    };
    Managed([&] {
        // Each of these is asked for five interfaces in turn, so the answers for entry n start at
        // index 5 n: 0 is the group's rect, 5 the element's rect and 10 the layout component.
        std::vector<VE::Component*> asked = {RectOf(group), RectOf(element), layout, first};
        for (VE::GameObject* go : plain)
            asked.push_back(RectOf(go));
        // Components other than rects are found through the scope's table:
        // enough of them that it grows.
        asked.insert(asked.end(), elements.begin(), elements.end());
        // Filled before a scope is opened, so these are the plain answers against which the scopes
        // are measured.
        std::vector<std::vector<VE::Component*> > expected;
        for (VE::Component* on : asked)
            for (XentraClass* k : interfaces)
                expected.push_back(answer(on, k));
        // Guards the test itself: if the plain queries found nothing, equal empty lists would pass
        // all the comparisons below.
        ASSERT_EQ(expected[0].size(), 2u) << "the group and the element on the group's rect";
        ASSERT_EQ(expected[5].size(), 2u) << "the element rect's two elements";
        ASSERT_EQ(expected[10], expected[0]) << "the group's own component asks for its object";
        // The second scope asks about the same objects after the first has closed, so a record
        // left over from the first one would show up here.
        for (int scope = 0; scope < 2; ++scope)
        {
            VE::UI::LayoutQueryScope queries;
            // The first round meets objects the scope has not seen. The second repeats the same
            // questions, when their answers are already on record.
            for (int round = 0; round < 2; ++round)
            {
                // Starts at 0 in each round, as both rounds ask in the order in which the expected
                // answers were stored.
                size_t at = 0;
                for (VE::Component* on : asked)
                    for (XentraClass* k : interfaces)
                        EXPECT_EQ(answer(on, k), expected[at++]) << "scope " << scope << ", round " << round << ", " << k->GetName();
            }
        }
    });
}

TEST_F(LayoutTest, ARectKeepsOnlyItsOwnAnswersWhenTheScopesAnswersStartAnew)
{
    // A rect keeps where its answers lie. A change to components starts the
    // answers anew, inside the open scope or at the next one, and the rects
    // asked again in another order then take one another's places: each
    // still answers with its own elements.
    VE::GameObject* one = Box("one", 10, 10);
    VE::GameObject* three = Box("three", 10, 10);
    Element(one, 1, 2);
    for (int i = 0; i < 3; ++i)
        Element(three, 1, 2);
    XentraClass* const element = VE::UI::InterfaceClassOf<VE::UI::ILayoutElement>();
    // Returns how many elements the rect answers with. The two rects hold different numbers, so an
    // answer taken from the other one's place is seen at once.
    auto count = [&](VE::GameObject* go) {
        XentraListRef<VE::Component*> list = VE::UI::ListPool<VE::Component*>::Get();
        VE::UI::GetComponentsImplementing(RectOf(go), element, list);
        const int32_t n = list.Count();
        VE::UI::ListPool<VE::Component*>::Release(list);
        return n;
    };
    Managed([&] {
        {
            VE::UI::LayoutQueryScope queries;
            EXPECT_EQ(count(one), 1);
            EXPECT_EQ(count(three), 3);
            Element(one, 1, 2);
            // Tells the open scope that components have changed. The element added on the previous
            // line came after the first answers had been recorded.
            VE::UI::LayoutQueryScope::SeeComponentChanges();
            // Before the change "one" was asked first, and now "three" is. If "three" still used
            // its old place, or "one" its first one, the counts would be mixed up.
            EXPECT_EQ(count(three), 3) << "asked first after the change, in the other's place";
            EXPECT_EQ(count(one), 2) << "inside the scope, after the change";
        }
        // Added while no scope is open, and nobody calls SeeComponentChanges for it. Opening the
        // next scope has to be enough to notice it.
        Element(one, 1, 2);
        VE::UI::LayoutQueryScope queries;
        EXPECT_EQ(count(one), 3) << "in the next scope, after a change between the scopes";
        EXPECT_EQ(count(three), 3);
        Element(three, 1, 2);
        // The same step in the second scope, this time with the order of the questions unchanged
        // and the change on the other rect.
        VE::UI::LayoutQueryScope::SeeComponentChanges();
        EXPECT_EQ(count(one), 3);
        EXPECT_EQ(count(three), 4);
    });
}

// A child shorter than the row gets its preferred 20. With forced expansion it gets the full 50.
// Uncontrolled and aligned low, it keeps its 10, so its top lies 50 - 10 = 40 below the row's top.
TEST_F(LayoutTest, TheCrossAxisPlacesEachChildInsideThePaddedRect)
{
    VE::GameObject* row = Box("row", 100, 50);
    auto* group = Add<VE::UI::HorizontalLayoutGroup>(row, "HorizontalLayoutGroup");
    VE::GameObject* child = Box("child", 10, 10, row);
    auto* element = Element(child, 10, 10);
    Managed([&] {
        element->m_MinHeight = 10;
        element->m_PreferredHeight = 20;
        group->m_ChildForceExpandHeight = false;
        LayoutRebuilder::ForceRebuildLayoutImmediate(RectOf(row));
        EXPECT_EQ(RectOf(child)->get_rect().height, 20.0f);
        group->m_ChildForceExpandHeight = true;
        LayoutRebuilder::ForceRebuildLayoutImmediate(RectOf(row));
        EXPECT_EQ(RectOf(child)->get_rect().height, 50.0f);
        // Not controlled: moved by the lower alignment, never resized.
        group->m_ChildControlHeight = false;
        group->m_ChildForceExpandHeight = false;
        group->m_ChildAlignment = VE::TextAnchor::LowerLeft;
        // The previous rebuild left the child 50 high. The height is set back to 10 by hand, and
        // the next rebuild has to leave it so.
        RectOf(child)->set_sizeDelta({RectOf(child)->get_sizeDelta().x, 10});
        LayoutRebuilder::ForceRebuildLayoutImmediate(RectOf(row));
        const VE::Rect r = RectOf(child)->get_rect();
        EXPECT_EQ(r.height, 10.0f);
        // From the parent's top edge: the child's top at 40.
        EXPECT_EQ(-(RectOf(child)->get_anchoredPosition().y + r.y + r.height), 40.0f);
    });
}

TEST_F(LayoutTest, StartOffsetAlignmentAndIgnoredChildren)
{
    VE::GameObject* row = Box("row", 200, 50);
    auto* group = Add<VE::UI::HorizontalLayoutGroup>(row, "HorizontalLayoutGroup");
    VE::GameObject* ignored = Box("ignored", 10, 10, row);
    VE::GameObject* kept = Box("kept", 10, 10, row);
    VE::GameObject* quietIgnorer = Box("quiet", 10, 10, row);
    // Its one element asks to be ignored, so this rect is left out of the group's children.
    Element(ignored, 1, 1)->m_IgnoreLayout = true;
    Element(kept, 1, 1)->m_IgnoreLayout = true;
    // A second element on the same object that does not ask to be ignored. One such element is
    // enough to keep the rect in the layout.
    Element(kept, 1, 1);
    auto* disabledIgnorer = Element(quietIgnorer, 1, 1);
    disabledIgnorer->m_IgnoreLayout = true;
    Managed([&] {
        // A disabled element still has its say here: the rect stays out of the list, which is why
        // the count below is 1 and not 2.
        disabledIgnorer->set_enabled(false);
        VE::RectOffsetMembers::set_left(group->m_Padding, 10);
        VE::RectOffsetMembers::set_right(group->m_Padding, 20);
        group->m_ChildAlignment = VE::TextAnchor::MiddleRight;
        // The alignment is a fraction of the free space to put before the children: right is 1
        // across, middle is 0.5 down.
        EXPECT_EQ(group->GetAlignmentOnAxis(0), 1.0f);
        EXPECT_EQ(group->GetAlignmentOnAxis(1), 0.5f);
        // The content of 100 and the paddings of 10 and 20 leave 200 - 130 = 70 free. Aligned
        // right, all of that goes in front of the content after the left padding: 10 + 70 = 80.
        EXPECT_EQ(group->GetStartOffset(0, 100), 80.0f);
        // This step alone collects the children, so no full rebuild is needed to look at the list.
        group->CalculateLayoutInputHorizontal();
        ASSERT_EQ(group->m_RectChildren.Count(), 1);
        EXPECT_EQ(group->m_RectChildren.At(0), RectOf(kept));
    });
}

TEST_F(LayoutTest, SettersQueueOnlyOnAChangeAndFittersSizeTheirRect)
{
    VE::GameObject* row = Box("row", 10, 10);
    auto* group = Add<VE::UI::HorizontalLayoutGroup>(row, "HorizontalLayoutGroup");
    auto* fitter = Add<VE::UI::ContentSizeFitter>(row, "ContentSizeFitter");
    for (const char* name : {"a", "b"})
        Element(Box(name, 1, 1, row), 10, 80);
    // Empties the queue of what adding the components has marked, or the check for an empty queue
    // would fail.
    Managed([] { CanvasUpdateRegistry::PerformUpdateOnInstance(); });
    Managed([&] {
        // The field is written directly and marks nothing. The setter on the next line is given
        // the value the group already has, and that must not queue anything either.
        group->m_Spacing = 10;
        group->set_childAlignment(VE::TextAnchor::UpperLeft);
    });
    EXPECT_TRUE(QueuedRoots().empty());
    Managed([&] {
        // Now the value differs, so the setter marks the row. The fitter marks the same root,
        // which still appears just once in the queue.
        group->set_childAlignment(VE::TextAnchor::LowerLeft);
        fitter->set_horizontalFit(VE::UI::ContentSizeFitter::FitMode::PreferredSize);
    });
    EXPECT_EQ(QueuedRoots(), (std::vector<std::string>{"row"}));
    Managed([&] {
        CanvasUpdateRegistry::PerformUpdateOnInstance();
        // Two children of preferred width 80 and one gap of 10 make 170. The vertical fit was not
        // set, so the height remains 10.
        EXPECT_EQ(RectOf(row)->get_rect().width, 170.0f);
        EXPECT_EQ(RectOf(row)->get_rect().height, 10.0f);
    });
}

TEST_F(LayoutTest, TheAspectFitterDerivesOrFitsItsRect)
{
    VE::GameObject* parent = Box("parent", 400, 400);
    VE::GameObject* box = Box("box", 300, 10, parent);
    auto* fitter = Add<VE::UI::AspectRatioFitter>(box, "AspectRatioFitter");
    using Mode = VE::UI::AspectRatioFitter::AspectMode;
    Managed([&] {
        fitter->set_aspectRatio(2);
        fitter->set_aspectMode(Mode::WidthControlsHeight);
        // The ratio is width over height, so a width of 300 at ratio 2 gives 150. The box's old
        // height of 10 has no influence.
        EXPECT_EQ(RectOf(box)->get_rect().height, 150.0f);
        // The largest 2 to 1 rect inside 400 by 400 is 400 by 200. The size delta is relative to
        // the parent's size here: 0 across and 200 - 400 = -200 down.
        fitter->set_aspectMode(Mode::FitInParent);
        EXPECT_EQ(RectOf(box)->get_sizeDelta().x, 0.0f);
        EXPECT_EQ(RectOf(box)->get_sizeDelta().y, -200.0f);
        // To cover the parent at ratio 2 the rect must be 800 by 400, so it exceeds the parent by
        // 400 across and by nothing down.
        fitter->set_aspectMode(Mode::EnvelopeParent);
        EXPECT_EQ(RectOf(box)->get_sizeDelta().x, 400.0f);
        EXPECT_EQ(RectOf(box)->get_sizeDelta().y, 0.0f);
        // A ratio of 0 keeps a finite rect.
        fitter->set_aspectMode(Mode::WidthControlsHeight);
        fitter->set_aspectRatio(0);
        EXPECT_TRUE(std::isfinite(RectOf(box)->get_rect().height));
        // So does one that is not a number.
        fitter->set_aspectRatio(NAN);
        EXPECT_TRUE(std::isfinite(RectOf(box)->get_rect().height));
        // With the ratio still not a number, the fitting mode is tried as well, as it works the
        // size out on a different path from the one above.
        fitter->set_aspectMode(Mode::FitInParent);
        EXPECT_TRUE(std::isfinite(RectOf(box)->get_sizeDelta().x) && std::isfinite(RectOf(box)->get_sizeDelta().y));
    });
}
} // namespace

namespace
{
namespace VE = VelmoEngine;
using Grid = VE::UI::GridLayoutGroup;

class GridTest : public UILibraryTest
{
protected:
    // Top-left corner of each child, right and down from the grid's.
    std::vector<std::pair<float, float>> Cells(Grid* grid, float width, float height, int children)
    {
        VE::GameObject* holder = nullptr;
        Managed([&] { holder = grid->get_gameObject(); });
        // The children are made before the rebuild and in index order, and the result lists them
        // in that same order.
        for (int i = 0; i < children; ++i)
            NewUIObject(("cell" + std::to_string(i)).c_str(), holder);
        std::vector<std::pair<float, float>> out;
        Managed([&] {
            VE::RectTransform* rect = RectOf(holder);
            rect->set_anchorMin({0, 0});
            rect->set_anchorMax({0, 0});
            rect->set_pivot({0, 1});
            rect->set_sizeDelta({width, height});
            // One call places all cells at once, whatever the earlier field writes have or have
            // not marked.
            VE::UI::LayoutRebuilder::ForceRebuildLayoutImmediate(rect);
            for (int32_t i = 0; i < rect->get_childCount(); ++i)
            {
                auto* child = static_cast<VE::RectTransform*>(rect->GetChild(i));
                const VE::Rect r = child->get_rect();
                // The y axis points up, while the expected values count down from the top. The top
                // edge is the pivot position plus r.y and the height, and its sign is turned
                // round.
                out.emplace_back(child->get_anchoredPosition().x + r.x, -(child->get_anchoredPosition().y + r.y + r.height));
            }
        });
        return out;
    }
    // Returns a grid with its default cell size, spacing and constraint. Tests write the fields
    // they need before calling Cells.
    Grid* NewGrid()
    {
        VE::GameObject* go = NewUIObject("grid");
        return static_cast<Grid*>(AddScript(go, UIClass("VelmoEngine.UI", "GridLayoutGroup")));
    }
};

TEST_F(GridTest, FlexibleGridsFitColumnsToTheWidth)
{
    Grid* grid = NewGrid();
    grid->m_Spacing = {10, 10};
    // Cells of 100 with gaps of 10 need 3 * 100 + 2 * 10 = 320 for three columns, which fits
    // exactly. Seven cells fill rows of 3, 3 and 1, with steps of 110 in both directions.
    const auto cells = Cells(grid, 320, 330, 7);
    const std::vector<std::pair<float, float>> expected = {{0, 0}, {110, 0}, {220, 0}, {0, 110}, {110, 110}, {220, 110}, {0, 220}};
    EXPECT_EQ(cells, expected);
    // The minimum width is a single column. The preferred width is that of three columns with
    // their gaps.
    EXPECT_EQ(grid->get_minWidth(), 100.0f);
    EXPECT_EQ(grid->get_preferredWidth(), 320.0f);

    Grid* narrow = NewGrid();
    narrow->m_Spacing = {10, 10};
    // A tenth of a unit short of three columns leaves two. The third cell therefore starts the
    // second row, and the seventh stands alone in the fourth row at 3 * 110 = 330.
    const auto two = Cells(narrow, 319.9f, 450, 7);
    EXPECT_EQ(two[2], (std::pair<float, float>{0, 110}));
    EXPECT_EQ(two[6], (std::pair<float, float>{0, 330}));
}

TEST_F(GridTest, CornersAxesAndConstraintsPlaceTheCells)
{
    Grid* lowerRight = NewGrid();
    lowerRight->m_StartCorner = Grid::Corner::LowerRight;
    lowerRight->m_Constraint = Grid::Constraint::FixedColumnCount;
    // Two columns of 100 are filled from the lower right: the first cell sits in that corner, the
    // second to its left, and the third begins the row above.
    const auto cells = Cells(lowerRight, 200, 200, 3);
    EXPECT_EQ(cells, (std::vector<std::pair<float, float>>{{100, 100}, {0, 100}, {100, 0}}));

    Grid* byColumn = NewGrid();
    byColumn->m_StartAxis = Grid::Axis::Vertical;
    byColumn->m_Constraint = Grid::Constraint::FixedRowCount;
    // With two rows filled downwards first, the second cell lies below the first. Cells 0 and 1
    // make column one, 2 and 3 column two, so the fifth starts the third column at 200.
    const auto columns = Cells(byColumn, 300, 200, 5);
    EXPECT_EQ(columns[0], (std::pair<float, float>{0, 0}));
    EXPECT_EQ(columns[1], (std::pair<float, float>{0, 100}));
    EXPECT_EQ(columns[4], (std::pair<float, float>{200, 0}));
    Managed([&] {
        // The setter raises a count below 1 to 1, so code that goes through it cannot store 0.
        byColumn->set_constraintCount(0);
        EXPECT_EQ(byColumn->get_constraintCount(), 1);
    });
}

TEST_F(GridTest, CountsNeverReachZero)
{
    // Stored data can hold a count below 1, and an empty grid with a fixed
    // row count would get no columns: neither divides by zero.
    for (Grid::Constraint constraint : {Grid::Constraint::FixedRowCount, Grid::Constraint::FixedColumnCount})
    {
        Grid* empty = NewGrid();
        empty->m_Constraint = constraint;
        // The start axis is chosen so that cells run along the direction whose count is not fixed.
        // That count follows from the number of children and is the one an empty grid could bring
        // down to 0.
        empty->m_StartAxis = constraint == Grid::Constraint::FixedRowCount ? Grid::Axis::Horizontal : Grid::Axis::Vertical;
        EXPECT_TRUE(Cells(empty, 100, 100, 0).empty());
        Grid* broken = NewGrid();
        broken->m_Constraint = constraint;
        // Written to the field because the setter would raise it to 1. This is how a bad stored
        // value reaches the layout.
        broken->m_ConstraintCount = -3;
        const auto cells = Cells(broken, 300, 300, 2);
        // Both cells must have been placed, otherwise the loop below would check nothing and pass.
        ASSERT_EQ(cells.size(), 2u);
        for (const auto& cell : cells)
            EXPECT_TRUE(std::isfinite(cell.first) && std::isfinite(cell.second));
    }
}
} // namespace
