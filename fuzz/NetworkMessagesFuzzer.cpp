// Every message handler of the legacy networking, fed arbitrary packets
// through the in-memory networking kit. The first input byte picks the
// side: the network manager as a server with one raw client that has joined
// (the client's messages: RPCs with their arguments, instantiations, state
// updates, view-id requests, proxied packets), as a client of a raw server
// (the server's answers: the init reply, RPCs, state, removals), or the
// master-server client (host lists, registration answers, messages). The
// rest is packets, each a length byte and that many bytes; every packet is
// delivered from the other side and the manager updated.

#include <cstdint>
#include <vector>

#include "Platform/NetworkKit/NetworkKitPeer.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Networking/MasterServerInterface.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkView.h"
#include "Runtime/Transform/Transform.h"
#include "fuzz/FuzzSupport.h"
#include "tests/Support/TestObjects.h"

using namespace NetworkKit;

namespace
{
NetworkManager* s_Manager = nullptr;
MasterServerInterface* s_Master = nullptr;
Peer* s_Other = nullptr;
const uint16_t kPort = 25000;

double FixedClock() { return 1000.0; }

void Drain(Peer& peer)
{
    while (Packet* p = peer.Receive())
        peer.HandBack(p);
}

// The manager as a server that a raw client has joined.
PeerAddress StartServerWithClient()
{
    s_Manager->GetPeer().Startup(8, 0, kPort, 0);
    s_Manager->GetPeer().SetIncomingLimit(8);
    s_Manager->SetPeerTypeForTests(kServer);
    s_Manager->SetPlayerIDForTests(0);
    s_Manager->SetMaxConnections(8);
    s_Other->Startup(4, 0, 0, 0);
    const PeerAddress server = s_Manager->GetPeer().GetAddress();
    s_Other->Connect(server.ToString(false).c_str(), server.port, nullptr, 0);
    s_Manager->NetworkUpdate();
    Drain(*s_Other);
    BitStream init;
    init.Write(uint8_t(kNetworkClientInit));
    init.Write(int32_t(1));
    s_Other->Send(init, NetworkKit::kHighPriority, NetworkKit::kReliableOrdered, 0, server, false);
    s_Manager->NetworkUpdate();
    Drain(*s_Other);
    return s_Other->GetAddress();
}

PeerAddress StartClient()
{
    s_Manager->GetPeer().Startup(1, 0, 0, 0);
    const PeerAddress server = MakePeerAddress("10.0.0.9", kPort);
    s_Manager->SetPeerTypeForTests(kClient);
    s_Manager->SetPlayerIDForTests(1);
    s_Manager->SetServerAddressForTests(server);
    return server;
}

PeerAddress StartMaster()
{
    s_Master->GetOwnPeer().Startup(1, 0, 0, 0);
    const PeerAddress master = MakePeerAddress("10.0.0.3", 23466);
    s_Master->SetMasterServerAddress(master);
    return master;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartRuntime(false);
    SetNetworkWallClockForTests(&FixedClock);
    RegisterGameObjectClasses();
    RegisterTransformClasses();
    RegisterGameManagerClasses();
    NamedObject::RegisterClass();
    RegisterNetworkingClasses();
    NetworkView::RegisterClass();
    RegisterPseudoTypes();
    GetTypeRegistry().AssignTypeIndices();
    GetMessageHandler().SetBaseType(TypeOf<Object>());
    GetTypeRegistry().CallInitCallbacks();
    GetMessageHandler().Initialize();
    s_Manager = MakeGameManager<NetworkManager>(kNetworkManager);
    s_Master = MakeGameManager<MasterServerInterface>(kMasterServerInterface);
    s_Other = new Peer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int side = data[0] % 3;
    PeerAddress from;
    Peer* to = side == 2 ? &s_Master->GetOwnPeer() : &s_Manager->GetPeer();
    if (side == 0)
        from = StartServerWithClient();
    else if (side == 1)
        from = StartClient();
    else
        from = StartMaster();
    const NetworkGUID guid = side == 0 ? s_Other->GetGUID() : 0;
    for (size_t at = 1; at < size;)
    {
        const size_t length = std::min<size_t>(data[at], size - at - 1);
        to->DeliverForTests(data + at + 1, uint32_t(length), from, guid);
        at += 1 + length;
        if (side == 2)
            s_Master->NetworkUpdate();
        else
            s_Manager->NetworkUpdate();
    }
    s_Manager->Disconnect(0, true);
    s_Other->Shutdown(0);
    s_Master->ShutdownOwnPeer(0);
    return 0;
}
