/*
 * Drives the dynamic vertex and index buffers through whole chunks: a request reserves space and
 * fills a handle, ReleaseChunk fixes the counts used, and DrawChunk turns the handle into a
 * DrawBuffers call. The buffers are real GL objects, so a context is needed, but a recording
 * device stores the draws for the tests to inspect. A handle is good only in the frame it was
 * filled in, and the frame number comes from one static counter shared by all these buffers.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/BufferPoolGLES.h"
#include "Runtime/GfxDevice/opengles/GLESDefines.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "tests/GfxDeviceGLES/GLESTestSupport.h"

namespace
{
// The device with its draws recorded instead of issued.
class RecordingDeviceGLES : public GfxDeviceGLES
{
public:
    RecordingDeviceGLES() : GfxDeviceGLES(kMemGfxDevice) {}
    // Copies the ranges, so a test can inspect them after the caller's array is gone. Of the
    // streams only the count is kept.
    void DrawBuffers(GfxBuffer* indexBuffer, int indexFormat, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration*, uint32_t) override
    {
        Draw draw;
        draw.indexBuffer = indexBuffer;
        draw.indexFormat = indexFormat;
        draw.streamCount = streamCount;
        draw.ranges.assign(ranges, ranges + rangeCount);
        draws.push_back(draw);
    }
    struct Draw
    {
        // Borrowed from the caller, null for a draw without indices.
        GfxBuffer* indexBuffer;
        int indexFormat;
        int streamCount;
        std::vector<DrawBuffersRange> ranges;
    };
    std::vector<Draw> draws;
};

class DynamicVBOTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (AcquireTestGLContext() == nullptr)
            GTEST_SKIP() << "no OpenGL ES 3 context can be created on this machine";
        ConsoleOutputCapture quiet;
        device = new RecordingDeviceGLES();
        device->Init(kGLContextLevelES30);
        // The cast is unchecked: it holds only while the device's dynamic buffer is a
        // GenericDynamicVBO.
        vbo = static_cast<GenericDynamicVBO*>(&device->GetDynamicVBO());
        NewFrame();
    }
    // TearDown also runs after a skip in SetUp; device is then still null and the delete does
    // nothing.
    void TearDown() override { delete device; }

    void NewFrame() { vbo->NextFrame(DynamicVBO::AdvanceMainThreadFrame()); }

    // The offset is in bytes but the count is in 16-bit indices, so 12 indices map 24 bytes. If
    // mapping fails the result stays all zeros, which fails the comparison with an expected list.
    static std::vector<uint16_t> ReadIndices(GfxBuffer* buffer, size_t offset, size_t count)
    {
        std::vector<uint16_t> out(count);
        DataBufferGLES* data = static_cast<BufferGLES*>(buffer)->GetDataBuffer();
        const void* mapped = data->Map(offset, count * 2, GL_MAP_READ_BIT);
        if (mapped != nullptr)
            memcpy(out.data(), mapped, count * 2);
        data->Unmap();
        return out;
    }

    RecordingDeviceGLES* device = nullptr;
    GenericDynamicVBO* vbo = nullptr;
};
} // namespace

TEST_F(DynamicVBOTest, ChunkHandlesAndFrames)
{
    DynamicVBOChunkHandle first, second;
    ASSERT_TRUE(vbo->GetChunkShortIndices(12, 4, 6, 0, first));
    EXPECT_NE(first.vertices, nullptr);
    EXPECT_NE(first.indices, nullptr);
    EXPECT_EQ(first.chunkNumber, 0u);
    vbo->ReleaseChunk(first, 4, 6);
    ASSERT_TRUE(vbo->GetChunkShortIndices(12, 4, 6, 0, second));
    EXPECT_EQ(second.chunkNumber, 1u);
    vbo->ReleaseChunk(second, 4, 6);
    // Asks for 3 and 3 instead of 4 and 6, so the number is seen to follow the handle and not the
    // size.
    ASSERT_TRUE(vbo->GetChunkShortIndices(12, 3, 3, 0, first));
    EXPECT_EQ(first.chunkNumber, 0u) << "the same handle keeps its chunk in its frame";
    vbo->ReleaseChunk(first, 3, 3);

    NewFrame();
    device->draws.clear();
    vbo->DrawChunk(second, 1, 1, nullptr, nullptr, 0);
    EXPECT_TRUE(device->draws.empty()) << "a stale handle draws nothing";
    vbo->ReleaseChunk(second, 4, 6); // and is not released
    ASSERT_TRUE(vbo->GetChunkShortIndices(12, 4, 6, 0, second));
    EXPECT_EQ(second.chunkNumber, 0u) << "renewed with the new frame's first number";
    vbo->ReleaseChunk(second, 4, 6);
}

TEST_F(DynamicVBOTest, QuadsWithoutIndicesDrawAsTriangles)
{
    // Eight vertices are two quads. Each becomes two triangles that share its first and third
    // corner, so 2 * 6 = 12 indices come out, the second quad's raised by 4. No indices were
    // requested, so the buffer drawn with is supplied by the dynamic buffer.
    DynamicVBOChunkHandle handle;
    ASSERT_TRUE(vbo->GetChunkShortIndices(12, 8, 0, kPrimitiveQuads, handle));
    memset(handle.vertices, 0, 8 * 12);
    vbo->ReleaseChunk(handle, 8, 0);
    vbo->DrawChunk(handle, 1, 1, nullptr, nullptr, 0);
    ASSERT_EQ(device->draws.size(), 1u);
    const RecordingDeviceGLES::Draw& draw = device->draws[0];
    ASSERT_NE(draw.indexBuffer, nullptr);
    EXPECT_EQ(draw.indexFormat, kIndexFormat16);
    ASSERT_EQ(draw.ranges.size(), 1u);
    EXPECT_EQ(draw.ranges[0].topology, kPrimitiveTriangles);
    EXPECT_EQ(draw.ranges[0].indexCount, 12u);
    EXPECT_EQ(ReadIndices(draw.indexBuffer, draw.ranges[0].firstIndexByte, 12),
              (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
}

TEST_F(DynamicVBOTest, RefusedRequestsAndClampedReleases)
{
    DynamicVBOChunkHandle handle;
    EXPECT_FALSE(vbo->GetChunk(12, 8, 4, 8, kPrimitiveQuads, handle)) << "quads need 16-bit indices";
    EXPECT_EQ(handle.vertices, nullptr);
    // A 16-bit index ends at 65535, so vertex 65536 would be drawn as vertex 0.
    EXPECT_FALSE(vbo->GetChunkShortIndices(12, 70000, 0, kPrimitiveQuads, handle)) << "16-bit indices would wrap";
    // 0x10000 * 0x10000 is 2^32, which is 0 in 32 bits: a size computed that narrowly would pass
    // as an empty request.
    EXPECT_FALSE(vbo->GetChunk(0x10000, 0x10000, 2, 0, kPrimitiveTriangles, handle)) << "4 GiB of vertices";
    EXPECT_FALSE(vbo->LastChunkOk());

    // More written than granted: the record keeps the granted counts.
    ASSERT_TRUE(vbo->GetChunkShortIndices(12, 3, 3, kPrimitiveTriangles, handle));
    vbo->ReleaseChunk(handle, 100, 100);
    const DynamicVBOChunk* record = vbo->GetChunkRecord(handle, false);
    ASSERT_NE(record, nullptr);
    // Three vertices of 12 bytes were reserved, 36 bytes; a count of 100 would make a draw read
    // 1200.
    EXPECT_EQ(record->vertexCount, 3u);
    EXPECT_EQ(record->indexCount, 3u);
}

TEST_F(DynamicVBOTest, ModeOneGivesEachChunkItsSlot)
{
    DynamicVBOChunkHandle a, b;
    ASSERT_TRUE(vbo->GetChunkShortIndices(12, 4, 0, kPrimitiveTriangles, a));
    vbo->ReleaseChunk(a, 4, 0);
    ASSERT_TRUE(vbo->GetChunkShortIndices(12, 6, 0, kPrimitiveTriangles, b));
    vbo->ReleaseChunk(b, 6, 0);
    // Each chunk has a buffer of exactly its own size: 4 * 12 = 48 bytes and 6 * 12 = 72.
    ASSERT_EQ(vbo->GetVertexBufferCount(), 2u);
    EXPECT_EQ(vbo->GetVertexBuffer(0)->GetSize(), 48u);
    EXPECT_EQ(vbo->GetVertexBuffer(1)->GetSize(), 72u);

    NewFrame();
    DynamicVBOChunkHandle c;
    // The first chunk of the new frame uses slot 0 again, where 5 * 12 = 60 bytes do not match the
    // old 48.
    ASSERT_TRUE(vbo->GetChunkShortIndices(12, 5, 0, kPrimitiveTriangles, c));
    vbo->ReleaseChunk(c, 5, 0);
    EXPECT_EQ(vbo->GetVertexBuffer(0)->GetSize(), 60u) << "another size replaces the slot's buffer";
    vbo->DrawChunk(c, 1, 1, nullptr, nullptr, 0);
    ASSERT_EQ(device->draws.size(), 1u);
    EXPECT_EQ(device->draws[0].indexBuffer, nullptr);
    EXPECT_EQ(device->draws[0].ranges[0].vertexCount, 5u);
}

TEST_F(DynamicVBOTest, ModeTwoAppendsChunksAndMovesOnAtTheBuffersEnd)
{
    // Declared on the stack, so it is destroyed before TearDown deletes the device it refers to.
    GenericDynamicVBO appending(*device, 2, 64, 16);
    DynamicVBOChunkHandle a, b, c;
    ASSERT_TRUE(appending.GetChunkShortIndices(12, 4, 3, kPrimitiveTriangles, a));
    appending.ReleaseChunk(a, 4, 3);
    ASSERT_EQ(appending.GetVertexBufferCount(), 1u);
    EXPECT_EQ(appending.GetVertexBuffer(0)->GetSize(), 64u) << "the minimum size, a power of two";

    // 48 + 16 ends exactly at the buffer's end: the next buffer, from 0.
    ASSERT_TRUE(appending.GetChunk(8, 2, 2, 0, kPrimitiveTriangles, b));
    appending.ReleaseChunk(b, 2, 0);
    ASSERT_EQ(appending.GetVertexBufferCount(), 2u);
    EXPECT_EQ(appending.GetChunkRecord(b, false)->vertexByteOffset, 0u);

    // Appended after b's 16 bytes, rounded up to its own 12-byte stride.
    ASSERT_TRUE(appending.GetChunk(12, 1, 2, 0, kPrimitiveTriangles, c));
    appending.ReleaseChunk(c, 1, 0);
    EXPECT_EQ(appending.GetVertexBufferCount(), 2u);
    EXPECT_EQ(appending.GetChunkRecord(c, false)->vertexByteOffset, 24u);

    device->draws.clear();
    // Drawn in the reverse of the order they were filled: each draw depends on its handle's
    // record, not on the latest chunk.
    appending.DrawChunk(c, 1, 1, nullptr, nullptr, 0);
    appending.DrawChunk(a, 1, 1, nullptr, nullptr, 0);
    ASSERT_EQ(device->draws.size(), 2u);
    // A draw starts at a whole vertex, which is why the offset was rounded: 16 bytes is no
    // multiple of 12, while 24 / 12 = 2.
    EXPECT_EQ(device->draws[0].ranges[0].firstVertex, 2u) << "byte offset 24 over stride 12";
    EXPECT_EQ(device->draws[0].indexBuffer, nullptr);
    EXPECT_NE(device->draws[1].indexBuffer, nullptr);
    // Chunk a starts at byte 0 of its buffer, so its indices need no shift.
    EXPECT_EQ(device->draws[1].ranges[0].baseVertex, 0u);
    EXPECT_EQ(device->draws[1].ranges[0].indexCount, 3u);

    // The next frame starts again at the first buffer.
    const uint32_t frame = DynamicVBO::AdvanceMainThreadFrame();
    // Both buffers get the same number, because advancing the shared counter ends the frame for
    // the device's own buffer too.
    vbo->NextFrame(frame);
    appending.NextFrame(frame);
    DynamicVBOChunkHandle d;
    ASSERT_TRUE(appending.GetChunk(12, 2, 2, 0, kPrimitiveTriangles, d));
    appending.ReleaseChunk(d, 2, 0);
    // The 24 bytes of d go to the start of the first buffer, over the space a used in the last
    // frame.
    EXPECT_EQ(appending.GetChunkRecord(d, false)->vertexBuffer, appending.GetVertexBuffer(0));
    EXPECT_EQ(appending.GetChunkRecord(d, false)->vertexByteOffset, 0u);
}
