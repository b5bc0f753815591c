// Objects, strings, arrays, boxing, lists and delegates.

#include "Platform/Xentra/XentraObject.h"

#include <cstdlib>
#include <cstring>

#include "Platform/Xentra/XentraAscii.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraCollector.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Containers/UTF8.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#endif

struct XentraStringAccess
{
    static void SetLength(XentraString* s, int32_t n) { s->m_Length = n; }
    static_assert(offsetof(XentraString, m_Length) == 16, "string length at 16");
    static_assert(offsetof(XentraString, m_Chars) == 20, "string text at 20");
};

struct XentraArrayAccess
{
    static void SetLength(XentraArray* a, uintptr_t n) { a->m_Length = n; }
    static_assert(offsetof(XentraArray, m_Bounds) == 16, "array bounds at 16");
    static_assert(offsetof(XentraArray, m_Length) == 24, "array length at 24");
    static_assert(sizeof(XentraArray) == XentraArray::kElementsOffset, "array elements from 32");
};

static_assert(offsetof(XentraList, items) == 16, "list items at 16");
static_assert(offsetof(XentraList, size) == 24, "list count at 24");
static_assert(offsetof(XentraList, version) == 28, "list version at 28");
static_assert(sizeof(XentraObjectShell) == 16, "boxed value at 16");
static_assert(offsetof(XentraException, message) == 16, "exception message first");
static_assert(offsetof(XentraReflectionType, klass) == 16, "type object's class first");

namespace
{
constexpr size_t kStringHeader = 20;
// Text of up to this many bytes is widened into its string before it is
// known to be ASCII.
constexpr uint32_t kShortAsciiBytes = 512;
constexpr size_t kMaxObjectSize = size_t(1) << 31;
constexpr size_t kArrayHeader = XentraArray::kElementsOffset;

__attribute__((noinline, cold)) XentraObject* ReportOutOfManagedMemory(XentraClass* k, size_t size)
{
    ErrorString(FormatString("Out of managed memory allocating %zu bytes for %s", size, k->GetFullName().c_str()).c_str());
    return nullptr;
}

// Every managed allocation of an object, string or array: memory, the
// class's constructor, the class pointer and the finalizer. Inlined, so
// that the error reports stay out of the allocation's path.
inline XentraObject* AllocateInstance(XentraClass* k, const XentraClass::Allocation& a, uint16_t freeList, size_t size)
{
    const bool scanned = (a.flags & XentraClass::kAllocationScanned) != 0;
    void* memory = XentraCollectorAllocateObject(freeList, size, scanned);
    if (__builtin_expect(!memory, 0))
        return ReportOutOfManagedMemory(k, size);
    // The constructor writes the first word (the vtable pointer), the class
    // pointer comes next; the collector has cleared the rest.
    a.construct(memory);
    XentraObject* o = static_cast<XentraObject*>(memory);
    XentraObjectAccess::SetClass(o, k);
    if (a.flags & XentraClass::kAllocationFinalized)
        XentraCollectorRegisterFinalizer(o);
    return o;
}

// The same for sizes other than the class's instance size.
inline XentraObject* AllocateInstance(XentraClass* k, size_t size)
{
    const XentraClass::Allocation& a = k->GetAllocation();
    return AllocateInstance(k, a, XentraCollectorFreeList(size, (a.flags & XentraClass::kAllocationScanned) != 0), size);
}
} // namespace

XentraException* XentraManagedException::Take()
{
    XentraException* e = static_cast<XentraException*>(xentra_gchandle_get_target(m_Handle));
    if (m_Owned)
        xentra_gchandle_free(m_Handle);
    m_Handle = kXentraNoHandle;
    return e;
}

// ---- objects -------------------------------------------------------------------

namespace
{
__attribute__((noinline, cold)) XentraObject* RefuseObjectNew(XentraClass* klass)
{
    if (!klass)
        ErrorString("Cannot create an object of a null class");
    else
        ErrorString(FormatString("Cannot create an object of class %s with this call", klass->GetFullName().c_str()).c_str());
    return nullptr;
}
} // namespace

XentraObject* xentra_object_new(XentraClass* klass)
{
    if (__builtin_expect(!klass || (klass->GetAllocation().flags & XentraClass::kAllocationRefused), 0))
        return RefuseObjectNew(klass);
    const XentraClass::Allocation& a = klass->GetAllocation();
    return AllocateInstance(klass, a, a.freeList, a.size);
}

XentraClass* xentra_object_get_class(const XentraObject* object) { return object ? object->GetClass() : nullptr; }

XentraObject* xentra_object_isinst(XentraObject* object, const XentraClass* klass)
{
    if (!object || !klass)
        return nullptr;
    // Most tests ask for the object's own class: that answer needs no table.
    const XentraClass* own = object->GetClass();
    return own == klass || own->IsSubclassOf(klass) ? object : nullptr;
}

namespace
{
// Overloads share a name and often a parameter count: an override matches
// only with the same parameter types.
bool SameParameters(const XentraMethod* a, const XentraMethod* b)
{
    const int count = a->GetParameterCount();
    if (count != b->GetParameterCount())
        return false;
    for (int i = 0; i < count; ++i)
    {
        const XentraType* ta = a->GetParameterType(i);
        const XentraType* tb = b->GetParameterType(i);
        // A parameter registered without its type matches any.
        if (ta && tb && (ta->klass != tb->klass || ta->code != tb->code || ta->byRef != tb->byRef))
            return false;
    }
    return true;
}
}

const XentraMethod* xentra_object_get_virtual_method(const XentraObject* object, const XentraMethod* method)
{
    if (!object || !method)
        return method;
    XentraClass* declaring = method->GetClass();
    bool fromInterface = declaring && declaring->IsInterface();
    if (!fromInterface && !method->IsVirtual())
        return method;
    // An explicit implementation is named "Namespace.Interface.Method".
    core::string explicitName(kMemTempAlloc);
    if (fromInterface)
    {
        explicitName = declaring->GetFullName();
        explicitName.append(".");
        explicitName.append(method->GetName());
    }
    for (const XentraClass* k = object->GetClass(); k; k = k->GetParent())
    {
        if (k == declaring)
            return method;
        for (XentraMethod* m : k->GetMethods())
        {
            if (m->IsStatic() || !SameParameters(m, method))
                continue;
            if (std::strcmp(m->GetName(), method->GetName()) == 0 && (fromInterface || m->IsVirtual()))
                return m;
            if (fromInterface && explicitName == m->GetName())
                return m;
        }
    }
    return nullptr;
}

XentraObject* xentra_value_box(XentraClass* klass, const void* value)
{
    if (!klass || !value)
        return nullptr;
    if (!klass->IsValueType())
        return *static_cast<XentraObject* const*>(value);
    int32_t valueSize = xentra_class_value_size(klass);
    XentraObject* o = AllocateInstance(klass, 16 + static_cast<size_t>(valueSize));
    if (o)
        std::memcpy(reinterpret_cast<char*>(o) + 16, value, static_cast<size_t>(valueSize));
    return o;
}

void* xentra_object_unbox(XentraObject* object) { return object ? reinterpret_cast<char*>(object) + 16 : nullptr; }

// ---- strings -------------------------------------------------------------------

XentraString* xentra_string_new_size(int32_t length)
{
    const XentraCoreClasses& core = xentra_core_classes();
    if (length < 0 || static_cast<size_t>(length) > (kMaxObjectSize - kStringHeader) / 2 - 1)
    {
        ErrorString(FormatString("Invalid managed string length %d", length).c_str());
        return nullptr;
    }
    size_t bytes = kStringHeader + (static_cast<size_t>(length) + 1) * sizeof(char16_t);
    XentraString* s = static_cast<XentraString*>(AllocateInstance(core.string, bytes));
    if (s)
        XentraStringAccess::SetLength(s, length);
    return s;
}

XentraString* xentra_string_new_utf16(const char16_t* text, int32_t length)
{
    if (!text && length > 0)
    {
        ErrorString("A managed string cannot be made of null text");
        return nullptr;
    }
    XentraString* s = xentra_string_new_size(length);
    if (s && length > 0)
        std::memcpy(s->GetChars(), text, static_cast<size_t>(length) * sizeof(char16_t));
    return s;
}

XentraString* xentra_string_new_len(const char* utf8, uint32_t byteCount)
{
    if (!utf8 && byteCount)
        return nullptr;
    const uint8_t* src = reinterpret_cast<const uint8_t*>(utf8);
    const uint8_t* end = src + byteCount;
    // Names and most engine text are ASCII: one unit a byte, widened as is;
    // a short text straight into its string (which the collector takes back
    // if a byte was not ASCII), a long one after a scan.
    if (byteCount > 0 && byteCount <= kShortAsciiBytes && *src < 0x80)
    {
        XentraString* s = xentra_string_new_size(static_cast<int32_t>(byteCount));
        if (!s || XentraWidenAscii(src, static_cast<int32_t>(byteCount), s->GetChars()))
            return s;
    }
    const uint8_t* ascii = src;
    while (ascii < end && *ascii < 0x80)
        ++ascii;
    if (ascii == end)
    {
        if (byteCount > 0x7ffffffe)
            return xentra_string_new_size(-1);
        XentraString* s = xentra_string_new_size(static_cast<int32_t>(byteCount));
        if (!s)
            return nullptr;
        XentraWidenAscii(src, static_cast<int32_t>(byteCount), s->GetChars());
        return s;
    }
    // Otherwise count the UTF-16 units first: code points above U+FFFF take
    // two.
    size_t units = 0;
    while (src < end)
    {
        uint32_t ch;
        uint32_t* target = &ch;
        ConversionResult r = ConvertUtf8ToUtf32(&src, end, &target, &ch + 1);
        if (r != kConversionOk && r != kConversionTargetExhausted)
        {
            ErrorString("Invalid UTF-8 sequence in text for a managed string");
            return nullptr;
        }
        units += ch > 0xFFFF ? 2 : 1;
    }
    if (units > 0x7ffffffe)
        return xentra_string_new_size(-1);
    XentraString* s = xentra_string_new_size(static_cast<int32_t>(units));
    if (!s)
        return nullptr;
    char16_t* out = s->GetChars();
    src = reinterpret_cast<const uint8_t*>(utf8);
    while (src < end)
    {
        uint32_t ch;
        uint32_t* target = &ch;
        ConvertUtf8ToUtf32(&src, end, &target, &ch + 1);
        if (ch > 0xFFFF)
        {
            ch -= 0x10000;
            *out++ = static_cast<char16_t>(0xD800 + (ch >> 10));
            *out++ = static_cast<char16_t>(0xDC00 + (ch & 0x3FF));
        }
        else
            *out++ = static_cast<char16_t>(ch);
    }
    return s;
}

XentraString* xentra_string_new(const char* utf8)
{
    if (!utf8)
        return nullptr;
    size_t n = std::strlen(utf8);
    if (n > 0xffffffffu)
        return xentra_string_new_size(-1);
    return xentra_string_new_len(utf8, static_cast<uint32_t>(n));
}

core::string xentra_string_to_utf8(const XentraString* string)
{
    core::string out(kMemString);
    if (!string || string->GetLength() <= 0)
        return out;
    int32_t n = string->GetLength();
    // A short string converts on the stack: the result is the only copy.
    if (n <= 128)
    {
        char shortBuffer[4 * 128];
        out.assign(shortBuffer, static_cast<size_t>(xentra_utf16_to_utf8_replacing(string->GetChars(), n, shortBuffer)));
        return out;
    }
    char* buffer = static_cast<char*>(VELMO_MALLOC(kMemTempAlloc, static_cast<size_t>(n) * 4));
    if (!buffer)
    {
        ErrorString("Out of memory while converting a managed string to UTF-8");
        return out;
    }
    // Lone surrogate halves become U+FFFD, so the text is always valid UTF-8.
    int count = xentra_utf16_to_utf8_replacing(string->GetChars(), n, buffer);
    out.assign(buffer, static_cast<size_t>(count));
    VELMO_FREE(kMemTempAlloc, buffer);
    return out;
}

namespace
{
namespace xentra_object_local
{
inline bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
} // namespace xentra_object_local
} // namespace

int xentra_utf16_to_utf8_replacing(const char16_t* units, int32_t count, char* target)
{
    // An ASCII lead (names, keys, most saved text) is its own encoding and
    // is copied unit by unit; the rest goes through the encoder.
    int32_t ascii = 0;
    while (ascii < count && units[ascii] < 0x80)
    {
        target[ascii] = static_cast<char>(units[ascii]);
        ++ascii;
    }
    if (ascii == count)
        return count;
    units += ascii;
    count -= ascii;
    // Runs without lone surrogates go through the shared encoder as they
    // stand; each lone surrogate between them is written as U+FFFD.
    int written = ascii;
    int32_t runStart = 0;
    auto EncodeRun = [&](int32_t end) {
        int bytes = 0;
        Utf16ToUtf8(reinterpret_cast<const uint16_t*>(units + runStart), end - runStart, target + written, &bytes);
        written += bytes;
    };
    for (int32_t i = 0; i < count; ++i)
    {
        if (xentra_object_local::IsHighSurrogate(units[i]) && i + 1 < count && xentra_object_local::IsLowSurrogate(units[i + 1]))
        {
            ++i;
            continue;
        }
        if (!xentra_object_local::IsHighSurrogate(units[i]) && !xentra_object_local::IsLowSurrogate(units[i]))
            continue;
        EncodeRun(i);
        std::memcpy(target + written, "\xEF\xBF\xBD", 3);
        written += 3;
        runStart = i + 1;
    }
    EncodeRun(count);
    return written;
}

bool xentra_string_equal_utf8(const XentraString* string, const char* utf8)
{
    if (!string || !utf8)
        return !string && !utf8;
    return xentra_string_to_utf8(string) == utf8;
}

// ---- arrays --------------------------------------------------------------------

int32_t xentra_class_value_size(const XentraClass* klass)
{
    if (!klass)
        return 0;
    if (!klass->IsValueType())
        return static_cast<int32_t>(sizeof(void*));
    if (klass->GetEnumBaseClass())
        return klass->GetEnumBaseClass()->GetInstanceSize() - 16;
    return klass->GetInstanceSize() - 16;
}

XentraClass* xentra_array_class_get(XentraClass* elementClass, uint32_t rank)
{
    if (!elementClass)
        return nullptr;
    if (rank != 1)
    {
        ErrorString(FormatString("Arrays of rank %u are not supported (class %s)", rank, elementClass->GetFullName().c_str()).c_str());
        return nullptr;
    }
    if (elementClass == xentra_core_classes().voidClass)
        return nullptr;
    return elementClass->GetArrayClass();
}

namespace
{
XentraArray* NewArrayOfClass(XentraClass* elementClass, XentraClass* arrayClass, intptr_t length)
{
    size_t elementSize = static_cast<size_t>(arrayClass->GetArrayElementSize());
    // The length is read as 32 bits, also for elements of no size.
    if (length < 0 || length > INT32_MAX ||
        (elementSize && static_cast<size_t>(length) > (kMaxObjectSize - kArrayHeader) / elementSize))
    {
        ErrorString(FormatString("Invalid managed array length %lld for %s", static_cast<long long>(length),
                                 elementClass->GetFullName().c_str()).c_str());
        return nullptr;
    }
    size_t bytes = kArrayHeader + static_cast<size_t>(length) * elementSize;
    XentraArray* a = static_cast<XentraArray*>(AllocateInstance(arrayClass, bytes));
    if (a)
        XentraArrayAccess::SetLength(a, static_cast<uintptr_t>(length));
    return a;
}
} // namespace

XentraArray* xentra_array_new(XentraClass* elementClass, intptr_t length)
{
    XentraClass* arrayClass = xentra_array_class_get(elementClass, 1);
    return arrayClass ? NewArrayOfClass(elementClass, arrayClass, length) : nullptr;
}

// ---- lists ---------------------------------------------------------------------

XentraClass* xentra_list_class_get(XentraClass* elementClass)
{
    XentraClass* definition = xentra_core_classes().listDefinition;
    return definition && elementClass ? elementClass->GetListClass(definition) : nullptr;
}

XentraClass* xentra_list_get_element_class(const XentraList* list)
{
    if (!list || !list->GetClass()->IsGenericInstance())
        return nullptr;
    return list->GetClass()->GetGenericArguments()[0];
}

XentraClass* xentra_class_get_list_element_class(const XentraClass* klass)
{
    const XentraClass* definition = xentra_core_classes().listDefinition;
    for (const XentraClass* k = klass; k; k = k->GetParent())
        if (definition && k->GetGenericDefinition() == definition)
            return k->GetGenericArguments().empty() ? nullptr : k->GetGenericArguments()[0];
    return nullptr;
}

namespace
{
bool IsListClass(const XentraClass* listClass)
{
    return listClass && listClass->GetGenericDefinition() == xentra_core_classes().listDefinition;
}

// Whether a class's instance may begin or sit inside a shared block:
// scanned, made by the plain allocator (arrays by their own call), and
// (inside a block) never finalized, since the collector finalizes a block
// by its start.
bool MaySharePlace(const XentraClass* k, bool inside)
{
    const uint8_t flags = k->GetAllocation().flags;
    if (((flags & XentraClass::kAllocationRefused) && k->GetRank() == 0) || !(flags & XentraClass::kAllocationScanned))
        return false;
    return !inside || !(flags & XentraClass::kAllocationFinalized);
}

void PlaceInstance(XentraClass* k, void* at)
{
    k->GetAllocation().construct(at);
    XentraObjectAccess::SetClass(static_cast<XentraObject*>(at), k);
}

// A new list and its first items together, after an owner of ownerClass
// when one is given, in one block of the collector's: one allocation and
// neighbouring lines where each would take a block of its own size far from
// the others. Only when everything fits one of the thread's free lists and
// the items hold references (pointer-free items would then be scanned); else
// null with *fits false, and the caller makes them apart. The collector
// recognises interior pointers, so a reference to any of them keeps the
// block; when the list grows, its first items stay in the block unused
// (at most a free list's largest object).
XentraObject* NewWithList(XentraClass* ownerClass, XentraClass* listClass, int32_t capacity, XentraList** list, bool* fits)
{
    *fits = false;
    XentraClass* arrayClass = xentra_array_class_get(listClass->GetGenericArguments()[0], 1);
    if (!arrayClass || !MaySharePlace(listClass, ownerClass != nullptr) || !MaySharePlace(arrayClass, true) ||
        (ownerClass && !MaySharePlace(ownerClass, false)))
        return nullptr;
    const size_t ownerBytes = ownerClass ? (ownerClass->GetAllocation().size + 7u) & ~size_t(7) : 0;
    const size_t listBytes = sizeof(XentraList);
    const size_t elementSize = static_cast<size_t>(arrayClass->GetArrayElementSize());
    const size_t most = static_cast<size_t>(kXentraFreeListsPerKind - 1) * kXentraGranuleBytes - 1;
    if (ownerBytes + listBytes + kArrayHeader > most || static_cast<size_t>(capacity) > (most - ownerBytes - listBytes - kArrayHeader) / (elementSize ? elementSize : 1))
        return nullptr;
    const size_t bytes = ownerBytes + listBytes + kArrayHeader + static_cast<size_t>(capacity) * elementSize;
    *fits = true;
    char* block = static_cast<char*>(XentraCollectorAllocateObject(XentraCollectorFreeList(bytes, true), bytes, true));
    if (__builtin_expect(!block, 0))
        return ReportOutOfManagedMemory(ownerClass ? ownerClass : listClass, bytes);
    // The collector clears all but the first word, which each construction
    // below writes before anything reads it.
    if (ownerClass)
    {
        PlaceInstance(ownerClass, block);
        if (ownerClass->GetAllocation().flags & XentraClass::kAllocationFinalized)
            XentraCollectorRegisterFinalizer(reinterpret_cast<XentraObject*>(block));
    }
    XentraList* made = reinterpret_cast<XentraList*>(block + ownerBytes);
    PlaceInstance(listClass, made);
    XentraArray* items = const_cast<XentraArray*>(made->FirstItemsPlace());
    PlaceInstance(arrayClass, items);
    XentraArrayAccess::SetLength(items, static_cast<uintptr_t>(capacity));
    made->items = items;
    *list = made;
    return ownerClass ? reinterpret_cast<XentraObject*>(block) : made;
}

// The list and its items apart.
XentraList* NewListApart(XentraClass* listClass, int32_t capacity)
{
    XentraList* list = static_cast<XentraList*>(xentra_object_new(listClass));
    if (!list)
        return nullptr;
    list->items = xentra_array_new(listClass->GetGenericArguments()[0], capacity);
    return list->items ? list : nullptr;
}
} // namespace

XentraList* xentra_list_new(XentraClass* listClass, int32_t capacity)
{
    if (!IsListClass(listClass) || capacity < 0)
    {
        ErrorString("Invalid list class or capacity");
        return nullptr;
    }
    XentraList* list = nullptr;
    bool fits;
    if (NewWithList(nullptr, listClass, capacity, &list, &fits) || fits)
        return list;
    return NewListApart(listClass, capacity);
}

XentraObject* xentra_object_new_with_list(XentraClass* klass, int32_t listFieldOffset, XentraClass* listClass, int32_t capacity)
{
    if (__builtin_expect(!klass || (klass->GetAllocation().flags & XentraClass::kAllocationRefused), 0))
        return RefuseObjectNew(klass);
    if (!IsListClass(listClass) || capacity < 0 || listFieldOffset < static_cast<int32_t>(sizeof(XentraObject)) ||
        listFieldOffset % static_cast<int32_t>(sizeof(void*)) != 0 ||
        static_cast<size_t>(listFieldOffset) + sizeof(void*) > klass->GetAllocation().size)
    {
        ErrorString("Invalid list class, field or capacity");
        return nullptr;
    }
    XentraList* list = nullptr;
    bool fits;
    XentraObject* o = NewWithList(klass, listClass, capacity, &list, &fits);
    if (!o && fits)
        return nullptr;
    if (!o)
    {
        o = xentra_object_new(klass);
        list = o ? NewListApart(listClass, capacity) : nullptr;
        if (!list)
            return nullptr;
    }
    *reinterpret_cast<XentraList**>(reinterpret_cast<char*>(o) + listFieldOffset) = list;
    return o;
}

bool xentra_list_add(XentraList* list, const void* value)
{
    // The common case, room left: the items' own class gives the element's
    // size, so an add asks the list's class nothing.
    XentraArray* held = list && value && list->GetClass()->IsGenericInstance() ? list->items : nullptr;
    if (held && static_cast<uint32_t>(list->size) < held->GetLength())
    {
        const size_t elementSize = static_cast<size_t>(held->GetClass()->GetArrayElementSize());
        char* at = static_cast<char*>(held->GetElements()) + static_cast<size_t>(list->size) * elementSize;
        if (elementSize == sizeof(void*))
            std::memcpy(at, value, sizeof(void*));
        else
            std::memcpy(at, value, elementSize);
        ++list->size;
        ++list->version;
        return true;
    }
    XentraClass* element = xentra_list_get_element_class(list);
    if (!element || !value)
        return false;
    size_t elementSize = static_cast<size_t>(xentra_class_value_size(element));
    uint32_t capacity = list->items ? list->items->GetLength() : 0;
    if (static_cast<uint32_t>(list->size) >= capacity)
    {
        uint32_t grown = capacity ? capacity * 2 : 4;
        XentraArray* items = list->items ? NewArrayOfClass(element, list->items->GetClass(), grown) : xentra_array_new(element, grown);
        if (!items)
            return false;
        if (list->items && list->size)
            std::memcpy(items->GetElements(), list->items->GetElements(), static_cast<size_t>(list->size) * elementSize);
        list->items = items;
    }
    std::memcpy(static_cast<char*>(list->items->GetElements()) + static_cast<size_t>(list->size) * elementSize, value, elementSize);
    ++list->size;
    ++list->version;
    return true;
}

// ---- delegates -----------------------------------------------------------------

XentraDelegate* xentra_delegate_new(XentraClass* delegateClass, XentraObject* target, const XentraMethod* method)
{
    if (!delegateClass || !method || !delegateClass->IsSubclassOfClass(xentra_core_classes().delegate))
    {
        ErrorString("Invalid delegate class or method");
        return nullptr;
    }
    if (method->IsInstance() && !target)
    {
        ErrorString(FormatString("Delegate to instance method %s needs a target", method->GetName()).c_str());
        return nullptr;
    }
    XentraDelegate* d = static_cast<XentraDelegate*>(xentra_object_new(delegateClass));
    if (d)
    {
        d->target = method->IsInstance() ? target : nullptr;
        d->method = method;
    }
    return d;
}

namespace
{
uint32_t MemberCount(const XentraDelegate* d) { return d->invocationList ? d->invocationList->GetLength() : 1; }

XentraDelegate* Member(XentraDelegate* d, uint32_t i)
{
    if (!d->invocationList)
        return d;
    return static_cast<XentraDelegate**>(d->invocationList->GetElements())[i];
}
} // namespace

XentraDelegate* xentra_delegate_combine(XentraDelegate* a, XentraDelegate* b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    if (a->GetClass() != b->GetClass())
    {
        ErrorString("Delegates to combine must be of the same class");
        return nullptr;
    }
    uint32_t na = MemberCount(a), nb = MemberCount(b);
    XentraDelegate* d = static_cast<XentraDelegate*>(xentra_object_new(a->GetClass()));
    if (!d)
        return nullptr;
    XentraArray* list = xentra_array_new(a->GetClass(), na + nb);
    if (!list)
        return nullptr;
    XentraDelegate** out = static_cast<XentraDelegate**>(list->GetElements());
    for (uint32_t i = 0; i < na; ++i)
        out[i] = Member(a, i);
    for (uint32_t i = 0; i < nb; ++i)
        out[na + i] = Member(b, i);
    d->target = out[na + nb - 1]->target;
    d->method = out[na + nb - 1]->method;
    d->invocationList = list;
    return d;
}

XentraObject* xentra_delegate_invoke(XentraDelegate* delegate, void** args, XentraException** exception)
{
    if (exception)
        *exception = nullptr;
    if (!delegate)
        return nullptr;
    // A single delegate is its own one member.
    if (!delegate->invocationList)
        return xentra_runtime_invoke(delegate->method, delegate->target, args, exception);
    XentraObject* result = nullptr;
    uint32_t n = MemberCount(delegate);
    for (uint32_t i = 0; i < n; ++i)
    {
        XentraDelegate* m = Member(delegate, i);
        XentraException* e = nullptr;
        result = xentra_runtime_invoke(m->method, m->target, args, &e);
        if (e)
        {
            if (exception)
                *exception = e;
            return nullptr;
        }
    }
    return result;
}

// ---- reflection objects --------------------------------------------------------

XentraReflectionType* xentra_class_get_type_object(XentraClass* klass) { return klass ? klass->GetTypeObject() : nullptr; }

XentraClass* xentra_type_object_get_class(const XentraObject* typeObject)
{
    if (!typeObject || !typeObject->GetClass()->IsSubclassOfClass(xentra_core_classes().runtimeType))
        return nullptr;
    return static_cast<const XentraReflectionType*>(typeObject)->klass;
}

char* xentra_type_get_name(const XentraType* type)
{
    core::string name = type && type->klass ? type->klass->GetFullName() : core::string("<null>");
    if (type && type->byRef)
        name += "&";
    char* out = static_cast<char*>(std::malloc(name.size() + 1));
    if (out)
        std::memcpy(out, name.c_str(), name.size() + 1);
    return out;
}

void xentra_free(void* memory) { std::free(memory); }
