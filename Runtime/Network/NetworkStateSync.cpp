// State messages: a view's state (127, 128) taken only from the peer that may move it, and the send
// pass that sends the owned views' state at the send rate.
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkManagerInternal.h"
#include "Runtime/Network/NetworkView.h"

#include <algorithm>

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
    NetworkView* view = viewID.Read(in) ? FindNetworkView(viewID) : nullptr;
    if (!view)
    {
        PeerError(sender, "Received state update for view id' %s' but the NetworkView doesn't exist", viewID.ToString().c_str());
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
            PeerError(sender, "State update for an object this players owns has been received. Packet was ignored.");
            return;
        }
        const SystemAddress& expected = m_UseProxy ? m_ProxyAddress : m_ServerAddress;
        if (sender != expected)
        {
            PeerError(sender, "State update was received from someone else than the server. Packet was ignored. Sender was %s", sender.ToString().c_str());
            return;
        }
    }
    else if (m_PeerType == kServer && GetOwnerOfViewID(viewID) != senderID)
    {
        // Only the owner moves its objects.
        PeerError(sender, "State update for view ID %s from player %d, who does not own it. Packet was ignored.", viewID.ToString().c_str(), senderID);
        return;
    }
    NetworkMessageInfo info;
    info.timestamp = timestamp;
    info.sender = senderID;
    info.viewID = viewID;
    view->ReceiveState(in, info, id);
}


void NetworkManager::SendStatePass()
{
    if (!m_Peer.IsActive() || m_Players.empty() || m_Sendrate <= 0)
    {
        m_NextSendTime = -1;
        return;
    }
    const double now = double(netkit::Peer::GetTime()) / 1000.0;
    const double interval = 1.0 / m_Sendrate;
    if (m_NextSendTime >= 0 && now < m_NextSendTime)
        return;
    // The next send is a whole interval after this one was due: a frame that comes late carries the
    // remainder, so the rate holds at any frame rate above it. Fallen behind by more (a stall), the
    // count starts again from now instead of sending a burst.
    m_NextSendTime = m_NextSendTime < 0 || now - m_NextSendTime >= interval ? now + interval : m_NextSendTime + interval;
    // A view's send may enable or destroy views through scripts: walk a copy.
    const std::vector<NetworkView*> views = m_SyncViews;
    const SystemAddress own = GetOwnAddress();
    for (NetworkView* view : views)
    {
        if (std::find(m_SyncViews.begin(), m_SyncViews.end(), view) == m_SyncViews.end())
            continue;
        if (!GetSendingEnabled(view->GetGroup()))
            continue;
        if (m_PeerType == kClient)
        {
            if (view->GetOwnerAddress() == own)
                view->SendState(m_ServerAddress, false);
        }
        else if (m_PeerType == kServer)
            view->SendStateToAllButOwner();
    }
}
