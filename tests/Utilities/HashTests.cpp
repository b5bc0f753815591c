/*
 * Pins two hash functions to fixed results and checks how Hash128 behaves on top of them. The
 * table tests hash prefixes of one generated byte pattern, at lengths chosen around the points
 * where the algorithms change path, and print the length of a failing row. The other tests cover
 * chaining, folding to 32 bits and the byte-wise transfer of a Hash128.
 */
#include <gtest/gtest.h>

#include "Runtime/Utilities/CityHash.h"
#include "Runtime/Utilities/Hash128.h"

#include <string>
#include <vector>

namespace
{
std::vector<uint8_t> Pattern(size_t n)
{
    std::vector<uint8_t> v(n);
    // Bytes run 3, 10, 17 and so on, and the cast wraps them modulo 256. The expected hashes of
    // the nonempty rows depend on this formula, so changing it invalidates both tables.
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(i * 7 + 3);
    return v;
}
} // namespace

TEST(Hash, CityHash64KnownValuesAcrossLengthClasses)
{
    EXPECT_EQ(CityHash64("", 0), 0x9ae16a3b2f90404fULL);
    struct Case { size_t length; uint64_t hash; };
    // CityHash64 treats lengths up to 16, 17 to 32, 33 to 64 and above 64 differently, so the
    // table has a length on each side of these limits.
    const Case cases[] = {
        {1, 0xbec09cc447469d8bULL}, {3, 0x40b4412e33eefd64ULL}, {4, 0xf3c7ee05197a7b92ULL},
        {8, 0x0c97ecbc1e9d2626ULL}, {16, 0x7eda0ed8c837a168ULL}, {17, 0xc9518fe63ebf6127ULL},
        {32, 0xa53f806f23a314e8ULL}, {33, 0x0d861240f8a6c64bULL}, {64, 0x1ccefea99389ae75ULL},
        {65, 0xacf6a69f1f078342ULL}, {128, 0x899e1a09acbba491ULL}, {1000, 0x94a5db893804c92eULL},
    };
    std::vector<uint8_t> data = Pattern(1000);
    for (const Case& c : cases)
        EXPECT_EQ(CityHash64(data.data(), c.length), c.hash) << c.length;
    // Unaligned input gives the same answer as aligned input.
    std::vector<uint8_t> shifted(1001);
    std::copy(data.begin(), data.end(), shifted.begin() + 1);
    EXPECT_EQ(CityHash64(shifted.data() + 1, 1000), 0x94a5db893804c92eULL);
}

TEST(Hash, SpookyHash128KnownValuesShortAndLongPaths)
{
    // h1 and h2 belong to the seeds 0 and 0, seeded1 and seeded2 to the seeds 1 and 2. SpookyHash
    // changes from its short to its long algorithm at 192 bytes, hence the rows 191, 192 and 193.
    struct Case { size_t length; uint64_t h1, h2, seeded1, seeded2; };
    const Case cases[] = {
        {0, 0x232706fc6bf50919ULL, 0x8b72ee65b4e851c7ULL, 0xeec07ed910bce07aULL, 0xfce8383cffab081dULL},
        {1, 0x4b87fa4c899cff30ULL, 0x81b68b651a1176a5ULL, 0xdac0cd68f3e4881bULL, 0xbff5568c000257b4ULL},
        {15, 0x80ff2557a5f3fce9ULL, 0x9f9124303074ed55ULL, 0x9c691efe4be0d4aeULL, 0x8b4e12dab95d33b8ULL},
        {31, 0xb8cc43d889b92e0cULL, 0x833b8c390ccc43c5ULL, 0x34b54096130ca3ccULL, 0x340fce40c01b1367ULL},
        {100, 0x9c6d47f3223495a7ULL, 0x0a9a967ba851da93ULL, 0xf21f6cb468e0206aULL, 0x1cdfd12b0b836757ULL},
        {191, 0x5a8b556721e70004ULL, 0xbfbe8ba61a7acb43ULL, 0x3a4edaea67b74cb6ULL, 0x57461930eb9c5a1bULL},
        {192, 0x4bd5231fc1b3b9cfULL, 0xf70d440762d6f476ULL, 0x8e881626389a6e08ULL, 0xe09878f0be849fd1ULL},
        {193, 0x898f9ebe5674b3c2ULL, 0xe9529fbaf0941aa2ULL, 0xde90607f9d120dddULL, 0x48e17b59d6705886ULL},
        {1000, 0x85072d3218a51b05ULL, 0x2412672ca9b5bf48ULL, 0xa524941a45826695ULL, 0xf3e6c50d7af3486fULL},
    };
    std::vector<uint8_t> data = Pattern(1000);
    for (const Case& c : cases)
    {
        // Both words are seed and result at once, so they have to be set anew before each call.
        uint64_t a = 0, b = 0;
        SpookyHash128(data.data(), c.length, &a, &b);
        EXPECT_EQ(a, c.h1) << c.length;
        EXPECT_EQ(b, c.h2) << c.length;
        uint64_t s1 = 1, s2 = 2;
        SpookyHash128(data.data(), c.length, &s1, &s2);
        EXPECT_EQ(s1, c.seeded1) << c.length;
        EXPECT_EQ(s2, c.seeded2) << c.length;
    }
}

TEST(Hash, Hash128ChainingIsNotStreaming)
{
    std::vector<uint8_t> data = Pattern(64);
    Hash128 whole;
    SpookyHash128(data.data(), 64, whole);
    Hash128 parts;
    SpookyHash128(data.data(), 32, parts);
    // The first result serves as the seed of a new hash. Equal data therefore gives equal results
    // only if it is cut into the same pieces.
    SpookyHash128(data.data() + 32, 32, parts);
    EXPECT_NE(whole, parts);

    Hash128 h(0x0000000100000002ULL, 0x0000000400000008ULL);
    // The four 32-bit words are 1, 2, 4 and 8, a separate bit each, so 0xF shows that all of them
    // take part.
    EXPECT_EQ(Hash128Fold32(h), 0xFu);
    h.Reset();
    EXPECT_FALSE(h.IsValid());
}

namespace
{
// Takes the place of a serializer; the two vectors run in parallel and keep the order of the
// calls.
struct RecordingTransfer
{
    std::vector<std::string> names;
    std::vector<int> values;
    void Transfer(uint8_t& v, const char* name)
    {
        names.emplace_back(name);
        values.push_back(v);
    }
};
} // namespace

TEST(Hash, Hash128TransfersSixteenNamedBytes)
{
    // With the low byte stored first, byte i holds the value i, so the loop below checks order and
    // value together.
    Hash128 h(0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL);
    RecordingTransfer t;
    h.Transfer(t);
    ASSERT_EQ(t.names.size(), 16u);
    EXPECT_EQ(t.names[0], "bytes[0]");
    EXPECT_EQ(t.names[15], "bytes[15]");
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(t.values[i], i);
}
