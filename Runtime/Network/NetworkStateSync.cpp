// State messages: a view's state (127, 128) taken only from the peer that may move it.
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkManagerInternal.h"
#include "Runtime/Network/NetworkView.h"

using netkit::BitStream;
using netkit::Packet;
using netkit::SystemAddress;
using namespace networkinternal;

void NetworkManager::MsgStateUpdate(BitStream& in, const SystemAddress& sender)
{
    uint8_t id = 0;
    double timestamp = -1.0;
    in.Read(id);
    if (id == netkit::ID_TIMESTAMP)
    {
        uint64_t time = 0;
        if (!in.Read(time) || !in.Read(id))
            return;
        timestamp = double(time) / 1000.0;
    }
    NetworkViewID viewID;
    if (!viewID.Read(in))
    {
        NetworkError("Received state update for view id' %s' but the NetworkView doesn't exist", viewID.ToString().c_str());
        return;
    }
    NetworkView* view = ViewIDToNetworkView(viewID);
    if (!view)
    {
        NetworkError("Received state update for view id' %s' but the NetworkView doesn't exist", viewID.ToString().c_str());
        return;
    }
    const int senderID = GetPlayerID(sender);
    if (senderID == -1 || !MayReceiveGroup(sender, view->GetGroup()))
    {
        NetworkInfo("Received state update for view '%s' and ignored it because the channel %d is disabled.\n", viewID.ToString().c_str(),
            view->GetGroup());
        return;
    }
    if (m_PeerType == kClient)
    {
        if (!IsNoOwner(view->GetOwnerAddress()) && view->GetOwnerAddress() == GetOwnAddress())
        {
            NetworkError("State update for an object this players owns has been received. Packet was ignored.");
            return;
        }
        const SystemAddress& expected = m_UseProxy ? m_ProxyAddress : m_ServerAddress;
        if (sender != expected)
        {
            NetworkError("State update was received from someone else than the server. Packet was ignored. Sender was %s", sender.ToString().c_str());
            return;
        }
    }
    else if (m_PeerType == kServer && GetOwnerOfViewID(viewID) != senderID)
    {
        // Only the owner moves its objects.
        NetworkError("State update for view ID %s from player %d, who does not own it. Packet was ignored.", viewID.ToString().c_str(), senderID);
        return;
    }
    NetworkMessageInfo info;
    info.timestamp = timestamp;
    info.sender = senderID;
    info.viewID = viewID;
    view->ReceiveState(in, info, id);
}

