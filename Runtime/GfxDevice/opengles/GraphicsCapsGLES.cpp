/*
 * Works out what the current OpenGL or OpenGL ES context can do and records it in a GraphicsCaps
 * object and its gles member. InitGLES drives the work: it builds one Detection and passes it
 * through the Detect functions in a fixed order, because later steps read flags that earlier ones
 * stored. The context level is settled first, then the driver strings and GPU family, then
 * features and limits, and last the per-format usage table. A feature usually comes either from
 * the level or from an extension, and the force-clamped switch turns off the extension tests made
 * through Probe. FillTextureFormatSupportGLES depends on the finished format table, so it has to
 * run after InitGLES.
 */
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"

#include <cstdlib>
#include <cstring>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/EnumTablesGLES.h"
#include "Runtime/GfxDevice/opengles/GLESDefines.h"
#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"
#include "Runtime/Graphics/Image/GraphicsFormat.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/PlatformBridge.h"
#include "Runtime/Utilities/PlatformDevice.h"

#ifndef GL_MAX_SAMPLES_IMG
// The guards let the code build against GL headers that lack these tokens, while a header's own
// definition still wins.
#define GL_MAX_SAMPLES_IMG 0x9135
#endif
#ifndef GL_MAX_TRANSFORM_FEEDBACK_BUFFERS
#define GL_MAX_TRANSFORM_FEEDBACK_BUFFERS 0x8E70
#endif
#ifndef GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT
#define GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT 0x84FF
#endif

namespace
{
// Points into the GraphicsCaps passed to InitGLES and does not own it. It is null until InitGLES
// runs, and that caps object must outlive every use of the pointer.
GraphicsCapsGLES* s_CapsGLES = nullptr;

// The comparison against this is strict: generation 17 stays on tier 0 and 18 moves to tier 1. An
// unknown device reports 0 and so also lands on tier 0.
const int kTierDeviceGenerationThreshold = 17;

// The shell's device-generation code (0 without a shell or a known model).
int DeviceGeneration()
{
    const ShellInterface& shell = GetShellInterface();
    return shell.getDeviceGeneration != nullptr ? shell.getDeviceGeneration() : 0;
}

// Matched as substrings of the renderer string, so one entry can cover a series: "Adreno (TM) 2"
// matches both "Adreno (TM) 205" and "Adreno (TM) 225". The list is consulted only when the level
// is ES 2.0.
const char* const kLegacyGLES2GPUs[] = {
    "Mali-200", "Mali-300", "Mali-400", "Mali-450", "Mali-470", "PowerVR SGX",
    "Adreno (TM) 2", "Tegra 3", "Tegra 4", "Vivante GC1000", "VideoCore IV", "Bluestacks"};

// Both ends are inclusive. The range tests rely on the level constants being ordered, with the ES
// levels below the desktop ones.
bool InLevels(int level, int first, int last) { return level >= first && level <= last; }

// The level, the clamp switch and the extension list every rule reads.
struct Detection
{
    GLInterfaceGLES& api;
    GraphicsCaps& caps;
    GraphicsCapsGLES& gles;
    // A copy, not a reference to the caller's level. DetectLevelAndVersion has to update both, or
    // the range tests below would go on using the requested level.
    int level;
    // False when the force-clamped argument is given. Probe then answers false for every name,
    // while Ext still asks the driver.
    bool probing;

    bool es2() const { return level == kGLContextLevelES20; }
    // Covers ES levels only. A test written as level >= kGLContextLevelES30 is wider, because it
    // also accepts the desktop levels.
    bool es3x() const { return InLevels(level, kGLContextLevelES30, kGLContextLevelES31AEP); }
    bool es31Plus() const { return InLevels(level, kGLContextLevelES31, kGLContextLevelES31AEP); }
    bool desktop() const { return InLevels(level, kGLContextLevelGL32, kGLContextLevelGL45); }
    bool gl4x() const { return InLevels(level, kGLContextLevelGL40, kGLContextLevelGL45); }
    bool aep() const { return level == kGLContextLevelES31AEP; }

    bool Ext(const char* name) const { return IsGLExtensionSupported(api, name); }
    bool Ext(const char* a, const char* b) const { return Ext(a) || Ext(b); }
    bool Ext(const char* a, const char* b, const char* c) const { return Ext(a) || Ext(b) || Ext(c); }
    // Extension tests that apply only while probing.
    bool Probe(const char* a) const { return probing && Ext(a); }
    bool Probe(const char* a, const char* b) const { return probing && Ext(a, b); }
    bool Probe(const char* a, const char* b, const char* c) const { return probing && Ext(a, b, c); }

    int GetInt(GLenum name) const
    {
        // GL leaves the output untouched when a query fails, so the zero survives for an unknown
        // token as well as for a missing entry point. Callers therefore see an unsupported limit
        // as 0, not as a random value.
        GLint value = 0;
        if (api.glGetIntegerv != nullptr)
            api.glGetIntegerv(name, &value);
        return value;
    }
    bool RendererHas(const char* text) const { return caps.rendererString.find(text) != core::string::npos; }
};

int Min(int a, int b) { return a < b ? a : b; }

// Whether a fragment program's medium precision has fewer mantissa bits
// than a single float's 23.
bool MediumFloatIsHalf(const Detection& d)
{
    // Starting at 23 makes a query that writes nothing count as full precision. A driver answer of
    // 10 gives true, while 23 or 0 gives false.
    GLint range[2] = {0, 0}, precision = 23;
    // Reads hasFragmentHighp, so it must be called after DetectBuffersAndShaders has set that
    // flag. Without high precision in fragment programs there is nothing to promote to, and the
    // answer is false.
    if (d.api.glGetShaderPrecisionFormat == nullptr || !d.gles.hasFragmentHighp)
        return false;
    d.api.glGetShaderPrecisionFormat(GL_FRAGMENT_SHADER, GL_MEDIUM_FLOAT, range, &precision);
    return precision > 0 && precision < 23;
}

const char* StringOrEmpty(const char* s) { return s != nullptr ? s : ""; }

// Lowers the requested level to what the driver reports and never raises it. The result goes to
// the caller's variable, to gles.level and to d.level, so all three agree before any feature test
// runs.
void DetectLevelAndVersion(Detection& d, int& level)
{
    GraphicsCapsGLES& gles = d.gles;
    // An ES 2.0 request is taken as it is, because GL_MAJOR_VERSION and GL_MINOR_VERSION cannot be
    // queried in an ES 2.0 context.
    if (level == kGLContextLevelES20)
    {
        gles.glMajorVersion = 2;
        gles.glMinorVersion = 0;
    }
    else
    {
        gles.glMajorVersion = d.GetInt(GL_MAJOR_VERSION);
        gles.glMinorVersion = d.GetInt(GL_MINOR_VERSION);
        const int major = gles.glMajorVersion, minor = gles.glMinorVersion;
        // Starting from the highest level means that a version not handled below leaves the
        // request unchanged. ES 3.1 is such a case, and so is a failed query that returns version
        // 0.0.
        int provided = kGLContextLevelGL45;
        if (level <= kGLContextLevelES31AEP)
        {
            // Only a driver below ES 3.1 limits an ES request. For example, asking for ES 3.1 on a
            // driver that reports 3.0 ends at kGLContextLevelES30.
            if (major == 2)
                provided = kGLContextLevelES20;
            else if (major == 3 && minor == 0)
                provided = kGLContextLevelES30;
        }
        else if (major == 4)
            provided = minor + kGLContextLevelGL40;
        else if (major == 3)
            provided = minor <= 2 ? kGLContextLevelGL32 : kGLContextLevelGL33;
        // For desktop GL 4 the minor version is added to kGLContextLevelGL40, which needs the GL40
        // to GL45 constants to be consecutive. A GL45 request on a 4.3 driver gives GL40 + 3,
        // which is GL43. A 4.6 driver gives a value above GL45, and the minimum keeps the request.
        level = Min(level, provided);
    }
    gles.level = level;
    d.level = level;
}

// Fills the strings that RendererHas and the GPU family tests search, and the versionFromString
// that HasTextureStorage reads. It has to run before those steps.
void DetectStrings(Detection& d)
{
    GraphicsCaps& caps = d.caps;
    caps.vendorString = StringOrEmpty(GetGLString(d.api, kGLStringVendor));
    caps.rendererString = StringOrEmpty(GetGLString(d.api, kGLStringRenderer));
    caps.versionString = StringOrEmpty(GetGLString(d.api, kGLStringVersion));
    ParseGLVersionString(caps.versionString.c_str(), d.gles.versionFromString, caps.driverVersionString);
    const char* version = caps.versionString.c_str();
    // The character after the six letters is checked too, so only the whole word counts. "OpenGL
    // ES 3.2" is kept as it is, while a desktop string such as "4.5.0" becomes "OpenGL 4.5.0".
    const bool namesOpenGL = strncmp(version, "OpenGL", 6) == 0 && (version[6] == '\0' || version[6] == ' ');
    caps.apiVersionString = namesOpenGL ? caps.versionString : core::string("OpenGL ") + caps.versionString;
}

// Sets the family flags that later steps use to switch features off for particular GPUs. The match
// is by substring, so several flags can be set for one renderer.
void DetectGPUFamily(Detection& d)
{
    GraphicsCapsGLES& gles = d.gles;
    gles.isVideoCore = d.RendererHas("VideoCore");
    gles.isPowerVR = d.RendererHas("PowerVR");
    gles.isMali = d.RendererHas("Mali");
    gles.isAdreno = d.RendererHas("Adreno");
    gles.isTegra = d.RendererHas("Tegra");
    gles.isIntel = d.RendererHas("Intel");
    gles.isNVIDIA = d.RendererHas("NVIDIA");
    gles.isAMD = d.RendererHas("AMD") || d.RendererHas("ATI");
    // This family is recognised by the vendor string, unlike the others, which are found in the
    // renderer string.
    gles.isVivante = d.caps.vendorString.find("Vivante") != core::string::npos;
    gles.isLegacyGLES2GPU = 0;
    if (d.es2())
        for (const char* name : kLegacyGLES2GPUs)
            if (d.RendererHas(name))
                gles.isLegacyGLES2GPU = 1;
    // The platform's renderer is treated as a tile-based GPU whatever the
    // renderer string says.
    gles.isPowerVR = 1;
    d.caps.dontCareLoadsByDefault = 1;
    gles.isAdrenoCopy = gles.isAdreno;
    // Has to follow the override of isPowerVR above. With that flag forced to 1, this one is 1 on
    // every device, whatever the value of isMali.
    gles.isPowerVROrMali = gles.isPowerVR || gles.isMali;
}

// Compute is taken from GL 4.3 and ES 3.1 upwards, or from three desktop extensions that must all
// be present. FillFormatUsageTable later reads the compute flag to decide which formats get
// load/store usage, so this step comes first.
void DetectCompute(Detection& d)
{
    GraphicsCaps& caps = d.caps;
    GraphicsCapsGLES& gles = d.gles;
    caps.maxRandomWriteTargets = 0;
    const bool compute =
        InLevels(d.level, kGLContextLevelGL43, kGLContextLevelGL45) || d.es31Plus() ||
        (d.probing && d.Ext("GL_ARB_compute_shader") && d.Ext("GL_ARB_shader_image_load_store") &&
         d.Ext("GL_ARB_shader_storage_buffer_object"));
    // Without compute the storage and atomic counter limits are not written, and
    // maxRandomWriteTargets keeps the 0 set above.
    if (!compute)
        return;
    caps.featureFlags |= kGfxFeatureCompute;
    gles.maxShaderStorageBufferBindings = Min(d.GetInt(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS), kGLMaxStorageBufferSlots);
    gles.maxAtomicCounterBufferBindings = Min(d.GetInt(GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS), kGLMaxAtomicCounterSlots);
    // A random write target may be a buffer or an image, so the smaller of the two limits applies.
    // With 8 storage buffer bindings and 4 image units the result is 4.
    caps.maxRandomWriteTargets = Min(gles.maxShaderStorageBufferBindings, d.GetInt(GL_MAX_IMAGE_UNITS));
    // A driver may offer compute and still report no image units or storage bindings. The flag is
    // then cleared explicitly, because the level's feature mask may already have set it.
    if (caps.maxRandomWriteTargets >= 1)
        caps.featureFlags |= kGfxFeatureRandomWrite;
    else
        caps.featureFlags &= ~(uint32_t)kGfxFeatureRandomWrite;
}

void PrintDriverIdentification(Detection& d)
{
    ConsolePrint("Renderer: %s\n", d.caps.rendererString.c_str());
    ConsolePrint("Vendor:   %s\n", d.caps.vendorString.c_str());
    ConsolePrint("Version:  %s\n", d.caps.versionString.c_str());
    ConsolePrint("GLES:     %d\n", d.gles.versionFromString);
    const core::string extensions = GetGLExtensionString(d.api);
    if (extensions.empty())
        ConsolePrint("glGetString(GL_EXTENSIONS) - failure");
    else
        ConsolePrintLines(extensions.c_str());
}

// Finds out whether multisampled targets exist and how many samples they allow.
// hasMultiSampleAutoResolve stands for the render-to-texture extensions, where the driver resolves
// the samples itself without a separate blit.
void DetectMultisampling(Detection& d)
{
    GraphicsCaps& caps = d.caps;
    GraphicsCapsGLES& gles = d.gles;
    const bool renderToTexture = HasMultisampledRenderToTexture(d.api, !d.probing);
    caps.hasMultiSampleAutoResolve = renderToTexture;
    // This comparison also takes in every desktop level. The branches below are reached only on ES
    // 2.0, and with clamping on they yield 0, because the render-to-texture test is then false.
    if (d.level >= kGLContextLevelES30)
        caps.hasMultiSample = 1;
    else if (!d.probing || renderToTexture)
        caps.hasMultiSample = renderToTexture;
    else if (d.Ext("GL_ARB_framebuffer_object", "GL_APPLE_framebuffer_multisample"))
        caps.hasMultiSample = 1;
    else
        caps.hasMultiSample = d.Ext("GL_NV_framebuffer_multisample") && d.Ext("GL_NV_framebuffer_blit");

    gles.maxSamples = 1;
    if (caps.hasMultiSample || caps.hasMultiSampleAutoResolve)
    {
        // The IMG extension defines its own token for the sample limit, so the query has to match
        // the extension present. Asking with the wrong token would leave 0 and switch
        // multisampling off below.
        const int samples =
            d.GetInt(d.Ext("GL_IMG_multisampled_render_to_texture") ? GL_MAX_SAMPLES_IMG : GL_MAX_SAMPLES);
        // A limit of 0 overrides the extension tests: both flags are cleared and maxSamples stays
        // at 1, so the three fields remain consistent.
        if (samples == 0)
            caps.hasMultiSample = caps.hasMultiSampleAutoResolve = 0;
        else
            gles.maxSamples = samples;
    }
}

// Needs the level, the driver strings and the GPU family. Its results are read later: npotSupport
// by the framebuffer step, and hasTextureSwizzle and the array flag when formats and limits are
// worked out.
void DetectTextures(Detection& d)
{
    GraphicsCaps& caps = d.caps;
    GraphicsCapsGLES& gles = d.gles;
    const int level = d.level;
    gles.hasSRGBDecode = d.Probe("GL_EXT_texture_sRGB_decode");
    gles.hasSRGBWriteControl = 0;
    caps.hasSRGBReadWrite = !d.es2() || (d.Ext("GL_EXT_sRGB") && d.Ext("GL_EXT_pvrtc_sRGB"));
    gles.hasTextureViews = InLevels(level, kGLContextLevelGL43, kGLContextLevelGL45) ||
                           d.Probe("GL_ARB_texture_view", "GL_OES_texture_view", "GL_EXT_texture_view");
    gles.isNotGLES20 = !d.es2();
    // The default of 2 holds for every level above ES 2.0. ES 2.0 gets 2 only with the extension
    // and on a GPU not flagged as VideoCore, and otherwise 1.
    caps.npotSupport = 2;
    if (d.es2())
        caps.npotSupport = d.Probe("GL_OES_texture_npot") && !gles.isVideoCore ? 2 : 1;
    caps.hasMirrorOnceWrap = InLevels(level, kGLContextLevelGL44, kGLContextLevelGL45) ||
                             d.Probe("GL_EXT_texture_mirror_clamp_to_edge", "GL_ARB_texture_mirror_clamp_to_edge") ||
                             d.Probe("GL_EXT_texture_mirror_clamp", "GL_ATI_texture_mirror_once");
    gles.hasTextureStorage = HasTextureStorage(d.api, caps, level, !d.probing);
    caps.hasSparseTextures = d.Probe("GL_ARB_sparse_texture", "GL_EXT_sparse_texture");
    gles.hasTextureBuffer = InLevels(level, kGLContextLevelGL43, kGLContextLevelGL45) ||
                            (d.es31Plus() && d.Probe("GL_EXT_texture_buffer"));
    gles.hasTextureStorageES2 = d.es2() && HasTextureStorage(d.api, caps, kGLContextLevelES20, !d.probing);
    // These renderer names switch swizzling off even where the level or an extension would allow
    // it. FillFormatUsageTable then drops the formats that depend on swizzling.
    if (d.RendererHas("Radeon HD 2") || d.RendererHas("Radeon HD 3") || d.RendererHas("Radeon HD 4"))
        gles.hasTextureSwizzle = 0;
    else
        gles.hasTextureSwizzle = InLevels(level, kGLContextLevelGL33, kGLContextLevelGL45) || d.es3x() ||
                                 d.Probe("GL_ARB_texture_swizzle", "GL_EXT_texture_swizzle");
    gles.isESContext = IsGLESContextLevel(level);
    caps.has3DTextures = d.es2() ? d.Ext("GL_OES_texture_3D") : 1;
    if (!d.es2() && !gles.isVivante)
        caps.featureFlags |= kGfxFeature2DArray;
    if (d.gl4x() ||
        (InLevels(level, kGLContextLevelGL32, kGLContextLevelGL33) &&
         d.Probe("GL_ARB_texture_cube_map_array", "GL_OES_texture_cube_map_array", "GL_EXT_texture_cube_map_array")))
        caps.featureFlags |= kGfxFeatureCubeArray;
    gles.hasDirectStateAccess =
        level == kGLContextLevelGL45 || d.Probe("GL_EXT_direct_state_access", "GL_ARB_direct_state_access");
    caps.copyTextureSupport = InLevels(level, kGLContextLevelGL43, kGLContextLevelGL45) || d.aep() ||
                                      d.Probe("GL_ARB_copy_image", "GL_OES_copy_image", "GL_EXT_copy_image")
                                  ? 31
                                  : 0;
    caps.hasHalfFloatLinearFilter = !d.es2() || d.Ext("GL_OES_texture_half_float_linear", "GL_ARB_texture_float");
    // ES 3.0 makes linear filtering of half-float textures core but not of 32-bit float ones. That
    // is why this test asks for desktop or an extension, while the half-float test above accepts
    // any level past ES 2.0.
    caps.hasFloatLinearFilter = d.desktop() || d.Ext("GL_OES_texture_float_linear", "GL_ARB_texture_float");
    caps.hasDepthRTLinearFilter = d.desktop();
    gles.desktopContextRequested = d.desktop() || HasCommandLineArgument("force-desktop-glcontext");
    gles.hasSamplerObjects =
        InLevels(level, kGLContextLevelGL33, kGLContextLevelGL45) || d.es3x() || d.Probe("GL_ARB_sampler_objects");
    gles.hasInternalFormatQuery =
        InLevels(level, kGLContextLevelGL43, kGLContextLevelGL45) || d.Probe("GL_ARB_internalformat_query2");
    caps.maxTextureUnits = Min(d.GetInt(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), kGLMaxTextureUnits);
    gles.hasVertexTextures = d.GetInt(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS) > 0;
    caps.maxTextureSize = d.GetInt(GL_MAX_TEXTURE_SIZE);
    caps.maxCubemapSize = d.GetInt(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    // Depends on the array flag set earlier in this function. Without array textures the limit is
    // 1 and the driver is not asked.
    caps.maxTextureArraySlices = (caps.featureFlags & kGfxFeature2DArray) ? d.GetInt(GL_MAX_ARRAY_TEXTURE_LAYERS) : 1;
    // The token belongs to the extension and would be an error without it, so the driver is asked
    // only after the test. When clamped, the value is 1, which means no anisotropic filtering.
    caps.maxAnisotropy = d.Probe("GL_EXT_texture_filter_anisotropic", "WEBKIT_EXT_texture_filter_anisotropic")
                             ? d.GetInt(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT)
                             : 1;
    gles.backBufferFormatKind = 0;
    // Recognises a back buffer with 5, 6 and 5 bits for red, green and blue. The bit counts
    // describe the framebuffer bound at the time of the query, so the back buffer has to be bound
    // during detection.
    if (IsGLESContextLevel(level) && d.GetInt(GL_RED_BITS) == 5 && d.GetInt(GL_GREEN_BITS) == 6 &&
        d.GetInt(GL_BLUE_BITS) == 5)
        gles.backBufferFormatKind = 4;
}

void DetectDepthAndFramebuffers(Detection& d)
{
    GraphicsCaps& caps = d.caps;
    GraphicsCapsGLES& gles = d.gles;
    const int level = d.level;
    // Depth cube maps need their own extension on ES 2.0, and its absence is acted on only for the
    // Adreno family. The flag also removes hasDepthStencilTextures below, even when depth textures
    // and packed depth-stencil both exist.
    gles.noDepthCubeTextures = d.es2() && gles.isAdreno && !d.Ext("GL_OES_depth_texture_cube_map");
    caps.hasDepthTextures = !d.es2() || d.Ext("GL_OES_depth_texture", "GL_GOOGLE_depth_texture", "WEBGL_depth_texture") ||
                            d.Ext("GL_WEBGL_depth_texture", "GL_ARB_depth_texture");
    gles.hasPackedDepthStencil =
        level >= kGLContextLevelES30 || d.Ext("GL_OES_packed_depth_stencil", "GL_EXT_packed_depth_stencil");
    caps.hasDepthStencilTextures = caps.hasDepthTextures && gles.hasPackedDepthStencil && !gles.noDepthCubeTextures;
    gles.hasInvalidateFramebuffer = InLevels(level, kGLContextLevelGL43, kGLContextLevelGL45) || d.es3x() ||
                                    d.Probe("GL_ARB_invalidate_subdata", "GL_EXT_discard_framebuffer");
    // A blit can also resolve, so hasResolve is set whenever hasFramebufferBlit is. The reverse
    // does not hold: the Apple extension offers a resolve call but no general blit, and then only
    // hasResolve is set.
    if (d.desktop())
        gles.hasFramebufferBlit = gles.hasResolve = 1;
    else if (d.es3x() || !d.probing)
    {
        // The Apple resolve call counts whatever the clamp.
        gles.hasFramebufferBlit = d.es3x();
        gles.hasResolve = gles.hasFramebufferBlit || d.Ext("GL_APPLE_framebuffer_multisample");
    }
    else if (d.Ext("GL_NV_framebuffer_blit") && d.Ext("GL_NV_read_buffer"))
        gles.hasFramebufferBlit = gles.hasResolve = 1;
    else
    {
        gles.hasFramebufferBlit = d.Ext("GL_ARB_framebuffer_blit");
        gles.hasResolve = gles.hasFramebufferBlit || d.Ext("GL_APPLE_framebuffer_multisample");
    }
    gles.hasBlitScaled = d.Probe("GL_EXT_framebuffer_multisample_blit_scaled");
    // On desktop, two GPU families count as lacking ES 2 compatibility even when the driver lists
    // the extension.
    gles.lacksES2Compatibility = d.desktop() && (!d.Ext("GL_ARB_ES2_compatibility") || gles.isIntel || gles.isAMD);
    gles.hasDrawBuffers = HasDrawBuffers(d.api, level);
    gles.hasDepth24 = d.es2() ? d.Ext("GL_OES_depth24") : 1;
    caps.maxMRTs = 1;
    if (gles.hasDrawBuffers)
    {
        const int attachments = d.GetInt(GL_MAX_COLOR_ATTACHMENTS);
        // Keeps the number of colour targets between 1 and 8, also when the query fails and
        // returns 0. With 6 attachments maxMRTs is 6, so the flag for four targets is set and the
        // one for eight is not.
        caps.maxMRTs = attachments < 1 ? 1 : (attachments > 8 ? 8 : attachments);
        if (caps.maxMRTs > 3)
            caps.featureFlags |= kGfxFeatureMRT4;
        if (caps.maxMRTs > 7)
            caps.featureFlags |= kGfxFeatureMRT8;
    }
    // Copies the value chosen in DetectTextures, so that step must already have run.
    caps.npotRenderTextureSupport = caps.npotSupport;
    caps.isGLES20 = gles.level == kGLContextLevelES20;
    // The exclusion of Intel applies only to desktop contexts, since it sits inside the second
    // half of the condition. An ES context accepts these shaders on any GPU.
    gles.acceptsES2Shaders = IsGLESContextLevel(level) ||
                             ((InLevels(level, kGLContextLevelGL41, kGLContextLevelGL45) ||
                               d.Probe("GL_ARB_ES2_compatibility")) &&
                              !gles.isIntel);
    gles.framebufferTarget = gles.hasResolve && gles.isVivante ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
    gles.hasES2Compatibility = InLevels(level, kGLContextLevelGL41, kGLContextLevelGL45) ||
                               IsGLESContextLevel(level) || d.Probe("GL_ARB_ES2_compatibility");
    caps.maxRenderTextureSize = d.GetInt(GL_MAX_RENDERBUFFER_SIZE);
    // Depth comparison in samplers (sampler2DShadow) is core from ES 3.0 on
    // and in desktop GL; ES 2.0 needs the extension.
    caps.hasNativeShadowMaps = !d.es2() || d.Ext("GL_EXT_shadow_samplers");
    // Point shadows: the distance packed into an RGBA cube the shaders
    // decode, on every level (ES 2 has no depth cube maps).
    caps.hasNativeCubeShadowMaps = 0;
    caps.pointShadowsInRGBA = 1;
}

void DetectBuffersAndShaders(Detection& d)
{
    GraphicsCaps& caps = d.caps;
    GraphicsCapsGLES& gles = d.gles;
    const int level = d.level;
    const bool halfVertices = d.desktop() || d.es3x() || d.Probe("GL_OES_vertex_half_float");
    for (int i = 0; i < kVertexFormatCount; ++i)
        caps.vertexFormatDimensions[i] = 15;
    // Entry 1 is the only one that depends on half-float vertex support. It has to be written
    // after the loop, which would otherwise set it back to 15.
    caps.vertexFormatDimensions[1] = halfVertices ? 15 : 0;
    caps.has32BitIndexBuffer = d.desktop() || d.es3x() || d.Probe("GL_OES_element_index_uint");
    gles.hasMapBuffer = d.desktop() || d.Probe("GL_OES_mapbuffer", "GL_ARB_vertex_buffer_object");
    gles.hasMapBufferRange = d.desktop() || d.es3x() || d.Probe("GL_EXT_map_buffer_range", "GL_ARB_map_buffer_range");
    gles.hasCopyBuffer = d.desktop() || d.es3x() || d.Probe("GL_ARB_copy_buffer");
    gles.hasES31Level = InLevels(level, kGLContextLevelES31, kGLContextLevelGL45);
    caps.activeTier = DeviceGeneration() > kTierDeviceGenerationThreshold ? 1 : 0;
    if (d.desktop())
    {
        gles.hasES3Compatibility = d.Ext("GL_ARB_ES3_compatibility");
        gles.hasES31Compatibility = d.Ext("GL_ARB_ES3_1_compatibility");
    }
    gles.hasFragmentHighp = 1;
    if (d.es2())
    {
        GLint range[2] = {0, 0}, precision = 0;
        if (d.api.glGetShaderPrecisionFormat != nullptr)
            d.api.glGetShaderPrecisionFormat(GL_FRAGMENT_SHADER, GL_HIGH_FLOAT, range, &precision);
        // High precision is optional in ES 2.0 fragment shaders, and a driver without it reports
        // zero for both the range and the precision. A missing entry point leaves the same zeros,
        // so it also counts as no support.
        gles.hasFragmentHighp = range[0] != 0 || range[1] != 0 || precision != 0;
    }
    // Checked only for two software renderers, and only after hasFragmentHighp is final, because
    // MediumFloatIsHalf reads it.
    gles.promotesToHighPrecision = (d.RendererHas("llvmpipe") || d.RendererHas("softpipe")) && MediumFloatIsHalf(d);
    caps.isGLESContext = IsGLESContextLevel(level);
    gles.hasShaderTextureLOD = d.es2() ? d.Ext("GL_EXT_shader_texture_lod") : 1;
    gles.hasES3Features = level >= kGLContextLevelES30;
    if (d.es3x() && d.probing)
    {
        gles.hasMultiview = d.Ext("GL_OVR_multiview");
        caps.hasMultiviewMultisample = d.Ext("GL_OVR_multiview_multisampled_render_to_texture");
    }
    gles.isVivanteCopy = gles.isVivante;
    gles.hasTextureMaxLevel = !d.es2() || d.Probe("GL_APPLE_texture_max_level");

    // The count is reset before anything is appended, so running detection again rebuilds the list
    // and does not extend it.
    gles.programTypeCount = 0;
    // Appends without a bounds check, so programTypes must have room for the longest list, which
    // is three entries. GL 4.3 gives 6, 7, 8 and the ES 3.1 AEP level gives 4, 3, 2, with the base
    // type of the level always first.
    auto addProgramType = [&gles](int type) { gles.programTypes[gles.programTypeCount++] = type; };
    if (d.desktop())
    {
        addProgramType(6);
        if (level >= kGLContextLevelGL41)
            addProgramType(7);
        if (level >= kGLContextLevelGL43)
            addProgramType(8);
    }
    else if (d.es2())
        addProgramType(5);
    else if (d.es3x())
    {
        addProgramType(4);
        if (level >= kGLContextLevelES31)
            addProgramType(3);
        if (level == kGLContextLevelES31AEP)
            addProgramType(2);
    }

    // At the AEP level the extension names are tested even when clamped. Other ES levels need an
    // unclamped run, and desktop needs no test at all. Tessellation below follows the same
    // pattern, but on desktop it is core only from GL 4.0.
    if (d.desktop() || ((d.aep() || d.probing) &&
                        d.Ext("GL_ARB_geometry_shader4", "GL_OES_geometry_shader", "GL_EXT_geometry_shader")))
        caps.featureFlags |= kGfxFeatureGeometry;
    gles.isDesktopContext = d.desktop();
    if (d.gl4x() || ((d.aep() || d.probing) && d.Ext("GL_ARB_tessellation_shader", "GL_OES_tessellation_shader",
                                                      "GL_EXT_tessellation_shader")))
        caps.featureFlags |= kGfxFeatureTessellation;
    // ES 2.0 has no transform feedback. GL 4.x is asked for its limit, and the levels in between
    // are given a single buffer without a query.
    gles.maxTransformFeedbackBuffers =
        d.es2() ? 0 : (d.gl4x() ? Min(d.GetInt(GL_MAX_TRANSFORM_FEEDBACK_BUFFERS), kGLMaxTransformFeedbackSlots) : 1);
    caps.hasGPUSkinningTF = 0;
    caps.hasComputeSkinning = 0;
    gles.minBufferSize = 64;
    // ES 2.0 reports this limit in vectors of four components and later levels report single
    // components. The factor of 4 brings both to one unit: 128 vectors become 512 components.
    gles.maxVertexUniformComponents =
        d.es2() ? d.GetInt(GL_MAX_VERTEX_UNIFORM_VECTORS) * 4 : d.GetInt(GL_MAX_VERTEX_UNIFORM_COMPONENTS);
    // disableUniformBuffers is an input here: it is read and never written, so it must be set
    // before InitGLES to have an effect. It also rules out instancing below.
    if (gles.disableUniformBuffers)
        gles.hasUniformBuffers = 0;
    else
        gles.hasUniformBuffers = d.desktop() || d.es3x() || d.Probe("GL_ARB_uniform_buffer_object");
    if (gles.hasUniformBuffers)
    {
        gles.maxUniformBlockSize = d.GetInt(GL_MAX_UNIFORM_BLOCK_SIZE);
        gles.maxUniformBufferBindings = Min(d.GetInt(GL_MAX_UNIFORM_BUFFER_BINDINGS), kGLMaxUniformBufferSlots);
    }
    // Must follow the query above, since it copies the block size obtained there.
    caps.maxConstantBufferSize = gles.maxUniformBlockSize;
    // The level's feature mask may already contain instancing, so the bit is cleared first and set
    // again only if both conditions below hold. Instanced drawing alone is not enough, uniform
    // buffers are required as well.
    caps.featureFlags &= ~(uint32_t)kGfxFeatureInstancing;
    const bool instancing = d.desktop() || d.es3x() ||
                            (d.es2() && (d.Probe("GL_NV_draw_instanced", "GL_EXT_draw_instanced") ||
                                         d.Probe("GL_ARB_draw_instanced", "ANGLE_instanced_arrays")));
    if (gles.hasUniformBuffers && instancing)
        caps.featureFlags |= kGfxFeatureInstancing;
    gles.maxAttributes = Min(d.GetInt(GL_MAX_VERTEX_ATTRIBS), kGLMaxVertexAttributes);
    gles.isMaliCopy = gles.isMali;
}

void DetectBlendingAndMisc(Detection& d)
{
    GraphicsCaps& caps = d.caps;
    GraphicsCapsGLES& gles = d.gles;
    caps.hasSeparateMRTBlend = d.gl4x() || (d.desktop() && d.Ext("GL_ARB_draw_buffers_blend"));
    caps.hasBlendMinMax = d.es2() ? d.Ext("GL_EXT_blend_minmax") : 1;
    caps.hasBlendAdvanced = (d.aep() || d.probing) &&
                            d.Ext("GL_KHR_blend_equation_advanced", "GL_NV_blend_equation_advanced");
    caps.hasBlendAdvancedCoherent =
        d.Probe("GL_KHR_blend_equation_advanced_coherent", "GL_NV_blend_equation_advanced_coherent");
    gles.isDesktopContextCopy = d.desktop();
    // Answers false for three GPU families before it looks at the extension, so DetectGPUFamily
    // must have run.
    gles.hasDisjointTimerQuery = HasDisjointTimerQuery(d.api, caps, !d.probing);
    gles.hasClipDistance = d.desktop() || d.Probe("GL_EXT_clip_cull_distance");
    gles.hasDepthClamp = d.desktop() || d.Probe("GL_ARB_depth_clamp");
    gles.isES31OrDesktop = InLevels(d.level, kGLContextLevelES31, kGLContextLevelGL45);
    gles.isComputeLevel = d.es31Plus() || InLevels(d.level, kGLContextLevelGL43, kGLContextLevelGL45);
}

// Flags the GL interface and the enum tables read under names of their own.
void DetectInterfaceFlags(Detection& d)
{
    GraphicsCapsGLES& gles = d.gles;
    // Tested through Ext, so the debug extension is found even when clamping is on.
    gles.hasDebugKHR = InLevels(d.level, kGLContextLevelGL43, kGLContextLevelGL45) || d.Ext("GL_KHR_debug");
    // Separate read and draw framebuffer targets are core after ES 2.0. On ES 2.0 they come with
    // either of two extensions, and only when not clamped.
    gles.hasReadDrawFramebuffer = !d.es2() || (d.probing && (d.Ext("GL_NV_framebuffer_blit") ||
                                                             d.Ext("GL_APPLE_framebuffer_multisample")));
    gles.hasRedRGTextures = d.es2() ? d.Ext("GL_EXT_texture_rg") : 1;
    gles.hasES2SRGBExtension = d.es2() && d.Ext("GL_EXT_sRGB");
    gles.hasVertexArrayObject = !d.es2() || d.Ext("GL_OES_vertex_array_object");
    gles.hasPolygonMode = d.desktop();
    gles.hasSeamlessCubemap = d.desktop();
    gles.hasProgramPointSize = d.desktop();
    // Unlike WebGL, GL lets any buffer object be bound to any target.
    gles.hasBufferBindAnyTarget = 1;
}

// The conditions the per-format usage table is built from.
struct FormatConditions
{
    bool desktop, es2, es3x, compute;
    bool srgbColour, s3tc, s3tcSRGB, rgtc, bptc, pvrtc, pvrtcSRGB, atc, astc, etc2, etc1;
    bool floatTex, halfTex, packedFloatTex, norm16Tex, redRGTex, tex1010102;
    bool renderFloat32RG, renderFloat32RGBA, renderHalfRG, renderHalfRGBA, renderPackedFloat, renderPackedFloat2;
    bool renderSnorm, renderNorm16, floatBlend, bgra, srgbR8, srgbRG8;
};

// Reads flags left by earlier steps, among them compute, isAMD, isIntel, isAdreno and
// hasTextureSwizzle. It must therefore run after the Detect functions and not alongside them.
FormatConditions ComputeFormatConditions(const Detection& d)
{
    const GraphicsCapsGLES& gles = d.gles;
    FormatConditions c;
    c.desktop = d.desktop();
    c.es2 = d.es2();
    c.es3x = d.es3x();
    c.compute = (d.caps.featureFlags & kGfxFeatureCompute) != 0;
    const bool level4 = d.aep();
    c.srgbColour = d.level >= kGLContextLevelES30 || d.Ext("GL_EXT_sRGB");
    c.s3tc = c.desktop || d.Probe("GL_EXT_texture_compression_s3tc", "WEBGL_compressed_texture_s3tc",
                                  "WEBKIT_WEBGL_compressed_texture_s3tc");
    // Intel GPUs take S3TC sRGB data whatever the clamp (not an extension test).
    c.s3tcSRGB = c.desktop || d.Probe("GL_EXT_sRGB", "GL_NV_sRGB_formats") || gles.isIntel ||
                 d.Probe("WEBGL_compressed_texture_s3tc_srgb");
    c.rgtc = c.desktop || d.Probe("GL_ARB_texture_compression_rgtc", "GL_EXT_texture_compression_rgtc");
    c.bptc = InLevels(d.level, kGLContextLevelGL42, kGLContextLevelGL45) || d.Probe("GL_ARB_texture_compression_bptc");
    c.pvrtc = d.Probe("GL_IMG_texture_compression_pvrtc", "WEBGL_compressed_texture_pvrtc");
    c.pvrtcSRGB = d.Probe("GL_EXT_pvrtc_sRGB");
    c.atc = d.Probe("GL_AMD_compressed_ATC_texture", "GL_ATI_texture_compression_atitc", "WEBGL_compressed_texture_atc");
    c.astc = (d.probing || level4) && d.Ext("GL_KHR_texture_compression_astc_ldr", "WEBGL_compressed_texture_astc_ldr");
    c.etc2 = !gles.isAMD && (InLevels(d.level, kGLContextLevelGL43, kGLContextLevelGL45) || c.es3x ||
                             d.Probe("GL_ARB_ES3_compatibility", "WEBGL_compressed_texture_es3"));
    // ETC2 decoders can read ETC1 data, so ETC2 support is enough here and the older extension
    // matters only without it.
    c.etc1 = c.etc2 || d.Probe("GL_OES_compressed_ETC1_RGB8_texture", "WEBGL_compressed_texture_etc1");
    c.floatTex = !c.es2 || d.Probe("GL_OES_texture_float");
    c.halfTex = !c.es2 || d.Probe("GL_OES_texture_half_float");
    c.packedFloatTex = !c.es2 || d.Probe("GL_APPLE_texture_packed_float", "GL_NV_packed_float");
    c.norm16Tex = c.es3x ? d.Ext("GL_EXT_texture_norm16") : true;
    c.redRGTex = c.es2 ? d.Ext("GL_EXT_texture_rg") : true;
    c.tex1010102 = c.es2 ? d.Ext("GL_EXT_texture_type_2_10_10_10_REV") : true;
    // Desktop and the AEP level are taken to render to all float formats, so the extension tests
    // below matter only for the remaining ES levels.
    const bool fullFloatRender = c.desktop || level4;
    c.renderFloat32RG = fullFloatRender || d.Probe("GL_EXT_color_buffer_float");
    c.renderFloat32RGBA = fullFloatRender || d.Probe("WEBGL_color_buffer_float", "GL_EXT_color_buffer_float");
    // The order of the branches matters. The full float extension decides first, with one GPU
    // series excluded on ES. The half-float extension is looked at only without it, and on ES 2.0
    // it also needs the extensions for red/green and half-float textures, because those formats
    // are not core there.
    if (fullFloatRender)
        c.renderHalfRG = true;
    else if (d.Probe("GL_EXT_color_buffer_float"))
        c.renderHalfRG = !(gles.isAdreno && IsGLESContextLevel(d.level) && d.RendererHas("Adreno (TM) 3"));
    else if (!d.Probe("GL_EXT_color_buffer_half_float"))
        c.renderHalfRG = false;
    else if (c.es3x)
        c.renderHalfRG = true;
    else
        c.renderHalfRG = d.Probe("GL_EXT_texture_rg") && d.Probe("GL_OES_texture_half_float");
    c.renderHalfRGBA = fullFloatRender || d.Probe("GL_EXT_color_buffer_float", "GL_EXT_color_buffer_half_float");
    // ES 3.x already has packed float textures, so an extension for rendering to them is enough.
    // On ES 2.0 the texture and the render extension must both be present, unless the one
    // extension that covers both is listed.
    if (fullFloatRender)
        c.renderPackedFloat = true;
    else if (c.es3x)
        c.renderPackedFloat = d.Probe("GL_EXT_color_buffer_float", "GL_APPLE_color_buffer_packed_float");
    else
        c.renderPackedFloat = (d.Probe("GL_APPLE_texture_packed_float") && d.Probe("GL_APPLE_color_buffer_packed_float")) ||
                              d.Probe("GL_NV_packed_float");
    c.renderPackedFloat2 = d.Probe("GL_APPLE_color_buffer_packed_float") &&
                           (c.es3x || d.Probe("GL_APPLE_texture_packed_float"));
    c.renderSnorm = c.desktop || d.Ext("GL_EXT_render_snorm");
    c.renderNorm16 = c.desktop || d.Ext("GL_EXT_texture_norm16");
    // OpenGL ES lists the extension as "GL_EXT_float_blend" (the list of an
    // ES 2.0 context matches the bare name inside it, the indexed list of
    // later contexts only the whole name).
    c.floatBlend = d.Ext("EXT_float_blend", "GL_EXT_float_blend");
    c.bgra = c.desktop || gles.hasTextureSwizzle ||
             d.Ext("GL_APPLE_texture_format_BGRA8888", "GL_EXT_texture_format_BGRA8888", "GL_IMG_texture_format_BGRA8888");
    c.srgbR8 = d.Ext("GL_EXT_texture_sRGB_R8");
    c.srgbRG8 = d.Ext("GL_EXT_texture_sRGB_RG8");
    return c;
}

// Writes one usage mask per graphics format, indexed by the numeric format value. A renumbering of
// the GraphicsFormat values must be carried through every index here, because nothing would fail
// to compile.
void FillFormatUsageTable(const Detection& d, uint32_t* t)
{
    const FormatConditions c = ComputeFormatConditions(d);
    const uint32_t S = kFormatUsageSample, L = kFormatUsageLoadStore, R = kFormatUsageRender, B = kFormatUsageBlend;
    // Load/store usage comes in two strengths. LS is granted wherever compute exists, and LSd only
    // if the context is also desktop GL, since ES allows image access for a much smaller set of
    // formats.
    const uint32_t LS = c.compute ? L : 0;
    const uint32_t LSd = c.compute && c.desktop ? L : 0;
    // These two are plain numbers, not built from the constants above, so they do not follow if
    // those constants change.
    const uint32_t SBR = 26, BR = 24;
    const bool es3 = !c.es2;
    auto set = [t](std::initializer_list<int> formats, uint32_t value) {
        for (int f : formats)
            t[f] = value;
    };
    // Clears the table first, so a format that gets no assignment below, such as 58 or 75, ends up
    // with no usage at all.
    memset(t, 0, sizeof(uint32_t) * kGraphicsFormatCount);
    t[1] = c.srgbR8 ? S : 0;
    t[2] = c.srgbRG8 ? S : 0;
    set({3, 4}, c.srgbColour ? SBR : 0);
    set({5, 6}, (c.redRGTex ? SBR : 0) | LSd);
    t[7] = SBR;
    t[8] = SBR | LS;
    // Sampling and rendering are decided separately. An ES 3.0 context without the render
    // extension gets only the sample bit, while desktop gets sampling, blending and rendering.
    const uint32_t snorm = (es3 ? S : 0) | (c.renderSnorm ? BR : 0);
    set({9, 10}, snorm | LSd);
    t[11] = (es3 ? S : 0) | (c.desktop ? BR : 0);
    t[12] = snorm | LS;
    const uint32_t int8 = es3 ? SBR : 0;
    set({13, 14, 17, 18}, int8 | LSd);
    set({15, 19}, int8);
    set({16, 20}, int8 | LS);
    const uint32_t norm16 = c.norm16Tex ? S : 0;
    set({21, 22, 24}, norm16 | (c.renderNorm16 ? BR : 0) | LSd);
    set({23, 27}, norm16 | (c.desktop ? BR : 0));
    set({25, 26, 28}, norm16 | (c.renderSnorm ? BR : 0) | LSd);
    set({29, 30, 33, 34, 38, 42}, int8 | LSd);
    set({31, 35, 39, 43}, int8);
    set({32, 36, 37, 40, 41, 44}, int8 | LS);
    set({45, 46}, (c.halfTex && c.redRGTex ? S : 0) | (c.renderHalfRG ? BR : 0) | LSd);
    t[47] = (c.desktop ? BR : 0) | (c.halfTex ? S : 0);
    t[48] = (c.halfTex ? S : 0) | (c.renderHalfRGBA ? BR : 0) | LS;
    // Blending is added only where rendering is possible too, because 32-bit float targets need an
    // extra extension for it. A context with float and red/green textures and float rendering, but
    // no float blend, ends with S | R.
    const uint32_t float32R = (c.floatTex && c.redRGTex ? S : 0) | (c.renderFloat32RG ? R : 0) |
                              (c.renderFloat32RG && c.floatBlend ? B : 0);
    t[49] = float32R | LS;
    t[50] = float32R | LSd;
    t[51] = (c.desktop ? R : 0) | (c.floatTex ? S : 0) |
            (c.desktop && c.floatBlend ? B : 0);
    // The same rule as for float32R, but with the four-channel render condition, which a WebGL
    // extension can also satisfy.
    t[52] = (c.floatTex ? S : 0) | (c.renderFloat32RGBA ? R : 0) |
            (c.renderFloat32RGBA && c.floatBlend ? B : 0) | LS;
    set({53, 54, 55}, SBR);
    set({56, 57}, (c.tex1010102 ? SBR : 0) | LSd);
    t[59] = (c.packedFloatTex ? S : 0) | (c.renderPackedFloat2 ? BR : 0);
    t[60] = (c.packedFloatTex ? S : 0) | (c.renderPackedFloat ? BR : 0) | LSd;
    const bool swizzle = d.gles.hasTextureSwizzle != 0;
    t[61] = c.es2 || (c.redRGTex && swizzle) ? S : 0;
    t[62] = swizzle && c.norm16Tex ? S : 0;
    set({63, 65}, swizzle ? S : 0);
    set({64, 66}, c.bgra ? S : 0);
    set({67, 68, 69, 70, 71, 72, 73, 74, 76, 77}, es3 ? S : 0);
    t[87] = SBR;
    // The depth entries from here on, and 143 and 144 at the end, read flags set by
    // DetectDepthAndFramebuffers. Filling the table before that step would record them from stale
    // values.
    t[88] = d.gles.hasDepth24 ? SBR : 0;
    t[89] = d.gles.hasPackedDepthStencil ? SBR : 0;
    set({90, 91, 92}, es3 ? SBR : 0);
    set({93, 95, 97}, c.s3tcSRGB ? S : 0);
    set({94, 96, 98}, c.s3tc ? S : 0);
    for (int f = 99; f <= 102; ++f)
        t[f] = c.rgtc ? S : 0;
    for (int f = 103; f <= 106; ++f)
        t[f] = c.bptc ? S : 0;
    set({107, 109, 111, 113}, c.pvrtcSRGB ? S : 0);
    set({108, 110, 112, 114}, c.pvrtc ? S : 0);
    set({115, 116}, c.atc ? S : 0);
    t[117] = c.etc1 ? S : 0;
    for (int f = 118; f <= 127; ++f)
        t[f] = c.etc2 ? S : 0;
    for (int f = 128; f <= 139; ++f)
        t[f] = c.astc ? S : 0;
    set({141, 142}, BR);
    t[143] = d.caps.hasDepthTextures ? R : 0;
    t[144] = d.caps.hasNativeShadowMaps ? R : 0;
}
} // namespace

// Returns null before InitGLES has run. The object belongs to whoever owns the GraphicsCaps passed
// to InitGLES.
GraphicsCapsGLES* GetGraphicsCapsGLES()
{
    return s_CapsGLES;
}

// The clamped argument has the opposite sense of Detection::probing, so callers in this file pass
// !d.probing. The same holds for the other functions that take it.
bool HasMultisampledRenderToTexture(const GLInterfaceGLES& api, bool clamped)
{
    if (clamped)
        return false;
    return IsGLExtensionSupported(api, "GL_EXT_multisampled_render_to_texture") ||
           IsGLExtensionSupported(api, "GL_IMG_multisampled_render_to_texture");
}

bool HasTextureStorage(const GLInterfaceGLES& api, const GraphicsCaps& caps, int level, bool clamped)
{
    // Levels with texture storage in core answer before the clamp is looked at, so clamping
    // removes only support that comes from extensions.
    if (InLevels(level, kGLContextLevelGL42, kGLContextLevelGL45) ||
        InLevels(level, kGLContextLevelES30, kGLContextLevelES31AEP))
        return true;
    if (clamped)
        return false;
    if (IsGLExtensionSupported(api, "GL_ARB_texture_storage"))
        return true;
    if (!IsGLExtensionSupported(api, "GL_EXT_texture_storage"))
        return false;
    // On ES 2.0 the EXT extension counts only together with GL_APPLE_texture_max_level or on a
    // driver whose version string names a major version above 2. An ES 2.0 level on a driver
    // reporting "OpenGL ES 3.0" passes, and one reporting "OpenGL ES 2.0" does not. DetectStrings
    // must have filled versionFromString first.
    if (level == kGLContextLevelES20 && !IsGLExtensionSupported(api, "GL_APPLE_texture_max_level"))
        return caps.gles.versionFromString > 2;
    return true;
}

// Core from ES 3.0 through desktop. ES 2.0 needs either the WebGL extension or both NV extensions,
// since drawing to several buffers is of no use without the extra colour attachments.
bool HasDrawBuffers(const GLInterfaceGLES& api, int level)
{
    if (InLevels(level, kGLContextLevelES30, kGLContextLevelGL45))
        return true;
    if (level != kGLContextLevelES20)
        return false;
    if (IsGLExtensionSupported(api, "WEBGL_draw_buffers"))
        return true;
    return IsGLExtensionSupported(api, "GL_NV_draw_buffers") && IsGLExtensionSupported(api, "GL_NV_fbo_color_attachments");
}

bool HasDisjointTimerQuery(const GLInterfaceGLES& api, const GraphicsCaps& caps, bool clamped)
{
    if (caps.gles.isNVIDIA || caps.gles.isTegra || caps.gles.isAdreno || clamped)
        return false;
    return IsGLExtensionSupported(api, "GL_EXT_disjoint_timer_query");
}

// A texture format counts as supported if its own graphics format or one further down the fallback
// chain can be sampled. If the first format lacks the sample bit but its fallback has it, the
// result is 1. It reads formatCaps, so InitGLES must have filled that table.
void FillTextureFormatSupportGLES(GraphicsCaps& caps)
{
    for (int format = 0; format < kTextureFormatCount; ++format)
    {
        int32_t graphicsFormat = TextureFormatToGfxFormat(static_cast<TextureFormat>(format), false);
        bool sampleable = false;
        // A chain visits each format at most once; a table with a cycle ends.
        for (int steps = 0; !sampleable && graphicsFormat > 0 && graphicsFormat < kGraphicsFormatCount &&
                            steps <= kGraphicsFormatCount;
             ++steps)
        {
            sampleable = (caps.formatCaps[graphicsFormat] & kFormatUsageSample) != 0;
            graphicsFormat = GetGfxFormatFallback(static_cast<GraphicsFormat>(graphicsFormat));
        }
        caps.supportsTextureFormat[format] = sampleable ? 1 : 0;
    }
}

// Splits the string at spaces into at most four pieces and accepts only the form "OpenGL ES
// <version> <driver text>". "OpenGL ES 3.2 build 7 beta" gives 3 and "build 7 beta". A desktop
// string such as "4.5.0" or a null pointer gives 0 and "n/a".
void ParseGLVersionString(const char* version, int& versionFromString, core::string& driverVersion)
{
    versionFromString = 0;
    driverVersion = "n/a";
    core::string pieces[4];
    int count = 0;
    const char* p = version != nullptr ? version : "";
    while (*p != '\0' && count < 4)
    {
        while (*p == ' ')
            ++p;
        // Reached when the string ends in spaces. Stopping here avoids counting an empty piece.
        if (*p == '\0')
            break;
        // The fourth piece takes the rest of the string, spaces included, so driver text of
        // several words stays whole.
        if (count == 3)
        {
            pieces[count++] = p;
            break;
        }
        const char* end = p;
        while (*end != '\0' && *end != ' ')
            ++end;
        pieces[count++].assign(p, end - p);
        p = end;
    }
    if (count >= 3 && pieces[0] == "OpenGL" && pieces[1] == "ES")
    {
        // atoi stops at the dot, so "3.2" yields the major version 3 and the minor version is
        // dropped.
        versionFromString = atoi(pieces[2].c_str());
        // With only three pieces there is no driver text, and driverVersion keeps "n/a".
        if (count == 4)
            driverVersion = pieces[3];
    }
}

// On return, level holds the level actually in use, which may be lower than the one requested. The
// context must be current and the api functions loaded, since nearly every step asks the driver.
void GraphicsCaps::InitGLES(GLInterfaceGLES& api, GraphicsCaps& caps, int& level)
{
    s_CapsGLES = &caps.gles;
    // The last value is only a starting point. It is replaced once the command line has been read,
    // before the first call to Probe.
    Detection d{api, caps, caps.gles, level, true};
    DetectLevelAndVersion(d, level);

    caps.vertexChannelMask = 134;
    // Uses the level after it was lowered, so the mask does not promise features of the level
    // first requested. This is a plain assignment and must come before the Detect steps that add
    // or clear single bits.
    caps.featureFlags = GetContextLevelDesc(level).featureMask;

    caps.gles.forceClamped = HasCommandLineArgument("force-clamped");
    d.probing = !caps.gles.forceClamped;
    DetectStrings(d);
    caps.clipDepthMinusOneToOne = 1;
    caps.canClearPartialViewport = 0;
    DetectGPUFamily(d);

    caps.gles.hasRenderToMipLevels = d.es2() ? d.Ext("GL_OES_fbo_render_mipmap") : 1;
    // A budget of zero or less counts as unknown and leaves the existing videoMemoryMB in place.
    const int budget = GetMemoryBudgetMB();
    if (budget > 0)
        caps.videoMemoryMB = (float)budget;

    caps.gles.hasDebugMessageInsert = 0;
    caps.gles.hasDebugLabel = d.Ext("GL_EXT_debug_label");
    caps.gles.hasDepthNonlinear = d.Probe("GL_NV_depth_nonlinear");
    caps.gles.hasCoverageSample = d.Probe("GL_NV_coverage_sample");

    DetectCompute(d);
    caps.gles.hasDrawIndirect = d.gl4x() || d.es31Plus() || d.Probe("GL_ARB_draw_indirect");
    caps.gles.hasBaseVertex =
        d.desktop() || d.Probe("GL_EXT_draw_elements_base_vertex", "GL_OES_draw_elements_base_vertex",
                               "GL_ARB_draw_elements_base_vertex");
    PrintDriverIdentification(d);

    caps.gles.copyBufferKind = d.desktop() || d.es3x() || d.Probe("GL_ARB_copy_buffer") ? 2 : 1;
    caps.gles.msaaDisabled = 0;
    DetectMultisampling(d);
    DetectTextures(d);
    DetectDepthAndFramebuffers(d);
    DetectBuffersAndShaders(d);
    DetectBlendingAndMisc(d);
    DetectInterfaceFlags(d);

    // Comes after all the Detect steps because it combines their flags. Moving a step below this
    // call would leave its formats based on old values.
    FillFormatUsageTable(d, caps.formatCaps);

    // The desktop test comes first, so hasMultiview affects the result only on ES contexts.
    // Detection sets that flag only for ES 3.x when not clamped.
    if (d.desktop())
        caps.stereoRenderingMode = 1;
    else
        caps.stereoRenderingMode = caps.gles.hasMultiview ? 3 : 0;
}
