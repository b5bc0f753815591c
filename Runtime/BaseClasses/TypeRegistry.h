#pragma once
// The type registry: one static record per engine class, numbered depth-first
// so that every class's descendants occupy one contiguous range of runtime
// type indices. "Is a kind of" is then one subtraction and one comparison.
// Classes are found by name and by persistent class id; class ids that a file
// names but this build does not know get placeholder records.

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Containers/DynamicArray.h"

class Object;

// How an object is being created; decides how `Object::Produce` registers it.
enum ObjectCreationMode
{
    kCreateObjectDefault = 0,              // registered under the registry mutex
    kCreateObjectFromNonMainThread = 1,    // the loader registers it later
    kCreateObjectDefaultNoLock = 2         // the caller holds the registry mutex
};

typedef Object* (*ObjectFactoryFunction)(MemLabelId label, ObjectCreationMode mode);
typedef void (*TypeCallbackFunction)();

enum : uint32_t
{
    kInvalidTypeIndex = 0x80000000u,
    kMaxRuntimeTypeCount = 2048,     // type indices fit the 11 bits of an object's flag word
    kUnassignedObjectTypeIndex = 2047
};

// One attribute of a class: a kind and a value the kind's owner interprets.
struct TypeAttribute
{
    uint64_t kind;
    const void* value;
};

// A set of classes per attribute kind. Kinds are static objects that link
// themselves into one list; after indexing bit i is set when the class with
// type index i lists the kind among its attributes.
class TypeAttributeKind
{
public:
    explicit TypeAttributeKind(uint64_t key);
    TypeAttributeKind(const TypeAttributeKind&) = delete;
    TypeAttributeKind& operator=(const TypeAttributeKind&) = delete;

    uint64_t GetKey() const { return m_Key; }
    bool HasTypeIndex(uint32_t typeIndex) const
    {
        return typeIndex < kMaxRuntimeTypeCount && (m_Bits[typeIndex >> 5] >> (typeIndex & 31)) & 1u;
    }
    static TypeAttributeKind* GetFirst();
    TypeAttributeKind* GetNext() const { return m_Next; }

private:
    friend class TypeRegistry;
    uint32_t m_Bits[kMaxRuntimeTypeCount / 32];
    uint64_t m_Key;
    TypeAttributeKind* m_Next;
};

struct TypeRecord
{
    const TypeRecord* base;
    ObjectFactoryFunction factory;
    const char* className;
    const char* classNamespace;
    const char* module;
    int32_t persistentTypeID;
    int32_t size;
    uint32_t runtimeTypeIndex;
    uint32_t descendantCount;
    bool isAbstract;
    bool isSealed;
    bool isEditorOnly;
    bool isStripped;
    const TypeAttribute* attributes;
    size_t attributeCount;

    const char* GetName() const { return className; }
    int32_t GetPersistentTypeID() const { return persistentTypeID; }
    uint32_t GetRuntimeTypeIndex() const { return runtimeTypeIndex; }
    // The derivation test: the index lies in this class's range.
    bool IsBaseOfTypeIndex(uint32_t typeIndex) const { return typeIndex - runtimeTypeIndex < descendantCount; }
    bool IsDerivedFrom(const TypeRecord* other) const { return other && other->IsBaseOfTypeIndex(runtimeTypeIndex); }
    bool HasAttribute(uint64_t kind) const;
};

// What a class's registration function hands to `TypeRegistry::RegisterType`.
struct TypeRegistrationDesc
{
    TypeRecord init;
    TypeRecord* type;
    TypeCallbackFunction initCallback;
    TypeCallbackFunction postInitCallback;
    TypeCallbackFunction cleanupCallback;
};

// The runtime type table: the count of assigned indices, then the record of
// every type index.
struct RuntimeTypeArray
{
    uint32_t count;
    const TypeRecord* types[kMaxRuntimeTypeCount];
};
RuntimeTypeArray& GetRuntimeTypes();

// The record of an object's class from the type index in its flag word.
inline const TypeRecord* GetTypeFromRuntimeTypeIndex(uint32_t typeIndex)
{
    return typeIndex < kMaxRuntimeTypeCount ? GetRuntimeTypes().types[typeIndex] : nullptr;
}

enum FindTypeMode
{
    kFindTypeExact = 0,
    kFindTypeIgnoreCase = 1
};

enum FindDerivedTypesMode
{
    kFindAllDerivedTypes = 0,
    kFindConcreteDerivedTypes = 1   // leaves abstract classes out
};

class TypeRegistryImpl;

class TypeRegistry
{
public:
    TypeRegistry();
    ~TypeRegistry();
    TypeRegistry(const TypeRegistry&) = delete;
    TypeRegistry& operator=(const TypeRegistry&) = delete;

    void RegisterType(const TypeRegistrationDesc& desc);
    // Numbers every registered class depth-first (children by name) and
    // builds the attribute sets; run once after all registrations.
    void AssignTypeIndices();

    const TypeRecord* FindTypeByName(const char* name, FindTypeMode mode = kFindTypeExact) const;
    const TypeRecord* FindTypeByPersistentID(int32_t persistentTypeID) const;
    // For class ids read from files that this build does not register.
    const TypeRecord* GetTypeByPersistentIDOrPlaceholder(int32_t persistentTypeID);
    void FindAllDerivedTypes(const TypeRecord* type, dynamic_array<const TypeRecord*>& out, FindDerivedTypesMode mode) const;

    void CallInitCallbacks();
    void CallPostInitCallbacks();
    void CallCleanupCallbacks();

private:
    TypeRegistryImpl* m_Impl;
};

// Created at runtime initialisation (with the object registry) and destroyed
// at clean-up; null outside that time.
TypeRegistry* GetTypeRegistryPtr();
TypeRegistry& GetTypeRegistry();
void CreateTypeRegistry();
void DestroyTypeRegistry();

// Shorthands for the registry's lookups.
const TypeRecord* FindTypeByName(const char* name, FindTypeMode mode = kFindTypeExact);
const TypeRecord* FindTypeByPersistentID(int32_t persistentTypeID);

// Registers the twelve pseudo types (value types used as message
// parameters), ids 100000 and up.
void RegisterPseudoTypes();

enum PseudoTypeID
{
    kPseudoTypeInt = 100000,
    kPseudoTypeBool = 100001,
    kPseudoTypeFloat = 100002,
    kPseudoTypeMonoObject = 100003,
    kPseudoTypeCollision = 100004,
    kPseudoTypeVector3f = 100005,
    kPseudoTypeRootMotionData = 100006,
    kPseudoTypeCollision2D = 100007,
    kPseudoTypeAudioMixerLiveUpdateFloat = 100008,
    kPseudoTypeAudioMixerLiveUpdateBool = 100009,
    kPseudoTypePolygon2D = 100010,
    kPseudoTypeVoid = 100011
};
// The pseudo type's record (valid after `RegisterPseudoTypes`).
const TypeRecord* GetPseudoType(PseudoTypeID id);
