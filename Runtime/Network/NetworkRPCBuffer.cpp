// RPC routing and the buffer: calls sent to the audience of their mode, relayed by the server, kept
// for late joiners and removed by player, view and group.
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkManagerInternal.h"
#include "Runtime/Network/NetworkView.h"

#include "Runtime/BaseClasses/GameObject.h"

using netkit::BitStream;
using netkit::Packet;
using netkit::SystemAddress;
using namespace networkinternal;

// Ties the name to the function that m_Peer calls when a call of that name arrives. Incoming calls
// are dispatched by this name, so a receiver needs the same name registered as the sender uses.
void NetworkManager::RegisterRPC(const std::string& name, netkit::RPCFunction function) { m_Peer.RegisterRPC(name, function); }

// Names registered this way share one handler, ReceiveRPC, which tells the calls apart by the
// function name in its parameters.
void NetworkManager::RegisterRPCName(const std::string& name) { RegisterRPC(name, ReceiveRPC); }

void NetworkManager::RegisterScriptRPCName(const char* name)
{
    if (!name || !*name)
        return;
    // The name is recorded before the manager is looked up, so it stays in the set even when no
    // manager exists yet. The set also absorbs the same name reported by several classes.
    ScriptRPCNames().insert(name);
    if (NetworkManager* m = Get())
        m->RegisterRPCName(name);
}

// Sends a call that starts on this machine. The server sends one copy per player and buffers the
// call itself. A client sends a single copy to the server, where ReceiveRPC reads the mode from
// the payload and RelayRPC spreads the call, so the mode argument is not consulted on the client
// paths.
void NetworkManager::PerformRPC(const std::string& name, int mode, BitStream& parameters, NetworkViewID viewID, uint32_t group)
{
    uint64_t now = netkit::Peer::GetTime();
    // A Server-mode call made on the server runs there only (the view ran it already).
    if (m_PeerType == kServer && (mode & 3) == 0)
        return;
    if (m_PeerType == kServer)
    {
        BroadcastRPC(name, &parameters, netkit::HIGH_PRIORITY, SystemAddress::Unassigned(), &now, group);
        NetworkInfo("Sent RPC call '%s' to all connected clients\n", name.c_str());
        // Bit 4 of the mode asks for buffering and the low two bits pick the audience. Mode 6, for
        // instance, is 4 + 2: broadcast now, then kept for players who join later. Stored under
        // m_PlayerID, the call is not charged to a client quota.
        if (mode & 4)
            AddRPC(name, m_PlayerID, viewID, group, parameters);
    }
    else if (m_PeerType == kClient && m_UseProxy)
    {
        if (!MaySendGroup(m_ServerAddress, static_cast<int>(group)))
            return;
        // The packet travels to the proxy, while the last two arguments of the send wrap it as a
        // proxy client message naming the server as its final destination.
        NetworkLog("Performing proxied RPC '%s' to server %s", name.c_str(), m_ServerAddress.ToString().c_str());
        if (!m_Peer.RPC(name, &parameters, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, m_ProxyAddress, false, &now,
                ID_PROXY_CLIENT_MESSAGE, m_ServerAddress))
            NetworkError("Couldn't send proxied RPC function '%s' to proxy server\n", name.c_str());
    }
    else if (m_PeerType == kClient)
    {
        if (!m_Peer.RPC(name, &parameters, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, m_ServerAddress, false, &now))
            NetworkError("Couldn't send RPC function '%s' to server\n", name.c_str());
    }
}

// Sends a call to one player by one of three routes: a server reaching a relayed player and a
// client using the proxy both wrap the call for m_ProxyAddress with the target as final address,
// and everyone else sends straight to the target. A null target or a group closed for sending
// drops the call without an error.
void NetworkManager::PerformRPCSpecificTarget(const std::string& name, PlayerRecord* target, BitStream& parameters, uint32_t group)
{
    if (!target || !MaySendGroup(target->address, static_cast<int>(group)))
        return;
    uint64_t now = netkit::Peer::GetTime();
    bool sent;
    if (m_PeerType == kServer && target->relayed)
    {
        NetworkLog("Server sending specific target RPC '%s' to %s", name.c_str(), target->address.ToString().c_str());
        sent = m_Peer.RPC(name, &parameters, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, m_ProxyAddress, false, &now,
            ID_PROXY_SERVER_MESSAGE, target->address);
    }
    else if (m_PeerType == kClient && m_UseProxy)
    {
        NetworkLog("Client sending specific target RPC '%s' to %s", name.c_str(), target->address.ToString().c_str());
        sent = m_Peer.RPC(name, &parameters, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, m_ProxyAddress, false, &now,
            ID_PROXY_CLIENT_MESSAGE, target->address);
    }
    else
        sent = m_Peer.RPC(name, &parameters, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, target->address, false, &now);
    if (!sent)
        NetworkError("Couldn't send RPC function '%s'\n", name.c_str());
}

// The one place that picks between the direct and the proxied route for calls the server
// broadcasts, relays or replays. It only returns whether the send worked; the callers log the
// failure in their own words.
bool NetworkManager::SendRPCToPlayer(const std::string& name, const BitStream* parameters, netkit::PacketPriority priority,
    const SystemAddress& address, bool relayed, const uint64_t* timestamp)
{
    if (relayed)
        return m_Peer.RPC(name, parameters, priority, netkit::RELIABLE_ORDERED, 0, m_ProxyAddress, false, timestamp,
            ID_PROXY_SERVER_MESSAGE, address);
    return m_Peer.RPC(name, parameters, priority, netkit::RELIABLE_ORDERED, 0, address, false, timestamp);
}

void NetworkManager::BroadcastRPC(const std::string& name, const BitStream* parameters, netkit::PacketPriority priority,
    const SystemAddress& except, const uint64_t* timestamp, uint32_t group)
{
    for (size_t i = 0; i < m_Players.size(); ++i)
    {
        const PlayerRecord& p = m_Players[i];
        // Skipped are the excepted address (the sender, when relaying), players for whom this
        // group is closed, and players already on their way out.
        if (p.address == except || !GroupBit(p.maskSendingGroups, static_cast<int>(group)) || p.isDisconnecting)
            continue;
        // The address and the relay flag are copied first, so nothing after the send reads the
        // reference p, which would dangle if the player list changed in the meantime.
        SystemAddress target = p.address;
        const bool relayed = p.relayed;
        if (!SendRPCToPlayer(name, parameters, priority, target, relayed, timestamp))
            NetworkError(relayed ? "Couldn't send RPC function '%s' through proxy\n" : "Couldn't send RPC function '%s'\n", name.c_str());
    }
}

// Passes a call received from a client on to the other players and buffers it if asked. ReceiveRPC
// calls this for clients too, where it does nothing. The sender's timestamp is handed on
// unchanged, so receivers see when the call was made and not when it was relayed.
void NetworkManager::RelayRPC(const std::string& name, int mode, NetworkViewID viewID, uint32_t group, uint64_t timestamp,
    const SystemAddress& sender, BitStream* parameters)
{
    NetworkLog("Relay RPC - name: %s - mode %d - sender %s", name.c_str(), mode & 3, sender.ToString().c_str());
    if (m_PeerType != kServer)
        return;
    int m = mode & 7;
    // Modes 1 and 2, with or without the buffer bit, go to other players. Low bits 0 (server only)
    // and 3 (one target) are not broadcast. For mode 5, 5 & 3 is 1 and 5 & 4 is set, so the call
    // is broadcast and then buffered under the sender's player ID.
    if (m == 1 || m == 2 || m == 5 || m == 6)
        BroadcastRPC(name, parameters, netkit::HIGH_PRIORITY, sender, &timestamp, group);
    if (mode & 4)
        AddRPC(name, GetPlayerID(sender), viewID, group, *parameters);
}

// Second half of a targeted call between two clients: ReceiveRPC has rebuilt the payload, and this
// sends it to the target, stamped with the server's current time.
void NetworkManager::PerformRPCRelaySpecificTarget(const std::string& name, BitStream* parameters, int playerID)
{
    PlayerRecord* target = GetPlayerRecord(playerID);
    if (!target)
    {
        NetworkError("Couldn't relay RPC call '%s' because the player %d is not connected", name.c_str(), playerID);
        return;
    }
    uint64_t now = netkit::Peer::GetTime();
    if (target->relayed)
        NetworkLog("Server sending proxied relay specific target RPC '%s' to %s", name.c_str(), target->address.ToString().c_str());
    if (!SendRPCToPlayer(name, parameters, netkit::HIGH_PRIORITY, target->address, target->relayed, &now))
        NetworkError("Couldn't relay RPC call '%s'", name.c_str());
}

namespace
{
// Size a buffered call counts for: its name plus its payload rounded up to whole bytes. A 4-letter
// name with 13 bits gives 4 + (13 + 7) / 8 = 6. Checking, charging and refunding all use this
// formula; if they differed, the quota counters would drift.
size_t BufferedBytes(const std::string& name, size_t bits) { return name.size() + (bits + 7) / 8; }
} // namespace

// Appends the call and charges it to its player. No limit is checked here, so calls from clients
// must have passed MayBufferFrom first. Appending keeps the list in the order the calls were made,
// which SendRPCBuffer relies on.
void NetworkManager::AddRPC(const std::string& name, int playerID, NetworkViewID viewID, uint32_t group, BitStream& parameters)
{
    m_RPCBuffer.emplace_back();
    BufferedRPC& rpc = m_RPCBuffer.back();
    rpc.name = name;
    rpc.viewID = viewID;
    rpc.playerID = playerID;
    rpc.group = static_cast<int>(group);
    // The bit count is kept along with the byte count because the payload need not end on a byte
    // boundary, and EraseBufferedRPC measures it again to refund the same size.
    rpc.stream = BitStream(parameters.GetData(), parameters.GetNumberOfBytesUsed(), parameters.GetNumberOfBitsUsed());
    // The server's own calls are not counted against any quota; only those of other players are.
    if (playerID != m_PlayerID)
    {
        const size_t bytes = BufferedBytes(name, parameters.GetNumberOfBitsUsed());
        BufferQuota& player = m_BufferedByPlayer[playerID];
        ++player.calls;
        player.bytes += bytes;
        ++m_BufferedFromClients.calls;
        m_BufferedFromClients.bytes += bytes;
    }
    NetworkInfo("Added RPC '%s' to buffer.", name.c_str());
}

// Removes one call and refunds its quota, returning the iterator to the next call. Entries must
// leave the list through here, or the counters would keep charging players for calls that are
// gone.
std::list<BufferedRPC>::iterator NetworkManager::EraseBufferedRPC(std::list<BufferedRPC>::iterator it)
{
    // The server's own calls have no entry in this map, since AddRPC does not charge them, so for
    // those the counters are left alone.
    auto player = m_BufferedByPlayer.find(it->playerID);
    if (player != m_BufferedByPlayer.end())
    {
        const size_t bytes = BufferedBytes(it->name, it->stream.GetNumberOfBitsUsed());
        // The counters are unsigned: subtracting more than they hold would wrap to a huge value
        // and block all further buffering, so each subtraction is capped at what is there.
        player->second.calls -= std::min(player->second.calls, size_t(1));
        player->second.bytes -= std::min(player->second.bytes, bytes);
        m_BufferedFromClients.calls -= std::min(m_BufferedFromClients.calls, size_t(1));
        m_BufferedFromClients.bytes -= std::min(m_BufferedFromClients.bytes, bytes);
        // Dropping the entry at zero calls keeps the map down to players who still have something
        // buffered.
        if (player->second.calls == 0)
            m_BufferedByPlayer.erase(player);
    }
    return m_RPCBuffer.erase(it);
}

// Looks up with find, so asking about a player with nothing buffered returns an empty quota and
// adds no entry.
NetworkManager::BufferQuota NetworkManager::GetBufferedFromPlayer(int playerID) const
{
    auto it = m_BufferedByPlayer.find(playerID);
    return it == m_BufferedByPlayer.end() ? BufferQuota() : it->second;
}

void NetworkManager::SetBufferLimitsForTests(size_t playerCalls, size_t playerBytes, size_t clientCalls, size_t clientBytes)
{
    m_PlayerBufferLimit = {playerCalls, playerBytes};
    m_ClientBufferLimit = {clientCalls, clientBytes};
}

// Decides whether an incoming call may go on, as far as buffering is concerned. It changes no
// quota; AddRPC charges the call later. ReceiveRPC asks before relaying, so a refused call is
// neither sent on, stored nor run. Calls without the buffer bit, and any call on a client, pass at
// once.
bool NetworkManager::MayBufferFrom(const SystemAddress& sender, const char* name, int mode, size_t bits)
{
    if (m_PeerType != kServer || (mode & 4) == 0)
        return true;
    const int player = GetPlayerID(sender);
    const int m = mode & 7;
    // A client's scripts buffer only calls to the others or to all; the rest would reach late
    // joiners as calls they refuse, or buffer for nobody.
    if (m != 5 && m != 6)
    {
        ++m_RefusedMessages;
        PeerError(sender, "RPC '%s' from player %d refused: mode %d is not one a client buffers", name, player, m);
        return false;
    }
    const size_t bytes = BufferedBytes(name, bits);
    const BufferQuota own = GetBufferedFromPlayer(player);
    // The limits are inclusive. With a limit of 100 calls, a player holding 99 passes (100 > 100
    // is false) and one holding 100 is refused. Calls and bytes are tested separately, and either
    // can refuse.
    if (own.calls + 1 > m_PlayerBufferLimit.calls || own.bytes + bytes > m_PlayerBufferLimit.bytes)
    {
        ++m_RefusedMessages;
        PeerError(sender, "Buffered RPC '%s' from player %d refused: the server buffers at most %zu calls and %zu bytes of one player (it holds %zu, %zu bytes)",
            name, player, m_PlayerBufferLimit.calls, m_PlayerBufferLimit.bytes, own.calls, own.bytes);
        return false;
    }
    // The same test against the total of all clients, so many players each within their own limit
    // still cannot grow the buffer without bound.
    if (m_BufferedFromClients.calls + 1 > m_ClientBufferLimit.calls || m_BufferedFromClients.bytes + bytes > m_ClientBufferLimit.bytes)
    {
        ++m_RefusedMessages;
        // One state of the server's whoever sends: counted as one kind, however many peers come and go.
        PeerError(SystemAddress::Unassigned(), "Buffered RPC '%s' from player %d refused: the server buffers at most %zu calls and %zu bytes of all clients (it holds %zu, %zu bytes)",
            name, player, m_ClientBufferLimit.calls, m_ClientBufferLimit.bytes, m_BufferedFromClients.calls, m_BufferedFromClients.bytes);
        return false;
    }
    return true;
}

// Replays the buffer to one player, oldest call first. The sends are reliable and ordered on one
// channel, so the calls arrive in the order they were buffered. They carry the time of the replay,
// and a failed send is logged without stopping the rest.
void NetworkManager::SendRPCBuffer(PlayerRecord& player)
{
    uint64_t now = netkit::Peer::GetTime();
    for (BufferedRPC& rpc : m_RPCBuffer)
        if (!SendRPCToPlayer(rpc.name, &rpc.stream, netkit::HIGH_PRIORITY, player.address, player.relayed, &now))
            NetworkError(player.relayed ? "Couldn't send buffered RPCs to proxied client" : "Couldn't send buffered RPCs to client");
}

// Only the server's buffer counts, so a client sends a request that the server handles in
// MsgRemoveRPCs, while any other peer type erases from its own list directly.
void NetworkManager::RemoveRPCs(int playerID, NetworkViewID viewID, uint32_t groupMask)
{
    if (m_PeerType == kClient)
    {
        m_BitStream.Reset();
        if (m_UseProxy)
        {
            m_BitStream.Write(uint8_t(ID_PROXY_CLIENT_MESSAGE));
            WriteEngineAddress(m_BitStream, m_ServerAddress);
        }
        // The order and widths from here on must match what MsgRemoveRPCs reads: message ID,
        // 32-bit player ID, view ID, 32-bit group mask.
        m_BitStream.Write(uint8_t(ID_REMOVE_RPCS));
        m_BitStream.Write(int32_t(playerID));
        viewID.Write(m_BitStream);
        m_BitStream.Write(groupMask);
        if (m_Peer.Send(m_BitStream, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, m_ServerAddress, false))
            NetworkInfo("Sent remove RPCs player command to server");
        else
            NetworkError("Failed to send remove RPCs command to network");
        return;
    }
    EraseBufferedRPCs(playerID, viewID, groupMask, -1);
}

// The buffered calls of the player (any: -1), view (any: unassigned) and groups, of those only
// the sender's own or those for a view it owns when a sender is given (-1: the server's own
// removal, any call).
void NetworkManager::EraseBufferedRPCs(int playerID, NetworkViewID viewID, uint32_t groupMask, int sender)
{
    int removed = 0;
    for (auto it = m_RPCBuffer.begin(); it != m_RPCBuffer.end();)
    {
        // All three filters must hold. With player -1 and an unassigned view, only the group mask
        // still narrows the choice.
        bool match = GroupBit(groupMask, it->group) && (viewID.IsUnassigned() || it->viewID == viewID) &&
                     (playerID == -1 || it->playerID == playerID);
        // For example, sender 3 may remove a call that player 5 buffered for a view owned by 3,
        // but not one player 5 buffered for a view of its own.
        bool allowed = sender == -1 || it->playerID == sender || GetOwnerOfViewID(it->viewID) == sender;
        if (!match || !allowed)
        {
            ++it;
            continue;
        }
        // Logged before erasing, because the entry and its strings are gone afterwards.
        NetworkInfo("RPC %s with %s, player ID %d and group %d, removed from RPC buffer.", it->name.c_str(),
            it->viewID.ToString().c_str(), it->playerID, it->group);
        // Erasing invalidates the iterator, so the loop goes on from the one returned and does not
        // advance it again.
        it = EraseBufferedRPC(it);
        ++removed;
    }
    NetworkInfo("%d RPC function were removed with RemoveRPC", removed);
}

// Server side of a client's removal request. The player ID in the message is only a filter; whose
// rights apply is worked out from the address the packet came from.
void NetworkManager::MsgRemoveRPCs(Packet& packet)
{
    if (m_PeerType != kServer)
        return;
    BitStream in(packet.data.data(), packet.length());
    uint8_t id;
    int32_t playerID, mask;
    NetworkViewID viewID;
    // Read only to move past the message ID to the fields behind it.
    in.Read(id);
    if (!in.Read(playerID) || !viewID.Read(in) || !in.Read(mask))
    {
        PeerError(packet.systemAddress, "Received an invalid remove RPCs command from %s", packet.systemAddress.ToString().c_str());
        return;
    }
    // A client may only remove what it buffered, or what was sent for a view it owns.
    int sender = GetPlayerID(packet.systemAddress);
    // An address with no player must stop here: EraseBufferedRPCs takes a sender of -1 as the
    // server itself and would let it remove any call.
    if (sender == -1)
        return;
    // The mask was written unsigned and read as a signed value of the same width; the cast
    // restores the original bits.
    EraseBufferedRPCs(playerID, viewID, uint32_t(mask), sender);
}

// Handler for the names registered through RegisterRPCName. It reads the view ID and the 3-bit
// mode that lead each payload, turns away misrouted calls, forwards targeted ones, then checks
// group and buffer limits, relays, and finally runs the call here. The checks come before the
// relay so that a refused call does not reach other players.
void NetworkManager::ReceiveRPC(netkit::RPCParameters* p)
{
    NetworkManager* m = Get();
    if (!m)
        return;
    BitStream in(p->input, (p->numberOfBitsOfData + 7) / 8, p->numberOfBitsOfData);
    NetworkViewID viewID;
    uint8_t mode = 0;
    if (!viewID.Read(in) || !in.ReadBits(&mode, 3))
    {
        m->PeerError(p->sender, "Failed to invoke arriving RPC method because the parameters didn't match the function declaration. '%s' of '%s'.", p->functionName, viewID.ToString().c_str());
        return;
    }
    m->NetworkLog("Received RPC '%s'- mode %d - sender %s", p->functionName, mode & 3, p->sender.ToString().c_str());
    // Server-mode calls are for the server: one reaching a client is not run (nor relayed).
    if ((mode & 3) == 0 && m->m_PeerType != kServer)
    {
        m->PeerError(p->sender, "RPC '%s' for the server only reached a client; it was not run", p->functionName);
        return;
    }
    // Targeted calls carry one more bit after the mode: set, it is followed by the ID of the
    // player to forward to; clear, the call is for this machine and the arguments follow directly.
    if ((mode & 3) == 3)
    {
        bool relay = false;
        if (!in.ReadBit(relay))
            return;
        if (relay)
        {
            int32_t target;
            if (!in.Read(target))
                return;
            // Only the server forwards, and only to a connected player. Checking here lets the
            // error be reported against the sender.
            if (m->m_PeerType != kServer || !m->GetPlayerRecord(target))
            {
                m->PeerError(p->sender, "Couldn't relay RPC call '%s' because the player %d is not connected", p->functionName, target);
                return;
            }
            m->NetworkLog("Relay RPC to specifc target - player ID %d", target);
            // The header is rebuilt with the relay bit cleared and the target ID left out, so the
            // receiver runs the call instead of trying to forward it. The unread rest, the
            // arguments, is appended as it is.
            BitStream out;
            viewID.Write(out);
            out.WriteBits(&mode, 3);
            out.Write0();
            out.WriteUnreadFrom(in);
            m->PerformRPCRelaySpecificTarget(p->functionName, &out, target);
            // A forwarded call ends here: the server neither runs nor buffers it.
            return;
        }
    }
    // Tests route received calls to a hook of theirs instead of to views (group 0).
    if (m->m_InvokeHook)
    {
        if (!m->MayReceiveGroup(p->sender, 0))
        {
            m->NetworkInfo("RPC %s is ignored since the group of the network view is disabled.", p->functionName);
            return;
        }
        if (!m->MayBufferFrom(p->sender, p->functionName, mode, p->numberOfBitsOfData))
            return;
        BitStream whole(p->input, (p->numberOfBitsOfData + 7) / 8, p->numberOfBitsOfData);
        m->RelayRPC(p->functionName, mode, viewID, 0, p->remoteTimestamp, p->sender, &whole);
        ReceivedRPC call;
        call.name = p->functionName;
        call.viewID = viewID;
        call.mode = mode;
        call.sender = p->sender;
        call.timestamp = double(p->remoteTimestamp) / 1000.0;
        // The stream already stands past the header, so the hook reads arguments only. It is a
        // local of this function, so the pointer is good only during the hook call.
        call.arguments = &in;
        m->m_InvokeHook(call);
        return;
    }
    // The view supplies the group, so a call for an unknown view is dropped before it can be
    // relayed or buffered.
    NetworkView* view = m->FindNetworkView(viewID);
    if (!view)
    {
        m->PeerError(p->sender, "Could't invoke RPC function '%s' because the networkView '%s' doesn't exist", p->functionName, viewID.ToString().c_str());
        return;
    }
    const int group = view->GetGroup();
    if (!m->MayReceiveGroup(p->sender, group))
    {
        m->NetworkInfo("RPC %s is ignored since the group of the network view is disabled.", p->functionName);
        return;
    }
    // Checked with the full payload size, the same size AddRPC will charge when RelayRPC stores
    // the call.
    if (!m->MayBufferFrom(p->sender, p->functionName, mode, p->numberOfBitsOfData))
        return;
    // The relay copies the whole payload (view ID and mode included): the next receiver reads it again.
    BitStream whole(p->input, (p->numberOfBitsOfData + 7) / 8, p->numberOfBitsOfData);
    m->RelayRPC(p->functionName, mode, viewID, uint32_t(group), p->remoteTimestamp, p->sender, &whole);
    // The relay may have run scripts' messages; the view must still be there.
    view = m->FindNetworkView(viewID);
    // The original stream is used here because it stands at the first argument, while the relay
    // had a separate stream starting at the header. The timestamp is divided down for scripts:
    // 2500 becomes 2.5.
    if (view && view->GetGameObject())
        InvokeRPC(*view->GetGameObject(), p->functionName, in, p->sender, viewID, double(p->remoteTimestamp) / 1000.0, *view);
}

