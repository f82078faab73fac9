// The master-server client against the services program's master server: registration, row IDs,
// host lists and refusals; a malformed reply, and a master server that drops a host's link, come from
// the test itself.
#include "Runtime/Network/MasterServerInterface.h"
#include "Tests/Common/ConsoleCapture.h"
#include "Tests/Common/SilentPort.h"
#include "Platform/NetKit/StringCompressor.h"
#include "Tests/Network/NameServer.h"
#include "Tests/Network/PeerChild.h"
#include "Tests/Network/ServiceProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace peertest;

namespace
{
// Sent to the stand-in by a test's host: close my connection, with notification.
constexpr uint8_t kDropMe = 250;

// A master server that closes a host's link when asked (kDropMe): rows by table; a first update from
// an address gets a row ID (200); a query is answered with the rows, an unknown table with 79. With
// one slot, a second peer's connection attempts go unanswered while the first is connected.
void RunDroppingMasterServer(double seconds, int slots)
{
    netkit::Peer peer;
    // The port is not fixed: the one the peer got is reported as "PORT n", and the test reads it
    // from that line before it starts a host.
    if (!peer.Startup(slots, 1, 0))
        return;
    peer.SetMaximumIncomingConnections(slots);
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
        // The stream reads from the packet's own bytes, and the branches below answer to
        // p->systemAddress, so the packet is released after the last branch.
        BitStream in(p->data.data(), p->length());
        uint8_t id = 0;
        in.Read(id);
        std::string table, password;
        if (id == kDropMe)
        {
            Report("DROP");
            // With notification, the host learns of the close as message 19, which is what the
            // test's kDropping phase waits for.
            peer.CloseConnection(p->systemAddress, true);
        }
        else if (id == netkit::ID_NEW_INCOMING_CONNECTION)
            Report("CONNECTED");
        else if (id == ID_DATABASE_UPDATE_ROW && netkit::DecodeString(in, table) && netkit::DecodeString(in, password))
        {
            // The fields after the two strings have a fixed order: mode, a single bit for "has a
            // row ID", the ID if the bit is set, the cell count, the cells. Mode and ID are read
            // to move the stream on; the row is found by port and not by this ID.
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
            // A known port keeps its ID, a new one takes the next number, starting at 1. This has
            // to be settled before the row is stored, because the new row overwrites the old one
            // together with its ID.
            row.id = found != rows.end() ? found->second.id : nextID++;
            const bool first = found == rows.end();
            rows[p->systemAddress.port] = row;
            // A host's cells come as NAT, game name, connected players, player limit and so on, so
            // 2 and 3 are the two counts. An update must therefore carry at least four cells.
            Report("ROW " + table + " players " + std::to_string(int(row.cells[2].number)) + " limit " +
                   std::to_string(int(row.cells[3].number)) + (hasID ? " with ID" : " without ID"));
            // The ID is sent once. Later updates from the same port keep it but get no reply.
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
            // The lookup uses find() and not tables[table], which would create an empty table, and
            // the next query for that type would get an empty list in place of "unknown table".
            // Rows are not removed when a host's link closes, so a dropped host can still be
            // found.
            auto rows = tables.find(table);
            if (rows == tables.end())
                out.Write(uint8_t(ID_DATABASE_UNKNOWN_TABLE));
            else
            {
                out.Write(uint8_t(ID_DATABASE_QUERY_REPLY));
                // The reply is a 32-bit row count, then for each row an 8-bit cell count and its
                // cells.
                out.Write(uint32_t(rows->second.size()));
                auto writeRow = [&](const Row& row, bool withGUID) {
                    // Four cells of the master server go in front of the host's own and the GUID
                    // goes last: with a host's eight cells that makes 4 + 8 + 1 = 13, the layout
                    // the malformed-row test builds by hand.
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
            }
            peer.Send(out, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, p->systemAddress, false);
            Report("QUERY " + table);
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
        // Messages become lines such as "MSG OnMasterServerEvent 3", which the tests wait for by
        // text. The network's messages may have no argument, and then the number is left off.
        network.SetMessageSink([](const char* message, bool hasArgument, int argument) {
            Report(std::string("MSG ") + message + (hasArgument ? " " + std::to_string(argument) : ""));
        });
        master.SetMessageSink([](const char* message, int argument) { Report(std::string("MSG ") + message + " " + std::to_string(argument)); });
        master.SetAddress("127.0.0.1");
        master.SetPort(masterPort);
    }
    // A frame is a pump of the network, then the master server's update, then the caller's step,
    // so the step sees the state that this frame's messages led to. The step cannot end the run
    // early; a caller that needs that makes short runs in a loop of its own.
    void Run(double seconds, std::function<void()> each = nullptr)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until)
        {
            Pump(network, 0.02);
            master.NetworkUpdate();
            // Calling an empty std::function throws, so a run without a step has to skip it.
            if (each)
                each();
        }
    }
};
} // namespace

TEST(MasterServer, AServerRegistersOnceAndAClientFindsItsRow)
{
    Service masterServer;
    ASSERT_TRUE(masterServer.Start("--master-server", "", 30));
    const uint16_t masterPort = masterServer.port;

    Child server;
    server.Start([masterPort] {
        MasterPeer p(masterPort);
        p.master.SetUpdateRate(1);
        if (p.network.InitializeServer(4, 0, false) != 0)
            return;
        p.master.RegisterHost("Ilvar Test", "First game", "a comment");
        // This second call must have no effect: the client is to find "First game", and "Second
        // name" must not turn up in its list.
        p.master.RegisterHost("Ilvar Test", "Second name", "");
        p.Run(6, [&p] {
            // Static, so that the flag outlives the single call: the step runs once a frame, and
            // the third registration is to be made once.
            static bool again = false;
            if (!again && p.master.IsRegistered())
            {
                p.master.RegisterHost("Ilvar Test", "Third name", ""); // within 2 seconds: nothing
                again = true;
            }
        });
    });
    ASSERT_FALSE(masterServer.WaitLine(" of Ilvar Test from ").empty());
    // The client is started after both lines, so its query cannot reach the master server before
    // the row is there.
    ASSERT_FALSE(server.WaitLine("MSG OnMasterServerEvent 3").empty()) << "the row ID arrived";

    Child client;
    client.Start([masterPort] {
        MasterPeer p(masterPort);
        p.master.QueryHostList("Ilvar Test");
        p.Run(3, [&p] {
            static bool reported = false;
            // The list stays empty until the reply has come, so it is polled each frame. The flag
            // keeps a filled list from being reported again in later frames.
            if (!reported && !p.master.PollHostList().empty())
            {
                for (const HostData& h : p.master.PollHostList())
                    Report("HOST " + h.gameName + " players " + std::to_string(h.connectedPlayers) + " limit " +
                           std::to_string(h.playerLimit) + " port " + std::to_string(h.port) + " comment " + h.comment + " guid " +
                           h.guid + " ips " + std::to_string(h.ip.size()));
                reported = true;
                p.master.ResetQueryPeer();
                // The second query has a type nobody registered; its answer is the "Unkown game
                // type" error awaited below.
                p.master.QueryHostList("No Such Game");
            }
        });
    });
    const std::string host = client.WaitLine("HOST ");
    // The server was opened for 4 and has no client. It is not dedicated, so it counts itself in
    // both numbers: 0 + 1 players, 4 + 1 as the limit.
    EXPECT_EQ(host.find("HOST First game players 1 limit 5 port "), 0u) << host;
    EXPECT_NE(host.find(" comment a comment guid "), std::string::npos) << host;
    // The line is built as "guid " + GUID + " ips ", so an empty GUID would show as two spaces in
    // a row.
    EXPECT_EQ(host.find("guid  "), std::string::npos) << "a GUID text: " << host;
    EXPECT_NE(host.find(" ips 1"), std::string::npos) << host;
    EXPECT_FALSE(client.WaitLine("MSG OnMasterServerEvent 4").empty());
    // The misspelling is that of the logged text, so the search has to keep it.
    EXPECT_FALSE(client.WaitLine("ERR Unkown game type").empty());
    // Waits for the server's six-second run to end before the master server's output is taken, so
    // that a late second registration would still be counted.
    server.WaitLine("EXIT", 10);
    // One registration: the other calls came within 2 seconds, and the unchanged row sent no update.
    const std::string output = masterServer.run->Finish(0.5).output;
    int rows = 0;
    // Counts the log lines about this game type; going on from at + 1 keeps the search from
    // finding the same place again.
    for (size_t at = output.find(" of Ilvar Test from "); at != std::string::npos; at = output.find(" of Ilvar Test from ", at + 1))
        ++rows;
    EXPECT_EQ(rows, 1) << output;
    EXPECT_EQ(client.IndexOf("HOST Second name"), -1);
}

TEST(MasterServer, AMalformedRowOfTheHostListIsLeftOut)
{
    NetworkManager network;
    MasterServerInterface master;
    master.SetAddress("127.0.0.1");
    master.SetPort(9);
    // The replies below are handed straight to ProcessPacket, so nothing has to answer on this
    // port. They carry the address and port set here, as a message from this master server would.
    master.QueryHostList("Ilvar Test");
    // Two rows: the first whole, the second without its GUID.
    BitStream reply;
    reply.Write(uint8_t(ID_DATABASE_QUERY_REPLY));
    reply.Write(uint32_t(2));
    // Both rows have all thirteen cells; they differ in the GUID text alone, so that is what makes
    // the second one malformed.
    for (const char* guid : {"1234", ""})
    {
        std::vector<HostCell> cells(13);
        const char* columns[] = {"Row ID", "System address", "System port", "Last update", "NAT", "Game name", "Connected players",
            "Player limit", "Password protected", "IP address", "Port", "Comment", "GUID"};
        for (size_t i = 0; i < cells.size(); ++i)
            cells[i].column = columns[i];
        // Cells whose type is not set hold a number. Game name, comment and GUID are text, and the
        // address list is raw bytes.
        cells[5].type = cells[11].type = cells[12].type = HostCell::kText;
        cells[5].text = "Game", cells[12].text = guid;
        cells[9].type = HostCell::kBytes;
        cells[9].bytes.assign(16, 0);
        std::memcpy(cells[9].bytes.data(), "127.0.0.1", 9);
        cells[10].number = 25000;
        reply.Write(uint8_t(cells.size()));
        for (const HostCell& c : cells)
            c.Write(reply);
    }
    netkit::Packet packet;
    packet.systemAddress.SetHost("127.0.0.1");
    packet.systemAddress.port = 9;
    packet.data.assign(reply.GetData(), reply.GetData() + reply.GetNumberOfBytesUsed());
    ConsoleCapture console;
    master.ProcessPacket(packet);
    ASSERT_EQ(master.PollHostList().size(), 1u);
    EXPECT_EQ(master.PollHostList()[0].guid, "1234");
    EXPECT_NE(console.Text().find("Received malformed data in the host list from the master server (1 of 2 rows left out)"), std::string::npos)
        << console.Text();

    // A reply of a hundred thousand empty rows is one error, not one a row.
    BitStream flood;
    flood.Write(uint8_t(ID_DATABASE_QUERY_REPLY));
    flood.Write(uint32_t(100000));
    // A single zero byte is a whole row with no cells, so the reply is 1 + 4 + 100000 bytes long.
    for (int i = 0; i < 100000; ++i)
        flood.Write(uint8_t(0));
    packet.data.assign(flood.GetData(), flood.GetData() + flood.GetNumberOfBytesUsed());
    ConsoleCapture floodConsole;
    master.ProcessPacket(packet);
    // The good row of the first reply is gone too: a reply replaces the list and does not add to
    // it, even if none of its rows can be used.
    EXPECT_TRUE(master.PollHostList().empty());
    const std::string text = floodConsole.Text();
    const std::string error = "Received malformed data in the host list";
    // First and last occurrence are the same place if the text was logged once. Both would also be
    // npos if it was missing, which the next check rules out.
    EXPECT_EQ(text.find(error), text.rfind(error)) << text.size() << " bytes logged";
    EXPECT_NE(text.find("(100000 of 100000 rows left out)"), std::string::npos);

    // A thousand messages nobody knows are one error too.
    ConsoleCapture unknownConsole;
    packet.data = {250};
    for (int i = 0; i < 1000; ++i)
        master.ProcessPacket(packet);
    const std::string unknown = unknownConsole.Text();
    const std::string unknownError = "Unknown message from master server";
    // Has to come before the comparison below, which would hold for a log without the line as
    // well, npos being equal to npos.
    ASSERT_NE(unknown.find(unknownError), std::string::npos) << unknown;
    EXPECT_EQ(unknown.find(unknownError), unknown.rfind(unknownError)) << unknown.size() << " bytes logged";

    // So are a thousand of the messages it may send: its text (64 KB each), an unknown game type, a
    // wrong password.
    BitStream message;
    message.Write(uint8_t(ID_MASTERSERVER_MSG));
    // The text is sent as a 32-bit length and then that many bytes, without a terminator.
    message.Write(int32_t(65536));
    const std::string words(65536, 'w');
    message.WriteBytes(words.data(), words.size());
    struct Told { std::vector<uint8_t> bytes; const char* line; };
    // Each entry is a whole packet and the text its log line must contain. For the long message
    // the prefix is part of that text, since "www" alone would be found many times within one
    // line.
    const Told told[] = {
        {std::vector<uint8_t>(message.GetData(), message.GetData() + message.GetNumberOfBytesUsed()), "Message from master server: www"},
        {{ID_DATABASE_UNKNOWN_TABLE}, "Unkown game type"},
        {{ID_DATABASE_INCORRECT_PASSWORD}, "Incorrect master server password"},
    };
    for (const Told& t : told)
    {
        // A new capture for each message, so that one kind of error is not counted with another's.
        ConsoleCapture toldConsole;
        packet.data = t.bytes;
        for (int i = 0; i < 1000; ++i)
            master.ProcessPacket(packet);
        const std::string logged = toldConsole.Text();
        ASSERT_NE(logged.find(t.line), std::string::npos) << t.line;
        EXPECT_EQ(logged.find(t.line), logged.rfind(t.line)) << t.line << ": " << logged.size() << " bytes logged";
    }
}

// A master server that answers every query with a redirect to itself is followed a few times, then
// given up on with an error and the failure event, instead of reconnecting for ever.
TEST(MasterServer, AMasterServerThatOnlyRedirectsIsGivenUpOn)
{
    NetworkManager network;
    MasterServerInterface master;
    std::vector<std::string> events;
    // The inner parentheses are needed: they make a std::string first, as two plain character
    // pointers cannot be added.
    master.SetMessageSink([&events](const char* message, int argument) { events.push_back(message + (" " + std::to_string(argument))); });
    master.SetAddress("127.0.0.1");
    master.SetPort(9);
    master.QueryHostList("Ilvar Test");
    BitStream redirect;
    redirect.Write(uint8_t(ID_MASTERSERVER_REDIRECT));
    // The redirect carries two addresses with their ports. Both are the master server's own, so
    // whichever is followed leads back to it.
    for (int i = 0; i < 2; ++i)
    {
        // 0x7F000001 is 127.0.0.1. The address travels with its bits inverted, here as 0x80FFFFFE.
        redirect.Write(uint32_t(~0x7F000001u));
        redirect.Write(uint16_t(9));
    }
    netkit::Packet packet;
    packet.systemAddress.SetHost("127.0.0.1");
    packet.systemAddress.port = 9;
    packet.data.assign(redirect.GetData(), redirect.GetData() + redirect.GetNumberOfBytesUsed());
    ConsoleCapture console;
    int followed = 0;
    // Ends at the first event; the 20 is there so that a client which never gives up fails the
    // test and does not hang it.
    for (int i = 0; i < 20 && events.empty(); ++i)
    {
        master.ProcessPacket(packet);
        followed += events.empty() ? 1 : 0;
    }
    // Eight redirects are followed without an event and the ninth brings the failure, so nine
    // packets are processed in all.
    EXPECT_EQ(followed, 8);
    EXPECT_EQ(events, std::vector<std::string>{"OnFailedToConnectToMasterServer 15"});
    EXPECT_NE(console.Text().find("redirected 8 times in a row without answering"), std::string::npos) << console.Text();
    // Giving up ends the query, unlike a connection attempt that failed: that sends the same 15
    // but leaves the query pending, as the tests further down show.
    EXPECT_FALSE(master.HasPendingQuery());
}

// A host whose address list is longer than a game's (ten entries) is not listed: the master server
// would send it to every peer that asks.
TEST(MasterServer, AHostRowWithAnOverlongAddressListIsRefused)
{
    Service service;
    ASSERT_TRUE(service.Start("--master-server"));
    netkit::Peer host;
    ASSERT_TRUE(host.Startup(2, 1, 0));
    ASSERT_TRUE(host.Connect("127.0.0.1", service.port, ""));
    // Returns the bytes of the next message, or an empty vector if none comes within ten seconds.
    // The bytes are copied out first because the packet is given back to the peer before the
    // return.
    auto next = [&host]() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until)
        {
            if (netkit::Packet* p = host.Receive())
            {
                std::vector<uint8_t> data = p->data;
                host.DeallocatePacket(p);
                return data;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return std::vector<uint8_t>();
    };
    // Nothing is sent before this message has come: the row has to go over an accepted connection.
    ASSERT_EQ(next(), std::vector<uint8_t>{netkit::ID_CONNECTION_REQUEST_ACCEPTED});
    const netkit::SystemAddress master = [&service] {
        netkit::SystemAddress a;
        a.SetHost("127.0.0.1");
        a.port = service.port;
        return a;
    }();
    std::vector<HostCell> cells(8);
    const char* columns[] = {"NAT", "Game name", "Connected players", "Player limit", "Password protected", "IP address", "Port", "Comment"};
    for (size_t i = 0; i < cells.size(); ++i)
        cells[i].column = columns[i];
    cells[1].type = cells[7].type = HostCell::kText;
    cells[1].text = "Game";
    cells[5].type = HostCell::kBytes;
    // This is 1,048,576 bytes. The row in the test above holds one address in 16 bytes, so ten
    // would take 160.
    cells[5].bytes.assign(1 << 20, '1');
    BitStream row;
    row.Write(uint8_t(ID_DATABASE_UPDATE_ROW));
    netkit::EncodeString("Ilvar Test", row);
    netkit::EncodeString("", row);
    // Mode 1, then a cleared bit for "no row ID yet", so the cell count follows directly. Table,
    // password and this order are what an update from a real host has as well.
    row.Write(uint8_t(1));
    row.WriteBit(false);
    row.Write(uint8_t(cells.size()));
    for (const HostCell& c : cells)
        c.Write(row);
    ASSERT_TRUE(host.Send(row, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, master, false));
    // WaitLine gives an empty string when the line does not come. Waiting here makes sure the
    // refusal has happened before the query is sent.
    EXPECT_NE(service.WaitLine("malformed row update from"), "");
    BitStream query;
    query.Write(uint8_t(ID_DATABASE_QUERY_REQUEST));
    netkit::EncodeString("Ilvar Test", query);
    netkit::EncodeString("", query);
    ASSERT_TRUE(host.Send(query, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, master, false));
    // The refused row has not even created its table. As this is the first message after the
    // acceptance, the host was not given a row ID either.
    EXPECT_EQ(next(), std::vector<uint8_t>{uint8_t(ID_DATABASE_UNKNOWN_TABLE)});
}

TEST(MasterServer, RegistrationRefusalsAndTheDedicatedServersCounts)
{
    NetworkManager network;
    MasterServerInterface master;
    std::vector<std::string> messages;
    master.SetMessageSink([&](const char* message, int argument) { messages.push_back(std::string(message) + " " + std::to_string(argument)); });
    {
        ConsoleCapture console;
        // No server is running in any of the three calls, yet the first two report the empty type
        // and the empty name, so the texts are checked before the server is. Each call stops at
        // its first refusal, hence exactly three messages.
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
        // UpdateHostCells tells whether the cells changed. Switching between hosted and dedicated
        // changes both counts, so the first call is true in each case and the second, with nothing
        // new, is false.
        EXPECT_TRUE(master.UpdateHostCells());
        EXPECT_FALSE(master.UpdateHostCells()) << "nothing changed";
        ASSERT_EQ(master.GetHostCells().size(), 8u);
        // Indices in the host's own eight cells: 2 players, 3 limit, 6 port. In a host list reply
        // the same cells are at 6, 7 and 10, after the four of the master server.
        EXPECT_EQ(master.GetHostCells()[2].number, c.players) << c.dedicated;
        EXPECT_EQ(master.GetHostCells()[3].number, c.limit) << c.dedicated;
        // The server was started with port 0, so the cell has to hold the port it really got.
        EXPECT_EQ(master.GetHostCells()[6].number, network.GetPort());
    }
    ConsoleCapture console;
    master.QueryHostList("");
    EXPECT_NE(console.Text().find("Empty game type given in QueryHostList(), aborting query."), std::string::npos);
}

TEST(MasterServer, AQueryToAnAddressNobodyAnswersFailsToConnect)
{
    // A port held by a socket that answers nothing.
    const SilentPort silent;
    ASSERT_NE(silent.port, 0);
    NetworkManager network;
    MasterServerInterface master;
    std::vector<std::string> messages;
    master.SetMessageSink([&](const char* message, int argument) { messages.push_back(std::string(message) + " " + std::to_string(argument)); });
    master.SetAddress("127.0.0.1");
    master.SetPort(silent.port);
    ConsoleCapture console;
    master.QueryHostList("Ilvar Test");
    // Waits at least 600 times 20 ms, or 12 seconds, for the attempt to be given up. The network
    // manager is not pumped here: the master server's own update is enough to drive a query.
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

namespace
{
// A server with clients connected and counted; registers once all have joined, then runs on.
void RunCountedServer(uint16_t masterPort, bool dedicated, const std::string& type, size_t clients)
{
    MasterPeer p(masterPort);
    p.master.SetDedicatedServer(dedicated);
    if (p.network.InitializeServer(8, 0, false) != 0)
        return;
    // Reported before the run starts, because the test needs the port to start the clients this
    // server then waits for.
    Report("PORT " + std::to_string(p.network.GetPort()));
    bool registered = false;
    p.Run(12, [&] {
        // Registering at the exact count puts all the clients into the first row sent. If it
        // registered at once, the master server's first line for this type would show fewer
        // players.
        if (!registered && p.network.GetConnections().size() == clients)
        {
            p.master.RegisterHost(type, "Counted", "");
            registered = true;
        }
    });
}

void RunClient(uint16_t port, double seconds)
{
    NetworkManager m;
    if (m.Connect("127.0.0.1", port, 0, "") != 0)
        return;
    // Keeps the client going for the given time; the manager is local, so the client lasts no
    // longer than this call.
    Pump(m, seconds);
}
} // namespace

// The players cell counts the clients, plus the server itself unless it is dedicated; the limit likewise.
TEST(MasterServer, ThreeClientsCountAsThreeOfEightOnADedicatedServerAndFourOfNineOtherwise)
{
    Service masterServer;
    ASSERT_TRUE(masterServer.Start("--master-server", "", 30));
    const uint16_t masterPort = masterServer.port;
    // Both servers are opened for 8 and get three clients: 3 of 8 when dedicated, 3 + 1 of 8 + 1
    // otherwise. The game types differ so that the lines of the two servers, which run side by
    // side, can be told apart.
    const struct
    {
        bool dedicated;
        const char* type;
        const char* row;
    } kCases[] = {{true, "Dedicated", ": Counted, players 3 limit 8"}, {false, "Hosted", ": Counted, players 4 limit 9"}};
    Child servers[2];
    Child clients[2][3];
    for (int i = 0; i < 2; ++i)
    {
        const auto& c = kCases[i];
        // c is a reference, but capturing it by value copies the case itself, so the child does
        // not depend on the loop's variable.
        servers[i].Start([masterPort, c] { RunCountedServer(masterPort, c.dedicated, c.type, 3); });
        const std::string line = servers[i].WaitLine("PORT ");
        ASSERT_FALSE(line.empty());
        const uint16_t port = PortOf(line);
        for (Child& client : clients[i])
            client.Start([port] { RunClient(port, 12); });
    }
    for (const auto& c : kCases)
    {
        // The line is picked by type alone and its counts are checked afterwards, so a wrong count
        // is shown in the failure message and is not just a line that never came.
        const std::string row = masterServer.WaitLine(std::string(" of ") + c.type + " from ", 15);
        EXPECT_NE(row.find(c.row), std::string::npos) << row;
    }
}

// A query whose connection attempt failed (15) stays pending: later queries do nothing until the
// master server's 19 (here: it closes this host's registration link) clears it.
TEST(MasterServer, AQueryPendingAfterAFailedAttemptHoldsUntilTheMasterServerDisconnects)
{
    Child masterServer;
    masterServer.Start([] { RunDroppingMasterServer(30, 1); });
    const std::string masterLine = masterServer.WaitLine("PORT ");
    ASSERT_FALSE(masterLine.empty());
    const uint16_t masterPort = PortOf(masterLine);

    Child server;
    server.Start([masterPort] {
        MasterPeer p(masterPort);
        std::vector<std::string> messages;
        // Takes the place of the sink MasterPeer set: the steps below have to look the messages
        // up, while the test still reads them from the report.
        p.master.SetMessageSink([&messages](const char* message, int argument) {
            messages.push_back(std::string(message) + " " + std::to_string(argument));
            Report("MSG " + messages.back());
        });
        // Looks through everything received so far, not just this frame's messages, so a step may
        // ask again in every frame without missing one.
        auto got = [&messages](const std::string& m) { return std::find(messages.begin(), messages.end(), m) != messages.end(); };
        if (p.network.InitializeServer(4, 0, false) != 0)
            return;
        p.master.RegisterHost("Held", "Held game", "");
        netkit::SystemAddress master;
        master.SetHost("127.0.0.1");
        master.port = masterPort;
        // One step of the scenario at a time: get a row ID, let a query fail, show for a second
        // that further queries are held, have the link closed, then ask again and read the list. A
        // step moves on when its message or time has come, and otherwise runs again in the next
        // frame.
        enum { kRegistering, kQuerying, kHolding, kDropping, kAsked, kDone } phase = kRegistering;
        auto heldSince = std::chrono::steady_clock::now();
        p.Run(26, [&] {
            switch (phase)
            {
            case kRegistering:
                if (p.master.GetHostIdentifier() != -1)
                {
                    p.master.QueryHostList("Held"); // the one slot is the game peer's: no answer
                    phase = kQuerying;
                }
                break;
            case kQuerying:
                if (got("OnFailedToConnectToMasterServer 15"))
                {
                    Report(std::string("FAILED pending ") + (p.master.HasPendingQuery() ? "1" : "0"));
                    heldSince = std::chrono::steady_clock::now();
                    phase = kHolding;
                }
                break;
            case kHolding:
                p.master.QueryHostList("Held");
                if (!p.master.HasPendingQuery())
                    Report("CLEARED EARLY");
                if (std::chrono::steady_clock::now() - heldSince > std::chrono::seconds(1))
                {
                    Report("HELD");
                    BitStream drop;
                    drop.Write(kDropMe);
                    p.network.GetPeer().Send(drop, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, master, false);
                    phase = kDropping;
                }
                break;
            case kDropping:
                if (got("OnDisconnectedFromMasterServer 19"))
                {
                    Report(std::string("DISCONNECTED pending ") + (p.master.HasPendingQuery() ? "1" : "0"));
                    p.master.QueryHostList("Held");
                    phase = kAsked;
                    // Leaves the switch, so that the query below, which is for frames still
                    // waiting for the 19, is not made as well.
                    break;
                }
                p.master.QueryHostList("Held");
                if (!p.master.HasPendingQuery())
                    Report("CLEARED EARLY");
                break;
            case kAsked:
                if (got("OnMasterServerEvent 4"))
                {
                    for (const HostData& h : p.master.PollHostList())
                        Report("HOST " + h.gameName);
                    phase = kDone;
                }
                break;
            case kDone: break;
            }
        });
    });
    EXPECT_EQ(server.WaitLine("FAILED ", 20), "FAILED pending 1");
    EXPECT_FALSE(server.WaitLine("HELD", 5).empty());
    EXPECT_FALSE(masterServer.WaitLine("DROP", 5).empty());
    EXPECT_EQ(server.WaitLine("DISCONNECTED ", 5), "DISCONNECTED pending 0");
    EXPECT_EQ(server.WaitLine("HOST ", 15), "HOST Held game");
    EXPECT_EQ(server.IndexOf("CLEARED EARLY"), -1);
    // The held calls sent nothing: the one query the master server saw came after the drop.
    masterServer.WaitLine("QUERY Held", 1);
    int queries = 0;
    // Compares whole lines, so the count is exactly that of queries for this type. One that got
    // through during the hold would make it two.
    for (const std::string& l : masterServer.lines)
        queries += l == "QUERY Held";
    EXPECT_EQ(queries, 1);
    // The position shows which query it was: after the drop, so it is the one made once the
    // pending state was cleared.
    EXPECT_GT(masterServer.IndexOf("QUERY Held"), masterServer.IndexOf("DROP"));
}

// On a client, each of the three ends a query that a failed attempt left pending; later queries wait.
TEST(MasterServer, APendingQueryEndsOnAlreadyConnectedDisconnectedOrLost)
{
    const struct
    {
        uint8_t id;
        const char* message;
    } kCases[] = {{netkit::ID_ALREADY_CONNECTED, "OnFailedToConnectToMasterServer 16"},
                  {netkit::ID_DISCONNECTION_NOTIFICATION, "OnDisconnectedFromMasterServer 19"},
                  {netkit::ID_CONNECTION_LOST, "OnDisconnectedFromMasterServer 20"}};
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(int(c.id));
        NetworkManager network;
        MasterServerInterface master;
        std::vector<std::string> messages;
        master.SetMessageSink([&](const char* message, int argument) { messages.push_back(std::string(message) + " " + std::to_string(argument)); });
        master.SetAddress("127.0.0.1");
        master.SetPort(9); // discard: nobody answers
        ConsoleCapture console;
        master.QueryHostList("Ilvar Test");
        ASSERT_TRUE(master.HasPendingQuery());
        netkit::Packet packet;
        packet.systemAddress.SetHost("127.0.0.1");
        packet.systemAddress.port = 9;
        // The failed attempt comes first in each case, to reach the state in which a query is
        // pending but nothing is being tried any more.
        packet.data = {netkit::ID_CONNECTION_ATTEMPT_FAILED};
        master.ProcessPacket(packet);
        master.QueryHostList("Ilvar Test");
        EXPECT_TRUE(master.HasPendingQuery()) << "held after the 15";
        packet.data = {c.id};
        master.ProcessPacket(packet);
        EXPECT_FALSE(master.HasPendingQuery());
        // Compares the whole list: the held query in between adds no message, and the ending
        // message is reported once.
        EXPECT_EQ(messages, (std::vector<std::string>{"OnFailedToConnectToMasterServer 15", c.message}));
        master.ResetQueryPeer();
    }
}

// A master server set by host name: registering and querying return at once and the frames go on
// while the name is looked up; both go on once it is found. A name that is not found is logged.
TEST(MasterServer, AMasterServerByNameIsLookedUpWhileTheFramesGoOn)
{
    Service masterServer;
    ASSERT_TRUE(masterServer.Start("--master-server", "", 30));
    const uint16_t masterPort = masterServer.port;
    Child host;
    host.Start([masterPort] {
        if (!ReportedSlowNameServer("127.83.44.8", 800, Report))
            return;
        MasterPeer p(masterPort);
        // The dot at the end makes the name complete, so the resolver does not try it with a
        // search domain added.
        p.master.SetAddress("slow.test.");
        if (p.network.InitializeServer(4, 0, false) != 0)
            return;
        auto start = std::chrono::steady_clock::now();
        p.master.RegisterHost("Ilvar Test", "Looked up", "");
        p.master.QueryHostList("Ilvar Test");
        Report("CALLS" + HeldFor(start));
        auto last = std::chrono::steady_clock::now();
        // The longest time between two steps. A lookup that blocked the frame would show up here
        // as one long gap.
        std::chrono::steady_clock::duration longest{};
        bool queriedAgain = false, found = false;
        const auto until = start + std::chrono::seconds(8);
        // Short runs, because Run does not stop early: the loop can end soon after the row is
        // found and need not use up its eight seconds.
        while (!found && std::chrono::steady_clock::now() < until)
            p.Run(0.05, [&] {
                const auto now = std::chrono::steady_clock::now();
                longest = std::max(longest, now - last);
                last = now;
                // The first answer may come before the registration reached the master server.
                if (!queriedAgain && p.master.GetHostIdentifier() != -1 && !p.master.HasPendingQuery())
                {
                    p.master.QueryHostList("Ilvar Test");
                    queriedAgain = true;
                }
                for (const HostData& h : p.master.PollHostList())
                    if (!found && h.gameName == "Looked up")
                    {
                        found = true;
                        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(longest).count();
                        // 200 ms lies well between an ordinary frame, which pumps for 0.02 s, and
                        // the 800 the name server is told to hold its answer.
                        Report(ms < 200 ? "FOUND frames went on" : "FOUND a frame took " + std::to_string(ms) + " ms");
                    }
            });
        p.master.SetAddress("silent.test.");
        start = std::chrono::steady_clock::now();
        p.master.QueryHostList("Ilvar Test");
        Report("SILENT" + HeldFor(start));
        // Gives the lookup time to fail. The error is logged from these frames, since the query
        // itself has long returned.
        p.Run(2.5);
    });
    const std::string calls = host.WaitLine("C");
    // rfind with position 0 tests the start of the line only. The child reports SKIP when the slow
    // name server cannot be used, and then there is nothing to check.
    if (calls.rfind("SKIP ", 0) == 0)
        GTEST_SKIP() << calls;
    EXPECT_EQ(calls, "CALLS at once");
    EXPECT_EQ(host.WaitLine("MSG OnMasterServerEvent 3"), "MSG OnMasterServerEvent 3");
    EXPECT_EQ(host.WaitLine("FOUND ", 10), "FOUND frames went on");
    EXPECT_EQ(host.WaitLine("SILENT "), "SILENT at once");
    EXPECT_NE(host.WaitLine("ERR Cannot resolve master server address"), "");
}
