/*
 * Registers the texture classes and hands the screen manager a pair of callbacks that create and
 * destroy its blit texture. The create callback produces the object, then resets, awakens and
 * flags it in that order before returning it.
 */
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/LowerResBlitTexture.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture2DArray.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"

namespace
{
// The screen manager's lower-resolution blit texture: a runtime object with
// the hide flags of built-in objects that are neither saved nor shown.
Texture* CreateLowerResBlitTexture()
{
    LowerResBlitTexture* texture = static_cast<LowerResBlitTexture*>(Object::Produce(
        TypeOf<LowerResBlitTexture>(), TypeOf<LowerResBlitTexture>(), 0, kMemTexture, kCreateObjectDefault));
    // A failed production is passed on as null, so users of the create hook must expect it.
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->AwakeAfterLoad(static_cast<AwakeFromLoadMode>(4));
    texture->SetHideFlags(61);
    return texture;
}

void DestroyLowerResBlitTexture(Texture* texture) { DestroyObject(texture); }
} // namespace

void RegisterTextureClasses()
{
    Texture::RegisterClass();
    Texture2D::RegisterClass();
    Cubemap::RegisterClass();
    Texture2DArray::RegisterClass();
    CubemapArray::RegisterClass();
    Texture3D::RegisterClass();
    RenderTexture::RegisterClass();
    LowerResBlitTexture::RegisterClass();
    // Installed after the registrations, because the create hook asks for an object by the
    // LowerResBlitTexture type.
    LowerResBlitTextureHooks hooks;
    hooks.create = &CreateLowerResBlitTexture;
    hooks.destroy = &DestroyLowerResBlitTexture;
    SetLowerResBlitTextureHooks(hooks);
}
