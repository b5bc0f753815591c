/*
 * Connects the engine to a render pipeline written in script. The asset named by the graphics
 * settings is asked for default materials by method name, and camera lists go to the managed
 * pipeline manager together with a native context. Once InstallRenderPipelineHooks has run, the
 * engine reaches both paths through function pointers. RenderCamerasWithPipeline makes a context
 * for one call; whatever is added to it meanwhile, such as command buffers, culling results and
 * temporary textures, is released by its destructor. The blit material is the exception: it is
 * shared by all contexts and outlives them.
 */
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableRenderLoop.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/TemporaryRenderTexturePool.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Shaders/BuiltinMaterials.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderNameMap.h"

namespace
{
// Indexed by material kind, so the order is part of the contract: kind 4 calls
// GetDefaultUIMaterial and kind 7 GetDefault2DMaterial.
const char* const kDefaultMaterialMethods[kRenderPipelineMaterialKindCount] = {
    "GetDefaultMaterial",      "GetDefaultParticleMaterial", "GetDefaultLineMaterial",
    "GetDefaultTerrainMaterial", "GetDefaultUIMaterial",     "GetDefaultUIOverdrawMaterial",
    "GetDefaultUIETC1SupportedMaterial", "GetDefault2DMaterial"};
const int kBlitMaterialHideFlags = 61;
const size_t kReservedCommands = 128;

Material* s_BlitMaterial = nullptr;

// The asset named by the graphics settings, looked up on every query.
MonoBehaviour* FindPipelineAsset()
{
    // Since no pointer is kept between calls, a change of the setting takes effect at the next
    // query. ID 0, or an object that is not a MonoBehaviour, counts as no asset.
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    const int32_t id = settings != nullptr ? settings->GetCustomRenderPipeline() : 0;
    Object* object = id != 0 ? Object::IDToPointer(id) : nullptr;
    return object != nullptr && object->Is<MonoBehaviour>() ? static_cast<MonoBehaviour*>(object) : nullptr;
}

void EnsureBlitMaterial()
{
    if (s_BlitMaterial != nullptr)
        return;
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader(core::string("Hidden/BlitCopyWithDepth")) : nullptr;
    // The material stays null after a failure, so each later context tries again, and logs again,
    // until the shader is found.
    if (shader == nullptr)
    {
        ErrorString("Unable to use Blit. Shader is not yet initialized!");
        return;
    }
    s_BlitMaterial = Material::CreateMaterial(shader, kBlitMaterialHideFlags);
}
} // namespace

// Gives null at every obstacle: no asset, no script instance, no such method, an exception, a null
// result or an ID of 0. Callers need just one check before using their own default.
Object* InvokeRenderPipelineMethod(const char* methodName)
{
    MonoBehaviour* asset = FindPipelineAsset();
    ScriptingObjectPtr instance = asset != nullptr ? asset->GetInstance() : nullptr;
    if (instance == nullptr)
        return nullptr;
    ScriptingInvocation invocation(instance, methodName);
    if (invocation.method == nullptr)
        return nullptr;
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = invocation.Invoke(&exception);
    if (result == nullptr || exception != nullptr)
        return nullptr;
    // The method returns a managed wrapper; the native object is found through the instance ID it
    // carries.
    const int32_t id = ManagedWrapperGetInstanceID(result);
    return id != 0 ? Object::IDToPointer(id) : nullptr;
}

Material* GetRenderPipelineDefaultMaterial(int kind)
{
    // Guards the table lookup below: -1 and 8 both give null.
    if (kind < 0 || kind >= kRenderPipelineMaterialKindCount)
        return nullptr;
    Object* object = InvokeRenderPipelineMethod(kDefaultMaterialMethods[kind]);
    // A script method may return an object of another type, so the type is checked before the
    // cast.
    return object != nullptr && object->Is<Material>() ? static_cast<Material*>(object) : nullptr;
}

void InstallRenderPipelineHooks()
{
    // The hooks look up the asset when they are called, so they can be installed before one is
    // set.
    SetBuiltinDefaultMaterialProvider(&GetRenderPipelineDefaultMaterial);
    ScriptRenderPipelineHooks hooks;
    hooks.isActive = &HasRenderPipeline;
    hooks.renderCameras = &RenderCamerasWithPipeline;
    SetScriptRenderPipelineHooks(hooks);
}

bool HasRenderPipeline()
{
    return GetScriptingManagerPtr() != nullptr && FindPipelineAsset() != nullptr;
}

// The command stream is built on the page allocator, so m_PageAllocator must stay declared before
// it. The reserve lets the first 128 commands be added without reallocation.
ScriptableRenderContext::ScriptableRenderContext()
    : m_PageAllocator("ScriptableRenderContext", kMemTempJobAlloc), m_CommandStream(m_PageAllocator),
      m_Commands(kMemDynamicArray), m_TemporaryTextures(kMemTempAlloc), m_CameraCallback(nullptr),
      m_CameraCallbackData(nullptr), m_CommandBuffers(kMemTempAlloc), m_CullingResults(kMemTempJobAlloc)
{
    m_Commands.reserve(kReservedCommands);
    EnsureBlitMaterial();
}

ScriptableRenderContext::~ScriptableRenderContext()
{
    // The label must match the one the results were allocated with, as AddCullingResults requires.
    for (CullingResults* results : m_CullingResults)
        VELMO_DELETE(results, kMemTempJobAlloc);
    for (RenderingCommandBuffer* buffer : m_CommandBuffers)
    {
        // Frame resources go first, because dropping the reference taken in AddCommandBuffer may
        // destroy the buffer.
        buffer->ReleaseFrameResources();
        buffer->Release();
    }
    // Temporary textures go back to the pool they came from rather than being destroyed here.
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    for (const TemporaryTexture& entry : m_TemporaryTextures)
        if (entry.texture != nullptr && pool != nullptr)
            ReleaseTemporaryRenderTexture(pool, entry.texture);
    m_PageAllocator.Destroy();
}

void ScriptableRenderContext::SetCameraCallback(RenderPipelineCameraCallback callback, void* userData)
{
    m_CameraCallback = callback;
    m_CameraCallbackData = userData;
}

void ScriptableRenderContext::AddCommandBuffer(RenderingCommandBuffer& buffer)
{
    // The reference keeps the buffer alive until the context is destroyed, even if script lets go
    // of it sooner. Adding a buffer twice stays balanced, with two references taken and two
    // released.
    buffer.Retain();
    m_CommandBuffers.push_back(&buffer);
}

void ScriptableRenderContext::AddCullingResults(CullingResults* results)
{
    // Each record may be added only once, since the destructor deletes every entry.
    if (results != nullptr)
        m_CullingResults.push_back(results);
}

void ScriptableRenderContext::AddTemporaryTexture(int32_t id, RenderTexture* texture)
{
    m_TemporaryTextures.push_back(TemporaryTexture{id, texture});
}

CullingResults* ScriptableRenderContext::GetLastCullingResults() const
{
    // The context keeps ownership, so the pointer is valid only as long as the context.
    return m_CullingResults.empty() ? nullptr : m_CullingResults.back();
}

Material* GetScriptableRenderContextBlitMaterial()
{
    return s_BlitMaterial;
}

CullingResults* InvokeRenderPipelineRenderLoop(const dynamic_array<Camera*>& cameras, ScriptableRenderContext& context,
                                               RenderPipelineCameraCallback callback, void* userData)
{
    CoreModuleScriptingClasses* classes = GetCoreModuleScriptingClasses();
    if (GetScriptingManagerPtr() == nullptr || classes == nullptr ||
        classes->renderPipelineManager_DoRenderLoop_Internal == nullptr || classes->camera == nullptr)
        return nullptr;
    MonoBehaviour* asset = FindPipelineAsset();
    // Without an asset the managed call is still made, with a null asset argument.
    ScriptingObjectPtr assetWrapper = asset != nullptr ? GetOrCreateManagedWrapper(asset) : nullptr;
    // Stored before the managed call, so the callback is in place while the pipeline uses the
    // context.
    context.SetCameraCallback(callback, userData);

    ScriptingArrayPtr managedCameras =
        CreateScriptingArray(classes->camera, sizeof(ScriptingObjectPtr), static_cast<int32_t>(cameras.size()));
    if (managedCameras == nullptr)
        return nullptr;
    for (size_t i = 0; i < cameras.size(); ++i)
        ScriptingArraySetPointer(managedCameras, static_cast<int32_t>(i), GetOrCreateManagedWrapper(cameras[i]));
    ScriptingInvocation invocation(classes->renderPipelineManager_DoRenderLoop_Internal);
    invocation.AddObject(assetWrapper);
    invocation.AddArray(managedCameras);
    // Managed code receives the bare address of the context and must not use it after the context
    // is gone; RenderCamerasWithPipeline keeps its context on the stack.
    invocation.AddIntPtr(&context);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    // If the managed code throws, results added before the exception are still returned.
    return context.GetLastCullingResults();
}

void RenderCamerasWithPipeline(const dynamic_array<Camera*>& cameras, RenderPipelineCameraCallback callback,
                               void* userData)
{
    ScriptableRenderContext context;
    InvokeRenderPipelineRenderLoop(cameras, context, callback, userData);
    // Runs even when the loop returned early. The context is destroyed only after this, at the end
    // of the function, and takes the culling results with it, which is why the returned pointer is
    // not kept.
    for (Camera* camera : cameras)
        if (camera != nullptr)
            ClearPerCameraList(camera->GetInstanceID(), 0);
}
