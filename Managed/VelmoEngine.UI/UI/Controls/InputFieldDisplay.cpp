// The input field's display: the label handed to the text component (the
// composition string inserted, masked, cut to the window around the
// caret), the caret and selection mesh on the caret object, the blink,
// enabling and disabling, the rebuild entry and the layout sizes.

#include <algorithm>
#include <string>

#include "Managed/VelmoEngine.UI/EventSystems/InputModules.h"
#include "Managed/VelmoEngine.UI/UI/Controls/InputField.h"
#include "Managed/VelmoEngine.UI/UI/Core/ManagedInterfaces.h"
#include "Managed/VelmoEngine.UI/UI/Core/StoredFields.h"
#include "Managed/VelmoEngine.UI/UI/Core/VertexHelper.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/Text.h"
#include "Managed/VelmoEngine.UI/UI/Layout/LayoutFitters.h"
#include "Managed/VelmoEngine/Display.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/IMGUIModule.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mesh.h"
#include "Managed/VelmoEngine/RectTransform.h"
#include "Managed/VelmoEngine/Resources.h"
#include "Managed/VelmoEngine/Texture.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Managed/VelmoEngine/UIModule.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace UI
{
namespace
{
namespace input_field_display_local
{
// Uses the engine's own truth test where a plain null comparison would let a destroyed object
// through.
bool Alive(Object* o) { return Object::op_Implicit(o); }
} // namespace input_field_display_local

using U16 = std::u16string;
namespace input_field_display_local
{
// A null string becomes an empty one, so callers need no null check. Sizes are in UTF-16 units,
// the same units as caret positions and GetLength.
U16 Chars(XentraString* s) { return s ? U16(s->GetChars(), static_cast<size_t>(s->GetLength())) : U16(); }
// Passes the length along, so the managed string takes its size from the buffer and not from a
// terminator.
XentraString* Str(const U16& s) { return xentra_string_new_utf16(s.data(), static_cast<int32_t>(s.size())); }
} // namespace input_field_display_local

// Appended to the field's object name: a field called "Login" gets a caret object called "Login
// Caret".
const char* const kCaretSuffix = " Caret";
constexpr int32_t kCaretHideFlags = 52;

// Gives a line's lower edge in generator units, with y growing upwards. The last line gets its
// leading back, since no line follows that needs the gap. With top 0, height 20 and leading 3, an
// inner line ends at -20 and the last line at -17.
float LineBottom(XentraListRef<UILineInfo> lines, int32_t line)
{
    const UILineInfo& info = lines.At(line);
    float bottom = info.top - static_cast<float>(info.height);
    if (line == lines.Count() - 1)
        bottom += info.leading;
    return bottom;
}
} // namespace

// Created on first use. Allocation and construction are separate steps here, so the Ctor call has
// to follow xentra_new.
TextGenerator* InputField::get_cachedInputTextGenerator()
{
    if (m_InputTextGenerator == nullptr)
    {
        m_InputTextGenerator = xentra_new<TextGenerator>();
        if (!m_InputTextGenerator)
            xentra_raise_out_of_memory();
        m_InputTextGenerator->Ctor();
    }
    return m_InputTextGenerator;
}

Mesh* InputField::get_caretMesh()
{
    if (m_CaretMesh == nullptr)
    {
        m_CaretMesh = static_cast<Mesh*>(Events::NewInitialized(XentraClassOf<Mesh>::Get()));
        m_CaretMesh->set_name(xentra_string_new("Caret Mesh"));
        // An object with these flags is not cleaned up along with a scene, so this class has to
        // destroy it, which OnDisable does.
        m_CaretMesh->set_hideFlags(HideFlags::HideAndDontSave);
    }
    return m_CaretMesh;
}

// Queues the work and draws nothing itself; the mesh changes later, when the canvas calls Rebuild.
void InputField::MarkGeometryAsDirty() { CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(this); }

Transform* InputField::get_transform() { return static_cast<Transform*>(Component::get_transform()); }

// The order is fixed: build the full label, lay it out, move the window so that it holds the
// caret, cut the label, and hand over the piece. Cutting earlier would leave nothing to measure
// outside the window.
void InputField::UpdateLabel()
{
    if (!input_field_display_local::Alive(m_TextComponent) || !input_field_display_local::Alive(m_TextComponent->get_font()) ||
        m_LabelUpdateInProgress)
        return;
    // Handing text to the component further down can lead back here through its callbacks; the
    // flag stops that second pass.
    m_LabelUpdateInProgress = true;
    const U16 composition = input_field_display_local::Chars(get_compositionString());
    U16 fullText = input_field_display_local::Chars(m_Text);
    // The composition goes in at the caret without touching m_Text. Text "abcd" with the caret at
    // 2 and composition "xy" gives the label "abxycd".
    if (!composition.empty())
        fullText.insert(static_cast<size_t>(std::clamp(m_CaretPosition, 0, static_cast<int32_t>(fullText.size()))), composition);
    // Masking comes after the insertion, so characters still being composed are hidden as well.
    U16 processed = m_InputType == InputType::Password ? U16(fullText.size(), m_AsteriskChar) : fullText;
    // Tested on the label with the composition included, so the placeholder disappears as soon as
    // composing starts, even while m_Text is still empty.
    const bool isEmpty = fullText.empty();
    if (input_field_display_local::Alive(m_Placeholder))
        m_Placeholder->set_enabled(isEmpty);
    // Without focus there is no scroll position to keep, so the window goes back to the start of
    // the text.
    if (!m_AllowInput)
    {
        m_DrawStart = 0;
        m_DrawEnd = m_Text ? m_Text->GetLength() : 0;
    }
    if (!isEmpty)
    {
        const Rect r = m_TextComponent->get_rectTransform()->get_rect();
        TextGenerationSettings settings = m_TextComponent->GetGenerationSettings(Vector2{r.width, r.height});
        // Lines below the bottom of the rect have to be laid out too; otherwise a caret beyond the
        // edge would have no line to scroll to.
        settings.keepOverflowingLines = true;
        // Has to run before the window is chosen, because SetDrawRangeToContainCaretPosition reads
        // lines and advances from this generator.
        get_cachedInputTextGenerator()->PopulateAndReport(input_field_display_local::Str(processed), settings, get_gameObject());
        // Follows the moving end of the selection, so extending a selection past the edge scrolls
        // the text along with it.
        SetDrawRangeToContainCaretPosition(get_caretSelectPositionInternal());
        // The window may still date from a longer label, so both ends are limited to the current
        // length, and a start beyond the end gives an empty piece instead of a negative count.
        const int32_t end = std::min(m_DrawEnd, static_cast<int32_t>(processed.size()));
        const int32_t start = std::clamp(m_DrawStart, 0, static_cast<int32_t>(processed.size()));
        processed = processed.substr(static_cast<size_t>(start), static_cast<size_t>(std::max(0, end - start)));
        // Restarts the blink with the caret shown, so it stays visible while the text or position
        // is changing. Without focus the call does nothing.
        SetCaretVisible();
    }
    m_TextComponent->set_text(input_field_display_local::Str(isEmpty ? U16() : processed));
    // The caret's place depends on the window and the new layout, so its mesh has to be rebuilt
    // after each label change.
    MarkGeometryAsDirty();
    m_LabelUpdateInProgress = false;
}

// Moves the window no further than needed to show caretPos. It relies on the generator already
// holding the full label, and leaves the window as it was when there are no lines.
void InputField::SetDrawRangeToContainCaretPosition(int32_t caretPos)
{
    TextGenerator* gen = get_cachedInputTextGenerator();
    XentraListRef<UILineInfo> lines = gen->get_lineList();
    if (lines.Count() <= 0)
        return;
    // Generator extents use the same units as line tops and character advances, so nothing here is
    // divided by pixels per unit.
    const Rect extentsRect = gen->get_rectExtents();
    const Vector2 extents{extentsRect.width, extentsRect.height};
    if (get_multiLine())
    {
        if (caretPos > m_DrawEnd)
        {
            const int32_t caretLine = DetermineCharacterLine(caretPos, gen);
            m_DrawEnd = GetLineEndPosition(gen, caretLine);
            const float bottomY = LineBottom(lines, caretLine);
            int32_t startLine = caretLine;
            while (startLine > 0 && lines.At(startLine - 1).top - bottomY <= extents.y)
                --startLine;
            m_DrawStart = GetLineStartPosition(gen, startLine);
        }
        else
        {
            // A caret above the window makes its own line the new top line; a caret inside the
            // window leaves the top where it is.
            if (caretPos < m_DrawStart)
                m_DrawStart = GetLineStartPosition(gen, DetermineCharacterLine(caretPos, gen));
            int32_t startLine = DetermineCharacterLine(m_DrawStart, gen);
            int32_t endLine = startLine;
            const float topY = lines.At(startLine).top;
            float bottomY = LineBottom(lines, endLine);
            // Adds lines downwards from the top line until the next one would exceed the height.
            while (endLine < lines.Count() - 1)
            {
                bottomY = LineBottom(lines, endLine + 1);
                if (topY - bottomY > extents.y)
                    break;
                ++endLine;
            }
            m_DrawEnd = GetLineEndPosition(gen, endLine);
            // Fills spare room from above when the text ends before the window is full, for
            // example after lines were deleted at the end. If the loop above stopped on a line
            // that did not fit, bottomY is that line's bottom, so the first test here fails and
            // the start stays put.
            while (startLine > 0 && lines.At(startLine - 1).top - bottomY <= extents.y)
                --startLine;
            m_DrawStart = GetLineStartPosition(gen, startLine);
        }
        return;
    }
    XentraListRef<UICharInfo> characters = gen->get_characterList();
    const int32_t visible = gen->get_visibleCharacterCount();
    // A shorter label can leave the old end beyond the last visible character.
    if (m_DrawEnd > visible)
        m_DrawEnd = visible;
    float width = 0;
    // The caret has left the window on the right, or sits at its right edge in a scrolled line.
    // The window is then measured backwards from the caret, which keeps as much text as possible
    // in front of it.
    if (caretPos > m_DrawEnd || (caretPos == m_DrawEnd && m_DrawStart > 0))
    {
        m_DrawEnd = caretPos;
        // Walks left until the next character would not fit, then steps back onto the last one
        // that did. With a width of 35, advances of 10 and the caret at 10, characters 9, 8 and 7
        // use 30, character 6 would make 40, and the window starts at 7.
        for (m_DrawStart = m_DrawEnd - 1; m_DrawStart >= 0; --m_DrawStart)
        {
            if (m_DrawStart >= characters.Count() || width + characters.At(m_DrawStart).advance > extents.x)
                break;
            width += characters.At(m_DrawStart).advance;
        }
        ++m_DrawStart;
    }
    else
    {
        if (caretPos < m_DrawStart)
            m_DrawStart = caretPos;
        // The end is measured again from the start, since the label or the rect may have changed
        // since the last call.
        m_DrawEnd = m_DrawStart;
    }
    // Extends to the right with the width that is left. In the backwards case width already counts
    // the text before the caret, so characters after it are added when there is still room.
    while (m_DrawEnd < visible && m_DrawEnd < characters.Count())
    {
        width += characters.At(m_DrawEnd).advance;
        if (width > extents.x)
            break;
        ++m_DrawEnd;
    }
}

void InputField::Rebuild(CanvasUpdate update)
{
    // Waits for the late step because the caret is placed from the text component's generator,
    // which has to reflect the new label by then.
    if (update == CanvasUpdate::LatePreRender)
        UpdateCaretGeometry();
}

void InputField::UpdateCaretGeometry()
{
    if (!get_shouldHideMobileInput())
        return;
    // The caret object is made once, on the first rebuild that has a live text component, and is
    // kept when the field is disabled.
    if (m_CaretRenderer == nullptr && input_field_display_local::Alive(m_TextComponent))
    {
        GameObject* go = xentra_new<GameObject>();
        if (!go)
            xentra_raise_out_of_memory();
        const std::string name = std::string(xentra_string_to_utf8(get_gameObject()->get_name()).c_str()) + kCaretSuffix;
        go->CtorWithName(xentra_string_new(name.c_str()));
        go->set_hideFlags(static_cast<HideFlags>(kCaretHideFlags));
        Transform* textParent = static_cast<Transform*>(m_TextComponent->get_transform())->get_parent();
        static_cast<Transform*>(go->get_transform())->SetParent(textParent, false);
        // Siblings are drawn in order, so being first puts the highlight behind the text instead
        // of over it.
        static_cast<Transform*>(go->get_transform())->SetAsFirstSibling();
        go->set_layer(get_gameObject()->get_layer());
        m_CaretRectTransform = Generic::AddComponent<RectTransform>(go);
        m_CaretRenderer = Generic::AddComponent<CanvasRenderer>(go);
        // Needs m_CaretRenderer to be assigned already, as it returns without effect when that is
        // null.
        UpdateCaretMaterial();
        // The text's parent may arrange its children; without this the caret object would take up
        // a place of its own in that layout.
        Generic::AddComponent<LayoutElement>(go)->set_ignoreLayout(true);
        SyncCaretRectWithText();
    }
    if (m_CaretRenderer == nullptr)
        return;
    FillCaretMesh(get_caretMesh());
    m_CaretRenderer->SetMesh(get_caretMesh());
}

void InputField::SyncCaretRectWithText()
{
    if (!input_field_display_local::Alive(m_TextComponent) || m_CaretRectTransform == nullptr)
        return;
    RectTransform* from = m_TextComponent->get_rectTransform();
    RectTransform* to = m_CaretRectTransform;
    // Writes the transform when some value differs and leaves it alone otherwise, so a rect that
    // already matches causes no transform changes. Local values can be copied directly because the
    // caret object was given the same parent as the text.
    if (to->get_localPosition() != from->get_localPosition() || Quaternion::op_Inequality(to->get_localRotation(), from->get_localRotation()) ||
        to->get_localScale() != from->get_localScale() || to->get_anchorMin() != from->get_anchorMin() ||
        to->get_anchorMax() != from->get_anchorMax() || to->get_anchoredPosition() != from->get_anchoredPosition() ||
        to->get_sizeDelta() != from->get_sizeDelta() || to->get_pivot() != from->get_pivot())
    {
        to->set_localPosition(from->get_localPosition());
        to->set_localRotation(from->get_localRotation());
        to->set_localScale(from->get_localScale());
        to->set_anchorMin(from->get_anchorMin());
        to->set_anchorMax(from->get_anchorMax());
        to->set_anchoredPosition(from->get_anchoredPosition());
        to->set_sizeDelta(from->get_sizeDelta());
        to->set_pivot(from->get_pivot());
    }
}

void InputField::UpdateCaretMaterial()
{
    if (!input_field_display_local::Alive(m_TextComponent) || m_CaretRenderer == nullptr)
        return;
    // The material passes through the text component's own modifiers, so the caret is treated like
    // the text it belongs to, masks included. The white texture leaves the vertex colour
    // unchanged.
    m_CaretRenderer->SetMaterialAndTexture(m_TextComponent->GetModifiedMaterial(Graphic::get_defaultGraphicMaterial()), Texture2D::get_whiteTexture());
}

// A field whose text was taken away (or destroyed) after its caret object
// was made draws no caret: there is no text to place it in.
void InputField::FillCaretMesh(Mesh* vbo)
{
    VertexHelper* helper = VertexHelper::New();
    try
    {
        // Without focus or text the helper stays empty, and filling the mesh from it erases
        // whatever was drawn before.
        if (get_isFocused() && input_field_display_local::Alive(m_TextComponent))
        {
            // The shift that snaps the text's origin to whole pixels; caret and highlight both
            // apply it so that they line up with the glyphs.
            const Vector2 roundingOffset = m_TextComponent->SnapPointToPixels(Vector2{0, 0});
            if (!get_hasTextSelection())
                GenerateCaret(helper, roundingOffset);
            else
                GenerateSelectionHighlight(helper, roundingOffset);
        }
        helper->FillMesh(vbo);
    }
    catch (XentraManagedException&)
    {
        // The helper has to be disposed on the failing path too, before the exception goes on to
        // the caller.
        helper->Dispose();
        throw;
    }
    helper->Dispose();
}

void InputField::CreateCaretVertices()
{
    if (m_CaretVertices)
        return;
    m_CaretVertices = XentraArrayRef<UIVertex>{xentra_array_new(XentraClassOf<UIVertex>::Get(), 4)};
    if (!m_CaretVertices)
        xentra_raise_out_of_memory();
    for (int32_t i = 0; i < 4; ++i)
    {
        m_CaretVertices.At(i) = UIVertex::defaultVertex;
        m_CaretVertices.At(i).uv0 = Vector2{0, 0};
    }
}

void InputField::GenerateCaret(VertexHelper* vbo, Vector2 roundingOffset)
{
    // In the dark phase of the blink the mesh is left without a quad.
    if (!m_CaretVisible)
        return;
    CreateCaretVertices();
    const float width = static_cast<float>(m_CaretWidth);
    // Turns the full-label position into one within the visible text: position 12 with a window
    // starting at 7 becomes 5. A caret before the window is held at 0.
    const int32_t adjustedPos = std::max(0, get_caretPositionInternal() - m_DrawStart);
    TextGenerator* gen = m_TextComponent->get_cachedTextGenerator();
    if (gen == nullptr || gen->get_lineList().Count() == 0)
        return;
    const float ppu = m_TextComponent->get_pixelsPerUnit();
    XentraListRef<UICharInfo> characters = gen->get_characterList();
    float x = adjustedPos < characters.Count() ? characters.At(adjustedPos).cursorPosition.x : 0;
    // The generator works in pixels and the mesh in local units: a cursor at 120 with 2 pixels per
    // unit lands at 60.
    x /= ppu;
    const Rect textRect = m_TextComponent->get_rectTransform()->get_rect();
    // Keeps the caret's left edge within the rect when the text before it runs past the right
    // side.
    if (x > textRect.x + textRect.width)
        x = textRect.x + textRect.width;
    const int32_t characterLine = DetermineCharacterLine(adjustedPos, gen);
    const UILineInfo line = gen->get_lineList().At(characterLine);
    const float startPosition = line.top / ppu;
    const float height = static_cast<float>(line.height) / ppu;
    const Color32 color = Color32::op_ImplicitFromColor(get_caretColor());
    // Bottom left, bottom right, top right, top left: the order in which the quad's vertices are
    // handed over.
    const Vector3 corners[4] = {{x, startPosition - height, 0}, {x + width, startPosition - height, 0}, {x + width, startPosition, 0},
                                {x, startPosition, 0}};
    const bool shift = roundingOffset != Vector2{0, 0};
    for (int32_t i = 0; i < 4; ++i)
    {
        UIVertex& v = m_CaretVertices.At(i);
        v.color = color;
        v.position = corners[i];
        if (shift)
        {
            v.position.x += roundingOffset.x;
            v.position.y += roundingOffset.y;
        }
    }
    vbo->AddUIVertexQuad(m_CaretVertices);
    // The composition window is placed in the coordinates of the display the
    // text's canvas draws to.
    int32_t screenHeight = Screen::get_height();
    Canvas* canvas = m_TextComponent->get_canvas();
    const int32_t displayIndex = input_field_display_local::Alive(canvas) ? canvas->get_targetDisplay() : 0;
    XentraArrayRef<Display*> displays = Display::displays;
    // Another display's height replaces the screen height when the index is above 0 and within the
    // list; otherwise the main screen's height stays.
    if (displayIndex > 0 && displays && displayIndex < static_cast<int32_t>(displays.Length()))
        screenHeight = displays.At(displayIndex)->get_renderingHeight();
    // Turns y over by subtracting from the display height: with a height of 1080 and a line top of
    // 100, the y passed on is 980.
    if (EventSystems::BaseInput* source = get_input())
        source->set_compositionCursorPos(Vector2{x, static_cast<float>(screenHeight) - startPosition});
}

void InputField::GenerateSelectionHighlight(VertexHelper* vbo, Vector2 roundingOffset)
{
    // Ends that lie before the window collapse to 0, so a selection that began off screen is drawn
    // from the first visible character. A selection from 3 to 12 with a window starting at 7
    // covers characters 0 to 4.
    const int32_t a = std::max(0, get_caretPositionInternal() - m_DrawStart);
    const int32_t b = std::max(0, get_caretSelectPositionInternal() - m_DrawStart);
    int32_t startChar = std::min(a, b);
    // Inclusive, hence the minus one. When both ends lie before the window this is -1 and the loop
    // below does not run.
    const int32_t endChar = std::max(a, b) - 1;
    TextGenerator* gen = m_TextComponent->get_cachedTextGenerator();
    XentraListRef<UILineInfo> lines = gen->get_lineList();
    if (lines.Count() <= 0)
        return;
    int32_t currentLineIndex = DetermineCharacterLine(startChar, gen);
    int32_t lastCharInLineIndex = GetLineEndPosition(gen, currentLineIndex);
    UIVertex vert = UIVertex::defaultVertex;
    vert.uv0 = Vector2{0, 0};
    vert.color = Color32::op_ImplicitFromColor(m_SelectionColor);
    const float ppu = m_TextComponent->get_pixelsPerUnit();
    const Rect textRect = m_TextComponent->get_rectTransform()->get_rect();
    XentraListRef<UICharInfo> characters = gen->get_characterList();
    for (int32_t currentChar = startChar; currentChar <= endChar && currentChar < gen->get_characterCount() && currentChar < characters.Count();
         ++currentChar)
    {
        // One quad is drawn per line, at the line's last character or at the end of the selection,
        // whichever comes first.
        if (currentChar != lastCharInLineIndex && currentChar != endChar)
            continue;
        const UICharInfo startCharInfo = characters.At(startChar);
        const UICharInfo endCharInfo = characters.At(currentChar);
        const UILineInfo line = lines.At(std::min(currentLineIndex, lines.Count() - 1));
        const float left = startCharInfo.cursorPosition.x / ppu;
        const float top = line.top / ppu;
        float right = (endCharInfo.cursorPosition.x + endCharInfo.advance) / ppu;
        const float bottom = top - static_cast<float>(line.height) / ppu;
        // The last character of a line can report an edge outside the rect; the highlight then
        // reaches to the rect's right side.
        if (right > textRect.x + textRect.width || right < textRect.x)
            right = textRect.x + textRect.width;
        // Taken before the four vertices are added, so the triangles refer to this line's quad and
        // not to an earlier one.
        const int32_t startIndex = vbo->get_currentVertCount();
        const Vector3 corners[4] = {{left, bottom, 0}, {right, bottom, 0}, {right, top, 0}, {left, top, 0}};
        for (const Vector3& corner : corners)
        {
            vert.position = Vector3{corner.x + roundingOffset.x, corner.y + roundingOffset.y, 0};
            vbo->AddVert(vert.position, vert.color, vert.uv0, vert.uv1, vert.normal, vert.tangent);
        }
        vbo->AddTriangle(startIndex, startIndex + 1, startIndex + 2);
        vbo->AddTriangle(startIndex + 2, startIndex + 3, startIndex);
        // The next quad begins with the character after this one, on the following line.
        startChar = currentChar + 1;
        ++currentLineIndex;
        lastCharInLineIndex = GetLineEndPosition(gen, currentLineIndex);
    }
}

void InputField::SetCaretVisible()
{
    if (!m_AllowInput)
        return;
    m_CaretVisible = true;
    // Unscaled time keeps running when the game's time scale is changed or set to zero.
    m_BlinkStartTime = Time::get_unscaledTime();
    SetCaretActive();
}

float InputField::get_preferredWidth()
{
    if (!input_field_display_local::Alive(m_TextComponent))
        return 0;
    const TextGenerationSettings settings = m_TextComponent->GetGenerationSettings(Vector2{0, 0});
    // Measures the whole of m_Text and not the visible piece, so scrolling does not change the
    // size asked for. The result goes from pixels to local units.
    return m_TextComponent->get_cachedTextGeneratorForLayout()->GetPreferredWidth(m_Text, settings) / m_TextComponent->get_pixelsPerUnit();
}

float InputField::get_preferredHeight()
{
    if (!input_field_display_local::Alive(m_TextComponent))
        return 0;
    // Passes the current width so that wrapped lines count towards the height; the width therefore
    // has to be settled before this is asked for.
    const TextGenerationSettings settings =
        m_TextComponent->GetGenerationSettings(Vector2{m_TextComponent->get_rectTransform()->get_rect().width, 0});
    return m_TextComponent->get_cachedTextGeneratorForLayout()->GetPreferredHeight(m_Text, settings) / m_TextComponent->get_pixelsPerUnit();
}

void InputField::OnEnable()
{
    Selectable::OnEnable();
    // Has to come before the length is read below, which would otherwise go through a null string.
    if (m_Text == nullptr)
        m_Text = xentra_string_empty();
    m_DrawStart = 0;
    m_DrawEnd = m_Text->GetLength();
    // A caret object from an earlier enabling still exists, and the text's material may have
    // changed in the meantime.
    if (m_CaretRenderer != nullptr)
        UpdateCaretMaterial();
    if (input_field_display_local::Alive(m_TextComponent))
    {
        RegisterTextCallbacks(m_TextComponent, true);
        UpdateLabel();
    }
}

void InputField::OnDisable()
{
    m_BlinkCoroutine = nullptr;
    DeactivateInputField();
    if (input_field_display_local::Alive(m_TextComponent))
        RegisterTextCallbacks(m_TextComponent, false);
    // Comes after the deactivation so that a rebuild queued by it is dropped too. A later Rebuild
    // on the disabled field would create the caret mesh again.
    CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(this);
    // The renderer lets go of its contents before the mesh is destroyed; the caret object stays
    // for the next enabling.
    if (m_CaretRenderer != nullptr)
        m_CaretRenderer->Clear();
    if (m_CaretMesh != nullptr)
    {
        Object::DestroyImmediate(m_CaretMesh);
        m_CaretMesh = nullptr;
    }
    Selectable::OnDisable();
}
} // namespace UI
} // namespace VelmoEngine
