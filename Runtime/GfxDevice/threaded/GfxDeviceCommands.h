#pragma once
// The command ids of the device command stream and the helpers that write
// and read each kind of payload field. A command is its 32-bit id followed by
// its fields in a fixed order; the reader knows every payload's size from
// the id. Fields are 32-bit slots (integers, floats, bools, bytes), aligned
// 64-bit fields (pointers, sizes, handles; the position first rounds up to
// a multiple of 8) and plain structures copied by value.

#include <cstdint>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

// Bytes of the caller's record IssuePluginEventWithRecord copies; its second
// 64-bit field may point to a handle cell whose first word is the backend
// object.
const size_t kPluginRecordSize = 32;

// Entries of one compute-resource or constant-buffer list the worker takes.
const int kMaxComputeListEntries = 16;
// Bytes of one loose compute value.
const size_t kMaxComputeValueSize = 64;

// Attachments one InvalidateFramebufferAttachments call may name.
const int kMaxInvalidatedAttachments = 16;

class GfxBuffer;

// A texture sampler entry of SetTextureSamplers: sampler and bind point in 64 bits.
const size_t kSamplerEntrySize = 8;
class VertexDeclaration;

// The open batch of BeginDynamicBatching: the channels its draw hands on,
// the vertex stride, the declaration and the capacities.
struct GfxDynamicBatchSetup
{
    int32_t channels;
    int32_t sourceChannels;
    uint32_t vertexStride;
    uint32_t padding0;
    VertexDeclaration* declaration;
    uint64_t maxVertices;
    uint64_t maxIndices;
    int32_t topology;
    uint32_t padding1;
};
static_assert(sizeof(GfxDynamicBatchSetup) == 48, "the batch setup is 48 bytes");

// One mesh of a batch: its matrix and vertex-source record travel by value,
// its vertex and index data stay in the caller's memory.
struct GfxDynamicBatchMeshRecord
{
    Matrix4x4f matrix;
    GfxDynamicBatchVertexSource vertexSource;
    int32_t firstVertex;
    int32_t vertexCount;
    const uint16_t* indices;
    uint32_t indexCount;
    int32_t baseVertex;
    int32_t transformFlags;
    uint32_t padding;
};
static_assert(sizeof(GfxDynamicBatchMeshRecord) == 192, "a batched mesh record is 192 bytes");

// SkinOnGPU's payload: the source stream record with its buffer still the
// client's, the other buffers the client's, the three counts and the flag.
struct GfxSkinOnGPUCommand
{
    VertexStreamSource source;
    GfxBuffer* boneData;
    GPUSkinPoseBuffer* poses;
    GfxBuffer* output;
    int32_t vertexCount;
    int32_t bonesPerVertex;
    uint32_t channelFlags;
    uint8_t runNow;
    uint8_t padding[3];
};
static_assert(sizeof(GfxSkinOnGPUCommand) == 56, "the skinning payload is 56 bytes");

// ResolveComputeProgramResources' payload: the program cell, the caller's
// three lists and the flag, as 64-bit fields the worker hands on unchanged.
struct ComputeResolveCommand
{
    uint64_t program;
    uint64_t kernel;
    uint64_t constantBuffers;
    uint64_t parameters;
    uint8_t flags;
    uint8_t padding[7];
};
static_assert(sizeof(ComputeResolveCommand) == 40, "the resolve payload is 40 bytes");

enum GfxCommand : uint32_t
{
    kGfxCmd_First = 10001,
    kGfxCmd_InvalidateState = 10001,
    kGfxCmd_SetMaxBufferedFrames = 10002,
    kGfxCmd_Clear = 10003,
    kGfxCmd_SetInvertCulling = 10004,
    kGfxCmd_SetForceCullMode = 10005,
    kGfxCmd_SetInvertProjectionMatrix = 10006,
    kGfxCmd_BlendBarrier = 10007,
    kGfxCmd_CreateBlendState = 10008,
    kGfxCmd_CreateDepthState = 10009,
    kGfxCmd_CreateStencilState = 10010,
    kGfxCmd_CreateRasterState = 10011,
    kGfxCmd_SetBlendState = 10012,
    kGfxCmd_SetDepthState = 10013,
    kGfxCmd_SetStencilState = 10014,
    kGfxCmd_SetRasterState = 10015,
    kGfxCmd_SetSRGBWrite = 10016,
    kGfxCmd_SetWorldMatrix = 10017,
    kGfxCmd_SetViewMatrix = 10018,
    kGfxCmd_SetProjectionMatrix = 10019,
    kGfxCmd_UpdateViewProjectionMatrix = 10020,
    kGfxCmd_SetStereoMatrix = 10021,
    kGfxCmd_UpdateStereoViewProjectionMatrix = 10022,
    kGfxCmd_SetStereoActiveEye = 10023,
    kGfxCmd_SaveStereoMatrices = 10024,
    kGfxCmd_RestoreStereoMatrices = 10025,
    kGfxCmd_SetNegativeScaleBackface = 10026,
    kGfxCmd_SetViewport = 10027,
    kGfxCmd_SetStereoVector = 10028,
    kGfxCmd_SetStereoVectorPair = 10029,
    kGfxCmd_SetScissorRect = 10030,
    kGfxCmd_DisableScissor = 10031,
    kGfxCmd_SetTextures = 10032,
    kGfxCmd_SetTextureSamplers = 10033,
    kGfxCmd_SetTextureParams = 10034,
    kGfxCmd_SetShaderPropertiesCopied = 10035,
    kGfxCmd_SetShaderPropertiesShared = 10036,
    kGfxCmd_SetShaders = 10037,
    kGfxCmd_DestroyGpuProgramParameters = 10038,
    kGfxCmd_UpdateConstantBuffer = 10039,
    kGfxCmd_SetConstantBuffers = 10040,
    kGfxCmd_UpdateConstantBuffersFromJob = 10041,
    kGfxCmd_LinkBackendEntries = 10042,
    kGfxCmd_EndAllGeometryJobs = 10043,
    kGfxCmd_EndGeometryJob = 10044,
    kGfxCmd_ScheduleBufferWriteJobs = 10045,
    kGfxCmd_ScheduleDynamicVBOJobs = 10046,
    kGfxCmd_BeginDynamicBatching = 10048,
    kGfxCmd_DynamicBatchMesh = 10049,
    kGfxCmd_EndDynamicBatching = 10050,
    kGfxCmd_RecordSetPassCall = 10051,
    kGfxCmd_ReleaseSharedMeshData = 10052,
    kGfxCmd_ReleaseSharedTextureData = 10053,
    kGfxCmd_ReleaseAsyncCommandArg = 10054,
    kGfxCmd_CreateGPUSkinPoseBuffer = 10055,
    kGfxCmd_DeleteGPUSkinPoseBuffer = 10056,
    kGfxCmd_UpdateSkinPoseBuffer = 10057,
    kGfxCmd_SkinOnGPU = 10058,
    kGfxCmd_UploadSkinMatricesFromJob = 10059,
    kGfxCmd_SetColorSurfaceOption = 10062,
    kGfxCmd_CreateColorSurfacePlatform = 10060,
    kGfxCmd_CreateDepthSurfacePlatform = 10061,
    kGfxCmd_SetDepthSurfaceOption = 10063,
    kGfxCmd_SetColorSurfaceParams = 10064,
    kGfxCmd_SetDepthSurfaceParams = 10065,
    kGfxCmd_SetSurfaceScale = 10066,
    kGfxCmd_AliasRenderSurfacePlatform = 10067,
    kGfxCmd_DestroyRenderSurfacePlatform = 10068,
    kGfxCmd_SetRenderScaleRecord = 10069,
    kGfxCmd_DiscardSurfaceContents = 10070,
    kGfxCmd_SetRenderTargets = 10071,
    kGfxCmd_ResolveColorSurface = 10072,
    kGfxCmd_ResolveDepthIntoTexture = 10073,
    kGfxCmd_SetBackBufferColorDepthSurface = 10074,
    kGfxCmd_SetRenderSurfaceResolveFlags = 10075,
    kGfxCmd_GenerateMips = 10076,
    kGfxCmd_RegisterNativeTexture = 10077,
    kGfxCmd_UnregisterNativeTexture = 10078,
    kGfxCmd_UploadTexture2D = 10079,
    kGfxCmd_UploadTextureSubData2D = 10080,
    kGfxCmd_UploadTextureCube = 10081,
    kGfxCmd_UploadTexture3D = 10082,
    kGfxCmd_UploadTexture2DArray = 10083,
    kGfxCmd_UploadTextureCubeArray = 10084,
    kGfxCmd_DeleteTexture = 10085,
    kGfxCmd_CreateSparseTexture = 10086,
    kGfxCmd_UploadSparseTextureTile = 10087,
    kGfxCmd_CopyTexture = 10088,
    kGfxCmd_CopyTextureRegion = 10089,
    kGfxCmd_CopyTextureRegionToTexture = 10090,
    kGfxCmd_BeginFrame = 10091,
    kGfxCmd_EndFrame = 10092,
    kGfxCmd_PresentFrame = 10093,
    kGfxCmd_HandleInvalidState = 10094,
    kGfxCmd_FlushCommands = 10095,
    kGfxCmd_FinishRendering = 10096,
    kGfxCmd_InsertCPUFence = 10097,
    kGfxCmd_ImmediateVertex = 10098,
    kGfxCmd_ImmediateNormal = 10099,
    kGfxCmd_ImmediateColor = 10100,
    kGfxCmd_ImmediateTexCoordAll = 10101,
    kGfxCmd_ImmediateTexCoord = 10102,
    kGfxCmd_ImmediateBegin = 10103,
    kGfxCmd_ImmediateEnd = 10104,
    kGfxCmd_ReadPixels = 10105,
    kGfxCmd_ReadbackImage = 10106,
    kGfxCmd_GrabIntoRenderTexture = 10107,
    kGfxCmd_UpdateBackBuffer = 10108,
    kGfxCmd_ResetFrameStats = 10109,
    kGfxCmd_BeginFrameStats = 10110,
    kGfxCmd_EndFrameStats = 10111,
    kGfxCmd_SaveFrameStats = 10112,
    kGfxCmd_RestoreFrameStats = 10113,
    kGfxCmd_SynchronizeFrameStats = 10114,
    kGfxCmd_SetGlobalDepthBias = 10115,
    kGfxCmd_SetWireframe = 10116,
    kGfxCmd_Quit = 10117,
    kGfxCmd_CreateBuffer = 10118,
    kGfxCmd_DeleteBuffer = 10119,
    kGfxCmd_UpdateBuffer = 10120,
    kGfxCmd_EndBufferWrite = 10121,
    kGfxCmd_DrawBuffers = 10123,
    kGfxCmd_DrawBuffersIndirect = 10124,
    kGfxCmd_DynamicVBOReleaseChunk = 10125,
    kGfxCmd_DynamicVBODrawChunk = 10126,
    kGfxCmd_BeginDynamicVBOFrame = 10127,
    kGfxCmd_CallDisplayList = 10128,
    kGfxCmd_EndOfList = 10129,
    // An id the command set leaves free: loose compute values.
    kGfxCmd_SetComputeUniform = 10130,
    kGfxCmd_SetComputeProgramUniform = 10131,
    kGfxCmd_AllocRenderSurface = 10138,
    kGfxCmd_CopyRenderSurfaceDesc = 10139,
    kGfxCmd_DeallocRenderSurface = 10140,
    kGfxCmd_ReleaseThreadOwnership = 10141,
    kGfxCmd_AcquireThreadOwnership = 10142,
    kGfxCmd_IssuePluginEventToAll = 10152,
    kGfxCmd_UpdateExternalTexture = 10153,
    kGfxCmd_IssuePluginEventWithRecord = 10154,
    kGfxCmd_IssuePluginEventAndData = 10155,
    kGfxCmd_IssuePluginEvent = 10156,
    kGfxCmd_SetComputeBufferData = 10157,
    kGfxCmd_GetComputeBufferData = 10158,
    kGfxCmd_SetComputeBufferCounterValue = 10159,
    kGfxCmd_CopyComputeBufferCount = 10160,
    kGfxCmd_SetRandomWriteTargetTexture = 10161,
    kGfxCmd_SetRandomWriteTargetBuffer = 10162,
    kGfxCmd_ClearRandomWriteTargets = 10163,
    kGfxCmd_CreateComputeProgram = 10164,
    kGfxCmd_DestroyComputeProgram = 10165,
    kGfxCmd_ResolveComputeProgramResources = 10166,
    kGfxCmd_CreateComputeConstantBuffers = 10167,
    kGfxCmd_DestroyComputeConstantBuffers = 10168,
    kGfxCmd_UpdateComputeConstantBuffers = 10169,
    kGfxCmd_SetComputeProgram = 10170,
    kGfxCmd_UpdateComputeResources = 10171,
    kGfxCmd_DispatchComputeProgram = 10172,
    kGfxCmd_DispatchComputeProgramIndirect = 10173,
    kGfxCmd_DrawProcedural = 10174,
    kGfxCmd_DrawProceduralIndirect = 10175,
    kGfxCmd_DrawIndexedProcedural = 10176,
    kGfxCmd_DrawIndexedProceduralIndirect = 10177,
    kGfxCmd_DestroyGpuProgram = 10179,
    kGfxCmd_SetStereoTarget = 10180,
    kGfxCmd_InvalidateFramebufferAttachments = 10181,
    kGfxCmd_SetSinglePassStereo = 10182,
    kGfxCmd_ForwardStereoViewport = 10183,
    kGfxCmd_BeginRenderPass = 10184,
    kGfxCmd_NextSubPass = 10185,
    kGfxCmd_EndRenderPass = 10186,
    kGfxCmd_NestedStream = 10187,
    kGfxCmd_CreateGpuProgram = 10189,
    kGfxCmd_SetTextureName = 10190,
    kGfxCmd_SetRenderSurfaceName = 10191,
    kGfxCmd_SetBufferName = 10192,
    kGfxCmd_SetGpuProgramName = 10193,
    kGfxCmd_SetComputeProgramName = 10194,
    kGfxCmd_SetActiveDisplay = 10195,
    kGfxCmd_ProcessAsyncUploads = 10196,
    kGfxCmd_WaitForAsyncUpload = 10197,
    kGfxCmd_SetComputeOption = 10198,
    kGfxCmd_InsertGPUFence = 10199,
    kGfxCmd_WaitOnGPUFence = 10200,
    kGfxCmd_Last = kGfxCmd_WaitOnGPUFence
};

// The fixed fields of the array uploads (10083, 10084): the texture id, the
// 64-bit size of one slice (one cube face), then the 32-bit arguments; the
// cube array leaves the last word as padding. The word after the id is 1
// for an upload without bytes (no data block follows), else 0.
struct GfxArrayUploadBlock
{
    int32_t texture;
    int32_t noData;
    uint64_t elementSize;
    int32_t values[6];
};
static_assert(sizeof(GfxArrayUploadBlock) == 40, "array upload block");

// 10077: the texture id, padding, the native handle, the dimension, padding.
struct GfxNativeTextureBlock
{
    int32_t texture;
    int32_t padding;
    int64_t nativeTexture;
    int32_t dimension;
    int32_t padding2;
};
static_assert(sizeof(GfxNativeTextureBlock) == 24, "native texture block");

// 10086: the texture id and its four arguments, padding, then where the
// worker writes the tile width and height.
struct GfxSparseTextureBlock
{
    int32_t texture;
    int32_t width;
    int32_t height;
    int32_t format;
    int32_t mipCount;
    int32_t padding;
    int32_t* tileSize;
};
static_assert(sizeof(GfxSparseTextureBlock) == 32, "sparse texture block");

// 10108: the back buffer's description and the client's two back-buffer
// records, into which the worker stores the backend's new surfaces.
struct GfxBackBufferBlock
{
    const void* description;
    RenderSurfaceBase* color;
    RenderSurfaceBase* depth;
};

// The client's back-buffer records the worker refreshes after a display change.
struct GfxBackBufferRecordsBlock
{
    RenderSurfaceBase* color;
    RenderSurfaceBase* depth;
};

// 10124's fixed fields, before its stream records.
struct GfxIndirectDrawHeader
{
    GfxBuffer* indexBuffer;
    int32_t streamCount;
    int32_t padding;
    VertexDeclaration* declaration;
    GfxBuffer* argsBuffer;
    int32_t indexFormat;
    int32_t topology;
    uint32_t argsOffset;
    int32_t padding2;
};
static_assert(sizeof(GfxIndirectDrawHeader) == 48, "indirect draw header");

// One writer and one reader per field kind; both sides ask the stream for
// the same sizes and alignments in the same order, so a field that would
// cross the ring's end wraps to its start on both sides.
namespace GfxStream
{
inline void WriteU32(ThreadedStreamBuffer& stream, uint32_t value)
{
    if (void* at = stream.GetWriteDataPointer(4, 4))
        std::memcpy(at, &value, 4);
}
inline uint32_t ReadU32(ThreadedStreamBuffer& stream)
{
    uint32_t value = 0;
    if (const void* at = stream.GetReadDataPointer(4, 4))
        std::memcpy(&value, at, 4);
    return value;
}
inline void WriteI32(ThreadedStreamBuffer& stream, int32_t value) { WriteU32(stream, static_cast<uint32_t>(value)); }
inline int32_t ReadI32(ThreadedStreamBuffer& stream) { return static_cast<int32_t>(ReadU32(stream)); }
inline void WriteF32(ThreadedStreamBuffer& stream, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    WriteU32(stream, bits);
}
inline float ReadF32(ThreadedStreamBuffer& stream)
{
    const uint32_t bits = ReadU32(stream);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}
// A bool or a byte takes a whole 32-bit slot.
inline void WriteBool(ThreadedStreamBuffer& stream, bool value) { WriteU32(stream, value ? 1u : 0u); }
inline bool ReadBool(ThreadedStreamBuffer& stream) { return (ReadU32(stream) & 0xFFu) != 0; }

inline void WriteU64(ThreadedStreamBuffer& stream, uint64_t value)
{
    if (void* at = stream.GetWriteDataPointer(8, 8))
        std::memcpy(at, &value, 8);
}
inline uint64_t ReadU64(ThreadedStreamBuffer& stream)
{
    uint64_t value = 0;
    if (const void* at = stream.GetReadDataPointer(8, 8))
        std::memcpy(&value, at, 8);
    return value;
}
// A 64-bit field at the next 4-byte position, not rounded to 8.
inline void WritePackedU64(ThreadedStreamBuffer& stream, uint64_t value)
{
    if (void* at = stream.GetWriteDataPointer(8, 4))
        std::memcpy(at, &value, 8);
}
inline uint64_t ReadPackedU64(ThreadedStreamBuffer& stream)
{
    uint64_t value = 0;
    if (const void* at = stream.GetReadDataPointer(8, 4))
        std::memcpy(&value, at, 8);
    return value;
}
inline void WritePtr(ThreadedStreamBuffer& stream, const void* pointer)
{
    WriteU64(stream, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer)));
}
template<class T>
inline T* ReadPtr(ThreadedStreamBuffer& stream)
{
    return reinterpret_cast<T*>(static_cast<uintptr_t>(ReadU64(stream)));
}

// A structure by value, at the current position (its size a multiple of 4)
// or aligned to 8; the reader gets a pointer to the bytes in the stream, or
// to a zeroed value when the stream cannot deliver them.
template<class T, size_t Alignment = 4>
inline void WriteValue(ThreadedStreamBuffer& stream, const T& value)
{
    static_assert(sizeof(T) % 4 == 0, "stream structures are whole 32-bit slots");
    static_assert(alignof(T) <= Alignment, "the reader hands out the structure where it lies");
    if (void* at = stream.GetWriteDataPointer(sizeof(T), Alignment))
        std::memcpy(at, &value, sizeof(T));
}
template<class T, size_t Alignment = 4>
inline const T& ReadValue(ThreadedStreamBuffer& stream)
{
    static const T empty{};
    const void* at = stream.GetReadDataPointer(sizeof(T), Alignment);
    return at != nullptr ? *static_cast<const T*>(at) : empty;
}
template<class T>
inline void WriteAligned(ThreadedStreamBuffer& stream, const T& value) { WriteValue<T, 8>(stream, value); }
template<class T>
inline const T& ReadAligned(ThreadedStreamBuffer& stream) { return ReadValue<T, 8>(stream); }

// An array of count elements in one piece (null when count is 0).
inline void* WriteArray(ThreadedStreamBuffer& stream, const void* data, size_t bytes, size_t alignment)
{
    if (bytes == 0)
        return nullptr;
    void* at = stream.GetWriteDataPointer(bytes, alignment);
    if (at != nullptr && data != nullptr)
        std::memcpy(at, data, bytes);
    return at;
}
inline const void* ReadArray(ThreadedStreamBuffer& stream, size_t bytes, size_t alignment)
{
    if (bytes == 0)
        return nullptr;
    return stream.GetReadDataPointer(bytes, alignment);
}
} // namespace GfxStream
