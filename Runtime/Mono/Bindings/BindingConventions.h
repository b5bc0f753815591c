#pragma once
#include <atomic>
// Conventions every bound function of the core module follows: how it
// reaches the native object behind a managed wrapper or the native record
// behind a managed handle object, how strings and arrays of the newer
// "_Injected" calls arrive, and how receivers missing their native side
// raise.
//
// A managed wrapper of an engine object, and a managed handle object
// (curves, gradients, rect offsets, asynchronous operations, keyboards...),
// keeps the pointer to its native side in its first field, right after the
// 16-byte object header. Bound functions raise managed exceptions by
// throwing them through the runtime; nothing after a raise runs.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Mono/ScriptingTypes.h"

class Object;

enum { kManagedNativePointerOffset = 16 };

// The native pointer of a wrapper or handle object; null for null.
inline void* ManagedWrapperGetNativePtr(ScriptingObjectPtr wrapper)
{
    return wrapper ? *reinterpret_cast<void**>(reinterpret_cast<char*>(wrapper) + kManagedNativePointerOffset) : nullptr;
}

inline void ManagedWrapperSetNativePtr(ScriptingObjectPtr wrapper, void* native)
{
    *reinterpret_cast<void**>(reinterpret_cast<char*>(wrapper) + kManagedNativePointerOffset) = native;
}

// Takes the native pointer out of a wrapper, leaving null. The collector
// runs finalizers on its own thread as well as in a collection on the
// caller's, so an owner's finalizer and the owned wrapper's may take it at
// once: one of them gets it.
inline void* ManagedWrapperTakeNativePtr(ScriptingObjectPtr wrapper)
{
    if (!wrapper)
        return nullptr;
    void*& slot = *reinterpret_cast<void**>(reinterpret_cast<char*>(wrapper) + kManagedNativePointerOffset);
    return std::atomic_ref<void*>(slot).exchange(nullptr, std::memory_order_acq_rel);
}

// The engine object behind a wrapper; a null wrapper or a wrapper without
// native object raises System.NullReferenceException without message.
[[noreturn]] void RaiseMissingNativeObject();

template<class T>
inline T* ManagedWrapperToNativeOrThrow(ScriptingObjectPtr wrapper)
{
    void* native = ManagedWrapperGetNativePtr(wrapper);
    if (!native)
        RaiseMissingNativeObject();
    return static_cast<T*>(native);
}

// The native record behind a handle object; a missing one raises
// System.NullReferenceException "GetRef".
[[noreturn]] void RaiseMissingHandleRecord();
template<class T>
inline T* ManagedHandleGetRecordOrThrow(ScriptingObjectPtr handle)
{
    void* record = ManagedWrapperGetNativePtr(handle);
    if (!record)
        RaiseMissingHandleRecord();
    return static_cast<T*>(record);
}

// String arguments of the "_Injected" calls: converted on first use, the
// copy reused afterwards, released when the record goes out of scope.
struct ScriptingStringMarshal
{
    bool converted = false;
    core::string converted_string;
    ScriptingStringPtr managed = nullptr;

    explicit ScriptingStringMarshal(ScriptingStringPtr string) : managed(string) {}
    const core::string& Get();
};

// Array arguments of the "_Injected" calls: an engine array borrowing the
// managed array's elements (external storage, never freed or grown by the
// engine). A null or empty array gives an empty array with no storage; so
// does, with an error logged, an array whose elements are not of T's size.
template<class T>
void BorrowScriptingArray(ScriptingArrayPtr array, dynamic_array<T>& out);

// Raises System.NullReferenceException without message for a missing
// receiver of the "_Injected" style.
[[noreturn]] void RaiseInjectedNullReceiver();
// Raises System.ArgumentNullException "_velmo_self" for a missing receiver
// of the web-request module's handle objects.
[[noreturn]] void RaiseInjectedNullHandle();

uint32_t ScriptingArrayLengthOrZero(ScriptingArrayPtr array);
void* ScriptingArrayFirstElement(ScriptingArrayPtr array);
// True when the array's elements are of the size; else logs an error that
// names the elements expected ("elements", "keys").
bool ScriptingArrayHasElementSize(ScriptingArrayPtr array, size_t size, const char* expected = "elements");

template<class T>
void BorrowScriptingArray(ScriptingArrayPtr array, dynamic_array<T>& out)
{
    uint32_t n = ScriptingArrayLengthOrZero(array);
    if (n == 0 || !ScriptingArrayHasElementSize(array, sizeof(T)))
    {
        out.clear_dealloc();
        return;
    }
    T* first = static_cast<T*>(ScriptingArrayFirstElement(array));
    out.assign_external(first, first + n);
}
