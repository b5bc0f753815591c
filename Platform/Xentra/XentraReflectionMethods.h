#pragma once
// Method lookup and custom attributes as the class library's reflection
// answers them: Type.GetMethod with binding flags, MethodInfo's custom
// attributes with or without the ones of the overridden methods, and the
// exception a reflective call wraps its callee's exception in.

#include <cstdint>

#include "Platform/Xentra/XentraTypes.h"

class XentraArray;
class XentraClass;
class XentraMethod;

// System.Reflection.BindingFlags
enum : int32_t
{
    kXentraBindingInstance = 4,
    kXentraBindingStatic = 8,
    kXentraBindingPublic = 16,
    kXentraBindingNonPublic = 32
};

// The first method of the name that the flags select, searched in the class
// and then its bases (private methods of a base are not inherited); null
// when none. Flags need an instance or static bit and an access bit.
const XentraMethod* xentra_class_get_method_by_flags(const XentraClass* klass, const char* name, int32_t bindingFlags);

// A new object[] of the method's attribute objects (attributes registered
// without an object get a new one made by their parameterless constructor).
// With inherit, the attributes of the virtual methods it overrides follow,
// nearest base first. Null when an attribute object cannot be made.
XentraArray* xentra_method_get_custom_attributes(const XentraMethod* method, bool inherit);

// System.Reflection.TargetInvocationException, registered in the core
// library on first use when the core library lacks it.
XentraClass* xentra_target_invocation_exception_class();
