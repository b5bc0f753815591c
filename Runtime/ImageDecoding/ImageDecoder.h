#pragma once
// The decoders of run-time images. A decoder lives for one load, on the
// caller's stack: Open (or a memory source) and ReadHeader give the size,
// one Decode writes the rows, the destructor releases what the library still
// holds. The libraries report errors by a long jump back into the decoder
// operation that called them, which then marks the decoder failed, zeroes
// the size and releases the library state; nothing leaves as an exception.

#include <cstddef>
#include <cstdint>

// How a decoder pulls encoded bytes: returns the number delivered.
struct ImageDecoderReader
{
    void* userData = nullptr;
    size_t (*read)(void* userData, void* destination, size_t count) = nullptr;
};

// Encoded bytes held in memory.
struct ImageMemorySource
{
    const uint8_t* data = nullptr;
    uint64_t remaining = 0;
};

// Copies min(remaining, count) bytes and advances the source.
size_t ReadMemorySource(void* source, void* destination, size_t count);

class ImageDecoder
{
public:
    ImageDecoder() = default;
    virtual ~ImageDecoder() = default;
    ImageDecoder(const ImageDecoder&) = delete;
    ImageDecoder& operator=(const ImageDecoder&) = delete;

    // Stores the reader and reads the header.
    virtual void Open(void* userData, size_t (*read)(void*, void*, size_t));
    // Fills width and height, or marks the decoder failed.
    virtual void ReadHeader() = 0;
    // Writes height rows of the format, rowBytes apart (bottom-up: the first
    // decoded row goes last). Does nothing once failed.
    virtual void Decode(uint8_t* destination, uint32_t rowBytes, bool bottomUp, int format) = 0;

    // Reads from the bytes in memory (the source stays the decoder's own).
    void OpenMemory(const uint8_t* data, uint64_t size);
    void MarkFailed();

    bool IsFailed() const { return m_Failed; }
    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }

protected:
    size_t ReadBytes(void* destination, size_t count) { return m_Reader.read ? m_Reader.read(m_Reader.userData, destination, count) : 0; }

    bool m_Failed = false;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    ImageDecoderReader m_Reader;
    ImageMemorySource m_Source;
};
