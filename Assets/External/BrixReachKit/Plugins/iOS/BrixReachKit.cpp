#include "Assets/External/BrixReachKit/Plugins/iOS/BrixReachKit.h"

#include <mutex>
#include <sys/stat.h>

#include "Assets/External/BrixReachKit/Plugins/iOS/BNAnalytics.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BNDebug.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BNTileViewController.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BNUtils.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BNVelmo.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BNWebViewController.h"
#include "Classes/ShellNotifications.h"
#include "Platform/Overlay/OverlayApplication.h"
#include "Platform/Overlay/OverlayFont.h"

namespace
{
OverlayViewController* RootController()
{
    OverlayWindow* window = OverlayApplication::Shared().keyWindow();
    return window != nullptr ? window->rootViewController() : nullptr;
}

bool FileExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string MissingMovieWarning(const std::string& path)
{
    return "WARNING! Couldn't find intro movie at path: " + path +
           ". The movie file should be located in the StreamingAssets folder in the Velmo project.";
}

std::string NumberText(double value)
{
    char text[32];
    snprintf(text, sizeof(text), "%g", value);
    return text;
}

// Made once and kept to the process's end (it observes the shell's
// notification centre, which goes at exit).
std::shared_ptr<BrixReachKit>& Instance()
{
    static std::shared_ptr<BrixReachKit>* instance = new std::shared_ptr<BrixReachKit>;
    return *instance;
}
} // namespace

std::string BNMoviePathWithExtension(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + ".mp4";
    return path;
}

std::string BNIntroMoviePath(const std::string& name)
{
    return BNUtils::mainBundlePath() + "/Data/Raw/" + BNMoviePathWithExtension(name);
}

void BrixReachKit::initialize()
{
    static std::once_flag once;
    std::call_once(once, [] {
        registerCustomFontWithName("VAGRoundedStd-Black.otf");
        registerCustomFontWithName("VAGRoundedStd-Light.otf");
    });
}

bool BrixReachKit::registerCustomFontWithName(const std::string& fileName)
{
    std::string error;
    if (!OverlayFont::RegisterFontFile(BNUtils::frameworkResourcePath(fileName), error))
    {
        BNDebug::log("Failed to load font: " + error);
        return false;
    }
    return true;
}

BrixReachKit& BrixReachKit::sharedInstance()
{
    static std::once_flag once;
    std::call_once(once, [] {
        initialize();
        Instance().reset(new BrixReachKit);
    });
    return *Instance();
}

BrixReachKit::BrixReachKit()
{
    ShellNotificationCenter& center = ShellNotificationCenter::Default();
    center.AddObserver(this, kShellApplicationDidEnterBackgroundNotification, [this](const ShellNotification&) { didEnterBackground(); });
    center.AddObserver(this, kShellApplicationDidBecomeActiveNotification, [this](const ShellNotification&) { didBecomeActive(); });
}

BrixReachKit::~BrixReachKit()
{
    ShellNotificationCenter::Default().RemoveObserver(this, nullptr);
}

void BrixReachKit::resetForTests()
{
    webViewController.reset();
    promoTileViewController.reset();
    parentsTileViewController.reset();
    moviePlayer.reset();
    tapGestureRecognizer.reset();
    m_BlockingView.reset();
}

void BrixReachKit::openURL(const std::string& url, bool modally, const std::string& prefix)
{
    OverlayViewController* root = RootController();
    if (root == nullptr)
    {
        BNSystemLog("BrixReachKit: there is no root view controller for the page " + url);
        return;
    }
    std::shared_ptr<BNWebViewController> controller = BNWebViewController::initWithLayoutResource("BNWebView");
    webViewController = controller;
    controller->view()->setFrame(root->view()->bounds());
    controller->isModal = modally;
    controller->setPrefix(prefix);
    // The block empties the property only while it still holds this page: a
    // newer page opened meanwhile stays reachable.
    std::weak_ptr<BrixReachKit> weakSelf = Instance();
    std::weak_ptr<BNWebViewController> weakPage = controller;
    controller->deallocateBlock = [weakSelf, weakPage] {
        BNDebug::log("Deallocating webview controller from BrixReachKit");
        std::shared_ptr<BrixReachKit> self = weakSelf.lock();
        if (self && self->webViewController && self->webViewController == weakPage.lock())
            self->webViewController.reset();
    };
    controller->openURL(url);
    BNDebug::log(std::string("Is modal? ") + (modally ? "YES" : "NO"));
    if (modally)
        root->presentViewController(controller, false, nullptr);
    else
    {
        root->addChildViewController(controller);
        root->view()->addSubview(controller->view());
        controller->didMoveToParentViewController(root);
    }
}

void BrixReachKit::closeWebView()
{
    if (webViewController)
    {
        std::shared_ptr<BNWebViewController> page = webViewController;
        page->closeWebView();
    }
}

void BrixReachKit::showPromoTileWithURL(const std::string& url)
{
    if (!promoTileViewController)
        promoTileViewController = BNTileViewController::createPromoTile();
    promoTileViewController->showPromoWithURL(url);
}

void BrixReachKit::hidePromoTileAnimated(bool animated)
{
    if (promoTileViewController)
        promoTileViewController->hidePromoAnimated(animated);
}

void BrixReachKit::showParentsTileAnimated(bool animated)
{
    if (!parentsTileViewController)
        parentsTileViewController = BNTileViewController::createParentsTile();
    parentsTileViewController->showParents(animated);
}

void BrixReachKit::hideParentsTileAnimated(bool animated)
{
    if (parentsTileViewController)
        parentsTileViewController->hideParents(animated);
}

void BrixReachKit::startMovie(const std::shared_ptr<OverlayMoviePlayer>& movie)
{
    moviePlayer = movie;
    movie->prepareToPlay();
    if (OverlayViewController* root = RootController())
    {
        movie->view()->setFrame(root->view()->bounds());
        root->view()->addSubview(movie->view());
    }
    else
        BNSystemLog("BrixReachKit: there is no root view controller for the movie " + movie->contentURL());
}

void BrixReachKit::playIntroMovie(const std::string& name)
{
    BNVelmo::pause();
    BNDebug::log("Play intro movie: " + name);
    const std::string path = BNIntroMoviePath(name);
    if (!FileExists(path))
        BNSystemLog(MissingMovieWarning(path));
    std::shared_ptr<OverlayMoviePlayer> movie = OverlayMoviePlayer::initWithContentURL("file://" + path);
    movie->controlStyle = kMovieControlStyleNone;
    movie->setBackgroundColor(OverlayColor::White());
    movie->setFullscreen(true);
    movie->scalingMode = kMovieScalingModeAspectFill;
    startMovie(movie);

    m_BlockingView = std::make_shared<BNBlockingView>(movie->view()->bounds());
    m_BlockingView->autoresizingMask = kOverlayFlexibleWidth | kOverlayFlexibleHeight;
    movie->view()->addSubview(m_BlockingView);
    tapGestureRecognizer = std::make_shared<OverlayGestureRecognizer>([this](OverlayGestureRecognizer* r) { handleTap(r); });
    tapGestureRecognizer->enabled = false;
    m_BlockingView->addGestureRecognizer(tapGestureRecognizer);
    std::weak_ptr<BrixReachKit> weak = Instance();
    std::weak_ptr<OverlayGestureRecognizer> recognizer = tapGestureRecognizer;
    OverlayApplication::Shared().after(1.0, [weak, recognizer] {
        auto self = weak.lock();
        auto tap = recognizer.lock();
        if (self && tap && self->tapGestureRecognizer == tap)
            tap->enabled = true;
    });
    movie->onPlaybackDidFinish = [weak](MovieFinishReason) {
        if (auto self = weak.lock())
            self->didFinishPlayingMovie();
    };
    movie->play();
}

void BrixReachKit::playMovie(const std::string& path, const OverlayColor& backgroundColor, double startTime, bool aspectFit)
{
    BNVelmo::pause();
    BNDebug::log("Play movie with path: " + path + ", backgroundColor: " + OverlayColorToString(backgroundColor) +
                 ", startTime: " + NumberText(startTime) + ", aspectFit: " + (aspectFit ? "1" : "0"));
    const std::string file = BNMoviePathWithExtension(path);
    if (!FileExists(file))
        BNSystemLog(MissingMovieWarning(file));
    std::shared_ptr<OverlayMoviePlayer> movie = OverlayMoviePlayer::initWithContentURL("file://" + file);
    movie->controlStyle = kMovieControlStyleFullscreen;
    movie->setBackgroundColor(backgroundColor);
    movie->initialPlaybackTime = startTime;
    movie->setFullscreen(true);
    movie->scalingMode = aspectFit ? kMovieScalingModeAspectFit : kMovieScalingModeAspectFill;
    startMovie(movie);
    std::weak_ptr<BrixReachKit> weak = Instance();
    movie->onPlaybackStateDidChange = [weak] {
        if (auto self = weak.lock())
            self->moviePlaybackStateChanged();
    };
    auto finished = [weak] {
        if (auto self = weak.lock())
            self->didFinishPlayingMovie();
    };
    movie->onDidExitFullscreen = finished;
    movie->onPlaybackDidFinish = [finished](MovieFinishReason) { finished(); };
    movie->play();
}

void BrixReachKit::handleTap(OverlayGestureRecognizer* recognizer)
{
    if (recognizer == tapGestureRecognizer.get() && recognizer->state() == OverlayGestureRecognizer::kEnded && moviePlayer)
        moviePlayer->stop();
}

void BrixReachKit::didFinishPlayingMovie()
{
    BNDebug::log("Did finish playing movie");
    if (moviePlayer)
    {
        // The did-exit-full-screen observation stays, as it was registered.
        moviePlayer->onPlaybackDidFinish = nullptr;
        moviePlayer->onPlaybackStateDidChange = nullptr;
    }
    if (tapGestureRecognizer)
    {
        tapGestureRecognizer->removeTarget();
        if (OverlayView* view = tapGestureRecognizer->view())
            view->removeGestureRecognizer(tapGestureRecognizer.get());
        tapGestureRecognizer.reset();
    }
    m_BlockingView.reset();
    if (moviePlayer)
    {
        moviePlayer->view()->removeFromSuperview();
        moviePlayer.reset();
    }
    BNVelmo::resume();
}

void BrixReachKit::didEnterBackground()
{
    if (moviePlayer)
        moviePlayer->pause();
    BNEventAnalytics::trackEvent("App Closed");
}

void BrixReachKit::didBecomeActive()
{
    if (moviePlayer)
    {
        BNVelmo::pause();
        moviePlayer->play();
    }
    BNEventAnalytics::timeEvent("App Closed");
}
