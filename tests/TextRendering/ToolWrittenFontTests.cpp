// Fonts as the data tool writes them (fixtures/font-forms): a dynamic font
// with its glyph texture and material beside it, a bitmap font from plain
// fields, and the older stored versions, read by the engine's loader.

#include "Runtime/Shaders/Material.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "tests/Support/ToolWrittenFile.h"
#include "tests/TextRendering/FontTestSupport.h"

using namespace TextRendering;

namespace
{
class ToolWrittenFontTest : public FontTest
{
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        std::string error;
        // A fatal failure here keeps the test body from running against a file that was not built.
        ASSERT_TRUE(m_File.Build(VELMO_DATA_TOOL, VELMO_TEXT_FIXTURES "/font-forms", "fonts", error)) << error;
    }
    // Fills a new object from the file but does not wake it, so a test can attach what the font
    // needs first. A failed read is recorded and the object is returned all the same.
    template<class T>
    T* Read(SInt64 pathID)
    {
        T* object = New<T>();
        EXPECT_TRUE(m_File.Read(pathID, *object)) << pathID;
        return object;
    }

    ToolWrittenFile m_File;
};
} // namespace

TEST_F(ToolWrittenFontTest, ADynamicFontKeepsItsFaceAndDrawsFromItsOwnTexture)
{
    Font* font = Read<Font>(2);
    FontCore& core = font->GetCore();
    EXPECT_TRUE(font->IsDynamic());
    // The face is embedded whole: as many bytes as the font file itself has.
    EXPECT_EQ(ReadFileBytes(kDejaVuSans).size(), core.m_FontData.size());
    ASSERT_EQ(1u, core.m_FontNames.size());
    EXPECT_STREQ("DejaVu Sans", core.m_FontNames[0].c_str());
    EXPECT_EQ(20, font->GetFontSize());
    EXPECT_EQ(1, core.m_FontRenderingMode);
    EXPECT_EQ(2, core.m_CharacterPadding);
    EXPECT_EQ(1, core.m_CharacterSpacing);
    // The stored ascent is zero; a real one is there only after the font has woken, as checked
    // below.
    EXPECT_FLOAT_EQ(0.0f, core.m_Ascent);
    EXPECT_EQ(1u, core.m_FallbackFonts.size());

    Texture2D* texture = Read<Texture2D>(3);
    EXPECT_EQ(256, texture->GetWidth());
    EXPECT_EQ(256, texture->GetHeight());
    EXPECT_EQ(kTexFormatAlpha8, texture->GetTextureFormat());
    EXPECT_TRUE(texture->IsReadable());
    // (Which objects the references name the data tool's tests read from the dump.)
    Material* material = Read<Material>(4);
    EXPECT_EQ(1u, material->GetSavedProperties().m_TexEnvs.count(FastPropertyName("_MainTex").index));

    // Woken with its texture in place, its face draws glyphs.
    font->SetTexture(texture);
    // The texture has to be set by now, since the glyphs requested next are drawn into it.
    font->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_GT(font->GetAscent(), 0.0f);
    const std::u16string text = U16("Ag");
    // Glyphs must be requested before their rectangles are asked for.
    ASSERT_TRUE(font->RequestCharacters(Units(text), 2, 0, 0, nullptr, 1.0f));
    Rectf vert, uv;
    bool flipped = false;
    core.GetCharacterRenderInfo('A', 0, 0, nullptr, 1.0f, vert, uv, flipped);
    EXPECT_GT(vert.width, 5.0f);
}

TEST_F(ToolWrittenFontTest, NamesGivenByTheDescriptionStay)
{
    Font* font = Read<Font>(5);
    ASSERT_EQ(2u, font->GetCore().m_FontNames.size());
    // The first name is not checked, only that there are two and that the second is the one
    // described.
    EXPECT_STREQ("Arimo", font->GetCore().m_FontNames[1].c_str());
    EXPECT_EQ(16, font->GetFontSize());
    EXPECT_EQ(1, font->GetCore().m_CharacterPadding);
}

TEST_F(ToolWrittenFontTest, ABitmapFontFromFieldsAnswersItsTable)
{
    Font* font = Read<Font>(10);
    font->AwakeAfterLoad(kDidLoadFromDisk);
    FontCore& core = font->GetCore();
    EXPECT_FALSE(font->IsDynamic());
    EXPECT_FLOAT_EQ(10.0f, core.GetCharacterAdvance('a', 0, 0, nullptr, 1.0f));
    EXPECT_FLOAT_EQ(12.0f, core.GetCharacterAdvance('b', 16, 0, nullptr, 1.0f));
    // Starts at 0, so that -1.5 can only come from the font's table.
    float kerning = 0;
    ASSERT_TRUE(core.GetKerning('a', 'b', kerning));
    EXPECT_FLOAT_EQ(-1.5f, kerning);
    EXPECT_FLOAT_EQ(18.0f, font->GetLineSpacing());
    EXPECT_FLOAT_EQ(-4.0f, font->GetDescent());
}

TEST_F(ToolWrittenFontTest, OlderVersionsAreUpgradedOnRead)
{
    // None of the fonts in this test is woken, so the values checked are the work of the read
    // alone.
    Font* one = Read<Font>(20);
    EXPECT_FLOAT_EQ(11.0f, one->GetLineSpacing());
    EXPECT_FLOAT_EQ(1.0f, one->GetDescent());
    Font* four = Read<Font>(22);
    EXPECT_FLOAT_EQ(10.0f, four->GetLineSpacing());
    EXPECT_FLOAT_EQ(2.0f, four->GetDescent());
    Font* grid = Read<Font>(21);
    FontCore& core = grid->GetCore();
    // A grid of 16 by 16 cells. Index 17 is column 1 of row 1, so its u is 1/16. As v grows
    // upwards, the cell's lower edge is two rows below the top: 1 - 2/16 = 0.875.
    ASSERT_EQ(256u, core.m_CharacterRects.size());
    EXPECT_FLOAT_EQ(1 / 16.0f, core.m_CharacterRects[17].uv.x);
    EXPECT_FLOAT_EQ(1 - 2 / 16.0f, core.m_CharacterRects[17].uv.y);
    EXPECT_FLOAT_EQ(0.5f, core.m_CharacterRects[17].advance);
    EXPECT_FLOAT_EQ(-16.0f, core.m_PixelScale);
}
