#include "Runtime/ExportGenerated/NetworkBindings.h"

#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Network/NetworkManager.h"

namespace
{
// The managed NetworkViewID: three ints in declaration order.
struct ManagedViewID
{
    int levelPrefix;
    int id;
    int type;
};
static_assert(sizeof(ManagedViewID) == 12, "NetworkViewID layout");

NetworkViewID FromManaged(const ManagedViewID& v) { return NetworkViewID{uint32_t(v.levelPrefix), uint32_t(v.id), uint32_t(v.type)}; }

NetworkManager* Manager() { return NetworkManager::Get(); }

ScriptingStringPtr NetworkPlayer_CUSTOM_Internal_GetPlayerIP(int index)
{
    NetworkManager* m = Manager();
    return CreateManagedStringFromStdString(m ? m->GetPlayerIPText(index) : std::string());
}

int NetworkPlayer_CUSTOM_Internal_GetPlayerPort(int index)
{
    NetworkManager* m = Manager();
    return m ? m->GetPlayerPortNumber(index) : 0;
}

ScriptingStringPtr NetworkPlayer_CUSTOM_Internal_GetPlayerGUID(int index)
{
    NetworkManager* m = Manager();
    return CreateManagedStringFromStdString(m ? m->GetPlayerGUIDText(index) : std::string("0"));
}

ManagedBoolResult NetworkViewID_CUSTOM_Internal_IsMine(const ManagedViewID* value)
{
    NetworkManager* m = Manager();
    return ToManagedBool(m != nullptr && m->WasViewIdAllocatedByMe(FromManaged(*value)));
}

int NetworkViewID_CUSTOM_Internal_GetOwner(const ManagedViewID* value)
{
    NetworkManager* m = Manager();
    return m ? m->GetOwnerOfViewID(FromManaged(*value)) : -1;
}

ScriptingStringPtr NetworkViewID_CUSTOM_Internal_GetString(const ManagedViewID* value)
{
    return CreateManagedStringFromStdString(FromManaged(*value).ToString());
}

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

int Network_CUSTOM_Internal_Connect(ScriptingStringPtr ip, int remotePort, int listenPort, ScriptingStringPtr password)
{
    NetworkManager* m = Manager();
    if (!m)
        return kCreateSocketOrThreadFailure;
    return m->Connect(ManagedStringToString(ip), remotePort, listenPort, ManagedStringToString(password));
}

int Network_CUSTOM_Internal_GetPlayer()
{
    NetworkManager* m = Manager();
    return m ? m->GetPlayerID() : -1;
}

int Network_CUSTOM_Internal_GetPeerType()
{
    NetworkManager* m = Manager();
    return m ? m->GetPeerType() : kDisconnected;
}

double Network_CUSTOM_Internal_GetTime()
{
    NetworkManager* m = Manager();
    return m ? m->GetTime() : 0.0;
}

const InternalCall kNetworkPlayerBindings[] = {
    {"IlvarEngine.NetworkPlayer::Internal_GetPlayerIP", InternalCallEntry(&NetworkPlayer_CUSTOM_Internal_GetPlayerIP)},
    {"IlvarEngine.NetworkPlayer::Internal_GetPlayerPort", InternalCallEntry(&NetworkPlayer_CUSTOM_Internal_GetPlayerPort)},
    {"IlvarEngine.NetworkPlayer::Internal_GetPlayerGUID", InternalCallEntry(&NetworkPlayer_CUSTOM_Internal_GetPlayerGUID)},
};

const InternalCall kNetworkViewIDBindings[] = {
    {"IlvarEngine.NetworkViewID::Internal_IsMine", InternalCallEntry(&NetworkViewID_CUSTOM_Internal_IsMine)},
    {"IlvarEngine.NetworkViewID::Internal_GetOwner", InternalCallEntry(&NetworkViewID_CUSTOM_Internal_GetOwner)},
    {"IlvarEngine.NetworkViewID::Internal_GetString", InternalCallEntry(&NetworkViewID_CUSTOM_Internal_GetString)},
};

const InternalCall kNetworkBindings[] = {
    {"IlvarEngine.Network::InitializeServer", InternalCallEntry(&Network_CUSTOM_InitializeServer)},
    {"IlvarEngine.Network::Disconnect", InternalCallEntry(&Network_CUSTOM_Disconnect)},
    {"IlvarEngine.Network::Internal_Connect", InternalCallEntry(&Network_CUSTOM_Internal_Connect)},
    {"IlvarEngine.Network::Internal_GetPlayer", InternalCallEntry(&Network_CUSTOM_Internal_GetPlayer)},
    {"IlvarEngine.Network::Internal_GetPeerType", InternalCallEntry(&Network_CUSTOM_Internal_GetPeerType)},
    {"IlvarEngine.Network::Internal_GetTime", InternalCallEntry(&Network_CUSTOM_Internal_GetTime)},
};
} // namespace

InternalCallTable GetNetworkPlayerBindings() { return InternalCallTable(kNetworkPlayerBindings); }
InternalCallTable GetNetworkViewIDBindings() { return InternalCallTable(kNetworkViewIDBindings); }
InternalCallTable GetNetworkBindings() { return InternalCallTable(kNetworkBindings); }
