#pragma once
// What the game's code does with managed lists beyond XentraListRef: make
// one, find, insert and remove elements, empty it. Every change moves the
// list's version, as the class library's list does. Also the checked
// making of managed arrays and objects.

#include <cstdint>
#include <cstring>

#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
// A new empty list of the element type (a registered class or value type);
// raises System.OutOfMemoryException when it cannot be made.
template<class T>
XentraListRef<T> NewList(int32_t capacity = 0)
{
    return xentra_list_new_of<T>(capacity);
}

// Position of the first element equal to value (reference identity for
// objects, bytes for values); -1 when none.
template<class T>
int32_t ListIndexOf(XentraListRef<T> list, const T& value)
{
    for (int32_t i = 0; i < list.Count(); ++i)
        if (std::memcmp(&list.At(i), &value, sizeof(T)) == 0)
            return i;
    return -1;
}

template<class T>
bool ListContains(XentraListRef<T> list, const T& value)
{
    return ListIndexOf(list, value) >= 0;
}

// Appends; raises System.NullReferenceException for a null list.
template<class T>
void ListAdd(XentraListRef<T> list, const T& value)
{
    if (!list)
        xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().nullReferenceException, ""));
    if (!list.Add(value))
        xentra_raise_out_of_memory();
}

// Removes the element at index (System.ArgumentOutOfRangeException outside
// the list), moving the later ones down.
template<class T>
void ListRemoveAt(XentraListRef<T> list, int32_t index)
{
    (void)list.At(index);
    XentraList* raw = list.Get();
    T* items = static_cast<T*>(raw->items->GetElements());
    std::memmove(static_cast<void*>(items + index), items + index + 1, sizeof(T) * static_cast<size_t>(raw->size - index - 1));
    --raw->size;
    std::memset(static_cast<void*>(items + raw->size), 0, sizeof(T));
    ++raw->version;
}

// Removes the first element equal to value; false when there was none.
template<class T>
bool ListRemove(XentraListRef<T> list, const T& value)
{
    const int32_t at = ListIndexOf(list, value);
    if (at < 0)
        return false;
    ListRemoveAt(list, at);
    return true;
}

template<class T>
void ListClear(XentraListRef<T> list)
{
    XentraList* raw = list.Get();
    if (!raw)
        return;
    if (raw->size > 0)
        std::memset(raw->items->GetElements(), 0, sizeof(T) * static_cast<size_t>(raw->size));
    raw->size = 0;
    ++raw->version;
}

// The last element, taken out (a stack's pop); the list must not be empty.
template<class T>
T ListPopLast(XentraListRef<T> list)
{
    T value = list.At(list.Count() - 1);
    ListRemoveAt(list, list.Count() - 1);
    return value;
}

// Inserts value at index (0..Count), moving the later ones up;
// System.ArgumentOutOfRangeException outside that range.
template<class T>
void ListInsert(XentraListRef<T> list, int32_t index, const T& value)
{
    if (!list)
        xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().nullReferenceException, ""));
    if (index < 0 || index > list.Count())
        xentra_raise_exception(
            xentra_exception_from_class_msg(xentra_core_classes().argumentOutOfRangeException, "Index must be within the bounds of the List."));
    ListAdd(list, value);
    XentraList* raw = list.Get();
    T* items = static_cast<T*>(raw->items->GetElements());
    std::memmove(static_cast<void*>(items + index + 1), items + index, sizeof(T) * static_cast<size_t>(raw->size - 1 - index));
    std::memcpy(static_cast<void*>(items + index), &value, sizeof(T));
}

// A new zeroed array of the element type; raises System.OutOfMemoryException
// when it cannot be made.
template<class T>
XentraArrayRef<T> NewArray(int32_t length)
{
    XentraClass* element = XentraClassOf<T>::Get();
    XentraArray* array = element ? xentra_array_new(element, length < 0 ? 0 : length) : nullptr;
    if (!array)
        xentra_raise_out_of_memory();
    return XentraArrayRef<T>{array};
}

// A new object of the registered class (its fields zeroed, no constructor
// run); raises System.OutOfMemoryException when it cannot be made.
template<class T>
T* NewObject()
{
    T* object = xentra_new<T>();
    if (!object)
        xentra_raise_out_of_memory();
    return object;
}
} // namespace Game
