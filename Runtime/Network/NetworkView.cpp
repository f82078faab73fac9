/*
 * Keeps one observed component in step between peers by packing its values into state messages and
 * applying the ones that arrive. Loading registers the view with the manager, enabling settles its
 * scene ID and puts it in an update list, and SetViewID works out the owner. On the way out
 * SendState sorts players by slot into those due an update and those due a first full record,
 * PackState builds the message and SendToPlayers delivers it. On the way in ReceiveState filters,
 * unpacks and only then commits. Both directions meet in PackObserved, so writer and reader share
 * one field order. The last sent and last received records are the bases for deltas and must
 * change only along with a message that went out or was accepted.
 */
#include "Runtime/Network/NetworkView.h"

#include "Platform/NetKit/BitStream.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/StatePacker.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/LogAssert.h"

#include <arpa/inet.h>
#include <cmath>

using netkit::BitStream;
using netkit::SystemAddress;

NetworkView::NetworkView(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}

NetworkView::~NetworkView()
{
    // The manager holds plain pointers to views, so a view must take itself out of both
    // registrations before its memory goes. At shutdown the manager may already be gone, and then
    // there is nothing to leave.
    if (NetworkManager* m = NetworkManager::Get())
    {
        if (m_ListMembership != 0)
            m->RemoveUpdateView(this);
        if (m_InAllViews)
            m->RemoveNetworkView(this);
    }
}

// Only the mode, the observed component and the view ID are stored with the object. Group, owner,
// scope and the delta records exist at run time only and start from their defaults after a load.
template<class TransferFunction>
void NetworkView::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_StateSynchronization, "m_StateSynchronization");
    transfer.Transfer(m_Observed, "m_Observed");
    transfer.Transfer(m_ViewID, "m_ViewID", TransferMetaFlags(16));
}

IMPLEMENT_CLASS(NetworkView)
IMPLEMENT_OBJECT_SERIALIZE(NetworkView)

void NetworkView::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    NetworkManager* m = NetworkManager::Get();
    if (!m)
        return;
    // The flag keeps a second load of the same object from registering it twice, and tells the
    // destructor whether there is a registration to undo.
    if (!m_InAllViews)
    {
        m->AddNetworkView(this);
        m_InAllViews = true;
    }
    // The serialized ID holds only number and kind, so a scene view gets its level prefix from the
    // manager here.
    if ((mode & 1) != 0 && m_ViewID.IsSceneID())
        m_ViewID.m_LevelPrefix = static_cast<uint32_t>(m->GetLevelPrefix());
}

void NetworkView::Reset()
{
    Super::Reset();
    // Falls back to the object's own Transform only when the reference resolves to nothing; a
    // component already chosen is kept.
    if (m_Observed.Deref() == nullptr)
        if (GameObject* go = GetGameObject())
            m_Observed = go->QueryComponent<Transform>();
}

// Does nothing when the view is already in a list, so repeated enabling cannot add it twice. The
// ID is settled before the view joins a list, because the send pass walks the synchronized list
// and writes that ID into messages.
void NetworkView::EnterUpdateList()
{
    NetworkManager* m = NetworkManager::Get();
    if (!m || m_ListMembership != 0)
        return;
    // Scene views are set up here: numbered when they have no ID, unique among the enabled views.
    // Run-time views take their allocated IDs later.
    if (m_ViewID.IsUnassigned())
        SetViewID(m->GetUnusedSceneViewID());
    else if (m_ViewID.IsSceneID())
        SetViewID(m->ValidateSceneViewID(this, m_ViewID));
    // The list is picked from the mode at this moment. SetStateSynchronization merely stores a new
    // mode, so moving between lists takes a LeaveUpdateList followed by another EnterUpdateList.
    m_ListMembership = m_StateSynchronization != kNetworkSyncOff ? 1 : 2;
    m->AddUpdateView(this, m_ListMembership == 1);
}

void NetworkView::LeaveUpdateList()
{
    if (m_ListMembership == 0)
        return;
    if (NetworkManager* m = NetworkManager::Get())
        m->RemoveUpdateView(this);
    // Cleared even without a manager, so that a later enable can register the view again.
    m_ListMembership = 0;
}

// Changing the ID also decides the owner, which the send pass and the receive checks compare
// against. An ID allocated here belongs to this peer; otherwise the server looks up the player the
// ID belongs to, and a client records no owner. Without a manager only the ID is stored and the
// owner stays as it was.
void NetworkView::SetViewID(NetworkViewID id)
{
    NetworkManager* m = NetworkManager::Get();
    if (!m)
    {
        m_ViewID = id;
        return;
    }
    m->NetworkLog("Assigning a view ID: old view ID '%s', new view ID '%s'\n", m_ViewID.ToString().c_str(), id.ToString().c_str());
    if (m->WasViewIdAllocatedByMe(id))
        m_OwnerAddress = m->GetPeer().GetExternalID();
    else if (m->IsServer())
        m_OwnerAddress = m->GetPlayerAddress(m->GetOwnerOfViewID(id));
    else
        m_OwnerAddress = SystemAddress{0, 0, 0xFFFF};
    // Slots the view has no entry for start in scope, while existing choices are kept: with 3 used
    // slots and 1 entry, entries 1 and 2 are added as true and entry 0 is untouched.
    size_t slots = m->GetUsedPlayerSlotCount();
    if (m_Scope.size() < slots)
        m_Scope.resize(slots, true);
    m_ViewID = id;
}

void NetworkView::SetGroup(int group)
{
    // An out-of-range group is reported and the previous one stays in force, so m_Group is within
    // 0 to 31 at all times.
    if (group < 0 || group > 31)
    {
        if (NetworkManager* m = NetworkManager::Get())
            m->NetworkError("Groups must be between 0 and 31.");
        return;
    }
    m_Group = group;
}

void NetworkView::SetObserved(Component* component) { m_Observed = component; }

Component* NetworkView::GetObserved() const { return m_Observed.Deref(); }

// With the sent bits gone, each player met later gets a full record first. Setting the time back
// to -1 lets states of a new connection through even if its clock reads lower than the old one.
// Scope choices are not touched.
void NetworkView::ForgetPlayers()
{
    m_InitialStateSent.clear();
    m_OwnerAddress = SystemAddress{0, 0, 0xFFFF};
    m_LastStateTime = -1.0;
}

// Translates a player ID into the slot that indexes the scope bits. A player who is unknown or has
// a negative slot changes nothing and yields false.
bool NetworkView::SetScope(int playerID, bool relevant)
{
    NetworkManager* m = NetworkManager::Get();
    PlayerRecord* player = m ? m->GetPlayerRecord(playerID) : nullptr;
    if (player && player->playerSlot >= 0)
    {
        SetScopeSlot(player->playerSlot, relevant);
        return true;
    }
    if (m)
        m->NetworkError("Player index %d not found when setting scope in network view %s", playerID, m_ViewID.ToString().c_str());
    return false;
}

void NetworkView::SetScopeSlot(int slot, bool relevant)
{
    if (slot < 0)
        return;
    NetworkManager* m = NetworkManager::Get();
    const char* state = relevant ? "in" : "out of";
    if (size_t(slot) < m_Scope.size())
    {
        m_Scope[size_t(slot)] = relevant;
        if (m)
            m->NetworkInfo("Scope index %d is now %s scope for %s", slot, state, m_ViewID.ToString().c_str());
        return;
    }
    // Growing fills the slots in between as out of scope: from 2 entries, setting slot 4 adds
    // slots 2 and 3 as false and then gives slot 4 the requested value.
    m_Scope.resize(size_t(slot) + 1, false);
    m_Scope[size_t(slot)] = relevant;
    if (m)
        m->NetworkInfo("New scope index %d is now %s scope for %s", slot, state, m_ViewID.ToString().c_str());
}

// Not const, because asking about a slot beyond the vector records it as in scope. A negative slot
// is never in scope.
bool NetworkView::IsInScope(int slot)
{
    if (slot < 0)
        return false;
    if (size_t(slot) >= m_Scope.size())
        SetScopeSlot(slot, true);
    return m_Scope[size_t(slot)];
}

void NetworkView::SetInitialStateSent(int slot, bool sent)
{
    if (slot < 0)
        return;
    if (size_t(slot) < m_InitialStateSent.size())
    {
        m_InitialStateSent[size_t(slot)] = sent;
        if (NetworkManager* m = NetworkManager::Get())
            m->NetworkInfo("Initial state being sent to index %d", slot);
        return;
    }
    // A slot without an entry already reads as not sent, so there is no need to grow the vector
    // for false.
    if (!sent)
        return;
    m_InitialStateSent.resize(size_t(slot) + 1, false);
    m_InitialStateSent[size_t(slot)] = true;
}

bool NetworkView::GetInitialStateSent(int slot) const
{
    return slot >= 0 && size_t(slot) < m_InitialStateSent.size() && m_InitialStateSent[size_t(slot)];
}

// Needed when a slot is reused: a leftover sent bit would give the new player updates without a
// full record, which a delta receiver refuses, and a leftover scope bit could hide the view from
// them.
void NetworkView::ClearStateForSlot(int slot)
{
    if (slot < 0)
        return;
    if (size_t(slot) < m_InitialStateSent.size())
        m_InitialStateSent[size_t(slot)] = false;
    if (size_t(slot) < m_Scope.size())
        m_Scope[size_t(slot)] = true;
    else
        SetScopeSlot(slot, true);
}

// The addresses and relayed vectors run in parallel and must have the same length. The manager is
// used without a null check, so callers check it first, as SendState does. A failed send is logged
// and the loop goes on to the next player.
void NetworkView::SendToPlayers(const std::vector<int>&, const std::vector<SystemAddress>& addresses, const std::vector<bool>& relayed,
    const BitStream& stream, netkit::PacketReliability reliability, bool initial)
{
    NetworkManager* m = NetworkManager::Get();
    netkit::Peer& peer = m->GetPeer();
    for (size_t i = 0; i < addresses.size(); ++i)
    {
        if (relayed[i])
        {
            // Through the proxy: 134, the player's address inverted, its port, then the message.
            BitStream wrapped;
            wrapped.Write(uint8_t(ID_PROXY_SERVER_MESSAGE));
            // The address is brought to host byte order before its bits are flipped, so 0x01020304
            // is written as 0xFEFDFCFB.
            wrapped.Write(uint32_t(~ntohl(addresses[i].binaryAddress)));
            wrapped.Write(uint16_t(addresses[i].port));
            wrapped.WriteBytes(stream.GetData(), stream.GetNumberOfBytesUsed());
            m->NetworkLog(initial ? "Sending initial state relay message through proxy, destination is %s"
                                  : "Sending state update relay message through proxy, destination is %s",
                addresses[i].ToString().c_str());
            if (!peer.Send(wrapped, netkit::HIGH_PRIORITY, reliability, 0, m->GetProxyAddress(), false))
                m->NetworkError(initial ? "Failed to send relayed initial update" : "Failed to send relayed state update");
            continue;
        }
        if (!peer.Send(stream, netkit::HIGH_PRIORITY, reliability, 0, addresses[i], false))
            m->NetworkError(initial ? "Failed to send initial update" : "Failed to send state update");
    }
}

// One call can produce two messages: an update for players who have had their full record, and a
// full record for the others. Each is packed once and shared by its recipients, which is why a
// single last-sent record serves all players.
void NetworkView::SendState(const SystemAddress& target, bool exclude)
{
    NetworkManager* m = NetworkManager::Get();
    if (!m)
        return;
    std::vector<int> updateSlots, initialSlots;
    std::vector<SystemAddress> updateTo, initialTo;
    std::vector<bool> updateRelayed, initialRelayed;
    const std::vector<PlayerRecord> players = m->GetPlayers();
    for (const PlayerRecord& p : players)
    {
        bool matches = exclude ? p.address != target : p.address == target;
        // On a client the target and the group check are bypassed and every record in the player
        // list qualifies; scope still applies.
        bool qualifies = (matches && m->MaySendGroup(p.address, m_Group)) || m->IsClient();
        if (!qualifies || !IsInScope(p.playerSlot))
            continue;
        if (GetInitialStateSent(p.playerSlot))
        {
            updateSlots.push_back(p.playerSlot);
            updateTo.push_back(p.address);
            updateRelayed.push_back(p.relayed);
        }
        else
        {
            initialSlots.push_back(p.playerSlot);
            initialTo.push_back(p.address);
            initialRelayed.push_back(p.relayed);
            // Marked while sorting, so this player gets the full record in this pass and updates
            // from the next one on.
            SetInitialStateSent(p.playerSlot, true);
        }
    }
    const char* broadcast = exclude ? "on" : "off";
    // Updates go before initial states because the delta is taken against m_LastSentState, the
    // record the earlier recipients hold. The initial branch replaces that record.
    if (!updateTo.empty())
    {
        const bool delta = m_StateSynchronization == kReliableDeltaCompressed;
        std::vector<uint8_t> newState;
        BitStream stream;
        bool written = PackState(stream, delta ? &newState : nullptr, delta ? m_LastSentState.data() : nullptr,
            delta ? m_LastSentState.size() : 0, ID_STATE_UPDATE);
        if (written)
        {
            // A delta makes sense only on top of the one before it, so it must arrive, and in
            // order. Unreliable states do not build on each other, so a lost one is made up for by
            // the next.
            SendToPlayers(updateSlots, updateTo, updateRelayed, stream,
                delta ? netkit::RELIABLE_ORDERED : netkit::UNRELIABLE_SEQUENCED, false);
            m->NetworkLog("Sending generic state update, broadcast %s, view ID '%s'\n", broadcast, m_ViewID.ToString().c_str());
            // The base moves on only when something was sent; otherwise it would drift from what
            // receivers hold. Outside delta mode newState is empty, so the record ends up empty
            // too.
            m_LastSentState.swap(newState);
        }
    }
    if (!initialTo.empty())
    {
        const bool delta = m_StateSynchronization == kReliableDeltaCompressed;
        std::vector<uint8_t> newState;
        BitStream stream;
        // No previous record is passed, so the values are written in full and the receiver needs
        // no base to read them.
        PackState(stream, delta ? &newState : nullptr, nullptr, 0, ID_STATE_INITIAL);
        SendToPlayers(initialSlots, initialTo, initialRelayed, stream, netkit::RELIABLE_ORDERED, true);
        m->NetworkLog("Sending generic initial state update, broadcast %s, view ID '%s'\n", broadcast, m_ViewID.ToString().c_str());
        m_LastSentState.swap(newState);
    }
}

// The order written here is the one MsgStateUpdate reads: timestamp marker, time in milliseconds,
// message type, view ID, then the values. A time of 12500 is read back as 12.5 seconds. The header
// is already in the stream when false is returned.
bool NetworkView::PackState(BitStream& stream, std::vector<uint8_t>* newState, const uint8_t* previous, size_t previousSize,
    int messageType)
{
    NetworkManager* m = NetworkManager::Get();
    // A client behind a proxy puts the relay marker and the server's address ahead of the whole
    // message, so these must be the first writes.
    if (m && m->IsClient() && m->GetUseProxy())
    {
        stream.Write(uint8_t(ID_PROXY_CLIENT_MESSAGE));
        WriteEngineAddress(stream, m->GetServerAddress());
    }
    stream.Write(uint8_t(netkit::ID_TIMESTAMP));
    stream.Write(uint64_t(netkit::Peer::GetTime()));
    stream.Write(uint8_t(messageType));
    m_ViewID.Write(stream);
    StatePacker packer(stream, newState, previous, previousSize, false);
    NetworkMessageInfo info;
    info.viewID = m_ViewID;
    if (!PackObserved(packer, info, false))
        return false;
    return packer.HasChanged();
}

// Runs in stages: check that a base exists, drop late states, unpack, then commit the time and the
// delta record. Each early return before the commit leaves both of those as they were, apart from
// the reset made by an initial state.
void NetworkView::ReceiveState(BitStream& stream, const NetworkMessageInfo& info, int messageType)
{
    NetworkManager* m = NetworkManager::Get();
    const bool delta = m_StateSynchronization == kReliableDeltaCompressed;
    if (messageType == ID_STATE_INITIAL)
    {
        m_InitialStateReceived = true;
        // An initial state is packed against no base, so it must be read against none as well.
        m_LastReceivedState.clear();
    }
    else if (delta && !m_InitialStateReceived)
    {
        if (m)
            m->PeerError(m->GetPlayerAddress(info.sender), "Received state update for view ID %s but no initial state has ever been sent. Ignoring message.\n",
                m_ViewID.ToString().c_str());
        return;
    }
    // With 12.50 as the last time taken, a state from 12.45 is dropped and one from 12.50 is
    // accepted. An unknown time of -1 skips the test. Deltas are exempt, since skipping one would
    // leave the following ones without their base.
    if (!delta && info.timestamp >= 0 && info.timestamp < m_LastStateTime)
    {
        if (m)
            m->NetworkLog("Dropped a state of view ID %s sent before the last one taken", m_ViewID.ToString().c_str());
        return;
    }
    std::vector<uint8_t> newState;
    StatePacker packer(stream, delta ? &newState : nullptr, delta ? m_LastReceivedState.data() : nullptr,
        delta ? m_LastReceivedState.size() : 0, true);
    // A nonzero instance ID that resolves to nothing means the component was set and later
    // destroyed. A reference that was never set passes on to PackObserved, which returns false
    // without a message.
    if (m_Observed.GetInstanceID() != 0 && m_Observed.Deref() == nullptr)
    {
        // The owner goes on sending (its send rate a second) for as long as the view stands: said
        // once a while for the sender, not at each state.
        if (m)
            m->PeerNotice(m->GetPlayerAddress(info.sender),
                "Receiving state for an object whose network view exists but the observed object no longer exists");
        else
            LogMessage("Receiving state for an object whose network view exists but the observed object no longer exists", GetInstanceID(),
                __FILE__, __LINE__, kLog);
        return;
    }
    if (!PackObserved(packer, info, true))
        return;
    // Cut short or not finite: nothing the engine keeps was changed, and the delta record stays the
    // last whole one.
    if (!packer.IsOk())
    {
        if (m)
            m->PeerError(m->GetPlayerAddress(info.sender), "State update for view ID %s refused: it is cut short or holds values that are not finite",
                m_ViewID.ToString().c_str());
        return;
    }
    // Reached only after a whole and valid read, so a refused message with a far-off time cannot
    // block the states that follow it.
    if (info.timestamp >= 0)
        m_LastStateTime = info.timestamp;
    if (m)
        m->NetworkLog("Received state update for view ID %s\n", m_ViewID.ToString().c_str());
    if (delta)
        m_LastReceivedState.swap(newState);
}

// Lets outside callers run the observed component through a packer of their own, without the
// header, ordering and delta bookkeeping of ReceiveState.
void NetworkView::Unpack(StatePacker& packer, const NetworkMessageInfo& info) { PackObserved(packer, info, packer.IsReading()); }

namespace
{
bool Finite(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const Quaternionf& q) { return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w); }

// The same Serialize calls serve both directions, so their order is the message layout and must
// match on all peers. Working on local copies keeps the body unchanged until all four values have
// been read and checked.
void PackRigidbody(Rigidbody& body, StatePacker& packer)
{
    Vector3f position = body.GetPosition();
    Quaternionf rotation = body.GetRotation();
    Vector3f velocity = body.GetVelocity();
    Vector3f angular = body.GetAngularVelocity();
    packer.Serialize(position, 0.00001f);
    packer.Serialize(rotation, 0.0001f);
    packer.Serialize(velocity, 0.00001f);
    packer.Serialize(angular, 0.00001f);
    // Refusing marks the packer as failed, which stops the block below and also makes ReceiveState
    // discard the message's delta record.
    if (packer.IsReading() && !(Finite(position) && Finite(rotation) && Finite(velocity) && Finite(angular)))
        packer.Refuse();
    if (packer.IsReading() && packer.IsOk())
    {
        body.SetPosition(position);
        body.SetRotation(rotation);
        // A kinematic body has no velocity of its own to take.
        if (!body.GetIsKinematic())
        {
            body.SetVelocity(velocity);
            body.SetAngularVelocity(angular);
        }
    }
}

// Position and rotation are relative to the parent, so the object lands in the same place only
// where its parent chain matches the sender's. All three values are set in one call after the
// checks.
void PackTransform(Transform& transform, StatePacker& packer)
{
    Vector3f position = transform.GetLocalPosition();
    Quaternionf rotation = transform.GetLocalRotation();
    Vector3f scale = transform.GetLocalScale();
    packer.Serialize(position, 0.00001f);
    packer.Serialize(rotation, 0.0001f);
    packer.Serialize(scale, 0.00001f);
    if (packer.IsReading() && !(Finite(position) && Finite(rotation) && Finite(scale)))
        packer.Refuse();
    if (packer.IsReading() && packer.IsOk())
        transform.SetLocalTRS(position, rotation, scale);
}

// Neither a count nor names are written: states are matched purely by index, so both peers need
// the same animation states in the same order. A missing state writes and reads nothing.
void PackAnimation(Animation& animation, StatePacker& packer)
{
    struct Values
    {
        AnimationState* state;
        bool enabled;
        float weight;
        float time;
    };
    // Holds the values read until the loop is done, so a bad entry late in the message cannot
    // leave the earlier states already changed.
    std::vector<Values> values;
    const int count = animation.GetStateCount();
    for (int i = 0; i < count; ++i)
    {
        AnimationState* state = animation.GetStateAtIndex(i);
        if (!state)
            continue;
        Values v{state, state->GetEnabled(), state->GetWeight(), state->GetTime()};
        packer.Serialize(v.enabled);
        packer.Serialize(v.weight, 0.01f);
        packer.Serialize(v.time, 0.01f);
        if (packer.IsReading() && !(std::isfinite(v.weight) && std::isfinite(v.time)))
            packer.Refuse();
        values.push_back(v);
    }
    // A reader takes the states only when all of them arrived whole.
    if (!packer.IsReading() || !packer.IsOk())
        return;
    for (const Values& v : values)
    {
        v.state->SetEnabled(v.enabled);
        v.state->SetWeight(v.weight);
        v.state->SetTime(v.time);
    }
}
} // namespace

// Picks the packing routine from the observed component's actual type. True means only that the
// type was handled; whether the values arrived whole is told by the packer, which ReceiveState
// asks afterwards. False covers both nothing observed, which is silent, and an unsupported type,
// which is logged.
bool NetworkView::PackObserved(StatePacker& packer, const NetworkMessageInfo& info, bool reading)
{
    NetworkManager* m = NetworkManager::Get();
    Component* observed = m_Observed.Deref();
    if (!observed)
        return false;
    if (Rigidbody* body = dynamic_cast<Rigidbody*>(observed))
        PackRigidbody(*body, packer);
    else if (Transform* transform = dynamic_cast<Transform*>(observed))
        PackTransform(*transform, packer);
    else if (Animation* animation = dynamic_cast<Animation*>(observed))
        PackAnimation(*animation, packer);
    else if (MonoBehaviour* script = dynamic_cast<MonoBehaviour*>(observed))
        SerializeScriptState(*script, packer, info, *this);
    else
    {
        if (m)
        {
            if (reading)
                m->NetworkError("Network View synchronization error. Received packet but the observed class is not supported as a synchronization type");
            else
                m->NetworkError("Network View synchronization of  %s is not supported. Pack the state manually from a script.",
                    observed->GetClassName().c_str());
        }
        return false;
    }
    return true;
}
