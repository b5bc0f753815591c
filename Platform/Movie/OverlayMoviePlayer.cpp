/*
 * Plays one clip in a small tree of overlay views, from construction to a single finish notice.
 * Preparing opens the decoder and its audio output; playing registers a frame observer, and each
 * tick advances m_Time, which then drives the decoder, the picture and the sound. Pausing removes
 * the observer but keeps m_Time, while ending sets m_Finished, after which play does nothing more.
 * The callbacks handed to the overlay hold weak pointers from shared_from_this, so the player must
 * be owned by a shared_ptr.
 */
#include "Platform/Movie/OverlayMoviePlayer.h"

#include "Platform/Overlay/OverlayApplication.h"
#include "Platform/Video/MediaAudioOutput.h"
#include "Platform/Video/VideoDecoder.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// A value outside the enum ends at the last return, aspect fit, which is also the mode a new
// player starts with.
OverlayContentMode ContentModeFor(MovieScalingMode mode)
{
    switch (mode)
    {
        case kMovieScalingModeNone: return kOverlayContentCenter;
        case kMovieScalingModeAspectFit: return kOverlayContentScaleAspectFit;
        case kMovieScalingModeAspectFill: return kOverlayContentScaleAspectFill;
        case kMovieScalingModeFill: return kOverlayContentScaleToFill;
    }
    return kOverlayContentScaleAspectFit;
}
} // namespace

// Only builds the views: the URL is stored unchecked, and a bad one shows up in prepareToPlay. The
// background is added before the picture so that it lies behind it.
std::shared_ptr<OverlayMoviePlayer> OverlayMoviePlayer::initWithContentURL(const std::string& url)
{
    std::shared_ptr<OverlayMoviePlayer> movie(new OverlayMoviePlayer);
    movie->m_URL = url;
    movie->m_View = std::make_shared<OverlayView>(OverlayApplication::Shared().screenBounds());
    movie->m_View->setBackgroundColor(OverlayColor::Black());
    movie->m_Background = std::make_shared<OverlayView>(movie->m_View->bounds());
    movie->m_Background->autoresizingMask = kOverlayFlexibleWidth | kOverlayFlexibleHeight;
    movie->m_Background->setBackgroundColor(OverlayColor::Black());
    movie->m_View->addSubview(movie->m_Background);
    movie->m_Picture = std::make_shared<OverlayImageView>();
    movie->m_Picture->setFrame(movie->m_View->bounds());
    movie->m_Picture->autoresizingMask = kOverlayFlexibleWidth | kOverlayFlexibleHeight;
    movie->m_View->addSubview(movie->m_Picture);
    return movie;
}

OverlayMoviePlayer::~OverlayMoviePlayer()
{
    OverlayApplication::Shared().removeFrameObserver(this);
    // The decoder's thread hands audio to the output: it stops first.
    if (m_Decoder)
        m_Decoder->Stop();
    // The output was built on the decoder's pointer, so it goes while the decoder still exists.
    // Left to the members' reverse order of destruction, m_Decoder would go first.
    m_Audio.reset();
}

void OverlayMoviePlayer::setBackgroundColor(const OverlayColor& color)
{
    m_View->setBackgroundColor(color);
    m_Background->setBackgroundColor(color);
}

void OverlayMoviePlayer::setFullscreen(bool fullscreen)
{
    // Asking for the current mode does nothing, so each real exit posts at most one notice.
    if (fullscreen == m_Fullscreen)
        return;
    m_Fullscreen = fullscreen;
    layout();
    if (!fullscreen && onDidExitFullscreen)
    {
        std::weak_ptr<OverlayMoviePlayer> weak = shared_from_this();
        OverlayApplication::Shared().performOnMainThread([weak] {
            // The player may be gone, or its handler cleared, by the time the posted call runs, so
            // both are checked again here.
            auto self = weak.lock();
            if (self && self->onDidExitFullscreen)
                self->onDidExitFullscreen();
        });
    }
}

// scalingMode and controlStyle are plain fields: a change to them shows only when this next runs,
// on a real full-screen change or the first prepareToPlay. The button is built once, when first
// needed, and from then on only hidden or shown.
void OverlayMoviePlayer::layout()
{
    m_Picture->contentMode = ContentModeFor(scalingMode);
    const bool controls = controlStyle == kMovieControlStyleFullscreen && m_Fullscreen;
    if (controls && !m_DoneButton)
    {
        // The full-screen controls: a "Done" button that leaves full screen.
        m_DoneButton = std::make_shared<OverlayButton>(OverlayRect{12, 12, 72, 32});
        m_DoneButton->setBackgroundColor(OverlayColor::Black().withAlpha(0.6));
        m_DoneButton->setCornerRadius(8);
        auto label = std::make_shared<OverlayLabel>(m_DoneButton->bounds());
        label->font = OverlayFont::System(15);
        label->textColor = OverlayColor::White();
        label->textAlignment = kOverlayTextAlignCenter;
        label->setText("Done");
        m_DoneButton->addSubview(label);
        // A strong pointer would close a cycle from player to button to handler to player, and
        // none of them would be freed.
        std::weak_ptr<OverlayMoviePlayer> weak = shared_from_this();
        m_DoneButton->addTouchUpInside([weak](OverlayButton*) {
            if (auto self = weak.lock())
                self->setFullscreen(false);
        });
        m_View->addSubview(m_DoneButton);
    }
    if (m_DoneButton)
        m_DoneButton->setHidden(!controls);
}

double OverlayMoviePlayer::duration() const
{
    return m_Decoder ? m_Decoder->GetDuration() : 0.0;
}

void OverlayMoviePlayer::prepareToPlay()
{
    if (m_Prepared)
        return;
    // Set before the attempt, so a failed open is not tried again; m_Failed then makes play report
    // the error.
    m_Prepared = true;
    layout();
    std::unique_ptr<VideoDecoder> decoder(new VideoDecoder);
    std::string error;
    bool opened = decoder->OpenURL(m_URL, error);
    // A clip with sound only has no picture to show full-screen.
    if (opened && !decoder->HasVideo())
    {
        error = "no video track";
        opened = false;
    }
    if (!opened)
    {
        LogMessage(("Movie player: cannot play " + m_URL + ": " + error).c_str(), 0, __FILE__, __LINE__, kLogModeError, 0, 0, nullptr);
        m_Failed = true;
        return;
    }
    m_Decoder = std::move(decoder);
    // The clip's own sound plays at full volume on the audio output.
    m_Audio.reset(new MediaAudioOutput(m_Decoder.get()));
    for (size_t i = 0; i < m_Decoder->GetAudioTracks().size(); ++i)
        m_Audio->SetTrackDirect(int(i), true);
    // The decoder's thread uses this raw pointer. It stays valid because finish only stops the
    // output, and the destructor stops the decoder before freeing it. The handler is in place
    // before Start, so the first blocks find it.
    MediaAudioOutput* audio = m_Audio.get();
    m_Decoder->SetAudioHandler([audio](const AudioBlock& block) { audio->Submit(block); });
    m_Decoder->Start();
    // A negative start counts as 0. With 12.5, m_Time, the seek and the audio flush all take 12.5
    // and ticks go on from there. Changing initialPlaybackTime after this has no effect.
    m_Time = initialPlaybackTime > 0 ? initialPlaybackTime : 0;
    if (initialPlaybackTime > 0)
    {
        m_Decoder->RequestSeek(initialPlaybackTime, 0, 0);
        m_Audio->Flush(m_Time);
    }
}

void OverlayMoviePlayer::play()
{
    prepareToPlay();
    if (m_Finished)
        return;
    if (m_Failed)
    {
        finish(kMovieFinishPlaybackError);
        return;
    }
    setState(kMoviePlaybackPlaying);
    // The first play draws a frame at once; a resume keeps the old picture until the next tick.
    if (!m_Started)
    {
        m_Started = true;
        showFrameAt(m_Time);
    }
    std::weak_ptr<OverlayMoviePlayer> weak = shared_from_this();
    OverlayApplication::Shared().addFrameObserver(this, [weak](double step) {
        if (auto self = weak.lock())
            self->tick(step);
    });
}

void OverlayMoviePlayer::pause()
{
    if (m_State != kMoviePlaybackPlaying)
        return;
    OverlayApplication::Shared().removeFrameObserver(this);
    if (m_Audio)
        m_Audio->SetClock(m_Time, 0.0);
    setState(kMoviePlaybackPaused);
}

void OverlayMoviePlayer::stop()
{
    if (m_Finished)
        return;
    OverlayApplication::Shared().removeFrameObserver(this);
    setState(kMoviePlaybackStopped);
    finish(kMovieFinishUserExited);
}

void OverlayMoviePlayer::setState(MoviePlaybackState state)
{
    if (state == m_State)
        return;
    m_State = state;
    if (onPlaybackStateDidChange)
    {
        std::weak_ptr<OverlayMoviePlayer> weak = shared_from_this();
        OverlayApplication::Shared().performOnMainThread([weak] {
            auto self = weak.lock();
            if (self && self->onPlaybackStateDidChange)
                self->onPlaybackStateDidChange();
        });
    }
}

void OverlayMoviePlayer::tick(double step)
{
    if (m_State != kMoviePlaybackPlaying || !m_Decoder)
        return;
    m_Time += step;
    m_Decoder->SetClock(m_Time);
    showFrameAt(m_Time);
    if (m_Audio)
        m_Audio->SetClock(m_Time, 1.0);
    // The clip ends at its duration, or sooner if the decoder has reached the end and has no later
    // frame. With a duration of 10.0 and a last frame at 9.6, a tick to 9.7 can already end it.
    if (m_Time >= m_Decoder->GetDuration() || (m_Decoder->HasReachedEnd() && m_Decoder->NextFrameTimeAfter(m_Time) < 0))
    {
        OverlayApplication::Shared().removeFrameObserver(this);
        setState(kMoviePlaybackStopped);
        finish(kMovieFinishPlaybackEnded);
    }
}

void OverlayMoviePlayer::showFrameAt(double time)
{
    if (!m_Decoder)
        return;
    VideoPixelBuffer* frame = m_Decoder->CopyFrameForTime(time);
    // With no frame for this time the previous picture stays up and the count is unchanged.
    if (frame == nullptr)
        return;
    if (m_Frame && m_Frame->pixelWidth() == (int)frame->width && m_Frame->pixelHeight() == (int)frame->height)
        m_Frame->UpdateFromBGRA(frame->data, (int)frame->bytesPerRow);
    else
        m_Frame = OverlayImage::FromBGRA(frame->data, (int)frame->width, (int)frame->height, (int)frame->bytesPerRow);
    VideoPixelBufferRelease(frame);
    m_Picture->setImage(m_Frame);
    ++m_FramesShown;
}

void OverlayMoviePlayer::finish(MovieFinishReason reason)
{
    // Only the first reason is reported: a stop after the clip's end posts nothing.
    if (m_Finished)
        return;
    m_Finished = true;
    // The sound ends with the picture (the end of the clip, or a skip).
    if (m_Audio)
        m_Audio->Stop();
    std::weak_ptr<OverlayMoviePlayer> weak = shared_from_this();
    OverlayApplication::Shared().performOnMainThread([weak, reason] {
        auto self = weak.lock();
        if (self && self->onPlaybackDidFinish)
            self->onPlaybackDidFinish(reason);
    });
}
