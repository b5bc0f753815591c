// Constant areas of the Metal device: layouts, copy on write of bound areas,
// new blocks after a commit, binding per stage and refused writes.

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/SinglePassStereo.h"
#include "Runtime/GfxDevice/metal/MetalConstantAreas.h"
#include "tests/MetalDevice/MetalDeviceTestSupport.h"

namespace
{
uint64_t Key(uint32_t nameId, uint32_t size)
{
    return ((uint64_t)size << 32) | nameId;
}

class MetalConstantTest : public MetalDeviceTest
{
protected:
    void SetUp() override
    {
        MetalDeviceTest::SetUp();
        MakeDevice();
        color = NewColorSurface(8, 8);
        SetTarget(color, nullptr);
        device->EnsureMetalRenderPass();
        binder.render = device->GetRenderEncoder();
    }
    void TearDown() override
    {
        device->DestroyRenderSurface(color);
        MetalDeviceTest::TearDown();
    }
    const Metal::EncodedPass& Pass()
    {
        Metal::CommandBuffer* cb = device->GetCurrentCommandBuffer();
        return cb->GetPass(cb->GetPassCount() - 1);
    }

    RenderSurfaceBase* color = nullptr;
    MetalBufferBinder binder;
};
}

TEST_F(MetalConstantTest, BoundAreasCopyOnWriteExceptForSmallUnchangedWrites)
{
    MetalConstantAreas& areas = device->GetConstantAreas();
    areas.ResetEntries();
    const int a = areas.Register(Key(1, 128), 128, false, 1, 0, "Globals");
    const int b = areas.Register(Key(2, 16), 16, false, 2, 3, nullptr);
    std::vector<uint8_t> bytes(128);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (uint8_t)i;
    EXPECT_TRUE(areas.Write(a, 0, bytes.data(), 128));
    const MetalConstantAreas::Area& global = areas.GetArea(MetalConstantAreas::kAreaGlobal);
    EXPECT_EQ(areas.GetEntries()[b].offset, 128u);
    EXPECT_EQ(global.size, 192u);
    areas.BindChangedAreas(binder);
    EXPECT_EQ(global.state, MetalConstantAreas::kStateBound);
    const uint32_t pos = global.pos;

    // The same 64 bytes again: nothing copied; 65 identical bytes: copied.
    EXPECT_FALSE(areas.Write(a, 0, bytes.data(), 64));
    EXPECT_EQ(global.pos, pos);
    EXPECT_TRUE(areas.Write(a, 0, bytes.data(), 65));
    EXPECT_EQ(global.pos, pos + 192);
    EXPECT_EQ(global.state, MetalConstantAreas::kStateWritten);
    // The whole earlier layout moved with it.
    EXPECT_EQ(std::memcmp(areas.GetEntryData(a), bytes.data(), 128), 0);

    // A whole-buffer update through the device by the buffer's key.
    std::vector<uint8_t> whole(128, 7);
    device->UpdateConstantBuffer(Key(1, 128), whole.data(), 0);
    EXPECT_EQ(std::memcmp(areas.GetEntryData(a), whole.data(), 128), 0);

    // Past the entry's end: refused, nothing written.
    const uint8_t four[4] = {9, 9, 9, 9};
    EXPECT_FALSE(areas.Write(b, 14, four, 4));
    EXPECT_FALSE(areas.Write(b, 17, four, 0));
    EXPECT_TRUE(areas.Write(b, 12, four, 4));
}

TEST_F(MetalConstantTest, ABufferOfTwoStagesIsLaidOutOnceAndBoundAtEachIndex)
{
    MetalConstantAreas& areas = device->GetConstantAreas();
    areas.ResetEntries();
    const int shared = areas.Register(Key(5, 64), 64, false, 1, 2, nullptr);
    EXPECT_EQ(areas.Register(Key(5, 64), 64, false, 2, 4, nullptr), shared);
    const int info = areas.Register(Key(6, 16), 16, true, 1, 5, "VelmoDrawCallInfo");
    EXPECT_EQ(areas.GetEntries()[info].area, (uint32_t)MetalConstantAreas::kAreaSpecial);
    EXPECT_EQ(areas.GetDrawCallInfoEntry(), info);
    const float values[16] = {1, 2, 3, 4};
    areas.Write(shared, 0, values, sizeof(values));
    const size_t before = Pass().commands.size();
    areas.BindChangedAreas(binder);
    areas.BindPerDrawArea(binder);
    std::vector<Metal::Command> binds(Pass().commands.begin() + before, Pass().commands.end());
    ASSERT_EQ(binds.size(), 3u);
    const MetalConstantAreas::Area& global = areas.GetArea(MetalConstantAreas::kAreaGlobal);
    EXPECT_EQ(binds[0].kind, Metal::kCmdSetVertexBuffer);
    EXPECT_EQ(binds[0].index, 2u);
    EXPECT_EQ(binds[0].offset, global.block.offset + global.pos);
    EXPECT_EQ(binds[1].kind, Metal::kCmdSetFragmentBuffer);
    EXPECT_EQ(binds[1].index, 4u);
    EXPECT_EQ(binds[2].kind, Metal::kCmdSetVertexBuffer);
    EXPECT_EQ(binds[2].index, 5u);
    // Bound: a second bind call binds nothing; after an invalidation it binds again.
    areas.BindChangedAreas(binder);
    EXPECT_EQ(Pass().commands.size(), before + 3);
    device->InvalidateState();
    areas.BindChangedAreas(binder);
    EXPECT_EQ(Pass().commands.size(), before + 5);
}

TEST_F(MetalConstantTest, AfterACommitTheNextLayoutTakesANewBlock)
{
    MetalConstantAreas& areas = device->GetConstantAreas();
    areas.ResetEntries();
    const int e = areas.Register(Key(7, 64), 64, true, 2, 0, nullptr);
    const float first[16] = {1};
    areas.Write(e, 0, first, sizeof(first));
    areas.BindChangedAreas(binder);
    const MetalConstantAreas::Area& area = areas.GetArea(MetalConstantAreas::kAreaPerDraw);
    const uint8_t* committedBytes = areas.GetEntryData(e);
    device->EndMetalRenderPass(true);
    device->CommitCommandBuffer(2);
    areas.ResetEntries();
    const int again = areas.Register(Key(7, 64), 64, true, 2, 0, nullptr);
    const float second[16] = {2};
    EXPECT_TRUE(areas.Write(again, 0, second, sizeof(second)));
    EXPECT_EQ(area.pos, 0u);
    EXPECT_NE(areas.GetEntryData(again), committedBytes);
    // The committed values stay as they were.
    float kept;
    std::memcpy(&kept, committedBytes, 4);
    EXPECT_EQ(kept, 1.0f);
}

// The stereo hook writes the eye index and both eyes' matrices into the
// programs' stereo buffers; flag bit 0 binds the per-draw area alone.
TEST_F(MetalConstantTest, TheStereoHookWritesTheEyeIndexAndBothEyesMatrices)
{
    MetalConstantAreas& areas = device->GetConstantAreas();
    areas.ResetEntries();
    const int eye = areas.Register(Key(8, 16), 16, true, 1, 6, "VelmoStereoEyeIndex");
    const int globals = areas.Register(Key(9, 1088), 1088, false, 1, 7, "VelmoStereoGlobals");
    Matrix4x4f right;
    right.SetTranslate(Vector3f(3, 4, 5));
    device->SetStereoMatrix(1, kShaderMatView, right);
    device->SetStereoConstants(1, 0);
    int32_t index = -1;
    std::memcpy(&index, areas.GetEntryData(eye), 4);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(std::memcmp(areas.GetEntryData(globals) + 128 + 64, right.GetPtr(), 64), 0) << "the right eye's view";
    const StereoConstantBuffer& both = device->GetSinglePassStereoSupport().GetBuffer(1);
    EXPECT_EQ(std::memcmp(areas.GetEntryData(globals), &both, sizeof(both)), 0);

    // Eye 2 counts as the left eye; with flag bit 0 the matrices stay.
    Matrix4x4f other;
    other.SetTranslate(Vector3f(7, 7, 7));
    device->SetStereoMatrix(1, kShaderMatView, other);
    device->SetStereoConstants(2, 1);
    std::memcpy(&index, areas.GetEntryData(eye), 4);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(std::memcmp(areas.GetEntryData(globals) + 128 + 64, right.GetPtr(), 64), 0);
}

// Instanced buffers change size with the instance count: the entry takes the
// new key and size and the next bind lays its area out again.
TEST_F(MetalConstantTest, SetConstantBuffersResizesTheEntriesWhoseKeyChanged)
{
    MetalConstantAreas& areas = device->GetConstantAreas();
    areas.ResetEntries();
    const int grown = areas.Register(Key(10, 64), 64, true, 1, 1, nullptr);
    const int kept = areas.Register(Key(11, 64), 64, true, 1, 2, nullptr);
    areas.BindChangedAreas(binder);
    const uint64_t oldKeys[3] = {Key(10, 64), Key(11, 64), Key(12, 64)};
    const uint64_t newKeys[3] = {Key(10, 256), Key(11, 64), Key(12, 128)};
    device->SetConstantBuffers(oldKeys, newKeys, 3, 4);
    EXPECT_EQ(areas.Find(Key(10, 256)), grown);
    EXPECT_EQ(areas.GetEntries()[grown].size, 256u);
    EXPECT_EQ(areas.GetEntries()[kept].size, 64u);
    EXPECT_EQ(areas.Find(Key(12, 128)), -1);
    EXPECT_EQ(areas.GetArea(MetalConstantAreas::kAreaPerDraw).state, MetalConstantAreas::kStateNeedsLayout);
    areas.BindChangedAreas(binder);
    EXPECT_EQ(areas.GetEntries()[kept].offset, 256u);
    // The whole new size takes a write.
    std::vector<uint8_t> bytes(256, 3);
    device->UpdateConstantBuffer(Key(10, 256), bytes.data(), 0);
    EXPECT_EQ(std::memcmp(areas.GetEntryData(grown), bytes.data(), 256), 0);
}

// The areas start afresh when a frame is presented; a BeginFrame of its own
// (a camera rendering outside the frame) keeps what the bound programs
// registered.
TEST_F(MetalConstantTest, AreasResetAtPresentAndNotAtBeginFrame)
{
    MetalConstantAreas& areas = device->GetConstantAreas();
    areas.ResetEntries();
    const int e = areas.Register(Key(13, 64), 64, false, 1, 0, nullptr);
    const float values[16] = {5};
    areas.Write(e, 0, values, sizeof(values));
    device->BeginFrame();
    EXPECT_EQ(areas.Find(Key(13, 64)), e);
    EXPECT_EQ(areas.GetArea(MetalConstantAreas::kAreaGlobal).state, MetalConstantAreas::kStateWritten);
    device->EndFrame();
    device->PresentFrame();
    EXPECT_EQ(areas.Find(Key(13, 64)), -1);
    EXPECT_EQ(areas.GetArea(MetalConstantAreas::kAreaGlobal).state, MetalConstantAreas::kStateIdle);
    EXPECT_EQ(areas.GetArea(MetalConstantAreas::kAreaGlobal).pos, 0u);
}
