// The dropdown: its value and caption, the template's validation, the list
// it opens (items top to bottom, its canvas above a full-canvas blocker),
// a pick that reports the index and closes the list, and a list closed
// while the dropdown is inactive, which must not keep it from opening again.

#include <string>
#include <vector>

#include "Managed/VelmoEngine.UI/EventSystems/EventData.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Dropdown.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Toggle.h"
#include "Managed/VelmoEngine.UI/UI/Core/ManagedText.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/Image.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/Text.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "tests/UILibrary/UIPixelFixture.h"

namespace dropdown_tests
{

using namespace UIPixels;

namespace
{
using VE::UI::Dropdown;
using VE::UI::Text;
using VE::UI::Toggle;

class DropdownLog : public XentraObject
{
public:
    static void Changed(int32_t v) { UIJournal().push_back("value " + std::to_string(v)); }
};

void RegisterDropdownTestClasses(XentraImage* image)
{
    XentraClassBuilder<DropdownLog, XentraObject>(image, "UITests", "DropdownLog").Method("Changed", &DropdownLog::Changed);
}

const bool s_Registered = (UILibraryTest::AddTestClasses(&RegisterDropdownTestClasses), true);

// A dropdown at the top of the canvas with a caption, and a template below
// it: template > content > item (toggle) > label.
class DropdownTest : public UIPixelTest
{
protected:
    VE::GameObject* Node(const char* name, VE::GameObject* parent, Box box, VE::Vector2 anchor = {0, 0}, VE::Vector2 pivot = {0, 0})
    {
        VE::GameObject* go = NewUIObject(name, parent);
        Managed([&] {
            VE::RectTransform* rect = RectOf(go);
            rect->set_anchorMin(anchor);
            rect->set_anchorMax(anchor);
            rect->set_pivot(pivot);
            rect->set_anchoredPosition({box.x, box.y});
            rect->set_sizeDelta({box.w, box.h});
        });
        return go;
    }
    template<class T>
    T* AddGraphic(VE::GameObject* go, const char* className)
    {
        AddComponents(*Native(go), TypeOf<UI::CanvasRenderer>(), nullptr);
        return static_cast<T*>(AddScript(go, UIClass("VelmoEngine.UI", className)));
    }
    Dropdown* NewDropdown(bool toggleOnTemplate = false)
    {
        m_DropdownObject = Node("dropdown", m_CanvasObject, {4, 36, 40, 10});
        AddGraphic<VE::UI::Image>(m_DropdownObject, "Image");
        Text* caption = AddGraphic<Text>(Node("caption", m_DropdownObject, {0, 0, 40, 10}), "Text");
        // The template hangs below the dropdown, 30 high.
        m_Template = Node("template", m_DropdownObject, {0, 0, 40, 30}, {0, 0}, {0, 1});
        VE::GameObject* content = Node("content", m_Template, {0, 0, 40, 12}, {0, 1}, {0, 1});
        VE::GameObject* item = toggleOnTemplate ? m_Template : Node("item", content, {0, -6, 40, 12}, {0, 1}, {0, 0.5f});
        Text* label = AddGraphic<Text>(Node("label", item, {0, 0, 40, 12}), "Text");
        AddScript(item, UIClass("VelmoEngine.UI", "Toggle"));
        auto* dropdown = static_cast<Dropdown*>(AddScript(m_DropdownObject, UIClass("VelmoEngine.UI", "Dropdown")));
        Managed([&] {
            dropdown->set_template(RectOf(m_Template));
            dropdown->set_captionText(caption);
            dropdown->set_itemText(label);
            m_Template->SetActive(false);
            XentraListRef<XentraString*> names{xentra_list_new(XentraClassOf<XentraListRef<XentraString*> >::Get(), 0)};
            for (const char* n : {"low", "middle", "high"})
                names.Add(xentra_string_new(n));
            dropdown->AddOptionsText(names);
            dropdown->get_onValueChanged()->AddListener(static_cast<VE::Events::EventCallbackT<int32_t>*>(xentra_delegate_new(
                XentraClassOf<VE::Events::EventCallbackT<int32_t> >::Get(), nullptr, XentraClassOf<DropdownLog>::Get()->FindMethod("Changed", 1))));
        });
        return dropdown;
    }
    std::string Caption(Dropdown* d)
    {
        std::string s;
        Managed([&] { s = VE::UI::Utf8(d->get_captionText()->get_text()); });
        return s;
    }

    VE::GameObject* m_DropdownObject = nullptr;
    VE::GameObject* m_Template = nullptr;
};
} // namespace

TEST_F(DropdownTest, TheValueClampsReportsChangesAndShowsTheCaption)
{
    Dropdown* dropdown = NewDropdown();
    EXPECT_EQ("low", Caption(dropdown));
    Managed([&] {
        dropdown->set_value(5);
        dropdown->set_value(2);
    });
    EXPECT_EQ(2, dropdown->get_value());
    EXPECT_EQ("high", Caption(dropdown));
    // The equality test comes before the clamp: -1 from 0 notifies with 0.
    Managed([&] {
        dropdown->set_value(0);
        dropdown->set_value(-1);
    });
    EXPECT_EQ((std::vector<std::string>{"value 2", "value 0", "value 0"}), UIJournal());
    Managed([&] {
        dropdown->ClearOptions();
        dropdown->set_value(1);
    });
    EXPECT_EQ("", Caption(dropdown));
    EXPECT_EQ(3u, UIJournal().size()) << "no options: the value is left alone";
}

TEST_F(DropdownTest, AnInvalidTemplateIsReportedAndNeverOpens)
{
    Dropdown* dropdown = NewDropdown(true);
    Managed([&] { dropdown->Show(); });
    EXPECT_EQ(1, CountLogged("Dropdown template invalid"));
    EXPECT_EQ(nullptr, dropdown->m_Dropdown);
    Managed([&] { EXPECT_FALSE(m_Template->get_activeSelf()); });
}

// The list is a clone of the template whose items keep their text and
// toggle, on a canvas of its own that sorts above the blocker under it.
TEST_F(DropdownTest, ShowBuildsTheListAboveABlockerAndAPickClosesIt)
{
    Dropdown* dropdown = NewDropdown();
    Managed([&] { dropdown->Show(); });
    ASSERT_NE(nullptr, dropdown->m_Dropdown);
    ASSERT_EQ(3, dropdown->m_Items.Count());
    Managed([&] {
        VE::Canvas* listCanvas = VE::Generic::GetComponent<VE::Canvas>(dropdown->m_Dropdown);
        VE::Canvas* blockerCanvas = VE::Generic::GetComponent<VE::Canvas>(dropdown->m_Blocker);
        EXPECT_EQ(30000, listCanvas->get_sortingOrder());
        EXPECT_EQ(29999, blockerCanvas->get_sortingOrder());
        EXPECT_FALSE(m_Template->get_activeSelf()) << "the template stays hidden";
        // Item 0 on top, each 12 high; the content is three items high.
        std::vector<float> ys;
        for (int32_t i = 0; i < 3; ++i)
            ys.push_back(static_cast<VE::UI::DropdownItem*>(dropdown->m_Items.At(i))->get_rectTransform()->get_anchoredPosition().y);
        EXPECT_GT(ys[0], ys[1]);
        EXPECT_FLOAT_EQ(12, ys[1] - ys[2]);
        auto* first = static_cast<VE::UI::DropdownItem*>(dropdown->m_Items.At(0));
        EXPECT_TRUE(first->get_toggle()->get_isOn()) << "the current value's item";
        EXPECT_EQ("low", VE::UI::Utf8(first->get_text()->get_text()));
    });
    // Show again while open does nothing.
    VE::GameObject* list = dropdown->m_Dropdown;
    Managed([&] { dropdown->Show(); });
    EXPECT_EQ(list, dropdown->m_Dropdown);

    Managed([&] { static_cast<VE::UI::DropdownItem*>(dropdown->m_Items.At(2))->get_toggle()->set_isOn(true); });
    EXPECT_EQ(2, dropdown->get_value());
    EXPECT_EQ((std::vector<std::string>{"value 2"}), UIJournal());
    EXPECT_EQ(nullptr, dropdown->m_Blocker) << "the pick closes the list";
    EXPECT_EQ("high", Caption(dropdown));
}

TEST_F(DropdownTest, HidingAnInactiveDropdownStillLetsItOpenAgain)
{
    Dropdown* dropdown = NewDropdown();
    Managed([&] { dropdown->Show(); });
    ASSERT_NE(nullptr, dropdown->m_Dropdown);
    Managed([&] {
        dropdown->set_enabled(false);
        dropdown->Hide();
    });
    EXPECT_EQ(nullptr, dropdown->m_Dropdown) << "no coroutine can run: the list goes at once";
    EXPECT_EQ(0, dropdown->m_Items.Count());
    Managed([&] {
        dropdown->set_enabled(true);
        dropdown->Show();
    });
    EXPECT_NE(nullptr, dropdown->m_Dropdown);
    // Hidden while active, then deactivated before the fade's delayed
    // destroy could run: the list still goes.
    Managed([&] {
        dropdown->Hide();
        dropdown->get_gameObject()->SetActive(false);
    });
    EXPECT_EQ(nullptr, dropdown->m_Dropdown);
    Managed([&] {
        dropdown->get_gameObject()->SetActive(true);
        dropdown->Show();
    });
    EXPECT_NE(nullptr, dropdown->m_Dropdown);
}

// A script may put a null option into the list: its item shows empty, as
// the caption shows it, and the list still opens.
TEST_F(DropdownTest, ANullOptionShowsAnEmptyItem)
{
    Dropdown* dropdown = NewDropdown();
    Managed([&] {
        dropdown->get_options().Add(nullptr);
        dropdown->set_value(3);
        dropdown->Show();
    });
    EXPECT_EQ("", Caption(dropdown));
    ASSERT_NE(nullptr, dropdown->m_Dropdown);
    ASSERT_EQ(4, dropdown->m_Items.Count());
    Managed([&] {
        auto* last = static_cast<VE::UI::DropdownItem*>(dropdown->m_Items.At(3));
        EXPECT_EQ("", VE::UI::Utf8(last->get_text()->get_text()));
        EXPECT_TRUE(last->get_toggle()->get_isOn());
    });
}

// An item entered while no event system is current (a script sending the
// entry) raises a null reference for the caller, not a crash.
TEST_F(DropdownTest, AnItemEnteredWithoutAnEventSystemRaisesANullReference)
{
    Dropdown* dropdown = NewDropdown();
    Managed([&] { dropdown->Show(); });
    ASSERT_EQ(3, dropdown->m_Items.Count());
    auto* item = static_cast<VE::UI::DropdownItem*>(dropdown->m_Items.At(1));
    EXPECT_EQ("System.NullReferenceException", ExceptionClassName(RunAsInternalCall([&] {
                  item->OnPointerEnter(VE::EventSystems::PointerEventData::New(nullptr));
              })));
}

// A script may set the value event to null: a new value then raises a null
// reference for the event dispatch to log, not a crash.
TEST_F(DropdownTest, AValueEventSetToNullRaisesANullReference)
{
    Dropdown* dropdown = NewDropdown();
    Managed([&] { dropdown->set_onValueChanged(nullptr); });
    EXPECT_EQ("System.NullReferenceException", ExceptionClassName(RunAsInternalCall([&] { dropdown->set_value(1); })));
}

// A template whose item lost its list item after the first opening (a
// script took the component away) cannot be laid out: the next opening
// raises a null reference for its caller instead of bringing the game down.
TEST_F(DropdownTest, ATemplateWhoseItemLostItsListItemRaisesANullReference)
{
    Dropdown* dropdown = NewDropdown();
    Managed([&] {
        dropdown->Show();
        dropdown->set_enabled(false);
        dropdown->Hide();
        dropdown->set_enabled(true);
        VE::Object::DestroyImmediate(VE::Generic::GetComponentInChildren<VE::UI::DropdownItem>(m_Template, true));
    });
    ASSERT_EQ(nullptr, dropdown->m_Dropdown);
    EXPECT_EQ("System.NullReferenceException", ExceptionClassName(RunAsInternalCall([&] { dropdown->Show(); })));
}

// Clicking the item already chosen switches its toggle off: it is switched
// back on and the list closes, with no value event from the dropdown.
TEST_F(DropdownTest, PickingTheChosenItemAgainClosesTheListWithoutAnEvent)
{
    Dropdown* dropdown = NewDropdown();
    Managed([&] { dropdown->Show(); });
    ASSERT_EQ(3, dropdown->m_Items.Count());
    auto* chosen = static_cast<VE::UI::DropdownItem*>(dropdown->m_Items.At(0));
    Managed([&] { chosen->get_toggle()->set_isOn(false); });
    EXPECT_TRUE(chosen->get_toggle()->get_isOn());
    EXPECT_EQ(0, dropdown->get_value());
    EXPECT_TRUE(UIJournal().empty());
    EXPECT_EQ(nullptr, dropdown->m_Blocker);
    EXPECT_EQ("low", Caption(dropdown));
}

// A list that would leave the canvas below is mirrored on that axis only:
// it opens upwards from the dropdown's top edge instead.
TEST_F(DropdownTest, AListThatWouldLeaveTheCanvasIsMirroredOnThatAxis)
{
    Dropdown* dropdown = NewDropdown();
    Managed([&] {
        RectOf(m_DropdownObject)->set_anchoredPosition({4, 4});
        dropdown->Show();
    });
    ASSERT_NE(nullptr, dropdown->m_Dropdown);
    Managed([&] {
        VE::RectTransform* list = RectOf(dropdown->m_Dropdown);
        EXPECT_FLOAT_EQ(0, list->get_pivot().x) << "x stays: the list fits across";
        EXPECT_FLOAT_EQ(0, list->get_pivot().y);
        EXPECT_FLOAT_EQ(1, list->get_anchorMin().y);
        EXPECT_FLOAT_EQ(1, list->get_anchorMax().y);
        EXPECT_FLOAT_EQ(0, list->get_anchorMin().x);
    });
}

}  // namespace dropdown_tests
