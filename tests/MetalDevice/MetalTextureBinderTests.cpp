// Texture and sampler binding of the Metal device: repeated bindings cost no
// call, the default texture stands in for ids without one, sampler states are
// shared by key, and a new render encoder binds everything again.

#include <string>

#include "Platform/Metal/MetalResources.h"
#include "Runtime/GfxDevice/metal/MetalTextureBinder.h"
#include "tests/MetalDevice/MetalDeviceTestSupport.h"

namespace
{
// Drives the texture binding of a Metal device and judges it by the commands recorded in the
// current pass and by the binder's count of sampler states. The fixture opens a render pass on an
// 8x8 colour surface before each test, so that a bind has an encoder to record into. Tests bind
// through the device or straight through the binder, then count commands by kind and slot. A pass
// is held by reference while more binds are made, so a later count includes the earlier ones.
size_t CountCommands(const Metal::EncodedPass& pass, Metal::CommandKind kind, int index = -1)
{
    size_t n = 0;
    // A negative index, the default, matches any slot. The cast to unsigned comes after the sign
    // test, so -1 is never compared as a slot number.
    for (const Metal::Command& c : pass.commands)
        if (c.kind == kind && (index < 0 || c.index == (uint32_t)index))
            ++n;
    return n;
}

// Needs a pass that has already begun: with a count of zero the index would fall below the first
// pass. Call it again after a new encoder starts, because the reference stays on the pass it was
// taken from.
const Metal::EncodedPass& CurrentPass(GfxDeviceMetal* device)
{
    Metal::CommandBuffer* cb = device->GetCurrentCommandBuffer();
    return cb->GetPass(cb->GetPassCount() - 1);
}

class MetalBinderTest : public MetalDeviceTest
{
protected:
    void SetUp() override
    {
        MetalDeviceTest::SetUp();
        MakeDevice();
        color = NewColorSurface(8, 8);
        SetTarget(color, nullptr);
        device->EnsureMetalRenderPass();
    }
    void TearDown() override
    {
        // Runs before the base class takes the device down. An id can arrive here already
        // unregistered, as one does in the new-encoder test.
        for (TextureID id : ids)
            UnregisterMetalTexture(id);
        device->DestroyRenderSurface(color);
        MetalDeviceTest::TearDown();
    }
    // A registered 2x2 texture with the sampling settings.
    TextureID NewTexture(int filter, int wrapU, int wrapV, int wrapW, int aniso)
    {
        TextureID id = device->CreateTextureID();
        Metal::TextureDescriptor* d =
            Metal::TextureDescriptor::Texture2DDescriptor(Metal::kPixelFormatRGBA8Unorm, 2, 2, false);
        Metal::Texture* texture = device->GetMetalDevice()->NewTextureWithDescriptor(d);
        RegisterMetalTexture(id, texture);
        // Gives up the creation reference, so the binds that follow rely on the registration to
        // keep the texture alive.
        texture->Release();
        GfxTextureSamplerSettings s{filter, wrapU, wrapV, wrapW, aniso, 0.0f};
        device->SetTextureParams(id, 2, s);
        ids.push_back(id);
        return id;
    }
    // Shader type 1 ends up in fragment commands and 0 in vertex commands, which is how the tests
    // pick the kind to count.
    void Bind(int shaderType, TextureID id, int textureIndex, int samplerIndex)
    {
        GfxTextureParam p{id, textureIndex, samplerIndex, 2};
        device->SetTextures(shaderType, 1, &p);
    }

    RenderSurfaceBase* color = nullptr;
    std::vector<TextureID> ids;
};
}

TEST_F(MetalBinderTest, RepeatedBindingsIssueOneCallAndEqualSettingsShareASampler)
{
    const TextureID a = NewTexture(1, 1, 0, 0, 0);
    const TextureID b = NewTexture(1, 1, 0, 0, 0);
    // Taken after both textures have their settings, so the single increase expected below comes
    // from the binds: fragment slots 0 and 1 and vertex slot 0 share one state.
    const size_t samplersBefore = device->GetTextureBinder().GetSamplerCount();
    Bind(1, a, 0, 0);
    Bind(1, a, 0, 0);
    const Metal::EncodedPass& pass = CurrentPass(device);
    EXPECT_EQ(CountCommands(pass, Metal::kCmdSetFragmentTexture, 0), 1u);
    Bind(1, b, 1, 1);
    Bind(0, b, 0, 0);
    EXPECT_EQ(CountCommands(pass, Metal::kCmdSetVertexTexture, 0), 1u);
    EXPECT_EQ(device->GetTextureBinder().GetSamplerCount(), samplersBefore + 1);
    // The same key as the textures above: filter 1 and wraps 1, 0, 0 give the label's "flt1" and
    // "wrap100". Wrap 1 clamps and wrap 0 repeats.
    Metal::SamplerState* sampler = device->GetTextureBinder().GetSamplerState({1, 1, 0, 0, 0, 0});
    EXPECT_EQ(sampler->GetLabel(), "Sampler_flt1_wrap100");
    EXPECT_EQ(sampler->GetDescriptor().minFilter, Metal::kFilterLinear);
    EXPECT_EQ(sampler->GetDescriptor().mipFilter, Metal::kMipFilterNearest);
    EXPECT_EQ(sampler->GetDescriptor().sAddressMode, Metal::kAddressClampToEdge);
    EXPECT_EQ(sampler->GetDescriptor().tAddressMode, Metal::kAddressRepeat);
    // The last fragment sampler bound at index 1 is that state.
    const Metal::Command* last = nullptr;
    for (const Metal::Command& c : pass.commands)
        if (c.kind == Metal::kCmdSetFragmentSamplerState && c.index == 1)
            last = &c;
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->object, sampler);

    MetalTextureBinder& binder = device->GetTextureBinder();
    // Metal accepts an anisotropy of 1 to 16, so the 32 asked for comes down to 16 and the 0 in
    // the last check goes up to 1.
    EXPECT_EQ(binder.GetSamplerState({2, 3, 2, 0, 32, 0})->GetDescriptor().maxAnisotropy, 16u);
    EXPECT_EQ(binder.GetSamplerState({2, 3, 2, 0, 32, 0})->GetDescriptor().mipFilter, Metal::kMipFilterLinear);
    EXPECT_EQ(binder.GetSamplerState({2, 3, 2, 0, 32, 0})->GetDescriptor().sAddressMode, Metal::kAddressMirrorRepeat);
    EXPECT_EQ(binder.GetSamplerState({0, 0, 0, 0, 0, 0})->GetDescriptor().maxAnisotropy, 1u);
}

TEST_F(MetalBinderTest, IdsWithoutTextureGetTheDefaultAndIdZeroNothing)
{
    MetalTextureBinder& binder = device->GetTextureBinder();
    const Metal::EncodedPass& pass = CurrentPass(device);
    // Measured right before the call, so commands recorded when the encoder started do not disturb
    // the comparison.
    const size_t before = pass.commands.size();
    EXPECT_FALSE(binder.SetTexture(2, 0, 0, 0, device->GetRenderEncoder(), nullptr));
    EXPECT_EQ(pass.commands.size(), before);

    const TextureID unknown = device->CreateTextureID();
    EXPECT_TRUE(binder.SetTexture(2, 3, 2, unknown.m_ID, device->GetRenderEncoder(), nullptr));
    Metal::Texture* fallback = binder.GetDefaultTexture();
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->GetWidth(), 4u);
    EXPECT_EQ(fallback->GetPixelFormat(), Metal::kPixelFormatRGBA8Unorm);
    // 4 x 4 pixels of 4 bytes make the 64 zero bytes: transparent black.
    EXPECT_EQ(ReadTexture(fallback), std::vector<uint8_t>(64, 0));
    // The texture is recorded before its sampler, so the pair is read from the end of the list.
    const Metal::Command& texture = pass.commands[pass.commands.size() - 2];
    const Metal::Command& sampler = pass.commands.back();
    EXPECT_EQ(texture.kind, Metal::kCmdSetFragmentTexture);
    EXPECT_EQ(texture.object, fallback);
    EXPECT_EQ(texture.index, 3u);
    EXPECT_EQ(sampler.kind, Metal::kCmdSetFragmentSamplerState);
    EXPECT_EQ(static_cast<Metal::SamplerState*>(sampler.object)->GetLabel(), "Sampler_flt0_wrap111");
}

TEST_F(MetalBinderTest, ANewEncoderBindsTexturesThatStillExistAndEverySampler)
{
    const TextureID kept = NewTexture(0, 0, 0, 0, 0);
    const TextureID gone = NewTexture(0, 0, 0, 0, 0);
    Bind(1, kept, 0, 0);
    Bind(1, gone, 1, 1);
    // Unregistered while still bound, so the next encoder has to notice that the remembered id no
    // longer has a texture.
    UnregisterMetalTexture(gone);
    device->EndMetalRenderPass(true);
    device->EnsureMetalRenderPass();
    const Metal::EncodedPass& pass = CurrentPass(device);
    EXPECT_EQ(CountCommands(pass, Metal::kCmdSetFragmentTexture), 1u);
    EXPECT_EQ(CountCommands(pass, Metal::kCmdSetFragmentTexture, 0), 1u);
    // Two fragment samplers were bound, yet all 16 sampler slots that Metal has per stage are
    // filled again, on the vertex side too.
    EXPECT_EQ(CountCommands(pass, Metal::kCmdSetFragmentSamplerState), 16u);
    EXPECT_EQ(CountCommands(pass, Metal::kCmdSetVertexSamplerState), 16u);
}

// An id bound before its texture existed, or whose texture was replaced,
// binds the new texture on its next use in the same encoder.
TEST_F(MetalBinderTest, AnIdWhoseTextureChangedIsBoundAgainInTheSameEncoder)
{
    const TextureID late = device->CreateTextureID();
    // Not made by NewTexture, so it is added by hand for TearDown to unregister.
    ids.push_back(late);
    Bind(1, late, 0, 0);
    const Metal::EncodedPass& pass = CurrentPass(device);
    ASSERT_EQ(CountCommands(pass, Metal::kCmdSetFragmentTexture, 0), 1u);

    Metal::TextureDescriptor* d =
        Metal::TextureDescriptor::Texture2DDescriptor(Metal::kPixelFormatRGBA8Unorm, 2, 2, false);
    // Round 0 gives the id its first texture and round 1 replaces it. With the default texture's
    // bind counted first, the totals are 2 and then 3.
    for (int round = 0; round < 2; ++round)
    {
        Metal::Texture* texture = device->GetMetalDevice()->NewTextureWithDescriptor(d);
        RegisterMetalTexture(late, texture);
        texture->Release();
        Bind(1, late, 0, 0);
        ASSERT_EQ(CountCommands(pass, Metal::kCmdSetFragmentTexture, 0), 2u + round);
        const Metal::Command* last = nullptr;
        for (const Metal::Command& c : pass.commands)
            if (c.kind == Metal::kCmdSetFragmentTexture)
                last = &c;
        EXPECT_EQ(last->object, texture);
    }
    // Unchanged, it costs nothing.
    Bind(1, late, 0, 0);
    EXPECT_EQ(CountCommands(pass, Metal::kCmdSetFragmentTexture, 0), 3u);
}
