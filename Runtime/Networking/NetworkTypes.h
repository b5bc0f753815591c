#pragma once
// The plain types of the legacy networking: view ids with their compact
// wire form, the wire form of an address, players, remote-call modes and
// the four kinds of network log texts.

#include <cstdint>

#include "Platform/NetworkKit/BitStream.h"
#include "Platform/NetworkKit/NetworkKitTypes.h"
#include "Runtime/Containers/String.h"

using NetworkKit::PeerAddress;

struct NetworkViewID
{
    uint32_t levelPrefix = 0;
    uint32_t id = 0;
    uint32_t type = 0; // 1 scene view id, 0 allocated

    bool IsEmpty() const { return levelPrefix == 0 && id == 0 && type == 0; }
    bool operator==(const NetworkViewID& o) const { return levelPrefix == o.levelPrefix && id == o.id && type == o.type; }
    bool operator!=(const NetworkViewID& o) const { return !(*this == o); }
    // "SceneID: %u Level Prefix: %u" or "AllocatedID: %u".
    core::string ToString() const;

    static NetworkViewID Scene(uint32_t prefix, uint32_t id) { return NetworkViewID{prefix, id, 1}; }
    static NetworkViewID Allocated(uint32_t id) { return NetworkViewID{0, id, 0}; }
};
static_assert(sizeof(NetworkViewID) == 12, "a view id is 12 bytes");

// The compact form: short scene ids (4-bit prefix, 10-bit id) and short
// allocated ids (14 bits) in 16 bits, long ones in 32. False for an id the
// form cannot hold (nothing written).
bool WriteCompactViewID(NetworkKit::BitStream& stream, const NetworkViewID& viewID);
// False when too few bits remain (nothing taken).
bool ReadCompactViewID(NetworkKit::BitStream& stream, NetworkViewID& viewID);

// An address on the wire: the IPv4 address complemented, then the port.
void WritePeerAddress(NetworkKit::BitStream& stream, const PeerAddress& address);
bool ReadPeerAddress(NetworkKit::BitStream& stream, PeerAddress& address);
core::string AddressText(const PeerAddress& address);

// Remote-call modes: bits 0-1 the targets, bit 2 buffering.
enum RPCMode : int32_t
{
    kRPCServer = 0,
    kRPCOthers = 1,
    kRPCAll = 2,
    kRPCBuffered = 4
};

// Messages of the engine's own protocol (first byte).
enum NetworkMessage : uint8_t
{
    kNetworkStateUpdate = 127,
    kNetworkInitialState = 128,
    kNetworkInitReply = 129,
    kNetworkRemoveRPCs = 130,
    kNetworkClientInit = 131,
    kNetworkProxiedClientInit = 132,
    kNetworkProxyStatePrefix = 133,
    kNetworkRelay = 134,
    kNetworkRelayedMessage = 135,
    kNetworkProxyInit = 136,
    kMasterServerRowId = 200,
    kMasterServerRedirect = 201,
    kMasterServerMessage = 202,
    kTesterRequest = 253,
    kTesterAnswer = 254
};

// The network log, by kind: errors always (or, through the error logger,
// while the debug level is not negative), informational texts at debug
// level 1 and above, full-level texts at 2 and above, log-level texts
// always. An empty file name, and the context object when there is one.
void NetworkError(const char* text, int32_t context = 0);
void NetworkErrorWhenLogging(const char* text, int32_t context = 0);
void NetworkInfo(const char* text, int32_t context = 0);
void NetworkFull(const char* text, int32_t context = 0);
void NetworkLog(const char* text, int32_t context = 0);
// The debug level the log follows (the network manager's "m_DebugLevel").
void SetNetworkDebugLevel(int level);
int GetNetworkDebugLevel();

// Wall-clock seconds for the networking's time-outs (tests set the clock).
double GetNetworkWallClock();
void SetNetworkWallClockForTests(double (*clock)());
