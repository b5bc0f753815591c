/*
 * Exercises a pool of temporary render textures: textures are handed out, released, kept for a
 * matching request and destroyed once they have been free for too many frames. The fixture fixes
 * the device capabilities, installs a camera viewport stub and makes a new pool for each test,
 * because the size and acceptance of a request depend on them. Tests tell whether a texture still
 * exists by its instance ID, since its pointer may be dead. Later tests drive collection through
 * the player loop's callback and draw stereo pairs from the same pool.
 */
#include <gtest/gtest.h>

#include "Runtime/Allocator/FixedBlockPool.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/TemporaryRenderTexturePool.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "tests/Support/LogCapture.h"
#include "tests/Textures/TextureTestSupport.h"

namespace
{
// The stub below is a free function without a context argument, so what it reports is kept here.
// SetUp restores both values before each test.
RectInt s_CameraViewport;
bool s_HasCamera = false;

// The viewport is written whatever the answer. Only the return value says whether there is a
// camera, so a caller must not take a size from it on false.
bool CameraViewport(RectInt& viewport)
{
    viewport = s_CameraViewport;
    return s_HasCamera;
}

// The pool over the recording device, under a 1024 x 768 camera.
class TemporaryRenderTexturePoolTest : public TextureTest
{
protected:
    // The base fixture runs first, so the values set here replace whatever it left. The
    // capabilities and the hook are in place before the pool exists and before any request reads
    // them.
    void SetUp() override
    {
        TextureTest::SetUp();
        GraphicsCaps& caps = *GetGraphicsCaps();
        caps.maxRenderTextureSize = 4096;
        caps.npotRenderTextureSupport = 2;
        caps.hasMultiSample = 1;
        caps.hasDepthTextures = 1;
        for (uint8_t& supported : caps.supportsRenderTextureFormat)
            supported = 1;
        // One bit per sample count: bits 1, 2 and 4 give 2 + 4 + 16 = 22, so 8 samples are not on
        // offer.
        for (uint64_t& mask : caps.supportedMSAASampleCounts)
            mask = (1u << 1) | (1u << 2) | (1u << 4);
        for (uint64_t& mask : caps.supportedDepthMSAASampleCounts)
            mask = (1u << 1) | (1u << 2) | (1u << 4);
        s_CameraViewport = RectInt{0, 0, 1024, 768};
        s_HasCamera = true;
        RenderTextureHooks hooks;
        hooks.getCurrentCameraViewport = &CameraViewport;
        SetRenderTextureHooks(hooks);
        CreateTemporaryRenderTexturePool();
        pool = GetTemporaryRenderTexturePool();
        // Cleared last, so that messages from the setup do not count in tests that check the log.
        LogCapture::Clear();
    }
    // Undoes SetUp in reverse: the pool goes while the hooks and the base fixture are still in
    // place. Resetting the hooks and the player loop keeps one test's callbacks out of the next.
    void TearDown() override
    {
        DestroyTemporaryRenderTexturePool();
        SetRenderTextureHooks(RenderTextureHooks());
        ResetPlayerLoopState();
        TextureTest::TearDown();
    }
    // Formats and the remaining arguments are fixed, so two calls with equal arguments ask for the
    // same description and can share a texture. Sizes of zero or below are passed on for the pool
    // to work out from the camera.
    RenderTexture* Get(int width, int height, uint32_t flags = 0, int samples = 1)
    {
        return GetTemporaryRenderTexture(pool, width, height, kDepthFormat24, kRTFormatARGB32, flags, 0, samples, 0);
    }
    static RenderTextureDesc Desc(int width, int height)
    {
        RenderTextureDesc desc;
        desc.m_Width = width;
        desc.m_Height = height;
        return desc;
    }
    // Looks the object up by ID, which stays valid to ask about after the texture has been
    // destroyed.
    static bool Alive(int32_t id) { return Object::IDToPointer(id) != nullptr; }

    // Made and destroyed through the global functions, so this is a borrowed pointer that is
    // fetched again for every test.
    TemporaryRenderTexturePool* pool = nullptr;
};

TEST_F(TemporaryRenderTexturePoolTest, ReusesAReleasedTextureWithItsSettingsReset)
{
    RenderTexture* first = Get(256, 256);
    ASSERT_NE(nullptr, first);
    EXPECT_TRUE(first->IsCreated());
    EXPECT_STREQ("TempBuffer 1 256x256", first->GetName());
    EXPECT_EQ(61, first->GetHideFlags());
    // The request's flags: sRGB asked (read-write mode 0) but cleared in
    // gamma space, vertical flip allowed.
    EXPECT_EQ(0x82u, first->GetCreationFlags());
    EXPECT_EQ(kShadowSamplingUntouched, first->GetDesc().m_ShadowSamplingMode);
    // A reference to the texture's own settings, so these changes are still on it when it goes
    // back to the pool.
    GLTextureSettings& settings = first->GetSettings();
    settings.m_FilterMode = kTexFilterTrilinear;
    settings.m_Aniso = 8;
    settings.m_MipBias = 2.0f;
    settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = kTexWrapRepeat;
    ReleaseTemporaryRenderTexture(pool, first);
    // One collection leaves the texture far below the age limit, so it is still there to be
    // reused.
    pool->GarbageCollect(kTempRTMaximumAge);

    RenderTexture* again = Get(256, 256);
    EXPECT_EQ(first, again);
    EXPECT_EQ(kTexFilterBilinear, again->GetSettings().m_FilterMode);
    EXPECT_EQ(0, again->GetSettings().m_Aniso);
    EXPECT_EQ(0.0f, again->GetSettings().m_MipBias);
    EXPECT_EQ(kTexWrapClamp, again->GetSettings().m_WrapU);
    EXPECT_EQ(kTexWrapClamp, again->GetSettings().m_WrapW);

    // A second texture while the first is out gets the next number.
    RenderTexture* second = Get(256, 256);
    EXPECT_NE(first, second);
    EXPECT_STREQ("TempBuffer 2 256x256", second->GetName());
    EXPECT_EQ(2, pool->GetHandedOutCount());
}

// A texture given back tells the device its contents may be dropped.
TEST_F(TemporaryRenderTexturePoolTest, ReleaseHintsThatTheContentsMayGo)
{
    RenderTexture* texture = Get(64, 64);
    ASSERT_NE(nullptr, texture);
    // Drops hints recorded while the texture was made, so that only those of the release are
    // counted.
    device->surfaceHints.clear();
    ReleaseTemporaryRenderTexture(pool, texture);
    ASSERT_EQ(2u, device->surfaceHints.size());
    EXPECT_EQ(texture->GetColorSurface(), device->surfaceHints[0].surface);
    EXPECT_EQ('c', device->surfaceHints[0].kind);
    EXPECT_EQ(texture->GetDepthSurface(), device->surfaceHints[1].surface);
    EXPECT_EQ('d', device->surfaceHints[1].kind);
    for (const auto& hint : device->surfaceHints)
        EXPECT_EQ(0, hint.value);
}

TEST_F(TemporaryRenderTexturePoolTest, MakesNothingAfterWarmUp)
{
    // A frame's pattern: two targets of one size, one at half size. The
    // bookkeeping's nodes come from the shared node pools, which stop growing
    // after the first frame.
    ASSERT_NE(nullptr, SharedNodePool<72>::Get());
    ASSERT_NE(nullptr, SharedNodePool<80>::Get());
    size_t bubbles72 = 0, bubbles80 = 0;
    for (int frame = 0; frame < 40; ++frame)
    {
        RenderTexture* a = Get(512, 512);
        RenderTexture* b = Get(512, 512);
        // Half of the 1024 x 768 camera is 512 x 384, which matches neither of the other two, so a
        // frame needs three textures.
        RenderTexture* half = Get(-2, -2);
        ASSERT_TRUE(a && b && half);
        ReleaseTemporaryRenderTexture(pool, half);
        ReleaseTemporaryRenderTexture(pool, b);
        ReleaseTemporaryRenderTexture(pool, a);
        pool->GarbageCollect(kTempRTMaximumAge);
        // The count must be 3 from the first frame to the last; without reuse it would reach 120
        // after 40 frames.
        EXPECT_EQ(3, pool->GetCreationCount()) << "frame " << frame;
        if (frame == 0)
        {
            // Taken after the first frame, when the node pools have had their one chance to grow.
            bubbles72 = SharedNodePool<72>::Get()->GetBubbleCount();
            bubbles80 = SharedNodePool<80>::Get()->GetBubbleCount();
        }
    }
    // Without these two checks the comparisons below would also hold at 0 == 0, that is, if the
    // bookkeeping never used the node pools.
    EXPECT_GE(bubbles72, 1u);
    EXPECT_GE(bubbles80, 1u);
    EXPECT_EQ(bubbles72, SharedNodePool<72>::Get()->GetBubbleCount());
    EXPECT_EQ(bubbles80, SharedNodePool<80>::Get()->GetBubbleCount());
    EXPECT_EQ(3, pool->GetFreeCount());
    EXPECT_EQ(0, pool->GetHandedOutCount());
}

// The rendering unit's pools exist for the runtime's life, the 64-byte one
// too although no container of this build draws from it.
TEST_F(TemporaryRenderTexturePoolTest, TheRenderingUnitMakesItsThreeNodePools)
{
    // The loop variable hides the fixture's pool member inside this body.
    for (FixedBlockPool* pool : {SharedNodePool<64>::Get(), SharedNodePool<72>::Get(), SharedNodePool<80>::Get()})
    {
        ASSERT_NE(nullptr, pool);
        EXPECT_EQ(32768u, pool->GetBubbleSize());
    }
    EXPECT_EQ(64u, SharedNodePool<64>::Get()->GetBlockSize());
    EXPECT_EQ(0u, SharedNodePool<64>::Get()->GetBubbleCount());
}

TEST_F(TemporaryRenderTexturePoolTest, SizesFromTheCameraAndInvalidRequests)
{
    struct Case
    {
        int width, height;
        uint32_t flags;
        int samples;
        bool camera;
        int expectWidth, expectHeight; // 0: no texture
    };
    // A side of -n asks for the camera's side divided by n: -4 gives 768 / 4 = 192, and 1024 /
    // 4000 is raised to 1. Zero gives the full side. When one side is not positive, a positive one
    // is ignored, so 300 x 0 becomes 1024 x 768. Cubes must be square with a power of two side:
    // 256 x 128 and 100 x 100 fail, 128 x 128 works. Zero samples are refused as well.
    const Case cases[] = {
        {-2, -2, 0, 1, true, 512, 384},
        {0, -4, 0, 1, true, 1024, 192},
        {300, 0, 0, 1, true, 1024, 768},
        {-4000, -1, 0, 1, true, 1, 768},
        {-2, -2, 0, 1, false, 0, 0},
        {0, 0, kTempRTCube, 1, true, 0, 0},
        {256, 128, kTempRTCube, 1, true, 0, 0},
        {100, 100, kTempRTCube, 1, true, 0, 0},
        {128, 128, kTempRTCube, 1, true, 128, 128},
        {64, 64, 0, 0, true, 0, 0},
    };
    for (const Case& c : cases)
    {
        s_HasCamera = c.camera;
        RenderTexture* texture = Get(c.width, c.height, c.flags, c.samples);
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " flags " << c.flags);
        if (c.expectWidth == 0)
        {
            EXPECT_EQ(nullptr, texture);
            continue;
        }
        ASSERT_NE(nullptr, texture);
        EXPECT_EQ(c.expectWidth, texture->GetWidth());
        EXPECT_EQ(c.expectHeight, texture->GetHeight());
        // Given back each time, so no case leaves a texture handed out for the next.
        ReleaseTemporaryRenderTexture(pool, texture);
    }
    // A refused request returns null and logs nothing, so callers have only the pointer to go by.
    EXPECT_TRUE(LogCapture::Messages().empty());
}

TEST_F(TemporaryRenderTexturePoolTest, ReuseComparesTheDescription)
{
    struct Case
    {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*change)(RenderTextureDesc&);
        bool reused;
    };
    // The first three changes are ignored when a free texture is matched against a request. Each
    // of the others must lead to a different texture.
    const Case cases[] = {
        {"shadow sampling word", [](RenderTextureDesc& d) { d.m_ShadowSamplingMode = kShadowSamplingCompare; }, true},
        {"vertical flip bit", [](RenderTextureDesc& d) { d.m_CreationFlags &= ~kRTAllowVerticalFlip; }, true},
        {"lazy creation bit", [](RenderTextureDesc& d) { d.m_CreationFlags |= kRTCreateLazily; }, true},
        {"random write bit", [](RenderTextureDesc& d) { d.m_CreationFlags |= kRTRandomWrite; }, false},
        {"width", [](RenderTextureDesc& d) { d.m_Width = 128; }, false},
        {"samples", [](RenderTextureDesc& d) { d.m_AntiAliasing = 2; }, false},
        {"depth format", [](RenderTextureDesc& d) { d.m_DepthFormat = kDepthFormatNone; }, false},
        {"memoryless", [](RenderTextureDesc& d) { d.m_Memoryless = kRTMemorylessDepth; }, false},
        {"slices", [](RenderTextureDesc& d) { d.m_VolumeDepth = 2; }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RenderTexture* first = AcquireTemporaryRenderTexture(pool, Desc(256, 256));
        ASSERT_NE(nullptr, first);
        ReleaseTemporaryRenderTexture(pool, first);
        RenderTextureDesc other = Desc(256, 256);
        c.change(other);
        RenderTexture* second = AcquireTemporaryRenderTexture(pool, other);
        // The first texture is still alive here, so a new one cannot have its address and
        // comparing pointers is enough.
        EXPECT_EQ(c.reused, first == second);
        ReleaseTemporaryRenderTexture(pool, second);
        // Empties the free list, so a later case cannot be served by a texture left over from this
        // one.
        pool->GarbageCollect(0);
    }
}

TEST_F(TemporaryRenderTexturePoolTest, LazyReuseReleasesTheSurfacesAndEagerReuseMakesThem)
{
    RenderTexture* texture = Get(64, 64);
    ASSERT_TRUE(texture->IsCreated());
    ReleaseTemporaryRenderTexture(pool, texture);
    // The lazy bit plays no part in matching, so the same object comes back. Its surfaces have to
    // go, because the caller asked for a texture that is not created yet.
    EXPECT_EQ(texture, Get(64, 64, kTempRTCreateLazily));
    EXPECT_FALSE(texture->IsCreated());
    ReleaseTemporaryRenderTexture(pool, texture);
    // The reverse: the object now has no surfaces, and an ordinary request must get them made
    // before it returns.
    EXPECT_EQ(texture, Get(64, 64));
    EXPECT_TRUE(texture->IsCreated());
}

TEST_F(TemporaryRenderTexturePoolTest, FreeTexturesAreDestroyedAfterFifteenUnusedFrames)
{
    // Moves the frame counter away from zero, so the test shows that age counts from the release
    // and not from the pool's start.
    for (int i = 0; i < 10; ++i)
        pool->GarbageCollect(kTempRTMaximumAge);
    RenderTexture* texture = Get(256, 256);
    const int32_t id = texture->GetInstanceID();
    ReleaseTemporaryRenderTexture(pool, texture);
    ASSERT_EQ(10, pool->GetFrameCounter());
    // Each collection advances the counter by one. Released at frame 10, the texture is 15 frames
    // old at frame 25 and still kept.
    for (int i = 1; i <= 15; ++i)
    {
        pool->GarbageCollect(kTempRTMaximumAge);
        ASSERT_TRUE(Alive(id)) << "collection " << i;
    }
    // At frame 26 the age is 26 - 10 = 16, the first value above the limit of 15.
    pool->GarbageCollect(kTempRTMaximumAge);
    EXPECT_EQ(26, pool->GetFrameCounter());
    EXPECT_FALSE(Alive(id));
    EXPECT_EQ(0, pool->GetFreeCount());

    // Age 0 destroys every free texture at once, but none handed out.
    RenderTexture* a = Get(32, 32);
    RenderTexture* b = Get(32, 32);
    const int32_t aID = a->GetInstanceID(), bID = b->GetInstanceID();
    ReleaseTemporaryRenderTexture(pool, a);
    // Collecting moves the counter on before it compares ages, so a texture released just now is
    // already one frame old and exceeds 0.
    pool->GarbageCollect(0);
    EXPECT_FALSE(Alive(aID));
    EXPECT_TRUE(Alive(bID));

    // Without advancing the frame, age 0 keeps what was released in the
    // current frame and destroys the older free ones.
    RenderTexture* older = Get(16, 16);
    const int32_t olderID = older->GetInstanceID();
    ReleaseTemporaryRenderTexture(pool, older);
    // Ages the 16 x 16 texture by one frame without reaching the limit. The next one has another
    // size, so it cannot be the same texture reused.
    pool->GarbageCollect(kTempRTMaximumAge);
    RenderTexture* current = Get(8, 8);
    const int32_t currentID = current->GetInstanceID();
    ReleaseTemporaryRenderTexture(pool, current);
    const int frame = pool->GetFrameCounter();
    // The counter stays put here, so the ages are 1 and 0, and only the first is above 0.
    pool->DestroyUnused(0);
    EXPECT_EQ(frame, pool->GetFrameCounter());
    EXPECT_FALSE(Alive(olderID));
    EXPECT_TRUE(Alive(currentID));
    pool->GarbageCollect(0);

    // A texture destroyed elsewhere while free is skipped, then forgotten.
    ReleaseTemporaryRenderTexture(pool, b);
    DestroyObject(b);
    // The dead entry has exactly the description asked for, so a match that ignored the missing
    // object would hand out nothing usable.
    RenderTexture* fresh = Get(32, 32);
    EXPECT_NE(bID, fresh->GetInstanceID());
    pool->GarbageCollect(0);
    EXPECT_EQ(0, pool->GetFreeCount());
}

TEST_F(TemporaryRenderTexturePoolTest, ReleasingWhatWasNotHandedOutLogsAndChangesNothing)
{
    LogCapture::KeepOffConsole();
    RenderTexture* texture = Get(256, 256);
    ReleaseTemporaryRenderTexture(pool, texture);
    ReleaseTemporaryRenderTexture(pool, texture);
    RenderTexture* foreign = NewObject<RenderTexture>();
    ReleaseTemporaryRenderTexture(pool, foreign);
    ReleaseTemporaryRenderTexture(pool, nullptr);
    // Three bad releases give two messages: the repeated one and the foreign one. Null is passed
    // over silently.
    ASSERT_EQ(2, LogCapture::CountExactly("Attempting to release RenderTexture that were not gotten as a temp buffer"));
    EXPECT_EQ(texture->GetInstanceID(), LogCapture::Entries()[0].instanceID);
    // A second entry for the same texture would let the pool hand it to two users at once.
    EXPECT_EQ(1, pool->GetFreeCount());
}

TEST_F(TemporaryRenderTexturePoolTest, CleanupDestroysHandedOutAndFreeTextures)
{
    RenderTexture* out = Get(16, 16);
    RenderTexture* free = Get(16, 16);
    // Read now, because neither pointer may be followed after the cleanup.
    const int32_t outID = out->GetInstanceID(), freeID = free->GetInstanceID();
    ReleaseTemporaryRenderTexture(pool, free);
    // Unlike collection by age, this also destroys textures still in use, so every pointer
    // obtained from the pool is dead afterwards.
    pool->Cleanup();
    EXPECT_FALSE(Alive(outID));
    EXPECT_FALSE(Alive(freeID));
    EXPECT_EQ(0, pool->GetHandedOutCount());
    EXPECT_EQ(0, pool->GetFreeCount());
}

TEST_F(TemporaryRenderTexturePoolTest, ThePlayerLoopAgesThePool)
{
    RegisterTemporaryRenderTexturePoolCallbacks();
    RenderTexture* texture = Get(64, 64);
    const int32_t id = texture->GetInstanceID();
    ReleaseTemporaryRenderTexture(pool, texture);
    // The registered function is taken from the callback table and called directly, so the test
    // needs no running loop.
    PlayerLoopSlotFunction collect = GetPlayerLoopCallbacks().temporaryRenderTextureCollect;
    ASSERT_NE(nullptr, collect);
    // The new pool starts at frame 0, so 16 calls bring the age to 16, one past the limit.
    for (int i = 0; i < 16; ++i)
        collect();
    EXPECT_EQ(16, pool->GetFrameCounter());
    EXPECT_FALSE(Alive(id));
    UnregisterTemporaryRenderTexturePoolCallbacks();
    EXPECT_EQ(nullptr, GetPlayerLoopCallbacks().temporaryRenderTextureCollect);
}
}

#include "Runtime/Graphics/StereoRenderTexture.h"

namespace
{
// With VR usage 2 both eyes share one texture; with 1 each eye gets its own. The inner scope ends
// before the last checks, so the destructor's release is part of what they count.
TEST_F(TemporaryRenderTexturePoolTest, StereoPairsComeFromThePool)
{
    LogCapture::KeepOffConsole();
    RenderTextureDesc desc = Desc(128, 128);
    {
        StereoRenderTexture pair;
        EXPECT_TRUE(pair.IsNull());
        desc.m_VRUsage = 2;
        pair.Allocate(desc);
        ASSERT_FALSE(pair.IsNull());
        EXPECT_EQ(pair.GetTexture(0), pair.GetTexture(1));
        EXPECT_EQ(1, pool->GetHandedOutCount());

        RenderTexture* left = pair.GetTexture(0);
        // Allocating twice only logs: the pair keeps its texture, and nothing more is taken from
        // the pool, so nothing leaks.
        pair.Allocate(desc);
        EXPECT_EQ(1, LogCapture::CountExactly("StereoRenderTexture already allocated."));
        EXPECT_EQ(left, pair.GetTexture(0));
        EXPECT_EQ(1, pool->GetHandedOutCount());

        pair.Release();
        EXPECT_TRUE(pair.IsNull());
        EXPECT_EQ(1, pool->GetFreeCount());
        // An empty pair logs and leaves the pool alone. The pair can be allocated again
        // afterwards.
        pair.Release();
        EXPECT_EQ(1, LogCapture::CountExactly("Can't release a temp StereoRenderTexture that is not allocated."));

        // A texture per eye; the destructor gives both back.
        desc.m_VRUsage = 1;
        pair.Allocate(desc);
        EXPECT_NE(pair.GetTexture(0), pair.GetTexture(1));
        EXPECT_NE(nullptr, pair.GetTexture(1));
        EXPECT_EQ(2, pool->GetHandedOutCount());
    }
    // The VR usage is part of the description: the one-eye texture stays free.
    EXPECT_EQ(0, pool->GetHandedOutCount());
    // One shared texture plus one for each eye makes three. Had the shared one been reused for an
    // eye, there would be two.
    EXPECT_EQ(3, pool->GetFreeCount());
    // Only the two misuses above were logged, so the destructor's release of an allocated pair is
    // silent.
    EXPECT_EQ(2, LogCapture::Entries().size());
}
}
