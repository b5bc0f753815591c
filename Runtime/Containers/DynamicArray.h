#pragma once
// Growable array booked to a memory label. It can wrap memory it does not own
// (the top bit of the capacity word); the first growth copies the elements
// into a block of its own.
// It can also start in a borrowed buffer: room for a few elements that lives
// beside the array (at the end of the object that holds it, or in the same
// stack frame) and that the array never frees. The elements are the array's
// own while they live there; it moves them to a block of its own when they
// outgrow the buffer, and returns to the buffer when emptied (clear_dealloc,
// or shrink_to_fit with few enough elements). The buffer's distance from the
// array is kept in the array's alignment gap, so the mode costs no memory;
// a moved array leaves its buffer behind.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>

#include "Runtime/Allocator/MemoryMacros.h"

template<class T, size_t Align = alignof(T)>
class dynamic_array
{
public:
    typedef T value_type;
    typedef T* iterator;
    typedef const T* const_iterator;
    typedef size_t size_type;
    static constexpr size_t kExternalBit = size_t(1) << (sizeof(size_t) * 8 - 1);

    explicit dynamic_array(MemLabelId label = kMemDynamicArray) : m_data(nullptr), m_label(label), m_room_offset(0), m_room_capacity(0), m_size(0), m_capacity(0) {}
    dynamic_array(size_t n, MemLabelId label) : dynamic_array(label) { resize_initialized(n); }
    dynamic_array(size_t n, const T& v, MemLabelId label) : dynamic_array(label) { resize_initialized(n, v); }
    dynamic_array(std::initializer_list<T> l, MemLabelId label = kMemDynamicArray) : dynamic_array(label)
    {
        reserve(l.size());
        for (const T& v : l)
            push_back(v);
    }
    // Wraps external memory of n elements; it is never freed by the array.
    dynamic_array(T* external, size_t n, MemLabelId label) : m_data(external), m_label(label), m_room_offset(0), m_room_capacity(0), m_size(n), m_capacity(n | kExternalBit) {}
    dynamic_array(const dynamic_array& o) : dynamic_array(o.m_label) { assign(o.begin(), o.end()); }
    dynamic_array(const dynamic_array& o, MemLabelId label) : dynamic_array(label) { assign(o.begin(), o.end()); }
    dynamic_array(dynamic_array&& o) noexcept : dynamic_array(o.m_label) { take(o); }
    ~dynamic_array() { clear_dealloc(); }

    // Starts the (emptied) array in a borrowed buffer of capacity elements,
    // uninitialised memory beside the array. A buffer too far from the array,
    // too large to describe or misaligned is not used: the array is a plain
    // one.
    void use_borrowed_buffer(T* buffer, size_t capacity)
    {
        clear_dealloc();
        m_room_offset = 0;
        m_room_capacity = 0;
        const ptrdiff_t offset = reinterpret_cast<char*>(buffer) - reinterpret_cast<char*>(this);
        if (buffer && capacity != 0 && capacity <= 0xFFFF && offset >= INT16_MIN && offset <= INT16_MAX && reinterpret_cast<uintptr_t>(buffer) % Align == 0)
        {
            m_room_offset = static_cast<int16_t>(offset);
            m_room_capacity = static_cast<uint16_t>(capacity);
        }
        reset_to_room();
    }
    bool has_borrowed_buffer() const { return m_room_capacity != 0; }
    bool in_borrowed_buffer() const { return m_room_capacity != 0 && m_data == room(); }

    dynamic_array& operator=(const dynamic_array& o)
    {
        if (this != &o)
            assign(o.begin(), o.end());
        return *this;
    }
    dynamic_array& operator=(dynamic_array&& o) noexcept
    {
        if (this != &o)
        {
            clear_dealloc();
            if (!o.in_borrowed_buffer())
                m_label = o.m_label;
            take(o);
        }
        return *this;
    }

    void assign(const T* first, const T* last)
    {
        clear();
        size_t n = static_cast<size_t>(last - first);
        reserve(n);
        // One block copy for plain elements (a shader's bytecode is copied
        // so); memmove, as the source may be a part of this array.
        if constexpr (std::is_trivially_copyable<T>::value)
        {
            if (n != 0)
                memmove(static_cast<void*>(m_data), first, n * sizeof(T));
        }
        else
        {
            for (size_t i = 0; i < n; ++i)
                new (m_data + i) T(first[i]);
        }
        m_size = n;
    }

    void assign_external(T* first, T* last)
    {
        clear_dealloc();
        m_data = first;
        m_size = static_cast<size_t>(last - first);
        m_capacity = m_size | kExternalBit;
    }

    T* data() { return m_data; }
    const T* data() const { return m_data; }
    iterator begin() { return m_data; }
    iterator end() { return m_data + m_size; }
    const_iterator begin() const { return m_data; }
    const_iterator end() const { return m_data + m_size; }
    T& operator[](size_t i) { return m_data[i]; }
    const T& operator[](size_t i) const { return m_data[i]; }
    T& front() { return m_data[0]; }
    const T& front() const { return m_data[0]; }
    T& back() { return m_data[m_size - 1]; }
    const T& back() const { return m_data[m_size - 1]; }

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    size_t capacity() const { return m_capacity & ~kExternalBit; }
    // Whether the memory is a block of the array's own (not wrapped memory,
    // not the borrowed buffer).
    bool owns_data() const { return !is_external() && !in_borrowed_buffer(); }
    MemLabelId get_memory_label() const { return m_label; }
    void set_memory_label(MemLabelId label) { m_label = label; }

    void reserve(size_t n)
    {
        if (capacity() >= n)
            return;
        T* block = static_cast<T*>(AllocateWithLabel(n * sizeof(T), Align, m_label, 0, "", __LINE__));
        relocate(block);
        if (owns_data() && m_data)
            FreeWithLabel(m_data, m_label);
        m_data = block;
        m_capacity = n;
    }

    void push_back(const T& v)
    {
        if (m_size + 1 > capacity())
        {
            T copy(v); // v may live inside the array
            grow_for_push();
            new (m_data + m_size) T(std::move(copy));
        }
        else
        {
            new (m_data + m_size) T(v);
        }
        ++m_size;
    }
    void push_back(T&& v)
    {
        if (m_size + 1 > capacity())
        {
            T copy(std::move(v));
            grow_for_push();
            new (m_data + m_size) T(std::move(copy));
        }
        else
        {
            new (m_data + m_size) T(std::move(v));
        }
        ++m_size;
    }
    template<class... Args>
    T& emplace_back(Args&&... args)
    {
        if (m_size + 1 > capacity())
            grow_for_push();
        T* p = new (m_data + m_size) T(std::forward<Args>(args)...);
        ++m_size;
        return *p;
    }
    void pop_back()
    {
        if (is_external())
        {
            shrink_size(m_size - 1);
            return;
        }
        --m_size;
        m_data[m_size].~T();
    }

    // New elements are left as they are (trivial types only).
    void resize_uninitialized(size_t n, bool exact = false)
    {
        static_assert(std::is_trivially_destructible<T>::value, "resize_uninitialized needs a trivial element type");
        grow_to(n, exact);
        m_size = n;
    }

    void resize_initialized(size_t n, bool exact = false)
    {
        if (n < m_size)
        {
            shrink_size(n);
            return;
        }
        grow_to(n, exact);
        for (size_t i = m_size; i < n; ++i)
            new (m_data + i) T();
        m_size = n;
    }

    void resize_initialized(size_t n, const T& v, bool exact = false)
    {
        if (n < m_size)
        {
            shrink_size(n);
            return;
        }
        T copy(v);
        grow_to(n, exact);
        for (size_t i = m_size; i < n; ++i)
            new (m_data + i) T(copy);
        m_size = n;
    }

    void resize(size_t n) { resize_initialized(n); }

    iterator insert(iterator pos, size_t count, const T& v)
    {
        size_t index = static_cast<size_t>(pos - m_data);
        T copy(v);
        if (m_size + count > capacity())
        {
            size_t want = 2 * capacity();
            reserve(want > m_size + count ? want : m_size + count);
        }
        make_gap(index, count);
        for (size_t i = 0; i < count; ++i)
            new (m_data + index + i) T(copy);
        m_size += count;
        return m_data + index;
    }
    iterator insert(iterator pos, const T& v) { return insert(pos, 1, v); }
    iterator insert(iterator pos, const T* first, const T* last)
    {
        size_t index = static_cast<size_t>(pos - m_data);
        size_t count = static_cast<size_t>(last - first);
        dynamic_array copy(kMemTempAlloc);
        copy.assign(first, last); // the source may alias the array
        if (m_size + count > capacity())
        {
            size_t want = 2 * capacity();
            reserve(want > m_size + count ? want : m_size + count);
        }
        make_gap(index, count);
        for (size_t i = 0; i < count; ++i)
            new (m_data + index + i) T(copy[i]);
        m_size += count;
        return m_data + index;
    }

    iterator erase(iterator pos) { return erase(pos, pos + 1); }
    iterator erase(iterator first, iterator last)
    {
        size_t a = static_cast<size_t>(first - m_data);
        size_t b = static_cast<size_t>(last - m_data);
        size_t n = b - a;
        if (n == 0)
            return first;
        ensure_owned();
        for (size_t i = b; i < m_size; ++i)
            m_data[i - n] = std::move(m_data[i]);
        destroy_range(m_size - n, m_size);
        m_size -= n;
        return m_data + a;
    }
    void erase_index(size_t i) { erase(m_data + i); }
    // Moves the last element into the erased slot (order not kept).
    void erase_swap_back(iterator pos)
    {
        ensure_owned();
        if (pos != m_data + m_size - 1)
            *pos = std::move(m_data[m_size - 1]);
        pop_back();
    }

    void clear()
    {
        if (is_external())
        {
            reset_to_room();
            return;
        }
        destroy_range(0, m_size);
        m_size = 0;
    }

    // A block's elements move to the borrowed buffer when they fit in it,
    // otherwise to a block of their exact size.
    void shrink_to_fit()
    {
        const bool toRoom = m_size <= m_room_capacity;
        if (!owns_data() || (capacity() == m_size && !toRoom))
            return;
        if (m_size == 0)
        {
            clear_dealloc();
            return;
        }
        T* block = toRoom ? room() : static_cast<T*>(AllocateWithLabel(m_size * sizeof(T), Align, m_label, 0, "", __LINE__));
        relocate(block);
        FreeWithLabel(m_data, m_label);
        m_data = block;
        m_capacity = toRoom ? m_room_capacity : m_size;
    }

    // Frees the elements and the block; an array with a borrowed buffer
    // returns to it.
    void clear_dealloc()
    {
        if (!is_external())
        {
            destroy_range(0, m_size);
            if (m_data && !in_borrowed_buffer())
                FreeWithLabel(m_data, m_label);
        }
        reset_to_room();
    }

    void swap(dynamic_array& o) noexcept
    {
        if (!has_borrowed_buffer() && !o.has_borrowed_buffer())
        {
            std::swap(m_data, o.m_data);
            std::swap(m_label, o.m_label);
            std::swap(m_size, o.m_size);
            std::swap(m_capacity, o.m_capacity);
            return;
        }
        // Buffers stay with their arrays: the elements travel instead. The
        // go-between has no buffer, so elements it took out of o's buffer
        // go on into this array's buffer when they fit, instead of staying
        // in the block the go-between had to make for them.
        const bool fromBuffer = o.in_borrowed_buffer();
        dynamic_array held(std::move(o));
        o = std::move(*this);
        *this = std::move(held);
        if (fromBuffer && m_size <= m_room_capacity)
            shrink_to_fit();
    }

private:
    bool is_external() const { return (m_capacity & kExternalBit) != 0; }
    T* room() const
    {
        return m_room_capacity ? reinterpret_cast<T*>(const_cast<char*>(reinterpret_cast<const char*>(this)) + m_room_offset) : nullptr;
    }
    // Empty, in the borrowed buffer when there is one.
    void reset_to_room()
    {
        m_data = room();
        m_size = 0;
        m_capacity = m_room_capacity;
    }
    // Takes o's elements, leaving o empty (in its own buffer, if it has one):
    // a block is taken over, elements in a buffer are moved. Called on an
    // empty array, which stays in its own buffer unless it takes a block.
    void take(dynamic_array& o)
    {
        if (!o.m_data)
            return;
        if (o.in_borrowed_buffer())
        {
            reserve(o.m_size);
            for (size_t i = 0; i < o.m_size; ++i)
                new (m_data + i) T(std::move(o.m_data[i]));
            m_size = o.m_size;
            o.clear();
            return;
        }
        m_data = o.m_data;
        m_size = o.m_size;
        m_capacity = o.m_capacity;
        o.reset_to_room();
    }

    void grow_for_push()
    {
        size_t cap = capacity();
        reserve(cap == 0 ? 1 : 2 * cap);
    }

    void grow_to(size_t n, bool exact)
    {
        size_t cap = capacity();
        if (n > cap)
            reserve(exact || n >= 2 * cap ? n : 2 * cap);
        else
            ensure_owned();
    }

    void ensure_owned()
    {
        if (is_external() && m_data)
        {
            size_t cap = capacity();
            m_capacity = 0;
            T* ext = m_data;
            T* block = static_cast<T*>(AllocateWithLabel((cap ? cap : 1) * sizeof(T), Align, m_label, 0, "", __LINE__));
            for (size_t i = 0; i < m_size; ++i)
                new (block + i) T(ext[i]);
            m_data = block;
            m_capacity = cap ? cap : 1;
        }
    }

    // Moves the live elements into a new block (external ones are copied).
    void relocate(T* block)
    {
        if (!m_data)
            return;
        if constexpr (std::is_trivially_copyable<T>::value)
        {
            if (m_size)
                memcpy(static_cast<void*>(block), m_data, m_size * sizeof(T));
        }
        else
        {
            bool own = !is_external();
            for (size_t i = 0; i < m_size; ++i)
            {
                if (own)
                {
                    new (block + i) T(std::move(m_data[i]));
                    m_data[i].~T();
                }
                else
                {
                    new (block + i) T(m_data[i]);
                }
            }
        }
    }

    void make_gap(size_t index, size_t count)
    {
        if (count == 0)
            return;
        if constexpr (std::is_trivially_copyable<T>::value)
        {
            memmove(static_cast<void*>(m_data + index + count), m_data + index, (m_size - index) * sizeof(T));
        }
        else
        {
            for (size_t i = m_size; i > index; --i)
            {
                new (m_data + i - 1 + count) T(std::move(m_data[i - 1]));
                m_data[i - 1].~T();
            }
        }
    }

    // Drops the elements from n on; wrapped outside memory keeps its
    // elements, which belong to its owner, and no longer offers the dropped
    // places: the next element added moves the rest into a block of the
    // array's own instead of overwriting the owner's.
    void shrink_size(size_t n)
    {
        if (is_external())
        {
            m_size = n;
            m_capacity = n | kExternalBit;
            return;
        }
        destroy_range(n, m_size);
        m_size = n;
    }

    void destroy_range(size_t a, size_t b)
    {
        if constexpr (!std::is_trivially_destructible<T>::value)
            for (size_t i = a; i < b; ++i)
                m_data[i].~T();
    }

    T* m_data;
    MemLabelId m_label;
    // The borrowed buffer: its distance from the array in bytes, and its
    // capacity (0: none).
    int16_t m_room_offset;
    uint16_t m_room_capacity;
    size_t m_size;
    size_t m_capacity;
};
