// The LZ4 plug-in: the buffer pair over caller memory, and the file pair over
// the 16,384-byte work buffer with its limits checked.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Assets/External/BrixReachKit/Plugins/iOS/lz4_plugin.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/TempFolder.h"

namespace
{
// The first term repeats every 13 bytes and the second rises by one every 64, so the data
// compresses well without being constant. Byte 1 is 7, and byte 64 is 6 + 1 = 7. For long inputs
// the sum wraps in the cast.
std::vector<char> PatternBytes(size_t count)
{
    std::vector<char> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = (char)((i * 7) % 13 + (i / 64));
    return bytes;
}

// Bytes that LZ4 cannot shrink, so that their block is longer than they are.
std::vector<char> NoiseBytes(size_t count)
{
    std::vector<char> bytes(count);
    // A fixed seed gives the same bytes on each run. It must not be zero, because shifts and
    // exclusive-ors would then yield zeros forever.
    uint32_t state = 0x12345678u;
    for (size_t i = 0; i < count; ++i)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] = (char)state;
    }
    return bytes;
}

// Binary mode keeps the bytes and their count exact. A file that cannot be opened reads as an
// empty string.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream closes on return, so the file is complete when the caller opens it. An empty vector
// still creates a file.
void WriteAll(const std::string& path, const std::vector<char>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), (std::streamsize)bytes.size());
}
}

TEST(Lz4Plugin, BufferRoundTripRestoresTheBytesWithAnExactCapacity)
{
    std::vector<char> source = PatternBytes(5000);
    // Larger than LZ4's worst case for 5000 bytes, which is 5000 + 19 + 16 = 5035, so compression
    // cannot fail for lack of room.
    std::vector<char> block(6000);
    int32_t compressed = Lz4CompressBuffer(source.data(), (int32_t)source.size(), block.data(), (int32_t)block.size());
    ASSERT_GT(compressed, 0);
    ASSERT_LT(compressed, (int32_t)source.size());

    std::vector<char> restored(source.size());
    // The return value is the number of bytes restored, and a capacity of exactly that many is
    // enough.
    EXPECT_EQ(5000, Lz4DecompressBuffer(block.data(), compressed, restored.data(), (int32_t)restored.size()));
    EXPECT_EQ(source, restored);
    // One byte too little room is refused, without writing past it.
    std::vector<char> small(source.size());
    EXPECT_LT(Lz4DecompressBuffer(block.data(), compressed, small.data(), (int32_t)small.size() - 1), 0);
}

TEST(Lz4Plugin, BufferFailuresAreValuesNotCrashes)
{
    std::vector<char> noise = NoiseBytes(1000);
    char tiny[16];
    // Failure is 0 when compressing but negative when decompressing, so callers must test the two
    // results differently.
    EXPECT_EQ(0, Lz4CompressBuffer(noise.data(), (int32_t)noise.size(), tiny, sizeof(tiny)));
    EXPECT_EQ(0, Lz4CompressBuffer(nullptr, 10, tiny, sizeof(tiny)));
    const char garbage[] = {(char)0xF0, 1, 2};
    EXPECT_LT(Lz4DecompressBuffer(garbage, sizeof(garbage), tiny, sizeof(tiny)), 0);
    EXPECT_LT(Lz4DecompressBuffer(nullptr, 4, tiny, sizeof(tiny)), 0);
    EXPECT_LT(Lz4DecompressBuffer(garbage, sizeof(garbage), nullptr, 16), 0);
}

TEST(Lz4Plugin, WriteFileCountsEightByteUnitsAndLoadFileRestoresThem)
{
    TempFolder folder("lz4plugin");
    std::string path = folder / "save.lz4";
    std::vector<char> data = PatternBytes(32);
    // The count is in units of 8 bytes, so 4 stands for the 32 bytes prepared above.
    int32_t written = WriteFile(path.c_str(), data.data(), 4);
    ASSERT_GT(written, 0);
    // The file is the bare block of the 32 bytes, nothing else.
    std::string file = ReadAll(path);
    ASSERT_EQ((size_t)written, file.size());
    std::vector<char> decoded(32);
    // Decoding the file with the buffer function shows that no header or length precedes the
    // block.
    EXPECT_EQ(32, Lz4DecompressBuffer(file.data(), (int32_t)file.size(), decoded.data(), 32));
    EXPECT_EQ(data, decoded);

    // LoadFile is given no capacity, so the caller has to provide the full 16,384 bytes. The 'x'
    // filling reveals how far it writes.
    std::vector<char> destination(kLz4PluginWorkBufferSize, 'x');
    EXPECT_EQ(32, LoadFile(path.c_str(), destination.data()));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), destination.begin()));
    EXPECT_EQ('x', destination[32]);
}

TEST(Lz4Plugin, TheFullOutputLimitRoundTrips)
{
    TempFolder folder("lz4plugin");
    std::string path = folder / "full.lz4";
    std::vector<char> data = PatternBytes(kLz4PluginWorkBufferSize);
    // 16,384 / 8 = 2048 units, the largest output that LoadFile can restore. The pattern shrinks,
    // so its block fits the work buffer.
    ASSERT_GT(WriteFile(path.c_str(), data.data(), kLz4PluginWorkBufferSize / 8), 0);
    std::vector<char> destination(kLz4PluginWorkBufferSize);
    EXPECT_EQ(kLz4PluginWorkBufferSize, LoadFile(path.c_str(), destination.data()));
    EXPECT_EQ(data, destination);
}

TEST(Lz4Plugin, WriteFileRefusesWhatTheWorkBufferCannotHoldAndKeepsTheOldFile)
{
    TempFolder folder("lz4plugin");
    std::string path = folder / "save.lz4";
    std::vector<char> data = PatternBytes(64);
    int32_t good = WriteFile(path.c_str(), data.data(), 8);
    ASSERT_GT(good, 0);
    // Kept to show that a refused write leaves the earlier file as it was.
    std::string before = ReadAll(path);

    LogCapture::Scope capture;
    // Noise compresses to more than it is: 16,384 bytes of it do not fit.
    std::vector<char> noise = NoiseBytes(kLz4PluginWorkBufferSize);
    EXPECT_LT(WriteFile(path.c_str(), noise.data(), kLz4PluginWorkBufferSize / 8), 0);
    // Counts whose byte length is negative or overflows 32 bits.
    EXPECT_LT(WriteFile(path.c_str(), data.data(), -1), 0);
    // INT32_MAX / 8 + 1 is 268,435,456, and eight times that is 2,147,483,648, one more than a
    // 32-bit signed integer can hold.
    EXPECT_LT(WriteFile(path.c_str(), data.data(), INT32_MAX / 8 + 1), 0);
    EXPECT_LT(WriteFile(path.c_str(), data.data(), INT32_MAX), 0);
    EXPECT_LT(WriteFile(nullptr, data.data(), 1), 0);
    EXPECT_EQ(before, ReadAll(path));
    // One message for each refusal: the noise, the negative count, the two overflowing counts and
    // the null path.
    EXPECT_EQ(5, LogCapture::Count("lz4_plugin: WriteFile"));

    // These arguments are acceptable, but the folder does not exist, so the failure comes from
    // creating the file and has its own message.
    EXPECT_LT(WriteFile((folder / "missing/save.lz4").c_str(), data.data(), 1), 0);
    EXPECT_TRUE(LogCapture::Contains("lz4_plugin: cannot create"));
}

TEST(Lz4Plugin, LoadFileRefusesUnopenableLongAndMalformedFiles)
{
    TempFolder folder("lz4plugin");
    LogCapture::Scope capture;
    std::vector<char> destination(kLz4PluginWorkBufferSize, 'x');

    struct Case
    {
        const char* name;
        std::vector<char> bytes;
        const char* logged;
    };
    // The first file is one byte over the limit, so its length alone condemns it. The other two
    // are short enough and are refused when decoded.
    std::vector<Case> cases = {
        {"long", std::vector<char>(kLz4PluginWorkBufferSize + 1, 0), "exceeds 16384 bytes"},
        {"empty", {}, "not a valid LZ4 block"},
        {"garbage", {(char)0xF0, 1, 2, 3}, "not a valid LZ4 block"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string path = folder / c.name;
        WriteAll(path, c.bytes);
        // Two rows expect the same text, so a message left from the row before would hide a
        // missing one.
        LogCapture::Clear();
        EXPECT_LT(LoadFile(path.c_str(), destination.data()), 0);
        EXPECT_TRUE(LogCapture::Contains(c.logged));
    }
    // The destination is shared by all rows, so this one check covers the three of them.
    EXPECT_EQ('x', destination[0]) << "a refused file decompresses nothing";
    // A block whose output exceeds the 16,384-byte destination.
    std::vector<char> big = PatternBytes(kLz4PluginWorkBufferSize + 8);
    // The 16,392 bytes shrink to a block below the file limit. The file therefore passes the
    // length check, and it is the size of its output that gets it refused.
    std::vector<char> block(kLz4PluginWorkBufferSize);
    int32_t length = Lz4CompressBuffer(big.data(), (int32_t)big.size(), block.data(), (int32_t)block.size());
    ASSERT_GT(length, 0);
    // Cuts off the unused tail, which would otherwise be written to the file as part of the block.
    block.resize((size_t)length);
    WriteAll(folder / "too-much", block);
    EXPECT_LT(LoadFile((folder / "too-much").c_str(), destination.data()), 0);

    EXPECT_LT(LoadFile((folder / "absent").c_str(), destination.data()), 0);
    EXPECT_TRUE(LogCapture::Contains("lz4_plugin: cannot open"));
    // A folder's path is refused with a negative result too, like a missing file or a null path.
    EXPECT_LT(LoadFile(folder.path().c_str(), destination.data()), 0);
    EXPECT_LT(LoadFile(nullptr, destination.data()), 0);
}
