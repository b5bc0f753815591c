/*
 * Places a rectangle relative to its parent by reading and writing engine-held fields: two
 * anchors, an anchored position, a size delta and a pivot. No placement value is cached on this
 * side, so the offset, inset and size methods read the fields, solve for new ones and write them
 * back, and the order of those calls matters. A static callback chain carries requests to reapply
 * driven properties. The rest wraps RectOffset, whose four sides also live behind engine calls,
 * and registers both classes with the managed runtime.
 */
#include "Managed/VelmoEngine/RectTransform.h"

#include <string>

#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/InternalCalls.h"
#include "Managed/VelmoEngine/ValueTypeText.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace
{
// Getters and setters share this type because both pass the vector by address; only the direction
// of the copy differs.
typedef void (*VectorCall)(XentraObject*, Vector2*);

// The bindings are members of one object, so they are all constructed together.
struct VectorCalls
{
    InternalCall<VectorCall> getAnchorMin{"VelmoEngine.RectTransform::INTERNAL_get_anchorMin(VelmoEngine.Vector2&)"};
    InternalCall<VectorCall> setAnchorMin{"VelmoEngine.RectTransform::INTERNAL_set_anchorMin(VelmoEngine.Vector2&)"};
    InternalCall<VectorCall> getAnchorMax{"VelmoEngine.RectTransform::INTERNAL_get_anchorMax(VelmoEngine.Vector2&)"};
    InternalCall<VectorCall> setAnchorMax{"VelmoEngine.RectTransform::INTERNAL_set_anchorMax(VelmoEngine.Vector2&)"};
    InternalCall<VectorCall> getAnchoredPosition{"VelmoEngine.RectTransform::INTERNAL_get_anchoredPosition(VelmoEngine.Vector2&)"};
    InternalCall<VectorCall> setAnchoredPosition{"VelmoEngine.RectTransform::INTERNAL_set_anchoredPosition(VelmoEngine.Vector2&)"};
    InternalCall<VectorCall> getSizeDelta{"VelmoEngine.RectTransform::INTERNAL_get_sizeDelta(VelmoEngine.Vector2&)"};
    InternalCall<VectorCall> setSizeDelta{"VelmoEngine.RectTransform::INTERNAL_set_sizeDelta(VelmoEngine.Vector2&)"};
    InternalCall<VectorCall> getPivot{"VelmoEngine.RectTransform::INTERNAL_get_pivot(VelmoEngine.Vector2&)"};
    InternalCall<VectorCall> setPivot{"VelmoEngine.RectTransform::INTERNAL_set_pivot(VelmoEngine.Vector2&)"};
};

// Built on first use rather than during static initialisation, so no binding is made before
// something asks for a field.
VectorCalls& Calls()
{
    static VectorCalls calls;
    return calls;
}

// The vector starts at zero, so the returned value is defined even if the engine writes nothing.
Vector2 Get(InternalCall<VectorCall>& call, RectTransform* self)
{
    Vector2 value = {0.0f, 0.0f};
    call(self, &value);
    return value;
}

// The engine receives the address of a local, so the caller's vector cannot be changed through it.
void Set(InternalCall<VectorCall>& call, RectTransform* self, Vector2 value)
{
    Vector2 copy = value;
    call(self, &copy);
}

// The five placement fields in one call (anchor min, anchor max, anchored
// position, size delta, pivot), or false when the engine has a pending move
// to fold in first: then they are read one at a time, as before.
bool TryGetPlacement(RectTransform* self, Vector2 (&out)[5])
{
    // The array decays to a pointer to its first vector; the five-element size is enforced only by
    // this function's parameter type. After a false, the caller must not use the contents of out.
    static InternalCall<bool (*)(XentraObject*, Vector2*)> s_Call("VelmoEngine.RectTransform::INTERNAL_TryGetPlacement(VelmoEngine.Vector2[]&)");
    return s_Call(self, out);
}

Vector2 Sub(Vector2 a, Vector2 b) { return Vector2::op_Subtraction(a, b); }
Vector2 Add(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
// Gives the share of the size lying beyond the pivot: a pivot of 0.25 leaves 0.75.
Vector2 OneMinus(Vector2 v) { return Sub(Vector2{1.0f, 1.0f}, v); }
} // namespace

// Head of the callback chain shared by all rect transforms; null while nothing is subscribed.
RectTransform::ReapplyDrivenProperties* RectTransform::reapplyDrivenProperties = nullptr;

// Packs the single argument into the pointer array that the chain walker expects; the object
// pointer itself is the entry.
void RectTransform::ReapplyDrivenProperties::Invoke(RectTransform* driven)
{
    void* args[] = {driven};
    Events::InvokeCallbackChain(this, args);
}

void RectTransform::INTERNAL_get_rect(RectTransform* self, Rect* value)
{
    static InternalCall<void (*)(XentraObject*, Rect*)> s_Call("VelmoEngine.RectTransform::INTERNAL_get_rect(VelmoEngine.Rect&)");
    s_Call(self, value);
}

Rect RectTransform::get_rect()
{
    Rect r = {0.0f, 0.0f, 0.0f, 0.0f};
    INTERNAL_get_rect(this, &r);
    return r;
}

// Each accessor here is a full engine call for both components, so changing one component means
// reading the vector, editing it and writing it back.
Vector2 RectTransform::get_anchorMin() { return Get(Calls().getAnchorMin, this); }
void RectTransform::set_anchorMin(Vector2 value) { Set(Calls().setAnchorMin, this, value); }
Vector2 RectTransform::get_anchorMax() { return Get(Calls().getAnchorMax, this); }
void RectTransform::set_anchorMax(Vector2 value) { Set(Calls().setAnchorMax, this, value); }
Vector2 RectTransform::get_anchoredPosition() { return Get(Calls().getAnchoredPosition, this); }
void RectTransform::set_anchoredPosition(Vector2 value) { Set(Calls().setAnchoredPosition, this, value); }
Vector2 RectTransform::get_sizeDelta() { return Get(Calls().getSizeDelta, this); }
void RectTransform::set_sizeDelta(Vector2 value) { Set(Calls().setSizeDelta, this, value); }
Vector2 RectTransform::get_pivot() { return Get(Calls().getPivot, this); }
void RectTransform::set_pivot(Vector2 value) { Set(Calls().setPivot, this, value); }

// Moves the lower-left corner and keeps the upper-right one still. On one axis, with position 10,
// size delta 100 and pivot 0.5, the corner offset is 10 - 50 = -40. Setting -20 gives a change of
// 20, so the size delta becomes 80 and the position 10 + 20 * 0.5 = 20. The corners are then at
// -20 and 60, and the upper one was at 60 before.
void RectTransform::set_offsetMin(Vector2 value)
{
    Vector2 ap = get_anchoredPosition(), sd = get_sizeDelta(), pv = get_pivot();
    Vector2 offset = Sub(value, Sub(ap, Vector2::Scale(sd, pv)));
    set_sizeDelta(Sub(sd, offset));
    // Position and pivot are read again after the size setter, so the shift is added to what the
    // engine holds by then.
    set_anchoredPosition(Add(get_anchoredPosition(), Vector2::Scale(offset, OneMinus(get_pivot()))));
}

// Mirror of set_offsetMin: the upper-right corner moves and the lower-left stays. With position
// 10, size delta 100 and pivot 0.5, the corner is at 60. Setting 80 makes the size delta 120 and
// the position 20, which leaves the lower corner at -40. The shift is weighted by the pivot
// itself, not by its complement, because the rect grows at the far end.
void RectTransform::set_offsetMax(Vector2 value)
{
    Vector2 ap = get_anchoredPosition(), sd = get_sizeDelta();
    Vector2 offset = Sub(value, Add(ap, Vector2::Scale(sd, OneMinus(get_pivot()))));
    set_sizeDelta(Add(sd, offset));
    set_anchoredPosition(Add(get_anchoredPosition(), Vector2::Scale(offset, get_pivot())));
}

// Writes the corners from the minimum corner round by way of maximum y, with z at 0. Entries past
// the fourth are left alone, and an array that is null or too short is reported and left
// unchanged.
void RectTransform::GetLocalCorners(XentraArrayRef<Vector3> corners)
{
    if (!corners || corners.Length() < 4)
    {
        Debug::LogError("Calling GetLocalCorners with an array that is null or has less than 4 elements.");
        return;
    }
    Rect r = get_rect();
    Vector3* c = corners.Data();
    c[0] = {r.x, r.y, 0.0f};
    c[1] = {r.x, r.y + r.height, 0.0f};
    c[2] = {r.x + r.width, r.y + r.height, 0.0f};
    c[3] = {r.x + r.width, r.y, 0.0f};
}

// Repeats the array test although GetLocalCorners has one: the message then names the method that
// was called, and the loop below never runs on a bad array.
void RectTransform::GetWorldCorners(XentraArrayRef<Vector3> corners)
{
    if (!corners || corners.Length() < 4)
    {
        Debug::LogError("Calling GetWorldCorners with an array that is null or has less than 4 elements.");
        return;
    }
    GetLocalCorners(corners);
    // Each slot holds a local corner and is overwritten by its transformed point; no slot depends
    // on another, and the corner order is kept.
    for (int i = 0; i < 4; ++i)
        corners.Data()[i] = TransformPoint(corners.Data()[i]);
}

// Pins one axis to a parent edge and leaves the other axis as it is. Both anchors go to that edge,
// so on this axis the size delta equals the size. With inset 10, size 100 and pivot 0.5, Left
// places the pivot at 10 + 50 = 60 and the rect covers 10 to 110. Right places it at -10 - 50 =
// -60, covering -110 to -10 measured from the right edge.
void RectTransform::SetInsetAndSizeFromParentEdge(RectEdge edge, float inset, float size)
{
    // Component index: 1 is y for Top and Bottom, 0 is x for Left and Right.
    const int32_t a = (edge == RectEdge::Top || edge == RectEdge::Bottom) ? 1 : 0;
    const bool end = edge == RectEdge::Right || edge == RectEdge::Top;
    // Anchor value of the chosen edge: 1 at the far end (Right, Top), 0 at the near end.
    const float e = end ? 1.0f : 0.0f;
    // A field already holding its value is not set: the setter would find
    // it equal (its comparison takes every value == takes) and return, and
    // a layout pass sets mostly unchanged rects.
    // A rect whose fields all hold their values already (most of a layout
    // pass) is read in one call; a setter run, or a pending move, sends the
    // reads one at a time, each after the setters before it.
    Vector2 placement[5];
    if (TryGetPlacement(this, placement))
    {
        Vector2 min = placement[0], max = placement[1], position = placement[2], sd = placement[3];
        const float pivot = placement[4].get_Item(a);
        const float placed = end ? -inset - (1.0f - pivot) * size : inset + size * pivot;
        // All four values must match exactly. A single difference, or a NaN, falls through to the
        // separate reads below, which do not use the array.
        if (min.get_Item(a) == e && max.get_Item(a) == e && sd.get_Item(a) == size && position.get_Item(a) == placed)
            return;
    }
    // The whole vector is read and only component a replaced, so the setter writes the other axis
    // back with the value it had.
    Vector2 anchor = get_anchorMin();
    if (anchor.get_Item(a) != e)
    {
        anchor.set_Item(a, e);
        set_anchorMin(anchor);
    }
    anchor = get_anchorMax();
    if (anchor.get_Item(a) != e)
    {
        anchor.set_Item(a, e);
        set_anchorMax(anchor);
    }
    Vector2 sd = get_sizeDelta();
    if (sd.get_Item(a) != size)
    {
        sd.set_Item(a, size);
        set_sizeDelta(sd);
    }
    Vector2 position = get_anchoredPosition();
    const float pivot = get_pivot().get_Item(a);
    // Must stay the same formula as in the single-call check above; otherwise that check would
    // return early on a wrong position or fail for rects already in place.
    const float placed = end ? -inset - (1.0f - pivot) * size : inset + size * pivot;
    if (position.get_Item(a) != placed)
    {
        position.set_Item(a, placed);
        set_anchoredPosition(position);
    }
}

// Solves size = parent size * anchor span + size delta for the delta. With a parent of 400,
// anchors at 0.25 and 0.75 and a wanted size of 300, the delta is 300 - 400 * 0.5 = 100. When the
// anchors coincide, or GetParentSize returns zero, the delta is the size itself. Anchors and
// position are not written.
void RectTransform::SetSizeWithCurrentAnchors(RectAxis axis, float size)
{
    // The enum value serves directly as the component index, so its numbering has to follow x,
    // then y.
    const int32_t i = static_cast<int32_t>(axis);
    Vector2 sd = get_sizeDelta();
    Vector2 parent = GetParentSize();
    sd.set_Item(i, size - parent.get_Item(i) * (get_anchorMax().get_Item(i) - get_anchorMin().get_Item(i)));
    set_sizeDelta(sd);
}

// A parent that is a plain Transform fails the class test and gives a zero size, which callers
// treat as no stretch.
Vector2 RectTransform::GetParentSize()
{
    Transform* parent = get_parent();
    auto* rect = static_cast<RectTransform*>(xentra_object_isinst(parent, XentraClassBinding<RectTransform>::klass));
    if (!Object::op_Implicit(rect))
        return {0.0f, 0.0f};
    Rect r = rect->get_rect();
    return {r.width, r.height};
}

// Adding and removing differ only in the flag given to ChangeCallback. The slot goes by address
// because the head of the chain may be replaced, and the class passed along is the delegate's own.
void RectTransform::add_reapplyDrivenProperties(ReapplyDrivenProperties* value)
{
    Events::ChangeCallback(reinterpret_cast<XentraDelegate**>(&reapplyDrivenProperties), value, true,
                           XentraClassBinding<ReapplyDrivenProperties>::klass);
}

void RectTransform::remove_reapplyDrivenProperties(ReapplyDrivenProperties* value)
{
    Events::ChangeCallback(reinterpret_cast<XentraDelegate**>(&reapplyDrivenProperties), value, false,
                           XentraClassBinding<ReapplyDrivenProperties>::klass);
}

void RectTransform::SendReapplyDrivenProperties(RectTransform* driven)
{
    // The chain is loaded atomically once into a local, so the null test and the call use the same
    // chain even if a handler is added or removed on another thread meanwhile. With no handlers
    // nothing happens.
    if (ReapplyDrivenProperties* list = std::atomic_ref<ReapplyDrivenProperties*>(reapplyDrivenProperties).load())
        list->Invoke(driven);
}

// ---- RectOffset ------------------------------------------------------------------------

namespace
{
typedef int32_t (*OffsetGet)(XentraObject*);
typedef void (*OffsetSet)(XentraObject*, int32_t);
} // namespace

// Allocates and copies no record: the wrapper takes the given pointer as it is and remembers the
// object passed as its owner.
void RectOffsetMembers::ConstructOwned(RectOffset* self, XentraObject* owner, void* record)
{
    self->owner = owner;
    self->m_Ptr = record;
}

// Generates a getter and setter for one side. The bare word is pasted into the function names and
// turned into text for the signatures, so left yields get_left and a binding that ends in
// get_left(). Each generated function has its own static binding.
#define VELMO_OFFSET_SIDE(side)                                                                                            \
    int32_t RectOffsetMembers::get_##side(RectOffset* self)                                                                \
    {                                                                                                                      \
        static InternalCall<OffsetGet> s_Call("VelmoEngine.RectOffset::get_" #side "()");                                  \
        return s_Call(self);                                                                                               \
    }                                                                                                                      \
    void RectOffsetMembers::set_##side(RectOffset* self, int32_t value)                                                    \
    {                                                                                                                      \
        static InternalCall<OffsetSet> s_Call("VelmoEngine.RectOffset::set_" #side "(System.Int32)");                      \
        s_Call(self, value);                                                                                               \
    }
VELMO_OFFSET_SIDE(left)
VELMO_OFFSET_SIDE(right)
VELMO_OFFSET_SIDE(top)
VELMO_OFFSET_SIDE(bottom)
#undef VELMO_OFFSET_SIDE

int32_t RectOffsetMembers::get_horizontal(RectOffset* self)
{
    // The sum is asked of the engine in one call rather than added up from get_left and get_right.
    static InternalCall<OffsetGet> s_Call("VelmoEngine.RectOffset::get_horizontal()");
    return s_Call(self);
}

int32_t RectOffsetMembers::get_vertical(RectOffset* self)
{
    static InternalCall<OffsetGet> s_Call("VelmoEngine.RectOffset::get_vertical()");
    return s_Call(self);
}

XentraString* RectOffsetMembers::ToString(RectOffset* self)
{
    // The array order has to match the placeholders: sides of 1, 2, 3 and 4 print as l:1 r:2 t:3
    // b:4.
    int32_t sides[4] = {get_left(self), get_right(self), get_top(self), get_bottom(self)};
    return FormatInts("RectOffset (l:{0} r:{1} t:{2} b:{3})", sides, 4);
}

// The RectOffsetMembers functions are static and take the object as their first parameter, which
// is why they go through InstanceMethod. Two constructors are registered, the plain one and the
// one taking an owner and a record.
void RegisterRectOffsetClass(XentraImage* image)
{
    const uint16_t ctor = kXentraMethodPublic | kXentraMethodSpecialName;
    XentraClassBuilder<RectOffset, XentraObject>(image, "VelmoEngine", "RectOffset", kXentraTypeAttrPublic | kXentraTypeAttrSealed)
        .Field("nativeRecord", &RectOffset::m_Ptr, kXentraFieldPrivate)
        .Field("owner", &RectOffset::owner, kXentraFieldPrivate)
        .Constructor(&RectOffset::Ctor)
        .InstanceMethod(".ctor", &RectOffsetMembers::ConstructOwned, ctor)
        .InstanceMethod("get_left", &RectOffsetMembers::get_left)
        .InstanceMethod("set_left", &RectOffsetMembers::set_left)
        .InstanceMethod("get_right", &RectOffsetMembers::get_right)
        .InstanceMethod("set_right", &RectOffsetMembers::set_right)
        .InstanceMethod("get_top", &RectOffsetMembers::get_top)
        .InstanceMethod("set_top", &RectOffsetMembers::set_top)
        .InstanceMethod("get_bottom", &RectOffsetMembers::get_bottom)
        .InstanceMethod("set_bottom", &RectOffsetMembers::set_bottom)
        .InstanceMethod("get_horizontal", &RectOffsetMembers::get_horizontal)
        .InstanceMethod("get_vertical", &RectOffsetMembers::get_vertical)
        .InstanceMethod("ToString", &RectOffsetMembers::ToString, kXentraMethodPublic | kXentraMethodVirtual);
}

// The class is created before its members because the nested types need it as their parent, and
// the member list mentions the nested types.
void RegisterRectTransformClasses(XentraImage* image)
{
    const char ns[] = "VelmoEngine";
    XentraClass* rect = XentraClassBuilder<RectTransform, Transform>(image, ns, "RectTransform", kXentraTypeAttrPublic | kXentraTypeAttrSealed);
    XentraClassBuilder<RectEdge>(image, "", "Edge")
        .NestedIn(rect)
        .Value("Left", RectEdge::Left)
        .Value("Right", RectEdge::Right)
        .Value("Top", RectEdge::Top)
        .Value("Bottom", RectEdge::Bottom);
    XentraClassBuilder<RectAxis>(image, "", "Axis").NestedIn(rect).Value("Horizontal", RectAxis::Horizontal).Value("Vertical", RectAxis::Vertical);
    // The delegate derives from the multicast base, which lets its handlers form a chain; Invoke
    // is registered as virtual.
    XentraClassBuilder<RectTransform::ReapplyDrivenProperties, XentraMulticastDelegate>(image, "", "ReapplyDrivenProperties",
                                                                                        kXentraTypeAttrPublic | kXentraTypeAttrSealed)
        .NestedIn(rect)
        .Method("Invoke", &RectTransform::ReapplyDrivenProperties::Invoke, kXentraMethodPublic | kXentraMethodVirtual);
    // Reopens the class made above instead of creating a second one. The field is registered by
    // the address of the C++ static, so both sides share a single chain head.
    XentraClassBuilder<RectTransform>(rect)
        .StaticField("reapplyDrivenProperties", &RectTransform::reapplyDrivenProperties, kXentraFieldPrivate)
        .Method("get_rect", &RectTransform::get_rect)
        .Method("get_anchorMin", &RectTransform::get_anchorMin)
        .Method("set_anchorMin", &RectTransform::set_anchorMin)
        .Method("get_anchorMax", &RectTransform::get_anchorMax)
        .Method("set_anchorMax", &RectTransform::set_anchorMax)
        .Method("get_anchoredPosition", &RectTransform::get_anchoredPosition)
        .Method("set_anchoredPosition", &RectTransform::set_anchoredPosition)
        .Method("get_sizeDelta", &RectTransform::get_sizeDelta)
        .Method("set_sizeDelta", &RectTransform::set_sizeDelta)
        .Method("get_pivot", &RectTransform::get_pivot)
        .Method("set_pivot", &RectTransform::set_pivot)
        .Method("set_offsetMin", &RectTransform::set_offsetMin)
        .Method("set_offsetMax", &RectTransform::set_offsetMax)
        .Method("GetLocalCorners", &RectTransform::GetLocalCorners)
        .Method("GetWorldCorners", &RectTransform::GetWorldCorners)
        .Method("SetInsetAndSizeFromParentEdge", &RectTransform::SetInsetAndSizeFromParentEdge)
        .Method("SetSizeWithCurrentAnchors", &RectTransform::SetSizeWithCurrentAnchors)
        .Method("GetParentSize", &RectTransform::GetParentSize, kXentraMethodPrivate)
        .Method("add_reapplyDrivenProperties", &RectTransform::add_reapplyDrivenProperties)
        .Method("remove_reapplyDrivenProperties", &RectTransform::remove_reapplyDrivenProperties)
        .Method("SendReapplyDrivenProperties", &RectTransform::SendReapplyDrivenProperties, kXentraMethodPrivate)
        .Method("INTERNAL_get_rect", &RectTransform::INTERNAL_get_rect, kXentraMethodPrivate);
}
} // namespace VelmoEngine
