#pragma once
// Reading and writing one image's pixels as colours: single pixels, wrapped
// and bilinear samples, rectangles as float or 32-bit colours, rectangles
// written back; compressed formats that decode piecewise decode only the
// blocks a request touches.
//
// An image is (pixels, dataSize, width, height, format): rows packed at
// ComputeRowBytes for per-pixel formats; compressed levels laid out in whole
// block rows, of which only dataSize bytes exist (missing bytes read as 0).
// Crunched images are the container of a one-image texture whose level 0 is
// this image; they are decrunched before their blocks are read.

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Math/Color.h"

// Wrap modes: 0 repeats, any other value clamps.
int WrapImageCoordinate(int c, int size, int clamp);

ColorRGBAf GetImagePixel(const ImageReference& view, int x, int y);
ColorRGBAf GetImagePixelWrapped(const uint8_t* pixels, size_t dataSize, int width, int height, TextureFormat format,
                                int clampX, int clampY, int x, int y);
ColorRGBAf GetImagePixelBilinear(const uint8_t* pixels, size_t dataSize, int width, int height, TextureFormat format,
                                 int clampU, int clampV, float u, float v);
bool GetImagePixels(const uint8_t* pixels, size_t dataSize, int width, int height, TextureFormat format, int x, int y,
                    int w, int h, ColorRGBAf* out);
bool GetImagePixels32(const uint8_t* pixels, size_t dataSize, int width, int height, TextureFormat format, int x, int y,
                      int w, int h, ColorRGBA32* out);
bool SetImagePixels(uint8_t* pixels, int width, int height, TextureFormat format, int x, int y, int w, int h,
                    int colorCount, const ColorRGBAf* colors);

// Table reads and writes of one per-pixel pixel; false for formats without a row.
bool ReadPixelAsColor(const uint8_t* pixel, TextureFormat format, ColorRGBAf& color);
bool WritePixelFromColor(uint8_t* pixel, const ColorRGBAf& color, TextureFormat format);
uint32_t EncodeRGB9E5(const ColorRGBAf& color);
ColorRGBAf DecodeRGB9E5(uint32_t value);

// True for the compressed formats whose rectangles decode piecewise (ETC,
// ETC2, the ASTC formats and crunched ETC), and, with wholeImage, PVRTC.
bool IsPiecewiseDecodableFormat(TextureFormat format, bool wholeImage);

// The decoded blocks around a rectangle, in RGBA32: the rectangle's pixel
// (x + i, y + j) is image pixel (offsetX + i, offsetY + j).
struct DecodedImageRegion
{
    OwnedImage image;
    int offsetX = 0;
    int offsetY = 0;
};
bool DecodeImageRegion(const uint8_t* pixels, size_t dataSize, int width, int height, TextureFormat format, int x, int y,
                       int w, int h, DecodedImageRegion& region);
