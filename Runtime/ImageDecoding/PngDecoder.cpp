/*
 * Reads PNG through libpng in two steps: ReadHeader creates the library structs and parses up to
 * the pixel data, then Decode registers transforms that bring the file's colour type to four 8-bit
 * channels and reads the rows through a table of row pointers. The structs and the table are held
 * in members, not locals, so the error branch can still release them after a long jump. ReadHeader
 * and Decode each set their own jump point before the calls that may fail.
 */
#include "Runtime/ImageDecoding/PngDecoder.h"

#include <png.h>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Logs and returns before the caller jumps: nothing with a destructor may be
// alive across the long jump.
void LogPngError(const char* message)
{
    ErrorString(FormatString("PNG decoding: %s", message ? message : "").c_str());
}

void PngErrorToLog(png_structp png, png_const_charp message)
{
    LogPngError(message);
    // libpng does not allow its error handler to return.
    png_longjmp(png, 1);
}

void PngIgnoreWarning(png_structp, png_const_charp) {}

void PngReadCallback(png_structp png, png_bytep data, size_t length)
{
    PngDecoder* decoder = static_cast<PngDecoder*>(png_get_io_ptr(png));
    // libpng needs exactly length bytes, so data that ends too early fails the decode here, unlike
    // the JPEG source, which supplies an end marker.
    if (decoder->ReadFromReader(data, length) < length)
        png_error(png, "Read Error");
}

png_structp Png(void* p) { return static_cast<png_structp>(p); }
png_infop Info(void* p) { return static_cast<png_infop>(p); }
} // namespace

PngDecoder::~PngDecoder()
{
    ReleaseLibraryState();
}

void PngDecoder::ReleaseLibraryState()
{
    // Still set only when an error jumped out of Decode while rows were being read.
    FreeWithLabel(m_Rows, kMemNewDelete);
    m_Rows = nullptr;
    if (!m_Png)
        return;
    png_structp png = Png(m_Png);
    png_infop info = Info(m_Info);
    // libpng nulls the pointers it is given, which here are local copies, so the members are
    // cleared separately below.
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    m_Png = nullptr;
    m_Info = nullptr;
}

void PngDecoder::FailAndRelease()
{
    MarkFailed();
    ReleaseLibraryState();
}

void PngDecoder::ReadHeader()
{
    // Returns null on a version mismatch or lack of memory. Nothing needs releasing then, so
    // MarkFailed alone is enough.
    m_Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, &PngErrorToLog, &PngIgnoreWarning);
    if (!m_Png)
    {
        MarkFailed();
        return;
    }
    m_Info = png_create_info_struct(Png(m_Png));
    if (!m_Info)
    {
        FailAndRelease();
        return;
    }
    if (setjmp(png_jmpbuf(Png(m_Png))))
    {
        FailAndRelease();
        return;
    }
    png_set_read_fn(Png(m_Png), this, &PngReadCallback);
    // Stops at the first image data chunk, so the palette, tRNS and gAMA chunks before it are
    // already known to Decode.
    png_read_info(Png(m_Png), Info(m_Info));
    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0;
    png_get_IHDR(Png(m_Png), Info(m_Info), &width, &height, &depth, &colorType, nullptr, nullptr, nullptr);
    m_Width = width;
    m_Height = height;
}

void PngDecoder::Decode(uint8_t* destination, uint32_t rowBytes, bool bottomUp, int format)
{
    if (m_Failed || !m_Png)
        return;
    png_structp png = Png(m_Png);
    png_infop info = Info(m_Info);
    if (setjmp(png_jmpbuf(png)))
    {
        FailAndRelease();
        return;
    }
    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colorType, nullptr, nullptr, nullptr);
    // Looks only at the colour type. Transparency from a tRNS chunk is not counted; once expanded
    // it is real alpha, and libpng adds no filler to it.
    const bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
    switch (format)
    {
        case kTexFormatBGRA32:
            png_set_bgr(png);
            if (!hasAlpha)
                png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
            break;
        case kTexFormatARGB32:
            // An RGB pixel 10, 20, 30 gets its filler in front and ends as 255, 10, 20, 30. A file
            // with alpha arrives as RGBA and needs the swap below to bring alpha first.
            if (!hasAlpha)
                png_set_add_alpha(png, 0xFF, PNG_FILLER_BEFORE);
            png_set_swap_alpha(png);
            break;
        case kTexFormatRGBA32:
            if (!hasAlpha)
                png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
            break;
        default:
            FailAndRelease();
            return;
    }
    png_set_strip_16(png);
    png_set_packing(png);
    if (!strictCrc)
        png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_expand(png);
    // Expansion scales the values where packing alone would only widen them: a 2-bit grey of 2
    // becomes 170, not 2.
    if (!(colorType & PNG_COLOR_MASK_COLOR) && depth < 8)
        png_set_expand(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_expand(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    double fileGamma = 0.0;
    // A file gamma of 0.5 times 2.0 is 1 and leaves the samples unchanged. Without a gAMA chunk no
    // correction is set.
    if (png_get_gAMA(png, info, &fileGamma))
        png_set_gamma(png, 2.0, fileGamma);
    // Must precede png_read_update_info. Gives 7 passes for an interlaced file and 1 otherwise.
    const int passes = png_set_interlace_handling(png);
    // From here the getters describe the transformed rows, which the check below depends on.
    png_read_update_info(png, info);
    // Every transform above ends in four 8-bit channels; anything else
    // would write past the rows given.
    if (png_get_channels(png, info) != 4 || png_get_bit_depth(png, info) != 8 || png_get_rowbytes(png, info) > rowBytes ||
        width != m_Width || height != m_Height)
        png_error(png, "the decoded rows do not fit the image");

    m_Rows = static_cast<void**>(VELMO_MALLOC(kMemNewDelete, sizeof(void*) * (height ? height : 1)));
    for (png_uint_32 i = 0; i < height; ++i)
        m_Rows[i] = destination + size_t(bottomUp ? height - 1 - i : i) * rowBytes;
    // Each pass gets the same row table, because later passes add pixels to rows that earlier ones
    // partly filled.
    for (int pass = 0; pass < passes; ++pass)
        png_read_rows(png, reinterpret_cast<png_bytepp>(m_Rows), nullptr, height);
    FreeWithLabel(m_Rows, kMemNewDelete);
    // png_read_end can still jump, and a stale m_Rows would then be freed a second time.
    m_Rows = nullptr;
    png_read_end(png, nullptr);
}
