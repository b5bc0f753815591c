/*
 * Implements a canvas that lives in one of two lists: the manager's, when it is a root or
 * overrides sorting, or its parent's child list otherwise. Transform re-parenting and the
 * hierarchy message both lead to UpdateParentCanvas, which finds the nearest usable canvas above
 * and moves this one between the lists. Getters for shared settings walk m_ParentCanvas to the
 * canvas that decides the value, so they are only as fresh as that link. Changes are mostly
 * recorded as regather and rebatch flags in m_RenderData, not carried out here. Screen-space roots
 * also size, scale and place their own rect transform.
 */
#include "Runtime/UI/Canvas.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/UI/CanvasBatching.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/CanvasUpdate.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"

namespace UI
{
TypeRecord Canvas::s_TypeRecord;

// Broadcast by SendToSubtree. Besides scripts it reaches canvases through the callback set in
// InitializeClass, which is how nested canvases learn that a canvas above them came, went or
// changed its sorting.
MessageIdentifier kCanvasHierarchyChanged("OnCanvasHierarchyChanged", MessageIdentifier::kSendToScripts);
MessageIdentifier kCanvasGroupChanged("OnCanvasGroupChanged", MessageIdentifier::kSendToScripts);

namespace
{
const TransferMetaFlags kLayerFlags = static_cast<TransferMetaFlags>(kHideInEditorMask | (1u << 23));

// The canvas transform systems: moves (interest 7), sibling order (32) and
// re-parenting (the hierarchy dispatch, interest 4).
int s_MoveSystem = -1;
// An id of -1 means not registered; SetCanvasInterest and CleanupClass skip negative ids.
int s_OrderSystem = -1;
int s_HierarchySystem = -1;

// Runs for transforms that were given a new parent. Entries without a transform or game object are
// skipped, and canvases on the object look up their parent canvas again.
void OnHierarchyChangedBatch(const TransformAccess* entries, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* transform = entries[i].hierarchy->transforms[entries[i].index];
        GameObject* go = transform ? transform->GetGameObjectPtr() : nullptr;
        if (go == nullptr)
            continue;
        for (int c = 0; c < go->GetComponentCount(); ++c)
            if (Canvas* canvas = dynamic_pptr_cast<Canvas>(go->GetComponentPtrAtIndex(c)))
                canvas->UpdateParentCanvas();
    }
}

// The recursion follows child lists, which leave out nested canvases that override sorting. Those
// are in the manager's list, so the caller has to start from that list to reach them too.
void OrRegatherRecursively(Canvas& canvas)
{
    canvas.GetRenderData().flags |= kCanvasRegather;
    for (Canvas* child : canvas.GetChildCanvases())
        OrRegatherRecursively(*child);
}

// Reached by the canvas itself and by canvases below the sender. The listed trees are marked for
// regathering even when the receiver is inactive, because its coming or going can change what they
// draw.
void OnCanvasHierarchyChangedMessage(void* receiver, int, MessageData&)
{
    Canvas& canvas = *static_cast<Canvas*>(receiver);
    if (CanvasManager* manager = GetCanvasManager())
    {
        const std::vector<Canvas*> listed = manager->GetCanvases();
        for (Canvas* c : listed)
            OrRegatherRecursively(*c);
    }
    // A canvas that is not added must not go on to UpdateParentCanvas, which could enter it in a
    // list.
    if (!canvas.IsAddedToManager())
        return;
    canvas.UpdateParentCanvas();
    // Has to follow UpdateParentCanvas: the stored matrix is the root's, and the root may just
    // have changed.
    canvas.StoreRootWorldToLocal();
    canvas.GetRenderData().flags |= kCanvasRebatchAndRegather;
}

// Turned on in AddToManager and off in RemoveFromManager, so transform changes are tracked just
// while the canvas is active. A transform without hierarchy storage has no access index to
// register and is left alone.
void SetCanvasInterest(Transform* transform, bool interested)
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (transform == nullptr || transform->GetHierarchy() == nullptr)
        return;
    const TransformAccess access = transform->GetTransformAccess();
    if (dispatch)
        for (int system : {s_MoveSystem, s_OrderSystem})
            if (system >= 0)
                dispatch->SetSystemInterested(*access.hierarchy, access.index, system, interested);
    if (s_HierarchySystem >= 0)
        TransformHierarchyChangeDispatch::SetSystemInterested(*access.hierarchy, access.index, s_HierarchySystem, interested);
}

// A NaN compares false and comes back unchanged, so SetScaleFactor has to test for it before
// calling this.
float MaxAtLeast(float value, float minimum)
{
    return value < minimum ? minimum : value;
}
} // namespace

int GetCanvasMoveSystem()
{
    return s_MoveSystem;
}
int GetCanvasOrderSystem()
{
    return s_OrderSystem;
}

// The m_Applied fields start equal to the settings they mirror, such as 100 for both plane
// distances, so a later difference means the setting was changed without its effects being
// applied.
Canvas::Canvas(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_RenderMode(kRenderModeWorldSpace), m_OverlayMatrix(Matrix4x4f::kIdentity), m_ParentCanvas(nullptr),
      m_NestedOrder(0.0f), m_ScaleFactor(1.0f), m_ReferencePixelsPerUnit(100.0f), m_PixelPerfect(false), m_OverridePixelPerfect(false),
      m_ReceivesEvents(true), m_PlaneDistance(100.0f), m_SortingLayerID(0), m_SortingOrder(0), m_TargetDisplay(0),
      m_OverrideSorting(false), m_BoundsDirty(true), m_SortingBucketNormalizedSize(0.0f), m_BeingDestroyed(false),
      m_AdditionalShaderChannelsFlag(0), m_AppliedPlaneDistance(100.0f), m_AppliedPixelPerfect(false), m_AppliedOverrideSorting(false),
      m_AppliedBucketSize(0.0f), m_SortingLayerValue(0), m_ChildCanvases(label)
{
    m_RenderData.canvas = this;
}

Canvas::~Canvas()
{
    ReleaseRenderData(m_RenderData);
}

// Names and order here define the stored layout. The scale factor and reference pixels per unit
// are not stored, so a newly created canvas starts from the constructor's 1 and 100 whatever was
// saved.
template<class TransferFunction>
void Canvas::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    transfer.Transfer(m_Camera, "m_Camera");
    transfer.Transfer(m_PlaneDistance, "m_PlaneDistance");
    transfer.Transfer(m_PixelPerfect, "m_PixelPerfect");
    transfer.Transfer(m_ReceivesEvents, "m_ReceivesEvents");
    transfer.Transfer(m_OverrideSorting, "m_OverrideSorting");
    transfer.Transfer(m_OverridePixelPerfect, "m_OverridePixelPerfect");
    transfer.Transfer(m_SortingBucketNormalizedSize, "m_SortingBucketNormalizedSize");
    transfer.Transfer(m_AdditionalShaderChannelsFlag, "m_AdditionalShaderChannelsFlag");
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", kLayerFlags);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", kHideInEditorMask);
    transfer.Transfer(m_TargetDisplay, "m_TargetDisplay", kHideInEditorMask);
    // Before version 3 the extra vertex channels were always there.
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(2))
        m_AdditionalShaderChannelsFlag = 25;
}

IMPLEMENT_OBJECT_SERIALIZE(Canvas);

void Canvas::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<Canvas>("Canvas", "UI", 223, 0);
    desc.init.module = "UI";
    desc.initCallback = &Canvas::InitializeClass;
    desc.cleanupCallback = &Canvas::CleanupClass;
    GetTypeRegistry().RegisterType(desc);
}

// The transform systems are registered before the manager is created, and CleanupClass takes them
// down the other way round: manager first, then systems.
void Canvas::InitializeClass()
{
    GetMessageHandler().SetMessageCallback(TypeOf<Canvas>(), kCanvasHierarchyChanged, &OnCanvasHierarchyChangedMessage, nullptr);
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
    {
        s_MoveSystem = dispatch->RegisterSystem(kInterestPosition | kInterestRotation | kInterestScale);
        s_OrderSystem = dispatch->RegisterSystem(kInterestSiblingOrder);
    }
    if (TransformHierarchyChangeDispatch* hierarchy = GetTransformHierarchyChangeDispatchPtr())
        s_HierarchySystem = hierarchy->RegisterSystem(kHierarchyChangeParent, &OnHierarchyChangedBatch);
    // The property ids the batches set, made at start.
    InitializeCanvasShaderProperties();
    CreateCanvasManager();
}

void Canvas::CleanupClass()
{
    DestroyCanvasManager();
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
    {
        if (s_MoveSystem >= 0)
            dispatch->UnregisterSystem(&s_MoveSystem);
        if (s_OrderSystem >= 0)
            dispatch->UnregisterSystem(&s_OrderSystem);
    }
    if (TransformHierarchyChangeDispatch* hierarchy = GetTransformHierarchyChangeDispatchPtr())
        if (s_HierarchySystem >= 0)
            hierarchy->UnregisterSystem(&s_HierarchySystem);
    // Also covers the case where a dispatcher was already gone and its system could not be
    // unregistered above.
    s_MoveSystem = s_OrderSystem = s_HierarchySystem = -1;
}

Transform* Canvas::GetTransformPtr() const
{
    GameObject* go = GetGameObjectPtr();
    return go ? static_cast<Transform*>(go->QueryTransform()) : nullptr;
}

// ---------------------------------------------------------------- effective values
Canvas* Canvas::GetRootCanvas()
{
    // The loop ends because UpdateParentCanvas picks parents from higher up the transform tree.
    Canvas* c = this;
    while (c->m_ParentCanvas)
        c = c->m_ParentCanvas;
    return c;
}

const Canvas* Canvas::GetRootCanvas() const
{
    return const_cast<Canvas*>(this)->GetRootCanvas();
}

// Stops at the nearest canvas that overrides sorting. With root R, an overriding child A and a
// plain grandchild B, the sorting root of B is A, while its root canvas is still R.
Canvas* Canvas::GetSortingRoot()
{
    Canvas* c = this;
    while (c->m_ParentCanvas && !c->m_OverrideSorting)
        c = c->m_ParentCanvas;
    return c;
}

const Canvas* Canvas::GetSortingRoot() const
{
    return const_cast<Canvas*>(this)->GetSortingRoot();
}

// The mode in effect, taken from the root. Camera mode without a camera counts as overlay, so it
// can differ from GetOwnRenderMode even on a root.
int Canvas::GetRenderMode() const
{
    const Canvas* root = GetRootCanvas();
    if (root->m_RenderMode == kRenderModeScreenSpaceCamera && root->m_Camera.Dereference() == nullptr)
        return kRenderModeScreenSpaceOverlay;
    return root->m_RenderMode;
}

Camera* Canvas::GetWorldCamera() const
{
    return GetRootCanvas()->m_Camera.Dereference();
}

float Canvas::GetScaleFactor() const
{
    return GetRootCanvas()->m_ScaleFactor;
}

// The factor belongs to the root, so calling this on a nested canvas rescales the whole tree. NaN
// is ignored and small, zero or negative values become 0.0001, because PlaceRootRect divides by
// the factor.
void Canvas::SetScaleFactor(float value)
{
    Canvas* root = GetRootCanvas();
    if (value != value)
        return;
    value = MaxAtLeast(value, 0.0001f);
    if (value == root->m_ScaleFactor)
        return;
    root->m_ScaleFactor = value;
    // The rect is resized before the message goes out, so receivers that read it see the new
    // dimensions.
    root->UpdateCanvasRectTransform(true);
    root->SendToSubtree(kRectTransformDimensionsChange);
}

float Canvas::GetReferencePixelsPerUnit() const
{
    return GetRootCanvas()->m_ReferencePixelsPerUnit;
}

// Stored on the root like the scale factor, but it plays no part in PlaceRootRect, so the subtree
// is told without the rect being placed again.
void Canvas::SetReferencePixelsPerUnit(float value)
{
    Canvas* root = GetRootCanvas();
    value = MaxAtLeast(value, 0.0001f);
    if (value == root->m_ReferencePixelsPerUnit)
        return;
    root->m_ReferencePixelsPerUnit = value;
    root->SendToSubtree(kRectTransformDimensionsChange);
}

// The same kind of walk as for sorting, but with its own override flag: a canvas can take sorting
// from one ancestor and pixel perfection from another.
bool Canvas::GetPixelPerfect() const
{
    const Canvas* c = this;
    while (c->m_ParentCanvas && !c->m_OverridePixelPerfect)
        c = c->m_ParentCanvas;
    return c->m_PixelPerfect;
}

int Canvas::GetRenderOrder() const
{
    CanvasManager* manager = GetCanvasManager();
    return manager ? manager->GetCanvasIndex(this) : 0;
}

// Ignored on a root, which already sorts by its own values. The flag is set before
// ApplyOverrideSortingChange, which reads the new value to decide which list the canvas moves to.
void Canvas::SetOverrideSorting(bool value)
{
    if (m_ParentCanvas == nullptr || value == m_OverrideSorting)
        return;
    m_OverrideSorting = value;
    ApplyOverrideSortingChange();
}

int16_t Canvas::GetSortingOrder() const
{
    return GetSortingRoot()->m_SortingOrder;
}

// Ignored while the order is inherited, since GetSortingOrder would read the sorting root's value
// anyway. The order is held in 16 bits, so the range is -32768 to 32767.
void Canvas::SetSortingOrder(int value)
{
    if (m_ParentCanvas && !m_OverrideSorting)
        return;
    m_SortingOrder = static_cast<int16_t>(value);
    if (GetRenderMode() == kRenderModeScreenSpaceOverlay)
        if (CanvasManager* manager = GetCanvasManager())
            manager->SortCanvases();
}

int32_t Canvas::GetSortingLayerID() const
{
    return GetSortingRoot()->m_SortingLayerID;
}

// Ignored in overlay mode and while sorting is inherited. An id unknown to the tag manager becomes
// 0 before the comparison, so an invalid id on a canvas already at 0 changes nothing.
void Canvas::SetSortingLayerID(int32_t id)
{
    if (GetRenderMode() == kRenderModeScreenSpaceOverlay || (m_ParentCanvas && !m_OverrideSorting))
        return;
    TagManager* tags = GetTagManagerPtr();
    if (tags && !tags->IsValidSortingLayerID(static_cast<uint32_t>(id)))
        id = 0;
    if (id == m_SortingLayerID)
        return;
    m_SortingLayerID = id;
    RecomputeSortingLayerValue();
}

int16_t Canvas::GetSortingLayerValue() const
{
    return GetSortingRoot()->m_SortingLayerValue;
}

// Caches the layer's value for the stored id, so sorting does not have to ask the tag manager. It
// must be refreshed whenever the id changes, as the setter and AwakeAfterLoad do. Without a tag
// manager it is 0.
void Canvas::RecomputeSortingLayerValue()
{
    TagManager* tags = GetTagManagerPtr();
    m_SortingLayerValue = tags ? static_cast<int16_t>(tags->GetSortingLayerValueFromUniqueID(static_cast<uint32_t>(m_SortingLayerID))) : 0;
}

int Canvas::GetTargetDisplay() const
{
    return GetRootCanvas()->m_TargetDisplay;
}

// Stores the mode on this canvas. On a nested one GetRenderMode keeps returning the root's, so the
// new value shows once the canvas becomes a root.
void Canvas::SetRenderMode(int mode)
{
    if (mode == m_RenderMode)
        return;
    m_RenderMode = mode;
    m_RenderData.flags |= kCanvasRebatchAndRegather;
    if (CanvasManager* manager = GetCanvasManager())
        manager->SortCanvases();
}

void Canvas::SetCamera(Camera* camera)
{
    m_Camera = PPtr<Camera>(camera);
}

void Canvas::SetPlaneDistance(float distance)
{
    m_PlaneDistance = distance;
    // Kept in step so that AwakeAfterLoad does not take this change for one still to be applied.
    m_AppliedPlaneDistance = distance;
    if (IsRootCanvas())
        if (CanvasManager* manager = GetCanvasManager())
            manager->SortCanvases();
}

void Canvas::SetSortingBucketNormalizedSize(float size)
{
    m_SortingBucketNormalizedSize = std::max(0.0f, std::min(1.0f, size));
    m_RenderData.flags |= kCanvasRebatchAndRegather;
}

void Canvas::SetAdditionalShaderChannelsFlag(int32_t flags)
{
    m_AdditionalShaderChannelsFlag = flags;
    m_RenderData.flags |= kCanvasRebatchAndRegather;
}

void Canvas::GetRenderingDisplaySize(int display, float& width, float& height)
{
    const PlayerRenderServices& services = GetPlayerRenderServices();
    // Without a display-count service the count is 1, so no index passes the test below and the
    // main screen's size is used. With two displays, index 1 uses its own size and index 2 falls
    // back to the screen.
    const int count = services.getDisplayCount ? services.getDisplayCount() : 1;
    if (display > 0 && display < count)
        if (const DisplayInfo* info = GetDisplayInfo(display))
        {
            width = static_cast<float>(info->renderingWidth);
            height = static_cast<float>(info->renderingHeight);
            return;
        }
    width = static_cast<float>(GetScreenManager().GetWidth());
    height = static_cast<float>(GetScreenManager().GetHeight());
}

Matrix4x4f Canvas::GetRootWorldToLocalMatrix() const
{
    Transform* transform = GetRootCanvas()->GetTransformPtr();
    return transform ? transform->GetWorldToLocalMatrix() : Matrix4x4f(Matrix4x4f::kIdentity);
}

Matrix4x4f Canvas::GetRootLocalToWorldMatrix() const
{
    Transform* transform = GetRootCanvas()->GetTransformPtr();
    return transform ? transform->GetLocalToWorldMatrix() : Matrix4x4f(Matrix4x4f::kIdentity);
}

// Derives the cell from the longer side of this canvas's rect and the root's bucket size. A bucket
// of 0 is replaced by 0.1, a canvas without a rect transform gets 120, and the result is at least
// 1.
int32_t Canvas::ComputeCanvasCellSize() const
{
    RectTransform* rect = dynamic_pptr_cast<RectTransform>(GetTransformPtr());
    if (rect == nullptr)
        return 120;
    const Rectf r = rect->GetRect();
    const float bucket = GetRootCanvas()->m_SortingBucketNormalizedSize;
    const int32_t cell = CanvasCellSizeOfExtent(std::max(r.width, r.height), bucket != 0.0f ? bucket : 0.1f);
    return std::max(cell, 1);
}

// Takes a snapshot that does not follow later moves or re-parenting, so code that changes the root
// has to call it again.
void Canvas::StoreRootWorldToLocal()
{
    m_RenderData.rootWorldToLocal = GetRootWorldToLocalMatrix();
}

void Canvas::MarkBoundsDirtyUpwards()
{
    for (Canvas* c = this; c; c = c->m_ParentCanvas)
        c->m_BoundsDirty = true;
}

void Canvas::SendToSubtree(const MessageIdentifier& message)
{
    if (Transform* transform = GetTransformPtr())
    {
        MessageData data;
        transform->BroadcastMessageAny(message, data);
    }
}

// ---------------------------------------------------------------- placement
void Canvas::UpdateCanvasRectTransform(bool placeCamera)
{
    // PlaceRootRect returns at once for a canvas that has a parent; nested canvases keep the rect
    // their own layout gives them.
    PlaceRootRect(placeCamera);
    for (size_t i = 0; i < m_ChildCanvases.size(); ++i)
        m_ChildCanvases[i]->UpdateCanvasRectTransform(true);
}

// Makes a root's rect cover its display or camera viewport. On a 1920 x 1080 overlay with scale
// factor 2, the size becomes 960 x 540, the local scale 2 and the position (960, 540), so it still
// covers 1920 x 1080. World-space and nested canvases are left untouched.
void Canvas::PlaceRootRect(bool placeCamera)
{
    RectTransform* rect = dynamic_pptr_cast<RectTransform>(GetTransformPtr());
    if ((m_RenderMode != kRenderModeScreenSpaceOverlay && m_RenderMode != kRenderModeScreenSpaceCamera) || rect == nullptr ||
        !IsRootCanvas())
        return;
    Transform* parent = rect->GetParent();
    if (m_RenderMode == kRenderModeScreenSpaceOverlay)
    {
        // An overlay under a parent is first brought back to world z = 0, keeping its x and y.
        const Vector3f world = rect->GetPosition();
        if (std::fabs(world.z) > 0.0001f && parent)
            rect->SetLocalPosition(parent->InverseTransformPoint(Vector3f(world.x, world.y, 0.0f)));
    }
    rect->SetAnchorMin(Vector2f(0, 0));
    rect->SetAnchorMax(Vector2f(0, 0));
    rect->SetPivot(Vector2f(0.5f, 0.5f));
    // Uses the mode in effect, so camera mode without a camera is laid out as an overlay. This is
    // also what guarantees that the camera in the else branch is not null.
    const bool overlay = GetRenderMode() == kRenderModeScreenSpaceOverlay;
    float w = 0, h = 0, s = 1.0f;
    if (overlay)
    {
        GetRenderingDisplaySize(m_TargetDisplay, w, h);
        s = m_ScaleFactor;
    }
    else
    {
        Camera* camera = m_Camera.Dereference();
        const Rectf viewport = camera->GetScreenViewportRect();
        w = viewport.width;
        h = viewport.height;
        // Rejects a zero or NaN height; the scale then stays at 1 instead of dividing by it.
        if (h != 0.0f && h == h)
        {
            // World height the camera sees at the plane: twice the orthographic size, or 2 *
            // distance * tan(fov / 2), with the angle turned into radians. For a 60 degree view at
            // distance 100 that is about 115.5, and over 1080 pixels it gives a scale of about
            // 0.107 per pixel.
            const float extent = camera->GetOrthographic() ? 2.0f * camera->GetOrthographicSize()
                                                            : 2.0f * m_PlaneDistance * std::tan(camera->GetFieldOfView() * 0.5f * 3.14159265358979f / 180.0f);
            s = extent / h;
        }
        s *= m_ScaleFactor;
    }
    // The size is divided by the scale factor and the local scale contains it, so the factor
    // changes how large elements look but not the area covered.
    const Vector2f size(w / m_ScaleFactor, h / m_ScaleFactor);
    if (!(rect->GetSizeDelta() == size))
        rect->SetSizeDelta(size);
    if (overlay)
    {
        const Vector3f centre(w / 2.0f, h / 2.0f, 0.0f);
        const Vector3f inParent = parent ? parent->InverseTransformPoint(centre) : centre;
        const Vector2f anchored = rect->GetAnchoredPosition();
        const float dx = anchored.x - inParent.x, dy = anchored.y - inParent.y;
        // A squared distance: the anchored position is left alone when it is within 0.0001 of the
        // centre.
        if (dx * dx + dy * dy > 0.00000001f)
            rect->SetAnchoredPosition(Vector2f(w / 2.0f, h / 2.0f));
        rect->SetLocalTRS(centre, Quaternionf::identity(), Vector3f(s, s, s));
    }
    else
    {
        if (!(rect->GetLocalScale() == Vector3f(s, s, s)))
            rect->SetLocalScale(Vector3f(s, s, s));
        if (placeCamera)
            PlaceInFrontOfCamera();
    }
}

// Puts the canvas m_PlaneDistance along the camera's forward axis and gives it the camera's
// rotation. An unrotated camera at (0, 1, -10) with distance 100 puts it at (0, 1, 90). Position
// and rotation are written only when they differ.
void Canvas::PlaceInFrontOfCamera()
{
    if (GetRenderMode() != kRenderModeScreenSpaceCamera)
        return;
    Camera* camera = GetWorldCamera();
    Transform* transform = GetTransformPtr();
    Transform* cameraTransform = camera && camera->GetGameObjectPtr() ? static_cast<Transform*>(camera->GetGameObject().QueryTransform()) : nullptr;
    // A camera below the canvas would be carried along by the move, so the target would shift with
    // every call; such a canvas stays where it is.
    if (transform == nullptr || cameraTransform == nullptr || cameraTransform->IsChildOf(*transform))
        return;
    const Quaternionf rotation = cameraTransform->GetRotation();
    const Vector3f target = cameraTransform->GetPosition() + RotateVectorByQuat(rotation, Vector3f(0, 0, m_PlaneDistance));
    if (!(transform->GetPosition() == target))
        transform->SetPosition(target);
    const Quaternionf current = transform->GetRotation();
    if (!(current.x == rotation.x && current.y == rotation.y && current.z == rotation.z && current.w == rotation.w))
        transform->SetRotation(rotation);
}

// ---------------------------------------------------------------- membership
void Canvas::AddChildCanvas(Canvas* child)
{
    // A child is listed once, so callers may add it again without checking.
    if (std::find(m_ChildCanvases.begin(), m_ChildCanvases.end(), child) != m_ChildCanvases.end())
        return;
    m_ChildCanvases.push_back(child);
    m_RenderData.flags |= kCanvasRegather;
}

// Does nothing for a canvas that is not listed, which lets CleanupBeforeDestroy call it for an
// overriding canvas too. On removal the manager also drops its dirty set for the child.
void Canvas::RemoveChildCanvas(Canvas* child)
{
    auto it = std::find(m_ChildCanvases.begin(), m_ChildCanvases.end(), child);
    if (it == m_ChildCanvases.end())
        return;
    m_ChildCanvases.erase(it);
    m_RenderData.flags |= kCanvasRegather;
    if (CanvasManager* manager = GetCanvasManager())
        manager->RemoveDirtySetOf(child);
}

// Keeps the rule that a canvas sits in the manager's list or in its parent's, not both.
// UnlistFromManagerOrParent makes the same choice, so m_ParentCanvas and m_OverrideSorting must
// not change between listing and unlisting.
void Canvas::ListInManagerOrParent()
{
    if (m_ParentCanvas == nullptr || m_OverrideSorting)
    {
        if (CanvasManager* manager = GetCanvasManager())
            manager->AddCanvas(this);
    }
    else
        m_ParentCanvas->AddChildCanvas(this);
}

void Canvas::UnlistFromManagerOrParent()
{
    if (m_ParentCanvas == nullptr || m_OverrideSorting)
    {
        if (CanvasManager* manager = GetCanvasManager())
            manager->RemoveCanvas(this);
    }
    else
        m_ParentCanvas->RemoveChildCanvas(this);
}

// Finds the nearest usable canvas above and moves this one under it. If the parent is the same as
// before, nothing is touched, so it is cheap to call after an unrelated hierarchy change.
void Canvas::UpdateParentCanvas()
{
    Transform* transform = GetTransformPtr();
    Canvas* found = nullptr;
    // Starts at the parent transform, so a canvas cannot become its own parent.
    for (Transform* t = transform ? transform->GetParent() : nullptr; t && !found; t = t->GetParent())
    {
        GameObject* go = t->GetGameObjectPtr();
        Canvas* candidate = go ? go->QueryComponent<Canvas>() : nullptr;
        // A canvas marked as being destroyed is passed over, so its nested canvases attach to the
        // next one up or become roots.
        if (candidate && (go->IsActive() || candidate->IsAddedToManager()) && !candidate->m_BeingDestroyed)
            found = candidate;
    }
    if (found == m_ParentCanvas)
        return;
    // Must run while the old link is still in place, since the marking follows m_ParentCanvas up
    // to the old ancestors.
    if (m_ParentCanvas)
        MarkBoundsDirtyUpwards();
    if (found)
        found->MarkBoundsDirtyUpwards();
    // Unlisting depends on the old parent and listing on the new one, so the link is changed
    // between the two calls.
    UnlistFromManagerOrParent();
    m_ParentCanvas = found;
    ListInManagerOrParent();
}

// Moves a nested canvas between the lists after its flag has changed. UnlistFromManagerOrParent
// cannot be used here: it would read the new flag and look in the list the canvas is about to
// join. A root stays in the manager's list whatever the flag says.
void Canvas::ApplyOverrideSortingChange()
{
    m_AppliedOverrideSorting = m_OverrideSorting;
    if (m_ParentCanvas)
    {
        CanvasManager* manager = GetCanvasManager();
        if (m_OverrideSorting)
        {
            m_ParentCanvas->RemoveChildCanvas(this);
            if (manager)
                manager->AddCanvas(this);
        }
        else
        {
            m_ParentCanvas->AddChildCanvas(this);
            if (manager)
                manager->RemoveCanvas(this);
        }
    }
    SendToSubtree(kCanvasHierarchyChanged);
    StoreRootWorldToLocal();
    m_RenderData.flags |= kCanvasRebatchAndRegather;
}

// ---------------------------------------------------------------- lifecycle
void Canvas::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeAfterLoad(mode);
    m_RenderData.flags |= kCanvasRebatchAndRegather;
    // The mode is tested as a set of bits, so one call may run several of the steps below.
    const int bits = static_cast<int>(mode);
    if ((bits & (1 | 4)) && IsAddedToManager())
    {
        UpdateCanvasRectTransform(true);
        SendToSubtree(kRectTransformDimensionsChange);
    }
    if (bits & (1 | 4 | 8))
        RecomputeSortingLayerValue();
    // Records the current settings as the baseline that the bit 16 branch compares against.
    if (bits & (1 | 2))
    {
        m_AppliedPlaneDistance = m_PlaneDistance;
        m_AppliedPixelPerfect = m_PixelPerfect;
        m_AppliedOverrideSorting = m_OverrideSorting;
        m_AppliedBucketSize = m_SortingBucketNormalizedSize;
    }
    // Settings may have been written straight into the fields, past their setters. Each difference
    // from the baseline triggers the work that the change needs, and the baseline is then moved
    // along so it is done once.
    if (bits & 16)
    {
        if (m_PlaneDistance != m_AppliedPlaneDistance)
        {
            m_AppliedPlaneDistance = m_PlaneDistance;
            if (IsRootCanvas())
            {
                if (CanvasManager* manager = GetCanvasManager())
                    manager->SortCanvases();
                m_RenderData.flags |= kCanvasRebatchAndRegather;
            }
        }
        if (m_PixelPerfect != m_AppliedPixelPerfect)
        {
            m_AppliedPixelPerfect = m_PixelPerfect;
            SendToSubtree(kRectTransformDimensionsChange);
        }
        if (m_OverrideSorting != m_AppliedOverrideSorting)
            ApplyOverrideSortingChange();
        // Clamped before the comparison: a stored 1.5 becomes 1 and causes no rebatch if 1 was
        // already applied.
        m_SortingBucketNormalizedSize = std::max(0.0f, std::min(1.0f, m_SortingBucketNormalizedSize));
        if (m_SortingBucketNormalizedSize != m_AppliedBucketSize)
        {
            m_AppliedBucketSize = m_SortingBucketNormalizedSize;
            m_RenderData.flags |= kCanvasRebatchAndRegather;
        }
    }
}

void Canvas::CheckConsistency()
{
    Behaviour::CheckConsistency();
    m_ScaleFactor = MaxAtLeast(m_ScaleFactor, 0.001f);
    CanvasManager* manager = GetCanvasManager();
    if (m_ParentCanvas && manager)
    {
        // Brings the lists back in line with m_OverrideSorting in case the flag changed without
        // ApplyOverrideSortingChange. When the canvas is already in the right list, neither branch
        // runs.
        dynamic_array<Canvas*>& siblings = m_ParentCanvas->m_ChildCanvases;
        const bool inParent = std::find(siblings.begin(), siblings.end(), this) != siblings.end();
        if (inParent && m_OverrideSorting)
        {
            m_ParentCanvas->RemoveChildCanvas(this);
            manager->AddCanvas(this);
        }
        else if (!inParent && !m_OverrideSorting)
        {
            m_ParentCanvas->AddChildCanvas(this);
            manager->RemoveCanvas(this);
        }
    }
    if (manager && GetRenderMode() == kRenderModeScreenSpaceOverlay)
        manager->SortCanvases();
    GameObject* go = GetGameObjectPtr();
    // Without a rect transform PlaceRootRect would do nothing and ComputeCanvasCellSize would
    // return its fixed default.
    if (go && go->QueryComponent<RectTransform>() == nullptr)
        AddComponents(*go, TypeOf<RectTransform>(), nullptr);
    m_RenderData.flags |= kCanvasRebatchAndRegather;
}

// The canvas enters the manager's list first, and the hierarchy message can then move it under a
// parent through UpdateParentCanvas. The root matrix is stored after that, when the root is known.
void Canvas::AddToManager()
{
    SetCanvasInterest(GetTransformPtr(), true);
    if (CanvasManager* manager = GetCanvasManager())
        manager->AddCanvas(this);
    // Cleared before the message, otherwise nested canvases would still pass this one over as a
    // parent.
    m_BeingDestroyed = false;
    SendToSubtree(kCanvasHierarchyChanged);
    StoreRootWorldToLocal();
    m_RenderData.flags |= kCanvasRebatchAndRegather;
    if (m_ParentCanvas)
        m_ParentCanvas->m_RenderData.flags |= kCanvasRebatchAndRegather;
}

void Canvas::RemoveFromManager()
{
    // Comes before m_ParentCanvas is cleared, because the parent decides which list the canvas is
    // taken from.
    UnlistFromManagerOrParent();
    SendToSubtree(kCanvasHierarchyChanged);
    m_ParentCanvas = nullptr;
    ReleaseRenderData(m_RenderData);
    SetCanvasInterest(GetTransformPtr(), false);
}

void Canvas::WillBeDestroyed()
{
    Behaviour::WillBeDestroyed();
    // Set before the message, so that canvases below skip this one when they look for their new
    // parent.
    m_BeingDestroyed = true;
    if (GetGameObjectPtr())
        SendToSubtree(kCanvasHierarchyChanged);
}

void Canvas::CleanupBeforeDestroy()
{
    // Batch work has to finish before the data it uses is cleared and released below.
    WaitForCanvasBatchData(m_BatchData);
    ClearRenderData(m_RenderData);
    m_BatchData.Release();
    // Batch renderers handed to cameras this frame point at the list of
    // users inside this canvas: they are unlinked now, on the main thread,
    // since the memory may go later on the batch-delete thread while the
    // cameras still release their renderers.
    m_BatchData.users.ReleaseAll();
    // A canvas can go without leaving its manager first (a whole scene is
    // destroyed): nothing keeps pointing at it.
    if (CanvasManager* manager = GetCanvasManager())
    {
        manager->RemoveCanvas(this);
        manager->RemoveDirtySetOf(this);
        // Nested canvases that override sorting sit in the manager's list,
        // not in the child list, yet still name this one as their parent.
        for (Canvas* other : manager->GetCanvases())
            if (other->m_ParentCanvas == this)
                other->m_ParentCanvas = nullptr;
    }
    if (m_ParentCanvas)
        m_ParentCanvas->RemoveChildCanvas(this);
    m_ParentCanvas = nullptr;
    // Children hold a plain pointer to this canvas; clearing it turns them into roots instead of
    // leaving them with a dangling parent.
    for (Canvas* child : m_ChildCanvases)
        child->m_ParentCanvas = nullptr;
    m_ChildCanvases.clear();
    // Renderers still drawn by it forget it (their game objects may go later).
    const std::set<CanvasRenderer*> renderers = m_Renderers;
    // Loops over a copy because SetCanvas updates m_Renderers, and erasing from the set during the
    // loop would invalidate the iterator.
    for (CanvasRenderer* renderer : renderers)
        renderer->SetCanvas(nullptr);
    Behaviour::CleanupBeforeDestroy();
}

// Frees the batches but keeps the canvas in use; the flags ask for them to be built again.
void Canvas::ReleaseBatchResources()
{
    m_BatchData.Release();
    m_RenderData.flags |= kCanvasRebatchAndRegather;
}

// Unlike UpdateParentCanvas, this starts at the given transform itself and accepts inactive
// canvases and those being destroyed. A null transform gives null.
Canvas* FindCanvasAbove(Transform* transform)
{
    for (Transform* t = transform; t; t = t->GetParent())
        if (GameObject* go = t->GetGameObjectPtr())
            if (Canvas* canvas = go->QueryComponent<Canvas>())
                return canvas;
    return nullptr;
}
} // namespace UI
