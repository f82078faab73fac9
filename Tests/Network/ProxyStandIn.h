#pragma once
// A watching relay for the proxy suite's password cases (the others run the services program's
// proxy), run in a child process over the net kit: servers
// register (136) and get a relay port; clients name the server (132) by the proxy's address and that
// port, or by the server's own address; messages go client → server wrapped in 135 and server →
// client unwrapped from 134. It reports "PORT n" and, when a packet ever holds the watched text,
// "LEAK".
#include "Tests/Network/PeerChild.h"

#include <map>

namespace peertest
{
struct ProxyOptions
{
    bool noRelayPort = false;  // answer 136 with port 0
    std::string password;      // the proxy's own transport password
    std::string watch;         // reported as LEAK when seen inside a packet
    double seconds = 20;
};

inline void WriteAddress(BitStream& s, const netkit::SystemAddress& a)
{
    s.Write(uint32_t(~ntohl(a.binaryAddress)));
    s.Write(uint16_t(a.port));
}

inline void RunProxy(const ProxyOptions& options)
{
    netkit::Peer peer;
    if (!peer.Startup(16, 1, 0))
        return;
    peer.SetMaximumIncomingConnections(16);
    peer.SetIncomingPassword(options.password);
    Report("PORT " + std::to_string(peer.GetPort()));
    std::map<uint16_t, netkit::SystemAddress> relayPorts; // relay port → server
    std::vector<netkit::SystemAddress> servers;
    std::vector<std::pair<netkit::SystemAddress, netkit::SystemAddress>> clients; // client, its server
    auto serverOf = [&](const netkit::SystemAddress& client, netkit::SystemAddress& server) {
        for (auto& c : clients)
            if (c.first == client)
                return server = c.second, true;
        return false;
    };
    auto toServer = [&](const netkit::SystemAddress& server, const netkit::SystemAddress& client, const uint8_t* d, size_t n) {
        BitStream out;
        out.Write(uint8_t(135));
        WriteAddress(out, client);
        out.WriteBytes(d, n);
        peer.Send(out, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, server, false);
    };
    bool leaked = false;
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(options.seconds);
    while (std::chrono::steady_clock::now() < until)
    {
        netkit::Packet* p = peer.Receive();
        if (!p)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (!options.watch.empty() && !leaked &&
            std::search(p->data.begin(), p->data.end(), options.watch.begin(), options.watch.end()) != p->data.end())
        {
            leaked = true;
            Report("LEAK");
        }
        const uint8_t* d = p->data.data();
        const size_t n = p->length();
        BitStream in(d, n);
        uint8_t id = 0;
        in.Read(id);
        netkit::SystemAddress server;
        if (id == 136)
        {
            const uint16_t relay = options.noRelayPort ? 0 : uint16_t(40000 + relayPorts.size());
            if (relay)
                relayPorts[relay] = p->systemAddress;
            servers.push_back(p->systemAddress);
            BitStream out;
            out.Write(uint8_t(136));
            out.Write(int32_t(2));
            out.Write(relay);
            peer.Send(out, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, p->systemAddress, false);
        }
        else if (id == 132)
        {
            int32_t one = 0;
            uint32_t inverted = 0;
            uint16_t port = 0;
            bool hasPassword = false;
            in.Read(one);
            in.Read(inverted);
            in.Read(port);
            in.ReadBit(hasPassword);
            Report(std::string("INIT password bit ") + (hasPassword ? "1" : "0"));
            netkit::SystemAddress named;
            named.binaryAddress = htonl(~inverted);
            named.port = port;
            bool found = false;
            if (auto it = relayPorts.find(port); it != relayPorts.end())
                server = it->second, found = true;
            for (const auto& s : servers)
                if (s == named)
                    server = s, found = true;
            if (found)
            {
                clients.emplace_back(p->systemAddress, server);
                const uint8_t request[5] = {131, 0, 0, 0, 1};
                toServer(server, p->systemAddress, request, sizeof(request));
            }
        }
        else if (id == 133 && n >= 7 && serverOf(p->systemAddress, server))
            toServer(server, p->systemAddress, d + 7, n - 7);
        else if (id == 134 && n >= 7)
        {
            uint32_t inverted = 0;
            uint16_t port = 0;
            in.Read(inverted);
            in.Read(port);
            netkit::SystemAddress client;
            client.binaryAddress = htonl(~inverted);
            client.port = port;
            peer.Send(d + 7, n - 7, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, client, false);
        }
        else if ((id == 19 || id == 20) && serverOf(p->systemAddress, server))
        {
            const uint8_t gone[1] = {19};
            toServer(server, p->systemAddress, gone, 1);
        }
        peer.DeallocatePacket(p);
    }
}
} // namespace peertest
