#include "Runtime/Graphics/Mesh/RenderStateOverrides.h"

#include "Runtime/GfxDevice/GfxDevice.h"

void ApplyRenderStateOverrides(const RenderStateOverrides& overrides, PassRenderStates& states, int32_t& stencilRef)
{
    if (overrides.mask & kRenderStateOverrideBlend)
        states.blendState = overrides.blendState;
    if (overrides.mask & kRenderStateOverrideRaster)
        states.rasterState = overrides.rasterState;
    if (overrides.mask & kRenderStateOverrideDepth)
        states.depthState = overrides.depthState;
    if (overrides.mask & kRenderStateOverrideStencil)
    {
        states.stencilState = overrides.stencilState;
        stencilRef = overrides.stencilRef;
    }
}

void SetPassRenderStates(GfxDevice& device, const PassRenderStates& states, int32_t stencilRef)
{
    device.SetBlendState(states.blendState);
    device.SetDepthState(states.depthState);
    device.SetRasterState(states.rasterState);
    device.SetStencilState(states.stencilState, stencilRef);
}
