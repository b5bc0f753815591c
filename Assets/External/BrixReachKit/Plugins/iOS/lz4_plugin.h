#pragma once
// LZ4 block compression for the scripts: a buffer pair over caller memory and
// a file pair over one static 16,384-byte work buffer. Files are the bare LZ4
// block: no header, no length, no checksum.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { kLz4PluginWorkBufferSize = 16384 };

// Compressed length; 0 when the block does not fit the capacity.
int32_t Lz4CompressBuffer(const void* source, int32_t sourceLength, void* destination, int32_t destinationCapacity);
// Decompressed length; negative for a malformed block or too small a capacity.
int32_t Lz4DecompressBuffer(const void* source, int32_t compressedLength, void* destination, int32_t destinationCapacity);
// Compresses count 8-byte units from data into the file at path (created or
// truncated). Returns the compressed length written, or a negative value
// (nothing written, an existing file left as it was) when count * 8 is
// negative or overflows, the block exceeds 16,384 bytes, or the file cannot
// be written.
int32_t WriteFile(const char* path, const void* data, int32_t count);
// Decompresses the file at path into destination, which has room for 16,384
// bytes. Returns the decompressed length, or a negative value when the file
// cannot be opened or read, is longer than 16,384 bytes, or is not a valid
// block of at most 16,384 decompressed bytes.
int32_t LoadFile(const char* path, void* destination);

#ifdef __cplusplus
}
#endif
