// The block store serialized files are read through.

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Persistent/FileCacherRead.h"
#include "Runtime/Persistent/SerializedFile.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/Files/FileUtilities.h"

namespace
{
// Engine start-up creates the read manager; processes that read serialized
// files without it (tools, tests) get it on their first file.
void EnsureAsyncReadManager()
{
    static Mutex s_CreateLock;
    if (GetAsyncReadManagerPtr())
        return;
    Mutex::AutoLock lock(s_CreateLock);
    if (!GetAsyncReadManagerPtr())
        CreateAsyncReadManager();
}
}

CacheReaderBase* CreateSerializedFileStore(MemLabelId label, const core::string& path, UInt64 cacheSize, int readerFlag)
{
    if (!IsFileCreated(path))
        return nullptr;
    EnsureAsyncReadManager();
    return VELMO_NEW(FileCacherRead, label, label, path, cacheSize ? cacheSize : UInt64(kSerializedFileCacheBlockSize), readerFlag != 0);
}
