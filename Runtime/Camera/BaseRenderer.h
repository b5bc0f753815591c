#pragma once
// The render-side half of everything that draws: matrices, bounds, sorting,
// lightmap, probe and shadow settings, behind the operations through which
// the renderer scene, culling and the render loops read a renderer without
// knowing its kind.

#include <cstdint>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/SerializeUtility.h"

class ShaderPropertySheet;
class RenderNodeQueue;
struct RenderNode;
struct RenderNodeExtractionJob;
struct LinearPageBuffer;

// Renderer kinds; values 0 to 10 are components, above 10 other renderers.
enum RendererType
{
    kRendererUnknown = 0,
    kRendererMesh = 1,
    kRendererSkinnedMesh = 2,
    kRendererSprite = 3,
    kRendererTrail = 6,
    kRendererLine = 7,
    kRendererParticleSystem = 8,
    kRendererSpriteMask = 10,
    kRendererIntermediate = 11
};
constexpr int kRendererTypeCount = 12;

struct StaticBatchInfo
{
    uint16_t firstSubMesh = 0;
    uint16_t subMeshCount = 0;
    DECLARE_SERIALIZE_NO_PPTR(StaticBatchInfo)
};

template<class TransferFunction>
void StaticBatchInfo::Transfer(TransferFunction& transfer)
{
    TRANSFER(firstSubMesh);
    TRANSFER(subMeshCount);
}

// The sorting key of a layer value and an order (both signed 16-bit):
// layer first, then order, ascending.
uint32_t MakeSortingKey(int16_t layerValue, int16_t order);

// The 24 bits of renderer flags.
struct RendererFlagBits
{
    enum : uint32_t
    {
        kTypeMask = 0x3Fu,
        kCastShadowsShift = 6,
        kCastShadowsMask = 0x3u << 6,
        kReceiveShadows = 1u << 8,
        kMotionVectorsShift = 10,
        kMotionVectorsMask = 0x3u << 10,
        kVisible = 1u << 12,
        kKeepProbeSample = 1u << 13,
        kReflectionProbeShift = 14,
        kReflectionProbeMask = 0x3u << 14,
        kLightProbeShift = 16,
        kLightProbeMask = 0x3u << 16,
        kDynamicOccludee = 1u << 18
    };
};

// The block of render data a render node copies as it is.
struct RendererRenderData
{
    Matrix4x4f worldMatrix = Matrix4x4f(Matrix4x4f::kIdentity);
    Matrix4x4f previousWorldMatrix = Matrix4x4f(Matrix4x4f::kIdentity);
    AABB worldBounds;
    AABB localBounds;
    uint32_t transformType = 0;
    StaticBatchInfo staticBatchInfo;
    uint32_t sortingKey = 0x80008000u;
    uint32_t sortingGroup = 0xFFFFF000u;
    ShaderPropertySheet* propertySheet = nullptr;
    Vector4f lightmapST = Vector4f(1, 1, 0, 0);
    Vector4f realtimeLightmapST = Vector4f(1, 1, 0, 0);
    uint16_t lightmapIndex = 0xFFFF;
    uint16_t realtimeLightmapIndex = 0xFFFF;
    int32_t lightProbeTetrahedronHint = -1;
    uint32_t flags = 0;
};

// What the main-thread fill of one node is handed.
struct RenderNodeFillArgs
{
    float lodFade;
    int32_t nodeIndex;
    LinearPageBuffer* pageBuffer;
    bool fillProbes;
};

class BaseRenderer
{
public:
    explicit BaseRenderer(RendererType type);
    virtual ~BaseRenderer();

    // Fills the node at args.nodeIndex (base, probes when asked, materials,
    // no callbacks); answers the index written, or -1 for none.
    virtual int32_t FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args);
    // Hands this one renderer to the engine callback list of its type, as
    // culling hands the visible ones: with the current camera's culling
    // parameters and view, or an identity view without a current camera.
    virtual void InvokeRendererTypeCallbacks();
    virtual void BecameVisible() { m_Data.flags |= RendererFlagBits::kVisible; }
    virtual void BecameInvisible() { m_Data.flags &= ~RendererFlagBits::kVisible; }
    virtual int GetLayer() const = 0;
    virtual int GetMaterialCount() const = 0;
    virtual int32_t GetMaterial(int slot) const = 0;
    virtual int GetSubsetIndex(int slot) const { return slot; }
    virtual int32_t GetStaticBatchMeshID() const { return 0; }
    // The LOD levels of its group the renderer belongs to (bit n = level n).
    virtual uint8_t GetLODMask() const { return 0; }
    // The component's instance id for renderer components, else 0.
    virtual int32_t GetRendererInstanceID() const { return 0; }
    void StorePreviousWorldMatrix() { m_Data.previousWorldMatrix = m_Data.worldMatrix; }
    // Index 0xfffff: in no sorting group. A renderer sorted at more than one
    // place (a sprite mask's two ends) has one sorting entry for each; the
    // others answer for their single entry whatever the index.
    static constexpr uint32_t kSortingGroupIndexNone = 0xFFFFFu;
    virtual int GetSortingGroupCount() const { return 1; }
    virtual uint32_t GetSortingGroupIndex(int entry = 0) const { return m_Data.sortingGroup >> 12; }
    virtual void SetSortingGroupIndex(uint32_t index, int entry = 0)
    {
        m_Data.sortingGroup = (index << 12) | (m_Data.sortingGroup & 0xFFFu);
    }
    virtual uint32_t GetSortingGroupOrder(int entry = 0) const { return m_Data.sortingGroup & 0xFFFu; }
    virtual void SetSortingGroupOrder(uint32_t order, int entry = 0)
    {
        m_Data.sortingGroup = (m_Data.sortingGroup & ~0xFFFu) | (order & 0xFFFu);
    }
    // Key in the low half, group word in the high half.
    virtual uint64_t GetSortingData(int entry = 0) const
    {
        return m_Data.sortingKey | static_cast<uint64_t>(m_Data.sortingGroup) << 32;
    }
    virtual void SetSortingData(uint64_t value, int entry = 0)
    {
        m_Data.sortingKey = static_cast<uint32_t>(value);
        m_Data.sortingGroup = static_cast<uint32_t>(value >> 32);
    }

    RendererType GetRendererType() const { return static_cast<RendererType>(m_Data.flags & RendererFlagBits::kTypeMask); }
    int GetCastShadows() const { return (m_Data.flags & RendererFlagBits::kCastShadowsMask) >> RendererFlagBits::kCastShadowsShift; }
    bool GetReceiveShadows() const { return (m_Data.flags & RendererFlagBits::kReceiveShadows) != 0; }
    int GetLightProbeUsage() const { return static_cast<int>((m_Data.flags & RendererFlagBits::kLightProbeMask) >> RendererFlagBits::kLightProbeShift); }
    int32_t GetLightProbeVolumeOverride() const { return m_LightProbeVolumeOverride; }
    int32_t GetProbeAnchor() const { return m_ProbeAnchor; }
    void SetLightProbeUsage(int usage)
    {
        m_Data.flags = (m_Data.flags & ~RendererFlagBits::kLightProbeMask) |
                       ((static_cast<uint32_t>(usage) & 3u) << RendererFlagBits::kLightProbeShift);
    }
    bool IsVisibleFlagSet() const { return (m_Data.flags & RendererFlagBits::kVisible) != 0; }
    // 0 camera motion only, 1 the object's own motion, 2 no motion.
    int GetMotionVectorsMode() const
    {
        return static_cast<int>((m_Data.flags & RendererFlagBits::kMotionVectorsMask) >> RendererFlagBits::kMotionVectorsShift);
    }
    void SetMotionVectorsMode(int mode)
    {
        m_Data.flags = (m_Data.flags & ~RendererFlagBits::kMotionVectorsMask) |
                       ((static_cast<uint32_t>(mode) << RendererFlagBits::kMotionVectorsShift) & RendererFlagBits::kMotionVectorsMask);
    }
    uint32_t GetSortingKey() const { return m_Data.sortingKey; }
    const RendererRenderData& GetRenderData() const { return m_Data; }
    // Baked and real-time lightmap indices (0xFFFE and up: none) and their
    // scale-offsets in the lightmap.
    uint16_t GetLightmapIndex() const { return m_Data.lightmapIndex; }
    uint16_t GetRealtimeLightmapIndex() const { return m_Data.realtimeLightmapIndex; }
    void SetLightmapIndex(uint16_t index) { m_Data.lightmapIndex = index; }
    void SetRealtimeLightmapIndex(uint16_t index) { m_Data.realtimeLightmapIndex = index; }
    void SetLightmapST(const Vector4f& st) { m_Data.lightmapST = st; }
    void SetRealtimeLightmapST(const Vector4f& st) { m_Data.realtimeLightmapST = st; }
    int32_t GetTransformUpdateFrame() const { return m_TransformUpdateFrame; }
    const AABB& GetWorldBoundsField() const { return m_Data.worldBounds; }
    // What a transform update writes: the matrix (moving the old one into
    // the previous matrix when the frame differs; both on the first
    // update) and the bounds.
    void SetTransformInfo(int32_t frame, const Matrix4x4f& world, const AABB& worldBounds, const AABB& localBounds,
                          uint32_t transformType);

    // The pieces of a node fill that every renderer kind shares.
    // Clears the node's bookkeeping, copies the render data block and takes
    // a reference to the property sheet.
    static void FillRenderNodeBase(const BaseRenderer& renderer, RenderNode& node, float lodFade);
    // Reflection probes, proxy volume and light-probe sample; updates the
    // renderer's tetrahedron hint.
    static void FillRenderNodeProbes(BaseRenderer& renderer, RenderNode& node);
    // Material list in the page buffer, loading materials as needed (main
    // thread). An empty or unresolved slot gets the default material and -1.
    static void FillRenderNodeMaterials(const BaseRenderer& renderer, LinearPageBuffer& buffer, RenderNode& node);
    // The job-thread form: only loaded materials whose shared data is ready;
    // false (and no references kept) when the renderer must go to the main
    // thread.
    static bool TryFillRenderNodeMaterials(const BaseRenderer& renderer, RenderNodeExtractionJob& job, RenderNode& node);
    // For kinds that never sample probes.
    static void ClearProbeUsage(RenderNode& node);

protected:
    int32_t m_TransformUpdateFrame;
    RendererRenderData m_Data;
    int32_t m_LightProbeVolumeOverride;
    int32_t m_ProbeAnchor;
};
