#pragma once
// View controllers of the overlay: a lazily loaded view, appearance
// callbacks when the view joins or leaves a window, child controllers and
// modal presentation over a window. Main thread only.
#include <functional>
#include <memory>
#include <vector>

#include "Platform/Overlay/OverlayView.h"

class OverlayViewController : public std::enable_shared_from_this<OverlayViewController>
{
public:
    OverlayViewController() = default;
    virtual ~OverlayViewController();
    OverlayViewController(const OverlayViewController&) = delete;
    OverlayViewController& operator=(const OverlayViewController&) = delete;

    // Loads the view on first use (loadView, then viewDidLoad).
    const std::shared_ptr<OverlayView>& view();
    bool isViewLoaded() const { return m_View != nullptr; }
    // A view made elsewhere (before first use of view()).
    void setView(const std::shared_ptr<OverlayView>& view);

    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}
    virtual void willMoveToParentViewController(OverlayViewController* parent) {}
    virtual void didMoveToParentViewController(OverlayViewController* parent) {}

    // Adding calls willMoveToParentViewController with the new parent;
    // removing calls didMoveToParentViewController with none.
    void addChildViewController(const std::shared_ptr<OverlayViewController>& child);
    void removeFromParentViewController();
    OverlayViewController* parentViewController() const { return m_Parent; }
    const std::vector<std::shared_ptr<OverlayViewController>>& childViewControllers() const { return m_Children; }

    // The presented controller's view covers the presenter's window.
    void presentViewController(const std::shared_ptr<OverlayViewController>& controller, bool animated,
                               const std::function<void()>& completion);
    // On a presented controller: it goes; on a presenter: its presented one goes.
    void dismissViewControllerAnimated(bool animated, const std::function<void()>& completion);
    OverlayViewController* presentingViewController() const { return m_Presenting; }
    const std::shared_ptr<OverlayViewController>& presentedViewController() const { return m_Presented; }

    bool wantsFullScreenLayout = false;

private:
    std::shared_ptr<OverlayView> m_View;
    OverlayViewController* m_Parent = nullptr;
    std::vector<std::shared_ptr<OverlayViewController>> m_Children;
    OverlayViewController* m_Presenting = nullptr;
    std::shared_ptr<OverlayViewController> m_Presented;
};
