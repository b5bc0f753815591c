#pragma once
// Render surfaces of the OpenGL ES device: the GL texture or renderbuffer
// behind a colour or depth surface, shared GL textures under several texture
// ids, reference-counted release, system surfaces wrapping the shell's GL
// objects, multisample resolves and pixel read-back.

#include <cstdint>

#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"

class GfxDeviceGLES;

class GLInterfaceGLES;
class FramebufferCacheGLES;
struct TextureGLES;

// Surface flag bits the backend reads.
enum RenderSurfaceFlagsGLES : uint32_t
{
    kSurfaceFlagMipmaps = 1u << 1,
    kSurfaceFlagSRGB = 1u << 2,
    kSurfaceFlagShadowMap = 1u << 3,
    kSurfaceFlagSystem = 1u << 6,
    kSurfaceFlagGeneratedMips = 1u << 7,
    kSurfaceFlagMultiview = 1u << 9,
    kSurfaceFlagStereoTexture = 1u << 10,
    kSurfaceFlagMemoryless = 1u << 13,
    kSurfaceFlagMultisampledTexture = 1u << 14
};

struct RenderSurfaceGLES : RenderSurfaceBase
{
    int32_t* refCount;
    uint32_t colorRenderbuffer;
    int32_t format;
    uint32_t stencilRenderbuffer;
    uint8_t hasStencil;
};

// What the shell tells the backend about a surface it owns: size, depth,
// samples, back-buffer flag and stencil flag.
struct SurfaceDescGLES
{
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t samples;
    uint8_t backBuffer;
    uint8_t hasStencil;
};

// The device services the surface code calls.
struct SurfaceServicesGLES
{
    GLInterfaceGLES* api;
    // A fresh zeroed surface record of the device's size, and its release.
    RenderSurfaceGLES* (*allocSurface)(void* device, bool isColor);
    void (*deallocSurface)(void* device, RenderSurfaceBase* surface);
    // Deletes the GL texture and the record of a texture id.
    void (*deleteTexture)(void* device, TextureID texture);
    TextureID (*createTextureID)(void* device);
    void* device;
};
void SetSurfaceServicesGLES(const SurfaceServicesGLES& services);
const SurfaceServicesGLES& GetSurfaceServicesGLES();

bool SurfaceHasBufferGLES(const RenderSurfaceGLES* surface);

TextureGLES* GetOrCreateSurfaceTexture(GLInterfaceGLES& api, RenderSurfaceGLES* surface);
void CreateColorSurfaceGLES(GLInterfaceGLES& api, RenderSurfaceGLES* surface, int format);
void CreateDepthSurfaceGLES(GLInterfaceGLES& api, RenderSurfaceGLES* surface, int format);
void AllocateSurfaceStorage(GLInterfaceGLES& api, RenderSurfaceGLES* surface, int sRGBDecode);
void AddSurfaceReference(RenderSurfaceGLES* surface, TextureID sourceTexture);
void ReleaseRenderSurfaceGLES(GLInterfaceGLES& api, RenderSurfaceGLES* surface);

void InitSystemSurface(RenderSurfaceGLES* surface, bool isColor, const SurfaceDescGLES& desc);
RenderSurfaceGLES* CreateSystemSurface(bool isColor, const SurfaceDescGLES& desc);
TextureID RegisterNativeSurfaceTexture(RenderSurfaceGLES* surface, uint32_t glName);
RenderSurfaceGLES* WrapNativeSurface(GLInterfaceGLES& api, RenderSurfaceGLES* surface, bool isColor, int dimension,
                                     TextureID texture, uint32_t renderbuffer, int format, uint32_t flags,
                                     const SurfaceDescGLES& desc);
RenderSurfaceGLES* WrapNativeSurfaceWithGLFormat(GLInterfaceGLES& api, RenderSurfaceGLES* surface, bool isColor,
                                                 int dimension, TextureID texture, uint32_t renderbuffer,
                                                 uint32_t glInternalFormat, uint32_t flags,
                                                 const SurfaceDescGLES& desc);

int GetSurfaceFormat(const GLInterfaceGLES& api, const RenderSurfaceGLES* surface);
bool NeedsResolveCopy(GLInterfaceGLES& api, const RenderSurfaceGLES* source, const RenderSurfaceGLES* destination);
void ResolveColorSurfaceGLES(GLInterfaceGLES& api, FramebufferCacheGLES& framebuffers, RenderSurfaceGLES* destination,
                             RenderSurfaceGLES* source);

// Reads a rectangle of the current colour target as 8-bit RGBA rows (bottom
// row first) into `rgba`, resolving a multisampled target first. Always true.
bool ReadPixelsGLES(GLInterfaceGLES& api, FramebufferCacheGLES& framebuffers, int x, int y, int width, int height,
                    uint8_t* rgba);

class GfxDevice;

// A single-sampled copy of `source` in the destination's format when a resolve
// is needed (bound for reading), else null; released with
// ReleaseResolvedSurface.
RenderSurfaceGLES* CreateResolvedSurface(GLInterfaceGLES& api, FramebufferCacheGLES& framebuffers,
                                         RenderSurfaceGLES* source, const RenderSurfaceGLES* destination);
void ReleaseResolvedSurface(GLInterfaceGLES& api, FramebufferCacheGLES& framebuffers, RenderSurfaceGLES* surface,
                            GLContextObjectGLES drawBinding);
// Copies a rectangle of the current colour target into the destination
// surface's texture at (0, 0): resolving multisampled targets, and taking a
// blit or a read-and-upload where a framebuffer copy cannot convert formats.
// Waits for a shader's writes into the destination with the barriers each
// kind of copy needs.
void GrabIntoTextureGLES(GfxDeviceGLES& device, GLInterfaceGLES& api, FramebufferCacheGLES& framebuffers,
                         RenderSurfaceGLES* destination, int x, int y, int width, int height);
void ResolveDepthIntoTextureGLES(GLInterfaceGLES& api, FramebufferCacheGLES& framebuffers,
                                 RenderSurfaceGLES* destination);
