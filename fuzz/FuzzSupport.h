#pragma once
// Shared start-up of the fuzz targets: the runtime registry, the file system
// with its memory files mounted, and a quiet console (every refused input
// logs an error; printing them would only slow the run down). With
// FUZZ_VERBOSE set the log is printed, to see why one input is refused.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem.h"

namespace fuzzsupport
{
inline bool QuietConsole(int, const char*, va_list) { return false; }

inline void StartRuntime(bool withFileSystem)
{
    ExecuteInitializations();
    if (!std::getenv("FUZZ_VERBOSE"))
        SetConsoleHook(&QuietConsole);
    if (withFileSystem)
    {
        CreateFileSystem();
        FileSystem* fs = GetFileSystem();
        fs->Mount(fs->GetMemoryFileSystem());
    }
}

// Replaces the memory file at path with the bytes.
inline bool WriteMemoryFile(const char* path, const uint8_t* data, size_t size)
{
    FileAccessor writer;
    if (!writer.Open(path, kFileWrite))
        return false;
    uint64_t written = 0;
    const bool ok = size == 0 || (writer.Write(size, data, &written) && written == size);
    writer.Close();
    return ok;
}
} // namespace fuzzsupport
