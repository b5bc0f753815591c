/*
 * Runs a network of peers inside one process: no socket is opened, and a message goes into the
 * receiving peer's inbox as a copied packet. Startup enters a peer in the Bound map, where Connect
 * and Ping look others up. Connect links two peers and Send walks those links, while outcomes such
 * as a refused connection arrive as packets through Receive, after the plugins have had their
 * chance to take them. RPC builds a message that runs its handler once its bytes are passed to
 * HandleRPC. Links are raw pointers, so Shutdown, which the destructor also calls, removes them on
 * both sides.
 */
#include "Platform/NetworkKit/NetworkKitPeer.h"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace NetworkKit
{
namespace
{
// Address and port alone make the key. The slot of a PeerAddress is left out, so addresses that
// differ only in slot find the same peer.
struct AddressKey
{
    uint32_t ip;
    uint16_t port;
    bool operator<(const AddressKey& o) const { return ip != o.ip ? ip < o.ip : port < o.port; }
};

// Started peers by address, shared by the whole process and not owned. Startup adds the entry and
// Shutdown erases it, so a peer found here is alive and active.
std::map<AddressKey, Peer*>& Bound()
{
    static std::map<AddressKey, Peer*> s_Bound;
    return s_Bound;
}

std::map<std::string, std::string>& HostNames()
{
    static std::map<std::string, std::string> s_Names;
    return s_Names;
}

// Incremented before use, so the first peer gets 1001. GuidOf answers 0 when it finds no peer.
NetworkGUID s_NextGUID = 1000;
uint64_t (*s_Clock)() = nullptr;

AddressKey KeyOf(const PeerAddress& a) { return AddressKey{a.ipv4, a.port}; }

Packet* NewPacket(const uint8_t* data, uint32_t length, const PeerAddress& from, NetworkGUID guid)
{
    Packet* p = new Packet;
    p->sender = from;
    p->guid = guid;
    p->length = length;
    p->bitCount = length * 8;
    // An empty message still gets one byte, so data is not null and HandBack can free every packet
    // the same way.
    p->data = new uint8_t[length ? length : 1];
    if (length)
        memcpy(p->data, data, length);
    return p;
}

// Layout: id byte, name length byte, name, one timestamp bit, the optional 64-bit timestamp, a
// 32-bit payload bit count, then the payload. The single bit leaves all that follows off byte
// boundaries, so HandleRPC must read in exactly this order. Name "Hit" with no timestamp and a
// 12-bit payload takes 8 + 8 + 24 + 1 + 32 + 12 = 85 bits, sent as 11 bytes.
bool WriteRPCMessage(BitStream& out, const char* name, const BitStream* stream, const uint64_t* timestamp)
{
    const size_t nameLength = name ? strlen(name) : 0;
    // The length has to fit its one byte; the check comes before any write, so a refusal adds
    // nothing to the stream.
    if (nameLength == 0 || nameLength > 255)
        return false;
    out.Write(uint8_t(kIdRemoteProcedureCall));
    out.Write(uint8_t(nameLength));
    out.WriteBytes(name, nameLength);
    out.Write(timestamp != nullptr);
    if (timestamp)
        out.Write(*timestamp);
    out.Write(uint32_t(stream ? stream->GetBitCount() : 0));
    if (stream)
        out.WriteStream(*stream);
    return true;
}
} // namespace

std::string PeerAddress::ToString(bool withPort) const
{
    char text[INET_ADDRSTRLEN] = "";
    in_addr a;
    // ipv4 is kept in network byte order, as inet_pton gives it, so no swap is needed either way.
    a.s_addr = ipv4;
    inet_ntop(AF_INET, &a, text, sizeof(text));
    return withPort ? std::string(text) + ":" + std::to_string(port) : std::string(text);
}

bool PeerAddress::SetIPv4(const char* text)
{
    in_addr a;
    if (!text || inet_pton(AF_INET, text, &a) != 1)
        return false;
    ipv4 = a.s_addr;
    return true;
}

PeerAddress MakePeerAddress(const char* ip, uint16_t port)
{
    PeerAddress a;
    if (!a.SetIPv4(ip))
        return kUnassignedAddress;
    a.port = port;
    a.slot = 0;
    return a;
}

std::string GUIDToText(NetworkGUID guid)
{
    return std::to_string(guid);
}

uint64_t GetTime()
{
    if (s_Clock)
        return s_Clock();
    using namespace std::chrono;
    // Time counts from the first call that reaches this line, not from process start. An installed
    // clock bypasses it, and passing null to SetTimeForTests brings it back.
    static const steady_clock::time_point s_Start = steady_clock::now();
    return uint64_t(duration_cast<milliseconds>(steady_clock::now() - s_Start).count());
}

void SetTimeForTests(uint64_t (*clock)())
{
    s_Clock = clock;
}

void Sleep(uint32_t milliseconds)
{
    if (milliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Answers numeric addresses as they are, then "localhost", then names from AddHostName; no
// resolver is asked. An added entry therefore cannot override the first two. Unknown names give an
// empty string, which callers test for.
std::string GetHostByName(const char* name)
{
    if (!name || !*name)
        return std::string();
    in_addr a;
    if (inet_pton(AF_INET, name, &a) == 1)
        return name;
    if (strcmp(name, "localhost") == 0)
        return "127.0.0.1";
    auto it = HostNames().find(name);
    return it != HostNames().end() ? it->second : std::string();
}

void AddHostName(const char* name, const char* ip)
{
    HostNames()[name] = ip;
}

void ClearHostNames()
{
    HostNames().clear();
}

Peer* FindBoundPeer(const PeerAddress& address)
{
    auto it = Bound().find(KeyOf(address));
    return it != Bound().end() ? it->second : nullptr;
}

Plugin::~Plugin()
{
    if (m_Peer)
        m_Peer->DetachPlugin(this);
}

Peer::Peer() : m_GUID(++s_NextGUID) {}

Peer::~Peer()
{
    Shutdown(0);
    // Each detach shortens the list, which is what ends the loop.
    while (!m_Plugins.empty())
        DetachPlugin(m_Plugins.back());
}

StartResult Peer::Startup(unsigned maxConnections, int, uint16_t port, int, const char* host)
{
    if (m_Active)
        return kAlreadyStarted;
    if (maxConnections == 0)
        return kBadConnectionLimit;
    PeerAddress address = MakePeerAddress(host ? host : "127.0.0.1", port);
    if (address.IsUnassigned())
        return kBadHostAddress;
    // Port 0 takes the first free port from 60000 up on this address: with 60000 and 60001 bound,
    // it gets 60002. If the search runs out at 65535, the check below answers kPortInUse.
    if (port == 0)
    {
        address.port = 60000;
        while (FindBoundPeer(address) && address.port < 0xFFFF)
            ++address.port;
    }
    if (FindBoundPeer(address))
        return kPortInUse;
    m_Address = address;
    m_MaxConnections = maxConnections;
    m_Active = true;
    Bound()[KeyOf(address)] = this;
    return kStarted;
}

void Peer::Shutdown(unsigned, uint8_t, SendPriority)
{
    if (!m_Active)
        return;
    // Links go first because each notice carries m_Address as its sender, and the map entry is
    // erased by it too; only then may the address be cleared.
    while (!m_Connections.empty())
        Unlink(*m_Connections.back(), kIdDisconnectionNotification);
    Bound().erase(KeyOf(m_Address));
    m_Active = false;
    m_Address = kUnassignedAddress;
    // Frees only what is still queued. Packets already returned by Receive belong to the caller.
    for (Packet* p : m_Inbox)
        HandBack(p);
    m_Inbox.clear();
}

// Only the accepting side records the link in m_Incoming, so connections a peer opens itself do
// not count towards its m_MaxIncoming.
void Peer::Link(Peer& other)
{
    m_Connections.push_back(&other);
    other.m_Connections.push_back(this);
    other.m_Incoming.push_back(this);
}

// Clears both lists on both sides, since either peer may have opened the link. Only the other side
// is told; the caller gets no packet.
void Peer::Unlink(Peer& other, uint8_t notice)
{
    m_Connections.erase(std::remove(m_Connections.begin(), m_Connections.end(), &other), m_Connections.end());
    other.m_Connections.erase(std::remove(other.m_Connections.begin(), other.m_Connections.end(), this),
                              other.m_Connections.end());
    m_Incoming.erase(std::remove(m_Incoming.begin(), m_Incoming.end(), &other), m_Incoming.end());
    other.m_Incoming.erase(std::remove(other.m_Incoming.begin(), other.m_Incoming.end(), this), other.m_Incoming.end());
    other.Deliver(&notice, 1, *this);
}

// kConnecting says only that an attempt was made. The outcome, accepted or refused, is a packet
// already waiting in this peer's inbox when the call returns.
ConnectResult Peer::Connect(const char* host, uint16_t port, const char* password, int passwordLength,
                                      unsigned, unsigned, unsigned)
{
    if (!m_Active || !host || port == 0)
        return kBadConnectArguments;
    const std::string ip = GetHostByName(host);
    if (ip.empty())
        return kUnknownHost;
    const PeerAddress target = MakePeerAddress(ip.c_str(), port);
    if (IsConnected(target))
        return kConnectedAlready;
    Peer* other = FindBoundPeer(target);
    const uint8_t failed = kIdConnectionAttemptFailed;
    // No other peer is behind the address, so the failure packet carries the sought address and
    // GUID 0.
    if (!other || other == this)
    {
        PushLocal(&failed, 1, target, 0);
        return kConnecting;
    }
    const std::string given(password ? password : "", password && passwordLength > 0 ? size_t(passwordLength) : 0);
    uint8_t answer = kIdConnectionRequestAccepted;
    // Limits are tested before the password, so a full peer answers kIdNoFreeIncomingConnections
    // even to a wrong one.
    if (other->m_Connections.size() >= other->m_MaxConnections || other->m_Incoming.size() >= other->m_MaxIncoming)
        answer = kIdNoFreeIncomingConnections;
    else if (given != other->m_Password)
        answer = kIdInvalidPassword;
    if (answer != kIdConnectionRequestAccepted)
    {
        Deliver(&answer, 1, *other);
        return kConnecting;
    }
    Link(*other);
    Deliver(&answer, 1, *other);
    const uint8_t incomingNotice = kIdNewIncomingConnection;
    other->Deliver(&incomingNotice, 1, *this);
    return kConnecting;
}

void Peer::CloseConnection(const PeerAddress& target, bool sendNotice, uint8_t, SendPriority)
{
    for (Peer* p : m_Connections)
        if (p->m_Address == target)
        {
            Unlink(*p, sendNotice ? kIdDisconnectionNotification : kIdConnectionLost);
            // Unlink has just erased from the list being walked, so the loop must not go on.
            return;
        }
}

bool Peer::IsConnected(const PeerAddress& address) const
{
    for (const Peer* p : m_Connections)
        if (p->m_Address == address)
            return true;
    return false;
}

// Offers each packet to the plugins in the order they were attached, until one takes it. A taken
// packet is freed and the next one tried; an untaken one passes to the caller, who returns it
// through HandBack. Null means the inbox is empty.
Packet* Peer::Receive()
{
    while (!m_Inbox.empty())
    {
        Packet* p = m_Inbox.front();
        m_Inbox.pop_front();
        bool taken = false;
        for (size_t i = 0; i < m_Plugins.size() && !taken; ++i)
            taken = m_Plugins[i]->TakeMessage(*p);
        if (!taken)
            return p;
        HandBack(p);
    }
    return nullptr;
}

void Peer::HandBack(Packet* packet)
{
    if (!packet)
        return;
    delete[] packet->data;
    delete packet;
}

void Peer::Deliver(const uint8_t* data, uint32_t length, const Peer& from)
{
    m_Inbox.push_back(NewPacket(data, length, from.m_Address, from.m_GUID));
}

void Peer::PushLocal(const uint8_t* data, uint32_t length, const PeerAddress& from, NetworkGUID guid)
{
    m_Inbox.push_back(NewPacket(data, length, from, guid));
}

void Peer::DeliverForTests(const uint8_t* data, uint32_t length, const PeerAddress& sender, NetworkGUID guid)
{
    PushLocal(data, length, sender, guid);
}

uint32_t Peer::Send(const BitStream& stream, SendPriority priority, SendReliability reliability, uint8_t channel,
                    const PeerAddress& target, bool broadcast)
{
    return Send(stream.GetData(), stream.GetByteCount(), priority, reliability, channel, target, broadcast);
}

// With broadcast, target is the one address to leave out: linked to A, B and C, a broadcast with
// target B reaches A and C. Each receiver gets its own copy. The answer is the length once,
// however many received it, or 0 if none did.
uint32_t Peer::Send(const uint8_t* data, uint32_t length, SendPriority, SendReliability, uint8_t,
                    const PeerAddress& target, bool broadcast)
{
    if (!m_Active || !data || length == 0)
        return 0;
    uint32_t sent = 0;
    for (Peer* p : m_Connections)
        if (broadcast ? p->m_Address != target : p->m_Address == target)
        {
            p->Deliver(data, length, *this);
            ++sent;
        }
    return sent ? length : 0;
}

void Peer::RegisterRPC(const char* name, RemoteCallHandler function, void* context)
{
    // Registering a name again replaces its handler and context.
    if (name && function)
        m_RPCs[name] = Registered{function, context};
}

void Peer::UnregisterRPC(const char* name)
{
    if (name)
        m_RPCs.erase(name);
}

bool Peer::RPC(const char* name, const BitStream* stream, SendPriority priority, SendReliability reliability,
               uint8_t channel, const PeerAddress& target, bool broadcast, const uint64_t* timestamp)
{
    BitStream message;
    if (!WriteRPCMessage(message, name, stream, timestamp))
        return false;
    return Send(message, priority, reliability, channel, target, broadcast) != 0;
}

bool Peer::RPCRelayed(const char* name, const BitStream* stream, SendPriority priority, SendReliability reliability,
                      uint8_t channel, const PeerAddress& proxy, const PeerAddress& realTarget, const uint64_t* timestamp)
{
    BitStream message;
    // The relay header takes 1 + 4 + 2 = 7 bytes, so the call itself starts at byte 7. The address
    // is written with its bits inverted, and a reader has to invert them back. The message goes to
    // the proxy alone.
    message.Write(uint8_t(kRelayHeader));
    message.Write(uint32_t(~realTarget.ipv4));
    message.Write(realTarget.port);
    if (!WriteRPCMessage(message, name, stream, timestamp))
        return false;
    return Send(message, priority, reliability, channel, proxy, false) != 0;
}

// Answers an empty string once the handler has run, otherwise the reason it did not.
std::string Peer::HandleRPC(const uint8_t* data, uint32_t length, const PeerAddress& sender)
{
    BitStream in(data, length);
    uint8_t id = 0, nameLength = 0;
    if (!in.Read(id) || id != kIdRemoteProcedureCall || !in.Read(nameLength) || nameLength == 0)
        return "Malformed remote procedure call";
    std::string name(nameLength, '\0');
    bool hasTimestamp = false;
    uint64_t timestamp = 0;
    uint32_t bits = 0;
    // The unread count may exceed the payload by padding: the 85-bit message above arrives as 88
    // bits, leaving 15 for a payload of 12. Only a payload longer than what remains is refused.
    if (!in.ReadBytes(&name[0], nameLength) || !in.Read(hasTimestamp) || (hasTimestamp && !in.Read(timestamp)) ||
        !in.Read(bits) || bits > in.GetUnreadBitCount())
        return "Malformed remote procedure call";
    // The extra byte keeps the buffer non-empty for a call without payload. Bits are read
    // left-aligned, the layout BitStream uses, so a handler can wrap data and bitCount in a
    // stream.
    std::vector<uint8_t> input((bits + 7) / 8 + 1, 0);
    in.ReadBits(input.data(), bits, false);
    auto it = m_RPCs.find(name);
    if (it == m_RPCs.end())
        return "Remote procedure call " + name + " is not registered";
    // data points into the local buffer above, so a handler must copy whatever it wants to keep
    // after it returns.
    RemoteCall call;
    call.data = input.data();
    call.bitCount = bits;
    call.sender = sender;
    call.hasTimestamp = hasTimestamp;
    call.timestamp = timestamp;
    call.name = it->first.c_str();
    call.peer = this;
    call.context = it->second.context;
    it->second.function(&call);
    return std::string();
}

void Peer::AttachPlugin(Plugin* plugin)
{
    if (!plugin || std::find(m_Plugins.begin(), m_Plugins.end(), plugin) != m_Plugins.end())
        return;
    // A plugin serves one peer at a time, so it leaves the old one before joining this one.
    if (plugin->GetPeer())
        plugin->GetPeer()->DetachPlugin(plugin);
    m_Plugins.push_back(plugin);
    plugin->Attached(*this);
}

void Peer::DetachPlugin(Plugin* plugin)
{
    auto it = std::find(m_Plugins.begin(), m_Plugins.end(), plugin);
    if (it == m_Plugins.end())
        return;
    // Removed first, so the plugin is already off the list when Detached runs.
    m_Plugins.erase(it);
    plugin->Detached();
}

NetworkGUID Peer::GuidOf(const PeerAddress& address) const
{
    for (const Peer* p : m_Connections)
        if (p->m_Address == address)
            return p->m_GUID;
    return 0;
}

PeerAddress Peer::AddressOf(NetworkGUID guid) const
{
    for (const Peer* p : m_Connections)
        if (p->m_GUID == guid)
            return p->m_Address;
    return kUnassignedAddress;
}

void Peer::SetIncomingPassword(const char* data, int length)
{
    // The length decides, not a terminator, so zero bytes count. Connect builds the offered
    // password the same way before comparing.
    m_Password.assign(data ? data : "", data && length > 0 ? size_t(length) : 0);
}

// Needs no link, and the pong is put straight into this peer's own inbox: an id byte and the
// 8-byte time. True means only that the host name resolved, since a target that is absent or full
// is answered with true and no pong.
bool Peer::Ping(const char* host, uint16_t port, bool onlyReplyOnAcceptingConnections)
{
    if (!m_Active)
        return false;
    const std::string ip = GetHostByName(host);
    if (ip.empty())
        return false;
    const PeerAddress target = MakePeerAddress(ip.c_str(), port);
    Peer* other = FindBoundPeer(target);
    if (!other || (onlyReplyOnAcceptingConnections && other->m_Incoming.size() >= other->m_MaxIncoming))
        return true;
    BitStream pong;
    pong.Write(uint8_t(kIdPong));
    pong.Write(GetTime());
    Deliver(pong.GetData(), pong.GetByteCount(), *other);
    return true;
}
} // namespace NetworkKit
