#include "Managed/Game/Framework/GenericUtilities.h"

#include <cstring>
#include <string>

#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
namespace
{
constexpr uint16_t kMethodAccessMask = 0x7;
// Copying the name would rename the destination's game object.
constexpr const char* kExcludedProperty = "name";

XentraClass* s_IdentifiedItem = nullptr;

// The class's engine base: fields from there up belong to the engine.
bool IsEngineClass(const XentraClass* klass)
{
    return klass == XentraClassBinding<VelmoEngine::MonoBehaviour>::klass || klass == XentraClassBinding<VelmoEngine::Behaviour>::klass ||
           klass == XentraClassBinding<VelmoEngine::Component>::klass || klass == XentraClassBinding<VelmoEngine::Object>::klass;
}

size_t FieldSize(const XentraField* field)
{
    XentraClass* type = field->GetType()->klass;
    return type && type->IsValueType() ? static_cast<size_t>(xentra_class_value_size(type)) : sizeof(void*);
}

void CopyFields(XentraClass* klass, XentraObject* from, XentraObject* to)
{
    for (XentraClass* c = klass; c && !IsEngineClass(c); c = c->GetParent())
        for (const XentraField* field : c->GetFields())
        {
            if (field->IsStatic() || (field->GetFlags() & kXentraFieldAccessMask) != kXentraFieldPublic ||
                (field->GetFlags() & kXentraFieldLiteral))
                continue;
            std::memcpy(reinterpret_cast<char*>(to) + field->GetOffset(), reinterpret_cast<const char*>(from) + field->GetOffset(),
                        FieldSize(field));
        }
}

bool IsPublicInstance(const XentraMethod* m)
{
    return m->IsInstance() && (m->GetFlags() & kMethodAccessMask) == kXentraMethodPublic;
}

void CopyProperties(XentraClass* klass, XentraObject* from, XentraObject* to)
{
    for (XentraClass* c = klass; c && !IsEngineClass(c); c = c->GetParent())
        for (const XentraMethod* setter : c->GetMethods())
        {
            const char* name = setter->GetName();
            if (std::strncmp(name, "set_", 4) != 0 || setter->GetParameterCount() != 1 || !IsPublicInstance(setter) ||
                std::strcmp(name + 4, kExcludedProperty) == 0)
                continue;
            const XentraMethod* getter = klass->FindMethod((std::string("get_") + (name + 4)).c_str(), 0);
            if (!getter || !IsPublicInstance(getter))
                continue;
            XentraException* raised = nullptr;
            XentraObject* value = xentra_runtime_invoke(getter, from, nullptr, &raised);
            if (raised)
                xentra_raise_exception(raised);
            void* args[1] = {value};
            xentra_runtime_invoke_convert_args(setter, to, args, 1, &raised);
            if (raised)
                xentra_raise_exception(raised);
        }
}

XentraObject* Invoke(const XentraMethod* method, XentraObject* target)
{
    XentraException* raised = nullptr;
    XentraObject* result = xentra_runtime_invoke(method, target, nullptr, &raised);
    if (raised)
        xentra_raise_exception(raised);
    return result;
}

// Advances the enumerator, through its C++ interface when it has one.
bool MoveNext(XentraObject* enumerator, const XentraMethod* moveNext)
{
    if (!moveNext)
        return static_cast<XentraIEnumerator*>(enumerator)->MoveNext();
    XentraObject* advanced = Invoke(moveNext, enumerator);
    return advanced && *static_cast<bool*>(xentra_object_unbox(advanced));
}

XentraObject* Current(XentraObject* enumerator, const XentraMethod* current)
{
    return current ? Invoke(current, enumerator) : static_cast<XentraIEnumerator*>(enumerator)->get_Current();
}

struct DisposeOnExit
{
    XentraObject* enumerator;
    ~DisposeOnExit()
    {
        XentraClass* klass = xentra_object_get_class(enumerator);
        if (!klass->IsSubclassOf(xentra_core_classes().idisposable))
            return;
        if (const XentraMethod* dispose = FindMethodInHierarchy(klass, "Dispose", 0))
        {
            XentraException* raised = nullptr;
            xentra_runtime_invoke(dispose, enumerator, nullptr, &raised);
        }
    }
};
} // namespace

VelmoEngine::Component* CopyComponentOfClass(VelmoEngine::Component* source, VelmoEngine::GameObject* destination)
{
    if (!VelmoEngine::Object::op_Implicit(source) || !VelmoEngine::Object::op_Implicit(destination))
        RaiseNullReference();
    XentraClass* klass = xentra_object_get_class(source);
    XentraReflectionType* type = xentra_class_get_type_object(klass);
    XentraObject* record[2] = {nullptr, nullptr};
    destination->GetComponentFastPath(type, &record[1]);
    VelmoEngine::Component* copy = static_cast<VelmoEngine::Component*>(record[0]);
    if (!VelmoEngine::Object::op_Implicit(copy))
        copy = static_cast<VelmoEngine::Component*>(destination->AddComponent(type));
    if (!VelmoEngine::Object::op_Implicit(copy))
        RaiseNullReference();
    CopyFields(klass, source, copy);
    CopyProperties(klass, source, copy);
    return copy;
}

void ForEachOfEnumerableObject(XentraObject* object, XentraClass* expected, EnumerableElementFn each, void* context)
{
    if (!object)
        RaiseNullReference();
    XentraClass* klass = xentra_object_get_class(object);
    if (!expected || !klass->IsSubclassOf(expected))
        RaiseArgument(("ForEachOfEnumerable: " + std::string(klass->GetFullName().c_str()) + " is not a " +
                       (expected ? expected->GetFullName().c_str() : "known collection"))
                          .c_str());
    const XentraMethod* getEnumerator = FindMethodInHierarchy(klass, "GetEnumerator", 0);
    if (!getEnumerator)
        RaiseInvalidOperation(("ForEachOfEnumerable: " + std::string(klass->GetFullName().c_str()) + " has no GetEnumerator").c_str());
    XentraObject* enumerator = Invoke(getEnumerator, object);
    if (!enumerator)
        RaiseInvalidOperation(("ForEachOfEnumerable: the enumerator of " + std::string(klass->GetFullName().c_str()) + " is null").c_str());
    DisposeOnExit dispose{enumerator};
    XentraClass* enumeratorClass = xentra_object_get_class(enumerator);
    // A C++ enumerator answers through its virtual functions; another
    // through its methods.
    const bool native = enumeratorClass->IsSubclassOfClass(xentra_core_classes().ienumerator);
    const XentraMethod* moveNext = native ? nullptr : FindMethodInHierarchy(enumeratorClass, "MoveNext", 0);
    const XentraMethod* current = native ? nullptr : FindMethodInHierarchy(enumeratorClass, "get_Current", 0);
    if (!native && (!moveNext || !current))
        RaiseInvalidOperation(("ForEachOfEnumerable: the enumerator of " + std::string(klass->GetFullName().c_str()) + " cannot advance").c_str());
    while (MoveNext(enumerator, moveNext))
        each(Current(enumerator, current), context);
}

XentraClass* IdentifiedItemInterface() { return s_IdentifiedItem; }

namespace
{
class IdentifiedItemMembers : public XentraObject
{
public:
    int32_t GetId() { return 0; }
};
} // namespace

void RegisterGenericUtilities(XentraImage* image)
{
    XentraClassBuilder<IdentifiedItemMembers, XentraObject> item(image, "", "IdentifiedItem",
                                                                 kXentraTypeAttrPublic | kXentraTypeAttrInterface | kXentraTypeAttrAbstract);
    item.Method("GetId", &IdentifiedItemMembers::GetId, kXentraMethodPublic | kXentraMethodVirtual | kXentraMethodAbstract);
    s_IdentifiedItem = XentraClassBinding<IdentifiedItemMembers>::klass;
}
} // namespace Game
