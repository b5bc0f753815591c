#pragma once
// One ping request: the round trip to an address measured with an ICMP
// echo on a thread of its own. The request is shared between the main
// thread and the ping thread and freed when its last reference goes.

#include <atomic>
#include <string>

#include "Runtime/Threads/Mutex.h"

struct PingTime
{
    int32_t time = -1; // round-trip milliseconds; -1 until answered or on failure
    bool done = false;
    std::string address;
    std::atomic<int32_t> referenceCount{1};
    Mutex lock;
};

PingTime* NewPingTime(const char* address);
void RetainPingTime(PingTime* ping);
void ReleasePingTime(PingTime* ping);
// Reads time and done under the lock.
void ReadPingTime(PingTime& ping, int32_t& time, bool& done);

// The thread's work for one request (also run directly by tests): resolve,
// open a datagram ICMP socket, send the 64-byte echo, wait up to a second
// for the answer. Releases the thread's reference at the end.
void RunPing(PingTime* ping);
// The 64-byte echo request (IPv4 carries its checksum; IPv6 leaves it 0).
void BuildEchoRequest(bool ipv6, unsigned char out[64]);
// The Internet checksum of the bytes.
uint16_t InternetChecksum(const unsigned char* data, size_t length);
