/*
 * Hands out allocated view-ID numbers from ranges of first number and count, and tells which
 * player a number belongs to. On the server AllocateBatch records the owner and AddBatch stocks
 * the numbers; a client does both through FeedAvailableBatchOnClient. Initialize drops all of
 * this, so it must come before any batch is handed out.
 */
#include "Runtime/Network/NetworkViewIDAllocator.h"

#include <algorithm>

void NetworkViewIDAllocator::Initialize(int batchSize, int minimumAvailable, int serverPlayer, int ownPlayer)
{
    // At least 1, because FindOwner and ShouldRequestMoreBatches divide by it.
    m_BatchSize = batchSize > 0 ? batchSize : 1;
    m_MinimumAvailable = minimumAvailable;
    m_ServerPlayer = serverPlayer;
    m_OwnPlayer = ownPlayer;
    m_BatchOwner.clear();
    m_OwnBatches.clear();
    m_Available.clear();
    m_PendingRequests = 0;
}

uint32_t NetworkViewIDAllocator::AllocateBatch(int player)
{
    m_BatchOwner.push_back(player);
    return static_cast<uint32_t>(m_BatchOwner.size() - 1);
}

void NetworkViewIDAllocator::AddBatch(uint32_t batch)
{
    uint32_t size = static_cast<uint32_t>(m_BatchSize);
    if (batch == 0)
    {
        if (size > 1)
            m_Available.push_back({1, size - 1});
        return;
    }
    m_Available.push_back({batch * size, size});
}

void NetworkViewIDAllocator::FeedAvailableBatchOnClient(uint32_t batch)
{
    m_OwnBatches.push_back(batch);
    m_Available.push_back({batch * static_cast<uint32_t>(m_BatchSize), static_cast<uint32_t>(m_BatchSize)});
}

NetworkViewID NetworkViewIDAllocator::AllocateViewID()
{
    if (m_Available.empty())
        return NetworkViewID();
    auto& front = m_Available.front();
    NetworkViewID id = NetworkViewID::Allocated(front.first);
    ++front.first;
    // Ranges in stock are never empty, so the count cannot wrap: {50, 50} gives ID 50 and leaves
    // {51, 49}.
    if (--front.second == 0)
        m_Available.erase(m_Available.begin());
    return id;
}

int NetworkViewIDAllocator::FindOwner(const NetworkViewID& id) const
{
    if (id.IsSceneID())
        return m_ServerPlayer;
    uint32_t batch = id.m_ID / static_cast<uint32_t>(m_BatchSize);
    // With no batches of its own, this peer goes by the server's owner table, where -1 means no
    // owner on record. With batches of 50, ID 120 falls in batch 2.
    if (m_OwnBatches.empty())
        return batch < m_BatchOwner.size() ? m_BatchOwner[batch] : -1;
    return std::find(m_OwnBatches.begin(), m_OwnBatches.end(), batch) != m_OwnBatches.end() ? m_OwnPlayer : m_ServerPlayer;
}

uint32_t NetworkViewIDAllocator::GetAvailableCount() const
{
    uint32_t total = 0;
    for (const auto& r : m_Available)
        total += r.second;
    return total;
}

int NetworkViewIDAllocator::ShouldRequestMoreBatches() const
{
    int64_t available = int64_t(GetAvailableCount()) + int64_t(m_BatchSize) * m_PendingRequests;
    // Rounds up: with a minimum of 100, 49 in stock, none pending and batches of 50, (100 - 49 -
    // 1) / 50 + 1 gives 2, as one batch would reach only 99.
    if (available < m_MinimumAvailable)
        return static_cast<int>((m_MinimumAvailable - available - 1) / m_BatchSize + 1);
    return 0;
}
