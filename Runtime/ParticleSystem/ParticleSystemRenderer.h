#pragma once
// The renderer component that draws the particle system on its game
// object: its stored drawing settings (render mode, sorting, size limits,
// stretching, normals, alignment, pivot, vertex streams, up to four meshes,
// sprite-mask interaction), the cache of the meshes it draws, the vertex
// format built from its stream list, and what the geometry preparation of
// the last camera left for the draw (its frame state). Material slot 0
// holds the particle material, slot 1 the trail material.

#include <cstdint>

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/ParticleRenderingTypes.h"

class MeshVertexFormat;
class ParticleArrays;
class ParticleModuleSet;
class ParticleSystem;
struct TransformAccess;

// The camera values the geometry setup reads.
struct ParticleCameraData
{
    Matrix4x4f worldToCamera = Matrix4x4f(Matrix4x4f::kIdentity);
    bool orthographic = false;
    float projectionValue = 1.0f; // the projection's vertical focal factor
    float sizeScale = 2.0f;       // the view's smaller extent per unit depth (orthographic: in units)
    Vector3f velocity = Vector3f(0, 0, 0);
};

class ParticleSystemRenderer : public Renderer
{
    DECLARE_OBJECT_CLASS(ParticleSystemRenderer, Renderer)
    DECLARE_OBJECT_SERIALIZE()
public:
    ParticleSystemRenderer(MemLabelId label, ObjectCreationMode mode);
    ~ParticleSystemRenderer() override;

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void ResetFromSiblings() override;
    void BecameVisible() override;
    void BecameInvisible() override;
    // The renderer's node: the base fill, then its frame state and draw
    // callbacks.
    int32_t FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args) override;

    // Settings.
    int GetRenderMode() const { return m_RenderMode; }
    void SetRenderMode(int mode);
    int GetSortMode() const { return m_SortMode; }
    void SetSortMode(int mode) { m_SortMode = static_cast<uint16_t>(mode); }
    float GetMinParticleSize() const { return m_MinParticleSize; }
    float GetMaxParticleSize() const { return m_MaxParticleSize; }
    void SetMinParticleSize(float v) { m_MinParticleSize = v; }
    void SetMaxParticleSize(float v) { m_MaxParticleSize = v; }
    float GetCameraVelocityScale() const { return m_CameraVelocityScale; }
    void SetCameraVelocityScale(float v) { m_CameraVelocityScale = v; }
    float GetVelocityScale() const { return m_VelocityScale; }
    void SetVelocityScale(float v) { m_VelocityScale = v; }
    float GetLengthScale() const { return m_LengthScale; }
    void SetLengthScale(float v) { m_LengthScale = v; }
    float GetSortingFudge() const { return m_SortingFudge; }
    void SetSortingFudge(float v) { m_SortingFudge = v; }
    float GetNormalDirection() const { return m_NormalDirection; }
    void SetNormalDirection(float v) { m_NormalDirection = v; }
    int GetRenderAlignment() const { return m_RenderAlignment; }
    void SetRenderAlignment(int v) { m_RenderAlignment = v; }
    const Vector3f& GetPivot() const { return m_Pivot; }
    void SetPivot(const Vector3f& v) { m_Pivot = v; }
    bool GetUseCustomVertexStreams() const { return m_UseCustomVertexStreams; }
    void SetUseCustomVertexStreams(bool on);
    int GetMaskInteraction() const { return m_MaskInteraction; }
    void SetMaskInteraction(int mask);
    // The configured list without its end marker (at most 45 entries kept).
    int GetVertexStreams(uint8_t* out, int capacity) const;
    void SetVertexStreams(const uint8_t* streams, int count);
    const uint8_t* GetConfiguredStreams() const { return m_ConfiguredStreams; }
    const uint8_t* GetActiveStreams() const { return m_ActiveStreams; }
    int32_t GetMeshID(int slot) const { return slot >= 0 && slot < 4 ? m_MeshIDs[slot] : 0; }
    void SetMeshID(int slot, int32_t meshID);
    Mesh* GetCachedMesh(int i) const { return i >= 0 && i < 4 ? m_CachedMeshes[i] : nullptr; }
    const dynamic_array<uint32_t>& GetConvertedIndices(int i) const { return m_ConvertedIndices[i]; }
    float GetLargestMeshRadius() const { return m_LargestMeshRadius; }

    // Vertex format: rebuilt when the active-list hash is 0.
    void UpdateVertexFormat();
    uint32_t GetActiveListHash() const { return m_ActiveListHash; }
    uint16_t GetVertexStride() const { return m_VertexStride; }
    uint16_t GetPackedByteCount() const { return m_PackedByteCount; }
    uint16_t GetUVStreamCount() const { return m_UVStreamCount; }
    bool GetWantsNoiseSum() const { return m_WantsNoiseSum; }
    bool GetWantsNoiseImpulse() const { return m_WantsNoiseImpulse; }
    const MeshVertexFormat* GetVertexFormat() const { return m_FrameState.vertexFormat; }
    uint32_t GetTrailLightingWord() const { return m_TrailLightingWord; }
    void SetTrailLightingWord(uint32_t word) { m_TrailLightingWord = word; }

    void RefreshMeshCache();
    void UpdateMaskInteractionProperty();
    void OnMeshDeleted(const Mesh* mesh);
    // Marks the transform changed for the renderer bounds when in the scene.
    void RequestBoundsUpdate();

    ParticleRenderFrameState& GetFrameState() { return m_FrameState; }
    const ParticleRenderFrameState& GetFrameState() const { return m_FrameState; }
    void CopySnapshot(ParticleRendererSnapshot& out) const;

    // The geometry setup (main thread).
    void FillGeometryParams(ParticleSystem& system, const ParticleCameraData& camera, ParticleGeometryParams& params,
                            ParticleRendererSnapshot& snapshot);
    // Inside the job: the camera velocity in camera space, the draw order,
    // the colours and sheet values, the plane axes, flags and normals.
    static void PrepareGeometryJob(const ParticleModuleSet& modules, ParticleGeometryScratch& scratch, const ParticleArrays& ps,
                                   ParticleGeometryParams& params, const ParticleRendererSnapshot& snapshot);
    // False when 32-bit indices are needed without device support (the
    // references taken are then in the draw info, for the caller to drop).
    bool SetupMeshDraw(ParticleMeshDrawInfo& info, ParticleSystem& system);

    // The world and local bounds from the system's bounds, and the motion
    // history (the renderer update table's job for renderer type 8).
    void UpdateTransformInfo(const TransformAccess& access, int32_t frameIndex);

    static void InitializeClass();
    static void CleanupClass();
    // The particle lights of the visible systems for one light type of a
    // culling pass (the engine's extra-lights callback).
    static void GatherLights(void* cullingData);

private:
    template<class TransferFunction> void TransferStreams(TransferFunction& transfer);
    template<class TransferFunction> void TransferMeshes(TransferFunction& transfer);
    template<class TransferFunction> void UpgradeStoredForms(TransferFunction& transfer);
    void SetDefaults();
    void UnlinkMeshes();

    uint16_t m_RenderMode;
    uint16_t m_SortMode;
    float m_MinParticleSize;
    float m_MaxParticleSize;
    float m_CameraVelocityScale;
    float m_VelocityScale;
    float m_LengthScale;
    float m_SortingFudge;
    float m_NormalDirection;
    int32_t m_RenderAlignment;
    Vector3f m_Pivot;
    bool m_UseCustomVertexStreams;
    bool m_WantsNoiseSum;
    bool m_WantsNoiseImpulse;
    uint32_t m_ActiveListHash;
    uint32_t m_TrailLightingWord;
    uint8_t m_ConfiguredStreams[kParticleStreamListBytes];
    uint8_t m_ActiveStreams[kParticleStreamListBytes];
    uint16_t m_VertexStride;
    uint16_t m_PackedByteCount;
    uint16_t m_UVStreamCount;
    float m_LargestMeshRadius;
    Mesh* m_CachedMeshes[4];
    MeshUserLink m_MeshLinks[4];
    const Mesh* m_LinkedMeshes[4]; // the mesh each link is in the user list of
    dynamic_array<uint32_t> m_ConvertedIndices[4];
    int32_t m_MeshIDs[4];
    ParticleRenderFrameState m_FrameState;
    int32_t m_MaskInteraction;
};

// The renderer-type-8 callback of the renderer bounds system.
void UpdateParticleRendererTransforms(void* userData, int, const TransformAccess* entries, const uint64_t*, int count);

void RegisterParticleSystemRendererClass();

// GatherLights in the engine's extra-lights list: joined once, by the first
// update of a system with the lights module; left when the manager goes.
void RegisterParticleLightsCallback();
void UnregisterParticleLightsCallback();
