/*
 * Collects text in a list of blocks where the last one is being written. GetWriteRange is the
 * single place that records progress and starts blocks; both append methods write directly into
 * the range it returns, then report back how far they got. ToString finally copies the used part
 * of the blocks in order.
 */
#include "Runtime/Utilities/BlockStringBuilder.h"

#include <cstring>

#include "Runtime/Logging/LogAssert.h"

BlockStringBuilder::BlockStringBuilder(MemLabelId label, size_t blockSize)
    : m_Label(label), m_BlockSize(blockSize != 0 ? blockSize : 1), m_Blocks(label), m_Total(0)
{
}

BlockStringBuilder::~BlockStringBuilder()
{
    for (size_t i = 0; i < m_Blocks.size(); ++i)
        VELMO_FREE(m_Label, m_Blocks[i].data);
    m_Blocks.clear_dealloc();
}

char* BlockStringBuilder::GetWriteRange(char* writtenEnd, char** outEnd, bool wantMore)
{
    if (!m_Blocks.empty())
    {
        Block& last = m_Blocks.back();
        // The upper bound is inclusive because a completely filled block reports its own end; a
        // pointer outside the last block changes nothing.
        if (writtenEnd != nullptr && writtenEnd >= last.data && writtenEnd <= last.data + last.capacity)
            last.used = static_cast<size_t>(writtenEnd - last.data);
        if (!wantMore || last.used < last.capacity)
        {
            *outEnd = last.data + last.capacity;
            return last.data + last.used;
        }
    }

    char* data = static_cast<char*>(VELMO_MALLOC_ALIGNED(m_Label, m_BlockSize, 16));
    if (data == nullptr)
    {
        ErrorString("BlockStringBuilder: could not allocate a text block");
        *outEnd = nullptr;
        return nullptr;
    }
    // The old last block is now final, so its size joins m_Total before the push makes another
    // block the last.
    if (!m_Blocks.empty())
        m_Total += m_Blocks.back().used;
    m_Blocks.push_back(Block{data, 0, m_BlockSize});
    *outEnd = data + m_BlockSize;
    return data;
}

void BlockStringBuilder::Append(const char* bytes, size_t length)
{
    if (bytes == nullptr || length == 0)
        return;
    char* end = nullptr;
    char* cursor = GetWriteRange(nullptr, &end, true);
    while (cursor != nullptr)
    {
        size_t room = static_cast<size_t>(end - cursor);
        size_t n = length < room ? length : room;
        std::memcpy(cursor, bytes, n);
        cursor += n;
        bytes += n;
        length -= n;
        if (length == 0)
            break;
        // With 4-byte blocks, "abcdef" puts "abcd" in the first block; this call records 4 used
        // bytes and opens a block for "ef". If allocation fails, the bytes already recorded stay
        // and the rest is dropped.
        cursor = GetWriteRange(cursor, &end, true);
    }
    // Without this closing call the bytes written to the last block would not count towards its
    // used size.
    if (cursor != nullptr)
        GetWriteRange(cursor, &end, false);
}

void BlockStringBuilder::AppendCString(const char* text)
{
    if (text == nullptr || *text == 0)
        return;
    char* end = nullptr;
    char* cursor = GetWriteRange(nullptr, &end, true);
    while (cursor != nullptr)
    {
        while (cursor != end && *text != 0)
            *cursor++ = *text++;
        if (*text == 0)
            break;
        // Reached when the block is full and text remains; the cursor equals end, so the block is
        // recorded as full.
        cursor = GetWriteRange(cursor, &end, true);
    }
    if (cursor != nullptr)
        GetWriteRange(cursor, &end, false);
}

size_t BlockStringBuilder::GetLength() const
{
    return m_Blocks.empty() ? 0 : m_Total + m_Blocks.back().used;
}

core::string BlockStringBuilder::ToString() const
{
    core::string result(m_Label);
    size_t length = GetLength();
    if (length == 0)
        return result;
    result.reserve(length);
    for (size_t i = 0; i < m_Blocks.size(); ++i)
        result.append(m_Blocks[i].data, m_Blocks[i].used);
    return result;
}
