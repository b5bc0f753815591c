#pragma once
// The custom render pipeline that the graphics settings may name: default
// materials are first asked from its asset, and cameras are handed to the
// managed pipeline manager with a native render context made per hand-off.
// Without an asset every query gives null and callers use their defaults.

#include <cstdint>

#include "Runtime/Allocator/PageAllocator.h"
#include "Runtime/Camera/ScriptRenderPipeline.h"
#include "Runtime/Containers/DynamicArray.h"

class Camera;
class Material;
class Object;
class RenderTexture;
class RenderingCommandBuffer;
struct CullingResults;

// Default material kinds (sprites use 7); kinds from 8 give null.
enum { kRenderPipelineMaterialKindCount = 8 };

Material* GetRenderPipelineDefaultMaterial(int kind);
// Calls the parameterless method of the asset's script class (or a base)
// and gives the native object behind its result.
Object* InvokeRenderPipelineMethod(const char* methodName);
bool HasRenderPipeline();
// Makes the pipeline asset the first source of the default materials of
// renderers and sprites, and the renderer of the cameras while it is set.
void InstallRenderPipelineHooks();

class ScriptableRenderContext
{
public:
    struct TemporaryTexture
    {
        int32_t id;
        RenderTexture* texture;
    };

    ScriptableRenderContext();
    ~ScriptableRenderContext();
    ScriptableRenderContext(const ScriptableRenderContext&) = delete;
    ScriptableRenderContext& operator=(const ScriptableRenderContext&) = delete;

    void SetCameraCallback(RenderPipelineCameraCallback callback, void* userData);
    // Takes one reference; the context releases it at destruction.
    void AddCommandBuffer(RenderingCommandBuffer& buffer);
    // Takes ownership of a record made with VELMO_NEW under TempJobAlloc.
    void AddCullingResults(CullingResults* results);
    void AddTemporaryTexture(int32_t id, RenderTexture* texture);
    CullingResults* GetLastCullingResults() const;
    size_t GetCommandCapacity() const { return m_Commands.capacity(); }

private:
    struct CommandEntry
    {
        int32_t kind;
        void* data;
    };

    PageAllocator m_PageAllocator;
    LinearPageBuffer m_CommandStream;
    dynamic_array<CommandEntry> m_Commands;
    dynamic_array<TemporaryTexture> m_TemporaryTextures;
    RenderPipelineCameraCallback m_CameraCallback;
    void* m_CameraCallbackData;
    dynamic_array<RenderingCommandBuffer*> m_CommandBuffers;
    dynamic_array<CullingResults*> m_CullingResults;
};

// The process's blit material, made by the first context constructed while
// "Hidden/BlitCopyWithDepth" can be found; null before.
Material* GetScriptableRenderContextBlitMaterial();

void RenderCamerasWithPipeline(const dynamic_array<Camera*>& cameras, RenderPipelineCameraCallback callback,
                               void* userData);
// The last culling results the pipeline left in the context, or null.
CullingResults* InvokeRenderPipelineRenderLoop(const dynamic_array<Camera*>& cameras, ScriptableRenderContext& context,
                                               RenderPipelineCameraCallback callback, void* userData);
