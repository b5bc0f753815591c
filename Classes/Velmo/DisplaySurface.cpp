#include "Classes/Velmo/DisplaySurface.h"
#include "Classes/UI/ShellOverlay.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxPassMarkers.h"
#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"

#include "Classes/RenderingAPI.h"
#include "Classes/RenderPluginDelegate.h"
#include "Classes/ShellAssert.h"
#include "Classes/UI/VelmoView.h"
#include "Classes/Velmo/DisplayManager.h"
#include "Classes/Velmo/VelmoAppController.h"
#include "Classes/Video/VideoTextureCache.h"
#include "Platform/EGL/HeadlessGLContext.h"
#include "Runtime/Misc/PlatformServices.h"

bool supportsDiscardFramebuffer = false;
bool supportsMultisampling = false;
bool supportsPackedDepthStencil = false;

namespace
{
    thread_local HeadlessGLContext* tCurrentContext = nullptr;

    void LetHeldFrameGo(VelmoDisplaySurfaceGLES* surface, GLInterfaceGLES* api);

    // What the backend needs to know of the record before it builds: the
    // sizes and requests the shell decided, and the capability flags.
    ShellSurfaceGLES& Backend(VelmoDisplaySurfaceGLES* s)
    {
        ShellSurfaceGLES& gl = s->gl;
        gl.api = s->api;
        gl.renderWidth = (int)s->renderWidth;
        gl.renderHeight = (int)s->renderHeight;
        gl.displayWidth = (int)s->displayWidth;
        gl.displayHeight = (int)s->displayHeight;
        gl.sampleCount = s->sampleCount;
        gl.noDepthStencil = s->noDepthStencil != 0;
        gl.wantsVideoCache = s->wantsVideoCache != 0;
        gl.displayIsWindow = 0;
        gl.supportsDiscardFramebuffer = supportsDiscardFramebuffer;
        gl.supportsMultisampling = supportsMultisampling;
        gl.supportsPackedDepthStencil = supportsPackedDepthStencil;
        return gl;
    }

    // The cache's target goes (in the record's context, whose texture it is).
    void ReleaseCacheColorTexture(VelmoDisplaySurfaceGLES* s)
    {
        ReleaseVideoCacheTarget(s);
        s->gl.cacheColorTexture = 0;
    }

    // The record's engine surfaces are the backend's.
    void MirrorEngineSurfaces(VelmoDisplaySurfaceGLES* s)
    {
        s->engineColorSurface = s->gl.engineColorSurface;
        s->engineDepthSurface = s->gl.engineDepthSurface;
        s->systemColorBuffer = s->gl.systemColorBuffer;
        s->systemDepthBuffer = s->gl.systemDepthBuffer;
    }
}

void InitRenderingGLES()
{
    const int api = Shell::VelmoSelectedRenderingAPI();
    ShellAssert(api == apiOpenGLES2 || api == apiOpenGLES3, "api == apiOpenGLES2 || api == apiOpenGLES3");
    if (api == apiOpenGLES3)
    {
        supportsDiscardFramebuffer = supportsMultisampling = supportsPackedDepthStencil = true;
        return;
    }
    ScopedEAGLContextSwitch scope(Shell::GetEAGLContext());
    supportsDiscardFramebuffer = IsGLESExtensionSupported("GL_EXT_discard_framebuffer");
    supportsMultisampling = IsGLESExtensionSupported("GL_APPLE_framebuffer_multisample");
    supportsPackedDepthStencil = IsGLESExtensionSupported("GL_OES_packed_depth_stencil");
}

void MakeVideoCacheTarget(VelmoDisplaySurfaceBase* s)
{
    // Without a cache the target is a plain texture.
    VideoTextureCache* cache = CVCacheCreate();
    VideoPixelBuffer* pixels = nullptr;
    s->videoCacheTexture = cache != nullptr ? CVCacheMakeTargetTexture(cache, s->renderWidth, s->renderHeight, &pixels) : nullptr;
    s->videoTextureCache = cache;
    s->videoPixelBuffer = pixels;
}

void ReleaseVideoCacheTarget(VelmoDisplaySurfaceBase* s)
{
    CVCacheTextureRelease(static_cast<VideoCacheTexture*>(s->videoCacheTexture));
    VideoPixelBufferRelease(static_cast<VideoPixelBuffer*>(s->videoPixelBuffer));
    CVCacheRelease(static_cast<VideoTextureCache*>(s->videoTextureCache));
    s->videoCacheTexture = s->videoPixelBuffer = s->videoTextureCache = nullptr;
}

namespace Shell
{
HeadlessGLContext* CreateSharedEAGLContext(HeadlessGLContext* context)
{
    return CreateSharedHeadlessGLContext(context);
}

void SetCurrentEAGLContext(HeadlessGLContext* context)
{
    if (context != nullptr)
        MakeHeadlessGLContextCurrent(context);
    else
        ClearCurrentGLContext();
    tCurrentContext = context;
}

HeadlessGLContext* GetCurrentEAGLContext()
{
    // Only a context of the shell that is still current counts.
    if (tCurrentContext != nullptr && GetCurrentGLContextHandle() != GetHeadlessGLContextHandle(tCurrentContext))
        tCurrentContext = nullptr;
    return tCurrentContext;
}
}

ScopedEAGLContextSwitch::ScopedEAGLContextSwitch(HeadlessGLContext* context)
{
    Enter(context);
}

ScopedEAGLContextSwitch::ScopedEAGLContextSwitch(VelmoDisplaySurfaceBase* surface)
{
    if (surface == nullptr || surface->api == apiMetal)
    {
        m_Previous = m_Wanted = nullptr;
        return;
    }
    Enter(static_cast<VelmoDisplaySurfaceGLES*>(surface)->surfaceContext);
}

void ScopedEAGLContextSwitch::Enter(HeadlessGLContext* context)
{
    m_Previous = Shell::GetCurrentEAGLContext();
    m_Wanted = context;
    if (m_Previous != m_Wanted)
    {
        Shell::SetCurrentEAGLContext(m_Wanted);
        // The engine knows contexts by their EGL handles.
        GLESSetCurrentContext(GetHeadlessGLContextHandle(m_Wanted));
    }
}

ScopedEAGLContextSwitch::~ScopedEAGLContextSwitch()
{
    if (m_Previous != m_Wanted)
    {
        Shell::SetCurrentEAGLContext(m_Previous);
        GLESSetCurrentContext(GetHeadlessGLContextHandle(m_Previous));
    }
}

// Every build and release below runs in the record's context through the
// process's OpenGL ES device; before the device exists there is nothing to
// build with, and the record stays empty until the first rebuild after it.

void GLESBuildDisplayFramebuffer(VelmoDisplaySurfaceGLES* surface)
{
    ScopedEAGLContextSwitch scope(surface->surfaceContext);
    if (GLInterfaceGLES* api = GetRealGLInterfaceGLES())
        BuildShellDisplayFramebufferGLES(*api, Backend(surface));
}

void GLESReleaseDisplayFramebuffer(VelmoDisplaySurfaceGLES* surface)
{
    ScopedEAGLContextSwitch scope(surface->surfaceContext);
    GLInterfaceGLES* api = GetRealGLInterfaceGLES();
    LetHeldFrameGo(surface, api);
    if (api != nullptr)
        ReleaseShellDisplayFramebufferGLES(*api, surface->gl);
}

void GLESBuildTargetFramebuffers(VelmoDisplaySurfaceGLES* surface)
{
    ScopedEAGLContextSwitch scope(surface->surfaceContext);
    GLInterfaceGLES* api = GetRealGLInterfaceGLES();
    if (api == nullptr)
        return;
    // The old target goes before the cache that may own its texture.
    ReleaseShellTargetFramebuffersGLES(*api, surface->gl);
    ReleaseCacheColorTexture(surface);
    ShellSurfaceGLES& gl = Backend(surface);
    if (surface->wantsVideoCache)
    {
        MakeVideoCacheTarget(surface);
        gl.cacheColorTexture = GetGLTextureFromCVTextureCache(static_cast<VideoCacheTexture*>(surface->videoCacheTexture));
    }
    BuildShellTargetFramebuffersGLES(*api, gl);
    // A cache texture the context cannot render into was replaced.
    if (gl.cacheColorTexture != 0 && gl.targetColorRT != gl.cacheColorTexture)
        ReleaseCacheColorTexture(surface);
}

void GLESReleaseTargetFramebuffers(VelmoDisplaySurfaceGLES* surface)
{
    ScopedEAGLContextSwitch scope(surface->surfaceContext);
    if (GLInterfaceGLES* api = GetRealGLInterfaceGLES())
        ReleaseShellTargetFramebuffersGLES(*api, surface->gl);
    ReleaseCacheColorTexture(surface);
}

void GLESBuildDepthBuffer(VelmoDisplaySurfaceGLES* surface)
{
    ScopedEAGLContextSwitch scope(surface->surfaceContext);
    if (GLInterfaceGLES* api = GetRealGLInterfaceGLES())
        BuildShellDepthBufferGLES(*api, Backend(surface));
}

void GLESReleaseDepthBuffer(VelmoDisplaySurfaceGLES* surface)
{
    ScopedEAGLContextSwitch scope(surface->surfaceContext);
    if (GLInterfaceGLES* api = GetRealGLInterfaceGLES())
        ReleaseShellDepthBufferGLES(*api, surface->gl);
}

void GLESWrapEngineSurfaces(VelmoDisplaySurfaceGLES* surface, bool external)
{
    ScopedEAGLContextSwitch scope(surface->surfaceContext);
    if (GfxDeviceGLES* device = GetRealGfxDeviceGLES())
        WrapShellEngineSurfacesGLES(*device, Backend(surface), !external);
    MirrorEngineSurfaces(surface);
}

void GLESReleaseEngineSurfaces(VelmoDisplaySurfaceGLES* surface)
{
    ScopedEAGLContextSwitch scope(surface->surfaceContext);
    if (GfxDeviceGLES* device = GetRealGfxDeviceGLES())
        ReleaseShellEngineSurfacesGLES(*device, surface->gl);
    MirrorEngineSurfaces(surface);
}

void DetachCamerasFromDisplaySurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    // The device may still be drawing into the surfaces a camera lets go of.
    if (GLInterfaceGLES* api = GetRealGLInterfaceGLES())
        api->Submit(1);
    dynamic_array<Object*> cameras(kMemTempAlloc);
    FindObjectsOfType(TypeOf<Camera>(), cameras);
    for (Object* object : cameras)
    {
        Camera* camera = static_cast<Camera*>(object);
        if ((color != nullptr && camera->GetTargetColorSurface(0) == color) ||
            (depth != nullptr && camera->GetTargetDepthSurface() == depth))
            camera->SetTargetBuffersFromTexture(0);
    }
}

bool GLESReadResolvedPixels(VelmoDisplaySurfaceGLES* surface, std::vector<uint8_t>& pixels)
{
    if (surface->renderWidth == 0 || surface->renderHeight == 0)
        return false;
    ScopedEAGLContextSwitch scope(surface->surfaceContext);
    GLInterfaceGLES* api = GetRealGLInterfaceGLES();
    if (api == nullptr)
        return false;
    pixels.resize((size_t)surface->renderWidth * surface->renderHeight * 4);
    return ReadShellResolvedPixelsGLES(*api, Backend(surface), pixels.data());
}

namespace
{
void SetScreenDrawsSkippedOnDevice(int skipped)
{
    if (GLInterfaceGLES* api = GetRealGLInterfaceGLES())
        api->SetScreenDrawsSkipped(skipped != 0);
}

bool ScreenDrawsSkipped()
{
    const GLInterfaceGLES* api = GetRealGLInterfaceGLES();
    return api != nullptr && api->ScreenDrawsSkipped();
}
} // namespace

void GLESSetScreenDrawsSkipped(bool skipped)
{
    const int mode = GetGfxThreadingMode();
    // A render thread may still be working on earlier frames: the switch
    // goes through its queue, so it lands between the same two frames.
    if ((mode == kGfxThreadingModeThreaded || mode == kGfxThreadingModeThreadedFallback) && HasGfxDevice())
        GetGfxDevice().IssuePluginEvent(&SetScreenDrawsSkippedOnDevice, skipped ? 1 : 0);
    else
        SetScreenDrawsSkippedOnDevice(skipped ? 1 : 0);
}

uint32_t GLESTakeSkippedScreenReads()
{
    GLInterfaceGLES* api = GetRealGLInterfaceGLES();
    return api != nullptr ? api->TakeSkippedScreenReads() : 0;
}

namespace
{
// A window image (rows top first, blue green red alpha) as a capture: RGBA
// rows, bottom row first, as the GL reads give them.
void CopyWindowPixelsToCapture(const uint8_t* bgra, int stride, int width, int height, uint8_t* rgba)
{
    for (int y = 0; y < height; ++y)
    {
        const uint8_t* from = bgra + (size_t)(height - 1 - y) * stride;
        uint8_t* to = rgba + (size_t)y * width * 4;
        for (int x = 0; x < width; ++x, from += 4, to += 4)
            to[0] = from[2], to[1] = from[1], to[2] = from[0], to[3] = from[3];
    }
}

bool CapturesFromWindow(const VelmoDisplaySurfaceGLES* surface)
{
    const VelmoView* view = surface->eaglLayer;
    return view != nullptr && view->PresentsToWindow() && view->WindowPixelWidth() == (int)surface->renderWidth &&
           view->WindowPixelHeight() == (int)surface->renderHeight && surface->displayWidth == surface->renderWidth &&
           surface->displayHeight == surface->renderHeight;
}
} // namespace

void PreparePresentGLES(VelmoDisplaySurfaceGLES* surface)
{
    GfxDeviceGLES* device = GetRealGfxDeviceGLES();
    if (ScreenDrawsSkipped() && !surface->captureRequested)
    {
        // A frame nobody sees: the plug-ins' hooks still run (their draws
        // into the screen are dropped), the resolve, the overlay and the
        // copies do not.
        if (surface->prePresentHookAllowed && PrePresentHookActive())
        {
            ScopedEAGLContextSwitch scope(surface->surfaceContext);
            GLESBindFramebuffer(1, ShellResolvedFramebufferGLES(surface->gl));
            PrePresentHookRun();
        }
        RenderPluginDelegate* delegate = VelmoAppController::Current() ? VelmoAppController::Current()->renderDelegate() : nullptr;
        if (delegate != nullptr && delegate->RespondsTo(kOnFrameResolved))
            delegate->OnFrameResolved();
        return;
    }
    {
        ScopedEAGLContextSwitch scope(surface->surfaceContext);
        if (device != nullptr)
        {
            GfxPassMarker marker("Resolve");
            ResolveShellSurfaceGLES(*device, Backend(surface));
        }
        if (surface->prePresentHookAllowed && PrePresentHookActive())
        {
            GLESBindFramebuffer(1, ShellResolvedFramebufferGLES(surface->gl));
            PrePresentHookRun();
        }
        // The overlay's views over the engine's frame, so that captures and
        // the window show them.
        if (Shell::OverlayHasContent() || Shell::IsOverlayOnlyFrame())
        {
            // The overlay draws: the resolved image must be the draw binding
            // (after an anti-aliased frame's resolve it is not).
            GLESBindFramebuffer(0, ShellResolvedFramebufferGLES(surface->gl));
            GfxPassMarker marker("Shell overlay");
            // The engine's cached GL state no longer matches: it sets all again.
            if (Shell::CompositeOverlay((int)surface->renderWidth, (int)surface->renderHeight))
                if (GfxDevice* engineDevice = GetRealGfxDeviceUnchecked())
                    engineDevice->InvalidateState();
        }
        // The resolved image, before the copy and the discards below. In a
        // window of the frame's size the capture is what the window shows,
        // read after the copy into it.
        if (surface->captureRequested && !CapturesFromWindow(surface))
        {
            surface->captureDone = GLESReadResolvedPixels(surface, surface->capturedPixels);
            surface->captureRequested = false;
        }
    }
    RenderPluginDelegate* delegate = VelmoAppController::Current() ? VelmoAppController::Current()->renderDelegate() : nullptr;
    if (delegate != nullptr && delegate->RespondsTo(kOnFrameResolved))
        delegate->OnFrameResolved();
    if (device == nullptr)
        return;
    if (surface->gl.targetColorRT != 0)
    {
        // The copy runs in the main display's context (this display's own
        // while there is no display manager).
        HeadlessGLContext* main = GetMainDisplayEAGLContextShell();
        ScopedEAGLContextSwitch scope(main != nullptr ? main : surface->surfaceContext);
        ShellAssert(surface->systemColorBuffer != 0 && surface->systemDepthBuffer != 0,
                    "surface->systemColorBuffer != 0 && surface->systemDepthBuffer != 0");
        GfxPassMarker marker("Copy to display");
        CopyShellSurfaceToDisplayGLES(*device, surface->gl, IsLinearColorSpaceActive());
    }
    ScopedEAGLContextSwitch scope(surface->surfaceContext);
    DiscardShellSurfaceGLES(*device, surface->gl);
}

namespace
{
bool WindowTakesPixels(const VelmoDisplaySurfaceGLES* surface, VelmoView* view)
{
    return view->WindowPixelWidth() == (int)surface->displayWidth && view->WindowPixelHeight() == (int)surface->displayHeight;
}

// The surface whose held frame the framebuffer bindings look at.
VelmoDisplaySurfaceGLES* s_WatchedSurface = nullptr;

// A framebuffer was bound: the held frame is read once drawn, and before
// anything is drawn over it.
void LookAtHeldFrame(void*)
{
    VelmoDisplaySurfaceGLES* surface = s_WatchedSurface;
    // Only in the surface's own context (the buffer is its): switching would
    // flush the caller's work.
    if (surface == nullptr || surface->surfaceContext == nullptr ||
        Shell::GetCurrentEAGLContext() != surface->surfaceContext)
        return;
    GLInterfaceGLES* api = GetRealGLInterfaceGLES();
    GLESFinishWindowCopy(surface, api != nullptr && ShellHeldFrameAboutToBeDrawnOverGLES(*api, surface->gl));
}

void WatchHeldFrame(GLInterfaceGLES& api, VelmoDisplaySurfaceGLES* surface)
{
    s_WatchedSurface = surface;
    api.SetFramebufferBoundCallback(surface != nullptr ? &LookAtHeldFrame : nullptr, nullptr);
}

// The frame no longer waits: the fence goes, and the bindings stop looking.
void LetHeldFrameGo(VelmoDisplaySurfaceGLES* surface, GLInterfaceGLES* api)
{
    surface->windowCopyPending = false;
    if (!surface->windowCopyHeld)
        return;
    surface->windowCopyHeld = false;
    if (api == nullptr)
        return;
    if (s_WatchedSurface == surface)
        WatchHeldFrame(*api, nullptr);
    ReleaseShellHeldFrameGLES(*api, surface->gl);
}
} // namespace

void GLESFinishWindowCopy(VelmoDisplaySurfaceGLES* surface, bool wait)
{
    if (surface == nullptr || !surface->windowCopyPending)
        return;
    if (surface->surfaceContext == nullptr)
    {
        LetHeldFrameGo(surface, GetRealGLInterfaceGLES());
        return;
    }
    VelmoView* view = surface->eaglLayer;
    const bool shows = surface->gl.displayColorRenderbuffer != 0 && view != nullptr && view->PresentsToWindow() &&
                       WindowTakesPixels(surface, view);
    ScopedEAGLContextSwitch scope(surface->surfaceContext);
    // The switch rebinds the context's framebuffers, whose bindings may
    // have shown the frame already.
    if (!surface->windowCopyPending)
        return;
    GLInterfaceGLES* api = GetRealGLInterfaceGLES();
    if (!shows || api == nullptr)
    {
        LetHeldFrameGo(surface, api);
        return; // the next frame shows itself
    }
    const bool held = surface->windowCopyHeld;
    if (held && !ShellHeldFrameDrawnGLES(*api, surface->gl, wait))
    {
        // Still being drawn; a wait that failed gives the frame up before
        // anything is drawn over it.
        if (wait)
            LetHeldFrameGo(surface, api);
        return;
    }
    uint8_t* pixels = nullptr;
    int stride = 0;
    if (!view->BeginWindowPixelPresent(view->WindowPixelWidth(), view->WindowPixelHeight(), pixels, stride))
    {
        LetHeldFrameGo(surface, api);
        return;
    }
    surface->windowCopyPending = surface->windowCopyHeld = false;
    if (held && s_WatchedSurface == surface)
        WatchHeldFrame(*api, nullptr);
    bool read = false;
    {
        GfxPassMarker marker("Window copy");
        ReleaseShellHeldFrameGLES(*api, surface->gl);
        read = ReadShellDisplayPixelsForWindowGLES(*api, surface->gl, pixels, stride);
    }
    if (read)
        view->EndWindowPixelPresent();
}

void GLESPresentFrame(VelmoDisplaySurfaceGLES* surface, bool later)
{
    // A held frame is shown before this one; one left in the displayable
    // buffer is gone, drawn over by this frame.
    if (surface->windowCopyHeld)
        GLESFinishWindowCopy(surface, true);
    if (surface->windowCopyPending)
        LetHeldFrameGo(surface, GetRealGLInterfaceGLES());
    if (surface->surfaceContext == nullptr || surface->gl.displayColorRenderbuffer == 0 || surface->eaglLayer == nullptr)
        return;
    VelmoView* view = surface->eaglLayer;
    if (!view->PresentsToWindow())
        return; // headless: nothing to show
    ScopedEAGLContextSwitch scope(surface->surfaceContext);
    GLInterfaceGLES* api = GetRealGLInterfaceGLES();
    if (api == nullptr)
        return;
    // A frame of the window's size is read straight into the image the
    // window system shows, which it copies while the next frame is drawn.
    // Read at once, it waits for the rasterizer to finish the frame; read
    // when the next frame begins drawing, the frame is drawn while the
    // next one's scripts run. A capture reads at once.
    if (later && !surface->captureRequested && WindowTakesPixels(surface, view))
    {
        surface->windowCopyPending = true;
        surface->windowCopyHeld = HoldShellDisplayFrameGLES(*api, surface->gl);
        if (surface->windowCopyHeld)
            WatchHeldFrame(*api, surface);
        else
            api->glFlush();
        return;
    }
    uint8_t* pixels = nullptr;
    int stride = 0;
    const int windowWidth = view->WindowPixelWidth(), windowHeight = view->WindowPixelHeight();
    if (WindowTakesPixels(surface, view) && view->BeginWindowPixelPresent(windowWidth, windowHeight, pixels, stride))
    {
        bool read = false;
        {
            GfxPassMarker marker("Window copy");
            read = ReadShellDisplayPixelsForWindowGLES(*api, surface->gl, pixels, stride);
        }
        if (read && surface->captureRequested && CapturesFromWindow(surface))
        {
            // What the window is given, in the captures' order.
            surface->capturedPixels.resize((size_t)windowWidth * windowHeight * 4);
            CopyWindowPixelsToCapture(pixels, stride, windowWidth, windowHeight, surface->capturedPixels.data());
            surface->captureDone = true;
            surface->captureRequested = false;
        }
        if (read && view->EndWindowPixelPresent())
            return;
    }
    if (view->BeginWindowPresent(surface->surfaceContext))
    {
        const int width = view->WindowPixelWidth();
        const int height = view->WindowPixelHeight();
        bool copied = false;
        {
            GfxPassMarker marker("Window copy");
            copied = BlitShellDisplayToDefaultFramebufferGLES(*api, surface->gl, width, height);
        }
        if (copied && surface->captureRequested && CapturesFromWindow(surface))
        {
            surface->capturedPixels.resize((size_t)width * height * 4);
            surface->captureDone = ReadDefaultFramebufferPixelsGLES(*api, width, height, surface->capturedPixels.data());
            surface->captureRequested = false;
        }
        view->EndWindowPresent(surface->surfaceContext);
    }
    // The window could not take the frame: the displayable buffer (of the
    // frame's size here) still holds it.
    if (surface->captureRequested)
    {
        surface->capturedPixels.resize((size_t)surface->displayWidth * surface->displayHeight * 4);
        surface->captureDone = ReadShellDisplayPixelsGLES(*api, surface->gl, surface->capturedPixels.data());
        surface->captureRequested = false;
    }
}

void GLESBeginDisplayFrame(VelmoDisplaySurfaceGLES*)
{
}

void GLESEndDisplayFrame(VelmoDisplaySurfaceGLES*)
{
}
