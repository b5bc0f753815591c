#pragma once
// The engine string: short texts (up to 15 characters) inline, longer ones in
// one heap block booked to a memory label, or a reference to characters the
// string does not own (copied on first modification).
//
// Mutable access to a string that refers to characters it does not own
// first copies them into storage of its own. When no memory can be had for
// that, the string stays as it was and nothing writable is handed out:
// data() gives null (callers that write through it check it), begin() and
// end() give an empty range, and operator[], front() and back() give a
// scratch character whose writes go nowhere. The failure is logged.

#include <cstring>
#include <string_view>

#include "Runtime/Allocator/MemoryMacros.h"

namespace core
{
// Logs that a string could not copy the length characters it refers to.
void ReportStringCopyFailure(size_t length);

template<class T>
struct StringStorageDefault
{
    enum { kInlineCapacity = 16 / sizeof(T) - 1 };
};

template<class T, class Storage = StringStorageDefault<T> >
class basic_string
{
public:
    typedef T value_type;
    typedef size_t size_type;
    typedef T* iterator;
    typedef const T* const_iterator;
    static constexpr size_type npos = static_cast<size_type>(-1);
    enum { kInlineCapacity = Storage::kInlineCapacity };

    explicit basic_string(MemLabelId label = kMemString) : m_data(nullptr), m_size(0), m_label(label) { m_inline[0] = 0; }
    basic_string(const T* s) : basic_string(kMemString) { assign(s, length_of(s)); }
    basic_string(const T* s, MemLabelId label) : basic_string(label) { assign(s, length_of(s)); }
    basic_string(const T* s, size_type n, MemLabelId label = kMemString) : basic_string(label) { assign(s, n); }
    basic_string(std::basic_string_view<T> s, MemLabelId label = kMemString) : basic_string(label) { assign(s.data(), s.size()); }
    basic_string(size_type n, T c, MemLabelId label = kMemString) : basic_string(label) { resize(n, c); }
    basic_string(const basic_string& o) : basic_string(o.m_label) { assign(o); }
    basic_string(const basic_string& o, MemLabelId label) : basic_string(label) { assign(o); }
    basic_string(const basic_string& o, size_type pos, size_type count = npos) : basic_string(o.m_label)
    {
        if (pos > o.m_size)
            pos = o.m_size;
        if (count > o.m_size - pos)
            count = o.m_size - pos;
        assign(o.c_str() + pos, count);
    }
    basic_string(basic_string&& o) noexcept : basic_string(o.m_label) { swap(o); }
    ~basic_string() { release(); }

    basic_string& operator=(const basic_string& o) { return assign(o); }
    basic_string& operator=(basic_string&& o) noexcept
    {
        if (this != &o)
        {
            if (m_label == o.m_label)
                swap(o);
            else
                assign(o);
        }
        return *this;
    }
    basic_string& operator=(const T* s) { return assign(s, length_of(s)); }
    basic_string& operator=(std::basic_string_view<T> s) { return assign(s.data(), s.size()); }
    basic_string& operator=(T c) { return assign(&c, 1); }

    basic_string& assign(const basic_string& o)
    {
        if (this == &o)
            return *this;
        if (o.is_external())
            return assign_external(o.m_data, o.m_size);
        return assign(o.c_str(), o.m_size);
    }

    basic_string& assign(const T* src, size_type len)
    {
        T* dst = owned_ptr();
        if (dst && src >= dst && src < dst + m_size)
        {
            // Part of our own characters: move within the current storage.
            size_type avail = m_size - static_cast<size_type>(src - dst);
            if (len > avail)
                len = avail;
            if (src != dst)
                memmove(dst, src, len * sizeof(T));
            dst[len] = 0;
            m_size = len;
            return *this;
        }
        // Without memory for the new characters the string stays as it was.
        const bool fits = len <= max_size() && len <= capacity();
        if ((is_external() || !fits) && !replace_storage(len))
            return *this;
        T* p = owned_ptr();
        if (!p || len > max_size() || len > capacity())
            return *this;
        if (len)
            memcpy(p, src, len * sizeof(T));
        p[len] = 0;
        m_size = len;
        return *this;
    }

    basic_string& assign(const T* s) { return assign(s, length_of(s)); }
    basic_string& assign(std::basic_string_view<T> s) { return assign(s.data(), s.size()); }

    // Refers to characters owned by the caller; they must outlive the string
    // or be replaced first.
    basic_string& assign_external(const T* p, size_type len)
    {
        release();
        m_data = const_cast<T*>(p);
        m_capacity = 0;
        m_size = len;
        return *this;
    }

    // Mutable access makes the characters the string's own first; null,
    // with the string as it was, when no memory can be had for them.
    T* data()
    {
        if (is_external() && !reallocate(m_size))
        {
            ReportStringCopyFailure(m_size);
            return nullptr;
        }
        return owned_ptr();
    }
    const T* data() const { return m_data ? m_data : m_inline; }
    const T* c_str() const { return data(); }
    std::basic_string_view<T> view() const { return std::basic_string_view<T>(data(), m_size); }
    operator std::basic_string_view<T>() const { return view(); }

    iterator begin() { return data(); }
    iterator end()
    {
        T* p = data();
        return p ? p + m_size : p;
    }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + m_size; }

    size_type size() const { return m_size; }
    size_type length() const { return m_size; }
    bool empty() const { return m_size == 0; }
    size_type capacity() const
    {
        if (m_data == nullptr)
            return kInlineCapacity;
        return m_capacity ? m_capacity : m_size;
    }
    MemLabelId get_memory_label() const { return m_label; }
    void set_memory_label(MemLabelId label) { if (owns_heap() == false) m_label = label; }
    bool is_external() const { return m_data != nullptr && m_capacity == 0; }
    bool owns_heap() const { return m_data != nullptr && m_capacity != 0; }

    T& operator[](size_type i) { return element(i); }
    const T& operator[](size_type i) const { return data()[i]; }
    T& back() { return element(m_size - 1); }
    const T& back() const { return data()[m_size - 1]; }
    T& front() { return element(0); }
    const T& front() const { return data()[0]; }

    void clear() { resize(0); }

    void reserve(size_type n)
    {
        if (n > capacity() || is_external())
            reallocate(n < m_size ? m_size : n);
    }

    // Without memory for n characters the string stays as it was.
    void resize(size_type n, bool geometric = false)
    {
        if (!make_room(n, geometric))
            return;
        m_size = n;
        owned_ptr()[n] = 0;
    }

    void resize(size_type n, T c)
    {
        size_type old = m_size;
        if (!make_room(n, false))
            return;
        T* p = owned_ptr();
        for (size_type i = old; i < n; ++i)
            p[i] = c;
        m_size = n;
        p[n] = 0;
    }

    basic_string& append(const T* src, size_type len)
    {
        if (len == 0)
            return *this;
        // A source in the string's own storage moves with it. Characters it
        // refers to stay where they are (the string never frees them), and
        // the source may run past the referred-to part into the rest of the
        // caller's text, which the string's copy does not hold.
        const T* old = data_for_read();
        const bool inside = !is_external() && src >= old && src < old + m_size;
        size_type offset = inside ? static_cast<size_type>(src - old) : 0;
        size_type oldSize = m_size;
        // A sum beyond any block asks for the largest size, which is refused.
        if (!make_room(len > max_size() - oldSize ? npos : oldSize + len, true))
            return *this;
        T* p = owned_ptr();
        if (inside)
            src = p + offset;
        memmove(p + oldSize, src, len * sizeof(T));
        m_size = oldSize + len;
        p[m_size] = 0;
        return *this;
    }
    basic_string& append(const T* s) { return append(s, length_of(s)); }
    basic_string& append(const basic_string& o) { return append(o.c_str(), o.m_size); }
    basic_string& append(std::basic_string_view<T> s) { return append(s.data(), s.size()); }
    basic_string& append(size_type n, T c)
    {
        size_type old = m_size;
        if (!make_room(n > max_size() - old ? npos : old + n, true))
            return *this;
        T* p = owned_ptr();
        for (size_type i = 0; i < n; ++i)
            p[old + i] = c;
        m_size = old + n;
        p[m_size] = 0;
        return *this;
    }
    void push_back(T c) { append(&c, 1); }
    void pop_back() { if (m_size) resize(m_size - 1); }

    basic_string& operator+=(const basic_string& o) { return append(o); }
    basic_string& operator+=(const T* s) { return append(s); }
    basic_string& operator+=(std::basic_string_view<T> s) { return append(s); }
    basic_string& operator+=(T c) { push_back(c); return *this; }

    basic_string& insert(size_type pos, const T* s, size_type len) { return splice(pos, 0, s, len); }
    basic_string& insert(size_type pos, const T* s) { return insert(pos, s, length_of(s)); }
    basic_string& insert(size_type pos, const basic_string& s) { basic_string copy(s); return insert(pos, copy.c_str(), copy.size()); }

    basic_string& erase(size_type pos = 0, size_type count = npos)
    {
        if (pos >= m_size)
            return *this;
        if (count > m_size - pos)
            count = m_size - pos;
        T* p = data();
        if (!p)
            return *this;
        memmove(p + pos, p + pos + count, (m_size - pos - count) * sizeof(T));
        resize(m_size - count);
        return *this;
    }

    basic_string& replace(size_type pos, size_type count, const T* s, size_type len) { return splice(pos, count, s, len); }
    basic_string& replace(size_type pos, size_type count, const basic_string& s) { return replace(pos, count, s.c_str(), s.size()); }
    basic_string& replace(size_type pos, size_type count, const T* s) { return replace(pos, count, s, length_of(s)); }

    basic_string substr(size_type pos = 0, size_type count = npos) const { return basic_string(*this, pos, count); }

    // Index of the first occurrence at or after start, npos when absent; an
    // empty needle answers start.
    size_type find(const T* s, size_type start, size_type len) const
    {
        if (len == 0)
            return start <= m_size ? start : npos;
        if (start > m_size || len > m_size - start)
            return npos;
        const T* p = data();
        for (size_type i = start; i <= m_size - len; ++i)
            if (p[i] == s[0] && memcmp(p + i, s, len * sizeof(T)) == 0)
                return i;
        return npos;
    }
    size_type find(const T* s, size_type start = 0) const { return find(s, start, length_of(s)); }
    size_type find(const basic_string& s, size_type start = 0) const { return find(s.c_str(), start, s.size()); }
    size_type find(T c, size_type start = 0) const
    {
        const T* p = data();
        for (size_type i = start; i < m_size; ++i)
            if (p[i] == c)
                return i;
        return npos;
    }
    size_type rfind(T c, size_type start = npos) const
    {
        if (m_size == 0)
            return npos;
        size_type i = start >= m_size ? m_size - 1 : start;
        const T* p = data();
        for (;; --i)
        {
            if (p[i] == c)
                return i;
            if (i == 0)
                return npos;
        }
    }
    size_type rfind(const T* s, size_type start, size_type len) const
    {
        if (len > m_size)
            return npos;
        size_type i = m_size - len;
        if (start < i)
            i = start;
        const T* p = data();
        for (;; --i)
        {
            if (memcmp(p + i, s, len * sizeof(T)) == 0)
                return i;
            if (i == 0)
                return npos;
        }
    }
    size_type rfind(const T* s, size_type start = npos) const { return rfind(s, start, length_of(s)); }
    size_type rfind(const basic_string& s, size_type start = npos) const { return rfind(s.c_str(), start, s.size()); }
    size_type find_first_of(const T* set, size_type start = 0) const
    {
        size_type n = length_of(set);
        const T* p = data();
        for (size_type i = start; i < m_size; ++i)
            for (size_type k = 0; k < n; ++k)
                if (p[i] == set[k])
                    return i;
        return npos;
    }
    size_type find_last_of(const T* set, size_type start = npos) const
    {
        if (m_size == 0)
            return npos;
        size_type n = length_of(set);
        size_type i = start >= m_size ? m_size - 1 : start;
        const T* p = data();
        for (;; --i)
        {
            for (size_type k = 0; k < n; ++k)
                if (p[i] == set[k])
                    return i;
            if (i == 0)
                return npos;
        }
    }

    int compare(const T* s, size_type len) const
    {
        size_type n = m_size < len ? m_size : len;
        int r = n ? memcmp(data(), s, n * sizeof(T)) : 0;
        if (r != 0)
            return r;
        return m_size < len ? -1 : (m_size > len ? 1 : 0);
    }
    int compare(const basic_string& o) const { return compare(o.c_str(), o.size()); }
    int compare(const T* s) const { return compare(s, length_of(s)); }

    void swap(basic_string& o) noexcept
    {
        basic_string* a = this;
        basic_string* b = &o;
        T* ad = a->m_data;
        T* bd = b->m_data;
        char buf[sizeof(m_inline)];
        memcpy(buf, a->m_inline, sizeof(buf));
        memcpy(a->m_inline, b->m_inline, sizeof(buf));
        memcpy(b->m_inline, buf, sizeof(buf));
        a->m_data = bd;
        b->m_data = ad;
        size_type s = a->m_size;
        a->m_size = b->m_size;
        b->m_size = s;
        MemLabelId l = a->m_label;
        a->m_label = b->m_label;
        b->m_label = l;
    }

private:
    static size_type length_of(const T* s)
    {
        if (!s)
            return 0;
        size_type n = 0;
        while (s[n])
            ++n;
        return n;
    }

    // The characters before pos, len characters of s (which may be the
    // string's own), then those after the count from pos on. Built in new
    // storage taken first, so that without memory the string stays as it was.
    basic_string& splice(size_type pos, size_type count, const T* s, size_type len)
    {
        if (pos > m_size)
            pos = m_size;
        if (count > m_size - pos)
            count = m_size - pos;
        if (count == 0 && len == 0)
            return *this;
        const size_type kept = m_size - count;
        const size_type total = len > max_size() - kept ? npos : kept + len;
        basic_string result(m_label);
        result.reserve(total);
        if (result.capacity() < total)
            return *this;
        const T* old = data_for_read();
        result.append(old, pos);
        result.append(s, len);
        result.append(old + pos + count, m_size - pos - count);
        swap(result);
        return *this;
    }

    const T* data_for_read() const { return m_data ? m_data : m_inline; }

    // A character of the string's own or, when its characters cannot be made
    // its own, a scratch character of the thread's that reads as 0. Not a
    // buffer: runs of characters are written through a checked data().
    T& element(size_type i)
    {
        if (T* p = data())
            return p[i];
        static thread_local T s_Scratch;
        s_Scratch = 0;
        return s_Scratch;
    }
    // Storage the string owns: heap block or inline buffer (null when external).
    T* owned_ptr()
    {
        if (m_data == nullptr)
            return m_inline;
        return m_capacity ? m_data : nullptr;
    }

    void release()
    {
        if (m_data && m_capacity)
            FreeWithLabel(m_data, m_label);
        m_data = nullptr;
        m_inline[0] = 0;
    }

    // The most characters a block can hold with its terminator.
    static constexpr size_type max_size() { return static_cast<size_type>(-1) / sizeof(T) / 2 - 1; }
    // The bytes of a block for n characters and the terminator; a count
    // beyond max_size asks for more than any allocator gives, so that the
    // allocator refuses and reports it instead of the size wrapping around.
    static size_t block_bytes(size_type n) { return n > max_size() ? static_cast<size_t>(-1) : (n + 1) * sizeof(T); }

    // A heap block for n characters and the terminator; null, reported by
    // the allocator, when it cannot be had.
    T* allocate_block(size_type n)
    {
        void* block = AllocateWithLabel(block_bytes(n), 16, m_label, 0, "", __LINE__);
        return n <= max_size() ? static_cast<T*>(block) : nullptr;
    }

    // Empty storage of its own for n characters in place of the current one;
    // false, with the string as it was, when no memory can be had for it.
    bool replace_storage(size_type n)
    {
        if (n <= static_cast<size_type>(kInlineCapacity))
        {
            release();
            return true;
        }
        T* block = allocate_block(n);
        if (!block)
            return false;
        release();
        m_data = block;
        m_capacity = n;
        return true;
    }

    // Storage of its own for at least n characters, the current ones up to n
    // kept; false, with the string as it was, when no memory can be had.
    bool make_room(size_type n, bool geometric)
    {
        size_type cap = capacity();
        // Referred-to characters become the string's own: at the grown
        // capacity when they are too few, else at n (never written in place).
        if (is_external())
            return own_external(cap < n && geometric && n < 2 * cap ? 2 * cap : n);
        if (cap < n)
        {
            if (!reallocate(geometric && n < 2 * cap ? 2 * cap : n))
                return false;
        }
        return owned_ptr() != nullptr && n <= capacity();
    }

    // Storage of its own for n characters in place of the referred-to ones,
    // keeping as many of them as fit (so that shrinking or clearing needs no
    // block when the rest fits inline); false, with the string as it was,
    // when no memory can be had.
    bool own_external(size_type n)
    {
        const T* ext = m_data;
        const size_type kept = n < m_size ? n : m_size;
        if (n <= static_cast<size_type>(kInlineCapacity))
        {
            m_data = nullptr;
            memcpy(m_inline, ext, kept * sizeof(T));
            m_inline[kept] = 0;
            m_size = kept;
            return true;
        }
        T* block = allocate_block(n);
        if (!block)
            return false;
        memcpy(block, ext, kept * sizeof(T));
        block[kept] = 0;
        m_data = block;
        m_capacity = n;
        m_size = kept;
        return true;
    }

    // Storage for n characters, the current ones kept (n is at least the
    // size); false, with the string as it was, when no memory can be had.
    bool reallocate(size_type n)
    {
        if (n < m_size)
            return false;
        if (m_data == nullptr)
        {
            if (n <= static_cast<size_type>(kInlineCapacity))
                return true;
            T* block = allocate_block(n);
            if (!block)
                return false;
            memcpy(block, m_inline, (m_size + 1) * sizeof(T));
            m_data = block;
            m_capacity = n;
        }
        else if (m_capacity != 0)
        {
            if (n > static_cast<size_type>(kInlineCapacity))
            {
                T* block = static_cast<T*>(ReallocateWithLabel(m_data, block_bytes(n), 16, m_label, 0, "", __LINE__));
                if (!block)
                    return false;
                m_data = block;
                m_capacity = n;
            }
            else
            {
                T* block = m_data;
                m_data = nullptr;
                memcpy(m_inline, block, m_size * sizeof(T));
                m_inline[m_size] = 0;
                FreeWithLabel(block, m_label);
            }
        }
        else
            return own_external(n);
        return true;
    }

    T* m_data;
    union
    {
        size_type m_capacity;
        T m_inline[16 / sizeof(T)];
    };
    size_type m_size;
    MemLabelId m_label;
};

template<class T, class S> inline bool operator==(const basic_string<T, S>& a, const basic_string<T, S>& b) { return a.size() == b.size() && a.compare(b) == 0; }
template<class T, class S> inline bool operator==(const basic_string<T, S>& a, const T* b) { return a.compare(b) == 0; }
template<class T, class S> inline bool operator==(const T* a, const basic_string<T, S>& b) { return b.compare(a) == 0; }
template<class T, class S> inline bool operator==(const basic_string<T, S>& a, std::basic_string_view<T> b) { return a.view() == b; }
template<class T, class S> inline bool operator!=(const basic_string<T, S>& a, const basic_string<T, S>& b) { return !(a == b); }
template<class T, class S> inline bool operator!=(const basic_string<T, S>& a, const T* b) { return !(a == b); }
template<class T, class S> inline bool operator<(const basic_string<T, S>& a, const basic_string<T, S>& b) { return a.compare(b) < 0; }
template<class T, class S> inline bool operator>(const basic_string<T, S>& a, const basic_string<T, S>& b) { return a.compare(b) > 0; }

template<class T, class S> inline basic_string<T, S> operator+(const basic_string<T, S>& a, const basic_string<T, S>& b)
{
    basic_string<T, S> r(a.get_memory_label());
    r.reserve(a.size() + b.size());
    r.append(a);
    r.append(b);
    return r;
}
template<class T, class S> inline basic_string<T, S> operator+(const basic_string<T, S>& a, const T* b)
{
    basic_string<T, S> r(a);
    r.append(b);
    return r;
}
template<class T, class S> inline basic_string<T, S> operator+(const T* a, const basic_string<T, S>& b)
{
    basic_string<T, S> r(a, b.get_memory_label());
    r.append(b);
    return r;
}
template<class T, class S> inline basic_string<T, S> operator+(const basic_string<T, S>& a, T c)
{
    basic_string<T, S> r(a);
    r.push_back(c);
    return r;
}

typedef basic_string<char> string;
typedef basic_string<uint16_t> wstring16;
} // namespace core

namespace std
{
template<> struct hash<core::string>
{
    size_t operator()(const core::string& s) const noexcept { return std::hash<std::string_view>()(s.view()); }
};
}
