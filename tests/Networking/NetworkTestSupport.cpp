#include "tests/Networking/NetworkTestSupport.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Support/Runtime/TestRuntime.h"
#include "tests/Support/TestObjects.h"

TypeRecord NetworkMessageRecorder::s_TypeRecord;
double g_WallClock = 1000.0;

void NetworkMessageRecorder::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<NetworkMessageRecorder>("NetworkMessageRecorder", "", 3200, 0));
}

std::vector<std::string>& NetworkMessages()
{
    static std::vector<std::string> s_Messages;
    return s_Messages;
}

namespace
{
double TestWallClock() { return g_WallClock; }

void Record(void*, int messageIndex, MessageData& data)
{
    const MessageIdentifier* id = GetMessageHandler().GetIdentifier(messageIndex);
    std::string line = id ? id->name : "?";
    if (data.type)
        line += " " + std::to_string(int32_t(data.data));
    NetworkMessages().push_back(line);
}
} // namespace

std::vector<uint8_t> TakeIds(NetworkKit::Peer& peer)
{
    std::vector<uint8_t> ids;
    while (NetworkKit::Packet* p = peer.Receive())
    {
        ids.push_back(p->length ? p->data[0] : 0);
        peer.HandBack(p);
    }
    return ids;
}

std::vector<uint8_t> TakeBytes(NetworkKit::Peer& peer)
{
    NetworkKit::Packet* p = peer.Receive();
    if (!p)
        return {};
    std::vector<uint8_t> bytes(p->data, p->data + p->length);
    peer.HandBack(p);
    return bytes;
}

void SendBytes(NetworkKit::Peer& from, const NetworkKit::PeerAddress& to, const std::vector<uint8_t>& bytes)
{
    ASSERT_NE(0u, from.Send(bytes.data(), uint32_t(bytes.size()), NetworkKit::kHighPriority, NetworkKit::kReliableOrdered, 0, to, false));
}

void SendStream(NetworkKit::Peer& from, const NetworkKit::PeerAddress& to, const NetworkKit::BitStream& stream)
{
    ASSERT_NE(0u, from.Send(stream, NetworkKit::kHighPriority, NetworkKit::kReliableOrdered, 0, to, false));
}

void NetworkTest::SetUp()
{
    LogCapture::Begin();
    LogCapture::KeepOffConsole();
    NetworkMessages().clear();
    g_WallClock = 1000.0;
    SetNetworkWallClockForTests(&TestWallClock);
    TestRuntimeSetup setup;
    setup.registerClasses = [] {
        RegisterNetworkingClasses();
        NetworkView::RegisterClass();
        NetworkMessageRecorder::RegisterClass();
        InputManager::RegisterClass();
        DelayedCallManager::RegisterClass();
    };
    setup.afterTypesIndexed = [] { GetMessageHandler().SetBaseType(TypeOf<Object>()); };
    StartTestRuntime(setup);
    for (MessageIdentifier* m : {&kFailedToConnectToMasterServer, &kDisconnectedFromMasterServer, &kMasterServerEvent, &kServerInitialized,
                                 &kPlayerConnected, &kConnectedToServer, &kPlayerDisconnected, &kDisconnectedFromServer, &kFailedToConnect})
        GetMessageHandler().SetMessageCallback(TypeOf<NetworkMessageRecorder>(), *m, &Record, m->parameterType);
    GetMessageHandler().Initialize();
    GameObject* listener = NewGameObject("Listener");
    listener->AddComponent(static_cast<Velmo::Component*>(
        Object::Produce(TypeOf<NetworkMessageRecorder>(), TypeOf<NetworkMessageRecorder>(), 0, kMemBaseObject, kCreateObjectDefault)));
    listener->Activate();
    // Network.Destroy destroys through the delayed calls, at the frame's end.
    delayedCalls = MakeGameManager<DelayedCallManager>(kDelayedCallManager);
    manager = MakeGameManager<NetworkManager>(kNetworkManager);
    master = MakeGameManager<MasterServerInterface>(kMasterServerInterface);
    manager->SetDebugLevel(2);
    LogCapture::Clear();
}

void NetworkTest::TearDown()
{
    StopTestRuntime();
    SetNetworkWallClockForTests(nullptr);
    SetVirtualClockStep(0.0);
    SetNetworkDebugLevel(0);
    SetInternalAddressesForTests(nullptr);
    NetworkKit::ClearHostNames();
    LogCapture::End();
}

void NetworkTest::StartServer(uint16_t port)
{
    ASSERT_EQ(NetworkKit::kStarted, manager->GetPeer().Startup(8, 0, port, 0));
    manager->GetPeer().SetIncomingLimit(8);
    manager->SetPeerTypeForTests(kServer);
    manager->SetPlayerIDForTests(0);
    manager->SetMaxConnections(8);
}

void NetworkTest::ConnectRaw(NetworkKit::Peer& peer, const NetworkKit::PeerAddress& to, unsigned incoming)
{
    if (!peer.IsActive())
    {
        ASSERT_EQ(NetworkKit::kStarted, peer.Startup(4, 0, 0, 0));
    }
    peer.SetIncomingLimit(incoming);
    ASSERT_EQ(NetworkKit::kConnecting, peer.Connect(to.ToString(false).c_str(), to.port, nullptr, 0));
}

void NetworkTest::JoinRawClient(NetworkKit::Peer& client)
{
    ConnectRaw(client, manager->GetPeer().GetAddress());
    manager->NetworkUpdate();
    TakeIds(client);
    NetworkKit::BitStream init;
    init.Write(uint8_t(kNetworkClientInit));
    init.Write(int32_t(1));
    SendStream(client, manager->GetPeer().GetAddress(), init);
    manager->NetworkUpdate();
    TakeIds(client);
}

GameObject* NetworkTest::NewGameObject(const char* name)
{
    GameObject* go = static_cast<GameObject*>(Object::Produce(TypeOf<GameObject>(), TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
    go->SetName(name);
    Transform* t = static_cast<Transform*>(Object::Produce(TypeOf<Transform>(), TypeOf<Transform>(), 0, kMemBaseObject, kCreateObjectDefault));
    t->Reset();
    go->AddComponent(t);
    return go;
}

NetworkView* NetworkTest::AddView(GameObject& go, int sync)
{
    NetworkView* view = static_cast<NetworkView*>(Object::Produce(TypeOf<NetworkView>(), TypeOf<NetworkView>(), 0, kMemBaseObject, kCreateObjectDefault));
    view->SetStateSynchronization(sync);
    go.AddComponent(view);
    return view;
}
