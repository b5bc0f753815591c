/*
 * Checks how an InstancingLayout is worked out from the constant buffers of a program's stages,
 * and which property sheets it then accepts. The tests that build a layout first install
 * instancing support through SetRenderer, describe buffers with Member and InstancingBuffer, and
 * pass them to Build. Support is state kept outside the layout and read while it is built, so the
 * same parameter set can give different results after another SetRenderer call.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/InstancingLayout.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "tests/Shaders/ShaderTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace instancing_layout_tests
{

namespace
{
class InstancingLayoutTest : public ShaderTest
{
public:
    // Starts from fresh caps on each call, so nothing carries over from an earlier renderer. Call
    // it before Build: a layout already built has to be rebuilt to reflect the change.
    void SetRenderer(int renderer, int maxBuffer = 65536)
    {
        GraphicsCaps caps;
        caps.featureFlags |= kGfxFeatureInstancing;
        caps.maxConstantBufferSize = maxBuffer;
        SetInstancingSupportFor(caps, renderer);
    }
};

int ID(const char* name) { return PropertyNameToID(name); }

StructMemberParam Member(const char* name, int offset, int type, int rows, int columns)
{
    // The casts are needed because brace initialisation rejects narrowing an int to uint8_t.
    return StructMemberParam{ID(name), offset, type, static_cast<uint8_t>(rows), static_cast<uint8_t>(columns)};
}

// An instancing buffer holding one struct array.
ConstantBufferParam InstancingBuffer(int structSize, int arraySize, std::initializer_list<StructMemberParam> members)
{
    ConstantBufferParam cb;
    cb.name = ID("VelmoInstancing_Props");
    cb.kind = kConstantBufferInstancing;
    cb.size = structSize * arraySize;
    StructParam st;
    st.name = ID("PropsArray");
    st.structSize = structSize;
    st.arraySize = arraySize;
    for (const StructMemberParam& m : members)
        st.members.push_back(m);
    cb.structs.push_back(st);
    return cb;
}

InstancingLayout Build(const ProgramParameterSet* vertex, const ProgramParameterSet* fragment = nullptr)
{
    // Unused stages stay null, so a test can describe a vertex program alone.
    const ProgramParameterSet* sets[6] = {vertex, fragment, nullptr, nullptr, nullptr, nullptr};
    InstancingLayout layout;
    layout.Build(sets);
    return layout;
}
}

TEST_F(InstancingLayoutTest, SupportFlagsByRenderer)
{
    struct Case
    {
        int renderer;
        uint32_t flags;
    } cases[] = {{8, 1}, {11, 7}, {17, 7}, {16, 11}};
    for (const Case& c : cases)
    {
        SetRenderer(c.renderer);
        EXPECT_EQ(c.flags, GetInstancingSupportFlags()) << c.renderer;
    }
    // Without the instancing feature flag, even renderer 11, which otherwise reports 7, has no
    // support.
    GraphicsCaps none;
    SetInstancingSupportFor(none, 11);
    EXPECT_FALSE(IsInstancingSupported());
    // A zero buffer limit reduces renderer 11 from 7 to 1, while an oversized limit of 1048576 is
    // capped at 65536.
    SetRenderer(11, 0);
    EXPECT_EQ(1u, GetInstancingSupportFlags());
    SetRenderer(11, 1 << 20);
    EXPECT_EQ(65536u, GetMaxInstancingBufferSize());
}

TEST_F(InstancingLayoutTest, DynamicMaximumFromTheLastEntry)
{
    ProgramParameterSet set;
    // The 80-byte stride is a 64-byte matrix followed by a 16-byte colour.
    set.constantBuffers.push_back(InstancingBuffer(
        80, 2, {Member("velmo_ObjectToWorldArray", 0, kProgramParamFloat, 4, 4), Member("_Color", 64, kProgramParamFloat, 1, 4)}));
    SetRenderer(11);
    InstancingLayout layout = Build(&set);
    EXPECT_TRUE(layout.dynamicSize);
    // The last entry's offset is taken off before dividing: (65536 - 64) / 80 rounds down to 818,
    // where 65536 / 80 would give 819.
    EXPECT_EQ(818u, layout.maxInstances);
    EXPECT_EQ(1u << kInstancedObjectToWorld, layout.builtinsUsed);
    EXPECT_EQ(kInstancedVector, layout.FindKind(ID("_Color")));

    // With flags of only 1 the array cannot grow, so the maximum falls back to the declared size
    // of 2.
    SetRenderer(8);
    layout = Build(&set);
    EXPECT_FALSE(layout.dynamicSize);
    EXPECT_EQ(2u, layout.maxInstances);
}

TEST_F(InstancingLayoutTest, DynamicMaximumSkipsEmptyEntriesAndFarOffsets)
{
    SetRenderer(11);
    // The bool member ends the struct but carries nothing: the colour bounds it.
    ProgramParameterSet withBool;
    withBool.constantBuffers.push_back(
        InstancingBuffer(32, 2, {Member("_Color", 0, kProgramParamFloat, 1, 4), Member("_Flag", 16, kProgramParamBool, 1, 1)}));
    InstancingLayout layout = Build(&withBool);
    // The bool still gets an entry, but with zero components, and a lookup by name does not find
    // it.
    ASSERT_EQ(2u, layout.entries.size());
    EXPECT_EQ(0, layout.entries.back().components);
    EXPECT_EQ(-1, layout.FindKind(ID("_Flag")));
    EXPECT_TRUE(layout.dynamicSize);
    // The colour's offset is 0, giving 2048. Counting from the bool at 16 would give 2047.
    EXPECT_EQ(65536u / 32, layout.maxInstances);

    // A struct that leaves no room for one instance in the largest buffer
    // cannot grow; one past 16-bit offsets is left out.
    struct Case
    {
        // Where the struct starts in the buffer. 65530 fits in 16 bits but leaves 6 bytes, less
        // than one 16-byte stride; 70000 is above 65535.
        int index;
        size_t entries;
    } cases[] = {{65530, 1}, {70000, 0}};
    for (const Case& c : cases)
    {
        ProgramParameterSet far;
        ConstantBufferParam cb = InstancingBuffer(16, 2, {Member("_Color", 0, kProgramParamFloat, 1, 4)});
        cb.structs[0].index = c.index;
        far.constantBuffers.push_back(cb);
        layout = Build(&far);
        EXPECT_EQ(c.entries, layout.entries.size()) << c.index;
        if (c.entries)
        {
            EXPECT_FALSE(layout.dynamicSize);
            EXPECT_EQ(2u, layout.maxInstances);
        }
    }
    // Only the 70000 case logs; the 65530 one keeps its entry silently.
    EXPECT_EQ(1, LogCapture::Count("Instancing: Ignore property '_Color' because its offset does not fit"));
}

TEST_F(InstancingLayoutTest, SpriteValuesCombineWhenAdjacent)
{
    SetRenderer(11);
    ProgramParameterSet adjacent;
    adjacent.constantBuffers.push_back(InstancingBuffer(
        32, 2, {Member("velmo_SpriteRendererColorArray", 0, kProgramParamFloat, 1, 4), Member("velmo_SpriteFlipArray", 16, kProgramParamFloat, 1, 2)}));
    InstancingLayout layout = Build(&adjacent);
    // The combined entry comes first, and both source entries remain behind it, marked as merged.
    // Its 6 components are 4 of colour and 2 of flip.
    ASSERT_EQ(3u, layout.entries.size());
    EXPECT_EQ(kInstancedSpriteColorFlip, layout.entries[0].GetBuiltin());
    EXPECT_EQ(6, layout.entries[0].components);
    EXPECT_EQ(0, layout.entries[0].offset);
    EXPECT_TRUE(layout.entries[1].IsMerged());
    EXPECT_TRUE(layout.entries[2].IsMerged());

    ProgramParameterSet gap;
    // The colour ends at 16 but the flip starts at 32, so one read cannot cover both and no
    // combined entry is added.
    gap.constantBuffers.push_back(InstancingBuffer(
        48, 2, {Member("velmo_SpriteRendererColorArray", 0, kProgramParamFloat, 1, 4), Member("velmo_SpriteFlipArray", 32, kProgramParamFloat, 1, 2)}));
    layout = Build(&gap);
    EXPECT_EQ(2u, layout.entries.size());
    EXPECT_FALSE(layout.entries[0].IsMerged());
}

TEST_F(InstancingLayoutTest, SharedDeclarationsAppearOnceAndUniformsLose)
{
    SetRenderer(11);
    ProgramParameterSet vertex, fragment;
    vertex.constantBuffers.push_back(InstancingBuffer(16, 2, {Member("_Color", 0, kProgramParamFloat, 1, 4)}));
    fragment.constantBuffers.push_back(InstancingBuffer(16, 2, {Member("_Color", 0, kProgramParamFloat, 1, 4)}));
    // Also declared as a plain uniform, _Color must still resolve to the instanced vector.
    fragment.values.push_back(NumericParam{ID("_Color"), 0, 0, kProgramParamFloat, 1, 4, 0});
    fragment.values.push_back(NumericParam{ID("_Glossiness"), 16, 0, kProgramParamFloat, 1, 1, 0});
    // A loose value in an instancing buffer must be an array.
    ConstantBufferParam loose;
    loose.name = ID("VelmoInstancing_Loose");
    loose.kind = kConstantBufferInstancing;
    loose.values.push_back(NumericParam{ID("_Single"), 0, 0, kProgramParamFloat, 1, 1, 0});
    fragment.constantBuffers.push_back(loose);
    InstancingLayout layout = Build(&vertex, &fragment);
    // Both stages declare the same _Color, which yields one entry. _Glossiness can be looked up as
    // a uniform but adds no entry.
    EXPECT_EQ(1u, layout.entries.size());
    EXPECT_EQ(kInstancedVector, layout.FindKind(ID("_Color")));
    EXPECT_EQ(kInstancedUniform, layout.FindKind(ID("_Glossiness")));
    EXPECT_FALSE(layout.dynamicSize);
    EXPECT_EQ(1, LogCapture::CountExactly("Instancing: Ignore non-array property '_Single' declared in cb 'VelmoInstancing_Loose'."));

    ShaderPropertySheet sheet;
    EXPECT_TRUE(layout.IsSheetCompatible(sheet));
    const float colour[4] = {1, 0, 0, 1};
    sheet.SetVector(ID("_Color"), colour, 0);
    // The program does not read this name, so setting it cannot make the sheet incompatible.
    sheet.SetFloat(ID("_Unread"), 0, 1);
    EXPECT_TRUE(layout.IsSheetCompatible(sheet));
    // The sheet keeps its earlier values, so this uniform alone turns the answer to false: a
    // uniform has one value for the whole draw and cannot differ between instances.
    sheet.SetFloat(ID("_Glossiness"), 0, 1);
    EXPECT_FALSE(layout.IsSheetCompatible(sheet));
    // The name matches an instanced entry, but a float cannot fill a vector.
    ShaderPropertySheet wrongClass;
    wrongClass.SetFloat(ID("_Color"), 0, 1);
    EXPECT_FALSE(layout.IsSheetCompatible(wrongClass));
    ShaderPropertySheet textured;
    // A texture rules the sheet out even though no buffer here declares _MainTex.
    textured.SetTextureWithID(ID("_MainTex"), 3, 2, 0);
    EXPECT_FALSE(layout.IsSheetCompatible(textured));
}

}  // namespace instancing_layout_tests
