/*
 * Checks the conversions between UTF-8, UTF-16 and UTF-32 against hand-written sequences, and the
 * word storage of DynamicBitset as it grows and shrinks. The UTF-16 tests pass plain arrays with
 * no size, so those must be large enough for the expected result, and the count that comes back is
 * asserted before the output is compared. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Containers/DynamicBitset.h"
#include "Runtime/Containers/UTF8.h"

struct Utf8To16Case
{
    std::vector<uint8_t> bytes;
    bool ok;
    std::vector<uint16_t> units;
};

TEST(Utf8ToUtf16, Cases)
{
    const Utf8To16Case cases[] = {
        {{'A', 'b'}, true, {'A', 'b'}},
        {{0xE2, 0x82, 0xAC}, true, {0x20AC}},            // euro sign
        {{0xF0, 0x9F, 0x98, 0x80}, true, {0xFFFD}},      // beyond the basic plane
        {{0xC0, 0x80}, false, {}},                       // overlong
        {{0xED, 0xA0, 0x80}, false, {}},                 // surrogate code point
        {{0xF4, 0x90, 0x80, 0x80}, false, {}},           // above U+10FFFF
        {{'x', 0xE2, 0x82}, true, {'x'}},                // truncated tail counts as success
    };
    for (const Utf8To16Case& c : cases)
    {
        // The longest expected result is two units, so eight leave room. The count starts at -1
        // because refused rows expect 0: a converter that returned false without setting it would
        // fail here.
        uint16_t out[8] = {};
        int count = -1;
        EXPECT_EQ(Utf8ToUtf16(reinterpret_cast<const char*>(c.bytes.data()), (int)c.bytes.size(), out, &count), c.ok);
        ASSERT_EQ(count, (int)c.units.size());
        for (size_t i = 0; i < c.units.size(); ++i)
            EXPECT_EQ(out[i], c.units[i]);
    }
}

TEST(Utf16ToUtf8, PairsCombineAndLoneSurrogatesEncodeAlone)
{
    // The lone 0xD800 takes three bytes and 'A' one, which makes 4. The three bytes are the same
    // ED A0 80 that the table above expects Utf8ToUtf16 to refuse, so such text does not make the
    // round trip.
    const uint16_t lone[] = {0xD800, 0x41};
    char out[8];
    int count = 0;
    ASSERT_TRUE(Utf16ToUtf8(lone, 2, out, &count));
    ASSERT_EQ(count, 4);
    EXPECT_EQ((uint8_t)out[0], 0xED);
    EXPECT_EQ((uint8_t)out[1], 0xA0);
    EXPECT_EQ((uint8_t)out[2], 0x80);
    EXPECT_EQ(out[3], 'A');

    // The pair stands for 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which takes four bytes in
    // UTF-8.
    const uint16_t pair[] = {0xD83D, 0xDE00};
    ASSERT_TRUE(Utf16ToUtf8(pair, 2, out, &count));
    ASSERT_EQ(count, 4);
    const uint8_t expected[] = {0xF0, 0x9F, 0x98, 0x80};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ((uint8_t)out[i], expected[i]);
}

TEST(Utf8ToUtf32, OneSlotPerCharacter)
{
    // Six bytes, split 1 + 2 + 3, must come out as three slots.
    core::string text("a\xC3\xA9\xE2\x82\xAC");
    dynamic_array<uint32_t> out(kMemTempAlloc);
    ASSERT_TRUE(Utf8ToUtf32(text, out));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[1], 0xE9u);
    EXPECT_EQ(out[2], 0x20ACu);
}

TEST(DynamicBitset, GrowFillsNewBitsAndShrinkClearsTail)
{
    DynamicBitset bits;
    bits.Resize(5, false);
    bits.Set(1);
    // Only bits 5 to 39 take the fill value; bits 0 to 4 keep theirs. Forty bits need two words,
    // and the second holds bits 32 to 39, hence 0xFF.
    bits.Resize(40, true);
    EXPECT_TRUE(bits.Test(1));
    EXPECT_FALSE(bits.Test(0));
    EXPECT_TRUE(bits.Test(5));
    EXPECT_TRUE(bits.Test(39));
    EXPECT_EQ(bits.WordCount(), 2u);
    EXPECT_EQ(bits.Words()[1], 0xFFu); // bits above 40 clear
    // Word 0 held bit 1 and bits 5 to 31 before this, so 0x2 shows that the cut bits are cleared
    // in storage and not just hidden by the count.
    bits.Resize(3);
    EXPECT_EQ(bits.Words()[0], 0x2u); // bit 2 was below the old count and clear
    bits.Resize(0);
    EXPECT_EQ(bits.WordCount(), 0u);
}
