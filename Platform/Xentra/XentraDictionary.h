#pragma once
// The core library's generic dictionary as the web module uses it, from
// string keys to objects: System.Collections.Generic.Dictionary`2 over
// managed arrays, with the key comparer it was made with
// (System.StringComparer.Ordinal or OrdinalIgnoreCase). Entries keep the
// order they were added in, which is the order a walk by index gives.

#include <cstdint>

#include "Platform/Xentra/XentraObject.h"

struct XentraCoreClasses;

class XentraStringComparer : public XentraObject
{
public:
    bool m_IgnoreCase = false;

    static XentraStringComparer* get_Ordinal();
    static XentraStringComparer* get_OrdinalIgnoreCase();
    bool Equals(XentraString* a, XentraString* b);
    int32_t GetHashCode(XentraString* s);
};

class XentraDictionary : public XentraObject
{
public:
    XentraArray* _buckets = nullptr; // int32: entry index + 1, 0 for none
    XentraArray* _next = nullptr;    // int32: the entry's chain, -1 at its end
    XentraArray* _keys = nullptr;    // string
    XentraArray* _values = nullptr;  // object
    XentraStringComparer* _comparer = nullptr;
    int32_t _count = 0;
    int32_t _version = 0;

    // Capacity below 0 raises System.ArgumentOutOfRangeException; a null
    // comparer is the ordinal one.
    static XentraDictionary* New(int32_t capacity, XentraStringComparer* comparer);
    void Construct() {}

    int32_t get_Count() { return _count; }
    XentraStringComparer* get_Comparer() { return _comparer; }
    // A missing key raises System.Collections.Generic.KeyNotFoundException;
    // a null key System.ArgumentNullException.
    XentraObject* get_Item(XentraString* key);
    // Adds or replaces.
    void set_Item(XentraString* key, XentraObject* value);
    // A key that is already there raises System.ArgumentException "An item
    // with the same key has already been added.".
    void Add(XentraString* key, XentraObject* value);
    bool ContainsKey(XentraString* key);
    bool TryGetValue(XentraString* key, XentraObject** value);

    XentraString* KeyAt(int32_t index) const;
    XentraObject* ValueAt(int32_t index) const;

private:
    int32_t Find(XentraString* key);
    void Insert(XentraString* key, XentraObject* value, bool add);
    void Grow(int32_t capacity);
};

void XentraRegisterDictionary(XentraImage* image, const XentraCoreClasses& core);
