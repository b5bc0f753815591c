#pragma once
// A peer of the kit. The implementation is in memory: every started peer is
// bound to an address of one process-wide network (IPv4 text and port; port
// 0 takes a free one), and connecting, sending and closing act at once on
// the other peer, whose messages wait in its queue until it receives them.
// Connection results arrive as messages on the next receive: accepted (14)
// and new incoming (17), or failed (15), no free slots (18), wrong password
// (23). Closing a connection tells the other side (19 with a notice, 20
// without). Main thread only.

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "Platform/NetworkKit/BitStream.h"
#include "Platform/NetworkKit/NetworkKitTypes.h"

namespace NetworkKit
{
class Peer;

// Something attached to a peer that may take received messages before the
// application sees them.
class Plugin
{
public:
    virtual ~Plugin();
    virtual void Attached(Peer& peer) { m_Peer = &peer; }
    virtual void Detached() { m_Peer = nullptr; }
    // True when the plug-in took the message.
    virtual bool TakeMessage(const Packet& packet) { return false; }
    Peer* GetPeer() const { return m_Peer; }

protected:
    Peer* m_Peer = nullptr;
};

// A received named call as its handler sees it: the call's argument bits,
// who sent it and when, and the context given at registration.
struct RemoteCall
{
    const uint8_t* data = nullptr;
    uint32_t bitCount = 0;
    PeerAddress sender;
    bool hasTimestamp = false;
    uint64_t timestamp = 0;
    const char* name = nullptr;
    Peer* peer = nullptr;
    void* context = nullptr;
};
typedef void (*RemoteCallHandler)(RemoteCall* call);

enum StartResult
{
    kStarted = 0,
    kAlreadyStarted,
    kBadConnectionLimit,
    kPortInUse,
    kBadHostAddress
};

enum ConnectResult
{
    kConnecting = 0,
    kBadConnectArguments,
    kUnknownHost,
    kConnectedAlready
};

enum { kRelayHeader = 134 };

class Peer
{
public:
    Peer();
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // Binds to host:port (port 0: a free one) with room for maxConnections.
    StartResult Startup(unsigned maxConnections, int threadSleepMs, uint16_t port, int threadPriority,
                          const char* host = "127.0.0.1");
    bool IsActive() const { return m_Active; }
    // Closes every connection with a notice and unbinds.
    void Shutdown(unsigned blockMs, uint8_t channel = 0, SendPriority priority = kLowPriority);

    ConnectResult Connect(const char* host, uint16_t port, const char* password, int passwordLength,
                                    unsigned attempts = 12, unsigned intervalMs = 500, unsigned timeoutMs = 0);
    void CloseConnection(const PeerAddress& target, bool sendNotice, uint8_t channel = 0,
                         SendPriority priority = kLowPriority);
    bool IsConnected(const PeerAddress& address) const;
    unsigned GetConnectionCount() const { return unsigned(m_Connections.size()); }
    unsigned GetConnectionLimit() const { return m_MaxConnections; }
    void SetIncomingLimit(unsigned count) { m_MaxIncoming = count; }
    unsigned GetIncomingLimit() const { return m_MaxIncoming; }

    // The next message for the application, or null; give it back with
    // HandBack.
    Packet* Receive();
    void HandBack(Packet* packet);

    // 0 when the message cannot be sent (no such connection, not started).
    uint32_t Send(const BitStream& stream, SendPriority priority, SendReliability reliability, uint8_t channel,
                  const PeerAddress& target, bool broadcast);
    uint32_t Send(const uint8_t* data, uint32_t length, SendPriority priority, SendReliability reliability,
                  uint8_t channel, const PeerAddress& target, bool broadcast);

    // Named remote calls: the message is 11, the name, an optional time
    // stamp and the stream's bits.
    void RegisterRPC(const char* name, RemoteCallHandler function, void* context);
    void UnregisterRPC(const char* name);
    bool RPC(const char* name, const BitStream* stream, SendPriority priority, SendReliability reliability,
             uint8_t channel, const PeerAddress& target, bool broadcast, const uint64_t* timestamp);
    // The same call wrapped for a proxy: relay header 134 and the real
    // peer's address first, sent to the proxy.
    bool RPCRelayed(const char* name, const BitStream* stream, SendPriority priority, SendReliability reliability,
                    uint8_t channel, const PeerAddress& proxy, const PeerAddress& realTarget,
                    const uint64_t* timestamp);
    // Runs a received call (its message bytes); empty on success, else why not.
    std::string HandleRPC(const uint8_t* data, uint32_t length, const PeerAddress& sender);

    void AttachPlugin(Plugin* plugin);
    void DetachPlugin(Plugin* plugin);

    PeerAddress GetAddress() const { return m_Address; }
    NetworkGUID GetGUID() const { return m_GUID; }
    // The guid of a connected peer (0 when not connected).
    NetworkGUID GuidOf(const PeerAddress& address) const;
    // The address of the connected peer with that guid (unassigned if none).
    PeerAddress AddressOf(NetworkGUID guid) const;

    void SetIncomingPassword(const char* data, int length);
    const std::string& GetIncomingPassword() const { return m_Password; }
    void SetSecure(bool on) { m_Secure = on; }
    void SetKeepAlive(bool on) { m_KeepAlive = on; }

    // An unconnected ping: a running peer at host:port answers with a pong
    // (28: the time the ping was sent).
    bool Ping(const char* host, uint16_t port, bool onlyReplyOnAcceptingConnections);

    // Queues a message as if it arrived from `sender` (the tests' and fuzz
    // targets' way in).
    void DeliverForTests(const uint8_t* data, uint32_t length, const PeerAddress& sender, NetworkGUID guid = 0);
    // Queues a message the peer itself produced (its plug-ins use it).
    void PushLocal(const uint8_t* data, uint32_t length, const PeerAddress& from, NetworkGUID guid);

private:
    friend class Network;
    void Deliver(const uint8_t* data, uint32_t length, const Peer& from);
    void Link(Peer& other);
    void Unlink(Peer& other, uint8_t notice);

    bool m_Active = false;
    bool m_Secure = false;
    bool m_KeepAlive = false;
    unsigned m_MaxConnections = 0;
    unsigned m_MaxIncoming = 0;
    PeerAddress m_Address;
    NetworkGUID m_GUID;
    std::string m_Password;
    std::vector<Peer*> m_Connections;
    std::vector<Peer*> m_Incoming; // the connections other peers made to this one
    std::deque<Packet*> m_Inbox;
    std::vector<Plugin*> m_Plugins;
    struct Registered
    {
        RemoteCallHandler function;
        void* context;
    };
    std::map<std::string, Registered> m_RPCs;
};

// Host names the network knows (tests and tools add their servers); dotted
// IPv4 text stands for itself. Empty when unknown.
std::string GetHostByName(const char* name);
void AddHostName(const char* name, const char* ip);
void ClearHostNames();
// The started peer bound to the address, or null.
Peer* FindBoundPeer(const PeerAddress& address);
} // namespace NetworkKit
