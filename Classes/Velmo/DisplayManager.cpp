/*
 * Keeps one connection per screen, each tying a view and an optional window to a surface record
 * that is either Metal or GLES, told apart by its api field. The manager is a singleton that owns
 * the connections and passes frame start, frame end and present on to them. A surface is built on
 * first preparation, and a later resolution request waits until the next present has shown the
 * current frame. The free functions near the end find a connection by its screen, and the size
 * queries prepare it on the way.
 */
#include "Classes/Velmo/DisplayManager.h"

#include "Classes/RenderingAPI.h"
#include "Classes/ShellAssert.h"
#include "Classes/UI/VelmoView.h"
#include "Classes/Velmo/DisplaySurfaceMetal.h"
#include "Platform/EGL/HeadlessGLContext.h"
#include "Platform/Shell/ShellWindow.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/PlatformServices.h"

#include <cmath>
#include <cstring>

namespace
{
    DisplayManager* gDisplayManager = nullptr;
    ShellScreen* gMainScreen = nullptr;
}

// Only the record is set up here; view and surface come later. The size of -1 by -1 means that no
// resolution was requested, and the screen size is the screen's own until a view is attached.
DisplayConnection::DisplayConnection(ShellScreen* screen)
    : _needRecreateSurface(false)
    , _requestedRenderingSize(-1.0, -1.0)
    , _screen(screen)
    , _window(nullptr)
    , _view(nullptr)
    , _screenSize(screen->width, screen->height)
    , _surface(nullptr)
    , _ownedView(nullptr)
{
}

DisplayConnection::~DisplayConnection()
{
    // The buffers are released while the context they were made with still exists, and that
    // context is destroyed only after them.
    if (_surface != nullptr && _surface->api != apiMetal)
    {
        VelmoDisplaySurfaceGLES* gles = static_cast<VelmoDisplaySurfaceGLES*>(_surface);
        GLESReleaseDisplayFramebuffer(gles);
        GLESReleaseTargetFramebuffers(gles);
        GLESReleaseDepthBuffer(gles);
        GLESReleaseEngineSurfaces(gles);
        // If this context is the current one it is unset first, so that no destroyed context stays
        // current.
        if (Shell::GetCurrentEAGLContext() == gles->surfaceContext)
            Shell::SetCurrentEAGLContext(nullptr);
        DestroyHeadlessGLContext(gles->surfaceContext);
        VELMO_DELETE(gles, kMemDefault);
    }
    else if (_surface != nullptr)
        DestroyDisplaySurfaceMTL(surfaceMTL());
    _surface = nullptr;
    // The view goes after the surface, because the surface was made from it. Only a view made by
    // CreateView is deleted here; one passed to CreateWithWindow stays with its owner.
    delete _ownedView;
}

VelmoDisplaySurfaceMTL* DisplayConnection::surfaceMTL() const
{
    // The api field is what makes the downcast valid. A missing surface passes the check and comes
    // back as null, which callers use to test for it.
    ShellAssert(_surface == nullptr || _surface->api == apiMetal, "_surface->api == apiMetal");
    return static_cast<VelmoDisplaySurfaceMTL*>(_surface);
}

VelmoDisplaySurfaceGLES* DisplayConnection::surfaceGLES() const
{
    ShellAssert(_surface == nullptr || _surface->api != apiMetal, "_surface->api != apiMetal");
    return static_cast<VelmoDisplaySurfaceGLES*>(_surface);
}

void DisplayConnection::CreateWithWindow(ShellWindow* window, VelmoView* view)
{
    _window = window;
    _view = view;
    // The size is points times scale, rounded to whole pixels: 333.5 points at scale 3 give
    // 1000.5, kept as 1001.
    _screenSize = std::make_pair(std::round((float)(view->contentScaleFactor() * view->boundsWidth())),
                                 std::round((float)(view->contentScaleFactor() * view->boundsHeight())));
}

void DisplayConnection::CreateView(bool useForRendering, bool showRightAway)
{
    if (_screen == gMainScreen)
        ShellAssertionFailure("DisplayConnection for mainScreen should be created with createWithWindow:andView:");
    // A second call keeps the existing view, so the owned pointer is never overwritten.
    if (_view != nullptr)
        return;
    // A view used for rendering and a plain one are the same here (the view
    // carries the screen's bounds, scale and, under Metal, its layer), and
    // with no window there is nothing to show.
    (void)useForRendering;
    (void)showRightAway;
    // The pointer is kept twice: as the owned view for the destructor and, through
    // CreateWithWindow, as the view used for rendering.
    _ownedView = VelmoView::InitForScreen(_screen, nullptr);
    CreateWithWindow(nullptr, _ownedView);
}

// Creates the surface record once and returns early afterwards, which lets RecreateSurface call it
// each time. Under GLES it makes no buffers; those are built when RecreateSurface finds no display
// framebuffer.
void DisplayConnection::InitRendering()
{
    if (_surface != nullptr)
        return;
    if (Shell::VelmoSelectedRenderingAPI() == apiMetal)
    {
        _surface = CreateDisplaySurfaceMTL(_view != nullptr ? _view->metalLayer() : nullptr);
        // A window shows the presented drawables through the shell's copy.
        MetalSetWindowFrames(_surface != nullptr && _view->PresentsToWindow());
        return;
    }
    VelmoDisplaySurfaceGLES* gles = VELMO_NEW(VelmoDisplaySurfaceGLES, kMemDefault);
    gles->eaglLayer = _view;
    // The connection owns this context: its destructor destroys it.
    gles->surfaceContext = Shell::CreateSharedEAGLContext(Shell::GetEAGLContext());
    gles->api = Shell::VelmoSelectedRenderingAPI();
    _surface = gles;
}

// Compares the wanted settings with the record, stores them, then rebuilds just the groups of
// buffers that the differences touch. For 400 x 300 points at scale 2 the display is 800 x 600; a
// request for 640 x 480 rebuilds targets and depth but keeps the display framebuffer.
void DisplayConnection::RecreateSurface(RenderingSurfaceParams p)
{
    InitRendering();
    if (_surface != nullptr && _surface->api == apiMetal)
    {
        RecreateSurfaceMetal(p);
        return;
    }
    VelmoDisplaySurfaceGLES* r = surfaceGLES();
    const float scale = (float)_view->contentScaleFactor();
    const double newWidth = _view->boundsWidth() * scale, newHeight = _view->boundsHeight() * scale;
    _screenSize = std::make_pair(newWidth, newHeight);

    // The new size is cut to whole pixels before comparing because the record holds whole pixels:
    // 640.5 is stored as 640 and must not count as a change on the next call.
    const bool systemSizeChanged = (uint32_t)newWidth != r->displayWidth || (uint32_t)newHeight != r->displayHeight;
    // Without multisampling support the record always stores 0 samples, so a request for 4 would
    // otherwise look like a change each time.
    const bool msaaChanged = supportsMultisampling && r->sampleCount != p.samples;
    // A requested size of zero or less means the display size. The last two tests therefore
    // compare the old render size with the old display size: going from 640 x 480 back to -1 x -1
    // on an 800 x 600 display counts as a change.
    const bool renderSizeChanged = (p.requestedWidth > 0 && (uint32_t)p.requestedWidth != r->renderWidth) ||
                                   (p.requestedHeight > 0 && (uint32_t)p.requestedHeight != r->renderHeight) ||
                                   (p.requestedWidth <= 0 && r->renderWidth != r->displayWidth) ||
                                   (p.requestedHeight <= 0 && r->renderHeight != r->displayHeight);
    const bool cvCacheChanged = r->wantsVideoCache != p.useVideoCache;
    const bool depthChanged = r->noDepthStencil != p.disableDepthAndStencil;

    // The record is overwritten only after the flags above are computed, since they compare
    // against its old values. The display size is set before the render size, which falls back to
    // it.
    r->noDepthStencil = p.disableDepthAndStencil;
    r->displayWidth = (uint32_t)newWidth;
    r->displayHeight = (uint32_t)newHeight;
    r->renderWidth = p.requestedWidth > 0 ? (uint32_t)p.requestedWidth : r->displayWidth;
    r->renderHeight = p.requestedHeight > 0 ? (uint32_t)p.requestedHeight : r->displayHeight;
    r->sampleCount = supportsMultisampling ? p.samples : 0;
    r->srgbRendering = p.srgb;
    r->wideGamut = p.wideColor;
    r->wantsVideoCache = p.useVideoCache;

    // A record without its display framebuffer (never built, or asked for
    // before the graphics device could build it) gets every group.
    const bool unbuilt = r->gl.displayFramebuffer == 0;
    const bool rebuildDisplay = systemSizeChanged || unbuilt;
    const bool rebuildTargets = systemSizeChanged || renderSizeChanged || msaaChanged || cvCacheChanged || unbuilt;
    if (rebuildDisplay)
        GLESBuildDisplayFramebuffer(r);
    if (rebuildTargets)
        GLESBuildTargetFramebuffers(r);
    // The video cache flag is left out here: it concerns the colour targets, while the depth
    // choice alone rebuilds nothing but this buffer.
    if (systemSizeChanged || renderSizeChanged || msaaChanged || depthChanged || unbuilt)
        GLESBuildDepthBuffer(r);
    if (rebuildDisplay || rebuildTargets)
    {
        // An external screen's connection is a registered one other than
        // the main display's.
        const DisplayManager* manager = DisplayManager::Instance();
        const bool external = manager != nullptr && manager->mainDisplay() != this && manager->display(_screen) == this;
        GLESWrapEngineSurfaces(r, external);
    }
    // Sent on every call, even when no flag was set and nothing was rebuilt.
    DisplaySurfaceRecreated(_screen);
}

// The Metal counterpart of the steps in RecreateSurface, with the same compare-then-store order.
// Instead of one test for an unbuilt record, it looks for the missing piece of each group: the
// system colour texture, the depth texture or the engine depth surface.
void DisplayConnection::RecreateSurfaceMetal(const RenderingSurfaceParams& p)
{
    VelmoDisplaySurfaceMTL* r = surfaceMTL();
    const float scale = (float)_view->contentScaleFactor();
    const double newWidth = _view->boundsWidth() * scale, newHeight = _view->boundsHeight() * scale;
    _screenSize = std::make_pair(newWidth, newHeight);

    const bool systemSizeChanged = (uint32_t)newWidth != r->displayWidth || (uint32_t)newHeight != r->displayHeight;
    const bool msaaChanged = supportsMultisampling && r->sampleCount != p.samples;
    const bool renderSizeChanged = (p.requestedWidth > 0 && (uint32_t)p.requestedWidth != r->renderWidth) ||
                                   (p.requestedHeight > 0 && (uint32_t)p.requestedHeight != r->renderHeight) ||
                                   (p.requestedWidth <= 0 && r->renderWidth != r->displayWidth) ||
                                   (p.requestedHeight <= 0 && r->renderHeight != r->displayHeight);
    const bool cvCacheChanged = r->wantsVideoCache != p.useVideoCache;
    const bool depthChanged = r->noDepthStencil != p.disableDepthAndStencil;

    r->noDepthStencil = p.disableDepthAndStencil;
    r->displayWidth = (uint32_t)newWidth;
    r->displayHeight = (uint32_t)newHeight;
    r->renderWidth = p.requestedWidth > 0 ? (uint32_t)p.requestedWidth : r->displayWidth;
    r->renderHeight = p.requestedHeight > 0 ? (uint32_t)p.requestedHeight : r->displayHeight;
    r->sampleCount = supportsMultisampling ? p.samples : 0;
    r->srgbRendering = p.srgb;
    r->wideGamut = p.wideColor;
    r->wantsVideoCache = p.useVideoCache;
    r->framebufferOnly = p.metalFramebufferOnly;

    // The device may be rendering on its own thread: the record changes
    // while this thread owns it.
    GfxDevice* device = GetGfxDeviceUnchecked();
    // Ownership is taken only if a device exists and this is not its thread already. The answer is
    // kept in a variable so that the release below matches the acquire.
    const bool takeOwnership = device != nullptr && !IsRealGfxDeviceThread();
    if (takeOwnership)
        device->AcquireThreadOwnership();
    const bool rebuildDisplay = systemSizeChanged || r->systemColorTexture == nullptr;
    const bool rebuildTargets = systemSizeChanged || renderSizeChanged || msaaChanged || cvCacheChanged;
    if (rebuildDisplay)
        MetalBuildDrawableProxies(r);
    if (rebuildTargets)
        MetalBuildTargetTextures(r);
    if (systemSizeChanged || renderSizeChanged || msaaChanged || depthChanged || r->depthTexture == nullptr)
        MetalBuildDepthTextures(r);
    // The engine's surfaces are wrapped after the textures have been built, so that they refer to
    // the new ones.
    if (rebuildDisplay || rebuildTargets || r->engineDepthSurface == nullptr)
    {
        MetalWrapEngineSurfaces(r);
        // The frame in progress starts on the new proxy ring.
        MetalBeginDisplayFrame(r);
    }
    if (takeOwnership)
        device->ReleaseThreadOwnership();
    DisplaySurfaceRecreated(_screen);
}

// Shows the last frame again without preparing a new one. Under Metal the window repeats the
// pixels it kept, and without a window nothing happens; under GLES the frame is presented again
// from the record.
void DisplayConnection::ShowKeptFrame()
{
    if (_surface == nullptr)
        return;
    if (_surface->api == apiMetal)
    {
        if (_window != nullptr)
            _window->ShowKeptPixels();
        return;
    }
    if (VelmoDisplaySurfaceGLES* r = surfaceGLES())
        GLESPresentFrame(r);
}

// Shows the finished frame first and only then applies a pending resolution request, so the frame
// is not lost with the buffers it was drawn into.
void DisplayConnection::Present()
{
    if (_surface != nullptr && _surface->api == apiMetal)
    {
        VelmoDisplaySurfaceMTL* m = surfaceMTL();
        MetalPreparePresent(m);
        MetalPresentFrame(m);
        if (_needRecreateSurface)
        {
            // Everything but the size is taken from the current record, so a resolution request
            // leaves the sample count, the colour settings and the depth choice as they are.
            RenderingSurfaceParams params = {m->sampleCount, (int32_t)_requestedRenderingSize.first,
                                             (int32_t)_requestedRenderingSize.second, m->srgbRendering, m->wideGamut,
                                             0, m->noDepthStencil, m->videoTextureCache != nullptr ? 1 : 0};
            RecreateSurface(params);
            _needRecreateSurface = false;
            // The request is replaced by the size really in use: -1 x -1 on an 800 x 600 display
            // is noted as 800 x 600.
            _requestedRenderingSize = std::make_pair((double)m->renderWidth, (double)m->renderHeight);
        }
        return;
    }
    VelmoDisplaySurfaceGLES* r = surfaceGLES();
    // Without a surface nothing is shown, and a pending request stays pending.
    if (r == nullptr)
        return;
    PreparePresentGLES(r);
    // A surface about to be made anew is shown now, from the buffer it has.
    GLESPresentFrame(r, !_needRecreateSurface);
    // The same late rebuild as in the Metal branch, with the settings read from the GLES record.
    if (_needRecreateSurface)
    {
        RenderingSurfaceParams params = {r->sampleCount, (int32_t)_requestedRenderingSize.first,
                                         (int32_t)_requestedRenderingSize.second, r->srgbRendering, r->wideGamut, 0,
                                         r->noDepthStencil, r->videoTextureCache != nullptr ? 1 : 0};
        RecreateSurface(params);
        _needRecreateSurface = false;
        _requestedRenderingSize = std::make_pair((double)r->renderWidth, (double)r->renderHeight);
    }
}

// Only notes the wish; Present carries it out. Of several requests between two presents the last
// one counts, and a width or height of zero or less selects the display's own.
void DisplayConnection::RequestRenderingResolution(double width, double height)
{
    _requestedRenderingSize = std::make_pair(width, height);
    _needRecreateSurface = true;
}

void DisplayManager::Initialize(ShellScreen* mainScreen)
{
    if (gDisplayManager != nullptr)
        ShellAssertionFailure("[DisplayManager Initialize] called after creating handler");
    // The main screen is set before the manager is constructed, because the other functions here
    // tell the main display apart by comparing with this pointer.
    gMainScreen = mainScreen;
    gDisplayManager = new DisplayManager(mainScreen);
}

// Returns null before Initialize and after Destroy, when no main screen is set, so callers have to
// check the result.
DisplayManager* DisplayManager::Instance()
{
    if (gDisplayManager == nullptr && gMainScreen != nullptr)
        gDisplayManager = new DisplayManager(gMainScreen);
    return gDisplayManager;
}

void DisplayManager::Destroy()
{
    delete gDisplayManager;
    gDisplayManager = nullptr;
    // The main screen must be forgotten too; otherwise the next Instance call would create a new
    // manager for it.
    gMainScreen = nullptr;
}

DisplayManager::DisplayManager(ShellScreen* mainScreen)
    : _mainDisplay(nullptr)
{
    // The main display sits in the same list as the others and is deleted with them; the separate
    // pointer is only a shortcut to it.
    registerScreen(mainScreen);
    _mainDisplay = display(mainScreen);
}

DisplayManager::~DisplayManager()
{
    for (auto& entry : _displayConnection)
        delete entry.second;
}

// A linear search that returns the first match, or null for a screen that was never registered.
DisplayConnection* DisplayManager::display(ShellScreen* screen) const
{
    for (const auto& entry : _displayConnection)
        if (entry.first == screen)
            return entry.second;
    return nullptr;
}

// The list owns the new connection. Since lookups stop at the first match, a screen is to be
// registered once.
void DisplayManager::registerScreen(ShellScreen* screen)
{
    _displayConnection.emplace_back(screen, new DisplayConnection(screen));
}

// Sends the main screen first, which keeps it at the index GetMainDisplayIndex returns, then the
// others in the order they were registered. The array holds 8 entries, so with ten screens the
// main one and seven others are sent.
void DisplayManager::updateDisplayListInVelmo()
{
    void* screens[8];
    int count = 0;
    screens[count++] = gMainScreen;
    for (const auto& entry : _displayConnection)
        if (entry.first != gMainScreen && count < 8)
            screens[count++] = entry.first;
    UpdateDisplayList(screens, count);
}

// Each connection needs its surface by now, because the api field is read directly to choose the
// path. Present and ShowKeptFrame, by contrast, accept a connection without one.
void DisplayManager::startFrameRendering()
{
    enumerateDisplaysWithBlock([](DisplayConnection* c) {
        if (c->surface()->api == apiMetal)
            MetalBeginDisplayFrame(c->surfaceMTL());
        else
            GLESBeginDisplayFrame(c->surfaceGLES());
    });
}

void DisplayManager::endFrameRendering()
{
    enumerateDisplaysWithBlock([](DisplayConnection* c) {
        if (c->surface()->api == apiMetal)
            MetalEndDisplayFrame(c->surfaceMTL());
        else
            GLESEndDisplayFrame(c->surfaceGLES());
    });
}

void DisplayManager::showKeptFrames()
{
    enumerateDisplaysWithBlock([](DisplayConnection* c) { c->ShowKeptFrame(); });
}

void DisplayManager::present()
{
    enumerateDisplaysWithBlock([](DisplayConnection* c) { c->Present(); });
}

void DisplayManager::screenDidConnect(ShellScreen* screen)
{
    registerScreen(screen);
    updateDisplayListInVelmo();
}

// Removes one screen's connection and sends the new list, which also happens when the screen was
// not found.
void DisplayManager::screenDidDisconnect(ShellScreen* screen)
{
    for (size_t i = 0; i < _displayConnection.size(); ++i)
    {
        if (_displayConnection[i].first != screen)
            continue;
        DisplayConnection* connection = _displayConnection[i].second;
        // Cameras may still render into this display's surfaces, so they are detached before the
        // connection deletes them.
        if (VelmoDisplaySurfaceBase* surface = connection->surface())
            DetachCamerasFromDisplaySurface(surface->engineColorSurface, surface->engineDepthSurface);
        delete connection;
        _displayConnection.erase(_displayConnection.begin() + i);
        // Erasing shifts the later entries, so the loop ends here instead of going on with the
        // index.
        break;
    }
    updateDisplayListInVelmo();
}

int GetDisplayCountShell()
{
    DisplayManager* manager = DisplayManager::Instance();
    return manager != nullptr ? (int)manager->displayCount() : 0;
}

namespace
{
    // Finds the connection of a screen and makes sure it can be asked for sizes, so a mere query
    // may create the view and the surface. The result is null for a null or unknown screen,
    // without a manager, or if there is still no surface.
    DisplayConnection* PreparedConnection(void* screen)
    {
        DisplayManager* manager = DisplayManager::Instance();
        if (screen == nullptr || manager == nullptr)
            return nullptr;
        DisplayConnection* connection = manager->display(static_cast<ShellScreen*>(screen));
        if (connection == nullptr)
            return nullptr;
        PrepareDisplayForRendering(connection);
        return connection->surface() != nullptr ? connection : nullptr;
    }
}

// When no prepared connection is found, width and height are left untouched, so the caller should
// set them beforehand.
void GetDisplaySystemSizeShell(void* screen, int* width, int* height)
{
    if (DisplayConnection* connection = PreparedConnection(screen))
    {
        *width = (int)connection->surface()->displayWidth;
        *height = (int)connection->surface()->displayHeight;
    }
}

// Differs from the system size once a resolution was requested: an 800 x 600 display may render at
// 640 x 480. The outputs are left untouched on failure here as well.
void GetDisplayRenderingSizeShell(void* screen, int* width, int* height)
{
    if (DisplayConnection* connection = PreparedConnection(screen))
    {
        *width = (int)connection->surface()->renderWidth;
        *height = (int)connection->surface()->renderHeight;
    }
}

int GetMainDisplayIndex()
{
    return 0;
}

HeadlessGLContext* GetMainDisplayEAGLContextShell()
{
    // Under Metal there is no such context, so the answer is null, as it is before the main
    // display has a surface.
    DisplayManager* manager = DisplayManager::Instance();
    if (manager == nullptr || manager->mainDisplay() == nullptr || manager->mainDisplay()->surface() == nullptr ||
        manager->mainDisplay()->surface()->api == apiMetal)
        return nullptr;
    return manager->mainDisplay()->surfaceGLES()->surfaceContext;
}

void FinishWindowCopiesShell()
{
    if (DisplayManager* manager = DisplayManager::Instance())
        manager->enumerateDisplaysWithBlock([](DisplayConnection* c) {
            // Metal surfaces and connections without a surface have no GLES copy to finish and are
            // skipped.
            if (c->surface() != nullptr && c->surface()->api != apiMetal)
                GLESFinishWindowCopy(c->surfaceGLES());
        });
}

void StartDisplaysFrameShell()
{
    if (DisplayManager* manager = DisplayManager::Instance())
        manager->startFrameRendering();
}

// Releases the engine's surfaces of each connection but keeps the connection and its record. As at
// the start of a frame, each connection must have its surface.
void ReleaseDisplaysEngineSurfacesShell()
{
    if (DisplayManager* manager = DisplayManager::Instance())
        manager->enumerateDisplaysWithBlock([](DisplayConnection* c) {
            if (c->surface()->api == apiMetal)
                MetalReleaseEngineSurfaces(c->surfaceMTL());
            else
                GLESReleaseEngineSurfaces(c->surfaceGLES());
        });
}

double DisplayNativeScale(const ShellScreen* screen)
{
    // A null screen is treated like a scale of 0, so both end up as 1, and so does NaN.
    const double scale = screen != nullptr ? screen->nativeScale : 0.0;
    return (std::isnan(scale) || scale == 0.0) ? 1.0 : scale;
}

double DisplayContentScale(const ShellScreen* screen)
{
    const double scale = screen != nullptr ? screen->nativeScale : 0.0;
    if (std::isnan(scale) || scale == 0.0)
        return 1.0;
    // A fixed target density renders below the screen's own.
    const float target = GetTargetDPIContentScale((float)scale);
    // A target of zero or less means that no density is fixed. With a native scale of 3, a target
    // of 2 gives 2 and a target of 0 gives 3.
    return target > 0.0f ? (double)target : (double)(float)scale;
}

// Gives a connection its view and surface if they are missing, and does nothing once they are
// there, so it can be called before each query.
void PrepareDisplayForRendering(DisplayConnection* connection)
{
    // The main screen's view comes from launch; another screen's is made
    // the first time the engine asks about it.
    if (connection->view() == nullptr)
    {
        if (connection->screen() == gMainScreen)
            return;
        connection->CreateView(true);
    }
    const VelmoDisplaySurfaceBase* surface = connection->surface();
    // Without a record there is no api field to read, so the selected rendering API decides.
    const bool metal = surface != nullptr ? surface->api == apiMetal : Shell::VelmoSelectedRenderingAPI() == apiMetal;
    if (metal)
    {
        if (surface == nullptr || connection->surfaceMTL()->metalLayer == nullptr)
        {
            // The sizes of -1 ask for the display's own resolution, and the first 0 for no
            // multisampling; only the depth choice comes from the settings.
            RenderingSurfaceParams params = {0, -1, -1, 0, 0, 0, GetDisableDepthAndStencilBuffers() ? 1 : 0, 0};
            connection->RecreateSurface(params);
            MetalBeginDisplayFrame(DisplayManager::Instance()->mainDisplay()->surfaceMTL());
        }
        return;
    }
    // A record can exist without its framebuffer if an earlier attempt could not build it, so that
    // case is tried again.
    if (surface == nullptr || connection->surfaceGLES()->gl.displayFramebuffer == 0)
    {
        RenderingSurfaceParams params = {0, -1, -1, 0, 0, 0, GetDisableDepthAndStencilBuffers() ? 1 : 0, 0};
        connection->RecreateSurface(params);
        // The main display's context is made current before its frame begins, whichever connection
        // was just built.
        Shell::SetCurrentEAGLContext(GetMainDisplayEAGLContextShell());
        GLESBeginDisplayFrame(DisplayManager::Instance()->mainDisplay()->surfaceGLES());
    }
}
