// PNG and JPEG decoding of a 1024 x 1024 image into memory allocated once:
// the engine's decoders beside libpng's simplified reader
// (png_image_finish_read) and libjpeg-turbo's scanline loop.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <jpeglib.h>
#include <png.h>

#include <vector>

#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/ImageDecoding/JpegDecoder.h"
#include "Runtime/ImageDecoding/PngDecoder.h"
#include "tests/ImageDecoding/EncodedImages.h"

namespace
{
// Side of the square test image; buffer sizes, row strides and pixel counts below all follow from
// it.
const int kSize = 1024;

// A fixed pattern: eight bits of a multiplicative hash of the byte's index, XORed with the row
// number. It has no random seed, so every run encodes the same image.
std::vector<uint8_t> Pixels(int channels)
{
    std::vector<uint8_t> p(size_t(kSize) * kSize * channels);
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = uint8_t((i * 2654435761u) >> 24 ^ (i / (kSize * channels)));
    return p;
}

// Encoded on the first call and kept, so both PNG benchmarks decode the very same bytes.
const std::vector<uint8_t>& Png()
{
    static const std::vector<uint8_t> png = [] {
        PngSpec spec;
        spec.width = spec.height = kSize;
        spec.colorType = PNG_COLOR_TYPE_RGBA;
        spec.rows = Pixels(4);
        return EncodePng(spec);
    }();
    return png;
}

// Kept like the PNG, but with three channels and quality 90.
const std::vector<uint8_t>& Jpeg()
{
    static const std::vector<uint8_t> jpeg = EncodeJpeg(kSize, kSize, Pixels(3), 90);
    return jpeg;
}

void BM_PngDecoder(benchmark::State& state)
{
    std::vector<uint8_t> out(size_t(kSize) * kSize * 4);
    for (auto _ : state)
    {
        // A new decoder per iteration, so its set-up and teardown count in the time; the output
        // buffer is allocated before the loop and does not.
        PngDecoder decoder;
        decoder.OpenMemory(Png().data(), Png().size());
        decoder.Decode(out.data(), kSize * 4, true, kTexFormatRGBA32);
        if (decoder.IsFailed())
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out[0]);
    }
    // An item is a pixel, so the reported rate is pixels per second.
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}

void BM_LibpngSimplified(benchmark::State& state)
{
    std::vector<uint8_t> out(size_t(kSize) * kSize * 4);
    for (auto _ : state)
    {
        // libpng requires the structure to be zeroed and its version set before reading begins.
        png_image image = {};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, Png().data(), Png().size());
        // Must come after the begin call, which fills in the file's own format, and before the
        // finish call, which converts to the one set here.
        image.format = PNG_FORMAT_RGBA;
        // A negative stride makes libpng write the rows bottom-up, while the pointer still names
        // the lowest address of the buffer.
        png_image_finish_read(&image, nullptr, out.data(), -kSize * 4, nullptr);
        benchmark::DoNotOptimize(out[0]);
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}

void BM_JpegDecoder(benchmark::State& state)
{
    std::vector<uint8_t> out(size_t(kSize) * kSize * 3);
    for (auto _ : state)
    {
        JpegDecoder decoder;
        decoder.OpenMemory(Jpeg().data(), Jpeg().size());
        decoder.Decode(out.data(), kSize * 3, true, kTexFormatRGB24);
        if (decoder.IsFailed())
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out[0]);
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}

void BM_LibjpegScanlines(benchmark::State& state)
{
    std::vector<uint8_t> out(size_t(kSize) * kSize * 3);
    for (auto _ : state)
    {
        jpeg_decompress_struct d;
        jpeg_error_mgr error;
        // The error handler has to be in place before jpeg_create_decompress, which may already
        // report through it. The standard handler ends the process on a fatal error.
        d.err = jpeg_std_error(&error);
        jpeg_create_decompress(&d);
        jpeg_mem_src(&d, Jpeg().data(), Jpeg().size());
        jpeg_read_header(&d, TRUE);
        // Reading the header sets a default output colour space, so the choice is made after it
        // and before decompression starts.
        d.out_color_space = JCS_RGB;
        jpeg_start_decompress(&d);
        while (d.output_scanline < d.output_height)
        {
            // Bottom-up, as the engine stores rows.
            JSAMPROW row = out.data() + size_t(kSize - 1 - d.output_scanline) * kSize * 3;
            // Each call advances d.output_scanline, which ends the loop and moves the next row up
            // by one.
            jpeg_read_scanlines(&d, &row, 1);
        }
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
        benchmark::DoNotOptimize(out[0]);
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
} // namespace

// The unit affects just how times are shown.
BENCHMARK(BM_PngDecoder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngSimplified)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegDecoder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegScanlines)->Unit(benchmark::kMillisecond);
VELMO_BENCH_MAIN();
