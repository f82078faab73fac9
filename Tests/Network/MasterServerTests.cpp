// The master-server client against a stand-in master server of ours (a child process over the net
// kit that keeps rows by game type): registration, row IDs, host lists, refusals and malformed rows.
#include "Runtime/Network/MasterServerInterface.h"
#include "Tests/Common/ConsoleCapture.h"
#include "Platform/NetKit/StringCompressor.h"
#include "Tests/Network/PeerChild.h"

#include <gtest/gtest.h>

#include <map>

using namespace peertest;

namespace
{
// The stand-in: rows by table; a first update from an address gets a row ID (200). Each query is
// answered with the rows (the database's four columns, the host's cells, the sender's GUID text) and,
// when badRow is set, one more row without a GUID; an unknown table with 79.
void RunMasterServer(bool badRow, double seconds)
{
    netkit::Peer peer;
    if (!peer.Startup(8, 1, 0))
        return;
    peer.SetMaximumIncomingConnections(8);
    Report("PORT " + std::to_string(peer.GetPort()));
    struct Row
    {
        uint32_t id;
        std::vector<HostCell> cells;
        std::string guid;
    };
    std::map<std::string, std::map<uint32_t, Row>> tables; // by table, then sender port
    uint32_t nextID = 1;
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until)
    {
        netkit::Packet* p = peer.Receive();
        if (!p)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        BitStream in(p->data.data(), p->length());
        uint8_t id = 0;
        in.Read(id);
        std::string table, password;
        if (id == ID_DATABASE_UPDATE_ROW && netkit::DecodeString(in, table) && netkit::DecodeString(in, password))
        {
            uint8_t mode = 0, count = 0;
            bool hasID = false;
            uint32_t rowID = 0;
            in.Read(mode), in.ReadBit(hasID);
            if (hasID)
                in.Read(rowID);
            in.Read(count);
            Row row;
            row.cells.resize(count);
            for (HostCell& c : row.cells)
                c.Read(in);
            row.guid = peer.GetGuidFromSystemAddress(p->systemAddress).ToString();
            auto& rows = tables[table];
            auto found = rows.find(p->systemAddress.port);
            row.id = found != rows.end() ? found->second.id : nextID++;
            const bool first = found == rows.end();
            rows[p->systemAddress.port] = row;
            Report("ROW " + table + " players " + std::to_string(int(row.cells[2].number)) + " limit " +
                   std::to_string(int(row.cells[3].number)) + (hasID ? " with ID" : " without ID"));
            if (first)
            {
                BitStream out;
                out.Write(uint8_t(ID_MASTERSERVER_HOST_ID));
                out.Write(row.id);
                peer.Send(out, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, p->systemAddress, false);
            }
        }
        else if (id == ID_DATABASE_QUERY_REQUEST && netkit::DecodeString(in, table))
        {
            BitStream out;
            auto rows = tables.find(table);
            if (rows == tables.end())
                out.Write(uint8_t(ID_DATABASE_UNKNOWN_TABLE));
            else
            {
                out.Write(uint8_t(ID_DATABASE_QUERY_REPLY));
                out.Write(uint32_t(rows->second.size() + (badRow ? 1 : 0)));
                auto writeRow = [&](const Row& row, bool withGUID) {
                    std::vector<HostCell> cells(4);
                    cells[0].column = "Row ID", cells[0].number = row.id;
                    cells[1].column = "System address", cells[1].type = HostCell::kText, cells[1].text = "127.0.0.1";
                    cells[2].column = "System port";
                    cells[3].column = "Last update";
                    cells.insert(cells.end(), row.cells.begin(), row.cells.end());
                    HostCell guid;
                    guid.column = "GUID";
                    guid.type = HostCell::kText;
                    guid.text = withGUID ? row.guid : "";
                    cells.push_back(guid);
                    out.Write(uint8_t(cells.size()));
                    for (const HostCell& c : cells)
                        c.Write(out);
                };
                for (const auto& [port, row] : rows->second)
                    writeRow(row, true);
                if (badRow)
                    writeRow(rows->second.begin()->second, false);
            }
            peer.Send(out, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, p->systemAddress, false);
        }
        peer.DeallocatePacket(p);
    }
}

// A peer with both managers; messages and log lines go to the report.
struct MasterPeer
{
    NetworkManager network;
    MasterServerInterface master;

    explicit MasterPeer(uint16_t masterPort)
    {
        SetLogCallback(ReportLog, true);
        network.SetMessageSink([](const char* message, bool hasArgument, int argument) {
            Report(std::string("MSG ") + message + (hasArgument ? " " + std::to_string(argument) : ""));
        });
        master.SetMessageSink([](const char* message, int argument) { Report(std::string("MSG ") + message + " " + std::to_string(argument)); });
        master.SetAddress("127.0.0.1");
        master.SetPort(masterPort);
    }
    void Run(double seconds, std::function<void()> each = nullptr)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until)
        {
            Pump(network, 0.02);
            master.NetworkUpdate();
            if (each)
                each();
        }
    }
};
} // namespace

TEST(MasterServer, AServerRegistersOnceAndAClientFindsItsRowWithoutTheMalformedOne)
{
    Child masterServer;
    masterServer.Start([] { RunMasterServer(true, 14); });
    const std::string masterLine = masterServer.WaitLine("PORT ");
    ASSERT_FALSE(masterLine.empty());
    const uint16_t masterPort = PortOf(masterLine);

    Child server;
    server.Start([masterPort] {
        MasterPeer p(masterPort);
        p.master.SetUpdateRate(1);
        if (p.network.InitializeServer(4, 0, false) != 0)
            return;
        p.master.RegisterHost("Ilvar Test", "First game", "a comment");
        p.master.RegisterHost("Ilvar Test", "Second name", "");
        p.Run(6, [&p] {
            static bool again = false;
            if (!again && p.master.IsRegistered())
            {
                p.master.RegisterHost("Ilvar Test", "Third name", ""); // within 2 seconds: nothing
                again = true;
            }
        });
    });
    ASSERT_FALSE(masterServer.WaitLine("ROW Ilvar Test").empty());
    ASSERT_FALSE(server.WaitLine("MSG OnMasterServerEvent 3").empty()) << "the row ID arrived";

    Child client;
    client.Start([masterPort] {
        MasterPeer p(masterPort);
        p.master.QueryHostList("Ilvar Test");
        p.Run(3, [&p] {
            static bool reported = false;
            if (!reported && !p.master.PollHostList().empty())
            {
                for (const HostData& h : p.master.PollHostList())
                    Report("HOST " + h.gameName + " players " + std::to_string(h.connectedPlayers) + " limit " +
                           std::to_string(h.playerLimit) + " port " + std::to_string(h.port) + " comment " + h.comment + " guid " +
                           h.guid + " ips " + std::to_string(h.ip.size()));
                reported = true;
                p.master.ResetQueryPeer();
                p.master.QueryHostList("No Such Game");
            }
        });
    });
    const std::string host = client.WaitLine("HOST ");
    EXPECT_EQ(host.find("HOST First game players 1 limit 5 port "), 0u) << host;
    EXPECT_NE(host.find(" comment a comment guid "), std::string::npos) << host;
    EXPECT_EQ(host.find("guid  "), std::string::npos) << "a GUID text: " << host;
    EXPECT_FALSE(client.WaitLine("ERR Received malformed data in the host list from the master server").empty());
    EXPECT_FALSE(client.WaitLine("MSG OnMasterServerEvent 4").empty());
    EXPECT_FALSE(client.WaitLine("ERR Unkown game type").empty());
    server.WaitLine("EXIT", 10);
    // One registration: the other calls came within 2 seconds, and the unchanged row sent no update.
    int rows = 0;
    for (const std::string& l : masterServer.lines)
        rows += l.rfind("ROW ", 0) == 0;
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(client.IndexOf("HOST Second name"), -1);
}

TEST(MasterServer, RegistrationRefusalsAndTheDedicatedServersCounts)
{
    NetworkManager network;
    MasterServerInterface master;
    std::vector<std::string> messages;
    master.SetMessageSink([&](const char* message, int argument) { messages.push_back(std::string(message) + " " + std::to_string(argument)); });
    {
        ConsoleCapture console;
        master.RegisterHost("", "name", "");
        master.RegisterHost("type", "", "");
        master.RegisterHost("type", "name", "");
        EXPECT_NE(console.Text().find("Empty game type given during host registration, aborting"), std::string::npos);
        EXPECT_NE(console.Text().find("Empty game name given during host registration, aborting"), std::string::npos);
        EXPECT_NE(console.Text().find("It's not possible to register a host until it is running."), std::string::npos);
    }
    EXPECT_EQ(messages, (std::vector<std::string>{"OnMasterServerEvent 0", "OnMasterServerEvent 1", "OnMasterServerEvent 2"}));
    ASSERT_EQ(network.InitializeServer(8, 0, false), 0);
    // Counts with no client: the server itself is a player unless dedicated.
    const struct { bool dedicated; int players, limit; } kCases[] = {{false, 1, 9}, {true, 0, 8}};
    for (const auto& c : kCases)
    {
        master.SetDedicatedServer(c.dedicated);
        EXPECT_TRUE(master.UpdateHostCells());
        EXPECT_FALSE(master.UpdateHostCells()) << "nothing changed";
        ASSERT_EQ(master.GetHostCells().size(), 8u);
        EXPECT_EQ(master.GetHostCells()[2].number, c.players) << c.dedicated;
        EXPECT_EQ(master.GetHostCells()[3].number, c.limit) << c.dedicated;
        EXPECT_EQ(master.GetHostCells()[6].number, network.GetPort());
    }
    ConsoleCapture console;
    master.QueryHostList("");
    EXPECT_NE(console.Text().find("Empty game type given in QueryHostList(), aborting query."), std::string::npos);
}

TEST(MasterServer, AQueryToAnAddressNobodyAnswersFailsToConnect)
{
    // A port that was just free: a peer's, shut down again.
    uint16_t silentPort = 0;
    {
        netkit::Peer peer;
        ASSERT_TRUE(peer.Startup(1, 1, 0));
        silentPort = peer.GetPort();
        peer.Shutdown(0);
    }
    NetworkManager network;
    MasterServerInterface master;
    std::vector<std::string> messages;
    master.SetMessageSink([&](const char* message, int argument) { messages.push_back(std::string(message) + " " + std::to_string(argument)); });
    master.SetAddress("127.0.0.1");
    master.SetPort(silentPort);
    ConsoleCapture console;
    master.QueryHostList("Ilvar Test");
    for (int i = 0; i < 600 && messages.empty(); ++i)
    {
        master.NetworkUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "OnFailedToConnectToMasterServer " + std::to_string(int(netkit::ID_CONNECTION_ATTEMPT_FAILED)));
    EXPECT_NE(console.Text().find("Failed to connect to master server at 127.0.0.1"), std::string::npos) << console.Text();
    EXPECT_TRUE(master.PollHostList().empty());
}
