// Each peer is a child process with one NetworkManager on 127.0.0.1 (system-chosen ports). A child
// reports its script messages, log lines and chosen packets as text lines on a pipe; every wait has a
// deadline.
#include "Tests/Network/NameServer.h"
#include "Tests/Network/PeerChild.h"

#include <gtest/gtest.h>

#include <limits>

using namespace peertest;
using netkit::BitStream;

// The server child drives its side from the Pump callback and the client child does the same,
// while the parent only reads their report lines. The parent learns the port from the server's
// line, so the client cannot start before the server is listening.
TEST(NetworkManager, JoinBufferedRPCsRelayAndRemoval)
{
    Child server;
    server.Start([] {
        NetworkManager m;
        Attach(m);
        m.SetDebugLevel(1);
        m.RegisterRPCName("Hello");
        m.RegisterRPCName("Reply");
        if (m.InitializeServer(4, 0, false) != 0)
            return;
        // Mode 6 goes to everyone and is buffered, with 7 as the argument. It is sent before the
        // port is reported, so no client can have joined yet, and a client that later prints "RPC
        // Hello 7" can only have got it from the buffer.
        BitStream hello = Payload(NetworkViewID::Allocated(1), 6, 7);
        m.PerformRPC("Hello", 6, hello, NetworkViewID::Allocated(1), 0);
        Report("PORT " + std::to_string(m.GetPort()));
        Pump(m, 20, {ID_REQUEST_CLIENT_INIT}, [&m] {
            // The callback runs again and again while the server is pumped, so the statics
            // remember which steps are done. They belong to this child process alone.
            static int stage = 0;
            static bool toServerOnly = false;
            if (!toServerOnly && !m.GetPlayers().empty())
            {
                // Server-mode calls made here run here only; one sent to a client anyway is not run there.
                BitStream own = Payload(NetworkViewID::Allocated(1), 0, 98);
                m.PerformRPC("Hello", 0, own, NetworkViewID::Allocated(1), 0);
                // This one bypasses PerformRPC and goes straight to the transport, addressed to
                // the client with mode 0 in its payload. The client has to notice the mode itself
                // and refuse to run the call.
                BitStream forced = Payload(NetworkViewID::Allocated(1), 0, 99);
                m.GetPeer().RPC("Hello", &forced, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, m.GetPlayers()[0].address, false, nullptr);
                toServerOnly = true;
            }
            // Two entries means the server's own Hello and the client's mode 5 Reply are both in.
            // The client's mode 0 Reply must not be counted, or the last entry and the removal
            // count checked below would differ.
            if (stage == 0 && m.GetRPCBufferSize() == 2)
            {
                const BufferedRPC& second = m.GetRPCBuffer().back();
                Report("BUFFER " + second.name + " player " + std::to_string(second.playerID));
                // Player -1, an unassigned view and a mask with all bits set filter nothing out,
                // so both entries go, which the log line about 2 removed functions confirms.
                m.RemoveRPCs(-1, NetworkViewID(), 0xFFFFFFFFu);
                Report("BUFFER size " + std::to_string(m.GetRPCBufferSize()));
                stage = 1;
            }
            return false;
        });
    });
    std::string portLine = server.WaitLine("PORT ");
    ASSERT_FALSE(portLine.empty());
    uint16_t port = PortOf(portLine);

    Child client;
    client.Start([port] {
        NetworkManager m;
        Attach(m);
        m.SetDebugLevel(1);
        // Only Hello is registered here, as the client receives that one. Reply is sent from here
        // but run on the server, which registers it.
        m.RegisterRPCName("Hello");
        if (m.Connect("127.0.0.1", port, 0, "") != 0)
            return;
        // The callback is called repeatedly after the join, so this flag keeps the two calls from
        // being sent more than once. It returns false throughout to keep the client pumping for
        // its whole time, so that late packets are still reported.
        bool sent = false;
        Pump(m, 10, {ID_CLIENT_INIT}, [&] {
            if (!sent && m.IsClient())
            {
                // Mode 0 (to the server): invoked there, neither relayed nor buffered.
                BitStream toServer = Payload(NetworkViewID::Allocated(m.AllocateViewID().m_ID), 0, 11);
                m.PerformRPC("Reply", 0, toServer, NetworkViewID(), 0);
                // Mode 5 (others, buffered): buffered under this client.
                BitStream buffered = Payload(NetworkViewID::Allocated(100), 5, 12);
                m.PerformRPC("Reply", 5, buffered, NetworkViewID::Allocated(100), 0);
                sent = true;
            }
            return false;
        });
    });

    ASSERT_NE(client.WaitLine("RPC Hello 7"), "");
    // Packet lines are hexadecimal: 81 is 129, the client init message that was put on this
    // child's list of packets to report.
    EXPECT_NE(client.WaitLine("PKT 81"), "");
    // int32 1, server 0, player 1, batch size 50, two batches: 1 and 2 (batch 0 is the server's).
    EXPECT_NE(client.IndexOf("PKT 8100000001000000000000000100000032000000020000000100000002"), -1);
    // The connected message must come before the buffered calls are run, so a script can rely on
    // being connected when its first RPC arrives. A line that is missing has index -1 and would
    // pass this comparison, which is why the next check is needed.
    EXPECT_LT(client.IndexOf("MSG OnConnectedToServer"), client.IndexOf("RPC Hello 7 from 0"));
    EXPECT_NE(client.IndexOf("MSG OnConnectedToServer"), -1);
    EXPECT_NE(client.WaitLine("LOG Set player ID to 1"), "");
    EXPECT_NE(client.WaitLine("ERR RPC 'Hello' for the server only reached a client; it was not run"), "");
    // The absence of 99 and 98 is checked only after the refusal line has arrived. By then the
    // forced call has been handled, so a wrongly run call would already have left its line.
    EXPECT_EQ(client.IndexOf("RPC Hello 99 from 0"), -1);
    EXPECT_EQ(client.IndexOf("RPC Hello 98 from 0"), -1);

    // Hexadecimal 83 is 131, the join request, followed by the int32 1.
    EXPECT_NE(server.WaitLine("PKT 8300000001"), "");
    ASSERT_NE(server.WaitLine("MSG OnPlayerConnected 1"), "");
    // The position is taken after the wait for OnPlayerConnected, so both lines are already in.
    // The init message has to be sent before the server's script hears of the player, otherwise
    // RPCs sent from that script could overtake it.
    int sentInit = server.IndexOf("LOG Sent initalization to player 1");
    ASSERT_NE(sentInit, -1);
    EXPECT_LT(sentInit, server.IndexOf("MSG OnPlayerConnected 1"));
    EXPECT_NE(server.WaitLine("RPC Reply 11 from 1"), "");
    EXPECT_NE(server.WaitLine("BUFFER Reply player 1"), "");
    EXPECT_NE(server.WaitLine("BUFFER size 0"), "");
    EXPECT_NE(server.WaitLine("LOG 2 RPC function were removed with RemoveRPC"), "");
}

TEST(NetworkManager, WrongPasswordFailsWithItsText)
{
    Child server;
    server.Start([] {
        NetworkManager m;
        Attach(m);
        // The password is set before the server starts, so there is no moment at which a client
        // could get in without it.
        m.SetIncomingPassword("letmein");
        if (m.InitializeServer(2, 0, false) != 0)
            return;
        Report("PORT " + std::to_string(m.GetPort()));
        Pump(m, 10);
    });
    std::string portLine = server.WaitLine("PORT ");
    ASSERT_FALSE(portLine.empty());
    uint16_t port = PortOf(portLine);
    Child client;
    client.Start([port] {
        NetworkManager m;
        Attach(m);
        // The result is not looked at, because a wrong password is not known when the call
        // returns. The refusal comes later, while pumping, as an error line and the
        // OnFailedToConnect message.
        m.Connect("127.0.0.1", port, 0, "guess");
        Pump(m, 10, {}, [&] { return false; });
    });
    EXPECT_NE(client.WaitLine("ERR The remote system is using a password and has refused our connection because we did not set the correct password."), "");
    EXPECT_NE(client.WaitLine("MSG OnFailedToConnect 23"), "");
}

TEST(NetworkManager, StartFailuresAndAddressLists)
{
    Child peer;
    peer.Start([] {
        // A plain UDP socket bound to port 0, so the system picks the number and getsockname tells
        // it. It serves twice: as an occupied port for the server start, and as an address that
        // takes datagrams but never answers them.
        int s = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        socklen_t len = sizeof(a);
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
        NetworkManager m;
        Attach(m);
        Report("BUSY " + std::to_string(m.InitializeServer(2, ntohs(a.sin_port), false)));
        // The largest int cannot be honoured as a player count. The start has to fail with -2, the
        // same result as for a busy port, rather than let the count overflow.
        Report("HUGE " + std::to_string(m.InitializeServer(std::numeric_limits<int>::max(), 0, false)));
        Report("EMPTY " + std::to_string(m.ConnectToAddresses({}, 1000, 0, "")));
        // With a single address there is nothing to choose between, so the peer is expected to be
        // active as soon as the call returns 0, although nobody will answer on that port.
        int one = m.ConnectToAddresses({"127.0.0.1"}, ntohs(a.sin_port), 0, "");
        Report("ONE " + std::to_string(one) + " " + std::to_string(m.GetPeer().IsActive()));
        // Ends the pending attempt, so that the next call starts from a stopped peer and its
        // failure is not mixed up with this one.
        m.Disconnect(0, true);
        // Both addresses lead to the socket above, which is bound to all interfaces and stays
        // silent. The call itself still returns 0, and the failure has to come from the wait for
        // an answer.
        Report("MANY " + std::to_string(m.ConnectToAddresses({"127.0.0.1", "127.0.0.2"}, ntohs(a.sin_port), 0, "")));
        Pump(m, 8, {}, [] { return false; });
        close(s);
    });
    EXPECT_NE(peer.WaitLine("ERR Failed to initialize network interface. Is the listen port already in use?"), "");
    EXPECT_EQ(peer.WaitLine("BUSY "), "BUSY -2");
    EXPECT_EQ(peer.WaitLine("HUGE "), "HUGE -2") << "more players than the peer can count";
    EXPECT_EQ(peer.WaitLine("EMPTY "), "EMPTY -4");
    EXPECT_EQ(peer.WaitLine("ONE "), "ONE 0 1");
    EXPECT_EQ(peer.WaitLine("MANY "), "MANY 0");
    // The clock starts once the MANY line has been read, so the time measured is nearly all
    // waiting. At least 4 seconds must pass before giving up, and the child pumps for 8, which
    // leaves room for the error and for message -5.
    auto start = std::chrono::steady_clock::now();
    EXPECT_NE(peer.WaitLine("ERR Unable to connect internally to NAT target(s), no response.", 10), "");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_NE(peer.WaitLine("MSG OnFailedToConnect -5"), "");
}

// Three clients come one after another. The first leaves before the second joins, so the second
// must get a new ID, 2, but the old slot, 0. The third then calls player 2 through the server.
TEST(NetworkManager, PlayerIDsAreNeverReusedSlotsAreAndTargetedRPCsAreRelayed)
{
    Child server;
    server.Start([] {
        NetworkManager m;
        Attach(m);
        m.SetDebugLevel(2);
        m.RegisterRPCName("Target");
        // This sink writes the MSG lines itself, as the waits below depend on them, and adds what
        // can only be seen while the message is being delivered: the flag of the leaving player
        // and the slot of the new one.
        m.SetMessageSink([&m](const char* message, bool hasArgument, int argument) {
            Report(std::string("MSG ") + message + (hasArgument ? " " + std::to_string(argument) : ""));
            if (std::string(message) == "OnPlayerDisconnected")
            {
                // Adds up the flags of the players still listed. A result of 1 shows that the
                // leaver's record still exists during OnPlayerDisconnected and is marked, so a
                // script can look the player up but tell that it is going.
                int disconnecting = 0;
                for (const PlayerRecord& p : m.GetPlayers())
                    disconnecting += p.isDisconnecting;
                Report("DISCONNECTING " + std::to_string(disconnecting));
            }
            if (std::string(message) == "OnPlayerConnected")
                Report("SLOT " + std::to_string(argument) + " " + std::to_string(m.GetPlayerRecord(argument)->playerSlot));
        });
        if (m.InitializeServer(4, 0, false) != 0)
            return;
        Report("PORT " + std::to_string(m.GetPort()));
        Pump(m, 12);
    });
    std::string portLine = server.WaitLine("PORT ");
    ASSERT_FALSE(portLine.empty());
    uint16_t port = PortOf(portLine);

    // Builds the body of a client child that joins, reports its ID, runs whenJoined once and keeps
    // pumping for the given time. Everything is captured by value, because the inner function
    // outlives this call.
    auto runClient = [port](double seconds, std::function<void(NetworkManager&)> whenJoined) {
        return [port, seconds, whenJoined] {
            NetworkManager m;
            Attach(m);
            m.RegisterRPCName("Target");
            if (m.Connect("127.0.0.1", port, 0, "") != 0)
                return;
            bool done = false;
            Pump(m, seconds, {}, [&] {
                if (!done && m.IsClient())
                {
                    Report("JOINED " + std::to_string(m.GetPlayerID()));
                    done = true;
                    // The second client passes nullptr, which makes an empty std::function.
                    // Calling that would throw, hence the check.
                    if (whenJoined)
                        whenJoined(m);
                }
                return false;
            });
        };
    };

    {
        // The first client lives in a block of its own, and the block ends only after the server
        // has reported its departure. Without that wait the second client could join while slot 0
        // was still taken and would be given another one.
        Child first;
        first.Start(runClient(0.5, [](NetworkManager& m) {}));
        EXPECT_EQ(first.WaitLine("JOINED "), "JOINED 1");
        EXPECT_NE(server.WaitLine("SLOT 1 0"), "");
        // The child's manager says good-bye as it goes.
        EXPECT_NE(first.WaitLine("EXIT"), "");
        EXPECT_NE(server.WaitLine("MSG OnPlayerDisconnected 1"), "");
        EXPECT_NE(server.WaitLine("DISCONNECTING 1"), "") << "the leaving player is flagged while the message runs";
    }
    Child second;
    second.Start(runClient(10, nullptr));
    EXPECT_EQ(second.WaitLine("JOINED "), "JOINED 2");
    EXPECT_NE(server.WaitLine("SLOT 2 0"), "") << "the first player's slot is free again";

    Child third;
    third.Start(runClient(10, [](NetworkManager& m) {
        // To player 2 through the server: view, mode 3, relay 1, target, then the argument.
        BitStream s;
        NetworkViewID::Allocated(60).Write(s);
        uint8_t mode = 3;
        s.WriteBits(&mode, 3);
        s.Write1();
        s.Write(int32_t(2));
        s.Write(int32_t(42));
        // Record 0 on a client is the server. The call is addressed to it, and the real target,
        // player 2, is carried only inside the payload, behind the relay bit.
        PlayerRecord* serverRecord = m.GetPlayerRecord(0);
        m.PerformRPCSpecificTarget("Target", serverRecord, s, 0);
    }));
    EXPECT_EQ(third.WaitLine("JOINED "), "JOINED 3");
    // The receiver sees player 0 as the sender, since the server passes the call on as its own.
    // The ID of the third client does not reach it.
    EXPECT_NE(second.WaitLine("RPC Target 42 from 0"), "");
    EXPECT_NE(server.WaitLine("LOG Relay RPC to specifc target - player ID 2"), "");

    // Checked after the relay line has been seen, so the server has already dealt with the call
    // and a local run would show here.
    EXPECT_EQ(server.IndexOf("RPC Target 42 from 3"), -1) << "a relayed targeted RPC is not run on the server";
}

namespace
{
// Log lines collected in this process by the tests that feed a manager directly instead of
// starting children. The list is shared, so each of them clears it before a step whose lines it
// checks, and removes the callback when it ends.
std::vector<std::string> gLog;
void CollectLog(const std::string& message, const std::string&, int) { gLog.push_back(message); }

bool Logged(const std::string& text)
{
    for (const std::string& l : gLog)
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

// Builds a packet as if it had just been received, so ProcessPacket can be tested without a
// network. The fromTransport flag separates an event raised by the transport from bytes a peer
// sent, and the port stands for the sender's identity.
netkit::Packet MakePacket(std::vector<uint8_t> bytes, bool fromTransport = false, uint16_t port = 5555)
{
    netkit::Packet p;
    p.data = std::move(bytes);
    p.fromTransport = fromTransport;
    p.systemAddress.SetHost("127.0.0.1");
    p.systemAddress.port = port;
    return p;
}
} // namespace

// The manager is never started here. Packets are handed to ProcessPacket one by one, and the log
// and the manager's state show what became of them.
TEST(NetworkManager, DispatchGatesAndHostileInitMessages)
{
    SetLogCallback(CollectLog, true);
    NetworkManager m;
    // Identifier 27 is a timestamp: one byte, eight bytes of time, and then the real identifier as
    // the tenth byte. The first case stops after nine bytes, so 27 itself is reported as
    // unhandled. The second has 200 in tenth place, and 200 is what the log names.
    struct Case { std::vector<uint8_t> bytes; bool fromTransport; const char* logged; };
    const Case cases[] = {
        {{27, 0, 0, 0, 0, 0, 0, 0, 1}, false, "Unhandled message 27 from 127.0.0.1:6000"},
        {{27, 0, 0, 0, 0, 0, 0, 0, 1, 200}, false, "Unhandled message 200 from 127.0.0.1:6001"},
        {{99}, false, "Unhandled message 99 from 127.0.0.1:6002"},
        {{26}, true, "A packet has been tampered with in transit."},
        {{18}, true, "The system we attempted to connect to is not accepting new connections."},
        // The same identifiers as a peer's data, bare or behind a timestamp, are dropped.
        {{26}, false, "carries the transport's event identifier 26"},
        {{27, 0, 0, 0, 0, 0, 0, 0, 1, 19}, false, "carries the transport's event identifier 19"},
    };
    // Each case comes from a port of its own, 6000 upwards. The expected texts name the port, and
    // no case can be folded into another sender's repeated errors.
    uint16_t port = 6000;
    for (const Case& c : cases)
    {
        gLog.clear();
        netkit::Packet p = MakePacket(c.bytes, c.fromTransport, port++);
        m.ProcessPacket(p);
        EXPECT_TRUE(Logged(c.logged)) << c.logged;
    }
    // Only the last two cases count: transport identifiers that came as a peer's data. The same
    // identifier 26 raised by the transport itself was reported normally and is not in this
    // number.
    EXPECT_EQ(m.GetDroppedTransportMessages(), 2u);

    // A peer's repeated error: one line, then one line with the count when the window is told. Also
    // for sealed frames a connected peer forged, which the transport reports one by one.
    struct Flood { std::vector<uint8_t> bytes; bool fromTransport; const char* line; };
    for (const Flood& f : {Flood{{99}, false, "Unhandled message 99 from 127.0.0.1:7000"}, Flood{{26}, true, "A packet has been tampered with in transit."}})
    {
        gLog.clear();
        // Of 50 equal packets from one port, the first is written out and the other 49 are only
        // counted. The flush then closes the window without waiting for it to run out, which gives
        // exactly two lines.
        for (int i = 0; i < 50; ++i)
        {
            netkit::Packet p = MakePacket(f.bytes, f.fromTransport, 7000);
            m.ProcessPacket(p);
        }
        m.FlushRepeatedErrors(true);
        EXPECT_EQ(gLog, (std::vector<std::string>{f.line, std::string("49 more errors of the kind \"") + f.line + "\" from 127.0.0.1:7000"}));
    }

    // Log levels: -1 silences errors; informational lines need 1.
    gLog.clear();
    m.SetDebugLevel(-1);
    // Identifier 98 from this port has not been used before, so the empty log is due to level -1
    // and not to the folding of repeated errors.
    netkit::Packet unhandled = MakePacket({98});
    m.ProcessPacket(unhandled);
    EXPECT_TRUE(gLog.empty());
    m.SetDebugLevel(0);
    m.NetworkInfo("info line");
    m.NetworkLog("full line");
    EXPECT_TRUE(gLog.empty());
    m.SetDebugLevel(1);
    m.NetworkInfo("info line");
    m.NetworkLog("full line");
    EXPECT_EQ(gLog, std::vector<std::string>{"info line"});
    m.SetDebugLevel(0);

    // Client init with batch size 0, or more batches than the message holds: refused, nothing set.
    const std::vector<uint8_t> hostile[] = {
        {129, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1},
        {129, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 50, 0x7F, 0xFF, 0xFF, 0xFF},
        {129, 0, 0, 0, 1},
    };
    // In the order of the fields: 1, server 0, player 5, batch size, batch count, batches. The
    // first message has batch size 0. The second claims 0x7FFFFFFF batches and ends there, so
    // trusting the count would mean reading far past the end. The third stops after the first
    // integer. Had one been accepted, the player ID would no longer be -1.
    for (const auto& bytes : hostile)
    {
        netkit::Packet p = MakePacket(bytes);
        m.ProcessPacket(p);
        EXPECT_EQ(m.GetPeerType(), kDisconnected);
        EXPECT_EQ(m.GetPlayerID(), -1);
        EXPECT_TRUE(m.GetPlayers().empty());
    }

    // Groups of 32 and more are never enabled.
    struct Group { int group; bool enabled; };
    // The mask has all 32 bits set, so the answer depends on the group alone. 0 and 31 are
    // enabled, 32 and 255 are not, while 256 is expected to be enabled again, so the rule is not
    // simply a limit at 32.
    for (const Group& g : {Group{0, true}, Group{31, true}, Group{32, false}, Group{255, false}, Group{256, true}})
        EXPECT_EQ(GroupBit(0xFFFFFFFFu, g.group), g.enabled) << g.group;
    SetLogCallback(nullptr, true);
}

TEST(NetworkManager, ServerViewIDsStartAtOneWithoutGapsAndRemovalMatchesFilters)
{
    NetworkManager m;
    ASSERT_EQ(m.InitializeServer(2, 0, false), 0);
    // IDs are handed out in batches of 50, and batch 0 is the server's. Counting to 120 crosses
    // the borders at 50 and 100, where a gap or a repeat would show. ID 0 is left out.
    for (uint32_t expected = 1; expected <= 120; ++expected)
        ASSERT_EQ(m.AllocateViewID(), NetworkViewID::Allocated(expected));
    EXPECT_TRUE(m.WasViewIdAllocatedByMe(NetworkViewID::Allocated(7)));

    BitStream p = Payload(NetworkViewID::Allocated(1), 4, 1);
    // The arguments are name, sending player, view, group and payload. The three entries differ so
    // that each filter can be told apart: A is player 0, view 1, group 0; B is player 1, view 2,
    // group 1; C is player 1, view 1, group 40.
    m.AddRPC("A", 0, NetworkViewID::Allocated(1), 0, p);
    m.AddRPC("B", 1, NetworkViewID::Allocated(2), 1, p);
    m.AddRPC("C", 1, NetworkViewID::Allocated(1), 40, p);
    // Asks for everything of player 1. B goes, but C stays, because a 32-bit mask has no bit for
    // group 40 even when all its bits are set.
    m.RemoveRPCs(1, NetworkViewID(), 0xFFFFFFFFu);
    ASSERT_EQ(m.GetRPCBufferSize(), 2u) << "group 40 never matches a mask";
    // Any player, view 1, and a mask with only the bit of group 0. A matches and goes. C has the
    // right view but again the wrong group, so it outlives this call too and is removed only by
    // Disconnect.
    m.RemoveRPCs(-1, NetworkViewID::Allocated(1), 1u);
    ASSERT_EQ(m.GetRPCBufferSize(), 1u);
    EXPECT_EQ(m.GetRPCBuffer().front().name, "C");
    m.Disconnect(0, true);
    EXPECT_EQ(m.GetRPCBufferSize(), 0u);
}

TEST(NetworkManager, SerializedFieldsRoundTrip)
{
    NetworkManager written;
    written.SetDebugLevel(2);
    written.SetSendRate(30.0f);
    GUID guid = {{1, 2, 3, 0xDEADBEEF}};
    // Indexing the map creates the entry for this GUID, so the written object has exactly one
    // element.
    written.GetAssetToPrefab()[guid].SetInstanceID(1234);
    std::vector<UInt8> bytes = WriteObjectBytes(written);
    // int, float, element count, four GUID words, the PPtr (instance ID, then 0).
    ASSERT_EQ(bytes.size(), 4u + 4 + 4 + 16 + 8);
    // The values are little-endian: debug level 2, then 30.0f, whose bits 0x41F00000 are stored as
    // 00 00 F0 41, then the element count 1 and the first GUID word 1. Keeping the bytes literal
    // catches a change of layout that writing and reading would both follow, and which the round
    // trip would therefore miss.
    const UInt8 head[] = {2, 0, 0, 0, 0, 0, 0xF0, 0x41, 1, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(std::vector<UInt8>(bytes.begin(), bytes.begin() + 16), std::vector<UInt8>(head, head + 16));

    NetworkManager read;
    // The reader must consume exactly what was written. A different number would mean that the two
    // sides disagree about a field, even if the values compared below happened to match.
    EXPECT_EQ(ReadObjectBytes(read, bytes), bytes.size());
    EXPECT_EQ(read.GetDebugLevel(), 2);
    EXPECT_EQ(read.GetSendRate(), 30.0f);
    ASSERT_EQ(read.GetAssetToPrefab().size(), 1u);
    EXPECT_EQ(read.GetAssetToPrefab().begin()->first, guid);
    EXPECT_EQ(read.GetAssetToPrefab().begin()->second.GetInstanceID(), 1234);
}

namespace
{
// A bare transport client in a child: connects, sends each message once joined, waits, then leaves.
void BareClient(uint16_t port, std::vector<std::vector<uint8_t>> messages, double seconds)
{
    netkit::Peer peer;
    if (!peer.Startup(2, 1, 0) || !peer.Connect("127.0.0.1", port, ""))
        return;
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until)
    {
        if (netkit::Packet* p = peer.Receive())
        {
            // The messages can be sent only now, because the acceptance packet carries the address
            // to send them to. They go reliable and ordered on one channel, so the server sees
            // them in the order of the list.
            if (p->data[0] == netkit::ID_CONNECTION_REQUEST_ACCEPTED)
            {
                for (const auto& m : messages)
                    peer.Send(m.data(), m.size(), netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, p->systemAddress, false);
                // Says only that the messages were handed to the transport. The server may not
                // have received or handled them yet.
                Report("SENT");
            }
            peer.DeallocatePacket(p);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    peer.Shutdown(100);
}

// Runs a manager's frames in the calling process until the time is up or done returns true. done
// is asked before each update, so if it holds from the start no update is run. Nothing is
// reported, and callers look at the manager afterwards.
void PumpFor(NetworkManager& m, double seconds, std::function<bool()> done = nullptr)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until && !(done && done()))
    {
        m.NetworkUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
} // namespace

TEST(NetworkManager, AStoppedQueueHoldsPacketsAndHostileClientsAreContained)
{
    Child server;
    server.Start([] {
        NetworkManager m;
        if (m.InitializeServer(2, 0, false) != 0)
            return;
        BitStream p = Payload(NetworkViewID::Allocated(1), 6, 1);
        // An entry owned by the server (player 0) that the client's removal request will later try
        // to take away.
        m.AddRPC("ServerOwn", 0, NetworkViewID::Allocated(1), 0, p);
        // The queue is stopped before the port becomes known, so everything the client sends
        // arrives while it is stopped. Zero players after 1.5 seconds then shows that the packets
        // were held, and the later join shows that they were not lost.
        m.SetMessageQueueRunning(false);
        Report("PORT " + std::to_string(m.GetPort()));
        PumpFor(m, 1.5);
        Report("HELD " + std::to_string(m.GetPlayers().size()));
        m.SetMessageQueueRunning(true);
        PumpFor(m, 5, [&] { return !m.GetPlayers().empty(); });
        // The wait above ends with the first join request. This extra half second gives the second
        // request and the removal time to be handled before the results are reported.
        PumpFor(m, 0.5);
        Report("PLAYERS " + std::to_string(m.GetPlayers().size()) + " first " +
               std::to_string(m.GetPlayers().empty() ? -1 : m.GetPlayers()[0].playerID));
        Report("BUFFER " + std::to_string(m.GetRPCBufferSize()) + " " + m.GetRPCBuffer().front().name);
    });
    std::string portLine = server.WaitLine("PORT ");
    ASSERT_FALSE(portLine.empty());
    uint16_t port = PortOf(portLine);

    // Two join requests from one address, then a request to remove every buffered RPC.
    const std::vector<uint8_t> join = {ID_REQUEST_CLIENT_INIT, 0, 0, 0, 1};
    // The widest removal there is: any player, any view, all groups. Coming from a client it must
    // be cut down to what that client owns, which here is nothing.
    BitStream remove;
    remove.Write(uint8_t(ID_REMOVE_RPCS));
    remove.Write(int32_t(-1));
    NetworkViewID().Write(remove);
    remove.Write(uint32_t(0xFFFFFFFFu));
    std::vector<uint8_t> removeBytes(remove.GetData(), remove.GetData() + remove.GetNumberOfBytesUsed());
    Child client;
    // Eight seconds keep the client connected beyond the server's checks. If it left earlier, its
    // player record would be gone from the count.
    client.Start([port, join, removeBytes] { BareClient(port, {join, join, removeBytes}, 8); });
    ASSERT_NE(client.WaitLine("SENT"), "");
    EXPECT_EQ(server.WaitLine("HELD "), "HELD 0") << "nothing is taken while the queue is stopped";
    EXPECT_EQ(server.WaitLine("PLAYERS "), "PLAYERS 1 first 1") << "a repeated join request adds no player";
    // The client buffered nothing and owns no view: the server's own entry stays.
    EXPECT_EQ(server.WaitLine("BUFFER "), "BUFFER 1 ServerOwn");
}

// The player record is filled in by hand and passed straight to GrantViewIDBatch, which keeps its
// counts in that record. This lets the test move the time window and the total without waiting or
// sending requests.
TEST(NetworkManager, APlayersViewIDBatchesAreCappedInAllAndASecond)
{
    SetLogCallback(CollectLog, true);
    NetworkManager m;
    ASSERT_EQ(m.InitializeServer(2, 0, false), 0);
    PlayerRecord player;
    player.playerID = 1;
    player.address.SetHost("127.0.0.1");
    player.address.port = 5555;
    uint32_t batch = 0;
    int granted = 0;
    // Three times the allowed rate is asked for at once. Each success adds 1, so the sum must stop
    // at one second's allowance.
    for (int i = 0; i < 3 * kMaxViewIDBatchRequestsPerSecond; ++i)
        granted += m.GrantViewIDBatch(player, batch);
    EXPECT_EQ(granted, kMaxViewIDBatchRequestsPerSecond) << "one second's worth";
    // batch times 50 is the first view ID of the last batch granted, and it must now belong to
    // player 1.
    EXPECT_EQ(m.GetOwnerOfViewID(NetworkViewID::Allocated(batch * 50)), 1);
    // The next second: granted again, up to what one player may hold.
    player.batchWindowStart -= 1000;
    // One short of the total. The next request is granted and reaches the limit, and the one after
    // it is refused because of the total, as the rate allowance of the new window is hardly used.
    player.viewIDBatches = kMaxViewIDBatchesPerPlayer - 1;
    EXPECT_TRUE(m.GrantViewIDBatch(player, batch));
    gLog.clear();
    EXPECT_FALSE(m.GrantViewIDBatch(player, batch));
    EXPECT_EQ(player.viewIDBatches, kMaxViewIDBatchesPerPlayer);
    EXPECT_TRUE(Logged("Refused a view ID batch to player 1: it holds 1000 batches already"));
    SetLogCallback(nullptr, true);
}

TEST(NetworkManager, HowAPingWasTakenIsSaidInTheLog)
{
    SetLogCallback(CollectLog, true);
    gLog.clear();
    NetworkManager m;
    // The ping is given up with Release at the end, not deleted. It has to stay alive until its
    // result has been read.
    netkit::PingTime* ping = new netkit::PingTime("127.0.0.1");
    m.EnqueuePing(ping);
    // The ping is taken on another thread, so its result may be read only after this returns.
    m.WaitForPingThread();
    EXPECT_TRUE(ping->IsDone());
    EXPECT_GE(ping->GetTime(), 0) << "the loopback answers";
    // Tries the same kind of socket in the test itself. Whether an ordinary user may open it
    // depends on the system's settings, so the log line about the refusal is expected only where
    // this attempt is refused as well.
    const int icmp = socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
    if (icmp < 0) // this kernel's default: the log tells why and how the time was taken
        EXPECT_TRUE(Logged("Ping 127.0.0.1: the system refused the ICMP socket")) << (gLog.empty() ? "" : gLog.back());
    else
        close(icmp);
    ping->Release();
    SetLogCallback(nullptr, true);
}

TEST(NetworkManager, ViewIDBatchesFromANonServerAreRefused)
{
    // A view-ID batch from anyone but the server is refused.
    SetLogCallback(CollectLog, true);
    gLog.clear();
    NetworkManager client2Side;
    BitStream batch;
    // Batch 3 would stand for view IDs 150 to 199. The bytes built around it form a complete RPC
    // message, so it is the sender that gets refused and not a malformed packet.
    batch.Write(int32_t(3));
    BitStream rpc;
    rpc.Write(uint8_t(netkit::ID_RPC));
    const std::string name = "__RPCReceiveViewIDBatch";
    rpc.Write(uint8_t(name.size()));
    rpc.WriteBytes(name.data(), name.size());
    rpc.Write(uint32_t(batch.GetNumberOfBitsUsed()));
    rpc.WriteBytes(batch.GetData(), batch.GetNumberOfBytesUsed());
    netkit::Packet packet = MakePacket(std::vector<uint8_t>(rpc.GetData(), rpc.GetData() + rpc.GetNumberOfBytesUsed()));
    client2Side.ProcessPacket(packet);
    // The line speaks of message 11 and not of the RPC's name: the message is turned away by its
    // type and sender, before any RPC is run. An empty allocator confirms that the batch was not
    // taken.
    EXPECT_TRUE(Logged("Ignored message 11 from 127.0.0.1:5555: a peer not connected does not take it from that sender"));
    EXPECT_EQ(client2Side.GetAllocator().GetAvailableCount(), 0u);
    SetLogCallback(nullptr, true);
}

namespace
{
// A transport RPC message as a peer sends it: 11, the name, the bit count, the bits.
std::vector<uint8_t> RPCBytes(const std::string& name, const BitStream& parameters)
{
    BitStream rpc;
    // The length of the name goes into a single byte, so names of up to 255 characters can be
    // built. The exact bit count is sent along with whole bytes, because a payload with a 3-bit
    // mode need not end on a byte boundary.
    rpc.Write(uint8_t(netkit::ID_RPC));
    rpc.Write(uint8_t(name.size()));
    rpc.WriteBytes(reinterpret_cast<const uint8_t*>(name.data()), name.size());
    rpc.Write(uint32_t(parameters.GetNumberOfBitsUsed()));
    rpc.WriteBytes(parameters.GetData(), parameters.GetNumberOfBytesUsed());
    return std::vector<uint8_t>(rpc.GetData(), rpc.GetData() + rpc.GetNumberOfBytesUsed());
}

// A transport peer that never says a word of the engine's, listening (its port reported) or connected
// to connectTo; it reports the transport's events it gets.
void SilentPeer(uint16_t connectTo, double seconds)
{
    netkit::Peer peer;
    if (!peer.Startup(4, 1, 0))
        return;
    peer.SetMaximumIncomingConnections(4);
    // Port 0 selects the listening role, in which the system-chosen port is reported. Any other
    // value is the port to connect to.
    if (connectTo == 0)
        Report("PORT " + std::to_string(peer.GetPort()));
    else if (!peer.Connect("127.0.0.1", connectTo, ""))
        return;
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until)
    {
        while (netkit::Packet* p = peer.Receive())
        {
            // Only the transport's own events are reported. Data from the engine, such as a join
            // request, is taken and dropped, which is what makes this peer look mute to the
            // manager.
            if (p->fromTransport)
                Report("EVENT " + std::to_string(p->data[0]));
            peer.DeallocatePacket(p);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    peer.Shutdown(100);
}
} // namespace

TEST(NetworkManager, AClientsBufferedCallsAreBoundedAndOnlyItsOwnBufferedModesTaken)
{
    SetLogCallback(CollectLog, true);
    NetworkManager m;
    ASSERT_EQ(m.InitializeServer(4, 0, false), 0);
    // The limits are 3 calls and 1 MiB for one player, and 5 calls and 1 MiB for all clients
    // together. The byte limits are far out of reach at first, so the table below tests the call
    // counts alone.
    m.SetBufferLimitsForTests(3, 1 << 20, 5, 1 << 20);
    int runs = 0;
    // Counts the calls that are really run, which shows whether a refused buffered call is also
    // kept from running.
    m.SetInvokeHook([&runs](const ReceivedRPC&) { ++runs; });
    m.RegisterRPCName("Hello");
    // Two join requests from different ports make two players: 5555 becomes player 1 and 5556
    // player 2.
    for (uint16_t port : {uint16_t(5555), uint16_t(5556)})
    {
        netkit::Packet join = MakePacket({ID_REQUEST_CLIENT_INIT, 0, 0, 0, 1}, false, port);
        m.ProcessPacket(join);
    }
    ASSERT_EQ(m.GetPlayers().size(), 2u);
    auto call = [&m](uint16_t port, int mode) {
        netkit::Packet p = MakePacket(RPCBytes("Hello", Payload(NetworkViewID::Allocated(60), mode, 1)), false, port);
        m.ProcessPacket(p);
    };
    struct Case
    {
        uint16_t port;
        int mode;
        bool runs;
        // These are the totals expected after the call, not the change it makes, so the order of
        // the table matters.
        size_t fromPlayer1, fromClients;
        const char* refusal;
    };
    // Player 1 fills its three places with modes 5, 6 and 5, and its next buffered call is refused
    // and not run. Mode 1 is not buffered and still runs. Player 2 then adds two calls, which
    // makes five in all, so its third is refused by the clients' limit although it holds only two
    // of its own three.
    const Case cases[] = {
        // Modes no client script sends buffered: to the server, to one player.
        {5555, 4, false, 0, 0, "RPC 'Hello' from player 1 refused: mode 4 is not one a client buffers"},
        {5555, 7, false, 0, 0, nullptr}, // the same kind of refusal from that peer: counted

        {5555, 1, true, 0, 0, nullptr},
        {5555, 5, true, 1, 1, nullptr},
        {5555, 6, true, 2, 2, nullptr},
        {5555, 5, true, 3, 3, nullptr},
        {5555, 5, false, 3, 3, "Buffered RPC 'Hello' from player 1 refused: the server buffers at most 3 calls and 1048576 bytes of one player"},
        {5555, 1, true, 3, 3, nullptr},
        {5556, 6, true, 3, 4, nullptr},
        {5556, 6, true, 3, 5, nullptr},
        {5556, 5, false, 3, 5, "Buffered RPC 'Hello' from player 2 refused: the server buffers at most 5 calls and 1048576 bytes of all clients"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.port) + " mode " + std::to_string(c.mode));
        gLog.clear();
        const int before = runs;
        call(c.port, c.mode);
        EXPECT_EQ(runs - before, c.runs ? 1 : 0);
        EXPECT_EQ(m.GetBufferedFromPlayer(1).calls, c.fromPlayer1);
        EXPECT_EQ(m.GetBufferedFromClients().calls, c.fromClients);
        // The server has buffered nothing itself up to here, so the whole buffer consists of the
        // clients' calls.
        EXPECT_EQ(m.GetRPCBufferSize(), c.fromClients);
        if (c.refusal)
        {
            EXPECT_TRUE(Logged(c.refusal)) << (gLog.empty() ? "" : gLog.back());
        }
    }
    // A flood of refused calls: counted, one line when the window is told.
    gLog.clear();
    // The last case of the table already logged this refusal for player 2, so these 200 are only
    // counted and the log stays empty until the flush.
    for (int i = 0; i < 200; ++i)
        call(5556, 6);
    EXPECT_TRUE(gLog.empty()) << (gLog.empty() ? "" : gLog.front());
    m.FlushRepeatedErrors(true);
    EXPECT_TRUE(Logged("200 more errors of the kind \"Buffered RPC 'Hello' from player 2 refused"));
    gLog.clear();
    EXPECT_EQ(m.GetRPCBufferSize(), 5u);

    // The server's own calls are not counted; removing a player's calls makes room again.
    BitStream own = Payload(NetworkViewID::Allocated(1), 6, 1);
    // Sent as player 0. The buffer grows to 6 entries while the clients' count stays at 5.
    m.AddRPC("Hello", 0, NetworkViewID::Allocated(1), 0, own);
    EXPECT_EQ(m.GetBufferedFromClients().calls, 5u);
    // Takes away the three calls of player 1 and leaves the two of player 2. With the server's
    // entry and the new call below, the buffer ends up at 4.
    m.RemoveRPCs(1, NetworkViewID(), 0xFFFFFFFFu);
    EXPECT_EQ(m.GetBufferedFromPlayer(1).calls, 0u);
    EXPECT_EQ(m.GetBufferedFromClients().calls, 2u);
    call(5555, 5);
    EXPECT_EQ(m.GetBufferedFromPlayer(1).calls, 1u);
    EXPECT_EQ(m.GetRPCBufferSize(), 4u);

    // Bytes count as calls do: one call larger than a player's share is refused.
    m.SetBufferLimitsForTests(100, 64, 100, 1 << 20);
    BitStream big = Payload(NetworkViewID::Allocated(60), 5, 1);
    for (int i = 0; i < 80; ++i)
        big.Write(uint8_t(i));
    gLog.clear();
    netkit::Packet bigCall = MakePacket(RPCBytes("Hello", big), false, 5556);
    m.ProcessPacket(bigCall);
    EXPECT_TRUE(Logged("Buffered RPC 'Hello' from player 2 refused: the server buffers at most 100 calls and 64 bytes of one player"));
    EXPECT_EQ(m.GetRPCBufferSize(), 4u);
    m.Disconnect(0, true);
    EXPECT_EQ(m.GetBufferedFromClients().calls, 0u);
    SetLogCallback(nullptr, true);
}

TEST(NetworkManager, AConnectionThatNeverJoinsIsClosedOnEitherSide)
{
    // The server's side: a peer connects and never asks to join.
    Child server;
    server.Start([] {
        NetworkManager m;
        Attach(m);
        // The time allowed for joining is cut to 300 ms, so the test does not have to wait for the
        // normal one.
        m.SetJoinTimeoutForTests(300);
        if (m.InitializeServer(2, 0, false) != 0)
            return;
        Report("PORT " + std::to_string(m.GetPort()));
        PumpFor(m, 8, [&m] { return m.GetTimedOutJoins() > 0; });
        // Goes on for a moment after the time-out, so that whatever follows from closing the
        // connection is handled before the numbers are reported.
        PumpFor(m, 0.3);
        Report("TIMED OUT " + std::to_string(m.GetTimedOutJoins()) + " players " + std::to_string(m.GetPlayers().size()));
    });
    std::string portLine = server.WaitLine("PORT ");
    ASSERT_FALSE(portLine.empty());
    const uint16_t port = PortOf(portLine);
    Child silent;
    silent.Start([port] { SilentPeer(port, 8); });
    EXPECT_NE(silent.WaitLine("EVENT 14"), "");
    EXPECT_NE(server.WaitLine("ERR Closed the connection of 127.0.0.1:"), "");
    EXPECT_NE(silent.WaitLine("EVENT 19"), "") << "told, not just dropped";
    EXPECT_EQ(server.WaitLine("TIMED OUT"), "TIMED OUT 1 players 0");
    // The closed peer was not a player. Its end must not be mistaken for the disconnection of a
    // client missing from the player list.
    EXPECT_EQ(server.IndexOf("ERR A client which was not in the connected player list disconnected. ???"), -1);

    // The client's side: a server that takes the connection and never answers the join request.
    Child mute;
    mute.Start([] { SilentPeer(0, 8); });
    portLine = mute.WaitLine("PORT ");
    ASSERT_FALSE(portLine.empty());
    const uint16_t mutePort = PortOf(portLine);
    Child client;
    client.Start([mutePort] {
        NetworkManager m;
        Attach(m);
        m.SetJoinTimeoutForTests(300);
        if (m.Connect("127.0.0.1", mutePort, 0, "") != 0)
            return;
        PumpFor(m, 8, [&m] { return m.GetTimedOutJoins() > 0; });
        PumpFor(m, 0.5);
        Report("PEER TYPE " + std::to_string(m.GetPeerType()) + " timed out " + std::to_string(m.GetTimedOutJoins()));
    });
    EXPECT_NE(client.WaitLine("MSG OnFailedToConnect 15"), "");
    EXPECT_NE(client.WaitLine("ERR The server 127.0.0.1:" + std::to_string(mutePort) + " did not answer the join request within 300 ms"), "");
    // The time-out must also take the client back to peer type 0, not just report the failure, and
    // it must be counted once.
    EXPECT_EQ(client.WaitLine("PEER TYPE"), "PEER TYPE 0 timed out 1");
    EXPECT_NE(mute.WaitLine("EVENT 19"), "");
}

TEST(NetworkManager, AReconnectStormLeavesOneSlotAndABoundedBufferAndLateCallsAreRefused)
{
    SetLogCallback(CollectLog, true);
    gLog.clear();
    NetworkManager m;
    ASSERT_EQ(m.InitializeServer(4, 0, false), 0);
    m.SetBufferLimitsForTests(1000, 1 << 20, 100, 1 << 20);
    int runs = 0;
    m.SetInvokeHook([&runs](const ReceivedRPC&) { ++runs; });
    m.RegisterRPCName("Hello");
    const uint64_t refusedBefore = m.GetRefusedMessages();
    // Each round is a new peer on its own port: it joins, sends two calls to be buffered, is
    // reported gone, and then one more message of its arrives.
    for (uint16_t i = 0; i < 300; ++i)
    {
        const uint16_t port = uint16_t(6000 + i);
        netkit::Packet join = MakePacket({ID_REQUEST_CLIENT_INIT, 0, 0, 0, 1}, false, port);
        m.ProcessPacket(join);
        for (int call = 0; call < 2; ++call)
        {
            netkit::Packet p = MakePacket(RPCBytes("Hello", Payload(NetworkViewID::Allocated(60), 5, 1)), false, port);
            m.ProcessPacket(p);
        }
        // Marked as coming from the transport. Sent as a peer's data, the same identifier would be
        // dropped and the player would stay.
        netkit::Packet gone = MakePacket({netkit::ID_DISCONNECTION_NOTIFICATION}, true, port);
        m.ProcessPacket(gone);
        // What it sent just before it left arrives after: it is no player any more.
        netkit::Packet late = MakePacket(RPCBytes(kRPCNetworkInstantiate, Payload(NetworkViewID::Allocated(60), 6, 1)), false, port);
        m.ProcessPacket(late);
    }
    EXPECT_TRUE(m.GetPlayers().empty());
    EXPECT_EQ(m.GetUsedPlayerSlotCount(), 1u) << "each leaver's slot went to the next";
    EXPECT_EQ(m.GetBufferedFromClients().calls, 100u) << "the departed players' calls stay, up to the clients' limit";
    // The first 50 peers fill the 100 places with two calls each, and only those calls run. The
    // two calls of each of the other 250 peers are refused, which makes 500, and with the 300 late
    // messages that gives the total checked below.
    EXPECT_EQ(runs, 100);
    EXPECT_EQ(m.GetRefusedMessages() - refusedBefore, 300u + 500u);
    m.FlushRepeatedErrors(true);
    int limitLines = 0;
    for (const std::string& l : gLog)
        limitLines += l.find("of all clients") != std::string::npos;
    // The refusals differ in player and port, yet they are folded as one kind. Otherwise every new
    // connection would bring another line and the log would grow with the storm.
    EXPECT_EQ(limitLines, 2) << "one line and its count, for 500 refusals from 250 peers";
    SetLogCallback(nullptr, true);
}

TEST(NetworkManager, RelayedJoinsKeepThePlayerLimitAndOpenChallengesAreBounded)
{
    SetLogCallback(CollectLog, true);
    gLog.clear();
    NetworkManager m;
    // The proxy is configured before the server starts. MakePacket uses the same host and the
    // packets below use port 5999, so the manager takes them as coming from its proxy.
    m.SetUseProxy(true);
    m.SetProxyHost("127.0.0.1");
    m.SetProxyPort(5999); // nobody answers there: the packets below come as the proxy's
    ASSERT_EQ(m.InitializeServer(2, 0, false), 0);
    // The proxy relays a join request (131) of the client at 10.0.0.1:port.
    auto relayedJoin = [&m](uint16_t port) {
        netkit::SystemAddress client;
        client.SetHost("10.0.0.1");
        client.port = port;
        BitStream s;
        s.Write(uint8_t(ID_PROXY_RELAYED_MESSAGE));
        // The address of the real client comes between the relay identifier and the wrapped
        // message. It is this address, not the packet's sender, that identifies the player.
        WriteEngineAddress(s, client);
        for (uint8_t b : {uint8_t(ID_REQUEST_CLIENT_INIT), uint8_t(0), uint8_t(0), uint8_t(0), uint8_t(1)})
            s.Write(b);
        netkit::Packet p = MakePacket(std::vector<uint8_t>(s.GetData(), s.GetData() + s.GetNumberOfBytesUsed()), false, 5999);
        m.ProcessPacket(p);
    };
    // Ports 7000 and 7001 fill the two places and 7002 is refused. The transport's own connection
    // limit cannot help here, as all relayed clients come through the one proxy.
    for (uint16_t port = 7000; port < 7003; ++port)
        relayedJoin(port);
    EXPECT_EQ(m.GetPlayers().size(), 2u);
    EXPECT_TRUE(Logged("Refused the relayed join of 10.0.0.1:7002: the server has 2 players, its limit"));

    // With a game password each relayed join waits for its proof; made-up addresses open no more
    // challenges than the bound.
    m.Disconnect(0, true);
    m.SetIncomingPassword("secret");
    // A limit of 2000 players lies well above the 1100 requests, so only the bound on open
    // challenges can refuse any of them.
    ASSERT_EQ(m.InitializeServer(2000, 0, false), 0);
    gLog.clear();
    // Ports 8000 to 9023 open 1024 challenges, so 9024 is the first to be refused. Nobody answers
    // a challenge, and therefore no player is added.
    for (uint16_t port = 8000; port < 8000 + 1100; ++port)
        relayedJoin(port);
    EXPECT_TRUE(Logged("Refused the relayed join of 10.0.0.1:9024: 1024 password challenges are open already"));
    EXPECT_TRUE(m.GetPlayers().empty());
    m.Disconnect(0, true);
    SetLogCallback(nullptr, true);
}

TEST(NetworkManager, AHostNameIsLookedUpWhileTheFramesGoOn)
{
    Child server;
    server.Start([] {
        NetworkManager m;
        Attach(m);
        if (m.InitializeServer(2, 0, false) != 0)
            return;
        Report("PORT " + std::to_string(m.GetPort()));
        Pump(m, 20);
    });
    std::string portLine = server.WaitLine("PORT ");
    ASSERT_FALSE(portLine.empty());
    const uint16_t port = PortOf(portLine);

    Child client;
    client.Start([port] {
        // If the name server cannot be used, the child ends here, and the parent skips the test on
        // reading a SKIP line.
        if (!ReportedSlowNameServer("127.83.44.7", 800, Report))
            return;
        NetworkManager m;
        Attach(m);
        // Each call returns at once, whatever the name server does; a second Connect drops the first
        // lookup, whose failure (two seconds later) is never heard.
        auto timed = [](const std::function<int()>& call) {
            // Gives the result of the call followed by how long the call held its caller, so one
            // expected text such as "0 at once" covers both.
            const auto start = std::chrono::steady_clock::now();
            const int result = call();
            return std::to_string(result) + HeldFor(start);
        };
        Report("SILENT " + timed([&] { return m.Connect("silent.test.", port, 0, ""); }));
        Report("SLOW " + timed([&] { return m.Connect("slow.test.", port, 0, ""); }));
        auto last = std::chrono::steady_clock::now();
        // The longest time between two passes of the loop, which includes one update and one short
        // sleep. An update that waited for the name server would stand out against the limit of
        // 200 ms, as the slow name takes 800.
        std::chrono::steady_clock::duration longest{};
        PumpFor(m, 8, [&] {
            const auto now = std::chrono::steady_clock::now();
            longest = std::max(longest, now - last);
            last = now;
            return m.IsClient();
        });
        const auto longestMs = std::chrono::duration_cast<std::chrono::milliseconds>(longest).count();
        Report("JOINED " + std::to_string(m.IsClient()) + (longestMs < 200 ? " frames went on" : " a frame took " + std::to_string(longestMs) + " ms"));
        PumpFor(m, 0.3);
        m.Disconnect(0, true);
        // The same silent name as in the first call, but this time no later Connect drops the
        // look-up, so its failure must be heard. The 2.5 seconds of frames that follow outlast the
        // name server's time-out.
        Report("UNKNOWN " + timed([&] { return m.Connect("silent.test.", port, 0, ""); }));
        PumpFor(m, 2.5);
        // A list of names: each is pinged once found, and the first to answer is joined.
        m.Disconnect(0, true);
        // One name is never resolved and the other only after a delay. The list must not wait for
        // the silent one before it tries the one that was found.
        Report("LIST " + timed([&] { return m.ConnectToAddresses({"silent.test.", "slow.test."}, port, 0, ""); }));
        PumpFor(m, 4, [&m] { return m.IsClient(); });
        Report("JOINED BY LIST " + std::to_string(m.IsClient()));
    });
    // Waits for any line beginning with S, which is either SKIP or SILENT, so a skipped run is
    // noticed without sitting out a time-out.
    const std::string silent = client.WaitLine("S");
    if (silent.rfind("SKIP ", 0) == 0)
        GTEST_SKIP() << silent;
    EXPECT_EQ(silent, "SILENT 0 at once");
    EXPECT_EQ(client.WaitLine("SLOW "), "SLOW 0 at once");
    EXPECT_EQ(client.WaitLine("JOINED ", 10), "JOINED 1 frames went on");
    EXPECT_NE(client.IndexOf("MSG OnConnectedToServer"), -1);
    EXPECT_EQ(client.WaitLine("UNKNOWN "), "UNKNOWN 0 at once");
    EXPECT_NE(client.WaitLine("ERR Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections."), "");
    EXPECT_NE(client.WaitLine("MSG OnFailedToConnect -3"), "");
    EXPECT_EQ(client.WaitLine("LIST "), "LIST 0 at once");
    EXPECT_EQ(client.WaitLine("JOINED BY LIST "), "JOINED BY LIST 1");
    // Waits for the end of the child so that its lines are complete before the failures are
    // counted.
    client.WaitLine("EXIT", 5);
    int failures = 0;
    for (const std::string& l : client.lines)
        failures += l.rfind("MSG OnFailedToConnect", 0) == 0;
    EXPECT_EQ(failures, 1) << "only the last lookup is heard";
}

// The services' host names given to their setters are looked up while the frames go on: the
// setters return at once, the connection test waits for its tester's name, and the addresses are
// there once the name server answers.
TEST(NetworkManager, TheServicesHostNamesAreLookedUpWhileTheFramesGoOn)
{
    Child child;
    child.Start([] {
        if (!ReportedSlowNameServer("127.83.44.9", 800, Report))
            return;
        NetworkManager m;
        Attach(m);
        const auto start = std::chrono::steady_clock::now();
        m.SetFacilitatorHost("slow.test.");
        m.SetProxyHost("slow.test.");
        m.SetConnectionTesterAddress("slow.test.", 10737);
        // The tester's name is still being looked up at this moment, so the test can only answer
        // -1, which stands for no result yet.
        const int test = m.TestConnection(false, false);
        Report("SET" + HeldFor(start) + ", test " + std::to_string(test));
        // Stops as soon as both addresses are known. The ports in the expected text were not set
        // here, so the look-up must fill in the address and leave the manager's own ports alone.
        PumpFor(m, 4, [&m] { return !m.GetFacilitatorAddress(false).IsUnassigned() && !m.GetProxyAddress().IsUnassigned(); });
        Report("FACILITATOR " + m.GetFacilitatorAddress(false).ToString() + " PROXY " + m.GetProxyAddress().ToString());
        // A connection through the proxy takes the address found.
        m.SetUseProxy(true);
        const auto connecting = std::chrono::steady_clock::now();
        // Nothing needs to listen at the target, because only the start is checked: with the
        // proxy's address already found, the call returns 0 without holding the caller.
        const int result = m.Connect("127.0.0.1", 25000, 0, "");
        Report("THROUGH PROXY " + std::to_string(result) + HeldFor(connecting));
    });
    const std::string set = child.WaitLine("S");
    if (set.rfind("SKIP ", 0) == 0)
        GTEST_SKIP() << set;
    EXPECT_EQ(set, "SET at once, test -1");
    EXPECT_EQ(child.WaitLine("FACILITATOR "), "FACILITATOR 127.0.0.1:50005 PROXY 127.0.0.1:10746");
    EXPECT_EQ(child.WaitLine("THROUGH PROXY "), "THROUGH PROXY 0 at once");
}

// A script that connects by name every frame while the name server never answers: the look-ups
// still waiting are bounded (each Connect drops the last one, whose thread waits out the time-out),
// and a call past the bound fails at once as a name that does not resolve.
TEST(NetworkManager, LookupsWaitingOnADeadNameServerAreBounded)
{
    Child child;
    child.Start([] {
        if (!ReportedSlowNameServer("127.83.44.10", 800, Report))
            return;
        NetworkManager m;
        Attach(m);
        // No frame waits for the name server, the ones past the bound included.
        std::chrono::steady_clock::duration longest{};
        // Of 40 calls, 16 start a look-up and the other 24 fail at once. Dropping a look-up does
        // not end its thread, so without a bound each frame would add another waiting thread.
        int started = 0, refused = 0;
        for (int frame = 0; frame < 40; ++frame)
        {
            const auto start = std::chrono::steady_clock::now();
            (m.Connect("silent.test.", 1234, 0, "") == 0 ? started : refused) += 1;
            m.NetworkUpdate();
            // Covers Connect and the update together, as either of them could be the one to wait.
            longest = std::max(longest, std::chrono::steady_clock::now() - start);
        }
        Report("STARTED " + std::to_string(started) + " REFUSED " + std::to_string(refused) + ", each" + HeldFor(longest));
        PumpFor(m, 2.5); // the time-out of the configuration: the waiting threads end
        // After the time-out the threads have ended and their places must be free again. A bound
        // that only counted upwards would refuse this call.
        Report("AGAIN " + std::to_string(m.Connect("silent.test.", 1234, 0, "")));
    });
    const std::string line = child.WaitLine("S");
    if (line.rfind("SKIP ", 0) == 0)
        GTEST_SKIP() << line;
    EXPECT_EQ(line, "STARTED 16 REFUSED 24, each at once");
    EXPECT_EQ(child.WaitLine("AGAIN "), "AGAIN 0");
}
