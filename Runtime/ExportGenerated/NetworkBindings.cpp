/*
 * Connects managed networking scripts to the native engine. The functions are grouped by managed
 * class and listed in tables that pair a full managed name with a native entry, and the getters at
 * the end hand those tables out. A typical call converts its arguments, fetches the NetworkManager
 * or the master server interface, forwards the request and converts the result back; without that
 * object, getters return a fixed fallback and setters do nothing. NetworkView, Ping and BitStream
 * calls start from the managed object instead. Ping and BitStream read a native pointer stored in
 * it, which a Ping holds from its constructor until DestroyPing, while a BitStream only borrows
 * its packer during serialization.
 */
#include "Runtime/ExportGenerated/NetworkBindings.h"

#include "Runtime/BaseClasses/CloneObject.h"
#include "Runtime/ExportGenerated/FiniteArguments.h"
#include "Platform/NetKit/NetworkUtility.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/StatePacker.h"


namespace
{
namespace NetworkBindings
{
// The managed NetworkViewID: three ints in declaration order.
struct ManagedViewID
{
    // The three fields are filled and read by position, both by the managed side and by the brace
    // initialisers below, so their order is part of the contract. Moving one would compile and
    // silently swap values.
    int levelPrefix;
    int id;
    int type;
};
// Three 4-byte ints without padding make 12 bytes. The check catches an added field or a changed
// width, but not two fields that trade places.
static_assert(sizeof(ManagedViewID) == 12, "NetworkViewID layout");

// Casts keep the bit pattern, so a managed -1 becomes 4294967295 here and turns back into -1 when
// the id is converted to int again. The order matches m_LevelPrefix, m_ID and m_Type, which the
// reverse conversions read.
NetworkViewID FromManaged(const ManagedViewID& v) { return NetworkViewID{uint32_t(v.levelPrefix), uint32_t(v.id), uint32_t(v.type)}; }

// Looked up again on each call instead of being cached, and it can be null. Callers test the
// result before using it, and a new binding has to do the same.
NetworkManager* Manager() { return NetworkManager::Get(); }

// The managed player is passed as a bare int, here and in the other bindings that take a player.
// Without a manager the script receives an empty string, not a null reference.
ScriptingStringPtr NetworkPlayer_CUSTOM_Internal_GetIPAddress(int index)
{
    NetworkManager* m = Manager();
    return CreateManagedStringFromStdString(m ? m->GetPlayerIPText(index) : std::string());
}

int NetworkPlayer_CUSTOM_Internal_GetPort(int index)
{
    NetworkManager* m = Manager();
    return m ? m->GetPlayerPortNumber(index) : 0;
}

ScriptingStringPtr NetworkPlayer_CUSTOM_Internal_GetExternalIP()
{
    NetworkManager* m = Manager();
    return CreateManagedStringFromStdString(m ? m->GetExternalIPText() : std::string());
}

int NetworkPlayer_CUSTOM_Internal_GetExternalPort()
{
    NetworkManager* m = Manager();
    return m ? m->GetExternalPort() : 0;
}

// Unlike the other address getters, this one still has an answer without a manager: it asks the
// netkit layer for the local address directly.
ScriptingStringPtr NetworkPlayer_CUSTOM_Internal_GetLocalIP()
{
    NetworkManager* m = Manager();
    return CreateManagedStringFromStdString(m ? m->GetLocalIPText() : netkit::GetLocalIP());
}

int NetworkPlayer_CUSTOM_Internal_GetLocalPort()
{
    NetworkManager* m = Manager();
    return m ? m->GetPort() : 0;
}

// The fallback is -1, not 0, so that a missing manager can't be read as player number 0.
// Internal_GetPlayer further down gives the same answer for the Network class.
int NetworkPlayer_CUSTOM_Internal_GetPlayerIndex()
{
    NetworkManager* m = Manager();
    return m ? m->GetPlayerID() : -1;
}

// The fallback is the text "0" instead of an empty string, so the result still parses as a decimal
// number, the form that Internal_ConnectToGuid accepts.
ScriptingStringPtr NetworkPlayer_CUSTOM_Internal_GetGUID(int index)
{
    NetworkManager* m = Manager();
    return CreateManagedStringFromStdString(m ? m->GetPlayerGUIDText(index) : std::string("0"));
}

ScriptingStringPtr NetworkPlayer_CUSTOM_Internal_GetLocalGUID()
{
    NetworkManager* m = Manager();
    return CreateManagedStringFromStdString(m ? m->GetLocalGUIDText() : std::string("0"));
}

// The unassigned id is the one with all three fields zero. It is returned by value, while the
// other id bindings pass ids through pointers.
ManagedViewID NetworkViewID_Get_Custom_PropUnassigned() { return ManagedViewID{0, 0, 0}; }

// The null test comes first in the && and so guards the call after it. Without a manager no id
// counts as allocated by this peer, and the answer is false.
ManagedBoolResult NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_IsMine(const ManagedViewID* value)
{
    NetworkManager* m = Manager();
    return ToManagedBool(m != nullptr && m->WasViewIdAllocatedByMe(FromManaged(*value)));
}

// The owner goes back through the pointer, which is written on both paths, so the script never
// sees an unset value. Without a manager it is -1.
void NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_GetOwner(const ManagedViewID* value, int* player)
{
    NetworkManager* m = Manager();
    *player = m ? m->GetOwnerOfViewID(FromManaged(*value)) : -1;
}

// Needs no manager: the text is built from the three fields alone, so it also works before
// networking starts.
ScriptingStringPtr NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_GetString(const ManagedViewID* value)
{
    return CreateManagedStringFromStdString(FromManaged(*value).ToString());
}

// Two ids are equal only if all three fields match. Ids {0, 5, 0} and {1, 5, 0} share the number 5
// but differ in level prefix, so they compare as different.
ManagedBoolResult NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_Compare(const ManagedViewID* lhs, const ManagedViewID* rhs)
{
    return ToManagedBool(lhs->levelPrefix == rhs->levelPrefix && lhs->id == rhs->id && lhs->type == rhs->type);
}

// The result is a status code and not a bool. A missing manager is reported as
// kCreateSocketOrThreadFailure, the same code the connect calls use, so scripts can handle it like
// any other failed start.
int Network_CUSTOM_InitializeServer(int connections, int listenPort, ManagedBoolArgument useNat)
{
    NetworkManager* m = Manager();
    return m ? m->InitializeServer(connections, listenPort, IsManagedTrue(useNat)) : kCreateSocketOrThreadFailure;
}

void Network_CUSTOM_Disconnect(int timeout)
{
    if (NetworkManager* m = Manager())
        m->Disconnect(timeout, true);
}

// Takes the same path as InitializeServer with NAT use fixed to false, because this older
// signature has no parameter for it.
int Network_CUSTOM_Internal_InitializeServerDeprecated(int connections, int listenPort)
{
    NetworkManager* m = Manager();
    return m ? m->InitializeServer(connections, listenPort, false) : kCreateSocketOrThreadFailure;
}

// The manager is checked before the strings are converted, so a call that can't succeed returns
// early. Otherwise the result is whatever status Connect reports.
int Network_CUSTOM_Internal_ConnectToSingleIP(ScriptingStringPtr ip, int remotePort, int listenPort, ScriptingStringPtr password)
{
    NetworkManager* m = Manager();
    if (!m)
        return kCreateSocketOrThreadFailure;
    return m->Connect(ManagedStringToString(ip), remotePort, listenPort, ManagedStringToString(password));
}

// Parses the GUID as an unsigned 64-bit decimal number by hand, so that signs, spaces, hex digits
// and overflow are all refused. Only a fully accepted text reaches ConnectToGUID; a refused one
// logs an error and returns kIncorrectParameters. The text "0" is well formed and does pass as
// value 0.
int Network_CUSTOM_Internal_ConnectToGuid(ScriptingStringPtr guid, ScriptingStringPtr password)
{
    NetworkManager* m = Manager();
    if (!m)
        return kCreateSocketOrThreadFailure;
    // A malformed text must not become GUID 0 (or a wrapped number).
    const std::string text = ManagedStringToString(guid);
    uint64_t value = 0;
    // The largest 64-bit value, 18446744073709551615, has 20 digits, so longer text is refused
    // outright, even if the extra characters are leading zeros. Empty text has to be ruled out
    // here because the loop below would not run for it and would leave the value at 0.
    bool ok = !text.empty() && text.size() <= 20;
    for (char c : text)
    {
        // The limit is tested before multiplying, since unsigned arithmetic would wrap without
        // notice. With value 1844674407370955161, a next digit of 5 gives the limit
        // 1844674407370955161 and is accepted as the maximum. A next digit of 6 gives the limit
        // 1844674407370955160, so the text is refused. The test of ok comes first, so text of a
        // bad length stops at its first character.
        if (!ok || c < '0' || c > '9' || value > (UINT64_MAX - uint64_t(c - '0')) / 10)
        {
            ok = false;
            break;
        }
        // The test above guarantees that this step can't overflow. For "407" the value goes 4, 40,
        // 407.
        value = value * 10 + uint64_t(c - '0');
    }
    if (!ok)
    {
        // The script's text is passed as an argument and not as the format, so a percent sign in
        // it is printed as it stands.
        m->NetworkError("Cannot connect: '%s' is not a valid GUID.", text.c_str());
        return kIncorrectParameters;
    }
    return m->ConnectToGUID(value, 0, ManagedStringToString(password));
}

// Copies the managed strings into a native list before connecting. Order and duplicates are kept,
// and an empty array is passed on as an empty list, leaving the outcome to ConnectToAddresses.
int Network_CUSTOM_Internal_ConnectToIPs(ScriptingArrayPtr ips, int remotePort, int listenPort, ScriptingStringPtr password)
{
    NetworkManager* m = Manager();
    if (!m)
        return kCreateSocketOrThreadFailure;
    std::vector<std::string> list;
    // The length is read once, before the loop. The cast relies on the managed signature declaring
    // an array of strings, because elements come back as plain object pointers.
    for (size_t i = 0, n = GetScriptingArrayLength(ips); i < n; ++i)
        list.push_back(ManagedStringToString(reinterpret_cast<ScriptingStringPtr>(GetScriptingArrayObject(ips, i))));
    return m->ConnectToAddresses(list, remotePort, listenPort, ManagedStringToString(password));
}

ManagedBoolResult Network_Get_Custom_PropUseNat() { NetworkManager* m = Manager(); return ToManagedBool(m && m->GetUseNat()); }
void Network_Set_Custom_PropUseNat(ManagedBoolArgument value)
{
    if (NetworkManager* m = Manager())
        m->SetUseNat(IsManagedTrue(value));
}
// An unassigned address is turned into an empty string here, so scripts don't get the printed form
// of a placeholder address. A missing manager takes the same route through a default-constructed
// address.
ScriptingStringPtr Network_Get_Custom_PropNatFacilitatorIP()
{
    NetworkManager* m = Manager();
    netkit::SystemAddress a = m ? m->GetFacilitatorAddress(true) : netkit::SystemAddress();
    return CreateManagedStringFromStdString(a.IsUnassigned() ? std::string() : a.ToString(false));
}
void Network_Set_Custom_PropNatFacilitatorIP(ScriptingStringPtr value)
{
    if (NetworkManager* m = Manager())
        m->SetFacilitatorHost(ManagedStringToString(value));
}
// Prefers the port of the facilitator address, which is fetched the same way as in the IP getter,
// so both describe one endpoint. While that address is unassigned, the separately stored port is
// returned, so a port set earlier can be read back before an address exists.
int Network_Get_Custom_PropNatFacilitatorPort()
{
    NetworkManager* m = Manager();
    if (!m)
        return 0;
    netkit::SystemAddress a = m->GetFacilitatorAddress(true);
    return a.IsUnassigned() ? m->GetFacilitatorPort() : a.port;
}
void Network_Set_Custom_PropNatFacilitatorPort(int value)
{
    if (NetworkManager* m = Manager())
        m->SetFacilitatorPort(value);
}

int Network_CUSTOM_Internal_GetPlayer()
{
    NetworkManager* m = Manager();
    return m ? m->GetPlayerID() : -1;
}

// The client and server tests below are both built on this value. A missing manager reads as
// kDisconnected, so neither of them is true then.
int Network_Get_Custom_PropPeerType()
{
    NetworkManager* m = Manager();
    return m ? m->GetPeerType() : kDisconnected;
}
ManagedBoolResult Network_Get_Custom_PropIsClient() { return ToManagedBool(Network_Get_Custom_PropPeerType() == kClient); }
ManagedBoolResult Network_Get_Custom_PropIsServer() { return ToManagedBool(Network_Get_Custom_PropPeerType() == kServer); }

// The time goes back through a pointer to double. It is set to 0.0 without a manager, so the
// caller's variable is written in both cases.
void Network_CUSTOM_Internal_GetTime(double* t)
{
    NetworkManager* m = Manager();
    *t = m ? m->GetTime() : 0.0;
}

// ---- Ping ----

netkit::PingTime* GetPing(ScriptingObjectPtr self)
{
    if (!self)
        RaiseManagedException("System", "NullReferenceException", "Ping");
    return static_cast<netkit::PingTime*>(GetManagedPointerField(self));
}

// Only replaces the stored pointer; it releases nothing. Whoever overwrites a live ping must
// already hold the old pointer in order to release it, as DestroyPing does.
void SetPing(ScriptingObjectPtr self, netkit::PingTime* ping) { SetManagedPointerField(self, ping); }

// Creates the native ping and stores it in the managed object, which keeps its hold on it until
// DestroyPing calls Release.
void Ping_CUSTOM_ctor(ScriptingObjectPtr self, ScriptingStringPtr address)
{
    netkit::PingTime* ping = new netkit::PingTime(ManagedStringToString(address));
    // Stored before the ping is queued or finished, so the managed object can already reach it for
    // cleanup when the next step runs.
    SetPing(self, ping);
    // Without a manager there is no queue to take the ping, so it is finished at once with -1
    // instead of being left pending. That is also the time reported by a ping that has been
    // destroyed.
    if (NetworkManager* m = Manager())
        m->EnqueuePing(ping);
    else
        ping->Finish(-1, true);
}

// Gives up the managed object's hold on the native ping. A second call finds a null field and does
// nothing, so an explicit destroy followed by a finalizer releases only once.
void Ping_CUSTOM_DestroyPing(ScriptingObjectPtr self)
{
    if (netkit::PingTime* ping = GetPing(self))
    {
        // The field is cleared before the release, so the managed object doesn't keep a pointer to
        // a ping that may be gone after Release.
        SetPing(self, nullptr);
        ping->Release();
    }
}

// A destroyed ping reports false here, so a script that waits for isDone must not destroy the ping
// first, or its wait never ends.
ManagedBoolResult Ping_Get_Custom_PropIsDone(ScriptingObjectPtr self)
{
    netkit::PingTime* ping = GetPing(self);
    return ToManagedBool(ping != nullptr && ping->IsDone());
}

// A result of -1 alone doesn't tell a destroyed ping from one finished without a manager; isDone
// is false for the destroyed one.
int Ping_Get_Custom_PropTime(ScriptingObjectPtr self)
{
    netkit::PingTime* ping = GetPing(self);
    return ping ? ping->GetTime() : -1;
}

ScriptingStringPtr Ping_Get_Custom_PropIp(ScriptingObjectPtr self)
{
    netkit::PingTime* ping = GetPing(self);
    return CreateManagedStringFromStdString(ping ? ping->GetAddress() : std::string());
}

// DestroyPing is the one entry wrapped for calls from any thread, because Mono runs finalizers on
// a thread of their own. The other entries use the ordinary wrapper. Code added to DestroyPing
// must therefore not depend on main-thread state.
const InternalCall kPingBindings[] = {
    {"IlvarEngine.Ping::.ctor", InternalCallEntry<&Ping_CUSTOM_ctor>()},
    {"IlvarEngine.Ping::DestroyPing", AnyThreadInternalCallEntry<&Ping_CUSTOM_DestroyPing>()},
    {"IlvarEngine.Ping::get_isDone", InternalCallEntry<&Ping_Get_Custom_PropIsDone>()},
    {"IlvarEngine.Ping::get_time", InternalCallEntry<&Ping_Get_Custom_PropTime>()},
    {"IlvarEngine.Ping::get_ip", InternalCallEntry<&Ping_Get_Custom_PropIp>()},
};

// ---- NetworkView ----

NetworkView& View(ScriptingObjectPtr self) { return ScriptingObjectToReference<NetworkView>(self); }

// The argument array is passed on as a managed array, without conversion here. The mode says whom
// the call is for, whereas the _Target variant below names a single player instead.
void NetworkView_CUSTOM_Internal_RPC(ScriptingObjectPtr view, ScriptingStringPtr name, int mode, ScriptingArrayPtr args)
{
    View(view).RPC(ManagedStringToString(name), mode, args);
}

void NetworkView_CUSTOM_Internal_RPC_Target(ScriptingObjectPtr view, ScriptingStringPtr name, int target, ScriptingArrayPtr args)
{
    View(view).RPCToPlayer(ManagedStringToString(name), target, args);
}

// A view may observe nothing, and the script then gets null. The test keeps a null component from
// reaching GetManagedWrapper.
ScriptingObjectPtr NetworkView_Get_Custom_PropObserved(ScriptingObjectPtr self)
{
    Component* observed = View(self).GetObserved();
    return observed ? GetManagedWrapper(observed) : nullptr;
}

// Assigning null in a script is allowed and clears the observed component. Only a non-null value
// is converted to a native Component.
void NetworkView_Set_Custom_PropObserved(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    View(self).SetObserved(value ? ScriptingObjectToObject<Component>(value) : nullptr);
}

int NetworkView_Get_Custom_PropStateSynchronization(ScriptingObjectPtr self) { return View(self).GetStateSynchronization(); }
void NetworkView_Set_Custom_PropStateSynchronization(ScriptingObjectPtr self, int value) { View(self).SetStateSynchronization(value); }
int NetworkView_Get_Custom_PropGroup(ScriptingObjectPtr self) { return View(self).GetGroup(); }
void NetworkView_Set_Custom_PropGroup(ScriptingObjectPtr self, int value) { View(self).SetGroup(value); }

// The inverse of FromManaged: the three unsigned fields are cast back to int in the same order.
// The same conversion is written out in Serializen and AllocateViewID, so a change to the id
// layout has to reach all of them.
void NetworkView_CUSTOM_Internal_GetViewID(ScriptingObjectPtr self, ManagedViewID* value)
{
    NetworkViewID id = View(self).GetViewID();
    *value = ManagedViewID{int(id.m_LevelPrefix), int(id.m_ID), int(id.m_Type)};
}

void NetworkView_CUSTOM_INTERNAL_CALL_Internal_SetViewID(ScriptingObjectPtr self, const ManagedViewID* value)
{
    View(self).SetViewID(FromManaged(*value));
}

// The relevancy flag is unwrapped from its managed form and the view's own answer is wrapped
// again, so the script learns whether SetScope reported success.
ManagedBoolResult NetworkView_CUSTOM_SetScope(ScriptingObjectPtr self, int player, ManagedBoolArgument relevancy)
{
    return ToManagedBool(View(self).SetScope(player, IsManagedTrue(relevancy)));
}

// Null has two causes that the script can't tell apart: there is no manager, or the manager knows
// no view with this id.
ScriptingObjectPtr NetworkView_CUSTOM_INTERNAL_CALL_Find(const ManagedViewID* value)
{
    NetworkManager* m = Manager();
    NetworkView* view = m ? m->ViewIDToNetworkView(FromManaged(*value)) : nullptr;
    return view ? GetManagedWrapper(view) : nullptr;
}

// ---- BitStream ----

StatePacker& Packer(ScriptingObjectPtr self)
{
    // The object is tested before its field is read, so a null stream leads to the managed
    // exception below and not to a read through null.
    StatePacker* packer = self ? static_cast<StatePacker*>(GetManagedPointerField(self)) : nullptr;
    if (!packer)
        RaiseManagedException("System", "NullReferenceException", "The BitStream is only valid during OnSerializeNetworkView.");
    return *packer;
}

// The managed bool arrives as an int. Serialize takes a native bool by reference and either sends
// it or fills it in. The result is written back in both directions, so a nonzero input such as 5
// comes back as 1 even when writing.
void BitStream_CUSTOM_Serializeb(ScriptingObjectPtr self, int* value)
{
    bool b = *value != 0;
    Packer(self).Serialize(b);
    *value = b ? 1 : 0;
}

// Sends a 16-bit managed char as a single byte, so only codes 0 to 255 survive the trip. Writing
// 0x0141 sends 0x41, and the receiver gets 0x0041.
void BitStream_CUSTOM_Serializec(ScriptingObjectPtr self, uint16_t* value)
{
    char c = char(*value & 0xFF);
    StatePacker& packer = Packer(self);
    packer.Serialize(c);
    // Written back only when reading; otherwise the sender's own variable would lose its high
    // byte. The step through uint8_t matters where char is signed: byte 0xE9 would otherwise widen
    // to 0xFFE9 and not 0x00E9.
    if (packer.IsReading())
        *value = uint16_t(uint8_t(c));
}

// This overload and the next few let the packer work directly on the caller's variable, so the
// same call sends the value or overwrites it, depending on the stream's direction. The float,
// quaternion and vector forms also pass on maxDelta.
void BitStream_CUSTOM_Serializes(ScriptingObjectPtr self, int16_t* value) { Packer(self).Serialize(*value); }
void BitStream_CUSTOM_Serializei(ScriptingObjectPtr self, int32_t* value) { Packer(self).Serialize(*value); }
void BitStream_CUSTOM_Serializef(ScriptingObjectPtr self, float* value, float maxDelta) { Packer(self).Serialize(*value, maxDelta); }
void BitStream_CUSTOM_INTERNAL_CALL_Serializeq(ScriptingObjectPtr self, Quaternionf* value, float maxDelta) { Packer(self).Serialize(*value, maxDelta); }
void BitStream_CUSTOM_INTERNAL_CALL_Serializev(ScriptingObjectPtr self, Vector3f* value, float maxDelta) { Packer(self).Serialize(*value, maxDelta); }

// Goes through a native copy because the packer works on NetworkViewID and not on the managed
// struct. The copy is written back in both directions; when reading, this is how the received id
// reaches the script.
void BitStream_CUSTOM_INTERNAL_CALL_Serializen(ScriptingObjectPtr self, ManagedViewID* value)
{
    NetworkViewID id = FromManaged(*value);
    Packer(self).Serialize(id);
    *value = ManagedViewID{int(id.m_LevelPrefix), int(id.m_ID), int(id.m_Type)};
}

ManagedBoolResult BitStream_Get_Custom_PropIsReading(ScriptingObjectPtr self) { return ToManagedBool(Packer(self).IsReading()); }
// Defined as the negation of isReading, so exactly one of the two is true for a valid stream. On
// an invalid stream both raise the exception from Packer.
ManagedBoolResult BitStream_Get_Custom_PropIsWriting(ScriptingObjectPtr self) { return ToManagedBool(!Packer(self).IsReading()); }

// The caller's string is converted only when writing. When reading, the text starts empty, the
// packer fills it, and a new managed string replaces the caller's reference, so the old value is
// never looked at.
void BitStream_CUSTOM_Serialize(ScriptingObjectPtr self, ScriptingStringPtr* value)
{
    StatePacker& packer = Packer(self);
    std::string text = packer.IsReading() ? std::string() : ManagedStringToString(*value);
    packer.Serialize(text);
    // Skipped when writing, so the sender keeps its original string object and no needless managed
    // copy is allocated.
    if (packer.IsReading())
        *value = CreateManagedStringFromStdString(text);
}

// The text on the left has to match the managed class and method name exactly, because it is the
// only link between the two sides. A rename in the script class needs the same edit here. The same
// holds for the other tables.
const InternalCall kNetworkViewBindings[] = {
    {"IlvarEngine.NetworkView::Internal_RPC", InternalCallEntry<&NetworkView_CUSTOM_Internal_RPC>()},
    {"IlvarEngine.NetworkView::Internal_RPC_Target", InternalCallEntry<&NetworkView_CUSTOM_Internal_RPC_Target>()},
    {"IlvarEngine.NetworkView::get_observed", InternalCallEntry<&NetworkView_Get_Custom_PropObserved>()},
    {"IlvarEngine.NetworkView::set_observed", InternalCallEntry<&NetworkView_Set_Custom_PropObserved>()},
    {"IlvarEngine.NetworkView::get_stateSynchronization", InternalCallEntry<&NetworkView_Get_Custom_PropStateSynchronization>()},
    {"IlvarEngine.NetworkView::set_stateSynchronization", InternalCallEntry<&NetworkView_Set_Custom_PropStateSynchronization>()},
    {"IlvarEngine.NetworkView::Internal_GetViewID", InternalCallEntry<&NetworkView_CUSTOM_Internal_GetViewID>()},
    {"IlvarEngine.NetworkView::INTERNAL_CALL_Internal_SetViewID", InternalCallEntry<&NetworkView_CUSTOM_INTERNAL_CALL_Internal_SetViewID>()},
    {"IlvarEngine.NetworkView::get_group", InternalCallEntry<&NetworkView_Get_Custom_PropGroup>()},
    {"IlvarEngine.NetworkView::set_group", InternalCallEntry<&NetworkView_Set_Custom_PropGroup>()},
    {"IlvarEngine.NetworkView::SetScope", InternalCallEntry<&NetworkView_CUSTOM_SetScope>()},
    {"IlvarEngine.NetworkView::INTERNAL_CALL_Find", InternalCallEntry<&NetworkView_CUSTOM_INTERNAL_CALL_Find>()},
};

// The overloads of the managed Serialize have distinct internal names, ending in a letter for the
// value type, because a name without a signature can't tell overloads apart. The plain "Serialize"
// entry is the string version.
const InternalCall kBitStreamBindings[] = {
    {"IlvarEngine.BitStream::Serializeb", InternalCallEntry<&BitStream_CUSTOM_Serializeb>()},
    {"IlvarEngine.BitStream::Serializec", InternalCallEntry<&BitStream_CUSTOM_Serializec>()},
    {"IlvarEngine.BitStream::Serializes", InternalCallEntry<&BitStream_CUSTOM_Serializes>()},
    {"IlvarEngine.BitStream::Serializei", InternalCallEntry<&BitStream_CUSTOM_Serializei>()},
    {"IlvarEngine.BitStream::Serializef", InternalCallEntry<&BitStream_CUSTOM_Serializef>()},
    {"IlvarEngine.BitStream::INTERNAL_CALL_Serializeq", InternalCallEntry<&BitStream_CUSTOM_INTERNAL_CALL_Serializeq>()},
    {"IlvarEngine.BitStream::INTERNAL_CALL_Serializev", InternalCallEntry<&BitStream_CUSTOM_INTERNAL_CALL_Serializev>()},
    {"IlvarEngine.BitStream::INTERNAL_CALL_Serializen", InternalCallEntry<&BitStream_CUSTOM_INTERNAL_CALL_Serializen>()},
    {"IlvarEngine.BitStream::get_isReading", InternalCallEntry<&BitStream_Get_Custom_PropIsReading>()},
    {"IlvarEngine.BitStream::get_isWriting", InternalCallEntry<&BitStream_Get_Custom_PropIsWriting>()},
    {"IlvarEngine.BitStream::Serialize", InternalCallEntry<&BitStream_CUSTOM_Serialize>()},
};

// ---- MasterServer ----

MasterServerInterface* Master() { return GetMasterServerInterface(); }

ScriptingStringPtr MasterServer_Get_Custom_PropIpAddress()
{
    MasterServerInterface* m = Master();
    return CreateManagedStringFromStdString(m ? m->GetAddress() : std::string());
}
void MasterServer_Set_Custom_PropIpAddress(ScriptingStringPtr value)
{
    if (MasterServerInterface* m = Master())
        m->SetAddress(ManagedStringToString(value));
}
int MasterServer_Get_Custom_PropPort() { MasterServerInterface* m = Master(); return m ? m->GetPort() : 0; }
void MasterServer_Set_Custom_PropPort(int value)
{
    if (MasterServerInterface* m = Master())
        m->SetPort(value);
}
void MasterServer_CUSTOM_RequestHostList(ScriptingStringPtr type)
{
    if (MasterServerInterface* m = Master())
        m->QueryHostList(ManagedStringToString(type));
}
// Returns the hosts held at the moment of the call, in managed form. Results of RequestHostList
// are collected this way, as that call returns nothing itself. Without a master server interface
// an empty list is converted, so the script takes the same path as for no hosts.
ScriptingArrayPtr MasterServer_CUSTOM_PollHostList()
{
    MasterServerInterface* m = Master();
    return HostListToManaged(m ? m->PollHostList() : std::vector<HostData>());
}
// The three strings are converted to native ones before the call, so the interface works on native
// text and not on managed memory.
void MasterServer_CUSTOM_RegisterHost(ScriptingStringPtr type, ScriptingStringPtr name, ScriptingStringPtr comment)
{
    if (MasterServerInterface* m = Master())
        m->RegisterHost(ManagedStringToString(type), ManagedStringToString(name), ManagedStringToString(comment));
}
void MasterServer_CUSTOM_UnregisterHost()
{
    if (MasterServerInterface* m = Master())
        m->UnregisterHost();
}
void MasterServer_CUSTOM_ClearHostList()
{
    if (MasterServerInterface* m = Master())
        m->ClearHostList();
}
// When there is no interface, a rate that was just set is dropped, and this getter answers 0.
int MasterServer_Get_Custom_PropUpdateRate() { MasterServerInterface* m = Master(); return m ? m->GetUpdateRate() : 0; }
void MasterServer_Set_Custom_PropUpdateRate(int value)
{
    if (MasterServerInterface* m = Master())
        m->SetUpdateRate(value);
}
ManagedBoolResult MasterServer_Get_Custom_PropDedicatedServer() { MasterServerInterface* m = Master(); return ToManagedBool(m && m->GetDedicatedServer()); }
void MasterServer_Set_Custom_PropDedicatedServer(ManagedBoolArgument value)
{
    if (MasterServerInterface* m = Master())
        m->SetDedicatedServer(IsManagedTrue(value));
}

const InternalCall kMasterServerBindings[] = {
    {"IlvarEngine.MasterServer::get_ipAddress", InternalCallEntry<&MasterServer_Get_Custom_PropIpAddress>()},
    {"IlvarEngine.MasterServer::set_ipAddress", InternalCallEntry<&MasterServer_Set_Custom_PropIpAddress>()},
    {"IlvarEngine.MasterServer::get_port", InternalCallEntry<&MasterServer_Get_Custom_PropPort>()},
    {"IlvarEngine.MasterServer::set_port", InternalCallEntry<&MasterServer_Set_Custom_PropPort>()},
    {"IlvarEngine.MasterServer::RequestHostList", InternalCallEntry<&MasterServer_CUSTOM_RequestHostList>()},
    {"IlvarEngine.MasterServer::PollHostList", InternalCallEntry<&MasterServer_CUSTOM_PollHostList>()},
    {"IlvarEngine.MasterServer::RegisterHost", InternalCallEntry<&MasterServer_CUSTOM_RegisterHost>()},
    {"IlvarEngine.MasterServer::UnregisterHost", InternalCallEntry<&MasterServer_CUSTOM_UnregisterHost>()},
    {"IlvarEngine.MasterServer::ClearHostList", InternalCallEntry<&MasterServer_CUSTOM_ClearHostList>()},
    {"IlvarEngine.MasterServer::get_updateRate", InternalCallEntry<&MasterServer_Get_Custom_PropUpdateRate>()},
    {"IlvarEngine.MasterServer::set_updateRate", InternalCallEntry<&MasterServer_Set_Custom_PropUpdateRate>()},
    {"IlvarEngine.MasterServer::get_dedicatedServer", InternalCallEntry<&MasterServer_Get_Custom_PropDedicatedServer>()},
    {"IlvarEngine.MasterServer::set_dedicatedServer", InternalCallEntry<&MasterServer_Set_Custom_PropDedicatedServer>()},
};

const InternalCall kNetworkPlayerBindings[] = {
    {"IlvarEngine.NetworkPlayer::Internal_GetIPAddress", InternalCallEntry<&NetworkPlayer_CUSTOM_Internal_GetIPAddress>()},
    {"IlvarEngine.NetworkPlayer::Internal_GetPort", InternalCallEntry<&NetworkPlayer_CUSTOM_Internal_GetPort>()},
    {"IlvarEngine.NetworkPlayer::Internal_GetExternalIP", InternalCallEntry<&NetworkPlayer_CUSTOM_Internal_GetExternalIP>()},
    {"IlvarEngine.NetworkPlayer::Internal_GetExternalPort", InternalCallEntry<&NetworkPlayer_CUSTOM_Internal_GetExternalPort>()},
    {"IlvarEngine.NetworkPlayer::Internal_GetLocalIP", InternalCallEntry<&NetworkPlayer_CUSTOM_Internal_GetLocalIP>()},
    {"IlvarEngine.NetworkPlayer::Internal_GetLocalPort", InternalCallEntry<&NetworkPlayer_CUSTOM_Internal_GetLocalPort>()},
    {"IlvarEngine.NetworkPlayer::Internal_GetPlayerIndex", InternalCallEntry<&NetworkPlayer_CUSTOM_Internal_GetPlayerIndex>()},
    {"IlvarEngine.NetworkPlayer::Internal_GetGUID", InternalCallEntry<&NetworkPlayer_CUSTOM_Internal_GetGUID>()},
    {"IlvarEngine.NetworkPlayer::Internal_GetLocalGUID", InternalCallEntry<&NetworkPlayer_CUSTOM_Internal_GetLocalGUID>()},
};

const InternalCall kNetworkViewIDBindings[] = {
    {"IlvarEngine.NetworkViewID::get_unassigned", InternalCallEntry<&NetworkViewID_Get_Custom_PropUnassigned>()},
    {"IlvarEngine.NetworkViewID::INTERNAL_CALL_Internal_IsMine", InternalCallEntry<&NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_IsMine>()},
    {"IlvarEngine.NetworkViewID::INTERNAL_CALL_Internal_GetOwner", InternalCallEntry<&NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_GetOwner>()},
    {"IlvarEngine.NetworkViewID::INTERNAL_CALL_Internal_GetString", InternalCallEntry<&NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_GetString>()},
    {"IlvarEngine.NetworkViewID::INTERNAL_CALL_Internal_Compare", InternalCallEntry<&NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_Compare>()},
};

// Always null. It gives managed code a null of the NetworkView type through a native call and
// touches no state.
ScriptingObjectPtr NetworkMessageInfo_CUSTOM_NullNetworkView() { return nullptr; }

const InternalCall kNetworkMessageInfoBindings[] = {
    {"IlvarEngine.NetworkMessageInfo::NullNetworkView", InternalCallEntry<&NetworkMessageInfo_CUSTOM_NullNetworkView>()},
};

// Without a manager nothing is allocated and the script gets the fields of a default-constructed
// id. The call itself signals no failure, so the caller has to judge by the id.
void Network_CUSTOM_Internal_AllocateViewID(ManagedViewID* value)
{
    NetworkManager* m = Manager();
    NetworkViewID id = m ? m->AllocateViewID() : NetworkViewID();
    *value = ManagedViewID{int(id.m_LevelPrefix), int(id.m_ID), int(id.m_Type)};
}

// Creates a networked copy of a prefab and returns its managed wrapper. The prefab is resolved
// first, so that step happens even without a manager; the script then gets null and nothing is
// created.
ScriptingObjectPtr Network_CUSTOM_INTERNAL_CALL_Instantiate(ScriptingObjectPtr prefab, const Vector3f* position, const Quaternionf* rotation, int group)
{
    Object& object = ScriptingObjectToReference<Object>(prefab);
    NetworkManager* m = Manager();
    // A place that is not finite is refused with one warning, as Object.Instantiate refuses it:
    // that part of the place is the prefab's own, here and on every peer.
    Vector3f place = *position;
    // Position and rotation arrive through const pointers, so local copies are needed for
    // KeepFinitePlace to correct. The caller's values stay as they were.
    Quaternionf turn = *rotation;
    // All seven numbers are tested in one call, which is why a bad position and a bad rotation
    // together give one warning. The manager test comes first, so no warning appears when nothing
    // would be created. For position (1, NaN, 3) the check fails, and the place is repaired before
    // Instantiate sees it.
    if (m != nullptr && !AcceptFiniteScriptValues("Network.Instantiate", {place.x, place.y, place.z, turn.x, turn.y, turn.z, turn.w}, object.GetInstanceID()))
        KeepFinitePlace(object, place, turn);
    // Runs after the repair, so the manager only receives the corrected place. A null clone is
    // passed on to the script as null.
    Object* clone = m ? m->Instantiate(object, place, turn, group) : nullptr;
    return clone ? GetManagedWrapper(clone) : nullptr;
}

void Network_CUSTOM_INTERNAL_CALL_Destroy(const ManagedViewID* value)
{
    if (NetworkManager* m = Manager())
        m->DestroyNetworkView(FromManaged(*value));
}

void Network_CUSTOM_DestroyPlayerObjects(int player)
{
    if (NetworkManager* m = Manager())
        m->DestroyPlayerObjects(player);
}

// The player, the id and the mask are handed on together; the manager decides which buffered calls
// they select. Nothing is filtered here.
void Network_CUSTOM_INTERNAL_CALL_Internal_RemoveRPCs(int player, const ManagedViewID* value, uint32_t mask)
{
    if (NetworkManager* m = Manager())
        m->RemoveRPCs(player, FromManaged(*value), mask);
}

void Network_CUSTOM_SetLevelPrefix(int prefix)
{
    if (NetworkManager* m = Manager())
        m->SetLevelPrefix(prefix);
}

float Network_Get_Custom_PropSendRate() { NetworkManager* m = Manager(); return m ? m->GetSendRate() : 0.0f; }
void Network_Set_Custom_PropSendRate(float rate)
{
    if (NetworkManager* m = Manager())
        m->SetSendRate(rate);
}
int Network_Get_Custom_PropLogLevel() { NetworkManager* m = Manager(); return m ? m->GetDebugLevel() : 0; }
void Network_Set_Custom_PropLogLevel(int level)
{
    if (NetworkManager* m = Manager())
        m->SetDebugLevel(level);
}

// Builds a managed array of players from the manager's list of ints. Without a manager the array
// is empty and not null, so scripts can loop over it without a test.
ScriptingArrayPtr Network_Get_Custom_PropConnections()
{
    NetworkManager* m = Manager();
    std::vector<int> players = m ? m->GetConnections() : std::vector<int>();
    ScriptingArrayPtr array = CreateManagedArray(GetScriptingManager().GetCommonClass(kCommonNetworkPlayer), players.size());
    // Elements are written as raw ints, which requires the managed NetworkPlayer struct to consist
    // of exactly one int. For players 1 and 4 the memory simply holds 1, 4. If the struct gained a
    // field, both the element size here and the loop would have to change.
    int* start = static_cast<int*>(GetScriptingArrayStart(array, sizeof(int)));
    for (size_t i = 0; i < players.size(); ++i)
        start[i] = players[i];
    return array;
}

// This and the NAT variant below share one manager call and differ only in its first argument,
// false here and true there. The force flag comes from the script, and -2 stands for a missing
// manager.
int Network_CUSTOM_TestConnection(ManagedBoolArgument force)
{
    NetworkManager* m = Manager();
    return m ? m->TestConnection(false, IsManagedTrue(force)) : -2;
}
int Network_CUSTOM_TestConnectionNAT(ManagedBoolArgument force)
{
    NetworkManager* m = Manager();
    return m ? m->TestConnection(true, IsManagedTrue(force)) : -2;
}
ScriptingStringPtr Network_Get_Custom_PropConnectionTesterIP()
{
    NetworkManager* m = Manager();
    return CreateManagedStringFromStdString(m ? m->GetConnectionTesterHost() : std::string());
}
// Host and port are stored by a single call, so the current port is read and passed back
// unchanged. The port setter below does the same with the host, which lets scripts set the two in
// either order.
void Network_Set_Custom_PropConnectionTesterIP(ScriptingStringPtr value)
{
    if (NetworkManager* m = Manager())
        m->SetConnectionTesterAddress(ManagedStringToString(value), m->GetConnectionTesterPort());
}
int Network_Get_Custom_PropConnectionTesterPort() { NetworkManager* m = Manager(); return m ? m->GetConnectionTesterPort() : 0; }
void Network_Set_Custom_PropConnectionTesterPort(int value)
{
    if (NetworkManager* m = Manager())
        m->SetConnectionTesterAddress(m->GetConnectionTesterHost(), value);
}

// The && binds tighter than the conditional, so a missing manager and an unassigned proxy address
// both lead to the empty string, and the address is never read through a null manager.
ScriptingStringPtr Network_Get_Custom_PropProxyIP()
{
    NetworkManager* m = Manager();
    return CreateManagedStringFromStdString(m && !m->GetProxyAddress().IsUnassigned() ? m->GetProxyAddress().ToString(false) : std::string());
}
void Network_Set_Custom_PropProxyIP(ScriptingStringPtr value)
{
    if (NetworkManager* m = Manager())
        m->SetProxyHost(ManagedStringToString(value));
}
int Network_Get_Custom_PropProxyPort() { NetworkManager* m = Manager(); return m ? m->GetProxyPort() : 0; }
void Network_Set_Custom_PropProxyPort(int value)
{
    if (NetworkManager* m = Manager())
        m->SetProxyPort(value);
}
ManagedBoolResult Network_Get_Custom_PropUseProxy() { NetworkManager* m = Manager(); return ToManagedBool(m && m->GetUseProxy()); }
void Network_Set_Custom_PropUseProxy(ManagedBoolArgument value)
{
    if (NetworkManager* m = Manager())
        m->SetUseProxy(IsManagedTrue(value));
}
ScriptingStringPtr Network_Get_Custom_PropProxyPassword()
{
    NetworkManager* m = Manager();
    return CreateManagedStringFromStdString(m ? m->GetProxyPassword() : std::string());
}
void Network_Set_Custom_PropProxyPassword(ScriptingStringPtr value)
{
    if (NetworkManager* m = Manager())
        m->SetProxyPassword(ManagedStringToString(value));
}

void Network_CUSTOM_CloseConnection(int player, ManagedBoolArgument notify)
{
    if (NetworkManager* m = Manager())
        m->CloseConnection(player, IsManagedTrue(notify));
}
void Network_CUSTOM_InitializeSecurity()
{
    if (NetworkManager* m = Manager())
        m->InitializeSecurity();
}
// Here and in GetAveragePing a missing manager gives -1, which can't be mistaken for a measured
// ping of 0.
int Network_CUSTOM_GetLastPing(int player) { NetworkManager* m = Manager(); return m ? m->GetLastPing(player) : -1; }
int Network_CUSTOM_GetAveragePing(int player) { NetworkManager* m = Manager(); return m ? m->GetAveragePing(player) : -1; }
ManagedBoolResult Network_CUSTOM_HavePublicAddress() { NetworkManager* m = Manager(); return ToManagedBool(m && m->HavePublicAddress()); }
void Network_CUSTOM_SetReceivingEnabled(int player, int group, ManagedBoolArgument enabled)
{
    if (NetworkManager* m = Manager())
        m->SetReceivingEnabled(player, group, IsManagedTrue(enabled));
}
// Calls the two-argument overload of SetSendingEnabled, which names no player and so applies to
// the group as a whole. The specific variant below calls the overload that starts with a player.
// Both first arguments are ints, so the number of arguments alone selects the overload.
void Network_CUSTOM_Internal_SetSendingGlobal(int group, ManagedBoolArgument enabled)
{
    if (NetworkManager* m = Manager())
        m->SetSendingEnabled(group, IsManagedTrue(enabled));
}
void Network_CUSTOM_Internal_SetSendingSpecific(int player, int group, ManagedBoolArgument enabled)
{
    if (NetworkManager* m = Manager())
        m->SetSendingEnabled(player, group, IsManagedTrue(enabled));
}
int Network_Get_Custom_PropMinimumAllocatableViewIDs() { NetworkManager* m = Manager(); return m ? m->GetMinimumAllocatableViewIDs() : 0; }
void Network_Set_Custom_PropMinimumAllocatableViewIDs(int count)
{
    if (NetworkManager* m = Manager())
        m->SetMinimumAllocatableViewIDs(count);
}
ScriptingStringPtr Network_Get_Custom_PropIncomingPassword()
{
    NetworkManager* m = Manager();
    return CreateManagedStringFromStdString(m ? m->GetIncomingPassword() : std::string());
}
void Network_Set_Custom_PropIncomingPassword(ScriptingStringPtr value)
{
    if (NetworkManager* m = Manager())
        m->SetIncomingPassword(ManagedStringToString(value));
}
int Network_Get_Custom_PropMaxConnections() { NetworkManager* m = Manager(); return m ? m->GetMaxConnections() : 0; }
void Network_Set_Custom_PropMaxConnections(int count)
{
    if (NetworkManager* m = Manager())
        m->SetMaxConnections(count);
}
// A missing manager reads as a queue that isn't running, the same answer a script gets after
// pausing the queue itself.
ManagedBoolResult Network_Get_Custom_PropIsMessageQueueRunning() { NetworkManager* m = Manager(); return ToManagedBool(m && m->GetMessageQueueRunning()); }
void Network_Set_Custom_PropIsMessageQueueRunning(ManagedBoolArgument running)
{
    if (NetworkManager* m = Manager())
        m->SetMessageQueueRunning(IsManagedTrue(running));
}

// Rows may stand in any order, since they are tied to managed methods by name. A function above
// stays unreachable from scripts until it has a row, and its parameters must agree with the
// managed declaration in number, order and width.
const InternalCall kNetworkBindings[] = {
    {"IlvarEngine.Network::InitializeServer", InternalCallEntry<&Network_CUSTOM_InitializeServer>()},
    {"IlvarEngine.Network::Internal_InitializeServerDeprecated", InternalCallEntry<&Network_CUSTOM_Internal_InitializeServerDeprecated>()},
    {"IlvarEngine.Network::get_incomingPassword", InternalCallEntry<&Network_Get_Custom_PropIncomingPassword>()},
    {"IlvarEngine.Network::set_incomingPassword", InternalCallEntry<&Network_Set_Custom_PropIncomingPassword>()},
    {"IlvarEngine.Network::get_logLevel", InternalCallEntry<&Network_Get_Custom_PropLogLevel>()},
    {"IlvarEngine.Network::set_logLevel", InternalCallEntry<&Network_Set_Custom_PropLogLevel>()},
    {"IlvarEngine.Network::InitializeSecurity", InternalCallEntry<&Network_CUSTOM_InitializeSecurity>()},
    {"IlvarEngine.Network::Internal_ConnectToSingleIP", InternalCallEntry<&Network_CUSTOM_Internal_ConnectToSingleIP>()},
    {"IlvarEngine.Network::Internal_ConnectToGuid", InternalCallEntry<&Network_CUSTOM_Internal_ConnectToGuid>()},
    {"IlvarEngine.Network::Internal_ConnectToIPs", InternalCallEntry<&Network_CUSTOM_Internal_ConnectToIPs>()},
    {"IlvarEngine.Network::Disconnect", InternalCallEntry<&Network_CUSTOM_Disconnect>()},
    {"IlvarEngine.Network::CloseConnection", InternalCallEntry<&Network_CUSTOM_CloseConnection>()},
    {"IlvarEngine.Network::get_connections", InternalCallEntry<&Network_Get_Custom_PropConnections>()},
    {"IlvarEngine.Network::Internal_GetPlayer", InternalCallEntry<&Network_CUSTOM_Internal_GetPlayer>()},
    {"IlvarEngine.Network::Internal_AllocateViewID", InternalCallEntry<&Network_CUSTOM_Internal_AllocateViewID>()},
    {"IlvarEngine.Network::INTERNAL_CALL_Instantiate", InternalCallEntry<&Network_CUSTOM_INTERNAL_CALL_Instantiate>()},
    {"IlvarEngine.Network::INTERNAL_CALL_Destroy", InternalCallEntry<&Network_CUSTOM_INTERNAL_CALL_Destroy>()},
    {"IlvarEngine.Network::DestroyPlayerObjects", InternalCallEntry<&Network_CUSTOM_DestroyPlayerObjects>()},
    {"IlvarEngine.Network::INTERNAL_CALL_Internal_RemoveRPCs", InternalCallEntry<&Network_CUSTOM_INTERNAL_CALL_Internal_RemoveRPCs>()},
    {"IlvarEngine.Network::get_isClient", InternalCallEntry<&Network_Get_Custom_PropIsClient>()},
    {"IlvarEngine.Network::get_isServer", InternalCallEntry<&Network_Get_Custom_PropIsServer>()},
    {"IlvarEngine.Network::get_peerType", InternalCallEntry<&Network_Get_Custom_PropPeerType>()},
    {"IlvarEngine.Network::SetLevelPrefix", InternalCallEntry<&Network_CUSTOM_SetLevelPrefix>()},
    {"IlvarEngine.Network::GetLastPing", InternalCallEntry<&Network_CUSTOM_GetLastPing>()},
    {"IlvarEngine.Network::GetAveragePing", InternalCallEntry<&Network_CUSTOM_GetAveragePing>()},
    {"IlvarEngine.Network::get_sendRate", InternalCallEntry<&Network_Get_Custom_PropSendRate>()},
    {"IlvarEngine.Network::set_sendRate", InternalCallEntry<&Network_Set_Custom_PropSendRate>()},
    {"IlvarEngine.Network::get_isMessageQueueRunning", InternalCallEntry<&Network_Get_Custom_PropIsMessageQueueRunning>()},
    {"IlvarEngine.Network::set_isMessageQueueRunning", InternalCallEntry<&Network_Set_Custom_PropIsMessageQueueRunning>()},
    {"IlvarEngine.Network::SetReceivingEnabled", InternalCallEntry<&Network_CUSTOM_SetReceivingEnabled>()},
    {"IlvarEngine.Network::Internal_SetSendingGlobal", InternalCallEntry<&Network_CUSTOM_Internal_SetSendingGlobal>()},
    {"IlvarEngine.Network::Internal_SetSendingSpecific", InternalCallEntry<&Network_CUSTOM_Internal_SetSendingSpecific>()},
    {"IlvarEngine.Network::Internal_GetTime", InternalCallEntry<&Network_CUSTOM_Internal_GetTime>()},
    {"IlvarEngine.Network::get_minimumAllocatableViewIDs", InternalCallEntry<&Network_Get_Custom_PropMinimumAllocatableViewIDs>()},
    {"IlvarEngine.Network::set_minimumAllocatableViewIDs", InternalCallEntry<&Network_Set_Custom_PropMinimumAllocatableViewIDs>()},
    {"IlvarEngine.Network::get_useNat", InternalCallEntry<&Network_Get_Custom_PropUseNat>()},
    {"IlvarEngine.Network::set_useNat", InternalCallEntry<&Network_Set_Custom_PropUseNat>()},
    {"IlvarEngine.Network::get_natFacilitatorIP", InternalCallEntry<&Network_Get_Custom_PropNatFacilitatorIP>()},
    {"IlvarEngine.Network::set_natFacilitatorIP", InternalCallEntry<&Network_Set_Custom_PropNatFacilitatorIP>()},
    {"IlvarEngine.Network::get_natFacilitatorPort", InternalCallEntry<&Network_Get_Custom_PropNatFacilitatorPort>()},
    {"IlvarEngine.Network::set_natFacilitatorPort", InternalCallEntry<&Network_Set_Custom_PropNatFacilitatorPort>()},
    {"IlvarEngine.Network::TestConnection", InternalCallEntry<&Network_CUSTOM_TestConnection>()},
    {"IlvarEngine.Network::TestConnectionNAT", InternalCallEntry<&Network_CUSTOM_TestConnectionNAT>()},
    {"IlvarEngine.Network::get_connectionTesterIP", InternalCallEntry<&Network_Get_Custom_PropConnectionTesterIP>()},
    {"IlvarEngine.Network::set_connectionTesterIP", InternalCallEntry<&Network_Set_Custom_PropConnectionTesterIP>()},
    {"IlvarEngine.Network::get_connectionTesterPort", InternalCallEntry<&Network_Get_Custom_PropConnectionTesterPort>()},
    {"IlvarEngine.Network::set_connectionTesterPort", InternalCallEntry<&Network_Set_Custom_PropConnectionTesterPort>()},
    {"IlvarEngine.Network::HavePublicAddress", InternalCallEntry<&Network_CUSTOM_HavePublicAddress>()},
    {"IlvarEngine.Network::get_maxConnections", InternalCallEntry<&Network_Get_Custom_PropMaxConnections>()},
    {"IlvarEngine.Network::set_maxConnections", InternalCallEntry<&Network_Set_Custom_PropMaxConnections>()},
    {"IlvarEngine.Network::get_proxyIP", InternalCallEntry<&Network_Get_Custom_PropProxyIP>()},
    {"IlvarEngine.Network::set_proxyIP", InternalCallEntry<&Network_Set_Custom_PropProxyIP>()},
    {"IlvarEngine.Network::get_proxyPort", InternalCallEntry<&Network_Get_Custom_PropProxyPort>()},
    {"IlvarEngine.Network::set_proxyPort", InternalCallEntry<&Network_Set_Custom_PropProxyPort>()},
    {"IlvarEngine.Network::get_useProxy", InternalCallEntry<&Network_Get_Custom_PropUseProxy>()},
    {"IlvarEngine.Network::set_useProxy", InternalCallEntry<&Network_Set_Custom_PropUseProxy>()},
    {"IlvarEngine.Network::get_proxyPassword", InternalCallEntry<&Network_Get_Custom_PropProxyPassword>()},
    {"IlvarEngine.Network::set_proxyPassword", InternalCallEntry<&Network_Set_Custom_PropProxyPassword>()},
};
} // namespace NetworkBindings
} // namespace

// These getters are the only names visible outside, as the tables and bindings sit in an unnamed
// namespace. Each wraps one static array and passes no separate count, so a new row needs no
// change here, while a new table needs its own getter.
InternalCallTable GetNetworkPlayerBindings() { return InternalCallTable(NetworkBindings::kNetworkPlayerBindings); }
InternalCallTable GetNetworkViewIDBindings() { return InternalCallTable(NetworkBindings::kNetworkViewIDBindings); }
InternalCallTable GetNetworkBindings() { return InternalCallTable(NetworkBindings::kNetworkBindings); }
InternalCallTable GetNetworkViewBindings() { return InternalCallTable(NetworkBindings::kNetworkViewBindings); }
InternalCallTable GetBitStreamBindings() { return InternalCallTable(NetworkBindings::kBitStreamBindings); }
InternalCallTable GetPingBindings() { return InternalCallTable(NetworkBindings::kPingBindings); }
InternalCallTable GetMasterServerBindings() { return InternalCallTable(NetworkBindings::kMasterServerBindings); }
InternalCallTable GetNetworkMessageInfoBindings() { return InternalCallTable(NetworkBindings::kNetworkMessageInfoBindings); }
