// DEPS: ilvar_network ilvar_platform_netkit ilvar_utilities
// What a proxy and a NAT facilitator send: a proxied, NAT-enabled server reads the input as a packet
// from its proxy, as the message a proxy relays (135) from a client and as a packet from its
// facilitator; the punch-through plug-in reads it as the facilitator's path message.
#include "Platform/NetKit/NatPunchthrough.h"
#include "Runtime/Network/NetworkManager.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static NetworkManager* manager = [] {
        NetworkManager* m = new NetworkManager;
        m->SetDebugLevel(-1);
        m->RegisterRPCName("Fuzz");
        m->SetUseProxy(true);
        m->SetProxyHost("127.0.0.1");
        m->SetProxyPort(4001);
        m->SetFacilitatorHost("127.0.0.1");
        m->SetFacilitatorPort(4002);
        m->SetIncomingPassword("fuzz");
        m->InitializeServer(2, 0, true);
        return m;
    }();
    static netkit::NatPunchthroughClient* plugin = new netkit::NatPunchthroughClient(manager->GetPeer());
    if (size == 0)
        return 0;

    netkit::Packet packet;
    packet.systemAddress = manager->GetProxyAddress();
    packet.data.assign(data, data + size);
    manager->ProcessPacket(packet);

    // Behind the relay header: a client at 127.0.0.2:5000.
    const uint8_t header[7] = {135, 0x80, 0xFF, 0xFF, 0xFD, 0x13, 0x88};
    packet.data.assign(header, header + sizeof(header));
    packet.data.insert(packet.data.end(), data, data + size);
    manager->ProcessPacket(packet);

    packet.systemAddress = manager->GetFacilitatorAddress(false);
    packet.data.assign(data, data + size);
    manager->ProcessPacket(packet);

    packet.data[0] = netkit::ID_NAT_OPEN_PATH;
    plugin->OnReceive(packet);
    plugin->Update();
    while (plugin->PopResult(packet))
        manager->ProcessPacket(packet);
    return 0;
}
