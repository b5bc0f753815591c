/*
 * Registers a running game as a row in the master server's table and fetches the list of hosts.
 * Registrations and row updates travel over the network manager's peer, queries over m_Peer, and
 * HandlePacket takes the messages of both. A request that finds no connection starts one and sets
 * a pending flag; once the connection is accepted, HandlePacket clears the flag and runs the
 * request again from the stored texts. NetworkUpdate drives the periodic row updates and reads
 * m_Peer. Both kinds of request share m_MasterServerAddress and m_GameType.
 */
#include "Runtime/Networking/MasterServerInterface.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <cstring>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

using NetworkKit::NamedCell;
using NetworkKit::Packet;
using NetworkKit::TableCell;

TypeRecord MasterServerInterface::s_TypeRecord;

void SendNetworkScriptMessage(MessageIdentifier& message, int32_t value);

namespace
{
// The directory's host name when its address is not set.
const char kDefaultMasterServerHost[] = "masterserver.velmo.net";
const std::vector<std::string>* s_TestAddresses = nullptr;

// An ipv4 of 0 marks the address as not resolved yet; ResolveAddress looks for it and then asks
// for the host name's address.
PeerAddress DefaultMasterServerAddress()
{
    PeerAddress a;
    a.ipv4 = 0;
    a.port = kDefaultMasterServerPort;
    a.slot = 0;
    return a;
}

// The order is a fixed layout: RebuildCells fills these cells by index, and HandleHostList expects
// the same fields four places later in a reply, for example the port at 6 here and at 10 there.
// Moving a cell means changing both.
std::vector<NamedCell> EmptyCells()
{
    return {{"NAT", TableCell::Number(0)},
            {"Game name", TableCell::Text("")},
            {"Connected players", TableCell::Number(0)},
            {"Player limit", TableCell::Number(0)},
            {"Password protected", TableCell::Number(0)},
            {"IP address", TableCell::Binary({})},
            {"Port", TableCell::Number(0)},
            {"Comment", TableCell::Text("")}};
}

bool SameCell(const TableCell& a, const TableCell& b)
{
    return a.isEmpty == b.isEmpty && a.type == b.type && a.number == b.number && a.text == b.text && a.binary == b.binary;
}

bool HasText(const TableCell& c) { return !c.isEmpty && c.type == TableCell::kString; }
} // namespace

std::vector<std::string> GetInternalAddresses()
{
    if (s_TestAddresses)
        return *s_TestAddresses;
    std::vector<std::string> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return out;
    for (ifaddrs* a = list; a && out.size() < kMaxInternalAddresses; a = a->ifa_next)
    {
        // An interface may have no address at all, so the null test has to come before the family
        // is read.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP))
            continue;
        char text[INET_ADDRSTRLEN] = "";
        if (!inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof(text)))
        {
            ConsolePrint("%s: inet_ntop failed!\n", a->ifa_name);
            continue;
        }
        if (strcmp(text, "127.0.0.1") != 0)
            out.push_back(text);
    }
    freeifaddrs(list);
    return out;
}

// The vector is not copied: it must outlive its use here, and passing null brings back the real
// interfaces.
void SetInternalAddressesForTests(const std::vector<std::string>* addresses)
{
    s_TestAddresses = addresses;
}

MasterServerInterface::MasterServerInterface(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_MasterServerAddress(DefaultMasterServerAddress()),
      m_MasterServerHost(kDefaultMasterServerHost), m_Cells(EmptyCells())
{
    m_Peer = new NetworkKit::Peer();
    m_LastQueryTime = GetNetworkWallClock();
    m_RegistrationClient = new NetworkKit::TableClient();
}

MasterServerInterface::~MasterServerInterface()
{
    delete m_RegistrationClient;
    delete m_Peer;
}

template<class TransferFunction>
void MasterServerInterface::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(MasterServerInterface);

void MasterServerInterface::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<MasterServerInterface>("MasterServerInterface", "", 155, kTypeIsSealed));
}

MasterServerInterface* GetMasterServerInterfacePtr()
{
    return dynamic_pptr_cast<MasterServerInterface>(GetGameManager(kMasterServerInterface));
}

// m_Peer is set to null so that the destructor does not delete it a second time and NetworkUpdate,
// ShutdownOwnPeer and the quit handler can tell that it is gone.
void MasterServerInterface::CleanupBeforeDestroy()
{
    delete m_Peer;
    m_Peer = nullptr;
    Super::CleanupBeforeDestroy();
}

void MasterServerInterface::Event(int32_t value)
{
    SendNetworkScriptMessage(kMasterServerEvent, value);
}

bool MasterServerInterface::ResolveAddress()
{
    if (m_MasterServerAddress.ipv4 != 0)
        return true;
    const std::string ip = NetworkKit::GetHostByName(m_MasterServerHost.c_str());
    if (ip.empty() || !m_MasterServerAddress.SetIPv4(ip.c_str()))
    {
        NetworkError("Cannot resolve master server address, you must be connected to the internet before using it or set the address to "
                     "something accessible to you.");
        return false;
    }
    return true;
}

bool MasterServerInterface::RegistrationConnectionReady()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return manager && manager->GetPeer().IsActive() && manager->GetPeer().IsConnected(m_MasterServerAddress);
}

// Builds the row from the present state of the network manager and tells whether it differs from
// the last one built. m_Cells is replaced just in that case; false means there is nothing new to
// send or there is no manager.
bool MasterServerInterface::RebuildCells()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (!manager)
        return false;
    const std::vector<std::string> addresses = GetInternalAddresses();
    if (addresses.empty())
        NetworkError("Could not retrieve internal IP address. Host registration failed.");
    std::vector<uint8_t> ipCell;
    for (size_t i = 0; i < addresses.size() && i < kMaxInternalAddresses; ++i)
    {
        uint8_t slot[16] = {};
        memcpy(slot, addresses[i].c_str(), addresses[i].size() < 15 ? addresses[i].size() : 15);
        ipCell.insert(ipCell.end(), slot, slot + 16);
    }
    // A host that is not dedicated counts as one more player and one more place: 3 players and a
    // limit of 8 are sent as 4 and 9, but as 3 and 8 from a dedicated server.
    const int self = m_DedicatedServer ? 0 : 1;
    std::vector<NamedCell> cells = EmptyCells();
    cells[0].cell = TableCell::Number(manager->GetUseNAT() ? 1 : 0);
    cells[1].cell = TableCell::Text(m_GameName.c_str());
    cells[2].cell = TableCell::Number(double(manager->GetPlayers().size()) + self);
    cells[3].cell = TableCell::Number(double(manager->GetMaxConnections()) + self);
    cells[4].cell = TableCell::Number(manager->GetPeer().GetIncomingPassword().empty() ? 0 : 1);
    cells[5].cell = TableCell::Binary(ipCell);
    cells[6].cell = TableCell::Number(manager->GetPeer().GetAddress().port);
    cells[7].cell = TableCell::Text(m_Comment.c_str());
    bool same = true;
    for (size_t i = 0; i < cells.size(); ++i)
        same = same && SameCell(cells[i].cell, m_Cells[i].cell);
    if (same)
        return false;
    m_Cells = cells;
    return true;
}

// An m_RowID of -1 means that the master server has given no identifier yet; the flag passed on is
// then false even if the caller asked for the identifier.
void MasterServerInterface::SendRow(bool withRowID)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (!manager)
        return;
    m_RegistrationClient->UpdateRow(m_RequestHeader, m_GameType.c_str(), "", 1, withRowID && m_RowID != -1, uint32_t(m_RowID),
                                    m_Cells, m_MasterServerAddress, false);
}

// Sends the row at once if connected; otherwise HandlePacket calls again when the connection is
// accepted. Calls during a pending attempt or less than 2 seconds after the last row return
// without an event: with a row sent at 100.0, a call at 101.5 does nothing.
void MasterServerInterface::RegisterHost(const char* gameType, const char* gameName, const char* comment)
{
    const double now = GetNetworkWallClock();
    if (m_PendingRegistration || now - m_LastHostUpdate < 2.0)
        return;
    NetworkManager* manager = GetNetworkManagerPtr();
    if (!gameType || !*gameType)
    {
        NetworkError("Empty game type given during host registration, aborting");
        Event(kMasterServerEmptyGameType);
        return;
    }
    if (!gameName || !*gameName)
    {
        NetworkError("Empty game name given during host registration, aborting");
        Event(kMasterServerEmptyGameName);
        return;
    }
    if (!manager || !manager->GetPeer().IsActive())
    {
        NetworkError("It's not possible to register a host until it is running.");
        Event(kMasterServerNotRunning);
        return;
    }
    // Stored before connecting, because the repeated call takes its arguments from these members.
    m_GameType = gameType;
    m_GameName = gameName;
    m_Comment = comment ? comment : "";
    manager->GetPeer().AttachPlugin(m_RegistrationClient);
    if (!ConnectForRegistration(*manager))
        return;
    // The result is ignored: a registration sends its row even if no cell has changed. The time
    // below is noted when a row goes out, not when connecting starts, so the attempt itself does
    // not count towards the 2 seconds.
    RebuildCells();
    m_LastHostUpdate = now;
    SendRow(false);
    NetworkFull(FormatString("Sent host registration to master server, registering a %sNAT assisted game as\n \"%s\", %d, %d, %s, \"%s\"",
                             manager->GetUseNAT() ? "" : "non-", m_GameName.c_str(), int(m_Cells[2].cell.number),
                             int(m_Cells[3].cell.number), m_Cells[4].cell.number != 0 ? "password protected" : "not password protected",
                             m_Comment.c_str())
                    .c_str());
    m_Registered = true;
}

// True when the network manager's peer is connected to the master server.
// Otherwise it starts connecting, and the registration runs again with the
// stored texts once the connection is accepted.
bool MasterServerInterface::ConnectForRegistration(NetworkManager& manager)
{
    ResolveAddress();
    if (RegistrationConnectionReady())
        return true;
    if (m_PendingRegistration)
        return false;
    const std::string ip = m_MasterServerAddress.ToString(false);
    if (manager.GetPeer().Connect(ip.c_str(), m_MasterServerAddress.port, nullptr, 0) != NetworkKit::kConnecting)
    {
        NetworkError("Internal error while attempting to connect to master server\n");
        SendNetworkScriptMessage(kFailedToConnectToMasterServer, -5);
        return false;
    }
    NetworkInfo(FormatString("Attempting to connect to master server at %s:%d", ip.c_str(), int(m_MasterServerAddress.port)).c_str());
    m_PendingRegistration = true;
    return false;
}

// Sends the row again if it has changed. The order of the tests matters: RebuildCells stores the
// new cells, so running it without a connection would mark a change as known though no row went
// out. When nothing has changed, m_LastHostUpdate stays as it was, and NetworkUpdate checks again
// on its next call instead of waiting a whole period.
void MasterServerInterface::SendHostUpdate()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (!manager || !ConnectForRegistration(*manager) || !RebuildCells())
        return;
    m_LastHostUpdate = GetNetworkWallClock();
    SendRow(true);
    if (m_RowID == -1)
        NetworkInfo("Sent new host update to master server");
    else
        NetworkInfo(FormatString("Sent host update to master server with identifier %d", m_RowID).c_str());
    m_Registered = true;
}

// Sends the query at once over a connected m_Peer; otherwise it starts connecting, and
// HandlePacket repeats the call with the stored type. While m_PendingQuery is set, further calls
// are dropped together with their game type. The hosts arrive later, through HandleHostList.
void MasterServerInterface::QueryHostList(const char* gameType)
{
    // Refreshed even by a call that ends early, which puts off the idle shutdown in NetworkUpdate.
    m_LastQueryTime = GetNetworkWallClock();
    if (m_PendingQuery)
        return;
    if (!gameType || !*gameType)
    {
        NetworkError("Empty game type given in QueryHostList(), aborting query.");
        return;
    }
    m_GameType = gameType;
    ResolveAddress();
    if (m_Peer->IsActive() && m_Peer->IsConnected(m_MasterServerAddress))
    {
        m_QueryClient.QueryTable(m_RequestHeader, m_GameType.c_str(), "", {}, {}, m_MasterServerAddress, false);
        return;
    }
    if (!m_Peer->IsActive() && m_Peer->Startup(1, 30, 0, -99999) != NetworkKit::kStarted)
    {
        SendNetworkScriptMessage(kFailedToConnectToMasterServer, -2);
        return;
    }
    m_Peer->AttachPlugin(&m_QueryClient);
    const std::string ip = m_MasterServerAddress.ToString(false);
    if (m_Peer->Connect(ip.c_str(), m_MasterServerAddress.port, nullptr, 0) != NetworkKit::kConnecting)
    {
        if (m_Peer->GetConnectionCount() >= m_Peer->GetConnectionLimit())
            NetworkError("Internal error while connecting to master server. Too many connected peers.");
        else
        {
            NetworkError("Internal error while attempting to connect to master server.");
            SendNetworkScriptMessage(kFailedToConnectToMasterServer, -3);
        }
        return;
    }
    m_PendingQuery = true;
}

// The removal is requested before the members are cleared, because it names the row by m_GameType
// and m_RowID. Clearing m_Registered stops the periodic updates and lets an idle m_Peer be shut
// down.
void MasterServerInterface::UnregisterHost()
{
    if (NetworkManager* manager = GetNetworkManagerPtr())
    {
        if (manager->GetPeer().IsConnected(m_MasterServerAddress))
            m_RegistrationClient->RemoveRow(m_GameType.c_str(), "", uint32_t(m_RowID), m_MasterServerAddress, false);
        if (manager->GetPeerType() == kServer)
            manager->GetPeer().DetachPlugin(m_RegistrationClient);
    }
    m_RowID = -1;
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_Registered = false;
}

void MasterServerInterface::ShutdownOwnPeer(unsigned blockMs)
{
    if (!m_Peer)
        return;
    m_Peer->Shutdown(blockMs);
    m_Peer->DetachPlugin(&m_QueryClient);
}

// Row updates go over the network manager's peer, so they are handled before the test that m_Peer
// is active.
void MasterServerInterface::NetworkUpdate()
{
    if (!m_Peer)
        return;
    const double now = GetNetworkWallClock();
    // With a rate of 10 and the last row sent at 100.0, the update is due just after 110.0. A game
    // name of fewer than 2 bytes gets no periodic update.
    if (m_UpdateRate > 0 && m_Registered && now - m_LastHostUpdate > m_UpdateRate && m_GameName.size() >= 2 && !m_PendingRegistration)
        SendHostUpdate();
    if (!m_Peer->IsActive())
        return;
    // Nor while a query is still connecting: the shut-down peer would never
    // report the attempt's end, and the pending query would refuse every
    // query after it.
    if (!m_Registered && !m_PendingRegistration && !m_PendingQuery && now - m_LastQueryTime > 20.0)
        m_Peer->Shutdown(50);
    // Tested again for each packet, since handling one can shut the peer down, as a redirect does.
    while (m_Peer->IsActive())
    {
        Packet* packet = m_Peer->Receive();
        if (!packet)
            break;
        HandlePacket(*packet, true);
        m_Peer->HandBack(packet);
    }
}

// Closes m_Peer without deleting it and resets the host list, texts and flags. The address loses
// its ipv4, so the next request looks the host name up again.
void MasterServerInterface::NetworkOnApplicationQuit()
{
    if (m_Peer)
        m_Peer->Shutdown(100);
    m_HostList.clear();
    m_MasterServerAddress = DefaultMasterServerAddress();
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_PendingRegistration = m_PendingQuery = false;
    m_RowID = -1;
    m_Registered = false;
    m_UpdateRate = 10;
    m_DedicatedServer = false;
}

// Replaces the host list with the rows of a query reply. The old list is dropped even if the table
// cannot be read, and the event is sent in either case, so a listener may find an empty list.
void MasterServerInterface::HandleHostList(Packet& packet)
{
    NetworkInfo("Incoming host list query response from master server.");
    NetworkKit::BitStream in(packet.data, packet.length);
    in.SkipBits(8);
    NetworkKit::Table table;
    const bool read = table.Deserialize(in);
    m_HostList.clear();
    for (size_t r = 0; read && r < table.rows.size(); ++r)
    {
        const std::vector<TableCell>& cells = table.rows[r].cells;
        // The size test comes first because the guid sits at index 12. A row without a name, guid,
        // addresses or port is skipped and the other rows are still read; a missing comment is
        // accepted below.
        if (cells.size() < 13 || !HasText(cells[5]) || !HasText(cells[12]) || cells[9].isEmpty ||
            cells[9].type != TableCell::kBinary || cells[9].binary.empty() || cells[10].isEmpty || cells[10].number == 0)
        {
            NetworkError("Received malformed data in the host list from the master server\n");
            continue;
        }
        HostData host;
        host.useNat = int32_t(cells[4].number);
        host.gameType = m_GameType;
        host.gameName = cells[5].text.c_str();
        host.connectedPlayers = int32_t(cells[6].number);
        host.playerLimit = int32_t(cells[7].number);
        host.passwordProtected = cells[8].number != 0;
        host.port = int32_t(cells[10].number);
        host.comment = HasText(cells[11]) ? cells[11].text.c_str() : "";
        host.guid = cells[12].text.c_str();
        const std::vector<uint8_t>& ips = cells[9].binary;
        // The cell must consist of whole 16-byte slots: 32 bytes hold up to two addresses, 40 are
        // refused. The host is listed even then, with an empty address list.
        if (ips.size() % 16 != 0)
            NetworkError(FormatString("Malformed data inside IP information packet. Size was %f", double(ips.size())).c_str());
        else
            for (size_t at = 0; at < ips.size(); at += 16)
            {
                const char* slot = reinterpret_cast<const char*>(&ips[at]);
                const size_t length = strnlen(slot, 16);
                if (length == 0)
                    break;
                host.ip.push_back(core::string(slot, length));
            }
        m_HostList.push_back(host);
    }
    Event(kMasterServerHostListReceived);
}

// Moves to the master server and facilitator named in the message; both addresses must be read
// before anything changes. A server then registers at the new place, while other peers close
// m_Peer and repeat the query.
void MasterServerInterface::HandleRedirect(Packet& packet)
{
    NetworkKit::BitStream in(packet.data, packet.length);
    in.SkipBits(8);
    PeerAddress master, facilitator;
    if (!ReadPeerAddress(in, master) || !ReadPeerAddress(in, facilitator))
    {
        NetworkError(FormatString("Unknown message from master server (%s) %d", AddressText(packet.sender).c_str(), 201).c_str());
        return;
    }
    NetworkManager* manager = GetNetworkManagerPtr();
    if (!manager)
        return;
    NetworkKit::Peer& peer = manager->GetPeer();
    const PeerAddress oldFacilitator = manager->GetFacilitatorAddress();
    // Asked before the connection is closed, since the answer decides whether to connect to the
    // new facilitator.
    const bool wasConnected = peer.IsConnected(oldFacilitator);
    peer.CloseConnection(oldFacilitator, true);
    manager->SetOldFacilitatorAddress(oldFacilitator);
    manager->SetFacilitatorAddress(facilitator);
    if (wasConnected)
    {
        const std::string ip = facilitator.ToString(false);
        if (peer.Connect(ip.c_str(), facilitator.port, nullptr, 0) != NetworkKit::kConnecting)
            NetworkError("Internal problem connecting to new facilitator address");
    }
    const PeerAddress oldMaster = m_MasterServerAddress;
    manager->SetOldMasterServerAddress(oldMaster);
    m_MasterServerAddress = master;
    // A pending attempt belongs to the old address; left set, the flag would make
    // ConnectForRegistration refuse to connect to the new one.
    m_PendingRegistration = false;
    if (manager->GetPeerType() == kServer)
    {
        peer.CloseConnection(oldMaster, true);
        NetworkInfo(FormatString("Redirecting master server host updates to %s", AddressText(master).c_str()).c_str());
        NetworkInfo(FormatString("Changing facilitator location to %s", AddressText(facilitator).c_str()).c_str());
        SendHostUpdate();
        return;
    }
    NetworkInfo(FormatString("Redirecting master server host list queries to %s", AddressText(master).c_str()).c_str());
    NetworkInfo(FormatString("Changing facilitator location to %s", AddressText(facilitator).c_str()).c_str());
    m_Peer->Shutdown(200);
    m_Peer->DetachPlugin(&m_QueryClient);
    // A copy, because QueryHostList assigns its argument to m_GameType, and the pointer would
    // otherwise lead into that same string.
    const core::string type = m_GameType;
    QueryHostList(type.c_str());
}

// Handles one message from either peer; ownPeer tells whose it is, which matters when a connection
// attempt fails. The first byte is the message id, and an empty packet counts as id 0.
void MasterServerInterface::HandlePacket(Packet& packet, bool ownPeer)
{
    const uint8_t id = packet.length ? packet.data[0] : 0;
    const core::string from = AddressText(packet.sender);
    switch (id)
    {
        case NetworkKit::kIdConnectionRequestAccepted:
            NetworkInfo(FormatString("Connected to master server at %s", from.c_str()).c_str());
            if (m_PendingRegistration)
            {
                // Cleared before the call, since RegisterHost returns at once while the flag is
                // set. The texts are copied because RegisterHost assigns its arguments to these
                // same members.
                m_PendingRegistration = false;
                const core::string type = m_GameType, name = m_GameName, comment = m_Comment;
                RegisterHost(type.c_str(), name.c_str(), comment.c_str());
            }
            if (m_PendingQuery)
            {
                m_PendingQuery = false;
                const core::string type = m_GameType;
                QueryHostList(type.c_str());
            }
            break;
        case NetworkKit::kIdConnectionAttemptFailed:
            NetworkError(FormatString("Failed to connect to master server at %s", from.c_str()).c_str());
            SendNetworkScriptMessage(kFailedToConnectToMasterServer, 15);
            // The attempt that failed is the one of the peer that made it:
            // queries go over the own peer, registrations over the network
            // manager's. Left pending, either would be refused from then on.
            if (ownPeer)
                m_PendingQuery = false;
            else
                m_PendingRegistration = false;
            break;
        case NetworkKit::kIdAlreadyConnected:
            NetworkError("Already connected to the master server, the server probably hasn't cleaned up because of an abrupt disconnection.");
            SendNetworkScriptMessage(kFailedToConnectToMasterServer, 16);
            m_PendingQuery = false;
            break;
        case NetworkKit::kIdDisconnectionNotification:
            NetworkInfo("Disconnected from master server");
            SendNetworkScriptMessage(kDisconnectedFromMasterServer, 19);
            m_PendingQuery = false;
            break;
        case NetworkKit::kIdConnectionLost:
        {
            NetworkManager* manager = GetNetworkManagerPtr();
            if (manager && manager->GetPeerType() == kServer)
            {
                NetworkInfo("Lost connection to master server, reconnecting and resending host info");
                // A server registers again by itself: with the flag cleared, SendHostUpdate can
                // open a new connection, and the row follows once that is accepted. Other peers
                // just report the loss.
                m_PendingRegistration = false;
                SendHostUpdate();
            }
            else
            {
                NetworkError("Connection with master server lost");
                SendNetworkScriptMessage(kDisconnectedFromMasterServer, 20);
                m_PendingQuery = false;
            }
            break;
        }
        case NetworkKit::kIdConnectionBanned:
            NetworkError("Temporarily banned from the master server");
            SendNetworkScriptMessage(kFailedToConnectToMasterServer, 22);
            break;
        case NetworkKit::kIdDatabaseQueryReply: HandleHostList(packet); break;
        case NetworkKit::kIdDatabaseUnknownTable: NetworkError("Unkown game type"); break;
        case NetworkKit::kIdDatabaseIncorrectPassword: NetworkError("Incorrect master server password"); break;
        case kMasterServerRowId:
        {
            NetworkKit::BitStream in(packet.data, packet.length);
            in.SkipBits(8);
            uint32_t rowID = 0;
            if (!in.Read(rowID))
            {
                NetworkError(FormatString("Unknown message from master server (%s) %d", from.c_str(), int(id)).c_str());
                break;
            }
            NetworkInfo(FormatString("Received identifier %u from master server", rowID).c_str());
            Event(kMasterServerRegistrationSucceeded);
            // From now on the updates carry this identifier, and UnregisterHost names the row by
            // it.
            m_RowID = int32_t(rowID);
            break;
        }
        case kMasterServerRedirect: HandleRedirect(packet); break;
        case kMasterServerMessage:
        {
            NetworkKit::BitStream in(packet.data, packet.length);
            in.SkipBits(8);
            int32_t length = 0;
            if (!in.Read(length) || length < 1)
                break;
            // The text cannot be longer than the bytes the message has left.
            const uint32_t left = in.GetUnreadBitCount() / 8;
            // The cast needs the test above, which has ruled out negative lengths. With 500
            // announced and 12 bytes left, 12 are read.
            const uint32_t n = uint32_t(length) < left ? uint32_t(length) : left;
            std::string text(n, '\0');
            in.ReadBytes(&text[0], n);
            NetworkLog(FormatString("Message from master server: %s", text.c_str()).c_str());
            break;
        }
        default:
            NetworkError(FormatString("Unknown message from master server (%s) %d", from.c_str(), int(id)).c_str());
            break;
    }
}
