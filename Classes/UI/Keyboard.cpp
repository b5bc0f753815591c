/*
 * Models an on-screen text keyboard: it holds the edited text and selection, works out where the
 * keyboard and its edit view lie, and reports how editing ended. KeyboardOpen loads the parameters
 * into the text view or the text field, and KeyboardActivate then gives that input the focus and
 * places it. Window keys go through the overlay first or to the delegate, and keys the delegate
 * refuses become engine GUI events. One shared delegate holds the state. Text is kept as UTF-16
 * and converted to and from UTF-8 at the interface, so positions and lengths count UTF-16 units.
 */
#include "Classes/UI/Keyboard.h"
#include "Classes/UI/ShellOverlay.h"

#include "Classes/DeviceSettings.h"
#include "Classes/ShellAssert.h"
#include "Classes/UI/VelmoView.h"
#include "Classes/Velmo/DisplayManager.h"
#include "Classes/Velmo/VelmoAppController.h"
#include "Platform/Shell/ShellInputScript.h"
#include "Platform/Shell/ShellWindow.h"
#include "Runtime/Input/GUIEventQueue.h"
#include "Runtime/Input/TouchInput.h"

#include <algorithm>

namespace
{
// The single delegate. Initialize, or the first call of Instance, creates it and Destroy deletes
// it.
KeyboardDelegate* s_Instance = nullptr;
bool s_HideInputValue = false;
// Set while a change of s_HideInputValue has not yet been applied by updateInputHidden, which
// clears it.
bool s_HideInputPending = false;
// The size and insets used while there is no shell view.
double s_FallbackViewWidth = 0.0;
double s_FallbackViewHeight = 0.0;
double s_FallbackLeftInset = 0.0;
double s_FallbackRightInset = 0.0;

const int64_t kReturnKeyDefault = 0;
const int64_t kReturnKeyDone = 9;

// First code units (or ranges of them) that make a sequence an emoji.
const struct { char16_t first, last; } kEmojiUnits[] = {
    {0x00A9, 0x00A9}, {0x00AE, 0x00AE}, {0x203C, 0x203C}, {0x2049, 0x2049}, {0x2122, 0x2122}, {0x2139, 0x2139},
    {0x2194, 0x2199}, {0x21A9, 0x21AA}, {0x231A, 0x231B}, {0x2328, 0x2328}, {0x23CF, 0x23CF}, {0x23E9, 0x23F3},
    {0x23F8, 0x23FA}, {0x25AA, 0x25AB}, {0x25B6, 0x25B6}, {0x25C0, 0x25C0}, {0x25FB, 0x25FE}, {0x2600, 0x2604},
    {0x260E, 0x260E}, {0x2611, 0x2611}, {0x2614, 0x2615}, {0x2618, 0x2618}, {0x261D, 0x261D}, {0x2620, 0x2620},
    {0x2622, 0x2623}, {0x2626, 0x2626}, {0x262A, 0x262A}, {0x262E, 0x262F}, {0x2638, 0x263A}, {0x2648, 0x2653},
    {0x2660, 0x2660}, {0x2663, 0x2663}, {0x2665, 0x2666}, {0x2668, 0x2668}, {0x267B, 0x267B}, {0x267F, 0x267F},
    {0x2692, 0x2694}, {0x2696, 0x2697}, {0x2699, 0x2699}, {0x269B, 0x269C}, {0x26A0, 0x26A1}, {0x26AA, 0x26AB},
    {0x26B0, 0x26B1}, {0x26BD, 0x26BE}, {0x26C4, 0x26C5}, {0x26C8, 0x26C8}, {0x26CE, 0x26CF}, {0x26D1, 0x26D1},
    {0x26D3, 0x26D4}, {0x26E9, 0x26EA}, {0x26F0, 0x26F5}, {0x26F7, 0x26FA}, {0x26FD, 0x26FD}, {0x2702, 0x2702},
    {0x2705, 0x2705}, {0x2708, 0x270D}, {0x270F, 0x270F}, {0x2712, 0x2712}, {0x2714, 0x2714}, {0x2716, 0x2716},
    {0x271D, 0x271D}, {0x2721, 0x2721}, {0x2728, 0x2728}, {0x2733, 0x2734}, {0x2744, 0x2744}, {0x2747, 0x2747},
    {0x274C, 0x274C}, {0x274E, 0x274E}, {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2763, 0x2764}, {0x2795, 0x2797},
    {0x27A1, 0x27A1}, {0x27B0, 0x27B0}, {0x27BF, 0x27BF}, {0x2934, 0x2935}, {0x2B05, 0x2B07}, {0x2B1B, 0x2B1C},
    {0x2B50, 0x2B50}, {0x2B55, 0x2B55}, {0x3030, 0x3030}, {0x303D, 0x303D}, {0x3297, 0x3297}, {0x3299, 0x3299}};

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Units that join the sequence before them: combining marks, the
// enclosing keycap, variation selectors and the zero-width joiner.
bool Extends(char16_t u)
{
    return (u >= 0x0300 && u <= 0x036F) || (u >= 0x1AB0 && u <= 0x1AFF) || (u >= 0x1DC0 && u <= 0x1DFF) ||
           (u >= 0x20D0 && u <= 0x20FF) || (u >= 0xFE00 && u <= 0xFE0F) || (u >= 0xFE20 && u <= 0xFE2F) || u == 0x200D;
}

// The end of the composed character sequence that starts at 'begin'.
size_t SequenceEnd(const std::u16string& text, size_t begin)
{
    // 'begin' must lie inside the text. The result is greater than 'begin', so loops that step by
    // sequences make progress. For D83D DC68 200D D83D DC69 the first pair ends at 2, the joiner
    // moves the end to 3 and takes the second pair, and the result is 5.
    size_t end = begin + 1;
    if (IsHighSurrogate(text[begin]) && end < text.size() && IsLowSurrogate(text[end]))
        ++end;
    while (end < text.size() && Extends(text[end]))
    {
        const bool joiner = text[end] == 0x200D;
        ++end;
        // A joiner takes the next character (with its surrogate half) too.
        if (joiner && end < text.size())
        {
            if (IsHighSurrogate(text[end]) && end + 1 < text.size() && IsLowSurrogate(text[end + 1]))
                end += 2;
            else
                ++end;
        }
    }
    return end;
}

bool SequenceIsEmoji(const char16_t* units, size_t count)
{
    const char16_t first = units[0];
    if (count > 1 && units[1] == 0x20E3)
        return true; // a keycap
    // The count is tested first because units[1] does not exist for a lone high half at the end of
    // the text.
    if (IsHighSurrogate(first) && count > 1)
    {
        // The sequence's true code point (a pair that is not one gives
        // none in the range).
        const uint32_t codePoint = 0x10000u + (((uint32_t)first - 0xD800u) << 10) + ((uint32_t)units[1] - 0xDC00u);
        // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, which is in the range. A
        // wrong second unit may have made the unsigned sum wrap, so the unit itself is checked
        // too.
        if (IsLowSurrogate(units[1]) && codePoint >= 0x1D000 && codePoint <= 0x1F9FF)
            return true;
    }
    // The first unit decides here, whatever extending units follow it.
    for (const auto& range : kEmojiUnits)
        if (first >= range.first && first <= range.last)
            return true;
    return false;
}

KeyboardRect Union(const KeyboardRect& a, const KeyboardRect& b)
{
    // An empty rectangle is left out; otherwise {0, 0, 0, 0} would stretch the result to the
    // view's origin.
    if (a.width <= 0.0 || a.height <= 0.0)
        return b;
    if (b.width <= 0.0 || b.height <= 0.0)
        return a;
    const double x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const double x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
    return KeyboardRect{x0, y0, x1 - x0, y1 - y0};
}

void InitTextInput(KeyboardTextInput& input, const KeyboardRect& frame, double fontSize)
{
    input.view = KeyboardView{frame, false, false, false};
    input.keyboardType = input.autocorrectionType = input.keyboardAppearance = 0;
    input.autocapitalizationType = 2;
    input.returnKeyType = kReturnKeyDefault;
    input.secure = false;
    input.selectionStart = input.selectionLength = 0;
    input.selectionMovesStart = false;
    input.fontSize = fontSize;
}

// The view the keyboard's text goes in, and its size in points.
void ShellViewSize(double& width, double& height)
{
    // Asked anew on each call, so the layout follows a view that has changed size.
    VelmoView* view = GetShellView();
    width = view != nullptr ? view->boundsWidth() : s_FallbackViewWidth;
    height = view != nullptr ? view->boundsHeight() : s_FallbackViewHeight;
}

void ShellViewSideInsets(double& left, double& right)
{
    VelmoView* view = GetShellView();
    left = view != nullptr ? view->safeAreaInsets().left : s_FallbackLeftInset;
    right = view != nullptr ? view->safeAreaInsets().right : s_FallbackRightInset;
}

// The window's text input follows the keyboard's presence.
void SetWindowTextInput(bool active)
{
    VelmoAppController* app = VelmoAppController::Current();
    if (app != nullptr && app->window() != nullptr)
        app->window()->SetTextInputActive(active);
}
} // namespace

int64_t KeyboardCapitalizationForType(int64_t keyboardType)
{
    return keyboardType == 3 || keyboardType == 7 || keyboardType == 10 ? 0 : 2;
}

bool KeyboardTypeAllowsHiddenInput(int64_t keyboardType)
{
    // The bits set in 0x68F are 0, 1, 2, 3, 7, 9 and 10, so types 4, 5, 6 and 8 are refused. Type
    // 7 gives 0x68F >> 7 = 0xD, whose lowest bit is 1. The range test comes first because shifting
    // by a negative or too large count is undefined.
    return keyboardType >= 0 && keyboardType <= 10 && ((0x68F >> keyboardType) & 1) != 0;
}

std::u16string KeyboardUTF16FromUTF8(const char* text)
{
    std::u16string out;
    if (text == nullptr)
        return out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0)
    {
        uint32_t cp = 0xFFFD;
        int extra = 0;
        // The lead byte's high bits give the number of continuation bytes and its low bits start
        // the code point. A byte that cannot lead a sequence yields one U+FFFD and is skipped.
        if (*p < 0x80) { cp = *p; }
        else if ((*p & 0xE0) == 0xC0) { cp = *p & 0x1F; extra = 1; }
        else if ((*p & 0xF0) == 0xE0) { cp = *p & 0x0F; extra = 2; }
        else if ((*p & 0xF8) == 0xF0) { cp = *p & 0x07; extra = 3; }
        else { ++p; out.push_back(0xFFFD); continue; }
        ++p;
        bool good = true;
        for (int i = 0; i < extra; ++i, ++p)
        {
            // The offending byte is not consumed, so decoding resumes with it. The final NUL fails
            // this test too, which keeps a cut-off sequence from reading past the end of the
            // string.
            if ((*p & 0xC0) != 0x80) { good = false; break; }
            cp = (cp << 6) | (*p & 0x3F);
        }
        // An overlong form (a NUL or a '/' spelled in more bytes than it
        // needs) is refused like any other malformed sequence.
        static const uint32_t kShortest[4] = {0, 0x80, 0x800, 0x10000};
        // C0 80 decodes to 0, below the 0x80 that a two-byte form must reach, and becomes U+FFFD.
        // Surrogate values and values above 0x10FFFF are replaced as well.
        if (!good || cp < kShortest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            cp = 0xFFFD;
        if (cp >= 0x10000)
        {
            // For U+1F600 the remainder is 0xF600: its top ten bits, 0x3D, give D83D and its low
            // ten bits, 0x200, give DE00.
            cp -= 0x10000;
            out.push_back((char16_t)(0xD800 + (cp >> 10)));
            out.push_back((char16_t)(0xDC00 + (cp & 0x3FF)));
        }
        else
            out.push_back((char16_t)cp);
    }
    return out;
}

std::string KeyboardUTF8FromUTF16(const std::u16string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        uint32_t cp = text[i];
        if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]))
        {
            // Both halves are read before the index moves past the pair.
            cp = 0x10000 + (((uint32_t)text[i] - 0xD800) << 10) + ((uint32_t)text[i + 1] - 0xDC00);
            ++i;
        }
        else if (cp >= 0xD800 && cp <= 0xDFFF)
            cp = 0xFFFD; // a lone half
        if (cp < 0x80)
            out.push_back((char)cp);
        else if (cp < 0x800)
        {
            // U+00E9 becomes C3 A9: 0xE9 >> 6 is 3 and 0xE9 & 0x3F is 0x29.
            out.push_back((char)(0xC0 | (cp >> 6)));
            out.push_back((char)(0x80 | (cp & 0x3F)));
        }
        else if (cp < 0x10000)
        {
            out.push_back((char)(0xE0 | (cp >> 12)));
            out.push_back((char)(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back((char)(0x80 | (cp & 0x3F)));
        }
        else
        {
            out.push_back((char)(0xF0 | (cp >> 18)));
            out.push_back((char)(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back((char)(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back((char)(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// ---- the delegate -----------------------------------------------------------

void KeyboardDelegate::Initialize()
{
    // Unlike Instance, this insists on being the creator: an existing delegate, even one made on
    // demand, stops the process.
    if (s_Instance != nullptr)
        ShellAssertionFailure("[KeyboardDelegate Initialize] called after creating keyboard");
    s_Instance = new KeyboardDelegate();
}

KeyboardDelegate* KeyboardDelegate::Instance()
{
    if (s_Instance == nullptr)
        s_Instance = new KeyboardDelegate();
    return s_Instance;
}

KeyboardDelegate* KeyboardDelegate::Existing()
{
    return s_Instance;
}

void KeyboardDelegate::Destroy()
{
    delete s_Instance;
    s_Instance = nullptr;
    // The hide request lives outside the object, so it is reset here to keep it from carrying over
    // to the next delegate.
    s_HideInputValue = s_HideInputPending = false;
}

void KeyboardDelegate::SetViewSizeWithoutShellView(double width, double height, double leftInset, double rightInset)
{
    s_FallbackViewWidth = width;
    s_FallbackViewHeight = height;
    s_FallbackLeftInset = leftInset;
    s_FallbackRightInset = rightInset;
}

void KeyboardDelegate::StartReorientation()
{
    // Set only while the keyboard is active. Until FinishReorientation clears it,
    // systemHideKeyboard returns early and the state survives a hide caused by the rotation.
    if (s_Instance != nullptr && s_Instance->_active)
        s_Instance->_rotating = true;
}

void KeyboardDelegate::FinishReorientation()
{
    if (s_Instance != nullptr)
        s_Instance->_rotating = false;
}

KeyboardDelegate::KeyboardDelegate()
    : m_WidthConstraint(0.0)
    , m_Input(nullptr)
    , m_EditIsTextView(false)
    , _area{0, 0, 0, 0}
    , keyboardType(0)
    , _multiline(false)
    , _inputHidden(false)
    , _active(false)
    , _status(kKeyboardEditing)
    , _rotating(false)
{
    // s_Instance is assigned after the constructor returns, so it is still null when Initialize or
    // Instance builds the first object.
    if (s_Instance != nullptr)
        ShellAssertionFailure("You can have only one instance of KeyboardDelegate");
    InitTextInput(m_TextView, KeyboardRect{0, 480, 480, 30}, 18.0);
    m_TextView.view.hidden = true;
    InitTextInput(m_TextField, KeyboardRect{0, 0, 120, 30}, 20.0);
    // Repeats the field's width; positionInput updates the two together.
    m_WidthConstraint = m_TextField.view.frame.width;
    // Both toolbars hold Done and Cancel; touches on them never reach the game.
    m_ViewToolbar = KeyboardView{KeyboardRect{0, 160, 320, 40}, false, false, false};
    m_FieldToolbar = KeyboardView{KeyboardRect{0, 160, 320, 40}, false, false, false};
    RegisterKeyboardToolbarView(&m_ViewToolbar, 0);
    RegisterKeyboardToolbarView(&m_FieldToolbar, 0);
}

const KeyboardView& KeyboardDelegate::editView() const
{
    // In multi-line mode the text view is itself the view that is placed and hidden. In
    // single-line mode it is the field's toolbar, while the focus flag sits on the text field.
    return m_EditIsTextView ? m_TextView.view : m_FieldToolbar;
}

KeyboardView& KeyboardDelegate::mutableEditView()
{
    return m_EditIsTextView ? m_TextView.view : m_FieldToolbar;
}

void KeyboardDelegate::setTextInputTraits(KeyboardTextInput& input, const KeyboardParams& params, int64_t capitalization)
{
    input.keyboardType = params.keyboardType;
    input.autocorrectionType = params.autocorrectionType;
    input.secure = params.secure;
    input.keyboardAppearance = params.keyboardAppearance;
    input.autocapitalizationType = capitalization;
}

void KeyboardDelegate::setKeyboardParams(const KeyboardParams& params)
{
    // Must run before m_Input and m_EditIsTextView change, because hiding acts on them; afterwards
    // the previous input would keep its focus.
    if (_active)
        hide();
    // Kept apart from the edited text so that getText can return it after a cancel.
    initialText = KeyboardUTF16FromUTF8(params.text);
    _multiline = params.multiline;
    const int64_t capitalization = KeyboardCapitalizationForType(params.keyboardType);
    KeyboardTextInput& input = _multiline ? m_TextView : m_TextField;
    input.text = initialText;
    setTextInputTraits(input, params, capitalization);
    // The caret after the text.
    input.selectionStart = input.text.size();
    input.selectionLength = 0;
    input.selectionMovesStart = false;
    if (!_multiline)
        input.placeholder = params.placeholder != nullptr ? params.placeholder : "";
    m_Input = &input;
    m_EditIsTextView = _multiline;
    keyboardType = params.keyboardType;
    // Reads keyboardType, so it has to follow the assignment above.
    shouldHideInput(s_HideInputValue);
    // Clears the outcome of the previous session. _active is also true from here on, before show
    // has been called.
    _status = kKeyboardEditing;
    _active = true;
}

void KeyboardDelegate::show() { showUI(); }
void KeyboardDelegate::hide() { hideUI(); }

void KeyboardDelegate::showUI()
{
    if (m_Input == nullptr)
        return;
    KeyboardView& edit = mutableEditView();
    // Hidden until it has a position: taking the focus leads through keyboardDidShow and
    // positionInput to updateInputHidden, which sets the final visibility.
    edit.hidden = true;
    edit.inSuperview = true;
    becomeFirstResponder();
}

void KeyboardDelegate::hideUI()
{
    if (m_Input == nullptr)
        return;
    // The focus goes first, because this leads to systemHideKeyboard, which works on the edit view
    // while it is still in place.
    resignFirstResponder();
    KeyboardView& edit = mutableEditView();
    edit.inSuperview = false;
    edit.hidden = true;
}

void KeyboardDelegate::becomeFirstResponder()
{
    if (m_Input->view.firstResponder)
        return;
    m_Input->view.firstResponder = true;
    if (m_EditIsTextView)
        mutableEditView().firstResponder = true;
    SetWindowTextInput(true);
    // The system keyboard comes up at the bottom of the view.
    double width = 0.0, height = 0.0;
    ShellViewSize(width, height);
    // Limits the keyboard to half the view. In a view 320 high it is at most 160 high, so its top
    // edge is at 160 or lower down.
    const double keyboardHeight = std::min(kSystemKeyboardHeight, height * 0.5);
    keyboardDidShow(KeyboardRect{0.0, height - keyboardHeight, width, keyboardHeight});
}

void KeyboardDelegate::resignFirstResponder()
{
    if (!m_Input->view.firstResponder)
        return;
    // Both flags are cleared before keyboardWillHide, because systemHideKeyboard derives _active
    // from the edit view's flag.
    m_Input->view.firstResponder = false;
    m_TextView.view.firstResponder = false;
    SetWindowTextInput(false);
    keyboardWillHide();
}

void KeyboardDelegate::systemHideKeyboard()
{
    if (_rotating)
        return;
    KeyboardView& edit = mutableEditView();
    // After resignFirstResponder this is false. If the keyboard's frame leaves the view while a
    // multi-line text view still has the focus, it is true and the session stays active.
    _active = edit.firstResponder;
    edit.hidden = true;
    _area = KeyboardRect{0, 0, 0, 0};
}

void KeyboardDelegate::shouldHideInput(bool flag)
{
    // A request to hide the input is ignored for types that do not permit it: with type 4 the
    // input stays visible even when the flag is true.
    _inputHidden = flag && KeyboardTypeAllowsHiddenInput(keyboardType);
}

void KeyboardDelegate::updateInputHidden()
{
    // A pending request is applied once. Without one, the _inputHidden chosen earlier stands and
    // is merely written to the views again.
    if (s_HideInputPending)
    {
        shouldHideInput(s_HideInputValue);
        s_HideInputPending = false;
    }
    m_TextField.returnKeyType = _inputHidden ? kReturnKeyDone : kReturnKeyDefault;
    mutableEditView().hidden = _inputHidden;
    if (m_Input != nullptr)
        m_Input->view.hidden = _inputHidden;
}

void KeyboardDelegate::positionInput(const KeyboardRect& rect, double x, double y)
{
    // The input keeps clear of the view's sides outside the safe area.
    double left = 0.0, right = 0.0;
    ShellViewSideInsets(left, right);
    if (_multiline)
    {
        // The text view sits with its bottom edge on the keyboard's top edge. With y = 600 and a
        // density of 326 it is 75 high and starts at 525.
        const double height = Shell::GetDeviceDPI() > 300.0f ? 75.0 : 100.0;
        mutableEditView().frame = KeyboardRect{left, y - height, rect.width - left - right, height};
    }
    else
    {
        // The toolbar spans the full width, and the side insets are taken from the field inside
        // it. With a width of 375 and no insets the field gets 375 - 174 = 201.
        m_FieldToolbar.frame = KeyboardRect{0.0, y - 40.0, rect.width, 40.0};
        const double width = rect.width - left - right - 174.0;
        m_TextField.view.frame.width = width;
        m_WidthConstraint = width;
    }
    // Covers the keyboard alone; queryArea adds the edit view when that is visible.
    _area = KeyboardRect{x, y, rect.width, rect.height};
    updateInputHidden();
}

void KeyboardDelegate::keyboardDidShow(const KeyboardRect& end)
{
    if (m_Input == nullptr)
        return;
    double width = 0.0, height = 0.0;
    ShellViewSize(width, height);
    // The top edge is worked out from the view's height and the keyboard's height, so the keyboard
    // is taken to rest on the view's bottom edge and end.y is not used.
    const double y = height - end.height;
    positionInput(KeyboardRect{end.x, y, end.width, end.height}, end.x, y);
    _active = true;
}

void KeyboardDelegate::keyboardDidChangeFrame(const KeyboardRect& end)
{
    // Set before the test below because systemHideKeyboard may overwrite it.
    _active = true;
    double width = 0.0, height = 0.0;
    ShellViewSize(width, height);
    // A frame that starts at or below the view's bottom edge means that the keyboard has gone: in
    // a view 800 high, y = 800 hides it.
    if (end.y >= height)
    {
        systemHideKeyboard();
        return;
    }
    const double y = height - end.height;
    positionInput(KeyboardRect{end.x, y, end.width, end.height}, end.x, y);
}

void KeyboardDelegate::keyboardWillHide()
{
    systemHideKeyboard();
}

KeyboardRect KeyboardDelegate::queryArea() const
{
    // A keyboard at {0, 600, 400, 200} with a visible toolbar at {0, 560, 400, 40} gives {0, 560,
    // 400, 240}.
    return editView().hidden ? _area : Union(_area, editView().frame);
}

void KeyboardDelegate::querySelection(int32_t& location, int32_t& length) const
{
    location = m_Input != nullptr ? (int32_t)m_Input->selectionStart : 0;
    length = m_Input != nullptr ? (int32_t)m_Input->selectionLength : 0;
}

std::u16string KeyboardDelegate::getText() const
{
    // A cancel brings back the text the session was opened with. After Done or a lost focus the
    // edited text is returned, and before the first session the result is empty.
    if (_status == kKeyboardCanceled || m_Input == nullptr)
        return _status == kKeyboardCanceled ? initialText : std::u16string();
    return m_Input->text;
}

void KeyboardDelegate::setText(const std::u16string& text)
{
    // Picks the input by _multiline and not through m_Input, so it works before a session has been
    // opened. The emoji filter is not applied, and the caret goes behind the new text.
    KeyboardTextInput& input = _multiline ? m_TextView : m_TextField;
    input.text = text;
    input.selectionStart = text.size();
    input.selectionLength = 0;
    input.selectionMovesStart = false;
}

void KeyboardDelegate::textInputDone()
{
    // Changes the status only while editing, so a cancel or a lost focus recorded earlier is kept.
    // The status is set before hide, so it is already final while the views are taken down.
    if (_status == kKeyboardEditing)
        _status = kKeyboardDone;
    hide();
}

void KeyboardDelegate::textInputCancel()
{
    // Unconditional, unlike Done and lost focus: a cancel replaces an outcome that was already
    // recorded.
    _status = kKeyboardCanceled;
    hide();
}

void KeyboardDelegate::textInputLostFocus()
{
    if (_status == kKeyboardEditing)
        _status = kKeyboardLostFocus;
    hide();
}

bool KeyboardDelegate::textFieldShouldReturn()
{
    textInputDone();
    return true;
}

bool KeyboardDelegate::ShouldChangeText(const std::u16string& replacement)
{
    // One emoji sequence refuses the whole replacement; it is not stripped out of it. Empty text
    // passes, which deletion relies on.
    for (size_t begin = 0; begin < replacement.size();)
    {
        const size_t end = SequenceEnd(replacement, begin);
        if (SequenceIsEmoji(replacement.data() + begin, end - begin))
            return false;
        begin = end;
    }
    return true;
}

bool KeyboardDelegate::ReplaceSelection(const std::u16string& replacement)
{
    if (m_Input == nullptr || !m_Input->view.firstResponder || !ShouldChangeText(replacement))
        return false;
    std::u16string& text = m_Input->text;
    // Start and length are clamped to the text, since std::u16string::replace throws for a start
    // beyond the end.
    size_t start = std::min(m_Input->selectionStart, text.size());
    size_t length = std::min(m_Input->selectionLength, text.size() - start);
    if (replacement.empty() && length == 0)
    {
        // Backspace: the composed sequence before the caret.
        if (start == 0)
            return false;
        // Sequences are recognised forwards only, so the scan starts at the text's beginning. For
        // "a" followed by D83D DE00 and the caret at 3, the sequences are 0 to 1 and 1 to 3; the
        // second reaches the caret, and both halves are deleted together.
        size_t sequenceStart = 0;
        for (size_t at = 0; at < start;)
        {
            const size_t end = SequenceEnd(text, at);
            if (end >= start)
            {
                sequenceStart = at;
                break;
            }
            at = end;
        }
        length = start - sequenceStart;
        start = sequenceStart;
    }
    // Deletion, insertion and replacement all end here; a backspace has just widened the range to
    // the sequence it removes.
    text.replace(start, length, replacement);
    m_Input->selectionStart = start + replacement.size();
    m_Input->selectionLength = 0;
    m_Input->selectionMovesStart = false;
    return true;
}

namespace
{

// The start of the composed character sequence that ends at 'end'.
size_t SequenceStartBefore(const std::u16string& text, size_t end)
{
    size_t start = 0;
    for (size_t at = 0; at < end;)
    {
        // Same forward scan as for a backspace. An 'end' inside a sequence gives that sequence's
        // start, so the caret does not stop in the middle of one.
        const size_t next = SequenceEnd(text, at);
        if (next >= end)
            return at;
        start = at = next;
    }
    return start;
}

bool IsSpace(char16_t u) { return u == ' ' || u == '\t' || u == '\n' || u == '\r'; }

size_t WordStartBefore(const std::u16string& text, size_t at)
{
    // Spaces next to the caret are passed first, then the word before them. In "ab cd " from 6 the
    // first loop stops at 5 and the second at 3.
    while (at > 0 && IsSpace(text[at - 1]))
        --at;
    while (at > 0 && !IsSpace(text[at - 1]))
        --at;
    return at;
}

size_t WordEndAfter(const std::u16string& text, size_t at)
{
    // The mirror image: in "ab cd" from 2 it skips the space to 3 and ends behind the word at 5.
    while (at < text.size() && IsSpace(text[at]))
        ++at;
    while (at < text.size() && !IsSpace(text[at]))
        ++at;
    return at;
}

size_t LineStart(const std::u16string& text, size_t at)
{
    while (at > 0 && text[at - 1] != '\n')
        --at;
    return at;
}

size_t LineEnd(const std::u16string& text, size_t at)
{
    // Stops on the newline itself and not behind it, so the result is a caret position in the same
    // line.
    while (at < text.size() && text[at] != '\n')
        ++at;
    return at;
}

// The place in the line above (up) or below at the same column, or the
// text's start or end from its first or last line.
size_t VerticalMove(const std::u16string& text, size_t at, bool up)
{
    const size_t start = LineStart(text, at);
    const size_t column = at - start;
    if (up)
    {
        if (start == 0)
            return 0;
        const size_t above = LineStart(text, start - 1);
        // The upper line's newline is at start - 1, which caps the column. In "ab" over "cdef"
        // with the caret at 7 the column is 4, and the result is min(0 + 4, 2) = 2, the end of
        // "ab".
        return std::min(above + column, start - 1);
    }
    const size_t end = LineEnd(text, at);
    if (end == text.size())
        return end;
    // The next line begins at end + 1, and a shorter line stops the caret at its end.
    return std::min(end + 1 + column, LineEnd(text, end + 1));
}
} // namespace

bool KeyboardDelegate::TakeKey(int keyCode, int modifiers)
{
    // False tells KeyboardHandleKeyPress to give the key to the engine instead.
    if (m_Input == nullptr || !m_Input->view.firstResponder)
        return false;
    std::u16string& text = m_Input->text;
    const size_t start = std::min(m_Input->selectionStart, text.size());
    const size_t end = start + std::min(m_Input->selectionLength, text.size() - start);
    const bool extend = (modifiers & kShellModifierShift) != 0;
    const bool word = (modifiers & (kShellModifierControl | kShellModifierAlt)) != 0;
    // The stored selection has just a start and a length, so this flag records which end moves.
    // For units 2 to 5 with the start moving, the anchor is 5 and the caret 2; Shift+Left then
    // gives start 1 and length 4.
    const bool backwards = m_Input->selectionMovesStart && start != end;
    size_t anchor = backwards ? end : start;
    size_t caret = backwards ? start : end;
    switch (keyCode)
    {
        // Reported as taken even when there was nothing to delete, so the engine does not see the
        // key.
        case kShellKeyCodeBackspace: ReplaceSelection(std::u16string()); return true;
        case kShellKeyCodeDelete:
            // Removes the selection, or else the whole sequence after the caret. At the end of the
            // text nothing changes, but the key still counts as taken.
            if (start != end)
                text.erase(start, end - start);
            else if (start < text.size())
                text.erase(start, SequenceEnd(text, start) - start);
            m_Input->selectionStart = start;
            m_Input->selectionLength = 0;
            m_Input->selectionMovesStart = false;
            return true;
        case kShellKeyCodeLeft:
            // A plain arrow with a selection goes to the selection's edge on that side without
            // moving further; the word modifiers make no difference then.
            if (!extend && start != end)
                caret = start;
            else if (caret > 0)
                caret = word ? WordStartBefore(text, caret) : SequenceStartBefore(text, caret);
            break;
        case kShellKeyCodeRight:
            if (!extend && start != end)
                caret = end;
            else if (caret < text.size())
                caret = word ? WordEndAfter(text, caret) : SequenceEnd(text, caret);
            break;
        // A single-line input has one line, so Home and Up go to the text's start, and End and
        // Down to its end.
        case kShellKeyCodeHome: caret = _multiline ? LineStart(text, caret) : 0; break;
        case kShellKeyCodeEnd: caret = _multiline ? LineEnd(text, caret) : text.size(); break;
        case kShellKeyCodeUp: caret = _multiline ? VerticalMove(text, caret, true) : 0; break;
        case kShellKeyCodeDown: caret = _multiline ? VerticalMove(text, caret, false) : text.size(); break;
        default: return false;
    }
    // Without Shift the anchor follows the caret, which leaves a selection of length zero.
    if (!extend)
        anchor = caret;
    m_Input->selectionStart = std::min(anchor, caret);
    m_Input->selectionLength = std::max(anchor, caret) - m_Input->selectionStart;
    m_Input->selectionMovesStart = caret < anchor;
    return true;
}

// ---- the engine keyboard object's functions ---------------------------------

void KeyboardOpen(int keyboardTypeIndex, bool autocorrection, bool multiline, bool secure, bool alert, const char* text,
                  const char* placeholder)
{
    KeyboardParams params;
    params.text = text;
    params.placeholder = placeholder != nullptr ? placeholder : "";
    // Index 8 is opened as type 0; other indexes pass through unchanged.
    params.keyboardType = keyboardTypeIndex == 8 ? 0 : keyboardTypeIndex;
    params.autocorrectionType = autocorrection ? 0 : 1;
    params.keyboardAppearance = alert ? 1 : 0;
    params.multiline = multiline;
    params.secure = secure;
    // Creates the delegate if needed. The text is converted into the delegate's own strings during
    // the call, so the caller's buffer may go afterwards.
    KeyboardDelegate::Instance()->setKeyboardParams(params);
}

void KeyboardActivate()
{
    if (KeyboardDelegate* keyboard = KeyboardDelegate::Existing())
        keyboard->show();
}

void KeyboardDeactivate()
{
    if (KeyboardDelegate* keyboard = KeyboardDelegate::Existing())
        keyboard->textInputLostFocus();
}

void KeyboardSetText(const char* text)
{
    // Creates the delegate when there is none, as KeyboardGetText does, so KeyboardExists becomes
    // true after either call.
    KeyboardDelegate::Instance()->setText(KeyboardUTF16FromUTF8(text));
}

std::string KeyboardGetText()
{
    return KeyboardUTF8FromUTF16(KeyboardDelegate::Instance()->getText());
}

bool KeyboardIsActive()
{
    KeyboardDelegate* keyboard = KeyboardDelegate::Existing();
    return keyboard != nullptr && keyboard->active();
}

bool KeyboardIsDone()
{
    KeyboardDelegate* keyboard = KeyboardDelegate::Existing();
    // True for a cancel and a lost focus too, since it tests for the end of editing and not for
    // the Done status.
    return keyboard != nullptr && keyboard->status() != kKeyboardEditing;
}

bool KeyboardWasCanceled()
{
    KeyboardDelegate* keyboard = KeyboardDelegate::Existing();
    return keyboard != nullptr && keyboard->status() == kKeyboardCanceled;
}

void KeyboardSetInputHidden(bool hidden)
{
    // An active keyboard takes the change at once. Otherwise the value waits: the next
    // setKeyboardParams reads it, and updateInputHidden clears the pending mark when the input is
    // placed.
    s_HideInputValue = hidden;
    s_HideInputPending = true;
    KeyboardDelegate* keyboard = KeyboardDelegate::Existing();
    if (keyboard != nullptr && keyboard->active())
        keyboard->updateInputHidden();
}

bool KeyboardExists()
{
    return KeyboardDelegate::Existing() != nullptr;
}

void KeyboardGetSelection(int32_t* location, int32_t* length)
{
    // Both stay 0 without a delegate. Either pointer may be null when the caller needs just one of
    // the values.
    int32_t l = 0, n = 0;
    if (KeyboardDelegate* keyboard = KeyboardDelegate::Existing())
        keyboard->querySelection(l, n);
    if (location != nullptr)
        *location = l;
    if (length != nullptr)
        *length = n;
}

void KeyboardHandleKeyPress(int keyCode, uint16_t character, int modifiers)
{
    KeyboardDelegate* keyboard = KeyboardDelegate::Existing();
    // A key that edits or moves in the focused input ends here, so the game does not react to it
    // as well.
    if (keyboard != nullptr && keyboard->TakeKey(keyCode, modifiers))
        return;
    GUIEventQueue* queue = GetGUIEventQueue();
    if (queue == nullptr)
        return;
    InputEventRecord event;
    event.rawType = 4; // key down
    event.keyCode = static_cast<uint16_t>(keyCode);
    event.character = character;
    event.modifiers = modifiers;
    queue->Push(event);
}

void KeyboardHandleKey(KeyboardKey key, const char* text)
{
    // A text field of the overlay that has the keyboard takes the keys first.
    if (Shell::OverlayTakesKey((int)key, text))
        return;
    KeyboardDelegate* keyboard = KeyboardDelegate::Existing();
    // Without a focused input the key is dropped; this path does not forward it to the engine's
    // event queue.
    if (keyboard == nullptr || keyboard->inputView() == nullptr || !keyboard->inputView()->view.firstResponder)
        return;
    switch (key)
    {
        case kKeyboardKeyText: keyboard->ReplaceSelection(KeyboardUTF16FromUTF8(text)); break;
        // Empty text deletes the selection or, without one, the sequence before the caret.
        case kKeyboardKeyBackspace: keyboard->ReplaceSelection(std::u16string()); break;
        // Return finishes the session in multi-line mode too; it does not insert a newline.
        case kKeyboardKeyReturn: keyboard->textFieldShouldReturn(); break;
        case kKeyboardKeyEscape: keyboard->textInputCancel(); break;
    }
}
