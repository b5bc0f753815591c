/*
 * Runs jobs that write vertex and index bytes into memory the GLES device has mapped, ends them,
 * and reads the buffers back to see which bytes changed. The fixture builds a device with its job
 * system; a test schedules through it, ends by handle or with EndAllGeometryJobs, then compares
 * the patterns the jobs wrote. The callbacks are plain functions, so what they report goes through
 * file-level counters and a fence, which a test resets before it schedules.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/BufferPoolGLES.h"
#include "Runtime/GfxDevice/opengles/GLESDefines.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Jobs/JobSystem.h"
#include "tests/GfxDeviceGLES/GLESTestSupport.h"

namespace geometry_jobs_tests
{

namespace
{
class CountingDeviceGLES : public GfxDeviceGLES
{
public:
    // The base class does the real work; this type adds a count of ended buffer writes, so a test
    // can tell one end from two.
    CountingDeviceGLES() : GfxDeviceGLES(kMemGfxDevice) {}
    void EndBufferWrite(GfxBuffer* buffer, size_t bytes) override
    {
        ++endWrites;
        GfxDeviceGLES::EndBufferWrite(buffer, bytes);
    }
    int endWrites = 0;
};

class GeometryJobsTest : public ::testing::Test
{
protected:
    // Without a context the skip leaves device null. GoogleTest still runs TearDown after a
    // skipped SetUp, which is why TearDown tests the pointer first.
    void SetUp() override
    {
        if (AcquireTestGLContext() == nullptr)
            GTEST_SKIP() << "no OpenGL ES 3 context can be created on this machine";
        InitializeJobSystem();
        ConsoleOutputCapture quiet;
        device = new CountingDeviceGLES();
        device->Init(kGLContextLevelES30);
        device->GetDynamicVBO().NextFrame(DynamicVBO::AdvanceMainThreadFrame());
    }
    void TearDown() override
    {
        if (device == nullptr)
            return;
        // Jobs may still be writing into memory the device has mapped, so they end before the
        // device is deleted, and the job system stops last.
        device->EndAllGeometryJobs();
        delete device;
        ShutdownJobSystemThreads();
        CleanupJobSystem();
    }

    static std::vector<uint8_t> ReadBytes(GfxBuffer* buffer, size_t offset, size_t count)
    {
        // The zero fill makes a failed map show up as wrong bytes, since the patterns written by
        // the jobs are not zero. The buffer must be a BufferGLES, because the cast is unchecked.
        std::vector<uint8_t> out(count, 0);
        DataBufferGLES* data = static_cast<BufferGLES*>(buffer)->GetDataBuffer();
        const void* mapped = data->Map(offset, count, GL_MAP_READ_BIT);
        if (mapped != nullptr)
            memcpy(out.data(), mapped, count);
        data->Unmap();
        return out;
    }

    CountingDeviceGLES* device = nullptr;
};

// Each job fills its vertices with 0x10 + its index, its indices with 0x20 + its index.
void FillJob(void* userData, unsigned index)
{
    // A job touches just the header at its own index, so parallel jobs need no lock. With 2
    // vertices of 16 bytes and 3 indices of 2 bytes, job 1 writes 32 bytes of 0x11 and 6 bytes of
    // 0x21.
    GfxDynamicVBOJobHeader& h = static_cast<GfxDynamicVBOJobHeader*>(userData)[index];
    if (h.vertices != nullptr)
        memset(h.vertices, 0x10 + (int)index, (size_t)h.vertexCount * h.vertexStride);
    if (h.indices != nullptr)
        memset(h.indices, 0x20 + (int)index, (size_t)h.indexCount * h.indexStride);
}

// A plain int is enough here: the test reads it after EndAllGeometryJobs has waited for the
// combine job.
int s_Combined = 0;
void CombineJob(void*) { ++s_Combined; }
int s_AfterCalls = 0;
// Without a chunk the device keeps no fence: the caller waits on this one.
JobFence s_AfterFence;
void AfterJobs(const JobFence& fence)
{
    ++s_AfterCalls;
    // The fence is copied so that the test can wait on it after the scheduling call has returned.
    s_AfterFence = fence;
}

void WriteBufferJob(void* userData)
{
    GfxBufferWriteJobArgument& a = *static_cast<GfxBufferWriteJobArgument*>(userData);
    if (a.vertices != nullptr)
        memset(a.vertices, 0xAB, a.vertexBytes);
}
} // namespace

TEST_F(GeometryJobsTest, DynamicVBOJobsShareOneChunkAtTheirOwnStrides)
{
    // Job 0 has 3 vertices of 12 bytes and no indices, job 1 has 2 vertices of 16 bytes and 3
    // indices.
    GfxDynamicVBOJobHeader headers[2] = {{nullptr, nullptr, 3, 0, 12, 2}, {nullptr, nullptr, 2, 3, 16, 2}};
    DynamicVBOChunkHandle chunk;
    s_Combined = s_AfterCalls = 0;
    device->ScheduleDynamicVBOJobs((void*)&FillJob, (void*)&CombineJob, (void*)&AfterJobs, headers, 2, 0, &chunk);
    // The callback has already run when the scheduling call returns, whether or not the jobs are
    // done.
    EXPECT_EQ(1, s_AfterCalls);
    ASSERT_NE(nullptr, chunk.vertices);
    EXPECT_EQ(chunk.vertices, headers[0].vertices);
    // Strides 12 and 16 share 48: the second job starts at byte 48 and the
    // chunk holds 2 vertices of 48 bytes.
    EXPECT_EQ(48, static_cast<uint8_t*>(headers[1].vertices) - static_cast<uint8_t*>(headers[0].vertices));
    EXPECT_EQ(nullptr, headers[0].indices);
    // Job 0 takes no index space, so the indices of job 1 start at the beginning of the chunk.
    EXPECT_EQ(chunk.indices, headers[1].indices);
    DynamicVBOChunk* record = device->GetDynamicVBO().GetChunkRecord(chunk, false);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(48u, record->vertexStride);

    device->EndAllGeometryJobs();
    EXPECT_EQ(1, s_Combined);
    EXPECT_EQ(2u, record->vertexCount);
    EXPECT_EQ(3u, record->indexCount);
    // Job 1 starts at byte 48 and writes 32 bytes, so 80 bytes cover both jobs.
    const std::vector<uint8_t> bytes = ReadBytes(record->vertexBuffer, record->vertexByteOffset, 80);
    for (size_t i = 0; i < 80; ++i)
    {
        // Bytes 36 to 47 are the gap between the jobs. Nobody writes them, so they are compared
        // with themselves and may hold anything.
        const uint8_t expected = i < 36 ? 0x10 : (i >= 48 ? 0x11 : bytes[i]);
        ASSERT_EQ(expected, bytes[i]) << "byte " << i;
    }
    // Ended once: a second end leaves the chunk alone.
    device->EndAllGeometryJobs();
    EXPECT_EQ(2u, record->vertexCount);
}

TEST_F(GeometryJobsTest, AChunkRequestedWhileTheJobsRunFindsTheirChunkReleased)
{
    // 4 vertices of 12 bytes give the 48 job bytes checked below.
    GfxDynamicVBOJobHeader headers[1] = {{nullptr, nullptr, 4, 0, 12, 2}};
    DynamicVBOChunkHandle shared;
    device->ScheduleDynamicVBOJobs((void*)&FillJob, nullptr, nullptr, headers, 1, 0, &shared);
    ASSERT_NE(nullptr, shared.vertices);

    // Another user's chunk while the jobs may still write the shared one:
    // the device releases its chunk first, so each record keeps its own
    // write position and the two never share bytes.
    DynamicVBO& vbo = device->GetDynamicVBO();
    DynamicVBOChunkHandle other;
    ASSERT_TRUE(vbo.GetChunk(12, 2, 0, 0, 0, other));
    memset(other.vertices, 0x55, 24);
    vbo.ReleaseChunk(other, 2, 0);
    device->EndAllGeometryJobs();

    const DynamicVBOChunk* sharedRecord = vbo.GetChunkRecord(shared, false);
    const DynamicVBOChunk* otherRecord = vbo.GetChunkRecord(other, false);
    ASSERT_NE(nullptr, sharedRecord);
    ASSERT_NE(nullptr, otherRecord);
    const std::vector<uint8_t> jobBytes = ReadBytes(sharedRecord->vertexBuffer, sharedRecord->vertexByteOffset, 48);
    for (size_t i = 0; i < 48; ++i)
        ASSERT_EQ(0x10, jobBytes[i]) << "job byte " << i;
    const std::vector<uint8_t> otherBytes = ReadBytes(otherRecord->vertexBuffer, otherRecord->vertexByteOffset, 24);
    for (size_t i = 0; i < 24; ++i)
        ASSERT_EQ(0x55, otherBytes[i]) << "other byte " << i;
}

TEST_F(GeometryJobsTest, DynamicVBOJobsWithoutGeometryGetNoChunk)
{
    GfxDynamicVBOJobHeader headers[2] = {{nullptr, nullptr, 0, 0, 12, 2}, {nullptr, nullptr, 0, 0, 16, 2}};
    DynamicVBOChunkHandle chunk;
    s_AfterCalls = 0;
    device->ScheduleDynamicVBOJobs((void*)&FillJob, nullptr, (void*)&AfterJobs, headers, 2, 0, &chunk);
    EXPECT_EQ(nullptr, chunk.vertices);
    EXPECT_EQ(DynamicVBOChunkHandle::kNoChunk, chunk.chunkNumber);
    EXPECT_EQ(nullptr, headers[0].vertices);
    EXPECT_EQ(nullptr, headers[1].vertices);
    EXPECT_EQ(1, s_AfterCalls);
    // The headers live on this stack frame, so the jobs must be done with them before the test
    // returns.
    SyncJobFence(s_AfterFence);
    device->EndAllGeometryJobs();
}

TEST_F(GeometryJobsTest, BufferWriteJobsMapUntilTheirJobEnds)
{
    GfxBufferDesc desc;
    desc.size = 64;
    desc.target = kGfxBufferTargetVertex;
    desc.usage = kGfxBufferUsageDynamic;
    std::vector<uint8_t> zeros(64, 0);
    GfxBuffer* buffer = device->CreateBuffer(desc, zeros.data());
    ASSERT_NE(nullptr, buffer);

    const uint32_t handle = device->AllocateGeometryJobHandle();
    GfxBufferWriteJobArgument argument;
    // The write covers 32 bytes from offset 16 of the vertex buffer; there is no index buffer.
    GfxBufferWriteJobEntry entry = {handle, &argument, buffer, 16, 32, nullptr, 0, 0};
    device->ScheduleBufferWriteJobs((void*)&WriteBufferJob, &entry, 1, false);
    // The argument is filled in by the scheduling call itself, so it can be read before the job
    // ends.
    EXPECT_EQ(32u, argument.vertexBytes);
    EXPECT_EQ(nullptr, argument.indices);
    device->EndGeometryJob(handle);
    EXPECT_EQ(1, device->endWrites);
    const std::vector<uint8_t> bytes = ReadBytes(buffer, 0, 64);
    // Bytes 16 to 47 carry the pattern. The zeros on both sides show that the write kept to its
    // range and left the rest of the buffer as uploaded.
    for (size_t i = 0; i < 64; ++i)
        ASSERT_EQ(i >= 16 && i < 48 ? 0xAB : 0, bytes[i]) << "byte " << i;

    // A stale handle, and one never handed out, end nothing.
    device->EndGeometryJob(handle);
    device->EndGeometryJob(0);
    device->EndGeometryJob(handle + 1);
    EXPECT_EQ(1, device->endWrites);
    EXPECT_NE(handle, device->AllocateGeometryJobHandle()); // same slot, new generation
    device->DeleteBuffer(buffer);
}

TEST_F(GeometryJobsTest, HandlesOfAReusedSlotNeverComeOutZero)
{
    // A canvas reuses slot 0 every frame: past 255 generations the handle
    // must wrap to generation 1, never to 0 (which callers read as "no job",
    // leaving the slot mapped over a buffer they then delete).
    for (int i = 0; i < 600; ++i)
    {
        // 600 rounds pass the 255 usable generations twice, so the wrap itself is covered. Ending
        // the handle in the same round is what makes the next allocation reuse the slot.
        const uint32_t handle = device->AllocateGeometryJobHandle();
        ASSERT_NE(0u, handle) << "allocation " << i;
        // The top 8 bits carry the generation, so a zero there would mean the wrap had gone
        // through 0.
        ASSERT_NE(0u, handle >> 24) << "allocation " << i;
        ASSERT_TRUE(device->IsGeometryJobHandleValid(handle)) << "allocation " << i;
        device->EndGeometryJob(handle);
        ASSERT_FALSE(device->IsGeometryJobHandleValid(handle));
    }
}

}  // namespace geometry_jobs_tests
