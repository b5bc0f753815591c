#pragma once
// The surfaces the application shell presents from, on OpenGL ES: the GL
// framebuffers behind one display (displayable, off-screen target,
// multisampled, depth), the engine render surfaces that wrap them, and the
// copy into the displayable buffer before presenting. The shell keeps one
// record per display and calls these with its context current.

#include <cstdint>

#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"

class GfxDeviceGLES;
class GLInterfaceGLES;

struct ShellSurfaceGLES
{
    // The shell's rendering API: 2 OpenGL ES 2, 3 OpenGL ES 3.
    int api = 3;
    int renderWidth = 0, renderHeight = 0;
    int displayWidth = 0, displayHeight = 0;
    int sampleCount = 1;
    uint8_t noDepthStencil = 0;
    // An off-screen target even at the display size (the texture of a
    // video texture cache when cacheColorTexture names one).
    uint8_t wantsVideoCache = 0;
    // The displayable buffer is the window's own framebuffer (name 0); when
    // clear it is a renderbuffer of the record (headless).
    uint8_t displayIsWindow = 0;
    // Set once from the context (InitShellRenderingGLES).
    uint8_t supportsDiscardFramebuffer = 0;
    uint8_t supportsMultisampling = 0;
    uint8_t supportsPackedDepthStencil = 0;
    uint32_t colorFormat = 0x8058; // GL_RGBA8
    uint32_t depthFormat = 0;

    uint32_t displayFramebuffer = 0;
    uint32_t displayColorRenderbuffer = 0;
    uint32_t targetFramebuffer = 0;
    uint32_t targetColorRT = 0;
    uint32_t msaaFramebuffer = 0;
    uint32_t msaaColorRenderbuffer = 0;
    uint32_t depthRenderbuffer = 0;
    // A texture of the shell's video texture cache to be the off-screen
    // target: its storage is the cache's, so it is never made or deleted
    // here. The target falls back to a texture of its own when the cache's
    // cannot be rendered into (targetColorRT then differs from it).
    uint32_t cacheColorTexture = 0;

    RenderSurfaceGLES* engineColorSurface = nullptr;
    RenderSurfaceGLES* engineDepthSurface = nullptr;
    RenderSurfaceGLES* systemColorBuffer = nullptr;
    RenderSurfaceGLES* systemDepthBuffer = nullptr;
    RenderSurfaceGLES* resolvedColorSurface = nullptr;

    // The fence after the frame the displayable buffer holds for the
    // window (null: none held).
    void* heldFence = nullptr;
};

// The capability flags: asked of the extensions under OpenGL ES 2, all set
// under OpenGL ES 3.
void InitShellRenderingGLES(GLInterfaceGLES& api, ShellSurfaceGLES& surface);

void BuildShellDisplayFramebufferGLES(GLInterfaceGLES& api, ShellSurfaceGLES& surface);
void ReleaseShellDisplayFramebufferGLES(GLInterfaceGLES& api, ShellSurfaceGLES& surface);
void BuildShellTargetFramebuffersGLES(GLInterfaceGLES& api, ShellSurfaceGLES& surface);
void ReleaseShellTargetFramebuffersGLES(GLInterfaceGLES& api, ShellSurfaceGLES& surface);
void BuildShellDepthBufferGLES(GLInterfaceGLES& api, ShellSurfaceGLES& surface);
void ReleaseShellDepthBufferGLES(GLInterfaceGLES& api, ShellSurfaceGLES& surface);
// Wraps the record's GL objects as engine surfaces (destroying the ones a
// previous wrap made) and, for the main display, makes the engine pair the
// device's back buffer; an external display's pair is only drawn into by
// cameras aimed at it.
void WrapShellEngineSurfacesGLES(GfxDeviceGLES& device, ShellSurfaceGLES& surface, bool asBackBuffer = true);
void ReleaseShellEngineSurfacesGLES(GfxDeviceGLES& device, ShellSurfaceGLES& surface);
// End-of-frame work before presenting: resolve, copy into the displayable
// buffer, discards. `linearColorSpace` asks the copy to encode sRGB.
void PrepareShellPresentGLES(GfxDeviceGLES& device, ShellSurfaceGLES& surface, bool linearColorSpace);
// Its steps one by one, for a shell that works between them: the resolve of
// the multisampled framebuffer into the target (or the displayable buffer),
// the copy of the rendered image into the displayable buffer (only with an
// off-screen target), and the discards of what the present does not need.
// The bindings of the current context are left as they were.
void ResolveShellSurfaceGLES(GfxDeviceGLES& device, ShellSurfaceGLES& surface);
void CopyShellSurfaceToDisplayGLES(GfxDeviceGLES& device, ShellSurfaceGLES& surface, bool linearColorSpace);
void DiscardShellSurfaceGLES(GfxDeviceGLES& device, ShellSurfaceGLES& surface);
// The framebuffer the engine renders into (multisampled, else the target,
// else the displayable one) and the one holding its resolved image (the
// target, else the displayable one).
uint32_t ShellEngineFramebufferGLES(const ShellSurfaceGLES& surface);
uint32_t ShellResolvedFramebufferGLES(const ShellSurfaceGLES& surface);
// Copies the displayable buffer into the current surface's default
// framebuffer (a window's back buffer) at the given size, scaled when the
// sizes differ. False (logged) without a framebuffer blit (OpenGL ES 2
// without an extension that has one).
bool BlitShellDisplayToDefaultFramebufferGLES(GLInterfaceGLES& api, const ShellSurfaceGLES& surface, int width, int height);
// Reads the current surface's default framebuffer as 8-bit RGBA rows,
// bottom row first.
bool ReadDefaultFramebufferPixelsGLES(GLInterfaceGLES& api, int width, int height, uint8_t* rgba);
// Reads the displayable buffer as 8-bit RGBA rows, bottom row first.
bool ReadShellDisplayPixelsGLES(GLInterfaceGLES& api, const ShellSurfaceGLES& surface, uint8_t* rgba);
// Reads the displayable buffer as a window system's image wants it: rows top
// first, 'stride' bytes apart (at least width * 4), each pixel blue, green,
// red and alpha. The driver reorders when it can (BGRA reads, reversed rows),
// else the rows are turned here. False when GL reports an error.
bool ReadShellDisplayPixelsForWindowGLES(GLInterfaceGLES& api, const ShellSurfaceGLES& surface, uint8_t* bgra, int stride);
// Holds the displayable buffer's frame back for a read once the driver has
// drawn it: a fence after the frame's work, all of it handed to the driver,
// and the draw binding moved off the buffer, so that its next binding for
// drawing is seen (ShellHeldFrameAboutToBeDrawnOverGLES). False, with
// nothing held, where there are no fences (OpenGL ES 2).
bool HoldShellDisplayFrameGLES(GLInterfaceGLES& api, ShellSurfaceGLES& surface);
// Whether the held frame is drawn, looked at without waiting or waited for.
bool ShellHeldFrameDrawnGLES(GLInterfaceGLES& api, const ShellSurfaceGLES& surface, bool wait);
// Whether the displayable buffer, with a frame held, is bound for drawing
// (through the shell's framebuffer or any other over its colour buffer): the
// frame must be read before anything is drawn.
bool ShellHeldFrameAboutToBeDrawnOverGLES(GLInterfaceGLES& api, const ShellSurfaceGLES& surface);
// Lets the held frame go (its fence); read or not.
void ReleaseShellHeldFrameGLES(GLInterfaceGLES& api, ShellSurfaceGLES& surface);
// Reads the resolved image at the render size, the same way; false when
// there is none or GL reports an error.
bool ReadShellResolvedPixelsGLES(GLInterfaceGLES& api, const ShellSurfaceGLES& surface, uint8_t* rgba);

// System surfaces over the shell's GL objects.
RenderSurfaceGLES* GLESCreateSystemColorSurface(GfxDeviceGLES& device, RenderSurfaceGLES* surface, bool isColor,
                                                uint32_t glTexture, uint32_t glRenderbuffer, uint32_t glFormat,
                                                const SurfaceDescGLES& desc);
RenderSurfaceGLES* CreateOrResetRenderSurface(GfxDeviceGLES& device, RenderSurfaceGLES* surface, bool isColor,
                                              const SurfaceDescGLES& desc);
// Forgets the surface in the framebuffer layer and frees it; the shell's GL
// objects behind it stay (the shell deletes them).
void DestroyRenderSurface(GfxDeviceGLES& device, RenderSurfaceGLES* surface);
// Registers the framebuffer that holds the two surfaces with the current
// context's framebuffer layer.
void AttachShellSystemSurfacesGLES(GfxDeviceGLES& device, RenderSurfaceGLES* color, RenderSurfaceGLES* depth,
                                   uint32_t framebuffer);
void BindSystemRenderSurfaces(GfxDeviceGLES& device, RenderSurfaceGLES* color, RenderSurfaceGLES* depth);
void BlitToSystemSurfaceBeforePresent(GfxDeviceGLES& device, RenderSurfaceGLES* rendered, RenderSurfaceGLES* color,
                                      RenderSurfaceGLES* depth, bool sRGB);

// The screen's back-buffer texture: the rendered image under one texture id.
struct BackBufferTextureGLES
{
    TextureID textureID;
    int width, height;
    float texelSizeX, texelSizeY;
};
BackBufferTextureGLES& GetBackBufferTextureGLES();
void UpdateBackBufferTexture(BackBufferTextureGLES& texture, uint32_t glTexture, int width, int height);

// The shell's bridge to the process's real device (its surface records are
// its own): null or nothing when the real device is not the OpenGL ES one.
GfxDeviceGLES* GetRealGfxDeviceGLES();
GLInterfaceGLES* GetRealGLInterfaceGLES();
RenderSurfaceBase* CreateOrResetRenderSurface(RenderSurfaceBase* existing, bool isColor, const SurfaceDescGLES& desc);
void DestroyRenderSurface(RenderSurfaceBase* surface);
void GLESAttachSystemSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t framebuffer);
// Binds a framebuffer of the current context through the state cache (kind 0
// draw, 1 read), so the engine's shadow stays right.
void GLESBindFramebuffer(int kind, uint32_t name);
// Tells the device which context is current now (null: the thread's own).
void GLESSetCurrentContext(void* context);
bool IsGLESExtensionSupported(const char* name);
