/*
 * Lays out short strings with TextMeshGenerator, mostly over a hand-made bitmap font whose round
 * metrics let the expected positions be worked out on paper. The fixture builds that font before
 * each test; Layout then runs one generator and copies its results into a Result. The vertices are
 * the exception: they stay in a buffer of the fixture that the next Layout overwrites, so a test
 * comparing several layouts must read its quads in between. One test replaces the bitmap font by a
 * dynamic one to get glyphs of several sizes and styles.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Runtime/TextRendering/TextMeshGenerator.h"
#include "tests/TextRendering/FontTestSupport.h"

using namespace TextRendering;

namespace
{
// A bitmap font of size 10: every printable ASCII glyph is 8 wide in a
// 10-point advance, 8 above and 2 below the baseline; ascent 8, descent -2,
// lines 12 apart; 'A' then 'V' kern by -3.
class LayoutTest : public FontTest
{
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        font = New<Font>();
        font->SetFontSize(10);
        font->SetLineSpacing(12);
        FontCore& core = font->GetCore();
        core.m_Ascent = 8;
        core.m_Descent = -2;
        core.m_CharacterPadding = 1;
        // Codes 32 to 126. Tab and newline get no record here.
        for (int c = 32; c < 127; ++c)
        {
            CharacterInfo info;
            info.index = c;
            // The space is narrower than the glyphs, so a sum of advances shows which of the two
            // was counted.
            info.advance = c == ' ' ? 5.0f : 10.0f;
            // Y-up with a negative height: the top is at 8 and the bottom at 8 - 10 = -2. The ink
            // starts 1 right of the pen, which is the + 1 in the kerning expectations below.
            info.vert = c == ' ' ? Rectf() : Rectf(1, 8, 8, -10);
            info.uv = Rectf(0, 0, 0.1f, 0.1f);
            core.m_CharacterRects.push_back(info);
        }
        KerningPair av;
        av.first = 'A';
        av.second = 'V';
        av.offset = -3;
        core.m_KerningValues.push_back(av);
        // Woken once its tables are filled, in the order of a load. Tests still change the ascent
        // and line spacing afterwards, and the next layout sees the new values.
        font->AwakeAfterLoad(kDidLoadFromDisk);
    }

    // Holds copies, because the generator that owns the originals ends with Layout.
    struct Result
    {
        bool fitted;
        Rectf rect;
        size_t vertexCount;
        std::vector<Vector2f> positions;
        std::vector<TextLineRecord> lines;
        std::vector<uint16_t> indices;
        int materials;
    };

    // Takes the settings by value and sets text, length and font itself, so a caller can reuse one
    // settings object for several layouts.
    Result Layout(const std::u16string& text, TextGeneratorSettings s = TextGeneratorSettings())
    {
        s.text = Units(text);
        s.textLength = static_cast<int>(text.size());
        s.font = &font->GetCore();
        // Four vertices for each UTF-16 unit and four for the end of the text: 4 for an empty
        // string, 12 for "ab". The generator is handed this buffer, so it must have its size
        // first.
        vertices.resize_initialized(text.size() * 4 + 4);
        TextMeshGenerator generator(s, vertices);
        generator.Prepare();
        Result r;
        r.fitted = generator.Run();
        r.rect = generator.TextRect();
        r.vertexCount = generator.GetVertexCount();
        r.positions.assign(generator.GetCursorPositions().begin(), generator.GetCursorPositions().end());
        r.lines.assign(generator.GetLines().begin(), generator.GetLines().end());
        // Just the triangles of material 0; glyphs of other materials do not appear in this list.
        r.indices.assign(generator.GetIndices(0).begin(), generator.GetIndices(0).end());
        r.materials = generator.GetMaterialCount();
        return r;
    }

    Font* font = nullptr;
    // The quads of the latest Layout, four vertices to a character, markup characters included.
    dynamic_array<UIVertex> vertices;
};

TEST_F(LayoutTest, EmptyTextIsOneLineWithTheEndRecord)
{
    Result r = Layout(u"");
    EXPECT_TRUE(r.fitted);
    EXPECT_EQ(1u, r.positions.size());
    EXPECT_EQ(4u, r.vertexCount);
    ASSERT_EQ(1u, r.lines.size());
    EXPECT_EQ(0, r.lines[0].firstCharIndex);
}

TEST_F(LayoutTest, GlyphsLieOnTheFirstBaselineBelowTheOrigin)
{
    Result r = Layout(u"ab");
    ASSERT_EQ(3u, r.positions.size());
    EXPECT_EQ(12u, r.vertexCount);
    // The first baseline is one ascent down; quads hang from it y-down.
    EXPECT_FLOAT_EQ(0.0f, r.positions[0].x);
    EXPECT_FLOAT_EQ(0.0f, r.positions[0].y);
    EXPECT_FLOAT_EQ(10.0f, r.positions[1].x);
    EXPECT_FLOAT_EQ(20.0f, r.positions[2].x);
    // Pen 0 plus the bearing of 1. The glyph's top is 8 above a baseline at 8, so y is 0; its
    // bottom is 2 below, so y is 10.
    EXPECT_FLOAT_EQ(1.0f, vertices[0].position.x);
    EXPECT_FLOAT_EQ(0.0f, vertices[0].position.y);
    EXPECT_FLOAT_EQ(10.0f, vertices[2].position.y);
    // Two triangles per glyph.
    EXPECT_EQ((std::vector<uint16_t>{1, 2, 0, 2, 3, 0, 5, 6, 4, 6, 7, 4}), r.indices);
    EXPECT_FLOAT_EQ(0.0f, r.rect.x);
    // The width is the sum of the advances, 2 x 10, not the ink, which runs from 1 to 19. The
    // height is ascent plus depth, 8 + 2, not the line spacing of 12.
    EXPECT_FLOAT_EQ(20.0f, r.rect.width);
    EXPECT_FLOAT_EQ(0.0f, r.rect.y);
    EXPECT_FLOAT_EQ(10.0f, r.rect.height);
}

TEST_F(LayoutTest, WordsWrapAtTheWidthAndSpacesNever)
{
    TextGeneratorSettings s;
    s.maxWidth = 35;
    Result r = Layout(u"aaa bbb", s);
    EXPECT_TRUE(r.fitted);
    ASSERT_EQ(2u, r.lines.size());
    // "aaa" and the space take 30 + 5 = 35, and "bbb" would reach 65, so the whole word moves
    // down. The space, index 3, stays on the first line.
    EXPECT_EQ(4, r.lines[1].firstCharIndex);
    EXPECT_FLOAT_EQ(0.0f, r.positions[4].x);
    EXPECT_FLOAT_EQ(12.0f, r.positions[4].y - r.positions[0].y);
    // A word wider than the line breaks and the pass does not fit.
    Result broken = Layout(u"aaaaa", s);
    EXPECT_FALSE(broken.fitted);
    // Three glyphs take 30 and a fourth would reach 40, so the word splits into 3 and 2.
    EXPECT_EQ(2u, broken.lines.size());
    // Many spaces stay on their line.
    Result spaces = Layout(u"a          ", s);
    // The run passes the width of 35 at its sixth space (10 + 6 x 5 = 40) and still does not wrap.
    EXPECT_EQ(1u, spaces.lines.size());
}

TEST_F(LayoutTest, LinesAlignToTheirOwnEdges)
{
    // Without a maximum width the lines are placed about x = 0: the widest, 30, starts at 0, at
    // -15 when centred and at -30 when right-aligned. It is the first line, so its start is also
    // the rectangle's left edge.
    struct Case
    {
        int alignment;
        float firstX;
        float rectX;
    } cases[] = {{0, 0, 0}, {1, -15, -15}, {2, -30, -30}};
    for (const Case& c : cases)
    {
        TextGeneratorSettings s;
        s.alignment = c.alignment;
        Result r = Layout(u"abc\nd", s);
        EXPECT_FLOAT_EQ(c.firstX, r.positions[0].x) << c.alignment;
        EXPECT_FLOAT_EQ(c.rectX, r.rect.x) << c.alignment;
        EXPECT_FLOAT_EQ(30.0f, r.rect.width) << c.alignment;
    }
}

TEST_F(LayoutTest, KerningMovesThePenAndCarriesOverSpaces)
{
    Layout(u"AV");
    EXPECT_FLOAT_EQ(10.0f - 3.0f + 1.0f, vertices[4].position.x);
    Layout(u"A V");
    // The space owns a quad too, so "V" is the third one and starts at vertex 8.
    EXPECT_FLOAT_EQ(10.0f + 5.0f - 3.0f + 1.0f, vertices[8].position.x);
    // Only the pair kerns: the same second glyph after another first does
    // not, nor the same first glyph before another second.
    Layout(u"AVXVAVAX");
    // The pens stand at 0, 7, 17, 27, 37, 44, 54 and 64: only the two steps from "A" to "V" are 7,
    // the others are 10.
    EXPECT_FLOAT_EQ(7.0f + 1.0f, vertices[4].position.x);
    EXPECT_FLOAT_EQ(27.0f + 1.0f, vertices[12].position.x);
    EXPECT_FLOAT_EQ(44.0f + 1.0f, vertices[20].position.x);
    EXPECT_FLOAT_EQ(64.0f + 1.0f, vertices[28].position.x);
}

// Markup returns to the sizes and styles it left: every glyph keeps the
// quad (edges about its pen, uvs) that its own size and style give it.
TEST_F(LayoutTest, GlyphsKeepTheQuadOfTheirOwnSizeAndStyle)
{
    font = MakeDynamicFont(kLiberationSans, 16, "Liberation Sans");
    struct Quad
    {
        float left, right, top, bottom;
        Vector2f uvs[4];
    };
    // The index n counts markup characters as well. The horizontal edges are taken relative to the
    // pen, and the result is a copy that outlives the next Layout.
    auto quadAt = [&](const Result& r, int n) {
        const UIVertex* v = &vertices[static_cast<size_t>(n) * 4];
        return Quad{v[0].position.x - r.positions[n].x, v[1].position.x - r.positions[n].x, v[0].position.y, v[2].position.y,
                    {v[0].uv0, v[1].uv0, v[2].uv0, v[3].uv0}};
    };
    // Compares extents rather than positions, so the two quads may stand at different places.
    auto expectSame = [](const Quad& a, const Quad& b, const char* what) {
        EXPECT_FLOAT_EQ(a.right - a.left, b.right - b.left) << what;
        EXPECT_FLOAT_EQ(a.bottom - a.top, b.bottom - b.top) << what;
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_FLOAT_EQ(a.uvs[i].x, b.uvs[i].x) << what << " uv " << i;
            EXPECT_FLOAT_EQ(a.uvs[i].y, b.uvs[i].y) << what << " uv " << i;
        }
    };
    // The glyphs alone: plain 16, size 20, bold 16.
    TextGeneratorSettings plain, large, bold;
    large.fontSize = 20;
    bold.fontStyle = 1;
    Result r = Layout(u"ab", plain);
    const Quad a16 = quadAt(r, 0), b16 = quadAt(r, 1);
    r = Layout(u"ab", large);
    const Quad a20 = quadAt(r, 0), b20 = quadAt(r, 1);
    r = Layout(u"ab", bold);
    const Quad aBold = quadAt(r, 0), bBold = quadAt(r, 1);
    // If both sizes gave the same width, the comparisons below could not tell a wrong size from a
    // right one.
    ASSERT_NE(a16.right - a16.left, a20.right - a20.left);

    // The same glyphs through markup, each size and style met twice.
    r = Layout(u"ab<size=20>ab</size>ab<b>ab</b>ab<size=20>ab</size><b>ab</b>", plain);
    // The index n is the place in the marked-up string: "<size=20>" takes 2 to 10, so the first
    // large "a" is 11; "</size>" takes 13 to 19, so the next plain one is 20.
    struct Case
    {
        int n;
        const Quad& expected;
        const char* what;
    } cases[] = {{0, a16, "a 16"},     {1, b16, "b 16"},   {11, a20, "a 20"},     {12, b20, "b 20"},   {20, a16, "a 16 after"},
                 {21, b16, "b 16 after"}, {25, aBold, "a bold"}, {26, bBold, "b bold"}, {31, a16, "a 16 again"}, {42, a20, "a 20 again"},
                 {54, aBold, "a bold again"}};
    for (const Case& c : cases)
        expectSame(c.expected, quadAt(r, c.n), c.what);
}

TEST_F(LayoutTest, TabsJumpToTheNextStop)
{
    TextGeneratorSettings s;
    s.tabSize = 4; // 4 spaces of 5: stops every 20
    Result r = Layout(u"aa\tb", s);
    // "aa" ends at 20, exactly on a stop, and the tab still moves on to 40.
    EXPECT_FLOAT_EQ(40.0f, r.positions[3].x);
    Result one = Layout(u"a\tb", s);
    EXPECT_FLOAT_EQ(20.0f, one.positions[2].x);
}

TEST_F(LayoutTest, PixelCorrectSnapsToTheGrid)
{
    TextGeneratorSettings s;
    s.pixelCorrect = true;
    s.pixelsPerPoint = 2;
    // Two pixels a point put the grid at half points: 8.3 x 2 = 16.6 rounds to 17, which is 8.5
    // points. Vertex 3 is a lower corner, 2 below the baseline, hence the subtraction.
    font->GetCore().m_Ascent = 8.3f;
    Result r = Layout(u"a", s);
    // The first baseline lands on the half-point grid.
    EXPECT_FLOAT_EQ(8.5f, vertices[3].position.y - 2.0f);
}

TEST_F(LayoutTest, TextPastTheHeightIsTruncated)
{
    TextGeneratorSettings s;
    // The lines end at 10, 22 and 34, so two of them fit into 25.
    s.maxHeight = 25;
    Result r = Layout(u"a\nb\nc", s);
    EXPECT_FALSE(r.fitted);
    // The cut takes away "c" and the end record, leaving two letters and two newlines.
    EXPECT_EQ(2u, r.lines.size());
    // The kept characters (two lines of two) and one quad more.
    EXPECT_EQ(4u, r.positions.size());
    EXPECT_EQ(4u * 4u + 4u, r.vertexCount);
    // Keeping the lines does not turn the pass into a fit: the caller still learns that the text
    // is too high.
    s.keepOverflowingLines = true;
    Result kept = Layout(u"a\nb\nc", s);
    EXPECT_FALSE(kept.fitted);
    EXPECT_EQ(3u, kept.lines.size());
}

TEST_F(LayoutTest, VeryLongTextIsCutAtTheIndexLimit)
{
    std::u16string text(20000, u'a');
    Result r = Layout(text);
    EXPECT_EQ(1, LogCapture::Count("String too long for TextMeshGenerator. Cutting off characters."));
    // A 16-bit index reaches 65536 vertices, or 16384 quads; 20000 characters would need 80000
    // vertices. With 16383 positions kept, the indices stay below 65532.
    EXPECT_EQ(16383u, r.positions.size());
    EXPECT_LE(r.vertexCount, 65536u);
    for (uint16_t index : r.indices)
        ASSERT_LT(index, 16383 * 4);
}

TEST_F(LayoutTest, MarkupCharactersOwnDegenerateQuads)
{
    Result r = Layout(u"<b>a</b>b");
    // Nine characters and the end. The "a" is at index 3 and the "b" at 8, one advance further, as
    // the tags between them add no width.
    ASSERT_EQ(10u, r.positions.size());
    EXPECT_FLOAT_EQ(0.0f, r.positions[3].x);
    EXPECT_FLOAT_EQ(10.0f, r.positions[8].x);
    // Tag characters draw nothing: only two glyphs have triangles.
    EXPECT_EQ(12u, r.indices.size());
    TextGeneratorSettings plain;
    plain.richText = false;
    Result literal = Layout(u"<b>a</b>b", plain);
    EXPECT_EQ(9u * 6u, literal.indices.size());
}

TEST_F(LayoutTest, MaterialsBeyondEightFallBackToTheFirst)
{
    Result r = Layout(u"<material=9>a</material><material=2>b</material>");
    EXPECT_EQ(1, LogCapture::Count("Only 8 materials are allowed per TextMesh."));
    // The "a" falls back to material 0 and the "b" uses 2, so the count spans 0 to 2. The six
    // indices of material 0 are those of "a" alone.
    EXPECT_EQ(3, r.materials);
    EXPECT_EQ(6u, r.indices.size());
}

TEST_F(LayoutTest, AQuadWithoutHeightTakesNoWidth)
{
    Result r = Layout(u"<quad height=0 width=3>b");
    for (size_t i = 0; i < r.vertexCount; ++i)
    {
        ASSERT_TRUE(std::isfinite(vertices[i].position.x)) << i;
        ASSERT_TRUE(std::isfinite(vertices[i].position.y)) << i;
    }
    // The last position is the end of the text, so "b" is the one before it.
    const size_t b = r.positions.size() - 2;
    EXPECT_FLOAT_EQ(0.0f, r.positions[b].x);
    Result wide = Layout(u"<quad width=2 height=1>b");
    // Twice the font size of 10.
    EXPECT_FLOAT_EQ(20.0f, wide.positions[wide.positions.size() - 2].x);
}

TEST_F(LayoutTest, DamagedMetricsSaturateInsteadOfOverflowing)
{
    // A damaged font can store a line spacing or advance no whole number
    // holds; line heights and tab stops saturate (the sanitizers check).
    font->SetLineSpacing(1.0e10f);
    Result tall = Layout(u"ab\ncd");
    ASSERT_EQ(2u, tall.lines.size());
    // The largest float below 2^31. The int maximum itself would round up to 2^31 as a float and
    // no longer fit.
    EXPECT_EQ(2147483520, tall.lines[0].height);
    font->SetLineSpacing(NAN);
    EXPECT_EQ(0, Layout(u"ab").lines[0].height);
    TextGeneratorSettings s;
    // A billion spaces of 5 put the stop at 5e9, past the int range.
    s.tabSize = 1000000000;
    font->SetLineSpacing(12);
    EXPECT_EQ(1u, Layout(u"a\tb", s).lines.size());
}
} // namespace
