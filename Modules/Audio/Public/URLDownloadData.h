#pragma once
// A download a clip is made from: the transfer fills it while the kit reads
// it through the four stream callbacks below, each under the object's lock.

#include <cstddef>
#include <cstdint>

#include "Platform/AudioKit/AudioKit.h"

class URLDownloadData
{
public:
    virtual void AddRef() = 0;
    virtual void Release() = 0;
    virtual bool IsDone() const = 0;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // The bytes the whole download will hold, and those received so far.
    virtual size_t GetTotalSize() const = 0;
    virtual const uint8_t* GetData() const = 0;
    virtual size_t GetDataSize() const = 0;

protected:
    virtual ~URLDownloadData() = default;
};

// The kit's byte source over a download: the sound's name is the download
// object itself. Open answers not-ready until bytes arrive; a read past what
// has arrived answers not-ready, a short read end-of-data.
namespace URLDownloadStream
{
AudioKit::Result Open(const char* name, int unicode, unsigned* fileSize, void** handle, void** userData);
AudioKit::Result Close(void* handle, void* userData);
AudioKit::Result Read(void* handle, void* buffer, unsigned sizeBytes, unsigned* bytesRead, void* userData);
AudioKit::Result Seek(void* handle, unsigned position, void* userData);
} // namespace URLDownloadStream
