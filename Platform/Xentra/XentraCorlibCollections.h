#pragma once
// The core library's keyed table and queue: System.Collections.Hashtable
// and System.Collections.Queue, over managed arrays (so the collector sees
// every key, value and element).
//
// The table compares keys as the class library's default comparer does for
// the keys the game uses: strings by their text (ordinal), boxed primitives
// and enums by class and value, every other object by reference. It keeps
// entries in insertion order until an entry is removed (a removed entry's
// place is reused by the next addition), as the generic dictionary does, so
// walking it by index gives the order entries were added in.
//
// Typed access from C++: XentraTableRef<V> and XentraQueueRef<T> cast the
// stored objects, like XentraListRef.

#include <cstdint>

#include "Platform/Xentra/XentraObject.h"

struct XentraCoreClasses;

class XentraHashtable : public XentraObject
{
public:
    XentraArray* _buckets = nullptr; // int32: entry index + 1, 0 for none
    XentraArray* _hashes = nullptr;  // int32, -1 for a free entry
    XentraArray* _next = nullptr;    // int32 chain: entry index, -1 at the end
    XentraArray* _keys = nullptr;    // object
    XentraArray* _values = nullptr;  // object
    int32_t _count = 0;              // entries in use or freed (the used prefix)
    int32_t _freeList = -1;
    int32_t _freeCount = 0;
    int32_t _version = 0;

    static XentraHashtable* New(int32_t capacity = 0);
    void Construct() {}

    int32_t get_Count() const { return _count - _freeCount; }
    // The value of the key, null when the table has none. A null key raises
    // System.ArgumentNullException.
    XentraObject* get_Item(XentraObject* key);
    // Adds or replaces.
    void set_Item(XentraObject* key, XentraObject* value);
    // A key that is already there raises System.ArgumentException "An item
    // with the same key has already been added.".
    void Add(XentraObject* key, XentraObject* value);
    bool ContainsKey(XentraObject* key);
    bool TryGetValue(XentraObject* key, XentraObject** value);
    bool Remove(XentraObject* key);
    void Clear();

    // Walking the entries: indices from 0 below EntryLimit whose IsEntry is
    // true, in insertion order while nothing was removed.
    int32_t EntryLimit() const { return _count; }
    bool IsEntry(int32_t index) const;
    XentraObject* KeyAt(int32_t index) const;
    XentraObject* ValueAt(int32_t index) const;

private:
    int32_t FindEntry(XentraObject* key);
    void Insert(XentraObject* key, XentraObject* value, bool add);
    void Resize(int32_t capacity);
};

// Key hashing and equality of the table, for other keyed containers.
int32_t XentraKeyHash(XentraObject* key);
bool XentraKeysEqual(XentraObject* a, XentraObject* b);

class XentraQueue : public XentraObject
{
public:
    XentraArray* _array = nullptr; // object
    int32_t _head = 0;
    int32_t _tail = 0;
    int32_t _size = 0;
    int32_t _version = 0;

    static XentraQueue* New(int32_t capacity = 0);
    void Construct() {}
    int32_t get_Count() const { return _size; }
    void Enqueue(XentraObject* item);
    // An empty queue raises System.InvalidOperationException "Queue empty.".
    XentraObject* Dequeue();
    XentraObject* Peek();
    void Clear();
};

template<class V>
struct XentraTableRef
{
    XentraHashtable* table = nullptr;

    XentraHashtable* Get() const { return table; }
    explicit operator bool() const { return table != nullptr; }
    int32_t Count() const { return table ? table->get_Count() : 0; }
    V Find(XentraObject* key) const { return static_cast<V>(table->get_Item(key)); }
    void Set(XentraObject* key, V value) const { table->set_Item(key, value); }
    bool Remove(XentraObject* key) const { return table->Remove(key); }
};

template<class T>
struct XentraQueueRef
{
    XentraQueue* queue = nullptr;

    XentraQueue* Get() const { return queue; }
    int32_t Count() const { return queue ? queue->get_Count() : 0; }
    void Enqueue(T item) const { queue->Enqueue(item); }
    T Dequeue() const { return static_cast<T>(queue->Dequeue()); }
};

void XentraRegisterCorlibCollections(XentraImage* image, const XentraCoreClasses& core);
