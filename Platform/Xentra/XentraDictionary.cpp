/*
 * Implements a hash table from strings to objects on four managed arrays: keys and values by entry
 * index, buckets giving the first entry of each chain, and next linking the rest. Every access by
 * key starts in Find, which hashes with the dictionary's comparer and walks one chain. Insert
 * replaces the value found or appends an entry, calling Grow first when the arrays are full. The
 * comparer's Equals and GetHashCode must agree on which strings are the same, or stored keys could
 * no longer be found.
 */
#include "Platform/Xentra/XentraDictionary.h"

#include <cstring>

#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraCulture.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace
{
class KeyNotFoundException : public XentraException
{
};

XentraStringComparer* s_Ordinal = nullptr; // static storage: scanned by the collector
XentraStringComparer* s_OrdinalIgnoreCase = nullptr;

[[noreturn]] void Raise(XentraException* e) { xentra_raise_exception(e); }

XentraStringComparer* NewComparer(bool ignoreCase)
{
    XentraStringComparer* c = static_cast<XentraStringComparer*>(xentra_object_new(XentraClassOf<XentraStringComparer>::Get()));
    if (!c)
        xentra_raise_out_of_memory();
    c->m_IgnoreCase = ignoreCase;
    return c;
}

namespace xentra_dictionary_local
{
// Raises when the allocation fails, so Grow can use the result without a null test.
XentraArray* NewArray(XentraClass* klass, int32_t length)
{
    XentraArray* a = xentra_array_new(klass, length);
    if (!a)
        xentra_raise_out_of_memory();
    return a;
}

// Ints and Objects reinterpret the element storage without checking its type: the first is for
// _buckets and _next, the second for _keys and _values.
int32_t* Ints(XentraArray* a) { return static_cast<int32_t*>(a->GetElements()); }
XentraObject** Objects(XentraArray* a) { return static_cast<XentraObject**>(a->GetElements()); }
} // namespace xentra_dictionary_local

void RequireKey(XentraString* key)
{
    if (!key)
        Raise(xentra_get_exception_argument_null("key"));
}

XentraDictionary* NewDictionaryWithComparer(int32_t capacity, XentraStringComparer* comparer) { return XentraDictionary::New(capacity, comparer); }
} // namespace

// One comparer of each kind is created on first request and then shared by all dictionaries that
// ask for it.
XentraStringComparer* XentraStringComparer::get_Ordinal()
{
    if (!s_Ordinal)
        s_Ordinal = NewComparer(false);
    return s_Ordinal;
}

XentraStringComparer* XentraStringComparer::get_OrdinalIgnoreCase()
{
    if (!s_OrdinalIgnoreCase)
        s_OrdinalIgnoreCase = NewComparer(true);
    return s_OrdinalIgnoreCase;
}

bool XentraStringComparer::Equals(XentraString* a, XentraString* b)
{
    // Also makes two nulls equal; a single null fails the next test.
    if (a == b)
        return true;
    // Lengths can be compared first even when case is ignored, because upper-casing maps one unit
    // to one unit.
    if (!a || !b || a->GetLength() != b->GetLength())
        return false;
    const char16_t* x = a->GetChars();
    const char16_t* y = b->GetChars();
    for (int32_t i = 0; i < a->GetLength(); ++i)
        if (x[i] != y[i] && (!m_IgnoreCase || xentra_char_to_upper_invariant(x[i]) != xentra_char_to_upper_invariant(y[i])))
            return false;
    return true;
}

// Hashes the units in the form Equals compares. With case ignored, "Ab" and "aB" both hash as "AB"
// and land in the same chain. The string must not be null; Find checks the key before it gets
// here.
int32_t XentraStringComparer::GetHashCode(XentraString* s)
{
    // FNV-1a over the units as compared.
    uint32_t h = 2166136261u;
    const char16_t* chars = s->GetChars();
    for (int32_t i = 0; i < s->GetLength(); ++i)
    {
        const char16_t c = m_IgnoreCase ? xentra_char_to_upper_invariant(chars[i]) : chars[i];
        h = (h ^ c) * 16777619u;
    }
    // Clearing the top bit keeps the result non-negative, so the remainder by the capacity is a
    // valid bucket index: 0x80000005 becomes 5.
    return int32_t(h & 0x7FFFFFFF);
}

XentraDictionary* XentraDictionary::New(int32_t capacity, XentraStringComparer* comparer)
{
    if (capacity < 0)
        Raise(xentra_exception_from_class_msg(xentra_core_classes().argumentOutOfRangeException, "Non-negative number required."));
    XentraDictionary* d = static_cast<XentraDictionary*>(xentra_object_new(XentraClassOf<XentraDictionary>::Get()));
    if (!d)
        xentra_raise_out_of_memory();
    d->_comparer = comparer ? comparer : XentraStringComparer::get_Ordinal();
    // A capacity of 0 becomes 4. The arrays must never have length 0, since the length is the
    // divisor for buckets and doubling 0 would not grow anything.
    d->Grow(capacity > 0 ? capacity : 4);
    return d;
}

// Builds larger arrays and links every entry again. All four are allocated before a field changes,
// so running out of memory leaves the dictionary as it was.
void XentraDictionary::Grow(int32_t capacity)
{
    const XentraCoreClasses& core = xentra_core_classes();
    XentraArray* keys = xentra_dictionary_local::NewArray(core.string, capacity);
    XentraArray* values = xentra_dictionary_local::NewArray(core.object, capacity);
    XentraArray* next = xentra_dictionary_local::NewArray(core.int32, capacity);
    XentraArray* buckets = xentra_dictionary_local::NewArray(core.int32, capacity);
    // On the call from New the old arrays are still null and the count is 0, so there is nothing
    // to copy from.
    if (_count)
    {
        std::memcpy(keys->GetElements(), _keys->GetElements(), size_t(_count) * sizeof(void*));
        std::memcpy(values->GetElements(), _values->GetElements(), size_t(_count) * sizeof(void*));
    }
    for (int32_t i = 0; i < _count; ++i)
    {
        // Chains cannot be copied, as the bucket depends on the capacity: a hash of 6 belongs to
        // bucket 2 of 4 but to bucket 6 of 8.
        const int32_t b = _comparer->GetHashCode(static_cast<XentraString*>(xentra_dictionary_local::Objects(keys)[i])) % capacity;
        // Puts the entry at the head of its chain. An empty bucket holds 0, giving next -1, the
        // end mark. If the bucket holds 3 (entry 2) and entry 5 arrives, next[5] becomes 2 and the
        // bucket 6. This relies on new arrays being filled with zeros.
        xentra_dictionary_local::Ints(next)[i] = xentra_dictionary_local::Ints(buckets)[b] - 1;
        xentra_dictionary_local::Ints(buckets)[b] = i + 1;
    }
    _keys = keys;
    _values = values;
    _next = next;
    _buckets = buckets;
}

int32_t XentraDictionary::Find(XentraString* key)
{
    RequireKey(key);
    const int32_t capacity = int32_t(_buckets->GetLength());
    // Different hashes can share a bucket, so each entry in the chain is compared by its full key.
    // An empty bucket starts the loop at -1 and ends it at once.
    for (int32_t i = xentra_dictionary_local::Ints(_buckets)[_comparer->GetHashCode(key) % capacity] - 1; i >= 0; i = xentra_dictionary_local::Ints(_next)[i])
        if (_comparer->Equals(static_cast<XentraString*>(xentra_dictionary_local::Objects(_keys)[i]), key))
            return i;
    return -1;
}

void XentraDictionary::Insert(XentraString* key, XentraObject* value, bool add)
{
    // Runs before any change and also raises for a null key.
    const int32_t found = Find(key);
    if (found >= 0)
    {
        if (add)
            Raise(xentra_get_exception_argument("An item with the same key has already been added.", nullptr));
        // Only the value changes: the entry keeps its position and the key object it was first
        // added with.
        xentra_dictionary_local::Objects(_values)[found] = value;
        ++_version;
        return;
    }
    // Growing must come before the bucket is computed, because it replaces the arrays and changes
    // the divisor. Four full entries lead to a capacity of 8.
    if (_count == int32_t(_keys->GetLength()))
        Grow(_count * 2);
    const int32_t i = _count++;
    xentra_dictionary_local::Objects(_keys)[i] = key;
    xentra_dictionary_local::Objects(_values)[i] = value;
    const int32_t b = _comparer->GetHashCode(key) % int32_t(_buckets->GetLength());
    xentra_dictionary_local::Ints(_next)[i] = xentra_dictionary_local::Ints(_buckets)[b] - 1;
    xentra_dictionary_local::Ints(_buckets)[b] = i + 1;
    ++_version;
}

XentraObject* XentraDictionary::get_Item(XentraString* key)
{
    const int32_t i = Find(key);
    if (i < 0)
        Raise(xentra_exception_from_class_msg(XentraClassOf<KeyNotFoundException>::Get(), "The given key was not present in the dictionary."));
    return xentra_dictionary_local::Objects(_values)[i];
}

void XentraDictionary::set_Item(XentraString* key, XentraObject* value) { Insert(key, value, false); }
void XentraDictionary::Add(XentraString* key, XentraObject* value) { Insert(key, value, true); }
bool XentraDictionary::ContainsKey(XentraString* key) { return Find(key) >= 0; }

bool XentraDictionary::TryGetValue(XentraString* key, XentraObject** value)
{
    // A null key raises here too. For a missing key null is written to *value, so only the return
    // value tells it from a stored null.
    const int32_t i = Find(key);
    *value = i >= 0 ? xentra_dictionary_local::Objects(_values)[i] : nullptr;
    return i >= 0;
}

XentraString* XentraDictionary::KeyAt(int32_t index) const
{
    // An index out of range gives null instead of an exception. Keys are never null, so a walk can
    // stop at the first null key.
    return index >= 0 && index < _count ? static_cast<XentraString*>(xentra_dictionary_local::Objects(_keys)[index]) : nullptr;
}

// Null can also be a stored value, so a walk should be bounded by get_Count or KeyAt, not by this
// result.
XentraObject* XentraDictionary::ValueAt(int32_t index) const { return index >= 0 && index < _count ? xentra_dictionary_local::Objects(_values)[index] : nullptr; }

void XentraRegisterDictionary(XentraImage* image, const XentraCoreClasses& core)
{
    const uint32_t pub = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    XentraClassBuilder<KeyNotFoundException, XentraException>(image, "System.Collections.Generic", "KeyNotFoundException", pub, 0,
                                                              core.systemException);
    XentraClassBuilder<XentraStringComparer, XentraObject>(image, "System", "StringComparer", pub)
        .Field("_ignoreCase", &XentraStringComparer::m_IgnoreCase, kXentraFieldPrivate)
        .StaticField("s_Ordinal", &s_Ordinal, kXentraFieldPrivate)
        .StaticField("s_OrdinalIgnoreCase", &s_OrdinalIgnoreCase, kXentraFieldPrivate)
        .Method("get_Ordinal", &XentraStringComparer::get_Ordinal)
        .Method("get_OrdinalIgnoreCase", &XentraStringComparer::get_OrdinalIgnoreCase)
        .Method("Equals", &XentraStringComparer::Equals)
        .Method("GetHashCode", &XentraStringComparer::GetHashCode);
    // A single class stands for the generic type, with strings as keys and objects as values.
    XentraClassBuilder<XentraDictionary, XentraObject>(image, "System.Collections.Generic", "Dictionary`2", pub)
        .Field("_buckets", &XentraDictionary::_buckets, kXentraFieldPrivate)
        .Field("_next", &XentraDictionary::_next, kXentraFieldPrivate)
        .Field("_keys", &XentraDictionary::_keys, kXentraFieldPrivate)
        .Field("_values", &XentraDictionary::_values, kXentraFieldPrivate)
        .Field("_comparer", &XentraDictionary::_comparer, kXentraFieldPrivate)
        .Field("_count", &XentraDictionary::_count, kXentraFieldPrivate)
        .Field("_version", &XentraDictionary::_version, kXentraFieldPrivate)
        .Method("New", &NewDictionaryWithComparer)
        .Method("get_Count", &XentraDictionary::get_Count)
        .Method("get_Comparer", &XentraDictionary::get_Comparer)
        .Method("get_Item", &XentraDictionary::get_Item)
        .Method("set_Item", &XentraDictionary::set_Item)
        .Method("Add", &XentraDictionary::Add)
        .Method("ContainsKey", &XentraDictionary::ContainsKey)
        .Method("TryGetValue", &XentraDictionary::TryGetValue);
}
