#pragma once
// A block of device render states that replaces some of the states a shader
// pass asks for when it is applied for drawing.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;

enum RenderStateOverrideMask : uint32_t
{
    kRenderStateOverrideBlend = 1u << 0,
    kRenderStateOverrideRaster = 1u << 1,
    kRenderStateOverrideDepth = 1u << 2,
    kRenderStateOverrideStencil = 1u << 3 // with its reference
};

struct RenderStateOverrides
{
    const DeviceBlendState* blendState = nullptr;
    const DeviceDepthState* depthState = nullptr;
    const DeviceRasterState* rasterState = nullptr;
    const DeviceStencilState* stencilState = nullptr;
    int32_t stencilRef = 0;
    uint32_t mask = 0;
};

// The states a pass sets, as the caller keeps them.
struct PassRenderStates
{
    const DeviceBlendState* blendState = nullptr;
    const DeviceDepthState* depthState = nullptr;
    const DeviceRasterState* rasterState = nullptr;
    const DeviceStencilState* stencilState = nullptr;
};

void ApplyRenderStateOverrides(const RenderStateOverrides& overrides, PassRenderStates& states, int32_t& stencilRef);
// Sets blend, depth, raster and stencil (with the reference) in that order.
void SetPassRenderStates(GfxDevice& device, const PassRenderStates& states, int32_t stencilRef);
