/*
 * Checks how the OpenGL ES backend translates engine state bytes, format indices and GL enums,
 * without acquiring a GL context. The table tests fill a GraphicsCaps by hand, build an
 * EnumTablesGLES through InitEnumTablesGLES for a context level, then compare single rows or
 * lookup results. The blend and stencil tests pass a description straight to the converters and
 * need no tables. Rows are addressed by literal index, so inserting or moving a table row breaks
 * expectations here even if its GL values stay right. Tests of bad indices hold a
 * ConsoleOutputCapture, because a lookup logs and returns a fallback entry.
 */
#include <cstring>
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/EnumTablesGLES.h"
#include "Runtime/GfxDevice/opengles/GLESDefines.h"
#include "tests/GfxDeviceGLES/GLESTestSupport.h"

namespace
{
// Builds the baseline that the blend tests alter on one target: source factor one, destination
// factor zero, op 0. Left unaltered, it must convert to a state that needs no blending.
GfxBlendState PassThroughBlend()
{
    GfxBlendState state;
    // The loop sets only the masks and factors, so the ops and alphaToMask depend on this to start
    // at 0.
    memset(&state, 0, sizeof(state));
    for (GfxRenderTargetBlendState& rt : state.renderTargets)
    {
        rt.renderTargetWriteMask = 15;
        rt.srcBlend = rt.srcBlendAlpha = 1; // one
        rt.destBlend = rt.destBlendAlpha = 0; // zero
    }
    return state;
}
} // namespace

TEST(EnumTablesGLES, BlendConversionMarksAndBlendingNeeded)
{
    struct Case
    {
        // One target is altered per case. The mark is expected on that target alone, while needed
        // describes the whole converted state.
        int target;
        uint8_t colorOp, alphaOp;
        uint8_t alphaToMask;
        uint16_t mark;
        uint8_t needed;
    };
    // Colour and alpha ops each contribute their own flag and the flags are combined: in the fifth
    // row colour op 4 gives kBlendMarkMinMax and alpha op 21 gives kBlendMarkAdvanced, so both
    // bits are expected. An op can also make blending needed without any mark, as the last row
    // shows.
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0},                                       // every target passes through
        {0, 0, 0, 1, 0, 1},                                       // alpha to coverage alone needs blend state
        {5, 22, 0, 0, kBlendMarkAdvanced, 1},                     // screen
        {7, 3, 0, 0, kBlendMarkMinMax, 1},                        // min
        {2, 4, 21, 0, kBlendMarkMinMax | kBlendMarkAdvanced, 1},  // max with multiply
        {1, 0, 35, 0, kBlendMarkAdvanced, 1},                     // last advanced equation
        {1, 5, 20, 0, 0, 1},                                      // logic operations set no mark
    };
    for (const Case& c : cases)
    {
        GfxBlendState description = PassThroughBlend();
        description.alphaToMask = c.alphaToMask;
        // The other targets keep the pass-through values, so the rows for targets 5 and 7 fail if
        // the conversion looks only at the first target.
        description.renderTargets[c.target].blendOp = c.colorOp;
        description.renderTargets[c.target].blendOpAlpha = c.alphaOp;
        DeviceBlendStateGLES out;
        ConvertBlendStateGLES(out, description);
        // The ops are uint8_t, which a stream would print as characters; the casts make the
        // message show numbers.
        EXPECT_EQ(c.mark, out.renderTargets[c.target].mark) << "ops " << int(c.colorOp) << "," << int(c.alphaOp);
        EXPECT_EQ(c.needed, out.blendingNeeded) << "ops " << int(c.colorOp) << "," << int(c.alphaOp);
        // The converted state must carry a byte-for-byte copy of the description it came from.
        EXPECT_EQ(0, memcmp(&out.sourceState, &description, sizeof(description)));
        // The equation is looked up by op byte for every case, marked or not, with colour and
        // alpha converted independently.
        EXPECT_EQ(kBlendEquationGLES[c.colorOp], out.renderTargets[c.target].modeRGB);
        EXPECT_EQ(kBlendEquationGLES[c.alphaOp], out.renderTargets[c.target].modeAlpha);
    }
}

// Uses four different factors on target 3, so swapping colour with alpha or source with
// destination is caught. Target 0 keeps its baseline factors to show that conversion is done per
// target.
TEST(EnumTablesGLES, BlendConversionTranslatesFactors)
{
    GfxBlendState description = PassThroughBlend();
    GfxRenderTargetBlendState& rt = description.renderTargets[3];
    rt.srcBlend = 5;      // source alpha
    rt.destBlend = 10;    // one minus source alpha
    rt.srcBlendAlpha = 9; // saturate
    rt.destBlendAlpha = 8;
    DeviceBlendStateGLES out;
    ConvertBlendStateGLES(out, description);
    EXPECT_EQ(GL_SRC_ALPHA, out.renderTargets[3].srcRGB);
    EXPECT_EQ(GL_ONE_MINUS_SRC_ALPHA, out.renderTargets[3].dstRGB);
    EXPECT_EQ(GL_SRC_ALPHA_SATURATE, out.renderTargets[3].srcAlpha);
    EXPECT_EQ(GL_ONE_MINUS_DST_ALPHA, out.renderTargets[3].dstAlpha);
    // Both ops on target 3 are still 0, so the changed factors alone must turn blending on.
    EXPECT_EQ(1, out.blendingNeeded);
    EXPECT_EQ(GL_ONE, out.renderTargets[0].srcRGB);
    EXPECT_EQ(GL_ZERO, out.renderTargets[0].dstAlpha);
}

// Feeds three bytes that lie past the end of their lookup tables. Each must convert as index 0
// would: factor 200 becomes GL_ZERO, compare function 9 becomes GL_ALWAYS and stencil op 8 becomes
// GL_KEEP.
TEST(EnumTablesGLES, OutOfRangeStateBytesAreLoggedAndFallBackToTheFirstEntry)
{
    GfxBlendState description = PassThroughBlend();
    description.renderTargets[0].srcBlend = 200;
    GfxStencilState stencil;
    // The remaining stencil bytes stay 0, a valid index, so only the two set below can add log
    // lines.
    memset(&stencil, 0, sizeof(stencil));
    stencil.stencilFuncBack = 9;
    stencil.stencilPassOpFront = 8;

    // Must exist before the conversions run, since it records only what is logged during its
    // lifetime.
    ConsoleOutputCapture capture;
    DeviceBlendStateGLES blend;
    ConvertBlendStateGLES(blend, description);
    DeviceStencilStateGLES out;
    ConvertStencilStateGLES(out, stencil);
    EXPECT_EQ(GL_ZERO, blend.renderTargets[0].srcRGB);
    EXPECT_EQ(GL_ALWAYS, out.stencilFuncBack);
    EXPECT_EQ(GL_KEEP, out.stencilPassOpFront);
    // One line per bad byte: one from the blend state and two from the stencil state.
    EXPECT_EQ(3, capture.Count("out of range"));
}

// The eight function and op fields are chosen to give eight different GL values, so reading them
// in the wrong order or mixing up the two faces cannot pass.
TEST(EnumTablesGLES, StencilConversionFollowsFieldOrder)
{
    GfxStencilState d;
    memset(&d, 0, sizeof(d));
    d.stencilEnable = 1;
    d.readMask = 0x0f;
    d.writeMask = 0xf0;
    d.stencilFuncFront = 3;
    d.stencilPassOpFront = 2;
    d.stencilFailOpFront = 6;
    d.stencilZFailOpFront = 7;
    d.stencilFuncBack = 0;
    d.stencilPassOpBack = 5;
    d.stencilFailOpBack = 4;
    d.stencilZFailOpBack = 3;
    DeviceStencilStateGLES out;
    ConvertStencilStateGLES(out, d);
    // Covers the enable byte and both masks too, which are not compared one by one below.
    EXPECT_EQ(0, memcmp(&out.sourceState, &d, sizeof(d)));
    // Order is function, pass, fail, depth fail, first for the front face and then for the back.
    // The array below must list its fields in the same order, because the loop compares by
    // position.
    const uint16_t expected[8] = {GL_EQUAL, GL_REPLACE, GL_INCR_WRAP, GL_DECR_WRAP,
                                  GL_ALWAYS, GL_INVERT, GL_DECR, GL_INCR};
    const uint16_t actual[8] = {out.stencilFuncFront, out.stencilPassOpFront, out.stencilFailOpFront,
                                out.stencilZFailOpFront, out.stencilFuncBack, out.stencilPassOpBack,
                                out.stencilFailOpBack, out.stencilZFailOpBack};
    // The printed index identifies the field: 6, for example, is stencilFailOpBack.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(expected[i], actual[i]) << i;
}

TEST(EnumTablesGLES, SRGBRowsAtLevelOne)
{
    struct Case
    {
        // The values ending in 4 are expected in row 4. Of those ending in 3, the internal format
        // is expected in rows 63 and 84, the external format in row 63 only.
        int level;
        bool storage, es2SRGB;
        uint32_t internal4, external4, internal3, external3;
    };
    // At level 1 without texture storage the internal format is an unsized enum, and es2SRGB
    // decides whether the external format repeats it. Texture storage or level 2 gives sized
    // internal formats with plain external ones, even when es2SRGB is set.
    const Case cases[] = {
        {1, false, false, GL_SRGB_ALPHA_EXT, GL_RGBA, GL_SRGB_EXT, GL_RGB},
        {1, false, true, GL_SRGB_ALPHA_EXT, GL_SRGB_ALPHA_EXT, GL_SRGB_EXT, GL_SRGB_EXT},
        {1, true, true, GL_SRGB8_ALPHA8, GL_RGBA, GL_SRGB8, GL_RGB},
        {2, false, true, GL_SRGB8_ALPHA8, GL_RGBA, GL_SRGB8, GL_RGB},
    };
    for (const Case& c : cases)
    {
        GraphicsCaps caps;
        caps.gles.hasTextureStorage = c.storage;
        caps.gles.hasES2SRGBExtension = c.es2SRGB;
        EnumTablesGLES tables;
        InitEnumTablesGLES(tables, caps, c.level);
        // The inputs print as three digits: 101 means level 1, no texture storage, es2SRGB set.
        EXPECT_EQ(c.internal4, tables.formats[4].internalFormat) << c.level << c.storage << c.es2SRGB;
        EXPECT_EQ(c.external4, tables.formats[4].externalFormat) << c.level << c.storage << c.es2SRGB;
        EXPECT_EQ(c.internal3, tables.formats[63].internalFormat);
        EXPECT_EQ(c.external3, tables.formats[63].externalFormat);
        EXPECT_EQ(c.internal3, tables.formats[84].internalFormat);
        // Row 84 shares its internal format with row 63 but takes four-channel pixel data in every
        // case.
        EXPECT_EQ((uint32_t)GL_RGBA, tables.formats[84].externalFormat);
    }
}

TEST(EnumTablesGLES, DepthRowsFollowTheDepthCapabilities)
{
    struct Case
    {
        bool depth24, packed, nonlinear;
        uint32_t rows[3];
    };
    // Rows 87, 88 and 89 are 16-bit depth, 24-bit depth and 24-bit depth with stencil. Without
    // hasDepth24, row 88 gets the format of row 87. Row 89 uses the packed format whenever it is
    // available, even without hasDepth24, and otherwise matches row 88. The nonlinear format
    // replaces the 16-bit one, so with neither other capability it fills all three rows.
    const Case cases[] = {
        {true, true, false, {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT24, GL_DEPTH24_STENCIL8}},
        {false, false, true, {GL_DEPTH_COMPONENT16_NONLINEAR_NV, GL_DEPTH_COMPONENT16_NONLINEAR_NV, GL_DEPTH_COMPONENT16_NONLINEAR_NV}},
        {true, false, false, {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT24}},
        {false, true, false, {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT16, GL_DEPTH24_STENCIL8}},
    };
    for (const Case& c : cases)
    {
        GraphicsCaps caps;
        caps.gles.hasDepth24 = c.depth24;
        caps.gles.hasPackedDepthStencil = c.packed;
        caps.gles.hasDepthNonlinear = c.nonlinear;
        EnumTablesGLES tables;
        InitEnumTablesGLES(tables, caps, 2);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(c.rows[i], tables.formats[87 + i].internalFormat) << "row " << 87 + i;
    }
    // The loop compares internal formats only. A packed format also needs its matching upload
    // pair, GL_DEPTH_STENCIL with a 24_8 type, so that is checked here.
    GraphicsCaps caps;
    caps.gles.hasPackedDepthStencil = 1;
    EnumTablesGLES tables;
    InitEnumTablesGLES(tables, caps, 2);
    EXPECT_EQ((uint32_t)GL_DEPTH_STENCIL, tables.formats[89].externalFormat);
    EXPECT_EQ((uint32_t)GL_UNSIGNED_INT_24_8, tables.formats[89].type);
}

// Compares chosen rows across four setups: level 1 with no capabilities, level 1 with red textures
// only, level 2 with swizzle and storage as well, and level 8 with no capabilities.
TEST(EnumTablesGLES, FormatRowsByLevelAndCapability)
{
    GraphicsCaps es2;
    EnumTablesGLES es2Tables;
    InitEnumTablesGLES(es2Tables, es2, 1);
    // The OES half-float enum has a different value from the core GL_HALF_FLOAT expected at level
    // 2, so the two are not interchangeable.
    EXPECT_EQ((uint32_t)GL_HALF_FLOAT_OES, es2Tables.formats[48].type);
    EXPECT_EQ((uint32_t)GL_ETC1_RGB8_OES, es2Tables.formats[117].internalFormat);
    EXPECT_EQ((uint32_t)GL_ALPHA, es2Tables.formats[61].internalFormat);
    EXPECT_EQ((uint32_t)GL_BGRA_EXT, es2Tables.formats[66].internalFormat);
    EXPECT_EQ((uint32_t)GL_HALF_FLOAT_OES, es2Tables.vertexFormats[1].type);
    // Red textures without the swizzle: alpha stays an alpha texture and
    // BGRA texels upload as BGRA.
    GraphicsCaps es2Red;
    es2Red.gles.hasRedRGTextures = 1;
    EnumTablesGLES es2RedTables;
    InitEnumTablesGLES(es2RedTables, es2Red, 1);
    EXPECT_EQ((uint32_t)GL_ALPHA, es2RedTables.formats[61].internalFormat);
    EXPECT_EQ((uint32_t)GL_ALPHA, es2RedTables.formats[61].externalFormat);
    EXPECT_EQ((uint32_t)GL_BGRA_EXT, es2RedTables.formats[64].externalFormat);
    EXPECT_EQ((uint32_t)GL_BGRA_EXT, es2RedTables.formats[66].externalFormat);

    GraphicsCaps es3;
    es3.gles.hasRedRGTextures = 1;
    es3.gles.hasTextureSwizzle = 1;
    es3.gles.hasTextureStorage = 1;
    es3.gles.buggyTexStorageETC = 1;
    EnumTablesGLES es3Tables;
    InitEnumTablesGLES(es3Tables, es3, 2);
    EXPECT_EQ((uint32_t)GL_HALF_FLOAT, es3Tables.formats[48].type);
    // Red textures and swizzle together turn the alpha row into GL_R8; with red textures alone it
    // stayed GL_ALPHA above.
    EXPECT_EQ((uint32_t)GL_R8, es3Tables.formats[61].internalFormat);
    EXPECT_EQ((uint32_t)GL_RGBA, es3Tables.formats[64].externalFormat);
    EXPECT_EQ((uint32_t)GL_RGBA8, es3Tables.formats[66].internalFormat);
    // ETC2 decoders also read ETC1 data, which lets row 117 change its enum between levels. The
    // external format is 0 because compressed uploads take none.
    EXPECT_EQ((uint32_t)GL_COMPRESSED_RGB8_ETC2, es3Tables.formats[117].internalFormat);
    EXPECT_EQ(0u, es3Tables.formats[117].externalFormat);
    // buggyTexStorageETC must clear the storage flag here and leave it set in rows 93 and 8.
    EXPECT_EQ(0u, es3Tables.formats[120].textureStorage);
    EXPECT_EQ(1u, es3Tables.formats[93].textureStorage);
    EXPECT_EQ(1u, es3Tables.formats[8].textureStorage);
    EXPECT_EQ((uint32_t)GL_COMPRESSED_RGBA_ASTC_12x12_KHR, es3Tables.formats[139].internalFormat);
    EXPECT_EQ((uint32_t)GL_RGBA4, es3Tables.formats[144].internalFormat);
    // Row 145 exists but holds no GL format; 146 is the first index rejected as out of range.
    EXPECT_EQ(0u, es3Tables.formats[145].internalFormat);
    // Rows 53 to 57 must equal rows 73 to 77 byte for byte, so an edit to one block has to be
    // repeated in the other.
    EXPECT_EQ(0, memcmp(&es3Tables.formats[53], &es3Tables.formats[73], 5 * sizeof(FormatDescGLES)));
    // The whole flags byte is compared: vertex format 12 carries the integer flag alone and format
    // 6 the normalized flag alone.
    EXPECT_EQ((uint8_t)kVertexFormatFlagInteger, es3Tables.vertexFormats[12].flags);
    EXPECT_EQ((uint8_t)kVertexFormatFlagNormalized, es3Tables.vertexFormats[6].flags);

    GraphicsCaps desktop;
    EnumTablesGLES desktopTables;
    InitEnumTablesGLES(desktopTables, desktop, 8);
    EXPECT_EQ((uint32_t)GL_RGBA8, desktopTables.formats[66].internalFormat);
    EXPECT_EQ((uint32_t)GL_BGRA_EXT, desktopTables.formats[66].externalFormat);
}

// Builds the tables once with the capabilities set and once without, since the same label type or
// framebuffer index must give different enums.
TEST(EnumTablesGLES, LabelTypesAndFramebufferTargetsFollowCapabilities)
{
    GraphicsCaps khr;
    khr.gles.hasDebugKHR = 1;
    khr.gles.hasReadDrawFramebuffer = 1;
    EnumTablesGLES a;
    InitEnumTablesGLES(a, khr, 2);
    EXPECT_EQ((GLenumGLES)GL_PROGRAM, GetObjectLabelTypeGLES(a, 2));
    EXPECT_EQ((GLenumGLES)GL_FRAMEBUFFER, GetObjectLabelTypeGLES(a, 9));
    EXPECT_EQ((GLenumGLES)GL_DRAW_FRAMEBUFFER, GetFramebufferTargetGLES(a, 0));
    EXPECT_EQ((GLenumGLES)GL_READ_FRAMEBUFFER, GetFramebufferTargetGLES(a, 1));

    GraphicsCaps ext;
    EnumTablesGLES b;
    InitEnumTablesGLES(b, ext, 1);
    // Without hasDebugKHR, type 2 needs the EXT program enum in place of GL_PROGRAM.
    EXPECT_EQ((GLenumGLES)GL_PROGRAM_OBJECT_EXT, GetObjectLabelTypeGLES(b, 2));
    EXPECT_EQ((GLenumGLES)GL_SAMPLER, GetObjectLabelTypeGLES(b, 6));
    // Without separate read and draw bindings, both indices collapse to GL_FRAMEBUFFER.
    EXPECT_EQ((GLenumGLES)GL_FRAMEBUFFER, GetFramebufferTargetGLES(b, 0));
    EXPECT_EQ((GLenumGLES)GL_FRAMEBUFFER, GetFramebufferTargetGLES(b, 1));
}

TEST(EnumTablesGLES, TargetAndSamplerDimensions)
{
    GraphicsCaps caps;
    EnumTablesGLES tables;
    InitEnumTablesGLES(tables, caps, 2);
    // Multisample and plain 2D targets share dimension 2, so the dimension alone does not tell
    // them apart.
    EXPECT_EQ(2, TextureDimensionFromGLTarget(tables, GL_TEXTURE_2D_MULTISAMPLE));
    EXPECT_EQ(2, TextureDimensionFromGLTarget(tables, GL_TEXTURE_2D));
    EXPECT_EQ(4, TextureDimensionFromGLTarget(tables, GL_TEXTURE_CUBE_MAP));
    EXPECT_EQ(7, TextureDimensionFromGLTarget(tables, GL_TEXTURE_BUFFER));
    EXPECT_EQ(-1, TextureDimensionFromGLTarget(tables, GL_TEXTURE_EXTERNAL_OES));
    EXPECT_EQ(1, GetTextureTargetCount(tables, 5));
    EXPECT_EQ((GLenumGLES)GL_TEXTURE_2D_ARRAY, GetTextureTarget(tables, 5, 0));
    // Dimension 5 has a single target, so asking for a second gives 0 and not an entry of another
    // dimension.
    EXPECT_EQ(0u, GetTextureTarget(tables, 5, 1));
    EXPECT_EQ(0, GetTextureTargetCount(tables, 9));

    struct Case
    {
        GLenumGLES type;
        int dimension;
    };
    // Shadow, integer and multisample variants reduce to the dimension of their base type.
    // GL_FLOAT_VEC4 is a uniform type but no sampler, hence -1.
    const Case cases[] = {{GL_SAMPLER_2D, 2}, {GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE, 2}, {GL_INT_SAMPLER_3D, 3},
                          {GL_SAMPLER_CUBE_SHADOW, 4}, {GL_SAMPLER_2D_ARRAY, 5}, {GL_SAMPLER_CUBE_MAP_ARRAY, 6},
                          {GL_UNSIGNED_INT_SAMPLER_BUFFER, 7}, {GL_FLOAT_VEC4, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(c.dimension, TextureDimensionFromSamplerType(tables, c.type)) << std::hex << c.type;
    // Strictly rising keys rule out both misplaced and duplicate entries, so a new sampler type
    // has to be inserted at its sorted place.
    for (size_t i = 1; i < tables.samplerTypes.size(); ++i)
        EXPECT_LT(tables.samplerTypes[i - 1].key, tables.samplerTypes[i].key);
    EXPECT_TRUE(IsMultisampleSamplerType(tables, GL_SAMPLER_2D_MULTISAMPLE));
    EXPECT_FALSE(IsMultisampleSamplerType(tables, GL_INT_SAMPLER_2D_MULTISAMPLE));
}

// This mapping takes no level or tables and is not the inverse of the format rows: at level 1 row
// 117 holds GL_ETC1_RGB8_OES, yet that enum maps to 119. Enums such as GL_R8_SNORM and
// GL_DEPTH_COMPONENT32F give 8, the same answer as GL_RGBA8, so a result of 8 does not prove the
// texture is RGBA8.
TEST(EnumTablesGLES, GraphicsFormatFromInternalFormat)
{
    const struct
    {
        GLenumGLES internal;
        int format;
    } cases[] = {
        {GL_RGBA8, 8}, {GL_COMPRESSED_RGBA8_ETC2_EAC, 122}, {GL_SRGB_ALPHA_EXT, 4}, {GL_SRGB8_ALPHA8, 4},
        {GL_ETC1_RGB8_OES, 119}, {GL_COMPRESSED_RGB8_ETC2, 119}, {GL_ALPHA8_EXT, 61}, {GL_BGRA8_EXT, 66},
        {GL_BGRA_EXT, 8}, {GL_DEPTH_COMPONENT16_NONLINEAR_NV, 87}, {GL_DEPTH_COMPONENT32F, 8}, {GL_R8_SNORM, 8},
        {GL_COMPRESSED_RGBA_ASTC_12x12_KHR, 139}, {GL_COMPRESSED_RG_RGTC2, 101}, {GL_SR8_EXT, 8}};
    for (const auto& c : cases)
        EXPECT_EQ(c.format, GraphicsFormatFromGLInternalFormat(c.internal)) << std::hex << c.internal;
}

TEST(EnumTablesGLES, ContextLevelDescriptionsAndBadIndices)
{
    EXPECT_EQ(2, GetContextLevelDesc(1).major);
    EXPECT_EQ(0xe3u, GetContextLevelDesc(1).featureMask);
    EXPECT_EQ(1, GetContextLevelDesc(4).minor);
    EXPECT_EQ(0x233fffu, GetContextLevelDesc(9).featureMask);
    EXPECT_EQ(5, GetContextLevelDesc(12).minor);

    GraphicsCaps caps;
    EnumTablesGLES tables;
    InitEnumTablesGLES(tables, caps, 2);
    // Opened after the tables are built, so that only the three bad lookups below can add to the
    // count.
    ConsoleOutputCapture capture;
    EXPECT_EQ(0, GetContextLevelDesc(13).major);
    EXPECT_EQ(0u, GetFormatDescGLES(tables, 146).internalFormat);
    // A negative index must be caught as well as one past the end; the fallback is a GL_FLOAT
    // entry.
    EXPECT_EQ((uint32_t)GL_FLOAT, GetVertexFormatDescGLES(tables, -1).type);
    EXPECT_EQ(3, capture.Count("GLES:"));
}
