/*
 * Checks the copying of an object's state by serializing the source to memory and reading it into
 * the destination. FakeObject supplies the queries and hooks that the copy calls and counts the
 * calls to CheckConsistency and AwakeAfterLoad. Objects whose types or per-instance layouts differ
 * must be refused before the destination changes, and bytes that end too early must make the read
 * fail.
 */
#include <gtest/gtest.h>

#include "Runtime/Serialize/SerializedStateCopy.h"
#include "tests/Serialize/SerializeTestSupport.h"

namespace
{
// Stands in for the type registry's class records.
struct FakeTypeRecord
{
    int id;
    int32_t size;
};

FakeTypeRecord s_Behaviour{ 114, 0 };
FakeTypeRecord s_Other{ 1, 0 };

// Shaped like an engine object: per-stream slots and the queries the copy uses.
struct FakeObject
{
    const FakeTypeRecord* type = &s_Behaviour;
    bool perInstanceTree = false;
    SInt32 scriptFieldCount = 1;
    core::string name;
    dynamic_array<SInt32> values;
    int consistencyChecks = 0;
    int awakes = 0;

    const FakeTypeRecord* GetType() const { return type; }
    MemLabelId GetMemoryLabel() const { return kMemDefault; }
    bool HasPerInstanceTypeTree() const { return perInstanceTree; }
    void CheckConsistency() { ++consistencyChecks; }
    // Counts only calls with mode 0, so waking the copy in another mode would leave awakes at 0.
    void AwakeAfterLoad(int mode) { awakes += mode == 0; }

    template<class T> void Transfer(T& transfer)
    {
        TRANSFER(name);
        TRANSFER(values);
        // scriptFieldCount changes the layout of one object without changing its type, as a
        // different script class would.
        for (SInt32 i = 0; i < scriptFieldCount; ++i)
        {
            SInt32 field = 0;
            transfer.Transfer(field, "field");
        }
    }
    template<class Stream> void VirtualRedirectTransfer(Stream& transfer) { transfer.TransferRoot(*this, "FakeObject"); }
};
}

TEST(SerializedStateCopy, CopiesEveryFieldAndWakesTheCopy)
{
    FakeObject source;
    source.name = "source name";
    source.values = dynamic_array<SInt32>({ 4, 5, 6 });
    FakeObject destination;
    // The copy must replace this element; appending would give four values instead of three.
    destination.values.push_back(1);
    EXPECT_TRUE(CopySerializedState(source, destination));
    EXPECT_EQ(destination.name, "source name");
    ASSERT_EQ(destination.values.size(), 3u);
    EXPECT_EQ(destination.values[2], 6);
    EXPECT_EQ(destination.consistencyChecks, 1);
    EXPECT_EQ(destination.awakes, 1);
}

TEST(SerializedStateCopy, RefusesObjectsOfOtherLayouts)
{
    LogCapture::Scope capture;
    FakeObject source;
    source.name = "kept apart";
    FakeObject other;
    other.type = &s_Other;
    EXPECT_FALSE(CopySerializedState(source, other));
    EXPECT_EQ(other.name, "");

    // Behaviours of other script classes: their per-instance trees differ.
    FakeObject behaviour;
    behaviour.perInstanceTree = true;
    FakeObject otherScript;
    otherScript.perInstanceTree = true;
    // Both objects have the type s_Behaviour, so only a comparison of their trees, with one field
    // against two, can tell them apart.
    otherScript.scriptFieldCount = 2;
    behaviour.name = "script";
    EXPECT_FALSE(CopySerializedState(behaviour, otherScript));
    EXPECT_EQ(otherScript.name, "");
    EXPECT_EQ(otherScript.awakes, 0);
    // One message for each of the two refusals.
    EXPECT_EQ(LogCapture::CountExactly("Source and Destination Types do not match"), 2);
}

TEST(SerializedStateCopy, ReadingTruncatedDataIsReported)
{
    FakeObject source;
    source.values = dynamic_array<SInt32>({ 1, 2, 3 });
    dynamic_array<UInt8> data(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToMemory(source, data, kPerformInMemoryCopy));
    // The cut removes the 4-byte field at the end and half of the last array value, so the three
    // values announced by the count are no longer all there.
    data.resize_uninitialized(data.size() - 6);
    LogCapture::Scope capture;
    FakeObject destination;
    EXPECT_FALSE(ReadObjectFromMemory(destination, data, kPerformInMemoryCopy));
    EXPECT_EQ(LogCapture::CountExactly("Error while reading serialized data."), 1);
}
