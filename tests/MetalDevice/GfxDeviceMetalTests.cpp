// The Metal device over the layer: capabilities, frames in flight, render
// passes with their load and store actions, clears, the final blit,
// textures, buffers and readback, read back from the layer's textures.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/BoundedSemaphore.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/Graphics/Image/GraphicsFormat.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Utilities/PlatformDevice.h"
#include "tests/MetalDevice/MetalDeviceTestSupport.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/Runtime/TestRuntime.h"
#include "tests/Support/TestObjects.h"

namespace
{
RenderSurfaceMetal* AsMetal(RenderSurfaceBase* s) { return static_cast<RenderSurfaceMetal*>(s); }

const Metal::EncodedPass* LastRenderPass(Metal::CommandBuffer* cb)
{
    for (size_t i = cb->GetPassCount(); i-- > 0;)
        if (cb->GetPass(i).kind == Metal::kEncoderRender)
            return &cb->GetPass(i);
    return nullptr;
}
}

TEST(MetalCaps, FamiliesVendorWordsSampleCountsAndMemorylessMSAA)
{
    struct Case
    {
        const char* name;
        bool family2, family3, family32;
        uint64_t samples;
        int maxMRTs;
        uint8_t apple, intel, memorylessMSAA;
    } cases[] = {
        {"Velmo Software Renderer", true, true, true, (1u << 1) | (1u << 2) | (1u << 4), 8, 0, 0, 1},
        {"An APPLE design", false, false, false, 1u << 1, 4, 1, 0, 0},
        {"intel-ish", true, true, false, (1u << 1) | (1u << 4), 8, 0, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Metal::DeviceConfig config;
        config.name = c.name;
        config.family2 = c.family2;
        config.family3 = c.family3;
        config.family32 = c.family32;
        config.sampleCounts = c.samples;
        Metal::Device* device = new Metal::Device(config);
        GraphicsCaps caps;
        InitGraphicsCapsMetal(device, caps, 110000);
        EXPECT_EQ(caps.maxMRTs, c.maxMRTs);
        EXPECT_EQ((caps.featureFlags & kGfxFeatureMRT8) != 0, c.family2);
        EXPECT_EQ(caps.featureFlags & ~kGfxFeatureMRT8, 0xCFF7u);
        EXPECT_EQ(caps.supportedMSAASampleCounts[7], c.samples);
        EXPECT_EQ(caps.metal.isApple, c.apple);
        EXPECT_EQ(caps.metal.isIntel, c.intel);
        EXPECT_EQ(caps.has32BitIndexBuffer, c.intel ? 0 : 1);
        EXPECT_EQ(caps.metal.isNVIDIA + caps.metal.isAMD, 0);
        // Follows the memoryless flag it is computed from.
        EXPECT_EQ(caps.hasMemorylessMSAA, c.memorylessMSAA);
        EXPECT_EQ(caps.metal.memorylessAttachmentsAvailable, c.family32 ? 1 : 0);
        EXPECT_EQ(caps.rendererString, c.name);
        EXPECT_EQ(caps.usesReversedZ, 1);
        EXPECT_EQ(caps.videoMemoryMB, (float)GetMemoryBudgetMB());
        device->Release();
    }
}

TEST_F(MetalDeviceTest, DestructionEmptiesTheCapsStrings)
{
    MakeDevice();
    const GraphicsCaps& caps = *GetGraphicsCaps();
    EXPECT_EQ(caps.versionString, "Metal");
    DestroyDevice();
    for (const core::string* s : {&caps.rendererString, &caps.vendorString, &caps.versionString,
                                  &caps.apiVersionString, &caps.driverVersionString})
        EXPECT_TRUE(s->empty());
}

TEST_F(MetalDeviceTest, CreationNeedsTheLayersDefaultDevice)
{
    MetalShellHooks hooks;
    hooks.getDevice = []() { return Metal::CreateSystemDefaultDevice(); };
    SetMetalShellHooks(hooks);
    Metal::DisableDefaultDevice();
    EXPECT_EQ(CreateGfxDeviceMetal(), nullptr);
    SetMetalShellHooks(MetalShellHooks());
}

TEST_F(MetalDeviceTest, ClearsBecomeLoadActionsOrTheClearQuadInsideAnOpenPass)
{
    MakeDevice();
    RenderSurfaceBase* color = NewColorSurface(8, 4);
    RenderSurfaceBase* depth = NewDepthSurface(8, 4);
    SetTarget(color, depth);
    const float red[4] = {1, 0, 0, 1};
    device->Clear(kGfxClearAll, red, 1.0f, 3);
    ASSERT_TRUE(device->IsRenderPassOpen());
    Metal::CommandBuffer* cb = device->GetCurrentCommandBuffer();
    const Metal::EncodedPass* pass = LastRenderPass(cb);
    ASSERT_NE(pass, nullptr);
    // Depth is stored reversed: a clear to 1 is a Metal clear of 0.
    EXPECT_EQ(pass->pass->DepthAttachment()->clearDepth, 0.0);
    EXPECT_EQ(pass->pass->ColorAttachment(0)->loadAction, Metal::kLoadActionClear);
    EXPECT_EQ(pass->pass->StencilAttachment()->clearStencil, 3u);
    for (const Metal::Command& command : pass->commands) // state only: no draw
        EXPECT_TRUE(command.kind != Metal::kCmdDrawPrimitives && command.kind != Metal::kCmdDrawIndexedPrimitives)
            << Metal::GetCommandName(command.kind);

    // Inside the open pass a colour clear over a viewport draws the quad.
    device->SetViewport(RectInt(2, 0, 4, 4));
    const float green[4] = {0, 1, 0, 1};
    device->Clear(kGfxClearColor, green, 1.0f, 0);
    device->FinishRendering();
    GetMetalDevice()->GetMetalDevice()->WaitIdle();
    // Render textures of the default format are BGRA8: red is byte 2.
    std::vector<uint8_t> pixels = ReadTexture(AsMetal(color)->texture);
    for (int x = 0; x < 8; ++x)
    {
        const bool inside = x >= 2 && x < 6;
        EXPECT_EQ(pixels[x * 4 + 2], inside ? 0 : 255) << x;
        EXPECT_EQ(pixels[x * 4 + 1], inside ? 255 : 0) << x;
    }
    // The quad leaves depth and stencil alone when only colour is cleared.
    std::vector<uint8_t> d = ReadTexture(AsMetal(depth)->texture);
    float stored;
    std::memcpy(&stored, d.data(), 4);
    EXPECT_EQ(stored, 0.0f);
    EXPECT_EQ(ReadTexture(AsMetal(depth)->resolveOrStencil)[0], 3);
    device->DestroyRenderSurface(color);
    device->DestroyRenderSurface(depth);
}

TEST_F(MetalDeviceTest, ClearInsideAnOpenPassFillsWithoutBiasAndPutsTheCallersStateBack)
{
    MakeDevice();
    RenderSurfaceBase* color = NewColorSurface(4, 4);
    RenderSurfaceBase* depth = NewDepthSurface(4, 4);
    SetTarget(color, depth);
    const float black[4] = {0, 0, 0, 1};
    device->Clear(kGfxClearAll, black, 1.0f, 0);
    // The caller draws in wireframe with a biased raster state and its own
    // blend, depth and stencil objects and matrices.
    GfxRasterState biased = {};
    biased.cullMode = 2;
    biased.depthBias = 4;
    const DeviceRasterState* raster = device->CreateRasterState(biased);
    GfxBlendState additive = {};
    additive.renderTargets[0] = GfxRenderTargetBlendState{15, 1, 1, 1, 1, 0, 0, 0};
    const DeviceBlendState* blend = device->CreateBlendState(additive);
    const DeviceDepthState* depthState = device->CreateDepthState(GfxDepthState{0, 4});
    GfxStencilState stencilDesc = {};
    stencilDesc.stencilEnable = 1;
    stencilDesc.readMask = stencilDesc.writeMask = 255;
    stencilDesc.stencilFuncFront = stencilDesc.stencilFuncBack = 3;
    const DeviceStencilState* stencil = device->CreateStencilState(stencilDesc);
    device->SetRasterState(raster);
    device->SetBlendState(blend);
    device->SetDepthState(depthState);
    device->SetStencilState(stencil, 7);
    device->SetWireframe(true);
    Matrix4x4f view, world, projection;
    view.SetTranslate(Vector3f(1, 2, 3));
    world.SetTranslate(Vector3f(-4, 5, 6));
    projection.SetOrtho(-2, 2, -2, 2, 0.5f, 50);
    device->SetProjectionMatrix(projection);
    device->SetViewMatrix(view);
    device->SetWorldMatrix(world);

    const float green[4] = {0, 1, 0, 1};
    device->Clear(kGfxClearColor | kGfxClearDepth, green, 1.0f, 0);

    // The quad is filled, culls nothing and carries no bias.
    const Metal::EncodedPass* pass = LastRenderPass(device->GetCurrentCommandBuffer());
    ASSERT_NE(pass, nullptr);
    const Metal::Command* fill = nullptr;
    const Metal::Command* bias = nullptr;
    const Metal::Command* cull = nullptr;
    bool drawn = false;
    for (const Metal::Command& c : pass->commands)
    {
        if (c.kind == Metal::kCmdSetTriangleFillMode)
            fill = &c;
        else if (c.kind == Metal::kCmdSetDepthBias)
            bias = &c;
        else if (c.kind == Metal::kCmdSetCullMode)
            cull = &c;
        else if (c.kind == Metal::kCmdDrawPrimitives || c.kind == Metal::kCmdDrawIndexedPrimitives)
            drawn = true;
    }
    ASSERT_TRUE(drawn);
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->index, (uint32_t)Metal::kFillModeFill);
    ASSERT_NE(bias, nullptr);
    EXPECT_EQ(bias->floats[0], 0.0f);
    ASSERT_NE(cull, nullptr);
    EXPECT_EQ(cull->index, (uint32_t)Metal::kCullModeNone);

    // Everything the caller set is in force again.
    EXPECT_TRUE(device->GetWireframe());
    EXPECT_EQ(device->GetCurrentBlendState(), blend);
    EXPECT_EQ(device->GetCurrentDepthState(), depthState);
    EXPECT_EQ(device->GetCurrentStencilState(), stencil);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(device->GetViewMatrix().GetPtr()[i], view.GetPtr()[i]) << i;
        EXPECT_EQ(device->GetWorldMatrix().GetPtr()[i], world.GetPtr()[i]) << i;
        EXPECT_EQ(device->GetProjectionMatrix().GetPtr()[i], projection.GetPtr()[i]) << i;
    }

    device->FinishRendering();
    GetMetalDevice()->GetMetalDevice()->WaitIdle();
    std::vector<uint8_t> pixels = ReadTexture(AsMetal(color)->texture);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(pixels[i * 4 + 1], 255) << i;
    device->DestroyRenderSurface(color);
    device->DestroyRenderSurface(depth);
}

TEST_F(MetalDeviceTest, ReadbackImageReadsTheBottomRowsOfTheTargetBottomFirst)
{
    MakeDevice();
    RenderSurfaceBase* color = NewColorSurface(16, 100);
    // Row r of the (BGRA) texture holds the value r in red.
    std::vector<uint8_t> rows(16 * 100 * 4);
    for (int r = 0; r < 100; ++r)
        for (int x = 0; x < 16; ++x)
            rows[(r * 16 + x) * 4 + 2] = (uint8_t)r;
    AsMetal(color)->texture->ReplaceRegion(Metal::Region::Make2D(0, 0, 16, 100), 0, rows.data(), 64);
    SetTarget(color, nullptr);
    std::vector<uint8_t> out(16 * 16 * 4);
    ImageReference image = MakeImageView(16, 16, 64, kTexFormatRGBA32, out.data());
    ASSERT_TRUE(device->ReadbackImage(image, 0, 0, 16, 16, 0, 0));
    for (int r = 0; r < 16; ++r)
        EXPECT_EQ(out[r * 64], 99 - r) << "destination row " << r;
    device->DestroyRenderSurface(color);
}

TEST_F(MetalDeviceTest, ReadbackImageReadsTheActiveTargetIntoTheImagesOwnFormat)
{
    MakeDevice();
    device->PresentFrame(); // the shell's surfaces are the back buffer
    const float blue[4] = {0, 0, 1, 1};
    device->Clear(kGfxClearColor, blue, 1.0f, 0);
    // A half-float target holds values above 1; a half-float image keeps them.
    TextureID id = device->CreateTextureID();
    RenderSurfaceBase* hdr = device->CreateRenderColorSurface(id, 4, 4, 1, 1, 2, kGfxFormatR16G16B16A16SFloat, 0);
    SetTarget(hdr, nullptr);
    const float bright[4] = {2.5f, 0.25f, 0, 1};
    device->Clear(kGfxClearColor, bright, 1.0f, 0);
    std::vector<uint16_t> halves(4 * 4 * 4);
    ImageReference image = MakeImageView(4, 4, 4 * 8, kTexFormatRGBAHalf, halves.data());
    ASSERT_TRUE(device->ReadbackImage(image, 0, 0, 4, 4, 0, 0));
    EXPECT_FLOAT_EQ(Metal::HalfToFloat(halves[0]), 2.5f);
    EXPECT_FLOAT_EQ(Metal::HalfToFloat(halves[1]), 0.25f);
    EXPECT_FLOAT_EQ(Metal::HalfToFloat(halves[2]), 0.0f);
    EXPECT_EQ(device->GetActiveRenderColorSurface(0), hdr);
    // A memoryless target cannot be read: false, nothing logged, the image
    // as it was.
    RenderSurfaceBase* memoryless = NewColorSurface(4, 4, 1, kMetalSurfaceMemoryless);
    SetTarget(memoryless, nullptr);
    LogCapture::Clear();
    EXPECT_FALSE(device->ReadbackImage(image, 0, 0, 4, 4, 0, 0));
    EXPECT_TRUE(LogCapture::Entries().empty());
    EXPECT_FLOAT_EQ(Metal::HalfToFloat(halves[0]), 2.5f);
    device->DestroyRenderSurface(memoryless);
    device->DestroyRenderSurface(hdr);
}

TEST_F(MetalDeviceTest, ReadPixelsReadsTheScreenWithTheShellsSurfacesAsTargets)
{
    MakeDevice();
    device->PresentFrame(); // the shell's surfaces are the back buffer
    const float blue[4] = {0, 0, 1, 1};
    device->Clear(kGfxClearColor, blue, 1.0f, 0);
    RenderSurfaceBase* offscreen = NewColorSurface(4, 4);
    SetTarget(offscreen, nullptr);
    const float green[4] = {0, 1, 0, 1};
    device->Clear(kGfxClearColor, green, 1.0f, 0);
    std::vector<uint8_t> out(4 * 4 * 4);
    ASSERT_TRUE(device->ReadPixels(0, 0, 4, 4, out.data()));
    EXPECT_EQ((std::vector<uint8_t>(out.begin(), out.begin() + 4)), (std::vector<uint8_t>{0, 0, 255, 255}));
    RenderSurfaceBase* shellColor = nullptr;
    RenderSurfaceBase* shellDepth = nullptr;
    GetMetalShellHooks().getMainDisplaySurfaces(&shellColor, &shellDepth);
    EXPECT_EQ(device->GetActiveRenderColorSurface(0), shellColor);
    EXPECT_EQ(device->GetActiveRenderDepthSurface(), shellDepth);
    device->DestroyRenderSurface(offscreen);
}

TEST_F(MetalDeviceTest, EndingAPassWithoutKeepingTargetsLeavesOnlyTheBackBuffer)
{
    MakeDevice();
    RenderSurfaceBase* colors[3] = {NewColorSurface(4, 4), NewColorSurface(4, 4), NewColorSurface(4, 4)};
    RenderTargetSetup setup;
    std::memset(&setup, 0, sizeof(setup));
    for (int i = 0; i < 3; ++i)
        setup.color[i] = colors[i];
    setup.colorCount = 3;
    setup.cubeFace = -1;
    device->SetRenderTargets(setup);
    device->EnsureMetalRenderPass();
    device->EndMetalRenderPass(false);
    const GfxDeviceMetal::ActiveTargets& active = device->GetActiveTargets();
    EXPECT_EQ(active.colorCount, 1);
    EXPECT_TRUE(active.color[0]->isBackBuffer);
    EXPECT_EQ(active.color[1], nullptr);
    EXPECT_EQ(active.color[2], nullptr);
    for (RenderSurfaceBase* c : colors)
        device->DestroyRenderSurface(c);
}

TEST_F(MetalDeviceTest, DepthComparesAreMirroredAndDepthStencilStatesCachedByContent)
{
    MakeDevice();
    const struct
    {
        int engine;
        uint32_t metal;
    } cases[] = {{2, Metal::kCompareGreater}, {4, Metal::kCompareGreaterEqual}, {5, Metal::kCompareLess},
                 {7, Metal::kCompareLessEqual}, {3, Metal::kCompareEqual}, {8, Metal::kCompareAlways}};
    for (const auto& c : cases)
    {
        GfxDepthState state{1, (int8_t)c.engine};
        const DepthStateMetal* d = static_cast<const DepthStateMetal*>(device->CreateDepthState(state));
        EXPECT_EQ(d->compare, c.metal) << c.engine;
        device->SetDepthState(d);
        EXPECT_EQ(device->GetDepthStencilState()->depthCompare, (Metal::CompareFunction)c.metal);
    }
    const size_t count = device->GetDepthStencilStateCount();
    device->SetDepthState(device->CreateDepthState(GfxDepthState{1, 4}));
    Metal::DepthStencilState* again = device->GetDepthStencilState();
    EXPECT_EQ(device->GetDepthStencilStateCount(), count);
    EXPECT_EQ(again->GetLabel(), "DepthState_#1");
}

// Stencil faces only reach a depth surface with a stencil texture, a face
// with compare 0 keeps the default, and older systems swap the faces only
// under an inverted projection.
TEST_F(MetalDeviceTest, DepthStencilStatesFollowTheDepthSurfaceAndTheInvertedProjection)
{
    MakeDevice();
    RenderSurfaceBase* color = NewColorSurface(4, 4);
    RenderSurfaceBase* withStencil = NewDepthSurface(4, 4, 2);
    RenderSurfaceBase* depthOnly = NewDepthSurface(4, 4, 1);
    GfxStencilState stencil = {};
    stencil.stencilEnable = 1;
    stencil.readMask = stencil.writeMask = 0xFF;
    stencil.stencilFuncFront = 3; // equal
    device->SetStencilState(device->CreateStencilState(stencil), 1);
    uint8_t& swapFaces = GetGraphicsCaps()->metal.swapStencilFacesForWinding;
    const uint8_t swapBefore = swapFaces;
    swapFaces = 1;
    struct Case
    {
        RenderSurfaceBase* depth;
        bool invert;
        bool front, back;
    };
    for (const Case& c : {Case{withStencil, false, true, false}, Case{depthOnly, false, false, false},
                          Case{withStencil, true, false, true}})
    {
        SetTarget(color, c.depth);
        device->SetInvertProjectionMatrix(c.invert);
        const Metal::DepthStencilState* state = device->GetDepthStencilState();
        EXPECT_EQ(state->front.enabled, c.front) << c.invert;
        EXPECT_EQ(state->back.enabled, c.back) << c.invert;
        if (c.front)
            EXPECT_EQ(state->front.compare, Metal::kCompareEqual);
    }
    swapFaces = swapBefore;
    device->SetInvertProjectionMatrix(false);
    device->DestroyRenderSurface(depthOnly);
    device->DestroyRenderSurface(withStencil);
    device->DestroyRenderSurface(color);
}

TEST_F(MetalDeviceTest, TextureUploadsDropLevelsBelowABlockAndRegionsWriteTheirLevelConverted)
{
    MakeDevice();
    // ASTC 4x4 at 256 x 256 with a full chain of 9 levels: 7 are made.
    TextureID astc = device->CreateTextureID();
    std::vector<uint8_t> blocks(256 * 256 * 2, 0);
    device->UploadTexture2D(astc, 2, blocks.data(), (int)blocks.size(), 256, 256, kGfxFormatASTC4x4SRGB + 7, 9, 0, 0);
    ASSERT_NE(GetMetalTexture(astc), nullptr);
    EXPECT_EQ(GetMetalTexture(astc)->GetMipmapLevelCount(), 7u);

    // RGB24 becomes RGBA8; a region of level 1 is written there, converted.
    TextureID rgb = device->CreateTextureID();
    std::vector<uint8_t> base(8 * 8 * 3 + 4 * 4 * 3 + 2 * 2 * 3 + 3, 9);
    device->UploadTexture2D(rgb, 2, base.data(), (int)base.size(), 8, 8, kGfxFormatR8G8B8UNorm, 4, 0, 0);
    Metal::Texture* t = GetMetalTexture(rgb);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetPixelFormat(), (uint32_t)Metal::kPixelFormatRGBA8Unorm);
    EXPECT_EQ(ReadTexture(t)[3], 255);
    const uint8_t region[2 * 3] = {10, 20, 30, 40, 50, 60};
    device->UploadTextureSubData2D(rgb, region, sizeof(region), 1, 1, 2, 2, 1, kGfxFormatR8G8B8UNorm);
    std::vector<uint8_t> level1 = ReadTexture(t, 1);
    const uint8_t* p = &level1[(2 * 4 + 1) * 4];
    EXPECT_EQ((std::vector<uint8_t>(p, p + 8)), (std::vector<uint8_t>{10, 20, 30, 255, 40, 50, 60, 255}));
    EXPECT_EQ(ReadTexture(t, 0)[(2 * 8 + 1) * 4], 9); // level 0 untouched
    device->DeleteTexture(astc);
    device->DeleteTexture(rgb);
}

// A cube array holds six faces per cube, each face its own slice in the
// order the data gives them.
TEST_F(MetalDeviceTest, CubeArrayUploadsFillEveryFaceOfEveryCube)
{
    MakeDevice();
    const int size = 4, cubes = 2;
    const size_t face = size * size * 4;
    std::vector<uint8_t> data(face * 6 * cubes);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (uint8_t)(10 + i / face);
    TextureID id = device->CreateTextureID();
    device->UploadTextureCubeArray(id, data.data(), face, size, cubes, kGfxFormatR8G8B8A8UNorm, 1, 0);
    Metal::Texture* t = GetMetalTexture(id);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetTextureType(), Metal::kTextureTypeCubeArray);
    EXPECT_EQ(t->GetArrayLength(), (uint32_t)cubes);
    for (uint32_t slice = 0; slice < 6u * cubes; ++slice)
    {
        std::vector<uint8_t> texels(face, 0);
        ASSERT_TRUE(t->GetBytes(texels.data(), size * 4, 0, Metal::Region::Make2D(0, 0, size, size), 0, slice));
        EXPECT_EQ(texels, std::vector<uint8_t>(face, (uint8_t)(10 + slice))) << "slice " << slice;
    }
    device->DeleteTexture(id);
}

// Data that does not hold every level of every slice, or levels that cannot
// be converted to the upload format, skip the upload with a logged error:
// nothing is read past the data and no texture is silently left blank.
TEST_F(MetalDeviceTest, TextureUploadsRefuseShortDataAndFailedConversions)
{
    MakeDevice();
    struct Case
    {
        const char* name;
        int dimension; // 2 or 4 (cube)
        int format;    // engine texture format
        size_t bytes;  // per face for cubes
        int size, mips;
        const char* message;
    } cases[] = {
        {"2D short of its last level", 2, 4, 8 * 8 * 4 + 4 * 4 * 4, 8, 3, "smaller than"},
        {"cube face short", 4, 4, 4 * 4 * 4 - 1, 4, 1, "smaller than"},
        {"converted 2D short", 2, 3, 8 * 8 * 3 - 3, 8, 1, "smaller than"},
        {"crunched data that does not decode", 2, 28, 4096, 8, 1, "cannot be converted"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const GraphicsFormat format = TextureFormatToGfxFormat((TextureFormat)c.format, false);
        std::vector<uint8_t> data(c.dimension == 4 ? 6 * c.bytes : c.bytes, 7);
        TextureID id = device->CreateTextureID();
        LogCapture::Begin();
        LogCapture::KeepOffConsole();
        if (c.dimension == 4)
            device->UploadTextureCube(id, data.data(), (int)c.bytes, c.size, format, c.mips, 0);
        else
            device->UploadTexture2D(id, 2, data.data(), (int)data.size(), c.size, c.size, format, c.mips, 0, 0);
        std::vector<std::string> errors;
        for (const CapturedLog& entry : LogCapture::Entries())
            errors.push_back(entry.message);
        LogCapture::End();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(c.message), std::string::npos) << errors[0];
        device->DeleteTexture(id);
    }
}

// A texture the device cannot sample in its compressed format is kept
// decompressed; a region written later is decompressed the same way.
TEST_F(MetalDeviceTest, RegionsOfADecompressedTextureAreDecompressedToo)
{
    Metal::DeviceConfig config;
    config.family2 = false; // no ASTC
    MakeDevice(config);
    const GraphicsFormat astc = TextureFormatToGfxFormat((TextureFormat)48, false);
    ASSERT_FALSE(GetGraphicsCaps()->supportsTextureFormat[48]);
    // Constant-colour blocks: RGBA as four 16-bit values after the marker.
    auto block = [](uint16_t r, uint16_t g, uint16_t b) {
        std::vector<uint8_t> bytes = {0xFC, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        for (uint16_t v : {r, g, b, (uint16_t)0xFFFF})
        {
            bytes.push_back((uint8_t)(v & 0xFF));
            bytes.push_back((uint8_t)(v >> 8));
        }
        return bytes;
    };
    std::vector<uint8_t> black;
    for (int i = 0; i < 4; ++i)
    {
        const std::vector<uint8_t> b = block(0, 0, 0);
        black.insert(black.end(), b.begin(), b.end());
    }
    TextureID id = device->CreateTextureID();
    LogCapture::Begin();
    LogCapture::KeepOffConsole();
    device->UploadTexture2D(id, 2, black.data(), (int)black.size(), 8, 8, astc, 1, 0, 0);
    Metal::Texture* t = GetMetalTexture(id);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetPixelFormat(), (uint32_t)Metal::kPixelFormatRGBA8Unorm);
    const std::vector<uint8_t> red = block(0xFFFF, 0, 0);
    device->UploadTextureSubData2D(id, red.data(), (int)red.size(), 0, 4, 4, 4, 4, astc);
    const bool errors = !LogCapture::Entries().empty();
    LogCapture::End();
    EXPECT_FALSE(errors);
    const std::vector<uint8_t> pixels = ReadTexture(t);
    const uint8_t* inside = &pixels[(5 * 8 + 5) * 4];
    EXPECT_EQ((std::vector<uint8_t>(inside, inside + 4)), (std::vector<uint8_t>{255, 0, 0, 255}));
    const uint8_t* outside = &pixels[(1 * 8 + 1) * 4];
    EXPECT_EQ((std::vector<uint8_t>(outside, outside + 4)), (std::vector<uint8_t>{0, 0, 0, 255}));
    device->DeleteTexture(id);
}

// A block-compressed texture's levels can be narrower than a block in one
// direction (16 x 4 gives 8 x 2 and 4 x 1): each level is copied at its own
// size, never the block size past its edge.
TEST_F(MetalDeviceTest, CopyingACompressedTextureCopiesLevelsNarrowerThanABlock)
{
    MakeDevice();
    const GraphicsFormat astc = (GraphicsFormat)(kGfxFormatASTC4x4SRGB + 7);
    std::vector<uint8_t> blocks(64 + 32 + 16 + 16 + 16);
    for (size_t i = 0; i < blocks.size(); ++i)
        blocks[i] = (uint8_t)(i * 7 + 1);
    TextureID source = device->CreateTextureID(), destination = device->CreateTextureID();
    device->UploadTexture2D(source, 2, blocks.data(), (int)blocks.size(), 16, 4, astc, 5, 0, 0);
    const std::vector<uint8_t> zeros(blocks.size(), 0);
    device->UploadTexture2D(destination, 2, zeros.data(), (int)zeros.size(), 16, 4, astc, 5, 0, 0);
    Metal::Texture* from = GetMetalTexture(source);
    Metal::Texture* to = GetMetalTexture(destination);
    ASSERT_NE(from, nullptr);
    ASSERT_NE(to, nullptr);
    ASSERT_EQ(from->GetMipmapLevelCount(), 3u);
    const uint64_t errors = Metal::GetValidationErrorCount();
    device->CopyTexture(source, destination);
    device->FinishRendering();
    device->GetMetalDevice()->WaitIdle();
    EXPECT_EQ(Metal::GetValidationErrorCount(), errors);
    for (uint32_t level = 0; level < 3; ++level)
        EXPECT_EQ(ReadTexture(to, level), ReadTexture(from, level)) << "level " << level;
    device->DeleteTexture(source);
    device->DeleteTexture(destination);
}

TEST_F(MetalDeviceTest, FramesPresentTheDrawableAndTheFifthPresentWaitsForACompletion)
{
    MakeDevice();
    Metal::Device* metal = device->GetMetalDevice();
    RenderSurfaceBase* offscreen = NewColorSurface(4, 4);
    const float blue[4] = {0, 0, 1, 1};
    // The first present starts frame rendering on the shell's surfaces; with
    // MSAA depth resolve their transient options are cleared each frame.
    AsMetal(device->GetBackBufferColorSurface())->options = 4;
    device->PresentFrame();
    EXPECT_EQ(AsMetal(device->GetBackBufferColorSurface())->options, 0);
    // Four frames in flight (drawn off screen: the layer has three drawables).
    metal->HoldCompletion(true);
    for (int i = 0; i < 4; ++i)
    {
        SetTarget(offscreen, nullptr);
        device->Clear(kGfxClearColor, blue, 1.0f, 0);
        device->PresentFrame();
    }
    EXPECT_EQ(GetMetalFramesInFlight()->GetCount(), 0);
    std::atomic<bool> presented{false};
    std::thread fifth([&] {
        Metal::AutoreleasePool pool;
        device->Clear(kGfxClearColor, blue, 1.0f, 0);
        device->PresentFrame();
        presented = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(presented.load());
    metal->HoldCompletion(false);
    fifth.join();
    EXPECT_TRUE(presented.load());
    metal->WaitIdle();
    // The fifth frame cleared the back buffer: its drawable was taken late
    // and presented.
    std::vector<uint8_t> rgba;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(GetTestShellLayer()->ReadPresentedPixels(rgba, w, h));
    EXPECT_EQ(w, 64u);
    EXPECT_EQ((std::vector<uint8_t>(rgba.begin(), rgba.begin() + 4)), (std::vector<uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(g_TestShellPresents, 1);
    device->DestroyRenderSurface(offscreen);
}

TEST_F(MetalDeviceTest, AHundredFramesLeaveNoLayerObjectsBehind)
{
    MakeDevice();
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
    for (int i = 0; i < 100; ++i)
    {
        Metal::AutoreleasePool pool;
        device->Clear(kGfxClearColor | kGfxClearDepth, grey, 1.0f, 0);
        device->PresentFrame();
    }
    // TearDown checks the live count after destruction.
}

TEST_F(MetalDeviceTest, FinalBlitFitsTheSourceAspectIntoTheTarget)
{
    MakeDevice();
    // A 2 x 1 source, all white, into a 4 x 4 target: rows 1 and 2 only.
    TextureID source = device->CreateTextureID();
    const uint8_t white[8] = {255, 255, 255, 255, 255, 255, 255, 255};
    device->UploadTexture2D(source, 2, white, 8, 2, 1, kGfxFormatR8G8B8A8UNorm, 1, 0, 0);
    RenderSurfaceBase* target = NewColorSurface(4, 4);
    ASSERT_TRUE(device->PrepareFinalBlit(AsMetal(target)->texture));
    device->BlitTextureToSurface(source);
    device->FinishRendering();
    device->GetMetalDevice()->WaitIdle();
    std::vector<uint8_t> pixels = ReadTexture(AsMetal(target)->texture);
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(pixels[(y * 4 + 1) * 4], (y == 1 || y == 2) ? 255 : 0) << y;
    EXPECT_EQ(pixels[3], 255); // outside: cleared to opaque black
    device->DeleteTexture(source);
    device->DestroyRenderSurface(target);
}

// A cube face is blitted through a 2D view of that face; a device without
// texture views says so and leaves the target as it was.
TEST_F(MetalDeviceTest, FinalBlitOfACubeFaceNeedsATextureView)
{
    for (bool views : {false, true})
    {
        SCOPED_TRACE(views ? "texture views" : "no texture views");
        Metal::DeviceConfig config;
        config.textureViews = views;
        MakeDevice(config);
        TextureID cube = device->CreateTextureID();
        std::vector<uint8_t> faces(6 * 4 * 4 * 4, 0);
        for (size_t i = 0; i < 16 * 4; ++i)
            faces[2 * 64 + i] = 255; // face 2 white
        device->UploadTextureCube(cube, faces.data(), 64, 4, kGfxFormatR8G8B8A8UNorm, 1, 0);
        RenderSurfaceBase* target = NewColorSurface(4, 4);
        ASSERT_TRUE(device->PrepareFinalBlit(AsMetal(target)->texture));
        LogCapture::Begin();
        LogCapture::KeepOffConsole();
        device->FinalBlit(GetMetalTexture(cube), 2, 0, 0, 0, false);
        const std::vector<std::string> printed = LogCapture::ConsoleAtLevel(kConsolePrintLevel);
        LogCapture::End();
        device->FinishRendering();
        device->GetMetalDevice()->WaitIdle();
        const bool skipped = std::any_of(printed.begin(), printed.end(), [](const std::string& line) {
            return line.find("Metal: device doesn't support creating texture view with specific slice and level, "
                             "skipping blit") != std::string::npos;
        });
        EXPECT_EQ(skipped, !views);
        EXPECT_EQ(ReadTexture(AsMetal(target)->texture)[0], views ? 255 : 0);
        device->DeleteTexture(cube);
        device->DestroyRenderSurface(target);
        DestroyDevice();
    }
}

TEST_F(MetalDeviceTest, BufferWritesTakeAFreshRangeAndLeaveTheOldBytes)
{
    MakeDevice();
    GfxBufferDesc desc;
    desc.size = 64;
    desc.usage = 1; // dynamic
    const std::vector<uint8_t> first(64, 1), second(64, 2);
    GfxBuffer* buffer = device->CreateBuffer(desc, first.data());
    uint8_t* before = static_cast<uint8_t*>(device->BeginBufferWrite(buffer, 0, 64));
    std::memcpy(before, first.data(), 64);
    device->EndBufferWrite(buffer, 64);
    uint8_t* after = static_cast<uint8_t*>(device->BeginBufferWrite(buffer, 0, 64));
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before);
    std::memcpy(after, second.data(), 64);
    device->EndBufferWrite(buffer, 64);
    EXPECT_EQ(before[0], 1); // what an earlier draw read stays
    // A write past the end is refused.
    EXPECT_EQ(device->BeginBufferWrite(buffer, 60, 8), nullptr);
    device->DeleteBuffer(buffer);
}

// Uploads into vertex and index buffers count into the frame statistics by
// the buffer's kind: data at creation, whole updates and finished writes.
TEST_F(MetalDeviceTest, BufferUploadsCountIntoTheFrameStatistics)
{
    MakeDevice();
    device->ResetFrameStats();
    GfxBufferDesc desc;
    desc.size = 32;
    desc.usage = 1;
    desc.target = kGfxBufferTargetVertex;
    const std::vector<uint8_t> bytes(32, 7);
    GfxBuffer* vertices = device->CreateBuffer(desc, bytes.data());
    desc.target = kGfxBufferTargetIndex;
    GfxBuffer* indices = device->CreateBuffer(desc, nullptr);
    device->UpdateBuffer(indices, bytes.data());
    ASSERT_NE(nullptr, device->BeginBufferWrite(vertices, 0, 16));
    device->EndBufferWrite(vertices, 16);

    const GfxDeviceStats& stats = device->GetFrameStats();
    EXPECT_EQ(2, stats.vertexUploads);
    EXPECT_EQ(48u, stats.vertexUploadBytes);
    EXPECT_EQ(1, stats.indexUploads);
    EXPECT_EQ(32u, stats.indexUploadBytes);
    device->DeleteBuffer(vertices);
    device->DeleteBuffer(indices);
}

// A buffer written once writes in place; one written again moves to a fresh
// range (old bytes copied) only while the GPU may still read its range.
TEST_F(MetalDeviceTest, BufferWritesMoveOnlyWhileTheGpuMayReadTheRange)
{
    MakeDevice();
    MetalFrameClock& clock = GetMetalFrameClock();
    const int32_t completedBefore = clock.completed.load();
    struct Case
    {
        int usage;
        bool movesInFrame;
    };
    for (const Case& c : {Case{kGfxBufferUsageStatic, false}, Case{kGfxBufferUsageDynamic, true}})
    {
        GfxBufferDesc desc;
        desc.size = 16;
        desc.usage = c.usage;
        const std::vector<uint8_t> first(16, 1);
        GfxBuffer* buffer = device->CreateBuffer(desc, first.data());
        uint8_t* a = static_cast<uint8_t*>(device->BeginBufferWrite(buffer, 0, 0));
        device->EndBufferWrite(buffer, 16);
        uint8_t* b = static_cast<uint8_t*>(device->BeginBufferWrite(buffer, 0, 0));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(a != b, c.movesInFrame) << c.usage;
        EXPECT_EQ(b[15], 1) << "the old contents come along";
        b[0] = 2;
        device->EndBufferWrite(buffer, 16);
        // Once the GPU has finished this frame the range is written in place.
        clock.completed.store(clock.frame.load() + 1);
        EXPECT_EQ(device->BeginBufferWrite(buffer, 0, 0), b) << c.usage;
        clock.completed.store(completedBefore);
        device->DeleteBuffer(buffer);
    }
}

// A buffer drawn in frames long after it was written keeps its storage busy
// until those frames complete: a later write never lands back in the chunk
// that an in-flight frame still reads, however old the chunk's first use.
TEST_F(MetalDeviceTest, BufferStorageReadByAFrameInFlightIsNeverReused)
{
    MakeDevice();
    MetalFrameClock& clock = GetMetalFrameClock();
    const int32_t frameBefore = clock.frame.load(), completedBefore = clock.completed.load();
    GfxBufferDesc desc;
    desc.size = 16;
    desc.usage = kGfxBufferUsageDynamic;
    GfxBuffer* buffer = device->CreateBuffer(desc, nullptr);
    Metal::Buffer* first = BufferCurrentRange(buffer).buffer;
    ASSERT_NE(first, nullptr);
    // Forty frames later it is drawn; the GPU has finished only two frames before.
    clock.frame.store(frameBefore + 40);
    clock.completed.store(frameBefore + 38);
    RecordBufferUse(buffer, nullptr);
    // Three writes in that frame: none may take the first storage back.
    for (int write = 0; write < 3; ++write)
    {
        ASSERT_NE(device->BeginBufferWrite(buffer, 0, 0), nullptr);
        device->EndBufferWrite(buffer, 16);
        EXPECT_NE(BufferCurrentRange(buffer).buffer, first) << "write " << write;
    }
    device->DeleteBuffer(buffer);
    clock.frame.store(frameBefore);
    clock.completed.store(completedBefore);
}

TEST_F(MetalDeviceTest, ZeroSizedAndComputeBuffers)
{
    MakeDevice();
    LogCapture::Begin();
    LogCapture::KeepOffConsole();
    GfxBufferDesc empty;
    GfxBuffer* one = device->CreateBuffer(empty, nullptr);
    const std::vector<std::string> printed = LogCapture::ConsoleAtLevel(kConsolePrintLevel);
    LogCapture::End();
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_NE(printed[0].find("Metal: buffer with 0 size was requested"), std::string::npos);
    EXPECT_EQ(one->GetSize(), 1u);
    EXPECT_EQ(BufferCurrentRange(one).size, 1u);
    device->DeleteBuffer(one);

    // A compute buffer of 8 bytes holds 12, its counter first; data given at
    // creation survives the counter's zeroing, and its label follows it.
    GfxBufferDesc desc;
    desc.size = 8;
    desc.target = kGfxBufferTargetStructured | kGfxBufferTargetCounter;
    desc.computeID = 41;
    const uint32_t data[2] = {5, 6};
    GfxBuffer* compute = device->CreateBuffer(desc, data);
    const MetalScratchAllocation& range = BufferCurrentRange(compute);
    EXPECT_EQ(range.size, 12u);
    uint32_t stored[3];
    std::memcpy(stored, range.contents + range.offset, sizeof(stored));
    EXPECT_EQ(stored[0], 0u);
    EXPECT_EQ(stored[1], 5u);
    EXPECT_EQ(stored[2], 6u);
    EXPECT_EQ(range.buffer->GetLabel(), "Compute_41");
    const uint32_t seven = 7;
    device->SetComputeBufferData(ComputeBufferID(41), &seven, 4, 4);
    EXPECT_NE(BufferCurrentRange(compute).buffer, nullptr);
    EXPECT_EQ(BufferCurrentRange(compute).buffer->GetLabel(), "Compute_41");
    uint32_t back[2] = {};
    device->GetComputeBufferData(ComputeBufferID(41), back, sizeof(back), 0);
    EXPECT_EQ(back[0], 5u);
    EXPECT_EQ(back[1], 7u);
    device->DeleteBuffer(compute);
    EXPECT_EQ(device->FindComputeBuffer(ComputeBufferID(41)), nullptr);
}

TEST_F(MetalDeviceTest, MultisampledSurfacesGetAResolveTextureThatSamplingAndReadsUse)
{
    MakeDevice();
    RenderSurfaceBase* color = NewColorSurface(4, 4, 8); // 8 asked: 4 made
    RenderSurfaceMetal* s = AsMetal(color);
    ASSERT_NE(s->texture, nullptr);
    EXPECT_EQ(s->texture->GetSampleCount(), 4u);
    EXPECT_EQ(s->texture->GetTextureType(), Metal::kTextureType2DMultisample);
    ASSERT_NE(s->resolveOrStencil, nullptr);
    EXPECT_EQ(s->resolveOrStencil->GetSampleCount(), 1u);
    EXPECT_EQ(GetMetalTextureRecord(color->textureID)->secondary, s->resolveOrStencil);
    SetTarget(color, nullptr);
    const float c[4] = {0, 1, 0, 1};
    device->Clear(kGfxClearColor, c, 1.0f, 0);
    std::vector<uint8_t> out(4 * 4 * 4);
    ImageReference image = MakeImageView(4, 4, 16, kTexFormatRGBA32, out.data());
    ASSERT_TRUE(device->ReadbackImage(image, 0, 0, 4, 4, 0, 0));
    EXPECT_EQ(out[1], 255);
    EXPECT_EQ(out[0], 0);
    device->DestroyRenderSurface(color);
}

// Without MSAA depth resolve, a multisampled depth surface given the
// transient option after creation gets its single-sample depth and stencil
// textures when a pass first needs them, matching the colour it renders
// with (its resolve texture).
TEST_F(MetalDeviceTest, TransientDepthTexturesAreMadeWhenAPassFirstNeedsThem)
{
    Metal::DeviceConfig config;
    config.family3 = config.family32 = false;
    MakeDevice(config);
    ASSERT_EQ(GetGraphicsCaps()->metal.hasDepthResolve, 0);
    RenderSurfaceBase* color = NewColorSurface(4, 4, 4);
    RenderSurfaceBase* depth = device->CreateRenderDepthSurface(TextureID(), 4, 4, 4, 1, 2, 2, 0);
    RenderSurfaceMetal* d = AsMetal(depth);
    ASSERT_EQ(d->depthResolve, nullptr);
    device->SetRenderSurfaceOptions(color, 4);
    device->SetRenderSurfaceOptions(depth, 4);
    SetTarget(color, depth);
    const float c[4] = {0, 0, 0, 1};
    device->Clear(kGfxClearColor | kGfxClearDepth, c, 1.0f, 0);
    ASSERT_NE(d->depthResolve, nullptr);
    EXPECT_EQ(d->depthResolve->GetSampleCount(), 1u);
    ASSERT_NE(d->stencilResolve, nullptr);
    const Metal::EncodedPass* pass = LastRenderPass(device->GetCurrentCommandBuffer());
    ASSERT_NE(pass, nullptr);
    EXPECT_EQ(pass->pass->DepthAttachment()->GetTexture(), d->depthResolve);
    device->FinishRendering();
    device->DestroyRenderSurface(depth);
    device->DestroyRenderSurface(color);
}

// The deferred path hands only the depth texture's surface: the active depth
// buffer is copied into it, whatever colour surface is given.
TEST_F(MetalDeviceTest, ResolvingDepthCopiesTheActiveDepthIntoTheGivenDepthSurface)
{
    MakeDevice();
    RenderSurfaceBase* color = NewColorSurface(4, 4);
    RenderSurfaceBase* depth = NewDepthSurface(4, 4);
    RenderSurfaceBase* copy = NewDepthSurface(4, 4);
    SetTarget(color, depth);
    const float black[4] = {0, 0, 0, 1};
    device->Clear(kGfxClearAll, black, 0.25f, 0);
    device->ResolveDepthIntoTexture(nullptr, copy);
    EXPECT_FALSE(device->IsRenderPassOpen());
    device->FinishRendering();
    device->GetMetalDevice()->WaitIdle();
    const std::vector<uint8_t> source = ReadTexture(AsMetal(depth)->texture);
    const std::vector<uint8_t> copied = ReadTexture(AsMetal(copy)->texture);
    EXPECT_NE(copied, std::vector<uint8_t>(copied.size(), 0));
    EXPECT_EQ(copied, source);
    SetTarget(nullptr, nullptr);
    device->DestroyRenderSurface(copy);
    device->DestroyRenderSurface(depth);
    device->DestroyRenderSurface(color);
}

// A transient multisampled surface renders into a single-sample texture;
// its name still says it is multisampled, as the surface is.
TEST_F(MetalDeviceTest, SurfaceNamesFollowTheSurfacesSampleCount)
{
    MakeDevice();
    RenderSurfaceBase* surface = device->AllocRenderSurface(true);
    surface->width = surface->height = 4;
    surface->depth = 1;
    surface->samples = 4;
    surface->dimension = 2;
    surface->textureID = device->CreateTextureID();
    AsMetal(surface)->options = 4;
    ASSERT_TRUE(device->CreateColorSurfacePlatform(surface, kGfxFormatR8G8B8A8UNorm));
    ASSERT_EQ(AsMetal(surface)->texture->GetSampleCount(), 1u);
    device->SetRenderSurfaceName(surface, "Glow");
    EXPECT_EQ(AsMetal(surface)->texture->GetLabel(), "Glow MSAA");
    RenderSurfaceBase* plain = NewColorSurface(4, 4);
    device->SetRenderSurfaceName(plain, "Plain");
    EXPECT_EQ(AsMetal(plain)->texture->GetLabel(), "Plain");
    device->SetTextureName(surface->textureID, "Glow texture");
    EXPECT_EQ(AsMetal(surface)->texture->GetLabel(), "Glow texture");
    device->DestroyRenderSurface(plain);
    device->DestroyRenderSurface(surface);
}

// A resolve copies nothing: the destination takes the source's resolved
// texture, under its own texture id as well.
// Copied surface records share the textures: each copy holds its own
// references, so an alias that goes leaves the surface it was made from whole,
// and a copy over a record of the same size keeps that record's options.
TEST_F(MetalDeviceTest, SurfaceCopiesHoldTheirOwnReferencesToTheSharedTextures)
{
    MakeDevice();
    RenderSurfaceBase* color = NewColorSurface(4, 4);
    RenderSurfaceBase* depth = NewDepthSurface(4, 4);
    Metal::Texture* texture = AsMetal(color)->texture;
    RenderSurfaceBase* alias = device->CreateRenderSurfaceAlias(device->CreateTextureID(), *color);
    EXPECT_EQ(AsMetal(alias)->texture, texture);
    // The alias's own id samples the shared texture; a multisampled one's
    // through its resolved image.
    const TextureID aliasID = alias->textureID;
    EXPECT_EQ(GetMetalTexture(aliasID), texture);
    RenderSurfaceBase* msaa = NewColorSurface(4, 4, 4);
    RenderSurfaceBase* msaaAlias = device->CreateRenderSurfaceAlias(device->CreateTextureID(), *msaa);
    ASSERT_NE(GetMetalTextureRecord(msaaAlias->textureID), nullptr);
    EXPECT_EQ(GetMetalTextureRecord(msaaAlias->textureID)->texture, AsMetal(msaa)->texture);
    EXPECT_EQ(GetMetalTextureRecord(msaaAlias->textureID)->secondary, AsMetal(msaa)->resolveOrStencil);
    device->DestroyRenderSurface(msaaAlias);
    device->DestroyRenderSurface(msaa);
    RenderSurfaceBase* depthAlias = device->CreateRenderSurfaceAlias(device->CreateTextureID(), *depth);
    EXPECT_EQ(GetMetalTexture(depthAlias->textureID), AsMetal(depth)->texture);
    device->DestroyRenderSurface(alias);
    device->DestroyRenderSurface(depthAlias);
    EXPECT_EQ(GetMetalTexture(aliasID), nullptr);
    EXPECT_EQ(GetMetalTexture(color->textureID), texture);

    // The surface still renders: cleared and read back through its texture.
    SetTarget(color, depth);
    const float green[4] = {0, 1, 0, 1};
    device->Clear(kGfxClearAll, green, 1.0f, 0);
    device->FinishRendering();
    device->GetMetalDevice()->WaitIdle();
    EXPECT_EQ(ReadTexture(texture)[1], 255);

    RenderSurfaceBase* copy = device->AllocRenderSurface(true);
    copy->width = 4;
    copy->height = 4;
    copy->depth = color->depth;
    AsMetal(copy)->options = 4;
    device->CopyRenderSurfaceDesc(copy, color);
    EXPECT_EQ(AsMetal(copy)->texture, texture);
    EXPECT_EQ(AsMetal(copy)->options, 4);
    device->DeallocRenderSurface(copy);
    SetTarget(nullptr, nullptr);
    device->DestroyRenderSurface(color);
    device->DestroyRenderSurface(depth);
}

TEST_F(MetalDeviceTest, ResolvingAColorSurfaceSharesItsResolvedTexture)
{
    MakeDevice();
    RenderSurfaceBase* multisampled = NewColorSurface(4, 4, 4);
    RenderSurfaceBase* plain = NewColorSurface(4, 4);
    RenderSurfaceBase* target = NewColorSurface(4, 4);
    device->ResolveColorSurface(multisampled, target);
    EXPECT_EQ(AsMetal(target)->texture, AsMetal(multisampled)->resolveOrStencil);
    EXPECT_EQ(GetMetalTexture(target->textureID), AsMetal(multisampled)->resolveOrStencil);
    device->ResolveColorSurface(plain, target);
    EXPECT_EQ(AsMetal(target)->texture, AsMetal(plain)->texture);
    device->DestroyRenderSurface(target);
    device->DestroyRenderSurface(plain);
    device->DestroyRenderSurface(multisampled);
}

// A discarded surface is not loaded by the next setup that takes its hint,
// colour or depth alike, active or not; the targets in force are not changed.
TEST_F(MetalDeviceTest, DiscardingASurfaceMakesItsNextLoadDontCare)
{
    MakeDevice();
    RenderSurfaceBase* color = NewColorSurface(4, 4);
    RenderSurfaceBase* depth = NewDepthSurface(4, 4);
    RenderSurfaceBase* otherDepth = NewDepthSurface(4, 4);
    SetTarget(color, depth);
    const float red[4] = {1, 0, 0, 1};
    device->Clear(kGfxClearAll, red, 1.0f, 0);
    for (RenderSurfaceBase* surface : {color, depth, otherDepth})
    {
        device->DiscardSurfaceContents(surface);
        EXPECT_EQ(surface->loadAction, 2) << (surface->isColor ? "colour" : "depth");
    }
    // The targets in force keep their load actions: a pass begun again on
    // them (after a commit in the middle of the frame) loads what is there.
    device->FinishRendering();
    device->EnsureMetalRenderPass();
    const Metal::EncodedPass* pass = LastRenderPass(device->GetCurrentCommandBuffer());
    ASSERT_NE(pass, nullptr);
    EXPECT_EQ(pass->pass->ColorAttachment(0)->loadAction, Metal::kLoadActionLoad);
    EXPECT_EQ(pass->pass->DepthAttachment()->loadAction, Metal::kLoadActionLoad);
    device->FinishRendering();
    device->GetMetalDevice()->WaitIdle();
    EXPECT_EQ(ReadTexture(AsMetal(color)->texture)[2], 255) << "red kept";
    EXPECT_EQ(color->loadAction, 2);
    SetTarget(nullptr, nullptr);
    device->DestroyRenderSurface(otherDepth);
    device->DestroyRenderSurface(depth);
    device->DestroyRenderSurface(color);
}

namespace
{
std::vector<int> s_ExternalEvents;
uint8_t s_ExternalPixels[2 * 2 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
void FillExternalTexture(int eventID, void* data)
{
    s_ExternalEvents.push_back(eventID);
    GfxExternalTextureRecord* record = static_cast<GfxExternalTextureRecord*>(data);
    if (eventID == 7 && record->width == 2 && record->rowBytes == 4)
        record->data = s_ExternalPixels;
}
}

// A plug-in's texture update: told the texture's format and size between
// events 7 and 8, the image it hands over becomes the texture's.
TEST_F(MetalDeviceTest, ExternalTextureUpdatesAskThePluginBetweenEventsSevenAndEight)
{
    MakeDevice();
    TextureID id = device->CreateTextureID();
    const std::vector<uint8_t> zeros(2 * 2 * 4, 0);
    device->UploadTexture2D(id, 2, zeros.data(), (int)zeros.size(), 2, 2, kGfxFormatR8G8B8A8UNorm, 1, 0, 0);
    GfxExternalTextureRecord record = {};
    record.textureID = id;
    s_ExternalEvents.clear();
    device->UpdateExternalTexture(&FillExternalTexture, &record);
    EXPECT_EQ(s_ExternalEvents, (std::vector<int>{7, 8}));
    EXPECT_EQ(record.format, (int32_t)kTexFormatRGBA32);
    EXPECT_EQ(record.height, 2u);
    EXPECT_EQ(ReadTexture(GetMetalTexture(id)), std::vector<uint8_t>(s_ExternalPixels, s_ExternalPixels + 16));
    // An id without a texture asks nothing.
    record.textureID = device->CreateTextureID();
    s_ExternalEvents.clear();
    device->UpdateExternalTexture(&FillExternalTexture, &record);
    EXPECT_TRUE(s_ExternalEvents.empty());
    device->DeleteTexture(id);
}

TEST_F(MetalDeviceTest, GrabOnTheCpuWritesTheDestinationsOwnFormat)
{
    MakeDevice();
    RenderSurfaceBase* source = NewColorSurface(4, 4);
    SetTarget(source, nullptr);
    const float c[4] = {1, 0.5f, 0, 1};
    device->Clear(kGfxClearColor, c, 1.0f, 0);
    // An RGBA16F destination of another size: the CPU path.
    TextureID id = device->CreateTextureID();
    RenderSurfaceBase* destination =
        device->CreateRenderColorSurface(id, 2, 2, 1, 1, 2, kGfxFormatR16G16B16A16SFloat, 0);
    device->GrabIntoRenderTexture(destination, nullptr, 0, 0, 2, 2);
    device->FinishRendering();
    device->GetMetalDevice()->WaitIdle();
    std::vector<uint8_t> half = ReadTexture(AsMetal(destination)->texture);
    uint16_t g;
    std::memcpy(&g, &half[2], 2);
    EXPECT_NEAR(Metal::HalfToFloat(g), 128 / 255.0f, 1e-3);
    device->DestroyRenderSurface(destination);
    device->DestroyRenderSurface(source);
}

// Operations the Metal device inherits from the base device answer as the
// base does.
TEST_F(MetalDeviceTest, InheritedOperationsKeepTheBaseAnswers)
{
    MakeDevice();
    // Render targets up to the caps' 4096 pixels a side.
    EXPECT_TRUE(device->CheckRenderSurfaceSupport(4096, 4096, GraphicsFormat(8), DepthBufferFormat(0)));
    EXPECT_FALSE(device->CheckRenderSurfaceSupport(4096, 4097, GraphicsFormat(8), DepthBufferFormat(0)));
    EXPECT_FALSE(device->CheckRenderSurfaceSupport(4097, 16, GraphicsFormat(8), DepthBufferFormat(0)));

    {
        LogCapture::Scope capture;
        device->SetShadersMainThread(nullptr, nullptr, nullptr);
        EXPECT_EQ(1, LogCapture::Count("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead"));
    }

    // With the back buffer active the current target is the shell's surface.
    device->PresentFrame();
    RenderSurfaceBase* shellColor = nullptr;
    RenderSurfaceBase* shellDepth = nullptr;
    GetMetalShellHooks().getMainDisplaySurfaces(&shellColor, &shellDepth);
    ASSERT_NE(nullptr, shellColor);
    EXPECT_EQ(shellColor->width, device->GetActiveRenderTargetWidth());
    EXPECT_EQ(shellColor->height, device->GetActiveRenderTargetHeight());
    EXPECT_TRUE(device->IsActiveRenderTargetBackBuffer());
    RenderSurfaceBase* offscreen = NewColorSurface(8, 4);
    SetTarget(offscreen, nullptr);
    EXPECT_EQ(8, device->GetActiveRenderTargetWidth());
    EXPECT_EQ(4, device->GetActiveRenderTargetHeight());
    EXPECT_FALSE(device->IsActiveRenderTargetBackBuffer());
    EXPECT_EQ(offscreen, device->GetRealRenderSurface(offscreen));

    int32_t tileWidth = 0, tileHeight = 0;
    device->CreateSparseTexture(TextureID(11), 64, 64, GraphicsFormat(8), 1, &tileWidth, &tileHeight);
    EXPECT_EQ(1, tileWidth);
    EXPECT_EQ(1, tileHeight);
    EXPECT_EQ(0, device->GetDeviceLevel());
    EXPECT_TRUE(device->IsValidState());
    EXPECT_TRUE(device->HandleInvalidState());
    EXPECT_EQ(nullptr, device->CreateGPUSkinPoseBuffer());
    device->DestroyRenderSurface(offscreen);
}

namespace
{
bool s_GamutP3Screen = false;
bool GamutP3Screen() { return s_GamutP3Screen; }
bool GamutWideColor() { return true; }
}

// Render textures default to the back buffer's format: extended-range BGRA
// while the player's Display P3 gamut is active, else the default; HDR ones
// stay half-float RGBA.
TEST_F(MetalDeviceTest, DefaultRenderTextureFormatFollowsTheDisplayP3Gamut)
{
    TestRuntimeSetup setup;
    setup.transformClasses = false;
    setup.registerClasses = [] {
        TimeManager::RegisterClass();
        PlayerSettings::RegisterClass();
    };
    StartTestRuntime(setup);
    SetDisplayP3ScreenQuery(GamutP3Screen);
    SetWideColorGamutSupportQuery(GamutWideColor);
    PlayerSettings* settings = MakeGameManager<PlayerSettings>(kPlayerSettings);
    settings->m_ColorGamuts.clear();
    settings->m_ColorGamuts.push_back(kColorGamutDisplayP3);
    TimeManager* time = MakeGameManager<TimeManager>(kTimeManager);
    MakeDevice();
    for (bool p3 : {false, true, false})
    {
        s_GamutP3Screen = p3;
        time->Update();
        EXPECT_EQ(p3 ? 27 : 0, device->GetDefaultRenderTextureFormat()) << p3;
        EXPECT_EQ(2, device->GetDefaultHDRRenderTextureFormat());
    }
    DestroyDevice();
    SetDisplayP3ScreenQuery(nullptr);
    SetWideColorGamutSupportQuery(nullptr);
    StopTestRuntime();
}
