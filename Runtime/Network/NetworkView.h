#pragma once
// The network identity of a game object (class 148): a view ID, an owner, a group and one observed
// component whose state is kept in step between the peers. It is also where RPCs to the game
// object's scripts arrive. The manager keeps every loaded view, and the enabled ones in a
// synchronized or a non-synchronized list by their mode at enable time. Main thread only.
//
// Per player slot a view keeps whether the player is in scope (receives state) and whether it has
// had its initial state (128, the full record); after that it gets updates (127, deltas under
// ReliableDeltaCompressed).

#include "Platform/NetKit/Peer.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Network/NetworkViewID.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>
#include <string>
#include <vector>

class StatePacker;
class MonoBehaviour;
namespace netkit
{
class BitStream;
}

enum NetworkStateSynchronization
{
    kNetworkSyncOff = 0,
    kReliableDeltaCompressed = 1,
    kUnreliable = 2,
};

// The receiver's side of a message: seconds (-1 when unknown), the sender's player ID (-1 when not a
// player) and the view. Mirrors the managed NetworkMessageInfo (double, int, three ints).
struct NetworkMessageInfo
{
    double timestamp = -1.0;
    int32_t sender = -1;
    NetworkViewID viewID;
};
static_assert(sizeof(NetworkMessageInfo) == 24, "the managed NetworkMessageInfo layout");

// In scene files a view ID is its number and kind; the level prefix comes from the loading.
template<>
struct SerializeTraits<NetworkViewID>
{
    static const char* GetTypeString() { return "NetworkViewID"; }
    template<class TransferFunction>
    static void Transfer(NetworkViewID& data, TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(data.m_ID, "m_ID", "UInt32");
        transfer.TransferWithTypeString(data.m_Type, "m_Type", "UInt32");
    }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumSerializedSize = 8;
};

class NetworkView : public Behaviour
{
    REGISTER_DERIVED_CLASS(NetworkView, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    NetworkView(MemLabelIdentifier label, ObjectCreationMode mode);
    ~NetworkView() override;

    void CompleteLoad(int mode) override;
    void Reset() override;
    void EnterUpdateList() override;
    void LeaveUpdateList() override;

    void SetViewID(NetworkViewID id);
    NetworkViewID GetViewID() const { return m_ViewID; }
    void SetGroup(int group);
    int GetGroup() const { return m_Group; }
    void SetObserved(Component* component);
    Component* GetObserved() const;
    void SetStateSynchronization(int mode) { m_StateSynchronization = mode; }
    int GetStateSynchronization() const { return m_StateSynchronization; }
    const netkit::SystemAddress& GetOwnerAddress() const { return m_OwnerAddress; }
    // Drops every player's state and the owner (the connection ended).
    void ForgetPlayers();

    // Scope and initial-state bits by player slot.
    bool SetScope(int playerID, bool relevant);
    void SetScopeSlot(int slot, bool relevant);
    bool IsInScope(int slot);
    void SetInitialStateSent(int slot, bool sent);
    bool GetInitialStateSent(int slot) const;
    // A slot handed to a new player: no initial state yet, in scope.
    void ClearStateForSlot(int slot);
    size_t GetScopeSize() const { return m_Scope.size(); }

    // Sends the observed state to the players matching target (exclude: to everyone but target).
    void SendState(const netkit::SystemAddress& target, bool exclude);
    void SendStateToAllButOwner() { SendState(m_OwnerAddress, true); }
    // Writes a state message of type 127 or 128; whether any value went into the stream.
    bool PackState(netkit::BitStream& stream, std::vector<uint8_t>* newState, const uint8_t* previous, size_t previousSize,
        int messageType);
    void ReceiveState(netkit::BitStream& stream, const NetworkMessageInfo& info, int messageType);
    bool HasReceivedInitialState() const { return m_InitialStateReceived; }

    // RPCs from scripts: arguments is the managed object array. Nothing is sent when a check fails.
    void RPC(const std::string& name, int mode, ScriptingArrayPtr arguments);
    void RPCToPlayer(const std::string& name, int playerID, ScriptingArrayPtr arguments);

    // The observed component through a packer (both directions; the packer decides).
    void Unpack(StatePacker& packer, const NetworkMessageInfo& info);

    // The log's context for this view.
    int GetLogContext() const { return GetInstanceID(); }

private:
    bool PackObserved(StatePacker& packer, const NetworkMessageInfo& info, bool reading);
    void SendToPlayers(const std::vector<int>& slots, const std::vector<netkit::SystemAddress>& addresses,
        const std::vector<bool>& relayed, const netkit::BitStream& stream, netkit::PacketReliability reliability,
        bool initial);

    NetworkViewID m_ViewID;
    PPtr<Component> m_Observed;
    netkit::SystemAddress m_OwnerAddress{0, 0, 0xFFFF};
    int m_Group = 0;
    int m_StateSynchronization = kReliableDeltaCompressed;
    std::vector<uint8_t> m_LastSentState;
    std::vector<uint8_t> m_LastReceivedState;
    std::vector<bool> m_InitialStateSent;
    std::vector<bool> m_Scope;
    // Which manager list holds the view: 0 none, 1 synchronized, 2 not synchronized.
    int m_ListMembership = 0;
    bool m_InAllViews = false;
    bool m_InitialStateReceived = false;
    // The send time of the last state taken (seconds, -1: none): an unreliable state sent before it
    // arrived late and is older than what the view shows.
    double m_LastStateTime = -1.0;
};

// The owner address of a view nobody is known to own.
inline bool IsNoOwner(const netkit::SystemAddress& a) { return a.binaryAddress == 0 && a.port == 0; }

// Calls a received RPC on the scripts of the view's game object: the first script whose method of that
// name takes the arguments runs it. arguments is read from its current position.
void InvokeRPC(GameObject& gameObject, const std::string& name, netkit::BitStream& arguments,
    const netkit::SystemAddress& sender, NetworkViewID viewID, double timestamp, NetworkView& view);
// Checks the managed arguments against the RPC's declaration on the game object's scripts and writes
// them; false (logged) when any check fails.
bool MarshalRPCArguments(GameObject& gameObject, const std::string& name, netkit::BitStream& stream,
    ScriptingArrayPtr arguments, NetworkView& view);
// A script's OnSerializeNetworkView with a managed BitStream over the packer (detached afterwards).
void SerializeScriptState(MonoBehaviour& script, StatePacker& packer, const NetworkMessageInfo& info, NetworkView& view);

// A script's OnNetworkInstantiate with the message's info.
void InvokeOnNetworkInstantiate(MonoBehaviour& script, ScriptingMethodPtr method, const NetworkMessageInfo& info);

// The native pointer a managed BitStream or Ping keeps in its m_Ptr field (null for a null object).
void* GetManagedPointerField(ScriptingObjectPtr object);
void SetManagedPointerField(ScriptingObjectPtr object, void* pointer);

// A host list as a new managed HostData array.
struct HostData;
ScriptingArrayPtr HostListToManaged(const std::vector<HostData>& hosts);

int RegisterClass_NetworkView();
