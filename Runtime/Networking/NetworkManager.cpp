/*
 * Runs one multiplayer session, as server or client, over a single peer. NetworkUpdate drains that
 * peer each frame, passes packets by sender and message id to the handlers, and sends view states
 * at the send rate. A join takes two messages: the client answers an accepted connection with an
 * init message, PlayerJoins on the server records the player and replies, and HandleInitReply on
 * the client takes over its player ID and view ID batches. The handlers share m_PeerType,
 * m_Players and m_ServerAddress, which ResetAfterDisconnect puts back when a session is ended
 * through Disconnect. Scripts learn of each stage through the message identifiers below.
 */
#include "Runtime/Networking/NetworkManager.h"

#include <algorithm>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Networking/ConnectionTester.h"
#include "Runtime/Networking/MasterServerInterface.h"
#include "Runtime/Networking/NetworkPing.h"
#include "Runtime/Networking/NetworkView.h"
#include "Runtime/Utilities/Word.h"

using NetworkKit::BitStream;
using NetworkKit::Packet;

namespace
{
enum
{
    kSendToScripts = MessageIdentifier::kSendToScripts
};
// Called while the namespace-scope identifiers below are being constructed, so GetPseudoType has
// to work during static initialisation.
const TypeRecord* IntParameter() { return GetPseudoType(kPseudoTypeInt); }
} // namespace

MessageIdentifier kFailedToConnectToMasterServer("OnFailedToConnectToMasterServer", kSendToScripts, IntParameter(), "NetworkConnectionError");
MessageIdentifier kDisconnectedFromMasterServer("OnDisconnectedFromMasterServer", kSendToScripts, IntParameter(), "NetworkDisconnection");
MessageIdentifier kMasterServerEvent("OnMasterServerEvent", kSendToScripts, IntParameter(), "MasterServerEvent");
MessageIdentifier kServerInitialized("OnServerInitialized", kSendToScripts, IntParameter(), "NetworkPlayer");
MessageIdentifier kPlayerConnected("OnPlayerConnected", kSendToScripts, IntParameter(), "NetworkPlayer");
// The one identifier here without a parameter. HandleInitReply therefore sends it with an empty
// MessageData instead of through SendNetworkScriptMessage, which packs an int.
MessageIdentifier kConnectedToServer("OnConnectedToServer", kSendToScripts);
MessageIdentifier kPlayerDisconnected("OnPlayerDisconnected", kSendToScripts, IntParameter(), "NetworkPlayer");
MessageIdentifier kDisconnectedFromServer("OnDisconnectedFromServer", kSendToScripts, IntParameter(), "NetworkDisconnection");
MessageIdentifier kFailedToConnect("OnFailedToConnect", kSendToScripts, IntParameter(), "NetworkConnectionError");

TypeRecord NetworkManager::s_TypeRecord;

// The value is wrapped as the int pseudo type, so this fits only identifiers declared with
// IntParameter().
void SendNetworkScriptMessage(MessageIdentifier& message, int32_t value)
{
    MessageData data(GetPseudoType(kPseudoTypeInt), value);
    SendMessageToAllActiveGameObjects(message, data);
}

namespace
{
// Gives a service its default port but leaves the host part zero until a real address is set.
PeerAddress AddressWithPort(uint16_t port)
{
    PeerAddress a;
    a.ipv4 = 0;
    a.port = port;
    a.slot = 0;
    return a;
}

float RealTime()
{
    return float(GetTimeSinceStartup());
}
} // namespace

// Each entry is stored as a pair named first and second, the element form of the "map" that
// NetworkManager::Transfer writes for m_AssetToPrefab.
template<class TransferFunction>
void AssetToPrefabEntry::Transfer(TransferFunction& transfer)
{
    TRANSFER(first);
    TRANSFER(second);
}

NetworkManager::NetworkManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_UsedScopes(kMemNetwork), m_AssetToPrefab(label)
{
    m_Peer = new NetworkKit::Peer();
    // Has to be set before the Disconnect call below, which reads it to decide whether scripts are
    // told of a lost session. With kDisconnected they are not.
    m_PeerType = kDisconnected;
    m_PeerValid = true;
    RegisterInternalRPCs();
    m_Peer->SetKeepAlive(true);
    m_UseNAT = false;
    m_MinimumAllocatableViewIDs = 100;
    // No session exists yet, so this serves as initialisation: ResetAfterDisconnect gives the
    // player list, IDs, send time and server address their starting values.
    Disconnect(0, true);
    m_ServerAddress = NetworkKit::kUnassignedAddress;
    m_FacilitatorAddress = AddressWithPort(kDefaultFacilitatorPort);
    m_ConnectionTesterAddress = AddressWithPort(kDefaultConnectionTesterPort);
    m_ConnectionTesterStatus = -1;
    m_MaxConnections = 0;
    m_ProxyAddress = AddressWithPort(kDefaultProxyPort);
    m_UseProxy = false;
    // The arguments are in the order HandleInitReply uses: batch size 50, minimum 100, server ID
    // -1, own ID 0. A client replaces them with the values its server sends.
    m_Allocator.Reset(50, 100, -1, 0);
}

// CleanupBeforeDestroy deletes both objects too but sets the pointers to null, so deleting them
// here again does nothing.
NetworkManager::~NetworkManager()
{
    delete m_Tester;
    delete m_Peer;
}

// Restores only the serialised settings and the reverse map derived from them. Connection state is
// left alone; that is the work of ResetAfterDisconnect.
void NetworkManager::Reset()
{
    Super::Reset();
    m_DebugLevel = 0;
    m_Sendrate = 15.0f;
    m_AssetToPrefab.clear();
    m_PrefabToAsset.clear();
}

// m_PrefabToAsset is not stored, since AwakeAfterLoad rebuilds it from m_AssetToPrefab.
template<class TransferFunction>
void NetworkManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_DebugLevel);
    TRANSFER(m_Sendrate);
    transfer.TransferWithTypeString(m_AssetToPrefab, "m_AssetToPrefab", "map");
}

IMPLEMENT_OBJECT_SERIALIZE(NetworkManager);

// Inverts the map, keyed by the prefab's instance ID. If two assets name the same prefab, the
// later entry wins. Call it again after m_AssetToPrefab changes, or lookups by prefab go stale.
void NetworkManager::RebuildPrefabToAsset()
{
    m_PrefabToAsset.clear();
    for (const AssetToPrefabEntry& e : m_AssetToPrefab)
        m_PrefabToAsset[e.second.GetInstanceID()] = e.first;
}

// Loading fills the fields directly, without SetDebugLevel, so the loaded debug level has to be
// applied here.
void NetworkManager::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    RebuildPrefabToAsset();
    SetNetworkDebugLevel(m_DebugLevel);
}

void NetworkManager::SetDebugLevel(int32_t level)
{
    m_DebugLevel = level;
    SetNetworkDebugLevel(level);
}

// The ping thread is waited for first, so that no ping is still running when the queued entries
// are released. With m_Peer null, any later NetworkUpdate returns at once.
void NetworkManager::CleanupBeforeDestroy()
{
    m_PingThread.WaitForExit(false);
    delete m_Tester;
    m_Tester = nullptr;
    delete m_Peer;
    m_Peer = nullptr;
    m_PeerValid = false;
    for (PingTime* ping : m_PingQueue)
        ReleasePingTime(ping);
    m_PingQueue.clear();
    m_SyncViews.clear();
    m_NonSyncViews.clear();
    m_AllViews.clear();
    Super::CleanupBeforeDestroy();
}

// The code reaches scripts unchanged, so the numbers must stay stable. This file passes -5 when a
// NAT target does not answer, and 15, 16, 18, 21, 22 or 23 for the refusals in HandleMessage.
void NetworkManager::FailToConnect(int32_t code)
{
    SendNetworkScriptMessage(kFailedToConnect, code);
}

// ---------------------------------------------------------------------------
// The per-frame update

void NetworkManager::NetworkUpdate()
{
    if (!m_Peer)
        return;
    m_Packet = nullptr;
    if (m_PeerValid)
        m_Packet = m_Peer->Receive();
    // The deadline is tested before this frame's packets are handled. A pong read in the frame
    // where the 5 seconds run out is handled only after the failure has been reported.
    if (m_WaitingForPong && GetTimeSinceStartup() - m_PongWaitStart > 5.0)
    {
        m_WaitingForPong = false;
        NetworkError("Unable to connect internally to NAT target(s), no response.");
        FailToConnect(-5);
    }
    if (m_Tester)
        m_ConnectionTesterStatus = m_Tester->Poll();
    // One ping runs at a time: the next is taken from the queue only in a frame that finds the
    // thread idle.
    if (!m_PingQueue.empty() && !m_PingThread.IsRunning())
        StartNextPing();
    while (m_Packet)
    {
        HandlePacket(*m_Packet);
        // The packet goes back to the peer before the next one is fetched, so no handler may keep
        // a pointer into packet.data after it returns.
        m_Peer->HandBack(m_Packet);
        m_Packet = nullptr;
        // Handling a packet can run script code and change the state of the connection, so it is
        // tested again before another packet is asked for.
        if (!m_PeerValid || !m_Peer)
            break;
        m_Packet = m_Peer->Receive();
    }
    if (m_Peer && m_Peer->IsActive())
    {
        const float now = RealTime();
        // The interval is 1 / m_Sendrate: at the default 15, a send at 10.0 s allows the next just
        // after 10.067 s. A rate of 0 makes the interval infinite in float arithmetic, so no
        // states go out. While there are no players the send time stays unchanged.
        if (now > m_LastSendTime + 1.0f / m_Sendrate && !m_Players.empty())
        {
            SendStates();
            m_LastSendTime = now;
        }
    }
    NetworkKit::Sleep(0);
}

void NetworkManager::HandlePacket(Packet& packet)
{
    // The message id is byte 0, except in a timestamped packet, where eight bytes follow the
    // timestamp id and the real id is byte 9. That is why at least 10 bytes are needed; a shorter
    // packet keeps the timestamp id. An empty packet counts as id 0.
    uint8_t id = packet.length ? packet.data[0] : 0;
    if (id == NetworkKit::kIdTimestamp && packet.length >= 10)
        id = packet.data[9];
    MasterServerInterface* master = GetMasterServerInterfacePtr();
    // Only the sender's address decides here. Whatever the id, a packet from the master server,
    // even a connection notice, goes to its interface and not to HandleMessage.
    if (master && packet.sender == master->GetMasterServerAddress())
        master->HandlePacket(packet);
    else
        HandleMessage(id, packet);
}

void NetworkManager::HandleMessage(uint8_t id, Packet& packet)
{
    const core::string from = AddressText(packet.sender);
    switch (id)
    {
        case NetworkKit::kIdRemoteProcedureCall:
        {
            // An empty string means success. The error text is passed as an argument to "%s", so
            // FormatString does not read percent signs in it as format specifiers.
            const std::string error = m_Peer->HandleRPC(packet.data, packet.length, packet.sender);
            if (!error.empty())
                NetworkError(FormatString("%s", error.c_str()).c_str());
            break;
        }
        case NetworkKit::kIdConnectionRequestAccepted: HandleConnectionAccepted(packet); break;
        case NetworkKit::kIdConnectionAttemptFailed:
            NetworkError(FormatString("The connection request to %s failed. Are you sure the server can be connected to?", from.c_str()).c_str());
            FailToConnect(15);
            break;
        case NetworkKit::kIdAlreadyConnected:
            NetworkError(FormatString("Failed to connect to %s because this system is already connected. This can occur when the network "
                                      "connection is disconnected too quickly for the remote system to receive the disconnect notification, "
                                      "for example when using Network.Disconnect(0).",
                                      from.c_str())
                             .c_str());
            FailToConnect(16);
            break;
        case NetworkKit::kIdNewIncomingConnection: HandleNewIncomingConnection(packet); break;
        case NetworkKit::kIdNoFreeIncomingConnections:
            NetworkError("The system we attempted to connect to is not accepting new connections.");
            FailToConnect(18);
            break;
        case NetworkKit::kIdDisconnectionNotification:
        case NetworkKit::kIdConnectionLost: HandleDisconnection(id, packet); break;
        case NetworkKit::kIdPublicKeyMismatch:
            NetworkError("We preset an RSA public key which does not match what the system we connected to is using.");
            FailToConnect(21);
            break;
        case NetworkKit::kIdConnectionBanned:
            NetworkError("We are banned from the system we attempted to connect to.");
            FailToConnect(22);
            break;
        case NetworkKit::kIdInvalidPassword:
            // Proxy and game server refuse a password with the same message id, so only the sender
            // shows which of the two it was.
            NetworkError(packet.sender == m_ProxyAddress
                             ? "The proxy server is using a password and has refused our connection because we did not set it correctly."
                             : "The remote system is using a password and has refused our connection because we did not set the correct password.");
            FailToConnect(23);
            break;
        case NetworkKit::kIdModifiedPacket: NetworkError("A packet has been tampered with in transit."); break;
        case NetworkKit::kIdPong: HandlePong(packet); break;
        case NetworkKit::kIdNatTargetNotConnected:
        case NetworkKit::kIdNatTargetConnectionLost:
        case NetworkKit::kIdNatPunchthroughFailed:
        case NetworkKit::kIdNatPunchthroughSucceeded: HandleNatResult(id, packet); break;
        case kNetworkStateUpdate:
        case kNetworkInitialState:
            m_Stream = BitStream(packet.data, packet.length);
            ReceiveViewState(packet.sender, false);
            break;
        case kNetworkInitReply: HandleInitReply(packet); break;
        case kNetworkRemoveRPCs:
        {
            if (!ServerSideMessage(id, packet.sender))
                break;
            BitStream in(packet.data, packet.length);
            uint8_t header = 0;
            int32_t playerID = 0;
            NetworkViewID viewID;
            uint32_t mask = 0;
            // The fields are read in the order they were sent, and the first failed read stops the
            // chain, so RemoveRPCs never runs on a partly read command. The header is read only to
            // get past the id byte.
            if (in.Read(header) && in.Read(playerID) && ReadCompactViewID(in, viewID) && in.Read(mask))
                RemoveRPCs(playerID, viewID, mask);
            else
                NetworkError(FormatString("Received a malformed remove RPCs command from %s", from.c_str()).c_str());
            break;
        }
        case kNetworkClientInit:
        {
            if (!ServerSideMessage(id, packet.sender))
                break;
            BitStream in(packet.data, packet.length);
            // PlayerJoins begins reading at the protocol version, so the id byte has to be skipped
            // first.
            in.SkipBits(8);
            PlayerJoins(packet.sender, in, false, packet.guid);
            break;
        }
        case kNetworkRelayedMessage:
        case kNetworkProxyInit:
            // A relayed message speaks for the address inside it: only the
            // proxy this peer uses may send one.
            if (!m_UseProxy || packet.sender != m_ProxyAddress)
                NetworkError(FormatString("Ignored proxy message %d from %s, which is not the proxy server", int(id), from.c_str()).c_str());
            else if (id == kNetworkRelayedMessage)
                HandleRelayedMessage(packet);
            else
                HandleProxyAnswer(packet);
            break;
        // Message 1 is dropped without a word; without this case it would be logged as unhandled.
        case 1: break;
        default: NetworkError(FormatString("Unhandled message %d from %s", int(id), from.c_str()).c_str()); break;
    }
}

// Joins and buffer commands are a server's to take: elsewhere they would
// make players or pass commands on for whoever sent them.
bool NetworkManager::ServerSideMessage(uint8_t id, const PeerAddress& sender) const
{
    if (m_PeerType == kServer)
        return true;
    NetworkError(FormatString("Ignored message %d from %s, which only a server takes", int(id), AddressText(sender).c_str()).c_str());
    return false;
}

// ---------------------------------------------------------------------------
// Connections and the join handshake

void NetworkManager::HandleConnectionAccepted(Packet& packet)
{
    const PeerAddress& sender = packet.sender;
    const core::string from = AddressText(sender);
    // The sender's address and this peer's role decide what the new connection is for. A client
    // using NAT has reached the facilitator and now asks it for the way to m_NATTarget. No init
    // message is sent yet, as this is not the game server.
    if (sender == m_FacilitatorAddress && m_UseNAT && m_PeerType != kServer)
    {
        NetworkInfo(FormatString("Connected to facilitator at %s\n", from.c_str()).c_str());
        NetworkInfo(FormatString("Doing NAT punch through to %s using %s\n", NetworkKit::GUIDToText(m_NATTarget).c_str(), from.c_str()).c_str());
        m_NatClient.OpenNAT(m_NATTarget, m_FacilitatorAddress);
        return;
    }
    if (sender == m_FacilitatorAddress && m_PeerType == kServer)
    {
        NetworkInfo(FormatString("Connected to facilitator at %s\n", from.c_str()).c_str());
        return;
    }
    // A server announces itself to the proxy. This has to come before the general case below,
    // which would send a client's init message.
    if (sender == m_ProxyAddress && m_PeerType == kServer)
    {
        if (!m_UseProxy)
        {
            NetworkError("Connected to proxy server but proxy support not enabled.");
            return;
        }
        BitStream init;
        init.Write(uint8_t(kNetworkProxyInit));
        init.Write(int32_t(1));
        if (!m_Peer->Send(init, NetworkKit::kHighPriority, NetworkKit::kReliableOrdered, 0, m_ProxyAddress, false))
            NetworkError("Failed to send server init to proxy server.");
        NetworkInfo(FormatString("Sending init req. to proxy server at %s", from.c_str()).c_str());
        return;
    }
    BitStream init;
    bool sent = false;
    // Through a proxy the accepted connection is the proxy's own, so the message carries the game
    // server's address, and m_ServerAddress must already be set. In the direct case the sender is
    // the server and its address is stored instead.
    if (m_UseProxy)
    {
        init.Write(uint8_t(kNetworkProxiedClientInit));
        init.Write(int32_t(1));
        WritePeerAddress(init, m_ServerAddress);
        // A flag says whether a password follows, so the reader knows if a length comes next.
        // "abc" is written as true, a 64-bit 3 and three bytes; with no password only false is
        // written.
        init.Write(!m_ConnectPassword.empty());
        if (!m_ConnectPassword.empty())
        {
            init.Write(uint64_t(m_ConnectPassword.size()));
            init.WriteBytes(m_ConnectPassword.c_str(), m_ConnectPassword.size());
        }
        init.Write(m_UseNAT);
        init.Write(int32_t(1));
        sent = m_Peer->Send(init, NetworkKit::kHighPriority, NetworkKit::kReliableOrdered, 0, sender, false) != 0;
        NetworkInfo(FormatString("Sending init req. to %s, relayed through proxy", AddressText(m_ServerAddress).c_str()).c_str());
    }
    else
    {
        init.Write(uint8_t(kNetworkClientInit));
        init.Write(int32_t(kNetworkProtocolVersion));
        sent = m_Peer->Send(init, NetworkKit::kHighPriority, NetworkKit::kReliableOrdered, 0, sender, false) != 0;
        // HandleInitReply accepts a direct reply only from this address, so it has to be stored
        // before the reply is handled.
        m_ServerAddress = sender;
    }
    if (!sent)
        NetworkError("Failed to send client init to server.");
    NetworkInfo(FormatString("Connected to %s\n", from.c_str()).c_str());
}

void NetworkManager::HandleNewIncomingConnection(Packet& packet)
{
    // Tested before the server case, because the tester's connection is no player's. On a peer
    // that is not a server it would otherwise be closed below.
    if (packet.sender == m_ConnectionTesterAddress && m_Tester)
    {
        m_Tester->OnTesterConnected();
        return;
    }
    // No player record is made yet. The client becomes a player when its kNetworkClientInit
    // message reaches PlayerJoins.
    if (m_PeerType == kServer)
    {
        NetworkInfo(FormatString("New connection established (%s)", AddressText(packet.sender).c_str()).c_str());
        return;
    }
    m_Peer->CloseConnection(packet.sender, true, 0, NetworkKit::kLowPriority);
    NetworkError("New incoming connection but not a server.");
}

void NetworkManager::PlayerJoins(const PeerAddress& address, BitStream& data, bool relayed, NetworkKit::NetworkGUID guid)
{
    // The counter is zeroed by ResetAfterDisconnect, so the first player to join gets ID 1.
    // PlayerLeaves does not lower it, so an ID is not handed out again to a later player.
    const int32_t playerID = ++m_HighestPlayerID;
    int32_t version = 0;
    data.Read(version);
    NetworkFull(FormatString("Network protocol version %d connected", version).c_str());
    PlayerRecord record;
    record.playerID = playerID;
    record.scopeIndex = AllocateScopeIndex();
    record.address = address;
    record.relayed = relayed;
    const std::string identifier = NetworkKit::GUIDToText(guid);
    record.identifier = core::string(identifier.c_str(), identifier.size());
    if (relayed)
        NetworkInfo(FormatString("Registering new proxied client %s", AddressText(address).c_str()).c_str());
    // The record is in the list before scripts hear of the player, so a handler of
    // OnPlayerConnected can look the player up. The init reply goes ahead of the buffered calls
    // because it gives the client its identity.
    m_Players.push_back(record);
    // A relayed player has no direct connection to this server, so the reply goes to the proxy,
    // while the record keeps the player's own address.
    SendInitReply(record, relayed ? m_ProxyAddress : address);
    SendBufferedRPCs(record);
    SendNetworkScriptMessage(kPlayerConnected, playerID);
}

void NetworkManager::SendInitReply(const PlayerRecord& player, const PeerAddress& to)
{
    const int32_t batchSize = m_Allocator.GetBatchSize();
    // Rounds up, so the batches cover at least the minimum: 100 IDs in batches of 50 give 99 / 50
    // + 1 = 2, and batches of 30 give 3 + 1 = 4. A batch size of 0 or less would break the
    // division, so one batch is used.
    const uint32_t batchCount = batchSize > 0 ? uint32_t((m_MinimumAllocatableViewIDs - 1) / batchSize + 1) : 1u;
    BitStream reply;
    if (player.relayed)
    {
        // This prefix tells the proxy whom the message is for. What follows is the same for direct
        // and relayed players.
        reply.Write(uint8_t(kNetworkRelay));
        WritePeerAddress(reply, player.address);
    }
    // The order and widths from here on must match the reads in HandleInitReply, which takes each
    // batch as 32 bits.
    reply.Write(uint8_t(kNetworkInitReply));
    reply.Write(int32_t(1));
    reply.Write(int32_t(m_PlayerID));
    reply.Write(int32_t(player.playerID));
    reply.Write(uint32_t(batchSize));
    reply.Write(batchCount);
    for (uint32_t i = 0; i < batchCount; ++i)
        reply.Write(m_Allocator.AllocateBatch(player.playerID));
    NetworkFull(FormatString("Allocated %d batches of size %d for player %d", int(batchCount), batchSize, player.playerID).c_str());
    if (m_Peer->Send(reply, NetworkKit::kHighPriority, NetworkKit::kReliableOrdered, 0, to, false))
        NetworkInfo(FormatString("Sent initalization to player %d", player.playerID).c_str());
    else
        NetworkError("Failed to send initialization message to new client");
}

void NetworkManager::HandleInitReply(Packet& packet)
{
    BitStream in(packet.data, packet.length);
    uint8_t header = 0;
    int32_t ignored = 0, serverID = 0, ownID = 0;
    // The count comes from the network, so its product with 32 is taken in 64 bits below. In 32
    // bits a count of 134217728 would wrap to 0 and pass the test.
    uint32_t batchSize = 0, batchCount = 0;
    // The count is bounded by what the message holds.
    if (!in.Read(header) || !in.Read(ignored) || !in.Read(serverID) || !in.Read(ownID) || !in.Read(batchSize) ||
        !in.Read(batchCount) || uint64_t(batchCount) * 32 > in.GetUnreadBitCount())
    {
        NetworkError(FormatString("Received a malformed initialization message from %s", AddressText(packet.sender).c_str()).c_str());
        return;
    }
    // The reply names this peer's server and hands out its view ids: only
    // the system this peer connected to (or its proxy) may send it.
    const PeerAddress expected = m_UseProxy ? m_ProxyAddress : m_ServerAddress;
    if (packet.sender != expected)
    {
        NetworkError(FormatString("Ignored an initialization message from %s, which is not the server", AddressText(packet.sender).c_str()).c_str());
        return;
    }
    // The allocator is reset to the server's batch size and IDs before the batches are added, so
    // that they go into the new state.
    m_Allocator.Reset(int32_t(batchSize), m_MinimumAllocatableViewIDs, serverID, ownID);
    for (uint32_t i = 0; i < batchCount; ++i)
    {
        uint32_t batch = 0;
        in.Read(batch);
        m_Allocator.AddBatch(batch);
    }
    m_PlayerID = ownID;
    PlayerRecord server;
    server.playerID = serverID;
    server.scopeIndex = 0;
    // With a proxy this is the proxy's address. m_ServerAddress is set to the same value below, so
    // the two agree on where the server is reached.
    server.address = packet.sender;
    m_Players.push_back(server);
    // From here on the peer counts as a client, and Disconnect will report the end of the session
    // to scripts. An accepted connection alone does not change the type.
    m_PeerType = kClient;
    m_SendToAll = 0xFFFFFFFFu;
    if (m_UseProxy)
        m_ServerAddress = m_ProxyAddress;
    MessageData none;
    SendMessageToAllActiveGameObjects(kConnectedToServer, none);
    NetworkInfo(FormatString("Set player ID to %d\n", ownID).c_str());
}

void NetworkManager::HandleDisconnection(uint8_t id, Packet& packet)
{
    const PeerAddress& sender = packet.sender;
    const core::string from = AddressText(sender);
    // The end of these connections is no player leaving. Without this return a server would search
    // its player list for them, and a client would take the tester's disconnect for the loss of
    // its server.
    if ((m_PeerType == kServer && (sender == m_OldMasterServerAddress || sender == m_OldFacilitatorAddress)) ||
        sender == m_ConnectionTesterAddress)
        return;
    if (sender == m_FacilitatorAddress && m_PeerType == kServer)
    {
        const std::string ip = m_FacilitatorAddress.ToString(false);
        // kConnecting means only that the attempt has begun; its outcome arrives later as a
        // packet.
        if (m_Peer->Connect(ip.c_str(), m_FacilitatorAddress.port, nullptr, 0) == NetworkKit::kConnecting)
            NetworkLog("Connection lost to NAT facilitator, reconnecting.\n");
        else
            NetworkError(FormatString("Failed to reconnect to NAT facilitator at %s\n", from.c_str()).c_str());
        return;
    }
    if (sender == m_ProxyAddress)
    {
        NetworkFull(FormatString("Lost connection to proxy server at %s", from.c_str()).c_str());
        if (m_PeerType == kClient)
            SendNetworkScriptMessage(kDisconnectedFromServer, id);
        return;
    }
    if (m_PeerType == kServer)
    {
        // The ID is looked up for the log before PlayerLeaves erases the record.
        NetworkInfo(FormatString("A client has disconnected from this server. Player ID %d, IP %s", GetPlayerIDByAddress(sender),
                                 from.c_str())
                        .c_str());
        PlayerLeaves(sender);
        return;
    }
    NetworkLog("The server has disconnected from the client. Most likely the server has shut down.");
    // The message id doubles as the reason, so scripts can tell a notified disconnect from a lost
    // connection. It is sent before the type and the player list are cleared, so handlers still
    // see the old session.
    SendNetworkScriptMessage(kDisconnectedFromServer, id);
    m_PeerType = kDisconnected;
    m_Players.clear();
}

void NetworkManager::PlayerLeaves(const PeerAddress& address)
{
    const int32_t playerID = GetPlayerIDByAddress(address);
    // This happens when a connection closes before its init message has made it a player.
    if (playerID == -1)
    {
        NetworkError("A client which was not in the connected player list disconnected. ???");
        return;
    }
    if (PlayerRecord* record = GetPlayerByAddress(address))
        record->disconnected = true;
    // Sent while the record is still listed, marked as disconnected, so a script handler can still
    // look up the player.
    SendNetworkScriptMessage(kPlayerDisconnected, playerID);
    // The views stay, but a player who comes later from the same address
    // must not speak for them.
    for (NetworkView* view : m_AllViews)
        if (view->GetOwnerAddress() == address)
            view->SetOwnerAddress(NetworkKit::kUnassignedAddress);
    for (size_t i = 0; i < m_Players.size(); ++i)
        if (m_Players[i].address == address)
        {
            const int32_t scope = m_Players[i].scopeIndex;
            // Marks the slot free for a later player; the range test keeps Set inside the array.
            if (scope >= 0 && size_t(scope) < m_UsedScopes.Size())
                m_UsedScopes.Set(size_t(scope), false);
            m_Players.erase(m_Players.begin() + std::ptrdiff_t(i));
            break;
        }
}

// ---------------------------------------------------------------------------
// Lookups

int32_t NetworkManager::GetPlayerIDByAddress(const PeerAddress& address) const
{
    for (const PlayerRecord& p : m_Players)
        if (p.address == address)
            return p.playerID;
    return -1;
}

// The pointer leads into the m_Players vector, so it must not be kept across a join, a leave or a
// disconnect.
PlayerRecord* NetworkManager::GetPlayerByAddress(const PeerAddress& address)
{
    for (PlayerRecord& p : m_Players)
        if (p.address == address)
            return &p;
    return nullptr;
}

PlayerRecord* NetworkManager::GetPlayerByID(int32_t playerID)
{
    for (PlayerRecord& p : m_Players)
        if (p.playerID == playerID)
            return &p;
    return nullptr;
}

bool NetworkManager::MayReceiveGroup(const PeerAddress& address, int32_t group)
{
    const PlayerRecord* player = GetPlayerByAddress(address);
    if (!player)
    {
        NetworkInfo(FormatString("NetworkPlayer instance not found for address %s, probably not connected", AddressText(address).c_str()).c_str());
        return false;
    }
    // Each bit of receivedGroups stands for one group: the value 5 lets groups 0 and 2 through.
    // The range test comes first because shifting by a negative count or by 32 is undefined.
    return group >= 0 && group < 32 && (player->receivedGroups & (1u << group)) != 0;
}

// ---------------------------------------------------------------------------
// Disconnect and quit

void NetworkManager::Disconnect(int timeoutMs, bool resetParameters)
{
    // The host is unregistered before the shutdown below, since the registration runs over this
    // manager's peer.
    if (MasterServerInterface* master = GetMasterServerInterfacePtr())
    {
        master->UnregisterHost();
        master->ShutdownOwnPeer(200);
    }
    // A negative timeout counts as 0. Converted directly to unsigned, -1 would become a wait of
    // over four billion milliseconds.
    if (m_Peer)
        m_Peer->Shutdown(unsigned(timeoutMs < 0 ? 0 : timeoutMs), 0, NetworkKit::kLowPriority);
    // m_PeerType still holds the role here, so this has to come before ResetAfterDisconnect. A
    // peer that was never in a session sends nothing.
    if (m_PeerType == kServer || m_PeerType == kClient)
        SendNetworkScriptMessage(kDisconnectedFromServer, NetworkKit::kIdDisconnectionNotification);
    if (resetParameters && m_Peer)
    {
        m_Peer->SetSecure(false);
        m_Peer->SetIncomingPassword("", 0);
    }
    ResetAfterDisconnect();
}

void NetworkManager::ResetAfterDisconnect()
{
    // Clears what belongs to one session. NAT, proxy and facilitator settings stay, so the next
    // session can use them.
    m_Players.clear();
    m_PeerType = kDisconnected;
    m_PeerValid = true;
    m_SendToAll = 0;
    m_RPCBuffer.clear();
    m_ServerAddress = NetworkKit::kUnassignedAddress;
    m_ConnectPassword.clear();
    m_PlayerID = -1;
    m_HighestPlayerID = 0;
    // A time before zero makes the first send due at once: at rate 15 the test is now > -0.93.
    m_LastSendTime = -1.0f;
    m_WaitingForPong = false;
    m_UsedScopes.Resize(0);
    PeerAddress none;
    none.ipv4 = 0;
    none.port = 0;
    // Views outlive the session, so they forget that their initial state was sent and who owned
    // them.
    for (NetworkView* view : m_AllViews)
    {
        view->ClearInitialStateSent();
        view->SetOwnerAddress(none);
    }
}

void NetworkManager::NetworkOnApplicationQuit()
{
    // Does nothing unless a quit was really requested. Otherwise it ends the session and puts the
    // connection settings back to the constructor's defaults, while the peer itself is kept.
    InputManager* input = GetInputManagerPtr();
    if (!input || !input->IsQuitRequested())
        return;
    Disconnect(100, true);
    m_MinimumAllocatableViewIDs = 100;
    if (m_UseNAT)
    {
        m_UseNAT = false;
        if (m_Peer)
            m_Peer->DetachPlugin(&m_NatClient);
    }
    m_FacilitatorAddress = AddressWithPort(kDefaultFacilitatorPort);
    m_ConnectionTesterAddress = AddressWithPort(kDefaultConnectionTesterPort);
    delete m_Tester;
    m_Tester = nullptr;
    m_ConnectionTesterStatus = -1;
    m_MaxConnections = 0;
    m_PingThread.WaitForExit(false);
    m_ProxyAddress = AddressWithPort(kDefaultProxyPort);
    m_UseProxy = false;
    m_ProxyPassword.clear();
}

void NetworkManager::SetUseNAT(bool useNAT, NetworkKit::NetworkGUID target)
{
    // Both values are stored even without a peer. HandleConnectionAccepted reads them when the
    // facilitator answers, so set them before connecting to it.
    m_UseNAT = useNAT;
    m_NATTarget = target;
    if (!m_Peer)
        return;
    if (useNAT)
        m_Peer->AttachPlugin(&m_NatClient);
    else
        m_Peer->DetachPlugin(&m_NatClient);
}

void NetworkManager::SetUseProxy(bool useProxy, const PeerAddress& proxy, const char* password)
{
    // The address is stored even when the proxy is off, so code that compares against it must also
    // test m_UseProxy where that matters.
    m_UseProxy = useProxy;
    m_ProxyAddress = proxy;
    m_ProxyPassword = password ? password : "";
}

void NetworkManager::StartConnectionTest(int testState)
{
    // Created on first use and then kept for further tests. NetworkUpdate polls it every frame as
    // long as it exists.
    if (!m_Tester)
        m_Tester = new ConnectionTester(*this, m_ConnectionTesterAddress);
    m_Tester->Start(testState);
}

// ---------------------------------------------------------------------------
// Registration


void NetworkManager::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<NetworkManager>("NetworkManager", "", 149, kTypeIsSealed));
}

NetworkManager* GetNetworkManagerPtr()
{
    return dynamic_pptr_cast<NetworkManager>(GetGameManager(kNetworkManager));
}

void RegisterNetworkingClasses()
{
    NetworkManager::RegisterClass();
    MasterServerInterface::RegisterClass();
}
