/*
 * Plays one full-screen movie at a time while the engine stays paused. PlayFullScreenMovie ends
 * whatever is running and creates a playback, whose constructor pauses the engine and queues the
 * real start. TickFullScreenVideo then drives everything: it runs queued work, deletes finished
 * playbacks, updates the player and returns the frame to show. Every ending, whether by the
 * movie's end, an error, a tap or a stop, goes through the playback's finish(), which can run more
 * than once, gives up the player, clears the current pointer and resumes the engine. Players and
 * playbacks are deleted later, from queues, because their own callbacks may still be running.
 */
#include "Classes/Video/FullScreenVideoPlayback.h"

#include <functional>
#include <sys/stat.h>
#include <vector>

#include "Platform/Video/MediaPlayer.h"
#include "Runtime/Misc/Startup/EngineEntryPoints.h"

const char* const AVLayerVideoGravityResizeAspect = "AVLayerVideoGravityResizeAspect";
const char* const AVLayerVideoGravityResizeAspectFill = "AVLayerVideoGravityResizeAspectFill";
const char* const AVLayerVideoGravityResize = "AVLayerVideoGravityResize";

// At most one of these two is set, since PlayFullScreenMovie stops both before it creates either.
// finish() clears the pointer and moves the object to the finished list, which then owns it.
MPVideoPlayback* currentMPVideoPlayback = nullptr;
AVKitVideoPlayback* currentAVKitVideoPlayback = nullptr;

namespace
{
// Work scheduled for the next turn of the run loop (the next tick), and
// playbacks that finished, deleted at the next tick.
std::vector<std::function<void()>> g_NextTurn;
std::vector<MPVideoPlayback*> g_FinishedMP;
std::vector<AVKitVideoPlayback*> g_FinishedAVKit;
VideoSize g_RootSize{1024, 768};

void RunNextTurn()
{
    // The swap lets a task queue more work: a start that fails inside this loop pushes its
    // player's deletion, which lands in the fresh vector and runs on the next turn instead of
    // growing the vector being iterated.
    std::vector<std::function<void()>> tasks;
    tasks.swap(g_NextTurn);
    for (auto& t : tasks)
        t();
}

void DeleteFinished()
{
    // Each destructor calls finish() again. By then the playback is no longer the current one, so
    // it isn't queued for a second deletion.
    std::vector<MPVideoPlayback*> mp;
    mp.swap(g_FinishedMP);
    for (MPVideoPlayback* p : mp)
        delete p;
    std::vector<AVKitVideoPlayback*> avkit;
    avkit.swap(g_FinishedAVKit);
    for (AVKitVideoPlayback* p : avkit)
        delete p;
}

// The engine is resumed by the playback's end only when it is still paused.
void ResumeEngineIfPaused()
{
    if (IsEnginePaused())
        SetEnginePaused(0);
}

bool IsPlayableURL(const std::string& url)
{
    if (url.empty())
        return false;
    std::string path = url.compare(0, 7, "file://") == 0 ? url.substr(7) : url;
    if (!path.empty() && path[0] == '/')
    {
        struct stat st;
        return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
    return true; // a stream: its loading tells
}
} // namespace

// ---------------------------------------------------------------- movie player

MoviePlayerController* MoviePlayerController::initWithContentURL(const std::string& url)
{
    // A null result is the only sign of an unplayable URL. Otherwise the caller owns the
    // controller, and nothing is loaded yet.
    if (!IsPlayableURL(url))
        return nullptr;
    MoviePlayerController* c = new MoviePlayerController;
    c->m_URL = url;
    c->player.delegate = c;
    return c;
}

MoviePlayerController::~MoviePlayerController() { player.unloadPlayer(); }

void MoviePlayerController::prepareToPlay()
{
    if (!player.readyToPlay())
        player.loadVideo(m_URL);
}

void MoviePlayerController::play()
{
    // Playing before the movie has loaded only records the wish and starts the load; onPlayerReady
    // reads the flag and begins playback.
    m_PlayWhenReady = true;
    if (player.readyToPlay())
        player.playToView(&view);
    else
        prepareToPlay();
}

void MoviePlayerController::pause()
{
    // Clearing the flag keeps a movie that is still loading from starting by itself once it
    // becomes ready.
    m_PlayWhenReady = false;
    player.pause();
}

void MoviePlayerController::stop()
{
    m_PlayWhenReady = false;
    player.pause();
    player.rewind();
}

void MoviePlayerController::onPlayerReady()
{
    // Both values are set before the observer hears of them, because it ends the playback on a
    // zero in either, and finish() clears the observer that the calls below still use.
    m_SourceType = 1; // a file
    m_MediaTypes = 1; // video
    if (observer)
    {
        observer->moviePlayBackSourceTypeAvailable();
        observer->moviePlayBackMediaTypesAvailable();
        observer->moviePlayBackNaturalSizeAvailable();
    }
    if (m_PlayWhenReady)
        player.playToView(&view);
}

void MoviePlayerController::onPlayerDidFinishPlayingVideo()
{
    if (observer)
        observer->moviePlayBackDidFinish();
}

void MoviePlayerController::onPlayerError(const VideoPlayerError*)
{
    // A failure has no callback of its own on the observer. Source type 0 makes
    // moviePlayBackSourceTypeAvailable call finish().
    m_SourceType = 0;
    if (observer)
        observer->moviePlayBackSourceTypeAvailable(); // an undetermined source ends the playback
}

// ---------------------------------------------------------------- movie-player kind

MPVideoPlayback::MPVideoPlayback(const std::string& url, VideoColor color, int64_t controls, int64_t scaling,
                                 bool cancel)
    : bgColor(color), controlMode(controls), scalingMode(scaling), cancelOnTouch(cancel)
{
    SetEnginePaused(1);
    RegisterViewControllerListener(this);
    // The start has to wait for a later turn: currentMPVideoPlayback is assigned only after this
    // constructor returns, and actuallyStartTheMovie gives up when it isn't the current playback.
    g_NextTurn.push_back([this, url] { actuallyStartTheMovie(url); });
}

MPVideoPlayback::~MPVideoPlayback() { finish(); }

bool MPVideoPlayback::RespondsTo(ShellListenerMethod method) const
{
    return method == kViewDidLayoutSubviews;
}

void MPVideoPlayback::actuallyStartTheMovie(const std::string& url)
{
    if (currentMPVideoPlayback != this)
        return; // finished before its start
    moviePlayer = MoviePlayerController::initWithContentURL(url);
    if (!moviePlayer)
    {
        // No player: nothing will ever end this playback, so it ends here
        // and the engine runs again.
        finish();
        return;
    }
    moviePlayer->backgroundColor = bgColor;
    moviePlayer->observer = this;
    moviePlayer->prepareToPlay();
    moviePlayer->controlStyle = controlMode;
    moviePlayer->scalingMode = scalingMode;
    if (cancelOnTouch)
        recognizer.reset(new UICancelGestureRecognizer);
    moviePlayer->play();
}

void MPVideoPlayback::moviePlayBackDidFinish() { finish(); }

void MPVideoPlayback::moviePlayBackSourceTypeAvailable()
{
    if (moviePlayer && moviePlayer->movieSourceType() == 0)
        finish();
}

void MPVideoPlayback::moviePlayBackMediaTypesAvailable()
{
    if (moviePlayer && moviePlayer->movieMediaTypes() == 0)
        finish();
}

void MPVideoPlayback::moviePlayBackNaturalSizeAvailable()
{
    // Only mode 1 is ever raised to 2, and only if the check accepts the movie's size against the
    // root size of the latest tick. Other requested modes stay as they are.
    if (moviePlayer && VideoPlayer::CheckScalingModeAspectFill(moviePlayer->naturalSize(), g_RootSize) &&
        moviePlayer->scalingMode == 1)
        moviePlayer->scalingMode = 2;
}

void MPVideoPlayback::audioRouteChanged()
{
    if (moviePlayer)
        moviePlayer->play();
}

void MPVideoPlayback::ViewDidLayoutSubviews(const ShellNotification&) {}

void MPVideoPlayback::handleTap(UICancelGestureRecognizer* r)
{
    if (r && r->state == 3)
        finish();
}

// Safe to repeat: the first call takes the player and the current pointer, and later ones, such as
// the destructor's, find both gone.
void MPVideoPlayback::finish()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (moviePlayer)
    {
        // The member is cleared and the observer detached before the player is stopped, so a
        // callback raised by pause() or stop() can't reach this playback and finish it again.
        MoviePlayerController* player = moviePlayer;
        moviePlayer = nullptr;
        player->observer = nullptr;
        player->pause();
        player->stop();
        // Its own callbacks may be on the stack: it goes at the next tick.
        g_NextTurn.push_back([player] { delete player; });
    }
    recognizer.reset();
    UnregisterViewControllerListener(this);
    if (currentMPVideoPlayback == this)
    {
        currentMPVideoPlayback = nullptr;
        g_FinishedMP.push_back(this);
    }
    ResumeEngineIfPaused();
}

// ---------------------------------------------------------------- player-view kind

AVKitVideoPlayback::AVKitVideoPlayback(const std::string& url, VideoColor color, bool controls,
                                       const std::string& gravity, bool cancel)
    : bgColor(color), videoGravity(gravity), showControls(controls), cancelOnTouch(cancel)
{
    SetEnginePaused(1);
    g_NextTurn.push_back([this, url] { actuallyStartTheMovie(url); });
}

AVKitVideoPlayback::~AVKitVideoPlayback() { finish(); }

bool AVKitVideoPlayback::IsSupported() { return true; } // the shell presents its own controller

void AVKitVideoPlayback::actuallyStartTheMovie(const std::string& url)
{
    if (currentAVKitVideoPlayback != this)
        return;
    // The controller and the delegate are in place before loadVideo, since onPlayerReady does
    // nothing without a controller. If the load is refused, nothing has been presented, so
    // finish() skips the dismissal.
    videoViewController.reset(new VideoViewController);
    videoViewController->showsPlaybackControls = showControls;
    videoViewController->backgroundColor = bgColor;
    videoViewController->videoGravity = videoGravity;
    if (cancelOnTouch)
        recognizer.reset(new UICancelGestureRecognizer);
    videoPlayer.reset(new VideoPlayer);
    videoPlayer->delegate = this;
    if (!videoPlayer->loadVideo(url))
        finish();
}

void AVKitVideoPlayback::onPlayerReady()
{
    if (!videoViewController)
        return;
    videoViewController->view.player = videoPlayer->player();
    // Only the plain aspect gravity gives way to aspect fill; a caller who asked for fill or for
    // stretching keeps that choice.
    if (VideoPlayer::CheckScalingModeAspectFill(videoPlayer->videoSize(), g_RootSize) &&
        videoViewController->videoGravity == AVLayerVideoGravityResizeAspect)
        videoViewController->videoGravity = AVLayerVideoGravityResizeAspectFill;
    videoPlayer->playVideoPlayer();
    // TickFullScreenVideo returns no frame of this kind until presented is set, so nothing shows
    // while the movie loads.
    if (!videoViewController->presented)
        videoViewController->presented = true;
}

void AVKitVideoPlayback::onPlayerDidFinishPlayingVideo() { finish(); }
void AVKitVideoPlayback::onPlayerError(const VideoPlayerError*) { finish(); }

void AVKitVideoPlayback::handleTap(UICancelGestureRecognizer* r)
{
    if (cancelOnTouch && r && r->state == 3)
        finish();
}

void AVKitVideoPlayback::onPlayerTryResume()
{
    if (videoPlayer && !videoPlayer->isPlaying())
        videoPlayer->resume();
}

void AVKitVideoPlayback::animationControllerForDismissedController() { finish(); }

void AVKitVideoPlayback::finish()
{
    // The lock must be recursive, because dismissing a presented controller calls finish() again
    // from inside this one. The inner call finds beingDismissed set, skips this block and does all
    // the cleanup; the outer call then finds nothing left to release.
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (videoViewController && videoViewController->presented && !videoViewController->beingDismissed)
    {
        videoViewController->beingDismissed = true;
        animationControllerForDismissedController(); // the dismissal ends here too
    }
    if (videoPlayer)
    {
        // Detached first, so that unloading can't call back into a playback that is already
        // ending.
        videoPlayer->delegate = nullptr;
        videoPlayer->unloadPlayer();
        // The queued task takes over ownership through a raw pointer, since std::function needs a
        // copyable callable and a unique_ptr capture isn't one.
        VideoPlayer* player = videoPlayer.release();
        g_NextTurn.push_back([player] { delete player; });
    }
    videoViewController.reset();
    recognizer.reset();
    if (currentAVKitVideoPlayback == this)
    {
        currentAVKitVideoPlayback = nullptr;
        g_FinishedAVKit.push_back(this);
    }
    ResumeEngineIfPaused();
}

// ---------------------------------------------------------------- entry points

bool IsFullScreenVideoPlaying() { return currentMPVideoPlayback != nullptr || currentAVKitVideoPlayback != nullptr; }

void TryResumeFullScreenVideo()
{
    if (currentAVKitVideoPlayback)
        currentAVKitVideoPlayback->onPlayerTryResume();
}

void FullScreenVideoAudioRouteChanged()
{
    VideoPlayer::audioRouteChanged();
    if (currentMPVideoPlayback)
        currentMPVideoPlayback->audioRouteChanged();
}

void PlayFullScreenMovie(const std::string& url, VideoColor bgColor, int control, int scaling)
{
    // This must come before the new playback is made. It also deletes finished playbacks, whose
    // destructors resume a paused engine; left for the next tick, they would undo the pause the
    // new constructor sets.
    StopFullScreenVideo();
    // Control 0 and 1 show the playback controls, 2 hides them and lets a tap cancel, and any
    // other value gives neither controls nor cancelling.
    const bool showControls = control == 0 || control == 1;
    const bool cancelOnTouch = control == 2;
    if (AVKitVideoPlayback::IsSupported())
    {
        // Scaling 2 fills and 3 stretches; any other value, 0 and 1 included, keeps the aspect
        // ratio.
        const char* gravity = scaling == 2 ? AVLayerVideoGravityResizeAspectFill
                              : scaling == 3 ? AVLayerVideoGravityResize
                                             : AVLayerVideoGravityResizeAspect;
        currentAVKitVideoPlayback = new AVKitVideoPlayback(url, bgColor, showControls, gravity, cancelOnTouch);
    }
    else
    {
        const int64_t style = control == 0 ? 2 : (control == 1 ? 1 : 0);
        currentMPVideoPlayback = new MPVideoPlayback(url, bgColor, style, scaling, cancelOnTouch);
    }
}

VideoPixelBuffer* TickFullScreenVideo(double seconds, VideoSize rootSize)
{
    // The size is stored first because a movie becoming ready during this tick is compared with
    // it.
    g_RootSize = rootSize;
    // Queued starts hold a raw pointer to their playback, so they have to run before finished
    // playbacks are deleted.
    RunNextTurn();
    DeleteFinished();
    VideoPlayer* player = nullptr;
    if (currentAVKitVideoPlayback && currentAVKitVideoPlayback->videoPlayer)
        player = currentAVKitVideoPlayback->videoPlayer.get();
    else if (currentMPVideoPlayback && currentMPVideoPlayback->moviePlayer)
        player = &currentMPVideoPlayback->moviePlayer->player;
    if (!player)
        return nullptr;
    // A playback that ends inside Update only queues its player for deletion, so the local pointer
    // stays valid for the comparisons below. They fail once the playback has let go of the player,
    // and no frame is returned.
    player->Update(seconds);
    // The update may have ended the playback.
    if (currentAVKitVideoPlayback && currentAVKitVideoPlayback->videoPlayer.get() == player &&
        currentAVKitVideoPlayback->videoViewController && currentAVKitVideoPlayback->videoViewController->presented)
        return player->CopyDisplayFrame();
    if (currentMPVideoPlayback && currentMPVideoPlayback->moviePlayer &&
        &currentMPVideoPlayback->moviePlayer->player == player && player->readyToPlay())
        return player->CopyDisplayFrame();
    return nullptr;
}

bool FullScreenVideoTouchBegan()
{
    if (currentAVKitVideoPlayback)
    {
        if (UICancelGestureRecognizer* r = currentAVKitVideoPlayback->recognizer.get())
        {
            r->touchesBegan();
            // The tap may finish the playback, which frees the recognizer, so r must not be used
            // after this call.
            currentAVKitVideoPlayback->handleTap(r);
        }
        // The answer is true for as long as a playback is current, even when it has no recognizer
        // because its start is still queued or tapping doesn't cancel it.
        return true;
    }
    if (currentMPVideoPlayback)
    {
        if (UICancelGestureRecognizer* r = currentMPVideoPlayback->recognizer.get())
        {
            r->touchesBegan();
            currentMPVideoPlayback->handleTap(r);
        }
        return true;
    }
    return false;
}

void StopFullScreenVideo()
{
    if (currentAVKitVideoPlayback)
        currentAVKitVideoPlayback->finish();
    if (currentMPVideoPlayback)
        currentMPVideoPlayback->finish();
    // Running the queue here deletes the released player at once. For a movie stopped before its
    // first tick it also uses up the queued start, which returns early because the playback is no
    // longer current.
    RunNextTurn();
    DeleteFinished();
}
