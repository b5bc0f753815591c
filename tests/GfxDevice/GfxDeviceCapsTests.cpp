// Start-up capability checks, format queries and the frame timing manager.

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/FrameTimingManager.h"
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

TEST(GfxDeviceCaps, StartupErrorMessages)
{
    // The major version is compared before the minor one, so 1.9 fails a 2.0 requirement despite
    // its larger minor number. Version 0.0 selects a message without version numbers, and a
    // missing sRGB capability is reported for renderer 11 when linear rendering is asked for.
    struct Case
    {
        int renderer;
        int level;
        int major, minor;
        bool srgb;
        bool linear;
        const char* expected;
    } cases[] = {
        {11, kGLContextLevelES30, 3, 0, true, false, ""},
        {11, kGLContextLevelES30, 2, 0, true, false,
         "OpenGL ES 3.0 is required. Your GPU (TestGPU) or OpenGL ES drivers only supports OpenGL 2.0"},
        {11, kGLContextLevelES30, 0, 0, true, false, "Your GPU (TestGPU) or driver doesn't support OpenGL ES 3"},
        {11, kGLContextLevelES30, 3, 0, false, true, "Your GPU (TestGPU) or driver doesn't support linear rendering"},
        {4, kGLContextLevelES30, 3, 0, false, true, ""},
        {8, kGLContextLevelES20, 2, 0, true, false, ""},
        {8, kGLContextLevelES20, 1, 9, true, false,
         "OpenGL ES 2.0 is required. Your GPU (TestGPU) or OpenGL ES drivers only supports OpenGL 1.9"},
        {11, kGLContextLevelES31, 3, 0, true, false,
         "OpenGL ES 3.1 is required. Your GPU (TestGPU) or OpenGL ES drivers only supports OpenGL 3.0"},
        {11, kGLContextLevelES31AEP, 3, 2, true, false, ""},
        {17, kGLContextLevelGL32, 3, 1, true, false,
         "OpenGL 3.2 is required. Your GPU (TestGPU) or OpenGL drivers only supports OpenGL 3.1"},
        {17, kGLContextLevelGL32, 3, 2, true, false, ""},
        {16, 0, 0, 0, true, false, ""},
    };
    for (const Case& c : cases)
    {
        GraphicsCaps caps;
        // The messages quote this name in parentheses, so a fixed value lets the whole text be
        // compared.
        caps.rendererString = "TestGPU";
        caps.gles.level = c.level;
        caps.gles.glMajorVersion = c.major;
        caps.gles.glMinorVersion = c.minor;
        caps.hasSRGBReadWrite = c.srgb;
        EXPECT_STREQ(c.expected, GetGraphicsCapsErrorMessageForRenderer(caps, c.renderer, c.linear).c_str())
            << c.renderer << " " << c.major << "." << c.minor;
    }
}

TEST(GfxDeviceCaps, DeferredFlagsFollowFeaturesAndTargets)
{
    // Lighting needs the MRT4 feature and depth textures; shading also needs at least four
    // targets. That is why 3 targets keep lighting but lose shading, and why 8 targets do not help
    // when either of the other two is missing.
    struct Case
    {
        uint32_t features;
        uint8_t depthTextures;
        int mrts;
        bool lighting;
        bool shading;
    } cases[] = {
        {kGfxFeatureMRT4, 1, 4, true, true},
        {kGfxFeatureMRT4, 1, 3, true, false},
        {kGfxFeatureMRT4, 0, 8, false, false},
        {0, 1, 8, false, false},
    };
    // The caps update also looks at the memory of the machine running the test, so the expected
    // flags are combined with it. A size of 0 counts as unknown and does not switch deferred
    // rendering off.
    const int memory = GetPhysicalMemoryMBForCaps();
    for (const Case& c : cases)
    {
        GraphicsCaps caps;
        caps.featureFlags = c.features;
        caps.hasDepthTextures = c.depthTextures;
        caps.maxMRTs = c.mrts;
        UpdateCapsAfterDeviceCreation(caps);
        // This machine has either no readable memory size or far more than 449 MB.
        const bool enoughMemory = memory == 0 || memory > 449;
        EXPECT_EQ(c.lighting && enoughMemory, caps.supportsDeferredLighting != 0);
        EXPECT_EQ(c.shading && enoughMemory, caps.supportsDeferredShading != 0);
    }

    // Metal shades deferred only from GPU family 2 on; lighting stays.
    GraphicsCaps metal;
    metal.featureFlags = kGfxFeatureMRT4;
    metal.hasDepthTextures = 1;
    metal.maxMRTs = 4;
    const bool enoughMemory = memory == 0 || memory > 449;
    for (uint8_t family2 : {0, 1})
    {
        // Both passes update the same caps object, so the second one must turn shading on again
        // after the first left it off.
        metal.metal.hasGPUFamily2 = family2;
        UpdateCapsAfterDeviceCreationForRenderer(metal, kGfxRendererMetal);
        EXPECT_EQ(enoughMemory, metal.supportsDeferredLighting != 0);
        EXPECT_EQ(enoughMemory && family2 != 0, metal.supportsDeferredShading != 0) << int(family2);
    }
}

namespace
{
// Returning 0 ends a chain. Here 10 leads through 11 to 12, which is given usable caps below,
// while 20 leads to 21 and then stops.
int32_t Fallback(int32_t format)
{
    switch (format)
    {
        case 10: return 11;
        case 11: return 12;
        case 20: return 21;
        case 30: return 30; // a table fault: a chain that never ends
        default: return 0;
    }
}
}

TEST(GfxDeviceCaps, FormatQueriesWalkTheFallbackChain)
{
    GraphicsCaps& caps = *GetGraphicsCaps();
    // The test edits the global caps, so it keeps a copy and puts it back at the end. Its checks
    // are all EXPECTs, which do not return early and so cannot skip the restore.
    const GraphicsCaps saved = caps;
    caps.formatCaps[12] = kFormatUsageSample | kFormatUsageBlend;
    caps.formatCaps[5] = kFormatUsageLoadStore;
    SetGraphicsFormatFallbackFunction(&Fallback);

    // The usage is a bit number, not a mask. Format 10 with bit 1 walks 10, 11, 12 and stops at
    // 12; with bit 2 the same walk finds nothing and gives 0. Format 30 falls back to itself, so
    // the walk must be bounded or the test would hang. Formats -3 and 500 lie outside the table
    // and must give 0 without being used as an index.
    struct Case
    {
        int32_t format;
        int usageBit;
        int32_t expected;
    } cases[] = {
        {0, 1, 0}, {12, 1, 12}, {10, 1, 12}, {11, 3, 12}, {10, 2, 0},
        {20, 1, 0}, {30, 1, 0}, {5, 2, 5}, {-3, 1, 0}, {500, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, GetCompatibleFormat(c.format, c.usageBit)) << c.format << " bit " << c.usageBit;

    // Leaving out the usage gives the same answer as bit 1.
    EXPECT_EQ(12, GetCompatibleFormat(10));
    // The exact mode looks at format 10 alone, while the fallback mode accepts the support found
    // at 12.
    EXPECT_FALSE(IsFormatSupported(10, 1, kFormatSupportExact));
    EXPECT_TRUE(IsFormatSupported(10, 1, kFormatSupportAllowFallback));
    EXPECT_FALSE(IsFormatSupportedForUsage1(10, kFormatSupportExact));
    EXPECT_TRUE(IsFormatSupportedForUsage1(10, kFormatSupportAllowFallback));
    EXPECT_FALSE(IsFormatSupportedForUsage1(20, kFormatSupportAllowFallback));
    EXPECT_TRUE(IsFormatSupportedForUsage2(5));
    EXPECT_TRUE(IsFormatSupportedForUsage3(12));
    EXPECT_TRUE(IsFormatSupportedForUsage(12, kGraphicsFormatUsageBlend));
    EXPECT_FALSE(IsFormatSupportedForUsage(12, kGraphicsFormatUsageRender));

    // Without a fallback function the search ends at the requested format, so 10 no longer reaches
    // 12.
    SetGraphicsFormatFallbackFunction(nullptr);
    EXPECT_EQ(0, GetCompatibleFormat(10, 1));
    caps = saved;
}

TEST(GfxDeviceCaps, FrameTimingManagerLivesBetweenCreateAndDestroy)
{
    EXPECT_EQ(nullptr, GetFrameTimingManager());
    CreateFrameTimingManager();
    FrameTimingManager* manager = GetFrameTimingManager();
    ASSERT_NE(nullptr, manager);
    // Pins the object size, so adding a data member fails here.
    EXPECT_EQ(16u, sizeof(FrameTimingManager));
    manager->CaptureFrameTimings();
    const FrameTimingRecord record = manager->GetLatestTimings();
    // Or-ing the two words checks in one comparison that both are zero.
    EXPECT_EQ(0u, record.words[0] | record.words[1]);
    EXPECT_EQ(0u, manager->GetGpuTimerFrequency());
    DestroyFrameTimingManager();
    EXPECT_EQ(nullptr, GetFrameTimingManager());
}
