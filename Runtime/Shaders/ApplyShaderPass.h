#pragma once
// Making one pass of a shader current on the device: program variants for
// the context keywords, their parameter values, and the pass render state.

#include <cstdint>

#include "Runtime/Shaders/ShaderPropertyLookups.h"

class Shader;
class ShaderPass;
class SubProgram;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceRasterState;
struct DeviceStencilState;
struct GrabPassTextures;

enum RenderStateOverrideFlags
{
    kOverrideBlend = 1 << 0,
    kOverrideRaster = 1 << 1,
    kOverrideDepth = 1 << 2,
    kOverrideStencil = 1 << 3 // the stencil state and the reference
};

struct RenderStateOverride
{
    const DeviceBlendState* blend = nullptr;
    const DeviceDepthState* depth = nullptr;
    const DeviceRasterState* raster = nullptr;
    const DeviceStencilState* stencil = nullptr;
    int32_t stencilRef = 0;
    int32_t flags = 0;
};

enum { kPassSubProgramCount = 6 };
constexpr uint32_t kNoProgramsApplied = 0xFFFFFFFFu;

// Returns the vertex program's channel mask; all ones when no programs were
// applied (grab passes, other kinds, a pass without a vertex program).
uint32_t ApplyShaderPass(ShaderPass& pass, int stateKey, const ShaderPropertySheet& materialProperties,
                         ShaderPassContext& context, Shader* shader, int passIndex, GrabPassTextures* grabMap,
                         SubProgram* subProgramsOut[kPassSubProgramCount], const RenderStateOverride* stateOverride);
