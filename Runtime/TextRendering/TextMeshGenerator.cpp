/*
 * Turns one string into quads, triangle lists, cursor positions and line records in a single
 * left-to-right pass. The constructor copies the text, Prepare parses markup, has the font load
 * the glyphs and sizes the arrays, then Run hands each character to a tab, space, newline or glyph
 * step, and TextRect reports the area covered. Characters of an open line sit on the previous
 * line's baseline, because a line's height is known only once it ends: FinishLine then moves them
 * down and Wrap takes the unfinished word along. Character n owns vertices 4n to 4n+3 throughout,
 * and Move, AlignLine and FinishLine all rely on that. Prepare does not reset the pen, the
 * baseline or the lines, so one generator serves one layout.
 */
#include "Runtime/TextRendering/TextMeshGenerator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/Utilities/Word.h"

namespace TextRendering
{
namespace
{
// Sizes and metrics come from stored fonts and callers: a value no whole
// number holds (NaN, infinite, beyond the int range) saturates, NaN to 0.
int SaturateToInt(float v)
{
    // NaN alone is unequal to itself.
    if (!(v == v))
        return 0;
    // The largest float below 2^31; the next one up would make the cast undefined.
    if (v >= 2147483520.0f)
        return 2147483520;
    if (v <= -2147483520.0f)
        return -2147483520;
    return static_cast<int>(v);
}

int EffectiveSize(const TextGeneratorSettings& s)
{
    // A font size of 0 asks for the font's own size, and without a font the result is 0. The ratio
    // is applied with rounding to nearest: size 20 at ratio 0.75 gives 15.
    const int size = s.fontSize != 0 ? s.fontSize : (s.font ? s.font->GetOwner().GetFontSize() : 0);
    return SaturateToInt(std::floor(size * s.sizeRatio + 0.5f));
}
} // namespace

TextMeshGenerator::TextMeshGenerator(const TextGeneratorSettings& settings, dynamic_array<UIVertex>& vertices)
    : m_Settings(settings),
      m_Text(kMemDynamicArray),
      m_Vertices(vertices),
      m_Changes(kMemDynamicArray),
      m_Stack(settings.fontStyle, 0xFFFFFFFFu, EffectiveSize(settings), 0),
      m_Positions(kMemDynamicArray),
      m_Advances(kMemDynamicArray),
      m_Sizes(kMemDynamicArray),
      m_Lines(kMemDynamicArray),
      m_MaterialCount(1),
      m_EffectiveSize(EffectiveSize(settings)),
      m_Limit(0),
      m_SpaceWidth(4.0f),
      m_TabWidth(0),
      m_ErrorFlags(0),
      m_VertexCount(0),
      m_PenX(0), m_Baseline(0), m_LineStart(0), m_WordStart(0), m_PenXAtWordStart(0), m_WordWidth(0), m_LineWidth(0),
      m_WhitespaceRun(0), m_LastWordEnd(-1), m_PreviousGlyph(-1), m_PreviousDescent(0), m_WidestLine(0),
      m_TopBound(FLT_MAX), m_BottomBound(0), m_AllFit(true), m_NextChange(0)
{
    // Null text or a length of 0 or less leaves m_Text empty. Run then still closes one empty
    // line, which gives one cursor position and one line record.
    if (settings.text && settings.textLength > 0)
    {
        m_Text.resize_uninitialized(static_cast<size_t>(settings.textLength));
        memcpy(m_Text.data(), settings.text, m_Text.size() * sizeof(uint16_t));
    }
    // From here on the generator reads its own copy, so the caller's buffer need not outlive the
    // constructor.
    m_Settings.text = m_Text.data();
    // The bottom entry carries the colour outside markup.
    uint32_t packed = 0;
    // The bytes are packed in memory order, and CurrentColor copies them back the same way, so
    // byte order does not matter.
    memcpy(&packed, &settings.color, 4);
    // Replaces the placeholder built in the initialiser list, which had no packed colour yet.
    // m_Top has to be refreshed after each change to the stack.
    m_Stack = TextFormatStack(settings.fontStyle, packed, m_EffectiveSize, 0);
    m_Top = m_Stack.Top();
    for (auto& list : m_Indices)
        list.set_memory_label(kMemDynamicArray);
}

[[gnu::always_inline]] inline float TextMeshGenerator::Snap(float v) const
{
    if (!m_Settings.pixelCorrect)
        return v;
    // Rounds to the nearest device pixel, halves upwards: at 2 pixels per point 3.3 becomes
    // floor(7.1) / 2 = 3.5.
    const float ppp = m_Settings.pixelsPerPoint;
    return std::floor(v * ppp + 0.5f) / ppp;
}

[[gnu::always_inline]] inline ColorRGBA32 TextMeshGenerator::CurrentColor() const
{
    ColorRGBA32 color;
    const uint32_t packed = m_Top.color;
    static_assert(sizeof(color) == sizeof(packed), "a packed colour is four bytes");
    memcpy(static_cast<void*>(&color), &packed, sizeof(packed));
    return color;
}

// The slow path of ScaledAscent, taken when the size differs from the last one asked. It is const,
// as its caller is, so the remembered answer lives in mutable fields. An ascent of 18 in a font of
// size 20 becomes 27 at size 30; if either size is 0 the ascent stays unscaled.
float TextMeshGenerator::NewScaledAscent(int size) const
{
    const Font& font = m_Settings.font->GetOwner();
    float ascent = font.GetAscent();
    if (size != 0 && font.GetFontSize() != 0)
        ascent *= std::min(size, static_cast<int>(kMaxFontSize)) / static_cast<float>(font.GetFontSize());
    m_HasAscent = true;
    // The size is kept as asked, before the cap, because ScaledAscent compares it with the
    // uncapped size.
    m_AscentSize = size;
    m_Ascent = Snap(ascent);
    return m_Ascent;
}

// Has to run before Run, which writes into the arrays sized here without growing them. The font
// must not be null: both callers in the module turn a null font away first.
void TextMeshGenerator::Prepare()
{
    const int length = static_cast<int>(m_Text.size());
    // Room for every character's two triangles in the first list.
    m_Indices[0].reserve(static_cast<size_t>(length) * 6);
    // Without rich text the change list stays empty and tags are laid out as ordinary characters.
    if (m_Settings.richText)
        ParseRichTextTags(m_Text.data(), length, m_Changes);
    // The changes are rewritten in place before the font requests below, which take the same list,
    // and ApplyMarkup later reads these final values.
    for (FormatChange& change : m_Changes)
    {
        if (change.flags & kFormatSize)
        {
            // An explicit size follows both the scale and the best-fit ratio and is then
            // truncated: 30 at scale 1.5 and ratio 0.5 is 22.5, stored as 22.
            change.size = change.size != 0 ? SaturateToInt(change.size * m_Settings.scaleFactor * m_Settings.sizeRatio)
                                           : SaturateToInt(m_EffectiveSize * m_Settings.scaleFactor);
        }
        const bool opensQuad = (change.flags & kFormatQuad) && !(change.flags & kFormatClosing);
        if ((change.flags & kFormatMaterial) || opensQuad)
        {
            if (change.material >= kMaxTextMaterials)
            {
                LogMessage(FormatString("Only %d materials are allowed per TextMesh.", static_cast<int>(kMaxTextMaterials)).c_str(),
                           0, "", __LINE__, kLogModeWarning, 0, 0, nullptr);
                change.material = 0;
            }
            // A negative index names no list either.
            if (change.material < 0)
                change.material = 0;
            // The count is the highest index used plus one, so a text that uses material 2 alone
            // has three lists, the first two possibly empty.
            m_MaterialCount = std::max(m_MaterialCount, change.material + 1);
        }
    }

    FontCore& font = *m_Settings.font;
    const float ppp = m_Settings.pixelsPerPoint;
    const uint16_t space = ' ';
    // Requested apart from the text, since tab stops are measured in spaces even when the text
    // contains none.
    font.RequestCharacters(&space, 1, m_EffectiveSize, m_Settings.fontStyle, nullptr, ppp);
    font.RequestCharacters(m_Text.data(), length, m_EffectiveSize, m_Settings.fontStyle, &m_Changes, ppp);
    const float spaceAdvance = font.GetCharacterAdvance(' ', m_EffectiveSize, m_Settings.fontStyle, nullptr, ppp);
    // A font that reports no advance for a space still gets tab stops, at 4 units a space.
    m_SpaceWidth = spaceAdvance != 0.0f ? spaceAdvance : 4.0f;
    m_TabWidth = SaturateToInt(m_Settings.tabSize * m_SpaceWidth);

    // One quad is held back for the closing newline: 44 vertices leave room for 10 characters. The
    // size test keeps the unsigned subtraction from wrapping around on a smaller buffer.
    const int room = m_Vertices.size() >= 4 ? static_cast<int>((m_Vertices.size() - 4) / 4) : 0;
    m_Limit = std::min(length, room);
    // Indices are 16 bits wide. 16383 characters plus the closing quad would need 65536 vertices,
    // so the text is cut to 16382, which makes 65532 with 65531 as the highest index. The sum is
    // taken in 64 bits so that a huge length cannot overflow it.
    if (4ll * m_Limit + 4 >= 65536)
    {
        ErrorString("String too long for TextMeshGenerator. Cutting off characters.");
        m_Limit = kMaxGeneratorCharacters;
    }
    // The extra entry belongs to the newline that Run supplies at index m_Limit.
    m_Positions.resize_initialized(static_cast<size_t>(m_Limit) + 1);
    m_Advances.resize_initialized(static_cast<size_t>(m_Limit) + 1);
    m_Sizes.resize_initialized(static_cast<size_t>(m_Limit) + 1);
    m_VertexCount = 0;
    for (int i = 0; i < kMaxTextMaterials; ++i)
        m_Indices[i].clear();
    // The requests above may have grown the font's cache: glyphs found
    // before are found again.
    for (FoundGlyph& g : m_Found)
        g.used = false;
    // A space's advance is measured again for the same reason. The remembered ascent may stay, as
    // it comes from the font's overall metrics and not from its glyphs.
    m_HasSpace = false;
    for (FoundKerning& k : m_Kernings)
        k.used = false;
}

// Characters that share a slot evict each other, so the whole key is compared and not just the
// slot. The reference stays valid until the next call that lands in the same slot; Glyph finishes
// with it before asking again.
[[gnu::always_inline]] inline const TextMeshGenerator::FoundGlyph& TextMeshGenerator::FindGlyph(uint16_t c, int size, int style)
{
    FoundGlyph& g = m_Found[(c + 67u * static_cast<uint32_t>(size) + 131u * static_cast<uint32_t>(style)) % kFoundGlyphs];
    if (!g.used || g.character != c || g.size != size || g.style != style)
    {
        g.character = c;
        g.used = true;
        g.size = size;
        g.style = style;
        PrepareGlyph(g, m_Settings.font->FindCharacter(c, size, style, &m_ErrorFlags, m_Settings.pixelsPerPoint));
    }
    return g;
}

// The glyph's quad about the pen and baseline: its edges (snapped when
// pixel-correct, grown by half a grid unit on padless fonts), its uvs
// (grown by half a texel there, the corners exchanged when flipped) and
// its advance.
void TextMeshGenerator::PrepareGlyph(FoundGlyph& glyph, const CharacterInfo* info) const
{
    FontCore& font = *m_Settings.font;
    const float ppp = m_Settings.pixelsPerPoint;
    // A character the font cannot supply gets an empty quad and no advance, so it takes no room on
    // the line.
    Rectf vert = info ? info->vert : Rectf();
    Rectf uv = info ? info->uv : Rectf();
    const bool flipped = info ? info->flipped : false;
    const float b = Snap(info ? info->advance * font.m_Tracking : 0.0f);
    glyph.advance = b;
    // A glyph without a shape still spans its advance horizontally, at no height.
    if (vert.width == 0.0f)
    {
        vert.width = b;
        vert.height = 0.0f;
    }
    float left = vert.x;
    float right = vert.x + vert.width;
    // Font rectangles are y-up and layout is y-down, hence the signs: y 12 with height -15 gives
    // top -12 and bottom 3, that is 12 above the baseline and 3 below.
    float top = -vert.y;
    float bottom = -(vert.y + vert.height);
    if (m_Settings.pixelCorrect)
    {
        left = Snap(left);
        right = Snap(right);
        top = Snap(top);
        bottom = std::floor(0.5f - (vert.y + vert.height) * ppp) / ppp;
    }
    Texture* texture = font.m_CharacterPadding == 0 ? font.GetOwner().GetFontTexture() : nullptr;
    if (texture != nullptr)
    {
        const float half = 0.5f / ppp;
        left -= half;
        right += half;
        top -= half;
        bottom += half;
        // The sign makes the uv rectangle grow outwards even when its width or height is negative:
        // with width -0.1 the start moves up by half a texel and the width becomes more negative
        // by a whole one.
        const float sx = uv.width < 0.0f ? -1.0f : 1.0f;
        const float sy = uv.height < 0.0f ? -1.0f : 1.0f;
        // At least 1, so an empty texture does not divide by zero.
        const float tw = static_cast<float>(std::max(texture->GetWidth(), 1));
        const float th = static_cast<float>(std::max(texture->GetHeight(), 1));
        uv.x -= sx / (2.0f * tw);
        uv.width += sx / tw;
        uv.y -= sy / (2.0f * th);
        uv.height += sy / th;
    }
    glyph.left = left;
    glyph.right = right;
    glyph.top = top;
    glyph.bottom = bottom;
    glyph.uvs[0] = Vector2f(uv.x, uv.y + uv.height);
    glyph.uvs[1] = Vector2f(uv.x + uv.width, uv.y + uv.height);
    glyph.uvs[2] = Vector2f(uv.x + uv.width, uv.y);
    glyph.uvs[3] = Vector2f(uv.x, uv.y);
    // Exchanging opposite corners while 1 and 3 keep theirs mirrors the uvs about a diagonal,
    // which suits a glyph stored on its side: its texture height then runs along the quad's top
    // edge.
    if (flipped)
        std::swap(glyph.uvs[0], glyph.uvs[2]);
}

[[gnu::always_inline]] inline bool TextMeshGenerator::FindKerning(uint16_t previous, uint16_t c, float& offset)
{
    // Both characters fit one 32-bit key, so a single comparison tells pairs apart that share a
    // slot. 'A' (65) before 'V' (86) uses slot (65 * 37 + 86) % 256 = 187.
    const uint32_t pair = static_cast<uint32_t>(previous) << 16 | c;
    FoundKerning& k = m_Kernings[(previous * 37u + c) % kFoundKernings];
    if (!k.used || k.pair != pair)
    {
        float value = 0.0f;
        // Pairs without kerning are remembered too, which spares the font a second search for
        // them.
        k.found = m_Settings.font->GetKerning(previous, c, value);
        k.offset = value;
        k.pair = pair;
        k.used = true;
    }
    if (k.found)
        offset = k.offset;
    return k.found;
}

// Adds character n to the list of the current material. Spaces, tabs, newlines and tag characters
// never get here, so their vertices exist without being drawn. For n = 2 the triangles are 9, 10,
// 8 and 10, 11, 8.
[[gnu::always_inline]] inline void TextMeshGenerator::AddTriangles(int n)
{
    dynamic_array<uint16_t>& list = m_Indices[std::clamp(m_Top.material, 0, kMaxTextMaterials - 1)];
    const uint16_t base = static_cast<uint16_t>(4 * n);
    const size_t at = list.size();
    list.resize_uninitialized(at + 6);
    // Stored one by one: a copy through a small array of 16-bit values is
    // read back wider than it was written, which stalls every glyph.
    uint16_t* out = list.data() + at;
    out[0] = static_cast<uint16_t>(base + 1);
    out[1] = static_cast<uint16_t>(base + 2);
    out[2] = base;
    out[3] = static_cast<uint16_t>(base + 2);
    out[4] = static_cast<uint16_t>(base + 3);
    out[5] = base;
}

[[gnu::always_inline]] inline void TextMeshGenerator::WriteQuad(int n, float x0, float x1, float y0, float y1, const Vector2f (&uvs)[4])
{
    const size_t first = static_cast<size_t>(n) * 4;
    // A quad beyond the caller's buffer is dropped whole.
    if (first + 4 > m_Vertices.size())
        return;
    const ColorRGBA32 color = CurrentColor();
    UIVertex* quad = m_Vertices.data() + first;
    quad[0].position = Vector3f(x0, y0, 0.0f);
    quad[1].position = Vector3f(x1, y0, 0.0f);
    quad[2].position = Vector3f(x1, y1, 0.0f);
    quad[3].position = Vector3f(x0, y1, 0.0f);
    for (int i = 0; i < 4; ++i)
    {
        quad[i].color = color;
        quad[i].uv0 = uvs[i];
    }
    // The count is a high-water mark over the quads written; FinishLine lowers it when it cuts the
    // text.
    m_VertexCount = std::max(m_VertexCount, first + 4);
}

// Gives an invisible character its four vertices all the same, so that later characters keep their
// place at 4n.
void TextMeshGenerator::WriteDegenerate(int n, float x0, float x1)
{
    const Vector2f uvs[4];
    WriteQuad(n, x0, x1, m_Baseline, m_Baseline, uvs);
}

// Applies the changes that start at or before n and moves n past their tags. In "<b>A" the tag
// fills quads 0 to 2, n becomes 3 and Run goes on with 'A' at vertex 12. Adjacent tags are taken
// in the same loop, because n then stands at the start of the next one.
bool TextMeshGenerator::ApplyMarkup(int& n)
{
    while (m_NextChange < m_Changes.size() && m_Changes[m_NextChange].start <= n)
    {
        const FormatChange& change = m_Changes[m_NextChange++];
        ApplyFormatChange(m_Stack, change);
        m_Top = m_Stack.Top();
        if ((change.flags & kFormatQuad) && !(change.flags & kFormatClosing) && n < m_Limit)
        {
            const Font& font = m_Settings.font->GetOwner();
            // An inline quad is as tall as the current size, with the font's size and then its
            // ascent as fallbacks, and its width follows the aspect of its uv rectangle: 0.5 by
            // 0.25 at height 20 is 40 wide. It occupies the tag's first character.
            float f = Snap(static_cast<float>(CurrentSize()));
            if (f == 0.0f)
                f = static_cast<float>(font.GetFontSize());
            if (f == 0.0f)
                f = Snap(font.GetAscent());
            // A quad of no height has no aspect: it takes no width.
            const float l = change.height > 0.0f ? Snap(f * (change.width / change.height)) : 0.0f;
            const Vector2f uvs[4] = {Vector2f(change.x, change.y + change.height),
                                     Vector2f(change.x + change.width, change.y + change.height),
                                     Vector2f(change.x + change.width, change.y), Vector2f(change.x, change.y)};
            WriteQuad(n, m_PenX, m_PenX + l, m_Baseline - f, m_Baseline, uvs);
            AddTriangles(n);
            m_Positions[n] = Vector2f(m_PenX, m_Baseline);
            m_Advances[n] = l;
            m_Sizes[n] = f;
            // As for a glyph, the first quad after whitespace opens a new word, and this is the
            // place Wrap may break before.
            if (m_WhitespaceRun > 0)
            {
                m_WhitespaceRun = 0;
                m_WordStart = n;
                m_PenXAtWordStart = m_PenX;
            }
            if (m_Settings.maxWidth > 0.0f && m_Settings.maxWidth < m_PenX + l && !Wrap(n))
                return false;
            m_WordWidth += l;
            m_PenX += l;
            m_LineWidth += l;
            // The next glyph is kerned against character 0 instead of the letter before the quad.
            m_PreviousGlyph = 0;
            ++n;
        }
        // The rest of the tag collapses onto the pen. Its size of 0 keeps a tag from raising the
        // line, and its cursor positions stay usable for an index that falls inside markup.
        const int end = std::min(change.start + change.length, m_Limit);
        while (n < end)
        {
            WriteDegenerate(n, m_PenX, m_PenX);
            m_Positions[n] = Vector2f(m_PenX, m_Baseline);
            m_Advances[n] = 0.0f;
            m_Sizes[n] = 0.0f;
            ++n;
        }
    }
    // n now names the character after the tags, whose size Run has not recorded. It is at most
    // m_Limit, which the arrays cover.
    m_Sizes[n] = static_cast<float>(CurrentSize());
    return true;
}

float TextMeshGenerator::SpaceAdvance(int size, int style)
{
    if (!m_HasSpace || size != m_SpaceSize || style != m_SpaceStyle)
    {
        m_SpaceAdvance = Snap(m_Settings.font->GetCharacterAdvance(' ', size, style, nullptr, m_Settings.pixelsPerPoint));
        m_HasSpace = true;
        m_SpaceSize = size;
        m_SpaceStyle = style;
    }
    return m_SpaceAdvance;
}

// A space does not wrap by itself: it may hang over the width, and the next glyph makes the test.
bool TextMeshGenerator::Space(int n)
{
    const float a = SpaceAdvance(CurrentSize(), m_Top.style);
    WriteDegenerate(n, m_PenX, m_PenX + a);
    m_Advances[n] = a;
    // The first space of a run marks where the word ended, so AlignLine leaves the spaces before a
    // wrap out of the line's width.
    if (m_WhitespaceRun == 0)
        m_LastWordEnd = n - 1;
    ++m_WhitespaceRun;
    m_LineWidth += a;
    m_WordWidth = 0.0f;
    m_PenX += a;
    return true;
}

bool TextMeshGenerator::Tab(int n)
{
    // Unlike a space, the tab itself counts as part of the line to be aligned.
    if (m_WhitespaceRun == 0)
        m_LastWordEnd = n;
    ++m_WhitespaceRun;
    // The pen moves on to the next multiple of the tab width: with stops 22 apart a pen at 30 goes
    // to 44, and one standing exactly on 22 goes to 44 as well.
    const float t = static_cast<float>(m_TabWidth);
    // A tab stop of no width stops nothing: the pen stays.
    const float k = t > 0.0f ? std::floor(m_PenX / t) + 1.0f : 0.0f;
    const float stop = t > 0.0f ? Snap(t * k) : m_PenX;
    m_Advances[n] = stop - m_PenX;
    m_PenX = stop;
    // Stops are measured from the line's start, where the pen is 0, so the stop is also the line's
    // width so far.
    m_LineWidth = stop;
    WriteDegenerate(n, m_PenX, m_PenX);
    m_WordWidth = 0.0f;
    if (m_Settings.maxWidth > 0.0f && t > 0.0f && m_Settings.maxWidth < t * k)
        return Wrap(n);
    return true;
}

bool TextMeshGenerator::Newline(int n)
{
    WriteDegenerate(n, m_PenX, m_PenX);
    m_Advances[n] = 0.0f;
    // Alignment comes first, while the line is complete and before its height is settled. The line
    // is measured up to n - 1, trailing spaces included, but the newline moves with it.
    AlignLine(m_LineStart, n - 1, n);
    m_WidestLine = std::max(m_WidestLine, m_LineWidth);
    float advance = 0.0f;
    // The range includes the newline, so an empty line still takes its height from the size in
    // force there.
    if (!FinishLine(m_LineStart, n + 1, advance))
        return false;
    m_PenX = 0.0f;
    m_LineWidth = 0.0f;
    m_WhitespaceRun = 0;
    m_LineStart = m_WordStart = m_LastWordEnd = n + 1;
    return true;
}

bool TextMeshGenerator::Glyph(int n, uint16_t c)
{
    FontCore& font = *m_Settings.font;
    const int size = CurrentSize();
    // One cache lookup gives the glyph's quad and advance.
    const FoundGlyph& glyph = FindGlyph(c, size, m_Top.style);
    const float b = glyph.advance;
    m_Advances[n] = b;
    float kerning = 0.0f;
    // -1 means that no glyph came before. An empty kerning table skips the search for the whole
    // text.
    if (!font.m_KerningValues.empty() && m_PreviousGlyph != -1 && FindKerning(static_cast<uint16_t>(m_PreviousGlyph), c, kerning))
    {
        const int fontSize = font.GetOwner().GetFontSize();
        // Kerning is stored for the font's own size and scaled to the current one: -1 at size 20
        // becomes -2 at size 40.
        if (size != 0 && fontSize != 0)
            kerning *= static_cast<float>(size) / static_cast<float>(fontSize);
        kerning = Snap(kerning);
        m_PenX += kerning;
        m_LineWidth += kerning;
        m_WordWidth += kerning;
    }
    // The quad goes to the current pen even if it will not fit; Wrap moves it with the rest of its
    // word.
    WriteQuad(n, m_PenX + glyph.left, m_PenX + glyph.right, m_Baseline + glyph.top, m_Baseline + glyph.bottom, glyph.uvs);
    AddTriangles(n);
    if (m_WhitespaceRun > 0)
    {
        m_WhitespaceRun = 0;
        m_WordStart = n;
        m_PenXAtWordStart = m_PenX;
    }
    // The advance is tested, not the quad's edge: with a width of 100 a pen at 95 takes an advance
    // of 5 but not of 8. A width of 0 or less turns wrapping off. The test comes before the pen
    // advances, since Wrap rebases the pen.
    if (m_Settings.maxWidth > 0.0f && m_Settings.maxWidth < m_PenX + b && !Wrap(n))
        return false;
    m_WordWidth += b;
    m_PenX += b;
    m_LineWidth += b;
    m_PreviousGlyph = c;
    return true;
}

// Shifts characters first to last, both included, in cursor positions and vertices alike, so the
// two cannot drift apart.
void TextMeshGenerator::Move(int first, int last, float dx, float dy)
{
    if (dx == 0.0f && dy == 0.0f)
        return;
    // Every line is moved once it is finished, so the loops read the
    // arrays through local pointers and bounds taken once.
    const int end = std::min(last, m_Limit);
    if (first > end)
        return;
    Vector2f* positions = m_Positions.data();
    for (int i = first; i <= end; ++i)
    {
        positions[i].x += dx;
        positions[i].y += dy;
    }
    UIVertex* vertices = m_Vertices.data();
    const size_t vertexEnd = std::min(static_cast<size_t>(end) * 4 + 4, m_Vertices.size());
    for (size_t k = static_cast<size_t>(first) * 4; k < vertexEnd; ++k)
    {
        vertices[k].position.x += dx;
        vertices[k].position.y += dy;
    }
}

// Ends the line before the current word and carries that word over. With advances of 10, a space
// of 5 and a width of 40, "ab cd" reaches 45 at 'd': the line closes after the space, 'c' and 'd'
// move left by 25, and the pen drops from 35 to 10 before 'd' is added.
bool TextMeshGenerator::Wrap(int n)
{
    // The word began with the line, so there is no earlier place to break: it is split before
    // character n, and the text counts as not fitting.
    if (m_WordStart == m_LineStart)
    {
        m_WordStart = n;
        m_WordWidth = 0.0f;
        m_PenXAtWordStart = m_PenX;
        m_LastWordEnd = n - 1;
        m_AllFit = false;
    }
    AlignLine(m_LineStart, m_LastWordEnd, m_WordStart - 1);
    m_WidestLine = std::max(m_WidestLine, m_PenXAtWordStart);
    float advance = 0.0f;
    if (!FinishLine(m_LineStart, m_WordStart, advance))
        return false;
    // FinishLine has just moved the baseline by this advance. The carried word was laid out on the
    // old baseline and needs the same shift, which leaves it where a fresh line's characters
    // start.
    Move(m_WordStart, n, -m_PenXAtWordStart, advance);
    m_PenX -= m_PenXAtWordStart;
    m_LineWidth = m_WordWidth;
    m_LineStart = m_LastWordEnd = m_WordStart;
    m_PenXAtWordStart = 0.0f;
    return true;
}

void TextMeshGenerator::AlignLine(int first, int last, int end)
{
    if (last < first)
        return;
    // The line runs from its first cursor position to the end of its last advance, or between the
    // outer quad edges when glyph bounds are asked for.
    float left = m_Positions[first].x;
    float right = m_Positions[last].x + m_Advances[last];
    if (m_Settings.alignToGlyphBounds)
    {
        left = m_Vertices[static_cast<size_t>(first) * 4].position.x;
        right = m_Vertices[static_cast<size_t>(last) * 4 + 1].position.x;
    }
    float shift = 0.0f;
    // x = 0 becomes the line's left edge, centre or right edge. A line from 0 to 40 shifts by 0,
    // -20 or -40; any other alignment leaves it alone.
    switch (m_Settings.alignment)
    {
    case 0: shift = -left; break;
    case 1: shift = -(left + right) / 2.0f; break;
    case 2: shift = -right; break;
    default: return;
    }
    shift = Snap(shift);
    Move(first, end, shift, 0.0f);
}

// Closes characters a to b - 1: finds the line's height, moves the line down to its own baseline,
// tests it against the height limit and records it. The advance goes back to Wrap for the carried
// word.
bool TextMeshGenerator::FinishLine(int a, int b, float& advance)
{
    const Font& font = m_Settings.font->GetOwner();
    // The largest size on the line decides its height, so one big letter pushes the whole line
    // down.
    float largest = 0.0f;
    for (int i = a; i < b && i <= m_Limit; ++i)
        largest = std::max(largest, m_Sizes[i]);
    const int S = SaturateToInt(largest);
    const int F = font.GetFontSize();
    float A = font.GetAscent();
    float D = font.GetDescent();
    float H = font.GetLineSpacing();
    if (S != 0 && F != 0)
    {
        const float ratio = std::min(S, static_cast<int>(kMaxFontSize)) / static_cast<float>(F);
        A *= ratio;
        D *= ratio;
        H *= ratio;
    }
    A = Snap(A);
    D = Snap(D);
    H = Snap(H);
    // The descent is negative. With ascent 18, descent -5 and line height 27 the gap is 27 - 23 =
    // 4.
    const float G = H - (A - D);
    // The first line goes down by its ascent alone, later ones by gap, ascent and the previous
    // line's descent: with those numbers 4 + 18 + 5 = 27. Line spacing scales that whole distance.
    advance = m_Lines.empty() ? A : m_Settings.lineSpacing * (G + A - m_PreviousDescent);
    advance = Snap(advance);
    Move(a, b - 1, 0.0f, advance);
    m_Baseline += advance;
    if (m_Baseline - D > m_Settings.maxHeight)
    {
        m_AllFit = false;
        if (!m_Settings.keepOverflowingLines)
        {
            // The line is dropped and the arrays now end at a, with one more quad counted after
            // the text that is kept. False has to stop the layout at once, as entry n may no
            // longer exist; each caller returns it before touching the arrays again.
            m_VertexCount = static_cast<size_t>(a) * 4 + 4;
            m_Positions.resize_uninitialized(static_cast<size_t>(a));
            m_Advances.resize_uninitialized(static_cast<size_t>(a));
            m_Sizes.resize_uninitialized(static_cast<size_t>(a));
            return false;
        }
    }
    if (m_Settings.alignToGlyphBounds)
    {
        for (int i = a; i < b && i <= m_Limit; ++i)
            for (size_t k = static_cast<size_t>(i) * 4; k < static_cast<size_t>(i) * 4 + 4 && k < m_Vertices.size(); ++k)
            {
                m_TopBound = std::min(m_TopBound, m_Vertices[k].position.y);
                m_BottomBound = std::max(m_BottomBound, m_Vertices[k].position.y);
            }
    }
    else
    {
        m_TopBound = std::min(m_TopBound, m_Baseline - A - (font.GetCore().m_UseLegacyBoundsCalculation ? G : 0.0f));
        m_BottomBound = std::max(m_BottomBound, m_Baseline - D);
    }
    // Stored after the advance was computed, because that needed the line above.
    m_PreviousDescent = D;
    TextLineRecord line;
    line.firstCharIndex = a;
    line.height = S != 0 && F != 0 ? SaturateToInt(font.GetLineSpacing() * std::min(S, static_cast<int>(kMaxFontSize)) / F)
                                   : SaturateToInt(font.GetLineSpacing());
    line.top = m_Baseline - A;
    line.leading = G;
    m_Lines.push_back(line);
    return true;
}

// The loop runs one step past the text so that a closing newline finishes the last line through
// the same path as any other. A false result can mean no font, dropped text, a line over the
// height or a split word.
bool TextMeshGenerator::Run()
{
    if (m_Settings.font == nullptr)
        return false;
    for (int n = 0; n <= m_Limit; ++n)
    {
        if (m_NextChange < m_Changes.size() && m_Changes[m_NextChange].start <= n)
        {
            if (!ApplyMarkup(n))
                return false;
        }
        else
            m_Sizes[n] = static_cast<float>(CurrentSize());
        const uint16_t c = n == m_Limit ? 10 : m_Text[static_cast<size_t>(n)];
        // The cursor stands at the top of the line and not on the baseline. It is stored before
        // the step below, so a wrap there moves it together with its quad.
        m_Positions[n] = Vector2f(m_PenX, m_Baseline - ScaledAscent(CurrentSize()));
        bool ok = true;
        switch (c)
        {
        case 9: ok = Tab(n); break;
        case 32: ok = Space(n); break;
        case 10: ok = Newline(n); break;
        default: ok = Glyph(n, c); break;
        }
        if (!ok)
            return false;
    }
    return m_AllFit;
}

Rectf TextMeshGenerator::TextRect() const
{
    // Nothing kept (the first line was truncated): an empty rectangle.
    if (m_TopBound == FLT_MAX)
        return Rectf();
    const float top = Snap(m_TopBound);
    const float bottom = Snap(m_BottomBound);
    // The rectangle mirrors AlignLine: a widest line of 40 gives x from 0 to 40, -20 to 20 or -40
    // to 0.
    const float w = m_WidestLine;
    switch (m_Settings.alignment)
    {
    case 2:
    {
        const float snapped = Snap(w);
        return Rectf(-snapped, top, std::fabs(snapped), bottom - top);
    }
    case 1: return Rectf(Snap(-(w / 2.0f)), top, Snap(w), bottom - top);
    case 0: return Rectf(0.0f, top, Snap(w), bottom - top);
    default: return Rectf(0.0f, top, 0.0f, bottom - top);
    }
}
} // namespace TextRendering
