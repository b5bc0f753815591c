#include "Platform/Video/MediaAudioOutput.h"

#include <cmath>

#include "Platform/AudioKit/AudioKit.h"
#include "Platform/Video/VideoDecoder.h"

namespace
{
// How far the voice may drift from the owner's clock before it is set back
// to it: more than a frame's step plus a mix block (the mix follows the
// clock by that much), less than anyone hears as out of step.
const double kDriftTolerance = 0.12;
// Audio the decoder must have handed over past the clock before a tick
// goes on: the next mix reads up to a frame and a block ahead.
const double kAudioAhead = 0.1;
} // namespace

MediaAudioOutput::MediaAudioOutput(VideoDecoder* decoder) : m_Decoder(decoder)
{
    if (!decoder)
        return;
    m_Tracks.resize(decoder->GetAudioTracks().size());
    for (size_t i = 0; i < m_Tracks.size(); ++i)
        m_Tracks[i].rate = int(decoder->GetAudioTracks()[i].sampleRate);
}

MediaAudioOutput::~MediaAudioOutput() { ReleaseVoices(); }

void MediaAudioOutput::ReleaseVoices()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    for (Track& t : m_Tracks)
        if (t.voice)
        {
            t.voice->Release();
            t.voice = nullptr;
        }
    m_Started = false;
}

void MediaAudioOutput::SetTrackDirect(int track, bool direct)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (track < 0 || size_t(track) >= m_Tracks.size())
        return;
    Track& t = m_Tracks[size_t(track)];
    t.direct = direct;
    if (direct && !t.voice)
    {
        AudioKit::System* system = AudioKit::GetOutputSystem();
        if (system && system->CreateOutputVoice(&t.voice) == AudioKit::kOK)
        {
            t.voice->SetPaused(true); // until the clock runs
            t.voice->SetVolume(t.volume);
            t.voice->SetMute(t.mute);
        }
        else
            t.voice = nullptr;
    }
    else if (!direct && t.voice)
    {
        t.voice->Release();
        t.voice = nullptr;
    }
}

bool MediaAudioOutput::IsTrackDirect(int track) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return track >= 0 && size_t(track) < m_Tracks.size() && m_Tracks[size_t(track)].direct;
}

void MediaAudioOutput::SetTrackVolume(int track, float volume)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (track < 0 || size_t(track) >= m_Tracks.size() || !std::isfinite(volume))
        return;
    Track& t = m_Tracks[size_t(track)];
    t.volume = volume;
    if (t.voice)
        t.voice->SetVolume(volume);
}

void MediaAudioOutput::SetTrackMute(int track, bool mute)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (track < 0 || size_t(track) >= m_Tracks.size())
        return;
    Track& t = m_Tracks[size_t(track)];
    t.mute = mute;
    if (t.voice)
        t.voice->SetMute(mute);
}

bool MediaAudioOutput::Submit(const AudioBlock& block)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (block.track < 0 || size_t(block.track) >= m_Tracks.size())
        return false;
    Track& t = m_Tracks[size_t(block.track)];
    if (!t.direct)
        return false;
    if (!t.voice)
        return true;
    if (block.frames == 0 && block.duration == 0.0)
    {
        // The decoder restarts after a seek: what came before is stale.
        t.voice->Flush();
        t.awaitingMarker = false;
        return true;
    }
    if (t.awaitingMarker || block.channels.empty())
        return true;
    const float* planes[64];
    const size_t channels = std::min<size_t>(block.channels.size(), 64);
    for (size_t c = 0; c < channels; ++c)
    {
        if (block.channels[c].size() < block.frames)
            return true; // a malformed block is left out
        planes[c] = block.channels[c].data();
    }
    t.voice->Submit(block.presentationTime, t.rate, int(channels), block.frames, planes);
    return true;
}

void MediaAudioOutput::SetClock(double mediaTime, double speed)
{
    bool any = false;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        for (Track& t : m_Tracks)
        {
            if (!t.voice)
                continue;
            any = true;
            double at = 0.0;
            t.voice->GetTime(&at);
            if (!m_Started || std::fabs(at - mediaTime) > kDriftTolerance)
                t.voice->SetTime(mediaTime);
            t.voice->SetSpeed(speed > 0.0 ? speed : 0.0);
            t.voice->SetPaused(!(speed > 0.0));
        }
        m_Started = any;
    }
    if (any && speed > 0.0 && m_Decoder)
        m_Decoder->WaitForAudio(mediaTime + kAudioAhead * speed);
}

void MediaAudioOutput::Flush(double mediaTime)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    for (Track& t : m_Tracks)
        if (t.voice)
        {
            t.voice->Flush();
            t.voice->SetTime(mediaTime);
            t.awaitingMarker = true;
        }
}

void MediaAudioOutput::Stop() { ReleaseVoices(); }
