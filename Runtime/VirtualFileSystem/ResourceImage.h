#pragma once
// A companion resource file of a serialized file loaded whole into memory,
// so that object payloads are copied from memory instead of the file.

#include <cstdint>

class ResourceImage
{
public:
    // Reads the whole file (the path made absolute through the file
    // system). A file that cannot be read completely, or that is 4 GiB or
    // larger, gives an empty image and a logged error.
    explicit ResourceImage(const char* path);
    ~ResourceImage();
    ResourceImage(const ResourceImage&) = delete;
    ResourceImage& operator=(const ResourceImage&) = delete;

    const uint8_t* GetData() const { return m_Data; }
    uint32_t GetSize() const { return m_Size; }

private:
    uint8_t* m_Data;
    uint32_t m_Size;
};
