#pragma once
// The application controller: turns the run loop's launch and lifecycle
// events into the engine's entry points, in the start-up order the engine
// relies on: launch starts the engine without graphics and builds the
// window, view and main display; the first activation queues, for the next
// pass, graphics, the display list, the first scene and two frames (one not
// presented, one presented); only then does the display link start ticking.
// Resigning active takes the focus away and pauses, unless the engine was
// paused already or the background setting keeps it running, and keeps the
// last picture as the snapshot the window shows while inactive;
// terminating cleans the engine up. On a desktop the window's keyboard
// focus only moves the engine's focus (ShellWindow.h says which window
// events become which lifecycle events). Main thread only.
#include <atomic>
#include "Platform/Shell/ShellRunLoop.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

class ShellWindow;
class ShellDisplayLink;
class VelmoView;
class VelmoViewControllerBase;
class RenderPluginDelegate;
class DisplayConnection;
struct ShellScreen;
struct FrameStatistics;
struct LocalNotificationData;

// The user info of "kVelmoOnOpenURL": "url", "sourceApplication" and
// "annotation", each present only when it was given.
typedef std::map<std::string, std::string> ShellOpenURLInfo;

struct VelmoAppSettings
{
    const char* bundlePath = nullptr;
    bool headless = false;
    int width = 0;             // window or virtual screen size (0: default)
    int height = 0;
    double fixedStep = 0.0;    // virtual frame time (0: real time)
    double safeAreaInsets[4] = {0.0, 0.0, 0.0, 0.0}; // the screen's, in points: top, left, bottom, right
    // The local notification the app was launched from, if any.
    const LocalNotificationData* launchLocalNotification = nullptr;
};

class VelmoAppController
{
public:
    VelmoAppController(ShellRunLoop& runLoop, const VelmoAppSettings& settings);
    ~VelmoAppController();
    static VelmoAppController* Current();

    // Launch: before the run loop's first pass.
    bool didFinishLaunching();
    void applicationDidBecomeActive();
    void applicationWillResignActive();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationDidReceiveMemoryWarning();
    void applicationWillTerminate();
    void HandleLifecycleEvent(ShellLifecycleEvent event);
    // A URL handed to the app, posted for plug-ins as "kVelmoOnOpenURL"
    // (null arguments are left out of the user info); always handled.
    bool applicationOpenURL(const char* url, const char* sourceApplication, const char* annotation);
    // Posted as "kVelmoDidReceiveLocalNotification", then kept for the
    // local-notification API.
    void applicationDidReceiveLocalNotification(const LocalNotificationData& notification);
    // The window's keyboard focus, while active: the engine's focus follows.
    void windowFocusChanged(bool focused);
    // The window lost its contents: shown again at once from the snapshot
    // (or the last frame while the engine is paused) when no live frame is
    // coming.
    void windowExposed();

    // The snapshot kept while inactive: made on resignation (one pass
    // later, if still inactive), removed on activation (one pass later).
    void createSnapshotView();
    void removeSnapshotView();
    bool hasSnapshotView() const { return m_SnapshotView; }
    // Puts the kept picture in the window again; nothing headless.
    void showSnapshotView();

    void createUI();
    VelmoViewControllerBase* createRootViewController();
    VelmoViewControllerBase* createRootViewControllerForOrientation(int orientation);
    void willStartWithViewController(VelmoViewControllerBase* controller);
    void transitionToViewController(VelmoViewControllerBase* controller);
    VelmoViewControllerBase* rootViewController() const { return _rootController; }
    void updateAppOrientation(int orientation);
    // Orientation changes the engine asked for (scripts, or the start-up
    // orientation of the player settings), applied once per tick: under
    // autorotation the autorotating controller becomes the root; a fixed
    // request re-orients the interface to it.
    void checkOrientationRequest();
    void orientInterface(int orientation);
    // Under autorotation, when the current orientation is no longer enabled:
    // a fresh autorotating root (the spare one, which trades places with the
    // first) so that the enabled orientations are asked for again.
    void forceAutorotatingControllerToRefreshEnabledOrientationsIfNeeded();
    VelmoViewControllerBase* createSecondaryAutorotatingViewController();
    bool isCurrentInterfaceOrientationEnabled() const;
    void interfaceWillChangeOrientationTo(int orientation);
    void interfaceDidChangeOrientationFrom(int orientation);
    int interfaceOrientation() const { return _curOrientation; }
    void startVelmo();
    void showGameUI();
    void createDisplayLink();
    void destroyDisplayLink();
    void repaintDisplayLink();
    void repaint();
    void callbackGfxInited();
    void callbackPresent(const FrameStatistics& stats);
    void callbackFramerateChange(int rate);
    void processTouchEvents();
    bool processTouchesInFrame() const { return m_ProcessTouchesInFrame; }

    VelmoView* velmoView() const { return _velmoView; }
    ShellWindow* window() const { return _window; }
    ShellDisplayLink* velmoDisplayLink() const { return _displayLink; }
    DisplayConnection* mainDisplay() const { return _mainDisplay; }
    RenderPluginDelegate* renderDelegate() const { return _renderDelegate; }
    void setRenderDelegate(RenderPluginDelegate* delegate) { _renderDelegate = delegate; }
    void setQuitHandler(std::function<void()> handler) { _quitHandler = std::move(handler); }
    const std::function<void()>& quitHandler() const { return _quitHandler; }
    ShellRunLoop& runLoop() { return _runLoop; }

    // The engine's pause, as plug-ins see it on the controller.
    bool paused() const;
    void setPaused(bool paused);
    bool engineReady() const { return m_EngineReady; }
    bool renderingReady() const { return m_RenderingReady; }
    bool appInactive() const { return m_AppInactive; }
    void setAppInactive(bool inactive) { m_AppInactive = inactive; }
    bool presentSuppressed() const { return m_PresentSuppressed; }
    void setPresentSuppressed(bool suppressed) { m_PresentSuppressed = suppressed; }
    int renderingAPI() const;

    // Frames the engine has run (RunEngineFrame), and hooks around each.
    uint64_t engineFrameCount() const { return m_EngineFrames; }
    void setFrameHooks(std::function<void(uint64_t)> willRun, std::function<void(uint64_t)> didRun)
    {
        m_WillRunFrame = std::move(willRun);
        m_DidRunFrame = std::move(didRun);
    }
    // Called at every display-link tick, also while the engine does not
    // run frames (inactive or paused).
    void setTickHook(std::function<void()> tick) { m_Tick = std::move(tick); }
    void RunFrameBody();
    // A frame of the overlay alone while the engine is paused.
    void RunOverlayFrameBody();

private:
    ShellRunLoop& _runLoop;
    VelmoAppSettings m_Settings;
    VelmoView* _velmoView;
    ShellDisplayLink* _displayLink;
    ShellWindow* _window;
    ShellScreen* m_Screen;
    DisplayConnection* _mainDisplay;
    RenderPluginDelegate* _renderDelegate;
    std::function<void()> _quitHandler;
    std::function<void(uint64_t)> m_WillRunFrame;
    std::function<void(uint64_t)> m_DidRunFrame;
    std::function<void()> m_Tick;
    uint64_t m_EngineFrames;
    bool m_EngineReady;
    bool m_RenderingReady;
    // Read by the present, which runs on the graphics worker in threaded modes.
    std::atomic<bool> m_AppInactive;
    std::atomic<bool> m_PresentSuppressed;
    bool m_PausedBeforeResign;
    bool m_StartQueued;
    // The snapshot: the displays keep the picture of the last presented
    // frame (the one the resignation presented) and show it again.
    bool m_SnapshotView;
    int _curOrientation;
    bool m_ProcessTouchesInFrame;
    VelmoViewControllerBase* _viewControllerForOrientation[5];
    VelmoViewControllerBase* _secondaryAutorotatingViewController;
    VelmoViewControllerBase* _rootController;
};

// One engine frame inside the main display's context (the display link's
// frame body, also run by surface rebuilds and rotations).
void RunEngineFrame();
// Sets up the main display's surface record (the engine's graphics start).
void InitMainDisplayRendering();
// Scripts changed the enabled orientations.
void RefreshEnabledOrientations();
// Scripts asked to quit (after CleanupEngine): the quit handler, else the
// end of the process with status 0.
void ShellQuitApplicationImpl();
// Prints one of the controller's trace lines (standard output and log).
void ShellTrace(const char* line);
// Where trace lines and the engine's console lines are copied (null: none).
void SetShellLogFile(FILE* file);
