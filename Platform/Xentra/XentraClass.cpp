/*
 * Builds the runtime's records of managed classes, members, images and assemblies, and answers
 * lookups on them. Loading an assembly runs its registration function on its image; Create makes a
 * class and lists it there, and the Add and Set calls then fill it in. Name and method lookups
 * walk from a class up through its parents. Array classes, generic instances and type objects are
 * made on first request under one shared mutex. Interface queries read a gathered set stamped with
 * a global generation, and fall back to walking the hierarchy when that set is stale.
 */
#include "Platform/Xentra/XentraClass.h"

#include <algorithm>
#include <cstring>

#include "Platform/Xentra/XentraCollector.h"
#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
// Class setup after registration (array classes, generic instances, type
// objects) may run on any attached thread.
Mutex& ClassMutex()
{
    // Allocated and not deleted, so no destructor runs at exit under a thread that still locks it.
    // Initialization of a local static happens once even when threads race here.
    static Mutex* m = new Mutex(); // lives to process exit
    return *m;
}

// A match is by derivation: an attribute whose class derives from the one asked for, or implements
// it when it is an interface, counts too. A null attribute class matches nothing.
bool AttributeListHas(const dynamic_array<XentraAttribute>& list, const XentraClass* attribute)
{
    if (!attribute)
        return false;
    for (const XentraAttribute& a : list)
        if (a.klass && (a.klass->IsSubclassOfClass(attribute) || (attribute->IsInterface() && a.klass->Implements(attribute))))
            return true;
    return false;
}

XentraObject* AttributeListObject(const dynamic_array<XentraAttribute>& list, const XentraClass* attribute)
{
    if (!attribute)
        return nullptr;
    // The first matching attribute decides the result, even one added without an instance; later
    // matches are not looked at.
    for (const XentraAttribute& a : list)
        if (a.klass && a.klass->IsSubclassOf(attribute))
            return xentra_gchandle_get_target(a.instance);
    return nullptr;
}

void AppendAttribute(dynamic_array<XentraAttribute>& list, XentraClass* attribute, XentraObject* instance)
{
    // An attribute without an instance stores kXentraNoHandle, so its presence can be queried
    // though there is no object behind it.
    XentraAttribute a = {attribute, instance ? xentra_gchandle_new(instance, true) : kXentraNoHandle};
    list.push_back(a);
}
} // namespace

// ---- fields and methods ------------------------------------------------------

bool XentraField::HasAttribute(const XentraClass* attribute) const { return AttributeListHas(m_Attributes, attribute); }
XentraObject* XentraField::GetAttributeObject(const XentraClass* attribute) const
{
    return AttributeListObject(m_Attributes, attribute);
}

const XentraType* XentraMethod::GetParameterType(int index) const
{
    if (index < 0 || index >= GetParameterCount())
        return nullptr;
    return m_Parameters[index];
}

bool XentraMethod::HasAttribute(const XentraClass* attribute) const { return AttributeListHas(m_Attributes, attribute); }

core::string XentraMethod::GetFullName() const
{
    core::string s(kMemString);
    if (m_Class)
        s += m_Class->GetFullName();
    s += ":";
    s += m_Name;
    s += " (";
    for (size_t i = 0; i < m_Parameters.size(); ++i)
    {
        if (i)
            s += ",";
        // The name comes back in memory the caller owns, so it is appended first and then released
        // with xentra_free, once per parameter.
        char* name = xentra_type_get_name(m_Parameters[i]);
        s += name;
        xentra_free(name);
    }
    s += ")";
    return s;
}

// ---- classes -----------------------------------------------------------------

XentraClass* XentraClass::Create(const Desc& d)
{
    XentraClass* k = VELMO_NEW(XentraClass, kMemMono);
    k->m_Name = d.name ? d.name : "";
    k->m_Namespace = d.nameSpace ? d.nameSpace : "";
    k->m_Image = d.image;
    k->m_Parent = d.parent;
    k->m_Flags = d.flags;
    k->m_InstanceSize = d.instanceSize;
    k->m_IsValueType = d.isValueType;
    k->m_Construct = d.construct;
    k->m_Finalize = d.finalize;
    // Both types point at the same class and differ only in byRef, which is why signature matching
    // compares the class and byRef together.
    k->m_ByvalType = {k, d.typeCode, false};
    k->m_ByRefType = {k, d.typeCode, true};
    if (d.parent)
    {
        // The parent's chain is copied and this class appended, so the ancestor at depth n sits at
        // index n. With a parent chain of root and P, the new class lands at index 2 and gets
        // depth 2. IsSubclassOfClass relies on this to test ancestry with one indexed compare, so
        // a parent must be complete before its children are created.
        k->m_Supertypes = d.parent->m_Supertypes;
        k->m_HasReferences = d.parent->m_HasReferences;
        // A finalizer given in the description wins; otherwise the one the parent holds at this
        // moment is taken. A later change to the parent does not reach this class.
        if (!k->m_Finalize)
            k->m_Finalize = d.parent->m_Finalize;
    }
    k->m_Supertypes.push_back(k);
    k->m_Depth = static_cast<int>(k->m_Supertypes.size()) - 1;
    // Must follow the parent block, because the allocation flags and free list depend on the
    // inherited references and finalizer.
    k->UpdateAllocation();
    // A description without an image leaves the class off every image list; callers that still
    // want GetImage to work set m_Image afterwards.
    if (d.image)
        d.image->m_Classes.push_back(k);
    return k;
}

void XentraClass::UpdateAllocation()
{
    // Interfaces, abstract classes, value types, arrays, generic
    // definitions, strings (the class of the string type code) and classes
    // without a constructor are made by other calls or not at all; those
    // calls still construct a plain object header for a class without one.
    const bool refused = IsInterface() || IsAbstract() || m_IsValueType || m_Rank > 0 || m_IsGenericDefinition ||
                         m_ByvalType.code == kXentraTypeString || !m_Construct;
    m_Allocation.construct = m_Construct ? m_Construct : &XentraConstruct<XentraObjectShell>;
    m_Allocation.size = static_cast<uint32_t>(m_InstanceSize);
    // The free list is chosen from the size and from whether the object holds references, so a
    // change to either must come back through this method.
    m_Allocation.freeList = XentraCollectorFreeList(m_Allocation.size, m_HasReferences);
    m_Allocation.flags = static_cast<uint8_t>((m_HasReferences ? kAllocationScanned : 0) | (m_Finalize ? kAllocationFinalized : 0) |
                                              (refused ? kAllocationRefused : 0));
}

core::string XentraClass::GetFullName() const
{
    core::string s(kMemString);
    // An array is named from its element and returns early, so an array of arrays gets one more
    // pair of brackets per level: A.B, A.B[], A.B[][].
    if (m_ElementClass)
    {
        s = m_ElementClass->GetFullName();
        s += "[]";
        return s;
    }
    // A nested class takes its prefix from its declaring class, recursively, and its own namespace
    // is not used.
    if (m_DeclaringType)
    {
        s = m_DeclaringType->GetFullName();
        s += "/";
    }
    else if (!m_Namespace.empty())
    {
        s = m_Namespace;
        s += ".";
    }
    s += m_Name;
    if (m_GenericDefinition)
    {
        s += "<";
        for (size_t i = 0; i < m_GenericArguments.size(); ++i)
        {
            if (i)
                s += ",";
            s += m_GenericArguments[i]->GetFullName();
        }
        s += ">";
    }
    return s;
}

XentraClass* XentraClass::GetAncestor(int depth) const
{
    // The chain holds m_Depth + 1 entries, so a depth equal to m_Depth is valid and gives this
    // class itself.
    if (depth < 0 || depth > m_Depth)
        return nullptr;
    return m_Supertypes[depth];
}


// Bumped whenever a class gains an interface, which makes every gathered
// set stale.
static std::atomic<uint64_t> g_InterfaceGeneration{1};
// Counted with the value before the increment: stale queries 1 to 16 see 0 to 15 and walk, the
// 17th sees 16 and gathers. The counter returns to 0 only at a gather.
static constexpr uint32_t kStaleQueriesBeforeGather = 16;

// Filled completely before it is published and not changed afterwards, so readers go through it
// without a lock.
struct XentraClass::InterfaceSet
{
    uint64_t generation;
    dynamic_array<const XentraClass*> interfaces;
};

namespace
{
// Collects the interfaces of the class and its ancestors, and for each of them the interfaces it
// extends. The list keeps one entry per interface however many paths lead to it. The interface
// hierarchy must have no cycles, or the recursion would not end.
void GatherInto(const XentraClass* k, dynamic_array<const XentraClass*>& out)
{
    for (; k; k = k->GetParent())
        for (XentraClass* i : k->GetInterfaces())
        {
            if (std::find(out.begin(), out.end(), i) == out.end())
                out.push_back(i);
            GatherInto(i, out);
        }
}
} // namespace

// Sets replaced by a later generation or by another thread's: a reader may
// still hold one, so they are kept to process exit (interfaces are added
// only while classes register, so there are few).
void XentraClass::RetireInterfaceSet(const InterfaceSet* set)
{
    static Mutex* m = new Mutex();
    static dynamic_array<const InterfaceSet*>* retired = new dynamic_array<const InterfaceSet*>();
    Mutex::AutoLock lock(*m);
    retired->push_back(set);
}

// Returns the set that ends up published, which may be another thread's and of a different
// generation than asked for, so the caller must check its generation again.
const XentraClass::InterfaceSet* XentraClass::GatherInterfaces(uint64_t generation) const
{
    InterfaceSet* made = VELMO_NEW(InterfaceSet, kMemMono);
    made->generation = generation;
    GatherInto(this, made->interfaces);
    const InterfaceSet* old = m_InterfaceSet.load(std::memory_order_acquire);
    if (old && old->generation >= generation)
    {
        // Another thread gathered this generation first.
        RetireInterfaceSet(made);
        return old;
    }
    // On failure the exchange writes the pointer it found into old, so the other thread's set is
    // returned and the one made here is retired. On success old still holds the replaced set,
    // which readers may be using.
    if (!m_InterfaceSet.compare_exchange_strong(old, made, std::memory_order_acq_rel))
    {
        RetireInterfaceSet(made);
        return old;
    }
    if (old)
        RetireInterfaceSet(old);
    return made;
}

// Searches depth first without using any gathered set. Like the set, it does not count the class
// as implementing itself; IsSubclassOf covers that case through the class chain.
bool XentraClass::ImplementsWalk(const XentraClass* interface) const
{
    for (const XentraClass* k = this; k; k = k->m_Parent)
        for (XentraClass* i : k->m_Interfaces)
            if (i == interface || i->ImplementsWalk(interface))
                return true;
    return false;
}

bool XentraClass::Implements(const XentraClass* interface) const
{
    // Read before the set is looked at or gathered. If an interface is added meanwhile, the set
    // carries the older number and the next query sees it as stale.
    const uint64_t generation = g_InterfaceGeneration.load(std::memory_order_acquire);
    const InterfaceSet* set = m_InterfaceSet.load(std::memory_order_acquire);
    if (!set || set->generation != generation)
    {
        // While classes register, interfaces come and go between queries:
        // the walk answers, and the set is gathered once a class is asked
        // again and again within one generation.
        if (m_StaleInterfaceQueries.fetch_add(1, std::memory_order_relaxed) < kStaleQueriesBeforeGather)
            return ImplementsWalk(interface);
        m_StaleInterfaceQueries.store(0, std::memory_order_relaxed);
        set = GatherInterfaces(generation);
        // Raced by a newer generation: the walk answers.
        if (set->generation != generation)
            return ImplementsWalk(interface);
    }
    for (const XentraClass* i : set->interfaces)
        if (i == interface)
            return true;
    return false;
}


XentraField* XentraClass::GetFieldByName(const char* name) const
{
    // Starts at the class itself, so a derived class's field hides a base field of the same name.
    for (const XentraClass* k = this; k; k = k->m_Parent)
        for (XentraField* f : k->m_Fields)
            if (f->m_Name == name)
                return f;
    return nullptr;
}

XentraMethod* XentraClass::GetOwnMethod(const char* name, int parameterCount) const
{
    // With a negative count the first method of that name in declaration order is returned,
    // whichever overload it is.
    for (XentraMethod* m : m_Methods)
        if (m->m_Name == name && (parameterCount < 0 || parameterCount == m->GetParameterCount()))
            return m;
    return nullptr;
}

XentraMethod* XentraClass::FindMethod(const char* name, int parameterCount) const
{
    for (const XentraClass* k = this; k; k = k->m_Parent)
        if (XentraMethod* m = k->GetOwnMethod(name, parameterCount))
            return m;
    return nullptr;
}

XentraMethod* XentraClass::FindMethod(const char* name, const XentraType* const* parameters, int parameterCount) const
{
    auto same = [](const XentraType* a, const XentraType* b) { return a && b && a->klass == b->klass && a->byRef == b->byRef; };
    for (const XentraClass* k = this; k; k = k->m_Parent)
        for (XentraMethod* m : k->m_Methods)
        {
            if (m->m_Name != name || m->GetParameterCount() != parameterCount)
                continue;
            // Counts leading parameters that match; the method fits only if all of them do. Two
            // methods taking one parameter of the same class, one by value and one by reference,
            // stay distinct. A null type on either side does not match, and a method without
            // parameters fits at once.
            int i = 0;
            while (i < parameterCount && same(m->m_Parameters[i], parameters[i]))
                ++i;
            if (i == parameterCount)
                return m;
        }
    return nullptr;
}

bool XentraClass::HasAttribute(const XentraClass* attribute) const { return AttributeListHas(m_Attributes, attribute); }
XentraObject* XentraClass::GetAttributeObject(const XentraClass* attribute) const
{
    return AttributeListObject(m_Attributes, attribute);
}

XentraField* XentraClass::AddField(const char* name, const XentraType* type, int32_t offset, uint16_t flags)
{
    // The name is copied into the field, but the type is kept as a pointer and must outlive it, as
    // the types inside class records do.
    XentraField* f = VELMO_NEW(XentraField, kMemMono);
    f->m_Name = name;
    f->m_Parent = this;
    f->m_Type = type;
    f->m_Offset = offset;
    f->m_Flags = flags;
    m_Fields.push_back(f);
    return f;
}

XentraField* XentraClass::AddStaticField(const char* name, const XentraType* type, void* address, uint16_t flags)
{
    // The static flag is added here whatever the caller passed. The offset stays 0 and has no
    // meaning, since the value lives at the given address.
    XentraField* f = AddField(name, type, 0, flags | kXentraFieldStatic);
    f->m_StaticAddress = address;
    return f;
}

XentraField* XentraClass::AddLiteral(const char* name, const XentraType* type, int64_t value)
{
    // No address is set, so the value can be read only through GetLiteralValue.
    XentraField* f = AddField(name, type, 0, kXentraFieldPublic | kXentraFieldStatic | kXentraFieldLiteral);
    f->m_Literal = value;
    return f;
}

XentraMethod* XentraClass::AddMethod(const char* name, uint16_t flags, const XentraType* returnType,
                                     const XentraType* const* parameters, int parameterCount, XentraInvoker invoker,
                                     const void* function, size_t functionSize)
{
    // Checked before anything is allocated: an oversized function logs an error, adds no method
    // and returns null, which callers must expect.
    if (functionSize > XentraMethod::kFunctionStorageSize)
    {
        ErrorString("Method function does not fit its storage");
        return nullptr;
    }
    XentraMethod* m = VELMO_NEW(XentraMethod, kMemMono);
    m->m_Name = name;
    m->m_Class = this;
    m->m_Flags = flags;
    m->m_ReturnType = returnType;
    for (int i = 0; i < parameterCount; ++i)
        m->m_Parameters.push_back(parameters[i]);
    m->m_Invoker = invoker;
    // The function is kept as raw bytes and must be read back as the type it was stored from.
    // Without one the storage stays zeroed.
    if (function && functionSize)
        std::memcpy(m->m_Function, function, functionSize);
    m_Methods.push_back(m);
    return m;
}

void XentraClass::AddInterface(XentraClass* interface)
{
    // The interface is added before the generation rises. In the other order a set gathered in
    // between would carry the new number without this interface and pass as current.
    m_Interfaces.push_back(interface);
    g_InterfaceGeneration.fetch_add(1, std::memory_order_acq_rel);
}

void XentraClass::AddAttribute(XentraClass* attribute, XentraObject* instance)
{
    AppendAttribute(m_Attributes, attribute, instance);
}
void XentraClass::AddAttribute(XentraField* field, XentraClass* attribute, XentraObject* instance)
{
    AppendAttribute(field->m_Attributes, attribute, instance);
}
void XentraClass::AddAttribute(XentraMethod* method, XentraClass* attribute, XentraObject* instance)
{
    AppendAttribute(method->m_Attributes, attribute, instance);
}

void XentraClass::SetDeclaringType(XentraClass* outer)
{
    // The first declaring class stays; later calls change nothing.
    if (m_DeclaringType)
        return;
    m_DeclaringType = outer;
    outer->m_NestedTypes.push_back(this);
    if (m_Flags & kXentraTypeAttrPublic)
        m_Flags = (m_Flags & ~kXentraTypeAttrPublic) | kXentraTypeAttrNestedPublic;
    // Nested classes are not found by name in their image.
    if (m_Image)
    {
        dynamic_array<XentraClass*>& list = m_Image->m_Classes;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == this)
            {
                // Erasing shifts the later entries down, so the loop stops here; the rest keep
                // their registration order.
                list.erase(list.begin() + i);
                break;
            }
    }
}

void XentraClass::SetEnumBase(XentraClass* underlying)
{
    // A non-null base is what makes IsEnum true. The enum takes the base's instance size, header
    // included: for a 4-byte integer class of size 20 this gives 16 + 4 = 20.
    m_EnumBase = underlying;
    if (underlying)
        m_InstanceSize = 16 + (underlying->m_InstanceSize - 16);
    UpdateAllocation();
}

XentraClass* XentraClass::GetArrayClass()
{
    // Made once: later calls read it without the lock.
    if (XentraClass* known = __atomic_load_n(&m_ArrayClass, __ATOMIC_ACQUIRE))
        return known;
    Mutex::AutoLock lock(ClassMutex());
    // Checked again because another thread may have made the class while this one waited for the
    // lock.
    if (m_ArrayClass)
        return m_ArrayClass;
    const XentraCoreClasses& core = xentra_core_classes();
    core::string name = m_Name + "[]";
    Desc d = {};
    d.image = nullptr; // array classes are not found by name
    d.nameSpace = m_Namespace.c_str();
    d.name = name.c_str();
    d.parent = core.array;
    d.flags = kXentraTypeAttrPublic | kXentraTypeAttrSealed | kXentraTypeAttrSerializable;
    d.instanceSize = XentraArray::kElementsOffset;
    d.typeCode = kXentraTypeSzArray;
    d.construct = core.array ? core.array->GetConstruct() : nullptr;
    XentraClass* a = Create(d);
    // Set after Create, so the array class reports its element's image without entering that
    // image's list.
    a->m_Image = m_Image;
    a->m_ElementClass = this;
    a->m_Rank = 1;
    a->m_ElementSize = xentra_class_value_size(this);
    // Replaces the value inherited from the array parent. An array of a reference class holds
    // references, while an array of a value type holds them only if the value type does.
    a->m_HasReferences = !m_IsValueType || m_HasReferences;
    a->m_Finalize = nullptr;
    a->UpdateAllocation();
    // Stored last with release order, so a thread that reads the pointer without the lock also
    // sees the fields set above.
    __atomic_store_n(&m_ArrayClass, a, __ATOMIC_RELEASE);
    return a;
}

XentraClass* XentraClass::GetListClass(XentraClass* listDefinition)
{
    // Once a list class is remembered, it is returned whatever definition is passed. With a null
    // definition and nothing remembered the result is null and nothing is stored, so a later call
    // can still make it.
    if (XentraClass* known = __atomic_load_n(&m_ListClass, __ATOMIC_ACQUIRE))
        return known;
    // The definition hands out one instance per argument, so threads that
    // race here store the same class.
    XentraClass* made = listDefinition ? listDefinition->MakeGenericInstance(this) : nullptr;
    if (made)
        __atomic_store_n(&m_ListClass, made, __ATOMIC_RELEASE);
    return made;
}

XentraClass* XentraClass::MakeGenericInstance(XentraClass* argument)
{
    if (!m_IsGenericDefinition || !argument)
        return nullptr;
    Mutex::AutoLock lock(ClassMutex());
    // Searched under the lock that also covers creation, which keeps one instance per argument;
    // classes can therefore be compared by pointer.
    for (XentraClass* k : m_GenericInstances)
        if (k->m_GenericArguments[0] == argument)
            return k;
    Desc d = {};
    d.image = nullptr;
    d.nameSpace = m_Namespace.c_str();
    d.name = m_Name.c_str();
    d.parent = m_Parent;
    d.flags = m_Flags;
    d.instanceSize = m_InstanceSize;
    d.typeCode = kXentraTypeGenericInst;
    d.isValueType = m_IsValueType;
    d.construct = m_Construct;
    d.finalize = m_Finalize;
    XentraClass* k = Create(d);
    k->m_Image = m_Image;
    k->m_GenericDefinition = this;
    k->m_GenericArguments.push_back(argument);
    // Copied without raising the interface generation: the instance is new and has no gathered set
    // that could become stale.
    k->m_Interfaces = m_Interfaces;
    // Create took this value from the parent; the definition's own replaces it, and the allocation
    // must then be worked out again.
    k->m_HasReferences = m_HasReferences;
    k->UpdateAllocation();
    m_GenericInstances.push_back(k);
    // Runs with the class mutex still held, so another thread asking for this instance gets it
    // only after its members are set up.
    if (m_GenericSetup)
        m_GenericSetup(k);
    return k;
}

XentraReflectionType* XentraClass::GetTypeObject()
{
    Mutex::AutoLock lock(ClassMutex());
    if (XentraObject* o = xentra_gchandle_get_target(m_TypeObject))
        return static_cast<XentraReflectionType*>(o);
    // If no object can be made, no handle is stored and the next call tries again.
    XentraObject* o = xentra_object_new(xentra_core_classes().runtimeType);
    if (!o)
        return nullptr;
    static_cast<XentraReflectionType*>(o)->klass = this;
    // The handle keeps the object alive with no other managed reference to it, so later calls
    // return the same object.
    m_TypeObject = xentra_gchandle_new(o, true);
    return static_cast<XentraReflectionType*>(o);
}

// ---- images and assemblies -----------------------------------------------------

XentraClass* XentraImage::GetClass(const char* nameSpace, const char* name) const
{
    if (!name)
        return nullptr;
    // A null namespace is treated as the empty one. If two classes share namespace and name, the
    // one registered first is found.
    const char* ns = nameSpace ? nameSpace : "";
    for (XentraClass* k : m_Classes)
        if (std::strcmp(k->GetName(), name) == 0 && std::strcmp(k->GetNamespace(), ns) == 0)
            return k;
    for (XentraImage* target : m_ForwardedTo)
        if (XentraClass* k = target->GetClass(ns, name))
            return k;
    return nullptr;
}

XentraAssembly* XentraAssembly::Create(const char* fileName, XentraAssemblyRegisterFn registerFn)
{
    XentraAssembly* a = VELMO_NEW(XentraAssembly, kMemMono);
    a->m_Image.m_Name = fileName;
    a->m_Image.m_Assembly = a;
    // The image keeps the file name as given, while the assembly name loses directory and
    // extension: Dir/Game.dll becomes Game.dll, then Game. The size test leaves a name that is
    // only .dll as it is.
    core::string assemblyName(fileName);
    size_t slash = assemblyName.rfind('/');
    if (slash != core::string::npos)
        assemblyName = assemblyName.substr(slash + 1);
    if (assemblyName.size() > 4 && std::strcmp(assemblyName.c_str() + assemblyName.size() - 4, ".dll") == 0)
        assemblyName = assemblyName.substr(0, assemblyName.size() - 4);
    a->m_Image.m_AssemblyName = assemblyName;
    a->m_Register = registerFn;
    return a;
}

XentraAssembly* XentraAssembly::CreateForwarder(const char* fileName, const char* targetFileName)
{
    // No registration function is given, so loading adds no classes here; lookups succeed through
    // the target's image.
    XentraAssembly* a = Create(fileName, nullptr);
    a->m_ForwardTarget = targetFileName;
    return a;
}

void XentraAssembly::Load()
{
    if (m_Loaded)
        return;
    // Set before registration runs, so a call that comes back to this assembly while it loads
    // returns at once instead of registering twice.
    m_Loaded = true;
    if (m_Register)
    {
        m_Register(&m_Image);
        XentraReportOpenMembers();
    }
    if (!m_ForwardTarget.empty())
    {
        XentraAssembly* target = xentra_domain_assembly_open(xentra_domain_get(), m_ForwardTarget.c_str());
        // A forwarder whose target resolves to itself is not linked, since GetClass would then
        // call itself without end for a name it cannot find.
        if (target && target != this)
            m_Image.m_ForwardedTo.push_back(target->GetImage());
    }
}
