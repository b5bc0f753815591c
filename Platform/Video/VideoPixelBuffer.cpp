#include "Platform/Video/VideoPixelBuffer.h"

#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace
{
// Pixel memory of released buffers, kept for the next frames of the same
// size: a playing clip asks for one buffer per frame, and fresh memory of a
// frame's size costs a mapping and its page faults every time.
const size_t kPooledBuffers = 8;
// Larger frames are freed at once: the pool never holds more than this.
const size_t kPooledBytes = size_t(128) << 20;

struct PooledPixels
{
    size_t size;
    void* pixels;
};

std::mutex& PoolMutex()
{
    static std::mutex* m = new std::mutex;
    return *m;
}

std::vector<PooledPixels>& Pool()
{
    static std::vector<PooledPixels>* pool = new std::vector<PooledPixels>;
    return *pool;
}

void* TakePixels(size_t size)
{
    {
        std::lock_guard<std::mutex> lock(PoolMutex());
        std::vector<PooledPixels>& pool = Pool();
        for (size_t i = pool.size(); i-- > 0;)
            if (pool[i].size == size)
            {
                void* pixels = pool[i].pixels;
                pool.erase(pool.begin() + std::ptrdiff_t(i));
                return pixels;
            }
    }
    return std::aligned_alloc(64, size);
}

void GivePixels(size_t size, void* pixels)
{
    void* dropped = pixels;
    if (size * kPooledBuffers <= kPooledBytes)
    {
        std::lock_guard<std::mutex> lock(PoolMutex());
        std::vector<PooledPixels>& pool = Pool();
        if (pool.size() < kPooledBuffers)
        {
            pool.push_back({size, pixels});
            dropped = nullptr;
        }
        else if (pool.front().size != size)
        {
            // A new size replaces the oldest entry.
            dropped = pool.front().pixels;
            pool.erase(pool.begin());
            pool.push_back({size, pixels});
        }
    }
    std::free(dropped);
}
} // namespace

VideoPixelBuffer* VideoPixelBufferCreate(uint32_t width, uint32_t height)
{
    if (width == 0 || height == 0 || width > 16384 || height > 16384)
        return nullptr;
    const uint32_t stride = (width * 4u + 63u) & ~63u;
    void* pixels = TakePixels(size_t(stride) * height);
    if (!pixels)
        return nullptr;
    VideoPixelBuffer* b = new (std::nothrow) VideoPixelBuffer;
    if (!b)
    {
        GivePixels(size_t(stride) * height, pixels);
        return nullptr;
    }
    b->width = width;
    b->height = height;
    b->bytesPerRow = stride;
    b->data = static_cast<uint8_t*>(pixels);
    return b;
}

VideoPixelBuffer* VideoPixelBufferRetain(VideoPixelBuffer* buffer)
{
    if (buffer)
        buffer->refCount.fetch_add(1, std::memory_order_relaxed);
    return buffer;
}

void VideoPixelBufferRelease(VideoPixelBuffer* buffer)
{
    if (!buffer)
        return;
    if (buffer->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        GivePixels(size_t(buffer->bytesPerRow) * buffer->height, buffer->data);
        delete buffer;
    }
}
