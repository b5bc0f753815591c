/*
 * Keeps one string in m_Text and turns it into two outputs: a label handed to the text component
 * and a mesh for the caret or selection. UpdateLabel builds the label, lays it out in full, picks
 * the part around the caret that fits, and then queues a graphic rebuild. The canvas answers
 * through Rebuild, which refills the caret mesh at its late pre-render step. Both outputs depend
 * on the m_DrawStart and m_DrawEnd window, so the label has to be brought up to date before the
 * caret is drawn. OnEnable resets that window and registers the text callbacks, and OnDisable
 * undoes the registration and drops the mesh.
 */
#pragma once
// The text entry control: a selectable that owns a string, shows it through
// a separate text component and edits it from the touch keyboard, hardware
// key events, the clipboard and the pointer. It draws only its caret and
// selection highlight, on a caret object of its own. A destroyed text
// component or placeholder counts as none.

#include "Managed/VelmoEngine.UI/EventSystems/ExecuteEvents.h"
#include "Managed/VelmoEngine.UI/UI/Controls/Selectable.h"
#include "Managed/VelmoEngine.UI/UI/Core/CanvasUpdateRegistry.h"
#include "Managed/VelmoEngine.UI/UI/Core/VertexHelper.h"
#include "Managed/VelmoEngine.UI/UI/Layout/LayoutInterfaces.h"
#include "Managed/VelmoEngine/Events.h"
#include "Managed/VelmoEngine/TextRenderingModule.h"

namespace VelmoEngine
{
class CanvasRenderer;
class Event;
class Mesh;
class TouchScreenKeyboard;

namespace EventSystems
{
class BaseInput;
}

namespace UI
{
class Graphic;
class Text;

// Positions come in two index spaces that must not be mixed. The internal caret positions and the
// draw window index the full label, while the text component's own generator indexes just the
// visible window. Subtracting m_DrawStart goes from the first to the second: position 12 with a
// window starting at 7 is character 5 on screen.
class InputField : public Selectable,
                   public EventSystems::IUpdateSelectedHandler,
                   public EventSystems::IBeginDragHandler,
                   public EventSystems::IDragHandler,
                   public EventSystems::IEndDragHandler,
                   public EventSystems::IPointerClickHandler,
                   public EventSystems::ISubmitHandler,
                   public ICanvasElement,
                   public ILayoutElement
{
public:
    enum class ContentType : int32_t
    {
        Standard = 0,
        Autocorrected = 1,
        IntegerNumber = 2,
        DecimalNumber = 3,
        Alphanumeric = 4,
        Name = 5,
        EmailAddress = 6,
        Password = 7,
        Pin = 8,
        Custom = 9
    };
    enum class InputType : int32_t
    {
        Standard = 0,
        AutoCorrect = 1,
        // This value, not ContentType::Password, is what UpdateLabel tests before it masks the
        // label. The mask affects the display alone; m_Text keeps the real characters.
        Password = 2
    };
    enum class CharacterValidation : int32_t
    {
        None = 0,
        Integer = 1,
        Decimal = 2,
        Alphanumeric = 3,
        Name = 4,
        EmailAddress = 5
    };
    // SingleLine makes the visible window slide character by character across the width; the two
    // multi-line kinds make it move by whole lines down the height.
    enum class LineType : int32_t
    {
        SingleLine = 0,
        MultiLineSubmit = 1,
        MultiLineNewline = 2
    };
    enum class EditState : int32_t
    {
        Continue = 0,
        Finish = 1
    };
    class SubmitEvent : public Events::VelmoEvent1<XentraString*>
    {
    };
    class OnChangeEvent : public Events::VelmoEvent1<XentraString*>
    {
    };
    // (text, charIndex, addedChar) -> the character to insert, 0 to reject.
    class OnValidateInput : public XentraMulticastDelegate
    {
    public:
        char16_t Invoke(XentraString* text, int32_t charIndex, char16_t addedChar);
    };

    // Typing stops at this many characters.
    static constexpr int32_t kMaxTextLength = 16382;

    TouchScreenKeyboard* m_Keyboard = nullptr;
    // Receives the visible part of the label, so its text is not the field's value and can be
    // shorter than m_Text, masked, or contain a composition in progress. Read m_Text for the
    // value.
    Text* m_TextComponent = nullptr;
    Graphic* m_Placeholder = nullptr;
    ContentType m_ContentType = ContentType::Standard;
    InputType m_InputType = InputType::Standard;
    // Repeated once for each UTF-16 unit of the label, so a masked label has the same length as
    // the unmasked one and positions stay valid in both. A character stored as a surrogate pair
    // shows as two marks.
    char16_t m_AsteriskChar = u'*';
    int32_t m_KeyboardType = 0;
    LineType m_LineType = LineType::SingleLine;
    bool m_HideMobileInput = false;
    CharacterValidation m_CharacterValidation = CharacterValidation::None;
    int32_t m_CharacterLimit = 0;
    SubmitEvent* m_OnEndEdit = nullptr;
    OnChangeEvent* m_OnValueChanged = nullptr;
    OnValidateInput* m_OnValidateInput = nullptr;
    Color m_CaretColor = {50.0f / 255.0f, 50.0f / 255.0f, 50.0f / 255.0f, 1};
    bool m_CustomCaretColor = false;
    Color m_SelectionColor = {168.0f / 255.0f, 206.0f / 255.0f, 1, 192.0f / 255.0f};
    // May be null until OnEnable swaps in an empty string. Text still being composed is not part
    // of it; UpdateLabel adds that to the label alone.
    XentraString* m_Text = nullptr;
    float m_CaretBlinkRate = 0.85f;
    // Added to the caret's left edge as it is, in the text's local units, whereas positions and
    // heights from the generator are divided by pixels per unit first.
    int32_t m_CaretWidth = 1;
    bool m_ReadOnly = false;
    // UpdateLabel inserts the composition string here, after clamping the value to the length of
    // m_Text, so a position left over from a longer string does no harm there.
    int32_t m_CaretPosition = 0;
    // The moving end of the selection. It may lie before or after the other end, so code that
    // needs a range takes the minimum and maximum of the two.
    int32_t m_CaretSelectPosition = 0;
    // Set together with m_CaretRenderer when UpdateCaretGeometry makes the caret object. That
    // object is a sibling of the text component, not a child of this field.
    RectTransform* m_CaretRectTransform = nullptr;
    // Allocated on the first caret draw and reused after that; each draw overwrites colour and
    // position and leaves the other vertex values alone.
    XentraArrayRef<UIVertex> m_CaretVertices;
    // Lays out the full label so that characters outside the visible window can be measured too.
    // The text component has a generator of its own for the visible part, and the caret is drawn
    // from that one.
    TextGenerator* m_InputTextGenerator = nullptr;
    CanvasRenderer* m_CaretRenderer = nullptr;
    // Set while UpdateLabel runs, so a call that comes back into it returns at once instead of
    // recursing.
    bool m_LabelUpdateInProgress = false;
    // Destroyed and cleared in OnDisable, then made again by get_caretMesh on the next use. Go
    // through the getter when a mesh is needed.
    Mesh* m_CaretMesh = nullptr;
    // This flag is what get_isFocused reports. While it is false, UpdateLabel restarts the window
    // at the first character and the caret mesh is filled with nothing.
    bool m_AllowInput = false;
    bool m_ActivateOnNextUpdate = false;
    bool m_Dragging = false;
    bool m_DragOutsideRect = false;
    // The current phase of the blink. It hides the caret alone; a selection highlight is drawn
    // whatever its value.
    bool m_CaretVisible = false;
    XentraObject* m_BlinkCoroutine = nullptr;
    float m_BlinkStartTime = 0;
    // The visible window runs from m_DrawStart up to but not including m_DrawEnd, counted in the
    // full label. With "hello world" and a window of 3 to 8, the text component shows "lo wo".
    int32_t m_DrawStart = 0;
    int32_t m_DrawEnd = 0;
    XentraObject* m_DragCoroutine = nullptr;
    XentraString* m_TextBeforeEdit = nullptr;
    bool m_WasCanceled = false;
    bool m_HasDoneFocusTransition = false;
    Event* m_ProcessingEvent = nullptr;

    void Ctor();

    // ---- model --------------------------------------------------------------
    XentraString* get_text() { return m_Text; }
    void set_text(XentraString* value);
    bool get_isFocused() { return m_AllowInput; }
    float get_caretBlinkRate() { return m_CaretBlinkRate; }
    void set_caretBlinkRate(float value);
    int32_t get_caretWidth() { return m_CaretWidth; }
    void set_caretWidth(int32_t value);
    Text* get_textComponent() { return m_TextComponent; }
    void set_textComponent(Text* value);
    Graphic* get_placeholder() { return m_Placeholder; }
    void set_placeholder(Graphic* value);
    Color get_caretColor();
    void set_caretColor(Color value);
    bool get_customCaretColor() { return m_CustomCaretColor; }
    void set_customCaretColor(bool value);
    Color get_selectionColor() { return m_SelectionColor; }
    void set_selectionColor(Color value);
    SubmitEvent* get_onEndEdit() { return m_OnEndEdit; }
    // Replaces the whole event object, so listeners added to the previous one are not carried
    // over. The same holds for the value-changed event and the validation callback below.
    void set_onEndEdit(SubmitEvent* value) { m_OnEndEdit = value; }
    OnChangeEvent* get_onValueChanged() { return m_OnValueChanged; }
    void set_onValueChanged(OnChangeEvent* value) { m_OnValueChanged = value; }
    OnValidateInput* get_onValidateInput() { return m_OnValidateInput; }
    void set_onValidateInput(OnValidateInput* value) { m_OnValidateInput = value; }
    int32_t get_characterLimit() { return m_CharacterLimit; }
    void set_characterLimit(int32_t value);
    ContentType get_contentType() { return m_ContentType; }
    void set_contentType(ContentType value);
    LineType get_lineType() { return m_LineType; }
    void set_lineType(LineType value);
    InputType get_inputType() { return m_InputType; }
    void set_inputType(InputType value);
    int32_t get_keyboardType() { return m_KeyboardType; }
    void set_keyboardType(int32_t value);
    CharacterValidation get_characterValidation() { return m_CharacterValidation; }
    void set_characterValidation(CharacterValidation value);
    bool get_readOnly() { return m_ReadOnly; }
    void set_readOnly(bool value) { m_ReadOnly = value; }
    bool get_multiLine() { return m_LineType == LineType::MultiLineNewline || m_LineType == LineType::MultiLineSubmit; }
    char16_t get_asteriskChar() { return m_AsteriskChar; }
    void set_asteriskChar(char16_t value);
    bool get_wasCanceled() { return m_WasCanceled; }
    bool get_shouldHideMobileInput();
    void set_shouldHideMobileInput(bool value) { m_HideMobileInput = value; }
    bool get_shouldActivateOnSelect();
    int32_t get_caretPosition();
    void set_caretPosition(int32_t value);
    int32_t get_selectionAnchorPosition();
    void set_selectionAnchorPosition(int32_t value);
    int32_t get_selectionFocusPosition();
    void set_selectionFocusPosition(int32_t value);
    int32_t get_caretPositionInternal();
    void set_caretPositionInternal(int32_t value);
    int32_t get_caretSelectPositionInternal();
    void set_caretSelectPositionInternal(int32_t value);
    // Compares the internal positions, the same ones the display code draws from, so the choice
    // between caret and highlight agrees with what is then drawn.
    bool get_hasTextSelection() { return get_caretPositionInternal() != get_caretSelectPositionInternal(); }
    void ClampCaretPosition(int32_t& pos);
    EventSystems::BaseInput* get_input();
    XentraString* get_compositionString();
    char16_t Validate(XentraString* text, int32_t pos, char16_t ch);
    void SendOnValueChanged();
    void SendOnEndEdit();

    // ---- editing ------------------------------------------------------------
    void ActivateInputField();
    void DeactivateInputField();
    // Discards the EditState that KeyPressed returns; a caller that has to know whether the key
    // ended the edit should call KeyPressed itself.
    void ProcessEvent(Event* e) { KeyPressed(e); }
    void OnSelect(EventSystems::BaseEventData* eventData) override;
    void OnDeselect(EventSystems::BaseEventData* eventData) override;
    void OnSubmit(EventSystems::BaseEventData* eventData) override;
    void OnPointerClick(EventSystems::PointerEventData* eventData) override;
    void OnUpdateSelected(EventSystems::BaseEventData* eventData) override;
    void DoStateTransition(SelectionState state, bool instant) override;
    void LateUpdate();
    EditState KeyPressed(Event* evt);
    virtual void Append(XentraString* input);
    virtual void AppendChar(char16_t input);
    XentraString* get_clipboard();
    void set_clipboard(XentraString* value);
    bool InPlaceEditing();
    void OnFocus();
    void SelectAll();
    void Delete();
    void Backspace();
    void DeleteForward();
    XentraString* GetSelectedString();

    // ---- caret and pointer ----------------------------------------------------
    void MoveTextStart(bool shift);
    void MoveTextEnd(bool shift);
    void MoveLeft(bool shift, bool ctrl);
    void MoveRight(bool shift, bool ctrl);
    void MoveUp(bool shift) { MoveUp(shift, true); }
    void MoveUp(bool shift, bool goToFirstChar);
    void MoveDown(bool shift) { MoveDown(shift, true); }
    void MoveDown(bool shift, bool goToLastChar);
    int32_t FindNextWordBegin();
    int32_t FindPrevWordBegin();
    int32_t LineUpCharacterPosition(int32_t originalPos, bool goToFirstChar);
    int32_t LineDownCharacterPosition(int32_t originalPos, bool goToLastChar);
    // Takes the generator as an argument because it serves both index spaces. The position has to
    // belong to the string that generator laid out: a full-label position for the field's
    // generator, a window position for the text component's.
    static int32_t DetermineCharacterLine(int32_t charPos, TextGenerator* generator);
    static int32_t GetLineStartPosition(TextGenerator* gen, int32_t line);
    // The visible window uses the result as its exclusive end, and the selection highlight uses it
    // as the index of the line's last character. The highlight also asks for the line after the
    // last one once it has drawn the final line, so that index has to be accepted.
    static int32_t GetLineEndPosition(TextGenerator* gen, int32_t line);
    int32_t GetUnclampedCharacterLineFromPosition(Vector2 pos, TextGenerator* generator);
    int32_t GetCharacterIndexFromPosition(Vector2 pos);
    // A screen point in the text component's local space (kept for old
    // callers; the rect transform utility's mapping replaces it).
    Vector2 ScreenToLocal(Vector2 screen);
    bool MayDrag(EventSystems::PointerEventData* eventData);
    void OnPointerDown(EventSystems::PointerEventData* eventData) override;
    void OnBeginDrag(EventSystems::PointerEventData* eventData) override;
    void OnDrag(EventSystems::PointerEventData* eventData) override;
    void OnEndDrag(EventSystems::PointerEventData* eventData) override;
    // One step of the drag's auto-scroll; false once the drag came back or ended.
    bool DragOutsideStep(EventSystems::PointerEventData* eventData);

    // ---- display --------------------------------------------------------------
    void UpdateLabel();
    // Forces nothing beyond UpdateLabel: it still does nothing without a text component and font,
    // or while an update is already running.
    void ForceLabelUpdate() { UpdateLabel(); }
    void MarkGeometryAsDirty();
    void UpdateCaretMaterial();
    void SetCaretVisible();
    void SetCaretActive();
    // One step of the blink; false once the field lost focus or stopped blinking.
    bool BlinkStep();
    TextGenerator* get_cachedInputTextGenerator();
    Mesh* get_caretMesh();
    void Rebuild(CanvasUpdate update) override;
    Transform* get_transform() override;
    void LayoutComplete() override {}
    void GraphicUpdateComplete() override {}
    // The qualified call matters: an unqualified one would pick this override again and recurse
    // without end.
    bool IsDestroyed() override { return UIBehaviour::IsDestroyed(); }
    // Nothing is prepared in the two layout passes because the preferred sizes are measured afresh
    // each time they are asked for.
    void CalculateLayoutInputHorizontal() override {}
    void CalculateLayoutInputVertical() override {}
    float get_minWidth() override { return 0; }
    float get_preferredWidth() override;
    float get_flexibleWidth() override { return -1; }
    float get_minHeight() override { return 0; }
    float get_preferredHeight() override;
    float get_flexibleHeight() override { return -1; }
    int32_t get_layoutPriority() override { return 1; }
    void OnEnable() override;
    void OnDisable() override;

    void EnforceContentType();
    void EnforceHorizontalOverflow();
    void SetToCustom();
    void SetToCustomIfContentTypeIsNot(std::initializer_list<ContentType> allowed);

private:
    void ActivateInputFieldInternal();
    void UpdateCaretFromKeyboard();
    void Insert(char16_t c);
    bool IsValidChar(char16_t c);
    char16_t ValidateWith(XentraString* text, int32_t pos, char16_t ch);
    void SetDrawRangeToContainCaretPosition(int32_t caretPos);
    void UpdateCaretGeometry();
    void SyncCaretRectWithText();
    void FillCaretMesh(Mesh* vbo);
    void GenerateCaret(VertexHelper* vbo, Vector2 roundingOffset);
    void GenerateSelectionHighlight(VertexHelper* vbo, Vector2 roundingOffset);
    void CreateCaretVertices();
    void RegisterTextCallbacks(Text* text, bool add);
    Vector2 LocalPointInText(EventSystems::PointerEventData* eventData);
};

void RegisterInputFieldClass(XentraImage* image);
} // namespace UI
} // namespace VelmoEngine
