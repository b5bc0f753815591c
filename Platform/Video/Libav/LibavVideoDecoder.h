#pragma once
// The video module's decoder over libavformat and libavcodec
// (Platform/Video/VideoDecoder.h says what it does). A thread of the
// decoder demuxes and decodes ahead of the clock into queues that the
// consumer's calls read.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Video/VideoDecoder.h"

class LibavVideoDecoder final : public VideoDecoderBackend
{
public:
    typedef VideoAudioHandler AudioHandler;

    LibavVideoDecoder();
    ~LibavVideoDecoder() override;
    LibavVideoDecoder(const LibavVideoDecoder&) = delete;
    LibavVideoDecoder& operator=(const LibavVideoDecoder&) = delete;

    bool OpenFile(const std::string& path, std::string& error) override;
    bool OpenURL(const std::string& url, std::string& error) override;
    bool OpenSource(VideoByteSource* source, std::string& error) override;

    bool HasVideo() const override { return m_VideoStream >= 0; }
    const VideoTrackInfo& GetVideoInfo() const override { return m_VideoInfo; }
    const std::vector<AudioTrackInfo>& GetAudioTracks() const override { return m_AudioInfo; }
    double GetDuration() const override { return m_Duration; }

    void SetAudioHandler(AudioHandler handler) override { m_AudioHandler = std::move(handler); }
    void SetAudioTrackEnabled(int track, bool enabled) override;

    void Start() override;
    void Stop() override;

    void SetClock(double seconds) override { m_Clock.store(seconds); }
    bool WaitForAudio(double seconds) override;

    uint64_t RequestSeek(double seconds, double toleranceBefore, double toleranceAfter) override;
    uint64_t GetCompletedSeek() const override { return m_CompletedSeek.load(); }

    VideoPixelBuffer* CopyFrameForTime(double seconds) override;
    VideoPixelBuffer* CopyNextFrame() override;
    double NextFrameTimeAfter(double seconds) override;
    bool HasReachedEnd() const override { return m_Ended.load(); }
    std::string TakeThreadError() override;
    bool TakeStall() override { return m_Stalled.exchange(false); }

private:
    struct Impl;
    bool Probe(std::string& error);
    bool OpenVideo(std::string& error);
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
