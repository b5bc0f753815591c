// Asset-bundle archives of any form: the header, block table and directory
// are read, then the payload and every node are read back through the block
// cache and the decompressors.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Runtime/AssetBundles/ArchiveStorageReader.h"
#include "fuzz/FuzzSupport.h"

namespace
{
const char kInputPath[] = "mem:/fuzz.bundle";
// Reads stop here so that a header claiming gigabytes is not read in full.
const uint64_t kMaxBytesRead = 1 << 20;
const uint64_t kChunk = 4096;

// False when a read failed or came back short: the archive is corrupt or
// ends there, and a later offset of the same block would start its decoding
// again from the block's start.
bool ReadRange(ArchiveStorageReader& reader, uint64_t start, uint64_t length, std::vector<uint8_t>& buffer, uint64_t& budget)
{
    for (uint64_t at = 0; at < length && budget > 0; at += kChunk)
    {
        const uint64_t want = std::min<uint64_t>(std::min<uint64_t>(kChunk, length - at), budget);
        uint64_t got = 0;
        if (!reader.ReadAt(start + at, want, buffer.data(), &got))
            return false;
        if (got > want)
            __builtin_trap();
        budget -= want;
        if (got < want)
            return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartRuntime(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!fuzzsupport::WriteMemoryFile(kInputPath, data, size))
        return 0;
    ArchiveStorageReader* reader = VELMO_NEW(ArchiveStorageReader, kMemFile, kMemFile);
    if (reader->ReadHeader(kInputPath, 0, false) == kArchiveReadOk)
    {
        std::vector<uint8_t> buffer(kChunk);
        uint64_t budget = kMaxBytesRead;
        // Reading stops at the second failed or short read. Each such read
        // leaves the next one to start a decoder whose dictionary the header
        // sizes (up to gigabytes): cheap natively, but slow under the address
        // sanitizer, so hundreds of them would time the input out.
        int failures = ReadRange(*reader, 0, reader->GetPayloadLength(), buffer, budget) ? 0 : 1;
        const dynamic_array<ArchiveNode>& nodes = reader->GetNodes();
        for (size_t i = 0; i < nodes.size() && budget > 0 && failures < 2; ++i)
            if (!ReadRange(*reader, nodes[i].offset, nodes[i].size, buffer, budget))
                ++failures;
        // Reads past the end must fail or come back short, never overrun.
        uint64_t got = 0;
        reader->ReadAt(reader->GetPayloadLength(), kChunk, buffer.data(), &got);
        if (got > kChunk)
            __builtin_trap();
    }
    reader->Release();
    return 0;
}
