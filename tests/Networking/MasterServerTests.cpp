/*
 * Drives the game's master-server client through whole exchanges with a master server in the same
 * process, then does the same for the connection tester, the NAT results and the ping helpers.
 * Nothing runs in the background: a call sends, Serve or TakeIds lets the far end work through
 * what arrived, and NetworkUpdate or Poll lets the near end read the answer, so the order of these
 * calls is the protocol under test. Registration travels over the manager's peer, while host-list
 * queries use a peer that the master-server client owns. Time-outs come from moving g_WallClock by
 * hand, and outcomes are read from captured log lines and script messages.
 */
#include "tests/Networking/NetworkTestSupport.h"

#include "Runtime/Networking/ConnectionTester.h"
#include "Runtime/Networking/NetworkPing.h"

#include <unistd.h>

#include <cstring>
#include <fstream>

using NetworkKit::BitStream;
using NetworkKit::Peer;

namespace
{
// A master server: the table service, and the row id of every row it was sent.
class MasterServerHarness
{
public:
    // The port is fixed by the caller because the tests compare log lines that contain it. The
    // table service is attached as a plugin, so it does its work when Serve drains the peer.
    explicit MasterServerHarness(uint16_t port)
    {
        peer.Startup(8, 0, port, 0);
        peer.SetIncomingLimit(8);
        peer.AttachPlugin(&tables);
        // Answers each stored row with its id, which is what lets the client's GetRowID change.
        // The lambda holds this, so a harness has to stay where it was built.
        tables.onRowUpdated = [this](const std::string&, uint32_t rowId, const NetworkKit::PeerAddress& sender) {
            BitStream s;
            s.Write(uint8_t(kMasterServerRowId));
            s.Write(rowId);
            peer.Send(s, NetworkKit::kHighPriority, NetworkKit::kReliableOrdered, 0, sender, false);
        };
    }
    // Runs the service over what arrived; the rest of the messages, by identifier.
    std::vector<uint8_t> Serve() { return TakeIds(peer); }

    Peer peer;
    NetworkKit::TableServer tables;
};

// Passed by pointer to the client, hence a constant that outlives every test. Two addresses at 16
// bytes each make the 32-byte address cell checked below.
const std::vector<std::string> kAddresses = {"10.0.0.2", "192.168.1.9"};
} // namespace

// Registration takes two round trips: the first ends with the connection accepted and the row
// sent, the second brings back the row id. IsRegistered is already true after the first, before
// any id is known.
TEST_F(NetworkTest, AServerRegistersItsGameOnceTheMasterServerAcceptsIt)
{
    // Fixed internal addresses keep the size of the address cell independent of the machine that
    // runs the test.
    SetInternalAddressesForTests(&kAddresses);
    MasterServerHarness directory(23466);
    StartServer(26900);
    master->SetMasterServerAddress(directory.peer.GetAddress());

    // Not yet connected: it connects and waits.
    master->RegisterHost("racing", "Room", "fun");
    EXPECT_TRUE(master->IsRegistrationPending());
    EXPECT_EQ(1, Logged("Attempting to connect to master server at 127.0.0.1:23466"));
    directory.Serve();
    manager->NetworkUpdate(); // the acceptance reaches the master-server client: the row goes out
    EXPECT_EQ(1, Logged("Connected to master server at 127.0.0.1:23466"));
    EXPECT_TRUE(master->IsRegistered());
    // Stores the row, and the harness callback sends its id back in the same step. The next
    // NetworkUpdate reads that id.
    directory.Serve();
    manager->NetworkUpdate();
    EXPECT_EQ(1, master->GetRowID());
    EXPECT_EQ(std::vector<std::string>{"OnMasterServerEvent 3"}, NetworkMessages());
    EXPECT_EQ(1, Logged("Received identifier 1 from master server"));
    const NetworkKit::Table& table = directory.tables.GetTables().at("racing");
    ASSERT_EQ(1u, table.rows.size());
    const std::vector<NetworkKit::TableCell>& cells = table.rows[0].cells;
    // Thirteen cells are four that the server adds (0 to 3), eight sent by the host (4 to 11) and
    // the sender's identifier (12). The indexes below depend on this order.
    ASSERT_EQ(13u, cells.size());
    EXPECT_EQ("Room", cells[5].text);
    EXPECT_EQ(1.0, cells[6].number);  // no players; the server counts as one
    EXPECT_EQ(9.0, cells[7].number);  // eight connections plus the server
    EXPECT_EQ(32u, cells[9].binary.size());
    EXPECT_EQ(26900.0, cells[10].number);
    EXPECT_EQ("fun", cells[11].text);

    // A second registration within two seconds is ignored.
    LogCapture::Clear();
    // The clock has not moved since the first call, so this one falls inside the two seconds. It
    // leaves no log line, no script message and the old name in the table.
    master->RegisterHost("racing", "Room 2", "");
    EXPECT_TRUE(LogCapture::Entries().empty());
    EXPECT_EQ("Room", std::string(directory.tables.GetTables().at("racing").rows[0].cells[5].text));
    // Empty texts and a server that is not running are refused.
    g_WallClock += 10;
    // Ten seconds on, the repeat rule no longer applies and the arguments themselves are judged.
    // An empty game type gives event 0 and an empty name event 1, both added behind the earlier
    // event 3.
    master->RegisterHost("", "x", "");
    master->RegisterHost("racing", "", "");
    EXPECT_EQ((std::vector<std::string>{"OnMasterServerEvent 3", "OnMasterServerEvent 0", "OnMasterServerEvent 1"}), NetworkMessages());
}

TEST_F(NetworkTest, AServerThatLosesTheMasterServerConnectsAgainAndRegistersAgain)
{
    SetInternalAddressesForTests(&kAddresses);
    MasterServerHarness directory(23466);
    StartServer(26900);
    master->SetMasterServerAddress(directory.peer.GetAddress());
    master->RegisterHost("racing", "Room", "fun");
    directory.Serve();
    manager->NetworkUpdate();
    directory.Serve();
    manager->NetworkUpdate();
    ASSERT_EQ(1, master->GetRowID());

    // The directory drops the server without a notice.
    directory.peer.CloseConnection(manager->GetPeer().GetAddress(), false);
    g_WallClock += 10;
    // One update does the whole recovery: it notices the loss, connects again, reads the
    // acceptance and sends the stored host info. No second RegisterHost call is needed.
    manager->NetworkUpdate();
    EXPECT_EQ(1, Logged("Lost connection to master server, reconnecting and resending host info"));
    // Counts run from the start of the test, so 2 means one attempt at first and one now.
    EXPECT_EQ(2, Logged("Attempting to connect to master server at 127.0.0.1:23466"));
    // The kit accepts at once: the row goes out again and the directory
    // names it anew.
    EXPECT_EQ(2, Logged("Connected to master server at 127.0.0.1:23466"));
    EXPECT_FALSE(master->IsRegistrationPending());
    directory.Serve();
    manager->NetworkUpdate();
    EXPECT_EQ(2, master->GetRowID());
    // The text is only the start of the line, so the lines for id 1 and id 2 both count.
    EXPECT_EQ(2, Logged("Received identifier"));

    // Redirected to another master server, the server registers there.
    MasterServerHarness other(23467);
    BitStream redirect;
    // A redirect is the identifier followed by two addresses. The first is the new master server;
    // the second has to be there too, though this test checks only the first.
    redirect.Write(uint8_t(kMasterServerRedirect));
    WritePeerAddress(redirect, other.peer.GetAddress());
    WritePeerAddress(redirect, NetworkKit::MakePeerAddress("127.0.0.1", 50005));
    SendStream(directory.peer, manager->GetPeer().GetAddress(), redirect);
    g_WallClock += 10;
    manager->NetworkUpdate();
    EXPECT_EQ(1, Logged("Attempting to connect to master server at 127.0.0.1:23467"));
    // One Serve is enough, since the connection was accepted and the row sent during the update
    // above.
    other.Serve();
    manager->NetworkUpdate();
    // Checked with ASSERT because at() below would throw if the table were absent.
    ASSERT_EQ(1u, other.tables.GetTables().count("racing"));
    EXPECT_EQ("Room", other.tables.GetTables().at("racing").rows[0].cells[5].text);
}

// No server runs here, so the exchange uses the client's own peer and is driven by
// master->NetworkUpdate instead of the manager's.
TEST_F(NetworkTest, AClientQueriesTheHostListAndIdlesItsPeerOut)
{
    MasterServerHarness directory(23466);
    master->SetMasterServerAddress(directory.peer.GetAddress());
    // A table of two rows: one whole, one whose address cell is 20 bytes.
    NetworkKit::Table& table = directory.tables.GetTables()["racing"];
    for (const char* name : {"__rowId", "__ip", "__port", "__time", "NAT", "Game name", "Connected players", "Player limit",
                             "Password protected", "IP address", "Port", "Comment", "__guid"})
        table.columns.push_back({name, NetworkKit::TableCell::kNumeric});
    // All columns start as numeric; those holding text or bytes are retyped here by position, so
    // the indexes must follow the name list above.
    table.columns[1].type = table.columns[5].type = table.columns[11].type = table.columns[12].type = NetworkKit::TableCell::kString;
    table.columns[9].type = NetworkKit::TableCell::kBinary;
    auto row = [](const char* name, size_t ipBytes) {
        NetworkKit::TableRow r;
        std::vector<uint8_t> ips(ipBytes, 0);
        // Copies eight characters without a terminator. The vector is zero-filled, so bytes 8 to
        // 15 stay zero and end the text within its 16-byte slot.
        memcpy(ips.data(), "10.0.0.5", 8);
        // The second address takes bytes 16 to 23, which a 20-byte cell could not hold.
        if (ipBytes >= 32)
            memcpy(ips.data() + 16, "10.0.0.6", 8);
        // Cells stand in column order. The default-made cell is the comment, which must read back
        // as an empty string.
        r.cells = {NetworkKit::TableCell::Number(1), NetworkKit::TableCell::Text("1.2.3.4"), NetworkKit::TableCell::Number(1),
                   NetworkKit::TableCell::Number(0), NetworkKit::TableCell::Number(1), NetworkKit::TableCell::Text(name),
                   NetworkKit::TableCell::Number(3), NetworkKit::TableCell::Number(8), NetworkKit::TableCell::Number(0),
                   NetworkKit::TableCell::Binary(ips), NetworkKit::TableCell::Number(25000), NetworkKit::TableCell(),
                   NetworkKit::TableCell::Text("77")};
        return r;
    };
    table.rows = {row("Whole", 32), row("Odd", 20)};

    master->QueryHostList("racing");
    EXPECT_TRUE(master->IsQueryPending());
    directory.Serve();
    master->NetworkUpdate(); // connected: the query goes out
    directory.Serve();
    master->NetworkUpdate(); // the answer
    // A bad address cell does not cost the row: both hosts are listed, and the odd one merely has
    // no addresses.
    ASSERT_EQ(2u, master->GetHostList().size());
    const HostData& whole = master->GetHostList()[0];
    EXPECT_EQ("Whole", std::string(whole.gameName.c_str()));
    ASSERT_EQ(2u, whole.ip.size());
    EXPECT_EQ("10.0.0.6", std::string(whole.ip[1].c_str()));
    EXPECT_EQ(25000, whole.port);
    EXPECT_EQ("", std::string(whole.comment.c_str()));
    EXPECT_EQ("77", std::string(whole.guid.c_str()));
    EXPECT_TRUE(master->GetHostList()[1].ip.empty());
    EXPECT_EQ(1, Logged("Malformed data inside IP information packet. Size was 20.000000"));
    // One event announces the whole list, not one per row.
    EXPECT_EQ(std::vector<std::string>{"OnMasterServerEvent 4"}, NetworkMessages());

    // Twenty seconds after the last query, an unregistered client's peer shuts down.
    g_WallClock += 19;
    // Nineteen seconds is still short of the limit; the two added next make 21, and the peer goes
    // down on that update.
    master->NetworkUpdate();
    EXPECT_TRUE(master->GetOwnPeer().IsActive());
    g_WallClock += 2;
    master->NetworkUpdate();
    EXPECT_FALSE(master->GetOwnPeer().IsActive());
}

// The idle query peer waits while a registration of this host is still
// connecting to the master server.
TEST_F(NetworkTest, TheQueryPeerStaysUpWhileARegistrationConnects)
{
    SetInternalAddressesForTests(&kAddresses);
    MasterServerHarness directory(23466);
    master->SetMasterServerAddress(directory.peer.GetAddress());
    // Indexing creates an empty table, so the game type is known to the directory although nobody
    // has registered.
    directory.tables.GetTables()["racing"];
    master->QueryHostList("racing");
    directory.Serve();
    master->NetworkUpdate(); // connected: the query goes out
    // A query stops pending once it is sent, not once it is answered, so pending alone does not
    // keep the peer up below.
    ASSERT_FALSE(master->IsQueryPending());
    ASSERT_TRUE(master->GetOwnPeer().IsActive());

    StartServer(26950);
    master->RegisterHost("racing", "Room", "fun");
    ASSERT_TRUE(master->IsRegistrationPending());
    g_WallClock += 21;
    // Only the master-server client is updated. The manager never reads the acceptance, so the
    // registration is still pending when the 21 seconds have passed the idle limit.
    master->NetworkUpdate();
    EXPECT_TRUE(master->GetOwnPeer().IsActive());
}

TEST_F(NetworkTest, AQueryWhoseConnectionFailedCanBeMadeAgain)
{
    // Nothing listens on the master server's port yet.
    master->SetMasterServerAddress(NetworkKit::MakePeerAddress("127.0.0.1", 23466));
    master->QueryHostList("racing");
    ASSERT_TRUE(master->IsQueryPending());
    // The failure arrives as a message, so it takes an update to report it and to clear the
    // pending query.
    master->NetworkUpdate();
    EXPECT_EQ(1, Logged("Failed to connect to master server at 127.0.0.1:23466"));
    EXPECT_EQ(std::vector<std::string>{"OnFailedToConnectToMasterServer 15"}, NetworkMessages());
    EXPECT_FALSE(master->IsQueryPending());

    MasterServerHarness directory(23466);
    master->SetMasterServerAddress(directory.peer.GetAddress());
    // An empty table still counts as an answer: event 4 is raised with no rows in it.
    directory.tables.GetTables()["racing"];
    master->QueryHostList("racing");
    directory.Serve();
    master->NetworkUpdate(); // connected: the query goes out
    directory.Serve();
    master->NetworkUpdate();
    EXPECT_EQ((std::vector<std::string>{"OnFailedToConnectToMasterServer 15", "OnMasterServerEvent 4"}), NetworkMessages());
}

TEST_F(NetworkTest, MasterServerMessagesAreReadWithinTheirBytes)
{
    Peer& own = master->GetOwnPeer();
    // The peer must be running before messages can be put into it; no connection is made, as
    // DeliverForTests names the sender itself.
    own.Startup(1, 0, 0, 0);
    const NetworkKit::PeerAddress from = NetworkKit::MakePeerAddress("10.0.0.3", 23466);
    master->SetMasterServerAddress(from);
    // A length far past the five bytes that follow.
    const uint8_t message[] = {kMasterServerMessage, 0, 0, 3, 0xE8, 'h', 'e', 'l', 'l', 'o'};
    own.DeliverForTests(message, sizeof(message), from);
    const uint8_t empty[] = {kMasterServerMessage, 0, 0, 0, 0};
    own.DeliverForTests(empty, sizeof(empty), from);
    // A row id takes four bytes and only one follows, so the stored id must stay at -1.
    const uint8_t cutRow[] = {kMasterServerRowId, 1};
    own.DeliverForTests(cutRow, sizeof(cutRow), from);
    const uint8_t unknownTable = NetworkKit::kIdDatabaseUnknownTable;
    own.DeliverForTests(&unknownTable, 1, from);
    master->NetworkUpdate();
    EXPECT_EQ(1, Logged("Message from master server: hello"));
    EXPECT_EQ(1, LogCapture::Count("Message from master server"));
    EXPECT_EQ(1, Logged("Unknown message from master server (10.0.0.3:23466) 200"));
    EXPECT_EQ(1, Logged("Unkown game type"));
    EXPECT_EQ(-1, master->GetRowID());
}

TEST_F(NetworkTest, TheConnectionTesterReportsTheNatTypeOrTimesOut)
{
    StartServer(27000);
    Peer tester;
    tester.Startup(4, 0, 27001, 0);
    tester.SetIncomingLimit(4);
    NetworkKit::NatTypeTester detection;
    tester.AttachPlugin(&detection);
    manager->SetConnectionTesterAddress(tester.GetAddress());

    struct Case
    {
        // The type the tester's service detects, and the status Poll must then return. Type 4
        // gives 6, for example, while 5 is no valid type and gives -2 with a log line.
        uint8_t type;
        int32_t status;
    } cases[] = {{0, 2}, {1, 7}, {4, 6}, {5, -2}};
    for (const Case& c : cases)
    {
        detection.natType = c.type;
        manager->StartConnectionTest(1);
        ConnectionTester& t = *manager->GetConnectionTester();
        // The tester takes the connection, Poll sends the request, the tester answers it, and the
        // second Poll reads the result. Leaving out a step would leave that Poll without an
        // answer.
        TakeIds(tester);
        t.Poll(); // accepted: the request goes out
        TakeIds(tester);
        EXPECT_EQ(c.status, t.Poll()) << int(c.type);
    }
    EXPECT_EQ(1, Logged("Connection Tester returned invalid NAT type."));

    // Sixty seconds without an answer.
    manager->StartConnectionTest(2);
    ConnectionTester& t = *manager->GetConnectionTester();
    TakeIds(tester);
    g_WallClock += 61;
    // The result equals that of an invalid type, so the log line is what tells a time-out apart.
    EXPECT_EQ(-2, t.Poll());
    EXPECT_EQ(1, Logged("Timeout during connection test"));
    // An answer after the time-out finds no test running.
    EXPECT_EQ(0, t.GetTestState());
}

TEST_F(NetworkTest, NatResultsReachScripts)
{
    ASSERT_EQ(NetworkKit::kStarted, manager->GetPeer().Startup(2, 0, 0, 0));
    const NetworkKit::PeerAddress facilitator = NetworkKit::MakePeerAddress("10.0.0.8", 50005);
    // The identifier, then the target as eight big-endian bytes, here 7.
    const uint8_t notConnected[9] = {NetworkKit::kIdNatTargetNotConnected, 0, 0, 0, 0, 0, 0, 0, 7};
    // The top bit of the second byte tells which end started the attempt: 0x80 is logged as
    // initiating, 0x00 as receiving.
    const uint8_t failedHere[2] = {NetworkKit::kIdNatPunchthroughFailed, 0x80};
    const uint8_t failedThere[2] = {NetworkKit::kIdNatPunchthroughFailed, 0x00};
    // make_pair turns the arrays into pointers, which gives the three pairs one type but loses the
    // lengths; hence the explicit 9 and 2. The 33 passed below is the target number in the two
    // failure lines.
    for (auto m : {std::make_pair(notConnected, 9u), std::make_pair(failedHere, 2u), std::make_pair(failedThere, 2u)})
        manager->GetPeer().DeliverForTests(m.first, m.second, facilitator, 33);
    manager->NetworkUpdate();
    EXPECT_EQ(1, Logged("NAT target 7 not connected to NAT facilitator 10.0.0.8:50005\n"));
    EXPECT_EQ(1, Logged("Initiating NAT punchthrough attempt to target 33 failed\n"));
    EXPECT_EQ(1, Logged("Receiving NAT punchthrough attempt from target 33 failed\n"));
    // Three messages went in and two come out, so one of the punch-through failures is only
    // logged.
    EXPECT_EQ((std::vector<std::string>{"OnFailedToConnect 69", "OnFailedToConnect 73"}), NetworkMessages());
}

TEST(NetworkPing, RequestsThatCannotBeSentFail)
{
    LogCapture::Scope capture;
    struct Case
    {
        const char* address;
        const char* error;
    } cases[] = {
        {"", "No IP present in PingTime structure."},
        {"not an address", "Incorrectly formatted IP address."},
        {"::ffff:127.0.0.1", "Ping address is IPv4 mapped to IPv6, but we do not handle mapped addresses."},
    };
    for (const Case& c : cases)
    {
        PingTime* ping = NewPingTime(c.address);
        // Keeps a reference of the test's own until the result has been read; the release below
        // matches it.
        RetainPingTime(ping);
        RunPing(ping);
        // Both start at values the test does not expect, which shows that ReadPingTime writes them
        // even after a failure.
        int32_t time = 0;
        bool done = true;
        ReadPingTime(*ping, time, done);
        EXPECT_EQ(-1, time) << c.address;
        EXPECT_FALSE(done) << c.address;
        ReleasePingTime(ping);
        EXPECT_EQ(1, LogCapture::Count(c.error)) << c.address;
    }
    unsigned char echo[64];
    BuildEchoRequest(false, echo);
    // 8 is the ICMP type of an echo request, and the payload starts behind the eight-byte header.
    EXPECT_EQ(8, echo[0]);
    EXPECT_EQ('X', echo[8]);
    EXPECT_EQ(0, echo[63]);
    EXPECT_EQ(0, InternetChecksum(echo, 64)) << "a packet with its checksum sums to zero";
}

TEST(NetworkPing, AnEchoToTheLoopbackWhereTheSystemAllowsIt)
{
    std::ifstream range("/proc/sys/net/ipv4/ping_group_range");
    // An empty range: if the file cannot be opened, both values stay as they are, no group fits
    // and the test is skipped.
    long low = 1, high = 0;
    range >> low >> high;
    const long gid = long(getgid());
    if (!(gid >= low && gid <= high))
        GTEST_SKIP() << "datagram ICMP sockets are not open to this group (net.ipv4.ping_group_range " << low << " " << high << ")";
    LogCapture::Scope capture;
    PingTime* ping = NewPingTime("127.0.0.1");
    RetainPingTime(ping);
    RunPing(ping);
    int32_t time = -1;
    bool done = false;
    ReadPingTime(*ping, time, done);
    EXPECT_TRUE(done);
    // Zero is allowed, as a loopback answer can take less than a millisecond. The first log line
    // is added only when there is one.
    EXPECT_GE(time, 0) << (LogCapture::Messages().empty() ? "" : LogCapture::Messages()[0]);
    ReleasePingTime(ping);
}
