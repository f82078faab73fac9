// View-ID batches: the server hands them out (at join and on request) and records their owners; a
// client asks for more when its stock runs low.
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkManagerInternal.h"

using netkit::BitStream;
using netkit::Packet;
using netkit::SystemAddress;
using namespace networkinternal;

// Tops up the stock before taking a number. The server adds batches on the spot, so they serve
// this very call; a client only sends requests, so its ID comes from the numbers it already holds,
// and the call fails when those have run out even though requests are on their way.
NetworkViewID NetworkManager::AllocateViewID()
{
    int n = m_NetworkViewIDAllocator.ShouldRequestMoreBatches();
    if (m_PeerType == kClient && n > 0)
    {
        // Counted as pending before the answers come, so the next call does not ask for the same
        // batches again.
        m_NetworkViewIDAllocator.AddPendingRequests(n);
        for (int i = 0; i < n; ++i)
            if (!(m_UseProxy ? m_Peer.RPC(kRPCRequestViewIDBatch, nullptr, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, m_ProxyAddress,
                                   false, nullptr, ID_PROXY_CLIENT_MESSAGE, m_ServerAddress)
                             : m_Peer.RPC(kRPCRequestViewIDBatch, nullptr, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, m_ServerAddress,
                                   false, nullptr)))
                NetworkError("Failed to request view id batch");
    }
    else if (m_PeerType == kServer && n > 0)
    {
        for (int i = 0; i < n; ++i)
            m_NetworkViewIDAllocator.AddBatch(m_NetworkViewIDAllocator.AllocateBatch(m_PlayerID));
    }
    NetworkViewID id = m_NetworkViewIDAllocator.AllocateViewID();
    // Batch 0 starts at number 1, so an unassigned result stands for an empty stock.
    if (id.IsUnassigned())
    {
        NetworkError("Failed to allocate view id because no NetworkView's were available to allocate from. You should increase the minimum client NetworkViewID count.");
        return id;
    }
    NetworkInfo("Allocating view ID %s.\n", id.ToString().c_str());
    return id;
}

bool NetworkManager::WasViewIdAllocatedByMe(NetworkViewID id) const { return m_NetworkViewIDAllocator.FindOwner(id) == m_PlayerID; }

int NetworkManager::GetOwnerOfViewID(NetworkViewID id) const { return m_NetworkViewIDAllocator.FindOwner(id); }

void NetworkManager::SetMinimumAllocatableViewIDs(int count)
{
    // The allocator works with its own copy of the minimum, so both are set together; the new
    // value counts from the next AllocateViewID.
    m_MinimumAllocatableViewIDs = count;
    m_NetworkViewIDAllocator.SetMinimumAvailable(count);
}

// Applies three limits in turn, requests per second, batches held and number space, and only then
// records a new batch. On refusal the batch argument is left untouched.
bool NetworkManager::GrantViewIDBatch(PlayerRecord& player, uint32_t& batch)
{
    const uint64_t now = netkit::Peer::GetTime();
    // A window opens with the first request at least 1000 ms after the last one began: a window
    // begun at 5000 still counts a request at 5999, and one at 6000 starts anew.
    if (now - player.batchWindowStart >= 1000)
    {
        player.batchWindowStart = now;
        player.batchRequestsInWindow = 0;
    }
    // Counted before the test, so refused requests use up the window too.
    if (++player.batchRequestsInWindow > kMaxViewIDBatchRequestsPerSecond)
    {
        PeerError(player.address, "Refused a view ID batch to player %d: more than %d requests in a second", player.playerID,
            kMaxViewIDBatchRequestsPerSecond);
        return false;
    }
    if (player.viewIDBatches >= kMaxViewIDBatchesPerPlayer)
    {
        PeerError(player.address, "Refused a view ID batch to player %d: it holds %d batches already", player.playerID, player.viewIDBatches);
        return false;
    }
    if (!m_NetworkViewIDAllocator.CanAllocateBatch())
    {
        PeerError(player.address, "Refused a view ID batch to player %d: the view ID space is used up", player.playerID);
        return false;
    }
    batch = m_NetworkViewIDAllocator.AllocateBatch(player.playerID);
    ++player.viewIDBatches;
    return true;
}

// Answers one request with one batch, which is why a client that needs three sends three requests.
void NetworkManager::RPCRequestViewIDBatch(netkit::RPCParameters* p)
{
    NetworkManager* m = Get();
    if (!m || m->m_PeerType != kServer)
        return;
    const int player = m->GetPlayerID(p->sender);
    PlayerRecord* record = player == -1 ? nullptr : m->GetPlayerRecord(player);
    if (!record)
    {
        m->PeerError(p->sender, "Failed to send RPC batch to because he is not in the player list!");
        return;
    }
    uint32_t batch = 0;
    if (!m->GrantViewIDBatch(*record, batch))
        return;
    BitStream out;
    // Fits an int32_t: CanAllocateBatch keeps the batch count times a size of at least 1 within
    // 2^29.
    out.Write(int32_t(batch));
    if (m->SendRPCToPlayer(kRPCReceiveViewIDBatch, &out, netkit::HIGH_PRIORITY, p->sender, record->relayed, nullptr))
        m->NetworkLog("Sent batch %d of size %d to %d\n", int(batch), m->m_NetworkViewIDAllocator.GetBatchSize(), player);
    else
        m->NetworkError("Failed to send RPC batch to client!");
}

void NetworkManager::RPCReceiveViewIDBatch(netkit::RPCParameters* p)
{
    NetworkManager* m = Get();
    if (!m)
        return;
    BitStream in(p->input, (p->numberOfBitsOfData + 7) / 8, p->numberOfBitsOfData);
    // Has no value until the read succeeds, so the read must stay first in the condition below.
    int32_t batch;
    // Only our server hands out batches, and only the ones we asked for; batch 0 is the server's own.
    if (!in.Read(batch) || m->m_PeerType != kClient || !m->IsOurServer(p->sender) || batch < 1 ||
        m->m_NetworkViewIDAllocator.GetPendingRequests() < 1)
    {
        m->PeerError(p->sender, "Failed receiving RPC batch index");
        return;
    }
    // Feeding the batch and lowering the pending count together leave stock plus pending
    // unchanged, so an arrival does not alter how many more are requested.
    m->m_NetworkViewIDAllocator.FeedAvailableBatchOnClient(static_cast<uint32_t>(batch));
    m->m_NetworkViewIDAllocator.ReceivedPendingRequest();
}
