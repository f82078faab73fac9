// The NAT facilitator: it knows every peer connected to it by GUID. A punch-through request (70,
// uint64 target GUID) is answered with 69 when nobody with that GUID ever connected, 71 when it has
// left, or by telling both sides each other's address as this side sees it (72: uint64 the other's
// GUID, uint32 its address in network order, uint16 its port, uint8 1 on the side that asked).
#include "Tools/netservices/Services.h"

#include <chrono>
#include <deque>
#include <map>
#include <thread>

namespace netservices
{
namespace
{
enum : uint8_t
{
    ID_NAT_TARGET_NOT_CONNECTED = 69,
    ID_NAT_PUNCHTHROUGH_REQUEST = 70,
    ID_NAT_TARGET_CONNECTION_LOST = 71,
    ID_NAT_OPEN_PATH = 72,
};

void WritePath(netkit::BitStream& out, uint64_t guid, const netkit::SystemAddress& address, bool asked)
{
    out.Write(uint8_t(ID_NAT_OPEN_PATH));
    out.Write(guid);
    out.Write(address.binaryAddress);
    out.Write(uint16_t(address.port));
    out.Write(uint8_t(asked ? 1 : 0));
}
} // namespace

int RunFacilitator(const Options& options)
{
    netkit::Peer peer;
    if (!Listen(peer, options, "facilitator"))
        return 1;
    std::map<uint64_t, netkit::SystemAddress> connected; // by GUID
    std::deque<uint64_t> departed; // the last GUIDs that left, oldest first
    const size_t kDepartedKept = 4096;
    while (Running())
    {
        netkit::Packet* p = peer.Receive();
        if (!p)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        const uint8_t id = p->data[0];
        const netkit::SystemAddress from = p->systemAddress;
        if (p->fromTransport && id == netkit::ID_NEW_INCOMING_CONNECTION)
        {
            // A GUID is the peer's own claim: a second peer claiming a connected one's would have
            // that peer's joins sent to itself, and its leaving would unlist the first.
            auto held = connected.find(p->guid.g);
            if (held != connected.end() && held->second != from)
            {
                Say("peer at " + from.ToString() + " claims the GUID " + p->guid.ToString() + " of the peer at " + held->second.ToString() +
                    ": refused");
                peer.CloseConnection(from, true);
            }
            else
            {
                connected[p->guid.g] = from;
                Say("peer " + p->guid.ToString() + " at " + from.ToString());
            }
        }
        else if (p->fromTransport && (id == netkit::ID_DISCONNECTION_NOTIFICATION || id == netkit::ID_CONNECTION_LOST))
        {
            for (auto it = connected.begin(); it != connected.end(); ++it)
                if (it->second == from)
                {
                    departed.push_back(it->first);
                    if (departed.size() > kDepartedKept)
                        departed.pop_front();
                    connected.erase(it);
                    break;
                }
        }
        else if (!p->fromTransport && id == ID_NAT_PUNCHTHROUGH_REQUEST && p->length() == 9)
        {
            netkit::BitStream in(p->data.data(), p->length());
            uint8_t skip = 0;
            uint64_t target = 0;
            in.Read(skip), in.Read(target);
            uint64_t asker = 0;
            for (const auto& [guid, address] : connected)
                if (address == from)
                    asker = guid;
            auto found = connected.find(target);
            netkit::BitStream out;
            if (asker == 0)
                Say("punch request from " + from.ToString() + ", which never connected: ignored");
            else if (found == connected.end() || found->second == from)
            {
                bool left = false;
                for (uint64_t g : departed)
                    left |= g == target;
                out.Write(uint8_t(left ? ID_NAT_TARGET_CONNECTION_LOST : ID_NAT_TARGET_NOT_CONNECTED));
                out.Write(target);
                SendTo(peer, out, from);
                Say("punch from " + from.ToString() + " to " + std::to_string(target) + (left ? ": target left" : ": target unknown"));
            }
            else
            {
                WritePath(out, target, found->second, true);
                SendTo(peer, out, from);
                netkit::BitStream back;
                WritePath(back, asker, from, false);
                SendTo(peer, back, found->second);
                Say("punch from " + from.ToString() + " to " + found->second.ToString());
            }
        }
        peer.DeallocatePacket(p);
    }
    peer.Shutdown(100);
    return 0;
}
} // namespace netservices
