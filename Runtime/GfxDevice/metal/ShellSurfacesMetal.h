#pragma once
// The engine side of the shell's Metal surfaces: render surfaces around the
// textures the shell owns (its proxies, off-screen and multisampled targets,
// depth and stencil), empty system surfaces, and the copy of the rendered
// image into the displayable one before present. A colour surface that holds
// a shell record asks the shell for the real drawable (the late drawable)
// the first time a pass writes it.

#include <cstdint>

namespace Metal
{
    class Texture;
}
struct RenderSurfaceBase;
class GfxDeviceMetal;

struct SurfaceDescMetal
{
    int32_t width = 0, height = 0;
    int32_t samples = 1;
    bool hasStencil = false;
};

// A colour surface around `texture` (retained), with `resolve` (retained)
// as its resolve texture and `shellRecord` stored for the late drawable.
// `existing` is updated in place; null makes a new surface.
RenderSurfaceBase* MetalCreateSystemColorSurface(GfxDeviceMetal& device, RenderSurfaceBase* existing,
                                                 Metal::Texture* texture, Metal::Texture* resolve,
                                                 const SurfaceDescMetal& desc, void* shellRecord);
// A depth surface around the depth texture that keeps the stencil texture.
RenderSurfaceBase* MetalCreateSystemDepthSurface(GfxDeviceMetal& device, RenderSurfaceBase* existing,
                                                 Metal::Texture* depth, Metal::Texture* stencil,
                                                 const SurfaceDescMetal& desc);
// A system surface with no texture behind it (flags 0x40), or `existing`
// with its texture released and reset to the description.
RenderSurfaceBase* MetalCreateOrResetRenderSurface(GfxDeviceMetal& device, RenderSurfaceBase* existing, bool isColor,
                                                   const SurfaceDescMetal& desc);
// Releases the surface's textures and frees it; null does nothing.
void MetalDestroyRenderSurface(GfxDeviceMetal& device, RenderSurfaceBase* surface);

// Draws the rendered surface's image (its resolve texture when it has one)
// aspect-fitted into the displayable texture of `color`: the drawable the
// shell hands out for the colour surface's record (the record is cleared),
// else the surface's own texture. Nothing is drawn without a texture.
void MetalBlitToSystemSurfaceBeforePresent(GfxDeviceMetal& device, RenderSurfaceBase* rendered,
                                           RenderSurfaceBase* color, RenderSurfaceBase* depth);

// Makes the main display's colour and depth surfaces (from the shell) the
// device's active targets, their contents loaded; nothing without a shell
// colour surface.
void MetalBindMainDisplaySurfaces(GfxDeviceMetal& device);

// Takes the late drawable of a colour surface that holds a shell record:
// the shell's texture replaces the surface's displayable texture and the
// record is cleared. False when the shell had no drawable.
bool MetalAcquireSurfaceDrawable(RenderSurfaceBase* surface);
