// The Metal texture records: blocks of 255 whose freed records are handed out
// again, most recently freed first, before any new block is made.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalTextureRecordPool.h"
#include "tests/MetalDevice/MetalDeviceTestSupport.h"

// Checks the texture record pool by itself, through allocation order, counts and the clearing of
// reused records, and then through texture registration on a device. Registering takes a record
// from the shared pool and unregistering gives it back, so both tests rest on the last freed
// record being handed out first.
TEST(MetalTextureRecordPool, FreedRecordsAreReusedBeforeANewBlock)
{
    MetalTextureRecordPool pool;
    std::vector<TextureMetal*> records;
    for (int i = 0; i < MetalTextureRecordPool::kRecordsPerBlock; ++i)
        records.push_back(pool.Allocate());
    EXPECT_EQ(1u, pool.GetBlockCount());
    EXPECT_EQ(0u, pool.GetFreeCount());

    // Two fields are dirtied to show below that a reused record comes back cleared. The pointer
    // serves just as a non-null value.
    records[10]->samplerKey[0] = 3;
    records[10]->texture = reinterpret_cast<Metal::Texture*>(records[11]);
    ASSERT_TRUE(pool.Free(records[10]));
    ASSERT_TRUE(pool.Free(records[200]));
    EXPECT_EQ(2u, pool.GetFreeCount());
    EXPECT_EQ(records[200], pool.Allocate());
    TextureMetal* again = pool.Allocate();
    EXPECT_EQ(records[10], again);
    EXPECT_EQ(nullptr, again->texture);
    EXPECT_EQ(0, again->samplerKey[0]);
    EXPECT_EQ(1u, pool.GetBlockCount());

    // Both freed records are in use again, so this one opens a second block and leaves 255 - 1 =
    // 254 free.
    TextureMetal* second = pool.Allocate();
    EXPECT_EQ(2u, pool.GetBlockCount());
    EXPECT_EQ(MetalTextureRecordPool::kRecordsPerBlock - 1u, pool.GetFreeCount());
    // A record of the first block freed now comes before the second block's.
    ASSERT_TRUE(pool.Free(records[0]));
    EXPECT_EQ(records[0], pool.Allocate());
    EXPECT_NE(second, nullptr);

    // A record on the stack belongs to no block, so Free must refuse it.
    TextureMetal outside;
    EXPECT_FALSE(pool.Free(&outside));
    EXPECT_FALSE(pool.Free(nullptr));
}

TEST_F(MetalDeviceTest, TextureRecordsComeFromThePool)
{
    MakeDevice();
    MetalTextureRecordPool& pool = GetMetalTextureRecordPool();
    const TextureID id = device->CreateTextureID();
    RegisterMetalTexture(id, nullptr);
    TextureMetal* record = GetMetalTextureRecord(id);
    ASSERT_NE(nullptr, record);
    // The pool is shared, so the test compares against this count and not a fixed number.
    const size_t freeWhileRegistered = pool.GetFreeCount();
    UnregisterMetalTexture(id);
    EXPECT_EQ(nullptr, GetMetalTextureRecord(id));
    EXPECT_EQ(freeWhileRegistered + 1, pool.GetFreeCount());
    RegisterMetalTexture(id, nullptr);
    EXPECT_EQ(record, GetMetalTextureRecord(id));
    UnregisterMetalTexture(id);
    device->FreeTextureID(id);
}
