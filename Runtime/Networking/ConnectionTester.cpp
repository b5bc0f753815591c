/*
 * Runs one test at a time as a small state machine driven by polling. Start connects to the
 * tester, the accepted connection makes Poll call BeginTest, and a reply, an error or the timeout
 * leads to EndTest, which stores the status and sets the test state to 0. A test can also end
 * through OnTesterConnected, which is called from outside the polling. The test state is the
 * shared switch: while it is 0, Poll handles no packets and returns the stored status.
 */
#include "Runtime/Networking/ConnectionTester.h"

#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const double kTestTimeout = 60.0;
} // namespace

ConnectionTester::ConnectionTester(NetworkManager& manager, const PeerAddress& tester)
    : m_Manager(manager), m_Detection(new NetworkKit::NatTypeRequester), m_TesterAddress(tester)
{
    m_Peer.AttachPlugin(m_Detection);
}

ConnectionTester::~ConnectionTester()
{
    // The constructor handed this pointer to the peer, so the plugin is detached before it is
    // deleted.
    m_Peer.DetachPlugin(m_Detection);
    delete m_Detection;
    m_Peer.DetachPlugin(&m_NatClient);
    m_Peer.Shutdown(0);
}

void ConnectionTester::Start(int testState)
{
    m_TestState = testState;
    // The 60 seconds count from here and so include the time spent connecting: started at 100.0, a
    // poll at 160.5 without a result gives kTesterError.
    m_StartTime = GetNetworkWallClock();
    if (!m_Peer.IsActive())
        m_Peer.Startup(1, 30, 0, -99999);
    const std::string ip = m_TesterAddress.ToString(false);
    m_Peer.Connect(ip.c_str(), m_TesterAddress.port, nullptr, 0);
}

void ConnectionTester::BeginTest()
{
    if (m_TestState == 1)
    {
        NetworkInfo("Starting NAT connection test.");
        m_Detection->RequestNatType(m_TesterAddress);
        return;
    }
    // The port sent is that of the network manager's peer, not of the tester's own peer, because
    // the game's port is the one to be reached.
    const uint16_t port = m_Manager.GetPeer().GetAddress().port;
    NetworkKit::BitStream request;
    request.Write(uint8_t(kTesterRequest));
    request.Write(int32_t(port));
    m_Peer.Send(request, NetworkKit::kHighPriority, NetworkKit::kReliable, 0, m_TesterAddress, false);
    NetworkInfo(FormatString("Connection Tester requesting test on external IP and port %d", int(port)).c_str());
}

void ConnectionTester::EndTest(int32_t status)
{
    m_Status = status;
    m_TestState = 0;
    m_Peer.Shutdown(200);
}

void ConnectionTester::OnTesterConnected()
{
    // A connection that comes while no test is running must not overwrite the last status.
    if (m_TestState == 0)
        return;
    EndTest(kTesterPublicAddressReachable);
}

int32_t ConnectionTester::Poll()
{
    if (m_TestState != 0 && GetNetworkWallClock() - m_StartTime > kTestTimeout)
    {
        NetworkLog("Timeout during connection test");
        EndTest(kTesterError);
        return kTesterError;
    }
    // A case that ends the test sets the state to 0 and thereby ends this loop within the same
    // call.
    while (m_Peer.IsActive() && m_TestState != 0)
    {
        NetworkKit::Packet* packet = m_Peer.Receive();
        if (!packet)
            break;
        const core::string from = AddressText(packet->sender);
        const uint8_t id = packet->length ? packet->data[0] : 0;
        switch (id)
        {
            case NetworkKit::kIdConnectionRequestAccepted: BeginTest(); break;
            case NetworkKit::kIdAlreadyConnected:
                NetworkInfo("Already connected to connection tester, attempting to trigger new test.");
                BeginTest();
                break;
            case NetworkKit::kIdConnectionAttemptFailed:
                NetworkInfo(FormatString("Failed to connect to connection tester at %s", from.c_str()).c_str());
                EndTest(kTesterError);
                break;
            case NetworkKit::kIdNoFreeIncomingConnections:
                NetworkError("The connection tester is not accepting new connections, test finished.");
                EndTest(kTesterError);
                break;
            case NetworkKit::kIdDisconnectionNotification:
                NetworkInfo("Disconnected from connection tester.");
                EndTest(kTesterError);
                break;
            case NetworkKit::kIdConnectionLost:
                NetworkError("Lost connection to connection tester.");
                EndTest(kTesterError);
                break;
            case NetworkKit::kIdConnectionBanned:
                NetworkInfo("The connection tester has banned this connection.");
                EndTest(kTesterError);
                break;
            case NetworkKit::kIdNatTypeDetectionResult:
            {
                // Indexed by the reported type: 0 gives 2, the value of
                // kTesterPublicAddressReachable, and 3 gives 5. A packet without a type byte
                // counts as 0xFF and fails the range check below.
                static const int32_t kStatusOfType[5] = {2, 7, 8, 5, 6};
                const uint8_t type = packet->length > 1 ? packet->data[1] : 0xFF;
                if (type < 5)
                    EndTest(kStatusOfType[type]);
                else
                {
                    NetworkError("Connection Tester returned invalid NAT type.");
                    EndTest(kTesterError);
                }
                break;
            }
            case kTesterAnswer: EndTest(kTesterAnswered); break;
            default:
                NetworkInfo(FormatString("Received invalid message type %d from connection tester at %s", int(id), from.c_str()).c_str());
                break;
        }
        // The peer may have been shut down above; its packets go with it.
        m_Peer.HandBack(packet);
    }
    return m_Status;
}
