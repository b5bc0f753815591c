/*
 * Defines the shared vocabulary with which resources, samplers, pipelines and passes are
 * described: constants that travel as plain integers and records that are copied by value. The
 * enumerations are unscoped, so their names live directly in the namespace and convert to integers
 * without a cast, while the way back from an integer to a named enumeration needs one. Numbers are
 * written out because they are the contract with tables that store them, so a new entry must not
 * shift an existing one. The records have default member values, so a freshly declared one is
 * never indeterminate, though several start out covering no area.
 */
#pragma once
// Plain values of the Metal layer: enumerations with the numeric values the
// backend stores in its tables, and the small geometric records the calls
// take. Nothing here owns memory.

#include <cstddef>
#include <cstdint>

namespace Metal
{
    // A plain integer rather than an enumeration type, so the compiler accepts any number as a
    // format, and code that takes one has to cope with values that match no constant below.
    typedef uint32_t PixelFormat;
    // The numbering has gaps and runs past 255 (the last entry is 260), so a format does not fit
    // in a byte and a table indexed by it needs empty slots.
    enum : uint32_t
    {
        kPixelFormatInvalid = 0,
        kPixelFormatA8Unorm = 1,
        kPixelFormatR8Unorm = 10,
        kPixelFormatR8Unorm_sRGB = 11,
        kPixelFormatR8Snorm = 12,
        kPixelFormatR8Uint = 13,
        kPixelFormatR8Sint = 14,
        kPixelFormatR16Unorm = 20,
        kPixelFormatR16Snorm = 22,
        kPixelFormatR16Uint = 23,
        kPixelFormatR16Sint = 24,
        kPixelFormatR16Float = 25,
        kPixelFormatRG8Unorm = 30,
        kPixelFormatRG8Unorm_sRGB = 31,
        kPixelFormatRG8Snorm = 32,
        kPixelFormatRG8Uint = 33,
        kPixelFormatRG8Sint = 34,
        kPixelFormatB5G6R5Unorm = 40,
        kPixelFormatA1BGR5Unorm = 41,
        kPixelFormatABGR4Unorm = 42,
        kPixelFormatBGR5A1Unorm = 43,
        kPixelFormatR32Uint = 53,
        kPixelFormatR32Sint = 54,
        kPixelFormatR32Float = 55,
        kPixelFormatRG16Unorm = 60,
        kPixelFormatRG16Snorm = 62,
        kPixelFormatRG16Uint = 63,
        kPixelFormatRG16Sint = 64,
        kPixelFormatRG16Float = 65,
        kPixelFormatRGBA8Unorm = 70,
        kPixelFormatRGBA8Unorm_sRGB = 71,
        kPixelFormatRGBA8Snorm = 72,
        kPixelFormatRGBA8Uint = 73,
        kPixelFormatRGBA8Sint = 74,
        kPixelFormatBGRA8Unorm = 80,
        kPixelFormatBGRA8Unorm_sRGB = 81,
        kPixelFormatRGB10A2Unorm = 90,
        kPixelFormatRGB10A2Uint = 91,
        kPixelFormatRG11B10Float = 92,
        kPixelFormatRGB9E5Float = 93,
        kPixelFormatRG32Uint = 103,
        kPixelFormatRG32Sint = 104,
        kPixelFormatRG32Float = 105,
        kPixelFormatRGBA16Unorm = 110,
        kPixelFormatRGBA16Snorm = 112,
        kPixelFormatRGBA16Uint = 113,
        kPixelFormatRGBA16Sint = 114,
        kPixelFormatRGBA16Float = 115,
        kPixelFormatRGBA32Uint = 123,
        kPixelFormatRGBA32Sint = 124,
        kPixelFormatRGBA32Float = 125,
        kPixelFormatBC1_RGBA = 130,
        kPixelFormatBC1_RGBA_sRGB = 131,
        kPixelFormatBC2_RGBA = 132,
        kPixelFormatBC2_RGBA_sRGB = 133,
        kPixelFormatBC3_RGBA = 134,
        kPixelFormatBC3_RGBA_sRGB = 135,
        kPixelFormatBC4_RUnorm = 140,
        kPixelFormatBC4_RSnorm = 141,
        kPixelFormatBC5_RGUnorm = 142,
        kPixelFormatBC5_RGSnorm = 143,
        kPixelFormatBC6H_RGBFloat = 150,
        kPixelFormatBC6H_RGBUfloat = 151,
        kPixelFormatBC7_RGBAUnorm = 152,
        kPixelFormatBC7_RGBAUnorm_sRGB = 153,
        kPixelFormatPVRTC_RGB_2BPP = 160,
        kPixelFormatPVRTC_RGB_2BPP_sRGB = 161,
        kPixelFormatPVRTC_RGB_4BPP = 162,
        kPixelFormatPVRTC_RGB_4BPP_sRGB = 163,
        kPixelFormatPVRTC_RGBA_2BPP = 164,
        kPixelFormatPVRTC_RGBA_2BPP_sRGB = 165,
        kPixelFormatPVRTC_RGBA_4BPP = 166,
        kPixelFormatPVRTC_RGBA_4BPP_sRGB = 167,
        kPixelFormatEAC_R11Unorm = 170,
        kPixelFormatEAC_R11Snorm = 172,
        kPixelFormatEAC_RG11Unorm = 174,
        kPixelFormatEAC_RG11Snorm = 176,
        kPixelFormatEAC_RGBA8 = 178,
        kPixelFormatEAC_RGBA8_sRGB = 179,
        kPixelFormatETC2_RGB8 = 180,
        kPixelFormatETC2_RGB8_sRGB = 181,
        kPixelFormatETC2_RGB8A1 = 182,
        kPixelFormatETC2_RGB8A1_sRGB = 183,
        // ASTC: sRGB forms 186..200, linear forms 204..218 (same block order).
        kPixelFormatASTC_4x4_sRGB = 186,
        // The linear forms sit 18 above their sRGB partners: 186 + 18 = 204 for 4x4 and 200 + 18 =
        // 218 for 12x12. By the same step, 5x5 linear (206) pairs with 188, which has no name here
        // but is still in the sRGB range.
        kPixelFormatASTC_12x12_sRGB = 200,
        kPixelFormatASTC_4x4_LDR = 204,
        kPixelFormatASTC_5x5_LDR = 206,
        kPixelFormatASTC_6x6_LDR = 208,
        kPixelFormatASTC_8x8_LDR = 212,
        kPixelFormatASTC_10x10_LDR = 216,
        kPixelFormatASTC_12x12_LDR = 218,
        kPixelFormatDepth16Unorm = 250,
        kPixelFormatDepth32Float = 252,
        kPixelFormatStencil8 = 253,
        kPixelFormatDepth24Unorm_Stencil8 = 255,
        kPixelFormatDepth32Float_Stencil8 = 260,
    };

    enum LoadAction : uint32_t { kLoadActionDontCare = 0, kLoadActionLoad = 1, kLoadActionClear = 2 };
    // The first four values behave as two bits, 1 for store and 2 for resolve, so doing both is 1
    // | 2 = 3. Unknown (4) lies outside that scheme and must be compared for by itself.
    enum StoreAction : uint32_t
    {
        kStoreActionDontCare = 0,
        kStoreActionStore = 1,
        kStoreActionMultisampleResolve = 2,
        kStoreActionStoreAndMultisampleResolve = 3,
        kStoreActionUnknown = 4
    };
    // These are the unshifted modes. Resource options carry the same number four bits higher, so
    // private is 2 here but 2 << 4 = 32 there, and the two must not be mixed.
    enum StorageMode : uint32_t { kStorageModeShared = 0, kStorageModeManaged = 1, kStorageModePrivate = 2, kStorageModeMemoryless = 3 };
    enum TextureType : uint32_t
    {
        kTextureType1D = 0,
        kTextureType1DArray = 1,
        kTextureType2D = 2,
        kTextureType2DArray = 3,
        kTextureType2DMultisample = 4,
        kTextureTypeCube = 5,
        kTextureTypeCubeArray = 6,
        kTextureType3D = 7
    };
    // Bit flags that may be combined: shader read plus render target is 1 | 4 = 5. The combination
    // is an integer, not one of the named values, and bit 8 has no name here.
    enum TextureUsage : uint32_t
    {
        kTextureUsageShaderRead = 1,
        kTextureUsageShaderWrite = 2,
        kTextureUsageRenderTarget = 4,
        kTextureUsagePixelFormatView = 16
    };
    // The storage mode is a two-bit field at bits 4 and 5, so it has to be masked with 3 << 4 and
    // compared whole. Testing a single bit would fail: memoryless is 48, and 48 & 32 is nonzero
    // although the mode is not private.
    enum ResourceOptions : uint32_t
    {
        kResourceStorageModeShared = 0,
        kResourceStorageModePrivate = 2u << 4,
        kResourceStorageModeMemoryless = 3u << 4
    };
    enum PrimitiveType : uint32_t
    {
        kPrimitiveTypePoint = 0,
        kPrimitiveTypeLine = 1,
        kPrimitiveTypeLineStrip = 2,
        kPrimitiveTypeTriangle = 3,
        kPrimitiveTypeTriangleStrip = 4
    };
    // The value is a selector, not a size: indices take 2 bytes for 0 and 4 bytes for 1.
    enum IndexType : uint32_t { kIndexTypeUInt16 = 0, kIndexTypeUInt32 = 1 };
    // The values work as a mask of accepted outcomes: less is 1, equal is 2, greater is 4.
    // LessEqual is 1 | 2 = 3, NotEqual is 1 | 4 = 5 and Always is all three, 7.
    enum CompareFunction : uint32_t
    {
        kCompareNever = 0,
        kCompareLess = 1,
        kCompareEqual = 2,
        kCompareLessEqual = 3,
        kCompareGreater = 4,
        kCompareNotEqual = 5,
        kCompareGreaterEqual = 6,
        kCompareAlways = 7
    };
    // Clamp and wrap differ only at the ends of the range: incrementing an 8-bit stencil value of
    // 255 leaves 255 with clamp and gives 0 with wrap.
    enum StencilOperation : uint32_t
    {
        kStencilKeep = 0,
        kStencilZero = 1,
        kStencilReplace = 2,
        kStencilIncrementClamp = 3,
        kStencilDecrementClamp = 4,
        kStencilInvert = 5,
        kStencilIncrementWrap = 6,
        kStencilDecrementWrap = 7
    };
    // Red is the highest bit and alpha the lowest, the reverse of the usual RGBA order. Writing
    // colour but not alpha is 8 | 4 | 2 = 14, not 7.
    enum ColorWriteMask : uint32_t { kColorWriteNone = 0, kColorWriteAlpha = 1, kColorWriteBlue = 2, kColorWriteGreen = 4, kColorWriteRed = 8, kColorWriteAll = 15 };
    enum CullMode : uint32_t { kCullModeNone = 0, kCullModeFront = 1, kCullModeBack = 2 };
    enum Winding : uint32_t { kWindingClockwise = 0, kWindingCounterClockwise = 1 };
    enum TriangleFillMode : uint32_t { kFillModeFill = 0, kFillModeLines = 1 };
    enum SamplerMinMagFilter : uint32_t { kFilterNearest = 0, kFilterLinear = 1 };
    // Shifted by one against the min/mag filter, because 0 means no mipmapping: linear is 2 here
    // and 1 there, so one cannot be cast to the other.
    enum SamplerMipFilter : uint32_t { kMipFilterNotMipmapped = 0, kMipFilterNearest = 1, kMipFilterLinear = 2 };
    enum SamplerAddressMode : uint32_t { kAddressClampToEdge = 0, kAddressMirrorClampToEdge = 1, kAddressRepeat = 2, kAddressMirrorRepeat = 3, kAddressClampToZero = 4 };
    enum VertexStepFunction : uint32_t { kStepConstant = 0, kStepPerVertex = 1, kStepPerInstance = 2 };
    // Starts at 1, so a zeroed value names no kind of function.
    enum FunctionType : uint32_t { kFunctionTypeVertex = 1, kFunctionTypeFragment = 2, kFunctionTypeKernel = 3 };
    // Values rise with progress, but an error ranks above completion, so a test for "at least
    // completed" is also true for a failed buffer.
    enum CommandBufferStatus : uint32_t
    {
        kStatusNotEnqueued = 0,
        kStatusEnqueued = 1,
        kStatusCommitted = 2,
        kStatusScheduled = 3,
        kStatusCompleted = 4,
        kStatusError = 5
    };

    // Vertex attribute formats the backend uses (the layer reads the first
    // four for the clear program's inputs).
    enum VertexFormat : uint32_t
    {
        kVertexFormatInvalid = 0,
        kVertexFormatUChar2 = 1,
        kVertexFormatUChar4 = 3,
        // Normalized formats scale the integer range to fractions, so a byte of 255 reads as 1.0,
        // whereas plain UChar4 delivers 255.
        kVertexFormatUChar4Normalized = 9,
        kVertexFormatChar4Normalized = 12,
        kVertexFormatUShort2Normalized = 19,
        kVertexFormatUShort4Normalized = 21,
        kVertexFormatShort2Normalized = 22,
        kVertexFormatShort4Normalized = 24,
        kVertexFormatHalf2 = 25,
        kVertexFormatHalf4 = 27,
        kVertexFormatFloat = 28,
        kVertexFormatFloat2 = 29,
        kVertexFormatFloat3 = 30,
        kVertexFormatFloat4 = 31,
        kVertexFormatInt = 32,
        kVertexFormatUInt = 36,
    };

    // Binding limits a validation layer enforces.
    enum
    {
        // A count, so valid indices run from 0 to 30; the other limits here are read the same way.
        kMaxBufferBindings = 31,
        kMaxTextureBindings = 31,
        kMaxSamplerBindings = 16,
        kMaxColorAttachments = 8,
        kMaxVertexAttributes = 31
    };

    struct Origin { uint32_t x = 0, y = 0, z = 0; };
    // Depth starts at 1 so that a flat size needs only width and height; until those are set the
    // size is empty.
    struct Size { uint32_t width = 0, height = 0, depth = 1; };
    struct Region
    {
        Origin origin;
        Size size;
        // Leaves origin.z at its default of 0. Make2D(4, 8, 16, 32) covers x 4 to 19 and y 8 to
        // 39; nothing is checked against a texture here.
        static Region Make2D(uint32_t x, uint32_t y, uint32_t width, uint32_t height)
        {
            Region r;
            r.origin.x = x;
            r.origin.y = y;
            r.size.width = width;
            r.size.height = height;
            r.size.depth = 1;
            return r;
        }
    };
    // A start and a count, not a start and an end: location 2 with length 3 covers 2, 3 and 4. The
    // default is empty.
    struct Range { uint32_t location = 0, length = 0; };
    struct ClearColor { double red = 0, green = 0, blue = 0, alpha = 1; };
    // The default spans the full depth range 0 to 1 but has no area, so width and height must be
    // set.
    struct Viewport { double originX = 0, originY = 0, width = 0, height = 0, znear = 0, zfar = 1; };
    struct ScissorRect { uint32_t x = 0, y = 0, width = 0, height = 0; };
    // Unlike Size, every dimension starts at 1, so the product is the thread count even when only
    // some are set: 8 by 8 gives 64.
    struct ThreadgroupSize { uint32_t width = 1, height = 1, depth = 1; };

    // Byte value written where contents become undefined (don't-care load
    // and store actions, memoryless contents after their pass).
    enum : uint8_t { kPoisonByte = 0xBD };
}
