/*
 * Tests the rich text parser, the format stack that replays its output, and the anchor arithmetic.
 * Text goes in as UTF-16 units and comes out as a flat list of changes, with an opening and a
 * closing record for each tag. Feeding that list in order to a stack yields the style and size in
 * force at each point. Invalid markup shows up as an empty list.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/TextRendering/RichTextMarkup.h"

using namespace TextRendering;

namespace
{
dynamic_array<FormatChange> Parse(const char* text)
{
    std::u16string units;
    // The tests use ASCII, so record offsets equal positions in the literal.
    for (const char* p = text; *p; ++p)
        units.push_back(static_cast<unsigned char>(*p));
    dynamic_array<FormatChange> out(kMemTempAlloc);
    ParseRichTextTags(reinterpret_cast<const uint16_t*>(units.data()), static_cast<int>(units.size()), out);
    return out;
}

uint32_t Bytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    const uint8_t bytes[4] = {r, g, b, a};
    uint32_t packed;
    // Copying the bytes keeps r, g, b, a in memory order, so the expected value is right on either
    // byte order.
    memcpy(&packed, bytes, 4);
    return packed;
}

TEST(RichTextMarkup, BoldPairGivesAnOpeningAndAClosingRecord)
{
    dynamic_array<FormatChange> changes = Parse("<b>ab</b>");
    ASSERT_EQ(2u, changes.size());
    // Positions cover the tags themselves: "<b>" is units 0 to 2, "ab" 3 and 4, and "</b>" starts
    // at 5 with 4 units.
    EXPECT_EQ(0, changes[0].start);
    EXPECT_EQ(3, changes[0].length);
    EXPECT_EQ(kFormatBold, changes[0].flags);
    EXPECT_EQ(5, changes[1].start);
    EXPECT_EQ(4, changes[1].length);
    EXPECT_EQ(kFormatBold | kFormatClosing, changes[1].flags);
}

TEST(RichTextMarkup, NamesFoldToLowerCaseAndUnknownTextStaysPlain)
{
    EXPECT_EQ(2u, Parse("<B>x</b>").size());
    EXPECT_EQ(0u, Parse("<bold>x</bold>").size());
    EXPECT_EQ(0u, Parse("a<").size());
    EXPECT_EQ(0u, Parse("1 < 2 > 0").size());
}

TEST(RichTextMarkup, BadNestingDropsEveryRecord)
{
    // In turn: tags closed in the wrong order, a tag left open, a closing tag with nothing open,
    // an unknown name, and a closing tag for a quad, which takes none. Well-formed tags in the
    // same text are dropped as well.
    const char* invalid[] = {"<size=20>a<b>b</size></b>", "<b>open", "</i>", "<x>y</x>", "<quad size=4></quad>"};
    for (const char* text : invalid)
        EXPECT_EQ(0u, Parse(text).size()) << text;
    EXPECT_EQ(4u, Parse("<size=20>a<b>b</b></size>").size());
}

TEST(RichTextMarkup, ColourValues)
{
    struct Case
    {
        const char* text;
        // Three digits are doubled, so F00 equals FF0000, and alpha is FF unless eight digits give
        // it. Names may be quoted either way; an unknown one yields white but keeps its records.
        uint32_t color;
    } cases[] = {
        {"<color=#FF0000>a</color>", Bytes(0xFF, 0, 0, 0xFF)},
        {"<color=#F00>a</color>", Bytes(0xFF, 0, 0, 0xFF)},
        {"<color=#11223344>a</color>", Bytes(0x11, 0x22, 0x33, 0x44)},
        {"<color='teal'>a</color>", Bytes(0, 0x80, 0x80, 0xFF)},
        {"<color=\"navy\">a</color>", Bytes(0, 0, 0x80, 0xFF)},
        {"<color=blurple>a</color>", 0xFFFFFFFFu},
    };
    for (const Case& c : cases)
    {
        dynamic_array<FormatChange> changes = Parse(c.text);
        ASSERT_EQ(2u, changes.size()) << c.text;
        EXPECT_EQ(c.color, changes[0].color) << c.text;
        EXPECT_EQ(kFormatColor, changes[0].flags) << c.text;
    }
}

TEST(RichTextMarkup, SizeAndMaterialValuesAreIntegers)
{
    dynamic_array<FormatChange> changes = Parse("<size=24>a</size><material=3>b</material>");
    ASSERT_EQ(4u, changes.size());
    EXPECT_EQ(24, changes[0].size);
    // Records 0 and 1 are the size pair, so the material tag opens at 2.
    EXPECT_EQ(3, changes[2].material);
    EXPECT_EQ(kFormatMaterial, changes[2].flags);
}

TEST(RichTextMarkup, AQuadCarriesItsAttributesAndAnEmptyClosingRecord)
{
    dynamic_array<FormatChange> changes = Parse("<quad size=12 x=0.5 width=2>");
    ASSERT_EQ(2u, changes.size());
    EXPECT_EQ(kFormatQuad | kFormatSize, changes[0].flags);
    EXPECT_EQ(12, changes[0].size);
    EXPECT_FLOAT_EQ(0.5f, changes[0].x);
    // Attributes left out take defaults: 0 for y, 1 for height.
    EXPECT_FLOAT_EQ(0.0f, changes[0].y);
    EXPECT_FLOAT_EQ(2.0f, changes[0].width);
    EXPECT_FLOAT_EQ(1.0f, changes[0].height);
    EXPECT_EQ(0, changes[0].start);
    EXPECT_EQ(28, changes[0].length);
    EXPECT_EQ(kFormatQuad | kFormatSize | kFormatClosing, changes[1].flags);
    EXPECT_EQ(0, changes[1].length);
}

TEST(RichTextMarkup, TheFormatStackReplaysChanges)
{
    TextFormatStack stack(0, 0xFFFFFFFFu, 16, 0);
    dynamic_array<FormatChange> changes = Parse("<b><i><size=30>x</size></i></b>");
    ASSERT_EQ(6u, changes.size());
    // The first three records open and the last three close in reverse order, so the loops climb
    // to bold plus italic (3) at size 30 and return to the base entry.
    for (int i = 0; i < 3; ++i)
        ApplyFormatChange(stack, changes[i]);
    EXPECT_EQ(3, stack.Top().style);
    EXPECT_EQ(30, stack.Top().size);
    for (int i = 3; i < 6; ++i)
        ApplyFormatChange(stack, changes[i]);
    EXPECT_EQ(0, stack.Top().style);
    EXPECT_EQ(16, stack.Top().size);
    // A stray closing change never empties the stack.
    ApplyFormatChange(stack, changes[5]);
    EXPECT_EQ(1u, stack.Depth());
}

TEST(RichTextMarkup, AnchorPoints)
{
    const Vector2f middle = GetAnchorPoint(4, 20, 0, 0, 100, 50);
    // Anchors count in rows of three. Number 4 is the centre: x is 100 / 2, y is (50 - 20) / 2 =
    // 15. Number 8 is the last corner: x is 100, y is 50 - 20 = 30.
    EXPECT_FLOAT_EQ(50.0f, middle.x);
    EXPECT_FLOAT_EQ(15.0f, middle.y);
    const Vector2f lowerRight = GetAnchorPoint(8, 20, 0, 0, 100, 50);
    EXPECT_FLOAT_EQ(100.0f, lowerRight.x);
    EXPECT_FLOAT_EQ(30.0f, lowerRight.y);
    const Vector2f none = GetAnchorPoint(9, 20, 5, 5, 100, 50);
    // Past the nine anchors the result is 0, without even the rectangle's origin of 5.
    EXPECT_FLOAT_EQ(0.0f, none.x);
    const Vector2f rounded = GetAnchorPointRounded(1, 20, 0.4f, 0, 100.3f, 50, true);
    // 0.4 + 50.15 + 0.5 is 51.05, which floors to 51.
    EXPECT_FLOAT_EQ(std::floor(0.4f + 50.15f + 0.5f), rounded.x);
}
} // namespace
