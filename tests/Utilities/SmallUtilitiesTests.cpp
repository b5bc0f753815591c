/*
 * Checks small independent helpers: a handle allocator with generations, bit arrays, CRC-32, time
 * ticks, random seeding and the system copy buffer. Expected results are fixed numbers or come
 * from a second route to the same answer, as when the fast CRC is compared with the bytewise one.
 * Each allocator test works on its own table between Init and Destroy. The last test uses
 * process-wide state, so it empties the copy buffer when done.
 */
#include <gtest/gtest.h>

#include "Runtime/Utilities/BitUtility.h"
#include "Runtime/Utilities/CopyBuffer.h"
#include "Runtime/Utilities/Crc32.h"
#include "Runtime/Utilities/DateTime.h"
#include "Runtime/Utilities/HandleAllocator.h"
#include "Runtime/Utilities/Random.h"

#include <vector>

TEST(HandleAllocator, GenerationsAndFreeList)
{
    HandleAllocator h;
    h.Init(kMemDefault);
    uint32_t first = h.Allocate();
    // The low 24 bits are the slot and the top 8 the generation, so this is slot 1 in generation
    // 1.
    EXPECT_EQ(first, 0x01000001u);
    EXPECT_TRUE(h.IsValid(first));
    h.Free(first);
    EXPECT_FALSE(h.IsValid(first));
    uint32_t second = h.Allocate();
    // The freed slot 1 comes back in generation 2, which is why the old handle stays invalid
    // although its slot is in use.
    EXPECT_EQ(second, 0x02000001u);
    EXPECT_FALSE(h.IsValid(first));
    EXPECT_EQ(h.AllocateIndex(), 2u);
    EXPECT_FALSE(h.IsValid(0));
    // Slot 0x63, or 99, has not been handed out yet.
    EXPECT_FALSE(h.IsValid(0x01000063u));

    // Stale handles and double frees are refused and leave the list intact.
    h.Free(first);
    h.FreeIndex(2);
    // If this second free linked slot 2 into the list again, the next two allocations would both
    // return 2 instead of 2 and 3.
    h.FreeIndex(2);
    EXPECT_TRUE(h.IsValid(second));
    EXPECT_EQ(h.AllocateIndex(), 2u);
    EXPECT_EQ(h.AllocateIndex(), 3u);
    h.Destroy();
}

TEST(HandleAllocator, GenerationWrapsAfter256AndFreeAll)
{
    HandleAllocator h;
    h.Init(kMemDefault);
    uint32_t first = h.Allocate();
    uint32_t handle = first;
    // Each round frees and reuses one slot, raising its generation by one. Eight bits come round
    // after 256 rounds, so the last handle equals the first.
    for (int i = 0; i < 256; ++i)
    {
        h.Free(handle);
        handle = h.Allocate();
    }
    EXPECT_EQ(handle, first);

    uint32_t a = h.Allocate();
    uint32_t b = h.Allocate();
    h.FreeAll();
    EXPECT_FALSE(h.IsValid(handle));
    EXPECT_FALSE(h.IsValid(a));
    EXPECT_FALSE(h.IsValid(b));
    // Every slot is free again and handed out lowest first after the
    // ascending frees (the last freed is the head).
    EXPECT_EQ(h.AllocateIndex(), 3u);
    h.Destroy();
}

TEST(HandleAllocator, FullTableRefusesAndNeverHandsOutSlotZero)
{
    HandleAllocator h;
    h.Init(kMemDefault);
    uint32_t last = 0;
    for (uint32_t i = 1; i <= HandleAllocator::kIndexMask; ++i)
        last = h.AllocateIndex();
    EXPECT_EQ(last, uint32_t(HandleAllocator::kIndexMask));
    // Every index is taken: the next request fails instead of taking the
    // reserved slot.
    EXPECT_EQ(h.Allocate(), 0u);
    EXPECT_EQ(h.Allocate(), 0u);
    // Slot 0 in generation 1, which no allocation returns, so that 0 can mean failure.
    EXPECT_FALSE(h.IsValid(0x01000000u));
    // A freed slot is handed out again, then the table is full once more.
    h.FreeIndex(7);
    EXPECT_EQ(h.AllocateIndex(), 7u);
    EXPECT_EQ(h.Allocate(), 0u);
    h.Destroy();
}

TEST(BitArray, WordOperations)
{
    struct Case { uint32_t bits, words; };
    // The count rounds up to whole 32-bit words: 33 bits need two and 65 need three.
    const Case cases[] = {{0, 0}, {1, 1}, {32, 1}, {33, 2}, {64, 2}, {65, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(BitArrayWordCount(c.bits), c.words) << c.bits;

    uint32_t a[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    uint32_t mask[2] = {0x0000FFFFu, 0x80000000u};
    // Clears in the last argument the bits set in the mask: a[0] loses its low half and a[1] its
    // top bit.
    BitArrayAndNot(mask, 64, a);
    EXPECT_EQ(a[0], 0xFFFF0000u);
    EXPECT_EQ(a[1], 0x7FFFFFFFu);
    uint32_t copy[2] = {0, 0};
    // Copying works on whole words, so 40 bits bring over all 32 bits of the second word, not just
    // eight.
    BitArrayCopy(a, 40, copy);
    EXPECT_EQ(copy[1], 0x7FFFFFFFu);
    BitArrayClear(copy, 33);
    EXPECT_EQ(copy[0] | copy[1], 0u);
}

TEST(Crc32, KnownValueAndFastPathMatchesTable)
{
    // The standard check value of CRC-32 for the nine digits.
    EXPECT_EQ(Crc32Finalize(Crc32Update(Crc32Init(), "123456789", 9)), 0xCBF43926u);
    EXPECT_EQ(Crc32Finalize(Crc32Update(Crc32Init(), "", 0)), 0u);

    std::vector<uint8_t> data(700);
    // A fixed seed gives the same bytes on each run. The bytes come from the higher bits because
    // the low bits of such a generator repeat quickly.
    uint32_t s = 1;
    for (uint8_t& b : data)
    {
        s = s * 1103515245u + 12345u;
        b = static_cast<uint8_t>(s >> 16);
    }
    // Shifted starts and lengths in steps of 13 give the fast path different alignments and
    // leftover byte counts.
    for (size_t offset = 0; offset < 3; ++offset)
        for (size_t length = 0; length + offset <= data.size(); length += 13)
            ASSERT_EQ(Crc32Update(0x12345678u, data.data() + offset, length),
                      Crc32UpdateBytewise(0x12345678u, data.data() + offset, length))
                << offset << " " << length;

    // Incremental updates equal one update over the whole.
    uint32_t whole = Crc32Update(Crc32Init(), data.data(), data.size());
    uint32_t parts = Crc32Update(Crc32Update(Crc32Init(), data.data(), 100), data.data() + 100, data.size() - 100);
    EXPECT_EQ(whole, parts);
}

TEST(SmallUtilities, TicksRandomAndCopyBuffer)
{
    int64_t ticks = 0;
    UnixSecondsToTicks(0, ticks);
    EXPECT_EQ(ticks, 621355968000000000LL);
    UnixSecondsToTicks(1, ticks);
    // A tick is 100 nanoseconds, so one second adds 10,000,000.
    EXPECT_EQ(ticks, 621355968010000000LL);
    UnixSecondsToTicks(-62135596800LL, ticks);
    EXPECT_EQ(ticks, 0);

    uint32_t lanes[16];
    InitRandom4Lanes(lanes, 0);
    // The array holds one state word for all four lanes before the next word, so lanes[4] is the
    // second word of lane 0. Lane i is seeded with i * 367. From seed 0, the second word is 0 *
    // 1812433253 + 1 = 1 and the third 1 * 1812433253 + 1 = 1812433254.
    EXPECT_EQ(lanes[0], 0u);
    EXPECT_EQ(lanes[4], 1u);
    EXPECT_EQ(lanes[8], 1812433254u);
    EXPECT_EQ(lanes[12], 1900727103u);
    EXPECT_EQ(lanes[1], 367u);
    EXPECT_EQ(lanes[3], 3u * 367u);
    RandState& global = GetGlobalRandom();
    EXPECT_EQ(global.y, global.x * 1812433253u + 1u);

    // Holds only while nothing earlier in the process has left text in the buffer.
    EXPECT_EQ(GetSystemCopyBuffer(), "");
    SetSystemCopyBuffer(core::string("copied text longer than the inline buffer"));
    EXPECT_EQ(GetSystemCopyBuffer(), "copied text longer than the inline buffer");
    SetSystemCopyBuffer(core::string());
}
