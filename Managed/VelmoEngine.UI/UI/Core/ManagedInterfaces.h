#pragma once
// Managed interfaces of the UI library. Each interface is a C++ class of pure
// virtual functions that implementing classes derive from beside their
// managed base, and a managed interface class that they name with
// XentraClassBuilder::Implements. A call through an interface finds the C++
// interface of the object's class once per class and keeps it: the managed
// test (the class implements the interface) and the C++ one (it derives from
// the interface) must both hold, or the object does not implement it.
//
// Interface pointers point inside managed objects: they are never stored,
// only used for the call at hand. Containers keep the objects themselves.

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace VelmoEngine
{
namespace UI
{
// The managed class standing for the C++ interface I.
template<class I>
class InterfaceClass : public XentraObject
{
};

template<class I>
XentraClass* InterfaceClassOf()
{
    return XentraClassBinding<InterfaceClass<I> >::klass;
}

// Registers the managed interface of I under the namespace and name.
template<class I>
XentraClass* RegisterInterface(XentraImage* image, const char* nameSpace, const char* name)
{
    return XentraClassBuilder<InterfaceClass<I>, XentraObject>(image, nameSpace, name,
                                                               kXentraTypeAttrPublic | kXentraTypeAttrInterface | kXentraTypeAttrAbstract);
}

// The object as an I, or null when its class does not implement I.
template<class I>
I* InterfaceOf(XentraObject* object)
{
    if (!object)
        return nullptr;
    static constexpr ptrdiff_t kNone = PTRDIFF_MIN;
    // Class records live for the run; the tables hold no managed pointer.
    static std::unordered_map<const XentraClass*, ptrdiff_t> s_Offsets;
    // The classes met last, one per slot: layout and event passes ask the
    // same few classes over and over, which then skip the hash map.
    struct Recent
    {
        const XentraClass* klass;
        ptrdiff_t offset;
    };
    static Recent s_Recent[8] = {};
    const XentraClass* klass = object->GetClass();
    Recent& recent = s_Recent[(reinterpret_cast<uintptr_t>(klass) >> 4) & 7];
    if (recent.klass != klass)
    {
        auto found = s_Offsets.find(klass);
        if (found == s_Offsets.end())
        {
            ptrdiff_t offset = kNone;
            XentraClass* managed = InterfaceClassOf<I>();
            if (managed && klass->IsSubclassOf(managed))
                if (I* cast = dynamic_cast<I*>(object))
                    offset = reinterpret_cast<char*>(cast) - reinterpret_cast<char*>(object);
            found = s_Offsets.emplace(klass, offset).first;
        }
        recent = Recent{klass, found->second};
    }
    if (recent.offset == kNone)
        return nullptr;
    return reinterpret_cast<I*>(reinterpret_cast<char*>(object) + recent.offset);
}

// The managed object an interface pointer belongs to.
template<class I>
XentraObject* ObjectOf(I* face)
{
    return face ? static_cast<XentraObject*>(dynamic_cast<void*>(face)) : nullptr;
}
} // namespace UI
} // namespace VelmoEngine
