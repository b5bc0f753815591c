/*
 * Turns decoded pixel buffers into textures of the selected rendering API and recycles the OpenGL
 * ES ones. A texture name travels in a circle: CVCacheTextureFromImage creates or reuses it,
 * CVCacheTextureRelease parks it in 'released', and CVCacheFlush moves it to 'free' for the next
 * image of the same size. Metal textures skip the circle and are simply released. Textures point
 * back to their cache, so a cache whose owner has let go lives on until its last texture is
 * released.
 */
#include "Classes/Video/VideoTextureCache.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "Classes/RenderingAPI.h"
#include "Classes/ShellAssert.h"
#include "Platform/Metal/MetalDescriptors.h"
#include "Platform/Metal/MetalDevice.h"
#include "Platform/Metal/MetalResources.h"
#include "Runtime/GfxDevice/opengles/ShellSurfacesGLES.h"
#include "Runtime/GfxDevice/opengles/VideoTextureGLES.h"

namespace
{
// Only printed in the log; callers see a failure as a null result.
const int kCVReturnError = -6660;
// Limit on the free list of one cache, counted over all sizes together.
const size_t kMaximumFreeTextures = 4;

struct CachedName
{
    uint32_t name, width, height;
};
} // namespace

// A non-null metalDevice marks a Metal cache, and every function here chooses its path by it. The
// two name lists stay empty in that case.
struct VideoTextureCache
{
    Metal::Device* metalDevice = nullptr; // retained; null for an OpenGL ES cache
    std::vector<CachedName> released; // back from textures, reusable after a flush
    std::vector<CachedName> free;
    int liveTextures = 0;
    bool releasedByOwner = false;
};

// One image as a texture. It holds a reference to the image for its whole life, and counts in its
// cache's liveTextures.
struct VideoCacheTexture
{
    VideoTextureCache* cache;
    VideoPixelBuffer* image;
    uint32_t name, width, height;
    Metal::Texture* metalTexture; // owned; null for an OpenGL ES cache
};

namespace
{
void PrintCreateTextureError()
{
    std::printf("Error at CVOpenGLESTextureCacheCreateTextureFromImage: %d\n", kCVReturnError);
    std::fflush(stdout);
}

// A BGRA texture of the Metal device holding plane 0 of the image.
Metal::Texture* NewMetalTextureFromImage(Metal::Device* device, const VideoPixelBuffer* image, uint32_t width,
                                         uint32_t height)
{
    Metal::TextureDescriptor* descriptor = new Metal::TextureDescriptor();
    descriptor->pixelFormat = Metal::kPixelFormatBGRA8Unorm;
    descriptor->width = width;
    descriptor->height = height;
    // Readable by shaders and a render target (an off-screen target may live
    // in the cache).
    descriptor->usage = Metal::kTextureUsageShaderRead | Metal::kTextureUsageRenderTarget;
    Metal::Texture* texture = device->NewTextureWithDescriptor(descriptor);
    Metal::ReleaseRef(descriptor);
    // A texture whose upload failed is given back here, so the caller gets either a filled texture
    // or null.
    if (texture && !texture->ReplaceRegion(Metal::Region::Make2D(0, 0, width, height), 0, image->data, image->bytesPerRow))
    {
        Metal::ReleaseRef(texture);
        return nullptr;
    }
    return texture;
}

// Deletes the cache once two things hold, in whichever order they come: the owner has released it
// and no texture is live. Called from both release functions.
void DestroyCacheIfDone(VideoTextureCache* cache)
{
    if (!cache->releasedByOwner || cache->liveTextures > 0)
        return;
    if (cache->metalDevice)
        Metal::ReleaseRef(cache->metalDevice);
    else if (GLInterfaceGLES* api = GetRealGLInterfaceGLES())
    {
        for (const CachedName& n : cache->free)
            DeleteVideoTextureGLES(*api, n.name);
        // Names released since the last flush are not yet on the free list, so both lists have to
        // be emptied.
        for (const CachedName& n : cache->released)
            DeleteVideoTextureGLES(*api, n.name);
    }
    delete cache;
}
} // namespace

VideoTextureCache* CVCacheCreate()
{
    const bool metal = Shell::VelmoSelectedRenderingAPI() == apiMetal;
    Metal::Device* device = metal ? Shell::GetMetalDevice() : nullptr;
    // Each API has its own requirement: a Metal device, or the OpenGL ES interface. Without it no
    // cache is made.
    if (metal ? device == nullptr : GetRealGLInterfaceGLES() == nullptr)
    {
        // One wording for both APIs, as the callers' logs expect.
        std::printf("Error at CVOpenGLESTextureCacheCreate: %d\n", kCVReturnError);
        std::fflush(stdout);
        return nullptr;
    }
    VideoTextureCache* cache = new VideoTextureCache;
    cache->metalDevice = Metal::RetainRef(device);
    return cache;
}

void CVCacheRelease(VideoTextureCache* cache)
{
    if (!cache)
        return;
    // Textures still out keep the cache alive; the last CVCacheTextureRelease then deletes it.
    cache->releasedByOwner = true;
    DestroyCacheIfDone(cache);
}

// Names become reusable only here, so while the cache lives a released texture keeps its pixels
// until the flush. With three names free and two released, the first fills the fourth place and
// the second is deleted.
void CVCacheFlush(VideoTextureCache* cache)
{
    // Metal cache textures hold nothing of the cache's once released.
    if (!cache || cache->metalDevice)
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

// Uploads the image, or its first 'width' by 'height' pixels, since a smaller size than the image
// is allowed and a larger or zero one fails. The result must go back through
// CVCacheTextureRelease.
VideoCacheTexture* CVCacheTextureFromImage(VideoTextureCache* cache, VideoPixelBuffer* image, uint32_t width,
                                           uint32_t height)
{
    if (cache && cache->metalDevice && image && width > 0 && height > 0 && width <= image->width && height <= image->height)
    {
        Metal::Texture* texture = NewMetalTextureFromImage(cache->metalDevice, image, width, height);
        if (!texture)
        {
            PrintCreateTextureError();
            return nullptr;
        }
        ++cache->liveTextures;
        return new VideoCacheTexture{cache, VideoPixelBufferRetain(image), 0, width, height, texture};
    }
    GLInterfaceGLES* api = GetRealGLInterfaceGLES();
    if (!cache || cache->metalDevice || !image || !api || width == 0 || height == 0 || width > image->width || height > image->height)
    {
        PrintCreateTextureError();
        return nullptr;
    }
    uint32_t name = 0;
    // Only an exact size match is reused, because the name's storage is updated in place.
    for (size_t i = 0; i < cache->free.size(); ++i)
        if (cache->free[i].width == width && cache->free[i].height == height)
        {
            name = cache->free[i].name;
            cache->free.erase(cache->free.begin() + long(i));
            // If the update fails the name is deleted and set to 0, which sends the code on to
            // create a new texture.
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
        PrintCreateTextureError();
        return nullptr;
    }
    VideoCacheTexture* t = new VideoCacheTexture{cache, VideoPixelBufferRetain(image), name, width, height, nullptr};
    ++cache->liveTextures;
    return t;
}

// Returns the OpenGL ES name to the cache, or drops the Metal texture, then gives up the image.
void CVCacheTextureRelease(VideoCacheTexture* texture)
{
    if (!texture)
        return;
    // Read first, as the cache is still needed after the texture is deleted.
    VideoTextureCache* cache = texture->cache;
    if (texture->metalTexture)
        Metal::ReleaseRef(texture->metalTexture);
    else
        cache->released.push_back({texture->name, texture->width, texture->height});
    VideoPixelBufferRelease(texture->image);
    delete texture;
    // The count drops before the check, and the name is already in 'released', so if this was the
    // last texture the cache deletes that name as well.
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

// The caller receives the buffer's first reference through pixelBufferOut, even when making the
// texture then fails, and must release it. The texture holds its own.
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
    return texture ? texture->metalTexture : nullptr;
}

// One handle type for both APIs: a pointer for Metal, a name for OpenGL ES, 0 for no texture. The
// branch picks the getter whose assertion fits the selected API.
intptr_t CVCacheTextureHandle(VideoCacheTexture* texture)
{
    if (!texture)
        return 0;
    if (Shell::VelmoSelectedRenderingAPI() == apiMetal)
        return reinterpret_cast<intptr_t>(GetMetalTextureFromCVTextureCache(texture));
    return intptr_t(GetGLTextureFromCVTextureCache(texture));
}

// Borrowed: no reference is added, so the image is sure to last only as long as the texture.
VideoPixelBuffer* CVCacheTextureImage(VideoCacheTexture* texture) { return texture ? texture->image : nullptr; }

// Names released but not yet flushed are not counted, and a Metal cache gives 0.
int CVCacheFreeTextureCount(const VideoTextureCache* cache) { return cache ? int(cache->free.size()) : 0; }
