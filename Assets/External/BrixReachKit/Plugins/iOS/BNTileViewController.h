#pragma once
// The two corner tiles over the game: the parents tile at the safe area's
// top left and the promotion tile at the bottom right, which shows an image
// loaded from a URL. A tap only tells the game ("OnParentsTap" or
// "OnPromoTap" to "BrixReachKit").
#include <memory>
#include <string>

#include "Platform/Overlay/OverlayControls.h"
#include "Platform/Overlay/OverlayViewController.h"

class BNParentsTileViewController;
class BNPromoTileViewController;

class BNTileViewController : public OverlayViewController
{
public:
    std::string callback;
    int64_t tileAlignment = 0; // 0 top left, 1 top right, 2 bottom left, 3 bottom right
    std::shared_ptr<OverlayButton> button;
    OverlayPoint anchor;

    // A child of the key window's root controller, its view on the root view.
    static void setupTileViewController(const std::shared_ptr<BNTileViewController>& tile);
    static std::shared_ptr<BNParentsTileViewController> createParentsTile();
    static std::shared_ptr<BNPromoTileViewController> createPromoTile();

    void viewDidLoad() override;
    void willMoveToParentViewController(OverlayViewController* parent) override;
    OverlaySize applicationSize() const;
    void buttonTapped();
};

class BNParentsTileViewController : public BNTileViewController
{
public:
    BNParentsTileViewController();
    // The animated flag is accepted and not consulted: both always animate.
    void showParents(bool animated);
    void hideParents(bool animated);
};

class BNPromoTileViewController : public BNTileViewController
{
public:
    BNPromoTileViewController();
    bool stateVisible = false;
    void showPromoWithURL(const std::string& url);
    void hidePromoAnimated(bool animated);
};
