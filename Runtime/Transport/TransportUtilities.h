#pragma once
// Small pieces the transport is built on: its clock, its random source and
// the reset of a connection record before the record is used again.

#include <atomic>
#include <cstdint>

// Milliseconds since start-up (the engine's clock, truncated).
uint32_t TransportTimeMs();

// xorshift128, seeded once (thread-safe) from the wall clock in seconds;
// the steps themselves are not locked.
uint32_t TransportRandom();

enum { kTransportWindowWords = 8, kTransportStatisticsBytes = 132, kTransportAckBufferBytes = 8 };

// The configuration a connection takes its header size from.
struct TransportConfiguration
{
    int32_t acknowledgementSetting = 0;
};

// The fields of a connection record that a reset touches; the others (its
// peer, its configuration) stay.
struct TransportConnection
{
    const TransportConfiguration* configuration = nullptr;
    uint16_t headerSize = 0;
    uint16_t identifier = 0;
    uint32_t lastSendTime = 0;
    uint32_t lastAckTime = 0;
    uint32_t lastReceiveTime = 0;
    uint64_t window[kTransportWindowWords] = {};
    uint8_t statistics[kTransportStatisticsBytes] = {};
    uint32_t sendCounter = 0;
    uint32_t receiveCounter = 0;
    void* pending = nullptr; // label Vnet
    std::atomic<int32_t> lockWord{0};
    uint8_t ackBuffer[kTransportAckBufferBytes] = {};
    int32_t state = 0;

    // Brings the record back to a fresh connection: header size by the
    // acknowledgement setting, activity times 1.5 s in the past, a full
    // window, cleared statistics and counters, a new random identifier, the
    // pending buffer freed, the lock word 0, state 3.
    void Reset();
};
