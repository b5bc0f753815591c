/*
 * Keeps a clock in item seconds and multiplies it by m_Scale whenever it talks to the decoder or
 * the direct audio, which both work in media seconds. Advance moves the clock and passes it on,
 * then Poll runs seek completions, the stall handler and the end handler, in that order. Seek
 * moves the clock at once, but its handler waits until the decoder reports the request served.
 */
#include "Platform/Video/MediaPlayer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "Platform/Video/MediaAudioOutput.h"
#include "Platform/Video/VideoDecoder.h"

MediaPlayer::MediaPlayer(VideoDecoder* decoder)
    : m_Decoder(decoder), m_MediaDuration(decoder ? decoder->GetDuration() : 0.0), m_Scale(1.0), m_ItemTime(0.0),
      m_Rate(0.0f), m_TimeScale(600), m_Action(kMediaPlayerActionAdvance), m_EndReported(false), m_PendingSeek(0),
      m_LastFrameTime(-1.0)
{
    if (decoder && decoder->GetVideoInfo().naturalTimeScale > 0)
        m_TimeScale = decoder->GetVideoInfo().naturalTimeScale;
    if (m_Decoder)
    {
        m_DirectAudio.reset(new MediaAudioOutput(m_Decoder));
        m_Decoder->SetClock(0.0);
        m_Decoder->Start();
    }
}

MediaPlayer::~MediaPlayer()
{
    // A seek still open is answered with false, so its handler is not left without a call.
    if (m_PendingHandler)
        m_PendingHandler(false);
    if (m_DirectAudio)
        m_DirectAudio->Stop();
}

void MediaPlayer::ScaleItemToDuration(const MediaTime& from, const MediaTime& to)
{
    // Only positive, valid durations pass, so m_Scale stays above zero and can be divided by.
    if (!MediaTimeIsValid(from) || !MediaTimeIsValid(to) || from.value <= 0 || to.value <= 0)
        return;
    // The media position is kept while the scale changes: from 10 s to 5 s gives scale 2, and item
    // time 4 s at scale 1 becomes 2 s.
    const double media = ToMedia(m_ItemTime);
    m_Scale = (double(from.value) * double(to.timescale)) / (double(from.timescale) * double(to.value));
    const double nearest = std::round(m_Scale);
    if (nearest >= 1.0 && std::fabs(m_Scale - nearest) < 1e-9 * nearest)
        m_Scale = nearest; // integer multipliers map frame times exactly
    m_ItemTime = media / m_Scale;
}

double MediaPlayer::GetItemDuration() const { return m_MediaDuration / m_Scale; }

void MediaPlayer::SetRate(float rate)
{
    m_Rate = std::isfinite(rate) ? rate : 0.0f;
    UpdateDirectAudio();
}

// The direct sound follows the clock forwards at the media speed; it is
// silent while paused or playing backwards.
void MediaPlayer::UpdateDirectAudio()
{
    if (m_DirectAudio)
        m_DirectAudio->SetClock(ToMedia(m_ItemTime), m_Rate > 0.0f ? double(m_Rate) * m_Scale : 0.0);
}

MediaTime MediaPlayer::GetCurrentTime() const { return MediaTimeMakeWithSeconds(m_ItemTime, m_TimeScale); }

void MediaPlayer::Seek(const MediaTime& time, const MediaTime& toleranceBefore, const MediaTime& toleranceAfter,
                       SeekHandler handler)
{
    if (m_PendingHandler)
    {
        // Taken out of the member before the call, so the handler runs once even if it calls back
        // into the player.
        SeekHandler superseded = std::move(m_PendingHandler);
        m_PendingHandler = nullptr;
        superseded(false);
    }
    const double t = std::clamp(MediaTimeGetSeconds(time), 0.0, GetItemDuration());
    m_ItemTime = t;
    m_EndReported = false;
    // No frame starts at -1, so the first frame after the seek is handed out even if it is the one
    // shown before.
    m_LastFrameTime = -1.0;
    m_PendingHandler = std::move(handler);
    // Must come before RequestSeek: the output drops blocks until the decoder's seek marker, and a
    // marker that arrived before the flush would not end it.
    if (m_DirectAudio)
        m_DirectAudio->Flush(ToMedia(t));
    if (m_Decoder)
    {
        m_Decoder->SetClock(ToMedia(t));
        m_PendingSeek = m_Decoder->RequestSeek(ToMedia(t), ToMedia(MediaTimeGetSeconds(toleranceBefore)),
                                               ToMedia(MediaTimeGetSeconds(toleranceAfter)));
    }
}

bool MediaPlayer::CanStepForward() const { return m_Decoder != nullptr && m_ItemTime < GetItemDuration(); }

void MediaPlayer::StepByCount(int count)
{
    for (int i = 0; i < count && m_Decoder; ++i)
    {
        // Dividing by the scale and multiplying back can land just under the current frame's time;
        // the small nudge keeps the step from finding that frame again.
        const double next = m_Decoder->NextFrameTimeAfter(ToMedia(m_ItemTime) + 1e-7);
        if (next < 0.0)
            break;
        m_ItemTime = std::min(next / m_Scale, GetItemDuration());
        m_Decoder->SetClock(ToMedia(m_ItemTime));
    }
}

VideoPixelBuffer* MediaPlayer::CopyNewPixelBufferForItemTime(const MediaTime& itemTime)
{
    if (!m_Decoder || !MediaTimeIsValid(itemTime))
        return nullptr;
    VideoPixelBuffer* b = m_Decoder->CopyFrameForTime(ToMedia(MediaTimeGetSeconds(itemTime)) + 1e-7);
    // The decoder's frame comes retained, so a repeat must be released here.
    if (b && b->presentationTime == m_LastFrameTime)
    {
        VideoPixelBufferRelease(b);
        return nullptr;
    }
    if (b)
        m_LastFrameTime = b->presentationTime;
    return b;
}

void MediaPlayer::Advance(double seconds)
{
    // A paused clock stands still, but Poll below still runs, so seeks complete while paused. At
    // 9.9 s of 10 s, a 0.2 s tick at rate 2 stops at 10 s.
    if (m_Rate != 0.0f && seconds > 0.0)
    {
        m_ItemTime = std::clamp(m_ItemTime + seconds * double(m_Rate), 0.0, GetItemDuration());
        if (m_Decoder)
            m_Decoder->SetClock(ToMedia(m_ItemTime));
        UpdateDirectAudio();
    }
    Poll();
}

// Seeks are served by the decoder's thread within moments; the player waits
// for that here, so completions arrive at the owner's next tick.
void MediaPlayer::WaitForSeek()
{
    if (!m_PendingHandler || !m_Decoder)
        return;
    // Blocks the owner's thread for two seconds at most; after that the handler stays pending and
    // the next Poll waits again.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (m_Decoder->GetCompletedSeek() < m_PendingSeek && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void MediaPlayer::CompleteSeeks()
{
    WaitForSeek();
    if (m_PendingHandler && m_Decoder && m_Decoder->GetCompletedSeek() >= m_PendingSeek)
    {
        SeekHandler done = std::move(m_PendingHandler);
        m_PendingHandler = nullptr;
        done(true);
    }
}

void MediaPlayer::Poll()
{
    CompleteSeeks();
    if (m_Decoder && m_Decoder->TakeStall() && m_OnStall)
        m_OnStall();
    const bool atEnd = m_Rate > 0.0f && m_ItemTime >= GetItemDuration();
    if (atEnd && !m_EndReported)
    {
        // Set before the handlers run, so a nested Poll does not report the end twice; Seek clears
        // it.
        m_EndReported = true;
        if (m_Action == kMediaPlayerActionPause)
            SetRate(0.0f);
        if (m_OnEnd)
            m_OnEnd();
    }
}
