#pragma once
// The deferred lighting loop (light pre-pass): a base pass writes normals
// into "Deferred NormalsSpec" and fills the camera's depth and stencil, a
// lighting pass accumulates every light into the "Light Buffer" that shares
// that depth and stencil, and a final pass draws the objects again reading
// the light buffer. Objects without a pre-pass sub-shader are handed back
// for the forward loop.

#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Containers/DynamicArray.h"

class RenderTexture;

// What the last pre-pass render made, for tests and frame statistics.
struct PrepassStats
{
    int baseDraws = 0;      // objects drawn by the base pass
    int finalDraws = 0;     // objects drawn by the final pass
    int baseDepthDraws = 0; // base passes drawn into the depth texture (OpenGL ES 2.0)
    bool lightBuffer = false;     // a light made the light buffer
    bool fakeLightBuffer = false; // no light was drawn: the 16 x 16 stand-in
    bool noMaterial = false;      // the lighting shader is missing
};
PrepassStats& GetPrepassStats();

// The entry of the light pre-pass path: draws the opaque list and fills
// forwardOut with the objects the forward loop draws afterwards. The
// outputs are the camera depth texture, the depth-normals texture and
// whether a separate depth texture was made.
void DoPrepassRenderLoop(RenderLoopContext& context, dynamic_array<RenderObjectData>& opaque,
                         dynamic_array<RenderObjectData>& forwardOut, CullingResults& results, RenderTexture*& depthOut,
                         RenderTexture*& depthNormalsOut, bool& depthMade);
