/*
 * Lays values out in a growing byte buffer through a stack of open allocations, the top one
 * receiving each write. Writing an offset pointer fills a slot in the current allocation and arms
 * a flag, so the pointee that follows opens an allocation at the buffer's end. Once that pointee
 * is complete, it may be dropped in favour of equal bytes written earlier. The order slot,
 * pointee, sharing check matters, because each step relies on the buffer size the previous one
 * left.
 */
#include "Runtime/Serialize/BlobWriter.h"

#include <cstring>

#include "Runtime/Logging/LogAssert.h"

namespace
{
const UInt64 kNullSharing = 0xFFFFF;

UInt64 AlignUp(UInt64 value, size_t alignment)
{
    if (alignment <= 1)
        return value;
    return (value + alignment - 1) / alignment * alignment;
}

bool Is64BitTarget(int targetPlatform)
{
    return targetPlatform == 19 || targetPlatform == 24 || targetPlatform == 25 || targetPlatform == kBuildNoTargetPlatform;
}
}

BlobWriter::BlobWriter(dynamic_array<UInt8>& output, TransferInstructionFlags flags, int targetPlatform)
    : TransferBase(flags), m_Reserved{ 0, 0 }, m_Output(output), m_TargetPlatform(targetPlatform), m_StartNewAllocation(true),
      m_ShareEqualData(false), m_Use64BitOffsets(Is64BitTarget(targetPlatform)), m_Swap((flags & kSwapEndianess) != 0),
      m_Stack(kMemTempAlloc)
{
}

// Reserves the whole size at once and zero-filled, so padding that no value covers reads as zero.
// The stack keeps offsets, not addresses, because later growth can move the buffer. Clearing the
// flag places the members that follow inside this allocation.
void BlobWriter::Push(size_t size, const void* source, size_t alignment)
{
    UInt64 offset = AlignUp(m_Output.size(), alignment);
    m_Output.resize_initialized(static_cast<size_t>(offset + size), static_cast<UInt8>(0));
    m_Stack.push_back(Allocation{ offset, 0, size, source });
    m_StartNewAllocation = false;
}

void BlobWriter::Pop()
{
    if (!m_Stack.empty())
        m_Stack.pop_back();
}

UInt64 BlobWriter::AlignWritten(size_t alignment)
{
    if (m_Stack.empty())
        return 0;
    Allocation& top = m_Stack.back();
    // Offsets inside an allocation align relative to the block start, which
    // is where the structure lies when the block is used in place.
    top.written = AlignUp(top.offset + top.written, alignment) - top.offset;
    return top.written;
}

void BlobWriter::WriteBytes(const void* data, size_t size)
{
    if (m_Stack.empty())
    {
        ErrorString("BlobWriter: value written outside of any allocation");
        return;
    }
    Allocation& top = m_Stack.back();
    if (top.written + size > top.size)
    {
        ErrorString("BlobWriter: value does not fit into its allocation");
        return;
    }
    memcpy(m_Output.data() + top.offset + top.written, data, size);
    top.written += size;
}

// The pointee's position is predicted before it exists, so the next Push must use the same
// alignment with nothing appended in between. With 20 bytes of output, a slot at 8 and alignment
// 8, the pointee goes to 24 and the slot stores 16.
void BlobWriter::WriteOffsetPointer(bool nonNull, BlobSharingRecord& share, size_t alignment)
{
    m_StartNewAllocation = nonNull;
    size_t width = m_Use64BitOffsets ? 8 : 4;
    AlignWritten(width);
    UInt64 pointee = AlignUp(m_Output.size(), alignment);
    UInt64 slot = m_Stack.empty() ? 0 : m_Stack.back().offset + m_Stack.back().written;
    SInt64 value = nonNull ? static_cast<SInt64>(pointee) - static_cast<SInt64>(slot) : 0;
    if (m_Use64BitOffsets)
    {
        if (m_Swap)
            SwapEndianBytes(value);
        WriteBytes(&value, 8);
    }
    else
    {
        SInt32 value32 = static_cast<SInt32>(value);
        if (m_Swap)
            SwapEndianBytes(value32);
        WriteBytes(&value32, 4);
    }
    if (nonNull)
        share = BlobSharingRecord{ slot, pointee, m_Output.size() };
    else
        share = BlobSharingRecord{ kNullSharing, kNullSharing, kNullSharing };
}

// Scans earlier output at aligned starts. With recorded length 20, slot 16 and a 4-byte pointee at
// 24, a match at 8 rewrites the slot to -8.
void BlobWriter::ShareEqualPointee(const BlobSharingRecord& share, size_t alignment)
{
    if (!m_ShareEqualData || share.pointeePosition == kNullSharing || share.pointeePosition == 0)
        return;
    UInt64 end = m_Output.size();
    if (share.pointeePosition > end || share.recordedLength > share.pointeePosition)
        return;
    UInt64 length = end - share.pointeePosition;
    UInt64 step = alignment ? alignment : 1;
    const UInt8* data = m_Output.data();
    // An equal copy must lie wholly inside what was written before the pointee.
    for (UInt64 start = 0; start < share.pointeePosition && start + length <= share.recordedLength; start += step)
    {
        if (memcmp(data + start, data + share.pointeePosition, static_cast<size_t>(length)) != 0)
            continue;
        SInt64 value = static_cast<SInt64>(start) - static_cast<SInt64>(share.slotPosition);
        if (m_Use64BitOffsets)
        {
            if (m_Swap)
                SwapEndianBytes(value);
            memcpy(m_Output.data() + share.slotPosition, &value, 8);
        }
        else
        {
            SInt32 value32 = static_cast<SInt32>(value);
            if (m_Swap)
                SwapEndianBytes(value32);
            memcpy(m_Output.data() + share.slotPosition, &value32, 4);
        }
        // Cuts back to the length before the pointee, which also removes its alignment padding.
        m_Output.resize_uninitialized(static_cast<size_t>(share.recordedLength));
        return;
    }
}
