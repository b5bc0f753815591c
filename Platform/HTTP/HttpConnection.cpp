/*
 * Runs HTTP requests on a queue's worker thread through curl's multi interface and passes what
 * happens to each request's delegate. A Connection wraps request and delegate in a shared Transfer
 * and hands it to a TransferQueue, whose thread moves it from added to waiting to running as slots
 * allow. There curl's callbacks turn header lines, body bytes and upload progress into delegate
 * calls. Complete then ends the transfer with OnFinished, preceded by OnFailed on an error, while
 * a redirect ends with OnRedirect alone. The queue's lock covers just the added and cancelled
 * lists and quit; each transfer's callback lock guards its delegate.
 */
#include "Platform/HTTP/HttpConnection.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include <pthread.h>

namespace Http
{
namespace
{
// Folds ASCII letters only, so header names compare the same in any locale: 'C' (67) becomes 'c'
// (99), and bytes above 127 stay as they are.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool EqualsIgnoreCase(const std::string& a, const char* b)
{
    const size_t n = strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

bool StartsWithIgnoreCase(const std::string& text, const char* prefix)
{
    const size_t n = strlen(prefix);
    // The length test comes first, so the loop can index text up to n without running past its
    // end.
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (LowerAscii(text[i]) != LowerAscii(prefix[i]))
            return false;
    return true;
}

// Strips blanks at both ends but line ends only at the back; a string of blanks alone gives an
// empty one, as b then meets e.
std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n'))
        --e;
    return s.substr(b, e - b);
}

// Headers whose value the transfer itself decides: the body framing and the
// connection management. A caller's copy is left out so that the request on
// the wire always matches its body.
bool IsControlledHeader(const std::string& name)
{
    static const char* const kControlled[] = { "Content-Length", "Transfer-Encoding", "Host", "Connection", "Expect",
                                               "Keep-Alive", "TE", "Trailer", "Upgrade", "Proxy-Connection" };
    for (const char* controlled : kControlled)
        if (EqualsIgnoreCase(name, controlled))
            return true;
    return false;
}

// The redirects the transfer would follow by itself; it reports them instead.
bool IsFollowedRedirect(int32_t status)
{
    // Other 3xx answers, such as 304, are not in the list and reach the delegate as ordinary
    // responses.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

const int64_t kDefaultTimeoutSeconds = 60;

void InitializeCurlOnce()
{
    // curl's global setup must run once before other curl calls, and queues may be made on several
    // threads; call_once makes the later ones wait until it is done.
    static std::once_flag s_Once;
    std::call_once(s_Once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}
} // namespace

// Answers the first match, so a repeated header is seen by its first value. The pointer leads into
// the list and is good only until the list changes.
const Header* FindHeader(const HeaderList& headers, const char* name)
{
    for (const Header& header : headers)
        if (EqualsIgnoreCase(header.name, name))
            return &header;
    return nullptr;
}

bool SplitURL(const std::string& url, URLParts& parts)
{
    CURLU* handle = curl_url();
    if (!handle)
        return false;
    // The flag lets URLs parse whose scheme curl cannot transfer, so splitting also works for
    // custom schemes. When parsing fails, parts is left untouched.
    bool ok = curl_url_set(handle, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
    auto part = [&](CURLUPart which, std::string& out, unsigned flags, bool* present) {
        char* text = nullptr;
        const CURLUcode code = curl_url_get(handle, which, &text, flags);
        // The result code tells a part that is absent from one that was read; out alone would be
        // empty in the first case too.
        if (present)
            *present = code == CURLUE_OK;
        out = code == CURLUE_OK && text ? text : "";
        // curl allocates the text of each part, so it is released here once copied; a null pointer
        // is accepted.
        curl_free(text);
    };
    if (ok)
    {
        part(CURLUPART_SCHEME, parts.scheme, 0, nullptr);
        // User and password come out percent-decoded, so "a%40b" gives "a@b"; the other parts keep
        // the URL's own escapes.
        part(CURLUPART_USER, parts.user, CURLU_URLDECODE, nullptr);
        part(CURLUPART_PASSWORD, parts.password, CURLU_URLDECODE, nullptr);
        part(CURLUPART_HOST, parts.host, 0, nullptr);
        // Stays empty when the URL names no port, as no default is asked for.
        part(CURLUPART_PORT, parts.port, 0, nullptr);
        part(CURLUPART_PATH, parts.path, 0, nullptr);
        part(CURLUPART_QUERY, parts.query, 0, &parts.hasQuery);
        part(CURLUPART_FRAGMENT, parts.fragment, 0, &parts.hasFragment);
    }
    curl_url_cleanup(handle);
    return ok;
}

// One request with the state its callbacks share. The queue's thread owns
// everything below `worker state`; the callback lock and the silent flag
// guard the delegate, which is never touched once the connection went away.
struct Transfer
{
    enum ResponseState
    {
        kNoResponse,
        kDelivered,
        kAwaitingRetry // an answered challenge: the retry's response follows
    };

    Request request;
    Delegate* delegate;
    // Recursive because a delegate may destroy its own Connection inside a callback: the
    // destructor then takes this lock again on the same thread.
    std::recursive_mutex callbackLock;
    bool silent = false;
    // Atomic, since the owner's thread sets it while curl's callbacks poll it on the worker
    // without a lock.
    std::atomic<bool> cancelRequested{ false };

    // worker state
    CURL* easy = nullptr;
    curl_slist* headerLines = nullptr;
    // Set before the closing delegate calls, so that each transfer ends once; Fail and Finish do
    // nothing after it.
    bool ended = false;
    Response current;
    ResponseState responseState = kNoResponse;
    int challenges = 0;
    bool credentialsInstalled = false;
    // The highest upload total told to the delegate so far; bodyHandedOut counts what ReadCallback
    // has given to curl, which may run ahead of it.
    uint64_t reportedUpload = 0;
    uint64_t bodyHandedOut = 0;
    // The reason a callback noted before it aborted the transfer; curl itself would report only a
    // general error.
    int32_t failure = 0;

    Transfer(Request r, Delegate& d) : request(std::move(r)), delegate(&d) {}
    ~Transfer() { ReleaseHandle(); }

    // Can be called repeatedly, as both pointers are cleared. The easy handle goes first because
    // it refers to the header list, and it must already be out of the multi handle.
    void ReleaseHandle()
    {
        if (easy)
            curl_easy_cleanup(easy);
        easy = nullptr;
        if (headerLines)
            curl_slist_free_all(headerLines);
        headerLines = nullptr;
    }

    // Runs f on the delegate unless the connection has gone; answers whether it ran.
    template<class F>
    bool Deliver(F f)
    {
        // Held for the whole callback, which makes the Connection's destructor on another thread
        // wait until the delegate has returned.
        std::lock_guard<std::recursive_mutex> hold(callbackLock);
        if (silent)
            return false;
        f(*delegate);
        return true;
    }

    bool StopRequested() const { return cancelRequested.load(std::memory_order_acquire); }

    // Two separate deliveries, so that a delegate that drops its Connection in OnFailed is not
    // called again for OnFinished.
    void Fail(int32_t code)
    {
        if (ended)
            return;
        ended = true;
        Deliver([code](Delegate& d) { d.OnFailed(code); });
        Deliver([](Delegate& d) { d.OnFinished(); });
    }

    void Finish()
    {
        if (ended)
            return;
        ended = true;
        Deliver([](Delegate& d) { d.OnFinished(); });
    }

    // Turns running totals into steps and never goes backwards. With 1000 bytes reported, a total
    // of 4096 delivers 3096 sent of 4096; a repeated or smaller total, as after a restarted
    // request, delivers nothing.
    void ReportUpload(uint64_t totalSent, uint64_t totalExpected)
    {
        if (totalSent <= reportedUpload)
            return;
        const uint64_t sent = totalSent - reportedUpload;
        reportedUpload = totalSent;
        Deliver([&](Delegate& d) { d.OnBodySent(sent, totalSent, totalExpected); });
    }

    bool EndOfHeaders();
    bool Configure();
};

namespace
{
// Answers -1 when the length is unknown: no or an empty header, a character that is not a digit,
// or a Transfer-Encoding, which makes the header meaningless.
int64_t ParseContentLength(const HeaderList& headers)
{
    if (FindHeader(headers, "Transfer-Encoding"))
        return -1;
    const Header* length = FindHeader(headers, "Content-Length");
    if (!length || length->value.empty())
        return -1;
    int64_t value = 0;
    for (char c : length->value)
    {
        // Checked before the multiplication, so that value * 10 + 9 still fits in 64 bits; a
        // longer number counts as unknown instead of overflowing.
        if (c < '0' || c > '9' || value > (INT64_MAX - 9) / 10)
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

int32_t ParseStatus(const std::string& line)
{
    // "HTTP/1.1 200 OK", "HTTP/2 404"
    size_t space = line.find(' ');
    if (space == std::string::npos)
        return 0;
    int32_t status = 0;
    // Reads at most three digits after the first space: "HTTP/2 404" goes through 4 and 40 to 404.
    // Another character among them gives 0.
    for (size_t i = space + 1; i < line.size() && i < space + 4; ++i)
    {
        if (line[i] < '0' || line[i] > '9')
            return 0;
        status = status * 10 + (line[i] - '0');
    }
    return status;
}

// curl calls this once per header line, the empty closing line included. Any return value other
// than length makes curl abort the transfer, which is how cancelled and ended transfers stop here.
size_t HeaderCallback(char* data, size_t size, size_t count, void* user)
{
    Transfer& t = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    if (t.StopRequested() || t.ended)
        return 0;
    std::string line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    if (StartsWithIgnoreCase(line, "HTTP/"))
    {
        // One transfer can carry several header blocks, such as an interim 100 or a 401 before its
        // retry. Each status line starts afresh, so headers of an earlier block do not leak into
        // the next.
        t.current = Response();
        t.current.status = ParseStatus(line);
        return length;
    }
    if (line.empty())
        return t.EndOfHeaders() ? length : 0;
    if ((line[0] == ' ' || line[0] == '\t') && !t.current.headers.empty())
    {
        // A folded line continues the previous header's value.
        Header& last = t.current.headers.back();
        last.value += ' ';
        last.value += Trim(line);
        return length;
    }
    const size_t colon = line.find(':');
    if (colon == std::string::npos)
        return length;
    t.current.headers.push_back(Header{ Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)) });
    return length;
}

size_t WriteCallback(char* data, size_t size, size_t count, void* user)
{
    Transfer& t = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    if (t.StopRequested() || t.ended)
        return 0;
    if (t.responseState == Transfer::kAwaitingRetry)
    {
        // The challenge's own body: the credentials were not tried.
        t.failure = kErrorUserCancelledAuthentication;
        return 0;
    }
    // Body bytes go to the delegate only after OnResponse; others are accepted and dropped so that
    // the transfer goes on.
    if (t.responseState != Transfer::kDelivered)
        return length;
    t.Deliver([&](Delegate& d) { d.OnData(reinterpret_cast<const uint8_t*>(data), length); });
    return length;
}

size_t ReadCallback(char* buffer, size_t size, size_t count, void* user)
{
    Transfer& t = *static_cast<Transfer*>(user);
    const size_t capacity = size * count;
    if (t.StopRequested() || t.ended)
        return CURL_READFUNC_ABORT;
    // An empty read gets one second chance: reporting the bytes as sent may let the delegate
    // refill its buffer within OnBodySent. If the second read is empty too and the body is not
    // finished, the transfer fails.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        bool finished = false;
        size_t n = 0;
        if (!t.Deliver([&](Delegate& d) { n = d.ReadBody(reinterpret_cast<uint8_t*>(buffer), capacity, finished); }))
            return CURL_READFUNC_ABORT;
        if (n > 0)
        {
            // Bounds the count by curl's buffer, whatever the delegate answered.
            n = std::min(n, capacity);
            t.bodyHandedOut += n;
            return n;
        }
        // Zero bytes tell curl that the body is complete, so this is returned only when the
        // delegate said so.
        if (finished)
            return 0;
        // Everything handed out so far counts as sent; the report is what
        // lets the body's writer put the next piece in.
        if (attempt == 0)
            t.ReportUpload(t.bodyHandedOut, 0);
    }
    t.failure = kErrorUnknown;
    return CURL_READFUNC_ABORT;
}

int SeekCallback(void*, curl_off_t, int)
{
    // A streamed body cannot go back.
    return CURL_SEEKFUNC_CANTSEEK;
}

// curl calls this regularly even while no data moves, which lets a cancel take effect on a stalled
// transfer. A nonzero answer aborts it.
int ProgressCallback(void* user, curl_off_t, curl_off_t, curl_off_t uploadTotal, curl_off_t uploadNow)
{
    Transfer& t = *static_cast<Transfer*>(user);
    if (t.StopRequested() || t.ended)
        return 1;
    if (uploadNow > 0)
        t.ReportUpload(static_cast<uint64_t>(uploadNow), static_cast<uint64_t>(uploadTotal > 0 ? uploadTotal : 0));
    return 0;
}

int32_t MapCurlError(CURLcode code, CURL* easy)
{
    switch (code)
    {
        case CURLE_UNSUPPORTED_PROTOCOL: return kErrorUnsupportedURL;
        case CURLE_URL_MALFORMAT: return kErrorBadURL;
        case CURLE_COULDNT_RESOLVE_PROXY: return kErrorCannotResolveProxy;
        case CURLE_COULDNT_RESOLVE_HOST: return kErrorCannotFindHost;
        case CURLE_COULDNT_CONNECT:
        {
            long osError = 0;
            // Asks the handle for the system's error, so the mapping has to happen before the
            // handle is released.
            curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osError);
            return osError == ENETUNREACH ? kErrorNotConnectedToInternet : kErrorCannotConnectToHost;
        }
        case CURLE_OPERATION_TIMEDOUT: return kErrorTimedOut;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
            return kErrorSecureConnectionFailed;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
            return kErrorServerCertificateUntrusted;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return kErrorNetworkConnectionLost;
        case CURLE_GOT_NOTHING:
        case CURLE_WEIRD_SERVER_REPLY:
            return kErrorBadServerResponse;
        case CURLE_BAD_CONTENT_ENCODING: return kErrorCannotDecodeContentData;
        case CURLE_ABORTED_BY_CALLBACK: return kErrorCancelled;
        default: return kErrorUnknown;
    }
}

// The folder of the system's trusted roots, kept when a request adds
// certificates of its own.
const char* SystemCertificateFolder()
{
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    return info && info->capath ? info->capath : "/etc/ssl/certs";
}
} // namespace

bool Transfer::EndOfHeaders()
{
    const int32_t status = current.status;
    if (status >= 100 && status < 200)
        return true; // an interim response; the real one follows
    if (IsFollowedRedirect(status) && FindHeader(current.headers, "Location"))
    {
        char* target = nullptr;
        curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &target);
        Response redirect = current;
        // Prefers the target curl worked out and falls back to the header's own text. The header
        // copy is then overwritten with it, so that the response and the location given to
        // OnRedirect agree.
        std::string location = target ? std::string(target) : FindHeader(redirect.headers, "Location")->value;
        for (Header& header : redirect.headers)
            if (EqualsIgnoreCase(header.name, "Location"))
            {
                header.value = location;
                break;
            }
        redirect.expectedContentLength = ParseContentLength(redirect.headers);
        // OnRedirect is the delegate's last call: returning false aborts the transfer, and the
        // failure Complete then passes to Fail is swallowed because ended is set.
        ended = true;
        Deliver([&](Delegate& d) { d.OnRedirect(redirect, location); });
        return false;
    }
    // A 401 or 407 that lacks its challenge header is no challenge and is delivered below as a
    // normal response.
    const bool serverChallenge = status == 401 && FindHeader(current.headers, "WWW-Authenticate");
    const bool proxyChallenge = status == 407 && FindHeader(current.headers, "Proxy-Authenticate");
    if (serverChallenge || proxyChallenge)
    {
        // The count before this challenge: 0 the first time, 1 when the credentials sent in answer
        // were refused.
        const int failures = challenges++;
        Delegate::ChallengeAnswer answer = Delegate::kCancelChallenge;
        // If the Connection is gone, nothing runs and the answer stays kCancelChallenge, which
        // ends the transfer.
        Deliver([&](Delegate& d) { answer = d.OnChallenge(failures); });
        // The transfer answers a server's first challenge with the request's
        // credentials; everything else ends it.
        if (answer == Delegate::kAnswerWithCredentials && serverChallenge && credentialsInstalled && failures == 0)
        {
            responseState = kAwaitingRetry;
            return true;
        }
        failure = kErrorUserCancelledAuthentication;
        return false;
    }
    current.expectedContentLength = ParseContentLength(current.headers);
    responseState = kDelivered;
    Deliver([&](Delegate& d) { d.OnResponse(current); });
    return true;
}

bool Transfer::Configure()
{
    easy = curl_easy_init();
    if (!easy)
        return false;
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Keeps redirects from being followed inside curl, so that EndOfHeaders sees them and the
    // delegate decides.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps curl from using signals for its timeouts, which would disturb the other threads of the
    // process.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.extraTrustedCertificates.empty())
    {
        curl_easy_setopt(easy, CURLOPT_CAINFO, request.extraTrustedCertificates.c_str());
        curl_easy_setopt(easy, CURLOPT_CAPATH, SystemCertificateFolder());
    }
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HeaderCallback);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteCallback);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &ProgressCallback);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    // Without this curl leaves progress off and never calls ProgressCallback.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);

    const std::string& method = request.method;
    const bool hasBody = request.streamedBody || !request.body.empty();
    // curl must know that no body follows; with a mere method name it would wait for the bytes
    // that Content-Length announces.
    if (method == "HEAD")
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    else if (hasBody || method == "POST" || method == "PUT")
    {
        // POST mode serves every request with a body, and CUSTOMREQUEST below only changes the
        // method's name: a DELETE with a body is sent this way, one without a body takes the last
        // branch.
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        if (request.streamedBody)
        {
            curl_easy_setopt(easy, CURLOPT_READFUNCTION, &ReadCallback);
            curl_easy_setopt(easy, CURLOPT_READDATA, this);
            curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &SeekCallback);
            // The size -1 means unknown, so curl keeps asking ReadCallback until it answers 0.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(-1));
        }
        else
        {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            // curl keeps this pointer without copying, so request.body must stay unchanged until
            // the handle is released. The "" for an empty body matters: with a null pointer curl
            // would turn to its read callback for the data.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.empty() ? "" : reinterpret_cast<const char*>(request.body.data()));
        }
        if (method != "POST")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    else if (method != "GET")
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());

    for (const Header& header : request.headers)
    {
        if (header.name.empty() || IsControlledHeader(header.name))
            continue;
        // "Name;" is how an empty value is sent.
        const std::string line = header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
        headerLines = curl_slist_append(headerLines, line.c_str());
    }
    // A header without a value removes curl's own, so uploads do not pause for a 100 Continue.
    headerLines = curl_slist_append(headerLines, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerLines);

    double timeout = request.timeoutSeconds;
    // Zero means the default of 60 seconds; a negative or infinite value skips the block and
    // leaves curl's own settings.
    if (timeout == 0.0)
        timeout = static_cast<double>(kDefaultTimeoutSeconds);
    if (timeout > 0.0 && std::isfinite(timeout))
    {
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout * 1000.0));
        // Below one byte per second for that long counts as a timeout, so this limits silence and
        // not the total time. A timeout of 2.5 gives 2500 ms to connect and, rounded up, 3 seconds
        // of silence.
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(std::ceil(timeout))));
    }

    // Credentials go out only inside TLS; over plain HTTP a challenge stays
    // unanswered. Several methods wanted means the first request goes without
    // them and the server's challenge picks the method.
    if (StartsWithIgnoreCase(request.url, "https://") && !request.user.empty() && !request.password.empty())
    {
        curl_easy_setopt(easy, CURLOPT_USERNAME, request.user.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, request.password.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
        // EndOfHeaders accepts kAnswerWithCredentials only when this is set, since otherwise curl
        // has nothing to retry with.
        credentialsInstalled = true;
    }
    return true;
}

// ---------------------------------------------------------------------------
// TransferQueue

struct TransferQueue::State
{
    CURLM* multi = nullptr;
    std::thread thread;
    std::string threadName;
    int maxConcurrent = 1;

    std::mutex lock;
    bool quit = false;
    std::vector<std::shared_ptr<Transfer>> added;
    std::vector<std::shared_ptr<Transfer>> cancelled;

    // worker state
    std::deque<std::shared_ptr<Transfer>> waiting;
    std::vector<std::shared_ptr<Transfer>> running;

    void Run();
    void StartWaiting();
    void Remove(const std::shared_ptr<Transfer>& transfer);
    void Complete(CURL* easy, CURLcode result);
    std::shared_ptr<Transfer> FindRunning(CURL* easy);
    void Wake() { curl_multi_wakeup(multi); }
};

// Starts transfers in the order they were added until maxConcurrent are running. Those that cannot
// start are failed here and take no slot.
void TransferQueue::State::StartWaiting()
{
    while (!waiting.empty() && static_cast<int>(running.size()) < maxConcurrent)
    {
        std::shared_ptr<Transfer> t = waiting.front();
        waiting.pop_front();
        // Catches a cancel that reached the worker before its start did; Run drops such an entry,
        // but the flag remains.
        if (t->StopRequested())
        {
            t->Fail(kErrorCancelled);
            continue;
        }
        if (!t->Configure() || curl_multi_add_handle(multi, t->easy) != CURLM_OK)
        {
            t->ReleaseHandle();
            t->Fail(kErrorUnknown);
            continue;
        }
        running.push_back(t);
    }
}

// The caller must pass its own pointer and not an element of running or waiting, since the erase
// would pull the reference away before the last line uses it.
void TransferQueue::State::Remove(const std::shared_ptr<Transfer>& transfer)
{
    auto it = std::find(running.begin(), running.end(), transfer);
    if (it != running.end())
    {
        // A handle has to leave the multi handle before it is cleaned up.
        curl_multi_remove_handle(multi, transfer->easy);
        running.erase(it);
    }
    auto w = std::find(waiting.begin(), waiting.end(), transfer);
    if (w != waiting.end())
        waiting.erase(w);
    transfer->ReleaseHandle();
}

std::shared_ptr<Transfer> TransferQueue::State::FindRunning(CURL* easy)
{
    for (const std::shared_ptr<Transfer>& t : running)
        if (t->easy == easy)
            return t;
    return nullptr;
}

void TransferQueue::State::Complete(CURL* easy, CURLcode result)
{
    std::shared_ptr<Transfer> t = FindRunning(easy);
    if (!t)
        return;
    int32_t failure = 0;
    // The callback's own reason wins, then a cancel, and only then curl's code. A refused
    // challenge, for example, reaches curl as a mere write error, but failure still holds
    // kErrorUserCancelledAuthentication.
    if (result != CURLE_OK)
        failure = t->failure ? t->failure : (t->StopRequested() ? kErrorCancelled : MapCurlError(result, easy));
    else if (t->responseState == Transfer::kAwaitingRetry)
        failure = kErrorUserCancelledAuthentication;
    else if (t->responseState != Transfer::kDelivered)
        failure = kErrorBadServerResponse;
    // Comes after the mapping, which needs the handle, and before the delegate hears of the end,
    // so that its slot and handle are already free.
    Remove(t);
    if (failure)
        t->Fail(failure);
    else
        t->Finish();
}

void TransferQueue::State::Run()
{
    // Linux takes thread names of at most 15 characters and refuses longer ones, hence the cut.
    pthread_setname_np(pthread_self(), threadName.substr(0, 15).c_str());
    for (;;)
    {
        std::vector<std::shared_ptr<Transfer>> newTransfers, stopped;
        {
            std::lock_guard<std::mutex> hold(lock);
            if (quit)
                break;
            // Swapping keeps the lock short and leaves it free during delegate calls, so a
            // callback may start or cancel connections on this same queue.
            newTransfers.swap(added);
            stopped.swap(cancelled);
        }
        // Starts are taken in before cancels, so a transfer started and cancelled in the same
        // round is found in waiting.
        for (const std::shared_ptr<Transfer>& t : newTransfers)
            waiting.push_back(t);
        for (const std::shared_ptr<Transfer>& t : stopped)
        {
            const bool known = std::find(running.begin(), running.end(), t) != running.end() ||
                               std::find(waiting.begin(), waiting.end(), t) != waiting.end();
            if (!known)
                continue; // already ended, or its start has not arrived yet
            Remove(t);
            t->Fail(kErrorCancelled);
        }
        StartWaiting();

        int active = 0;
        curl_multi_perform(multi, &active);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued))
            if (message->msg == CURLMSG_DONE)
                Complete(message->easy_handle, message->data.result);
        // Fills the slots that completed transfers have just freed before the thread goes to
        // sleep.
        StartWaiting();
        // Sleeps until there is network activity, a curl timer, a Wake or one second has passed. A
        // wakeup sent before the poll begins is kept and ends it at once, so no addition is
        // missed.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // Stopping: nothing is reported any more.
    for (const std::shared_ptr<Transfer>& t : running)
    {
        curl_multi_remove_handle(multi, t->easy);
        t->ReleaseHandle();
    }
    running.clear();
    waiting.clear();
}

TransferQueue::TransferQueue(const char* threadName, int maxConcurrent) : m_State(new State)
{
    InitializeCurlOnce();
    m_State->multi = curl_multi_init();
    m_State->threadName = threadName ? threadName : "HTTP";
    // At least 1, because with 0 StartWaiting would never start anything.
    m_State->maxConcurrent = std::max(1, maxConcurrent);
    // Started last: Run reads multi, threadName and maxConcurrent without a lock, so they must be
    // set by now.
    m_State->thread = std::thread([state = m_State.get()] { state->Run(); });
}

TransferQueue::~TransferQueue()
{
    {
        std::lock_guard<std::mutex> hold(m_State->lock);
        m_State->quit = true;
    }
    m_State->Wake();
    // Waits for the worker, which still uses the multi handle, before that is cleaned up. The
    // queue must therefore not be destroyed from a delegate callback, where the thread would be
    // joining itself.
    m_State->thread.join();
    curl_multi_cleanup(m_State->multi);
}

void TransferQueue::Add(const std::shared_ptr<Transfer>& transfer)
{
    {
        std::lock_guard<std::mutex> hold(m_State->lock);
        m_State->added.push_back(transfer);
    }
    m_State->Wake();
}

void TransferQueue::Cancel(const std::shared_ptr<Transfer>& transfer)
{
    {
        std::lock_guard<std::mutex> hold(m_State->lock);
        // After its start, so that a cancel right after Start finds it.
        m_State->cancelled.push_back(transfer);
    }
    m_State->Wake();
}

// ---------------------------------------------------------------------------
// Connection

Connection::Connection(TransferQueue& queue, Request request, Delegate& delegate)
    : m_Queue(queue), m_Transfer(std::make_shared<Transfer>(std::move(request), delegate))
{
}

Connection::~Connection()
{
    {
        // Waits for a callback running on the worker, and afterwards none can begin, so the
        // delegate may be freed once this returns. The caller must not hold a lock that such a
        // callback is waiting for.
        std::lock_guard<std::recursive_mutex> hold(m_Transfer->callbackLock);
        m_Transfer->silent = true;
    }
    m_Transfer->cancelRequested.store(true, std::memory_order_release);
    // The worker may still hold the transfer, which the shared pointer keeps alive until it lets
    // go. As this call needs the queue, the queue has to outlive its connections.
    m_Queue.Cancel(m_Transfer);
}

void Connection::Start()
{
    // The worker may call the delegate before this returns, so the delegate has to be ready
    // beforehand.
    m_Queue.Add(m_Transfer);
}

void Connection::Cancel()
{
    // The flag stops a transfer inside curl's callbacks, and the queue entry ends one that is idle
    // or waiting. Unlike destruction, this still delivers OnFailed with kErrorCancelled and
    // OnFinished, unless the transfer has already ended.
    m_Transfer->cancelRequested.store(true, std::memory_order_release);
    m_Queue.Cancel(m_Transfer);
}
} // namespace Http
