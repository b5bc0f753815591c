#pragma once
// The video texture cache: BGRA pixel buffers turned into textures of the
// rendering API chosen at launch. Under OpenGL ES a cache texture is a GL
// texture filled from the buffer's pixels; released textures go back to the
// cache and are reused for frames of the same size after a flush. Under Metal
// it is a BGRA texture of the launch device filled from the buffer, freed when
// released. All calls come from
// the thread that renders. What a create function returns the caller
// releases (CVCacheRelease, CVCacheTextureRelease, VideoPixelBufferRelease).
#include <cstdint>

#include "Platform/Video/VideoPixelBuffer.h"

struct VideoTextureCache;
struct VideoCacheTexture;

VideoTextureCache* CVCacheCreate();
void CVCacheRelease(VideoTextureCache* cache);
void CVCacheFlush(VideoTextureCache* cache);
VideoCacheTexture* CVCacheTextureFromImage(VideoTextureCache* cache, VideoPixelBuffer* image, uint32_t width,
                                           uint32_t height);
void CVCacheTextureRelease(VideoCacheTexture* texture);
VideoPixelBuffer* CVCacheMakePixelBuffer(uint32_t width, uint32_t height);
VideoCacheTexture* CVCacheMakeTargetTexture(VideoTextureCache* cache, uint32_t width, uint32_t height,
                                            VideoPixelBuffer** pixelBufferOut);
uint32_t GetGLTextureFromCVTextureCache(VideoCacheTexture* texture);
void* GetMetalTextureFromCVTextureCache(VideoCacheTexture* texture);
intptr_t CVCacheTextureHandle(VideoCacheTexture* texture);
// The pixel buffer a cache texture was made from (not retained).
VideoPixelBuffer* CVCacheTextureImage(VideoCacheTexture* texture);
// GL names waiting in the cache for reuse (inspection).
int CVCacheFreeTextureCount(const VideoTextureCache* cache);
