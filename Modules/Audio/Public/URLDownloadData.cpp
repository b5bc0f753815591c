/*
 * Lets the audio kit read a download as if it were a file, while the download may still be
 * growing. Open turns the kit's name argument back into the download pointer and hands out a small
 * handle holding that pointer, a read position and the total size. Read and Seek move the position
 * and look at the download only under its lock; Close frees the handle. The handle adds no
 * reference, so the download must outlive it.
 */
#include "Modules/Audio/Public/URLDownloadData.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
struct StreamHandle
{
    size_t position;
    URLDownloadData* download;
    size_t size;
};

class DownloadLock
{
public:
    explicit DownloadLock(URLDownloadData* download) : m_Download(download) { m_Download->Lock(); }
    ~DownloadLock() { m_Download->Unlock(); }
    DownloadLock(const DownloadLock&) = delete;
    DownloadLock& operator=(const DownloadLock&) = delete;

private:
    URLDownloadData* m_Download;
};
} // namespace

namespace URLDownloadStream
{
AudioKit::Result Open(const char* name, int, unsigned* fileSize, void** handle, void**)
{
    if (!name || !handle)
        return AudioKit::kErrInvalidParam;
    URLDownloadData* download = reinterpret_cast<URLDownloadData*>(const_cast<char*>(name));
    DownloadLock lock(download);
    if (download->GetDataSize() == 0)
        return AudioKit::kErrNotReady;
    const size_t total = download->GetTotalSize();
    // The kit addresses its sources in 32 bits.
    if (total > 0xFFFFFFFFu)
        return AudioKit::kErrFileBad;
    if (fileSize)
        *fileSize = static_cast<unsigned>(total);
    *handle = VELMO_NEW(StreamHandle, kMemAudio, StreamHandle{0, download, total});
    return AudioKit::kOK;
}

AudioKit::Result Close(void* handle, void*)
{
    if (!handle)
        return AudioKit::kErrInvalidParam;
    VELMO_DELETE(static_cast<StreamHandle*>(handle), kMemAudio);
    return AudioKit::kOK;
}

AudioKit::Result Read(void* handle, void* buffer, unsigned sizeBytes, unsigned* bytesRead, void*)
{
    if (!handle)
        return AudioKit::kErrInvalidParam;
    StreamHandle* stream = static_cast<StreamHandle*>(handle);
    if (bytesRead)
        *bytesRead = 0;
    DownloadLock lock(stream->download);
    const size_t available = stream->download->GetDataSize();
    if (stream->position > available)
        return AudioKit::kErrNotReady;
    // With 1000 bytes received, position 900 and 256 asked for, 100 bytes are copied, the position
    // becomes 1000 and the answer is end-of-data with 100 in bytesRead.
    const size_t count = std::min<size_t>(available - stream->position, sizeBytes);
    if (count > 0)
        std::memcpy(buffer, stream->download->GetData() + stream->position, count);
    stream->position += count;
    if (bytesRead)
        *bytesRead = static_cast<unsigned>(count);
    return count < sizeBytes ? AudioKit::kErrFileEOF : AudioKit::kOK;
}

AudioKit::Result Seek(void* handle, unsigned position, void*)
{
    if (!handle)
        return AudioKit::kErrInvalidParam;
    StreamHandle* stream = static_cast<StreamHandle*>(handle);
    DownloadLock lock(stream->download);
    // Bounded by the bytes received so far, not just the total: seeking to 5000 with 4000 received
    // fails and leaves the position where it was.
    if (position > stream->download->GetDataSize() || position > stream->size)
        return AudioKit::kErrFileCouldNotSeek;
    stream->position = position;
    return AudioKit::kOK;
}
} // namespace URLDownloadStream
