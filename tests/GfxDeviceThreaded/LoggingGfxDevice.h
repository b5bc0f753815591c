/*
 * Most device calls here are turned into text: scalars are printed as they are, blocks of bytes
 * are reduced to a checksum, and many objects are replaced by a number given at creation, so that
 * two runs with different addresses can still give equal lines. Some calls are also passed on to
 * the base device, which keeps state or does work of its own. What would differ between a direct
 * and a threaded run, such as ownership calls, reference counts and raw pointers, is gathered in
 * public members beside the log, for a test to inspect. The dynamic vertex buffer is made by the
 * device and keeps a reference to it.
 */
#pragma once
// A backend that writes every operation it receives, with its arguments,
// as one line of text, and keeps its own small state (records, buffers,
// surfaces) so that a script of device calls can run against it directly
// or through the threaded client and the two logs compared.

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuFence.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

class LoggingGfxDevice;

// A checksum of bytes, for logs of data blocks.
uint32_t LogChecksum(const void* data, size_t size);

// Stands in for the chunk logic of the base class: GetChunk, ReleaseChunk and DrawChunk are
// overridden themselves, and the memory comes from plain vectors. A chunk is taken, filled,
// released with the counts really written, and can then be drawn through its handle.
class LoggingDynamicVBO : public DynamicVBO
{
public:
    // Stores a reference, not a copy, so the device must outlive this object.
    explicit LoggingDynamicVBO(LoggingGfxDevice& device) : m_Device(device) {}
    bool GetChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexStride, uint32_t indexCount, int topology,
                  DynamicVBOChunkHandle& handle) override;
    void ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t verticesWritten, uint32_t indicesWritten) override;
    void DrawChunk(const DynamicVBOChunkHandle& handle, uint32_t shaderChannels, uint32_t formatChannels,
                   VertexDeclaration* declaration, const DynamicVBODrawRange* ranges, int rangeCount) override;

protected:
    // The hooks from here to FinishChunkMemory are empty because the three public overrides
    // replace the steps that would need them. A null return here means that no memory is handed
    // out by this route, so a caller must not write through the result.
    void* AllocateVertexMemory(uint32_t, const DynamicVBOChunkHandle&) override { return nullptr; }
    void* AllocateIndexMemory(uint32_t, const DynamicVBOChunkHandle&) override { return nullptr; }
    void DrawChunkRanges(const DynamicVBOChunkHandle&, uint32_t, uint32_t, VertexDeclaration*, DrawBuffersRange*, int,
                         uint32_t, uint32_t) override {}
    void FinishChunkMemory(const DynamicVBOChunkHandle&, uint32_t, uint32_t) override {}

public:
    // The vertex bytes of each released chunk, as far as they were written.
    std::vector<std::vector<uint8_t>> released;

private:
    LoggingGfxDevice& m_Device;
    // ReleaseChunk is told a number of vertices, not of bytes, and receives no stride, so the
    // stride given to GetChunk has to be kept to find the length. For example, 3 vertices with a
    // stride of 16 bytes take up 48 bytes.
    uint32_t m_VertexStride = 0;
    // This storage belongs to the object and not to a chunk handle. Growing or reassigning the
    // vector can move its bytes, so a pointer into it must not be used after that.
    std::vector<uint8_t> m_Vertices;
    std::vector<uint8_t> m_Indices;
};

// Derives from the threadable device, so the same object can be called directly or sit behind the
// threaded client. An override that calls the GfxDevice version does so because the base has a
// part in the operation; the others end at the log line or at this class's own state. Keep that
// distinction when adding an override, since a missing base call changes behaviour without
// changing the log.
class LoggingGfxDevice : public GfxThreadableDevice
{
public:
    LoggingGfxDevice();
    // The vector behind keepLogIn is still used at this point, so it must outlive the device.
    ~LoggingGfxDevice() override;

    // The attribute lets the compiler check the arguments against the format. The numbers are 2
    // and 3 because the hidden object pointer counts as argument 1. The check is why 64-bit values
    // are cast to long long types and typed pointers to void* at the calls. A bool is promoted to
    // int and prints as 0 or 1 with %d.
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // A plain vector without atomic access, unlike programsMade. A test should read it after the
    // thread that makes the device calls has finished or has been synchronised with.
    std::vector<std::string> log;
    // Receives the log when the device is destroyed.
    std::vector<std::string>* keepLogIn = nullptr;
    // Ownership calls are counted, not logged: direct runs make none.
    int acquires = 0;
    int releases = 0;
    // Programs made, readable from any thread.
    std::atomic<int> programsMade{0};
    // A GPU fence's references at each fence call the backend received.
    std::vector<int> fenceRefsSeen;
    // Where the batched meshes' matrices lay when the backend read them.
    std::vector<const void*> batchMatricesSeen;
    // ResolveComputeProgramResources' lists and flag as the backend got them.
    struct ResolveSeen
    {
        ComputeKernelResources* kernel;
        dynamic_array<ComputeConstantBufferDesc>* constantBuffers;
        dynamic_array<ComputeLooseParam>* parameters;
        uint8_t flags;
    };
    // The entries hold the addresses that were passed in, not copies of the lists. They serve to
    // check which objects reached the backend; the objects may already be gone when a test looks,
    // so compare the pointers rather than follow them.
    std::vector<ResolveSeen> resolvesSeen;

    // The line is written before the base runs, so it stands ahead of any lines the base causes by
    // calling other logged operations. Swapping the two steps could change the order of the log.
    void InvalidateState() override { Log("InvalidateState"); GfxDevice::InvalidateState(); }
    void SetMaxBufferedFrames(int frames) override { Log("SetMaxBufferedFrames %d", frames); }
    void Clear(uint32_t flags, const float color[4], float depth, uint32_t stencil) override;
    void SetInvertProjectionMatrix(bool enable) override;
    void BlendBarrier() override { Log("BlendBarrier"); }
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    // The value is kept as well as logged, because GetSRGBWrite has to answer with the last one
    // set.
    void SetSRGBWrite(bool enable) override { Log("SetSRGBWrite %d", enable); m_SRGB = enable; }
    bool GetSRGBWrite() override { return m_SRGB; }
    void SetInvertCulling(bool invert) override { Log("SetInvertCulling %d", invert); }
    void SetForceCullMode(int mode) override { Log("SetForceCullMode %d", mode); }
    void SetWireframe(bool wire) override { Log("SetWireframe %d", wire); }
    bool GetWireframe() const override { return false; }
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void UpdateViewProjectionMatrix() override { Log("UpdateViewProjectionMatrix"); }
    void SetStereoMatrix(int eye, int kind, const Matrix4x4f& matrix) override;
    // The base call is needed besides the log line, because the active eye mask is also handed to
    // the base device.
    void SetStereoActiveEye(int mask) override { Log("SetStereoActiveEye %d", mask); GfxDevice::SetStereoActiveEye(mask); }
    void LinkBackendEntries(uint32_t a, uint32_t b, uint32_t c, uintptr_t tag) override;
    void SetNegativeScaleBackface(bool flip) override { Log("SetNegativeScaleBackface %d", flip); }
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() const override { return m_Viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override { Log("DisableScissor"); }
    bool IsScissorEnabled() const override { return false; }
    RectInt GetScissorRect() const override { return RectInt(); }
    void SetTextures(int shaderType, int count, const GfxTextureParam* textures) override;
    void SetTextureSamplers(int shaderType, int count, const void* samplers) override;
    void SetTextureParams(TextureID texture, TextureDimension dimension, const GfxTextureSamplerSettings& s) override;
    void SetShaderPropertiesShared(const ShaderPropertySheet& sheet) override
    {
        // The property values enter the line as a count and a checksum of their bytes. Two sheets
        // at different addresses therefore give the same text when their count and bytes agree,
        // which a copied sheet needs in order to match its source.
        Log("SetShaderPropertiesShared %d %u", sheet.GetPropertyCount(), LogChecksum(sheet.GetValueData(), sheet.GetValueSize()));
    }
    void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override
    {
        Log("SetShaderPropertiesCopied %d %u", sheet.GetPropertyCount(), LogChecksum(sheet.GetValueData(), sheet.GetValueSize()));
    }
    GpuProgram* CreateGpuProgram(int programType, const void* data, size_t size, CreateGpuProgramOutput& output) override;
    void SetShadersMainThread(const GpuProgramStageRecord* const*, const ShaderPropertySheet*,
                              const ShaderPropertySheet*) override { Log("SetShadersMainThread"); }
    void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                              GpuProgramParameters* const parameters[kShaderTypeCount],
                              const uint8_t* const buffers[kShaderTypeCount]) override;
    // A test chooses the answer through vertexStageActive. It affects stage 1 alone; for any other
    // stage number the answer is false whatever the flag says.
    bool IsShaderStageActive(int stage) const override { return stage == 1 && vertexStageActive; }
    bool vertexStageActive = false;
    // Answers from a public flag, so a test can run the same script with and without stereo query
    // support.
    bool SupportsStereoQuery() override { return stereoQuery; }
    bool stereoQuery = true;
    // The program is logged by address and not by creation number, so this line matches between
    // two runs only when both pass the same pointer value.
    void DestroyGpuProgramParameters(GpuProgramParameters* p) override { Log("DestroyGpuProgramParameters %p", (void*)p); }
    void DestroyGpuProgram(GpuProgram* p) override { Log("DestroyGpuProgram %p", (void*)p); }
    void UpdateConstantBuffer(uint64_t nameAndSize, const void* data, uint32_t flags) override;
    void SetConstantBuffers(const uint64_t* oldKeys, const uint64_t* newKeys, int count, int instanceCount) override;
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* data, uint32_t flags = 0) override;
    // The pointer is noted as well as the contents, so a test can tell whether the caller's own
    // block or another one arrived. The memory belongs to the caller, so later use of the noted
    // pointer should be limited to comparing it.
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags = 0) override;
    // The data pointer the last CreateBuffer or UpdateBuffer received.
    const void* lastBufferData = nullptr;
    // Opens a write of up to size bytes and returns the place to write to. EndBufferWrite closes
    // it with the number of bytes really written, which may be less than was asked for here.
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout) override;
    void DrawBuffers(GfxBuffer* indexBuffer, int indexFormat, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     uint32_t channelMask) override;
    void ResolveColorSurface(RenderSurfaceBase* s, RenderSurfaceBase* d) override;
    void DiscardSurfaceContents(RenderSurfaceBase* s) override;
    // This device names no active surfaces: the colour and depth queries answer null for any
    // index, while the target count stays at 1. Code that runs against it must cope with a null
    // surface even though a target is counted.
    RenderSurfaceBase* GetActiveRenderColorSurface(int) const override { return nullptr; }
    RenderSurfaceBase* GetActiveRenderDepthSurface() const override { return nullptr; }
    int GetActiveRenderTargetCount() const override { return 1; }
    // The size is the same for both values of the flag and is 8 bytes larger than the base record.
    // Storage for a surface of this device has to be sized by this call and not by the size of the
    // base type.
    size_t GetRenderSurfaceSize(bool) const override { return sizeof(RenderSurfaceBase) + 8; }
    bool CreateColorSurfacePlatform(RenderSurfaceBase* surface, GraphicsFormat format) override;
    bool CreateDepthSurfacePlatform(RenderSurfaceBase* surface, DepthBufferFormat format) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID source) override;
    void SetSurfaceScale(RenderSurfaceBase* surface, float widthScale, float heightScale) override
    {
        // Floats are printed with %g, which gives six significant digits. Values that differ
        // further down look equal in the log: 0.3333333 and 0.33333334 both print as 0.333333.
        Log("SetSurfaceScale #%d %g %g", NumberOf(surface), widthScale, heightScale);
    }
    void SetColorSurfaceOption(RenderSurfaceBase* surface, bool option) override
    {
        Log("SetColorSurfaceOption #%d %d", NumberOf(surface), option);
    }
    void SetDepthSurfaceOption(RenderSurfaceBase* surface, bool option) override
    {
        Log("SetDepthSurfaceOption #%d %d", NumberOf(surface), option);
    }
    void SetColorSurfaceParams(RenderSurfaceBase* surface, int a, int b, bool c, float d) override
    {
        Log("SetColorSurfaceParams #%d %d %d %d %g", NumberOf(surface), a, b, c, d);
    }
    void SetDepthSurfaceParams(RenderSurfaceBase* surface, int selector, int a, int b, bool c, float d) override
    {
        Log("SetDepthSurfaceParams #%d %d %d %d %d %g", NumberOf(surface), selector, a, b, c, d);
    }
    void SetRenderSurfaceResolveFlags(RenderSurfaceBase* surface, uint32_t flags) override
    {
        Log("SetRenderSurfaceResolveFlags #%d %u", NumberOf(surface), flags);
    }
    void RegisterNativeTexture(TextureID texture, intptr_t native, TextureDimension dimension) override
    {
        // The native handle is an intptr_t, whose underlying type varies by platform, so it is
        // widened to match %lld.
        Log("RegisterNativeTexture %d %lld %d", texture.m_ID, static_cast<long long>(native), static_cast<int>(dimension));
    }
    bool UnregisterNativeTexture(TextureID texture) override
    {
        Log("UnregisterNativeTexture %d", texture.m_ID);
        // Reports success for any texture, whether or not it was registered before.
        return true;
    }
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, int indexFormat, const VertexStreamSource* streams, int streamCount,
                             int topology, GfxBuffer* args, uint32_t offset, VertexDeclaration* declaration) override
    {
        // Each stream adds a leading space, its buffer's number and its stride, which is why the
        // format has no space before %s. With buffers 4 and 7 and strides 32 and 8 the text is "
        // #4/32 #7/8". Index buffer 3, index format 1, topology 0, argument buffer 9, offset 16
        // and declaration 2 then give "DrawBuffersIndirect #3 1 #4/32 #7/8 0 #9 16 decl #2". With
        // no streams the text is empty and the topology follows the index format.
        std::string text;
        for (int i = 0; i < streamCount; ++i)
            text += " #" + std::to_string(NumberOf(streams[i].buffer)) + "/" + std::to_string(streams[i].stride);
        Log("DrawBuffersIndirect #%d %d%s %d #%d %u decl #%d", NumberOf(indexBuffer), indexFormat, text.c_str(), topology,
            NumberOf(args), offset, NumberOf(declaration));
    }
    void SetRenderScaleRecord(const RenderScaleRecord* record) override
    {
        // The record is read during the call and no pointer to it is kept, so it has to be valid
        // only until the call returns. It must not be null.
        Log("SetRenderScaleRecord %g %g %d", record->widthScale, record->heightScale, record->vSyncCount);
    }
    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override;
    // The render-pass steps are logged on request (a client without native
    // passes never sends them).
    bool logsPassSteps = false;
    void BeginRenderPassImpl(const RenderPassSetup& pass) override
    {
        if (logsPassSteps)
            Log("BeginRenderPassImpl %zu %zu %d", pass.subPasses.size(), pass.attachments.size(), pass.depthAttachment);
        // The base step runs whether or not the line was logged. The flag changes the text of the
        // log and nothing else, and the same holds for the next two steps.
        GfxDevice::BeginRenderPassImpl(pass);
    }
    void NextSubPassImpl() override
    {
        if (logsPassSteps)
            Log("NextSubPassImpl");
        GfxDevice::NextSubPassImpl();
    }
    void EndRenderPassImpl() override
    {
        if (logsPassSteps)
            Log("EndRenderPassImpl");
        GfxDevice::EndRenderPassImpl();
    }
    void UploadTexture2D(TextureID t, TextureDimension d, const uint8_t* data, int size, int w, int h, GraphicsFormat f,
                         int mips, uint32_t flags, int option) override;
    void UploadTextureSubData2D(TextureID, const uint8_t*, int, int, int, int, int, int, GraphicsFormat) override;
    void UploadTextureCube(TextureID, const uint8_t*, int, int, GraphicsFormat, int, uint32_t) override;
    void UploadTexture3D(TextureID, const uint8_t*, int, int, int, int, GraphicsFormat, int, uint32_t) override;
    void UploadTexture2DArray(TextureID t, const uint8_t* data, size_t slice, int w, int h, int depth, GraphicsFormat f,
                              int mips, uint32_t flags) override
    {
        // The slice argument is the size of one slice in bytes, so the checksum covers slice times
        // depth: 4096 bytes and 3 slices make 12288. Null data is checksummed with length 0, so an
        // upload without data can be logged without reading memory.
        Log("UploadTexture2DArray %d %u %zu %dx%dx%d %d %d %u", t.m_ID, LogChecksum(data, data ? slice * depth : 0), slice, w,
            h, depth, static_cast<int>(f), mips, flags);
    }
    void UploadTextureCubeArray(TextureID t, const uint8_t* data, size_t face, int size, int count, GraphicsFormat f,
                                int mips, uint32_t flags) override
    {
        // A cube has six faces, hence the factor 6: a face size of 1024 bytes and a count of 2
        // cover 12288 bytes. The product starts from a size_t, so it is not computed in int.
        Log("UploadTextureCubeArray %d %u %zu %d %d %d %d %u", t.m_ID, LogChecksum(data, data ? face * count * 6 : 0), face,
            size, count, static_cast<int>(f), mips, flags);
    }
    void CopyTextureRegionToTexture(TextureID s, int se, int sm, int sx, int sy, int w, int h, TextureID d, int de,
                                    int dm, int dx, int dy) override
    {
        Log("CopyTextureRegionToTexture %d %d %d %d %d %dx%d %d %d %d %d %d", s.m_ID, se, sm, sx, sy, w, h, d.m_ID, de,
            dm, dx, dy);
    }
    void CopyTextureRegion(TextureID s, int se, int sm, TextureID d, int de, int dm) override
    {
        Log("CopyTextureRegion %d %d %d %d %d %d", s.m_ID, se, sm, d.m_ID, de, dm);
    }
    void CreateSparseTexture(TextureID t, int w, int h, GraphicsFormat f, int mips, int32_t* tileWidth,
                             int32_t* tileHeight) override
    {
        // The tile size is a fixed answer of 128 by 64 that does not depend on the format or the
        // texture size. Width and height differ, so a caller that swaps them gets a visibly
        // different result. Both output pointers are written without a test and must not be null.
        Log("CreateSparseTexture %d %dx%d %d %d", t.m_ID, w, h, static_cast<int>(f), mips);
        *tileWidth = 128;
        *tileHeight = 64;
    }
    void UploadSparseTextureTile(TextureID t, int x, int y, int mip, const uint8_t* data, int size, int rowBytes) override
    {
        // The word data or null tells a missing block apart from a block of length 0, which the
        // checksum alone could not do. The size must not be negative when data is given, because
        // the cast to size_t would turn it into a huge length.
        Log("UploadSparseTextureTile %d %d %d %d %s %u %d %d", t.m_ID, x, y, mip, data != nullptr ? "data" : "null",
            LogChecksum(data, data != nullptr ? static_cast<size_t>(size) : 0), size, rowBytes);
    }
    void DeleteTexture(TextureID texture) override { Log("DeleteTexture %d", texture.m_ID); }
    // Says that presenting is this device's task, which fits with PresentFrame and PresentFrameTo
    // being logged here.
    bool HandlesPresent() const override { return true; }
    // Sets the inside-frame state directly, and EndFrame clears it; neither calls the base. Code
    // that asks for this state gets the right answer only if the two calls come in pairs.
    void BeginFrame() override { Log("BeginFrame"); m_InsideFrame = 1; }
    void EndFrame() override { Log("EndFrame"); m_InsideFrame = 0; }
    void PresentFrame() override { Log("PresentFrame"); }
    void PresentFrameTo(int target) override { Log("PresentFrameTo %d", target); }
    void FlushCommands() override { Log("FlushCommands"); }
    void FinishRendering() override { Log("FinishRendering"); }
    // Counted outside the log so that a threaded run, which does make ownership calls, can still
    // give the same lines as a direct one.
    void AcquireThreadOwnership() override { ++acquires; }
    void ReleaseThreadOwnership() override { ++releases; }
    bool ReadPixels(int x, int y, int w, int h, uint8_t* rgba) override;
    // The result is false, so the caller has to treat the image as not filled.
    bool ReadbackImage(ImageReference&, int, int, int, int, int, int) override { Log("ReadbackImage"); return false; }
    void GrabIntoRenderTexture(RenderSurfaceBase* c, RenderSurfaceBase* d, int x, int y, int w, int h) override;
    void BeforeDrawCall() override {}
    void SetGlobalDepthBias(float bias, float slope) override { Log("SetGlobalDepthBias %g %g", bias, slope); }
    // A new back-buffer description (here: int32 width and height) moves the
    // back buffer to the other of two surface pairs, as a resized drawable
    // gets new surfaces.
    void UpdateBackBuffer(const void* description) override;
    // Display n renders into back-buffer pair n % 2.
    bool SetActiveDisplay(int display) override;
    // The answer depends on the pair in use, which UpdateBackBuffer and SetActiveDisplay can
    // change. Fetch the surface again after either call instead of keeping the pointer. Display 3,
    // for example, uses pair 1, and display 4 uses pair 0.
    RenderSurfaceBase* GetBackBufferColorSurface() override;
    RenderSurfaceBase* GetBackBufferDepthSurface() override;
    void DrawProcedural(int topology, int vertices, int instances) override
    {
        Log("DrawProcedural %d %d %d", topology, vertices, instances);
    }
    void DrawProceduralIndirect(int topology, ComputeBufferID args, uint32_t offset) override
    {
        // Compute buffers carry an ID of their own, so they are logged by that and not by a
        // creation number as graphics buffers are.
        Log("DrawProceduralIndirect %d %d %u", topology, args.m_ID, offset);
    }
    void DrawIndexedProcedural(GfxBuffer* b, int topology, int count, int instances, int first, int base) override
    {
        Log("DrawIndexedProcedural #%d %d %d %d %d %d", NumberOf(b), topology, count, instances, first, base);
    }
    void DrawIndexedProceduralIndirect(GfxBuffer* b, int topology, ComputeBufferID args, uint32_t offset) override
    {
        Log("DrawIndexedProceduralIndirect #%d %d %d %u", NumberOf(b), topology, args.m_ID, offset);
    }
    void SetStereoTarget(int eye) override { Log("SetStereoTarget %d", eye); }
    void IssuePluginEventToAll(int eventID) override { Log("IssuePluginEventToAll %d", eventID); }
    void IssuePluginEvent(GfxPluginRenderEvent callback, int eventID) override
    {
        Log("IssuePluginEvent %d", eventID);
        GfxDevice::IssuePluginEvent(callback, eventID);
    }
    void IssuePluginEventAndData(GfxPluginRenderEventAndData callback, int eventID, void* data, uint64_t size) override
    {
        // Logs whether there is data and not where it lies, since a run that hands the backend a
        // copy has a different address for it. The base call that follows receives the real
        // pointer and size.
        Log("IssuePluginEventAndData %d %s", eventID, data != nullptr ? "data" : "null");
        GfxDevice::IssuePluginEventAndData(callback, eventID, data, size);
    }
    void IssuePluginEventWithRecord(GfxPluginRenderEventAndData callback, void* record) override
    {
        // Exactly 32 bytes are read, so the record must be at least that long. Copying them with
        // memcpy avoids any demand on the record's alignment or type. The words are printed as
        // they are, so a pointer stored in the record would show its address in the log.
        uint64_t words[4];
        std::memcpy(words, record, sizeof(words));
        Log("IssuePluginEventWithRecord %llx %llx %llx %llx", (unsigned long long)words[0], (unsigned long long)words[1],
            (unsigned long long)words[2], (unsigned long long)words[3]);
        GfxDevice::IssuePluginEventWithRecord(callback, record);
    }
    void UpdateExternalTexture(GfxPluginRenderEventAndData callback, GfxExternalTextureRecord* record) override
    {
        Log("UpdateExternalTexture %u %d", record->userData, record->textureID.m_ID);
        // The callback runs at once on the calling thread, with the fixed event number 7, and gets
        // the record itself and not a copy. Whatever it changes there is visible to the owner of
        // the record when this call returns.
        callback(7, record);
    }
    void ProcessAsyncUploads(int slice, int bufferSizeMiB, int flags) override
    {
        Log("ProcessAsyncUploads %d %d %d", slice, bufferSizeMiB, flags);
    }
    void WaitForAsyncUpload(int flags, void* request, uint64_t requestValue, int bufferSizeMiB) override
    {
        Log("WaitForAsyncUpload %d %p %llu %d", flags, request, (unsigned long long)requestValue, bufferSizeMiB);
    }
    void InsertGPUFence(GpuFence* fence, int stage) override
    {
        Log("InsertGPUFence %llu %d", (unsigned long long)fence->handle, stage);
        // The count is read atomically because other threads may take or drop references
        // meanwhile. It is a snapshot of this moment and takes no reference itself. Waiting on a
        // fence adds to the same list, so the entries follow the order of insert and wait calls
        // together.
        fenceRefsSeen.push_back(__atomic_load_n(&fence->refCount, __ATOMIC_ACQUIRE));
    }
    void WaitOnGPUFence(GpuFence* fence, int stage) override
    {
        Log("WaitOnGPUFence %llu %d", (unsigned long long)fence->handle, stage);
        fenceRefsSeen.push_back(__atomic_load_n(&fence->refCount, __ATOMIC_ACQUIRE));
    }
    void InvalidateFramebufferAttachments(int count, const int* attachments) override
    {
        // Builds the list with a leading space per value, so a count of 2 with the values 0 and -1
        // gives "InvalidateFramebufferAttachments 2 0 -1". A count of 0 reads nothing from the
        // array.
        std::string values;
        for (int i = 0; i < count; ++i)
            values += " " + std::to_string(attachments[i]);
        Log("InvalidateFramebufferAttachments %d%s", count, values.c_str());
    }
    void SetSinglePassStereo(int mode) override
    {
        // Logged when it acts: the base ignores the current mode.
        if (mode != GetSinglePassStereoMode())
            Log("SetSinglePassStereo %d", mode);
        // Comes after the comparison above, because this call may change the current mode;
        // afterwards the old and new mode could no longer be told apart.
        GfxDevice::SetSinglePassStereo(mode);
    }
    void ForwardStereoViewport(int a, int b) override { Log("ForwardStereoViewport %d %d", a, b); }
    void SetTextureName(TextureID texture, const char* name) override;
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override
    {
        // Passing a null pointer to %s is undefined, so a missing name is replaced by fixed text.
        // The other naming calls do the same.
        Log("SetRenderSurfaceName #%d %s", NumberOf(surface), name != nullptr ? name : "(null)");
    }
    void SetGpuProgramName(GpuProgram* program, const char* name) override
    {
        Log("SetGpuProgramName %p %s", (void*)program, name != nullptr ? name : "(null)");
    }
    void SetComputeProgramName(ComputeProgramHandle program, const char* name) override
    {
        Log("SetComputeProgramName #%d %s", NumberOf(program), name != nullptr ? name : "(null)");
    }
    // Each call makes a new object that refers back to this device, so it has to be destroyed
    // before the device is.
    DynamicVBO* CreateDynamicVBO() override { return VELMO_NEW(LoggingDynamicVBO, kMemGfxDevice, *this); }

    // Geometry jobs run the base scheduling (whose buffer writes are logged).
    void ScheduleBufferWriteJobs(void* function, void* entries, int count, bool fromClient) override;
    void ScheduleDynamicVBOJobs(void* function, void* combine, void* after, void* headers, int count, int topology,
                                void* chunkOut) override;
    // Logged first, so that buffer operations the base performs while ending the jobs appear after
    // this line.
    void EndAllGeometryJobs() override { Log("EndAllGeometryJobs"); GfxDevice::EndAllGeometryJobs(); }
    GPUSkinPoseBuffer* CreateGPUSkinPoseBuffer() override;
    void DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* buffer) override;
    void UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const SkinningRecord* record) override
    {
        // The record is logged as an address and not read, so its contents do not show up in the
        // log.
        Log("UpdateSkinPoseBuffer #%d %p", NumberOf(buffer), (const void*)record);
    }
    void SkinOnGPU(const VertexStreamSource& source, GfxBuffer* boneData, GPUSkinPoseBuffer* poses, GfxBuffer* output,
                   int vertexCount, int bonesPerVertex, uint32_t channelFlags, bool runNow) override
    {
        Log("SkinOnGPU #%d %u #%d #%d #%d %d %d %u %d", NumberOf(source.buffer), source.stride, NumberOf(boneData),
            NumberOf(poses), NumberOf(output), vertexCount, bonesPerVertex, channelFlags, runNow ? 1 : 0);
    }
    void UploadSkinMatricesFromJob(GfxBuffer* poseBuffer, SkinningJobRecord* job) override
    {
        Log("UploadSkinMatricesFromJob #%d %p", NumberOf(poseBuffer), (void*)job);
    }
    // Opens a batch with the layout and capacities that hold for the whole of it. Meshes are then
    // added one by one with DynamicBatchMesh, and EndDynamicBatching closes the batch.
    void BeginDynamicBatching(int32_t valueA, int32_t valueB, uint32_t vertexStride, VertexDeclaration* declaration,
                              uint64_t vertexCapacity, uint64_t indexCapacity, int32_t topology) override;
    void DynamicBatchMesh(const Matrix4x4f* matrix, const GfxDynamicBatchVertexSource* source, int32_t valueA,
                          int32_t valueB, const uint16_t* indices, uint32_t indexCount, int32_t valueC,
                          int32_t valueD) override;
    void EndDynamicBatching(uint32_t value) override { Log("EndDynamicBatching %u", value); }
    void RecordSetPassCall() override { Log("RecordSetPassCall"); GfxDevice::RecordSetPassCall(); }

    // Compute: programs and constant buffers are objects of this device.
    void SetComputeBufferData(ComputeBufferID id, const void* data, size_t size, size_t offset) override
    {
        // The checksum runs over the full size, so the data must be readable for that many bytes.
        // The offset is a position in the buffer and is not added to the data pointer.
        Log("SetComputeBufferData %d %zu %zu %u", id.m_ID, size, offset, LogChecksum(data, size));
    }
    void GetComputeBufferData(ComputeBufferID id, void* destination, size_t size, size_t offset) override;
    void SetComputeBufferCounterValue(ComputeBufferID id, uint32_t value) override
    {
        Log("SetComputeBufferCounterValue %d %u", id.m_ID, value);
    }
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset) override
    {
        Log("CopyComputeBufferCount %d %d %u", source.m_ID, destination.m_ID, offset);
    }
    void SetRandomWriteTargetTexture(int index, TextureID texture) override
    {
        Log("SetRandomWriteTargetTexture %d %d", index, texture.m_ID);
    }
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override
    {
        Log("SetRandomWriteTargetBuffer %d %d", index, buffer.m_ID);
    }
    void ClearRandomWriteTargets() override { Log("ClearRandomWriteTargets"); }
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t size) override;
    // Takes the handle by reference, unlike the calls that merely use a program, so the caller's
    // own variable can be changed here.
    void DestroyComputeProgram(ComputeProgramHandle& program) override;
    void ResolveComputeProgramResources(ComputeProgramHandle program, ComputeKernelResources* kernel,
                                        dynamic_array<ComputeConstantBufferDesc>* constantBuffers,
                                        dynamic_array<ComputeLooseParam>* parameters, uint8_t flags) override;
    // Fills one handle per entry, so the output array needs room for count handles and the sizes
    // array must hold count values.
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, ConstantBufferHandle* out) override;
    void DestroyComputeConstantBuffers(int count, ConstantBufferHandle* buffers) override;
    void SetComputeUniform(ComputeProgramHandle program, int location, size_t size, const void* data) override
    {
        Log("SetComputeUniform #%d %d %zu %u", NumberOf(program), location, size, LogChecksum(data, size));
    }
    void UpdateComputeConstantBuffers(int count, ConstantBufferHandle* buffers, uint32_t mask, size_t size,
                                      const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                      const int* bindPoints) override;
    void UpdateComputeResources(int textureCount, const ComputeTextureResource* textures, int samplerCount,
                                const int32_t* samplers, int bufferCount, const ComputeBufferResource* buffers,
                                int randomWriteCount, const ComputeRandomWriteResource* randomWrites) override;
    void SetComputeProgramUniform(ComputeProgramHandle program, const ComputeLooseParam& param, size_t byteCount,
                                  const void* data) override
    {
        // The checksum covers whole 4-byte words only, while the line shows the full byte count.
        // With a byteCount of 14 the mask gives 12, so the last 2 bytes do not affect the
        // checksum, yet 14 is still printed.
        Log("SetComputeProgramUniform #%d %d %d %d %d %d %d %zu %u", NumberOf(program), param.name, param.type,
            param.location, param.arraySize, param.rows, param.columns, byteCount, LogChecksum(data, byteCount & ~size_t(3)));
    }
    // A distinct handle per display, so forwarding shows in the answer.
    void* GetDisplayHandleForIndex(int display) override
    {
        Log("GetDisplayHandleForIndex %d", display);
        // The value is a marker and not an address: display 2 gives 0x1002. It may be compared but
        // must never be dereferenced.
        return reinterpret_cast<void*>(static_cast<uintptr_t>(0x1000 + display));
    }
    void SetComputeProgram(ComputeProgramHandle program) override { Log("SetComputeProgram #%d", NumberOf(program)); }
    void DispatchComputeProgram(ComputeProgramHandle program, int x, int y, int z) override
    {
        Log("DispatchComputeProgram #%d %d %d %d", NumberOf(program), x, y, z);
    }
    void DispatchComputeProgramIndirect(ComputeProgramHandle program, ComputeBufferID args, uint32_t offset) override
    {
        Log("DispatchComputeProgramIndirect #%d %d %u", NumberOf(program), args.m_ID, offset);
    }
    void SetComputeOption(uint32_t value) override { Log("SetComputeOption %u", value); }

private:
    // Names a backend object by its creation number, so that logs of runs
    // with different addresses compare.
    int NumberOf(const void* object) const;
    // Gives an object its number when it is created, and NumberOf finds it again for the log.
    // Numbers follow the order of creation, so two runs agree only if they create their objects in
    // the same order.
    int Remember(const void* object);
    // A deleted object keeps its number; a new one at its address gets its own.
    void Forget(const void* object);
    // Holds bare addresses and owns nothing. An address alone does not identify an object for the
    // whole run, because memory can be used again after a deletion.
    std::vector<const void*> m_Objects;
    std::vector<VertexDeclaration*> m_Declarations;
    // The device owns the state objects it hands out, here and in the three lists below. Each sits
    // behind a unique_ptr, so a pointer given to a caller stays valid when the vector grows, and
    // ends with the device at the latest.
    std::vector<std::unique_ptr<DeviceBlendState>> m_Blends;
    std::vector<std::unique_ptr<DeviceDepthState>> m_Depths;
    std::vector<std::unique_ptr<DeviceStencilState>> m_Stencils;
    std::vector<std::unique_ptr<DeviceRasterState>> m_Rasters;
    // Kept because GetViewport answers from here.
    RectInt m_Viewport;
    // The records lie inside the device, so their addresses stay the same for its lifetime. Two
    // pairs are enough to make a change of back buffer visible as a change of surface pointers.
    RenderSurfaceBase m_BackBuffers[2][2] = {};
    int m_BackBufferPair = -1; // -1: the base device's records
    bool m_SRGB = false;
};

