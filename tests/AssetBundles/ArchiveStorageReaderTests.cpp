/*
 * Builds archives in memory with the writers of ArchiveTestSupport.h, hands them to
 * ArchiveStorageReader and compares what comes back with the payload that went in. The fixture
 * creates the file system before each test and destroys it afterwards, so a reader has to be
 * released inside the test that made it. Most tests go through Mount, which writes the bytes to a
 * temporary folder and reads the header, then through ReadAt, directly or in chunks by ReadAll.
 * The failure tests patch single fields at offsets the writers report, or cut the file, and check
 * the result code, the byte count and the captured log. The damage test takes its own path through
 * memory files.
 */
#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

#include "Runtime/AssetBundles/ArchiveStorageReader.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem.h"
#include "tests/AssetBundles/ArchiveTestSupport.h"
#include "tests/Support/LogCapture.h"

using namespace testsupport;

namespace
{
// Mount returns null on a refused archive after releasing the reader itself, so a test releases
// only what it got back. Since Mount reuses "a.bundle" unless given another name, a second Mount
// in one test overwrites the first file.
class ArchiveReaderTest : public ::testing::Test
{
protected:
    void SetUp() override { CreateFileSystem(); }
    void TearDown() override { DestroyFileSystem(); }

    // Writes the archive and reads its header; the caller releases.
    ArchiveStorageReader* Mount(const Bytes& archive, int* result = nullptr, const char* name = "a.bundle")
    {
        std::string path = m_Folder / name;
        // EXPECT and not ASSERT: the fatal macros of gtest return void, which a function with a
        // return value cannot do.
        EXPECT_TRUE(WriteWholeFile(path, archive));
        ArchiveStorageReader* reader = VELMO_NEW(ArchiveStorageReader, kMemFile, kMemFile);
        int r = reader->ReadHeader(path.c_str(), 0, true);
        if (result)
            *result = r;
        if (r != kArchiveReadOk)
        {
            reader->Release();
            return nullptr;
        }
        return reader;
    }

    // Gives an empty buffer as soon as one read fails or comes up short, so a single comparison
    // with the payload covers both failure and wrong bytes. For 300000 bytes in chunks of 70001 it
    // makes four full reads and a last one of 19996.
    static Bytes ReadAll(ArchiveStorageReader* reader, uint64_t length, uint64_t chunk)
    {
        Bytes out(length);
        uint64_t at = 0;
        while (at < length)
        {
            uint64_t got = 0;
            uint64_t want = std::min<uint64_t>(chunk, length - at);
            if (!reader->ReadAt(at, want, out.data() + at, &got) || got != want)
                return Bytes();
            at += got;
        }
        return out;
    }

    TempFolder m_Folder;
};

// One row of the parameterized test: how the blocks are stored and how the block table is stored
// and placed.
struct FormCase
{
    const char* name;
    // As Compress takes it: 0 stored, 1 LZMA, 2 and 3 both LZ4.
    int blockType;
    bool streamed;
    // The low 6 bits give the compression of the table, 0x40 says it lists the nodes, 0x80 puts it
    // behind the blocks. 0xC2 is therefore an LZ4 table with nodes at the end of the file.
    uint32_t tableFlags;
    const char* signature;
};

class ArchiveFormTest : public ArchiveReaderTest, public ::testing::WithParamInterface<FormCase>
{
};

TEST_P(ArchiveFormTest, CurrentFormReadsBackItsPayload)
{
    const FormCase& c = GetParam();
    CurrentArchiveSpec spec;
    spec.signature = c.signature;
    spec.payload = MakePayload(300000);
    spec.blockSize = 100000;
    spec.blockType = c.blockType;
    spec.streamed = c.streamed;
    spec.flags = c.tableFlags;
    // The two nodes cover the payload without a gap: 0 to 1000, then 1000 to 300000.
    spec.nodes = {{"first", 0, 1000, 4}, {"second", 1000, 299000, 0}};
    ArchiveStorageReader* reader = Mount(BuildCurrentArchive(spec).bytes);
    ASSERT_NE(reader, nullptr);
    // 300000 bytes cut every 100000 give three full blocks.
    EXPECT_EQ(reader->GetBlocks().size(), 3u);
    ASSERT_EQ(reader->GetNodes().size(), 2u);
    EXPECT_EQ(reader->GetNodes()[1].path, "second");
    EXPECT_EQ(reader->GetPayloadLength(), spec.payload.size());
    // Reads of odd sizes cross block (and window) boundaries.
    EXPECT_EQ(ReadAll(reader, spec.payload.size(), 70001), spec.payload);
    // Whole blocks in one read, and again once they may be cached.
    EXPECT_EQ(ReadAll(reader, spec.payload.size(), spec.payload.size()), spec.payload);
    // Chunks equal to the block size start and end exactly on block borders, the one alignment the
    // 70001-byte reads never have after the first.
    EXPECT_EQ(ReadAll(reader, spec.payload.size(), 100000), spec.payload);
    reader->Close();
    reader->Release();
}

// The name of each row becomes part of the test name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Forms, ArchiveFormTest,
    ::testing::Values(FormCase{"Stored", 0, false, 0x40, "VelmoFS"}, FormCase{"Lzma", 1, false, 0x40, "VelmoFS"},
                      FormCase{"Lz4", 2, false, 0x40, "VelmoFS"}, FormCase{"Lz4Type3", 3, false, 0x42, "VelmoFS"},
                      FormCase{"LzmaStreamed", 1, true, 0x41, "VelmoFS"}, FormCase{"StoredStreamed", 0, true, 0x40, "VelmoFS"},
                      FormCase{"TableAtEnd", 2, false, 0xC2, "VelmoFS"}, FormCase{"WebVersion6", 2, false, 0x41, "VelmoWeb"}),
    [](const ::testing::TestParamInfo<FormCase>& i) { return std::string(i.param.name); });

TEST_F(ArchiveReaderTest, WebVersion6TakesTheBlockTableFromTheRealEndOfItsHeader)
{
    // The signature is one byte longer than "VelmoFS"; the block table starts
    // right after the flags field.
    CurrentArchiveSpec spec;
    spec.signature = "VelmoWeb";
    spec.payload = MakePayload(5000);
    spec.nodes = {{"only", 0, 5000, 0}};
    // With the default flags the table is stored uncompressed. The header takes 9 + 4 + 6 + 11 +
    // 20 = 50 bytes and the table 59, so the data starts at 109; a reader that assumed the shorter
    // signature would be one byte off.
    BuiltArchive built = BuildCurrentArchive(spec);
    ArchiveStorageReader* reader = Mount(built.bytes);
    ASSERT_NE(reader, nullptr);
    // The reader reports the current form's signature even though the file says "VelmoWeb".
    EXPECT_EQ(reader->GetHeader().signature, "VelmoFS");
    EXPECT_EQ(reader->GetDataStart(), built.dataStart);
    EXPECT_EQ(ReadAll(reader, 5000, 5000), spec.payload);
    reader->Release();
}

TEST_F(ArchiveReaderTest, OlderFormsReadBackTheirPayload)
{
    std::vector<std::pair<std::string, Bytes> > files = {{"CAB-1", MakePayload(70000, 3)}, {"CAB-1.resS", MakePayload(90000, 4)}};
    std::vector<TestNode> nodes;
    // The directory is part of the payload here: 4 bytes of count, 14 for "CAB-1" and 19 for
    // "CAB-1.resS". The files therefore start at 37 and 70037, and payload.size() is 160037.
    Bytes payload = LegacyPayload(files, &nodes);

    ArchiveStorageReader* raw = Mount(BuildWebOrRawArchive(true, 3, payload), nullptr, "raw.bundle");
    ASSERT_NE(raw, nullptr);
    ASSERT_EQ(raw->GetNodes().size(), 2u);
    EXPECT_EQ(raw->GetNodes()[1].offset, nodes[1].offset);
    // The older directory stores no flags. The reader derives them from the path, 4 for a name
    // without extension and 0 for ".resS".
    EXPECT_EQ(raw->GetNodes()[0].flags, 4u);
    EXPECT_EQ(raw->GetNodes()[1].flags, 0u);
    EXPECT_EQ(ReadAll(raw, payload.size(), 40000), payload);
    raw->Release();

    // "VelmoWeb" keeps its directory inside the LZMA-alone payload.
    ArchiveStorageReader* web = Mount(BuildWebOrRawArchive(false, 5, payload), nullptr, "web.bundle");
    ASSERT_NE(web, nullptr);
    // Checked before any read on purpose: the directory only becomes complete once the payload has
    // been decompressed, so the node list is not examined until ReadAll is through.
    EXPECT_FALSE(web->IsDirectoryComplete());
    // Type 1 (LZMA) with the streamed bit 0x40.
    EXPECT_EQ(web->GetBlocks()[0].flags, 0x41);
    EXPECT_EQ(ReadAll(web, payload.size(), 40000), payload);
    EXPECT_TRUE(web->IsDirectoryComplete());
    ASSERT_EQ(web->GetNodes().size(), 2u);
    EXPECT_EQ(web->GetNodes()[1].path, "CAB-1.resS");
    web->Release();

    Bytes big = MakePayload(250000, 9);
    std::vector<TestNode> oldNodes = {{"a", 0, 100, 4}, {"b", 100, 249900, 0}};
    for (int type : {0, 1, 2})
    {
        ArchiveStorageReader* old = Mount(BuildOldArchive(big, oldNodes, 65536, type), nullptr, "old.bundle");
        ASSERT_NE(old, nullptr) << type;
        // 250000 bytes in blocks of 65536 make three full blocks and one of 53392.
        EXPECT_EQ(old->GetBlocks().size(), 4u);
        EXPECT_EQ(old->GetNodes().size(), 2u);
        EXPECT_EQ(ReadAll(old, big.size(), 100000), big) << type;
        old->Release();
    }
}

TEST_F(ArchiveReaderTest, LegacyNodeFlagsFollowTheExtension)
{
    // The extension is compared with case ("data.Assets" gives 0), and a dot in a folder name does
    // not count: "dir.d/file" has no extension and gives 4.
    struct
    {
        const char* path;
        uint32_t flags;
    } cases[] = {{"CAB-123", 4}, {"level0.sharedAssets", 4}, {"x/data.assets", 4}, {"x/data.Assets", 0}, {"CAB-1.resS", 0}, {"dir.d/file", 4}};
    for (const auto& c : cases)
        EXPECT_EQ(LegacyNodeFlagsForPath(core::string(c.path)), c.flags) << c.path;
}

TEST_F(ArchiveReaderTest, ArchiveWithoutDirectoryFlagHasNoEntriesAndOldArchiveWithoutBlocksFailsReads)
{
    CurrentArchiveSpec spec;
    // Without 0x40 the writer leaves out the node list, its count included, and the archive must
    // still mount.
    spec.flags = 0;
    spec.payload = MakePayload(1000);
    ArchiveStorageReader* reader = Mount(BuildCurrentArchive(spec).bytes);
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(reader->GetNodes().empty());
    reader->Release();

    // An empty payload has no blocks, so the writer emits a block count of 0 and no offsets.
    // Mounting succeeds; only the read fails.
    ArchiveStorageReader* old = Mount(BuildOldArchive(Bytes(), {}, 65536, 0));
    ASSERT_NE(old, nullptr);
    uint8_t b;
    // Starts at 1 so that the check below proves a failed read sets the count to 0.
    uint64_t got = 1;
    EXPECT_FALSE(old->ReadAt(0, 1, &b, &got));
    EXPECT_EQ(got, 0u);
    old->Release();
}

// Each bad archive is refused with its result and message.
TEST_F(ArchiveReaderTest, BadHeadersAreRefused)
{
    const char* kHeaderMessage = "Unable to read header from archive file: ";
    // Stored blocks and a stored table, so blockCountAt and nodesAt point at readable fields that
    // can be patched in place. There are three blocks of 1000 and one node over all 3000 bytes.
    CurrentArchiveSpec base;
    base.payload = MakePayload(3000);
    base.blockSize = 1000;
    base.nodes = {{"n", 0, 3000, 0}};

    struct Case
    {
        const char* name;
        Bytes bytes;
        int result;
        // Null where the log is not checked.
        const char* message;
    };
    std::vector<Case> cases;
    {
        CurrentArchiveSpec s = base;
        s.version = 0;
        cases.push_back({"version 0 is accepted", BuildCurrentArchive(s).bytes, kArchiveReadOk, nullptr});
        s.version = 7;
        cases.push_back({"version 7", BuildCurrentArchive(s).bytes, kArchiveNotAnArchive, kHeaderMessage});
    }
    {
        Bytes b = BuildCurrentArchive(base).bytes;
        b[0] = 'X';
        cases.push_back({"unknown signature", b, kArchiveNotAnArchive, kHeaderMessage});
    }
    {
        BuiltArchive a = BuildCurrentArchive(base);
        // The header ends with the archive size (8 bytes), packed table size, table size and flags
        // (4 each). Counted back from headerLength they sit at 20, 12, 8 and 4.
        PatchU32(a.bytes, a.headerLength - 12, 1000000); // packed size above the table size
        cases.push_back({"packed above size", a.bytes, kArchiveNotAnArchive, kHeaderMessage});
    }
    {
        CurrentArchiveSpec s = base;
        s.flags = 0x42; // LZ4 table
        BuiltArchive a = BuildCurrentArchive(s);
        PatchU32(a.bytes, a.headerLength - 8, 0xF0000000u); // table size no LZ4 table can expand to
        cases.push_back({"table size beyond its packed bytes", a.bytes, kArchiveReadFailure, kHeaderMessage});
    }
    {
        CurrentArchiveSpec s = base;
        // Compress stores types it does not know unchanged, so only the declared type 5 is wrong,
        // not the table bytes.
        s.flags = 0x45;
        cases.push_back({"table compression 5", BuildCurrentArchive(s).bytes, kArchiveNotAnArchive, "Decompressing this format (5) is not supported"});
    }
    {
        BuiltArchive a = BuildCurrentArchive(base);
        PatchU32(a.bytes, a.blockCountAt, 0x7fffffff);
        cases.push_back({"block count", a.bytes, kArchiveReadFailure, kHeaderMessage});
    }
    {
        BuiltArchive a = BuildCurrentArchive(base);
        PatchU32(a.bytes, a.nodesAt, 0x10000000);
        cases.push_back({"node count", a.bytes, kArchiveReadFailure, kHeaderMessage});
    }
    {
        BuiltArchive a = BuildCurrentArchive(base);
        // offset + size wraps around 2^64 onto a small number.
        PatchU64(a.bytes, a.nodesAt + 4, 0xFFFFFFFFFFFFFF00ull);
        PatchU64(a.bytes, a.nodesAt + 12, 0x200);
        cases.push_back({"node wraps", a.bytes, kArchiveReadFailure, kHeaderMessage});
    }
    {
        BuiltArchive a = BuildCurrentArchive(base);
        // One byte more than the payload holds.
        PatchU64(a.bytes, a.nodesAt + 12, 3001);
        cases.push_back({"node past payload", a.bytes, kArchiveReadFailure, kHeaderMessage});
    }
    {
        CurrentArchiveSpec s = base;
        s.blockType = 2;
        BuiltArchive a = BuildCurrentArchive(s);
        PatchU32(a.bytes, a.blockCountAt + 4, 0xFFFFFFF0u); // an LZ4 block claiming 4 GiB
        // The node must not be the reason for the refusal. The three sizes add up to 4294969280,
        // or 1984 if summed in 32 bits, and a 10-byte node fits either.
        PatchU64(a.bytes, a.nodesAt + 12, 10);
        cases.push_back({"huge block", a.bytes, kArchiveReadFailure, kHeaderMessage});
    }
    {
        BuiltArchive a = BuildCurrentArchive(base);
        PatchU32(a.bytes, a.blockCountAt + 8, 0x7fff0000); // stored size beyond the file
        cases.push_back({"stored past file", a.bytes, kArchiveReadFailure, kHeaderMessage});
    }
    {
        CurrentArchiveSpec s = base;
        s.flags = 0xC0;
        BuiltArchive a = BuildCurrentArchive(s);
        PatchU64(a.bytes, a.headerLength - 20, 0); // archive size 0: no table position
        cases.push_back({"table at end, size 0", a.bytes, kArchiveReadFailure, nullptr});
    }
    {
        Bytes b = BuildCurrentArchive(base).bytes;
        // Header and table stay whole; only the last stored block loses its end.
        b.resize(b.size() - 10);
        cases.push_back({"truncated data", b, kArchiveReadFailure, kHeaderMessage});
        // 20 bytes end two characters into the engine version, after signature (8), version (4)
        // and bundle version (6).
        b.resize(20);
        cases.push_back({"truncated header", b, kArchiveReadFailure, nullptr});
    }
    {
        size_t offsetsAt = 0;
        Bytes b = BuildOldArchive(MakePayload(3000), {{"n", 0, 10, 0}}, 1000, 0, &offsetsAt);
        PatchU64(b, offsetsAt + 16, 500); // payload offsets 0, 1000, 500, 3000
        cases.push_back({"decreasing offsets", b, kArchiveReadFailure, kHeaderMessage});
    }
    {
        Bytes b = BuildOldArchive(MakePayload(100), {}, 1000, 0);
        // 13 bytes of signature with its terminator, then the 8-byte position, then the version,
        // which the writer sets to 5.
        PatchU32(b, 13 + 8, 4); // version 4
        cases.push_back({"old archive version", b, kArchiveNotAnArchive, kHeaderMessage});
    }
    for (Case& c : cases)
    {
        // A scope per case, so the messages of one archive cannot satisfy or spoil the checks of
        // the next.
        LogCapture::Scope log;
        int result = 99;
        ArchiveStorageReader* reader = Mount(c.bytes, &result);
        EXPECT_EQ(result, c.result) << c.name;
        if (c.message)
        {
            EXPECT_TRUE(LogCapture::Contains(c.message)) << c.name;
        }
        // An accepted archive must also mount without logging anything.
        if (c.result == kArchiveReadOk)
        {
            EXPECT_TRUE(LogCapture::Entries().empty()) << c.name;
        }
        if (reader)
            reader->Release();
    }
}

TEST_F(ArchiveReaderTest, ReadsAcrossBlocksAndAtTheEdges)
{
    CurrentArchiveSpec spec;
    spec.payload = MakePayload(3000);
    spec.blockSize = 1000;
    spec.blockType = 2;
    ArchiveStorageReader* reader = Mount(BuildCurrentArchive(spec).bytes);
    ASSERT_NE(reader, nullptr);
    uint8_t buf[3000];
    uint64_t got = 0;
    // Takes the last 100 bytes of block 0 and the first 100 of block 1.
    ASSERT_TRUE(reader->ReadAt(900, 200, buf, &got));
    EXPECT_EQ(got, 200u);
    EXPECT_EQ(memcmp(buf, spec.payload.data() + 900, 200), 0);
    // An empty read succeeds at the last byte but fails at 3000: the start must lie below the
    // payload length even when nothing is asked for.
    EXPECT_TRUE(reader->ReadAt(2999, 0, buf, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_FALSE(reader->ReadAt(3000, 0, buf, &got));
    // A read that starts inside and runs past the end is clipped to 3000 - 2500 = 500 bytes and
    // still succeeds, so callers must look at the count.
    ASSERT_TRUE(reader->ReadAt(2500, 1000, buf, &got));
    EXPECT_EQ(got, 500u);
    reader->Release();
}

TEST_F(ArchiveReaderTest, ThreadsShareWholeBlocksAndGetTheirOwnStreamedEntries)
{
    for (bool streamed : {false, true})
    {
        CurrentArchiveSpec spec;
        spec.payload = MakePayload(200000);
        // The whole payload is one block, so both threads always want the same one.
        spec.blockSize = 200000;
        spec.blockType = 1;
        spec.streamed = streamed;
        ArchiveStorageReader* reader = Mount(BuildCurrentArchive(spec).bytes);
        ASSERT_NE(reader, nullptr);
        Bytes a, b;
        std::thread t1([&] { a = ReadAll(reader, spec.payload.size(), 30000); });
        std::thread t2([&] { b = ReadAll(reader, spec.payload.size(), 50000); });
        t1.join();
        t2.join();
        EXPECT_EQ(a, spec.payload);
        EXPECT_EQ(b, spec.payload);
        // How many entries exist depends on how the threads interleave, so the test allows one or
        // two rather than a fixed number.
        EXPECT_GE(reader->GetCacheEntryCount(), 1u);
        EXPECT_LE(reader->GetCacheEntryCount(), 2u);
        reader->Release();
    }
}

TEST_F(ArchiveReaderTest, StreamedBlockReadBackwardsRestartsAndReopenWorks)
{
    CurrentArchiveSpec spec;
    spec.payload = MakePayload(300000);
    spec.blockSize = 300000;
    spec.blockType = 1;
    spec.streamed = true;
    ArchiveStorageReader* reader = Mount(BuildCurrentArchive(spec).bytes);
    ASSERT_NE(reader, nullptr);
    uint8_t buf[1000];
    uint64_t got = 0;
    // 250000 to 10 goes backwards, which a forward-only decoder can serve only by starting over.
    // 140000 then skips ahead, and 299000 reads up to the exact end of the block.
    for (uint64_t at : {250000u, 10u, 140000u, 299000u})
    {
        ASSERT_TRUE(reader->ReadAt(at, 1000, buf, &got));
        ASSERT_EQ(got, 1000u);
        EXPECT_EQ(memcmp(buf, spec.payload.data() + at, 1000), 0) << at;
    }
    reader->Close();
    // Close drops the cached decoder state but not the block list: Open alone is enough to read
    // again, with no second ReadHeader.
    EXPECT_EQ(reader->GetCacheEntryCount(), 0u);
    ASSERT_TRUE(reader->Open());
    ASSERT_TRUE(reader->ReadAt(5, 1000, buf, &got));
    EXPECT_EQ(memcmp(buf, spec.payload.data() + 5, 1000), 0);
    reader->Close();
    reader->Release();
}

TEST_F(ArchiveReaderTest, ArchiveTruncatedAfterMountFailsReadsAndSaysSoOnce)
{
    for (int type : {0, 2, 1})
    {
        CurrentArchiveSpec spec;
        spec.payload = MakePayload(30000);
        spec.blockSize = 10000;
        spec.blockType = type;
        spec.streamed = type == 1;
        Bytes bytes = BuildCurrentArchive(spec).bytes;
        ArchiveStorageReader* reader = Mount(bytes);
        ASSERT_NE(reader, nullptr);
        // The order matters. The header has to be read while the file is whole, since a file
        // already cut is refused at mount; closing and reopening then makes the reader meet the
        // shorter file.
        reader->Close();
        // 100 bytes off the end hit the stored form of the last block, which covers payload 20000
        // to 30000.
        ASSERT_EQ(truncate((m_Folder / "a.bundle").c_str(), bytes.size() - 100), 0);
        LogCapture::Scope log;
        ASSERT_TRUE(reader->Open());
        Bytes out(30000);
        uint64_t got = 0;
        EXPECT_FALSE(reader->ReadAt(0, 30000, out.data(), &got)) << type;
        // Starts inside the damaged block, so it fails by itself and not because of the read
        // before it.
        EXPECT_FALSE(reader->ReadAt(25000, 5000, out.data(), &got)) << type;
        // Two failed reads, one message.
        EXPECT_EQ(LogCapture::Count("a.bundle is truncated"), 1) << type;
        reader->Close();
        reader->Release();
    }
}

TEST_F(ArchiveReaderTest, NodePathValidity)
{
    // A path must not be empty, start with a slash, hold a backslash or have "." or ".." as a
    // component. "..x/y" is valid because its first component merely begins with dots.
    struct
    {
        const char* path;
        bool valid;
    } cases[] = {{"a", true}, {"dir/file.txt", true}, {"..x/y", true}, {"", false}, {"/abs", false}, {"a/../b", false},
                 {"./a", false}, {"a/.", false}, {"..", false}, {"a\\b", false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsValidArchiveNodePath(core::string(c.path)), c.valid) << c.path;
}

TEST_F(ArchiveReaderTest, MissingArchiveFileCannotBeOpened)
{
    LogCapture::Scope log;
    // Built by hand because Mount would create the file first.
    ArchiveStorageReader* reader = VELMO_NEW(ArchiveStorageReader, kMemFile, kMemFile);
    EXPECT_EQ(reader->ReadHeader((m_Folder / "missing.bundle").c_str(), 0, true), kArchiveNotAnArchive);
    EXPECT_TRUE(LogCapture::Contains("Unable to open archive file: "));
    reader->Release();
}
} // namespace

namespace
{
// Every truncation and many single-byte corruptions of small archives of
// each form: the reader refuses or reads, and never reads out of bounds
// (the sanitizer build turns any stray access into a failure).
TEST_F(ArchiveReaderTest, DamagedArchivesNeverReadOutOfBounds)
{
    Bytes payload = MakePayload(2000, 5);
    std::vector<Bytes> archives;
    for (int type : {0, 1, 2})
    {
        CurrentArchiveSpec spec;
        spec.payload = payload;
        spec.blockSize = 700;
        spec.blockType = type;
        spec.streamed = type == 1;
        spec.flags = type == 2 ? 0x42 : 0x40;
        spec.nodes = {{"a", 0, 1000, 4}, {"b", 1000, 1000, 0}};
        archives.push_back(BuildCurrentArchive(spec).bytes);
    }
    std::vector<std::pair<std::string, Bytes> > files = {{"x", MakePayload(300, 2)}, {"y.assets", MakePayload(200, 3)}};
    archives.push_back(BuildWebOrRawArchive(true, 4, LegacyPayload(files)));
    archives.push_back(BuildWebOrRawArchive(false, 5, LegacyPayload(files)));
    archives.push_back(BuildOldArchive(payload, {{"a", 0, 2000, 0}}, 900, 2));

    // Damaged copies live in memory files ("mem:/"), not on disk.
    FileSystem* fs = GetFileSystem();
    // Needed before any "mem:/" path can be opened; undone at the end of the test.
    ASSERT_TRUE(fs->Mount(fs->GetMemoryFileSystem()));
    LogCapture::Scope quiet;
    Bytes out(4096);
    auto exercise = [&](const Bytes& bytes) {
        {
            // The braces destroy the writer before the reader opens the same path.
            FileAccessor writer;
            uint64_t written = 0;
            ASSERT_TRUE(writer.Open("mem:/damaged", kFileWrite));
            ASSERT_TRUE(bytes.empty() || writer.Write(bytes.size(), bytes.data(), &written));
        }
        ArchiveStorageReader* reader = VELMO_NEW(ArchiveStorageReader, kMemFile, kMemFile);
        if (reader->ReadHeader("mem:/damaged", 0, false) != kArchiveReadOk)
        {
            reader->Release();
            return;
        }
        // A damaged size field can claim a huge payload, so at most 4 * 4096 = 16384 bytes are
        // read from each copy.
        uint64_t length = std::min<uint64_t>(reader->GetPayloadLength(), 4 * out.size());
        for (uint64_t at = 0; at < length; at += out.size())
        {
            uint64_t got = 0;
            // A refused read is a fine outcome here; only a count above the buffer size fails the
            // test.
            if (!reader->ReadAt(at, out.size(), out.data(), &got))
                break;
            ASSERT_LE(got, out.size());
        }
        reader->Release();
    };
    for (const Bytes& archive : archives)
    {
        // Prefixes of 0, 5, 10 and so on bytes, beginning with the empty file.
        for (size_t n = 0; n < archive.size(); n += 5)
            exercise(Bytes(archive.begin(), archive.begin() + n));
        // Every second byte of the first 300, where the headers and tables lie, with its lowest
        // and then its highest bit flipped. Small changes disturb types and counts, large ones
        // turn sizes enormous.
        for (size_t at = 0; at < std::min<size_t>(archive.size(), 300); at += 2)
        {
            for (uint8_t flip : {uint8_t(0x01), uint8_t(0x80)})
            {
                Bytes damaged = archive;
                damaged[at] ^= flip;
                exercise(damaged);
            }
        }
    }
    fs->Unmount(fs->GetMemoryFileSystem());
}
} // namespace

namespace
{
TEST_F(ArchiveReaderTest, BlocksOfAnUnsupportedTypeFailEveryRead)
{
    CurrentArchiveSpec spec;
    spec.payload = MakePayload(3000);
    spec.blockType = 2;
    // A block entry is size (4), stored size (4) and flags (2), all big-endian. The low flag byte
    // of the first entry is thus 4 + 8 + 1 bytes past the start of the block count.
    BuiltArchive built = BuildCurrentArchive(spec);
    // Block flags of the one block: type 4.
    built.bytes[built.blockCountAt + 4 + 8 + 1] = 4;
    // The type is not looked at while mounting, so the archive opens and the refusal comes with
    // each read.
    ArchiveStorageReader* reader = Mount(built.bytes);
    ASSERT_NE(reader, nullptr);
    LogCapture::Scope log;
    uint8_t buf[100];
    uint64_t got = 0;
    EXPECT_FALSE(reader->ReadAt(0, 100, buf, &got));
    EXPECT_FALSE(reader->ReadAt(10, 100, buf, &got));
    // Logged once per failed read, unlike the truncation message.
    EXPECT_EQ(LogCapture::Count("Decompressing this format (4) is not supported on this platform."), 2);
    reader->Release();
}
} // namespace

namespace
{
// A streamed block whose stream ends before the block's size: the bytes it
// cannot give are never filled from the next block, and the read fails.
TEST_F(ArchiveReaderTest, StreamedBlockThatEndsEarlyFailsTheRead)
{
    CurrentArchiveSpec spec;
    spec.payload = MakePayload(2000);
    spec.blockSize = 1000;
    spec.blockType = 1;
    spec.streamed = true;
    // No nodes are given, so the changed block size cannot clash with one.
    BuiltArchive built = BuildCurrentArchive(spec);
    // Block 0 claims 1500 bytes; its stream holds 1000.
    PatchU32(built.bytes, built.blockCountAt + 4, 1500);
    // The payload now seems 2500 bytes long: block 0 spans 0 to 1500, of which only 1000 exist,
    // and block 1 spans 1500 to 2500.
    ArchiveStorageReader* reader = Mount(built.bytes);
    ASSERT_NE(reader, nullptr);
    LogCapture::Scope log;
    Bytes out(2500);
    uint64_t got = 0;
    // The bytes the stream does have are delivered, and nothing is logged until a read needs more.
    ASSERT_TRUE(reader->ReadAt(0, 1000, out.data(), &got));
    EXPECT_EQ(memcmp(out.data(), spec.payload.data(), 1000), 0);
    EXPECT_TRUE(LogCapture::Entries().empty());
    EXPECT_FALSE(reader->ReadAt(0, 2500, out.data(), &got));
    EXPECT_LE(got, 1000u);
    // Lies wholly in the gap from 1000 to 1500, so not one byte can be given.
    EXPECT_FALSE(reader->ReadAt(1200, 100, out.data(), &got));
    EXPECT_EQ(got, 0u);
    // The intact block after it still reads.
    ASSERT_TRUE(reader->ReadAt(1500, 1000, out.data(), &got));
    // Position 1500 in the archive is byte 1000 of the original payload, the start of block 1.
    EXPECT_EQ(memcmp(out.data(), spec.payload.data() + 1000, 1000), 0);
    // Two reads ran into the early end, but it is reported once.
    EXPECT_EQ(LogCapture::Count("a.bundle is corrupted: a streamed block ends before its size"), 1);
    reader->Release();
}
} // namespace
