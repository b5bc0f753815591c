/*
 * Checks how per-instance values are packed into instancing buffers and how the draws are split
 * into groups. A test describes one struct array with MakeLayout, fills plain memory or draws
 * through a recording device, and compares bytes, instance counts and buffer keys. Values come by
 * two paths: from arrays in a property sheet, or from render nodes read through a callback.
 * Buffers that are filled directly start with a filler value in most tests, so that a value left
 * unwritten shows up.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/InstancedDraw.h"
#include "Runtime/Shaders/InstancingLayout.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "tests/GfxDevice/TestGfxDevice.h"
#include "tests/Shaders/ShaderTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace instanced_draw_tests
{

namespace
{
int ID(const char* name) { return PropertyNameToID(name); }

// Draws nothing; it records what would reach the device. Just the first range of a draw is noted,
// so a test that passes more would not see the others.
class CountingDevice : public TestGfxDevice
{
public:
    void DrawBuffers(GfxBuffer*, int, const VertexStreamSource*, int, const DrawBuffersRange* ranges, int, VertexDeclaration*, uint32_t) override
    {
        instanceCounts.push_back(ranges[0].instanceCount);
        baseInstances.push_back(ranges[0].baseInstance);
    }
    void UpdateConstantBuffer(uint64_t key, const void* data, uint32_t) override
    {
        // Calls without data are not counted. The upper half of the key is the buffer's size in
        // bytes, and that is what gets recorded.
        if (data)
            uploads.push_back(static_cast<uint32_t>(key >> 32));
    }
    std::vector<uint32_t> instanceCounts;
    std::vector<uint32_t> baseInstances;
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
        // Set again for each test, because the dynamic-size test replaces this support with its
        // own.
        SetInstancingSupportFor(caps, 8);
    }

    // One struct array with the given members.
    InstancingLayout MakeLayout(int structSize, int arraySize, std::initializer_list<StructMemberParam> members)
    {
        ConstantBufferParam cb;
        cb.name = ID("VelmoInstancing_Props");
        cb.kind = kConstantBufferInstancing;
        // The declared size covers the whole array, for example 64 * 500 = 32000 bytes. It becomes
        // the upper half of the buffer's key.
        cb.size = structSize * arraySize;
        StructParam st;
        st.name = ID("PropsArray");
        st.structSize = structSize;
        st.arraySize = arraySize;
        for (const StructMemberParam& m : members)
            st.members.push_back(m);
        cb.structs.push_back(st);
        // A test may call this more than once; clearing keeps the buffer of the previous layout
        // out of the new one.
        set.constantBuffers.clear();
        set.constantBuffers.push_back(cb);
        // Build reads six entries. The first is the set made here, the others are null.
        const ProgramParameterSet* sets[6] = {&set, nullptr, nullptr, nullptr, nullptr, nullptr};
        InstancingLayout layout;
        layout.Build(sets);
        return layout;
    }

    ProgramParameterSet set;
};

// A scalar is 1 by 1, a four-component vector 1 by 4 and a matrix 4 by 4. The offset is in bytes
// from the start of one instance's struct.
StructMemberParam Member(const char* name, int offset, int type, int rows, int columns)
{
    return StructMemberParam{ID(name), offset, type, static_cast<uint8_t>(rows), static_cast<uint8_t>(columns)};
}
}

// Finite values beyond the range stop at the largest half, 0x7BFF or 0xFBFF, while a true infinity
// stays 0x7C00 and NaN stays NaN.
TEST_F(InstancedDrawTest, HalfValuesTruncateTowardZero)
{
    InstancingLayout layout = MakeLayout(2, 16, {Member("_H", 0, kProgramParamHalf, 1, 1)});
    struct Case
    {
        // Worked example: -2.5 is -1.25 * 2^1, so the sign gives 0x8000, the exponent 1 + 15 gives
        // 0x4000 and the fraction 0.25 * 1024 gives 0x0100, together 0xC100. The value 1e-8 is
        // about 0.17 units of 2^-24 and truncates to zero.
        float value;
        uint16_t half;
    } cases[] = {{-0.0f, 0x8000},
                 {0.0f, 0x0000},
                 {1.0f, 0x3C00},
                 {1.00146484375f, 0x3C01}, // 1.5 half units above 1: no rounding up
                 {1e-5f, 0x00A7},          // subnormal, 167.77 units of 2^-24
                 {65520.0f, 0x7BFF},       // above the largest half: the largest, not infinity
                 {1e6f, 0x7BFF},
                 {-1e6f, 0xFBFF},
                 {1e-8f, 0x0000},
                 {-2.5f, 0xC100},
                 {std::numeric_limits<float>::infinity(), 0x7C00},
                 {std::numeric_limits<float>::quiet_NaN(), 0x7E00}};
    const int count = sizeof(cases) / sizeof(cases[0]);
    ShaderPropertySheet sheet;
    std::vector<float> values;
    for (const Case& c : cases)
        values.push_back(c.value);
    // Element i of a sheet array belongs to instance i, so one fill converts the whole table.
    sheet.SetArray(ID("_H"), kShaderPropFloat, values.data(), count);
    // The 0xFF filler makes sure that the expected zeros were really written.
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

TEST_F(InstancedDrawTest, IntValuesTruncateAndSaturate)
{
    InstancingLayout layout = MakeLayout(4, 8, {Member("_I", 0, kProgramParamInt, 1, 1)});
    // In order: the fraction is cut toward zero for both signs, values outside the int range stop
    // at its ends, and NaN becomes 0.
    const float values[] = {2.9f, -2.9f, 3e9f, -3e9f, std::numeric_limits<float>::quiet_NaN()};
    // The lowest int is written as a subtraction because 2147483648 does not fit an int literal.
    const int32_t expected[] = {2, -2, 2147483647, -2147483647 - 1, 0};
    const int count = sizeof(values) / sizeof(values[0]);
    ShaderPropertySheet sheet;
    sheet.SetArray(ID("_I"), kShaderPropFloat, values, count);
    std::vector<int32_t> buffer(count, 7);
    uint8_t* destinations[1] = {reinterpret_cast<uint8_t*>(buffer.data())};
    FillInstancedFromSheet(layout, destinations, 0, count, &sheet, nullptr, nullptr);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(expected[i], buffer[i]) << values[i];
}

TEST_F(InstancedDrawTest, InstancesPastTheSheetArrayTakeTheDefault)
{
    InstancingLayout layout = MakeLayout(16, 32, {Member("_Color", 0, kProgramParamFloat, 1, 4)});
    // Ten elements for twenty instances: instances 0 to 9 find their own value, 10 to 19 are past
    // the end.
    std::vector<float> colours(10 * 4, 0.5f);
    ShaderPropertySheet perDraw, defaults;
    perDraw.SetArray(ID("_Color"), kShaderPropVector, colours.data(), 10);
    const float material[4] = {1, 0, 0, 1};
    defaults.SetVector(ID("_Color"), material, 0);
    std::vector<float> buffer(20 * 4, -1.0f);
    uint8_t* destinations[1] = {reinterpret_cast<uint8_t*>(buffer.data())};
    FillInstancedFromSheet(layout, destinations, 0, 20, &perDraw, &defaults, nullptr);
    // Instance 9 is the last one with an element, and instance 10 the first to take the material's
    // red. The third check reads the green of instance 19, which is 0 in the material and not the
    // filler.
    EXPECT_EQ(0.5f, buffer[9 * 4]);
    EXPECT_EQ(1.0f, buffer[10 * 4]);
    EXPECT_EQ(0.0f, buffer[19 * 4 + 1]);
    // The same buffer again without a default sheet: the red of instance 10 must go from 1 to 0,
    // so missing values are written as zeros and not skipped.
    FillInstancedFromSheet(layout, destinations, 0, 20, &perDraw, nullptr, nullptr);
    EXPECT_EQ(0.0f, buffer[10 * 4]);
}

TEST_F(InstancedDrawTest, MatricesAndUnsupportedEntries)
{
    // One struct is 64 + 64 + 16 = 144 bytes. The last member has five columns, a shape the fill
    // does not support.
    InstancingLayout layout = MakeLayout(144, 4,
                                         {Member("velmo_ObjectToWorldArray", 0, kProgramParamFloat, 4, 4),
                                          Member("velmo_WorldToObjectArray", 64, kProgramParamFloat, 4, 4), Member("_Five", 128, kProgramParamHalf, 1, 5)});
    // The first matrix scales by 2 and moves by (1, 2, 3), with the translation in elements 12 to
    // 14; the second is the identity.
    float matrices[32] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<uint8_t> buffer(144 * 2, 0);
    uint8_t* destinations[1] = {buffer.data()};
    // The matrices come through the last argument here, with no sheet at all.
    FillInstancedFromSheet(layout, destinations, 0, 2, nullptr, nullptr, matrices);
    float combined[32];
    memcpy(combined, buffer.data(), 128);
    EXPECT_EQ(2.0f, combined[0]);
    EXPECT_EQ(3.0f, combined[14]);
    // The world-to-object matrix is worked out from the object-to-world one: scale 1 / 2 = 0.5 and
    // z translation -3 / 2 = -1.5.
    EXPECT_FLOAT_EQ(0.5f, combined[16]);
    EXPECT_FLOAT_EQ(-1.5f, combined[16 + 14]);
    // The message comes once for the fill, not once for each of the two instances.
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
    // The result is the number of draws. The first takes the layout's maximum of 500 and the
    // second the remaining 100.
    EXPECT_EQ(2, DrawInstancedFromSheet(device, layout, perDraw, nullptr, nullptr, 0, range, nullptr, 0));
    EXPECT_EQ((std::vector<uint32_t>{500, 100}), device.instanceCounts);
    EXPECT_EQ(2u, device.uploads.size());
    // The sheet's other properties are handed to the device once, ahead of both groups.
    EXPECT_EQ(1, device.propertiesCopied);
}

namespace
{
// Keeps each fill's blocks and uploads them only when asked, as a device
// that waits for the fill on its own thread does.
class DeferringDevice : public CountingDevice
{
public:
    // Takes over the blocks and keeps each with the fence of its fill. Nothing is uploaded, so a
    // test can look at the memory itself.
    void UpdateConstantBuffersFromJob(const JobFence& fence, int count, const uint64_t* keys, void** blocks) override
    {
        for (int i = 0; i < count; ++i)
            pending.push_back({fence, keys[i], static_cast<uint8_t*>(blocks[i])});
    }
    ~DeferringDevice() override
    {
        for (Upload& upload : pending)
        {
            // A job may still be writing into the block, so it must be finished before the memory
            // is freed.
            WaitForJobFence(upload.fence);
            VELMO_FREE(kMemTempAlloc, upload.block);
        }
    }
    struct Upload
    {
        JobFence fence;
        uint64_t key;
        uint8_t* block;
    };
    std::vector<Upload> pending;
};
}

// The sheet path fills its groups in jobs that read their own copy of the
// sheet, so the caller may drop the sheet before the device uploads.
TEST_F(InstancedDrawTest, SheetPathFillsInJobsThatOutliveTheCallersSheet)
{
    // Two instances to a buffer and three to draw give groups of two and one. The colour starts at
    // byte 64, right after the matrix.
    InstancingLayout layout = MakeLayout(80, 2, {Member("velmo_ObjectToWorldArray", 0, kProgramParamFloat, 4, 4),
                                                 Member("_Color", 64, kProgramParamFloat, 1, 4)});
    ASSERT_EQ(2u, layout.maxInstances);
    std::vector<float> matrices(16 * 3, 0.0f), colours(4 * 3, 0.0f);
    for (int i = 0; i < 3; ++i)
    {
        // Elements 0, 5, 10 and 15 are the diagonal and element 12 is the x translation. Each
        // instance gets its own translation and red, so a mix-up between instances shows.
        matrices[16 * i] = matrices[16 * i + 5] = matrices[16 * i + 10] = matrices[16 * i + 15] = 1.0f;
        matrices[16 * i + 12] = static_cast<float>(i + 1);
        colours[4 * i] = 0.25f * static_cast<float>(i + 1);
    }
    DeferringDevice device;
    {
        // Held in an inner scope so that the sheet is gone before any block is read.
        auto perDraw = std::make_unique<ShaderPropertySheet>();
        perDraw->SetArray(ID("velmo_ObjectToWorldArray"), kShaderPropMatrix, matrices.data(), 3);
        perDraw->SetArray(ID("_Color"), kShaderPropVector, colours.data(), 3);
        DrawBuffersRange range;
        EXPECT_EQ(2, DrawInstancedFromSheet(device, layout, *perDraw, nullptr, nullptr, 0, range, nullptr, 0));
    }
    ASSERT_EQ(2u, device.pending.size());
    // The blocks were handed over but not uploaded, so the reads below depend on the jobs alone.
    EXPECT_TRUE(device.uploads.empty());
    const uint32_t groupStart[2] = {0, 2};
    for (int group = 0; group < 2; ++group)
    {
        // The contents of a block are defined only once its fence has been waited for.
        WaitForJobFence(device.pending[group].fence);
        const uint8_t* block = device.pending[group].block;
        // Stops at the end of the group: the first block holds instances 0 and 1, the second only
        // instance 2.
        for (uint32_t n = 0; n < 3 - groupStart[group] && n < 2; ++n)
        {
            const uint32_t i = groupStart[group] + n;
            float translation, red;
            // Byte 48 is float 12 of the matrix, the x translation; byte 64 is the red of _Color.
            memcpy(&translation, block + 80 * n + 48, 4);
            memcpy(&red, block + 80 * n + 64, 4);
            EXPECT_EQ(static_cast<float>(i + 1), translation) << "instance " << i;
            EXPECT_EQ(0.25f * static_cast<float>(i + 1), red) << "instance " << i;
        }
    }
}

namespace
{
// Render nodes of a test batch, read through the renderer path's reader.
struct TestNode
{
    // The identity by default, so a test sets just the nodes whose matrix it checks.
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    uint32_t mesh = 0;
    float fade = 0;
    const ShaderPropertySheet* sheet = nullptr;
    uint32_t sheetHash = 0;
    const float* sprite = nullptr;
    int32_t id = 0;
};

// The nodes arrive as an untyped pointer, so this reader and the array in InstancedNodeSource must
// agree on the type. The view gets pointers into the node and copies no matrix, sheet or colour;
// the nodes have to live until the fill is done.
void ReadTestNode(const void* nodes, uint32_t index, InstancedNodeView& view)
{
    const TestNode& n = static_cast<const TestNode*>(nodes)[index];
    view.objectToWorld = n.matrix;
    view.meshKey = n.mesh;
    view.lodFade = n.fade;
    view.customProperties = n.sheet;
    view.customPropertiesHash = n.sheetHash;
    view.spriteColor = n.sprite;
    view.rendererInstanceID = n.id;
    view.rendererData = &n;
}

// Counts the mesh set-ups and is reset before each case. Its only writer, the callback below, has
// no other way to hand the number back.
int g_Setups = 0;
bool SetUpTestMesh(const void*, uint32_t, uint32_t, InstancedMeshDraw& draw)
{
    ++g_Setups;
    draw.range.indexCount = 6;
    return true;
}

class BatchDevice : public CountingDevice
{
public:
    void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override
    {
        // Looks for the base instance property in the sheet given with a draw; -1 marks a sheet
        // without it and cannot equal an expected value.
        const int index = sheet.FindPropertyIndex(GetBaseInstanceIDName(), kShaderPropFloat);
        baseInstanceIDs.push_back(index >= 0 ? sheet.GetFloat(index) : -1.0f);
    }
    std::vector<float> baseInstanceIDs;
};

// Entry i refers to node i, so the order of the nodes is the order in which they are drawn.
std::vector<InstancedBatchEntry> Entries(size_t count)
{
    std::vector<InstancedBatchEntry> entries(count);
    for (size_t i = 0; i < count; ++i)
        entries[i] = InstancedBatchEntry{static_cast<uint32_t>(i), 0};
    return entries;
}
}

TEST_F(InstancedDrawTest, RendererBatchDrawsRunsOfOneMeshFromSharedFills)
{
    InstancingLayout layout = MakeLayout(64, 500, {Member("velmo_ObjectToWorldArray", 0, kProgramParamFloat, 4, 4)});
    ASSERT_EQ(500u, layout.maxInstances);
    // Meshes 7, 7, 9 fit one fill but need two draws. The second starts at instance 2 of the
    // shared buffer, and its property is that base plus one half, 2.5. With 600 equal meshes the
    // second draw starts at 0 again, since it has a fill of its own.
    struct Case
    {
        std::vector<uint32_t> meshes;
        std::vector<uint32_t> instanceCounts;
        std::vector<uint32_t> baseInstances;
        std::vector<float> baseInstanceIDs;
        int setups;
        size_t fills;
    } cases[] = {
        {{7, 7, 9}, {2, 1}, {0, 2}, {0.5f, 2.5f}, 2, 1},
        // A full fill splits a run of one mesh without a new set-up.
        {std::vector<uint32_t>(600, 7), {500, 100}, {0, 0}, {0.5f, 0.5f}, 1, 2},
    };
    for (const Case& c : cases)
    {
        std::vector<TestNode> nodes(c.meshes.size());
        for (size_t i = 0; i < nodes.size(); ++i)
            nodes[i].mesh = c.meshes[i];
        InstancedNodeSource source;
        source.nodes = nodes.data();
        source.readNode = &ReadTestNode;
        std::vector<InstancedBatchEntry> entries = Entries(nodes.size());
        BatchDevice device;
        // Reset for each case, as the counter outlives the device and the nodes.
        g_Setups = 0;
        EXPECT_EQ(static_cast<int>(c.instanceCounts.size()),
                  DrawInstancedBatch(device, layout, source, entries.data(), static_cast<uint32_t>(entries.size()), 1, &SetUpTestMesh));
        EXPECT_EQ(c.instanceCounts, device.instanceCounts);
        EXPECT_EQ(c.baseInstances, device.baseInstances);
        EXPECT_EQ(c.baseInstanceIDs, device.baseInstanceIDs);
        // Set-ups follow changes of mesh and not the number of draws; fills follow the buffer's
        // capacity.
        EXPECT_EQ(c.setups, g_Setups);
        EXPECT_EQ(c.fills, device.uploads.size());
    }
}

namespace
{
class SizingDevice : public BatchDevice
{
public:
    // Records the change of size from the old key to the new one. The check expects one buffer, as
    // the entries after the first would go unseen.
    void SetConstantBuffers(const uint64_t* oldKeys, const uint64_t* newKeys, int count, int instanceCount) override
    {
        ASSERT_EQ(1, count);
        calls.push_back({oldKeys[0], newKeys[0], instanceCount});
    }
    void UpdateConstantBuffer(uint64_t key, const void* data, uint32_t flags) override
    {
        // Calls the counting version first so that the list of sizes stays filled, then keeps the
        // full key as well.
        CountingDevice::UpdateConstantBuffer(key, data, flags);
        if (data)
            uploadKeys.push_back(key);
    }
    struct Call
    {
        uint64_t from, to;
        int instances;
        // Lets whole lists of calls be compared, which checks their order and number in one step.
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;
    std::vector<uint64_t> uploadKeys;
};
}

// A buffer sized at draw time is registered with each fill's size before
// its upload, and given back its declared size after the draw.
TEST_F(InstancedDrawTest, DynamicSizeRegistersEachFillsSizeAndRestoresTheDeclaredOne)
{
    GraphicsCaps caps;
    caps.featureFlags |= kGfxFeatureInstancing;
    caps.maxConstantBufferSize = 65536;
    SetInstancingSupportFor(caps, 16); // exact sizes
    // The declared array of 2 does not limit a buffer sized at draw time: the limit is 65536 / 64
    // = 1024 instances.
    InstancingLayout layout = MakeLayout(64, 2, {Member("velmo_ObjectToWorldArray", 0, kProgramParamFloat, 4, 4)});
    ASSERT_TRUE(layout.dynamicSize);
    ASSERT_EQ(1024u, layout.maxInstances);
    const uint64_t declared = layout.buffers[0];
    const uint64_t name = declared & 0xFFFFFFFFu;
    // Builds the key expected for a fill: the same name with the size in bytes in the upper half,
    // 1023 * 64 = 65472 for the sheet path.
    auto sized = [name](uint64_t bytes) { return (bytes << 32) | name; };

    std::vector<float> matrices(16 * 1100, 0.0f);
    ShaderPropertySheet perDraw;
    perDraw.SetArray(ID("velmo_ObjectToWorldArray"), kShaderPropMatrix, matrices.data(), 1100);
    // Sheet arrays stop at 1023 elements: one group.
    SizingDevice sheetDevice;
    DrawBuffersRange range;
    EXPECT_EQ(1, DrawInstancedFromSheet(sheetDevice, layout, perDraw, nullptr, nullptr, 0, range, nullptr, 0));
    // The draw registers the size it needs, then goes back to the declared key with an instance
    // count of 0.
    const std::vector<SizingDevice::Call> sheetCalls = {{declared, sized(1023 * 64), 1023}, {sized(1023 * 64), declared, 0}};
    EXPECT_EQ(sheetCalls, sheetDevice.calls);
    EXPECT_EQ(std::vector<uint64_t>{sized(1023 * 64)}, sheetDevice.uploadKeys);

    // Renderers: fills of 1024 and 76 instances, each registered from the last.
    std::vector<TestNode> nodes(1100);
    InstancedNodeSource source;
    source.nodes = nodes.data();
    source.readNode = &ReadTestNode;
    std::vector<InstancedBatchEntry> entries = Entries(nodes.size());
    SizingDevice batchDevice;
    EXPECT_EQ(2, DrawInstancedBatch(batchDevice, layout, source, entries.data(), static_cast<uint32_t>(entries.size()), 1, &SetUpTestMesh));
    // Each call starts from the key the one before it left, so the chain is unbroken: 1024 * 64
    // bytes, then 76 * 64, then the declared size.
    const std::vector<SizingDevice::Call> batchCalls = {
        {declared, sized(1024 * 64), 1024}, {sized(1024 * 64), sized(76 * 64), 76}, {sized(76 * 64), declared, 0}};
    EXPECT_EQ(batchCalls, batchDevice.calls);
    EXPECT_EQ((std::vector<uint64_t>{sized(1024 * 64), sized(76 * 64)}), batchDevice.uploadKeys);
}

TEST_F(InstancedDrawTest, RendererFillTakesBuiltinsAndEachRenderersOwnValues)
{
    // One struct is 96 bytes or 24 floats. The fade is float 16 and the colour begins at float 20;
    // floats 17 to 19 are a gap.
    InstancingLayout layout = MakeLayout(96, 8,
                                         {Member("velmo_ObjectToWorldArray", 0, kProgramParamFloat, 4, 4),
                                          Member("velmo_LODFadeArray", 64, kProgramParamFloat, 1, 1), Member("_Color", 80, kProgramParamFloat, 1, 4)});
    ShaderPropertySheet a, b, other, defaults;
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1}, blue[4] = {0, 0, 1, 1}, grey[4] = {0.5f, 0.5f, 0.5f, 1};
    a.SetVector(ID("_Color"), red, 0);
    b.SetVector(ID("_Color"), green, 0);
    // The extra property gives this sheet a layout of its own, so a position of _Color found in
    // sheet a cannot simply be used here.
    other.SetFloat(ID("_Other"), 0, 1.0f);
    other.SetVector(ID("_Color"), blue, 0);
    defaults.SetVector(ID("_Color"), grey, 0);
    layout.defaultSheet = &defaults;
    // Sheets a and b share a layout; the third has another; then no sheet.
    std::vector<TestNode> nodes(5);
    // The fade is cut down to sixteenths: 0.99 * 16 = 15.84 becomes 15, and 15 / 16 = 0.9375. For
    // the next node -0.25 comes out as 0.25, without its sign.
    nodes[0].sheet = &a, nodes[0].sheetHash = 1, nodes[0].fade = 0.99f;
    // Has the same hash as the first node but another sheet. The place of the colour may be shared
    // between them, its value may not.
    nodes[1].sheet = &b, nodes[1].sheetHash = 1, nodes[1].fade = -0.25f;
    nodes[2].sheet = &other, nodes[2].sheetHash = 2;
    nodes[3].sheetHash = 3;
    nodes[4].sheetHash = 3;
    nodes[1].matrix[12] = 5.0f;
    InstancedNodeSource source;
    source.nodes = nodes.data();
    source.readNode = &ReadTestNode;
    std::vector<InstancedBatchEntry> entries = Entries(nodes.size());
    std::vector<float> buffer(24 * nodes.size(), -1.0f);
    uint8_t* destinations[1] = {reinterpret_cast<uint8_t*>(buffer.data())};
    FillInstancedFromRenderers(layout, destinations, source, entries.data(), static_cast<uint32_t>(nodes.size()), &defaults);
    // Captures the buffer by reference, so after the second fill it reads the new values.
    auto at = [&](int instance, int floatIndex) { return buffer[24 * instance + floatIndex]; };
    EXPECT_EQ(0.9375f, at(0, 16));
    EXPECT_EQ(0.25f, at(1, 16));
    EXPECT_EQ(5.0f, at(1, 12));
    EXPECT_EQ(1.0f, at(0, 20)) << "red from the first sheet";
    EXPECT_EQ(1.0f, at(1, 21)) << "green from the second sheet of the same layout";
    EXPECT_EQ(1.0f, at(2, 22)) << "blue, looked up again for another layout";
    EXPECT_EQ(0.5f, at(3, 20)) << "the default sheet's grey";
    EXPECT_EQ(0.5f, at(4, 20));
    // The layout still points to the grey sheet, yet zeros are expected: the fill goes by its own
    // argument.
    FillInstancedFromRenderers(layout, destinations, source, entries.data(), static_cast<uint32_t>(nodes.size()), nullptr);
    EXPECT_EQ(0.0f, at(4, 20)) << "zeros when no sheet has it";
}

TEST_F(InstancedDrawTest, RendererFillSpriteValuesNeedSpriteRenderers)
{
    InstancingLayout layout = MakeLayout(24, 8, {Member("velmo_SpriteRendererColorArray", 0, kProgramParamFloat, 1, 4),
                                                  Member("velmo_SpriteFlipArray", 16, kProgramParamFloat, 1, 2)});
    // The view carries just the colour pointer, so the flip bytes are found directly behind the
    // four floats. The order of these members matters.
    struct SpriteData
    {
        float colour[4];
        uint8_t flip[2];
    } sprite = {{0.25f, 0.5f, 0.75f, 1.0f}, {1, 0}};
    std::vector<TestNode> nodes(1);
    nodes[0].sprite = sprite.colour;
    nodes[0].id = 42;
    InstancedNodeSource source;
    source.nodes = nodes.data();
    source.readNode = &ReadTestNode;
    std::vector<InstancedBatchEntry> entries = Entries(1);
    std::vector<float> buffer(6, -1.0f);
    uint8_t* destinations[1] = {reinterpret_cast<uint8_t*>(buffer.data())};
    FillInstancedFromRenderers(layout, destinations, source, entries.data(), 1, nullptr);
    // A set flip byte becomes -1 and a clear one 1, so the flips {1, 0} give -1 and 1.
    EXPECT_EQ((std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f, -1.0f, 1.0f}), buffer);

    // Without a colour pointer the node does not count as a sprite, and the filler must survive
    // the fill.
    nodes[0].sprite = nullptr;
    std::fill(buffer.begin(), buffer.end(), -1.0f);
    FillInstancedFromRenderers(layout, destinations, source, entries.data(), 1, nullptr);
    EXPECT_EQ(std::vector<float>(6, -1.0f), buffer) << "nothing is written for another renderer";
    // Asks for at least one message and not for an exact number, as two members of the layout need
    // sprite data.
    EXPECT_LE(1, LogCapture::CountExactly(
                     "Instancing: Use SpriteColor or SpriteFlip for renderers that are not sprite renderers. Values are undefined."));
}

}  // namespace instanced_draw_tests
