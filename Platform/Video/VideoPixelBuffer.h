#pragma once
// A reference-counted 32-bit BGRA pixel buffer: what the decoder hands out
// per frame and what the texture cache uploads. Rows are bytesPerRow apart.
#include <atomic>
#include <cstdint>

struct VideoPixelBuffer
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bytesPerRow = 0;
    double presentationTime = 0.0; // seconds of media time
    uint8_t* data = nullptr;
    std::atomic<int32_t> refCount{1};
};

// A new buffer (count 1) with rows aligned to 64 bytes; null on a zero or
// too large size.
VideoPixelBuffer* VideoPixelBufferCreate(uint32_t width, uint32_t height);
VideoPixelBuffer* VideoPixelBufferRetain(VideoPixelBuffer* buffer);
// Frees the buffer when the last reference goes (its pixel memory is kept
// for a few later buffers of the same size). Null is ignored.
void VideoPixelBufferRelease(VideoPixelBuffer* buffer);
