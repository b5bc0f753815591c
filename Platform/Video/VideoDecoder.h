#pragma once
// A clip decoder over libavformat and libavcodec. A clip opens from a path or
// from a byte source (a custom I/O context reads it through the source). A
// thread of the decoder demuxes and decodes ahead of the clock: video frames
// become BGRA pixel buffers queued by presentation time (a few frames ahead),
// audio becomes planar float blocks handed to the audio handler once the
// clock is close enough to them. Seeks are requests that the thread serves;
// frames earlier than a seek's tolerance window are dropped.
//
// The decoding itself is the video module's (Libav/), opened at the first
// decoder: a run that plays no clip never loads libav and the sixty-odd
// libraries behind it. Without the module a decoder opens nothing (why is
// logged once), and the callers take their path for a clip that cannot be
// read.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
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

typedef std::function<void(const AudioBlock&)> VideoAudioHandler;

// What a decoder does; the module's decoder implements it.
class VideoDecoderBackend
{
public:
    virtual ~VideoDecoderBackend() {}
    virtual bool OpenFile(const std::string& path, std::string& error) = 0;
    virtual bool OpenURL(const std::string& url, std::string& error) = 0;
    virtual bool OpenSource(VideoByteSource* source, std::string& error) = 0;
    virtual bool HasVideo() const = 0;
    virtual const VideoTrackInfo& GetVideoInfo() const = 0;
    virtual const std::vector<AudioTrackInfo>& GetAudioTracks() const = 0;
    virtual double GetDuration() const = 0;
    virtual void SetAudioHandler(VideoAudioHandler handler) = 0;
    virtual void SetAudioTrackEnabled(int track, bool enabled) = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual void SetClock(double seconds) = 0;
    virtual bool WaitForAudio(double seconds) = 0;
    virtual uint64_t RequestSeek(double seconds, double toleranceBefore, double toleranceAfter) = 0;
    virtual uint64_t GetCompletedSeek() const = 0;
    virtual VideoPixelBuffer* CopyFrameForTime(double seconds) = 0;
    virtual VideoPixelBuffer* CopyNextFrame() = 0;
    virtual double NextFrameTimeAfter(double seconds) = 0;
    virtual bool HasReachedEnd() const = 0;
    virtual std::string TakeThreadError() = 0;
    virtual bool TakeStall() = 0;
};

class VideoDecoder
{
public:
    typedef VideoAudioHandler AudioHandler;

    VideoDecoder();
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // Probes the clip; false with 'error' set when it cannot be read, has a
    // video track libavcodec cannot decode, or neither a video track nor a
    // decodable audio track (or the video module is missing). A clip with
    // sound only opens with HasVideo false, and Start does nothing for it.
    // The source must outlive the decoder.
    bool OpenFile(const std::string& path, std::string& error);
    // A file:// URL or a location with no scheme opens as a file; http(s) URLs stream over
    // http, https, tcp and tls only; any other scheme is refused.
    bool OpenURL(const std::string& url, std::string& error);
    bool OpenSource(VideoByteSource* source, std::string& error);

    bool HasVideo() const;
    const VideoTrackInfo& GetVideoInfo() const;
    const std::vector<AudioTrackInfo>& GetAudioTracks() const;
    double GetDuration() const;

    // Audio blocks go to the handler on the decoder's thread (set it before
    // Start); only tracks marked enabled are decoded (any time). After each
    // seek every enabled track gets an empty block of zero duration.
    void SetAudioHandler(AudioHandler handler);
    void SetAudioTrackEnabled(int track, bool enabled);

    // Starts the decoding thread at the clip's start.
    void Start();
    // Stops the thread; after this no audio handler call is running.
    void Stop();

    // The media time the consumer is at: audio up to a quarter second ahead
    // of it is delivered.
    void SetClock(double seconds);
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
    uint64_t GetCompletedSeek() const;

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
    bool HasReachedEnd() const;
    // A decode or read error met on the thread (empty when none).
    std::string TakeThreadError();
    // A frame request waited longer than the decoder could keep up (read
    // once: the flag clears).
    bool TakeStall();

private:
    // Null when the video module is missing.
    std::unique_ptr<VideoDecoderBackend> m_Backend;
};
