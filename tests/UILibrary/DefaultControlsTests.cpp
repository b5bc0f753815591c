// The default-controls factory: the trees it builds, their sizes, the
// layers children take from their parent, the transition colours and a
// ready dropdown.

#include <string>
#include <vector>

#include "Managed/VelmoEngine.UI/UI/Controls/DefaultControls.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Dropdown.h"
#include "Managed/VelmoEngine.UI/UI/Controls/InputField.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Toggle.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Selectable.h"
#include "Managed/VelmoEngine.UI/UI/Core/ManagedText.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/Image.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/Text.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Runtime/Persistent/PersistentManager.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "tests/Support/BuiltinResources.h"
#include "tests/UILibrary/UIPixelFixture.h"

namespace default_controls_tests
{

using namespace UIPixels;

namespace
{
using VE::UI::DefaultControls;
using DefaultControlsTest = UIPixelTest;

// Utf8 turns the managed name into a std::string, so the name checks compare characters and not
// string objects.
std::string NameOf(VE::Object* o) { return VE::UI::Utf8(o->get_name()); }
} // namespace

// One table drives six factories through function pointers of a single signature. Image and panel
// are built separately below, because a panel has no size of its own to compare: its extent comes
// from its parent.
TEST_F(DefaultControlsTest, RootsKeepTheirSizesAndAPanelFillsItsParent)
{
    // Value-initialised, so no sprite is supplied. The factories take the struct by value, which
    // lets one instance serve each case.
    DefaultControls::Resources resources{};
    struct Case
    {
        // Serves twice: as the name the root object must carry and as the label that tells a
        // failed size check's case apart.
        const char* name;
        VE::GameObject* (*make)(DefaultControls::Resources);
        float w, h;
    };
    const Case cases[] = {{"Button", &DefaultControls::CreateButton, 160, 30}, {"Slider", &DefaultControls::CreateSlider, 160, 20},
                          {"Scrollbar", &DefaultControls::CreateScrollbar, 160, 20}, {"Toggle", &DefaultControls::CreateToggle, 160, 20},
                          {"Text", &DefaultControls::CreateText, 160, 30}, {"Scroll View", &DefaultControls::CreateScrollView, 200, 200}};
    for (const Case& c : cases)
        Managed([&] {
            VE::GameObject* root = c.make(resources);
            EXPECT_EQ(c.name, NameOf(root));
            EXPECT_FLOAT_EQ(c.w, RectOf(root)->get_sizeDelta().x) << c.name;
            EXPECT_FLOAT_EQ(c.h, RectOf(root)->get_sizeDelta().y) << c.name;
            // A factory leaves its root without a parent; attaching it is the caller's job, as the
            // panel below shows.
            EXPECT_EQ(nullptr, RectOf(root)->get_parent()) << "unparented";
        });
    Managed([&] {
        VE::GameObject* image = DefaultControls::CreateImage();
        EXPECT_FLOAT_EQ(100, RectOf(image)->get_sizeDelta().x);
        VE::GameObject* panel = DefaultControls::CreatePanel(resources);
        // With false the panel keeps its local anchors and offsets and resolves them against the
        // canvas. Its size is then read from get_rect, since under stretched anchors sizeDelta
        // holds only the difference from the parent's size.
        RectOf(panel)->SetParent(static_cast<VE::Transform*>(RectOf(m_CanvasObject)), false);
        EXPECT_FLOAT_EQ(64, RectOf(panel)->get_rect().width) << "stretched over the canvas";
        EXPECT_FLOAT_EQ(48, RectOf(panel)->get_rect().height);
    });
}

TEST_F(DefaultControlsTest, ChildrenTakeTheParentsLayerAndButtonsTheirTransitionGreys)
{
    Managed([&] {
        DefaultControls::Resources resources{};
        VE::GameObject* parent = DefaultControls::CreateUIElementRoot(xentra_string_new("parent"), {10, 10});
        // Any layer other than the 0 a new object starts on would do; the difference is what makes
        // the inheritance visible.
        parent->set_layer(5);
        VE::GameObject* toggle = DefaultControls::CreateToggle(resources);
        DefaultControls::SetParentAndAlign(toggle, nullptr);
        EXPECT_EQ(0, toggle->get_layer()) << "no parent: nothing changes";
        DefaultControls::SetParentAndAlign(toggle, parent);
        // Child 0 of the toggle is its background, and child 0 of that lies two levels below the
        // toggle. Checking the deeper one proves that the layer is passed on recursively: a copy
        // to direct children alone would leave it on 0.
        VE::Transform* background = static_cast<VE::Transform*>(toggle->get_transform())->GetChild(0);
        EXPECT_EQ(5, toggle->get_layer());
        EXPECT_EQ(5, background->GetChild(0)->get_gameObject()->get_layer()) << "the whole subtree";

        VE::GameObject* button = DefaultControls::CreateButton(resources);
        // The lookup by the base type Selectable finds the button component, which inherits its
        // colour block from there.
        VE::UI::ColorBlock colors = VE::Generic::GetComponent<VE::UI::Selectable>(button)->get_colors();
        const VE::UI::ColorBlock defaults = VE::UI::ColorBlock::get_defaultColorBlock();
        // Each of the three replaced colours is sampled on a different channel. The normal colour
        // and the fade duration must still equal the default block's, so the factory may change
        // only part of it.
        EXPECT_FLOAT_EQ(0.882f, colors.m_HighlightedColor.r);
        EXPECT_FLOAT_EQ(0.698f, colors.m_PressedColor.g);
        EXPECT_FLOAT_EQ(0.521f, colors.m_DisabledColor.b);
        EXPECT_FLOAT_EQ(defaults.m_NormalColor.r, colors.m_NormalColor.r);
        EXPECT_FLOAT_EQ(defaults.m_FadeDuration, colors.m_FadeDuration);
        // The caption sits on a child of the button, hence the search through the children.
        VE::UI::Text* caption = VE::Generic::GetComponentInChildren<VE::UI::Text>(button);
        EXPECT_EQ("Button", VE::UI::Utf8(caption->get_text()));
        EXPECT_EQ(VE::TextAnchor::MiddleCenter, caption->get_alignment());
        EXPECT_FLOAT_EQ(50.0f / 255.0f, caption->get_color().r);
    });
}

TEST_F(DefaultControlsTest, AFactoryInputFieldShowsAHalfTransparentPlaceholder)
{
    Managed([&] {
        VE::GameObject* root = DefaultControls::CreateInputField(DefaultControls::Resources{});
        auto* field = VE::Generic::GetComponent<VE::UI::InputField>(root);
        // A failed ASSERT returns from the lambda alone. That is enough here, as nothing follows
        // the lambda.
        ASSERT_NE(nullptr, field->get_textComponent());
        // The cast is unchecked: it relies on the factory having made the placeholder a Text.
        auto* placeholder = static_cast<VE::UI::Text*>(field->get_placeholder());
        EXPECT_FLOAT_EQ(0.5f, placeholder->get_color().a);
        EXPECT_FLOAT_EQ(field->get_textComponent()->get_color().r, placeholder->get_color().r);
        EXPECT_EQ(VE::FontStyle::Italic, placeholder->get_fontStyle());
        EXPECT_FALSE(field->get_textComponent()->get_supportRichText());
    });
}

TEST_F(DefaultControlsTest, AFactoryDropdownShowsItsFirstOptionWithItsTemplateHidden)
{
    Managed([&] {
        DefaultControls::Resources resources{};
        VE::GameObject* root = DefaultControls::CreateDropdown(resources);
        auto* dropdown = VE::Generic::GetComponent<VE::UI::Dropdown>(root);
        EXPECT_EQ(3, dropdown->get_options().Count());
        EXPECT_EQ("First", VE::UI::Utf8(dropdown->get_captionText()->get_text()));
        // get_activeSelf reads the object's own flag, so the result doesn't depend on whether a
        // parent is active.
        EXPECT_FALSE(dropdown->get_template()->get_gameObject()->get_activeSelf());
        EXPECT_FLOAT_EQ(150, dropdown->get_template()->get_sizeDelta().y);
        // Under a canvas it opens with one item per option.
        RectOf(root)->SetParent(static_cast<VE::Transform*>(RectOf(m_CanvasObject)), false);
        dropdown->Show();
        ASSERT_NE(nullptr, dropdown->m_Dropdown);
        // Guards the fixed indices 0 to 2 used below.
        ASSERT_EQ(3, dropdown->m_Items.Count());
        std::vector<std::string> labels;
        for (int32_t i = 0; i < 3; ++i)
            labels.push_back(VE::UI::Utf8(static_cast<VE::UI::DropdownItem*>(dropdown->m_Items.At(i))->get_text()->get_text()));
        EXPECT_EQ((std::vector<std::string>{"First", "Second", "Third"}), labels);
        // The new dropdown's value is 0, so the first item is the one shown as chosen.
        EXPECT_TRUE(static_cast<VE::UI::DropdownItem*>(dropdown->m_Items.At(0))->get_toggle()->get_isOn());
        EXPECT_FALSE(dropdown->get_template()->get_gameObject()->get_activeSelf()) << "the template stays hidden";
    });
    // Counted after Show, which is where a bad template gets reported. This line still runs when
    // an ASSERT has left the lambda early.
    EXPECT_EQ(0, CountLogged("template")) << "the factory's template is valid";
}

namespace
{
// The factory's texts with the built-in resources the player carries: the
// resource file the data tool builds from the repository's descriptions.
class DefaultFontTest : public UIPixelTest
{
protected:
    // SetUp dereferences the persistent manager without a null test, so this fixture needs
    // persistence on.
    bool UsesPersistence() const override { return true; }
    void SetUp() override
    {
        UIPixelTest::SetUp();
        // An ASSERT that fails inside the base SetUp returns only from that function, so the
        // failure has to be asked for here before going on.
        if (m_Frame.device == nullptr || HasFatalFailure())
            return;
        const std::string folder = BuiltinResourcesFolder(VELMO_DATA_TOOL, VELMO_BUILTIN_DIR);
        ASSERT_FALSE(folder.empty());
        PersistentManager& pm = *GetPersistentManager();
        // The redirect must be in place before the load, which asks for the file by its library
        // name and not by its real path.
        pm.SetPathRedirect(core::string("library/velmo default resources"), core::string((folder + "/velmo default resources").c_str()));
        ASSERT_TRUE(pm.LoadWholeFile(core::string("library/velmo default resources")));
        GetBuiltinResourceManager()->InitializeResources();
        // Drops what set-up logged, so a test's log counts cover only its own actions.
        ClearCapturedLogs();
    }
    void TearDown() override
    {
        // The texts go first: one untracks itself from its font's set only
        // while the font is still there.
        if (m_Root != nullptr)
            Managed([&] { VE::Object::DestroyImmediate(m_Root); });
        // Without a device SetUp returned before initialising the resources, so there are none to
        // destroy.
        if (m_Frame.device != nullptr)
            GetBuiltinResourceManager()->DestroyAllResources();
        UIPixelTest::TearDown();
    }

    // A factory root on the canvas, its lower left corner at the box's.
    void Place(VE::GameObject* root, Box box)
    {
        VE::RectTransform* rect = RectOf(root);
        rect->SetParent(static_cast<VE::Transform*>(RectOf(m_CanvasObject)), false);
        // With both anchors and the pivot at zero, anchoredPosition is the distance between the
        // two lower left corners and sizeDelta is the full size. Box {2, 10, 60, 24} thus spans x
        // 2 to 62 and y 10 to 34, whatever size the factory chose.
        rect->set_anchorMin({0, 0});
        rect->set_anchorMax({0, 0});
        rect->set_pivot({0, 0});
        rect->set_anchoredPosition({box.x, box.y});
        rect->set_sizeDelta({box.w, box.h});
    }
    // The pixels drawn over the blue clear colour, inside the box and out.
    struct Drawn
    {
        int inside = 0, outside = 0;
    };
    Drawn DrawnIn(Box box)
    {
        // The whole frame is scanned and the conditional selects which counter grows. The box is
        // half-open: {2, 10, 60, 24} takes columns 2 to 61 and rows 10 to 33 as inside.
        Drawn drawn;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                ((x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h) ? drawn.inside : drawn.outside) += At(x, y) != kBlue ? 1 : 0;
        return drawn;
    }

    // Set by the test body and destroyed in TearDown; it stays null if the test never built a
    // root.
    VE::GameObject* m_Root = nullptr;
};
} // namespace

TEST_F(DefaultFontTest, AFactoryTextTakesTheBuiltinFontAndDrawsItsGlyphs)
{
    VE::UI::Text* text = nullptr;
    Managed([&] {
        // m_Root is assigned while the argument is evaluated, before Place runs, so TearDown
        // already knows the object.
        Place(m_Root = DefaultControls::CreateText(DefaultControls::Resources{}), {2, 10, 60, 24});
        text = VE::Generic::GetComponent<VE::UI::Text>(m_Root);
        text->set_material(m_Material);
        text->set_color(VE::Color{1, 1, 1, 1});
    });
    EXPECT_EQ(0, CountLogged("could not be loaded from the resource file")) << "the font the factory asks for is there";
    // op_Implicit is the engine's own test for a live object. It has to hold before the next line
    // reads the font's name.
    ASSERT_TRUE(VE::Object::op_Implicit(text->get_font()));
    EXPECT_EQ("Arial", NameOf(text->get_font()));
    Draw();
    const Drawn drawn = DrawnIn({2, 10, 60, 24});
    // A lower bound and not an exact count, so small differences in glyph coverage don't fail the
    // test.
    EXPECT_GT(drawn.inside, 30) << "the glyphs of \"Some text\"";
    EXPECT_EQ(0, drawn.outside);
}

// The factory's input field shows its prompt while it is empty: the
// placeholder is a text of its own and needs a font to draw.
TEST_F(DefaultFontTest, AFactoryInputFieldDrawsItsPlaceholderWhileEmpty)
{
    Managed([&] {
        Place(m_Root = DefaultControls::CreateInputField(DefaultControls::Resources{}), {2, 10, 60, 30});
        // Only the prompt draws: the field's own image is switched off.
        VE::Generic::GetComponent<VE::UI::Image>(m_Root)->set_enabled(false);
        auto* field = VE::Generic::GetComponent<VE::UI::InputField>(m_Root);
        auto* placeholder = static_cast<VE::UI::Text*>(field->get_placeholder());
        placeholder->set_material(m_Material);
        // Opaque, as the text above draws: its half alpha is the factory
        // test's.
        placeholder->set_color(VE::Color{1, 1, 1, 1});
        EXPECT_TRUE(VE::Object::op_Implicit(placeholder->get_font())) << "the prompt has a font";
        EXPECT_TRUE(placeholder->get_enabled()) << "and shows while the field is empty";
    });
    Draw();
    // The prompt's rect: the field's less (10, 6) and (10, 7) of padding.
    const Drawn drawn = DrawnIn({12, 16, 40, 17});
    // The field is placed at (2, 10) and is 60 by 30. Padding moves the corner to (2 + 10, 10 + 6)
    // = (12, 16) and leaves 60 - 20 = 40 by 30 - 13 = 17.
    EXPECT_GT(drawn.inside, 20) << "the glyphs of the prompt";
    // Outside includes the field's own padding, so this also fails if the switched-off image still
    // draws.
    EXPECT_EQ(0, drawn.outside);
}

}  // namespace default_controls_tests
