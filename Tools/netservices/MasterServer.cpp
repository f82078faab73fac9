// The master server: tables of host rows by game type. A host's update (75: table, password, mode,
// has-row-ID bit, [uint32 row ID], uint8 cell count, cells) keeps one row per host address, the first
// answered with its row ID (200); a query (77: table, password) is answered with the rows (78: uint32
// count; per row uint8 cell count, then the row ID, the host's address text and port, the seconds
// since its last update, the host's cells and its transport GUID text), or 79 for a table nobody
// registered in. A table's password is the one its first row gave; others get 80. A host's rows go
// when it leaves or removes them (76: table, password, uint32 row ID).
#include "Tools/netservices/Services.h"

#include "Platform/NetKit/NetworkUtility.h"
#include "Platform/NetKit/StringCompressor.h"

#include <chrono>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

namespace netservices
{
namespace
{
enum : uint8_t
{
    ID_DATABASE_UPDATE_ROW = 75,
    ID_DATABASE_REMOVE_ROW = 76,
    ID_DATABASE_QUERY_REQUEST = 77,
    ID_DATABASE_QUERY_REPLY = 78,
    ID_DATABASE_UNKNOWN_TABLE = 79,
    ID_DATABASE_INCORRECT_PASSWORD = 80,
    ID_MASTERSERVER_HOST_ID = 200,
};

// A cell: column name, type (0 number as float64, 1 text, 2 bytes with a uint32 length).
struct Cell
{
    std::string column;
    uint8_t type = 0;
    double number = 0;
    std::string text;
    std::vector<uint8_t> bytes;

    bool Read(netkit::BitStream& in)
    {
        if (!netkit::DecodeString(in, column) || !in.Read(type) || type > 2)
            return false;
        if (type == 0)
        {
            uint64_t bits = 0;
            if (!in.Read(bits))
                return false;
            std::memcpy(&number, &bits, sizeof(bits));
            return true;
        }
        if (type == 1)
            return netkit::DecodeString(in, text);
        uint32_t length = 0;
        if (!in.Read(length) || size_t(length) * 8 > in.GetNumberOfUnreadBits())
            return false;
        bytes.resize(length);
        return in.ReadBytes(bytes.data(), length);
    }
    void Write(netkit::BitStream& out) const
    {
        netkit::EncodeString(column, out);
        out.Write(type);
        if (type == 0)
        {
            uint64_t bits = 0;
            std::memcpy(&bits, &number, sizeof(bits));
            out.Write(bits);
        }
        else if (type == 1)
            netkit::EncodeString(text, out);
        else
        {
            out.Write(uint32_t(bytes.size()));
            out.WriteBytes(bytes.data(), bytes.size());
        }
    }
};

Cell Number(const char* column, double value)
{
    Cell c;
    c.column = column, c.number = value;
    return c;
}

Cell Text(const char* column, const std::string& value)
{
    Cell c;
    c.column = column, c.type = 1, c.text = value;
    return c;
}

struct Row
{
    uint32_t id = 0;
    netkit::SystemAddress host;
    std::string guid;
    std::vector<Cell> cells;
    std::chrono::steady_clock::time_point updated;
};

struct Table
{
    std::string password;
    std::vector<Row> rows;
};

// The host's cells as the game sends them: NAT, name, players, limit, password, addresses, port, comment.
const size_t kHostCells = 8;
// The game types one host may be listed under at once.
const int kTablesPerHost = 8;
// A cell's bytes: the game's address list (ten 16-byte entries at most). A longer one would be sent
// to every peer that asks for the list.
const size_t kMaximumCellBytes = netkit::kMaxIPs * netkit::kIPEntryBytes;
} // namespace

int RunMasterServer(const Options& options)
{
    netkit::Peer peer;
    if (!Listen(peer, options, "master server"))
        return 1;
    std::map<std::string, Table> tables;
    uint32_t nextID = 1;
    auto reply = [&](uint8_t id, const netkit::SystemAddress& to) {
        netkit::BitStream out;
        out.Write(id);
        SendTo(peer, out, to);
    };
    while (Running())
    {
        netkit::Packet* p = peer.Receive();
        if (!p)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        const netkit::SystemAddress from = p->systemAddress;
        netkit::BitStream in(p->data.data(), p->length());
        uint8_t id = 0;
        in.Read(id);
        std::string tableName, password;
        if (p->fromTransport)
        {
            const bool left = id == netkit::ID_DISCONNECTION_NOTIFICATION || id == netkit::ID_CONNECTION_LOST;
            for (auto& [name, table] : tables)
                for (size_t i = 0; left && i < table.rows.size();)
                {
                    if (table.rows[i].host != from)
                    {
                        ++i;
                        continue;
                    }
                    Say("row " + std::to_string(table.rows[i].id) + " of " + name + " gone with its host " + from.ToString());
                    table.rows.erase(table.rows.begin() + long(i));
                }
        }
        else if (id == ID_DATABASE_UPDATE_ROW && netkit::DecodeString(in, tableName) && netkit::DecodeString(in, password))
        {
            uint8_t mode = 0, count = 0;
            bool hasID = false;
            uint32_t rowID = 0;
            std::vector<Cell> cells;
            bool ok = in.Read(mode) && in.ReadBit(hasID) && (!hasID || in.Read(rowID)) && in.Read(count) && count == kHostCells;
            cells.resize(ok ? count : 0);
            for (Cell& c : cells)
                ok = ok && c.Read(in) && c.bytes.size() <= kMaximumCellBytes;
            auto found = tables.find(tableName);
            if (!ok || tableName.empty())
                Say("malformed row update from " + from.ToString());
            else if (found != tables.end() && !found->second.rows.empty() && found->second.password != password)
                reply(ID_DATABASE_INCORRECT_PASSWORD, from);
            else
            {
                Table& table = tables[tableName];
                if (table.rows.empty())
                    table.password = password;
                Row* row = nullptr;
                for (Row& r : table.rows)
                    if (r.host == from)
                        row = &r;
                const bool first = row == nullptr;
                int listed = 0;
                for (const auto& [name, other] : tables)
                    for (const Row& r : other.rows)
                        listed += r.host == from;
                if (first && listed >= kTablesPerHost)
                {
                    Say("host " + from.ToString() + " is listed under " + std::to_string(listed) + " game types already: " + tableName + " refused");
                    if (table.rows.empty())
                        tables.erase(tableName);
                    peer.DeallocatePacket(p);
                    continue;
                }
                if (first)
                {
                    table.rows.emplace_back();
                    row = &table.rows.back();
                    row->id = nextID++;
                    row->host = from;
                    row->guid = p->guid.ToString();
                }
                row->cells = cells;
                row->updated = std::chrono::steady_clock::now();
                Say("row " + std::to_string(row->id) + " of " + tableName + " from " + from.ToString() + ": " + cells[1].text + ", players " +
                    std::to_string(int(cells[2].number)) + " limit " + std::to_string(int(cells[3].number)));
                if (first)
                {
                    netkit::BitStream out;
                    out.Write(uint8_t(ID_MASTERSERVER_HOST_ID));
                    out.Write(row->id);
                    SendTo(peer, out, from);
                }
            }
        }
        else if (id == ID_DATABASE_REMOVE_ROW && netkit::DecodeString(in, tableName) && netkit::DecodeString(in, password))
        {
            uint32_t rowID = 0;
            auto found = tables.find(tableName);
            if (in.Read(rowID) && found != tables.end())
                for (size_t i = 0; i < found->second.rows.size(); ++i)
                    if (found->second.rows[i].id == rowID && found->second.rows[i].host == from)
                    {
                        Say("row " + std::to_string(rowID) + " of " + tableName + " removed by its host");
                        found->second.rows.erase(found->second.rows.begin() + long(i));
                        break;
                    }
        }
        else if (id == ID_DATABASE_QUERY_REQUEST && netkit::DecodeString(in, tableName))
        {
            netkit::DecodeString(in, password);
            auto found = tables.find(tableName);
            if (found == tables.end() || found->second.rows.empty())
                reply(ID_DATABASE_UNKNOWN_TABLE, from);
            else if (found->second.password != password)
                reply(ID_DATABASE_INCORRECT_PASSWORD, from);
            else
            {
                netkit::BitStream out;
                out.Write(uint8_t(ID_DATABASE_QUERY_REPLY));
                out.Write(uint32_t(found->second.rows.size()));
                const auto now = std::chrono::steady_clock::now();
                for (const Row& row : found->second.rows)
                {
                    std::vector<Cell> cells = {Number("Row ID", row.id), Text("System address", row.host.ToString(false)),
                        Number("System port", row.host.port),
                        Number("Last update", std::chrono::duration<double>(now - row.updated).count())};
                    cells.insert(cells.end(), row.cells.begin(), row.cells.end());
                    cells.push_back(Text("GUID", row.guid));
                    out.Write(uint8_t(cells.size()));
                    for (const Cell& c : cells)
                        c.Write(out);
                }
                SendTo(peer, out, from);
                Say("query " + tableName + " from " + from.ToString() + ": " + std::to_string(found->second.rows.size()) + " rows");
            }
        }
        peer.DeallocatePacket(p);
    }
    peer.Shutdown(100);
    return 0;
}
} // namespace netservices
