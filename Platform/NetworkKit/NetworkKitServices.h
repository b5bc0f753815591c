#pragma once
// The kit's services, each a plug-in: the table service (a client that
// sends queries, row updates and removals, and the server that keeps the
// tables and answers with 78, 79 or 80), NAT punch-through through a
// facilitator (74 on success, 69 when the target is not known to the
// facilitator) and NAT-type detection (a tester answers 108 with the type).

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Platform/NetworkKit/NetworkKitPeer.h"

namespace NetworkKit
{
struct TableCell
{
    enum Type : uint8_t
    {
        kNumeric,
        kString,
        kBinary
    };
    bool isEmpty = true;
    Type type = kNumeric;
    double number = 0.0;
    std::string text;
    std::vector<uint8_t> binary;

    static TableCell Number(double v);
    static TableCell Text(const std::string& v);
    static TableCell Binary(const std::vector<uint8_t>& v);
};

struct TableColumn
{
    std::string name;
    TableCell::Type type = TableCell::kNumeric;
};

struct TableRow
{
    uint32_t rowId = 0;
    std::vector<TableCell> cells; // one per column
};

struct Table
{
    std::vector<TableColumn> columns;
    std::vector<TableRow> rows;

    void Serialize(BitStream& out) const;
    // False for a stream that does not hold a whole table (counts, lengths
    // and types are checked against what remains).
    bool Deserialize(BitStream& in);
};

// A cell sent with a row update, by column name.
struct NamedCell
{
    std::string column;
    TableCell cell;
};

class TableClient : public Plugin
{
public:
    typedef uint8_t RequestHeader[3];
    void QueryTable(const RequestHeader header, const std::string& table, const std::string& password,
                    const std::vector<std::string>& columns, const std::vector<uint32_t>& rowIds,
                    const PeerAddress& server, bool broadcast);
    // Update mode 1 updates the row or adds it.
    void UpdateRow(const RequestHeader header, const std::string& table, const std::string& password, uint8_t mode,
                   bool hasRowId, uint32_t rowId, const std::vector<NamedCell>& cells, const PeerAddress& server,
                   bool broadcast);
    void RemoveRow(const std::string& table, const std::string& password, uint32_t rowId, const PeerAddress& server,
                   bool broadcast);
};

// The table service: tables made by their first update; every row carries
// four cells of the server's (row id, sender IP, sender port, update time)
// before the sender's cells and the sender's identifier text after them.
class TableServer : public Plugin
{
public:
    bool TakeMessage(const Packet& packet) override;
    // Refuses queries and updates without it.
    void SetPassword(const std::string& password) { m_Password = password; }
    std::map<std::string, Table>& GetTables() { return m_Tables; }
    // Told of every row an update made or changed.
    std::function<void(const std::string& table, uint32_t rowId, const PeerAddress& sender)> onRowUpdated;

private:
    void Answer(const PeerAddress& to, uint8_t id);
    std::map<std::string, Table> m_Tables;
    std::string m_Password;
    uint32_t m_NextRowId = 1;
};

class NatPunchthroughClient : public Plugin
{
public:
    // Asks the facilitator to open a way to the target.
    bool OpenNAT(NetworkGUID target, const PeerAddress& facilitator);
    bool TakeMessage(const Packet& packet) override;
};

// The facilitator's side.
class NatFacilitator : public Plugin
{
public:
    bool TakeMessage(const Packet& packet) override;
};

class NatTypeRequester : public Plugin
{
public:
    void RequestNatType(const PeerAddress& tester);
};

// The tester's side: answers every request with the type it is given.
class NatTypeTester : public Plugin
{
public:
    bool TakeMessage(const Packet& packet) override;
    uint8_t natType = 0;
};
} // namespace NetworkKit
