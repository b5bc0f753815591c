/*
 * Checks a string builder that collects text in fixed-size blocks and joins them in ToString.
 * Small block sizes make the appends cross block borders, and the block count shows when a new one
 * is taken.
 */
#include <gtest/gtest.h>

#include "Runtime/Utilities/BlockStringBuilder.h"
#include "Runtime/Utilities/Word.h"

#include <climits>
#include <string>

TEST(BlockStringBuilder, ExactBlockFillsOneBlockAndNextAppendStartsAnother)
{
    BlockStringBuilder b(kMemString, 8);
    b.Append("01234567", 8);
    EXPECT_EQ(b.GetBlockCount(), 1u);
    b.Append("89", 2);
    EXPECT_EQ(b.GetBlockCount(), 2u);
    EXPECT_EQ(b.GetLength(), 10u);
    EXPECT_STREQ(b.ToString().c_str(), "0123456789");
}

TEST(BlockStringBuilder, LongAppendsSpanBlocksInOrder)
{
    BlockStringBuilder b(kMemString, 5);
    std::string expected;
    const char* pieces[] = {"abc", "defghijklmnop", "", "q", "rstuvwxyz0123456789"};
    for (const char* p : pieces)
    {
        b.AppendCString(p);
        b.Append(p, strlen(p));
        expected += p;
        expected += p;
    }
    EXPECT_EQ(b.GetLength(), expected.size());
    // Rounds up: the pieces hold 36 characters and are appended twice, so 72 characters need (72 +
    // 4) / 5 = 15 blocks.
    EXPECT_EQ(b.GetBlockCount(), (expected.size() + 4) / 5);
    EXPECT_EQ(std::string(b.ToString().c_str()), expected);
}

TEST(BlockStringBuilder, EmptyBuilderAndWriteRangeCommit)
{
    BlockStringBuilder b(kMemTempAlloc, 16);
    EXPECT_EQ(b.ToString().size(), 0u);
    EXPECT_EQ(b.GetBlockCount(), 0u);

    char* end = nullptr;
    char* w = b.GetWriteRange(nullptr, &end, true);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(end - w, 16);
    w[0] = 'h';
    w[1] = 'i';
    // Passing the end of the written part commits it: w + 2 makes the length 2, and the range
    // continues in the same block.
    char* again = b.GetWriteRange(w + 2, &end, false);
    EXPECT_EQ(again, w + 2);
    core::string s = b.ToString();
    EXPECT_STREQ(s.c_str(), "hi");
    EXPECT_EQ(s.get_memory_label().identifier, kMemTempAlloc.identifier);
}

TEST(BlockStringBuilder, NumberTextAppends)
{
    BlockStringBuilder b(kMemString, 4);
    // INT_MIN has no positive counterpart in int, and its 11 characters span several blocks of 4.
    AppendIntText(b, INT_MIN);
    b.AppendCString(" ");
    AppendIntText(b, 0);
    b.AppendCString(" ");
    AppendUIntText(b, UINT_MAX);
    EXPECT_STREQ(b.ToString().c_str(), "-2147483648 0 4294967295");
}
