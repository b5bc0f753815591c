#include "tests/Networking/NetworkTestSupport.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Networking/BitstreamPacker.h"
#include "Runtime/Transform/Transform.h"

using NetworkKit::BitStream;
using NetworkKit::Peer;

namespace
{
// The transform state of a state message: after the time stamp, the
// identifier and the view id.
struct TransformState
{
    uint8_t id = 0;
    NetworkViewID view;
    Vector3f position, scale;
    Quaternionf rotation;
};

bool ReadTransformState(const std::vector<uint8_t>& bytes, TransformState& out)
{
    BitStream in(bytes.data(), uint32_t(bytes.size()));
    uint8_t stamp = 0;
    uint64_t time = 0;
    if (!in.Read(stamp) || stamp != NetworkKit::kIdTimestamp || !in.Read(time) || !in.Read(out.id) || !ReadCompactViewID(in, out.view))
        return false;
    std::vector<uint8_t> none, next;
    BitstreamPacker packer(in, true, true, &none, &next);
    packer.Serialize(out.position, 0.0f);
    packer.Serialize(out.rotation, 0.0f);
    packer.Serialize(out.scale, 0.0f);
    return packer.IsOk();
}

// A state message as a server writes it (delta against an empty state).
BitStream TransformMessage(uint8_t id, const NetworkViewID& view, const Vector3f& position, bool delta)
{
    BitStream s;
    s.Write(uint8_t(NetworkKit::kIdTimestamp));
    s.Write(uint64_t(0));
    s.Write(id);
    WriteCompactViewID(s, view);
    std::vector<uint8_t> none, next;
    BitstreamPacker packer(s, false, delta, &none, &next);
    Vector3f p = position, scale(1, 1, 1);
    Quaternionf r = Quaternionf::identity();
    packer.Serialize(p, 0.00001f);
    packer.Serialize(r, 0.0001f);
    packer.Serialize(scale, 0.00001f);
    return s;
}
} // namespace

TEST_F(NetworkTest, AServerSendsTheInitialStateThenOnlyChangesBeyondThePrecision)
{
    StartServer(26600);
    manager->GetViewIDAllocator().Reset(50, 100, 0, 0);
    manager->SetGroupSendMask(0xFFFFFFFFu);
    Peer client;
    JoinRawClient(client);
    GameObject* box = NewGameObject("Box");
    NetworkView* view = AddView(*box);
    box->Activate();
    view->SetObserved(box->QueryComponent<Transform>());
    manager->AssignViewID(*view, NetworkViewID::Scene(0, 3));
    ASSERT_EQ(manager->GetPeer().GetAddress(), view->GetOwnerAddress());
    box->QueryComponent<Transform>()->SetLocalPosition(Vector3f(1, 2, 3));

    // On the virtual clock: a second on, the update sends the state.
    SetVirtualClockStep(1.0);
    AdvanceVirtualClock();
    manager->NetworkUpdate();
    TransformState state;
    ASSERT_TRUE(ReadTransformState(TakeBytes(client), state));
    EXPECT_EQ(kNetworkInitialState, state.id);
    EXPECT_EQ(NetworkViewID::Scene(0, 3), state.view);
    EXPECT_EQ(Vector3f(1, 2, 3), state.position);
    EXPECT_EQ(Vector3f(1, 1, 1), state.scale);

    // At most once per 1/15 s: nothing more in the same instant.
    box->QueryComponent<Transform>()->SetLocalPosition(Vector3f(8, 8, 8));
    manager->NetworkUpdate();
    EXPECT_TRUE(TakeBytes(client).empty());
    SetVirtualClockStep(0.0);

    // Within the precision: no update at all.
    box->QueryComponent<Transform>()->SetLocalPosition(Vector3f(1.000005f, 2, 3));
    manager->SendViewState(*view, view->GetOwnerAddress(), true);
    EXPECT_TRUE(TakeBytes(client).empty());
    box->QueryComponent<Transform>()->SetLocalPosition(Vector3f(1.5f, 2, 3));
    manager->SendViewState(*view, view->GetOwnerAddress(), true);
    const std::vector<uint8_t> update = TakeBytes(client);
    ASSERT_FALSE(update.empty());
    EXPECT_EQ(kNetworkStateUpdate, update[9]);
    EXPECT_EQ(1, Logged("Sending generic state update, broadcast on, view ID 'SceneID: 3 Level Prefix: 0'\n"));

    // A view observing nothing that can be synchronised.
    NetworkView* odd = AddView(*NewGameObject("Odd"));
    odd->SetObserved(odd);
    manager->SendViewState(*odd, view->GetOwnerAddress(), true);
    EXPECT_EQ(1, Logged("Network View synchronization of  NetworkView is not supported."));
}

TEST_F(NetworkTest, AClientAppliesStatesFromTheServerOnly)
{
    Peer server;
    ASSERT_EQ(NetworkKit::kStarted, server.Startup(4, 0, 26700, 0));
    server.SetIncomingLimit(4);
    manager->GetPeer().Startup(4, 0, 0, 0);
    manager->GetPeer().SetIncomingLimit(4);
    manager->Connect("127.0.0.1", 26700, "");
    manager->NetworkUpdate();
    TakeIds(server);
    BitStream reply;
    reply.Write(uint8_t(kNetworkInitReply));
    for (int32_t v : {1, 0, 5})
        reply.Write(v);
    for (uint32_t v : {50u, 0u})
        reply.Write(v);
    SendStream(server, manager->GetPeer().GetAddress(), reply);
    manager->NetworkUpdate();
    ASSERT_EQ(kClient, manager->GetPeerType());

    GameObject* box = NewGameObject("Box");
    NetworkView* view = AddView(*box);
    box->Activate();
    view->SetObserved(box->QueryComponent<Transform>());
    const NetworkViewID id = NetworkViewID::Scene(0, 3);
    manager->AssignViewID(*view, id);
    EXPECT_EQ(0u, view->GetOwnerAddress().ipv4) << "the server's view";

    const PeerAddress client = manager->GetPeer().GetAddress();
    SendStream(server, client, TransformMessage(kNetworkStateUpdate, id, Vector3f(9, 9, 9), true));
    manager->NetworkUpdate();
    EXPECT_EQ(1, Logged("but no initial state has ever been sent. Ignoring message.\n"));
    EXPECT_EQ(Vector3f(0, 0, 0), box->QueryComponent<Transform>()->GetLocalPosition());
    SendStream(server, client, TransformMessage(kNetworkInitialState, id, Vector3f(4, 5, 6), true));
    manager->NetworkUpdate();
    EXPECT_EQ(Vector3f(4, 5, 6), box->QueryComponent<Transform>()->GetLocalPosition());

    // Unreliable views take updates without an initial state.
    GameObject* loose = NewGameObject("Loose");
    NetworkView* looseView = AddView(*loose, kNetworkSyncUnreliable);
    loose->Activate();
    looseView->SetObserved(loose->QueryComponent<Transform>());
    manager->AssignViewID(*looseView, NetworkViewID::Scene(0, 4));
    SendStream(server, client, TransformMessage(kNetworkStateUpdate, NetworkViewID::Scene(0, 4), Vector3f(7, 0, 0), false));
    manager->NetworkUpdate();
    EXPECT_EQ(Vector3f(7, 0, 0), loose->QueryComponent<Transform>()->GetLocalPosition());

    // From someone who is no player.
    const BitStream stray = TransformMessage(kNetworkInitialState, id, Vector3f(1, 1, 1), true);
    manager->GetPeer().DeliverForTests(stray.GetData(), stray.GetByteCount(), NetworkKit::MakePeerAddress("10.0.0.1", 9));
    manager->NetworkUpdate();
    EXPECT_EQ(1, Logged("and ignored it because the channel 0 is disabled.\n"));
    EXPECT_EQ(Vector3f(4, 5, 6), box->QueryComponent<Transform>()->GetLocalPosition());
}

TEST_F(NetworkTest, AProxiedClientsMessagesAreDispatchedByTheirWrappedIdentifier)
{
    StartServer(26800);
    manager->GetViewIDAllocator().Reset(50, 100, 0, 0);
    Peer proxy;
    ConnectRaw(proxy, manager->GetPeer().GetAddress());
    manager->NetworkUpdate();
    TakeIds(proxy);
    manager->SetUseProxy(true, proxy.GetAddress(), "");
    const PeerAddress real = NetworkKit::MakePeerAddress("10.9.8.7", 5555);
    auto relayed = [&](const BitStream& inner) {
        BitStream s;
        s.Write(uint8_t(kNetworkRelayedMessage));
        WritePeerAddress(s, real);
        s.WriteStream(inner);
        SendStream(proxy, manager->GetPeer().GetAddress(), s);
        manager->NetworkUpdate();
    };
    // The proxy's join of a client: its version, then the client's.
    BitStream join;
    join.Write(uint8_t(kNetworkClientInit));
    join.Write(int32_t(3));
    join.Write(int32_t(1));
    relayed(join);
    ASSERT_EQ(1u, manager->GetPlayers().size());
    EXPECT_TRUE(manager->GetPlayers()[0].relayed);
    EXPECT_EQ(real, manager->GetPlayers()[0].address);
    EXPECT_EQ(1, Logged("Proxy version 3"));
    // The reply goes to the proxy, wrapped for the real client.
    const std::vector<uint8_t> reply = TakeBytes(proxy);
    ASSERT_GE(reply.size(), 8u);
    EXPECT_EQ(kNetworkRelay, reply[0]);
    EXPECT_EQ(kNetworkInitReply, reply[7]);

    // A state message behind a time stamp is dispatched by its byte 16. The
    // view is the proxied client's own (an id from its first batch).
    GameObject* box = NewGameObject("Box");
    NetworkView* view = AddView(*box);
    box->Activate();
    view->SetObserved(box->QueryComponent<Transform>());
    manager->AssignViewID(*view, NetworkViewID::Allocated(8));
    EXPECT_EQ(real, view->GetOwnerAddress());
    relayed(TransformMessage(kNetworkInitialState, NetworkViewID::Allocated(8), Vector3f(0, 3, 0), true));
    EXPECT_EQ(1, Logged("State update from client 10.9.8.7:5555, through proxy"));
    EXPECT_EQ(Vector3f(0, 3, 0), box->QueryComponent<Transform>()->GetLocalPosition());
    BitStream odd;
    odd.Write(uint8_t(99));
    relayed(odd);
    EXPECT_EQ(1, Logged("Unhandled relayed message 99 from 10.9.8.7:5555"));
    // The proxy's answer to the server init.
    SendBytes(proxy, manager->GetPeer().GetAddress(), {kNetworkProxyInit, 0, 0, 0, 2, 0x30, 0x39});
    manager->NetworkUpdate();
    EXPECT_EQ(12345, manager->GetRelayPort());
    EXPECT_EQ(std::vector<std::string>{"OnPlayerConnected 1"}[0], NetworkMessages()[0]);
    EXPECT_EQ("OnServerInitialized -2", NetworkMessages().back());
}

TEST_F(NetworkTest, OnlyTheProxyMaySpeakForOtherAddresses)
{
    // A connected peer that is not the proxy wraps a join and a proxy answer
    // as if it were: neither is taken, and the proxy stays the proxy.
    StartServer(26810);
    Peer stranger;
    ConnectRaw(stranger, manager->GetPeer().GetAddress());
    manager->NetworkUpdate();
    TakeIds(stranger);
    const PeerAddress proxyAddress = NetworkKit::MakePeerAddress("10.1.1.1", 10746);
    for (bool useProxy : {false, true})
    {
        manager->SetUseProxy(useProxy, proxyAddress, "");
        BitStream s;
        s.Write(uint8_t(kNetworkRelayedMessage));
        WritePeerAddress(s, NetworkKit::MakePeerAddress("10.9.8.7", 5555));
        s.Write(uint8_t(kNetworkClientInit));
        s.Write(int32_t(3));
        s.Write(int32_t(1));
        SendStream(stranger, manager->GetPeer().GetAddress(), s);
        SendBytes(stranger, manager->GetPeer().GetAddress(), {kNetworkProxyInit, 0, 0, 0, 2, 0x30, 0x39});
        manager->NetworkUpdate();
        EXPECT_TRUE(manager->GetPlayers().empty()) << useProxy;
        EXPECT_EQ(0, manager->GetRelayPort()) << useProxy;
    }
    EXPECT_EQ(2, Logged("Ignored proxy message 135 from "));
    EXPECT_EQ(2, Logged("Ignored proxy message 136 from "));
    EXPECT_TRUE(NetworkMessages().empty());
}

TEST_F(NetworkTest, AServerTakesAViewsStateOnlyFromItsOwner)
{
    StartServer(26820);
    manager->GetViewIDAllocator().Reset(50, 100, 0, 0);
    Peer owner, other;
    JoinRawClient(owner); // player 1, batches 0 and 1
    JoinRawClient(other); // player 2, batches 2 and 3
    auto box = [&](const char* name, const NetworkViewID& id) {
        GameObject* go = NewGameObject(name);
        NetworkView* view = AddView(*go);
        go->Activate();
        view->SetObserved(go->QueryComponent<Transform>());
        manager->AssignViewID(*view, id);
        return go->QueryComponent<Transform>();
    };
    const NetworkViewID ownersID = NetworkViewID::Allocated(60), serversID = NetworkViewID::Scene(0, 5);
    Transform* owners = box("Owners", ownersID);
    Transform* servers = box("Servers", serversID);
    const PeerAddress server = manager->GetPeer().GetAddress();

    SendStream(other, server, TransformMessage(kNetworkInitialState, ownersID, Vector3f(1, 1, 1), true));
    SendStream(owner, server, TransformMessage(kNetworkInitialState, serversID, Vector3f(2, 2, 2), true));
    manager->NetworkUpdate();
    EXPECT_EQ(Vector3f(0, 0, 0), owners->GetLocalPosition());
    EXPECT_EQ(Vector3f(0, 0, 0), servers->GetLocalPosition());
    EXPECT_EQ(2, Logged("which does not own it. Packet was ignored."));

    SendStream(owner, server, TransformMessage(kNetworkInitialState, ownersID, Vector3f(3, 3, 3), true));
    manager->NetworkUpdate();
    EXPECT_EQ(Vector3f(3, 3, 3), owners->GetLocalPosition());
}
