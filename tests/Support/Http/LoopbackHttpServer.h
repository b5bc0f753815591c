#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests of the web path: it listens
// on an ephemeral port, reads each request (with a Content-Length or chunked
// body), records it, and answers what the test's handler returns, keeping
// the connection for the next request. With a TLS identity it speaks HTTPS.
// Nothing leaves the machine.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

typedef std::vector<std::pair<std::string, std::string>> TestHeaders;

struct TestHttpRequest
{
    std::string method;
    std::string target; // path and query as sent
    TestHeaders headers;
    std::string body;
    bool chunked = false;

    // The first header of the name (ASCII case ignored), empty when absent.
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
};

struct TestHttpResponse
{
    int status = 200;
    TestHeaders headers;
    std::string body;
    // Sends the body chunked, in these pieces (the body is then ignored).
    std::vector<std::string> chunks;
    // Never answers: the connection stays open until the client or the
    // server closes it.
    bool hang = false;
    // Sends the headers and then one body byte every this many milliseconds
    // until the body is out or the client goes.
    int trickleMilliseconds = 0;
    // When set, the "Content-Length" claimed in place of the body's own.
    std::string claimedLength;
};

typedef std::function<TestHttpResponse(const TestHttpRequest&)> TestHttpHandler;

// A key and a self-signed certificate for the one DNS name, with the
// certificate also written to a PEM file (removed with the identity).
class TestTlsIdentity
{
public:
    explicit TestTlsIdentity(const std::string& dnsName);
    ~TestTlsIdentity();
    TestTlsIdentity(const TestTlsIdentity&) = delete;
    TestTlsIdentity& operator=(const TestTlsIdentity&) = delete;

    const std::string& CertificateFile() const { return m_CertificateFile; }
    void* Key() const { return m_Key; }
    void* Certificate() const { return m_Certificate; }

private:
    void* m_Key = nullptr;         // EVP_PKEY
    void* m_Certificate = nullptr; // X509
    std::string m_CertificateFile;
};

class LoopbackHttpServer
{
public:
    // On the port (0: an ephemeral one); Port() is 0 when it cannot listen.
    explicit LoopbackHttpServer(TestHttpHandler handler, const TestTlsIdentity* tls = nullptr, int port = 0);
    // Closes every connection and waits for the server's threads.
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int Port() const { return m_Port; }
    // "http://127.0.0.1:<port>" (or https) followed by the path.
    std::string Url(const std::string& path) const;
    // The same with another host name, for names that resolve to 127.0.0.1.
    std::string UrlWithHost(const std::string& host, const std::string& path) const;

    std::vector<TestHttpRequest> Requests();
    size_t RequestCount();
    // Waits (bounded by seconds) until at least count requests arrived.
    bool WaitForRequests(size_t count, double seconds);

private:
    struct Connection;
    void AcceptLoop();
    void Serve(const std::shared_ptr<Connection>& connection);

    TestHttpHandler m_Handler;
    void* m_TlsContext = nullptr; // SSL_CTX
    int m_Listener = -1;
    int m_Port = 0;
    std::atomic<bool> m_Stopping{ false };
    std::thread m_AcceptThread;
    std::mutex m_Lock;
    std::condition_variable m_Arrived;
    std::vector<TestHttpRequest> m_Requests;
    std::vector<std::shared_ptr<Connection>> m_Connections;
    std::vector<std::thread> m_Threads;
};

// A port on 127.0.0.1 where nothing listens (bound and closed at once).
int UnusedLoopbackPort();
