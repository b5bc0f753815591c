#include "Classes/UI/VelmoView.h"
#include "Classes/UI/ShellOverlay.h"

#include "Classes/UI/VelmoViewController.h"

#include "Classes/RenderPluginDelegate.h"
#include "Classes/Velmo/DisplayManager.h"
#include "Classes/Velmo/DisplaySurfaceMetal.h"
#include "Classes/Velmo/VelmoAppController.h"
#include "Classes/Video/FullScreenVideoPlayback.h"
#include "Classes/RenderingAPI.h"
#include "Platform/Metal/MetalLayer.h"
#include "Platform/Shell/ShellTouch.h"
#include "Platform/Shell/ShellWindow.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/Startup/EngineEntryPoints.h"

#include <cmath>
#include <cstring>

namespace
{
    // The sample count asked for when no quality level sets one: none.
    const int kDefaultSampleCount = 1;

    int Clamp(int orientation)
    {
        return orientation > 4 || orientation < 1 ? 1 : orientation;
    }

    // The rotation of each orientation's transform, in degrees: portrait
    // none, upside down a half turn, landscape right a quarter turn,
    // landscape left a quarter turn back.
    int TransformDegrees(int orientation)
    {
        switch (Clamp(orientation))
        {
            case 2: return 180;
            case 3: return 90;
            case 4: return -90;
            default: return 0;
        }
    }
}

void SafeAreaPixels(double width, double height, double scale, const ShellEdgeInsets& insets, float out[4])
{
    const float s = (float)scale;
    out[0] = (float)(insets.left * s);
    out[1] = (float)(insets.bottom * s);
    out[2] = (float)((width - insets.left - insets.right) * s);
    out[3] = (float)((height - insets.top - insets.bottom) * s);
}

int OrientationAfterRotation(int current, int from, int to)
{
    int degrees = TransformDegrees(to) - TransformDegrees(from);
    if (degrees > 180)
        degrees -= 360;
    if (degrees < -180)
        degrees += 360;
    return OrientationAfterTransform(current, degrees);
}

VelmoView* VelmoView::InitFromMainScreen(ShellScreen* screen, ShellWindow* window)
{
    // The screen's bounds in points; the view renders them at its content
    // scale, which a fixed target density may set below the native scale.
    const double native = DisplayNativeScale(screen);
    VelmoView* view = new VelmoView(screen->width / native, screen->height / native, DisplayContentScale(screen), window);
    view->m_WindowPointScale = native;
    view->setSafeAreaInsets(screen->safeAreaInsets);
    return view;
}

VelmoView* VelmoView::InitForScreen(ShellScreen* screen, ShellWindow* window)
{
    const double native = DisplayNativeScale(screen);
    VelmoView* view = new VelmoView(screen->width / native, screen->height / native, DisplayContentScale(screen), window, false);
    view->m_WindowPointScale = native;
    return view;
}

VelmoView::VelmoView(double width, double height, double scale, ShellWindow* window, bool reportsToEngine)
    : _curOrientation(0)
    , _shouldRecreateView(false)
    , _surfaceWidth(0)
    , _surfaceHeight(0)
    , m_BoundsWidth(width)
    , m_BoundsHeight(height)
    , m_ContentScale(scale)
    , m_Window(window)
    , m_ReportsToEngine(reportsToEngine)
{
    memset(m_Fingers, 0, sizeof(m_Fingers));
    // The layer class follows the rendering API chosen at launch.
    if (Shell::VelmoSelectedRenderingAPI() == apiMetal)
    {
        m_MetalLayer = new Metal::Layer();
        m_MetalLayer->SetFramebufferOnly(false);
    }
    onUpdateSurfaceSize(width, height);
}

VelmoView::~VelmoView()
{
    Metal::ReleaseRef(m_MetalLayer);
}

void VelmoView::onUpdateSurfaceSize(double width, double height)
{
    _surfaceWidth = width;
    _surfaceHeight = height;
    if (m_ReportsToEngine)
    {
        _curOrientation = SetScreenSizeAndOrientation((unsigned)(width * m_ContentScale), (unsigned)(height * m_ContentScale), _curOrientation);
        ReportSafeArea();
    }
    if (m_MetalLayer != nullptr)
        m_MetalLayer->SetDrawableSize((uint32_t)(width * m_ContentScale), (uint32_t)(height * m_ContentScale));
}

void VelmoView::layoutSubviews(double width, double height)
{
    m_BoundsWidth = width;
    m_BoundsHeight = height;
    if (width != _surfaceWidth || height != _surfaceHeight)
        _shouldRecreateView = true;
    onUpdateSurfaceSize(width, height);
}

ShellEdgeInsets VelmoView::safeAreaInsets() const
{
    ShellEdgeInsets insets;
    insets.top = m_SafeAreaInsets[0];
    insets.left = m_SafeAreaInsets[1];
    insets.bottom = m_SafeAreaInsets[2];
    insets.right = m_SafeAreaInsets[3];
    return insets;
}

void VelmoView::setSafeAreaInsets(const ShellEdgeInsets& insets)
{
    m_SafeAreaInsets[0] = insets.top;
    m_SafeAreaInsets[1] = insets.left;
    m_SafeAreaInsets[2] = insets.bottom;
    m_SafeAreaInsets[3] = insets.right;
    safeAreaInsetsDidChange();
}

void VelmoView::ReportSafeArea()
{
    if (!m_ReportsToEngine)
        return;
    float area[4];
    SafeAreaPixels(m_BoundsWidth, m_BoundsHeight, m_ContentScale, safeAreaInsets(), area);
    SetSafeArea(area[0], area[1], area[2], area[3]);
}

void VelmoView::recreateRenderingSurfaceIfNeeded()
{
    int width = 0, height = 0;
    GetRequestedRenderingSize(&width, &height);
    const int samples = GetRequestedMSAASampleCount(kDefaultSampleCount);
    const bool linear = IsLinearColorSpaceActive();
    const bool wideGamut = IsDisplayP3ColorGamutActive();
    const bool noDepth = GetDisableDepthAndStencilBuffers();

    DisplayManager* manager = DisplayManager::Instance();
    VelmoDisplaySurfaceBase* surface = manager != nullptr && manager->mainDisplay() ? manager->mainDisplay()->surface() : nullptr;
    bool keep = surface != nullptr && !_shouldRecreateView && surface->renderWidth == (uint32_t)width &&
                surface->renderHeight == (uint32_t)height && surface->noDepthStencil == (int)noDepth &&
                surface->srgbRendering == (int)linear && surface->wideGamut == (int)wideGamut;
    if (keep && supportsMultisampling)
        keep = surface->sampleCount == samples;
    if (!keep)
        recreateRenderingSurface();
}

void VelmoView::recreateRenderingSurface()
{
    VelmoAppController* app = VelmoAppController::Current();
    if (app != nullptr && app->renderingReady())
    {
        int width = 0, height = 0;
        GetRequestedRenderingSize(&width, &height);
        RenderingSurfaceParams params;
        params.samples = GetRequestedMSAASampleCount(kDefaultSampleCount);
        params.requestedWidth = width;
        params.requestedHeight = height;
        params.srgb = IsLinearColorSpaceActive() ? 1 : 0;
        params.wideColor = IsDisplayP3ColorGamutActive() ? 1 : 0;
        params.metalFramebufferOnly = GetMetalFramebufferOnly() ? 1 : 0;
        params.disableDepthAndStencil = GetDisableDepthAndStencilBuffers() ? 1 : 0;
        params.useVideoCache = 0;

        RenderPluginDelegate* delegate = app->renderDelegate();
        if (delegate != nullptr && delegate->RespondsTo(kOnBeforeMainDisplaySurfaceRecreate))
            delegate->OnBeforeMainDisplaySurfaceRecreate(&params);
        DisplayConnection* main = DisplayManager::Instance()->mainDisplay();
        main->RecreateSurface(params);
        {
            // Inside the main display's context, whose framebuffers they are.
            ScopedEAGLContextSwitch scope(main->surface());
        {
            RenderSurfaceBase* color = nullptr;
            RenderSurfaceBase* depth = nullptr;
            EngineFacingSurfaces(main->surface(), &color, &depth);
            RecreateRenderingSurfaceEngine(color, depth);
        }
        }
        if (delegate != nullptr && delegate->RespondsTo(kOnAfterMainDisplaySurfaceRecreate))
            delegate->OnAfterMainDisplaySurfaceRecreate();
        if (app->engineReady())
        {
            // This frame fills the new surfaces; it is not shown. On the
            // virtual clock the tick's own frame, which follows at once, fills
            // them: a second frame in the tick would run the game one more
            // step than the display link's time, which input scripts follow.
            app->setPresentSuppressed(true);
            if (!IsEnginePaused() && !IsVirtualClockEnabled())
                RunEngineFrame();
            app->setPresentSuppressed(false);
        }
    }
    _shouldRecreateView = false;
}

void VelmoView::willRotateToOrientation(int target, int previous)
{
    if (previous == 0)
        _curOrientation = Clamp(target);
    else
        _curOrientation = OrientationAfterRotation(_curOrientation, Clamp(previous), Clamp(target));
}

void VelmoView::didRotate()
{
    if (!_shouldRecreateView)
        return;
    recreateRenderingSurface();
    VelmoAppController* app = VelmoAppController::Current();
    if (app != nullptr && app->engineReady() && !IsEnginePaused())
        RunEngineFrame();
}

void VelmoView::ForwardTouch(const ShellInputTouch& input, int phase)
{
    if (input.finger < 0 || input.finger >= 16)
        return;
    // A full-screen movie's view covers the game: its touches stay there,
    // the rest of a touch that ended the movie at touch-down included.
    Finger& finger = m_Fingers[input.finger];
    if (phase == kTouchBegan)
        finger.heldByMovie = FullScreenVideoTouchBegan();
    if (finger.heldByMovie || IsFullScreenVideoPlaying())
    {
        if (phase == kTouchEnded || phase == kTouchCancelled)
            finger.heldByMovie = finger.down = false;
        return;
    }
    // The overlay's views lie over the rendering view: a view that takes the
    // touch keeps it from the game.
    if (Shell::OverlayTakesTouch(phase, input.finger, input.x / m_WindowPointScale, input.y / m_WindowPointScale, input.time))
        return;
    const float scale = (float)m_WindowPointScale;
    const Vector2f location(input.x / scale, input.y / scale);
    const Vector2f previous = phase == kTouchBegan ? location : Vector2f(finger.x, finger.y);
    const Vector2f size((float)m_BoundsWidth, (float)m_BoundsHeight);
    ShellTouch touch;
    touch.identity = &finger.identity;
    touch.view = this;
    touch.phase = phase;
    touch.timestamp = input.time;
    touch.tapCount = 1;
    touch.location = touch.renderingLocation = touch.preciseLocation = location;
    touch.previousLocation = touch.renderingPreviousLocation = touch.precisePreviousLocation = previous;
    touch.viewSize = touch.renderingViewSize = size;
    finger.x = location.x;
    finger.y = location.y;
    finger.down = true;
    // The event's set of all touches: every finger on the screen, this one
    // included even as it lifts.
    const void* all[16];
    int allCount = 0;
    for (Finger& f : m_Fingers)
        if (f.down)
            all[allCount++] = &f.identity;
    if (phase == kTouchEnded || phase == kTouchCancelled)
        finger.down = false;
    switch (phase)
    {
        case kTouchBegan: ProcessTouchesBegan(&touch, 1, all, allCount); break;
        case kTouchMoved: ProcessTouchesMoved(&touch, 1, all, allCount); break;
        case kTouchEnded: ProcessTouchesEnded(&touch, 1, all, allCount); break;
        default: ProcessTouchesCancelled(&touch, 1, all, allCount); break;
    }
}

void VelmoView::touchesBegan(const ShellInputTouch& touch) { ForwardTouch(touch, kTouchBegan); }
void VelmoView::touchesMoved(const ShellInputTouch& touch) { ForwardTouch(touch, kTouchMoved); }
void VelmoView::touchesEnded(const ShellInputTouch& touch) { ForwardTouch(touch, kTouchEnded); }
void VelmoView::touchesCancelled(const ShellInputTouch& touch) { ForwardTouch(touch, kTouchCancelled); }

void VelmoView::scrollWheel(const ShellWheel& wheel)
{
    // A full-screen movie covers the overlay too.
    if (IsFullScreenVideoPlaying())
        return;
    Shell::OverlayTakesWheel(wheel.x / m_WindowPointScale, wheel.y / m_WindowPointScale, wheel.stepsX, wheel.stepsY);
}

bool VelmoView::PresentsToWindow() const
{
    return m_Window != nullptr && m_Window->GetMode() == kShellModeWindowed;
}

bool VelmoView::BeginWindowPresent(HeadlessGLContext* context)
{
    return PresentsToWindow() && m_Window->BeginPresent(context);
}

bool VelmoView::EndWindowPresent(HeadlessGLContext* context)
{
    return PresentsToWindow() && m_Window->EndPresent(context);
}

bool VelmoView::BeginWindowPixelPresent(int width, int height, uint8_t*& pixels, int& stride)
{
    return PresentsToWindow() && m_Window->BeginPixelPresent(width, height, pixels, stride);
}

bool VelmoView::EndWindowPixelPresent()
{
    return PresentsToWindow() && m_Window->EndPixelPresent();
}

int VelmoView::WindowPixelWidth() const { return m_Window != nullptr ? m_Window->GetWidth() : 0; }
int VelmoView::WindowPixelHeight() const { return m_Window != nullptr ? m_Window->GetHeight() : 0; }

VelmoView* GetShellView()
{
    VelmoAppController* app = VelmoAppController::Current();
    return app != nullptr ? app->velmoView() : nullptr;
}

int GetContentOrientation()
{
    VelmoView* view = GetShellView();
    return view != nullptr ? view->contentOrientation() : 0;
}
