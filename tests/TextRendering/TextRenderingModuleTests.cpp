/*
 * Exercises the module's cache of text meshes and the generator that serves scripts. The cache
 * tests register a TimeManager and start the module around each test, because entries age by the
 * frame count; they then ask for meshes, step frames by hand and watch the cache's size and the
 * identity of its entries. The generator tests need neither of these: they fill a request and call
 * PopulateTextGenerator directly, reading the results from the native generator and the error
 * code.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Callbacks/ModuleInterfaces.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/TextRendering/TextRenderingModule.h"
#include "tests/TextRendering/FontTestSupport.h"

using namespace TextRendering;

namespace
{
class TextModuleTest : public FontTest
{
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        // The manager is registered before the module starts and outlives its cleanup in TearDown.
        m_Time = static_cast<TimeManager*>(
            Object::Produce(TypeOf<TimeManager>(), TypeOf<TimeManager>(), 0, kMemManager, kCreateObjectDefault));
        SetGameManager(kTimeManager, m_Time);
        TextRenderingModuleInitialize();
        text = GetTextRenderingInterface();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse. The manager is unregistered before it is destroyed, so the
        // global slot never holds a dead object.
        TextRenderingModuleCleanup();
        SetGameManager(kTimeManager, nullptr);
        DestroyObject(m_Time);
        FontTest::TearDown();
    }
    // Advances the count first, so that the ageing pass already sees the new frame.
    void NextFrame()
    {
        m_Time->Update();
        AgeTextMeshCache();
    }
    // Varies just font, text, anchor and colour; the other inputs are fixed, so two calls with the
    // same four must match. The entry belongs to the cache and must not be used once it has aged
    // out or the cache has been cleared.
    CachedTextMesh* Get(Font* font, const std::u16string& s, int anchor = 0, ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255))
    {
        return text->GetTextMesh(Units(s), static_cast<int>(s.size()), font, anchor, 3, true, true, color, 0, 4, 1, 1, 0, 0);
    }

    TimeManager* m_Time = nullptr;
    ITextRendering* text = nullptr;
};

TEST_F(TextModuleTest, TheModulePublishesItselfAndTheAgeingHook)
{
    ASSERT_NE(nullptr, text);
    // The player loop reaches the ageing pass through this callback; without it entries would stay
    // for good.
    EXPECT_EQ(&AgeTextMeshCache, GetPlayerLoopCallbacks().textRenderingUpdate);
}

TEST_F(TextModuleTest, AnEntryLivesAcrossFramesAndGoesSixFramesAfterItsLastUse)
{
    Font* font = MakeDynamicFont(kLiberationSans, 16, "Liberation Sans");
    CachedTextMesh* entry = Get(font, u"Hello");
    ASSERT_NE(nullptr, entry);
    ASSERT_NE(nullptr, entry->mesh);
    EXPECT_GT(entry->mesh->GetVertexCount(), 0u);
    EXPECT_GT(entry->rect.width, 20.0f);
    NextFrame();
    EXPECT_EQ(entry, Get(font, u"Hello"));
    // Read after the second Get, since finding an entry counts as a use and restarts its age.
    const int32_t lastUse = m_Time->GetFrameCount();
    // Five frames after the last use the entry is still there; the sixth removes it, and the
    // pointer held above is then dead.
    for (int i = 0; i < 5; ++i)
        NextFrame();
    EXPECT_EQ(1u, GetTextMeshCacheSize());
    NextFrame();
    EXPECT_EQ(lastUse + 6, m_Time->GetFrameCount());
    EXPECT_EQ(0u, GetTextMeshCacheSize());
}

TEST_F(TextModuleTest, EveryInputTakesPartInTheMatchButAnchorNine)
{
    Font* font = MakeDynamicFont(kLiberationSans, 16, "Liberation Sans");
    CachedTextMesh* plain = Get(font, u"ab");
    // Each call changes one input of the first one, so each miss can be put down to that input.
    EXPECT_NE(plain, Get(font, u"ab", 0, ColorRGBA32(255, 0, 0, 255)));
    EXPECT_NE(plain, Get(font, u"abc"));
    EXPECT_NE(plain, Get(font, u"ab", 4));
    // The wildcard anchor finds the first entry of the text.
    EXPECT_EQ(plain, Get(font, u"ab", 9));
    // The plain entry, the red one, the longer text and anchor 4. The lookup with anchor 9 found
    // an entry and added none.
    EXPECT_EQ(4u, GetTextMeshCacheSize());
}

TEST_F(TextModuleTest, ARebuildOfTheFontTextureClearsTheCache)
{
    Font* font = MakeDynamicFont(kLiberationSans, 16, "Liberation Sans");
    Get(font, u"one");
    Get(font, u"two");
    ASSERT_EQ(2u, GetTextMeshCacheSize());
    // A rebuild may move glyphs within the texture, so the uvs in cached meshes can no longer be
    // relied on.
    RebuildAllDynamicFontTextures();
    EXPECT_EQ(0u, GetTextMeshCacheSize());
}

TEST_F(TextModuleTest, SizeOverridesOnAFixedFontAreWarnedOncePerEntry)
{
    Font* font = New<Font>();
    font->SetFontSize(10);
    font->AwakeAfterLoad(kDidLoadFromDisk);
    const std::u16string s = u"x";
    // The last two arguments ask for size 20 and style 1, which a fixed font cannot give.
    CachedTextMesh* first = text->GetTextMesh(Units(s), 1, font, 0, 0, true, false, ColorRGBA32(), 0, 4, 1, 1, 20, 1);
    CachedTextMesh* second = text->GetTextMesh(Units(s), 1, font, 0, 0, true, false, ColorRGBA32(), 0, 4, 1, 1, 20, 1);
    EXPECT_EQ(first, second);
    // The entry stores the size as dropped, yet a second request for 20 finds it again and does
    // not repeat the warning.
    EXPECT_EQ(0, first->fontSize);
    EXPECT_EQ(1, LogCapture::Count("Font size and style overrides are only supported for dynamic fonts."));
}

TEST_F(TextModuleTest, CursorPositionsAreAnchoredInTheRectangle)
{
    Font* font = MakeDynamicFont(kLiberationSans, 16, "Liberation Sans");
    CachedTextMesh* entry = Get(font, u"abc");
    const Rectf rect(100, 50, 200, 40);
    const Vector2f first = text->GetCursorPosition(*entry, rect, 0);
    EXPECT_FLOAT_EQ(100.0f, first.x);
    // Indices outside the text are clamped: -4 gives the start, and 99 gives the end of the three
    // characters.
    EXPECT_FLOAT_EQ(first.x, text->GetCursorPosition(*entry, rect, -4).x);
    const Vector2f last = text->GetCursorPosition(*entry, rect, 99);
    EXPECT_GT(last.x, first.x + 10.0f);
    // Clicking just right of the second character finds the gap after it.
    const Vector2f second = text->GetCursorPosition(*entry, rect, 2);
    EXPECT_EQ(2, text->GetCursorIndexAtPosition(*entry, rect, Vector2f(second.x + 1, second.y + 5)));
    // A point left of the rectangle gives the first gap.
    EXPECT_EQ(0, text->GetCursorIndexAtPosition(*entry, rect, Vector2f(0, second.y + 5)));
}

// ---------------------------------------------------------------- the script generator
class ScriptGeneratorTest : public FontTest
{
protected:
    // The request only points at its text, so the string is kept in the fixture. A second call
    // replaces it, and an earlier request must not be used after that.
    TextGenerationRequest Request(Font* font, const std::u16string& s)
    {
        m_Text = s;
        TextGenerationRequest r;
        r.text = Units(m_Text);
        r.length = static_cast<int>(m_Text.size());
        r.font = font;
        r.color = ColorRGBA32(255, 255, 255, 255);
        // With the pivot in the middle this rectangle runs from -100 to 100 and from -50 to 50.
        r.extents = Vector2f(200, 100);
        r.pivot = Vector2f(0.5f, 0.5f);
        return r;
    }
    std::u16string m_Text;
};

TEST_F(ScriptGeneratorTest, WithoutFontNothingIsGenerated)
{
    NativeTextGenerator generator;
    uint32_t error = 0;
    EXPECT_FALSE(PopulateTextGenerator(generator, Request(nullptr, u"a"), error));
    EXPECT_EQ(4u, error);
    EXPECT_FALSE(generator.generated);
}

TEST_F(ScriptGeneratorTest, OutputIsYUpWithOneRecordPerCharacterAndTheEnd)
{
    Font* font = MakeDynamicFont(kLiberationSans, 16, "Liberation Sans");
    NativeTextGenerator generator;
    // Starts at a non-zero value, so that the 0 expected below must come from the call.
    uint32_t error = 1;
    TextGenerationRequest r = Request(font, u"Hi");
    r.anchor = 0;
    ASSERT_TRUE(PopulateTextGenerator(generator, r, error));
    EXPECT_EQ(0u, error);
    // Two letters and the end, each with four vertices, which makes the 12 below.
    EXPECT_EQ(3u, generator.characters.size());
    EXPECT_EQ(1u, generator.lines.size());
    EXPECT_EQ(12, generator.vertexCount);
    // Upper left with the pivot in the middle: the text starts at the
    // left edge, its top at the top edge, y up.
    EXPECT_FLOAT_EQ(-100.0f, generator.characters[0].cursorPos.x);
    EXPECT_FLOAT_EQ(50.0f, generator.lines[0].topY);
    // Vertex 3 is a lower corner and vertex 0 an upper one; in y-up output the lower one has the
    // smaller y.
    EXPECT_LT(generator.vertices[3].position.y, generator.vertices[0].position.y);
    EXPECT_NEAR(200.0001f, generator.extentsWidth, 1e-3);
}

TEST_F(ScriptGeneratorTest, BestFitFindsTheLargestSizeThatFits)
{
    Font* font = MakeDynamicFont(kLiberationSans, 16, "Liberation Sans");
    NativeTextGenerator generator;
    uint32_t error = 0;
    TextGenerationRequest r = Request(font, u"Wide words wrap");
    // Too small for the text at 40, so the search has to come down from its maximum. The exact
    // size depends on the font's metrics and is left open.
    r.extents = Vector2f(60, 40);
    r.fontSize = 40;
    r.bestFit = true;
    r.bestFitMinSize = 4;
    r.bestFitMaxSize = 40;
    ASSERT_TRUE(PopulateTextGenerator(generator, r, error));
    const int fitted = generator.fontSizeUsedForBestFit;
    EXPECT_GE(fitted, 4);
    EXPECT_LT(fitted, 40);
    // A maximum not above the minimum makes a single pass at the minimum.
    NativeTextGenerator single;
    r.bestFitMaxSize = 2;
    ASSERT_TRUE(PopulateTextGenerator(single, r, error));
    EXPECT_EQ(4, single.fontSizeUsedForBestFit);
}

// Settings come from scripts: sizes times scale factors that no int holds
// saturate (not a number gives 0) and the best-fit search steps in 64 bits,
// instead of converting or overflowing.
TEST_F(ScriptGeneratorTest, SizesAndScaleFactorsNoIntHoldsSaturate)
{
    Font* font = MakeDynamicFont(kLiberationSans, 16, "Liberation Sans");
    struct Case
    {
        float scaleFactor;
        int fontSize;
        bool bestFit;
        int minSize, maxSize;
        int used;
    };
    // From this minimum up to 40 is a span of 2147483688, more than an int holds.
    const int lowest = std::numeric_limits<int>::min();
    const Case cases[] = {{std::numeric_limits<float>::quiet_NaN(), 16, false, 0, 0, 0},
                          {std::numeric_limits<float>::infinity(), 16, false, 0, 0, 500},
                          {1e30f, 16, true, 10, 40, 500},
                          {1.0f, lowest, true, lowest, 40, lowest}};
    for (const Case& c : cases)
    {
        NativeTextGenerator generator;
        uint32_t error = 0;
        TextGenerationRequest r = Request(font, u"Wide words wrap");
        // Nothing fits one unit: every trial of the search fails.
        r.extents = Vector2f(1, 1);
        r.scaleFactor = c.scaleFactor;
        r.fontSize = c.fontSize;
        r.bestFit = c.bestFit;
        r.bestFitMinSize = c.minSize;
        r.bestFitMaxSize = c.maxSize;
        // Success means that output was generated, not that the text fitted. With no size fitting,
        // the search ends at its minimum, as the last case shows.
        EXPECT_TRUE(PopulateTextGenerator(generator, r, error)) << c.scaleFactor;
        EXPECT_EQ(c.used, generator.fontSizeUsedForBestFit) << c.scaleFactor << " " << c.fontSize;
    }
}
} // namespace
