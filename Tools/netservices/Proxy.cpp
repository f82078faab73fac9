// The relay proxy: a server registers (136) and gets a relay port of the proxy's range, which is
// the name clients reach it by; a client names its server (132: int32 1, the server's address or the
// proxy's with the relay port, a password bit, a NAT bit, int32 1). Messages go client → server
// wrapped in 135 (the client's address, then its message) and server → client unwrapped from 134;
// a server reaches only its own clients, a client only its own server. The game password never
// passes: the server challenges a relayed client itself.
#include "Tools/netservices/Services.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

namespace netservices
{
namespace
{
// Runs the relay as one loop over a single peer, with two tables as its whole state: relay port to
// server and client to server. Each packet is handled by its sender's role as much as by its id:
// registering adds a relay entry, naming a server adds a client entry, and messages are forwarded
// only along those entries. A sender is never both server and client, because each kind of
// registration is refused to the other. Entries go only when the transport reports a peer gone,
// and a server takes its clients' entries with it.
enum : uint8_t
{
    ID_REQUEST_CLIENT_INIT = 131,
    ID_PROXY_CLIENT_INIT = 132,
    ID_PROXY_CLIENT_MESSAGE = 133,
    ID_PROXY_SERVER_MESSAGE = 134,
    ID_PROXY_RELAYED_MESSAGE = 135,
    ID_PROXY_SERVER_INIT = 136,
};
const int32_t kProxyVersion = 2;
// Four bytes of address and two of port. Forwarded messages must be longer than 1 + 6 = 7 bytes,
// which leaves at least one payload byte and keeps the unsigned n - 7 from wrapping.
const size_t kAddressBytes = 6;
} // namespace

int RunProxy(const Options& options)
{
    netkit::Peer peer;
    if (!Listen(peer, options, "proxy"))
        return 1;
    std::map<uint16_t, netkit::SystemAddress> relays; // relay port → server
    std::map<uint64_t, netkit::SystemAddress> clients; // client → its server
    // Packs the address above the 16 port bits, so it can be unpacked again when a server leaves:
    // address 0x0100007F with port 5 becomes 0x0100007F0005.
    auto key = [](const netkit::SystemAddress& a) { return (uint64_t(a.binaryAddress) << 16) | a.port; };
    auto isServer = [&](const netkit::SystemAddress& a) {
        return std::any_of(relays.begin(), relays.end(), [&](const auto& r) { return r.second == a; });
    };
    // Puts 135 and the client's address before the payload, so a server can tell apart the clients
    // that share its one connection to the proxy. A 5-byte payload goes out as 1 + 6 + 5 = 12
    // bytes.
    auto toServer = [&](const netkit::SystemAddress& server, const netkit::SystemAddress& client, const uint8_t* d, size_t n) {
        netkit::BitStream out;
        out.Write(uint8_t(ID_PROXY_RELAYED_MESSAGE));
        WriteInvertedAddress(out, client);
        out.WriteBytes(d, n);
        SendTo(peer, out, server);
    };
    while (Running())
    {
        netkit::Packet* p = peer.Receive();
        if (!p)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        const uint8_t* d = p->data.data();
        const size_t n = p->length();
        const netkit::SystemAddress from = p->systemAddress;
        netkit::BitStream in(d, n);
        uint8_t id = 0;
        in.Read(id);
        // Looked up once for all the branches below; end() means the sender is not a client. After
        // the erase in the transport branch it must not be used again.
        auto client = clients.find(key(from));
        if (p->fromTransport)
        {
            if (id == netkit::ID_DISCONNECTION_NOTIFICATION || id == netkit::ID_CONNECTION_LOST)
            {
                if (client != clients.end())
                {
                    // The server has no connection to the client itself, so it learns of the
                    // departure from a wrapped one-byte notification.
                    const uint8_t gone[1] = {netkit::ID_DISCONNECTION_NOTIFICATION};
                    toServer(client->second, from, gone, 1);
                    clients.erase(client);
                }
                for (auto it = relays.begin(); it != relays.end();)
                {
                    if (it->second != from)
                    {
                        ++it;
                        continue;
                    }
                    Say("server " + from.ToString() + " left relay port " + std::to_string(it->first));
                    it = relays.erase(it);
                }
                // Its clients lose their server with it.
                for (auto it = clients.begin(); it != clients.end();)
                {
                    if (it->second != from)
                    {
                        ++it;
                        continue;
                    }
                    // Rebuilds the client's address from the key, which has to happen before the
                    // erase. With the entry gone, a later transport event for this client finds
                    // nothing to report to the departed server.
                    netkit::SystemAddress gone;
                    gone.binaryAddress = uint32_t(it->first >> 16), gone.port = uint16_t(it->first);
                    peer.CloseConnection(gone, true);
                    it = clients.erase(it);
                }
            }
        }
        else if (id == ID_PROXY_SERVER_INIT && client == clients.end())
        {
            uint16_t relay = 0;
            // Takes the lowest free port of the range: with 40000 and 40001 in use, i = 2 gives
            // 40002. Zero means no port, and stays when the range is full or empty or the sender
            // already has one; the reply is sent either way.
            for (int i = 0; i < options.relayCount && relay == 0 && !isServer(from); ++i)
                if (!relays.count(uint16_t(options.relayFirst + i)))
                    relay = uint16_t(options.relayFirst + i);
            if (relay)
                relays[relay] = from;
            netkit::BitStream out;
            out.Write(uint8_t(ID_PROXY_SERVER_INIT));
            out.Write(kProxyVersion);
            out.Write(relay);
            SendTo(peer, out, from);
            Say("server " + from.ToString() + (relay ? " relayed at port " + std::to_string(relay) : std::string(": no relay port left")));
        }
        else if (id == ID_PROXY_CLIENT_INIT && client == clients.end() && !isServer(from))
        {
            int32_t one = 0;
            netkit::SystemAddress named;
            bool hasPassword = false;
            if (in.Read(one) && ReadInvertedAddress(in, named) && in.ReadBit(hasPassword))
            {
                // A relay port is matched by port alone, whatever address came with it. An exact
                // match with a registered server's own address is tried second and wins over it.
                netkit::SystemAddress server = netkit::SystemAddress::Unassigned();
                if (auto relay = relays.find(named.port); relay != relays.end())
                    server = relay->second;
                if (isServer(named))
                    server = named;
                Say("client " + from.ToString() + " asks for " + named.ToString() + " (password bit " + (hasPassword ? "1" : "0") + ")" +
                    (server.IsUnassigned() ? ": no such server" : ""));
                if (!server.IsUnassigned())
                {
                    // This entry is what lets messages through in both directions. It holds until
                    // the client or its server leaves, since a client that has one cannot name
                    // another server.
                    clients[key(from)] = server;
                    const uint8_t request[5] = {ID_REQUEST_CLIENT_INIT, 0, 0, 0, 1};
                    toServer(server, from, request, sizeof(request));
                }
            }
        }
        else if (id == ID_PROXY_CLIENT_MESSAGE && client != clients.end() && n > 1 + kAddressBytes)
            toServer(client->second, from, d + 1 + kAddressBytes, n - 1 - kAddressBytes);
        else if (id == ID_PROXY_SERVER_MESSAGE && isServer(from) && n > 1 + kAddressBytes)
        {
            // An unreadable address is treated like an unknown client. The owner check keeps a
            // server from sending to clients of another one.
            netkit::SystemAddress target;
            auto to = ReadInvertedAddress(in, target) ? clients.find(key(target)) : clients.end();
            if (to != clients.end() && to->second == from)
                peer.Send(d + 1 + kAddressBytes, n - 1 - kAddressBytes, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, target, false);
        }
        // Must stay last: d and the client's message are read from the packet's own data until
        // here.
        peer.DeallocatePacket(p);
    }
    peer.Shutdown(100);
    return 0;
}
} // namespace netservices
