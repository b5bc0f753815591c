/*
 * Carries the engine's web requests over the Http library and reports the results back through the
 * WebTransport functions. The transport enters through four hooks: start builds a delegate and its
 * request without touching the network, send fills in body, timeout and credentials and opens the
 * connection, cancel stops it, and destroy frees the delegate. Callbacks from the connection then
 * pass status, headers, data and errors on under the udata given at start. Which delegate and
 * request provider are used is looked up by name in mutex-guarded tables. A separate blocking path
 * at the end uses the same operation queue but collects the result itself.
 */
#include "Classes/Velmo/VelmoWWWConnection.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "Classes/ShellAssert.h"
#include "Classes/Velmo/VelmoAppController.h"
#include "Runtime/WebRequest/TransportiPhone.h"
#include "Runtime/WebRequest/WebRequestHeaders.h"

namespace
{
// All bits set stands for no limit; Start turns it into -1.0 rather than a huge number of seconds.
const uint64_t kNoTimeout = ~uint64_t(0);

// Factories and providers by class name, plus the names selected at present. The mutex guards all
// four members. A selected name is looked up only when a delegate or request is made, so it may be
// set before its class is registered.
struct ClassTables
{
    std::mutex lock;
    std::map<std::string, VelmoWWWConnectionDelegateFactory> delegates;
    std::map<std::string, VelmoWWWRequestProvider*> providers;
    std::string delegateName = "VelmoWWWConnectionDelegate";
    std::string providerName = "VelmoWWWRequestDefaultProvider";
};

VelmoWWWConnectionDelegate* NewPlainDelegate() { return new VelmoWWWConnectionDelegate(); }
VelmoWWWConnectionDelegate* NewSelfSignedCertDelegate() { return new VelmoWWWConnectionSelfSignedCertDelegate(); }

// The initializer runs once, even with several threads arriving together. The tables are never
// deleted, so static destruction at exit does not take them away from a late caller.
ClassTables& Tables()
{
    static ClassTables* s_Tables = [] {
        ClassTables* tables = new ClassTables();
        static VelmoWWWRequestDefaultProvider s_DefaultProvider;
        tables->delegates["VelmoWWWConnectionDelegate"] = &NewPlainDelegate;
        tables->delegates["VelmoWWWConnectionSelfSignedCertDelegate"] = &NewSelfSignedCertDelegate;
        tables->providers["VelmoWWWRequestDefaultProvider"] = &s_DefaultProvider;
        return tables;
    }();
    return *s_Tables;
}

// The shared operation queue of every connection, made on the first request.
Http::TransferQueue& ConnectionQueue()
{
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1: the
    // second argument is then 5, and with 8 hardware threads it is 40.
    static Http::TransferQueue s_Queue("VelmoWebQueue",
                                       5 * static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    return s_Queue;
}

std::string& TrustedCertificateFile()
{
    static std::string s_File;
    return s_File;
}

bool SchemeIs(const std::string& url, const char* scheme)
{
    const size_t n = strlen(scheme);
    if (url.size() < n + 1 || url[n] != ':')
        return false;
    for (size_t i = 0; i < n; ++i)
        if (tolower(static_cast<unsigned char>(url[i])) != scheme[i])
            return false;
    return true;
}

// Valid only for handles made by WebConnectionStart, which returns exactly this pointer type as
// void*; a pointer to another class in the hierarchy must not be passed through here.
VelmoWWWConnectionDelegate* Delegate(void* connection) { return static_cast<VelmoWWWConnectionDelegate*>(connection); }
} // namespace

// ---------------------------------------------------------------------------
// Class selection

void RegisterWWWConnectionDelegateClass(const char* name, VelmoWWWConnectionDelegateFactory factory)
{
    // Registering a name again replaces its earlier factory; delegates that already exist are not
    // affected.
    std::lock_guard<std::mutex> hold(Tables().lock);
    Tables().delegates[name] = factory;
}

void SetWWWConnectionDelegateClassName(const char* name)
{
    std::lock_guard<std::mutex> hold(Tables().lock);
    // Null is replaced because assigning a null pointer to a std::string is undefined.
    Tables().delegateName = name ? name : "";
}

void RegisterWWWRequestProviderClass(const char* name, VelmoWWWRequestProvider* provider)
{
    std::lock_guard<std::mutex> hold(Tables().lock);
    Tables().providers[name] = provider;
}

void SetWWWRequestProviderClassName(const char* name)
{
    std::lock_guard<std::mutex> hold(Tables().lock);
    Tables().providerName = name ? name : "";
}

// Fills only the URL, method and headers; Start adds the body, timeout and credentials later.
Http::Request VelmoWWWRequestDefaultProvider::AllocRequestForHTTPMethod(const std::string& method, const std::string& url,
                                                                       const Http::HeaderList& headers)
{
    Http::Request request;
    request.url = url;
    request.method = method;
    request.headers = headers;
    return request;
}

VelmoWWWConnectionDelegate* VelmoWWWConnectionDelegate::NewDelegateWithURL(const std::string& url, void* udata)
{
    VelmoWWWConnectionDelegateFactory factory = nullptr;
    {
        // The lock covers only the lookup. The factory runs after its release, so it can call the
        // registration functions without deadlocking on this non-recursive mutex.
        std::lock_guard<std::mutex> hold(Tables().lock);
        auto it = Tables().delegates.find(Tables().delegateName);
        factory = it != Tables().delegates.end() ? it->second : nullptr;
    }
    ShellAssert(factory != nullptr, "You MUST subclass VelmoWWWConnectionDelegate");
    VelmoWWWConnectionDelegate* delegate = factory();
    delegate->InitWithURL(url, udata);
    return delegate;
}

VelmoWWWConnectionDelegate* VelmoWWWConnectionDelegate::NewDelegateWithCStringURL(const char* url, void* udata)
{
    return NewDelegateWithURL(url ? url : "", udata);
}

// Finds the selected provider under the lock and calls it after the release, as NewDelegateWithURL
// does with its factory.
Http::Request VelmoWWWConnectionDelegate::NewRequestForHTTPMethod(const std::string& method, const std::string& url,
                                                                 const Http::HeaderList& headers)
{
    VelmoWWWRequestProvider* provider = nullptr;
    {
        std::lock_guard<std::mutex> hold(Tables().lock);
        auto it = Tables().providers.find(Tables().providerName);
        provider = it != Tables().providers.end() ? it->second : nullptr;
    }
    ShellAssert(provider != nullptr, "You MUST implement VelmoWWWRequestProvider protocol");
    return provider->AllocRequestForHTTPMethod(method, url, headers);
}

// ---------------------------------------------------------------------------
// The delegate

VelmoWWWConnectionDelegate::~VelmoWWWConnectionDelegate()
{
    Cleanup();
}

void VelmoWWWConnectionDelegate::InitWithURL(const std::string& url, void* udata)
{
    _retryCount = 0;
    // The URL as given stays in place when it cannot be split or names no user; otherwise the
    // rebuilt one replaces it.
    _url = url;
    Http::URLParts parts;
    if (Http::SplitURL(url, parts) && !parts.user.empty())
        _url = ExtractUserPassFromUrl(parts);
    _udata = udata;
    if (SchemeIs(url, "http"))
        ShellTrace("You are using download over http. Currently Velmo adds NSAllowsArbitraryLoads to Info.plist to simplify "
                   "transition, but it will be removed soon. Please consider updating to https.");
}

std::string VelmoWWWConnectionDelegate::ExtractUserPassFromUrl(const Http::URLParts& parts)
{
    _user = parts.user;
    _password = parts.password;
    std::string url = parts.scheme + "://" + parts.host;
    if (!parts.port.empty())
        url += ":" + parts.port;
    url += parts.path;
    if (parts.hasQuery)
        url += "?" + parts.query;
    if (parts.hasFragment)
        url += "#" + parts.fragment;
    return url;
}

// Appends to a ring buffer and returns how much fitted, which may be less than length. The write
// position follows from start and count: with a capacity of 8, start 6 and count 3, the next byte
// goes to index 1.
size_t VelmoWWWConnectionDelegate::BodyPipe::Write(const uint8_t* data, size_t length)
{
    size_t written = 0;
    while (written < length && count < kCapacity)
    {
        bytes[(start + count) % kCapacity] = data[written++];
        ++count;
    }
    return written;
}

size_t VelmoWWWConnectionDelegate::BodyPipe::Read(uint8_t* out, size_t capacity)
{
    size_t n = 0;
    while (n < capacity && count > 0)
    {
        out[n++] = bytes[start];
        start = (start + 1) % kCapacity;
        --count;
    }
    return n;
}

// Asks the transport for the current upload chunk, copies what fits and tells the transport how
// much was taken, so the rest can be offered next time. The pipe stays open only while a chunk did
// not fit whole; no chunk and a length of 0 also close it.
void VelmoWWWConnectionDelegate::WriteNextChunk()
{
    uint32_t length = 0;
    const uint8_t* chunk = static_cast<const uint8_t*>(WebTransportGetUploadChunk(_udata, &length));
    const size_t written = chunk ? _outputStream.Write(chunk, length) : 0;
    WebTransportConsumeUploadChunk(_udata, static_cast<uint32_t>(written));
    if (written == length)
        _outputStream.open = false;
}

// Sends the request prepared in request(). A non-zero length with bytes gives a body held in
// memory; a non-zero length with null bytes means the body is streamed through the pipe; zero
// means no body.
void VelmoWWWConnectionDelegate::Start(const uint8_t* bytes, uint32_t length, uint64_t timeoutSeconds)
{
    if (length != 0)
    {
        char text[16];
        if (bytes)
        {
            _request.body.assign(bytes, bytes + length);
            snprintf(text, sizeof(text), "%d", static_cast<int>(length));
            _request.headers.push_back(Http::Header{ "Content-Length", text });
        }
        else
        {
            _request.streamedBody = true;
            _request.headers.push_back(Http::Header{ "Transfer-Encoding", "chunked" });
            _outputStream = BodyPipe();
            _outputStream.open = true;
            // Fills the pipe before the connection starts, so the first ReadBody finds data or a
            // closed pipe.
            WriteNextChunk();
        }
    }
    _request.timeoutSeconds = timeoutSeconds == kNoTimeout ? -1.0 : static_cast<double>(timeoutSeconds);
    _request.user = _user;
    _request.password = _password;
    // Has to come before the request is moved into the connection; changes to _request after that
    // would not reach the transfer.
    ConfigureServerTrust(_request);
    _connection.reset(new Http::Connection(ConnectionQueue(), std::move(_request), *this));
    _manuallyHandleRedirect = true;
    _connection->Start();
}

// Cancels but keeps the connection object, which Cleanup destroys. Before Start there is nothing
// to cancel.
void VelmoWWWConnectionDelegate::Abort()
{
    if (_connection)
        _connection->Cancel();
}

// Can run more than once: WebConnectionDestroy calls it and the destructor calls it again, finding
// nothing left to release.
void VelmoWWWConnectionDelegate::Cleanup()
{
    // Destroying the connection cancels it and waits out a callback in progress.
    _connection.reset();
    _request = Http::Request();
}

void VelmoWWWConnectionDelegate::handleResponse(const Http::Response& response)
{
    _status = response.status;
    WebTransportReportStatusCode(_udata, static_cast<int32_t>(response.status));
    for (const Http::Header& header : response.headers)
        WebTransportReportHeader(_udata, header.name.c_str(), header.value.c_str());
    const bool redirect = _status >= 300 && _status <= 399;
    // The length of a redirect's own body is not reported as the download size: a 302 with 154
    // bytes gives 0, a 200 with 154 gives 154. An unknown or zero length also gives 0.
    _estimatedLength = response.expectedContentLength >= 1 && !redirect ? static_cast<uint64_t>(response.expectedContentLength) : 0;
    _dataRecievd = 0;
    // A length past what the 32-bit report can name is reported as the most
    // it can name, never as its low bits.
    WebTransportReportHeadersDone(_udata, static_cast<uint32_t>(std::min<uint64_t>(_estimatedLength, UINT32_MAX)));
}

void VelmoWWWConnectionDelegate::OnData(const uint8_t* bytes, size_t length)
{
    _dataRecievd += length;
    // The expected total is capped for the signed parameter: 3,000,000,000 is reported as
    // 2,147,483,647 instead of turning negative.
    WebTransportReportData(_udata, bytes, static_cast<int32_t>(length),
                           static_cast<int32_t>(std::min<uint64_t>(_estimatedLength, INT32_MAX)));
}

void VelmoWWWConnectionDelegate::OnBodySent(uint64_t, uint64_t totalSent, uint64_t)
{
    WebTransportReportBodySent(_udata, totalSent);
    // Bytes going out make room in the pipe, so this is where the remainder of a chunk that did
    // not fit is fetched.
    if (_outputStream.open)
        WriteNextChunk();
}

size_t VelmoWWWConnectionDelegate::ReadBody(uint8_t* buffer, size_t capacity, bool& finished)
{
    const size_t n = _outputStream.Read(buffer, capacity);
    // An empty pipe alone is not the end, since more may be written while it is open. A closed
    // pipe with bytes left is not finished either; the end is reported by the read that returns 0.
    finished = n == 0 && !_outputStream.open;
    return n;
}

// A subclass may settle the challenge first through HandleAuthenticationChallenge, and those
// challenges are not counted here. Otherwise the URL's credentials are offered once: the first
// challenge makes the count 1 and may be answered, the second makes it 2 and is cancelled, so
// refused credentials are not sent over and over.
Http::Delegate::ChallengeAnswer VelmoWWWConnectionDelegate::OnChallenge(int failures)
{
    ChallengeAnswer answer = kCancelChallenge;
    if (HandleAuthenticationChallenge(failures, answer))
        return answer;
    _retryCount += 1;
    if (_retryCount > 1 || _user.empty() || _password.empty())
        return kCancelChallenge;
    if (!SchemeIs(_url, "https"))
    {
        // The password would travel in the clear.
        ShellTrace("VelmoWWWConnectionDelegate: the credentials of the URL are sent only over https; the challenge is cancelled.");
        return kCancelChallenge;
    }
    return kAnswerWithCredentials;
}

void VelmoWWWConnectionDelegate::OnRedirect(const Http::Response& response, const std::string&)
{
    // The copy of the redirect response carries the absolute target in its
    // "Location"; the engine decides whether to follow it.
    handleResponse(response);
}

void VelmoWWWConnectionDelegate::OnFailed(int32_t code)
{
    WebTransportReportError(_udata, code);
}

void VelmoWWWConnectionDelegate::OnFinished()
{
    WebTransportReportFinished(_udata);
}

// ---------------------------------------------------------------------------

void VelmoWWWConnectionSelfSignedCertDelegate::SetTrustedCertificateFile(const std::string& path)
{
    // One path shared by all instances. It is read at each Start, so a change affects only
    // requests sent afterwards.
    TrustedCertificateFile() = path;
}

const std::string& VelmoWWWConnectionSelfSignedCertDelegate::GetTrustedCertificateFile()
{
    return TrustedCertificateFile();
}

void VelmoWWWConnectionSelfSignedCertDelegate::ConfigureServerTrust(Http::Request& request)
{
    request.extraTrustedCertificates = TrustedCertificateFile();
}

// ---------------------------------------------------------------------------
// The transport's functions

void* WebConnectionStart(void* udata, const char* method, const WebHeaderList& headers, const char* url)
{
    VelmoWWWConnectionDelegate* delegate = VelmoWWWConnectionDelegate::NewDelegateWithCStringURL(url, udata);
    Http::HeaderList fields;
    for (const WebHeaderPair& pair : headers)
        fields.push_back(Http::Header{ pair.name.c_str(), pair.value.c_str() });
    // Uses the delegate's URL rather than the argument, because the delegate has already taken any
    // user and password out of it.
    delegate->request() = VelmoWWWConnectionDelegate::NewRequestForHTTPMethod(method ? method : "GET", delegate->url(), fields);
    return delegate;
}

void WebConnectionSend(void* connection, const void* bytes, uint32_t length, void*, uint64_t timeoutSeconds)
{
    Delegate(connection)->Start(static_cast<const uint8_t*>(bytes), length, timeoutSeconds);
}

void WebConnectionCancel(void* connection)
{
    Delegate(connection)->Abort();
}

void WebConnectionDestroy(void* connection)
{
    VelmoWWWConnectionDelegate* delegate = Delegate(connection);
    // Ends the callbacks while the object is still whole. Left to the base destructor, a callback
    // could arrive after a subclass's part was already gone.
    delegate->Cleanup();
    delete delegate;
}

void InstallWebConnection()
{
    WebConnectionShellHooks hooks;
    hooks.start = &WebConnectionStart;
    hooks.send = &WebConnectionSend;
    hooks.cancel = &WebConnectionCancel;
    hooks.destroy = &WebConnectionDestroy;
    SetWebConnectionShellHooks(hooks);
}

namespace
{
// Collects one transfer's results and wakes the waiting caller at its end.
class SynchronousDelegate : public Http::Delegate
{
public:
    void OnResponse(const Http::Response& response) override { m_Result.response = response; }
    void OnData(const uint8_t* bytes, size_t length) override { m_Result.data.insert(m_Result.data.end(), bytes, bytes + length); }
    void OnBodySent(uint64_t, uint64_t, uint64_t) override {}
    // No credentials to answer with.
    ChallengeAnswer OnChallenge(int) override { return kCancelChallenge; }
    // A redirect is not followed: its response becomes the result and the wait ends here.
    void OnRedirect(const Http::Response& response, const std::string&) override
    {
        m_Result.response = response;
        End();
    }
    size_t ReadBody(uint8_t*, size_t, bool& finished) override
    {
        finished = true;
        return 0;
    }
    // Only keeps the code. The waiting caller is woken by OnFinished or OnRedirect, not by the
    // failure itself.
    void OnFailed(int32_t code) override { m_Result.error = code; }
    void OnFinished() override { End(); }

    VelmoSynchronousResult Wait()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        // The flag covers an end that came before the wait began, as well as spurious wake-ups.
        // Taking the mutex after End released it also makes the results written by the callbacks
        // visible here. The result is moved out, so Wait serves one call.
        m_Ended.wait(lock, [this] { return m_Done; });
        return std::move(m_Result);
    }

private:
    void End()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Done = true;
        m_Ended.notify_all();
    }
    std::mutex m_Mutex;
    std::condition_variable m_Ended;
    bool m_Done = false;
    VelmoSynchronousResult m_Result;
};
} // namespace

VelmoSynchronousResult SendSynchronousRequest(Http::Request request)
{
    SynchronousDelegate delegate;
    VelmoSynchronousResult result;
    {
        // The connection refers to the delegate, so it is destroyed first, at the end of this
        // block. That waits out a callback still returning from End, which would otherwise touch a
        // destroyed mutex.
        Http::Connection connection(ConnectionQueue(), std::move(request), delegate);
        connection.Start();
        result = delegate.Wait();
    }
    return result;
}

void CustomSendAsynchronousRequest(Http::Request request, const VelmoOperationQueue& queue,
                                   VelmoRequestCompletion handler)
{
    // Copies of the closure share this one request, and the lambda can move it out without being
    // mutable. The operation must therefore run only once; a second run would send a moved-from
    // request.
    std::shared_ptr<Http::Request> shared = std::make_shared<Http::Request>(std::move(request));
    queue([shared, handler]() {
        // Blocks whichever thread the queue runs this on for the whole transfer, and the handler
        // is then called on that same thread.
        const VelmoSynchronousResult result = SendSynchronousRequest(std::move(*shared));
        if (handler)
            handler(result.response, result.data, result.error);
    });
}
