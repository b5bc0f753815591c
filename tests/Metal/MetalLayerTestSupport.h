/*
 * Gives each test a fresh device and queue, and helpers that create textures, submit work and read
 * texels back. A test encodes into a command buffer from the queue, hands it to Run, and calls
 * Read once Run has returned, since only then is the work complete. Whatever a test creates it
 * must release itself, because TearDown compares the live-object count with the one SetUp took.
 */
#pragma once
// A device, a queue and small helpers for the layer's tests. Every test runs
// inside an autorelease pool and checks that it leaves no live objects.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Platform/Metal/MetalCommandBuffer.h"
#include "Platform/Metal/MetalDevice.h"
#include "Platform/Metal/MetalLayer.h"

class MetalLayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Counted before the pool and device exist, so they must be gone again too.
        m_LiveBefore = Metal::GetLiveObjectCount();
        Metal::PushAutoreleasePool();
        Metal::ResetValidationErrors();
        device = new Metal::Device(Metal::DeviceConfig());
        queue = device->NewCommandQueue();
    }
    void TearDown() override
    {
        // Pending work ends first; the pool is drained before the count, as autoreleased objects
        // live until then.
        device->WaitIdle();
        Metal::ReleaseRef(queue);
        Metal::ReleaseRef(device);
        Metal::PopAutoreleasePool();
        EXPECT_EQ(Metal::GetLiveObjectCount(), m_LiveBefore) << "the test leaked layer objects";
    }

    Metal::Texture* NewTexture(Metal::PixelFormat format, uint32_t w, uint32_t h, uint32_t levels = 1,
                               uint32_t samples = 1, Metal::StorageMode storage = Metal::kStorageModeShared)
    {
        Metal::TextureDescriptor* d = Metal::TextureDescriptor::Texture2DDescriptor(format, w, h, false);
        d->mipmapLevelCount = levels;
        d->sampleCount = samples;
        d->textureType = samples > 1 ? Metal::kTextureType2DMultisample : Metal::kTextureType2D;
        d->storageMode = storage;
        d->usage = Metal::kTextureUsageRenderTarget | Metal::kTextureUsageShaderRead;
        // Memoryless contents cannot be sampled later, so shader reads are dropped.
        if (storage == Metal::kStorageModeMemoryless)
            d->usage = Metal::kTextureUsageRenderTarget;
        return device->NewTextureWithDescriptor(d);
    }

    template <class T = uint8_t>
    std::vector<T> Read(Metal::Texture* t, uint32_t level = 0)
    {
        const Metal::PixelFormatInfo* info = Metal::GetPixelFormatInfo(t->GetPixelFormat());
        // Each level halves the size but stops at 1: a width of 5 gives 5, 2, 1, 1.
        uint32_t w = std::max(1u, t->GetWidth() >> level), h = std::max(1u, t->GetHeight() >> level);
        size_t row = Metal::RowBytes(*info, w);
        std::vector<T> out(row * Metal::BlockRows(*info, h) / sizeof(T));
        EXPECT_TRUE(t->GetBytes(out.data(), row, Metal::Region::Make2D(0, 0, w, h), level));
        return out;
    }

    // Commits and waits.
    void Run(Metal::CommandBuffer* cb)
    {
        cb->Commit();
        cb->WaitUntilCompleted();
    }

    Metal::Device* device = nullptr;
    Metal::CommandQueue* queue = nullptr;

private:
    int64_t m_LiveBefore = 0;
};
