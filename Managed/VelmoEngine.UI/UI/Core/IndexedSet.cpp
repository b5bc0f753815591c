/*
 * Supplies the type-independent part of IndexedSet: equality and hashing of items by their class,
 * and the exceptions the template raises. Register stores a pair of functions for a class, EntryOf
 * finds the pair that applies to an item, and Equal and Hash fall back to the object's address
 * when there is none.
 */
#include "Managed/VelmoEngine.UI/UI/Core/IndexedSet.h"

#include <functional>
#include <unordered_map>

#include "Platform/Xentra/XentraClass.h"
#include "Runtime/Mono/ScriptingExceptions.h"

namespace VelmoEngine
{
namespace UI
{
namespace
{
struct EqualityEntry
{
    ItemEquality::EqualsFn equals;
    ItemEquality::HashFn hash;
};

// Class records live for the run: neither table holds a managed pointer.
std::unordered_map<const XentraClass*, EqualityEntry>& Registered()
{
    static std::unordered_map<const XentraClass*, EqualityEntry> s_Registered;
    return s_Registered;
}

// The entry of the class or its nearest registered base, found once per class.
const EqualityEntry* EntryOf(const XentraClass* klass)
{
    // A miss is kept as well, as a null entry, so a class has to be registered before an item of
    // it or of a derived class is first hashed or compared. The stored pointers stay good as
    // Registered() grows, because an unordered_map does not move its elements.
    static std::unordered_map<const XentraClass*, const EqualityEntry*> s_Resolved;
    auto found = s_Resolved.find(klass);
    if (found != s_Resolved.end())
        return found->second;
    const EqualityEntry* entry = nullptr;
    for (const XentraClass* c = klass; c && !entry; c = c->GetParent())
    {
        auto own = Registered().find(c);
        if (own != Registered().end())
            entry = &own->second;
    }
    s_Resolved.emplace(klass, entry);
    return entry;
}
} // namespace

void ItemEquality::Register(XentraClass* klass, EqualsFn equals, HashFn hash)
{
    if (klass)
        Registered()[klass] = EqualityEntry{equals, hash};
}

bool ItemEquality::Equal(XentraObject* a, XentraObject* b)
{
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    // The class of a alone picks the function, which may be handed a b of another class.
    const EqualityEntry* entry = EntryOf(a->GetClass());
    return entry && entry->equals(a, b);
}

size_t ItemEquality::Hash(XentraObject* item)
{
    const EqualityEntry* entry = item ? EntryOf(item->GetClass()) : nullptr;
    // Through uint32_t, so a negative hash is not sign-extended: -1 becomes 4294967295.
    if (entry)
        return static_cast<size_t>(static_cast<uint32_t>(entry->hash(item)));
    return std::hash<const void*>()(item);
}

// Names the parameter "key" for each caller, a null array in CopyTo included.
void RaiseItemArgumentNull() { RaiseArgumentNullException("key"); }

namespace
{
[[noreturn]] void RaiseNotSupported(const char* message)
{
    xentra_raise_exception(xentra_exception_from_name_msg(xentra_get_corlib(), "System", "NotSupportedException", message));
}
} // namespace

void RaiseIndexedSetInsert() { RaiseNotSupported("Random Access is not supported by an IndexedSet; add items with Add."); }

void RaiseIndexedSetDuplicate()
{
    xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().argumentException, "An item with the same key has already been added."));
}

// The class library has no not-implemented error: enumeration is refused as
// not supported.
void RaiseIndexedSetEnumeration() { RaiseNotSupported("An IndexedSet is not enumerable; walk it by index."); }
} // namespace UI
} // namespace VelmoEngine
