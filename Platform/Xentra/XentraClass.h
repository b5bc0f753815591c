#pragma once
// Reflection records of the managed runtime: type records, classes, fields,
// methods, images and assemblies. Records are made by class registration
// (XentraRegistration.h) and live until the process ends; they hold no
// managed pointers except through GC handles.

#include <atomic>
#include <cstdint>

#include "Platform/Xentra/XentraTypes.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"

// A type as it appears in a signature: the class, the element-type code and
// whether it is passed by reference.
struct XentraType
{
    XentraClass* klass;
    uint8_t code;
    bool byRef;
};

// A custom attribute on a class, field or method: the attribute's class and,
// when it carries arguments, an attribute object held by a strong handle.
struct XentraAttribute
{
    XentraClass* klass;
    XentraGCHandle instance;
};

class XentraField
{
public:
    const char* GetName() const { return m_Name.c_str(); }
    XentraClass* GetParent() const { return m_Parent; }
    const XentraType* GetType() const { return m_Type; }
    // For a field declared before its type was registered.
    void SetType(const XentraType* type) { m_Type = type; }
    // Byte offset from the object's start (header included); for value
    // types too, so a field of an unboxed value lies at offset - 16.
    int32_t GetOffset() const { return m_Offset; }
    uint16_t GetFlags() const { return m_Flags; }
    bool IsStatic() const { return (m_Flags & kXentraFieldStatic) != 0; }
    // Storage of a static field (null for literals without storage).
    void* GetStaticAddress() const { return m_StaticAddress; }
    // The literal value of a constant (enum members), as a 64-bit integer.
    int64_t GetLiteralValue() const { return m_Literal; }
    const dynamic_array<XentraAttribute>& GetAttributes() const { return m_Attributes; }
    bool HasAttribute(const XentraClass* attribute) const;
    XentraObject* GetAttributeObject(const XentraClass* attribute) const;

private:
    friend class XentraClass;
    core::string m_Name;
    XentraClass* m_Parent = nullptr;
    const XentraType* m_Type = nullptr;
    int32_t m_Offset = 0;
    uint16_t m_Flags = 0;
    void* m_StaticAddress = nullptr;
    int64_t m_Literal = 0;
    dynamic_array<XentraAttribute> m_Attributes;
};

class XentraMethod
{
public:
    enum { kFunctionStorageSize = 16 };

    const char* GetName() const { return m_Name.c_str(); }
    XentraClass* GetClass() const { return m_Class; }
    uint16_t GetFlags() const { return m_Flags; }
    bool IsStatic() const { return (m_Flags & kXentraMethodStatic) != 0; }
    bool IsInstance() const { return !IsStatic(); }
    bool IsVirtual() const { return (m_Flags & kXentraMethodVirtual) != 0; }
    int GetParameterCount() const { return static_cast<int>(m_Parameters.size()); }
    // Null when the index is not below the parameter count.
    const XentraType* GetParameterType(int index) const;
    const XentraType* GetReturnType() const { return m_ReturnType; }
    // Generic method definitions are not registered, so every method is
    // callable as it stands.
    bool IsGenericDefinition() const { return false; }
    XentraInvoker GetInvoker() const { return m_Invoker; }
    // For a parameterless instance method that returns nothing and is bound
    // to a non-virtual member function: that function, called with the
    // target alone, as the invoker would call it. Null for other methods.
    XentraDirectCall GetDirectCall() const { return m_DirectCall; }
    void SetDirectCall(XentraDirectCall call) { m_DirectCall = call; }
    // The bound C++ function, as stored at registration; read back by the
    // invoker templates.
    const void* GetFunctionStorage() const { return m_Function; }
    const dynamic_array<XentraAttribute>& GetAttributes() const { return m_Attributes; }
    bool HasAttribute(const XentraClass* attribute) const;
    // "Namespace.Class:Name (ParamType,ParamType)" as stack traces show it.
    core::string GetFullName() const;

private:
    friend class XentraClass;
    core::string m_Name;
    XentraClass* m_Class = nullptr;
    uint16_t m_Flags = 0;
    dynamic_array<const XentraType*> m_Parameters;
    const XentraType* m_ReturnType = nullptr;
    XentraInvoker m_Invoker = nullptr;
    XentraDirectCall m_DirectCall = nullptr;
    alignas(8) unsigned char m_Function[kFunctionStorageSize] = {};
    dynamic_array<XentraAttribute> m_Attributes;
};

// Low-level construction and finalization of a class's C++ type.
typedef void (*XentraConstructFn)(void* memory);
typedef void (*XentraFinalizeFn)(XentraObject* object);
// Fills the members of a new generic instance from its arguments.
typedef void (*XentraGenericSetupFn)(XentraClass* instance);

class XentraClass
{
public:
    // Names.
    const char* GetName() const { return m_Name.c_str(); }
    const char* GetNamespace() const { return m_Namespace.c_str(); }
    // "Namespace.Name", nested classes "Namespace.Outer/Inner", arrays
    // "Element[]", generic instances "Name`1<Argument>".
    core::string GetFullName() const;
    XentraImage* GetImage() const { return m_Image; }

    // Hierarchy.
    XentraClass* GetParent() const { return m_Parent; }
    XentraClass* GetDeclaringType() const { return m_DeclaringType; }
    int GetDepth() const { return m_Depth; }
    // The ancestor at a given depth (0 is the root), null past the class.
    XentraClass* GetAncestor(int depth) const;
    const dynamic_array<XentraClass*>& GetNestedTypes() const { return m_NestedTypes; }
    const dynamic_array<XentraClass*>& GetInterfaces() const { return m_Interfaces; }
    // True when this class equals or derives from the candidate, or
    // implements it as an interface (the candidate's interfaces included).
    // Inline: casts and type checks ask it on every managed call.
    bool IsSubclassOf(const XentraClass* candidate) const
    {
        return candidate && (IsSubclassOfClass(candidate) || (candidate->IsInterface() && Implements(candidate)));
    }
    // The same through the class chain only.
    bool IsSubclassOfClass(const XentraClass* candidate) const
    {
        return candidate && candidate->m_Depth <= m_Depth && m_Supertypes[candidate->m_Depth] == candidate;
    }
    bool Implements(const XentraClass* interface) const;

    // Kinds.
    uint32_t GetFlags() const { return m_Flags; }
    bool IsValueType() const { return m_IsValueType; }
    bool IsEnum() const { return m_EnumBase != nullptr; }
    bool IsInterface() const { return (m_Flags & kXentraTypeAttrInterface) != 0; }
    bool IsAbstract() const { return (m_Flags & kXentraTypeAttrAbstract) != 0; }
    bool IsGenericTypeDefinition() const { return m_IsGenericDefinition; }
    bool IsGenericInstance() const { return m_GenericDefinition != nullptr; }
    XentraClass* GetGenericDefinition() const { return m_GenericDefinition; }
    const dynamic_array<XentraClass*>& GetGenericArguments() const { return m_GenericArguments; }
    bool HasReferences() const { return m_HasReferences; }
    bool NeedsFinalizer() const { return m_Finalize != nullptr; }

    // Sizes: the instance size includes the 16-byte header (also for value
    // types, whose values take GetInstanceSize() - 16 bytes); the element
    // size of an array class is the byte size of one element.
    int32_t GetInstanceSize() const { return m_InstanceSize; }
    int32_t GetArrayElementSize() const { return m_ElementSize; }
    int GetRank() const { return m_Rank; }
    XentraClass* GetElementClass() const { return m_ElementClass; }
    // The underlying integer class of an enum, null for other classes.
    XentraClass* GetEnumBaseClass() const { return m_EnumBase; }

    // Types.
    const XentraType* GetType() const { return &m_ByvalType; }
    const XentraType* GetByRefType() const { return &m_ByRefType; }

    // Members, own members only, in declaration order.
    const dynamic_array<XentraField*>& GetFields() const { return m_Fields; }
    const dynamic_array<XentraMethod*>& GetMethods() const { return m_Methods; }
    // Searches this class and then its bases for the first field of the name.
    XentraField* GetFieldByName(const char* name) const;
    // Own method of that name and parameter count (-1 for any).
    XentraMethod* GetOwnMethod(const char* name, int parameterCount) const;
    // This class and its bases.
    XentraMethod* FindMethod(const char* name, int parameterCount) const;
    // This class and its bases: the first method of the name whose parameters
    // are exactly these types (each the same class, by reference or not).
    XentraMethod* FindMethod(const char* name, const XentraType* const* parameters, int parameterCount) const;
    const dynamic_array<XentraAttribute>& GetAttributes() const { return m_Attributes; }
    bool HasAttribute(const XentraClass* attribute) const;
    XentraObject* GetAttributeObject(const XentraClass* attribute) const;

    // Object creation.
    XentraConstructFn GetConstruct() const { return m_Construct; }
    XentraFinalizeFn GetFinalize() const { return m_Finalize; }

    // What each new object of the class takes, worked out from the class's
    // kind, size, constructor and finalizer whenever one of them changes.
    enum
    {
        kAllocationScanned = 1,   // from the collector's scanned heap
        kAllocationFinalized = 2, // registers its finalizer
        kAllocationRefused = 4    // not made by xentra_object_new
    };
    struct Allocation
    {
        XentraConstructFn construct; // never null
        uint32_t size;
        uint16_t freeList; // the thread's list for the size and kind
        uint8_t flags;
    };
    const Allocation& GetAllocation() const { return m_Allocation; }

    // The array class of this element class (rank 1), made on first use.
    XentraClass* GetArrayClass();
    // The instance of the list definition over this element class, made on
    // first use and remembered here.
    XentraClass* GetListClass(XentraClass* listDefinition);
    // The generic instance of this definition with one argument, made on
    // first use; null when this class is not a definition of one parameter.
    XentraClass* MakeGenericInstance(XentraClass* argument);
    // The System.Type object of this class; made once and kept.
    XentraReflectionType* GetTypeObject();

    // Registration (used by XentraRegistration.h and the runtime; a class is
    // complete once its registration returns).
    struct Desc
    {
        XentraImage* image;
        const char* nameSpace;
        const char* name;
        XentraClass* parent;
        uint32_t flags;
        int32_t instanceSize;
        uint8_t typeCode;     // of the class's own type
        bool isValueType;
        XentraConstructFn construct;
        XentraFinalizeFn finalize;
    };
    static XentraClass* Create(const Desc& desc);
    XentraField* AddField(const char* name, const XentraType* type, int32_t offset, uint16_t flags);
    XentraField* AddStaticField(const char* name, const XentraType* type, void* address, uint16_t flags);
    XentraField* AddLiteral(const char* name, const XentraType* type, int64_t value);
    XentraMethod* AddMethod(const char* name, uint16_t flags, const XentraType* returnType,
                            const XentraType* const* parameters, int parameterCount,
                            XentraInvoker invoker, const void* function, size_t functionSize);
    void AddInterface(XentraClass* interface);
    void AddAttribute(XentraClass* attribute, XentraObject* instance);
    static void AddAttribute(XentraField* field, XentraClass* attribute, XentraObject* instance);
    static void AddAttribute(XentraMethod* method, XentraClass* attribute, XentraObject* instance);
    void SetDeclaringType(XentraClass* outer);
    void SetEnumBase(XentraClass* underlying);
    void SetGenericDefinition(XentraGenericSetupFn setup)
    {
        m_IsGenericDefinition = true;
        m_GenericSetup = setup;
        UpdateAllocation();
    }
    void SetHasReferences(bool value)
    {
        m_HasReferences = value;
        UpdateAllocation();
    }
    void SetElementSize(int32_t size) { m_ElementSize = size; }

    XentraClass() {} // made by Create

private:
    void UpdateAllocation();

    Allocation m_Allocation = {}; // first: an allocation reads no further line
    core::string m_Name;
    core::string m_Namespace;
    XentraImage* m_Image = nullptr;
    XentraClass* m_Parent = nullptr;
    XentraClass* m_DeclaringType = nullptr;
    dynamic_array<XentraClass*> m_Supertypes; // root first, this class last
    int m_Depth = 0;
    dynamic_array<XentraClass*> m_NestedTypes;
    dynamic_array<XentraClass*> m_Interfaces;
    uint32_t m_Flags = 0;
    bool m_IsValueType = false;
    bool m_IsGenericDefinition = false;
    bool m_HasReferences = true;
    XentraClass* m_GenericDefinition = nullptr;
    dynamic_array<XentraClass*> m_GenericArguments;
    dynamic_array<XentraClass*> m_GenericInstances; // of a definition
    int32_t m_InstanceSize = 16;
    int32_t m_ElementSize = 0;
    int m_Rank = 0;
    XentraClass* m_ElementClass = nullptr;
    XentraClass* m_ArrayClass = nullptr; // published with release order
    XentraClass* m_ListClass = nullptr;  // the same
    // Every interface this class implements, its own, its ancestors' and
    // theirs, for the interface generation it was gathered in.
    struct InterfaceSet;
    mutable std::atomic<const InterfaceSet*> m_InterfaceSet{nullptr};
    mutable std::atomic<uint32_t> m_StaleInterfaceQueries{0};
    const InterfaceSet* GatherInterfaces(uint64_t generation) const;
    static void RetireInterfaceSet(const InterfaceSet* set);
    bool ImplementsWalk(const XentraClass* interface) const;
    XentraClass* m_EnumBase = nullptr;
    XentraType m_ByvalType = {};
    XentraType m_ByRefType = {};
    dynamic_array<XentraField*> m_Fields;
    dynamic_array<XentraMethod*> m_Methods;
    dynamic_array<XentraAttribute> m_Attributes;
    XentraConstructFn m_Construct = nullptr;
    XentraFinalizeFn m_Finalize = nullptr;
    XentraGCHandle m_TypeObject = kXentraNoHandle;
    XentraGenericSetupFn m_GenericSetup = nullptr;
};

// An image: the classes of one assembly, found by namespace and name.
class XentraImage
{
public:
    const char* GetName() const { return m_Name.c_str(); }         // "VelmoEngine.dll"
    const char* GetAssemblyName() const { return m_AssemblyName.c_str(); } // "VelmoEngine"
    XentraAssembly* GetAssembly() const { return m_Assembly; }
    // No nesting: nested classes are reached through their declaring class.
    // The classes of the images this one forwards to are searched after its
    // own.
    XentraClass* GetClass(const char* nameSpace, const char* name) const;
    const dynamic_array<XentraClass*>& GetClasses() const { return m_Classes; }

private:
    friend class XentraClass;
    friend class XentraAssembly;
    core::string m_Name;
    core::string m_AssemblyName;
    XentraAssembly* m_Assembly = nullptr;
    dynamic_array<XentraClass*> m_Classes; // top-level classes, in registration order
    dynamic_array<XentraImage*> m_ForwardedTo;
};

class XentraAssembly
{
public:
    XentraImage* GetImage() { return &m_Image; }
    const char* GetName() const { return m_Image.GetAssemblyName(); }

    // Used by the runtime only.
    static XentraAssembly* Create(const char* fileName, XentraAssemblyRegisterFn registerFn);
    static XentraAssembly* CreateForwarder(const char* fileName, const char* targetFileName);
    bool IsLoaded() const { return m_Loaded; }
    void Load();

    XentraAssembly() {} // made by Create

private:    XentraImage m_Image;
    XentraAssemblyRegisterFn m_Register = nullptr;
    core::string m_ForwardTarget; // file name of the assembly a forwarder opens
    bool m_Loaded = false;
};
