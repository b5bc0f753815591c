#include "tests/Networking/NetworkTestSupport.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Support/TestObjects.h"

using NetworkKit::BitStream;
using NetworkKit::Peer;

namespace
{
// An instantiation record as a sender writes it.
BitStream InstantiationRecord(int32_t group, const GUID& prefab, uint8_t component, const std::vector<NetworkViewID>& ids)
{
    BitStream r;
    r.Write(group);
    for (uint32_t w : prefab.data)
        r.Write(int32_t(w));
    r.Write(component);
    for (float v : {1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f, 1.0f})
        r.Write(v);
    r.Write(int32_t(ids.size()));
    for (const NetworkViewID& id : ids)
        WriteCompactViewID(r, id);
    return r;
}

int CountObjectsNamed(const char* name)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindObjectsOfType(TypeOf<GameObject>(), objects);
    int n = 0;
    for (Object* o : objects)
        n += strcmp(o->GetName(), name) == 0 ? 1 : 0;
    return n;
}
} // namespace

TEST_F(NetworkTest, ViewIdBatchesAreRequestedOnlyByPlayers)
{
    StartServer(26300);
    Peer client;
    JoinRawClient(client);
    static int32_t s_Batch = -1;
    client.RegisterRPC("__RPCReceiveViewIDBatch", [](NetworkKit::RemoteCall* p) {
        BitStream in(p->data, (p->bitCount + 7) / 8, p->bitCount);
        in.Read(s_Batch);
    }, nullptr);
    ASSERT_TRUE(client.RPC("__RPCRequestViewIDBatch", nullptr, NetworkKit::kHighPriority, NetworkKit::kReliableOrdered, 0,
                           manager->GetPeer().GetAddress(), false, nullptr));
    manager->NetworkUpdate();
    NetworkKit::Packet* p = client.Receive();
    ASSERT_NE(nullptr, p);
    EXPECT_EQ("", client.HandleRPC(p->data, p->length, p->sender));
    client.HandBack(p);
    EXPECT_EQ(2, s_Batch); // batches 0 and 1 went with the join
    EXPECT_EQ(1, Logged("Sent batch 2 of size 50 to 1\n"));

    // A stranger's request.
    Peer stranger;
    ConnectRaw(stranger, manager->GetPeer().GetAddress());
    manager->NetworkUpdate();
    stranger.RPC("__RPCRequestViewIDBatch", nullptr, NetworkKit::kHighPriority, NetworkKit::kReliableOrdered, 0,
                 manager->GetPeer().GetAddress(), false, nullptr);
    manager->NetworkUpdate();
    EXPECT_EQ(1, Logged("Failed to send RPC batch to because he is not in the player list!"));
}

TEST_F(NetworkTest, BufferedCallsReachLateJoinersAndAreRemovedByPlayerViewAndGroup)
{
    StartServer(26400);
    BitStream data;
    data.Write(int32_t(5));
    const NetworkViewID a = NetworkViewID::Allocated(7), b = NetworkViewID::Scene(1, 2);
    const PeerAddress nobody = NetworkKit::MakePeerAddress("10.0.0.9", 1);
    manager->RelayRPC("Hello", kRPCAll | kRPCBuffered, a, 0, nullptr, nobody, data);
    manager->RelayRPC("Hello", kRPCOthers, a, 0, nullptr, nobody, data); // not buffered
    manager->BufferRPC("Two", b, 3, 1, data);
    manager->BufferRPC("Three", a, 3, 2, data);
    ASSERT_EQ(3u, manager->GetRPCBuffer().size());

    // Player 3's calls of group 1 only.
    manager->RemoveRPCs(3, NetworkViewID(), 1u << 1);
    EXPECT_EQ(2u, manager->GetRPCBuffer().size());
    EXPECT_EQ(1, Logged("RPC Two with SceneID: 2 Level Prefix: 1, player ID 3 and group 1, removed from RPC buffer."));
    // Every player, every view, every group: empty, with the count.
    manager->RemoveRPCs(-1, NetworkViewID(), 0xFFFFFFFFu);
    EXPECT_TRUE(manager->GetRPCBuffer().empty());
    EXPECT_EQ(1, Logged("2 RPC function were removed with RemoveRPC"));
}

TEST_F(NetworkTest, LateJoinersHearTheBufferedCalls)
{
    StartServer(26450);
    BitStream data;
    data.Write(int32_t(5));
    manager->BufferRPC("Greet", NetworkViewID(), 0, 0, data);
    Peer late;
    static int s_Greetings = 0;
    late.RegisterRPC("Greet", [](NetworkKit::RemoteCall* p) {
        BitStream in(p->data, (p->bitCount + 7) / 8, p->bitCount);
        int32_t v = 0;
        in.Read(v);
        s_Greetings += v;
    }, nullptr);
    ConnectRaw(late, manager->GetPeer().GetAddress());
    manager->NetworkUpdate();
    TakeIds(late);
    SendBytes(late, manager->GetPeer().GetAddress(), {kNetworkClientInit, 0, 0, 0, 1});
    manager->NetworkUpdate();
    EXPECT_EQ(kNetworkInitReply, TakeBytes(late).at(0));
    NetworkKit::Packet* call = late.Receive();
    ASSERT_NE(nullptr, call);
    EXPECT_EQ("", late.HandleRPC(call->data, call->length, call->sender));
    late.HandBack(call);
    EXPECT_EQ(5, s_Greetings);
}

TEST_F(NetworkTest, InstantiationClonesThePrefabAndAssignsItsViewIds)
{
    StartServer(26500);
    GameObject* prefab = NewGameObject("Crate");
    GameObject* lid = NewGameObject("Lid");
    lid->QueryComponent<Transform>()->SetParent(prefab->QueryComponent<Transform>());
    AddView(*prefab);
    AddView(*lid);
    AssetToPrefabEntry entry;
    entry.first = GUID(9, 8, 7, 6);
    entry.second = PPtr<GameObject>(prefab);
    manager->GetAssetToPrefab().push_back(entry);
    Peer client;
    JoinRawClient(client);

    auto send = [&](const BitStream& record) {
        ASSERT_TRUE(client.RPC("__RPCNetworkInstantiate", &record, NetworkKit::kHighPriority, NetworkKit::kReliableOrdered, 0,
                               manager->GetPeer().GetAddress(), false, nullptr));
        manager->NetworkUpdate();
    };
    // The whole prefab, its two views taking the record's ids depth first.
    send(InstantiationRecord(0, GUID(9, 8, 7, 6), 255, {NetworkViewID::Allocated(100), NetworkViewID::Allocated(101)}));
    GameObject* clone = FindGameObject("Crate(Clone)");
    ASSERT_NE(nullptr, clone);
    EXPECT_EQ(Vector3f(1, 2, 3), clone->QueryComponent<Transform>()->GetPosition());
    NetworkView* rootView = clone->QueryComponent<NetworkView>();
    ASSERT_NE(nullptr, rootView);
    EXPECT_EQ(NetworkViewID::Allocated(100), rootView->GetViewID());
    NetworkView* lidView = clone->QueryComponent<Transform>()->GetChild(0)->GetGameObject().QueryComponent<NetworkView>();
    EXPECT_EQ(NetworkViewID::Allocated(101), lidView->GetViewID());
    // Relayed to everybody, buffered for late joiners.
    EXPECT_EQ(1u, manager->GetRPCBuffer().size());

    // A record with one id too few still makes the object, with the error.
    send(InstantiationRecord(0, GUID(9, 8, 7, 6), 255, {NetworkViewID::Allocated(102)}));
    EXPECT_EQ(1, Logged("Network.Instantiate received non-matching number of view id's as contained in prefab"));
    EXPECT_EQ(2, CountObjectsNamed("Crate(Clone)"));
    // Refusals: an unknown asset, a component index past the end, a count
    // larger than the record, a disabled group.
    send(InstantiationRecord(0, GUID(1, 1, 1, 1), 255, {}));
    EXPECT_EQ(1, Logged("asset couldn't be found in the project"));
    send(InstantiationRecord(0, GUID(9, 8, 7, 6), 9, {}));
    EXPECT_EQ(1, Logged("Network.Instantiate component index is out of bounds."));
    BitStream lying;
    lying.Write(int32_t(0));
    for (int i = 0; i < 4; ++i)
        lying.Write(int32_t(0));
    lying.Write(uint8_t(255));
    for (int i = 0; i < 7; ++i)
        lying.Write(0.0f);
    lying.Write(int32_t(1000000));
    send(lying);
    EXPECT_EQ(1, Logged("Network.Instantiate received a malformed instantiation record"));
    manager->GetPlayers()[0].acceptedGroups = 0;
    send(InstantiationRecord(0, GUID(9, 8, 7, 6), 255, {}));
    EXPECT_EQ(1, Logged("Network.Instantiate was ignored since the group of the network view is disabled."));
    EXPECT_EQ(2, CountObjectsNamed("Crate(Clone)"));

    // Destroying a view's object from afar.
    BitStream destroy;
    WriteCompactViewID(destroy, NetworkViewID::Allocated(555));
    client.RPC("__RPCNetworkDestroy", &destroy, NetworkKit::kHighPriority, NetworkKit::kReliableOrdered, 0,
               manager->GetPeer().GetAddress(), false, nullptr);
    manager->NetworkUpdate();
    EXPECT_EQ(1, Logged("Couldn't perform remote Network.Destroy because the network view 'AllocatedID: 555' could not be located."));
}

TEST_F(NetworkTest, OnlyAViewsOwnerDestroysItsObjectThroughTheServer)
{
    StartServer(26550);
    manager->GetViewIDAllocator().Reset(50, 100, 0, 0);
    Peer owner, other;
    JoinRawClient(owner); // player 1, batches 0 and 1
    JoinRawClient(other); // player 2, batches 2 and 3
    for (auto [name, id] : {std::pair{"Owners", NetworkViewID::Allocated(60)}, std::pair{"Servers", NetworkViewID::Scene(0, 5)}})
    {
        GameObject* go = NewGameObject(name);
        NetworkView* view = AddView(*go);
        go->Activate();
        manager->AssignViewID(*view, id);
    }
    // A view this server does not hold is passed on only for the player its
    // id's batch went to.
    struct Case
    {
        Peer* from;
        Peer* bystander;
        NetworkViewID view;
        const char* name;
        int left;
        bool relayed;
    };
    const Case cases[] = {
        {&other, &owner, NetworkViewID::Allocated(60), "Owners", 1, false},
        {&owner, &other, NetworkViewID::Scene(0, 5), "Servers", 1, false},
        {&other, &owner, NetworkViewID::Allocated(61), "Elsewhere", 0, false},
        {&owner, &other, NetworkViewID::Allocated(61), "Elsewhere", 0, true},
        {&owner, &other, NetworkViewID::Allocated(60), "Owners", 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.view.ToString().c_str());
        BitStream destroy;
        WriteCompactViewID(destroy, c.view);
        ASSERT_TRUE(c.from->RPC("__RPCNetworkDestroy", &destroy, NetworkKit::kHighPriority, NetworkKit::kReliableOrdered, 0,
                                manager->GetPeer().GetAddress(), false, nullptr));
        manager->NetworkUpdate();
        delayedCalls->Update(kRunDynamicFrameRate);
        EXPECT_EQ(c.left, CountObjectsNamed(c.name));
        EXPECT_EQ(c.relayed ? 1u : 0u, TakeIds(*c.bystander).size());
    }
    EXPECT_EQ(3, Logged("which does not own it, was ignored."));
}

TEST_F(NetworkTest, APlayerAtALeaversAddressDoesNotInheritTheLeaversViews)
{
    StartServer(26560);
    manager->GetViewIDAllocator().Reset(50, 100, 0, 0);
    Peer leaver;
    JoinRawClient(leaver); // player 1, batches 0 and 1
    const PeerAddress address = leaver.GetAddress();
    GameObject* go = NewGameObject("Leavers");
    NetworkView* view = AddView(*go);
    go->Activate();
    manager->AssignViewID(*view, NetworkViewID::Allocated(60));
    leaver.Shutdown(0);
    manager->NetworkUpdate();
    ASSERT_TRUE(manager->GetPlayers().empty());

    Peer newcomer;
    JoinRawClient(newcomer); // player 2, from the same address
    ASSERT_EQ(address, newcomer.GetAddress());
    BitStream destroy;
    WriteCompactViewID(destroy, NetworkViewID::Allocated(60));
    ASSERT_TRUE(newcomer.RPC("__RPCNetworkDestroy", &destroy, NetworkKit::kHighPriority, NetworkKit::kReliableOrdered, 0,
                             manager->GetPeer().GetAddress(), false, nullptr));
    manager->NetworkUpdate();
    delayedCalls->Update(kRunDynamicFrameRate);
    EXPECT_EQ(1, CountObjectsNamed("Leavers"));
    EXPECT_EQ(1, Logged("which does not own it, was ignored."));
}

TEST_F(NetworkTest, AClientDestroysOnlyOnItsServersWord)
{
    Peer server, stranger;
    ASSERT_EQ(NetworkKit::kStarted, server.Startup(4, 0, 26570, 0));
    server.SetIncomingLimit(4);
    manager->GetPeer().Startup(4, 0, 0, 0);
    manager->GetPeer().SetIncomingLimit(4);
    manager->Connect("127.0.0.1", 26570, "");
    manager->NetworkUpdate();
    TakeIds(server);
    auto initReply = [](int32_t ownID) {
        BitStream reply;
        reply.Write(uint8_t(kNetworkInitReply));
        for (int32_t v : {1, 0, ownID})
            reply.Write(v);
        for (uint32_t v : {50u, 0u})
            reply.Write(v);
        return reply;
    };
    SendStream(server, manager->GetPeer().GetAddress(), initReply(5));
    manager->NetworkUpdate();
    ASSERT_EQ(kClient, manager->GetPeerType());
    for (const char* name : {"First", "Second"})
    {
        GameObject* go = NewGameObject(name);
        NetworkView* view = AddView(*go);
        go->Activate();
        manager->AssignViewID(*view, NetworkViewID::Scene(0, name[0] == 'F' ? 3 : 4));
    }

    // Another system reaches the client before the client turns it away.
    ConnectRaw(stranger, manager->GetPeer().GetAddress());
    BitStream destroy;
    WriteCompactViewID(destroy, NetworkViewID::Scene(0, 3));
    ASSERT_TRUE(stranger.RPC("__RPCNetworkDestroy", &destroy, NetworkKit::kHighPriority, NetworkKit::kReliableOrdered, 0,
                             manager->GetPeer().GetAddress(), false, nullptr));
    SendStream(stranger, manager->GetPeer().GetAddress(), initReply(7));
    manager->NetworkUpdate();
    delayedCalls->Update(kRunDynamicFrameRate);
    EXPECT_EQ(1, CountObjectsNamed("First"));
    EXPECT_EQ(1, Logged("which is not the server, was ignored."));
    EXPECT_EQ(5, manager->GetPlayerID());
    EXPECT_EQ(1u, manager->GetPlayers().size());

    BitStream fromServer;
    WriteCompactViewID(fromServer, NetworkViewID::Scene(0, 4));
    ASSERT_TRUE(server.RPC("__RPCNetworkDestroy", &fromServer, NetworkKit::kHighPriority, NetworkKit::kReliableOrdered, 0,
                           manager->GetPeer().GetAddress(), false, nullptr));
    manager->NetworkUpdate();
    delayedCalls->Update(kRunDynamicFrameRate);
    EXPECT_EQ(0, CountObjectsNamed("Second"));
}
