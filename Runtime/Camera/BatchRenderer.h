#pragma once
// The drawing back end that every render loop shares. A loop applies a pass
// for an object, then adds the object; consecutive objects that share the
// node callbacks, both batch words and the pass state form a run, which the
// nodes' multi-draw callback draws (merging by dynamic batching where the
// kind can). An object that cannot be merged is drawn alone through its
// single-draw callback.

#include <cstdint>

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Shaders/DynamicPropertySheet.h"

class GfxDevice;
class Shader;
class ShaderPass;
class SharedMaterialData;
class SubProgram;
struct BuiltinShaderParamValues;
struct GrabPassTextures;
struct InstancingBatchState;
struct ShaderPassContext;

class BatchRenderer
{
public:
    BatchRenderer(void* instancingScratch, const RenderNodeQueue& queue, bool dynamicBatching, bool instancingWanted);
    ~BatchRenderer();
    BatchRenderer(const BatchRenderer&) = delete;
    BatchRenderer& operator=(const BatchRenderer&) = delete;

    // Applies a pass for the objects added next; answers the pass state
    // (-1 = unusable).
    int32_t ApplyShaderPass(ShaderPassContext& context, const SharedMaterialData& material, Shader* shader, ShaderPass& pass,
                            int passIndex, int32_t nodeBatchFlags, bool multiPass, GrabPassTextures* grabMap);
    void Add(const BatchRendererEntry& entry);
    // Draws the pending run; the reason only labels why the run ended.
    void Flush(int reason);
    void RenderBatch(const BatchRendererEntry* entries, int count, int32_t passState);
    void RenderSingle(ShaderPassContext& context, const SharedMaterialData& material, Shader* shader, ShaderPass& pass,
                      int passIndex, GrabPassTextures* grabMap, uint32_t nodeIndex, uint32_t subMesh, bool useCustom);
    // 0 when the node can join the current run, else a reason code.
    int BreaksBatch(const RenderNode& node, int32_t nodeBatchFlags);
    static void SetFlipSign(GfxDevice& device, bool mirrored);

    DynamicPropertySheet& GetPerObjectProperties() { return m_Properties; }
    void MarkPropertiesPending() { m_PendingProperties = 1; }
    int32_t GetPassState() const { return m_PassState; }
    int GetPendingCount() const { return static_cast<int>(m_Entries.size()); }
    // The instancing buffer state of the current pass; null when it is off.
    const InstancingBatchState* GetInstancing() const { return m_InstancingOn ? m_Instancing : nullptr; }
    // Direct mode: the instanced pass takes each instance's LOD fade from its
    // node, so a new fade value needs no end of the run.
    bool IsLODFadeDirect() const;

    // Counters for the frame statistics.
    struct Stats
    {
        int draws = 0;      // single and multi-draw callback calls
        int setPasses = 0;  // passes applied
        int mergedRuns = 0; // runs of more than one object
    };
    const Stats& GetStats() const { return m_Stats; }

private:
    void PushPendingProperties();
    void UpdateInstancing(bool on, const SharedMaterialData& material, SubProgram* const* programs, int32_t state);

    BuiltinShaderParamValues* m_Builtins;
    GfxDevice* m_Device;
    DynamicPropertySheet m_Properties;
    uint8_t m_PendingProperties;
    dynamic_array<BatchRendererEntry> m_Entries;
    uint8_t m_DynamicBatching;
    uint8_t m_InstancingAllowed;
    void* m_InstancingScratch;
    const RenderNodeQueue* m_Queue;
    RenderNodeDrawSingle m_DrawSingle;
    RenderNodeDrawMultiple m_DrawMultiple;
    int32_t m_BatchFlags;
    uint32_t m_BatchWord;
    int32_t m_PassState;
    uint8_t m_PassFlags;
    uint32_t m_PropertyHash;
    uint32_t m_InstancingHash;
    InstancingBatchState* m_Instancing; // made for the first instanced pass
    uint8_t m_InstancingOn;
    uint8_t m_StateFlags;
    Stats m_Stats;
};

// Break reasons of the run (the loops' own codes go beside them).
enum BatchBreakReason
{
    kBreakNone = 0,
    kBreakInstancingFlags = 1,
    kBreakMaterial = 3,
    kBreakPass = 4,
    kBreakMirroring = 5,
    kBreakShadowReceiving = 6,
    kBreakPropertyHash = 12,
    kBreakInstancingProperties = 13,
    kBreakLightmaps = 14,
    kBreakEndOfList = 15
};
