/*
 * Checks that the override mask alone decides which pass states are replaced. All four override
 * pointers are set throughout, so a state that changes without its bit, or stays despite it, shows
 * up as the wrong address.
 */
#include <gtest/gtest.h>

#include "Runtime/Graphics/Mesh/RenderStateOverrides.h"

TEST(RenderStateOverridesTest, EachMaskBitReplacesOnlyItsState)
{
    DeviceBlendState passBlend, overrideBlend;
    DeviceDepthState passDepth, overrideDepth;
    DeviceRasterState passRaster, overrideRaster;
    DeviceStencilState passStencil, overrideStencil;
    RenderStateOverrides overrides;
    overrides.blendState = &overrideBlend;
    overrides.depthState = &overrideDepth;
    overrides.rasterState = &overrideRaster;
    overrides.stencilState = &overrideStencil;
    overrides.stencilRef = 7;
    // Bits 1, 2, 4 and 8 select blend, raster, depth and stencil. The flags follow this bit order,
    // while PassRenderStates is filled with depth before raster.
    struct Case
    {
        uint32_t mask;
        bool blend, raster, depth, stencil;
    } cases[] = {{0, false, false, false, false}, {1, true, false, false, false}, {2, false, true, false, false},
                 {4, false, false, true, false},  {8, false, false, false, true},  {15, true, true, true, true}};
    for (const Case& c : cases)
    {
        // The states and the reference value are set afresh for each case because the call changes
        // both in place.
        PassRenderStates states{&passBlend, &passDepth, &passRaster, &passStencil};
        int32_t stencilRef = 3;
        overrides.mask = c.mask;
        ApplyRenderStateOverrides(overrides, states, stencilRef);
        // Addresses are compared, not contents, since the states in both sets are
        // default-constructed.
        EXPECT_EQ(c.blend ? &overrideBlend : &passBlend, states.blendState) << c.mask;
        EXPECT_EQ(c.raster ? &overrideRaster : &passRaster, states.rasterState) << c.mask;
        EXPECT_EQ(c.depth ? &overrideDepth : &passDepth, states.depthState) << c.mask;
        EXPECT_EQ(c.stencil ? &overrideStencil : &passStencil, states.stencilState) << c.mask;
        // The reference value goes with the stencil bit: 7 from the overrides when it is set,
        // otherwise the pass keeps 3.
        EXPECT_EQ(c.stencil ? 7 : 3, stencilRef) << c.mask;
    }
}
