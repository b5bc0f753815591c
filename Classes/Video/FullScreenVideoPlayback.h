#pragma once
// Full-screen movies over the game while the engine is paused. Two kinds: the
// player-view kind (AVKitVideoPlayback) presents a video controller fed by a
// VideoPlayer; the movie-player kind (MPVideoPlayback) puts a movie player's
// view over the shell's root view. Each pauses the engine when made, starts
// the movie on the next turn of the run loop, and ends itself when the movie
// finishes, fails, is dismissed or, with cancel-on-touch, at a touch-down;
// ending resumes the engine when it is still paused.
//
// On this platform the shell draws the presented view's frames into the
// window (headless: the frames are decoded on the clock and dropped) and
// ticks the playback at each display-link tick (TickFullScreenVideo).
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "Classes/ShellNotifications.h"
#include "Classes/Video/VideoPlayer.h"

struct VideoColor
{
    float r = 0, g = 0, b = 0, a = 1;
};

// A touch-down anywhere on the view it is attached to ends its gesture at
// once (state 3).
struct UICancelGestureRecognizer
{
    int state = 0;
    void touchesBegan() { state = 3; }
};

// The shell's stand-in for the platform's movie player: a VideoPlayer shown
// in a view, with the control style and scaling mode it was given.
class MoviePlayerController : public VideoPlayerDelegate
{
public:
    // Null when the URL cannot be played at all (empty, or no such file).
    static MoviePlayerController* initWithContentURL(const std::string& url);
    ~MoviePlayerController() override;

    VideoColor backgroundColor;
    int64_t controlStyle = 0;
    int64_t scalingMode = 1;
    VideoPlayerView view;
    VideoPlayer player;

    void prepareToPlay();
    void play();
    void pause();
    void stop();
    int movieSourceType() const { return m_SourceType; }
    int movieMediaTypes() const { return m_MediaTypes; }
    VideoSize naturalSize() const { return player.videoSize(); }

    // Notifications to the observer (the playback).
    class Observer
    {
    public:
        virtual ~Observer() {}
        virtual void moviePlayBackDidFinish() = 0;
        virtual void moviePlayBackSourceTypeAvailable() = 0;
        virtual void moviePlayBackMediaTypesAvailable() = 0;
        virtual void moviePlayBackNaturalSizeAvailable() = 0;
    };
    Observer* observer = nullptr;

private:
    void onPlayerReady() override;
    void onPlayerDidFinishPlayingVideo() override;
    void onPlayerError(const VideoPlayerError* error) override;
    std::string m_URL;
    int m_SourceType = 0;
    int m_MediaTypes = 0;
    bool m_PlayWhenReady = false;
};

class MPVideoPlayback : public VelmoViewControllerListener, public MoviePlayerController::Observer
{
public:
    MPVideoPlayback(const std::string& url, VideoColor bgColor, int64_t controls, int64_t scaling, bool cancelOnTouch);
    ~MPVideoPlayback() override;

    void actuallyStartTheMovie(const std::string& url);
    void moviePlayBackDidFinish() override;
    void moviePlayBackSourceTypeAvailable() override;
    void moviePlayBackMediaTypesAvailable() override;
    void moviePlayBackNaturalSizeAvailable() override;
    void audioRouteChanged();
    bool RespondsTo(ShellListenerMethod method) const override;
    void ViewDidLayoutSubviews(const ShellNotification&) override;
    void handleTap(UICancelGestureRecognizer* recognizer);
    void finish();

    MoviePlayerController* moviePlayer = nullptr;
    VideoColor bgColor;
    int64_t controlMode;
    int64_t scalingMode;
    bool cancelOnTouch;
    std::unique_ptr<UICancelGestureRecognizer> recognizer;

private:
    std::recursive_mutex m_Lock;
};

class AVKitVideoPlayback : public VideoPlayerDelegate
{
public:
    AVKitVideoPlayback(const std::string& url, VideoColor bgColor, bool showControls, const std::string& videoGravity,
                       bool cancelOnTouch);
    ~AVKitVideoPlayback() override;
    static bool IsSupported();

    void actuallyStartTheMovie(const std::string& url);
    void handleTap(UICancelGestureRecognizer* recognizer);
    void onPlayerReady() override;
    void onPlayerDidFinishPlayingVideo() override;
    void onPlayerError(const VideoPlayerError* error) override;
    void onPlayerTryResume();
    // The presented controller was dismissed.
    void animationControllerForDismissedController();
    void finish();
    // Whether the status bar hides while this controller shows.
    bool prefersStatusBarHidden() const { return !showControls; }

    // The presented video controller: its view shows the player's frames.
    struct VideoViewController
    {
        VideoPlayerView view;
        bool showsPlaybackControls = true;
        VideoColor backgroundColor;
        std::string videoGravity;
        bool presented = false;
        bool beingDismissed = false;
    };
    std::unique_ptr<VideoViewController> videoViewController;
    std::unique_ptr<VideoPlayer> videoPlayer;
    VideoColor bgColor;
    std::string videoGravity;
    bool showControls;
    bool cancelOnTouch;
    std::unique_ptr<UICancelGestureRecognizer> recognizer;

private:
    std::recursive_mutex m_Lock;
};

extern const char* const AVLayerVideoGravityResizeAspect;
extern const char* const AVLayerVideoGravityResizeAspectFill;
extern const char* const AVLayerVideoGravityResize;

bool IsFullScreenVideoPlaying();
void TryResumeFullScreenVideo();
// The audio route changed: the texture players and the movie-player kind's
// movie hear of it.
void FullScreenVideoAudioRouteChanged();

// Starts a full-screen movie: the player-view kind when it is supported,
// else the movie-player kind. control: 0 full controls, 1 minimal, 2 cancel
// on input, 3 hidden; scaling: 0 none, 1 aspect fit, 2 aspect fill, 3 fill.
void PlayFullScreenMovie(const std::string& url, VideoColor bgColor, int control, int scaling);
// The shell's part, at every display-link tick: runs what the playback
// scheduled for the next turn, advances its clock by 'seconds' and returns
// the frame due now (retained; null when none is new). 'rootSize' is the
// root view's size in points.
VideoPixelBuffer* TickFullScreenVideo(double seconds, VideoSize rootSize);
// A touch-down reached the shell while a movie is up: true when it went to
// the movie (its view covers the root view, so the game does not see it).
bool FullScreenVideoTouchBegan();
// Ends whatever full-screen movie runs (termination).
void StopFullScreenVideo();

extern MPVideoPlayback* currentMPVideoPlayback;
extern AVKitVideoPlayback* currentAVKitVideoPlayback;
