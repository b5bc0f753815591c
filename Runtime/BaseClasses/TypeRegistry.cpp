/*
 * Collects the class records handed in at start-up into maps by id and by name, then arranges them
 * as a forest and numbers it to fill the runtime type table and the attribute bit sets.
 * AssignTypeIndices has to follow the registrations, because it works from the id map as it stands
 * and registering a record resets its index. Lookups then read these two maps without a lock,
 * while placeholders are added under a lock of their own. The table is a static outside the
 * registry object, so creating or destroying a registry resets it explicitly.
 */
#include "Runtime/BaseClasses/TypeRegistry.h"

#include <atomic>
#include <cstring>
#include <map>

#include "Runtime/Containers/HashMap.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/Utilities/CellDirectionCache.h"

namespace
{
// Constant-initialised to null, so static kinds can link themselves in whatever order their
// constructors run.
TypeAttributeKind* s_FirstAttributeKind = nullptr;
RuntimeTypeArray s_RuntimeTypes;
TypeRegistry* s_TypeRegistry = nullptr;

struct TypeCallbacks
{
    TypeCallbackFunction init;
    TypeCallbackFunction postInit;
    TypeCallbackFunction cleanup;
};

TypeRecord s_PseudoTypes[12];
// Position i belongs to id kPseudoTypeInt + i, so this order has to match PseudoTypeID: "Vector3f"
// at 5 is 100005.
const char* const kPseudoTypeNames[12] = {
    "int", "bool", "float", "MonoObject", "Collision", "Vector3f",
    "RootMotionData", "Collision2D", "AudioMixerLiveUpdateFloat",
    "AudioMixerLiveUpdateBool", "Polygon2D", "void"
};
}

TypeAttributeKind::TypeAttributeKind(uint64_t key) : m_Key(key), m_Next(s_FirstAttributeKind)
{
    memset(m_Bits, 0, sizeof(m_Bits));
    s_FirstAttributeKind = this;
}

TypeAttributeKind* TypeAttributeKind::GetFirst()
{
    return s_FirstAttributeKind;
}

bool TypeRecord::HasAttribute(uint64_t kind) const
{
    for (size_t i = 0; i < attributeCount; ++i)
        if (attributes[i].kind == kind)
            return true;
    return false;
}

RuntimeTypeArray& GetRuntimeTypes()
{
    return s_RuntimeTypes;
}

class TypeRegistryImpl
{
public:
    TypeRegistryImpl() : nameMap(kMemHashMap), idMap(kMemHashMap), placeholderMap(kMemHashMap) {}

    // Placeholders are the only records the registry allocates; the other maps point at records
    // owned by whoever registered them.
    ~TypeRegistryImpl()
    {
        for (auto& b : placeholderMap)
            VELMO_DELETE(b.value, kMemBaseObject);
    }

    std::map<int32_t, TypeCallbacks> callbacks;
    HashMap<const char*, TypeRecord*, CStringHashFunc, CStringEqualFunc> nameMap;
    HashMap<int32_t, TypeRecord*> idMap;
    HashMap<int32_t, TypeRecord*> placeholderMap;
    ReadWriteLock placeholderLock; // the placeholder map is the only part written after start-up
    // The class the last exact lookup by name found: code that creates
    // objects asks for the same few classes by name again and again.
    std::atomic<const TypeRecord*> lastFoundByName{ nullptr };
};

TypeRegistry::TypeRegistry() : m_Impl(VELMO_NEW(TypeRegistryImpl, kMemBaseObject))
{
    s_RuntimeTypes.count = 0;
}

TypeRegistry::~TypeRegistry()
{
    VELMO_DELETE(m_Impl, kMemBaseObject);
}

void TypeRegistry::RegisterType(const TypeRegistrationDesc& desc)
{
    if (!desc.type)
    {
        ErrorString("RegisterType: the registration has no destination record.");
        return;
    }
    const int32_t id = desc.init.persistentTypeID;
    auto existing = m_Impl->idMap.find(id);
    // A clash of ids is logged but not refused: the later record takes the id over below.
    // Registering the same record again is no clash.
    if (existing != m_Impl->idMap.end() && existing->value != desc.type)
    {
        core::string message = FormatString("ClassID %d (%s) conflicts with that of another class (%s). Please resolve the conflict.",
            id, desc.init.className ? desc.init.className : "", existing->value->className ? existing->value->className : "");
        ErrorString(message.c_str());
    }

    *desc.type = desc.init;
    // Whatever index the caller filled in is dropped. With a descendant count of 0 the derivation
    // test fails for every index until AssignTypeIndices runs.
    desc.type->runtimeTypeIndex = kInvalidTypeIndex;
    desc.type->descendantCount = 0;
    m_Impl->idMap[id] = desc.type;
    if (desc.initCallback || desc.postInitCallback || desc.cleanupCallback)
        m_Impl->callbacks[id] = TypeCallbacks{ desc.initCallback, desc.postInitCallback, desc.cleanupCallback };
    // A stripped class can still be found by id, but not by name, and gets no type index.
    if (!desc.type->isStripped)
        m_Impl->nameMap[desc.type->className] = desc.type;
    // The name may now lead to another record, so the remembered one is forgotten.
    m_Impl->lastFoundByName.store(nullptr, std::memory_order_relaxed);
}

namespace
{
// Links are positions in the node array, not pointers, because the array may move as it grows; -1
// ends a list.
struct TypeNode
{
    TypeRecord* record;
    int32_t firstChild;
    int32_t nextSibling;
};

// Adds a record (its base first) to the forest; the node number is kept in
// the record's type index field while the forest is built.
typedef HashMap<int32_t, TypeRecord*> TypeIDMap;

// Comparing the pointer as well as the id rejects a record whose id another record has taken over.
bool IsRegistered(const TypeIDMap& ids, const TypeRecord* record)
{
    auto it = ids.find(record->persistentTypeID);
    return it != ids.end() && it->value == record;
}

int32_t AddTypeNode(dynamic_array<TypeNode>& nodes, const TypeIDMap& ids, TypeRecord* record)
{
    if (record->runtimeTypeIndex != kInvalidTypeIndex)
        return static_cast<int32_t>(record->runtimeTypeIndex);
    int32_t parent = -1;
    const TypeRecord* base = record->base;
    // A base that is stripped or not registered is passed over, and the class becomes the root of
    // its own tree.
    if (base && !base->isStripped && IsRegistered(ids, base))
        parent = AddTypeNode(nodes, ids, const_cast<TypeRecord*>(base));
    const int32_t index = static_cast<int32_t>(nodes.size());
    nodes.push_back(TypeNode{ record, -1, -1 });
    record->runtimeTypeIndex = static_cast<uint32_t>(index);
    if (parent >= 0)
    {
        // Keep every child list sorted by class name.
        int32_t* link = &nodes[parent].firstChild;
        // With children A and C, adding B stops at A's nextSibling link, so B goes between them.
        // The link pointer refers into nodes, so it may be taken only after the push_back above.
        while (*link >= 0 && strcmp(nodes[*link].record->className, record->className) < 0)
            link = &nodes[*link].nextSibling;
        nodes[index].nextSibling = *link;
        *link = index;
    }
    return index;
}

// Gives the node the next index, then numbers its children's subtrees, so a subtree fills one
// unbroken range that starts at its root. If P has children Q and R, and Q has child S, counting
// from 0 gives P 0, Q 1, S 2 and R 3, with descendant counts of 4, 2, 1 and 1: a class counts
// itself.
uint32_t NumberTypeNode(dynamic_array<TypeNode>& nodes, int32_t node, uint32_t& nextIndex)
{
    TypeRecord* record = nodes[node].record;
    record->runtimeTypeIndex = nextIndex++;
    uint32_t count = 1;
    for (int32_t child = nodes[node].firstChild; child >= 0; child = nodes[child].nextSibling)
        count += NumberTypeNode(nodes, child, nextIndex);
    record->descendantCount = count;
    return count;
}
}

void TypeRegistry::AssignTypeIndices()
{
    dynamic_array<TypeNode> nodes(kMemTempAlloc);
    nodes.reserve(m_Impl->idMap.size());
    for (auto& b : m_Impl->idMap)
        b.value->runtimeTypeIndex = kInvalidTypeIndex;

    // Object's tree first, then the rest in the map's order.
    auto object = m_Impl->idMap.find(0);
    if (object != m_Impl->idMap.end() && !object->value->isStripped)
        AddTypeNode(nodes, m_Impl->idMap, object->value);
    for (auto& b : m_Impl->idMap)
        if (!b.value->isStripped)
            AddTypeNode(nodes, m_Impl->idMap, b.value);

    // The fields hold node numbers up to here; clearing them lets the invalid index mean "not yet
    // numbered" in the next loop.
    for (auto& b : m_Impl->idMap)
        b.value->runtimeTypeIndex = kInvalidTypeIndex;

    uint32_t next = 0;
    // AddTypeNode puts a base before its derived classes, so a node still without an index here is
    // the root of a tree.
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].record->runtimeTypeIndex == kInvalidTypeIndex)
            NumberTypeNode(nodes, static_cast<int32_t>(i), next);

    if (next >= kUnassignedObjectTypeIndex)
    {
        core::string message = FormatString("AssignTypeIndices: %u classes do not fit the runtime type table (at most %u).", next, kUnassignedObjectTypeIndex);
        FatalErrorString(message.c_str());
        next = kUnassignedObjectTypeIndex;
    }
    for (uint32_t i = 0; i < kMaxRuntimeTypeCount; ++i)
        s_RuntimeTypes.types[i] = nullptr;
    s_RuntimeTypes.count = next;
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        const uint32_t index = nodes[i].record->runtimeTypeIndex;
        if (index < next)
            s_RuntimeTypes.types[index] = nodes[i].record;
    }

    // Attribute sets.
    UInt64ToUInt64Map kinds(kMemTempAlloc);
    for (TypeAttributeKind* k = s_FirstAttributeKind; k; k = k->m_Next)
    {
        memset(k->m_Bits, 0, sizeof(k->m_Bits));
        kinds.insert(k->m_Key, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(k)));
    }
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        const TypeRecord* r = nodes[i].record;
        if (r->runtimeTypeIndex >= kMaxRuntimeTypeCount)
            continue;
        for (size_t a = 0; a < r->attributeCount; ++a)
        {
            auto k = kinds.find(r->attributes[a].kind);
            if (k != kinds.end())
            {
                TypeAttributeKind* kind = reinterpret_cast<TypeAttributeKind*>(static_cast<uintptr_t>(k->value));
                // Index 70 sets bit 6 of word 2: 70 >> 5 is 2 and 70 & 31 is 6.
                kind->m_Bits[r->runtimeTypeIndex >> 5] |= 1u << (r->runtimeTypeIndex & 31);
            }
        }
    }
}

const TypeRecord* TypeRegistry::FindTypeByName(const char* name, FindTypeMode mode) const
{
    if (!name)
        return nullptr;
    // This mode walks the name map entry by entry; among names that differ only in case, the first
    // in map order wins.
    if (mode == kFindTypeIgnoreCase)
    {
        for (auto& b : m_Impl->nameMap)
            if (StrICmp(b.key, name) == 0)
                return b.value;
        return nullptr;
    }
    // A stale hint does no harm: the name is compared before the record is returned, and a
    // mismatch falls through to the map.
    const TypeRecord* last = m_Impl->lastFoundByName.load(std::memory_order_relaxed);
    if (last && strcmp(last->className, name) == 0)
        return last;
    auto it = m_Impl->nameMap.find(name);
    if (it == m_Impl->nameMap.end())
        return nullptr;
    m_Impl->lastFoundByName.store(it->value, std::memory_order_relaxed);
    return it->value;
}

const TypeRecord* TypeRegistry::FindTypeByPersistentID(int32_t persistentTypeID) const
{
    auto it = m_Impl->idMap.find(persistentTypeID);
    return it != m_Impl->idMap.end() ? it->value : nullptr;
}

const TypeRecord* TypeRegistry::GetTypeByPersistentIDOrPlaceholder(int32_t persistentTypeID)
{
    m_Impl->placeholderLock.ReadLock();
    auto hit = m_Impl->placeholderMap.find(persistentTypeID);
    if (hit != m_Impl->placeholderMap.end())
    {
        const TypeRecord* r = hit->value;
        m_Impl->placeholderLock.ReadUnlock();
        return r;
    }
    m_Impl->placeholderLock.ReadUnlock();

    m_Impl->placeholderLock.WriteLock();
    // The invalid index and the descendant count of 0 make a placeholder a base of nothing, itself
    // included.
    TypeRecord* record = VELMO_NEW(TypeRecord, kMemBaseObject);
    *record = TypeRecord{ nullptr, nullptr, "[UNREGISTERED]", "", "Core", persistentTypeID, -1,
                          kInvalidTypeIndex, 0, false, false, false, false, nullptr, 0 };
    auto inserted = m_Impl->placeholderMap.insert(persistentTypeID, record);
    // Another thread may have added the id between the two locks; its record wins and this one is
    // deleted, so callers see the same pointer.
    if (!inserted.second)
        VELMO_DELETE(record, kMemBaseObject);
    const TypeRecord* result = inserted.first->value;
    m_Impl->placeholderLock.WriteUnlock();
    return result;
}

// The type and its descendants lie next to each other in the table: index 5 with a count of 3
// covers 5, 6 and 7. Results are appended to out. A record without an index, such as a placeholder
// or a stripped class, adds nothing.
void TypeRegistry::FindAllDerivedTypes(const TypeRecord* type, dynamic_array<const TypeRecord*>& out, FindDerivedTypesMode mode) const
{
    if (!type || type->runtimeTypeIndex >= s_RuntimeTypes.count)
        return;
    for (uint32_t i = 0; i < type->descendantCount; ++i)
    {
        const TypeRecord* r = s_RuntimeTypes.types[type->runtimeTypeIndex + i];
        if (r && (mode != kFindConcreteDerivedTypes || !r->isAbstract))
            out.push_back(r);
    }
}

void TypeRegistry::CallInitCallbacks()
{
    for (auto& entry : m_Impl->callbacks)
        if (entry.second.init)
            entry.second.init();
}

void TypeRegistry::CallPostInitCallbacks()
{
    for (auto& entry : m_Impl->callbacks)
        if (entry.second.postInit)
            entry.second.postInit();
}

// Runs in descending id order, the reverse of the init callbacks, so classes initialised last are
// cleaned up first.
void TypeRegistry::CallCleanupCallbacks()
{
    for (auto it = m_Impl->callbacks.rbegin(); it != m_Impl->callbacks.rend(); ++it)
        if (it->second.cleanup)
            it->second.cleanup();
}

TypeRegistry* GetTypeRegistryPtr()
{
    return s_TypeRegistry;
}

TypeRegistry& GetTypeRegistry()
{
    return *s_TypeRegistry;
}

void CreateTypeRegistry()
{
    if (!s_TypeRegistry)
        s_TypeRegistry = VELMO_NEW(TypeRegistry, kMemBaseObject);
}

// The table outlives the registry, so its entries are cleared to stop index lookups from returning
// records after clean-up.
void DestroyTypeRegistry()
{
    VELMO_DELETE(s_TypeRegistry, kMemBaseObject);
    s_TypeRegistry = nullptr;
    s_RuntimeTypes.count = 0;
    for (uint32_t i = 0; i < kMaxRuntimeTypeCount; ++i)
        s_RuntimeTypes.types[i] = nullptr;
}

const TypeRecord* FindTypeByName(const char* name, FindTypeMode mode)
{
    return s_TypeRegistry ? s_TypeRegistry->FindTypeByName(name, mode) : nullptr;
}

const TypeRecord* FindTypeByPersistentID(int32_t persistentTypeID)
{
    return s_TypeRegistry ? s_TypeRegistry->FindTypeByPersistentID(persistentTypeID) : nullptr;
}

// Needs the registry to exist. With no base, each pseudo type becomes a tree of its own with one
// index once AssignTypeIndices runs.
void RegisterPseudoTypes()
{
    // The fixed registration order; each record keeps the id of its name.
    static const int kRegistrationOrder[12] = { 0, 1, 2, 11, 10, 5, 9, 8, 4, 7, 3, 6 };
    for (int i : kRegistrationOrder)
    {
        TypeRegistrationDesc desc = {};
        desc.init = TypeRecord{ nullptr, nullptr, kPseudoTypeNames[i], "", "Core", kPseudoTypeInt + i, 0,
                                kInvalidTypeIndex, 0, false, false, false, false, nullptr, 0 };
        desc.type = &s_PseudoTypes[i];
        GetTypeRegistry().RegisterType(desc);
    }
}

const TypeRecord* GetPseudoType(PseudoTypeID id)
{
    const int i = static_cast<int>(id) - kPseudoTypeInt;
    return i >= 0 && i < 12 ? &s_PseudoTypes[i] : nullptr;
}
