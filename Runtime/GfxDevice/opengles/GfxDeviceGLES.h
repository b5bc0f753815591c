#pragma once
// The OpenGL ES (and desktop GL core) device: creation for a renderer id,
// initialisation over the shell's context, the frame lifecycle, thread
// ownership and context switching, render targets, render-state objects and
// the GL object operations the device interface asks for.

#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/GfxDevice/DrawStateRecord.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/SinglePassStereo.h"
#include "Runtime/GfxDevice/opengles/ConstantBufferGLES.h"
#include "Runtime/GfxDevice/opengles/EnumTablesGLES.h"
#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"

class BufferGLES;
struct TextureGLES;
class DataBufferGLES;
class ContextRegistryGLES;
class FramebufferCacheGLES;
class GlslGpuProgramGLES;
class VertexDeclarationCacheGLES;
struct ComputeLooseParam;

// What the OpenGL ES device asks of the application shell. Any entry may be
// null: the step is skipped (headless tests have no shell).
struct ShellHooksGLES
{
    // The rendering API the shell chose at start: 2 ES 2, 3 ES 3, 4 Metal.
    int (*getRenderingAPI)() = nullptr;
    // Makes the main display's rendering context current and ready; clears
    // the shell's system-surface record.
    void (*prepareRendering)(int api) = nullptr;
    // Makes the shell's rendering context current on the calling thread, or
    // none current.
    void (*makeContextCurrent)() = nullptr;
    void (*releaseContext)() = nullptr;
    // Hands the frame statistics over at present.
    void (*reportFrameStats)(const GfxDeviceStats& stats) = nullptr;
    // The device begins a frame's drawing: the shell hands the last frame
    // over to the window now, if it held it back at present.
    void (*beginFrame)() = nullptr;
    // False when the shell cannot tell; `lost` set when the context was lost.
    bool (*checkContextLost)(bool& lost) = nullptr;
    // Forgets the shell's system surfaces (device shutdown).
    void (*clearSystemSurfaces)() = nullptr;
    // Graphics-device events for engine listeners and native plug-ins:
    // 0 initialise, 1 shutdown.
    void (*notifyDeviceEvent)(GfxDevice* device, int renderer, int event) = nullptr;
};
void SetShellHooksGLES(const ShellHooksGLES& hooks);
const ShellHooksGLES& GetShellHooksGLES();

// " <OpenGL ES 3.0>" and so on; " (no extensions)" inside the brackets with
// the "force-clamped" option.
core::string GetContextLevelName(int level);
// Renderer 8 -> level 1, 11 -> 4 (or the shell's API code minus one), 17 -> 12.
int RequestedContextLevelForRenderer(int renderer);

struct BlendStateGLES : DeviceBlendState
{
    DeviceBlendStateGLES gl;
};
struct DepthStateGLES : DeviceDepthState
{
    uint16_t glFunc;
};
struct StencilStateGLES : DeviceStencilState
{
    DeviceStencilStateGLES gl;
};
struct RasterStateGLES : DeviceRasterState
{
};

class GfxDeviceGLES : public GfxThreadableDevice
{
public:
    explicit GfxDeviceGLES(MemLabelId label);
    ~GfxDeviceGLES() override;

    virtual bool Init(int contextLevel);

    GLInterfaceGLES& GetInterface() { return m_Api; }
    ContextRegistryGLES& GetContextRegistry() { return *m_Contexts; }
    ConstantBufferSetGLES& GetConstantBuffers() { return m_ConstantBuffers; }
    // Writes the leading bytes of a uniform buffer the programs declare
    // (instancing fills size their data to the instances drawn).
    void UpdateConstantBuffer(uint64_t nameAndSize, const void* data, uint32_t flags) override;
    // Where a key changes, the binding point moves from the old buffer to
    // the new one (made when new); the flags go with the next upload.
    void SetConstantBuffers(const uint64_t* oldKeys, const uint64_t* newKeys, int count, int flags) override;
    int GetConstantBufferFlags() const { return m_ConstantBufferFlags; }
    FramebufferCacheGLES& GetFramebufferCache();
    int GetContextLevel() const;

    // Frame and context operations.
    void InvalidateState() override;
    void BeginPluginRendering() override;
    void EndPluginRendering() override;
    int GetDeviceLevel() const override { return GetContextLevel(); }
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    // The device presents at the end of the frame it rendered.
    bool HandlesPresent() const override { return true; }
    bool IsValidState() override { return true; }
    bool HandleInvalidState() override;
    // The back buffer's format as the capabilities found it (565 or the
    // default).
    RenderTextureFormat GetDefaultRenderTextureFormat() const override;
    // Half-float targets where the context renders into them, else the
    // back buffer's format.
    RenderTextureFormat GetDefaultHDRRenderTextureFormat() const override;
    void FinishRendering() override;
    void FlushCommands() override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;
    void SetWorkerThreadActive(bool active) override {}
    void SetActiveContext(uint64_t context);

    // Render state.
    void Clear(uint32_t clearFlags, const float color[4], float depth, uint32_t stencil) override;
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override;
    void SetInvertCulling(bool invert) override;
    void SetForceCullMode(int cullMode) override;
    void SetWireframe(bool wire) override;
    // Wireframe is not offered on this backend.
    bool GetWireframe() const override { return false; }
    void SetNegativeScaleBackface(bool flip) override;
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() const override { return m_Viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_ScissorEnabled != 0; }
    RectInt GetScissorRect() const override { return m_Scissor; }
    // Clears the given GL buffers with write masks opened for them; the
    // states the clear made current stay current.
    void ClearWithState(uint32_t glFlags, const float color[4], float depth, int stencil);
    // Derived state objects (deduplicated like any other): every target's
    // colour mask replaced (null: the current blend state), depth writes,
    // the stencil write mask.
    const BlendStateGLES* ForceColorMask(const BlendStateGLES* state, uint8_t mask);
    const DepthStateGLES* WithDepthWrite(const DepthStateGLES* state, bool write);
    const StencilStateGLES* WithStencilWriteMask(const StencilStateGLES* state, uint8_t mask);
    // Applies with filtering against the current state objects.
    void ApplyBlendState(const BlendStateGLES* state, int targetCount);
    void ApplyDepthState(const DepthStateGLES* state);
    const BlendStateGLES* GetCurrentBlendState() const { return m_CurrentBlend; }
    const DepthStateGLES* GetCurrentDepthState() const { return m_CurrentDepth; }
    const RasterStateGLES* GetCurrentRasterState() const { return m_CurrentRaster; }

    // Textures and programs.
    void SetTextures(int shaderType, int count, const GfxTextureParam* textures) override;
    void SetTextureParams(TextureID texture, TextureDimension dimension, const GfxTextureSamplerSettings& settings) override;
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override;
    bool IsShaderStageActive(int shaderType) const override;
    void DestroyGpuProgramParameters(GpuProgramParameters* parameters) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                              GpuProgramParameters* const parameters[kShaderTypeCount],
                              const uint8_t* const parameterBuffers[kShaderTypeCount]) override;
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void UpdateViewProjectionMatrix() override;
    // The program and parameters the next draw uses (null when none).
    GlslGpuProgramGLES* GetCurrentProgram() const { return m_CurrentProgram; }
    const GpuProgramParameters* GetCurrentParameters() const { return m_CurrentParameters; }
    uint32_t GetParameterStamp() const { return m_ParameterStamp; }
    // Clears the current program when it is this one (its destruction).
    void ForgetProgram(const GpuProgram* program);
    // Binds a compute buffer a program reads at a storage binding, with its
    // counter.
    void BindProgramBuffer(int binding, uint32_t handle, int counterBinding, int counterOffset);
    // The per-draw preparation: pending framebuffer, program values, the
    // built-in matrices.
    void UploadBuiltinConstants();
    void DrawBuffers(GfxBuffer* indexBuffer, int indexFormat, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     uint32_t channelMask) override;
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, int indexFormat, const VertexStreamSource* streams,
                             int streamCount, int topology, GfxBuffer* argsBuffer, uint32_t argsOffset,
                             VertexDeclaration* declaration) override;
    void DrawProcedural(int topology, int vertexCount, int instanceCount) override;
    void DrawProceduralIndirect(int topology, ComputeBufferID args, uint32_t offset) override;
    void DrawIndexedProceduralIndirect(GfxBuffer* indexBuffer, int topology, ComputeBufferID args,
                                       uint32_t offset) override;
    void DrawIndexedProcedural(GfxBuffer* indexBuffer, int topology, int indexCount, int instanceCount, int startIndex,
                               int baseVertex) override;
    void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int dataSize, int width,
                         int height, GraphicsFormat format, int mipCount, uint32_t uploadFlags, int textureOption) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y,
                                int width, int height, GraphicsFormat format) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, int faceDataSize, int size, GraphicsFormat format,
                           int mipCount, uint32_t uploadFlags) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth,
                         GraphicsFormat format, int mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    void UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize, int width, int height,
                              int depth, GraphicsFormat format, int mipCount, uint32_t uploadFlags) override;
    void UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t elementSize, int size, int count,
                                GraphicsFormat format, int mipCount, uint32_t uploadFlags) override;
    void GenerateMips(TextureID texture) override;
    void CopyTexture(TextureID source, TextureID destination) override;
    void CopyTextureRegionToTexture(TextureID source, int srcElement, int srcMip, int srcX, int srcY, int width,
                                    int height, TextureID destination, int dstElement, int dstMip, int dstX,
                                    int dstY) override;
    void CopyTextureRegion(TextureID source, int srcElement, int srcMip, TextureID destination, int dstElement,
                           int dstMip) override;
    void CreateSparseTexture(TextureID texture, int width, int height, GraphicsFormat format, int mipCount,
                             int32_t* tileWidth, int32_t* tileHeight) override;
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, int dataSize,
                                 int rowBytes) override;
    void UpdateExternalTexture(GfxPluginRenderEventAndData callback, GfxExternalTextureRecord* record) override;
    void BlendBarrier() override;
    // Debug labels of GL objects (where the context offers labels).
    void SetTextureName(TextureID texture, const char* name) override;
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;

    // Buffers.
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* initialData, uint32_t flags = 0) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags = 0) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    DynamicVBO* CreateDynamicVBO() override;
    // The GL name of the buffer's storage (0 when it has none), as a pointer.
    void* GetNativeBufferPointer(GfxBuffer* buffer) override;
    // One declaration per distinct layout, kept until the device goes.
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout) override;
    void PurgeVertexDeclarations() override;

    // Compute buffers (by the id of their description) and random-write slots.
    BufferGLES* FindComputeBuffer(ComputeBufferID id) const;
    void SetComputeBufferData(ComputeBufferID id, const void* data, size_t size, size_t offset) override;
    void GetComputeBufferData(ComputeBufferID id, void* destination, size_t size, size_t offset) override;
    void SetComputeBufferCounterValue(ComputeBufferID id, uint32_t value) override;
    // Copies the source's 4-byte counter into the destination at a byte
    // offset (from the shared counter buffer while the counter lives there).
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset) override;
    // Binds a compute buffer for the next draw or dispatch. Binding: a
    // storage index; bit 31 the buffer texture sampled at unit (low 16 bits),
    // bit 30 the buffer texture as an image; kNoComputeBinding none. Counter:
    // low 32 bits the atomic-counter binding, high 32 the byte offset in the
    // shared counter buffer; a negative half binds no counter.
    void BindComputeBuffer(ComputeBufferID id, int32_t binding, int64_t counter, bool markUsed, bool markWritten);
    static int64_t MakeCounterBinding(int32_t binding, int32_t offset)
    {
        return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(offset)) << 32) |
                                    static_cast<uint32_t>(binding));
    }
    enum { kNoComputeBinding = 0x7FFFFFFF, kCounterSlotCount = 256, kComputeStorageSlots = 32 };
    // Counters of bound buffers live in slots of one shared buffer (null
    // until the first counter binding).
    DataBufferGLES* GetSharedCounterBuffer() const { return m_SharedCounters; }
    const BufferGLES* GetCounterSlotOwner(int slot) const { return m_CounterOwners[slot]; }
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasActiveRandomWriteTarget() const override { return m_RandomWriteHighest != -1; }
    int GetRandomWriteHighestIndex() const { return m_RandomWriteHighest; }
    TextureID GetRandomWriteTexture(int index) const { return m_RandomWriteTextures[index]; }
    ComputeBufferID GetRandomWriteBuffer(int index) const { return m_RandomWriteBuffers[index]; }
    enum { kRandomWriteSlotCount = 8 };

    // Shader-write tracking and memory barriers. Resources a shader may
    // write carry a write stamp; each barrier kind remembers the operation
    // counter of its last issue.
    enum BarrierKind
    {
        kBarrierVertexAttrib = 0,
        kBarrierElementArray,
        kBarrierUniform,
        kBarrierTextureFetch,
        kBarrierImageAccess,
        kBarrierCommand,
        kBarrierPixelBuffer,
        kBarrierTextureUpdate,
        kBarrierBufferUpdate,
        kBarrierFramebuffer,
        kBarrierTransformFeedback,
        kBarrierAtomicCounter,
        kBarrierShaderStorage,
        kBarrierKindCount
    };
    static constexpr uint32_t kBarriersForDraws = 0x3C2F;
    static constexpr uint32_t kBarriersForIndirectDraws = 0x3C6F;
    static constexpr uint32_t kBarriersForDispatches = 0x382C;
    static uint32_t GetBarrierBit(int kind);
    // The stamp a resource written by the operation being prepared takes.
    uint64_t GetWriteStampForOperation() const { return m_OperationCounter + 1; }
    uint64_t GetOperationCounter() const { return m_OperationCounter; }
    uint64_t GetBarrierStamp(int kind) const { return m_BarrierStamps[kind]; }
    uint32_t GetPendingBarriers() const { return m_PendingBarriers; }
    // Deferred path: the kind becomes pending when the stamp is newer.
    void CheckBarrier(int kind, uint64_t stamp);
    // A resource the operation being prepared may write takes the stamp of
    // the operation.
    void MarkShaderWrite(uint64_t& stamp);
    void AddPendingBarrier(int kind) { m_PendingBarriers |= GetBarrierBit(kind); }
    void SetRequiredBarriers(uint32_t kinds) { m_RequiredBarriers = kinds; }
    // Issues the pending kinds the required set allows (one call at most).
    void FlushPendingBarriers();
    // Immediate path for operations the CPU side performs at once.
    void IssueBarrierIfNeeded(int kind, uint64_t stamp);
    // Binds the random-write slots for a draw, checking and marking writes.
    void BindRandomWriteTargets();

    // Compute programs and dispatch (GfxDeviceGLESCompute.cpp).
    bool HasComputeSupport() const;
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t codeSize) override;
    void DestroyComputeProgram(ComputeProgramHandle& program) override;
    void ResolveComputeProgramResources(ComputeProgramHandle program, ComputeKernelResources* kernel,
                                        dynamic_array<ComputeConstantBufferDesc>* constantBuffers,
                                        dynamic_array<ComputeLooseParam>* parameters, uint8_t flags) override;
    void SetComputeProgramUniform(ComputeProgramHandle program, const ComputeLooseParam& param, size_t byteCount,
                                  const void* data) override;
    // Binds for the next dispatch: textures at their units with their own
    // sampling, read buffers at their storage bindings, and random-write
    // targets (a texture as an image at its mip, else a buffer).
    void UpdateComputeResources(int textureCount, const ComputeTextureResource* textures, int samplerCount,
                                const int32_t* samplers, int bufferCount, const ComputeBufferResource* buffers,
                                int randomWriteCount, const ComputeRandomWriteResource* randomWrites) override;
    // Constant buffers of compute kernels: uniform buffers by id, the id
    // carried in the handle (none without compute support).
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, ConstantBufferHandle* outBuffers) override;
    void DestroyComputeConstantBuffers(int count, ConstantBufferHandle* buffers) override;
    void UpdateComputeConstantBuffers(int count, ConstantBufferHandle* buffers, uint32_t dirtyMask, size_t size,
                                      const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                      const int* bindPoints) override;
    // The uniform buffer behind a compute constant-buffer handle, or null.
    DataBufferGLES* FindComputeConstantBuffer(ConstantBufferHandle handle) const;
    // Binds a texture as a write-only image at a unit (sRGB formats through
    // a linear view; none without views); false when nothing was bound.
    // Level 0 unless a compute target asks for another mip.
    bool BindImageTexture(TextureID texture, int unit, int mipLevel = 0, uint32_t access = GL_WRITE_ONLY);
    // A loose integer value of 1 to 4 components at a uniform location.
    void SetComputeUniform(ComputeProgramHandle program, int location, size_t size, const void* data) override;
    void DispatchComputeProgram(ComputeProgramHandle program, int groupsX, int groupsY, int groupsZ) override;
    void DispatchComputeProgramIndirect(ComputeProgramHandle program, ComputeBufferID args, uint32_t offset) override;

    // Transform-feedback skinning (GfxDeviceGLESSkinning.cpp): pose buffers
    // exist only where the capabilities offer it.
    GPUSkinPoseBuffer* CreateGPUSkinPoseBuffer() override;
    void DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* buffer) override;
    // Read through the skinning code's record reader.
    void UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const SkinningRecord* record) override;
    void UploadSkinPose(GPUSkinPoseBuffer* buffer, const Matrix4x4f* matrices, int boneCount);
    // Channel flags: GPUSkinningChannelFlags. Queued; `runNow` runs the queue.
    void SkinOnGPU(const VertexStreamSource& source, GfxBuffer* boneData, GPUSkinPoseBuffer* poses, GfxBuffer* output,
                   int vertexCount, int bonesPerVertex, uint32_t channelFlags, bool runNow) override;

    // Linked per-eye constant buffers and the single-pass stereo hooks
    // (GfxDeviceGLESStereo.cpp).
    enum { kStereoConstantBufferSlots = 8 };
    void LinkConstantBufferPair(uint32_t leftID, uint32_t rightID, uint32_t combinedID, uint32_t size);
    void LinkBackendEntries(uint32_t left, uint32_t right, uint32_t combined, uintptr_t size) override
    {
        LinkConstantBufferPair(left, right, combined, static_cast<uint32_t>(size));
    }
    void SetStereoViewport(const RectInt& rect);
    void EnableStereoScissor();
    void SetStereoScissorRect(const RectInt& rect);
    // Eye 0 or 1, 2 the shared buffers.
    void SetStereoConstants(int eye, bool skipUnsplit);
    void CreateStereoConstantBuffer(int slot, uint32_t id, uint32_t size, const void* data);
    // 1088 bytes at 0; 64 and 16 bytes at an offset.
    void UpdateStereoConstantBuffer(int slot, const void* data);
    void UpdateStereoConstantMatrix(int slot, size_t offset, const void* data);
    void UpdateStereoConstantVector(int slot, size_t offset, const void* data);
    // The draw loop, called by the stereo part once, once per eye, or once
    // for both eyes with twice the instances.
    void DrawBuffersStereo(const StereoDrawArguments& draw, bool instancedStereo);
    void AfterDrawCall() override;
    // The state of the draw about to be made, for the draw-state observer.
    GfxDrawStateRecord MakeDrawStateRecord(const VertexChannelsLayout& layout, uint32_t channelMask) const;
    // The draw buffer of the current framebuffer: the right back buffer for
    // eye 1, else the left.
    void SetStereoTarget(int eye) override;
    // Every attachment of the current framebuffer is invalidated; the list
    // is not needed for that.
    void InvalidateFramebufferAttachments(int count, const int* attachments) override;
    // This backend has no native display handles.
    void* GetDisplayHandle() override { return nullptr; }
    void* GetDisplayHandleForIndex(int display) override { return nullptr; }

    // Render targets and surfaces.
    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override;
    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void DiscardSurfaceContents(RenderSurfaceBase* surface) override;
    RenderSurfaceBase* GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceBase* GetActiveRenderDepthSurface() const override;
    int GetActiveRenderTargetCount() const override;
    size_t GetRenderSurfaceSize(bool isColor) const override { return sizeof(RenderSurfaceGLES); }
    bool CreateColorSurfacePlatform(RenderSurfaceBase* surface, GraphicsFormat format) override;
    bool CreateDepthSurfacePlatform(RenderSurfaceBase* surface, DepthBufferFormat format) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID sourceTexture) override;
    void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;

    // Read-back and draws.
    bool ReadPixels(int x, int y, int width, int height, uint8_t* rgba) override;
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                       int destY) override;
    void GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y, int width,
                               int height) override;
    void ResolveDepthIntoTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    void BeforeDrawCall() override;

    // Native textures made outside the device (plug-ins) under engine ids.
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dimension) override;
    bool UnregisterNativeTexture(TextureID texture) override;
    intptr_t GetNativeTexturePointer(TextureID texture) override;

    // Device binding operations over the GL interface. Sampler keys below
    // 512 select a cached sampler object (bits 0-1 filter, 2-3 wrap U, 4-5
    // wrap V, 6-7 wrap W); larger keys bind sampler 0.
    void SetProgramGLES(uint32_t program, bool hasTessellation, int patchVertices, uint32_t clipDistanceMask);
    void SetTextureGLES(int unit, uint32_t name, uint32_t target, uint32_t samplerKey);
    void ApplyDefaultDeviceStates();
    void InvalidateDeviceBindings();
    bool IsBuiltinMatricesChanged() const { return m_BuiltinMatricesChanged != 0; }

    // Render surfaces whose mips are generated when rendering into them ends.
    void AddPendingMips(RenderSurfaceBase* surface);
    void RemovePendingMips(RenderSurfaceBase* surface);
    void GeneratePendingMips();

private:
    void InitRenderState();
    void ReapplyRenderState();
    void ApplyFrontFace();
    void ApplyBlendTarget(const BlendStateGLES* current, const BlendStateGLES* state, int index, bool indexed);
    void ApplySRGBWrite();

    ContextRegistryGLES* m_Contexts;
    GLInterfaceGLES m_Api;

    ConstantBufferSetGLES m_ConstantBuffers;
    int m_ConstantBufferFlags = 0;
    // Render state: current objects and their sets.
    const BlendStateGLES* m_CurrentBlend;
    // How many targets have seen the current blend state: a per-target state
    // reaches only the targets bound when it was applied.
    int m_BlendTargetsApplied = kMaxSupportedRenderTargets;
    const DepthStateGLES* m_CurrentDepth;
    const StencilStateGLES* m_CurrentStencil;
    const RasterStateGLES* m_CurrentRaster;
    // The raster state last handed in (before bias and forced culling).
    const RasterStateGLES* m_RequestedRaster = nullptr;
    static const uint8_t kSRGBWriteUnknown = 0xFF;
    uint8_t m_SRGBWriteApplied = 0;
    const DepthStateGLES* m_DefaultDepth;
    const BlendStateGLES* m_DefaultBlend;
    int m_StencilRef;
    std::map<std::vector<uint8_t>, BlendStateGLES*> m_BlendStates;
    std::map<std::vector<uint8_t>, DepthStateGLES*> m_DepthStates;
    std::map<std::vector<uint8_t>, StencilStateGLES*> m_StencilStates;
    std::map<std::vector<uint8_t>, RasterStateGLES*> m_RasterStates;
    struct TextureUnitGLES
    {
        uint32_t name;
        uint32_t samplerKey;
        uint32_t target;
    };
    TextureUnitGLES m_Units[64];
    // The texture id bound on each unit through SetTextures, 0 when the
    // unit was bound otherwise since (the draw-state record's textures).
    uint32_t m_UnitTextureIDs[64];
    int m_UnitsInUse;
    int m_ActiveUnit;
    uint8_t m_BuiltinMatricesChanged;
    uint32_t m_Samplers[512];
    RectInt m_Viewport;
    RectInt m_Scissor;
    uint8_t m_ScissorEnabled;
    uint8_t m_SRGBWrite;
    uint8_t m_Wireframe;
    uint8_t m_NegativeScale;

    dynamic_array<RenderSurfaceBase*> m_PendingMips;

    // Programs (GfxDeviceGLESPrograms.cpp).
    void UploadBuiltinMatrix(int slot, const Matrix4x4f& matrix);
    void DrawLoop(GfxBuffer* indexBuffer, int indexFormat, const VertexStreamSource* streams, int streamCount,
                  const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration, uint32_t channelMask,
                  bool instancedStereo);

    // The stereo part's hooks on this device (GfxDeviceGLESStereo.cpp).
    class StereoHooksGLES : public ISinglePassStereoImpl
    {
    public:
        explicit StereoHooksGLES(GfxDeviceGLES& device) : m_Device(device) {}
        void SetViewport(const RectInt& rect) override;
        void EnableScissor() override;
        void SetScissorRect(const RectInt& rect) override;
        void SelectEye(int eye, bool afterEyeSwitch) override;
        void CreateConstantBuffer(int buffer, int32_t propertyID, uint32_t size, const void* data) override;
        void UpdateConstantBuffer(int buffer, const void* data) override;
        void UpdateConstantBufferMatrix(int buffer, uint32_t offset, const Matrix4x4f& matrix) override;
        void UpdateConstantBufferVector(int buffer, uint32_t offset, const Vector4f& vector) override;
        void DrawBuffers(const StereoDrawArguments& draw, bool instancedStereo) override;

    private:
        GfxDeviceGLES& m_Device;
    };
    StereoHooksGLES m_StereoHooks{*this};
    GlslGpuProgramGLES* m_CurrentProgram = nullptr;
    GpuProgramParameters* m_CurrentParameters = nullptr;
    uint32_t m_ParameterStamp = 1;
    dynamic_array<uint8_t> m_PropertyValues{kMemGfxDevice};

    VertexDeclarationCacheGLES* m_VertexDeclarations = nullptr;
    std::map<uint32_t, BufferGLES*> m_ComputeBuffers;
    TextureID m_RandomWriteTextures[kRandomWriteSlotCount];
    ComputeBufferID m_RandomWriteBuffers[kRandomWriteSlotCount];
    int m_RandomWriteHighest = -1;

    void MakeComputeProgramCurrent(const ComputeProgram& program);
    void BindComputeBufferCounter(BufferGLES& buffer, int32_t binding, int32_t offset);
    void BindDispatchCounters(ComputeProgram& program);
    void ReflectComputeCounters(ComputeProgram& program);
    TextureGLES* ComputeBufferTexture(BufferGLES& buffer);
    void ForgetComputeBuffer(BufferGLES& buffer);
    void ReleaseSharedCounterBuffer();
    // A draw or dispatch reads the buffer (vertices, indices, arguments):
    // the kind's barrier becomes pending when a shader wrote it since.
    void CheckBufferRead(GfxBuffer* buffer, int kind);
    void CheckDrawReads(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount, GfxBuffer* args);
    DataBufferGLES* m_SharedCounters = nullptr;
    BufferGLES* m_CounterOwners[kCounterSlotCount] = {};
    // The compute buffers the resource lists bound at each storage binding,
    // where a dispatch finds the buffers its counters belong to.
    ComputeBufferID m_ComputeStorage[kComputeStorageSlots];
    void ReleaseComputeConstantBuffers();
    std::map<uint32_t, DataBufferGLES*> m_ComputeConstantBuffers;
    uint32_t m_LastComputeConstantBufferID = 0;
    void PrepareRandomWritesAndBarriers();
    void WriteStereoConstants(int slot, size_t offset, const void* data, size_t length);
    int m_StereoConstantBuffers[kStereoConstantBufferSlots] = {-1, -1, -1, -1, -1, -1, -1, -1};
    uint64_t m_BarrierStamps[kBarrierKindCount] = {};
    uint64_t m_OperationCounter = 0;
    uint32_t m_PendingBarriers = 0;
    bool m_WriteMarked = false;
    // Starts as the draw set, the set every flush leaves behind.
    uint32_t m_RequiredBarriers = kBarriersForDraws;
};

// The factory the device layer calls for renderers 8, 11 and 17.
GfxDevice* CreateGfxDeviceGLES(int renderer);
// Registers the factory for the three renderers with the device layer.
void RegisterGfxDeviceGLES();
// The framebuffer record of the device's current context.
FramebufferCacheGLES* GetCurrentFramebufferRecord(GfxDeviceGLES& device);
