/*
 * Builds PNG and JPEG files in memory and finds chunks inside a PNG. The PNG writer hands its
 * output to a callback that appends it to a vector, while the JPEG writer fills a buffer of the
 * library's own that is copied out and freed. Both writers read the caller's pixel rows in place,
 * so the vectors must hold every row the sizes call for. No state is kept between calls.
 */
#include "tests/ImageDecoding/EncodedImages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

namespace
{
// libpng calls this for each piece of output, so it has to append. The target vector is the
// pointer registered with png_set_write_fn.
void AppendToVector(png_structp png, png_bytep data, size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// A vector has nothing to flush. Passing null instead would select libpng's default, which treats
// the registered pointer as a FILE.
void NoFlush(png_structp) {}
} // namespace

std::vector<uint8_t> EncodePng(const PngSpec& spec)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here with a nonzero result, and the caller gets an
    // empty vector.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, &AppendToVector, &NoFlush);
    png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colorType,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // Takes whole triples only: 7 bytes give two entries and the last byte is ignored.
    for (size_t i = 0; i + 2 < spec.palette.size(); i += 3)
        palette.push_back(png_color{spec.palette[i], spec.palette[i + 1], spec.palette[i + 2]});
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
    if (!spec.transparency.empty())
        png_set_tRNS(png, info, spec.transparency.data(), int(spec.transparency.size()), nullptr);
    if (spec.gamma > 0.0)
        png_set_gAMA(png, info, spec.gamma);
    png_write_info(png, info);
    // Depends on the header set above: a row of 10 pixels at 1 bit takes 2 bytes.
    const size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<png_bytep> rows(size_t(spec.height));
    for (int y = 0; y < spec.height; ++y)
        rows[size_t(y)] = const_cast<png_bytep>(spec.rows.data() + size_t(y) * rowBytes);
    // Handles interlacing itself by going over the same rows once per pass, which is why it needs
    // all row pointers at once.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<uint8_t> EncodeJpeg(int width, int height, const std::vector<uint8_t>& rgb, int quality)
{
    jpeg_compress_struct compress;
    jpeg_error_mgr errors;
    // The standard handler ends the process on an error, so no failure is returned to the caller.
    compress.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compress);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&compress, &buffer, &size);
    compress.image_width = JDIMENSION(width);
    compress.image_height = JDIMENSION(height);
    compress.input_components = 3;
    compress.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first. Quality and sampling
    // come after, or this call would overwrite them.
    jpeg_set_defaults(&compress);
    jpeg_set_quality(&compress, quality, TRUE);
    // No chroma subsampling: flat colour areas decode close to their values.
    for (int c = 0; c < compress.num_components; ++c)
        compress.comp_info[c].h_samp_factor = compress.comp_info[c].v_samp_factor = 1;
    jpeg_start_compress(&compress, TRUE);
    while (compress.next_scanline < compress.image_height)
    {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + size_t(compress.next_scanline) * size_t(width) * 3);
        jpeg_write_scanlines(&compress, &row, 1);
    }
    // The buffer and its size are final only after this call. Destroying the compressor does not
    // release the buffer, so it is freed separately once copied.
    jpeg_finish_compress(&compress);
    jpeg_destroy_compress(&compress);
    std::vector<uint8_t> out(buffer, buffer + size);
    free(buffer);
    return out;
}

size_t FindPngChunk(const std::vector<uint8_t>& png, const char* type)
{
    // Chunks start after the 8-byte signature, so 0 can never be a real offset. The offset
    // returned is that of the length field, 4 bytes before the type.
    for (size_t at = 8; at + 8 <= png.size();)
    {
        const uint32_t length = uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | uint32_t(png[at + 2]) << 8 | png[at + 3];
        if (memcmp(&png[at + 4], type, 4) == 0)
            return at;
        // Length, type and checksum take 12 bytes besides the data: a header chunk at 8 with 13
        // data bytes puts the next chunk at 33.
        at += 12 + size_t(length);
    }
    return 0;
}
