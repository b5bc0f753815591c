#pragma once
// Loading requests for clips under a private URL scheme: the player asks its
// resource-loader delegate for the content information and for byte ranges,
// and the delegate answers with data objects (buffers handed over without a
// copy, freed through their deallocator when the player lets go).
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Video/VideoDecoder.h"

struct ResourceLoadingData
{
    typedef void (*Deallocator)(void* bytes, uint64_t length);
    ResourceLoadingData(void* b, uint64_t n, Deallocator d) : bytes(static_cast<uint8_t*>(b)), length(n), deallocator(d) {}
    ~ResourceLoadingData()
    {
        if (deallocator)
            deallocator(bytes, length);
    }
    ResourceLoadingData(const ResourceLoadingData&) = delete;
    ResourceLoadingData& operator=(const ResourceLoadingData&) = delete;

    uint8_t* bytes;
    uint64_t length;
    Deallocator deallocator;
};

struct ResourceContentInformation
{
    std::string contentType;
    uint64_t contentLength = 0;
    bool byteRangeAccessSupported = false;
};

class ResourceLoadingRequest
{
public:
    std::string url;
    bool hasContentInformationRequest = false;
    ResourceContentInformation contentInformation;
    bool hasDataRequest = false;
    uint64_t requestedOffset = 0;
    uint64_t requestedLength = 0;

    void RespondWithData(std::shared_ptr<ResourceLoadingData> data) { m_Responses.push_back(std::move(data)); }
    void FinishLoading() { m_Finished = true; }
    bool IsFinished() const { return m_Finished; }
    void Cancel() { m_Cancelled.store(true); }
    bool IsCancelled() const { return m_Cancelled.load(); }
    std::vector<std::shared_ptr<ResourceLoadingData>>& GetResponses() { return m_Responses; }

private:
    std::vector<std::shared_ptr<ResourceLoadingData>> m_Responses;
    bool m_Finished = false;
    std::atomic<bool> m_Cancelled{false};
};

class ResourceLoaderDelegate
{
public:
    virtual ~ResourceLoaderDelegate() {}
    // True when the delegate takes the request (answered, or to be answered).
    virtual bool ShouldWaitForLoadingOfRequestedResource(ResourceLoadingRequest& request) = 0;
    virtual void DidCancelLoadingRequest(ResourceLoadingRequest& request) = 0;
};

// The clip's bytes as the decoder reads them, fetched through the delegate
// a range at a time; the responses of the last range are kept for the reads
// that follow it.
class ResourceLoaderByteSource : public VideoByteSource
{
public:
    ResourceLoaderByteSource(std::string url, ResourceLoaderDelegate* delegate);
    int64_t ReadBytes(uint64_t position, void* buffer, uint64_t count) override;
    uint64_t GetByteSize() override;
    // The delegate goes away: every later read fails.
    void Detach() { m_Delegate.store(nullptr); }

private:
    bool LoadContentInformation();
    bool LoadRange(uint64_t position, uint64_t count);

    std::string m_URL;
    std::atomic<ResourceLoaderDelegate*> m_Delegate;
    bool m_HaveInformation;
    uint64_t m_Size;
    uint64_t m_CachedOffset;
    std::vector<std::shared_ptr<ResourceLoadingData>> m_Cached;
};
