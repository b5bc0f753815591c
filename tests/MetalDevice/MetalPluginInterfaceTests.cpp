// The table native plug-ins fetch: registered under its id, it hands out the
// current pass, encoder and the textures behind render surfaces.

#include "Platform/Metal/MetalResources.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/metal/MetalPluginInterface.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Graphics/Image/GraphicsFormat.h"
#include "Runtime/Shaders/PluginInterfaceRegistry.h"
#include "tests/MetalDevice/MetalDeviceTestSupport.h"
#include "tests/Support/LogCapture.h"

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

// The table exists whatever renderer runs: before a Metal device (or while
// another renderer draws) the entries that need it answer none.
TEST_F(MetalDeviceTest, PluginTableAnswersNothingWithoutTheMetalDevice)
{
    RegisterMetalPluginInterface();
    const MetalPluginInterface& api = GetMetalPluginInterface();
    ASSERT_EQ(GetRealGfxDeviceUnchecked(), nullptr);
    RenderSurfaceBase* other = VELMO_NEW(RenderSurfaceBase, kMemGfxDevice);
    *other = RenderSurfaceBase();
    other->isColor = 1;
    LogCapture::Scope log;

    EXPECT_EQ(api.GetCurrentRenderEncoder(), nullptr);
    EXPECT_EQ(api.CopyCurrentRenderPassDescriptor(), nullptr);
    api.EndCurrentRenderPass();
    EXPECT_EQ(api.GetRealSurface(other), nullptr);
    EXPECT_EQ(api.GetSurfaceTexture(other), nullptr);
    EXPECT_EQ(api.GetSurfaceResolveTexture(other), nullptr);
    other->isColor = 0;
    EXPECT_EQ(api.GetSurfaceStencilTexture(other), nullptr);
    // Said once, not at every call a plug-in makes per frame.
    EXPECT_LE(LogCapture::Count("the graphics device is not Metal"), 1);
    VELMO_DELETE(other, kMemGfxDevice);
}

TEST_F(MetalDeviceTest, PluginTableTurnsAClientsSurfaceHandlesIntoMetalSurfaces)
{
    RegisterMetalPluginInterface();
    const MetalPluginInterface& api = GetMetalPluginInterface();
    MakeDevice();
    GfxDeviceClient* client = CreateGfxDeviceClientWithBackend(device, false);
    SetGfxDevice(client);
    RenderSurfaceBase* handle =
        client->CreateRenderColorSurface(client->CreateTextureID(), 4, 4, 1, 1, 2, kGfxFormatR8G8B8A8UNorm, 0);
    ASSERT_NE(handle, nullptr);

    RenderSurfaceBase* real = api.GetRealSurface(handle);
    EXPECT_NE(real, handle);
    EXPECT_EQ(real, client->GetRealRenderSurface(handle));
    EXPECT_EQ(api.GetSurfaceTexture(real), static_cast<RenderSurfaceMetal*>(real)->texture);
    EXPECT_NE(api.GetSurfaceTexture(real), nullptr);

    client->DestroyRenderSurface(handle);
    SetGfxDevice(device);
    // The fixture destroys the Metal device, not the client in front of it.
    client->SetRealDevice(nullptr);
    VELMO_DELETE(client, kMemGfxDevice);
}
