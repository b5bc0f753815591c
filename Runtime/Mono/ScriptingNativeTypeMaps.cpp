/*
 * Builds and answers the mapping between native type records and managed class handles. The build
 * first finds each type's own class, then lets a type without one take that of its nearest native
 * base, and last adds a few pseudo types and sorts the reverse list by handle. Lookup by type is
 * an array read; lookup by class is a binary search that relies on this sort and on the same
 * comparison. Before the build both lookups answer null.
 */
#include "Runtime/Mono/ScriptingNativeTypeMaps.h"

#include <algorithm>
#include <cstdint>

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"

namespace
{
// Compares the handles as integers, because C++ leaves the order of unrelated pointers under the
// plain operator unspecified.
bool ClassLess(const ScriptingClassNativeTypePair& a, const ScriptingClassNativeTypePair& b)
{
    return reinterpret_cast<uintptr_t>(a.klass) < reinterpret_cast<uintptr_t>(b.klass);
}
} // namespace

ScriptingNativeTypeMaps::ScriptingNativeTypeMaps() : m_ClassByNativeType(kMemScriptManager), m_ClassToNativeType(kMemScriptManager) {}

void ScriptingNativeTypeMaps::BuildNativeTypeClassMaps()
{
    // Found by name: the object header's own handle typedefs clash with the
    // runtime's.
    const TypeRecord* objectType = GetTypeRegistryPtr() ? GetTypeRegistry().FindTypeByName("Object") : nullptr;
    dynamic_array<const TypeRecord*> nativeTypes(kMemTempAlloc);
    if (objectType)
        GetTypeRegistry().FindAllDerivedTypes(objectType, nativeTypes, kFindAllDerivedTypes);

    m_ClassByNativeType.clear();
    // Indexed by runtime type index and cleared beforehand, so a repeated build starts with null
    // in each slot.
    m_ClassByNativeType.resize_initialized(GetRuntimeTypes().count, nullptr);
    m_ClassToNativeType.clear();

    ScriptingClassPtr managedObject = FindScriptingClass("VelmoEngine.dll", "VelmoEngine", "Object");

    // The managed class of each type, when it derives from the managed Object.
    dynamic_array<ScriptingClassPtr> ownClass(kMemTempAlloc);
    // Kept apart from the result so that the second pass can tell an own class from an inherited
    // one.
    ownClass.resize_initialized(GetRuntimeTypes().count, nullptr);
    for (const TypeRecord* type : nativeTypes)
    {
        ScriptingClassPtr klass = FindEngineClass(type->GetName(), type->module ? type->module : "");
        // A matching name is not enough: a class outside the managed Object's hierarchy is
        // refused, and if that Object was not found, no class is accepted.
        if (klass && managedObject && ScriptingClassIsSubclassOf(klass, managedObject) && type->runtimeTypeIndex < ownClass.size())
            ownClass[type->runtimeTypeIndex] = klass;
    }

    for (const TypeRecord* type : nativeTypes)
    {
        uint32_t index = type->runtimeTypeIndex;
        if (index >= m_ClassByNativeType.size())
            continue;
        ScriptingClassPtr own = ownClass[index];
        ScriptingClassPtr chosen = own;
        // Take C below B below A below Object, where just A has a class: B and C get A's class,
        // but the reverse list gets the pair for A alone. The walk stops before Object, so a type
        // with no closer class stays null.
        for (const TypeRecord* base = type->base; !chosen && base && base != objectType; base = base->base)
            if (base->runtimeTypeIndex < ownClass.size())
                chosen = ownClass[base->runtimeTypeIndex];
        if (type == objectType)
            chosen = own;
        m_ClassByNativeType[index] = chosen;
        if (own)
            m_ClassToNativeType.push_back(ScriptingClassNativeTypePair{own, type});
    }

    // The classes that stand for types outside the object tree.
    ScriptingImagePtr corlib = ScriptingGetCorlibImage();
    const ScriptingClassNativeTypePair extra[] = {
        {FindEngineClass("Collision", "Physics"), GetPseudoType(kPseudoTypeCollision)},
        {FindEngineClass("Collision2D", "Physics2D"), GetPseudoType(kPseudoTypeCollision2D)},
        {ScriptingClassFromName(corlib, "System", "Boolean"), GetPseudoType(kPseudoTypeBool)},
        {ScriptingClassFromName(corlib, "System", "Int32"), GetPseudoType(kPseudoTypeInt)},
        {ScriptingClassFromName(corlib, "System", "Single"), GetPseudoType(kPseudoTypeFloat)},
    };
    // A failed lookup is dropped, since a null key in the list would give a null class a native
    // type.
    for (const ScriptingClassNativeTypePair& pair : extra)
        if (pair.klass)
            m_ClassToNativeType.push_back(pair);

    // Stability decides who wins when two types found the same class: the pair added first stays
    // first, and std::unique keeps that one. Pairs from the object tree thus win over the extra
    // ones.
    std::stable_sort(m_ClassToNativeType.begin(), m_ClassToNativeType.end(), &ClassLess);
    auto last = std::unique(m_ClassToNativeType.begin(), m_ClassToNativeType.end(),
                            [](const ScriptingClassNativeTypePair& a, const ScriptingClassNativeTypePair& b) { return a.klass == b.klass; });
    m_ClassToNativeType.resize_uninitialized(static_cast<size_t>(last - m_ClassToNativeType.begin()));
}

const TypeRecord* ScriptingNativeTypeMaps::GetNativeTypeForClass(ScriptingClassPtr klass) const
{
    ScriptingClassNativeTypePair key{klass, nullptr};
    auto it = std::lower_bound(m_ClassToNativeType.begin(), m_ClassToNativeType.end(), key, &ClassLess);
    // The search gives the first handle that is not smaller, so for an absent class it lands on a
    // neighbour or the end.
    if (it == m_ClassToNativeType.end() || it->klass != klass)
        return nullptr;
    return it->type;
}

ScriptingClassPtr ScriptingNativeTypeMaps::GetClassForNativeType(const TypeRecord* type) const
{
    // An index beyond the map, as for a type added after the build, gives null.
    if (!type || type->runtimeTypeIndex >= m_ClassByNativeType.size())
        return nullptr;
    return m_ClassByNativeType[type->runtimeTypeIndex];
}
