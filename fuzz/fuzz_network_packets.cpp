// DEPS: ilvar_network ilvar_platform_netkit ilvar_math ilvar_utilities
// Packets from peers: the manager's dispatch (as server and as disconnected peer), the RPC packet
// parser and receiver, view-ID and string reads, and the state packer's reads.
#include "Platform/NetKit/BitStream.h"
#include "Platform/NetKit/StringCompressor.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/StatePacker.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static NetworkManager* manager = [] {
        NetworkManager* m = new NetworkManager;
        m->SetDebugLevel(-1);
        m->RegisterRPCName("Fuzz");
        return m;
    }();
    if (size == 0)
        return 0;

    netkit::Packet packet;
    packet.data.assign(data, data + size);
    packet.systemAddress.SetHost("127.0.0.1");
    packet.systemAddress.port = 4000;
    // Half the inputs as the transport's own events, half as a peer's data.
    packet.fromTransport = (data[size - 1] & 1) != 0;
    manager->ProcessPacket(packet);

    netkit::RPCParameters params;
    params.input = data;
    params.numberOfBitsOfData = size * 8;
    params.sender = packet.systemAddress;
    params.functionName = "Fuzz";
    NetworkManager::ReceiveRPC(&params);

    netkit::BitStream stream(data, size);
    NetworkViewID id;
    id.Read(stream);
    std::string text;
    netkit::DecodeString(stream, text);

    netkit::BitStream state(data, size);
    std::vector<uint8_t> record;
    StatePacker packer(state, (data[0] & 1) ? &record : nullptr, data, size / 2, true);
    bool b;
    char c;
    int16_t s;
    int32_t i;
    float f;
    Vector3f v;
    Quaternionf q;
    packer.Serialize(b);
    packer.Serialize(c);
    packer.Serialize(s);
    packer.Serialize(i);
    packer.Serialize(f, 0.1f);
    packer.Serialize(v, 0.1f);
    packer.Serialize(q, 0.1f);
    packer.Serialize(id);
    packer.Serialize(text);
    return 0;
}
