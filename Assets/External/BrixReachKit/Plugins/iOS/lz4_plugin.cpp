/*
 * Compresses and decompresses bare LZ4 blocks, either between two buffers of the caller or between
 * caller memory and a file. The file functions pass their data through one static work buffer,
 * which caps the size of a block on disk and rules out overlapping calls. Writing compresses first
 * and then hands the block to WriteBlock; loading measures the file, reads it whole and
 * decompresses into the caller's memory. Failures in the file functions are logged with the path,
 * while the buffer functions report only through their result.
 */
#include "Assets/External/BrixReachKit/Plugins/iOS/lz4_plugin.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <lz4.h>

#include "Runtime/Logging/LogAssert.h"

namespace
{
// Shared by WriteFile and LoadFile: their calls must not overlap.
char s_WorkBuffer[kLz4PluginWorkBufferSize];

// Negative, because 0 is a legitimate decompressed length.
const int32_t kLz4PluginFailed = -1;

// The format must hold exactly two %s, the path first and the detail second. snprintf cuts a
// longer message to 1023 characters.
void LogPluginError(int line, const char* format, const char* path, const char* detail)
{
    char message[1024];
    snprintf(message, sizeof(message), format, path, detail);
    LogMessage(message, 0, __FILE__, line, kLogModeError, 0, 0, nullptr);
}

// A macro, so that __LINE__ names the failing call and not the helper. It also replaces a null
// path, which must not reach %s.
#define LZ4_PLUGIN_ERROR(format, path, detail) LogPluginError(__LINE__, (format), (path) ? (path) : "(null)", (detail))

// Writes the whole block or reports failure; a partly written file is
// removed, so a reader never mistakes it for a block.
bool WriteBlock(const char* path, const char* bytes, int32_t length)
{
    // Mode "wb" empties an existing file at once, so the block has to be complete before this
    // call.
    FILE* file = fopen(path, "wb");
    if (file == nullptr)
    {
        LZ4_PLUGIN_ERROR("lz4_plugin: cannot create '%s': %s", path, strerror(errno));
        return false;
    }
    bool written = fwrite(bytes, 1, (size_t)length, file) == (size_t)length;
    // Buffered bytes may reach the disk only now, so a full disk can show up here first. The file
    // is closed even after a failed fwrite, which keeps the handle from leaking.
    bool closed = fclose(file) == 0;
    if (!written || !closed)
    {
        LZ4_PLUGIN_ERROR("lz4_plugin: writing '%s' failed: %s", path, strerror(errno));
        remove(path);
        return false;
    }
    return true;
}

// The file's length, or -1 when it cannot be measured.
long MeasureFile(FILE* file)
{
    if (fseek(file, 0, SEEK_END) != 0)
        return -1;
    long length = ftell(file);
    // The rewind matters as much as the length: LoadFile reads from the current position straight
    // afterwards.
    if (length < 0 || fseek(file, 0, SEEK_SET) != 0)
        return -1;
    return length;
}
}

extern "C" int32_t Lz4CompressBuffer(const void* source, int32_t sourceLength, void* destination, int32_t destinationCapacity)
{
    // Null is accepted only together with a length of zero. The result 0 matches what LZ4 itself
    // returns when the block does not fit.
    if ((source == nullptr && sourceLength > 0) || (destination == nullptr && destinationCapacity > 0))
        return 0;
    return LZ4_compress_default((const char*)source, (char*)destination, sourceLength, destinationCapacity);
}

extern "C" int32_t Lz4DecompressBuffer(const void* source, int32_t compressedLength, void* destination, int32_t destinationCapacity)
{
    if ((source == nullptr && compressedLength > 0) || (destination == nullptr && destinationCapacity > 0))
        return kLz4PluginFailed;
    return LZ4_decompress_safe((const char*)source, (char*)destination, compressedLength, destinationCapacity);
}

extern "C" int32_t WriteFile(const char* path, const void* data, int32_t count)
{
    // Dividing the limit avoids the overflow it tests for: 268435455 * 8 = 2147483640 still fits
    // in an int32_t, one unit more does not.
    if (path == nullptr || count < 0 || count > INT32_MAX / 8 || (data == nullptr && count > 0))
    {
        LZ4_PLUGIN_ERROR("lz4_plugin: WriteFile '%s': %s", path, "the count of 8-byte units is invalid");
        return kLz4PluginFailed;
    }
    // Compress before touching the file, so that data too large for the work
    // buffer leaves the previous file intact.
    int32_t compressed = LZ4_compress_default((const char*)data, s_WorkBuffer, count * 8, kLz4PluginWorkBufferSize);
    // LZ4 returns 0 when the block does not fit. Even empty input yields a block of one byte, so a
    // count of 0 is not an error.
    if (compressed <= 0)
    {
        LZ4_PLUGIN_ERROR("lz4_plugin: WriteFile '%s': %s", path, "the compressed data exceed 16384 bytes");
        return kLz4PluginFailed;
    }
    if (!WriteBlock(path, s_WorkBuffer, compressed))
        return kLz4PluginFailed;
    return compressed;
}

extern "C" int32_t LoadFile(const char* path, void* destination)
{
    if (path == nullptr || destination == nullptr)
    {
        LZ4_PLUGIN_ERROR("lz4_plugin: LoadFile '%s': %s", path, "no path or no destination");
        return kLz4PluginFailed;
    }
    FILE* file = fopen(path, "rb");
    if (file == nullptr)
    {
        LZ4_PLUGIN_ERROR("lz4_plugin: cannot open '%s': %s", path, strerror(errno));
        return kLz4PluginFailed;
    }
    long length = MeasureFile(file);
    // Exactly 16384 bytes still fit. The test protects the fread below, which fills the work
    // buffer with the measured length.
    if (length < 0 || length > kLz4PluginWorkBufferSize)
    {
        fclose(file);
        LZ4_PLUGIN_ERROR("lz4_plugin: LoadFile '%s': %s", path, length < 0 ? "cannot measure the file" : "the file exceeds 16384 bytes");
        return kLz4PluginFailed;
    }
    size_t read = fread(s_WorkBuffer, 1, (size_t)length, file);
    // Closed before the result is examined, so both outcomes release the handle.
    fclose(file);
    if (read != (size_t)length)
    {
        LZ4_PLUGIN_ERROR("lz4_plugin: reading '%s' failed: %s", path, "short read");
        return kLz4PluginFailed;
    }
    // The capacity argument keeps a damaged file from writing beyond the destination's 16384
    // bytes.
    int32_t result = LZ4_decompress_safe(s_WorkBuffer, (char*)destination, (int)length, kLz4PluginWorkBufferSize);
    if (result < 0)
        LZ4_PLUGIN_ERROR("lz4_plugin: LoadFile '%s': %s", path, "not a valid LZ4 block of at most 16384 bytes");
    // LZ4's own negative value is passed on and need not be -1, so callers should test for less
    // than zero.
    return result;
}
