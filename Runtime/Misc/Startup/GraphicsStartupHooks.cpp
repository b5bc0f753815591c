#include "Runtime/Misc/Startup/GraphicsStartupHooks.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/CameraTargets.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Image/GraphicsFormat.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TemporaryRenderTexturePool.h"
#include "Runtime/Shaders/ShaderPropertyLookups.h"

namespace
{
int32_t DefaultTextureForLookups(int dimension, bool specialDefault)
{
    return GetDefaultTextureSlotForDimension(dimension, specialDefault).textureID;
}

RenderTexture* RenderTextureFromID(int32_t instanceID)
{
    return instanceID != 0 ? dynamic_pptr_cast<RenderTexture>(Object::IDToPointer(instanceID)) : nullptr;
}

bool TargetTextureSize(int32_t instanceID, bool scaled, int& width, int& height)
{
    RenderTexture* texture = RenderTextureFromID(instanceID);
    if (texture == nullptr)
        return false;
    width = scaled ? texture->GetScaledWidth() : texture->GetWidth();
    height = scaled ? texture->GetScaledHeight() : texture->GetHeight();
    return true;
}

bool SetActiveTargetTexture(int32_t instanceID)
{
    if (instanceID == 0)
        return RenderTexture::SetActive(nullptr);
    RenderTexture* texture = RenderTextureFromID(instanceID);
    return texture != nullptr && RenderTexture::SetActive(texture);
}

bool TargetIsFloatFormat(int32_t instanceID)
{
    RenderTexture* texture = RenderTextureFromID(instanceID);
    return texture != nullptr && IsHDRRenderTextureFormat(static_cast<RenderTextureFormat>(texture->GetColorFormat()));
}
}

void InstallGraphicsStartupHooks()
{
    SetDefaultTextureIDProvider(&DefaultTextureForLookups);
    CreateTemporaryRenderTexturePool();
    RegisterTemporaryRenderTexturePoolCallbacks();
    CameraTargetHooks hooks;
    hooks.getTextureSize = &TargetTextureSize;
    hooks.setActiveTexture = &SetActiveTargetTexture;
    hooks.isFloatFormat = &TargetIsFloatFormat;
    SetCameraTargetHooks(hooks);
    CreateStaticMeshVertexFormats();
}

void CleanupGraphicsStartupHooks()
{
    ClearStaticMeshVertexFormats();
    SetCameraTargetHooks(CameraTargetHooks());
    UnregisterTemporaryRenderTexturePoolCallbacks();
    DestroyTemporaryRenderTexturePool();
    SetDefaultTextureIDProvider(nullptr);
}
