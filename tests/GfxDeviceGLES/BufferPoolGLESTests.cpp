/*
 * Exercises the GL buffer pool, the constant buffer set and the device's vertex, index and compute
 * buffers against a real context. Pool tests drive a buffer through acquire, upload, an optional
 * render mark and release, then advance frames to watch it move from pending to free and finally
 * be pruned. The remaining tests build a whole device and check results through GL queries, mapped
 * reads or frame statistics. Each test first requires a context, and a pool test then calls Init
 * before touching the pool.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/BufferPoolGLES.h"
#include "Runtime/GfxDevice/opengles/ConstantBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLESDefines.h"
#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "tests/GfxDeviceGLES/GLESTestSupport.h"

namespace
{
// A pool over a real ES 3 context; `level` 1 runs it without fences.
class BufferPool : public ::testing::Test
{
protected:
    // Called by each test instead of running as SetUp, because the level differs between tests and
    // the context requirement has to be checked first.
    void Init(int level = kGLContextLevelES30)
    {
        ConsoleOutputCapture quiet;
        // A separate variable is passed, so level still holds the requested value for the
        // comparison below.
        int detected = level;
        api.InitForDevice(caps, detected);
        // Applied after InitForDevice, so that it overrides whatever level was stored there, and
        // before the pool is built on top of the interface.
        if (level == kGLContextLevelES20)
            caps.gles.level = kGLContextLevelES20;
        pool = new BufferPoolGLES(api);
    }
    // Also runs when a test stopped before Init; pool is then still null and the delete does
    // nothing.
    void TearDown() override { delete pool; }

    // A buffer of `size` bytes made free in the pool (rendered long ago).
    DataBufferGLES* MakeFree(size_t size, int usage)
    {
        DataBufferGLES* buffer = pool->Acquire(size, usage, false);
        // Null data allocates storage without supplying contents. GetSize is used because Acquire
        // can round a small request up to the minimum. With no RecordRender call, the release puts
        // the buffer straight among the free ones.
        buffer->Upload(0, buffer->GetSize(), nullptr);
        pool->Release(buffer);
        return buffer;
    }

    GraphicsCaps caps;
    GLInterfaceGLES api;
    BufferPoolGLES* pool = nullptr;
};

TEST_F(BufferPool, ReuseLimitsBySize)
{
    REQUIRE_TEST_GL_CONTEXT();
    Init();
    struct Case
    {
        size_t freeSize;
        int usage;
        size_t request;
        int minimum;
        bool reused;
    };
    // For a request of 1000, a vertex buffer of 1400 is reused and one of 1600 is not, unless the
    // minimum size is itself 1600. One byte too few always rules a buffer out. Compute buffers
    // need the exact size, so even 1001 is refused.
    const Case cases[] = {
        {1400, kDataBufferVertexDynamic, 1000, 64, true},
        {1600, kDataBufferVertexDynamic, 1000, 64, false},
        {1600, kDataBufferVertexDynamic, 1000, 1600, true},
        {999, kDataBufferVertexDynamic, 1000, 64, false},
        {1000, kDataBufferCompute, 1000, 64, true},
        {1001, kDataBufferCompute, 1000, 64, false},
    };
    for (const Case& c : cases)
    {
        // Empties the pool, so that a buffer left by an earlier row cannot be picked instead of
        // the parked one.
        pool->ReleaseAll();
        // The low minimum lets the parked buffer keep its exact size, since each row's freeSize is
        // above 64. The row's own minimum is set afterwards and so affects only the second
        // Acquire.
        caps.gles.minBufferSize = 64;
        DataBufferGLES* parked = MakeFree(c.freeSize, c.usage);
        caps.gles.minBufferSize = c.minimum;
        DataBufferGLES* taken = pool->Acquire(c.request, c.usage, false);
        EXPECT_EQ(c.reused, taken == parked) << c.freeSize << " for " << c.request;
        if (!c.reused)
        {
            // A newly made buffer has the requested size, raised to the minimum except for
            // compute. In the three rows without reuse this gives 1000, as the request exceeds the
            // minimum of 64 or the usage is compute.
            const size_t expected = c.usage == kDataBufferCompute || c.request > (size_t)c.minimum ? c.request : c.minimum;
            EXPECT_EQ(expected, taken->GetSize());
        }
        pool->Release(taken);
    }
    EXPECT_TRUE(CheckGLError(api, "pool", "", __LINE__));
}

TEST_F(BufferPool, BuffersRenderedThisFrameWaitForTheirFence)
{
    REQUIRE_TEST_GL_CONTEXT();
    Init();
    DataBufferGLES* buffer = pool->Acquire(256, kDataBufferUniform, false);
    buffer->Upload(0, 256, nullptr);
    // Marks the buffer as used by the current frame; without this, Release would make it free at
    // once and nothing would be pending.
    buffer->RecordRender();
    pool->Release(buffer);
    EXPECT_EQ(1u, pool->GetPendingCount());
    pool->AdvanceFrame();
    EXPECT_EQ(1u, pool->GetPendingCount());
    // glFinish returns only when the GPU has completed all earlier commands, so the next
    // AdvanceFrame finds the frame done regardless of timing.
    api.glFinish();
    pool->AdvanceFrame();
    EXPECT_EQ(0u, pool->GetPendingCount());
    EXPECT_EQ(1u, pool->GetFreeCount(kDataBufferUniform));
    // Getting the same pointer back shows that the buffer itself moved from pending to free.
    EXPECT_EQ(buffer, pool->Acquire(256, kDataBufferUniform, true));
    pool->Release(buffer);
}

TEST_F(BufferPool, ClearedReuseHandsOutZeroedStorage)
{
    REQUIRE_TEST_GL_CONTEXT();
    Init();
    struct Case
    {
        bool uploadedBeforeRelease;
    };
    // A free buffer that once held data, and one released before any upload.
    const Case cases[] = {{true}, {false}};
    for (const Case& c : cases)
    {
        pool->ReleaseAll();
        DataBufferGLES* parked = pool->Acquire(256, kDataBufferVertexDynamic, false);
        const size_t parkedSize = parked->GetSize();
        if (c.uploadedBeforeRelease)
        {
            // A non-zero pattern, so that any byte the pool failed to clear shows up in the
            // comparison below.
            const std::vector<uint8_t> junk(parked->GetSize(), 0xAB);
            parked->Upload(0, junk.size(), junk.data());
        }
        pool->Release(parked);
        // Asks for less than the 256 parked, so the reused buffer must keep its larger size. In
        // the row without an upload there was no data to clear, yet the buffer must still come
        // back with storage.
        DataBufferGLES* taken = pool->Acquire(200, kDataBufferVertexDynamic, true);
        ASSERT_EQ(parked, taken) << c.uploadedBeforeRelease;
        EXPECT_TRUE(taken->HasStorage()) << c.uploadedBeforeRelease;
        EXPECT_EQ(parkedSize, taken->GetSize());
        const uint8_t* bytes = static_cast<const uint8_t*>(taken->Map(0, 200, GL_MAP_READ_BIT));
        ASSERT_NE(nullptr, bytes) << c.uploadedBeforeRelease;
        // The mapped pointer is valid only until Unmap, so the bytes are compared first.
        EXPECT_EQ(std::vector<uint8_t>(200, 0), std::vector<uint8_t>(bytes, bytes + 200)) << c.uploadedBeforeRelease;
        taken->Unmap();
        pool->Release(taken);
        EXPECT_TRUE(CheckGLError(api, "cleared reuse", "", __LINE__)) << c.uploadedBeforeRelease;
    }
}

TEST_F(BufferPool, WithoutFencesCompletionTrailsByFourFrames)
{
    REQUIRE_TEST_GL_CONTEXT();
    Init(kGLContextLevelES20);
    DataBufferGLES* buffer = pool->Acquire(128, kDataBufferVertexStatic, false);
    buffer->Upload(0, buffer->GetSize(), nullptr);
    buffer->RecordRender();
    const uint32_t renderedIn = pool->GetCurrentFrame();
    pool->Release(buffer);
    int frames = 0;
    // The limit of 10 ends the loop if the buffer never leaves the pending list; the count check
    // below then fails instead of the test hanging.
    while (pool->GetPendingCount() != 0 && frames < 10)
    {
        pool->AdvanceFrame();
        ++frames;
    }
    EXPECT_EQ(4, frames);
    // Completion here follows from the frame count alone, with no glFinish: after four advances,
    // the completed frame is the one the buffer was rendered in.
    EXPECT_EQ(renderedIn, pool->GetCompletedFrame());
}

TEST_F(BufferPool, IdleBuffersArePrunedByAgeAndSize)
{
    REQUIRE_TEST_GL_CONTEXT();
    Init();
    struct Case
    {
        size_t size;
        int firstPrunedFrameAfterRender;
    };
    // Pruning runs on frames that are multiples of 10.
    const Case cases[] = {{300000, 9}, {600, 59}};
    for (const Case& c : cases)
    {
        pool->ReleaseAll();
        // Starts each row on a multiple of 10, so that the distance from the render to the pruning
        // frames is the same for both.
        while (pool->GetCurrentFrame() % 10 != 0)
            pool->AdvanceFrame();
        DataBufferGLES* buffer = pool->Acquire(c.size, kDataBufferVertexStatic, false);
        buffer->Upload(0, buffer->GetSize(), nullptr);
        buffer->RecordRender();
        const uint32_t rendered = pool->GetCurrentFrame();
        // Two finished frames pass before the release, so the rendering is known to be complete
        // and the buffer goes directly to the free list, as the assertion below confirms.
        api.glFinish();
        pool->AdvanceFrame();
        api.glFinish();
        pool->AdvanceFrame();
        pool->Release(buffer);
        ASSERT_EQ(1u, pool->GetFreeCount(kDataBufferVertexStatic));
        // Zero stands for not pruned yet. If the 200-frame limit runs out, it stays zero and fails
        // the lower bound check.
        uint32_t prunedAt = 0;
        while (prunedAt == 0 && pool->GetCurrentFrame() < rendered + 200)
        {
            api.glFinish();
            pool->AdvanceFrame();
            if (pool->GetFreeCount(kDataBufferVertexStatic) == 0)
                prunedAt = pool->GetCurrentFrame();
        }
        const uint32_t earliest = rendered + c.firstPrunedFrameAfterRender;
        EXPECT_GE(prunedAt, earliest) << c.size;
        EXPECT_LT(prunedAt, earliest + 10) << c.size;
    }
}

TEST_F(BufferPool, InvalidUsageIsReportedAndStillMakesABuffer)
{
    REQUIRE_TEST_GL_CONTEXT();
    Init();
    // Created after Init, so the captured lines belong to the calls under test.
    ConsoleOutputCapture console;
    DataBufferGLES* buffer = pool->Acquire(64, 12, false);
    EXPECT_EQ(1, console.Count("ERROR: Invalid DataBufferGLES usage: 12"));
    EXPECT_EQ((uint32_t)GL_DYNAMIC_DRAW, buffer->GetUsageHint());
    // The fallback must be usable as well as non-null: uploading to it has to give it a GL name.
    buffer->Upload(0, 64, nullptr);
    EXPECT_NE(0u, buffer->GetName());
    pool->Release(buffer);
    EXPECT_TRUE(CheckGLError(api, "invalid usage", "", __LINE__));
}

TEST(ConstantBufferSetGLES, DirtyTrackingRenamingAndEyes)
{
    REQUIRE_TEST_GL_CONTEXT();
    GfxDeviceGLES* device = MakeQuietDeviceGLES(kGLContextLevelES30);
    GLInterfaceGLES& api = device->GetInterface();
    ConstantBufferSetGLES& set = device->GetConstantBuffers();
    const uint32_t zeroes[4] = {0, 0, 0, 0};
    // The key covers both the name and the size, so 7 with 16 bytes is found again while 7 with 32
    // bytes gives -1.
    const int index = set.FindOrCreate(ConstantBufferSetGLES::MakeKey(7, 16), zeroes, 16);
    EXPECT_EQ(index, set.Find(ConstantBufferSetGLES::MakeKey(7, 16)));
    EXPECT_EQ(-1, set.Find(ConstantBufferSetGLES::MakeKey(7, 32)));
    set.SetBinding(index, 3);
    set.Apply(api, 2, false);
    EXPECT_EQ(0, set.GetEntry(index).dirty);

    // Equal bytes leave the entry clean; one differing byte marks it.
    const uint32_t zero = 0;
    set.UpdateData(index, 4, &zero, 4);
    EXPECT_EQ(0, set.GetEntry(index).dirty);
    uint32_t changed[4] = {0, 0, 0, 1};
    set.UpdateData(index, 0, changed, 16);
    EXPECT_EQ(1, set.GetEntry(index).dirty);

    // A dirty buffer rendered this frame is renamed; the old one waits.
    set.RecordRender();
    DataBufferGLES* rendered = set.GetEntry(index).buffer;
    // The pool is reached through a global accessor and may already hold pending buffers, so the
    // check compares against this count rather than a fixed number.
    const size_t pendingBefore = GetBufferPoolGLES().GetPendingCount();
    set.Apply(api, 2, false);
    EXPECT_NE(rendered, set.GetEntry(index).buffer);
    EXPECT_EQ(pendingBefore + 1, GetBufferPoolGLES().GetPendingCount());
    GLint bound = 0;
    // Asks GL what is bound at point 3, the binding set above, since a renamed buffer must also be
    // bound again in place of the old one.
    api.glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 3, &bound);
    EXPECT_EQ((GLint)set.GetEntry(index).buffer->GetName(), bound);

    // Eye variants: the right eye's buffer is bound at the combined slot.
    const int left = set.FindOrCreate(ConstantBufferSetGLES::MakeKey(8, 16), nullptr, 0);
    const int right = set.FindOrCreate(ConstantBufferSetGLES::MakeKey(9, 16), nullptr, 0);
    // Ties entries 8 and 9 to the combined entry 7 of the same size. Neither eye is given a
    // binding of its own, so the right eye's buffer is expected at point 3, which belongs to entry
    // 7.
    set.LinkEyes(8, 9, 7, 16);
    set.Apply(api, 1, true);
    api.glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 3, &bound);
    EXPECT_EQ((GLint)set.GetEntry(right).buffer->GetName(), bound);
    (void)left;
    EXPECT_TRUE(CheckGLError(api, "constant buffers", "", __LINE__));
    VELMO_DELETE(device, kMemGfxDevice);
}

// Reads through the copy-read target, leaving the vertex and index bindings alone, and resets that
// target to 0 afterwards. If mapping fails the result stays all zero, which cannot match the
// non-zero bytes the callers expect.
std::vector<uint8_t> ReadBuffer(GLInterfaceGLES& api, uint32_t name, size_t size)
{
    std::vector<uint8_t> bytes(size, 0);
    api.glBindBuffer(GL_COPY_READ_BUFFER, name);
    const void* mapped = api.glMapBufferRange(GL_COPY_READ_BUFFER, 0, (GLsizeiptr)size, GL_MAP_READ_BIT);
    if (mapped != nullptr)
        memcpy(bytes.data(), mapped, size);
    api.glUnmapBuffer(GL_COPY_READ_BUFFER);
    api.glBindBuffer(GL_COPY_READ_BUFFER, 0);
    return bytes;
}

TEST(BufferGLES, StorageUpdatesAndWrites)
{
    REQUIRE_TEST_GL_CONTEXT();
    GfxDeviceGLES* device = MakeQuietDeviceGLES(kGLContextLevelES30);
    GLInterfaceGLES& api = device->GetInterface();
    GfxBufferDesc desc;
    desc.size = 8;
    desc.target = kGfxBufferTargetVertex;
    desc.usage = kGfxBufferUsageDynamic;
    const uint8_t initial[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    GfxBuffer* buffer = device->CreateBuffer(desc, initial);
    // The native pointer carries the GL buffer name as an integer value, so it is cast back and
    // not dereferenced.
    const uint32_t name = (uint32_t)(uintptr_t)device->GetNativeBufferPointer(buffer);
    ASSERT_NE(0u, name);
    EXPECT_EQ(std::vector<uint8_t>(initial, initial + 8), ReadBuffer(api, name, 8));

    // Maps the last four of the eight bytes; the read-back then has to show 1 to 4 untouched and
    // 40 to 43 after them.
    uint8_t* write = static_cast<uint8_t*>(device->BeginBufferWrite(buffer, 4, 4));
    ASSERT_NE(nullptr, write);
    for (int i = 0; i < 4; ++i)
        write[i] = (uint8_t)(40 + i);
    device->EndBufferWrite(buffer, 4);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4, 40, 41, 42, 43}), ReadBuffer(api, name, 8));
    // Offset 6 plus 4 bytes ends at 10, beyond the 8-byte buffer, so null is returned and no
    // EndBufferWrite follows.
    EXPECT_EQ(nullptr, device->BeginBufferWrite(buffer, 6, 4));
    device->DeleteBuffer(buffer);

    // Compute buffers get storage only where compute exists.
    desc.target = kGfxBufferTargetStructured | kGfxBufferTargetAppend;
    GfxBuffer* compute = device->CreateBuffer(desc, nullptr);
    EXPECT_EQ((GetGraphicsCaps()->featureFlags & kGfxFeatureCompute) != 0, device->GetNativeBufferPointer(compute) != nullptr);
    device->DeleteBuffer(compute);
    EXPECT_TRUE(CheckGLError(api, "buffers", "", __LINE__));
    VELMO_DELETE(device, kMemGfxDevice);
}

// Every upload into a vertex or index buffer counts into the frame
// statistics by the buffer's kind: data at creation, whole updates, and
// writes through a mapped range or through the staging bytes.
TEST(BufferGLES, UploadsCountIntoTheFrameStatistics)
{
    REQUIRE_TEST_GL_CONTEXT();
    GfxDeviceGLES* device = MakeQuietDeviceGLES(kGLContextLevelES30);
    // Starts the counters from zero, so the totals below come from this test's uploads alone.
    device->ResetFrameStats();
    GfxBufferDesc desc;
    desc.size = 8;
    desc.target = kGfxBufferTargetVertex;
    desc.usage = kGfxBufferUsageDynamic;
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    GfxBuffer* vertices = device->CreateBuffer(desc, bytes);
    desc.target = kGfxBufferTargetIndex;
    // Created without data, so this must not count as an upload; the first index upload is the
    // 8-byte update that follows.
    GfxBuffer* indices = device->CreateBuffer(desc, nullptr);
    device->UpdateBuffer(indices, bytes);

    void* mapped = device->BeginBufferWrite(vertices, 0, 4);
    ASSERT_NE(nullptr, mapped);
    device->EndBufferWrite(vertices, 4);
    const bool hadMapRange = GetGraphicsCaps()->gles.hasMapBufferRange;
    // Switched off just for this one Begin call to force the staging route. It is restored before
    // EndBufferWrite, which therefore has to finish by the route chosen at Begin.
    GetGraphicsCaps()->gles.hasMapBufferRange = false;
    uint8_t* staged = static_cast<uint8_t*>(device->BeginBufferWrite(indices, 2, 2));
    GetGraphicsCaps()->gles.hasMapBufferRange = hadMapRange;
    ASSERT_NE(nullptr, staged);
    staged[0] = staged[1] = 9;
    device->EndBufferWrite(indices, 2);

    // Vertices: 8 bytes at creation plus 4 mapped make 12 in two uploads. Indices: 8 updated plus
    // 2 staged make 10 in two.
    const GfxDeviceStats& stats = device->GetFrameStats();
    EXPECT_EQ(2, stats.vertexUploads);
    EXPECT_EQ(12u, stats.vertexUploadBytes);
    EXPECT_EQ(2, stats.indexUploads);
    EXPECT_EQ(10u, stats.indexUploadBytes);
    device->ResetFrameStats();
    EXPECT_EQ(0, device->GetFrameStats().vertexUploads);
    EXPECT_EQ(0u, device->GetFrameStats().indexUploadBytes);
    device->DeleteBuffer(vertices);
    device->DeleteBuffer(indices);
    VELMO_DELETE(device, kMemGfxDevice);
}
} // namespace
