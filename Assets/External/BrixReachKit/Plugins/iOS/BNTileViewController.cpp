/*
 * Shows two image buttons over the root view controller's view, one at the top left and one at the
 * bottom right, and reports taps to the game as messages. A factory method creates a tile and
 * attaches it, the move to a parent fixes the anchor corner, and the show methods size the view
 * from its image and that anchor. Tiles start hidden and ignore touches until shown. Animation and
 * image-load callbacks hold the controller weakly and do nothing once it is gone.
 */
#include "Assets/External/BrixReachKit/Plugins/iOS/BNTileViewController.h"

#include "Assets/External/BrixReachKit/Plugins/iOS/BNDebug.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BNUtils.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BNVelmo.h"
#include "Platform/Overlay/OverlayAnimation.h"
#include "Platform/Overlay/OverlayApplication.h"
#include "Platform/WebView/WebImageLoader.h"

// Without a key window or a root controller this only logs and returns; the factory methods still
// hand back the tile, unattached.
void BNTileViewController::setupTileViewController(const std::shared_ptr<BNTileViewController>& tile)
{
    OverlayWindow* window = OverlayApplication::Shared().keyWindow();
    OverlayViewController* root = window != nullptr ? window->rootViewController() : nullptr;
    if (root == nullptr)
    {
        BNSystemLog("BrixReachKit: there is no root view controller for the tiles");
        return;
    }
    root->addChildViewController(tile);
    root->view()->addSubview(tile->view());
}

std::shared_ptr<BNParentsTileViewController> BNTileViewController::createParentsTile()
{
    auto tile = std::make_shared<BNParentsTileViewController>();
    setupTileViewController(tile);
    return tile;
}

std::shared_ptr<BNPromoTileViewController> BNTileViewController::createPromoTile()
{
    auto tile = std::make_shared<BNPromoTileViewController>();
    setupTileViewController(tile);
    return tile;
}

// Builds the button that the show and hide methods use, so the view has to be loaded before they
// touch it.
void BNTileViewController::viewDidLoad()
{
    const std::shared_ptr<OverlayView>& v = view();
    v->setFrame(OverlayRect());
    v->setHidden(true);
    button = std::make_shared<OverlayButton>(v->bounds());
    // The view starts with an empty frame; the flexible width and height let the button grow with
    // it when a show method sets the real frame.
    button->autoresizingMask = kOverlayFlexibleWidth | kOverlayFlexibleHeight;
    button->userInteractionEnabled = false;
    button->setBackgroundColor(OverlayColor::Clear());
    // The controller owns the button and the button keeps this handler, so a strong capture would
    // form a cycle and neither would be freed.
    std::weak_ptr<OverlayViewController> weak = shared_from_this();
    button->addTouchUpInside([weak](OverlayButton*) {
        if (auto self = std::static_pointer_cast<BNTileViewController>(weak.lock()))
            self->buttonTapped();
    });
    v->addSubview(button);
}

OverlaySize BNTileViewController::applicationSize() const
{
    // Application frames are not swapped in landscape from system version 8 on.
    return OverlayApplication::Shared().applicationFrame().size();
}

// Works out the corner from which the show methods place the tile, so it must run before them. A
// null parent means removal and leaves the anchor as it was.
void BNTileViewController::willMoveToParentViewController(OverlayViewController* parent)
{
    if (parent == nullptr)
        return;
    // The overlay behaves as system version 11 on: views have safe-area insets.
    const OverlayEdgeInsets insets = parent->view()->safeAreaInsets();
    const OverlaySize size = applicationSize();
    // With a 390 by 844 frame and a top inset of 47, alignment 0 gives (0, 47), 1 gives (390, 47)
    // and 3 gives (390, 844). The insets move only the top corners; another value keeps the
    // present anchor.
    switch (tileAlignment)
    {
        case 0: anchor = {insets.left, insets.top}; break;
        case 1: anchor = {size.width - insets.right, insets.top}; break;
        case 2: anchor = {0, size.height}; break;
        case 3: anchor = {size.width, size.height}; break;
        default: break;
    }
}

// The subclass constructor sets the method name in callback; the message itself carries no text.
void BNTileViewController::buttonTapped()
{
    BNVelmo::sendMessageToGameObject(kBrixReachKitGameObject, callback, "");
}

BNParentsTileViewController::BNParentsTileViewController()
{
    // Set in the constructor because the anchor is computed from it when the tile is attached.
    tileAlignment = 0;
    callback = "OnParentsTap";
}

void BNParentsTileViewController::showParents(bool)
{
    std::shared_ptr<OverlayImage> image = BNUtils::bundleImageNamed("for_parents_button");
    const OverlaySize size = image ? image->size() : OverlaySize();
    const std::shared_ptr<OverlayView>& v = view();
    // The view is larger than the image, which the button centres, so the touch area has a margin:
    // a 60 by 40 image gives a 90 by 60 view. With no image it is 30 by 20.
    v->setFrame({anchor.x, anchor.y, size.width + 30, size.height + 20});
    button->setImage(image);
    button->imageContentMode = kOverlayContentCenter;
    v->setHidden(false);
    button->userInteractionEnabled = true;
    // The fade starts from fully transparent, so this comes before the animation to 1.
    button->setAlpha(0);
    v->removeAllAnimations();
    std::shared_ptr<OverlayButton> target = button;
    OverlayAnimator::Animate(0.2, [target] { target->setAlpha(1); });
}

void BNParentsTileViewController::hideParents(bool)
{
    const std::shared_ptr<OverlayView>& v = view();
    v->removeAllAnimations();
    std::shared_ptr<OverlayButton> target = button;
    std::weak_ptr<OverlayViewController> weak = shared_from_this();
    OverlayAnimator::Animate(0.2, [target] { target->setAlpha(0); },
                             [weak](bool finished) {
                                 auto self = std::static_pointer_cast<BNParentsTileViewController>(weak.lock());
                                 // An animation that did not finish changes nothing here. Hiding
                                 // waits for the end because a hidden view would show no fade.
                                 if (!self || !finished)
                                     return;
                                 self->view()->setHidden(true);
                                 self->button->userInteractionEnabled = false;
                             });
}

BNPromoTileViewController::BNPromoTileViewController()
{
    tileAlignment = 3;
    callback = "OnPromoTap";
}

// The tile appears only when the image has loaded, which may be after a later hide call;
// stateVisible carries the latest wish into the callback.
void BNPromoTileViewController::showPromoWithURL(const std::string& url)
{
    BNDebug::log("Showing promo with URL: " + url);
    stateVisible = true;
    // Called for its effect: loading the view creates the button passed to the loader below.
    view();
    std::weak_ptr<OverlayViewController> weak = shared_from_this();
    WebImageLoadIntoButton(button, url, [weak](std::shared_ptr<OverlayImage> image, const std::string& error) {
        auto self = std::static_pointer_cast<BNPromoTileViewController>(weak.lock());
        if (!self)
            return;
        if (!self->stateVisible)
        {
            BNDebug::log("State is hidden - won't show promo tile");
            return;
        }
        // A failed load leaves the view and its touch setting as they were.
        if (!error.empty() || !image)
        {
            BNSystemLog("Couldnt load promo image, not showing button: " + error);
            return;
        }
        const double scale = OverlayApplication::Shared().screenScale();
        // Turns pixels into layout units: 360 by 240 pixels at scale 3 become 120 by 80.
        const double w = image->pixelWidth() / scale, h = image->pixelHeight() / scale;
        // The anchor is the bottom right corner, so the tile starts just below the frame and
        // slides up by its own height. With anchor (390, 844) and a 120 by 80 image, it goes from
        // (270, 844) to (270, 764).
        const OverlayRect start = {self->anchor.x - w, self->anchor.y, w, h};
        const OverlayRect end = start.offsetBy(0, -h);
        const std::shared_ptr<OverlayView>& v = self->view();
        v->removeAllAnimations();
        v->setHidden(false);
        self->button->userInteractionEnabled = true;
        v->setFrame(start);
        BNDebug::log("Animate promo tile from: " + OverlayRectToString(start) + " to: " + OverlayRectToString(end));
        std::shared_ptr<OverlayView> target = v;
        OverlayAnimator::Animate(0.2, [target, end] { target->setFrame(end); });
    });
}

void BNPromoTileViewController::hidePromoAnimated(bool animated)
{
    // Cleared first, so an image still loading is dropped when it arrives.
    stateVisible = false;
    const std::shared_ptr<OverlayView>& v = view();
    // Reverses the slide of the show: a tile 80 high at y 764 goes down to 844.
    const OverlayRect target = v->frame().offsetBy(0, v->frame().height);
    v->removeAllAnimations();
    // Without animation the end state is applied at once; otherwise the completion below applies
    // it after the slide.
    if (!animated)
    {
        v->setFrame(target);
        v->setHidden(true);
        button->userInteractionEnabled = false;
        return;
    }
    std::shared_ptr<OverlayView> moved = v;
    std::weak_ptr<OverlayViewController> weak = shared_from_this();
    OverlayAnimator::Animate(0.2, [moved, target] { moved->setFrame(target); },
                             [weak](bool finished) {
                                 auto self = std::static_pointer_cast<BNPromoTileViewController>(weak.lock());
                                 // Skipping an unfinished slide keeps a stale hide from switching
                                 // off a tile that has been shown again.
                                 if (!self || !finished)
                                     return;
                                 self->view()->setHidden(true);
                                 self->button->userInteractionEnabled = false;
                             });
}
