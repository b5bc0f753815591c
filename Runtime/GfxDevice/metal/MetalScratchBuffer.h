#pragma once
// CPU-written, GPU-read byte ranges that live for one frame, carved from
// large shared buffers ("chunks") that are recycled by frame number once the
// GPU has finished the frame that last used them. A write never waits for
// the GPU: a range that may still be read gets a fresh one instead.

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace Metal
{
    class Buffer;
    class Device;
}

// The frame numbers chunks are recycled by: the frame counter (1 at start,
// one more per frame) and the counter value of the newest presented frame
// whose command buffer completed (written by the completion handler).
struct MetalFrameClock
{
    std::atomic<int32_t> frame{1};
    std::atomic<int32_t> completed{0};
};
MetalFrameClock& GetMetalFrameClock();

struct MetalScratchChunk
{
    int32_t ownerId;
    Metal::Buffer* buffer; // retained
    int32_t frame;
    uint32_t used;
    uint32_t length;
    uint8_t* contents;
};

struct MetalScratchAllocation
{
    Metal::Buffer* buffer = nullptr; // retained
    uint8_t* contents = nullptr;
    uint32_t offset = 0;
    uint32_t size = 0;
    int32_t frame = 0;
    void Release();
};

class MetalScratchBuffer
{
public:
    MetalScratchBuffer(Metal::Device* device, int32_t id, int32_t minChunkSize, int32_t maxChunks, int32_t minKeptChunks);
    virtual ~MetalScratchBuffer();

    // A range of size bytes aligned to alignment (0: none); null only when
    // the device failed to make a chunk.
    uint8_t* Allocate(uint32_t size, MetalScratchAllocation* allocation, uint32_t alignment);
    // A range kept from frame to frame (a buffer's contents) is read in later
    // frames than the one it was taken in: the chunk that holds it counts as
    // used by that frame, so it is not handed out again while the GPU reads it.
    void MarkUsed(const MetalScratchAllocation& range, int32_t frame);
    // Once per frame: the chunk-use statistics and, every 60th frame, trimming.
    void BeginFrame();
    // Releases every pooled chunk; the current one at once when free, else
    // to the retired list that the device drains.
    void ReleaseAll();

    // Inspection.
    size_t GetPoolSize() const { return m_Pool.size(); }
    const MetalScratchChunk* GetCurrentChunk() const { return m_Current; }
    const std::deque<MetalScratchChunk*>& GetPool() const { return m_Pool; }
    int32_t GetTargetChunks() const { return m_TargetChunks; }
    int32_t GetBuffersCreated() const { return m_BuffersCreated; }

private:
    void AcquireChunk(uint32_t size);
    void CreateChunkBuffer(MetalScratchChunk& chunk, uint32_t size);
    void TrimCheck();
    static bool IsFree(const MetalScratchChunk& chunk);
    static void DestroyChunk(MetalScratchChunk* chunk);

    Metal::Device* m_Device;
    int32_t m_Id;
    int32_t m_BuffersCreated;
    int32_t m_LastFrame;
    int32_t m_MinChunkSize;
    int32_t m_MaxChunks;
    int32_t m_MinKeptChunks;
    int32_t m_TargetChunks;
    int32_t m_FramesMeasured;
    int32_t m_ChunksMeasured;
    int32_t m_ChunksThisFrame;
    int32_t m_AverageChunks;
    double m_WindowStart;
    int32_t m_MinFreeSeen;
    int32_t m_FramesSinceTrim;
    MetalScratchChunk* m_Current;
    std::deque<MetalScratchChunk*> m_Pool;
    std::recursive_mutex m_Lock;
};

// Chunks of destroyed scratch buffers still in use by the GPU. With force
// every one is released; otherwise, on frames that are a multiple of 10, the
// free ones.
void ReleaseRetiredMetalChunks(bool force);
size_t GetRetiredMetalChunkCount();
