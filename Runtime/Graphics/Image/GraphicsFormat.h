#pragma once
// Device-level pixel formats: one constant description per GraphicsFormat
// value (block geometry, swizzle, component kinds, fallback chain and the
// matching stored-pixel and render-target formats), the queries over it, the
// size of one device-format image and the descriptive name used in warnings.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

namespace core
{
template<class T> struct StringStorageDefault;
template<class T, class Storage> class basic_string;
typedef basic_string<char, StringStorageDefault<char> > string;
}

enum { kGfxFormatCount = 146, kRenderTextureFormatNone = 28 };

// Values named by the image and texture code; the table covers all 146.
enum GfxFormatValue : int32_t
{
    kGfxFormatNone = 0,
    kGfxFormatR8SRGB = 1,
    kGfxFormatR8G8B8SRGB = 3,
    kGfxFormatR8G8B8A8SRGB = 4,
    kGfxFormatR8UNorm = 5,
    kGfxFormatR8G8UNorm = 6,
    kGfxFormatR8G8B8UNorm = 7,
    kGfxFormatR8G8B8A8UNorm = 8,
    kGfxFormatR16G16B16A16SFloat = 48,
    kGfxFormatR32G32B32A32SFloat = 52,
    kGfxFormatR5G6B5UNorm = 53,
    kGfxFormatRGBA4UNorm = 55,
    kGfxFormatDXT1UNorm = 94,
    kGfxFormatPVRTC2RGBSRGB = 107,
    kGfxFormatPVRTC4RGBAUNorm = 114,
    kGfxFormatATCRGBUNorm = 115,
    kGfxFormatATCRGBAUNorm = 116,
    kGfxFormatETCRGBUNorm = 117,
    kGfxFormatEACRGSNorm = 127,
    kGfxFormatASTC4x4SRGB = 128,
    kGfxFormatASTC12x12UNorm = 139,
    kGfxFormatYUV = 140,
    kGfxFormatVideo = 145
};

// What a sampler returns for each of red, green, blue and alpha.
enum FormatSwizzle : uint32_t
{
    kFormatSwizzleR = 0,
    kFormatSwizzleG = 1,
    kFormatSwizzleB = 2,
    kFormatSwizzleA = 3,
    kFormatSwizzleZero = 4,
    kFormatSwizzleOne = 5
};

enum FormatFlags : uint32_t
{
    kFormatFlagCompressed = 0x1,
    kFormatFlagPacked = 0x2,
    kFormatFlagSRGB = 0x4,
    kFormatFlagNormalized = 0x8,
    kFormatFlagUnsigned = 0x10,
    kFormatFlagSigned = 0x20,
    kFormatFlagInteger = 0x40,
    kFormatFlagFloat = 0x80,
    kFormatFlagDepth = 0x100,
    kFormatFlagStencil = 0x200,
    kFormatFlagBlockMinimum = 0x400
};

struct GfxFormatDesc
{
    uint8_t blockSize; // bytes per block (per pixel for 1x1 blocks)
    uint8_t blockWidth;
    uint8_t blockHeight;
    uint8_t blockDepth;
    uint32_t swizzle[4];
    uint32_t fallbackFormat; // 0 ends the chain
    uint32_t alphaFormat;
    uint32_t textureFormat;
    uint32_t renderTextureFormat; // kRenderTextureFormatNone when none
    uint8_t colorComponents;
    uint8_t alphaComponents;
    const char* name;
    uint32_t flags;
};

// None of these checks its argument: formats must be below kGfxFormatCount.
const GfxFormatDesc& GetGfxFormatDesc(GraphicsFormat format);
int GetColorComponentCount(GraphicsFormat format);
int GetAlphaComponentCount(GraphicsFormat format);
bool IsCompressedFormat(GraphicsFormat format);
bool IsAlphaOnlyFormat(GraphicsFormat format);
bool IsDepthFormat(GraphicsFormat format);
bool IsStencilFormat(GraphicsFormat format);
bool IsFloatFormat(GraphicsFormat format);
bool IsFloat32Format(GraphicsFormat format);
bool IsHalfFormat(GraphicsFormat format);
bool IsUnnormalizedFormat(GraphicsFormat format);
bool IsSRGBFormat(GraphicsFormat format);
int GetBlockSize(GraphicsFormat format);
int GetFormatMinimumSize(GraphicsFormat format);
TextureFormat GfxFormatToTextureFormat(GraphicsFormat format);
GraphicsFormat GetGfxFormatFallback(GraphicsFormat format);
// Hands the fallback column to the device layer's format-support queries
// (GetCompatibleFormat); done at start-up, callable again after a reset.
void RegisterGfxFormatFallbacks();

// Bytes of one 2D image; bit-rate formats count bits per pixel over at least
// one block, other compressed formats whole blocks.
uint64_t ComputeFormatImageSize(int width, int height, GraphicsFormat format);
uint64_t ComputeFormatVolumeSize(int width, int height, int depth, GraphicsFormat format);

core::string GetFormatDescriptiveName(GraphicsFormat format);
// "WARNING: <name> format is not supported, decompressing texture\n".
void WarnFormatNotSupported(GraphicsFormat format);

struct MultisampleRenderUsage
{
    int usageBit;
    int samples;
};
// Index 0 to 3: (4, 1), (5, 2), (6, 4), (7, 8).
MultisampleRenderUsage GetMultisampleRenderUsage(int index);

bool IsDepthRenderTextureFormat(RenderTextureFormat format);
bool IsHDRRenderTextureFormat(RenderTextureFormat format);
