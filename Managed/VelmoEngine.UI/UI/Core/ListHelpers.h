#pragma once
// What the library does with managed lists beyond XentraListRef: find,
// remove (keeping order), insert at the front and empty them. Every change
// moves the list's version, as the class library's list does.

#include <cstdint>

#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace UI
{
template<class T>
int32_t ListIndexOf(XentraListRef<T*> list, T* item)
{
    for (int32_t i = 0; i < list.Count(); ++i)
        if (list.At(i) == item)
            return i;
    return -1;
}

template<class T>
void ListRemoveAt(XentraListRef<T*> list, int32_t index)
{
    XentraList* raw = list.Get();
    for (int32_t i = index; i + 1 < raw->size; ++i)
        list.At(i) = list.At(i + 1);
    list.At(raw->size - 1) = nullptr;
    --raw->size;
    ++raw->version;
}

// False when the item was not in the list.
template<class T>
bool ListRemove(XentraListRef<T*> list, T* item)
{
    const int32_t at = ListIndexOf(list, item);
    if (at < 0)
        return false;
    ListRemoveAt(list, at);
    return true;
}

template<class T>
void ListInsertFirst(XentraListRef<T*> list, T* item)
{
    if (!list.Add(item))
        xentra_raise_out_of_memory();
    for (int32_t i = list.Count() - 1; i > 0; --i)
        list.At(i) = list.At(i - 1);
    list.At(0) = item;
}

// Empties a list of references, dropping what it held.
inline void ListClearReferences(XentraList* list)
{
    XentraObject** items = static_cast<XentraObject**>(list->items->GetElements());
    for (int32_t i = 0; i < list->size; ++i)
        items[i] = nullptr;
    list->size = 0;
    ++list->version;
}

// The error of a coroutine's Reset.
[[noreturn]] inline void RaiseResetNotSupported()
{
    xentra_raise_exception(xentra_exception_from_name_msg(xentra_get_corlib(), "System", "NotSupportedException", ""));
}
} // namespace UI
} // namespace VelmoEngine
