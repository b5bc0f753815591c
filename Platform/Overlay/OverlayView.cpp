/*
 * Keeps the view tree, moves views in and out of it, and walks it for layout, coordinates, touches
 * and drawing. Setters report an animatable change to OverlayAnimator before storing the new model
 * value, then ask the application for a redraw. The presentation getters read the running
 * animation at the application's current time, or the model value when there is none, and
 * rendering and hit testing build on them. Superview links are plain pointers, so each change to
 * the tree must update both the subview list and the link.
 */
#include "Platform/Overlay/OverlayView.h"

#include <algorithm>
#include <cmath>

#include "Platform/Overlay/OverlayAnimation.h"
#include "Platform/Overlay/OverlayApplication.h"
#include "Platform/Overlay/OverlayCanvas.h"
#include "Platform/Overlay/OverlayViewController.h"

namespace
{
const char* const kFrameKey = "frame";
const char* const kAlphaKey = "opacity";
const char* const kTranslationKey = "transform.translation.x";

// Packs x, y, width and height in the order presentationFrame unpacks them; OneValue uses only the
// first slot.
OverlayAnimatedValue FrameValue(const OverlayRect& r) { return {r.x, r.y, r.width, r.height}; }
OverlayAnimatedValue OneValue(double v) { return {v, 0, 0, 0}; }

// A view's fill and clip on whole pixels, each edge rounded on its own: views
// that meet at an edge off the grid share the pixel row there instead of each
// half-covering it, which let what lies under both show through as a seam.
OverlayRect OnPixelGrid(const OverlayRect& r)
{
    // Two views that meet at 10.5 both get the edge 11, so neither a gap nor an overlap appears
    // between them.
    const double x0 = std::floor(r.x + 0.5), y0 = std::floor(r.y + 0.5);
    return {x0, y0, std::floor(r.maxX() + 0.5) - x0, std::floor(r.maxY() + 0.5) - y0};
}

// The presentation value of a property: the last animation of it in flight.
const OverlayAnimation* Running(const std::vector<std::pair<std::string, std::shared_ptr<OverlayAnimation>>>& list,
                                OverlayAnimatedProperty property)
{
    // Searched from the back, because addAnimation appends and the newest one wins.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (it->second->property == property)
            return it->second.get();
    return nullptr;
}
} // namespace

OverlayView::OverlayView(const OverlayRect& frame) : m_Frame(frame)
{
}

OverlayView::~OverlayView()
{
    // Subviews are shared and may outlive this view, so their links back must not be left pointing
    // at it.
    for (auto& subview : m_Subviews)
        subview->m_Superview = nullptr;
    // Each animation with a group joined it in addAnimation; leaving here keeps that count
    // balanced.
    for (auto& animation : m_Animations)
        if (animation.second->group)
            animation.second->group->Leave(false);
}

void OverlayView::setFrame(const OverlayRect& frame)
{
    if (frame == m_Frame)
        return;
    // Must run while m_Frame still holds the old value: with no animation in flight,
    // presentationFrame returns m_Frame. The start value is therefore what shows now, even in the
    // middle of an earlier animation.
    OverlayAnimator::PropertyWillChange(*this, kOverlayAnimateFrame, FrameValue(presentationFrame()), FrameValue(frame));
    const OverlaySize old = m_Frame.size();
    m_Frame = frame;
    // A pure move needs no resizing, since subview frames are relative to this view.
    if (old.width != frame.width || old.height != frame.height)
        resizeSubviews(old);
    setNeedsDisplay();
}

void OverlayView::resizeSubviews(const OverlaySize& old)
{
    const double dw = m_Frame.width - old.width, dh = m_Frame.height - old.height;
    for (auto& subview : m_Subviews)
    {
        // A flexible side takes the whole difference, not a share of it: when the superview grows
        // from 100 to 140 wide, a 30 wide subview becomes 70.
        OverlayRect f = subview->m_Frame;
        if (subview->autoresizingMask & kOverlayFlexibleWidth)
            f.width += dw;
        if (subview->autoresizingMask & kOverlayFlexibleHeight)
            f.height += dh;
        if (f != subview->m_Frame)
        {
            const OverlaySize sub = subview->m_Frame.size();
            // Stored directly and not through setFrame, so OverlayAnimator is not told of this
            // change and setFrame overrides do not run for it.
            subview->m_Frame = f;
            subview->resizeSubviews(sub);
        }
    }
    // Comes after the loop, so an override sees subviews already resized and can still place them
    // differently.
    layoutSubviews();
}

OverlayRect OverlayView::presentationFrame() const
{
    if (const OverlayAnimation* a = Running(m_Animations, kOverlayAnimateFrame))
    {
        const OverlayAnimatedValue v = a->valueAt(OverlayApplication::Shared().now());
        return {v[0], v[1], v[2], v[3]};
    }
    return m_Frame;
}

void OverlayView::setBackgroundColor(const OverlayColor& color)
{
    // A pattern hides the colour, so setting the same colour must still go on to remove the
    // pattern.
    if (color == m_BackgroundColor && !m_Pattern)
        return;
    m_BackgroundColor = color;
    m_Pattern.reset();
    setNeedsDisplay();
}

void OverlayView::setBackgroundPatternImage(std::shared_ptr<OverlayImage> image)
{
    m_Pattern = std::move(image);
    setNeedsDisplay();
}

void OverlayView::setAlpha(double alpha)
{
    // Clamped before the comparison, so setting 1.5 on an opaque view changes nothing.
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (alpha == m_Alpha)
        return;
    OverlayAnimator::PropertyWillChange(*this, kOverlayAnimateAlpha, OneValue(presentationAlpha()), OneValue(alpha));
    m_Alpha = alpha;
    setNeedsDisplay();
}

double OverlayView::presentationAlpha() const
{
    if (const OverlayAnimation* a = Running(m_Animations, kOverlayAnimateAlpha))
        return a->valueAt(OverlayApplication::Shared().now())[0];
    return m_Alpha;
}

void OverlayView::setHidden(bool hidden)
{
    if (hidden == m_Hidden)
        return;
    m_Hidden = hidden;
    setNeedsDisplay();
}

void OverlayView::setCornerRadius(double radius)
{
    if (radius == m_CornerRadius)
        return;
    m_CornerRadius = radius;
    setNeedsDisplay();
}

void OverlayView::setTranslationX(double x)
{
    if (x == m_TranslationX)
        return;
    OverlayAnimator::PropertyWillChange(*this, kOverlayAnimateTranslationX, OneValue(presentationTranslationX()), OneValue(x));
    m_TranslationX = x;
    setNeedsDisplay();
}

double OverlayView::presentationTranslationX() const
{
    if (const OverlayAnimation* a = Running(m_Animations, kOverlayAnimateTranslationX))
        return a->valueAt(OverlayApplication::Shared().now())[0];
    return m_TranslationX;
}

void OverlayView::addSubview(const std::shared_ptr<OverlayView>& view)
{
    insertSubviewAtIndex(view, m_Subviews.size());
}

void OverlayView::insertSubviewAtIndex(const std::shared_ptr<OverlayView>& view, size_t index)
{
    if (!view || view.get() == this)
        return;
    std::shared_ptr<OverlayView> keep = view;
    // Under the same superview only the order changes, with no appearance callbacks. The index
    // counts after the view is taken out: in A, B, C, moving A to index 1 gives B, A, C.
    if (view->m_Superview == this)
    {
        auto& list = m_Subviews;
        list.erase(std::find(list.begin(), list.end(), view));
        list.insert(list.begin() + (long)std::min(index, list.size()), view);
        setNeedsDisplay();
        return;
    }
    // Leaves the old superview completely first, including its disappearance callbacks, before any
    // appearance callback for the new place.
    view->removeFromSuperview();
    const bool attaching = window() != nullptr;
    if (attaching)
        view->notifyAppearance(true, false);
    // An index past the end is cut to the end, so the view lands in front.
    m_Subviews.insert(m_Subviews.begin() + (long)std::min(index, m_Subviews.size()), view);
    view->m_Superview = this;
    if (attaching)
    {
        view->didMoveToWindow();
        view->notifyAppearance(true, true);
    }
    setNeedsDisplay();
}

void OverlayView::removeFromSuperview()
{
    OverlayView* parent = m_Superview;
    if (parent == nullptr)
        return;
    // The superview's list may hold the last reference; this one keeps the view alive until the
    // callbacks below are done. The view must be owned by a shared_ptr for shared_from_this to
    // work.
    std::shared_ptr<OverlayView> keep = shared_from_this();
    // Asked before the link is cut, because window() finds its answer by walking up the
    // superviews.
    const bool detaching = window() != nullptr;
    if (detaching)
        notifyAppearance(false, false);
    auto& list = parent->m_Subviews;
    list.erase(std::remove(list.begin(), list.end(), keep), list.end());
    m_Superview = nullptr;
    if (detaching)
    {
        didMoveToWindow();
        notifyAppearance(false, true);
        OverlayApplication::Shared().viewLeftWindow(this);
    }
    parent->setNeedsDisplay();
}

void OverlayView::bringSubviewToFront(OverlayView* view)
{
    auto it = std::find_if(m_Subviews.begin(), m_Subviews.end(), [view](const auto& v) { return v.get() == view; });
    if (it == m_Subviews.end())
        return;
    // Copied before the erase, which could otherwise drop the last reference. The end of the list
    // is drawn last and hit tested first.
    std::shared_ptr<OverlayView> keep = *it;
    m_Subviews.erase(it);
    m_Subviews.push_back(keep);
    setNeedsDisplay();
}

OverlayWindow* OverlayView::window() const
{
    const OverlayView* top = this;
    while (top->m_Superview != nullptr)
        top = top->m_Superview;
    // The topmost view answers through its own window() override. A view with no superview that
    // runs this base version returns null, which also stops it from calling itself forever.
    return top == this ? nullptr : top->window();
}

bool OverlayView::isDescendantOf(const OverlayView* view) const
{
    // The walk starts at this view, so a view counts as its own descendant; a null argument gives
    // false.
    for (const OverlayView* v = this; v != nullptr; v = v->m_Superview)
        if (v == view)
            return true;
    return false;
}

void OverlayView::notifyAppearance(bool attached, bool done)
{
    // The controllers of the subtree, outermost first.
    if (m_Controller != nullptr)
    {
        if (!done)
            attached ? m_Controller->viewWillAppear(false) : m_Controller->viewWillDisappear(false);
        else
            attached ? m_Controller->viewDidAppear(false) : m_Controller->viewDidDisappear(false);
    }
    // Works on a copy, since a controller's callback may add or remove subviews while the loop
    // runs.
    std::vector<std::shared_ptr<OverlayView>> subviews = m_Subviews;
    for (auto& subview : subviews)
        subview->notifyAppearance(attached, done);
}

OverlayPoint OverlayView::convertPointToWindow(OverlayPoint point) const
{
    // Stops before the topmost view, whose own frame is not added. Point (1, 1) in a view at (10,
    // 20), inside one at (5, 5) in the window, becomes (16, 26).
    for (const OverlayView* v = this; v != nullptr && v->m_Superview != nullptr; v = v->m_Superview)
    {
        const OverlayRect f = v->presentationFrame();
        point.x += f.x + v->presentationTranslationX();
        point.y += f.y;
    }
    return point;
}

OverlayPoint OverlayView::convertPointFromWindow(OverlayPoint point) const
{
    // Views are only shifted, never scaled or rotated, so subtracting the converted origin is the
    // exact inverse.
    const OverlayPoint origin = convertPointToWindow(OverlayPoint());
    return {point.x - origin.x, point.y - origin.y};
}

OverlayPoint OverlayView::convertPointToView(OverlayPoint point, const OverlayView* view) const
{
    const OverlayPoint inWindow = convertPointToWindow(point);
    // A null view means the result stays in window coordinates.
    return view != nullptr ? view->convertPointFromWindow(inWindow) : inWindow;
}

OverlayEdgeInsets OverlayView::safeAreaInsets() const
{
    if (window() == nullptr)
        return OverlayEdgeInsets();
    OverlayRect r = bounds();
    // Adds model frames and leaves out the translation, so the insets hold still while a view
    // slides or animates.
    for (const OverlayView* v = this; v != nullptr && v->m_Superview != nullptr; v = v->m_Superview)
    {
        r.x += v->frame().x;
        r.y += v->frame().y;
    }
    const OverlayApplication& app = OverlayApplication::Shared();
    const OverlayEdgeInsets& screen = app.safeAreaInsets();
    const OverlaySize size = app.screenSize();
    // The upper limit is kept at 0 or more, because std::clamp needs its bounds in order even if a
    // view has a negative size.
    auto clamp = [](double value, double limit) { return std::clamp(value, 0.0, std::max(0.0, limit)); };
    OverlayEdgeInsets insets;
    // With a top inset of 44, a view at y 30 has 14 points covered; one at y 60 gives -16, clamped
    // to 0.
    insets.top = clamp(screen.top - r.y, r.height);
    insets.left = clamp(screen.left - r.x, r.width);
    // On an 800 point screen with a bottom inset of 34, the safe area ends at 766, so a view
    // ending at 780 gets 14.
    insets.bottom = clamp(r.maxY() - (size.height - screen.bottom), r.height);
    insets.right = clamp(r.maxX() - (size.width - screen.right), r.width);
    return insets;
}

OverlayRect OverlayView::convertRectToView(const OverlayRect& rect, const OverlayView* view) const
{
    const OverlayPoint origin = convertPointToView({rect.x, rect.y}, view);
    return {origin.x, origin.y, rect.width, rect.height};
}

void OverlayView::addAnimation(const std::shared_ptr<OverlayAnimation>& animation, const std::string& key)
{
    if (!animation)
        return;
    // The replaced animation leaves its group before the new one joins.
    removeAnimation(key);
    // A beginTime of 0 means "not set" and starts the animation now.
    if (animation->beginTime == 0)
        animation->beginTime = OverlayApplication::Shared().now();
    if (!animation->group)
        animation->group = OverlayTransaction::CurrentGroup();
    if (animation->group)
        animation->group->Join();
    m_Animations.emplace_back(key, animation);
    OverlayApplication::Shared().registerAnimatingView(shared_from_this());
    setNeedsDisplay();
}

void OverlayView::removeAnimation(const std::string& key)
{
    auto it = std::find_if(m_Animations.begin(), m_Animations.end(), [&key](const auto& a) { return a.first == key; });
    if (it == m_Animations.end())
        return;
    std::shared_ptr<OverlayAnimation> removed = it->second;
    // Erased before its group is told, so anything that Leave sets off finds the list already
    // without it. The local reference keeps the animation alive until then.
    m_Animations.erase(it);
    if (removed->group)
        removed->group->Leave(false);
    setNeedsDisplay();
}

void OverlayView::removeAllAnimations()
{
    // The list is emptied before the groups are told, so the loop does not walk a list that their
    // reaction might change.
    auto removed = std::move(m_Animations);
    m_Animations.clear();
    for (auto& a : removed)
        if (a.second->group)
            a.second->group->Leave(false);
    if (!removed.empty())
        setNeedsDisplay();
}

std::shared_ptr<OverlayAnimation> OverlayView::animationForKey(const std::string& key) const
{
    for (const auto& a : m_Animations)
        if (a.first == key)
            return a.second;
    return nullptr;
}

bool OverlayView::pointInside(OverlayPoint point) const
{
    const OverlayRect f = presentationFrame();
    // The point is in the view's own coordinates. The right and bottom edges are outside, so views
    // side by side do not both claim a point on their border.
    return point.x >= 0 && point.y >= 0 && point.x < f.width && point.y < f.height;
}

OverlayView* OverlayView::hitTest(OverlayPoint point)
{
    // A point outside ends the search here, so a subview reaching beyond its superview gets no
    // touches there, even where it is drawn. Below alpha 0.01 a view may still be drawn but takes
    // no touches.
    if (m_Hidden || !userInteractionEnabled || presentationAlpha() < 0.01 || !pointInside(point))
        return nullptr;
    // Goes from the back of the list, since the last subview is drawn on top.
    for (auto it = m_Subviews.rbegin(); it != m_Subviews.rend(); ++it)
    {
        OverlayView* sub = it->get();
        const OverlayRect f = sub->presentationFrame();
        if (OverlayView* hit = sub->hitTest({point.x - f.x - sub->presentationTranslationX(), point.y - f.y}))
            return hit;
    }
    return this;
}

void OverlayView::touchesBegan(const OverlayTouch& touch)
{
    // Passes the touch up one level at a time until an override takes it or the top view is
    // reached; the other three handlers do the same.
    if (m_Superview)
        m_Superview->touchesBegan(touch);
}

void OverlayView::touchesMoved(const OverlayTouch& touch)
{
    if (m_Superview)
        m_Superview->touchesMoved(touch);
}

void OverlayView::touchesEnded(const OverlayTouch& touch)
{
    if (m_Superview)
        m_Superview->touchesEnded(touch);
}

void OverlayView::touchesCancelled(const OverlayTouch& touch)
{
    if (m_Superview)
        m_Superview->touchesCancelled(touch);
}

void OverlayView::addGestureRecognizer(const std::shared_ptr<OverlayGestureRecognizer>& recognizer)
{
    if (!recognizer)
        return;
    recognizer->setView(this);
    m_Recognizers.push_back(recognizer);
}

void OverlayView::removeGestureRecognizer(OverlayGestureRecognizer* recognizer)
{
    auto it = std::find_if(m_Recognizers.begin(), m_Recognizers.end(), [recognizer](const auto& r) { return r.get() == recognizer; });
    if (it == m_Recognizers.end())
        return;
    (*it)->setView(nullptr);
    m_Recognizers.erase(it);
}

bool OverlayView::isVisibleForDrawing() const
{
    // Looks at this view's own flags only. Hidden superviews are handled by collectDrawnArea,
    // which does not go below them.
    return !m_Hidden && presentationAlpha() > 0.0;
}

void OverlayView::collectDrawnArea(OverlayPoint origin, OverlayRegion& area) const
{
    if (!isVisibleForDrawing())
        return;
    const OverlayRect f = presentationFrame();
    const OverlayRect self = {origin.x + f.x + presentationTranslationX(), origin.y + f.y, f.width, f.height};
    // A plain container adds nothing itself, so it does not widen the region, but its subviews are
    // still visited.
    if (m_BackgroundColor.a > 0 || m_Pattern || drawsContent())
        area.add(self);
    // Subviews are added at full size even if clipsToBounds cuts them when drawn.
    for (const auto& sub : m_Subviews)
        sub->collectDrawnArea({self.x, self.y}, area);
}

void OverlayView::render(OverlayCanvas& canvas, OverlayPoint originPixels, double scale, double alpha)
{
    if (m_Hidden)
        return;
    // Alpha multiplies down the tree: 0.5 inside 0.5 draws at 0.25. At zero the whole subtree is
    // skipped.
    const double a = alpha * presentationAlpha();
    if (a <= 0)
        return;
    const OverlayRect f = presentationFrame();
    const OverlayRect px = {originPixels.x + (f.x + presentationTranslationX()) * scale, originPixels.y + f.y * scale,
                            f.width * scale, f.height * scale};
    // Only the fill and clip use rounded edges. Content and subviews get the unrounded px, so
    // rounding errors do not add up with depth.
    const OverlayRect edges = OnPixelGrid(px);
    if (m_Pattern)
    {
        // The clip keeps the pattern within the view's edges. The corner radius applies to the
        // colour fill only.
        canvas.PushClip(edges);
        canvas.DrawPattern(*m_Pattern, edges, a, scale);
        canvas.PopClip();
    }
    else if (m_BackgroundColor.a > 0)
        canvas.FillRect(edges, m_BackgroundColor, a, m_CornerRadius * scale);
    // Set after the background and held over both content and subviews; it must be popped under
    // the same condition to keep the canvas's clips paired.
    if (clipsToBounds)
        canvas.PushClip(edges);
    drawContent(canvas, px, scale, a);
    // Iterates a copy, so drawing code that changes the subviews cannot upset the loop.
    for (auto& sub : std::vector<std::shared_ptr<OverlayView>>(m_Subviews))
        sub->render(canvas, {px.x, px.y}, scale, a);
    if (clipsToBounds)
        canvas.PopClip();
}

void OverlayView::setNeedsDisplay()
{
    // Nothing is marked on the view itself; the request goes to the application as a whole.
    OverlayApplication::Shared().setNeedsDisplay();
}

void OverlayGestureRecognizer::touchBegan(const OverlayTouch& touch)
{
    if (!enabled)
        return;
    m_Tracking = true;
    m_State = kPossible;
    m_Start = touch.location;
}

void OverlayGestureRecognizer::touchMoved(const OverlayTouch& touch)
{
    // Measured in a straight line from the start: a move of 6 and 8 is exactly 10 and still a tap.
    // After a failure, moving back does not help, because tracking has stopped.
    if (m_Tracking && std::hypot(touch.location.x - m_Start.x, touch.location.y - m_Start.y) > 10.0)
    {
        m_Tracking = false;
        m_State = kFailed;
    }
}

void OverlayGestureRecognizer::touchEnded(const OverlayTouch& touch)
{
    // Checked again here, since the recognizer may have been disabled while the finger was down.
    if (!m_Tracking || !enabled)
        return;
    m_Tracking = false;
    m_State = kEnded;
    if (m_Action)
    {
        // Runs a copy, because the action may call removeTarget, which would otherwise destroy the
        // function while it is running.
        Action action = m_Action;
        action(this);
    }
    // kEnded is therefore seen only by the action itself.
    m_State = kPossible;
}

void OverlayGestureRecognizer::touchCancelled(const OverlayTouch&)
{
    // The action is not called, and kCancelled stays until the next touchBegan.
    m_Tracking = false;
    m_State = kCancelled;
}
