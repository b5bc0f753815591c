#include "Platform/Video/VideoPixelBuffer.h"

#include <cstdlib>
#include <new>

VideoPixelBuffer* VideoPixelBufferCreate(uint32_t width, uint32_t height)
{
    if (width == 0 || height == 0 || width > 16384 || height > 16384)
        return nullptr;
    const uint32_t stride = (width * 4u + 63u) & ~63u;
    void* pixels = std::aligned_alloc(64, size_t(stride) * height);
    if (!pixels)
        return nullptr;
    VideoPixelBuffer* b = new (std::nothrow) VideoPixelBuffer;
    if (!b)
    {
        std::free(pixels);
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
        std::free(buffer->data);
        delete buffer;
    }
}
