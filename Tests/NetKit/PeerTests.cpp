// Each server runs in a child process on 127.0.0.1 with a system-chosen port; every wait has a deadline.
#include "Platform/NetKit/BitStream.h"
#include "Platform/NetKit/Peer.h"
#include "Tests/Common/SilentPort.h"

#include <enet/enet.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace netkit;

namespace
{
// RPC handlers receive only their parameters, so the child's peer is reached through this pointer.
// It is set after the fork and thus stays null in the test's own process.
Peer* gServer = nullptr;
// Written by ReplyRPC in the test's process and read by the test after HandleRPCPacket returns.
// They keep the last reply, so a test that compares them again has to clear them first.
std::vector<uint8_t> gReplyBytes;
uint64_t gReplyTime = 0;
std::string gReplyName;

// Server side: answers "Echo" with "Reply" carrying the same bits, timestamped.
void EchoRPC(RPCParameters* p)
{
    // The byte count is rounded up, 33 bits giving 5 bytes, while the exact bit count goes along
    // so that the padding isn't echoed as data.
    BitStream bits(p->input, (p->numberOfBitsOfData + 7) / 8, p->numberOfBitsOfData);
    // Passing a time makes the reply start with a timestamp, taken here from the server's clock
    // and translated on the receiving side.
    uint64_t now = Peer::GetTime();
    gServer->RPC("Reply", &bits, HIGH_PRIORITY, RELIABLE_ORDERED, 0, p->sender, false, &now);
}

void ReplyRPC(RPCParameters* p)
{
    gReplyBytes.assign(p->input, p->input + (p->numberOfBitsOfData + 7) / 8);
    gReplyTime = p->remoteTimestamp;
    gReplyName = p->functionName;
}

// Runs an echo server in a forked child, which gives it its own globals. Start returns once the
// child has reported its port, Wait collects the exit code, and the destructor ends a child that
// is still running. The exit code tells how it ended: 0 after a 'q' message, 2 when the peer
// didn't start, 3 when the port couldn't be reported, 4 when its time ran out.
struct ServerProcess
{
    pid_t pid = -1;
    uint16_t port = 0;

    // maxIncoming connections, this password; the child serves for at most seconds.
    bool Start(int maxIncoming, const std::string& password, double seconds = 15, bool secure = false)
    {
        // The pipe carries the chosen port to the parent and at the same time tells it that the
        // server is up.
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        pid = fork();
        if (pid == 0)
        {
            close(fds[0]);
            Peer peer;
            gServer = &peer;
            peer.SetSecure(secure);
            // There are two slots more than incoming connections allowed, so even a server with a
            // limit of 0 runs and can answer with a refusal. The child leaves through _exit in
            // every case, so that it never returns into the test runner it was forked from.
            if (!peer.Startup(maxIncoming + 2, 1, 0))
                _exit(2);
            peer.SetMaximumIncomingConnections(maxIncoming);
            peer.SetIncomingPassword(password);
            peer.RegisterRPC("Echo", EchoRPC);
            uint16_t p = peer.GetPort();
            if (write(fds[1], &p, sizeof(p)) != sizeof(p))
                _exit(3);
            close(fds[1]);
            auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
            while (std::chrono::steady_clock::now() < until)
            {
                while (Packet* packet = peer.Receive())
                {
                    const uint8_t* d = packet->data.data();
                    // An RPC may come bare or behind a timestamp, which takes one identifier byte
                    // and eight bytes of time and puts the real identifier at offset 9. The length
                    // is checked before that byte is read.
                    if (d[0] == ID_RPC || (d[0] == ID_TIMESTAMP && packet->length() > 9 && d[9] == ID_RPC))
                        peer.HandleRPCPacket(d, packet->length(), packet->systemAddress);
                    else if (d[0] == 'e' && packet->length() > 1) // sends the rest back as data
                        peer.Send(d + 1, packet->length() - 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, packet->systemAddress, false);
                    else if (d[0] == 'q')
                    {
                        // _exit runs no destructors, so the peer has to be shut down explicitly
                        // for its clients to be told.
                        peer.Shutdown(200);
                        _exit(0);
                    }
                    peer.DeallocatePacket(packet);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            _exit(4);
        }
        // The parent must drop its own copy of the write end; otherwise the read below would wait
        // forever for a child that died before writing.
        close(fds[1]);
        // Blocks until the port arrives or the child's end closes. A failed fork ends here too:
        // with no writer left the read returns 0 and Start reports failure.
        bool ok = read(fds[0], &port, sizeof(port)) == sizeof(port);
        close(fds[0]);
        return ok && port != 0;
    }
    // Polls for up to about ten seconds, 2000 times 5 ms, then kills the child. Gives the exit
    // code, or -1 when the child was killed or ended by a signal.
    int Wait()
    {
        int status = 0;
        for (int i = 0; i < 2000; ++i)
        {
            if (waitpid(pid, &status, WNOHANG) == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        kill(pid, SIGKILL);
        // Even a killed child has to be collected, or it would remain as a zombie.
        waitpid(pid, &status, 0);
        return -1;
    }
    ~ServerProcess()
    {
        // Zero means that the child still runs. If Wait has already collected it, waitpid gives an
        // error instead, and no signal goes to a process that may since have received the same
        // number.
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// The next packet within seconds, or none.
std::vector<uint8_t> NextPacket(Peer& peer, SystemAddress* from = nullptr, double seconds = 10)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until)
    {
        if (Packet* p = peer.Receive())
        {
            // The bytes are copied out first, because the packet belongs to the peer and is given
            // back before returning.
            std::vector<uint8_t> data = p->data;
            if (from)
                *from = p->systemAddress;
            peer.DeallocatePacket(p);
            return data;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return {};
}
} // namespace

TEST(Peer, PasswordIsCheckedThenRPCsTravelWithTimestampsInTheReceiversClock)
{
    ServerProcess server;
    ASSERT_TRUE(server.Start(4, "secret"));
    Peer client;
    ASSERT_TRUE(client.Startup(2, 1, 0));
    client.RegisterRPC("Reply", ReplyRPC);

    // A true result means only that the attempt has begun. Whether the server accepts is learnt
    // from a later packet, here the refusal.
    ASSERT_TRUE(client.Connect("127.0.0.1", server.port, "wrong"));
    std::vector<uint8_t> refused = NextPacket(client);
    ASSERT_EQ(refused, std::vector<uint8_t>{ID_INVALID_PASSWORD});
    // Gives the refused connection time to go away on both sides before the same address is tried
    // again.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    ASSERT_TRUE(client.Connect("127.0.0.1", server.port, "secret"));
    SystemAddress serverAddress;
    ASSERT_EQ(NextPacket(client, &serverAddress), std::vector<uint8_t>{ID_CONNECTION_REQUEST_ACCEPTED});
    EXPECT_EQ(serverAddress.ToString(), "127.0.0.1:" + std::to_string(server.port));
    EXPECT_TRUE(client.IsConnected(serverAddress));
    EXPECT_NE(client.GetGuidFromSystemAddress(serverAddress).g, 0u);
    // On the loopback address nothing translates ports, so the port the server sees is the
    // client's own.
    EXPECT_EQ(client.GetExternalID(serverAddress).port, client.GetPort());

    // A second connect to the same server is refused locally.
    ASSERT_TRUE(client.Connect("127.0.0.1", server.port, "secret"));
    EXPECT_EQ(NextPacket(client), std::vector<uint8_t>{ID_ALREADY_CONNECTED});

    BitStream params;
    // One bit and then 32 make 33 bits, so the echo also shows that a payload which doesn't fill
    // its last byte survives the round trip.
    params.Write1();
    params.Write(uint32_t(0xCAFEBABE));
    ASSERT_TRUE(client.RPC("Echo", &params, HIGH_PRIORITY, RELIABLE_ORDERED, 0, serverAddress, false, nullptr));
    uint64_t before = Peer::GetTime();
    std::vector<uint8_t> reply = NextPacket(client);
    // One timestamp identifier, eight bytes of time and at least the identifier of the RPC behind
    // them.
    ASSERT_GE(reply.size(), 10u);
    ASSERT_EQ(reply[0], ID_TIMESTAMP);
    // An empty string is success; anything else is the text of the error.
    ASSERT_EQ(client.HandleRPCPacket(reply.data(), reply.size(), serverAddress), "");
    EXPECT_EQ(gReplyName, "Reply");
    EXPECT_EQ(gReplyBytes, std::vector<uint8_t>(params.GetData(), params.GetData() + params.GetNumberOfBytesUsed()));
    // The server's clock is another process's; moved into ours it lands within the round trip.
    EXPECT_LE(gReplyTime, Peer::GetTime() + 50);
    // The slack is added to the reply's time rather than taken from before, since an unsigned
    // subtraction could wrap.
    EXPECT_GE(gReplyTime + 1000, before);

    // Five bytes end in the middle of the timestamp, which must give an error text and not a read
    // past the end.
    EXPECT_NE(client.HandleRPCPacket(reply.data(), 5, serverAddress), "");
    // A hand-made call: the identifier, the name's length and the name itself, then four zero
    // bytes. The name must be reported back exactly as it was sent.
    const uint8_t unknown[] = {ID_RPC, 3, 'B', 'a', 'd', 0, 0, 0, 0};
    EXPECT_EQ(client.HandleRPCPacket(unknown, sizeof(unknown), serverAddress), "Unregistered RPC function 'Bad' called");

    const uint8_t quit = 'q';
    ASSERT_TRUE(client.Send(&quit, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, serverAddress, false));
    EXPECT_EQ(NextPacket(client), std::vector<uint8_t>{ID_DISCONNECTION_NOTIFICATION});
    EXPECT_FALSE(client.IsConnected(serverAddress));
    // Zero is reached only through the 'q' message, so this also shows that the server didn't run
    // into its time limit.
    EXPECT_EQ(server.Wait(), 0);
}

TEST(Peer, AnEventIdentifierAsAPeersDataIsDroppedAndCounted)
{
    ServerProcess server;
    ASSERT_TRUE(server.Start(4, ""));
    Peer client;
    ASSERT_TRUE(client.Startup(2, 1, 0));
    ASSERT_TRUE(client.Connect("127.0.0.1", server.port, ""));
    SystemAddress serverAddress;
    // The packet is taken by hand here, since NextPacket returns only the bytes and the test needs
    // fromTransport.
    Packet* accepted = nullptr;
    // The condition assigns and tests in one go: the loop ends with the first packet or after 5000
    // waits of 1 ms.
    for (int i = 0; i < 5000 && !(accepted = client.Receive()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_NE(accepted, nullptr);
    EXPECT_EQ(accepted->data, std::vector<uint8_t>{ID_CONNECTION_REQUEST_ACCEPTED});
    EXPECT_TRUE(accepted->fromTransport);
    serverAddress = accepted->systemAddress;
    client.DeallocatePacket(accepted);
    // Every event identifier, bare and behind a timestamp, then plain data that does arrive.
    std::vector<std::vector<uint8_t>> echoes;
    // The server strips the leading 'e' and sends back the rest, so each identifier arrives as if
    // the server's own code had sent it as data.
    for (uint8_t id : {14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 26, 28})
        echoes.push_back({'e', id});
    echoes.push_back({'e', ID_TIMESTAMP, 0, 0, 0, 0, 0, 0, 0, 1, ID_CONNECTION_LOST});
    // Goes last on the same ordered channel. When it arrives, everything sent before it has
    // already been judged, so the counter below is final.
    echoes.push_back({'e', 'A'});
    for (const auto& e : echoes)
        ASSERT_TRUE(client.Send(e.data(), e.size(), HIGH_PRIORITY, RELIABLE_ORDERED, 0, serverAddress, false));
    Packet* data = nullptr;
    for (int i = 0; i < 5000 && !(data = client.Receive()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->data, std::vector<uint8_t>{'A'}) << "the events before it were dropped";
    EXPECT_FALSE(data->fromTransport);
    client.DeallocatePacket(data);
    // Twelve bare identifiers and the one behind a timestamp. Dropping them must not end the
    // connection.
    EXPECT_EQ(client.GetDroppedTransportIdentifiers(), 13u);
    EXPECT_TRUE(client.IsConnected(serverAddress));
}

TEST(Peer, AFullServerRefusesAndSilenceFailsAfterTheAttempts)
{
    ServerProcess server;
    // A limit of 0 makes the server full from the start, with no other client needed.
    ASSERT_TRUE(server.Start(0, ""));
    Peer client;
    ASSERT_TRUE(client.Startup(2, 1, 0));
    ASSERT_TRUE(client.Connect("127.0.0.1", server.port, ""));
    EXPECT_EQ(NextPacket(client), std::vector<uint8_t>{ID_NO_FREE_INCOMING_CONNECTIONS});

    // Nobody on this port: a bound but silent socket.
    const SilentPort silent;
    ASSERT_NE(silent.port, 0);
    auto start = std::chrono::steady_clock::now();
    // Three attempts 100 ms apart, so the failure is due after about 300 ms. The lower bound of
    // 250 leaves room for timer rounding while still showing that the attempts weren't cut short.
    ASSERT_TRUE(client.Connect("127.0.0.1", silent.port, "", 3, 100));
    EXPECT_EQ(NextPacket(client), std::vector<uint8_t>{ID_CONNECTION_ATTEMPT_FAILED});
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));

    // A port of 0 and a name that can't be resolved are refused by the call itself, so no packet
    // follows. The ending .invalid is reserved and never resolves.
    EXPECT_FALSE(client.Connect("127.0.0.1", 0, ""));
    EXPECT_FALSE(client.Connect("no.such.host.invalid", 1234, ""));
}

TEST(Peer, UnconnectedPingIsAnsweredWithAPong)
{
    ServerProcess server;
    ASSERT_TRUE(server.Start(1, ""));
    Peer client;
    ASSERT_TRUE(client.Startup(2, 1, 0));
    // No connection is made first; the ping goes to a bare address and the answer comes in as an
    // ordinary packet of one identifier and eight more bytes.
    ASSERT_TRUE(client.Ping("127.0.0.1", server.port));
    SystemAddress from;
    std::vector<uint8_t> pong = NextPacket(client, &from);
    ASSERT_EQ(pong.size(), 9u);
    EXPECT_EQ(pong[0], ID_PONG);
    EXPECT_EQ(from.ToString(), "127.0.0.1:" + std::to_string(server.port));
}

TEST(Peer, StartupFailsOnABusyPortAndCallsNeedARunningPeer)
{
    Peer first;
    ASSERT_TRUE(first.Startup(2, 1, 0));
    Peer second;
    EXPECT_FALSE(second.Startup(2, 1, first.GetPort()));
    // A failed start must leave the peer as if it had never been started: inactive, with port 0,
    // and refusing to connect or ping.
    EXPECT_FALSE(second.IsActive());
    EXPECT_EQ(second.GetPort(), 0);
    EXPECT_FALSE(second.Connect("127.0.0.1", first.GetPort(), ""));
    EXPECT_FALSE(second.Ping("127.0.0.1", first.GetPort()));
    EXPECT_FALSE(first.Startup(2, 1, 0)) << "already running";
}

namespace
{
// Forwards datagrams between one client and the server on 127.0.0.1, keeping a copy of each.
struct RecordingRelay
{
    int fd = -1;
    uint16_t port = 0;
    uint16_t serverPort = 0;
    // The only signal to the relay's thread. It is atomic because the test's thread sets it while
    // the loop reads it.
    std::atomic<bool> stop{false};
    std::thread thread;
    // Guards seen, which the relay's thread appends to while SawBytes searches it.
    std::mutex mutex;
    std::vector<std::vector<uint8_t>> seen;

    bool Start(uint16_t toPort)
    {
        serverPort = toPort;
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The address was zeroed, so the port is 0 and the system picks a free one; getsockname
        // then tells which.
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0)
            return false;
        socklen_t len = sizeof(a);
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        thread = std::thread([this] {
            // The last sender that wasn't the server. Replies go there, which is why the relay can
            // serve only one client at a time.
            sockaddr_in client{};
            while (!stop)
            {
                // Waits at most 10 ms, so that the stop flag is noticed even when no traffic
                // comes.
                pollfd p{fd, POLLIN, 0};
                if (poll(&p, 1, 10) <= 0)
                    continue;
                uint8_t buf[2048];
                sockaddr_in from{};
                socklen_t fl = sizeof(from);
                ssize_t n = recvfrom(fd, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &fl);
                if (n <= 0)
                    continue;
                {
                    // The copy is stored before the datagram is passed on. Whoever has received a
                    // message can therefore rely on it being in seen already.
                    std::lock_guard<std::mutex> lock(mutex);
                    seen.emplace_back(buf, buf + n);
                }
                sockaddr_in to{};
                to.sin_family = AF_INET;
                to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                // The direction is told by the source port alone: what comes from the server's
                // port goes to the client, and everything else goes to the server.
                if (ntohs(from.sin_port) == serverPort)
                    to = client;
                else
                {
                    client = from;
                    to.sin_port = htons(serverPort);
                }
                sendto(fd, buf, size_t(n), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
            }
        });
        return true;
    }
    // Searches each datagram separately, so a text split over two of them isn't found.
    bool SawBytes(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& d : seen)
            if (std::search(d.begin(), d.end(), text.begin(), text.end()) != d.end())
                return true;
        return false;
    }
    ~RecordingRelay()
    {
        // The order matters: the thread uses the socket until it has been joined, so only then may
        // the socket be closed.
        stop = true;
        if (thread.joinable())
            thread.join();
        if (fd >= 0)
            close(fd);
    }
};
} // namespace

TEST(Peer, SecureConnectionsSealEveryPayload)
{
    // The plain round is the control. It shows that the relay does see the payload and the
    // function's name when they aren't sealed, without which not finding them in the secure round
    // would prove nothing.
    for (bool secure : {false, true})
    {
        ServerProcess server;
        ASSERT_TRUE(server.Start(2, "pw", 15, secure));
        RecordingRelay relay;
        ASSERT_TRUE(relay.Start(server.port));
        Peer client;
        ASSERT_TRUE(client.Startup(2, 1, 0));
        client.RegisterRPC("Reply", ReplyRPC);
        ASSERT_TRUE(client.Connect("127.0.0.1", relay.port, "pw"));
        SystemAddress serverAddress;
        ASSERT_EQ(NextPacket(client, &serverAddress), std::vector<uint8_t>{ID_CONNECTION_REQUEST_ACCEPTED}) << secure;
        const std::string secret = "PAYLOAD-IN-THE-OPEN";
        BitStream params;
        params.WriteBytes(secret.data(), secret.size());
        // Without this the second round could pass on the first round's reply.
        gReplyBytes.clear();
        ASSERT_TRUE(client.RPC("Echo", &params, HIGH_PRIORITY, RELIABLE_ORDERED, 0, serverAddress, false, nullptr));
        std::vector<uint8_t> reply = NextPacket(client);
        ASSERT_FALSE(reply.empty());
        ASSERT_EQ(client.HandleRPCPacket(reply.data(), reply.size(), serverAddress), "");
        EXPECT_EQ(std::string(gReplyBytes.begin(), gReplyBytes.end()), secret);
        EXPECT_EQ(relay.SawBytes(secret), !secure) << (secure ? "sealed" : "plain");
        EXPECT_EQ(relay.SawBytes("Echo"), !secure);
        const uint8_t quit = 'q';
        client.Send(&quit, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, serverAddress, false);
        // Waits for the server's goodbye, at most 5 seconds, before its process is collected.
        NextPacket(client, nullptr, 5);
        server.Wait();
    }
}

namespace
{
// Transport-level peers that connect (or accept) and then never say a word of the handshake.
struct SilentEnetHosts
{
    // Owned here. Once the thread runs, it alone works on the hosts, as an ENet host must not be
    // used from two threads at once; the tests read only the vector's size.
    std::vector<ENetHost*> hosts;
    std::atomic<bool> stop{false};
    std::thread thread;

    // count hosts, each connecting to port (0: one host listening, its port in listenPort).
    SilentEnetHosts(int count, uint16_t port)
    {
        // A host that can't be created is left out without an error, so the tests compare the size
        // or check listenPort before they rely on the hosts.
        for (int i = 0; i < count; ++i)
        {
            ENetAddress any{ENET_HOST_ANY, 0};
            ENetHost* host = enet_host_create(port == 0 ? &any : nullptr, 2, 1, 0, 0);
            if (host == nullptr)
                continue;
            hosts.push_back(host);
            if (port != 0)
            {
                ENetAddress server{};
                enet_address_set_host(&server, "127.0.0.1");
                server.port = port;
                enet_host_connect(host, &server, 1, 0);
            }
            else
            {
                ENetAddress bound{};
                // The listener was created with port 0, so the port it really got has to be asked
                // from its socket.
                enet_socket_get_address(host->socket, &bound);
                listenPort = bound.port;
            }
        }
        // Started last, when the list of hosts is complete and no longer changes. Servicing the
        // hosts lets ENet finish its own connection, while the handshake on top of it stays
        // unanswered.
        thread = std::thread([this] {
            while (!stop.load())
            {
                for (ENetHost* host : hosts)
                {
                    ENetEvent event;
                    // A time-out of 0 returns at once when there is nothing to do, so one quiet
                    // host doesn't hold up the others.
                    while (enet_host_service(host, &event, 0) > 0)
                    {
                        if (event.type == ENET_EVENT_TYPE_CONNECT)
                            ++connects;
                        if (event.type == ENET_EVENT_TYPE_DISCONNECT)
                            ++disconnects;
                        // ENet hands a received packet over to the application, which must destroy
                        // it. Its contents are ignored on purpose.
                        if (event.type == ENET_EVENT_TYPE_RECEIVE)
                            enet_packet_destroy(event.packet);
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~SilentEnetHosts()
    {
        stop = true;
        // The hosts may be destroyed only after the thread that services them has ended.
        thread.join();
        for (ENetHost* host : hosts)
            enet_host_destroy(host);
    }

    // These come after the thread in the class, but their initial values are set before the
    // constructor's body starts it.
    uint16_t listenPort = 0;
    std::atomic<int> connects{0};
    std::atomic<int> disconnects{0};
};

// The counter's value once it reached count, or after seconds.
int WaitForCount(const std::atomic<int>& counter, int count, int seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (counter.load() < count && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Read once more, so the caller sees the real number after a time-out, and a number above
    // count if more events came in.
    return counter.load();
}
} // namespace

// A peer that connects and never answers the handshake is closed after the handshake's time-out:
// silent connections do not keep a server full, and an attempt to a server that accepts and never
// answers fails instead of waiting for good.
TEST(Peer, AHandshakeThatNeverFinishesIsClosedAfterItsTimeOut)
{
    // This server lives in the test's own process. The test doesn't call Receive while it waits
    // for the squatters, so the peer has to carry on its handshakes without being polled.
    Peer server;
    server.SetHandshakeTimeout(300);
    ASSERT_TRUE(server.Startup(2, 1, 0));
    server.SetMaximumIncomingConnections(2);
    {
        SilentEnetHosts squatters(2, server.GetPort());
        ASSERT_EQ(squatters.hosts.size(), 2u);
        ASSERT_EQ(WaitForCount(squatters.connects, 2, 10), 2);
        // The squatters must get a disconnect event, which shows that the server told them instead
        // of silently forgetting them.
        EXPECT_EQ(WaitForCount(squatters.disconnects, 2, 5), 2) << "told, not just dropped";
        EXPECT_EQ(server.GetTimedOutHandshakes(), 2u);

        Peer client;
        ASSERT_TRUE(client.Startup(2, 1, 0));
        ASSERT_TRUE(client.Connect("127.0.0.1", server.GetPort(), "", 12, 250));
        EXPECT_EQ(NextPacket(client), std::vector<uint8_t>{ID_CONNECTION_REQUEST_ACCEPTED});
        EXPECT_EQ(NextPacket(server), std::vector<uint8_t>{ID_NEW_INCOMING_CONNECTION});
        // The client got in because the time-out had freed the slots, not because it pushed a
        // half-open connection out.
        EXPECT_EQ(server.GetDisplacedHandshakes(), 0u);
    }

    // The other direction: a listener that accepts at ENet's level and then stays silent, so the
    // client's own time-out has to end the attempt.
    SilentEnetHosts silentServer(1, 0);
    ASSERT_NE(silentServer.listenPort, 0);
    Peer client;
    client.SetHandshakeTimeout(300);
    ASSERT_TRUE(client.Startup(2, 1, 0));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(client.Connect("127.0.0.1", silentServer.listenPort, ""));
    EXPECT_EQ(NextPacket(client), std::vector<uint8_t>{ID_CONNECTION_ATTEMPT_FAILED});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(client.GetTimedOutHandshakes(), 1u);
}

// A server that says its hello again and again, plain or with a key (X25519's base point), is
// answered once: each further hello would cost the client a key pair and a proof of its password.
TEST(Peer, AServerRepeatingItsHelloIsAnsweredOnce)
{
    for (bool secure : {false, true})
    {
        ENetAddress any{ENET_HOST_ANY, 0};
        ENetHost* host = enet_host_create(&any, 2, 1, 0, 0);
        ASSERT_NE(host, nullptr);
        ENetAddress bound{};
        enet_socket_get_address(host->socket, &bound);
        // A 40-byte hello, all zeros but for its first byte and the last one, which says whether a
        // key follows.
        std::vector<uint8_t> hello(1 + 8 + 8 + 16 + 6 + 1, 0);
        hello[0] = 0xA0;
        hello.back() = secure ? 1 : 0;
        if (secure)
        {
            // The key is 32 bytes, 9 followed by 31 zeros, since X25519 writes its numbers with
            // the lowest byte first.
            hello.push_back(9);
            hello.resize(hello.size() + 31, 0);
        }
        Peer client;
        ASSERT_TRUE(client.Startup(2, 1, 0));
        ASSERT_TRUE(client.Connect("127.0.0.1", bound.port, "pw"));
        int proofs = 0;
        // Until a while after the first proof (the others would follow at once).
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < until)
        {
            // The first proof pulls the deadline in to 300 ms from now. After that less than 300
            // ms remain, so the condition can't hold again and the deadline isn't pushed out on
            // every pass.
            if (proofs == 1 && until - std::chrono::steady_clock::now() > std::chrono::milliseconds(300))
                until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
            ENetEvent event;
            while (enet_host_service(host, &event, 5) > 0)
            {
                // All 200 hellos are queued at once and sent reliably, so the client really gets
                // the repeats. ENet takes over each packet that it accepts for sending, hence a
                // new one each time.
                if (event.type == ENET_EVENT_TYPE_CONNECT)
                    for (int i = 0; i < 200; ++i)
                        enet_peer_send(event.peer, 0, enet_packet_create(hello.data(), hello.size(), ENET_PACKET_FLAG_RELIABLE));
                if (event.type == ENET_EVENT_TYPE_RECEIVE)
                {
                    // Adds 1 when the packet starts with 0xA1, and 0 for anything else, an empty
                    // packet included.
                    proofs += event.packet->dataLength > 0 && event.packet->data[0] == 0xA1;
                    enet_packet_destroy(event.packet);
                }
            }
        }
        EXPECT_EQ(proofs, 1) << (secure ? "secure" : "plain");
        client.Shutdown(0);
        enet_host_destroy(host);
    }
}

// Wrong passwords from one address are taken at a pace: past the limit within the window, even the
// right one is refused unread until the window is over, then it is let in.
TEST(Peer, WrongPasswordsFromOneAddressAreTakenAtAPace)
{
    Peer server;
    ASSERT_TRUE(server.Startup(4, 1, 0));
    server.SetMaximumIncomingConnections(4);
    server.SetIncomingPassword("secret");
    // Two failures are allowed within 2000 ms.
    server.SetPasswordFailureLimit(2, 2000);
    Peer client;
    ASSERT_TRUE(client.Startup(2, 1, 0));
    const auto start = std::chrono::steady_clock::now();
    // The first two attempts use up the limit. The third has the right password and still gets the
    // same answer as a wrong one, so the client can't tell the two apart.
    for (const char* password : {"guess", "guess again", "secret"})
    {
        ASSERT_TRUE(client.Connect("127.0.0.1", server.GetPort(), password));
        EXPECT_EQ(NextPacket(client), std::vector<uint8_t>{ID_INVALID_PASSWORD}) << password;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Only the third attempt counts as throttled; the first two were really checked and found
    // wrong.
    EXPECT_EQ(server.GetThrottledPasswordAttempts(), 1u);
    // Guards the test against a slow machine: the window can't have begun before start, so
    // attempts finished within 1800 ms all fell inside its 2000 ms.
    ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1800)) << "the window ended before the last attempt";
    // Counted from start, which is a little earlier than the first failure; the extra 100 ms cover
    // that difference.
    std::this_thread::sleep_until(start + std::chrono::milliseconds(2100));
    ASSERT_TRUE(client.Connect("127.0.0.1", server.GetPort(), "secret"));
    EXPECT_EQ(NextPacket(client), std::vector<uint8_t>{ID_CONNECTION_REQUEST_ACCEPTED});
    EXPECT_EQ(NextPacket(server), std::vector<uint8_t>{ID_NEW_INCOMING_CONNECTION});
}

TEST(Peer, AConnectionThatSendsFasterThanItIsReadIsDroppedAtTheQueuesLimit)
{
    Peer server;
    ASSERT_TRUE(server.Startup(4, 1, 0));
    server.SetMaximumIncomingConnections(2);
    // Room for exactly sixteen of the kilobyte packets sent below.
    server.SetQueueLimit(16 * 1024);
    Peer client;
    ASSERT_TRUE(client.Startup(2, 1, 0));
    ASSERT_TRUE(client.Connect("127.0.0.1", server.GetPort(), ""));
    SystemAddress serverAddress;
    ASSERT_EQ(NextPacket(client, &serverAddress), std::vector<uint8_t>{ID_CONNECTION_REQUEST_ACCEPTED});
    // The server's owner reads nothing while up to 40 KiB arrive. The drop can come before the last
    // of them is handed over (a slow sender): from then on the client refuses them, not before the
    // kilobyte past the limit was taken.
    const std::vector<uint8_t> kilobyte(1024, 'x');
    int sent = 0;
    // Ends after 40 packets or at the first one refused. A refusal is right only once the
    // connection is gone, which is checked further down.
    while (sent < 40 && client.Send(kilobyte.data(), kilobyte.size(), HIGH_PRIORITY, RELIABLE_ORDERED, 0, serverAddress, false))
        ++sent;
    // Sixteen packets fit, so it takes at least a seventeenth to go over the limit.
    EXPECT_GT(sent, 16);
    if (sent < 40)
    {
        EXPECT_FALSE(client.IsConnected(serverAddress)) << "refused at " << sent << " while connected";
    }
    const std::vector<uint8_t> gone = NextPacket(client);
    ASSERT_EQ(gone.size(), 1u);
    // Either event will do, because the client may hear the server's disconnect or merely notice
    // that the connection is lost.
    EXPECT_TRUE(gone[0] == ID_DISCONNECTION_NOTIFICATION || gone[0] == ID_CONNECTION_LOST) << int(gone[0]);
    EXPECT_EQ(server.GetOverflowedConnections(), 1u);
    // What fitted, in order, then the loss.
    SystemAddress clientAddress;
    std::vector<uint8_t> first = NextPacket(server, &clientAddress);
    EXPECT_EQ(first, std::vector<uint8_t>{ID_NEW_INCOMING_CONNECTION});
    size_t bytes = 0;
    std::vector<uint8_t> next;
    // Stops at the first packet of another size: the one-byte loss event, or an empty result when
    // nothing comes for 2 seconds.
    while ((next = NextPacket(server, nullptr, 2)).size() == kilobyte.size())
        bytes += next.size();
    // What had been queued before the drop is still delivered in full, and nothing of the packet
    // that went over the limit.
    EXPECT_EQ(bytes, 16u * 1024);
    EXPECT_EQ(next, std::vector<uint8_t>{ID_CONNECTION_LOST});
    EXPECT_FALSE(server.IsConnected(clientAddress));
    server.Shutdown(0);
    client.Shutdown(0);
}

// Connection requests that are never carried through (a request without the acknowledgement that
// follows it, or a transport connection without the handshake) give way to a new request when the
// server has no slot left: a trickle of them does not keep everyone out.
TEST(Peer, HalfOpenConnectionsGiveWayToANewRequestWhenTheServerIsFull)
{
    // Four slots in all, of which two may be incoming connections. The counts further down follow
    // from these four.
    Peer server;
    ASSERT_TRUE(server.Startup(4, 1, 0));
    server.SetMaximumIncomingConnections(2);
    SilentEnetHosts squatters(2, server.GetPort());
    ASSERT_EQ(squatters.hosts.size(), 2u);
    // The squatters must hold their slots before the burst arrives, as that makes them the oldest.
    ASSERT_EQ(WaitForCount(squatters.connects, 2, 10), 2);
    // Requests sent once and never followed: the host is not serviced again.
    ENetAddress any{ENET_HOST_ANY, 0};
    ENetHost* requests = enet_host_create(&any, 8, 1, 0, 0);
    ASSERT_NE(requests, nullptr);
    ENetAddress target{};
    enet_address_set_host(&target, "127.0.0.1");
    target.port = server.GetPort();
    // Two squatters and eight requests make ten claims on four slots, so six of them are pushed
    // out. The newcomer then pushes out a seventh.
    for (int i = 0; i < 8; ++i)
        enet_host_connect(requests, &target, 1, 0);
    // Sends the requests without reading any answers, so the server never gets the acknowledgement
    // that would complete them.
    enet_host_flush(requests);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    Peer client;
    ASSERT_TRUE(client.Startup(2, 1, 0));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(client.Connect("127.0.0.1", server.GetPort(), "", 12, 250));
    EXPECT_EQ(NextPacket(client), std::vector<uint8_t>{ID_CONNECTION_REQUEST_ACCEPTED});
    // Together with the zero time-outs below, this shows that the client got in by displacement
    // and didn't wait for a slot to expire.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    SystemAddress newcomer;
    EXPECT_EQ(NextPacket(server, &newcomer), std::vector<uint8_t>{ID_NEW_INCOMING_CONNECTION});
    // The burst of eight took the slots in turn, the squatters' first; the newcomer took the oldest.
    EXPECT_EQ(server.GetDisplacedHandshakes(), 7u);
    EXPECT_EQ(server.GetTimedOutHandshakes(), 0u);
    // Unacknowledged requests are given up as late as handshakes.
    server.SetHandshakeTimeout(300);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (server.GetTimedOutHandshakes() < 3 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The four slots now hold the newcomer and three leftover requests. Those three expire, while
    // the finished connection must stay.
    EXPECT_EQ(server.GetTimedOutHandshakes(), 3u);
    EXPECT_TRUE(server.IsConnected(newcomer));
    enet_host_destroy(requests);
}
