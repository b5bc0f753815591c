// The corner tiles: where they sit, how they fade and slide, what a tap
// tells the game, and a promotion image that arrives too late or never.
#include "tests/BrixReachKit/ReachKitTestSupport.h"

#include "Assets/External/BrixReachKit/Plugins/iOS/BNTileViewController.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BrixReachKit.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BrixReachKitPlugin.h"
#include "Platform/Image/PNGFile.h"

namespace
{
void Tap(double x, double y)
{
    OverlayTouch touch;
    touch.location = {x, y};
    OverlayApplication::Shared().handleTouch(kOverlayTouchBegan, touch);
    OverlayApplication::Shared().handleTouch(kOverlayTouchEnded, touch);
}
} // namespace

class Tiles : public ReachKitControllerTest
{
protected:
    // A promotion image of one colour, as a "file://" URL.
    std::string PromoImage(int width, int height)
    {
        std::vector<uint8_t> pixels((size_t)width * height * 4);
        for (size_t i = 0; i < pixels.size(); i += 4)
            pixels[i] = 20, pixels[i + 1] = 200, pixels[i + 2] = 90, pixels[i + 3] = 255;
        const std::string path = folder().path() + "/promo.png";
        WritePNGFile(path.c_str(), pixels.data(), width, height, width * 4, false);
        return "file://" + path;
    }
    int Alpha(int x, int y)
    {
        uint8_t rgba[4];
        RenderedPixel(x, y, rgba);
        return rgba[3];
    }
};

TEST_F(Tiles, TheParentsTileSitsTopLeftFadesInAndTellsTheGameOfATap)
{
    BrixReachKitShowParentsTile(0);
    std::shared_ptr<BNParentsTileViewController> tile = BrixReachKit::sharedInstance().parentsTileViewController;
    ASSERT_TRUE(tile);
    // The image is 96 x 32 points; the tile adds (30, 20).
    EXPECT_EQ((OverlayRect{0, 0, 126, 52}), tile->view()->frame());
    EXPECT_EQ(0, Alpha(63, 26)) << "the fade starts from nothing";
    Advance(0.1);
    const int half = Alpha(63, 26);
    EXPECT_GT(half, 40);
    EXPECT_LT(half, 230);
    Advance(0.11);
    EXPECT_EQ(255, Alpha(63, 26));
    EXPECT_EQ(0, Alpha(200, 100)) << "nothing beyond the tile";

    Tap(63, 26);
    EXPECT_EQ((std::vector<QueuedMessage>{{"BrixReachKit", "OnParentsTap", ""}}), TakeMessages());
    // Shown again, the fade restarts from alpha 0.
    BrixReachKitShowParentsTile(1);
    EXPECT_EQ(0, Alpha(63, 26));
    Advance(0.25);
    BrixReachKitHideParentsTile(1);
    Advance(0.25);
    EXPECT_TRUE(tile->view()->isHidden());
    Tap(63, 26);
    EXPECT_TRUE(TakeMessages().empty()) << "a hidden tile takes no tap";
}

TEST_F(Tiles, ThePromoTileSlidesUpFromBelowTheBottomRightCorner)
{
    BNDebugEnable();
    BrixReachKitShowPromoTile(PromoImage(80, 60).c_str());
    std::shared_ptr<BNPromoTileViewController> tile = BrixReachKit::sharedInstance().promoTileViewController;
    ASSERT_TRUE(tile);
    EXPECT_TRUE(tile->stateVisible);
    Advance(1.0 / 60.0); // the image arrives
    EXPECT_FALSE(tile->view()->isHidden());
    EXPECT_EQ((OverlayRect{944, 708, 80, 60}), tile->view()->frame());
    EXPECT_TRUE(LogCapture::Contains("Animate promo tile from: {{944, 768}, {80, 60}} to: {{944, 708}, {80, 60}}"));
    EXPECT_EQ(0, Alpha(984, 740)) << "still below the edge";
    Advance(0.25);
    EXPECT_EQ(255, Alpha(984, 740));
    Tap(984, 740);
    EXPECT_EQ((std::vector<QueuedMessage>{{"BrixReachKit", "OnPromoTap", ""}}), TakeMessages());

    // Hidden without animation: below the edge at once.
    BrixReachKitHidePromoTile(0);
    EXPECT_TRUE(tile->view()->isHidden());
    EXPECT_EQ((OverlayRect{944, 768, 80, 60}), tile->view()->frame());
    EXPECT_FALSE(tile->stateVisible);
}

// A screen with a notch on the left in landscape and a bar at the bottom:
// the parents tile sits at the safe area's top-left corner, the promotion
// tile at the application frame's bottom-right corner without insets.
TEST_F(Tiles, OnANotchedScreenOnlyTheParentsTileKeepsToTheSafeArea)
{
    OverlayEdgeInsets insets;
    insets.top = 12;
    insets.left = 44;
    insets.bottom = 21;
    insets.right = 30;
    OverlayApplication::Shared().setSafeAreaInsets(insets);
    BrixReachKitShowParentsTile(1);
    std::shared_ptr<BNParentsTileViewController> parents = BrixReachKit::sharedInstance().parentsTileViewController;
    ASSERT_TRUE(parents);
    EXPECT_EQ((OverlayRect{44, 12, 126, 52}), parents->view()->frame());
    Advance(0.25);
    EXPECT_EQ(0, Alpha(20, 26)) << "nothing under the notch";
    EXPECT_EQ(255, Alpha(44 + 63, 12 + 26));

    BrixReachKitShowPromoTile(PromoImage(80, 60).c_str());
    Advance(0.25);
    std::shared_ptr<BNPromoTileViewController> promo = BrixReachKit::sharedInstance().promoTileViewController;
    ASSERT_TRUE(promo);
    EXPECT_EQ((OverlayRect{944, 708, 80, 60}), promo->view()->frame());
}

TEST_F(Tiles, APromoTileHiddenBeforeItsImageArrivesIsNeverShown)
{
    BNDebugEnable();
    BrixReachKitShowPromoTile(PromoImage(80, 60).c_str());
    BrixReachKitHidePromoTile(1);
    Advance(0.5);
    std::shared_ptr<BNPromoTileViewController> tile = BrixReachKit::sharedInstance().promoTileViewController;
    EXPECT_TRUE(tile->view()->isHidden());
    EXPECT_TRUE(LogCapture::Contains("State is hidden - won't show promo tile"));
    EXPECT_EQ(0, Alpha(984, 740));

    BrixReachKitShowPromoTile(("file://" + folder().path() + "/none.png").c_str());
    Advance(0.5);
    EXPECT_TRUE(tile->view()->isHidden());
    EXPECT_TRUE(LogCapture::Contains("Couldnt load promo image, not showing button: "));
}
