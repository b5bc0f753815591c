#pragma once
// Binding render targets from surface objects: each surface hands its
// pending load and store actions over to the setup and starts afresh.

#include <cstdint>

class GfxDevice;
struct RenderSurfaceBase;

// Binds colorCount colour surfaces (at most the device's limit; the rest are
// ignored) and an optional depth surface.
void SetRenderTargetsFromSurfaces(GfxDevice& device, int colorCount, RenderSurfaceBase* const* colorSurfaces,
                                  RenderSurfaceBase* depthSurface, int mipLevel, int cubemapFace, int depthSlice,
                                  int flags);
