#pragma once
// Draws a mesh deformed by bones and blend-shape weights. The bones are the
// transforms of m_Bones or, with an empty list, the skeleton of an animator
// in the parents (reached through SkinnedMeshAnimatorHooks, which the
// animation module installs). Skinning writes the renderer's own vertex
// buffer, which replaces the mesh's first stream when drawing.

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Jobs/JobTypes.h"

class GfxBuffer;
class GfxDevice;
class GPUSkinPoseBuffer;
class RenderNodeQueue;
class Transform;
struct BoneMatrixJobData;
struct LinearPageBuffer;
struct ShaderPassContext;
struct SkinMatrixBuffer;

// What the skinned renderer needs of an animator; every entry may be null
// while no animation module is there (the animator path is then not taken).
struct SkinnedMeshAnimatorHooks
{
    // The first animator on the game object or its nearest parent.
    Object* (*findAnimatorInParents)(GameObject& gameObject) = nullptr;
    Transform* (*getAnimatorTransform)(Object* animator) = nullptr;
    // Skeleton indices of bone-name hashes; false when they cannot be mapped.
    bool (*mapBonesToSkeleton)(Object* animator, const uint32_t* hashes, int count, uint16_t* out) = nullptr;
    // The animator's pose fence, which a bone-matrix job then replaces.
    JobFence* (*getPoseFence)(Object* animator) = nullptr;
    // Fills data.output from the animator's pose (a job over BoneMatrixJobData).
    JobFunc boneMatrixJob = nullptr;
    // Called with `user` when the animator is destroyed.
    void (*addDestroyCallback)(Object* animator, void (*callback)(void* user), void* user) = nullptr;
    void (*removeDestroyCallback)(Object* animator, void (*callback)(void* user), void* user) = nullptr;
};
void SetSkinnedMeshAnimatorHooks(const SkinnedMeshAnimatorHooks& hooks);
const SkinnedMeshAnimatorHooks& GetSkinnedMeshAnimatorHooks();

enum SkinQuality
{
    kSkinQualityAuto = 0,
    kSkinQualityBone1 = 1,
    kSkinQualityBone2 = 2,
    kSkinQualityBone4 = 4
};

class SkinnedMeshRenderer : public Renderer
{
    DECLARE_OBJECT_CLASS(SkinnedMeshRenderer, Renderer)
    DECLARE_OBJECT_SERIALIZE()
public:
    SkinnedMeshRenderer(MemLabelId label, ObjectCreationMode mode);
    ~SkinnedMeshRenderer() override;

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void Deactivate(int deactivateOperation) override;
    void BecameVisible() override;
    void BecameInvisible() override;
    void OnAddedToScene() override;
    void OnRemovedFromScene() override;
    int32_t FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args) override;

    // ---- Component members
    void SetMesh(Mesh* mesh);
    Mesh* GetMesh() const;
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    void SetBones(const dynamic_array<PPtr<Transform>>& bones);
    const dynamic_array<PPtr<Transform>>& GetBones() const { return m_Bones; }
    void SetRootBone(Transform* bone);
    Transform* GetRootBone() const;
    bool HasRootBoneReference() const { return m_RootBone.GetInstanceID() != 0; }
    int GetQuality() const { return m_Quality; }
    void SetQuality(int quality) { m_Quality = quality; }
    bool GetUpdateWhenOffscreen() const { return m_UpdateWhenOffscreen; }
    void SetUpdateWhenOffscreen(bool value);
    bool GetSkinnedMotionVectors() const { return m_SkinnedMotionVectors; }
    void SetSkinnedMotionVectors(bool value);
    float GetBlendShapeWeight(uint32_t index) const;
    void SetBlendShapeWeight(int32_t index, float value);
    const dynamic_array<float>& GetBlendShapeWeights() const { return m_BlendShapeWeights; }
    uint32_t GetBlendShapeChannelCount() const { return m_BlendShapeChannelCount; }
    const AABB& GetStoredAABB() const { return m_AABB; }
    bool IsAABBDirty() const { return m_DirtyAABB; }

    // ---- What the manager and the skinning use
    void UpdateCachedMesh();
    // Binds the bones onto the animator's skeleton; true when bound.
    bool BindToAnimator();
    void ReleaseAnimatorBinding();
    Object* GetBoundAnimator() const { return m_BoundAnimator; }
    const dynamic_array<uint16_t>& GetBoneToSkeletonMap() const { return m_BoneToSkeleton; }
    uint16_t GetRootSkeletonIndex() const { return m_RootSkeletonIndex; }
    int GetBindposeCount() const;
    Transform* GetRootBoneTransform() const;
    int GetBonesPerVertex() const;
    bool CanUseGPUSkinning() const;
    bool GetBoneMatricesInSpace(const Matrix4x4f& matrix, Matrix4x4f* out, int count);
    // The transform job's work: world matrix, bounds and transform type.
    void ComputeTransformInfo(int32_t frameIndex);
    bool CalculateRootLocalBounds(AABB& out);
    // With no bone box to move (no vertex weighs a bone) the bounds are the
    // point `emptyCenter` of the matrices' space.
    bool CalculateBoneBounds(const Matrix4x4f* matrices, int count, const Vector3f& emptyCenter, AABB& out);
    void EnsureSkinnedVertexBuffer(bool gpu);
    void UpdateMatrixHistory(int32_t frameIndex);

    GfxBuffer* GetSkinnedVertexBuffer() const { return m_SkinnedVertexBuffer; }
    GfxBuffer* GetPreviousSkinnedVertexBuffer() const { return m_PreviousSkinnedVertexBuffer; }
    GPUSkinPoseBuffer* GetGPUSkinPoseBuffer() const { return m_GPUSkinPoseBuffer; }
    // The bone matrices compute skinning reads; null on devices without
    // compute shaders.
    SkinMatrixBuffer* GetComputeSkinState() const { return m_ComputeSkinState; }
    JobFence& GetBoneMatrixFence() { return m_BoneMatrixFence; }
    uint32_t& PendingWriteHandle() { return m_PendingWriteHandle; }
    void SetSkinBeforeDraw(bool value) { m_SkinBeforeDraw = value; }
    bool GetSkinBeforeDraw() const { return m_SkinBeforeDraw; }
    int32_t GetManagerSlot() const { return m_ManagerSlot; }
    void SetManagerSlot(int32_t slot) { m_ManagerSlot = slot; }

    // Appends one node for the renderer (skinning it first when needed);
    // its index, or -1 without a mesh or when skinning fails.
    int32_t AddAsRenderNode(RenderNodeQueue& queue, LinearPageBuffer& buffer);
    // Draws every material's submesh with its first pass outside the
    // render loops; the number of draws.
    int DrawDirect(GfxDevice& device, ShaderPassContext& context);

    // The player-loop step: skins the active renderers once a frame.
    static void UpdateAllSkinnedMeshes();
    static void InitializeClass();
    static void CleanupClass();
    void OnMeshDeleted();

private:
    void FillNode(RenderNode& node, LinearPageBuffer& buffer);
    bool PrepareNode();

    JobFence m_BoneMatrixFence;
    uint32_t m_PendingWriteHandle;
    PPtr<Mesh> m_Mesh;
    Mesh* m_CachedMesh;
    dynamic_array<PPtr<Transform>> m_Bones;
    PPtr<Transform> m_RootBone;
    dynamic_array<uint16_t> m_BoneToSkeleton;
    uint16_t m_RootSkeletonIndex;
    Object* m_BoundAnimator;
    uint32_t m_BlendShapeChannelCount;
    dynamic_array<float> m_BlendShapeWeights;
    AABB m_AABB;
    int32_t m_Quality;
    bool m_UpdateWhenOffscreen;
    bool m_SkinnedMotionVectors;
    bool m_DirtyAABB;
    bool m_SkinBeforeDraw;
    GfxBuffer* m_SkinnedVertexBuffer;
    GfxBuffer* m_PreviousSkinnedVertexBuffer;
    GPUSkinPoseBuffer* m_GPUSkinPoseBuffer;
    SkinMatrixBuffer* m_ComputeSkinState;
    MeshUserLink m_MeshUser;
    int32_t m_ManagerSlot;
    int32_t m_LastHistoryFrame;
};

// Draws the node's skinned vertices (passState: the applied pass's channels).
void DrawSkinnedMeshRenderNode(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t passState, uint32_t subMesh);
void DrawSkinnedMeshRenderNodeCustom(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t passState, uint32_t subMesh,
                                     bool withExtraStream);
