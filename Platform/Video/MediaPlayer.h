#pragma once
// The player of one clip: an item time axis over the decoder's media time
// (the item may be time-scaled: media time = item time × scale), a rate, a
// clock that the owner advances with the frame time, seeks with tolerances
// and completion handlers, single steps, the action at the item's end, and
// frames fetched by item time. Handlers run inside Advance or Poll, on the
// owner's thread; only audio (the decoder's handler) runs elsewhere. Audio
// tracks that no one else takes play through the player's direct output,
// on the player's clock: the owner's audio handler hands their blocks to it.
#include <functional>
#include <memory>

#include "Platform/Video/MediaTime.h"
#include "Platform/Video/VideoPixelBuffer.h"

class VideoDecoder;
class MediaAudioOutput;

enum MediaPlayerActionAtItemEnd
{
    kMediaPlayerActionAdvance = 0,
    kMediaPlayerActionPause = 1,
    kMediaPlayerActionNone = 2
};

class MediaPlayer
{
public:
    typedef std::function<void(bool finished)> SeekHandler;
    typedef std::function<void()> Notification;

    explicit MediaPlayer(VideoDecoder* decoder);
    ~MediaPlayer();
    MediaPlayer(const MediaPlayer&) = delete;
    MediaPlayer& operator=(const MediaPlayer&) = delete;

    VideoDecoder* GetDecoder() const { return m_Decoder; }
    // The direct audio output (null without a decoder). The decoder must
    // stop before the player goes while its handler feeds this output.
    MediaAudioOutput* GetDirectAudio() const { return m_DirectAudio.get(); }
    // Time-scales the whole item, media duration 'from', to last 'to' (item
    // time): media time = item time × from / to, computed from the rationals.
    void ScaleItemToDuration(const MediaTime& from, const MediaTime& to);
    double GetItemDuration() const;
    double GetScale() const { return m_Scale; }

    float GetRate() const { return m_Rate; }
    void SetRate(float rate);
    void Play() { SetRate(1.0f); }
    void Pause() { SetRate(0.0f); }
    MediaTime GetCurrentTime() const;
    int32_t GetTimeScale() const { return m_TimeScale; }

    // Moves the item to 'time' (item time); the handler hears true once the
    // decoder stands there, false when a later seek superseded this one.
    void Seek(const MediaTime& time, const MediaTime& toleranceBefore, const MediaTime& toleranceAfter,
              SeekHandler handler);
    bool CanStepForward() const;
    // Moves to the next frame's time (forwards only).
    void StepByCount(int count);

    void SetActionAtItemEnd(MediaPlayerActionAtItemEnd action) { m_Action = action; }
    void SetEndHandler(Notification handler) { m_OnEnd = std::move(handler); }
    void SetStallHandler(Notification handler) { m_OnStall = std::move(handler); }

    // The frame for an item time, when it is not the one handed out last;
    // retained for the caller. Null otherwise.
    VideoPixelBuffer* CopyNewPixelBufferForItemTime(const MediaTime& itemTime);

    // Advances the clock by 'seconds' of wall time at the current rate, then
    // runs what became due (seek completions, end of item, stalls).
    void Advance(double seconds);
    void Poll();

private:
    void CompleteSeeks();
    void WaitForSeek();
    void UpdateDirectAudio();
    double ToMedia(double itemSeconds) const { return itemSeconds * m_Scale; }

    VideoDecoder* m_Decoder;
    double m_MediaDuration;
    double m_Scale;
    double m_ItemTime;
    float m_Rate;
    int32_t m_TimeScale;
    MediaPlayerActionAtItemEnd m_Action;
    bool m_EndReported;
    uint64_t m_PendingSeek;
    SeekHandler m_PendingHandler;
    double m_LastFrameTime;
    Notification m_OnEnd;
    Notification m_OnStall;
    std::unique_ptr<MediaAudioOutput> m_DirectAudio;
};
