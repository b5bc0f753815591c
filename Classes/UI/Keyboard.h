#pragma once
// The on-screen keyboard that scripts open to let the player type. One
// delegate serves every request: a single-line field (in a toolbar with Done
// and Cancel) or a multi-line text view, placed just above the keyboard,
// with the requested traits, refusing emoji, and recording how the input
// ended. On Linux the "system keyboard" is a fixed rectangle at the bottom
// of the view and nothing is drawn: the frames are computed and kept, and
// typed text comes from the window's text input (or an input script) as
// replacement strings.
#include <cstddef>
#include <cstdint>
#include <string>

struct KeyboardRect
{
    double x, y, width, height;
};

struct KeyboardParams
{
    const char* text;         // UTF-8 or null
    const char* placeholder;  // UTF-8
    int64_t keyboardType;
    int64_t autocorrectionType;
    int64_t keyboardAppearance;
    bool multiline;
    bool secure;
};

// What the platform's views hold that the delegate reads and sets.
struct KeyboardView
{
    KeyboardRect frame;
    bool hidden;
    bool inSuperview;
    bool firstResponder;
};

struct KeyboardTextInput
{
    KeyboardView view;
    std::u16string text;
    std::string placeholder;
    int64_t keyboardType;
    int64_t autocorrectionType;
    int64_t keyboardAppearance;
    int64_t autocapitalizationType;
    int64_t returnKeyType;
    bool secure;
    size_t selectionStart;  // UTF-16 units
    size_t selectionLength;
    bool selectionMovesStart; // a selection extended backwards moves its start
    double fontSize;
};

enum KeyboardStatus
{
    kKeyboardEditing = 0,
    kKeyboardDone = 1,
    kKeyboardCanceled = 2,
    kKeyboardLostFocus = 3
};

// The system keyboard's height in view points (the fixed bottom rectangle).
const double kSystemKeyboardHeight = 216.0;

class KeyboardDelegate
{
public:
    static void Initialize();
    static KeyboardDelegate* Instance();
    static KeyboardDelegate* Existing(); // null before the first use
    static void StartReorientation();
    static void FinishReorientation();
    // Drops the instance (tests, and the shell's shutdown).
    static void Destroy();
    // The view size and its left and right safe-area insets, in points,
    // used while the shell has no view (tests).
    static void SetViewSizeWithoutShellView(double width, double height, double leftInset = 0.0, double rightInset = 0.0);

    void setKeyboardParams(const KeyboardParams& params);
    void show();
    void hide();
    void textInputDone();
    void textInputCancel();
    void textInputLostFocus();
    bool textFieldShouldReturn();

    // The character filter: false when the replacement holds an emoji.
    static bool ShouldChangeText(const std::u16string& replacement);
    // Typed input as the text views get it: the replacement for the
    // selection (an empty one deletes the character before the caret when
    // nothing is selected); refused when the filter says no. True when the
    // text changed.
    bool ReplaceSelection(const std::u16string& replacement);
    // A hardware key that the input with the focus handles itself, as a
    // platform text field does (engine key code and event modifier bits):
    // the arrows, home and end move the caret (shift extends the selection,
    // control or alt jump words), backspace and delete remove backwards and
    // forwards. False for
    // every other key, or when no input has the focus.
    bool TakeKey(int keyCode, int modifiers);

    // The system keyboard's notifications, with its end frame in view points.
    void keyboardDidShow(const KeyboardRect& end);
    void keyboardDidChangeFrame(const KeyboardRect& end);
    void keyboardWillHide();
    void systemHideKeyboard();
    void positionInput(const KeyboardRect& rect, double x, double y);
    void updateInputHidden();
    void shouldHideInput(bool flag);

    KeyboardRect queryArea() const;
    void querySelection(int32_t& location, int32_t& length) const;
    std::u16string getText() const;
    void setText(const std::u16string& text);

    bool active() const { return _active; }
    int status() const { return _status; }
    bool multiline() const { return _multiline; }
    bool inputHidden() const { return _inputHidden; }
    const KeyboardTextInput& textField() const { return m_TextField; }
    const KeyboardTextInput& textView() const { return m_TextView; }
    const KeyboardView& fieldToolbar() const { return m_FieldToolbar; }
    const KeyboardView& viewToolbar() const { return m_ViewToolbar; }
    const KeyboardView& editView() const;
    const KeyboardTextInput* inputView() const { return m_Input; }
    double fieldWidthConstraint() const { return m_WidthConstraint; }

private:
    KeyboardDelegate();
    void showUI();
    void hideUI();
    void becomeFirstResponder();
    void resignFirstResponder();
    void setTextInputTraits(KeyboardTextInput& input, const KeyboardParams& params, int64_t capitalization);
    KeyboardView& mutableEditView();

    KeyboardTextInput m_TextView;
    KeyboardView m_ViewToolbar;
    double m_WidthConstraint;
    KeyboardTextInput m_TextField;
    KeyboardView m_FieldToolbar;
    KeyboardTextInput* m_Input;  // the input in use
    bool m_EditIsTextView;       // the view above the keyboard: the text view or the field toolbar
    KeyboardRect _area;
    std::u16string initialText;
    int64_t keyboardType;
    bool _multiline;
    bool _inputHidden;
    bool _active;
    int32_t _status;
    bool _rotating;
};

// Traits derived from a keyboard type.
int64_t KeyboardCapitalizationForType(int64_t keyboardType);
bool KeyboardTypeAllowsHiddenInput(int64_t keyboardType);

std::u16string KeyboardUTF16FromUTF8(const char* text);
std::string KeyboardUTF8FromUTF16(const std::u16string& text);

// The engine keyboard object's functions.
void KeyboardOpen(int keyboardTypeIndex, bool autocorrection, bool multiline, bool secure, bool alert, const char* text,
                  const char* placeholder);
void KeyboardActivate();
void KeyboardDeactivate();
void KeyboardSetText(const char* text);
std::string KeyboardGetText();
bool KeyboardIsActive();
bool KeyboardIsDone();
bool KeyboardWasCanceled();
void KeyboardSetInputHidden(bool hidden);
bool KeyboardExists();
void KeyboardGetSelection(int32_t* location, int32_t* length);

// Keys of the window's text input, as the shell delivers them.
enum KeyboardKey
{
    kKeyboardKeyText,       // typed text (UTF-8)
    kKeyboardKeyBackspace,
    kKeyboardKeyReturn,
    kKeyboardKeyEscape
};
void KeyboardHandleKey(KeyboardKey key, const char* text);
// A hardware keyboard's key (engine key code, the character it types or 0,
// the event modifier bits). The on-screen keyboard's input takes its caret
// and delete keys while it has the focus, so that the selection a script
// reads back is the one the keys made; every other key is queued as a
// key-down event for the GUI and the UI's selected control, which read it
// through the GUI event queue.
void KeyboardHandleKeyPress(int keyCode, uint16_t character, int modifiers);
