/*
 * Declares a text graphic whose settings all live in one FontData record, which its getters read
 * directly and its setters change with a dirty mark. While enabled, a text is listed in
 * FontUpdateTracker under its font, and a rebuilt font texture comes back to it through
 * FontTextureChanged. Sizes are reported to layout through ILayoutElement from a generator of
 * their own, apart from the one that makes the mesh.
 */
#pragma once
// A string drawn with a font: the font settings record, the text graphic
// that hands them to the engine's text generator and meshes its glyph
// quads, and the tracker that regenerates texts when their dynamic font's
// glyph texture is rebuilt.

#include <gc/gc_allocator.h>

#include <unordered_map>

#include "Managed/VelmoEngine.UI/UI/Graphics/MaskableGraphic.h"
#include "Managed/VelmoEngine.UI/UI/Layout/LayoutInterfaces.h"
#include "Managed/VelmoEngine/TextRenderingModule.h"

namespace VelmoEngine
{
// How the generator treats lines wider (taller) than the extents.
enum class HorizontalWrapMode : int32_t
{
    // GetGenerationSettings passes these numbers to the generator as plain integers, so they must
    // keep their values.
    Wrap = 0,
    Overflow = 1
};
enum class VerticalWrapMode : int32_t
{
    // Passed on as a number too, in the same way as the horizontal mode.
    Truncate = 0,
    Overflow = 1
};

namespace UI
{
// A plain record: its setters only store, with no limits and no dirty marks. Changes to a live
// text belong in Text's setters, which also request the rebuild and, for the font, move the text
// in the tracker.
class FontData : public XentraObject
{
public:
    // The largest font size kept from stored data.
    static constexpr int32_t kMaxStoredFontSize = 300;

    // Null until a font is assigned; a text without one is neither tracked nor meshed.
    Font* m_Font = nullptr;
    // The wanted size. For a font that isn't dynamic it serves only as the divisor in
    // get_pixelsPerUnit.
    int32_t m_FontSize = 14;
    FontStyle m_FontStyle = FontStyle::Normal;
    bool m_BestFit = false;
    // The lower and upper bounds for best fit. After loading they are clamped so that the font
    // size lies between them.
    int32_t m_MinSize = 10;
    int32_t m_MaxSize = 40;
    TextAnchor m_Alignment = TextAnchor::UpperLeft;
    bool m_AlignByGeometry = false;
    bool m_RichText = true;
    HorizontalWrapMode m_HorizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode m_VerticalOverflow = VerticalWrapMode::Truncate;
    float m_LineSpacing = 1.0f;

    Font* get_font() const { return m_Font; }
    void set_font(Font* value) { m_Font = value; }
    int32_t get_fontSize() const { return m_FontSize; }
    void set_fontSize(int32_t value) { m_FontSize = value; }
    FontStyle get_fontStyle() const { return m_FontStyle; }
    void set_fontStyle(FontStyle value) { m_FontStyle = value; }
    bool get_bestFit() const { return m_BestFit; }
    void set_bestFit(bool value) { m_BestFit = value; }
    int32_t get_minSize() const { return m_MinSize; }
    void set_minSize(int32_t value) { m_MinSize = value; }
    int32_t get_maxSize() const { return m_MaxSize; }
    void set_maxSize(int32_t value) { m_MaxSize = value; }
    TextAnchor get_alignment() const { return m_Alignment; }
    void set_alignment(TextAnchor value) { m_Alignment = value; }
    bool get_alignByGeometry() const { return m_AlignByGeometry; }
    void set_alignByGeometry(bool value) { m_AlignByGeometry = value; }
    bool get_richText() const { return m_RichText; }
    void set_richText(bool value) { m_RichText = value; }
    HorizontalWrapMode get_horizontalOverflow() const { return m_HorizontalOverflow; }
    void set_horizontalOverflow(HorizontalWrapMode value) { m_HorizontalOverflow = value; }
    VerticalWrapMode get_verticalOverflow() const { return m_VerticalOverflow; }
    void set_verticalOverflow(VerticalWrapMode value) { m_VerticalOverflow = value; }
    float get_lineSpacing() const { return m_LineSpacing; }
    void set_lineSpacing(float value) { m_LineSpacing = value; }
    // Empty because the member initialisers already hold the defaults.
    void Ctor() {}
    static FontData* get_defaultFontData();
    // Nothing to prepare before saving; the sizes are put in range on loading instead.
    void OnBeforeSerialize() {}
    void OnAfterDeserialize();
};

class Text : public MaskableGraphic, public ILayoutElement
{
public:
    // Must not be null: the getters below read through it untested. Ctor fills it.
    FontData* m_FontData = nullptr;
    // Ctor and set_text store the empty string in place of null, but the code that reads it for
    // emptiness accepts both.
    XentraString* m_Text = nullptr;
    // Made on first use by get_cachedTextGenerator; holds the vertices for the current mesh.
    TextGenerator* m_TextCache = nullptr;
    // Made on first use, and used only to measure the preferred width and height.
    TextGenerator* m_TextCacheForLayout = nullptr;
    // True only while OnPopulateMesh is at work, when FontTextureChanged must do nothing.
    bool m_DisableFontTextureRebuiltCallback = false;
    // Scratch space for one quad, overwritten for each glyph, so nothing should be kept in it
    // between calls.
    XentraArrayRef<UIVertex> m_TempVerts;

    void Ctor();

    virtual XentraString* get_text() { return m_Text; }
    virtual void set_text(XentraString* value);
    Font* get_font() { return m_FontData->m_Font; }
    void set_font(Font* value);
    bool get_supportRichText() { return m_FontData->m_RichText; }
    void set_supportRichText(bool value);
    bool get_resizeTextForBestFit() { return m_FontData->m_BestFit; }
    void set_resizeTextForBestFit(bool value);
    int32_t get_resizeTextMinSize() { return m_FontData->m_MinSize; }
    void set_resizeTextMinSize(int32_t value);
    int32_t get_resizeTextMaxSize() { return m_FontData->m_MaxSize; }
    void set_resizeTextMaxSize(int32_t value);
    TextAnchor get_alignment() { return m_FontData->m_Alignment; }
    void set_alignment(TextAnchor value);
    bool get_alignByGeometry() { return m_FontData->m_AlignByGeometry; }
    void set_alignByGeometry(bool value);
    int32_t get_fontSize() { return m_FontData->m_FontSize; }
    void set_fontSize(int32_t value);
    HorizontalWrapMode get_horizontalOverflow() { return m_FontData->m_HorizontalOverflow; }
    void set_horizontalOverflow(HorizontalWrapMode value);
    VerticalWrapMode get_verticalOverflow() { return m_FontData->m_VerticalOverflow; }
    void set_verticalOverflow(VerticalWrapMode value);
    float get_lineSpacing() { return m_FontData->m_LineSpacing; }
    void set_lineSpacing(float value);
    FontStyle get_fontStyle() { return m_FontData->m_FontStyle; }
    void set_fontStyle(FontStyle value);
    TextGenerator* get_cachedTextGenerator();
    TextGenerator* get_cachedTextGeneratorForLayout();
    float get_pixelsPerUnit();

    Texture* get_mainTexture() override;
    // Remakes the mesh after the font texture was rebuilt; meant for the tracker, which calls it
    // on each text listed under the font.
    void FontTextureChanged();
    void OnEnable() override;
    void OnDisable() override;
    void UpdateGeometry() override;
    void AssignDefaultFont();
    TextGenerationSettings GetGenerationSettings(Vector2 extents);
    static Vector2 GetTextAnchorPivot(TextAnchor anchor);
    void OnPopulateMesh(VertexHelper* toFill) override;

    // Both are empty because the preferred sizes are measured when asked for, not computed in
    // advance and stored.
    void CalculateLayoutInputHorizontal() override {}
    void CalculateLayoutInputVertical() override {}
    float get_minWidth() override { return 0; }
    float get_preferredWidth() override;
    float get_flexibleWidth() override { return -1; }
    float get_minHeight() override { return 0; }
    float get_preferredHeight() override;
    float get_flexibleHeight() override { return -1; }
    int32_t get_layoutPriority() override { return 0; }

private:
    // Stores a changed setting and dirties the vertices, and the layout
    // unless told not to.
    template<class T>
    void Setting(T& field, T value, bool layout = true);
};

// Maps each font in use to its texts, so that one engine callback serves them all. It holds the
// callback only while at least one font is listed.
class FontUpdateTracker : public XentraObject
{
public:
    // The allocator places the nodes in collected memory, so the fonts and sets they point to stay
    // reachable. Keys compare by address. The sets hold XentraObject pointers that RebuildForFont
    // casts to Text, so nothing but a Text may be added.
    typedef std::unordered_map<XentraObject*, IndexedSet<XentraObject>*, std::hash<XentraObject*>, std::equal_to<XentraObject*>,
                               gc_allocator<std::pair<XentraObject* const, IndexedSet<XentraObject>*> > >
        FontMap;

    static void TrackText(Text* t);
    // Call it before the text's font changes, since the entry is found through the current font.
    static void UntrackText(Text* t);
    static void RebuildForFont(Font* f);
    // The texts tracked under the font, for inspection; null for none.
    static IndexedSet<XentraObject>* TextsOf(Font* f);
};

void RegisterTextClasses(XentraImage* image);
} // namespace UI
} // namespace VelmoEngine
