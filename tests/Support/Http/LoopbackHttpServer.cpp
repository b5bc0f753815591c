/*
 * Serves HTTP or HTTPS on the loopback address, with answers made by the test's handler. One
 * thread accepts connections and gives each its own thread, which reads a request, calls the
 * handler, records the request and writes the answer, over and over until the peer leaves or the
 * server stops. While these threads run, the request, connection and thread lists are used under
 * one lock. The handler is called outside that lock, possibly from several connection threads at
 * once. Waits for connections and data poll in short steps so that they notice the stop flag.
 */
#include "tests/Support/Http/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
bool EqualsIgnoreCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    // tolower is undefined for negative values, which a plain char may hold, hence the casts.
    for (size_t i = 0; i < a.size(); ++i)
        if (tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Blanks go from both ends but a carriage return only from the back: " a b \r" gives "a b", and a
// string of blanks gives an empty one.
std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r'))
        --e;
    return s.substr(b, e - b);
}

const char* Reason(int status)
{
    switch (status)
    {
        case 200: return "OK";
        case 204: return "No Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 401: return "Unauthorized";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        // Only the text falls back; the status line still carries the handler's number.
        default: return "Status";
    }
}

void AddExtension(X509* certificate, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate is passed as both issuer and subject because it signs itself.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    if (X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value))
    {
        // X509_add_ext stores a copy, so the extension made here still has to be freed; -1 appends
        // it at the end.
        X509_add_ext(certificate, extension, -1);
        X509_EXTENSION_free(extension);
    }
}
} // namespace

// The first of several equal names wins. A missing header and an empty one both give an empty
// string; HasHeader tells them apart.
std::string TestHttpRequest::Header(const std::string& name) const
{
    for (const auto& header : headers)
        if (EqualsIgnoreCase(header.first, name))
            return header.second;
    return std::string();
}

bool TestHttpRequest::HasHeader(const std::string& name) const
{
    for (const auto& header : headers)
        if (EqualsIgnoreCase(header.first, name))
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// TLS identity

TestTlsIdentity::TestTlsIdentity(const std::string& dnsName)
{
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    X509* certificate = X509_new();
    // The version field counts from zero, so 2 means version 3, the one that allows extensions.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    // Validity runs from an hour ago to a day ahead.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(dnsName.c_str()), -1, -1, 0);
    X509_set_issuer_name(certificate, name);
    AddExtension(certificate, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(certificate, NID_subject_alt_name, ("DNS:" + dnsName).c_str());
    // The signature covers all the fields set above, so signing has to come last.
    X509_sign(certificate, key, EVP_sha256());
    m_Key = key;
    m_Certificate = certificate;

    // mkstemp writes the final name into this array, so it must be writable. The member is set
    // only once the file exists, and the destructor unlinks by that.
    char path[] = "/tmp/velmo-test-cert-XXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0)
    {
        FILE* file = fdopen(fd, "w");
        PEM_write_X509(file, certificate);
        fclose(file);
        m_CertificateFile = path;
    }
}

TestTlsIdentity::~TestTlsIdentity()
{
    if (!m_CertificateFile.empty())
        unlink(m_CertificateFile.c_str());
    X509_free(static_cast<X509*>(m_Certificate));
    EVP_PKEY_free(static_cast<EVP_PKEY*>(m_Key));
}

// ---------------------------------------------------------------------------
// Connections

struct LoopbackHttpServer::Connection
{
    int fd = -1;
    SSL* ssl = nullptr;
    std::string pending; // read but not used yet

    ~Connection()
    {
        // SSL_set_fd does not hand over the descriptor, so freeing the session leaves the socket
        // to be closed separately.
        if (ssl)
            SSL_free(ssl);
        if (fd >= 0)
            close(fd);
    }

    // Waits for readable data until stopping; false when the peer is gone.
    bool WaitReadable(const std::atomic<bool>& stopping)
    {
        // Bytes already decrypted inside the session do not make the socket readable; without this
        // check poll could wait for data that is already here.
        if (ssl && SSL_pending(ssl) > 0)
            return true;
        while (!stopping.load())
        {
            pollfd p = { fd, POLLIN, 0 };
            // The 20 ms timeout bounds how long a stop request goes unnoticed.
            const int n = poll(&p, 1, 20);
            if (n > 0)
                return true;
            if (n < 0)
                return false;
        }
        return false;
    }

    bool ReadMore(const std::atomic<bool>& stopping)
    {
        if (!WaitReadable(stopping))
            return false;
        char buffer[4096];
        const int n = ssl ? SSL_read(ssl, buffer, sizeof(buffer)) : static_cast<int>(recv(fd, buffer, sizeof(buffer), 0));
        // Zero is the peer's close and a negative value an error; both end the connection.
        if (n <= 0)
            return false;
        pending.append(buffer, static_cast<size_t>(n));
        return true;
    }

    bool ReadLine(std::string& line, const std::atomic<bool>& stopping)
    {
        for (;;)
        {
            // Bytes after the line stay in pending: "GET / HTTP/1.1\r\nHost: x" yields the request
            // line and keeps "Host: x" for the next read.
            const size_t end = pending.find("\r\n");
            if (end != std::string::npos)
            {
                line = pending.substr(0, end);
                pending.erase(0, end + 2);
                return true;
            }
            if (!ReadMore(stopping))
                return false;
        }
    }

    bool ReadBytes(size_t count, std::string& out, const std::atomic<bool>& stopping)
    {
        while (pending.size() < count)
            if (!ReadMore(stopping))
                return false;
        // Appending instead of replacing lets the chunks of one body add up in the same string.
        out.append(pending, 0, count);
        pending.erase(0, count);
        return true;
    }

    // One call may take only part of the data, so the loop continues from what was sent. Empty
    // data succeeds without a call.
    bool Write(const std::string& data)
    {
        size_t sent = 0;
        while (sent < data.size())
        {
            const int n = ssl ? SSL_write(ssl, data.data() + sent, static_cast<int>(data.size() - sent))
                              : static_cast<int>(send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL));
            if (n <= 0)
                return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    // Whether the peer closed the connection (without consuming data).
    bool PeerClosed()
    {
        pollfd p = { fd, POLLIN, 0 };
        if (poll(&p, 1, 0) <= 0)
            return false;
        char c;
        // On a readable socket a peek of zero bytes means the end of the stream, while waiting
        // data gives 1 and stays for the next read.
        return recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
    }
};

LoopbackHttpServer::LoopbackHttpServer(TestHttpHandler handler, const TestTlsIdentity* tls, int port) : m_Handler(std::move(handler))
{
    // TLS writes to a client that went away would raise SIGPIPE, as the
    // player ignores it.
    signal(SIGPIPE, SIG_IGN);
    if (tls)
    {
        SSL_CTX* context = SSL_CTX_new(TLS_server_method());
        // The context takes its own references to the certificate and the key, beside those the
        // identity frees in its destructor.
        SSL_CTX_use_certificate(context, static_cast<X509*>(tls->Certificate()));
        SSL_CTX_use_PrivateKey(context, static_cast<EVP_PKEY*>(tls->Key()));
        m_TlsContext = context;
    }
    m_Listener = socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    setsockopt(m_Listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool listening = bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && listen(m_Listener, 16) == 0;
    // With port 0 the system picks a free port, and getsockname reads back which one. A server
    // that could not listen reports port 0.
    socklen_t length = sizeof(address);
    getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_Port = listening ? ntohs(address.sin_port) : 0;
    // Started last because the thread uses the listener. It is started even when listening failed,
    // so the destructor can join it without asking.
    m_AcceptThread = std::thread([this, listening] {
        if (listening)
            AcceptLoop();
    });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    m_Stopping.store(true);
    // The accept thread goes first, so no connection thread can be added after the list is taken.
    m_AcceptThread.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        // The list is swapped out so that the lock is free during the joins; a connection thread
        // still needs it to record its request.
        threads.swap(m_Threads);
    }
    for (std::thread& thread : threads)
        thread.join();
    // This list holds a reference to each connection, so sockets are closed here and not when
    // their threads end.
    m_Connections.clear();
    close(m_Listener);
    if (m_TlsContext)
        SSL_CTX_free(static_cast<SSL_CTX*>(m_TlsContext));
}

std::string LoopbackHttpServer::Url(const std::string& path) const
{
    return UrlWithHost("127.0.0.1", path);
}

std::string LoopbackHttpServer::UrlWithHost(const std::string& host, const std::string& path) const
{
    return std::string(m_TlsContext ? "https://" : "http://") + host + ":" + std::to_string(m_Port) + path;
}

std::vector<TestHttpRequest> LoopbackHttpServer::Requests()
{
    std::lock_guard<std::mutex> hold(m_Lock);
    // The copy is made under the lock, so the caller can walk it while more requests arrive.
    return m_Requests;
}

size_t LoopbackHttpServer::RequestCount()
{
    std::lock_guard<std::mutex> hold(m_Lock);
    return m_Requests.size();
}

bool LoopbackHttpServer::WaitForRequests(size_t count, double seconds)
{
    std::unique_lock<std::mutex> hold(m_Lock);
    // The condition is tested before waiting too, so count means the total since the start, not
    // further requests. False means the time ran out.
    return m_Arrived.wait_for(hold, std::chrono::duration<double>(seconds), [&] { return m_Requests.size() >= count; });
}

void LoopbackHttpServer::AcceptLoop()
{
    while (!m_Stopping.load())
    {
        pollfd p = { m_Listener, POLLIN, 0 };
        if (poll(&p, 1, 20) <= 0)
            continue;
        const int fd = accept(m_Listener, nullptr, nullptr);
        if (fd < 0)
            continue;
        auto connection = std::make_shared<Connection>();
        connection->fd = fd;
        std::lock_guard<std::mutex> hold(m_Lock);
        m_Connections.push_back(connection);
        m_Threads.emplace_back([this, connection] { Serve(connection); });
    }
}

void LoopbackHttpServer::Serve(const std::shared_ptr<Connection>& c)
{
    if (m_TlsContext)
    {
        c->ssl = SSL_new(static_cast<SSL_CTX*>(m_TlsContext));
        SSL_set_fd(c->ssl, c->fd);
        if (SSL_accept(c->ssl) <= 0)
            return; // the client refused the certificate
    }
    // Each turn handles one request of a kept-alive connection; what was read beyond it waits in
    // pending for the next turn.
    for (;;)
    {
        TestHttpRequest request;
        std::string line;
        if (!c->ReadLine(line, m_Stopping))
            return;
        // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from
        // 4, "/a".
        const size_t first = line.find(' ');
        const size_t second = line.find(' ', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            return;
        request.method = line.substr(0, first);
        request.target = line.substr(first + 1, second - first - 1);
        while (c->ReadLine(line, m_Stopping) && !line.empty())
        {
            const size_t colon = line.find(':');
            if (colon != std::string::npos)
                request.headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
        }
        if (EqualsIgnoreCase(request.Header("Transfer-Encoding"), "chunked"))
        {
            request.chunked = true;
            for (;;)
            {
                if (!c->ReadLine(line, m_Stopping))
                    return;
                // Chunk sizes are hexadecimal, and strtoul stops at the first other character:
                // "1a;x" is 26 bytes.
                const size_t size = strtoul(line.c_str(), nullptr, 16);
                if (size == 0)
                {
                    c->ReadLine(line, m_Stopping); // the empty trailer line
                    break;
                }
                // The extra ReadLine takes the line break that follows the chunk's data, which is
                // not part of its size.
                if (!c->ReadBytes(size, request.body, m_Stopping) || !c->ReadLine(line, m_Stopping))
                    return;
            }
        }
        else if (request.HasHeader("Content-Length"))
        {
            if (!c->ReadBytes(strtoul(request.Header("Content-Length").c_str(), nullptr, 10), request.body, m_Stopping))
                return;
        }

        // The request is recorded after the handler returns and before anything is written, so a
        // client that has its answer finds the request counted, while the handler does not yet see
        // its own.
        TestHttpResponse response = m_Handler(request);
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            m_Requests.push_back(request);
        }
        m_Arrived.notify_all();

        if (response.hang)
        {
            // Nothing is sent; the connection stays open until the client gives up or the server
            // stops.
            while (!m_Stopping.load() && !c->PeerClosed())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return;
        }
        std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + Reason(response.status) + "\r\n";
        for (const auto& header : response.headers)
            head += header.first + ": " + header.second + "\r\n";
        const bool chunked = !response.chunks.empty();
        // A client expects no body after these, and would take one for the start of the next
        // response. HEAD still gets the length header.
        const bool noBody = request.method == "HEAD" || response.status == 304 || response.status == 204;
        // Chunks take precedence over body and claimedLength. Without them claimedLength may
        // differ from the truth: "10" with the body "abc" announces ten bytes and sends three.
        if (chunked)
            head += "Transfer-Encoding: chunked\r\n";
        else if (response.status != 304 && response.status != 204)
            head += "Content-Length: " + (response.claimedLength.empty() ? std::to_string(response.body.size()) : response.claimedLength) + "\r\n";
        head += "\r\n";
        if (!c->Write(head))
            return;
        if (noBody)
            continue;
        if (chunked)
        {
            std::string body;
            for (const std::string& chunk : response.chunks)
            {
                char size[32];
                // A chunk of 26 bytes is framed as "1a", a line break, the bytes and another line
                // break. Size zero ends the body, so the handler's chunks should not be empty.
                snprintf(size, sizeof(size), "%zx\r\n", chunk.size());
                body += size + chunk + "\r\n";
            }
            body += "0\r\n\r\n";
            if (!c->Write(body))
                return;
        }
        else if (response.trickleMilliseconds > 0)
        {
            for (char byte : response.body)
            {
                // The delay comes before each byte, the first included: 5 bytes at 100 ms take at
                // least half a second. Checking between bytes limits a stop to about one delay.
                std::this_thread::sleep_for(std::chrono::milliseconds(response.trickleMilliseconds));
                if (m_Stopping.load() || c->PeerClosed() || !c->Write(std::string(1, byte)))
                    return;
            }
        }
        else if (!c->Write(response.body))
            return;
    }
}

// Binding to port 0 makes the system choose a port, which is read back before the socket is
// closed. The number is not reserved afterwards, so it should be used soon.
int UnusedLoopbackPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}
