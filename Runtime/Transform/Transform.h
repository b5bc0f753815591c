#pragma once
// `Transform`: the component that places a game object. Each transform keeps
// its father and its ordered child list as pointers; its numbers live in the
// node {block, index} of its root's `TransformHierarchy`. The serialized
// copies of the local position, rotation and scale are the truth only while
// the transform has no block (between loading and waking).

#include <cstdint>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformScene.h"

class Matrix3x3f;
class Matrix4x4f;
class MessageIdentifier;
struct MessageData;

namespace UI { class RectTransform; }

// Messages of the transform module.
extern MessageIdentifier kBeforeTransformParentChanged;
extern MessageIdentifier kTransformParentChanged;
extern MessageIdentifier kTransformChildrenChanged;
extern MessageIdentifier kRectTransformRemoved;
extern MessageIdentifier kRectTransformDimensionsChange;

// Options of Transform::SetParent.
enum SetParentOption
{
    kWorldPositionStays = 1 << 0,
    kLocalPositionStays = 1 << 1
};

class Transform : public Velmo::Component
{
    DECLARE_OBJECT_CLASS(Transform, Velmo::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    typedef dynamic_array<DirectPPtr<Transform> > TransformComList;

    Transform(MemLabelId label, ObjectCreationMode mode);
    ~Transform() override;

    // Object operations.
    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    virtual void ResetLayoutDefaults() {}

    // Hierarchy storage.
    TransformAccess GetTransformAccess() const { return TransformAccess{ m_Hierarchy, m_Index }; }
    TransformHierarchy* GetHierarchy() const { return m_Hierarchy; }
    void RebuildHierarchyFromRoot();
    void EnsureHierarchy();
    void DissolveHierarchy();
    void SetHierarchyCapacity(uint32_t capacity);
    // Grows the block when it lacks free nodes for extraNodes more; false
    // when it still lacks them (no block, or the block could not grow).
    bool ReserveHierarchyNodes(int extraNodes);
    int GetLastDescendantIndex() const;
    int CountSubtree() const;
    int GetDepth() const;
    Transform& GetRoot();
    bool IsChildOf(const Transform& other) const;
    size_t FindChild(const Transform* child) const;
    RuntimeScene* GetScene();
    void SyncSerializedTRS();
    void UpdateRectTransformInterest();
    void QueueHierarchyChanges();

    // Tree as pointers.
    Transform* GetParent() const { return m_Father; }
    size_t GetChildrenCount() const { return m_Children.size(); }
    // Null outside 0 … count − 1.
    Transform* GetChild(int index) const
    {
        return index >= 0 && static_cast<size_t>(index) < m_Children.size() ? m_Children[static_cast<size_t>(index)].Get() : nullptr;
    }
    const TransformComList& GetChildren() const { return m_Children; }

    // Local values.
    Vector3f GetLocalPosition() const;
    Quaternionf GetLocalRotation() const;
    Vector3f GetLocalScale() const;
    // World values.
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    void GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const;
    Vector3f GetLossyScale() const;
    void GetWorldScale(Matrix3x3f& out) const;
    Matrix4x4f GetLocalToWorldMatrix() const;
    void GetLocalToWorldMatrixInto(Matrix4x4f& out) const;
    Matrix4x4f GetWorldToLocalMatrix() const;
    Matrix4x4f GetLocalToWorldMatrixNoScale() const;
    Matrix4x4f GetWorldToLocalMatrixNoScale() const;
    int GetTransformType() const;

    // Conversions.
    Vector3f TransformPoint(const Vector3f& point) const;
    void TransformPoints(Vector3f* points, int count) const;
    // See TransformHierarchy::TransformUnrotatedRect; false without a hierarchy.
    bool TransformUnrotatedRect(float (&xs)[2], float (&ys)[2]) const;
    Vector3f InverseTransformPoint(const Vector3f& point) const;
    Vector3f TransformDirection(const Vector3f& direction) const;
    Vector3f InverseTransformDirection(const Vector3f& direction) const;
    Vector3f InverseTransformVector(const Vector3f& vector) const;

    // Setters (change detection is exact; nothing changed marks nothing).
    void SetLocalPosition(const Vector3f& position);
    void SetLocalRotation(const Quaternionf& rotation);
    void SetLocalScale(const Vector3f& scale);
    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    void SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation);
    void SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    void SetPositionWithoutQueue(const Vector3f& position);
    void SetRotationWithoutQueue(const Quaternionf& rotation);
    // Inline: the animation write-back calls it for every bound position.
    void SetLocalPositionWithoutQueue(const Vector3f& position, uint64_t extraMask)
    {
        if (StoreLocalPosition(position))
            TransformHierarchy::MarkSubtree(*m_Hierarchy, m_Index, m_Hierarchy->positionInterest | extraMask);
    }
    void SetLocalRotationWithoutQueue(const Quaternionf& rotation, uint64_t extraMask);
    void SetLocalScaleWithoutQueue(const Vector3f& scale, uint64_t extraMask);
    bool RotateAround(const Vector3f& worldAxis, float radians);

    bool GetHasChanged() const;

    // Re-parenting and sibling order.
    bool SetParent(Transform* newParent, int options = kWorldPositionStays);
    void RemoveFromParent();
    // For the destruction of a whole game-object hierarchy from this
    // transform (already removed from its parent): every transform below
    // lets go of its block's node and its child list at once, so that the
    // destruction that follows detaches nothing one child at a time. The
    // nodes' values are kept in the serialized copies.
    void ReleaseSubtreeForDestroy();
    void SetSiblingIndex(int index, bool notify = true);
    int GetSiblingIndex() const;
    void BroadcastMessageAny(const MessageIdentifier& message, MessageData& data);

    // Paths.
    Transform* FindRelativeTransformWithPath(const char* path, bool activeOnly);

    // Root list membership (the scene layer's operations use these).
    TransformRootLink& GetRootLink() { return m_RootLink; }
    void SetSceneInternal(RuntimeScene* scene) { m_Scene = scene; }
    RuntimeScene* GetSceneInternal() const { return m_Scene; }

    // The bits of the has-changed system and of the rect-transform systems.
    static int GetHasChangedSystem();
    static uint64_t GetHasChangedMask();
    static uint64_t GetCloneInterestMask();
    static uint32_t GetCloneHierarchyInterestMask();
    // Set by the rect-transform class initialisation.
    static void SetRectTransformSystems(int changeSystem, int hierarchySystem);
    static int GetRectTransformChangeSystem();
    static int GetRectTransformHierarchySystem();

    static void InitializeClass();
    static void CleanupClass();

    // For the storage layer and instantiation only.
    void SetHierarchyInternal(TransformHierarchy* hierarchy, int index) { m_Hierarchy = hierarchy; m_Index = index; }
    void SetParentInternal(Transform* father) { m_Father = father; }
    TransformComList& GetChildrenInternal() { return m_Children; }
    void SetSerializedTRSInternal(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
    {
        m_LocalPosition = position;
        m_LocalRotation = rotation;
        m_LocalScale = scale;
    }
    const Vector3f& GetSerializedPosition() const { return m_LocalPosition; }
    const Quaternionf& GetSerializedRotation() const { return m_LocalRotation; }
    const Vector3f& GetSerializedScale() const { return m_LocalScale; }

protected:
    // The local position after a setter; rect transforms use it for layout.
    void WriteLocalPositionAndMark(const Vector3f& position, uint64_t mask, bool queue);

private:
    bool FatherChainLoopsBack() const;
    void FillFromTransforms(TransformHierarchy& hierarchy, int& counter, int parentIndex);
    // Stores a differing position; true when the block's value changed.
    bool StoreLocalPosition(const Vector3f& position)
    {
        if (!m_Hierarchy)
        {
            m_LocalPosition = position;
            return false;
        }
        Vector4f& stored = m_Hierarchy->localTRS[m_Index].position;
        if (stored.x == position.x && stored.y == position.y && stored.z == position.z)
            return false;
        stored = Vector4f(position.x, position.y, position.z, stored.w);
        return true;
    }
    bool StoreLocalRotation(const Quaternionf& rotation);
    bool StoreLocalScale(const Vector3f& scale);
    Vector3f WorldToParentPosition(const Vector3f& position) const;
    Quaternionf WorldToParentRotation(const Quaternionf& rotation) const;
    // The refusals of SetParent, against the present father.
    enum ParentChangeCheck { kParentChangeAllowed, kParentChangeAlreadyDone, kParentChangeRefused };
    ParentChangeCheck CheckParentChange(Transform* newParent);
    void MoveNodesForParentChange(Transform* oldFather, Transform* newParent, int appendAfter, uint32_t& kind);
    void UpdateSceneRootListing(bool wasRoot, Transform* oldFather);
    void DetachForDestroy();
    // Out of the father's child list; false when it did not list this one.
    bool EraseFromFatherList();
    // Gives back the subtree's nodes in the father's block (when this
    // transform has its node there): the block, or null.
    TransformHierarchy* ReleaseNodesInFatherBlock();

    TransformHierarchy* m_Hierarchy;
    int32_t m_Index;
    Quaternionf m_LocalRotation;
    Vector3f m_LocalPosition;
    Vector3f m_LocalScale;
    // Set once the transform has left its father's child list for good (its
    // father pointer stays for the destruction that follows). Kept in the
    // alignment gap before the child array, so it costs the record nothing.
    bool m_RemovedFromParent;
    TransformComList m_Children;
    DirectPPtr<Transform> m_Father;
    TransformRootLink m_RootLink;
    RuntimeScene* m_Scene;
};

// The search from the scene roots (absolute paths, find by name).
Transform* FindActiveTransformWithPath(const char* path);
// The names from below the ancestor down to the transform, joined by "/".
core::string CalculateTransformPath(const Transform& transform, const Transform* ancestor);
// The transform of a component's game object, of a game object, else null.
Transform* GetTransformFromObject(Object* object);

// Registration of Transform and UI::RectTransform.
void RegisterTransformClasses();
