/*
 * Tests fonts in three groups: bitmap fonts answering from a fixed table, fonts read from stored
 * data of several versions, and dynamic fonts rendering from font files. Most tests build a font,
 * awake it, and then query its core for records, advances or faces. The stored-form tests write an
 * object together with its type tree and read it back through that tree. Awaking is the step that
 * completes table records and loads faces and metrics, so what is checked before and after it
 * differs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Serialize/TypeTree.h"
#include "tests/Support/StoredForm.h"
#include "tests/TextRendering/OldFontForm.h"
#include "tests/TextRendering/FontTestSupport.h"

using namespace TextRendering;

namespace
{
// Leaves the size unset; awaking the font fills it in. The quad has a negative height because it
// hangs downward from y 0.
CharacterInfo Record(int index, float advance)
{
    CharacterInfo info;
    info.index = index;
    info.advance = advance;
    info.vert = Rectf(0, 0, advance, -10);
    info.uv = Rectf(0.1f, 0.2f, 0.3f, 0.4f);
    return info;
}

// Fonts with a three-entry table and no file, names or texture. The advances 9, 10 and 12 differ,
// so a measured advance tells which record answered.
class BitmapFontTest : public FontTest
{
protected:
    Font* MakeBitmapFont(int fontSize, int convertCase = 0)
    {
        Font* font = New<Font>();
        font->SetFontSize(fontSize);
        font->GetCore().m_ConvertCase = convertCase;
        font->GetCore().m_CharacterRects.push_back(Record('A', 9));
        font->GetCore().m_CharacterRects.push_back(Record('a', 10));
        font->GetCore().m_CharacterRects.push_back(Record('b', 12));
        font->AwakeAfterLoad(kDidLoadFromDisk);
        return font;
    }
};

TEST_F(BitmapFontTest, OtherSizesAndStylesAnswerFromTheTableAndAreReported)
{
    FontCore& core = MakeBitmapFont(16)->GetCore();
    int flags = 0;
    // Size 0 asks for the font's own size, so like the explicit 16 below it sets no flag.
    EXPECT_NE(nullptr, core.FindCharacter('a', 0, 0, &flags, 1.0f));
    EXPECT_NE(nullptr, core.FindCharacter('a', 16, 0, &flags, 1.0f));
    EXPECT_EQ(0, flags);
    // Another size is ignored and reported: the table answers at its own.
    const CharacterInfo* other = core.FindCharacter('a', 20, 0, &flags, 1.0f);
    ASSERT_NE(nullptr, other);
    EXPECT_EQ(16, other->size);
    EXPECT_EQ(kFontFlagSizeIgnored, flags);
    EXPECT_FLOAT_EQ(10.0f, core.GetCharacterAdvance('a', 20, kStyleBold, nullptr, 1.0f));
    // The variable still holds the size bit from the call above; clearing it lets the exact
    // comparison below see the style request alone.
    flags = 0;
    EXPECT_NE(nullptr, core.FindCharacter('a', 16, kStyleBold, &flags, 1.0f));
    EXPECT_EQ(kFontFlagStyleIgnored, flags);
    // A font of size 0 answers every size from its table.
    FontCore& any = MakeBitmapFont(0)->GetCore();
    EXPECT_NE(nullptr, any.FindCharacter('b', 33, 0, nullptr, 1.0f));
}

TEST_F(BitmapFontTest, CaseConversionUsesTheLowByte)
{
    FontCore& upper = MakeBitmapFont(16, 1)->GetCore();
    // Conversion mode 1 looks up 'A' for 'a', giving the advance 9 instead of 10.
    EXPECT_FLOAT_EQ(9.0f, upper.GetCharacterAdvance('a', 0, 0, nullptr, 1.0f));
    // U+0161 has the low byte 0x61 ('a').
    EXPECT_FLOAT_EQ(9.0f, upper.GetCharacterAdvance(0x0161, 0, 0, nullptr, 1.0f));
    FontCore& plain = MakeBitmapFont(16)->GetCore();
    // Without conversion the full code is looked up. The table has no 0x0161, so the advance is 0
    // instead of that of 'a'.
    EXPECT_FLOAT_EQ(0.0f, plain.GetCharacterAdvance(0x0161, 0, 0, nullptr, 1.0f));
}

TEST_F(BitmapFontTest, CharacterIndexAtWidth)
{
    FontCore& core = MakeBitmapFont(16)->GetCore();
    const std::u16string ab = U16("ab");
    struct Case
    {
        float width;
        int expected;
    } cases[] = {{5, 0}, {15, 1}, {30, 2}};
    // The advances add up to 10 after 'a' and 22 after 'b'. Width 5 ends inside 'a' (0), 15 inside
    // 'b' (1), and 30 holds the whole text, which gives its length, 2.
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, core.GetCharacterIndexAtWidth(Units(ab), 2, 0, 0, c.width)) << c.width;
    const std::u16string missing = U16("az");
    // A character missing from the table gives -1, even though 'a' before it was measured and the
    // width of 100 was not used up.
    EXPECT_EQ(-1, core.GetCharacterIndexAtWidth(Units(missing), 2, 0, 0, 100));
}

TEST_F(BitmapFontTest, TableEntriesWithoutIndexOrSizeTakeTheirPositionAndTheFontSize)
{
    Font* font = New<Font>();
    font->SetFontSize(16);
    // An index of -1 means "use my position in the table", so the two identical records become
    // characters 0 and 1.
    CharacterInfo first = Record(-1, 5);
    font->GetCore().m_CharacterRects.push_back(first);
    font->GetCore().m_CharacterRects.push_back(first);
    font->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_FLOAT_EQ(5.0f, font->GetCore().GetCharacterAdvance(1, 16, 0, nullptr, 1.0f));
    EXPECT_EQ(16, font->GetCore().m_CharacterRects[1].size);
}

// ---------------------------------------------------------------- stored forms
Font* ReadOld(FontTest& test, OldFont& old, Font* font)
{
    TypeTree tree;
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    // Writing fills both the bytes and the tree that describes their layout. The read below
    // follows that old layout, which lets it differ from the one the current class writes.
    WriteWithTypeTree(old, "Font", tree, bytes);
    // EXPECT and not ASSERT: gtest's ASSERT macros return without a value, which a function
    // returning a pointer cannot do.
    EXPECT_TRUE(ReadThroughTypeTree(tree, bytes, *font));
    return font;
}

class StoredFontTest : public FontTest
{
};

TEST_F(StoredFontTest, VersionOneGainsALineAndDescentFollowsFromAscent)
{
    OldFont old;
    Font* font = ReadOld(*this, old, New<Font>());
    // The stored spacing is 10 and version 1 adds 1. Descent is ascent minus spacing, 12 - 11 = 1;
    // version 4 below keeps 10, so its descent is 12 - 10 = 2.
    EXPECT_FLOAT_EQ(11.0f, font->GetLineSpacing());
    EXPECT_FLOAT_EQ(12.0f - 11.0f, font->GetDescent());
    EXPECT_EQ(16, font->GetFontSize());
    old.version = 4;
    Font* four = ReadOld(*this, old, New<Font>());
    EXPECT_FLOAT_EQ(10.0f, four->GetLineSpacing());
    EXPECT_FLOAT_EQ(2.0f, four->GetDescent());
    // A damaged stored size that no whole number holds reads as 0.
    for (float size : {INFINITY, -INFINITY, NAN, 3e9f})
    {
        old.fontSize = size;
        EXPECT_EQ(0, ReadOld(*this, old, New<Font>())->GetFontSize()) << size;
    }
}

TEST_F(StoredFontTest, GridDataBecomesUnitRecordsScaledOnAwake)
{
    OldFont old;
    old.version = 3;
    old.grid = true;
    old.countX = old.countY = 16;
    // Pairs cell 17 with an advance of 0.5, checked below on record 17.
    old.kerning.push_back({17, 0.5f});
    Font* font = ReadOld(*this, old, New<Font>());
    FontCore& core = font->GetCore();
    ASSERT_EQ(256u, core.m_CharacterRects.size());
    const CharacterInfo& r = core.m_CharacterRects[17];
    // Cell 17 of a 16-wide grid is column 1, row 1. Rows count from the top while v grows upward,
    // so v is 1 - (1 + 1) / 16 = 0.875, the cell's lower edge.
    EXPECT_FLOAT_EQ(1 / 16.0f, r.uv.x);
    EXPECT_FLOAT_EQ(1 - 2 / 16.0f, r.uv.y);
    EXPECT_FLOAT_EQ(1 / 16.0f, r.uv.width);
    EXPECT_FLOAT_EQ(1 / 16.0f, r.uv.height);
    EXPECT_FLOAT_EQ(0.5f, r.advance);
    // The read replaces the stored scale of 0.1 by a negative one taken from the grid. It stays
    // until awake resolves it, as the check after AwakeAfterLoad shows.
    EXPECT_FLOAT_EQ(-16.0f, core.m_PixelScale);
    // Without a texture the scale is 1: unit quads stay.
    font->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_FLOAT_EQ(1.0f, core.m_PixelScale);
    EXPECT_FLOAT_EQ(-1.0f, core.m_CharacterRects[0].vert.height);
}

TEST_F(StoredFontTest, OversizedOrEmptyGridsAreRefused)
{
    // A zero count, a negative count, a million cells, and a grid that is tiny in one direction
    // but has 65537 cells in all.
    const int counts[][2] = {{0, 16}, {-4, 16}, {1000, 1000}, {65537, 1}};
    for (const auto& c : counts)
    {
        // Cleared for each case, so that the count of 1 below belongs to this grid alone.
        LogCapture::Clear();
        OldFont old;
        old.version = 3;
        old.grid = true;
        old.countX = c[0];
        old.countY = c[1];
        Font* font = ReadOld(*this, old, New<Font>());
        EXPECT_TRUE(font->GetCore().m_CharacterRects.empty()) << c[0] << "x" << c[1];
        EXPECT_EQ(1, LogCapture::Count("Font grid of")) << c[0] << "x" << c[1];
    }
}

TEST_F(StoredFontTest, DynamicFontsStoreNoGlyphsAndKeepTheirBytes)
{
    Font* font = MakeDynamicFont(kLiberationSans, 16, "Liberation Sans");
    const std::u16string text = U16("Hello");
    // Glyphs are requested first so that the font has records to leave out; otherwise the empty
    // table in the copy would prove nothing.
    ASSERT_TRUE(font->RequestCharacters(Units(text), 5, 0, 0, nullptr, 1.0f));
    ASSERT_FALSE(font->GetCore().m_CharacterRects.empty());
    TypeTree tree;
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    WriteWithTypeTree(*font, "Font", tree, bytes);
    // The copy is not awoken, so everything checked on it came from the stream.
    Font* copy = New<Font>();
    ASSERT_TRUE(ReadThroughTypeTree(tree, bytes, *copy));
    EXPECT_TRUE(copy->GetCore().m_CharacterRects.empty());
    EXPECT_EQ(font->GetCore().m_FontData.size(), copy->GetCore().m_FontData.size());
    EXPECT_EQ(0, memcmp(font->GetCore().m_FontData.data(), copy->GetCore().m_FontData.data(), copy->GetCore().m_FontData.size()));
    EXPECT_TRUE(copy->IsDynamic());
}

// The stored tree names where the stream aligns: inside the vectors on their
// "Array" nodes, and on four fields of their own.
TEST_F(StoredFontTest, TheTypeTreeMarksAlignmentOnTheStoredNodes)
{
    Font* font = New<Font>();
    font->GetCore().m_FontNames.push_back(core::string("Sans"));
    TypeTree tree;
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    WriteWithTypeTree(*font, "Font", tree, bytes);
    // Looks at direct children only and gives a null iterator when no name matches, so deeper
    // nodes are reached by nesting the calls.
    auto child = [](TypeTreeIterator parent, const char* name) {
        for (TypeTreeIterator c = parent.Children(); !c.IsNull(); c = c.Next())
            if (strcmp(c.Name(), name) == 0)
                return c;
        return TypeTreeIterator();
    };
    auto aligned = [](TypeTreeIterator node) { return (node.MetaFlags() & kAlignBytesFlag) != 0; };
    const struct
    {
        const char* field;
        bool fieldAligned;
        bool arrayAligned;
    } cases[] = {
        {"m_Texture", true, false},        {"m_CharacterRects", false, true}, {"m_PixelScale", true, false},
        {"m_FontData", true, true},        {"m_FontNames", false, true},      {"m_FallbackFonts", true, true},
        {"m_KerningValues", false, false}, {"m_Ascent", false, false},
    };
    for (const auto& c : cases)
    {
        const TypeTreeIterator field = child(tree.Root(), c.field);
        // Stops on a missing field, because the checks below would otherwise read a null node.
        ASSERT_FALSE(field.IsNull()) << c.field;
        EXPECT_EQ(c.fieldAligned, aligned(field)) << c.field;
        const TypeTreeIterator array = child(field, "Array");
        // A field without an "Array" child is not compared here, so the arrayAligned value in its
        // row has no effect.
        if (!array.IsNull())
            EXPECT_EQ(c.arrayAligned, aligned(array)) << c.field;
    }
    // Each stored string aligns after its characters.
    const TypeTreeIterator name = child(child(child(tree.Root(), "m_FontNames"), "Array"), "data");
    EXPECT_TRUE(aligned(child(name, "Array")));
    // The path goes from the vector to its array, to the element node, to the member. Alignment
    // after this member is what the current layout stores within each record.
    const TypeTreeIterator flipped = child(child(child(child(tree.Root(), "m_CharacterRects"), "Array"), "data"), "flipped");
    EXPECT_TRUE(aligned(flipped));
}

// ---------------------------------------------------------------- faces
TEST_F(FontTest, FreeTypeRunsOnTheEngineAllocator)
{
    // Nothing in the test starts the font system, so starting the runtime in the fixture must have
    // done it.
    EXPECT_TRUE(IsFontSystemReady());
    Font* font = MakeDynamicFont(kLiberationSans, 16, "Liberation Sans");
    // The family of the face leads the names; metrics come from it.
    ASSERT_FALSE(font->GetCore().m_FontNames.empty());
    EXPECT_STREQ("Liberation Sans", font->GetCore().m_FontNames[0].c_str());
    EXPECT_GT(font->GetAscent(), 10.0f);
    // Line spacing spans ascent and descent, so it must exceed ascent alone.
    EXPECT_GT(font->GetLineSpacing(), font->GetAscent());
    EXPECT_EQ(0, LogCapture::Count("Font does not contain font names!"));
}

// At shutdown the library closes every face it still has; a font freed later
// (the batch-delete thread drains after the modules' cleanup) leaves its faces
// alone rather than closing them a second time.
TEST_F(FontTest, AFontFreedAfterTheLibraryClosedLeavesItsFacesAlone)
{
    Font* font = MakeDynamicFont(kLiberationSansBold, 16, "Liberation Sans");
    // One file gives two entries, one under bold and one under plain. The check makes sure that
    // the font holds faces when the library closes.
    ASSERT_EQ(2u, font->GetCore().m_Faces.size());
    // The order is the point of the test: the library closes first, and the font that still lists
    // its faces is destroyed afterwards.
    CleanupFontSystem();
    EXPECT_FALSE(IsFontSystemReady());
    DestroyObject(font);
    // Starts the library again; the new font's metrics show that it works after the late
    // destruction.
    InitializeFontSystem();
    ASSERT_TRUE(IsFontSystemReady());
    Font* again = MakeDynamicFont(kLiberationSans, 16, "Liberation Sans");
    EXPECT_GT(again->GetAscent(), 10.0f);
}

TEST_F(FontTest, AFontWithoutNamesIsToldAndSearchesArial)
{
    // The font has neither names nor file bytes, so awaking it logs the message once and adds a
    // single default name to search for.
    Font* font = New<Font>();
    font->GetCore().m_ConvertCase = kDynamicFontConvertCase;
    font->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_EQ(1, LogCapture::Count("Font does not contain font names!"));
    ASSERT_EQ(1u, font->GetCore().m_FontNames.size());
    EXPECT_STREQ("Arial", font->GetCore().m_FontNames[0].c_str());
}

TEST_F(FontTest, RenderingModesAndTheirLoadFlags)
{
    EXPECT_EQ(2, GetFontLoadFlags(0));
    EXPECT_EQ(0, GetFontLoadFlags(1));
    EXPECT_EQ(0x20000, GetFontLoadFlags(2));
    EXPECT_EQ(2, GetFontLoadFlags(3));
    // Checked before mode 7 is tried, which shows that none of the four known modes logs. Mode 7
    // then gets the same flags as mode 0 and logs once.
    EXPECT_EQ(0, LogCapture::Count("Unknown font rendering mode."));
    EXPECT_EQ(2, GetFontLoadFlags(7));
    EXPECT_EQ(1, LogCapture::Count("Unknown font rendering mode."));
}

TEST_F(FontTest, MonochromeGlyphsBecomeFullGreyLevels)
{
    Font* font = MakeDynamicFont(kLiberationSans, 16, "Liberation Sans");
    // Set after the font was awoken and still effective, because the mode is read when a glyph is
    // rendered.
    font->GetCore().m_FontRenderingMode = 2;
    RenderedGlyph glyph;
    ASSERT_TRUE(RenderGlyph(font->GetCore(), 'W', 16, 1.0f, 0, glyph));
    ASSERT_NE(nullptr, glyph.bitmap);
    // Rows are padded to the pitch; only the glyph's own columns count.
    for (int row = 0; row < glyph.rows; ++row)
        for (int col = 0; col < glyph.width; ++col)
        {
            // Rows are stepped by pitch, not width; stepping by width would drift into the padding
            // from the second row on.
            const uint8_t v = glyph.bitmap[row * glyph.pitch + col];
            ASSERT_TRUE(v == 0 || v == 255) << int(v) << " at " << col << "," << row;
        }
}

TEST_F(FontTest, SyntheticBoldWidensWithoutChangingTheAdvanceAndItalicShears)
{
    Font* font = MakeDynamicFont(kLiberationSans, 32, "Liberation Sans");
    RenderedGlyph regular, bold, italic;
    ASSERT_TRUE(RenderGlyph(font->GetCore(), 'l', 32, 1.0f, 0, regular));
    ASSERT_TRUE(RenderGlyph(font->GetCore(), 'l', 32, 1.0f, kStyleBold, bold));
    ASSERT_TRUE(RenderGlyph(font->GetCore(), 'l', 32, 1.0f, kStyleItalic, italic));
    EXPECT_GT(bold.width, regular.width);
    // Text keeps its layout when bold is applied: the bitmap grows, the pen step does not.
    EXPECT_EQ(regular.advance, bold.advance);
    EXPECT_GT(italic.width, regular.width + 3);
    // A shear moves pixels sideways only, so the glyph gets wider while its number of rows stays
    // the same.
    EXPECT_EQ(regular.rows, italic.rows);
}

TEST_F(FontTest, ScaleRasterisesLargerAndReportsUnscaledMetrics)
{
    Font* font = MakeDynamicFont(kLiberationSans, 12, "Liberation Sans");
    RenderedGlyph one, two;
    ASSERT_TRUE(RenderGlyph(font->GetCore(), 'H', 12, 1.0f, 0, one));
    ASSERT_TRUE(RenderGlyph(font->GetCore(), 'H', 24, 1.0f, 0, two));
    RenderedGlyph scaled;
    ASSERT_TRUE(RenderGlyph(font->GetCore(), 'H', 12, 2.0f, 0, scaled));
    // Size 12 at scale 2 rasterises at 24 pixels, so it has as many rows as size 24 at scale 1.
    EXPECT_EQ(two.rows, scaled.rows);
    // Metrics are divided by the scale again, so the quad is half as tall as the bitmap. The minus
    // sign is needed because quad heights are negative.
    EXPECT_FLOAT_EQ(two.rows / 2.0f, -scaled.vert.height);
    // The advance gets half a unit of tolerance, where the height must match exactly.
    EXPECT_NEAR(two.advance / 2.0f, scaled.advance, 0.5f);
}

// A dynamic font has every glyph at every size: text is measured at the size
// and style asked for, not reported as holding a missing character.
TEST_F(FontTest, ADynamicFontMeasuresTextAtTheSizeAndStyleAskedFor)
{
    FontCore& core = MakeDynamicFont(kLiberationSans, 16, "Liberation Sans")->GetCore();
    const std::u16string ab = U16("ab");
    // No characters were requested beforehand, so measuring has to obtain the glyphs itself. The
    // ample width gives the text's length, 2.
    EXPECT_EQ(2, core.GetCharacterIndexAtWidth(Units(ab), 2, 32, kStyleBold, 1000.0f));
    const float a = core.GetCharacterAdvance('a', 32, kStyleBold, nullptr, 1.0f);
    ASSERT_GT(a, core.GetCharacterAdvance('a', 16, 0, nullptr, 1.0f));
    // Probes both sides of the first advance: just under it no character fits, just over it
    // exactly one does.
    EXPECT_EQ(0, core.GetCharacterIndexAtWidth(Units(ab), 2, 32, kStyleBold, a - 1.0f));
    EXPECT_EQ(1, core.GetCharacterIndexAtWidth(Units(ab), 2, 32, kStyleBold, a + 0.5f));
}

TEST_F(FontTest, MissingCharactersComeFromTheFallbackFamilyOrNowhere)
{
    Font* font = MakeDynamicFont(kLiberationSans, 16, "Liberation Sans", "DejaVu Sans");
    FontCore& core = font->GetCore();
    // The first is in DejaVu Sans but not in Liberation Sans, so it exercises the fallback name;
    // the second is in neither.
    const uint16_t snowman = 0x2603, privateUse = 0xE000;
    ASSERT_TRUE(core.RequestCharacters(&snowman, 1, 0, 0, nullptr, 1.0f));
    // The request succeeds even though no face has the character, because an empty record is
    // stored for it.
    ASSERT_TRUE(core.RequestCharacters(&privateUse, 1, 0, 0, nullptr, 1.0f));
    EXPECT_GT(core.GetCharacterAdvance(snowman, 0, 0, nullptr, 1.0f), 5.0f);
    // No face has it: an empty record, measuring nothing, never asked again.
    const CharacterInfo* empty = core.FindCharacter(privateUse, 0, 0, nullptr, 1.0f);
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0.0f, empty->advance);
    const int uploads = device->subUploads;
    ASSERT_TRUE(core.RequestCharacters(&privateUse, 1, 0, 0, nullptr, 1.0f));
    // The stored empty record answers the repeated request, so no second upload takes place.
    EXPECT_EQ(uploads, device->subUploads);
}

TEST_F(FontTest, DamagedBytesAreReportedAndTextStillComesFromTheFallbacks)
{
    Font* font = New<Font>();
    font->SetFontSize(16);
    FontCore& core = font->GetCore();
    core.m_ConvertCase = kDynamicFontConvertCase;
    const char junk[] = "this is no font file at all";
    core.m_FontData.assign(junk, junk + sizeof(junk));
    core.m_FontNames.push_back(core::string("DejaVu Sans"));
    // Unlike MakeDynamicFont, this leaves the texture without InitTexture, and the request below
    // still succeeds.
    Texture2D* texture = New<Texture2D>();
    font->SetTexture(texture);
    font->AwakeAfterLoad(kDidLoadFromDisk);
    // Bytes that do not load are reported once, and loading goes on with the names list.
    EXPECT_EQ(1, LogCapture::Count("Failed to load font from memory"));
    const uint16_t a = 'A';
    ASSERT_TRUE(core.RequestCharacters(&a, 1, 0, 0, nullptr, 1.0f));
    EXPECT_GT(core.GetCharacterAdvance('A', 0, 0, nullptr, 1.0f), 5.0f);
    // The metrics came from the family found on the system.
    EXPECT_GT(font->GetAscent(), 10.0f);
}

TEST_F(FontTest, AStyledFileIsFoundUnderItsStyleAndPlain)
{
    Font* font = MakeDynamicFont(kLiberationSansBold, 16, "Liberation Sans");
    const std::map<FontFaceKey, FontFaceHandle>& faces = font->GetCore().m_Faces;
    // Faces are keyed by family and style. The bold file is entered under both keys, so a plain
    // request finds the font's own file too. Using count leaves the map unchanged.
    EXPECT_EQ(1u, faces.count(FontFaceKey{core::string("Liberation Sans"), kStyleBold}));
    EXPECT_EQ(1u, faces.count(FontFaceKey{core::string("Liberation Sans"), 0}));
}

TEST_F(FontTest, ABoldItalicNameIsTriedAsItsFamilyWithStyle)
{
    Font* font = New<Font>();
    font->SetFontSize(16);
    font->GetCore().m_ConvertCase = kDynamicFontConvertCase;
    font->GetCore().m_FontNames.push_back(core::string("Liberation Sans Bold Italic"));
    font->SetTexture(New<Texture2D>());
    font->AwakeAfterLoad(kDidLoadFromDisk);
    // The lookup must come before the checks on the face map, since resolving the name is what
    // fills in the entries examined there.
    ASSERT_NE(nullptr, FindFaceForCharacter(font->GetCore(), 0, 'A'));
    // The system has no bold italic file of the family: the plain face of
    // the shortened name serves, and a style 3 request of it is remembered
    // as missing.
    EXPECT_EQ(0u, font->GetCore().m_Faces.count(FontFaceKey{core::string("Liberation Sans Bold Italic"), 0}));
    const FontFaceKey plain{core::string("Liberation Sans"), 0};
    // Indexing inserts an empty handle for an absent key, so this fails both when the plain face
    // was never tried and when it was recorded as missing.
    EXPECT_NE(nullptr, font->GetCore().m_Faces[plain]);
}
} // namespace
