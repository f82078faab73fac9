// The connection tester. A NAT-type request (107: the address and port the peer's socket has on its
// own side) from that same address means no translation (108 0); otherwise the tester names a second
// port of its own (109) that the peer pings, and pings the peer from a third socket: a ping reaching
// the second port from another source port means the mapping changes per destination (symmetric, 4),
// the third socket's pong coming back means anyone gets in (full cone, 1), else port-restricted (3).
// A public-address request (253: int32 the game port) is answered by connecting back to that port
// from this peer (the game closes the connection when it sees it) or, when that fails, with 254.
#include "Tools/netservices/Services.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

namespace netservices
{
namespace
{
enum : uint8_t
{
    ID_NAT_TYPE_DETECTION_REQUEST = 107,
    ID_NAT_TYPE_DETECTION_RESULT = 108,
    ID_NAT_TYPE_DETECTION_PROBE = 109,
    ID_CONNECTION_TESTER_REQUEST = 253,
    ID_CONNECTION_TESTER_PORT_BLOCKED = 254,
};
using Clock = std::chrono::steady_clock;

struct Detection
{
    netkit::SystemAddress asking; // as this side sees it
    Clock::time_point decideAt;
    int echoSourcePort = -1;
    bool pongBack = false;
};

struct ConnectBack
{
    netkit::SystemAddress requester;
    netkit::SystemAddress target;
};
} // namespace

int RunTester(const Options& options)
{
    netkit::Peer peer, prober;
    if (!Listen(peer, options, "tester") || !prober.Startup(1, 1, 0))
        return 1;
    const int echo = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    socklen_t length = sizeof(bound);
    if (echo < 0 || bind(echo, reinterpret_cast<sockaddr*>(&bound), sizeof(bound)) != 0 ||
        getsockname(echo, reinterpret_cast<sockaddr*>(&bound), &length) != 0)
        return 1;
    std::vector<Detection> detections;
    std::vector<ConnectBack> connectBacks;
    while (Running())
    {
        bool idle = true;
        sockaddr_in source{};
        socklen_t sourceLength = sizeof(source);
        uint8_t datagram[64];
        while (recvfrom(echo, datagram, sizeof(datagram), 0, reinterpret_cast<sockaddr*>(&source), &sourceLength) > 0)
        {
            for (Detection& d : detections)
                if (d.asking.binaryAddress == source.sin_addr.s_addr)
                    d.echoSourcePort = ntohs(source.sin_port);
            sourceLength = sizeof(source);
        }
        while (netkit::Packet* p = prober.Receive())
        {
            for (Detection& d : detections)
                if (p->fromTransport && p->data[0] == netkit::ID_PONG && p->systemAddress == d.asking)
                    d.pongBack = true;
            prober.DeallocatePacket(p);
        }
        for (size_t i = 0; i < detections.size();)
        {
            Detection& d = detections[i];
            if (Clock::now() < d.decideAt)
            {
                ++i;
                continue;
            }
            const int type = d.echoSourcePort >= 0 && d.echoSourcePort != d.asking.port ? 4 : d.pongBack ? 1 : 3;
            Say("NAT type " + std::to_string(type) + " for " + d.asking.ToString());
            netkit::BitStream out;
            out.Write(uint8_t(ID_NAT_TYPE_DETECTION_RESULT));
            out.Write(uint8_t(type));
            SendTo(peer, out, d.asking);
            detections.erase(detections.begin() + i);
        }
        if (netkit::Packet* p = peer.Receive())
        {
            idle = false;
            const uint8_t id = p->data[0];
            const netkit::SystemAddress from = p->systemAddress;
            netkit::BitStream in(p->data.data(), p->length());
            uint8_t skip = 0;
            in.Read(skip);
            if (p->fromTransport)
            {
                const bool reached = id == netkit::ID_CONNECTION_REQUEST_ACCEPTED || id == netkit::ID_ALREADY_CONNECTED;
                const bool refused = id == netkit::ID_CONNECTION_ATTEMPT_FAILED || netkit::IsRefusalIdentifier(id);
                for (size_t i = 0; i < connectBacks.size() && (reached || refused); ++i)
                {
                    if (connectBacks[i].target != from)
                        continue;
                    Say((reached ? "reached " : "cannot reach ") + from.ToString());
                    if (reached)
                        peer.CloseConnection(from, false);
                    else
                    {
                        netkit::BitStream out;
                        out.Write(uint8_t(ID_CONNECTION_TESTER_PORT_BLOCKED));
                        SendTo(peer, out, connectBacks[i].requester);
                    }
                    connectBacks.erase(connectBacks.begin() + i);
                    break;
                }
            }
            else if (id == ID_NAT_TYPE_DETECTION_REQUEST)
            {
                uint32_t declaredAddress = 0;
                uint16_t declaredPort = 0;
                netkit::BitStream out;
                if (!in.Read(declaredAddress) || !in.Read(declaredPort))
                    Say("malformed NAT type request from " + from.ToString());
                else if (from.binaryAddress == declaredAddress && from.port == declaredPort)
                {
                    Say("NAT type 0 for " + from.ToString());
                    out.Write(uint8_t(ID_NAT_TYPE_DETECTION_RESULT));
                    out.Write(uint8_t(0));
                    SendTo(peer, out, from);
                }
                else if (detections.size() < 256)
                {
                    Detection d;
                    d.asking = from;
                    d.decideAt = Clock::now() + std::chrono::milliseconds(1500);
                    detections.push_back(d);
                    out.Write(uint8_t(ID_NAT_TYPE_DETECTION_PROBE));
                    out.Write(uint16_t(ntohs(bound.sin_port)));
                    SendTo(peer, out, from);
                    prober.Ping(from.ToString(false).c_str(), from.port);
                }
            }
            else if (id == ID_CONNECTION_TESTER_REQUEST)
            {
                int32_t port = 0;
                if (in.Read(port) && port > 0 && port <= 65535 && connectBacks.size() < 256)
                {
                    ConnectBack c;
                    c.requester = from;
                    c.target = from;
                    c.target.port = uint16_t(port);
                    const std::string host = from.ToString(false);
                    // A few quick attempts: the game is running and answers at once when it can be reached.
                    if (peer.Connect(host.c_str(), c.target.port, "", 4, 250))
                        connectBacks.push_back(c);
                    else
                    {
                        netkit::BitStream out;
                        out.Write(uint8_t(ID_CONNECTION_TESTER_PORT_BLOCKED));
                        SendTo(peer, out, from);
                    }
                }
            }
            peer.DeallocatePacket(p);
        }
        if (idle)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    close(echo);
    peer.Shutdown(100);
    return 0;
}
} // namespace netservices
