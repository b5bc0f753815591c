// HTTPS through the shell's connection: certificates and host names are
// verified, a self-signed server is reached only when its certificate is
// named as trusted, and the credentials of a URL answer one challenge and
// only inside TLS.

#include <gtest/gtest.h>

#include "Classes/Velmo/VelmoWWWConnection.h"
#include "Runtime/WebRequest/VelmoWebRequest.h"
#include "Runtime/WebRequest/WebRequestErrors.h"
#include "tests/Support/Http/LoopbackHttpServer.h"
#include "tests/WebRequest/WebRequestWorld.h"

namespace
{
class HttpsTransport : public ::testing::Test
{
protected:
    void SetUp() override { StartWebRequestWorld(); }
    void TearDown() override
    {
        SetWWWConnectionDelegateClassName("VelmoWWWConnectionDelegate");
        VelmoWWWConnectionSelfSignedCertDelegate::SetTrustedCertificateFile("");
    }

    void TrustSelfSigned(const TestTlsIdentity& identity)
    {
        SetWWWConnectionDelegateClassName("VelmoWWWConnectionSelfSignedCertDelegate");
        VelmoWWWConnectionSelfSignedCertDelegate::SetTrustedCertificateFile(identity.CertificateFile());
    }
};

TestHttpResponse Hello(const TestHttpRequest&)
{
    TestHttpResponse response;
    response.body = "over tls";
    return response;
}

TEST_F(HttpsTransport, OnlyANamedCertificateForTheRightHostIsTrusted)
{
    TestTlsIdentity identity("localhost");
    TestTlsIdentity stranger("localhost");
    LoopbackHttpServer server(&Hello, &identity);
    const struct
    {
        const char* delegate;
        const TestTlsIdentity* trusted;
        const char* host;
        int result;
    } cases[] = {
        // The system's roots do not know the server.
        { "VelmoWWWConnectionDelegate", nullptr, "localhost", kWebErrorSSLCertificateError },
        { "VelmoWWWConnectionSelfSignedCertDelegate", nullptr, "localhost", kWebErrorSSLCertificateError },
        { "VelmoWWWConnectionSelfSignedCertDelegate", &stranger, "localhost", kWebErrorSSLCertificateError },
        { "VelmoWWWConnectionSelfSignedCertDelegate", &identity, "localhost", kWebErrorOK },
        // A trusted certificate still has to name the host.
        { "VelmoWWWConnectionSelfSignedCertDelegate", &identity, "127.0.0.1", kWebErrorSSLCertificateError },
    };
    for (const auto& c : cases)
    {
        SetWWWConnectionDelegateClassName(c.delegate);
        VelmoWWWConnectionSelfSignedCertDelegate::SetTrustedCertificateFile(c.trusted ? c.trusted->CertificateFile() : "");
        TestRequest t(server.UrlWithHost(c.host, "/"));
        ASSERT_TRUE(t.SendAndWait()) << c.delegate << " " << c.host;
        EXPECT_EQ(t.Result(), c.result) << c.delegate << " " << c.host << " trusted " << (c.trusted != nullptr);
        EXPECT_EQ(t.Body(), c.result == kWebErrorOK ? "over tls" : "");
    }
}

// "Basic dXNlcjpzZWNyZXQ=" is user:secret.
TestHttpResponse Private(const TestHttpRequest& request)
{
    TestHttpResponse response;
    if (request.Header("Authorization") == "Basic dXNlcjpzZWNyZXQ=")
        response.body = "welcome";
    else
    {
        response.status = 401;
        response.headers = { { "WWW-Authenticate", "Basic realm=\"test\"" } };
    }
    return response;
}

TEST_F(HttpsTransport, UrlCredentialsAnswerOneChallengeInsideTls)
{
    TestTlsIdentity identity("localhost");
    LoopbackHttpServer secure(&Private, &identity);
    LoopbackHttpServer plain(&Private);
    TrustSelfSigned(identity);
    const struct
    {
        std::string url;
        int result;
        size_t requests;
        bool sentCredentials;
    } cases[] = {
        { "https://user:secret@localhost:" + std::to_string(secure.Port()) + "/private", kWebErrorOK, 2, true },
        // Refused credentials: the second challenge is cancelled.
        { "https://user:wrong@localhost:" + std::to_string(secure.Port()) + "/private", kWebErrorUnknown, 2, true },
        // An empty password never goes out.
        { "https://user:@localhost:" + std::to_string(secure.Port()) + "/private", kWebErrorUnknown, 1, false },
        // Over plain HTTP the password would travel in the clear: never sent.
        { "http://user:secret@127.0.0.1:" + std::to_string(plain.Port()) + "/private", kWebErrorUnknown, 1, false },
    };
    size_t secureBefore = 0, plainBefore = 0;
    for (const auto& c : cases)
    {
        TestRequest t(c.url);
        ASSERT_TRUE(t.SendAndWait()) << c.url;
        EXPECT_EQ(t.Result(), c.result) << c.url;
        EXPECT_EQ(t.Body(), c.result == kWebErrorOK ? "welcome" : "") << c.url;
        LoopbackHttpServer& server = c.url.rfind("https", 0) == 0 ? secure : plain;
        size_t& before = &server == &secure ? secureBefore : plainBefore;
        const std::vector<TestHttpRequest> requests = server.Requests();
        ASSERT_EQ(requests.size() - before, c.requests) << c.url;
        // The first request of each goes without them; the URL never carries them.
        EXPECT_FALSE(requests[before].HasHeader("Authorization")) << c.url;
        EXPECT_EQ(requests.back().HasHeader("Authorization"), c.sentCredentials) << c.url;
        for (size_t i = before; i < requests.size(); ++i)
            EXPECT_EQ(requests[i].target, "/private");
        before = requests.size();
    }
}

TEST(VelmoWWWConnectionDelegate, TheUrlLosesItsCredentialsAndPlainHttpIsNoted)
{
    testing::internal::CaptureStdout();
    VelmoWWWConnectionDelegate* delegate =
        VelmoWWWConnectionDelegate::NewDelegateWithCStringURL("HTTP://us%40r:p%3Ass@example.invalid:8080/a/b?q=1#part", nullptr);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(delegate->url(), "http://example.invalid:8080/a/b?q=1#part");
    EXPECT_EQ(delegate->user(), "us@r");
    EXPECT_EQ(delegate->password(), "p:ss");
    EXPECT_NE(printed.find("You are using download over http."), std::string::npos);
    delete delegate;

    testing::internal::CaptureStdout();
    delegate = VelmoWWWConnectionDelegate::NewDelegateWithCStringURL("https://example.invalid/path", nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(delegate->url(), "https://example.invalid/path");
    EXPECT_EQ(delegate->user(), "");
    delete delegate;
}
} // namespace
