/*
 * Creates an empty, zero-filled texture for one GI texture type. GetTypeInfo maps the type to
 * format, colour space, filtering and name suffix, and BuildSystemTexture applies these, clears
 * the texels and uploads them. The result is null when the object or its storage cannot be made;
 * otherwise no reference is kept here, so the texture is left to the caller.
 */
#include "Runtime/GI/Enlighten/GISystemTexture.h"

#include <algorithm>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
struct TypeInfo
{
    const char* suffix;
    int format;
    int colorSpace;
    bool pointFilter;
    // Passed to SetUsageMode; types that leave it out of their initialiser get 0.
    int lightmapFormat = 0;
};

TypeInfo GetTypeInfo(int32_t type)
{
    switch (type)
    {
        case kGITextureCharting: return {" Charting", kTexFormatRGBA32, 1, true};
        case kGITextureAlbedo: return {" Albedo", kTexFormatRGBA32, 1, true};
        case kGITextureEmissive: return {" Emissive fp16", kTexFormatRGBAHalf, 0, true};
        case kGITextureIrradiance:
            // The encoding decides format and usage mode together, and TypeProperties in the
            // preview drawing picks its decode values by the same test. Change them as a set.
            return IsRealtimeGIOutputRGB9e5() ? TypeInfo{" Irradiance RGB9e5", kTexFormatRGB9e5Float, 0, false}
                                              : TypeInfo{" Irradiance RGBM", kTexFormatRGBA32, 0, false, 9};
        case kGITextureDirectionality: return {" Realtime Directionality", kTexFormatRGBA32, 0, false};
        case kGITextureBaked: return {" Baked", kTexFormatRGBA32, 1, false, 2};
        case kGITextureBakedDirectional: return {" Baked Dir", kTexFormatRGBA32, 1, false};
        case kGITextureInputWorkspace: return {" Input Workspace", kTexFormatRGBA32, 1, true};
        case kGITextureBakedAlbedo: return {" Baked Albedo", kTexFormatARGB32, 1, true};
        case kGITextureBakedEmissive: return {" Baked Emissive fp16", kTexFormatRGBAHalf, 0, true};
        case kGITextureBakedCharting: return {" Baked Charting", kTexFormatRGBA32, 1, true};
        case kGITextureBakedTexelValidity: return {" Baked Texel Validity", kTexFormatRGBA32, 1, true};
        default:
            // An unknown type is logged but still gets a plain RGBA32 texture, not null.
            ErrorString("Explicitly handle all the GI texture types in BuildSystemTexture.");
            return {"", kTexFormatRGBA32, 1, false};
    }
}
}

Texture2D* BuildSystemTexture(int32_t width, int32_t height, int32_t type)
{
    const TypeInfo info = GetTypeInfo(type);
    Texture2D* texture = CreateTexture2DObject(4, kMemBaseObject);
    if (texture == nullptr)
        return nullptr;
    texture->SetHideFlags(61);
    if (!texture->InitTexture(width, height, info.format, 0, 1, -1, 0))
    {
        // The object already exists at this point, so a failed init must destroy it before
        // returning.
        DestroyObject(texture);
        return nullptr;
    }
    // The suffix brings its own leading space, as in "Velmo GI (64x32) Charting".
    texture->SetName(FormatString("Velmo GI (%dx%d)%s", width, height, info.suffix).c_str());
    texture->SetUsageMode(info.lightmapFormat);
    texture->SetWrapMode(1);
    texture->SetStoredColorSpaceNoApply(info.colorSpace);
    texture->UnshareTextureData();
    // The max keeps a negative size from turning into a huge size_t.
    const std::vector<uint8_t> zeros(static_cast<size_t>(std::max(0, texture->GetCompleteImageSize())), 0);
    texture->AssignImageData(zeros.data(), zeros.size());
    if (info.pointFilter)
        texture->GetSettings().m_FilterMode = 0;
    // Uploads last, after the texels and the filter mode have been set.
    texture->UpdateImageDataKeepMips();
    return texture;
}
