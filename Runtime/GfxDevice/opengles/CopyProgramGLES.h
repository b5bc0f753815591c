#pragma once
// The built-in GLSL program that copies a texture into the bound framebuffer
// with one triangle covering the viewport: used by the framebuffer layer for
// copies and by the shell path to copy the rendered image into the surface
// it presents.

#include <cstdint>

#include "Runtime/Containers/String.h"

class GfxDevice;
class GfxDeviceGLES;
class GLInterfaceGLES;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceStencilState;
struct DeviceRasterState;

struct CopyProgramGLES
{
    uint32_t program = 0;
    uint32_t vertexBuffer = 0;
    uint32_t indexBuffer = 0;
    int32_t textureLocation = -1;
    int32_t uvOffsetAndScaleLocation = -1;
    const DeviceDepthState* depthState = nullptr;
    const DeviceStencilState* stencilState = nullptr;
    const DeviceBlendState* blendState = nullptr;
    const DeviceRasterState* rasterState = nullptr;

    // Variant 0 writes opaque colour, 1 keeps alpha; sRGB encodes the output.
    // Answers whether a program exists.
    bool Ensure(GfxDevice& device, GLInterfaceGLES& api, int variant, bool sRGB);
    void Destroy(GLInterfaceGLES& api);
    // Binds through the device's own program and texture operations, so the
    // device's records of unit 0 stay true.
    void Draw(GfxDeviceGLES& device, GLInterfaceGLES& api, uint32_t textureID, const float uvOffsetAndScale[4]);
    void DrawFull(GfxDeviceGLES& device, GLInterfaceGLES& api, uint32_t textureID);
    void DrawRegion(GfxDeviceGLES& device, GLInterfaceGLES& api, int textureWidth, int textureHeight, uint32_t textureID,
                    int srcX, int srcY, int srcWidth, int srcHeight, int dstX, int dstY, int dstWidth, int dstHeight);
};

// The two sources of the program for a context level.
core::string GetCopyProgramVertexSource(int level);
core::string GetCopyProgramFragmentSource(int level, int variant, bool sRGB);

// The shell's own copy program (one per process).
CopyProgramGLES& GetShellCopyProgramGLES();
