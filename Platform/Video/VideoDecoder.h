#pragma once
// A clip decoder over libavformat and libavcodec. A clip opens from a path or
// from a byte source (a custom I/O context reads it through the source). A
// thread of the decoder demuxes and decodes ahead of the clock: video frames
// become BGRA pixel buffers queued by presentation time (a few frames ahead),
// audio becomes planar float blocks handed to the audio handler once the
// clock is close enough to them. Seeks are requests that the thread serves;
// frames earlier than a seek's tolerance window are dropped.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Video/VideoPixelBuffer.h"

// Bytes of a clip that are not a plain file (a range inside a larger file).
class VideoByteSource
{
public:
    virtual ~VideoByteSource() {}
    // Up to 'count' bytes at 'position'; 0 at the end, negative on failure.
    virtual int64_t ReadBytes(uint64_t position, void* buffer, uint64_t count) = 0;
    virtual uint64_t GetByteSize() = 0;
};

struct VideoTrackInfo
{
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t naturalTimeScale = 0;
    double duration = 0.0;        // seconds
    double nominalFrameRate = 0.0;
    double estimatedDataRate = 0.0; // bits per second, 0 when unknown
    bool hasAlpha = false;
};

struct AudioTrackInfo
{
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    std::string languageCode;
};

// One decoded block of one audio track, one float array per channel.
struct AudioBlock
{
    int track = 0;
    double presentationTime = 0.0;
    double duration = 0.0;
    uint32_t frames = 0;
    std::vector<std::vector<float>> channels;
};

class VideoDecoder
{
public:
    typedef std::function<void(const AudioBlock&)> AudioHandler;

    VideoDecoder();
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // Probes the clip; false with 'error' set when it cannot be read, has no
    // stream libavcodec can decode, or no video track. The source must
    // outlive the decoder.
    bool OpenFile(const std::string& path, std::string& error);
    // A file:// URL or a location with no scheme opens as a file; http(s) URLs stream over
    // http, https, tcp and tls only; any other scheme is refused.
    bool OpenURL(const std::string& url, std::string& error);
    bool OpenSource(VideoByteSource* source, std::string& error);

    bool HasVideo() const { return m_VideoStream >= 0; }
    const VideoTrackInfo& GetVideoInfo() const { return m_VideoInfo; }
    const std::vector<AudioTrackInfo>& GetAudioTracks() const { return m_AudioInfo; }
    double GetDuration() const { return m_Duration; }

    // Audio blocks go to the handler on the decoder's thread (set it before
    // Start); only tracks marked enabled are decoded (any time). After each
    // seek every enabled track gets an empty block of zero duration.
    void SetAudioHandler(AudioHandler handler) { m_AudioHandler = std::move(handler); }
    void SetAudioTrackEnabled(int track, bool enabled);

    // Starts the decoding thread at the clip's start.
    void Start();
    // Stops the thread; after this no audio handler call is running.
    void Stop();

    // The media time the consumer is at: audio up to a quarter second ahead
    // of it is delivered.
    void SetClock(double seconds) { m_Clock.store(seconds); }
    // Waits until the audio of every enabled track that starts before
    // 'seconds' (at most the look-ahead past the clock) has been handed to
    // the handler, or decoding ended: a player that mixes on a clock it
    // advances itself asks for this before the mix, so every run hears the
    // same samples. False when the wait ran out (a stall) or the thread stopped.
    bool WaitForAudio(double seconds);

    // Repositions decoding; frames before seconds − toleranceBefore are
    // dropped. Answers the seek's number.
    uint64_t RequestSeek(double seconds, double toleranceBefore, double toleranceAfter);
    // The number of the newest seek the thread has finished serving.
    uint64_t GetCompletedSeek() const { return m_CompletedSeek.load(); }

    // The newest frame with presentation time at or before 'seconds'
    // (retained for the caller), waiting for the thread to decode that far.
    // Null when the first queued frame is later, or no frame remains.
    VideoPixelBuffer* CopyFrameForTime(double seconds);
    // The next frame in decoding order (a reader's sample), waiting for it;
    // null at the end of the clip.
    VideoPixelBuffer* CopyNextFrame();
    // Presentation time of the first queued frame after 'seconds' (waits like
    // CopyFrameForTime); negative when decoding ended without one.
    double NextFrameTimeAfter(double seconds);
    // Demuxing and decoding have ended (end of clip or a read error).
    bool HasReachedEnd() const { return m_Ended.load(); }
    // A decode or read error met on the thread (empty when none).
    std::string TakeThreadError();
    // A frame request waited longer than the decoder could keep up (read
    // once: the flag clears).
    bool TakeStall() { return m_Stalled.exchange(false); }

private:
    struct Impl;
    bool Probe(std::string& error);
    bool OpenWith(const std::string& location, const char* protocols, std::string& error);
    void ThreadMain();
    bool DecodeStep();
    void ServeSeek();
    void DeliverAudio(bool all);
    bool WaitForFrameAfter(std::unique_lock<std::mutex>& lock, double seconds);
    void Close();

    Impl* m_Impl;
    int m_VideoStream;
    std::vector<int> m_AudioStreams; // track index -> stream index
    std::unique_ptr<std::atomic<bool>[]> m_AudioEnabled; // one per audio track
    VideoTrackInfo m_VideoInfo;
    std::vector<AudioTrackInfo> m_AudioInfo;
    double m_Duration;
    AudioHandler m_AudioHandler;

    std::thread m_Thread;
    std::mutex m_Mutex;
    std::condition_variable m_Wake;  // the thread waits here
    std::condition_variable m_Frames; // consumers wait here
    std::deque<VideoPixelBuffer*> m_Queue;
    std::deque<AudioBlock> m_Audio;
    bool m_Quit;
    bool m_Running;
    uint64_t m_SeekRequest;
    double m_SeekTime, m_SeekBefore, m_SeekAfter;
    double m_DropBefore;
    std::atomic<uint64_t> m_CompletedSeek;
    std::atomic<bool> m_Ended;
    std::atomic<double> m_Clock;
    std::atomic<bool> m_Stalled{false};
    std::string m_ThreadError;
    // Audio progress (under the mutex): each track's decoded end, how far
    // the demuxer has read, a block in the handler, the time a waiter wants.
    std::vector<double> m_AudioDecodedUntil;
    double m_DemuxedUntil = -1e300;
    bool m_AudioDelivering = false;
    double m_AudioWanted = -1e300;
    bool AudioReadyThrough(double seconds) const;
};
