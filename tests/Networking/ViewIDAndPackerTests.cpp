/*
 * Checks the networking's compact encodings by their size in bits as well as by their values. View
 * ids are written to a stream and read back at the limits of their short and long forms, and an
 * allocator is asked who owns an id. The delta test feeds the writer's stream to a reader that
 * starts from the same previous state, since an unchanged value is sent as one bit and has to be
 * filled in from there.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Networking/BitstreamPacker.h"
#include "Runtime/Networking/NetworkTypes.h"
#include "Runtime/Networking/ViewIDAllocator.h"

using NetworkKit::BitStream;

TEST(NetworkViewIDs, CompactFormsTakeSixteenOrThirtyTwoBits)
{
    // The rows sit on both sides of the limits. The 16-bit form holds a scene id below 1024 with a
    // prefix below 16, or an allocated number below 16384 (2^14); 32 bits reach 536870911, which
    // is 2^29 - 1.
    struct Case
    {
        NetworkViewID id;
        uint32_t bits;
    } cases[] = {
        {NetworkViewID::Scene(15, 1023), 16}, {NetworkViewID::Scene(0, 1024), 32}, {NetworkViewID::Scene(16, 5), 32},
        {NetworkViewID::Allocated(16383), 16}, {NetworkViewID::Allocated(16384), 32}, {NetworkViewID::Allocated(536870911), 32},
    };
    for (const Case& c : cases)
    {
        BitStream s;
        ASSERT_TRUE(WriteCompactViewID(s, c.id)) << c.id.ToString().c_str();
        EXPECT_EQ(c.bits, s.GetBitCount()) << c.id.ToString().c_str();
        NetworkViewID back;
        ASSERT_TRUE(ReadCompactViewID(s, back));
        EXPECT_EQ(c.id, back) << c.id.ToString().c_str();
    }
    // Beyond the forms: nothing written.
    BitStream s;
    EXPECT_FALSE(WriteCompactViewID(s, NetworkViewID::Allocated(536870912)));
    EXPECT_FALSE(WriteCompactViewID(s, NetworkViewID::Scene(0, 16384)));
    EXPECT_EQ(0u, s.GetBitCount());
    // Scene takes the level prefix first and the id second, while the text gives the id first.
    EXPECT_EQ("SceneID: 7 Level Prefix: 2", std::string(NetworkViewID::Scene(2, 7).ToString().c_str()));
    EXPECT_EQ("AllocatedID: 9", std::string(NetworkViewID::Allocated(9).ToString().c_str()));
}

TEST(NetworkViewIDs, ReadingShortAndReservedForms)
{
    // Fifteen bits are too few for any form.
    BitStream few;
    for (int i = 0; i < 15; ++i)
        few.Write(false);
    NetworkViewID id;
    EXPECT_FALSE(ReadCompactViewID(few, id));
    // 1, 0 needs 30 more bits after the two.
    BitStream longForm;
    longForm.Write(true);
    longForm.Write(false);
    for (int i = 0; i < 20; ++i)
        longForm.Write(true);
    EXPECT_FALSE(ReadCompactViewID(longForm, id));
    // 22 bits are there but 32 are needed; the failed read leaves the offset where it was.
    EXPECT_EQ(0u, longForm.GetReadOffset());
    // The reserved 1, 1 reads one more bit and gives the empty id.
    BitStream reserved;
    for (int i = 0; i < 64; ++i)
        reserved.Write(true);
    ASSERT_TRUE(ReadCompactViewID(reserved, id));
    EXPECT_TRUE(id.IsEmpty());
    EXPECT_EQ(3u, reserved.GetReadOffset());
}

TEST(NetworkViewIDs, TheAllocatorsOwners)
{
    ViewIDAllocator server;
    // Batches count from 0, so player 1 holds batches 0 and 1, and 149 / 50 = 2.
    server.Reset(50, 100, 0, 0);
    server.AllocateBatch(1);
    server.AllocateBatch(1);
    // Id 149 is batch 2: nobody's with two batches given, player 4's after.
    EXPECT_EQ(-1, server.FindOwner(NetworkViewID::Allocated(149)));
    server.AllocateBatch(4);
    EXPECT_EQ(4, server.FindOwner(NetworkViewID::Allocated(149)));
    ViewIDAllocator zero;
    zero.Reset(0, 100, 0, 0);
    zero.AllocateBatch(3);
    EXPECT_EQ(3, zero.FindOwner(NetworkViewID::Allocated(70)));
}

TEST(BitstreamPacker, DeltaModeSendsOnlyChangesBeyondThePrecision)
{
    // The state last sent: x = 1.
    std::vector<uint8_t> previous(4);
    const float one = 1.0f;
    memcpy(previous.data(), &one, 4);
    BitStream s;
    std::vector<uint8_t> next;
    BitstreamPacker writer(s, false, true, &previous, &next);
    // 1.000005 differs from 1 by 0.000005, less than the precision 0.00001, so one bit says
    // unchanged.
    float x = 1.000005f;
    writer.Serialize(x, 0.00001f);
    EXPECT_FALSE(writer.HasChanged());
    EXPECT_EQ(1u, s.GetBitCount());
    float kept;
    memcpy(&kept, next.data(), 4);
    EXPECT_EQ(1.0f, kept) << "the next comparison is made against what was sent";

    // A value missing from the previous state is 0; a change costs its bit and value.
    int32_t count = 7;
    writer.Serialize(count);
    bool flag = true;
    writer.Serialize(flag);
    EXPECT_TRUE(writer.HasChanged());
    // 1 bit for the unchanged float, 1 + 32 for the int, and 1 for the bool, which needs no value
    // after its bit. The new state still holds all three values, in 4 + 4 + 1 bytes.
    EXPECT_EQ(1u + 33 + 1, s.GetBitCount());
    EXPECT_EQ(4u + 4 + 1, next.size());

    BitStream in(s.GetData(), s.GetByteCount(), s.GetBitCount());
    std::vector<uint8_t> received;
    BitstreamPacker reader(in, true, true, &previous, &received);
    // Starts away from 1 to show that an unchanged value is filled in from the previous state.
    float rx = 5.0f;
    int32_t rc = 0;
    bool rf = false;
    reader.Serialize(rx, 0.00001f);
    reader.Serialize(rc);
    reader.Serialize(rf);
    EXPECT_TRUE(reader.IsOk());
    EXPECT_EQ(1.0f, rx);
    EXPECT_EQ(7, rc);
    EXPECT_TRUE(rf);
    // Past the end the previous value stands and the reader is no longer ok.
    int32_t more = 3;
    reader.Serialize(more);
    EXPECT_FALSE(reader.IsOk());
    EXPECT_EQ(0, more);
}

TEST(BitstreamPacker, AnInitialStateSendsABitForEveryZero)
{
    BitStream s;
    std::vector<uint8_t> none, next;
    BitstreamPacker writer(s, false, true, &none, &next);
    Vector3f zero;
    Vector3f moved(0.0f, 2.0f, 0.0f);
    writer.Serialize(zero, 0.00001f);
    writer.Serialize(moved, 0.00001f);
    // Three unchanged zeros cost 3 bits; (0, 2, 0) costs 1, then 1 + 32, then 1.
    EXPECT_EQ(3u + 1 + 33 + 1, s.GetBitCount());
    // Without delta every value goes whole and counts as a change.
    BitStream plain;
    BitstreamPacker unreliable(plain, false, false, nullptr, nullptr);
    unreliable.Serialize(zero, 0.00001f);
    EXPECT_TRUE(unreliable.HasChanged());
    EXPECT_EQ(96u, plain.GetBitCount());
}
