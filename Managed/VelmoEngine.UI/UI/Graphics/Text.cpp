/*
 * Turns a string and a font settings record into glyph quads for the canvas, and keeps those quads
 * in step with the font's texture. Setters store a changed value and mark vertices or layout
 * dirty; OnPopulateMesh later feeds the settings to a cached generator and scales its pixel
 * positions back to canvas units. Preferred sizes go through a second generator, so measuring
 * doesn't disturb the mesh results. Enabled texts are filed by font in a shared map, whose single
 * engine callback leads through RebuildForFont to FontTextureChanged. The map is keyed by the
 * text's current font, so a text must leave it before its font changes and join it again
 * afterwards.
 */
#include "Managed/VelmoEngine.UI/UI/Graphics/Text.h"

#include <algorithm>
#include <cstring>

#include "Managed/VelmoEngine.UI/UI/Core/CanvasUpdateRegistry.h"
#include "Managed/VelmoEngine.UI/UI/Core/ManagedInterfaces.h"
#include "Managed/VelmoEngine.UI/UI/Core/StoredFields.h"
#include "Managed/VelmoEngine/Events.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/RectTransform.h"
#include "Managed/VelmoEngine/Texture.h"
#include "Managed/VelmoEngine/UIModule.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace UI
{
namespace
{
// Static storage, which the collector scans.
FontUpdateTracker::FontMap* s_Tracked = nullptr;
// One delegate serves both subscribing and unsubscribing, so it is kept here instead of being
// built for each call.
Font::FontTextureRebuiltHandler* s_RebuildHandler = nullptr;

// The built-in font a text without one can be given: the name the built-in
// resources hold the default font under, as the engine's own text code asks.
const char* const kBuiltinFontName = "Arial.ttf";

namespace text_local
{
// Goes through the engine's own conversion to bool and not a bare null test, because a non-null
// pointer can belong to an object the engine counts as gone. FontTextureChanged relies on this
// when it tests itself.
bool Alive(Object* o) { return Object::op_Implicit(o); }
} // namespace text_local

// Null and zero length count as the same, so callers need no separate null test before reading the
// length.
bool IsEmpty(XentraString* s) { return s == nullptr || s->GetLength() == 0; }

// Compares by content, unit by unit, with no regard to culture or case. set_text uses it so that
// assigning an equal string held in another object causes no rebuild.
bool SameString(XentraString* a, XentraString* b)
{
    // Also settles the case of two nulls, so the next test only has to reject a single null.
    if (a == b)
        return true;
    // The lengths must match before the compare below, which reads a's length from both buffers.
    if (a == nullptr || b == nullptr || a->GetLength() != b->GetLength())
        return false;
    // The length counts 16-bit units, while memcmp takes bytes: 5 characters compare 10 bytes.
    return std::memcmp(a->GetChars(), b->GetChars(), sizeof(char16_t) * static_cast<size_t>(a->GetLength())) == 0;
}

// Builds the map on first use and keeps it for the life of the process; it is never destroyed,
// only emptied.
FontUpdateTracker::FontMap& Tracked()
{
    if (!s_Tracked)
    {
        // Uncollectable memory is still scanned by the collector but not freed by it, so the
        // pointers the map holds keep their targets reachable.
        void* storage = GC_MALLOC_UNCOLLECTABLE(sizeof(FontUpdateTracker::FontMap));
        if (!storage)
            xentra_raise_out_of_memory();
        // Placement new runs the map's constructor in the collector's memory; plain new would put
        // the map where the collector doesn't look.
        s_Tracked = new (storage) FontUpdateTracker::FontMap();
    }
    return *s_Tracked;
}

// Binds the static RebuildForFont with a null target. The method is looked up by name and
// parameter count, so the string and the 1 must agree with the registration in
// RegisterTextClasses, which has to run first.
Font::FontTextureRebuiltHandler* RebuildHandler()
{
    if (!s_RebuildHandler)
        s_RebuildHandler = static_cast<Font::FontTextureRebuiltHandler*>(
            xentra_delegate_new(XentraClassOf<Font::FontTextureRebuiltHandler>::Get(), nullptr,
                                XentraClassOf<FontUpdateTracker>::Get()->FindMethod("RebuildForFont", 1)));
    return s_RebuildHandler;
}
} // namespace

// ---- FontData ------------------------------------------------------------------

FontData* FontData::get_defaultFontData()
{
    // The default settings are FontData's member initialisers; its Ctor is empty, so it isn't
    // called here.
    FontData* data = xentra_new<FontData>();
    if (!data)
        xentra_raise_out_of_memory();
    return data;
}

// Brings loaded sizes into the order 0 <= min <= size <= max <= 300. The font size is settled
// first because it bounds the other two: stored size 400, min 350 and max 200 all become 300,
// while size 14, min 20 and max 10 all become 14. The property setters don't apply these limits.
void FontData::OnAfterDeserialize()
{
    // Must come first: with the size inside 0 to 300, the lower bound never exceeds the upper one
    // in the two calls below, which std::clamp requires.
    m_FontSize = std::clamp(m_FontSize, 0, kMaxStoredFontSize);
    m_MinSize = std::clamp(m_MinSize, 0, m_FontSize);
    m_MaxSize = std::clamp(m_MaxSize, m_FontSize, kMaxStoredFontSize);
}

// ---- Text ----------------------------------------------------------------------

void Text::Ctor()
{
    // The getters read through this record without a null test, so it is set before anything else,
    // the base Ctor included.
    m_FontData = FontData::get_defaultFontData();
    m_Text = xentra_string_empty();
    m_DisableFontTextureRebuiltCallback = false;
    // Four slots, one for each corner of a glyph quad. OnPopulateMesh reuses this array for each
    // quad and indexes it with 0 to 3, so its length must stay 4.
    m_TempVerts = XentraArrayRef<UIVertex>{xentra_array_new(XentraClassOf<UIVertex>::Get(), 4)};
    if (!m_TempVerts)
        xentra_raise_out_of_memory();
    MaskableGraphic::Ctor();
    // Set after the base Ctor, so that nothing the base sets up can override it. The text is
    // meshed through the OnPopulateMesh overload that fills a VertexHelper.
    set_useLegacyMeshGeneration(false);
}

// Null is stored as the empty string, and an unchanged text returns early without marking anything
// dirty.
void Text::set_text(XentraString* value)
{
    if (IsEmpty(value))
    {
        // Going from null to empty, or the reverse, is no visible change.
        if (IsEmpty(m_Text))
            return;
        m_Text = xentra_string_empty();
        SetVerticesDirty();
        return;
    }
    if (SameString(m_Text, value))
        return;
    // Strings are kept by reference here; the layout is marked as well because the preferred width
    // and height are measured from m_Text.
    m_Text = value;
    SetVerticesDirty();
    SetLayoutDirty();
}

// Moves the text from the old font's set to the new one's. Going through the font field directly
// would leave the text filed under the wrong font.
void Text::set_font(Font* value)
{
    if (Object::op_Equality(m_FontData->m_Font, value))
        return;
    // Has to run while m_FontData still holds the old font, since UntrackText finds the set
    // through get_font.
    FontUpdateTracker::UntrackText(this);
    m_FontData->m_Font = value;
    // Reads the new font just stored; with a null font it does nothing and the text stays
    // untracked.
    FontUpdateTracker::TrackText(this);
    SetAllDirty();
}

// The template body lives in this file, which works because it is private and the setters below
// are its callers. The test for an unchanged value spares a rebuild when scripts assign the same
// setting every frame.
template<class T>
void Text::Setting(T& field, T value, bool layout)
{
    if (field == value)
        return;
    field = value;
    SetVerticesDirty();
    if (layout)
        SetLayoutDirty();
}

void Text::set_supportRichText(bool value) { Setting(m_FontData->m_RichText, value); }
void Text::set_resizeTextForBestFit(bool value) { Setting(m_FontData->m_BestFit, value); }
void Text::set_resizeTextMinSize(int32_t value) { Setting(m_FontData->m_MinSize, value); }
void Text::set_resizeTextMaxSize(int32_t value) { Setting(m_FontData->m_MaxSize, value); }
void Text::set_alignment(TextAnchor value) { Setting(m_FontData->m_Alignment, value); }
// The one setting passed with layout off: it marks the vertices dirty but requests no new layout.
void Text::set_alignByGeometry(bool value) { Setting(m_FontData->m_AlignByGeometry, value, false); }
void Text::set_fontSize(int32_t value) { Setting(m_FontData->m_FontSize, value); }
void Text::set_horizontalOverflow(HorizontalWrapMode value) { Setting(m_FontData->m_HorizontalOverflow, value); }
void Text::set_verticalOverflow(VerticalWrapMode value) { Setting(m_FontData->m_VerticalOverflow, value); }
void Text::set_lineSpacing(float value) { Setting(m_FontData->m_LineSpacing, value); }
void Text::set_fontStyle(FontStyle value) { Setting(m_FontData->m_FontStyle, value); }

// The generator behind the mesh, made on first use. Its vertices are read back in OnPopulateMesh,
// and FontTextureChanged and OnEnable invalidate it.
TextGenerator* Text::get_cachedTextGenerator()
{
    if (m_TextCache == nullptr)
    {
        TextGenerator* generator = xentra_new<TextGenerator>();
        if (!generator)
            xentra_raise_out_of_memory();
        // The capacity comes from the text at the time of creation; a later, longer text keeps the
        // same generator.
        if (!IsEmpty(m_Text))
            generator->CtorWithCapacity(m_Text->GetLength());
        else
            generator->Ctor();
        // Stored only once constructed, so a failure above leaves the field null and the next call
        // tries again.
        m_TextCache = generator;
    }
    return m_TextCache;
}

// Kept apart from the mesh generator because the preferred sizes are measured with other extents;
// sharing one would replace the results made for the real rectangle.
TextGenerator* Text::get_cachedTextGeneratorForLayout()
{
    if (m_TextCacheForLayout == nullptr)
    {
        TextGenerator* generator = xentra_new<TextGenerator>();
        if (!generator)
            xentra_raise_out_of_memory();
        generator->Ctor();
        m_TextCacheForLayout = generator;
    }
    return m_TextCacheForLayout;
}

// Takes the first that exists: the texture of the font's material, which holds the glyphs, then
// that of the text's own material, then the base graphic's. The font, its material and the texture
// are tested in turn because each may be missing.
Texture* Text::get_mainTexture()
{
    Font* font = get_font();
    if (text_local::Alive(font) && text_local::Alive(font->get_material()) && text_local::Alive(font->get_material()->get_mainTexture()))
        return font->get_material()->get_mainTexture();
    if (text_local::Alive(m_Material))
        return m_Material->get_mainTexture();
    return Graphic::get_mainTexture();
}

// The factor between generator pixels and canvas units, used both as the generator's scale and to
// divide its results. Dynamic fonts follow the canvas scale. Other fonts have glyphs of one size,
// so the ratio of that size to the wanted one is used: a font made at 32 shown at 16 gives 2, and
// each pixel becomes half a unit.
float Text::get_pixelsPerUnit()
{
    Canvas* c = get_canvas();
    if (!text_local::Alive(c))
        return 1;
    Font* font = get_font();
    // A missing font is treated as a dynamic one here, which also keeps the size reads below off a
    // missing font.
    if (!text_local::Alive(font) || font->get_dynamic())
        return c->get_scaleFactor();
    // Avoids dividing by a zero size and a zero or negative factor, as the callers divide by the
    // result.
    if (m_FontData->m_FontSize <= 0 || font->get_fontSize() <= 0)
        return 1;
    return static_cast<float>(font->get_fontSize()) / static_cast<float>(m_FontData->m_FontSize);
}

// Reached through RebuildForFont when the glyph texture of this text's font was rebuilt. Glyphs
// may have moved within the texture, so the cached vertices with their texture coordinates are out
// of date.
void Text::FontTextureChanged()
{
    // The flag is up while OnPopulateMesh runs the generator. That can itself cause the texture
    // rebuild, and reacting then would start meshing again inside the same call.
    if (!text_local::Alive(this) || m_DisableFontTextureRebuiltCallback)
        return;
    // Done before the active test, so that an inactive text doesn't keep stale vertices either.
    get_cachedTextGenerator()->Invalidate();
    if (!IsActive())
        return;
    // Within a rebuild pass the mesh is remade at once; outside one, marking everything dirty
    // leaves it to the next pass.
    if (CanvasUpdateRegistry::IsRebuildingGraphics() || CanvasUpdateRegistry::IsRebuildingLayout())
        UpdateGeometry();
    else
        SetAllDirty();
}

void Text::OnEnable()
{
    MaskableGraphic::OnEnable();
    // The font texture may have been rebuilt while the text was disabled and untracked, so old
    // vertices can't be reused.
    get_cachedTextGenerator()->Invalidate();
    FontUpdateTracker::TrackText(this);
}

void Text::OnDisable()
{
    FontUpdateTracker::UntrackText(this);
    MaskableGraphic::OnDisable();
}

// Without a font the base update is skipped, and the mesh stays as it was.
void Text::UpdateGeometry()
{
    if (text_local::Alive(get_font()))
        Graphic::UpdateGeometry();
}

// Goes through set_font and not the field, so that tracking and the dirty marks follow.
void Text::AssignDefaultFont() { set_font(Generic::GetBuiltinResource<Font>(xentra_string_new(kBuiltinFontName))); }

// Gathers the settings for one generator run. Callers choose the extents: the real rectangle for
// the mesh, zero on the measured axis for the preferred sizes.
TextGenerationSettings Text::GetGenerationSettings(Vector2 extents)
{
    TextGenerationSettings settings{};
    Font* font = get_font();
    settings.font = font;
    settings.color = get_color();
    // Sizes are passed only for dynamic fonts; for others they keep their initial values, and the
    // wanted size takes effect through the scale factor instead.
    if (text_local::Alive(font) && font->get_dynamic())
    {
        settings.fontSize = m_FontData->m_FontSize;
        settings.bestFitMinSize = m_FontData->m_MinSize;
        settings.bestFitMaxSize = m_FontData->m_MaxSize;
    }
    settings.lineSpacing = m_FontData->m_LineSpacing;
    settings.richText = m_FontData->m_RichText;
    settings.scaleFactor = get_pixelsPerUnit();
    settings.fontStyle = m_FontData->m_FontStyle;
    settings.textAnchor = m_FontData->m_Alignment;
    settings.alignToGlyphBounds = m_FontData->m_AlignByGeometry;
    settings.bestFit = m_FontData->m_BestFit;
    settings.fitExtentsToText = false;
    settings.verticalOverflow = static_cast<int32_t>(m_FontData->m_VerticalOverflow);
    settings.horizontalOverflow = static_cast<int32_t>(m_FontData->m_HorizontalOverflow);
    settings.extents = extents;
    settings.pivot = get_rectTransform()->get_pivot();
    settings.keepOverflowingLines = false;
    return settings;
}

// Maps an anchor to a pivot in the unit square: x runs from 0 at the left to 1 at the right, y
// from 0 at the bottom to 1 at the top, so UpperRight gives (1, 1) and LowerCenter (0.5, 0).
Vector2 Text::GetTextAnchorPivot(TextAnchor anchor)
{
    switch (anchor)
    {
    case TextAnchor::UpperLeft: return Vector2{0, 1};
    case TextAnchor::UpperCenter: return Vector2{0.5f, 1};
    case TextAnchor::UpperRight: return Vector2{1, 1};
    case TextAnchor::MiddleLeft: return Vector2{0, 0.5f};
    case TextAnchor::MiddleCenter: return Vector2{0.5f, 0.5f};
    case TextAnchor::MiddleRight: return Vector2{1, 0.5f};
    case TextAnchor::LowerLeft: return Vector2{0, 0};
    case TextAnchor::LowerCenter: return Vector2{0.5f, 0};
    case TextAnchor::LowerRight: return Vector2{1, 0};
    }
    // Reached only by a value outside the nine anchors, which is treated as the lower left.
    return Vector2{0, 0};
}

// Runs the generator over the rectangle, scales and shifts its vertices, and adds them as quads.
// Without a font it returns before clearing, so toFill is left untouched.
void Text::OnPopulateMesh(VertexHelper* toFill)
{
    if (!text_local::Alive(get_font()))
        return;
    // Keeps FontTextureChanged quiet until the quads are done. A return added between here and the
    // reset at the end would leave the text deaf to later texture rebuilds.
    m_DisableFontTextureRebuiltCallback = true;
    const Rect r = get_rectTransform()->get_rect();
    const TextGenerationSettings settings = GetGenerationSettings(Vector2{r.width, r.height});
    TextGenerator* generator = get_cachedTextGenerator();
    generator->PopulateAndReport(get_text(), settings, get_gameObject());
    XentraListRef<UIVertex> verts = generator->get_vertexList();
    // The generator worked at the scale of get_pixelsPerUnit, so this undoes it: at a factor of 2,
    // a vertex at x = 101 lands at 50.5.
    const float unitsPerPixel = 1 / get_pixelsPerUnit();
    // The last four vertices are left out. Twelve vertices give 8 and so two quads; an empty list
    // gives -4, the loop doesn't run, and the cleared mesh stays empty.
    const int32_t vertCount = verts.Count() - 4;
    // One offset, taken from the first vertex, moves the whole text. Snapping vertices one by one
    // would change the shapes and spacing of the glyphs.
    Vector2 roundingOffset{0, 0};
    if (verts.Count() > 0)
    {
        const Vector2 first{verts.At(0).position.x * unitsPerPixel, verts.At(0).position.y * unitsPerPixel};
        const Vector2 snapped = SnapPointToPixels(first);
        // If the first vertex is at (10.3, 4.8) and snaps to (10, 5), the offset is (-0.3, 0.2).
        roundingOffset = Vector2{snapped.x - first.x, snapped.y - first.y};
    }
    toFill->Clear();
    // Compares the squared length, which saves a square root; offsets shorter than about 0.00001
    // units are ignored.
    const bool shift = roundingOffset.x * roundingOffset.x + roundingOffset.y * roundingOffset.y >= 9.99999944e-11f;
    for (int32_t i = 0; i < vertCount; ++i)
    {
        // The remainder by 4, so i = 5 fills slot 1. A quad goes out each time slot 3 is filled.
        const int32_t tempVertsIndex = i & 3;
        UIVertex& v = m_TempVerts.At(tempVertsIndex);
        // Copies the vertex, so the scaling below changes the scratch slot and not the generator's
        // own list.
        v = verts.At(i);
        v.position.x *= unitsPerPixel;
        v.position.y *= unitsPerPixel;
        v.position.z *= unitsPerPixel;
        if (shift)
        {
            v.position.x += roundingOffset.x;
            v.position.y += roundingOffset.y;
        }
        if (tempVertsIndex == 3)
            toFill->AddUIVertexQuad(m_TempVerts);
    }
    m_DisableFontTextureRebuiltCallback = false;
}

// Measures with zero extents and brings the pixel result back to units: 240 pixels at a factor of
// 2 is a width of 120.
float Text::get_preferredWidth()
{
    const TextGenerationSettings settings = GetGenerationSettings(Vector2{0, 0});
    return get_cachedTextGeneratorForLayout()->GetPreferredWidth(m_Text, settings) / get_pixelsPerUnit();
}

// The height depends on where lines wrap, so the current width is passed in; it is meaningful only
// once the width has been laid out.
float Text::get_preferredHeight()
{
    const TextGenerationSettings settings = GetGenerationSettings(Vector2{GetPixelSnappedRect().width, 0});
    return get_cachedTextGeneratorForLayout()->GetPreferredHeight(m_Text, settings) / get_pixelsPerUnit();
}

// ---- FontUpdateTracker ------------------------------------------------------------

void FontUpdateTracker::TrackText(Text* t)
{
    // Repeated tracking of the same text is harmless, since it is added below only if absent.
    if (t == nullptr || !text_local::Alive(t->get_font()))
        return;
    FontMap& tracked = Tracked();
    Font* font = t->get_font();
    auto found = tracked.find(font);
    if (found == tracked.end())
    {
        // Subscribes for the first font only, so the test has to come before the new entry is
        // inserted.
        if (tracked.empty())
            Font::add_fontTextureRebuilt(RebuildHandler());
        found = tracked.emplace(font, IndexedSet<XentraObject>::New()).first;
    }
    found->second->AddUnique(t);
}

// Undoes TrackText, finding the set through the font the text has now. A font whose set becomes
// empty is dropped from the map, and the last font to go ends the subscription.
void FontUpdateTracker::UntrackText(Text* t)
{
    if (t == nullptr || !text_local::Alive(t->get_font()))
        return;
    FontMap& tracked = Tracked();
    auto found = tracked.find(t->get_font());
    if (found == tracked.end())
        return;
    found->second->Remove(t);
    if (found->second->Count() != 0)
        return;
    tracked.erase(found);
    if (tracked.empty())
        Font::remove_fontTextureRebuilt(RebuildHandler());
}

// The engine's callback for any rebuilt font; fonts no text is filed under are passed over.
void FontUpdateTracker::RebuildForFont(Font* f)
{
    FontMap& tracked = Tracked();
    auto found = tracked.find(f);
    if (found == tracked.end())
        return;
    IndexedSet<XentraObject>* texts = found->second;
    // The count is read again on each pass, so the index stays in range if a callback changes the
    // set.
    for (int32_t i = 0; i < texts->Count(); ++i)
        static_cast<Text*>(texts->Get(i))->FontTextureChanged();
}

// Looks up without inserting, and returns the live set and not a copy.
IndexedSet<XentraObject>* FontUpdateTracker::TextsOf(Font* f)
{
    FontMap& tracked = Tracked();
    auto found = tracked.find(f);
    return found == tracked.end() ? nullptr : found->second;
}

// Describes the types to the runtime by name. Method names are also used for lookups, as in
// RebuildHandler, so a name changed here must be changed there too.
void RegisterTextClasses(XentraImage* image)
{
    XentraClassBuilder<HorizontalWrapMode>(image, "VelmoEngine", "HorizontalWrapMode")
        .Value("Wrap", HorizontalWrapMode::Wrap)
        .Value("Overflow", HorizontalWrapMode::Overflow);
    XentraClassBuilder<VerticalWrapMode>(image, "VelmoEngine", "VerticalWrapMode")
        .Value("Truncate", VerticalWrapMode::Truncate)
        .Value("Overflow", VerticalWrapMode::Overflow);
    const char* const ns = "VelmoEngine.UI";
    // Each Stored call belongs to the Field call just before it, so the pairs must be kept
    // together and in order.
    XentraClassBuilder<FontData, XentraObject> data(image, ns, "FontData", kXentraTypeAttrPublic | kXentraTypeAttrSerializable);
    data.Implements(XentraClassOf<ISerializationCallbackReceiver>::Get());
    data.Field("m_Font", &FontData::m_Font, kXentraFieldPrivate);
    Stored(data, {"font"});
    data.Field("m_FontSize", &FontData::m_FontSize, kXentraFieldPrivate);
    Stored(data, {"fontSize"});
    data.Field("m_FontStyle", &FontData::m_FontStyle, kXentraFieldPrivate);
    Stored(data, {"fontStyle"});
    data.Field("m_BestFit", &FontData::m_BestFit, kXentraFieldPrivate);
    Stored(data);
    data.Field("m_MinSize", &FontData::m_MinSize, kXentraFieldPrivate);
    Stored(data);
    data.Field("m_MaxSize", &FontData::m_MaxSize, kXentraFieldPrivate);
    Stored(data);
    data.Field("m_Alignment", &FontData::m_Alignment, kXentraFieldPrivate);
    Stored(data, {"alignment"});
    data.Field("m_AlignByGeometry", &FontData::m_AlignByGeometry, kXentraFieldPrivate);
    Stored(data);
    data.Field("m_RichText", &FontData::m_RichText, kXentraFieldPrivate);
    Stored(data, {"richText"});
    data.Field("m_HorizontalOverflow", &FontData::m_HorizontalOverflow, kXentraFieldPrivate);
    Stored(data);
    data.Field("m_VerticalOverflow", &FontData::m_VerticalOverflow, kXentraFieldPrivate);
    Stored(data);
    data.Field("m_LineSpacing", &FontData::m_LineSpacing, kXentraFieldPrivate);
    Stored(data);
    data.Constructor(&FontData::Ctor)
        .Method("get_defaultFontData", &FontData::get_defaultFontData)
            .Method("get_font", &FontData::get_font)
            .Method("set_font", &FontData::set_font)
            .Method("get_fontSize", &FontData::get_fontSize)
            .Method("set_fontSize", &FontData::set_fontSize)
            .Method("get_fontStyle", &FontData::get_fontStyle)
            .Method("set_fontStyle", &FontData::set_fontStyle)
            .Method("get_bestFit", &FontData::get_bestFit)
            .Method("set_bestFit", &FontData::set_bestFit)
            .Method("get_minSize", &FontData::get_minSize)
            .Method("set_minSize", &FontData::set_minSize)
            .Method("get_maxSize", &FontData::get_maxSize)
            .Method("set_maxSize", &FontData::set_maxSize)
            .Method("get_alignment", &FontData::get_alignment)
            .Method("set_alignment", &FontData::set_alignment)
            .Method("get_alignByGeometry", &FontData::get_alignByGeometry)
            .Method("set_alignByGeometry", &FontData::set_alignByGeometry)
            .Method("get_richText", &FontData::get_richText)
            .Method("set_richText", &FontData::set_richText)
            .Method("get_horizontalOverflow", &FontData::get_horizontalOverflow)
            .Method("set_horizontalOverflow", &FontData::set_horizontalOverflow)
            .Method("get_verticalOverflow", &FontData::get_verticalOverflow)
            .Method("set_verticalOverflow", &FontData::set_verticalOverflow)
            .Method("get_lineSpacing", &FontData::get_lineSpacing)
            .Method("set_lineSpacing", &FontData::set_lineSpacing)
        .VirtualMethod("OnBeforeSerialize", &FontData::OnBeforeSerialize)
        .VirtualMethod("OnAfterDeserialize", &FontData::OnAfterDeserialize);

    XentraClassBuilder<Text, MaskableGraphic> b(image, ns, "Text");
    ComponentMenu(b, "UI/Text", 10);
    b.Implements(InterfaceClassOf<ILayoutElement>());
    b.Field("m_FontData", &Text::m_FontData, kXentraFieldPrivate);
    Stored(b);
    b.Field("m_Text", &Text::m_Text, kXentraFieldFamily);
    Stored(b);
    TextArea(b, 3, 10);
    // The generators, the callback flag and the vertex buffer are working state set up at run
    // time, so they are marked as not serialized; only the font data and the string are stored.
    const uint16_t own = kXentraFieldPrivate | kXentraFieldNotSerialized;
    b.Field("m_TextCache", &Text::m_TextCache, own)
        .Field("m_TextCacheForLayout", &Text::m_TextCacheForLayout, own)
        .Field("m_DisableFontTextureRebuiltCallback", &Text::m_DisableFontTextureRebuiltCallback, kXentraFieldFamily | kXentraFieldNotSerialized)
        .Field("m_TempVerts", &Text::m_TempVerts, own)
        .Constructor(&Text::Ctor)
        .VirtualMethod("get_text", &Text::get_text)
        .VirtualMethod("set_text", &Text::set_text)
        .Method("get_font", &Text::get_font)
        .Method("set_font", &Text::set_font)
        .Method("get_supportRichText", &Text::get_supportRichText)
        .Method("set_supportRichText", &Text::set_supportRichText)
        .Method("get_resizeTextForBestFit", &Text::get_resizeTextForBestFit)
        .Method("set_resizeTextForBestFit", &Text::set_resizeTextForBestFit)
        .Method("get_resizeTextMinSize", &Text::get_resizeTextMinSize)
        .Method("set_resizeTextMinSize", &Text::set_resizeTextMinSize)
        .Method("get_resizeTextMaxSize", &Text::get_resizeTextMaxSize)
        .Method("set_resizeTextMaxSize", &Text::set_resizeTextMaxSize)
        .Method("get_alignment", &Text::get_alignment)
        .Method("set_alignment", &Text::set_alignment)
        .Method("get_alignByGeometry", &Text::get_alignByGeometry)
        .Method("set_alignByGeometry", &Text::set_alignByGeometry)
        .Method("get_fontSize", &Text::get_fontSize)
        .Method("set_fontSize", &Text::set_fontSize)
        .Method("get_horizontalOverflow", &Text::get_horizontalOverflow)
        .Method("set_horizontalOverflow", &Text::set_horizontalOverflow)
        .Method("get_verticalOverflow", &Text::get_verticalOverflow)
        .Method("set_verticalOverflow", &Text::set_verticalOverflow)
        .Method("get_lineSpacing", &Text::get_lineSpacing)
        .Method("set_lineSpacing", &Text::set_lineSpacing)
        .Method("get_fontStyle", &Text::get_fontStyle)
        .Method("set_fontStyle", &Text::set_fontStyle)
        .Method("get_cachedTextGenerator", &Text::get_cachedTextGenerator)
        .Method("get_cachedTextGeneratorForLayout", &Text::get_cachedTextGeneratorForLayout)
        .Method("get_pixelsPerUnit", &Text::get_pixelsPerUnit)
        .VirtualMethod("get_mainTexture", &Text::get_mainTexture)
        .Method("FontTextureChanged", &Text::FontTextureChanged)
        .VirtualMethod("UpdateGeometry", &Text::UpdateGeometry)
        .Method("AssignDefaultFont", &Text::AssignDefaultFont, kXentraMethodPrivate)
        .Method("GetGenerationSettings", &Text::GetGenerationSettings)
        .Method("GetTextAnchorPivot", &Text::GetTextAnchorPivot)
        .VirtualMethod("OnPopulateMesh", &Text::OnPopulateMesh)
        .VirtualMethod("CalculateLayoutInputHorizontal", &Text::CalculateLayoutInputHorizontal)
        .VirtualMethod("CalculateLayoutInputVertical", &Text::CalculateLayoutInputVertical)
        .VirtualMethod("get_minWidth", &Text::get_minWidth)
        .VirtualMethod("get_preferredWidth", &Text::get_preferredWidth)
        .VirtualMethod("get_flexibleWidth", &Text::get_flexibleWidth)
        .VirtualMethod("get_minHeight", &Text::get_minHeight)
        .VirtualMethod("get_preferredHeight", &Text::get_preferredHeight)
        .VirtualMethod("get_flexibleHeight", &Text::get_flexibleHeight)
        .VirtualMethod("get_layoutPriority", &Text::get_layoutPriority);
    // Registered as abstract and without a constructor, since its methods are all static.
    // RebuildForFont is private here but must stay registered, because the font callback's
    // delegate is made from this entry; TextsOf is left out and can be called from native code
    // only.
    XentraClassBuilder<FontUpdateTracker, XentraObject>(image, ns, "FontUpdateTracker", kXentraTypeAttrPublic | kXentraTypeAttrAbstract)
        .Method("TrackText", &FontUpdateTracker::TrackText)
        .Method("UntrackText", &FontUpdateTracker::UntrackText)
        .Method("RebuildForFont", &FontUpdateTracker::RebuildForFont, kXentraMethodPrivate);
}
} // namespace UI
} // namespace VelmoEngine
