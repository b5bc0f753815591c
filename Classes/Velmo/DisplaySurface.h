#pragma once
// The surface record of one display and its OpenGL ES form: the framebuffer
// the display shows, an optional off-screen target (render size differs from
// the display size, or a video-cache target was asked for), an optional
// multisampled framebuffer, the depth and stencil buffer, and the engine's
// render surfaces that wrap them; with the present sequence (resolve, copy,
// discard, present) and the scoped switch of the current context.
//
// The GL objects and the engine surfaces over them are made, copied and
// read back by the graphics backend (its shell-surface operations); the
// shell decides when, in which context, and what reaches the window.
// On this platform every display framebuffer is an off-screen renderbuffer
// of the display's pixel size ("the layer's storage"); presenting copies it
// to the window, and does nothing headless.
#include "Runtime/GfxDevice/opengles/ShellSurfacesGLES.h"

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
    // The display's GL objects (displayFramebuffer, displayColorRenderbuffer,
    // targetFramebuffer, targetColorRT, msaaFramebuffer, msaaColorRenderbuffer,
    // depthRenderbuffer, colorFormat, depthFormat) and the engine surfaces
    // over them (resolvedColorSurface among them), as the backend keeps
    // them. The base fields mirror its engine surfaces after every wrap.
    ShellSurfaceGLES gl;
    // Frame capture: when set, the present reads the engine's resolved image
    // back into 'capturedPixels' (RGBA, bottom row first) and clears the flag.
    bool captureRequested;
    bool captureDone;
    std::vector<uint8_t> capturedPixels;
    // A frame whose copy into the window waits until the driver has drawn
    // it (GLESFinishWindowCopy): the next frame is built meanwhile. Held: it
    // waits in the backend's held buffer behind a fence (OpenGL ES 3); else
    // it is read from the displayable buffer when the next frame begins.
    bool windowCopyPending = false;
    bool windowCopyHeld = false;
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

// Capability flags, set by InitRenderingGLES.
extern bool supportsDiscardFramebuffer;
extern bool supportsMultisampling;
extern bool supportsPackedDepthStencil;
void InitRenderingGLES();

// A video-cache request's off-screen target at the rendering size: the
// record's cache, its texture and the pixel buffer behind it (all null
// when no cache can be made). Released in the context (or on the device)
// whose texture it is.
void MakeVideoCacheTarget(VelmoDisplaySurfaceBase* surface);
void ReleaseVideoCacheTarget(VelmoDisplaySurfaceBase* surface);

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
// An external display's surfaces do not become the device's back buffer.
void GLESWrapEngineSurfaces(VelmoDisplaySurfaceGLES* surface, bool external = false);
void GLESReleaseEngineSurfaces(VelmoDisplaySurfaceGLES* surface);
void PreparePresentGLES(VelmoDisplaySurfaceGLES* surface);
// `later`: a frame the window system can take through shared memory is
// handed over once the driver has drawn it (GLESFinishWindowCopy), so that
// reading it back holds up neither the next frame's scripts nor its drawing.
// A frame still held at the next present is shown first, waited for.
void GLESPresentFrame(VelmoDisplaySurfaceGLES* surface, bool later = false);
// Shows the frame held back at present: at once if the driver has drawn it,
// else later (looked at again between the next frame's passes), or, with
// `wait`, once drawn.
void GLESFinishWindowCopy(VelmoDisplaySurfaceGLES* surface, bool wait = false);
void GLESBeginDisplayFrame(VelmoDisplaySurfaceGLES* surface);
void GLESEndDisplayFrame(VelmoDisplaySurfaceGLES* surface);

// Every camera that targets the colour or the depth surface renders to the
// back buffer again (a display that goes away, or has no surface this frame).
void DetachCamerasFromDisplaySurface(RenderSurfaceBase* color, RenderSurfaceBase* depth);

// Reads the resolved image (RGBA, bottom row first) at the render size.
bool GLESReadResolvedPixels(VelmoDisplaySurfaceGLES* surface, std::vector<uint8_t>& pixels);

// Whether the frames from now on skip drawing the screen (a headless play
// that keeps only some frames), in the device's own order of work.
void GLESSetScreenDrawsSkipped(bool skipped);
// The reads of the screen made while it was skipped, since the last call.
uint32_t GLESTakeSkippedScreenReads();
