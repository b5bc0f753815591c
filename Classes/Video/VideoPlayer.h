#pragma once
// The shell's video player: loads a clip asynchronously, reports readiness,
// the end and errors to its delegate, and plays plainly, into a view (whose
// frames the shell draws) or into a texture: a reader decodes the clip's
// video in step with the player's clock and each new frame becomes a
// texture of the rendering API through the video texture cache. Work the
// platform would post to the main queue runs in Update, which also advances
// the player's clock.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "Platform/Video/MediaTime.h"
#include "Platform/Video/VideoPixelBuffer.h"

class MediaPlayer;
class VideoDecoder;
struct VideoTextureCache;
struct VideoCacheTexture;

struct VideoSize
{
    double width = 0, height = 0;
};

struct VideoPlayerError
{
    std::string localizedDescription;
    std::string localizedFailureReason;
};

class VideoPlayerDelegate
{
public:
    virtual ~VideoPlayerDelegate() {}
    virtual void onPlayerReady() = 0;
    virtual void onPlayerDidFinishPlayingVideo() = 0;
    // Null for errors that are only a message.
    virtual void onPlayerError(const VideoPlayerError* error) = 0;
};

// A view showing a player's frames.
class VideoPlayerView
{
public:
    ~VideoPlayerView() { player = nullptr; }
    MediaPlayer* player = nullptr;
};

// The texture-cache state of the texture path.
struct CMVideoSampling
{
    VideoTextureCache* cvTextureCache = nullptr;
    VideoCacheTexture* cvTextureCacheTexture = nullptr;
    VideoPixelBuffer* cvImageBuffer = nullptr;
};

void CMVideoSampling_Initialize(CMVideoSampling* sampling);
void CMVideoSampling_Uninitialize(CMVideoSampling* sampling);
intptr_t CMVideoSampling_SampleBuffer(CMVideoSampling* sampling, VideoPixelBuffer* buffer, uint32_t* width,
                                      uint32_t* height);
intptr_t CMVideoSampling_LastSampledTexture(CMVideoSampling* sampling);

class VideoPlayer
{
public:
    VideoPlayer();
    ~VideoPlayer();
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    static bool CanPlayToTexture(const std::string& url);
    static bool CheckScalingModeAspectFill(VideoSize video, VideoSize screen);
    // Any audio route change: from then on a texture consumer resumes a
    // paused player.
    static void audioRouteChanged();

    VideoPlayerDelegate* delegate = nullptr;

    bool loadVideo(const std::string& url);
    bool readyToPlay() const { return _playerReady; }
    VideoSize videoSize() const { return _videoSize; }
    MediaTime duration() const { return _duration; }
    float durationSeconds() const;
    MediaPlayer* player() const { return _player.get(); }

    bool playToView(VideoPlayerView* view);
    bool playToTexture();
    bool playVideoPlayer();
    bool isPlaying() const;
    void pause();
    void resume();
    void rewind();
    void seekTo(float seconds);
    void seekToTimestamp(const MediaTime& t);
    intptr_t curFrameTexture();
    bool setAudioVolume(float volume);
    float audioVolume() const { return _volume; }

    void unloadPlayer();
    void cleanupCVTextureCache();
    void cleanupAssetReader();
    void cleanupPlayer();
    void reportError(const VideoPlayerError& error, const char* category);
    void reportErrorWithString(const char* message, const char* category);

    // The owner's tick: the clock advances, then queued work runs.
    void Update(double seconds);
    // The frame the player shows now (for a view), retained; null when no
    // new one is due.
    VideoPixelBuffer* CopyDisplayFrame();

private:
    struct Asset;
    void prepareAsset(std::shared_ptr<Asset> asset);
    bool prepareReader();
    bool _playWithPrepareBlock(const std::function<bool()>& block);
    void becomeReadyIfBothReady();
    void playerItemDidReachEnd();
    void Post(std::function<void()> task) { m_Queue.push_back(std::move(task)); }

    std::shared_ptr<Asset> _asset;
    std::unique_ptr<MediaPlayer> _player;
    std::unique_ptr<VideoDecoder> _reader;
    VideoPixelBuffer* _cmSampleBuffer = nullptr;
    CMVideoSampling _videoSampling;
    MediaTime _duration;
    MediaTime _curTime;
    MediaTime _curFrameTimestamp;
    MediaTime _lastFrameTimestamp;
    VideoSize _videoSize;
    bool _playerReady = false;
    bool _assetReady = false;
    bool _itemReady = false;
    bool _readerReading = false;
    float _volume = 1.0f;
    std::deque<std::function<void()>> m_Queue;
};
