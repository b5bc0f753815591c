// The custom render pipeline hooks without a pipeline asset: every query
// falls back, and a render context built per hand-off gives back what it
// was handed when it ends.

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Allocator/PageAllocator.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableRenderLoop.h"
#include "Runtime/Shaders/BuiltinMaterials.h"
#include "Runtime/Shaders/Material.h"
#include "tests/MeshRenderer/MeshRendererTestSupport.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/TestObjects.h"

namespace
{
class ScriptableRenderLoopTest : public MeshRendererDrawTest
{
};
} // namespace

TEST_F(ScriptableRenderLoopTest, WithoutAPipelineAssetEveryQueryFallsBack)
{
    EXPECT_FALSE(HasRenderPipeline());
    GraphicsSettings* settings = MakeGameManager<GraphicsSettings>(kGraphicsSettings);
    EXPECT_FALSE(HasRenderPipeline()) << "empty m_CustomRenderPipeline";
    EXPECT_EQ(nullptr, GetRenderPipelineDefaultMaterial(7));
    // An object that is no script asset names no pipeline.
    Material* material = ColorMaterial(1, 0, 0);
    settings->m_CustomRenderPipeline.instanceID = material->GetInstanceID();
    EXPECT_FALSE(HasRenderPipeline());
    for (int kind : {-1, 0, 4, 7, 8, 100})
        EXPECT_EQ(nullptr, GetRenderPipelineDefaultMaterial(kind)) << kind;
    EXPECT_EQ(nullptr, InvokeRenderPipelineMethod("GetDefault2DMaterial"));
    settings->m_CustomRenderPipeline.instanceID = 0;
}

TEST_F(ScriptableRenderLoopTest, AContextReleasesWhatItHoldsAndReportsAMissingBlitShader)
{
    RenderingCommandBuffer* buffer = VELMO_NEW(RenderingCommandBuffer, kMemRenderer, kMemRenderer);
    {
        LogCapture::Scope capture;
        ScriptableRenderContext context;
        EXPECT_EQ(1, LogCapture::Count("Unable to use Blit. Shader is not yet initialized!"));
        EXPECT_EQ(nullptr, GetScriptableRenderContextBlitMaterial());
        EXPECT_GE(context.GetCommandCapacity(), 128u);
        EXPECT_EQ(nullptr, context.GetLastCullingResults());
        context.AddCommandBuffer(*buffer);
        EXPECT_EQ(2, buffer->GetRefCount());
        CullingResults* first = VELMO_NEW(CullingResults, kMemTempJobAlloc);
        CullingResults* last = VELMO_NEW(CullingResults, kMemTempJobAlloc);
        context.AddCullingResults(first);
        context.AddCullingResults(last);
        EXPECT_EQ(last, context.GetLastCullingResults());
    }
    EXPECT_EQ(1, buffer->GetRefCount());
    buffer->Release();

    // No scripting runtime here: the hand-off does nothing and returns.
    dynamic_array<Camera*> none(kMemTempAlloc);
    LogCapture::Scope capture;
    RenderCamerasWithPipeline(none, nullptr, nullptr);
}

namespace
{
Material* s_PipelineMaterials[8] = {};
Material* FakePipelineMaterial(int kind) { return kind >= 0 && kind < 8 ? s_PipelineMaterials[kind] : nullptr; }
} // namespace

// A pipeline's materials come first for renderers (kind 0) and sprites
// (kind 7); without one the standard fallback and the settings' sprite
// material stand in.
TEST_F(ScriptableRenderLoopTest, APipelineSuppliesTheDefaultMaterialsOfRenderersAndSprites)
{
    GraphicsSettings* settings = MakeGameManager<GraphicsSettings>(kGraphicsSettings);
    Material* stored = ColorMaterial(0, 0, 1);
    settings->m_SpritesDefaultMaterial.instanceID = stored->GetInstanceID();
    InstallRenderPipelineHooks();
    EXPECT_EQ(nullptr, GetBuiltinDefaultMaterial(0)) << "no pipeline asset";
    EXPECT_EQ(GetStandardFallbackMaterial(), Material::GetDefaultMaterialForRenderer());
    EXPECT_EQ(stored->GetInstanceID(), settings->GetSpritesDefaultMaterial(false));

    Material* forRenderers = ColorMaterial(1, 0, 0);
    Material* forSprites = ColorMaterial(0, 1, 0);
    s_PipelineMaterials[0] = forRenderers;
    s_PipelineMaterials[7] = forSprites;
    SetBuiltinDefaultMaterialProvider(&FakePipelineMaterial);
    EXPECT_EQ(forRenderers, Material::GetDefaultMaterialForRenderer());
    EXPECT_EQ(forSprites->GetInstanceID(), settings->GetSpritesDefaultMaterial(false));
    EXPECT_EQ(0, settings->GetSpritesDefaultMaterial(true));
    SetBuiltinDefaultMaterialProvider(nullptr);
    s_PipelineMaterials[0] = s_PipelineMaterials[7] = nullptr;
}

namespace
{
int s_PipelineMaterialCalls = 0;
Material* CountedPipelineMaterial(int kind)
{
    ++s_PipelineMaterialCalls;
    return FakePipelineMaterial(kind);
}
} // namespace

// The pipeline's default material is asked of managed code: a job's material
// fill never asks it, and an empty slot before graphics start-up (no empty
// material yet) defers the renderer to the main thread, whose fill does.
TEST_F(ScriptableRenderLoopTest, AJobFillNeverAsksThePipelineForTheDefaultMaterial)
{
    ASSERT_EQ(nullptr, GetEmptyMaterial());
    Material* forRenderers = ColorMaterial(1, 0, 0);
    s_PipelineMaterials[0] = forRenderers;
    SetBuiltinDefaultMaterialProvider(&CountedPipelineMaterial);
    s_PipelineMaterialCalls = 0;
    GameObject* go = CreateGameObjectWithComponents("Unset", {"Transform", "MeshRenderer"});
    MeshRenderer* renderer = go->QueryComponent<MeshRenderer>();
    renderer->SetMaterialCount(1);

    PageAllocator pages("Test", kMemTempJobAlloc);
    RenderNodeExtractionJob job;
    job.pageBuffer.Init(pages);
    RenderNode node = {};
    EXPECT_FALSE(BaseRenderer::TryFillRenderNodeMaterials(*renderer, job, node));
    EXPECT_EQ(0, s_PipelineMaterialCalls);
    EXPECT_EQ(0, node.materialCount);

    BaseRenderer::FillRenderNodeMaterials(*renderer, job.pageBuffer, node);
    EXPECT_EQ(1, s_PipelineMaterialCalls);
    ASSERT_EQ(1, node.materialCount);
    EXPECT_EQ(forRenderers->GetSharedDataForTesting(), node.materials[0].sharedMaterial);
    ReleaseRenderNodeMaterials(node);
    pages.FreeAllPages();
    SetBuiltinDefaultMaterialProvider(nullptr);
    s_PipelineMaterials[0] = nullptr;
}
