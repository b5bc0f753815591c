/*
 * Loads controller views on first use and links controllers in two relations, parent to child and
 * presenter to presented. In both, the owner holds a shared pointer down and the other end holds a
 * raw pointer back, so the teardown paths clear that back pointer. Presenting loads both views,
 * sizes the presented one to the window and adds it there; dismissing undoes this through the
 * presenter.
 */
#include "Platform/Overlay/OverlayViewController.h"

#include <algorithm>

#include "Platform/Overlay/OverlayApplication.h"

OverlayViewController::~OverlayViewController()
{
    // The view may outlive the controller or already belong to another one, so its back pointer is
    // cleared only if it still leads here.
    if (m_View && m_View->viewController() == this)
        m_View->setViewController(nullptr);
    for (auto& child : m_Children)
        child->m_Parent = nullptr;
    if (m_Presented)
        m_Presented->m_Presenting = nullptr;
}

const std::shared_ptr<OverlayView>& OverlayViewController::view()
{
    if (!m_View)
    {
        loadView();
        // An overridden loadView may set no view. viewDidLoad runs once m_View is set, so it can
        // call view() without loading again.
        if (!m_View)
            setView(std::make_shared<OverlayView>(OverlayApplication::Shared().screenBounds()));
        viewDidLoad();
    }
    return m_View;
}

void OverlayViewController::setView(const std::shared_ptr<OverlayView>& view)
{
    if (m_View && m_View->viewController() == this)
        m_View->setViewController(nullptr);
    m_View = view;
    if (m_View)
        m_View->setViewController(this);
}

void OverlayViewController::loadView()
{
    setView(std::make_shared<OverlayView>(OverlayApplication::Shared().screenBounds()));
}

void OverlayViewController::addChildViewController(const std::shared_ptr<OverlayViewController>& child)
{
    if (!child || child.get() == this || child->m_Parent == this)
        return;
    child->removeFromParentViewController();
    child->willMoveToParentViewController(this);
    child->m_Parent = this;
    m_Children.push_back(child);
}

void OverlayViewController::removeFromParentViewController()
{
    OverlayViewController* parent = m_Parent;
    if (parent == nullptr)
        return;
    // The parent's list may hold the last reference, so this one keeps the controller alive until
    // the callback returns.
    std::shared_ptr<OverlayViewController> keep = shared_from_this();
    auto& list = parent->m_Children;
    list.erase(std::remove(list.begin(), list.end(), keep), list.end());
    m_Parent = nullptr;
    didMoveToParentViewController(nullptr);
}

void OverlayViewController::presentViewController(const std::shared_ptr<OverlayViewController>& controller, bool animated,
                                                  const std::function<void()>& completion)
{
    if (!controller || m_Presented)
        return;
    OverlayWindow* window = view()->window();
    if (window == nullptr)
        window = OverlayApplication::Shared().keyWindow();
    if (window == nullptr)
        return;
    m_Presented = controller;
    controller->m_Presenting = this;
    const std::shared_ptr<OverlayView>& presented = controller->view();
    presented->setFrame(window->bounds());
    window->addSubview(presented);
    if (completion)
        OverlayApplication::Shared().queueCompletion(completion);
}

void OverlayViewController::dismissViewControllerAnimated(bool animated, const std::function<void()>& completion)
{
    // A controller that presents nothing asks its presenter, whose m_Presented is set, so the
    // forwarding stops there.
    if (!m_Presented && m_Presenting != nullptr)
    {
        m_Presenting->dismissViewControllerAnimated(animated, completion);
        return;
    }
    if (!m_Presented)
        return;
    std::shared_ptr<OverlayViewController> presented = std::move(m_Presented);
    m_Presented.reset();
    presented->m_Presenting = nullptr;
    if (presented->isViewLoaded())
        presented->view()->removeFromSuperview();
    if (completion)
        OverlayApplication::Shared().queueCompletion(completion);
}
