#pragma once
// The library's controller: it registers the library's fonts, opens and
// closes the promotion or parents page, drives the two corner tiles, and
// plays movies over the game with the engine paused (the intro movie, which
// a tap skips after its first second, and other movies with full-screen
// controls). It times the app's foreground time as the event "App Closed".
#include <memory>
#include <string>

#include "Platform/Movie/OverlayMoviePlayer.h"
#include "Platform/Overlay/OverlayTypes.h"
#include "Platform/Overlay/OverlayView.h"

class BNWebViewController;
class BNPromoTileViewController;
class BNParentsTileViewController;

// Swallows every touch.
class BNBlockingView : public OverlayView
{
public:
    using OverlayView::OverlayView;
    void touchesBegan(const OverlayTouch&) override {}
    void touchesMoved(const OverlayTouch&) override {}
    void touchesEnded(const OverlayTouch&) override {}
    void touchesCancelled(const OverlayTouch&) override {}
};

class BrixReachKit : public std::enable_shared_from_this<BrixReachKit>
{
public:
    // The class's one-time set-up: the two fonts.
    static void initialize();
    static bool registerCustomFontWithName(const std::string& fileName);
    static BrixReachKit& sharedInstance();
    ~BrixReachKit();

    std::shared_ptr<BNWebViewController> webViewController;
    std::shared_ptr<BNPromoTileViewController> promoTileViewController;
    std::shared_ptr<BNParentsTileViewController> parentsTileViewController;
    std::shared_ptr<OverlayMoviePlayer> moviePlayer;
    std::shared_ptr<OverlayGestureRecognizer> tapGestureRecognizer;

    void openURL(const std::string& url, bool modally, const std::string& messagePrefix);
    void openURL(const std::string& url, bool modally) { openURL(url, modally, ""); }
    void closeWebView();
    void showPromoTileWithURL(const std::string& url);
    void hidePromoTileAnimated(bool animated);
    void showParentsTileAnimated(bool animated);
    void hideParentsTileAnimated(bool animated);
    void playIntroMovie(const std::string& name);
    void playMovie(const std::string& path, const OverlayColor& backgroundColor, double startTime, bool aspectFit);

    void didEnterBackground();
    void didBecomeActive();
    void moviePlaybackStateChanged() {}
    void didFinishPlayingMovie();
    void handleTap(OverlayGestureRecognizer* recognizer);
    // The view the movie's blocking view lives on (inspection).
    const std::shared_ptr<BNBlockingView>& blockingView() const { return m_BlockingView; }

    // Forgets the instance's state (tests).
    void resetForTests();

private:
    BrixReachKit();
    void startMovie(const std::shared_ptr<OverlayMoviePlayer>& movie);
    std::shared_ptr<BNBlockingView> m_BlockingView;
};

// The path of a movie: "mp4" added when it has no extension; the intro
// movie under "<bundle>/Data/Raw".
std::string BNMoviePathWithExtension(const std::string& path);
std::string BNIntroMoviePath(const std::string& name);
