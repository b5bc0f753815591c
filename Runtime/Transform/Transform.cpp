#include "Runtime/Transform/Transform.h"

#include <cmath>
#include <cstring>
#include <optional>

#include "Runtime/BaseClasses/LocalList.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectModelHooks.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

TypeRecord Transform::s_TypeRecord;

MessageIdentifier kBeforeTransformParentChanged("OnBeforeTransformParentChanged", MessageIdentifier::kSendToScripts);
MessageIdentifier kTransformParentChanged("OnTransformParentChanged", MessageIdentifier::kSendToScripts);
MessageIdentifier kTransformChildrenChanged("OnTransformChildrenChanged", MessageIdentifier::kSendToScripts);
MessageIdentifier kRectTransformRemoved("OnRectTransformRemoved", MessageIdentifier::kSendToScripts);
MessageIdentifier kRectTransformDimensionsChange("OnRectTransformDimensionsChange", MessageIdentifier::kSendToScripts);

namespace
{
int s_HasChangedSystem = -1;
int s_TransformRectChangeSystem = -1;
int s_TransformRectHierarchySystem = -1;
int s_PathNesting = 0;
ITransformSceneHooks* s_SceneHooks = nullptr;
// Steps with every re-parenting: a re-parenting whose first message ran no
// other one (and destroyed nothing) need not decide its refusals again.
uint32_t s_ParentChanges = 0;

inline Vector3f XYZ(const Vector4f& v) { return Vector3f(v.x, v.y, v.z); }
inline Vector4f Lanes(const Vector3f& v, float w) { return Vector4f(v.x, v.y, v.z, w); }
inline bool DiffersXYZ(const Vector4f& a, const Vector3f& b) { return a.x != b.x || a.y != b.y || a.z != b.z; }

TransformChangeDispatch* Dispatch() { return GetTransformChangeDispatchPtr(); }
TransformHierarchyChangeDispatch* HierarchyDispatch() { return GetTransformHierarchyChangeDispatchPtr(); }

void Queue(TransformHierarchy& h)
{
    if (TransformChangeDispatch* d = Dispatch())
        d->QueueChangedHierarchy(h);
}

// Hierarchy changes reach only the systems interested in one of the nodes
// reported, so nodes without any interest bit need no report at all (a newly
// made game object's, for one): the bits are checked before the dispatch
// builds its node lists.
bool SubtreeHasHierarchyInterest(const TransformHierarchy& h, int node)
{
    const int count = h.deepChildCount[node];
    uint32_t interested = 0;
    int n = node;
    for (int i = 0; i < count && interested == 0; ++i, n = h.next[n])
        interested |= h.hierarchyInterested[n];
    return interested != 0;
}

bool AncestorsHaveHierarchyInterest(const TransformHierarchy& h, int node)
{
    for (int n = node; n != -1; n = h.parentIndices[n])
        if (h.hierarchyInterested[n])
            return true;
    return false;
}

// The rect system's dimension messages reach scripts only after the
// dispatch has returned.
void ReportSelfAndAllChildren(TransformHierarchy& h, int node, uint32_t kind)
{
    if (TransformHierarchyChangeDispatch* d = HierarchyDispatch())
        if (node >= 0 && SubtreeHasHierarchyInterest(h, node))
        {
            UI::RectTransform::DimensionMessageScope heldMessages;
            d->DispatchSelfAndAllChildren(h, node, kind);
        }
}

void ReportSelfAndParents(TransformHierarchy& h, int node, uint32_t kind)
{
    if (TransformHierarchyChangeDispatch* d = HierarchyDispatch())
        if (node >= 0 && AncestorsHaveHierarchyInterest(h, node))
            d->DispatchSelfAndParents(h, node, kind);
}

// Reports that every node of the block moved into it.
void ReportBlockChanged(TransformHierarchy& h)
{
    ReportSelfAndAllChildren(h, 0, kHierarchyChangeBlockChanged);
}

void SendToGameObject(Transform& t, const MessageIdentifier& message)
{
    MessageData data;
    t.SendMessageAny(message, data);
}

bool IsRect(const Transform& t)
{
    return t.Is<UI::RectTransform>();
}

bool IsExactlyRect(const Transform& t)
{
    return t.GetType() == TypeOf<UI::RectTransform>();
}

// The transform hierarchy as the game object sees it.
class TransformHierarchyHooks : public ITransformHierarchyHooks
{
public:
    GameObject* GetParentGameObject(Velmo::Component& transform) override
    {
        Transform* father = static_cast<Transform&>(transform).GetParent();
        return father ? father->GetGameObjectPtr() : nullptr;
    }
    int GetChildCount(Velmo::Component& transform) override
    {
        return static_cast<int>(static_cast<Transform&>(transform).GetChildrenCount());
    }
    GameObject* GetChildGameObject(Velmo::Component& transform, int index) override
    {
        Transform* child = static_cast<Transform&>(transform).GetChild(index);
        return child ? child->GetGameObjectPtr() : nullptr;
    }
    void MoveChildren(Velmo::Component& giverComponent, Velmo::Component& receiverComponent, bool moveLocalTransform) override
    {
        Transform& giver = static_cast<Transform&>(giverComponent);
        Transform& receiver = static_cast<Transform&>(receiverComponent);
        // The pointer tree changes; blocks are rebuilt from it afterwards.
        const bool hadHierarchy = giver.GetHierarchy() || receiver.GetHierarchy();
        giver.DissolveHierarchy();
        receiver.DissolveHierarchy();
        Transform::TransformComList& from = giver.GetChildrenInternal();
        Transform::TransformComList& to = receiver.GetChildrenInternal();
        for (size_t i = 0; i < from.size(); ++i)
        {
            Transform* child = from[i];
            if (!child || child == &receiver)
                continue;
            if (receiver.FindChild(child) == to.size())
                to.push_back(child);
            child->SetParentInternal(&receiver);
        }
        from.clear();
        if (receiver.GetParent() == &giver)
            receiver.SetParentInternal(nullptr); // the giver is going away
        if (!receiver.GetParent())
            TakePlaceOf(giver, receiver);
        if (moveLocalTransform)
            receiver.SetSerializedTRSInternal(giver.GetSerializedPosition(), giver.GetSerializedRotation(), giver.GetSerializedScale());
        if (hadHierarchy)
            receiver.RebuildHierarchyFromRoot();
    }
    // A merged transform without a parent of its own takes the place of the
    // one it replaces, under that one's parent or among its scene's roots,
    // so that the game object stays where it was in its hierarchy.
    static void TakePlaceOf(Transform& old, Transform& replacement)
    {
        if (Transform* father = old.GetParent())
        {
            Transform::TransformComList& siblings = father->GetChildrenInternal();
            const size_t at = father->FindChild(&old);
            if (at != siblings.size())
                siblings[at] = &replacement;
            else if (father->FindChild(&replacement) == siblings.size())
                siblings.push_back(&replacement);
            replacement.SetParentInternal(father);
            old.SetParentInternal(nullptr);
            return;
        }
        if (old.GetRootLink().IsListed() && !replacement.GetRootLink().IsListed() && s_SceneHooks)
        {
            RuntimeScene* scene = old.GetSceneInternal();
            s_SceneHooks->RemoveRootFromScene(old);
            if (scene && !replacement.IsPersistent())
                s_SceneHooks->AddRootToScene(*scene, replacement);
        }
    }
    void ReplaceTransform(Velmo::Component& oldComponent, Velmo::Component& newComponent) override
    {
        Transform& old = static_cast<Transform&>(oldComponent);
        Transform& replacement = static_cast<Transform&>(newComponent);
        // The tree's other transforms keep their nodes until the rebuild
        // below copies them, interests and pending changes included: systems
        // that follow those nodes keep following them in the new block and
        // hear where they went. Only the replaced transform leaves its node.
        TransformHierarchy* oldBlock = old.GetHierarchy();
        old.SyncSerializedTRS();
        if (oldBlock)
            old.SetHierarchyInternal(nullptr, old.GetTransformAccess().index);
        replacement.DissolveHierarchy();
        replacement.SetSerializedTRSInternal(old.GetSerializedPosition(), old.GetSerializedRotation(), old.GetSerializedScale());
        if (UI::RectTransform* rect = dynamic_pptr_cast<UI::RectTransform>(&replacement))
            rect->InitAnchoredPosition(Vector2f(old.GetSerializedPosition().x, old.GetSerializedPosition().y));
        TakePlaceOf(old, replacement);
        Transform::TransformComList& children = old.GetChildrenInternal();
        for (size_t i = 0; i < children.size(); ++i)
        {
            if (!children[i])
                continue;
            children[i]->SetParentInternal(&replacement);
            replacement.GetChildrenInternal().push_back(children[i]);
        }
        children.clear();
        if (!oldBlock)
            return;
        // A block that only the replaced transform used is not reached from
        // the new tree: it goes now. Otherwise the rebuild frees it once its
        // nodes are copied.
        bool used = false;
        for (int n = 0; n != -1 && !used; n = oldBlock->next[n])
            if (Transform* t = oldBlock->transforms[n])
                used = t->GetHierarchy() == oldBlock;
        if (!used)
            TransformHierarchy::Destroy(oldBlock);
        replacement.RebuildHierarchyFromRoot();
    }
    int64_t GetSceneHandle(Velmo::Component& transform) override
    {
        RuntimeScene* scene = static_cast<Transform&>(transform).GetScene();
        return s_SceneHooks && scene ? s_SceneHooks->GetSceneHandle(scene) : -1;
    }
};

TransformHierarchyHooks s_HierarchyHooks;
}

void SetTransformSceneHooks(ITransformSceneHooks* hooks)
{
    s_SceneHooks = hooks;
}

ITransformSceneHooks* GetTransformSceneHooks()
{
    return s_SceneHooks;
}

// ---------------------------------------------------------------------------
// Class registration

void Transform::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<Transform>("Transform", "", 4, 0);
    desc.initCallback = &Transform::InitializeClass;
    desc.cleanupCallback = &Transform::CleanupClass;
    GetTypeRegistry().RegisterType(desc);
}

void RegisterTransformClasses()
{
    Transform::RegisterClass();
    UI::RectTransform::RegisterClass();
}

void Transform::InitializeClass()
{
    if (TransformChangeDispatch* d = Dispatch())
    {
        if (s_HasChangedSystem == -1)
            s_HasChangedSystem = d->RegisterSystem(kInterestPosition | kInterestRotation | kInterestScale);
        d->SetUnqueuedSystems(GetHasChangedMask());
    }
    SetTransformHierarchyHooks(&s_HierarchyHooks);
}

void Transform::CleanupClass()
{
    if (TransformChangeDispatch* d = Dispatch())
        d->UnregisterSystem(&s_HasChangedSystem);
    s_HasChangedSystem = -1;
    if (GetTransformHierarchyHooks() == &s_HierarchyHooks)
        SetTransformHierarchyHooks(nullptr);
}

int Transform::GetHasChangedSystem() { return s_HasChangedSystem; }
uint64_t Transform::GetHasChangedMask() { return s_HasChangedSystem < 0 ? 0 : uint64_t(1) << s_HasChangedSystem; }
uint64_t Transform::GetCloneInterestMask()
{
    return GetHasChangedMask() | (s_TransformRectChangeSystem < 0 ? 0 : uint64_t(1) << s_TransformRectChangeSystem);
}
uint32_t Transform::GetCloneHierarchyInterestMask() { return s_TransformRectHierarchySystem < 0 ? 0 : 1u << s_TransformRectHierarchySystem; }
void Transform::SetRectTransformSystems(int changeSystem, int hierarchySystem)
{
    s_TransformRectChangeSystem = changeSystem;
    s_TransformRectHierarchySystem = hierarchySystem;
}
int Transform::GetRectTransformChangeSystem() { return s_TransformRectChangeSystem; }
int Transform::GetRectTransformHierarchySystem() { return s_TransformRectHierarchySystem; }

// ---------------------------------------------------------------------------
// Life cycle

Transform::Transform(MemLabelId label, ObjectCreationMode mode)
    : Velmo::Component(label, mode),
      m_Hierarchy(nullptr),
      m_Index(-1),
      m_LocalRotation(0.0f, 0.0f, 0.0f, 1.0f),
      m_LocalPosition(0.0f, 0.0f, 0.0f),
      m_LocalScale(1.0f, 1.0f, 1.0f),
      m_RemovedFromParent(false),
      m_Children(label),
      m_Father(nullptr),
      m_Scene(nullptr)
{
    m_RootLink.owner = this;
}

Transform::~Transform()
{
}

void Transform::Reset()
{
    Super::Reset();
    m_LocalRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    m_LocalPosition = Vector3f(0.0f, 0.0f, 0.0f);
    m_LocalScale = Vector3f(1.0f, 1.0f, 1.0f);
}

void Transform::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    if (!m_Hierarchy)
        RebuildHierarchyFromRoot();
    if (!m_Hierarchy)
        return;
    if (mode == kDefaultAwakeFromLoad)
    {
        TransformHierarchy& h = *m_Hierarchy;
        TransformTRS& trs = h.localTRS[m_Index];
        trs.position = Lanes(m_LocalPosition, trs.position.w);
        trs.rotation = m_LocalRotation;
        trs.scale = Lanes(m_LocalScale, trs.scale.w);
        TransformHierarchy::UpdateTransformType(h, m_Index);
        TransformHierarchy::MarkSubtree(h, m_Index, h.positionInterest | h.rotationInterest | h.scaleInterest);
        Queue(h);
    }
    if (!m_RootLink.IsListed() && !m_Father && !IsPersistent() && s_SceneHooks)
        if (RuntimeScene* scene = s_SceneHooks->GetSceneForWokenRoot())
            s_SceneHooks->AddRootToScene(*scene, *this);
}

// A destroyed transform leaves no pointer to itself behind: its father stops
// listing it, its children lose their father, and the nodes of its block are
// released.
void Transform::CleanupBeforeDestroy()
{
    if (!m_Father)
    {
        if (s_SceneHooks)
            s_SceneHooks->RemoveRootFromScene(*this);
        m_RootLink.previous = m_RootLink.next = nullptr;
        m_Scene = nullptr;
    }
    else
    {
        // A former root given a father is listed until its re-parenting
        // ends, and a receiver of that re-parenting's messages may destroy it.
        if (m_RootLink.IsListed() && s_SceneHooks)
            s_SceneHooks->RemoveRootFromScene(*this);
        if (!m_RemovedFromParent)
            DetachForDestroy();
    }
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        Transform* child = m_Children[i];
        if (!child || child->m_Father != this)
            continue;
        child->m_Father = nullptr;
        if (child->m_Hierarchy == m_Hierarchy && m_Hierarchy)
        {
            // Still in this block: it leaves without nodes.
            child->SyncSerializedTRS();
            child->m_Hierarchy = nullptr;
        }
    }
    m_Children.clear_dealloc();
    if (m_Hierarchy && m_Index == 0 && m_Hierarchy->transforms[0] == this)
    {
        TransformHierarchy* h = m_Hierarchy;
        for (int n = h->next[0]; n != -1; n = h->next[n])
            if (Transform* t = h->transforms[n])
            {
                t->SyncSerializedTRS();
                t->m_Hierarchy = nullptr;
            }
        TransformHierarchy::Destroy(h);
    }
    m_Hierarchy = nullptr;
    Super::CleanupBeforeDestroy();
}

// The father still lists this transform (it was destroyed without the scene
// layer's removal): leave its list and release the subtree's nodes silently.
void Transform::DetachForDestroy()
{
    if (EraseFromFatherList())
        ReleaseNodesInFatherBlock();
}

bool Transform::EraseFromFatherList()
{
    TransformComList& siblings = m_Father->m_Children;
    // Children are usually removed last first: look at the end first.
    const size_t at = !siblings.empty() && siblings.back() == this ? siblings.size() - 1 : m_Father->FindChild(this);
    if (at == siblings.size())
        return false;
    siblings.erase(siblings.begin() + at);
    return true;
}

TransformHierarchy* Transform::ReleaseNodesInFatherBlock()
{
    if (!m_Hierarchy || m_Father->m_Hierarchy != m_Hierarchy)
        return nullptr;
    TransformHierarchy& h = *m_Hierarchy;
    const int first = m_Index;
    const int last = TransformHierarchy::GetLastInSubtree(h, first);
    const int count = h.deepChildCount[first];
    // The subtree's transforms keep their values but no nodes.
    int n = first;
    for (int i = 0; i < count; ++i, n = h.next[n])
        if (Transform* t = h.transforms[n])
            if (t != this)
            {
                t->SyncSerializedTRS();
                t->m_Hierarchy = nullptr;
            }
    SyncSerializedTRS();
    TransformHierarchy::CutRun(h, first, last);
    TransformHierarchy::AddToDeepChildCount(h, m_Father->m_Index, -count);
    TransformHierarchy::FreeRun(h, first, last);
    m_Hierarchy = nullptr;
    return &h;
}

namespace
{
// Whether every transform below goes with this destruction: each has a game
// object that is being destroyed. Walks with a list, not the call stack, so
// deep trees need no deep recursion.
bool DescendantsAreDestroying(const Transform& top)
{
    dynamic_array<const Transform*> pending(kMemTempAlloc);
    pending.push_back(&top);
    while (!pending.empty())
    {
        const Transform* t = pending.back();
        pending.pop_back();
        for (size_t i = 0; i < t->GetChildrenCount(); ++i)
        {
            const Transform* child = t->GetChild(static_cast<int>(i));
            if (!child)
                continue;
            const GameObject* go = child->GetGameObjectPtr();
            if (!go || !go->IsDestroying())
                return false;
            pending.push_back(child);
        }
    }
    return true;
}
}

void Transform::ReleaseSubtreeForDestroy()
{
    // A transform that would outlive its father keeps the one-by-one path,
    // which hands it back its links when the father goes.
    if (m_Children.empty() || !DescendantsAreDestroying(*this))
        return;
    TransformHierarchy* block = m_Hierarchy && m_Index == 0 ? m_Hierarchy : nullptr;
    dynamic_array<Transform*> pending(kMemTempAlloc);
    pending.push_back(this);
    while (!pending.empty())
    {
        Transform* t = pending.back();
        pending.pop_back();
        for (size_t i = 0; i < t->m_Children.size(); ++i)
        {
            Transform* child = t->m_Children[i];
            if (!child || child->m_Father != t)
                continue;
            if (child->m_Hierarchy && child->m_Hierarchy == block)
            {
                child->SyncSerializedTRS();
                child->m_Hierarchy = nullptr;
            }
            child->m_RemovedFromParent = true;
            pending.push_back(child);
        }
        t->m_Children.clear_dealloc();
    }
    if (block)
    {
        // Only the root's node is left; the block goes with the root.
        for (int n = block->next[0]; n != -1; n = block->next[n])
            block->transforms[n] = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Building, dissolving and growing blocks

void Transform::FillFromTransforms(TransformHierarchy& h, int& counter, int parentIndex)
{
    const int slot = counter;
    TransformHierarchy* old = m_Hierarchy;
    const int oldIndex = m_Index;
    m_Hierarchy = &h;
    m_Index = slot;
    h.parentIndices[slot] = parentIndex;
    h.transforms[slot] = this;
    if (old)
    {
        h.localTRS[slot] = old->localTRS[oldIndex];
        h.transformType[slot] = old->transformType[oldIndex];
        h.changed[slot] = old->changed[oldIndex];
        h.interested[slot] = old->interested[oldIndex];
        h.hierarchyInterested[slot] = old->hierarchyInterested[oldIndex];
    }
    else
    {
        h.localTRS[slot].position = Lanes(m_LocalPosition, 0.0f);
        h.localTRS[slot].rotation = m_LocalRotation;
        h.localTRS[slot].scale = Lanes(m_LocalScale, 0.0f);
        TransformHierarchy::UpdateTransformType(h, slot);
        h.changed[slot] = h.interested[slot] = GetHasChangedMask();
        h.hierarchyInterested[slot] = 0;
        UpdateRectTransformInterest();
    }
    h.combinedChanged |= h.changed[slot];
    ++counter;
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (Transform* child = m_Children[i])
            child->FillFromTransforms(h, counter, slot);
    h.deepChildCount[slot] = counter - slot;
}

namespace
{
// Blocks that the transforms of a tree used before a rebuild.
void CollectOldBlocks(Transform& t, dynamic_array<TransformHierarchy*>& blocks)
{
    if (TransformHierarchy* h = t.GetHierarchy())
    {
        bool known = false;
        for (TransformHierarchy* b : blocks)
            known = known || b == h;
        if (!known)
            blocks.push_back(h);
    }
    for (size_t i = 0; i < t.GetChildrenCount(); ++i)
        if (Transform* child = t.GetChild(static_cast<int>(i)))
            CollectOldBlocks(*child, blocks);
}
}

void Transform::RebuildHierarchyFromRoot()
{
    Transform& root = GetRoot();
    // A tree rarely spans more than a few blocks.
    LocalList<TransformHierarchy*, 4> oldBlockList;
    dynamic_array<TransformHierarchy*>& oldBlocks = oldBlockList;
    CollectOldBlocks(root, oldBlocks);
    const int n = root.CountSubtree();
    TransformHierarchy* h = TransformHierarchy::Create(static_cast<uint32_t>(n), root.GetMemoryLabel());
    if (!h)
        return;
    int counter = 0;
    root.FillFromTransforms(*h, counter, -1);
    h->firstFree = -1;
    Queue(*h);
    for (TransformHierarchy* old : oldBlocks)
    {
        // A block whose nodes other transforms still use stays alive.
        bool used = false;
        for (int node = 0; node != -1 && !used; node = old->next[node])
            if (Transform* t = old->transforms[node])
                used = t->m_Hierarchy == old;
        if (!used)
            TransformHierarchy::Destroy(old);
    }
    ReportBlockChanged(*h);
}

void Transform::EnsureHierarchy()
{
    if (!m_Hierarchy)
        RebuildHierarchyFromRoot();
}

void Transform::DissolveHierarchy()
{
    TransformHierarchy* h = m_Hierarchy;
    if (!h)
        return;
    for (int n = 0; n != -1; n = h->next[n])
        if (Transform* t = h->transforms[n])
        {
            t->SyncSerializedTRS();
            t->m_Hierarchy = nullptr;
        }
    TransformHierarchy::Destroy(h);
}

void Transform::SetHierarchyCapacity(uint32_t capacity)
{
    if (!m_Hierarchy || m_Hierarchy->capacity == capacity)
        return;
    Transform& root = GetRoot();
    TransformHierarchy* old = root.m_Hierarchy;
    TransformHierarchy* h = TransformHierarchy::Create(capacity, root.GetMemoryLabel());
    if (!h)
        return;
    TransformHierarchy::CopySubtreeToEmpty(*old, 0, *h, 0, 0, 0, false);
    TransformHierarchy::UpdateTransformPointers(*h, 0);
    TransformHierarchy::Destroy(old);
    Queue(*h);
    ReportBlockChanged(*h);
}

bool Transform::ReserveHierarchyNodes(int extraNodes)
{
    if (!m_Hierarchy)
        return false;
    // Every node the tree does not use is on the block's free chain.
    const uint32_t needed = static_cast<uint32_t>(m_Hierarchy->deepChildCount[0] + extraNodes);
    if (needed > m_Hierarchy->capacity)
    {
        // The growth is reported to systems, which may destroy this transform.
        const int32_t id = GetInstanceID();
        const ObjectDestructionWatch watch;
        SetHierarchyCapacity(2 * needed);
        if (!watch.IsAlive(id, this))
            return false;
    }
    return m_Hierarchy && needed <= m_Hierarchy->capacity;
}

int Transform::GetLastDescendantIndex() const
{
    const Transform* t = this;
    while (!t->m_Children.empty() && t->m_Children.back())
        t = t->m_Children.back();
    return t->m_Index;
}

int Transform::CountSubtree() const
{
    int count = 1;
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (const Transform* child = m_Children[i])
            count += child->CountSubtree();
    return count;
}

int Transform::GetDepth() const
{
    int depth = 0;
    for (const Transform* t = m_Father; t; t = t->m_Father)
        ++depth;
    return depth;
}

Transform& Transform::GetRoot()
{
    Transform* t = this;
    while (t->m_Father)
        t = t->m_Father;
    return *t;
}

bool Transform::IsChildOf(const Transform& other) const
{
    for (const Transform* t = this; t; t = t->m_Father)
        if (t == &other)
            return true;
    return false;
}

size_t Transform::FindChild(const Transform* child) const
{
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (m_Children[i] == child)
            return i;
    return m_Children.size();
}

RuntimeScene* Transform::GetScene()
{
    if (m_RootLink.IsListed())
        return m_Scene;
    Transform& root = GetRoot();
    return root.m_RootLink.IsListed() ? root.m_Scene : nullptr;
}

void Transform::SyncSerializedTRS()
{
    if (!m_Hierarchy)
        return;
    const TransformTRS& trs = m_Hierarchy->localTRS[m_Index];
    m_LocalPosition = XYZ(trs.position);
    m_LocalRotation = trs.rotation;
    m_LocalScale = XYZ(trs.scale);
}

void Transform::UpdateRectTransformInterest()
{
    TransformChangeDispatch* d = Dispatch();
    if (!m_Hierarchy || !d || s_TransformRectChangeSystem < 0)
        return;
    const bool rect = IsRect(*this);
    if (TransformChangeDispatch::GetSystemInterested(*m_Hierarchy, m_Index, s_TransformRectChangeSystem) == rect)
        return;
    d->SetSystemInterested(*m_Hierarchy, m_Index, s_TransformRectChangeSystem, rect);
    if (s_TransformRectHierarchySystem >= 0)
        TransformHierarchyChangeDispatch::SetSystemInterested(*m_Hierarchy, m_Index, s_TransformRectHierarchySystem, rect);
}

void Transform::QueueHierarchyChanges()
{
    if (m_Hierarchy)
        Queue(*m_Hierarchy);
}

// ---------------------------------------------------------------------------
// Local and world values

Vector3f Transform::GetLocalPosition() const
{
    return m_Hierarchy ? XYZ(m_Hierarchy->localTRS[m_Index].position) : m_LocalPosition;
}

Quaternionf Transform::GetLocalRotation() const
{
    return m_Hierarchy ? m_Hierarchy->localTRS[m_Index].rotation : m_LocalRotation;
}

Vector3f Transform::GetLocalScale() const
{
    return m_Hierarchy ? XYZ(m_Hierarchy->localTRS[m_Index].scale) : m_LocalScale;
}

Vector3f Transform::GetPosition() const
{
    return m_Hierarchy ? TransformHierarchy::GetWorldPosition(*m_Hierarchy, m_Index) : m_LocalPosition;
}

Quaternionf Transform::GetRotation() const
{
    return m_Hierarchy ? TransformHierarchy::GetWorldRotation(*m_Hierarchy, m_Index) : m_LocalRotation;
}

void Transform::GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const
{
    if (!m_Hierarchy)
    {
        position = m_LocalPosition;
        rotation = m_LocalRotation;
        return;
    }
    TransformHierarchy::GetWorldPositionAndRotation(*m_Hierarchy, m_Index, position, rotation);
}

void Transform::GetWorldScale(Matrix3x3f& out) const
{
    if (m_Hierarchy)
    {
        TransformHierarchy::GetWorldScale(*m_Hierarchy, m_Index, out);
        return;
    }
    out.SetIdentity();
    out.Get(0, 0) = m_LocalScale.x;
    out.Get(1, 1) = m_LocalScale.y;
    out.Get(2, 2) = m_LocalScale.z;
}

Vector3f Transform::GetLossyScale() const
{
    Matrix3x3f m;
    GetWorldScale(m);
    return Vector3f(m.Get(0, 0), m.Get(1, 1), m.Get(2, 2));
}

Matrix4x4f Transform::GetLocalToWorldMatrix() const
{
    Matrix4x4f m;
    GetLocalToWorldMatrixInto(m);
    return m;
}

void Transform::GetLocalToWorldMatrixInto(Matrix4x4f& out) const
{
    if (m_Hierarchy)
        TransformHierarchy::GetLocalToWorldMatrix(*m_Hierarchy, m_Index, out);
    else
        out.SetTRS(m_LocalPosition, m_LocalRotation, m_LocalScale);
}

Matrix4x4f Transform::GetWorldToLocalMatrix() const
{
    Matrix4x4f m;
    if (m_Hierarchy)
        TransformHierarchy::GetWorldToLocalMatrix(*m_Hierarchy, m_Index, m);
    else
    {
        Matrix4x4f local;
        local.SetTRS(m_LocalPosition, m_LocalRotation, m_LocalScale);
        InvertMatrix4x4General3D(local, m);
    }
    return m;
}

namespace
{
// The matrix of the world position and rotation without scale, or its inverse.
Matrix4x4f WorldMatrixNoScale(const Transform& transform, bool inverse)
{
    Vector3f position;
    Quaternionf rotation;
    transform.GetPositionAndRotation(position, rotation);
    Matrix4x4f m;
    if (inverse)
        m.SetTRInverse(position, rotation);
    else
        m.SetTR(position, rotation);
    return m;
}
}

Matrix4x4f Transform::GetLocalToWorldMatrixNoScale() const
{
    return WorldMatrixNoScale(*this, false);
}

Matrix4x4f Transform::GetWorldToLocalMatrixNoScale() const
{
    return WorldMatrixNoScale(*this, true);
}

int Transform::GetTransformType() const
{
    return m_Hierarchy ? TransformHierarchy::GetWorldTransformType(*m_Hierarchy, m_Index) : 0;
}

Vector3f Transform::TransformPoint(const Vector3f& point) const
{
    return m_Hierarchy ? TransformHierarchy::TransformPoint(*m_Hierarchy, m_Index, point) : point;
}

void Transform::TransformPoints(Vector3f* points, int count) const
{
    if (m_Hierarchy)
        TransformHierarchy::TransformPoints(*m_Hierarchy, m_Index, points, count);
}

bool Transform::TransformUnrotatedRect(float (&xs)[2], float (&ys)[2]) const
{
    return m_Hierarchy && TransformHierarchy::TransformUnrotatedRect(*m_Hierarchy, m_Index, xs, ys);
}

Vector3f Transform::InverseTransformPoint(const Vector3f& point) const
{
    return m_Hierarchy ? TransformHierarchy::InverseTransformPosition(*m_Hierarchy, m_Index, point) : point;
}

Vector3f Transform::TransformDirection(const Vector3f& direction) const
{
    return m_Hierarchy ? TransformHierarchy::TransformDirection(*m_Hierarchy, m_Index, direction) : direction;
}

Vector3f Transform::InverseTransformDirection(const Vector3f& direction) const
{
    return m_Hierarchy ? TransformHierarchy::InverseTransformDirection(*m_Hierarchy, m_Index, direction) : direction;
}

Vector3f Transform::InverseTransformVector(const Vector3f& vector) const
{
    return m_Hierarchy ? TransformHierarchy::InverseTransformVector(*m_Hierarchy, m_Index, vector) : vector;
}

// ---------------------------------------------------------------------------
// Setters. Without a block the serialized copies take the value.

bool Transform::StoreLocalRotation(const Quaternionf& rotation)
{
    const Quaternionf q = NormalizeTransformRotation(rotation);
    if (!m_Hierarchy)
    {
        m_LocalRotation = q;
        return false;
    }
    TransformTRS& trs = m_Hierarchy->localTRS[m_Index];
    if (trs.rotation == q)
        return false;
    trs.rotation = q;
    return true;
}

bool Transform::StoreLocalScale(const Vector3f& scale)
{
    if (!m_Hierarchy)
    {
        m_LocalScale = scale;
        return false;
    }
    TransformTRS& trs = m_Hierarchy->localTRS[m_Index];
    if (!DiffersXYZ(trs.scale, scale))
        return false;
    trs.scale = Lanes(scale, trs.scale.w);
    TransformHierarchy::UpdateTransformType(*m_Hierarchy, m_Index);
    return true;
}

Vector3f Transform::WorldToParentPosition(const Vector3f& position) const
{
    if (!m_Hierarchy || m_Index == 0)
        return position;
    return TransformHierarchy::InverseTransformPosition(*m_Hierarchy, m_Hierarchy->parentIndices[m_Index], position);
}

Quaternionf Transform::WorldToParentRotation(const Quaternionf& rotation) const
{
    Quaternionf q = rotation;
    if (m_Hierarchy && m_Index != 0)
        TransformHierarchy::InverseTransformRotation(*m_Hierarchy, m_Hierarchy->parentIndices[m_Index], q);
    return q;
}

void Transform::WriteLocalPositionAndMark(const Vector3f& position, uint64_t mask, bool queue)
{
    if (!StoreLocalPosition(position))
        return;
    TransformHierarchy::MarkSubtree(*m_Hierarchy, m_Index, mask);
    if (queue)
        Queue(*m_Hierarchy);
}

void Transform::SetLocalPosition(const Vector3f& position)
{
    if (StoreLocalPosition(position))
    {
        TransformHierarchy::MarkSubtree(*m_Hierarchy, m_Index, m_Hierarchy->positionInterest);
        Queue(*m_Hierarchy);
    }
}

void Transform::SetLocalRotation(const Quaternionf& rotation)
{
    if (StoreLocalRotation(rotation))
    {
        TransformHierarchy::MarkSubtree(*m_Hierarchy, m_Index, m_Hierarchy->positionInterest | m_Hierarchy->rotationInterest);
        Queue(*m_Hierarchy);
    }
}

void Transform::SetLocalScale(const Vector3f& scale)
{
    if (StoreLocalScale(scale))
    {
        TransformHierarchy& h = *m_Hierarchy;
        TransformHierarchy::MarkSubtree(h, m_Index, h.positionInterest | h.rotationInterest | h.scaleInterest);
        Queue(h);
    }
}

void Transform::SetPosition(const Vector3f& position)
{
    SetLocalPosition(WorldToParentPosition(position));
}

void Transform::SetRotation(const Quaternionf& rotation)
{
    SetLocalRotation(WorldToParentRotation(rotation));
}

void Transform::SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    Vector3f p = position;
    Quaternionf q = rotation;
    if (m_Hierarchy && m_Index != 0)
        TransformHierarchy::WorldToParentSpace(TransformAccess{ m_Hierarchy, m_Hierarchy->parentIndices[m_Index] }, p, q);
    const bool positionChanged = StoreLocalPosition(p);
    const bool rotationChanged = StoreLocalRotation(q);
    if (!positionChanged && !rotationChanged)
        return;
    TransformHierarchy& h = *m_Hierarchy;
    TransformHierarchy::MarkSubtree(h, m_Index, h.positionInterest | (rotationChanged ? h.rotationInterest : 0));
    Queue(h);
}

void Transform::SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    const bool positionChanged = StoreLocalPosition(position);
    const bool rotationChanged = StoreLocalRotation(rotation);
    const bool scaleChanged = StoreLocalScale(scale);
    if (!positionChanged && !rotationChanged && !scaleChanged)
        return;
    TransformHierarchy& h = *m_Hierarchy;
    uint64_t mask = h.positionInterest;
    if (rotationChanged || scaleChanged)
        mask |= h.rotationInterest;
    if (scaleChanged)
        mask |= h.scaleInterest;
    TransformHierarchy::MarkSubtree(h, m_Index, mask);
    Queue(h);
}

void Transform::SetPositionWithoutQueue(const Vector3f& position)
{
    if (StoreLocalPosition(WorldToParentPosition(position)))
        TransformHierarchy::MarkSubtree(*m_Hierarchy, m_Index, m_Hierarchy->positionInterest);
}

void Transform::SetRotationWithoutQueue(const Quaternionf& rotation)
{
    if (StoreLocalRotation(WorldToParentRotation(rotation)))
        TransformHierarchy::MarkSubtree(*m_Hierarchy, m_Index, m_Hierarchy->positionInterest | m_Hierarchy->rotationInterest);
}

void Transform::SetLocalRotationWithoutQueue(const Quaternionf& rotation, uint64_t extraMask)
{
    if (StoreLocalRotation(rotation))
        TransformHierarchy::MarkSubtree(*m_Hierarchy, m_Index, m_Hierarchy->positionInterest | m_Hierarchy->rotationInterest | extraMask);
}

void Transform::SetLocalScaleWithoutQueue(const Vector3f& scale, uint64_t extraMask)
{
    if (StoreLocalScale(scale))
    {
        TransformHierarchy& h = *m_Hierarchy;
        TransformHierarchy::MarkSubtree(h, m_Index, h.positionInterest | h.rotationInterest | h.scaleInterest | extraMask);
    }
}

namespace
{
// Rounding to the nearest integer by adding and subtracting 2^23.
inline float RoundBy223(float u)
{
    const float big = std::copysign(8388608.0f, u);
    return (u + big) - big;
}

// p(0.25 − |u − round(u)|) approximates cos 2πu.
inline float CosTurns(float u)
{
    const float v = 0.25f - std::fabs(u - RoundBy223(u));
    const float v2 = v * v;
    return v * (6.283185f + v2 * (-41.34166f + v2 * (81.60182f + v2 * (-76.56862f + v2 * 39.657032f))));
}
}

bool Transform::RotateAround(const Vector3f& worldAxis, float radians)
{
    const float lengthSq = SqrMagnitude(worldAxis);
    const Vector3f axis = lengthSq > 1e-30f ? worldAxis / std::sqrt(lengthSq) : Vector3f(0.0f, 0.0f, 0.0f);
    const Vector3f r = axis * radians;
    const float a = Magnitude(r);
    Quaternionf qAxis(0.0f, 0.0f, 0.0f, 1.0f);
    if (a != 0.0f)
    {
        const float u = (a * 0.5f) / 6.2831853f;
        const float c = CosTurns(u);
        const float s = CosTurns(u - 0.25f);
        const Vector3f v = r * (s / a);
        qAxis = Quaternionf(v.x, v.y, v.z, c);
    }
    // Without an angle the world rotation stays as it is: the stored local
    // rotation is only normalised. Its round trip through world space would
    // move a child's rotation by the rounding of its ancestors' levels.
    const Quaternionf local = a != 0.0f ? WorldToParentRotation(qAxis * GetRotation()) : GetLocalRotation();
    if (!StoreLocalRotation(local))
        return false;
    TransformHierarchy::MarkSubtree(*m_Hierarchy, m_Index, m_Hierarchy->positionInterest | m_Hierarchy->rotationInterest);
    Queue(*m_Hierarchy);
    return true;
}

bool Transform::GetHasChanged() const
{
    const int system = s_HasChangedSystem;
    return m_Hierarchy && system >= 0 && ((m_Hierarchy->changed[m_Index] >> system) & 1u);
}

// ---------------------------------------------------------------------------
// Re-parenting and sibling order

// A receiver that destroys this transform ends the broadcast below it.
void Transform::BroadcastMessageAny(const MessageIdentifier& message, MessageData& data)
{
    const int32_t id = GetInstanceID();
    const ObjectDestructionWatch watch;
    if (GameObject* go = GetGameObjectPtr())
    {
        go->SendMessageAny(message, data);
        if (!watch.IsAlive(id, this))
            return;
    }
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (Transform* child = m_Children[i])
        {
            child->BroadcastMessageAny(message, data);
            if (!watch.IsAlive(id, this))
                return;
        }
}

void Transform::MoveNodesForParentChange(Transform* oldFather, Transform* newParent, int appendAfter, uint32_t& kind)
{
    TransformHierarchy& own = *m_Hierarchy;
    const int i = m_Index;
    const int d = own.deepChildCount[i];
    const int l = TransformHierarchy::GetLastInSubtree(own, i);
    if (oldFather && newParent && oldFather->m_Hierarchy == newParent->m_Hierarchy)
    {
        TransformHierarchy::CutRun(own, i, l);
        TransformHierarchy::AddToDeepChildCount(own, oldFather->m_Index, -d);
        TransformHierarchy::LinkRunAfter(own, appendAfter, i, l);
        TransformHierarchy::AddToDeepChildCount(own, newParent->m_Index, d);
        TransformHierarchy::UpdateTransformPointers(own, i);
        kind = kHierarchyChangeParent;
        return;
    }
    kind = kHierarchyChangeParentAndBlock;
    if (oldFather && newParent)
    {
        TransformHierarchy& target = *newParent->m_Hierarchy;
        int first = -1, last = -1;
        TransformHierarchy::CopySubtreeToFreeNodes(own, i, target, first, last, 0, 0, 0, false);
        TransformHierarchy::CutRun(own, i, l);
        TransformHierarchy::AddToDeepChildCount(own, oldFather->m_Index, -d);
        TransformHierarchy::FreeRun(own, i, l);
        TransformHierarchy::LinkRunAfter(target, appendAfter, first, last);
        TransformHierarchy::AddToDeepChildCount(target, newParent->m_Index, d);
        TransformHierarchy::UpdateTransformPointers(target, first);
    }
    else if (oldFather)
    {
        TransformHierarchy* block = TransformHierarchy::Create(static_cast<uint32_t>(d), GetMemoryLabel());
        if (!block)
            return;
        TransformHierarchy::CopySubtreeToEmpty(own, i, *block, 0, 0, 0, false);
        TransformHierarchy::CutRun(own, i, l);
        TransformHierarchy::AddToDeepChildCount(own, oldFather->m_Index, -d);
        TransformHierarchy::FreeRun(own, i, l);
        TransformHierarchy::UpdateTransformPointers(*block, 0);
    }
    else
    {
        TransformHierarchy& target = *newParent->m_Hierarchy;
        int first = -1, last = -1;
        TransformHierarchy::CopySubtreeToFreeNodes(own, 0, target, first, last, 0, 0, 0, false);
        TransformHierarchy::LinkRunAfter(target, appendAfter, first, last);
        TransformHierarchy::AddToDeepChildCount(target, newParent->m_Index, d);
        TransformHierarchy::Destroy(&own);
        TransformHierarchy::UpdateTransformPointers(target, first);
    }
}

// A game object's destruction marks its hierarchy one game object at a
// time, after each one's OnDestroy: a transform below one already marked is
// going as well, and whatever moved under it would go with it (even a game
// object whose own deactivation is still walking its children).
static bool UnderDestruction(const Transform& transform)
{
    for (const Transform* t = &transform; t; t = t->GetParent())
        if (const GameObject* go = t->GetGameObjectPtr(); go && go->IsDestroying())
            return true;
    return false;
}

Transform::ParentChangeCheck Transform::CheckParentChange(Transform* newParent)
{
    Transform* father = m_Father;
    if (newParent == father)
        return kParentChangeAlreadyDone;
    GameObject* go = GetGameObjectPtr();
    GameObject* parentGO = newParent ? newParent->GetGameObjectPtr() : nullptr;
    if ((go && go->IsDestroying()) || (newParent && UnderDestruction(*newParent)))
        return kParentChangeRefused;
    const int activating = GameObject::kActivating | GameObject::kActivatingComponents | GameObject::kDeactivating | GameObject::kDeactivatingComponents;
    GameObject* fatherGO = father ? father->GetGameObjectPtr() : nullptr;
    if ((fatherGO && (fatherGO->GetActivationState() & activating)) || (parentGO && (parentGO->GetActivationState() & activating)))
    {
        ErrorStringWithInstanceID("Cannot change GameObject hierarchy while activating or deactivating the parent.", GetInstanceID());
        return kParentChangeRefused;
    }
    if (newParent && newParent->IsChildOf(*this))
        return kParentChangeRefused;
    EnsureHierarchy();
    if (newParent)
        newParent->EnsureHierarchy();
    if (!m_Hierarchy || (newParent && !newParent->m_Hierarchy))
        return kParentChangeRefused;
    return kParentChangeAllowed;
}

// The messages of a re-parenting reach scripts, and a script may destroy any
// of the transforms involved or move this one again from its handler. Each
// step after a message therefore finds the objects again by their ids and
// works from the hierarchy as it is then.
bool Transform::SetParent(Transform* newParent, int options)
{
    ParentChangeCheck check = CheckParentChange(newParent);
    if (check != kParentChangeAllowed)
        return check == kParentChangeAlreadyDone;

    const int32_t selfID = GetInstanceID();
    const int32_t parentID = newParent ? newParent->GetInstanceID() : 0;
    const ObjectDestructionWatch watch;
    const uint32_t parentChanges = s_ParentChanges;
    MessageData none;
    BroadcastMessageAny(kBeforeTransformParentChanged, none);
    if (!watch.IsAlive(selfID, this) || (newParent && !watch.IsAlive(parentID, newParent)))
        return false;
    // A handler that moved or destroyed transforms may have moved this one
    // already or made the move a loop: the refusals are decided again on the
    // present tree, without a second message.
    if (parentChanges != s_ParentChanges || !watch.NoneDestroyed())
    {
        check = CheckParentChange(newParent);
        if (check != kParentChangeAllowed)
            return check == kParentChangeAlreadyDone;
    }
    // Dimension messages wait until the move is done: a rect's own (from
    // folding its pending moves, and from its placement under the new
    // parent), and those of the systems told that the new parent's block grew.
    std::optional<UI::RectTransform::DimensionMessageScope> heldMessages;
    heldMessages.emplace();
    // Growing the new parent's block is reported to systems, which may change
    // the tree as a handler may: they see it whole, before this move starts,
    // and what they did is decided again.
    while (newParent && (!m_Father || m_Father->m_Hierarchy != newParent->m_Hierarchy))
    {
        const uint32_t changesBefore = s_ParentChanges;
        const ObjectDestructionWatch growth;
        newParent->ReserveHierarchyNodes(m_Hierarchy->deepChildCount[m_Index]);
        if (changesBefore == s_ParentChanges && growth.NoneDestroyed())
            break;
        if (!watch.IsAlive(selfID, this) || !watch.IsAlive(parentID, newParent))
            return false;
        check = CheckParentChange(newParent);
        if (check != kParentChangeAllowed)
            return check == kParentChangeAlreadyDone;
    }
    ++s_ParentChanges;
    Transform* father = m_Father;
    const int32_t fatherID = father ? father->GetInstanceID() : 0;

    const bool keepWorld = (options & kWorldPositionStays) != 0;
    Vector3f worldPosition;
    Quaternionf worldRotation;
    Matrix3x3f worldScale;
    if (keepWorld)
        TransformHierarchy::CopyWorldPlacement(GetTransformAccess(), worldPosition, worldRotation, worldScale);
    const bool exactlyRect = IsExactlyRect(*this);
    Vector3f rectPosition;
    Vector2f rectSize;
    if (exactlyRect)
        static_cast<UI::RectTransform*>(this)->GetWorldRectPose(rectPosition, rectSize);

    if (father)
    {
        const size_t at = father->FindChild(this);
        if (at != father->m_Children.size())
            father->m_Children.erase(father->m_Children.begin() + at);
    }
    int appendAfter = -1;
    if (newParent)
    {
        if (!father || father->m_Hierarchy != newParent->m_Hierarchy)
            newParent->ReserveHierarchyNodes(m_Hierarchy->deepChildCount[m_Index]);
        appendAfter = newParent->GetLastDescendantIndex();
        newParent->m_Children.push_back(this);
    }
    m_Father = newParent;

    uint32_t kind = kHierarchyChangeParent;
    MoveNodesForParentChange(father, newParent, appendAfter, kind);
    TransformHierarchy& h = *m_Hierarchy;
    if (TransformChangeDispatch* d = Dispatch())
        TransformHierarchy::MarkSubtree(h, m_Index, d->GetSystemMaskForInterests(kInterestPosition | kInterestRotation | kInterestScale | kInterestParent));
    Queue(h);

    if (keepWorld)
    {
        TransformHierarchy::SetWorldPlacement(GetTransformAccess(), worldPosition, worldRotation, worldScale);
        if (exactlyRect)
            static_cast<UI::RectTransform*>(this)->SetWorldRectPose(rectPosition, rectSize, true);
    }
    // The rect's notifications reach scripts.
    heldMessages.reset();
    // Once this transform is destroyed, only the two fathers are told.
    if (watch.IsAlive(selfID, this))
    {
        Queue(*m_Hierarchy);
        ReportSelfAndAllChildren(*m_Hierarchy, m_Index, kind);
    }
    if (father && watch.IsAlive(fatherID, father) && father->m_Hierarchy)
        ReportSelfAndParents(*father->m_Hierarchy, father->m_Index, kHierarchyChangeChildren);
    if (newParent && watch.IsAlive(parentID, newParent) && newParent->m_Hierarchy)
        ReportSelfAndParents(*newParent->m_Hierarchy, newParent->m_Index, kHierarchyChangeChildren);
    // The fathers' reports reach systems too, which may destroy this one.
    if (watch.IsAlive(selfID, this))
    {
        if (GameObject* own = GetGameObjectPtr())
            own->RefreshActivation();
        if (watch.IsAlive(selfID, this))
            BroadcastMessageAny(kTransformParentChanged, none);
    }
    if (father && watch.IsAlive(fatherID, father))
        SendToGameObject(*father, kTransformChildrenChanged);
    if (newParent && watch.IsAlive(parentID, newParent))
        SendToGameObject(*newParent, kTransformChildrenChanged);
    if (watch.IsAlive(selfID, this))
        UpdateSceneRootListing(father == nullptr, father && watch.IsAlive(fatherID, father) ? father : nullptr);
    return true;
}

// The scene root lists after a re-parenting, from where the transform is now:
// listed exactly while it has no father. Without a move in between this is
// the move's own bookkeeping (a former root leaves its list; a new root joins
// its old tree's scene, or the active scene when no scene lists that tree).
void Transform::UpdateSceneRootListing(bool wasRoot, Transform* oldFather)
{
    if (!s_SceneHooks)
        return;
    if (m_Father)
    {
        if (wasRoot || m_RootLink.IsListed())
            s_SceneHooks->RemoveRootFromScene(*this);
        return;
    }
    if (m_RootLink.IsListed())
        return;
    RuntimeScene* scene = oldFather ? oldFather->GetScene() : nullptr;
    if (!scene)
        scene = s_SceneHooks->GetActiveScene();
    if (scene && !IsPersistent())
        s_SceneHooks->AddRootToScene(*scene, *this);
}

void Transform::RemoveFromParent()
{
    if (m_Hierarchy)
        ReportSelfAndAllChildren(*m_Hierarchy, m_Index, kHierarchyChangeWillDestroy);
    Transform* father = m_Father;
    if (!father)
        return;
    EraseFromFatherList();
    m_RemovedFromParent = true;
    // The father no longer holds this subtree: a system told of its changed
    // children may destroy it.
    const int32_t fatherID = father->GetInstanceID();
    const ObjectDestructionWatch watch;
    if (TransformHierarchy* h = ReleaseNodesInFatherBlock())
        ReportSelfAndParents(*h, father->m_Index, kHierarchyChangeChildren);
    if (watch.IsAlive(fatherID, father))
        SendToGameObject(*father, kTransformChildrenChanged);
}

void Transform::SetSiblingIndex(int index, bool notify)
{
    Transform* father = m_Father;
    if (!father)
        return;
    TransformComList& siblings = father->m_Children;
    const size_t n = siblings.size();
    if (index >= 0 && static_cast<size_t>(index) < n && siblings[static_cast<size_t>(index)] == this)
        return;
    // A transform removed for destruction keeps its father but is no longer
    // listed by it: it has no place among the siblings to move to, and
    // inserting it would list a transform that is about to go.
    const size_t at = father->FindChild(this);
    if (at == n)
        return;
    size_t target = static_cast<size_t>(static_cast<uint32_t>(index));
    if (target > n - 1)
        target = n - 1;
    siblings.erase(siblings.begin() + at);
    siblings.insert(siblings.begin() + target, DirectPPtr<Transform>(this));

    // A system told of the new order may destroy the father, and this
    // transform or its block with it.
    const int32_t selfID = GetInstanceID();
    const int32_t fatherID = father->GetInstanceID();
    const ObjectDestructionWatch watch;
    if (m_Hierarchy && father->m_Hierarchy == m_Hierarchy)
    {
        TransformHierarchy& h = *m_Hierarchy;
        const int first = m_Index;
        const int last = TransformHierarchy::GetLastInSubtree(h, first);
        TransformHierarchy::CutRun(h, first, last);
        const int after = target == 0 ? father->m_Index : siblings[target - 1]->GetLastDescendantIndex();
        TransformHierarchy::LinkRunAfter(h, after, first, last);
        if (notify)
        {
            ReportSelfAndParents(h, father->m_Index, kHierarchyChangeChildren);
            if (watch.IsAlive(selfID, this) && m_Hierarchy)
            {
                if (TransformChangeDispatch* d = Dispatch())
                    TransformHierarchy::MarkSubtree(*m_Hierarchy, m_Index, d->GetSystemMaskForInterests(kInterestSiblingOrder));
                Queue(*m_Hierarchy);
            }
        }
    }
    if (notify && watch.IsAlive(fatherID, father))
        SendToGameObject(*father, kTransformChildrenChanged);
}

int Transform::GetSiblingIndex() const
{
    if (!m_Father)
        return 0;
    const size_t at = m_Father->FindChild(this);
    return at == m_Father->m_Children.size() ? 0 : static_cast<int>(at);
}

// ---------------------------------------------------------------------------
// Paths

namespace
{
struct PathNestingGuard
{
    PathNestingGuard() { ++s_PathNesting; }
    ~PathNestingGuard() { --s_PathNesting; }
};

bool NameMatches(const char* name, const char* component, size_t length)
{
    return strlen(name) == length && memcmp(name, component, length) == 0;
}
}

Transform* Transform::FindRelativeTransformWithPath(const char* path, bool activeOnly)
{
    PathNestingGuard guard;
    if (s_PathNesting > 2000 || !path)
        return nullptr;
    if (*path == 0)
        return this;
    if (path[0] == '.' && path[1] == '.' && (path[2] == 0 || path[2] == '/'))
    {
        if (path[2] == 0 || !m_Father)
            return m_Father;
        return m_Father->FindRelativeTransformWithPath(path + 3, false);
    }
    if (path[0] == '/')
        return FindActiveTransformWithPath(path);
    const char* slash = strchr(path, '/');
    const size_t length = slash ? static_cast<size_t>(slash - path) : strlen(path);
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        Transform* child = m_Children[i];
        if (!child)
            continue;
        GameObject* go = child->GetGameObjectPtr();
        if (activeOnly && (!go || !go->IsActive()))
            continue;
        if (!NameMatches(child->GetName(), path, length))
            continue;
        if (!slash)
            return child;
        if (Transform* found = child->FindRelativeTransformWithPath(slash + 1, false))
            return found;
    }
    return nullptr;
}

Transform* FindActiveTransformWithPath(const char* path)
{
    if (!path)
        return nullptr;
    const bool absolute = path[0] == '/';
    const char* rest = absolute ? path + 1 : path;
    if (*rest == 0)
        return nullptr;
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    if (!lists)
        return nullptr;
    const size_t pathLength = strlen(rest);
    ActiveGameObjectNode* heads[2] = { &lists->tagged, &lists->untagged };
    for (ActiveGameObjectNode* head : heads)
    {
        for (ActiveGameObjectNode* node = head->previous; node != head; node = node->previous)
        {
            GameObject* go = node->owner;
            if (!go)
                continue;
            const char* name = go->GetName();
            const size_t nameLength = strlen(name);
            if (nameLength > pathLength || memcmp(name, rest, nameLength) != 0)
                continue;
            // The name must be the whole first element of the path.
            const char* tail = rest + nameLength;
            if (*tail != '/' && *tail != 0)
                continue;
            if (*tail == '/')
                ++tail;
            Transform* t = static_cast<Transform*>(go->QueryComponentByType(TypeOf<Transform>()));
            if (!t || (absolute && t->GetParent()))
                continue;
            if (*tail == 0)
                return t;
            if (Transform* found = t->FindRelativeTransformWithPath(tail, true))
                return found;
        }
    }
    return nullptr;
}

core::string CalculateTransformPath(const Transform& transform, const Transform* ancestor)
{
    dynamic_array<const Transform*> chain(kMemTempAlloc);
    chain.reserve(32);
    for (const Transform* t = &transform; t && t != ancestor; t = t->GetParent())
        chain.push_back(t);
    core::string path;
    path.reserve(512);
    for (size_t i = chain.size(); i-- > 0;)
    {
        path.append(chain[i]->GetName());
        if (i != 0)
            path.append("/");
    }
    return path;
}

Transform* GetTransformFromObject(Object* object)
{
    if (!object)
        return nullptr;
    GameObject* go = dynamic_pptr_cast<GameObject>(object);
    if (!go)
        if (Velmo::Component* component = dynamic_pptr_cast<Velmo::Component>(object))
            go = component->GetGameObjectPtr();
    return go ? static_cast<Transform*>(go->QueryComponentByType(TypeOf<Transform>())) : nullptr;
}

// ---------------------------------------------------------------------------
// Consistency after loading and transfer

namespace
{
float Repaired(float v)
{
    uint32_t bits;
    memcpy(&bits, &v, 4);
    return (bits & 0x7F800000u) == 0x7F800000u ? 0.0f : v;
}

// Within a loader's check pass: the transforms (by instance id) whose father
// chain was found to end (true), and those on the walk under way (false).
// Fathers are only ever cleared while the transforms are checked, so a chain
// found to end stays so until the pass closes, and a walk from a later
// transform stops at the first one already proven.
const int kShortFatherChain = 32;

typedef HashMap<int32_t, bool> ProvenFatherChains;
ProvenFatherChains* s_ProvenFatherChains = nullptr;

void ReleaseProvenFatherChains()
{
    if (s_ProvenFatherChains)
        VELMO_DELETE(s_ProvenFatherChains, kMemTempAlloc);
    s_ProvenFatherChains = nullptr;
}

// Whether the walk up from the transform comes back to it, remembering what
// it learnt for the rest of the pass: one step per transform and pass in the
// common case, instead of a walk to the root from every transform.
bool FatherChainLoopsBackInPass(const Transform& start)
{
    if (!s_ProvenFatherChains)
    {
        s_ProvenFatherChains = VELMO_NEW(ProvenFatherChains, kMemTempAlloc, kMemTempAlloc);
        ConsistencyCheckPass::AddCloseHook(&ReleaseProvenFatherChains);
    }
    ProvenFatherChains& chains = *s_ProvenFatherChains;
    LocalList<int32_t, 32> walkList;
    dynamic_array<int32_t>& walk = walkList;
    bool loops = false;
    bool ends = true;
    for (const Transform* t = &start; t; t = t->GetParent())
    {
        if (const bool* proven = chains.find_value(t->GetInstanceID()))
        {
            // Proven to end, or back on this walk: a loop, which goes
            // through the start only when it closes there.
            ends = *proven;
            loops = !ends && t == &start;
            break;
        }
        chains.insert(t->GetInstanceID(), false);
        walk.push_back(t->GetInstanceID());
    }
    // A chain that runs into a loop proves nothing: its transforms are
    // walked again once the loop is broken.
    for (int32_t id : walk)
    {
        if (ends)
            chains[id] = true;
        else
            chains.erase(id);
    }
    return loops;
}
}

// Loaded fathers can form a loop that every walk up the hierarchy would
// follow forever. The walk moves two pointers at different speeds, so it ends
// on any chain; it answers whether this transform lies on the loop. Within a
// loader's check pass the walk stops at what the pass has already proven.
bool Transform::FatherChainLoopsBack() const
{
    if (ConsistencyCheckPass::IsOpen())
    {
        // Most chains end within a few steps, which no loop does: those
        // need nothing remembered.
        const Transform* t = this;
        for (int steps = 0; t && steps < kShortFatherChain; ++steps)
            t = t->GetParent();
        return t && FatherChainLoopsBackInPass(*this);
    }
    const Transform* slow = this;
    const Transform* fast = this;
    while (fast && fast->GetParent())
    {
        slow = slow->GetParent();
        fast = fast->GetParent()->GetParent();
        if (slow == fast)
        {
            const Transform* t = slow;
            do
            {
                if (t == this)
                    return true;
                t = t->GetParent();
            } while (t != slow);
            return false;
        }
    }
    return false;
}

void Transform::CheckConsistency()
{
    Super::CheckConsistency();
    for (int i = 0; i < 4; ++i)
        m_LocalRotation[i] = Repaired(m_LocalRotation[i]);
    for (int i = 0; i < 3; ++i)
    {
        m_LocalPosition[i] = Repaired(m_LocalPosition[i]);
        m_LocalScale[i] = Repaired(m_LocalScale[i]);
    }
    const float length = Magnitude(m_LocalRotation);
    if (length < 1e-5f)
        m_LocalRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    else if (std::fabs(length - 1.0f) >= 1e-5f)
        m_LocalRotation = NormalizeTransformRotation(m_LocalRotation); // also when its squares overflow

    if (FatherChainLoopsBack())
    {
        ErrorStringWithInstanceID("CheckConsistency: Transform is its own ancestor; removed its parent", GetInstanceID());
        m_Father = nullptr;
    }
    if (Transform* father = m_Father)
        if (father->FindChild(this) == father->m_Children.size())
            father->m_Children.push_back(this);

    for (size_t i = 0; i < m_Children.size();)
    {
        Transform* child = m_Children[i];
        if (!child)
        {
            ErrorStringWithInstanceID("CheckConsistency: Transform child can't be loaded", GetInstanceID());
            m_Children.erase(m_Children.begin() + i);
            continue;
        }
        if (child->m_Father != this)
        {
            m_Children.erase(m_Children.begin() + i);
            ErrorStringWithInstanceID("CheckConsistency: Transform child has another parent", child->GetInstanceID());
            continue;
        }
        bool erased = false;
        for (size_t j = i + 1; j < m_Children.size();)
        {
            if (m_Children[j] == child)
            {
                m_Children.erase(m_Children.begin() + j);
                erased = true;
            }
            else
            {
                ++j;
            }
        }
        if (erased)
            ErrorStringWithInstanceID("CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent", child->GetInstanceID());
        ++i;
    }
}

template<class TransferFunction>
void Transform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (transfer.IsWriting() && m_Hierarchy)
        SyncSerializedTRS();
    transfer.Transfer(m_LocalRotation, "m_LocalRotation");
    transfer.Transfer(m_LocalPosition, "m_LocalPosition");
    transfer.Transfer(m_LocalScale, "m_LocalScale");
    if ((transfer.GetFlags() & kDontTransferHierarchyReferences) == 0)
    {
        transfer.Transfer(m_Children, "m_Children", kHideInEditorMask | kStrongPPtrMask);
        transfer.Align();
        transfer.Transfer(m_Father, "m_Father", kHideInEditorMask);
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Transform);
