#pragma once
// PNG through libpng: any colour type and bit depth comes out as 8-bit
// pixels of one of the four-byte formats (RGBA32, ARGB32, BGRA32), with a
// full alpha added where the file has none. Chunk checksum errors are
// ignored unless strictCrc is set; a file gamma is corrected to a screen
// gamma of 2.0.

#include "Runtime/ImageDecoding/ImageDecoder.h"

class PngDecoder : public ImageDecoder
{
public:
    PngDecoder() = default;
    ~PngDecoder() override;

    void ReadHeader() override;
    void Decode(uint8_t* destination, uint32_t rowBytes, bool bottomUp, int format) override;

    // Checksum errors fail the decode instead of being ignored.
    bool strictCrc = false;

    // Read by libpng's read callback.
    size_t ReadFromReader(void* destination, size_t count) { return ReadBytes(destination, count); }

private:
    void ReleaseLibraryState();
    void FailAndRelease();

    void* m_Png = nullptr;  // png_structp
    void* m_Info = nullptr; // png_infop
    void** m_Rows = nullptr; // the row table of one Decode
};
