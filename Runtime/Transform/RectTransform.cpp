/*
 * Computes a transform's local position and rectangle from two anchors, an anchored position, a
 * size delta, a pivot and the parent's rectangle. A setter stores its field and lays out this
 * transform, going on to the children when the rectangle changed; the result is kept in m_Rect,
 * with m_RectDirty marking it stale. Moves made through the plain transform API show up as change
 * bits and are folded back into the anchored position by getters and setters. Messages to scripts
 * wait while a scope is open. Folding needs the change system that InitializeClass registers. An
 * animation binding exposes the local z.
 */
#include "Runtime/Transform/RectTransform.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Utilities/Crc32.h"

namespace UI
{
TypeRecord RectTransform::s_TypeRecord;
// Goes up by one for each UpdateRect that changed the position, the rect or both; being unsigned,
// it wraps to 0.
uint32_t RectTransform::s_PlacementChanges = 0;
}

namespace
{
// The three services are borrowed pointers: nothing here frees them, and each may be null, so uses
// test them first. The animation services have to be set before InitializeClass runs, or no
// binding is created there.
IRectTransformSpriteServices* s_SpriteServices = nullptr;
IRectTransformScriptingServices* s_ScriptingServices = nullptr;
IRectTransformAnimationServices* s_AnimationServices = nullptr;
UI::RectTransformPropertyBinding* s_Binding = nullptr;
// System numbers given out by the two dispatches; -1 means not registered.
int s_RectChangeSystem = -1;
int s_RectHierarchySystem = -1;

// While engine code holds a `DimensionMessageScope` (a hierarchy-change
// report, a rect getter or setter, a re-parenting, a copy's placement), the
// dimension messages of the rects laid out wait here (by instance id) until
// the outermost scope ends: a script receiving one may re-parent or
// destroy, which must not happen while engine code still walks the block
// or holds the transform.
dynamic_array<int32_t>& PendingDimensionMessages()
{
    static dynamic_array<int32_t> s_Pending(kMemTransform);
    return s_Pending;
}

const char kAnimatedAttribute[] = "m_LocalPosition.z";
enum { kRectTransformBindingKind = 28, kAwakeFromAnimation = 16 };

// Bit patterns of neighbouring floats of one sign differ by 1, so the integer difference counts
// representable steps, and up to 10 count as equal. Near 100 a step is about 0.0000076, so
// 100.00005 (7 steps away) equals 100.
bool FloatsWithinULPs(float a, float b)
{
    // Across the sign the bit patterns lie far apart; the plain comparison still makes 0 and -0
    // equal.
    if (std::signbit(a) != std::signbit(b))
        return a == b;
    int32_t ia, ib;
    memcpy(&ia, &a, 4);
    memcpy(&ib, &b, 4);
    const int64_t difference = static_cast<int64_t>(ia) - static_cast<int64_t>(ib);
    return difference <= 10 && difference >= -10;
}

uint64_t RectChangeBit()
{
    // Without a system the mask is empty, so tests against it fail and removing it from a mask
    // changes nothing. Shifting by -1 would be undefined.
    return s_RectChangeSystem < 0 ? 0 : uint64_t(1) << s_RectChangeSystem;
}

// Depth of a node inside its block.
int NodeDepth(const TransformHierarchy& h, int node)
{
    // A block's root has parent index -1 and so depth 0; its children have depth 1.
    int depth = 0;
    for (int n = h.parentIndices[node]; n != -1; n = h.parentIndices[n])
        ++depth;
    return depth;
}
}

void SetRectTransformSpriteServices(IRectTransformSpriteServices* services) { s_SpriteServices = services; }
IRectTransformSpriteServices* GetRectTransformSpriteServices() { return s_SpriteServices; }
void SetRectTransformScriptingServices(IRectTransformScriptingServices* services) { s_ScriptingServices = services; }
IRectTransformScriptingServices* GetRectTransformScriptingServices() { return s_ScriptingServices; }
void SetRectTransformAnimationServices(IRectTransformAnimationServices* services) { s_AnimationServices = services; }
IRectTransformAnimationServices* GetRectTransformAnimationServices() { return s_AnimationServices; }

namespace UI
{
bool CompareApproximatelyULPs(const Vector2f& a, const Vector2f& b)
{
    return FloatsWithinULPs(a.x, b.x) && FloatsWithinULPs(a.y, b.y);
}

// ---------------------------------------------------------------------------
// Registration

void RectTransform::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<RectTransform>("RectTransform", "UI", 224, 0);
    desc.initCallback = &RectTransform::InitializeClass;
    desc.cleanupCallback = &RectTransform::CleanupClass;
    GetTypeRegistry().RegisterType(desc);
}

void RectTransform::InitializeClass()
{
    // Data stored under the old field name is read into m_AnchoredPosition.
    TypeTreeReader::RegisterRenamedField("RectTransform", "m_Position", "m_AnchoredPosition");
    // The test for -1 keeps a repeated call from registering twice. This system gets no callback:
    // its changes are collected on demand by FoldChangedTransforms, while the hierarchy system
    // below calls OnHierarchyParentChanged.
    if (TransformChangeDispatch* d = GetTransformChangeDispatchPtr())
        if (s_RectChangeSystem == -1)
            s_RectChangeSystem = d->RegisterSystem(kInterestPosition);
    if (TransformHierarchyChangeDispatch* d = GetTransformHierarchyChangeDispatchPtr())
        if (s_RectHierarchySystem == -1)
            s_RectHierarchySystem = d->RegisterSystem(kHierarchyChangeParent, &RectTransform::OnHierarchyParentChanged);
    Transform::SetRectTransformSystems(s_RectChangeSystem, s_RectHierarchySystem);
    if (s_AnimationServices && !s_Binding)
    {
        s_Binding = VELMO_NEW(RectTransformPropertyBinding, kMemAnimation);
        s_AnimationServices->RegisterAnimationBinding(TypeOf<RectTransform>(), kRectTransformBindingKind, s_Binding);
    }
}

void RectTransform::CleanupClass()
{
    if (TransformChangeDispatch* d = GetTransformChangeDispatchPtr())
        d->UnregisterSystem(&s_RectChangeSystem);
    if (TransformHierarchyChangeDispatch* d = GetTransformHierarchyChangeDispatchPtr())
        d->UnregisterSystem(&s_RectHierarchySystem);
    // Reset here as well, because a dispatch that is already gone leaves its number untouched
    // above.
    s_RectChangeSystem = -1;
    s_RectHierarchySystem = -1;
    Transform::SetRectTransformSystems(-1, -1);
    // The binding is taken out of the animation services before it is deleted, so they are not
    // left with a dangling pointer.
    if (s_Binding)
    {
        if (s_AnimationServices)
            s_AnimationServices->UnregisterAnimationBinding(TypeOf<RectTransform>(), kRectTransformBindingKind);
        VELMO_DELETE(s_Binding, kMemAnimation);
        s_Binding = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Life cycle

RectTransform::RectTransform(MemLabelId label, ObjectCreationMode mode)
    : Transform(label, mode),
      m_Rect(0.0f, 0.0f, 0.0f, 0.0f),
      m_AnchorMin(0.5f, 0.5f),
      m_AnchorMax(0.5f, 0.5f),
      m_AnchoredPosition(0.0f, 0.0f),
      m_SizeDelta(100.0f, 100.0f),
      m_Pivot(0.5f, 0.5f),
      m_RectDirty(true)
{
}

// Writes the fields directly, so nothing is laid out and no message goes out; the dirty flag
// leaves the work to the next GetRect, layout or child that needs this rect. The anchored position
// is kept, which is why Reset clears it itself.
void RectTransform::RestoreLayoutDefaults()
{
    m_AnchorMin = Vector2f(0.5f, 0.5f);
    m_AnchorMax = Vector2f(0.5f, 0.5f);
    m_SizeDelta = Vector2f(100.0f, 100.0f);
    m_Pivot = Vector2f(0.5f, 0.5f);
    m_RectDirty = true;
}

void RectTransform::Reset()
{
    Transform::Reset();
    RestoreLayoutDefaults();
    m_AnchoredPosition = Vector2f(0.0f, 0.0f);
}

void RectTransform::ResetLayoutDefaults()
{
    RestoreLayoutDefaults();
    ResetFromSiblings();
}

// Takes size and pivot from the sprite of a renderer on the same game object. When the services
// report no renderer sprite information, the present values stay; with a renderer but no usable
// sprite the size becomes 1 x 1.
void RectTransform::ResetFromSiblings()
{
    GameObject* go = GetGameObjectPtr();
    if (!go || !s_SpriteServices)
        return;
    bool hasSprite = false;
    RectTransformSpriteInfo sprite = {};
    if (!s_SpriteServices->GetRendererSprite(*go, hasSprite, sprite))
        return;
    if (!hasSprite || sprite.pixelsPerUnit == 0.0f)
    {
        SetSizeDelta(Vector2f(1.0f, 1.0f));
        return;
    }
    // A sprite of 200 x 100 pixels at 100 pixels per unit gives a size of 2 x 1; with boundsMin
    // (-1, -0.5) the pivot becomes (0.5, 0.5).
    const Vector2f size(sprite.rectWidth / sprite.pixelsPerUnit, sprite.rectHeight / sprite.pixelsPerUnit);
    // Holds the messages of both setters, so that no script runs, and perhaps destroys this
    // transform, between them.
    DimensionMessageScope scope;
    SetSizeDelta(size);
    // A zero extent would divide by zero, so the pivot then stays as it is.
    if (size.x != 0.0f && size.y != 0.0f)
        SetPivot(Vector2f(-sprite.boundsMin.x / size.x, -sprite.boundsMin.y / size.y));
}

void RectTransform::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Transform::AwakeAfterLoad(mode);
    const int bits = static_cast<int>(mode);
    // Bits 1, 4 and 8 each suppress the notifications of the layout. Mode 16, used by the
    // animation binding, has none of them and notifies; mode 8 alone is quiet but still asks for
    // driven properties to be reapplied below.
    const bool quiet = (bits & (1 | 4 | 8)) != 0;
    // The held messages reach scripts, which may destroy this transform.
    const int32_t id = GetInstanceID();
    const ObjectDestructionWatch watch;
    {
        // The inner block ends the scope before the watch is asked, so destruction by a receiver
        // of the held messages is noticed.
        DimensionMessageScope scope;
        if (bits & 8)
            UpdateChangedTransforms();
        UpdateRectAndChildren(!quiet);
    }
    if ((bits == 8 || !quiet) && watch.IsAlive(id, this))
        SendReapplyDrivenProperties();
}

// Operation 1 first broadcasts the removal; other operations go straight to reapplying the driven
// properties.
void RectTransform::Deactivate(int deactivateOperation)
{
    if (deactivateOperation == 1)
    {
        // A receiver may destroy this transform.
        const int32_t id = GetInstanceID();
        const ObjectDestructionWatch watch;
        MessageData data;
        BroadcastMessageAny(kRectTransformRemoved, data);
        if (!watch.IsAlive(id, this))
            return;
    }
    SendReapplyDrivenProperties();
}

void RectTransform::SendReapplyDrivenProperties()
{
    if (s_ScriptingServices && s_ScriptingServices->HasScriptManager())
        s_ScriptingServices->SendReapplyDrivenProperties(*this);
}

// ---------------------------------------------------------------------------
// Layout

Rectf RectTransform::CalculateParentSpaceRect()
{
    Rectf parent(0.0f, 0.0f, 0.0f, 0.0f);
    if (RectTransform* father = dynamic_pptr_cast<RectTransform>(GetParent()))
    {
        // A stale parent is computed first, which in turn asks its own parent, so the recursion
        // climbs until it meets a clean rect or a parent that is no rect transform.
        if (father->m_RectDirty)
            father->UpdateRect();
        parent = father->m_Rect;
    }
    // Without a rect transform as direct parent the rect is all zero: the anchors add nothing, and
    // the size equals the size delta.
    const Vector2f minA(parent.x + parent.width * m_AnchorMin.x, parent.y + parent.height * m_AnchorMin.y);
    const Vector2f maxA(parent.x + parent.width * m_AnchorMax.x, parent.y + parent.height * m_AnchorMax.y);
    Rectf r;
    r.x = minA.x + m_AnchoredPosition.x - m_SizeDelta.x * m_Pivot.x;
    r.y = minA.y + m_AnchoredPosition.y - m_SizeDelta.y * m_Pivot.y;
    r.width = maxA.x - minA.x + m_SizeDelta.x;
    r.height = maxA.y - minA.y + m_SizeDelta.y;
    return r;
}

Vector3f RectTransform::CalculateLocalPosition()
{
    const Rectf r = CalculateParentSpaceRect();
    return Vector3f(r.x + r.width * m_Pivot.x, r.y + r.height * m_Pivot.y, GetLocalPosition().z);
}

// Lays out this transform alone and returns what changed. It sends no message and leaves the
// children to the caller.
int RectTransform::UpdateRect()
{
    int flags = 0;
    const Rectf parentSpace = CalculateParentSpaceRect();
    const Vector3f current = GetLocalPosition();
    // The layout decides x and y only; z is carried over, which is what lets it be animated
    // separately.
    const Vector3f target(parentSpace.x + parentSpace.width * m_Pivot.x, parentSpace.y + parentSpace.height * m_Pivot.y, current.z);
    if (target != current)
    {
        const TransformHierarchy* h = GetHierarchy();
        // The own change bit is left out of the mask: this move comes from the layout, and marking
        // it would bring it back as an outside move to fold. Other interested systems still get
        // theirs.
        const uint64_t mask = h ? (h->positionInterest & ~RectChangeBit()) : 0;
        WriteLocalPositionAndMark(target, mask, true);
        flags |= kPositionChanged;
    }
    // The stored rect has the pivot at its origin: 80 x 80 with pivot (0.5, 0.5) becomes (-40,
    // -40, 80, 80). Children use it as their parent rect.
    const Rectf own(-parentSpace.width * m_Pivot.x, -parentSpace.height * m_Pivot.y, parentSpace.width, parentSpace.height);
    if (!(own == m_Rect))
    {
        m_Rect = own;
        flags |= kRectChanged;
    }
    m_RectDirty = false;
    if (flags != 0)
        ++s_PlacementChanges;
    return flags;
}

// Lays out depth first; children send or hold their dimension message before their parent does.
void RectTransform::UpdateRectAndChildren(bool notify)
{
    const int flags = UpdateRect();
    if ((flags & kPositionChanged) && notify)
        QueueHierarchyChanges();
    // Children depend on m_Rect and not on where this transform sits, so a mere move stops here,
    // without a dimension message.
    if ((flags & kRectChanged) == 0)
        return;
    // The notifications reach scripts, which may destroy this transform.
    const int32_t id = GetInstanceID();
    const ObjectDestructionWatch watch;
    // The child count is read anew on each pass, since a receiver may add or remove children.
    for (size_t i = 0; i < GetChildrenCount(); ++i)
        if (RectTransform* child = dynamic_pptr_cast<RectTransform>(GetChild(static_cast<int>(i))))
        {
            child->UpdateRectAndChildren(notify);
            if (notify && !watch.IsAlive(id, this))
                return;
        }
    if (notify)
    {
        const int32_t ownID = GetInstanceID();
        // The held list carries ids only, so a transform with id 0 gets its message at once even
        // inside a scope.
        if (DimensionMessageScope::IsOpen() && ownID != 0)
        {
            DimensionMessageScope::Hold(ownID);
            return;
        }
        MessageData data;
        SendMessageAny(kRectTransformDimensionsChange, data);
    }
}

int RectTransform::DimensionMessageScope::s_Depth = 0;
bool RectTransform::DimensionMessageScope::s_Held = false;

void RectTransform::DimensionMessageScope::Hold(int32_t id)
{
    // Ids are not checked for duplicates: a rect that changes twice in one scope gets two
    // messages.
    PendingDimensionMessages().push_back(id);
    s_Held = true;
}

void RectTransform::DimensionMessageScope::SendHeld()
{
    // Taken as a whole first: the receivers' own operations hold and send
    // theirs.
    dynamic_array<int32_t> ids(kMemTempAlloc);
    ids.swap(PendingDimensionMessages());
    // Cleared before sending, because receivers may hold new messages that set it again; clearing
    // it afterwards would lose that mark.
    s_Held = false;
    for (int32_t id : ids)
    {
        // Looked up by id at the moment of sending, so a transform destroyed by an earlier
        // receiver is skipped.
        if (RectTransform* rt = dynamic_pptr_cast<RectTransform>(FindLiveObjectNoLock(id)))
        {
            MessageData data;
            rt->SendMessageAny(kRectTransformDimensionsChange, data);
        }
    }
}

// The fold's own setters hold their messages, so nothing here reaches a
// script while the entries (pointers into blocks) are walked; the caller's
// scope sends them.
void RectTransform::UpdateChangedTransforms()
{
    TransformHierarchy* h = GetHierarchy();
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (!h || !dispatch || s_RectChangeSystem < 0)
        return;
    // Only this transform's own bit decides whether to fold, but the fold then handles the pending
    // moves of all rect transforms.
    if ((h->changed[GetTransformAccess().index] & RectChangeBit()) == 0)
        return;
    FoldChangedTransforms(*dispatch);
}

// A descendant moved through the plain transform API and then placed by its
// ancestor's layout would lose the move; the dispatch tells whether any
// rect transform has one pending (it is set when such a move is queued and
// cleared by the fold's collection).
void RectTransform::UpdateChangedTransformsBeforeLayout()
{
    TransformHierarchy* h = GetHierarchy();
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (!h || !dispatch || s_RectChangeSystem < 0)
        return;
    if ((h->changed[GetTransformAccess().index] & RectChangeBit()) == 0 && (dispatch->GetAnyChanged() & RectChangeBit()) == 0)
        return;
    FoldChangedTransforms(*dispatch);
}

// Copies the five fields without folding, in the order anchor min, anchor max, anchored position,
// size delta, pivot. Returns false and leaves the output untouched while a move of this transform
// is pending. A stale m_Rect does not matter, as these are the inputs of the layout.
bool RectTransform::ReadPlacementIfSettled(Vector2f (&out)[5]) const
{
    const TransformHierarchy* h = GetHierarchy();
    if (h && GetTransformChangeDispatchPtr() && s_RectChangeSystem >= 0 && (h->changed[GetTransformAccess().index] & RectChangeBit()) != 0)
        return false;
    out[0] = m_AnchorMin;
    out[1] = m_AnchorMax;
    out[2] = m_AnchoredPosition;
    out[3] = m_SizeDelta;
    out[4] = m_Pivot;
    return true;
}

// Out of line: most reads find nothing to fold, and the check above is
// inlined into the getters of this file.
__attribute__((noinline)) void RectTransform::FoldChangedTransforms(TransformChangeDispatch& dispatchRef)
{
    TransformChangeDispatch* dispatch = &dispatchRef;
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    // Collecting has to come before the setter calls below: they look for pending moves again and
    // would start another fold if these were still marked.
    dispatch->GetChangedTransforms(s_RectChangeSystem, changed);
    // One block together, ancestors before descendants.
    struct Entry
    {
        TransformAccess access;
        int depth;
    };
    dynamic_array<Entry> entries(kMemTempAlloc);
    entries.reserve(changed.size());
    for (const TransformAccess& a : changed)
        entries.push_back(Entry{ a, NodeDepth(*a.hierarchy, a.index) });
    // A child's implied position is computed from its parent's rect, so parents have to be settled
    // first. The index only makes the order definite among nodes of equal depth.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.access.hierarchy != b.access.hierarchy)
            return a.access.hierarchy < b.access.hierarchy;
        if (a.depth != b.depth)
            return a.depth < b.depth;
        return a.access.index < b.access.index;
    });
    for (const Entry& e : entries)
    {
        RectTransform* rt = dynamic_pptr_cast<RectTransform>(e.access.hierarchy->transforms[e.access.index]);
        if (!rt)
            continue;
        const Vector3f position = rt->GetLocalPosition();
        const Rectf parentSpace = rt->CalculateParentSpaceRect();
        // This is where the fields would put the transform. If they imply (10, 0) and it now
        // stands at (25, 5), the anchored position grows by (15, 5), and the layout then yields
        // the place it was moved to. A move in z alone gives a difference of zero, and the setter
        // returns early.
        const Vector2f implied(parentSpace.x + parentSpace.width * rt->m_Pivot.x, parentSpace.y + parentSpace.height * rt->m_Pivot.y);
        rt->SetAnchoredPosition(rt->m_AnchoredPosition + (Vector2f(position.x, position.y) - implied));
    }
}

// Keeps only the topmost of nested entries, since laying out a rect transform reaches its children
// where needed. With entries A and B, B below A, the walk up from B meets A and B is skipped. Only
// the last accepted entry is compared, so another order merely costs extra layouts.
void RectTransform::OnHierarchyParentChanged(const TransformAccess* entries, uint32_t count)
{
    dynamic_array<RectTransform*> kept(kMemTempAlloc);
    const TransformAccess* last = nullptr;
    for (uint32_t i = 0; i < count; ++i)
    {
        const TransformAccess& e = entries[i];
        if (last && last->hierarchy == e.hierarchy)
        {
            bool underLast = false;
            for (int n = e.index; n != -1 && !underLast; n = e.hierarchy->parentIndices[n])
                underLast = n == last->index;
            if (underLast)
                continue;
        }
        // Set for plain transforms too: a rect transform directly below one has no parent rect, so
        // a new parent further up does not alter its layout.
        last = &e;
        if (RectTransform* rt = dynamic_pptr_cast<RectTransform>(e.hierarchy->transforms[e.index]))
            kept.push_back(rt);
    }
    // The reporting code holds the dimension messages until the dispatch
    // has returned.
    for (RectTransform* rt : kept)
        rt->UpdateRectAndChildren(true);
}

// ---------------------------------------------------------------------------
// Getters and setters

Rectf RectTransform::GetRect()
{
    DimensionMessageScope scope;
    UpdateChangedTransforms();
    // A rect that is only stale is recomputed without notifying anyone.
    if (m_RectDirty)
        UpdateRectAndChildren(false);
    return m_Rect;
}

// The field after the pending moves are folded in; the fold's messages go
// out once the value is read.
Vector2f RectTransform::ReadFolded(const Vector2f& field)
{
    DimensionMessageScope scope;
    UpdateChangedTransforms();
    return field;
}

Vector2f RectTransform::GetAnchorMin() { return ReadFolded(m_AnchorMin); }
Vector2f RectTransform::GetAnchorMax() { return ReadFolded(m_AnchorMax); }
Vector2f RectTransform::GetAnchoredPosition() { return ReadFolded(m_AnchoredPosition); }
Vector2f RectTransform::GetSizeDelta() { return ReadFolded(m_SizeDelta); }
Vector2f RectTransform::GetPivot() { return ReadFolded(m_Pivot); }

void RectTransform::SetField(Vector2f& field, const Vector2f& value)
{
    // Values within 10 steps are dropped: nothing is stored, laid out or sent.
    if (CompareApproximatelyULPs(field, value))
        return;
    DimensionMessageScope scope;
    // Has to run before the field is stored. Say the anchored x is 10, the transform was moved to
    // 15, and 30 is set: folding first gives 15, then 30 replaces it. Stored first, the fold would
    // see 15 against an implied 30, add -15 and undo the new value.
    UpdateChangedTransformsBeforeLayout();
    field = value;
    UpdateRectAndChildren(true);
}

void RectTransform::SetAnchorMin(const Vector2f& value) { SetField(m_AnchorMin, value); }
void RectTransform::SetAnchorMax(const Vector2f& value) { SetField(m_AnchorMax, value); }
void RectTransform::SetAnchoredPosition(const Vector2f& value) { SetField(m_AnchoredPosition, value); }
void RectTransform::SetSizeDelta(const Vector2f& value) { SetField(m_SizeDelta, value); }
void RectTransform::SetPivot(const Vector2f& value) { SetField(m_Pivot, value); }

void RectTransform::GetWorldRectPose(Vector3f& worldPosition, Vector2f& size)
{
    // Keeps scripts out until both outputs are written; GetRect opens a nested scope, which alone
    // would send its messages before the position is read.
    DimensionMessageScope scope;
    const Rectf r = GetRect();
    worldPosition = GetPosition();
    size = Vector2f(r.width, r.height);
}

void RectTransform::SetWorldRectPose(const Vector3f& worldPosition, const Vector2f& size, bool notify)
{
    DimensionMessageScope scope;
    const Rectf parentSpace = CalculateParentSpaceRect();
    // The extent is the anchor span plus the size delta, so adding the missing extent reaches the
    // requested one: width 80 with delta -20, asked for 100, gives delta 0.
    m_SizeDelta += size - Vector2f(parentSpace.width, parentSpace.height);
    // Brings the transform to where the fields place it, so that the remaining world offset d can
    // be added to the anchored position.
    UpdateRect();
    const Vector3f d = worldPosition - GetPosition();
    const Matrix4x4f m = GetParent() ? GetParent()->GetWorldToLocalMatrix() : GetWorldToLocalMatrix();
    // Only the rotation and scale part of the matrix is applied, because d is an offset and not a
    // point.
    m_AnchoredPosition.x += m.Get(0, 0) * d.x + m.Get(0, 1) * d.y + m.Get(0, 2) * d.z;
    m_AnchoredPosition.y += m.Get(1, 0) * d.x + m.Get(1, 1) * d.y + m.Get(1, 2) * d.z;
    UpdateRectAndChildren(notify);
}

// ---------------------------------------------------------------------------
// Transfer

template<class TransferFunction>
void RectTransform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AnchorMin, "m_AnchorMin");
    transfer.Transfer(m_AnchorMax, "m_AnchorMax");
    transfer.Transfer(m_AnchoredPosition, "m_AnchoredPosition");
    transfer.Transfer(m_SizeDelta, "m_SizeDelta");
    transfer.Transfer(m_Pivot, "m_Pivot");
    // m_Rect is not transferred; it is derived again from the fields just read.
    if (transfer.IsReading())
        m_RectDirty = true;
}

IMPLEMENT_OBJECT_SERIALIZE(RectTransform);

// ---------------------------------------------------------------------------
// Animation binding

uint32_t RectTransformPropertyBinding::GetAttribute()
{
    // The hash covers the 17 characters of the path without the terminating zero.
    return Crc32Finalize(Crc32Update(Crc32Init(), kAnimatedAttribute, sizeof(kAnimatedAttribute) - 1));
}

// Yields 0 when the target is no rect transform.
float RectTransformPropertyBinding::GetFloatValue(const AnimationBoundCurve& bind) const
{
    RectTransform* rt = dynamic_pptr_cast<RectTransform>(bind.targetObject);
    return rt ? rt->GetLocalPosition().z : 0.0f;
}

void RectTransformPropertyBinding::SetFloatValue(const AnimationBoundCurve& bind, float value) const
{
    RectTransform* rt = dynamic_pptr_cast<RectTransform>(bind.targetObject);
    if (!rt)
        return;
    const Vector3f position = rt->GetLocalPosition();
    // Compared exactly, so an unchanged curve value costs no layout and no messages.
    if (position.z == value)
        return;
    rt->SetLocalPositionWithoutQueue(Vector3f(position.x, position.y, value), 0);
    // Runs a notifying layout, which recomputes x and y from the fields and keeps the z just
    // written.
    rt->AwakeAfterLoad(static_cast<AwakeFromLoadMode>(kAwakeFromAnimation));
}

// Accepts just the local z path, and not when bit 1 of the flags is set. On false the output
// binding is left unchanged; on true only its attribute is filled in.
bool RectTransformPropertyBinding::GenerateBinding(const char* attributePath, int referenceCurveFlags, AnimationGenericBinding& outBinding) const
{
    if (!attributePath || strcmp(attributePath, kAnimatedAttribute) != 0 || (referenceCurveFlags & 1))
        return false;
    outBinding.attribute = GetAttribute();
    return true;
}

// Null for a foreign attribute or when no animation services are set.
const TypeRecord* RectTransformPropertyBinding::GetValueType(const AnimationGenericBinding& binding) const
{
    if (binding.attribute != GetAttribute() || !s_AnimationServices)
        return nullptr;
    return s_AnimationServices->GetFloatValueType();
}

// An unknown or null path gives an empty string, not null. Both possible results are static
// strings that the caller must not free.
const char* RectTransformPropertyBinding::PropertyPathToCurveAttribute(Object*, const char* propertyPath) const
{
    return propertyPath && strcmp(propertyPath, kAnimatedAttribute) == 0 ? kAnimatedAttribute : "";
}

// The binding is not examined, as there is only one path it could stand for.
const char* RectTransformPropertyBinding::CurveAttributeToPropertyPath(const AnimationGenericBinding&) const
{
    return kAnimatedAttribute;
}
}
