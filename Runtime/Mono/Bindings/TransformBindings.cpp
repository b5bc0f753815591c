/*
 * Forwards script calls on transforms to the native Transform and RectTransform objects. A call
 * arrives with its managed wrapper, Self or Rect turns that into a native pointer or raises, and a
 * native method does the work. Vectors, quaternions, rects and matrices go back through an out
 * pointer, simple values as the return value, and related transforms as wrappers from
 * GetOrCreateManagedWrapper. No state is kept between calls. TransformLookAt holds the one real
 * computation and sits outside the unnamed namespace so that other native code can use it too.
 */
#include "Runtime/Mono/Bindings/TransformBindings.h"

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/Bindings/BindingConventions.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/ScriptingEngineExceptions.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Mono/ScriptingSupport.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// The unwrap comes before any write through an out pointer, so when it raises, the caller's
// storage is left as it was. The native pointer is used within the one call and never stored,
// because the object may be destroyed between two script calls.
Transform* Self(ScriptingObjectPtr self) { return ManagedWrapperToNativeOrThrow<Transform>(self); }
// The same contract as Self, for the functions that work on layout values and so need the derived
// native type.
UI::RectTransform* Rect(ScriptingObjectPtr self) { return ManagedWrapperToNativeOrThrow<UI::RectTransform>(self); }

// ---- Transform -----------------------------------------------------------

void Transform_INTERNAL_get_position(ScriptingObjectPtr self, Vector3f* out) { *out = Self(self)->GetPosition(); }
// Setters read the value through the pointer and getters write it through theirs. Neither pointer
// is tested for null, so the managed declarations must pass these parameters by reference.
void Transform_INTERNAL_set_position(ScriptingObjectPtr self, const Vector3f* v) { Self(self)->SetPosition(*v); }
void Transform_INTERNAL_get_localPosition(ScriptingObjectPtr self, Vector3f* out) { *out = Self(self)->GetLocalPosition(); }
void Transform_INTERNAL_set_localPosition(ScriptingObjectPtr self, const Vector3f* v) { Self(self)->SetLocalPosition(*v); }
void Transform_INTERNAL_get_rotation(ScriptingObjectPtr self, Quaternionf* out) { *out = Self(self)->GetRotation(); }
void Transform_INTERNAL_set_rotation(ScriptingObjectPtr self, const Quaternionf* q) { Self(self)->SetRotation(*q); }
void Transform_INTERNAL_get_localRotation(ScriptingObjectPtr self, Quaternionf* out) { *out = Self(self)->GetLocalRotation(); }
void Transform_INTERNAL_set_localRotation(ScriptingObjectPtr self, const Quaternionf* q) { Self(self)->SetLocalRotation(*q); }
void Transform_INTERNAL_get_localScale(ScriptingObjectPtr self, Vector3f* out) { *out = Self(self)->GetLocalScale(); }
void Transform_INTERNAL_set_localScale(ScriptingObjectPtr self, const Vector3f* v) { Self(self)->SetLocalScale(*v); }
// The lossy scale and the two matrices have a getter and no setter here; script changes them
// indirectly, through position, rotation, local scale or parent.
void Transform_INTERNAL_get_lossyScale(ScriptingObjectPtr self, Vector3f* out) { *out = Self(self)->GetLossyScale(); }
void Transform_INTERNAL_get_worldToLocalMatrix(ScriptingObjectPtr self, Matrix4x4f* out) { *out = Self(self)->GetWorldToLocalMatrix(); }
void Transform_INTERNAL_get_localToWorldMatrix(ScriptingObjectPtr self, Matrix4x4f* out) { *out = Self(self)->GetLocalToWorldMatrix(); }

// Hands both values to the native side in one call, so script needs a single crossing instead of
// one for the position and another for the rotation.
void Transform_INTERNAL_CALL_SetPositionAndRotation(ScriptingObjectPtr self, const Vector3f* p, const Quaternionf* q)
{
    Self(self)->SetPositionAndRotation(*p, *q);
}

// The angle is passed on unchanged and is in radians, so a caller that has degrees must convert
// first: 90 degrees has to arrive as about 1.5708.
void Transform_INTERNAL_CALL_RotateAroundInternal(ScriptingObjectPtr self, const Vector3f* axis, float radians)
{
    Self(self)->RotateAround(*axis, radians);
}

// Shares TransformLookAt with native callers, so both get the same fallback when the target lies
// along the up vector or on the transform itself.
void Transform_INTERNAL_CALL_LookAt(ScriptingObjectPtr self, const Vector3f* worldPosition, const Vector3f* up)
{
    TransformLookAt(*Self(self), *worldPosition, *up);
}

// This and the next four conversions differ only in the Transform method they call. Keep each name
// paired with its own method: directions, vectors and points are treated separately, and a
// mixed-up pair would still compile because the signatures are identical.
void Transform_INTERNAL_CALL_TransformDirection(ScriptingObjectPtr self, const Vector3f* v, Vector3f* out)
{
    *out = Self(self)->TransformDirection(*v);
}
void Transform_INTERNAL_CALL_InverseTransformDirection(ScriptingObjectPtr self, const Vector3f* v, Vector3f* out)
{
    *out = Self(self)->InverseTransformDirection(*v);
}
void Transform_INTERNAL_CALL_InverseTransformVector(ScriptingObjectPtr self, const Vector3f* v, Vector3f* out)
{
    *out = Self(self)->InverseTransformVector(*v);
}
void Transform_INTERNAL_CALL_TransformPoint(ScriptingObjectPtr self, const Vector3f* v, Vector3f* out)
{
    *out = Self(self)->TransformPoint(*v);
}
void Transform_INTERNAL_CALL_InverseTransformPoint(ScriptingObjectPtr self, const Vector3f* v, Vector3f* out)
{
    *out = Self(self)->InverseTransformPoint(*v);
}

// The parent is passed on without a test, so a transform without one takes the same route as an
// unresolved child in Transform_GetChild and answers null.
ScriptingObjectPtr Transform_get_parentInternal(ScriptingObjectPtr self) { return GetOrCreateManagedWrapper(Self(self)->GetParent()); }

// Acts exactly like Transform_SetParent with worldPositionStays set to true.
void Transform_set_parentInternal(ScriptingObjectPtr self, ScriptingObjectPtr parent)
{
    // The receiver is unwrapped first and must exist. The parent is read with the variant that
    // does not raise, so a parent wrapper without a native object reaches SetParent as a null
    // pointer instead of ending in an exception.
    Transform* transform = Self(self);
    transform->SetParent(static_cast<Transform*>(ManagedWrapperGetNativePtr(parent)), kWorldPositionStays);
}

// Lets script choose which placement survives the move: true selects kWorldPositionStays, false
// selects kLocalPositionStays. The parent follows the same rule as in Transform_set_parentInternal
// and may be null.
void Transform_SetParent(ScriptingObjectPtr self, ScriptingObjectPtr parent, bool worldPositionStays)
{
    Transform* transform = Self(self);
    transform->SetParent(static_cast<Transform*>(ManagedWrapperGetNativePtr(parent)),
                         worldPositionStays ? kWorldPositionStays : kLocalPositionStays);
}

// The native count is a size type; script expects a signed 32-bit integer, the same type
// Transform_GetChild takes as its index.
int32_t Transform_get_childCount(ScriptingObjectPtr self) { return static_cast<int32_t>(Self(self)->GetChildrenCount()); }

// Valid indices run from 0 to the child count minus one: with three children, 0, 1 and 2 are
// accepted while -1 and 3 raise. The sign is tested before the cast, so a negative index is never
// compared as a huge unsigned number.
ScriptingObjectPtr Transform_GetChild(ScriptingObjectPtr self, int32_t index)
{
    Transform* transform = Self(self);
    // Only the index is checked: a child reference that did not resolve
    // answers null.
    if (index < 0 || static_cast<size_t>(index) >= transform->GetChildrenCount())
        RaiseVelmoException("Transform child out of bounds");
    return GetOrCreateManagedWrapper(transform->GetChild(index));
}

// Sibling positions count from 0, so index 0 puts the transform ahead of its siblings.
void Transform_SetAsFirstSibling(ScriptingObjectPtr self) { Self(self)->SetSiblingIndex(0); }
int32_t Transform_GetSiblingIndex(ScriptingObjectPtr self) { return Self(self)->GetSiblingIndex(); }

// Looks up a descendant by a path relative to this transform and returns its wrapper. The lookup
// result is not tested here; a null one goes to the wrapper function as in
// Transform_get_parentInternal.
ScriptingObjectPtr Transform_Find(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Transform* transform = Self(self);
    // The converted text needs a named local: the native search gets a bare character pointer that
    // must stay valid until the call returns.
    core::string path = ScriptingStringToCore(name);
    return GetOrCreateManagedWrapper(transform->FindRelativeTransformWithPath(path.c_str(), false));
}

// Unlike the parent in the SetParent functions, this one is required: it is dereferenced, so a
// wrapper without a native transform raises instead of answering false. The receiver is unwrapped
// first and therefore decides which of two missing objects is reported.
bool Transform_IsChildOf(ScriptingObjectPtr self, ScriptingObjectPtr parent)
{
    Transform* transform = Self(self);
    return transform->IsChildOf(*ManagedWrapperToNativeOrThrow<Transform>(parent));
}

bool Transform_get_hasChanged(ScriptingObjectPtr self) { return Self(self)->GetHasChanged(); }

// ---- RectTransform -------------------------------------------------------

void RectTransform_INTERNAL_get_rect(ScriptingObjectPtr self, Rectf* out) { *out = Rect(self)->GetRect(); }
void RectTransform_INTERNAL_get_anchorMin(ScriptingObjectPtr self, Vector2f* out) { *out = Rect(self)->GetAnchorMin(); }
void RectTransform_INTERNAL_set_anchorMin(ScriptingObjectPtr self, const Vector2f* v) { Rect(self)->SetAnchorMin(*v); }
void RectTransform_INTERNAL_get_anchorMax(ScriptingObjectPtr self, Vector2f* out) { *out = Rect(self)->GetAnchorMax(); }
void RectTransform_INTERNAL_set_anchorMax(ScriptingObjectPtr self, const Vector2f* v) { Rect(self)->SetAnchorMax(*v); }
void RectTransform_INTERNAL_get_anchoredPosition(ScriptingObjectPtr self, Vector2f* out) { *out = Rect(self)->GetAnchoredPosition(); }
void RectTransform_INTERNAL_set_anchoredPosition(ScriptingObjectPtr self, const Vector2f* v) { Rect(self)->SetAnchoredPosition(*v); }
void RectTransform_INTERNAL_get_sizeDelta(ScriptingObjectPtr self, Vector2f* out) { *out = Rect(self)->GetSizeDelta(); }
void RectTransform_INTERNAL_set_sizeDelta(ScriptingObjectPtr self, const Vector2f* v) { Rect(self)->SetSizeDelta(*v); }
void RectTransform_INTERNAL_get_pivot(ScriptingObjectPtr self, Vector2f* out) { *out = Rect(self)->GetPivot(); }
// Reads five layout vectors in one crossing, and only when the native side reports them as
// settled. The out pointer must have room for five Vector2f values, although its type shows just
// one.
bool RectTransform_INTERNAL_TryGetPlacement(ScriptingObjectPtr self, Vector2f* out)
{
    // Collected in a local array first, so on a false answer nothing has been written to the
    // caller's memory, whatever the native call left in the buffer.
    Vector2f fields[5];
    if (!Rect(self)->ReadPlacementIfSettled(fields))
        return false;
    // The order of the five vectors is the one ReadPlacementIfSettled fills in; the managed reader
    // has to index them the same way.
    for (int i = 0; i < 5; ++i)
        out[i] = fields[i];
    return true;
}
void RectTransform_INTERNAL_set_pivot(ScriptingObjectPtr self, const Vector2f* v) { Rect(self)->SetPivot(*v); }
} // namespace

// Works in two stages: a look rotation using the up vector, then a plain turn from +Z onto the
// direction if the first fails. The rotation is assigned once, at the very end, so the early
// return leaves the transform untouched.
void TransformLookAt(Transform& transform, const Vector3f& worldPosition, const Vector3f& up)
{
    // World space minus world space: for a transform at (1, 0, 0) and a target at (1, 3, 0) the
    // direction is (0, 3, 0), with its length not yet removed.
    Vector3f direction = worldPosition - transform.GetPosition();
    Quaternionf rotation = Quaternionf::identity();
    if (!LookRotationToQuaternion(direction, up, &rotation))
    {
        // Reached when no look rotation could be built from the direction and up. The length tells
        // the two causes apart: a usable direction still has a clear length, a target on the
        // transform's own position has nearly none.
        float length = Magnitude(direction);
        // Written as a negated comparison so that a NaN length returns as well. A length of
        // 0.000005 also returns, which keeps the division below away from zero.
        if (!(length > 0.00001f))
            return;
        Matrix3x3f m;
        // Dividing by the length gives the unit vector that the rotation is built from: (0, 3, 0)
        // with length 3 becomes (0, 1, 0), a quarter turn from +Z to +Y. The up vector plays no
        // part here, so the roll is whatever the shortest turn yields.
        FromToRotationMatrix(Vector3f(0.0f, 0.0f, 1.0f), direction / length, m);
        MatrixToQuaternion(m, rotation);
    }
    // Sets the world rotation, matching the direction, which was computed from world positions.
    transform.SetRotation(rotation);
}

// Each line ties a managed class and method name to a function above. Those functions live in an
// unnamed namespace, so the registrations must stay in this source, and a new binding stays
// unreachable from script until it has a line here.
VELMO_REGISTER_BINDING(RectTransform, INTERNAL_get_rect, RectTransform_INTERNAL_get_rect)
VELMO_REGISTER_BINDING(RectTransform, INTERNAL_get_anchorMin, RectTransform_INTERNAL_get_anchorMin)
VELMO_REGISTER_BINDING(RectTransform, INTERNAL_set_anchorMin, RectTransform_INTERNAL_set_anchorMin)
VELMO_REGISTER_BINDING(RectTransform, INTERNAL_get_anchorMax, RectTransform_INTERNAL_get_anchorMax)
VELMO_REGISTER_BINDING(RectTransform, INTERNAL_set_anchorMax, RectTransform_INTERNAL_set_anchorMax)
VELMO_REGISTER_BINDING(RectTransform, INTERNAL_get_anchoredPosition, RectTransform_INTERNAL_get_anchoredPosition)
VELMO_REGISTER_BINDING(RectTransform, INTERNAL_set_anchoredPosition, RectTransform_INTERNAL_set_anchoredPosition)
VELMO_REGISTER_BINDING(RectTransform, INTERNAL_get_sizeDelta, RectTransform_INTERNAL_get_sizeDelta)
VELMO_REGISTER_BINDING(RectTransform, INTERNAL_set_sizeDelta, RectTransform_INTERNAL_set_sizeDelta)
VELMO_REGISTER_BINDING(RectTransform, INTERNAL_get_pivot, RectTransform_INTERNAL_get_pivot)
VELMO_REGISTER_BINDING(RectTransform, INTERNAL_set_pivot, RectTransform_INTERNAL_set_pivot)
VELMO_REGISTER_BINDING(RectTransform, INTERNAL_TryGetPlacement, RectTransform_INTERNAL_TryGetPlacement)
VELMO_REGISTER_BINDING(Transform, INTERNAL_get_position, Transform_INTERNAL_get_position)
VELMO_REGISTER_BINDING(Transform, INTERNAL_set_position, Transform_INTERNAL_set_position)
VELMO_REGISTER_BINDING(Transform, INTERNAL_get_localPosition, Transform_INTERNAL_get_localPosition)
VELMO_REGISTER_BINDING(Transform, INTERNAL_set_localPosition, Transform_INTERNAL_set_localPosition)
VELMO_REGISTER_BINDING(Transform, INTERNAL_get_rotation, Transform_INTERNAL_get_rotation)
VELMO_REGISTER_BINDING(Transform, INTERNAL_set_rotation, Transform_INTERNAL_set_rotation)
VELMO_REGISTER_BINDING(Transform, INTERNAL_get_localRotation, Transform_INTERNAL_get_localRotation)
VELMO_REGISTER_BINDING(Transform, INTERNAL_set_localRotation, Transform_INTERNAL_set_localRotation)
VELMO_REGISTER_BINDING(Transform, INTERNAL_get_localScale, Transform_INTERNAL_get_localScale)
VELMO_REGISTER_BINDING(Transform, INTERNAL_set_localScale, Transform_INTERNAL_set_localScale)
VELMO_REGISTER_BINDING(Transform, INTERNAL_get_lossyScale, Transform_INTERNAL_get_lossyScale)
VELMO_REGISTER_BINDING(Transform, INTERNAL_get_worldToLocalMatrix, Transform_INTERNAL_get_worldToLocalMatrix)
VELMO_REGISTER_BINDING(Transform, INTERNAL_get_localToWorldMatrix, Transform_INTERNAL_get_localToWorldMatrix)
VELMO_REGISTER_BINDING(Transform, INTERNAL_CALL_SetPositionAndRotation, Transform_INTERNAL_CALL_SetPositionAndRotation)
VELMO_REGISTER_BINDING(Transform, INTERNAL_CALL_RotateAroundInternal, Transform_INTERNAL_CALL_RotateAroundInternal)
VELMO_REGISTER_BINDING(Transform, INTERNAL_CALL_LookAt, Transform_INTERNAL_CALL_LookAt)
VELMO_REGISTER_BINDING(Transform, INTERNAL_CALL_TransformDirection, Transform_INTERNAL_CALL_TransformDirection)
VELMO_REGISTER_BINDING(Transform, INTERNAL_CALL_InverseTransformDirection, Transform_INTERNAL_CALL_InverseTransformDirection)
VELMO_REGISTER_BINDING(Transform, INTERNAL_CALL_InverseTransformVector, Transform_INTERNAL_CALL_InverseTransformVector)
VELMO_REGISTER_BINDING(Transform, INTERNAL_CALL_TransformPoint, Transform_INTERNAL_CALL_TransformPoint)
VELMO_REGISTER_BINDING(Transform, INTERNAL_CALL_InverseTransformPoint, Transform_INTERNAL_CALL_InverseTransformPoint)
VELMO_REGISTER_BINDING(Transform, get_parentInternal, Transform_get_parentInternal)
VELMO_REGISTER_BINDING(Transform, set_parentInternal, Transform_set_parentInternal)
VELMO_REGISTER_BINDING(Transform, SetParent, Transform_SetParent)
VELMO_REGISTER_BINDING(Transform, get_childCount, Transform_get_childCount)
VELMO_REGISTER_BINDING(Transform, GetChild, Transform_GetChild)
VELMO_REGISTER_BINDING(Transform, SetAsFirstSibling, Transform_SetAsFirstSibling)
VELMO_REGISTER_BINDING(Transform, GetSiblingIndex, Transform_GetSiblingIndex)
VELMO_REGISTER_BINDING(Transform, Find, Transform_Find)
VELMO_REGISTER_BINDING(Transform, IsChildOf, Transform_IsChildOf)
VELMO_REGISTER_BINDING(Transform, get_hasChanged, Transform_get_hasChanged)
