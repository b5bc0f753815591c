#include "Runtime/Video/AVFoundationMediaLoader.h"
#include "Runtime/Video/AVFoundationMediaLoaderPrivate.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Platform/Video/MediaPlayer.h"
#include "Platform/Video/VideoDecoder.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Files/FileUtilities.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Video/AVFoundationVideoPlayback.h"
#include "Runtime/Video/ChunkPool.h"
#include "Runtime/Video/VideoDataProvider.h"

namespace
{
const char* const kScheme = "velmovideo";

void LogPlain(const core::string& message) { LogMessage(message.c_str(), 0, "", __LINE__, kLogModeLog, 0, 0, nullptr); }

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

// The scheme of a URL text: letters, digits, '+', '-', '.' before the first
// ':', starting with a letter; empty when there is none.
std::string SchemeOf(const std::string& url)
{
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0)
        return std::string();
    if (!std::isalpha((unsigned char)url[0]))
        return std::string();
    for (size_t i = 0; i < colon; ++i)
    {
        const char c = url[i];
        if (!std::isalnum((unsigned char)c) && c != '+' && c != '-' && c != '.')
            return std::string();
    }
    return url.substr(0, colon);
}

std::string PercentEscape(const std::string& text)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text)
    {
        if (std::isalnum(c) || std::strchr("-._~/!$&'()*+,;=:@", c))
            out += char(c);
        else
        {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string PercentUnescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit((unsigned char)text[i + 1]) &&
            std::isxdigit((unsigned char)text[i + 2]))
        {
            out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        }
        else
            out += text[i];
    }
    return out;
}

// The file path of a "file:" URL (after the authority, unescaped).
std::string FileURLPath(const std::string& url)
{
    std::string rest = url.substr(5);
    if (rest.compare(0, 2, "//") == 0)
    {
        const size_t slash = rest.find('/', 2);
        rest = slash == std::string::npos ? std::string() : rest.substr(slash);
    }
    return PercentUnescape(rest);
}

uint32_t NearestPowerOfTwo(uint32_t n)
{
    if (n == 0)
        return 0;
    uint64_t u = 1;
    while (u < n)
        u <<= 1;
    if (u > 0x80000000u)
        return 0x80000000u;
    const uint32_t up = uint32_t(u), down = up / 2;
    return n - down < up - n ? down : up;
}
} // namespace

MediaTime DivideCMTime(const MediaTime& time, int32_t multiplier)
{
    int32_t scale = 0;
    if (!__builtin_mul_overflow(time.timescale, multiplier, &scale))
    {
        MediaTime r = MediaTimeMake(time.value, scale);
        if (MediaTimeIsValid(r))
            return r;
    }
    return MediaTimeMake(multiplier == 0 ? 0 : time.value / multiplier, time.timescale);
}

AVFoundationMediaLoader::AVFoundationMediaLoader(PlayerPriv* playerPriv, bool hasSplitAlpha)
    : m_PlayerItem(nullptr), m_CompositionRateMultiplier(0), m_HaveComposition(false),
      m_PendingSeekTime(MediaTimeInvalid()), m_ChangingCompositionRateMultiplier(false), m_Player(nullptr),
      m_VideoOutput(false), m_DataProvider(nullptr), m_Initialized(false), m_PlayerReady(false),
      m_PlayerItemReady(false), m_AssetTracksReady(false), m_ReadChunkSize(0), m_FailedLoadTracksAttempts(0),
      m_ShouldStartPlaying(false), m_TrackWidth(0), m_TrackHeight(0), m_TimeScale(0), m_Duration(0),
      m_PlaybackRate(0), m_FrameRate(0), m_SourceHasAlpha(false), m_HasSplitAlpha(hasSplitAlpha), m_Status(0),
      m_ErrorCallback(nullptr), m_ReadyCallback(nullptr), m_ReachedEndCallback(nullptr),
      m_SeekCompletedCallback(nullptr), m_ErrorCallbackTarget(nullptr), m_ReadyCallbackTarget(nullptr),
      m_ReachedEndCallbackTarget(nullptr), m_SeekCompletedCallbackTarget(nullptr), m_Looping(false),
      m_PlayerPriv(playerPriv), m_MainThread(std::this_thread::get_id())
{
}

AVFoundationMediaLoader::~AVFoundationMediaLoader() { Close(); }

void AVFoundationMediaLoader::Post(std::function<void()> task)
{
    std::lock_guard<std::mutex> lock(m_QueueLock);
    m_Queue.push_back(std::move(task));
}

void AVFoundationMediaLoader::RunQueued()
{
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard<std::mutex> lock(m_QueueLock);
        tasks.swap(m_Queue);
    }
    for (auto& t : tasks)
        t();
}

void AVFoundationMediaLoader::Update(double seconds)
{
    if (m_Player)
    {
        m_Player->Advance(seconds);
        if (m_Asset && m_Asset->decoder)
        {
            const std::string error = m_Asset->decoder->TakeThreadError();
            if (!error.empty())
                ObserveItemStatus(2, error.c_str());
        }
    }
    RunQueued();
}

void AVFoundationMediaLoader::ReportError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const core::string message = VFormatString(format, args);
    va_end(args);
    if (IsMainThread())
    {
        if (m_ErrorCallback)
            m_ErrorCallback(m_ErrorCallbackTarget, message);
        return;
    }
    Post([this, message] {
        if (!IsTerminated() && m_ErrorCallback)
            m_ErrorCallback(m_ErrorCallbackTarget, message);
    });
}

// ---------------------------------------------------------------- opening

bool AVFoundationMediaLoader::Open(const core::string& urlText)
{
    if (m_Asset)
        return false;
    if (!IsMainThread() && IsTerminated())
        return false;
    auto asset = std::make_shared<Asset>();
    asset->url = urlText.c_str();
    asset->scheme = Lower(SchemeOf(asset->url));
    if (asset->url.empty())
        return false;
    m_Asset = asset;
    if (m_DataProvider)
        asset->source.reset(new ResourceLoaderByteSource(asset->url, this));
    m_PlayerReady = m_PlayerItemReady = m_AssetTracksReady = false;
    m_ReadChunkSize = 0;
    m_TrackWidth = m_TrackHeight = 0;
    m_Duration = 0;
    m_FrameRate = 0;
    m_SourceHasAlpha = false;
    m_Initialized = true;
    // Streams skip the precise duration key; it changes nothing here.
    Post([this, asset] {
        if (!IsTerminated())
            LoadKeys(asset);
    });
    return true;
}

bool AVFoundationMediaLoader::OpenWithURL(const core::string& urlArgument)
{
    bool opened = false;
    if (!urlArgument.empty())
    {
        std::string text = urlArgument.c_str();
        if (text.find('\\') != std::string::npos)
        {
            LogPlain(FormatString("URL passed to VideoPlayer contains '\\' which is explicitly forbidden by RFC 2396. "
                                  "They were changed to '/'.\n%s\n",
                                  text.c_str()));
            std::replace(text.begin(), text.end(), '\\', '/');
        }
        const std::string scheme = Lower(SchemeOf(text));
        if (scheme == "http" || scheme == "https")
            opened = Open(core::string(text.c_str()));
        else
        {
            std::string path = Lower(text.substr(0, 7)) == "file://" ? text.substr(7) : text;
            const core::string absolute = ResolveAbsolutePath(core::string(path.c_str()));
            opened = !absolute.empty() && Open(core::string(("file://" + PercentEscape(absolute.c_str())).c_str()));
        }
    }
    if (opened)
        return true;
    Close();
    m_Status = 2;
    return false;
}

bool AVFoundationMediaLoader::OpenWithFile(const core::string& path, uint64_t offset, uint64_t size)
{
    if (!m_DataProvider && !path.empty())
    {
        VideoDataFileProvider* provider = VELMO_NEW(VideoDataFileProvider, kMemVideo);
        {
            std::lock_guard<std::mutex> lock(m_DataProviderLock);
            m_DataProvider = provider;
        }
        if (provider->Init(path.c_str(), offset, size))
        {
            const std::string url = std::string(kScheme) + "://" + PercentEscape(path.c_str());
            if (Open(core::string(url.c_str())))
                return true;
        }
    }
    Close();
    m_Status = 2;
    return false;
}

void AVFoundationMediaLoader::LoadKeys(std::shared_ptr<Asset> asset)
{
    asset->decoder.reset(new VideoDecoder);
    std::string error;
    bool ok;
    if (asset->source)
        ok = asset->decoder->OpenSource(asset->source.get(), error);
    else if (asset->scheme == "file")
        ok = asset->decoder->OpenFile(FileURLPath(asset->url), error);
    else if (asset->scheme.empty())
        ok = asset->decoder->OpenFile(asset->url, error);
    else
        ok = asset->decoder->OpenURL(asset->url, error); // streams; other schemes are refused there
    asset->tracksLoaded = ok;
    asset->playable = ok && asset->decoder->HasVideo();
    asset->loadError = error;
    Prepare(m_Asset);
}

void AVFoundationMediaLoader::Prepare(std::shared_ptr<Asset> asset)
{
    if (!asset)
        return;
    if (!asset->tracksLoaded)
    {
        ++m_FailedLoadTracksAttempts;
        if (m_FailedLoadTracksAttempts <= 4)
        {
            const core::string url(asset->url.c_str());
            m_Asset.reset();
            if (Open(url))
                return;
        }
        m_Status = 2;
        ReportError("Player failed to load \"%s\"", asset->url.c_str());
        return;
    }
    m_FailedLoadTracksAttempts = 0;
    if (!asset->playable)
        LogPlain("Video may not be playable.");

    VideoDecoder* decoder = asset->decoder.get();
    decoder->SetAudioHandler([this](const AudioBlock& block) { ProcessAudio(block); });
    for (size_t i = 0; i < decoder->GetAudioTracks().size(); ++i)
        decoder->SetAudioTrackEnabled(int(i), false); // until the outputs are configured
    m_HaveComposition = true;
    m_PlayerItem = new MediaPlayer(decoder);
    m_PlayerItem->ScaleItemToDuration(AssetDuration(), DivideCMTime(AssetDuration(), 2));
    m_PlayerItem->SetEndHandler([this] { PlayerReachedEnd(); });
    m_PlayerItem->SetStallHandler([this] { HandleStallNotification(); });
    // The item reports its status at once (the tracks are read), then the
    // player takes it as its current item.
    ObserveItemStatus(1, nullptr);
    m_Player = m_PlayerItem;
    ObserveCurrentItem();
}

MediaTime AVFoundationMediaLoader::AssetDuration() const
{
    if (!m_Asset || !m_Asset->decoder)
        return MediaTimeZero();
    const int32_t scale = m_Asset->decoder->GetVideoInfo().naturalTimeScale > 0
                              ? m_Asset->decoder->GetVideoInfo().naturalTimeScale
                              : 600;
    return MediaTimeMakeWithSeconds(m_Asset->decoder->GetDuration(), scale);
}

uint64_t AVFoundationMediaLoader::ReadChunkSizeFor(double estimatedDataRate, double nominalFrameRate)
{
    const double q = estimatedDataRate / nominalFrameRate;
    const uint32_t n = (std::isnan(q) || q <= 0.0) ? 0u : (q >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(q));
    const uint64_t p = NearestPowerOfTwo(n);
    return std::clamp<uint64_t>(p, 131072, 16777216);
}

void AVFoundationMediaLoader::ObserveItemStatus(int status, const char* error)
{
    const bool bothOnEntry = m_PlayerItemReady && m_AssetTracksReady;
    if (status == 2)
        ReportError("Error decoding %s\n%s", m_Asset ? m_Asset->url.c_str() : "", error ? error : "");
    else if (status == 1 && !m_AssetTracksReady)
    {
        if (!m_Asset->decoder->HasVideo())
            ReportError("No video tracks found in %s", m_Asset->url.c_str());
        else
            OnTracksReady();
    }
    if (m_PlayerItemReady && m_AssetTracksReady && !bothOnEntry)
        Post([this] {
            if (!IsTerminated())
                ConfigureOutput();
        });
}

void AVFoundationMediaLoader::OnTracksReady()
{
    const VideoTrackInfo& info = m_Asset->decoder->GetVideoInfo();
    m_TrackWidth = info.width;
    m_TrackHeight = info.height;
    m_TimeScale = info.naturalTimeScale;
    m_Duration = info.duration;
    m_FrameRate = info.nominalFrameRate;
    m_SourceHasAlpha = info.hasAlpha;
    m_ReadChunkSize = ReadChunkSizeFor(info.estimatedDataRate, info.nominalFrameRate);
    m_AssetTracksReady = true;
    m_CompositionRateMultiplier = 1;
    if (m_HaveComposition && m_PlayerItem)
        m_PlayerItem->ScaleItemToDuration(AssetDuration(), DivideCMTime(AssetDuration(), 1));
}

void AVFoundationMediaLoader::ObserveCurrentItem()
{
    const bool bothOnEntry = m_PlayerItemReady && m_AssetTracksReady;
    if (m_Player)
        m_PlayerItemReady = true;
    if (m_PlayerItemReady && m_AssetTracksReady && !bothOnEntry)
        Post([this] {
            if (!IsTerminated())
                ConfigureOutput();
        });
}

void AVFoundationMediaLoader::ConfigureOutput()
{
    if (m_VideoOutput)
        return;
    m_VideoOutput = true;
    ConfigureAudioOutput();
    m_PlayerReady = true;
    if (m_ReadyCallback)
        m_ReadyCallback(m_ReadyCallbackTarget);
    if (m_ShouldStartPlaying)
        Play();
}

uint32_t AVFoundationMediaLoader::GetWidth() const
{
    const uint32_t w = uint32_t(m_TrackWidth);
    return m_HasSplitAlpha ? w >> 1 : w;
}

bool AVFoundationMediaLoader::IsPlaying() const
{
    return IsReady() && m_Player->GetRate() != 0.0f && m_ShouldStartPlaying;
}

float AVFoundationMediaLoader::GetPlayerRate() const { return m_Player ? m_Player->GetRate() : 0.0f; }

void AVFoundationMediaLoader::Close()
{
    if (m_Player)
    {
        m_Player->Pause();
        m_Player->SetEndHandler(nullptr);
        m_Player->SetStallHandler(nullptr);
    }
    if (m_Asset && m_Asset->source)
        m_Asset->source->Detach();
    m_VideoOutput = false;
    // The decoder's thread stops first: no tap or direct track runs after it.
    if (m_Asset && m_Asset->decoder)
        m_Asset->decoder->Stop();
    delete m_PlayerItem;
    m_PlayerItem = nullptr;
    m_Player = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_MixLock);
        m_AudioMix.clear();
        m_MixTaps.clear();
    }
    for (AudioTap* tap : m_AudioTaps)
        if (tap)
        {
            AudioTap::Finalize(tap);
            delete tap;
        }
    m_AudioTaps.clear();
    m_DirectAudioInfos.clear();
    m_Asset.reset();
    m_HaveComposition = false;
    m_CompositionRateMultiplier = 0;
    m_PendingSeekTime = MediaTimeInvalid();
    m_ChangingCompositionRateMultiplier = false;
    {
        // A request still reading finds the provider gone and declines.
        std::lock_guard<std::mutex> lock(m_DataProviderLock);
        if (m_DataProvider)
            VELMO_DELETE(m_DataProvider, kMemVideo);
        m_DataProvider = nullptr;
    }
    m_TrackWidth = m_TrackHeight = 0;
    m_Duration = 0;
    m_SourceHasAlpha = m_PlayerReady = m_PlayerItemReady = m_AssetTracksReady = false;
    m_ShouldStartPlaying = m_Looping = m_Initialized = false;
    m_FailedLoadTracksAttempts = 0;
    m_Status = 0;
    m_ErrorCallback = nullptr;
    m_ReadyCallback = m_ReachedEndCallback = m_SeekCompletedCallback = nullptr;
    m_ErrorCallbackTarget = m_ReadyCallbackTarget = m_ReachedEndCallbackTarget = m_SeekCompletedCallbackTarget = nullptr;
}

// ---------------------------------------------------------------- resource loading

bool AVFoundationMediaLoader::schemeSupported(const core::string& scheme) { return scheme == core::string(kScheme); }

bool AVFoundationMediaLoader::ShouldWaitForLoadingOfRequestedResource(ResourceLoadingRequest& request)
{
    if (SchemeOf(request.url) != kScheme)
        return false;
    if (request.hasContentInformationRequest)
    {
        std::lock_guard<std::mutex> lock(m_DataProviderLock);
        if (!m_DataProvider)
            return false;
        request.contentInformation.contentType = "public.mpeg-4";
        request.contentInformation.contentLength = m_DataProvider->GetSize();
        request.contentInformation.byteRangeAccessSupported = true;
    }
    if (!request.hasDataRequest)
        return true;
    uint64_t remaining = request.requestedLength;
    uint64_t position = request.requestedOffset;
    const uint64_t chunk = m_ReadChunkSize ? m_ReadChunkSize : 4194304;
    const uint64_t window = m_ReadChunkSize ? 8 * m_ReadChunkSize : 8388608;
    for (;;)
    {
        const uint64_t length = std::min(chunk, remaining);
        void* buffer = AcquireChunkBuffer(length);
        uint64_t read = 0;
        {
            std::lock_guard<std::mutex> lock(m_DataProviderLock);
            if (m_DataProvider)
                read = m_DataProvider->ReadAt(position, length, buffer);
        }
        auto data = std::make_shared<ResourceLoadingData>(buffer, read, &ReleaseChunkBuffer);
        if (read == 0 && length != 0)
            return false; // the data object's release returns the buffer
        request.RespondWithData(std::move(data));
        if (read == remaining || request.IsCancelled())
            break;
        remaining -= read;
        position += read;
        if (request.requestedLength - remaining >= window)
            break;
    }
    request.FinishLoading();
    return true;
}
