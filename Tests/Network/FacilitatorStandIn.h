#pragma once
// A stand-in NAT facilitator of ours for the network suites, run in a child process over the net
// kit: it knows every peer connected to it by GUID and answers a punch-through request (70) with 69
// for an unknown GUID, or sends both sides each other's address (72). Test switches make it report
// the target lost (71) or hand the asker a silent port, so its punches go unanswered. It reports
// "PORT n".
#include "Platform/NetKit/NatPunchthrough.h"
#include "Tests/Network/PeerChild.h"

namespace peertest
{
struct FacilitatorOptions
{
    bool loseTarget = false;
    bool silentAddress = false;
    double seconds = 20;
};

inline void RunFacilitator(const FacilitatorOptions& options)
{
    netkit::Peer peer;
    if (!peer.Startup(16, 1, 0))
        return;
    peer.SetMaximumIncomingConnections(16);
    // A bound socket that never answers: punches sent there get no pong.
    int silent = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(bound);
    if (silent < 0 || bind(silent, reinterpret_cast<sockaddr*>(&bound), sizeof(bound)) != 0 ||
        getsockname(silent, reinterpret_cast<sockaddr*>(&bound), &length) != 0)
        return;
    Report("PORT " + std::to_string(peer.GetPort()));
    std::vector<std::pair<uint64_t, netkit::SystemAddress>> known;
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(options.seconds);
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
        if (id == netkit::ID_NEW_INCOMING_CONNECTION)
            known.emplace_back(peer.GetGuidFromSystemAddress(p->systemAddress).g, p->systemAddress);
        else if (id == netkit::ID_NAT_PUNCHTHROUGH_REQUEST)
        {
            uint64_t target = 0;
            in.Read(target);
            const netkit::SystemAddress* found = nullptr;
            for (const auto& k : known)
                if (k.first == target)
                    found = &k.second;
            BitStream out;
            if (!found || options.loseTarget)
            {
                out.Write(uint8_t(found ? netkit::ID_NAT_TARGET_CONNECTION_LOST : netkit::ID_NAT_TARGET_NOT_CONNECTED));
                out.Write(target);
                peer.Send(out, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, p->systemAddress, false);
            }
            else
            {
                const netkit::SystemAddress there = *found;
                out.Write(uint8_t(netkit::ID_NAT_OPEN_PATH));
                out.Write(target);
                out.Write(there.binaryAddress);
                out.Write(uint16_t(options.silentAddress ? ntohs(bound.sin_port) : there.port));
                out.Write(uint8_t(1));
                peer.Send(out, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, p->systemAddress, false);
                BitStream back;
                back.Write(uint8_t(netkit::ID_NAT_OPEN_PATH));
                back.Write(uint64_t(peer.GetGuidFromSystemAddress(p->systemAddress).g));
                back.Write(p->systemAddress.binaryAddress);
                back.Write(uint16_t(p->systemAddress.port));
                back.Write(uint8_t(0));
                peer.Send(back, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, there, false);
            }
        }
        peer.DeallocatePacket(p);
    }
    close(silent);
}
} // namespace peertest
