/*
 * Stands in for a GPU device by turning calls into public fields that a test reads back, or
 * presets, as with platformSucceeds. State setters store their argument and the matching getters
 * return it, while overrides with nothing to record do nothing or return null, false or a fixed
 * value. Target setups arrive through SetRenderTargetsImpl, and the active-surface getters answer
 * from the latest one. Buffers are real GfxBuffer objects, registered with the base class on
 * creation and unregistered on deletion. LogCollector is independent of the device and keeps its
 * messages in a list shared by all its instances.
 */
#pragma once
// A real device subclass for the device-layer tests: it keeps its viewport,
// scissor and active targets, records clears, target setups and platform
// surface calls, and makes a counting dynamic VBO.

#include <string>
#include <vector>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"

// Hands out no memory and draws nothing: both allocators return null, so code that fills a chunk
// has to cope with that. The frame number last passed to NextFrame is the one thing it remembers.
class TestDynamicVBO : public DynamicVBO
{
public:
    void NextFrame(uint32_t frameNumber) override { lastFrame = frameNumber; }
    void* AllocateVertexMemory(uint32_t, const DynamicVBOChunkHandle&) override { return nullptr; }
    void* AllocateIndexMemory(uint32_t, const DynamicVBOChunkHandle&) override { return nullptr; }
    void DrawChunkRanges(const DynamicVBOChunkHandle&, uint32_t, uint32_t, VertexDeclaration*, DrawBuffersRange*, int,
                         uint32_t, uint32_t) override {}
    void FinishChunkMemory(const DynamicVBOChunkHandle&, uint32_t, uint32_t) override {}

    uint32_t lastFrame = 0;
};

// A dynamic VBO that keeps its chunk records as the device's own do, so that
// drawing a released chunk reaches DrawChunkRanges.
class RecordKeepingVBO : public DynamicVBO
{
public:
    // Returns the record a handle points at, growing the list on demand when create is set.
    // Without create, a chunk number past the end gives null and leaves the list as it was.
    DynamicVBOChunk* GetChunkRecord(const DynamicVBOChunkHandle& handle, bool create) override
    {
        // Tested before the size check, so that a handle without a chunk gives null even with
        // create set, and the list is never sized from kNoChunk.
        if (handle.chunkNumber == DynamicVBOChunkHandle::kNoChunk)
            return nullptr;
        dynamic_array<DynamicVBOChunk>& list = RecordListFor(handle);
        if (handle.chunkNumber >= list.size())
        {
            if (!create)
                return nullptr;
            // Fills the gap as well as the requested slot: chunk 4 in a list of 2 grows it to 5,
            // with default records at 2, 3 and 4. Growth can move the elements, so a record
            // pointer obtained earlier should not be kept across it.
            list.resize_initialized(size_t(handle.chunkNumber) + 1, DynamicVBOChunk());
        }
        return &list[handle.chunkNumber];
    }
};

struct ClearCall
{
    uint32_t flags;
    float color[4];
    float depth;
    uint32_t stencil;
};

class TestGfxDevice : public GfxThreadableDevice
{
public:
    // Reports an ES 3 renderer although none of the overrides here makes a GL call.
    TestGfxDevice() : GfxThreadableDevice(kMemGfxDevice) { m_Renderer = kGfxRendererOpenGLES3x; }

    void Clear(uint32_t flags, const float color[4], float depth, uint32_t stencil) override
    {
        // The colour comes in as a pointer, so its components are copied to outlive the call. All
        // four are read whatever the flags say, so color must point at four floats.
        ClearCall call{flags, {color[0], color[1], color[2], color[3]}, depth, stencil};
        clears.push_back(call);
    }
    DeviceBlendState* CreateBlendState(const GfxBlendState&) override { return nullptr; }
    DeviceDepthState* CreateDepthState(const GfxDepthState&) override { return nullptr; }
    DeviceStencilState* CreateStencilState(const GfxStencilState&) override { return nullptr; }
    DeviceRasterState* CreateRasterState(const GfxRasterState&) override { return nullptr; }
    void SetBlendState(const DeviceBlendState*) override {}
    void SetRasterState(const DeviceRasterState*) override {}
    void SetDepthState(const DeviceDepthState*) override {}
    void SetStencilState(const DeviceStencilState*, int) override {}
    void SetSRGBWrite(bool) override {}
    bool GetSRGBWrite() override { return false; }
    void SetInvertCulling(bool invert) override { m_InvertCulling = invert; }
    void SetForceCullMode(int mode) override { m_ForceCullMode = mode; }
    void SetWireframe(bool) override {}
    bool GetWireframe() const override { return false; }
    void SetNegativeScaleBackface(bool flip) override { negativeScale = flip; }
    void SetViewport(const RectInt& rect) override { viewport = rect; }
    RectInt GetViewport() const override { return viewport; }
    // Setting a rectangle also switches the scissor on. DisableScissor clears only the switch, so
    // GetScissorRect still returns the last rectangle while the scissor is off.
    void SetScissorRect(const RectInt& rect) override { scissor = rect; scissorOn = true; }
    void DisableScissor() override { scissorOn = false; }
    bool IsScissorEnabled() const override { return scissorOn; }
    RectInt GetScissorRect() const override { return scissor; }
    void SetTextures(int, int, const GfxTextureParam*) override {}
    void SetTextureParams(TextureID, TextureDimension, const GfxTextureSamplerSettings&) override {}
    void SetShaderPropertiesCopied(const ShaderPropertySheet&) override { ++propertiesCopied; }
    bool IsShaderStageActive(int) const override { return false; }
    void DestroyGpuProgramParameters(GpuProgramParameters*) override {}
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* data, uint32_t = 0) override
    {
        GfxBuffer* buffer = VELMO_NEW(GfxBuffer, kMemGfxDevice, desc);
        RegisterGfxBuffer(buffer);
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        // Keeps a copy of the initial bytes, replacing those of the previous creation. With null
        // data both ends of the range are null and the copy becomes empty; otherwise data must
        // hold at least desc.size bytes.
        lastBufferData.assign(bytes, bytes != nullptr ? bytes + desc.size : bytes);
        return buffer;
    }
    void UpdateBuffer(GfxBuffer*, const void*, uint32_t) override {}
    void* BeginBufferWrite(GfxBuffer*, size_t, size_t) override { return nullptr; }
    void EndBufferWrite(GfxBuffer*, size_t) override {}
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        // Must come before the delete, while the pointer still refers to a live buffer; it undoes
        // the registration made in CreateBuffer.
        UnregisterGfxBuffer(buffer);
        VELMO_DELETE(buffer, kMemGfxDevice);
    }
    void ResolveColorSurface(RenderSurfaceBase*, RenderSurfaceBase*) override {}
    void DiscardSurfaceContents(RenderSurfaceBase*) override {}
    RenderSurfaceBase* GetActiveRenderColorSurface(int index) const override
    {
        // With a colorCount of 1, index 0 gives the surface and index 1 gives null, so stale
        // entries beyond the count are not returned. The index is expected to be non-negative.
        return index < active.colorCount ? active.color[index] : nullptr;
    }
    RenderSurfaceBase* GetActiveRenderDepthSurface() const override { return active.depth; }
    int GetActiveRenderTargetCount() const override { return active.colorCount; }
    size_t GetRenderSurfaceSize(bool) const override { return 48; }
    // Counts the attempt before answering, so refused creations are included. Colour and depth
    // share the counter and the platformSucceeds switch, which a test sets to false to exercise
    // the failure path.
    bool CreateColorSurfacePlatform(RenderSurfaceBase*, GraphicsFormat) override { ++platformCreates; return platformSucceeds; }
    bool CreateDepthSurfacePlatform(RenderSurfaceBase*, DepthBufferFormat) override { ++platformCreates; return platformSucceeds; }
    void DestroyRenderSurfacePlatform(RenderSurfaceBase*) override { ++platformDestroys; }
    void AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID source) override { aliasedFrom = source; }
    void SetSurfaceScale(RenderSurfaceBase*, float w, float h) override { lastScale[0] = w; lastScale[1] = h; ++scaleCalls; }
    void SetRenderScaleRecord(const RenderScaleRecord*) override { ++scaleRecords; }
    void UploadTexture2D(TextureID, TextureDimension, const uint8_t*, int, int, int, GraphicsFormat, int, uint32_t, int) override {}
    void UploadTextureSubData2D(TextureID, const uint8_t*, int, int, int, int, int, int, GraphicsFormat) override {}
    void UploadTextureCube(TextureID, const uint8_t*, int, int, GraphicsFormat, int, uint32_t) override {}
    void UploadTexture3D(TextureID, const uint8_t*, int, int, int, int, GraphicsFormat, int, uint32_t) override {}
    void DeleteTexture(TextureID) override {}
    bool HandlesPresent() const override { return true; }
    // Writes the base class's flag directly, without calling the base implementation.
    void BeginFrame() override { m_InsideFrame = 1; }
    void EndFrame() override { m_InsideFrame = 0; }
    void PresentFrame() override { ++presents; }
    void FinishRendering() override {}
    bool ReadPixels(int, int, int, int, uint8_t*) override { return false; }
    bool ReadbackImage(ImageReference&, int, int, int, int, int, int) override { return false; }
    void GrabIntoRenderTexture(RenderSurfaceBase*, RenderSurfaceBase*, int, int, int, int) override {}
    void BeforeDrawCall() override {}
    // Counts the call, then forwards it, so the base class's own plugin handling still runs.
    void BeginPluginRendering() override { ++pluginBegins; GfxDevice::BeginPluginRendering(); }
    void EndPluginRendering() override { ++pluginEnds; GfxDevice::EndPluginRendering(); }
    void OnRealDeviceThreadChanged(ThreadId) override { ++threadChanges; }
    DynamicVBO* CreateDynamicVBO() override
    {
        ++dynamicVBOCreates;
        return VELMO_NEW(TestDynamicVBO, kMemGfxDevice);
    }
    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override
    {
        // The latest setup replaces active, while setups keeps the whole sequence, including
        // repeated equal ones. The copies hold surface pointers, not the surfaces, so a test must
        // keep those alive while it looks at them.
        active = setup;
        setups.push_back(setup);
    }

    // The flags the base class keeps, for the tests.
    using GfxDevice::m_InsideFrame;

    RectInt viewport;
    RectInt scissor;
    bool scissorOn = false;
    bool negativeScale = false;
    bool platformSucceeds = true;
    int platformCreates = 0;
    int platformDestroys = 0;
    int scaleCalls = 0;
    int scaleRecords = 0;
    float lastScale[2] = {0, 0};
    TextureID aliasedFrom;
    int presents = 0;
    int pluginBegins = 0;
    int pluginEnds = 0;
    int threadChanges = 0;
    int propertiesCopied = 0;
    int dynamicVBOCreates = 0;
    RenderTargetSetup active = {};
    std::vector<RenderTargetSetup> setups;
    std::vector<ClearCall> clears;
    std::vector<uint8_t> lastBufferData;
};

// Collects the log's messages while alive.
class LogCollector
{
public:
    LogCollector();
    ~LogCollector();
    // The reference is to the live shared list: messages logged later appear in it, and its growth
    // can invalidate iterators.
    const std::vector<std::string>& Messages() const;
    bool Contains(const std::string& text) const;
    size_t Count(const std::string& text) const;
};
