#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/InstancedDraw.h"
#include "Runtime/Shaders/InstancingLayout.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "tests/GfxDevice/TestGfxDevice.h"
#include "tests/Shaders/ShaderTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
int ID(const char* name) { return PropertyNameToID(name); }

class CountingDevice : public TestGfxDevice
{
public:
    void DrawBuffers(GfxBuffer*, int, const VertexStreamSource*, int, const DrawBuffersRange* ranges, int, VertexDeclaration*, uint32_t) override
    {
        instanceCounts.push_back(ranges[0].instanceCount);
    }
    void UpdateConstantBuffer(uint64_t key, const void* data, uint32_t) override
    {
        if (data)
            uploads.push_back(static_cast<uint32_t>(key >> 32));
    }
    std::vector<uint32_t> instanceCounts;
    std::vector<uint32_t> uploads;
};

class InstancedDrawTest : public ShaderTest
{
public:
    void SetUp() override
    {
        ShaderTest::SetUp();
        GraphicsCaps caps;
        caps.featureFlags |= kGfxFeatureInstancing;
        caps.maxConstantBufferSize = 65536;
        SetInstancingSupportFor(caps, 8);
    }

    // One struct array with the given members.
    InstancingLayout MakeLayout(int structSize, int arraySize, std::initializer_list<StructMemberParam> members)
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
        set.constantBuffers.clear();
        set.constantBuffers.push_back(cb);
        const ProgramParameterSet* sets[6] = {&set, nullptr, nullptr, nullptr, nullptr, nullptr};
        InstancingLayout layout;
        layout.Build(sets);
        return layout;
    }

    ProgramParameterSet set;
};

StructMemberParam Member(const char* name, int offset, int type, int rows, int columns)
{
    return StructMemberParam{ID(name), offset, type, static_cast<uint8_t>(rows), static_cast<uint8_t>(columns)};
}
}

TEST_F(InstancedDrawTest, HalfValuesRoundAndClamp)
{
    InstancingLayout layout = MakeLayout(2, 8, {Member("_H", 0, kProgramParamHalf, 1, 1)});
    struct Case
    {
        float value;
        uint16_t half;
    } cases[] = {{-0.0f, 0x8000}, {0.0f, 0x0000}, {1.0f, 0x3C00}, {1e-5f, 0x00A8}, {65520.0f, 0x7C00}, {1e-8f, 0x0000}, {-2.5f, 0xC100}};
    const int count = sizeof(cases) / sizeof(cases[0]);
    ShaderPropertySheet sheet;
    std::vector<float> values;
    for (const Case& c : cases)
        values.push_back(c.value);
    sheet.SetArray(ID("_H"), kShaderPropFloat, values.data(), count);
    std::vector<uint8_t> buffer(2 * count, 0xFF);
    uint8_t* destinations[1] = {buffer.data()};
    FillInstancedFromSheet(layout, destinations, 0, count, &sheet, nullptr, nullptr);
    for (int i = 0; i < count; ++i)
    {
        uint16_t h;
        memcpy(&h, buffer.data() + 2 * i, 2);
        EXPECT_EQ(cases[i].half, h) << cases[i].value;
    }
}

TEST_F(InstancedDrawTest, InstancesPastTheSheetArrayTakeTheDefault)
{
    InstancingLayout layout = MakeLayout(16, 32, {Member("_Color", 0, kProgramParamFloat, 1, 4)});
    std::vector<float> colours(10 * 4, 0.5f);
    ShaderPropertySheet perDraw, defaults;
    perDraw.SetArray(ID("_Color"), kShaderPropVector, colours.data(), 10);
    const float material[4] = {1, 0, 0, 1};
    defaults.SetVector(ID("_Color"), material, 0);
    std::vector<float> buffer(20 * 4, -1.0f);
    uint8_t* destinations[1] = {reinterpret_cast<uint8_t*>(buffer.data())};
    FillInstancedFromSheet(layout, destinations, 0, 20, &perDraw, &defaults, nullptr);
    EXPECT_EQ(0.5f, buffer[9 * 4]);
    EXPECT_EQ(1.0f, buffer[10 * 4]);
    EXPECT_EQ(0.0f, buffer[19 * 4 + 1]);
    FillInstancedFromSheet(layout, destinations, 0, 20, &perDraw, nullptr, nullptr);
    EXPECT_EQ(0.0f, buffer[10 * 4]);
}

TEST_F(InstancedDrawTest, MatricesAndUnsupportedEntries)
{
    InstancingLayout layout = MakeLayout(144, 4,
                                         {Member("velmo_ObjectToWorldArray", 0, kProgramParamFloat, 4, 4),
                                          Member("velmo_WorldToObjectArray", 64, kProgramParamFloat, 4, 4), Member("_Five", 128, kProgramParamHalf, 1, 5)});
    float matrices[32] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<uint8_t> buffer(144 * 2, 0);
    uint8_t* destinations[1] = {buffer.data()};
    FillInstancedFromSheet(layout, destinations, 0, 2, nullptr, nullptr, matrices);
    float combined[32];
    memcpy(combined, buffer.data(), 128);
    EXPECT_EQ(2.0f, combined[0]);
    EXPECT_EQ(3.0f, combined[14]);
    EXPECT_FLOAT_EQ(0.5f, combined[16]);
    EXPECT_FLOAT_EQ(-1.5f, combined[16 + 14]);
    EXPECT_EQ(1, LogCapture::CountExactly("Instancing: Ignore property '_Five' because the data type is not supported. Values are undefined."));
}

TEST_F(InstancedDrawTest, SheetPathDrawsInGroupsOfTheMaximum)
{
    InstancingLayout layout = MakeLayout(64, 500, {Member("velmo_ObjectToWorldArray", 0, kProgramParamFloat, 4, 4)});
    ASSERT_EQ(500u, layout.maxInstances);
    std::vector<float> matrices(16 * 600, 0.0f);
    ShaderPropertySheet perDraw;
    CountingDevice device;
    DrawBuffersRange range;
    // No matrices, nothing drawn.
    EXPECT_EQ(0, DrawInstancedFromSheet(device, layout, perDraw, nullptr, nullptr, 0, range, nullptr, 0));
    // Arrays stop at 1023 elements: 600 instances take two groups.
    perDraw.SetArray(ID("velmo_ObjectToWorldArray"), kShaderPropMatrix, matrices.data(), 600);
    EXPECT_EQ(2, DrawInstancedFromSheet(device, layout, perDraw, nullptr, nullptr, 0, range, nullptr, 0));
    EXPECT_EQ((std::vector<uint32_t>{500, 100}), device.instanceCounts);
    EXPECT_EQ(2u, device.uploads.size());
    EXPECT_EQ(1, device.propertiesCopied);
}
