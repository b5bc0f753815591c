#pragma once
// What a transport is to a web request: it carries one transmission at a
// time (the first and one per redirect), fills the transmission's response
// record and download handler, and reports the end through the request's
// OnTransportDone. The request makes its transport at the first send and
// keeps it for every redirect.

#include <cstdint>

#include "Runtime/Containers/String.h"

class DownloadHandler;
class UploadHandler;
class VelmoWebRequestProto;
class WebHeaderList;
struct StatusHelper;

// One transmission as the request's send step hands it over.
struct TransmissionRecord
{
    core::string url;
    uint64_t timeout = 0; // milliseconds; all ones: no limit, 0: none set
    int method = 0;       // 0 GET, 1 POST, 2 PUT, 3 HEAD, 4 custom
    core::string customMethod;
    bool chunked = true;
    const WebHeaderList* requestHeaders = nullptr;
    UploadHandler* uploadHandler = nullptr; // none when the body may not be sent
    DownloadHandler* downloadHandler = nullptr;
    StatusHelper* response = nullptr; // the new record to fill
    VelmoWebRequestProto* request = nullptr;
};

class VelmoWebRequestTransport
{
public:
    virtual ~VelmoWebRequestTransport() {}
    virtual void Abort() = 0;
    virtual void Cleanup() = 0;
    virtual void CancelConnection() = 0;
    virtual int GetStatus() = 0;
    // 0 when the transmission is under way or done, else a result code.
    virtual int Send(const TransmissionRecord& record) = 0;
    virtual int GetFinalResult() = 0;
    virtual int64_t GetResponseCode() = 0;
    // True when Send carries the whole transmission before it returns.
    virtual bool CompletesInSend() = 0;
};
