#pragma once
// Clearing the active render target (a device clear where it can, else a
// full-target quad with the built-in clear shader), the quad image blits
// draw through the dynamic vertex buffer, and the script-facing immediate
// services: the GL matrix stacks and pixel matrix, drawing a mesh at once
// after Material.SetPass, and queueing a mesh draw request for the cameras.

#include <cstdint>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Shaders/Shader.h" // SetPassRecord

class Camera;
class GfxDevice;
class Material;
class Mesh;
class ShaderPropertySheet;
struct ShaderPassContext;

// Clear flags: bit 0 colour, bit 1 depth, bit 2 stencil (also the pass of
// the clear shader).
void ClearViewport(uint32_t clearFlags, const float color[4], float depth, int32_t stencil, ShaderPassContext& passContext);
// The quad path: depth is cleared to the far value, stencil to the pass's.
void DrawClearQuad(uint32_t clearFlags, const float color[4], ShaderPassContext& passContext);

// The blit quad: four 20-byte vertices (position, uv) of the unit square at
// z 0.1, uv from the rectangle (flipped vertically when asked). False when
// no chunk is given.
bool WriteBlitQuad(GfxDevice& device, bool flipV, const Rectf& uvRect, DynamicVBOChunkHandle& chunk);
void DrawBlitQuad(GfxDevice& device, uint32_t shaderChannels, const DynamicVBOChunkHandle& chunk);
// A quad of one colour in the current matrices: four 24-byte vertices
// (position, 8-bit colour, uv) at the corners (x, y), (x, y + h),
// (x + w, y + h), (x + w, y) through the dynamic vertex buffer, the order
// immediate-mode quads take. False when no chunk is given.
struct ColorRGBA32;
bool DrawColoredQuad(GfxDevice& device, uint32_t shaderChannels, const Rectf& rect, const Rectf& uv, const ColorRGBA32& color);

// GL.PushMatrix, GL.PopMatrix and GL.LoadPixelMatrix: three 16-deep stacks
// of the world, view and projection matrices (and per-eye stereo stacks).
void GLPushMatrix();
void GLPopMatrix();
void GLLoadPixelMatrix();
void ResetGLMatrixStacks();

// Graphics.DrawMeshNow after Material.SetPass: the submesh (-1 all of them)
// with the matrix, in the current camera's view.
void DrawMeshNowWithSetPass(Mesh& mesh, int subMeshIndex, const Matrix4x4f& matrix);

// Graphics.DrawMesh's request record, in the script's layout.
struct DrawMeshRequestArguments
{
    int32_t layer;
    int32_t submeshIndex;
    Matrix4x4f matrix;
    int32_t castShadows;
    int32_t receiveShadows;
    int32_t probeAnchorInstanceID;
    uint8_t useLightProbes;
    uint8_t padding[3];
};
static_assert(sizeof(DrawMeshRequestArguments) == 88, "the script passes 88 bytes");
// A mesh drawn by the cameras this frame: by the given camera only, or by
// every camera without one. Any reference may be null.
void DrawMeshRequest(const DrawMeshRequestArguments& arguments, ShaderPropertySheet* propertyBlock, Material* material,
                     Mesh* mesh, Camera* camera);
