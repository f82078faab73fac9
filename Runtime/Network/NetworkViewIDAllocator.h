#pragma once
// Allocated view-ID numbers come in batches of batch size: batch b covers b × size … b × size + size − 1.
// The server records which player owns each batch; a client keeps the batches it was given. Batch 0
// is the server's and starts at 1 (0 is the "no ID" number). Main thread only.

#include "Runtime/Network/NetworkViewID.h"

#include <cstdint>
#include <utility>
#include <vector>

class NetworkViewIDAllocator
{
public:
    void Initialize(int batchSize, int minimumAvailable, int serverPlayer, int ownPlayer);
    // Server: the player owns a new batch; returns its number.
    uint32_t AllocateBatch(int player);
    // Server: the batch's numbers become available here.
    void AddBatch(uint32_t batch);
    // Client: a batch the server gave us.
    void FeedAvailableBatchOnClient(uint32_t batch);
    // The front number as an allocated ID, or the unassigned ID when the stock is empty.
    NetworkViewID AllocateViewID();
    int FindOwner(const NetworkViewID& id) const;
    // Batches to request so that the stock (counting pending batches) reaches the minimum.
    int ShouldRequestMoreBatches() const;

    void SetMinimumAvailable(int minimum) { m_MinimumAvailable = minimum; }
    void AddPendingRequests(int count) { m_PendingRequests += count; }
    void ReceivedPendingRequest() { if (m_PendingRequests > 0) --m_PendingRequests; }
    int GetBatchSize() const { return m_BatchSize; }
    int GetPendingRequests() const { return m_PendingRequests; }
    uint32_t GetAvailableCount() const;
    // Server: the batches handed out so far (the server's own included).
    size_t GetBatchCount() const { return m_BatchOwner.size(); }
    // Whether one more batch still has numbers the allocated-ID encoding can carry (below 2^29).
    bool CanAllocateBatch() const { return CanAllocateBatches(1); }
    bool CanAllocateBatches(size_t count) const
    {
        return (uint64_t(m_BatchOwner.size()) + count) * uint64_t(m_BatchSize) <= (uint64_t(1) << 29);
    }

private:
    std::vector<int> m_BatchOwner;
    std::vector<uint32_t> m_OwnBatches;
    std::vector<std::pair<uint32_t, uint32_t>> m_Available; // first number, count
    int m_BatchSize = 50;
    int m_MinimumAvailable = 100;
    int m_PendingRequests = 0;
    int m_OwnPlayer = -1;
    int m_ServerPlayer = 0;
};
