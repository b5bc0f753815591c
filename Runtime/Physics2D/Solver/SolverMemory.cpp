/*
 * Serves the solver's memory in layers, and also times steps and solves small matrix systems.
 * Small objects are carved from 16 KB chunks onto one free list per size class, while the arrays
 * of a step come off a stack with inline storage and a kept spill block. Chunks, tables and
 * requests that fit neither go through SolverAlloc, which counts them. The pool depends on callers
 * handing back the size they asked for, the stack on pops in the reverse order of pushes. In the
 * matrix routines a zero determinant gives a zero result.
 */
#include "Runtime/Physics2D/Solver/SolverMemory.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Physics2D/Solver/SolverMath.h"

#include <atomic>
#include <cstring>
#include <time.h>

namespace physics2d
{
namespace
{
// Counts requests, so frees do not lower it. Relaxed order is enough because no other data is
// published through it.
std::atomic<uint64_t> s_HeapAllocations{0};

// Must ascend and end at kMaxBlockSize, or BuildSizeMap would run past the table. Multiples of 16
// keep the blocks of a chunk as aligned as its base, and the smallest class still has room for a
// FreeBlockLink.
constexpr int32_t kBlockSizes[kBlockSizeClasses] = {16, 32, 64, 96, 128, 160, 192, 224, 256, 320, 384, 448, 512, 640};

// Size 1..640 to its class; built once by the first allocator.
uint8_t s_SizeMap[kMaxBlockSize + 1];
bool s_SizeMapBuilt = false;

void BuildSizeMap()
{
    if (s_SizeMapBuilt)
        return;
    int j = 0;
    s_SizeMap[0] = 0;
    for (int i = 1; i <= kMaxBlockSize; ++i)
    {
        // One step up is enough because sizes rise by one: 64 stays in class 2 (64 bytes), 65
        // moves to class 3 (96 bytes).
        if (i > kBlockSizes[j])
            ++j;
        s_SizeMap[i] = (uint8_t)j;
    }
    s_SizeMapBuilt = true;
}

// Scratch entries are rounded so that any array handed out stays 16-byte aligned.
int32_t RoundScratchSize(int32_t size) { return (size + 15) & ~15; }
} // namespace

void* SolverAlloc(int32_t size)
{
    s_HeapAllocations.fetch_add(1, std::memory_order_relaxed);
    return VELMO_MALLOC(kMemPhysics2D, (size_t)size);
}

void SolverFree(void* p)
{
    if (p)
        VELMO_FREE(kMemPhysics2D, p);
}

uint64_t GetSolverHeapAllocationCount() { return s_HeapAllocations.load(std::memory_order_relaxed); }

SmallBlockAllocator::SmallBlockAllocator()
{
    BuildSizeMap();
    m_ChunkCapacity = kChunkTableIncrement;
    m_ChunkCount = 0;
    m_Chunks = (Chunk*)SolverAlloc(m_ChunkCapacity * (int32_t)sizeof(Chunk));
    std::memset(m_Chunks, 0, m_ChunkCapacity * sizeof(Chunk));
    std::memset(m_FreeLists, 0, sizeof(m_FreeLists));
}

// Releases whole chunks, so blocks still in use die with them. Blocks above kMaxBlockSize are not
// recorded here and must go through FreeBlock first.
SmallBlockAllocator::~SmallBlockAllocator()
{
    for (int32_t i = 0; i < m_ChunkCount; ++i)
        SolverFree(m_Chunks[i].storage);
    SolverFree(m_Chunks);
}

int32_t SmallBlockAllocator::GetBlockClassSize(int32_t size)
{
    // This is static and may run before an allocator exists, so it builds the map itself. A size
    // of 100 gives 128; 0 means the pool does not serve that size.
    BuildSizeMap();
    if (size <= 0 || size > kMaxBlockSize)
        return 0;
    return kBlockSizes[s_SizeMap[size]];
}

void* SmallBlockAllocator::AllocateBlock(int32_t size)
{
    if (size <= 0)
        return nullptr;
    if (size > kMaxBlockSize)
        return SolverAlloc(size);

    int index = s_SizeMap[size];
    if (m_FreeLists[index])
    {
        FreeBlockLink* block = m_FreeLists[index];
        m_FreeLists[index] = block->next;
        return block;
    }

    if (m_ChunkCount == m_ChunkCapacity)
    {
        // Only the chunk records move; the storage they point to stays put, so blocks already
        // handed out remain valid.
        Chunk* old = m_Chunks;
        m_ChunkCapacity += kChunkTableIncrement;
        m_Chunks = (Chunk*)SolverAlloc(m_ChunkCapacity * (int32_t)sizeof(Chunk));
        std::memcpy(m_Chunks, old, m_ChunkCount * sizeof(Chunk));
        std::memset(m_Chunks + m_ChunkCount, 0, kChunkTableIncrement * sizeof(Chunk));
        SolverFree(old);
    }

    Chunk* chunk = m_Chunks + m_ChunkCount;
    chunk->storage = SolverAlloc(kBlockChunkSize);
    int32_t blockSize = kBlockSizes[index];
    chunk->blockSize = blockSize;
    // The remainder stays unused: 96-byte blocks give 170 per chunk and leave 64 bytes over. The
    // first block goes to the caller and the rest become the free list, which was empty on this
    // path.
    int32_t blockCount = kBlockChunkSize / blockSize;
    char* base = (char*)chunk->storage;
    for (int32_t i = 0; i < blockCount - 1; ++i)
    {
        FreeBlockLink* block = (FreeBlockLink*)(base + blockSize * i);
        block->next = (FreeBlockLink*)(base + blockSize * (i + 1));
    }
    ((FreeBlockLink*)(base + blockSize * (blockCount - 1)))->next = nullptr;
    m_FreeLists[index] = ((FreeBlockLink*)base)->next;
    ++m_ChunkCount;
    return base;
}

// The size must fall in the class used for allocation, since no block stores its own; it also
// decides between pool and heap. The link overwrites the start of the block, which is the next one
// handed out for its class.
void SmallBlockAllocator::FreeBlock(void* p, int32_t size)
{
    if (size <= 0 || !p)
        return;
    if (size > kMaxBlockSize)
    {
        SolverFree(p);
        return;
    }
    int index = s_SizeMap[size];
    FreeBlockLink* block = (FreeBlockLink*)p;
    block->next = m_FreeLists[index];
    m_FreeLists[index] = block;
}

ScratchStackAllocator::ScratchStackAllocator()
    : m_Index(0), m_Allocation(0), m_MaxAllocation(0), m_EntryCount(0), m_HeapFallbacks(0), m_Spill(nullptr), m_SpillCapacity(0),
      m_SpillIndex(0), m_SpillDemand(0), m_SpillPeakDemand(0)
{
}

ScratchStackAllocator::~ScratchStackAllocator()
{
    // Every push is popped within the step; a leftover heap entry is freed here.
    while (m_EntryCount > 0)
    {
        Entry& e = m_Entries[--m_EntryCount];
        if (e.source == kHeap)
            SolverFree(e.data);
    }
    SolverFree(m_Spill);
}

void* ScratchStackAllocator::PushScratch(int32_t size)
{
    // A full table returns null and records no entry, so such a push must not be matched by a pop.
    if (m_EntryCount >= kMaxScratchEntries)
        return nullptr;
    size = RoundScratchSize(size);
    Entry* entry = m_Entries + m_EntryCount;
    entry->size = size;
    // With 102000 of 102400 bytes used, a request for 500 rounds to 512 and spills, yet a later
    // one for 400 still fits inline. Each entry therefore records its source.
    if (m_Index + size > kScratchStackSize)
    {
        ++m_HeapFallbacks;
        // Demand includes the bytes served by the heap as well as the spill block, so its peak is
        // the capacity that would have covered them all.
        m_SpillDemand += size;
        if (m_SpillDemand > m_SpillPeakDemand)
            m_SpillPeakDemand = m_SpillDemand;
        if (m_SpillIndex + size <= m_SpillCapacity)
        {
            entry->data = m_Spill + m_SpillIndex;
            entry->source = kSpill;
            m_SpillIndex += size;
        }
        else
        {
            entry->data = (char*)SolverAlloc(size);
            entry->source = kHeap;
        }
    }
    else
    {
        entry->data = m_Data + m_Index;
        entry->source = kInline;
        m_Index += size;
    }
    m_Allocation += size;
    if (m_Allocation > m_MaxAllocation)
        m_MaxAllocation = m_Allocation;
    ++m_EntryCount;
    return entry->data;
}

// Undoes the latest push whatever p is; p itself is used only to free a heap entry, so it must be
// the pointer that push returned.
void ScratchStackAllocator::PopScratch(void* p)
{
    if (m_EntryCount <= 0)
        return;
    Entry* entry = m_Entries + m_EntryCount - 1;
    if (entry->source == kInline)
        m_Index -= entry->size;
    else
    {
        if (entry->source == kHeap)
            SolverFree(p);
        else
            m_SpillIndex -= entry->size;
        m_SpillDemand -= entry->size;
    }
    m_Allocation -= entry->size;
    --m_EntryCount;
    // Growth waits for an empty stack because live entries may point into the old block.
    if (m_EntryCount == 0 && m_SpillPeakDemand > m_SpillCapacity)
        GrowSpill();
}

void ScratchStackAllocator::GrowSpill()
{
    // Nothing is outstanding, so the old block holds nothing.
    SolverFree(m_Spill);
    m_Spill = (char*)SolverAlloc(m_SpillPeakDemand);
    // If the allocation fails, zero capacity sends later spills to the heap one by one.
    m_SpillCapacity = m_Spill ? m_SpillPeakDemand : 0;
    m_SpillIndex = 0;
}

void StepTimer::Reset()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    m_StartSeconds = ts.tv_sec;
    m_StartMicroseconds = ts.tv_nsec / 1000;
}

float StepTimer::GetMilliseconds() const
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The microsecond part may be negative and still add up: from 1 s 900000 us to 2 s 100000 us
    // is 1000 - 800 = 200 ms.
    return (float)(ts.tv_sec - m_StartSeconds) * 1000.0f + (float)(ts.tv_nsec / 1000 - m_StartMicroseconds) * 0.001f;
}

// Cramer's rule over the columns of a: each unknown replaces its own column with b.
Vec3 SolveLinear3(const Mat33& a, const Vec3& b)
{
    float det = Dot(a.ex, Cross(a.ey, a.ez));
    if (det != 0.0f)
        det = 1.0f / det;
    Vec3 x;
    x.x = det * Dot(b, Cross(a.ey, a.ez));
    x.y = det * Dot(a.ex, Cross(b, a.ez));
    x.z = det * Dot(a.ex, Cross(a.ey, b));
    return x;
}

Vec2 SolveLinear2(const Mat33& a, const Vec2& b)
{
    float a11 = a.ex.x, a12 = a.ey.x, a21 = a.ex.y, a22 = a.ey.y;
    float det = a11 * a22 - a12 * a21;
    if (det != 0.0f)
        det = 1.0f / det;
    return {det * (a22 * b.x - a12 * b.y), det * (a11 * b.y - a21 * b.x)};
}

void InvertUpper2x2(const Mat33& m, Mat33& out)
{
    float a = m.ex.x, b = m.ey.x, c = m.ex.y, d = m.ey.y;
    float det = a * d - b * c;
    if (det != 0.0f)
        det = 1.0f / det;
    out.ex = {det * d, -det * c, 0.0f};
    out.ey = {-det * b, det * a, 0.0f};
    out.ez = {0.0f, 0.0f, 0.0f};
}

// The cofactors read only the upper triangle but the determinant reads every column, so m must
// really be symmetric. All inputs are read before out is written, so both may be the same matrix.
void InvertSymmetric3x3(const Mat33& m, Mat33& out)
{
    float det = Dot(m.ex, Cross(m.ey, m.ez));
    if (det != 0.0f)
        det = 1.0f / det;
    float a11 = m.ex.x, a12 = m.ey.x, a13 = m.ez.x;
    float a22 = m.ey.y, a23 = m.ez.y;
    float a33 = m.ez.z;
    out.ex.x = det * (a22 * a33 - a23 * a23);
    out.ex.y = det * (a13 * a23 - a12 * a33);
    out.ex.z = det * (a12 * a23 - a13 * a22);
    out.ey.x = out.ex.y;
    out.ey.y = det * (a11 * a33 - a13 * a13);
    out.ey.z = det * (a13 * a12 - a11 * a23);
    out.ez.x = out.ex.z;
    out.ez.y = out.ey.z;
    out.ez.z = det * (a11 * a22 - a12 * a12);
}
} // namespace physics2d
