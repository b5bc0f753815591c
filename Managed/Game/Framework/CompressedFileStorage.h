#pragma once
// The game state's file store: a stream written by a callback becomes one
// LZ4 block in a file, with the previous file kept as its backup; a file
// reads back as a reader over the decompressed bytes, from the backup when
// the main file is missing or does not decompress.
//
// Saving never truncates in place, so a kill at any instant leaves a whole
// block behind: the stream is compressed first (on failure, or for a
// stream over the 1 MiB a load can read, a warning, and both files stay as
// they were); a block the main file holds already is
// not written again, so the backup keeps the state before it (quitting
// pauses, then quits, and each saves the same state); otherwise the block
// goes to a temporary file beside the main one, flushed and synced to the
// disk; the main file becomes the backup by an atomic rename (the first
// save leaves an empty backup); then the temporary file replaces the main
// file by rename. At every instant the main file is a whole old or new
// block, or it is missing and the backup holds the last good one.
//
// Reading: a file longer than the 1 MiB buffer, a short read and a block
// that does not decompress into 1 MiB all count as undecodable (a warning,
// then the backup). The streams of loaded files stay open in a cache keyed
// by path; a save closes the cached streams of the files it replaces, so
// the cache never holds a stream of a replaced or deleted file.
//
// Buffers: made once; a reader over the plain buffer must be read before
// the next load. The compression buffer has room for the worst-case block
// of a full stream, which lets LZ4 skip its output bound checks (half the
// compression time at 1 MiB); a block longer than 1 MiB is still refused,
// as no load could read it. Main thread only.

#include <cstdint>

#include "Platform/Xentra/XentraCorlibCollections.h"
#include "Platform/Xentra/XentraCorlibIO.h"

namespace Game
{
// The file streams by path: opened on first request (an existing file, for
// reading, shared for reading, an 8192-byte buffer) and kept open.
class FileStreamCache : public XentraObject
{
public:
    XentraHashtable* streams = nullptr;

    static FileStreamCache* New();
    // The path's stream, rewound; a missing file raises. A cached stream
    // whose file was deleted or replaced is closed and the path opened again.
    XentraFileStream* Get(XentraString* path);
    void Close(XentraString* path);
    void CloseAll();
    void Finalize() override;
};

// Writes the save stream.
// What a save did with the file.
enum class SaveOutcome : int32_t
{
    Written = 0,
    // The file stays as it is: it holds that state already.
    Unchanged = 1,
    Failed = 2,
};

class SaveWriteCallback : public XentraMulticastDelegate
{
public:
    void Invoke(XentraBinaryWriter* writer);
};

// The LZ4 plug-in's functions, in their array and pointer forms. The
// collector does not move objects, so an array is passed by the address of
// its first element without a pinning copy.
class Lz4FilePlugin : public XentraObject
{
public:
    static int32_t Compress(XentraArray* source, int32_t sourceLength, XentraArray* destination, int32_t capacity);
    static int32_t Decompress(XentraArray* source, int32_t sourceLength, XentraArray* destination, int32_t capacity);
    static int32_t CompressPointer(const void* source, int32_t sourceLength, void* destination, int32_t capacity);
    static int32_t DecompressPointer(const void* source, int32_t sourceLength, void* destination, int32_t capacity);
    static int32_t WriteFile(XentraString* path, XentraArray* data, int32_t count);
    static int32_t LoadFile(XentraString* path, XentraArray* destination);
    // The caller vouches for the memory: count 8-byte units at data, room
    // for 16384 bytes at destination.
    static int32_t WriteFilePointer(XentraString* path, const void* data, int32_t count);
    static int32_t LoadFilePointer(XentraString* path, void* destination);
};

class CompressedFileStorage : public XentraObject
{
public:
    static constexpr int32_t bufferSize = 1048576;
    // LZ4's worst case for a bufferSize stream.
    static constexpr int32_t compressedCapacity = bufferSize + bufferSize / 255 + 16;
    static const char* const kBackupSuffix;
    static const char* const kTemporarySuffix;

    static FileStreamCache* streamCache;
    static XentraArray* compressedBuffer;
    static XentraArray* plainBuffer;
    // The memory stream the last save wrote into, kept for the next one
    // while its buffer is no larger than bufferSize; in use during a save.
    static XentraMemoryStream* saveStream;
    static bool saveStreamInUse;

    // Whether the state went to the file; when it could not, a warning
    // says why and the files are as they were.
    static SaveOutcome Save(XentraString* path, SaveWriteCallback* callback);
    // The reader over the decompressed stream, or null; isBackup is false
    // for callers.
    static XentraBinaryReader* Load(XentraString* path, bool isBackup);
    static XentraString* BackupPathOf(XentraString* path);
    static XentraString* TemporaryPathOf(XentraString* path);
    // Copies a folder's files (with recursive, its sub-folders too) into a
    // destination made when missing; a missing source raises
    // System.IO.DirectoryNotFoundException naming it.
    static void CopyDirectory(XentraString* source, XentraString* destination, bool recursive);
    // Closes the cached streams of a path and its backup.
    static void ForgetStreams(XentraString* path);
    static void ForgetAllStreams();

    static void EnsureStatics();
    static XentraBinaryReader* ReadCompressed(XentraFileStream* stream);
    static bool WriteCompressed(XentraMemoryStream* memory, int32_t* compressedLength);
    static bool FileHoldsBlock(XentraString* path, int32_t compressedLength);
    static void FillBackup(XentraString* path, const core::string& backup, const core::string& temporary, int32_t compressedLength);
    static XentraMemoryStream* TakeSaveStream();
    static void ReturnSaveStream(XentraMemoryStream* memory);
};

void RegisterCompressedFileStorageClasses(XentraImage* image);
} // namespace Game
