#pragma once
// The process's one graphics capability record, `GraphicsCaps`: what the
// active backend and GPU can do. Built with conservative defaults before any
// device exists, filled once by the backend while its device is created,
// read-only after. This header is the record's only definition; other
// headers forward-declare it.

#include <cstdint>

#include "Runtime/Containers/String.h"

class GLInterfaceGLES;

enum
{
    kGraphicsFormatCount = 146,
    kTextureFormatCount = 66,
    kRenderTextureFormatCount = 28,
    kDepthFormatCount = 3,
    kVertexFormatCount = 13,
    kMaxGLESProgramTypes = 10
};

// Usage bits of the per-format table.
enum GraphicsFormatUsageBits : uint32_t
{
    kFormatUsageSample = 1u << 1,
    kFormatUsageLoadStore = 1u << 2,
    kFormatUsageBlend = 1u << 3,
    kFormatUsageRender = 1u << 4,
    kFormatUsageMSAA2 = 1u << 5,
    kFormatUsageMSAA4 = 1u << 6,
    kFormatUsageMSAA8 = 1u << 7
};

// Shader feature bits of GraphicsCaps::featureFlags (bit 14, compute, is
// kGfxFeatureCompute of GfxDeviceTypes.h).
enum GraphicsFeatureBits : uint32_t
{
    kGfxFeatureMRT4 = 1u << 4,
    kGfxFeature2DArray = 1u << 10,
    kGfxFeatureInstancing = 1u << 11,
    kGfxFeatureGeometry = 1u << 12,
    kGfxFeatureCubeArray = 1u << 13,
    kGfxFeatureRandomWrite = 1u << 15,
    kGfxFeatureTessellation = (1u << 16) | (1u << 17),
    kGfxFeatureTessellationHullDomain = 1u << 17,
    kGfxFeatureMRT8 = 1u << 21
};

// The OpenGL ES block: zero until capability detection fills it.
struct GraphicsCapsGLES
{
    int level = 0;
    uint8_t forceClamped = 0;
    int maxAttributes = 0;
    int maxSamples = 0;
    int hasVertexTextures = 0;
    int maxUniformBufferBindings = 0;
    int maxTransformFeedbackBuffers = 0;
    int maxShaderStorageBufferBindings = 0;
    int maxAtomicCounterBufferBindings = 0;
    int maxUniformBlockSize = 0;
    int maxVertexUniformComponents = 0;
    int minBufferSize = 0;
    int versionFromString = 0;
    int programTypes[kMaxGLESProgramTypes] = {};
    int programTypeCount = 0;
    int backBufferFormatKind = 0;
    // 2 when buffer-to-buffer copies exist (uploads bind the copy-write
    // target), else 1 (the array target).
    int copyBufferKind = 0;

    uint8_t isVideoCore = 0, isPowerVR = 0, isMali = 0, isAdreno = 0, isTegra = 0;
    uint8_t isIntel = 0, isNVIDIA = 0, isAMD = 0, isVivante = 0;
    uint8_t isLegacyGLES2GPU = 0;
    uint8_t isAdrenoCopy = 0, isPowerVROrMali = 0;
    uint8_t hasSRGBDecode = 0, hasSRGBWriteControl = 0, hasTextureViews = 0;
    uint8_t hasES3Compatibility = 0, hasES31Compatibility = 0;
    uint8_t hasProgramBinary = 0, setsProgramRetrievableHint = 0;
    uint8_t hasUniformBuffers = 0;
    uint8_t hasDebugMessageInsert = 0, hasDebugLabel = 0;
    uint8_t hasFramebufferBlit = 0, hasResolve = 0;
    uint32_t framebufferTarget = 0;
    uint8_t hasBlitScaled = 0, hasInvalidateFramebuffer = 0, hasDrawBuffers = 0, lacksES2Compatibility = 0;
    uint8_t hasDepth24 = 0, hasTextureSwizzle = 0, hasTextureStorage = 0, hasTextureBuffer = 0;
    uint8_t isESContext = 0, isNotGLES20 = 0, hasDirectStateAccess = 0, desktopContextRequested = 0;
    uint8_t hasTextureStorageES2 = 0, hasSamplerObjects = 0, hasMapBuffer = 0, hasMapBufferRange = 0;
    uint8_t hasCopyBuffer = 0;
    uint8_t hasES31Level = 0, hasDrawIndirect = 0, hasBaseVertex = 0, hasPackedDepthStencil = 0;
    uint8_t hasES3Features = 0, isDesktopContext = 0, hasMultiview = 0, hasClipDistance = 0;
    uint8_t hasDepthClamp = 0, isES31OrDesktop = 0, isComputeLevel = 0;
    uint8_t hasFragmentHighp = 0, hasShaderTextureLOD = 0, needsCubeLodFix = 0;
    // Medium and low precision run as half floats that the processor
    // converts around every operation (a software rasterizer): programs are
    // compiled at high precision, which is both faster and finer there.
    uint8_t promotesToHighPrecision = 0;
    uint8_t disableUniformBuffers = 0, skipBinaryCacheForGeometry = 0;
    uint8_t isVivanteCopy = 0, hasTextureMaxLevel = 0, noDepthCubeTextures = 0, msaaDisabled = 0;
    uint8_t keepShadersAttached = 0, isMaliCopy = 0, isDesktopContextCopy = 0, hasES2Compatibility = 0;
    uint8_t hasDisjointTimerQuery = 0, acceptsES2Shaders = 0, hasInternalFormatQuery = 0;
    uint8_t hasDepthNonlinear = 0, hasCoverageSample = 0, hasRenderToMipLevels = 0;
    int glMajorVersion = 0;
    int glMinorVersion = 0;

    // Capabilities the GL interface reads under names of its own.
    // KHR_debug (or core) object labels and debug groups rather than the
    // EXT label entry points.
    uint8_t hasDebugKHR = 0;
    // Separate read and draw framebuffer bindings.
    uint8_t hasReadDrawFramebuffer = 0;
    // Red and red-green texture formats.
    uint8_t hasRedRGTextures = 0;
    // The OpenGL ES 2.0 sRGB extension (sRGB external formats).
    uint8_t hasES2SRGBExtension = 0;
    uint8_t hasVertexArrayObject = 0;
    // Front-and-back polygon (wireframe) modes; desktop contexts only.
    uint8_t hasPolygonMode = 0;
    uint8_t hasSeamlessCubemap = 0;
    uint8_t hasProgramPointSize = 0;
    // Buffers may be bound to any target; when clear every bind goes to the
    // upload target (index copyBufferKind of the buffer-target table).
    uint8_t hasBufferBindAnyTarget = 0;
    // Driver workarounds; this build never sets them.
    uint8_t buggyBindElementArrayBuffer = 0;
    // Buffers are unbound after every data upload, map, unmap and flush.
    uint8_t unbindBuffersAfterUpload = 0;
    uint8_t buggyTexStorageETC = 0;
    uint8_t buggyTexStorageS3TC = 0;
    // Attachments whose contents are not needed are cleared when a pass
    // begins (for drivers that would otherwise load them).
    uint8_t clearsOnDontCareLoads = 0;
};

// The Metal backend's own flags, written only by its capability detection.
struct GraphicsCapsMetal
{
    uint8_t memorylessAttachmentsAvailable = 0;
    uint8_t deferStoreActions = 0;
    uint8_t clearResolveFlagsOnTargetSwitch = 0;
    uint8_t hasDepthResolve = 0;
    uint8_t hasIndirectDrawAndDispatch = 0;
    uint8_t swapStencilFacesForWinding = 0;
    uint8_t keepComputePipelines = 0;
    uint8_t hasSetBufferOffset = 0;
    uint8_t hasTextureViews = 0;
    uint8_t isAMD = 0, isApple = 0, isIntel = 0, isNVIDIA = 0;
    uint8_t hasGPUFamily2 = 0;
};

struct GraphicsCaps
{
    GraphicsCaps();

    // Fills the record from the current OpenGL ES or desktop GL context. The
    // level comes back lowered to what the context provides.
    static void InitGLES(GLInterfaceGLES& api, GraphicsCaps& caps, int& level);
    // Empties the five strings and releases their memory (device shutdown).
    void ReleaseStrings();

    core::string rendererString;
    core::string vendorString;
    core::string versionString;
    core::string apiVersionString;
    core::string driverVersionString;

    uint32_t featureFlags = 1;
    int activeTier = 2;
    uint32_t vertexChannelMask = 4;
    float videoMemoryMB = 16.0f;
    uint8_t clipDepthMinusOneToOne = 0;
    uint8_t usesReversedZ = 0;
    int maxAnisotropy = 1;
    int maxTextureUnits = 8;
    int maxConstantBufferSize = 0;
    int maxTextureSize = 256;
    int maxCubemapSize = 64;
    int maxRenderTextureSize = 128;
    int maxTextureArraySlices = 1;
    int maxMRTs = 1;
    int maxRandomWriteTargets = 0;
    uint8_t hasMultiSample = 0;
    uint8_t hasMultiSampleAutoResolve = 0;
    uint8_t hasMultiviewMultisample = 0;
    uint8_t hasMemorylessRenderSurfaces = 0;
    uint8_t hasMemorylessMSAA = 0;
    // The backend begins, steps and ends render passes itself (a threaded
    // client forwards them rather than expressing them as target changes).
    uint8_t hasNativeRenderPass = 0;
    // Images loaded at run time may be compressed on the device's behalf
    // (no device of this build compresses them).
    bool allowRuntimeCompression = false;
    uint8_t hasSeparateMRTBlend = 0;
    uint8_t hasBlendMinMax = 1;
    uint8_t hasBlendAdvanced = 0;
    uint8_t hasBlendAdvancedCoherent = 0;
    uint8_t has32BitIndexBuffer = 1;

    uint32_t formatCaps[kGraphicsFormatCount];

    uint8_t supportsTextureFormat[kTextureFormatCount];
    uint8_t supportsRenderTextureFormat[kRenderTextureFormatCount];
    uint8_t supportsBlendingOnRenderTextureFormat[kRenderTextureFormatCount];
    uint8_t supportsRandomWriteOnRenderTextureFormat[kRenderTextureFormatCount];

    uint64_t supportedMSAASampleCounts[kRenderTextureFormatCount];
    uint64_t supportedMSAASampleCountsSecondary[kRenderTextureFormatCount];
    uint64_t supportedDepthMSAASampleCounts[kDepthFormatCount];

    uint8_t hasHalfFloatLinearFilter = 1;
    uint8_t hasFloatLinearFilter = 1;
    uint8_t hasDepthRTLinearFilter = 1;
    uint8_t hasMirrorOnceWrap = 1;
    uint8_t isGLESContext = 0;
    uint8_t has3DTextures = 0;
    int npotSupport = 0;
    // Compressed textures must have power-of-two sizes where non-power-of-two
    // support is restricted.
    uint8_t requiresPowerOfTwoCompressedTextures = 0;
    int npotRenderTextureSupport = 0;
    uint8_t hasSRGBReadWrite = 0;
    uint8_t hasWideColorGamut = 0;
    uint8_t hasDepthTextures = 0;
    uint8_t hasDepthStencilTextures = 0;
    uint8_t hasNativeShadowMaps = 1;
    // Point-light shadows: whether the device draws them at all, whether it
    // samples depth cube maps with comparison, and whether it keeps them in
    // an RGBA colour cube (distance packed into the four bytes) instead of
    // a float one.
    uint8_t hasPointLightShadows = 1;
    uint8_t hasNativeCubeShadowMaps = 0;
    uint8_t pointShadowsInRGBA = 1;
    uint8_t hasGPUSkinningTF = 0;
    // The device inserts and tests GPU fences itself; only then does graphics
    // start-up make the queue of fences waiting to pass. Neither device of
    // this build does.
    uint8_t hasGPUFences = 0;
    // The device keeps no default vertex data of its own: a request hands
    // back whatever buffer exists (no device of this build sets it).
    uint8_t disableDefaultVertexBuffers = 0;
    uint8_t hasComputeSkinning = 0;

    uint32_t vertexFormatDimensions[kVertexFormatCount];

    int stereoRenderingMode = 0;
    int hasSparseTextures = 0;
    uint32_t copyTextureSupport = 0;
    uint8_t isGLES20 = 0;
    uint8_t dontCareLoadsByDefault = 0;
    // Whether Clear honours a viewport smaller than the target (the OpenGL ES
    // back end clears it: glClear ignores the viewport), and whether clears
    // always go through a quad.
    uint8_t canClearPartialViewport = 1;
    uint8_t forceClearWithQuad = 0;
    // Whether read-backs deliver the top row first; both devices here read
    // the bottom row first, as OpenGL ES does.
    uint8_t readbackRowsTopFirst = 0;

    // Written by the device layer after device creation.
    uint8_t supportsDeferredLighting = 0;
    uint8_t supportsDeferredShading = 0;

    GraphicsCapsGLES gles;
    GraphicsCapsMetal metal;
};

// The record (never null).
GraphicsCaps* GetGraphicsCaps();
