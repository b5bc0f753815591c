// The bound functions of VelmoEngine.Texture, Texture2D and RenderTexture.

#include <cstdint>

#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Mono/Bindings/BindingConventions.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/ScriptingEngineExceptions.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Mono/ScriptingApiRendering/RenderingBindingTable.h"

namespace
{
// Objects made for scripts wake as instantiated from code.
const AwakeFromLoadMode kCreatedFromCode = static_cast<AwakeFromLoadMode>(4);

// The result is dereferenced at once, so this relies on the conversion raising for a wrapper
// without a native object. The callers in turn use the reference with no null check of their own.
template<class T>
T& UnwrapTextureObject(ScriptingObjectPtr wrapper)
{
    return *ManagedWrapperToNativeOrThrow<T>(wrapper);
}

int32_t Texture_Internal_GetWidth(ScriptingObjectPtr texture) { return UnwrapTextureObject<Texture>(texture).GetWidth(); }
int32_t Texture_Internal_GetHeight(ScriptingObjectPtr texture) { return UnwrapTextureObject<Texture>(texture).GetHeight(); }
int32_t Texture_get_wrapMode(ScriptingObjectPtr self) { return UnwrapTextureObject<Texture>(self).GetWrapMode(); }

// Writes two floats, so out must point at room for both.
void Texture_INTERNAL_get_texelSize(ScriptingObjectPtr self, float* out) { UnwrapTextureObject<Texture>(self).GetTexelSize(out[0], out[1]); }

// Builds the native texture behind a managed object that already exists. The wrapper is attached
// only once InitTexture has succeeded, so a failed creation never links mono to a texture that is
// about to be destroyed.
void Texture2D_Internal_Create(ScriptingObjectPtr mono, int32_t width, int32_t height, int32_t format, bool mipmap, bool linear,
                               intptr_t nativeTexture)
{
    if (mono == nullptr)
        RaiseNullReferenceException("%s", ""); // an exception without a message
    Texture2D* texture =
        static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (texture == nullptr)
        RaiseVelmoException("Failed to create texture because of invalid parameters.");
    texture->Reset();
    // The two flags are independent: mipmaps with a nonzero native handle set both, while no
    // mipmaps and a zero handle give 0. The handle itself is also passed on to InitTexture.
    const uint32_t flags = (mipmap ? kTextureInitMipMaps : 0u) | (nativeTexture ? kTextureInitNative : 0u);
    if (!texture->InitTexture(width, height, format, flags, 1, -1, nativeTexture))
    {
        // The half-made object has to go before the raise, because the code relies on control not
        // coming back from it.
        DestroyObject(texture);
        RaiseVelmoException("Failed to create texture because of invalid parameters.");
    }
    // The stored value is the inverse of the argument: linear true stores 0, linear false stores
    // 1.
    texture->SetStoredColorSpace(linear ? 0 : 1);
    AttachManagedWrapper(mono, *texture);
    // Comes last, so the texture wakes with its storage, colour space and wrapper already in
    // place.
    texture->AwakeAfterLoad(kCreatedFromCode);
}

ScriptingObjectPtr Texture2D_get_whiteTexture() { return GetOrCreateManagedWrapper(GetBuiltinWhiteTexture()); }

// The common gate of the pixel readers below. They call it before anything else, so an unreadable
// texture raises even when the requested block is empty, negative or too large.
Texture2D& ReadableTexture(ScriptingObjectPtr self)
{
    Texture2D& texture = UnwrapTextureObject<Texture2D>(self);
    if (!texture.IsReadable())
        RaiseVelmoException("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can make the "
                            "texture readable in the Texture Import Settings.",
                            texture.GetName());
    return texture;
}

// The colour goes out through the pointer. When the texture is missing or unreadable the raise
// comes first and out is left as it was.
void Texture2D_GetPixelBilinear(ScriptingObjectPtr self, float u, float v, ColorRGBAf* out)
{
    *out = ReadableTexture(self).GetPixelBilinear(0, u, v);
}

// A negative size raises ArgumentException; a width times height past 32
// bits gives null rather than an array of impossible length.
ScriptingArrayPtr Texture2D_GetPixels(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t width, int32_t height, int32_t mip)
{
    Texture2D& texture = ReadableTexture(self);
    const int block = CheckScriptPixelBlock(width, height);
    if (block == kScriptPixelBlockNegative)
        RaiseArgumentException("Width and height of the pixel block must not be negative (%d x %d).", width, height);
    if (block != kScriptPixelBlockValid)
        return nullptr;
    // Widened before multiplying, since 65536 x 65536 is 4294967296 and would not fit 32 bits. The
    // block check above has already turned such sizes away, which is what allows the narrowing
    // cast on the array length below.
    const int64_t count = static_cast<int64_t>(width) * height;
    CoreModuleScriptingClasses* core = GetCoreModuleScriptingClasses();
    // Without the class registry a null class is passed on. The element size must stay that of
    // ColorRGBAf, because the pixels are written straight into the array's memory.
    ScriptingArrayPtr array = CreateScriptingArray(core ? core->color : nullptr, sizeof(ColorRGBAf), static_cast<int32_t>(count));
    // A block of 0 x 5 has a count of 0: the script gets the empty array, and neither an element
    // address nor a pixel is asked for.
    if (array != nullptr && count > 0)
        texture.GetPixels(x, y, width, height, mip, static_cast<ColorRGBAf*>(ScriptingArrayElementPtr(array, 0, sizeof(ColorRGBAf))), 0);
    return array;
}

// GetPixels into an array the caller keeps between reads, so a read made
// again and again makes no array: the same checks and raises as GetPixels;
// false, with nothing written, for a block past 32 bits or an array of
// another element size or too short for the block.
bool Texture2D_GetPixelsIntoArray(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t width, int32_t height, int32_t mip,
                                  ScriptingArrayPtr into)
{
    Texture2D& texture = ReadableTexture(self);
    const int block = CheckScriptPixelBlock(width, height);
    if (block == kScriptPixelBlockNegative)
        RaiseArgumentException("Width and height of the pixel block must not be negative (%d x %d).", width, height);
    if (block != kScriptPixelBlockValid)
        return false;
    // Tested after the block size, so a null array together with an oversized block gives false
    // instead of a raise.
    if (into == nullptr)
        RaiseNullReferenceException("%s", "");
    const int64_t count = static_cast<int64_t>(width) * height;
    // A 4 x 4 block needs 16 elements, so an array of 15 is refused and one of 20 is accepted. For
    // an empty block the element size is not looked at, since nothing will be written. The size
    // test protects the cast to ColorRGBAf below.
    if (count > static_cast<int64_t>(ScriptingArrayLength(into)) || (count > 0 && !ScriptingArrayHasElementSize(into, sizeof(ColorRGBAf))))
        return false;
    if (count > 0)
        texture.GetPixels(x, y, width, height, mip, static_cast<ColorRGBAf*>(ScriptingArrayElementPtr(into, 0, sizeof(ColorRGBAf))), 0);
    return true;
}

// Takes no size or format; scripts give those through the setters below. If no native object can
// be produced it returns without raising, and mono stays unattached.
void RenderTexture_Internal_CreateRenderTexture(ScriptingObjectPtr mono)
{
    if (mono == nullptr)
        RaiseNullReferenceException("%s", ""); // an exception without a message
    RenderTexture* texture = static_cast<RenderTexture*>(
        Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (texture == nullptr)
        return;
    texture->Reset();
    // Added to the flags present after Reset instead of replacing them, so this must follow the
    // Reset call.
    texture->SetCreationFlags(texture->GetCreationFlags() | kRTCreatedFromScript);
    AttachManagedWrapper(mono, *texture);
    texture->AwakeAfterLoad(kCreatedFromCode);
}

// The accessors from here on forward their values as they come, with no range check at this level.
int32_t RenderTexture_Internal_GetWidth(ScriptingObjectPtr rt) { return UnwrapTextureObject<RenderTexture>(rt).GetWidth(); }
int32_t RenderTexture_Internal_GetHeight(ScriptingObjectPtr rt) { return UnwrapTextureObject<RenderTexture>(rt).GetHeight(); }
void RenderTexture_Internal_SetWidth(ScriptingObjectPtr rt, int32_t width) { UnwrapTextureObject<RenderTexture>(rt).SetWidth(width); }
void RenderTexture_Internal_SetHeight(ScriptingObjectPtr rt, int32_t height) { UnwrapTextureObject<RenderTexture>(rt).SetHeight(height); }
void RenderTexture_Internal_SetSRGBReadWrite(ScriptingObjectPtr rt, bool sRGB) { UnwrapTextureObject<RenderTexture>(rt).SetSRGBReadWrite(sRGB); }
void RenderTexture_set_depth(ScriptingObjectPtr self, int32_t bits) { UnwrapTextureObject<RenderTexture>(self).SetDepthBits(bits); }
void RenderTexture_set_format(ScriptingObjectPtr self, int32_t format) { UnwrapTextureObject<RenderTexture>(self).SetColorFormat(format); }

// The runtime finds a function by its name string, which has to match the managed declaration
// exactly and may differ from the C++ name, as with INTERNAL_CALL_GetPixelBilinear. The macro
// casts each function to an untyped pointer, so the compiler can't notice a signature that
// disagrees with the managed side: change both together.
const RenderingBinding kTextureScriptBindings[] = {
    VELMO_RENDERING_BINDING("VelmoEngine.Texture::Internal_GetWidth", Texture_Internal_GetWidth),
    VELMO_RENDERING_BINDING("VelmoEngine.Texture::Internal_GetHeight", Texture_Internal_GetHeight),
    VELMO_RENDERING_BINDING("VelmoEngine.Texture::get_wrapMode", Texture_get_wrapMode),
    VELMO_RENDERING_BINDING("VelmoEngine.Texture::INTERNAL_get_texelSize", Texture_INTERNAL_get_texelSize),
    VELMO_RENDERING_BINDING("VelmoEngine.Texture2D::Internal_Create", Texture2D_Internal_Create),
    VELMO_RENDERING_BINDING("VelmoEngine.Texture2D::get_whiteTexture", Texture2D_get_whiteTexture),
    VELMO_RENDERING_BINDING("VelmoEngine.Texture2D::INTERNAL_CALL_GetPixelBilinear", Texture2D_GetPixelBilinear),
    VELMO_RENDERING_BINDING("VelmoEngine.Texture2D::GetPixels", Texture2D_GetPixels),
    VELMO_RENDERING_BINDING("VelmoEngine.Texture2D::Internal_GetPixelsIntoArray", Texture2D_GetPixelsIntoArray),
    VELMO_RENDERING_BINDING("VelmoEngine.RenderTexture::Internal_CreateRenderTexture", RenderTexture_Internal_CreateRenderTexture),
    VELMO_RENDERING_BINDING("VelmoEngine.RenderTexture::Internal_GetWidth", RenderTexture_Internal_GetWidth),
    VELMO_RENDERING_BINDING("VelmoEngine.RenderTexture::Internal_GetHeight", RenderTexture_Internal_GetHeight),
    VELMO_RENDERING_BINDING("VelmoEngine.RenderTexture::Internal_SetWidth", RenderTexture_Internal_SetWidth),
    VELMO_RENDERING_BINDING("VelmoEngine.RenderTexture::Internal_SetHeight", RenderTexture_Internal_SetHeight),
    VELMO_RENDERING_BINDING("VelmoEngine.RenderTexture::Internal_SetSRGBReadWrite", RenderTexture_Internal_SetSRGBReadWrite),
    VELMO_RENDERING_BINDING("VelmoEngine.RenderTexture::set_depth", RenderTexture_set_depth),
    VELMO_RENDERING_BINDING("VelmoEngine.RenderTexture::set_format", RenderTexture_set_format),
};
} // namespace

// The count follows from the array, so a new row needs no other change. The result points at
// static data and stays valid after the call.
RenderingBindingTable GetTextureBindings() { return {kTextureScriptBindings, static_cast<int>(sizeof(kTextureScriptBindings) / sizeof(kTextureScriptBindings[0]))}; }
