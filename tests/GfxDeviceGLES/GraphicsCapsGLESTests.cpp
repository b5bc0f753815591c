/*
 * Checks how driver answers turn into GraphicsCaps. Most tests script a driver: three fake GL
 * entry points answer from file-wide variables, and Detect runs the real detection on them. A test
 * may alter the script between constructing a FakeDriver and calling Detect. Because that script
 * is shared, constructing another driver replaces it, while each driver keeps its own caps. The
 * last tests run the same detection on real ES3 and ES2 contexts and check what holds there
 * whatever the hardware.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/PlatformBridge.h"
#include "Platform/EGL/HeadlessGLContext.h"
#include "tests/GfxDeviceGLES/GLESTestSupport.h"

namespace
{
// A scripted driver: integer queries, strings and an extension list.
std::map<GLenum, GLint> s_Integers;
// GL entry points are plain functions without a user pointer, so the script they read has to live
// at file scope.
std::vector<std::string> s_Extensions;
std::string s_Version, s_Renderer, s_Vendor, s_ExtensionString;
// Lets a test prove that a query was not made, which the resulting caps alone could not show.
int s_MajorVersionQueries = 0;

void GL_APIENTRY FakeGetIntegerv(GLenum name, GLint* value)
{
    if (name == GL_MAJOR_VERSION)
        ++s_MajorVersionQueries;
    // Derived from the list, so the count cannot disagree with what FakeGetStringi returns.
    if (name == GL_NUM_EXTENSIONS)
    {
        *value = (GLint)s_Extensions.size();
        return;
    }
    // Names that are not scripted answer 0. A limit the detection asks for beyond those in the
    // constructor is therefore seen as 0.
    auto it = s_Integers.find(name);
    *value = it != s_Integers.end() ? it->second : 0;
}
const GLubyte* GL_APIENTRY FakeGetString(GLenum name)
{
    // Any name other than version, renderer and vendor gets the extension string, GL_EXTENSIONS
    // among them. The returned pointer lasts until the string behind it is changed.
    const std::string* s = &s_ExtensionString;
    if (name == GL_VERSION)
        s = &s_Version;
    else if (name == GL_RENDERER)
        s = &s_Renderer;
    else if (name == GL_VENDOR)
        s = &s_Vendor;
    return reinterpret_cast<const GLubyte*>(s->c_str());
}
const GLubyte* GL_APIENTRY FakeGetStringi(GLenum, GLuint index)
{
    return index < s_Extensions.size() ? reinterpret_cast<const GLubyte*>(s_Extensions[index].c_str()) : nullptr;
}

// Holds the caps and the interface for one detection run. Call Detect before constructing the next
// driver, or it reads the newer script.
struct FakeDriver
{
    FakeDriver(int major, int minor, const char* version, std::vector<std::string> extensions = {})
    {
        // Assigning the whole map drops overrides left by an earlier test. These are the baseline
        // limits; a test that needs others writes to s_Integers after construction.
        s_Integers = {{GL_MAJOR_VERSION, major}, {GL_MINOR_VERSION, minor}, {GL_MAX_COLOR_ATTACHMENTS, 4},
                      {GL_MAX_SAMPLES, 4}, {GL_MAX_TEXTURE_SIZE, 4096}, {GL_MAX_VERTEX_ATTRIBS, 16}};
        s_Extensions = std::move(extensions);
        s_ExtensionString.clear();
        // Extensions are offered in both forms GL knows, the indexed list and the older single
        // string separated by blanks, so one script serves ES2 and later levels.
        for (const std::string& e : s_Extensions)
            s_ExtensionString += e + " ";
        s_Version = version;
        s_Renderer = "Scripted Renderer";
        s_Vendor = "Scripted";
        s_MajorVersionQueries = 0;
        api.glGetIntegerv = FakeGetIntegerv;
        api.glGetString = FakeGetString;
        api.glGetStringi = FakeGetStringi;
        api.SetCaps(&caps);
    }
    // The level goes in as the request and is changed by InitGLES to the one granted, which is
    // returned.
    int Detect(int level)
    {
        // Keeps the detection's console lines out of the test output.
        ConsoleOutputCapture quiet;
        GraphicsCaps::InitGLES(api, caps, level);
        return level;
    }
    // Declared before api, so it is built first and destroyed last, as api is given its address.
    GraphicsCaps caps;
    GLInterfaceGLES api;
};

TEST(GraphicsCapsRecord, DefaultsBeforeAnyBackend)
{
    GraphicsCaps caps;
    // Formats 7 and 9 are the two render texture formats that start out supported.
    for (int format = 0; format < kRenderTextureFormatCount; ++format)
        EXPECT_EQ(format == 7 || format == 9, caps.supportsRenderTextureFormat[format] != 0) << format;
    EXPECT_EQ(1u, caps.supportsBlendingOnRenderTextureFormat[0]);
    EXPECT_EQ(~0ull, caps.supportedDepthMSAASampleCounts[2]);
    EXPECT_EQ(1u, caps.featureFlags);
    EXPECT_EQ(2, caps.activeTier);
    EXPECT_FLOAT_EQ(16.0f, caps.videoMemoryMB);
    EXPECT_EQ(256, caps.maxTextureSize);
    EXPECT_EQ(0, caps.gles.level);
    EXPECT_TRUE(caps.hasNativeShadowMaps && caps.has32BitIndexBuffer && caps.hasBlendMinMax);
    // Two calls must give the same address: there is one shared record, not a new one per call.
    EXPECT_EQ(GetGraphicsCaps(), GetGraphicsCaps());
}

TEST(GraphicsCapsGLES, ContextLevelFollowsTheReportedVersion)
{
    struct Case
    {
        int requested, major, minor, expected;
    };
    // The request is an upper bound that the reported version can lower but not raise. ES31AEP on
    // a 3.0 driver drops to ES30, while ES30 on a 3.2 driver stays ES30. On desktop, 3.1 still
    // ends at GL32.
    const Case cases[] = {
        {kGLContextLevelES31AEP, 3, 0, kGLContextLevelES30},
        {kGLContextLevelES31AEP, 3, 1, kGLContextLevelES31AEP},
        {kGLContextLevelES31AEP, 2, 0, kGLContextLevelES20},
        {kGLContextLevelES30, 3, 2, kGLContextLevelES30},
        {kGLContextLevelGL45, 4, 1, kGLContextLevelGL41},
        {kGLContextLevelGL45, 3, 1, kGLContextLevelGL32},
        {kGLContextLevelGL45, 3, 3, kGLContextLevelGL33},
        {kGLContextLevelGL33, 4, 5, kGLContextLevelGL33},
    };
    for (const Case& c : cases)
    {
        // The version string is the same in every row, even for 2.0 and 4.5, so the level must
        // come from the integer queries.
        FakeDriver driver(c.major, c.minor, "OpenGL ES 3.0 Scripted");
        EXPECT_EQ(c.expected, driver.Detect(c.requested)) << c.requested << " " << c.major << "." << c.minor;
        EXPECT_EQ(c.expected, driver.caps.gles.level);
        // The reported major version is kept even where the level is lower: GL33 requested on a
        // 4.5 driver records 4.
        EXPECT_EQ(c.major, driver.caps.gles.glMajorVersion);
    }

    // Level 1 never asks for the version numbers.
    FakeDriver es2(3, 2, "OpenGL ES 2.0 Scripted");
    EXPECT_EQ(kGLContextLevelES20, es2.Detect(kGLContextLevelES20));
    EXPECT_EQ(0, s_MajorVersionQueries);
    EXPECT_EQ(2, es2.caps.gles.glMajorVersion);
    EXPECT_EQ(0, es2.caps.gles.glMinorVersion);
    EXPECT_EQ(1, es2.caps.isGLES20);
    ASSERT_EQ(1, es2.caps.gles.programTypeCount);
    EXPECT_EQ(5, es2.caps.gles.programTypes[0]);
}

TEST(GraphicsCapsGLES, VersionStringPieces)
{
    struct Case
    {
        const char* version;
        int fromString;
        const char* driver;
        const char* api;
    };
    // The words OpenGL and ES must be separate, with any number of blanks between them; the major
    // digit is then read and the text after the number becomes the driver version, or n/a if there
    // is none. Other strings give 0 and get OpenGL put in front for the API string, even OpenGLES
    // written as one word.
    const Case cases[] = {
        {"OpenGL ES 2.0 Build 1.2 of the vendor driver", 2, "Build 1.2 of the vendor driver",
         "OpenGL ES 2.0 Build 1.2 of the vendor driver"},
        {"OpenGL  ES   3.2", 3, "n/a", "OpenGL  ES   3.2"},
        {"4.5 (Core Profile) Mesa 22.3.6", 0, "n/a", "OpenGL 4.5 (Core Profile) Mesa 22.3.6"},
        {"OpenGLES 3.0 x", 0, "n/a", "OpenGL OpenGLES 3.0 x"},
    };
    for (const Case& c : cases)
    {
        FakeDriver driver(3, 0, c.version);
        driver.Detect(kGLContextLevelES30);
        EXPECT_EQ(c.fromString, driver.caps.gles.versionFromString) << c.version;
        EXPECT_STREQ(c.driver, driver.caps.driverVersionString.c_str()) << c.version;
        EXPECT_STREQ(c.api, driver.caps.apiVersionString.c_str()) << c.version;
    }
}

TEST(GraphicsCapsGLES, LimitsAndFamilies)
{
    // Colour attachments clamp to 1..8; the feature bits follow the count
    // (level 1 starts without either bit).
    struct MRTCase
    {
        int attachments, mrts;
        bool bit4, bit21;
    };
    // No attachments still count as one target, and 12 are cut to 8. Four targets set the first
    // feature bit; eight set both.
    const MRTCase mrtCases[] = {{0, 1, false, false}, {4, 4, true, false}, {12, 8, true, true}};
    for (const MRTCase& c : mrtCases)
    {
        // Core ES2 has a single colour attachment, so an extension for several draw buffers is
        // scripted.
        FakeDriver driver(2, 0, "OpenGL ES 2.0", {"WEBGL_draw_buffers"});
        // Has to follow the constructor, which resets the map.
        s_Integers[GL_MAX_COLOR_ATTACHMENTS] = c.attachments;
        driver.Detect(kGLContextLevelES20);
        EXPECT_EQ(c.mrts, driver.caps.maxMRTs) << c.attachments;
        EXPECT_EQ(c.bit4, (driver.caps.featureFlags & kGfxFeatureMRT4) != 0) << c.attachments;
        EXPECT_EQ(c.bit21, (driver.caps.featureFlags & kGfxFeatureMRT8) != 0) << c.attachments;
    }

    FakeDriver noSamples(3, 0, "OpenGL ES 3.0");
    s_Integers[GL_MAX_SAMPLES] = 0;
    noSamples.Detect(kGLContextLevelES30);
    EXPECT_EQ(0, noSamples.caps.hasMultiSample);
    EXPECT_EQ(0, noSamples.caps.hasMultiSampleAutoResolve);
    // The driver answered 0, but the stored count does not go below 1, meaning one sample per
    // pixel.
    EXPECT_EQ(1, noSamples.caps.gles.maxSamples);

    // The platform's GPU counts as tile-based whatever the renderer says;
    // attributes stop at 15.
    EXPECT_EQ(1, noSamples.caps.gles.isPowerVR);
    EXPECT_EQ(1, noSamples.caps.dontCareLoadsByDefault);
    EXPECT_EQ(15, noSamples.caps.gles.maxAttributes);
    EXPECT_EQ(64, noSamples.caps.gles.minBufferSize);
}

TEST(GraphicsCapsGLES, ForceClampedIgnoresExtensions)
{
    static const char* argv[] = {"test_gfxdevice_gles", "-force-clamped"};
    // Stays in force until the end of the test, so both drivers below are detected with the clamp
    // on.
    ScopedArguments arguments(argv, 2);
    // Each of these would otherwise raise a cap. With the first one, for example, npotSupport is 2
    // when the clamp is off.
    const std::vector<std::string> extensions = {"GL_OES_texture_npot", "GL_OES_texture_float",
                                                 "GL_EXT_texture_filter_anisotropic"};
    FakeDriver clamped(2, 0, "OpenGL ES 2.0", extensions);
    clamped.Detect(kGLContextLevelES20);
    EXPECT_EQ(1, clamped.caps.gles.forceClamped);
    EXPECT_EQ(1, clamped.caps.npotSupport);
    EXPECT_EQ(1, clamped.caps.maxAnisotropy);
    EXPECT_EQ(0u, clamped.caps.formatCaps[52] & kFormatUsageSample);
    EXPECT_EQ(0u, clamped.caps.formatCaps[93]);

    // The Intel rule for S3TC sRGB is no extension test: the clamp keeps it.
    FakeDriver intel(3, 0, "OpenGL ES 3.0");
    // Detection goes by the renderer name here, so it must be replaced before Detect runs.
    s_Renderer = "Intel HD Graphics";
    intel.Detect(kGLContextLevelES30);
    EXPECT_EQ(kFormatUsageSample, intel.caps.formatCaps[93]);
    // The neighbouring entry stays empty, so the rule is limited to entry 93.
    EXPECT_EQ(0u, intel.caps.formatCaps[94]);
}

TEST(GraphicsCapsGLES, ClampedES2KeepsTheAppleResolve)
{
    static const char* argv[] = {"test_gfxdevice_gles", "-force-clamped"};
    ScopedArguments arguments(argv, 2);
    FakeDriver clamped(2, 0, "OpenGL ES 2.0", {"GL_APPLE_framebuffer_multisample"});
    clamped.Detect(kGLContextLevelES20);
    // Resolve support must not be derived from blit support: here the clamp leaves no blit, yet
    // the resolve from the Apple extension remains.
    EXPECT_EQ(0, clamped.caps.gles.hasFramebufferBlit);
    EXPECT_EQ(1, clamped.caps.gles.hasResolve);
}

// The shell interface takes a plain function pointer, so the value reaches the callback through a
// global.
int s_ShellDeviceGeneration = 0;
int ShellDeviceGeneration() { return s_ShellDeviceGeneration; }

TEST(GraphicsCapsGLES, TierFollowsTheShellsDeviceGeneration)
{
    const ShellInterface saved = GetShellInterface();
    // A copy with one callback replaced, so the rest of the shell keeps working during detection.
    ShellInterface shell = saved;
    shell.getDeviceGeneration = ShellDeviceGeneration;
    SetShellInterface(shell);
    // 17 and 18 lie on either side of the step from tier 0 to tier 1; 0 and 31 check values
    // further out.
    for (int generation : {0, 17, 18, 31})
    {
        s_ShellDeviceGeneration = generation;
        FakeDriver driver(3, 0, "OpenGL ES 3.0");
        driver.Detect(kGLContextLevelES30);
        EXPECT_EQ(generation > 17 ? 1 : 0, driver.caps.activeTier) << generation;
    }
    // The checks in the loop are EXPECTs, which do not leave the test on failure, so this restore
    // is still reached.
    SetShellInterface(saved);
}

TEST(GraphicsCapsGLES, ExtensionsGrantCapabilitiesBelowTheirLevel)
{
    const std::vector<std::string> extensions = {"GL_OES_texture_npot", "GL_OES_texture_float",
                                                 "GL_OES_depth24", "GL_OES_packed_depth_stencil",
                                                 "GL_EXT_discard_framebuffer"};
    FakeDriver probing(2, 0, "OpenGL ES 2.0", extensions);
    probing.Detect(kGLContextLevelES20);
    EXPECT_EQ(2, probing.caps.npotSupport);
    EXPECT_EQ(kFormatUsageSample, probing.caps.formatCaps[52]);
    EXPECT_EQ(26u, probing.caps.formatCaps[88]);
    EXPECT_EQ(26u, probing.caps.formatCaps[89]);
    // The depth extensions fill entries 88 and 89 and must not spill over into 90.
    EXPECT_EQ(0u, probing.caps.formatCaps[90]);
    EXPECT_EQ(1, probing.caps.gles.hasInvalidateFramebuffer);
    // The script reports 4 samples, but at this level that number does not count without a
    // multisample extension.
    EXPECT_EQ(0, probing.caps.hasMultiSample);

    // The same version without extensions serves as the control, so the differences from the run
    // above come from the extensions.
    FakeDriver bare(2, 0, "OpenGL ES 2.0");
    bare.Detect(kGLContextLevelES20);
    EXPECT_EQ(1, bare.caps.npotSupport);
    EXPECT_EQ(0u, bare.caps.formatCaps[52]);
    EXPECT_EQ(0u, bare.caps.formatCaps[88]);
    EXPECT_EQ(0, bare.caps.gles.hasPackedDepthStencil);
    EXPECT_EQ(0, bare.caps.gles.hasInvalidateFramebuffer);
}

TEST(GraphicsCapsGLES, FloatBlendingIsFoundOnEveryLevel)
{
    // 32-bit float RGBA: sampled, rendered and, with the extension, blended.
    struct Case
    {
        int major, level;
        const char* version;
    };
    const Case cases[] = {{2, kGLContextLevelES20, "OpenGL ES 2.0"}, {3, kGLContextLevelES30, "OpenGL ES 3.0"}};
    for (const Case& c : cases)
    {
        FakeDriver driver(c.major, 0, c.version,
                          {"GL_OES_texture_float", "GL_EXT_color_buffer_float", "GL_EXT_float_blend"});
        driver.Detect(c.level);
        // Compares the whole mask, so an extra usage bit fails as well as a missing one.
        EXPECT_EQ(kFormatUsageSample | kFormatUsageRender | kFormatUsageBlend, driver.caps.formatCaps[52]) << c.version;
    }
}

TEST(GraphicsCapsGLES, TextureFormatsFollowTheirFallbackChain)
{
    // A bare ES2 context samples neither ETC1 nor half floats: ETC1 falls
    // back to RGBA8 (sampled, so the format is usable: uploads decompress);
    // half-float RGBA falls back to float RGBA, which it cannot sample.
    FakeDriver bare(2, 0, "OpenGL ES 2.0");
    bare.Detect(kGLContextLevelES20);
    // Stops the test if ETC1 can be sampled directly, because the check below would then pass
    // without using the fallback.
    ASSERT_EQ(0u, bare.caps.formatCaps[117] & kFormatUsageSample);
    // A separate step that needs the formatCaps from detection, so it has to come after Detect.
    FillTextureFormatSupportGLES(bare.caps);
    EXPECT_EQ(1, bare.caps.supportsTextureFormat[kTexFormatETC_RGB4]);
    EXPECT_EQ(1, bare.caps.supportsTextureFormat[kTexFormatRGBA32]);
    EXPECT_EQ(0, bare.caps.supportsTextureFormat[kTexFormatRGBAHalf]);
    // Index 0 has no usable format behind it and must stay unsupported.
    EXPECT_EQ(0, bare.caps.supportsTextureFormat[0]);
}

// Detection on the machine's real contexts.
void ExpectCommonRealContextCaps(const GraphicsCaps& caps)
{
    // Hardware differs, so most limits are checked as ranges. Exact values are kept for what must
    // not vary between contexts.
    EXPECT_FALSE(caps.rendererString.empty());
    EXPECT_FALSE(caps.versionString.empty());
    EXPECT_EQ(134u, caps.vertexChannelMask);
    // OpenGL clip space runs from -1 to 1 in depth.
    EXPECT_EQ(1, caps.clipDepthMinusOneToOne);
    EXPECT_GT(caps.maxTextureSize, 0);
    EXPECT_GT(caps.maxRenderTextureSize, 0);
    EXPECT_GT(caps.maxTextureUnits, 0);
    EXPECT_LE(caps.maxTextureUnits, 32);
    EXPECT_EQ(26u, caps.formatCaps[7]);
    EXPECT_EQ(26u, caps.formatCaps[87]);
    // The record passed in is a local of the test, not the shared one, so the accessor must follow
    // the record that was detected.
    EXPECT_EQ(&caps.gles, GetGraphicsCapsGLES());
}

// Fills the caps from the current context at the level, which the context
// keeps, with what every real context reports.
void DetectRealContextCaps(GLInterfaceGLES& api, GraphicsCaps& caps, int expectedLevel)
{
    // InitForDevice may lower the level it is given, so it works on a copy and the expected value
    // stays available for comparison.
    int level = expectedLevel;
    api.InitForDevice(caps, level);
    EXPECT_EQ(expectedLevel, level);
    ExpectCommonRealContextCaps(caps);
}

TEST(GraphicsCapsGLES, DetectsAnES3Context)
{
    REQUIRE_TEST_GL_CONTEXT();
    ConsoleOutputCapture console;
    GraphicsCaps caps;
    GLInterfaceGLES api;
    DetectRealContextCaps(api, caps, kGLContextLevelES30);
    EXPECT_EQ(1, console.Count("Renderer: "));
    EXPECT_EQ(1, console.Count("GLES:     3"));
    EXPECT_EQ(1, caps.hasMultiSample);
    EXPECT_GE(caps.gles.maxSamples, 1);
    EXPECT_EQ(1, caps.gles.hasFramebufferBlit);
    EXPECT_EQ(1, caps.gles.hasInvalidateFramebuffer);
    EXPECT_EQ(1, caps.gles.hasUniformBuffers);
    EXPECT_EQ(2, caps.npotSupport);
    EXPECT_EQ(2, caps.gles.copyBufferKind);
    EXPECT_NE(0u, caps.featureFlags & kGfxFeature2DArray);
    // Compute support adds one usage bit. The & binds tighter than the ?:, so the mask is 26 | 4 =
    // 30 with compute and 26 without.
    EXPECT_EQ(26u | (caps.featureFlags & kGfxFeatureCompute ? 4u : 0u), caps.formatCaps[8]);
    ASSERT_EQ(1, caps.gles.programTypeCount);
    EXPECT_EQ(4, caps.gles.programTypes[0]);
    // GL keeps an error until it is read, so one check at the end catches errors raised by earlier
    // detection calls.
    EXPECT_TRUE(CheckGLError(api, "detection", "", __LINE__));
}

TEST(GraphicsCapsGLES, DetectsAnES2Context)
{
    ScopedES2Context es2;
    REQUIRE_ES2_CONTEXT(es2);
    {
        // The objects in this block are gone before es2 is destroyed, so the interface does not
        // outlive its context.
        ConsoleOutputCapture console;
        GraphicsCaps caps;
        GLInterfaceGLES api;
        DetectRealContextCaps(api, caps, kGLContextLevelES20);
        EXPECT_EQ(1, caps.isGLES20);
        EXPECT_EQ(2, caps.gles.glMajorVersion);
        // ES2 has neither transform feedback nor 2D array textures, so values left from a higher
        // level would show up here.
        EXPECT_EQ(0, caps.gles.maxTransformFeedbackBuffers);
        EXPECT_EQ(0u, caps.featureFlags & kGfxFeature2DArray);
        EXPECT_TRUE(CheckGLError(api, "detection", "", __LINE__));
    }
}
} // namespace
