/*
 * Plugs graphics features into code that reaches them through function pointers: the property
 * lookups, the player loop and the preload manager. Startup::InitializeGfxDevice runs the install
 * once the device and the built-in textures exist. From then on, both the player loop and the
 * preload manager can drive the same upload step, while the preload manager also asks whether a
 * loaded texture's upload has finished. The cleanup detaches these pointers and takes down what
 * they lead to.
 */
#include "Runtime/Misc/Startup/GraphicsStartupHooks.h"

#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/SkyboxDrawing.h"
#include "Runtime/Graphics/AsyncUploadManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Drawing/CustomRenderTextureManager.h"
#include "Runtime/Misc/Startup/SplashScreenStartup.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableRenderLoop.h"
#include "Runtime/Graphics/TemporaryRenderTexturePool.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/Shaders/BuiltinMaterials.h"
#include "Runtime/Shaders/ShaderPropertyLookups.h"

namespace
{
int32_t DefaultTextureForLookups(int dimension, bool specialDefault)
{
    return GetDefaultTextureSlotForDimension(dimension, specialDefault).textureID;
}

// One slice of the asynchronous texture upload with the current quality
// level's time slice and buffer size.
void AsyncUploadStep()
{
    if (QualitySettings* quality = GetQualitySettingsPtr())
    {
        const QualitySetting& level = quality->GetCurrent();
        SetAsyncUploadSettings(level.asyncUploadTimeSlice, level.asyncUploadBufferSize);
    }
    // Runs even without quality settings; the upload then keeps the time slice and buffer size it
    // already has.
    UpdateAsyncResourceUpload();
}

// A loaded texture's streamed upload in flight. Without a device nothing
// moves the upload: the texture is then woken as any other loaded asset.
bool PendingTextureUpload(Object* object, const void*& upload, int64_t& fence)
{
    if (GetGfxDeviceUnchecked() == nullptr)
        return false;
    const AsyncUploadHandle handle = GetAsyncUploadHandle(object);
    if (AsyncUploadManager::IsUploadDone(handle))
        return false;
    // The handle leaves as an opaque pointer and a number, so the preload manager needs no upload
    // types. Both outputs are written only when the answer is true.
    upload = handle.command;
    fence = handle.generation;
    return true;
}

// Rebuilds the handle from the pair PendingTextureUpload gave out; a generation of 7 travels as
// fence 7 and is narrowed back to 7.
bool TextureUploadFencePassed(const void* upload, int64_t fence)
{
    AsyncUploadHandle handle;
    handle.command = const_cast<AsyncUploadCommand*>(static_cast<const AsyncUploadCommand*>(upload));
    handle.generation = static_cast<uint32_t>(fence);
    return AsyncUploadManager::IsUploadDone(handle);
}

// Installed by address, so it has to live as long as the hooks stay set.
const PreloadUploadFenceHooks s_UploadFenceHooks = {&PendingTextureUpload, &TextureUploadFencePassed};
}

void InstallGraphicsStartupHooks()
{
    SetDefaultTextureIDProvider(&DefaultTextureForLookups);
    InstallSplashScreenStartup();
    // The pool exists before its callbacks are registered, and the cleanup removes the callbacks
    // before the pool, so none of them can run without it.
    CreateTemporaryRenderTexturePool();
    RegisterTemporaryRenderTexturePoolCallbacks();
    CreateStaticMeshVertexFormats();
    InstallCustomRenderTextureUpdate();
    InstallRenderPipelineHooks();
    GetPlayerLoopCallbacks().asyncResourceUpload = &AsyncUploadStep;
    SetPreloadTextureUploadStep(&AsyncUploadStep);
    SetPreloadUploadFenceHooks(&s_UploadFenceHooks);
}

void CleanupGraphicsStartupHooks()
{
    SetPreloadUploadFenceHooks(nullptr);
    SetPreloadTextureUploadStep(nullptr);
    // Cleared only while it is still this step, so that a callback put there by other code
    // survives.
    if (GetPlayerLoopCallbacks().asyncResourceUpload == &AsyncUploadStep)
        GetPlayerLoopCallbacks().asyncResourceUpload = nullptr;
    SetBuiltinDefaultMaterialProvider(nullptr);
    UninstallCustomRenderTextureUpdate();
    ClearStaticMeshVertexFormats();
    UnregisterTemporaryRenderTexturePoolCallbacks();
    DestroyTemporaryRenderTexturePool();
    CleanupSplashScreenStartup();
    SetDefaultTextureIDProvider(nullptr);
    // Made lazily on the device that goes away next.
    ReleaseSkyboxMeshes();
}
