#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "Runtime/Containers/DynamicArray.h"

namespace
{
// An element that counts its live copies, so that every element the array
// constructs in its borrowed buffer or its block is also destroyed.
struct Counted
{
    static int s_Live;
    int value;
    Counted(int v = 0) : value(v) { ++s_Live; }
    Counted(const Counted& o) : value(o.value) { ++s_Live; }
    Counted(Counted&& o) noexcept : value(o.value)
    {
        o.value = -1;
        ++s_Live;
    }
    Counted& operator=(const Counted&) = default;
    Counted& operator=(Counted&&) = default;
    ~Counted() { --s_Live; }
};
int Counted::s_Live = 0;

// An array with room for two elements beside it, as an object that holds
// its first elements in its own record.
struct WithRoom
{
    WithRoom() { list.use_borrowed_buffer(reinterpret_cast<Counted*>(room), 2); }
    bool InRoom() const { return list.data() == reinterpret_cast<const Counted*>(room); }

    dynamic_array<Counted> list{ kMemTempAlloc };
    alignas(Counted) unsigned char room[2 * sizeof(Counted)];
};

std::vector<int> Values(const dynamic_array<Counted>& a)
{
    std::vector<int> v;
    for (const Counted& c : a)
        v.push_back(c.value);
    return v;
}

enum Step { kPush, kEraseFront, kClear, kClearDealloc, kShrink, kResize0, kResize2, kInsertFront };

TEST(DynamicArrayBorrowedBuffer, ElementsLeaveTheBufferWhenTheyOutgrowItAndComeBackWhenEmptied)
{
    const struct
    {
        Step step;
        std::vector<int> values;
        bool inRoom;
        size_t capacity;
    } steps[] = {
        { kPush, { 1 }, true, 2 },
        { kPush, { 1, 2 }, true, 2 },
        { kEraseFront, { 2 }, true, 2 },
        { kInsertFront, { 9, 2 }, true, 2 },
        { kPush, { 9, 2, 3 }, false, 4 },
        { kEraseFront, { 2, 3 }, false, 4 },
        { kShrink, { 2, 3 }, true, 2 },
        { kPush, { 2, 3, 4 }, false, 4 },
        { kClear, {}, false, 4 },
        { kPush, { 5 }, false, 4 },
        { kClearDealloc, {}, true, 2 },
        { kResize2, { 0, 0 }, true, 2 },
        { kResize0, {}, true, 2 },
        { kPush, { 6 }, true, 2 },
    };
    {
        WithRoom holder;
        dynamic_array<Counted>& a = holder.list;
        EXPECT_TRUE(a.has_borrowed_buffer());
        EXPECT_TRUE(a.in_borrowed_buffer());
        EXPECT_FALSE(a.owns_data());
        EXPECT_EQ(2u, a.capacity());
        for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i)
        {
            switch (steps[i].step)
            {
                case kPush: a.push_back(Counted(steps[i].values.back())); break;
                case kEraseFront: a.erase(a.begin()); break;
                case kClear: a.clear(); break;
                case kClearDealloc: a.clear_dealloc(); break;
                case kShrink: a.shrink_to_fit(); break;
                case kResize0: a.resize_initialized(0); break;
                case kResize2: a.resize_initialized(2); break;
                case kInsertFront: a.insert(a.begin(), Counted(9)); break;
            }
            EXPECT_EQ(steps[i].values, Values(a)) << i;
            EXPECT_EQ(steps[i].inRoom, holder.InRoom()) << i;
            EXPECT_EQ(steps[i].inRoom, a.in_borrowed_buffer()) << i;
            EXPECT_EQ(!steps[i].inRoom, a.owns_data()) << i;
            EXPECT_EQ(steps[i].capacity, a.capacity()) << i;
            EXPECT_EQ(static_cast<int>(a.size()), Counted::s_Live) << i;
        }
    }
    EXPECT_EQ(0, Counted::s_Live);
}

// Moves and swaps carry the elements; each buffer stays with its array.
TEST(DynamicArrayBorrowedBuffer, MovesAndSwapsLeaveTheBuffersBehind)
{
    for (bool sourceInRoom : { true, false })
    {
        {
            WithRoom source;
            source.list.push_back(Counted(1));
            if (!sourceInRoom)
            {
                source.list.push_back(Counted(2));
                source.list.push_back(Counted(3));
            }
            const std::vector<int> values = Values(source.list);
            const Counted* block = source.list.data();

            dynamic_array<Counted> moved(std::move(source.list));
            EXPECT_EQ(values, Values(moved)) << sourceInRoom;
            EXPECT_FALSE(moved.has_borrowed_buffer());
            EXPECT_TRUE(moved.owns_data());
            // A block is handed over as it is; elements in the buffer are moved out.
            EXPECT_EQ(!sourceInRoom, moved.data() == block) << sourceInRoom;
            EXPECT_TRUE(source.list.empty());
            EXPECT_TRUE(source.InRoom()) << sourceInRoom;

            WithRoom target;
            target.list.push_back(Counted(7));
            target.list = std::move(moved);
            EXPECT_EQ(values, Values(target.list)) << sourceInRoom;
            EXPECT_FALSE(target.InRoom()) << sourceInRoom;
            EXPECT_TRUE(moved.empty());

            target.list.swap(source.list);
            EXPECT_TRUE(target.list.empty());
            EXPECT_TRUE(target.InRoom());
            EXPECT_EQ(values, Values(source.list)) << sourceInRoom;
            EXPECT_FALSE(source.InRoom()) << sourceInRoom;
            EXPECT_EQ(static_cast<int>(values.size()), Counted::s_Live) << sourceInRoom;
            // Emptied, it is back in its room.
            source.list.clear_dealloc();
            EXPECT_TRUE(source.InRoom());
            EXPECT_EQ(0, Counted::s_Live) << sourceInRoom;
        }
        EXPECT_EQ(0, Counted::s_Live) << sourceInRoom;
    }
}

// Elements that fit their buffers stay in buffers through a swap; a shorter
// wrapped view of outside memory leaves its owner's elements alive.
TEST(DynamicArrayBorrowedBuffer, SwapsInBuffersAndShrunkViewsKeepTheirPlaces)
{
    {
        WithRoom a;
        WithRoom b;
        a.list.push_back(Counted(1));
        b.list.push_back(Counted(2));
        b.list.push_back(Counted(3));
        a.list.swap(b.list);
        EXPECT_EQ(std::vector<int>({ 2, 3 }), Values(a.list));
        EXPECT_EQ(std::vector<int>({ 1 }), Values(b.list));
        EXPECT_TRUE(a.InRoom());
        EXPECT_TRUE(b.InRoom());
        EXPECT_EQ(3, Counted::s_Live);
    }
    EXPECT_EQ(0, Counted::s_Live);

    {
        Counted owned[3] = { Counted(4), Counted(5), Counted(6) };
        dynamic_array<Counted> view(owned, 3, kMemTempAlloc);
        view.resize_initialized(1);
        EXPECT_EQ(std::vector<int>({ 4 }), Values(view));
        EXPECT_EQ(3, Counted::s_Live);
    }
    EXPECT_EQ(0, Counted::s_Live);
}

// A buffer the array cannot describe (too far away, empty, too large) is not
// used: the array stays a plain one. Each refused buffer but the far one lies
// beside the array, so that only its own fault refuses it.
TEST(DynamicArrayBorrowedBuffer, UnusableBuffersLeaveAPlainArray)
{
    static int far[4];
    struct Beside
    {
        dynamic_array<int> a{ kMemTempAlloc };
        int near[2];
    };
    enum Where { kFar, kNear, kNone };
    const struct
    {
        Where where;
        size_t capacity;
    } cases[] = { { kFar, 4 }, { kNear, 0 }, { kNone, 2 }, { kNear, 0x10001 } };
    for (const auto& c : cases)
    {
        Beside b;
        int* buffer = c.where == kFar ? far : c.where == kNear ? b.near : nullptr;
        b.a.use_borrowed_buffer(buffer, c.capacity);
        EXPECT_FALSE(b.a.has_borrowed_buffer()) << c.where << " " << c.capacity;
        EXPECT_EQ(0u, b.a.capacity());
        b.a.push_back(1);
        EXPECT_TRUE(b.a.owns_data());
    }
    // The same array takes a buffer beside it that it can describe.
    Beside usable;
    usable.a.use_borrowed_buffer(usable.near, 2);
    EXPECT_TRUE(usable.a.in_borrowed_buffer());
}
TEST(DynamicArrayAssign, CopiesPlainElementsFromAnySourceAndBuildsOthersOneByOne)
{
    // Plain elements: from another array, from a later part of the array
    // itself (an overlapping copy), from wrapped memory, and nothing.
    unsigned char outside[5] = { 9, 8, 7, 6, 5 };
    enum Source { kOther, kOwnTail, kWrapped, kEmpty };
    const struct
    {
        Source source;
        std::vector<unsigned char> expected;
    } cases[] = { { kOther, { 1, 2, 3, 4, 5, 6 } }, { kOwnTail, { 3, 4, 5, 6, 7, 8 } }, { kWrapped, { 9, 8, 7, 6, 5 } }, { kEmpty, {} } };
    for (const auto& c : cases)
    {
        dynamic_array<unsigned char> a(kMemTempAlloc);
        for (unsigned char v = 1; v <= 8; ++v)
            a.push_back(v);
        dynamic_array<unsigned char> other(kMemTempAlloc);
        for (unsigned char v = 1; v <= 6; ++v)
            other.push_back(v);
        dynamic_array<unsigned char> wrapped(outside, 5, kMemTempAlloc);
        switch (c.source)
        {
            case kOther: a.assign(other.begin(), other.end()); break;
            case kOwnTail: a.assign(a.begin() + 2, a.end()); break;
            case kWrapped: a = wrapped; break;
            case kEmpty: a.assign(other.begin(), other.begin()); break;
        }
        EXPECT_EQ(c.expected, std::vector<unsigned char>(a.begin(), a.end())) << c.source;
        EXPECT_TRUE(a.empty() || a.owns_data()) << c.source;
    }
    EXPECT_EQ(9, outside[0]); // the wrapped memory is left as it was

    // Elements with constructors are built in place, each one destroyed.
    {
        dynamic_array<Counted> a(kMemTempAlloc), b(kMemTempAlloc);
        for (int v = 1; v <= 3; ++v)
            b.push_back(Counted(v));
        a.push_back(Counted(7));
        a = b;
        EXPECT_EQ((std::vector<int>{ 1, 2, 3 }), Values(a));
        EXPECT_EQ((std::vector<int>{ 1, 2, 3 }), Values(b));
        EXPECT_EQ(6, Counted::s_Live);
    }
    EXPECT_EQ(0, Counted::s_Live);
}
} // namespace
