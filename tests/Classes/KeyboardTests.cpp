// The on-screen keyboard's request cycle, traits, character filter and
// layout, through the functions the engine's keyboard object calls.
#include <gtest/gtest.h>

#include "Classes/DeviceSettings.h"
#include "Classes/ShellBindings.h"
#include "Classes/UI/Keyboard.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Input/GUIEventQueue.h"
#include "Runtime/Utilities/PlatformBridge.h"

#include <algorithm>
#include <vector>

namespace
{
class Keyboard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KeyboardDelegate::Destroy();
        KeyboardDelegate::SetViewSizeWithoutShellView(480.0, 320.0);
    }
    void TearDown() override
    {
        KeyboardDelegate::Destroy();
        KeyboardDelegate::SetViewSizeWithoutShellView(0.0, 0.0);
    }
    static void Open(int type, const char* text, bool multiline = false)
    {
        KeyboardOpen(type, true, multiline, false, false, text, "name");
        KeyboardActivate();
    }
};

std::u16string U(std::initializer_list<char16_t> units) { return std::u16string(units); }
} // namespace

TEST_F(Keyboard, DoneCancelAndLostFocusEndTheInputWithTheirStatusAndText)
{
    enum Ending { kDone, kCancel, kLostFocus, kDoneThenLostFocus };
    const struct { Ending ending; bool done, canceled; int status; const char* text; } cases[] = {
        {kDone, true, false, 1, "hello!"},
        {kCancel, true, true, 2, "hello"},
        {kLostFocus, true, false, 3, "hello!"},
        {kDoneThenLostFocus, true, false, 1, "hello!"},
    };
    for (const auto& c : cases)
    {
        Open(0, "hello");
        EXPECT_TRUE(KeyboardIsActive());
        EXPECT_FALSE(KeyboardIsDone());
        KeyboardHandleKey(kKeyboardKeyText, "!");
        EXPECT_EQ("hello!", KeyboardGetText());
        switch (c.ending)
        {
            case kDone: KeyboardHandleKey(kKeyboardKeyReturn, ""); break;
            case kCancel: KeyboardHandleKey(kKeyboardKeyEscape, ""); break;
            case kLostFocus: KeyboardDeactivate(); break;
            case kDoneThenLostFocus: KeyboardHandleKey(kKeyboardKeyReturn, ""); KeyboardDeactivate(); break;
        }
        EXPECT_EQ(c.done, KeyboardIsDone()) << c.ending;
        EXPECT_EQ(c.canceled, KeyboardWasCanceled()) << c.ending;
        EXPECT_EQ(c.status, KeyboardDelegate::Existing()->status()) << c.ending;
        EXPECT_EQ(c.text, KeyboardGetText()) << c.ending;
        EXPECT_FALSE(KeyboardIsActive()) << c.ending;
    }
}

TEST_F(Keyboard, TypingEditsAtTheCaretAndBackspaceTakesAWholeCharacter)
{
    Open(0, "ab");
    int32_t location = -1, length = -1;
    KeyboardGetSelection(&location, &length);
    EXPECT_EQ(2, location);
    EXPECT_EQ(0, length);
    KeyboardHandleKey(kKeyboardKeyText, "c\xC3\xA9");  // "cé"
    EXPECT_EQ("abc\xC3\xA9", KeyboardGetText());
    KeyboardHandleKey(kKeyboardKeyBackspace, "");
    KeyboardHandleKey(kKeyboardKeyBackspace, "");
    EXPECT_EQ("ab", KeyboardGetText());
    // Emoji are refused, the text stays.
    KeyboardHandleKey(kKeyboardKeyText, "x\xE2\x9D\xA4");  // "x" and U+2764
    EXPECT_EQ("ab", KeyboardGetText());
    KeyboardSetText("new");
    EXPECT_EQ("new", KeyboardGetText());
    // Keys do nothing once the input is over.
    KeyboardHandleKey(kKeyboardKeyReturn, "");
    KeyboardHandleKey(kKeyboardKeyText, "z");
    EXPECT_EQ("new", KeyboardGetText());
}

// A hardware keyboard's caret and delete keys act on the input that has the
// focus, as a platform text field's do, so the selection read back is where
// the keys left it.
TEST_F(Keyboard, CaretKeysMoveAndExtendTheInputsSelectionAndDeleteRemovesForwards)
{
    const int kBackspace = 8, kDelete = 127, kUp = 273, kDown = 274, kRight = 275, kLeft = 276, kHome = 278, kEnd = 279;
    const int kShift = 1, kControl = 2;
    struct Key
    {
        int code, modifiers;
    };
    const struct
    {
        const char* text;
        bool multiline;
        std::vector<Key> keys;
        const char* result;
        int location, length;
    } cases[] = {
        {"hellox", false, {{kLeft, 0}}, "hellox", 5, 0},
        {"hellox", false, {{kLeft, 0}, {kDelete, 0}}, "hello", 5, 0},
        {"hellox", false, {{kHome, 0}, {kRight, 0}, {kRight, 0}}, "hellox", 2, 0},
        {"ab", false, {{kLeft, 0}, {kLeft, 0}, {kLeft, 0}, {kRight, 0}, {kRight, 0}, {kRight, 0}}, "ab", 2, 0},
        {"hello", false, {{kLeft, kShift}, {kLeft, kShift}}, "hello", 3, 2},
        {"hello", false, {{kLeft, kShift}, {kLeft, kShift}, {kRight, kShift}}, "hello", 4, 1},
        {"hello", false, {{kHome, 0}, {kRight, kShift}, {kRight, kShift}, {kLeft, 0}}, "hello", 0, 0},
        {"hello", false, {{kLeft, kShift}, {kLeft, kShift}, {kRight, 0}}, "hello", 5, 0},
        {"hello", false, {{kHome, kShift}, {kDelete, 0}}, "", 0, 0},
        {"hello", false, {{kDelete, 0}}, "hello", 5, 0},
        {"hello", false, {{kLeft, 0}, {kBackspace, 0}}, "helo", 3, 0},
        {"hello", false, {{kLeft, kShift}, {kLeft, kShift}, {kBackspace, 0}}, "hel", 3, 0},
        {"one two", false, {{kLeft, kControl}}, "one two", 4, 0},
        {"one two", false, {{kHome, 0}, {kRight, kControl}, {kRight, kControl}}, "one two", 7, 0},
        {"hello", false, {{kUp, 0}}, "hello", 0, 0},
        {"hello", false, {{kHome, 0}, {kDown, 0}}, "hello", 5, 0},
        // "c" + combining acute accent is one character to step over and delete.
        {"ac\xCC\x81", false, {{kLeft, 0}}, "ac\xCC\x81", 1, 0},
        {"ac\xCC\x81", false, {{kHome, 0}, {kRight, 0}, {kDelete, 0}}, "a", 1, 0},
        // Multi-line: home and end keep to the line, up and down keep the column.
        {"abc\nde", true, {{kHome, 0}}, "abc\nde", 4, 0},
        {"abc\nde", true, {{kUp, 0}}, "abc\nde", 2, 0},
        {"abc\nde", true, {{kUp, 0}, {kEnd, 0}, {kDown, 0}}, "abc\nde", 6, 0},
        {"abc\nde", true, {{kUp, 0}, {kUp, 0}}, "abc\nde", 0, 0},
    };
    for (const auto& c : cases)
    {
        Open(0, c.text, c.multiline);
        for (const Key& key : c.keys)
            KeyboardHandleKeyPress(key.code, 0, key.modifiers);
        int32_t location = -1, length = -1;
        KeyboardGetSelection(&location, &length);
        EXPECT_EQ(c.result, KeyboardGetText()) << c.text << " after " << c.keys.size() << " keys";
        EXPECT_EQ(c.location, location) << c.text << " after " << c.keys.size() << " keys";
        EXPECT_EQ(c.length, length) << c.text << " after " << c.keys.size() << " keys";
        KeyboardDeactivate();
    }
}

TEST_F(Keyboard, KeysTheInputDoesNotTakeAndKeysAfterItsEndGoToTheEventQueue)
{
    if (GetGUIEventQueue() == nullptr)
        ExecuteInitializations();
    GUIEventQueue* queue = GetGUIEventQueue();
    ASSERT_NE(nullptr, queue);
    queue->Clear();
    Open(0, "abc");
    KeyboardHandleKeyPress(276, 0, 0);     // left: the input's
    KeyboardHandleKeyPress('c', 'c', 2);   // control-c: the engine's
    ASSERT_EQ(1, queue->Count());
    KeyboardHandleKey(kKeyboardKeyReturn, "");
    KeyboardHandleKeyPress(276, 0, 0);     // no input has the focus now
    EXPECT_EQ(2, queue->Count());
    queue->Clear();
}

TEST_F(Keyboard, TheFilterRefusesEmojiSequencesAndAcceptsTheRest)
{
    const struct { std::u16string text; bool accepted; const char* what; } cases[] = {
        {u"a", true, "a letter"},
        {u"", true, "a deletion"},
        {u"\u4F60\u597D", true, "CJK"},
        {u"e\u0301", true, "a letter with a combining accent"},
        {u"ok \u2764", false, "a heart among letters"},
        {U({u'1', 0x20E3}), false, "a keycap"},
        {U({0xD83D, 0xDE00}), false, "U+1F600, a face"},
        {U({0xD834, 0xDD1E}), false, "U+1D11E, the first block of the range"},
        {U({0xD83E, 0xDDFF}), false, "U+1F9FF, the range's end"},
        {U({0xD83E, 0xDE00}), true, "U+1FA00, past the range"},
        {U({0xD800, 0xDC00}), true, "U+10000"},
        {U({u'a', 0xD83D}), true, "a lone high surrogate at the end"},
        {u"\u00A9", false, "the copyright sign"},
        {u"\u3299", false, "the last listed unit"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.accepted, KeyboardDelegate::ShouldChangeText(c.text)) << c.what;
}

TEST_F(Keyboard, TraitsFollowTheKeyboardType)
{
    const struct { int index; int64_t type; int64_t capitalization; bool hides; } cases[] = {
        {0, 0, 2, true}, {3, 3, 0, true}, {4, 4, 2, false}, {7, 7, 0, true},
        {8, 0, 2, true}, {10, 10, 0, true}, {5, 5, 2, false},
    };
    for (const auto& c : cases)
    {
        KeyboardSetInputHidden(true);
        Open(c.index, "");
        const KeyboardTextInput& field = KeyboardDelegate::Existing()->textField();
        EXPECT_EQ(c.type, field.keyboardType) << c.index;
        EXPECT_EQ(c.capitalization, field.autocapitalizationType) << c.index;
        EXPECT_EQ(0, field.autocorrectionType) << c.index; // autocorrection on
        EXPECT_EQ(c.hides, KeyboardDelegate::Existing()->inputHidden()) << c.index;
        // Hidden input hides the field toolbar and makes Return say Done.
        EXPECT_EQ(c.hides, KeyboardDelegate::Existing()->fieldToolbar().hidden) << c.index;
        EXPECT_EQ(c.hides ? 9 : 0, field.returnKeyType) << c.index;
        KeyboardDeactivate();
    }
}

TEST_F(Keyboard, TheInputSitsAboveTheKeyboardAndLeavesWithIt)
{
    // Single line: the field toolbar is 40 points high right above the
    // keyboard, and the field takes the width less the buttons.
    Open(0, "abc");
    KeyboardDelegate* keyboard = KeyboardDelegate::Existing();
    const double top = 320.0 - std::min(kSystemKeyboardHeight, 160.0);
    EXPECT_DOUBLE_EQ(top - 40.0, keyboard->fieldToolbar().frame.y);
    EXPECT_DOUBLE_EQ(480.0, keyboard->fieldToolbar().frame.width);
    EXPECT_DOUBLE_EQ(480.0 - 174.0, keyboard->textField().view.frame.width);
    EXPECT_DOUBLE_EQ(480.0 - 174.0, keyboard->fieldWidthConstraint());
    const KeyboardRect area = keyboard->queryArea();
    EXPECT_DOUBLE_EQ(top - 40.0, area.y);
    EXPECT_DOUBLE_EQ(320.0 - (top - 40.0), area.height);

    // The keyboard moving off the bottom hides the input and clears the area.
    keyboard->keyboardDidChangeFrame(KeyboardRect{0.0, 320.0, 480.0, 160.0});
    EXPECT_TRUE(keyboard->fieldToolbar().hidden);
    EXPECT_DOUBLE_EQ(0.0, keyboard->queryArea().height);
    KeyboardDeactivate();

    // Multi-line: the text view, 75 points high above 300 dots per inch, else 100.
    Open(0, "long", true);
    const double height = Shell::GetDeviceDPI() > 300.0f ? 75.0 : 100.0;
    EXPECT_DOUBLE_EQ(height, keyboard->textView().view.frame.height);
    EXPECT_DOUBLE_EQ(top - height, keyboard->textView().view.frame.y);
    EXPECT_EQ("long", KeyboardGetText());
    KeyboardDeactivate();

    // Side insets (a notch at the left, a bar at the right): the text view
    // starts right of the left one, and both inputs are narrower by both.
    KeyboardDelegate::SetViewSizeWithoutShellView(480.0, 320.0, 44.0, 20.0);
    Open(0, "long", true);
    EXPECT_DOUBLE_EQ(44.0, keyboard->textView().view.frame.x);
    EXPECT_DOUBLE_EQ(480.0 - 64.0, keyboard->textView().view.frame.width);
    KeyboardDeactivate();
    Open(0, "abc");
    EXPECT_DOUBLE_EQ(480.0, keyboard->fieldToolbar().frame.width);
    EXPECT_DOUBLE_EQ(480.0 - 64.0 - 174.0, keyboard->textField().view.frame.width);
}

TEST_F(Keyboard, ANewRequestWhileActiveHidesTheOldOneFirst)
{
    Open(0, "first");
    KeyboardOpen(0, false, false, true, true, "second", "");
    KeyboardDelegate* keyboard = KeyboardDelegate::Existing();
    EXPECT_TRUE(keyboard->active());
    EXPECT_EQ(0, keyboard->status());
    EXPECT_TRUE(keyboard->textField().secure);
    EXPECT_EQ(1, keyboard->textField().keyboardAppearance);
    EXPECT_EQ(1, keyboard->textField().autocorrectionType);
    EXPECT_EQ("second", KeyboardGetText());
    // Without an instance the queries answer false and zero.
    KeyboardDelegate::Destroy();
    EXPECT_FALSE(KeyboardIsActive());
    EXPECT_FALSE(KeyboardIsDone());
    EXPECT_FALSE(KeyboardExists());
    int32_t location = 5, length = 5;
    KeyboardGetSelection(&location, &length);
    EXPECT_EQ(0, location);
    EXPECT_EQ(0, length);
}

// Scripts reach the keyboard through the engine's keyboard object, which
// calls the shell's table: opening, showing on the main thread, text,
// selection and the ending must all arrive at this keyboard.
TEST_F(Keyboard, TheEngineKeyboardObjectDrivesTheShellKeyboard)
{
    InstallShellInterface();
    {
        KeyboardOnScreen engineKeyboard("abc", 0, true, false, false, false, "");
        SyncPlatformUIState();  // shows the keyboard opened above
        EXPECT_TRUE(IsKeyboardActive());
        EXPECT_TRUE(CanGetKeyboardSelection());
        KeyboardHandleKey(kKeyboardKeyText, "d");
        EXPECT_EQ("abcd", GetKeyboardText());
        int start = -1, length = -1;
        GetKeyboardSelection(start, length);
        EXPECT_EQ(4, start);
        EXPECT_EQ(0, length);
        SetKeyboardText("xy");
        EXPECT_EQ("xy", GetKeyboardText());
        EXPECT_FALSE(IsKeyboardDone());
        KeyboardHandleKey(kKeyboardKeyEscape, "");
        EXPECT_TRUE(IsKeyboardDone());
        EXPECT_TRUE(WasKeyboardCanceled());
        EXPECT_FALSE(IsKeyboardActive());

        KeyboardOnScreen second("", 0, true, false, false, false, "");
        SetKeyboardVisible(true);
        EXPECT_TRUE(IsKeyboardActive());
        SetKeyboardVisible(false);  // losing focus ends the input without cancelling
        EXPECT_FALSE(IsKeyboardActive());
        EXPECT_TRUE(IsKeyboardDone());
        EXPECT_FALSE(WasKeyboardCanceled());
    }
    SetShellInterface(ShellInterface());
}

TEST(KeyboardText, UTF16PairsAndLoneHalvesBecomeUTF8)
{
    struct Case
    {
        std::u16string text;
        std::string utf8;
    };
    const Case cases[] = {
        {u"abc", "abc"},
        {u"\u00e9\u4e2d", "\xc3\xa9\xe4\xb8\xad"},
        // A pair decodes from both halves, wherever it stands.
        {u"\U0001F600", "\xf0\x9f\x98\x80"},
        {u"a\U00010348b", "a\xf0\x90\x8d\x88" "b"},
        // A half without its partner is the replacement character.
        {std::u16string(1, char16_t(0xD800)), "\xef\xbf\xbd"},
        {std::u16string(1, char16_t(0xDC00)) + u"x", "\xef\xbf\xbdx"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.utf8, KeyboardUTF8FromUTF16(c.text));
}

TEST(KeyboardText, OverlongUTF8FormsBecomeTheReplacementCharacter)
{
    struct Case
    {
        const char* utf8;
        std::u16string text;
    };
    const Case cases[] = {
        {"a\xc3\xa9", u"a\u00e9"},
        {"\xc0\x80", u"\ufffd"},         // NUL in two bytes
        {"\xc0\xaf", u"\ufffd"},         // '/' in two bytes
        {"\xe0\x80\xaf", u"\ufffd"},     // '/' in three bytes
        {"\xf0\x80\x80\xaf", u"\ufffd"}, // '/' in four bytes
        {"\xf0\x9f\x98\x80", u"\U0001F600"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, KeyboardUTF16FromUTF8(c.utf8)) << c.utf8;
}
