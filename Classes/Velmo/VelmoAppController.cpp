#include "Classes/Video/FullScreenVideoPlayback.h"
#include "Classes/Video/FullScreenVideoShell.h"
#include "Classes/Velmo/VelmoAppController.h"
#include "Classes/Velmo/DisplaySurfaceMetal.h"

#include "Classes/InfoPlist.h"
#include "Classes/UI/ShellOverlay.h"
#include "Classes/UI/SplashScreen.h"

#include "Classes/DeviceSettings.h"
#include "Classes/RenderPluginDelegate.h"
#include "Classes/RenderingAPI.h"
#include "Platform/Metal/MetalObject.h"
#include "Classes/ShellAssert.h"
#include "Classes/ShellNotifications.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/UI/VelmoView.h"
#include "Classes/UI/VelmoViewController.h"
#include "Classes/Velmo/DisplayManager.h"
#include "Classes/Velmo/Sensors.h"
#include "Modules/GameCenter/GameCenterModule.h"
#include "Platform/Shell/ShellDisplayLink.h"
#include "Platform/Metal/MetalLayer.h"
#include "Platform/Shell/ShellWindow.h"
#include "Runtime/GfxDevice/GfxPassMarkers.h"
#include "Runtime/Input/SensorInput.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/Startup/EngineEntryPoints.h"
#include "Runtime/Utilities/PlatformBridge.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace
{
    VelmoAppController* currentAppController = nullptr;
    FILE* gLogFile = nullptr;

    const int kDefaultWidth = 1024;
    const int kDefaultHeight = 768;

    void PostLifecycle(const char* name)
    {
        ShellNotificationCenter::Default().Post(name, currentAppController);
    }
}

void ShellTrace(const char* line)
{
    puts(line);
    fflush(stdout);
    if (gLogFile != nullptr)
    {
        fprintf(gLogFile, "%s\n", line);
        fflush(gLogFile);
    }
}

void SetShellLogFile(FILE* file)
{
    gLogFile = file;
}

VelmoAppController::VelmoAppController(ShellRunLoop& runLoop, const VelmoAppSettings& settings)
    : _runLoop(runLoop)
    , m_Settings(settings)
    , _velmoView(nullptr)
    , _displayLink(nullptr)
    , _window(nullptr)
    , m_Screen(nullptr)
    , _mainDisplay(nullptr)
    , _renderDelegate(nullptr)
    , m_EngineFrames(0)
    , m_EngineReady(false)
    , m_RenderingReady(false)
    , m_AppInactive(false)
    , m_PresentSuppressed(false)
    , m_PausedBeforeResign(false)
    , m_StartQueued(false)
    , m_SnapshotView(false)
    , _curOrientation(0)
    , m_ProcessTouchesInFrame(false)
    , _viewControllerForOrientation{nullptr, nullptr, nullptr, nullptr, nullptr}
    , _secondaryAutorotatingViewController(nullptr)
    , _rootController(nullptr)
{
    currentAppController = this;
    _runLoop.SetLifecycleCallback([this](ShellLifecycleEvent event) { HandleLifecycleEvent(event); });
}

VelmoAppController::~VelmoAppController()
{
    destroyDisplayLink();
    DisplayManager::Destroy();
    for (VelmoViewControllerBase* controller : _viewControllerForOrientation)
        delete controller;
    delete _secondaryAutorotatingViewController;
    delete _velmoView;
    _runLoop.SetEventSource(nullptr);
    KeyboardDelegate::Destroy();
    delete _window;
    delete m_Screen;
    if (currentAppController == this)
        currentAppController = nullptr;
}

VelmoAppController* VelmoAppController::Current()
{
    return currentAppController;
}

bool VelmoAppController::paused() const
{
    return IsEnginePaused();
}

void VelmoAppController::setPaused(bool paused)
{
    SetEnginePaused(paused ? 1 : 0);
}

int VelmoAppController::renderingAPI() const
{
    const int api = Shell::VelmoSelectedRenderingAPI();
    ShellAssert(api != apiNone, "[VelmoAppController renderingAPI] called before [VelmoAppController selectRenderingApi]");
    return api;
}

bool VelmoAppController::didFinishLaunching()
{
    ShellTrace("-> applicationDidFinishLaunching()");
    if (m_Settings.launchLocalNotification != nullptr)
        StoreLaunchLocalNotification(*m_Settings.launchLocalNotification);
    // Game Center's screens take the player's focus while they are up.
    SetGameCenterFocusHandler(&SetPlayerFocus);
    InitEngineWithoutGraphics(m_Settings.bundlePath);

    // The window comes first: in a window the rendering contexts are made on
    // its display connection, so that they can present into it.
    ShellWindowSettings windowSettings = {"Velmo", m_Settings.width > 0 ? m_Settings.width : kDefaultWidth,
                                          m_Settings.height > 0 ? m_Settings.height : kDefaultHeight, m_Settings.headless};
    _window = ShellWindow::Create(windowSettings, _runLoop);
    if (_window == nullptr && !windowSettings.headless)
    {
        // A display is named but cannot be reached: render off screen.
        WarningString("No window could be opened on the display; running headless");
        windowSettings.headless = true;
        _window = ShellWindow::Create(windowSettings, _runLoop);
    }
    if (_window == nullptr)
        ShellStartupFailure("the window could not be created");

    // The rendering API, in the order the build settings ask for. No API
    // that can start is a start-up failure, not a broken invariant.
    int codes[3] = {0, 0, 0};
    const int count = GetRequestedRenderingAPIs(3, codes);
    if (Shell::SelectRenderingAPI(codes, count) == apiNone)
        ShellStartupFailure("no rendering API of the build settings could be started");
    renderingAPI();

    _runLoop.SetEventSource(_window);
    m_Screen = new ShellScreen{_window->GetWidth(), _window->GetHeight(), 1.0};
    m_Screen->safeAreaInsets.top = m_Settings.safeAreaInsets[0];
    m_Screen->safeAreaInsets.left = m_Settings.safeAreaInsets[1];
    m_Screen->safeAreaInsets.bottom = m_Settings.safeAreaInsets[2];
    m_Screen->safeAreaInsets.right = m_Settings.safeAreaInsets[3];
    _velmoView = VelmoView::InitFromMainScreen(m_Screen, _window);
    // On the fixed clock every frame must be drawn, however long the device
    // takes: the frame waits for a drawable rather than drop after a second.
    if (_velmoView->metalLayer() != nullptr && m_Settings.fixedStep > 0.0)
        _velmoView->metalLayer()->SetAllowsNextDrawableTimeout(false);
    KeyboardDelegate::Initialize();
    _window->SetKeyCallback([](ShellKey key, const char* text) {
        static const KeyboardKey kKeys[] = {kKeyboardKeyText, kKeyboardKeyBackspace, kKeyboardKeyReturn, kKeyboardKeyEscape};
        KeyboardHandleKey(kKeys[key], text);
    });
    _window->SetKeyPressCallback(
        [](const ShellKeyPress& press) { KeyboardHandleKeyPress(press.keyCode, press.character, press.modifiers); });
    _window->SetKeyHoldCallback([](int keyCode, bool held) { SetKeyHeld(keyCode, held); });
    _window->SetFocusCallback([this](bool focused) { windowFocusChanged(focused); });
    _window->SetExposeCallback([this] { windowExposed(); });
    _window->SetAudioRouteCallback([] { FullScreenVideoAudioRouteChanged(); });
    _window->SetWheelCallback([this](const ShellWheel& wheel) { _velmoView->scrollWheel(wheel); });
    _window->SetTouchCallback([this](const ShellInputTouch& touch) {
        switch (touch.phase)
        {
            case kShellTouchBegan: _velmoView->touchesBegan(touch); break;
            case kShellTouchMoved: _velmoView->touchesMoved(touch); break;
            case kShellTouchEnded: _velmoView->touchesEnded(touch); break;
            case kShellTouchCancelled: _velmoView->touchesCancelled(touch); break;
        }
    });

    DisplayManager::Initialize(m_Screen);
    _mainDisplay = DisplayManager::Instance()->mainDisplay();
    _mainDisplay->CreateWithWindow(_window, _velmoView);
    createUI();
    // The overlay's window lies over the rendering view, at its size.
    Shell::CreateOverlay(_velmoView->boundsWidth(), _velmoView->boundsHeight(), _velmoView->contentScaleFactor(),
                         _velmoView->safeAreaInsets());
    // Nothing animates until the game's view is on screen: what the first
    // scene shows while starting is there at once.
    Shell::SetOverlayAnimationsEnabled(false);
    PostLifecycle(kShellApplicationDidFinishLaunchingNotification);
    return true;
}

void VelmoAppController::createUI()
{
    ShellAssert(_velmoView != nullptr, "_velmoView should be inited at this point");
    ShellAssert(_window != nullptr, "_window should be inited at this point");
    _rootController = createRootViewController();
    willStartWithViewController(_rootController);
    ShellAssert(_rootController != nullptr, "_rootController should be inited at this point");
    // The view reports its size in the chosen orientation.
    _rootController->viewWillLayoutSubviews();
    _velmoView->layoutSubviews(_velmoView->boundsWidth(), _velmoView->boundsHeight());
    _rootController->viewDidLayoutSubviews();
    const ShellEdgeInsets insets = _velmoView->safeAreaInsets();
    ShowSplashScreen(_velmoView->boundsWidth(), _velmoView->boundsHeight(), _velmoView->contentScaleFactor(),
                     _rootController->interfaceOrientation, &insets);
    ShowActivityIndicator(Shell::GetLoadingActivityIndicatorStyle());
}

VelmoViewControllerBase* VelmoAppController::createRootViewController()
{
    // The window does not turn: under autorotation, and while the engine
    // knows no orientation yet, the window's shape gives the interface
    // orientation.
    const int shaped = _window->GetWidth() > _window->GetHeight() ? 4 : 1;
    VelmoViewControllerBase* controller = nullptr;
    if (IsAutorotationRequested())
    {
        if (_viewControllerForOrientation[0] == nullptr)
        {
            _viewControllerForOrientation[0] = new VelmoDefaultViewController();
            _viewControllerForOrientation[0]->interfaceOrientation = shaped;
        }
        controller = _viewControllerForOrientation[0];
    }
    else
    {
        const int orientation = GetScreenOrientation();
        controller = createRootViewControllerForOrientation(orientation >= 1 && orientation <= 4 ? orientation : shaped);
    }
    if (_curOrientation == 0)
        updateAppOrientation(controller->interfaceOrientation >= 1 && controller->interfaceOrientation <= 4 ? controller->interfaceOrientation : 1);
    return controller;
}

VelmoViewControllerBase* VelmoAppController::createRootViewControllerForOrientation(int orientation)
{
    // Code 0 is refused as the root's request; other codes as the fixed
    // controller's, each with its own text.
    ShellAssert(orientation != 0, "Bad UIInterfaceOrientation provided");
    ShellAssert(orientation >= 1 && orientation <= 4, "bad UIInterfaceOrientation provided");
    if (_viewControllerForOrientation[orientation] == nullptr)
        _viewControllerForOrientation[orientation] = new VelmoFixedOrientationViewController(orientation);
    return _viewControllerForOrientation[orientation];
}

void VelmoAppController::willStartWithViewController(VelmoViewControllerBase* controller)
{
    _velmoView->setContentScaleFactor(DisplayContentScale(m_Screen));
    controller->view = _velmoView;
}

void VelmoAppController::transitionToViewController(VelmoViewControllerBase* controller)
{
    if (controller == _rootController)
        return;
    VelmoViewControllerBase* previous = _rootController;
    previous->viewWillDisappear();
    previous->view = nullptr;
    previous->viewDidDisappear();
    _rootController = controller;
    controller->view = _velmoView;
    controller->viewWillAppear();
    controller->viewDidAppear();
    controller->viewWillLayoutSubviews();
    _velmoView->layoutSubviews(_velmoView->boundsWidth(), _velmoView->boundsHeight());
    controller->viewDidLayoutSubviews();
}

void VelmoAppController::updateAppOrientation(int orientation)
{
    _curOrientation = orientation;
    _velmoView->willRotateToOrientation(orientation, 0);
    _velmoView->didRotate();
}

void VelmoAppController::interfaceWillChangeOrientationTo(int orientation)
{
    const int previous = _curOrientation;
    _curOrientation = orientation;
    Shell::WillRotateOverlay();
    _velmoView->willRotateToOrientation(orientation, previous);
}

void VelmoAppController::interfaceDidChangeOrientationFrom(int)
{
    _velmoView->didRotate();
    Shell::DidRotateOverlay();
}

void VelmoAppController::orientInterface(int orientation)
{
    if (orientation == _curOrientation && _rootController != _viewControllerForOrientation[0])
        return;
    if (m_EngineReady)
        FlushGfxDeviceForOrientationChange();
    // A keyboard that hides while the interface turns keeps its state.
    KeyboardDelegate::StartReorientation();
    const int previous = _curOrientation;
    interfaceWillChangeOrientationTo(orientation);
    transitionToViewController(createRootViewControllerForOrientation(orientation));
    interfaceDidChangeOrientationFrom(previous);
    KeyboardDelegate::FinishReorientation();
}

void VelmoAppController::checkOrientationRequest()
{
    if (!IsOrientationChangeRequested())
        return;
    if (IsAutorotationRequested())
    {
        // The window does not turn: there is no device rotation to re-ask
        // for, only the enabled orientations.
        if (_rootController != nullptr && _rootController == _viewControllerForOrientation[0])
            forceAutorotatingControllerToRefreshEnabledOrientationsIfNeeded();
        else
            transitionToViewController(createRootViewController());
    }
    else
    {
        const int orientation = GetScreenOrientation();
        orientInterface(orientation >= 1 && orientation <= 4 ? orientation : 1);
    }
    ClearOrientationChangeRequest();
}

bool VelmoAppController::isCurrentInterfaceOrientationEnabled() const
{
    return _curOrientation >= 1 && _curOrientation <= 4 && (EnabledOrientationsMask() & (1 << _curOrientation)) != 0;
}

VelmoViewControllerBase* VelmoAppController::createSecondaryAutorotatingViewController()
{
    if (_secondaryAutorotatingViewController == nullptr)
    {
        _secondaryAutorotatingViewController = new VelmoDefaultViewController();
        _secondaryAutorotatingViewController->interfaceOrientation = _curOrientation;
    }
    std::swap(_secondaryAutorotatingViewController, _viewControllerForOrientation[0]);
    return _viewControllerForOrientation[0];
}

void VelmoAppController::forceAutorotatingControllerToRefreshEnabledOrientationsIfNeeded()
{
    if (!IsAutorotationRequested() || _rootController == nullptr || isCurrentInterfaceOrientationEnabled())
        return;
    transitionToViewController(createSecondaryAutorotatingViewController());
}

void VelmoAppController::HandleLifecycleEvent(ShellLifecycleEvent event)
{
    switch (event)
    {
        case kShellDidBecomeActive: applicationDidBecomeActive(); break;
        case kShellWillResignActive: applicationWillResignActive(); break;
        case kShellDidEnterBackground: applicationDidEnterBackground(); break;
        case kShellWillEnterForeground: applicationWillEnterForeground(); break;
        case kShellDidReceiveMemoryWarning: applicationDidReceiveMemoryWarning(); break;
        case kShellWillTerminate: applicationWillTerminate(); break;
    }
}

bool VelmoAppController::applicationOpenURL(const char* url, const char* sourceApplication, const char* annotation)
{
    ShellOpenURLInfo info;
    if (url != nullptr)
        info["url"] = url;
    if (sourceApplication != nullptr)
        info["sourceApplication"] = sourceApplication;
    if (annotation != nullptr)
        info["annotation"] = annotation;
    ShellNotificationCenter::Default().Post(kVelmoOnOpenURL, currentAppController, &info);
    return true;
}

void VelmoAppController::applicationDidReceiveLocalNotification(const LocalNotificationData& notification)
{
    ShellNotificationCenter::Default().Post(kVelmoDidReceiveLocalNotification, currentAppController, &notification);
    StoreLaunchLocalNotification(notification);
}

void VelmoAppController::applicationDidBecomeActive()
{
    ShellTrace("-> applicationDidBecomeActive()");
    removeSnapshotView();
    if (m_EngineReady)
    {
        if (IsEnginePaused() && !m_PausedBeforeResign)
        {
            EngineWillResume();
            SetEnginePaused(0);
        }
        else if (IsEnginePaused() && IsFullScreenVideoPlaying())
            TryResumeFullScreenVideo();
        SetPlayerFocus(true);
    }
    else if (!m_StartQueued)
    {
        // The engine starts on the next pass of the run loop, once.
        m_StartQueued = true;
        _runLoop.PerformOnNextPass([this] { startVelmo(); });
    }
    m_AppInactive = false;
    PostLifecycle(kShellApplicationDidBecomeActiveNotification);
}

void VelmoAppController::applicationWillResignActive()
{
    ShellTrace("-> applicationWillResignActive()");
    if (m_EngineReady)
    {
        SetPlayerFocus(false);
        m_PausedBeforeResign = IsEnginePaused();
        const int behavior = GetIOSAppInBackgroundBehavior();
        if (!m_PausedBeforeResign && (behavior == 0 || behavior == 1))
        {
            EngineWillPause();
            repaint();
            SetEnginePaused(1);
            // The picture the resignation presented stays the window's while
            // inactive, unless an activation comes first.
            _runLoop.PerformOnNextPass([this] {
                if (m_AppInactive)
                    createSnapshotView();
            });
        }
    }
    m_AppInactive = true;
    PostLifecycle(kShellApplicationWillResignActiveNotification);
}

void VelmoAppController::applicationDidEnterBackground()
{
    ShellTrace("-> applicationDidEnterBackground()");
    PostLifecycle(kShellApplicationDidEnterBackgroundNotification);
}

void VelmoAppController::applicationWillEnterForeground()
{
    ShellTrace("-> applicationWillEnterForeground()");
    if (m_EngineReady)
        _velmoView->recreateRenderingSurfaceIfNeeded();
    // A window shown again shows a picture at once, before any live frame.
    if (m_SnapshotView)
        showSnapshotView();
    PostLifecycle(kShellApplicationWillEnterForegroundNotification);
}

void VelmoAppController::applicationDidReceiveMemoryWarning()
{
    ShellTrace("WARNING -> applicationDidReceiveMemoryWarning()");
    HandleMemoryWarning();
}

void VelmoAppController::applicationWillTerminate()
{
    ShellTrace("-> applicationWillTerminate()");
    PostLifecycle(kShellApplicationWillTerminateNotification);
    destroyDisplayLink();
    // The engine's own clean-up (scripts quitting among it) still reads the
    // sensors as they were; they stop after it.
    CleanupEngine();
    Shell::ShutdownMotionSensors();
}

void VelmoAppController::windowFocusChanged(bool focused)
{
    // While inactive the engine has no focus; activation gives it back.
    if (m_EngineReady && !m_AppInactive && focused != GetPlayerFocus())
        SetPlayerFocus(focused);
}

void VelmoAppController::windowExposed()
{
    // Live frames redraw the window at the next tick; a paused engine
    // draws none.
    if (m_SnapshotView || (m_EngineReady && IsEnginePaused()))
        showSnapshotView();
}

void VelmoAppController::createSnapshotView()
{
    m_SnapshotView = m_RenderingReady && _window != nullptr && _window->GetMode() == kShellModeWindowed;
}

void VelmoAppController::removeSnapshotView()
{
    _runLoop.PerformOnNextPass([this] { m_SnapshotView = false; });
}

void VelmoAppController::showSnapshotView()
{
    if (!m_RenderingReady || _window == nullptr || _window->GetMode() != kShellModeWindowed)
        return;
    DisplayManager::Instance()->showKeptFrames();
}

void VelmoAppController::startVelmo()
{
    ShellAssert(!m_EngineReady, "[VelmoAppController startVelmo:] called after Velmo has been initialized");
    // The device is created in the launch context; it calls back
    // callbackGfxInited from inside.
    Shell::SetCurrentEAGLContext(Shell::GetEAGLContext());
    InitEngineGraphics();
    // The first moment the display can show anything: the splash stays on
    // screen while the first scene loads.
    DrawSplashScreenInDisplay();
    DisplayManager::Instance()->updateDisplayListInVelmo();
    LoadFirstScene();
    showGameUI();
    createDisplayLink();
    SetPlayerFocus(true);
}

void VelmoAppController::showGameUI()
{
    HideActivityIndicator();
    HideSplashScreen();
    checkOrientationRequest();
    _velmoView->recreateRenderingSurface();
    // The root controller's view goes on screen.
    _rootController->viewWillAppear();
    _rootController->viewDidAppear();
    m_EngineReady = true;
    m_PresentSuppressed = true;
    if (!IsEnginePaused())
        RunEngineFrame();
    m_PresentSuppressed = false;
    repaint();
    Shell::SetOverlayAnimationsEnabled(true);
}

void VelmoAppController::createDisplayLink()
{
    // Paced by the clock in a window too: a frame drawn sooner than the
    // display's refresh waits for its deadline instead of drawing again.
    _displayLink = new ShellDisplayLink();
    _displayLink->SetFixedStep(m_Settings.fixedStep);
    _displayLink->SetTickCallback([this](const ShellFrameTick& tick) {
        FullScreenVideoDisplayTick(tick.deltaTime);
        repaintDisplayLink();
    });
    callbackFramerateChange(-1);
    // Added to the run loop now, it first fires on the next pass.
    ShellDisplayLink* link = _displayLink;
    _runLoop.PerformOnNextPass([this, link] {
        if (_displayLink == link)
            _runLoop.SetFrameSource(link);
    });
}

void VelmoAppController::destroyDisplayLink()
{
    if (_displayLink == nullptr)
        return;
    _runLoop.SetFrameSource(nullptr);
    delete _displayLink;
    _displayLink = nullptr;
}

void VelmoAppController::repaintDisplayLink()
{
    _displayLink->SetPaused(true);
    if (m_Tick)
        m_Tick();
    // The overlay's animations, timers and movies run on the link's time.
    Shell::AdvanceOverlay(_displayLink->GetTime());
    if (!m_AppInactive)
    {
        repaint();
        processTouchEvents();
    }
    if (_displayLink != nullptr)
        _displayLink->SetPaused(false);
}

void VelmoAppController::repaint()
{
    checkOrientationRequest();
    // A resized window lays the view out again (its surfaces follow).
    const double scale = _velmoView->contentScaleFactor();
    const double points = _velmoView->windowPointScale();
    const double width = _window->GetWidth() / points, height = _window->GetHeight() / points;
    if (width != _velmoView->boundsWidth() || height != _velmoView->boundsHeight())
    {
        _rootController->viewWillLayoutSubviews();
        _velmoView->layoutSubviews(width, height);
        _rootController->viewDidLayoutSubviews();
        Shell::ResizeOverlay(width, height, scale);
    }
    _velmoView->recreateRenderingSurfaceIfNeeded();
    SyncPlatformUIState();
    if (!IsEnginePaused())
        RunEngineFrame();
    else
    {
        PausedEngineFrame();
        if (Shell::BeginOverlayOnlyFrame())
        {
            // The engine is paused under the overlay (a movie): the overlay's
            // frames are still presented, and count as frames of the run.
            RunOverlayFrameBody();
            Shell::EndOverlayOnlyFrame();
        }
        // No engine frame reads touches now; a press's moves wait no longer.
        _window->GetTouchTranslator().EndFrame();
    }
}

void VelmoAppController::RunOverlayFrameBody()
{
    const uint64_t index = m_EngineFrames++;
    if (m_WillRunFrame)
        m_WillRunFrame(index);
    if (_mainDisplay != nullptr && _mainDisplay->surface() != nullptr && m_RenderingReady && !m_AppInactive)
    {
        ScopedEAGLContextSwitch scope(_mainDisplay->surface());
        const bool suppressed = m_PresentSuppressed;
        m_PresentSuppressed = false;
        DisplayManager::Instance()->present();
        m_PresentSuppressed = suppressed;
    }
    if (m_DidRunFrame)
        m_DidRunFrame(index);
}

void VelmoAppController::callbackGfxInited()
{
    if (Shell::VelmoSelectedRenderingAPI() == apiMetal)
        MetalMarkMSAASupported();
    else
        InitRenderingGLES();
    m_RenderingReady = true;
    if (_renderDelegate != nullptr)
        _renderDelegate->MainDisplayInited(_mainDisplay->surface());
    _velmoView->recreateRenderingSurface();
    if (_mainDisplay->surface() != nullptr)
        _mainDisplay->surface()->prePresentHookAllowed = 1;
}

void VelmoAppController::callbackPresent(const FrameStatistics&)
{
    if (m_PresentSuppressed || m_AppInactive)
        return;
    DisplayManager::Instance()->present();
}

void VelmoAppController::callbackFramerateChange(int rate)
{
    if (_displayLink == nullptr)
        return;
    const double maximum = _window->GetDisplayRefreshRate();
    if (rate <= 0)
        rate = GetDisplayLinkFrameRate();
    m_ProcessTouchesInFrame = rate >= maximum && Shell::QueryProcessorCount() > 1;
    // With a fixed step the frames run as fast as they can: time comes from
    // the step, not from the display.
    if (m_Settings.fixedStep > 0.0)
        _displayLink->SetPreferredFramesPerSecond(0);
    else
        _displayLink->SetPreferredFramesPerSecond(rate < maximum ? rate : maximum);
}

void VelmoAppController::processTouchEvents()
{
    // Input already pending is taken inside the tick; nothing waits.
    if (m_ProcessTouchesInFrame)
        _window->PumpEvents();
}

void VelmoAppController::RunFrameBody()
{
    const uint64_t index = m_EngineFrames++;
    if (m_WillRunFrame)
        m_WillRunFrame(index);
    {
        // What the frame autoreleases goes with it.
        Metal::AutoreleasePool pool;
        ScopedEAGLContextSwitch scope(_mainDisplay->surface());
        // The frame's passes inside one group named by the frame's number,
        // as its screenshot is.
        char number[24] = "";
        if (GfxPassMarkersEnabled())
            snprintf(number, sizeof(number), "%llu", (unsigned long long)(index + 1));
        GfxPassMarker frameMarker("Frame", number);
        BeforePlayerLoopFrame();
        // This frame's presses are published: their moves count from the next.
        if (_window != nullptr)
            _window->GetTouchTranslator().EndFrame();
        PlayerLoopFrame();
    }
    if (m_DidRunFrame)
        m_DidRunFrame(index);
    if (_window != nullptr)
        MetalShowPresentedFrame(*_window);
}

void RunEngineFrame()
{
    if (currentAppController != nullptr)
        currentAppController->RunFrameBody();
}

void InitMainDisplayRendering()
{
    if (currentAppController != nullptr && currentAppController->mainDisplay() != nullptr)
        currentAppController->mainDisplay()->InitRendering();
}

void RefreshEnabledOrientations()
{
    if (currentAppController != nullptr)
        currentAppController->forceAutorotatingControllerToRefreshEnabledOrientationsIfNeeded();
}

void ShellQuitApplicationImpl()
{
    if (currentAppController != nullptr)
    {
        currentAppController->setAppInactive(true);
        if (currentAppController->quitHandler())
        {
            currentAppController->quitHandler()();
            return;
        }
    }
    fflush(nullptr);
    exit(0);
}
