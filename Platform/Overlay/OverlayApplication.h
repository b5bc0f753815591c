#pragma once
// The overlay's application: its screen, its windows (each an OverlayView
// with a root view controller), the clock that animations and timers run
// on, the routing of touches and typed text to views, and the rendering of
// every window into one canvas. One per process; main thread only, except
// PerformOnMainThread.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Overlay/OverlayCanvas.h"
#include "Platform/Overlay/OverlayView.h"

class OverlayViewController;
class OverlayTextField;

// The level of view behaviour the overlay offers, as a system version: the
// layer behaves as the platform's views do from this version on (safe-area
// insets exist, application frames follow the interface orientation).
const double kOverlaySystemVersion = 11.0;

class OverlayWindow : public OverlayView
{
public:
    explicit OverlayWindow(const OverlayRect& frame) : OverlayView(frame) {}
    OverlayWindow* window() const override { return const_cast<OverlayWindow*>(this); }
    // The controller's view becomes the window's first subview.
    void setRootViewController(const std::shared_ptr<OverlayViewController>& controller);
    OverlayViewController* rootViewController() const { return m_Root.get(); }
    const std::shared_ptr<OverlayViewController>& rootViewControllerShared() const { return m_Root; }

private:
    std::shared_ptr<OverlayViewController> m_Root;
};

enum OverlayTouchPhase
{
    kOverlayTouchBegan,
    kOverlayTouchMoved,
    kOverlayTouchEnded,
    kOverlayTouchCancelled
};

enum OverlayTextKey
{
    kOverlayKeyText,
    kOverlayKeyBackspace,
    kOverlayKeyReturn,
    kOverlayKeyEscape
};

class OverlayApplication
{
public:
    static OverlayApplication& Shared();

    // The screen: its size in points and pixels per point.
    void setScreen(double width, double height, double scale);
    OverlaySize screenSize() const { return m_ScreenSize; }
    double screenScale() const { return m_ScreenScale; }
    OverlayRect screenBounds() const { return {0, 0, m_ScreenSize.width, m_ScreenSize.height}; }
    // The screen's safe-area insets (points): the margins a notch, rounded
    // corners or a system bar leave unsafe. None until the shell sets them.
    void setSafeAreaInsets(const OverlayEdgeInsets& insets);
    const OverlayEdgeInsets& safeAreaInsets() const { return m_SafeAreaInsets; }
    // The screen less the status bar (the overlay has none): the whole screen.
    OverlayRect applicationFrame() const { return screenBounds(); }

    // Windows, in the order they were added; the key window is the last made
    // key (the first added until then); the delegate's window is the main one.
    void addWindow(const std::shared_ptr<OverlayWindow>& window);
    void removeWindow(OverlayWindow* window);
    const std::vector<std::shared_ptr<OverlayWindow>>& windows() const { return m_Windows; }
    OverlayWindow* keyWindow() const;
    void makeKeyWindow(OverlayWindow* window);
    OverlayWindow* delegateWindow() const { return m_DelegateWindow; }
    void setDelegateWindow(OverlayWindow* window) { m_DelegateWindow = window; }

    // The clock (seconds). Advance moves it and runs what became due:
    // animations ending (their completions), then timers, then work queued
    // from other threads.
    double now() const { return m_Now; }
    void advance(double now);
    // Runs 'work' on the main thread once the clock reaches now + seconds.
    uint64_t after(double seconds, std::function<void()> work);
    void cancel(uint64_t timer);
    // Any thread: 'work' runs at the next advance, in queue order.
    void performOnMainThread(std::function<void()> work);
    // Called at every advance with the clock's step (movies, spinners):
    // after the animations, before the timers. The key removes it.
    void addFrameObserver(const void* key, std::function<void(double step)> observer);
    void removeFrameObserver(const void* key);
    bool hasPendingWork() const;

    // A touch in window points; true when a view took it (the game must not
    // see it). A touch that began on a view goes to that view to its end.
    bool handleTouch(OverlayTouchPhase phase, const OverlayTouch& touch);
    // A wheel over the topmost window's deepest view under it, offered to
    // that view and then up its superviews; true when one took it.
    bool handleWheel(const OverlayWheel& wheel);
    // Typed keys for the first responder; false when none takes them.
    bool handleKey(OverlayTextKey key, const std::string& text);
    OverlayTextField* firstResponder() const { return m_FirstResponder; }
    void setFirstResponder(OverlayTextField* field);

    // The system keyboard the shell shows for a text field (set by the shell).
    std::function<void()> showKeyboard;
    std::function<void()> hideKeyboard;
    // URLs the overlay is asked to open (set by the shell; logged by default).
    std::function<void(const std::string&)> openURL;

    // Rendering. Something changed since the last render.
    bool needsDisplay() const { return m_NeedsDisplay || m_AnimatingViews.size() > 0; }
    void setNeedsDisplay() { m_NeedsDisplay = true; }
    // Whether any window shows anything.
    bool hasVisibleContent() const;
    // Draws every window into the canvas (sized to the screen in pixels);
    // 'area' is the part drawn, in whole canvas pixels (empty when nothing
    // shows).
    void render(OverlayCanvas& canvas, OverlayRegion& area);

    // Bookkeeping of views and animations (the views call these).
    void registerAnimatingView(const std::shared_ptr<OverlayView>& view);
    void queueCompletion(std::function<void()> completion);
    void viewLeftWindow(OverlayView* view);

    // Forgets every window, timer and animation (tests, shutdown).
    void reset();

private:
    OverlayApplication() = default;
    void endFinishedAnimations();
    void runCompletions();
    void runTimers();
    void deliver(OverlayView* view, OverlayTouchPhase phase, const OverlayTouch& touch);
    OverlayView* viewUnder(OverlayPoint point) const;

    struct Timer
    {
        uint64_t id;
        double due;
        std::function<void()> work;
    };
    struct TrackedTouch
    {
        int finger;
        std::weak_ptr<OverlayView> view;
        std::vector<std::weak_ptr<OverlayGestureRecognizer>> recognizers;
    };

    OverlaySize m_ScreenSize{1024, 768};
    double m_ScreenScale = 1.0;
    OverlayEdgeInsets m_SafeAreaInsets;
    std::vector<std::shared_ptr<OverlayWindow>> m_Windows;
    OverlayWindow* m_KeyWindow = nullptr;
    OverlayWindow* m_DelegateWindow = nullptr;
    double m_Now = 0;
    uint64_t m_NextTimer = 1;
    std::vector<Timer> m_Timers;
    std::vector<std::function<void()>> m_Completions;
    mutable std::mutex m_QueueLock;
    std::vector<std::function<void()>> m_Queued;
    std::vector<std::weak_ptr<OverlayView>> m_AnimatingViews;
    std::vector<TrackedTouch> m_Touches;
    std::vector<std::pair<const void*, std::function<void(double)>>> m_FrameObservers;
    OverlayTextField* m_FirstResponder = nullptr;
    bool m_NeedsDisplay = true;
};
