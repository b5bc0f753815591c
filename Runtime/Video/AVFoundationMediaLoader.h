#pragma once
// The media loader of one open clip: opens it from a URL, a path or a byte
// range of a file (served through the "velmovideo" scheme by this loader's
// resource-loader side), prepares a time-scalable player on it, learns the
// video track, hands out BGRA frames by media time, diverts audio tracks to
// engine audio sources through processing taps (or plays them directly with
// a volume and mute), and drives play, pause, stop, seek, step, rate,
// looping and stall recovery. It reports readiness, errors, the end of the
// clip and seek completion through plain callbacks with a target pointer.
//
// Every time exchanged with the owner is media time; the player runs on a
// composition whose axis is media time divided by an integer multiplier.
// Work that the platform would post to the main queue is queued here and
// runs in Update, on the owner's thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/Video/MediaTime.h"
#include "Platform/Video/VideoPixelBuffer.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Video/ResourceLoading.h"

class AVFoundationVideoPlayback;
class MediaPlayer;
class VideoDataFileProvider;
class VideoDecoder;
class Texture2D;
struct AudioBlock;

struct PixelBufferBlitter
{
    uint32_t state = 0;
    char name[32] = {};
    Texture2D* texture = nullptr;
};

struct PlayerPriv
{
    void* object = nullptr;
    AVFoundationVideoPlayback* playback = nullptr;
    bool flag = false;
    PixelBufferBlitter blitter;
};

// time / multiplier: the timescale grows when it can, else the value shrinks;
// a multiplier of 0 gives value 0.
MediaTime DivideCMTime(const MediaTime& time, int32_t multiplier);

class AVFoundationMediaLoader : public ResourceLoaderDelegate
{
public:
    typedef void (*ErrorCallback)(void* target, const core::string& message);
    typedef void (*Callback)(void* target);

    AVFoundationMediaLoader(PlayerPriv* playerPriv, bool hasSplitAlpha);
    ~AVFoundationMediaLoader() override;
    AVFoundationMediaLoader(const AVFoundationMediaLoader&) = delete;
    AVFoundationMediaLoader& operator=(const AVFoundationMediaLoader&) = delete;

    void Close();
    void StopOutput();
    bool IsTerminated() const { return m_PlayerPriv.load() == nullptr; }

    bool Open(const core::string& url);
    bool OpenWithURL(const core::string& url);
    bool OpenWithFile(const core::string& path, uint64_t offset, uint64_t size);

    bool IsReady() const { return m_Player != nullptr && m_PlayerReady; }
    bool IsPlaying() const;
    int32_t GetStatus() const { return m_Status; }
    void SetStatus(int32_t status) { m_Status = status; }

    void Play();
    void Pause();
    void Stop();
    void SeekTo(const MediaTime& time);
    void SeekTo(const MediaTime& time, bool doCallbacks, Callback completion, void* completionTarget,
                const MediaTime& toleranceBefore, const MediaTime& toleranceAfter);
    bool CanStep() const;
    void StepForwards();
    void SetPlaybackRate(float rate);
    float GetPlaybackRate() const { return m_PlaybackRate; }
    void SetEffectivePlayerRate(float rate);
    bool GetLoop() const { return m_Looping; }
    void SetLoop(bool loop);
    MediaTime GetCurrentTime() const;
    // The frame for a media time when it is new; the caller releases it.
    VideoPixelBuffer* copyPixelBufferForItemTime(const MediaTime& mediaTime);
    void PlayerReachedEnd();
    void HandleStallNotification();

    void SetErrorCallback(ErrorCallback cb, void* target) { m_ErrorCallback = cb, m_ErrorCallbackTarget = target; }
    void SetReadyCallback(Callback cb, void* target) { m_ReadyCallback = cb, m_ReadyCallbackTarget = target; }
    void SetReachedEndCallback(Callback cb, void* target) { m_ReachedEndCallback = cb, m_ReachedEndCallbackTarget = target; }

    double GetFrameRate() const { return m_FrameRate; }
    double GetDuration() const { return m_Duration; }
    int32_t GetTimeScale() const { return m_AssetTracksReady ? m_TimeScale : 1000000000; }
    uint32_t GetWidth() const;
    uint32_t GetHeight() const { return uint32_t(m_TrackHeight); }
    int32_t GetPixelFormat() const { return m_HasSplitAlpha ? 1 : (m_SourceHasAlpha ? 1 : 0); }
    bool HasSplitAlpha() const { return m_HasSplitAlpha; }
    int32_t GetCompositionRateMultiplier() const { return m_CompositionRateMultiplier; }
    uint64_t GetReadChunkSize() const { return m_ReadChunkSize; }
    // The player's own rate (the requested rate over the multiplier).
    float GetPlayerRate() const;

    // Audio.
    uint16_t GetNumAudioTracks() const { return uint16_t(m_AudioTaps.size()); }
    core::string GetAudioLanguageCode(uint16_t track) const;
    uint16_t GetNumAudioChannels(uint16_t track) const;
    void SetDirectAudioVolume(float volume, uint16_t track);
    float GetDirectAudioVolume(uint16_t track) const;
    void SetDirectAudioMute(bool mute, uint16_t track);
    bool GetDirectAudioMute(uint16_t track) const;
    bool ConfigureAudioOutput();
    // The item's audio mix: one entry per tapped track, then one per direct
    // track with the volume it plays at.
    struct MixInput
    {
        uint16_t track = 0;
        bool tapped = false;
        float volume = 1.0f;
    };
    std::vector<MixInput> GetAudioMix() const;

    // Resource loading under the private scheme.
    static bool schemeSupported(const core::string& scheme);
    bool ShouldWaitForLoadingOfRequestedResource(ResourceLoadingRequest& request) override;
    void DidCancelLoadingRequest(ResourceLoadingRequest&) override {}
    // Sets the read chunk size from a track's data rate and frame rate.
    static uint64_t ReadChunkSizeFor(double estimatedDataRate, double nominalFrameRate);
    void SetReadChunkSize(uint64_t size) { m_ReadChunkSize = size; }

    // The owner's tick: the clock advances by 'seconds' at the player's rate,
    // then the queued main-thread work runs.
    void Update(double seconds);
    // Runs the queued main-thread work only.
    void RunQueued();

    struct AudioTap;

private:
    struct Asset;
    void Post(std::function<void()> task);
    bool IsMainThread() const { return std::this_thread::get_id() == m_MainThread; }
    void ReportError(const char* format, ...);
    void LoadKeys(std::shared_ptr<Asset> asset);
    void Prepare(std::shared_ptr<Asset> asset);
    void ObserveItemStatus(int status, const char* error);
    void ObserveCurrentItem();
    void ConfigureOutput();
    void OnTracksReady();
    void ApplyDirectVolume(uint16_t track, float volume);
    void RebuildAudioMix();
    void ProcessAudio(const AudioBlock& block);
    MediaTime AssetDuration() const;

    std::shared_ptr<Asset> m_Asset;
    MediaPlayer* m_PlayerItem;
    int32_t m_CompositionRateMultiplier;
    bool m_HaveComposition;
    MediaTime m_PendingSeekTime;
    bool m_ChangingCompositionRateMultiplier;
    MediaPlayer* m_Player;
    bool m_VideoOutput;
    VideoDataFileProvider* m_DataProvider;
    mutable std::mutex m_DataProviderLock;
    std::vector<AudioTap*> m_AudioTaps;
    struct DirectAudioInfo
    {
        float volume = 1.0f;
        float mute = 0.0f;
    };
    std::vector<DirectAudioInfo> m_DirectAudioInfos;
    bool m_Initialized;
    bool m_PlayerReady;
    bool m_PlayerItemReady;
    bool m_AssetTracksReady;
    uint64_t m_ReadChunkSize;
    int32_t m_FailedLoadTracksAttempts;
    bool m_ShouldStartPlaying;
    double m_TrackWidth, m_TrackHeight;
    int32_t m_TimeScale;
    double m_Duration;
    float m_PlaybackRate;
    double m_FrameRate;
    bool m_SourceHasAlpha;
    bool m_HasSplitAlpha;
    int32_t m_Status;
    ErrorCallback m_ErrorCallback;
    Callback m_ReadyCallback, m_ReachedEndCallback, m_SeekCompletedCallback;
    void *m_ErrorCallbackTarget, *m_ReadyCallbackTarget, *m_ReachedEndCallbackTarget, *m_SeekCompletedCallbackTarget;
    bool m_Looping;
    std::atomic<PlayerPriv*> m_PlayerPriv;

    std::thread::id m_MainThread;
    std::mutex m_QueueLock;
    std::vector<std::function<void()>> m_Queue;
    mutable std::mutex m_MixLock;
    std::vector<MixInput> m_AudioMix;
    std::vector<AudioTap*> m_MixTaps; // the taps of the item's current mix
};
