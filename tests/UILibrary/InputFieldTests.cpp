// The input field: content-type presets and their way back to custom, the
// text setter's cleaning, validation and limit, the character validators,
// the text operations (also while an input-method composition is under
// way), keys typed on a hardware keyboard, the label handed to the text
// component, and the caret drawn.

#include <algorithm>
#include <cmath>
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
#include "Managed/VelmoEngine/IMGUIModule.h"
#include "Managed/VelmoEngine/Mesh.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/UIModule.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Runtime/Input/GUIEventQueue.h"
#include "Runtime/Utilities/PlatformBridge.h"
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

    // A field with the keyboard's focus: selected, then activated by the
    // next late update, which opens the touch keyboard and puts the caret
    // at the end.
    InputField* FocusedField(const char* text, InputField::LineType lineType = InputField::LineType::SingleLine, float height = 24)
    {
        InputField* field = NewField();
        NewEventSystemWithComposition();
        Managed([&] {
            RectOf(field->get_gameObject())->set_sizeDelta({56, height});
            field->set_lineType(lineType);
        });
        SetText(field, text);
        Managed([&] {
            ES::EventSystem::get_current()->SetSelectedGameObjectAlone(field->get_gameObject());
            field->LateUpdate();
        });
        EXPECT_TRUE(field->get_isFocused());
        return field;
    }
    std::string Shown() const { return VE::UI::Utf8(m_Text->get_text()); }
    static int32_t CaretVertices(InputField* field)
    {
        int32_t count = 0;
        Managed([&] {
            field->MarkGeometryAsDirty();
            VE::UI::CanvasUpdateRegistry::PerformUpdateOnInstance();
            count = static_cast<int32_t>(field->get_caretMesh()->get_vertices().Length());
        });
        return count;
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

// Assigning the text component the field already has keeps its callbacks:
// a change of the text still brings the field's label back.
TEST_F(InputFieldTest, AssigningItsOwnTextComponentKeepsTheLabelFollowingTheText)
{
    InputField* field = NewField();
    SetText(field, "abc");
    Managed([&] {
        field->set_textComponent(m_Text);
        m_Text->set_text(xentra_string_new("zzz"));
    });
    EXPECT_EQ("abc", Shown());
}

// A key typed after the text's font was taken away raises a null reference
// for the event dispatch to log, rather than reading through a missing font.
TEST_F(InputFieldTest, AKeyTypedWithoutAFontRaisesANullReference)
{
    GUIEventQueue* queue = GetGUIEventQueue();
    ASSERT_NE(nullptr, queue);
    queue->Clear();
    InputField* field = FocusedField("ab");
    Managed([&] { m_Text->set_font(nullptr); });
    InputEventRecord event;
    event.rawType = 4;
    event.character = 'y';
    event.keyCode = 'y';
    queue->Push(event);
    EXPECT_EQ("System.NullReferenceException", ExceptionClassName(RunAsInternalCall([&] {
                  VE::Event::PopEvent(field->m_ProcessingEvent);
                  field->KeyPressed(field->m_ProcessingEvent);
              })));
    queue->Clear();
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

// The touch keyboard's text is taken into the field each frame through the
// validation, with one value event, and the keyboard gets the validated text
// back; in a field that submits on a new line, a line feed from the keyboard
// ends the edit with the text before it.
TEST_F(InputFieldTest, TheTouchKeyboardsTextIsValidatedEachFrameAndANewLineCanSubmit)
{
    // The platform's keyboard: it holds the text the user typed.
    static std::string s_Typed;
    ShellInterface shell;
    shell.keyboardOpen = [](int, bool, bool, bool, bool, const char* text, const char*) { s_Typed = text; };
    shell.keyboardGetText = [] { return core::string(s_Typed.c_str()); };
    shell.keyboardSetText = [](const char* text) { s_Typed = text; };
    SetShellInterface(shell);
    struct ShellReset
    {
        ~ShellReset() { SetShellInterface(ShellInterface()); }
    } reset;
    InputField* field = NewField();
    NewEventSystemWithComposition();
    Managed([&] { field->set_characterValidation(InputField::CharacterValidation::Integer); });
    SetText(field, "12");
    Managed([&] {
        field->ActivateInputField();
        field->LateUpdate();
    });
    ASSERT_TRUE(field->get_isFocused());
    ASSERT_NE(nullptr, field->m_Keyboard);
    UIJournal().clear();
    Managed([&] {
        s_Typed = "12a3";
        field->LateUpdate();
    });
    EXPECT_EQ("123", TextOf(field));
    EXPECT_EQ("123", s_Typed) << "the keyboard shows the validated text";
    Managed([&] { field->LateUpdate(); });
    EXPECT_EQ((std::vector<std::string>{"changed 123"}), UIJournal()) << "one event, in the frame the text changed";

    UIJournal().clear();
    Managed([&] {
        field->set_characterValidation(InputField::CharacterValidation::None);
        field->set_lineType(InputField::LineType::MultiLineSubmit);
        s_Typed = "45\n6";
        field->LateUpdate();
    });
    EXPECT_FALSE(field->get_isFocused());
    EXPECT_EQ("45", TextOf(field));
    EXPECT_EQ("45", s_Typed);
    EXPECT_EQ((std::vector<std::string>{"end 45"}), UIJournal());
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

// A single-line text wider than the field: the text component gets only the
// window around the caret, which scrolls when the caret leaves it.
TEST_F(InputFieldTest, ALongLineShowsTheWindowAroundTheCaret)
{
    const std::string text = "abcdefghijklmnopqrstuvwxyz";
    InputField* field = FocusedField(text.c_str());
    const std::string atEnd = Shown();
    ASSERT_LT(atEnd.size(), text.size()) << "the whole line does not fit";
    EXPECT_EQ(text.substr(text.size() - atEnd.size()), atEnd) << "the window ends at the caret";
    EXPECT_EQ(static_cast<int32_t>(text.size() - atEnd.size()), field->m_DrawStart);
    Managed([&] {
        // What fits: the shown characters' widths within the rectangle, one more does not.
        XentraListRef<VE::UICharInfo> chars = field->get_cachedInputTextGenerator()->get_characterList();
        float width = 0;
        for (int32_t i = field->m_DrawStart; i < field->m_DrawEnd; ++i)
            width += chars.At(i).advance;
        EXPECT_LE(width, 56.0f);
        EXPECT_GT(width + chars.At(field->m_DrawStart - 1).advance, 56.0f);
    });
    Managed([&] {
        field->MoveLeft(false, false);
        field->UpdateLabel();
    });
    EXPECT_EQ(atEnd, Shown()) << "a caret inside the window does not scroll it";
    Managed([&] { field->MoveTextStart(false); });
    EXPECT_EQ(0, field->m_DrawStart);
    EXPECT_EQ(text.substr(0, Shown().size()), Shown()) << "home shows the text from index 0";
    Managed([&] {
        field->set_caretPosition(field->m_DrawEnd + 1);
        field->UpdateLabel();
    });
    // The window ends at the caret and then takes what still fits: at most
    // a narrower character.
    EXPECT_GT(field->m_DrawStart, 0) << "past the right edge: the window scrolls";
    EXPECT_LE(field->get_caretPosition(), field->m_DrawEnd);
    EXPECT_GE(field->get_caretPosition() + 1, field->m_DrawEnd);
}

// A multi-line field taller than its rectangle shows the lines around the
// caret: the caret's line last when it went below, with as many above as fit.
TEST_F(InputFieldTest, AMultiLineFieldShowsTheLinesAroundTheCaret)
{
    InputField* field = FocusedField("ab\ncd\nef\ngh\nij", InputField::LineType::MultiLineNewline, 40);
    int32_t lines = 0, shownLines = 0;
    Managed([&] { lines = field->get_cachedInputTextGenerator()->get_lineCount(); });
    ASSERT_EQ(5, lines);
    const std::string atEnd = Shown();
    shownLines = static_cast<int32_t>(std::count(atEnd.begin(), atEnd.end(), '\n')) + 1;
    ASSERT_GT(shownLines, 1);
    ASSERT_LT(shownLines, 5) << "the rectangle holds fewer than five lines";
    EXPECT_EQ(std::string("ab\ncd\nef\ngh\nij").substr(static_cast<size_t>(field->m_DrawStart)), atEnd) << "the last lines";
    Managed([&] { field->MoveTextStart(false); });
    EXPECT_EQ(0, field->m_DrawStart);
    EXPECT_EQ("ab", Shown().substr(0, 2));
    const std::string atStart = Shown();
    EXPECT_EQ(std::string("ab\ncd\nef\ngh\nij").substr(0, atStart.size()), atStart);
    EXPECT_EQ(shownLines, static_cast<int32_t>(std::count(atStart.begin(), atStart.end(), '\n')) + (atStart.back() == '\n' ? 0 : 1))
        << "as many lines from the top";
}

// Up and down keep the caret's horizontal place on the next line; past the
// first or last line they go to the ends, and a single line goes to its ends.
TEST_F(InputFieldTest, UpAndDownKeepTheColumnAndStopAtTheEnds)
{
    InputField* field = FocusedField("abc\nabc", InputField::LineType::MultiLineNewline, 40);
    Managed([&] {
        field->set_caretPosition(5); // before the second line's "b"
        field->MoveUp(false);
        EXPECT_EQ(1, field->get_caretPosition());
        field->MoveDown(false);
        EXPECT_EQ(5, field->get_caretPosition());
        field->MoveDown(false);
        EXPECT_EQ(7, field->get_caretPosition()) << "from the last line to the end";
        field->set_caretPosition(2);
        field->MoveUp(false);
        EXPECT_EQ(0, field->get_caretPosition()) << "from the first line to 0";
        field->set_caretPosition(2);
        field->MoveDown(true);
        EXPECT_EQ(2, field->get_selectionAnchorPosition()) << "shift moves only the focus";
        EXPECT_EQ(6, field->get_selectionFocusPosition());
        field->MoveUp(false);
        EXPECT_EQ(0, field->get_caretPosition()) << "a selection collapses to its start, then moves up";
        field->set_lineType(InputField::LineType::SingleLine);
        field->set_caretPosition(3);
        field->MoveDown(false);
        EXPECT_EQ(7, field->get_caretPosition());
        field->MoveUp(false);
        EXPECT_EQ(0, field->get_caretPosition());
    });
}

// The caret object draws one quad for the caret, one per line of a
// selection, and nothing once the field lost focus.
TEST_F(InputFieldTest, TheCaretMeshHoldsTheCaretOrOneQuadPerSelectedLine)
{
    InputField* field = FocusedField("ab\ncd", InputField::LineType::MultiLineNewline, 40);
    Managed([&] {
        field->Rebuild(VE::UI::CanvasUpdate::LatePreRender);
        EXPECT_EQ(nullptr, field->m_CaretRenderer) << "the keyboard shows its own input line";
        field->set_shouldHideMobileInput(true);
        field->set_caretPosition(1);
        field->UpdateLabel();
    });
    EXPECT_EQ(4, CaretVertices(field));
    ASSERT_NE(nullptr, field->m_CaretRenderer);
    Managed([&] {
        EXPECT_EQ("field Caret", VE::UI::Utf8(field->m_CaretRectTransform->get_gameObject()->get_name()));
        EXPECT_EQ(0, field->m_CaretRectTransform->GetSiblingIndex()) << "first beside the text";
        field->set_selectionFocusPosition(4);
        field->UpdateLabel();
    });
    EXPECT_EQ(8, CaretVertices(field)) << "the end of the first line and the start of the second";
    Managed([&] {
        const XentraArrayRef<VE::Vector3> v = field->get_caretMesh()->get_vertices();
        EXPECT_GT(v.At(3).y, v.At(7).y) << "the second quad is a line lower";
        field->DeactivateInputField();
    });
    EXPECT_EQ(0, CaretVertices(field));
}

// A focused field whose text component is taken away after its caret was
// drawn keeps its caret object and draws nothing in it.
TEST_F(InputFieldTest, AFieldWhoseTextWasTakenAwayDrawsNoCaret)
{
    InputField* field = FocusedField("ab");
    Managed([&] { field->set_shouldHideMobileInput(true); });
    EXPECT_EQ(4, CaretVertices(field));
    Managed([&] { field->set_textComponent(nullptr); });
    EXPECT_EQ(0, CaretVertices(field));
    EXPECT_TRUE(field->get_isFocused());
}

// A text component or placeholder destroyed under the field counts as none,
// as any destroyed engine object: the field keeps its text, sends its
// events and shows nothing, instead of raising a null reference.
TEST_F(InputFieldTest, ADestroyedTextOrPlaceholderCountsAsNone)
{
    InputField* field = FocusedField("ab");
    VE::GameObject* placeholderObject = NewUIObject("placeholder", field->get_gameObject());
    AddComponents(*Native(placeholderObject), TypeOf<UI::CanvasRenderer>(), nullptr);
    auto* placeholder = static_cast<Text*>(AddScript(placeholderObject, UIClass("VelmoEngine.UI", "Text")));
    Managed([&] {
        field->set_placeholder(placeholder);
        VE::Object::DestroyImmediate(placeholder);
        VE::Object::DestroyImmediate(m_Text);
    });
    UIJournal().clear();
    EXPECT_EQ(nullptr, RunAsInternalCall([&] {
                  field->set_text(xentra_string_new("abc"));
                  field->MarkGeometryAsDirty();
                  VE::UI::CanvasUpdateRegistry::PerformUpdateOnInstance();
                  field->DeactivateInputField();
              }));
    EXPECT_EQ("abc", TextOf(field));
    EXPECT_EQ((std::vector<std::string>{"changed abc"}), UIJournal()) << "no end of edit without a text component";
    EXPECT_FALSE(field->get_isFocused());
}

// The caret blinks at its rate from the last edit; at rate 0 it stays.
TEST_F(InputFieldTest, TheCaretBlinksAtItsRateAndStaysAtRateZero)
{
    InputField* field = FocusedField("ab");
    Managed([&] { field->set_caretBlinkRate(4); });
    ASSERT_NE(nullptr, field->m_BlinkCoroutine);
    auto* blink = static_cast<XentraIEnumerator*>(field->m_BlinkCoroutine);
    AdvanceTime(0.01);
    Managed([&] { field->UpdateLabel(); }); // the phase starts here, shown
    // At rate 4 the period is 0.25 s: shown for its first half.
    int shownCount = 0, hiddenCount = 0;
    for (int i = 0; i < 8; ++i)
    {
        AdvanceTime(0.07);
        float elapsed = 0;
        Managed([&] {
            EXPECT_TRUE(blink->MoveNext());
            elapsed = VE::Time::get_unscaledTime() - field->m_BlinkStartTime;
        });
        const float phase = std::fmod(elapsed, 0.25f);
        ASSERT_GT(std::fabs(phase - 0.125f), 0.002f);
        EXPECT_EQ(phase < 0.125f, field->m_CaretVisible) << elapsed;
        ++(field->m_CaretVisible ? shownCount : hiddenCount);
    }
    EXPECT_GT(shownCount, 1);
    EXPECT_GT(hiddenCount, 1);
    Managed([&] { field->set_caretBlinkRate(0); });
    Managed([&] { EXPECT_FALSE(blink->MoveNext()); });
    EXPECT_EQ(nullptr, field->m_BlinkCoroutine);
    Managed([&] { field->UpdateLabel(); });
    EXPECT_TRUE(field->m_CaretVisible) << "a steady caret";
}

// A press a script sends while no event system is current raises a null
// reference for the caller rather than selecting through a missing system.
TEST_F(InputFieldTest, APressWithoutAnEventSystemRaisesANullReference)
{
    InputField* field = NewField();
    EXPECT_EQ("System.NullReferenceException",
              ExceptionClassName(RunAsInternalCall([&] { field->OnPointerDown(ES::PointerEventData::New(nullptr)); })));
}

// A press on an unfocused field where the touch keyboard is supported only
// selects it; the keyboard opens with the next late update. While it is
// open, presses and drags do nothing.
TEST_F(InputFieldTest, APressSelectsAnUnfocusedFieldAndIsIgnoredWhileTheKeyboardIsOpen)
{
    InputField* field = NewField();
    NewEventSystemWithComposition();
    SetText(field, "hello");
    ES::PointerEventData* press = nullptr;
    Managed([&] {
        press = ES::PointerEventData::New(ES::EventSystem::get_current());
        press->position = VE::Vector2{20, 20};
        field->OnPointerDown(press);
    });
    EXPECT_EQ(field->get_gameObject(), ES::EventSystem::get_current()->get_currentSelectedGameObject());
    EXPECT_FALSE(press->get_used());
    Managed([&] { field->LateUpdate(); });
    ASSERT_TRUE(field->get_isFocused());
    EXPECT_EQ(5, field->get_caretPosition());
    Managed([&] {
        press->Reset();
        field->OnPointerDown(press);
        field->OnBeginDrag(press);
    });
    EXPECT_FALSE(press->get_used());
    EXPECT_FALSE(field->m_Dragging);
    EXPECT_EQ(5, field->get_caretPosition());
}

// Where the field edits in place (no keyboard open), a point in a
// character's left half maps to the index before it, in its right half to
// the index after it; and a drag right of the text extends the selection
// one character per step of its auto-scroll.
TEST_F(InputFieldTest, PointsMapToTheNearerSideOfACharacterAndADragOutsideScrolls)
{
    const std::string text = "abcdefghijklmnopqrstuvwxyz";
    InputField* field = NewField();
    NewEventSystemWithComposition();
    SetText(field, text.c_str());
    Managed([&] {
        field->m_AllowInput = true; // focused without a keyboard
        field->set_caretPosition(0);
        field->UpdateLabel();
        VE::UI::CanvasUpdateRegistry::PerformUpdateOnInstance();
        VE::TextGenerator* gen = m_Text->get_cachedTextGenerator();
        const VE::UICharInfo c = gen->get_characterList().At(2);
        const float ppu = m_Text->get_pixelsPerUnit();
        const float left = c.cursorPosition.x / ppu, width = c.advance / ppu;
        EXPECT_EQ(2, field->GetCharacterIndexFromPosition({left + 0.25f * width, 0}));
        EXPECT_EQ(3, field->GetCharacterIndexFromPosition({left + 0.75f * width, 0}));
        EXPECT_EQ(0, field->GetCharacterIndexFromPosition({-1000, 0}));
    });
    ES::PointerEventData* drag = nullptr;
    Managed([&] {
        drag = ES::PointerEventData::New(ES::EventSystem::get_current());
        drag->position = VE::Vector2{30, 22};
        field->OnBeginDrag(drag);
        drag->position = VE::Vector2{63, 22}; // right of the text's rectangle
        field->OnDrag(drag);
    });
    EXPECT_TRUE(drag->get_used());
    ASSERT_NE(nullptr, field->m_DragCoroutine);
    auto* scroll = static_cast<XentraIEnumerator*>(field->m_DragCoroutine);
    // The first step ran at the start: one past the shown window's end.
    int32_t focus = field->get_selectionFocusPosition();
    EXPECT_EQ(0, field->get_selectionAnchorPosition()) << "the anchor stays";
    EXPECT_GT(field->m_DrawStart, 0) << "the window follows the focus";
    for (int i = 0; i < 3; ++i)
    {
        Managed([&] { EXPECT_TRUE(scroll->MoveNext()); });
        EXPECT_EQ(++focus, field->get_selectionFocusPosition());
        EXPECT_LE(focus, field->m_DrawEnd);
        EXPECT_GE(focus + 1, field->m_DrawEnd);
    }
    Managed([&] {
        field->OnEndDrag(drag);
        EXPECT_FALSE(scroll->MoveNext());
    });
    EXPECT_EQ(nullptr, field->m_DragCoroutine);
    Managed([&] { field->m_AllowInput = false; });
}

}  // namespace input_field_tests
