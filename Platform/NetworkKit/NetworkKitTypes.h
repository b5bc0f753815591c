#pragma once
// The kit's plain types: addresses, identifiers, packets, send options and
// the message identifiers it produces.

#include <cstdint>
#include <string>

namespace NetworkKit
{
// An IPv4 address in network byte order, a port and an index; the
// unassigned address is all ones.
struct PeerAddress
{
    uint32_t ipv4 = 0xFFFFFFFFu;
    uint16_t port = 0xFFFF;
    uint16_t slot = 0xFFFF;

    bool IsUnassigned() const { return ipv4 == 0xFFFFFFFFu && port == 0xFFFF; }
    // Address and port equal (the index is the kit's bookkeeping).
    bool operator==(const PeerAddress& o) const { return ipv4 == o.ipv4 && port == o.port; }
    bool operator!=(const PeerAddress& o) const { return !(*this == o); }
    // "a.b.c.d:port", or "a.b.c.d" without the port.
    std::string ToString(bool withPort = true) const;
    // False for text that is not a dotted IPv4 address.
    bool SetIPv4(const char* text);
};

PeerAddress MakePeerAddress(const char* ip, uint16_t port);
inline const PeerAddress kUnassignedAddress{};

// A peer's process-unique identifier; its text form is decimal.
typedef uint64_t NetworkGUID;
std::string GUIDToText(NetworkGUID guid);

enum SendPriority
{
    kSystemPriority,
    kHighPriority,
    kMediumPriority,
    kLowPriority
};

enum SendReliability
{
    kUnreliable,
    kUnreliableSequenced,
    kReliable,
    kReliableOrdered,
    kReliableSequenced
};

// Message identifiers (the first byte of a packet).
enum MessageIdentifier : uint8_t
{
    kIdUnconnectedPing = 8,
    kIdRemoteProcedureCall = 11,
    kIdConnectionRequestAccepted = 14,
    kIdConnectionAttemptFailed = 15,
    kIdAlreadyConnected = 16,
    kIdNewIncomingConnection = 17,
    kIdNoFreeIncomingConnections = 18,
    kIdDisconnectionNotification = 19,
    kIdConnectionLost = 20,
    kIdPublicKeyMismatch = 21,
    kIdConnectionBanned = 22,
    kIdInvalidPassword = 23,
    kIdModifiedPacket = 26,
    kIdTimestamp = 27,
    kIdPong = 28,
    kIdNatTargetNotConnected = 69,
    kIdNatOpenRequest = 70,
    kIdNatTargetConnectionLost = 71,
    kIdNatPunchthroughFailed = 73,
    kIdNatPunchthroughSucceeded = 74,
    kIdDatabaseQueryRequest = 75,
    kIdDatabaseUpdateRow = 76,
    kIdDatabaseRemoveRow = 77,
    kIdDatabaseQueryReply = 78,
    kIdDatabaseUnknownTable = 79,
    kIdDatabaseIncorrectPassword = 80,
    kIdNatTypeDetectionResult = 108,
    kIdNatTypeDetectionRequest = 109,
    kIdUserPacket = 127
};

// A received message. The data belong to the packet until it goes back to
// the peer that gave it.
struct Packet
{
    PeerAddress sender;
    NetworkGUID guid = 0;
    uint32_t length = 0;
    uint32_t bitCount = 0;
    uint8_t* data = nullptr;
};

// The kit's millisecond clock (tests may set it).
uint64_t GetTime();
void SetTimeForTests(uint64_t (*clock)());
// The kit's sleep.
void Sleep(uint32_t milliseconds);
} // namespace NetworkKit
