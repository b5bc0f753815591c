#pragma once
// Shared pieces of the texture tests: a device that records what textures
// send it, and a fixture that starts the object model with the texture
// classes over that device.

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "tests/GfxDevice/TestGfxDevice.h"

struct RecordedSampler
{
    TextureID id;
    int dimension;
    GfxTextureSamplerSettings settings;
};

struct RecordedUpload
{
    TextureID id;
    int width, height, mipCount;
    GraphicsFormat format;
    uint32_t flags;
    std::vector<uint8_t> bytes;
};

struct RecordedCopy
{
    TextureID source, destination;
    int srcElement, srcMip, dstElement, dstMip;
};

class RecordingTextureDevice : public TestGfxDevice
{
public:
    void CopyTexture(TextureID source, TextureID destination) override { copies.push_back({source, destination, 0, 0, 0, 0}); }
    void CopyTextureRegionToTexture(TextureID source, int srcElement, int srcMip, int, int, int, int,
                                    TextureID destination, int dstElement, int dstMip, int, int) override
    {
        regionCopies.push_back({source, destination, srcElement, srcMip, dstElement, dstMip});
    }
    void CopyTextureRegion(TextureID source, int srcElement, int srcMip, TextureID destination, int dstElement,
                           int dstMip) override
    {
        elementCopies.push_back({source, destination, srcElement, srcMip, dstElement, dstMip});
    }
    void SetTextureParams(TextureID id, TextureDimension dimension, const GfxTextureSamplerSettings& settings) override
    {
        samplers.push_back({id, dimension, settings});
    }
    void UploadTexture2D(TextureID id, TextureDimension, const uint8_t* data, int size, int width, int height,
                         GraphicsFormat format, int mipCount, uint32_t flags, int) override
    {
        uploads.push_back({id, width, height, mipCount, format, flags,
                           std::vector<uint8_t>(data, data ? data + size : data)});
    }
    void DeleteTexture(TextureID id) override { deleted.push_back(id); }
    bool ReadbackImage(ImageReference&, int left, int bottom, int width, int height, int, int) override
    {
        readbacks.push_back({left, bottom, width, height});
        return true;
    }
    void SetColorSurfaceOption(RenderSurfaceBase* surface, bool option) override
    {
        surfaceHints.push_back({surface, 'c', option, 0, 0, false, 0.0f});
    }
    void SetDepthSurfaceOption(RenderSurfaceBase* surface, bool option) override
    {
        surfaceHints.push_back({surface, 'd', option, 0, 0, false, 0.0f});
    }
    void SetColorSurfaceParams(RenderSurfaceBase* surface, int a, int b, bool c, float d) override
    {
        surfaceHints.push_back({surface, 'C', 0, a, b, c, d});
    }
    void SetDepthSurfaceParams(RenderSurfaceBase* surface, int selector, int a, int b, bool c, float d) override
    {
        surfaceHints.push_back({surface, 'D', selector, a, b, c, d});
    }
    const RecordedSampler& LastSampler() const { return samplers.back(); }

    // Surface hints: 'c'/'d' colour/depth option (value = the flag),
    // 'C'/'D' colour/depth parameters (value = the depth selector).
    struct SurfaceHint
    {
        RenderSurfaceBase* surface;
        char kind;
        int value, a, b;
        bool c;
        float d;
    };
    std::vector<SurfaceHint> surfaceHints;

    std::vector<RecordedSampler> samplers;
    std::vector<RecordedUpload> uploads;
    std::vector<TextureID> deleted;
    std::vector<RecordedCopy> copies, regionCopies, elementCopies;
    struct Readback { int left, bottom, width, height; };
    std::vector<Readback> readbacks;
};

class TextureTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    RecordingTextureDevice* device = nullptr;
    GraphicsCaps savedCaps;
};

// A new object of class T with a runtime instance id, reset.
template<class T>
T* NewObject()
{
    T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    object->Reset();
    return object;
}
