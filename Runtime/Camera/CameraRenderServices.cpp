#include "Runtime/Camera/CameraRenderServices.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/RendererUpdateTable.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Shaders/GrabPass.h"

namespace
{
void RenderOffscreen()
{
    if (CameraRegistry* registry = GetCameraRegistryPtr())
        registry->RenderOffscreenCameras();
}

bool RendersHDR(const Camera& camera)
{
    if (const CameraStackState* stack = GetCurrentCameraStackState())
        return stack->hdr;
    const TierGraphicsSettings* tier = GetActiveTierSettings();
    return camera.GetHDR() && tier && tier->useHDR;
}

bool QueryGrabPassCamera(GrabPassCamera& out)
{
    Camera* camera = GetCurrentCamera();
    if (camera == nullptr)
    {
        // Outside a camera walk (a loop driven directly) the render-texture
        // hook's viewport stands in, as without a query.
        RectInt viewport;
        if (!RenderTexture::GetCameraViewport(viewport))
            return false;
        out.pixelRect = out.renderRect = viewport;
        return true;
    }
    out.pixelRect = camera->GetPixelRect(true);
    out.renderRect = out.pixelRect;
    out.colorFormat = RendersHDR(*camera) ? kRTFormatDefaultHDR : kRTFormatDefault;
    out.dynamicResolution = camera->UsesDynamicResolution();
    return true;
}

void RenderDisplay(int displayIndex)
{
    if (CameraRegistry* registry = GetCameraRegistryPtr())
        registry->RenderCameras(displayIndex);
}

// Motion vectors compare this frame's matrices with the last frame's: while
// a camera draws them, the renderers' transform frame and the cameras'
// view-projections move on.
void BeginCamerasFrame()
{
    CameraRegistry* registry = GetCameraRegistryPtr();
    if (registry == nullptr || !registry->AnyCameraWantsMotionVectors())
        return;
    if (RendererUpdateTable* table = GetRendererUpdateTablePtr())
        table->AdvanceFrame();
    registry->StorePreviousViewProjection();
}

// Renderers and lights catch up with the transforms that moved during the
// frame's updates, once, before any camera culls them.
void PrepareRenderFrame()
{
    RendererScene* scene = GetRendererScenePtr();
    RendererUpdateTable* table = GetRendererUpdateTablePtr();
    if (scene != nullptr && table != nullptr)
    {
        table->RunPreUpdates(*scene);
        table->ProcessTransformChanges(*scene);
    }
    if (LightManager* lights = GetLightManagerPtr())
        lights->UpdateChangedLights();
}

void UpdateRendererVisibility()
{
    if (RendererScene* scene = GetRendererScenePtr())
        scene->UpdateVisibilityTransitions();
}
}

void InstallCameraPlayerRenderServices()
{
    PlayerRenderServices services = GetPlayerRenderServices();
    services.renderOffscreenCameras = &RenderOffscreen;
    services.renderDisplayCameras = &RenderDisplay;
    services.beginCamerasFrame = &BeginCamerasFrame;
    services.updateRendererVisibility = &UpdateRendererVisibility;
    services.prepareRenderFrame = &PrepareRenderFrame;
    services.clearGlobalIntermediateRenderers = &ClearGlobalIntermediateRenderers;
    services.clearCameraIntermediateRenderers = &ClearAllPerCameraLists;
    SetPlayerRenderServices(services);
}

void InstallGrabPassCameraQuery()
{
    SetGrabPassCameraQuery(&QueryGrabPassCamera);
}
