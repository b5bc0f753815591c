// The input field's model (settings, content types, validation, the text
// setter and its events), its editing (focus, touch keyboard, key events,
// text operations) and its caret movement and pointer selection.

#include "Managed/VelmoEngine.UI/UI/Controls/InputField.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include "Managed/VelmoEngine.UI/EventSystems/EventData.h"
#include "Managed/VelmoEngine.UI/EventSystems/EventSystem.h"
#include "Managed/VelmoEngine.UI/EventSystems/InputModules.h"
#include "Managed/VelmoEngine.UI/UI/Core/ManagedInterfaces.h"
#include "Managed/VelmoEngine.UI/UI/Core/SetPropertyUtility.h"
#include "Managed/VelmoEngine.UI/UI/Core/StoredFields.h"
#include "Managed/VelmoEngine.UI/UI/Core/Tweens.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/Text.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/IMGUIModule.h"
#include "Managed/VelmoEngine/Input.h"
#include "Managed/VelmoEngine/Mesh.h"
#include "Managed/VelmoEngine/RectTransform.h"
#include "Managed/VelmoEngine/Resources.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Managed/VelmoEngine/UIModule.h"
#include "Managed/VelmoEngine/YieldInstructions.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace UI
{
namespace
{
namespace input_field_local
{
// Uses the engine object's own conversion to bool instead of a bare pointer test. Callers here
// pass pointers that may be null and take false as "nothing to work with", so keep this test where
// a text, canvas, camera or event system is optional.
bool Alive(Object* o) { return Object::op_Implicit(o); }
} // namespace input_field_local

using U16 = std::u16string;

namespace input_field_local
{
// Null becomes an empty string, so callers need no null check before editing. The copy goes by
// length and not up to a terminator, so embedded zero characters survive, and set_text has to
// strip them itself.
U16 Chars(XentraString* s) { return s ? U16(s->GetChars(), static_cast<size_t>(s->GetLength())) : U16(); }
// Makes a new managed string. Edits in this class copy m_Text out with Chars, change the copy and
// store the result of this call, and no existing string object is altered in place.
XentraString* Str(const U16& s) { return xentra_string_new_utf16(s.data(), static_cast<int32_t>(s.size())); }
} // namespace input_field_local
// Counts UTF-16 units, with null as 0. Caret positions, the character limit and the selection ends
// all use this unit, so a character stored as a surrogate pair takes up two positions.
int32_t Length(XentraString* s) { return s ? s->GetLength() : 0; }
bool SameText(XentraString* a, XentraString* b)
{
    // Null equals only null here, not an empty string, although Chars turns both into the same
    // empty copy.
    if (a == nullptr || b == nullptr)
        return a == b;
    return input_field_local::Chars(a) == input_field_local::Chars(b);
}

// Where words end for the word jumps.
const char16_t kWordSeparators[] = u" .,\t\r\n";
// Removed from every assigned text; in single-line fields also the line
// feed and the tab, as typing drops them there.
const char16_t kRemovedFromAll = u'\0';
// A braced array and not a string literal, so the range-for in set_text meets exactly these two
// characters and no terminating zero.
const char16_t kRemovedSingleLine[] = {u'\n', u'\t'};
// Characters an e-mail address may hold beyond letters, digits, '@' and '.'.
const char16_t kEmailSpecialCharacters[] = u"!#$%&'*+-/=?^_`{|}~";
const char* const kSelectAllCommand = "SelectAll";

// The 6 is the length of kWordSeparators without its terminating zero, which keeps U+0000 from
// counting as a separator. Raise it when a separator is added, or the new one is not found.
bool IsSeparator(char16_t c) { return std::char_traits<char16_t>::find(kWordSeparators, 6, c) != nullptr; }

// Plain ASCII ranges, so an accented letter fails here. Alphanumeric and e-mail validation use
// this test, while Name validation asks ICU and accepts such letters.
bool AsciiAlnum(char16_t ch) { return (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || (ch >= u'0' && ch <= u'9'); }

// These must equal what Event::get_keyCode returns, because KeyPressed switches on the raw number.
// A key that is not listed falls through to the handling of its character.
enum KeyCodes : int32_t
{
    kBackspace = 8,
    kReturn = 13,
    kEscape = 27,
    kKeyA = 97,
    kKeyC = 99,
    kKeyV = 118,
    kKeyX = 120,
    kDelete = 127,
    kKeypadEnter = 271,
    kUpArrow = 273,
    kDownArrow = 274,
    kRightArrow = 275,
    kLeftArrow = 276,
    kHome = 278,
    kEnd = 279
};

// Coroutines of the field: each step is one call of the field's step
// operation, then a frame (or the given real-time wait).
class InputFieldCoroutine : public XentraIEnumerator
{
public:
    // The field whose step operation is called and whose coroutine member is cleared when the loop
    // ends. It must be set before the first MoveNext.
    InputField* owner = nullptr;
    // Set for the drag loop and left null for the blink loop. The event object itself is kept, so
    // each step reads the pointer position it holds at that moment.
    EventSystems::PointerEventData* eventData = nullptr;
    // Chooses which of the two loops this object runs. It is set once, before the routine is
    // started.
    bool blink = false;
    // 0 is a fresh routine and negative a finished one. The blink loop goes to 1 after its first
    // step, while the drag loop stays at 0 until it ends.
    int32_t m_State = 0;
    XentraObject* m_Current = nullptr;

    // Returning true asks for another step after whatever m_Current holds, where null means no
    // particular wait. The step that ends a loop clears the owner's coroutine member before it
    // returns false, so the field can start a new routine later.
    bool MoveNext() override
    {
        if (m_State < 0)
            return false;
        if (blink)
        {
            // The first blink step shows the caret without asking BlinkStep, so a newly focused
            // field starts with a visible caret. Focus and rate are first checked on the second
            // step.
            if (m_State == 0)
            {
                owner->m_CaretVisible = true;
                m_State = 1;
                m_Current = nullptr;
                return true;
            }
            if (owner->BlinkStep())
            {
                m_Current = nullptr;
                return true;
            }
            // SetCaretActive starts a routine only while this member is null. Left set, it would
            // keep the caret from blinking the next time the field gets focus.
            owner->m_BlinkCoroutine = nullptr;
        }
        else
        {
            if (owner->DragOutsideStep(eventData))
            {
                auto* wait = xentra_new<WaitForRealtimeSeconds>();
                if (!wait)
                    xentra_raise_out_of_memory();
                // The wait sets how fast a drag beyond the edge extends the selection: 0.1 s gives
                // at most about 10 lines a second in a multi-line field, and 0.05 s at most about
                // 20 characters a second in a single-line one.
                wait->CtorWithSeconds(owner->get_multiLine() ? 0.1f : 0.05f);
                m_Current = wait;
                return true;
            }
            // OnDrag tests this member before it starts a routine, so it has to be null again
            // before the next drag past the edge can scroll.
            owner->m_DragCoroutine = nullptr;
        }
        // Any later MoveNext now returns false at its first test, without touching the owner
        // again.
        m_State = -1;
        m_Current = nullptr;
        return false;
    }
    XentraObject* get_Current() override { return m_Current; }
    void Reset() override { RaiseTweenResetNotSupported(); }
    void Dispose() { m_State = -1; }
};
} // namespace

char16_t InputField::OnValidateInput::Invoke(XentraString* text, int32_t charIndex, char16_t addedChar)
{
    // The string is passed as the reference itself, while the two value types are passed by
    // address. The order must match the delegate's parameters.
    void* args[] = {text, &charIndex, &addedChar};
    XentraException* raised = nullptr;
    XentraObject* boxed = xentra_delegate_invoke(this, args, &raised);
    // An exception thrown by the script's callback arrives through the out parameter and is raised
    // again here, before the result is looked at.
    if (raised)
        xentra_raise_exception(raised);
    // A missing result becomes 0, which the callers of validation read as "drop this character".
    return boxed ? *static_cast<char16_t*>(xentra_object_unbox(boxed)) : u'\0';
}

// The selectable's constructor has run before this one, as for every class.
void InputField::Ctor()
{
    // The text starts out empty and not null. SameText tells the two apart, so assigning an empty
    // string to a new field counts as no change and raises no event.
    m_Text = xentra_string_empty();
    m_TextBeforeEdit = xentra_string_empty();
    m_OnEndEdit = static_cast<SubmitEvent*>(Events::NewInitialized(XentraClassOf<SubmitEvent>::Get()));
    m_OnValueChanged = static_cast<OnChangeEvent*>(Events::NewInitialized(XentraClassOf<OnChangeEvent>::Get()));
    // One event object serves the field's whole life: OnUpdateSelected has PopEvent fill it again
    // for each queued event, so its contents do not last beyond one turn of that loop.
    m_ProcessingEvent = Event::New(0);
    EnforceHorizontalOverflow();
}

// ---- model --------------------------------------------------------------------

void InputField::set_caretBlinkRate(float value)
{
    // A blink routine that is already running reads the new rate at its next step. SetCaretActive
    // covers the other cases: it starts a routine if none runs, or shows a steady caret when the
    // rate is not above 0.
    if (SetPropertyUtility::SetStruct(m_CaretBlinkRate, value) && m_AllowInput)
        SetCaretActive();
}

void InputField::set_caretWidth(int32_t value)
{
    if (SetPropertyUtility::SetStruct(m_CaretWidth, value))
        MarkGeometryAsDirty();
}

void InputField::RegisterTextCallbacks(Text* text, bool add)
{
    // Methods are looked up by name with no parameters, so the three names used below must stay
    // registered in RegisterInputFieldClass. Each call makes a new delegate, so unregistering
    // relies on a match by target and method, not by object identity.
    auto action = [this](const char* method) {
        return static_cast<Graphic::DirtyCallback*>(xentra_delegate_new(XentraClassOf<Events::EventCallback>::Get(), this,
                                                                       XentraClassOf<InputField>::Get()->FindMethod(method, 0)));
    };
    // The two branches must list the same pairs. A callback added but not removed would leave the
    // old text still driving this field's label and caret.
    if (add)
    {
        text->RegisterDirtyVerticesCallback(action("MarkGeometryAsDirty"));
        text->RegisterDirtyVerticesCallback(action("UpdateLabel"));
        text->RegisterDirtyMaterialCallback(action("UpdateCaretMaterial"));
    }
    else
    {
        text->UnregisterDirtyVerticesCallback(action("MarkGeometryAsDirty"));
        text->UnregisterDirtyVerticesCallback(action("UpdateLabel"));
        text->UnregisterDirtyMaterialCallback(action("UpdateCaretMaterial"));
    }
}

// Assigning the text the field already has changes nothing: its callbacks
// stay, or the label and caret would stop following the text's changes.
void InputField::set_textComponent(Text* value)
{
    // Read before SetClass overwrites the member; afterwards the old text could no longer be
    // reached to take its callbacks off.
    Text* previous = m_TextComponent;
    if (!SetPropertyUtility::SetClass(m_TextComponent, value))
        return;
    if (input_field_local::Alive(previous))
        RegisterTextCallbacks(previous, false);
    // Done before the callbacks are attached, so whatever this changes on the new text is not
    // reported back to the field.
    EnforceHorizontalOverflow();
    if (input_field_local::Alive(m_TextComponent))
        RegisterTextCallbacks(m_TextComponent, true);
}

void InputField::set_placeholder(Graphic* value) { SetPropertyUtility::SetClass(m_Placeholder, value); }

// Without a text component the colour it would give is missing: a null
// reference, as a script's use of a missing object raises.
Color InputField::get_caretColor() { return m_CustomCaretColor ? m_CaretColor : Events::NotNull(m_TextComponent)->get_color(); }

void InputField::set_caretColor(Color value)
{
    if (SetPropertyUtility::SetColor(m_CaretColor, value))
        MarkGeometryAsDirty();
}

void InputField::set_customCaretColor(bool value)
{
    if (m_CustomCaretColor == value)
        return;
    m_CustomCaretColor = value;
    MarkGeometryAsDirty();
}

void InputField::set_selectionColor(Color value)
{
    if (SetPropertyUtility::SetColor(m_SelectionColor, value))
        MarkGeometryAsDirty();
}

void InputField::set_characterLimit(int32_t value)
{
    // Negative limits become 0, and 0 means "no limit", since each use tests for a value above 0.
    // Text that is already longer is not cut here; the limit takes hold at the next assignment or
    // edit.
    if (SetPropertyUtility::SetStruct(m_CharacterLimit, std::max(0, value)))
        UpdateLabel();
}

void InputField::set_contentType(ContentType value)
{
    if (SetPropertyUtility::SetStruct(m_ContentType, value))
        EnforceContentType();
}

void InputField::set_lineType(LineType value)
{
    if (!SetPropertyUtility::SetStruct(m_LineType, value))
        return;
    // The Standard and Autocorrected presets leave the line type to the user, so they survive this
    // change. Any other preset fixes it, so a Password field made multi-line turns into Custom and
    // keeps its password input type.
    SetToCustomIfContentTypeIsNot({ContentType::Standard, ContentType::Autocorrected});
    // Needed for the two presets that stay as they are: they do not pass through
    // EnforceContentType, which would otherwise update the overflow.
    EnforceHorizontalOverflow();
}

void InputField::set_inputType(InputType value)
{
    // The new value is stored first and the content type changed afterwards. This keeps the value,
    // because Custom has no preset row to write over it.
    if (SetPropertyUtility::SetStruct(m_InputType, value))
        SetToCustom();
}

void InputField::set_keyboardType(int32_t value)
{
    // Tested before the comparison with the current value, so the warning is logged on each
    // assignment of 8, even when nothing changes.
    if (value == 8)
        Debug::LogWarning("keyboardType 8 (the social keyboard) is not supported by every platform's touch keyboard.", this);
    if (SetPropertyUtility::SetStruct(m_KeyboardType, value))
        SetToCustom();
}

void InputField::set_characterValidation(CharacterValidation value)
{
    if (SetPropertyUtility::SetStruct(m_CharacterValidation, value))
        SetToCustom();
}

void InputField::set_asteriskChar(char16_t value)
{
    if (SetPropertyUtility::SetStruct(m_AsteriskChar, value))
        UpdateLabel();
}

bool InputField::get_shouldHideMobileInput()
{
    // The user's setting counts just for the listed platform values. Everywhere else the answer is
    // true, whatever m_HideMobileInput holds.
    switch (Application::get_platform())
    {
    case 8:
    case 11:
    case 23:
    case 31: return m_HideMobileInput;
    default: return true;
    }
}

// Where this is false, OnSelect does not start editing by itself, and a click or a submit event
// has to ask for it.
bool InputField::get_shouldActivateOnSelect() { return Application::get_platform() != 31; }

// The caret is the moving end of the selection. Text still being composed in an input method is
// not in m_Text yet, so its length is added: a stored 3 with two composing characters reads as 5.
int32_t InputField::get_caretPosition() { return m_CaretSelectPosition + Length(get_compositionString()); }

// Setting both ends to the same place also drops any selection.
void InputField::set_caretPosition(int32_t value)
{
    set_selectionAnchorPosition(value);
    set_selectionFocusPosition(value);
}

int32_t InputField::get_selectionAnchorPosition() { return m_CaretPosition + Length(get_compositionString()); }

void InputField::set_selectionAnchorPosition(int32_t value)
{
    // The getters include the composition's length, so a value read while composing is not a
    // position in m_Text. The public setters therefore ignore writes until the composition is
    // over.
    if (Length(get_compositionString()) != 0)
        return;
    m_CaretPosition = value;
    ClampCaretPosition(m_CaretPosition);
}

int32_t InputField::get_selectionFocusPosition() { return m_CaretSelectPosition + Length(get_compositionString()); }

void InputField::set_selectionFocusPosition(int32_t value)
{
    if (Length(get_compositionString()) != 0)
        return;
    m_CaretSelectPosition = value;
    ClampCaretPosition(m_CaretSelectPosition);
}

int32_t InputField::get_caretPositionInternal() { return m_CaretPosition + Length(get_compositionString()); }

// Unlike the public setters, the internal ones have no composition check, so the editing code can
// move the caret at any time. The getter still adds the composition length, so a value read and
// written back while composing may change the stored position.
void InputField::set_caretPositionInternal(int32_t value)
{
    m_CaretPosition = value;
    ClampCaretPosition(m_CaretPosition);
}

int32_t InputField::get_caretSelectPositionInternal() { return m_CaretSelectPosition + Length(get_compositionString()); }

void InputField::set_caretSelectPositionInternal(int32_t value)
{
    m_CaretSelectPosition = value;
    ClampCaretPosition(m_CaretSelectPosition);
}

// Takes a reference so it can serve either end of the selection. The length itself is a valid
// position, after the last character: in "abc" 3 stays, 4 becomes 3 and -1 becomes 0. It measures
// m_Text, so store the new text before moving the caret.
void InputField::ClampCaretPosition(int32_t& pos)
{
    if (pos < 0)
        pos = 0;
    else if (pos > Length(m_Text))
        pos = Length(m_Text);
}

// Null when there is no current event system or it has no live input module, so callers test the
// result before using it.
EventSystems::BaseInput* InputField::get_input()
{
    EventSystems::EventSystem* current = EventSystems::EventSystem::get_current();
    if (input_field_local::Alive(current) && input_field_local::Alive(current->get_currentInputModule()))
        return current->get_currentInputModule()->get_input();
    return nullptr;
}

XentraString* InputField::get_compositionString()
{
    EventSystems::BaseInput* source = get_input();
    // An input source supplied by the event system takes precedence over the global one, which
    // keeps composition text readable without any event system.
    return source != nullptr ? source->get_compositionString() : Input::get_compositionString();
}

void InputField::EnforceContentType()
{
    // What each preset content type fixes; Custom leaves every setting as the
    // user made it, and the first two keep the line type.
    struct Preset
    {
        bool singleLine;
        InputType input;
        int32_t keyboard;
        CharacterValidation validation;
    };
    // Rows are found by the number of the content type, so their order must follow the enum. Pin,
    // for example, takes the last row: single line, password input, keyboard 4 and integer
    // validation.
    static const Preset kPresets[] = {
        {false, InputType::Standard, 0, CharacterValidation::None},        // Standard
        {false, InputType::AutoCorrect, 0, CharacterValidation::None},     // Autocorrected
        {true, InputType::Standard, 4, CharacterValidation::Integer},      // IntegerNumber
        {true, InputType::Standard, 2, CharacterValidation::Decimal},      // DecimalNumber
        {true, InputType::Standard, 1, CharacterValidation::Alphanumeric}, // Alphanumeric
        {true, InputType::Standard, 6, CharacterValidation::Name},         // Name
        {true, InputType::Standard, 7, CharacterValidation::EmailAddress}, // EmailAddress
        {true, InputType::Password, 0, CharacterValidation::None},         // Password
        {true, InputType::Password, 4, CharacterValidation::Integer},      // Pin
    };
    const auto index = static_cast<size_t>(m_ContentType);
    // Custom lies past the last row and so changes nothing. The cast to an unsigned type sends a
    // negative value past the end as well.
    if (index < std::size(kPresets))
    {
        const Preset& preset = kPresets[index];
        if (preset.singleLine)
            m_LineType = LineType::SingleLine;
        // Written straight to the fields. The public setters would call SetToCustom and throw away
        // the preset that is being applied.
        m_InputType = preset.input;
        m_KeyboardType = preset.keyboard;
        m_CharacterValidation = preset.validation;
    }
    EnforceHorizontalOverflow();
}

void InputField::EnforceHorizontalOverflow()
{
    if (!input_field_local::Alive(m_TextComponent))
        return;
    // Wrapping would break a long single-line text into several lines, so it is allowed in
    // multi-line fields only.
    m_TextComponent->set_horizontalOverflow(get_multiLine() ? HorizontalWrapMode::Wrap : HorizontalWrapMode::Overflow);
}

void InputField::SetToCustom()
{
    if (m_ContentType == ContentType::Custom)
        return;
    // This runs EnforceContentType, which finds no row for Custom and keeps the settings as they
    // are, so the calls end there instead of coming back here.
    set_contentType(ContentType::Custom);
}

void InputField::SetToCustomIfContentTypeIsNot(std::initializer_list<ContentType> allowed)
{
    if (m_ContentType == ContentType::Custom)
        return;
    for (ContentType type : allowed)
        if (m_ContentType == type)
            return;
    SetToCustom();
}

char16_t InputField::ValidateWith(XentraString* text, int32_t pos, char16_t ch)
{
    // A script's callback replaces the built-in validation entirely instead of adding to it.
    // Either may return a different character to store, or 0 to drop the one given.
    if (m_OnValidateInput != nullptr)
        return m_OnValidateInput->Invoke(text, pos, ch);
    return Validate(text, pos, ch);
}

void InputField::set_text(XentraString* value)
{
    // Equal text ends the call before any event, so a value-changed handler that assigns the same
    // text again does not loop. The comparison is with the raw value, before removal of characters
    // and validation.
    if (SameText(m_Text, value))
        return;
    U16 cleaned = input_field_local::Chars(value);
    cleaned.erase(std::remove(cleaned.begin(), cleaned.end(), kRemovedFromAll), cleaned.end());
    if (m_LineType == LineType::SingleLine)
        for (char16_t removed : kRemovedSingleLine)
            cleaned.erase(std::remove(cleaned.begin(), cleaned.end(), removed), cleaned.end());
    if (m_OnValidateInput != nullptr || m_CharacterValidation != CharacterValidation::None)
    {
        // The text is built again from nothing, because validation judges each character against
        // what was accepted before it. In a decimal field "1.2.3" becomes "1.23": the second dot
        // is refused as the text already holds one.
        m_Text = xentra_string_empty();
        // Validation reads the caret when it judges a minus sign. With the caret at the end of the
        // new text, a minus passes only as the first character, so "5-3" becomes "53" in an
        // integer field. The position may lie past m_Text for now and is brought back below.
        m_CaretPosition = m_CaretSelectPosition = static_cast<int32_t>(cleaned.size());
        // The limit counts characters offered, not accepted. With a limit of 3, "1a23" in an
        // integer field offers "1a2" and stores "12".
        const size_t n = m_CharacterLimit > 0 ? std::min(static_cast<size_t>(m_CharacterLimit), cleaned.size()) : cleaned.size();
        U16 built;
        for (size_t i = 0; i < n; ++i)
        {
            const char16_t c = ValidateWith(m_Text, static_cast<int32_t>(built.size()), cleaned[i]);
            if (c != 0)
            {
                built.push_back(c);
                m_Text = input_field_local::Str(built);
            }
        }
    }
    else
    {
        if (m_CharacterLimit > 0 && cleaned.size() > static_cast<size_t>(m_CharacterLimit))
            cleaned.resize(static_cast<size_t>(m_CharacterLimit));
        m_Text = input_field_local::Str(cleaned);
    }
    // An open touch keyboard is given the stored text; otherwise LateUpdate would find a
    // difference and copy the keyboard's old text back.
    if (m_Keyboard != nullptr)
        m_Keyboard->set_text(m_Text);
    // When the anchor is past the new end, the selection collapses there; otherwise just the
    // moving end is pulled back. For a new length of 3, anchor 5 and focus 2 become 3 and 3, while
    // anchor 2 and focus 5 become 2 and 3.
    if (m_CaretPosition > Length(m_Text))
        m_CaretPosition = m_CaretSelectPosition = Length(m_Text);
    else if (m_CaretSelectPosition > Length(m_Text))
        m_CaretSelectPosition = Length(m_Text);
    // Sent after the text and both caret positions agree, since handlers run inside this call and
    // may read or change them.
    SendOnValueChanged();
    UpdateLabel();
}

char16_t InputField::Validate(XentraString* text, int32_t pos, char16_t ch)
{
    // A disabled field checks nothing and lets every character through, so scripts can fill it
    // with text the rules would refuse.
    if (m_CharacterValidation == CharacterValidation::None || !get_enabled())
        return ch;
    const U16 t = input_field_local::Chars(text);
    const int32_t len = static_cast<int32_t>(t.size());
    switch (m_CharacterValidation)
    {
    case CharacterValidation::Integer:
    case CharacterValidation::Decimal:
    {
        // Nothing may go in front of a leading minus: with the caret at 0 in "-5", typing 3 would
        // give "3-5".
        const bool cursorBeforeDash = pos == 0 && len > 0 && t[0] == u'-';
        // The exception is a selection that starts at 0 and covers the minus, in either direction,
        // because Insert deletes it before adding the character. With all of "-5" selected, typing
        // 7 is accepted and leaves "7".
        const bool dashInSelection = len > 0 && t[0] == u'-' &&
                                     ((get_caretPositionInternal() == 0 && get_caretSelectPositionInternal() > 0) ||
                                      (get_caretSelectPositionInternal() == 0 && get_caretPositionInternal() > 0));
        const bool selectionAtStart = get_caretPositionInternal() == 0 || get_caretSelectPositionInternal() == 0;
        if (cursorBeforeDash && !dashInSelection)
            return 0;
        if (ch >= u'0' && ch <= u'9')
            return ch;
        if (ch == u'-' && (pos == 0 || selectionAtStart))
            return ch;
        // The separator is always a dot, whatever the user's language, and it is accepted just
        // while the text has none.
        if (ch == u'.' && m_CharacterValidation == CharacterValidation::Decimal && t.find(u'.') == U16::npos)
            return ch;
        return 0;
    }
    case CharacterValidation::Alphanumeric: return AsciiAlnum(ch) ? ch : 0;
    case CharacterValidation::Name:
    {
        // An insertion point past the end (a composition adds its length)
        // has the text's last character before it.
        const auto neighbourBlocks = [&](int32_t index) {
            const int32_t at = std::clamp(index, 0, len);
            const bool before = at > 0 && (t[static_cast<size_t>(at - 1)] == u' ' || t[static_cast<size_t>(at - 1)] == u'\'');
            const bool after = at < len && (t[static_cast<size_t>(at)] == u' ' || t[static_cast<size_t>(at)] == u'\'');
            return before || after;
        };
        if (u_isalpha(ch))
        {
            // The first letter and a letter after a space become capitals, so typing "ann lee"
            // gives "Ann Lee".
            if (u_islower(ch) && (pos == 0 || (pos > 0 && pos <= len && t[static_cast<size_t>(pos - 1)] == u' ')))
                return static_cast<char16_t>(u_toupper(ch));
            // A capital inside a word is lowered unless it follows a space or an apostrophe:
            // "O'Neil" stays as typed, while "McKay" becomes "Mckay".
            if (u_isupper(ch) && pos > 0 && pos <= len && t[static_cast<size_t>(pos - 1)] != u' ' && t[static_cast<size_t>(pos - 1)] != u'\'')
                return static_cast<char16_t>(u_tolower(ch));
            return ch;
        }
        if (ch == u' ')
            return neighbourBlocks(pos) ? 0 : ch;
        // One apostrophe at most in the whole text, and not next to a space.
        if (ch == u'\'')
            return t.find(u'\'') != U16::npos || neighbourBlocks(pos) ? 0 : ch;
        return 0;
    }
    case CharacterValidation::EmailAddress:
    {
        if (AsciiAlnum(ch))
            return ch;
        if (ch == u'@' && t.find(u'@') == U16::npos)
            return ch;
        if (std::char_traits<char16_t>::find(kEmailSpecialCharacters, std::char_traits<char16_t>::length(kEmailSpecialCharacters), ch))
            return ch;
        if (ch == u'.')
        {
            // An empty text has no character to compare with, and the clamps below would have no
            // valid range.
            if (len == 0)
                return ch;
            // The clamps keep both indexes inside the text. For a dot typed at the end, both land
            // on the last character, so "a." refuses a second dot while "a" accepts the first.
            const char16_t at = t[static_cast<size_t>(std::clamp(pos, 0, len - 1))];
            const char16_t next = t[static_cast<size_t>(std::clamp(pos + 1, 0, len - 1))];
            return at != u'.' && next != u'.' ? ch : 0;
        }
        return 0;
    }
    // None has already returned at the top, so this is reached just for values outside the known
    // kinds, which let no character in.
    default: return 0;
    }
}

void InputField::SendOnValueChanged()
{
    UISystemProfilerApi::AddMarker(xentra_string_new("Input field value"), this);
    // Handlers run before this returns, so callers first bring m_Text and the caret into
    // agreement.
    if (m_OnValueChanged != nullptr)
        m_OnValueChanged->Invoke(get_text());
}

void InputField::SendOnEndEdit()
{
    UISystemProfilerApi::AddMarker(xentra_string_new("Input field end of edit"), this);
    if (m_OnEndEdit != nullptr)
        m_OnEndEdit->Invoke(m_Text);
}

// ---- editing --------------------------------------------------------------------

bool InputField::InPlaceEditing() { return !TouchScreenKeyboard::get_isSupported(); }

void InputField::ActivateInputField()
{
    // Without a live font there is nothing to draw the text or check typed characters with, so the
    // field does not take focus.
    if (!input_field_local::Alive(m_TextComponent) || !input_field_local::Alive(m_TextComponent->get_font()) || !IsActive() ||
        !IsInteractable())
        return;
    // The field may still have focus while its touch keyboard has been hidden. Bringing it back is
    // enough, and it is given the current text again.
    if (get_isFocused() && m_Keyboard != nullptr && !m_Keyboard->get_active())
    {
        m_Keyboard->set_active(true);
        m_Keyboard->set_text(m_Text);
    }
    // This is just a request. LateUpdate does the activation, and it drops the request if the
    // field has focus by then.
    m_ActivateOnNextUpdate = true;
}

void InputField::ActivateInputFieldInternal()
{
    EventSystems::EventSystem* current = EventSystems::EventSystem::get_current();
    if (!input_field_local::Alive(current))
        return;
    // If this selection leads back to OnSelect, that merely sets the activation request again, and
    // LateUpdate ignores it for a field that already has focus.
    if (current->get_currentSelectedGameObject() != get_gameObject())
        current->SetSelectedGameObjectAlone(get_gameObject());
    if (TouchScreenKeyboard::get_isSupported())
    {
        // The setting is made before the keyboard is opened, so that it can apply to this opening.
        if (get_input() != nullptr && get_input()->get_touchSupported())
            TouchScreenKeyboard::set_hideInput(get_shouldHideMobileInput());
        const bool password = m_InputType == InputType::Password;
        m_Keyboard = TouchScreenKeyboard::Open(m_Text, m_KeyboardType, !password && m_InputType == InputType::AutoCorrect, get_multiLine(),
                                               password, false, xentra_string_empty());
        // The touch keyboard starts with the caret after the text and nothing selected, whereas
        // editing in place selects everything through OnFocus.
        MoveTextEnd(false);
    }
    else
    {
        if (get_input() != nullptr)
            get_input()->set_imeCompositionMode(IMECompositionMode::On);
        OnFocus();
    }
    m_AllowInput = true;
    // The text Escape or a cancelled keyboard returns to. It must be taken before the first edit,
    // and DeactivateInputField puts it back if m_WasCanceled is set by then.
    m_TextBeforeEdit = m_Text;
    m_WasCanceled = false;
    SetCaretVisible();
    UpdateLabel();
}

void InputField::DeactivateInputField()
{
    // Several paths end an edit: a finishing key, deselection and the touch keyboard. The first
    // one through clears m_AllowInput before it runs any handler, so the others, and handlers that
    // call back in, stop here and the end-of-edit event is not repeated.
    if (!m_AllowInput)
        return;
    // Lets DoStateTransition follow the real state again instead of holding the highlighted look.
    m_HasDoneFocusTransition = false;
    m_AllowInput = false;
    if (input_field_local::Alive(m_Placeholder))
        m_Placeholder->set_enabled(Length(m_Text) == 0);
    if (input_field_local::Alive(m_TextComponent) && IsInteractable())
    {
        // Goes through set_text so that listeners to value changes also learn of the old text's
        // return, which happens before the end-of-edit event.
        if (m_WasCanceled)
            set_text(m_TextBeforeEdit);
        if (m_Keyboard != nullptr)
        {
            m_Keyboard->set_active(false);
            m_Keyboard = nullptr;
        }
        m_CaretPosition = m_CaretSelectPosition = 0;
        // Sent after a cancel too. m_WasCanceled keeps its value until the next activation, so a
        // handler can ask which way the edit ended.
        SendOnEndEdit();
        if (get_input() != nullptr)
            get_input()->set_imeCompositionMode(IMECompositionMode::Auto);
    }
    MarkGeometryAsDirty();
}

void InputField::OnSelect(EventSystems::BaseEventData* eventData)
{
    Selectable::OnSelect(eventData);
    if (get_shouldActivateOnSelect())
        ActivateInputField();
}

void InputField::OnDeselect(EventSystems::BaseEventData* eventData)
{
    // Editing ends before the base class handles the deselection, so m_HasDoneFocusTransition is
    // already cleared when the base class picks the state to show.
    DeactivateInputField();
    Selectable::OnDeselect(eventData);
}

void InputField::OnSubmit(EventSystems::BaseEventData*)
{
    if (!IsActive() || !IsInteractable())
        return;
    if (!get_isFocused())
        m_ActivateOnNextUpdate = true;
}

void InputField::OnPointerClick(EventSystems::PointerEventData* eventData)
{
    if (eventData->button != EventSystems::InputButton::Left)
        return;
    ActivateInputField();
}

void InputField::DoStateTransition(SelectionState state, bool instant)
{
    // The first press shows as pressed and sets the flag. From then on each requested state is
    // shown as highlighted, so the field keeps that look while being edited, even when the pointer
    // leaves it.
    if (m_HasDoneFocusTransition)
        state = SelectionState::Highlighted;
    else if (state == SelectionState::Pressed)
        m_HasDoneFocusTransition = true;
    Selectable::DoStateTransition(state, instant);
}

void InputField::UpdateCaretFromKeyboard()
{
    const RangeInt selection = m_Keyboard->get_selection();
    const int32_t start = selection.start;
    // The keyboard gives a start and a length, the field keeps two ends: start 2 with length 3
    // becomes anchor 2 and focus 5.
    const int32_t end = selection.start + selection.length;
    bool changed = false;
    if (get_caretPositionInternal() != start)
    {
        changed = true;
        set_caretPositionInternal(start);
    }
    if (get_caretSelectPositionInternal() != end)
    {
        changed = true;
        set_caretSelectPositionInternal(end);
    }
    if (changed)
    {
        // Restarting the blink period puts the caret in its visible half, so it can be seen right
        // after it moves.
        m_BlinkStartTime = Time::get_unscaledTime();
        UpdateLabel();
    }
}

void InputField::LateUpdate()
{
    if (m_ActivateOnNextUpdate)
    {
        m_ActivateOnNextUpdate = false;
        if (!get_isFocused())
        {
            ActivateInputFieldInternal();
            // The newly opened keyboard is first read in the next frame.
            return;
        }
    }
    // When editing in place, typing arrives as key events in OnUpdateSelected. The rest of this
    // method serves the touch keyboard.
    if (InPlaceEditing() || !get_isFocused())
        return;
    SyncCaretRectWithText();
    // Focus without a keyboard has no source of input left on this path, so the edit is ended.
    if (m_Keyboard == nullptr)
    {
        OnDeselect(nullptr);
        return;
    }
    if (m_Keyboard->get_done())
    {
        if (!m_ReadOnly)
            set_text(m_Keyboard->get_text());
        // Must be set before OnDeselect, which ends the edit and looks at this flag to decide
        // whether to restore the earlier text.
        if (m_Keyboard->get_wasCanceled())
            m_WasCanceled = true;
        OnDeselect(nullptr);
        return;
    }
    XentraString* val = m_Keyboard->get_text();
    if (!SameText(m_Text, val))
    {
        // A read-only field puts its own text back into the keyboard, so whatever was typed there
        // disappears.
        if (m_ReadOnly)
            m_Keyboard->set_text(m_Text);
        else
        {
            const U16 typed = input_field_local::Chars(val);
            U16 built;
            // Everything typed is checked again from the start, because each character is judged
            // against the text accepted before it.
            m_Text = xentra_string_empty();
            for (char16_t c : typed)
            {
                // Both codes are turned into the line feed that the checks below look for, as
                // KeyPressed does for typed keys.
                if (c == u'\r' || c == 3)
                    c = u'\n';
                if (m_OnValidateInput != nullptr)
                    c = m_OnValidateInput->Invoke(m_Text, Length(m_Text), c);
                else if (m_CharacterValidation != CharacterValidation::None)
                    c = Validate(m_Text, Length(m_Text), c);
                // Tested after validation, so it sees the character the validator returned. Text
                // before the line break is kept and the rest dropped: "ab", a line break and "cd"
                // end the edit with "ab".
                if (m_LineType == LineType::MultiLineSubmit && c == u'\n')
                {
                    m_Keyboard->set_text(m_Text);
                    OnDeselect(nullptr);
                    return;
                }
                if (c != 0)
                {
                    built.push_back(c);
                    m_Text = input_field_local::Str(built);
                }
            }
            // Cut after the loop, so here the limit counts accepted characters and not typed ones.
            if (m_CharacterLimit > 0 && built.size() > static_cast<size_t>(m_CharacterLimit))
            {
                built.resize(static_cast<size_t>(m_CharacterLimit));
                m_Text = input_field_local::Str(built);
            }
            // A keyboard that cannot report its selection gives no caret position, so the caret
            // goes to the end of the text.
            if (TouchScreenKeyboard::get_canGetSelection())
                UpdateCaretFromKeyboard();
            else
                m_CaretPosition = m_CaretSelectPosition = Length(m_Text);
            // Hands the filtered text back. Without it the keyboard would still differ from the
            // field in the next frame, and the whole pass with its event would repeat.
            if (!SameText(m_Text, val))
                m_Keyboard->set_text(m_Text);
            SendOnValueChanged();
            UpdateLabel();
        }
    }
    else if (TouchScreenKeyboard::get_canGetSelection())
        UpdateCaretFromKeyboard();
    // A value-changed handler may have ended the edit and so cleared the keyboard, hence the new
    // null test before it is used.
    if (m_Keyboard != nullptr && m_Keyboard->get_done())
    {
        if (m_Keyboard->get_wasCanceled())
            m_WasCanceled = true;
        OnDeselect(nullptr);
    }
}

void InputField::OnUpdateSelected(EventSystems::BaseEventData* eventData)
{
    if (!get_isFocused())
        return;
    bool consumedEvent = false;
    // Takes all waiting events in one call, so several keys pressed within a frame are handled in
    // order. A finishing key leaves the loop, and later events stay in the queue.
    while (Event::PopEvent(m_ProcessingEvent))
    {
        if (m_ProcessingEvent->get_rawType() == 4)
        {
            consumedEvent = true;
            if (KeyPressed(m_ProcessingEvent) == EditState::Finish)
            {
                DeactivateInputField();
                break;
            }
        }
        const int32_t type = m_ProcessingEvent->get_type();
        if ((type == 13 || type == 14) && xentra_string_equal_utf8(m_ProcessingEvent->get_commandName(), kSelectAllCommand))
        {
            SelectAll();
            consumedEvent = true;
        }
    }
    if (consumedEvent)
    {
        // An open touch keyboard's text is copied into the field every
        // frame, which would undo a key's edit: the keyboard takes it.
        if (m_Keyboard != nullptr && !InPlaceEditing() && !SameText(m_Keyboard->get_text(), m_Text))
            m_Keyboard->set_text(m_Text);
        // Many key operations only change the text or the caret, so the label is refreshed here
        // once for the whole batch.
        UpdateLabel();
    }
    eventData->Use();
}

InputField::EditState InputField::KeyPressed(Event* evt)
{
    const int32_t currentEventModifiers = evt->get_modifiers();
    const bool isMac = SystemInfo::get_operatingSystemFamily() == 1;
    // The shortcut modifier is bit 8 when isMac holds and bit 2 otherwise. Elsewhere than on a
    // Mac, modifiers of 3 set both ctrl and shift, so ctrlOnly is false and the letter cases below
    // do not act as shortcuts.
    const bool ctrl = isMac ? (currentEventModifiers & 8) != 0 : (currentEventModifiers & 2) != 0;
    const bool shift = (currentEventModifiers & 1) != 0;
    const bool alt = (currentEventModifiers & 4) != 0;
    const bool ctrlOnly = ctrl && !alt && !shift;
    switch (static_cast<int32_t>(evt->get_keyCode()))
    {
    case kBackspace: Backspace(); return EditState::Continue;
    case kDelete: DeleteForward(); return EditState::Continue;
    case kHome: MoveTextStart(shift); return EditState::Continue;
    case kEnd: MoveTextEnd(shift); return EditState::Continue;
    // Without the shortcut modifier alone, the letter cases leave the switch and the key is typed
    // as an ordinary character below.
    case kKeyA:
        if (ctrlOnly)
        {
            SelectAll();
            return EditState::Continue;
        }
        break;
    case kKeyC:
        if (ctrlOnly)
        {
            // A password field puts an empty string on the clipboard, which also replaces what was
            // there, so the hidden text cannot be pasted elsewhere.
            set_clipboard(m_InputType != InputType::Password ? GetSelectedString() : xentra_string_empty());
            return EditState::Continue;
        }
        break;
    case kKeyV:
        if (ctrlOnly)
        {
            Append(get_clipboard());
            return EditState::Continue;
        }
        break;
    case kKeyX:
        if (ctrlOnly)
        {
            // Copied before Delete, since the selection is gone afterwards. Delete raises no event
            // of its own, so the change is announced here.
            set_clipboard(m_InputType != InputType::Password ? GetSelectedString() : xentra_string_empty());
            Delete();
            SendOnValueChanged();
            UpdateLabel();
            return EditState::Continue;
        }
        break;
    case kLeftArrow: MoveLeft(shift, ctrl); return EditState::Continue;
    case kRightArrow: MoveRight(shift, ctrl); return EditState::Continue;
    case kUpArrow: MoveUp(shift, true); return EditState::Continue;
    case kDownArrow: MoveDown(shift, true); return EditState::Continue;
    case kReturn:
    case kKeypadEnter:
        // In a MultiLineNewline field the key goes on to the character code below and inserts a
        // line break. In the other two line types it ends the edit.
        if (m_LineType != LineType::MultiLineNewline)
            return EditState::Finish;
        break;
    // Only the flag is set here. DeactivateInputField restores the earlier text when
    // OnUpdateSelected acts on the Finish result.
    case kEscape: m_WasCanceled = true; return EditState::Finish;
    default: break;
    }
    char16_t c = evt->get_character();
    if (!get_multiLine() && (c == u'\t' || c == u'\r' || c == u'\n'))
        return EditState::Continue;
    if (c == u'\r' || c == 3)
        c = u'\n';
    if (IsValidChar(c))
        AppendChar(c);
    // The event carries no character, but an input method has pending text, so the label is
    // refreshed to keep up with it.
    if (c == 0 && Length(get_compositionString()) > 0)
        UpdateLabel();
    return EditState::Continue;
}

// A text or font taken away while the field has focus is a missing object
// to a script: a null reference for the event dispatch to log.
bool InputField::IsValidChar(char16_t c)
{
    if (c == 127)
        return false;
    // Accepted without asking the font, since a tab or line break is layout and needs no glyph.
    if (c == u'\t' || c == u'\n')
        return true;
    return Events::NotNull(Events::NotNull(m_TextComponent)->get_font())->HasCharacter(c);
}

XentraString* InputField::get_clipboard() { return GUIUtility::get_systemCopyBuffer(); }
void InputField::set_clipboard(XentraString* value) { GUIUtility::set_systemCopyBuffer(value); }

void InputField::Append(XentraString* input)
{
    if (m_ReadOnly || !InPlaceEditing())
        return;
    // Null input gives no characters. Control characters below the space are skipped, except tab
    // and the line breaks. Each character is validated and inserted singly, so pasting "abc" into
    // an unrestricted field raises the value-changed event three times.
    for (char16_t c : input_field_local::Chars(input))
        if (c >= u' ' || c == u'\t' || c == u'\r' || c == u'\n')
            AppendChar(c);
}

void InputField::AppendChar(char16_t input)
{
    if (m_ReadOnly || Length(m_Text) >= kMaxTextLength || !InPlaceEditing())
        return;
    // The lower end of the selection is where the character will stand once Insert has removed the
    // selected text. The validator still sees the text with the selection in it, which is why
    // Validate has to check whether a minus is selected.
    const int32_t insertionPoint = std::min(get_selectionFocusPosition(), get_selectionAnchorPosition());
    if (m_OnValidateInput != nullptr)
        input = m_OnValidateInput->Invoke(get_text(), insertionPoint, input);
    else if (m_CharacterValidation != CharacterValidation::None)
        input = Validate(get_text(), insertionPoint, input);
    if (input == 0)
        return;
    Insert(input);
}

void InputField::Insert(char16_t c)
{
    if (m_ReadOnly)
        return;
    // The selection goes first, so a full field can still have part of its text replaced: with a
    // limit of 3 and "b" selected in "abc", typing x leaves "ac", which has room, and gives "axc".
    Delete();
    if (m_CharacterLimit > 0 && Length(m_Text) >= m_CharacterLimit)
        return;
    U16 t = input_field_local::Chars(m_Text);
    t.insert(static_cast<size_t>(std::clamp(m_CaretPosition, 0, static_cast<int32_t>(t.size()))), 1, c);
    // Stored before the caret moves, because the setters clamp to the length of m_Text and would
    // hold a caret at the old end.
    m_Text = input_field_local::Str(t);
    const int32_t next = get_caretPositionInternal() + 1;
    set_caretPositionInternal(next);
    set_caretSelectPositionInternal(next);
    SendOnValueChanged();
}

// The internal positions add the composition string's length: clamped to
// the text, or they index past its end.
void InputField::Delete()
{
    if (m_ReadOnly || !get_hasTextSelection())
        return;
    U16 t = input_field_local::Chars(m_Text);
    const int32_t len = static_cast<int32_t>(t.size());
    const int32_t anchor = std::clamp(get_caretPositionInternal(), 0, len);
    const int32_t focus = std::clamp(get_caretSelectPositionInternal(), 0, len);
    // Removes the range from the lower end up to the higher one, then moves the higher end down so
    // both meet. In "abcd" with anchor 1 and focus 3, "bc" goes and the focus becomes 1. No event
    // is sent; the callers do that.
    if (anchor < focus)
    {
        t.erase(static_cast<size_t>(anchor), static_cast<size_t>(focus - anchor));
        m_Text = input_field_local::Str(t);
        set_caretSelectPositionInternal(anchor);
    }
    else
    {
        t.erase(static_cast<size_t>(focus), static_cast<size_t>(anchor - focus));
        m_Text = input_field_local::Str(t);
        set_caretPositionInternal(focus);
    }
}

void InputField::Backspace()
{
    if (m_ReadOnly)
        return;
    if (get_hasTextSelection())
        Delete();
    else
    {
        U16 t = input_field_local::Chars(m_Text);
        const int32_t at = std::clamp(get_caretPositionInternal(), 0, static_cast<int32_t>(t.size()));
        // At the start of the text there is nothing to remove, and returning here avoids an event
        // for a change that did not happen.
        if (at <= 0)
            return;
        // Removes the unit before the caret, and both ends then step back by one: in "abc" with
        // the caret at 2, "ac" remains with the caret at 1.
        t.erase(static_cast<size_t>(at - 1), 1);
        m_Text = input_field_local::Str(t);
        set_caretSelectPositionInternal(at - 1);
        set_caretPositionInternal(at - 1);
    }
    SendOnValueChanged();
    UpdateLabel();
}

void InputField::DeleteForward()
{
    if (m_ReadOnly)
        return;
    if (get_hasTextSelection())
        Delete();
    else
    {
        U16 t = input_field_local::Chars(m_Text);
        const int32_t at = get_caretPositionInternal();
        if (at < 0 || at >= static_cast<int32_t>(t.size()))
            return;
        // Removes the unit after the caret, so the caret keeps its position and only the text
        // behind it moves up.
        t.erase(static_cast<size_t>(at), 1);
        m_Text = input_field_local::Str(t);
    }
    SendOnValueChanged();
    UpdateLabel();
}

XentraString* InputField::GetSelectedString()
{
    if (!get_hasTextSelection())
        return xentra_string_empty();
    const U16 t = input_field_local::Chars(m_Text);
    const int32_t len = static_cast<int32_t>(t.size());
    const int32_t a = std::clamp(get_caretPositionInternal(), 0, len);
    const int32_t b = std::clamp(get_caretSelectPositionInternal(), 0, len);
    // The selection may have been made in either direction: in "hello", anchor 4 and focus 1 give
    // start 1 and length 3, which is "ell".
    const int32_t start = std::min(a, b);
    return input_field_local::Str(t.substr(static_cast<size_t>(start), static_cast<size_t>(std::max(a, b) - start)));
}

void InputField::OnFocus() { SelectAll(); }

void InputField::SelectAll()
{
    // The anchor is put at the end and the moving end at 0, so a following move with shift starts
    // from the beginning of the text.
    set_caretPositionInternal(Length(m_Text));
    set_caretSelectPositionInternal(0);
}

// ---- caret and pointer ----------------------------------------------------------

void InputField::MoveTextStart(bool shift)
{
    // With shift the anchor stays where it is and only the moving end jumps, which extends or
    // shrinks the selection.
    if (shift)
        set_caretSelectPositionInternal(0);
    else
    {
        set_caretPositionInternal(0);
        set_caretSelectPositionInternal(get_caretPositionInternal());
    }
    UpdateLabel();
}

void InputField::MoveTextEnd(bool shift)
{
    const int32_t position = Length(m_Text);
    if (shift)
        set_caretSelectPositionInternal(position);
    else
    {
        set_caretPositionInternal(position);
        set_caretSelectPositionInternal(get_caretPositionInternal());
    }
    UpdateLabel();
}

void InputField::MoveLeft(bool shift, bool ctrl)
{
    // Without shift, a selection is just collapsed to its left end, with no further step: with 1
    // to 4 selected, the caret goes to 1.
    if (get_hasTextSelection() && !shift)
    {
        const int32_t p = std::min(get_caretPositionInternal(), get_caretSelectPositionInternal());
        set_caretSelectPositionInternal(p);
        set_caretPositionInternal(p);
        return;
    }
    // At the start this gives -1, which the setters clamp to 0. The label is not refreshed here;
    // the key loop and the drag step do that after the move.
    const int32_t position = ctrl ? FindPrevWordBegin() : get_caretSelectPositionInternal() - 1;
    if (!shift)
        set_caretPositionInternal(position);
    set_caretSelectPositionInternal(position);
}

void InputField::MoveRight(bool shift, bool ctrl)
{
    // The counterpart of MoveLeft: the selection collapses to its right end, so with 1 to 4
    // selected the caret goes to 4.
    if (get_hasTextSelection() && !shift)
    {
        const int32_t p = std::max(get_caretPositionInternal(), get_caretSelectPositionInternal());
        set_caretSelectPositionInternal(p);
        set_caretPositionInternal(p);
        return;
    }
    const int32_t position = ctrl ? FindNextWordBegin() : get_caretSelectPositionInternal() + 1;
    if (!shift)
        set_caretPositionInternal(position);
    set_caretSelectPositionInternal(position);
}

int32_t InputField::FindNextWordBegin()
{
    const U16 t = input_field_local::Chars(m_Text);
    const int32_t len = static_cast<int32_t>(t.size());
    if (get_caretSelectPositionInternal() + 1 >= len)
        return len;
    // The search starts one past the caret and the result is the position just after the
    // separator. In "one two" from 0, the space at 3 gives 4.
    for (int32_t i = std::max(0, get_caretSelectPositionInternal() + 1); i < len; ++i)
        if (IsSeparator(t[static_cast<size_t>(i)]))
            return i + 1;
    return len;
}

int32_t InputField::FindPrevWordBegin()
{
    if (get_caretSelectPositionInternal() - 2 < 0)
        return 0;
    const U16 t = input_field_local::Chars(m_Text);
    // Starting two back skips a separator right before the caret, so a caret already at a word's
    // start moves to the word before. In "one two", 7 leads to 4 and 4 leads to 0. The upper bound
    // matters while a composition puts the caret past the text.
    for (int32_t i = std::min(get_caretSelectPositionInternal() - 2, static_cast<int32_t>(t.size()) - 1); i >= 0; --i)
        if (IsSeparator(t[static_cast<size_t>(i)]))
            return i + 1;
    return 0;
}

void InputField::MoveUp(bool shift, bool goToFirstChar)
{
    // Here the collapse does not end the call as it does in MoveLeft: the line move then starts
    // from the selection's lower end.
    if (get_hasTextSelection() && !shift)
    {
        const int32_t p = std::min(get_caretPositionInternal(), get_caretSelectPositionInternal());
        set_caretSelectPositionInternal(p);
        set_caretPositionInternal(p);
    }
    // With one line there is no line above, so the caret goes to the start of the text. MoveDown
    // goes to its end in the same way.
    const int32_t position = get_multiLine() ? LineUpCharacterPosition(get_caretSelectPositionInternal(), goToFirstChar) : 0;
    if (!shift)
        set_caretPositionInternal(position);
    set_caretSelectPositionInternal(position);
}

void InputField::MoveDown(bool shift, bool goToLastChar)
{
    if (get_hasTextSelection() && !shift)
    {
        const int32_t p = std::max(get_caretPositionInternal(), get_caretSelectPositionInternal());
        set_caretSelectPositionInternal(p);
        set_caretPositionInternal(p);
    }
    const int32_t position = get_multiLine() ? LineDownCharacterPosition(get_caretSelectPositionInternal(), goToLastChar) : Length(m_Text);
    set_caretSelectPositionInternal(position);
    if (!shift)
        set_caretPositionInternal(position);
}

int32_t InputField::LineUpCharacterPosition(int32_t originalPos, bool goToFirstChar)
{
    TextGenerator* gen = get_cachedInputTextGenerator();
    XentraListRef<UICharInfo> chars = gen->get_characterList();
    if (originalPos >= chars.Count())
        return 0;
    const UICharInfo origin = chars.At(originalPos);
    const int32_t originLine = DetermineCharacterLine(originalPos, gen);
    if (originLine <= 0)
        return goToFirstChar ? 0 : originalPos;
    XentraListRef<UILineInfo> lines = gen->get_lineList();
    // The last position of the line above is one before the first character of the current line.
    // With lines starting at 0 and 6, that is 5.
    const int32_t endCharIdx = lines.At(originLine).firstCharIndex - 1;
    // Takes the first character at or to the right of the caret's horizontal position, so the
    // caret keeps its column by sight and not by character count. A shorter line above ends the
    // search at its last position.
    for (int32_t i = lines.At(originLine - 1).firstCharIndex; i < endCharIdx && i < chars.Count(); ++i)
        if (chars.At(i).cursorPosition.x >= origin.cursorPosition.x)
            return i;
    return endCharIdx;
}

int32_t InputField::LineDownCharacterPosition(int32_t originalPos, bool goToLastChar)
{
    TextGenerator* gen = get_cachedInputTextGenerator();
    // Past the generated characters there is no position to compare with, so the caret goes to the
    // end of the text.
    if (originalPos >= gen->get_visibleCharacterCount())
        return Length(m_Text);
    XentraListRef<UICharInfo> chars = gen->get_characterList();
    const UICharInfo origin = chars.At(originalPos);
    const int32_t originLine = DetermineCharacterLine(originalPos, gen);
    XentraListRef<UILineInfo> lines = gen->get_lineList();
    if (originLine + 1 >= lines.Count())
        return goToLastChar ? Length(m_Text) : originalPos;
    const int32_t endCharIdx = GetLineEndPosition(gen, originLine + 1);
    for (int32_t i = lines.At(originLine + 1).firstCharIndex; i < endCharIdx && i < chars.Count(); ++i)
        if (chars.At(i).cursorPosition.x >= origin.cursorPosition.x)
            return i;
    return endCharIdx;
}

int32_t InputField::DetermineCharacterLine(int32_t charPos, TextGenerator* generator)
{
    XentraListRef<UILineInfo> lines = generator->get_lineList();
    for (int32_t i = 0; i < lines.Count() - 1; ++i)
        if (lines.At(i + 1).firstCharIndex > charPos)
            return i;
    return lines.Count() - 1;
}

int32_t InputField::GetLineStartPosition(TextGenerator* gen, int32_t line)
{
    XentraListRef<UILineInfo> lines = gen->get_lineList();
    // Any line number is accepted and moved into range, but the list must hold at least one line.
    line = std::clamp(line, 0, lines.Count() - 1);
    return lines.At(line).firstCharIndex;
}

int32_t InputField::GetLineEndPosition(TextGenerator* gen, int32_t line)
{
    line = std::max(line, 0);
    XentraListRef<UILineInfo> lines = gen->get_lineList();
    // For all but the last line the end is one before the next line's first character. The last
    // line ends at the visible character count.
    if (line + 1 < lines.Count())
        return lines.At(line + 1).firstCharIndex - 1;
    return gen->get_visibleCharacterCount();
}

// The result may lie outside the list: -1 above the first line and the line count below the last
// one. GetCharacterIndexFromPosition turns these into the start and end of the text.
int32_t InputField::GetUnclampedCharacterLineFromPosition(Vector2 pos, TextGenerator* generator)
{
    if (!get_multiLine())
        return 0;
    const float y = pos.y * m_TextComponent->get_pixelsPerUnit();
    float lastBottomY = 0;
    XentraListRef<UILineInfo> lines = generator->get_lineList();
    for (int32_t i = 0; i < lines.Count(); ++i)
    {
        const float topY = lines.At(i).top;
        const float bottomY = topY - static_cast<float>(lines.At(i).height);
        if (y > topY)
        {
            // Vertical positions grow upwards, so between two lines this value is negative and the
            // limit lies halfway into the gap. With a previous bottom of -20 and a top of -24, the
            // limit is -22: -21 belongs to the line above, -23 to this one.
            const float leading = topY - lastBottomY;
            return y > topY - 0.5f * leading ? i - 1 : i;
        }
        if (y > bottomY)
            return i;
        lastBottomY = bottomY;
    }
    return lines.Count();
}

// The index counts from the first drawn character, not from the start of the field's text. Callers
// add m_DrawStart to get a caret position.
int32_t InputField::GetCharacterIndexFromPosition(Vector2 pos)
{
    TextGenerator* gen = m_TextComponent->get_cachedTextGenerator();
    XentraListRef<UILineInfo> lines = gen->get_lineList();
    if (lines.Count() == 0)
        return 0;
    const int32_t line = GetUnclampedCharacterLineFromPosition(pos, gen);
    if (line < 0)
        return 0;
    if (line >= lines.Count())
        return gen->get_visibleCharacterCount();
    const int32_t startCharIndex = lines.At(line).firstCharIndex;
    const int32_t endCharIndex = GetLineEndPosition(gen, line);
    XentraListRef<UICharInfo> chars = gen->get_characterList();
    const float ppu = m_TextComponent->get_pixelsPerUnit();
    for (int32_t i = startCharIndex; i < endCharIndex && i < gen->get_visibleCharacterCount(); ++i)
    {
        const UICharInfo charInfo = chars.At(i);
        const float cx = charInfo.cursorPosition.x / ppu;
        const float w = charInfo.advance / ppu;
        // The caret goes to the nearer side of the character. For one starting at 10 with a width
        // of 8, a pointer at 13 gives this index, while 15 is nearer the right edge and the search
        // moves on.
        if (pos.x - cx < cx + w - pos.x)
            return i;
    }
    return endCharIndex;
}

Vector2 InputField::ScreenToLocal(Vector2 screen)
{
    Canvas* canvas = input_field_local::Alive(m_TextComponent) ? m_TextComponent->get_canvas() : nullptr;
    if (!input_field_local::Alive(canvas))
        return screen;
    Transform* text = m_TextComponent->get_transform();
    Vector3 pos{0, 0, 0};
    if (canvas->get_renderMode() == 0)
        pos = text->InverseTransformPoint(Vector3{screen.x, screen.y, 0});
    else if (Camera* camera = canvas->get_worldCamera(); input_field_local::Alive(camera))
    {
        // In these render modes a screen point has no depth of its own, so a ray from the camera
        // is cut with the plane of the text and the hit point is converted.
        Ray ray = camera->ScreenPointToRay(Vector3{screen.x, screen.y, 0});
        Plane plane{};
        plane.Ctor(text->get_forward(), text->get_position());
        float distance = 0;
        plane.Raycast(ray, &distance);
        pos = text->InverseTransformPoint(ray.GetPoint(distance));
    }
    return Vector2{pos.x, pos.y};
}

// Shared gate for the press and drag handlers. It also makes sure the text component is alive,
// which LocalPointInText and OnDrag rely on, and keeps the pointer from moving the caret while a
// touch keyboard is open.
bool InputField::MayDrag(EventSystems::PointerEventData* eventData)
{
    return IsActive() && IsInteractable() && eventData->button == EventSystems::InputButton::Left &&
           input_field_local::Alive(m_TextComponent) && m_Keyboard == nullptr;
}

Vector2 InputField::LocalPointInText(EventSystems::PointerEventData* eventData)
{
    Vector2 localMousePos{0, 0};
    RectTransformUtility::ScreenToLocalPointInRectangle(m_TextComponent->get_rectTransform(), eventData->position,
                                                        eventData->get_pressEventCamera(), &localMousePos);
    return localMousePos;
}

void InputField::OnPointerDown(EventSystems::PointerEventData* eventData)
{
    if (!MayDrag(eventData))
        return;
    // A press sent while no event system is current (by a script) finds no
    // system to select in: a null reference, as for a script.
    Events::NotNull(EventSystems::EventSystem::get_current())->SetSelectedGameObject(get_gameObject(), eventData);
    // Selecting the field merely requests activation, so this is still false on the press that
    // gives focus. That press places no caret, since activation selects the whole text; a press in
    // a field already being edited does.
    const bool hadFocusBefore = m_AllowInput;
    Selectable::OnPointerDown(eventData);
    if (!InPlaceEditing())
    {
        OnSelect(eventData);
        return;
    }
    if (hadFocusBefore)
    {
        // The text component may show just a part of the text. With drawing starting at 10, a hit
        // on drawn index 3 is position 13.
        const int32_t index = GetCharacterIndexFromPosition(LocalPointInText(eventData)) + m_DrawStart;
        set_caretSelectPositionInternal(index);
        set_caretPositionInternal(index);
    }
    UpdateLabel();
    eventData->Use();
}

void InputField::OnBeginDrag(EventSystems::PointerEventData* eventData)
{
    if (MayDrag(eventData))
        m_Dragging = true;
}

void InputField::OnDrag(EventSystems::PointerEventData* eventData)
{
    if (!MayDrag(eventData))
        return;
    // Only the moving end follows the pointer; the anchor stays where the press left it, and that
    // makes the selection.
    set_caretSelectPositionInternal(GetCharacterIndexFromPosition(LocalPointInText(eventData)) + m_DrawStart);
    MarkGeometryAsDirty();
    m_DragOutsideRect = !RectTransformUtility::RectangleContainsScreenPoint(m_TextComponent->get_rectTransform(), eventData->position,
                                                                           eventData->get_pressEventCamera());
    // OnDrag can come many times during one drag, and the member test keeps it to a single
    // scrolling routine.
    if (m_DragOutsideRect && m_DragCoroutine == nullptr)
    {
        auto* routine = xentra_new<InputFieldCoroutine>();
        if (!routine)
            xentra_raise_out_of_memory();
        routine->owner = this;
        routine->eventData = eventData;
        // Stored before the start, so a routine that finished during StartCoroutine would have its
        // cleared member left alone.
        m_DragCoroutine = routine;
        StartCoroutine(routine);
    }
    eventData->Use();
}

void InputField::OnEndDrag(EventSystems::PointerEventData* eventData)
{
    if (MayDrag(eventData))
        m_Dragging = false;
}

bool InputField::DragOutsideStep(EventSystems::PointerEventData* eventData)
{
    // Ends the loop when the button is released or the pointer is back over the text, where OnDrag
    // alone follows it.
    if (!m_Dragging || !m_DragOutsideRect)
        return false;
    const Vector2 localMousePos = LocalPointInText(eventData);
    const Rect rect = m_TextComponent->get_rectTransform()->get_rect();
    if (get_multiLine())
    {
        // The rectangle's y is its lower edge, so above means past y plus height. Each step
        // extends the selection by one line, or by one character in a single-line field.
        if (localMousePos.y > rect.y + rect.height)
            MoveUp(true, true);
        else if (localMousePos.y < rect.y)
            MoveDown(true, true);
    }
    else
    {
        if (localMousePos.x < rect.x)
            MoveLeft(true, false);
        else if (localMousePos.x > rect.x + rect.width)
            MoveRight(true, false);
    }
    UpdateLabel();
    // Goes on even when nothing moved, for instance with the pointer beside a multi-line field but
    // level with it, so that scrolling can begin once it passes an edge that counts.
    return true;
}

void InputField::SetCaretActive()
{
    if (!m_AllowInput)
        return;
    if (m_CaretBlinkRate > 0)
    {
        // A running routine is kept, as it reads the rate afresh at each step. A second one would
        // blink the same caret twice.
        if (m_BlinkCoroutine == nullptr)
        {
            auto* routine = xentra_new<InputFieldCoroutine>();
            if (!routine)
                xentra_raise_out_of_memory();
            routine->owner = this;
            routine->blink = true;
            m_BlinkCoroutine = routine;
            StartCoroutine(routine);
        }
    }
    else
        m_CaretVisible = true;
}

bool InputField::BlinkStep()
{
    // Written as "not above 0", so a rate that is not a number also stops the loop before the
    // division below.
    if (!get_isFocused() || !(m_CaretBlinkRate > 0))
        return false;
    const float blinkPeriod = 1.0f / m_CaretBlinkRate;
    // The caret shows during the first half of each period. At a rate of 2 the period is 0.5 s,
    // with 0.25 s visible and 0.25 s hidden, counted from m_BlinkStartTime.
    const bool blinkState = std::fmod(Time::get_unscaledTime() - m_BlinkStartTime, blinkPeriod) < blinkPeriod * 0.5f;
    if (m_CaretVisible != blinkState)
    {
        m_CaretVisible = blinkState;
        // The blink state is still kept up to date during a selection, but no redraw is asked for.
        if (!get_hasTextSelection())
            MarkGeometryAsDirty();
    }
    return true;
}
void RegisterInputFieldClass(XentraImage* image)
{
    // Shared by both accessors of the old property name, which are bound to the same functions as
    // onValueChanged, so either name reaches the same event.
    const char* const kRenamedObsolete = "onValueChange has been renamed to onValueChanged";
    using F = InputField;
    const char* const ns = "VelmoEngine.UI";
    XentraClassBuilder<F, Selectable> b(image, ns, "InputField");
    ComponentMenu(b, "UI/Input Field", 31);
    b.Implements(InterfaceClassOf<EventSystems::IUpdateSelectedHandler>())
        .Implements(InterfaceClassOf<EventSystems::IBeginDragHandler>())
        .Implements(InterfaceClassOf<EventSystems::IDragHandler>())
        .Implements(InterfaceClassOf<EventSystems::IEndDragHandler>())
        .Implements(InterfaceClassOf<EventSystems::IPointerClickHandler>())
        .Implements(InterfaceClassOf<EventSystems::ISubmitHandler>())
        .Implements(InterfaceClassOf<ICanvasElement>())
        .Implements(InterfaceClassOf<ILayoutElement>());
    XentraClassBuilder<F::ContentType>(image, ns, "ContentType")
        .NestedIn(b)
        .Value("Standard", F::ContentType::Standard)
        .Value("Autocorrected", F::ContentType::Autocorrected)
        .Value("IntegerNumber", F::ContentType::IntegerNumber)
        .Value("DecimalNumber", F::ContentType::DecimalNumber)
        .Value("Alphanumeric", F::ContentType::Alphanumeric)
        .Value("Name", F::ContentType::Name)
        .Value("EmailAddress", F::ContentType::EmailAddress)
        .Value("Password", F::ContentType::Password)
        .Value("Pin", F::ContentType::Pin)
        .Value("Custom", F::ContentType::Custom);
    XentraClassBuilder<F::InputType>(image, ns, "InputType")
        .NestedIn(b)
        .Value("Standard", F::InputType::Standard)
        .Value("AutoCorrect", F::InputType::AutoCorrect)
        .Value("Password", F::InputType::Password);
    XentraClassBuilder<F::CharacterValidation>(image, ns, "CharacterValidation")
        .NestedIn(b)
        .Value("None", F::CharacterValidation::None)
        .Value("Integer", F::CharacterValidation::Integer)
        .Value("Decimal", F::CharacterValidation::Decimal)
        .Value("Alphanumeric", F::CharacterValidation::Alphanumeric)
        .Value("Name", F::CharacterValidation::Name)
        .Value("EmailAddress", F::CharacterValidation::EmailAddress);
    XentraClassBuilder<F::LineType>(image, ns, "LineType")
        .NestedIn(b)
        .Value("SingleLine", F::LineType::SingleLine)
        .Value("MultiLineSubmit", F::LineType::MultiLineSubmit)
        .Value("MultiLineNewline", F::LineType::MultiLineNewline);
    XentraClassBuilder<F::EditState>(image, ns, "EditState")
        .NestedIn(b)
        .Value("Continue", F::EditState::Continue)
        .Value("Finish", F::EditState::Finish);
    const uint32_t kRecord = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    XentraClassBuilder<F::SubmitEvent, Events::VelmoEvent1<XentraString*> >(image, ns, "SubmitEvent", kRecord).NestedIn(b);
    XentraClassBuilder<F::OnChangeEvent, Events::VelmoEvent1<XentraString*> >(image, ns, "OnChangeEvent", kRecord).NestedIn(b);
    XentraClassBuilder<F::OnValidateInput, XentraMulticastDelegate>(image, ns, "OnValidateInput", kXentraTypeAttrPublic | kXentraTypeAttrSealed)
        .NestedIn(b)
        .VirtualMethod("Invoke", &F::OnValidateInput::Invoke);
    // One class serves both the blink and the drag loop, in spite of the name it is registered
    // under. The fields that hold object references are registered; m_State and blink are plain
    // values and are not.
    XentraClassBuilder<InputFieldCoroutine, XentraIEnumerator>(image, ns, "<CaretBlink>c__Iterator", kXentraTypeAttrSealed)
        .NestedIn(b)
        .Field("owner", &InputFieldCoroutine::owner, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("eventData", &InputFieldCoroutine::eventData, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("m_Current", &InputFieldCoroutine::m_Current, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .VirtualMethod("MoveNext", &InputFieldCoroutine::MoveNext)
        .VirtualMethod("get_Current", &InputFieldCoroutine::get_Current)
        .VirtualMethod("Reset", &InputFieldCoroutine::Reset)
        .Method("Dispose", &InputFieldCoroutine::Dispose);
    const uint16_t priv = kXentraFieldPrivate;
    // For state that belongs to a running edit, such as the caret, the keyboard and the
    // coroutines. The user's settings use the flags above and are each followed by a Stored call.
    const uint16_t own = kXentraFieldPrivate | kXentraFieldNotSerialized;
    b.Field("m_Keyboard", &F::m_Keyboard, own).Field("m_TextComponent", &F::m_TextComponent, priv);
    // Stored and ValueRange are given no field name, so each depends on coming right after the
    // Field call it belongs to. Keep these groups together when adding or moving a field.
    Stored(b, {"text"});
    b.Field("m_Placeholder", &F::m_Placeholder, priv);
    Stored(b);
    b.Field("m_ContentType", &F::m_ContentType, priv);
    Stored(b);
    b.Field("m_InputType", &F::m_InputType, priv);
    Stored(b, {"inputType"});
    b.Field("m_AsteriskChar", &F::m_AsteriskChar, priv);
    Stored(b, {"asteriskChar"});
    b.Field("m_KeyboardType", &F::m_KeyboardType, priv);
    Stored(b, {"keyboardType"});
    b.Field("m_LineType", &F::m_LineType, priv);
    Stored(b);
    b.Field("m_HideMobileInput", &F::m_HideMobileInput, priv);
    Stored(b, {"hideMobileInput"});
    b.Field("m_CharacterValidation", &F::m_CharacterValidation, priv);
    Stored(b, {"validation"});
    b.Field("m_CharacterLimit", &F::m_CharacterLimit, priv);
    Stored(b, {"characterLimit"});
    b.Field("m_OnEndEdit", &F::m_OnEndEdit, priv);
    Stored(b, {"onSubmit", "m_OnSubmit", "m_EndEdit"});
    b.Field("m_OnValueChanged", &F::m_OnValueChanged, priv);
    Stored(b, {"onValueChange", "m_OnValueChange"});
    b.Field("m_OnValidateInput", &F::m_OnValidateInput, priv);
    Stored(b, {"onValidateInput"});
    b.Field("m_CaretColor", &F::m_CaretColor, priv);
    Stored(b);
    b.Field("m_CustomCaretColor", &F::m_CustomCaretColor, priv);
    Stored(b);
    b.Field("m_SelectionColor", &F::m_SelectionColor, priv);
    Stored(b, {"selectionColor"});
    b.Field("m_Text", &F::m_Text, priv);
    Stored(b, {"mValue"});
    b.Field("m_CaretBlinkRate", &F::m_CaretBlinkRate, priv);
    Stored(b);
    // At 0 the caret does not blink but stays visible, as SetCaretActive treats it. The setter
    // itself does not limit the value to this range.
    ValueRange(b, 0, 4);
    b.Field("m_CaretWidth", &F::m_CaretWidth, priv);
    Stored(b);
    ValueRange(b, 1, 5);
    b.Field("m_ReadOnly", &F::m_ReadOnly, priv);
    Stored(b);
    // Names in this chain are also used inside the class: RegisterTextCallbacks finds
    // MarkGeometryAsDirty, UpdateLabel and UpdateCaretMaterial by these strings and with no
    // parameters, so renaming one here breaks the link from the text component to the label and
    // caret.
    b.Field("m_CaretPosition", &F::m_CaretPosition, own)
        .Field("m_CaretSelectPosition", &F::m_CaretSelectPosition, own)
        .Field("m_CaretRectTransform", &F::m_CaretRectTransform, own)
        .Field("m_CaretVertices", &F::m_CaretVertices, own)
        .Field("m_InputTextGenerator", &F::m_InputTextGenerator, own)
        .Field("m_CaretRenderer", &F::m_CaretRenderer, own)
        .Field("m_LabelUpdateInProgress", &F::m_LabelUpdateInProgress, own)
        .Field("m_CaretMesh", &F::m_CaretMesh, own)
        .Field("m_AllowInput", &F::m_AllowInput, own)
        .Field("m_ActivateOnNextUpdate", &F::m_ActivateOnNextUpdate, own)
        .Field("m_Dragging", &F::m_Dragging, own)
        .Field("m_DragOutsideRect", &F::m_DragOutsideRect, own)
        .Field("m_CaretVisible", &F::m_CaretVisible, own)
        .Field("m_BlinkCoroutine", &F::m_BlinkCoroutine, own)
        .Field("m_BlinkStartTime", &F::m_BlinkStartTime, own)
        .Field("m_DrawStart", &F::m_DrawStart, own)
        .Field("m_DrawEnd", &F::m_DrawEnd, own)
        .Field("m_DragCoroutine", &F::m_DragCoroutine, own)
        .Field("m_TextBeforeEdit", &F::m_TextBeforeEdit, own)
        .Field("m_WasCanceled", &F::m_WasCanceled, own)
        .Field("m_HasDoneFocusTransition", &F::m_HasDoneFocusTransition, own)
        .Field("m_ProcessingEvent", &F::m_ProcessingEvent, own)
        .Constructor(&F::Ctor)
        .Method("get_text", &F::get_text)
        .Method("set_text", &F::set_text)
        .Method("get_isFocused", &F::get_isFocused)
        .Method("get_caretBlinkRate", &F::get_caretBlinkRate)
        .Method("set_caretBlinkRate", &F::set_caretBlinkRate)
        .Method("get_caretWidth", &F::get_caretWidth)
        .Method("set_caretWidth", &F::set_caretWidth)
        .Method("get_textComponent", &F::get_textComponent)
        .Method("set_textComponent", &F::set_textComponent)
        .Method("get_placeholder", &F::get_placeholder)
        .Method("set_placeholder", &F::set_placeholder)
        .Method("get_caretColor", &F::get_caretColor)
        .Method("set_caretColor", &F::set_caretColor)
        .Method("get_customCaretColor", &F::get_customCaretColor)
        .Method("set_customCaretColor", &F::set_customCaretColor)
        .Method("get_selectionColor", &F::get_selectionColor)
        .Method("set_selectionColor", &F::set_selectionColor)
        .Method("get_onEndEdit", &F::get_onEndEdit)
        .Method("set_onEndEdit", &F::set_onEndEdit)
        .Method("get_onValueChanged", &F::get_onValueChanged)
        .Method("set_onValueChanged", &F::set_onValueChanged)
        .Method("get_onValueChange", &F::get_onValueChanged)
        .MethodAttribute(XentraClassOf<XentraObsoleteAttribute>::Get(), NewObsolete(kRenamedObsolete, false))
        .Method("set_onValueChange", &F::set_onValueChanged)
        .MethodAttribute(XentraClassOf<XentraObsoleteAttribute>::Get(), NewObsolete(kRenamedObsolete, false))
        .Method("get_onValidateInput", &F::get_onValidateInput)
        .Method("set_onValidateInput", &F::set_onValidateInput)
        .Method("get_characterLimit", &F::get_characterLimit)
        .Method("set_characterLimit", &F::set_characterLimit)
        .Method("get_contentType", &F::get_contentType)
        .Method("set_contentType", &F::set_contentType)
        .Method("get_lineType", &F::get_lineType)
        .Method("set_lineType", &F::set_lineType)
        .Method("get_inputType", &F::get_inputType)
        .Method("set_inputType", &F::set_inputType)
        .Method("get_keyboardType", &F::get_keyboardType)
        .Method("set_keyboardType", &F::set_keyboardType)
        .Method("get_characterValidation", &F::get_characterValidation)
        .Method("set_characterValidation", &F::set_characterValidation)
        .Method("get_readOnly", &F::get_readOnly)
        .Method("set_readOnly", &F::set_readOnly)
        .Method("get_multiLine", &F::get_multiLine)
        .Method("get_asteriskChar", &F::get_asteriskChar)
        .Method("set_asteriskChar", &F::set_asteriskChar)
        .Method("get_wasCanceled", &F::get_wasCanceled)
        .Method("get_shouldHideMobileInput", &F::get_shouldHideMobileInput)
        .Method("set_shouldHideMobileInput", &F::set_shouldHideMobileInput)
        .Method("get_caretPosition", &F::get_caretPosition)
        .Method("set_caretPosition", &F::set_caretPosition)
        .Method("get_selectionAnchorPosition", &F::get_selectionAnchorPosition)
        .Method("set_selectionAnchorPosition", &F::set_selectionAnchorPosition)
        .Method("get_selectionFocusPosition", &F::get_selectionFocusPosition)
        .Method("set_selectionFocusPosition", &F::set_selectionFocusPosition)
        .Method("ActivateInputField", &F::ActivateInputField)
        .Method("DeactivateInputField", &F::DeactivateInputField)
        .Method("ProcessEvent", &F::ProcessEvent)
        .Method("KeyPressed", &F::KeyPressed, kXentraMethodPrivate)
        .Method("SendOnValueChanged", &F::SendOnValueChanged, kXentraMethodPrivate)
        .Method("SendOnEndEdit", &F::SendOnEndEdit, kXentraMethodPrivate)
        .Method("ForceLabelUpdate", &F::ForceLabelUpdate)
        .Method("MarkGeometryAsDirty", &F::MarkGeometryAsDirty, kXentraMethodPrivate)
        .Method("UpdateLabel", &F::UpdateLabel, kXentraMethodPrivate)
        .Method("UpdateCaretMaterial", &F::UpdateCaretMaterial, kXentraMethodPrivate)
        .Method("LateUpdate", &F::LateUpdate)
        .VirtualMethod("OnSelect", &F::OnSelect)
        .VirtualMethod("OnDeselect", &F::OnDeselect)
        .VirtualMethod("OnSubmit", &F::OnSubmit)
        .VirtualMethod("OnPointerClick", &F::OnPointerClick)
        .VirtualMethod("OnUpdateSelected", &F::OnUpdateSelected)
        .VirtualMethod("DoStateTransition", &F::DoStateTransition)
        .VirtualMethod("OnPointerDown", &F::OnPointerDown)
        .Method("ScreenToLocal", &F::ScreenToLocal)
        .MethodAttribute(XentraClassOf<XentraObsoleteAttribute>::Get(),
                         NewObsolete("This function is no longer used. Please use RectTransformUtility.ScreenPointToLocalPointInRectangle() instead.", false))
        .VirtualMethod("OnBeginDrag", &F::OnBeginDrag)
        .VirtualMethod("OnDrag", &F::OnDrag)
        .VirtualMethod("OnEndDrag", &F::OnEndDrag)
        .VirtualMethod("Append", &F::Append)
        .VirtualMethod("Append", &F::AppendChar)
        .VirtualMethod("Rebuild", &F::Rebuild)
        .VirtualMethod("LayoutComplete", &F::LayoutComplete)
        .VirtualMethod("GraphicUpdateComplete", &F::GraphicUpdateComplete)
        .VirtualMethod("CalculateLayoutInputHorizontal", &F::CalculateLayoutInputHorizontal)
        .VirtualMethod("CalculateLayoutInputVertical", &F::CalculateLayoutInputVertical)
        .VirtualMethod("get_minWidth", &F::get_minWidth)
        .VirtualMethod("get_preferredWidth", &F::get_preferredWidth)
        .VirtualMethod("get_flexibleWidth", &F::get_flexibleWidth)
        .VirtualMethod("get_minHeight", &F::get_minHeight)
        .VirtualMethod("get_preferredHeight", &F::get_preferredHeight)
        .VirtualMethod("get_flexibleHeight", &F::get_flexibleHeight)
        .VirtualMethod("get_layoutPriority", &F::get_layoutPriority);
}
} // namespace UI
} // namespace VelmoEngine
