// The server's state send pass: 500 moving transforms, each observed by its network view, sent to 4
// clients over loopback. ReliableDeltaCompressed (reliable packets of the changed values) against
// Unreliable (sequenced packets of every value), as a ratio of the two passes' times.

#include "bench/BenchRatio.h"

#include "Platform/NetKit/Peer.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/BaseClasses/ObjectModelStartup.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace
{
const int kViews = 500;
const int kClients = 4;

// A serving manager with kClients joined bare peers and kViews synchronized transforms.
struct SendPassScene
{
    // Declared first and so destroyed last: the clients go before the server they are connected
    // to.
    NetworkManager server;
    std::vector<std::unique_ptr<netkit::Peer>> clients;
    std::vector<GameObject*> objects;
    // Stays false when the server does not start or when too few clients join in time. RunSendPass
    // must check it, since objects is then empty.
    bool ready = false;

    explicit SendPassScene(int mode)
    {
        // The network view class is registered through this hook so that AddComponent can create
        // it by class ID further down.
        objectmodeltest::StartObjectModel([] { RegisterClass_NetworkView(); });
        server.SetDebugLevel(-1);
        // Any result but 0 is a failure. Leaving early here keeps ready false.
        if (server.InitializeServer(kClients + 1, 0, false) != 0)
            return;
        for (int i = 0; i < kClients; ++i)
        {
            clients.push_back(std::make_unique<netkit::Peer>());
            clients.back()->Startup(1, 1, 0);
            clients.back()->Connect("127.0.0.1", uint16_t(server.GetPort()), "");
        }
        // Each client asks to join when its connection is accepted.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Both ends are pumped on this thread, so neither may wait for the other. The loop ends
        // when four players are known or after ten seconds.
        while (server.GetPlayers().size() < size_t(kClients) && std::chrono::steady_clock::now() < until)
        {
            for (auto& c : clients)
                while (netkit::Packet* p = c->Receive())
                {
                    // The request can go out only now, since the acceptance packet supplies the
                    // server's address. It is one ID byte followed by a 32-bit integer.
                    if (p->data[0] == netkit::ID_CONNECTION_REQUEST_ACCEPTED)
                    {
                        netkit::BitStream join;
                        join.Write(uint8_t(ID_REQUEST_CLIENT_INIT));
                        join.Write(int32_t(1));
                        c->Send(join, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, p->systemAddress, false);
                    }
                    c->DeallocatePacket(p);
                }
            while (netkit::Packet* p = server.GetPeer().Receive())
            {
                // Handling the join requests is what makes the player list grow, and with it the
                // loop's condition come true.
                server.ProcessPacket(*p);
                server.GetPeer().DeallocatePacket(p);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Checked again because the loop also ends on its deadline, with fewer players than asked
        // for.
        if (server.GetPlayers().size() < size_t(kClients))
            return;
        for (int i = 0; i < kViews; ++i)
        {
            GameObject* go = CreateGameObject("Synced", {"Transform"});
            // The view is added and given its mode while the object is inactive, so that by the
            // time of activation the mode is already set. The view ID follows activation.
            go->Deactivate(0);
            NetworkView* view = static_cast<NetworkView*>(AddComponent(*go, ClassID(NetworkView)));
            view->SetStateSynchronization(mode);
            go->Activate();
            view->SetViewID(server.AllocateViewID());
            objects.push_back(go);
        }
        ready = true;
    }
    ~SendPassScene()
    {
        // Runs before the members are destroyed, so the views go while the server still exists.
        for (GameObject* go : objects)
            DestroyGameObjectHierarchy(*go);
    }
    // Moves every other transform a little (half the objects still, as in a scene).
    void Move(int frame)
    {
        // Takes indices 0, 2, up to 498, which is 250 of the 500. Only x changes between frames,
        // 0.03 at frame 3 for example; y is the object's index and stays the same.
        for (size_t i = 0; i < objects.size(); i += 2)
            objects[i]->QueryComponent<Transform>()->SetLocalPosition(Vector3f(float(frame) * 0.01f, float(i), 0));
    }
    void SendPass()
    {
        // Goes over all the views, moved or not; what to send for an unchanged one is left to the
        // view and its mode.
        for (GameObject* go : objects)
            go->QueryComponent<NetworkView>()->SendStateToAllButOwner();
    }
    // Empties the clients' receive queues without reading the packets, so they do not pile up from
    // one iteration to the next.
    void Drain()
    {
        for (auto& c : clients)
            while (netkit::Packet* p = c->Receive())
                c->DeallocatePacket(p);
    }
};

void RunSendPass(benchmark::State& state, int mode)
{
    // The benchmark library calls this function again for each repetition and while it looks for
    // an iteration count, so each call starts a new server and new clients.
    SendPassScene scene(mode);
    if (!scene.ready)
    {
        state.SkipWithError("the clients did not join");
        return;
    }
    int frame = 0;
    scene.Move(frame);
    // Sent outside the timing, so the first measured pass does not carry the starting state of all
    // 500 objects.
    scene.SendPass(); // the initial states
    for (auto _ : state)
    {
        state.PauseTiming();
        scene.Drain();
        // The frame number must rise: with the same number the positions would repeat, and delta
        // mode would find nothing changed to send. Draining and moving stay outside the timed
        // part.
        scene.Move(++frame);
        state.ResumeTiming();
        scene.SendPass();
    }
}

// The two benchmarks differ in the synchronization mode alone, so scene and movement are the same
// for both.
void BM_SendPassReliableDelta(benchmark::State& state) { RunSendPass(state, kReliableDeltaCompressed); }
void BM_SendPassUnreliable(benchmark::State& state) { RunSendPass(state, kUnreliable); }
} // namespace

BENCHMARK(BM_SendPassReliableDelta)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest)->UseRealTime();
BENCHMARK(BM_SendPassUnreliable)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest)->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double delta = reporter.Time("BM_SendPassReliableDelta");
    const double unreliable = reporter.Time("BM_SendPassUnreliable");
    // Guards the division. A result above 1 means that reliable-delta mode took longer per pass
    // than unreliable mode.
    if (unreliable > 0)
        printf("send pass of %d transforms to %d clients, reliable-delta / unreliable time ratio: %.3f\n", kViews, kClients,
            delta / unreliable);
    return 0;
}
