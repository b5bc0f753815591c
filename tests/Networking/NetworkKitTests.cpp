/*
 * Tests the networking kit on its own, with several peers in one process talking over the loopback
 * address. It covers the packing of bits, the life of a connection, calls by name, and the table
 * and NAT services. Connect and Send only start something: the outcome is a packet that the
 * receiving peer must fetch, and a service plugin does its work while its peer is being drained.
 * That is why the tests drain peers in a set order, often without looking at the result.
 */
#include <gtest/gtest.h>

#include "Platform/NetworkKit/BitStream.h"
#include "Platform/NetworkKit/NetworkKitPeer.h"
#include "Platform/NetworkKit/NetworkKitServices.h"

namespace network_kit_tests
{

using namespace NetworkKit;
using NetworkKit::kHighPriority;  // not the thread priority, which a batch may include too

namespace
{
// Empties the peer's queue and returns the first byte of each packet, or 0 for an empty one. Every
// packet goes back to the peer that gave it, and attached plugins get their turn on the way.
std::vector<uint8_t> Take(Peer& peer)
{
    std::vector<uint8_t> ids;
    while (Packet* p = peer.Receive())
    {
        ids.push_back(p->length ? p->data[0] : 0);
        peer.HandBack(p);
    }
    return ids;
}
} // namespace

TEST(NetworkKitBitStream, BigEndianValuesBitsAndShortReads)
{
    BitStream s;
    // A single leading bit puts every later value off the byte boundary, so the reads below also
    // test shifting across bytes.
    s.Write(true);
    s.Write(int32_t(0x01020304));
    s.Write(1.5f);
    const uint8_t bytes[2] = {0xAB, 0x05};
    s.WriteBits(bytes, 11, true); // AB as 8 bits, then the low 3 bits of 05
    s.WriteCompressedString("hi");
    // The last two terms belong to the string. The sum is 108 bits, which fills 13 bytes and half
    // of a fourteenth.
    EXPECT_EQ(1u + 32 + 32 + 11 + 16 + 16, s.GetBitCount());
    // The shift binds tighter than the or: 0x01 >> 1 is 0, which leaves 0x80.
    EXPECT_EQ(0x80 | 0x01 >> 1, s.GetData()[0]); // the bit, then the int's first byte shifted by one

    // The exact bit count matters: 14 bytes are 112 bits, and the four padding bits would
    // otherwise count as unread.
    BitStream r(s.GetData(), s.GetByteCount(), s.GetBitCount());
    bool b = false;
    int32_t i = 0;
    float f = 0;
    uint8_t back[2] = {0, 0};
    std::string text;
    // The reads must follow the order of the writes, as the stream holds no type marks.
    ASSERT_TRUE(r.Read(b) && r.Read(i) && r.Read(f) && r.ReadBits(back, 11, true) && r.ReadCompressedString(text, 10));
    EXPECT_TRUE(b);
    EXPECT_EQ(0x01020304, i);
    EXPECT_EQ(1.5f, f);
    EXPECT_EQ(0xAB, back[0]);
    EXPECT_EQ(0x05, back[1]);
    EXPECT_EQ("hi", text);
    // Nothing left: reads fail and leave the position.
    EXPECT_FALSE(r.Read(i));
    EXPECT_EQ(0u, r.GetUnreadBitCount());
    BitStream longText;
    longText.WriteCompressedString("abcdef");
    // Six characters exceed the limit of five. The read fails and goes back to the start, past no
    // part of the length.
    EXPECT_FALSE(longText.ReadCompressedString(text, 5));
    EXPECT_EQ(0u, longText.GetReadOffset());
}

TEST(NetworkKitPeer, ConnectSendCloseAndTheirMessages)
{
    Peer server, client, full;
    ASSERT_EQ(kStarted, server.Startup(4, 0, 25000, 0));
    // Started with room for four connections, but this lower limit decides how many others may
    // connect to it.
    server.SetIncomingLimit(1);
    ASSERT_EQ(kStarted, client.Startup(1, 0, 0, 0));
    ASSERT_EQ(kStarted, full.Startup(1, 0, 0, 0));
    // The port stays taken while the server is up, so a second peer on it is refused at Startup.
    EXPECT_EQ(kPortInUse, Peer().Startup(1, 0, 25000, 0));

    // kConnecting only says that the attempt began; acceptance, refusal and failure all arrive
    // later as packets.
    ASSERT_EQ(kConnecting, client.Connect("127.0.0.1", 25000, nullptr, 0));
    EXPECT_EQ(std::vector<uint8_t>{kIdConnectionRequestAccepted}, Take(client));
    EXPECT_EQ(std::vector<uint8_t>{kIdNewIncomingConnection}, Take(server));
    EXPECT_TRUE(server.IsConnected(client.GetAddress()));
    // The server's one incoming slot is taken.
    full.Connect("localhost", 25000, nullptr, 0);
    EXPECT_EQ(std::vector<uint8_t>{kIdNoFreeIncomingConnections}, Take(full));
    // Nobody there.
    full.Connect("127.0.0.1", 25001, nullptr, 0);
    EXPECT_EQ(std::vector<uint8_t>{kIdConnectionAttemptFailed}, Take(full));
    // A name that cannot be resolved is reported by the return value.
    EXPECT_EQ(kUnknownHost, full.Connect("nowhere.invalid", 1, nullptr, 0));

    const uint8_t hello[2] = {200, 7};
    EXPECT_NE(0u, client.Send(hello, 2, kHighPriority, kReliableOrdered, 0, server.GetAddress(), false));
    // Without a connection nothing is sent and the result is 0. The server's queue below confirms
    // it by holding just one packet.
    EXPECT_EQ(0u, full.Send(hello, 2, kHighPriority, kReliableOrdered, 0, server.GetAddress(), false));
    EXPECT_EQ(std::vector<uint8_t>{200}, Take(server));

    // Passing true sends the other end a notice, which it reads before its connection count is
    // checked.
    client.CloseConnection(server.GetAddress(), true);
    EXPECT_EQ(std::vector<uint8_t>{kIdDisconnectionNotification}, Take(server));
    EXPECT_EQ(0u, server.GetConnectionCount());
}

TEST(NetworkKitPeer, NamedCallsCarryTheirStreamAndTimestamp)
{
    Peer a, b;
    a.Startup(2, 0, 0, 0);
    b.Startup(2, 0, 0, 0);
    b.SetIncomingLimit(2);
    // b was started with port 0, so its real port has to be asked for.
    a.Connect("127.0.0.1", b.GetAddress().port, nullptr, 0);
    // Clears the connection packets on both sides, so that the next Receive on b returns the call
    // itself.
    Take(a);
    Take(b);
    // Static, because the handler below captures nothing and can still reach these.
    static int32_t s_Seen = 0;
    static uint64_t s_Stamp = 0;
    b.RegisterRPC("Add", [](RemoteCall* p) {
        // Rounds the bits up to whole bytes: 32 bits give (32 + 7) / 8 = 4.
        BitStream in(p->data, (p->bitCount + 7) / 8, p->bitCount);
        in.Read(s_Seen);
        s_Stamp = p->timestamp;
    }, nullptr);
    BitStream args;
    args.Write(int32_t(41));
    const uint64_t stamp = 1234;
    ASSERT_TRUE(a.RPC("Add", &args, kHighPriority, kReliableOrdered, 0, b.GetAddress(), false, &stamp));
    Packet* p = b.Receive();
    ASSERT_NE(nullptr, p);
    // An empty text means the call was handled; otherwise the text says what went wrong.
    EXPECT_EQ("", b.HandleRPC(p->data, p->length, p->sender));
    EXPECT_EQ(41, s_Seen);
    EXPECT_EQ(1234u, s_Stamp);
    b.HandBack(p);
    // Sending succeeds although b has no such function; only the receiving end finds out.
    ASSERT_TRUE(a.RPC("Missing", &args, kHighPriority, kReliableOrdered, 0, b.GetAddress(), false, nullptr));
    p = b.Receive();
    EXPECT_NE("", b.HandleRPC(p->data, p->length, p->sender));
    b.HandBack(p);
    const uint8_t cut[3] = {kIdRemoteProcedureCall, 9, 'A'};
    EXPECT_EQ("Malformed remote procedure call", b.HandleRPC(cut, 3, a.GetAddress()));
}

TEST(NetworkKitServices, TablesAndPunchThrough)
{
    Peer server, client;
    server.Startup(4, 0, 0, 0);
    server.SetIncomingLimit(4);
    // Two connections are needed, one to the table server and later one to the facilitator.
    client.Startup(2, 0, 0, 0);
    TableServer tables;
    TableClient queries;
    server.AttachPlugin(&tables);
    client.AttachPlugin(&queries);
    client.Connect("127.0.0.1", server.GetAddress().port, nullptr, 0);
    Take(client);
    const uint8_t header[3] = {2, 0, 0};
    // The table does not exist yet. Draining the server runs the query, and the reply waits at the
    // client.
    queries.QueryTable(header, "games", "", {}, {}, server.GetAddress(), false);
    Take(server);
    EXPECT_EQ(std::vector<uint8_t>{kIdDatabaseUnknownTable}, Take(client));
    // The first row creates the table and its columns.
    queries.UpdateRow(header, "games", "", 1, false, 0, {{"Game name", TableCell::Text("Room")}, {"Port", TableCell::Number(7)}},
                      server.GetAddress(), false);
    Take(server);
    queries.QueryTable(header, "games", "", {}, {}, server.GetAddress(), false);
    Take(server);
    // Fetched by hand because the bytes are needed, where Take would keep only the identifier.
    Packet* answer = client.Receive();
    ASSERT_NE(nullptr, answer);
    ASSERT_EQ(kIdDatabaseQueryReply, answer->data[0]);
    BitStream in(answer->data, answer->length);
    // Skips the identifier byte, behind which the table starts.
    in.SkipBits(8);
    Table table;
    ASSERT_TRUE(table.Deserialize(in));
    ASSERT_EQ(1u, table.rows.size());
    ASSERT_EQ(7u, table.rows[0].cells.size()); // 4 of the server's, 2 sent, the identifier
    EXPECT_EQ("Room", table.rows[0].cells[4].text);
    EXPECT_EQ(GUIDToText(client.GetGUID()), table.rows[0].cells[6].text);
    client.HandBack(answer);
    // A table whose row count cannot be in the bytes.
    BitStream bad;
    // One column named "x", then a claim of a million rows with nothing behind it, which
    // Deserialize must refuse.
    bad.Write(uint16_t(1));
    bad.WriteCompressedString("x");
    bad.Write(uint8_t(0));
    bad.Write(uint32_t(1000000));
    EXPECT_FALSE(table.Deserialize(bad));

    // Punch-through: the facilitator knows the target; both ends hear 74.
    Peer facilitator, host;
    facilitator.Startup(4, 0, 0, 0);
    facilitator.SetIncomingLimit(4);
    host.Startup(2, 0, 0, 0);
    NatFacilitator punchServer;
    NatPunchthroughClient clientPunch, hostPunch;
    facilitator.AttachPlugin(&punchServer);
    client.AttachPlugin(&clientPunch);
    host.AttachPlugin(&hostPunch);
    client.Connect("127.0.0.1", facilitator.GetAddress().port, nullptr, 0);
    host.Connect("127.0.0.1", facilitator.GetAddress().port, nullptr, 0);
    Take(client);
    Take(host);
    Take(facilitator);
    // The target is named by its GUID; the client learns the address only from the result.
    clientPunch.OpenNAT(host.GetGUID(), facilitator.GetAddress());
    Take(facilitator);
    Packet* ours = client.Receive();
    ASSERT_NE(nullptr, ours);
    EXPECT_EQ(kIdNatPunchthroughSucceeded, ours->data[0]);
    // The second byte is 1 at the end that asked and 0 at the other. The sender is the far end,
    // not the facilitator.
    EXPECT_EQ(1, ours->data[1]);
    EXPECT_EQ(host.GetAddress(), ours->sender);
    client.HandBack(ours);
    Packet* theirs = host.Receive();
    ASSERT_NE(nullptr, theirs);
    EXPECT_EQ(0, theirs->data[1]);
    host.HandBack(theirs);
    clientPunch.OpenNAT(999, facilitator.GetAddress());
    Take(facilitator);
    EXPECT_EQ(std::vector<uint8_t>{kIdNatTargetNotConnected}, Take(client));
}

}  // namespace network_kit_tests
