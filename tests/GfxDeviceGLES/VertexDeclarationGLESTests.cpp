/*
 * Runs vertex attribute binding, buffer writes and random write slots against a real OpenGL ES 3
 * device. A fixture makes a new device for each test and destroys it afterwards; where no context
 * can be had, the test is skipped. Checks read back GL attribute state, mapped buffer bytes or
 * captured console text. The capability record is shared by the process, so tests that change it
 * put the value back before they end.
 */
#include <cstring>
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/BufferPoolGLES.h"
#include "Runtime/GfxDevice/opengles/GLESDefines.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/VertexDeclarationGLES.h"
#include "tests/GfxDeviceGLES/GLESTestSupport.h"

namespace
{
struct DeviceFixture : public ::testing::Test
{
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp, so the device stays null. TearDown still runs after a
        // skip, which is why it tests the pointer.
        if (AcquireTestGLContext() == nullptr)
            GTEST_SKIP() << "no OpenGL ES 3 context can be created on this machine";
        device = MakeQuietDeviceGLES(kGLContextLevelES30);
    }
    void TearDown() override
    {
        if (device != nullptr)
            VELMO_DELETE(device, kMemGfxDevice);
    }

    GfxBuffer* MakeVertexBuffer(size_t size, int usage = kGfxBufferUsageStatic)
    {
        GfxBufferDesc desc;
        desc.size = size;
        desc.target = kGfxBufferTargetVertex;
        desc.usage = usage;
        return device->CreateBuffer(desc, nullptr);
    }

    static GLint AttributeEnabled(int index)
    {
        GLint enabled = 0;
        glGetVertexAttribiv((GLuint)index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        return enabled;
    }
    // With a vertex buffer bound, GL stores the attribute pointer as a byte offset into that
    // buffer, so it can be compared as a plain integer.
    static uintptr_t AttributeOffset(int index)
    {
        void* pointer = nullptr;
        glGetVertexAttribPointerv((GLuint)index, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        return (uintptr_t)pointer;
    }

    // The bytes of a buffer's storage, read through a mapped range.
    static std::vector<uint8_t> ReadBack(GfxBuffer* buffer, size_t size)
    {
        DataBufferGLES* data = static_cast<BufferGLES*>(buffer)->GetDataBuffer();
        // The vector starts zeroed. If the mapping fails, zeros are returned and a comparison with
        // non-zero data fails instead of reading through null.
        std::vector<uint8_t> bytes(size);
        const void* mapped = data->Map(0, size, GL_MAP_READ_BIT);
        if (mapped != nullptr)
            memcpy(bytes.data(), mapped, size);
        data->Unmap();
        return bytes;
    }

    GfxDeviceGLES* device = nullptr;
};

// The casts are needed because brace initialisation rejects narrowing an int to a byte. Values
// must fit in 0 to 255.
ChannelInfo Channel(int stream, int offset, int format, int dimension)
{
    return ChannelInfo{(uint8_t)stream, (uint8_t)offset, (uint8_t)format, (uint8_t)dimension};
}

// Both names stand for the same fixture class; they only sort the tests into two suites.
typedef DeviceFixture VertexDeclarationGLESTest;
typedef DeviceFixture DeviceBuffersGLESTest;
} // namespace

TEST_F(VertexDeclarationGLESTest, OneDeclarationPerLayout)
{
    // Zero-initialising matters twice: channels left alone count as absent, and the whole struct
    // can be compared byte by byte with memcmp below.
    VertexChannelsLayout a = {};
    a.channels[0] = Channel(0, 0, 0, 3);
    VertexChannelsLayout b = a;
    b.channels[3] = Channel(0, 12, 0, 2);
    VertexDeclaration* first = device->GetVertexDeclaration(a);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(device->GetVertexDeclaration(a), first);
    VertexDeclaration* second = device->GetVertexDeclaration(b);
    EXPECT_NE(second, first);
    EXPECT_EQ(memcmp(&static_cast<VertexDeclarationGLES*>(second)->GetLayout(), &b, sizeof(b)), 0);
}

TEST_F(VertexDeclarationGLESTest, BindsUsedChannelsDenselyAtTheBaseVertex)
{
    GfxBuffer* buffer = MakeVertexBuffer(4096);
    VertexChannelsLayout layout = {};
    layout.channels[0] = Channel(0, 0, 0, 3);
    layout.channels[3] = Channel(0, 12, 0, 2);
    VertexDeclarationGLES declaration(layout);
    VertexStreamSource stream = {buffer, 32};

    // Position and uv0: attributes 0 and 1 although channels 1 and 2 lie between.
    BindVertexAttributes(*device, 0x9, &declaration, &stream, 10, 1, 0);
    // Mask 0x9 is bits 0 and 3, and attributes are numbered by counting the set bits.
    EXPECT_EQ(AttributeEnabled(0), 1);
    EXPECT_EQ(AttributeEnabled(1), 1);
    // Base vertex 10 times stride 32 gives 320; uv0 adds its channel offset of 12, giving 332.
    EXPECT_EQ(AttributeOffset(0), 320u);
    EXPECT_EQ(AttributeOffset(1), 332u);

    // Normal in the mask but absent from the layout: it takes attribute 1,
    // which stays disabled, and uv0 moves to attribute 2.
    BindVertexAttributes(*device, 0xB, &declaration, &stream, 0, 1, 0);
    EXPECT_EQ(AttributeEnabled(1), 0);
    EXPECT_EQ(AttributeEnabled(2), 1);
    EXPECT_EQ(AttributeOffset(2), 12u);
    device->DeleteBuffer(buffer);
}

TEST_F(VertexDeclarationGLESTest, DefaultStreamAndTooManyAttributes)
{
    GfxBuffer* buffer = MakeVertexBuffer(1024);
    VertexChannelsLayout layout = {};
    layout.channels[0] = Channel(0, 0, 0, 3);
    layout.channels[2] = Channel(1, 0, 2, 4); // stream 1 = the default stream
    VertexDeclarationGLES declaration(layout);
    // Only one stream is supplied, so stream index 1 lies just past it and selects the default
    // stream.
    VertexStreamSource stream = {buffer, 12};

    BindVertexAttributes(*device, 0x5, &declaration, &stream, 0, 1, 0);
    EXPECT_EQ(AttributeEnabled(1), 0) << "no default stream without a vertex count";
    BindVertexAttributes(*device, 0x5, &declaration, &stream, 0, 1, 8);
    EXPECT_EQ(AttributeEnabled(1), 1);

    GraphicsCaps& caps = *GetGraphicsCaps();
    const int saved = caps.gles.maxAttributes;
    // With a limit of 1, position takes attribute 0 and channel 2 would need attribute 1. That
    // index is the "got 1" in the warning; attribute 0 must still be bound.
    caps.gles.maxAttributes = 1;
    {
        ConsoleOutputCapture console;
        BindVertexAttributes(*device, 0x5, &declaration, &stream, 0, 1, 8);
        EXPECT_EQ(console.Count("OpenGL warning: Trying to bind too many vertex attributes (got 1 max is 1)."), 1);
    }
    caps.gles.maxAttributes = saved;
    EXPECT_EQ(AttributeEnabled(0), 1);
    device->DeleteBuffer(buffer);
}

TEST_F(DeviceBuffersGLESTest, WritesThroughMappedRangesAndStaging)
{
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    GfxBuffer* dynamic = MakeVertexBuffer(8, kGfxBufferUsageDynamic);
    // The size passed is 0 although eight bytes are then written, so the test counts on 0 giving
    // access to the whole buffer.
    void* mapped = device->BeginBufferWrite(dynamic, 0, 0);
    ASSERT_NE(mapped, nullptr);
    memcpy(mapped, bytes, 8);
    device->EndBufferWrite(dynamic, 8);
    EXPECT_EQ(ReadBack(dynamic, 8), std::vector<uint8_t>(bytes, bytes + 8));

    GfxBuffer* fixed = MakeVertexBuffer(8);
    EXPECT_EQ(device->BeginBufferWrite(fixed, 0, 8), nullptr) << "static buffers are not mapped";

    // Without map-range support writes go through a staging copy, freed
    // after the write for static buffers only.
    GraphicsCaps& caps = *GetGraphicsCaps();
    caps.gles.hasMapBufferRange = 0;
    uint8_t* staged = static_cast<uint8_t*>(device->BeginBufferWrite(fixed, 4, 4));
    ASSERT_NE(staged, nullptr);
    memcpy(staged, bytes, 4);
    device->EndBufferWrite(fixed, 4);
    EXPECT_TRUE(static_cast<BufferGLES*>(fixed)->m_Staging.empty());
    uint8_t* stagedDynamic = static_cast<uint8_t*>(device->BeginBufferWrite(dynamic, 0, 4));
    ASSERT_NE(stagedDynamic, nullptr);
    memcpy(stagedDynamic, bytes + 4, 4);
    device->EndBufferWrite(dynamic, 4);
    EXPECT_FALSE(static_cast<BufferGLES*>(dynamic)->m_Staging.empty());
    // ReadBack goes through a mapped range, so the capability is switched on again first.
    caps.gles.hasMapBufferRange = 1;
    // The staged write began at offset 4, so the first source byte, 1, lands in byte 4. The
    // dynamic buffer was given bytes + 4, so it starts with 5.
    EXPECT_EQ(ReadBack(fixed, 8)[4], 1);
    EXPECT_EQ(ReadBack(dynamic, 8)[0], 5);

    // Offset 6 plus 4 bytes ends at 10, beyond the 8-byte buffer.
    EXPECT_EQ(device->BeginBufferWrite(fixed, 6, 4), nullptr) << "past the end";
    device->DeleteBuffer(fixed);
    device->DeleteBuffer(dynamic);
}

TEST_F(DeviceBuffersGLESTest, RandomWriteSlots)
{
    ConsoleOutputCapture console;
    // Slots run from 0 to 7: index 8 is refused with a message and leaves no target active, while
    // 7 is accepted below.
    device->SetRandomWriteTargetBuffer(8, ComputeBufferID(3));
    EXPECT_EQ(console.Count("Random write target index out of bounds"), 1);
    EXPECT_FALSE(device->HasActiveRandomWriteTarget());
    device->SetRandomWriteTargetTexture(7, TextureID(20));
    device->SetRandomWriteTargetBuffer(7, ComputeBufferID(3));
    EXPECT_EQ(device->GetRandomWriteHighestIndex(), 7);
    EXPECT_FALSE(device->GetRandomWriteTexture(7).IsValid()) << "a slot holds one kind";
    device->ClearRandomWriteTargets();
    EXPECT_FALSE(device->HasActiveRandomWriteTarget());
}
