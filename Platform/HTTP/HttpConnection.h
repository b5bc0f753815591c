#pragma once
// HTTP and HTTPS transfers for the app shell's web connection, over libcurl.
// A connection carries one request: it sends the method, URL, headers and
// body (whole, or pulled from its delegate in pieces and sent chunked) and
// hands the response status, headers and body back to its delegate, with
// upload progress, a failure code and the end of the transfer.
//
// All connections run on one transfer queue: one thread drives every
// transfer, so a delegate's callbacks arrive on that thread, in order, and
// never on the caller's.
//
// What the layer does itself and never lets a caller change:
// - only http and https URLs are fetched (no local files or other schemes,
//   also not through a redirect);
// - redirects are not followed: the redirect response is handed to the
//   delegate with its absolute target and the transfer stops;
// - server certificates and host names are verified against the system's
//   roots (and, when a request names them, extra trusted certificates);
// - the body framing headers ("Content-Length", "Transfer-Encoding") and the
//   connection-level headers follow from the request itself;
// - credentials answer an authentication challenge only over TLS, so that a
//   password never travels in the clear.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Http
{
// Failure codes given to Delegate::OnFailed: the URL-loading error codes of
// the platform the shell was first written for, which the engine's transport
// maps to its result codes.
enum ErrorCode : int32_t
{
    kErrorUnknown = -1,
    kErrorCancelled = -999,
    kErrorBadURL = -1000,
    kErrorTimedOut = -1001,
    kErrorUnsupportedURL = -1002,
    kErrorCannotFindHost = -1003,
    kErrorCannotConnectToHost = -1004,
    kErrorNetworkConnectionLost = -1005,
    kErrorNotConnectedToInternet = -1009,
    kErrorBadServerResponse = -1011,
    kErrorUserCancelledAuthentication = -1012,
    kErrorCannotDecodeContentData = -1016,
    kErrorSecureConnectionFailed = -1200,
    kErrorServerCertificateUntrusted = -1202,
    kErrorCannotResolveProxy = 306
};

struct Header
{
    std::string name;
    std::string value;
};
typedef std::vector<Header> HeaderList;

// The first header of the name, ASCII case ignored; null when there is none.
const Header* FindHeader(const HeaderList& headers, const char* name);

// The parts of an absolute URL as written (user and password decoded);
// false when the text is not one.
struct URLParts
{
    std::string scheme;
    std::string user;
    std::string password;
    std::string host;
    std::string port; // empty when the URL names none
    std::string path;
    std::string query;    // without "?"; empty when none
    std::string fragment; // without "#"; empty when none
    bool hasQuery = false;
    bool hasFragment = false;
};
bool SplitURL(const std::string& url, URLParts& parts);

struct Request
{
    std::string method = "GET";
    std::string url; // without user information
    HeaderList headers;
    // The body, sent whole with its length; ignored when streamed.
    std::vector<uint8_t> body;
    // The body is pulled from Delegate::ReadBody and sent chunked.
    bool streamedBody = false;
    // Seconds without any traffic after which the transfer fails with
    // kErrorTimedOut; 0 takes the default of 60 seconds, a negative value or
    // infinity means no limit.
    double timeoutSeconds = 0.0;
    // Credentials the delegate may answer an authentication challenge with.
    std::string user;
    std::string password;
    // A PEM file of certificates trusted beside the system's roots; empty
    // for none.
    std::string extraTrustedCertificates;
};

struct Response
{
    int32_t status = 0;
    HeaderList headers;              // in arrival order
    int64_t expectedContentLength = -1; // -1 when the response does not say
};

class Delegate
{
public:
    enum ChallengeAnswer
    {
        kAnswerWithCredentials,
        kCancelChallenge
    };

    virtual ~Delegate() {}
    // The final response's status and headers, once per transfer.
    virtual void OnResponse(const Response& response) = 0;
    virtual void OnData(const uint8_t* bytes, size_t length) = 0;
    // Body bytes have been sent: those since the last report, all so far,
    // and all there are (0 when unknown).
    virtual void OnBodySent(uint64_t sent, uint64_t totalSent, uint64_t totalExpected) = 0;
    // The server asks for authentication; failures counts the earlier
    // challenges of this transfer. Answering with credentials retries with
    // the request's user and password; cancelling fails the transfer with
    // kErrorUserCancelledAuthentication.
    virtual ChallengeAnswer OnChallenge(int failures) = 0;
    // A redirect: the response (its "Location" is the target made absolute)
    // and the target. Nothing follows it: the transfer stops.
    virtual void OnRedirect(const Response& response, const std::string& location) = 0;
    // A streamed body's next bytes (at most capacity); 0 with finished set
    // at the end. When it answers 0 without finished, OnBodySent is called
    // and ReadBody asked once more.
    virtual size_t ReadBody(uint8_t* buffer, size_t capacity, bool& finished) = 0;
    // A failure (ErrorCode or another negative code), then OnFinished.
    virtual void OnFailed(int32_t code) = 0;
    // The last callback of a transfer that did not end in a redirect.
    virtual void OnFinished() = 0;
};

class TransferQueue;
struct Transfer;

// One request on a queue. Start sends it; Cancel stops it and reports
// kErrorCancelled and the end (unless the transfer already ended or was
// redirected). The destructor stops it without a report and returns once no
// callback of it runs any more; no callback arrives after that.
class Connection
{
public:
    Connection(TransferQueue& queue, Request request, Delegate& delegate);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void Start();
    // Any thread, also from inside one of the connection's callbacks.
    void Cancel();

private:
    TransferQueue& m_Queue;
    std::shared_ptr<Transfer> m_Transfer;
};

// The thread that drives transfers. At most maxConcurrent transfers run at
// once; more wait their turn.
class TransferQueue
{
public:
    TransferQueue(const char* threadName, int maxConcurrent);
    ~TransferQueue(); // stops every transfer without reports
    TransferQueue(const TransferQueue&) = delete;
    TransferQueue& operator=(const TransferQueue&) = delete;

    void Add(const std::shared_ptr<Transfer>& transfer);
    void Cancel(const std::shared_ptr<Transfer>& transfer);

private:
    struct State;
    std::unique_ptr<State> m_State;
};
} // namespace Http
