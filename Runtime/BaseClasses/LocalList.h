#pragma once
// A short working list of the object model (a game object's components, the
// classes of one AddComponent request, the objects of a small hierarchy)
// that starts in room on the caller's stack and moves to temporary memory
// only when it outgrows that room. Creation and destruction each make a few
// such lists; most never leave the stack.

#include <cstddef>
#include <type_traits>

#include "Runtime/Containers/DynamicArray.h"

template<class T, size_t N>
class LocalList
{
    // The room is a plain array that the list borrows: plain elements only
    // (pointers).
    static_assert(std::is_trivially_copyable<T>::value && std::is_trivially_destructible<T>::value, "LocalList holds plain elements");

public:
    LocalList() : m_List(kMemTempAlloc) { m_List.use_borrowed_buffer(m_Room, N); }
    LocalList(const LocalList&) = delete;
    LocalList& operator=(const LocalList&) = delete;

    dynamic_array<T>& Get() { return m_List; }
    operator dynamic_array<T>&() { return m_List; }

private:
    T m_Room[N];
    dynamic_array<T> m_List;
};
