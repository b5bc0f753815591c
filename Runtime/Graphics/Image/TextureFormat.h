#pragma once
// Stored-pixel formats (TextureFormat): per-pixel sizes, the image-size rules
// that lay out mip levels, faces and slices one after another in a texture's
// pixel buffer, the classifications, the device format of each and the mip
// count of a size.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

enum TextureFormatValue : int32_t
{
    kTexFormatNone = 0,
    kTexFormatAlpha8 = 1,
    kTexFormatARGB4444 = 2,
    kTexFormatRGB24 = 3,
    kTexFormatRGBA32 = 4,
    kTexFormatARGB32 = 5,
    kTexFormatARGBFloat = 6,
    kTexFormatRGB565 = 7,
    kTexFormatBGR24 = 8,
    kTexFormatAlpha16 = 9,
    kTexFormatDXT1 = 10,
    kTexFormatDXT3 = 11,
    kTexFormatDXT5 = 12,
    kTexFormatRGBA4444 = 13,
    kTexFormatBGRA32 = 14,
    kTexFormatRHalf = 15,
    kTexFormatRGHalf = 16,
    kTexFormatRGBAHalf = 17,
    kTexFormatRFloat = 18,
    kTexFormatRGFloat = 19,
    kTexFormatRGBAFloat = 20,
    kTexFormatYUY2 = 21,
    kTexFormatRGB9e5Float = 22,
    kTexFormatRGBFloat = 23,
    kTexFormatBC6H = 24,
    kTexFormatBC7 = 25,
    kTexFormatBC4 = 26,
    kTexFormatBC5 = 27,
    kTexFormatDXT1Crunched = 28,
    kTexFormatDXT5Crunched = 29,
    kTexFormatPVRTC_RGB2 = 30,
    kTexFormatPVRTC_RGBA2 = 31,
    kTexFormatPVRTC_RGB4 = 32,
    kTexFormatPVRTC_RGBA4 = 33,
    kTexFormatETC_RGB4 = 34,
    kTexFormatATC_RGB4 = 35,
    kTexFormatATC_RGBA8 = 36,
    kTexFormatEAC_R = 41,
    kTexFormatEAC_R_SIGNED = 42,
    kTexFormatEAC_RG = 43,
    kTexFormatEAC_RG_SIGNED = 44,
    kTexFormatETC2_RGB = 45,
    kTexFormatETC2_RGBA1 = 46,
    kTexFormatETC2_RGBA8 = 47,
    kTexFormatASTC_RGB_4x4 = 48,
    kTexFormatASTC_RGB_5x5 = 49,
    kTexFormatASTC_RGB_6x6 = 50,
    kTexFormatASTC_RGB_8x8 = 51,
    kTexFormatASTC_RGB_10x10 = 52,
    kTexFormatASTC_RGB_12x12 = 53,
    kTexFormatASTC_RGBA_4x4 = 54,
    kTexFormatASTC_RGBA_5x5 = 55,
    kTexFormatASTC_RGBA_6x6 = 56,
    kTexFormatASTC_RGBA_8x8 = 57,
    kTexFormatASTC_RGBA_10x10 = 58,
    kTexFormatASTC_RGBA_12x12 = 59,
    kTexFormatETC_RGB4_3DS = 60,
    kTexFormatETC_RGBA8_3DS = 61,
    kTexFormatRG16 = 62,
    kTexFormatR8 = 63,
    kTexFormatETC_RGB4Crunched = 64,
    kTexFormatETC2_RGBA8Crunched = 65,
    kTexFormatTotalCount = 66,

    // Internal image formats of the pixel conversion code only.
    kTexFormatABGR32 = 1000,
    kTexFormatGray8 = 1001,
    kTexFormatARGB1555 = 1002
};

// Lookups take 0 to 65 or 1000 to 1002; callers test outside values first
// with IsValidTextureFormat.
int ComputeRowBytes(int width, TextureFormat format);
int GetBytesPerPixel(TextureFormat format);
bool IsValidTextureFormat(TextureFormat format);
bool IsCompressedTextureFormat(TextureFormat format);
bool HasAlphaTextureFormat(TextureFormat format);
bool IsHalfTextureFormat(TextureFormat format);
bool IsFloatTextureFormat(TextureFormat format);
bool IsHDRTextureFormat(TextureFormat format);
bool IsCrunchedTextureFormat(TextureFormat format);
bool IsPVRTCTextureFormat(TextureFormat format);
bool IsASTCTextureFormat(TextureFormat format);
// 4 for the formats coded in 4x4 blocks, 1 otherwise (PVRTC and ASTC too).
int GetTextureFormatBlockWidth(TextureFormat format);
int GetTextureFormatMinimumSize(TextureFormat format);
GraphicsFormat TextureFormatToGfxFormat(TextureFormat format, bool sRGB);

uint64_t CalculateImageSize(int width, int height, TextureFormat format);
uint64_t CalculateMipLevelSize(int width, int height, TextureFormat format, int level);
uint64_t CalculateMipMapChainSize(int width, int height, TextureFormat format, int mipCount);
uint64_t CalculateFullMipMapChainSize(int width, int height, TextureFormat format);
int CalculateMipMapCount(int width, int height, int depth);

// The whole-block geometry that block decoders read: pixels per block edge
// and bytes per block, or false for formats without blocks (per-pixel,
// crunched, YUV).
struct TextureBlockLayout
{
    int blockWidth;
    int blockHeight;
    int blockBytes;
};
bool GetTextureBlockLayout(TextureFormat format, TextureBlockLayout& layout);
// Bytes of the whole blocks that cover an image (the image size of formats
// without blocks). The bit-rate size rules can give less than this.
uint64_t CalculateBlockCoveredImageSize(int width, int height, TextureFormat format);
// Bytes of one row of whole blocks (the row bytes of formats without blocks).
uint64_t CalculateBlockRowBytes(int width, TextureFormat format);
// True when every level of the chain holds the whole blocks that cover it
// under the stored size rule. The data tool refuses to write levels that do
// not, so that decoders never need bytes the data lack.
bool IsMipChainBlockComplete(int width, int height, TextureFormat format, int mipCount);
