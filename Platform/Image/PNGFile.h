#pragma once
// PNG files of 8-bit RGBA pixels.
#include <cstddef>
#include <cstdint>
#include <vector>

// Writes width x height RGBA pixels, rows 'stride' bytes apart. With
// 'bottomUp' the first row in memory is the bottom row of the image (as GL
// reads pixels back). False (logged) when the size is bad or the file cannot
// be written; a failed write leaves no file behind.
bool WritePNGFile(const char* path, const uint8_t* pixels, int width, int height, int stride, bool bottomUp);

// Reads a PNG file as RGBA pixels, top row first. False (logged) on any error.
bool ReadPNGFile(const char* path, std::vector<uint8_t>& pixels, int& width, int& height);

// Decodes PNG bytes held in memory as RGBA pixels, top row first. False
// (quietly: the caller reports) when they are not a PNG image.
bool ReadPNGData(const uint8_t* bytes, size_t size, std::vector<uint8_t>& pixels, int& width, int& height);
