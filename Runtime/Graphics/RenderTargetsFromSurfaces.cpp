/*
 * Gathers colour and depth surfaces into one setup for the device, moving their load and store
 * actions into it so that they serve a single bind.
 */
#include "Runtime/Graphics/RenderTargetsFromSurfaces.h"

#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RenderSurface.h"

void SetRenderTargetsFromSurfaces(GfxDevice& device, int colorCount, RenderSurfaceBase* const* colorSurfaces,
                                  RenderSurfaceBase* depthSurface, int mipLevel, int cubemapFace, int depthSlice,
                                  int flags)
{
    RenderTargetSetup setup;
    // Slots left unfilled, depth included, reach the device as null with zero actions.
    std::memset(&setup, 0, sizeof(setup));
    if (colorCount < 0 || colorSurfaces == nullptr)
        colorCount = 0;
    // Surfaces past the limit are ignored and keep their actions for a later call.
    if (colorCount > kMaxSupportedRenderTargets)
        colorCount = kMaxSupportedRenderTargets;
    for (int i = 0; i < colorCount; ++i)
    {
        RenderSurfaceBase* surface = colorSurfaces[i];
        setup.color[i] = surface;
        // A null entry still occupies its slot: {A, null, B} leaves B at index 2 with a count of
        // 3.
        if (surface == nullptr)
            continue;
        setup.colorLoadAction[i] = surface->loadAction;
        setup.colorStoreAction[i] = surface->storeAction;
        // Cleared only after the copy; a surface listed twice therefore passes zero actions in its
        // second slot.
        surface->loadAction = 0;
        surface->storeAction = 0;
    }
    if (depthSurface != nullptr)
    {
        setup.depth = depthSurface;
        setup.depthLoadAction = depthSurface->loadAction;
        setup.depthStoreAction = depthSurface->storeAction;
        depthSurface->loadAction = 0;
        depthSurface->storeAction = 0;
    }
    setup.colorCount = colorCount;
    setup.mipLevel = mipLevel;
    setup.cubeFace = cubemapFace;
    setup.depthSlice = depthSlice;
    setup.flags = flags;
    device.SetRenderTargets(setup);
}
