// A frame of 1,000 three-argument RPCs (int, float, int after the view ID and mode) from a client to a
// server over loopback, through the net kit (handshake, RPC framing, layer thread, dispatch by name)
// against raw ENet packets of the same payload bytes between two bare hosts.

#include "bench/BenchRatio.h"

#include "Platform/NetKit/BitStream.h"
#include "Platform/NetKit/Peer.h"
#include "Runtime/Network/NetworkViewID.h"

#include <enet/enet.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace
{
// Both benchmarks send this many payloads per iteration and wait for as many arrivals.
const int kCallsPerFrame = 1000;
// A global because the RPC handler is a plain function with no place for a context pointer. It is
// reset at the start of each frame.
int gDispatched = 0;
void CountRPC(netkit::RPCParameters*) { ++gDispatched; }

// Builds the message both benchmarks send, so they carry the same bytes. The mode takes three
// bits; for i = 4 the arguments are 4, 2.0 and -4.
netkit::BitStream Payload(int i)
{
    netkit::BitStream s;
    NetworkViewID::Allocated(77).Write(s);
    uint8_t mode = 0;
    s.WriteBits(&mode, 3);
    s.Write(int32_t(i));
    s.Write(float(i) * 0.5f);
    s.Write(int32_t(-i));
    return s;
}

void BM_NetKitRPCFrame(benchmark::State& state)
{
    netkit::Peer server, client;
    server.Startup(4, 1, 0);
    server.SetMaximumIncomingConnections(2);
    server.RegisterRPC("Move", CountRPC);
    client.Startup(2, 1, 0);
    // The port is read back from the running server instead of being fixed here.
    client.Connect("127.0.0.1", server.GetPort(), "");
    netkit::SystemAddress serverAddress;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Polls both peers until the client sees its acceptance or five seconds pass. The address in
    // the acceptance packet is the target of the later RPC calls.
    while (serverAddress.IsUnassigned() && std::chrono::steady_clock::now() < until)
    {
        if (netkit::Packet* p = client.Receive())
        {
            if (p->data[0] == netkit::ID_CONNECTION_REQUEST_ACCEPTED)
                serverAddress = p->systemAddress;
            client.DeallocatePacket(p);
        }
        // Whatever the server gets while connecting is released unread. A packet goes back to the
        // peer that returned it.
        if (netkit::Packet* p = server.Receive())
            server.DeallocatePacket(p);
    }
    // Returning before the timed loop is how a benchmark reports an error; otherwise the loop
    // below would wait for calls that cannot arrive.
    if (serverAddress.IsUnassigned())
    {
        state.SkipWithError("no connection");
        return;
    }
    // Encoded ahead of the loop, so writing the values into streams is not part of the measured
    // frame.
    std::vector<netkit::BitStream> payloads;
    for (int i = 0; i < kCallsPerFrame; ++i)
        payloads.push_back(Payload(i));
    for (auto _ : state)
    {
        gDispatched = 0;
        // One time stamp is shared by the whole frame's calls.
        uint64_t now = netkit::Peer::GetTime();
        for (const netkit::BitStream& p : payloads)
            client.RPC("Move", &p, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, serverAddress, false, &now);
        // The frame ends when the handler has run 1,000 times, so the time covers sending,
        // transport and dispatch and not merely queueing.
        while (gDispatched < kCallsPerFrame)
        {
            netkit::Packet* p = server.Receive();
            if (!p)
            {
                // Nothing has arrived yet, so the processor is given up for the network thread to
                // make progress.
                std::this_thread::yield();
                continue;
            }
            // The calls were sent with a time, so a packet may open with the time stamp ID as well
            // as with the RPC ID. Other packets are released without being counted.
            if (p->data[0] == netkit::ID_TIMESTAMP || p->data[0] == netkit::ID_RPC)
                server.HandleRPCPacket(p->data.data(), p->length(), p->systemAddress);
            server.DeallocatePacket(p);
        }
    }
}

void BM_RawENetFrame(benchmark::State& state)
{
    enet_initialize();
    // Port 0 lets the system choose a free one. It is read back from the socket below and used for
    // the client's target.
    ENetAddress any{ENET_HOST_ANY, 0};
    ENetHost* server = enet_host_create(&any, 4, 1, 0, 0);
    ENetHost* client = enet_host_create(nullptr, 1, 1, 0, 0);
    ENetAddress bound{};
    enet_socket_get_address(server->socket, &bound);
    ENetAddress target{0, bound.port};
    enet_address_set_host(&target, "127.0.0.1");
    ENetPeer* peer = enet_host_connect(client, &target, 1, 0);
    bool connected = false;
    ENetEvent ev;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!connected && std::chrono::steady_clock::now() < until)
    {
        // ENet has no thread of its own: the handshake advances just when the hosts are serviced,
        // so both are pumped in turn, waiting up to 1 ms each.
        while (enet_host_service(client, &ev, 1) > 0)
            connected |= ev.type == ENET_EVENT_TYPE_CONNECT;
        while (enet_host_service(server, &ev, 1) > 0)
        {
        }
    }
    std::vector<netkit::BitStream> payloads;
    for (int i = 0; i < kCallsPerFrame; ++i)
        payloads.push_back(Payload(i));
    for (auto _ : state)
    {
        // ENet copies the bytes at creation, as no other flag is given, so the payloads can be
        // sent again in the next iteration.
        for (const netkit::BitStream& p : payloads)
            enet_peer_send(peer, 0, enet_packet_create(p.GetData(), p.GetNumberOfBytesUsed(), ENET_PACKET_FLAG_RELIABLE));
        int received = 0;
        while (received < kCallsPerFrame)
        {
            // Servicing the client is what puts the queued packets on the wire and handles
            // acknowledgements. The zero timeout keeps either host from blocking the other, as
            // both run on this thread.
            enet_host_service(client, &ev, 0);
            while (enet_host_service(server, &ev, 0) > 0)
                if (ev.type == ENET_EVENT_TYPE_RECEIVE)
                {
                    ++received;
                    // A received packet belongs to the receiver and would leak if it were not
                    // destroyed here.
                    enet_packet_destroy(ev.packet);
                }
        }
    }
    enet_host_destroy(client);
    enet_host_destroy(server);
}
} // namespace

// Wall time is used because the kit does part of its work on another thread, which the benchmark
// thread's CPU time would miss.
BENCHMARK(BM_NetKitRPCFrame)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest)->UseRealTime();
BENCHMARK(BM_RawENetFrame)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest)->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double kit = reporter.Time("BM_NetKitRPCFrame");
    const double raw = reporter.Time("BM_RawENetFrame");
    if (raw > 0)
        printf("%d RPCs a frame, net kit / raw ENet time ratio: %.3f\n", kCallsPerFrame, kit / raw);
    return 0;
}
