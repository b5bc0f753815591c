/*
 * Hands out view ids in numbered batches and finds the owner of an id by dividing it by the batch
 * size.
 */
#include "Runtime/Networking/ViewIDAllocator.h"

ViewIDAllocator::ViewIDAllocator() : m_BatchOwners(kMemNetwork), m_OwnBatches(kMemNetwork), m_FreeRanges(kMemNetwork)
{
}

void ViewIDAllocator::Reset(int32_t batchSize, int32_t minimumViewIDs, int32_t serverPlayerID, int32_t ownPlayerID)
{
    m_BatchSize = batchSize;
    m_MinimumViewIDs = minimumViewIDs;
    m_BatchOwners.clear();
    m_OwnBatches.clear();
    m_FreeRanges.clear();
    m_PendingBatchRequests = 0;
    m_ServerPlayerID = serverPlayerID;
    m_OwnPlayerID = ownPlayerID;
}

void ViewIDAllocator::AddBatch(uint32_t batch)
{
    m_OwnBatches.push_back(batch);
    // A free range is a first id and a length: batch 3 of size 50 gives 150 and 50.
    m_FreeRanges.push_back(std::make_pair(batch * uint32_t(m_BatchSize), uint32_t(m_BatchSize)));
}

uint32_t ViewIDAllocator::AllocateBatch(int32_t playerID)
{
    m_BatchOwners.push_back(playerID);
    return uint32_t(m_BatchOwners.size() - 1);
}

int32_t ViewIDAllocator::FindOwner(const NetworkViewID& viewID) const
{
    if (viewID.type == 1)
        return m_ServerPlayerID;
    // With size 50, id 120 lies in batch 2. A size of zero or less skips the division.
    const uint32_t batch = m_BatchSize > 0 ? viewID.id / uint32_t(m_BatchSize) : 0;
    // Without own batches the owner table decides; otherwise a foreign batch counts as the
    // server's.
    if (m_OwnBatches.empty())
        return batch < m_BatchOwners.size() ? m_BatchOwners[batch] : -1;
    for (uint32_t own : m_OwnBatches)
        if (own == batch)
            return m_OwnPlayerID;
    return m_ServerPlayerID;
}
