/*
 * Loads a whole file in the constructor into a buffer that the destructor frees; a failed step
 * clears ok, which skips the later ones and ends in an empty image.
 */
#include "Runtime/VirtualFileSystem/ResourceImage.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

ResourceImage::ResourceImage(const char* path) : m_Data(nullptr), m_Size(0)
{
    FileSystem* fs = GetFileSystem();
    core::string absolute = fs ? fs->ToAbsolutePath(path) : core::string(path);
    FileAccessor file;
    bool ok = file.Open(absolute.c_str(), kFileRead);
    uint64_t length = ok ? file.Size() : 0;
    // Sizes are kept in 32 bits: a larger file is refused, never cut.
    if (length > UINT32_MAX)
        ok = false;
    if (ok)
    {
        // An empty file still gets one byte, so non-null data with size 0 means loaded, while null
        // means failed.
        m_Data = static_cast<uint8_t*>(AllocateWithLabel(length ? length : 1, 16, kMemResource, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__));
        ok = m_Data != nullptr;
    }
    uint64_t done = 0;
    while (ok && done < length)
    {
        uint64_t got = 0;
        // Reads may come up short: 100 bytes arriving as 60 then 40 take two passes. Zero bytes
        // must fail, or the loop would never end.
        if (!file.ReadAt(done, length - done, m_Data + done, &got) || got == 0)
            ok = false;
        done += got;
    }
    if (!ok)
    {
        ErrorString("Resource image couldn't be loaded completely");
        // Never serve a buffer that was not filled.
        if (m_Data)
            FreeWithLabel(m_Data, kMemResource);
        m_Data = nullptr;
        return;
    }
    // Reached only on success, so a failed load keeps size 0.
    m_Size = static_cast<uint32_t>(length);
}

ResourceImage::~ResourceImage()
{
    if (m_Data)
        FreeWithLabel(m_Data, kMemResource);
}
