/*
 * Tests ShaderPropertySheet, which keeps property descriptors grouped by kind over one shared
 * value buffer. An index can shift when a property is added, while a value's byte offset stays
 * put. Setters convert colours to linear values in linear space and getters convert them back, so
 * the helpers here read the buffer directly to see what is really stored. Further tests cover size
 * limits, hashes, the flat block a sheet can be written to and attached from, and the global pass
 * context.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "tests/Shaders/ShaderTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace shader_property_sheet_tests
{

namespace
{
class ShaderPropertySheetTest : public ShaderTest
{
};

int ID(const char* name) { return PropertyNameToID(name); }

float StoredFloat(const ShaderPropertySheet& sheet, int name)
{
    float v;
    // Copies the four raw bytes and so sees the stored value, not the one GetFloat converts back.
    // The name must exist in the sheet as a float.
    memcpy(&v, sheet.GetValueData() + sheet.FindFloatOffset(name), 4);
    return v;
}

std::vector<float> StoredVector(const ShaderPropertySheet& sheet, int name)
{
    const float* v = reinterpret_cast<const float*>(sheet.GetValueData() + sheet.FindVectorOffset(name));
    // Returns a copy, so the result stays valid when the sheet changes afterwards.
    return std::vector<float>(v, v + 4);
}
}

TEST_F(ShaderPropertySheetTest, EmptySheetFindsNothing)
{
    ShaderPropertySheet sheet;
    EXPECT_EQ(-1, sheet.FindPropertyIndex(ID("_A"), kShaderPropFloat));
    EXPECT_EQ(-1, sheet.FindTextureOffset(ID("_A")));
    EXPECT_FALSE(sheet.HasProperty(ID("_A")));
    // Both hashes of an empty sheet are 0, and Clear brings the value hash back to that.
    EXPECT_EQ(0u, sheet.ComputeHash());
    EXPECT_EQ(0u, sheet.GetLayoutHash());
}

TEST_F(ShaderPropertySheetTest, KindsKeepTheirRunsAndValuesKeepTheirOffsets)
{
    ShaderPropertySheet sheet;
    const float a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8};
    sheet.SetVector(ID("_A"), a, 0);
    sheet.SetVector(ID("_B"), b, 0);
    const int offsetA = sheet.FindVectorOffset(ID("_A"));
    EXPECT_EQ(0, sheet.FindVectorIndex(ID("_A")));
    // Floats are listed before vectors, so _F takes index 0 and moves _A from 0 to 1 and _B to 2.
    // Its value goes behind the two existing vectors, at 2 x 16 = 32 bytes, which leaves offsetA
    // unchanged.
    sheet.SetFloat(ID("_F"), 0, 9.0f);
    EXPECT_EQ(0, sheet.FindPropertyIndex(ID("_F"), kShaderPropFloat));
    EXPECT_EQ(1, sheet.FindVectorIndex(ID("_A")));
    EXPECT_EQ(2, sheet.FindVectorIndex(ID("_B")));
    EXPECT_EQ(offsetA, sheet.FindVectorOffset(ID("_A")));
    EXPECT_EQ(32, sheet.FindFloatOffset(ID("_F")));
    EXPECT_EQ((std::vector<float>{5, 6, 7, 8}), StoredVector(sheet, ID("_B")));
    // The same name in another kind is another property.
    sheet.SetBuffer(ID("_F"), 77, 0);
    // Two vectors, the float _F and the buffer _F: a property is identified by its name and kind
    // together.
    EXPECT_EQ(4, sheet.GetPropertyCount());
    EXPECT_EQ(9.0f, StoredFloat(sheet, ID("_F")));
}

TEST_F(ShaderPropertySheetTest, ColoursAreStoredLinearInLinearSpace)
{
    SetColorSpace(1);
    ShaderPropertySheet sheet;
    sheet.SetFloat(ID("_C"), kShaderPropFlagColor, 0.5f);
    EXPECT_NEAR(0.2140f, StoredFloat(sheet, ID("_C")), 1e-4f);
    // The getter undoes the conversion, so a caller gets back the 0.5 it set.
    EXPECT_NEAR(0.5f, sheet.GetFloat(sheet.FindPropertyIndex(ID("_C"), kShaderPropFloat)), 1e-5f);
    // Once a colour, always converted.
    sheet.SetFloat(ID("_C"), 0, 1.0f);
    EXPECT_EQ(1.0f, StoredFloat(sheet, ID("_C")));
    // 1 maps to 1 under the conversion, so a second value is needed to show that the colour flag
    // was kept. Above 1 the curve is a plain power: 2^2.2, about 4.59.
    sheet.SetFloat(ID("_C"), 0, 2.0f);
    EXPECT_FLOAT_EQ(std::pow(2.0f, 2.2f), StoredFloat(sheet, ID("_C")));

    const float colour[4] = {0.5f, 1.0f, 0.0f, 0.5f};
    sheet.SetVector(ID("_V"), colour, kShaderPropFlagColor);
    std::vector<float> stored = StoredVector(sheet, ID("_V"));
    EXPECT_NEAR(0.2140f, stored[0], 1e-4f);
    EXPECT_EQ(1.0f, stored[1]);
    EXPECT_EQ(0.0f, stored[2]);
    // Alpha stays 0.5, while the same 0.5 in the first component became 0.2140.
    EXPECT_EQ(0.5f, stored[3]);
    float back[4];
    sheet.GetVector(sheet.FindVectorIndex(ID("_V")), back);
    EXPECT_NEAR(0.5f, back[0], 1e-5f);

    // A component of a colour: alpha is never converted, default converted.
    const float def[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    sheet.SetVectorComponent(ID("_W"), 3, def, kShaderPropFlagColor, 0.25f);
    stored = StoredVector(sheet, ID("_W"));
    EXPECT_EQ(0.5f, stored[0]);
    EXPECT_EQ(0.25f, stored[3]);
    // The written component decides how the default is stored here: setting component 3 left the
    // others at 0.5 as given, setting component 0 stores them as 0.2140. Alpha stays as given in
    // both cases.
    sheet.SetVectorComponent(ID("_X"), 0, def, kShaderPropFlagColor, 0.5f);
    stored = StoredVector(sheet, ID("_X"));
    EXPECT_NEAR(0.2140f, stored[0], 1e-4f);
    EXPECT_NEAR(0.2140f, stored[1], 1e-4f);
    EXPECT_EQ(0.5f, stored[3]);
}

TEST_F(ShaderPropertySheetTest, ColoursStayAsGivenInGammaSpace)
{
    SetColorSpace(0);
    ShaderPropertySheet sheet;
    sheet.SetFloat(ID("_C"), kShaderPropFlagColor, 0.5f);
    EXPECT_EQ(0.5f, StoredFloat(sheet, ID("_C")));
    // Index 0 is the sheet's single property, and in gamma space the getter has nothing to undo.
    EXPECT_EQ(0.5f, sheet.GetFloat(0));
}

TEST_F(ShaderPropertySheetTest, ArraysAreCappedWithWarnings)
{
    ShaderPropertySheet sheet;
    std::vector<float> values(2000, 3.0f);
    // An oversized array is cut to 1023 elements and still stored; AddProperty, tested below,
    // refuses such a count instead.
    const int index = sheet.SetArray(ID("_Arr"), kShaderPropFloat, values.data(), 2000);
    ASSERT_GE(index, 0);
    EXPECT_EQ(1023, sheet.GetArraySize(index));
    EXPECT_EQ(1, LogCapture::Count("Property (_Arr) exceeds maximum allowed array size (2000). Cap to (1023)."));

    // The first call fixes the array's size at 10. Later calls can change the values but not
    // enlarge it, so the 1023 vectors that follow are cut to 10.
    sheet.SetArray(ID("_Small"), kShaderPropVector, nullptr, 10);
    std::vector<float> big(1023 * 4, 7.0f);
    const int small = sheet.SetArray(ID("_Small"), kShaderPropVector, big.data(), 1023);
    EXPECT_EQ(1, LogCapture::Count("Property (_Small) exceeds previous array size (1023 vs 10). Cap to previous size."));
    EXPECT_EQ(10, sheet.GetArraySize(small));
    // Float 39 is the last component of the tenth vector, 10 x 4 - 1, so the copy reached the end
    // of the array.
    EXPECT_EQ(7.0f, reinterpret_cast<const float*>(sheet.GetValuePtr(small))[39]);

    // No source zero-fills; a count of 0 does nothing.
    const int zeroed = sheet.SetArray(ID("_Zero"), kShaderPropMatrix, nullptr, 2);
    const float* m = sheet.GetMatrix(zeroed);
    // Two matrices of 16 floats each.
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(0.0f, m[i]);
    EXPECT_EQ(-1, sheet.SetArray(ID("_None"), kShaderPropFloat, values.data(), 0));
    EXPECT_FALSE(sheet.HasProperty(ID("_None")));
}

TEST_F(ShaderPropertySheetTest, AddPropertyRefusesWhatTheDescriptorCannotHold)
{
    ShaderPropertySheet sheet;
    // The element count has to be from 1 to 1023; both ends are tried, and both refusals are
    // logged.
    EXPECT_EQ(-1, sheet.AddProperty(ID("_Huge"), kShaderPropFloat, 1024));
    EXPECT_EQ(-1, sheet.AddProperty(ID("_Huge"), kShaderPropFloat, 0));
    EXPECT_EQ(0, sheet.GetPropertyCount());
    EXPECT_EQ(2, LogCapture::Count("Property (_Huge) has an array size"));

    // 16 matrix arrays of 1023 elements fill 1 MiB less 16 x 64 bytes.
    for (int i = 0; i < 16; ++i)
        ASSERT_GE(sheet.AddProperty(ID(("_M" + std::to_string(i)).c_str()), kShaderPropMatrix, 1023), 0);
    // Takes the last 1024 bytes: 16 x 1023 x 64 is 1,047,552, and 16 more matrices bring it to
    // exactly 1,048,576. Reaching the limit is allowed, and even one more float is refused.
    EXPECT_GE(sheet.AddProperty(ID("_Fits"), kShaderPropMatrix, 16), 0);
    EXPECT_EQ(1u << 20, sheet.GetValueSize());
    EXPECT_EQ(-1, sheet.AddProperty(ID("_Over"), kShaderPropFloat, 1));
    EXPECT_EQ(1, LogCapture::Count("Property (_Over) does not fit"));
    // Setters skip a refused property instead of writing past the buffer.
    sheet.SetFloat(ID("_Over"), 0, 1.0f);
    EXPECT_FALSE(sheet.HasProperty(ID("_Over")));
}

TEST_F(ShaderPropertySheetTest, HashesFollowLayoutAndValues)
{
    // Builds the same three properties each time; swapped changes just the order in which _A and
    // _B are added, value just the contents.
    auto build = [](ShaderPropertySheet& s, bool swapped, float value) {
        const float v[4] = {value, 0, 0, 1};
        if (swapped)
        {
            s.SetVector(ID("_B"), v, 0);
            s.SetVector(ID("_A"), v, 0);
        }
        else
        {
            s.SetVector(ID("_A"), v, 0);
            s.SetVector(ID("_B"), v, 0);
        }
        s.SetFloat(ID("_F"), 0, value);
    };
    ShaderPropertySheet a, b, c, d;
    build(a, false, 1);
    build(b, false, 1);
    build(c, false, 2);
    build(d, true, 1);
    EXPECT_EQ(a.ComputeHash(), b.ComputeHash());
    EXPECT_EQ(a.GetLayoutHash(), b.GetLayoutHash());
    // GetHash returns what the last ComputeHash stored, so a must have been computed above.
    // Computing c here also prepares the layout hash compared next.
    EXPECT_NE(a.GetHash(), c.ComputeHash());
    EXPECT_EQ(a.GetLayoutHash(), c.GetLayoutHash());
    // Called for its side effect: the layout hash is read on the next line.
    d.ComputeHash();
    // Same names, kinds and values, yet another layout, because the order in which properties were
    // added counts.
    EXPECT_NE(a.GetLayoutHash(), d.GetLayoutHash());
}

TEST_F(ShaderPropertySheetTest, CopyClearAndFlatBlock)
{
    ShaderPropertySheet sheet;
    const float v[4] = {1, 2, 3, 4};
    sheet.SetVector(ID("_V"), v, kShaderPropFlagColor);
    sheet.SetFloat(ID("_F"), 0, 5);
    sheet.SetBuffer(ID("_Buf"), 42, 0);
    // Computed before copying and writing, because the copy and the block carry the stored hash
    // along.
    sheet.ComputeHash();

    // The copy gets its own memory label and starts with a reference count of 1; values, hash and
    // colour flags come from the source.
    ShaderPropertySheet copy(sheet, kMemMaterial);
    EXPECT_EQ(kMemMaterial, copy.GetMemoryLabel());
    EXPECT_EQ(1, copy.GetRefCount());
    EXPECT_EQ(sheet.GetHash(), copy.GetHash());
    EXPECT_TRUE(copy.IsColor(copy.FindVectorIndex(ID("_V"))));

    std::vector<uint8_t> block(sheet.GetSerializedSize());
    // 32 fixed bytes, 8 for each of the three properties, and the values.
    EXPECT_EQ(32u + 8u * 3 + sheet.GetValueSize(), block.size());
    sheet.WriteSerialized(block.data());
    ShaderPropertySheet view;
    ASSERT_TRUE(view.AttachSerialized(block.data(), block.size()));
    EXPECT_EQ(sheet.GetHash(), view.GetHash());
    EXPECT_EQ(sheet.GetLayoutHash(), view.GetLayoutHash());
    EXPECT_EQ(5.0f, StoredFloat(view, ID("_F")));
    EXPECT_EQ(42u, view.GetBuffer(view.FindPropertyIndex(ID("_Buf"), kShaderPropBuffer)));
    // The view reads the block in place and copies nothing, so the block has to outlive it. The
    // values begin after 24 fixed bytes and 3 x 8 bytes of descriptors.
    EXPECT_EQ(block.data() + 24 + 24, view.GetValueData());
    EXPECT_EQ(sheet.GetHash(), view.ComputeHash());

    // A block whose values lie past its end is refused.
    std::vector<uint8_t> cut(block.begin(), block.end() - 12);
    ShaderPropertySheet bad;
    EXPECT_FALSE(bad.AttachSerialized(cut.data(), cut.size()));
    // 16 bytes cannot even hold the 24 that come before the descriptors.
    EXPECT_FALSE(bad.AttachSerialized(block.data(), 16));

    // Set to false first to show that Clear drops the properties and the hash but keeps the flag.
    sheet.SetFlag(false);
    sheet.Clear(true);
    EXPECT_EQ(0, sheet.GetPropertyCount());
    EXPECT_EQ(0u, sheet.GetHash());
    EXPECT_FALSE(sheet.GetFlag());
    sheet.SetFloat(ID("_F"), 0, 1);
    // The value buffer starts over as well, so the first property after Clear lands at offset 0.
    EXPECT_EQ(0, sheet.FindFloatOffset(ID("_F")));

    // A copy can be taken from an attached view, and the target keeps its own memory label.
    copy.CopyFrom(view);
    EXPECT_EQ(view.GetHash(), copy.GetHash());
    EXPECT_EQ(kMemMaterial, copy.GetMemoryLabel());
}

TEST_F(ShaderPropertySheetTest, GlobalPassContextLifetime)
{
    EXPECT_EQ(nullptr, GetGlobalPassContextPtr());
    CreateGlobalPassContext();
    // Needs the context to have been created. The reference is dead after
    // DestroyGlobalPassContext, so nothing reads it past that point.
    ShaderPassContext& context = GetGlobalPassContext();
    EXPECT_TRUE(context.keywords.IsEmpty());
    EXPECT_TRUE(context.flag);
    EXPECT_TRUE(context.properties.GetFlag());
    context.properties.SetFloat(ID("_G"), 0, 3);
    context.keywords.Enable(5);
    ShaderPassContext copy;
    // Takes over both the keywords and the property values, as the two checks below show.
    copy.CopyFrom(context);
    EXPECT_TRUE(copy.keywords.IsEnabled(5));
    EXPECT_EQ(3.0f, StoredFloat(copy.properties, ID("_G")));
    DestroyGlobalPassContext();
    EXPECT_EQ(nullptr, GetGlobalPassContextPtr());
}

}  // namespace shader_property_sheet_tests
