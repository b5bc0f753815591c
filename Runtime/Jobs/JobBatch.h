#pragma once
// Splitting work into job batches, and compacting what the batches wrote.

#include "Runtime/Containers/DynamicArray.h"

// Range i of a split: {start, count, total number of batches}.
struct JobBatchRange
{
    int start;
    int count;
    int batchCount;
};

// Number of batches for itemCount items of at least minItemsPerBatch each:
// 1 without workers; else the smallest of 2 * workers + 2, the items divided
// by the minimum (rounded up) and 16. A minimum of 0 gives 0.
int GetJobBatchCount(int itemCount, int minItemsPerBatch);
// Fills ranges (room for 16) and answers the number of ranges.
int SplitIntoJobBatches(JobBatchRange* ranges, int itemCount, int minItemsPerBatch);

// One piece of a list inside a batch: {offset in the list, length}.
struct JobBatchListRange
{
    int offset;
    int length;
};

// A batch: its ranges are ranges[firstRange .. firstRange + rangeCount).
struct JobBatchRecord
{
    int firstRange;
    int rangeCount;
};

// Spreads several lists of elements over batches of a fixed capacity.
struct JobBatchBuilder
{
    int currentBatch;
    int elementsInBatch;
    int listCounter;
    dynamic_array<JobBatchRecord>* batches;
    int batchCapacity;

    // The first element added opens batch 0.
    JobBatchBuilder(dynamic_array<JobBatchRecord>& batchRecords, int capacity);

    struct Added
    {
        int firstRange;
        int rangeCount;
    };

    // Appends the list's pieces to ranges and the list's running number to
    // listIndices (one per piece), opening new batches whenever the current
    // one is full.
    static Added AddList(JobBatchBuilder& builder, int elementCount, dynamic_array<JobBatchListRange>& ranges, dynamic_array<int>& listIndices);
};

// A run of results a batch wrote: indices [start, start + count).
struct JobBatchOutput
{
    int start;
    int count;
};

// The end of the last non-empty run (0 when every run is empty).
int GetBatchedOutputEnd(const JobBatchOutput* outputs, int count);
// From the last run down to the run after floor, the first non-empty run
// gives up its last element, whose index is answered; -1 when none.
int TakeLastBatchedOutput(JobBatchOutput* outputs, int count, int floor);
