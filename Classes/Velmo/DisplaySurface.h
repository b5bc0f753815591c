#pragma once
// The surface record of one display and its OpenGL ES form: the framebuffer
// the display shows, an optional off-screen target (render size differs from
// the display size, or a video-cache target was asked for), an optional
// multisampled framebuffer, the depth and stencil buffer, and the engine's
// render surfaces that wrap them; with the present sequence (resolve, copy,
// discard, present) and the scoped switch of the current context.
//
// On this platform every display framebuffer is an off-screen renderbuffer
// of the display's pixel size ("the layer's storage"); presenting copies it
// to the window, and does nothing headless.
#include <cstdint>
#include <vector>

struct RenderSurfaceBase;
struct HeadlessGLContext;
class VelmoView;

struct VelmoDisplaySurfaceBase
{
    RenderSurfaceBase* engineColorSurface;
    RenderSurfaceBase* engineDepthSurface;
    RenderSurfaceBase* systemColorBuffer;
    RenderSurfaceBase* systemDepthBuffer;
    void* videoTextureCache;
    void* videoCacheTexture;
    void* videoPixelBuffer;
    uint32_t renderWidth, renderHeight;
    uint32_t displayWidth, displayHeight;
    int32_t sampleCount;
    int32_t wantsVideoCache;
    int32_t srgbRendering;
    int32_t wideGamut;
    int32_t noDepthStencil;
    int32_t prePresentHookAllowed;
    int32_t api;
};

struct VelmoDisplaySurfaceGLES : VelmoDisplaySurfaceBase
{
    VelmoView* eaglLayer;               // the view whose pixels the display buffer holds
    HeadlessGLContext* surfaceContext;  // owned
    uint32_t displayFramebuffer;
    uint32_t displayColorRenderbuffer;
    uint32_t targetFramebuffer;
    uint32_t targetColorRT;
    uint32_t msaaFramebuffer;
    uint32_t msaaColorRenderbuffer;
    RenderSurfaceBase* resolvedColorSurface;
    uint32_t depthRenderbuffer;
    uint32_t colorFormat;
    uint32_t depthFormat;
    // Frame capture: when set, the present reads the engine's resolved image
    // back into 'capturedPixels' (RGBA, bottom row first) and clears the flag.
    bool captureRequested;
    bool captureDone;
    std::vector<uint8_t> capturedPixels;
};

// The surface a display connection is asked for.
struct RenderingSurfaceParams
{
    int32_t samples;
    int32_t requestedWidth, requestedHeight; // not above 0: the display size
    int32_t srgb;
    int32_t wideColor;
    int32_t metalFramebufferOnly;
    int32_t disableDepthAndStencil;
    int32_t useVideoCache;
};

// Description the engine's surface functions take.
struct RenderSurfaceDescription
{
    uint32_t width, height, depth, samples, flag;
};

// The engine's side of the shell's surfaces (render surfaces wrapping the
// shell's GL objects, the copy into the display buffer, the GL state cache's
// framebuffer binding and current context, extension queries). Installed by
// the process entry from the graphics backend; an entry left null means the
// backend offers nothing for it (the GL objects are then bound directly and
// no engine surfaces exist).
struct EngineSurfaceFunctions
{
    RenderSurfaceBase* (*createSystemColorSurface)(RenderSurfaceBase* existing, bool color, uint32_t texture,
                                                   uint32_t renderbuffer, uint32_t format,
                                                   const RenderSurfaceDescription& desc) = nullptr;
    RenderSurfaceBase* (*createOrResetRenderSurface)(RenderSurfaceBase* existing, bool color,
                                                     const RenderSurfaceDescription& desc) = nullptr;
    void (*destroyRenderSurface)(RenderSurfaceBase* surface) = nullptr;
    void (*attachSystemSurface)(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t framebuffer) = nullptr;
    void (*blitToSystemSurfaceBeforePresent)(RenderSurfaceBase* source, RenderSurfaceBase* color,
                                             RenderSurfaceBase* depth) = nullptr;
    void (*bindFramebuffer)(int kind, uint32_t name) = nullptr;
    void (*setCurrentContext)(void* context) = nullptr;
    bool (*isExtensionSupported)(const char* name) = nullptr;
    // The engine's back buffer becomes the pair, rendered into through the framebuffer.
    void (*recreateRenderingSurfaceEngine)(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t framebuffer) = nullptr;
    int (*requestedMSAASampleCount)() = nullptr;
    bool (*isDisplayP3ColorGamutActive)() = nullptr;
};
void SetEngineSurfaceFunctions(const EngineSurfaceFunctions& functions);
const EngineSurfaceFunctions& GetEngineSurfaceFunctions();

// Capability flags, set by InitRenderingGLES.
extern bool supportsDiscardFramebuffer;
extern bool supportsMultisampling;
extern bool supportsPackedDepthStencil;
void InitRenderingGLES();

namespace Shell
{
    HeadlessGLContext* CreateSharedEAGLContext(HeadlessGLContext* context);
    // The calling thread's current context among the shell's (null: none).
    void SetCurrentEAGLContext(HeadlessGLContext* context);
    HeadlessGLContext* GetCurrentEAGLContext();
}

class ScopedEAGLContextSwitch
{
public:
    explicit ScopedEAGLContextSwitch(HeadlessGLContext* context);
    explicit ScopedEAGLContextSwitch(VelmoDisplaySurfaceBase* surface);
    ~ScopedEAGLContextSwitch();

private:
    void Enter(HeadlessGLContext* context);
    HeadlessGLContext* m_Previous;
    HeadlessGLContext* m_Wanted;
};

void GLESBuildDisplayFramebuffer(VelmoDisplaySurfaceGLES* surface);
void GLESReleaseDisplayFramebuffer(VelmoDisplaySurfaceGLES* surface);
void GLESBuildTargetFramebuffers(VelmoDisplaySurfaceGLES* surface);
void GLESReleaseTargetFramebuffers(VelmoDisplaySurfaceGLES* surface);
void GLESBuildDepthBuffer(VelmoDisplaySurfaceGLES* surface);
void GLESReleaseDepthBuffer(VelmoDisplaySurfaceGLES* surface);
void GLESWrapEngineSurfaces(VelmoDisplaySurfaceGLES* surface);
void GLESReleaseEngineSurfaces(VelmoDisplaySurfaceGLES* surface);
void PreparePresentGLES(VelmoDisplaySurfaceGLES* surface);
void GLESPresentFrame(VelmoDisplaySurfaceGLES* surface);
void GLESBeginDisplayFrame(VelmoDisplaySurfaceGLES* surface);
void GLESEndDisplayFrame(VelmoDisplaySurfaceGLES* surface);

// The framebuffer the engine renders into (multisampled, else the target,
// else the display framebuffer).
uint32_t GLESEngineFramebuffer(const VelmoDisplaySurfaceGLES* surface);
// The framebuffer holding the engine's finished image once the multisampled
// one is resolved (the target, else the display framebuffer).
uint32_t GLESResolvedFramebuffer(const VelmoDisplaySurfaceGLES* surface);
// Reads the resolved image (RGBA, bottom row first) at the render size.
bool GLESReadResolvedPixels(VelmoDisplaySurfaceGLES* surface, std::vector<uint8_t>& pixels);
