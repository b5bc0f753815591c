#pragma once
// Plain records and enumerations shared by the graphics device layer and its
// backends: context levels, render-state descriptions and the capability
// record (the fields the OpenGL ES backend reads so far).

#include <cstdint>

// OpenGL ES / desktop OpenGL context levels. Levels 1-4 are ES levels,
// 5-12 desktop core levels.
enum GLContextLevel : int
{
    kGLContextLevelNone = 0,
    kGLContextLevelES20 = 1,
    kGLContextLevelES30 = 2,
    kGLContextLevelES31 = 3,
    kGLContextLevelES31AEP = 4,
    kGLContextLevelGL32 = 5,
    kGLContextLevelGL33 = 6,
    kGLContextLevelGL40 = 7,
    kGLContextLevelGL41 = 8,
    kGLContextLevelGL42 = 9,
    kGLContextLevelGL43 = 10,
    kGLContextLevelGL44 = 11,
    kGLContextLevelGL45 = 12,
    kGLContextLevelCount = 13
};

inline bool IsGLESContextLevel(int level) { return level >= kGLContextLevelES20 && level <= kGLContextLevelES31AEP; }
inline bool IsDesktopGLContextLevel(int level) { return level >= kGLContextLevelGL32 && level <= kGLContextLevelGL45; }

enum { kMaxSupportedRenderTargets = 8 };

// Per-render-target blend description; factors and operations are indices of
// the device-independent blend tables.
struct GfxRenderTargetBlendState
{
    uint8_t renderTargetWriteMask;
    uint8_t srcBlend;
    uint8_t destBlend;
    uint8_t srcBlendAlpha;
    uint8_t destBlendAlpha;
    uint8_t blendOp;
    uint8_t blendOpAlpha;
    uint8_t padding;
};

struct GfxBlendState
{
    GfxRenderTargetBlendState renderTargets[kMaxSupportedRenderTargets];
    uint8_t alphaToMask;
    uint8_t separateMRTBlend;
    uint8_t padding[2];
};
static_assert(sizeof(GfxBlendState) == 68, "blend descriptions are compared as 68 plain bytes");

struct GfxStencilState
{
    uint8_t stencilEnable;
    uint8_t readMask;
    uint8_t writeMask;
    uint8_t stencilFuncFront;
    uint8_t stencilPassOpFront;
    uint8_t stencilFailOpFront;
    uint8_t stencilZFailOpFront;
    uint8_t stencilFuncBack;
    uint8_t stencilPassOpBack;
    uint8_t stencilFailOpBack;
    uint8_t stencilZFailOpBack;
    uint8_t padding;
};
static_assert(sizeof(GfxStencilState) == 12, "stencil descriptions are compared as 12 plain bytes");

// The OpenGL ES block of the capability record.
struct GraphicsCapsGLES
{
    int level = 0;
    uint8_t forceClamped = 0;
    int maxAttributes = 0;
    int maxSamples = 0;
    int maxUniformBufferBindings = 0;
    int maxTransformFeedbackBuffers = 0;
    int maxShaderStorageBufferBindings = 0;
    int maxAtomicCounterBufferBindings = 0;

    uint8_t hasDebugMessageInsert = 0;
    uint8_t hasDebugLabel = 0;
    // KHR_debug (or core) object labels and debug groups rather than the
    // EXT label entry points.
    uint8_t hasDebugKHR = 0;
    uint8_t setsProgramRetrievableHint = 0;
    uint8_t hasFramebufferBlit = 0;
    // Separate read and draw framebuffer bindings (ES 3.0 and up).
    uint8_t hasReadDrawFramebuffer = 0;
    uint8_t hasDepth24 = 0;
    uint8_t hasTextureStorage = 0;
    uint8_t hasPackedDepthStencil = 0;
    uint8_t hasDepthNonlinear = 0;
    // Red and red-green texture formats.
    uint8_t hasRedRGTextures = 0;
    // The OpenGL ES 2.0 sRGB extension (sRGB external formats).
    uint8_t hasES2SRGBExtension = 0;
    uint8_t hasSRGBWriteControl = 0;
    uint8_t hasSamplerObjects = 0;
    uint8_t hasDrawIndirect = 0;
    uint8_t hasCopyBuffer = 0;
    uint8_t hasClipDistance = 0;
    // Vertex array objects (core from ES 3.0, an extension on ES 2.0).
    uint8_t hasVertexArrayObject = 0;
    // Front-and-back polygon (wireframe) modes; desktop contexts only.
    uint8_t hasPolygonMode = 0;
    uint8_t hasSeamlessCubemap = 0;
    uint8_t hasProgramPointSize = 0;
    // Buffers may be bound to any target; when clear every bind goes to the
    // upload target (index copyBufferKind of the buffer-target table).
    uint8_t hasBufferBindAnyTarget = 0;
    int copyBufferKind = 0;
    // Driver workaround: binding an element-array buffer loses the array-buffer
    // binding, so it is restored after every element-array bind.
    uint8_t buggyBindElementArrayBuffer = 0;
    // Driver workarounds: no immutable storage for these compressed families.
    uint8_t buggyTexStorageETC = 0;
    uint8_t buggyTexStorageS3TC = 0;
};

// The capability record. Only the fields the OpenGL ES backend reads are
// declared here; the rest of the record grows with the device layer.
struct GraphicsCaps
{
    // Bit 14: compute programs, storage buffers and random writes.
    uint32_t featureFlags = 1;
    int maxTextureUnits = 8;
    uint8_t hasMultiSample = 0;
    GraphicsCapsGLES gles;
};

enum { kGfxFeatureCompute = 1u << 14 };
