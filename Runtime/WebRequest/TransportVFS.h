#pragma once
// The transport of "file://" URLs: a GET served in full inside Send from the
// engine's file system, read in pieces of 32 KiB into the download handler.

#include <atomic>

#include "Runtime/WebRequest/WebRequestTransport.h"

class TransportVFS : public VelmoWebRequestTransport
{
public:
    void Abort() override { m_Aborted.store(true, std::memory_order_release); }
    void Cleanup() override {}
    void CancelConnection() override {}
    int GetStatus() override;
    // 17 after an abort, 36 for a method other than GET, 10 (response code
    // 404) when the file cannot be opened, 12 when it could not be read to
    // its end, else 0 (response code 200).
    int Send(const TransmissionRecord& record) override;
    int GetFinalResult() override { return 0; }
    int64_t GetResponseCode() override { return m_ResponseCode; }
    bool CompletesInSend() override { return true; }

    // The path of a URL: everything after a leading "file://" (any case),
    // else the whole URL.
    static core::string PathFromURL(const core::string& url);

private:
    std::atomic<bool> m_Aborted{ false };
    int64_t m_ResponseCode = 0;
};
