#pragma once
// What the OpenGL ES backend needs to know about a graphics format, read
// from its row of the format translation table: compression and block size,
// depth and stencil, floating point, component count and size, and whether a
// framebuffer copy (glCopyTexSubImage2D) can produce it.

#include <cstdint>

struct EnumTablesGLES;

struct FormatTraitsGLES
{
    uint8_t compressed;
    uint8_t depth;
    uint8_t stencil;
    uint8_t floatingPoint;
    uint8_t integer;
    int32_t components;
    int32_t componentSize;
    int32_t blockSize;
};

FormatTraitsGLES GetFormatTraitsGLES(const EnumTablesGLES& tables, int graphicsFormat);
bool PassesFramebufferCopyTestGLES(const FormatTraitsGLES& traits);

// Mip levels down to 1 x 1: the highest set bit of the largest size, plus 1.
int CalculateMipMapCountGLES(int width, int height, int depth);

// Graphics formats the surfaces and read-back use.
enum
{
    kFormatR8G8B8A8UNorm = 8,
    kFormatR8G8B8A8SRGB = 4,
    kFormatR5G6B5UNorm = 53,
    kFormatR16G16B16A16SFloat = 48,
    kFormatR32G32B32A32SFloat = 52,
    kFormatStencil8 = 92
};
// The format of the back buffer for the record's kind (4: 5-6-5 colour).
int BackBufferFormatGLES(int backBufferFormatKind, bool sRGB);
