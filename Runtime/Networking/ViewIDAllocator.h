#pragma once
// View ids in batches: the server gives each joining client whole batches
// (batch b covers allocated ids b x batch size to (b + 1) x batch size - 1)
// and remembers whose each batch is; a client remembers the batches it got.

#include <cstdint>
#include <utility>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Networking/NetworkTypes.h"

class ViewIDAllocator
{
public:
    ViewIDAllocator();

    void Reset(int32_t batchSize, int32_t minimumViewIDs, int32_t serverPlayerID, int32_t ownPlayerID);
    void AddBatch(uint32_t batch);
    // The server's side: the batch's index, owned by the player from now on.
    uint32_t AllocateBatch(int32_t playerID);
    // The player whose view id it is; -1 for a batch the server never gave.
    int32_t FindOwner(const NetworkViewID& viewID) const;

    int32_t GetBatchSize() const { return m_BatchSize; }
    int32_t GetMinimumViewIDs() const { return m_MinimumViewIDs; }
    int32_t GetPendingBatchRequests() const { return m_PendingBatchRequests; }
    void SetPendingBatchRequests(int32_t n) { m_PendingBatchRequests = n; }
    const dynamic_array<uint32_t>& GetOwnBatches() const { return m_OwnBatches; }
    const dynamic_array<std::pair<uint32_t, uint32_t>>& GetFreeRanges() const { return m_FreeRanges; }
    int32_t GetServerPlayerID() const { return m_ServerPlayerID; }
    int32_t GetOwnPlayerID() const { return m_OwnPlayerID; }

private:
    dynamic_array<int32_t> m_BatchOwners;
    dynamic_array<uint32_t> m_OwnBatches;
    dynamic_array<std::pair<uint32_t, uint32_t>> m_FreeRanges;
    int32_t m_BatchSize = 50;
    int32_t m_MinimumViewIDs = 100;
    int32_t m_PendingBatchRequests = 0;
    int32_t m_OwnPlayerID = 0;
    int32_t m_ServerPlayerID = -1;
};
