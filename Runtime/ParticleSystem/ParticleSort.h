#pragma once
// The introspective sort of the particle code (draw order and ribbons):
// median-of-three (of nine above 65 entries) pivots, a partition scanning
// from both ends, a depth budget that falls back to heap sort, and
// insertion sort for ranges of up to 31 entries. `before(a, b)` tells that
// a is drawn before b; entries that compare equal end in no defined order.

#include <cstddef>
#include <cstdint>
#include <utility>

namespace particlesort
{
template<class T, class Before>
void InsertionSort(T* first, T* last, Before before)
{
    for (T* i = first + 1; i < last; ++i)
    {
        T v = *i;
        T* j = i;
        while (j > first && before(v, *(j - 1)))
        {
            *j = *(j - 1);
            --j;
        }
        *j = v;
    }
}

template<class T, class Before>
T* Median(T* a, T* b, T* c, Before before)
{
    if (before(*a, *b))
        return before(*b, *c) ? b : (before(*a, *c) ? c : a);
    return before(*a, *c) ? a : (before(*b, *c) ? c : b);
}

template<class T, class Before>
T* SelectPivot(T* first, T* last, Before before)
{
    const ptrdiff_t n = last - first;
    T* mid = first + n / 2;
    T* back = last - 1;
    if (n > 65)
    {
        const ptrdiff_t s = (n - 1) / 8;
        T* a = Median(first, first + s, first + 2 * s, before);
        T* b = Median(mid - s, mid, mid + s, before);
        T* c = Median(back - 2 * s, back - s, back, before);
        return Median(a, b, c, before);
    }
    return Median(first, mid, back, before);
}

template<class T, class Before>
void SiftDown(T* heap, ptrdiff_t root, ptrdiff_t count, Before before)
{
    // A max-heap of the order: the entry drawn last at the root.
    for (;;)
    {
        ptrdiff_t child = 2 * root + 1;
        if (child >= count)
            return;
        if (child + 1 < count && before(heap[child], heap[child + 1]))
            ++child;
        if (!before(heap[root], heap[child]))
            return;
        std::swap(heap[root], heap[child]);
        root = child;
    }
}

template<class T, class Before>
void MakeHeap(T* first, T* last, Before before)
{
    const ptrdiff_t n = last - first;
    for (ptrdiff_t i = n / 2; i-- > 0;)
        SiftDown(first, i, n, before);
}

template<class T, class Before>
void SortHeap(T* first, T* last, Before before)
{
    for (ptrdiff_t n = last - first; n > 1; --n)
    {
        std::swap(first[0], first[n - 1]);
        SiftDown(first, 0, n - 1, before);
    }
}

// The pivot ends at the returned position; entries before it are not
// after it, entries behind it not before it.
template<class T, class Before>
T* Partition(T* first, T* last, T* pivot, Before before)
{
    T* back = last - 1;
    std::swap(*pivot, *back);
    const T p = *back;
    T* i = first;
    T* j = back - 1;
    for (;;)
    {
        while (i <= j && before(*i, p))
            ++i;
        while (j >= i && before(p, *j))
            --j;
        if (i >= j)
            break;
        std::swap(*i, *j);
        ++i;
        --j;
    }
    std::swap(*i, *back);
    return i;
}

template<class T, class Before>
void IntroSort(T* first, T* last, int64_t budget, Before before)
{
    while (last - first > 31 && budget > 0)
    {
        T* cut = Partition(first, last, SelectPivot(first, last, before), before);
        budget = budget / 2 + budget / 4;
        if (cut - first < last - (cut + 1))
        {
            IntroSort(first, cut, budget, before);
            first = cut + 1;
        }
        else
        {
            IntroSort(cut + 1, last, budget, before);
            last = cut;
        }
    }
    if (last - first > 31)
    {
        MakeHeap(first, last, before);
        SortHeap(first, last, before);
    }
    else if (last - first > 1)
        InsertionSort(first, last, before);
}
} // namespace particlesort
