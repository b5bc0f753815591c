/*
 * Sets up and tears down a Metal device for each test, together with a small shell that owns a
 * layer, a colour surface and a depth surface. The device reaches that shell through hook
 * functions, which carry no context argument, so the shell's state lives in file-level variables
 * shared by the hooks, MakeDevice and DestroyDevice. SetUp has to run before MakeDevice, and
 * TearDown destroys the device before it checks for validation errors and leaked layer objects.
 */
#include "tests/MetalDevice/MetalDeviceTestSupport.h"

#include <cstring>

#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Graphics/Image/GraphicsFormat.h"

namespace
{
Metal::Layer* s_Layer = nullptr;
// Shared by address with the shell's colour surface, so a drawable stored here is the one
// EndFrameRendering presents.
MetalShellSurface s_ShellSurface;
RenderSurfaceBase* s_ShellColor = nullptr;
RenderSurfaceBase* s_ShellDepth = nullptr;

Metal::Device* GetDevice() { return Metal::CreateSystemDefaultDevice(); }
Metal::Bundle* GetBundle() { return Metal::AutoreleaseRef(Metal::Bundle::NewWithPath(Metal::kFrameworkPath)); }
void GetSurfaces(RenderSurfaceBase** color, RenderSurfaceBase** depth)
{
    *color = s_ShellColor;
    *depth = s_ShellDepth;
}
void EndFrameRendering()
{
    // The shell presents the drawable it handed out on the current buffer.
    if (s_ShellSurface.drawable != nullptr)
    {
        GetCurrentMetalCommandBuffer()->PresentDrawable(s_ShellSurface.drawable);
        Metal::ReleaseRef(s_ShellSurface.drawable);
        // Cleared so that another call without a new drawable neither presents nor counts again.
        s_ShellSurface.drawable = nullptr;
        ++g_TestShellPresents;
    }
    // The next frame takes a fresh drawable.
    static_cast<RenderSurfaceMetal*>(s_ShellColor)->shellSurface = &s_ShellSurface;
}
}

int g_TestShellPresents = 0;

Metal::Layer* GetTestShellLayer() { return s_Layer; }

void MetalDeviceTest::SetUp()
{
    // Taken before the pool and the device exist, because TearDown expects the count to return to
    // exactly this value.
    liveBefore = Metal::GetLiveObjectCount();
    Metal::SetObjectTracking(true);
    Metal::PushAutoreleasePool();
    Metal::ResetValidationErrors();
    g_TestShellPresents = 0;
}

void MetalDeviceTest::TearDown()
{
    // The device goes first and the pool second: autoreleased objects live until the pop and would
    // otherwise be counted as leaks.
    DestroyDevice();
    Metal::PopAutoreleasePool();
    EXPECT_EQ(Metal::GetValidationErrorCount(), 0u) << Metal::GetLastValidationError();
    EXPECT_EQ(Metal::GetLiveObjectCount(), liveBefore) << "layer objects left alive:\n" << Metal::DescribeTrackedObjects();
    Metal::SetObjectTracking(false);
}

void MetalDeviceTest::MakeDevice(const Metal::DeviceConfig& config)
{
    Metal::EnableDefaultDevice(config);
    MetalShellHooks hooks;
    hooks.getDevice = &GetDevice;
    hooks.getFrameworkBundle = &GetBundle;
    hooks.getMainDisplaySurfaces = &GetSurfaces;
    hooks.endFrameRendering = &EndFrameRendering;
    SetMetalShellHooks(hooks);
    // The map is created before the device and outlives it; DestroyDevice takes them down in
    // reverse order.
    CreateTextureIDMap();
    device = static_cast<GfxDeviceMetal*>(CreateGfxDeviceMetal());
    ASSERT_NE(device, nullptr);
    SetRealGfxDevice(device);
    SetGfxDevice(device);
    // The shell: a drawable layer of 64 x 48 and a depth surface.
    s_Layer = new Metal::Layer();
    s_Layer->SetDevice(device->GetMetalDevice());
    s_Layer->SetPixelFormat(Metal::kPixelFormatBGRA8Unorm);
    s_Layer->SetDrawableSize(64, 48);
    s_Layer->SetFramebufferOnly(false);
    s_ShellSurface.layer = s_Layer;
    s_ShellColor = device->AllocRenderSurface(true);
    MetalInitSystemSurface(s_ShellColor, true, TextureID(), 0, 64, 48, 1, true);
    static_cast<RenderSurfaceMetal*>(s_ShellColor)->shellSurface = &s_ShellSurface;
    s_ShellDepth = device->CreateRenderDepthSurface(TextureID(), 64, 48, 1, 1, 2, 2, 0);
    s_ShellDepth->isBackBuffer = 1;
}

void MetalDeviceTest::DestroyDevice()
{
    // Lets a test destroy the device itself, or never make one, and still run TearDown.
    if (device == nullptr)
        return;
    device->FinishRendering();
    // A drawable handed out but not yet presented still holds a reference here.
    Metal::ReleaseRef(s_ShellSurface.drawable);
    s_ShellSurface = MetalShellSurface();
    s_ShellDepth->isBackBuffer = 0;
    device->DestroyRenderSurface(s_ShellDepth);
    device->DeallocRenderSurface(s_ShellColor);
    s_ShellColor = nullptr;
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    VELMO_DELETE(device, kMemGfxDevice);
    device = nullptr;
    Metal::ReleaseRef(s_Layer);
    s_Layer = nullptr;
    DestroyTextureIDMap();
    Metal::DisableDefaultDevice();
    SetMetalShellHooks(MetalShellHooks());
}

RenderSurfaceBase* MetalDeviceTest::NewColorSurface(int width, int height, int samples, uint32_t flags)
{
    TextureID id = device->CreateTextureID();
    return device->CreateRenderColorSurface(id, width, height, samples, 1, 2, kGfxFormatR8G8B8A8UNorm, flags);
}

RenderSurfaceBase* MetalDeviceTest::NewDepthSurface(int width, int height, int format)
{
    return device->CreateRenderDepthSurface(TextureID(), width, height, 1, 1, 2, format, 0);
}

void MetalDeviceTest::SetTarget(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    RenderTargetSetup setup;
    std::memset(&setup, 0, sizeof(setup));
    setup.color[0] = color;
    setup.depth = depth;
    // A null colour gives a depth-only setup with a count of 0.
    setup.colorCount = color != nullptr ? 1 : 0;
    setup.cubeFace = -1;
    device->SetRenderTargets(setup);
}

// Returns one mip level of the first layer as tightly packed rows. Sizes halve per level but stop
// at 1: a width of 8 gives 2 at level 2 and 1 at level 4.
std::vector<uint8_t> MetalDeviceTest::ReadTexture(Metal::Texture* texture, uint32_t level)
{
    const Metal::PixelFormatInfo* info = Metal::GetPixelFormatInfo(texture->GetPixelFormat());
    uint32_t w = std::max(1u, texture->GetWidth() >> level), h = std::max(1u, texture->GetHeight() >> level);
    std::vector<uint8_t> out(Metal::RowBytes(*info, w) * Metal::BlockRows(*info, h));
    // Straight from the storage: works for framebuffer-only textures too.
    const Metal::TextureStorage& s = texture->GetStorage();
    const uint8_t* plane = const_cast<Metal::TextureStorage&>(s).Plane(texture->StorageLayer(0), texture->StorageLevel(level));
    // The copy is bounded by both sizes; if the plane is smaller, the remaining bytes stay zero.
    std::memcpy(out.data(), plane, std::min(out.size(), s.PlaneSize(texture->StorageLayer(0), texture->StorageLevel(level))));
    return out;
}
