/*
 * Loads a clip, runs its clock and sound, and hands out its frames. loadVideo merely queues the
 * work; a later Update opens the decoder and prepareAsset builds the MediaPlayer over it, after
 * which the delegate hears onPlayerReady and the play calls start to succeed. Playing to a texture
 * opens a second decoder, the reader, which curFrameTexture pulls forward to the player's clock,
 * while sound still comes from the first. unloadPlayer undoes all of this and leaves the object
 * ready for another load.
 */
#include "Classes/Video/VideoPlayer.h"

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "Classes/RenderingAPI.h"
#include "Classes/Video/VideoTextureCache.h"
#include "Platform/Video/MediaAudioOutput.h"
#include "Platform/Video/MediaPlayer.h"
#include "Platform/Video/VideoDecoder.h"
#include "Runtime/GfxDevice/opengles/ShellSurfacesGLES.h"
#include "Runtime/GfxDevice/opengles/VideoTextureGLES.h"

namespace
{
// Shared by all players, and stays set once audioRouteChanged has raised it.
bool g_VideoAudioRouteChanged = false;

bool IsFileURL(const std::string& url, std::string* path)
{
    if (url.compare(0, 7, "file://") == 0)
    {
        if (path)
            *path = url.substr(7);
        return true;
    }
    // A plain absolute path stands for a file URL.
    if (!url.empty() && url[0] == '/')
    {
        if (path)
            *path = url;
        return true;
    }
    return false;
}
} // namespace

// One loaded clip: its decoder and the gate between the decoder's thread and the audio output. The
// queued load task and the player share ownership of it.
struct VideoPlayer::Asset
{
    std::string url;
    std::unique_ptr<VideoDecoder> decoder;
    bool loaded = false;

    // Where the decoder's thread hands the item's sound: the player's output
    // once its tracks play there. The decoder starts with the player, ahead
    // of that: its first blocks wait for the output rather than being lost.
    void SetSound(MediaAudioOutput* output)
    {
        std::lock_guard<std::mutex> guard(soundLock);
        sound = output;
        soundKnown = true;
        soundSet.notify_all();
    }
    void Submit(const AudioBlock& block)
    {
        std::unique_lock<std::mutex> guard(soundLock);
        // Waits until SetSound has been called once, even with null. A null output means the block
        // is dropped.
        soundSet.wait(guard, [this] { return soundKnown; });
        // Submitted with the lock still held, so SetSound(nullptr) cannot return while a block is
        // on its way into the old output.
        if (sound)
            sound->Submit(block);
    }
    // No block reaches the output after this, and the decoder's thread ends
    // before the output it fed goes.
    void StopSound()
    {
        // Must come before Stop: it also wakes a decoder thread still waiting in Submit, which
        // could otherwise never end.
        SetSound(nullptr);
        if (decoder)
            decoder->Stop();
    }

private:
    std::mutex soundLock;
    std::condition_variable soundSet;
    MediaAudioOutput* sound = nullptr;
    bool soundKnown = false;

public:
    std::string error;
};

// ---------------------------------------------------------------- sampling

void CMVideoSampling_Initialize(CMVideoSampling* sampling)
{
    sampling->cvTextureCache = nullptr;
    sampling->cvTextureCacheTexture = nullptr;
    sampling->cvImageBuffer = nullptr;
    sampling->cvTextureCache = CVCacheCreate();
}

// Each pointer is cleared once released, because this runs repeatedly on the same state: at the
// end of the clip, before a new reader and again on unload.
void CMVideoSampling_Uninitialize(CMVideoSampling* sampling)
{
    VideoPixelBufferRelease(sampling->cvImageBuffer);
    sampling->cvImageBuffer = nullptr;
    CVCacheTextureRelease(sampling->cvTextureCacheTexture);
    sampling->cvTextureCacheTexture = nullptr;
    CVCacheRelease(sampling->cvTextureCache);
    sampling->cvTextureCache = nullptr;
}

// Makes 'buffer' the current image and returns its texture handle, or 0 when there is no buffer or
// no texture. It takes its own reference, so the caller keeps and releases its own.
intptr_t CMVideoSampling_SampleBuffer(CMVideoSampling* sampling, VideoPixelBuffer* buffer, uint32_t* width,
                                      uint32_t* height)
{
    VideoPixelBufferRelease(sampling->cvImageBuffer);
    sampling->cvImageBuffer = VideoPixelBufferRetain(buffer);
    *width = buffer ? buffer->width : 0;
    *height = buffer ? buffer->height : 0;
    // The old texture is released and flushed before the new one is made. On OpenGL ES its name is
    // then already on the free list, and a clip of constant frame size can keep reusing it.
    if (sampling->cvTextureCacheTexture)
    {
        CVCacheTextureRelease(sampling->cvTextureCacheTexture);
        sampling->cvTextureCacheTexture = nullptr;
        CVCacheFlush(sampling->cvTextureCache);
    }
    sampling->cvTextureCacheTexture =
        buffer ? CVCacheTextureFromImage(sampling->cvTextureCache, buffer, *width, *height) : nullptr;
    const intptr_t handle = CVCacheTextureHandle(sampling->cvTextureCacheTexture);
    const int api = Shell::VelmoSelectedRenderingAPI();
    if (handle != 0 && api != apiMetal)
        if (GLInterfaceGLES* gl = GetRealGLInterfaceGLES())
            SetVideoTextureSamplingGLES(*gl, uint32_t(handle));
    return handle;
}

intptr_t CMVideoSampling_LastSampledTexture(CMVideoSampling* sampling)
{
    return CVCacheTextureHandle(sampling->cvTextureCacheTexture);
}

// ---------------------------------------------------------------- player

VideoPlayer::VideoPlayer()
    : _duration(MediaTimeZero()), _curTime(MediaTimeZero()), _curFrameTimestamp(MediaTimeZero()),
      _lastFrameTimestamp(MediaTimeZero())
{
}

VideoPlayer::~VideoPlayer() { unloadPlayer(); }

bool VideoPlayer::CanPlayToTexture(const std::string& url) { return IsFileURL(url, nullptr); }

// True when scaling the video by the ratio of the two aspects leaves its size unchanged, that is,
// when the aspects match to within a pixel. 1920x1080 on 1024x768 has a ratio of 1.333, giving
// 2560x1440: false. On 1921x1080 the width becomes 1919.0005, which ceil brings back to 1920, and
// the height returns to 1080: true.
bool VideoPlayer::CheckScalingModeAspectFill(VideoSize video, VideoSize screen)
{
    const double s = screen.width / screen.height;
    const double v = video.width / video.height;
    // Going through float drops the tiny error of the double arithmetic, which ceil would
    // otherwise turn into a whole extra pixel.
    const double w = std::ceil(double(float(video.width * v / s)));
    const double h = std::ceil(double(float(video.height * v / s)));
    return video.width == w && video.height == h;
}

void VideoPlayer::audioRouteChanged() { g_VideoAudioRouteChanged = true; }

float VideoPlayer::durationSeconds() const
{
    return MediaTimeIsValid(_duration) ? float(MediaTimeGetSeconds(_duration)) : 0.0f;
}

// True means only that the load was queued. Failure to open the clip is reported to the delegate
// from a later Update.
bool VideoPlayer::loadVideo(const std::string& url)
{
    if (url.empty())
        return false;
    auto asset = std::make_shared<Asset>();
    asset->url = url;
    Post([this, asset] {
        asset->decoder.reset(new VideoDecoder);
        asset->loaded = asset->decoder->OpenURL(asset->url, asset->error);
        prepareAsset(asset);
    });
    return true;
}

// Runs from Update with the decoder opened or failed. A clip that failed to load or has no video
// is reported and leaves the previous item in place.
void VideoPlayer::prepareAsset(std::shared_ptr<Asset> asset)
{
    if (!asset->loaded)
    {
        VideoPlayerError error;
        error.localizedDescription = "The operation could not be completed";
        error.localizedFailureReason = asset->error;
        reportError(error, "prepareAsset");
        return;
    }
    if (!asset->decoder->HasVideo())
    {
        reportErrorWithString("Item cannot be played", "prepareAsset");
        return;
    }
    if (_player)
    {
        // The old decoder feeds an output belonging to the old player, so its sound stops before
        // that player is destroyed.
        if (_asset)
            _asset->StopSound();
        _player.reset(); // the previous item goes
    }
    _asset = asset;
    _itemReady = _assetReady = _playerReady = false;
    Asset* item = asset.get();
    // Captures a raw pointer: the asset owns the decoder that holds this handler, so a shared
    // pointer would keep the asset alive for ever.
    asset->decoder->SetAudioHandler([item](const AudioBlock& block) { item->Submit(block); });
    _player.reset(new MediaPlayer(asset->decoder.get()));
    // The item's audio tracks play on the audio output, at the volume set.
    MediaAudioOutput* sound = _player->GetDirectAudio();
    if (sound)
        for (size_t i = 0; i < asset->decoder->GetAudioTracks().size(); ++i)
        {
            sound->SetTrackVolume(int(i), _volume);
            sound->SetTrackDirect(int(i), true);
        }
    // Opens the gate for blocks waiting in Submit, after the tracks have their volume and routing.
    // It is called for a null output too, or the decoder's thread would wait on.
    asset->SetSound(sound);
    _player->SetEndHandler([this] { playerItemDidReachEnd(); });
    _player->SetActionAtItemEnd(kMediaPlayerActionPause);
    // The item's status arrives (ready: the tracks are read), then the player
    // takes it as its current item.
    const VideoTrackInfo& info = asset->decoder->GetVideoInfo();
    _videoSize.width = info.width;
    _videoSize.height = info.height;
    _duration = MediaTimeMakeWithSeconds(_player->GetItemDuration(), _player->GetTimeScale());
    // The first call returns early because _itemReady is still false; the second one notifies the
    // delegate, so each load gives one onPlayerReady.
    _assetReady = true;
    becomeReadyIfBothReady();
    _itemReady = true;
    becomeReadyIfBothReady();
}

void VideoPlayer::becomeReadyIfBothReady()
{
    if (!_assetReady || !_itemReady)
        return;
    _playerReady = true;
    if (delegate)
        delegate->onPlayerReady();
}

void VideoPlayer::playerItemDidReachEnd()
{
    if (delegate)
        delegate->onPlayerDidFinishPlayingVideo();
}

// Common start of the three play calls. The block runs first, and if it fails the clock is not
// started. On success the frame timestamps go back to zero.
bool VideoPlayer::_playWithPrepareBlock(const std::function<bool()>& block)
{
    if (!_playerReady)
        return false;
    if (block && !block())
        return false;
    _lastFrameTimestamp = _curFrameTimestamp = MediaTimeZero();
    _player->Play();
    return true;
}

bool VideoPlayer::playVideoPlayer() { return _playWithPrepareBlock(nullptr); }

bool VideoPlayer::playToView(VideoPlayerView* view)
{
    return _playWithPrepareBlock([this, view] {
        view->player = _player.get();
        return true;
    });
}

bool VideoPlayer::playToTexture()
{
    return _playWithPrepareBlock([this] { return prepareReader(); });
}

// Opens the reader afresh for every playToTexture, since the reader hands out frames in order from
// the start. It needs a local file, unlike the other ways of playing.
bool VideoPlayer::prepareReader()
{
    if (!_playerReady)
        return false;
    cleanupAssetReader();
    std::string path;
    if (!_asset || !IsFileURL(_asset->url, &path))
    {
        reportErrorWithString("non-file url. no video to texture.", "prepareReader");
        return false;
    }
    _reader.reset(new VideoDecoder);
    std::string message;
    if (!_reader->OpenFile(path, message))
    {
        VideoPlayerError error;
        error.localizedDescription = message;
        reportError(error, "prepareReader");
    }
    if (!_reader->HasVideo())
    {
        reportErrorWithString("canAddOutput returned false", "prepareReader");
        _reader.reset();
        return false;
    }
    // The player's own decoder supplies the sound, so the reader decodes none.
    for (size_t i = 0; i < _reader->GetAudioTracks().size(); ++i)
        _reader->SetAudioTrackEnabled(int(i), false);
    _reader->Start();
    _readerReading = true;
    cleanupCVTextureCache();
    CMVideoSampling_Initialize(&_videoSampling);
    return true;
}

bool VideoPlayer::isPlaying() const { return _playerReady && _player->GetRate() != 0.0f; }

void VideoPlayer::pause()
{
    if (_playerReady && _player->GetRate() != 0.0f)
        _player->Pause();
}

void VideoPlayer::resume()
{
    if (_playerReady && _player->GetRate() == 0.0f)
        _player->Play();
}

void VideoPlayer::rewind() { seekToTimestamp(MediaTimeZero()); }

void VideoPlayer::seekTo(float seconds) { seekToTimestamp(MediaTimeMakeWithSeconds(double(seconds), 1)); }

void VideoPlayer::seekToTimestamp(const MediaTime& t)
{
    if (_player)
        _player->Seek(t, MediaTimeZero(), MediaTimeZero(), nullptr);
    _lastFrameTimestamp = _curFrameTimestamp = t;
}

// Returns the texture for the player's present time, decoding as far as needed. The loop stops at
// the first frame later than the clock: with frames every 0.04 s and the clock at 0.10, it reads
// 0, 0.04, 0.08 and 0.12 and shows the last. A call at 0.11 then reads nothing and returns the
// same handle.
intptr_t VideoPlayer::curFrameTexture()
{
    if (!_reader)
        return 0;
    intptr_t handle = CMVideoSampling_LastSampledTexture(&_videoSampling);
    const MediaTime t = _player ? _player->GetCurrentTime() : MediaTimeZero();
    // After a route change a paused player is set running again by whoever polls for its texture.
    if (g_VideoAudioRouteChanged && _player && _player->GetRate() == 0.0f)
        _player->SetRate(1.0f);
    if (MediaTimeCompare(t, _curTime) == 0 || !_readerReading)
        return handle;
    _curTime = t;
    while (_readerReading && MediaTimeCompare(_curFrameTimestamp, _curTime) <= 0)
    {
        VideoPixelBufferRelease(_cmSampleBuffer);
        _cmSampleBuffer = _reader->CopyNextFrame();
        // End of the clip: the sampling state goes, so this call and later ones return 0 until
        // playback to a texture is prepared again.
        if (!_cmSampleBuffer)
        {
            _readerReading = false;
            cleanupCVTextureCache();
            return 0;
        }
        _curFrameTimestamp = MediaTimeMakeWithSeconds(_cmSampleBuffer->presentationTime, _player->GetTimeScale());
    }
    if (MediaTimeCompare(_lastFrameTimestamp, _curFrameTimestamp) >= 0)
        return handle;
    _lastFrameTimestamp = _curFrameTimestamp;
    uint32_t width = 0, height = 0;
    handle = CMVideoSampling_SampleBuffer(&_videoSampling, _cmSampleBuffer, &width, &height);
    _videoSize.width = width;
    _videoSize.height = height;
    return handle;
}

// Refused until the player is ready. The volume is kept in _volume, which unloadPlayer leaves
// alone, so the next clip starts with it.
bool VideoPlayer::setAudioVolume(float volume)
{
    if (!_playerReady)
        return false;
    _volume = volume;
    if (MediaAudioOutput* sound = _player->GetDirectAudio())
        for (size_t i = 0; i < _asset->decoder->GetAudioTracks().size(); ++i)
            sound->SetTrackVolume(int(i), volume);
    return true;
}

VideoPixelBuffer* VideoPlayer::CopyDisplayFrame()
{
    return _player ? _player->CopyNewPixelBufferForItemTime(_player->GetCurrentTime()) : nullptr;
}

void VideoPlayer::Update(double seconds)
{
    if (_player)
        _player->Advance(seconds);
    std::deque<std::function<void()>> tasks;
    // The queue is swapped out before it runs: a task may post more work or call unloadPlayer,
    // which clears m_Queue. Work posted meanwhile waits for the next Update.
    tasks.swap(m_Queue);
    for (auto& t : tasks)
        t();
}

void VideoPlayer::reportError(const VideoPlayerError& error, const char* category)
{
    std::printf("[%s]Error: %s\n", category, error.localizedDescription.c_str());
    if (!error.localizedFailureReason.empty())
        std::printf("%s\n", error.localizedFailureReason.c_str());
    std::fflush(stdout);
    // The callers pass an error on their stack, so a delegate that needs it after the call must
    // copy it.
    if (delegate)
        delegate->onPlayerError(&error);
}

void VideoPlayer::reportErrorWithString(const char* message, const char* category)
{
    std::printf("[%s]Error: %s\n", category, message);
    std::fflush(stdout);
    if (delegate)
        delegate->onPlayerError(nullptr);
}

void VideoPlayer::cleanupCVTextureCache()
{
    VideoPixelBufferRelease(_cmSampleBuffer);
    _cmSampleBuffer = nullptr;
    CMVideoSampling_Uninitialize(&_videoSampling);
}

void VideoPlayer::cleanupAssetReader()
{
    _reader.reset(); // stops its thread
    _readerReading = false;
}

void VideoPlayer::cleanupPlayer()
{
    if (_player)
    {
        // The end handler goes first, so teardown cannot report the clip as finished.
        _player->SetEndHandler(nullptr);
        _player->Pause();
        if (_asset)
            _asset->StopSound();
        _player.reset();
    }
    // Last, because the player was built on a raw pointer to this asset's decoder.
    _asset.reset();
}

// Returns to the state before any load, keeping just the delegate and the volume. The destructor
// relies on it too.
void VideoPlayer::unloadPlayer()
{
    cleanupCVTextureCache();
    cleanupAssetReader();
    cleanupPlayer();
    _videoSize = VideoSize();
    _curTime = _duration = _lastFrameTimestamp = _curFrameTimestamp = MediaTimeZero();
    _itemReady = _assetReady = _playerReady = false;
    // Queued loads capture 'this'; dropping them cancels any load that has not started.
    m_Queue.clear();
}
