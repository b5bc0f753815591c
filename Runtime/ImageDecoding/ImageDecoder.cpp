/*
 * Decoders pull encoded bytes through one stored callback; memory input is such a callback over a
 * cursor inside the decoder, so each read resumes where the last stopped.
 */
#include "Runtime/ImageDecoding/ImageDecoder.h"

#include <cstring>

size_t ReadMemorySource(void* userData, void* destination, size_t count)
{
    ImageMemorySource& source = *static_cast<ImageMemorySource*>(userData);
    // Compared in 64 bits, so the cast narrows only a value already below count.
    const size_t n = source.remaining < count ? size_t(source.remaining) : count;
    if (n)
        memcpy(destination, source.data, n);
    source.data += n;
    source.remaining -= n;
    return n;
}

void ImageDecoder::Open(void* userData, size_t (*read)(void*, void*, size_t))
{
    m_Reader.userData = userData;
    m_Reader.read = read;
    ReadHeader();
}

void ImageDecoder::OpenMemory(const uint8_t* data, uint64_t size)
{
    if (!data)
    {
        MarkFailed();
        return;
    }
    m_Source.data = data;
    m_Source.remaining = size;
    Open(&m_Source, &ReadMemorySource);
}

void ImageDecoder::MarkFailed()
{
    m_Failed = true;
    m_Width = 0;
    m_Height = 0;
}
