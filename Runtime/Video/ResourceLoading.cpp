/*
 * Serves the decoder's reads from the responses of the last range request, asking the delegate for
 * a new range when the wanted byte is not among them. The clip's size is asked for once and then
 * bounds every read and request. Both kinds of request are used as soon as the delegate call
 * returns, so its answer must be in place by then.
 */
#include "Runtime/Video/ResourceLoading.h"

#include <algorithm>
#include <cstring>

namespace
{
const uint64_t kMinimumRangeLength = 1024 * 1024;
}

ResourceLoaderByteSource::ResourceLoaderByteSource(std::string url, ResourceLoaderDelegate* delegate)
    : m_URL(std::move(url)), m_Delegate(delegate), m_HaveInformation(false), m_Size(0), m_CachedOffset(0)
{
}

bool ResourceLoaderByteSource::LoadContentInformation()
{
    // Only success is remembered; after a refusal the next read or size query asks again.
    if (m_HaveInformation)
        return true;
    ResourceLoaderDelegate* delegate = m_Delegate.load();
    if (!delegate)
        return false;
    ResourceLoadingRequest request;
    request.url = m_URL;
    request.hasContentInformationRequest = true;
    if (!delegate->ShouldWaitForLoadingOfRequestedResource(request))
        return false;
    m_Size = request.contentInformation.contentLength;
    m_HaveInformation = true;
    return true;
}

uint64_t ResourceLoaderByteSource::GetByteSize() { return LoadContentInformation() ? m_Size : 0; }

bool ResourceLoaderByteSource::LoadRange(uint64_t position, uint64_t count)
{
    ResourceLoaderDelegate* delegate = m_Delegate.load();
    if (!delegate)
        return false;
    ResourceLoadingRequest request;
    request.url = m_URL;
    request.hasDataRequest = true;
    request.requestedOffset = position;
    // Small reads are widened to 1 MiB so the reads that follow hit the cache, then cut at the
    // clip's end: 100 bytes wanted 512 KiB before the end request 512 KiB. The position must lie
    // below m_Size or the subtraction wraps; ReadBytes sees to that.
    request.requestedLength = std::min(m_Size - position, std::max(count, kMinimumRangeLength));
    const bool taken = delegate->ShouldWaitForLoadingOfRequestedResource(request);
    // The old responses go even when the request failed, since they no longer match
    // m_CachedOffset.
    m_Cached.clear();
    m_CachedOffset = position;
    if (!taken || request.GetResponses().empty())
        return false;
    m_Cached = std::move(request.GetResponses());
    return true;
}

int64_t ResourceLoaderByteSource::ReadBytes(uint64_t position, void* buffer, uint64_t count)
{
    if (!LoadContentInformation())
        return -1;
    if (position >= m_Size || count == 0)
        return 0;
    count = std::min(count, m_Size - position);
    uint64_t done = 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    // At most one range is requested per call. With bytes 0 to 1048575 cached, a read of 100 at
    // 1048570 copies 6, fetches from 1048576 and copies the other 94.
    bool fetched = false;
    while (done < count)
    {
        // Find the cached response holding position + done.
        uint64_t at = m_CachedOffset;
        const uint64_t want = position + done;
        bool copied = false;
        for (const auto& data : m_Cached)
        {
            if (want >= at && want < at + data->length)
            {
                const uint64_t n = std::min(count - done, at + data->length - want);
                std::memcpy(out + done, data->bytes + (want - at), size_t(n));
                done += n;
                copied = true;
                break;
            }
            // Responses lie back to back from m_CachedOffset, so each one's start is the sum of
            // the lengths before it.
            at += data->length;
        }
        if (copied)
            continue;
        if (fetched && done > 0)
            break; // a short answer: hand out what came
        if (fetched || !LoadRange(want, count - done))
            return done > 0 ? int64_t(done) : -1;
        fetched = true;
    }
    return int64_t(done);
}
