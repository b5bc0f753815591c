/*
 * Presents a byte range of a file as if it were a whole file, adding m_Offset to positions on the
 * way in and taking it off on the way out. Init must succeed before anything can be read; until
 * then reads return 0 bytes and Seek returns false.
 */
#include "Runtime/Video/VideoDataProvider.h"

#include <algorithm>

#include "Runtime/Utilities/Files/FileUtilities.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

VideoDataFileProvider::VideoDataFileProvider() : m_File(nullptr), m_Path(kMemVideo), m_Size(0), m_Offset(0) {}

VideoDataFileProvider::~VideoDataFileProvider() { CloseFile(); }

void VideoDataFileProvider::CloseFile()
{
    if (!m_File)
        return;
    if (m_File->IsOpen())
        m_File->Close();
    VELMO_DELETE(m_File, kMemVideo);
    m_File = nullptr;
}

bool VideoDataFileProvider::Init(const char* path, uint64_t offset, uint64_t size)
{
    if (m_File)
    {
        CloseFile();
        // Cleared so that a failed reopen does not go on reporting the previous file's size.
        m_Size = 0;
    }
    m_File = VELMO_NEW(File, kMemVideo);
    const core::string absolute = ResolveAbsolutePath(core::string(path ? path : ""));
    if (!m_File->Open(absolute, kFileRead))
        return false;
    if (size == 0)
    {
        // A 1000-byte file with offset 200 gives a region of 800 bytes; an offset of 1200 gives 0.
        // A size given by the caller is taken as it is, without a look at the file's length.
        const uint64_t length = m_File->GetFileLength();
        m_Size = length > offset ? length - offset : 0;
    }
    else
        m_Size = size;
    m_Offset = offset;
    m_Path = absolute;
    Seek(0);
    return true;
}

uint64_t VideoDataFileProvider::GetPosition() const
{
    if (!m_File || !m_File->IsOpen())
        return 0;
    const uint64_t p = m_File->GetPosition();
    return p > m_Offset ? p - m_Offset : 0;
}

uint64_t VideoDataFileProvider::Read(uint64_t count, void* buffer)
{
    if (!m_File || !m_File->IsOpen())
        return 0;
    // Past the region's end there is nothing to read (not a wrapped count).
    const uint64_t n = std::min(count, Remaining(GetPosition()));
    return n ? m_File->Read(buffer, n) : 0;
}

uint64_t VideoDataFileProvider::ReadAt(uint64_t position, uint64_t count, void* buffer)
{
    if (!m_File || !m_File->IsOpen())
        return 0;
    // With offset 200 and size 800, asking for 50 bytes at 790 reads 10 bytes at file position
    // 990.
    const uint64_t n = std::min(count, Remaining(position));
    if (n == 0)
        return 0;
    return m_File->ReadAt(m_Offset + position, buffer, n);
}

bool VideoDataFileProvider::Seek(uint64_t position)
{
    if (!m_File || !m_File->IsOpen())
        return false;
    // Moves by a read of zero bytes at the absolute position. The region's end is not checked
    // here; Read does that through Remaining.
    m_File->ReadAt(m_Offset + position, nullptr, 0);
    return true;
}
