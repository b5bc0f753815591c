#pragma once
// The connection tester: a test server tells this peer whether its public
// address can be reached and which kind of NAT it sits behind. It runs over
// a peer of its own from its start until a result, an error or 60 seconds.

#include "Platform/NetworkKit/NetworkKitPeer.h"
#include "Platform/NetworkKit/NetworkKitServices.h"
#include "Runtime/Networking/NetworkTypes.h"

class NetworkManager;

enum ConnectionTesterStatus : int32_t
{
    kTesterNotTested = -1,
    kTesterError = -2,
    kTesterPublicAddressReachable = 2,
    kTesterAnswered = 3
};

class ConnectionTester
{
public:
    ConnectionTester(NetworkManager& manager, const PeerAddress& tester);
    ~ConnectionTester();
    ConnectionTester(const ConnectionTester&) = delete;
    ConnectionTester& operator=(const ConnectionTester&) = delete;

    // Test state 1: the NAT type; any other positive value: the public
    // address. Starts the tester's peer and connects to the tester.
    void Start(int testState);
    // Every frame: the status so far.
    int32_t Poll();
    // The tester connected to the network manager's own port.
    void OnTesterConnected();

    int32_t GetStatus() const { return m_Status; }
    int GetTestState() const { return m_TestState; }
    NetworkKit::Peer& GetPeer() { return m_Peer; }

private:
    void BeginTest();
    void EndTest(int32_t status);

    NetworkManager& m_Manager;
    int32_t m_Status = kTesterNotTested;
    int m_TestState = 0;
    NetworkKit::Peer m_Peer;
    NetworkKit::NatPunchthroughClient m_NatClient;
    NetworkKit::NatTypeRequester* m_Detection;
    PeerAddress m_TesterAddress;
    double m_StartTime = 0.0;
};
