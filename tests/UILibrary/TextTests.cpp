// The text graphic: font data defaults and stored-value clamps, settings
// that dirty, the font tracker's subscription, pixels per unit, layout
// sizes, and glyphs drawn inside the text's rect on the headless device.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Managed/VelmoEngine.UI/UI/Core/CanvasUpdateRegistry.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/Text.h"
#include "Runtime/TextRendering/Font.h"
#include "tests/UILibrary/UIPixelFixture.h"

using namespace UIPixels;

namespace
{
using VE::UI::FontData;
using VE::UI::FontUpdateTracker;
using VE::UI::Text;

// Fixture for texts placed under the pixel fixture's canvas. Its helpers build a text at a given
// box, ask whether it waits for a graphic rebuild, and count the vertices it generates.
class TextTest : public UIPixelTest
{
protected:
    void TearDown() override
    {
        // fontTextureRebuilt is static and would outlive the test; left set, it would carry this
        // test's subscription into the next one. It is cleared before the base class takes the
        // rest down.
        if (m_Frame.device != nullptr)
            VE::Font::fontTextureRebuilt = nullptr;
        UIPixelTest::TearDown();
    }
    // A bitmap font of the size with one glyph.
    VE::Font* BitmapFont(int size)
    {
        TextRendering::Font* font = NewNative<TextRendering::Font>();
        font->SetName("Grid Test");
        font->SetFontSize(size);
        TextRendering::CharacterInfo a;
        a.index = 'a';
        a.vert = Rectf(0, 0, 8, -8);
        a.advance = 8;
        // The glyph goes straight into the font's character list, 8 wide with a negative height of
        // 8. AwakeAfterLoad comes last so that it sees the finished name, size and glyph.
        font->GetCore().m_CharacterRects.push_back(a);
        font->AwakeAfterLoad(kDidLoadFromDisk);
        return Wrap<VE::Font>(font);
    }
    // Makes a text whose box counts from the canvas's lower left corner: both anchors and the
    // pivot are 0, so anchoredPosition is that corner of the box and sizeDelta its full size. The
    // font may be null. The setters leave the new text dirty, so tests that look at the rebuild
    // queue must run an update first.
    Text* NewText(Box box, VE::Font* font, const char* text, VE::GameObject** holder = nullptr)
    {
        VE::GameObject* go = NewUIObject("text", m_CanvasObject);
        AddComponents(*Native(go), TypeOf<UI::CanvasRenderer>(), nullptr);
        auto* t = static_cast<Text*>(AddScript(go, UIClass("VelmoEngine.UI", "Text")));
        Managed([&] {
            VE::RectTransform* rect = RectOf(go);
            rect->set_anchorMin({0, 0});
            rect->set_anchorMax({0, 0});
            rect->set_pivot({0, 0});
            rect->set_anchoredPosition({box.x, box.y});
            rect->set_sizeDelta({box.w, box.h});
            t->set_material(m_Material);
            t->set_font(font);
            t->set_text(xentra_string_new(text));
        });
        if (holder)
            *holder = go;
        return t;
    }
    // Looks only in the graphic queue, so a layout rebuild alone would not count.
    static bool Queued(Text* t) { return VE::UI::CanvasUpdateRegistry::get_instance()->m_GraphicRebuildQueue->Contains(t); }
    int VertexCount(Text* t)
    {
        int count = 0;
        Managed([&] {
            // Calls OnPopulateMesh directly on a fresh helper, so the count needs no canvas update
            // and holds nothing from an earlier call.
            VE::UI::VertexHelper* vh = VE::UI::VertexHelper::New();
            t->OnPopulateMesh(vh);
            count = vh->get_currentVertCount();
        });
        return count;
    }
};
} // namespace

TEST_F(TextTest, FontDataStartsAtItsDefaultsAndStoredSizesAreClamped)
{
    Text* text = NewText({0, 0, 10, 10}, nullptr, "");
    // This is the text's own data, not a copy; the writes further down go past the setters, as
    // stored values would.
    FontData* d = text->m_FontData;
    EXPECT_EQ(14, d->m_FontSize);
    EXPECT_EQ(VE::FontStyle::Normal, d->m_FontStyle);
    EXPECT_FALSE(d->m_BestFit);
    EXPECT_EQ(10, d->m_MinSize);
    EXPECT_EQ(40, d->m_MaxSize);
    EXPECT_EQ(VE::TextAnchor::UpperLeft, d->m_Alignment);
    EXPECT_TRUE(d->m_RichText);
    EXPECT_EQ(VE::HorizontalWrapMode::Wrap, d->m_HorizontalOverflow);
    EXPECT_EQ(VE::VerticalWrapMode::Truncate, d->m_VerticalOverflow);
    EXPECT_FLOAT_EQ(1, d->m_LineSpacing);
    EXPECT_EQ(0, text->get_text()->GetLength());

    struct Stored
    {
        int size, min, max, size2, min2, max2;
    };
    // The first row brings 500 down to 300 and -3 up to 0, then raises the maximum from 20 to 300
    // so that it is not below the size. In the second, the size 12 pulls the minimum down from 20
    // and the maximum up from 8. Afterwards minimum <= size <= maximum holds in both.
    for (const Stored& s : {Stored{500, -3, 20, 300, 0, 300}, Stored{12, 20, 8, 12, 12, 12}})
    {
        d->m_FontSize = s.size;
        d->m_MinSize = s.min;
        d->m_MaxSize = s.max;
        Managed([&] { d->OnAfterDeserialize(); });
        EXPECT_EQ((std::vector<int>{s.size2, s.min2, s.max2}), (std::vector<int>{d->m_FontSize, d->m_MinSize, d->m_MaxSize}));
    }
    EXPECT_FLOAT_EQ(0.5f, Text::GetTextAnchorPivot(VE::TextAnchor::MiddleCenter).x);
    EXPECT_FLOAT_EQ(0.5f, Text::GetTextAnchorPivot(VE::TextAnchor::MiddleCenter).y);
    // 9 is cast in as a value that names no anchor; the pivot falls back to (0, 0).
    EXPECT_FLOAT_EQ(0, Text::GetTextAnchorPivot(static_cast<VE::TextAnchor>(9)).x);
    EXPECT_FLOAT_EQ(0, Text::GetTextAnchorPivot(static_cast<VE::TextAnchor>(9)).y);
    // Without a font nothing is generated.
    EXPECT_EQ(0, VertexCount(text));
}

TEST_F(TextTest, OnlyChangedSettingsDirtyAndAlignByGeometryLeavesTheLayout)
{
    Text* text = NewText({0, 0, 40, 20}, DynamicFont(16), "Hi");
    // Empties the queue that NewText filled, so a later entry can only come from the setters
    // below.
    Managed([] { VE::UI::CanvasUpdateRegistry::PerformUpdateOnInstance(); });
    ASSERT_FALSE(Queued(text));
    Managed([&] {
        // 14 is already the size, and the new "Hi" is another string object with the same
        // characters. Of these three calls only the null one changes anything.
        text->set_fontSize(14);
        text->set_text(xentra_string_new("Hi"));
        text->set_text(nullptr);
    });
    EXPECT_TRUE(Queued(text)) << "null text empties the string";
    EXPECT_EQ(0, text->get_text()->GetLength());
    Managed([] { VE::UI::CanvasUpdateRegistry::PerformUpdateOnInstance(); });
    Managed([&] { text->set_text(xentra_string_new("")); });
    EXPECT_FALSE(Queued(text)) << "empty on empty dirties nothing";
    Managed([&] { text->set_alignByGeometry(true); });
    // This setting changes where glyphs are drawn, so the vertices are marked dirty and the text
    // is queued again.
    EXPECT_TRUE(text->m_VertsDirty);
    EXPECT_TRUE(Queued(text));
}

TEST_F(TextTest, TheTrackerFollowsFontsAndSubscribesWhileItHasTexts)
{
    VE::Font* font = DynamicFont(16);
    VE::Font* other = DynamicFont(12);
    Text* a = NewText({0, 0, 40, 20}, font, "a");
    Text* b = NewText({0, 20, 40, 20}, font, "b");
    EXPECT_NE(nullptr, VE::Font::fontTextureRebuilt);
    // Both texts share one entry under their font, which is how a single rebuild event can reach
    // them.
    EXPECT_EQ(2, FontUpdateTracker::TextsOf(font)->Count());
    // Clears the entries left by creation, so that being queued afterwards proves the event
    // arrived.
    Managed([] { VE::UI::CanvasUpdateRegistry::PerformUpdateOnInstance(); });
    Managed([&] { VE::Font::InvokeTextureRebuilt_Internal(font); });
    EXPECT_TRUE(Queued(a) && Queued(b)) << "one event reaches both";

    // Changing the font has to take the text out of the old font's set and put it into the new
    // one's; the counts go from 2 to 1 and 1.
    Managed([&] { b->set_font(other); });
    EXPECT_EQ(1, FontUpdateTracker::TextsOf(font)->Count());
    EXPECT_EQ(1, FontUpdateTracker::TextsOf(other)->Count());
    Managed([&] { a->set_font(other); });
    // A font without texts yields null here, not an empty set, so callers must check before
    // counting.
    EXPECT_EQ(nullptr, FontUpdateTracker::TextsOf(font)) << "the old font's key goes with its last text";
    Managed([&] {
        // Both texts now use the other font, so the subscription ends only when the second is
        // disabled. Enabling either one brings it back.
        a->set_enabled(false);
        b->set_enabled(false);
    });
    EXPECT_EQ(nullptr, VE::Font::fontTextureRebuilt);
    Managed([&] { a->set_enabled(true); });
    EXPECT_NE(nullptr, VE::Font::fontTextureRebuilt);
}

TEST_F(TextTest, PixelsPerUnitScaleTheGlyphsAndLayoutSizesMeasureTheString)
{
    Text* bitmap = NewText({0, 0, 40, 20}, BitmapFont(32), "a");
    // For this bitmap font the ratio is the font's own size over the text's: 32 / 16 = 2.
    Managed([&] { bitmap->set_fontSize(16); });
    EXPECT_FLOAT_EQ(2, bitmap->get_pixelsPerUnit());
    Text* dynamic = NewText({0, 0, 200, 20}, DynamicFont(16), "one two three four");
    EXPECT_FLOAT_EQ(1, dynamic->get_pixelsPerUnit()) << "the canvas scale factor";
    // Four quads per visible glyph-less-space; a list of 4 + 4n vertices gives n quads.
    EXPECT_EQ(0, VertexCount(dynamic) % 4);
    // Needed beside the check above, because an empty mesh also has a count divisible by 4.
    EXPECT_GT(VertexCount(dynamic), 0);
    float wide = 0, narrowHeight = 0, wideHeight = 0, width = 0;
    // The order matters: the preferred height depends on the rect's current width, so it is read
    // at 200 and again after the rect shrinks to 40. The preferred width must come out the same
    // both times.
    Managed([&] {
        width = dynamic->get_preferredWidth();
        wideHeight = dynamic->get_preferredHeight();
        dynamic->get_rectTransform()->set_sizeDelta({40, 20});
        narrowHeight = dynamic->get_preferredHeight();
        wide = dynamic->get_preferredWidth();
    });
    // Makes sure the string really is wider than the new rect; otherwise nothing would wrap and
    // the height comparison would mean nothing.
    EXPECT_GT(width, 40);
    EXPECT_FLOAT_EQ(width, wide) << "the unwrapped single line";
    EXPECT_GT(narrowHeight, wideHeight) << "wrapping at a narrower width adds lines";
}

// On a pixel-perfect canvas the whole string moves by the one offset that
// puts its first vertex on a whole pixel; the glyph spacing stays as laid out.
TEST_F(TextTest, APixelPerfectCanvasMovesTheWholeStringOntoThePixelGrid)
{
    // The fractions .3 and .6 keep the box off the pixel grid, so there is something to correct.
    Text* text = NewText({8.3f, 10.6f, 48, 24}, DynamicFont(16), "Hi there");
    // Generates the mesh anew on each call and copies out the vertex positions, so it can be run
    // before and after the canvas setting changes.
    auto positions = [&] {
        std::vector<VE::Vector3> out;
        Managed([&] {
            VE::UI::VertexHelper* vh = VE::UI::VertexHelper::New();
            text->OnPopulateMesh(vh);
            for (int32_t i = 0; i < vh->get_currentVertCount(); ++i)
            {
                VE::UIVertex v{};
                vh->PopulateUIVertex(&v, i);
                out.push_back(v.position);
            }
        });
        return out;
    };
    const std::vector<VE::Vector3> free = positions();
    static_cast<UI::Canvas*>(Native(m_CanvasObject)->QueryComponent<UI::Canvas>())->SetPixelPerfect(true);
    const std::vector<VE::Vector3> snapped = positions();
    ASSERT_FALSE(free.empty());
    ASSERT_EQ(free.size(), snapped.size());
    const float dx = snapped[0].x - free[0].x;
    const float dy = snapped[0].y - free[0].y;
    // Without this, a canvas that moved nothing would pass the loop below with an offset of 0.
    EXPECT_TRUE(dx != 0 || dy != 0);
    // Every vertex must share the first one's offset. Snapping each vertex by itself would give
    // differing offsets and upset the spacing.
    for (size_t i = 0; i < free.size(); ++i)
    {
        EXPECT_NEAR(dx, snapped[i].x - free[i].x, 1e-4f) << i;
        EXPECT_NEAR(dy, snapped[i].y - free[i].y, 1e-4f) << i;
    }
    // The text's origin sits at (8.3, 10.6) from a corner on the pixel grid.
    const float x = snapped[0].x + 8.3f;
    const float y = snapped[0].y + 10.6f;
    // The difference from the nearest whole number is the distance to the grid: 9.0004 gives
    // 0.0004, which is within the limit.
    EXPECT_NEAR(0, x - std::round(x), 1e-3f);
    EXPECT_NEAR(0, y - std::round(y), 1e-3f);
}

TEST_F(TextTest, GlyphsDrawInsideTheTextsRect)
{
    Text* text = NewText({8, 10, 48, 24}, DynamicFont(18), "HHHH");
    Managed([&] { text->set_color(VE::Color{1, 1, 1, 1}); });
    Draw();
    int inside = 0, outside = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            // The background is kBlue, so any other colour counts as drawn, including the soft
            // edges of a glyph.
            const bool drawn = At(x, y) != kBlue;
            // The box starts at (8, 10) and is 48 by 24, so it covers x 8 to 55 and y 10 to 33;
            // the upper bounds are excluded.
            const bool in = x >= 8 && x < 56 && y >= 10 && y < 34;
            (in ? inside : outside) += drawn ? 1 : 0;
        }
    // Guards the next check, since a blank picture would also have nothing outside.
    EXPECT_GT(inside, 40) << "the glyphs' strokes";
    EXPECT_EQ(0, outside);
    // The strokes of an H leave gaps between them: not a filled box.
    EXPECT_LT(inside, 48 * 24 / 2);
}

TEST_F(TextTest, AStretchedChildTextDrawsInsideItsParentsRect)
{
    // A placed parent first, then a text made under it and stretched over it.
    VE::GameObject* parent = NewUIObject("parent", m_CanvasObject);
    VE::GameObject* go = NewUIObject("text", parent);
    Managed([&] {
        VE::RectTransform* p = RectOf(parent);
        p->set_anchorMin({0, 0});
        p->set_anchorMax({0, 0});
        p->set_pivot({0, 0});
        p->set_anchoredPosition({4, 10});
        p->set_sizeDelta({60, 24});
        VE::RectTransform* r = RectOf(go);
        // Anchors from 0 to 1 with no extra size make the child's rect that of its parent, x 4 to
        // 63 and y 10 to 33, which is the area tested below.
        r->set_anchorMin({0, 0});
        r->set_anchorMax({1, 1});
        r->set_sizeDelta({0, 0});
    });
    AddComponents(*Native(go), TypeOf<UI::CanvasRenderer>(), nullptr);
    auto* text = static_cast<Text*>(AddScript(go, UIClass("VelmoEngine.UI", "Text")));
    Managed([&] {
        text->set_material(m_Material);
        text->set_font(DynamicFont(18));
        text->set_text(xentra_string_new("HELLO"));
        text->set_color(VE::Color{1, 1, 1, 1});
    });
    Draw();
    // leftmost starts at kWidth so that the first drawn pixel replaces it.
    int inside = 0, outside = 0, leftmost = kWidth;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const bool drawn = At(x, y) != kBlue;
            const bool in = x >= 4 && x < 64 && y >= 10 && y < 34;
            (in ? inside : outside) += drawn ? 1 : 0;
            if (drawn)
                leftmost = std::min(leftmost, x);
        }
    EXPECT_GT(inside, 40);
    EXPECT_EQ(0, outside) << "leftmost stroke at x " << leftmost;
    // The rect begins at x 4, which leaves 4 pixels for the blank margin before the H.
    EXPECT_LE(leftmost, 8) << "the first letter starts at the rect's left edge";
}
