#include "Runtime/WebRequest/TransportVFS.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"
#include "Runtime/WebRequest/DownloadHandler.h"
#include "Runtime/WebRequest/VelmoWebRequest.h"
#include "Runtime/WebRequest/WebRequestErrors.h"

namespace
{
const uint32_t kReadChunk = 32768;
const char kFilePrefix[] = "file://";
const size_t kFilePrefixLength = sizeof(kFilePrefix) - 1;
} // namespace

core::string TransportVFS::PathFromURL(const core::string& url)
{
    if (StartsWithIgnoreCaseAscii(url, kFilePrefix))
        return core::string(url.c_str() + kFilePrefixLength, url.size() - kFilePrefixLength, kMemWebRequest);
    return core::string(url, kMemWebRequest);
}

int TransportVFS::GetStatus()
{
    return m_Aborted.load(std::memory_order_acquire) ? kWebErrorAborted : kWebErrorOK;
}

int TransportVFS::Send(const TransmissionRecord& record)
{
    if (m_Aborted.load(std::memory_order_acquire))
        return kWebErrorAborted;
    if (record.method != VelmoWebRequestProto::kMethodGet)
        return kWebErrorInvalidMethod;

    const core::string path = PathFromURL(record.url);
    FileAccessor file;
    // A zero byte inside the URL would make the file system open a shorter
    // path than the one asked for; such a URL names no file.
    const bool plainPath = memchr(path.c_str(), 0, path.size()) == nullptr;
    if (!plainPath || !file.Open(path.c_str(), kFileRead))
    {
        m_ResponseCode = 404;
        return kWebErrorGenericHttpError;
    }
    m_ResponseCode = 200;
    DownloadHandler* download = record.downloadHandler;
    uint64_t remaining = file.Size();
    // A handler counts in 32 bits: a larger file reserves the most it can
    // name, never what is left of the size after cutting it.
    if (download)
        download->ReserveContentLength(static_cast<uint32_t>(std::min<uint64_t>(remaining, UINT32_MAX)));
    if (remaining == 0)
    {
        file.Close();
        return kWebErrorOK;
    }

    uint8_t* buffer = static_cast<uint8_t*>(VELMO_MALLOC(kMemTempAlloc, kReadChunk));
    for (;;)
    {
        uint64_t read = 0;
        if (!file.Read(kReadChunk, buffer, &read))
            break;
        if (m_Aborted.load(std::memory_order_acquire))
        {
            VELMO_FREE(kMemTempAlloc, buffer);
            file.Close();
            return kWebErrorAborted;
        }
        if (download && download->ReceiveData(buffer, static_cast<uint32_t>(read)) < read)
            m_Aborted.store(true, std::memory_order_release);
        remaining -= read < remaining ? read : remaining;
        if (remaining == 0 || read == 0)
            break;
    }
    VELMO_FREE(kMemTempAlloc, buffer);
    file.Close();
    // A handler that refused the last bytes has not got the whole file,
    // though nothing is left to read.
    if (m_Aborted.load(std::memory_order_acquire))
        return kWebErrorAborted;
    return remaining != 0 ? kWebErrorReadError : kWebErrorOK;
}
