#pragma once
// Plain records and enumerations shared by the graphics device layer and its
// backends: context levels, renderer ids and threading modes, texture and
// buffer ids, render-state descriptions, buffers, vertex layouts and the
// reference-counted records handed to the device.

#include <atomic>
#include <cstdint>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Containers/DynamicArray.h"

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

// The capability record itself is GraphicsCaps (GraphicsCaps.h).
enum { kGfxFeatureCompute = 1u << 14 };

// Renderer ids a device reports (`GfxDevice::GetRenderer`).
enum GfxDeviceRenderer : int
{
    kGfxRendererNull = 4,
    kGfxRendererOpenGLES20 = 8,
    kGfxRendererOpenGLES3x = 11,
    kGfxRendererMetal = 16,
    kGfxRendererOpenGLCore = 17
};

// Rendering APIs the app shell chooses from (Metal first, then ES 3, ES 2).
enum ShellRenderingAPI : int
{
    kShellRenderingAPIOpenGLES2 = 2,
    kShellRenderingAPIOpenGLES3 = 3,
    kShellRenderingAPIMetal = 4
};

// Threading modes of the device (see InitializeGfxDevice).
enum GfxThreadingMode : int
{
    kGfxThreadingModeDirect = 0,
    kGfxThreadingModeNonThreadedClient = 1,
    kGfxThreadingModeThreaded = 2,
    kGfxThreadingModeThreadedFallback = 3,
    kGfxThreadingModeDirectRequested = 4,
    kGfxThreadingModeNotForced = 6
};

// Engine texture ids: handed out from 11 upward by CreateTextureID and used
// unchanged by every thread and backend. 0 means no texture.
struct TextureID
{
    int32_t m_ID;

    TextureID() : m_ID(0) {}
    explicit TextureID(int32_t id) : m_ID(id) {}
    bool IsValid() const { return m_ID != 0; }
    bool operator==(const TextureID& o) const { return m_ID == o.m_ID; }
    bool operator!=(const TextureID& o) const { return m_ID != o.m_ID; }
    bool operator<(const TextureID& o) const { return m_ID < o.m_ID; }
};

struct ComputeBufferID
{
    int32_t m_ID;

    ComputeBufferID() : m_ID(0) {}
    explicit ComputeBufferID(int32_t id) : m_ID(id) {}
    bool IsValid() const { return m_ID != 0; }
    bool operator==(const ComputeBufferID& o) const { return m_ID == o.m_ID; }
};

enum ComputeUniformType
{
    kComputeUniformFloat = 0,
    kComputeUniformInt = 1,
    kComputeUniformUInt = 2
};

// A loose value of a compute kernel (devices without constant buffers):
// vectors are rows x 1, matrices rows x columns.
struct ComputeLooseParam
{
    int32_t name;
    int32_t type;
    int32_t location;
    int32_t arraySize;
    int32_t rows;
    int32_t columns;
};

// The four lists a dispatch binds (GfxDevice::UpdateComputeResources).
// Backend buffers are the device's compute buffer ids, widened.
//
// A texture the kernel samples (id 0: nothing bound), its binding and the
// mip level asked for it; the sampler list's entry i goes with texture i.
struct ComputeTextureResource
{
    int32_t texture;
    int32_t binding;
    int32_t mipLevel;
};

// A buffer the kernel reads: its binding, the atomic-counter binding of its
// hidden counter (-1 none) and the backend buffer.
struct ComputeBufferResource
{
    int32_t binding;
    int32_t counterBinding;
    uint64_t buffer;
};

// A target the kernel writes. A negative selector binds the texture as an
// image at the selector's low 31 bits, at its mip level; otherwise the
// buffer is bound at the binding.
struct ComputeRandomWriteResource
{
    int32_t binding;
    int32_t texture;
    int32_t mipLevel;
    int32_t selector;
    uint64_t buffer;
};

inline uint64_t ComputeBackendBuffer(ComputeBufferID id) { return static_cast<uint32_t>(id.m_ID); }
inline ComputeBufferID ComputeBufferOfBackend(uint64_t buffer)
{
    return ComputeBufferID(static_cast<int32_t>(static_cast<uint32_t>(buffer)));
}

// Clear flags of GfxDevice::Clear.
enum GfxClearFlags : uint32_t
{
    kGfxClearColor = 1,
    kGfxClearDepth = 2,
    kGfxClearStencil = 4,
    kGfxClearDepthStencil = kGfxClearDepth | kGfxClearStencil,
    kGfxClearAll = kGfxClearColor | kGfxClearDepthStencil
};

// Shader stages a program set binds (0 to 5, vertex first, fragment second).
enum { kShaderTypeCount = 6 };

enum GfxPrimitiveType : int
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip = 1,
    kPrimitiveQuads = 2,
    kPrimitiveLines = 3,
    kPrimitiveLineStrip = 4,
    kPrimitivePoints = 5,
    kPrimitiveTypeCount
};

// Index formats of DrawBuffers; 2 means "no index buffer".
enum IndexFormat : int
{
    kIndexFormat16 = 0,
    kIndexFormat32 = 1,
    kIndexFormatNone = 2
};

typedef int32_t GraphicsFormat;
typedef int32_t TextureFormat;
typedef int32_t RenderTextureFormat;
typedef int32_t TextureDimension;
typedef int32_t DepthBufferFormat;

// Render-state descriptions (plain bytes, compared as such) and the device
// objects the backends create for them. A backend's object starts with the
// description it was made from.
struct GfxDepthState
{
    uint8_t depthWrite;
    int8_t depthFunc;
};
static_assert(sizeof(GfxDepthState) == 2, "depth descriptions are compared as 2 plain bytes");

struct GfxRasterState
{
    int32_t cullMode;
    int32_t depthBias;
    float slopeScaledDepthBias;
    uint8_t depthClip;
    uint8_t conservative;
    uint8_t padding[2];
};
static_assert(sizeof(GfxRasterState) == 16, "raster descriptions are compared as 16 plain bytes");

struct DeviceBlendState { GfxBlendState sourceState; };
struct DeviceDepthState { GfxDepthState sourceState; };
struct DeviceStencilState { GfxStencilState sourceState; };
struct DeviceRasterState { GfxRasterState sourceState; };

// Texture sampling of one texture parameter.
struct GfxTextureSamplerSettings
{
    int32_t filterMode;
    int32_t wrapU, wrapV, wrapW;
    int32_t anisoLevel;
    float mipBias;
    // Depth comparison of a shadow map: 0 compare, 1 none, 2 leave as is.
    int32_t compareMode = 2;
};

// One texture binding of SetTextures: stage slot, texture, sampler slot.
struct GfxTextureParam
{
    TextureID textureID;
    int32_t textureIndex;
    int32_t samplerIndex;
    int32_t dimension;
};

// GPU buffers.
enum GfxBufferTarget : uint32_t
{
    kGfxBufferTargetVertex = 1 << 0,
    kGfxBufferTargetIndex = 1 << 1,
    kGfxBufferTargetCopySource = 1 << 2,
    kGfxBufferTargetCopyDestination = 1 << 3,
    kGfxBufferTargetStructured = 1 << 4,
    kGfxBufferTargetRaw = 1 << 5,
    kGfxBufferTargetAppend = 1 << 6,
    kGfxBufferTargetCounter = 1 << 7,
    kGfxBufferTargetIndirectArgs = 1 << 8,
    kGfxBufferTargetConstant = 1 << 9
};

enum GfxBufferUsage : int
{
    kGfxBufferUsageStatic = 0,
    kGfxBufferUsageDynamic = 1,
    kGfxBufferUsageStream = 2
};

struct GfxBufferDesc
{
    uint64_t size = 0;
    uint32_t stride = 0;
    uint32_t target = 0;
    int32_t usage = kGfxBufferUsageStatic;
    uint32_t flags = 0;
    uint32_t computeID = 0;
};

class GfxBufferList;

// A GPU buffer of a device. The backends derive their buffer objects from it;
// every buffer of a device is linked into the device's buffer list between
// its creation and its deletion.
class GfxBuffer
{
public:
    explicit GfxBuffer(const GfxBufferDesc& desc) : m_Desc(desc), m_Prev(nullptr), m_Next(nullptr), m_List(nullptr) {}
    virtual ~GfxBuffer() {}

    const GfxBufferDesc& GetDesc() const { return m_Desc; }
    uint64_t GetSize() const { return m_Desc.size; }
    uint32_t GetStride() const { return m_Desc.stride; }
    uint32_t GetTarget() const { return m_Desc.target; }
    // The index format of an index buffer: 32-bit for a stride of 4.
    int GetIndexFormat() const { return m_Desc.stride == 4 ? kIndexFormat32 : kIndexFormat16; }

    bool IsLinked() const { return m_List != nullptr; }

protected:
    GfxBufferDesc m_Desc;

private:
    friend class GfxBufferList;
    GfxBuffer* m_Prev;
    GfxBuffer* m_Next;
    GfxBufferList* m_List;
};

// Formats of vertex channels, and the bytes of one component of each (0 for
// a value outside the table).
enum VertexFormat : int
{
    kVertexFormatFloat = 0,
    kVertexFormatFloat16 = 1,
    kVertexFormatColor = 2,
    kVertexFormatUNorm8 = 3,
    kVertexFormatSNorm8 = 4,
    kVertexFormatUNorm16 = 5,
    kVertexFormatSNorm16 = 6,
    kVertexFormatUInt8 = 7,
    kVertexFormatSInt8 = 8,
    kVertexFormatUInt16 = 9,
    kVertexFormatSInt16 = 10,
    kVertexFormatUInt32 = 11,
    kVertexFormatSInt32 = 12,
    kVertexFormatKinds = 13
};

inline int GetVertexFormatSize(int format)
{
    static constexpr int8_t kSizes[kVertexFormatKinds] = {4, 2, 1, 1, 1, 2, 2, 1, 1, 2, 2, 4, 4};
    return format >= 0 && format < kVertexFormatKinds ? kSizes[format] : 0;
}

// Vertex input description: eight channels of {stream, offset, format,
// dimension}; the 32 bytes key the vertex declarations.
enum { kMaxVertexChannels = 8, kMaxVertexStreams = 4 };

struct ChannelInfo
{
    uint8_t stream;
    uint8_t offset;
    uint8_t format;
    uint8_t dimension;
};

struct VertexChannelsLayout
{
    ChannelInfo channels[kMaxVertexChannels];
};
static_assert(sizeof(VertexChannelsLayout) == 32, "vertex layouts are 32-byte keys");

// A backend's vertex input object (one per distinct layout).
class VertexDeclaration
{
public:
    virtual ~VertexDeclaration() {}
};

struct VertexStreamSource
{
    GfxBuffer* buffer;
    uint32_t stride;
};

// One draw range of DrawBuffers.
struct DrawBuffersRange
{
    int32_t topology = kPrimitiveTriangles;
    uint32_t firstIndexByte = 0;
    uint32_t indexCount = 0;
    uint32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t instanceCount = 0;
    // The first instance the draw's instance ids count from (instanced
    // batches that share one buffer fill).
    uint32_t baseInstance = 0;
};

// Reference-counted records handed to the device: the holder that drops the
// last reference frees them under the label recorded in them.
struct SharedTextureData
{
    MemLabelId memLabel;
    std::atomic<int32_t> refCount;
    dynamic_array<uint8_t> data;
    // The images the pixels hold (textures fill these): size of level 0,
    // TextureFormat, bytes of one image with its mip levels, images, levels.
    int32_t width = 0;
    int32_t height = 0;
    int32_t format = 0;
    uint64_t imageSize = 0;
    int32_t imageCount = 0;
    int32_t mipCount = 0;

    explicit SharedTextureData(MemLabelId label) : memLabel(label), refCount(1), data(label) {}
};

struct SubMeshRecord
{
    uint32_t firstByte;
    uint32_t indexCount;
    int32_t topology;
    uint32_t baseVertex;
    uint32_t firstVertex;
    uint32_t vertexCount;
    float localAABB[6];
    uint32_t padding[2];
};
static_assert(sizeof(SubMeshRecord) == 56, "submesh records are 56 bytes");

struct SharedMeshData
{
    MemLabelId memLabel;
    std::atomic<int32_t> refCount;
    dynamic_array<uint8_t> vertexData;
    dynamic_array<uint8_t> indexData;
    dynamic_array<SubMeshRecord> subMeshes;
    uint8_t batchingAllowed;
    uint32_t exclusionWord;

    explicit SharedMeshData(MemLabelId label)
        : memLabel(label), refCount(1), vertexData(label), indexData(label), subMeshes(label), batchingAllowed(1), exclusionWord(0) {}
    // The mesh code derives its geometry record from this one; the device
    // frees it through this base.
    virtual ~SharedMeshData() {}
};

class GfxDevice;

// Argument record of an asynchronous device command.
struct GfxDeviceAsyncCommand
{
    struct Arg
    {
        std::atomic<int32_t> refCount;
        MemLabelId memLabel;
        GfxDevice* device;

        explicit Arg(MemLabelId label) : refCount(1), memLabel(label), device(nullptr) {}
        virtual ~Arg() {}
    };

    // One slice of an asynchronous command's work. The device runs it and
    // then lets it release what it shares with its sibling slices.
    struct ArgScratch : Arg
    {
        explicit ArgScratch(MemLabelId label) : Arg(label) {}
        virtual void ReleaseContext() {}
    };

    // Runs one slice with the command's argument.
    typedef void (*Function)(ArgScratch* scratch, Arg* argument);
};

// Native plug-in render callbacks.
typedef void (*GfxPluginRenderEvent)(int eventID);
typedef void (*GfxPluginRenderEventAndData)(int eventID, void* data);

// Record of UpdateExternalTexture, filled by the backend around the two
// callback events.
struct GfxExternalTextureRecord
{
    uint32_t userData;
    TextureID textureID;
    int32_t format;
    uint32_t width;
    uint32_t height;
    uint32_t rowBytes;
    void* data;
};

// A compiled shader program of the device's renderer. The shader code's
// program factory makes the backends' programs; the device destroys them
// through this base.
enum GpuProgramStage
{
    kGpuProgramStageUnset = -1,
    kGpuProgramStageVertex = 1,
    kGpuProgramStageFragment = 2,
    // One program serving both the vertex and the fragment stage.
    kGpuProgramStageVertexFragment = 6
};

enum GpuProgramFlavour
{
    kGpuProgramFlavourDefault = 1,
    kGpuProgramFlavourMetal = 2,
    // The GLSL program the OpenGL ES device binds.
    kGpuProgramFlavourGLSL = 6
};

class GpuProgram
{
public:
    enum { kChannelMapSize = 16 };

    GpuProgram();
    virtual ~GpuProgram() {}

    virtual bool IsSupported() const { return !m_NotSupported; }

    int32_t GetStage() const { return m_Stage; }
    int32_t GetFlavour() const { return m_Flavour; }
    // The flavour under its older name: the device binds kind 6 only.
    int32_t GetProgramKind() const { return m_Flavour; }
    void SetNotSupported(bool notSupported) { m_NotSupported = notSupported; }
    int8_t* GetChannelMapA() { return m_ChannelMapA; }
    int8_t* GetChannelMapB() { return m_ChannelMapB; }
    const int8_t* GetChannelMapA() const { return m_ChannelMapA; }
    const int8_t* GetChannelMapB() const { return m_ChannelMapB; }

protected:
    int32_t m_Stage;
    bool m_NotSupported;
    int32_t m_Flavour;
    int8_t m_ChannelMapA[kChannelMapSize];
    int8_t m_ChannelMapB[kChannelMapSize];
};

inline GpuProgram::GpuProgram() : m_Stage(kGpuProgramStageUnset), m_NotSupported(false), m_Flavour(kGpuProgramFlavourDefault)
{
    for (int i = 0; i < kChannelMapSize; ++i)
        m_ChannelMapA[i] = m_ChannelMapB[i] = -1;
}

// A bone-pose buffer for GPU skinning, made by a backend that supports it.
class GPUSkinPoseBuffer
{
public:
    explicit GPUSkinPoseBuffer(int boneCount) : m_BoneCount(boneCount) {}
    virtual int GetBoneCount() const { return m_BoneCount; }
    virtual ~GPUSkinPoseBuffer() {}

protected:
    int m_BoneCount;
};
