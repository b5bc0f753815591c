#pragma once
// The device the engine sees when rendering goes through the threaded
// client: every call is recorded into the command ring for the worker
// thread, or, in pass-through (no worker thread) and while the calling
// thread owns the backend, forwarded to the backend at once. Everything a
// caller reads back (matrices, viewport, scissor, flags, targets, state
// records) is answered from the client's own copy, never by waiting.

#include <array>
#include <map>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/threaded/ThreadedDeviceRecords.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Threads/CurrentThread.h"

class GfxDeviceWorker;
class ThreadedDisplayList;
class ThreadedStreamBuffer;
struct GfxArrayUploadBlock;
struct GpuProgramRequest;

// The ring of a threaded client: 8 MiB.
enum { kGfxDeviceClientRingSize = 8 * 1024 * 1024 };

// One recording context: the stream its commands go to and what a display
// list recorded in it must know.
struct DisplayListContext
{
    ThreadedStreamBuffer* stream = nullptr;
    // Set by operations whose effect must happen exactly once: a list
    // recorded while it is set is not kept.
    bool oneShot = false;
    bool stagesSet = false;
    uint8_t activeStages[kShaderTypeCount] = {};
    int32_t stencilRefDefault = 0;
    // Where a recorded list's parameter blocks read shader properties.
    ProgramValuePatchList patches;
    // Lists called while this one is recorded: it holds one reference on
    // each, since their calls replay with every replay of it.
    dynamic_array<ThreadedDisplayList*> calledLists{kMemGfxDevice};

    // Back to an empty recording (the arrays keep their storage).
    void Reset();
};

class GfxDeviceClient : public GfxDevice
{
public:
    // threaded: a ring and a worker thread; else pass-through.
    GfxDeviceClient(MemLabelId label, bool threaded, size_t ringSize = kGfxDeviceClientRingSize);
    ~GfxDeviceClient() override;

    // Attaches the backend (or none). The client owns it from here on: the
    // worker destroys it with the client.
    void SetRealDevice(GfxDevice* backend);
    GfxDevice* GetRealDevice() const { return m_Backend; }
    GfxDeviceWorker* GetWorker() const { return m_Worker; }
    bool HasStream() const { return m_HasStream; }
    bool IsRecording() const { return m_Recording; }
    ThreadedStreamBuffer* GetCurrentStream() const { return m_CurrentStream; }
    DisplayListContext& GetCurrentContext() { return *m_CurrentContext; }

    // Makes everything written so far visible to the worker.
    void SubmitCommands();
    // A data block: by pointer (the caller keeps the bytes until the worker
    // is done), streamed in pieces above half the ring, else in place.
    void WriteBufferData(const void* data, size_t size, bool byPointer);
    // A data block copied in place without a submit of its own (a block
    // over half the ring is streamed, which submits each piece).
    void WriteInlineData(const void* data, size_t size);
    // An array upload: its fixed fields, then elements x the block's element size of data.
    void WriteArrayUpload(uint32_t command, GfxArrayUploadBlock block, const uint8_t* data, int elements);

    // Display lists: commands go to a growable stream until the end. Only
    // one list is recorded at a time: a nested begin is refused (false).
    bool BeginRecordingDisplayList();
    // Runs the recording once with the sheet's values and hands the list
    // out (one reference, the caller's); false and null when the recording
    // did work that must happen exactly once, or none was begun.
    bool EndRecordingDisplayList(ThreadedDisplayList*& list, const ShaderPropertySheet* properties);

    // ---- Render state
    void InvalidateState() override;
    void BeginPluginRendering() override {}
    void EndPluginRendering() override {}
    int GetDeviceLevel() const override;
    void SetMaxBufferedFrames(int frames) override;
    void Clear(uint32_t clearFlags, const float color[4], float depth, uint32_t stencil) override;
    void SetInvertProjectionMatrix(bool enable) override;
    void BlendBarrier() override;
    int GetMaxAsyncCommandJobs() const override;
    int GetMinAsyncCommandJobSize() const override;
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetStencilRefDefault(int stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    void SetInvertCulling(bool invert) override;
    void SetForceCullMode(int cullMode) override;
    void SetWireframe(bool wire) override;
    bool GetWireframe() const override { return m_Wireframe; }
    void CopyStateFrom(const GfxDevice& other) override;

    // ---- Transforms
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void UpdateViewProjectionMatrix() override;
    void UpdateStereoViewProjectionMatrix(int eye) override;
    void SetStereoMatrix(int eye, int builtinMatrix, const Matrix4x4f& matrix) override;
    void SetStereoVector(int eye, const Vector4f& viewport) override;
    void SetStereoVectorPair(const Vector4f& left, const Vector4f& right) override;
    void LinkBackendEntries(uint32_t a, uint32_t b, uint32_t c, uintptr_t tag) override;
    void SetStereoActiveEye(int eyeMask) override;
    void SaveStereoMatrices() override;
    void RestoreStereoMatrices() override;
    void SetNegativeScaleBackface(bool flip) override;
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() const override { return m_Viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_ScissorState == 1; }
    RectInt GetScissorRect() const override { return m_Scissor; }

    // ---- Textures, programs, properties
    void SetTextures(int shaderType, int count, const GfxTextureParam* textures) override;
    void SetTextureSamplers(int shaderType, int count, const void* samplers) override;
    void SetTextureParams(TextureID texture, TextureDimension dimension, const GfxTextureSamplerSettings& settings) override;
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override;
    // The sheet travels by pointer with a reference the worker drops after
    // the backend's call; inside a display list it is copied instead, since
    // the list replays its commands more than once.
    void SetShaderPropertiesShared(const ShaderPropertySheet& properties) override;
    GpuProgram* CreateGpuProgram(int programType, const void* programData, size_t programSize,
                                 CreateGpuProgramOutput& output) override;
    void SetShadersMainThread(const GpuProgramStageRecord* const stages[kShaderTypeCount],
                              const ShaderPropertySheet* globalProperties,
                              const ShaderPropertySheet* localProperties) override;
    bool IsShaderStageActive(int shaderType) const override;
    void DestroyGpuProgramParameters(GpuProgramParameters* parameters) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void UpdateConstantBuffer(uint64_t nameAndSize, const void* data, uint32_t flags) override;
    void SetConstantBuffers(const uint64_t* oldKeys, const uint64_t* newKeys, int count, int instanceCount) override;
    // While recording the blocks come from the job allocator and the worker
    // waits for the filling jobs, uploads the blocks and frees them: the
    // calling thread never waits for the jobs.
    void AllocateJobConstantBufferData(int count, const uint32_t* sizes, void** blocks) override;
    void UpdateConstantBuffersFromJob(const JobFence& fence, int count, const uint64_t* namesAndSizes, void** blocks) override;

    // ---- Buffers and draws
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* initialData, uint32_t flags = 0) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags = 0) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout) override;
    void DrawBuffers(GfxBuffer* indexBuffer, int indexFormat, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     uint32_t channelMask) override;
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, int indexFormat, const VertexStreamSource* streams, int streamCount,
                             int topology, GfxBuffer* argsBuffer, uint32_t argsOffset,
                             VertexDeclaration* declaration) override;

    // ---- Geometry jobs, GPU skinning, batching and deferred releases: these
    // go to the backend at once whenever the client has no stream, even
    // while a display list is recorded.
    void ScheduleBufferWriteJobs(void* jobFunction, void* entries, int count, bool fromClient) override;
    void ScheduleDynamicVBOJobs(void* jobFunction, void* combineFunction, void* afterFunction, void* jobHeaders,
                                int count, int topology, void* chunkOut) override;
    void EndGeometryJob(uint32_t handle) override;
    void EndAllGeometryJobs() override;
    GPUSkinPoseBuffer* CreateGPUSkinPoseBuffer() override;
    void DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* buffer) override;
    void UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const SkinningRecord* record) override;
    void SkinOnGPU(const VertexStreamSource& source, GfxBuffer* boneData, GPUSkinPoseBuffer* poses, GfxBuffer* output,
                   int vertexCount, int bonesPerVertex, uint32_t channelFlags, bool runNow) override;
    void UploadSkinMatricesFromJob(GfxBuffer* poseBuffer, SkinningJobRecord* job) override;
    void BeginDynamicBatching(int32_t channels, int32_t sourceChannels, uint32_t vertexStride,
                              VertexDeclaration* declaration, uint64_t maxVertices, uint64_t maxIndices,
                              int32_t topology) override;
    void DynamicBatchMesh(const Matrix4x4f* matrix, const GfxDynamicBatchVertexSource* source, int32_t firstVertex,
                          int32_t vertexCount, const uint16_t* indices, uint32_t indexCount, int32_t baseVertex,
                          int32_t transformFlags) override;
    void EndDynamicBatching(uint32_t transformType) override;
    void RecordSetPassCall() override;
    void ReleaseSharedMeshData(SharedMeshData* data) override;
    void ReleaseSharedTextureData(SharedTextureData* data) override;
    void ReleaseAsyncCommandArg(GfxDeviceAsyncCommand::Arg* arg) override;

    // ---- Compute: programs and constant buffers are cells the worker fills
    // in; a caller may use one at once.
    void SetComputeBufferData(ComputeBufferID id, const void* data, size_t size, size_t offset) override;
    void GetComputeBufferData(ComputeBufferID id, void* destination, size_t size, size_t offset) override;
    void SetComputeBufferCounterValue(ComputeBufferID id, uint32_t value) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset) override;
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasActiveRandomWriteTarget() const override;
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t codeSize) override;
    void DestroyComputeProgram(ComputeProgramHandle& program) override;
    void ResolveComputeProgramResources(ComputeProgramHandle program, ComputeKernelResources* kernel,
                                        dynamic_array<ComputeConstantBufferDesc>* constantBuffers,
                                        dynamic_array<ComputeLooseParam>* parameters, uint8_t flags) override;
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, ConstantBufferHandle* outBuffers) override;
    void DestroyComputeConstantBuffers(int count, ConstantBufferHandle* buffers) override;
    void SetComputeUniform(ComputeProgramHandle program, int location, size_t size, const void* data) override;
    void UpdateComputeConstantBuffers(int count, ConstantBufferHandle* buffers, uint32_t dirtyMask, size_t size,
                                      const uint8_t* data,
                                      const uint32_t* sizes, const uint32_t* offsets, const int* bindPoints) override;
    void UpdateComputeResources(int textureCount, const ComputeTextureResource* textures, int samplerCount,
                                const int32_t* samplers, int bufferCount, const ComputeBufferResource* buffers,
                                int randomWriteCount, const ComputeRandomWriteResource* randomWrites) override;
    void SetComputeProgramUniform(ComputeProgramHandle program, const ComputeLooseParam& param, size_t byteCount,
                                  const void* data) override;
    void SetComputeProgram(ComputeProgramHandle program) override;
    void DispatchComputeProgram(ComputeProgramHandle program, int groupsX, int groupsY, int groupsZ) override;
    void DispatchComputeProgramIndirect(ComputeProgramHandle program, ComputeBufferID args, uint32_t offset) override;
    void SetComputeOption(uint32_t value) override;

    // ---- Render surfaces and targets
    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    void DiscardSurfaceContents(RenderSurfaceBase* surface) override;
    void ResetBoundSurfacesState() override;
    void ResetSurfaceState(RenderSurfaceBase* surface) override;
    RenderSurfaceBase* GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceBase* GetActiveRenderDepthSurface() const override;
    int GetActiveRenderTargetCount() const override;
    int GetActiveRenderTargetWidth() const override;
    int GetActiveRenderTargetHeight() const override;
    bool IsActiveRenderTargetBackBuffer() const override;
    RenderSurfaceBase* GetBackBufferColorSurface() override { return m_BackBufferRecords[0]; }
    RenderSurfaceBase* GetBackBufferDepthSurface() override { return m_BackBufferRecords[1]; }
    void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    size_t GetRenderSurfaceSize(bool isColor) const override { return sizeof(ClientSurface); }
    RenderSurfaceBase* AllocRenderSurface(bool isColor) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    bool CreateColorSurfacePlatform(RenderSurfaceBase* surface, GraphicsFormat format) override;
    bool CreateDepthSurfacePlatform(RenderSurfaceBase* surface, DepthBufferFormat format) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
    void AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID sourceTexture) override;
    void SetColorSurfaceOption(RenderSurfaceBase* surface, bool option) override;
    void SetDepthSurfaceOption(RenderSurfaceBase* surface, bool option) override;
    void SetColorSurfaceParams(RenderSurfaceBase* surface, int a, int b, bool c, float d) override;
    void SetDepthSurfaceParams(RenderSurfaceBase* surface, int selector, int a, int b, bool c, float d) override;
    void SetSurfaceScale(RenderSurfaceBase* surface, float widthScale, float heightScale) override;
    void SetRenderScaleRecord(const RenderScaleRecord* record) override;
    void SetRenderSurfaceResolveFlags(RenderSurfaceBase* surface, uint32_t flags) override;
    bool CheckRenderSurfaceSupport(int width, int height, GraphicsFormat format, DepthBufferFormat depthFormat) override;
    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override;
    // Forwarded when the backend has native render passes, else expressed on
    // the client through target changes.
    void BeginRenderPassImpl(const RenderPassSetup& pass) override;
    void NextSubPassImpl() override;
    void EndRenderPassImpl() override;
    RenderSurfaceBase* GetRealRenderSurface(RenderSurfaceBase* surface) override { return BackendSurface(surface); }
    // A wrapper is a client surface record over a backend surface.
    void* CreateSurfaceWrapper() override;
    void WrapSurface(void* surface, void** wrapper, int32_t value) override;
    void ReleaseSurfaceWrapper(void** wrapper) override;

    // ---- Textures
    void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int dataSize, int width,
                         int height, GraphicsFormat format, int mipCount, uint32_t uploadFlags, int textureOption) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y,
                                int width, int height, GraphicsFormat format) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, int faceDataSize, int size, GraphicsFormat format,
                           int mipCount, uint32_t uploadFlags) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth,
                         GraphicsFormat format, int mipCount, uint32_t uploadFlags) override;
    void UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize, int width, int height, int depth,
                              GraphicsFormat format, int mipCount, uint32_t uploadFlags) override;
    void UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t elementSize, int size, int count,
                                GraphicsFormat format, int mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dimension) override;
    bool UnregisterNativeTexture(TextureID texture) override;
    void GenerateMips(TextureID texture) override;
    void CopyTexture(TextureID source, TextureID destination) override;
    void CopyTextureRegionToTexture(TextureID source, int srcElement, int srcMip, int srcX, int srcY, int width,
                                    int height, TextureID destination, int dstElement, int dstMip, int dstX,
                                    int dstY) override;
    void CopyTextureRegion(TextureID source, int srcElement, int srcMip, TextureID destination, int dstElement,
                           int dstMip) override;
    // Waits for the worker's tile size. Inside a display list the texture
    // is still made at once (the list is not kept): the caller needs the
    // answer now, and a list replays after this call returns.
    void CreateSparseTexture(TextureID texture, int width, int height, GraphicsFormat format, int mipCount,
                             int32_t* tileWidth, int32_t* tileHeight) override;
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, int dataSize,
                                 int rowBytes) override;

    // ---- Frames, fences, ownership
    bool HandlesPresent() const override;
    void PurgeVertexDeclarations() override;
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override { PresentFrameTo(-1); }
    void PresentFrameTo(int target) override;
    void BeginDynamicVBOFrame(uint32_t frameNumber) override;
    bool IsValidState() override;
    bool HandleInvalidState() override;
    void FlushCommands() override;
    void FinishRendering() override;
    CPUFence InsertCPUFence() override;
    CPUFence GetNextCPUFence() override;
    void WaitOnCPUFence(CPUFence fence) override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;
    int GetPresentSyncValue() override { return m_PresentValue; }
    bool SupportsStereoQuery() override { return m_Backend != nullptr ? m_Backend->SupportsStereoQuery() : true; }
    bool EndsFrameInRender() const override { return true; }

    // ---- Read-back and statistics
    bool ReadPixels(int x, int y, int width, int height, uint8_t* rgba) override;
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY) override;
    void GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y, int width,
                               int height) override;
    void UpdateBackBuffer(const void* description) override;
    bool SetActiveDisplay(int display) override;
    void BeforeDrawCall() override;

    // Immediate mode: one command per call; the worker's device collects.
    void ImmediateVertex(float x, float y, float z) override;
    void ImmediateNormal(float x, float y, float z) override;
    void ImmediateColor(float r, float g, float b, float a) override;
    void ImmediateTexCoordAll(float x, float y, float z) override;
    void ImmediateTexCoord(int unit, float x, float y, float z) override;
    void ImmediateBegin(int primitiveType, uint32_t channelMask) override;
    void ImmediateEnd() override;
    void ResetFrameStats() override;
    void BeginFrameStats() override;
    void EndFrameStats() override;
    void SaveFrameStats() override;
    void RestoreFrameStats() override;
    void SynchronizeFrameStats() override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;

    // ---- Plug-in events, asynchronous uploads and GPU fences: callbacks run
    // on the worker in stream order; the caller never waits.
    void IssuePluginEventToAll(int eventID) override;
    void IssuePluginEvent(GfxPluginRenderEvent callback, int eventID) override;
    void IssuePluginEventAndData(GfxPluginRenderEventAndData callback, int eventID, void* data, uint64_t size) override;
    void IssuePluginEventWithRecord(GfxPluginRenderEventAndData callback, void* record) override;
    void UpdateExternalTexture(GfxPluginRenderEventAndData callback, GfxExternalTextureRecord* record) override;
    void ProcessAsyncUploads(int timeSliceMs, int bufferSizeMiB, int flags) override;
    void WaitForAsyncUpload(int flags, void* request, uint64_t requestValue, int bufferSizeMiB) override;
    void InsertGPUFence(GpuFence* fence, int stage) override;
    void WaitOnGPUFence(GpuFence* fence, int stage) override;

    // ---- Procedural draws and stereo: never submitted, never waiting.
    void DrawProcedural(int topology, int vertexCount, int instanceCount) override;
    void DrawProceduralIndirect(int topology, ComputeBufferID args, uint32_t offset) override;
    void DrawIndexedProcedural(GfxBuffer* indexBuffer, int topology, int indexCount, int instanceCount, int startIndex,
                               int baseVertex) override;
    void DrawIndexedProceduralIndirect(GfxBuffer* indexBuffer, int topology, ComputeBufferID args,
                                       uint32_t offset) override;
    void SetStereoTarget(int eye) override;
    void InvalidateFramebufferAttachments(int count, const int* attachments) override;
    void SetSinglePassStereo(int mode) override;
    void ForwardStereoViewport(int a, int b) override;

    // ---- Names and native handles
    void SetTextureName(TextureID texture, const char* name) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    void SetComputeProgramName(ComputeProgramHandle program, const char* name) override;
    RenderTextureFormat GetDefaultRenderTextureFormat() const override;
    RenderTextureFormat GetDefaultHDRRenderTextureFormat() const override;
    void* GetNativeDevicePointer() override;
    intptr_t GetNativeTexturePointer(TextureID texture) override;
    void* GetDisplayHandleForIndex(int display) override;
    void* GetNativeBufferPointer(GfxBuffer* buffer) override;

    DynamicVBO* CreateDynamicVBO() override;

    // Counters of the ring's traffic for tests and statistics.
    uint32_t GetPresentCount() const { return m_PresentCount; }
    int GetOwnershipDepth() const { return m_OwnershipDepth; }

private:
    friend class ThreadedDynamicVBO;
    void WriteCommand(uint32_t id);
    // Whether the calling thread neither drives the client nor holds the
    // backend's context while a worker runs: it must not write the ring.
    bool IsOffDrivingThread() const;
    // Queues program work for the worker and waits until it is done.
    void RunGpuProgramRequest(GpuProgramRequest& request);
    // For a command whose effect must happen once (an object made, freed,
    // registered, or data borrowed for the call): a display list being
    // recorded runs once and is not kept, since each replay would repeat it.
    void MarkRunOnce();
    // Whether a job, skinning, batching or release call goes to the worker;
    // marks a list being recorded as run-once.
    bool StreamsJobs();
    // A debug name for an object named by pointer; run-once in a list.
    void WriteObjectName(uint32_t id, const void* object, const char* name);
    void WriteGPUFence(uint32_t id, GpuFence* fence, int stage);
    void CreateCommandStreams(size_t ringSize);
    void CreateBackBufferRecords();
    void RefreshBackBufferRecords();
    // With the caps turning the device's own default buffers off, the
    // client's default buffers become proxies of the backend's.
    void CreateDefaultBufferProxies();
    // Frees the default buffers: proxies of the backend's alone, buffers
    // this client made together with their backend buffers.
    void DestroyClientDefaultBuffers();
    bool StatisticsActive() const;
    void WaitForAcknowledge();
    template<class Description>
    using StateKey = std::array<uint32_t, (sizeof(Description) + 3) / 4>;
    template<class Record, class Description>
    Record* FindOrInsertState(std::map<StateKey<Description>, Record*>& map, const Description& description,
                              bool& inserted);

    GfxDevice* m_Backend;
    GfxDeviceWorker* m_Worker;
    bool m_HasStream;
    bool m_Recording;
    ThreadedStreamBuffer* m_CurrentStream;
    DisplayListContext m_Contexts[2];
    DisplayListContext* m_CurrentContext;
    int32_t m_RecordingDepth;

    // State-object records by description (the description's 32-bit words,
    // the last one most significant); records live as long as the client.
    std::map<StateKey<GfxBlendState>, ThreadedBlendState*> m_BlendStates;
    std::map<StateKey<GfxDepthState>, ThreadedDepthState*> m_DepthStates;
    std::map<StateKey<GfxStencilState>, ThreadedStencilState*> m_StencilStates;
    std::map<StateKey<GfxRasterState>, ThreadedRasterState*> m_RasterStates;

    bool m_SRGBWrite;
    bool m_Wireframe;
    RectInt m_Viewport;
    RectInt m_Scissor;
    int32_t m_ScissorState;

    ClientSurface* m_BackBufferRecords[2];
    RenderSurfaceBase* m_ActiveColor[kMaxSupportedRenderTargets];
    RenderSurfaceBase* m_ActiveDepth;
    int32_t m_ActiveColorCount;

    bool m_PresentPending;
    uint32_t m_PresentCount;
    int32_t m_OwnershipDepth;
    int32_t m_CPUFence;
    int32_t m_PresentValue;

    ThreadedVertexDeclarationCache* m_Declarations;
    // The thread that made the client and writes its ring.
    ThreadId m_DrivingThread;
    // The serialized copy of a property sheet on its way into the stream.
    dynamic_array<uint8_t> m_SheetScratch{kMemGfxDevice};
    bool m_RandomWriteActive = false;
    // The default buffers are proxies of the backend's own (not deleted
    // with them).
    bool m_DefaultBuffersAreProxies = false;
};

// Creates the client in front of the given backend (mode 1 when threaded is
// false, else mode 2 with the worker thread started), as the creation path
// does after it made the backend; the client owns the backend.
GfxDeviceClient* CreateGfxDeviceClientWithBackend(GfxDevice* backend, bool threaded);
// The creation path's factory: prints the creation line, makes the backend
// for the renderer and the client in front of it; null when the backend
// cannot be made.
GfxDevice* CreateGfxDeviceClient(int renderer, int flags, bool threaded);
// Registers CreateGfxDeviceClient with the device layer.
void RegisterGfxDeviceClient();
