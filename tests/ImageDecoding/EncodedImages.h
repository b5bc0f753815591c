#pragma once
// PNG and JPEG files made in memory for the decoder tests, through the
// libraries' own writers: any colour type and bit depth, a palette with
// transparency, and damaged variants.

#include <cstddef>
#include <cstdint>
#include <vector>

struct PngSpec
{
    int width = 1;
    int height = 1;
    int colorType = 6; // PNG_COLOR_TYPE_*
    int bitDepth = 8;
    bool interlaced = false;
    // Packed rows as libpng takes them (row bytes each).
    std::vector<uint8_t> rows;
    std::vector<uint8_t> palette; // RGB triples
    std::vector<uint8_t> transparency; // tRNS entries for a palette
    double gamma = 0.0; // gAMA when above 0
};

std::vector<uint8_t> EncodePng(const PngSpec& spec);
// A JPEG of RGB pixels, top row first.
std::vector<uint8_t> EncodeJpeg(int width, int height, const std::vector<uint8_t>& rgb, int quality = 95);
// The offset of the first chunk of that type, or 0.
size_t FindPngChunk(const std::vector<uint8_t>& png, const char* type);
