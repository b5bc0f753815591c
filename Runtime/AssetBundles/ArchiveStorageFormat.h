#pragma once
// Byte layout of asset-bundle archives: the current form ("VelmoFS") and the
// older "VelmoWeb", "VelmoRaw" and "VelmoArchive" forms. All integers are
// big-endian.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"

class FileAccessor;

enum ArchiveFlags : uint32_t
{
    kArchiveCompressionTypeMask = 0x3f,
    kArchiveBlocksAndDirectoryInfoCombined = 0x40,
    kArchiveBlocksInfoAtTheEnd = 0x80,
    kArchiveOldWebPluginCompatibility = 0x100
};

enum ArchiveBlockFlags : uint16_t
{
    kArchiveBlockCompressionTypeMask = 0x3f,
    kArchiveBlockStreamed = 0x40
};

enum ArchiveNodeFlags : uint32_t
{
    kArchiveNodeDirectory = 1,
    kArchiveNodeSerializedFile = 4
};

// Results of a header read.
enum ArchiveReadResult
{
    kArchiveReadOk = 0,
    kArchiveReadFailure = 1,
    kArchiveNotAnArchive = -1
};

struct ArchiveStorageHeader
{
    core::string signature = core::string("VelmoFS");
    uint32_t version = 6;
    core::string bundleVersion = core::string("5.x.x");
    core::string engineVersion = core::string("3042.7.5f2");
    uint64_t size = 0;
    uint32_t compressedBlocksInfoSize = 0;
    uint32_t uncompressedBlocksInfoSize = 0;
    uint32_t flags = 0;
};

struct ArchiveStorageBlock
{
    uint32_t uncompressedSize;
    uint32_t compressedSize;
    uint16_t flags;
};

struct ArchiveNode
{
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t flags = 0;
    core::string path;
};

// What a header read finds. Offsets of the data count from the archive
// start.
struct ArchiveStorageLayout
{
    ArchiveStorageHeader header;
    dynamic_array<ArchiveStorageBlock> blocks{kMemFile};
    dynamic_array<ArchiveNode> nodes{kMemFile};
    uint64_t dataOffset = 0;
    bool directoryComplete = false;
    // "VelmoWeb" data: an LZMA stream with an 8-byte length after its
    // properties, which the reader skips.
    bool lzmaAloneSkip = false;
};

// Reads and checks the header, block table and (where the form keeps it
// there) the directory of the archive at `archiveStart` in `file`. Counts,
// sizes and offsets are checked against the bytes that hold them before
// anything is allocated from them; an archive whose blocks, nodes or stored
// data do not fit is a read failure. `path` names the archive in messages.
ArchiveReadResult ReadArchiveStorageLayout(FileAccessor& file, uint64_t archiveStart, const char* path, ArchiveStorageLayout& out);

// Parses the directory that a "VelmoWeb" archive keeps at the start of its
// payload. False (nodes untouched) while the bytes do not yet hold all of
// it, or when it does not fit the payload.
bool ParseLegacyWebDirectory(FileAccessor& file, uint64_t payloadLength, dynamic_array<ArchiveNode>& nodes);

// Node flags the older forms derive from a path: 4 (serialized file) when
// the extension is empty, "assets" or "sharedAssets".
uint32_t LegacyNodeFlagsForPath(const core::string& path);

// True when the node path is usable as a key inside its archive: not empty,
// no leading "/", no backslash, no "." or ".." component.
bool IsValidArchiveNodePath(const core::string& path);
