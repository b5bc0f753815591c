#pragma once
// Translation of device-independent descriptions (blend, depth and stencil
// states, topologies, texture dimensions, graphics and vertex formats, buffer
// targets) into GL enums: constant tables plus one per-device table object
// whose content depends on the context level and a few capabilities.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct GraphicsCaps;

typedef unsigned int GLenumGLES;

enum
{
    kGraphicsFormatCountGLES = 146,
    kVertexFormatCountGLES = 13,
    kObjectLabelKindCountGLES = 10,
    kEnableCapCountGLES = 18,
    kBufferTargetCountGLES = 10
};

// Constant tables, index -> GL value.
extern const GLenumGLES kSRGBDecodeGLES[2];
extern const GLenumGLES kTextureSwizzleGLES[6];
extern const GLenumGLES kBlendFactorGLES[11];
extern const GLenumGLES kBlendEquationGLES[36];
extern const GLenumGLES kStencilOperationGLES[8];
extern const GLenumGLES kCompareFunctionGLES[9];
extern const GLenumGLES kTopologyGLES[6];
extern const GLenumGLES kShaderStageGLES[6];
extern const GLenumGLES kClearMaskGLES[4];
extern const GLenumGLES kReadBufferGLES[11];
extern const GLenumGLES kWrapModeGLES[4];
extern const GLenumGLES kMagFilterGLES[3];
extern const GLenumGLES kMinFilterGLES[6]; // + 3 when mips are used
extern const GLenumGLES kBufferTargetGLES[kBufferTargetCountGLES];
extern const GLenumGLES kEnableCapGLES[kEnableCapCountGLES];
extern const GLenumGLES kTextureTargetByDimensionGLES[8]; // dimensions 2-7

struct ContextLevelDescGLES
{
    int major;
    int minor;
    uint32_t featureMask;
};
// {major, minor, feature mask} of a context level; level 0 and levels out of
// range give {0, 0, 0} (logged for out-of-range levels).
const ContextLevelDescGLES& GetContextLevelDesc(int level);

struct FormatDescGLES
{
    uint32_t internalFormat;
    uint32_t externalFormat;
    uint32_t type;
    uint32_t textureStorage;
};

enum VertexFormatFlagsGLES : uint8_t
{
    kVertexFormatFlagInteger = 1 << 0,
    kVertexFormatFlagNormalized = 1 << 1
};

struct VertexFormatDescGLES
{
    uint32_t type;
    uint8_t flags;
};

struct TargetDimensionGLES
{
    GLenumGLES key; // a GL target or a GLSL sampler type
    int dimension;
};

struct EnumTablesGLES
{
    EnumTablesGLES();

    GLenumGLES framebufferTargets[2]; // 0 draw, 1 read
    dynamic_array<TargetDimensionGLES> extraTargetDimensions; // sorted by target
    dynamic_array<GLenumGLES> extraTargets[6];                // dimensions 2-7
    dynamic_array<TargetDimensionGLES> samplerTypes;          // sorted by type
    FormatDescGLES formats[kGraphicsFormatCountGLES];
    VertexFormatDescGLES vertexFormats[kVertexFormatCountGLES];
    GLenumGLES objectLabelTypes[kObjectLabelKindCountGLES];
};

void InitEnumTablesGLES(EnumTablesGLES& tables, const GraphicsCaps& caps, int level);

int TextureDimensionFromGLTarget(const EnumTablesGLES& tables, GLenumGLES target);
int GetTextureTargetCount(const EnumTablesGLES& tables, int dimension);
GLenumGLES GetTextureTarget(const EnumTablesGLES& tables, int dimension, int k);
int TextureDimensionFromSamplerType(const EnumTablesGLES& tables, GLenumGLES type);
bool IsMultisampleSamplerType(const EnumTablesGLES& tables, GLenumGLES type);

// Accessors by index; an index out of range is logged and gives row 0 / 0.
const FormatDescGLES& GetFormatDescGLES(const EnumTablesGLES& tables, int graphicsFormat);
const VertexFormatDescGLES& GetVertexFormatDescGLES(const EnumTablesGLES& tables, int vertexFormat);
GLenumGLES GetObjectLabelTypeGLES(const EnumTablesGLES& tables, int kind);
GLenumGLES GetFramebufferTargetGLES(const EnumTablesGLES& tables, int index);

int GraphicsFormatFromGLInternalFormat(GLenumGLES internalFormat);

// A blend description with its GL translation.
struct DeviceBlendStateGLES
{
    GfxBlendState sourceState;
    struct RenderTarget
    {
        uint16_t srcRGB;
        uint16_t dstRGB;
        uint16_t srcAlpha;
        uint16_t dstAlpha;
        uint16_t modeRGB;
        uint16_t modeAlpha;
        uint16_t mark; // bit 0 min/max equation, bit 1 advanced equation
    } renderTargets[kMaxSupportedRenderTargets];
    uint8_t blendingNeeded;
};

enum BlendMarkGLES : uint16_t
{
    kBlendMarkMinMax = 1 << 0,
    kBlendMarkAdvanced = 1 << 1
};

struct DeviceStencilStateGLES
{
    GfxStencilState sourceState;
    uint16_t stencilFuncFront;
    uint16_t stencilPassOpFront;
    uint16_t stencilFailOpFront;
    uint16_t stencilZFailOpFront;
    uint16_t stencilFuncBack;
    uint16_t stencilPassOpBack;
    uint16_t stencilFailOpBack;
    uint16_t stencilZFailOpBack;
};

void ConvertBlendStateGLES(DeviceBlendStateGLES& out, const GfxBlendState& description);
void ConvertStencilStateGLES(DeviceStencilStateGLES& out, const GfxStencilState& description);
