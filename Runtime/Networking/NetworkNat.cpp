// The network manager's ways through routers: the client's connect (direct
// or through the proxy), NAT punch-through results, internal pongs, the
// proxy's relayed messages and its answer to the server init, and the ping
// queue.

#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkPing.h"
#include "Runtime/Utilities/Word.h"

using NetworkKit::BitStream;
using NetworkKit::Packet;

namespace
{
// The proxy's host name when its address is not set; nothing in this build
// changes it.
const char kDefaultProxyHost[] = "proxy.velmo.net";
const char kConnectFailure[] = "Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.";

// Runs on the ping thread. The pointer arrives with a reference taken by StartNextPing, and
// RunPing gives that reference back, so the request must not be touched after the call.
void* PingThreadMain(void* data)
{
    RunPing(static_cast<PingTime*>(data));
    return nullptr;
}
} // namespace

void SendNetworkScriptMessage(MessageIdentifier& message, int32_t value);

// Starts a connection attempt without waiting for its outcome. With a proxy in use the peer
// connects to the proxy, and the server's own address is kept in m_ServerAddress.
int NetworkManager::Connect(const char* ip, uint16_t port, const char* password)
{
    // An attempt by ip and port does not go through NAT punch-through, so the plugin is detached.
    // The flag is cleared with it so that a second call does not detach it again.
    if (m_UseNAT)
    {
        m_UseNAT = false;
        m_Peer->DetachPlugin(&m_NatClient);
    }
    const core::string given = password ? password : "";
    if (m_UseProxy)
    {
        // An IPv4 value of 0 counts as not set. The resolved address is stored in the member, so
        // later calls skip the lookup.
        if (m_ProxyAddress.ipv4 == 0)
        {
            const std::string resolved = NetworkKit::GetHostByName(kDefaultProxyHost);
            if (resolved.empty() || !m_ProxyAddress.SetIPv4(resolved.c_str()))
            {
                NetworkError("Cannot resolve proxy address, make sure you are connected to the internet before connecting to a server.");
                return -2;
            }
        }
        const std::string proxyIP = m_ProxyAddress.ToString(false);
        if (m_Peer->Connect(proxyIP.c_str(), m_ProxyAddress.port, m_ProxyPassword.c_str(), int(m_ProxyPassword.size())) !=
            NetworkKit::kConnecting)
        {
            NetworkError(FormatString("Failed to connect to proxy server at %s\n", AddressText(m_ProxyAddress).c_str()).c_str());
            return -2;
        }
        NetworkInfo(FormatString("Sent connect request to proxy at %s\n", AddressText(m_ProxyAddress).c_str()).c_str());
        m_ServerAddress = NetworkKit::MakePeerAddress(ip ? ip : "", port);
        if (!given.empty())
            m_ConnectPassword = given;
    }
    else
    {
        if (m_Peer->Connect(ip, port, given.c_str(), int(given.size())) != NetworkKit::kConnecting)
        {
            NetworkError(kConnectFailure);
            return -3;
        }
        // Kept for HandleNatResult and HandlePong, which connect with it later. A refused attempt
        // returns before this line.
        m_ConnectPassword = given;
    }
    NetworkInfo("Running as client. No player ID set yet.");
    return 0;
}

void NetworkManager::HandleNatResult(uint8_t id, Packet& packet)
{
    BitStream in(packet.data, packet.length);
    in.SkipBits(8);
    const core::string from = AddressText(packet.sender);
    switch (id)
    {
        case NetworkKit::kIdNatTargetNotConnected:
        case NetworkKit::kIdNatTargetConnectionLost:
        {
            uint64_t target = 0;
            in.Read(target);
            const std::string text = NetworkKit::GUIDToText(target);
            if (id == NetworkKit::kIdNatTargetNotConnected)
                NetworkError(FormatString("NAT target %s not connected to NAT facilitator %s\n", text.c_str(), from.c_str()).c_str());
            else
                NetworkError(FormatString("Connection to target %s lost\n", text.c_str()).c_str());
            FailToConnect(id);
            break;
        }
        case NetworkKit::kIdNatPunchthroughFailed:
        {
            bool initiated = false;
            in.Read(initiated);
            const std::string target = NetworkKit::GUIDToText(packet.guid);
            // An end that merely received the attempt was not connecting anywhere, so it logs the
            // failure without calling FailToConnect.
            if (initiated)
            {
                NetworkError(FormatString("Initiating NAT punchthrough attempt to target %s failed\n", target.c_str()).c_str());
                FailToConnect(73);
            }
            else
                NetworkError(FormatString("Receiving NAT punchthrough attempt from target %s failed\n", target.c_str()).c_str());
            break;
        }
        default:
            // A non-zero second byte marks the side that began the attempt, which now has to
            // connect. The length is tested first, so a one-byte message takes the accepting
            // branch.
            if (packet.length > 1 && packet.data[1] != 0)
            {
                NetworkInfo(FormatString("Successfully performed NAT punchthrough to %s\n", from.c_str()).c_str());
                m_ServerAddress = packet.sender;
                const std::string ip = packet.sender.ToString(false);
                if (m_Peer->Connect(ip.c_str(), packet.sender.port, m_ConnectPassword.c_str(), int(m_ConnectPassword.size())) !=
                    NetworkKit::kConnecting)
                    NetworkError(kConnectFailure);
            }
            else
                NetworkInfo(FormatString("Successfully accepted NAT punchthrough connection from %s\n", from.c_str()).c_str());
            break;
    }
}

void NetworkManager::WaitForInternalPong()
{
    m_WaitingForPong = true;
    m_PongWaitStart = GetTimeSinceStartup();
}

void NetworkManager::HandlePong(Packet& packet)
{
    const core::string from = AddressText(packet.sender);
    NetworkLog(FormatString("Received pong from %s", from.c_str()).c_str());
    if (!m_WaitingForPong)
        return;
    // Cleared before connecting so that the first pong wins: if two internal addresses answer, the
    // second finds the flag false and starts no second connection.
    m_WaitingForPong = false;
    const std::string ip = packet.sender.ToString(false);
    if (m_Peer->Connect(ip.c_str(), packet.sender.port, m_ConnectPassword.c_str(), int(m_ConnectPassword.size())) !=
        NetworkKit::kConnecting)
        NetworkError(kConnectFailure);
}

void NetworkManager::HandleProxyAnswer(Packet& packet)
{
    BitStream in(packet.data, packet.length);
    uint8_t header = 0;
    int32_t version = 0;
    uint16_t port = 0;
    // The reads must keep the message's order: one header byte, a 32-bit version, a 16-bit port.
    // The first failed read stops the chain, and nothing is stored or sent to scripts.
    if (!in.Read(header) || !in.Read(version) || !in.Read(port))
    {
        NetworkError(FormatString("Received a malformed answer from the proxy server at %s", AddressText(packet.sender).c_str()).c_str());
        return;
    }
    NetworkFull(FormatString("Proxy version %d", version).c_str());
    // Port 0 means that the proxy had none to give. Scripts can tell the cases apart by the value:
    // -2 when the relay is ready, -1 when it is not.
    if (port != 0)
    {
        m_RelayPort = port;
        NetworkFull(FormatString("Successfully initialized relay service from proxy server. Using port %u.", unsigned(port)).c_str());
        SendNetworkScriptMessage(kServerInitialized, -2);
    }
    else
    {
        NetworkFull("Failed to initialize relay service from proxy server. No available ports reported.");
        SendNetworkScriptMessage(kServerInitialized, -1);
    }
}

void NetworkManager::HandleRelayedMessage(Packet& packet)
{
    BitStream in(packet.data, packet.length);
    in.SkipBits(8);
    PeerAddress real;
    // Eight bytes is the least that works: the id, six for the client's address and port, and at
    // index 7 the wrapped message's first byte, which is read below.
    if (packet.length < 8 || !ReadPeerAddress(in, real))
    {
        NetworkError(FormatString("Received a malformed relayed message from %s", AddressText(packet.sender).c_str()).c_str());
        return;
    }
    // Finds the wrapped message's id. Without a timestamp it is at 7; with one, the timestamp's id
    // byte and 8-byte value come first, so it is at 7 + 1 + 8 = 16. The length must exceed 16 for
    // that byte to exist.
    const uint32_t offset = packet.data[7] == NetworkKit::kIdTimestamp && packet.length > 16 ? 16 : 7;
    const uint8_t wrapped = packet.data[offset];
    const core::string realText = AddressText(real);
    switch (wrapped)
    {
        case NetworkKit::kIdRemoteProcedureCall:
        {
            const std::string error = m_Peer->HandleRPC(packet.data + 7, packet.length - 7, real);
            if (!error.empty())
                NetworkError(FormatString("Error receiving proxy RPC: %s", error.c_str()).c_str());
            break;
        }
        case NetworkKit::kIdDisconnectionNotification:
            NetworkInfo(FormatString("A proxied client has disconnected from this server. Player ID %d, IP %s",
                                     GetPlayerIDByAddress(real), realText.c_str())
                            .c_str());
            PlayerLeaves(real);
            break;
        case kNetworkStateUpdate:
        case kNetworkInitialState:
            NetworkFull(FormatString("State update from client %s, through proxy", realText.c_str()).c_str());
            // ReceiveViewState takes no stream argument, so the wrapped message is put in m_Stream
            // before the call.
            m_Stream = BitStream(packet.data + 7, packet.length - 7);
            ReceiveViewState(real, true);
            break;
        case kNetworkClientInit:
        {
            if (!ServerSideMessage(wrapped, real))
                break;
            BitStream join(packet.data + 7, packet.length - 7);
            join.SkipBits(8);
            int32_t proxyVersion = 0;
            join.Read(proxyVersion);
            NetworkFull(FormatString("Proxy version %d", proxyVersion).c_str());
            PlayerJoins(real, join, true, packet.guid);
            break;
        }
        default: NetworkError(FormatString("Unhandled relayed message %d from %s", int(wrapped), realText.c_str()).c_str()); break;
    }
}

void NetworkManager::QueuePing(PingTime* ping)
{
    if (!ping)
        return;
    // The queue holds its own reference, so the request outlives a caller that releases it while
    // it is still waiting.
    RetainPingTime(ping);
    m_PingQueue.push_back(ping);
}

// Takes the oldest request and runs it on the ping thread. The queue must not be empty, since
// front() on an empty deque is undefined.
void NetworkManager::StartNextPing()
{
    m_PingThread.WaitForExit(false);
    PingTime* ping = m_PingQueue.front();
    m_PingQueue.pop_front();
    // The thread's own reference, given back when it is done.
    RetainPingTime(ping);
    if (!m_PingThread.Run(&PingThreadMain, ping, 0, 2))
        ReleasePingTime(ping);
    // Gives back the queue's reference. With one held by the creator, the count is 2 while queued,
    // 3 with the thread's, 2 after this line and 1 once RunPing ends.
    ReleasePingTime(ping);
}
