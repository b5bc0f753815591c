/*
 * Moves script field values between managed objects and native ones. Wrapped values all pass
 * through four templates, which find the native value behind a wrapper and copy it by assignment;
 * the named functions only fix the type. Strings and object references have their own loops.
 * Writers of arrays first call ResizeScriptArrayView and must then use view.array, since the array
 * may have been replaced. Styles also have a managed hook to run after a read.
 */
#include "Runtime/Mono/Serialization/ScriptFieldWrappers.h"

#include <cstring>

#include "Runtime/Mono/IMGUIInterface.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingExceptionLog.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Mono/Serialization/TransferCommands.h"

namespace
{
// Even a conversion that only reads may change the managed side, because an empty slot gets a
// wrapper here. Null comes back when no wrapper could be made or when it holds no native value.
template<class T>
T* NativeOf(ScriptingClassPtr klass, ScriptingObjectPtr* slot)
{
    ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(klass, slot);
    return static_cast<T*>(ScriptingWrapperNativePtr(wrapper));
}

// On false, out is left as the caller prepared it.
template<class T>
bool CopyOut(ScriptingClassPtr klass, ScriptingObjectPtr* slot, T& out)
{
    T* native = NativeOf<T>(klass, slot);
    if (!native)
        return false;
    out = *native;
    return true;
}

// Overwrites the value behind an existing wrapper and keeps the object itself, so other managed
// references to that wrapper see the new value.
template<class T>
bool CopyIn(ScriptingClassPtr klass, ScriptingObjectPtr* slot, const T& value)
{
    T* native = NativeOf<T>(klass, slot);
    if (!native)
        return false;
    *native = value;
    return true;
}

template<class T>
void ArrayFromScripting(dynamic_array<T>& out, const ScriptArrayView& view)
{
    // A negative count, which ResizeScriptArrayView uses when it has no array, reads as zero
    // elements.
    int32_t count = view.count < 0 ? 0 : view.count;
    out.resize_initialized(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
    {
        // Fetches the element directly and not through NativeOf, so null elements get no wrapper.
        // With three elements and the middle one null, out still has three values and out[1] stays
        // as resize_initialized left it.
        ScriptingObjectPtr wrapper = ScriptingArrayGetPointer(view.array, i);
        T* native = static_cast<T*>(ScriptingWrapperNativePtr(wrapper));
        if (native)
            out[i] = *native;
    }
}

template<class T>
void ArrayToScripting(const dynamic_array<T>& values, ScriptArrayView& view, ScriptingClassPtr elementClass)
{
    int32_t count = static_cast<int32_t>(values.size());
    ResizeScriptArrayView(view, count, elementClass);
    if (!view.array)
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        // CopyIn needs the slot's address so that it can store a new wrapper into an empty
        // element. Its result is ignored: an element that fails does not stop the rest.
        ScriptingObjectPtr* slot = static_cast<ScriptingObjectPtr*>(ScriptingArrayPointerElementAddress(view.array, i));
        CopyIn(elementClass, slot, values[i]);
    }
}
} // namespace

void MakeDefaultAnimationCurve(AnimationCurve& curve) { curve = AnimationCurve(); }

// The starting state comes from Construct() and not from assigning a fresh value; the
// MakeDefaultWrapped overload for Gradient leads here.
void MakeDefaultGradient(Gradient& gradient) { gradient.Construct(); }

// Nothing checks the object's class, so callers must pass only wrappers whose first field is the
// native pointer. T in the templates above has to match what that pointer refers to.
void* ScriptingWrapperNativePtr(ScriptingObjectPtr wrapper)
{
    if (!wrapper)
        return nullptr;
    void* native = nullptr;
    memcpy(&native, reinterpret_cast<char*>(wrapper) + 16, sizeof(native));
    return native;
}

// klass matters only for an empty slot; an existing wrapper is returned whatever its class. If
// creation yields null, the slot stays null and the conversions report false.
ScriptingObjectPtr GetOrCreateScriptingWrapper(ScriptingClassPtr klass, ScriptingObjectPtr* slot)
{
    if (*slot)
        return *slot;
    *slot = NewDefaultConstructedObject(klass);
    return *slot;
}

bool AnimationCurveFromScripting(ScriptingClassPtr klass, ScriptingObjectPtr* slot, AnimationCurve& out) { return CopyOut(klass, slot, out); }
bool AnimationCurveToScripting(ScriptingClassPtr klass, ScriptingObjectPtr* slot, const AnimationCurve& value) { return CopyIn(klass, slot, value); }
bool GradientFromScripting(ScriptingClassPtr klass, ScriptingObjectPtr* slot, Gradient& out) { return CopyOut(klass, slot, out); }
bool GradientToScripting(ScriptingClassPtr klass, ScriptingObjectPtr* slot, const Gradient& value) { return CopyIn(klass, slot, value); }
bool RectOffsetFromScripting(ScriptingClassPtr klass, ScriptingObjectPtr* slot, RectOffset& out) { return CopyOut(klass, slot, out); }
bool RectOffsetToScripting(ScriptingClassPtr klass, ScriptingObjectPtr* slot, const RectOffset& value) { return CopyIn(klass, slot, value); }

// Assignment here is GUIStyle::operator=, so the unserialized offsetPair is carried across as
// well.
bool GUIStyleFromScripting(ScriptingClassPtr klass, ScriptingObjectPtr* slot, GUIStyle& out) { return CopyOut(klass, slot, out); }
bool GUIStyleToScripting(ScriptingClassPtr klass, ScriptingObjectPtr* slot, const GUIStyle& value) { return CopyIn(klass, slot, value); }

void GUIStyleArrayFromScripting(dynamic_array<GUIStyle>& out, const ScriptArrayView& view) { ArrayFromScripting(out, view); }
void GUIStyleArrayToScripting(const dynamic_array<GUIStyle>& values, ScriptArrayView& view, ScriptingClassPtr elementClass)
{
    ArrayToScripting(values, view, elementClass);
}

ScriptingClassPtr GetScriptingGUIStyleClass()
{
    IIMGUI* gui = GetIIMGUI();
    return gui ? gui->GetGUIStyleClass() : nullptr;
}

void CallInternalOnAfterDeserialize(ScriptingObjectPtr wrapper)
{
    if (!wrapper)
        return;
    ScriptingMethodPtr method = nullptr;
    // The search starts at the registered style class, not at the wrapper's own class, and the
    // first match going up the bases wins. Without a GUI module the class is null, the loop never
    // runs and no hook is called.
    for (ScriptingClassPtr k = GetScriptingGUIStyleClass(); k && !method; k = ScriptingClassGetParent(k))
        method = ScriptingFindMethod(k, "InternalOnAfterDeserialize", -1);
    if (!method)
        return;
    ScriptingInvocation invocation(wrapper, method);
    // The exception is collected and logged below, so the invocation's own logging is switched
    // off.
    invocation.logException = false;
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    if (exception)
        LogManagedException(exception, 0, nullptr, true);
}

void CallInternalOnAfterDeserializeForEach(const ScriptArrayView& view)
{
    // A null array or a negative count ends the loop at once, and null elements are skipped by the
    // callee.
    for (int32_t i = 0; view.array && i < view.count; ++i)
        CallInternalOnAfterDeserialize(ScriptingArrayGetPointer(view.array, i));
}

void AnimationCurveArrayFromScripting(dynamic_array<AnimationCurve>& out, const ScriptArrayView& view) { ArrayFromScripting(out, view); }
void AnimationCurveArrayToScripting(const dynamic_array<AnimationCurve>& values, ScriptArrayView& view, ScriptingClassPtr elementClass)
{
    ArrayToScripting(values, view, elementClass);
}
void GradientArrayFromScripting(dynamic_array<Gradient>& out, const ScriptArrayView& view) { ArrayFromScripting(out, view); }
void GradientArrayToScripting(const dynamic_array<Gradient>& values, ScriptArrayView& view, ScriptingClassPtr elementClass)
{
    ArrayToScripting(values, view, elementClass);
}
void RectOffsetArrayFromScripting(dynamic_array<RectOffset>& out, const ScriptArrayView& view) { ArrayFromScripting(out, view); }
void RectOffsetArrayToScripting(const dynamic_array<RectOffset>& values, ScriptArrayView& view, ScriptingClassPtr elementClass)
{
    ArrayToScripting(values, view, elementClass);
}

void StringFromScripting(ScriptingStringPtr string, core::string& out)
{
    core::string text = ScriptingStringToCoreDirect(string);
    if (text.empty())
    {
        // Rebuilt with out's own memory label, so the destination keeps its label when emptied.
        out = core::string(out.get_memory_label());
        return;
    }
    // Measuring with strlen cuts at an embedded NUL: the five characters a, b, NUL, c, d give the
    // two bytes "ab".
    out.assign(text.c_str(), strlen(text.c_str()));
}

// A null managed string does not survive a round trip: it is read as empty text, and empty text
// comes back as an empty string object.
ScriptingStringPtr StringToScripting(const core::string& text)
{
    ScriptingStringPtr string = ScriptingStringNew(text.c_str());
    return string ? string : ScriptingStringNew("");
}

void StringArrayFromScripting(dynamic_array<core::string>& out, const ScriptArrayView& view)
{
    int32_t count = view.count < 0 ? 0 : view.count;
    out.resize_initialized(static_cast<size_t>(count));
    // Unlike wrapper arrays, null elements are not skipped; each becomes an empty string.
    for (int32_t i = 0; i < count; ++i)
        StringFromScripting(reinterpret_cast<ScriptingStringPtr>(ScriptingArrayGetPointer(view.array, i)), out[i]);
}

void StringArrayToScripting(const dynamic_array<core::string>& values, ScriptArrayView& view, ScriptingClassPtr elementClass)
{
    int32_t count = static_cast<int32_t>(values.size());
    ResizeScriptArrayView(view, count, elementClass);
    if (!view.array)
        return;
    // Every element gets a newly made string, also when the array itself was reused.
    for (int32_t i = 0; i < count; ++i)
        ScriptingArraySetPointer(view.array, i, reinterpret_cast<ScriptingObjectPtr>(StringToScripting(values[i])));
}

void ScriptingArrayToInstanceIDs(ScriptingArrayPtr array, int32_t count, dynamic_array<int32_t>& out)
{
    out.resize_initialized(static_cast<size_t>(count < 0 ? 0 : count));
    // The loop tests the raw count, so a negative one never touches array, which may then be null.
    for (int32_t i = 0; i < count; ++i)
        out[i] = ManagedWrapperGetInstanceID(ScriptingArrayGetPointer(array, i));
}

void InstanceIDsToScriptingArray(const dynamic_array<int32_t>& ids, ScriptingClassPtr elementClass, uint32_t transferFlags, ScriptArrayView& view)
{
    int32_t count = static_cast<int32_t>(ids.size());
    ResizeScriptArrayView(view, count, elementClass);
    if (!view.array)
        return;
    // elementClass serves twice: as the element type of a new array and as the class asked for
    // with each id.
    for (int32_t i = 0; i < count; ++i)
        ScriptingArraySetPointer(view.array, i, InstanceIDToScriptingObject(ids[i], elementClass, transferFlags));
}

void ResizeScriptArrayView(ScriptArrayView& view, int32_t count, ScriptingClassPtr elementClass)
{
    // A null array never counts as a match, so asking for 0 elements turns null into an empty
    // array. The element class of a reused array is not compared.
    if (view.array && view.count == count)
        return;
    ScriptingArrayPtr array = NewScriptArray(elementClass, count);
    // Old elements are not carried over: going from three to two gives two fresh slots for the
    // caller to fill. On failure the view holds null and -1, which the readers above treat as
    // empty.
    view.array = array;
    view.count = array ? count : -1;
}
