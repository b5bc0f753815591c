/*
 * Tests three small shader parts: a property sheet that queues new properties and merges them
 * later, a skin matrix buffer that is resized with the bone count, and the pools for intermediate
 * renderers. The sheet keeps its properties grouped by kind, so a merge has to insert names in the
 * middle while the stored values stay in place.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Allocator/FixedBlockPool.h"
#include "Runtime/GfxDevice/GPUSkinningRequest.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/DynamicPropertySheet.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/IntermediateRendererPools.h"
#include "Runtime/Shaders/SkinMatrixBuffer.h"
#include "tests/GfxDevice/TestGfxDevice.h"
#include "tests/Shaders/ShaderTestSupport.h"

namespace
{
class SmallShaderPartsTest : public ShaderTest
{
};
int PropertyID(const char* name) { return PropertyNameToID(name); }
}

TEST_F(SmallShaderPartsTest, PendingPropertiesMergeAtTheirRunsEnds)
{
    DynamicPropertySheet sheet;
    const float v[4] = {1, 2, 3, 4};
    sheet.SetFloat(PropertyID("_F0"), 0, 1.0f);
    sheet.SetVector(PropertyID("_V0"), v, 0);
    sheet.SetBuffer(PropertyID("_B0"), 5, 0);
    // A copy of the value bytes before any merge, compared at the end with the start of the grown
    // buffer.
    const std::vector<uint8_t> valuesBefore(sheet.GetValueData(), sheet.GetValueData() + sheet.GetValueSize());

    sheet.MergePendingProperties();
    EXPECT_EQ(3, sheet.GetPropertyCount());
    // The pending state is asked for through the base type, which is how code that knows only a
    // ShaderPropertySheet sees it.
    const ShaderPropertySheet& base = sheet;
    EXPECT_FALSE(base.HasDynamicProperties());

    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ASSERT_TRUE(sheet.QueueFloat(PropertyID("_F1"), 2.0f));
    ASSERT_TRUE(sheet.QueueMatrix(PropertyID("_M1"), m));
    ASSERT_TRUE(sheet.QueueFloat(PropertyID("_F2"), 3.0f));
    // Queued properties are not counted until the merge, though the sheet already reports dynamic
    // properties.
    EXPECT_EQ(3, sheet.GetPropertyCount());
    EXPECT_TRUE(base.HasDynamicProperties());
    sheet.MergePendingProperties();
    EXPECT_EQ(0u, sheet.GetPendingCount());
    EXPECT_FALSE(base.HasDynamicProperties());

    // Each new name goes to the end of its kind's run: _F1 and _F2 follow _F0 and push _V0 from
    // index 1 to 3. _M1 then takes 4 and _B0 moves from 2 to 5.
    const int expected[] = {PropertyID("_F0"), PropertyID("_F1"), PropertyID("_F2"), PropertyID("_V0"), PropertyID("_M1"), PropertyID("_B0")};
    ASSERT_EQ(6, sheet.GetPropertyCount());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], sheet.GetName(i)) << i;
    EXPECT_EQ(3, sheet.GetKindBegin(kShaderPropVector));
    EXPECT_EQ(4, sheet.GetKindBegin(kShaderPropMatrix));
    EXPECT_EQ(5, sheet.GetKindBegin(kShaderPropTexture));
    EXPECT_EQ(3.0f, sheet.GetFloat(sheet.FindPropertyIndex(PropertyID("_F2"), kShaderPropFloat)));
    EXPECT_EQ(5u, sheet.GetBuffer(sheet.FindPropertyIndex(PropertyID("_B0"), kShaderPropBuffer)));
    EXPECT_EQ(1.0f, sheet.GetMatrix(sheet.FindPropertyIndex(PropertyID("_M1"), kShaderPropMatrix))[15]);
    // Values already in the buffer stay where they were.
    EXPECT_TRUE(std::equal(valuesBefore.begin(), valuesBefore.end(), sheet.GetValueData()));
}

namespace
{
// The owner pointer of the job is the test's own counter, which must outlive each Update that uses
// the job.
void CountRelease(void* owner) { ++*static_cast<int*>(owner); }
}

// The device gets every job (its record is released each time, also with
// nothing to write); the buffer follows the job's bone count.
TEST_F(SmallShaderPartsTest, SkinMatrixBufferFollowsTheBoneCount)
{
    TestGfxDevice device;
    SkinMatrixBuffer skin;
    std::vector<Matrix4x4f> matrices(4, Matrix4x4f(Matrix4x4f::kIdentity));
    int releases = 0;
    SkinningJobRecord job;
    job.boneMatrices = matrices.data();
    job.owner = &releases;
    job.release = &CountRelease;
    job.boneCount = 3;
    skin.Update(device, &job);
    ASSERT_NE(nullptr, skin.buffer);
    // Each bone takes one 4x4 float matrix of 64 bytes, so three bones need 192.
    EXPECT_EQ(3 * 64u, skin.buffer->GetDesc().size);
    EXPECT_EQ(64u, skin.buffer->GetDesc().stride);
    EXPECT_EQ(1, releases);
    GfxBuffer* first = skin.buffer;
    skin.Update(device, &job);
    // An unchanged bone count reuses the buffer instead of making a new one.
    EXPECT_EQ(first, skin.buffer);
    job.boneCount = 4;
    skin.Update(device, &job);
    EXPECT_EQ(4, skin.boneCount);
    EXPECT_EQ(4 * 64u, skin.buffer->GetDesc().size);
    // Zero bones leave the 256-byte buffer as it is, but the job's release must still run; that
    // makes four releases for four updates.
    job.boneCount = 0;
    skin.Update(device, &job);
    EXPECT_EQ(4 * 64u, skin.buffer->GetDesc().size);
    EXPECT_EQ(4, releases);
    skin.Release(device);
    EXPECT_EQ(nullptr, skin.buffer);
}

TEST_F(SmallShaderPartsTest, IntermediateRendererPoolsLiveWithTheRuntime)
{
    FixedBlockPool* instanced = GetInstancedMeshIntermediateRendererPool();
    ASSERT_NE(nullptr, instanced);
    ASSERT_NE(nullptr, GetIndirectMeshIntermediateRendererPool());
    // 64 blocks of 360 bytes are the 23040 bytes checked below.
    EXPECT_EQ(360u, instanced->GetBlockSize());
    // 23040 bytes before the pool's own rounding: at least 64 blocks.
    EXPECT_GE(instanced->GetBubbleSize(), 23040u);
    EXPECT_GE(instanced->GetBlocksPerBubble(), 64u);
    void* block = instanced->Allocate();
    EXPECT_NE(nullptr, block);
    // The block goes back to the pool it came from, so the test leaves nothing allocated in the
    // shared pool.
    instanced->Deallocate(block);
}
