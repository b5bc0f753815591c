/*
 * Checks how a ShaderPropertySheet stores a texture together with the three vectors that go with
 * its name, _ST, _TexelSize and _HDR. The tests write through the different texture setters, then
 * read back the vector values and the ShaderTextureValue record. Texture builds the inputs and Vec
 * reads the results. Each test uses its own sheet, while the property ids come from the shared
 * name registry.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "tests/Shaders/ShaderTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
class SheetTextureTest : public ShaderTest
{
};

int ID(const char* name) { return PropertyNameToID(name); }

// Looks the vector up by name and reads four floats straight from the sheet's value block at the
// offset found. An unknown name gives an empty list, so a comparison with four expected values
// fails instead of reading out of bounds.
std::vector<float> Vec(const ShaderPropertySheet& sheet, const char* name)
{
    const int offset = sheet.FindVectorOffset(ID(name));
    if (offset < 0)
        return {};
    const float* v = reinterpret_cast<const float*>(sheet.GetValueData() + offset);
    return std::vector<float>(v, v + 4);
}

// Gives the sampling id and the GPU size values that differ from the plain ones, so a test can
// tell which set a setter took: id 11 gets sampling id 111, and 64 by 32 becomes 128 by 64. Width
// and height must not be zero.
TextureSamplingInfo Texture(int id, int dimension, int width, int height)
{
    TextureSamplingInfo t;
    t.textureID = id;
    t.samplingTextureID = id + 100;
    t.dimension = dimension;
    t.dataWidth = width;
    t.dataHeight = height;
    t.gpuWidth = width * 2;
    t.gpuHeight = height * 2;
    t.texelSizeX = 1.0f / width;
    t.texelSizeY = 1.0f / height;
    return t;
}
}

TEST_F(SheetTextureTest, NewTexturePropertyComesWithItsCompanions)
{
    ShaderPropertySheet sheet;
    const TextureSamplingInfo tex = Texture(11, 2, 64, 32);
    sheet.SetTexture(TexturePropertyName(ID("_MainTex")), &tex);
    ASSERT_EQ(3, sheet.GetKindEnd(kShaderPropVector) - sheet.GetKindBegin(kShaderPropVector));
    EXPECT_EQ(ID("_MainTex_ST"), sheet.GetName(0));
    EXPECT_EQ(ID("_MainTex_TexelSize"), sheet.GetName(1));
    EXPECT_EQ(ID("_MainTex_HDR"), sheet.GetName(2));
    EXPECT_TRUE(sheet.IsCompanion(0));
    EXPECT_EQ((std::vector<float>{1, 1, 0, 0}), Vec(sheet, "_MainTex_ST"));
    // The order is 1/width, 1/height, width, height. The sizes are powers of two, so the
    // reciprocals are exact and can be compared for equality.
    EXPECT_EQ((std::vector<float>{1.0f / 64, 1.0f / 32, 64, 32}), Vec(sheet, "_MainTex_TexelSize"));
    EXPECT_EQ((std::vector<float>{1, 1, 0, 0}), Vec(sheet, "_MainTex_HDR"));
    const ShaderTextureValue& value = sheet.GetTextureValueAt(sheet.FindTextureOffset(ID("_MainTex")));
    EXPECT_EQ(11, value.textureID);
    EXPECT_EQ(2, value.dimension);
    EXPECT_EQ(0, value.scaleOffsetIndex);
    EXPECT_EQ(2, value.hdrIndex);

    // A float added before the vectors keeps the companion indices valid.
    sheet.SetFloat(ID("_Cutoff"), 0, 0.5f);
    const float st[2] = {2, 3}, off[2] = {0.5f, 0.25f};
    sheet.SetTextureScaleOffset(TexturePropertyName(ID("_MainTex")), st, off);
    EXPECT_EQ((std::vector<float>{2, 3, 0.5f, 0.25f}), Vec(sheet, "_MainTex_ST"));
    sheet.SetTextureScaleOffsetComponent(TexturePropertyName(ID("_MainTex")), 2, 0.0f);
    EXPECT_EQ((std::vector<float>{2, 3, 0, 0.25f}), Vec(sheet, "_MainTex_ST"));

    // The GPU-size path takes the sampling id and the GPU size.
    sheet.SetTextureUsingGPUSize(TexturePropertyName(ID("_MainTex")), &tex, st, off);
    EXPECT_EQ(111, sheet.GetTextureValueAt(sheet.FindTextureOffset(ID("_MainTex"))).textureID);
    EXPECT_EQ((std::vector<float>{1.0f / 64, 1.0f / 32, 128, 64}), Vec(sheet, "_MainTex_TexelSize"));
}

TEST_F(SheetTextureTest, DimensionMismatchIsReportedAndStillBound)
{
    ShaderPropertySheet sheet;
    ShaderTextureDefault declared;
    declared.dimension = 2;
    declared.defaultTextureName = ID("white");
    const int offset = sheet.AddTexture(TexturePropertyName(ID("_Tex")), &declared);
    EXPECT_EQ(ID("white"), sheet.GetTextureValueAt(offset).defaultTextureName);

    // No texture has no dimension to compare, so clearing the property logs nothing.
    sheet.SetTexture(TexturePropertyName(ID("_Tex")), nullptr);
    EXPECT_TRUE(LogCapture::Entries().empty());

    // A cubemap, dimension 4, goes to a property declared as 2. Its multisample value 2 is stored
    // as 0, whereas the 1 used further down is stored as 1.
    TextureSamplingInfo cube = Texture(12, 4, 8, 8);
    cube.bindsMultisampled = 2;
    sheet.SetTexture(TexturePropertyName(ID("_Tex")), &cube);
    EXPECT_EQ(1, LogCapture::CountExactly("Error assigning cubemap texture to 2D texture property '_Tex': Dimensions must match"));
    EXPECT_EQ(12, sheet.GetTextureValueAt(offset).textureID);
    EXPECT_EQ(0, sheet.GetTextureValueAt(offset).bindMultisampled);

    TextureSamplingInfo msaa = Texture(13, 2, 8, 8);
    msaa.bindsMultisampled = 1;
    msaa.extraSamplingValue = 9;
    sheet.SetTexture(TexturePropertyName(ID("_Tex")), &msaa);
    EXPECT_EQ(1, sheet.GetTextureValueAt(offset).bindMultisampled);
    EXPECT_EQ(9, sheet.GetTextureValueAt(offset).extraValue);

    // A blocked texture binds as none.
    msaa.bindingBlocked = true;
    sheet.SetTexture(TexturePropertyName(ID("_Tex")), &msaa);
    EXPECT_EQ(0, sheet.GetTextureValueAt(offset).textureID);
    // The declared dimension outlives the blocked texture, while the texel size falls back to all
    // ones.
    EXPECT_EQ(2, sheet.GetTextureValueAt(offset).expectedDimension);
    EXPECT_EQ((std::vector<float>{1, 1, 1, 1}), Vec(sheet, "_Tex_TexelSize"));
}

TEST_F(SheetTextureTest, ScaleOffsetSnapsNearIdentity)
{
    ShaderPropertySheet sheet;
    // A pair snaps to 1, 1 or 0, 0 when both of its numbers are near. In the second row the scale
    // 1.0000005 is kept because its partner is 2; in the fourth the offset 1e-7 is kept because
    // its partner is 0.5.
    struct Case
    {
        float scale[2], offset[2], expected[4];
    } cases[] = {
        {{1.0000005f, 0.9999995f}, {0, 0}, {1, 1, 0, 0}},
        {{1.0000005f, 2}, {0, 0}, {1.0000005f, 2, 0, 0}},
        {{1, 1}, {1e-7f, -1e-7f}, {1, 1, 0, 0}},
        {{1, 1}, {1e-7f, 0.5f}, {1, 1, 1e-7f, 0.5f}},
    };
    for (const Case& c : cases)
    {
        // One sheet serves all rows, so every call after the first overwrites an existing _T_ST.
        // The null texture does not stop scale and offset from being written.
        sheet.SetTextureWithScaleOffset(TexturePropertyName(ID("_T")), nullptr, c.scale, c.offset);
        EXPECT_EQ(std::vector<float>(c.expected, c.expected + 4), Vec(sheet, "_T_ST"));
    }
}

TEST_F(SheetTextureTest, RawIdsBindingsValuesAndUnbinding)
{
    ShaderPropertySheet sheet;
    sheet.SetTextureWithID(ID("_Raw"), 20, 2, 0);
    // Setting by raw id creates no companion vectors; the SetTexture call on the same name below
    // adds them afterwards.
    EXPECT_EQ(0, sheet.GetKindEnd(kShaderPropVector) - sheet.GetKindBegin(kShaderPropVector));
    const TextureSamplingInfo tex = Texture(21, 2, 4, 4);
    sheet.SetTexture(TexturePropertyName(ID("_Raw")), &tex);
    EXPECT_EQ((std::vector<float>{0.25f, 0.25f, 4, 4}), Vec(sheet, "_Raw_TexelSize"));

    sheet.SetTexture2DWithSize(TexturePropertyName(ID("_Sized")), 22, 10, 20, 0.1f, 0.05f);
    EXPECT_EQ((std::vector<float>{0.1f, 0.05f, 10, 20}), Vec(sheet, "_Sized_TexelSize"));

    // Filled by position: 5 comes back as the dimension, the 1 after the 7 as the multisample flag
    // and the last four numbers as _Bound_HDR.
    PreparedTextureBinding binding = {23, 5, 7, 1, {0, 0, 0}, {0.5f, 0.5f, 2, 2}, {2, 2, 0, 1}};
    sheet.SetTextureFromBinding(TexturePropertyName(ID("_Bound")), &binding);
    const ShaderTextureValue& bound = sheet.GetTextureValueAt(sheet.FindTextureOffset(ID("_Bound")));
    EXPECT_EQ(5, bound.dimension);
    EXPECT_EQ(1, bound.bindMultisampled);
    EXPECT_EQ((std::vector<float>{2, 2, 0, 1}), Vec(sheet, "_Bound_HDR"));

    sheet.SetTextureWithID(ID("_Other"), 21, 2, 0);
    sheet.UnbindTextureID(21);
    EXPECT_EQ(0, sheet.GetTextureValueAt(sheet.FindTextureOffset(ID("_Raw"))).textureID);
    EXPECT_EQ(0, sheet.GetTextureValueAt(sheet.FindTextureOffset(ID("_Other"))).textureID);
    EXPECT_EQ(22, sheet.GetTextureValueAt(sheet.FindTextureOffset(ID("_Sized"))).textureID);
    // Unbinding by id clears the texture id and leaves the texel size as it was.
    EXPECT_EQ((std::vector<float>{0.25f, 0.25f, 4, 4}), Vec(sheet, "_Raw_TexelSize"));

    ShaderTextureValue restored = sheet.GetTextureValueAt(sheet.FindTextureOffset(ID("_Sized")));
    restored.textureID = 99;
    sheet.SetTextureValue(ID("_Sized"), restored);
    EXPECT_EQ(99, sheet.GetTextureValueAt(sheet.FindTextureOffset(ID("_Sized"))).textureID);
}

TEST_F(SheetTextureTest, CopyTextureFromBringsCompanionsAndFlags)
{
    ShaderPropertySheet source, target;
    const TextureSamplingInfo tex = Texture(30, 2, 8, 16);
    const float st[2] = {2, 2}, off[2] = {0.5f, 0};
    source.SetTextureWithScaleOffset(TexturePropertyName(ID("_Src")), &tex, st, off);
    // The float shifts the target's vector indices against the source's, so companion indices
    // taken over unchanged would point at the wrong property.
    target.SetFloat(ID("_Before"), 0, 1);
    target.CopyTextureFrom(TexturePropertyName(ID("_Src")), source);
    const ShaderTextureValue& copied = target.GetTextureValueAt(target.FindTextureOffset(ID("_Src")));
    EXPECT_EQ(30, copied.textureID);
    EXPECT_EQ((std::vector<float>{2, 2, 0.5f, 0}), Vec(target, "_Src_ST"));
    EXPECT_EQ((std::vector<float>{0.125f, 0.0625f, 8, 16}), Vec(target, "_Src_TexelSize"));
    EXPECT_TRUE(target.IsCompanion(target.FindVectorIndex(ID("_Src_ST"))));
    // Writing through the value finds the copied companion again by name.
    target.SetTextureScaleOffset(TexturePropertyName(ID("_Src")), off, st);
    // The two arrays were passed in swapped roles, offset as scale and scale as offset, so a write
    // that did nothing cannot pass.
    EXPECT_EQ((std::vector<float>{0.5f, 0, 2, 2}), Vec(target, "_Src_ST"));
    EXPECT_EQ(3, target.GetKindEnd(kShaderPropVector) - target.GetKindBegin(kShaderPropVector));
}
