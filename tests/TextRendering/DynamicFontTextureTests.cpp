/*
 * Checks the glyph cache of dynamic fonts and the texture behind it: growth, packing, padding,
 * rebuilds and refused requests. Most tests call RequestCharacters, which renders missing glyphs
 * and places them in the texture, then look the entry up with FindCharacter under the same size
 * and scale. A size of 0 stands for the font's own size. Expected rectangles come from rendering
 * the same glyph directly with RenderGlyph.
 */
#include <gtest/gtest.h>

#include <limits>

#include "tests/TextRendering/FontTestSupport.h"

using namespace TextRendering;

namespace
{
class DynamicTextureTest : public FontTest
{
};

TEST_F(DynamicTextureTest, CellsFollowTheFontSizeAndTheTextureGrowsOneSideAtATime)
{
    Font* font = MakeDynamicFont(kLiberationSans, 16, "Liberation Sans");
    FontCore& core = font->GetCore();
    EXPECT_EQ(128u, core.m_CellSize);
    EXPECT_EQ(256u, core.m_TextureWidth);
    // Each call doubles one side, the height first: 256 x 256, 256 x 512, 512 x 512.
    core.GrowDynamicTexture(16);
    EXPECT_EQ(256u, core.m_TextureWidth);
    EXPECT_EQ(512u, core.m_TextureHeight);
    core.GrowDynamicTexture(16);
    EXPECT_EQ(512u, core.m_TextureWidth);
    EXPECT_EQ(512u, core.m_TextureHeight);
    // Growth raises the cell to the power of two at or above four glyphs.
    core.GrowDynamicTexture(100);
    // Four glyphs of 100 take 400 pixels, and the next power of two is 512.
    EXPECT_EQ(512u, core.m_CellSize);
}

TEST_F(DynamicTextureTest, TheAreaEstimateTakesTheDensityOfTheCachedGlyphs)
{
    // 100 glyphs of size 16 cached in 256 x 256 (density 0.390625), 300 new
    // keys of size 16.
    const uint64_t needed = EstimateNeededTextureArea(100.0 * 256, 256, 256, 300.0 * 256);
    // The new glyphs cover 300 x 256 = 76800, divided by 0.390625 that is 196608, and a tenth on
    // top gives 216268.8, rounded to 216269.
    EXPECT_EQ(216269u, needed);
    Font* font = MakeDynamicFont(kLiberationSans, 16, "Liberation Sans");
    // 256 x 512 is 131072 and still too small, so growth goes on to 512 x 512 = 262144.
    font->GetCore().GrowToArea(needed, 16, 1.0f);
    EXPECT_EQ(512u, font->GetCore().m_TextureWidth);
    EXPECT_EQ(512u, font->GetCore().m_TextureHeight);
    // Nothing cached: two pixels per size squared.
    EXPECT_EQ(static_cast<uint64_t>(256 / 2.0 * 1.1 + 0.5), EstimateNeededTextureArea(0, 256, 256, 256));
}

TEST_F(DynamicTextureTest, AnOverflowingRequestRebuildsOnceAndKeepsEveryGlyph)
{
    Font* font = MakeDynamicFont(kLiberationSans, 40, "Liberation Sans");
    std::u16string text;
    for (char16_t c = 33; c < 127; ++c)
        text.push_back(c);
    int notifications = 0;
    // The callback lambda captures nothing, so it reaches the local counter through a static
    // pointer.
    static int* s_Count = nullptr;
    s_Count = &notifications;
    SetFontTextureChangedCallback([] { ++*s_Count; });
    ASSERT_TRUE(font->RequestCharacters(Units(text), static_cast<int>(text.size()), 0, 0, nullptr, 1.0f));
    // The callback is taken away before the counter it points at goes out of scope.
    SetFontTextureChangedCallback(nullptr);
    // The 94 glyphs do not fit the first texture. However much it has to grow, the users of the
    // font are told once.
    EXPECT_EQ(1, notifications);
    EXPECT_GT(font->GetCore().m_TextureWidth * font->GetCore().m_TextureHeight, 256u * 256u);
    for (char16_t c : text)
        EXPECT_TRUE(font->GetCore().HasCharacterInTexture(c, 0, 0, nullptr, 1.0f)) << char(c);
    // The rebuild depth must be back at 0, or later code would take a rebuild to be still under
    // way.
    EXPECT_EQ(0, GetFontRebuildDepth());
}

TEST_F(DynamicTextureTest, WideGlyphsAreStoredRotated)
{
    Font* font = MakeDynamicFont(kLiberationSans, 32, "Liberation Sans");
    FontCore& core = font->GetCore();
    // With no padding the stored rectangle has exactly the size of the bitmap, which the pixel
    // comparison below relies on.
    core.m_CharacterPadding = 0;
    core.ResetDynamicTexture();
    const uint16_t dash = 0x2014; // em dash: wide and flat
    RenderedGlyph source;
    ASSERT_TRUE(RenderGlyph(core, dash, 32, 1.0f, 0, source));
    ASSERT_GT(source.width, source.rows);
    // Copied before the request, which renders the glyph again, so that the comparison does not
    // depend on how long source.bitmap stays valid.
    std::vector<uint8_t> bitmap(source.bitmap, source.bitmap + source.rows * source.pitch);
    const int w = source.width, h = source.rows, pitch = source.pitch;
    ASSERT_TRUE(core.RequestCharacters(&dash, 1, 0, 0, nullptr, 1.0f));
    const CharacterInfo* info = core.FindCharacter(dash, 0, 0, nullptr, 1.0f);
    ASSERT_NE(nullptr, info);
    EXPECT_TRUE(info->flipped);
    // Stored h wide and w high.
    EXPECT_NEAR(h, info->uv.width * core.m_TextureWidth, 1e-3);
    // The uv height is negative: uv.y lies at the far edge, and uv.y + uv.height gives the first
    // row, as used for Y below.
    EXPECT_NEAR(-w, info->uv.height * core.m_TextureHeight, 1e-3);
    const GlyphRecordingDevice::Image& image = ImageOf(*font);
    const int X = static_cast<int>(std::lround(info->uv.x * image.width));
    const int Y = static_cast<int>(std::lround((info->uv.y + info->uv.height) * image.height));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(bitmap[y * pitch + x], image.pixels[(Y + w - 1 - x) * image.width + X + h - 1 - y]) << x << "," << y;
}

TEST_F(DynamicTextureTest, PaddingSurroundsTheGlyphInTextureAndQuad)
{
    Font* font = MakeDynamicFont(kLiberationSans, 16, "Liberation Sans");
    FontCore& core = font->GetCore();
    RenderedGlyph source;
    ASSERT_TRUE(RenderGlyph(core, 'o', 16, 2.0f, 0, source));
    const uint16_t o = 'o';
    ASSERT_TRUE(core.RequestCharacters(&o, 1, 0, 0, nullptr, 2.0f));
    const CharacterInfo* info = core.FindCharacter('o', 0, 0, nullptr, 2.0f);
    ASSERT_NE(nullptr, info);
    ASSERT_FALSE(info->flipped);
    // One pixel of padding on either side adds 2 to the width and to the height in the texture.
    EXPECT_NEAR(source.width + 2, info->uv.width * core.m_TextureWidth, 1e-3);
    EXPECT_NEAR(source.rows + 2, -info->uv.height * core.m_TextureHeight, 1e-3);
    // The quad is in unscaled units: at scale 2 the two padding pixels widen it by 1, and the one
    // on the left moves it by 0.5.
    EXPECT_FLOAT_EQ(source.vert.width + 2.0f / 2.0f, info->vert.width);
    EXPECT_FLOAT_EQ(source.vert.x - 0.5f, info->vert.x);
    // The first glyph of a cell sits at its corner; the uploaded bytes are
    // the glyph's own.
    EXPECT_FLOAT_EQ(0.0f, info->uv.x);
}

TEST_F(DynamicTextureTest, SizesAreCappedAndControlCharactersSkipped)
{
    Font* font = MakeDynamicFont(kLiberationSans, 16, "Liberation Sans");
    FontCore& core = font->GetCore();
    const uint16_t a = 'a';
    ASSERT_TRUE(core.RequestCharacters(&a, 1, 600, 0, nullptr, 0.1f));
    // The request for size 600 is stored under the cap of 500, so that is the size to look up.
    EXPECT_NE(nullptr, core.FindCharacter('a', 500, 0, nullptr, 0.1f));
    const uint16_t tab = 9;
    const size_t before = core.GetCacheSize();
    // A skipped character does not fail the request; it just adds no cache entry.
    ASSERT_TRUE(core.RequestCharacters(&tab, 1, 0, 0, nullptr, 1.0f));
    EXPECT_EQ(before, core.GetCacheSize());
}

TEST_F(DynamicTextureTest, TheTextureStopsGrowingAtTheMaximumAndTheRequestFails)
{
    GetGraphicsCaps()->maxTextureSize = 512;
    Font* font = MakeDynamicFont(kLiberationSans, 200, "Liberation Sans");
    std::u16string text;
    for (char16_t c = 'A'; c <= 'Z'; ++c)
        text.push_back(c);
    EXPECT_FALSE(font->RequestCharacters(Units(text), static_cast<int>(text.size()), 0, 0, nullptr, 1.0f));
    EXPECT_EQ(1, LogCapture::Count("all the needed characters do not fit onto a single texture (max size 512)"));
    // The request gives up only after both sides have reached the limit.
    EXPECT_EQ(512u, font->GetCore().m_TextureWidth);
    EXPECT_EQ(512u, font->GetCore().m_TextureHeight);
}

TEST_F(DynamicTextureTest, AStoredPaddingOrSpacingTooLargeForAnyTextureFailsTheRequest)
{
    struct Case
    {
        int32_t padding;
        int32_t spacing;
    };
    // Twice 1728053249 no longer fits a 32-bit int, and the extreme spacings overflow as soon as
    // anything of their own sign is added. Padding 5000 overflows nothing, but takes 10000 pixels
    // across both sides, more than the 8192 a texture side may reach.
    for (const Case c : {Case{1728053249, 0}, Case{-1728053249, 0}, Case{1, INT32_MAX}, Case{1, INT32_MIN}, Case{5000, 0}})
    {
        LogCapture::Clear();
        Font* font = MakeDynamicFont(kLiberationSans, 16, "Liberation Sans");
        font->GetCore().m_CharacterPadding = c.padding;
        font->GetCore().m_CharacterSpacing = c.spacing;
        const uint16_t a = 'a';
        EXPECT_FALSE(font->RequestCharacters(&a, 1, 0, 0, nullptr, 1.0f)) << c.padding << " " << c.spacing;
        EXPECT_EQ(1, LogCapture::Count("all the needed characters do not fit onto a single texture"));
        // A glyph that found no room must leave no entry, or a later lookup would return a
        // rectangle that was never filled.
        EXPECT_EQ(nullptr, font->GetCore().FindCharacter('a', 0, 0, nullptr, 1.0f));
    }
}

// A scale that is no positive number would break the order of the glyph
// cache, and one that makes an em larger than any font texture would have
// FreeType rasterise gigabytes (or not fit its 26.6 size at all): both are
// refused with a message, and the texture keeps its size.
TEST_F(DynamicTextureTest, ScalesThatAreNoPositiveNumberOrMakeHugeGlyphsAreRefused)
{
    Font* font = MakeDynamicFont(kLiberationSans, 16, "Liberation Sans");
    FontCore& core = font->GetCore();
    const uint16_t a = 'a';
    const size_t cached = core.GetCacheSize();
    const float inf = std::numeric_limits<float>::infinity();
    // NaN fails every ordered comparison, so a check for scale <= 0 alone would let it through.
    for (float scale : {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 0.0f, -1.0f})
    {
        LogCapture::Clear();
        EXPECT_FALSE(core.RequestCharacters(&a, 1, 0, 0, nullptr, scale)) << scale;
        EXPECT_EQ(1, LogCapture::Count("cannot be made at scale")) << scale;
        EXPECT_EQ(cached, core.GetCacheSize()) << scale;
    }
    LogCapture::Clear();
    struct Size
    {
        int size;
        float scale;
    };
    // The sizes in pixels are 5000, just past the limit, then about 5e32 and -2e39, which no int
    // holds, and -5. The product has to be checked before it is converted.
    for (const Size c : {Size{500, 10.0f}, Size{500, 1e30f}, Size{-2147483520, 1e30f}, Size{-5, 1.0f}})
    {
        RenderedGlyph glyph;
        EXPECT_FALSE(RenderGlyph(core, 'a', c.size, c.scale, 0, glyph)) << c.size << " " << c.scale;
        EXPECT_EQ(nullptr, glyph.bitmap);
    }
    EXPECT_EQ(4, LogCapture::Count("glyphs are made above 0 and up to 4096 pixels"));
    // Unlike a bad scale, a glyph that is too large does not fail the request. It is cached with
    // no advance, and the texture does not grow for it.
    EXPECT_TRUE(core.RequestCharacters(&a, 1, 500, 0, nullptr, 10.0f));
    EXPECT_EQ(256u, core.m_TextureWidth);
    EXPECT_EQ(256u, core.m_TextureHeight);
    const CharacterInfo* info = core.FindCharacter('a', 500, 0, nullptr, 10.0f);
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(0.0f, info->advance);
    // Refused glyphs still take their padding: enough of them overflow the
    // texture, whose growth then sizes cells from a glyph size no int holds.
    font->GetCore().m_CharacterPadding = 60;
    // Padding of 60 makes each empty glyph at least 120 pixels wide and high. At most four of
    // those fit in 256 x 256, so nine force the texture to grow.
    const std::u16string text = u"bcdefghij";
    EXPECT_TRUE(core.RequestCharacters(Units(text), static_cast<int>(text.size()), 0, 0, nullptr, 1e30f));
    EXPECT_GT(core.m_TextureWidth * core.m_TextureHeight, 256u * 256u);
    // A cell wider than the texture could never be placed, so the huge glyph size must not carry
    // over into the cell size.
    EXPECT_LE(core.m_CellSize, core.m_TextureWidth);
    EXPECT_NE(nullptr, core.FindCharacter('j', 0, 0, nullptr, 1e30f));
}

TEST_F(DynamicTextureTest, ATinyDensityNoLongerGrowsTheSidesUntilTheyWrap)
{
    Font* font = MakeDynamicFont(kLiberationSans, 16, "Liberation Sans");
    // No texture can reach this area, so growth has to stop at the largest side. Doubling on would
    // wrap an unsigned side to 0.
    font->GetCore().GrowToArea(UINT64_MAX / 2, 16, 1.0f);
    EXPECT_LE(font->GetCore().m_TextureWidth, 8192u);
    EXPECT_LE(font->GetCore().m_TextureHeight, 8192u);
    EXPECT_FALSE(font->GetCore().ResetDynamicTexture());
}

TEST_F(DynamicTextureTest, AFontWithoutTextureOrWithAnotherKindFailsItsRequests)
{
    Font* font = MakeDynamicFont(kLiberationSans, 16, "Liberation Sans");
    // Without a texture there is nowhere to put a glyph: the request returns false and the cache
    // gets no entry.
    font->SetTexture(nullptr);
    const uint16_t a = 'a';
    EXPECT_FALSE(font->RequestCharacters(&a, 1, 0, 0, nullptr, 1.0f));
    EXPECT_EQ(nullptr, font->GetCore().FindCharacter('a', 0, 0, nullptr, 1.0f));
}

TEST_F(DynamicTextureTest, EveryDynamicFontIsRebuiltWithOneNotification)
{
    static int s_Count = 0;
    SetFontTextureChangedCallback([] { ++s_Count; });
    // Text users are told even when no font is dynamic.
    RebuildAllDynamicFontTextures();
    EXPECT_EQ(1, s_Count);
    Font* one = MakeDynamicFont(kLiberationSans, 16, "Liberation Sans");
    Font* two = MakeDynamicFont(kDejaVuSans, 20, "DejaVu Sans");
    Font* bitmap = New<Font>();
    // A rectangle put in by hand makes this a font with fixed characters, which the rebuild has to
    // leave alone.
    bitmap->GetCore().m_CharacterRects.push_back(CharacterInfo());
    bitmap->AwakeAfterLoad(kDidLoadFromDisk);
    const std::u16string text = U16("abc");
    ASSERT_TRUE(one->RequestCharacters(Units(text), 3, 0, 0, nullptr, 1.0f));
    ASSERT_TRUE(two->RequestCharacters(Units(text), 3, 0, 0, nullptr, 1.0f));
    // The requests above may have notified too, so counting starts afresh just before the rebuild.
    s_Count = 0;
    RebuildAllDynamicFontTextures();
    SetFontTextureChangedCallback(nullptr);
    EXPECT_EQ(1, s_Count);
    // A rebuild empties the cache of each dynamic font, so text has to request its characters
    // again after the notification.
    EXPECT_EQ(0u, one->GetCore().GetCacheSize());
    EXPECT_EQ(0u, two->GetCore().GetCacheSize());
    EXPECT_EQ(1u, bitmap->GetCore().m_CharacterRects.size());
}
} // namespace
