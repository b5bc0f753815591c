/*
 * Drives a playing full-screen movie from the display link. FullScreenVideoDisplayTick advances
 * the playback, takes the frame now due and passes it to DrawFrame, which uploads it through a
 * texture cache shared by successive frames, draws it with the current playback's scaling and
 * background, and presents at once. The tick owns the frame reference and gives it back whether or
 * not the frame was drawn.
 */
#include "Classes/Video/FullScreenVideoShell.h"

#include "Classes/UI/VelmoView.h"
#include "Classes/Velmo/DisplayManager.h"
#include "Classes/Velmo/DisplaySurface.h"
#include "Classes/Velmo/VelmoAppController.h"
#include "Classes/Video/FullScreenVideoPlayback.h"
#include "Classes/Video/VideoTextureCache.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/ShellSurfacesGLES.h"
#include "Runtime/GfxDevice/opengles/VideoTextureGLES.h"

namespace
{
int g_FramesDrawn = 0;
VideoTextureCache* g_Cache = nullptr;

// Turns the gravity string into the number the draw call takes; aspect fit and unknown strings
// give 0.
int GravityOf(const std::string& gravity)
{
    if (gravity == AVLayerVideoGravityResizeAspectFill)
        return 1;
    if (gravity == AVLayerVideoGravityResize)
        return 2;
    return 0;
}

void DrawFrame(VelmoAppController& app, VideoPixelBuffer* frame)
{
    DisplayConnection* display = app.mainDisplay();
    VelmoDisplaySurfaceGLES* surface = display ? display->surfaceGLES() : nullptr;
    if (!surface || surface->gl.displayFramebuffer == 0 || !app.renderingReady())
        return;
    ScopedEAGLContextSwitch scope(surface->surfaceContext);
    GLInterfaceGLES* api = GetRealGLInterfaceGLES();
    if (!api)
        return;
    // Made at the first frame drawn and kept across movies; after a failed creation the next frame
    // tries again.
    if (!g_Cache)
        g_Cache = CVCacheCreate();
    VideoCacheTexture* texture = CVCacheTextureFromImage(g_Cache, frame, frame->width, frame->height);
    if (!texture)
        return;
    int gravity = 0;
    float background[4] = {0, 0, 0, 1};
    if (AVKitVideoPlayback* p = currentAVKitVideoPlayback)
    {
        if (p->videoViewController)
            gravity = GravityOf(p->videoViewController->videoGravity);
        background[0] = p->bgColor.r, background[1] = p->bgColor.g, background[2] = p->bgColor.b;
    }
    else if (MPVideoPlayback* m = currentMPVideoPlayback)
    {
        // Lands on the same numbers as GravityOf: mode 2 gives 1, mode 3 gives 2, other modes or
        // no movie player give 0.
        gravity = m->moviePlayer && m->moviePlayer->scalingMode == 2 ? 1 : (m->moviePlayer && m->moviePlayer->scalingMode == 3 ? 2 : 0);
        background[0] = m->bgColor.r, background[1] = m->bgColor.g, background[2] = m->bgColor.b;
    }
    DrawVideoTextureToFramebufferGLES(*api, surface->gl.displayFramebuffer, int(surface->renderWidth),
                                      int(surface->renderHeight), GetGLTextureFromCVTextureCache(texture),
                                      frame->width, frame->height, gravity, background);
    // Release comes before flush, so that the flush can free this frame's texture name for the
    // next frame of equal size.
    CVCacheTextureRelease(texture);
    CVCacheFlush(g_Cache);
    // The engine's cached GL state no longer matches: it sets all again.
    if (GfxDevice* device = GetRealGfxDeviceUnchecked())
        device->InvalidateState();
    ++g_FramesDrawn;
    // Suppression is lifted for this one present, then restored to what it was.
    const bool suppressed = app.presentSuppressed();
    app.setPresentSuppressed(false);
    DisplayManager::Instance()->present();
    app.setPresentSuppressed(suppressed);
}
} // namespace

void FullScreenVideoDisplayTick(double deltaTime)
{
    if (!IsFullScreenVideoPlaying())
        return;
    VelmoAppController* app = VelmoAppController::Current();
    VideoSize root{1024, 768};
    if (app && app->velmoView())
        root = VideoSize{app->velmoView()->boundsWidth(), app->velmoView()->boundsHeight()};
    VideoPixelBuffer* frame = TickFullScreenVideo(deltaTime, root);
    if (frame && app && !app->appInactive())
        DrawFrame(*app, frame);
    VideoPixelBufferRelease(frame);
}

int FullScreenVideoFramesDrawn() { return g_FramesDrawn; }
