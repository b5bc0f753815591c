#pragma once
// Buffers for byte-range responses, reused across requests: eight size
// classes of 128 KiB to 16 MiB, most recently returned first, trimmed by a
// one-second timer while any buffer is pooled.
#include <cstdint>

// max(0, ceil(log2 length) − 17); 0 for length 0.
int ChunkSizeClass(uint64_t length);
// A buffer of at least 'length' bytes (the class's size).
void* AcquireChunkBuffer(uint64_t length);
// Returns a buffer that carried 'length' bytes to the pool of that length's
// class.
void ReleaseChunkBuffer(void* buffer, uint64_t length);
// Starts or stops the trim timer to match the pooled count.
void UpdateChunkTrimTimer();
// One trim tick: frees the buffers that aged past their class's threshold.
void TrimChunkPool();

// Inspection and test control.
int GetPooledChunkCount();
int GetPooledChunkCount(int sizeClass);
bool IsChunkTrimTimerRunning();
// While disabled the timer is never started (ticks come from TrimChunkPool
// calls only); disabling stops a running one.
void SetChunkTrimTimerEnabled(bool enabled);
// Frees every pooled buffer (runtime clean-up does this too).
void ReleaseChunkPool();
