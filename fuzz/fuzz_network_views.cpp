// DEPS: ilvar_network ilvar_utilities ilvar_misc ilvar_animation
// What peers send about network views, read by a serving manager with live views: state messages
// (initial and delta) for a view observing a Transform and one observing an Animation, the same
// bytes as a whole state packet from an address that is no player, instantiation payloads against
// prefabs in the manager's table, and destroy requests. The state and instantiation inputs come
// either as they are or as changes to valid ones (flipped bytes, a cut), which reach past the
// GUID lookup and the view-ID count. Whatever an instantiation makes is removed again, and the
// views the input may take away are made anew, so every run starts alike.
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/BaseClasses/ObjectModelStartup.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace
{
// The scene IDs of the two views the input talks to (the prefabs took the first ones).
const int kTarget = 50;

struct World
{
    NetworkManager manager;
    GameObject* ball = nullptr;
    GameObject* pair = nullptr;
    AnimationClip* clip = nullptr;
    std::vector<std::vector<uint8_t>> instantiations;
    std::vector<std::vector<uint8_t>> states; // whole messages, header included

    World()
    {
        SetConsoleOutputStreamForTests(fopen("/dev/null", "w"));
        objectmodeltest::StartObjectModel([] {
            RegisterClass_NetworkView();
            RegisterClass_Motion();
            RegisterClass_AnimationClip();
            RegisterClass_Animation();
            RegisterClass_AnimationManager();
        });
        manager.SetDebugLevel(-1);
        manager.InitializeServer(2, 0, false);
        // The prefabs: one view, and a view on a root with one on its child.
        ball = CreateGameObject("Ball", {"Transform", "NetworkView"});
        pair = CreateGameObject("Pair", {"Transform", "NetworkView"});
        GameObject* child = CreateGameObject("Child", {"Transform", "NetworkView"});
        child->QueryComponent<Transform>()->SetParent(pair->QueryComponent<Transform>());
        Register(ball, 1);
        Register(pair, 2);
        clip = static_cast<AnimationClip*>(Object::CreateByClassID(ClassID(AnimationClip)));
        clip->Reset();
        clip->SetName("Wave");
        clip->CompleteLoad(4);
        // Valid inputs to change: an instantiation of each prefab, and both views' states.
        for (GameObject* prefab : {ball, pair})
        {
            Object* clone = manager.Instantiate(*prefab, Vector3f(1, 2, 3), Quaternionf::identity, 0);
            const netkit::BitStream& stream = manager.GetRPCBuffer().back().stream;
            instantiations.emplace_back(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
            if (GameObject* go = dynamic_cast<GameObject*>(clone))
                DestroyGameObjectHierarchy(*go);
        }
        for (int i = 0; i < 2; ++i)
        {
            NetworkView* view = View(kTarget + i, i == 1);
            view->GetGameObject()->QueryComponent<Transform>()->SetLocalPosition(Vector3f(4, 5, 6));
            netkit::BitStream s;
            view->PackState(s, nullptr, nullptr, 0, ID_STATE_INITIAL);
            states.emplace_back(s.GetData(), s.GetData() + s.GetNumberOfBytesUsed());
        }
    }
    void Register(GameObject* prefab, uint32_t word)
    {
        GUID guid{};
        guid.data[0] = word;
        manager.GetAssetToPrefab()[guid] = PPtr<GameObject>(prefab);
    }
    // The scene's two views (kTarget observing its Transform, the next its Animation), made again
    // when the input destroyed one.
    NetworkView* View(int scene, bool animated)
    {
        if (NetworkView* view = manager.ViewIDToNetworkView(NetworkViewID::Scene(scene)))
            return view;
        GameObject* go = CreateGameObject(animated ? "Dancer" : "Target", {"Transform"});
        NetworkView* view = static_cast<NetworkView*>(AddComponent(*go, ClassID(NetworkView)));
        view->SetViewID(NetworkViewID::Scene(scene));
        if (animated)
        {
            Animation* animation = static_cast<Animation*>(AddComponent(*go, ClassID(Animation)));
            animation->AddClip(*clip);
            view->SetObserved(animation);
        }
        return view;
    }
};
// A valid input changed by the fuzzer's bytes: the first says where to cut it, the rest are laid
// over it with exclusive or.
std::vector<uint8_t> Patched(const std::vector<uint8_t>& base, const uint8_t* changes, size_t count)
{
    std::vector<uint8_t> out = base;
    if (count == 0 || out.empty())
        return out;
    if (changes[0] & 1)
        out.resize(changes[0] / 2 % (out.size() + 1));
    for (size_t i = 1; i < count && !out.empty(); ++i)
        out[(i - 1) % out.size()] ^= changes[i];
    return out;
}

// Skips a state message's header (type, time, type, view ID) as the manager does before handing
// the body to the view.
void SkipStateHeader(netkit::BitStream& stream)
{
    uint8_t id;
    uint64_t time;
    NetworkViewID viewID;
    stream.Read(id), stream.Read(time), stream.Read(id), viewID.Read(stream);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static World* world = new World;
    if (size < 2)
        return 0;
    const uint8_t mode = data[0];
    const bool patch = (mode & 8) != 0;
    std::vector<uint8_t> input(data + 1, data + size);
    netkit::SystemAddress stranger;
    stranger.SetHost("127.0.0.1");
    stranger.port = 4000;

    switch (mode % 4)
    {
    case 0:
    case 1:
    {
        // A state message's body after its header, to a view of each kind: the initial state, then
        // the same bytes as a delta.
        NetworkView* view = world->View(kTarget + mode % 2, mode % 2 == 1);
        if (patch)
            input = Patched(world->states[mode % 2], input.data(), input.size());
        NetworkMessageInfo info;
        netkit::BitStream initial(input.data(), input.size());
        if (patch)
            SkipStateHeader(initial);
        view->ReceiveState(initial, info, ID_STATE_INITIAL);
        netkit::BitStream update(input.data(), input.size());
        if (patch)
            SkipStateHeader(update);
        view->ReceiveState(update, info, ID_STATE_UPDATE);
        // The whole packet from an address that is no player, with either message type.
        if (input.empty())
            break;
        netkit::Packet packet;
        packet.data = input;
        packet.data[0] = (mode & 4) ? ID_STATE_UPDATE : ID_STATE_INITIAL;
        packet.systemAddress = stranger;
        world->manager.ProcessPacket(packet);
        break;
    }
    case 2:
    {
        if (patch)
            input = Patched(world->instantiations[(mode >> 4) & 1], input.data(), input.size());
        netkit::BitStream stream(input.data(), input.size());
        if (Object* made = world->manager.NetworkInstantiateImpl(stream, stranger, 0))
        {
            GameObject* go = dynamic_cast<GameObject*>(made);
            if (Component* component = dynamic_cast<Component*>(made))
                go = component->GetGameObject();
            if (go != nullptr)
                DestroyGameObjectHierarchy(*go);
        }
        break;
    }
    default:
    {
        // A destroy request by view ID, for a view that exists half the time.
        // The prefabs' own views are left alone.
        world->View(kTarget, false);
        netkit::BitStream stream(input.data(), input.size());
        NetworkViewID id;
        if (!id.Read(stream))
            break;
        if (NetworkView* view = world->manager.ViewIDToNetworkView(id))
        {
            Transform* root = view->GetGameObject()->QueryComponent<Transform>()->GetRoot();
            if (root->GetGameObject() == world->ball || root->GetGameObject() == world->pair)
                break;
        }
        world->manager.DestroyNetworkView(id);
        break;
    }
    }
    return 0;
}
