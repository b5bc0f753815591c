/*
 * Supplies the transport's millisecond clock and random numbers, and uses both to reset a
 * connection record. The generator seeds itself on the first call.
 */
#include "Runtime/Transport/TransportUtilities.h"

#include <cstring>
#include <ctime>
#include <mutex>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/PlatformServices.h"

namespace
{
struct RandomState
{
    uint32_t x, y, z, w;
};
RandomState s_Random;
std::once_flag s_RandomSeeded;

void SeedRandom()
{
    // Each word is derived from the one before. Even if x were 0, y would be 1, so the state is
    // not all zero, which would yield zeros forever.
    s_Random.x = uint32_t(std::time(nullptr));
    s_Random.y = s_Random.x * 1812433253u + 1u;
    s_Random.z = s_Random.y * 1812433253u + 1u;
    s_Random.w = s_Random.z * 1812433253u + 1u;
}

uint16_t HeaderSizeOf(const TransportConfiguration* configuration)
{
    // A null configuration counts as setting 0 and gets 6 bytes, as does a setting outside 1 to 4.
    switch (configuration ? configuration->acknowledgementSetting : 0)
    {
        case 1: return 12;
        case 2: return 16;
        case 3: return 20;
        case 4: return 24;
        default: return 6;
    }
}
} // namespace

uint32_t TransportTimeMs()
{
    return uint32_t(GetTimeSinceStartup() * 1000.0);
}

uint32_t TransportRandom()
{
    std::call_once(s_RandomSeeded, &SeedRandom);
    RandomState& r = s_Random;
    const uint32_t t = r.x ^ (r.x << 11);
    r.x = r.y;
    r.y = r.z;
    r.z = r.w;
    r.w = r.w ^ (r.w >> 19) ^ t ^ (t >> 8);
    return r.w;
}

void TransportConnection::Reset()
{
    headerSize = HeaderSizeOf(configuration);
    const uint32_t now = TransportTimeMs();
    // Unsigned wrap-around is harmless: at now = 1000 the result is 4294966796, and now minus that
    // is still 1500. The receive time is set to now itself.
    lastSendTime = lastAckTime = now - 1500u;
    lastReceiveTime = now;
    for (uint64_t& word : window)
        word = ~0ull;
    memset(statistics, 0, sizeof(statistics));
    sendCounter = receiveCounter = 0;
    identifier = uint16_t(TransportRandom() & 0xFFFFu);
    FreeWithLabel(pending, kMemVnet);
    // Nulled so that the next Reset does not free the same buffer again.
    pending = nullptr;
    int32_t expected = lockWord.load(std::memory_order_relaxed);
    // A failed exchange reloads expected, so the loop ends with 0 whatever the word held.
    while (!lockWord.compare_exchange_weak(expected, 0, std::memory_order_acq_rel))
    {
    }
    ackBuffer[0] = 0xFF;
    state = 3;
}
