// The audio side of the media loader: taps that divert tracks to engine
// audio sources, direct tracks with volume and mute, and the track queries.
#include <algorithm>

#include "Platform/Video/MediaAudioOutput.h"
#include "Platform/Video/MediaPlayer.h"
#include "Platform/Video/VideoDecoder.h"
#include "Runtime/Video/AVFoundationMediaLoader.h"
#include "Runtime/Video/AVFoundationMediaLoaderPrivate.h"
#include "Runtime/Video/AVFoundationVideoPlayback.h"

namespace
{
// Frame capacity handed to each tap's Prepare; ProcessAudio skips a block that needs more samples
// than the tap's storage holds.
const uint32_t kTapMaximumFrames = 8192;
}

// Routes each track one of three ways: disabled, direct (played by the platform player) or tapped
// (written to an engine target). Returns false without a decoder or when an engine output cannot
// be set up, and true for a clip with no audio tracks.
bool AVFoundationMediaLoader::ConfigureAudioOutput()
{
    VideoDecoder* decoder = m_Asset ? m_Asset->decoder.get() : nullptr;
    if (!decoder)
        return false;
    const std::vector<AudioTrackInfo>& tracks = decoder->GetAudioTracks();
    const size_t n = tracks.size();
    if (n == 0)
        return true;
    PlayerPriv* priv = m_PlayerPriv.load();
    AVFoundationVideoPlayback* playback = priv ? priv->playback : nullptr;
    // Indexed by track number, so disabled and direct tracks keep a null entry. The size is also
    // what GetNumAudioTracks reports.
    m_AudioTaps.resize(n, nullptr);
    std::vector<MixInput> mix;
    std::vector<AudioTap*> mixTaps;
    bool direct = false;
    for (size_t i = 0; i < n; ++i)
    {
        const uint16_t track = uint16_t(i);
        const bool enabled = playback && playback->IsAudioTrackEnabled(track);
        // The decoder is told about disabled tracks too, hence the call before the skip below.
        decoder->SetAudioTrackEnabled(int(i), enabled);
        if (!enabled)
            continue;
        if (!playback->AudioTrackHasTarget(track))
        {
            // Played by the platform player, on its clock.
            if (m_PlayerItem && m_PlayerItem->GetDirectAudio())
                m_PlayerItem->GetDirectAudio()->SetTrackDirect(int(i), true);
            direct = true;
            continue;
        }
        // A track without a decodable format sets up 0 channels: its output
        // stays unconfigured and its writes are refused.
        if (!playback->SetupAudioTrackOutput(track, tracks[i].channels, tracks[i].sampleRate))
            return false;
        AudioTap* tap = new AudioTap;
        AudioTap::Init(tap, priv);
        AudioTap::Prepare(tap, kTapMaximumFrames, tracks[i].channels);
        m_AudioTaps[i] = tap;
        tap->storage->trackIndex = track;
        MixInput input;
        input.track = track;
        input.tapped = true;
        mix.push_back(input);
        mixTaps.push_back(tap);
    }
    // Sized for all tracks, not just the direct ones, so a track number indexes it directly. The
    // volume and mute setters ignore tracks beyond its size.
    if (direct)
        m_DirectAudioInfos.resize(n);
    // Both lists are built locally and swapped in together under the lock, because ProcessAudio
    // searches m_MixTaps from the decoder's thread. An early return above leaves the previous
    // lists in place.
    std::lock_guard<std::mutex> lock(m_MixLock);
    m_AudioMix = std::move(mix);
    m_MixTaps = std::move(mixTaps);
    return true;
}

// Handles one decoded block: finds the tap for its track, or passes the block to direct audio when
// there is none. m_MixLock covers only the lookup and is released before the tap's own lock is
// taken.
void AVFoundationMediaLoader::ProcessAudio(const AudioBlock& block)
{
    AudioTap* tap = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_MixLock);
        for (AudioTap* t : m_MixTaps)
            if (t->storage && t->storage->trackIndex == block.track)
                tap = t;
    }
    if (!tap)
    {
        // A direct track: the platform player plays it. The player outlives
        // the decoder's thread (Close stops the thread first).
        if (m_PlayerItem && m_PlayerItem->GetDirectAudio())
            m_PlayerItem->GetDirectAudio()->Submit(block);
        return;
    }
    // Held until the samples are written, which is what lets StopOutput wait for a call in
    // progress.
    std::lock_guard<std::mutex> processing(tap->processing);
    AudioTap::Storage* s = tap->storage;
    if (!s)
        return;
    const bool stopped = s->stopped.load();
    AVFoundationVideoPlayback* playback = s->owner ? s->owner->playback : nullptr;
    // A block with no frames and no duration carries no sound; it is a marker and never reaches
    // the copy below.
    if (!stopped && block.frames == 0 && block.duration == 0.0)
    {
        // Playback is back at time zero: drop what the engine has buffered.
        if (playback)
            playback->ClearAudioTrackBuffers();
        return;
    }
    const size_t c = block.channels.size();
    const size_t f = block.frames;
    // The storage counts single samples, not frames: a stereo block of 1024 frames needs 2048.
    if (s->samples.size() < c * f)
        return; // larger than prepared: left to the platform
    // Turns one array per channel into interleaved frames. In stereo, frame 3 of channel 1 lands
    // at index 3 * 2 + 1 = 7.
    for (size_t b = 0; b < c; ++b)
    {
        const float* in = block.channels[b].data();
        for (size_t j = 0; j < f; ++j)
            s->samples[j * c + b] = in[j];
    }
    // The flag is read again because StopOutput can set it while the samples are being copied.
    if (!s->stopped.load() && playback)
        playback->WriteAudioTrackSamples(s->trackIndex, s->samples.data(), uint32_t(f));
}

// Cuts the loader off from its owner. The pointer is cleared first, so queued tasks that test
// IsTerminated do nothing from here on.
void AVFoundationMediaLoader::StopOutput()
{
    m_PlayerPriv.store(nullptr);
    if (m_PlayerItem && m_PlayerItem->GetDirectAudio())
        m_PlayerItem->GetDirectAudio()->Stop();
    // Works on a copy, so m_MixLock is not held while waiting for a tap to finish.
    std::vector<AudioTap*> taps;
    {
        std::lock_guard<std::mutex> lock(m_MixLock);
        taps = m_MixTaps;
    }
    for (AudioTap* tap : taps)
    {
        if (tap->storage)
            tap->storage->stopped.store(true);
        // A process call that passed its test before the flag was set ends
        // before the owner may go away.
        std::lock_guard<std::mutex> wait(tap->processing);
    }
}

// An unknown track, or a loader without a decoder, gives an empty string.
core::string AVFoundationMediaLoader::GetAudioLanguageCode(uint16_t track) const
{
    if (!m_Asset || !m_Asset->decoder || track >= m_Asset->decoder->GetAudioTracks().size())
        return core::string(kMemVideo);
    return core::string(m_Asset->decoder->GetAudioTracks()[track].languageCode.c_str(), kMemVideo);
}

uint16_t AVFoundationMediaLoader::GetNumAudioChannels(uint16_t track) const
{
    if (!m_Asset || !m_Asset->decoder || track >= m_Asset->decoder->GetAudioTracks().size())
        return 0;
    return m_Asset->decoder->GetAudioTracks()[track].channels;
}

void AVFoundationMediaLoader::SetDirectAudioVolume(float volume, uint16_t track)
{
    if (track >= m_DirectAudioInfos.size() || m_DirectAudioInfos[track].volume == volume)
        return;
    // Stored even while muted, and applied on unmute: setting 0.5 on a muted track stays silent
    // until SetDirectAudioMute(false) applies 0.5.
    m_DirectAudioInfos[track].volume = volume;
    if (m_DirectAudioInfos[track].mute != 0.0f)
        return;
    ApplyDirectVolume(track, volume);
}

void AVFoundationMediaLoader::SetDirectAudioMute(bool mute, uint16_t track)
{
    const float value = mute ? 1.0f : 0.0f;
    if (track >= m_DirectAudioInfos.size() || m_DirectAudioInfos[track].mute == value)
        return;
    m_DirectAudioInfos[track].mute = value;
    ApplyDirectVolume(track, mute ? 0.0f : m_DirectAudioInfos[track].volume);
}

// Gives the stored volume even when the track is muted, and 0 for a track with no direct entry.
float AVFoundationMediaLoader::GetDirectAudioVolume(uint16_t track) const
{
    return track < m_DirectAudioInfos.size() ? m_DirectAudioInfos[track].volume : 0.0f;
}

bool AVFoundationMediaLoader::GetDirectAudioMute(uint16_t track) const
{
    return track < m_DirectAudioInfos.size() && m_DirectAudioInfos[track].mute != 0.0f;
}

// Callers store the new volume or mute first, since the rebuilt mix reads m_DirectAudioInfos and
// not the volume passed here.
void AVFoundationMediaLoader::ApplyDirectVolume(uint16_t track, float volume)
{
    if (m_PlayerItem && m_PlayerItem->GetDirectAudio())
        m_PlayerItem->GetDirectAudio()->SetTrackVolume(int(track), volume);
    RebuildAudioMix();
}

// The whole mix is rebuilt on every volume or mute change, so the taps and
// the other tracks' volumes stay in it.
void AVFoundationMediaLoader::RebuildAudioMix()
{
    // Only the reported mix changes here; m_MixTaps, which ProcessAudio uses for routing, is left
    // alone.
    std::vector<MixInput> mix;
    for (AudioTap* tap : m_AudioTaps)
        if (tap && tap->storage)
        {
            MixInput input;
            input.track = tap->storage->trackIndex;
            input.tapped = true;
            mix.push_back(input);
        }
    for (size_t i = 0; i < m_DirectAudioInfos.size(); ++i)
    {
        // Tapped tracks were added above. With three tracks of which only track 1 is tapped, the
        // order is 1, 0, 2.
        if (i < m_AudioTaps.size() && m_AudioTaps[i])
            continue;
        MixInput input;
        input.track = uint16_t(i);
        input.volume = m_DirectAudioInfos[i].mute != 0.0f ? 0.0f : m_DirectAudioInfos[i].volume;
        mix.push_back(input);
    }
    std::lock_guard<std::mutex> lock(m_MixLock);
    m_AudioMix = std::move(mix);
}

std::vector<AVFoundationMediaLoader::MixInput> AVFoundationMediaLoader::GetAudioMix() const
{
    std::lock_guard<std::mutex> lock(m_MixLock);
    return m_AudioMix;
}
