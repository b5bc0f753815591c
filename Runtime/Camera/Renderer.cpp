/*
 * Connects a renderer component to the render scene: it registers the renderer while it should be
 * drawn and copies its flags, layer, LOD data, cull mask and bounds into its scene node.
 * UpdateSceneRegistration decides membership and leads to AddToScene or RemoveFromScene;
 * m_SceneHandle is -1 outside the scene and otherwise names the node. Setters change the
 * component's own data first and then the node if there is one, so AddToScene can rebuild a node
 * from the component. Bounds and matrices are recomputed by the renderer update table, which
 * learns of work through transform change marks. File-level state holds the hierarchy-change
 * system, a count of in-scene renderers per game object and a shared identity transform for
 * batched renderers.
 */
#include "Runtime/Camera/Renderer.h"

#include <algorithm>
#include <unordered_map>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Camera/RendererAnimationBinding.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/RendererUpdateTable.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/BatchTransforms.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

TypeRecord Renderer::s_TypeRecord;

namespace
{
// The identifiers are shared through the two accessors below, so other code compares and sends the
// same message objects.
MessageIdentifier s_BecameVisible("OnBecameVisible", MessageIdentifier::kSendToScripts);
MessageIdentifier s_BecameInvisible("OnBecameInvisible", MessageIdentifier::kSendToScripts);
}

const MessageIdentifier& GetBecameVisibleMessage() { return s_BecameVisible; }
const MessageIdentifier& GetBecameInvisibleMessage() { return s_BecameInvisible; }

Renderer::Renderer(RendererType type, MemLabelId label, ObjectCreationMode mode)
    : Velmo::Component(label, mode),
      BaseRenderer(type),
      m_Materials(label),
      m_SceneHandle(-1),
      m_StaticBatchRoot(0),
      m_Enabled(1),
      m_OwnerEnabled(1),
      m_SortingLayerID(0),
      m_SortingOrder(0),
      m_SortingLayer(0)
{
    // Sets the low bit of both two-bit probe fields, so light probe and reflection probe usage
    // start at 1.
    m_Data.flags |= (1u << RendererFlagBits::kReflectionProbeShift) | (1u << RendererFlagBits::kLightProbeShift);
}

Renderer::~Renderer()
{
    ReleasePropertySheet();
}

// Returns a sheet that belongs to this renderer alone, so the caller can write without changing
// what other holders see. An unshared sheet is reused as it is.
ShaderPropertySheet& Renderer::GetWritablePropertySheet()
{
    ShaderPropertySheet*& sheet = m_Data.propertySheet;
    if (sheet == nullptr)
        sheet = VELMO_NEW(ShaderPropertySheet, kMemShader, kMemShader);
    else if (sheet->GetRefCount() > 1)
    {
        // Copy on write: with a count of 2, the copy is taken first, then this renderer's
        // reference is dropped and the other holder keeps the original at count 1. Releasing
        // earlier could destroy the source of the copy.
        ShaderPropertySheet* copy = VELMO_NEW(ShaderPropertySheet, kMemShader, *sheet, kMemShader);
        sheet->Release();
        sheet = copy;
    }
    return *sheet;
}

void Renderer::ReleasePropertySheet()
{
    // Drops one reference only; a sheet that is shared lives on with its other holders. The
    // pointer is cleared so a second call does nothing.
    if (m_Data.propertySheet != nullptr)
        m_Data.propertySheet->Release();
    m_Data.propertySheet = nullptr;
}

void Renderer::SetReceiveShadows(bool receive)
{
    if (receive)
        m_Data.flags |= RendererFlagBits::kReceiveShadows;
    else
        m_Data.flags &= ~RendererFlagBits::kReceiveShadows;
}

namespace
{
// The receiver arrives as a bare pointer and is cast without a check. That holds because
// InitializeClass registers both callbacks for the Renderer type.
void OnRendererLayersChanged(void* receiver, int, MessageData&) { static_cast<Renderer*>(receiver)->OnLayersChanged(); }
void OnRendererCullSceneChanged(void* receiver, int, MessageData&) { static_cast<Renderer*>(receiver)->OnCullSceneChanged(); }

// The renderers of a game object put into a scene, and of everything below
// it, take that scene's cull mask.
void UpdateCullSceneMaskRecursive(GameObject& go)
{
    // An object may carry several renderers, so each component is tested and not just the first
    // match.
    for (int c = 0; c < go.GetComponentCount(); ++c)
        if (Renderer* renderer = dynamic_pptr_cast<Renderer>(go.GetComponentPtrAtIndex(c)))
            renderer->OnCullSceneChanged();
    Transform* transform = dynamic_pptr_cast<Transform>(go.QueryTransform());
    if (transform == nullptr)
        return;
    for (size_t i = 0; i < transform->GetChildrenCount(); ++i)
        if (Transform* child = transform->GetChild(static_cast<int>(i)))
            if (GameObject* childObject = child->GetGameObjectPtr())
                UpdateCullSceneMaskRecursive(*childObject);
}

// The hidden transform a statically batched renderer draws with once its
// batch root is gone (batched vertices are already in world space). Held by
// instance id: a scene change may destroy it like any object.
int32_t s_IdentityTransform = 0;

void CreateInternalIdentityTransform()
{
    const AwakeFromLoadMode createdFromCode = static_cast<AwakeFromLoadMode>(4);
    GameObject* go = static_cast<GameObject*>(
        Object::Produce(TypeOf<GameObject>(), TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
    // If the object cannot be made, the stored id stays as it was and GetRenderingTransform can
    // get null from the identity lookup.
    if (go == nullptr)
        return;
    go->Reset();
    go->AwakeAfterLoad(createdFromCode);
    go->SetName("InternalIdentityTransform");
    Transform* transform = dynamic_pptr_cast<Transform>(AddComponents(*go, TypeOf<Transform>(), nullptr));
    // The id is kept instead of the pointer, so a later destruction shows up as a failed lookup
    // and not as a dangling pointer.
    s_IdentityTransform = transform ? transform->GetInstanceID() : 0;
    // It belongs to no scene: unloading one must not take it.
    if (RuntimeSceneManager* scenes = GetRuntimeSceneManagerPtr(); scenes != nullptr && transform != nullptr)
        scenes->RemoveRootFromScene(*transform);
    go->SetHideFlags(125);
}

// The renderers' hierarchy-change system (-1: not registered) and, per game
// object instance id, how many of its renderers are in the scene: the
// object's transform is interested while it has at least one.
int s_HierarchySystem = -1;
std::unordered_map<int32_t, int>& RenderersInScene()
{
    // Built on first use, so it does not depend on the order in which static objects are
    // initialised.
    static std::unordered_map<int32_t, int> counts;
    return counts;
}

void SetHierarchyInterest(GameObject& go, bool interested)
{
    Transform* transform = go.QueryComponent<Transform>();
    // The request is dropped without a trace when the system is not registered yet, so AddToScene
    // registers it before it calls this.
    if (s_HierarchySystem < 0 || transform == nullptr || transform->GetHierarchy() == nullptr)
        return;
    const TransformAccess access = transform->GetTransformAccess();
    TransformHierarchyChangeDispatch::SetSystemInterested(*access.hierarchy, access.index, s_HierarchySystem, interested);
}

// A re-parented renderer looks for its sorting group again.
void OnRenderersHierarchyChanged(const TransformAccess* entries, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        // An entry is a hierarchy plus an index into it. The slot may hold no transform, and a
        // transform may have no game object; such entries are skipped.
        Transform* transform = entries[i].hierarchy->transforms[entries[i].index];
        GameObject* go = transform ? transform->GetGameObjectPtr() : nullptr;
        if (go == nullptr)
            continue;
        // Resetting every sorting group entry to none makes the renderer look for its group under
        // the new parent.
        for (int c = 0; c < go->GetComponentCount(); ++c)
            if (Renderer* renderer = dynamic_pptr_cast<Renderer>(go->GetComponentPtrAtIndex(c)))
                for (int entry = 0; entry < renderer->GetSortingGroupCount(); ++entry)
                    renderer->SetSortingGroupIndex(BaseRenderer::kSortingGroupIndexNone, entry);
    }
}

void RegisterRenderersHierarchySystem()
{
    // Can be called repeatedly. While there is no dispatch the index stays -1, and the next call
    // tries again.
    if (s_HierarchySystem >= 0)
        return;
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
        s_HierarchySystem = dispatch->RegisterSystem(kHierarchyChangeParent, &OnRenderersHierarchyChanged);
}
}

// Gives -1 while the system is not registered, so the result must be checked before it is used as
// an index or a bit.
int GetRenderersHierarchySystem()
{
    return s_HierarchySystem;
}

void Renderer::InitializeClass()
{
    RegisterRendererAnimationBindings();
    // A game object's new layer reaches the culling node its renderer holds.
    GetMessageHandler().SetMessageCallback(TypeOf<Renderer>(), kLayersChanged, &OnRendererLayersChanged, nullptr);
    GetMessageHandler().SetMessageCallback(TypeOf<Renderer>(), kCullSceneChanged, &OnRendererCullSceneChanged, nullptr);
    // The check keeps the callback single if the class is initialised again; a double entry would
    // walk each added hierarchy twice.
    CallbackArray1<GameObject&>& rootAdded = GetEngineCallbacks().rootAddedToScene;
    if (!rootAdded.IsRegistered(&UpdateCullSceneMaskRecursive))
        rootAdded.Register(&UpdateCullSceneMaskRecursive);
    RegisterRenderersHierarchySystem();
}

void Renderer::PostInitializeClass()
{
    // The lookup fails both when the transform was never made and when it has been destroyed
    // since, so one test covers both and an existing one is kept.
    if (PPtr<Transform>(s_IdentityTransform).Dereference() == nullptr)
        CreateInternalIdentityTransform();
}

// Can return null, for instance after CleanupClass has forgotten the id.
Transform* GetInternalIdentityTransform()
{
    return PPtr<Transform>(s_IdentityTransform).Dereference();
}

void Renderer::CleanupClass()
{
    s_IdentityTransform = 0;
    CleanupRendererAnimationBindings();
    GetEngineCallbacks().rootAddedToScene.Unregister(&UpdateCullSceneMaskRecursive);
    // The system is unregistered through the dispatch if both still exist. The index is reset to
    // -1 in either case, so a later start registers anew.
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
        if (s_HierarchySystem >= 0)
            dispatch->UnregisterSystem(&s_HierarchySystem);
    s_HierarchySystem = -1;
    // A renderer that leaves the scene after this finds no count, which RemoveFromScene accepts.
    RenderersInScene().clear();
}

void Renderer::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    // The base class goes first; RefreshSceneState then adds the renderer to the scene if it
    // belongs there and copies the loaded flags to its node.
    Super::AwakeAfterLoad(mode);
    RefreshSceneState();
}

void Renderer::CheckConsistency()
{
    Super::CheckConsistency();
    // A batch cannot cover more submeshes than there are materials: 3 submeshes with 2 materials
    // become 2. With no materials the count is 0, which the rest of the class reads as not
    // batched.
    const uint16_t count = static_cast<uint16_t>(m_Materials.size());
    if (m_Data.staticBatchInfo.subMeshCount > count)
        m_Data.staticBatchInfo.subMeshCount = count;
}

void Renderer::ResetFromSiblings()
{
    Super::ResetFromSiblings();
    SetMaterialCount(1);
}

void Renderer::CleanupBeforeDestroy()
{
    // Leaves the scene before the base class cleans up, because RemoveFromScene still uses the
    // game object to send messages and to end its transform interest.
    if (m_SceneHandle != -1)
        RemoveFromScene();
    Super::CleanupBeforeDestroy();
}

void Renderer::Deactivate(int deactivateOperation)
{
    Super::Deactivate(deactivateOperation);
    // A renderer outside the scene can still have an update queued there, which must not reach it
    // after deactivation. One inside the scene is removed completely.
    if (m_SceneHandle == -1)
    {
        if (RendererScene* scene = GetRendererScenePtr())
            scene->CancelPendingUpdate(*this);
    }
    else
        RemoveFromScene();
}

void Renderer::SupportedMessagesChanged(int)
{
    // Without a node there is nothing to correct, since AddToScene asks the game object the same
    // question when it makes one.
    if (m_SceneHandle == -1 || GetGameObjectPtr() == nullptr)
        return;
    RenderSceneNode& node = GetRendererScene().GetNode(m_SceneHandle);
    if (GetGameObject().WillHandleMessage(GetWillRenderObjectMessage()))
        node.flags |= RenderSceneNode::kWillRenderObject;
    else
        node.flags &= ~RenderSceneNode::kWillRenderObject;
}

void Renderer::SetEnabled(bool enabled)
{
    // This flag and the owner's are kept apart, so switching one back on does not show a renderer
    // that the other still hides.
    m_Enabled = enabled ? 1 : 0;
    UpdateSceneRegistration();
}

void Renderer::SetOwnerEnabled(bool enabled)
{
    m_OwnerEnabled = enabled ? 1 : 0;
    UpdateSceneRegistration();
}

// Animators and animations culled by their renderers watch these events.
void Renderer::BecameVisible()
{
    // Event callbacks run before the scripts' message here, while BecameInvisible sends the
    // message first. Listeners are therefore told first when the renderer appears and last when it
    // disappears.
    BaseRenderer::BecameVisible();
    InvokeEventCallbacks(kRendererBecameVisibleEvent);
    if (GetGameObjectPtr())
    {
        MessageData data;
        SendMessageAny(s_BecameVisible, data);
    }
}

// RemoveFromScene calls this after clearing the handle, so handlers must not expect a scene node.
void Renderer::BecameInvisible()
{
    BaseRenderer::BecameInvisible();
    if (GetGameObjectPtr())
    {
        MessageData data;
        SendMessageAny(s_BecameInvisible, data);
    }
    InvokeEventCallbacks(kRendererBecameInvisibleEvent);
}

int Renderer::GetLayer() const
{
    return GetGameObjectPtr() ? static_cast<int>(GetGameObject().GetLayer()) : 0;
}

// Returns an instance id, and 0 for a slot outside the list, so callers need no range check of
// their own.
int32_t Renderer::GetMaterial(int slot) const
{
    return slot >= 0 && slot < GetMaterialCount() ? m_Materials[static_cast<size_t>(slot)].instanceID : 0;
}

int Renderer::GetSubsetIndex(int slot) const
{
    const StaticBatchInfo& info = m_Data.staticBatchInfo;
    // Without a batch the slot is just offset by the first submesh. In a batch the slot is held to
    // the last submesh: with first 4 and count 2, slots 0 and 1 give 4 and 5, and slot 3 gives 5
    // as well.
    if (info.subMeshCount == 0)
        return info.firstSubMesh + slot;
    return std::min(slot, static_cast<int>(info.subMeshCount) - 1) + info.firstSubMesh;
}

void Renderer::SetMaterialCount(int count)
{
    // Negative counts are ignored, and an unchanged count returns before any refresh is requested.
    if (count < 0 || static_cast<size_t>(count) == m_Materials.size())
        return;
    m_Materials.resize_initialized(static_cast<size_t>(count));
    // Keeps the rule of CheckConsistency when the list shrinks. Going down to 0 materials also
    // ends the static batching.
    if (m_Data.staticBatchInfo.subMeshCount > static_cast<uint16_t>(count))
        m_Data.staticBatchInfo.subMeshCount = static_cast<uint16_t>(count);
    // The next update recomputes bounds and matrix for the new slots.
    RefreshSceneNode();
}

void Renderer::SetMaterialAt(int32_t materialID, int slot)
{
    // Slots outside the list are ignored; grow it with SetMaterialCount first. No refresh is
    // requested here.
    if (slot >= 0 && slot < GetMaterialCount())
        m_Materials[static_cast<size_t>(slot)].instanceID = materialID;
}

// Stores the range and nothing more. A count of 0 marks the renderer as not batched, and the
// caller has to arrange a refresh, as ClearStaticBatchInfo does.
void Renderer::SetStaticBatchInfo(uint16_t first, uint16_t count)
{
    m_Data.staticBatchInfo.firstSubMesh = first;
    m_Data.staticBatchInfo.subMeshCount = count;
}

void Renderer::ClearStaticBatchInfo()
{
    // The batch root id may stay set, because GetRenderingTransform ignores it while the count is
    // 0.
    SetStaticBatchInfo(0, 0);
    RefreshSceneNode();
}

void Renderer::SetWorldAABB(const AABB& bounds)
{
    // The bounds exist twice, in the component and in the scene's array indexed by the handle.
    // Both are written so that the scene does not work with an old box.
    m_Data.worldBounds = bounds;
    if (m_SceneHandle != -1)
        GetRendererScene().GetBounds()[m_SceneHandle] = bounds;
}

void Renderer::SetCastShadows(int mode)
{
    // Only the low two bits of the mode are kept, so 5 would be stored as 1 and cannot spill into
    // neighbouring flags.
    m_Data.flags = (m_Data.flags & ~RendererFlagBits::kCastShadowsMask) |
                   ((static_cast<uint32_t>(mode) & 3u) << RendererFlagBits::kCastShadowsShift);
    RefreshSceneState();
}

namespace
{
RendererSortingChangedListener s_SortingChangedListener = nullptr;
}

void SetRendererSortingChangedListener(RendererSortingChangedListener listener)
{
    // There is one slot: a new listener replaces the old one, and null turns the notification off.
    s_SortingChangedListener = listener;
}

void Renderer::UpdateSortingKey()
{
    // The key is rebuilt from layer and order, so every change to either has to come through here.
    // The listener hears of it only for a renderer that is in a sorting group.
    m_Data.sortingKey = MakeSortingKey(m_SortingLayer, m_SortingOrder);
    if (GetSortingGroupIndex() != kSortingGroupIndexNone && s_SortingChangedListener != nullptr)
        s_SortingChangedListener(*this);
}

void Renderer::SetSortingLayerID(uint32_t id)
{
    TagManager* tags = GetTagManagerPtr();
    // An unknown id, or a missing tag manager, is reported and leaves the current layer and key as
    // they were.
    if (tags == nullptr || !tags->IsValidSortingLayerID(id))
    {
        ErrorString("Invalid layer id. Please use the unique id of the layer (which is not the same as its index in the list).");
        return;
    }
    // What is kept is the layer's sorting value, not its unique id; GetSortingLayerID translates
    // it back through the tag manager.
    m_SortingLayer = static_cast<int16_t>(tags->GetSortingLayerValueFromUniqueID(id));
    UpdateSortingKey();
}

uint32_t Renderer::GetSortingLayerID() const
{
    TagManager* tags = GetTagManagerPtr();
    return tags ? tags->GetSortingLayerUniqueIDFromValue(m_SortingLayer) : 0;
}

void Renderer::SetSortingLayerName(const core::string& name)
{
    TagManager* tags = GetTagManagerPtr();
    // An empty name, or the lack of a tag manager, is passed on as id 0.
    SetSortingLayerID(tags && !name.empty() ? tags->GetSortingLayerUniqueIDFromName(name) : 0);
}

void Renderer::SetSortingOrder(int16_t order)
{
    // An unchanged order stops here, which spares the key update and the listener call.
    if (static_cast<uint16_t>(order) == static_cast<uint16_t>(m_SortingOrder))
        return;
    m_SortingOrder = order;
    UpdateSortingKey();
}

void Renderer::UpdateSceneRegistration()
{
    // All four conditions must hold for a place in the scene. Acting only on a difference between
    // this and the handle makes repeated calls harmless.
    const bool belongs = m_Enabled && m_OwnerEnabled && GetGameObjectPtr() && GetGameObject().IsActive();
    if (belongs && m_SceneHandle == -1)
        AddToScene();
    else if (!belongs && m_SceneHandle != -1)
        RemoveFromScene();
}

void Renderer::AddToScene()
{
    RendererScene& scene = GetRendererScene();
    const int32_t handle = scene.AddRenderer(*this);
    // If the scene gives no handle, the renderer stays outside with nothing else changed, and the
    // next UpdateSceneRegistration tries again.
    if (handle == -1)
        return;
    // The handle has to be set before the calls further down, since OnCullSceneChanged does
    // nothing while it is -1.
    m_SceneHandle = handle;
    RenderSceneNode& node = scene.GetNode(handle);
    if (GetGameObject().WillHandleMessage(GetWillRenderObjectMessage()))
        node.flags |= RenderSceneNode::kWillRenderObject;
    // Clears the two shadow bits before setting them, so a value left in the node cannot mix with
    // the new one.
    node.flags = (node.flags & ~(3u << RenderSceneNode::kShadowCastingShift)) |
                 (static_cast<uint32_t>(GetCastShadows()) << RenderSceneNode::kShadowCastingShift);
    node.occludee = (m_Data.flags & RendererFlagBits::kDynamicOccludee) ? 1 : 0;
    // SetLODData may have run while there was no node, so the values kept in the component are
    // copied in now.
    node.lodMask = m_LODMask;
    node.lodDataIndex = 0;
    node.flags = (node.flags & ~RenderSceneNode::kLODGroupMask) | (m_LODGroupSlot & RenderSceneNode::kLODGroupMask);
    scene.GetBounds()[handle] = m_Data.worldBounds;
    m_TransformUpdateFrame = -1;
    SetTransformInterest(true);
    // The dispatch may come up after the class: the first renderer in a
    // scene registers the system then.
    RegisterRenderersHierarchySystem();
    // The id is remembered so that RemoveFromScene lowers the same entry it raised here, even if
    // the game object can no longer be reached by then.
    m_CountedGameObject = GetGameObject().GetInstanceID();
    // Interest is switched on by the first renderer of an object alone. With two renderers the
    // count goes 0, 1, 2 and the second changes nothing; on removal interest ends when the count
    // is back at 0.
    if (RenderersInScene()[m_CountedGameObject]++ == 0)
        SetHierarchyInterest(GetGameObject(), true);
    OnAddedToScene();
    OnCullSceneChanged();
}

void Renderer::OnCullSceneChanged()
{
    if (m_SceneHandle != -1 && GetGameObjectPtr() != nullptr)
        GetRendererScene().GetNode(m_SceneHandle).sceneCullMask = GetCullSceneMask(GetGameObject());
}

void Renderer::SetLODData(uint32_t groupSlot, uint8_t levelMask)
{
    m_LODGroupSlot = groupSlot & RenderSceneNode::kLODGroupMask;
    // Slot 0 stands for no LOD group, so the level mask is forced to 0 with it.
    m_LODMask = m_LODGroupSlot != 0 ? levelMask : 0;
    if (m_SceneHandle == -1)
        return;
    RenderSceneNode& node = GetRendererScene().GetNode(m_SceneHandle);
    node.lodMask = m_LODMask;
    node.flags = (node.flags & ~RenderSceneNode::kLODGroupMask) | m_LODGroupSlot;
}

void Renderer::RemoveFromScene()
{
    // Interest ends first, while the transform can still be found through the game object.
    SetTransformInterest(false);
    const int32_t handle = m_SceneHandle;
    // Visibility is read before the node goes, and BecameInvisible is sent after the handle is
    // cleared, so the handlers see a renderer that has already left the scene.
    const bool wasVisible = IsVisibleFlagSet();
    if (RendererScene* scene = GetRendererScenePtr())
        scene->RemoveNode(handle);
    m_SceneHandle = -1;
    if (wasVisible)
        BecameInvisible();
    std::unordered_map<int32_t, int>& counts = RenderersInScene();
    const auto counted = counts.find(m_CountedGameObject);
    if (counted != counts.end() && --counted->second <= 0)
    {
        counts.erase(counted);
        // Looked up by id, because the object may be gone already; then there is no transform left
        // to unsubscribe.
        if (GameObject* go = PPtr<GameObject>(m_CountedGameObject).Dereference())
            SetHierarchyInterest(*go, false);
    }
    m_CountedGameObject = 0;
    OnRemovedFromScene();
}

void Renderer::RefreshSceneState()
{
    // A renderer that was already in the scene is not added again, so its shadow and occludee bits
    // are copied to the node here.
    UpdateSceneRegistration();
    UpdateSortingKey();
    if (m_SceneHandle == -1)
        return;
    RenderSceneNode& node = GetRendererScene().GetNode(m_SceneHandle);
    node.flags = (node.flags & ~(3u << RenderSceneNode::kShadowCastingShift)) |
                 (static_cast<uint32_t>(GetCastShadows()) << RenderSceneNode::kShadowCastingShift);
    node.occludee = (m_Data.flags & RendererFlagBits::kDynamicOccludee) ? 1 : 0;
}

void Renderer::SetTransformInterest(bool interested)
{
    RendererUpdateTable* table = GetRendererUpdateTablePtr();
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    // The systems are separate for each renderer type. A type without one gives -1, and the call
    // then does nothing.
    const int32_t system = table ? table->GetSystemIndex(GetRendererType()) : -1;
    Transform* transform = GetGameObjectPtr() ? GetGameObject().QueryComponent<Transform>() : nullptr;
    if (system == -1 || dispatch == nullptr || transform == nullptr || transform->GetHierarchy() == nullptr)
        return;
    const TransformAccess access = transform->GetTransformAccess();
    dispatch->SetSystemInterested(*access.hierarchy, access.index, system, interested);
    // Marks the transform for this one system, for example mask 8 for system 3, so a new renderer
    // is updated once without having moved.
    if (interested)
        MarkTransformChangedForSystems(access, 1ull << system);
}

void Renderer::RefreshSceneNode()
{
    RendererUpdateTable* table = GetRendererUpdateTablePtr();
    Transform* transform = GetGameObjectPtr() ? GetGameObject().QueryComponent<Transform>() : nullptr;
    if (m_SceneHandle == -1 || table == nullptr || transform == nullptr || transform->GetHierarchy() == nullptr)
        return;
    const TransformAccess access = transform->GetTransformAccess();
    // The mask is limited to renderer systems that already watch this transform, so no unrelated
    // system sees a change.
    MarkTransformChangedForSystems(access, table->GetAllSystemsMask() & access.hierarchy->interested[access.index]);
}

Transform* Renderer::GetRenderingTransform() const
{
    // Without a batch the renderer draws with its own transform. A batched one uses its batch
    // root, and the identity transform if the root is gone. The result can be null.
    if (m_Data.staticBatchInfo.subMeshCount == 0)
        return GetGameObjectPtr() ? GetGameObject().QueryComponent<Transform>() : nullptr;
    if (Transform* root = dynamic_pptr_cast<Transform>(Object::IDToPointer(m_StaticBatchRoot)))
        return root;
    return GetInternalIdentityTransform();
}

void Renderer::UpdateTransformInfo()
{
    // Updates this renderer immediately instead of waiting for the next full pass. Without a table
    // or a game object the stored values remain as they are.
    if (RendererUpdateTable* table = GetRendererUpdateTablePtr())
        if (GetGameObjectPtr() != nullptr)
            table->UpdateSingleRenderer(*this, GetRendererScenePtr());
}

// Not const, because it brings the data up to date before returning a copy. The two getters below
// work the same way.
AABB Renderer::GetWorldAABB()
{
    UpdateTransformInfo();
    return m_Data.worldBounds;
}

AABB Renderer::GetLocalAABB()
{
    UpdateTransformInfo();
    return m_Data.localBounds;
}

Matrix4x4f Renderer::GetWorldMatrix()
{
    UpdateTransformInfo();
    return m_Data.worldMatrix;
}

namespace
{
bool HasExtent(const AABB& box)
{
    // One non-zero axis is enough, so a flat or line-shaped box still counts as having a size.
    const Vector3f& e = box.GetExtent();
    return e.x != 0.0f || e.y != 0.0f || e.z != 0.0f;
}
} // namespace

bool CalculateWorldAABBFromRenderer(GameObject& go, AABB& out)
{
    Renderer* renderer = go.QueryComponent<Renderer>();
    if (renderer)
        out = renderer->GetWorldAABB();
    // The box is filled only if a renderer was found, and the test checks that first. On failure
    // the output is a zero box at the origin, not the renderer's empty box.
    if (renderer && HasExtent(out))
        return true;
    out = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    return false;
}

AABB CalculateWorldAABBFromRenderer(GameObject& go)
{
    AABB box;
    // The result flag is dropped, so a zero box is the sole sign that there was no renderer or no
    // extent.
    CalculateWorldAABBFromRenderer(go, box);
    return box;
}

bool CalculateLocalAABBFromRenderer(GameObject& go, AABB& out)
{
    // The output is set to a zero box at once, so each early return below leaves it defined.
    out = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    Renderer* renderer = go.QueryComponent<Renderer>();
    if (!renderer)
        return false;
    const AABB local = renderer->GetLocalAABB();
    Transform* rendering = renderer->GetRenderingTransform();
    if (!HasExtent(local) || !rendering)
        return false;
    // The local box is carried into world space by the renderer's matrix and from there into the
    // space of the transform it draws with. If the two matrices cancel out, the box comes back
    // unchanged apart from rounding.
    const Matrix4x4f worldToLocal = rendering->GetWorldToLocalMatrix();
    const Matrix4x4f world = renderer->GetWorldMatrix();
    Matrix4x4f toRendering;
    MultiplyMatrices4x4(&worldToLocal, &world, &toRendering);
    TransformAABB(local, toRendering, out);
    return true;
}

void Renderer::OnLayersChanged()
{
    // The node holds its own copy of the layer for culling, so a change on the game object has to
    // be written there too.
    if (m_SceneHandle != -1)
        GetRendererScene().GetNode(m_SceneHandle).layer = GetLayer();
}

// ---------------------------------------------------------------------------
// Stored form

template<class TransferFunction>
void Renderer::TransferFlagBits(TransferFunction& transfer, const char* name, uint32_t shift, uint32_t mask,
                                TransferMetaFlags flags)
{
    // Moves a bit field through a byte. For shift 8 and mask 1, flags of 0x100 give the value 1,
    // and reading back 0 clears bit 8 and no other. The mask is applied again on reading, so an
    // oversized stored value such as 7 with mask 3 becomes 3.
    uint8_t value = static_cast<uint8_t>((m_Data.flags >> shift) & mask);
    transfer.Transfer(value, name, flags);
    if (transfer.IsReading())
        m_Data.flags = (m_Data.flags & ~(mask << shift)) | ((static_cast<uint32_t>(value) & mask) << shift);
}

template<class TransferFunction>
void Renderer::Transfer(TransferFunction& transfer)
{
    // The sequence of fields and Align calls is the stored layout, so a field must not be moved on
    // its own.
    Super::Transfer(transfer);
    bool enabled = m_Enabled != 0;
    transfer.Transfer(enabled, "m_Enabled", kHideInEditorMask);
    if (transfer.IsReading())
        m_Enabled = enabled ? 1 : 0;
    TransferFlagBits(transfer, "m_CastShadows", RendererFlagBits::kCastShadowsShift, 3u, kNoTransferFlags);
    TransferFlagBits(transfer, "m_ReceiveShadows", 8, 1u, kTreatIntegerValueAsBoolean);
    TransferFlagBits(transfer, "m_DynamicOccludee", 18, 1u, kTreatIntegerValueAsBoolean);
    TransferFlagBits(transfer, "m_MotionVectors", RendererFlagBits::kMotionVectorsShift, 3u, kNoTransferFlags);
    TransferFlagBits(transfer, "m_LightProbeUsage", RendererFlagBits::kLightProbeShift, 3u, kNoTransferFlags);
    TransferFlagBits(transfer, "m_ReflectionProbeUsage", RendererFlagBits::kReflectionProbeShift, 3u, kNoTransferFlags);
    transfer.Align();
    const TransferMetaFlags hidden = static_cast<TransferMetaFlags>(kHideInEditorMask | kNotAnimatableMetaFlag);
    transfer.Transfer(m_Data.lightmapIndex, "m_LightmapIndex", hidden);
    transfer.Transfer(m_Data.realtimeLightmapIndex, "m_LightmapIndexDynamic", hidden);
    transfer.Transfer(m_Data.lightmapST, "m_LightmapTilingOffset", hidden);
    transfer.Transfer(m_Data.realtimeLightmapST, "m_LightmapTilingOffsetDynamic", hidden);
    TRANSFER(m_Materials);
    transfer.Align();
    transfer.Transfer(m_Data.staticBatchInfo, "m_StaticBatchInfo", kHideInEditorMask);
    // The member is a bare instance id, so it is wrapped in a PPtr for the transfer to treat it as
    // an object reference. It is copied back after each transfer, not just when reading, so a pass
    // that remaps references takes effect as well. The two references below are handled alike.
    PPtr<Transform> batchRoot(m_StaticBatchRoot);
    transfer.Transfer(batchRoot, "m_StaticBatchRoot", kHideInEditorMask);
    m_StaticBatchRoot = batchRoot.GetInstanceID();
    PPtr<Transform> anchor(m_ProbeAnchor);
    transfer.Transfer(anchor, "m_ProbeAnchor");
    m_ProbeAnchor = anchor.GetInstanceID();
    PPtr<GameObject> volume(m_LightProbeVolumeOverride);
    transfer.Transfer(volume, "m_LightProbeVolumeOverride");
    m_LightProbeVolumeOverride = volume.GetInstanceID();
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", hidden);
    transfer.Transfer(m_SortingLayer, "m_SortingLayer", kHideInEditorMask);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", kHideInEditorMask);
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(Renderer);

void Renderer::RegisterClass()
{
    // Abstract: no factory (the class has no pure virtual operation, so the
    // generic descriptor would still instantiate one).
    TypeRegistrationDesc desc = {};
    // The record is filled by position, so the values must follow the member order of TypeRecord.
    // The null after the base type is the factory left out on purpose.
    desc.init = TypeRecord{ Super::GetTypeStatic(), nullptr, "Renderer", "", "Core", 25, static_cast<int32_t>(sizeof(Renderer)),
                            kInvalidTypeIndex, 0, true, false, false, false, nullptr, 0 };
    desc.type = &s_TypeRecord;
    desc.initCallback = &Renderer::InitializeClass;
    desc.postInitCallback = &Renderer::PostInitializeClass;
    desc.cleanupCallback = &Renderer::CleanupClass;
    GetTypeRegistry().RegisterType(desc);
}
