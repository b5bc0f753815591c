#pragma once
// The legacy high-level networking's hub: one global manager that owns a
// peer of the networking kit, plays server or client, keeps the connected
// players, turns the kit's connection events into script messages, runs the
// join handshake that hands out player ids and batches of view ids, and
// once per frame receives every pending message and sends the state of the
// synchronised views. This build has no operation that starts a server or
// a client: the manager comes up from the global managers, runs its empty
// update, and disconnects at quit.

#include <deque>
#include <map>
#include <vector>

#include "Platform/NetworkKit/NetworkKitPeer.h"
#include "Platform/NetworkKit/NetworkKitServices.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicBitset.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Networking/NetworkTypes.h"
#include "Runtime/Networking/ViewIDAllocator.h"
#include "Runtime/Settings/SettingsTypes.h"
#include "Runtime/Threads/Thread.h"

class GameObject;
class MessageIdentifier;
class MonoBehaviour;
class NetworkView;
class ConnectionTester;
struct PingTime;

// The nine script messages of the networking, sent to every active game
// object with one integer (none for "OnConnectedToServer").
extern MessageIdentifier kFailedToConnectToMasterServer;
extern MessageIdentifier kDisconnectedFromMasterServer;
extern MessageIdentifier kMasterServerEvent;
extern MessageIdentifier kServerInitialized;
extern MessageIdentifier kPlayerConnected;
extern MessageIdentifier kConnectedToServer;
extern MessageIdentifier kPlayerDisconnected;
extern MessageIdentifier kDisconnectedFromServer;
extern MessageIdentifier kFailedToConnect;

enum NetworkPeerType : int32_t
{
    kDisconnected = 0,
    kServer = 1,
    kClient = 2
};

struct PlayerRecord
{
    int32_t playerID = -1;
    int32_t scopeIndex = 0;
    PeerAddress address;
    uint32_t acceptedGroups = 0xFFFFFFFFu;
    uint32_t receivedGroups = 0xFFFFFFFFu;
    bool disconnected = false;
    bool relayed = false;
    core::string identifier;
};

struct RPCBufferEntry
{
    core::string name;
    NetworkViewID viewID;
    int32_t playerID = -1;
    int32_t group = 0;
    NetworkKit::BitStream stream;
};

// One stored prefab of network instantiation.
struct AssetToPrefabEntry
{
    StoredGUID first;
    PPtr<GameObject> second;
    DECLARE_SERIALIZE(pair)
};

enum
{
    kDefaultFacilitatorPort = 50005,
    kDefaultConnectionTesterPort = 10737,
    kDefaultProxyPort = 10746,
    kNetworkProtocolVersion = 1
};

class NetworkManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(NetworkManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    NetworkManager(MemLabelId label, ObjectCreationMode mode);
    ~NetworkManager() override;

    void Reset() override;
    bool VirtualSlot12() const override { return true; }
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CleanupBeforeDestroy() override;
    void NetworkUpdate() override;
    void NetworkOnApplicationQuit() override;

    void Disconnect(int timeoutMs, bool resetParameters);
    // 0 requested, -2 proxy unreachable, -3 connect refused.
    int Connect(const char* ip, uint16_t port, const char* password);

    // Lookups.
    int32_t GetPlayerIDByAddress(const PeerAddress& address) const;
    PlayerRecord* GetPlayerByAddress(const PeerAddress& address);
    PlayerRecord* GetPlayerByID(int32_t playerID);
    bool MayReceiveGroup(const PeerAddress& address, int32_t group);
    int32_t GetPlayerID() const { return m_PlayerID; }
    const PeerAddress& GetServerAddress() const { return m_ServerAddress; }
    int32_t GetPeerType() const { return m_PeerType; }
    NetworkKit::Peer& GetPeer() { return *m_Peer; }
    NetworkKit::BitStream& GetStream() { return m_Stream; }
    std::vector<PlayerRecord>& GetPlayers() { return m_Players; }
    ViewIDAllocator& GetViewIDAllocator() { return m_Allocator; }
    int32_t GetMaxConnections() const { return m_MaxConnections; }
    bool GetUseNAT() const { return m_UseNAT; }
    NetworkKit::NatPunchthroughClient& GetNatClient() { return m_NatClient; }
    int32_t GetDebugLevel() const { return m_DebugLevel; }
    void SetDebugLevel(int32_t level);
    float GetSendRate() const { return m_Sendrate; }
    const dynamic_array<AssetToPrefabEntry>& GetAssetToPrefab() const { return m_AssetToPrefab; }
    dynamic_array<AssetToPrefabEntry>& GetAssetToPrefab() { return m_AssetToPrefab; }
    const std::map<int32_t, GUID>& GetPrefabToAsset() const { return m_PrefabToAsset; }

    // What the absent start operations would set (tests use them).
    void SetPeerTypeForTests(int32_t type) { m_PeerType = type; }
    void SetPlayerIDForTests(int32_t id) { m_PlayerID = id; }
    void SetMaxConnections(int32_t count) { m_MaxConnections = count; }
    // Bit g set: views of group g are sent.
    void SetGroupSendMask(uint32_t mask) { m_SendToAll = mask; }
    void SetUseNAT(bool useNAT, NetworkKit::NetworkGUID target);
    void SetUseProxy(bool useProxy, const PeerAddress& proxy, const char* password);
    void SetFacilitatorAddress(const PeerAddress& address) { m_FacilitatorAddress = address; }
    const PeerAddress& GetFacilitatorAddress() const { return m_FacilitatorAddress; }
    void SetConnectionTesterAddress(const PeerAddress& address) { m_ConnectionTesterAddress = address; }
    void SetServerAddressForTests(const PeerAddress& address) { m_ServerAddress = address; }
    int32_t GetConnectionTesterStatus() const { return m_ConnectionTesterStatus; }
    // Starts a connection test (test state 1: the NAT type, else the public
    // address); the tester lives until quit.
    void StartConnectionTest(int testState);
    ConnectionTester* GetConnectionTester() const { return m_Tester; }
    uint16_t GetRelayPort() const { return m_RelayPort; }
    // Queues a ping of the address; the ping thread runs one at a time.
    void QueuePing(PingTime* ping);
    // Starts waiting for a pong from the target's internal addresses.
    void WaitForInternalPong();
    bool IsWaitingForInternalPong() const { return m_WaitingForPong; }
    // The previous facilitator and master server, whose notices are not a
    // player leaving.
    void SetOldMasterServerAddress(const PeerAddress& address) { m_OldMasterServerAddress = address; }
    void SetOldFacilitatorAddress(const PeerAddress& address) { m_OldFacilitatorAddress = address; }

    // Views (the lists the views join and leave).
    void AddNetworkView(NetworkView& view);
    void RemoveNetworkView(NetworkView& view);
    NetworkView* FindView(const NetworkViewID& viewID);
    void AssignViewID(NetworkView& view, const NetworkViewID& viewID);
    int AllocateScopeIndex();
    const std::vector<NetworkView*>& GetSyncViews() const { return m_SyncViews; }
    const std::vector<NetworkView*>& GetAllViews() const { return m_AllViews; }

    // Remote calls.
    void SendRPCToAllBut(const char* name, const NetworkKit::BitStream& stream, NetworkKit::SendPriority priority,
                         const PeerAddress& except, const uint64_t* timestamp, int32_t group);
    void BufferRPC(const char* name, const NetworkViewID& viewID, int32_t playerID, int32_t group,
                   const NetworkKit::BitStream& stream);
    void RelayRPC(const char* name, int32_t mode, const NetworkViewID& viewID, int32_t group, const uint64_t* timestamp,
                  const PeerAddress& sender, const NetworkKit::BitStream& stream);
    void SendBufferedRPCs(const PlayerRecord& player);
    void RemoveRPCs(int32_t playerID, const NetworkViewID& viewID, uint32_t groupMask);
    const std::deque<RPCBufferEntry>& GetRPCBuffer() const { return m_RPCBuffer; }
    // Decodes the method's arguments from the stream and calls it; false
    // (logged) when the parameters do not match.
    bool InvokeRPCMethod(MonoBehaviour& behaviour, ScriptingMethodPtr method, NetworkKit::BitStream& stream,
                         const PeerAddress& sender, const NetworkViewID& viewID, uint64_t timestamp);
    // The arriving instantiation (the internal call's data).
    void InstantiateFromStream(NetworkKit::BitStream& data, const PeerAddress& sender, uint64_t timestamp);

    // State synchronisation.
    void SendViewState(NetworkView& view, const PeerAddress& target, bool broadcast);
    void ReceiveViewState(const PeerAddress& sender, bool relayed);

    // Hands one message to the handler (the update's loop and the tests).
    void HandlePacket(NetworkKit::Packet& packet);

private:
    friend class NetworkManagerTestAccess;
    void HandleMessage(uint8_t id, NetworkKit::Packet& packet);
    void HandleConnectionAccepted(NetworkKit::Packet& packet);
    void HandleNewIncomingConnection(NetworkKit::Packet& packet);
    void HandleDisconnection(uint8_t id, NetworkKit::Packet& packet);
    void HandleInitReply(NetworkKit::Packet& packet);
    void HandleRelayedMessage(NetworkKit::Packet& packet);
    void HandleProxyAnswer(NetworkKit::Packet& packet);
    void HandleNatResult(uint8_t id, NetworkKit::Packet& packet);
    void HandlePong(NetworkKit::Packet& packet);
    void PlayerJoins(const PeerAddress& address, NetworkKit::BitStream& data, bool relayed, NetworkKit::NetworkGUID guid);
    void PlayerLeaves(const PeerAddress& address);
    // True on a server; elsewhere logs that the message was ignored.
    bool ServerSideMessage(uint8_t id, const PeerAddress& sender) const;
    void SendInitReply(const PlayerRecord& player, const PeerAddress& to);
    void SendStates();
    void StartNextPing();
    void ResetAfterDisconnect();
    void RegisterInternalRPCs();
    // Whether the sender owns the view (the one found for the id, or when
    // none is, the player the id's batch went to).
    bool SentByViewOwner(const NetworkView* view, const NetworkViewID& viewID, const PeerAddress& sender) const;
    // Writes the view's message into the scratch stream; false (logged) for
    // an observed kind that cannot be synchronised.
    bool WriteViewState(NetworkView& view, bool initial, std::vector<uint8_t>& newState, bool& changed);
    bool SendToPlayer(const PlayerRecord& player, const NetworkKit::BitStream& stream, NetworkKit::SendReliability reliability);
    void FailToConnect(int32_t code);
    void RebuildPrefabToAsset();

    bool m_PeerValid = true;
    float m_Sendrate = 15.0f;
    float m_LastSendTime = -1.0f;
    int32_t m_PeerType = kDisconnected;
    int32_t m_PlayerID = -1;
    int32_t m_HighestPlayerID = 0;
    int32_t m_MinimumAllocatableViewIDs = 100;
    NetworkKit::Peer* m_Peer = nullptr;
    NetworkKit::Packet* m_Packet = nullptr;
    NetworkKit::BitStream m_Stream;
    PeerAddress m_ServerAddress;
    core::string m_ConnectPassword;
    NetworkKit::NetworkGUID m_NATTarget = 0;
    std::deque<RPCBufferEntry> m_RPCBuffer;
    std::vector<NetworkView*> m_SyncViews;
    std::vector<NetworkView*> m_NonSyncViews;
    std::vector<NetworkView*> m_AllViews;
    std::vector<PlayerRecord> m_Players;
    int32_t m_DebugLevel = 0;
    ViewIDAllocator m_Allocator;
    uint32_t m_SendToAll = 0;
    bool m_UseNAT = false;
    NetworkKit::NatPunchthroughClient m_NatClient;
    PeerAddress m_FacilitatorAddress;
    bool m_WaitingForPong = false;
    double m_PongWaitStart = 0.0;
    PeerAddress m_OldMasterServerAddress;
    PeerAddress m_OldFacilitatorAddress;
    DynamicBitset m_UsedScopes;
    ConnectionTester* m_Tester = nullptr;
    int32_t m_ConnectionTesterStatus = -1;
    PeerAddress m_ConnectionTesterAddress;
    int32_t m_MaxConnections = 0;
    Thread m_PingThread;
    std::deque<PingTime*> m_PingQueue;
    PeerAddress m_ProxyAddress;
    bool m_UseProxy = false;
    core::string m_ProxyPassword;
    uint16_t m_RelayPort = 0;
    dynamic_array<AssetToPrefabEntry> m_AssetToPrefab;
    std::map<int32_t, GUID> m_PrefabToAsset;
};

NetworkManager* GetNetworkManagerPtr();

// The manager and the master-server client join the registry.
void RegisterNetworkingClasses();
