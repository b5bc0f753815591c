#pragma once
// The Metal device: frames in flight over command buffers of the shell's
// queue, lazily begun render passes on the active targets, render surfaces
// and textures as Metal textures, clears by load actions or by the device's
// clear program, the final blit, copies, mips and readback.

#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/SinglePassStereo.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/metal/MetalPipelineCache.h"
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"

namespace Metal
{
    class Buffer;
    class Bundle;
    class CommandBuffer;
    class CommandQueue;
    class ComputeCommandEncoder;
    class BlitCommandEncoder;
    class ComputePipelineState;
    class DepthStencilState;
    class Device;
    class Drawable;
    class Function;
    class Layer;
    class Library;
    class RenderCommandEncoder;
    class RenderPassDescriptor;
    class RenderPipelineState;
    class Texture;
}
class BoundedSemaphore;
class MetalTextureBinder;
class MetalConstantAreas;
struct GraphicsCaps;

// What the Metal device asks of the application shell. Any entry may be null.
struct MetalShellHooks
{
    // The shell's Metal device (retained for the caller) and framework bundle
    // (autoreleased); none when Metal was not chosen.
    Metal::Device* (*getDevice)() = nullptr;
    Metal::Bundle* (*getFrameworkBundle)() = nullptr;
    // Prepares rendering on the main display (creation step 2).
    void (*initializeRendering)() = nullptr;
    // Compatibility shims on the device and the texture descriptor class.
    void (*installShims)(Metal::Device* device) = nullptr;
    // The command queue of the main display's surface (not retained).
    Metal::CommandQueue* (*getCommandQueue)() = nullptr;
    // The main display's colour and depth render surfaces.
    void (*getMainDisplaySurfaces)(RenderSurfaceBase** color, RenderSurfaceBase** depth) = nullptr;
    // Frame rendering starts / ends; at the end the shell presents its
    // drawable on the device's current command buffer.
    void (*startFrameRendering)() = nullptr;
    void (*endFrameRendering)() = nullptr;
    void (*reportFrameStats)(const GfxDeviceStats& stats) = nullptr;
    // Operating-system version: major * 10000 + minor * 100 + patch.
    int (*getOSVersion)() = nullptr;
    void (*notifyDeviceEvent)(GfxDevice* device, int renderer, int event) = nullptr;
    // The texture of the display record's drawable, taken now (not retained
    // for the caller); none when no drawable is available.
    Metal::Texture* (*acquireDrawable)(void* record) = nullptr;
};
void SetMetalShellHooks(const MetalShellHooks& hooks);
const MetalShellHooks& GetMetalShellHooks();

// A back-buffer colour surface taken from the shell's drawable layer: the
// drawable is acquired when a pass on it first begins.
struct MetalShellSurface
{
    Metal::Layer* layer = nullptr;       // not retained
    Metal::Drawable* drawable = nullptr; // retained while the frame uses it
};

enum RenderSurfaceMetalFlags : uint32_t
{
    kMetalSurfaceHasMips = 1u << 1,
    kMetalSurfaceSRGB = 1u << 2,
    kMetalSurfaceRandomWrite = 1u << 4,
    kMetalSurfaceNoTexture = 1u << 6,
    kMetalSurfaceAutoMips = 1u << 7,
    kMetalSurfaceMemoryless = 1u << 13,
    kMetalSurfaceNoResolve = 1u << 14
};

struct RenderSurfaceMetal : RenderSurfaceBase
{
    Metal::Texture* texture;          // main texture (retained)
    uint8_t options;                  // bit 2: transient
    Metal::Texture* resolveOrStencil; // colour: resolve texture; depth: stencil texture
    int32_t depthFormat;
    Metal::Texture* depthResolve;
    Metal::Texture* stencilResolve;
    MetalShellSurface* shellSurface;  // back-buffer colour surfaces of the shell
    void* shellRecord;                // the shell's display record: the drawable comes late
};

// What the engine's texture ids point at.
struct TextureMetal
{
    Metal::Texture* texture = nullptr;   // retained
    Metal::Texture* secondary = nullptr; // resolved image of a multisampled surface
    uint8_t samplerKey[6] = {};
};

struct BlendStateMetal : DeviceBlendState
{
};
struct DepthStateMetal : DeviceDepthState
{
    uint32_t compare; // mirrored for reversed depth
};
struct StencilStateMetal : DeviceStencilState
{
};
struct RasterStateMetal : DeviceRasterState
{
};

class BufferMetal;
struct MetalScratchAllocation;
// The range of a buffer's current contents.
const MetalScratchAllocation& BufferCurrentRange(const GfxBuffer* buffer);
// Where the buffer's data starts in its current range (past a compute
// buffer's counter header).
uint64_t BufferDataOffset(const GfxBuffer* buffer);
// Records the command buffer as the buffer's last GPU writer.
void RecordBufferGpuWrite(GfxBuffer* buffer, Metal::CommandBuffer* writer);
// Records a read binding: the buffer's range stays until the frame completes.
void RecordBufferUse(GfxBuffer* buffer, Metal::CommandBuffer* user);

// A vertex declaration is the channel layout itself.
struct VertexDeclarationMetal : VertexDeclaration
{
    explicit VertexDeclarationMetal(const VertexChannelsLayout& l) : layout(l) {}
    VertexChannelsLayout layout;
};
class MetalVertexDeclarations : public VertexDeclarationCache
{
public:
    ~MetalVertexDeclarations() override { ClearVertexDeclarations(); }

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsLayout& layout) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
};

// A compute program: its pipeline state (owned) and thread-group size.
struct ComputeProgramMetal
{
    Metal::ComputePipelineState* pipeline = nullptr;
    uint32_t threadGroupSize[3] = {};
};

class GfxDeviceMetal : public GfxThreadableDevice
{
public:
    explicit GfxDeviceMetal(MemLabelId label);
    ~GfxDeviceMetal() override;

    Metal::Device* GetMetalDevice() const;
    MetalScratchBuffer& GetScratchBuffer() { return *m_Scratch; }
    MetalTextureBinder& GetTextureBinder() { return *m_TextureBinder; }
    MetalConstantAreas& GetConstantAreas() { return *m_ConstantAreas; }

    // ---- Command state
    void EnsureCommandBuffer();
    void CommitCommandBuffer(int wait);
    void EndComputeEncoder();
    void BeginRenderEncoder(Metal::RenderPassDescriptor* descriptor);
    void EndRenderEncoder();
    Metal::BlitCommandEncoder* GetBlitEncoder();
    Metal::CommandBuffer* GetCurrentCommandBuffer() const { return m_CommandBuffer; }
    Metal::RenderCommandEncoder* GetRenderEncoder() const { return m_RenderEncoder; }
    const Metal::RenderPassDescriptor* GetCurrentPassDescriptor() const { return m_PassDescriptor; }

    // ---- Render passes
    void BeginMetalRenderPass(uint32_t clearFlags, const float clearColor[4], uint32_t clearStencil, float clearDepth);
    void EnsureMetalRenderPass();
    void EndMetalRenderPass(bool keepTargets);
    void ApplyRenderTargetSetup(const RenderTargetSetup& setup, const float (*clearColors)[4], const float* depthStencilClear);
    bool IsRenderPassOpen() const { return m_PassOpen; }
    // The sub-pass's framebuffer-fetch remap words: eight 4-bit fields, field
    // i at bits 4i, giving the bound colour attachment of input or output i.
    uint32_t GetFetchInputRemap() const { return m_FetchInputRemap; }
    uint32_t GetFetchOutputRemap() const { return m_FetchOutputRemap; }
    void SetRenderSurfaceOptions(RenderSurfaceBase* surface, uint8_t options);

    // ---- Frames
    void InvalidateState() override;
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    bool HandlesPresent() const override { return true; }
    void FinishRendering() override;
    void FlushCommands() override;

    // ---- Render state
    void Clear(uint32_t clearFlags, const float color[4], float depth, uint32_t stencil) override;
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override { m_CurrentBlend = static_cast<const BlendStateMetal*>(state); }
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool enable) override { m_SRGBWrite = enable; }
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    // Culling and fill mode live in the raster state: a change sets it again
    // on the next draw, though the raster state object stays the same.
    void SetInvertCulling(bool invert) override;
    void SetForceCullMode(int cullMode) override;
    void SetWireframe(bool wire) override;
    bool GetWireframe() const override { return m_Wireframe; }
    void SetNegativeScaleBackface(bool flip) override;
    const BlendStateMetal* GetCurrentBlendState() const { return m_CurrentBlend; }
    const DepthStateMetal* GetCurrentDepthState() const { return m_CurrentDepth; }
    const StencilStateMetal* GetCurrentStencilState() const { return m_CurrentStencil; }
    // The depth-stencil state of the current depth and stencil objects
    // (cached by content; label "DepthState_#%i").
    Metal::DepthStencilState* GetDepthStencilState();
    size_t GetDepthStencilStateCount() const { return m_DepthStencilStates.size(); }

    // ---- Pipeline states
    // The index of the active targets' format record (cached until a pass
    // begins); -1 when no index is left.
    int GetRenderTargetFormatIndex();
    const MetalTargetFormatTable& GetTargetFormatTable() const { return m_TargetFormats; }
    // The cached or new render pipeline state of the key, or none (failures
    // are cached; a key without both programs is not).
    Metal::RenderPipelineState* GetRenderPipelineState(const MetalPipelineKey& key);
    const MetalPipelineCache& GetPipelineCache() const { return m_PipelineCache; }
    Metal::ComputePipelineState* GetComputePipelineState(Metal::Function* function);
    size_t GetComputePipelineCount() const { return m_ComputePipelines.size(); }
    void DestroyGpuProgram(GpuProgram* program) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;

    // ---- Programs
    void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                              GpuProgramParameters* const parameters[kShaderTypeCount],
                              const uint8_t* const parameterBuffers[kShaderTypeCount]) override;
    // Writes a whole constant buffer of the bound programs (by its key).
    void SetConstantBuffers(const uint64_t* oldKeys, const uint64_t* newKeys, int count, int instanceCount) override;
    void UpdateConstantBuffer(uint64_t nameAndSize, const void* data, uint32_t flags) override;
    // Binds the compute buffer of that id for an engine stage (0 vertex,
    // 1 fragment) at the index; an unknown id binds nothing.
    void BindProgramComputeBuffer(int engineStage, int index, uint32_t computeId);
    GpuProgram* GetCurrentProgram(int engineStage) const { return m_Programs[engineStage]; }

    // ---- Draws
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout) override;
    // Builds the pipeline key of the draw and applies what changed; false
    // when the draw is to be skipped (no pipeline state).
    bool PrepareDraw(const VertexChannelsLayout* layout, const VertexStreamSource* streams, int streamCount,
                     uint32_t attributeMask, MetalPipelineKey& key);
    void UploadBuiltinConstants();
    // Single-pass stereo: the eye index (eye 2 counts as 0) and, unless
    // flags bit 0 asks for the per-draw area alone, both eyes' matrices.
    void SetStereoConstants(int eye, uint32_t flags);
    // The other stereo hooks: an eye's viewport (as given) and scissor (in
    // the target's orientation), and one draw of the stereo code, which in
    // instanced stereo draws every instance once per eye.
    void SetStereoViewport(const RectInt& rect);
    void EnableStereoScissor();
    void SetStereoScissorRect(const RectInt& rect);
    void DrawBuffersStereo(const StereoDrawArguments& draw, bool instancedStereo);
    // After each draw the stereo code restores its per-eye state.
    void AfterDrawCall() override;
    void DrawBuffers(GfxBuffer* indexBuffer, int indexFormat, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     uint32_t channelMask) override;
    void DrawProcedural(int topology, int vertexCount, int instanceCount) override;
    void DrawIndexedProcedural(GfxBuffer* indexBuffer, int topology, int indexCount, int instanceCount, int startIndex,
                               int baseVertex) override;
    // Indirect draws take their counts from a buffer: with the indirect
    // capability the GPU reads them; without, the CPU does, after the
    // buffer's last GPU writer completed. Arguments past the buffer's end
    // skip the draw with an error.
    void DrawProceduralIndirect(int topology, ComputeBufferID args, uint32_t offset) override;
    void DrawIndexedProceduralIndirect(GfxBuffer* indexBuffer, int topology, ComputeBufferID args,
                                       uint32_t offset) override;
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, int indexFormat, const VertexStreamSource* streams, int streamCount,
                             int topology, GfxBuffer* argsBuffer, uint32_t argsOffset,
                             VertexDeclaration* declaration) override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;
    void SetInvertProjectionMatrix(bool enable) override;

    // ---- Compute
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t codeSize) override;
    void DestroyComputeProgram(ComputeProgramHandle& program) override;
    void SetComputeProgram(ComputeProgramHandle program) override;
    void DispatchComputeProgram(ComputeProgramHandle program, int groupsX, int groupsY, int groupsZ) override;
    void DispatchComputeProgramIndirect(ComputeProgramHandle program, ComputeBufferID args, uint32_t offset) override;
    // Textures with their samplers, read buffers and written targets of the
    // current compute program, on its encoder.
    void UpdateComputeResources(int textureCount, const ComputeTextureResource* textures, int samplerCount,
                                const int32_t* samplers, int bufferCount, const ComputeBufferResource* buffers,
                                int randomWriteCount, const ComputeRandomWriteResource* randomWrites) override;
    void SetComputeBufferData(ComputeBufferID id, const void* data, size_t size, size_t offset) override;
    void GetComputeBufferData(ComputeBufferID id, void* destination, size_t size, size_t offset) override;
    // Counters live in the 4-byte header of buffers with a counter; a count
    // is copied on the GPU, after the work that wrote it.
    void SetComputeBufferCounterValue(ComputeBufferID id, uint32_t value) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset) override;
    // Compute constant buffers are entries of the constant areas, bound on
    // the compute encoder.
    void UpdateComputeConstantBuffers(int count, ConstantBufferHandle* buffers, uint32_t dirtyMask, size_t size,
                                      const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                      const int* bindPoints) override;
    GfxBuffer* FindComputeBuffer(ComputeBufferID id) const;
    void BindComputeBufferAt(ComputeBufferID id, int index, bool written);
    void BindComputeTargetMip(int32_t textureId, int unit, int mipLevel);
    bool m_TargetMipWithoutViewsLogged = false;
    // Blocks until the buffer's last GPU writer completed (committing it
    // first when it is the buffer being encoded).
    void WaitForGpuWrite(GfxBuffer* buffer);
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasActiveRandomWriteTarget() const override { return m_RandomWriteHighest != -1; }
    TextureID GetRandomWriteTexture(int index) const { return m_RandomWriteTextures[index]; }
    ComputeBufferID GetRandomWriteBuffer(int index) const { return m_RandomWriteBuffers[index]; }
    void BindRandomWriteTargets();
    Metal::ComputeCommandEncoder* GetComputeEncoder() const { return m_ComputeEncoder; }

    // ---- Viewport and scissor
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() const override { return m_StoredViewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_ScissorEnabled; }
    RectInt GetScissorRect() const override { return m_StoredScissor; }

    // ---- Programs and properties (programs of assets draw nothing here)
    void SetTextures(int shaderType, int count, const GfxTextureParam* textures) override;
    void SetTextureParams(TextureID texture, TextureDimension dimension, const GfxTextureSamplerSettings& settings) override;
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override;
    bool IsShaderStageActive(int shaderType) const override;
    void DestroyGpuProgramParameters(GpuProgramParameters* parameters) override;

    // ---- Buffers
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* initialData, uint32_t flags = 0) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags = 0) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    DynamicVBO* CreateDynamicVBO() override;
    void BeforeDrawCall() override;

    // ---- Render surfaces
    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override;
    void BeginRenderPassImpl(const RenderPassSetup& pass) override;
    void NextSubPassImpl() override;
    void EndRenderPassImpl() override;
    void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    RenderSurfaceBase* GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceBase* GetActiveRenderDepthSurface() const override { return m_Active.depth; }
    int GetActiveRenderTargetCount() const override { return m_Active.colorCount; }
    size_t GetRenderSurfaceSize(bool isColor) const override { return sizeof(RenderSurfaceMetal); }
    // A copy shares the source's textures with references of its own (over a
    // record of the same size it keeps that record's options and depth
    // format); a record lets go of its references when it is freed.
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
    // An alias's own texture id names the textures it shares.
    void AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID sourceTexture) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    bool CreateColorSurfacePlatform(RenderSurfaceBase* surface, GraphicsFormat format) override;
    bool CreateDepthSurfacePlatform(RenderSurfaceBase* surface, DepthBufferFormat format) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    void DiscardSurfaceContents(RenderSurfaceBase* surface) override;

    // ---- Textures
    void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int dataSize, int width,
                         int height, GraphicsFormat format, int mipCount, uint32_t uploadFlags, int textureOption) override;
    void UpdateExternalTexture(GfxPluginRenderEventAndData callback, GfxExternalTextureRecord* record) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y,
                                int width, int height, GraphicsFormat format) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, int faceDataSize, int size, GraphicsFormat format,
                           int mipCount, uint32_t uploadFlags) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth,
                         GraphicsFormat format, int mipCount, uint32_t uploadFlags) override;
    void UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize, int width, int height,
                              int depth, GraphicsFormat format, int mipCount, uint32_t uploadFlags) override;
    void UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t elementSize, int size, int count,
                                GraphicsFormat format, int mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    void GenerateMips(TextureID texture) override;
    void CopyTexture(TextureID source, TextureID destination) override;
    void CopyTextureRegionToTexture(TextureID source, int srcElement, int srcMip, int srcX, int srcY, int width,
                                    int height, TextureID destination, int dstElement, int dstMip, int dstX,
                                    int dstY) override;
    void CopyTextureRegion(TextureID source, int srcElement, int srcMip, TextureID destination, int dstElement,
                           int dstMip) override;
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dimension) override;
    bool UnregisterNativeTexture(TextureID texture) override;
    intptr_t GetNativeTexturePointer(TextureID texture) override;
    void* GetNativeDevicePointer() override;
    // Render textures default to the back buffer's extended-range BGRA on a
    // Display P3 screen.
    RenderTextureFormat GetDefaultRenderTextureFormat() const override;
    // The buffer's current Metal buffer (autoreleased).
    void* GetNativeBufferPointer(GfxBuffer* buffer) override;
    // Labels: the name, with " MSAA" on multisampled textures and
    // "<label> resolved" on their resolve textures.
    void SetTextureName(TextureID texture, const char* name) override;
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;

    // ---- Readback
    bool ReadPixels(int x, int y, int width, int height, uint8_t* rgba) override;
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY) override;
    void GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y, int width,
                               int height) override;

    // ---- The final blit (the shell's present path and unblittable copies)
    bool PrepareFinalBlit(Metal::Texture* target);
    void FinalBlit(Metal::Texture* source, int sourceSlice, int sourceLevel, int destinationSlice, int destinationLevel,
                   bool fit);
    void BlitTextureToSurface(TextureID texture);

    // The active render-target record.
    struct ActiveTargets
    {
        RenderSurfaceBase* color[kMaxSupportedRenderTargets];
        RenderSurfaceBase* depth;
        int32_t colorCount, mipLevel, cubeFace, depthSlice;
        uint32_t flags;
        uint8_t colorLoad[kMaxSupportedRenderTargets], colorStore[kMaxSupportedRenderTargets];
        uint8_t depthLoad, depthStore;
        float clearColors[kMaxSupportedRenderTargets][4];
        float clearDepth;
        uint32_t clearStencil;
    };
    const ActiveTargets& GetActiveTargets() const { return m_Active; }
    ActiveTargets& GetActiveTargetsForTests() { return m_Active; }

private:
    // The stereo part's hooks on this device (GfxDeviceMetalDraw.cpp); four
    // of them have nothing to do on Metal, whose stereo constants live in
    // the constant areas.
    class StereoHooksMetal : public ISinglePassStereoImpl
    {
    public:
        explicit StereoHooksMetal(GfxDeviceMetal& device) : m_Device(device) {}
        void SetViewport(const RectInt& rect) override { m_Device.SetStereoViewport(rect); }
        void EnableScissor() override { m_Device.EnableStereoScissor(); }
        void SetScissorRect(const RectInt& rect) override { m_Device.SetStereoScissorRect(rect); }
        void SelectEye(int eye, bool afterEyeSwitch) override { m_Device.SetStereoConstants(eye, afterEyeSwitch ? 1u : 0u); }
        void CreateConstantBuffer(int, int32_t, uint32_t, const void*) override {}
        void UpdateConstantBuffer(int, const void*) override {}
        void UpdateConstantBufferMatrix(int, uint32_t, const Matrix4x4f&) override {}
        void UpdateConstantBufferVector(int, uint32_t, const Vector4f&) override {}
        void DrawBuffers(const StereoDrawArguments& draw, bool instancedStereo) override
        {
            m_Device.DrawBuffersStereo(draw, instancedStereo);
        }

    private:
        GfxDeviceMetal& m_Device;
    };
    StereoHooksMetal m_StereoHooks{*this};
    // Runs `draw` once, or once per eye the stereo code draws in two-pass
    // stereo (the second after its eye is prepared).
    template <class Draw>
    void DrawPerStereoEye(Draw draw);

    // Reads `count` words of indirect arguments for the CPU (false, logged,
    // when they pass the buffer's end or the buffer has no contents).
    bool ReadIndirectArguments(GfxBuffer* buffer, uint32_t offset, uint32_t count, uint32_t* out);
    void BindVertexStreams(const VertexStreamSource* streams, int streamCount, uint32_t firstBuffer, int32_t baseVertex);
    void CountDraw(int topology, uint32_t count, uint32_t instances);
    // 1 when an instanced stereo draw covers both eyes (instances doubled).
    uint32_t StereoInstanceShift() const;
    void BindPerDrawConstants();
    void DrawClearQuad(uint32_t clearFlags, const float color[4]);
    void ReleaseClearResources();
    void ReleaseFinalBlitter();
    // A rectangle of the surface's texture (its resolve texture when it has
    // one), rows top first, in the engine format it reads as.
    bool ReadSurfacePixels(RenderSurfaceBase* surface, int x, int y, int width, int height,
                           std::vector<uint8_t>& pixels, TextureFormat& format);
    void KeepTargetContents();
    void CopyTexturesCommon(TextureID source, TextureID destination, int srcElement, int srcMip, int srcX, int srcY,
                            int width, int height, int dstElement, int dstMip, int dstX, int dstY, bool whole);
    void ApplyViewportAndScissor();
    void ApplyViewport(const RectInt& viewport);
    RectInt FullTargetRect(bool shiftByMip) const;
    void CreateSurfaceTextures(RenderSurfaceMetal* surface, uint32_t pixelFormat, bool isDepth);
    // The single-sample depth (and stencil) textures a transient surface
    // renders into, made when a pass first needs them.
    void CreateTransientDepthTextures(RenderSurfaceMetal* surface);
    // dataSize bounds what is read of data (every slice's chain must lie in it).
    void UploadMetalTexture(TextureID id, int dimension, GraphicsFormat format, const uint8_t* data, size_t dataSize,
                            size_t sliceBytes, int width, int height, int depth, int mipCount);

    // Command state
    Metal::CommandQueue* m_Queue = nullptr;
    Metal::CommandBuffer* m_CommandBuffer = nullptr;
    Metal::RenderCommandEncoder* m_RenderEncoder = nullptr;
    Metal::ComputeCommandEncoder* m_ComputeEncoder = nullptr;
    Metal::RenderPassDescriptor* m_PassDescriptor = nullptr;

    ActiveTargets m_Active;
    bool m_PassOpen = false;
    RectInt m_Viewport, m_Scissor, m_StoredViewport, m_StoredScissor;
    bool m_ScissorEnabled = false;
    // Sub-pass rendering binds the pass's attachments once; the remap words
    // route each sub-pass's outputs and inputs to them.
    uint32_t m_FetchInputRemap = kMetalNoRemapWord;
    uint32_t m_FetchOutputRemap = kMetalNoRemapWord;
    int m_PassDepthIndex = -1;
    bool m_SubPassesBoundOneByOne = false;

    // State objects
    std::map<std::vector<uint8_t>, BlendStateMetal*> m_BlendStates;
    std::map<std::vector<uint8_t>, DepthStateMetal*> m_DepthStates;
    std::map<std::vector<uint8_t>, StencilStateMetal*> m_StencilStates;
    std::map<std::vector<uint8_t>, RasterStateMetal*> m_RasterStates;
    std::map<std::vector<uint8_t>, Metal::DepthStencilState*> m_DepthStencilStates;
    const BlendStateMetal* m_CurrentBlend = nullptr;
    const DepthStateMetal* m_CurrentDepth = nullptr;
    const StencilStateMetal* m_CurrentStencil = nullptr;
    const RasterStateMetal* m_CurrentRaster = nullptr;
    int m_StencilRef = 0;
    bool m_RasterDirty = true, m_DepthStencilDirty = true;
    bool m_SRGBWrite = false, m_Wireframe = false, m_NegativeScale = false;

    MetalScratchBuffer* m_Scratch = nullptr;
    MetalTextureBinder* m_TextureBinder = nullptr;
    MetalConstantAreas* m_ConstantAreas = nullptr;

    // Pipeline caches
    MetalTargetFormatTable m_TargetFormats;
    int m_TargetFormatIndex = -1;
    MetalPipelineCache m_PipelineCache;
    std::map<Metal::Function*, Metal::ComputePipelineState*> m_ComputePipelines;

    MetalVertexDeclarations m_VertexDeclarations;
    Metal::RenderPipelineState* m_CurrentPipeline = nullptr; // of the open encoder

    // Programs by engine stage and the compute buffers by id
    GpuProgram* m_Programs[kShaderTypeCount] = {};
    GpuProgramParameters* m_Parameters[kShaderTypeCount] = {};
    std::map<uint32_t, BufferMetal*> m_ComputeBuffers;

    // Compute
    ComputeProgramMetal* m_ComputeProgram = nullptr;
    Metal::ComputePipelineState* m_CurrentComputePipeline = nullptr;
    int m_RandomWriteHighest = -1;
    TextureID m_RandomWriteTextures[8];
    ComputeBufferID m_RandomWriteBuffers[8];
    Metal::Buffer* m_DefaultColorBuffer = nullptr;

    // The clear programs (vertex, fragment) with their parameter records,
    // drawn through the device's own draw path; and the final blitter.
    bool EnsureClearPrograms();
    GpuProgramMetal* m_ClearPrograms[2] = {};
    GpuProgramParameters* m_ClearParameters[2] = {};
    struct FinalBlitter
    {
        Metal::Function* vertex = nullptr;
        Metal::Function* fragment = nullptr;
        Metal::Buffer* vertices = nullptr;
        Metal::Buffer* indices = nullptr;
        Metal::RenderPipelineState* pipeline = nullptr;
        Metal::Texture* target = nullptr;
        uint32_t pipelineFormat = 0;
    } m_Blitter;
};

// The device factory (renderer 16): none without the shell's Metal device.
GfxDevice* CreateGfxDeviceMetal();
// Registers the factory for renderer 16.
void RegisterGfxDeviceMetal();
// The current command buffer (autoreleased) for the shell to present on.
Metal::CommandBuffer* GetCurrentMetalCommandBuffer();
GfxDeviceMetal* GetMetalDevice();
// The shell's Metal device the backend was made on (not retained); none
// before creation.
Metal::Device* GetMetalLayerDevice();

// Gives the calling thread an autorelease pool of the device's when it has
// none (drained at every present on that thread).
void EnsureDeviceThreadPool();

// Fills the caps from the device.
void InitGraphicsCapsMetal(Metal::Device* device, GraphicsCaps& caps, int osVersion);

// The frames-in-flight semaphore (made with the device).
BoundedSemaphore* GetMetalFramesInFlight();

// Texture records by engine id.
void RegisterMetalTexture(TextureID id, Metal::Texture* texture);
void SetSecondaryMetalTexture(TextureID id, Metal::Texture* texture);
bool UnregisterMetalTexture(TextureID id);
Metal::Texture* GetMetalTexture(TextureID id);
TextureMetal* GetMetalTextureRecord(TextureID id);
// Engine texture format -> Metal pixel format (and the upload format).
uint32_t GetMetalPixelFormat(TextureFormat format, bool sRGB, TextureFormat* uploadFormat);
// The engine format of CPU images of a Metal pixel format: 8-bit RGBA, half
// or float RGBA where the texels are laid out so, 8-bit BGRA otherwise.
TextureFormat TextureFormatForMetalPixelFormat(uint32_t pixelFormat);
uint32_t GetMetalPixelFormatForRenderTexture(RenderTextureFormat format, bool sRGB);
bool IsRenderableMetalColorFormat(uint32_t pixelFormat);
// Renderable and not an integer format.
bool IsBlendableMetalColorFormat(uint32_t pixelFormat);

// Lets go of the texture references a Metal surface record holds.
void ReleaseMetalSurfaceReferences(RenderSurfaceBase* surface);
// System surfaces (the shell's): fills a surface record for a texture owned
// elsewhere (or, with kMetalSurfaceNoTexture, for the drawable known later).
void MetalInitSystemSurface(RenderSurfaceBase* surface, bool isColor, TextureID textureID, uint32_t creationFlags,
                            int width, int height, int samples, bool backBuffer);
