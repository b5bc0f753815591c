/*
 * Serves reads and writes at a position the caller sets, through one buffer that both directions
 * share. A read within one page, or a write of up to 4096 bytes, goes through the buffer; larger
 * pieces move straight between the file and the caller's memory. Buffered writes reach the file
 * when the buffer is needed for another range, or on destruction. A read that delivers nothing or
 * a failed write clears m_Ok for good, and Read and Write then return 0.
 */
#include "Runtime/GI/Enlighten/VelmoGeoStream.h"

#include <algorithm>
#include <cstring>

#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

VelmoGeoStream::VelmoGeoStream(FileAccessor& file) : m_File(file) {}

VelmoGeoStream::~VelmoGeoStream()
{
    FlushWrites();
}

uint64_t VelmoGeoStream::GetBytesLeft() const
{
    const uint64_t size = m_File.Size();
    // The position may lie beyond the end, where the unsigned difference would wrap: size 100 at
    // position 150 gives 0.
    return size > m_Position ? size - m_Position : 0;
}

bool VelmoGeoStream::ReadFromFile(uint64_t position, uint64_t length, void* destination, uint64_t& delivered)
{
    ++m_FileReads;
    delivered = 0;
    const bool ok = m_File.ReadAt(position, length, destination, &delivered);
    // A read that delivers nothing is the end of the file, whatever it says.
    if (!ok || delivered == 0)
    {
        if (delivered == 0)
            m_Eof = true;
        return false;
    }
    return true;
}

size_t VelmoGeoStream::Read(void* destination, size_t size, size_t count)
{
    const uint64_t len = static_cast<uint64_t>(size) * count;
    if (len == 0 || !m_Ok)
        return 0;
    // A wrapped product no longer divides back to count: size 2^33 with count 2^31 + 1 wraps to
    // 2^33, and 2^33 / size is 1.
    if (size != 0 && len / size != count)
        return 0;
    const uint64_t bufferEnd = m_BufferStart + m_BufferFill;
    bool inside = m_Position >= m_BufferStart && m_Position + len <= bufferEnd;
    if (!inside)
    {
        // Position 5000 with 16 bytes loads the page at 4096 and copies from offset 904. Position
        // 4090 with 16 bytes crosses into the next page and takes the direct path below.
        const uint64_t page = m_Position & ~static_cast<uint64_t>(kBufferSize - 1);
        if (m_Position + len <= page + kBufferSize)
        {
            if (!FlushWrites())
                return 0;
            uint64_t delivered = 0;
            if (!ReadFromFile(page, kBufferSize, m_Buffer, delivered) && delivered == 0)
            {
                // The old page may be partly overwritten, so an empty fill keeps it from serving
                // later reads.
                m_BufferFill = 0;
                m_Ok = false;
                return 0;
            }
            m_BufferStart = page;
            m_BufferFill = delivered;
            inside = m_Position + len <= m_BufferStart + m_BufferFill;
            if (!inside)
            {
                // The page ends before the range: the file is too short.
                m_Ok = false;
                m_Eof = true;
                return 0;
            }
        }
    }
    if (inside)
    {
        std::memcpy(destination, m_Buffer + (m_Position - m_BufferStart), static_cast<size_t>(len));
        m_Position += len;
        return count;
    }
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t left = len;
    while (left > 0)
    {
        const uint64_t piece = std::min(left, kMaxPiece);
        uint64_t delivered = 0;
        if (!ReadFromFile(m_Position, piece, out, delivered) && delivered == 0)
        {
            m_Ok = false;
            return 0;
        }
        // A short delivery is no failure: the loop goes on from where it ended.
        m_Position += delivered;
        out += delivered;
        left -= std::min(left, delivered);
    }
    return count;
}

bool VelmoGeoStream::FlushWrites()
{
    if (!m_Dirty || m_BufferFill == 0)
    {
        m_Dirty = false;
        return true;
    }
    uint64_t written = 0;
    if (!m_File.WriteAt(m_BufferStart, m_BufferFill, m_Buffer, &written) || written != m_BufferFill)
    {
        m_Ok = false;
        return false;
    }
    m_Dirty = false;
    return true;
}

size_t VelmoGeoStream::Write(const void* source, size_t size, size_t count)
{
    const uint64_t len = static_cast<uint64_t>(size) * count;
    if (len == 0 || !m_Ok)
        return 0;
    // Starting past the filled part would leave a gap of stale bytes that a flush would write out,
    // so that restarts the buffer too.
    const bool restarts = m_Position < m_BufferStart || m_Position + len > m_BufferStart + kBufferSize ||
                          m_Position > m_BufferStart + m_BufferFill;
    if (restarts)
    {
        if (!FlushWrites())
            return 0;
        m_BufferStart = m_Position;
        m_BufferFill = 0;
    }
    if (m_Position + len <= m_BufferStart + kBufferSize)
    {
        std::memcpy(m_Buffer + (m_Position - m_BufferStart), source, static_cast<size_t>(len));
        m_Position += len;
        // Rewriting earlier bytes must not shrink the fill: 4 bytes at offset 10 of a fill of 100
        // leave it at 100.
        m_BufferFill = std::max(m_BufferFill, m_Position - m_BufferStart);
        m_Dirty = true;
        return count;
    }
    const uint8_t* in = static_cast<const uint8_t*>(source);
    uint64_t left = len;
    while (left > 0)
    {
        const uint64_t piece = std::min(left, kMaxPiece);
        uint64_t written = 0;
        if (!m_File.WriteAt(m_Position, piece, in, &written) || written == 0)
        {
            m_Ok = false;
            return 0;
        }
        m_Position += written;
        in += written;
        left -= std::min(left, written);
    }
    return count;
}
