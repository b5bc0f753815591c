#pragma once
// The network manager and the master-server client over the in-memory kit,
// with raw kit peers standing in for the other ends (a server, a client, a
// master server, a proxy), and a recording component that journals the
// networking's script messages ("OnPlayerConnected 1").

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/NetworkKit/NetworkKitPeer.h"
#include "Platform/NetworkKit/NetworkKitServices.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Networking/MasterServerInterface.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkView.h"
#include "tests/Support/LogCapture.h"

class NetworkMessageRecorder : public Velmo::Component
{
    DECLARE_OBJECT_CLASS(NetworkMessageRecorder, Velmo::Component)
public:
    NetworkMessageRecorder(MemLabelId label, ObjectCreationMode mode) : Velmo::Component(label, mode) {}
};

// The messages recorded so far.
std::vector<std::string>& NetworkMessages();
// Every message of the kit's peer, as identifiers, given back.
std::vector<uint8_t> TakeIds(NetworkKit::Peer& peer);
// The next message's bytes (empty when none).
std::vector<uint8_t> TakeBytes(NetworkKit::Peer& peer);
void SendBytes(NetworkKit::Peer& from, const NetworkKit::PeerAddress& to, const std::vector<uint8_t>& bytes);
void SendStream(NetworkKit::Peer& from, const NetworkKit::PeerAddress& to, const NetworkKit::BitStream& stream);
// A fixed wall clock for the time-outs (seconds).
extern double g_WallClock;

class NetworkTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the manager's peer on the port as a server with room for eight
    // players.
    void StartServer(uint16_t port);
    // Starts a raw peer and connects it to the address; the connection's
    // messages are taken on both sides.
    void ConnectRaw(NetworkKit::Peer& peer, const NetworkKit::PeerAddress& to, unsigned incoming = 0);
    // A raw client that has joined the manager's server.
    void JoinRawClient(NetworkKit::Peer& client);
    GameObject* NewGameObject(const char* name);
    NetworkView* AddView(GameObject& go, int sync = kNetworkSyncReliableDeltaCompressed);
    int Logged(const char* text) const { return LogCapture::Count(text); }

    DelayedCallManager* delayedCalls = nullptr;
    NetworkManager* manager = nullptr;
    MasterServerInterface* master = nullptr;
};
