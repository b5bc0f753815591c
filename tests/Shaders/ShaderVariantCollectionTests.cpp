/*
 * Checks that a shader variant collection survives being stored and read back, and that warming it
 * up draws the right things once. The fixtures differ in the device they supply: the default one,
 * one that reports the null renderer, and one whose dynamic VBO records each draw. WarmUp runs
 * against that device, and the tests then look at its counters and at the collection's warmed-up
 * flag, which the first call sets even if nothing could be drawn.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/InstancingLayout.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "tests/Shaders/MaterialTestSupport.h"

namespace
{
// The tests own the result and end it with DestroyObject.
ShaderVariantCollection* NewCollection()
{
    return static_cast<ShaderVariantCollection*>(Object::Produce(TypeOf<ShaderVariantCollection>(), TypeOf<ShaderVariantCollection>(), 0,
                                                                 kMemBaseObject, kCreateObjectDefault));
}

ShaderVariantInfo Variant(const char* keywords, int passType)
{
    ShaderVariantInfo info;
    info.keywords.ParseString(keywords);
    info.passType = passType;
    return info;
}

// A device that answers as the null device does.
class NullRendererDevice : public ProgramMakingDevice
{
public:
    NullRendererDevice() { m_Renderer = 4; }
};

// A dynamic VBO that hands out memory and records the instance count of
// every draw.
class DrawRecordingVBO : public RecordKeepingVBO
{
public:
    std::vector<uint32_t> drawnInstances;

protected:
    // The bytes live in a member because the caller writes to them after this returns; the pointer
    // holds until the next allocation reassigns the vector. The fill makes unwritten vertex data
    // easy to recognise.
    void* AllocateVertexMemory(uint32_t bytes, const DynamicVBOChunkHandle&) override
    {
        memory.assign(bytes, 0xCD);
        return memory.data();
    }
    void* AllocateIndexMemory(uint32_t, const DynamicVBOChunkHandle&) override { return nullptr; }
    void DrawChunkRanges(const DynamicVBOChunkHandle&, uint32_t, uint32_t, VertexDeclaration*, DrawBuffersRange* ranges, int count, uint32_t,
                         uint32_t) override
    {
        // One entry is added per range and not per call, so a draw with several ranges records
        // several counts.
        for (int i = 0; i < count; ++i)
            drawnInstances.push_back(ranges[i].instanceCount);
    }
    void FinishChunkMemory(const DynamicVBOChunkHandle&, uint32_t, uint32_t) override {}
    std::vector<uint8_t> memory;
};

// Keeps two records that can be compared: the instance count announced with the constant buffers,
// and the count of each range that reaches the VBO.
class DrawRecordingDevice : public ProgramMakingDevice
{
public:
    DynamicVBO* CreateDynamicVBO() override { return VELMO_NEW(DrawRecordingVBO, kMemGfxDevice); }
    void SetConstantBuffers(const uint64_t*, const uint64_t*, int, int instanceCount) override { instanceCounts.push_back(instanceCount); }
    // The cast relies on CreateDynamicVBO above, which makes the device's VBO a DrawRecordingVBO.
    std::vector<uint32_t>& Draws() { return static_cast<DrawRecordingVBO&>(GetDynamicVBO()).drawnInstances; }
    std::vector<int> instanceCounts;
};

class ShaderVariantCollectionTest : public MaterialTest
{
};

class DrawingVariantCollectionTest : public MaterialTest
{
protected:
    // Gives the base fixture this device in place of its own; tests reach the recorded draws
    // through the member.
    GfxDevice& Device() override { return device; }
    DrawRecordingDevice device;
};

class NullDeviceVariantCollectionTest : public MaterialTest
{
protected:
    GfxDevice& Device() override { return device; }
    NullRendererDevice device;
};
} // namespace

TEST_F(ShaderVariantCollectionTest, StoredFormKeepsVariantsInOrderWithTheirKeywords)
{
    Shader* a = MakeTestShader("Test/A");
    Shader* b = MakeTestShader("Test/B");
    ShaderVariantCollection* collection = NewCollection();
    ShaderVariantCollection::ShaderMap& shaders = collection->GetShadersForLoading();
    // The first and third variants are equal on purpose: the stored form is a list, so both must
    // come back, with the other one still between them.
    shaders[PPtr<Shader>(a)].variants.items = {Variant("FOG_LINEAR _EMISSION", 0), Variant("", 4),
                                               Variant("FOG_LINEAR _EMISSION", 0)};
    shaders[PPtr<Shader>(b)].variants.items = {Variant("MY_COLLECTED_KEYWORD", 14)};

    ShaderVariantCollection* read = NewCollection();
    ReadStreamed(WriteStreamed(*collection), *read);
    ASSERT_EQ(2u, read->GetShaders().size());
    const auto& first = read->GetShaders().at(PPtr<Shader>(a)).variants.items;
    ASSERT_EQ(3u, first.size()) << "duplicates are kept";
    EXPECT_EQ(shaders[PPtr<Shader>(a)].variants.items[0].keywords, first[0].keywords);
    EXPECT_EQ(first[0].keywords, first[2].keywords);
    EXPECT_TRUE(first[1].keywords == ShaderKeywordSet());
    EXPECT_EQ(4, first[1].passType);
    const auto& second = read->GetShaders().at(PPtr<Shader>(b)).variants.items;
    ASSERT_EQ(1u, second.size());
    EXPECT_EQ(14, second[0].passType);
    // Turning the set back into text checks the keyword's name and not just that two sets compare
    // equal.
    core::string text;
    second[0].keywords.ToString(text);
    EXPECT_EQ(core::string("MY_COLLECTED_KEYWORD"), text);
    // Keys are ordered by instance id.
    EXPECT_LT(read->GetShaders().begin()->first.GetInstanceID(), read->GetShaders().rbegin()->first.GetInstanceID());
    DestroyObject(collection);
    DestroyObject(read);
}

TEST_F(NullDeviceVariantCollectionTest, WarmUpOnTheNullDeviceDrawsNothingButCounts)
{
    ShaderVariantCollection* collection = NewCollection();
    collection->GetShadersForLoading()[PPtr<Shader>(MakeTestShader("Test/Null"))].variants.items = {Variant("", 0)};
    // The null renderer is recognised before any drawing is set up: no VBO is created, yet the
    // collection counts as warmed up and the frame is closed again.
    collection->WarmUp();
    EXPECT_TRUE(collection->IsWarmedUp());
    EXPECT_EQ(0, device.dynamicVBOCreates);
    EXPECT_FALSE(device.IsInsideFrame()) << "the frame it began is ended";
    DestroyObject(collection);
}

TEST_F(ShaderVariantCollectionTest, AnEmptyCollectionIsWarmedUpOnce)
{
    ShaderVariantCollection* collection = NewCollection();
    // With no shaders there is nothing to draw, but the call still sets the flag that makes later
    // calls return early.
    collection->WarmUp();
    EXPECT_TRUE(collection->IsWarmedUp());
    // A shader added later is not warmed up: the first call counted.
    collection->GetShadersForLoading()[PPtr<Shader>(MakeTestShader("Test/Late"))].variants.items = {Variant("", 0)};
    collection->WarmUp();
    EXPECT_EQ(0, static_cast<TestGfxDevice&>(Device()).dynamicVBOCreates);
    DestroyObject(collection);
}

// The first call counts even without a device to draw with: a later call,
// with one, draws nothing either.
TEST_F(DrawingVariantCollectionTest, AFirstCallWithoutADeviceStillCounts)
{
    ShaderVariantCollection* collection = NewCollection();
    collection->GetShadersForLoading()[PPtr<Shader>(MakeTestShader("Test/NoDevice"))].variants.items = {Variant("", 0)};
    // Both the current and the real device are removed, so WarmUp finds neither.
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    collection->WarmUp();
    // The devices are put back before the second call, so a missing device cannot be the reason
    // that it draws nothing.
    SetRealGfxDevice(&device);
    SetGfxDevice(&device);
    EXPECT_TRUE(collection->IsWarmedUp());
    collection->WarmUp();
    EXPECT_EQ(0, device.dynamicVBOCreates);
    DestroyObject(collection);
}

// An instanced variant draws the chunk with 32, 64, 96 and the layout's
// maximum, telling the device each count before the draw and none after.
TEST_F(DrawingVariantCollectionTest, InstancedWarmUpStepsThroughInstanceCounts)
{
    // One per-instance float4 in a struct array of two: sized at draw time,
    // with room for (1600 - 0) / 16 = 100 instances.
    Shader* instanced = MakeTestShader("Test/WarmInstanced");
    ShaderPass& pass = *instanced->GetShaderLabShader()->m_SubShaders[0]->m_Passes[0];
    // The pass and its parameters are edited by hand, because warm-up reads the instancing layout
    // from them: the flag marks the pass as instanced and the buffer below describes the
    // per-instance data.
    pass.m_HasInstancingVariant = true;
    ProgramParameterSet& parameters = pass.m_State.GetProgram(kProgramStageVertex)->GetSubProgram(0)->GetParameterSet();
    ConstantBufferParam& buffer = parameters.constantBuffers.emplace_back();
    buffer.name = PropertyNameToID("VelmoInstancing_Props");
    // Two array elements of 16 bytes. This is the declared size, not the limit for a draw, which
    // comes from the 1600 bytes set in the caps below.
    buffer.size = 32;
    buffer.kind = kConstantBufferInstancing;
    StructParam& props = buffer.structs.emplace_back();
    props.name = PropertyNameToID("PropsArray");
    props.structSize = 16;
    props.arraySize = 2;
    props.members.push_back(StructMemberParam{PropertyNameToID("_Tint"), 0, kProgramParamFloat, 1, 4});
    // A copy is changed, so the global caps keep their own feature flags and buffer size.
    GraphicsCaps caps = *GetGraphicsCaps();
    caps.featureFlags |= kGfxFeatureInstancing;
    caps.maxConstantBufferSize = 1600;
    SetInstancingSupportFor(caps, 11);

    ShaderVariantCollection* collection = NewCollection();
    collection->GetShadersForLoading()[PPtr<Shader>(instanced)].variants.items = {Variant("INSTANCING_ON", 0)};
    collection->WarmUp();
    InitInstancingSupport();
    // Steps of 32 give 32, 64 and 96; the next would be 128, above the maximum of 100, so the last
    // draw uses 100 itself.
    EXPECT_EQ((std::vector<uint32_t>{32, 64, 96, 100}), device.Draws());
    // The same four counts, then a 0 that ends instancing, so later draws do not inherit a count
    // of 100.
    EXPECT_EQ((std::vector<int>{32, 64, 96, 100, 0}), device.instanceCounts);
    DestroyObject(collection);
}
