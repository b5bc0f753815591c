#pragma once
// A recorded list of rendering commands that cameras and lights run at their
// events: a flat little-endian command stream with the tables of objects it
// names (materials, textures, render textures, renderers and meshes to
// draw, property snapshots), shared by reference count. The recorder is
// outside the engine; the stream's encoding is fixed here and read by the
// executor (RenderingCommandBuffer::Execute).

#include <atomic>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"

class Material;
class RenderNodeQueue;
class RenderTexture;
class Shader;
class ShaderPropertySheet;
class SharedMaterialData;
class Texture;
struct GpuFence;
struct ShaderPassContext;

// Command ids of the stream; 43 and above are unknown.
enum RenderCommandType : uint32_t
{
    kRenderCommandDrawRenderer = 0,
    kRenderCommandDrawMesh,
    kRenderCommandDrawProcedural,
    kRenderCommandDrawProceduralIndirect,
    kRenderCommandDrawMeshInstanced,
    kRenderCommandDrawMeshInstancedIndirect,
    kRenderCommandSetComputeParam,
    kRenderCommandSetComputeTextureParam,
    kRenderCommandSetComputeBufferParam,
    kRenderCommandDispatchCompute,
    kRenderCommandCopyCounterValue,
    kRenderCommandSetRenderTarget,
    kRenderCommandSetRenderTargetMulti,
    kRenderCommandSetRandomWriteTarget,
    kRenderCommandSetRandomWriteTargetBuffer,
    kRenderCommandClearRandomWriteTargets,
    kRenderCommandSetViewport,
    kRenderCommandCopyTexture,
    kRenderCommandBlit,
    kRenderCommandClearRenderTarget,
    kRenderCommandGetTemporaryRT,
    kRenderCommandReleaseTemporaryRT,
    kRenderCommandSetGlobalFloat,
    kRenderCommandSetGlobalVector,
    kRenderCommandSetGlobalMatrix,
    kRenderCommandSetGlobalTexture,
    kRenderCommandSetGlobalBuffer,
    kRenderCommandSetGlobalFloatArray,
    kRenderCommandSetGlobalVectorArray,
    kRenderCommandSetGlobalMatrixArray,
    kRenderCommandSetShaderKeyword,
    kRenderCommandSetViewProjectionMatrices,
    kRenderCommandSetGlobalDepthBias,
    kRenderCommandSetShadowSamplingMode,
    kRenderCommandIssuePluginEvent,
    kRenderCommandMarkerA,
    kRenderCommandMarkerB,
    kRenderCommandFenceA,
    kRenderCommandFenceB,
    kRenderCommandGenerateMips,
    kRenderCommandIssuePluginEventAndData,
    kRenderCommandIssuePluginCustomBlit,
    kRenderCommandIssuePluginTextureUpdate,
    kRenderCommandCount
};

// How a command's argument record sits in the stream: its fixed size, for
// the variable ones the size of one element after a count (or byte count),
// whether it starts 8-aligned, and whether asynchronous-compute execution
// may run it.
struct RenderCommandLayout
{
    uint32_t recordSize;
    uint32_t elementSize; // 0 for fixed-size records
    uint32_t countOffset; // where the element count sits in the record
    bool align8;
    bool asyncCompute;
};
const RenderCommandLayout& GetRenderCommandLayout(uint32_t command);

// A temporary render texture taken under a property name.
struct TempRTPair
{
    int32_t nameID;
    RenderTexture* texture;
};

struct CommandBufferDrawTarget
{
    int32_t rendererInstanceID;
    int32_t meshInstanceID;
    uint32_t materialIndex;
    uint8_t flags; // bit 0: drawn instanced
};

// A property snapshot the stream names by index: a counted sheet.
typedef ShaderPropertySheet CommandBufferPropertySnapshot;

class RenderingCommandBuffer
{
public:
    enum { kBuiltinTextureSlots = 20, kStreamAlignment = 64 };

    explicit RenderingCommandBuffer(MemLabelId label);
    RenderingCommandBuffer(MemLabelId label, const RenderingCommandBuffer& source);
    ~RenderingCommandBuffer();
    RenderingCommandBuffer& operator=(const RenderingCommandBuffer&) = delete;

    // Shared ownership: a release that reaches zero destroys and frees.
    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }
    MemLabelId GetMemoryLabel() const { return m_Label; }

    void Clear();
    // After a camera has rendered: temporaries back to the pool, the
    // execution's material references and node indices dropped. The fences
    // stay until Clear, since the stream still names them.
    void ReleaseFrameResources();
    TempRTPair* FindTempRTPair(int32_t nameID);

    // Runs the stream (mode 3 graphics, other values asynchronous compute).
    // `tempRTs`, when given, is the caller's table; `targetOverride`
    // replaces built-in texture type 2.
    void Execute(ShaderPassContext& context, RenderNodeQueue& queue, bool keepState, dynamic_array<TempRTPair>* tempRTs,
                 int mode, RenderTexture* targetOverride);
    // Identifier types 1-19 are built-in textures; others the table entry
    // (name id -1) or a temporary render texture.
    bool ResolveTextureIdentifier(int32_t type, int32_t nameID, const char* context, Texture*& inOut);

    // ---- The recorded data (the recorder and tests fill it)
    dynamic_array<uint8_t>& GetStream() { return m_Stream; }
    const dynamic_array<uint8_t>& GetStream() const { return m_Stream; }
    dynamic_array<CommandBufferPropertySnapshot*>& GetPropertySnapshots() { return m_Snapshots; }
    dynamic_array<CommandBufferDrawTarget>& GetDrawTargets() { return m_DrawTargets; }
    dynamic_array<int32_t>& GetTextureIDs() { return m_TextureIDs; }
    dynamic_array<int32_t>& GetMaterialIDs() { return m_MaterialIDs; }
    dynamic_array<int32_t>& GetRenderTextureIDs() { return m_RenderTextureIDs; }
    dynamic_array<GpuFence*>& GetFences() { return m_Fences; }
    dynamic_array<TempRTPair>& GetOwnTempRTs() { return m_OwnTempRTs; }
    const dynamic_array<int32_t>& GetNodeIndices() const { return m_NodeIndices; }
    const dynamic_array<SharedMaterialData*>& GetExecutionMaterials() const { return m_ExecutionMaterials; }
    dynamic_array<TempRTPair>* GetActiveTempRTs() const { return m_ActiveTempRTs; }
    void SetName(const char* name) { m_Name = name; }
    const core::string& GetName() const { return m_Name; }
    uint8_t GetFlags() const { return m_Flags; }

private:
    friend struct CommandBufferExecution;
    void ReleaseExecutionMaterials();
    // Gives the temporaries of the own table back to the pool.
    void ReleaseOwnTemporaries();
    void ResolveTables();

    MemLabelId m_Label;
    std::atomic<int32_t> m_RefCount;
    dynamic_array<uint8_t> m_Stream;
    dynamic_array<CommandBufferPropertySnapshot*> m_Snapshots;
    dynamic_array<SharedMaterialData*> m_ExecutionMaterials;
    RenderTexture* m_BuiltinTextures[kBuiltinTextureSlots];
    dynamic_array<TempRTPair> m_OwnTempRTs;
    dynamic_array<TempRTPair>* m_ActiveTempRTs;
    dynamic_array<CommandBufferDrawTarget> m_DrawTargets;
    dynamic_array<int32_t> m_NodeIndices;
    dynamic_array<int32_t> m_TextureIDs;
    dynamic_array<Texture*> m_Textures;
    dynamic_array<int32_t> m_MaterialIDs;
    dynamic_array<Material*> m_Materials;
    dynamic_array<Shader*> m_Shaders;
    dynamic_array<int32_t> m_RenderTextureIDs;
    dynamic_array<RenderTexture*> m_RenderTextures;
    uint8_t m_Flags;
    core::string m_Name;
    dynamic_array<GpuFence*> m_Fences;
};

// Per event, the buffers a camera or light runs there, each with a mask.
class EventCommandBufferLists
{
public:
    explicit EventCommandBufferLists(int eventCount);
    // The copy takes over the listed buffers; the source's slots get fresh
    // copies of them (a light's data copied before a change).
    EventCommandBufferLists(EventCommandBufferLists& source);
    ~EventCommandBufferLists();
    EventCommandBufferLists& operator=(const EventCommandBufferLists&) = delete;

    // Takes a reference for the list.
    void Add(int event, RenderingCommandBuffer* buffer, uint32_t mask);
    // Drops every entry of the buffer at the event (its references).
    void Remove(int event, RenderingCommandBuffer* buffer);
    void ReleaseList(int event);
    void ReleaseAll();
    int GetTotalCount() const;
    void ReleaseFrameResourcesOfAll();
    int GetEventCount() const { return m_EventCount; }
    const dynamic_array<RenderingCommandBuffer*>& GetBuffers(int event) const { return m_Buffers[event]; }
    const dynamic_array<uint32_t>& GetMasks(int event) const { return m_Masks[event]; }

private:
    int m_EventCount;
    dynamic_array<RenderingCommandBuffer*>* m_Buffers;
    dynamic_array<uint32_t>* m_Masks;
};

// Runs, in order, every buffer of the event whose mask meets `mask`.
void ExecuteEventCommandBuffers(EventCommandBufferLists& lists, int event, uint32_t mask, ShaderPassContext& context,
                                RenderNodeQueue& queue);

// Serves cameras' and lights' per-event lists from this library (the camera
// and light code only hold them) and runs the lights' buffers. Runs when the runtime starts; calling it again is harmless.
void InstallCameraCommandBufferHooks();
