#pragma once
// The GI kit's stream over an opened file: position based, with one
// 4096-byte page buffer so the kit's many small header reads cost one file
// read per page, while large blocks go straight from the file into place.

#include <cstdint>

#include "Platform/GIKit/GIKitCore.h"

class FileAccessor;

class VelmoGeoStream : public Geo::IGeoStream
{
public:
    enum { kBufferSize = 4096 };
    static constexpr uint64_t kMaxPiece = 0x20000000ull;

    explicit VelmoGeoStream(FileAccessor& file);
    // Written bytes still in the buffer reach the file.
    ~VelmoGeoStream() override;

    size_t Read(void* destination, size_t size, size_t count) override;
    uint64_t GetPosition() const override { return m_Position; }
    bool SetPosition(uint64_t position) override
    {
        m_Position = position;
        return true;
    }
    bool IsEof() const override { return m_Eof; }
    bool IsOk() const override { return m_Ok; }
    uint64_t GetBytesLeft() const override;
    size_t Write(const void* source, size_t size, size_t count) override;

    // File reads made so far (one per page fill or direct piece).
    uint32_t GetFileReadCount() const { return m_FileReads; }

private:
    bool FlushWrites();
    bool ReadFromFile(uint64_t position, uint64_t length, void* destination, uint64_t& delivered);

    FileAccessor& m_File;
    bool m_Ok = true;
    bool m_Eof = false;
    bool m_Dirty = false;
    uint64_t m_Position = 0;
    uint64_t m_BufferStart = 0;
    uint64_t m_BufferFill = 0;
    uint32_t m_FileReads = 0;
    uint8_t m_Buffer[kBufferSize];
};
