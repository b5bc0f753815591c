// The core library's keyed table and queue.

#include "Platform/Xentra/XentraCorlibCollections.h"

#include <cstring>

#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace
{
const XentraCoreClasses& CollectionsCore() { return xentra_core_classes(); }

// Never returns, so Dequeue and Peek can read the array straight after their empty check without
// an else branch.
[[noreturn]] void RaiseCollectionError(XentraClass* k, const char* message)
{
    xentra_raise_exception(xentra_exception_from_class_msg(k, message));
}

// Turns a null result from the allocator into an out-of-memory exception, so callers can use the
// returned array without testing it.
XentraArray* NewArray(XentraClass* element, int32_t length)
{
    XentraArray* a = xentra_array_new(element, length);
    if (!a)
        xentra_raise_out_of_memory();
    return a;
}

// The casts are unchecked: use Ints only on arrays created with the int32 class and Objects only
// on arrays created with the object class.
int32_t* Ints(XentraArray* a) { return static_cast<int32_t*>(a->GetElements()); }
XentraObject** Objects(XentraArray* a) { return static_cast<XentraObject**>(a->GetElements()); }

// Sizes the table grows through: primes, so that chains stay short.
const int32_t kPrimes[] = {3, 7, 17, 37, 79, 163, 331, 673, 1361, 2729, 5471, 10949, 21911, 43853, 87719, 175447, 350899, 701819,
                           1403641, 2807303, 5614657, 11229331, 22458671, 44917381, 89834777, 179669557, 359339171, 718678369,
                           1437356741, 2147483647};

// The table is in ascending order, so the first entry that is large enough is also the smallest: 8
// gives 17, and anything up to 3 gives 3.
int32_t PrimeAtLeast(int32_t n)
{
    for (int32_t p : kPrimes)
        if (p >= n)
            return p;
    return 2147483647;
}

// Reads the object's class, so the argument must not be null.
bool IsString(XentraObject* o) { return o->GetClass() == CollectionsCore().string; }
} // namespace

// ---- keys ----------------------------------------------------------------------------

int32_t XentraKeyHash(XentraObject* key)
{
    // FNV-1a over the key's bytes. The key must not be null; FindEntry and Remove check that
    // before they call. Whatever is hashed here has to match what XentraKeysEqual compares, or
    // equal keys would land in different buckets.
    uint32_t h = 2166136261u;
    auto mix = [&h](const void* bytes, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(bytes);
        for (size_t i = 0; i < n; ++i)
            h = (h ^ b[i]) * 16777619u;
    };
    XentraClass* k = key->GetClass();
    if (IsString(key))
    {
        const XentraString* s = static_cast<const XentraString*>(key);
        // The length counts 16-bit units, so "ab" feeds four bytes into the hash. Case matters.
        mix(s->GetChars(), static_cast<size_t>(s->GetLength()) * sizeof(char16_t));
    }
    else if (k->IsValueType())
        mix(xentra_object_unbox(key), static_cast<size_t>(xentra_class_value_size(k)));
    else
    {
        // Other reference types are keyed by identity. The hash is the address, so it holds only
        // while the object stays where it is.
        const uintptr_t address = reinterpret_cast<uintptr_t>(key);
        mix(&address, sizeof(address));
    }
    // Clearing the top bit keeps the result from 0 to 2147483647. That makes hash % capacity a
    // valid index and leaves -1 free to mark a removed slot in _hashes.
    return static_cast<int32_t>(h & 0x7fffffffu);
}

bool XentraKeysEqual(XentraObject* a, XentraObject* b)
{
    if (a == b)
        return true;
    // The classes must match exactly, so a boxed int32 5 and a boxed int64 5 are different keys.
    if (!a || !b || a->GetClass() != b->GetClass())
        return false;
    if (IsString(a))
    {
        const XentraString* x = static_cast<const XentraString*>(a);
        const XentraString* y = static_cast<const XentraString*>(b);
        return x->GetLength() == y->GetLength() &&
               std::memcmp(x->GetChars(), y->GetChars(), static_cast<size_t>(x->GetLength()) * sizeof(char16_t)) == 0;
    }
    // Value types are compared bit by bit, as they are hashed, so 0.0 and -0.0 count as different
    // keys.
    if (a->GetClass()->IsValueType())
        return std::memcmp(xentra_object_unbox(a), xentra_object_unbox(b), static_cast<size_t>(xentra_class_value_size(a->GetClass()))) == 0;
    return false;
}

// ---- Hashtable -----------------------------------------------------------------------

XentraHashtable* XentraHashtable::New(int32_t capacity)
{
    // With a capacity of zero or less the arrays stay null. Lookups treat that as an empty table,
    // and the first Insert allocates three slots.
    XentraHashtable* t = xentra_new<XentraHashtable>();
    if (!t)
        xentra_raise_out_of_memory();
    if (capacity > 0)
        t->Resize(PrimeAtLeast(capacity));
    return t;
}

// Rebuilds the table with the given number of buckets and slots, which must be above zero and no
// less than _count. Entries keep their slot index; only the chains are made anew. Links between
// freed slots are not carried over, so Insert comes here only when the free list is empty.
void XentraHashtable::Resize(int32_t capacity)
{
    // All five arrays are allocated before any field changes, so an out-of-memory exception leaves
    // the old table intact.
    XentraArray* buckets = NewArray(CollectionsCore().int32, capacity);
    XentraArray* hashes = NewArray(CollectionsCore().int32, capacity);
    XentraArray* next = NewArray(CollectionsCore().int32, capacity);
    XentraArray* keys = NewArray(CollectionsCore().object, capacity);
    XentraArray* values = NewArray(CollectionsCore().object, capacity);
    if (_count > 0)
    {
        std::memcpy(Ints(hashes), Ints(_hashes), static_cast<size_t>(_count) * sizeof(int32_t));
        std::memcpy(Objects(keys), Objects(_keys), static_cast<size_t>(_count) * sizeof(XentraObject*));
        std::memcpy(Objects(values), Objects(_values), static_cast<size_t>(_count) * sizeof(XentraObject*));
    }
    for (int32_t i = 0; i < _count; ++i)
    {
        if (Ints(hashes)[i] < 0)
            continue;
        // Buckets hold slot index plus one, so a zeroed bucket is empty, while _next holds plain
        // indexes and ends at -1. With capacity 7, hashes 10 and 17 in slots 0 and 1 both fall in
        // bucket 3: slot 0 gets next -1 and the bucket becomes 1, then slot 1 gets next 0 and the
        // bucket becomes 2. A walk visits slot 1, then slot 0.
        const int32_t b = Ints(hashes)[i] % capacity;
        Ints(next)[i] = Ints(buckets)[b] - 1;
        Ints(buckets)[b] = i + 1;
    }
    _buckets = buckets;
    _hashes = hashes;
    _next = next;
    _keys = keys;
    _values = values;
}

// Returns the slot that holds the key, or -1 when it is absent. A null key raises, even on an
// empty table.
int32_t XentraHashtable::FindEntry(XentraObject* key)
{
    if (!key)
        xentra_raise_exception(xentra_get_exception_argument_null("key"));
    if (!_buckets)
        return -1;
    const int32_t hash = XentraKeyHash(key);
    const int32_t capacity = static_cast<int32_t>(_buckets->GetLength());
    // The stored hash is compared first, so the costlier key comparison runs only for likely
    // matches.
    for (int32_t i = Ints(_buckets)[hash % capacity] - 1; i >= 0; i = Ints(_next)[i])
        if (Ints(_hashes)[i] == hash && XentraKeysEqual(Objects(_keys)[i], key))
            return i;
    return -1;
}

// Shared by Add and set_Item: with add true an existing key raises and the table is unchanged,
// otherwise its value is replaced. FindEntry also rejects a null key before anything is modified.
void XentraHashtable::Insert(XentraObject* key, XentraObject* value, bool add)
{
    const int32_t found = FindEntry(key);
    if (found >= 0)
    {
        if (add)
            xentra_raise_exception(xentra_get_exception_argument("An item with the same key has already been added.", nullptr));
        // The key object already stored is kept; only the value changes.
        Objects(_values)[found] = value;
        ++_version;
        return;
    }
    int32_t index;
    if (_freeCount > 0)
    {
        // Freed slots are reused before the table grows. The next free index must be read now,
        // because linking the slot into a bucket overwrites _next.
        index = _freeList;
        _freeList = Ints(_next)[index];
        --_freeCount;
    }
    else
    {
        // _count is the number of slots handed out, freed ones included, so live entries number
        // _count - _freeCount. A full table of 3 asks for 6 and gets 7; a full 7 asks for 14 and
        // gets 17.
        if (!_buckets || _count == static_cast<int32_t>(_buckets->GetLength()))
            Resize(PrimeAtLeast(_buckets ? 2 * _count : 3));
        index = _count++;
    }
    const int32_t hash = XentraKeyHash(key);
    // Worked out after any Resize, since the bucket depends on the new length. The entry then goes
    // in at the head of its chain.
    const int32_t b = hash % static_cast<int32_t>(_buckets->GetLength());
    Ints(_hashes)[index] = hash;
    Ints(_next)[index] = Ints(_buckets)[b] - 1;
    Objects(_keys)[index] = key;
    Objects(_values)[index] = value;
    Ints(_buckets)[b] = index + 1;
    ++_version;
}

XentraObject* XentraHashtable::get_Item(XentraObject* key)
{
    // A missing key gives null, the same as a stored null value; ContainsKey or TryGetValue tells
    // them apart.
    const int32_t i = FindEntry(key);
    return i >= 0 ? Objects(_values)[i] : nullptr;
}

void XentraHashtable::set_Item(XentraObject* key, XentraObject* value) { Insert(key, value, false); }

void XentraHashtable::Add(XentraObject* key, XentraObject* value) { Insert(key, value, true); }

bool XentraHashtable::ContainsKey(XentraObject* key) { return FindEntry(key) >= 0; }

// Writes null to the output when the key is missing, so the return value is what shows whether it
// was found.
bool XentraHashtable::TryGetValue(XentraObject* key, XentraObject** value)
{
    const int32_t i = FindEntry(key);
    *value = i >= 0 ? Objects(_values)[i] : nullptr;
    return i >= 0;
}

// Returns false when the key is absent. It walks the chain itself instead of calling FindEntry
// because unlinking needs the slot before the match.
bool XentraHashtable::Remove(XentraObject* key)
{
    if (!key)
        xentra_raise_exception(xentra_get_exception_argument_null("key"));
    if (!_buckets)
        return false;
    const int32_t hash = XentraKeyHash(key);
    const int32_t b = hash % static_cast<int32_t>(_buckets->GetLength());
    int32_t previous = -1;
    for (int32_t i = Ints(_buckets)[b] - 1; i >= 0; previous = i, i = Ints(_next)[i])
    {
        if (Ints(_hashes)[i] != hash || !XentraKeysEqual(Objects(_keys)[i], key))
            continue;
        // A chain's first entry is unlinked through the bucket, which needs the plus one; a later
        // one through its predecessor's plain index. If bucket 3 leads to slot 1 and then slot 0,
        // removing slot 1 sets the bucket to 1, and removing slot 0 sets slot 1's next to -1.
        if (previous < 0)
            Ints(_buckets)[b] = Ints(_next)[i] + 1;
        else
            Ints(_next)[previous] = Ints(_next)[i];
        // The negative hash makes IsEntry reject the slot. _next can now serve as the free-list
        // link, as the slot has already left its chain.
        Ints(_hashes)[i] = -1;
        Ints(_next)[i] = _freeList;
        // Drops the table's references, so it does not keep the removed key and value alive.
        Objects(_keys)[i] = nullptr;
        Objects(_values)[i] = nullptr;
        _freeList = i;
        ++_freeCount;
        ++_version;
        return true;
    }
    return false;
}

void XentraHashtable::Clear()
{
    // Also covers a table whose arrays were never allocated. If every entry was removed one by
    // one, _count is still above zero and the full reset runs.
    if (_count == 0)
        return;
    // Capacity is kept. Old values in _hashes and _next do no harm: no bucket leads to them, and
    // IsEntry stops at _count.
    std::memset(Ints(_buckets), 0, _buckets->GetLength() * sizeof(int32_t));
    std::memset(Objects(_keys), 0, static_cast<size_t>(_count) * sizeof(XentraObject*));
    std::memset(Objects(_values), 0, static_cast<size_t>(_count) * sizeof(XentraObject*));
    _count = 0;
    _freeList = -1;
    _freeCount = 0;
    ++_version;
}

// The range test comes first, so _hashes is not read while it is still null. Walking by index from
// 0 to _count - 1 must expect gaps where entries were removed.
bool XentraHashtable::IsEntry(int32_t index) const { return index >= 0 && index < _count && Ints(_hashes)[index] >= 0; }

XentraObject* XentraHashtable::KeyAt(int32_t index) const { return IsEntry(index) ? Objects(_keys)[index] : nullptr; }

XentraObject* XentraHashtable::ValueAt(int32_t index) const { return IsEntry(index) ? Objects(_values)[index] : nullptr; }

// ---- Queue ---------------------------------------------------------------------------

XentraQueue* XentraQueue::New(int32_t capacity)
{
    XentraQueue* q = xentra_new<XentraQueue>();
    if (!q)
        xentra_raise_out_of_memory();
    // Otherwise the array stays null and the first Enqueue creates one of four slots.
    if (capacity > 0)
        q->_array = NewArray(CollectionsCore().object, capacity);
    return q;
}

// The array is a ring: items start at _head and run for _size slots, wrapping at the end, and
// _tail is the next slot to write. _head equals _tail both when empty and when full, so fullness
// is judged by _size.
void XentraQueue::Enqueue(XentraObject* item)
{
    const int32_t capacity = _array ? static_cast<int32_t>(_array->GetLength()) : 0;
    if (_size == capacity)
    {
        const int32_t grown = capacity < 4 ? 4 : capacity * 2;
        XentraArray* a = NewArray(CollectionsCore().object, grown);
        // Copies in queue order, which undoes the wrap. With capacity 4 and _head 2, slots 2, 3,
        // 0, 1 move to 0, 1, 2, 3, and _tail becomes 4 in an array of 8. When there was no array,
        // _size is 0 and the loop never divides by the zero capacity.
        for (int32_t i = 0; i < _size; ++i)
            Objects(a)[i] = Objects(_array)[(_head + i) % capacity];
        _array = a;
        _head = 0;
        _tail = _size;
    }
    const int32_t length = static_cast<int32_t>(_array->GetLength());
    Objects(_array)[_tail] = item;
    _tail = (_tail + 1) % length;
    ++_size;
    ++_version;
}

XentraObject* XentraQueue::Dequeue()
{
    // Passing this check also means _array exists, since items only get in through Enqueue.
    if (_size == 0)
        RaiseCollectionError(CollectionsCore().invalidOperationException, "Queue empty.");
    XentraObject* item = Objects(_array)[_head];
    // Clears the slot so the queue no longer holds a reference to the item it hands out.
    Objects(_array)[_head] = nullptr;
    _head = (_head + 1) % static_cast<int32_t>(_array->GetLength());
    --_size;
    ++_version;
    return item;
}

// Leaves the item in place and _version unchanged.
XentraObject* XentraQueue::Peek()
{
    if (_size == 0)
        RaiseCollectionError(CollectionsCore().invalidOperationException, "Queue empty.");
    return Objects(_array)[_head];
}

void XentraQueue::Clear()
{
    // Drops every item reference but keeps the array for reuse. _version goes up even if the queue
    // was already empty, unlike in the table's Clear.
    if (_array)
        std::memset(Objects(_array), 0, _array->GetLength() * sizeof(XentraObject*));
    _head = _tail = _size = 0;
    ++_version;
}

// ---- registration --------------------------------------------------------------------

void XentraRegisterCorlibCollections(XentraImage* image, const XentraCoreClasses& core)
{
    const uint32_t pub = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    // Looked up by name in the image, so the interface has to be there before this function runs.
    XentraClass* icollection = xentra_class_from_name(image, "System.Collections", "ICollection");
    // The strings are the names given to the runtime and are separate from the C++ identifiers, so
    // renaming a member here does not rename it there. TryGetValue, IsEntry, KeyAt and ValueAt are
    // not passed to the builder.
    XentraClassBuilder<XentraHashtable, XentraObject>(image, "System.Collections", "Hashtable", pub)
        .Implements(icollection)
        .Field("_buckets", &XentraHashtable::_buckets, kXentraFieldPrivate)
        .Field("_hashes", &XentraHashtable::_hashes, kXentraFieldPrivate)
        .Field("_next", &XentraHashtable::_next, kXentraFieldPrivate)
        .Field("_keys", &XentraHashtable::_keys, kXentraFieldPrivate)
        .Field("_values", &XentraHashtable::_values, kXentraFieldPrivate)
        .Field("_count", &XentraHashtable::_count, kXentraFieldPrivate)
        .Field("_freeList", &XentraHashtable::_freeList, kXentraFieldPrivate)
        .Field("_freeCount", &XentraHashtable::_freeCount, kXentraFieldPrivate)
        .Field("_version", &XentraHashtable::_version, kXentraFieldPrivate)
        .Constructor(&XentraHashtable::Construct)
        .Method("get_Count", &XentraHashtable::get_Count)
        .Method("get_Item", &XentraHashtable::get_Item)
        .Method("set_Item", &XentraHashtable::set_Item)
        .Method("Add", &XentraHashtable::Add)
        .Method("ContainsKey", &XentraHashtable::ContainsKey)
        .Method("Remove", &XentraHashtable::Remove)
        .Method("Clear", &XentraHashtable::Clear);
    XentraClassBuilder<XentraQueue, XentraObject>(image, "System.Collections", "Queue", pub)
        .Implements(icollection)
        .Field("_array", &XentraQueue::_array, kXentraFieldPrivate)
        .Field("_head", &XentraQueue::_head, kXentraFieldPrivate)
        .Field("_tail", &XentraQueue::_tail, kXentraFieldPrivate)
        .Field("_size", &XentraQueue::_size, kXentraFieldPrivate)
        .Field("_version", &XentraQueue::_version, kXentraFieldPrivate)
        .Constructor(&XentraQueue::Construct)
        .Method("get_Count", &XentraQueue::get_Count)
        .Method("Enqueue", &XentraQueue::Enqueue)
        .Method("Dequeue", &XentraQueue::Dequeue)
        .Method("Peek", &XentraQueue::Peek)
        .Method("Clear", &XentraQueue::Clear);
    (void)core;
}
