/*
 * Translates the engine's small indices into GL enums and back. Fixed tables cover state that is
 * the same on each context, while InitEnumTablesGLES fills an EnumTablesGLES with the formats,
 * vertex types, label types and framebuffer targets that depend on the caps and context level.
 * Lookups then read that struct, so it has to be filled before they give useful answers. An index
 * outside a checked table logs an error and yields entry 0. The two Convert functions use the same
 * tables to turn whole blend and stencil descriptions into GL values.
 */
#include "Runtime/GfxDevice/opengles/EnumTablesGLES.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLESDefines.h"
#include "Runtime/Logging/LogAssert.h"

const GLenumGLES kSRGBDecodeGLES[2] = {GL_SKIP_DECODE_EXT, GL_DECODE_EXT};
const GLenumGLES kTextureSwizzleGLES[6] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA, GL_ZERO, GL_ONE};
// The order is the engine's, not GL's. Entry 0 is also what an out-of-range factor becomes.
const GLenumGLES kBlendFactorGLES[11] = {
    GL_ZERO, GL_ONE, GL_DST_COLOR, GL_SRC_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA,
    GL_ONE_MINUS_SRC_COLOR, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE, GL_ONE_MINUS_SRC_ALPHA};
// Entries 0 to 4 are the basic equations, 5 to 20 the logic operations and 21 to 35 the advanced
// KHR equations. ConvertBlendStateGLES tests the ranges 3 to 4 and 21 to 35 by number, so entries
// cannot move without changing it.
const GLenumGLES kBlendEquationGLES[36] = {
    GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX,
    GL_CLEAR, GL_SET, GL_COPY, GL_COPY_INVERTED, GL_NOOP, GL_INVERT, GL_AND, GL_NAND,
    GL_OR, GL_NOR, GL_XOR, GL_EQUIV, GL_AND_REVERSE, GL_AND_INVERTED, GL_OR_REVERSE, GL_OR_INVERTED,
    GL_MULTIPLY_KHR, GL_SCREEN_KHR, GL_OVERLAY_KHR, GL_DARKEN_KHR, GL_LIGHTEN_KHR, GL_COLORDODGE_KHR,
    GL_COLORBURN_KHR, GL_HARDLIGHT_KHR, GL_SOFTLIGHT_KHR, GL_DIFFERENCE_KHR, GL_EXCLUSION_KHR,
    GL_HSL_HUE_KHR, GL_HSL_SATURATION_KHR, GL_HSL_COLOR_KHR, GL_HSL_LUMINOSITY_KHR};
const GLenumGLES kStencilOperationGLES[8] = {
    GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
// Both ends are GL_ALWAYS, so a zeroed description passes its test.
const GLenumGLES kCompareFunctionGLES[9] = {
    GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
// Index 2 holds 0, which is also the value of GL_POINTS, so the result alone cannot tell the two
// apart.
const GLenumGLES kTopologyGLES[6] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, 0, GL_LINES, GL_LINE_STRIP, GL_POINTS};
const GLenumGLES kShaderStageGLES[6] = {
    GL_VERTEX_SHADER, GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER, GL_GEOMETRY_SHADER,
    GL_FRAGMENT_SHADER, GL_COMPUTE_SHADER};
// The last entry combines colour and depth but leaves stencil out.
const GLenumGLES kClearMaskGLES[4] = {
    GL_COLOR_BUFFER_BIT, GL_DEPTH_BUFFER_BIT, GL_STENCIL_BUFFER_BIT, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT};
// Attachments start at index 3, so index 5 reads GL_COLOR_ATTACHMENT2.
const GLenumGLES kReadBufferGLES[11] = {
    GL_NONE, GL_NONE, GL_BACK,
    GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2, GL_COLOR_ATTACHMENT3,
    GL_COLOR_ATTACHMENT4, GL_COLOR_ATTACHMENT5, GL_COLOR_ATTACHMENT6, GL_COLOR_ATTACHMENT7};
const GLenumGLES kWrapModeGLES[4] = {GL_REPEAT, GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT, GL_MIRROR_CLAMP_TO_EDGE};
// Magnification uses no mipmaps, so the third filter is plain linear here and differs only in the
// minification table.
const GLenumGLES kMagFilterGLES[3] = {GL_NEAREST, GL_LINEAR, GL_LINEAR};
// The first three entries ignore mipmaps and the next three use them, so a filter's mipmapped form
// lies 3 further on: filter 2 is GL_LINEAR at 2 and GL_LINEAR_MIPMAP_LINEAR at 5.
const GLenumGLES kMinFilterGLES[6] = {
    GL_NEAREST, GL_LINEAR, GL_LINEAR,
    GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR};
// The order has to follow the engine's buffer target constants. The array has a fixed size, so a
// target added to the count but not here would read as 0.
const GLenumGLES kBufferTargetGLES[kBufferTargetCountGLES] = {
    GL_ELEMENT_ARRAY_BUFFER, GL_ARRAY_BUFFER, GL_COPY_WRITE_BUFFER, GL_COPY_READ_BUFFER,
    GL_DISPATCH_INDIRECT_BUFFER, GL_DRAW_INDIRECT_BUFFER, GL_UNIFORM_BUFFER,
    GL_TRANSFORM_FEEDBACK_BUFFER, GL_SHADER_STORAGE_BUFFER, GL_ATOMIC_COUNTER_BUFFER};
// Indexed by the engine's own capability constants, so a new one needs its entry at the same
// position.
const GLenumGLES kEnableCapGLES[kEnableCapCountGLES] = {
    GL_BLEND, GL_CULL_FACE, GL_DEBUG_OUTPUT, GL_DEBUG_OUTPUT_SYNCHRONOUS, GL_DEPTH_TEST, GL_DITHER,
    GL_FRAMEBUFFER_SRGB, GL_LINE_SMOOTH, GL_MULTISAMPLE, GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE,
    GL_RASTERIZER_DISCARD, GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SCISSOR_TEST, GL_STENCIL_TEST,
    GL_TEXTURE_CUBE_MAP_SEAMLESS, GL_PROGRAM_POINT_SIZE, GL_DEPTH_CLAMP};
// Dimensions 0 and 1 have no target. ValidDimension keeps callers within 2 to 7, the range where
// entries are real targets.
const GLenumGLES kTextureTargetByDimensionGLES[8] = {
    0, 0, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_2D_ARRAY,
    GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_BUFFER};

namespace
{
const int kFirstTargetDimension = 2;
const int kLastTargetDimension = 7;

ContextLevelDescGLES s_LevelDescs[kGLContextLevelCount];
std::once_flag s_LevelDescsOnce;

// A row's position is its context level, so the rows must keep the order of the level constants.
// Row 0 is all zero and answers for an unknown level.
void BuildContextLevelDescs()
{
    const ContextLevelDescGLES descs[kGLContextLevelCount] = {
        {0, 0, 0},
        {2, 0, 0xe3}, {3, 0, 0xff7}, {3, 1, 0xcff7}, {3, 1, 0xcff7},
        {3, 2, 0x201fff}, {3, 3, 0x201fff}, {4, 0, 0x201fff}, {4, 1, 0x233fff},
        {4, 2, 0x233fff}, {4, 3, 0x23ffff}, {4, 4, 0x23ffff}, {4, 5, 0x23ffff}};
    memcpy(s_LevelDescs, descs, sizeof(descs));
}

// The index is unsigned, so a negative value cast by the caller becomes a huge one and fails the
// same single test. The caller still gets a usable enum, because entry 0 is returned after the
// error is logged.
GLenumGLES Translate(const GLenumGLES* table, size_t count, unsigned index, const char* what)
{
    if (index < count)
        return table[index];
    char message[128];
    snprintf(message, sizeof(message), "GLES: %s index %u is out of range", what, index);
    ErrorString(message);
    return table[0];
}

// The count comes from sizeof, so the argument must be a real array; a pointer would give a wrong
// count.
#define TRANSLATE(table, index, what) Translate(table, sizeof(table) / sizeof(table[0]), (index), what)

// Leaves textureStorage alone; InitFormatTable sets that for the whole table afterwards.
void SetRow(FormatDescGLES& row, uint32_t internalFormat, uint32_t externalFormat, uint32_t type)
{
    row.internalFormat = internalFormat;
    row.externalFormat = externalFormat;
    row.type = type;
}

// Fills consecutive rows for one, two, three and four channels, which share a component type.
void SetFourRows(FormatDescGLES* rows, const uint32_t internal[4], const uint32_t external[4], uint32_t type)
{
    for (int i = 0; i < 4; ++i)
        SetRow(rows[i], internal[i], external[i], type);
}

const uint32_t kPlainExternal[4] = {GL_RED, GL_RG, GL_RGB, GL_RGBA};
// GL refuses integer textures whose upload format lacks the _INTEGER suffix, so they need a list
// of their own.
const uint32_t kIntegerExternal[4] = {GL_RED_INTEGER, GL_RG_INTEGER, GL_RGB_INTEGER, GL_RGBA_INTEGER};

// The row number is the engine's graphics format. Rows that no call sets, such as 0, 58 and 78 to
// 83, keep the zeros of the earlier memset. Several later rows copy from rows 3, 4 and 53 to 57,
// so those have to be filled first.
void InitUncompressedFormats(FormatDescGLES* f, const GraphicsCaps& caps, int level)
{
    const GraphicsCapsGLES& gles = caps.gles;
    const bool es20 = level == kGLContextLevelES20;
    // ES 2.0 without texture storage takes unsized internal formats, so the sRGB rows use the
    // unsized names.
    const bool legacySRGB = es20 && !gles.hasTextureStorage;

    SetRow(f[1], GL_SR8_EXT, GL_RED, GL_UNSIGNED_BYTE);
    SetRow(f[2], GL_SRG8_EXT, GL_RG, GL_UNSIGNED_BYTE);
    if (legacySRGB)
    {
        // ES 2.0 wants the upload format equal to the internal one, so with the sRGB extension
        // both carry the sRGB name.
        const bool external = gles.hasES2SRGBExtension;
        SetRow(f[3], GL_SRGB_EXT, external ? GL_SRGB_EXT : GL_RGB, GL_UNSIGNED_BYTE);
        SetRow(f[4], GL_SRGB_ALPHA_EXT, external ? GL_SRGB_ALPHA_EXT : GL_RGBA, GL_UNSIGNED_BYTE);
    }
    else
    {
        SetRow(f[3], GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE);
        SetRow(f[4], GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE);
    }

    const uint32_t unorm8[4] = {GL_R8, GL_RG8, GL_RGB8, GL_RGBA8};
    const uint32_t snorm8[4] = {GL_R8_SNORM, GL_RG8_SNORM, GL_RGB8_SNORM, GL_RGBA8_SNORM};
    const uint32_t uint8[4] = {GL_R8UI, GL_RG8UI, GL_RGB8UI, GL_RGBA8UI};
    const uint32_t sint8[4] = {GL_R8I, GL_RG8I, GL_RGB8I, GL_RGBA8I};
    const uint32_t unorm16[4] = {GL_R16_EXT, GL_RG16_EXT, GL_RGB16_EXT, GL_RGBA16_EXT};
    const uint32_t snorm16[4] = {GL_R16_SNORM_EXT, GL_RG16_SNORM_EXT, GL_RGB16_SNORM_EXT, GL_RGBA16_SNORM_EXT};
    const uint32_t uint16[4] = {GL_R16UI, GL_RG16UI, GL_RGB16UI, GL_RGBA16UI};
    const uint32_t sint16[4] = {GL_R16I, GL_RG16I, GL_RGB16I, GL_RGBA16I};
    const uint32_t uint32[4] = {GL_R32UI, GL_RG32UI, GL_RGB32UI, GL_RGBA32UI};
    const uint32_t sint32[4] = {GL_R32I, GL_RG32I, GL_RGB32I, GL_RGBA32I};
    const uint32_t half[4] = {GL_R16F, GL_RG16F, GL_RGB16F, GL_RGBA16F};
    const uint32_t single[4] = {GL_R32F, GL_RG32F, GL_RGB32F, GL_RGBA32F};
    // Each block spans four rows and the next begins where it ends: 5 to 8, 9 to 12, and so on up
    // to 49 to 52. A row is the block's start plus the channel count less one, so three-channel
    // half float is 45 + 2 = 47, the number GraphicsFormatFromGLInternalFormat returns for
    // GL_RGB16F.
    SetFourRows(f + 5, unorm8, kPlainExternal, GL_UNSIGNED_BYTE);
    SetFourRows(f + 9, snorm8, kPlainExternal, GL_BYTE);
    SetFourRows(f + 13, uint8, kIntegerExternal, GL_UNSIGNED_BYTE);
    SetFourRows(f + 17, sint8, kIntegerExternal, GL_BYTE);
    SetFourRows(f + 21, unorm16, kPlainExternal, GL_UNSIGNED_SHORT);
    SetFourRows(f + 25, snorm16, kPlainExternal, GL_SHORT);
    SetFourRows(f + 29, uint16, kIntegerExternal, GL_UNSIGNED_SHORT);
    SetFourRows(f + 33, sint16, kIntegerExternal, GL_SHORT);
    SetFourRows(f + 37, uint32, kIntegerExternal, GL_UNSIGNED_INT);
    SetFourRows(f + 41, sint32, kIntegerExternal, GL_INT);
    // The ES 2.0 extension gave half float a different enum value from the one core GL uses, so
    // the type depends on the level.
    SetFourRows(f + 45, half, kPlainExternal, es20 ? GL_HALF_FLOAT_OES : GL_HALF_FLOAT);
    SetFourRows(f + 49, single, kPlainExternal, GL_FLOAT);

    SetRow(f[53], GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5);
    SetRow(f[54], GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1);
    SetRow(f[55], GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4);
    SetRow(f[56], GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV);
    SetRow(f[57], GL_RGB10_A2UI, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV);
    SetRow(f[59], GL_RGB9_E5, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV);
    SetRow(f[60], GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV);

    // A red texture shows its value as alpha, and RGBA storage BGRA texels
    // in their order, only through the swizzle: an ES 2.0 device with red
    // textures but no swizzle keeps alpha and BGRA textures of their own.
    const bool swizzledRed = gles.hasRedRGTextures != 0 && gles.hasTextureSwizzle != 0;
    if (swizzledRed)
        SetRow(f[61], GL_R8, GL_RED, GL_UNSIGNED_BYTE);
    else
        SetRow(f[61], GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE);
    SetRow(f[62], GL_R16_EXT, GL_RED, GL_UNSIGNED_SHORT);
    // Copies row 3, so it follows whichever sRGB form was chosen above.
    f[63] = f[3];
    // The internal format comes from row 4. The upload format names BGRA only where no swizzle can
    // reorder the channels.
    SetRow(f[64], f[4].internalFormat, swizzledRed ? GL_RGBA : GL_BGRA_EXT, GL_UNSIGNED_BYTE);
    SetRow(f[65], GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE);
    // There are three cases. With the swizzle, BGRA texels are stored as RGBA. On ES without it,
    // the internal format has to be a BGRA one too, sized if texture storage is used because
    // glTexStorage rejects unsized formats. Desktop GL stores RGBA8 and reorders BGRA data during
    // the upload.
    if (swizzledRed)
        SetRow(f[66], legacySRGB ? GL_RGBA : GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    else if (IsGLESContextLevel(level))
        SetRow(f[66], gles.hasTextureStorage ? GL_BGRA8_EXT : GL_BGRA_EXT, GL_BGRA_EXT, GL_UNSIGNED_BYTE);
    else
        SetRow(f[66], GL_RGBA8, GL_BGRA_EXT, GL_UNSIGNED_BYTE);

    // The component types match the internal formats' sizes (as rows 25-28
    // and 37-44 do), so uploads of these sampleable formats are valid.
    SetRow(f[67], GL_RGB16_SNORM_EXT, GL_RGB, GL_SHORT);
    SetRow(f[68], GL_RGBA16_SNORM_EXT, GL_RGBA, GL_SHORT);
    SetRow(f[69], GL_RGB32UI, GL_RGB_INTEGER, GL_UNSIGNED_INT);
    SetRow(f[70], GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT);
    SetRow(f[71], GL_RGB32I, GL_RGB_INTEGER, GL_INT);
    SetRow(f[72], GL_RGBA32I, GL_RGBA_INTEGER, GL_INT);
    // Rows 73 to 77 repeat the packed formats of rows 53 to 57.
    for (int i = 0; i < 5; ++i)
        f[73 + i] = f[53 + i];

    // Takes the internal format of row 3 but a four-channel upload format.
    SetRow(f[84], f[3].internalFormat, GL_RGBA, GL_UNSIGNED_BYTE);
    SetRow(f[85], GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    SetRow(f[86], GL_RGBA32F, GL_RGBA, GL_FLOAT);
}

// Each row starts as a copy of the one before and is replaced only if the device has the better
// format. With neither 24-bit depth nor packed stencil, rows 87 to 89 are all 16-bit depth; with
// 24-bit depth alone, row 89 is 24-bit depth without stencil. The order of these steps therefore
// matters.
void InitDepthFormats(FormatDescGLES* f, const GraphicsCapsGLES& gles)
{
    SetRow(f[87], gles.hasDepthNonlinear ? GL_DEPTH_COMPONENT16_NONLINEAR_NV : GL_DEPTH_COMPONENT16,
           GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT);
    f[88] = f[87];
    if (gles.hasDepth24)
        SetRow(f[88], GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT);
    f[89] = f[88];
    if (gles.hasPackedDepthStencil)
        SetRow(f[89], GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8);
    // The rows from here on are set without testing the caps, so a filled row does not prove that
    // the device supports the format.
    SetRow(f[90], GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT);
    SetRow(f[91], GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV);
    SetRow(f[92], GL_STENCIL_INDEX8, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE);
}

// Compressed uploads name only the internal format, so the upload format and type stay 0.
void SetCompressedRows(FormatDescGLES* f, int first, const uint32_t* formats, int count)
{
    for (int i = 0; i < count; ++i)
        SetRow(f[first + i], formats[i], 0, 0);
}

// Each list is placed at a fixed first row, so both the order within a list and its count are part
// of the numbering. Lists follow one another without a gap: six formats from 93 end at 98, and the
// next eight start at 99. The last list fills 128 to 139.
void InitCompressedFormats(FormatDescGLES* f, int level)
{
    const uint32_t s3tc[6] = {
        GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGB_S3TC_DXT1_EXT,
        GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT,
        GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT};
    const uint32_t rgtcBptc[8] = {
        GL_COMPRESSED_RED_RGTC1, GL_COMPRESSED_SIGNED_RED_RGTC1, GL_COMPRESSED_RG_RGTC2, GL_COMPRESSED_SIGNED_RG_RGTC2,
        GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT,
        GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM, GL_COMPRESSED_RGBA_BPTC_UNORM};
    const uint32_t pvrtcAtc[10] = {
        GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT, GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG,
        GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT, GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG,
        GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT, GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG,
        GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG,
        GL_ATC_RGB_AMD, GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD};
    // Row 117 is the ETC1 format on ES 2.0. Later levels use the ETC2 RGB format instead, since an
    // ETC2 decoder also reads ETC1 data.
    const uint32_t etc[11] = {
        level == kGLContextLevelES20 ? (uint32_t)GL_ETC1_RGB8_OES : (uint32_t)GL_COMPRESSED_RGB8_ETC2,
        GL_COMPRESSED_SRGB8_ETC2, GL_COMPRESSED_RGB8_ETC2,
        GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2, GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2,
        GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, GL_COMPRESSED_RGBA8_ETC2_EAC,
        GL_COMPRESSED_R11_EAC, GL_COMPRESSED_SIGNED_R11_EAC, GL_COMPRESSED_RG11_EAC, GL_COMPRESSED_SIGNED_RG11_EAC};
    const uint32_t astc[12] = {
        GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR, GL_COMPRESSED_RGBA_ASTC_4x4_KHR,
        GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5_KHR, GL_COMPRESSED_RGBA_ASTC_5x5_KHR,
        GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6_KHR, GL_COMPRESSED_RGBA_ASTC_6x6_KHR,
        GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8_KHR, GL_COMPRESSED_RGBA_ASTC_8x8_KHR,
        GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10_KHR, GL_COMPRESSED_RGBA_ASTC_10x10_KHR,
        GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR, GL_COMPRESSED_RGBA_ASTC_12x12_KHR};
    SetCompressedRows(f, 93, s3tc, 6);
    SetCompressedRows(f, 99, rgtcBptc, 8);
    SetCompressedRows(f, 107, pvrtcAtc, 10);
    SetCompressedRows(f, 117, etc, 11);
    SetCompressedRows(f, 128, astc, 12);
    // These four rows are described as plain 16-bit RGBA4 textures, with an upload format and
    // type, unlike the compressed rows before them.
    for (int i = 141; i <= 144; ++i)
        SetRow(f[i], GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4);
}

// The clear comes first because the helpers leave gaps. The storage flags come last: the helpers
// do not set them, and the exceptions have to overwrite the general value.
void InitFormatTable(FormatDescGLES* f, const GraphicsCaps& caps, int level)
{
    memset(f, 0, sizeof(FormatDescGLES) * kGraphicsFormatCountGLES);
    InitUncompressedFormats(f, caps, level);
    InitDepthFormats(f, caps.gles);
    InitCompressedFormats(f, level);

    const uint32_t storage = caps.gles.hasTextureStorage ? 1 : 0;
    for (int i = 0; i < kGraphicsFormatCountGLES; ++i)
        f[i].textureStorage = storage;
    // Rows 93 to 98 are exactly the six S3TC formats, so only they lose texture storage.
    if (caps.gles.buggyTexStorageS3TC)
        for (int i = 93; i <= 98; ++i)
            f[i].textureStorage = 0;
    // Rows 117 to 127 are the eleven ETC and EAC formats; ASTC starts at 128 and keeps its flag.
    if (caps.gles.buggyTexStorageETC)
        for (int i = 117; i <= 127; ++i)
            f[i].textureStorage = 0;
}

// Binary search for the first entry whose key is not less than the wanted one; the pairs must be
// sorted by key. For keys 3, 5, 9 and the key 5, the middle entry is not less, so the count
// shrinks to 1; then 3 is less, first becomes 1 and the search ends there. A key above all others
// gives the size, and so does an empty array.
size_t LowerBound(const dynamic_array<TargetDimensionGLES>& pairs, GLenumGLES key)
{
    size_t first = 0, count = pairs.size();
    while (count > 0)
    {
        const size_t step = count / 2;
        if (pairs[first + step].key < key)
        {
            first += step + 1;
            count -= step + 1;
        }
        else
            count = step;
    }
    return first;
}

// The position can equal the size, so that is tested before the entry is read. A missing key gives
// -1.
int FindDimension(const dynamic_array<TargetDimensionGLES>& pairs, GLenumGLES key)
{
    const size_t at = LowerBound(pairs, key);
    if (at < pairs.size() && pairs[at].key == key)
        return pairs[at].dimension;
    return -1;
}

// Keeps the array sorted and its keys unique, as LowerBound needs: a known key only gets its
// dimension replaced, and a new one is inserted at its sorted place.
void InsertSorted(dynamic_array<TargetDimensionGLES>& pairs, GLenumGLES key, int dimension)
{
    const size_t at = LowerBound(pairs, key);
    if (at < pairs.size() && pairs[at].key == key)
    {
        pairs[at].dimension = dimension;
        return;
    }
    TargetDimensionGLES entry = {key, dimension};
    pairs.insert(pairs.begin() + at, entry);
}

// Shadow, integer and multisample samplers share the dimension of their plain form. The list is
// grouped by dimension, not by enum value, so each pair goes through InsertSorted.
void InitSamplerTypes(dynamic_array<TargetDimensionGLES>& samplerTypes)
{
    const TargetDimensionGLES types[] = {
        {GL_SAMPLER_2D, 2}, {GL_SAMPLER_2D_SHADOW, 2}, {GL_SAMPLER_2D_MULTISAMPLE, 2}, {GL_INT_SAMPLER_2D, 2},
        {GL_INT_SAMPLER_2D_MULTISAMPLE, 2}, {GL_UNSIGNED_INT_SAMPLER_2D, 2}, {GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE, 2},
        {GL_SAMPLER_3D, 3}, {GL_INT_SAMPLER_3D, 3}, {GL_UNSIGNED_INT_SAMPLER_3D, 3},
        {GL_SAMPLER_CUBE, 4}, {GL_SAMPLER_CUBE_SHADOW, 4}, {GL_INT_SAMPLER_CUBE, 4}, {GL_UNSIGNED_INT_SAMPLER_CUBE, 4},
        {GL_SAMPLER_2D_ARRAY, 5}, {GL_SAMPLER_CUBE_MAP_ARRAY, 6},
        {GL_SAMPLER_BUFFER, 7}, {GL_INT_SAMPLER_BUFFER, 7}, {GL_UNSIGNED_INT_SAMPLER_BUFFER, 7}};
    // Clearing first means a second initialisation starts afresh instead of adding to old pairs.
    samplerTypes.clear();
    for (const TargetDimensionGLES& t : types)
        InsertSorted(samplerTypes, t.key, t.dimension);
}

// The normalized flag marks integers that the shader reads as fractions, and the integer flag
// those it reads as whole numbers. Float rows have neither. Rows 2 and 3 are the same on purpose
// of numbering: two engine formats share one GL description.
void InitVertexFormats(VertexFormatDescGLES* v, int level)
{
    const uint8_t norm = kVertexFormatFlagNormalized;
    const uint8_t integer = kVertexFormatFlagInteger;
    const VertexFormatDescGLES rows[kVertexFormatCountGLES] = {
        {GL_FLOAT, 0},
        {level == kGLContextLevelES20 ? (uint32_t)GL_HALF_FLOAT_OES : (uint32_t)GL_HALF_FLOAT, 0},
        {GL_UNSIGNED_BYTE, norm}, {GL_UNSIGNED_BYTE, norm}, {GL_BYTE, norm},
        {GL_UNSIGNED_SHORT, norm}, {GL_SHORT, norm},
        {GL_UNSIGNED_BYTE, integer}, {GL_BYTE, integer}, {GL_UNSIGNED_SHORT, integer}, {GL_SHORT, integer},
        {GL_UNSIGNED_INT, integer}, {GL_INT, integer}};
    memcpy(v, rows, sizeof(rows));
}

// The KHR and EXT debug extensions name the first five kinds with different enums, so one list of
// five is copied whole. Kinds 5 to 9 use the same enums in both cases.
void InitObjectLabelTypes(GLenumGLES* types, const GraphicsCapsGLES& gles)
{
    const GLenumGLES khr[5] = {GL_BUFFER, GL_SHADER, GL_PROGRAM, GL_VERTEX_ARRAY, GL_QUERY};
    const GLenumGLES ext[5] = {GL_BUFFER_OBJECT_EXT, GL_SHADER_OBJECT_EXT, GL_PROGRAM_OBJECT_EXT,
                               GL_VERTEX_ARRAY_OBJECT_EXT, GL_QUERY_OBJECT_EXT};
    memcpy(types, gles.hasDebugKHR ? khr : ext, sizeof(khr));
    types[5] = GL_TRANSFORM_FEEDBACK;
    types[6] = GL_SAMPLER;
    types[7] = GL_TEXTURE;
    types[8] = GL_RENDERBUFFER;
    types[9] = GL_FRAMEBUFFER;
}

// Guards the table lookup and also the subtraction of 2 that indexes extraTargets.
bool ValidDimension(int dimension)
{
    return dimension >= kFirstTargetDimension && dimension <= kLastTargetDimension;
}
} // namespace

const ContextLevelDescGLES& GetContextLevelDesc(int level)
{
    // Threads that arrive during the first call wait until the table is complete, so none reads a
    // half-copied row.
    std::call_once(s_LevelDescsOnce, BuildContextLevelDescs);
    if (level < 0 || level >= kGLContextLevelCount)
    {
        char message[96];
        snprintf(message, sizeof(message), "GLES: unknown context level %d", level);
        ErrorString(message);
        return s_LevelDescs[0];
    }
    return s_LevelDescs[level];
}

// Until InitEnumTablesGLES runs, format lookups give zeros and sampler lookups find nothing, while
// both framebuffer targets are already the combined GL_FRAMEBUFFER.
EnumTablesGLES::EnumTablesGLES()
    : extraTargetDimensions(kMemGfxDevice)
    , samplerTypes(kMemGfxDevice)
{
    framebufferTargets[0] = framebufferTargets[1] = GL_FRAMEBUFFER;
    // The elements of an array member cannot be given their label in the initialiser list, so it
    // is set here.
    for (dynamic_array<GLenumGLES>& targets : extraTargets)
        targets.set_memory_label(kMemGfxDevice);
    memset(formats, 0, sizeof(formats));
    memset(vertexFormats, 0, sizeof(vertexFormats));
    memset(objectLabelTypes, 0, sizeof(objectLabelTypes));
}

// Can be called again for another context, since each table it fills is overwritten or cleared
// first. The extra texture targets and their dimensions are not touched.
void InitEnumTablesGLES(EnumTablesGLES& tables, const GraphicsCaps& caps, int level)
{
    InitFormatTable(tables.formats, caps, level);
    InitSamplerTypes(tables.samplerTypes);
    InitVertexFormats(tables.vertexFormats, level);
    InitObjectLabelTypes(tables.objectLabelTypes, caps.gles);
    const bool separate = caps.gles.hasReadDrawFramebuffer != 0;
    // Index 0 is the draw target and 1 the read target. Without separate binding points both name
    // the same one, so binding either replaces the other.
    tables.framebufferTargets[0] = separate ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
    tables.framebufferTargets[1] = separate ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER;
}

int TextureDimensionFromGLTarget(const EnumTablesGLES& tables, GLenumGLES target)
{
    // Multisample 2D has no entry in the dimension table, so it is mapped by hand to the dimension
    // of plain 2D.
    if (target == GL_TEXTURE_2D_MULTISAMPLE)
        return 2;
    // The fixed table is searched from 2, so a target of 0 cannot match its empty first entries.
    // Extra targets are looked up only if this fails, and an unknown one gives -1.
    for (int d = kFirstTargetDimension; d <= kLastTargetDimension; ++d)
        if (kTextureTargetByDimensionGLES[d] == target)
            return d;
    return FindDimension(tables.extraTargetDimensions, target);
}

int GetTextureTargetCount(const EnumTablesGLES& tables, int dimension)
{
    if (!ValidDimension(dimension))
        return 0;
    // The one is the standard target of the dimension, which GetTextureTarget returns for k = 0.
    return 1 + (int)tables.extraTargets[dimension - kFirstTargetDimension].size();
}

GLenumGLES GetTextureTarget(const EnumTablesGLES& tables, int dimension, int k)
{
    if (!ValidDimension(dimension) || k < 0 || k >= GetTextureTargetCount(tables, dimension))
        return 0;
    if (k == 0)
        return kTextureTargetByDimensionGLES[dimension];
    // The standard target takes k = 0, so extra targets are shifted by one: k = 2 reads the second
    // extra, at position 1.
    return tables.extraTargets[dimension - kFirstTargetDimension][k - 1];
}

int TextureDimensionFromSamplerType(const EnumTablesGLES& tables, GLenumGLES type)
{
    return FindDimension(tables.samplerTypes, type);
}

bool IsMultisampleSamplerType(const EnumTablesGLES&, GLenumGLES type)
{
    return type == GL_SAMPLER_2D_MULTISAMPLE;
}

// The reference points into the tables, so it stays valid only as long as they do. A bad format
// gets row 0, whose GL formats are zero.
const FormatDescGLES& GetFormatDescGLES(const EnumTablesGLES& tables, int graphicsFormat)
{
    if (graphicsFormat < 0 || graphicsFormat >= kGraphicsFormatCountGLES)
    {
        char message[96];
        snprintf(message, sizeof(message), "GLES: graphics format %d is out of range", graphicsFormat);
        ErrorString(message);
        return tables.formats[0];
    }
    return tables.formats[graphicsFormat];
}

const VertexFormatDescGLES& GetVertexFormatDescGLES(const EnumTablesGLES& tables, int vertexFormat)
{
    if (vertexFormat < 0 || vertexFormat >= kVertexFormatCountGLES)
    {
        char message[96];
        snprintf(message, sizeof(message), "GLES: vertex format %d is out of range", vertexFormat);
        ErrorString(message);
        // Once the tables are filled, this fallback is the unnormalized float row.
        return tables.vertexFormats[0];
    }
    return tables.vertexFormats[vertexFormat];
}

GLenumGLES GetObjectLabelTypeGLES(const EnumTablesGLES& tables, int kind)
{
    // The cast turns a negative kind into a large number, which Translate then rejects.
    return TRANSLATE(tables.objectLabelTypes, (unsigned)kind, "object label kind");
}

GLenumGLES GetFramebufferTargetGLES(const EnumTablesGLES& tables, int index)
{
    return TRANSLATE(tables.framebufferTargets, (unsigned)index, "framebuffer target");
}

// Needs no tables, so it cannot tell which of several rows sharing an internal format was meant:
// GL_R8 gives 5 although row 61 may use it too. Unlisted formats give 8, the RGBA8 row, and
// GL_RGBA8 itself arrives there the same way, so 8 does not prove that the format was recognised.
int GraphicsFormatFromGLInternalFormat(GLenumGLES internalFormat)
{
    switch (internalFormat)
    {
        case GL_SRGB8: return 3;
        // The unsized and sized sRGB names both lead to row 4, matching the two forms that row can
        // take.
        case GL_SRGB_ALPHA_EXT:
        case GL_SRGB8_ALPHA8: return 4;
        case GL_R8: return 5;
        case GL_RG8: return 6;
        case GL_RGB8: return 7;
        case GL_R16_EXT: return 21;
        case GL_RG16_EXT: return 22;
        case GL_RGB16_EXT: return 23;
        case GL_RGBA16_EXT: return 24;
        case GL_R16F: return 45;
        case GL_RG16F: return 46;
        case GL_RGB16F: return 47;
        case GL_RGBA16F: return 48;
        case GL_R32F: return 49;
        case GL_RG32F: return 50;
        case GL_RGB32F: return 51;
        case GL_RGBA32F: return 52;
        case GL_RGB565: return 53;
        case GL_RGB5_A1: return 54;
        case GL_RGBA4: return 55;
        case GL_RGB10_A2: return 56;
        case GL_RGB9_E5: return 59;
        case GL_R11F_G11F_B10F: return 60;
        case GL_ALPHA:
        case GL_ALPHA8_EXT: return 61;
        case GL_ALPHA16_EXT: return 62;
        case GL_BGRA8_EXT: return 66;
        case GL_DEPTH_COMPONENT16:
        // Row 87 may hold either 16-bit depth format, so both map back to it.
        case GL_DEPTH_COMPONENT16_NONLINEAR_NV: return 87;
        case GL_DEPTH_COMPONENT24: return 88;
        case GL_DEPTH24_STENCIL8: return 89;
        case GL_COMPRESSED_SRGB_S3TC_DXT1_EXT: return 93;
        case GL_COMPRESSED_RGB_S3TC_DXT1_EXT: return 94;
        case GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT: return 95;
        case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT: return 96;
        case GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT: return 97;
        case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT: return 98;
        case GL_COMPRESSED_RED_RGTC1: return 99;
        case GL_COMPRESSED_RG_RGTC2: return 101;
        case GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT: return 103;
        case GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT: return 104;
        case GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM: return 105;
        case GL_COMPRESSED_RGBA_BPTC_UNORM: return 106;
        case GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT: return 107;
        case GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG: return 108;
        case GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT: return 109;
        case GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG: return 110;
        case GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT: return 111;
        case GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG: return 112;
        case GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT: return 113;
        case GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG: return 114;
        case GL_ATC_RGB_AMD: return 115;
        case GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD: return 116;
        case GL_ETC1_RGB8_OES:
        case GL_COMPRESSED_RGB8_ETC2: return 119;
        case GL_COMPRESSED_RGBA8_ETC2_EAC: return 122;
        case GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2: return 123;
        case GL_COMPRESSED_R11_EAC: return 124;
        case GL_COMPRESSED_SIGNED_R11_EAC: return 125;
        case GL_COMPRESSED_RG11_EAC: return 126;
        case GL_COMPRESSED_SIGNED_RG11_EAC: return 127;
        case GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR: return 128;
        case GL_COMPRESSED_RGBA_ASTC_4x4_KHR: return 129;
        case GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5_KHR: return 130;
        case GL_COMPRESSED_RGBA_ASTC_5x5_KHR: return 131;
        case GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6_KHR: return 132;
        case GL_COMPRESSED_RGBA_ASTC_6x6_KHR: return 133;
        case GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8_KHR: return 134;
        case GL_COMPRESSED_RGBA_ASTC_8x8_KHR: return 135;
        case GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10_KHR: return 136;
        case GL_COMPRESSED_RGBA_ASTC_10x10_KHR: return 137;
        case GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR: return 138;
        case GL_COMPRESSED_RGBA_ASTC_12x12_KHR: return 139;
        default: return 8;
    }
}

// Translates each render target and works out one flag for them all: blendingNeeded ends as 1 if
// alpha-to-mask is on or if at least one target would change the source colour.
void ConvertBlendStateGLES(DeviceBlendStateGLES& out, const GfxBlendState& description)
{
    memset(&out, 0, sizeof(out));
    out.sourceState = description;
    out.blendingNeeded = description.alphaToMask != 0 ? 1 : 0;
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
    {
        const GfxRenderTargetBlendState& in = description.renderTargets[i];
        DeviceBlendStateGLES::RenderTarget& rt = out.renderTargets[i];
        // The narrowing keeps the value, since the enums in these tables fit in 16 bits.
        rt.srcRGB = (uint16_t)TRANSLATE(kBlendFactorGLES, in.srcBlend, "blend factor");
        rt.dstRGB = (uint16_t)TRANSLATE(kBlendFactorGLES, in.destBlend, "blend factor");
        rt.srcAlpha = (uint16_t)TRANSLATE(kBlendFactorGLES, in.srcBlendAlpha, "blend factor");
        rt.dstAlpha = (uint16_t)TRANSLATE(kBlendFactorGLES, in.destBlendAlpha, "blend factor");
        rt.modeRGB = (uint16_t)TRANSLATE(kBlendEquationGLES, in.blendOp, "blend equation");
        rt.modeAlpha = (uint16_t)TRANSLATE(kBlendEquationGLES, in.blendOpAlpha, "blend equation");

        // The tests use the engine's numbers, not the translated enums: 3 and 4 are GL_MIN and
        // GL_MAX, 21 to 35 the advanced equations. Colour and alpha are both checked, and either
        // one sets the mark.
        const bool minMax = (in.blendOp >= 3 && in.blendOp <= 4) || (in.blendOpAlpha >= 3 && in.blendOpAlpha <= 4);
        const bool advanced = (in.blendOp >= 21 && in.blendOp <= 35) || (in.blendOpAlpha >= 21 && in.blendOpAlpha <= 35);
        rt.mark = (uint16_t)((minMax ? kBlendMarkMinMax : 0) | (advanced ? kBlendMarkAdvanced : 0));

        // Source times one plus destination times zero is the source itself, so blending can stay
        // off. An operation other than add fails this test even with the same factors.
        const bool passThrough = rt.srcRGB == GL_ONE && rt.srcAlpha == GL_ONE && rt.dstRGB == GL_ZERO &&
                                 rt.dstAlpha == GL_ZERO && rt.modeRGB == GL_FUNC_ADD && rt.modeAlpha == GL_FUNC_ADD;
        if (!passThrough)
            out.blendingNeeded = 1;
    }
}

// Front and back faces are translated separately, each through the same two tables. Masks are not
// converted; they remain available in the copied sourceState.
void ConvertStencilStateGLES(DeviceStencilStateGLES& out, const GfxStencilState& d)
{
    memset(&out, 0, sizeof(out));
    out.sourceState = d;
    // A description of zeros picks entry 0 throughout: the test is GL_ALWAYS and the operations
    // are GL_KEEP, so nothing is rejected and the stencil buffer is left as it was.
    out.stencilFuncFront = (uint16_t)TRANSLATE(kCompareFunctionGLES, d.stencilFuncFront, "compare function");
    out.stencilPassOpFront = (uint16_t)TRANSLATE(kStencilOperationGLES, d.stencilPassOpFront, "stencil operation");
    out.stencilFailOpFront = (uint16_t)TRANSLATE(kStencilOperationGLES, d.stencilFailOpFront, "stencil operation");
    out.stencilZFailOpFront = (uint16_t)TRANSLATE(kStencilOperationGLES, d.stencilZFailOpFront, "stencil operation");
    out.stencilFuncBack = (uint16_t)TRANSLATE(kCompareFunctionGLES, d.stencilFuncBack, "compare function");
    out.stencilPassOpBack = (uint16_t)TRANSLATE(kStencilOperationGLES, d.stencilPassOpBack, "stencil operation");
    out.stencilFailOpBack = (uint16_t)TRANSLATE(kStencilOperationGLES, d.stencilFailOpBack, "stencil operation");
    out.stencilZFailOpBack = (uint16_t)TRANSLATE(kStencilOperationGLES, d.stencilZFailOpBack, "stencil operation");
}
