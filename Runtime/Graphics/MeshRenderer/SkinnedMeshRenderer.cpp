/*
 * Deforms a mesh into a vertex buffer owned by the renderer and draws that buffer in place of the
 * mesh's stream 0. Setters and mesh messages mark the renderer dirty in the shared
 * SkinnedMeshRendererManager, and a player loop callback asks that manager to skin the active
 * renderers. When a node is built, PrepareNode makes sure that mesh and skinned vertices are
 * ready, then FillNode packs them into a MeshRenderingData record that the draw functions read
 * back. Bones come either from an explicit list or from a binding to an animator, reached through
 * a table of hooks. The current and previous vertex buffers are exchanged once per frame for
 * motion vectors, so the transform update has to precede node filling.
 */
#include "Runtime/Graphics/MeshRenderer/SkinnedMeshRenderer.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererUpdateTable.h"
#include "Runtime/GfxDevice/GPUSkinningRequest.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/BlendShapes.h"
#include "Runtime/Graphics/MeshRenderer/BlendshapePropertyBinding.h"
#include "Runtime/Graphics/MeshRenderer/MeshRendererNodes.h"
#include "Runtime/Graphics/MeshRenderer/MeshRenderingData.h"
#include "Runtime/Graphics/MeshRenderer/Skinning.h"
#include "Runtime/Graphics/MeshRenderer/SkinnedMeshRendererManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/SkinMatrixBuffer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Word.h"

TypeRecord SkinnedMeshRenderer::s_TypeRecord;

namespace
{
// Index of the player loop callback that InitializeClass installs and CleanupClass takes out
// again.
enum { kSkinnedMeshPlayerLoopSlot = 88 };
const TransferMetaFlags kQualityFlags = static_cast<TransferMetaFlags>(1 << 23);
const uint32_t kNodeSkinnedMotionVectors = 1u << 9;

// The animator is reached only through this table. Each hook is tested for null before use, so
// without an animator system binding simply fails.
SkinnedMeshAnimatorHooks s_AnimatorHooks;

namespace skinned_mesh_renderer_local
{
// Moves the centre as a point and sums the absolute matrix entries per row to get the extent,
// which yields the axis-aligned box around the transformed one. Extent (1, 2, 3) turned 90 degrees
// about z becomes (2, 1, 3).
AABB TransformBounds(const AABB& local, const Matrix4x4f& m)
{
    const Vector3f c = m.MultiplyPoint3(local.GetCenter());
    const Vector3f e = local.GetExtent();
    Vector3f extent;
    for (int row = 0; row < 3; ++row)
        extent[row] = std::fabs(m.Get(row, 0)) * e.x + std::fabs(m.Get(row, 1)) * e.y + std::fabs(m.Get(row, 2)) * e.z;
    return AABB(c, extent);
}

// Only marks the renderer dirty; uploading the changed mesh is left to PrepareNode, which looks at
// the mesh's change flags.
void OnMeshChanged(void* receiver, int, MessageData&)
{
    SkinnedMeshRenderer* renderer = static_cast<SkinnedMeshRenderer*>(receiver);
    if (SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::Get())
        manager->MarkDirty(*renderer);
}

void OnMeshDelete(void* receiver, int, MessageData&)
{
    static_cast<SkinnedMeshRenderer*>(receiver)->OnMeshDeleted();
}
} // namespace skinned_mesh_renderer_local

// The user pointer is the renderer given to addDestroyCallback. Releasing the binding here drops
// the raw animator pointer before it can dangle.
void OnAnimatorDestroyed(void* user)
{
    static_cast<SkinnedMeshRenderer*>(user)->ReleaseAnimatorBinding();
}

void MarkManagerDirty(SkinnedMeshRenderer& renderer)
{
    // The manager exists only between InitializeClass and CleanupClass, hence the test.
    if (SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::Get())
        manager->MarkDirty(renderer);
}

// The draw range of a submesh: Quads and strips draw their converted
// triangles (the device draws neither).
bool SubMeshRange(const MeshRenderingData& data, int subMesh, DrawBuffersRange& range)
{
    // The caller must have checked sharedData for null. An index beyond the last submesh is
    // clamped to the last one.
    const dynamic_array<SubMesh>& subMeshes = data.sharedData->m_SubMeshes;
    if (subMeshes.empty())
        return false;
    const SubMesh& sub = subMeshes[static_cast<size_t>(std::clamp(subMesh, 0, static_cast<int>(subMeshes.size()) - 1))];
    range = DrawBuffersRange();
    range.topology = sub.topology;
    range.firstIndexByte = sub.firstByte;
    range.indexCount = sub.indexCount;
    range.baseVertex = sub.baseVertex;
    range.firstVertex = sub.firstVertex;
    range.vertexCount = sub.vertexCount;
    if (sub.topology == kMeshTopologyQuads || sub.topology == kMeshTopologyTriangleStrip)
    {
        range.topology = kMeshTopologyTriangles;
        range.firstIndexByte = sub.convertedFirstByte;
        range.indexCount = sub.convertedIndexCount;
    }
    return true;
}

void DrawSkinnedNode(const RenderNode& node, int32_t passState, uint32_t subMesh, bool extraStream)
{
    // passState has two meanings: -1 says the pass was not set and nothing may be drawn, any other
    // value is the mask of channels the shader reads. A null kindData comes from a page allocation
    // that failed in FillNode.
    if (passState == -1 || node.kindData == nullptr || !HasGfxDevice())
        return;
    const MeshRenderingData& data = *static_cast<const MeshRenderingData*>(node.kindData);
    MeshBuffers buffers;
    DrawBuffersRange range;
    // The order of the tests matters: SubMeshRange dereferences sharedData, so the null test has
    // to come first.
    if (data.sharedData == nullptr || !data.GetMeshBuffers(static_cast<uint32_t>(passState), buffers, false, extraStream) ||
        !SubMeshRange(data, static_cast<int>(subMesh), range))
        return;
    if (buffers.indexBuffer != nullptr && range.indexCount == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    // Matrix and property sheet are taken from the node, so the draw uses the state captured when
    // the node was filled and not the renderer's present one.
    device.SetWorldMatrixAndType(node.worldMatrix, static_cast<int>(node.transformType));
    if (node.propertySheet != nullptr)
        device.SetShaderPropertiesCopied(*node.propertySheet);
    device.DrawBuffers(buffers.indexBuffer, buffers.indexBuffer ? data.sharedData->m_IndexFormat : kIndexFormatNone,
                       buffers.streams, buffers.streamCount, &range, 1, buffers.declaration, static_cast<uint32_t>(passState));
}
} // namespace

void SetSkinnedMeshAnimatorHooks(const SkinnedMeshAnimatorHooks& hooks)
{
    // The table is copied. An existing binding is released through whatever table is current at
    // that time, not the one it was made with.
    s_AnimatorHooks = hooks;
}

const SkinnedMeshAnimatorHooks& GetSkinnedMeshAnimatorHooks()
{
    return s_AnimatorHooks;
}

void DrawSkinnedMeshRenderNode(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t passState, uint32_t subMesh)
{
    if (static_cast<int>(nodeIndex) < queue.GetTotalNodeCount())
        DrawSkinnedNode(queue.GetNode(static_cast<int>(nodeIndex)), passState, subMesh, false);
}

void DrawSkinnedMeshRenderNodeCustom(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t passState, uint32_t subMesh,
                                     bool withExtraStream)
{
    if (static_cast<int>(nodeIndex) < queue.GetTotalNodeCount())
        DrawSkinnedNode(queue.GetNode(static_cast<int>(nodeIndex)), passState, subMesh, withExtraStream);
}

// ---- Lifetime

SkinnedMeshRenderer::SkinnedMeshRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(kRendererSkinnedMesh, label, mode), m_PendingWriteHandle(0), m_CachedMesh(nullptr), m_Bones(kMemDynamicArray),
      m_BoneToSkeleton(kMemDynamicArray), m_RootSkeletonIndex(0), m_BoundAnimator(nullptr), m_BlendShapeChannelCount(0),
      m_BlendShapeWeights(label), m_AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), m_Quality(0), m_UpdateWhenOffscreen(false),
      m_SkinnedMotionVectors(true), m_DirtyAABB(true), m_SkinBeforeDraw(false), m_SkinnedVertexBuffer(nullptr),
      m_PreviousSkinnedVertexBuffer(nullptr), m_GPUSkinPoseBuffer(nullptr), m_ComputeSkinState(nullptr), m_ManagerSlot(-1), m_LastHistoryFrame(-1)
{
    // Set once, before UpdateCachedMesh first links this entry to a mesh.
    m_MeshUser.owner = this;
}

SkinnedMeshRenderer::~SkinnedMeshRenderer()
{
    // Jobs behind this fence work with the renderer's bone data, so they have to finish before the
    // members are freed.
    if (!m_BoneMatrixFence.IsEmpty())
        SyncJobFence(m_BoneMatrixFence);
    m_MeshUser.Unlink();
}

void SkinnedMeshRenderer::CleanupBeforeDestroy()
{
    // The order is deliberate: first no more mesh messages, then no pending skin write, then no
    // animator binding, and only after that are the buffers those could touch deleted.
    m_MeshUser.Unlink();
    Skinning::FinishPendingSkinWrite(*this);
    ReleaseAnimatorBinding();
    if (HasGfxDevice())
    {
        GfxDevice& device = GetGfxDevice();
        if (m_GPUSkinPoseBuffer != nullptr)
            device.DeleteGPUSkinPoseBuffer(m_GPUSkinPoseBuffer);
        if (m_ComputeSkinState != nullptr)
            m_ComputeSkinState->Release(device);
        // A write job of an earlier frame may still map either buffer.
        for (GfxBuffer* buffer : {m_SkinnedVertexBuffer, m_PreviousSkinnedVertexBuffer})
            if (buffer != nullptr)
            {
                device.EndGeometryJobsWritingTo(buffer);
                device.DeleteBuffer(buffer);
            }
    }
    m_GPUSkinPoseBuffer = nullptr;
    // The object itself is owned by the renderer and is deleted even without a device; only its
    // device resources need the Release above.
    if (m_ComputeSkinState != nullptr)
        VELMO_DELETE(m_ComputeSkinState, kMemGfxDevice);
    m_ComputeSkinState = nullptr;
    m_SkinnedVertexBuffer = m_PreviousSkinnedVertexBuffer = nullptr;
    m_CachedMesh = nullptr;
    Super::CleanupBeforeDestroy();
}

void SkinnedMeshRenderer::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    // Both skinning helpers are created only if absent, so waking the renderer again keeps the
    // existing ones. CanUseGPUSkinning later needs at least one of them.
    if (m_GPUSkinPoseBuffer == nullptr && HasGfxDevice())
        m_GPUSkinPoseBuffer = GetGfxDevice().CreateGPUSkinPoseBuffer();
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (m_ComputeSkinState == nullptr && HasGfxDevice() && caps != nullptr && (caps->featureFlags & kGfxFeatureCompute))
        m_ComputeSkinState = VELMO_NEW(SkinMatrixBuffer, kMemGfxDevice);
    Super::AwakeAfterLoad(mode);
    // The cached mesh is brought up to date first, so that the manager meets the renderer with its
    // current mesh.
    UpdateCachedMesh();
    if (SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::Get())
        manager->OnRendererAwake(*this);
    // Vertices from before the load are no valid history. With a null previous buffer,
    // GetMeshBuffers adds no extra stream.
    if (m_PreviousSkinnedVertexBuffer != nullptr && HasGfxDevice())
    {
        GetGfxDevice().DeleteBuffer(m_PreviousSkinnedVertexBuffer);
        m_PreviousSkinnedVertexBuffer = nullptr;
    }
}

void SkinnedMeshRenderer::Reset()
{
    Super::Reset();
    MarkManagerDirty(*this);
    m_Quality = 0;
    m_UpdateWhenOffscreen = false;
    m_SkinnedMotionVectors = true;
    m_AABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

void SkinnedMeshRenderer::Deactivate(int deactivateOperation)
{
    Super::Deactivate(deactivateOperation);
    // An inactive renderer keeps no animator binding; BindToAnimator has to establish it anew.
    ReleaseAnimatorBinding();
}

void SkinnedMeshRenderer::BecameVisible()
{
    Super::BecameVisible();
    // The vertices may be older than the current pose, so this makes PrepareNode skin again even
    // though a buffer exists.
    m_SkinBeforeDraw = true;
    // In these cases the bounds depend on bones or a root bone and not just on the renderer's own
    // transform, so the scene node is refreshed.
    if (m_UpdateWhenOffscreen || HasRootBoneReference())
        RefreshSceneNode();
    if (SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::Get())
        manager->SetVisible(*this, true);
}

void SkinnedMeshRenderer::BecameInvisible()
{
    Super::BecameInvisible();
    if (SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::Get())
        manager->SetVisible(*this, false);
}

void SkinnedMeshRenderer::OnAddedToScene()
{
    if (SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::Get())
        manager->AddRenderer(*this);
}

void SkinnedMeshRenderer::OnRemovedFromScene()
{
    if (SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::Get())
        manager->RemoveRenderer(*this);
}

void SkinnedMeshRenderer::OnMeshDeleted()
{
    // The cached pointer is raw and must be forgotten here. With a channel count of zero, all
    // blend shape weights read as 0 although the stored values remain.
    MarkManagerDirty(*this);
    m_MeshUser.Unlink();
    m_CachedMesh = nullptr;
    m_BlendShapeChannelCount = 0;
}

// ---- Component members

void SkinnedMeshRenderer::SetMesh(Mesh* mesh)
{
    MarkManagerDirty(*this);
    m_Mesh = PPtr<Mesh>(mesh ? mesh->GetInstanceID() : 0);
    // This also releases the animator binding, even when the same mesh is set again.
    UpdateCachedMesh();
}

Mesh* SkinnedMeshRenderer::GetMesh() const
{
    return m_Mesh.Dereference();
}

void SkinnedMeshRenderer::SetBones(const dynamic_array<PPtr<Transform>>& bones)
{
    MarkManagerDirty(*this);
    m_Bones.assign(bones.begin(), bones.end());
    // An explicit bone list replaces the animator binding. An empty list leaves an existing
    // binding in place.
    if (!m_Bones.empty())
        ReleaseAnimatorBinding();
}

void SkinnedMeshRenderer::SetRootBone(Transform* bone)
{
    // Null is stored as instance ID 0, for which GetRootBoneTransform falls back to the rendering
    // transform.
    m_RootBone = PPtr<Transform>(bone ? bone->GetInstanceID() : 0);
    if (SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::Get())
        manager->OnRootBoneChanged(*this);
}

Transform* SkinnedMeshRenderer::GetRootBone() const
{
    return m_RootBone.Dereference();
}

void SkinnedMeshRenderer::SetUpdateWhenOffscreen(bool value)
{
    // The manager is called while the field still holds the old value, so whatever it reads from
    // the renderer is the state before the change.
    if (SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::Get())
        manager->SetUpdateWhenOffscreen(*this, value);
    m_UpdateWhenOffscreen = value;
}

void SkinnedMeshRenderer::SetSkinnedMotionVectors(bool value)
{
    // Once motion vectors are off, UpdateMatrixHistory stops exchanging the buffers and the
    // previous one would go stale, so it is deleted. Switching them on needs no work here, because
    // the next exchange starts the history.
    if (value != m_SkinnedMotionVectors && !value && m_PreviousSkinnedVertexBuffer != nullptr && HasGfxDevice())
    {
        GetGfxDevice().DeleteBuffer(m_PreviousSkinnedVertexBuffer);
        m_PreviousSkinnedVertexBuffer = nullptr;
    }
    m_SkinnedMotionVectors = value;
}

float SkinnedMeshRenderer::GetBlendShapeWeight(uint32_t index) const
{
    // The weight array may be shorter than the mesh's channel list, or longer after a change of
    // mesh. Indices outside either one read as 0.
    const uint32_t limit = std::min<uint32_t>(static_cast<uint32_t>(m_BlendShapeWeights.size()), m_BlendShapeChannelCount);
    return index < limit ? m_BlendShapeWeights[index] : 0.0f;
}

void SkinnedMeshRenderer::SetBlendShapeWeight(int32_t index, float value)
{
    // The cast turns a negative index into a huge one, so a single comparison rejects both ends:
    // -1 becomes 4294967295.
    const uint32_t at = static_cast<uint32_t>(index);
    if (at >= m_BlendShapeChannelCount)
    {
        LogMessage(FormatString("Array index (%d) is out of bounds (size=%d)", index, static_cast<int>(m_BlendShapeChannelCount)).c_str(), 0,
                   "", 1585, kLogModeError, GetInstanceID(), 0, nullptr);
        return;
    }
    // The array grows to the full channel count on the first write past its end. With 5 channels
    // and 2 stored weights, setting index 3 resizes it to 5, zeroes entries 2 to 4 and then writes
    // entry 3.
    if (at >= m_BlendShapeWeights.size())
    {
        const size_t old = m_BlendShapeWeights.size();
        m_BlendShapeWeights.resize_uninitialized(m_BlendShapeChannelCount);
        for (size_t i = old; i < m_BlendShapeWeights.size(); ++i)
            m_BlendShapeWeights[i] = 0.0f;
    }
    m_BlendShapeWeights[at] = value;
}

// ---- Mesh and animator

void SkinnedMeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = m_Mesh.Dereference();
    // Only a different mesh moves the user link. The old link is removed before the new one is
    // made, since one entry serves a single mesh at a time.
    if (mesh != m_CachedMesh)
    {
        m_CachedMesh = mesh;
        RefreshSceneNode();
        if (m_MeshUser.IsLinked())
            m_MeshUser.Unlink();
        if (mesh != nullptr)
            mesh->AddObjectUser(m_MeshUser);
    }
    // Recounted even for an unchanged mesh, whose blend shapes may have been edited. The binding
    // goes too, because its bone map follows the mesh's bone name hashes.
    m_BlendShapeChannelCount = m_CachedMesh ? static_cast<uint32_t>(m_CachedMesh->GetBlendShapeData().channels.size()) : 0;
    ReleaseAnimatorBinding();
}

void SkinnedMeshRenderer::ReleaseAnimatorBinding()
{
    // Makes the call free of effect for an unbound renderer, so callers need not check first.
    if (m_BoundAnimator == nullptr)
        return;
    if (s_AnimatorHooks.removeDestroyCallback != nullptr)
        s_AnimatorHooks.removeDestroyCallback(m_BoundAnimator, &OnAnimatorDestroyed, this);
    // Jobs may still read the bone map, so they are waited for before it is freed.
    if (!m_BoneMatrixFence.IsEmpty())
        SyncJobFence(m_BoneMatrixFence);
    m_BoneToSkeleton.clear_dealloc();
    m_BoundAnimator = nullptr;
    MarkManagerDirty(*this);
}

bool SkinnedMeshRenderer::BindToAnimator()
{
    // Starts from an unbound state, so every failure below leaves the renderer without an
    // animator.
    ReleaseAnimatorBinding();
    if (m_CachedMesh == nullptr)
        return false;
    const dynamic_array<uint32_t>& hashes = m_CachedMesh->GetBoneNameHashes();
    // Each bone needs both a name hash and a bind pose; with unequal counts the bone map could not
    // be matched to the matrices.
    if (hashes.size() != m_CachedMesh->GetBindPose().size())
    {
        ErrorStringWithInstanceID("Bones do not match bindpose.", m_CachedMesh->GetInstanceID());
        return false;
    }
    const SkinnedMeshAnimatorHooks& hooks = s_AnimatorHooks;
    if (hooks.findAnimatorInParents == nullptr || hooks.mapBonesToSkeleton == nullptr || GetGameObjectPtr() == nullptr)
        return false;
    Object* animator = hooks.findAnimatorInParents(GetGameObject());
    if (animator == nullptr)
        return false;
    // ReleaseAnimatorBinding returns early for an unbound renderer without waiting, so the fence
    // is checked again before the bone map is rewritten.
    if (!m_BoneMatrixFence.IsEmpty())
        SyncJobFence(m_BoneMatrixFence);
    // Index 0 stands when the animator sits on the renderer's own transform; otherwise the root is
    // looked up by hash.
    uint16_t rootIndex = 0;
    Transform* animatorTransform = hooks.getAnimatorTransform ? hooks.getAnimatorTransform(animator) : nullptr;
    Transform* own = GetGameObject().QueryComponent<Transform>();
    if (animatorTransform != own)
    {
        uint32_t hash = m_CachedMesh->GetRootBoneNameHash();
        if (hash == 0)
        {
            // The path of this transform below the animator's, hashed.
            core::string path;
            // Builds the path from the leaf upwards by putting each parent in front. For Hips
            // below Body below the animator it goes from "Hips" to "Body/Hips"; the animator's own
            // name is left out.
            for (Transform* t = own; t != nullptr && t != animatorTransform; t = t->GetParent())
                path = path.empty() ? core::string(t->GetName()) : core::string(t->GetName()) + "/" + path;
            hash = BlendShapeNameHash(path.c_str());
        }
        if (hash == 0 || !hooks.mapBonesToSkeleton(animator, &hash, 1, &rootIndex))
            return false;
    }
    m_RootSkeletonIndex = rootIndex;
    m_BoneToSkeleton.resize_uninitialized(hashes.size());
    // The map has one skeleton index per bone hash, in the same order. A failed lookup discards it
    // whole, so no partly filled map survives.
    if (!hooks.mapBonesToSkeleton(animator, hashes.data(), static_cast<int>(hashes.size()), m_BoneToSkeleton.data()))
    {
        m_BoneToSkeleton.clear_dealloc();
        return false;
    }
    // The pointer is set only after the mapping succeeded, which makes a non-null m_BoundAnimator
    // the sign of a usable map. The callback clears it when the animator dies.
    m_BoundAnimator = animator;
    if (hooks.addDestroyCallback != nullptr)
        hooks.addDestroyCallback(animator, &OnAnimatorDestroyed, this);
    MarkManagerDirty(*this);
    return !m_BoneToSkeleton.empty();
}

int SkinnedMeshRenderer::GetBindposeCount() const
{
    return m_CachedMesh ? static_cast<int>(m_CachedMesh->GetBindPose().size()) : 0;
}

Transform* SkinnedMeshRenderer::GetRootBoneTransform() const
{
    // An unset bone, one that no longer exists and an object that is not a Transform all end in
    // the fallback below.
    Object* root = m_RootBone.GetInstanceID() != 0 ? Object::IDToPointer(m_RootBone.GetInstanceID()) : nullptr;
    if (root != nullptr && root->Is<Transform>())
        return static_cast<Transform*>(root);
    return GetRenderingTransform();
}

int SkinnedMeshRenderer::GetBonesPerVertex() const
{
    // A quality of 0 means "follow the quality settings", with 4 bones when there are none.
    if (m_Quality != 0)
        return m_Quality;
    QualitySettings* quality = GetQualitySettingsPtr();
    return quality ? quality->GetCurrent().blendWeights : 4;
}

bool SkinnedMeshRenderer::CanUseGPUSkinning() const
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr || !settings->gpuSkinning || caps == nullptr)
        return false;
    // Either route will do, but each needs both its device object and the matching capability.
    return (m_GPUSkinPoseBuffer != nullptr && caps->hasGPUSkinningTF != 0) ||
           (m_ComputeSkinState != nullptr && caps->hasComputeSkinning != 0);
}

bool SkinnedMeshRenderer::GetBoneMatricesInSpace(const Matrix4x4f& matrix, Matrix4x4f* out, int count)
{
    if (!SkinnedMeshRendererManager::GetBoneWorldMatrices(*this, out, count))
        return false;
    // The matrix is applied after the bone's world matrix, so passing a world-to-local matrix
    // yields bones in that local space. The array is rewritten in place.
    for (int i = 0; i < count; ++i)
        out[i] = matrix * out[i];
    return true;
}

// ---- Bounds and matrices

bool SkinnedMeshRenderer::CalculateBoneBounds(const Matrix4x4f* matrices, int count, const Vector3f& emptyCenter, AABB& out)
{
    if (m_CachedMesh == nullptr)
        return false;
    // Every bone index the mesh uses must have a matrix: with 20 matrices, a highest index of 19
    // passes and 20 fails. The value -1 is accepted as well.
    const int maxBone = m_CachedMesh->GetMaxBoneIndex();
    if (maxBone < -1 || maxBone >= count)
        return false;
    const dynamic_array<MeshBoneBox>& boxes = m_CachedMesh->GetBoneBounds();
    if (static_cast<int>(boxes.size()) < count)
        return false;
    // Starting from an inverted infinite box lets the first real bone box set both corners. Empty
    // boxes are skipped so that they cannot disturb the result.
    Vector3f minimum(INFINITY, INFINITY, INFINITY), maximum(-INFINITY, -INFINITY, -INFINITY);
    bool any = false;
    for (int i = 0; i < count; ++i)
    {
        const MeshBoneBox& box = boxes[static_cast<size_t>(i)];
        if (box.IsEmpty())
            continue;
        const AABB moved = skinned_mesh_renderer_local::TransformBounds(AABB((box.minimum + box.maximum) * 0.5f, (box.maximum - box.minimum) * 0.5f), matrices[i]);
        minimum = Min(minimum, moved.GetCenter() - moved.GetExtent());
        maximum = Max(maximum, moved.GetCenter() + moved.GetExtent());
        any = true;
    }
    // The empty box in centre and extent would be NaNs, which culling and
    // depth sorting cannot compare.
    out = any ? AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f) : AABB(emptyCenter, Vector3f(0, 0, 0));
    return true;
}

bool SkinnedMeshRenderer::CalculateRootLocalBounds(AABB& out)
{
    const int count = GetBindposeCount();
    Transform* root = GetRootBoneTransform();
    if (count <= 0 || root == nullptr)
        return false;
    // The bones are brought into the root's space before boxing, so the result stays usable while
    // the root moves.
    dynamic_array<Matrix4x4f> matrices(kMemTempAlloc);
    matrices.resize_uninitialized(static_cast<size_t>(count));
    return GetBoneMatricesInSpace(root->GetWorldToLocalMatrix(), matrices.data(), count) &&
           CalculateBoneBounds(matrices.data(), count, Vector3f(0, 0, 0), out);
}

void SkinnedMeshRenderer::ComputeTransformInfo(int32_t frameIndex)
{
    // Without a root in a transform hierarchy, the identity defaults below stay in effect.
    Transform* root = GetRootBoneTransform();
    Vector3f position(0, 0, 0);
    Quaternionf rotation(0, 0, 0, 1);
    Matrix4x4f full(Matrix4x4f::kIdentity);
    int rootType = 0;
    if (root != nullptr && root->GetHierarchy() != nullptr)
    {
        root->GetPositionAndRotation(position, rotation);
        root->GetLocalToWorldMatrixInto(full);
        rootType = root->GetTransformType();
    }
    // A missing mesh counts as skinned, so it takes the path without scale.
    const bool skinned = m_CachedMesh == nullptr || !m_CachedMesh->GetSkin().empty();
    Matrix4x4f scaleFree;
    scaleFree.SetTR(position, rotation);
    // Skinned meshes are drawn with position and rotation only; the full matrix, scale included,
    // is kept for meshes without skin weights whose root has a nonzero type.
    const bool useFull = !skinned && rootType != 0;
    const Matrix4x4f world = useFull ? full : scaleFree;
    // With the scale-free matrix only bit 4 of the root type is carried over. A root type of 5
    // becomes 4, and then 6 if the bones per vertex are not exactly 1.
    uint32_t type = useFull ? static_cast<uint32_t>(rootType) : static_cast<uint32_t>(rootType & 4);
    if (GetBonesPerVertex() != 1)
        type |= 2;

    Matrix4x4f inverseScaleFree;
    inverseScaleFree.SetTRInverse(position, rotation);
    // Here the box is recomputed from the current bone pose on each call. If matrices or bone
    // boxes are not available, control falls through to the stored bounds.
    if (m_UpdateWhenOffscreen && skinned)
    {
        const int count = GetBindposeCount();
        dynamic_array<Matrix4x4f> matrices(kMemTempAlloc);
        // At least one element is allocated, which keeps the array non-empty when the mesh has no
        // bind poses.
        matrices.resize_uninitialized(static_cast<size_t>(std::max(count, 1)));
        AABB worldBox;
        if (count > 0 && SkinnedMeshRendererManager::GetBoneWorldMatrices(*this, matrices.data(), count) &&
            CalculateBoneBounds(matrices.data(), count, position, worldBox))
        {
            const AABB localBox = skinned_mesh_renderer_local::TransformBounds(worldBox, inverseScaleFree);
            SetTransformInfo(frameIndex, world, worldBox, localBox, type);
            SetWorldAABB(worldBox);
            return;
        }
    }
    // The stored box is computed once and then kept. On failure the flag stays set, so the next
    // call tries again, and an empty box at the origin serves meanwhile.
    if (m_DirtyAABB)
    {
        AABB box;
        bool ok = false;
        if (!skinned && m_CachedMesh != nullptr)
        {
            box = m_CachedMesh->GetLocalAABB();
            ok = true;
        }
        else
            ok = CalculateRootLocalBounds(box);
        if (ok)
        {
            m_AABB = box;
            m_DirtyAABB = false;
            if (SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::Get())
                manager->StoreLocalBounds(*this, m_AABB);
        }
        else
            m_AABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    }
    AABB local = m_AABB;
    AABB worldBounds;
    if (rootType == 0)
        worldBounds = skinned_mesh_renderer_local::TransformBounds(local, scaleFree);
    else
    {
        worldBounds = skinned_mesh_renderer_local::TransformBounds(local, full);
        // The stored box is relative to the scaled root, but the node's matrix has no scale, so
        // the difference goes into the local box. Under a uniform scale of 2, an extent of (1, 1,
        // 1) becomes (2, 2, 2).
        if (!useFull)
            local = skinned_mesh_renderer_local::TransformBounds(m_AABB, inverseScaleFree * full);
    }
    SetTransformInfo(frameIndex, world, worldBounds, local, type);
    SetWorldAABB(worldBounds);
}

void SkinnedMeshRenderer::UpdateMatrixHistory(int32_t frameIndex)
{
    // Runs once per frame. With A current and B previous, the first call makes B current and A
    // previous; a second exchange in the same frame would undo that. If there was no previous
    // buffer, the current one becomes null and PrepareNode has to skin again.
    if (m_LastHistoryFrame == frameIndex)
        return;
    // SetTransformInfo keeps the previous world matrix; the skinned
    // vertices of the last frame follow it.
    if (m_SkinnedMotionVectors)
        std::swap(m_SkinnedVertexBuffer, m_PreviousSkinnedVertexBuffer);
    m_LastHistoryFrame = frameIndex;
}

void SkinnedMeshRenderer::EnsureSkinnedVertexBuffer(bool gpu)
{
    if (m_CachedMesh == nullptr || !HasGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    const VertexData& vd = m_CachedMesh->GetVertexData();
    GfxBufferDesc desc;
    // Only stream 0 is skinned, so the buffer takes its stride: 1000 vertices of 40 bytes need
    // 40000 bytes.
    desc.stride = vd.GetStream(0).stride;
    desc.size = static_cast<uint64_t>(vd.GetVertexCount()) * desc.stride;
    desc.target = kGfxBufferTargetVertex;
    const GraphicsCaps* caps = GetGraphicsCaps();
    const bool compute = caps != nullptr && caps->hasComputeSkinning != 0;
    if (gpu && !compute)
        desc.usage = 3;
    else if (gpu)
    {
        // Compute skinning writes it as a raw buffer, the draw reads it as
        // vertices.
        desc.usage = kGfxBufferUsageStatic;
        desc.target = kGfxBufferTargetVertex | kGfxBufferTargetRaw;
    }
    else
        desc.usage = kGfxBufferUsageDynamic;
    if (m_SkinnedVertexBuffer != nullptr)
    {
        const GfxBufferDesc& have = m_SkinnedVertexBuffer->GetDesc();
        // Target and usage are compared as well as size, so changing between CPU and GPU skinning
        // rebuilds the buffer.
        if (have.size == desc.size && have.stride == desc.stride && have.target == desc.target && have.usage == desc.usage)
            return;
        // A write still under way targets the old buffer and must end before that is deleted.
        Skinning::FinishPendingSkinWrite(*this);
        device.DeleteBuffer(m_SkinnedVertexBuffer);
        m_SkinnedVertexBuffer = nullptr;
    }
    // The ID is requested only after the reuse test, so a buffer that is kept does not use up a
    // new one.
    if (desc.target & kGfxBufferTargetRaw)
        desc.computeID = static_cast<uint32_t>(device.CreateComputeBufferID().m_ID);
    // A mesh without vertices gets no buffer, and PrepareNode then reports failure.
    if (desc.size != 0)
        m_SkinnedVertexBuffer = device.CreateBuffer(desc, nullptr);
}

// ---- Nodes

bool SkinnedMeshRenderer::PrepareNode()
{
    if (m_CachedMesh == nullptr)
        return false;
    // Pending mesh edits are uploaded first, so that skinning and the node's record work from
    // current device buffers.
    if (m_CachedMesh->GetChangeFlags() & (kMeshVerticesChanged | kMeshIndicesChanged))
        m_CachedMesh->CreateMesh();
    // Skins on the spot if the renderer has just become visible or has no vertices yet; otherwise
    // the existing result is used.
    if ((m_SkinBeforeDraw || m_SkinnedVertexBuffer == nullptr) && !Skinning::SkinNow(*this))
        return false;
    // The draw reads this buffer, so a write job still filling it has to be completed here.
    Skinning::FinishPendingSkinWrite(*this);
    return m_SkinnedVertexBuffer != nullptr;
}

void SkinnedMeshRenderer::FillNode(RenderNode& node, LinearPageBuffer& buffer)
{
    // The record lives in the queue's page memory. If the allocation fails, kindData stays null
    // and the draw functions skip the node.
    MeshRenderingData* data = static_cast<MeshRenderingData*>(buffer.Append(sizeof(MeshRenderingData)));
    node.kindData = data;
    // The skinned buffer takes the place of stream 0, and last frame's vertices become the
    // optional extra stream. The mesh references taken here are given back through the node's
    // cleanup function.
    if (data != nullptr)
        data->Init(*m_CachedMesh, nullptr, GetInstanceID(), m_SkinnedVertexBuffer, m_PreviousSkinnedVertexBuffer);
    node.kindValue = m_CachedMesh->GetMeshID();
    node.drawSingle = &DrawSkinnedMeshRenderNode;
    node.drawCustom = &DrawSkinnedMeshRenderNodeCustom;
    node.drawMultiple = nullptr;
    node.cleanup = &CleanupMeshRenderNode;
    node.batchFlags = 0;
    // The flag is ORed in, so FillRenderNodeBase has to run on the node before this function.
    if (m_SkinnedMotionVectors)
        node.rendererFlags |= kNodeSkinnedMotionVectors;
}

int32_t SkinnedMeshRenderer::FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args)
{
    // PrepareNode is tested last, so no skinning work is spent on an invalid slot.
    if (args.nodeIndex < 0 || args.nodeIndex >= queue.GetTotalNodeCount() || args.pageBuffer == nullptr || !PrepareNode())
        return -1;
    RenderNode& node = queue.GetNode(args.nodeIndex);
    FillRenderNodeBase(*this, node, args.lodFade);
    if (args.fillProbes)
        FillRenderNodeProbes(*this, node);
    FillRenderNodeMaterials(*this, *args.pageBuffer, node);
    FillNode(node, *args.pageBuffer);
    return args.nodeIndex;
}

int32_t SkinnedMeshRenderer::AddAsRenderNode(RenderNodeQueue& queue, LinearPageBuffer& buffer)
{
    // The transform update first: it may exchange the skinned buffers.
    Renderer::UpdateTransformInfo();
    if (!PrepareNode())
        return -1;
    dynamic_array<RenderNode>& nodes = queue.GetNodeArray();
    const int32_t index = static_cast<int32_t>(nodes.size());
    // The new element is raw memory, which the three fill functions below have to initialise.
    // Since the array may move when it grows, the reference is taken only afterwards.
    nodes.resize_uninitialized(nodes.size() + 1);
    RenderNode& node = nodes[static_cast<size_t>(index)];
    FillRenderNodeBase(*this, node, 0.0f);
    FillRenderNodeMaterials(*this, buffer, node);
    FillNode(node, buffer);
    // The node array and the counts are kept separately; without this the draw's range check would
    // not see the new node.
    queue.SetCounts(queue.GetNodeCount() + 1, queue.GetExtraNodeCount());
    return index;
}

int SkinnedMeshRenderer::DrawDirect(GfxDevice& device, ShaderPassContext& context)
{
    // A temporary queue with a single node lets the direct draw share the code of the normal node
    // path.
    RenderNodeQueue queue(kMemTempAlloc);
    LinearPageBuffer buffer(queue.GetPageAllocator());
    const int32_t index = AddAsRenderNode(queue, buffer);
    if (index < 0)
        return 0;
    int draws = 0;
    for (int slot = 0; slot < GetMaterialCount(); ++slot)
    {
        Material* material = PPtr<Material>(GetMaterial(slot)).Dereference();
        if (material == nullptr)
            continue;
        // Pass 0 returns the channels its shader needs, or -1 if it could not be set; that slot is
        // then skipped and not counted.
        const int32_t channels = material->SetPass(0, context, 0);
        if (channels == -1)
            continue;
        DrawSkinnedMeshRenderNode(queue, static_cast<uint32_t>(index), channels, static_cast<uint32_t>(GetSubsetIndex(slot)));
        ++draws;
    }
    (void)device;
    // Has to come after the last draw, because the node's record and its mesh references belong to
    // the queue.
    queue.Cleanup();
    return draws;
}

// ---- Stored form

template<class TransferFunction>
void SkinnedMeshRenderer::Transfer(TransferFunction& transfer)
{
    // The sequence of fields and alignments is the stored layout, so inserting, removing or moving
    // one changes how existing data is read.
    transfer.SetVersion(2);
    Super::Transfer(transfer);
    transfer.Transfer(m_Quality, "m_Quality", kQualityFlags);
    TRANSFER(m_UpdateWhenOffscreen);
    TRANSFER(m_SkinnedMotionVectors);
    // The two bools before this take a byte each; aligning puts the mesh reference on its boundary
    // again.
    transfer.Align();
    TRANSFER(m_Mesh);
    transfer.Transfer(m_Bones, "m_Bones", kHideInEditorMask);
    transfer.Align();
    TRANSFER(m_BlendShapeWeights);
    transfer.Align();
    TRANSFER(m_RootBone);
    TRANSFER(m_AABB);
    transfer.Transfer(m_DirtyAABB, "m_DirtyAABB", kHideInEditorMask);
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(SkinnedMeshRenderer);

void SkinnedMeshRenderer::UpdateAllSkinnedMeshes()
{
    SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::Get();
    // Nothing is skinned while rendering is disabled or no device exists.
    if (manager == nullptr || !PlayerLoopIsRenderingEnabled() || !HasGfxDevice())
        return;
    manager->SkinActiveRenderers(nullptr);
}

void SkinnedMeshRenderer::InitializeClass()
{
    // The manager is created before the hooks, messages and loop callback that lead to it are
    // installed.
    SkinnedMeshRendererManager::Create();
    SetGPUSkinningRecordReader(&Skinning::ReadRecordForGPU);
    SetGPUSkinningRecordRelease(&Skinning::ReleaseRecordForGPU);
    MessageHandler& messages = GetMessageHandler();
    messages.SetMessageCallback(TypeOf<SkinnedMeshRenderer>(), kDidModifyMesh, &skinned_mesh_renderer_local::OnMeshChanged, nullptr);
    messages.SetMessageCallback(TypeOf<SkinnedMeshRenderer>(), kDidModifyMeshDelete, &skinned_mesh_renderer_local::OnMeshDelete,
                                TypeOf<Mesh>());
    GetPlayerLoopCallbacks().slots[kSkinnedMeshPlayerLoopSlot] = &SkinnedMeshRenderer::UpdateAllSkinnedMeshes;
    RegisterBlendshapePropertyBinding();
}

void SkinnedMeshRenderer::CleanupClass()
{
    PlayerLoopCallbacks& table = GetPlayerLoopCallbacks();
    // Each entry is cleared only if it still points to this class, so a replacement installed by
    // other code survives. The manager is destroyed after its callers are gone.
    if (table.slots[kSkinnedMeshPlayerLoopSlot] == &SkinnedMeshRenderer::UpdateAllSkinnedMeshes)
        table.slots[kSkinnedMeshPlayerLoopSlot] = nullptr;
    if (GetGPUSkinningRecordReader() == &Skinning::ReadRecordForGPU)
        SetGPUSkinningRecordReader(nullptr);
    if (GetGPUSkinningRecordRelease() == &Skinning::ReleaseRecordForGPU)
        SetGPUSkinningRecordRelease(nullptr);
    SkinnedMeshRendererManager::Destroy();
    CleanupBlendshapePropertyBinding();
}

void SkinnedMeshRenderer::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<SkinnedMeshRenderer>("SkinnedMeshRenderer", "", 137, kTypeIsSealed);
    desc.initCallback = &SkinnedMeshRenderer::InitializeClass;
    desc.cleanupCallback = &SkinnedMeshRenderer::CleanupClass;
    GetTypeRegistry().RegisterType(desc);
    // Data stored under the field name m_LodMesh is read into m_Mesh.
    TypeTreeReader::RegisterRenamedField("SkinnedMeshRenderer", "m_LodMesh", "m_Mesh");
    TypeTreeReader::RegisterRenamedField("SkinnedMeshRenderer", "m_Animation", "m_DisableAnimationWhenOffscreen");
}
