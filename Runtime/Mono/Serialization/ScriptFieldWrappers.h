#pragma once
// Conversions between managed values of script fields and the native values
// the streams move: engine values held by managed wrapper objects
// (`AnimationCurve`, `Gradient`, `RectOffset`), strings, and arrays of them
// and of object references.
//
// A wrapper is a managed object whose first field (byte 16) points at its
// native value; its default constructor provides that value. A conversion
// given a slot that holds null first creates a wrapper of the class, runs
// its constructor and stores it into the slot.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Serialize/SerializeUtility.h"

struct ScriptArrayView;
struct GUIStyle;

// The spacing of a GUI rectangle's four sides.
struct RectOffset
{
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;

    static const char* GetTypeString() { return "RectOffset"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(left, "m_Left");
        transfer.Transfer(right, "m_Right");
        transfer.Transfer(top, "m_Top");
        transfer.Transfer(bottom, "m_Bottom");
    }
};

// Native values in the state the readers start from.
void MakeDefaultAnimationCurve(AnimationCurve& curve);
void MakeDefaultGradient(Gradient& gradient);

// The native value behind a wrapper (null for a null wrapper).
void* ScriptingWrapperNativePtr(ScriptingObjectPtr wrapper);
// The wrapper in *slot, created (default constructor) and stored when null.
ScriptingObjectPtr GetOrCreateScriptingWrapper(ScriptingClassPtr klass, ScriptingObjectPtr* slot);

// Wrapper to native (copies out) and native to wrapper (copies in). False
// when no wrapper could be had.
bool AnimationCurveFromScripting(ScriptingClassPtr klass, ScriptingObjectPtr* slot, AnimationCurve& out);
bool AnimationCurveToScripting(ScriptingClassPtr klass, ScriptingObjectPtr* slot, const AnimationCurve& value);
bool GradientFromScripting(ScriptingClassPtr klass, ScriptingObjectPtr* slot, Gradient& out);
bool GradientToScripting(ScriptingClassPtr klass, ScriptingObjectPtr* slot, const Gradient& value);
bool RectOffsetFromScripting(ScriptingClassPtr klass, ScriptingObjectPtr* slot, RectOffset& out);
bool RectOffsetToScripting(ScriptingClassPtr klass, ScriptingObjectPtr* slot, const RectOffset& value);

// Arrays: managed array of wrappers to a native array of view.count values
// (null elements keep the default and stay null), and back (the managed
// array is reused when its count matches, else a new one replaces it in the
// view; existing wrappers are overwritten, missing ones created).
void AnimationCurveArrayFromScripting(dynamic_array<AnimationCurve>& out, const ScriptArrayView& view);
void AnimationCurveArrayToScripting(const dynamic_array<AnimationCurve>& values, ScriptArrayView& view, ScriptingClassPtr elementClass);
void GradientArrayFromScripting(dynamic_array<Gradient>& out, const ScriptArrayView& view);
void GradientArrayToScripting(const dynamic_array<Gradient>& values, ScriptArrayView& view, ScriptingClassPtr elementClass);
void RectOffsetArrayFromScripting(dynamic_array<RectOffset>& out, const ScriptArrayView& view);
void RectOffsetArrayToScripting(const dynamic_array<RectOffset>& values, ScriptArrayView& view, ScriptingClassPtr elementClass);

// After a style was read into a wrapper: the style class's
// "InternalOnAfterDeserialize" (searched through its bases), when it has one,
// runs on the wrapper; what it raises is logged and the read goes on.
void CallInternalOnAfterDeserialize(ScriptingObjectPtr wrapper);
// The managed style class while the GUI module is registered, else null.
ScriptingClassPtr GetScriptingGUIStyleClass();

// The wrapper conversions above under one name per direction, for the
// stream operations written once for every wrapped type.
inline bool WrappedFromScripting(ScriptingClassPtr k, ScriptingObjectPtr* slot, AnimationCurve& v) { return AnimationCurveFromScripting(k, slot, v); }
inline bool WrappedFromScripting(ScriptingClassPtr k, ScriptingObjectPtr* slot, Gradient& v) { return GradientFromScripting(k, slot, v); }
inline bool WrappedFromScripting(ScriptingClassPtr k, ScriptingObjectPtr* slot, RectOffset& v) { return RectOffsetFromScripting(k, slot, v); }
inline bool WrappedToScripting(ScriptingClassPtr k, ScriptingObjectPtr* slot, const AnimationCurve& v) { return AnimationCurveToScripting(k, slot, v); }
inline bool WrappedToScripting(ScriptingClassPtr k, ScriptingObjectPtr* slot, const Gradient& v) { return GradientToScripting(k, slot, v); }
inline bool WrappedToScripting(ScriptingClassPtr k, ScriptingObjectPtr* slot, const RectOffset& v) { return RectOffsetToScripting(k, slot, v); }
inline void WrappedArrayFromScripting(dynamic_array<AnimationCurve>& v, const ScriptArrayView& view) { AnimationCurveArrayFromScripting(v, view); }
inline void WrappedArrayFromScripting(dynamic_array<Gradient>& v, const ScriptArrayView& view) { GradientArrayFromScripting(v, view); }
inline void WrappedArrayFromScripting(dynamic_array<RectOffset>& v, const ScriptArrayView& view) { RectOffsetArrayFromScripting(v, view); }
inline void WrappedArrayToScripting(const dynamic_array<AnimationCurve>& v, ScriptArrayView& view, ScriptingClassPtr k) { AnimationCurveArrayToScripting(v, view, k); }
inline void WrappedArrayToScripting(const dynamic_array<Gradient>& v, ScriptArrayView& view, ScriptingClassPtr k) { GradientArrayToScripting(v, view, k); }
inline void WrappedArrayToScripting(const dynamic_array<RectOffset>& v, ScriptArrayView& view, ScriptingClassPtr k) { RectOffsetArrayToScripting(v, view, k); }

// After a read: styles get their hook, other values nothing.
template<class Native>
void AfterWrappedRead(ScriptingObjectPtr)
{
}
template<>
inline void AfterWrappedRead<GUIStyle>(ScriptingObjectPtr wrapper)
{
    CallInternalOnAfterDeserialize(wrapper);
}
template<class Native>
void AfterWrappedArrayRead(const ScriptArrayView&)
{
}
void CallInternalOnAfterDeserializeForEach(const ScriptArrayView& view);
template<>
inline void AfterWrappedArrayRead<GUIStyle>(const ScriptArrayView& view)
{
    CallInternalOnAfterDeserializeForEach(view);
}

// A wrapped value in the state the binary streams start from.
template<class Native>
void MakeDefaultWrapped(Native& value)
{
    value = Native();
}
inline void MakeDefaultWrapped(Gradient& value) { MakeDefaultGradient(value); }

// Strings. A null managed string gives an empty string; the text is kept up
// to its first NUL.
void StringFromScripting(ScriptingStringPtr string, core::string& out);
// A new managed string of the UTF-8 text up to its first NUL (an empty one
// when the text is not valid UTF-8).
ScriptingStringPtr StringToScripting(const core::string& text);
void StringArrayFromScripting(dynamic_array<core::string>& out, const ScriptArrayView& view);
void StringArrayToScripting(const dynamic_array<core::string>& values, ScriptArrayView& view, ScriptingClassPtr elementClass);

// Object references.
void ScriptingArrayToInstanceIDs(ScriptingArrayPtr array, int32_t count, dynamic_array<int32_t>& out);
void InstanceIDsToScriptingArray(const dynamic_array<int32_t>& ids, ScriptingClassPtr elementClass, uint32_t transferFlags, ScriptArrayView& view);

// Makes view hold an array of exactly count elements of the class: the
// current one when its count matches, else a new one.
void ResizeScriptArrayView(ScriptArrayView& view, int32_t count, ScriptingClassPtr elementClass);
