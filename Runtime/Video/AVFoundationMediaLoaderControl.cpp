// Playback control and rate scaling of the media loader.
#include <cmath>

#include "Platform/Video/MediaPlayer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Video/AVFoundationMediaLoader.h"
#include "Runtime/Video/AVFoundationMediaLoaderPrivate.h"

// Converts the item's time back to media time: at multiplier 4, an item time of 2 s is 8 s of
// media. While the multiplier is changing, the pending seek target is returned instead, so the
// reported time does not jump with the rescaled axis.
MediaTime AVFoundationMediaLoader::GetCurrentTime() const
{
    if (!IsReady())
        return MediaTimeZero();
    if (m_ChangingCompositionRateMultiplier)
        return m_PendingSeekTime;
    if (!m_PlayerItem)
        return MediaTimeZero();
    return MediaTimeMultiply(m_PlayerItem->GetCurrentTime(), m_CompositionRateMultiplier);
}

// The item is asked on its own axis, so media time 6 s at multiplier 2 looks up 3 s.
VideoPixelBuffer* AVFoundationMediaLoader::copyPixelBufferForItemTime(const MediaTime& mediaTime)
{
    if (!m_VideoOutput || !m_PlayerItem)
        return nullptr;
    return m_PlayerItem->CopyNewPixelBufferForItemTime(DivideCMTime(mediaTime, m_CompositionRateMultiplier));
}

// Splits the requested rate into a composition multiplier and a player rate whose product is the
// request. Changing the multiplier rescales the item, so playback is paused, repositioned by a
// seek and then restarted.
void AVFoundationMediaLoader::SetEffectivePlayerRate(float rate)
{
    if (!m_Player)
        return;
    // Without a composition there is nothing to rescale, so the player takes the full rate.
    if (!m_HaveComposition)
    {
        m_Player->SetRate(rate);
        return;
    }
    const int32_t c = m_CompositionRateMultiplier;
    int32_t a = c;
    const float magnitude = std::fabs(rate);
    // The multiplier moves only when the rate leaves the band around it, and then to the nearest
    // power of two on a log scale. From 1, rate 3 gives 4 and a player rate of 0.75, while rate 2
    // stays at 1. From 4, rate 2 gives 2. No new change starts while one is pending.
    if (!m_ChangingCompositionRateMultiplier && ((c >= 2 && magnitude <= float(c / 2)) || magnitude > float(2 * c)))
        a = int32_t(std::exp2(std::floor(std::max(std::log2(magnitude), 0.0f) + 0.5f)));
    if (a < 1)
        a = 1;
    const float b = rate / float(a);
    if (a == c && m_Player->GetRate() == b)
        return;
    m_Player->Pause();
    // A seek still pending keeps its target. Otherwise the current position is taken with the old
    // multiplier, before the axis changes.
    if (!MediaTimeIsValid(m_PendingSeekTime))
        m_PendingSeekTime = m_PlayerItem ? MediaTimeMultiply(m_PlayerItem->GetCurrentTime(), c) : MediaTimeZero();
    if (a != c)
    {
        // Set before the seek below, which divides by the new multiplier.
        m_CompositionRateMultiplier = a;
        m_ChangingCompositionRateMultiplier = true;
        m_PlayerItem->ScaleItemToDuration(AssetDuration(), DivideCMTime(AssetDuration(), a));
    }
    // The seek may overshoot only in the direction of play. Rate 3 at multiplier 4 allows 0.375 s
    // after the target and nothing before it.
    const float toleranceSeconds = magnitude * 0.5f / float(a);
    const MediaTime tolerance = MediaTimeMakeWithSeconds(double(toleranceSeconds), GetTimeScale());
    SeekTo(m_PendingSeekTime, false, nullptr, nullptr, rate > 0 ? MediaTimeZero() : tolerance,
           rate < 0 ? MediaTimeZero() : tolerance);
    m_Player->SetRate(b);
}

void AVFoundationMediaLoader::SeekTo(const MediaTime& time, bool doCallbacks, Callback completion,
                                     void* completionTarget, const MediaTime& toleranceBefore,
                                     const MediaTime& toleranceAfter)
{
    // The callback is kept in a member and read when the seek completes. Passing true with a null
    // completion, as Stop does, drops a callback stored earlier.
    if (doCallbacks)
    {
        m_SeekCompletedCallback = completion;
        m_SeekCompletedCallbackTarget = completionTarget;
    }
    m_PendingSeekTime = time;
    if (!m_Player)
        return;
    m_Player->Seek(DivideCMTime(time, m_CompositionRateMultiplier), toleranceBefore, toleranceAfter,
                   [this, doCallbacks](bool finished) {
                       // An unfinished seek leaves the pending time and the multiplier flag set,
                       // for a later seek that finishes to clear.
                       if (!finished)
                           return;
                       Post([this, doCallbacks] {
                           if (IsTerminated())
                               return;
                           m_PendingSeekTime = MediaTimeInvalid();
                           if (m_ChangingCompositionRateMultiplier)
                           {
                               // Cleared before the rate is applied again, since
                               // SetEffectivePlayerRate keeps the multiplier while the flag is
                               // set. The second call picks up a rate requested during the change.
                               m_ChangingCompositionRateMultiplier = false;
                               SetEffectivePlayerRate(m_PlaybackRate);
                           }
                           if (doCallbacks && m_SeekCompletedCallback)
                               m_SeekCompletedCallback(m_SeekCompletedCallbackTarget);
                       });
                   });
}

void AVFoundationMediaLoader::SeekTo(const MediaTime& time)
{
    SeekTo(time, false, nullptr, nullptr, MediaTimeZero(), MediaTimeZero());
}

void AVFoundationMediaLoader::Play()
{
    if (IsReady())
    {
        if (m_PlaybackRate == 0.0f)
            m_PlaybackRate = 1.0f;
        SetEffectivePlayerRate(m_PlaybackRate);
    }
    // Recorded even when the player is not ready, so the wish to play is not lost.
    m_ShouldStartPlaying = true;
}

void AVFoundationMediaLoader::Pause()
{
    if (m_Player)
        m_Player->Pause();
    m_ShouldStartPlaying = false;
}

void AVFoundationMediaLoader::Stop()
{
    if (IsReady())
    {
        m_Player->Pause();
        SeekTo(MediaTimeZero(), true, nullptr, nullptr, MediaTimeZero(), MediaTimeZero());
    }
    m_ShouldStartPlaying = false;
}

void AVFoundationMediaLoader::SetPlaybackRate(float rate)
{
    // Kept for the next Play when playback is not wanted yet; applying it at once would start a
    // paused player.
    m_PlaybackRate = rate;
    if (IsReady() && m_ShouldStartPlaying)
        SetEffectivePlayerRate(rate);
}

bool AVFoundationMediaLoader::CanStep() const { return m_PlayerItem && m_PlayerItem->CanStepForward(); }

void AVFoundationMediaLoader::StepForwards()
{
    if (CanStep())
        m_PlayerItem->StepByCount(1);
}

void AVFoundationMediaLoader::SetLoop(bool loop)
{
    if (!IsReady())
        return;
    m_Looping = loop;
    // When looping, the player must not pause itself at the end, because PlayerReachedEnd seeks
    // back to zero and sets no rate.
    m_Player->SetActionAtItemEnd(loop ? kMediaPlayerActionNone : kMediaPlayerActionPause);
}

void AVFoundationMediaLoader::PlayerReachedEnd()
{
    // An end reported while the item is being rescaled is ignored, so it neither loops nor reaches
    // the owner.
    if (m_ChangingCompositionRateMultiplier)
        return;
    if (m_Looping)
        SeekTo(MediaTimeZero());
    // Sent on every pass of a looping clip too, and queued so the owner is called from its own
    // thread.
    Post([this] {
        if (!IsTerminated() && m_ReachedEndCallback)
            m_ReachedEndCallback(m_ReachedEndCallbackTarget);
    });
}

void AVFoundationMediaLoader::HandleStallNotification()
{
    const MediaTime t = GetCurrentTime();
    LogMessage(FormatString("Video playback stalled at %.2fs. Forcing resume.\n\nUnable to maintain real-time playback of clip.",
                            MediaTimeGetSeconds(t))
                   .c_str(),
               0, "", __LINE__, kLogModeLog, 0, 0, nullptr);
    // Recovery is an exact seek to the time already reached, or to the pending target during a
    // multiplier change.
    SeekTo(t);
}
