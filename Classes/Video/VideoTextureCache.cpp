#include "Classes/Video/VideoTextureCache.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "Classes/RenderingAPI.h"
#include "Classes/ShellAssert.h"
#include "Runtime/GfxDevice/opengles/ShellSurfacesGLES.h"
#include "Runtime/GfxDevice/opengles/VideoTextureGLES.h"

namespace
{
const int kCVReturnError = -6660;
const size_t kMaximumFreeTextures = 4;

struct CachedName
{
    uint32_t name, width, height;
};
} // namespace

struct VideoTextureCache
{
    std::vector<CachedName> released; // back from textures, reusable after a flush
    std::vector<CachedName> free;
    int liveTextures = 0;
    bool releasedByOwner = false;
};

struct VideoCacheTexture
{
    VideoTextureCache* cache;
    VideoPixelBuffer* image;
    uint32_t name, width, height;
};

namespace
{
void DestroyCacheIfDone(VideoTextureCache* cache)
{
    if (!cache->releasedByOwner || cache->liveTextures > 0)
        return;
    if (GLInterfaceGLES* api = GetRealGLInterfaceGLES())
    {
        for (const CachedName& n : cache->free)
            DeleteVideoTextureGLES(*api, n.name);
        for (const CachedName& n : cache->released)
            DeleteVideoTextureGLES(*api, n.name);
    }
    delete cache;
}
} // namespace

VideoTextureCache* CVCacheCreate()
{
    const bool metal = Shell::VelmoSelectedRenderingAPI() == apiMetal;
    if (metal || GetRealGLInterfaceGLES() == nullptr)
    {
        // One wording for both APIs, as the callers' logs expect.
        std::printf("Error at CVOpenGLESTextureCacheCreate: %d\n", kCVReturnError);
        std::fflush(stdout);
        return nullptr;
    }
    return new VideoTextureCache;
}

void CVCacheRelease(VideoTextureCache* cache)
{
    if (!cache)
        return;
    cache->releasedByOwner = true;
    DestroyCacheIfDone(cache);
}

void CVCacheFlush(VideoTextureCache* cache)
{
    if (!cache)
        return;
    GLInterfaceGLES* api = GetRealGLInterfaceGLES();
    for (const CachedName& n : cache->released)
    {
        if (cache->free.size() < kMaximumFreeTextures)
            cache->free.push_back(n);
        else if (api)
            DeleteVideoTextureGLES(*api, n.name);
    }
    cache->released.clear();
}

VideoCacheTexture* CVCacheTextureFromImage(VideoTextureCache* cache, VideoPixelBuffer* image, uint32_t width,
                                           uint32_t height)
{
    GLInterfaceGLES* api = GetRealGLInterfaceGLES();
    if (!cache || !image || !api || width == 0 || height == 0 || width > image->width || height > image->height)
    {
        std::printf("Error at CVOpenGLESTextureCacheCreateTextureFromImage: %d\n", kCVReturnError);
        std::fflush(stdout);
        return nullptr;
    }
    uint32_t name = 0;
    for (size_t i = 0; i < cache->free.size(); ++i)
        if (cache->free[i].width == width && cache->free[i].height == height)
        {
            name = cache->free[i].name;
            cache->free.erase(cache->free.begin() + long(i));
            if (!UpdateVideoTextureGLES(*api, name, width, height, image->data, image->bytesPerRow))
            {
                DeleteVideoTextureGLES(*api, name);
                name = 0;
            }
            break;
        }
    if (name == 0)
        name = CreateVideoTextureGLES(*api, width, height, image->data, image->bytesPerRow);
    if (name == 0)
    {
        std::printf("Error at CVOpenGLESTextureCacheCreateTextureFromImage: %d\n", kCVReturnError);
        std::fflush(stdout);
        return nullptr;
    }
    VideoCacheTexture* t = new VideoCacheTexture{cache, VideoPixelBufferRetain(image), name, width, height};
    ++cache->liveTextures;
    return t;
}

void CVCacheTextureRelease(VideoCacheTexture* texture)
{
    if (!texture)
        return;
    VideoTextureCache* cache = texture->cache;
    cache->released.push_back({texture->name, texture->width, texture->height});
    VideoPixelBufferRelease(texture->image);
    delete texture;
    --cache->liveTextures;
    DestroyCacheIfDone(cache);
}

VideoPixelBuffer* CVCacheMakePixelBuffer(uint32_t width, uint32_t height)
{
    VideoPixelBuffer* b = VideoPixelBufferCreate(width, height);
    if (b)
        for (uint32_t y = 0; y < height; ++y)
            std::fill(b->data + size_t(y) * b->bytesPerRow, b->data + size_t(y) * b->bytesPerRow + width * 4, uint8_t(0));
    return b;
}

VideoCacheTexture* CVCacheMakeTargetTexture(VideoTextureCache* cache, uint32_t width, uint32_t height,
                                            VideoPixelBuffer** pixelBufferOut)
{
    VideoPixelBuffer* buffer = CVCacheMakePixelBuffer(width, height);
    if (pixelBufferOut)
        *pixelBufferOut = buffer;
    return buffer ? CVCacheTextureFromImage(cache, buffer, width, height) : nullptr;
}

uint32_t GetGLTextureFromCVTextureCache(VideoCacheTexture* texture)
{
    ShellAssert(Shell::VelmoSelectedRenderingAPI() != apiMetal, "VelmoSelectedRenderingAPI() != apiMetal");
    return texture ? texture->name : 0;
}

void* GetMetalTextureFromCVTextureCache(VideoCacheTexture* texture)
{
    ShellAssert(Shell::VelmoSelectedRenderingAPI() == apiMetal, "VelmoSelectedRenderingAPI() == apiMetal");
    return nullptr; // no Metal cache textures exist on this platform
}

intptr_t CVCacheTextureHandle(VideoCacheTexture* texture)
{
    if (!texture)
        return 0;
    if (Shell::VelmoSelectedRenderingAPI() == apiMetal)
        return reinterpret_cast<intptr_t>(GetMetalTextureFromCVTextureCache(texture));
    return intptr_t(GetGLTextureFromCVTextureCache(texture));
}

VideoPixelBuffer* CVCacheTextureImage(VideoCacheTexture* texture) { return texture ? texture->image : nullptr; }

int CVCacheFreeTextureCount(const VideoTextureCache* cache) { return cache ? int(cache->free.size()) : 0; }
