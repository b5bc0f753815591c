#pragma once
// Reads a movie's bytes from a region of a file through the engine's file
// layer. Positions are relative to the region's start; reads never go past
// its end.
#include <cstdint>

#include "Runtime/Containers/String.h"

class File;

class VideoDataProvider
{
public:
    virtual ~VideoDataProvider() {}
    virtual bool Init(const char* path, uint64_t offset, uint64_t size) = 0;
    virtual uint64_t Read(uint64_t count, void* buffer) = 0;
    virtual uint64_t ReadAt(uint64_t position, uint64_t count, void* buffer) = 0;
    virtual bool Seek(uint64_t position) = 0;
    virtual uint64_t GetSize() const = 0;
    virtual uint64_t GetPosition() const = 0;
};

class VideoDataFileProvider : public VideoDataProvider
{
public:
    VideoDataFileProvider();
    ~VideoDataFileProvider() override;

    // size 0: the rest of the file after 'offset'.
    bool Init(const char* path, uint64_t offset, uint64_t size) override;
    uint64_t Read(uint64_t count, void* buffer) override;
    uint64_t ReadAt(uint64_t position, uint64_t count, void* buffer) override;
    bool Seek(uint64_t position) override;
    uint64_t GetSize() const override { return m_Size; }
    uint64_t GetPosition() const override;
    const core::string& GetPath() const { return m_Path; }

private:
    void CloseFile();
    uint64_t Remaining(uint64_t position) const { return position < m_Size ? m_Size - position : 0; }

    File* m_File;
    core::string m_Path;
    uint64_t m_Size;
    uint64_t m_Offset;
};
