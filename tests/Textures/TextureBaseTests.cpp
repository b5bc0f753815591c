/*
 * Runs the texture base class against a device that records every sampler sent to it, and covers
 * defaults, stored settings, device fallbacks, global limits and the id map. Most tests change a
 * TestTexture through its setters or through GetSettings, then look at the last recorded sampler
 * or at the number of them. Those records pile up within a test, so the expected counts are
 * running totals. A field written through GetSettings sends nothing by itself; it reaches the
 * device with the next call that applies the settings.
 */
#include "Runtime/Graphics/Texture.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/StoredForm.h"
#include "tests/Textures/TestTexture.h"
#include "tests/Textures/TextureTestSupport.h"

namespace
{
// The settings record as version 1 stored it.
struct OldTextureSettings
{
    // None of these values equals the default a new texture has (1, 1, 0.0, 0), so a field the
    // reader fails to fill shows up as a mismatch.
    int32_t m_FilterMode = 2;
    int32_t m_Aniso = 3;
    float m_MipBias = 0.5f;
    int32_t m_WrapMode = 1;
    template<class T>
    void Transfer(T& transfer)
    {
        // The version and the name strings go into the type tree that the reader works from, so
        // they must stay as they are even if the members get renamed.
        transfer.SetVersion(1);
        transfer.Transfer(m_FilterMode, "m_FilterMode");
        transfer.Transfer(m_Aniso, "m_Aniso");
        transfer.Transfer(m_MipBias, "m_MipBias");
        transfer.Transfer(m_WrapMode, "m_WrapMode");
    }
};
}

TEST_F(TextureTest, NewTextureHasDefaultSettingsAndAnId)
{
    TestTexture* texture = NewObject<TestTexture>();
    const GLTextureSettings& s = texture->GetSettings();
    EXPECT_EQ(1, s.m_FilterMode);
    EXPECT_EQ(1, s.m_Aniso);
    EXPECT_EQ(0.0f, s.m_MipBias);
    EXPECT_EQ(0, s.m_WrapU + s.m_WrapV + s.m_WrapW);
    // Both start at 0, so the expected 1.0 can only have been written by GetTexelSize.
    float x = 0, y = 0;
    texture->GetTexelSize(x, y);
    EXPECT_EQ(1.0f, x);
    EXPECT_EQ(1.0f, y);
    EXPECT_EQ(1, texture->GetMipmapCount());
    EXPECT_EQ(4, texture->GetForcedFallbackFormat());
    EXPECT_TRUE(texture->GetTextureID().IsValid());
    TestTexture* other = NewObject<TestTexture>();
    EXPECT_NE(texture->GetTextureID(), other->GetTextureID());
}

TEST_F(TextureTest, VersionOneWrapModeFillsAllThreeDirections)
{
    OldTextureSettings old;
    TypeTree tree(kMemTempAlloc);
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    // The old record is written under the current type name, so the reader takes it for an earlier
    // version of the same type.
    WriteWithTypeTree(old, "GLTextureSettings", tree, bytes);
    GLTextureSettings settings;
    ASSERT_TRUE(ReadValueThroughTypeTree(tree, bytes, settings, "GLTextureSettings"));
    EXPECT_EQ(2, settings.m_FilterMode);
    EXPECT_EQ(3, settings.m_Aniso);
    EXPECT_EQ(0.5f, settings.m_MipBias);
    EXPECT_EQ(1, settings.m_WrapU);
    EXPECT_EQ(1, settings.m_WrapV);
    EXPECT_EQ(1, settings.m_WrapW);
}

TEST_F(TextureTest, CurrentSettingsRoundTripThroughTypeTree)
{
    GLTextureSettings stored;
    // The filter mode differs from its default of 1 and the three wrap modes differ from each
    // other, so a lost field or two swapped directions would be noticed.
    stored.m_FilterMode = 0;
    stored.m_WrapU = 2;
    stored.m_WrapV = 3;
    stored.m_WrapW = 1;
    TypeTree tree(kMemTempAlloc);
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    WriteWithTypeTree(stored, "GLTextureSettings", tree, bytes);
    // Six fields of four bytes each: filter mode, anisotropy, mip bias and the three wrap
    // directions.
    EXPECT_EQ(24u, bytes.size());
    GLTextureSettings read;
    ASSERT_TRUE(ReadValueThroughTypeTree(tree, bytes, read, "GLTextureSettings"));
    EXPECT_EQ(0, read.m_FilterMode);
    EXPECT_EQ(2, read.m_WrapU);
    EXPECT_EQ(3, read.m_WrapV);
    EXPECT_EQ(1, read.m_WrapW);
}

TEST_F(TextureTest, SettersApplyOnlyOnChange)
{
    TestTexture* texture = NewObject<TestTexture>();
    texture->SetWrapMode(2);
    ASSERT_EQ(1u, device->samplers.size());
    // Changes W alone, so the setter has to compare all three directions; a look at U only would
    // find 2 already there and skip the call.
    texture->GetSettings().m_WrapW = 1;
    texture->SetWrapMode(2); // (2, 2, 1) differs
    EXPECT_EQ(2u, device->samplers.size());
    // These three calls repeat what the texture already holds (wrap 2, and the defaults of filter
    // 1 and anisotropy 1), so the count stays at 2.
    texture->SetWrapMode(2);
    texture->SetFilterMode(1);
    texture->SetAnisoLevel(1);
    EXPECT_EQ(2u, device->samplers.size());
    EXPECT_EQ(2, texture->GetWrapMode());
}

TEST_F(TextureTest, FilterAndAnisotropyReachTheDevice)
{
    TestTexture* texture = NewObject<TestTexture>();
    // Trilinear without mips becomes bilinear on the device only.
    texture->SetFilterMode(2);
    EXPECT_EQ(1, device->LastSampler().settings.filterMode);
    EXPECT_EQ(2, texture->GetFilterMode());
    // With three mips there are levels to blend between, so the unchanged stored mode 2 now goes
    // out as 2.
    texture->SetMipCount(3);
    texture->ApplySettings();
    EXPECT_EQ(2, device->LastSampler().settings.filterMode);

    // Forced anisotropy raises 1 to 9, but leaves a texture at 1 if it asks for 0 or uses point
    // filtering, and caps 20 at 16. Disabling sends 1 whatever is stored, and plain enabling
    // passes the stored 8 through.
    struct Case { int mode; int filter; int aniso; int sent; } cases[] = {
        {kAnisoForceEnable, 1, 1, 9}, {kAnisoForceEnable, 1, 0, 1}, {kAnisoForceEnable, 0, 5, 1},
        {kAnisoForceEnable, 1, 20, 16}, {kAnisoDisable, 1, 8, 1}, {kAnisoEnable, 1, 8, 8},
    };
    for (const Case& c : cases)
    {
        texture->GetSettings().m_FilterMode = c.filter;
        texture->GetSettings().m_Aniso = c.aniso;
        SetAnisotropicFilteringModeForced(c.mode, true); // re-applies to every texture
        EXPECT_EQ(c.sent, device->LastSampler().settings.anisoLevel) << c.mode << " " << c.filter << " " << c.aniso;
    }
    // The last case left the mode at kAnisoEnable, so both calls below repeat the current mode and
    // must not re-apply anything.
    const size_t before = device->samplers.size();
    SetAnisotropicFilteringMode(kAnisoEnable);
    SetAnisotropicFilteringMode(kAnisoEnable);
    EXPECT_EQ(before, device->samplers.size());
}

TEST_F(TextureTest, WrapFallbacksOfTheDevice)
{
    LogCapture::Scope capture;
    TestTexture* texture = NewObject<TestTexture>();
    // 6 is not a power of two, which with this caps value turns wrap mode 0 into 1 on the device.
    texture->width = 6;
    GetGraphicsCaps()->npotSupport = 1;
    texture->SetWrapMode(0);
    // Needed because a new texture already has wrap mode 0, so the setter above sees no change and
    // sends nothing.
    texture->ApplySettings();
    EXPECT_EQ(1, device->LastSampler().settings.wrapU);
    EXPECT_EQ(1, device->LastSampler().settings.wrapW);

    // Back to a power of two, so that the fallback above cannot hide the mirror once fallback
    // tested next.
    texture->width = 8;
    GetGraphicsCaps()->hasMirrorOnceWrap = 0;
    texture->SetWrapMode(3);
    texture->ApplySettings();
    EXPECT_EQ(2, device->LastSampler().settings.wrapU);
    EXPECT_EQ(2, device->LastSampler().settings.wrapV);
    // One message for each time the settings are applied, by the setter and by ApplySettings, and
    // not one per direction.
    EXPECT_EQ(2, LogCapture::Count("Using mirror once texture wrap mode which is not supported by the platform."));
    EXPECT_EQ(3, texture->GetWrapMode());
}

TEST_F(TextureTest, AnisotropyLimitsOutOfRangeAreReportedAndKept)
{
    LogCapture::Scope capture;
    SetGlobalAnisoLimits(0, 17);
    EXPECT_EQ(1, LogCapture::CountExactly("gUserMinAniso < 1"));
    EXPECT_EQ(1, LogCapture::CountExactly("gUserMaxAniso > 16"));
    int lo = 0, hi = 0;
    GetGlobalAnisoLimits(lo, hi);
    EXPECT_EQ(0, lo);
    EXPECT_EQ(17, hi);
}

TEST_F(TextureTest, FloatFormatsFallBackToPointWhenTheDeviceCannotFilterThem)
{
    GLTextureSettings settings;
    GetGraphicsCaps()->hasHalfFloatLinearFilter = 0;
    settings.ClampFilterForFormat(20); // float: still filterable
    EXPECT_EQ(1, settings.m_FilterMode);
    settings.ClampFilterForFormat(17);
    EXPECT_EQ(0, settings.m_FilterMode);
    // The clamp above left the mode at 0, so it is raised again; otherwise the last check would
    // pass without any clamping.
    settings.m_FilterMode = 1;
    GetGraphicsCaps()->hasDepthRTLinearFilter = 0;
    settings.ClampFilterForRenderTextureFormat(1);
    EXPECT_EQ(0, settings.m_FilterMode);
}

TEST_F(TextureTest, MasterTextureLimitReloadsReloadableTexturesOnChangeOnly)
{
    TestTexture* a = NewObject<TestTexture>();
    TestTexture* b = NewObject<TestTexture>();
    b->reloadable = false;
    // The limit is 0 already, so even with reloading requested nothing is uploaded.
    SetMasterTextureLimit(0, true);
    EXPECT_EQ(0, a->uploads);
    SetMasterTextureLimit(2, true);
    EXPECT_EQ(2, GetMasterTextureLimit());
    EXPECT_EQ(1, a->unloads);
    EXPECT_EQ(1, a->uploads);
    EXPECT_EQ(0, b->uploads);
    // This call unloads both textures, including the one that is not reloadable, and uploads
    // neither: a stays at one upload.
    ReloadAllTextures(true, false, true);
    EXPECT_EQ(2, a->unloads);
    EXPECT_EQ(1, b->unloads);
    EXPECT_EQ(1, a->uploads);
}

TEST_F(TextureTest, IdMapKeepsTheFirstEntryAndForgetsDestroyedTextures)
{
    TestTexture* a = NewObject<TestTexture>();
    TestTexture* b = NewObject<TestTexture>();
    const TextureID id = a->GetTextureID();
    RegisterTextureID(id, a);
    // The id is taken, so this second registration does not replace a.
    RegisterTextureID(id, b);
    EXPECT_EQ(a, FindTextureByID(id));
    DestroyObject(a);
    EXPECT_EQ(nullptr, FindTextureByID(id));
    // Destroying the texture removed its entry, which leaves nothing to unregister.
    EXPECT_FALSE(UnregisterTextureID(id));
}

TEST_F(TextureTest, StreamedTextureWithoutQueuedUploadIsReported)
{
    LogCapture::Scope capture;
    TestTexture* texture = NewObject<TestTexture>();
    EXPECT_FALSE(texture->CompleteStreamedUpload());
    texture->GetStreamData().path = "archive:/a.resS";
    EXPECT_TRUE(texture->CompleteStreamedUpload());
    // The log spans both calls, so a single entry also shows that the first call, without a stream
    // path, reported nothing.
    ASSERT_EQ(1u, LogCapture::Entries().size());
    EXPECT_EQ(texture->GetInstanceID(), LogCapture::Entries()[0].instanceID);
    EXPECT_EQ(texture, FindTextureByID(texture->GetTextureID()));
}
