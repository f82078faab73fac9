// The connection test against the services program's tester on the loopback (no NAT, the game port
// reached back), and against a tester of the test's own that reports a given NAT type or a blocked
// port: the result each gives, and the cached result.
#include "Runtime/Network/ConnectionTester.h"
#include "Tests/Common/ConsoleCapture.h"
#include "Tests/Network/PeerChild.h"
#include "Tests/Network/ServiceProcess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

using namespace peertest;

namespace
{
// A tester that answers 107 with 108 and natType (none for kSilent); 253 by connecting back to the
// port given, or with 254 when blocked.
constexpr int kSilent = 99;
void RunScriptedTester(int natType, bool blocked, double seconds)
{
    netkit::Peer peer;
    if (!peer.Startup(8, 1, 0))
        return;
    peer.SetMaximumIncomingConnections(8);
    Report("PORT " + std::to_string(peer.GetPort()));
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
        if (id == ID_NAT_TYPE_DETECTION_REQUEST && natType != kSilent)
        {
            BitStream out;
            out.Write(uint8_t(ID_NAT_TYPE_DETECTION_RESULT));
            out.Write(uint8_t(natType));
            peer.Send(out, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, p->systemAddress, false);
        }
        else if (id == ID_CONNECTION_TESTER_REQUEST)
        {
            int32_t port = 0;
            in.Read(port);
            if (blocked)
            {
                BitStream out;
                out.Write(uint8_t(ID_CONNECTION_TESTER_PORT_BLOCKED));
                peer.Send(out, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, p->systemAddress, false);
            }
            else
                peer.Connect("127.0.0.1", uint16_t(port), "");
        }
        peer.DeallocatePacket(p);
    }
}

// An interface list with one public address (a documentation range counts as public here).
const std::vector<netkit::InterfaceEntry>& PublicInterfaces()
{
    static std::vector<netkit::InterfaceEntry> list = [] {
        netkit::InterfaceEntry e;
        e.name = "eth0";
        e.up = e.hasAddress = e.ipv4 = true;
        e.address = htonl(0xCB007105); // 203.0.113.5
        return std::vector<netkit::InterfaceEntry>{e};
    }();
    return list;
}

// Runs the test in a child against the services program's tester (natType -1) or a scripted one;
// the child reports each result.
std::vector<std::string> RunTest(int natType, bool blocked, bool natTest, bool serve, bool publicAddress)
{
    Child tester;
    Service service;
    uint16_t testerPort = 0;
    if (natType < 0)
    {
        if (!service.Start("--tester", "", 20))
            return {"no tester"};
        testerPort = service.port;
    }
    else
    {
        tester.Start([natType, blocked] { RunScriptedTester(natType, blocked, 8); });
        const std::string port = tester.WaitLine("PORT ");
        if (port.empty())
            return {"no tester"};
        testerPort = PortOf(port);
    }
    Child peer;
    peer.Start([=] {
        NetworkManager m;
        SetLogCallback(ReportLog, true);
        m.SetDebugLevel(0);
        // Only the silent tester waits for the time-out; the others answer at once.
        if (natType == kSilent)
            ConnectionTester::SetTimeoutForTests(1.0);
        if (publicAddress)
            m.SetInterfacesForTests(&PublicInterfaces());
        if (serve && m.InitializeServer(2, 0, false) != 0)
            return;
        m.SetConnectionTesterAddress("127.0.0.1", testerPort);
        int result = m.TestConnection(natTest, false);
        Report("FIRST " + std::to_string(result));
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (result == -1 && std::chrono::steady_clock::now() < until)
        {
            Pump(m, 0.02);
            result = m.TestConnection(natTest, false);
        }
        Report("RESULT " + std::to_string(result));
        Report("CACHED " + std::to_string(m.TestConnection(natTest, false)));
    });
    peer.WaitLine("CACHED ", 10);
    std::vector<std::string> lines;
    for (const std::string& l : peer.lines)
        if (l.rfind("FIRST", 0) == 0 || l.rfind("RESULT", 0) == 0 || l.rfind("CACHED", 0) == 0 || l.rfind("ERR", 0) == 0)
            lines.push_back(l);
    return lines;
}
} // namespace

TEST(ConnectionTester, ResultsByWhatTheTesterFinds)
{
    const struct
    {
        const char* what;
        int natType;
        bool blocked, natTest, serve, publicAddress;
        std::vector<std::string> expected;
    } kCases[] = {
        {"no NAT", -1, false, true, false, false, {"FIRST -1", "RESULT 2", "CACHED 2"}},
        {"port-restricted NAT", 3, false, true, false, false, {"FIRST -1", "RESULT 5", "CACHED 5"}},
        {"symmetric NAT", 4, false, true, false, false, {"FIRST -1", "RESULT 6", "CACHED 6"}},
        {"an invalid type", 5, false, true, false, false,
            {"FIRST -1", "ERR Connection Tester returned invalid NAT type.", "RESULT -2", "CACHED -2"}},
        {"a tester that never answers", kSilent, false, true, false, false,
            {"FIRST -1", "ERR Timeout during connection test", "RESULT -2", "CACHED -2"}},
        {"public, not serving", -1, false, false, false, true, {"FIRST 4", "RESULT 4", "CACHED 4"}},
        {"public, serving, reached", -1, false, false, true, true, {"FIRST -1", "RESULT 2", "CACHED 2"}},
        {"public, serving, blocked", 0, true, false, true, true, {"FIRST -1", "RESULT 3", "CACHED 3"}},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(RunTest(c.natType, c.blocked, c.natTest, c.serve, c.publicAddress), c.expected) << c.what;
}

TEST(ConnectionTester, NoTesterAddressIsAnError)
{
    NetworkManager m;
    ConsoleCapture console;
    EXPECT_EQ(m.TestConnection(false, false), -2);
    EXPECT_NE(console.Text().find("Cannot resolve connection tester address"), std::string::npos) << console.Text();
}
