// Joining a server by its GUID through the services program's facilitator: the punch, the join
// behind it, and the facilitator's and the punch's failures with their texts and codes.
#include "Tests/Common/ConsoleCapture.h"
#include "Tests/Network/PeerChild.h"
#include "Tests/Network/ServiceProcess.h"

#include <gtest/gtest.h>

using namespace peertest;

namespace
{
// The caller owns the three processes and Start fills them in, so they outlive Start and the test
// can go on reading their lines. Destruction runs in reverse order: client, server, then the
// facilitator both of them talk to.
struct Peers
{
    Service facilitator;
    Child server, client;
};

// What the server does once the facilitator knows it.
enum class Target { kStays, kLeaves, kStops };

// A NAT server registered at the facilitator, and a client asking for guid (the server's when 0).
void Start(Peers& run, Target target, uint64_t guid)
{
    // The ASSERT macros return without a value, so Start has to be void and hands its results back
    // through run. The port is read only after the facilitator has started, then copied into both
    // children.
    ASSERT_TRUE(run.facilitator.Start("--facilitator"));
    const int fp = run.facilitator.port;
    run.server.Start([fp, target] {
        NetworkManager m;
        Attach(m);
        m.SetDebugLevel(1);
        m.SetFacilitatorHost("127.0.0.1");
        m.SetFacilitatorPort(fp);
        // On failure the child ends without a GUID line, and the parent's check for an empty
        // serverGuid fails the test.
        if (m.InitializeServer(4, 0, true) != 0)
            return;
        Report("GUID " + m.GetPeer().GetMyGUID().ToString());
        // The staying server pumps for 20 against the client's 8, so it outlasts the whole join.
        // The leaving one pumps just long enough to become known to the facilitator first.
        Pump(m, target == Target::kLeaves ? 1.0 : 20);
        if (target == Target::kLeaves)
        {
            m.Disconnect(200, true);
            Report("LEFT");
        }
    });
    const std::string serverGuid = run.server.WaitLine("GUID ");
    ASSERT_FALSE(serverGuid.empty());
    // Both ends must have seen the registration before the client asks. Otherwise the request
    // could arrive too early and be answered as an unknown target, whichever case was meant.
    // substr(5) drops the "GUID " prefix.
    ASSERT_NE(run.server.WaitLine("LOG Connected to facilitator at"), "");
    ASSERT_FALSE(run.facilitator.WaitLine("peer " + serverGuid.substr(5)).empty());
    if (target == Target::kLeaves)
    {
        // LEFT is reported after Disconnect returns, so the client's request comes from a time
        // when the facilitator has known this GUID and lost it. That is what separates code 71
        // from code 69.
        ASSERT_NE(run.server.WaitLine("LEFT"), "");
    }
    // A stopped server answers no punch, and the facilitator still counts it connected.
    if (target == Target::kStops)
        kill(run.server.pid, SIGSTOP);
    const uint64_t target = guid ? guid : std::stoull(serverGuid.substr(5));
    run.client.Start([fp, target] {
        NetworkManager m;
        Attach(m);
        m.SetDebugLevel(1);
        // The shortened time-out lets an unanswered punch fail within the client's pump of 8 and
        // within the 6 that the failure test waits for its message.
        m.SetNatTimeoutForTests(1000);
        m.SetFacilitatorHost("127.0.0.1");
        m.SetFacilitatorPort(fp);
        // 0 means only that the attempt has begun. The outcome arrives as messages while Pump
        // runs, so the failing cases expect "CONNECT 0" as well.
        Report("CONNECT " + std::to_string(m.ConnectToGUID(target, 0, "")));
        Pump(m, 8);
    });
}
} // namespace

TEST(NetworkNat, ConnectToGUIDPunchesThroughAndJoins)
{
    Peers run;
    Start(run, Target::kStays, 0);
    EXPECT_EQ(run.client.WaitLine("CONNECT "), "CONNECT 0");
    EXPECT_NE(run.client.WaitLine("LOG Doing NAT punch through to "), "");
    // The address ends in a port that differs from run to run, so the text stops at the colon and
    // any line beginning with it passes.
    EXPECT_NE(run.client.WaitLine("LOG Successfully performed NAT punchthrough to 127.0.0.1:"), "");
    EXPECT_NE(run.client.WaitLine("MSG OnConnectedToServer"), "");
    EXPECT_NE(run.server.WaitLine("MSG OnPlayerConnected 1"), "");
    EXPECT_NE(run.server.WaitLine("LOG Successfully accepted NAT punchthrough connection from 127.0.0.1:", 2), "");
}

TEST(NetworkNat, FacilitatorAndPunchFailuresGiveTheirTextsAndCodes)
{
    struct Case
    {
        // A guid of 12345 is passed on as it is and belongs to no registered peer, which gives 69.
        // With 0 the client asks for the real server, and what that server did beforehand decides
        // between 71 and 73.
        const char* name;
        Target target;
        uint64_t guid;
        std::string error; // prefix of the client's error line
        const char* message;
    } cases[] = {
        {"unknown target", Target::kStays, 12345, "ERR NAT target 12345 not connected to NAT facilitator 127.0.0.1:", "MSG OnFailedToConnect 69"},
        {"target lost", Target::kLeaves, 0, "ERR Connection to target ", "MSG OnFailedToConnect 71"},
        {"no answer to the punches", Target::kStops, 0, "ERR Initiating NAT punchthrough attempt to target ", "MSG OnFailedToConnect 73"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Fresh processes for each case: a facilitator that remembered the server of an earlier
        // case would blur the difference between a target never known and one lost.
        Peers run;
        Start(run, c.target, c.guid);
        EXPECT_EQ(run.client.WaitLine("CONNECT "), "CONNECT 0");
        // The whole line is compared, not just its beginning, so a longer code starting with the
        // same digits would not pass.
        EXPECT_EQ(run.client.WaitLine(c.message, 6), c.message);
        EXPECT_NE(run.client.WaitLine(c.error, 1), "");
        EXPECT_EQ(run.client.IndexOf("MSG OnConnectedToServer"), -1);
    }
}

TEST(NetworkNat, AServerMovedToAnotherFacilitatorIsReachedThroughIt)
{
    Service first, second;
    Child server, client;
    ASSERT_TRUE(first.Start("--facilitator"));
    ASSERT_TRUE(second.Start("--facilitator"));
    const int fa = first.port, fb = second.port;
    server.Start([fa, fb] {
        NetworkManager m;
        Attach(m);
        m.SetDebugLevel(1);
        m.SetFacilitatorHost("127.0.0.1");
        m.SetFacilitatorPort(fa);
        if (m.InitializeServer(4, 0, true) != 0)
            return;
        Report("GUID " + m.GetPeer().GetMyGUID().ToString());
        bool moved = false;
        netkit::SystemAddress next;
        next.SetHost("127.0.0.1");
        next.port = uint16_t(fb);
        Pump(m, 15, {}, [&] {
            // The move waits until the first facilitator is connected, so the test covers leaving
            // one and not merely starting at the second. The flag keeps later calls of this
            // callback from moving again.
            if (!moved && m.GetPeer().IsConnected(m.GetFacilitatorAddress(false)))
            {
                moved = true;
                m.ChangeFacilitatorAddress(next);
            }
            return false;
        });
    });
    const std::string guid = server.WaitLine("GUID ");
    ASSERT_FALSE(guid.empty());
    // The port in the text tells this line from the one logged for the first facilitator. Only
    // after it does the client, which knows the second facilitator alone, ask for the GUID.
    ASSERT_NE(server.WaitLine("LOG Connected to facilitator at 127.0.0.1:" + std::to_string(fb)), "");
    client.Start([fb, target = std::stoull(guid.substr(5))] {
        NetworkManager m;
        Attach(m);
        m.SetFacilitatorHost("127.0.0.1");
        m.SetFacilitatorPort(fb);
        Report("CONNECT " + std::to_string(m.ConnectToGUID(target, 0, "")));
        Pump(m, 8);
    });
    EXPECT_EQ(client.WaitLine("CONNECT "), "CONNECT 0");
    EXPECT_NE(client.WaitLine("MSG OnConnectedToServer"), "");
    // Leaving the old facilitator is not a loss to reconnect from.
    EXPECT_EQ(server.IndexOf("LOG Connection lost to NAT facilitator, reconnecting.\n"), -1);
    EXPECT_EQ(server.WaitLine("LOG Connection lost to NAT facilitator", 0.5), "");
}

TEST(NetworkNat, PunchResultsAndPathsFromOtherPeersAreRefused)
{
    NetworkManager m;
    m.SetFacilitatorHost("127.0.0.1");
    m.SetFacilitatorPort(50005);
    // The test starts no facilitator; the call is enough to leave a request for GUID 42 pending,
    // the same GUID the packets below carry.
    ASSERT_EQ(m.ConnectToGUID(42, 0, ""), 0);
    netkit::Packet packet;
    // The sender shares the facilitator's host and differs only in port, so a check of the host
    // alone would let these packets in.
    packet.systemAddress.SetHost("127.0.0.1");
    packet.systemAddress.port = 6000;
    // The path packet is 16 bytes: the type, the GUID in eight bytes, the IPv4 address in four,
    // the port high byte first (0x17, 0x70 is 5888 + 112 = 6000), and a last byte.
    const std::vector<std::vector<uint8_t>> hostile = {
        {netkit::ID_NAT_PUNCHTHROUGH_SUCCEEDED, 1},                  // "joined": would connect to the sender
        {netkit::ID_NAT_OPEN_PATH, 0, 0, 0, 0, 0, 0, 0, 42, 127, 0, 0, 1, 0x17, 0x70, 1}, // would aim punches
        {netkit::ID_NAT_TARGET_NOT_CONNECTED, 0, 0, 0, 0, 0, 0, 0, 42}, // not from the facilitator
    };
    for (const auto& bytes : hostile)
    {
        SCOPED_TRACE(int(bytes[0]));
        // A new capture for each packet, so the text found below can't come from the one before.
        ConsoleCapture console;
        packet.data = bytes;
        ++packet.systemAddress.port; // a sender of its own: each refusal is logged
        m.ProcessPacket(packet);
        EXPECT_NE(console.Text().find("message " + std::to_string(bytes[0]) + " from " + packet.systemAddress.ToString()), std::string::npos)
            << console.Text();
        EXPECT_TRUE(m.GetServerAddress().IsUnassigned());
    }
}

// A peer claiming the GUID of a peer the facilitator knows is refused: a join by that GUID still
// gets the first peer's address, not the claimant's.
TEST(NetworkNat, TheFacilitatorRefusesAPeerClaimingAConnectedPeersGUID)
{
    Service facilitator;
    ASSERT_TRUE(facilitator.Start("--facilitator"));
    netkit::SystemAddress at;
    at.SetHost("127.0.0.1");
    at.port = facilitator.port;
    // Polls for the next packet for up to 10 seconds. The bytes are copied before the packet is
    // given back, and a time-out returns an empty vector, which fails the comparisons instead of
    // hanging the test.
    auto next = [](netkit::Peer& peer) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until)
        {
            if (netkit::Packet* p = peer.Receive())
            {
                std::vector<uint8_t> data = p->data;
                peer.DeallocatePacket(p);
                return data;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return std::vector<uint8_t>();
    };
    netkit::Peer first, claimant, asker;
    for (netkit::Peer* peer : {&first, &claimant, &asker})
        ASSERT_TRUE(peer->Startup(2, 1, 0));
    // The GUID is taken over before the claimant connects, so the facilitator meets it under the
    // claimed one.
    ASSERT_TRUE(claimant.SetGUIDForTests(first.GetMyGUID()));
    ASSERT_TRUE(first.Connect("127.0.0.1", facilitator.port, ""));
    ASSERT_EQ(next(first), std::vector<uint8_t>{netkit::ID_CONNECTION_REQUEST_ACCEPTED});
    // The first peer must be on the facilitator's books before the claimant connects, or the
    // claimant might be the one to hold the GUID.
    ASSERT_NE(facilitator.WaitLine("peer " + first.GetMyGUID().ToString()), "");
    ASSERT_TRUE(claimant.Connect("127.0.0.1", facilitator.port, ""));
    // The refusal can overtake the claimant's own end of the handshake: its attempt then fails
    // instead of being accepted and closed.
    const std::vector<uint8_t> answer = next(claimant);
    // Either answer is one byte long. This also stops the test on an empty answer, so answer[0]
    // can be read below.
    ASSERT_TRUE(answer == std::vector<uint8_t>{netkit::ID_CONNECTION_REQUEST_ACCEPTED} ||
                answer == std::vector<uint8_t>{netkit::ID_CONNECTION_ATTEMPT_FAILED})
        << (answer.empty() ? -1 : int(answer[0]));
    EXPECT_NE(facilitator.WaitLine("claims the GUID " + first.GetMyGUID().ToString()), "");
    if (answer[0] == netkit::ID_CONNECTION_REQUEST_ACCEPTED)
    {
        EXPECT_EQ(next(claimant), std::vector<uint8_t>{netkit::ID_DISCONNECTION_NOTIFICATION});
    }

    ASSERT_TRUE(asker.Connect("127.0.0.1", facilitator.port, ""));
    ASSERT_EQ(next(asker), std::vector<uint8_t>{netkit::ID_CONNECTION_REQUEST_ACCEPTED});
    BitStream request;
    request.Write(uint8_t(netkit::ID_NAT_PUNCHTHROUGH_REQUEST));
    request.Write(uint64_t(first.GetMyGUID().g));
    ASSERT_TRUE(asker.Send(request, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, at, false));
    const std::vector<uint8_t> path = next(asker);
    // The size is checked before bytes are indexed. Bytes 13 and 14 hold the port, high byte
    // first, and the port is what tells the first peer from the claimant, as both run on this
    // host.
    ASSERT_EQ(path.size(), 16u);
    EXPECT_EQ(path[0], netkit::ID_NAT_OPEN_PATH);
    EXPECT_EQ(unsigned(path[13]) << 8 | path[14], first.GetPort());
}

TEST(NetworkNat, AFacilitatorThatNeverAnswersThePunchRequestFailsIt)
{
    // It takes the connection and the request, and says nothing.
    Child facilitator;
    facilitator.Start([] {
        netkit::Peer peer;
        if (!peer.Startup(4, 1, 0))
            return;
        // Incoming connections are allowed before the port is reported, because the client starts
        // as soon as the parent has read that line.
        peer.SetMaximumIncomingConnections(4);
        Report("PORT " + std::to_string(peer.GetPort()));
        // Eight seconds, longer than the client's pump of 6, so the client meets silence and not a
        // lost connection.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        while (std::chrono::steady_clock::now() < until)
        {
            while (netkit::Packet* p = peer.Receive())
            {
                if (!p->data.empty() && p->data[0] == netkit::ID_NAT_PUNCHTHROUGH_REQUEST)
                    Report("REQUEST");
                peer.DeallocatePacket(p);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const std::string port = facilitator.WaitLine("PORT ");
    ASSERT_FALSE(port.empty());
    const int fp = PortOf(port);
    Child client;
    client.Start([fp] {
        NetworkManager m;
        Attach(m);
        m.SetNatTimeoutForTests(500);
        m.SetFacilitatorHost("127.0.0.1");
        m.SetFacilitatorPort(fp);
        Report("CONNECT " + std::to_string(m.ConnectToGUID(4242, 0, "")));
        Pump(m, 6, {}, [] { return false; });
    });
    EXPECT_EQ(client.WaitLine("CONNECT "), "CONNECT 0");
    // Shows that the request arrived, so the failure below comes from the missing answer and not
    // from a failed connection. The code is 73, the same as when the target itself ignores the
    // punches.
    EXPECT_NE(facilitator.WaitLine("REQUEST"), "");
    EXPECT_EQ(client.WaitLine("MSG OnFailedToConnect", 5), "MSG OnFailedToConnect 73");
    EXPECT_NE(client.WaitLine("ERR Initiating NAT punchthrough attempt to target 4242 failed", 1), "");
}
