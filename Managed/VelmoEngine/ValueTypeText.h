#pragma once
// Shared helpers of the value types: their texts through the API's
// composite formatting, the unboxing of Equals arguments, and the index
// error of their indexers.

#include <cstdint>

#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
// The pattern formatted with the floats (boxed singles) as its arguments.
XentraString* FormatFloats(const char* pattern, const float* values, int32_t count);
XentraString* FormatInts(const char* pattern, const int32_t* values, int32_t count);
// The pattern formatted with ready texts as string arguments.
XentraString* FormatStrings(const char* pattern, XentraString* const* values, int32_t count);

// The value inside a boxed T, null for null or any other class.
template<class T>
const T* UnboxedAs(XentraObject* object)
{
    if (!object || object->GetClass() != XentraClassBinding<T>::klass)
        return nullptr;
    return static_cast<const T*>(xentra_object_unbox(object));
}

[[noreturn]] void RaiseIndexOutOfRange(const char* message);
} // namespace VelmoEngine
