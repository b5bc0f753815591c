#pragma once
// The shell's HTTP connection for the engine's web requests. The engine's
// transport hands each request to the shell, which runs it on a platform
// connection with a delegate of class VelmoWWWConnectionDelegate and reports
// status, headers, body data, upload progress, errors and completion back
// through the transport's callbacks. Redirects are reported to the engine as
// responses, not followed. Credentials carried in a URL answer one
// authentication challenge, and only over TLS. Bodies are sent whole or
// streamed in pieces the engine supplies. All connections deliver their
// callbacks on one shared operation queue, never on the main thread.
//
// The delegate class and the request provider are looked up by configured
// names, so that an application can substitute subclasses.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/HTTP/HttpConnection.h"

class WebHeaderList;

// The platform request a connection sends; providers make it.
class VelmoWWWRequestProvider
{
public:
    virtual ~VelmoWWWRequestProvider() {}
    virtual Http::Request AllocRequestForHTTPMethod(const std::string& method, const std::string& url, const Http::HeaderList& headers) = 0;
};

// A request with the URL, the method and every header field set.
class VelmoWWWRequestDefaultProvider : public VelmoWWWRequestProvider
{
public:
    Http::Request AllocRequestForHTTPMethod(const std::string& method, const std::string& url, const Http::HeaderList& headers) override;
};

class VelmoWWWConnectionDelegate : public Http::Delegate
{
public:
    // The configured class, made for the URL with the user data.
    static VelmoWWWConnectionDelegate* NewDelegateWithURL(const std::string& url, void* udata);
    static VelmoWWWConnectionDelegate* NewDelegateWithCStringURL(const char* url, void* udata);
    // The configured provider's request.
    static Http::Request NewRequestForHTTPMethod(const std::string& method, const std::string& url, const Http::HeaderList& headers);

    VelmoWWWConnectionDelegate() = default;
    ~VelmoWWWConnectionDelegate() override;

    void InitWithURL(const std::string& url, void* udata);
    // Takes user and password out of the URL and answers it without them:
    // scheme, host, port, path, query and fragment.
    std::string ExtractUserPassFromUrl(const Http::URLParts& parts);

    // WebConnectionSend's work: the body, the timeout, and the start.
    void Start(const uint8_t* bytes, uint32_t length, uint64_t timeoutSeconds);
    void Abort();
    // Cancels and lets go of the connection and the request; no callback
    // arrives after it.
    void Cleanup();

    // Decides the server trust of the request before it starts; the base
    // class leaves the system's verification as it is.
    virtual void ConfigureServerTrust(Http::Request& request) {}
    // A subclass's own answer to a challenge; false leaves it to the
    // credentials of the URL.
    virtual bool HandleAuthenticationChallenge(int failures, Http::Delegate::ChallengeAnswer& answer) { return false; }

    void* udata() const { return _udata; }
    const std::string& url() const { return _url; }
    const std::string& user() const { return _user; }
    const std::string& password() const { return _password; }
    Http::Request& request() { return _request; }
    int64_t status() const { return _status; }
    uint64_t estimatedLength() const { return _estimatedLength; }
    int retryCount() const { return _retryCount; }
    bool manuallyHandleRedirect() const { return _manuallyHandleRedirect; }
    // A flag kept for subclasses; the connection itself never reads it.
    bool shouldAbort() const { return _shouldAbort; }
    void setShouldAbort(bool shouldAbort) { _shouldAbort = shouldAbort; }

protected:
    // Http::Delegate
    void OnResponse(const Http::Response& response) override { handleResponse(response); }
    void OnData(const uint8_t* bytes, size_t length) override;
    void OnBodySent(uint64_t sent, uint64_t totalSent, uint64_t totalExpected) override;
    ChallengeAnswer OnChallenge(int failures) override;
    void OnRedirect(const Http::Response& response, const std::string& location) override;
    size_t ReadBody(uint8_t* buffer, size_t capacity, bool& finished) override;
    void OnFailed(int32_t code) override;
    void OnFinished() override;

    void handleResponse(const Http::Response& response);

private:
    // The writing end of a streamed body: a bound pair with a 1024-byte buffer.
    struct BodyPipe
    {
        enum { kCapacity = 1024 };
        uint8_t bytes[kCapacity];
        size_t start = 0;
        size_t count = 0;
        bool open = false;

        size_t Write(const uint8_t* data, size_t length);
        size_t Read(uint8_t* out, size_t capacity);
    };
    // Writes the engine's next chunk into the pipe; closes it once the whole
    // chunk (an empty one too) went in.
    void WriteNextChunk();

    void* _udata = nullptr;
    Http::Request _request;
    std::unique_ptr<Http::Connection> _connection;
    std::string _url;
    std::string _user;
    std::string _password;
    int64_t _status = 0;
    uint64_t _estimatedLength = 0;
    uint64_t _dataRecievd = 0;
    int32_t _retryCount = 0;
    BodyPipe _outputStream;
    bool _shouldAbort = false;
    bool _manuallyHandleRedirect = false;
};

// Trusts the certificates of one configured PEM file (a self-signed server's
// own certificate, say) beside the system's roots. The host name is checked
// as always: trust is extended to named certificates, never to any server.
class VelmoWWWConnectionSelfSignedCertDelegate : public VelmoWWWConnectionDelegate
{
public:
    static void SetTrustedCertificateFile(const std::string& path);
    static const std::string& GetTrustedCertificateFile();

    void ConfigureServerTrust(Http::Request& request) override;
};

// Class selection. The names default to "VelmoWWWConnectionDelegate" and
// "VelmoWWWRequestDefaultProvider"; both built-in delegates and the default
// provider are registered. An unknown configured name is a programming
// error that stops the process.
typedef VelmoWWWConnectionDelegate* (*VelmoWWWConnectionDelegateFactory)();
void RegisterWWWConnectionDelegateClass(const char* name, VelmoWWWConnectionDelegateFactory factory);
void SetWWWConnectionDelegateClassName(const char* name);
void RegisterWWWRequestProviderClass(const char* name, VelmoWWWRequestProvider* provider);
void SetWWWRequestProviderClassName(const char* name);

// The plain functions the engine's transport calls (any thread).
void* WebConnectionStart(void* udata, const char* method, const WebHeaderList& headers, const char* url);
void WebConnectionSend(void* connection, const void* bytes, uint32_t length, void* unused, uint64_t timeoutSeconds);
void WebConnectionCancel(void* connection);
void WebConnectionDestroy(void* connection);

// Installs the functions above as the engine's web connection.
void InstallWebConnection();

// A request sent and waited for: the final response (a redirect's, which is
// not followed), the body, and the failure code (0 for none).
struct VelmoSynchronousResult
{
    Http::Response response;
    std::vector<uint8_t> data;
    int32_t error = 0;
};
VelmoSynchronousResult SendSynchronousRequest(Http::Request request);
// An operation queue: takes an operation and runs it on its own thread.
typedef std::function<void(std::function<void()>)> VelmoOperationQueue;
typedef std::function<void(const Http::Response& response, const std::vector<uint8_t>& data, int32_t error)>
    VelmoRequestCompletion;
// Sends the request synchronously inside an operation added to the queue
// and hands the response, the data and the error to the handler there.
void CustomSendAsynchronousRequest(Http::Request request, const VelmoOperationQueue& queue,
                                   VelmoRequestCompletion handler);
