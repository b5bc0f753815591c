/*
 * Derives a format's traits partly from its number and partly from its row in the device's format
 * table. Compressed formats are recognised by number range and get only a block size, while the
 * others are read from the GL external format and component type. The copy test works on the
 * resulting traits, and the mip count and back buffer format are small calculations that need no
 * table.
 */
#include "Runtime/GfxDevice/opengles/FormatTraitsGLES.h"

#include "Runtime/GfxDevice/opengles/EnumTablesGLES.h"
#include "Runtime/GfxDevice/opengles/GLESDefines.h"

namespace
{
const int kFirstCompressedFormat = 93;
const int kLastCompressedFormat = 139;
const int kFirstPVRTCFormat = 107;
const int kFirstASTCFormat = 128;

int CompressedBlockSize(int format)
{
    // Two consecutive formats share a block size: 132 gives (132 - 128) / 2 = 2, which selects 6.
    // The caller must keep the format at 139 or below, since 140 would index past the sixth entry.
    if (format >= kFirstASTCFormat)
    {
        static const int kASTCBlocks[6] = {4, 5, 6, 8, 10, 12};
        return kASTCBlocks[(format - kFirstASTCFormat) / 2];
    }
    // Pairs alternate within these eight formats: 107 and 108 give 16, 109 and 110 give 8, 111
    // starts again at 16.
    if (format >= kFirstPVRTCFormat && format < kFirstPVRTCFormat + 8)
        return ((format - kFirstPVRTCFormat) / 2) % 2 == 0 ? 16 : 8;
    return 4;
}

int ComponentsOfExternalFormat(uint32_t external)
{
    switch (external)
    {
        case GL_RED: case GL_RED_INTEGER: case GL_ALPHA: case GL_LUMINANCE: return 1;
        case GL_RG: case GL_RG_INTEGER: case GL_LUMINANCE_ALPHA: return 2;
        case GL_RGB: case GL_RGB_INTEGER: case GL_SRGB_EXT: return 3;
        case GL_RGBA: case GL_RGBA_INTEGER: case GL_BGRA_EXT: case GL_SRGB_ALPHA_EXT: return 4;
        default: return 0;
    }
}

int SizeOfComponentType(uint32_t type, bool& floatingPoint)
{
    floatingPoint = false;
    switch (type)
    {
        case GL_UNSIGNED_BYTE: case GL_BYTE: return 1;
        case GL_UNSIGNED_SHORT: case GL_SHORT: return 2;
        case GL_UNSIGNED_INT: case GL_INT: return 4;
        case GL_HALF_FLOAT: case GL_HALF_FLOAT_OES: floatingPoint = true; return 2;
        case GL_FLOAT: floatingPoint = true; return 4;
        // Packed types have no component of whole bytes, so the size is reported as 1 and only the
        // float flag tells them apart.
        case GL_UNSIGNED_INT_10F_11F_11F_REV: case GL_UNSIGNED_INT_5_9_9_9_REV: floatingPoint = true; return 1;
        default: return 1;
    }
}
} // namespace

FormatTraitsGLES GetFormatTraitsGLES(const EnumTablesGLES& tables, int graphicsFormat)
{
    FormatTraitsGLES t = {0, 0, 0, 0, 0, 0, 0, 1};
    if (graphicsFormat <= 0 || graphicsFormat >= kGraphicsFormatCountGLES)
        return t;
    if (graphicsFormat >= kFirstCompressedFormat && graphicsFormat <= kLastCompressedFormat)
    {
        t.compressed = 1;
        t.blockSize = CompressedBlockSize(graphicsFormat);
        return t;
    }
    const FormatDescGLES& row = GetFormatDescGLES(tables, graphicsFormat);
    t.depth = row.externalFormat == GL_DEPTH_COMPONENT || row.externalFormat == GL_DEPTH_STENCIL;
    t.stencil = row.externalFormat == GL_DEPTH_STENCIL || row.externalFormat == GL_STENCIL_INDEX;
    // Depth and stencil formats leave here with component count and size still 0.
    if (t.depth || t.stencil)
        return t;
    bool floatingPoint = false;
    t.componentSize = SizeOfComponentType(row.type, floatingPoint);
    t.floatingPoint = floatingPoint;
    t.components = ComponentsOfExternalFormat(row.externalFormat);
    t.integer = row.externalFormat == GL_RED_INTEGER || row.externalFormat == GL_RG_INTEGER ||
                row.externalFormat == GL_RGB_INTEGER || row.externalFormat == GL_RGBA_INTEGER;
    return t;
}

bool PassesFramebufferCopyTestGLES(const FormatTraitsGLES& traits)
{
    return !traits.compressed && !traits.depth && !traits.stencil && !traits.integer;
}

int CalculateMipMapCountGLES(int width, int height, int depth)
{
    int largest = width > height ? width : height;
    if (depth > largest)
        largest = depth;
    int count = 1;
    // 256 x 100 x 1 halves from 256 to 1 in eight steps and gives 9; sizes of 0 or 1 give 1.
    while (largest > 1)
    {
        largest >>= 1;
        ++count;
    }
    return count;
}

int BackBufferFormatGLES(int backBufferFormatKind, bool sRGB)
{
    // Kind 4 ignores the sRGB request.
    if (backBufferFormatKind == 4)
        return kFormatR5G6B5UNorm;
    return sRGB ? kFormatR8G8B8A8SRGB : kFormatR8G8B8A8UNorm;
}
