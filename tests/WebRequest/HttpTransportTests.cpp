// Requests over the HTTP transport and the shell's connection against a
// server on 127.0.0.1: bodies and response headers, HTTP errors, redirects,
// failures (refused connection, timeouts, abort), uploads, and what a URL or
// a redirect may not reach.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "Classes/Velmo/VelmoWWWConnection.h"
#include "Runtime/WebRequest/DownloadHandler.h"
#include "Runtime/WebRequest/UploadHandler.h"
#include "Runtime/WebRequest/VelmoWebRequest.h"
#include "Runtime/WebRequest/VelmoWebRequestManager.h"
#include "Runtime/WebRequest/WebRequestErrors.h"
#include "tests/Support/Http/LoopbackHttpServer.h"
#include "tests/Support/LogCapture.h"
#include "tests/WebRequest/WebRequestWorld.h"

namespace
{
class HttpTransport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartWebRequestWorld();
        LogCapture::Clear();
    }
};

TestHttpResponse Respond(int status, const std::string& body = std::string(), TestHeaders headers = TestHeaders())
{
    TestHttpResponse response;
    response.status = status;
    response.body = body;
    response.headers = std::move(headers);
    return response;
}

TEST_F(HttpTransport, ABodyAndItsHeadersArrive)
{
    LoopbackHttpServer server([](const TestHttpRequest& r) {
        return Respond(200, "hello, world", { { "Content-Type", "text/plain; charset=utf-8" }, { "X-Twice", "a" }, { "X-Twice", "b" } });
    });
    TestRequest t(server.Url("/greeting?x=1"));
    ASSERT_TRUE(t.SendAndWait());
    EXPECT_EQ(t.Result(), kWebErrorOK);
    EXPECT_EQ(t.State(), VelmoWebRequestProto::kStateDone);
    EXPECT_EQ(t.ResponseCode(), 200);
    EXPECT_EQ(t.Body(), "hello, world");
    EXPECT_TRUE(t.download->IsComplete());
    EXPECT_STREQ(t.download->GetContentType().c_str(), "text/plain; charset=utf-8");
    EXPECT_EQ(t.ResponseHeader("x-twice"), "a,b");
    EXPECT_FLOAT_EQ(t.operation->GetProgress(), 1.0f);

    ASSERT_EQ(server.RequestCount(), 1u);
    const TestHttpRequest sent = server.Requests()[0];
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.target, "/greeting?x=1");
    EXPECT_EQ(sent.Header("X-Velmo-Version"), "3042.7.5k2");
    EXPECT_EQ(t.request->GetResponseCount(), 1);
}

// A claimed length beyond 32 bits counts as the largest a handler can hold,
// not as its low bits (here 10), which would report the first bytes as most
// of the body.
TEST_F(HttpTransport, AClaimedLengthBeyondThirtyTwoBitsIsNotCutToItsLowBits)
{
    TestHttpResponse huge = Respond(200, "abc");
    huge.claimedLength = "4294967306";
    LoopbackHttpServer server([&](const TestHttpRequest&) { return huge; });
    TestRequest t(server.Url("/huge"));
    ASSERT_EQ(t.Send(), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (t.download->GetReceivedBytes() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(t.download->GetReceivedBytes(), 3);
    EXPECT_LT(t.download->GetProgress(), 1e-6f);
    t.request->Abort();
    ASSERT_TRUE(t.Wait());
}

TEST_F(HttpTransport, HttpErrorsEndInTheHttpErrorStateWithTheBodyKept)
{
    const struct
    {
        int status;
        int result;
        int state;
    } cases[] = {
        { 404, kWebErrorGenericHttpError, VelmoWebRequestProto::kStateHttpError },
        { 500, kWebErrorGenericHttpError, VelmoWebRequestProto::kStateHttpError },
        // Not a redirect: done at its headers, in the done state.
        { 304, kWebErrorOK, VelmoWebRequestProto::kStateDone },
    };
    for (const auto& c : cases)
    {
        LoopbackHttpServer server([&](const TestHttpRequest&) { return Respond(c.status, c.status == 304 ? "" : "details"); });
        TestRequest t(server.Url("/status"));
        ASSERT_TRUE(t.SendAndWait()) << c.status;
        EXPECT_EQ(t.Result(), c.result) << c.status;
        EXPECT_EQ(t.State(), c.state) << c.status;
        EXPECT_EQ(t.ResponseCode(), c.status);
        EXPECT_EQ(t.Body(), c.status == 304 ? "" : "details") << c.status;
    }
}

// A server whose "/r/N" redirects to "/r/N-1" (relative) and "/r/0" answers.
TestHttpResponse Chain(const TestHttpRequest& r, int status)
{
    const int n = atoi(r.target.c_str() + 3);
    if (n == 0)
        return Respond(200, r.method + ":" + r.body);
    return Respond(status, "moved", { { "Location", "/r/" + std::to_string(n - 1) } });
}

TEST_F(HttpTransport, RedirectsChangeTheMethodAndBodyByTheirCode)
{
    const struct
    {
        int status;
        const char* arrived; // method and body at the target
    } cases[] = {
        { 301, "POST:" }, { 302, "GET:" }, { 303, "GET:" }, { 307, "POST:payload" }, { 308, "POST:" },
    };
    for (const auto& c : cases)
    {
        LoopbackHttpServer server([&](const TestHttpRequest& r) { return Chain(r, c.status); });
        TestRequest t(server.Url("/r/1"), VelmoWebRequestProto::kMethodPost);
        t.SetBody("payload");
        t.request->SetChunked(false);
        ASSERT_TRUE(t.SendAndWait()) << c.status;
        EXPECT_EQ(t.Result(), kWebErrorOK) << c.status;
        EXPECT_EQ(t.Body(), c.arrived) << c.status;
        EXPECT_EQ(t.request->GetResponseCount(), 2) << c.status;
        EXPECT_EQ(t.request->GetRedirectCount(), 1);
        EXPECT_STREQ(t.request->GetUrl().c_str(), server.Url("/r/0").c_str());
        // The redirect response's body is not the download's.
        EXPECT_EQ(t.Body().find("moved"), std::string::npos);
    }
}

// The script's credentials are for the origin it asked: a redirect within it
// keeps them, one to another origin (here another port) drops them and keeps
// the other headers.
TEST_F(HttpTransport, CredentialsDoNotFollowARedirectToAnotherOrigin)
{
    LoopbackHttpServer other([](const TestHttpRequest&) { return Respond(200, "elsewhere"); });
    LoopbackHttpServer server([&](const TestHttpRequest& r) {
        if (r.target == "/away")
            return Respond(302, "", { { "Location", other.Url("/landed") } });
        if (r.target == "/home")
            return Respond(302, "", { { "Location", "/landed" } });
        return Respond(200, "here");
    });
    for (const char* path : { "/away", "/home" })
    {
        TestRequest t(server.Url(path));
        ASSERT_EQ(t.request->SetRequestHeader(core::string("Authorization"), core::string("Bearer secret")), 0);
        ASSERT_EQ(t.request->SetRequestHeader(core::string("cookie"), core::string("id=1")), 0);
        ASSERT_EQ(t.request->SetRequestHeader(core::string("X-Kept"), core::string("yes")), 0);
        ASSERT_TRUE(t.SendAndWait()) << path;
        EXPECT_EQ(t.Result(), kWebErrorOK) << path;
    }
    ASSERT_EQ(other.RequestCount(), 1u);
    const TestHttpRequest away = other.Requests()[0];
    EXPECT_EQ(away.Header("X-Kept"), "yes");
    EXPECT_FALSE(away.HasHeader("Authorization"));
    EXPECT_FALSE(away.HasHeader("Cookie"));
    ASSERT_EQ(server.RequestCount(), 3u);
    const TestHttpRequest home = server.Requests()[2];
    EXPECT_EQ(home.target, "/landed");
    EXPECT_EQ(home.Header("Authorization"), "Bearer secret");
    EXPECT_EQ(home.Header("Cookie"), "id=1");
}

TEST_F(HttpTransport, ThirtyTwoRedirectsAreFollowedAndTheThirtyThirdRefused)
{
    LoopbackHttpServer server([](const TestHttpRequest& r) { return Chain(r, 302); });
    TestRequest ok(server.Url("/r/32"));
    ASSERT_TRUE(ok.SendAndWait());
    EXPECT_EQ(ok.Result(), kWebErrorOK);
    EXPECT_EQ(ok.Body(), "GET:");

    TestRequest tooMany(server.Url("/r/33"));
    ASSERT_TRUE(tooMany.SendAndWait());
    EXPECT_EQ(tooMany.Result(), kWebErrorTooManyRedirects);
    EXPECT_EQ(tooMany.State(), VelmoWebRequestProto::kStateNetworkError);
}

TEST_F(HttpTransport, BadRedirectsFail)
{
    LoopbackHttpServer server([](const TestHttpRequest& r) {
        if (r.target == "/no-location")
            return Respond(302, "");
        if (r.target == "/refused")
            return Respond(302, "", { { "Location", kRaisingRedirectLocation } });
        return Respond(200, "reached");
    });
    TestRequest noLocation(server.Url("/no-location"));
    ASSERT_TRUE(noLocation.SendAndWait());
    EXPECT_EQ(noLocation.Result(), kWebErrorInvalidRedirect);
    EXPECT_EQ(noLocation.State(), VelmoWebRequestProto::kStateNetworkError);

    // The script library's redirect raises: logged, and the empty URL fails.
    TestRequest refused(server.Url("/refused"));
    ASSERT_TRUE(refused.SendAndWait());
    EXPECT_TRUE(LogCapture::Contains("VelmoWebRequest redirect failed: "));
    EXPECT_EQ(refused.State(), VelmoWebRequestProto::kStateNetworkError);
    EXPECT_STREQ(refused.request->GetUrl().c_str(), "");
    EXPECT_EQ(server.RequestCount(), 2u);
}

TEST_F(HttpTransport, ARefusedConnectionIsANetworkError)
{
    TestRequest t("http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/");
    ASSERT_TRUE(t.SendAndWait());
    EXPECT_EQ(t.Result(), kWebErrorCannotConnectToHost);
    EXPECT_EQ(t.State(), VelmoWebRequestProto::kStateNetworkError);
    EXPECT_EQ(t.ResponseCode(), 0);
}

TEST_F(HttpTransport, ATimeoutEndsTheRequest)
{
    // A server that never answers (the connection's idle limit), and one
    // that answers too slowly (the transport's own check on each piece).
    TestHttpResponse silent;
    silent.hang = true;
    TestHttpResponse slow = Respond(200, std::string(100, 's'));
    slow.trickleMilliseconds = 100;
    for (const TestHttpResponse& answer : { silent, slow })
    {
        LoopbackHttpServer server([&](const TestHttpRequest&) { return answer; });
        TestRequest t(server.Url("/slow"));
        t.request->SetTimeoutMilliseconds(1000);
        ASSERT_TRUE(t.SendAndWait()) << answer.hang;
        EXPECT_EQ(t.Result(), kWebErrorTimeout) << answer.hang;
        EXPECT_EQ(t.State(), VelmoWebRequestProto::kStateNetworkError);
        EXPECT_LT(t.Body().size(), 100u);
    }
}

TEST_F(HttpTransport, AbortStopsARequestInFlight)
{
    TestHttpResponse hang;
    hang.hang = true;
    LoopbackHttpServer server([&](const TestHttpRequest&) { return hang; });
    TestRequest t(server.Url("/forever"));
    ASSERT_EQ(t.Send(), 0);
    ASSERT_TRUE(server.WaitForRequests(1, 10.0));
    EXPECT_EQ(t.State(), VelmoWebRequestProto::kStateInProgress);
    EXPECT_FALSE(t.operation->IsDone());
    t.request->Abort();
    ASSERT_TRUE(t.Wait());
    EXPECT_EQ(t.Result(), kWebErrorAborted);
    EXPECT_EQ(t.State(), VelmoWebRequestProto::kStateNetworkError);
    EXPECT_TRUE(t.operation->IsDone());
}

TEST_F(HttpTransport, AReleaseInFlightAbortsAndTheRequestLivesOnForItsOperation)
{
    TestHttpResponse hang;
    hang.hang = true;
    LoopbackHttpServer server([&](const TestHttpRequest&) { return hang; });
    VelmoWebRequest* request = VelmoWebRequest::Create();
    request->SetUrl(core::string(server.Url("/forever").c_str()));
    int code = -1;
    VelmoWebRequestAsyncOperation* operation = request->BeginWebRequest(code);
    ASSERT_EQ(code, 0);
    ASSERT_TRUE(server.WaitForRequests(1, 10.0));
    request->ReleaseFromScript();
    ASSERT_TRUE(RunFramesUntilDone(request, operation));
    EXPECT_EQ(request->GetResult(), kWebErrorAborted);
    // The worker lets go of its run's reference just after the completion
    // it reported: on a busy machine that can come a moment after this.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (request->GetReferenceCount() > 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(request->GetReferenceCount(), 1) << "the operation's";
    operation->Release();
}

// A buffer handler whose start waits until the test lets it go, so that the
// request is held between its begin and its first transmission.
class GatedDownloadHandler : public DownloadHandlerBuffer
{
public:
    int OnStart() override
    {
        while (!open.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return DownloadHandlerBuffer::OnStart();
    }
    std::atomic<bool> open{ false };
};

// A request sent and held before its first transmission until Open. The
// request's own reference stays with the test.
struct HeldRequest
{
    VelmoWebRequest* request = VelmoWebRequest::Create();
    GatedDownloadHandler* gate = VELMO_NEW(GatedDownloadHandler, kMemWebRequest);
    VelmoWebRequestAsyncOperation* operation = nullptr;

    explicit HeldRequest(const std::string& url)
    {
        request->SetUrl(core::string(url.c_str()));
        request->SetDownloadHandler(gate);
        int code = -1;
        operation = request->BeginWebRequest(code);
    }
    ~HeldRequest()
    {
        if (operation)
            operation->Release();
        gate->Release();
    }
    void Open() { gate->open.store(true); }
};

TEST_F(HttpTransport, AReleaseBeforeTheFirstTransmissionAbortsToo)
{
    TestHttpResponse hang;
    hang.hang = true;
    LoopbackHttpServer server([&](const TestHttpRequest&) { return hang; });
    HeldRequest held(server.Url("/forever"));
    ASSERT_NE(held.operation, nullptr);
    held.request->ReleaseFromScript();
    held.Open();
    ASSERT_TRUE(RunFramesUntilDone(held.request, held.operation, 5.0));
    EXPECT_EQ(held.request->GetResult(), kWebErrorAborted);
    EXPECT_EQ(held.request->GetState(), VelmoWebRequestProto::kStateNetworkError);
    EXPECT_EQ(server.RequestCount(), 0u) << "nothing was sent for a released request";
}

TEST_F(HttpTransport, WithoutHandlersProgressIsZeroUntilDone)
{
    TestHttpResponse hang;
    hang.hang = true;
    LoopbackHttpServer server([&](const TestHttpRequest&) { return hang; });
    TestRequest t(server.Url("/"), VelmoWebRequestProto::kMethodGet, false);
    ASSERT_EQ(t.Send(), 0);
    ASSERT_TRUE(server.WaitForRequests(1, 10.0));
    EXPECT_FLOAT_EQ(t.operation->GetProgress(), 0.0f);
    t.request->Abort();
    ASSERT_TRUE(t.Wait());
    EXPECT_FLOAT_EQ(t.operation->GetProgress(), 1.0f);
}

TEST_F(HttpTransport, UploadsSendTheBodyWholeOrChunked)
{
    std::string big(5000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('a' + i % 26);
    const struct
    {
        bool chunked;
        std::string body;
        const char* contentType;
        const char* expectedType;
    } cases[] = {
        { false, "0123456789", nullptr, "application/octet-stream" },
        { false, big, "text/plain", "text/plain" },
        // Streamed through the shell's 1024-byte pipe in pieces.
        { true, big, "application/json", "application/json" },
    };
    for (const auto& c : cases)
    {
        LoopbackHttpServer server([](const TestHttpRequest& r) { return Respond(200, std::to_string(r.body.size())); });
        TestRequest t(server.Url("/upload"), VelmoWebRequestProto::kMethodPut);
        t.SetBody(c.body, c.contentType);
        t.request->SetChunked(c.chunked);
        ASSERT_TRUE(t.SendAndWait()) << c.chunked;
        EXPECT_EQ(t.Result(), kWebErrorOK);
        ASSERT_EQ(server.RequestCount(), 1u);
        const TestHttpRequest sent = server.Requests()[0];
        EXPECT_EQ(sent.method, "PUT");
        EXPECT_EQ(sent.body, c.body) << c.chunked;
        EXPECT_EQ(sent.chunked, c.chunked);
        EXPECT_EQ(sent.Header("Content-Length"), c.chunked ? "" : std::to_string(c.body.size()));
        EXPECT_EQ(sent.Header("Content-Type"), c.expectedType);
        EXPECT_EQ(t.upload->GetReadPosition(), c.body.size());
        EXPECT_FLOAT_EQ(t.request->GetUploadProgress(), 1.0f);
    }
}

TEST_F(HttpTransport, AHeadRequestAndACustomMethodGoOutAsAsked)
{
    LoopbackHttpServer server([](const TestHttpRequest& r) { return Respond(200, "body of " + r.method); });
    TestRequest head(server.Url("/"), VelmoWebRequestProto::kMethodHead);
    ASSERT_TRUE(head.SendAndWait());
    EXPECT_EQ(head.Result(), kWebErrorOK);
    EXPECT_EQ(head.Body(), "");
    TestRequest custom(server.Url("/"));
    custom.request->SetCustomMethod(core::string("PATCH"));
    ASSERT_EQ(custom.request->SetRequestHeader(core::string("X-Custom"), core::string("yes")), 0);
    ASSERT_TRUE(custom.SendAndWait());
    EXPECT_EQ(custom.Body(), "body of PATCH");
    const TestHttpRequest sent = server.Requests()[1];
    EXPECT_EQ(sent.Header("X-Custom"), "yes");

    // A custom method is one token: a text that would break the request line
    // (and smuggle a request of its own) is refused before anything is sent.
    for (const char* method : { "GET / HTTP/1.1\r\nX-Smuggled: 1\r\n\r\nGET", "PA TCH", "" })
    {
        TestRequest bad(server.Url("/"));
        bad.request->SetCustomMethod(core::string(method));
        ASSERT_TRUE(bad.SendAndWait());
        EXPECT_EQ(bad.Result(), kWebErrorInvalidMethod) << method;
        EXPECT_EQ(bad.State(), VelmoWebRequestProto::kStateNetworkError) << method;
    }
    EXPECT_EQ(server.RequestCount(), 2u) << "nothing went out for a refused method";
}

// The header rules refuse the system's headers only in their own letter
// case; other spellings pass them, but the connection decides the framing
// and the host itself, so a request on the wire always matches its body.
TEST_F(HttpTransport, LowerCaseSystemHeadersCannotReframeTheRequest)
{
    LoopbackHttpServer server([](const TestHttpRequest& r) { return Respond(200, r.body); });
    TestRequest t(server.Url("/echo"), VelmoWebRequestProto::kMethodPost);
    t.SetBody("abc");
    t.request->SetChunked(false);
    for (const char* name : { "content-length", "transfer-encoding", "host", "connection" })
        ASSERT_EQ(t.request->SetRequestHeader(core::string(name), core::string("1")), 0) << name;
    ASSERT_TRUE(t.SendAndWait());
    EXPECT_EQ(t.Result(), kWebErrorOK);
    EXPECT_EQ(t.Body(), "abc");
    const TestHttpRequest sent = server.Requests()[0];
    EXPECT_EQ(sent.Header("Content-Length"), "3");
    EXPECT_FALSE(sent.chunked);
    EXPECT_EQ(sent.Header("Host"), "127.0.0.1:" + std::to_string(server.Port()));
}

// A script's URL reaches neither local files nor other schemes through the
// HTTP transport, also not by way of a redirect.
TEST_F(HttpTransport, OnlyHttpAndHttpsAreFetched)
{
    char path[] = "/tmp/velmo-web-secret-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "secret", 6), 6);
    close(fd);
    LoopbackHttpServer server([&](const TestHttpRequest&) { return Respond(302, "", { { "Location", std::string("file://") + path } }); });

    const std::string direct[] = { std::string("file:") + path, std::string(" file://") + path,
                                   "dict://127.0.0.1:" + std::to_string(server.Port()) + "/", "gopher://127.0.0.1/" };
    for (const std::string& url : direct)
    {
        TestRequest t(url);
        ASSERT_TRUE(t.SendAndWait()) << url;
        EXPECT_EQ(t.State(), VelmoWebRequestProto::kStateNetworkError) << url;
        EXPECT_EQ(t.Body(), "") << url;
    }
    EXPECT_EQ(server.RequestCount(), 0u);

    TestRequest redirected(server.Url("/to-file"));
    ASSERT_TRUE(redirected.SendAndWait());
    EXPECT_EQ(redirected.State(), VelmoWebRequestProto::kStateNetworkError);
    EXPECT_EQ(redirected.Body(), "");
    unlink(path);
}

TEST_F(HttpTransport, TheShutdownAbortsRequestsInFlight)
{
    TestHttpResponse hang;
    hang.hang = true;
    LoopbackHttpServer server([&](const TestHttpRequest&) { return hang; });
    TestRequest t(server.Url("/forever"));
    ASSERT_EQ(t.Send(), 0);
    ASSERT_TRUE(server.WaitForRequests(1, 10.0));
    // A second one sent but held before its first transmission.
    HeldRequest held(server.Url("/held"));
    ASSERT_NE(held.operation, nullptr);

    VelmoWebRequestManager* manager = GetVelmoWebRequestManager();
    manager->Shutdown();
    held.Open();
    ASSERT_TRUE(t.Wait());
    EXPECT_EQ(t.Result(), kWebErrorAborted);
    ASSERT_TRUE(RunFramesUntilDone(held.request, held.operation, 5.0));
    EXPECT_EQ(held.request->GetResult(), kWebErrorAborted);
    EXPECT_EQ(server.RequestCount(), 1u) << "the held request sent nothing";
    held.request->Release();

    // Requests made meanwhile are not tracked.
    const int tracked = manager->GetRequestCount();
    VelmoWebRequest* untracked = VelmoWebRequest::Create();
    EXPECT_TRUE(LogCapture::Contains("Cannot create web request without initializing the system"));
    EXPECT_EQ(manager->GetRequestCount(), tracked);
    untracked->Release();
    manager->Initialize();
}
} // namespace

// The connection helper sends a request inside an operation of the given
// queue and hands the handler what came back there, or the failure.
TEST(ShellConnectionHelper, SendsInsideTheQueuesOperationAndHandsOverTheResult)
{
    LoopbackHttpServer server([](const TestHttpRequest& r) {
        TestHttpResponse response;
        response.status = r.target == "/missing" ? 404 : 200;
        response.headers = {{"X-Answer", "yes"}};
        response.body = "hello";
        return response;
    });
    ASSERT_NE(0, server.Port());
    int closedPort = 0;
    {
        LoopbackHttpServer closed([](const TestHttpRequest&) { return TestHttpResponse(); });
        closedPort = closed.Port();
    }
    struct Case
    {
        std::string url;
        int status;
        std::string body;
        bool failed;
    };
    const Case cases[] = {
        {server.Url("/page"), 200, "hello", false},
        {server.Url("/missing"), 404, "hello", false},
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/page", 0, "", true},
    };
    for (const Case& c : cases)
    {
        std::vector<std::thread> operations;
        const VelmoOperationQueue queue = [&operations](std::function<void()> operation) {
            operations.emplace_back(std::move(operation));
        };
        Http::Request request;
        request.url = c.url;
        std::thread::id handlerThread;
        int status = -1, error = 0;
        std::string body, answer;
        CustomSendAsynchronousRequest(request, queue,
                                      [&](const Http::Response& response, const std::vector<uint8_t>& data, int32_t code) {
                                          handlerThread = std::this_thread::get_id();
                                          status = response.status;
                                          if (const Http::Header* header = Http::FindHeader(response.headers, "X-Answer"))
                                              answer = header->value;
                                          body.assign(data.begin(), data.end());
                                          error = code;
                                      });
        ASSERT_EQ(1u, operations.size()) << c.url;
        const std::thread::id operationThread = operations[0].get_id();
        operations[0].join();
        EXPECT_EQ(operationThread, handlerThread) << c.url;
        EXPECT_EQ(c.status, status) << c.url;
        EXPECT_EQ(c.body, body) << c.url;
        EXPECT_EQ(c.failed, error != 0) << c.url;
        EXPECT_EQ(c.failed ? "" : "yes", answer) << c.url;
    }
}
