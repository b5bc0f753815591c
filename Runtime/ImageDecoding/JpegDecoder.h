#pragma once
// JPEG through libjpeg-turbo's version-62 interface: decoded into three- or
// four-byte RGB layouts by the library's colour conversion. The source reads
// its reader in 65,536-byte blocks and ends every short read with an
// end-of-image marker, so truncated data still comes to an end.

#include "Runtime/ImageDecoding/ImageDecoder.h"

class JpegDecoder : public ImageDecoder
{
public:
    JpegDecoder() = default;
    ~JpegDecoder() override;

    void ReadHeader() override;
    void Decode(uint8_t* destination, uint32_t rowBytes, bool bottomUp, int format) override;

private:
    void ReleaseDecompressor();
    void FailAndRelease();

    void* m_Decompress = nullptr; // jpeg_decompress_struct, zero-filled
    void* m_Error = nullptr;      // the error manager and its jump buffer
};

enum { kJpegSourceBufferSize = 65536 };

struct jpeg_decompress_struct;
// The callbacks handed to the library (the reader is the decoder's own).
void SetJpegReaderSource(jpeg_decompress_struct* decompress, ImageDecoderReader* reader);
int FillJpegSourceBuffer(jpeg_decompress_struct* decompress);
void SkipJpegSourceData(jpeg_decompress_struct* decompress, long count);
