/*
 * Checks that a copied AlignedBuffer has storage of its own, aligned to 64 bytes, with the
 * source's other state, and that growing and assigning treat contents and label as expected.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "Runtime/Callbacks/AlignedBuffer.h"

TEST(AlignedBuffer, CopyTakesCapacityLabelBytesAndTheFurtherWord)
{
    AlignedBuffer source(kMemGeometry);
    ASSERT_TRUE(source.Reserve(200));
    ASSERT_TRUE(source.Resize(5));
    memcpy(source.GetData(), "hello", 5);
    source.SetExtra(42);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(source.GetData()) % 64, 0u);

    AlignedBuffer copy(source);
    EXPECT_NE(copy.GetData(), source.GetData());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(copy.GetData()) % 64, 0u);
    // The copy reserves the source's 200, not just the 5 bytes in use.
    EXPECT_EQ(copy.GetCapacity(), 200u);
    EXPECT_EQ(copy.GetSize(), 5u);
    EXPECT_EQ(copy.GetExtra(), 42u);
    EXPECT_EQ(copy.GetLabel(), kMemGeometry);
    EXPECT_EQ(memcmp(copy.GetData(), "hello", 5), 0);

    // Growing keeps the bytes; assigning an empty buffer empties.
    ASSERT_TRUE(copy.Resize(1000));
    EXPECT_EQ(memcmp(copy.GetData(), "hello", 5), 0);
    AlignedBuffer empty;
    copy = empty;
    EXPECT_EQ(copy.GetData(), nullptr);
    EXPECT_EQ(copy.GetSize(), 0u);
    // Assignment takes the label too, so kMemGeometry gives way to the empty buffer's kMemDefault.
    EXPECT_EQ(copy.GetLabel(), kMemDefault);
}
