#include "Managed/VelmoEngine/Texture.h"

#include "Managed/VelmoEngine/InternalCalls.h"
#include "Managed/VelmoEngine/PlayerPrefs.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
int32_t Texture::Internal_GetWidth(Texture* texture)
{
    static InternalCall<int32_t (*)(XentraObject*)> s_Call("VelmoEngine.Texture::Internal_GetWidth(VelmoEngine.Texture)");
    return s_Call(texture);
}

int32_t Texture::Internal_GetHeight(Texture* texture)
{
    static InternalCall<int32_t (*)(XentraObject*)> s_Call("VelmoEngine.Texture::Internal_GetHeight(VelmoEngine.Texture)");
    return s_Call(texture);
}

int32_t Texture::get_width() { return Internal_GetWidth(this); }
int32_t Texture::get_height() { return Internal_GetHeight(this); }

namespace
{
[[noreturn]] void RaiseSizeCannotBeSet()
{
    xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().exception,
                                                           "The size of a Texture cannot be set; only a RenderTexture can be resized."));
}
}

void Texture::set_width(int32_t) { RaiseSizeCannotBeSet(); }
void Texture::set_height(int32_t) { RaiseSizeCannotBeSet(); }

int32_t Texture::get_wrapMode()
{
    static InternalCall<int32_t (*)(XentraObject*)> s_Call("VelmoEngine.Texture::get_wrapMode()");
    return s_Call(this);
}

Vector2 Texture::get_texelSize()
{
    static InternalCall<void (*)(XentraObject*, Vector2*)> s_Call("VelmoEngine.Texture::INTERNAL_get_texelSize(VelmoEngine.Vector2&)");
    Vector2 value = {};
    s_Call(this, &value);
    return value;
}

void Texture2D::Internal_Create(Texture2D* mono, int32_t width, int32_t height, int32_t format, bool mipmap, bool linear, void* nativeTex)
{
    static InternalCall<void (*)(XentraObject*, int32_t, int32_t, int32_t, bool, bool, void*)> s_Call(
        "VelmoEngine.Texture2D::Internal_Create(VelmoEngine.Texture2D,System.Int32,System.Int32,VelmoEngine.TextureFormat,"
        "System.Boolean,System.Boolean,System.IntPtr)");
    s_Call(mono, width, height, format, mipmap, linear, nativeTex);
}

// RGBA32 with mipmaps, in gamma space.
void Texture2D::CtorWithSize(int32_t width, int32_t height) { Internal_Create(this, width, height, 4, true, false, nullptr); }

Texture2D* Texture2D::get_whiteTexture()
{
    static InternalCall<Texture2D* (*)()> s_Call("VelmoEngine.Texture2D::get_whiteTexture()");
    return s_Call();
}

Color Texture2D::GetPixelBilinear(float u, float v)
{
    static InternalCall<void (*)(XentraObject*, float, float, Color*)> s_Call(
        "VelmoEngine.Texture2D::INTERNAL_CALL_GetPixelBilinear(VelmoEngine.Texture2D,System.Single,System.Single,VelmoEngine.Color&)");
    Color value = {};
    s_Call(this, u, v, &value);
    return value;
}

XentraArrayRef<Color> Texture2D::GetPixelsRect(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t miplevel)
{
    static InternalCall<XentraArray* (*)(XentraObject*, int32_t, int32_t, int32_t, int32_t, int32_t)> s_Call(
        "VelmoEngine.Texture2D::GetPixels(System.Int32,System.Int32,System.Int32,System.Int32,System.Int32)");
    return XentraArrayRef<Color>{s_Call(this, x, y, blockWidth, blockHeight, miplevel)};
}

bool Texture2D::GetPixelsInto(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t miplevel, XentraArrayRef<Color> into)
{
    static InternalCall<bool (*)(XentraObject*, int32_t, int32_t, int32_t, int32_t, int32_t, XentraArray*)> s_Call(
        "VelmoEngine.Texture2D::Internal_GetPixelsIntoArray(System.Int32,System.Int32,System.Int32,System.Int32,System.Int32,"
        "VelmoEngine.Color[])");
    return s_Call(this, x, y, blockWidth, blockHeight, miplevel, into.Get());
}

XentraArrayRef<Color> Texture2D::GetPixelsOfMip(int32_t miplevel)
{
    // The shift count is taken modulo 32, as the managed shift does.
    const int32_t shift = miplevel & 31;
    int32_t w = get_width() >> shift;
    int32_t h = get_height() >> shift;
    if (w < 1)
        w = 1;
    if (h < 1)
        h = 1;
    return GetPixelsRect(0, 0, w, h, miplevel);
}

void RenderTexture::Internal_CreateRenderTexture(RenderTexture* rt)
{
    static InternalCall<void (*)(XentraObject*)> s_Call("VelmoEngine.RenderTexture::Internal_CreateRenderTexture(VelmoEngine.RenderTexture)");
    s_Call(rt);
}

void RenderTexture::Internal_SetSRGBReadWrite(RenderTexture* rt, bool sRGB)
{
    static InternalCall<void (*)(XentraObject*, bool)> s_Call(
        "VelmoEngine.RenderTexture::Internal_SetSRGBReadWrite(VelmoEngine.RenderTexture,System.Boolean)");
    s_Call(rt, sRGB);
}

int32_t RenderTexture::get_width()
{
    static InternalCall<int32_t (*)(XentraObject*)> s_Call("VelmoEngine.RenderTexture::Internal_GetWidth(VelmoEngine.RenderTexture)");
    return s_Call(this);
}

int32_t RenderTexture::get_height()
{
    static InternalCall<int32_t (*)(XentraObject*)> s_Call("VelmoEngine.RenderTexture::Internal_GetHeight(VelmoEngine.RenderTexture)");
    return s_Call(this);
}

void RenderTexture::set_width(int32_t value)
{
    static InternalCall<void (*)(XentraObject*, int32_t)> s_Call(
        "VelmoEngine.RenderTexture::Internal_SetWidth(VelmoEngine.RenderTexture,System.Int32)");
    s_Call(this, value);
}

void RenderTexture::set_height(int32_t value)
{
    static InternalCall<void (*)(XentraObject*, int32_t)> s_Call(
        "VelmoEngine.RenderTexture::Internal_SetHeight(VelmoEngine.RenderTexture,System.Int32)");
    s_Call(this, value);
}

void RenderTexture::set_depth(int32_t value)
{
    static InternalCall<void (*)(XentraObject*, int32_t)> s_Call("VelmoEngine.RenderTexture::set_depth(System.Int32)");
    s_Call(this, value);
}

void RenderTexture::set_format(int32_t value)
{
    static InternalCall<void (*)(XentraObject*, int32_t)> s_Call("VelmoEngine.RenderTexture::set_format(VelmoEngine.RenderTextureFormat)");
    s_Call(this, value);
}

void RenderTexture::CtorFull(int32_t width, int32_t height, int32_t depth, int32_t format, int32_t readWrite)
{
    Internal_CreateRenderTexture(this);
    set_width(width);
    set_height(height);
    set_depth(depth);
    set_format(format);
    // 0 follows the active colour space (1: linear), 1 is linear, 2 sRGB.
    const bool sRGB = readWrite == 0 ? QualitySettings::get_activeColorSpace() == 1 : readWrite == 2;
    Internal_SetSRGBReadWrite(this, sRGB);
}

void RegisterTextureClasses(XentraImage* image)
{
    const char ns[] = "VelmoEngine";
    const uint16_t ctor = kXentraMethodPublic | kXentraMethodSpecialName;
    const uint16_t priv = kXentraMethodPrivate;
    const uint16_t virt = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<Texture, Object>(image, ns, "Texture")
        .Method(".ctor", &Texture::Ctor, ctor)
        .Method("get_width", &Texture::get_width, virt)
        .Method("set_width", &Texture::set_width, virt)
        .Method("get_height", &Texture::get_height, virt)
        .Method("set_height", &Texture::set_height, virt)
        .Method("get_wrapMode", &Texture::get_wrapMode)
        .Method("get_texelSize", &Texture::get_texelSize)
        .Method("Internal_GetWidth", &Texture::Internal_GetWidth, priv)
        .Method("Internal_GetHeight", &Texture::Internal_GetHeight, priv);
    XentraClassBuilder<Texture2D, Texture>(image, ns, "Texture2D", kXentraTypeAttrPublic | kXentraTypeAttrSealed)
        .Method(".ctor", &Texture2D::CtorWithSize, ctor)
        .Method("get_whiteTexture", &Texture2D::get_whiteTexture)
        .Method("GetPixelBilinear", &Texture2D::GetPixelBilinear)
        .Method("GetPixels", &Texture2D::GetPixels)
        .Method("GetPixels", &Texture2D::GetPixelsOfMip)
        .Method("GetPixels", &Texture2D::GetPixelsRect)
        .Method("Internal_Create", &Texture2D::Internal_Create, priv);
    XentraClassBuilder<RenderTexture, Texture>(image, ns, "RenderTexture")
        .Method(".ctor", &RenderTexture::CtorDefault, kXentraMethodSpecialName)
        .Method(".ctor", &RenderTexture::CtorFull, ctor)
        .Method("get_width", &RenderTexture::get_width, virt)
        .Method("set_width", &RenderTexture::set_width, virt)
        .Method("get_height", &RenderTexture::get_height, virt)
        .Method("set_height", &RenderTexture::set_height, virt)
        .Method("set_depth", &RenderTexture::set_depth)
        .Method("set_format", &RenderTexture::set_format)
        .Method("Internal_CreateRenderTexture", &RenderTexture::Internal_CreateRenderTexture, priv)
        .Method("Internal_SetSRGBReadWrite", &RenderTexture::Internal_SetSRGBReadWrite, priv);
}
} // namespace VelmoEngine
