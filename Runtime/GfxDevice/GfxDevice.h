#pragma once
// The graphics device: the one interface through which everything draws. A
// backend device (OpenGL ES, Metal) implements it against a graphics API; a
// threaded client may stand in front of a backend and record every call for a
// worker thread. The base class keeps the state every device shares
// (transforms, frame statistics, render passes, surface records) and gives
// neutral defaults for what a backend does not support.

#include <cstdint>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Callbacks/CallbackArray.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ComputeKernelResources.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Threads/CurrentThread.h"

class DynamicVBO;
struct GeometryJobState;
class GpuProgram;
class ProgramParameterSet;
typedef ProgramParameterSet GpuProgramParameters;
struct CreateGpuProgramOutput;
class ShaderPropertySheet;
struct ImageReference;
struct GpuProgramStageRecord;
struct ComputeProgram;
struct ConstantBuffer;
struct SkinningRecord;
struct SkinningJobRecord;
struct ImmediateModeState;
class SinglePassStereoSupport;
struct GraphicsCaps;
struct GpuFence;

typedef ComputeProgram* ComputeProgramHandle;
typedef ConstantBuffer* ConstantBufferHandle;
// The random-write selector bit that binds the entry's texture as an image
// (clear: its buffer).
const int kComputeImageTexture = int(0x80000000u);
typedef uint64_t GPUFenceHandle;
typedef uint32_t CPUFence;

// The device flags copied with the render state.
struct GfxDeviceStateFlags
{
    uint8_t insideFrame;
    int32_t activeCubeFace;
    int32_t activeMipLevel;
    int32_t activeDepthSlice;
    int32_t stereoEyeIndex;
    int32_t singlePassStereoMode;
    int32_t stereoActiveEye;
    uint8_t invertProjectionMatrix;
    uint8_t invertCulling;
    int32_t forceCullMode;
    float globalDepthBias;
    float globalSlopeDepthBias;
    uint8_t stateChanged;
};

// A captured copy of a device's render state (CaptureRenderState and
// ApplyRenderState): built-in values, the world, projection and world-view
// matrices and the device flags.
struct GfxDeviceRenderState
{
    BuiltinShaderParamValues builtins;
    Matrix4x4f worldMatrix;
    Matrix4x4f projectionMatrix;
    Matrix4x4f worldViewMatrix;
    uint8_t worldViewDirty;
    GfxDeviceStateFlags flags;
};

// The open batch of BeginDynamicBatching: its arguments, where the next
// vertex and index go in the chunk, and what the batch holds so far.
struct GfxDynamicBatchState
{
    uint8_t inBatch;
    uint64_t startTicks;
    uint32_t channels;
    uint32_t sourceChannels;
    uint32_t maxVertices;
    uint32_t maxIndices;
    uint32_t vertexStride;
    int32_t topology;
    uint8_t* vertexWrite;
    uint16_t* indexWrite;
    uint32_t verticesWritten;
    uint32_t indicesWritten;
    uint32_t meshCount;
    VertexDeclaration* declaration;
    DynamicVBOChunkHandle chunk;
};
static_assert(sizeof(GfxDynamicBatchState) <= 128, "the dynamic batch record fits 128 bytes");

// Every GPU buffer of a device, linked at creation and unlinked at deletion.
class GfxBufferList
{
public:
    GfxBufferList() : m_Head(nullptr), m_Count(0) {}
    ~GfxBufferList() { Clear(); }

    // Links the buffer at the front (a buffer of another list moves here).
    void Insert(GfxBuffer* buffer);
    // Unlinks the buffer; nothing when it is not in this list.
    void Remove(GfxBuffer* buffer);
    // Unlinks every buffer (the buffers themselves stay with their owners).
    void Clear();
    bool Contains(const GfxBuffer* buffer) const { return buffer != nullptr && buffer->m_List == this; }
    GfxBuffer* GetFirst() const { return m_Head; }
    static GfxBuffer* GetNext(const GfxBuffer* buffer) { return buffer->m_Next; }
    size_t GetCount() const { return m_Count; }

private:
    GfxBufferList(const GfxBufferList&) = delete;
    GfxBufferList& operator=(const GfxBufferList&) = delete;

    GfxBuffer* m_Head;
    size_t m_Count;
};

class GfxDevice
{
public:
    explicit GfxDevice(MemLabelId label);
    // 0, 1: releases the dynamic VBO, the buffer list and the device's arrays.
    virtual ~GfxDevice();

    // ---- State invalidation and plug-in rendering
    virtual void InvalidateState();                                  // 2
    virtual void BeginPluginRendering();                             // 3
    virtual void EndPluginRendering();                               // 4
    virtual int GetDeviceLevel() const;                              // 5
    virtual void SetActiveGraphicsTier(int tier);                    // 6
    virtual void SetMaxBufferedFrames(int frames);                   // 7
    virtual void Clear(uint32_t clearFlags, const float color[4], float depth, uint32_t stencil) = 0; // 8
    virtual void SetInvertProjectionMatrix(bool enable);             // 9
    virtual void BlendBarrier();                                     // 10
    virtual int GetMaxAsyncCommandJobs() const;                      // 11
    virtual int GetMinAsyncCommandJobSize() const;                   // 12

    // ---- Render-state objects
    virtual DeviceBlendState* CreateBlendState(const GfxBlendState& state) = 0;       // 13
    virtual DeviceDepthState* CreateDepthState(const GfxDepthState& state) = 0;       // 14
    virtual DeviceStencilState* CreateStencilState(const GfxStencilState& state) = 0; // 15
    virtual DeviceRasterState* CreateRasterState(const GfxRasterState& state) = 0;    // 16
    virtual void SetBlendState(const DeviceBlendState* state) = 0;                    // 17
    virtual void SetRasterState(const DeviceRasterState* state) = 0;                  // 18
    virtual void SetDepthState(const DeviceDepthState* state) = 0;                    // 19
    virtual void SetStencilState(const DeviceStencilState* state, int stencilRef) = 0; // 20
    virtual void SetStencilRefDefault(int stencilRef);               // 21
    virtual void SetSRGBWrite(bool enable) = 0;                      // 22
    virtual bool GetSRGBWrite() = 0;                                 // 23
    virtual void SetInvertCulling(bool invert) = 0;                  // 24
    virtual void SetForceCullMode(int cullMode) = 0;                 // 25
    virtual void SetWireframe(bool wire) = 0;                        // 26
    virtual bool GetWireframe() const = 0;                           // 27

    // ---- Transforms
    virtual void SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType); // 28
    virtual void SetWorldMatrix(const Matrix4x4f& matrix);           // 29
    virtual void SetViewMatrix(const Matrix4x4f& matrix);            // 30
    virtual void SetProjectionMatrix(const Matrix4x4f& matrix);      // 31
    virtual void UpdateViewProjectionMatrix();                       // 32
    virtual void UpdateStereoViewProjectionMatrix(int eye);          // 33
    virtual void SetStereoMatrix(int eye, int builtinMatrix, const Matrix4x4f& matrix); // 34
    virtual const Matrix4x4f& GetStereoMatrix(int eye, int builtinMatrix) const;       // 35
    virtual void SetStereoVector(int eye, const Vector4f& viewport);                    // 36
    virtual void SetStereoVectorPair(const Vector4f& left, const Vector4f& right);      // 37
    virtual void LinkBackendEntries(uint32_t a, uint32_t b, uint32_t c, uintptr_t tag); // 38
    virtual void SetStereoActiveEye(int eyeMask);                    // 39
    virtual void SaveStereoMatrices();                               // 40
    virtual void RestoreStereoMatrices();                            // 41
    virtual const Matrix4x4f& GetWorldViewMatrix() const;            // 42
    virtual const Matrix4x4f& GetWorldMatrix() const;                // 43
    virtual const Matrix4x4f& GetViewMatrix() const;                 // 44
    virtual const Matrix4x4f& GetProjectionMatrix() const;           // 45
    virtual const Matrix4x4f& GetDeviceProjectionMatrix() const;     // 46
    virtual void CalculateDeviceProjectionMatrix(Matrix4x4f& matrix, bool depthMinusOneToOne, bool invertY) const; // 47
    virtual void SetNegativeScaleBackface(bool flip) = 0;            // 48

    // ---- Viewport and scissor
    virtual void SetViewport(const RectInt& rect) = 0;               // 49
    virtual RectInt GetViewport() const = 0;                         // 50
    virtual RectInt GetNonStereoViewport() const;                    // 51
    virtual void SetScissorRect(const RectInt& rect) = 0;            // 52
    virtual void DisableScissor() = 0;                               // 53
    virtual bool IsScissorEnabled() const = 0;                       // 54
    virtual RectInt GetScissorRect() const = 0;                      // 55

    // ---- Textures, programs and properties
    virtual void SetTextures(int shaderType, int count, const GfxTextureParam* textures) = 0; // 56
    virtual void SetTextureSamplers(int shaderType, int count, const void* samplers);          // 57
    // The random-write block at the end of a program's value stream.
    virtual void SetProgramRandomWriteTargets(int shaderType, int count, const void* entries);
    virtual void SetTextureParams(TextureID texture, TextureDimension dimension, const GfxTextureSamplerSettings& settings) = 0; // 58
    virtual void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) = 0; // 59
    virtual void SetShaderPropertiesShared(const ShaderPropertySheet& properties);      // 60
    // The program of a type made from its code, with what creation reports
    // back in the output record (the factory the shader code installs).
    virtual GpuProgram* CreateGpuProgram(int programType, const void* programData, size_t programSize,
                                         CreateGpuProgramOutput& output); // 61
    virtual void SetShadersMainThread(const GpuProgramStageRecord* const stages[kShaderTypeCount],
                                      const ShaderPropertySheet* globalProperties,
                                      const ShaderPropertySheet* localProperties) = 0; // 62
    virtual bool IsShaderStageActive(int shaderType) const = 0;     // 63
    virtual void DestroyGpuProgramParameters(GpuProgramParameters* parameters) = 0; // 64
    // Programs are allocated under the label GfxDevice.
    virtual void DestroyGpuProgram(GpuProgram* program);             // 65
    // The low 32 bits name the buffer (a property name id), the high 32 bits
    // give its size; without data the buffer is only registered.
    virtual void UpdateConstantBuffer(uint64_t nameAndSize, const void* data, uint32_t flags); // 66
    // Where oldKeys[i] differs from newKeys[i] the buffer takes the new key's
    // size; the instance count is kept for the next program upload. Null
    // lists with count 0 only set the instance count.
    virtual void SetConstantBuffers(const uint64_t* oldKeys, const uint64_t* newKeys, int count, int instanceCount); // 67
    virtual void AllocateJobConstantBufferData(int count, const uint32_t* sizes, void** blocks); // 68
    virtual void UpdateConstantBuffersFromJob(const JobFence& fence, int count, const uint64_t* namesAndSizes,
                                              void** blocks); // 69

    // ---- Buffers and draws
    // Buffer contents are the descriptor's size. With kGfxBufferDataByPointer
    // in the flags the device may keep using the caller's memory until it has
    // consumed the command (a threaded device then passes the pointer instead
    // of a copy); the caller keeps the data valid until then.
    enum { kGfxBufferDataByPointer = 1 << 0 };
    virtual GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* initialData, uint32_t flags = 0) = 0; // 70
    virtual void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags = 0) = 0;                      // 71
    virtual void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) = 0;        // 72
    virtual void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) = 0;                  // 73
    virtual void DeleteBuffer(GfxBuffer* buffer) = 0;                                         // 74
    virtual VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout);      // 75
    virtual GfxBuffer* GetDefaultVertexBuffer(int type, uint32_t vertexCount, uint32_t* stride); // 76
    virtual void DrawBuffers(GfxBuffer* indexBuffer, int indexFormat, const VertexStreamSource* streams, int streamCount,
                             const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                             uint32_t channelMask); // 77
    virtual void DrawBuffersIndirect(GfxBuffer* indexBuffer, int indexFormat, const VertexStreamSource* streams,
                                     int streamCount, int topology, GfxBuffer* argsBuffer, uint32_t argsOffset,
                                     VertexDeclaration* declaration); // 78
    virtual void ScheduleBufferWriteJobs(void* jobFunction, void* entries, int count, bool fromClient); // 79
    virtual void ScheduleDynamicVBOJobs(void* jobFunction, void* combineFunction, void* afterFunction, void* jobHeaders,
                                        int count, int topology, void* chunkOut); // 80
    virtual void EndGeometryJob(uint32_t handle);                    // 81
    virtual void EndAllGeometryJobs();                               // 82
    // Waits for the jobs filling the chunk of the device's own batched
    // drawing and releases it, so that its record takes its write position
    // before any other chunk is requested or drawn.
    void CloseSharedGeometryChunk();
    virtual void WaitOnPendingJobFences();                           // 83
    // A batch of small meshes moved into world space in one chunk of the
    // dynamic VBO and drawn at its end with the channels and declaration
    // given here. Quads are drawn as triangles (the index capacity grows by
    // 6 / 4); a batched mesh's vertex and index data stay in its memory.
    virtual void BeginDynamicBatching(int32_t channels, int32_t sourceChannels, uint32_t vertexStride,
                                      VertexDeclaration* declaration, uint64_t maxVertices, uint64_t maxIndices,
                                      int32_t topology); // 84
    // Vertices firstVertex to firstVertex + vertexCount of the source, moved
    // by the matrix; the indices address the source's vertices after adding
    // baseVertex. transformFlags are the matrix's transform type.
    virtual void DynamicBatchMesh(const Matrix4x4f* matrix, const GfxDynamicBatchVertexSource* source,
                                  int32_t firstVertex, int32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
                                  int32_t baseVertex, int32_t transformFlags); // 85
    virtual void EndDynamicBatching(uint32_t transformType);         // 86
    virtual void RecordSetPassCall();                                // 87
    virtual void ReleaseSharedMeshData(SharedMeshData* data);        // 88
    virtual void ReleaseSharedTextureData(SharedTextureData* data);  // 89
    virtual void ReleaseAsyncCommandArg(GfxDeviceAsyncCommand::Arg* arg); // 90

    // ---- GPU skinning
    virtual GPUSkinPoseBuffer* CreateGPUSkinPoseBuffer();            // 91
    virtual void DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* buffer); // 92
    virtual void UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const SkinningRecord* record); // 93
    // Skins vertexCount vertices of the source stream with the per-vertex
    // bone data and the pose buffer into the output buffer (channelFlags:
    // GPUSkinningChannelFlags); runNow also runs what earlier calls queued.
    virtual void SkinOnGPU(const VertexStreamSource& source, GfxBuffer* boneData, GPUSkinPoseBuffer* poses,
                           GfxBuffer* output, int vertexCount, int bonesPerVertex, uint32_t channelFlags,
                           bool runNow); // 94
    virtual void SkinOnGPUWithComputeShader(const SkinningRecord* record, GfxBuffer* source, GfxBuffer* destination,
                                            GPUSkinPoseBuffer* poses); // 95
    virtual void UploadSkinMatricesFromJob(GfxBuffer* poseBuffer, SkinningJobRecord* job); // 96

    // ---- Render surfaces
    virtual RenderSurfaceBase* CreateRenderColorSurface(TextureID textureID, int width, int height, int samples, int depth,
                                                        TextureDimension dimension, GraphicsFormat format, uint32_t flags); // 97
    virtual RenderSurfaceBase* CreateRenderDepthSurface(TextureID textureID, int width, int height, int samples, int depth,
                                                        int depthKind, DepthBufferFormat depthFormat, uint32_t flags); // 98
    virtual void DestroyRenderSurface(RenderSurfaceBase*& surface);  // 99
    virtual void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) = 0; // 100
    virtual void ResolveDepthIntoTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth); // 101
    virtual void DiscardSurfaceContents(RenderSurfaceBase* surface) = 0; // 102
    virtual void ResetBoundSurfacesState();                          // 103
    virtual void ResetSurfaceState(RenderSurfaceBase* surface);      // 104
    virtual RenderSurfaceBase* GetActiveRenderColorSurface(int index) const = 0; // 105
    virtual RenderSurfaceBase* GetActiveRenderDepthSurface() const = 0;          // 106
    virtual int GetActiveRenderTargetCount() const = 0;                          // 107
    virtual int GetActiveRenderTargets(RenderSurfaceBase** colors, RenderSurfaceBase** depth) const; // 108
    virtual int GetActiveRenderTargetWidth() const;                  // 109
    virtual int GetActiveRenderTargetHeight() const;                 // 110
    virtual bool IsActiveRenderTargetBackBuffer() const;             // 111
    virtual RenderSurfaceBase* GetBackBufferColorSurface();          // 112
    virtual RenderSurfaceBase* GetBackBufferDepthSurface();          // 113
    virtual void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth); // 114
    virtual void SetRenderScaleRecord(const RenderScaleRecord* record); // 115
    virtual size_t GetRenderSurfaceSize(bool isColor) const = 0;     // 116
    virtual RenderSurfaceBase* AllocRenderSurface(bool isColor);     // 117
    virtual void DeallocRenderSurface(RenderSurfaceBase* surface);   // 118
    virtual bool CreateColorSurfacePlatform(RenderSurfaceBase* surface, GraphicsFormat format) = 0;     // 119
    virtual bool CreateDepthSurfacePlatform(RenderSurfaceBase* surface, DepthBufferFormat format) = 0;  // 120
    virtual void SetColorSurfaceOption(RenderSurfaceBase* surface, bool option);                         // 121
    virtual void SetDepthSurfaceOption(RenderSurfaceBase* surface, bool option);                         // 122
    virtual void SetColorSurfaceParams(RenderSurfaceBase* surface, int a, int b, bool c, float d);        // 123
    virtual void SetDepthSurfaceParams(RenderSurfaceBase* surface, int selector, int a, int b, bool c, float d); // 124
    virtual void SetSurfaceScale(RenderSurfaceBase* surface, float widthScale, float heightScale);        // 125
    virtual void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) = 0;                           // 126
    virtual void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source); // 127
    virtual void AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID sourceTexture);        // 128
    virtual bool CheckRenderSurfaceSupport(int width, int height, GraphicsFormat format, DepthBufferFormat depthFormat); // 129
    virtual void SetRenderSurfaceResolveFlags(RenderSurfaceBase* surface, uint32_t flags);              // 130

    // ---- Textures
    virtual TextureID CreateTextureID();                             // 131
    virtual void FreeTextureID(TextureID texture);                   // 132
    virtual void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dimension); // 133
    virtual bool UnregisterNativeTexture(TextureID texture);         // 134
    virtual void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int dataSize,
                                 int width, int height, GraphicsFormat format, int mipCount, uint32_t uploadFlags,
                                 int textureOption) = 0; // 135
    virtual void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y,
                                        int width, int height, GraphicsFormat format) = 0; // 136
    virtual void UploadTextureCube(TextureID texture, const uint8_t* data, int faceDataSize, int size,
                                   GraphicsFormat format, int mipCount, uint32_t uploadFlags) = 0; // 137
    virtual void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth,
                                 GraphicsFormat format, int mipCount, uint32_t uploadFlags) = 0; // 138
    virtual void DeleteTexture(TextureID texture) = 0;              // 139
    virtual void UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize, int width, int height,
                                      int depth, GraphicsFormat format, int mipCount, uint32_t uploadFlags); // 140
    virtual void UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t elementSize, int size, int count,
                                        GraphicsFormat format, int mipCount, uint32_t uploadFlags); // 141
    virtual void GenerateMips(TextureID texture);                    // 142
    virtual void CopyTexture(TextureID source, TextureID destination); // 143
    // One element and mip whole, at the origin; then a rectangle placed at
    // a given position.
    virtual void CopyTextureRegion(TextureID source, int srcElement, int srcMip, TextureID destination, int dstElement,
                                   int dstMip); // 144
    virtual void CopyTextureRegionToTexture(TextureID source, int srcElement, int srcMip, int srcX, int srcY, int width,
                                            int height, TextureID destination, int dstElement, int dstMip, int dstX,
                                            int dstY); // 145
    virtual void CreateSparseTexture(TextureID texture, int width, int height, GraphicsFormat format, int mipCount,
                                     int32_t* tileWidth, int32_t* tileHeight); // 146
    virtual void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data,
                                         int dataSize, int rowBytes); // 147

    // ---- Frames
    virtual bool HandlesPresent() const = 0;                         // 148
    virtual void PurgeVertexDeclarations();                          // 149
    virtual void BeginFrame() = 0;                                   // 150
    virtual void EndFrame() = 0;                                     // 151
    virtual void PresentFrame() = 0;                                 // 152
    virtual void PresentFrameTo(int target);                         // 153
    virtual void BeginDynamicVBOFrame(uint32_t frameNumber);         // 154
    virtual bool IsValidState();                                     // 155
    virtual bool HandleInvalidState();                               // 156
    virtual void FlushCommands();                                    // 157
    virtual void FinishRendering() = 0;                              // 158
    virtual CPUFence InsertCPUFence();                               // 159
    virtual CPUFence GetNextCPUFence();                              // 160
    virtual void WaitOnCPUFence(CPUFence fence);                     // 161
    virtual void AcquireThreadOwnership();                           // 162
    virtual void ReleaseThreadOwnership();                           // 163

    // ---- Immediate mode
    virtual void ImmediateVertex(float x, float y, float z);         // 164
    virtual void ImmediateNormal(float x, float y, float z);         // 165
    virtual void ImmediateColor(float r, float g, float b, float a); // 166
    virtual void ImmediateTexCoordAll(float x, float y, float z);    // 167
    virtual void ImmediateTexCoord(int unit, float x, float y, float z); // 168
    virtual void ImmediateBegin(int primitiveType, uint32_t channelMask); // 169
    virtual void ImmediateEnd();                                     // 170

    // ---- Read-back
    virtual bool ReadPixels(int x, int y, int width, int height, uint8_t* rgba) = 0;                 // 171
    virtual bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height,
                               int destX, int destY) = 0;                                             // 172
    virtual void GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y,
                                       int width, int height) = 0;                                    // 173
    virtual void BeforeDrawCall() = 0;                               // 174
    virtual void AfterDrawCall();                                    // 175
    virtual void UpdateBackBuffer(const void* description);          // 176

    // ---- Frame statistics
    virtual void ResetFrameStats();                                  // 177
    virtual void BeginFrameStats();                                  // 178
    virtual void EndFrameStats();                                    // 179
    virtual void SaveFrameStats();                                   // 180
    virtual void RestoreFrameStats();                                // 181
    virtual void SynchronizeFrameStats();                            // 182
    virtual void SetGlobalDepthBias(float bias, float slopeBias);    // 183
    virtual void GetGlobalDepthBias(float& bias, float& slopeBias) const; // 184

    // No device overrides these and nothing calls them.
    virtual void InertHook185();                                     // 185
    virtual void InertHook186();                                     // 186
    virtual void InertHook187();                                     // 187
    virtual void* InertHook188();                                    // 188
    virtual void InertHook189();                                     // 189
    virtual void InertHook190();                                     // 190
    virtual void InertHook191();                                     // 191
    virtual bool InertHook192();                                     // 192

    // ---- Debug names
    virtual void SetTextureName(TextureID texture, const char* name);                // 193
    virtual void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name); // 194
    virtual void SetBufferName(GfxBuffer* buffer, const char* name);                 // 195
    virtual void SetGpuProgramName(GpuProgram* program, const char* name);           // 196
    virtual void SetComputeProgramName(ComputeProgramHandle program, const char* name); // 197

    // ---- Formats and native handles
    virtual RenderTextureFormat GetDefaultRenderTextureFormat() const; // 198
    virtual RenderTextureFormat GetDefaultHDRRenderTextureFormat() const; // 199
    virtual void* GetNativeDevicePointer();                          // 200
    virtual intptr_t GetNativeTexturePointer(TextureID texture);     // 201
    virtual void* GetNativeBufferPointer(GfxBuffer* buffer);         // 202
    virtual RenderSurfaceBase* GetRealRenderSurface(RenderSurfaceBase* surface); // 203

    // ---- Native plug-ins
    // size 0: only the pointer travels and the plug-in keeps the data alive;
    // otherwise the threaded client copies size bytes at call time.
    virtual void IssuePluginEventAndData(GfxPluginRenderEventAndData callback, int eventID, void* data,
                                         uint64_t size); // 204
    virtual void IssuePluginEventWithRecord(GfxPluginRenderEventAndData callback, void* record);          // 205
    virtual void UpdateExternalTexture(GfxPluginRenderEventAndData callback, GfxExternalTextureRecord* record); // 206
    virtual void IssuePluginEventToAll(int eventID);                 // 207
    virtual void IssuePluginEvent(GfxPluginRenderEvent callback, int eventID); // 208

    // ---- Compute
    virtual ComputeBufferID CreateComputeBufferID();                 // 209
    virtual void FreeComputeBufferID(ComputeBufferID id);            // 210
    virtual void SetComputeBufferData(ComputeBufferID id, const void* data, size_t size, size_t offset); // 211
    virtual void GetComputeBufferData(ComputeBufferID id, void* destination, size_t size, size_t offset); // 212
    virtual void SetComputeBufferCounterValue(ComputeBufferID id, uint32_t value); // 213
    virtual void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset); // 214
    virtual void SetRandomWriteTargetTexture(int index, TextureID texture); // 215
    virtual void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer); // 216
    virtual void ClearRandomWriteTargets();                          // 217
    virtual bool HasActiveRandomWriteTarget() const;                 // 218
    virtual ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t codeSize); // 219
    virtual void DestroyComputeProgram(ComputeProgramHandle& program); // 220
    // Fills what the program uses into the kernel, the constant-buffer
    // descriptions and the loose values; kComputeResolveUpdateOnly in `flags`
    // keeps the kernel's lists and updates them.
    virtual void ResolveComputeProgramResources(ComputeProgramHandle program, ComputeKernelResources* kernel,
                                                dynamic_array<ComputeConstantBufferDesc>* constantBuffers,
                                                dynamic_array<ComputeLooseParam>* parameters, uint8_t flags); // 221
    virtual void CreateComputeConstantBuffers(int count, const uint32_t* sizes, ConstantBufferHandle* outBuffers); // 222
    virtual void DestroyComputeConstantBuffers(int count, ConstantBufferHandle* buffers); // 223
    virtual void SetComputeUniform(ComputeProgramHandle program, int location, size_t size, const void* data); // 224
    // A loose value of a kernel by its reflected record (size in bytes).
    virtual void SetComputeProgramUniform(ComputeProgramHandle program, const ComputeLooseParam& param, size_t byteCount,
                                          const void* data);
    // `data` holds `size` bytes; buffer i takes sizes[i] of them from offsets[i].
    virtual void UpdateComputeConstantBuffers(int count, ConstantBufferHandle* buffers, uint32_t dirtyMask, size_t size,
                                              const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                              const int* bindPoints); // 225
    // Textures, samplers (entry i with texture i), buffers and random-write
    // targets of the current compute program; at most 16 entries a list.
    virtual void UpdateComputeResources(int textureCount, const ComputeTextureResource* textures, int samplerCount,
                                        const int32_t* samplers, int bufferCount, const ComputeBufferResource* buffers,
                                        int randomWriteCount, const ComputeRandomWriteResource* randomWrites); // 226
    virtual void SetComputeProgram(ComputeProgramHandle program);    // 227
    virtual void DispatchComputeProgram(ComputeProgramHandle program, int groupsX, int groupsY, int groupsZ); // 228
    virtual void DispatchComputeProgramIndirect(ComputeProgramHandle program, ComputeBufferID args, uint32_t offset); // 229
    virtual void SetComputeOption(uint32_t value);                   // 230
    virtual void DrawProcedural(int topology, int vertexCount, int instanceCount); // 231
    virtual void DrawProceduralIndirect(int topology, ComputeBufferID args, uint32_t offset); // 232
    virtual void DrawIndexedProcedural(GfxBuffer* indexBuffer, int topology, int indexCount, int instanceCount,
                                       int startIndex, int baseVertex); // 233
    virtual void DrawIndexedProceduralIndirect(GfxBuffer* indexBuffer, int topology, ComputeBufferID args,
                                               uint32_t offset); // 234

    // ---- Stereo and displays
    virtual void SetStereoTarget(int eye);                           // 235
    virtual void InvalidateFramebufferAttachments(int count, const int* attachments); // 236
    virtual void SetSinglePassStereo(int mode);                      // 237
    virtual void ForwardStereoViewport(int a, int b);                // 238
    virtual bool SupportsStereoQuery();                              // 239
    virtual int GetPresentSyncValue();                               // 240
    // Native display handles: none unless a backend has them.
    virtual void* GetDisplayHandle();                                // 241
    virtual void* GetDisplayHandleForIndex(int display);             // 242
    // Selects the display about to be rendered; the base has one display
    // and answers false.
    virtual bool SetActiveDisplay(int display);

    // ---- Asynchronous uploads and state copies
    // The texture uploads of one time slice; flags is the texture id whose
    // upload ends the slice early (0: none).
    virtual void ProcessAsyncUploads(int timeSliceMs, int bufferSizeMiB, int flags); // 243
    // Runs upload slices until the request (command and generation) is done;
    // flags is the texture id being waited for.
    virtual void WaitForAsyncUpload(int flags, void* request, uint64_t requestValue, int bufferSizeMiB); // 244
    virtual void CaptureRenderState(GfxDeviceRenderState& state) const; // 245
    virtual void ApplyRenderState(const GfxDeviceRenderState& state);   // 246
    virtual void CopyStateFrom(const GfxDevice& other);              // 247
    virtual bool EndsFrameInRender() const;                          // 248
    virtual void OnRealDeviceThreadChanged(ThreadId thread);         // 249
    // Once the dependency is done, runs the function on each slice in order
    // (with this device stored in it), then releases the slice's context.
    virtual void ExecuteAsyncCommands(int count, GfxDeviceAsyncCommand::Function function,
                                      GfxDeviceAsyncCommand::ArgScratch* const* scratches,
                                      GfxDeviceAsyncCommand::Arg* argument, const JobFence& dependency); // 250

    // ---- Surface wrappers
    virtual void* CreateSurfaceWrapper();                            // 251
    // The value is the wrapper's own word (a threaded client keeps it in its
    // surface record).
    virtual void WrapSurface(void* surface, void** wrapper, int32_t value); // 252
    virtual void ReleaseSurfaceWrapper(void** wrapper);              // 253
    virtual void InsertGPUFence(GpuFence* fence, int stage);         // 254
    virtual void WaitOnGPUFence(GpuFence* fence, int stage);         // 255
    // Allocated with VELMO_NEW under the device's label (GetMemLabel()).
    virtual DynamicVBO* CreateDynamicVBO() = 0;                      // 256
    virtual void SetRenderTargetsImpl(const RenderTargetSetup& setup) = 0; // 257
    virtual bool HasGPUFencePassed(GPUFenceHandle fence);            // 258
    virtual void ReleaseGPUFence(GPUFenceHandle fence);              // 259
    virtual void BeginRenderPassImpl(const RenderPassSetup& pass);   // 260
    virtual void NextSubPassImpl();                                  // 261
    virtual void EndRenderPassImpl();                                // 262

    // ---- Non-virtual operations
    // Handles of buffer-write jobs (the low 24 bits are the job's slot);
    // EndGeometryJob frees them, and ignores a handle that is not out.
    uint32_t AllocateGeometryJobHandle();
    bool IsGeometryJobHandleValid(uint32_t handle) const;
    // Gives a handle back without ending its job (false when it is not
    // out), or every handle; for a device in front of another that ends the
    // jobs of the slots.
    bool FreeGeometryJobHandle(uint32_t handle);
    void FreeAllGeometryJobHandles();
    static uint32_t GeometryJobSlotOf(uint32_t handle) { return handle & 0x00FFFFFFu; }
    // Ends the job of a slot whose handle another device handed out.
    void EndGeometryJobSlotIndex(uint32_t slot);
    // Ends every buffer-write job still writing into the buffer (before it is deleted).
    void EndGeometryJobsWritingTo(const GfxBuffer* buffer);
    DynamicVBO& GetDynamicVBO();
    DynamicVBO* GetDynamicVBOIfCreated() const { return m_DynamicVBO; }
    // DrawBuffers with the index buffer's format (kIndexFormatNone without one).
    void DrawBuffersWithIndexBuffer(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                                    const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                    uint32_t channelMask);
    // Deletes the dynamic VBO (backend destructors, while the backend lives).
    void ReleaseDynamicVBO();
    // The two buffers of default vertex data (type 0: 16-byte vertices, type
    // 1: 28-byte normal-and-tangent vertices): made for one vertex when a
    // backend initialises, deleted when it is destroyed.
    void CreateDefaultVertexBuffers();
    void DestroyDefaultBuffers();
    void CreateSharedBuffers() { CreateDefaultVertexBuffers(); }
    void ReleaseSharedBuffers() { DestroyDefaultBuffers(); }
    // Links a buffer into (or out of) the device's list of live buffers.
    void RegisterGfxBuffer(GfxBuffer* buffer) { m_BufferList->Insert(buffer); }
    void UnregisterGfxBuffer(GfxBuffer* buffer) { m_BufferList->Remove(buffer); }
    void SetRenderTargets(const RenderTargetSetup& setup);
    void BeginRenderPass(const RenderPassSetup& pass);
    void NextSubPass();
    void EndRenderPass();
    bool IsInsideRenderPass() const { return m_CurrentSubPass >= 0; }
    int GetCurrentSubPass() const { return m_CurrentSubPass; }
    const dynamic_array<SubPassLoadStore>& GetSubPassLoadStore() const { return m_SubPassLoadStore; }
    int GetStereoActiveEye() const { return m_StereoActiveEye; }
    // The per-eye matrices, rectangles and constant buffers of stereo drawing.
    SinglePassStereoSupport& GetSinglePassStereoSupport() const { return *m_Stereo; }
    bool IsFullTargetViewport();
    RenderSurfaceBase* CreateRenderSurfaceAlias(TextureID textureID, const RenderSurfaceBase& source);

    // Accessors of the shared state.
    MemLabelId GetMemLabel() const { return m_MemLabel; }
    int GetRenderer() const { return m_Renderer; }
    int GetMaxBufferedFrames() const { return m_MaxBufferedFrames; }
    int GetDefaultStencilRef() const { return m_DefaultStencilRef; }
    bool IsInsideFrame() const { return m_InsideFrame != 0; }
    bool IsThreadable() const { return m_IsThreadable != 0; }
    bool IsRecordingDisplayList() const { return m_RecordingDisplayList != 0; }
    bool GetInvertProjectionMatrix() const { return m_InvertProjectionMatrix != 0; }
    bool GetInvertCulling() const { return m_InvertCulling != 0; }
    int GetForceCullMode() const { return m_ForceCullMode; }
    bool IsStateChanged() const { return m_StateChanged != 0; }
    void SetStateChanged(bool changed) { m_StateChanged = changed ? 1 : 0; }
    uint32_t GetBuiltinMatrixDirty() const { return m_BuiltinMatrixDirty; }
    void ClearBuiltinMatrixDirty() { m_BuiltinMatrixDirty = 0; }
    int GetActiveCubeFace() const { return m_ActiveCubeFace; }
    int GetActiveMipLevel() const { return m_ActiveMipLevel; }
    int GetActiveDepthSlice() const { return m_ActiveDepthSlice; }
    int GetStereoEyeIndex() const { return m_StereoEyeIndex; }
    int GetSinglePassStereoMode() const { return m_SinglePassStereoMode; }
    int GetBackendOption() const { return m_BackendOption; }
    int GetDefaultDepthFormat() const { return m_DefaultDepthFormat; }
    uint32_t GetRenderTargetSwitchCount() const { return m_RenderTargetSwitchCount; }
    BuiltinShaderParamValues& GetBuiltinParamValues() { return m_BuiltinParams; }
    const BuiltinShaderParamValues& GetBuiltinParamValues() const { return m_BuiltinParams; }
    GfxDeviceStats& GetFrameStats() { return m_FrameStats; }
    const GfxDeviceStats& GetFrameStats() const { return m_FrameStats; }
    const GfxDeviceStats& GetSavedFrameStats() const { return m_SavedFrameStats; }
    GfxBufferList& GetBufferList() { return *m_BufferList; }
    dynamic_array<JobFence>& GetPendingJobFences() { return m_PendingJobFences; }
    dynamic_array<uint8_t>& GetPropertyScratch() { return m_PropertyScratch; }
    GfxDynamicBatchState& GetDynamicBatchState() { return m_DynamicBatch; }
    // Bytes held by the render textures created on this device: each adds
    // its size when its surfaces are made and takes it back when they go.
    int64_t GetRenderTextureMemory() const { return m_RenderTextureMemory; }
    void AddRenderTextureMemory(int64_t bytes) { m_RenderTextureMemory += bytes; }
    // Property ids of "_VelmoFBInput0" to 7 (-1 while shader property names
    // are not available).
    const int* GetFramebufferFetchInputs() const { return m_FramebufferFetchInputs; }

    // Reloads device resources after a lost context, in this order: textures,
    // shaders (not possible here; logged), render textures.
    enum
    {
        kReloadRenderTextures = 1 << 0,
        kReloadShaders = 1 << 1,
        kReloadTextures = 1 << 2
    };
    void ReloadGfxResources(uint32_t flags);
    void ReloadGraphicsResources(uint32_t flags) { ReloadGfxResources(flags); }

protected:
    MemLabelId m_MemLabel;
    BuiltinShaderParamValues m_BuiltinParams;
    Matrix4x4f m_WorldMatrix;
    Matrix4x4f m_ProjectionMatrix;
    mutable Matrix4x4f m_WorldViewMatrix;
    mutable uint8_t m_WorldViewDirty;
    // From m_InsideFrame to m_StateChanged: the flags a render-state capture
    // copies (GfxDeviceStateFlags).
    uint8_t m_InsideFrame;
    int32_t m_ActiveCubeFace;
    int32_t m_ActiveMipLevel;
    int32_t m_ActiveDepthSlice;
    int32_t m_StereoEyeIndex;
    int32_t m_SinglePassStereoMode;
    int32_t m_StereoActiveEye;
    uint8_t m_InvertProjectionMatrix;
    uint8_t m_InvertCulling;
    int32_t m_ForceCullMode;
    float m_GlobalDepthBias;
    float m_GlobalSlopeDepthBias;
    uint8_t m_StateChanged;
    GfxDeviceStats m_FrameStats;
    GfxDeviceStats m_SavedFrameStats;
    uint8_t m_RecordingDisplayList;
    uint8_t m_IsThreadable;
    GfxBuffer* m_DefaultVertexBuffers[2];
    int32_t m_Renderer;
    int32_t m_MaxBufferedFrames;
    int32_t m_DefaultStencilRef;
    uint32_t m_BuiltinMatrixDirty;
    int32_t m_BackendOption;
    // Depth format of surfaces whose depth texture a backend makes on first
    // use, and the number of validated render-target switches.
    int32_t m_DefaultDepthFormat;
    uint32_t m_RenderTargetSwitchCount;
    RenderSurfaceBase* m_BackBufferColor;
    RenderSurfaceBase* m_BackBufferDepth;
    ImmediateModeState* m_Immediate;
    SinglePassStereoSupport* m_Stereo;
    dynamic_array<JobFence> m_PendingJobFences;
    int32_t m_CurrentSubPass;
    dynamic_array<SubPassDesc> m_RenderPassSubPasses;
    dynamic_array<AttachmentDesc> m_RenderPassAttachments;
    int32_t m_RenderPassDepthAttachment;
    dynamic_array<uint8_t> m_PropertyScratch;
    DynamicVBO* m_DynamicVBO;
    GeometryJobState* m_GeometryJobs = nullptr;
    GfxBufferList* m_BufferList;
    dynamic_array<SubPassLoadStore> m_SubPassLoadStore;
    int32_t m_FramebufferFetchInputs[8];
    GfxDynamicBatchState m_DynamicBatch;
    int64_t m_RenderTextureMemory = 0;

private:
    GeometryJobState& GetGeometryJobs();
    void EndGeometryJobSlot(uint32_t slot);
    void EndSharedGeometryChunk();
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;
};

// Base of the backend devices: they may be driven from a thread other than
// the main one, and receive their programs already prepared.
class GfxThreadableDevice : public GfxDevice
{
public:
    explicit GfxThreadableDevice(MemLabelId label) : GfxDevice(label) {}

    // Threadable devices take programs only through SetShadersThreadable.
    void SetShadersMainThread(const GpuProgramStageRecord* const stages[kShaderTypeCount],
                              const ShaderPropertySheet* globalProperties,
                              const ShaderPropertySheet* localProperties) override;

    // Called once by the threaded client after it took ownership of the new
    // backend device.
    virtual void OnDeviceCreated(int flags);                          // 263
    virtual void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                                      GpuProgramParameters* const parameters[kShaderTypeCount],
                                      const uint8_t* const parameterBuffers[kShaderTypeCount]); // 264
    // Whether a worker thread drives this device.
    virtual void SetWorkerThreadActive(bool active);
};

// ---- Process-wide device state

// Hooks other subsystems register at their start-up to build and forget
// device-dependent data; the device layer itself never invokes them.
extern CallbackArray GfxDeviceSetupCallbacks;
extern CallbackArray GfxDeviceCleanupCallbacks;

bool HasGfxDevice();
GfxDevice& GetGfxDevice();
GfxDevice* GetGfxDeviceUnchecked();
void SetGfxDevice(GfxDevice* device);
GfxDevice& GetRealGfxDevice();
GfxDevice* GetRealGfxDeviceUnchecked();
void SetRealGfxDevice(GfxDevice* device);
bool IsRealGfxDeviceThread();
ThreadId GetRealGfxDeviceThread();
void SetRealGfxDeviceThread(ThreadId thread);

// Runs the current device's destructor, frees it and the process-wide device
// records (texture id map, render-texture bookkeeping, GPU fence queue).
void DestroyGfxDevice();
// Destroys the backend device and clears the real-device global.
void DestroyRealGfxDevice();

// Reads "-force-gfx-direct", "-force-gfx-st", "-force-gfx-mt" (first present
// wins) into the requested threading mode.
void ParseGfxThreadingOptions();
int GetRequestedGfxThreadingMode();
void SetRequestedGfxThreadingMode(int mode);
int GetGfxThreadingMode();
void SetGfxThreadingMode(int mode);

// Chooses the threading mode, creates the device and finishes graphics
// start-up; the device, or null.
GfxDevice* InitializeGfxDevice();
// Fits the threading mode to the renderer and creates the device (a client in
// front of the backend when the mode asks for one); null on failure, with the
// mode as it was.
GfxDevice* CreateGfxDeviceForRenderer(int renderer, int flags);
GfxDevice* CreateThreadedClientDevice(int renderer, int flags);
// The backend device for a renderer (8, 11, 17 OpenGL ES; 16 Metal), null for
// any other or when its backend is not registered or fails.
GfxDevice* CreateRealGfxDevice(int renderer);
// The threading mode the renderer runs with, given the chosen mode.
int FitGfxThreadingModeToRenderer(int mode, int renderer);

// Backends register their creation function at start-up, so that this layer
// creates them without linking against them. Null unregisters. A factory
// allocates its device with VELMO_NEW under the label GfxDevice (the label
// DestroyGfxDevice frees it with) and answers null when its API cannot start.
typedef GfxDevice* (*GfxDeviceFactory)(int renderer);
void RegisterGfxDeviceFactory(int renderer, GfxDeviceFactory factory);
GfxDeviceFactory GetGfxDeviceFactory(int renderer);
// The threaded client registers the same way: it wraps a backend that it
// creates with CreateRealGfxDevice. Without one, client modes run direct.
typedef GfxDevice* (*GfxClientDeviceFactory)(int renderer, int flags, bool threaded);
void RegisterGfxClientDeviceFactory(GfxClientDeviceFactory factory);

// What graphics start-up needs of the app shell, the textures subsystem and
// the geometry code, installed by the engine's start-up. Any entry may be
// null (that step is skipped; without a rendering API no device is made).
struct GfxDeviceStartupHooks
{
    // 2 OpenGL ES 2, 3 OpenGL ES 3, 4 Metal.
    int (*getShellRenderingAPI)() = nullptr;
    void (*createRenderTextureBookkeeping)() = nullptr;
    void (*destroyRenderTextureBookkeeping)() = nullptr;
    void (*createGpuFenceQueue)() = nullptr;
    void (*destroyGpuFenceQueue)() = nullptr;
    void (*processGpuFenceQueue)() = nullptr;
    // RenderTexture::SetActive(null, 0, -1, 0, 0): the back buffer.
    void (*setBackBufferActive)() = nullptr;
    // The shell's "graphics initialised" message.
    void (*notifyGfxInited)() = nullptr;
    // Releases the caps' format tables (shader side) at device destruction.
    void (*releaseCapsFormatTables)() = nullptr;
    // The next geometry frame number (advances the process-wide counter).
    uint32_t (*nextGeometryFrameNumber)() = nullptr;
    // Resource reloads after a lost context.
    void (*reloadTextures)() = nullptr;
    void (*reloadProceduralMaterials)() = nullptr;
    void (*recreateRenderTextures)() = nullptr;
    // Asynchronous texture uploads: runs queued uploads for a time slice (up
    // to the stop texture's); runs slices until one request is done.
    void (*processAsyncUploads)(GfxDevice& device, int timeSliceMs, int bufferSizeMiB, int stopTexture) = nullptr;
    void (*waitForAsyncUpload)(GfxDevice& device, int texture, void* request, uint64_t requestValue,
                               int bufferSizeMiB) = nullptr;
    // Drops one reference of a GPU fence record (the last returns it to its
    // pool).
    void (*releaseGpuFence)(GpuFence* fence) = nullptr;
    // The render-event callbacks of the registered native plug-ins (fills at
    // most max entries, answers how many).
    int (*getPluginRenderEvents)(GfxPluginRenderEvent* callbacks, int max) = nullptr;
    // Shader property ids by name, and the global shader texture property
    // (framebuffer-fetch inputs).
    int (*getShaderPropertyID)(const char* name) = nullptr;
    void (*setGlobalShaderTexture)(int propertyID, TextureID texture, int dimension) = nullptr;
    // Asks the rendering-extension plug-ins (query id, answer mode); the
    // stereo draw loop asks (8, 1) whether double-wide stereo draws once.
    bool (*queryRenderPlugins)(int32_t queryID, int32_t mode) = nullptr;
};
void SetGfxDeviceStartupHooks(const GfxDeviceStartupHooks& hooks);
// The shader code's program factory behind GfxDevice::CreateGpuProgram
// (installed by the shader code; null makes no programs).
typedef GpuProgram* (*GpuProgramFactory)(int programType, const void* data, size_t size,
                                         CreateGpuProgramOutput& output);
void SetGpuProgramFactory(GpuProgramFactory factory);
const GfxDeviceStartupHooks& GetGfxDeviceStartupHooks();

// Frame end: what player-loop slot 72 runs when the device does not end its
// frame while rendering, and what the frame render runs when it does.
void GfxDeviceEndOfFrame();
void GfxDeviceFrameMaintenance();

// Points the device steps of the player's frame rendering (state checks,
// frame begin/end/present, projection flip, statistics reset, sRGB writes and
// the end-of-frame maintenance) at the current device; entries the device
// layer does not own stay as they are. Graphics start-up calls it once the
// device exists.
void InstallGfxDevicePlayerRenderServices();

// Process-wide helpers that go to the real or the current device.
bool GfxDeviceHasGPUFencePassed(GPUFenceHandle fence);
void GfxDeviceReleaseGPUFence(GPUFenceHandle fence);
void GfxDeviceWaitOnPendingJobFences();

// Resets the texture id counter (first id handed out is start + 1) and the
// compute buffer id counter; for a fresh process state in tests.
// Whether a texture upload's data holds every layer's chain of levels,
// layerStride apart (a stride below one chain becomes the chain); when it
// does not, the device (its name in the message) skips the upload.
bool TextureDataHoldsLayers(const char* device, size_t dataSize, size_t chain, int layers, size_t& layerStride, int mips, int width,
                            int height);

void ResetGfxDeviceIDCounters(int32_t textureStart = 10, int32_t computeStart = 0);
