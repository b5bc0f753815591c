/*
 * Tests a buffer of common names, the table that finds a text in it, and SharedNameString, which
 * either points into that buffer or holds a counted copy. The table exists only between
 * ExecuteInitializations and ExecuteCleanup, so the fixture wraps its tests in that pair. The last
 * test goes without the fixture to show what works when there is no table.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Callbacks/CommonStrings.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"

namespace
{
class CommonStringTest : public ::testing::Test
{
protected:
    void SetUp() override { ExecuteInitializations(); }
    void TearDown() override { ExecuteCleanup(); }
};
} // namespace

TEST_F(CommonStringTest, BufferHoldsTheNamesAtTheirOffsets)
{
    struct Case
    {
        int offset;
        const char* text;
    };
    // Offsets count the terminators: "BoundsInt" at 1083 takes nine characters and a zero, so the
    // next text starts at 1093.
    const Case cases[] = {
        {0, "AABB"},         {55, "Base"},          {222, "int"},           {427, "m_Name"},
        {564, "PPtr<GameObject>"}, {840, "string"}, {947, "unsigned long long"}, {1015, "m_ScriptingClassIdentifier"},
        {1083, "BoundsInt"}, {1093, ""},
    };
    for (const Case& c : cases)
    {
        EXPECT_STREQ(GetCommonStringAtOffset(c.offset), c.text);
        const char* found = GetCommonStringTable()->Find(c.text);
        ASSERT_NE(found, nullptr) << c.text;
        EXPECT_EQ(GetCommonStringOffset(found), c.offset) << c.text;
    }
    // The size is the first offset past the end and already gives null.
    EXPECT_EQ(GetCommonStringAtOffset(kCommonStringBufferSize), nullptr);
    // The offset comes from the pointer's address, not from the text it points to.
    EXPECT_EQ(GetCommonStringOffset("m_Name"), -1); // a literal elsewhere
}

TEST_F(CommonStringTest, FindMatchesWholeTextsAndKeepsBufferPointers)
{
    const CommonStringTable* table = GetCommonStringTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->Find("m_Na"), nullptr);
    EXPECT_EQ(table->Find("m_Name2"), nullptr);
    EXPECT_EQ(table->Find("INT"), nullptr);
    EXPECT_EQ(table->Find(nullptr), nullptr);
    // A pointer into the middle of a name comes back unchanged.
    const char* middle = kCommonStringBuffer + 429; // "Name" inside "m_Name"
    // An address inside the buffer is accepted as it is, without a lookup of its text.
    EXPECT_EQ(table->Find(middle), middle);
    EXPECT_EQ(CommonStringHash(""), 2166136261u);
    EXPECT_EQ(CommonStringHash("a"), 0xE40C292Cu);
}

TEST_F(CommonStringTest, SharedNamesPointIntoTheBufferOrShareACountedCopy)
{
    SharedNameString common;
    EXPECT_STREQ(common.c_str(), "");
    EXPECT_TRUE(common.IsCommonString());
    common.Assign("m_Name", kMemBaseObject);
    // Comparing pointers, not texts, proves nothing was copied; a buffer name has no count, hence
    // 0.
    EXPECT_EQ(common.c_str(), kCommonStringBuffer + 427);
    EXPECT_EQ(common.GetReferenceCount(), 0);

    SharedNameString first;
    first.Assign("Player Ship", kMemBaseObject);
    EXPECT_FALSE(first.IsCommonString());
    EXPECT_STREQ(first.c_str(), "Player Ship");
    EXPECT_EQ(first.GetReferenceCount(), 1);

    {
        SharedNameString copy(first);
        EXPECT_EQ(copy.c_str(), first.c_str());
        EXPECT_EQ(first.GetReferenceCount(), 2);
        // Drops the count from 2 to 1, so the block must outlive its first holder.
        first.Release();
        EXPECT_TRUE(first.IsNull());
        EXPECT_STREQ(copy.c_str(), "Player Ship"); // still valid
        EXPECT_EQ(copy.GetReferenceCount(), 1);
    } // the last holder frees the block (ASan reports a double free)

    // Assigning a holder's own text to itself keeps it valid.
    SharedNameString self;
    self.Assign("Unique name", kMemBaseObject);
    // The count is 1 here, so letting go of the old text before taking the new one would free the
    // very text being assigned. The next line does the same through a raw pointer into the block.
    self.Assign(self);
    self.Assign(self.c_str(), kMemBaseObject);
    EXPECT_STREQ(self.c_str(), "Unique name");
    EXPECT_EQ(self.GetReferenceCount(), 1);
}

TEST(CommonStringsBeforeInitialisation, OnlyBufferPointersAreRecognised)
{
    EXPECT_EQ(GetCommonStringTable(), nullptr);
    EXPECT_EQ(FindCommonString("m_Name"), nullptr);
    EXPECT_EQ(FindCommonString(kCommonStringBuffer + 427), kCommonStringBuffer + 427);
    SharedNameString name;
    name.Assign("m_Name", kMemBaseObject);
    // With no table to search, the literal gets a copy of its own, although the buffer holds the
    // same text.
    EXPECT_FALSE(name.IsCommonString());
    EXPECT_STREQ(name.c_str(), "m_Name");
}
