#pragma once
// VelmoEngine.Texture and its script-made kinds: Texture2D (created from
// scripts, the engine's white texture, pixel reads) and RenderTexture
// (render targets with size, depth, format and colour-space mode). The
// engine's texture objects hold all data; this side adds the constructors'
// defaults, the mip-size arithmetic of GetPixels and the colour-space rule
// of a new render texture.

#include <cstdint>

#include "Managed/VelmoEngine/Object.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraRegistration.h"

class XentraImage;

namespace VelmoEngine
{
class Texture : public Object
{
public:
    void Ctor() {}
    virtual int32_t get_width();
    virtual void set_width(int32_t value);
    virtual int32_t get_height();
    virtual void set_height(int32_t value);
    int32_t get_wrapMode();
    Vector2 get_texelSize();

    static int32_t Internal_GetWidth(Texture* texture);
    static int32_t Internal_GetHeight(Texture* texture);
};

class Texture2D : public Texture
{
public:
    void CtorWithSize(int32_t width, int32_t height);
    static Texture2D* get_whiteTexture();
    Color GetPixelBilinear(float u, float v);
    XentraArrayRef<Color> GetPixels() { return GetPixelsOfMip(0); }
    XentraArrayRef<Color> GetPixelsOfMip(int32_t miplevel);
    XentraArrayRef<Color> GetPixelsRect(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t miplevel);
    // The block's pixels, as GetPixelsRect reads them, into an array kept by
    // the caller; false, with nothing written, when the array is too short.
    bool GetPixelsInto(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t miplevel, XentraArrayRef<Color> into);

    static void Internal_Create(Texture2D* mono, int32_t width, int32_t height, int32_t format, bool mipmap, bool linear, void* nativeTex);
};

class RenderTexture : public Texture
{
public:
    void CtorDefault() {}
    void CtorFull(int32_t width, int32_t height, int32_t depth, int32_t format, int32_t readWrite);
    int32_t get_width() override;
    void set_width(int32_t value) override;
    int32_t get_height() override;
    void set_height(int32_t value) override;
    void set_depth(int32_t value);
    void set_format(int32_t value);

    static void Internal_CreateRenderTexture(RenderTexture* rt);
    static void Internal_SetSRGBReadWrite(RenderTexture* rt, bool sRGB);
};

void RegisterTextureClasses(XentraImage* image);
} // namespace VelmoEngine
