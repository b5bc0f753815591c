#pragma once
// The table through which native plug-ins that render with Metal reach the
// objects the engine renders with: the framework bundle, the device, the
// current command buffer, encoder and pass, and the textures behind render
// surfaces. Objects come back retained and autoreleased.

#include <cstdint>

namespace Metal
{
    class Bundle;
    class CommandBuffer;
    class Device;
    class RenderCommandEncoder;
    class RenderPassDescriptor;
    class Texture;
}
struct RenderSurfaceBase;

struct MetalPluginInterface
{
    Metal::Bundle* (*GetMetalBundle)();
    Metal::Device* (*GetMetalDevice)();
    Metal::CommandBuffer* (*GetCurrentCommandBuffer)();
    Metal::RenderCommandEncoder* (*GetCurrentRenderEncoder)();
    void (*EndCurrentRenderPass)();
    Metal::RenderPassDescriptor* (*CopyCurrentRenderPassDescriptor)();
    RenderSurfaceBase* (*GetRealSurface)(RenderSurfaceBase* surface);
    Metal::Texture* (*GetSurfaceTexture)(RenderSurfaceBase* surface);
    Metal::Texture* (*GetSurfaceResolveTexture)(RenderSurfaceBase* surface);
    Metal::Texture* (*GetSurfaceStencilTexture)(RenderSurfaceBase* surface);
};

constexpr uint64_t kMetalPluginInterfaceHigh = 0x992C8EAEA95811E5ull;
constexpr uint64_t kMetalPluginInterfaceLow = 0x9A62C4B5B9876117ull;

// Fills the table and adds it to the plug-in interface registry.
void RegisterMetalPluginInterface();
const MetalPluginInterface& GetMetalPluginInterface();
