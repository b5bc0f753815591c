#include "Runtime/GfxDevice/metal/MetalPluginInterface.h"

#include "Platform/Metal/MetalCommandBuffer.h"
#include "Platform/Metal/MetalDevice.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Shaders/PluginInterfaceRegistry.h"

namespace
{
MetalPluginInterface s_Interface;

// The entries assume the real device is the Metal one.
GfxDeviceMetal& Device()
{
    return static_cast<GfxDeviceMetal&>(GetRealGfxDevice());
}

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
    return Lend(Device().GetRenderEncoder());
}

void EndRenderPass()
{
    Device().EndMetalRenderPass(false);
}

Metal::RenderPassDescriptor* CopyPassDescriptor()
{
    const Metal::RenderPassDescriptor* pass = Device().GetCurrentPassDescriptor();
    return pass != nullptr ? Metal::AutoreleaseRef(pass->Copy()) : nullptr;
}

RenderSurfaceBase* GetRealSurface(RenderSurfaceBase* surface)
{
    return GetRealGfxDevice().GetRealRenderSurface(surface);
}

Metal::Texture* GetSurfaceTexture(RenderSurfaceBase* surface)
{
    return surface != nullptr ? Lend(static_cast<RenderSurfaceMetal*>(surface)->texture) : nullptr;
}

Metal::Texture* GetResolveTexture(RenderSurfaceBase* surface)
{
    if (surface == nullptr || !surface->isColor)
        return nullptr;
    return Lend(static_cast<RenderSurfaceMetal*>(surface)->resolveOrStencil);
}

Metal::Texture* GetStencilTexture(RenderSurfaceBase* surface)
{
    if (surface == nullptr || surface->isColor)
        return nullptr;
    return Lend(static_cast<RenderSurfaceMetal*>(surface)->resolveOrStencil);
}
}

void RegisterMetalPluginInterface()
{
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
