/*
 * Manages one caller-supplied memory block as a heap whose free blocks are sorted into lists by
 * size class, with two levels of bitmaps to find a non-empty list without searching. Create lays
 * out the control structure, one large free block and an end sentinel. Memalign takes a block off
 * a list, trims it and marks it used; Free merges it with free neighbours and puts the result
 * back. Blocks lie end to end, so a neighbour is found from sizes and flag bits alone. Two free
 * blocks must not stay adjacent, and bitmaps must match the lists. No lock is taken, so callers
 * have to serialize access to a heap.
 */
#include "Runtime/Allocator/TLSF.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Runtime/Allocator/AllocatorConsole.h"
#include "Runtime/Allocator/AllocatorSanitizer.h"

// Every function here reads and writes block headers inside memory that the
// sanitizer build keeps poisoned, hence the attribute on all of them.
#define TLSF_FN static VELMO_NO_SANITIZE_ADDRESS

namespace
{
enum : size_t
{
    kSLIndexCountLog2 = 5,
    kAlignSizeLog2 = 3,
    kAlignSize = 1 << kAlignSizeLog2,
    kFLIndexMax = 32,
    kSLIndexCount = 1 << kSLIndexCountLog2,
    kFLIndexShift = kSLIndexCountLog2 + kAlignSizeLog2,
    // 32 - 8 + 1 = 25 first-level classes. Class 0 covers the sizes below 256 in steps of 8, and
    // each further class covers one power of two in 32 steps.
    kFLIndexCount = kFLIndexMax - kFLIndexShift + 1,
    kSmallBlockSize = 1 << kFLIndexShift
};

// A block's header. prevPhys belongs to the previous block (its last word)
// and is only valid while that block is free; nextFree/prevFree are only
// valid while this block is free.
struct BlockHeader
{
    BlockHeader* prevPhys;
    size_t size; // bit 0: this block free; bit 1: previous block free
    BlockHeader* nextFree;
    BlockHeader* prevFree;
};

// Sizes are multiples of 8, which leaves the low bits of the size word free for these flags.
const size_t kBlockHeaderFreeBit = 1;
const size_t kBlockHeaderPrevFreeBit = 2;
const size_t kBlockHeaderOverhead = sizeof(size_t);
// The payload starts 16 bytes after the header address, right behind the size word. The list links
// therefore overlap the payload and are lost once the block is handed out.
const size_t kBlockStartOffset = offsetof(BlockHeader, size) + sizeof(size_t);
// 32 - 8 = 24 bytes: a free block must hold its two links plus the prevPhys word of the block
// after it.
const size_t kBlockSizeMin = sizeof(BlockHeader) - sizeof(BlockHeader*);
const size_t kBlockSizeMax = size_t(1) << kFLIndexMax;
const size_t kPoolOverhead = 2 * kBlockHeaderOverhead;

struct ControlBlock
{
    // List ends point here instead of at null, so linking and unlinking can write through both
    // neighbours without a test.
    BlockHeader blockNull; // end of every free list
    uint32_t flBitmap;
    uint32_t slBitmap[kFLIndexCount];
    BlockHeader* blocks[kFLIndexCount][kSLIndexCount];
};

static_assert(sizeof(ControlBlock) + kPoolOverhead + kBlockSizeMin == 6576, "pool size floor");

TLSF_FN int FindFirstSet(uint32_t w) { return w ? __builtin_ctz(w) : -1; }
TLSF_FN int FindLastSet(size_t w) { return w ? int(sizeof(size_t) * 8 - 1 - __builtin_clzl(w)) : -1; }

TLSF_FN size_t BlockGetSize(const BlockHeader* b) { return b->size & ~(kBlockHeaderFreeBit | kBlockHeaderPrevFreeBit); }
// Keeps the two flag bits already in the word, so on fresh memory they are whatever was there
// until the caller sets them.
TLSF_FN void BlockSetSize(BlockHeader* b, size_t size) { b->size = size | (b->size & (kBlockHeaderFreeBit | kBlockHeaderPrevFreeBit)); }
TLSF_FN bool BlockIsLast(const BlockHeader* b) { return BlockGetSize(b) == 0; }
TLSF_FN bool BlockIsFree(const BlockHeader* b) { return (b->size & kBlockHeaderFreeBit) != 0; }
TLSF_FN void BlockSetFree(BlockHeader* b) { b->size |= kBlockHeaderFreeBit; }
TLSF_FN void BlockSetUsed(BlockHeader* b) { b->size &= ~kBlockHeaderFreeBit; }
TLSF_FN bool BlockIsPrevFree(const BlockHeader* b) { return (b->size & kBlockHeaderPrevFreeBit) != 0; }
TLSF_FN void BlockSetPrevFree(BlockHeader* b) { b->size |= kBlockHeaderPrevFreeBit; }
TLSF_FN void BlockSetPrevUsed(BlockHeader* b) { b->size &= ~kBlockHeaderPrevFreeBit; }

TLSF_FN BlockHeader* BlockFromPtr(const void* ptr) { return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(ptr)) - kBlockStartOffset); }
TLSF_FN void* BlockToPtr(const BlockHeader* b) { return const_cast<char*>(reinterpret_cast<const char*>(b)) + kBlockStartOffset; }
TLSF_FN BlockHeader* OffsetToBlock(const void* ptr, ptrdiff_t offset) { return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(ptr)) + offset); }
// The next header begins in the last word of this payload. A 40-byte payload at 1000 has its
// successor's header at 1032, with prevPhys at 1032, size at 1040 and payload at 1048.
TLSF_FN BlockHeader* BlockNext(const BlockHeader* b) { return OffsetToBlock(BlockToPtr(b), ptrdiff_t(BlockGetSize(b) - kBlockHeaderOverhead)); }
TLSF_FN BlockHeader* BlockPrev(const BlockHeader* b) { return b->prevPhys; }

TLSF_FN BlockHeader* BlockLinkNext(BlockHeader* b)
{
    BlockHeader* next = BlockNext(b);
    next->prevPhys = b;
    return next;
}

TLSF_FN void BlockMarkAsFree(BlockHeader* b)
{
    // Stores the back pointer before raising the flag in the next block that declares it valid;
    // BlockMergePrev follows it on that flag.
    BlockHeader* next = BlockLinkNext(b);
    BlockSetPrevFree(next);
    BlockSetFree(b);
}

TLSF_FN void BlockMarkAsUsed(BlockHeader* b)
{
    // From here on the last payload word belongs to the user, so the next block must no longer
    // read it as prevPhys.
    BlockSetPrevUsed(BlockNext(b));
    BlockSetUsed(b);
}

TLSF_FN size_t TlsfAlignUp(size_t x, size_t align) { return (x + (align - 1)) & ~(align - 1); }
namespace tlsf_local
{
TLSF_FN size_t AlignDown(size_t x, size_t align) { return x - (x & (align - 1)); }
} // namespace tlsf_local
TLSF_FN void* AlignPtr(const void* ptr, size_t align) { return reinterpret_cast<void*>(TlsfAlignUp(reinterpret_cast<uintptr_t>(ptr), align)); }

// Request size raised to the granule and the minimum block; 0 when too large.
TLSF_FN size_t AdjustRequestSize(size_t size, size_t align)
{
    // 0 is the failure value for both an empty and an oversized request, and callers test for it.
    // Otherwise 1 becomes 24 and 30 becomes 32 with an alignment of 8.
    if (!size)
        return 0;
    size_t aligned = TlsfAlignUp(size, align);
    // The first comparison catches rounding that wrapped past the top of size_t.
    if (aligned < size || aligned >= kBlockSizeMax)
        return 0;
    return aligned < kBlockSizeMin ? kBlockSizeMin : aligned;
}

TLSF_FN void MappingInsert(size_t size, int* fli, int* sli)
{
    int fl, sl;
    if (size < kSmallBlockSize)
    {
        fl = 0;
        // Steps of 256 / 32 = 8 bytes, so 40 lands in list 5.
        sl = int(size) / (kSmallBlockSize / kSLIndexCount);
    }
    else
    {
        fl = FindLastSet(size);
        // The five bits below the leading one select the list; the xor strips the leading one. For
        // 1000 the top bit is 9, 1000 >> 4 is 62, and 62 ^ 32 gives 30. With fl = 9 - 7 = 2, list
        // (2, 30) holds 992 to 1007.
        sl = int(size >> (fl - kSLIndexCountLog2)) ^ (1 << kSLIndexCountLog2);
        fl -= kFLIndexShift - 1;
    }
    *fli = fl;
    *sli = sl;
}

// Rounds the size up to the next class so that any block of that class fits.
TLSF_FN void MappingSearch(size_t size, int* fli, int* sli)
{
    // A request for 1000 would otherwise search a list that may start with a block of 992. Adding
    // 15 gives 1015, which maps to (2, 31), where the smallest block is 1008. The first block
    // found can then be taken unseen, at the price of passing over a 1000-byte block in the lower
    // list.
    if (size >= kSmallBlockSize)
        size += (size_t(1) << (FindLastSet(size) - kSLIndexCountLog2)) - 1;
    MappingInsert(size, fli, sli);
}

TLSF_FN BlockHeader* SearchSuitableBlock(ControlBlock* c, int* fli, int* sli)
{
    int fl = *fli;
    if (fl >= int(kFLIndexCount))
        return nullptr;
    // Masks off lists below sli, whose blocks may be too small; the lowest remaining bit is the
    // tightest fit.
    uint32_t slMap = c->slBitmap[fl] & (~0u << *sli);
    if (!slMap)
    {
        // Nothing in this power of two, so the next larger non-empty one is used. Its lists all
        // fit, hence no mask on its second-level bits.
        uint32_t flMap = fl + 1 < 32 ? c->flBitmap & (~0u << (fl + 1)) : 0;
        if (!flMap)
            return nullptr;
        fl = FindFirstSet(flMap);
        *fli = fl;
        slMap = c->slBitmap[fl];
    }
    int sl = FindFirstSet(slMap);
    *sli = sl;
    return c->blocks[fl][sl];
}

TLSF_FN void RemoveFreeBlock(ControlBlock* c, BlockHeader* b, int fl, int sl)
{
    BlockHeader* prev = b->prevFree;
    BlockHeader* next = b->nextFree;
    // At either end of the list one of these writes lands in blockNull, where it does no harm.
    next->prevFree = prev;
    prev->nextFree = next;
    if (c->blocks[fl][sl] == b)
    {
        c->blocks[fl][sl] = next;
        // An emptied list must clear its bit, and the first-level bit once the last list of the
        // class is gone, or a search would return blockNull as a block.
        if (next == &c->blockNull)
        {
            c->slBitmap[fl] &= ~(1u << sl);
            if (!c->slBitmap[fl])
                c->flBitmap &= ~(1u << fl);
        }
    }
}

TLSF_FN void InsertFreeBlock(ControlBlock* c, BlockHeader* b, int fl, int sl)
{
    BlockHeader* current = c->blocks[fl][sl];
    b->nextFree = current;
    b->prevFree = &c->blockNull;
    current->prevFree = b;
    c->blocks[fl][sl] = b;
    c->flBitmap |= 1u << fl;
    c->slBitmap[fl] |= 1u << sl;
}

TLSF_FN void BlockRemove(ControlBlock* c, BlockHeader* b)
{
    int fl, sl;
    // The list is recomputed from the size, so a block must be removed before its size changes and
    // inserted after.
    MappingInsert(BlockGetSize(b), &fl, &sl);
    RemoveFreeBlock(c, b, fl, sl);
}

TLSF_FN void BlockInsert(ControlBlock* c, BlockHeader* b)
{
    int fl, sl;
    MappingInsert(BlockGetSize(b), &fl, &sl);
    InsertFreeBlock(c, b, fl, sl);
}

// The cut costs 8 bytes for the new size word, and the rest must reach 24: a block of 128 can be
// cut to 96, leaving 24, while one of 120 stays whole.
TLSF_FN bool BlockCanSplit(const BlockHeader* b, size_t size) { return BlockGetSize(b) >= sizeof(BlockHeader) + size; }

// Cuts b to size and answers the free remainder.
TLSF_FN BlockHeader* BlockSplit(BlockHeader* b, size_t size)
{
    BlockHeader* remaining = OffsetToBlock(BlockToPtr(b), ptrdiff_t(size - kBlockHeaderOverhead));
    size_t remainSize = BlockGetSize(b) - (size + kBlockHeaderOverhead);
    // The size word of the new block lies in old payload, so its previous-free bit is arbitrary
    // here. BlockMarkAsFree sets the free bit; each caller must then set the other one to match b.
    BlockSetSize(remaining, remainSize);
    BlockSetSize(b, size);
    BlockMarkAsFree(remaining);
    return remaining;
}

TLSF_FN BlockHeader* BlockAbsorb(BlockHeader* prev, BlockHeader* b)
{
    // The absorbed size word becomes payload as well, hence the extra 8 bytes. Both terms are
    // multiples of 8, so the flags of prev survive the addition.
    prev->size += BlockGetSize(b) + kBlockHeaderOverhead;
    BlockLinkNext(prev);
    return prev;
}

TLSF_FN BlockHeader* BlockMergePrev(ControlBlock* c, BlockHeader* b)
{
    if (BlockIsPrevFree(b))
    {
        BlockHeader* prev = BlockPrev(b);
        // Unlinked first, while its size still names the list it is in.
        BlockRemove(c, prev);
        b = BlockAbsorb(prev, b);
    }
    return b;
}

TLSF_FN BlockHeader* BlockMergeNext(ControlBlock* c, BlockHeader* b)
{
    BlockHeader* next = BlockNext(b);
    if (BlockIsFree(next))
    {
        BlockRemove(c, next);
        b = BlockAbsorb(b, next);
    }
    return b;
}

TLSF_FN void BlockTrimFree(ControlBlock* c, BlockHeader* b, size_t size)
{
    if (BlockCanSplit(b, size))
    {
        BlockHeader* remaining = BlockSplit(b, size);
        // b is still flagged free here, so the remainder gets a valid back pointer and flag;
        // BlockMarkAsUsed clears that flag later. No merge is needed, because the block after a
        // free block is in use.
        BlockLinkNext(b);
        BlockSetPrevFree(remaining);
        BlockInsert(c, remaining);
    }
}

TLSF_FN void BlockTrimUsed(ControlBlock* c, BlockHeader* b, size_t size)
{
    if (BlockCanSplit(b, size))
    {
        BlockHeader* remaining = BlockSplit(b, size);
        // b stays in use, so nobody may merge backwards into it. The block behind the cut may be
        // free, unlike in BlockTrimFree, hence the merge before inserting.
        BlockSetPrevUsed(remaining);
        remaining = BlockMergeNext(c, remaining);
        BlockInsert(c, remaining);
    }
}

TLSF_FN BlockHeader* BlockTrimFreeLeading(ControlBlock* c, BlockHeader* b, size_t size)
{
    BlockHeader* remaining = b;
    if (BlockCanSplit(b, size))
    {
        // Cutting at size - 8 puts the second payload exactly size bytes after the first, since
        // the new size word fills the difference. The front part goes back on a list and the
        // aligned rest is returned.
        remaining = BlockSplit(b, size - kBlockHeaderOverhead);
        BlockSetPrevFree(remaining);
        BlockLinkNext(b);
        BlockInsert(c, b);
    }
    return remaining;
}

TLSF_FN BlockHeader* BlockLocateFree(ControlBlock* c, size_t size)
{
    if (!size)
        return nullptr;
    int fl = 0, sl = 0;
    MappingSearch(size, &fl, &sl);
    // Rounding up in MappingSearch can carry a size just under 4 GiB into first-level class 25,
    // one past the tables.
    if (fl >= int(kFLIndexCount))
        return nullptr;
    BlockHeader* b = SearchSuitableBlock(c, &fl, &sl);
    if (b)
        RemoveFreeBlock(c, b, fl, sl);
    return b;
}

TLSF_FN void* BlockPrepareUsed(ControlBlock* c, BlockHeader* b, size_t size)
{
    if (!b)
        return nullptr;
    // The block was taken from its list but is still marked free, the state BlockTrimFree relies
    // on, so trimming comes before marking.
    BlockTrimFree(c, b, size);
    BlockMarkAsUsed(b);
    return BlockToPtr(b);
}

TLSF_FN void InitControl(ControlBlock* c)
{
    c->blockNull.nextFree = &c->blockNull;
    c->blockNull.prevFree = &c->blockNull;
    c->flBitmap = 0;
    for (size_t i = 0; i < kFLIndexCount; ++i)
    {
        c->slBitmap[i] = 0;
        for (size_t j = 0; j < kSLIndexCount; ++j)
            c->blocks[i][j] = &c->blockNull;
    }
}

TLSF_FN void* PoolStart(ControlBlock* c) { return reinterpret_cast<char*>(c) + sizeof(ControlBlock); }
} // namespace

namespace tlsf
{
size_t MinimumPoolSize() { return sizeof(ControlBlock) + kPoolOverhead + kBlockSizeMin; }

VELMO_NO_SANITIZE_ADDRESS Control Create(void* mem, size_t bytes)
{
    if (!mem || (reinterpret_cast<uintptr_t>(mem) % kAlignSize) != 0)
    {
        AllocatorConsolePrint("tlsf_create: Memory must be aligned by %u bytes.\n", unsigned(kAlignSize));
        return nullptr;
    }
    if (bytes < MinimumPoolSize())
    {
        AllocatorConsolePrint("tlsf_create: Pool size must be at least %d bytes.\n", int(MinimumPoolSize()));
        return nullptr;
    }
    // The 16 bytes of overhead are the size words of the first block and of the sentinel. A memory
    // block of 1048576 bytes leaves 1048576 - 6536 - 16 = 1042024 for the first block.
    size_t poolBytes = tlsf_local::AlignDown(bytes - sizeof(ControlBlock) - kPoolOverhead, kAlignSize);
    if (poolBytes > kBlockSizeMax)
    {
        AllocatorConsolePrint("tlsf_create: Pool size must be at most %llu bytes.\n", (unsigned long long)(kBlockSizeMax + kPoolOverhead + sizeof(ControlBlock)));
        return nullptr;
    }
    ControlBlock* c = static_cast<ControlBlock*>(mem);
    InitControl(c);

    // The first block's header starts one word before the pool so that its
    // (never used) prevPhys lies in the control structure.
    BlockHeader* b = OffsetToBlock(PoolStart(c), -ptrdiff_t(kBlockHeaderOverhead));
    // Cleared first because BlockSetSize would carry over stray flag bits.
    b->size = 0;
    BlockSetSize(b, poolBytes);
    BlockSetFree(b);
    // Nothing lies before the first block; this flag keeps BlockMergePrev from reading its
    // prevPhys.
    BlockSetPrevUsed(b);
    BlockInsert(c, b);

    // Zero-size sentinel at the end.
    BlockHeader* next = BlockLinkNext(b);
    // Size 0 ends WalkPool, and the used flag stops merging from running past the end of the pool.
    next->size = 0;
    BlockSetUsed(next);
    BlockSetPrevFree(next);
    return c;
}

VELMO_NO_SANITIZE_ADDRESS void* Memalign(Control control, size_t align, size_t size)
{
    ControlBlock* c = static_cast<ControlBlock*>(control);
    if (align < kAlignSize)
        align = kAlignSize;
    // The masks in the rounding helpers work for powers of two only.
    if (align & (align - 1))
        return nullptr;
    size_t adjust = AdjustRequestSize(size, kAlignSize);
    if (!adjust)
        return nullptr;
    // Room for a minimal free block before the aligned start, so the leading
    // gap can be returned to the heap.
    const size_t gapMinimum = sizeof(BlockHeader);
    // Covers the worst leading gap, so the aligned part still holds adjust bytes. With the base
    // alignment of 8, payloads are aligned already and the extra is not asked for.
    size_t sizeWithGap = AdjustRequestSize(adjust + align + gapMinimum, align);
    size_t alignedSize = align > kAlignSize ? sizeWithGap : adjust;
    if (!alignedSize)
        return nullptr;
    BlockHeader* b = BlockLocateFree(c, alignedSize);
    if (!b)
        return nullptr;
    void* ptr = BlockToPtr(b);
    void* aligned = AlignPtr(ptr, align);
    size_t gap = size_t(static_cast<char*>(aligned) - static_cast<char*>(ptr));
    // A gap under 32 bytes cannot become a free block, so the start moves on. For a payload at
    // 1000 and align 64, 1024 leaves a gap of 24; adding 64 gives 1088 and a gap of 88, which
    // becomes a free block of 80.
    if (gap && gap < gapMinimum)
    {
        size_t gapRemain = gapMinimum - gap;
        size_t offset = gapRemain > align ? gapRemain : align;
        aligned = AlignPtr(static_cast<char*>(aligned) + offset, align);
        gap = size_t(static_cast<char*>(aligned) - static_cast<char*>(ptr));
    }
    if (gap)
        b = BlockTrimFreeLeading(c, b, gap);
    return BlockPrepareUsed(c, b, adjust);
}

VELMO_NO_SANITIZE_ADDRESS void Free(Control control, void* ptr)
{
    if (!ptr)
        return;
    ControlBlock* c = static_cast<ControlBlock*>(control);
    BlockHeader* b = BlockFromPtr(ptr);
    BlockMarkAsFree(b);
    // Both merges finish before the insert, so the block is filed under its final size and no free
    // neighbours remain side by side.
    b = BlockMergePrev(c, b);
    b = BlockMergeNext(c, b);
    BlockInsert(c, b);
}

VELMO_NO_SANITIZE_ADDRESS void* ReallocAligned(Control control, void* ptr, size_t align, size_t size)
{
    ControlBlock* c = static_cast<ControlBlock*>(control);
    if (ptr && size == 0)
    {
        Free(control, ptr);
        return nullptr;
    }
    if (!ptr)
        return Memalign(control, align, size);
    if (align < kAlignSize)
        align = kAlignSize;

    BlockHeader* b = BlockFromPtr(ptr);
    BlockHeader* next = BlockNext(b);
    size_t currentSize = BlockGetSize(b);
    // The size after taking in the next block, including its size word: 64 + 128 + 8 = 200. It
    // counts only if that block is free.
    size_t combined = currentSize + BlockGetSize(next) + kBlockHeaderOverhead;
    size_t adjust = AdjustRequestSize(size, kAlignSize);
    // Size 0 was dealt with above, so this is an oversized request, and ptr stays allocated.
    if (!adjust)
        return nullptr;

    bool alignedInPlace = (reinterpret_cast<uintptr_t>(ptr) & (align - 1)) == 0;
    if (!alignedInPlace || (adjust > currentSize && (!BlockIsFree(next) || adjust > combined)))
    {
        void* p = Memalign(control, align, size);
        if (p)
        {
            size_t copy = currentSize < size ? currentSize : size;
#if VELMO_ALLOCATOR_POISONING
            CopyAllocatorBytes(p, ptr, copy);
#else
            memcpy(p, ptr, copy);
#endif
            // Freed after the copy, since Free writes list links and a back pointer into the
            // payload.
            Free(control, ptr);
        }
        return p;
    }
    if (adjust > currentSize)
    {
        // The block keeps its address. BlockMarkAsUsed then clears the previous-free flag in the
        // block behind the merged area.
        BlockMergeNext(c, b);
        BlockMarkAsUsed(b);
    }
    // Returns the unused tail after growing or shrinking. Growing 64 to a merged 200 for a request
    // of 104 leaves a free block of 200 - 104 - 8 = 88; a tail too small to form a block stays
    // attached.
    BlockTrimUsed(c, b, adjust);
    return ptr;
}

VELMO_NO_SANITIZE_ADDRESS size_t BlockSize(const void* ptr)
{
    return ptr ? BlockGetSize(BlockFromPtr(ptr)) : 0;
}

VELMO_NO_SANITIZE_ADDRESS int Check(Control control)
{
    ControlBlock* c = static_cast<ControlBlock*>(control);
    int status = 0;
    for (int i = 0; i < int(kFLIndexCount); ++i)
    {
        for (int j = 0; j < int(kSLIndexCount); ++j)
        {
            bool flSet = (c->flBitmap & (1u << i)) != 0;
            uint32_t slList = c->slBitmap[i];
            bool slSet = (slList & (1u << j)) != 0;
            const BlockHeader* b = c->blocks[i][j];
            if (!flSet && slSet)
                --status; // second-level bits without their first-level bit
            if (!slSet)
            {
                if (b != &c->blockNull)
                    --status; // list without its bitmap bit
                continue;
            }
            if (!slList)
                --status;
            if (b == &c->blockNull)
                --status; // bitmap bit without a list
            while (b != &c->blockNull)
            {
                int fli, sli;
                if (!BlockIsFree(b))
                    --status;
                if (BlockIsPrevFree(b))
                    --status; // two free blocks side by side should have merged
                // The block after a free one must be in use and carry the previous-free flag, or a
                // later Free of it would miss the merge.
                if (!BlockIsFree(BlockNext(b)))
                {
                    if (BlockIsPrevFree(BlockNext(b)) == false)
                        --status;
                }
                else
                    --status;
                if (BlockGetSize(b) < kBlockSizeMin)
                    --status;
                MappingInsert(BlockGetSize(b), &fli, &sli);
                if (fli != i || sli != j)
                    --status;
                b = b->nextFree;
            }
        }
    }
    return status;
}

VELMO_NO_SANITIZE_ADDRESS void WalkPool(Control control, Walker walker, void* user)
{
    ControlBlock* c = static_cast<ControlBlock*>(control);
    BlockHeader* b = OffsetToBlock(PoolStart(c), -ptrdiff_t(kBlockHeaderOverhead));
    while (b && !BlockIsLast(b))
    {
        if (walker)
            walker(BlockToPtr(b), BlockGetSize(b), !BlockIsFree(b), user);
        // Read after the callback, so the walker must not allocate or free in this heap.
        b = BlockNext(b);
    }
}
} // namespace tlsf
