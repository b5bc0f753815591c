/*
 * Cuts an item count into ranges, packs lists of elements into batches of fixed capacity, and
 * reads or shrinks the runs of results that batches wrote. SplitIntoJobBatches bases its ranges on
 * GetJobBatchCount. A JobBatchBuilder keeps its fill level between AddList calls, so consecutive
 * lists can share a batch.
 */
#include "Runtime/Jobs/JobBatch.h"

#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
const int kMaxJobBatches = 16;

int DivideRoundUp(int value, int divisor)
{
    return (value + divisor - 1) / divisor;
}
} // namespace

int GetJobBatchCount(int itemCount, int minItemsPerBatch)
{
    int workers = GetJobWorkerCount();
    if (workers <= 0)
        return 1;
    if (minItemsPerBatch <= 0 || itemCount <= 0)
        return 0;
    // With 3 workers, 100 items and a minimum of 10, the workers allow 8 and the minimum 10, so 8
    // is the answer.
    int count = 2 * workers + 2;
    int byMinimum = DivideRoundUp(itemCount, minItemsPerBatch);
    if (byMinimum < count)
        count = byMinimum;
    if (kMaxJobBatches < count)
        count = kMaxJobBatches;
    return count;
}

int SplitIntoJobBatches(JobBatchRange* ranges, int itemCount, int minItemsPerBatch)
{
    if (!ranges || itemCount <= 0)
        return 0;
    int batches = GetJobBatchCount(itemCount, minItemsPerBatch);
    if (batches <= 0)
        return 0;
    int perBatch = DivideRoundUp(itemCount, batches);
    // Rounding up can leave batches without items: 10 items over 6 batches make 2 each and fill 5
    // ranges. Counting again avoids an empty sixth.
    int count = DivideRoundUp(itemCount, perBatch);
    for (int i = 0; i < count; ++i)
    {
        ranges[i].start = i * perBatch;
        ranges[i].count = (i == count - 1) ? itemCount - i * perBatch : perBatch;
        ranges[i].batchCount = count;
    }
    return count;
}

// Starting out full makes AddList open a batch before it indexes with currentBatch, which is still
// -1.
JobBatchBuilder::JobBatchBuilder(dynamic_array<JobBatchRecord>& batchRecords, int capacity)
    : currentBatch(-1), elementsInBatch(capacity), listCounter(0), batches(&batchRecords), batchCapacity(capacity)
{
}

JobBatchBuilder::Added JobBatchBuilder::AddList(JobBatchBuilder& builder, int elementCount, dynamic_array<JobBatchListRange>& ranges, dynamic_array<int>& listIndices)
{
    Added added = {static_cast<int>(ranges.size()), 0};
    if (builder.batchCapacity <= 0)
    {
        ErrorString("JobBatchBuilder: the batch capacity must be positive");
        return added;
    }
    int offset = 0;
    while (offset < elementCount)
    {
        // With capacity 10, a list of 7 and then one of 8 give {0, 7} and {0, 3} in batch 0 and
        // {3, 5} in batch 1.
        if (builder.elementsInBatch >= builder.batchCapacity)
        {
            ++builder.currentBatch;
            builder.elementsInBatch = 0;
            // A batch's ranges are found by position, so calls on one builder must append to the
            // same ranges array with nothing added in between.
            JobBatchRecord record = {static_cast<int>(ranges.size()), 0};
            builder.batches->push_back(record);
        }
        int room = builder.batchCapacity - builder.elementsInBatch;
        int length = elementCount - offset < room ? elementCount - offset : room;
        JobBatchListRange range = {offset, length};
        ranges.push_back(range);
        listIndices.push_back(builder.listCounter);
        (*builder.batches)[builder.currentBatch].rangeCount++;
        builder.elementsInBatch += length;
        offset += length;
        ++added.rangeCount;
    }
    // Empty lists count too, so the numbers follow the order of the calls.
    ++builder.listCounter;
    return added;
}

int GetBatchedOutputEnd(const JobBatchOutput* outputs, int count)
{
    for (int i = count - 1; i >= 0; --i)
    {
        if (outputs[i].count != 0)
            return outputs[i].start + outputs[i].count;
    }
    return 0;
}

int TakeLastBatchedOutput(JobBatchOutput* outputs, int count, int floor)
{
    for (int i = count - 1; i > floor; --i)
    {
        if (outputs[i].count != 0)
        {
            // A run {20, 3} becomes {20, 2} and answers 22.
            --outputs[i].count;
            return outputs[i].start + outputs[i].count;
        }
    }
    return -1;
}
