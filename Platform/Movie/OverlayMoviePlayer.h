#pragma once
// The movie player the maker's library drives: a clip played in an overlay
// view on the overlay's clock, over Platform/Video's decoder (the one the
// shell's full-screen movies use). It has a content URL, a control style,
// a background colour, aspect-fit or aspect-fill scaling, an initial
// playback time and full screen; prepare, play, pause and stop; and the
// notifications playback-did-finish, state-did-change and
// did-exit-full-screen. Headless, decoding is paced on the overlay's
// (virtual) clock and playback ends at the end of the stream. The clip's
// audio tracks play at full volume through the audio kit's output, on the
// same clock, and stop with the picture.
#include <functional>
#include <memory>
#include <string>

#include "Platform/Overlay/OverlayControls.h"
#include "Platform/Overlay/OverlayView.h"

class VideoDecoder;
class MediaAudioOutput;

enum MovieControlStyle
{
    kMovieControlStyleNone = 0,
    kMovieControlStyleEmbedded = 1,
    kMovieControlStyleFullscreen = 2
};

enum MovieScalingMode
{
    kMovieScalingModeNone = 0,
    kMovieScalingModeAspectFit = 1,
    kMovieScalingModeAspectFill = 2,
    kMovieScalingModeFill = 3
};

enum MoviePlaybackState
{
    kMoviePlaybackStopped = 0,
    kMoviePlaybackPlaying = 1,
    kMoviePlaybackPaused = 2
};

enum MovieFinishReason
{
    kMovieFinishPlaybackEnded = 0,
    kMovieFinishPlaybackError = 1,
    kMovieFinishUserExited = 2
};

class OverlayMoviePlayer : public std::enable_shared_from_this<OverlayMoviePlayer>
{
public:
    // A "file://" URL or a plain path.
    static std::shared_ptr<OverlayMoviePlayer> initWithContentURL(const std::string& url);
    ~OverlayMoviePlayer();
    OverlayMoviePlayer(const OverlayMoviePlayer&) = delete;
    OverlayMoviePlayer& operator=(const OverlayMoviePlayer&) = delete;

    const std::string& contentURL() const { return m_URL; }
    MovieControlStyle controlStyle = kMovieControlStyleEmbedded;
    MovieScalingMode scalingMode = kMovieScalingModeAspectFit;
    double initialPlaybackTime = 0;
    void setBackgroundColor(const OverlayColor& color);
    bool isFullscreen() const { return m_Fullscreen; }
    void setFullscreen(bool fullscreen);

    // The view that shows the movie, and the one behind its picture.
    const std::shared_ptr<OverlayView>& view() const { return m_View; }
    const std::shared_ptr<OverlayView>& backgroundView() const { return m_Background; }

    void prepareToPlay();
    void play();
    void pause();
    void stop();
    MoviePlaybackState playbackState() const { return m_State; }
    double currentPlaybackTime() const { return m_Time; }
    double duration() const;
    // A frame of the clip has been shown.
    bool hasShownFrame() const { return m_FramesShown > 0; }
    int framesShown() const { return m_FramesShown; }

    // Notifications, posted on the main thread after the call that caused them.
    std::function<void(MovieFinishReason)> onPlaybackDidFinish;
    std::function<void()> onPlaybackStateDidChange;
    std::function<void()> onDidExitFullscreen;

private:
    OverlayMoviePlayer() = default;
    void setState(MoviePlaybackState state);
    void tick(double step);
    void showFrameAt(double time);
    void finish(MovieFinishReason reason);
    void layout();

    std::string m_URL;
    std::shared_ptr<OverlayView> m_View;
    std::shared_ptr<OverlayView> m_Background;
    std::shared_ptr<OverlayImageView> m_Picture;
    std::shared_ptr<OverlayButton> m_DoneButton;
    std::shared_ptr<OverlayImage> m_Frame;
    std::unique_ptr<MediaAudioOutput> m_Audio;
    std::unique_ptr<VideoDecoder> m_Decoder;
    bool m_Prepared = false;
    bool m_Failed = false;
    bool m_Started = false;
    bool m_Finished = false;
    bool m_Fullscreen = false;
    MoviePlaybackState m_State = kMoviePlaybackStopped;
    double m_Time = 0;
    int m_FramesShown = 0;
};
