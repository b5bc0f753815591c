#pragma once
// The text layout generator: one UTF-16 string in one font becomes four
// vertices per character (markup characters included, as degenerate quads),
// eight triangle lists by material, per-character cursor positions,
// advances and sizes, one record per line and the covered rectangle. It
// formats markup, kerns, stops at tabs, wraps words against a width, aligns
// each line, spaces lines and truncates against a height, snapping to the
// pixel grid when asked. Layout space is y-down from the pen at (0, 0).

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/TextRendering/RichTextMarkup.h"
#include "Runtime/TextRendering/TextTypes.h"

namespace TextRendering
{
class FontCore;
struct CharacterInfo;

enum
{
    kMaxTextMaterials = 8,
    kMaxGeneratorCharacters = 16382
};

struct TextGeneratorSettings
{
    const uint16_t* text = nullptr;
    int textLength = 0;
    FontCore* font = nullptr;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int fontSize = 0;
    float maxWidth = 0.0f;
    float maxHeight = 3.402823466e+38f;
    bool richText = true;
    int fontStyle = 0;
    float scaleFactor = 1.0f;
    float lineSpacing = 1.0f;
    float pixelsPerPoint = 1.0f;
    float sizeRatio = 1.0f;
    int alignment = 0;
    int tabSize = 4;
    bool pixelCorrect = false;
    bool keepOverflowingLines = false;
    bool alignToGlyphBounds = false;
};

struct TextLineRecord
{
    int32_t firstCharIndex;
    int32_t height;
    float top;
    float leading;
};

class TextMeshGenerator
{
public:
    // The vertices belong to the caller, sized to four per character plus
    // four; they are overwritten from the first on.
    TextMeshGenerator(const TextGeneratorSettings& settings, dynamic_array<UIVertex>& vertices);

    void Prepare();
    // True when all the text fitted: nothing truncated, no word broken.
    bool Run();
    Rectf TextRect() const;

    size_t GetVertexCount() const { return m_VertexCount; }
    const dynamic_array<Vector2f>& GetCursorPositions() const { return m_Positions; }
    const dynamic_array<float>& GetAdvances() const { return m_Advances; }
    const dynamic_array<TextLineRecord>& GetLines() const { return m_Lines; }
    const dynamic_array<uint16_t>& GetIndices(int material) const { return m_Indices[material]; }
    dynamic_array<uint16_t>& GetWritableIndices(int material) { return m_Indices[material]; }
    int GetMaterialCount() const { return m_MaterialCount; }
    // Size and style override bits reported by a font that is not dynamic.
    int GetErrorFlags() const { return m_ErrorFlags; }
    int GetEffectiveFontSize() const { return m_EffectiveSize; }

private:
    float Snap(float v) const;
    int CurrentSize() const { return m_Top.size; }
    ColorRGBA32 CurrentColor() const;
    float ScaledAscent(int size) const { return m_HasAscent && size == m_AscentSize ? m_Ascent : NewScaledAscent(size); }
    float NewScaledAscent(int size) const;
    float SpaceAdvance(int size, int style);
    // Every quad is upright: left x0, right x1, top y0 and bottom y1 (y-down),
    // vertices 0 to 3 from the top left clockwise.
    void WriteQuad(int n, float x0, float x1, float y0, float y1, const Vector2f (&uvs)[4]);
    void WriteDegenerate(int n, float x0, float x1);
    void AddTriangles(int n);
    bool ApplyMarkup(int& n);
    bool Space(int n);
    bool Tab(int n);
    bool Newline(int n);
    bool Glyph(int n, uint16_t c);
    bool Wrap(int n);
    void AlignLine(int first, int last, int end);
    bool FinishLine(int a, int b, float& advance);
    void Move(int first, int last, float dx, float dy);

    TextGeneratorSettings m_Settings;
    dynamic_array<uint16_t> m_Text;
    dynamic_array<UIVertex>& m_Vertices;
    dynamic_array<FormatChange> m_Changes;
    TextFormatStack m_Stack;
    // The stack's innermost entry, kept beside it: every character reads it
    // and only markup changes it.
    TextFormat m_Top;
    dynamic_array<Vector2f> m_Positions;
    dynamic_array<float> m_Advances;
    dynamic_array<float> m_Sizes;
    dynamic_array<TextLineRecord> m_Lines;
    dynamic_array<uint16_t> m_Indices[kMaxTextMaterials];
    int m_MaterialCount;
    int m_EffectiveSize;
    int m_Limit;
    float m_SpaceWidth;
    int m_TabWidth;
    int m_ErrorFlags;
    size_t m_VertexCount;

    float m_PenX;
    float m_Baseline;
    int m_LineStart;
    int m_WordStart;
    float m_PenXAtWordStart;
    float m_WordWidth;
    float m_LineWidth;
    int m_WhitespaceRun;
    int m_LastWordEnd;
    int m_PreviousGlyph;
    float m_PreviousDescent;
    float m_WidestLine;
    float m_TopBound;
    float m_BottomBound;
    bool m_AllFit;
    size_t m_NextChange;
    // The last size ScaledAscent answered, and its answer: every character
    // asks it, and the size changes only at markup.
    mutable bool m_HasAscent = false;
    mutable int m_AscentSize = 0;
    mutable float m_Ascent = 0.0f;
    // The same for the advance of a space, by size and style.
    bool m_HasSpace = false;
    int m_SpaceSize = 0;
    int m_SpaceStyle = 0;
    float m_SpaceAdvance = 0.0f;
    // The glyphs Run found, by character, size and style (direct-mapped;
    // emptied by Prepare), each with its quad's edges about the pen, its
    // uvs and its advance: a text repeats its characters, markup returns to
    // the sizes and styles it left, and these depend only on the glyph, the
    // font and the settings.
    struct FoundGlyph
    {
        uint16_t character;
        bool used;
        int size;
        int style;
        float advance;
        float left, right, top, bottom;
        Vector2f uvs[4];
    };
    static constexpr int kFoundGlyphs = 256;
    FoundGlyph m_Found[kFoundGlyphs] = {};
    const FoundGlyph& FindGlyph(uint16_t c, int size, int style);
    void PrepareGlyph(FoundGlyph& glyph, const CharacterInfo* info) const;
    // The kerning pairs looked up, by pair (direct-mapped; the font's pairs
    // do not change during a run).
    struct FoundKerning
    {
        uint32_t pair;
        bool used;
        bool found;
        float offset;
    };
    static constexpr int kFoundKernings = 256;
    FoundKerning m_Kernings[kFoundKernings] = {};
    bool FindKerning(uint16_t previous, uint16_t c, float& offset);
};
} // namespace TextRendering
