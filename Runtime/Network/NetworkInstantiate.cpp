// Network instantiation and destruction: a prefab of the manager's table cloned on every peer with the
// same view IDs ("__RPCNetworkInstantiate", buffered for late joiners), and views destroyed
// everywhere by ID ("__RPCNetworkDestroy"). A peer acts only on what it owns: the server carries out
// a client's instantiation only inside the client's view-ID batches, and its destroy only for a view
// the client owns. Main thread.
#include "Runtime/Network/NetworkManager.h"

#include "Runtime/BaseClasses/CloneObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/ExportGenerated/ObjectBindings.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/StatePacker.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>

using netkit::BitStream;
using netkit::SystemAddress;

namespace
{

// What one instantiation carries between peers. Instantiate fills it and WritePayload packs it,
// then NetworkInstantiateImpl unpacks it on the calling peer and on the receiving ones alike. The
// server also unpacks it to check a client's view IDs, and again to find which buffered
// instantiations a destroy touches.
struct InstantiatePayload
{
    // Packed first, because RPCNetworkInstantiate reads the group alone from the start of the
    // stream before anything else is unpacked.
    int32_t group = 0;
    GUID guid;
    // 255 means the prefab's game object itself was passed. Any other value is the index of the
    // component to clone and return, so a component at index 2 travels as 2.
    uint8_t componentIndex = 255;
    Vector3f position;
    Quaternionf rotation;
    // One ID for each NetworkView of the prefab, in the order VisitHierarchy meets them. The first
    // one is also the key under which the RPC is buffered.
    std::vector<NetworkViewID> viewIDs;
};

// The field order here and in ReadPayload must stay the same, since nothing in the stream names a
// field. The payload is not const because Serialize takes its argument by reference for both
// directions; the last constructor argument of the packer picks writing or reading.
void WritePayload(BitStream& stream, InstantiatePayload& p)
{
    StatePacker packer(stream, nullptr, nullptr, 0, false);
    packer.Serialize(p.group);
    for (uint32_t& word : p.guid.data)
    {
        // The cast keeps the bits: a word of 0xFFFFFFFF goes out as -1 and ReadPayload's cast back
        // to uint32_t restores it.
        int32_t w = int32_t(word);
        packer.Serialize(w);
    }
    char index = char(p.componentIndex);
    packer.Serialize(index);
    packer.Serialize(p.position);
    packer.Serialize(p.rotation);
    int32_t count = int32_t(p.viewIDs.size());
    packer.Serialize(count);
    for (NetworkViewID& id : p.viewIDs)
        packer.Serialize(id);
}

// False on a damaged payload; the ID count is bounded by the bits left (16 a view ID at least).
bool ReadPayload(BitStream& stream, InstantiatePayload& p)
{
    StatePacker packer(stream, nullptr, nullptr, 0, true);
    packer.Serialize(p.group);
    for (uint32_t& word : p.guid.data)
    {
        int32_t w = 0;
        packer.Serialize(w);
        word = uint32_t(w);
    }
    char index = 0;
    packer.Serialize(index);
    // Going back through uint8_t restores the 255 marker even where char is signed and the value
    // was read as -1.
    p.componentIndex = uint8_t(index);
    packer.Serialize(p.position);
    packer.Serialize(p.rotation);
    int32_t count = 0;
    packer.Serialize(count);
    // Checked before the resize, so a damaged count cannot ask for a huge allocation: with 160
    // bits unread, a count of 11 is refused and 10 passes. IsOk comes first because the count
    // means nothing after a failed read.
    if (!packer.IsOk() || count < 0 || size_t(count) > stream.GetNumberOfUnreadBits() / 16)
        return false;
    p.viewIDs.resize(size_t(count));
    for (NetworkViewID& id : p.viewIDs)
        packer.Serialize(id);
    // Asked again because IDs may take more than the 16 bits assumed above, so the stream can
    // still run out inside the loop.
    return packer.IsOk();
}

// Depth first: the game object's components in order, then each child.
template<class Visit>
void VisitHierarchy(Transform& transform, Visit&& visit)
{
    // The order matters to the callers: AssignViewIDs counts on the prefab and assigns on the
    // clone, and only the same walk on both gives the same view the same ID on each peer. A
    // transform without a game object still has its children walked, and null components and
    // children are skipped.
    GameObject* go = transform.GetGameObject();
    if (go)
        for (int i = 0; i < go->GetComponentCount(); ++i)
            if (Component* c = go->GetComponentPtrAtIndex(i))
                visit(*c);
    for (int i = 0; i < transform.GetChildCount(); ++i)
        if (Transform* child = transform.GetChild(i))
            VisitHierarchy(*child, visit);
}

// Finds where to start walking a clone, which is a game object or a component depending on what
// was instantiated. For a component it is the transform of its game object. Null makes
// NetworkInstantiateImpl skip both the view IDs and the callback.
Transform* RootTransform(Object& object)
{
    if (GameObject* go = dynamic_cast<GameObject*>(&object))
        return go->QueryComponent<Transform>();
    if (Component* c = dynamic_cast<Component*>(&object))
        return c->GetGameObject() ? c->GetGameObject()->QueryComponent<Transform>() : nullptr;
    return nullptr;
}

void DestroyNow(GameObject& go) { DestroyObjectFromScripting(go.GetInstanceID(), 0.0f); }

// The view IDs of the views on go and below it.
std::vector<NetworkViewID> ViewIDsUnder(GameObject& go, const std::vector<NetworkView*>& views)
{
    // Has to be gathered while the object still exists: both destroy paths call this before
    // DestroyNow and hand the result to RemoveBufferedInstantiation afterwards.
    std::vector<NetworkViewID> ids;
    Transform* root = go.QueryComponent<Transform>();
    for (NetworkView* view : views)
    {
        GameObject* owner = view->GetGameObject();
        if (!owner)
            continue;
        Transform* t = owner->QueryComponent<Transform>();
        // The direct comparison covers views on the object itself, even when it has no Transform;
        // IsChildOf covers those further down.
        if (owner == &go || (root && t && t->IsChildOf(root)))
            ids.push_back(view->GetViewID());
    }
    return ids;
}
} // namespace

// The base class loads first, since the reverse table is derived from m_AssetToPrefab.
void NetworkManager::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    RebuildPrefabToAsset();
}

// Builds the lookup from a prefab's instance ID to its GUID, the reverse of m_AssetToPrefab.
// Instantiate needs it because the GUID, not the instance ID, is what gets sent to other peers.
void NetworkManager::RebuildPrefabToAsset()
{
    m_PrefabToAsset.clear();
    for (const auto& [guid, prefab] : m_AssetToPrefab)
    {
        // Loaded with the table: scripts find the prefabs they instantiate among the loaded objects.
        prefab.Deref();
        m_PrefabToAsset.emplace(prefab.GetInstanceID(), guid);
    }
}

// Works in two modes over the same walk. With assign false it adds the number of views to count
// and ids may be null. With assign true, count enters as the number of IDs and leaves as the
// verdict: 0 for an exact match, a positive number for IDs left over, -1 for too few.
void NetworkManager::AssignViewIDs(Transform& root, const NetworkViewID* ids, int& count, bool assign)
{
    size_t next = 0;
    VisitHierarchy(root, [&](Component& c) {
        NetworkView* view = dynamic_cast<NetworkView*>(&c);
        if (!view)
            return;
        if (!assign)
        {
            ++count;
            return;
        }
        // Three views with two IDs take count from 2 to 1 to 0, and the third view turns it into
        // -1. Later views come here too, so ids is never read past its end; they keep the ID they
        // had.
        if (count <= 0)
        {
            count = -1;
            return;
        }
        view->SetViewID(ids[next++]);
        --count;
    });
}

// Tells each script on the new object, children included, who instantiated it and when. Called
// after the clone is awake, and on the instantiating peer as well, where the sender is its own
// address.
void NetworkManager::SendOnNetworkInstantiate(Transform& root, const SystemAddress& sender, uint64_t timestamp)
{
    NetworkMessageInfo info;
    // The timestamp is scaled by a thousand for scripts: 2500 becomes 2.5.
    info.timestamp = double(timestamp) / 1000.0;
    info.sender = GetPlayerID(sender);
    info.viewID = NetworkViewID();
    VisitHierarchy(root, [&](Component& c) {
        MonoBehaviour* script = dynamic_cast<MonoBehaviour*>(&c);
        if (!script)
            return;
        if (!script->GetInstance())
        {
            GameObject* go = script->GetGameObject();
            LogMessage(Format("Network instantiated object, %s, has a missing script component attached", go ? go->GetName() : ""),
                go ? go->GetInstanceID() : 0, __FILE__, __LINE__, kError);
            // Only this component is skipped; the walk goes on, so the other scripts still get
            // their callback.
            return;
        }
        if (ScriptingMethodPtr method = script->GetCallback(kNetworkInstantiateMethod))
            InvokeOnNetworkInstantiate(*script, method, info);
    });
}

// Makes the object here and asks the other peers to do the same. It resolves the prefab to its
// GUID, allocates an ID for each view, packs the payload, sends it, and then builds the local copy
// from that very stream through NetworkInstantiateImpl. Returns null when not connected, when the
// object is no prefab of the table, or when IDs run out.
Object* NetworkManager::Instantiate(Object& prefab, const Vector3f& position, const Quaternionf& rotation, int group)
{
    if (m_PeerType == kDisconnected)
    {
        NetworkError("Failed Network.Instantiate because we are not connected.");
        return nullptr;
    }
    GameObject* go = dynamic_cast<GameObject*>(&prefab);
    Component* component = dynamic_cast<Component*>(&prefab);
    // A component stands for its game object in the table lookup, while component itself is kept
    // so that the matching component of the clone can be returned.
    if (!go && component)
        go = component->GetGameObject();
    if (!go)
    {
        NetworkError("The prefab '%s' reference must be a component or game object.", prefab.GetName());
        return nullptr;
    }
    // Differing sizes show that the reverse table no longer matches m_AssetToPrefab, so it is
    // rebuilt before the lookup.
    if (m_PrefabToAsset.size() != m_AssetToPrefab.size())
        RebuildPrefabToAsset();
    auto asset = m_PrefabToAsset.find(go->GetInstanceID());
    if (asset == m_PrefabToAsset.end())
    {
        NetworkError("The object %s must be a prefab in the project view.", go->GetName());
        NetworkLog("The network prefab table has %d entries.", int(m_AssetToPrefab.size()));
        for (const auto& [guid, prefab] : m_AssetToPrefab)
            NetworkLog("Network prefab %08x %08x %08x %08x: instance %d", guid.data[0], guid.data[1], guid.data[2], guid.data[3],
                prefab.GetInstanceID());
        return nullptr;
    }
    InstantiatePayload payload;
    payload.group = group;
    payload.guid = asset->second;
    payload.componentIndex = component ? uint8_t(go->GetComponentIndex(component)) : 255;
    payload.position = position;
    payload.rotation = rotation;
    // The prefab is walked only to count its views; its own view IDs are left alone.
    int count = 0;
    if (Transform* root = go->QueryComponent<Transform>())
        AssignViewIDs(*root, nullptr, count, false);
    for (int i = 0; i < count; ++i)
    {
        NetworkViewID id = AllocateViewID();
        // Without its IDs the object could not be addressed anywhere: nothing is made or sent.
        if (id.IsUnassigned())
            return nullptr;
        payload.viewIDs.push_back(id);
    }
    BitStream stream;
    WritePayload(stream, payload);
    PerformRPC(kRPCNetworkInstantiate, 6, stream, payload.viewIDs.empty() ? NetworkViewID() : payload.viewIDs.front(), uint32_t(group));
    // Back to the start, so that the local copy is unpacked from the first field just as a remote
    // peer would do it.
    stream.ResetReadPointer();
    return NetworkInstantiateImpl(stream, m_Peer.GetInternalID(), netkit::Peer::GetTime());
}

// The common end of local and remote instantiation. The order is fixed: unpack, find the prefab,
// clone it, number its views, wake it, then call the scripts. Returns the cloned game object or
// component, or null if nothing was made.
Object* NetworkManager::NetworkInstantiateImpl(BitStream& stream, const SystemAddress& sender, uint64_t timestamp)
{
    // Failures are told once a while for each sender: a peer may send failing instantiations without
    // end (our own cannot fail this way: they come from our prefab table).
    InstantiatePayload payload;
    if (!ReadPayload(stream, payload))
    {
        PeerError(sender, "Network.Instantiate received a damaged instantiation from %s", sender.ToString().c_str());
        return nullptr;
    }
    auto found = m_AssetToPrefab.find(payload.guid);
    if (found == m_AssetToPrefab.end())
    {
        PeerError(sender, "Network.Instantiate on the receiving client failed because the asset couldn't be found in the project");
        return nullptr;
    }
    GameObject* prefab = found->second.Deref();
    if (!prefab)
    {
        PeerError(sender, "Network.Instantiate sent component but found asset is not a prefab.");
        return nullptr;
    }
    Object* source = prefab;
    if (payload.componentIndex != 255)
    {
        // Indices run from 0, so a prefab with four components accepts 0 to 3.
        if (payload.componentIndex >= prefab->GetComponentCount())
        {
            PeerError(sender, "Network.Instantiate component index is out of bounds.");
            return nullptr;
        }
        source = prefab->GetComponentPtrAtIndex(payload.componentIndex);
        if (!source)
            return nullptr;
    }
    // A peer's place that is not finite would put the copy at NaN for good: that part is the
    // prefab's own, as a script's Network.Instantiate makes it.
    if (KeepFinitePlace(*source, payload.position, payload.rotation))
        PeerError(sender, "Network.Instantiate received a place that is not finite from %s; the prefab's own is used", sender.ToString().c_str());
    TempRemapTable remap;
    Object* clone = InstantiateObject(*source, payload.position, payload.rotation, remap);
    if (!clone)
        return nullptr;
    Transform* root = RootTransform(*clone);
    if (root)
    {
        // AssignViewIDs changes count, so it gets a copy of the size. A mismatch is reported, but
        // the clone is kept with whatever IDs were handed out.
        int count = int(payload.viewIDs.size());
        AssignViewIDs(*root, payload.viewIDs.data(), count, true);
        if (count != 0)
            PeerError(sender, "Network.Instantiate received non-matching number of view id's as contained in prefab");
    }
    // Comes after the IDs are set, so that the views already carry their network identity when the
    // clone wakes, and before the callback, so that scripts are awake when they receive it.
    AwakeAndActivateClonedObjects(remap);
    if (root)
        SendOnNetworkInstantiate(*root, sender, timestamp);
    return clone;
}

// Handles an instantiation sent by another peer. The stream is read up to three times, for the
// group, for the server's checks and for the cloning, and is rewound before each full read and
// before the relay. Any refusal returns before the object is made or relayed.
void NetworkManager::RPCNetworkInstantiate(netkit::RPCParameters* p)
{
    NetworkManager* m = Get();
    if (!m)
        return;
    // The byte length is the bit count rounded up: 13 bits need (13 + 7) / 8 = 2 bytes.
    BitStream stream(p->input, (p->numberOfBitsOfData + 7) / 8, p->numberOfBitsOfData);
    int32_t group = 0;
    stream.Read(group);
    const PlayerRecord* sender = nullptr;
    for (const PlayerRecord& record : m->m_Players)
        if (record.address == p->sender)
            sender = &record;
    // A sender without a player record is dropped here as well, so sender is not null from here
    // on.
    if (!sender || !GroupBit(sender->maskReceivingGroups, group))
    {
        m->NetworkInfo("Network.Instantiate was ignored since the group of the network view is disabled.");
        return;
    }
    // On the server a client may only number the objects it makes from its own batches.
    NetworkViewID first;
    if (m->m_PeerType == kServer)
    {
        stream.ResetReadPointer();
        InstantiatePayload payload;
        if (!ReadPayload(stream, payload))
        {
            m->PeerError(p->sender, "Network.Instantiate received a damaged instantiation from %s", p->sender.ToString().c_str());
            return;
        }
        for (size_t i = 0; i < payload.viewIDs.size(); ++i)
        {
            const NetworkViewID& id = payload.viewIDs[i];
            // Scene IDs belong to no client's batch, so they are refused before the owner is
            // compared.
            if (id.IsSceneID() || m->GetOwnerOfViewID(id) != sender->playerID)
            {
                m->PeerError(p->sender, "Network.Instantiate from player %d refused: view ID %s is not in its batches.", sender->playerID,
                    id.ToString().c_str());
                return;
            }
            // An ID in use (or given twice) would leave two views answering to it.
            if (m->FindNetworkView(id) || std::find(payload.viewIDs.begin(), payload.viewIDs.begin() + long(i), id) != payload.viewIDs.begin() + long(i))
            {
                m->PeerError(p->sender, "Network.Instantiate from player %d refused: view ID %s is in use already.", sender->playerID,
                    id.ToString().c_str());
                return;
            }
        }
        if (!payload.viewIDs.empty())
            first = payload.viewIDs.front();
        // Asked after the IDs have passed but before anything is cloned, so a refusal leaves no
        // object on the server that the other peers lack.
        if (!m->MayBufferFrom(p->sender, p->functionName, 6, p->numberOfBitsOfData))
            return;
    }
    stream.ResetReadPointer();
    m->NetworkInstantiateImpl(stream, p->sender, p->remoteTimestamp);
    stream.ResetReadPointer();
    // Buffered under its first view ID, as the server's own are, so that destroying it removes it.
    m->RelayRPC(p->functionName, 6, first, uint32_t(group), p->remoteTimestamp, p->sender, &stream);
}

// Destroys the object of a view here first and then tells the others: a client sends the request
// to the server, the server broadcasts it. Returns false, with nothing destroyed or sent, if the
// view is unknown or not the client's own.
bool NetworkManager::DestroyNetworkView(NetworkViewID id)
{
    if (m_DebugLevel > 0)
        LogMessage(Format("Destroying object with view ID '%s'", id.ToString().c_str()), 0, __FILE__, __LINE__, kLog);
    NetworkView* view = ViewIDToNetworkView(id);
    if (!view)
    {
        NetworkError("Couldn't destroy object because the associate network view was not found");
        return false;
    }
    // A client destroys only what it owns: the server would refuse the rest and every other peer keep it.
    if (m_PeerType == kClient && !id.IsSceneID() && GetOwnerOfViewID(id) != m_PlayerID)
    {
        NetworkError("A client can only destroy the objects it owns, %s belongs to player %d", id.ToString().c_str(), GetOwnerOfViewID(id));
        return false;
    }
    // Taken now because the view may be destroyed along with its game object, while the group is
    // still needed for sending.
    const int group = view->GetGroup();
    if (GameObject* go = view->GetGameObject())
    {
        const std::vector<NetworkViewID> gone = ViewIDsUnder(*go, m_AllNetworkViews);
        DestroyNow(*go);
        // Only the server drops the buffered instantiation, which would otherwise make the object
        // again for a late joiner.
        if (m_PeerType == kServer)
            RemoveBufferedInstantiation(gone);
    }
    m_BitStream.Reset();
    id.Write(m_BitStream);
    if (m_PeerType == kClient)
    {
        // The server is the player with ID 0; the request goes to it alone, and it decides whether
        // to pass it on.
        PlayerRecord* server = nullptr;
        for (PlayerRecord& record : m_Players)
            if (record.playerID == 0 && !server)
                server = &record;
        PerformRPCSpecificTarget(kRPCNetworkDestroy, server, m_BitStream, uint32_t(group));
    }
    else
        BroadcastRPC(kRPCNetworkDestroy, &m_BitStream, netkit::HIGH_PRIORITY, SystemAddress::Unassigned(), nullptr, uint32_t(group));
    return true;
}

// Handles a destroy sent by another peer. The server checks that the sender owns the view,
// destroys the object and relays the request; a client obeys only when the message comes from the
// server's address.
void NetworkManager::RPCNetworkDestroy(netkit::RPCParameters* p)
{
    NetworkManager* m = Get();
    if (!m)
        return;
    BitStream stream(p->input, (p->numberOfBitsOfData + 7) / 8, p->numberOfBitsOfData);
    NetworkViewID id;
    if (!id.Read(stream))
        return;
    m->NetworkLog("Network destroying view ID '%s'", id.ToString().c_str());
    NetworkView* view = m->FindNetworkView(id);
    if (!view)
    {
        m->PeerError(p->sender, "Couldn't perform remote Network.Destroy because the network view '%s' could not be located.", id.ToString().c_str());
        // Nothing to pass on: a relay of an unknown view would only spread a bogus request.
        return;
    }
    if (m->m_PeerType == kServer)
    {
        const int sender = m->GetPlayerID(p->sender);
        // What gets through is a known player naming a non-scene ID that it owns. The last test
        // refuses scene IDs from every sender.
        if (sender == -1 || (!id.IsSceneID() && m->GetOwnerOfViewID(id) != sender) || id.IsSceneID())
        {
            m->PeerError(p->sender, "Network.Destroy of view ID %s from player %d refused: the view is not its own.", id.ToString().c_str(), sender);
            return;
        }
    }
    else if (p->sender != m->m_ServerAddress)
        return;
    // Read before DestroyNow for the same reason as in DestroyNetworkView: the relay needs the
    // group after the view may be gone.
    const int group = view->GetGroup();
    if (GameObject* go = view->GetGameObject())
    {
        const std::vector<NetworkViewID> gone = ViewIDsUnder(*go, m->m_AllNetworkViews);
        DestroyNow(*go);
        if (m->m_PeerType == kServer)
            m->RemoveBufferedInstantiation(gone);
    }
    if (m->m_PeerType == kServer)
    {
        stream.ResetReadPointer();
        BitStream relay(p->input, (p->numberOfBitsOfData + 7) / 8, p->numberOfBitsOfData);
        // The relay is given the sender's address; that client already destroyed its own copy in
        // DestroyNetworkView before it sent the request.
        m->BroadcastRPC(p->functionName, &relay, netkit::HIGH_PRIORITY, p->sender, nullptr, uint32_t(group));
    }
}

// Takes the view IDs that went with a destroyed object and erases the instantiations buffered
// under one of them. If only a later ID of an instantiation is gone, the entry stays and an error
// is logged. With IDs 10 and 11 buffered under 10, losing 10 erases the entry, while losing only
// 11 keeps it.
void NetworkManager::RemoveBufferedInstantiation(const std::vector<NetworkViewID>& ids)
{
    if (m_PeerType != kServer || ids.empty())
        return;
    auto destroyed = [&ids](const NetworkViewID& id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
    for (auto it = m_RPCBuffer.begin(); it != m_RPCBuffer.end();)
    {
        if (it->name != kRPCNetworkInstantiate)
        {
            ++it;
            continue;
        }
        // The instantiation is buffered under its first view ID: the root of the object it made.
        if (!it->viewID.IsUnassigned() && destroyed(it->viewID))
        {
            NetworkInfo("The buffered instantiation of view ID %s was removed with its object.", it->viewID.ToString().c_str());
            // Erasing yields the next entry, so the loop continues without advancing; another
            // increment would skip one.
            it = EraseBufferedRPC(it);
            continue;
        }
        // A separate stream over the buffered bytes, so that unpacking them does not move the read
        // position of the stored one.
        BitStream stream(it->stream.GetData(), it->stream.GetNumberOfBytesUsed(), it->stream.GetNumberOfBitsUsed());
        InstantiatePayload payload;
        if (ReadPayload(stream, payload))
            for (const NetworkViewID& id : payload.viewIDs)
                if (destroyed(id))
                {
                    NetworkError("Network.Destroy of view ID %s left the buffered instantiation of view ID %s: late joiners still make "
                                 "that object without the destroyed part.",
                        id.ToString().c_str(), it->viewID.ToString().c_str());
                    // One error for each buffered entry is enough, however many of its views are
                    // gone.
                    break;
                }
        ++it;
    }
}

// Destroys the objects whose views carry non-scene IDs owned by the player, going through both
// view lists. A client may do this only for itself; the server may do it for any player.
void NetworkManager::DestroyPlayerObjects(int playerID)
{
    if (m_PeerType == kClient && playerID != m_PlayerID)
    {
        NetworkError("A client can only destroy his own player objects, %d is a remote player", playerID);
        return;
    }
    NetworkInfo("Destroying objects belonging to player %d", playerID);
    int destroyed = 0;
    for (std::vector<NetworkView*>* list : {&m_SyncViews, &m_NonSyncViews})
    {
        // Destroying leaves the lists: work from a copy, each view checked to be still there.
        const std::vector<NetworkView*> views = *list;
        for (NetworkView* view : views)
        {
            // Destroying one object removes all the views on and below it, so a later pointer in
            // the copy may be dead. It is only compared with the live list here, not dereferenced,
            // until it is known to be present.
            if (std::find(list->begin(), list->end(), view) == list->end())
                continue;
            NetworkViewID id = view->GetViewID();
            // Counts successful destroys, not views: an object with two owned views adds one,
            // because the second view is gone by the time its turn comes.
            if (!id.IsSceneID() && GetOwnerOfViewID(id) == playerID && DestroyNetworkView(id))
                ++destroyed;
        }
    }
    if (destroyed == 0)
        LogMessage(Format("No objects for the given player ID were deleted %d", playerID), 0, __FILE__, __LINE__, kLog);
}
