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
    // The room starts uninitialised and is copied, never moved, when the
    // list leaves it: plain elements only (pointers).
    static_assert(std::is_trivially_copyable<T>::value && std::is_trivially_destructible<T>::value, "LocalList holds plain elements");

public:
    LocalList() : m_List(m_Room, N, kMemTempAlloc)
    {
        // Shrinking keeps the wrapped room; the list starts empty in it.
        m_List.resize_initialized(0);
    }
    LocalList(const LocalList&) = delete;
    LocalList& operator=(const LocalList&) = delete;

    dynamic_array<T>& Get() { return m_List; }
    operator dynamic_array<T>&() { return m_List; }

private:
    T m_Room[N];
    dynamic_array<T> m_List;
};
