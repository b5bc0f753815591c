#include "Runtime/Camera/CameraRenderServices.h"

#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Misc/PlayerLoop.h"

namespace
{
void RenderOffscreen()
{
    if (CameraRegistry* registry = GetCameraRegistryPtr())
        registry->RenderOffscreenCameras();
}

void RenderDisplay(int displayIndex)
{
    if (CameraRegistry* registry = GetCameraRegistryPtr())
        registry->RenderCameras(displayIndex);
}
}

void InstallCameraPlayerRenderServices()
{
    PlayerRenderServices services = GetPlayerRenderServices();
    services.renderOffscreenCameras = &RenderOffscreen;
    services.renderDisplayCameras = &RenderDisplay;
    SetPlayerRenderServices(services);
}
