/*
 * Checks how saved material properties travel between VelmoPropertySheet, which holds one map per
 * kind keyed by property id, and the packed ShaderPropertySheet of a shader. AddMissingFrom fills
 * the maps from a sheet, ApplyTo writes the maps into a sheet, and MergeMissing joins two saved
 * sets. The last test writes an older stored form, whose keys are records holding names, and reads
 * it back into the id-keyed maps.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/VelmoPropertySheetTransfer.h"
#include "tests/Support/StoredForm.h"
#include "tests/Shaders/ShaderTestSupport.h"

namespace saved_properties_tests
{

namespace
{
class SavedPropertiesTest : public ShaderTest
{
};
int ID(const char* name) { return PropertyNameToID(name); }

// A shader's defaults: a colour, a float and a texture with its companions.
void MakeDefaults(ShaderPropertySheet& sheet)
{
    const float white[4] = {1, 1, 1, 1};
    sheet.SetVector(ID("_Color"), white, kShaderPropFlagColor);
    sheet.SetFloat(ID("_Cutoff"), 0, 0.5f);
    sheet.AddTexture(TexturePropertyName(ID("_MainTex")), nullptr);
    const float scale[2] = {2, 2}, offset[2] = {0.5f, 0};
    // Scale and offset share the companion vector _MainTex_ST, here {2, 2, 0.5, 0}.
    sheet.SetTextureScaleOffset(TexturePropertyName(ID("_MainTex")), scale, offset);
}

const float* StoredVector(const ShaderPropertySheet& sheet, const char* name)
{
    // Reads the raw stored floats, so a colour shows up after its conversion. The name has to be
    // present in the sheet as a vector, and the pointer leads into the sheet's own buffer.
    return reinterpret_cast<const float*>(sheet.GetValueData() + sheet.FindVectorOffset(ID(name)));
}
}

TEST_F(SavedPropertiesTest, AddMissingTakesDeclaredPropertiesOnce)
{
    ShaderPropertySheet defaults;
    MakeDefaults(defaults);
    VelmoPropertySheet saved;
    // Differs from the default 0.5, so an overwrite by AddMissingFrom would show.
    saved.m_Floats[ID("_Cutoff")] = 0.25f;
    EXPECT_TRUE(saved.AddMissingFrom(defaults));
    // The result tells whether something was added; after the first call nothing is missing any
    // more.
    EXPECT_FALSE(saved.AddMissingFrom(defaults));
    EXPECT_EQ(0.25f, saved.m_Floats[ID("_Cutoff")]);
    EXPECT_EQ(1u, saved.m_Colors.size());
    // The companion _MainTex_ST is stored as a vector like a colour, but it must end up in the
    // texture's entry and not as a colour of its own.
    EXPECT_EQ(0u, saved.m_Colors.count(ID("_MainTex_ST")));
    // Counted before the access below, because operator[] would create a missing entry and hide
    // the failure.
    ASSERT_EQ(1u, saved.m_TexEnvs.count(ID("_MainTex")));
    const VelmoTexEnv& env = saved.m_TexEnvs[ID("_MainTex")];
    EXPECT_EQ(2.0f, env.m_Scale.x);
    EXPECT_EQ(0.5f, env.m_Offset.x);
    EXPECT_EQ(0, env.m_Texture.instanceID);
}

TEST_F(SavedPropertiesTest, ApplyWritesOnlyDeclaredPropertiesAndConvertsColours)
{
    // Linear colour space, so that applying a colour has to convert it.
    SetColorSpace(1);
    ShaderPropertySheet sheet;
    MakeDefaults(sheet);
    VelmoPropertySheet saved;
    saved.m_Colors[ID("_Color")] = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    saved.m_Floats[ID("_Undeclared")] = 3.0f;
    VelmoTexEnv env;
    // Nearly 1: the sheet is expected to receive exactly 1, as the comparison with {1, 1, 0, 0}
    // below is exact.
    env.m_Scale = Vector2f(1.0000005f, 1.0f);
    saved.m_TexEnvs[ID("_MainTex")] = env;
    saved.ApplyTo(sheet);
    EXPECT_FALSE(sheet.HasProperty(ID("_Undeclared")));
    // An undeclared value is skipped when applying but stays in the saved set.
    EXPECT_EQ(1u, saved.m_Floats.count(ID("_Undeclared")));
    // In linear space 0.5 becomes ((0.5 + 0.055) / 1.055)^2.4, about 0.214. Alpha is not converted
    // and keeps 0.5.
    EXPECT_NEAR(0.214f, StoredVector(sheet, "_Color")[0], 1e-3f);
    EXPECT_EQ(0.5f, StoredVector(sheet, "_Color")[3]);
    // The conversion touches the sheet alone; the saved colour keeps the value it was given, so
    // applying it again does not convert twice.
    EXPECT_EQ(0.5f, saved.m_Colors[ID("_Color")].r);
    const float* st = StoredVector(sheet, "_MainTex_ST");
    EXPECT_EQ((std::vector<float>{1, 1, 0, 0}), std::vector<float>(st, st + 4));
}

TEST_F(SavedPropertiesTest, ListsSortByNameAndMergeKeepsExisting)
{
    // Ids in the opposite order of the names.
    VelmoPropertySheet saved;
    saved.m_Floats[ID("_MainTex")] = 1;
    saved.m_Floats[ID("_Cutoff")] = 2;
    saved.m_Floats[ID("_Color")] = 3;
    std::vector<std::pair<int32_t, float> > sorted;
    saved.SortFloatsByName(sorted);
    ASSERT_EQ(3u, sorted.size());
    // Sorting by the map's key would put _MainTex first. By name _Color precedes _Cutoff, since
    // 'o' comes before 'u'.
    EXPECT_EQ(ID("_Color"), sorted[0].first);
    EXPECT_EQ(ID("_Cutoff"), sorted[1].first);
    EXPECT_EQ(ID("_MainTex"), sorted[2].first);

    VelmoPropertySheet other;
    other.m_Floats[ID("_Color")] = 9;
    other.m_Floats[ID("_New")] = 4;
    saved.MergeMissing(other);
    // The 9 from the other set is dropped because _Color already has a value; _New is taken over.
    EXPECT_EQ(3.0f, saved.m_Floats[ID("_Color")]);
    EXPECT_EQ(4.0f, saved.m_Floats[ID("_New")]);
}

namespace
{
// The stored form of old files: keys are records holding the name.
struct OldSavedProperties
{
    SavedPropertyTransfer::Map<SavedPropertyTransfer::OldPropertyName, VelmoTexEnv> m_TexEnvs;
    SavedPropertyTransfer::Map<SavedPropertyTransfer::OldPropertyName, float> m_Floats;
    SavedPropertyTransfer::Map<SavedPropertyTransfer::OldPropertyName, ColorRGBAf> m_Colors;

    // Names the current type, so data written from this struct presents itself as a
    // VelmoPropertySheet.
    static const char* GetTypeString() { return "VelmoPropertySheet"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        // The member names serve as the stored field names, so they have to match those of
        // VelmoPropertySheet for the reader to find them.
        TRANSFER(m_TexEnvs);
        TRANSFER(m_Floats);
        TRANSFER(m_Colors);
    }
};
}

TEST_F(SavedPropertiesTest, OldKeyFormReadsAsTheCurrentOne)
{
    OldSavedProperties old;
    SavedPropertyTransfer::Pair<SavedPropertyTransfer::OldPropertyName, float> f;
    f.first.name = "_Glossiness";
    f.second = 0.75f;
    old.m_Floats.items.push_back(f);
    SavedPropertyTransfer::Pair<SavedPropertyTransfer::OldPropertyName, ColorRGBAf> c;
    c.first.name = "_Color";
    c.second = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
    old.m_Colors.items.push_back(c);
    SavedPropertyTransfer::Pair<SavedPropertyTransfer::OldPropertyName, VelmoTexEnv> t;
    t.first.name = "_MainTex";
    t.second.m_Scale = Vector2f(4, 4);
    old.m_TexEnvs.items.push_back(t);

    TypeTree tree;
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    WriteWithTypeTree(old, "VelmoPropertySheet", tree, bytes);
    VelmoPropertySheet read;
    // Planted before reading to show that a read replaces the map's contents instead of adding to
    // them.
    read.m_Floats[ID("_Stale")] = 1;
    // The read follows the tree that describes the stored layout, which is what lets a record
    // holding a name arrive as a property id.
    ASSERT_TRUE(ReadValueThroughTypeTree(tree, bytes, read, "VelmoPropertySheet"));
    EXPECT_EQ(0u, read.m_Floats.count(ID("_Stale")));
    // at() throws on a missing key, where operator[] would quietly insert 0 and blur the cause.
    EXPECT_EQ(0.75f, read.m_Floats.at(ID("_Glossiness")));
    EXPECT_EQ(0.3f, read.m_Colors.at(ID("_Color")).b);
    EXPECT_EQ(4.0f, read.m_TexEnvs.at(ID("_MainTex")).m_Scale.x);

    // The current form read through its own tree gives the same entries.
    TypeTree currentTree;
    dynamic_array<UInt8> currentBytes(kMemTempAlloc);
    WriteWithTypeTree(read, "VelmoPropertySheet", currentTree, currentBytes);
    VelmoPropertySheet again;
    ASSERT_TRUE(ReadValueThroughTypeTree(currentTree, currentBytes, again, "VelmoPropertySheet"));
    EXPECT_EQ(read.m_Floats, again.m_Floats);
    EXPECT_EQ(4.0f, again.m_TexEnvs.at(ID("_MainTex")).m_Scale.x);
}

}  // namespace saved_properties_tests
