// The input field: content-type presets and their way back to custom, the
// text setter's cleaning, validation and limit, the character validators,
// the text operations (also while an input-method composition is under
// way), keys typed on a hardware keyboard, the label handed to the text
// component, and the caret drawn.

#include <string>
#include <vector>

#include "Managed/VelmoEngine.UI/EventSystems/EventSystem.h"
#include "Managed/VelmoEngine.UI/EventSystems/InputModules.h"
#include "Managed/VelmoEngine.UI/EventSystems/StandaloneInputModule.h"
#include "Managed/VelmoEngine.UI/UI/Controls/InputField.h"
#include "Managed/VelmoEngine.UI/UI/Core/CanvasUpdateRegistry.h"
#include "Managed/VelmoEngine.UI/UI/Core/ManagedText.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/Text.h"
#include "Managed/VelmoEngine/Display.h"
#include "Managed/VelmoEngine/UIModule.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Runtime/Input/GUIEventQueue.h"
#include "tests/UILibrary/UIPixelFixture.h"

namespace input_field_tests
{

using namespace UIPixels;

namespace
{
namespace ES = VE::EventSystems;
using VE::UI::InputField;
using VE::UI::Text;
using CV = InputField::CharacterValidation;

std::u16string g_Composition;
VE::Vector2 g_CompositionCursor{-1, -1};

// An input source with a composition string the test sets.
class CompositionInput : public ES::BaseInput
{
public:
    XentraString* get_compositionString() override
    {
        return xentra_string_new_utf16(g_Composition.data(), static_cast<int32_t>(g_Composition.size()));
    }
    void set_compositionCursorPos(VE::Vector2 value) override { g_CompositionCursor = value; }
};

class InputLog : public XentraObject
{
public:
    static void Changed(XentraString* s) { UIJournal().push_back("changed " + VE::UI::Utf8(s)); }
    static void Ended(XentraString* s) { UIJournal().push_back("end " + VE::UI::Utf8(s)); }
};

void RegisterInputFieldTestClasses(XentraImage* image)
{
    XentraClassBuilder<CompositionInput, ES::BaseInput>(image, "UITests", "CompositionInput")
        .VirtualMethod("get_compositionString", &CompositionInput::get_compositionString)
        .VirtualMethod("set_compositionCursorPos", &CompositionInput::set_compositionCursorPos);
    XentraClassBuilder<InputLog, XentraObject>(image, "UITests", "InputLog")
        .Method("Changed", &InputLog::Changed)
        .Method("Ended", &InputLog::Ended);
}

const bool s_Registered = (UILibraryTest::AddTestClasses(&RegisterInputFieldTestClasses), true);

class InputFieldTest : public UIPixelTest
{
protected:
    void SetUp() override
    {
        UIPixelTest::SetUp();
        g_Composition.clear();
    }
    InputField* NewField(bool withText = true)
    {
        VE::GameObject* go = NewUIObject("field", m_CanvasObject);
        Managed([&] {
            VE::RectTransform* rect = RectOf(go);
            rect->set_anchorMin({0, 0});
            rect->set_anchorMax({0, 0});
            rect->set_pivot({0, 0});
            rect->set_anchoredPosition({4, 10});
            rect->set_sizeDelta({56, 24});
        });
        auto* field = static_cast<InputField*>(AddScript(go, UIClass("VelmoEngine.UI", "InputField")));
        if (withText)
        {
            VE::GameObject* textObject = NewUIObject("text", go);
            AddComponents(*Native(textObject), TypeOf<UI::CanvasRenderer>(), nullptr);
            m_Text = static_cast<Text*>(AddScript(textObject, UIClass("VelmoEngine.UI", "Text")));
            VE::Font* font = DynamicFont(16);
            Managed([&] {
                VE::RectTransform* rect = RectOf(textObject);
                rect->set_anchorMin({0, 0});
                rect->set_anchorMax({1, 1});
                rect->set_sizeDelta({0, 0});
                m_Text->set_material(m_Material);
                m_Text->set_font(font);
                m_Text->set_color(VE::Color{1, 1, 1, 1});
                field->set_textComponent(m_Text);
            });
        }
        Managed([&] {
            field->get_onValueChanged()->AddListener(Listener("Changed"));
            field->get_onEndEdit()->AddListener(Listener("Ended"));
        });
        return field;
    }
    static VE::Events::EventCallbackT<XentraString*>* Listener(const char* method)
    {
        return static_cast<VE::Events::EventCallbackT<XentraString*>*>(xentra_delegate_new(
            XentraClassOf<VE::Events::EventCallbackT<XentraString*> >::Get(), nullptr, XentraClassOf<InputLog>::Get()->FindMethod(method, 1)));
    }
    static void SetText(InputField* f, const char* s)
    {
        Managed([&] { f->set_text(s ? xentra_string_new(s) : nullptr); });
    }
    static std::string TextOf(InputField* f) { return VE::UI::Utf8(f->get_text()); }
    // An event system whose module reads the composition string from the test.
    void NewEventSystemWithComposition()
    {
        VE::GameObject* events = NewUIObject("events");
        auto* system = static_cast<ES::EventSystem*>(AddScript(events, UIClass("VelmoEngine.EventSystems", "EventSystem")));
        auto* module = static_cast<ES::StandaloneInputModule*>(AddScript(events, UIClass("VelmoEngine.EventSystems", "StandaloneInputModule")));
        module->m_InputOverride = static_cast<ES::BaseInput*>(AddScript(events, TestClass("CompositionInput")));
        Managed([&] { system->Update(); });
    }

    Text* m_Text = nullptr;
};
} // namespace

TEST_F(InputFieldTest, ContentTypesSetTheirFieldsAndOwnSettingsTurnThemCustom)
{
    InputField* field = NewField();
    Managed([&] {
        field->set_contentType(InputField::ContentType::Pin);
        EXPECT_EQ(InputField::InputType::Password, field->get_inputType());
        EXPECT_EQ(4, field->get_keyboardType());
        EXPECT_EQ(InputField::LineType::SingleLine, field->get_lineType());
        EXPECT_EQ(CV::Integer, field->get_characterValidation());
        field->set_characterValidation(CV::None);
        EXPECT_EQ(InputField::ContentType::Custom, field->get_contentType());
        EXPECT_EQ(InputField::InputType::Password, field->get_inputType()) << "the rest stays";
        EXPECT_EQ(4, field->get_keyboardType());

        field->set_contentType(InputField::ContentType::Standard);
        field->set_lineType(InputField::LineType::MultiLineNewline);
        EXPECT_EQ(InputField::ContentType::Standard, field->get_contentType());
        EXPECT_EQ(VE::HorizontalWrapMode::Wrap, m_Text->get_horizontalOverflow());
        field->set_contentType(InputField::ContentType::Name);
        EXPECT_EQ(VE::HorizontalWrapMode::Overflow, m_Text->get_horizontalOverflow()) << "the preset made it single-line";
        field->set_lineType(InputField::LineType::MultiLineNewline);
        EXPECT_EQ(InputField::ContentType::Custom, field->get_contentType());
        field->set_characterLimit(-4);
        EXPECT_EQ(0, field->get_characterLimit());
    });
}

// A field without a text component has no colour to take its caret's from:
// reading it raises a null reference, unless the field has its own colour.
TEST_F(InputFieldTest, TheCaretColourOfAFieldWithoutTextRaisesUnlessItIsItsOwn)
{
    InputField* field = NewField(false);
    EXPECT_EQ("System.NullReferenceException", ExceptionClassName(RunAsInternalCall([&] { field->get_caretColor(); })));
    Managed([&] {
        field->set_customCaretColor(true);
        field->set_caretColor(VE::Color{1, 0, 0, 1});
        EXPECT_EQ(1.0f, field->get_caretColor().r);
    });
}

TEST_F(InputFieldTest, TheTextSetterCleansValidatesAndLimits)
{
    InputField* field = NewField();
    SetText(field, nullptr);
    EXPECT_EQ((std::vector<std::string>{"changed "}), UIJournal()) << "null on empty still reports";
    SetText(field, "");
    EXPECT_EQ(1u, UIJournal().size()) << "the same text reports nothing";
    SetText(field, "one\ttwo\nthree");
    EXPECT_EQ("onetwothree", TextOf(field)) << "a single line drops tabs and line feeds";

    Managed([&] {
        field->set_characterLimit(3);
        field->set_caretPosition(5);
    });
    SetText(field, "abcdef");
    EXPECT_EQ("abc", TextOf(field));
    EXPECT_EQ(3, field->get_caretPosition()) << "the caret moves back into the text";
    Managed([&] { field->set_characterValidation(CV::Integer); });
    SetText(field, "a12b34");
    EXPECT_EQ("12", TextOf(field)) << "the limit counts the characters examined";
}

TEST_F(InputFieldTest, ValidatorsAcceptRejectAndRecaseCharacters)
{
    InputField* field = NewField();
    struct Case
    {
        CV validation;
        const char* text;
        int pos;
        char16_t ch;
        char16_t result;
    };
    const Case cases[] = {
        {CV::Integer, "12", 0, u'-', u'-'},  {CV::Integer, "-12", 0, u'-', 0}, {CV::Integer, "12", 2, u'.', 0},
        {CV::Decimal, "1", 1, u'.', u'.'},   {CV::Decimal, "1.5", 3, u'.', 0}, {CV::Alphanumeric, "", 0, u'_', 0},
        {CV::Name, "", 0, u'j', u'J'},       {CV::Name, "J", 1, u'O', u'o'},  {CV::Name, "Jo ", 3, u' ', 0},
        {CV::Name, "O'", 2, u'N', u'N'},     {CV::Name, "Jo ", 3, u'\'', 0}, {CV::EmailAddress, "a@b", 3, u'@', 0},
        {CV::EmailAddress, "a.", 1, u'.', 0}, {CV::EmailAddress, "ab", 2, u'+', u'+'}, {CV::EmailAddress, "", 0, u'.', u'.'},
        // Past the end (a composition adds its length): the neighbours are the text's last character.
        {CV::Name, "Jo Smith", 10, u' ', u' '}, {CV::Name, "Jo Smith ", 11, u'\'', 0},
    };
    for (const Case& c : cases)
        Managed([&] {
            field->m_CharacterValidation = c.validation;
            EXPECT_EQ(static_cast<int>(c.result), static_cast<int>(field->Validate(xentra_string_new(c.text), c.pos, c.ch)))
                << static_cast<int>(c.validation) << " '" << c.text << "' + " << static_cast<char>(c.ch);
        });
    // A disabled field takes every character.
    Managed([&] {
        field->m_CharacterValidation = CV::Alphanumeric;
        field->set_enabled(false);
        EXPECT_EQ(static_cast<int>(u'_'), static_cast<int>(field->Validate(xentra_string_new(""), 0, u'_')));
    });
}

TEST_F(InputFieldTest, TextOperationsEditTheSelectionAndStayInsideTheText)
{
    InputField* field = NewField();
    SetText(field, "hello world");
    UIJournal().clear();
    Managed([&] {
        field->set_caretPosition(0);
        field->Backspace();
    });
    EXPECT_TRUE(UIJournal().empty()) << "backspace at 0 reports nothing";
    Managed([&] {
        field->set_selectionAnchorPosition(0);
        field->set_selectionFocusPosition(5);
        EXPECT_EQ("hello", VE::UI::Utf8(field->GetSelectedString()));
        field->DeleteForward();
        EXPECT_EQ(" world", VE::UI::Utf8(field->get_text()));
        field->set_caretPosition(6);
        field->Backspace();
        EXPECT_EQ(" worl", VE::UI::Utf8(field->get_text()));
    });
    SetText(field, "one two three");
    Managed([&] {
        field->set_caretPosition(0);
        field->MoveRight(false, true);
        EXPECT_EQ(4, field->get_caretPosition()) << "just after the next separator";
        field->MoveLeft(false, true);
        EXPECT_EQ(0, field->get_caretPosition()) << "no separator two or more to the left";
    });
    SetText(field, " worl");

    // While a composition is under way the internal positions add its
    // length and may pass the end of the text: the operations clamp them.
    NewEventSystemWithComposition();
    Managed([&] {
        field->set_caretPosition(5);
        g_Composition = u"\u304b\u306a";
        EXPECT_EQ(7, field->get_caretPosition());
        field->set_caretPosition(0);
        EXPECT_EQ(7, field->get_caretPosition()) << "ignored during a composition";
        field->DeleteForward();
        EXPECT_EQ(" worl", VE::UI::Utf8(field->get_text())) << "past the end: nothing to delete";
        field->Backspace();
        EXPECT_EQ(" wor", VE::UI::Utf8(field->get_text())) << "the last character";
        field->m_CaretPosition = 0;
        field->m_CaretSelectPosition = 4;
        EXPECT_EQ("or", VE::UI::Utf8(field->GetSelectedString())) << "from 2 to the clamped end";
    });
}

TEST_F(InputFieldTest, TheLabelMasksPasswordsAndShowsThePlaceholderWhenEmpty)
{
    InputField* field = NewField();
    VE::GameObject* placeholderObject = NewUIObject("placeholder", m_CanvasObject);
    AddComponents(*Native(placeholderObject), TypeOf<UI::CanvasRenderer>(), nullptr);
    auto* placeholder = static_cast<Text*>(AddScript(placeholderObject, UIClass("VelmoEngine.UI", "Text")));
    Managed([&] {
        field->set_placeholder(placeholder);
        field->set_inputType(InputField::InputType::Password);
        field->UpdateLabel();
        EXPECT_TRUE(placeholder->get_enabled());
    });
    SetText(field, "abc");
    EXPECT_EQ("***", VE::UI::Utf8(m_Text->get_text()));
    Managed([&] { EXPECT_FALSE(placeholder->get_enabled()); });
    Managed([&] { field->set_inputType(InputField::InputType::Standard); field->UpdateLabel(); });
    EXPECT_EQ("abc", VE::UI::Utf8(m_Text->get_text()));
}

TEST_F(InputFieldTest, ActivationWaitsForTheNextLateUpdateAndCancelRestoresTheText)
{
    InputField* field = NewField();
    NewEventSystemWithComposition();
    SetText(field, "before");
    UIJournal().clear();
    Managed([&] { field->ActivateInputField(); });
    EXPECT_FALSE(field->get_isFocused()) << "not before the next late update";
    Managed([&] { field->LateUpdate(); });
    ASSERT_TRUE(field->get_isFocused());
    // An edit, then escape's cancel: the text from before comes back and
    // the end of the edit reports it.
    Managed([&] {
        field->m_Text = xentra_string_new("changed");
        field->m_WasCanceled = true;
        field->DeactivateInputField();
    });
    EXPECT_FALSE(field->get_isFocused());
    EXPECT_EQ("before", TextOf(field));
    EXPECT_EQ((std::vector<std::string>{"changed before", "end before"}), UIJournal());
}

// The caret tells the input method where its window goes, in the height of
// the display the canvas draws to: the screen's, or a second display's
// (which the engine does not know here, so its height reads 0).
TEST_F(InputFieldTest, TheCompositionWindowFollowsTheCaretOnTheCanvasDisplay)
{
    InputField* field = NewField();
    NewEventSystemWithComposition();
    SetText(field, "ab");
    Managed([&] {
        // Where the platform's keyboard shows its own input line, the field
        // draws a caret only when asked to hide that line.
        field->set_shouldHideMobileInput(true);
        field->ActivateInputField();
        field->LateUpdate();
        VE::UI::CanvasUpdateRegistry::PerformUpdateOnInstance();
    });
    ASSERT_TRUE(field->get_isFocused());
    const float onScreen = g_CompositionCursor.y;
    static int first = 0, second = 0;
    Managed([&] {
        XentraArray* two = xentra_array_new(xentra_core_classes().intPtr, 2);
        static_cast<void**>(two->GetElements())[0] = &first;
        static_cast<void**>(two->GetElements())[1] = &second;
        VE::Display::RecreateDisplayList(two);
    });
    static_cast<UI::Canvas*>(Native(m_CanvasObject)->QueryComponent<UI::Canvas>())->SetTargetDisplay(1);
    Managed([&] { field->Rebuild(VE::UI::CanvasUpdate::LatePreRender); });
    const float onSecond = g_CompositionCursor.y;
    Managed([&] { VE::Display::RecreateDisplayList(xentra_array_new(xentra_core_classes().intPtr, 0)); });
    EXPECT_FLOAT_EQ(static_cast<float>(kHeight), onScreen - onSecond);
}

// The old screen-to-local mapping agrees with the rect transform utility's
// on an overlay canvas.
TEST_F(InputFieldTest, ScreenToLocalMapsIntoTheTextComponent)
{
    InputField* field = NewField();
    Managed([&] {
        for (const VE::Vector2 screen : {VE::Vector2{20, 15}, VE::Vector2{50, 30}})
        {
            VE::Vector2 expected{};
            ASSERT_TRUE(VE::RectTransformUtility::ScreenToLocalPointInRectangle(m_Text->get_rectTransform(), screen, nullptr, &expected));
            const VE::Vector2 local = field->ScreenToLocal(screen);
            EXPECT_NEAR(expected.x, local.x, 1e-3f);
            EXPECT_NEAR(expected.y, local.y, 1e-3f);
        }
    });
}

TEST_F(InputFieldTest, HardwareKeysReachTheSelectedFieldThroughTheEventQueue)
{
    // A keyboard's keys arrive as key-down events in the GUI event queue; the
    // event system's update hands the selected field its turn, which pops
    // them all. Here, where a touch keyboard is supported, the characters
    // are the touch keyboard's to give (a typed "y" is dropped), while the
    // editing keys act in place: end, two left arrows, a backspace, and
    // return to finish.
    GUIEventQueue* queue = GetGUIEventQueue();
    ASSERT_NE(nullptr, queue);
    queue->Clear();
    InputField* field = NewField();
    NewEventSystemWithComposition();
    SetText(field, "helxlo");
    Managed([&] {
        ES::EventSystem::get_current()->SetSelectedGameObjectAlone(field->get_gameObject());
        field->LateUpdate();
    });
    ASSERT_TRUE(field->get_isFocused());
    UIJournal().clear();
    auto key = [&](uint16_t character, uint16_t keyCode) {
        InputEventRecord event;
        event.rawType = 4;
        event.character = character;
        event.keyCode = keyCode;
        queue->Push(event);
    };
    key(0, 279); // end: the focus's select-all gives way to a caret at 6
    key(0, 276);
    key(0, 276); // the caret after the "x"
    key(0, 8);   // backspace: the "x" goes
    key('y', 'y');
    Managed([&] { ES::EventSystem::get_current()->Update(); });
    EXPECT_EQ("hello", TextOf(field));
    EXPECT_EQ(3, field->get_caretPosition());
    EXPECT_EQ(0, queue->Count()) << "the field takes every queued event";
    EXPECT_TRUE(field->get_isFocused());
    EXPECT_EQ((std::vector<std::string>{"changed hello"}), UIJournal());

    key(13, 13); // return ends a single-line edit
    key(0, 8);   // after the end: left in the queue
    Managed([&] { ES::EventSystem::get_current()->Update(); });
    EXPECT_FALSE(field->get_isFocused());
    EXPECT_EQ("hello", TextOf(field));
    EXPECT_EQ(1, queue->Count());
    EXPECT_EQ("end hello", UIJournal().back());
    queue->Clear();
}

}  // namespace input_field_tests
