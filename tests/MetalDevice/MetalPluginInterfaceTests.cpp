// The table native plug-ins fetch: registered under its id, it hands out the
// current pass, encoder and the textures behind render surfaces.

#include "Platform/Metal/MetalResources.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/metal/MetalPluginInterface.h"
#include "Runtime/Shaders/PluginInterfaceRegistry.h"
#include "tests/MetalDevice/MetalDeviceTestSupport.h"

TEST_F(MetalDeviceTest, PluginTableGivesPassEncoderAndSurfaceTextures)
{
    // Start-up registers the table under its id.
    ExecuteInitializations();
    const MetalPluginInterface& api = GetMetalPluginInterface();
    PluginInterfaceRegistryTable* registry = GetPluginInterfaceRegistry();
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(registry->FindInterfaceByParts(kMetalPluginInterfaceHigh, kMetalPluginInterfaceLow), &api);
    MakeDevice();

    RenderSurfaceBase* color = NewColorSurface(4, 4, 4);
    RenderSurfaceBase* depth = NewDepthSurface(4, 4, 2);
    SetTarget(color, nullptr);
    device->EnsureMetalRenderPass();
    EXPECT_EQ(api.GetMetalDevice(), device->GetMetalDevice());
    EXPECT_EQ(api.GetCurrentCommandBuffer(), device->GetCurrentCommandBuffer());
    EXPECT_EQ(api.GetCurrentRenderEncoder(), device->GetRenderEncoder());
    ASSERT_NE(api.GetCurrentRenderEncoder(), nullptr);

    // A copy per call, apart from the device's own descriptor.
    Metal::AutoreleasePool pool;
    Metal::RenderPassDescriptor* a = api.CopyCurrentRenderPassDescriptor();
    Metal::RenderPassDescriptor* b = api.CopyCurrentRenderPassDescriptor();
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    EXPECT_NE(a, device->GetCurrentPassDescriptor());
    a->ColorAttachment(0)->loadAction = Metal::kLoadActionDontCare;
    EXPECT_NE(device->GetCurrentPassDescriptor()->ColorAttachment(0)->loadAction, Metal::kLoadActionDontCare);

    RenderSurfaceBase* realColor = api.GetRealSurface(color);
    EXPECT_EQ(api.GetSurfaceTexture(realColor), static_cast<RenderSurfaceMetal*>(color)->texture);
    EXPECT_NE(api.GetSurfaceResolveTexture(realColor), nullptr);
    EXPECT_EQ(api.GetSurfaceStencilTexture(realColor), nullptr);
    EXPECT_EQ(api.GetSurfaceResolveTexture(depth), nullptr);
    EXPECT_EQ(api.GetSurfaceTexture(depth), static_cast<RenderSurfaceMetal*>(depth)->texture);

    // Names label the textures behind a surface.
    device->SetRenderSurfaceName(color, "Scene");
    EXPECT_EQ(api.GetSurfaceTexture(realColor)->GetLabel(), "Scene MSAA");
    EXPECT_EQ(api.GetSurfaceResolveTexture(realColor)->GetLabel(), "Scene MSAA resolved");
    EXPECT_EQ(device->GetNativeDevicePointer(), device->GetMetalDevice());

    api.EndCurrentRenderPass();
    EXPECT_EQ(api.GetCurrentRenderEncoder(), nullptr);
    device->EnsureMetalRenderPass();
    EXPECT_NE(api.GetCurrentRenderEncoder(), nullptr);
    device->DestroyRenderSurface(color);
    device->DestroyRenderSurface(depth);
}
