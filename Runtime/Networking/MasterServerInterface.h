#pragma once
// The client of the master server, a directory of running games kept as
// rows of a table per game type: a server registers its game and keeps its
// row fresh (over the network manager's peer, so the master server sees the
// game's own address), a client asks for the list of one game type (over
// its own peer, started on demand and shut down when idle). Nothing in this
// build registers or queries; the manager comes up from the global managers
// and runs its empty update.

#include <string>
#include <vector>

#include "Platform/NetworkKit/NetworkKitPeer.h"
#include "Platform/NetworkKit/NetworkKitServices.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Networking/NetworkTypes.h"

class NetworkManager;

struct HostData
{
    int32_t useNat = 0;
    core::string gameType;
    core::string gameName;
    int32_t connectedPlayers = 0;
    int32_t playerLimit = 0;
    std::vector<core::string> ip;
    int32_t port = 0;
    bool passwordProtected = false;
    core::string comment;
    core::string guid;
};

enum MasterServerEvent : int32_t
{
    kMasterServerEmptyGameType = 0,
    kMasterServerEmptyGameName = 1,
    kMasterServerNotRunning = 2,
    kMasterServerRegistrationSucceeded = 3,
    kMasterServerHostListReceived = 4
};

enum { kDefaultMasterServerPort = 23466, kMaxInternalAddresses = 10 };

class MasterServerInterface : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(MasterServerInterface, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    MasterServerInterface(MemLabelId label, ObjectCreationMode mode);
    ~MasterServerInterface() override;

    void CleanupBeforeDestroy() override;
    void NetworkUpdate() override;
    void NetworkOnApplicationQuit() override;

    void RegisterHost(const char* gameType, const char* gameName, const char* comment);
    void UnregisterHost();
    void QueryHostList(const char* gameType);
    void SendHostUpdate();
    // ownPeer: the packet came over this client's own (query) peer rather
    // than the network manager's.
    void HandlePacket(NetworkKit::Packet& packet, bool ownPeer = false);
    // Shuts the own peer down and takes the query client off it.
    void ShutdownOwnPeer(unsigned blockMs);

    const PeerAddress& GetMasterServerAddress() const { return m_MasterServerAddress; }
    void SetMasterServerAddress(const PeerAddress& address) { m_MasterServerAddress = address; }
    void SetMasterServerHost(const char* host) { m_MasterServerHost = host ? host : ""; }
    const std::vector<HostData>& GetHostList() const { return m_HostList; }
    int32_t GetRowID() const { return m_RowID; }
    bool IsRegistered() const { return m_Registered; }
    bool IsRegistrationPending() const { return m_PendingRegistration; }
    bool IsQueryPending() const { return m_PendingQuery; }
    int32_t GetUpdateRate() const { return m_UpdateRate; }
    void SetUpdateRate(int32_t seconds) { m_UpdateRate = seconds; }
    void SetDedicatedServer(bool dedicated) { m_DedicatedServer = dedicated; }
    NetworkKit::Peer& GetOwnPeer() { return *m_Peer; }
    const std::vector<NetworkKit::NamedCell>& GetCells() const { return m_Cells; }

private:
    bool ResolveAddress();
    bool RegistrationConnectionReady();
    bool ConnectForRegistration(NetworkManager& manager);
    // Rebuilds the row; false when nothing changed.
    bool RebuildCells();
    void SendRow(bool withRowID);
    void HandleHostList(NetworkKit::Packet& packet);
    void HandleRedirect(NetworkKit::Packet& packet);
    void Event(int32_t value);

    NetworkKit::Peer* m_Peer = nullptr;
    NetworkKit::TableClient m_QueryClient;
    NetworkKit::TableClient* m_RegistrationClient = nullptr;
    bool m_PendingRegistration = false;
    bool m_PendingQuery = false;
    core::string m_GameType, m_GameName, m_Comment;
    std::vector<HostData> m_HostList;
    int32_t m_RowID = -1;
    bool m_Registered = false;
    double m_LastHostUpdate = 0.0;
    PeerAddress m_MasterServerAddress;
    std::string m_MasterServerHost;
    uint8_t m_RequestHeader[3] = {2, 0, 0};
    int32_t m_UpdateRate = 10;
    std::vector<NetworkKit::NamedCell> m_Cells;
    bool m_DedicatedServer = false;
    double m_LastQueryTime = 0.0;
};

MasterServerInterface* GetMasterServerInterfacePtr();

// The host's internal IPv4 addresses (interfaces that are up, 127.0.0.1
// left out, at most 10); tests may give a fixed list.
std::vector<std::string> GetInternalAddresses();
void SetInternalAddressesForTests(const std::vector<std::string>* addresses);
