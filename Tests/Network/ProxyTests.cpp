// Servers and clients relayed by the services program's proxy: the relay port, joining, RPCs and
// their buffer through the wrappers, players found by their own address, and the game password proved
// to the server; that the proxy never carries it, a watching proxy of the test's own shows.
#include "Runtime/Network/NetworkManagerInternal.h"
#include "Tests/Network/ProxyStandIn.h"
#include "Tests/Network/ServiceProcess.h"

#include <gtest/gtest.h>

using namespace peertest;

namespace
{
// One scenario's settings, copied whole into the child processes' closures. The password cases
// fill it by position, so the order of the four strings matters: {"", "", "relay", "nope"} sets
// only the two proxy passwords, and the flags keep their defaults.
struct Relayed
{
    std::string serverPassword;
    std::string clientPassword;
    std::string proxyPassword;       // the proxy's transport password
    std::string clientProxyPassword; // what the client gives for it
    bool noRelayPort = false;
    bool watchLeaks = false; // the watching proxy instead of the program's
};

// The processes of one run. Start fills proxy only when watchLeaks is set; otherwise it stays
// null, and ProxyPort and ProxyLine take that as the sign to ask the service instead.
struct Peers
{
    std::unique_ptr<Child> proxy, server, client;
    Service service;
    // Start has already waited for the same PORT line, so this relies on WaitLine finding lines
    // that came earlier.
    int ProxyPort() { return proxy ? PortOf(proxy->WaitLine("PORT ")) : service.port; }
    std::string ProxyLine(const std::string& text, double seconds = 10)
    {
        return proxy ? proxy->WaitLine(text, seconds) : service.WaitLine(text, seconds);
    }
};

// Starts the proxy, a proxied server (with the buffered RPC "Hello" 7) and, once the relay is up,
// a client through the relay port that calls "Reply" 11 on the server when joined, then leaves.
void Start(Peers& run, const Relayed& c)
{
    if (c.watchLeaks)
    {
        run.proxy = std::make_unique<Child>();
        ProxyOptions options;
        options.noRelayPort = c.noRelayPort;
        options.password = c.proxyPassword;
        // Falls back to the client's password when the server has none. With "secret" and "guess"
        // the watched text is "secret"; in the proxy password cases both are empty, which turns
        // the watch off in RunProxy.
        options.watch = c.serverPassword.empty() ? c.clientPassword : c.serverPassword;
        run.proxy->Start([options] { RunProxy(options); });
        // An ASSERT in a helper leaves only the helper. The test that called Start goes on, so the
        // tests check the server's lines themselves.
        ASSERT_FALSE(run.proxy->WaitLine("PORT ").empty());
    }
    else
        ASSERT_TRUE(run.service.Start("--proxy", std::string(c.noRelayPort ? "--relay-ports 40000:0 " : "") +
                                                     (c.proxyPassword.empty() ? "" : "--password " + c.proxyPassword)));
    const int pp = run.ProxyPort();
    run.server = std::make_unique<Child>();
    // Port and settings are captured by value, as the body runs in another process and cannot look
    // back into this one.
    run.server->Start([pp, c] {
        NetworkManager m;
        Attach(m);
        m.SetDebugLevel(2);
        m.RegisterRPCName("Hello");
        m.RegisterRPCName("Reply");
        m.SetUseProxy(true);
        m.SetProxyHost("127.0.0.1");
        m.SetProxyPort(pp);
        m.SetProxyPassword(c.proxyPassword);
        m.SetIncomingPassword(c.serverPassword);
        // Leaving here means no RELAY line is ever reported, so a test that waits for one gets an
        // empty string and stops there.
        if (m.InitializeServer(4, 0, false) != 0)
            return;
        // Called before any client exists. A client that later reports "RPC Hello 7" can therefore
        // only have got the call from the server's buffer.
        BitStream hello = Payload(NetworkViewID::Allocated(1), 6, 7);
        m.PerformRPC("Hello", 6, hello, NetworkViewID::Allocated(1), 0);
        bool told = false;
        // The callback does the reporting between network steps. It returns false each time,
        // because true would end the pump early and take the server away from its clients before
        // the 20 seconds are up.
        Pump(m, 20, {}, [&] {
            if (!told && m.GetRelayPort() != 0)
            {
                told = true;
                Report("RELAY " + m.GetPlayerIPText(-2) + " " + std::to_string(m.GetPlayerPortNumber(-2)) + " " +
                       std::to_string(m.GetPlayerGUIDText(-2) != "0"));
            }
            // Static, so the count lasts from one callback to the next. Any change in the count
            // prints the whole list again, so one player's line can appear several times.
            static size_t players = 0;
            if (m.GetPlayers().size() != players)
            {
                players = m.GetPlayers().size();
                for (const PlayerRecord& p : m.GetPlayers())
                    Report("PLAYER " + std::to_string(p.playerID) + " " + p.address.ToString() + " relayed " + std::to_string(p.relayed));
            }
            return false;
        });
    });
}

// Takes two ports: proxyPort is where the packets go, relayPort only names the wanted server.
// Tests call it after the server's RELAY line, since until then there is no relay to name. The
// client stays for 8 seconds and then leaves by itself.
void StartClient(Peers& run, const Relayed& c, int proxyPort, int relayPort)
{
    run.client = std::make_unique<Child>();
    run.client->Start([c, proxyPort, relayPort] {
        NetworkManager m;
        Attach(m);
        m.SetDebugLevel(1);
        m.RegisterRPCName("Hello");
        m.SetUseProxy(true);
        m.SetProxyHost("127.0.0.1");
        m.SetProxyPort(proxyPort);
        // Kept apart from the proxy's own password so that a case can make the two differ.
        m.SetProxyPassword(c.clientProxyPassword);
        Report("CONNECT " + std::to_string(m.Connect("127.0.0.1", relayPort, 0, c.clientPassword)));
        // The server's player record is compared with this port, and another server uses it to aim
        // at this client.
        Report("OWN " + std::to_string(m.GetPeer().GetPort()));
        bool sent = false;
        Pump(m, 8, {}, [&] {
            // The call must wait until the join is complete, and the flag keeps it from being
            // repeated on every later callback.
            if (!sent && m.IsClient())
            {
                BitStream toServer = Payload(NetworkViewID::Allocated(m.AllocateViewID().m_ID), 0, 11);
                m.PerformRPC("Reply", 0, toServer, NetworkViewID(), 0);
                sent = true;
            }
            return false;
        });
        m.Disconnect(200, true);
    });
}
} // namespace

TEST(NetworkProxy, RelayedJoinRPCsBufferAndPlayersByTheirOwnAddress)
{
    Peers run;
    Start(run, Relayed{});
    const std::string relay = run.server->WaitLine("RELAY ");
    ASSERT_FALSE(relay.empty());
    // Player -2 is the relay: the proxy's address, the relay port and a GUID.
    EXPECT_EQ(relay, "RELAY 127.0.0.1 40000 1");
    EXPECT_NE(run.server->WaitLine("MSG OnServerInitialized"), "");
    EXPECT_NE(run.server->IndexOf("MSG OnServerInitialized -2"), -1);
    StartClient(run, Relayed{}, run.ProxyPort(), 40000);
    EXPECT_EQ(run.client->WaitLine("CONNECT "), "CONNECT 0");
    EXPECT_NE(run.ProxyLine(" asks for 127.0.0.1:40000 (password bit 0)"), "");
    EXPECT_NE(run.client->WaitLine("MSG OnConnectedToServer"), "");
    // The buffered RPC reached the relayed client through 134.
    EXPECT_NE(run.client->WaitLine("RPC Hello 7"), "");
    const std::string own = run.client->WaitLine("OWN ");
    // The record holds the client's own address (from inside 135), so its RPC is found as player 1.
    EXPECT_EQ(run.server->WaitLine("PLAYER 1"), "PLAYER 1 127.0.0.1:" + own.substr(4) + " relayed 1");
    EXPECT_NE(run.server->WaitLine("RPC Reply 11 from 1"), "");
    // The client leaves only after its 8 seconds of pumping, so this wait has to be longer than
    // that.
    EXPECT_NE(run.server->WaitLine("MSG OnPlayerDisconnected 1", 20), "");
    EXPECT_NE(run.server->WaitLine("LOG A proxied client has disconnected from this server. Player ID 1"), "");
}

// The start call itself is not what reports the failure to the game: the initialized message does,
// with -1 where a relayed server gets -2. No client is needed.
TEST(NetworkProxy, NoRelayPortFailsTheServerStart)
{
    Peers run;
    Relayed c;
    c.noRelayPort = true;
    Start(run, c);
    EXPECT_EQ(run.server->WaitLine("MSG OnServerInitialized"), "MSG OnServerInitialized -1");
    EXPECT_NE(run.server->IndexOf("LOG Failed to initialize relay service from proxy server. No available ports reported."), -1);
}

TEST(NetworkProxy, PasswordsAreProvedToTheServerNeverToTheProxy)
{
    const std::string serverText =
        "ERR The remote system is using a password and has refused our connection because we did not set the correct password.";
    const std::string proxyText = "ERR The proxy server is using a password and has refused our connection because we did not set it correctly.";
    // One row of the table. An empty error marks a case that joins; a filled one also switches on
    // the checks that neither side saw a connection.
    struct Case
    {
        const char* name;
        Relayed relayed;
        const char* clientLine; // the client's outcome
        std::string error;
    } cases[] = {
        {"right password", {"secret", "secret", "", ""}, "MSG OnConnectedToServer", ""},
        {"wrong password", {"secret", "guess", "", ""}, "MSG OnFailedToConnect 23", serverText},
        {"no password", {"secret", "", "", ""}, "MSG OnFailedToConnect 23", serverText},
        {"proxy password wrong", {"", "", "relay", "nope"}, "MSG OnFailedToConnect 23", proxyText},
        {"proxy password right", {"", "", "relay", "relay"}, "MSG OnConnectedToServer", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets fresh processes, so its server is the first to register with a new proxy
        // and gets relay port 40000 + 0 again.
        Peers run;
        Relayed relayed = c.relayed;
        relayed.watchLeaks = true;
        Start(run, relayed);
        ASSERT_FALSE(run.server->WaitLine("RELAY ").empty());
        StartClient(run, relayed, run.ProxyPort(), 40000);
        // The wait matches the start of a line, the comparison the whole of it, so a different
        // failure number would not pass.
        EXPECT_EQ(run.client->WaitLine(c.clientLine, 10), c.clientLine);
        if (!c.error.empty())
        {
            EXPECT_NE(run.client->IndexOf(c.error), -1);
            EXPECT_EQ(run.client->IndexOf("MSG OnConnectedToServer"), -1);
            EXPECT_EQ(run.server->IndexOf("MSG OnPlayerConnected 1"), -1);
        }
        // The proof ran before the outcome: a password the proxy carried has been reported by now.
        EXPECT_EQ(run.proxy->WaitLine("LEAK", 0.3), "");
    }
}

// The server must give up on a silent client by itself. The client gets the challenge, sends
// nothing back, and has to be refused after a wait, without ever becoming a player.
TEST(NetworkProxy, AClientThatNeverProvesThePasswordIsRefused)
{
    Peers run;
    Relayed c;
    c.serverPassword = "secret";
    Start(run, c);
    ASSERT_FALSE(run.server->WaitLine("RELAY ").empty());
    const int proxyPort = run.ProxyPort();
    // A bare client: it asks for the server through the proxy and ignores the challenge.
    run.client = std::make_unique<Child>();
    run.client->Start([proxyPort] {
        netkit::Peer peer;
        if (!peer.Startup(2, 1, 0) || !peer.Connect("127.0.0.1", uint16_t(proxyPort), ""))
            return;
        // Runs longer than the 8 seconds the test waits for the refusal, so the client is still
        // there to report it.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(9);
        while (std::chrono::steady_clock::now() < until)
        {
            netkit::Packet* p = peer.Receive();
            if (!p)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            if (p->data[0] == netkit::ID_CONNECTION_REQUEST_ACCEPTED)
            {
                BitStream init;
                init.Write(uint8_t(ID_PROXY_CLIENT_INIT));
                init.Write(int32_t(1));
                netkit::SystemAddress server;
                server.SetHost("127.0.0.1");
                // The relay port picks the server; the packet itself goes to the proxy's port.
                server.port = 40000;
                WriteAddress(init, server);
                // The first bit after the address says whether a password was given. It is 0 here
                // although the server has one, and the challenge must come all the same.
                init.WriteBit(false);
                init.WriteBit(false);
                init.Write(int32_t(1));
                peer.Send(init, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, p->systemAddress, false);
            }
            else
                Report("GOT " + std::to_string(p->data[0]) + " " + std::to_string(p->length()));
            peer.DeallocatePacket(p);
        }
    });
    // 17 bytes are the id and a 16-byte challenge.
    EXPECT_EQ(run.client->WaitLine("GOT "), "GOT 137 17");
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(run.client->WaitLine("GOT 139", 8), "GOT 139 1");
    // The clock starts once the challenge has been seen here, a little after the server sent it,
    // so the bound is kept loose. It shows that the refusal comes from a time limit and not at
    // once.
    EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::seconds(4));
    EXPECT_EQ(run.server->IndexOf("MSG OnPlayerConnected 1"), -1);
}

// A relayed client that keeps asking again after wrong proofs guesses at a pace: past five wrong
// ones, even the right proof is refused unread (within ten seconds of the first).
TEST(NetworkProxy, ARelayedClientGuessesThePasswordAtAPace)
{
    Peers run;
    Relayed c;
    c.serverPassword = "secret";
    Start(run, c);
    ASSERT_FALSE(run.server->WaitLine("RELAY ").empty());
    const int proxyPort = run.ProxyPort();
    run.client = std::make_unique<Child>();
    run.client->Start([proxyPort] {
        netkit::Peer peer;
        if (!peer.Startup(2, 1, 0) || !peer.Connect("127.0.0.1", uint16_t(proxyPort), ""))
            return;
        netkit::SystemAddress server;
        server.SetHost("127.0.0.1");
        server.port = 40000;
        // Counts proofs sent, so "REFUSED 3" is the answer to the third. It also picks the
        // password and ends the loop at seven.
        int proofs = 0;
        bool answered = false;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        while (std::chrono::steady_clock::now() < until && !answered)
        {
            netkit::Packet* p = peer.Receive();
            if (!p)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            // At most one branch below fills this. If none does, it stays empty and nothing is
            // sent.
            BitStream out;
            if (p->data[0] == netkit::ID_CONNECTION_REQUEST_ACCEPTED)
            {
                out.Write(uint8_t(ID_PROXY_CLIENT_INIT));
                out.Write(int32_t(1));
                WriteAddress(out, server);
                out.WriteBit(false);
                out.WriteBit(false);
                out.Write(int32_t(1));
            }
            else if (p->data[0] == ID_PROXY_PASSWORD_CHALLENGE && p->length() == 17)
            {
                // Five guesses, then the right password, twice.
                const std::string password = proofs < 5 ? "guess" : "secret";
                uint8_t proof[32];
                // Skips the id byte to reach the challenge. The length check above guarantees the
                // 16 bytes are there, and each proof is made from the challenge just received.
                networkinternal::ProxyPasswordMAC(password, p->data.data() + 1, proof);
                // The wrapper is 7 bytes, one of id, four of address and two of port. What follows
                // is the message meant for the server.
                out.Write(uint8_t(ID_PROXY_CLIENT_MESSAGE));
                WriteAddress(out, server);
                out.Write(uint8_t(ID_PROXY_PASSWORD_PROOF));
                out.WriteBytes(proof, sizeof(proof));
                ++proofs;
            }
            else if (p->data[0] == ID_PROXY_PASSWORD_REFUSED)
            {
                Report("REFUSED " + std::to_string(proofs));
                answered = proofs == 7;
                // Asks again through the same connection.
                out.Write(uint8_t(ID_PROXY_CLIENT_MESSAGE));
                WriteAddress(out, server);
                out.Write(uint8_t(ID_REQUEST_CLIENT_INIT));
                out.Write(int32_t(1));
            }
            else if (p->data[0] == ID_CLIENT_INIT)
            {
                Report("ACCEPTED " + std::to_string(proofs));
                answered = true;
            }
            if (out.GetNumberOfBytesUsed() > 0)
                peer.Send(out, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, p->systemAddress, false);
            peer.DeallocatePacket(p);
        }
        // Reported on a timeout too, so DONE alone proves nothing; the REFUSED lines checked
        // afterwards do.
        Report("DONE");
    });
    ASSERT_NE(run.client->WaitLine("DONE", 10), "");
    // Refusals 1 to 5 answer wrong proofs. 6 and 7 answer the right password, so only the limit on
    // guesses explains them.
    for (int i = 1; i <= 7; ++i)
        EXPECT_NE(run.client->IndexOf("REFUSED " + std::to_string(i)), -1) << i;
    EXPECT_EQ(run.client->IndexOf("ACCEPTED"), -1);
    EXPECT_EQ(run.server->IndexOf("MSG OnPlayerConnected 1"), -1);
    // If the line never comes, find runs on an empty string and gives npos, so that fails as well.
    EXPECT_NE(run.server->WaitLine("ERR Proxied client ").find("gave too many wrong passwords lately"), std::string::npos);
}

// The proxy must pass a server's message on only to clients that joined that server. The client's
// address is known to the second server here, so knowing it must not be enough.
TEST(NetworkProxy, AServerReachesOnlyItsOwnClients)
{
    Peers run;
    Start(run, Relayed{});
    ASSERT_FALSE(run.server->WaitLine("RELAY ").empty());
    const int proxyPort = run.ProxyPort();
    StartClient(run, Relayed{}, proxyPort, 40000);
    ASSERT_NE(run.client->WaitLine("MSG OnConnectedToServer"), "");
    const uint16_t clientPort = uint16_t(std::stoi(run.client->WaitLine("OWN ").substr(4)));
    // Another server of the proxy's sends the client a call of its own making.
    Child other;
    other.Start([proxyPort, clientPort] {
        netkit::Peer peer;
        if (!peer.Startup(2, 1, 0) || !peer.Connect("127.0.0.1", uint16_t(proxyPort), ""))
            return;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
        while (std::chrono::steady_clock::now() < until)
        {
            netkit::Packet* p = peer.Receive();
            if (!p)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            if (p->data[0] == netkit::ID_CONNECTION_REQUEST_ACCEPTED)
            {
                const uint8_t init[5] = {ID_PROXY_SERVER_INIT, 0, 0, 0, 1};
                peer.Send(init, sizeof(init), netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, p->systemAddress, false);
            }
            else if (p->data[0] == ID_PROXY_SERVER_INIT)
            {
                // Sent only after the proxy has answered the registration, so the message is
                // judged as coming from a real server and not from an unknown peer.
                BitStream payload = Payload(NetworkViewID::Allocated(1), 2, 66);
                const std::string name = "Hello";
                BitStream out;
                out.Write(uint8_t(ID_PROXY_SERVER_MESSAGE));
                netkit::SystemAddress client;
                client.SetHost("127.0.0.1");
                client.port = clientPort;
                WriteAddress(out, client);
                out.Write(uint8_t(netkit::ID_RPC));
                out.Write(uint8_t(name.size()));
                out.WriteBytes(name.data(), name.size());
                // The length is given in bits, while the payload after it is written in whole
                // bytes.
                out.Write(uint32_t(payload.GetNumberOfBitsUsed()));
                out.WriteBytes(payload.GetData(), payload.GetNumberOfBytesUsed());
                peer.Send(out, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, p->systemAddress, false);
                Report("SENT");
            }
            peer.DeallocatePacket(p);
        }
    });
    ASSERT_NE(other.WaitLine("SENT"), "");
    // The second server gets the next port after 40000, which shows that it was registered in its
    // own right.
    EXPECT_NE(run.ProxyLine("relayed at port 40001"), "");
    // The client's own server still reaches it: its buffered call came, the other's never does.
    EXPECT_NE(run.client->WaitLine("RPC Hello 7"), "");
    // Silence counts only while the client is still running, so these checks have to fall within
    // its 8 seconds.
    EXPECT_EQ(run.client->WaitLine("RPC Hello 66", 1), "");
}
