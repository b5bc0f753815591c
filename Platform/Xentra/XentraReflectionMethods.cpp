/*
 * Finds managed methods by name and binding flags, and builds the managed array of a method's
 * custom attributes. Both searches start at the most derived class and climb the parent chain, so
 * results nearest the starting class come first. Attribute collection gathers native records
 * before it allocates anything managed, then turns each record into an object. The exception class
 * at the end is looked up in corlib and built there when the lookup finds none.
 */
#include "Platform/Xentra/XentraReflectionMethods.h"

#include <cstring>
#include <vector>

#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace
{
// Each pair of flags must have its matching bit set: with only instance and public given, a public
// static method fails the first test and a private instance method the second.
bool Selected(const XentraMethod* method, int32_t flags, bool inherited)
{
    const bool isStatic = method->IsStatic();
    if (isStatic ? !(flags & kXentraBindingStatic) : !(flags & kXentraBindingInstance))
        return false;
    const uint16_t access = method->GetFlags() & 0x7;
    const bool isPublic = access == kXentraMethodPublic;
    // Every access level other than public, protected ones included, counts as non-public here.
    if (isPublic ? !(flags & kXentraBindingPublic) : !(flags & kXentraBindingNonPublic))
        return false;
    // A base's private members and statics are not seen from a derived class.
    return !inherited || (access != kXentraMethodPrivate && !isStatic);
}

// The overridden method one level up: a virtual method of the same name and
// parameter count in the nearest base that declares one.
const XentraMethod* BaseDefinition(const XentraMethod* method)
{
    // The nearest declaration decides: if it is not virtual the walk ends with null, even when a
    // class further up has a virtual match. Parameter types are not compared.
    for (XentraClass* k = method->GetClass()->GetParent(); k != nullptr; k = k->GetParent())
        if (const XentraMethod* m = k->GetOwnMethod(method->GetName(), method->GetParameterCount()))
            return m->IsVirtual() ? m : nullptr;
    return nullptr;
}

// An attribute with a live stored instance yields that same object on every call; otherwise a new
// one is made and its constructor run, and an exception from that constructor is raised to the
// caller.
XentraObject* AttributeObject(const XentraAttribute& attribute)
{
    if (attribute.instance != kXentraNoHandle)
        if (XentraObject* o = xentra_gchandle_get_target(attribute.instance))
            return o;
    XentraObject* o = xentra_object_new(attribute.klass);
    if (o == nullptr)
        return nullptr;
    if (XentraException* e = xentra_runtime_object_init(o))
        xentra_raise_exception(e);
    return o;
}

namespace xentra_reflection_methods_local
{
class TargetInvocationException : public XentraException
{
};
} // namespace xentra_reflection_methods_local
} // namespace

// Parameters play no part in the match, so among overloads the first in GetMethods order that
// passes the flags wins.
const XentraMethod* xentra_class_get_method_by_flags(const XentraClass* klass, const char* name, int32_t bindingFlags)
{
    if (klass == nullptr || name == nullptr)
        return nullptr;
    bool inherited = false;
    for (const XentraClass* k = klass; k != nullptr; k = k->GetParent(), inherited = true)
        for (const XentraMethod* method : k->GetMethods())
            if (std::strcmp(method->GetName(), name) == 0 && Selected(method, bindingFlags, inherited))
                return method;
    return nullptr;
}

XentraArray* xentra_method_get_custom_attributes(const XentraMethod* method, bool inherit)
{
    if (method == nullptr)
        return nullptr;
    std::vector<const XentraAttribute*> found;
    // With inherit set, an override D.F of B.F lists D.F's attributes, then B.F's; an attribute
    // class present on both appears twice. A non-virtual method stops after its own.
    for (const XentraMethod* m = method; m != nullptr; m = inherit && m->IsVirtual() ? BaseDefinition(m) : nullptr)
        for (const XentraAttribute& a : m->GetAttributes())
            found.push_back(&a);
    XentraArray* array = xentra_array_new(xentra_core_classes().object, static_cast<intptr_t>(found.size()));
    if (array == nullptr)
        return nullptr;
    XentraObject** elements = static_cast<XentraObject**>(array->GetElements());
    for (size_t i = 0; i < found.size(); ++i)
    {
        // One failed allocation abandons the whole array, so a caller gets null rather than an
        // array with gaps.
        elements[i] = AttributeObject(*found[i]);
        if (elements[i] == nullptr)
            return nullptr;
    }
    return array;
}

XentraClass* xentra_target_invocation_exception_class()
{
    XentraImage* corlib = xentra_get_corlib();
    // Looking up first keeps a second class of the same name from being built on later calls.
    if (XentraClass* k = xentra_class_from_name(corlib, "System.Reflection", "TargetInvocationException"))
        return k;
    return XentraClassBuilder<xentra_reflection_methods_local::TargetInvocationException, XentraException>(corlib, "System.Reflection", "TargetInvocationException",
                                                                          kXentraTypeAttrPublic | kXentraTypeAttrSealed);
}
