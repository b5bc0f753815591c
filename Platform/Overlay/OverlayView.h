#pragma once
// The overlay's retained views: a tree of rectangles over the game's frame,
// each with a frame in its superview's coordinates, a background colour or
// pattern image, alpha, hidden and user-interaction flags, a corner radius
// and the layer's horizontal translation. Views are shared: a superview
// holds its subviews, a subview knows its superview without holding it.
//
// Frame, alpha and translation have a model value (what was last set) and a
// presentation value (what an animation in flight shows); drawing and hit
// testing use the presentation. Main thread only.
#include <functional>
#include <typeinfo>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Overlay/OverlayImage.h"
#include "Platform/Overlay/OverlayTypes.h"

class OverlayCanvas;
class OverlayViewController;
class OverlayWindow;
class OverlayAnimation;
class OverlayGestureRecognizer;

struct OverlayTouch
{
    int finger = 0;
    OverlayPoint location; // in the window
    double timestamp = 0;
};

// A turn of a mouse wheel (or a touchpad's two-finger scroll) over the
// overlay: in wheel steps, fractions for a precise device; positive y turns
// away from the user (towards a page's top), positive x to the right.
struct OverlayWheel
{
    OverlayPoint location; // in the window
    double stepsX = 0;
    double stepsY = 0;
};

// Resizing with the superview.
enum
{
    kOverlayResizeNone = 0,
    kOverlayFlexibleWidth = 1 << 1,
    kOverlayFlexibleHeight = 1 << 4
};

class OverlayView : public std::enable_shared_from_this<OverlayView>
{
public:
    explicit OverlayView(const OverlayRect& frame = OverlayRect());
    virtual ~OverlayView();
    OverlayView(const OverlayView&) = delete;
    OverlayView& operator=(const OverlayView&) = delete;

    template<class T = OverlayView, class... Args>
    static std::shared_ptr<T> Make(Args&&... args)
    {
        return std::make_shared<T>(std::forward<Args>(args)...);
    }

    // Geometry (points).
    const OverlayRect& frame() const { return m_Frame; }
    virtual void setFrame(const OverlayRect& frame);
    OverlayRect bounds() const { return {0, 0, m_Frame.width, m_Frame.height}; }
    OverlayRect presentationFrame() const;
    int autoresizingMask = kOverlayResizeNone;

    // Appearance.
    const OverlayColor& backgroundColor() const { return m_BackgroundColor; }
    void setBackgroundColor(const OverlayColor& color);
    // A pattern image as background (repeated from the top left); replaces the colour.
    void setBackgroundPatternImage(std::shared_ptr<OverlayImage> image);
    const std::shared_ptr<OverlayImage>& backgroundPatternImage() const { return m_Pattern; }
    double alpha() const { return m_Alpha; }
    void setAlpha(double alpha);
    double presentationAlpha() const;
    bool isHidden() const { return m_Hidden; }
    void setHidden(bool hidden);
    bool userInteractionEnabled = true;
    double cornerRadius() const { return m_CornerRadius; }
    void setCornerRadius(double radius);
    bool clipsToBounds = false;
    // The layer's "transform.translation.x".
    double translationX() const { return m_TranslationX; }
    void setTranslationX(double x);
    double presentationTranslationX() const;
    int tag = 0;

    // Hierarchy.
    void addSubview(const std::shared_ptr<OverlayView>& view);
    void insertSubviewAtIndex(const std::shared_ptr<OverlayView>& view, size_t index);
    void removeFromSuperview();
    void bringSubviewToFront(OverlayView* view);
    const std::vector<std::shared_ptr<OverlayView>>& subviews() const { return m_Subviews; }
    OverlayView* superview() const { return m_Superview; }
    virtual OverlayWindow* window() const;
    bool isDescendantOf(const OverlayView* view) const;

    // Coordinates (presentation geometry).
    OverlayPoint convertPointToWindow(OverlayPoint point) const;
    OverlayPoint convertPointFromWindow(OverlayPoint point) const;
    OverlayRect convertRectToView(const OverlayRect& rect, const OverlayView* view) const;
    OverlayPoint convertPointToView(OverlayPoint point, const OverlayView* view) const;
    // How far the screen's safe area lies inside each edge of the view (its
    // model frame in its window; zero for a view in no window): the parts
    // of the view a notch or a system bar may cover.
    OverlayEdgeInsets safeAreaInsets() const;

    // Layer animations by key; adding replaces one of the same key.
    void addAnimation(const std::shared_ptr<OverlayAnimation>& animation, const std::string& key);
    void removeAllAnimations();
    void removeAnimation(const std::string& key);
    std::shared_ptr<OverlayAnimation> animationForKey(const std::string& key) const;
    bool hasAnimations() const { return !m_Animations.empty(); }
    const std::vector<std::pair<std::string, std::shared_ptr<OverlayAnimation>>>& animations() const { return m_Animations; }

    // Touches. The hit view is the deepest visible, interactive view under
    // the point; a view's touch handlers pass a touch on to its superview
    // unless they take it.
    virtual OverlayView* hitTest(OverlayPoint point);
    virtual bool pointInside(OverlayPoint point) const;
    virtual void touchesBegan(const OverlayTouch& touch);
    virtual void touchesMoved(const OverlayTouch& touch);
    virtual void touchesEnded(const OverlayTouch& touch);
    virtual void touchesCancelled(const OverlayTouch& touch);
    // A wheel turned over the view: true when it scrolled by it (or keeps
    // it); false passes it on to the superview.
    virtual bool scrollWheel(const OverlayWheel& wheel) { return false; }
    void addGestureRecognizer(const std::shared_ptr<OverlayGestureRecognizer>& recognizer);
    void removeGestureRecognizer(OverlayGestureRecognizer* recognizer);
    const std::vector<std::shared_ptr<OverlayGestureRecognizer>>& gestureRecognizers() const { return m_Recognizers; }

    // The controller whose view this is (set when the controller loads it).
    OverlayViewController* viewController() const { return m_Controller; }
    void setViewController(OverlayViewController* controller) { m_Controller = controller; }

    // Drawing: the background, then drawContent, then the subviews, at the
    // canvas's scale (pixels per point) with the inherited alpha.
    void render(OverlayCanvas& canvas, OverlayPoint originPixels, double scale, double alpha);
    // The view's own content inside 'rectPixels' (its bounds on the canvas).
    virtual void drawContent(OverlayCanvas& canvas, const OverlayRect& rectPixels, double scale, double alpha) {}
    // Whether drawContent draws anything (a plain view or a window does not).
    virtual bool drawsContent() const { return false; }
    // Whether the view or a subview shows anything (visible and opaque enough).
    bool isVisibleForDrawing() const;
    // The area that rendering this view touches, in window points: the
    // frames of the view and its subviews that draw, added to the region.
    void collectDrawnArea(OverlayPoint origin, OverlayRegion& area) const;
    // Something about the view changed that the next composite must show.
    void setNeedsDisplay();
    // Frame changes of the superview resize a view with a flexible mask.
    virtual void layoutSubviews() {}

protected:
    virtual void didMoveToWindow() {}
    // The appearance callbacks of the subtree's controllers when it joins or
    // leaves a window: the will- calls before the change, the did- calls after.
    void notifyAppearance(bool attached, bool done);

private:
    void resizeSubviews(const OverlaySize& oldSize);

    OverlayRect m_Frame;
    OverlayColor m_BackgroundColor;
    std::shared_ptr<OverlayImage> m_Pattern;
    double m_Alpha = 1.0;
    bool m_Hidden = false;
    double m_CornerRadius = 0;
    double m_TranslationX = 0;
    std::vector<std::shared_ptr<OverlayView>> m_Subviews;
    OverlayView* m_Superview = nullptr;
    OverlayViewController* m_Controller = nullptr;
    std::vector<std::pair<std::string, std::shared_ptr<OverlayAnimation>>> m_Animations;
    std::vector<std::shared_ptr<OverlayGestureRecognizer>> m_Recognizers;
};

// Recognises a tap (a touch that begins and ends without moving far) on its
// view or a subview, and calls its action with itself once ended.
class OverlayGestureRecognizer
{
public:
    enum State
    {
        kPossible = 0,
        kBegan = 1,
        kChanged = 2,
        kEnded = 3,
        kCancelled = 4,
        kFailed = 5
    };
    typedef std::function<void(OverlayGestureRecognizer*)> Action;

    explicit OverlayGestureRecognizer(Action action) : m_Action(std::move(action)) {}
    virtual ~OverlayGestureRecognizer() {}

    bool enabled = true;
    State state() const { return m_State; }
    OverlayView* view() const { return m_View; }
    void setView(OverlayView* view) { m_View = view; }
    // Drops the action (the target went away).
    void removeTarget() { m_Action = nullptr; }

    virtual void touchBegan(const OverlayTouch& touch);
    virtual void touchMoved(const OverlayTouch& touch);
    virtual void touchEnded(const OverlayTouch& touch);
    virtual void touchCancelled(const OverlayTouch& touch);

private:
    Action m_Action;
    State m_State = kPossible;
    OverlayView* m_View = nullptr;
    OverlayPoint m_Start;
    bool m_Tracking = false;
};
