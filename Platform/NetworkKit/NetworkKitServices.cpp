/*
 * Carries a small table database and a NAT punch-through handshake over a peer's messages, with
 * each side a plug-in on that peer. Requests are written field by field into a bit stream with no
 * field tags, so each writer and its reader must keep the same order and types. A server-side
 * plug-in claims the message ids it knows in TakeMessage, works on its own state or its peer's
 * connections, and replies to the packet's sender. Sending methods do nothing while no peer is
 * attached, and TakeMessage relies on being attached. Results come back later as messages, not as
 * return values.
 */
#include "Platform/NetworkKit/NetworkKitServices.h"

namespace NetworkKit
{
namespace
{
// Limit handed to every compressed text read here: table names, passwords, column names and text
// cells.
const uint32_t kMaxTableText = 65535;
// The message the facilitator sends both ends of a punch-through; their
// plug-ins turn it into 74 from the other end.
const uint8_t kIdNatConnectNow = 72;

// Writes the empty flag and then, for a filled cell, only the value that its type selects. The
// type itself is not written, so the reader has to learn it elsewhere: from the table's columns in
// Serialize, or from the byte UpdateRow puts before each cell.
void WriteCell(BitStream& out, const TableCell& cell)
{
    out.Write(cell.isEmpty);
    if (cell.isEmpty)
        return;
    switch (cell.type)
    {
        case TableCell::kNumeric: out.Write(cell.number); break;
        case TableCell::kString: out.WriteCompressedString(cell.text); break;
        case TableCell::kBinary:
            out.Write(uint32_t(cell.binary.size()));
            out.WriteBytes(cell.binary.data(), cell.binary.size());
            break;
    }
}

// Counterpart of WriteCell. The caller supplies the type, and the cell is reset first so nothing
// from an earlier use survives. An empty cell still keeps its type.
bool ReadCell(BitStream& in, TableCell::Type type, TableCell& cell)
{
    cell = TableCell();
    cell.type = type;
    if (!in.Read(cell.isEmpty))
        return false;
    if (cell.isEmpty)
        return true;
    switch (type)
    {
        case TableCell::kNumeric: return in.Read(cell.number);
        case TableCell::kString: return in.ReadCompressedString(cell.text, kMaxTableText);
        case TableCell::kBinary:
        {
            uint32_t n = 0;
            // The length is checked against the bits left before anything is allocated. The
            // product needs 64 bits: a claimed length of 536870912 bytes is 4294967296 bits, which
            // would wrap to 0 in 32 bits and pass.
            if (!in.Read(n) || uint64_t(n) * 8 > in.GetUnreadBitCount())
                return false;
            cell.binary.resize(n);
            return in.ReadBytes(cell.binary.data(), n);
        }
    }
    return false;
}

bool ReadType(BitStream& in, TableCell::Type& type)
{
    uint8_t t = 0;
    // Accepts 0, 1 and 2 and refuses 3 and up before the cast, so later switches on the type only
    // meet declared values.
    if (!in.Read(t) || t > TableCell::kBinary)
        return false;
    type = TableCell::Type(t);
    return true;
}

void WriteHeader(BitStream& out, uint8_t id, const uint8_t header[3], const std::string& table, const std::string& password)
{
    out.Write(id);
    out.WriteBytes(header, 3);
    out.WriteCompressedString(table);
    out.WriteCompressedString(password);
}
} // namespace

// A default cell is empty, so this and the two makers below must clear the flag; otherwise
// WriteCell would send the flag and drop the value.
TableCell TableCell::Number(double v)
{
    TableCell c;
    c.isEmpty = false;
    c.type = kNumeric;
    c.number = v;
    return c;
}

TableCell TableCell::Text(const std::string& v)
{
    TableCell c;
    c.isEmpty = false;
    c.type = kString;
    c.text = v;
    return c;
}

TableCell TableCell::Binary(const std::vector<uint8_t>& v)
{
    TableCell c;
    c.isEmpty = false;
    c.type = kBinary;
    c.binary = v;
    return c;
}

// Columns go first because their types tell the reader how to decode the cells, which carry no
// type of their own.
void Table::Serialize(BitStream& out) const
{
    out.Write(uint16_t(columns.size()));
    for (const TableColumn& c : columns)
    {
        out.WriteCompressedString(c.name);
        out.Write(uint8_t(c.type));
    }
    out.Write(uint32_t(rows.size()));
    for (const TableRow& r : rows)
    {
        out.Write(r.rowId);
        for (size_t i = 0; i < columns.size(); ++i)
        {
            // A row shorter than the column list is padded with empty cells, so every row sends
            // exactly one cell per column.
            TableCell cell = i < r.cells.size() ? r.cells[i] : TableCell();
            // The reader decodes by column type, so the copy is forced to it. A text cell under a
            // numeric column goes out as its number field, 0 unless set, and the stream stays in
            // step.
            cell.type = columns[i].type;
            WriteCell(out, cell);
        }
    }
}

// Replaces the present contents. After a false return the table may hold the columns and rows read
// so far, so the caller should not use it.
bool Table::Deserialize(BitStream& in)
{
    columns.clear();
    rows.clear();
    uint16_t columnCount = 0;
    if (!in.Read(columnCount))
        return false;
    for (uint16_t i = 0; i < columnCount; ++i)
    {
        TableColumn c;
        if (!in.ReadCompressedString(c.name, kMaxTableText) || !ReadType(in, c.type))
            return false;
        columns.push_back(c);
    }
    uint32_t rowCount = 0;
    // Every row takes at least its id and one bit per cell.
    if (!in.Read(rowCount) || uint64_t(rowCount) * (32 + columnCount) > in.GetUnreadBitCount())
        return false;
    for (uint32_t r = 0; r < rowCount; ++r)
    {
        TableRow row;
        if (!in.Read(row.rowId))
            return false;
        row.cells.resize(columnCount);
        for (uint16_t i = 0; i < columnCount; ++i)
            if (!ReadCell(in, columns[i].type, row.cells[i]))
                return false;
        rows.push_back(std::move(row));
    }
    return true;
}

void TableClient::QueryTable(const RequestHeader header, const std::string& table, const std::string& password,
                             const std::vector<std::string>& columns, const std::vector<uint32_t>& rowIds,
                             const PeerAddress& server, bool broadcast)
{
    if (!m_Peer)
        return;
    BitStream out;
    WriteHeader(out, kIdDatabaseQueryRequest, header, table, password);
    out.Write(uint8_t(columns.size()));
    for (const std::string& c : columns)
        out.WriteCompressedString(c);
    out.Write(uint8_t(rowIds.size()));
    for (uint32_t id : rowIds)
        out.Write(id);
    m_Peer->Send(out, kHighPriority, kReliableOrdered, 0, server, broadcast);
}

void TableClient::UpdateRow(const RequestHeader header, const std::string& table, const std::string& password,
                            uint8_t mode, bool hasRowId, uint32_t rowId, const std::vector<NamedCell>& cells,
                            const PeerAddress& server, bool broadcast)
{
    if (!m_Peer)
        return;
    BitStream out;
    WriteHeader(out, kIdDatabaseUpdateRow, header, table, password);
    out.Write(mode);
    out.Write(hasRowId);
    // The id is present only when the flag before it is set; the server reads it under the same
    // condition.
    if (hasRowId)
        out.Write(rowId);
    out.Write(uint8_t(cells.size()));
    for (const NamedCell& c : cells)
    {
        out.WriteCompressedString(c.column);
        out.Write(uint8_t(c.cell.type));
        WriteCell(out, c.cell);
    }
    m_Peer->Send(out, kHighPriority, kReliableOrdered, 0, server, broadcast);
}

void TableClient::RemoveRow(const std::string& table, const std::string& password, uint32_t rowId,
                            const PeerAddress& server, bool broadcast)
{
    if (!m_Peer)
        return;
    // The server reads three header bytes for every kind of request, so a removal has to send them
    // too, though its caller supplies none.
    const uint8_t header[3] = {0, 0, 0};
    BitStream out;
    WriteHeader(out, kIdDatabaseRemoveRow, header, table, password);
    out.Write(rowId);
    m_Peer->Send(out, kHighPriority, kReliableOrdered, 0, server, broadcast);
}

void TableServer::Answer(const PeerAddress& to, uint8_t id)
{
    m_Peer->Send(&id, 1, kHighPriority, kReliableOrdered, 0, to, false);
}

// Returning false leaves a message to others; true means it was taken. A table request that is cut
// short is taken and dropped without an answer. The password is checked before the request kinds
// part, so it covers queries, updates and removals alike.
bool TableServer::TakeMessage(const Packet& packet)
{
    if (packet.length == 0 || (packet.data[0] != kIdDatabaseQueryRequest && packet.data[0] != kIdDatabaseUpdateRow &&
                               packet.data[0] != kIdDatabaseRemoveRow))
        return false;
    BitStream in(packet.data, packet.length);
    uint8_t id = 0, header[3];
    std::string name, password;
    if (!in.Read(id) || !in.ReadBytes(header, 3) || !in.ReadCompressedString(name, kMaxTableText) ||
        !in.ReadCompressedString(password, kMaxTableText))
        return true;
    if (password != m_Password)
    {
        Answer(packet.sender, kIdDatabaseIncorrectPassword);
        return true;
    }
    if (id == kIdDatabaseQueryRequest)
    {
        auto it = m_Tables.find(name);
        if (it == m_Tables.end())
        {
            Answer(packet.sender, kIdDatabaseUnknownTable);
            return true;
        }
        BitStream out;
        out.Write(uint8_t(kIdDatabaseQueryReply));
        it->second.Serialize(out);
        m_Peer->Send(out, kHighPriority, kReliableOrdered, 0, packet.sender, false);
        return true;
    }
    if (id == kIdDatabaseRemoveRow)
    {
        uint32_t rowId = 0;
        auto it = m_Tables.find(name);
        // The lookup uses find so that a removal never creates a table. An unknown table or row id
        // is ignored, and the sender gets no reply either way.
        if (in.Read(rowId) && it != m_Tables.end())
        {
            std::vector<TableRow>& rows = it->second.rows;
            for (size_t i = 0; i < rows.size(); ++i)
                if (rows[i].rowId == rowId)
                {
                    rows.erase(rows.begin() + std::ptrdiff_t(i));
                    break;
                }
        }
        return true;
    }
    uint8_t mode = 0, count = 0;
    bool hasRowId = false;
    uint32_t rowId = 0;
    if (!in.Read(mode) || !in.Read(hasRowId) || (hasRowId && !in.Read(rowId)) || !in.Read(count))
        return true;
    // All cells are decoded before the table is touched, so a malformed update neither creates a
    // table nor leaves a row half changed.
    std::vector<NamedCell> cells(count);
    for (NamedCell& c : cells)
    {
        TableCell::Type type;
        if (!in.ReadCompressedString(c.column, kMaxTableText) || !ReadType(in, type) || !ReadCell(in, type, c.cell))
            return true;
    }
    Table& table = m_Tables[name];
    // The first update fixes the columns. Cells named "a" and "b" give seven: the server's at 0 to
    // 3, the sender's at 4 and 5, the identifier at 6. Later updates add none, and cells whose
    // name matches no column are dropped.
    if (table.columns.empty())
    {
        table.columns = {{"__rowId", TableCell::kNumeric}, {"__ip", TableCell::kString}, {"__port", TableCell::kNumeric},
                         {"__time", TableCell::kNumeric}};
        for (const NamedCell& c : cells)
            table.columns.push_back({c.column, c.cell.type});
        table.columns.push_back({"__guid", TableCell::kString});
    }
    TableRow* row = nullptr;
    for (TableRow& r : table.rows)
        if (hasRowId && r.rowId == rowId)
            row = &r;
    if (!row)
    {
        table.rows.push_back(TableRow());
        row = &table.rows.back();
        // New ids come from one counter shared by all tables, even when the request named an id
        // that was not found: asking for row 50 on a fresh server creates row 1.
        row->rowId = m_NextRowId++;
    }
    // The row is rebuilt, not merged: a column that this update does not name becomes empty, even
    // if it held a value before.
    row->cells.assign(table.columns.size(), TableCell());
    row->cells[0] = TableCell::Number(row->rowId);
    row->cells[1] = TableCell::Text(packet.sender.ToString(false));
    row->cells[2] = TableCell::Number(packet.sender.port);
    row->cells[3] = TableCell::Number(double(GetTime()));
    for (const NamedCell& c : cells)
        for (size_t i = 4; i < table.columns.size(); ++i)
            if (table.columns[i].name == c.column)
                row->cells[i] = c.cell;
    row->cells.back() = TableCell::Text(GUIDToText(packet.guid));
    if (onRowUpdated)
        onRowUpdated(name, row->rowId, packet.sender);
    return true;
}

// True means only that the request was sent. The outcome arrives later as a message: 74 once the
// facilitator has told this end to connect, or 69 if it does not know the target.
bool NatPunchthroughClient::OpenNAT(NetworkGUID target, const PeerAddress& facilitator)
{
    if (!m_Peer)
        return false;
    BitStream out;
    out.Write(uint8_t(kIdNatOpenRequest));
    out.Write(uint64_t(target));
    return m_Peer->Send(out, kHighPriority, kReliableOrdered, 0, facilitator, false) != 0;
}

// Reads the fields in the order the facilitator's tell writes them, then queues a local 74 that
// appears to come from the other end, with that end's address and guid. Its second byte is 1 on
// the side that asked and 0 on the other.
bool NatPunchthroughClient::TakeMessage(const Packet& packet)
{
    if (packet.length == 0 || packet.data[0] != kIdNatConnectNow)
        return false;
    BitStream in(packet.data, packet.length);
    uint8_t id = 0, initiator = 0;
    uint32_t ip = 0;
    uint16_t port = 0;
    uint64_t guid = 0;
    if (!in.Read(id) || !in.Read(initiator) || !in.Read(ip) || !in.Read(port) || !in.Read(guid))
        return true;
    PeerAddress other;
    other.ipv4 = ip;
    other.port = port;
    other.slot = 0;
    const uint8_t success[2] = {kIdNatPunchthroughSucceeded, initiator};
    m_Peer->PushLocal(success, 2, other, guid);
    return true;
}

bool NatFacilitator::TakeMessage(const Packet& packet)
{
    if (packet.length == 0 || packet.data[0] != kIdNatOpenRequest)
        return false;
    BitStream in(packet.data, packet.length);
    uint8_t id = 0;
    uint64_t target = 0;
    if (!in.Read(id) || !in.Read(target))
        return true;
    // Only peers connected to the facilitator can be found, so the target must have connected to
    // it before anyone asks for it.
    const PeerAddress targetAddress = m_Peer->AddressOf(target);
    if (targetAddress.IsUnassigned())
    {
        BitStream out;
        out.Write(uint8_t(kIdNatTargetNotConnected));
        out.Write(target);
        m_Peer->Send(out, kHighPriority, kReliableOrdered, 0, packet.sender, false);
        return true;
    }
    auto tell = [&](const PeerAddress& to, bool initiator, const PeerAddress& other, uint64_t otherGuid) {
        BitStream out;
        out.Write(kIdNatConnectNow);
        out.Write(uint8_t(initiator ? 1 : 0));
        out.Write(other.ipv4);
        out.Write(other.port);
        out.Write(otherGuid);
        m_Peer->Send(out, kHighPriority, kReliableOrdered, 0, to, false);
    };
    // Each end is told the other's address and guid, and the requester is marked as initiator.
    // Both need the message, since each raises its own 74 from it.
    tell(packet.sender, true, targetAddress, target);
    tell(targetAddress, false, packet.sender, packet.guid);
    return true;
}

// The answer, 108 with the type byte, is not taken by this plug-in, so the application has to look
// for it among its received messages.
void NatTypeRequester::RequestNatType(const PeerAddress& tester)
{
    if (!m_Peer)
        return;
    const uint8_t request = kIdNatTypeDetectionRequest;
    m_Peer->Send(&request, 1, kHighPriority, kReliable, 0, tester, false);
}

bool NatTypeTester::TakeMessage(const Packet& packet)
{
    if (packet.length == 0 || packet.data[0] != kIdNatTypeDetectionRequest)
        return false;
    const uint8_t answer[2] = {kIdNatTypeDetectionResult, natType};
    m_Peer->Send(answer, 2, kHighPriority, kReliable, 0, packet.sender, false);
    return true;
}
} // namespace NetworkKit
