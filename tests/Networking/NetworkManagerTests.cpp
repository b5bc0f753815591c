/*
 * Checks the network manager from both sides by joining it to a bare peer that speaks the protocol
 * byte by byte. As a server it hands out player ids and batches of view ids; as a client it takes
 * them from an init reply. Each exchange follows the same path: the bare peer sends, NetworkUpdate
 * handles everything waiting, and the test reads the bytes sent back, the log and the script
 * messages. Further tests feed it damaged or misplaced messages and cover quitting and the saved
 * prefab list.
 */
#include "tests/Networking/NetworkTestSupport.h"

#include "Runtime/Input/InputManager.h"

using NetworkKit::BitStream;
using NetworkKit::Peer;

namespace
{
// The init reply the manager sent, read back.
struct InitReply
{
    // Start values that no reply in these tests contains, so a field that was not read shows up.
    int32_t serverID = -9, playerID = -9;
    uint32_t batchSize = 0;
    std::vector<uint32_t> batches;
};

// Reads the fields in the order they are sent and returns false at the first one that is missing
// or when the identifier differs. After a failure, out may be partly filled.
bool ReadInitReply(const std::vector<uint8_t>& bytes, InitReply& out)
{
    BitStream in(bytes.data(), uint32_t(bytes.size()));
    uint8_t id = 0;
    int32_t one = 0;
    uint32_t count = 0;
    if (!in.Read(id) || id != kNetworkInitReply || !in.Read(one) || !in.Read(out.serverID) || !in.Read(out.playerID) ||
        !in.Read(out.batchSize) || !in.Read(count))
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t b = 0;
        if (!in.Read(b))
            return false;
        out.batches.push_back(b);
    }
    return true;
}
} // namespace

TEST_F(NetworkTest, AServerJoinsClientsAndHandsOutPlayerIdsAndViewIdBatches)
{
    StartServer(26000);
    Peer client;
    ConnectRaw(client, manager->GetPeer().GetAddress());
    manager->NetworkUpdate();
    EXPECT_EQ(1, Logged("New connection established ("));
    EXPECT_EQ(std::vector<uint8_t>{NetworkKit::kIdConnectionRequestAccepted}, TakeIds(client));

    // Two client inits from one address: two players with the next ids.
    for (int expected = 1; expected <= 2; ++expected)
    {
        // The identifier and a big-endian 1, which the manager logs as the protocol version.
        SendBytes(client, manager->GetPeer().GetAddress(), {kNetworkClientInit, 0, 0, 0, 1});
        manager->NetworkUpdate();
        InitReply reply;
        // The reply is read before the next init goes out, so each pass sees just one.
        ASSERT_TRUE(ReadInitReply(TakeBytes(client), reply));
        EXPECT_EQ(0, reply.serverID);
        EXPECT_EQ(expected, reply.playerID);
        EXPECT_EQ(50u, reply.batchSize);
        // (100 - 1) / 50 + 1 batches of the 100 view ids a client gets.
        EXPECT_EQ((std::vector<uint32_t>{uint32_t(expected * 2 - 2), uint32_t(expected * 2 - 1)}), reply.batches);
    }
    ASSERT_EQ(2u, manager->GetPlayers().size());
    EXPECT_EQ(2, manager->GetPlayers()[1].playerID);
    EXPECT_EQ(1, Logged("Sent initalization to player 1"));
    // Both inits log this line, so the check asks only that it appeared at all.
    EXPECT_EQ(1, Logged("Network protocol version 1 connected") > 0 ? 1 : 0);
    EXPECT_EQ((std::vector<std::string>{"OnPlayerConnected 1", "OnPlayerConnected 2"}), NetworkMessages());
    // An id belongs to batch id / 50. So 99 is in batch 1 of player 1, 149 in batch 2 of player 2,
    // and 200 in batch 4, which nobody was given.
    EXPECT_EQ(1, manager->GetViewIDAllocator().FindOwner(NetworkViewID::Allocated(99)));
    EXPECT_EQ(2, manager->GetViewIDAllocator().FindOwner(NetworkViewID::Allocated(149)));
    EXPECT_EQ(-1, manager->GetViewIDAllocator().FindOwner(NetworkViewID::Allocated(200)));

    // The client leaves: the first record with its address goes.
    NetworkMessages().clear();
    client.CloseConnection(manager->GetPeer().GetAddress(), true);
    manager->NetworkUpdate();
    EXPECT_EQ(1, Logged("A client has disconnected from this server. Player ID 1"));
    EXPECT_EQ(std::vector<std::string>{"OnPlayerDisconnected 1"}, NetworkMessages());
    // Both players share one address, but a single disconnection removes a single record, so
    // player 2 stays.
    ASSERT_EQ(1u, manager->GetPlayers().size());
    EXPECT_EQ(2, manager->GetPlayers()[0].playerID);
}

TEST_F(NetworkTest, AClientConnectsJoinsAndLearnsWhenTheServerLeaves)
{
    Peer server;
    ASSERT_EQ(NetworkKit::kStarted, server.Startup(4, 0, 26100, 0));
    server.SetIncomingLimit(4);
    // The manager's peer has to be running before Connect can use it.
    ASSERT_EQ(NetworkKit::kStarted, manager->GetPeer().Startup(1, 0, 0, 0));
    EXPECT_EQ(0, manager->Connect("127.0.0.1", 26100, ""));
    EXPECT_EQ(1, Logged("Running as client. No player ID set yet."));
    // One update reads the acceptance and answers it with the client init that the server finds
    // below.
    manager->NetworkUpdate();
    EXPECT_EQ(server.GetAddress(), manager->GetServerAddress());
    EXPECT_EQ((std::vector<uint8_t>{NetworkKit::kIdNewIncomingConnection, kNetworkClientInit}), TakeIds(server));

    BitStream reply;
    reply.Write(uint8_t(kNetworkInitReply));
    // After the identifier come a 1, the server's id 0 and the new player id 5.
    for (int32_t v : {1, 0, 5})
        reply.Write(v);
    // Batch size 50, then a count of 2 and the batches 3 and 4, which cover the view ids 150 to
    // 249.
    for (uint32_t v : {50u, 2u, 3u, 4u})
        reply.Write(v);
    SendStream(server, manager->GetPeer().GetAddress(), reply);
    manager->NetworkUpdate();
    EXPECT_EQ(kClient, manager->GetPeerType());
    EXPECT_EQ(5, manager->GetPlayerID());
    // 150 / 50 is batch 3, one of those just given to player 5. Id 10 lies in batch 0, which the
    // reply did not list, so on a client it counts as the server's; a server answers -1 for such
    // ids.
    EXPECT_EQ(5, manager->GetViewIDAllocator().FindOwner(NetworkViewID::Allocated(150)));
    EXPECT_EQ(0, manager->GetViewIDAllocator().FindOwner(NetworkViewID::Allocated(10)));
    EXPECT_EQ(0, manager->GetViewIDAllocator().FindOwner(NetworkViewID::Scene(1, 3)));
    EXPECT_EQ(1, Logged("Set player ID to 5\n"));

    server.CloseConnection(manager->GetPeer().GetAddress(), true);
    manager->NetworkUpdate();
    EXPECT_EQ(1, Logged("The server has disconnected from the client. Most likely the server has shut down."));
    EXPECT_EQ((std::vector<std::string>{"OnConnectedToServer", "OnDisconnectedFromServer 19"}), NetworkMessages());
    EXPECT_EQ(kDisconnected, manager->GetPeerType());
    EXPECT_TRUE(manager->GetPlayers().empty());
}

TEST_F(NetworkTest, ConnectionFailuresAndOddMessages)
{
    ASSERT_EQ(NetworkKit::kStarted, manager->GetPeer().Startup(1, 0, 0, 0));
    // A host that cannot be resolved fails in the call itself, with no script message. The next
    // attempt returns 0 and fails only when its packet is read.
    EXPECT_EQ(-3, manager->Connect("nowhere.invalid", 1, ""));
    EXPECT_EQ(1, Logged("Failed to connect. This is caused by an incorrect parameters"));
    EXPECT_EQ(0, manager->Connect("127.0.0.1", 26999, ""));
    manager->NetworkUpdate();
    EXPECT_EQ(1, Logged("The connection request to 127.0.0.1:26999 failed."));

    const NetworkKit::PeerAddress someone = NetworkKit::MakePeerAddress("10.1.2.3", 4000);
    Peer& peer = manager->GetPeer();
    // A time stamp with fewer than ten bytes: dispatched as 27 and unhandled.
    const uint8_t shortStamp[4] = {NetworkKit::kIdTimestamp, 1, 2, 3};
    peer.DeliverForTests(shortStamp, 4, someone);
    // An init reply whose batch count the message cannot hold.
    const uint8_t greedy[] = {kNetworkInitReply, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 50, 0x7F, 0xFF, 0xFF, 0xFF};
    peer.DeliverForTests(greedy, sizeof(greedy), someone);
    const uint8_t banned = NetworkKit::kIdConnectionBanned, natLost[9] = {NetworkKit::kIdNatTargetConnectionLost, 0, 0, 0, 0, 0, 0, 0, 42};
    peer.DeliverForTests(&banned, 1, someone);
    peer.DeliverForTests(natLost, 9, someone);
    // Handles all four messages in one go, so a bad one must not stop those behind it.
    manager->NetworkUpdate();
    EXPECT_EQ(1, Logged("Unhandled message 27 from 10.1.2.3:4000"));
    EXPECT_EQ(1, Logged("Received a malformed initialization message from 10.1.2.3:4000"));
    // The player id 5 was readable, yet it is not taken: a malformed reply is dropped as a whole.
    EXPECT_EQ(-1, manager->GetPlayerID());
    EXPECT_EQ(1, Logged("We are banned from the system we attempted to connect to."));
    EXPECT_EQ(1, Logged("Connection to target 42 lost\n"));
    // The short time stamp and the malformed reply raise no script message; the first entry comes
    // from the failed connection above.
    EXPECT_EQ((std::vector<std::string>{"OnFailedToConnect 15", "OnFailedToConnect 22", "OnFailedToConnect 71"}), NetworkMessages());

    // A server that hears a disconnection notice from no player of its own.
    manager->SetPeerTypeForTests(kServer);
    const uint8_t notice = NetworkKit::kIdDisconnectionNotification;
    peer.DeliverForTests(&notice, 1, someone);
    manager->NetworkUpdate();
    EXPECT_EQ(1, Logged("A client which was not in the connected player list disconnected. ???"));
}

TEST_F(NetworkTest, QuitDisconnectsOnlyWhenTheApplicationReallyQuits)
{
    StartServer(26200);
    manager->NetworkOnApplicationQuit();
    EXPECT_TRUE(manager->GetPeer().IsActive()) << "no quit flag: nothing happens";
    // The quit flag lives in the input manager, which has to be registered before it can be set
    // and found.
    InputManager* input = static_cast<InputManager*>(Object::Produce(TypeOf<InputManager>(), TypeOf<InputManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    SetGameManager(kInputManager, input);
    input->SetQuitRequested(true);
    manager->NetworkOnApplicationQuit();
    master->NetworkOnApplicationQuit();
    EXPECT_FALSE(manager->GetPeer().IsActive());
    EXPECT_EQ(kDisconnected, manager->GetPeerType());
    // Just one message: the call without the flag raised none.
    EXPECT_EQ((std::vector<std::string>{"OnDisconnectedFromServer 19"}), NetworkMessages());
    // This test sets no facilitator address, so the port is the one the manager already holds.
    EXPECT_EQ(50005, manager->GetFacilitatorAddress().port);
}

TEST_F(NetworkTest, TheSettingsRoundTripAndRebuildThePrefabTable)
{
    // Puts the settings at the defaults checked next.
    manager->Reset();
    EXPECT_EQ(15.0f, manager->GetSendRate());
    EXPECT_EQ(0, manager->GetDebugLevel());
    EXPECT_TRUE(manager->VirtualSlot12());
    GameObject* prefab = NewGameObject("Prefab");
    AssetToPrefabEntry entry;
    entry.first = GUID(1, 2, 3, 4);
    entry.second = PPtr<GameObject>(prefab);
    manager->GetAssetToPrefab().push_back(entry);
    // Only the list from asset to prefab was filled. Loading builds the opposite map from it,
    // keyed by the prefab's instance id.
    manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
    ASSERT_EQ(1u, manager->GetPrefabToAsset().size());
    EXPECT_EQ(GUID(1, 2, 3, 4), manager->GetPrefabToAsset().at(prefab->GetInstanceID()));
}

TEST_F(NetworkTest, AClientTakesNoJoinsNorBufferCommands)
{
    Peer server;
    ASSERT_EQ(NetworkKit::kStarted, server.Startup(4, 0, 26110, 0));
    server.SetIncomingLimit(4);
    ASSERT_EQ(NetworkKit::kStarted, manager->GetPeer().Startup(1, 0, 0, 0));
    ASSERT_EQ(0, manager->Connect("127.0.0.1", 26110, ""));
    manager->NetworkUpdate();
    // Clears the connection and init messages, so that the later check for an empty queue sees
    // only new ones.
    TakeIds(server);
    BitStream reply;
    reply.Write(uint8_t(kNetworkInitReply));
    for (int32_t v : {1, 0, 5})
        reply.Write(v);
    // A count of zero batches is a valid reply and still completes the join.
    for (uint32_t v : {50u, 0u})
        reply.Write(v);
    const PeerAddress client = manager->GetPeer().GetAddress();
    SendStream(server, client, reply);
    manager->NetworkUpdate();
    ASSERT_EQ(kClient, manager->GetPeerType());

    BitStream join;
    join.Write(uint8_t(kNetworkClientInit));
    join.Write(int32_t(1));
    BitStream remove;
    remove.Write(uint8_t(kNetworkRemoveRPCs));
    // The fields are written in full, so the message is refused for the receiver's role and not
    // for its length.
    remove.Write(int32_t(-1));
    WriteCompactViewID(remove, NetworkViewID());
    remove.Write(uint32_t(0xFFFFFFFFu));
    // Both come from the server this client is joined to; even so, they are requests that only a
    // server handles.
    SendStream(server, client, join);
    SendStream(server, client, remove);
    manager->NetworkUpdate();
    // The list already holds the server after joining, so 1 means that the join added nobody.
    EXPECT_EQ(1u, manager->GetPlayers().size()) << "only the server";
    EXPECT_TRUE(TakeIds(server).empty()) << "no init reply and no remove command went out";
    EXPECT_EQ(1, Logged("Ignored message 131 from "));
    EXPECT_EQ(1, Logged("Ignored message 130 from "));
}
