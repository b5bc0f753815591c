#pragma once
// IndexedSet: an ordered set with constant-time membership, append and
// removal (the removed item's place goes to the last item). Items are
// managed objects compared with their own equality: a class that overrides
// Equals and GetHashCode registers both with ItemEquality, every other class
// compares by reference. The list is a managed list and the map's nodes come
// from the collector's heap, so the collector sees every item.

#include <gc/gc_allocator.h>

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace UI
{
// Equality of set items, by the item's class.
struct ItemEquality
{
    typedef bool (*EqualsFn)(XentraObject* self, XentraObject* other);
    typedef int32_t (*HashFn)(XentraObject* self);

    // For the class and the classes derived from it.
    static void Register(XentraClass* klass, EqualsFn equals, HashFn hash);
    static bool Equal(XentraObject* a, XentraObject* b);
    static size_t Hash(XentraObject* item);
};

struct ItemHash
{
    size_t operator()(XentraObject* item) const { return ItemEquality::Hash(item); }
};
struct ItemEqual
{
    bool operator()(XentraObject* a, XentraObject* b) const { return ItemEquality::Equal(a, b); }
};

[[noreturn]] void RaiseItemArgumentNull();
[[noreturn]] void RaiseIndexedSetInsert();
[[noreturn]] void RaiseIndexedSetEnumeration();
[[noreturn]] void RaiseIndexedSetDuplicate();

template<class T>
class IndexedSet : public XentraObject
{
public:
    typedef std::unordered_map<XentraObject*, int32_t, ItemHash, ItemEqual, gc_allocator<std::pair<XentraObject* const, int32_t> > > Map;

    XentraListRef<T*> m_List;
    Map m_Dictionary;

    static IndexedSet<T>* New()
    {
        IndexedSet<T>* set = xentra_new<IndexedSet<T> >();
        if (!set)
            xentra_raise_out_of_memory();
        XentraClass* listClass = XentraClassOf<XentraListRef<T*> >::Get();
        XentraList* list = xentra_list_new(listClass ? listClass : xentra_list_class_get(xentra_core_classes().object), 0);
        if (!list)
            xentra_raise_out_of_memory();
        set->m_List = XentraListRef<T*>{list};
        return set;
    }

    void Add(T* item)
    {
        CheckItem(item);
        if (!m_List.Add(item))
            xentra_raise_out_of_memory();
        m_Dictionary[item] = m_List.Count() - 1;
    }
    bool AddUnique(T* item)
    {
        CheckItem(item);
        if (m_Dictionary.find(item) != m_Dictionary.end())
            return false;
        Add(item);
        return true;
    }
    bool Remove(T* item)
    {
        CheckItem(item);
        auto found = m_Dictionary.find(item);
        if (found == m_Dictionary.end())
            return false;
        RemoveAt(found->second);
        return true;
    }
    void RemoveAt(int32_t index)
    {
        T* item = m_List.At(index);
        m_Dictionary.erase(item);
        const int32_t last = m_List.Count() - 1;
        if (index != last)
        {
            T* moved = m_List.At(last);
            m_List.At(index) = moved;
            m_Dictionary[moved] = index;
        }
        PopLast();
    }
    bool Contains(T* item)
    {
        CheckItem(item);
        return m_Dictionary.find(item) != m_Dictionary.end();
    }
    int32_t IndexOf(T* item)
    {
        CheckItem(item);
        auto found = m_Dictionary.find(item);
        return found == m_Dictionary.end() ? -1 : found->second;
    }
    int32_t Count() const { return m_List.Count(); }
    bool IsReadOnly() const { return false; }
    T* Get(int32_t index) const { return m_List.At(index); }
    // Null, or an item held at another index, is refused before anything
    // changes: the set never holds an item twice.
    void Set(int32_t index, T* value)
    {
        T* old = m_List.At(index);
        CheckItem(value);
        auto held = m_Dictionary.find(value);
        if (held != m_Dictionary.end() && held->second != index)
            RaiseIndexedSetDuplicate();
        m_Dictionary.erase(old);
        m_List.At(index) = value;
        m_Dictionary[value] = index;
    }
    void Clear()
    {
        XentraList* raw = m_List.Get();
        for (int32_t i = 0; i < raw->size; ++i)
            m_List.At(i) = nullptr;
        raw->size = 0;
        ++raw->version;
        m_Dictionary.clear();
    }
    // Into the array from start on, in index order.
    void CopyTo(XentraArray* array, int32_t start)
    {
        if (!array)
            RaiseItemArgumentNull();
        if (start < 0 || static_cast<int64_t>(start) + Count() > static_cast<int64_t>(array->GetLength()))
            xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().argumentException,
                                                                   "Destination array was not long enough."));
        T** to = static_cast<T**>(array->GetElements());
        for (int32_t i = 0; i < Count(); ++i)
            to[start + i] = m_List.At(i);
    }
    // Removes every item the predicate accepts; an item moved into a freed
    // index is tested there too.
    template<class Predicate>
    void RemoveAll(Predicate accepts)
    {
        int32_t i = 0;
        while (i < Count())
        {
            T* item = m_List.At(i);
            if (accepts(item))
                Remove(item);
            else
                ++i;
        }
    }
    // An unstable sort by the comparison (negative: x first), then the map
    // renumbered.
    template<class Comparison>
    void Sort(Comparison compare)
    {
        T** items = static_cast<T**>(m_List.Get()->items->GetElements());
        std::sort(items, items + Count(), [&](T* x, T* y) { return compare(x, y) < 0; });
        ++m_List.Get()->version;
        for (int32_t i = 0; i < Count(); ++i)
            m_Dictionary[items[i]] = i;
    }
    [[noreturn]] void Insert(int32_t, T*) { RaiseIndexedSetInsert(); }
    // Once per item type, under a name of its own ("IndexedSet`1<Item>").
    static void RegisterClass(XentraImage* image, const char* name)
    {
        XentraClassBuilder<IndexedSet<T>, XentraObject>(image, "VelmoEngine.UI.Collections", name, kXentraTypeAttrPublic)
            .Field("m_List", &IndexedSet<T>::m_List, kXentraFieldPrivate | kXentraFieldNotSerialized);
    }
    [[noreturn]] void GetEnumerator() { RaiseIndexedSetEnumeration(); }

private:
    static void CheckItem(T* item)
    {
        if (!item)
            RaiseItemArgumentNull();
    }
    void PopLast()
    {
        XentraList* raw = m_List.Get();
        m_List.At(raw->size - 1) = nullptr;
        --raw->size;
        ++raw->version;
    }
};
} // namespace UI
} // namespace VelmoEngine
