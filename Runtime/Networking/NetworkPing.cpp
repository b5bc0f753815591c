/*
 * Times one ICMP echo round trip and hands the result over through a PingTime shared between
 * threads. RunPing resets the request, parses its address, opens a connected socket, sends the
 * packet that BuildEchoRequest filled and waits for a reply, then Finish stores the time. The lock
 * guards time and done, while the atomic count decides who frees the request. RunPing gives back a
 * reference on its way out, so its caller must hold one for it and not rely on that one
 * afterwards.
 */
#include "Runtime/Networking/NetworkPing.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "Platform/NetworkKit/NetworkKitTypes.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Networking/NetworkTypes.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Reads errno, so it has to be called before another library call can change it; the failed
// connect below logs before it closes the socket.
void SystemError(const char* what)
{
    NetworkError(FormatString("%s: %s", what, strerror(errno)).c_str());
}

void Finish(PingTime& ping, int32_t time)
{
    // Both fields change under one lock, so a reader that sees done also sees the matching time.
    Mutex::AutoLock guard(ping.lock);
    ping.time = time;
    ping.done = true;
}

// -1 when it fails (logged); the socket otherwise, connected to the address.
int OpenEchoSocket(const sockaddr_storage& address, socklen_t length, bool ipv6)
{
    const int fd = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM, ipv6 ? int(IPPROTO_ICMPV6) : int(IPPROTO_ICMP));
    if (fd < 0)
    {
        NetworkError("Cannot open socket");
        return -1;
    }
    const int buffer = 61440;
    timeval timeout{1, 0};
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof(buffer)) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout)) != 0)
        NetworkError("Ping: Error setting socket options");
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0)
    {
        SystemError("Ping: Error during connect");
        close(fd);
        return -1;
    }
    return fd;
}
} // namespace

PingTime* NewPingTime(const char* address)
{
    PingTime* ping = new PingTime;
    ping->address = address ? address : "";
    return ping;
}

void RetainPingTime(PingTime* ping)
{
    ping->referenceCount.fetch_add(1, std::memory_order_relaxed);
}

void ReleasePingTime(PingTime* ping)
{
    // fetch_sub returns the count before the subtraction, so 1 means that this was the last
    // reference.
    if (ping && ping->referenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete ping;
}

void ReadPingTime(PingTime& ping, int32_t& time, bool& done)
{
    Mutex::AutoLock guard(ping.lock);
    time = ping.time;
    done = ping.done;
}

uint16_t InternetChecksum(const unsigned char* data, size_t length)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < length; i += 2)
        sum += uint32_t(data[i]) << 8 | data[i + 1];
    if (length & 1)
        sum += uint32_t(data[length - 1]) << 8;
    // Carries above 16 bits are added back in until none is left: 0x1FFFF becomes 0x10000, which
    // still has one, then 1.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return uint16_t(~sum);
}

void BuildEchoRequest(bool ipv6, unsigned char out[64])
{
    memset(out, 0, 64);
    out[0] = ipv6 ? 128 : 8;
    for (int i = 8; i < 63; ++i)
        out[i] = 'X';
    if (!ipv6)
    {
        // Computed while bytes 2 and 3 are still 0, as the checksum covers its own field. The
        // words add up to 0x9B148, which folds to 0xB151, and the inverse 0x4EAE is stored high
        // byte first.
        const uint16_t sum = InternetChecksum(out, 64);
        out[2] = uint8_t(sum >> 8);
        out[3] = uint8_t(sum);
    }
}

void RunPing(PingTime* ping)
{
    std::string address;
    {
        Mutex::AutoLock guard(ping->lock);
        ping->time = -1;
        ping->done = false;
        address = ping->address;
    }
    if (address.empty())
    {
        NetworkError("No IP present in PingTime structure.");
        ReleasePingTime(ping);
        return;
    }
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    // AI_NUMERICHOST accepts literal addresses alone, so a host name fails here and no name lookup
    // blocks the thread.
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* found = nullptr;
    if (getaddrinfo(address.c_str(), nullptr, &hints, &found) != 0 || !found)
    {
        NetworkError("Incorrectly formatted IP address.");
        ReleasePingTime(ping);
        return;
    }
    // Copied out because freeaddrinfo frees the list that found points to.
    sockaddr_storage target = {};
    memcpy(&target, found->ai_addr, found->ai_addrlen);
    const socklen_t length = socklen_t(found->ai_addrlen);
    const bool ipv6 = found->ai_family == AF_INET6;
    freeaddrinfo(found);
    if (ipv6 && IN6_IS_ADDR_V4MAPPED(&reinterpret_cast<sockaddr_in6*>(&target)->sin6_addr))
    {
        NetworkError("Ping address is IPv4 mapped to IPv6, but we do not handle mapped addresses.");
        ReleasePingTime(ping);
        return;
    }
    const int fd = OpenEchoSocket(target, length, ipv6);
    // A socket that cannot be opened ends the request as done with no time,
    // as a failed connect does, so that whoever waits for it stops waiting.
    if (fd < 0)
    {
        Finish(*ping, -1);
        ReleasePingTime(ping);
        return;
    }
    unsigned char request[64], answer[64];
    BuildEchoRequest(ipv6, request);
    const uint64_t start = NetworkKit::GetTime();
    int32_t time = -1;
    if (send(fd, request, sizeof(request), 0) != ssize_t(sizeof(request)))
        SystemError("Ping: Error sending ICMP packet");
    else
    {
        const ssize_t n = recv(fd, answer, sizeof(answer), 0);
        if (n < 0)
            SystemError("Ping: Error receiving ICMP packet response. Possibly a timeout.");
        else if (n == 0)
            ConsolePrint("Ping: Nothing to receive");
        else
            time = int32_t(NetworkKit::GetTime() - start);
    }
    if (close(fd) != 0)
        SystemError("Ping: Error closing socket");
    // Comes before the release, which may delete the request.
    Finish(*ping, time);
    ReleasePingTime(ping);
}
