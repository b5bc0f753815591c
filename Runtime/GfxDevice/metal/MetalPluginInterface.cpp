/*
 * Builds a table of plain functions and hands it to the plug-in registry, so that native code can
 * borrow the renderer's Metal objects. The encoder, pass and surface entries go through Device(),
 * which answers null unless Metal is the renderer in use; they turn that into a null result or no
 * action. The surface texture entries expect the real surface that GetRealSurface() yields, so a
 * plug-in calls that first.
 */
#include "Runtime/GfxDevice/metal/MetalPluginInterface.h"

#include "Platform/Metal/MetalCommandBuffer.h"
#include "Platform/Metal/MetalDevice.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/PluginInterfaceRegistry.h"

namespace
{
MetalPluginInterface s_Interface;

// The table is registered whatever renderer runs, so a plug-in may call it
// before any device exists or while OpenGL ES renders: the entries that need
// the Metal device (or its surfaces) then answer none, with one error.
GfxDeviceMetal* Device()
{
    GfxDevice* real = GetRealGfxDeviceUnchecked();
    GfxDeviceMetal* metal = GetMetalDevice();
    if (real != nullptr && real == metal)
        return metal;
    static bool s_Reported = false;
    if (!s_Reported)
    {
        s_Reported = true;
        ErrorString("Metal plug-in interface: the graphics device is not Metal; the calls answer nothing");
    }
    return nullptr;
}

RenderSurfaceMetal* MetalSurface(RenderSurfaceBase* surface)
{
    // The null test comes first, so a null surface does not use up the single error message. The
    // cast is unchecked, so a threaded client's own handle must not reach it.
    return surface != nullptr && Device() != nullptr ? static_cast<RenderSurfaceMetal*>(surface) : nullptr;
}

// Adds a reference and leaves its release to the autorelease pool. The caller must not release the
// object, and must retain it to keep it past the pool's drain.
template <class T>
T* Lend(T* object)
{
    Metal::RetainRef(object);
    return Metal::AutoreleaseRef(object);
}

Metal::Bundle* GetBundle()
{
    const MetalShellHooks& hooks = GetMetalShellHooks();
    return hooks.getFrameworkBundle != nullptr ? hooks.getFrameworkBundle() : nullptr;
}

Metal::Device* GetDevice()
{
    return Lend(GetMetalLayerDevice());
}

Metal::CommandBuffer* GetCommandBuffer()
{
    return GetCurrentMetalCommandBuffer();
}

Metal::RenderCommandEncoder* GetRenderEncoder()
{
    GfxDeviceMetal* device = Device();
    return device != nullptr ? Lend(device->GetRenderEncoder()) : nullptr;
}

void EndRenderPass()
{
    if (GfxDeviceMetal* device = Device())
        device->EndMetalRenderPass(false);
}

Metal::RenderPassDescriptor* CopyPassDescriptor()
{
    GfxDeviceMetal* device = Device();
    const Metal::RenderPassDescriptor* pass = device != nullptr ? device->GetCurrentPassDescriptor() : nullptr;
    // Copy() already yields an owned reference, so it is just autoreleased; Lend() would add a
    // second one that nobody drops.
    return pass != nullptr ? Metal::AutoreleaseRef(pass->Copy()) : nullptr;
}

RenderSurfaceBase* GetRealSurface(RenderSurfaceBase* surface)
{
    // The current device knows its handles: a threaded client maps its own
    // to the Metal device's surfaces.
    GfxDevice* current = GetGfxDeviceUnchecked();
    return current != nullptr && Device() != nullptr ? current->GetRealRenderSurface(surface) : nullptr;
}

Metal::Texture* GetSurfaceTexture(RenderSurfaceBase* surface)
{
    RenderSurfaceMetal* metal = MetalSurface(surface);
    return metal != nullptr ? Lend(metal->texture) : nullptr;
}

Metal::Texture* GetResolveTexture(RenderSurfaceBase* surface)
{
    RenderSurfaceMetal* metal = MetalSurface(surface);
    // One field holds either texture and isColor tells which: a depth surface answers null here, a
    // colour surface in GetStencilTexture().
    return metal != nullptr && metal->isColor ? Lend(metal->resolveOrStencil) : nullptr;
}

Metal::Texture* GetStencilTexture(RenderSurfaceBase* surface)
{
    RenderSurfaceMetal* metal = MetalSurface(surface);
    return metal != nullptr && !metal->isColor ? Lend(metal->resolveOrStencil) : nullptr;
}
}

void RegisterMetalPluginInterface()
{
    // The order must match the struct's fields: the last three entries share one signature, so a
    // swap would compile unnoticed. The table is static because the registry receives its address.
    s_Interface = MetalPluginInterface{&GetBundle,      &GetDevice,         &GetCommandBuffer, &GetRenderEncoder,
                                       &EndRenderPass,  &CopyPassDescriptor, &GetRealSurface,   &GetSurfaceTexture,
                                       &GetResolveTexture, &GetStencilTexture};
    PluginInterfaceRegistryTable* registry = GetPluginInterfaceRegistry();
    if (registry != nullptr && registry->AddInterfaceByParts != nullptr)
        registry->AddInterfaceByParts(kMetalPluginInterfaceHigh, kMetalPluginInterfaceLow, &s_Interface);
}

const MetalPluginInterface& GetMetalPluginInterface()
{
    return s_Interface;
}
