/*
 * Reads and writes whole files and assembles archives byte by byte in memory, so that tests know
 * exactly what each field holds. The Put functions append big-endian values and the Patch
 * functions overwrite them in place. The builders rely on both: a field that depends on later data
 * is first written as 0 and patched once the length is known. Each builder cuts its payload into
 * blocks or takes it whole, runs it through Compress and joins header, tables and data. Tests use
 * the same Patch functions, with the offsets the builders hand out, to damage single fields.
 */
#pragma once
// Shared by the file-system and archive tests: whole-file helpers and a
// small writer of archives in every form. The temporary folder and the log
// and console capture are tests/Support's TempFolder and LogCapture.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <lz4.h>
#include <lzma.h>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/VirtualFileSystem/FileSystemHandler.h"
#include "tests/Support/TempFolder.h"

namespace testsupport
{
typedef std::vector<uint8_t> Bytes;

inline bool WriteWholeFile(const std::string& path, const void* data, size_t size)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // An empty vector may have a null data pointer, so fwrite is skipped for size 0.
    bool ok = size == 0 || fwrite(data, 1, size, f) == size;
    // fclose comes first so the file is closed even after a short write. Its result counts too,
    // because buffered bytes may only reach the disk there.
    return fclose(f) == 0 && ok;
}
inline bool WriteWholeFile(const std::string& path, const Bytes& b) { return WriteWholeFile(path, b.data(), b.size()); }
inline bool WriteWholeFile(const std::string& path, const std::string& s) { return WriteWholeFile(path, s.data(), s.size()); }

// The paths a handler enumerates in the folder entry, as a set; "<fail>"
// alone when the handler refuses the enumeration.
inline std::set<std::string> ListEntries(FileSystemHandler& handler, FileEntryData& folder, bool recursive, int filters)
{
    FileEntryInfoList list;
    // A set hides order and repeats, so tests compare what was listed, not in which sequence.
    std::set<std::string> out;
    if (!handler.Enumerate(folder, list, recursive, nullptr, filters))
        out.insert("<fail>");
    for (size_t i = 0; i < list.size(); ++i)
        out.insert(list[i].path);
    return out;
}

// A file that cannot be opened and an empty file both give an empty string.
inline std::string ReadWholeFile(const std::string& path)
{
    std::string out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        out.append(buf, n);
    fclose(f);
    return out;
}

// ---------------------------------------------------------------------------
// Encoding

inline void PutU16(Bytes& b, uint16_t v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
// Highest byte first: 0x12345678 is appended as 12 34 56 78.
inline void PutU32(Bytes& b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(uint8_t(v >> s));
}
inline void PutU64(Bytes& b, uint64_t v)
{
    PutU32(b, uint32_t(v >> 32));
    PutU32(b, uint32_t(v));
}
// Adds a terminating zero, so every text field takes its length plus one.
inline void PutText(Bytes& b, const std::string& s)
{
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
}
inline void PutBytes(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
// Never grows the buffer: at + 4 must not exceed its size.
inline void PatchU32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (24 - 8 * i));
}
inline void PatchU64(Bytes& b, size_t at, uint64_t v)
{
    PatchU32(b, at, uint32_t(v >> 32));
    PatchU32(b, at + 4, uint32_t(v));
}

inline Bytes CompressLz4(const uint8_t* data, size_t size)
{
    // With room for the worst case the call cannot run out of output. A result of 0 or less
    // becomes an empty buffer.
    Bytes out(LZ4_compressBound(int(size)));
    int n = LZ4_compress_default(reinterpret_cast<const char*>(data), reinterpret_cast<char*>(out.data()), int(size), int(out.size()));
    out.resize(n > 0 ? size_t(n) : 0);
    return out;
}

// 5-byte properties header followed by a raw LZMA1 stream (with its end
// marker).
inline Bytes CompressLzma(const uint8_t* data, size_t size, uint32_t dictionarySize = 1 << 16)
{
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    // Must follow the preset, which fills in a dictionary size of its own.
    options.dict_size = dictionarySize;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    // LZMA1 properties take 5 bytes: one for the coding parameters and four for the dictionary
    // size.
    Bytes out(5);
    if (lzma_properties_encode(filters, out.data()) != LZMA_OK)
        return Bytes();
    // The properties header stores the dictionary size little-endian.
    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&s, filters) != LZMA_OK)
        return Bytes();
    // Leaves half the input plus 1024 bytes spare, because data that does not compress grows a
    // little and tiny inputs still need the end marker.
    Bytes raw(size + size / 2 + 1024);
    s.next_in = data;
    s.avail_in = size;
    s.next_out = raw.data();
    s.avail_out = raw.size();
    lzma_ret r;
    do
        r = lzma_code(&s, LZMA_FINISH);
    while (r == LZMA_OK && s.avail_out > 0);
    size_t produced = raw.size() - s.avail_out;
    // Called before the result is checked, so the encoder is freed on failure as well. A loop that
    // stopped for lack of room leaves LZMA_OK, which also counts as failure.
    lzma_end(&s);
    if (r != LZMA_STREAM_END)
        return Bytes();
    out.insert(out.end(), raw.begin(), raw.begin() + produced);
    return out;
}

inline Bytes Compress(int type, const uint8_t* data, size_t size)
{
    if (type == 1)
        return CompressLzma(data, size);
    if (type == 2 || type == 3)
        return CompressLz4(data, size);
    // Type 0 and every unknown type are copied unchanged, which lets a test declare an unsupported
    // type over plain bytes.
    return Bytes(data, data + size);
}

// The same size and seed give the same bytes each time, and a shorter payload is a prefix of a
// longer one with the same seed.
inline Bytes MakePayload(size_t size, uint32_t seed = 1)
{
    // Compressible but not trivial: words from a small vocabulary.
    static const char* words[] = {"alpha ", "bravo ", "charlie ", "delta ", "echo ", "foxtrot ", "golf ", "hotel "};
    Bytes out;
    out.reserve(size);
    uint32_t x = seed;
    while (out.size() < size)
    {
        x = x * 1103515245u + 12345u;
        // Picks the word from bits 16 to 18, as the low bits of such a generator repeat after a
        // few steps.
        const char* w = words[(x >> 16) & 7];
        for (const char* c = w; *c && out.size() < size; ++c)
            out.push_back(uint8_t(*c));
        // The low five bits run through all 32 values in turn, so one word in 32 is followed by an
        // extra byte that need not be text.
        if ((x & 0x1f) == 0 && out.size() < size)
            out.push_back(uint8_t(x >> 8));
    }
    return out;
}

// A directory entry; the offset counts from the start of the uncompressed payload.
struct TestNode
{
    std::string path;
    uint64_t offset;
    uint64_t size;
    uint32_t flags;
};

// The current form ("VelmoFS", or "VelmoWeb" with version 6).
struct CurrentArchiveSpec
{
    std::string signature = "VelmoFS";
    uint32_t version = 6;
    std::string bundleVersion = "5.x.x";
    std::string engineVersion = "3042.7.5f2";
    // 0x40 adds the node list to the table, and 0x80 puts the table behind the blocks.
    uint32_t flags = 0x40; // low 6 bits: block-table compression
    Bytes payload;
    // Must not be 0, since the loop that cuts the payload advances by it.
    uint32_t blockSize = 1 << 17;
    int blockType = 0;
    // Sets 0x40 in the flags of each block, which is unrelated to 0x40 in the archive flags.
    bool streamed = false;
    // Written as given, without a check against the payload, so a test can describe nodes that do
    // not fit.
    std::vector<TestNode> nodes;
};

struct BuiltArchive
{
    Bytes bytes;
    size_t headerLength = 0; // where the block table starts (flag 0x80 clear)
    size_t blockCountAt = 0; // of an uncompressed block table
    size_t nodesAt = 0; // node count of an uncompressed block table
    size_t dataStart = 0;
    std::vector<Bytes> storedBlocks;
};

inline BuiltArchive BuildCurrentArchive(const CurrentArchiveSpec& spec)
{
    BuiltArchive built;
    Bytes blocks, table;
    std::vector<uint32_t> sizes;
    // The last block may be shorter, and an empty payload gives no blocks at all.
    for (size_t at = 0; at < spec.payload.size(); at += spec.blockSize)
    {
        size_t n = std::min<size_t>(spec.blockSize, spec.payload.size() - at);
        Bytes stored = Compress(spec.blockType, spec.payload.data() + at, n);
        built.storedBlocks.push_back(stored);
        sizes.push_back(uint32_t(n));
        PutBytes(blocks, stored);
    }
    // 16 filler bytes precede the block count, so countAt is 16.
    table.resize(16, 0xAB);
    size_t countAt = table.size();
    PutU32(table, uint32_t(sizes.size()));
    for (size_t i = 0; i < sizes.size(); ++i)
    {
        PutU32(table, sizes[i]);
        PutU32(table, uint32_t(built.storedBlocks[i].size()));
        // A streamed LZMA block gets 1 | 0x40 = 0x41.
        PutU16(table, uint16_t(spec.blockType | (spec.streamed ? 0x40 : 0)));
    }
    size_t nodesAt = table.size();
    if (spec.flags & 0x40)
    {
        PutU32(table, uint32_t(spec.nodes.size()));
        for (const TestNode& n : spec.nodes)
        {
            PutU64(table, n.offset);
            PutU64(table, n.size);
            PutU32(table, n.flags);
            PutText(table, n.path);
        }
    }
    // The table is packed as one piece after it is complete; the header needs both its packed and
    // its plain size.
    Bytes packed = Compress(spec.flags & 0x3f, table.data(), table.size());

    Bytes header;
    PutText(header, spec.signature);
    PutU32(header, spec.version);
    PutText(header, spec.bundleVersion);
    PutText(header, spec.engineVersion);
    size_t sizeAt = header.size();
    // Place for the total archive size, known only when everything has been appended.
    PutU64(header, 0);
    PutU32(header, uint32_t(packed.size()));
    PutU32(header, uint32_t(table.size()));
    PutU32(header, spec.flags);
    built.headerLength = header.size();
    Bytes& out = built.bytes;
    out = header;
    // The header is the same in both layouts; only the order of table and blocks differs. With the
    // table at the end, blockCountAt and nodesAt stay 0 and must not be used.
    if (spec.flags & 0x80)
    {
        built.dataStart = out.size();
        PutBytes(out, blocks);
        PutBytes(out, packed);
    }
    else
    {
        built.blockCountAt = out.size() + countAt;
        built.nodesAt = out.size() + nodesAt;
        PutBytes(out, packed);
        built.dataStart = out.size();
        PutBytes(out, blocks);
    }
    PatchU64(out, sizeAt, out.size());
    return built;
}

// Directory of the older forms: count, then path, u32 offset, u32 size;
// node offsets are made relative to the payload that begins with it.
inline Bytes LegacyPayload(const std::vector<std::pair<std::string, Bytes> >& files, std::vector<TestNode>* nodes = nullptr)
{
    // The directory length has to be known first, because the offsets written into it count from
    // its own start. Files "x" (300 bytes) and "y.assets" give 4 + 10 + 17 = 31, so they begin at
    // 31 and 331.
    size_t dirSize = 4;
    for (const auto& f : files)
        dirSize += f.first.size() + 1 + 8;
    Bytes out;
    PutU32(out, uint32_t(files.size()));
    uint64_t at = dirSize;
    for (const auto& f : files)
    {
        PutText(out, f.first);
        PutU32(out, uint32_t(at));
        PutU32(out, uint32_t(f.second.size()));
        if (nodes)
            nodes->push_back({f.first, at, f.second.size(), 0});
        at += f.second.size();
    }
    for (const auto& f : files)
        PutBytes(out, f.second);
    return out;
}

// "VelmoRaw" (stored) or "VelmoWeb" (LZMA-alone) over a payload.
inline Bytes BuildWebOrRawArchive(bool raw, uint32_t version, const Bytes& payload)
{
    Bytes stored;
    if (raw)
        stored = payload;
    else
    {
        Bytes lzma = CompressLzma(payload.data(), payload.size());
        // The length field goes between the 5 property bytes and the stream, so the compressed
        // data is split there.
        stored.assign(lzma.begin(), lzma.begin() + 5);
        PutU64(stored, payload.size()); // the LZMA-alone length field
        stored.insert(stored.end(), lzma.begin() + 5, lzma.end());
    }
    Bytes h;
    PutText(h, raw ? "VelmoRaw" : "VelmoWeb");
    PutU32(h, version);
    PutText(h, "5.x.x");
    PutText(h, "3042.7.5f2");
    // Later versions have more header fields, and a reader must skip exactly those: 20 bytes here
    // from version 4, and 4 more each from versions 2 and 3 below.
    if (version >= 4)
    {
        h.resize(h.size() + 16, 0x11);
        PutU32(h, 0);
    }
    PutU32(h, 0);
    size_t dataOffsetAt = h.size();
    PutU32(h, 0);
    PutU32(h, 1);
    PutU32(h, 1);
    PutU32(h, uint32_t(stored.size()));
    PutU32(h, uint32_t(payload.size()));
    if (version >= 2)
        PutU32(h, 0);
    if (version >= 3)
        PutU32(h, 0);
    // The data begins where the header ends, which depends on the version: at 62 for version 3 and
    // at 82 for version 5.
    PatchU32(h, dataOffsetAt, uint32_t(h.size()));
    PutBytes(h, stored);
    return h;
}

// "VelmoArchive": header body at P, directory and block offsets at P + D.
inline Bytes BuildOldArchive(const Bytes& payload, const std::vector<TestNode>& nodes, uint32_t blockSize, int blockType,
                             size_t* offsetsAt = nullptr)
{
    std::vector<Bytes> stored;
    // Both lists start with 0 and get the end of each block, so they hold one entry more than
    // there are blocks; block i spans entries i to i + 1.
    std::vector<uint64_t> payloadOffsets{0}, storedOffsets{0};
    for (size_t at = 0; at < payload.size(); at += blockSize)
    {
        size_t n = std::min<size_t>(blockSize, payload.size() - at);
        stored.push_back(Compress(blockType, payload.data() + at, n));
        payloadOffsets.push_back(payloadOffsets.back() + n);
        storedOffsets.push_back(storedOffsets.back() + stored.back().size());
    }
    Bytes out;
    PutText(out, "VelmoArchive");
    size_t pAt = out.size();
    PutU64(out, 0);
    size_t p = out.size();
    // P points right behind itself: 13 bytes of signature plus 8 make 21.
    PatchU64(out, pAt, p);
    PutU32(out, 5);
    PutText(out, "5.x.x");
    PutText(out, "3042.7.5f2");
    out.resize(out.size() + 16, 0x22);
    PutU32(out, 0);
    PutU32(out, 0);
    size_t dAt = out.size();
    PutU32(out, 0);
    // D counts from P, not from the start of the file: the directory begins at 70, so D is 70 - 21
    // = 49.
    PatchU32(out, dAt, uint32_t(out.size() + 0 - p));
    size_t dataOffsetAt = out.size();
    PutU32(out, 0);
    PutU32(out, uint32_t(nodes.size()));
    for (const TestNode& n : nodes)
    {
        PutU64(out, n.offset);
        PutU64(out, n.size);
        PutU32(out, n.flags);
        PutText(out, n.path);
    }
    uint32_t count = uint32_t(stored.size());
    PutU32(out, count);
    // Reported even when there are no blocks, though no offsets follow in that case.
    if (offsetsAt)
        *offsetsAt = out.size();
    if (count > 0)
    {
        for (uint64_t o : payloadOffsets)
            PutU64(out, o);
        // Runs to count inclusive, since the last entry only marks where the final block ends.
        for (size_t i = 0; i <= count; ++i)
        {
            PutU64(out, storedOffsets[i]);
            PutU32(out, uint32_t(blockType));
            PutU32(out, 0);
        }
    }
    // Unlike D this is an absolute position, and the stored offsets count from it.
    PatchU32(out, dataOffsetAt, uint32_t(out.size()));
    for (const Bytes& s : stored)
        PutBytes(out, s);
    return out;
}
} // namespace testsupport
