/*
 * Forwards each call to a backend created by the video module, which is either opened at run time
 * or linked in, depending on the build. Without the module m_Backend stays null: the open calls
 * fail with an error text, and the rest do nothing or return neutral values, so callers need no
 * check of their own.
 */
#include "Platform/Video/VideoDecoder.h"

#include "Platform/Video/VideoModule.h"
#include "Runtime/Logging/LogAssert.h"

#ifdef VELMO_VIDEO_MODULE
#include "Platform/FeatureModule/FeatureModule.h"
#endif

namespace
{
const char kNoModule[] = "the video module did not load";

// The module's entry, looked for at the first decoder of the process; null
// when it is missing (why logged once).
const VideoModuleInterface* LoadModule()
{
#ifdef VELMO_VIDEO_MODULE
    std::string error;
    void* entry = OpenFeatureModule(VELMO_VIDEO_MODULE, VELMO_VIDEO_MODULE_ENTRY, reinterpret_cast<const void*>(&LoadModule), error);
    if (entry == nullptr)
    {
        const std::string text = std::string("Video: ") + kNoModule + " (" + error + "); no clip can be opened";
        LogMessage(text.c_str(), 0, __FILE__, __LINE__, kLogModeError, 0, 0, nullptr);
        return nullptr;
    }
    // The entry arrives as an untyped pointer, so this cast must match the module's function: no
    // arguments, returning the interface.
    return reinterpret_cast<const VideoModuleInterface* (*)()>(entry)();
#else
    return VelmoVideoModule();
#endif
}

const VideoModuleInterface* Module()
{
    // Initialised once, even when several threads create decoders. A null result is kept as well,
    // so a failed load is not tried again in this process.
    static const VideoModuleInterface* module = LoadModule();
    return module;
}

// Returns false so that the open calls can set the error and fail in one expression.
bool NoModule(std::string& error)
{
    error = kNoModule;
    return false;
}
} // namespace

VideoDecoder::VideoDecoder()
{
    if (const VideoModuleInterface* module = Module())
        m_Backend.reset(module->createDecoder());
}

VideoDecoder::~VideoDecoder() = default;

bool VideoDecoder::OpenFile(const std::string& path, std::string& error)
{
    return m_Backend ? m_Backend->OpenFile(path, error) : NoModule(error);
}

bool VideoDecoder::OpenURL(const std::string& url, std::string& error)
{
    return m_Backend ? m_Backend->OpenURL(url, error) : NoModule(error);
}

bool VideoDecoder::OpenSource(VideoByteSource* source, std::string& error)
{
    return m_Backend ? m_Backend->OpenSource(source, error) : NoModule(error);
}

bool VideoDecoder::HasVideo() const
{
    return m_Backend && m_Backend->HasVideo();
}

const VideoTrackInfo& VideoDecoder::GetVideoInfo() const
{
    // Returned by reference, so the empty value must outlive the call.
    static const VideoTrackInfo none;
    return m_Backend ? m_Backend->GetVideoInfo() : none;
}

const std::vector<AudioTrackInfo>& VideoDecoder::GetAudioTracks() const
{
    static const std::vector<AudioTrackInfo> none;
    return m_Backend ? m_Backend->GetAudioTracks() : none;
}

double VideoDecoder::GetDuration() const
{
    // With a duration of 0, a MediaPlayer's item ends where it starts, and playing forwards
    // reports the end at the first Poll.
    return m_Backend ? m_Backend->GetDuration() : 0.0;
}

void VideoDecoder::SetAudioHandler(AudioHandler handler)
{
    if (m_Backend)
        m_Backend->SetAudioHandler(std::move(handler));
}

void VideoDecoder::SetAudioTrackEnabled(int track, bool enabled)
{
    if (m_Backend)
        m_Backend->SetAudioTrackEnabled(track, enabled);
}

void VideoDecoder::Start()
{
    if (m_Backend)
        m_Backend->Start();
}

void VideoDecoder::Stop()
{
    if (m_Backend)
        m_Backend->Stop();
}

void VideoDecoder::SetClock(double seconds)
{
    if (m_Backend)
        m_Backend->SetClock(seconds);
}

bool VideoDecoder::WaitForAudio(double seconds)
{
    // False at once without a backend, so the caller's tick is not held up.
    return m_Backend && m_Backend->WaitForAudio(seconds);
}

uint64_t VideoDecoder::RequestSeek(double seconds, double toleranceBefore, double toleranceAfter)
{
    // The 0 here matches the 0 from GetCompletedSeek, so without a backend a MediaPlayer's seek
    // counts as complete at once and does not use up its wait.
    return m_Backend ? m_Backend->RequestSeek(seconds, toleranceBefore, toleranceAfter) : 0;
}

uint64_t VideoDecoder::GetCompletedSeek() const
{
    return m_Backend ? m_Backend->GetCompletedSeek() : 0;
}

VideoPixelBuffer* VideoDecoder::CopyFrameForTime(double seconds)
{
    return m_Backend ? m_Backend->CopyFrameForTime(seconds) : nullptr;
}

VideoPixelBuffer* VideoDecoder::CopyNextFrame()
{
    return m_Backend ? m_Backend->CopyNextFrame() : nullptr;
}

double VideoDecoder::NextFrameTimeAfter(double seconds)
{
    // A negative time means there is no next frame; MediaPlayer::StepByCount stops on it.
    return m_Backend ? m_Backend->NextFrameTimeAfter(seconds) : -1.0;
}

bool VideoDecoder::HasReachedEnd() const
{
    // No backend counts as ended, since no frame will come.
    return !m_Backend || m_Backend->HasReachedEnd();
}

std::string VideoDecoder::TakeThreadError()
{
    return m_Backend ? m_Backend->TakeThreadError() : std::string();
}

bool VideoDecoder::TakeStall()
{
    return m_Backend && m_Backend->TakeStall();
}
