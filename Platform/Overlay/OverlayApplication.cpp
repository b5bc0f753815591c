/*
 * Runs the overlay's main loop state: windows, clock, input and drawing. The host calls advance,
 * which ends animations, calls frame observers, fires timers and then runs work queued by other
 * threads, draining completions between these stages. Touches are tied to the view they began on,
 * while wheel steps climb from the view under the pointer and keys go to the first responder.
 * Windows are owned by the list here, but the key window, delegate window and first responder are
 * raw pointers that must be cleared or moved on when their target leaves. Only the work queue is
 * guarded by a lock.
 */
#include "Platform/Overlay/OverlayApplication.h"

#include <algorithm>

#include "Platform/Overlay/OverlayAnimation.h"
#include "Platform/Overlay/OverlayControls.h"
#include "Platform/Overlay/OverlayViewController.h"
#include "Runtime/Logging/LogAssert.h"

void OverlayWindow::setRootViewController(const std::shared_ptr<OverlayViewController>& controller)
{
    if (m_Root && m_Root->isViewLoaded())
        m_Root->view()->removeFromSuperview();
    m_Root = controller;
    if (!m_Root)
        return;
    const std::shared_ptr<OverlayView>& view = m_Root->view();
    // Fills the window now; the flexible width and height let the view follow later changes of the
    // window's size, such as those made by setScreen.
    view->setFrame(bounds());
    view->autoresizingMask = kOverlayFlexibleWidth | kOverlayFlexibleHeight;
    insertSubviewAtIndex(view, 0);
}

OverlayApplication& OverlayApplication::Shared()
{
    // Allocated once and never deleted, so no destructor runs at process exit while other static
    // objects may still use it.
    static OverlayApplication* application = new OverlayApplication;
    return *application;
}

void OverlayApplication::setScreen(double width, double height, double scale)
{
    m_ScreenSize = {width, height};
    m_ScreenScale = scale > 0 ? scale : 1.0;
    for (auto& window : m_Windows)
        window->setFrame(screenBounds());
    setNeedsDisplay();
}

void OverlayApplication::addWindow(const std::shared_ptr<OverlayWindow>& window)
{
    if (!window || std::find(m_Windows.begin(), m_Windows.end(), window) != m_Windows.end())
        return;
    m_Windows.push_back(window);
    if (m_KeyWindow == nullptr)
        m_KeyWindow = window.get();
    if (m_DelegateWindow == nullptr)
        m_DelegateWindow = window.get();
    setNeedsDisplay();
}

void OverlayApplication::removeWindow(OverlayWindow* window)
{
    auto it = std::find_if(m_Windows.begin(), m_Windows.end(), [window](const auto& w) { return w.get() == window; });
    if (it == m_Windows.end())
        return;
    // Holds the window past the erase, because viewLeftWindow below still uses the raw pointer.
    std::shared_ptr<OverlayWindow> keep = *it;
    m_Windows.erase(it);
    // The key role passes to the oldest window left. The delegate role does not: it stays null
    // until a window is added or one is set.
    if (m_KeyWindow == window)
        m_KeyWindow = m_Windows.empty() ? nullptr : m_Windows.front().get();
    if (m_DelegateWindow == window)
        m_DelegateWindow = nullptr;
    viewLeftWindow(window);
    setNeedsDisplay();
}

OverlayWindow* OverlayApplication::keyWindow() const
{
    return m_KeyWindow;
}

void OverlayApplication::makeKeyWindow(OverlayWindow* window)
{
    m_KeyWindow = window;
}

void OverlayApplication::advance(double now)
{
    // The clock never runs backwards: at 10, advance(9.5) leaves it at 10 and observers get a step
    // of 0.
    const double step = now > m_Now ? now - m_Now : 0.0;
    if (now > m_Now)
        m_Now = now;
    endFinishedAnimations();
    runCompletions();
    // Walked by index with the size read again each turn, because an observer may add or remove
    // entries as it runs.
    for (size_t i = 0; i < m_FrameObservers.size(); ++i)
    {
        // A copy: the observer may remove itself.
        std::function<void(double)> observer = m_FrameObservers[i].second;
        observer(step);
    }
    runCompletions();
    runTimers();
    std::vector<std::function<void()>> queued;
    {
        // The lock covers just the swap. Work then runs unlocked, so it can call
        // performOnMainThread without deadlock, and what it adds waits for the next advance.
        std::lock_guard<std::mutex> lock(m_QueueLock);
        queued.swap(m_Queued);
    }
    for (auto& work : queued)
        work();
    runCompletions();
}

void OverlayApplication::endFinishedAnimations()
{
    if (m_AnimatingViews.empty())
        return;
    // Once the last animation ends, the view list is empty and no longer asks for drawing; this
    // flag gets the final state drawn.
    setNeedsDisplay();
    // Views may add animations while completions run: walk a copy.
    std::vector<std::weak_ptr<OverlayView>> views;
    views.swap(m_AnimatingViews);
    for (auto& weak : views)
    {
        std::shared_ptr<OverlayView> view = weak.lock();
        if (!view)
            continue;
        // Keys are collected first, since removing an animation changes the container being
        // walked.
        std::vector<std::string> finished;
        for (const auto& entry : view->animations())
            if (entry.second->isFinished(m_Now))
                finished.push_back(entry.first);
        for (const std::string& key : finished)
        {
            std::shared_ptr<OverlayAnimation> animation = view->animationForKey(key);
            std::shared_ptr<OverlayAnimationGroup> group = animation->group;
            // Detached before the removal, so the group hears a single Leave(true) from here and
            // the removal finds no group to tell of an early end.
            animation->group.reset();
            view->removeAnimation(key);
            if (group)
                group->Leave(true);
        }
        if (view->hasAnimations())
            registerAnimatingView(view);
    }
}

void OverlayApplication::runCompletions()
{
    // A completion may queue another one; the swap puts it in a fresh list, and the loop runs it
    // before returning.
    while (!m_Completions.empty())
    {
        std::vector<std::function<void()>> completions;
        completions.swap(m_Completions);
        for (auto& completion : completions)
            completion();
    }
}

void OverlayApplication::runTimers()
{
    for (;;)
    {
        // The earliest timer is searched for anew each turn, as work may add or cancel timers. Ids
        // only grow, so timers due at the same time run in the order they were made.
        auto due = std::min_element(m_Timers.begin(), m_Timers.end(), [](const Timer& a, const Timer& b) {
            return a.due < b.due || (a.due == b.due && a.id < b.id);
        });
        if (due == m_Timers.end() || due->due > m_Now)
            return;
        // Taken out and erased before it runs, because work that changes m_Timers would invalidate
        // the iterator.
        std::function<void()> work = std::move(due->work);
        m_Timers.erase(due);
        if (work)
            work();
        runCompletions();
    }
}

uint64_t OverlayApplication::after(double seconds, std::function<void()> work)
{
    const uint64_t id = m_NextTimer++;
    // A negative wait counts as zero. With the clock at 10, a wait of 0.25 is due at 10.25 and
    // runs in the first advance that reaches it.
    m_Timers.push_back({id, m_Now + std::max(seconds, 0.0), std::move(work)});
    return id;
}

void OverlayApplication::cancel(uint64_t timer)
{
    m_Timers.erase(std::remove_if(m_Timers.begin(), m_Timers.end(), [timer](const Timer& t) { return t.id == timer; }),
                   m_Timers.end());
}

void OverlayApplication::addFrameObserver(const void* key, std::function<void(double)> observer)
{
    // One observer per key: adding again replaces the old one and moves it to the end of the
    // order.
    removeFrameObserver(key);
    m_FrameObservers.emplace_back(key, std::move(observer));
}

void OverlayApplication::removeFrameObserver(const void* key)
{
    m_FrameObservers.erase(std::remove_if(m_FrameObservers.begin(), m_FrameObservers.end(),
                                          [key](const auto& entry) { return entry.first == key; }),
                           m_FrameObservers.end());
}

void OverlayApplication::performOnMainThread(std::function<void()> work)
{
    std::lock_guard<std::mutex> lock(m_QueueLock);
    m_Queued.push_back(std::move(work));
}

bool OverlayApplication::hasPendingWork() const
{
    std::lock_guard<std::mutex> lock(m_QueueLock);
    return !m_Queued.empty() || !m_Timers.empty() || !m_Completions.empty() || !m_AnimatingViews.empty() ||
           !m_FrameObservers.empty();
}

void OverlayApplication::deliver(OverlayView* view, OverlayTouchPhase phase, const OverlayTouch& touch)
{
    switch (phase)
    {
        case kOverlayTouchBegan: view->touchesBegan(touch); break;
        case kOverlayTouchMoved: view->touchesMoved(touch); break;
        case kOverlayTouchEnded: view->touchesEnded(touch); break;
        case kOverlayTouchCancelled: view->touchesCancelled(touch); break;
    }
}

OverlayView* OverlayApplication::viewUnder(OverlayPoint point) const
{
    // The topmost window's deepest view; a window's root view stands for
    // the rendering view: input on it goes to the game.
    for (auto it = m_Windows.rbegin(); it != m_Windows.rend(); ++it)
    {
        OverlayWindow* window = it->get();
        OverlayView* hit = window->hitTest(point);
        OverlayViewController* root = window->rootViewController();
        // A hit on the bare window or its root view counts as a miss, so the search goes on to the
        // windows below and may end with null, leaving the input to the game.
        if (hit == window || (root != nullptr && root->isViewLoaded() && hit == root->view().get()))
            hit = nullptr;
        if (hit != nullptr)
            return hit;
    }
    return nullptr;
}

bool OverlayApplication::handleWheel(const OverlayWheel& wheel)
{
    if (wheel.stepsX == 0.0 && wheel.stepsY == 0.0)
        return false;
    for (OverlayView* v = viewUnder(wheel.location); v != nullptr; v = v->superview())
        if (v->scrollWheel(wheel))
            return true;
    return false;
}

bool OverlayApplication::handleTouch(OverlayTouchPhase phase, const OverlayTouch& touch)
{
    auto tracked = std::find_if(m_Touches.begin(), m_Touches.end(), [&touch](const TrackedTouch& t) { return t.finger == touch.finger; });
    if (phase == kOverlayTouchBegan)
    {
        // A second began for the same finger drops the old record without a cancel, so a finger
        // has one record at most.
        if (tracked != m_Touches.end())
            m_Touches.erase(tracked);
        OverlayView* hit = viewUnder(touch.location);
        if (hit == nullptr)
            return false;
        TrackedTouch entry{touch.finger, hit->shared_from_this(), {}};
        // The recognizers are fixed here, from the hit view up through its superviews; one enabled
        // later does not join this touch.
        for (OverlayView* v = hit; v != nullptr; v = v->superview())
            for (auto& recognizer : v->gestureRecognizers())
                if (recognizer->enabled)
                    entry.recognizers.push_back(recognizer);
        m_Touches.push_back(entry);
        for (auto& weak : entry.recognizers)
            if (auto recognizer = weak.lock())
                recognizer->touchBegan(touch);
        deliver(hit, phase, touch);
        return true;
    }
    if (tracked == m_Touches.end())
        return false;
    // Worked on as a copy, because the callbacks below may change m_Touches.
    TrackedTouch entry = *tracked;
    if (phase == kOverlayTouchEnded || phase == kOverlayTouchCancelled)
        m_Touches.erase(tracked);
    for (auto& weak : entry.recognizers)
        if (auto recognizer = weak.lock())
        {
            if (phase == kOverlayTouchMoved)
                recognizer->touchMoved(touch);
            else if (phase == kOverlayTouchEnded)
                recognizer->touchEnded(touch);
            else
                recognizer->touchCancelled(touch);
        }
    if (std::shared_ptr<OverlayView> view = entry.view.lock())
        deliver(view.get(), phase, touch);
    // Still true when the view is gone: the touch began on the overlay, so the game must not
    // receive the rest of it.
    return true;
}

bool OverlayApplication::handleKey(OverlayTextKey key, const std::string& text)
{
    return m_FirstResponder != nullptr && m_FirstResponder->handleKey(key, text);
}

void OverlayApplication::setFirstResponder(OverlayTextField* field)
{
    if (field == m_FirstResponder)
        return;
    // Read before the field changes, so the hooks fire only between no field and some field.
    // Moving from one field to another leaves the keyboard up.
    const bool hadKeyboard = m_FirstResponder != nullptr;
    m_FirstResponder = field;
    if (field != nullptr && !hadKeyboard && showKeyboard)
        showKeyboard();
    else if (field == nullptr && hadKeyboard && hideKeyboard)
        hideKeyboard();
    setNeedsDisplay();
}

bool OverlayApplication::hasVisibleContent() const
{
    for (const auto& window : m_Windows)
    {
        OverlayRegion area;
        window->collectDrawnArea(OverlayPoint(), area);
        if (!area.isEmpty())
            return true;
    }
    return false;
}

void OverlayApplication::render(OverlayCanvas& canvas, OverlayRegion& area)
{
    // Cleared first, so a request made while drawing survives for the next frame.
    m_NeedsDisplay = false;
    OverlayRegion points;
    for (const auto& window : m_Windows)
        window->collectDrawnArea(OverlayPoint(), points);
    const double s = m_ScreenScale;
    area = points.clippedAndSnapped(screenBounds(), s);
    canvas.Clear();
    if (area.isEmpty())
        return;
    // Iterates over a copy, which keeps the windows alive and the loop valid if the list changes
    // during drawing.
    for (const auto& window : std::vector<std::shared_ptr<OverlayWindow>>(m_Windows))
        window->render(canvas, OverlayPoint(), s, 1.0);
}

void OverlayApplication::registerAnimatingView(const std::shared_ptr<OverlayView>& view)
{
    for (const auto& weak : m_AnimatingViews)
        if (weak.lock() == view)
            return;
    m_AnimatingViews.push_back(view);
}

void OverlayApplication::queueCompletion(std::function<void()> completion)
{
    m_Completions.push_back(std::move(completion));
}

void OverlayApplication::viewLeftWindow(OverlayView* view)
{
    // The responder is a raw pointer, so it is given up when it lies in the departing view's
    // subtree.
    if (m_FirstResponder != nullptr && static_cast<OverlayView*>(m_FirstResponder)->isDescendantOf(view))
        setFirstResponder(nullptr);
}

void OverlayApplication::setSafeAreaInsets(const OverlayEdgeInsets& insets)
{
    m_SafeAreaInsets = insets;
}

void OverlayApplication::reset()
{
    m_SafeAreaInsets = OverlayEdgeInsets();
    std::vector<std::shared_ptr<OverlayWindow>> windows;
    // Moved to a local so that the windows are released at the end, when the lists and pointers
    // here are already empty.
    windows.swap(m_Windows);
    m_KeyWindow = m_DelegateWindow = nullptr;
    // Set directly, not through setFirstResponder, so hideKeyboard is not called.
    m_FirstResponder = nullptr;
    m_Timers.clear();
    m_Completions.clear();
    m_AnimatingViews.clear();
    m_Touches.clear();
    m_FrameObservers.clear();
    {
        std::lock_guard<std::mutex> lock(m_QueueLock);
        m_Queued.clear();
    }
    m_Now = 0;
    m_NeedsDisplay = true;
    showKeyboard = nullptr;
    hideKeyboard = nullptr;
    openURL = nullptr;
    OverlayAnimator::SetAnimationsEnabled(true);
    windows.clear();
    // Cleared again, because releasing the windows can end animations and queue their completions.
    // Screen size, scale and the timer id counter are kept, so an old id cannot match a new timer.
    m_Completions.clear();
}
