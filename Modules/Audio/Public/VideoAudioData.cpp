/*
 * Carries a video track's sound from the thread that decodes it to the mixer thread through a ring
 * of floats. Write copies frames in and advances the write position; ReadCallback, on the mixer
 * side, calls Render, which takes frames out, advances the read position and shapes the edges with
 * fades. Each position is a free-running byte count moved by one side only, so no lock is needed.
 * Flush removes nothing itself: it raises a count that Render later works off. Release ends
 * playback, while the reference count decides when the memory goes.
 */
#include "Modules/Audio/Public/VideoAudioData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Modules/Audio/Public/AudioKitReport.h"

namespace
{
const char* const kVideoAudioDataFile = "Modules/Audio/Public/AudioSource";
const uint32_t kFadeFrames = 64;
std::atomic<int32_t> s_LiveCount{0};
} // namespace

int32_t VideoAudioData::GetLiveCount() { return s_LiveCount.load(); }

void VideoAudioData::RemoveReference()
{
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

const float* VideoAudioData::FadeTable()
{
    static const struct Table
    {
        float t[kFadeFrames];
        Table()
        {
            // Rises from 0 at entry 0 through 0.5 at entry 32 to about 0.999 at entry 63;
            // fade-outs read it backwards.
            for (uint32_t i = 0; i < kFadeFrames; ++i)
                t[i] = float(0.5 - 0.5 * std::cos(double(i) * M_PI / double(kFadeFrames)));
        }
    } table;
    return table.t;
}

// Stereo at 48000 gives a limit of 767999 and a capacity of 524288 bytes, or 65536 frames. The
// power of two lets a mask turn a position into an index, even after the position wraps at 32
// bits; the cap of 2^31 keeps the difference of two positions unambiguous.
uint32_t VideoAudioData::RingCapacityFor(uint32_t channels, uint32_t sampleRate)
{
    const uint64_t limit = uint64_t(channels) * sampleRate * 8u - 1u;
    uint64_t capacity = 1;
    while (capacity * 2 <= limit && capacity * 2 <= (uint64_t(1) << 31))
        capacity *= 2;
    return uint32_t(capacity);
}

VideoAudioData::VideoAudioData(uint32_t channels, uint32_t sampleRate)
    : m_Node(this), m_Channels(std::max(channels, 1u)), m_SampleRate(sampleRate)
{
    m_Capacity = RingCapacityFor(m_Channels, std::max(sampleRate, 1u));
    m_Data = static_cast<float*>(::operator new(m_Capacity, std::align_val_t(16)));
    FadeTable();
    s_LiveCount.fetch_add(1);
}

// Release must have run first for an output that has a DSP: this frees the ring the read callback
// copies from and leaves m_Dsp alone.
VideoAudioData::~VideoAudioData()
{
    s_LiveCount.fetch_sub(1);
    m_Channel.Release();
    ::operator delete(m_Data, std::align_val_t(16));
}

uint32_t VideoAudioData::GetBufferedFrames() const
{
    return (m_WritePosition.load(std::memory_order_acquire) - m_ReadPosition.load(std::memory_order_acquire)) / (m_Channels * 4u);
}

uint32_t VideoAudioData::Write(const float* samples, uint32_t frames)
{
    if (m_Released.load() || !frames)
        return m_Released.load() ? frames : 0;
    const uint32_t frameBytes = m_Channels * 4u;
    const uint32_t write = m_WritePosition.load(std::memory_order_relaxed);
    const uint32_t read = m_ReadPosition.load(std::memory_order_acquire);
    // Unsigned subtraction stays right when the positions wrap: write 16 and read 4294967280 still
    // make 32 bytes in use.
    const uint32_t freeBytes = m_Capacity - (write - read);
    const uint32_t n = std::min(frames, freeBytes / frameBytes);
    const uint32_t bytes = n * frameBytes;
    const uint32_t index = write & (m_Capacity - 1);
    // A frame that straddles the end of the storage (channel counts that do
    // not divide the capacity) is split over the two copies and joined the
    // same way by the reader, so no bytes are skipped at the end and both
    // positions stay whole frames apart.
    const uint32_t first = std::min(bytes, m_Capacity - index);
    char* data = reinterpret_cast<char*>(m_Data);
    memcpy(data + index, samples, first);
    memcpy(data, reinterpret_cast<const char*>(samples) + first, bytes - first);
    // Published after the copies: the release order pairs with the acquire load in ReadFrames,
    // which then sees the samples as well as the position.
    m_WritePosition.fetch_add(bytes, std::memory_order_release);
    return frames - n;
}

// Frames an earlier flush counted and the reader has not dropped yet are
// counted once, so a second flush before a read drops no frame written after
// it. The reader advances its position before it lowers the count: a flush
// meeting it mid-block keeps a few stale frames rather than drop new ones.
void VideoAudioData::Flush()
{
    const uint64_t pending = m_FramesToDrop.load();
    const uint32_t buffered = GetBufferedFrames();
    // With 300 frames buffered and 100 pending, 200 are added, making the count 300.
    if (buffered > pending)
        m_FramesToDrop.fetch_add(buffered - pending);
}

uint32_t VideoAudioData::ReadFrames(float* out, uint32_t frames)
{
    const uint32_t frameBytes = m_Channels * 4u;
    const uint32_t read = m_ReadPosition.load(std::memory_order_relaxed);
    const uint32_t write = m_WritePosition.load(std::memory_order_acquire);
    const uint32_t n = std::min(frames, (write - read) / frameBytes);
    const uint32_t bytes = n * frameBytes;
    if (out)
    {
        const uint32_t index = read & (m_Capacity - 1);
        const uint32_t first = std::min(bytes, m_Capacity - index);
        const char* data = reinterpret_cast<const char*>(m_Data);
        memcpy(out, data + index, first);
        memcpy(reinterpret_cast<char*>(out) + first, data, bytes - first);
    }
    m_ReadPosition.fetch_add(bytes, std::memory_order_release);
    return n;
}

uint32_t VideoAudioData::DiscardFrames(uint32_t frames) { return ReadFrames(nullptr, frames); }

// Scales the first frames for a fade-in or the last for a fade-out. A block shorter than 64 frames
// runs through the whole curve in larger steps: 48 frames give a step of 1.33, so frame 1 lands at
// 1.33 and takes a gain a third of the way from entry 1 to entry 2.
void VideoAudioData::Fade(float* block, uint32_t frames, bool fadeIn)
{
    const float* t = FadeTable();
    const uint32_t c = std::min(frames, kFadeFrames);
    if (c == 0)
        return;
    const float d = float(kFadeFrames) / float(c);
    float* first = fadeIn ? block : block + size_t(frames - c) * m_Channels;
    for (uint32_t j = 0; j < c; ++j)
    {
        const float p = float(j) * d;
        const uint32_t i0 = uint32_t(p);
        const uint32_t i1 = std::min<uint32_t>(kFadeFrames - 1, uint32_t(float(i0) + d));
        const float a = fadeIn ? t[std::min(i0, kFadeFrames - 1)] : t[kFadeFrames - 1 - std::min(i0, kFadeFrames - 1)];
        const float b = fadeIn ? t[i1] : t[kFadeFrames - 1 - i1];
        const float gain = a + (p - float(i0)) * (b - a);
        float* frame = first + size_t(j) * m_Channels;
        for (uint32_t ch = 0; ch < m_Channels; ++ch)
            frame[ch] *= gain;
    }
    m_FadedOut = !fadeIn;
}

void VideoAudioData::Render(float* out, uint32_t frames)
{
    const size_t total = size_t(frames) * m_Channels;
    if (m_WritePosition.load(std::memory_order_acquire) == m_ReadPosition.load(std::memory_order_acquire))
    {
        std::fill(out, out + total, 0.0f);
        return;
    }
    uint32_t at = 0;
    const uint64_t drop = m_FramesToDrop.load();
    if (drop > 0 && !m_FadedOut)
    {
        // Of 1000 frames to drop, 64 are read and faded out into this block and 936 are discarded;
        // new frames then fade in right behind them because Fade has set m_FadedOut.
        const uint32_t read = ReadFrames(out, uint32_t(std::min<uint64_t>({kFadeFrames, drop, frames})));
        Fade(out, read, false);
        at = read;
        const uint32_t discarded = DiscardFrames(uint32_t(std::min<uint64_t>(drop - read, UINT32_MAX)));
        m_FramesToDrop.fetch_sub(uint64_t(read) + discarded);
    }
    else if (m_FadedOut)
    {
        // Already silent: the dropped frames were never heard, and fading
        // them out would start from full level right after the silence.
        if (drop > 0)
            m_FramesToDrop.fetch_sub(DiscardFrames(uint32_t(std::min<uint64_t>(drop, UINT32_MAX))));
        at = std::min(kFadeFrames, frames);
        std::fill(out, out + size_t(at) * m_Channels, 0.0f);
    }
    const uint32_t room = frames - at;
    float* rest = out + size_t(at) * m_Channels;
    const uint32_t read = ReadFrames(rest, room);
    if (read > 0 && m_FadedOut)
        Fade(rest, read, true);
    // An emptied ring means the next block may be silence, so the end is faded while frames are
    // still in hand. With room for 1024 and 300 read, frames 236 to 299 fade and the remaining 724
    // are zero.
    const bool empty = m_WritePosition.load(std::memory_order_acquire) == m_ReadPosition.load(std::memory_order_relaxed);
    if (empty || read < room)
    {
        Fade(rest, read, false);
        std::fill(rest + size_t(read) * m_Channels, out + total, 0.0f);
    }
}

AudioKit::Result VideoAudioData::ReadCallback(AudioKit::DSPState* state, float*, float* out, unsigned frames, int, int outChannels)
{
    void* userData = nullptr;
    if (state && state->dsp)
        state->dsp->GetUserData(&userData);
    VideoAudioData* data = static_cast<VideoAudioData*>(userData);
    if (!data || outChannels <= 0)
        return AudioKit::kOK;
    if (uint32_t(outChannels) == data->m_Channels)
    {
        data->Render(out, frames);
        return AudioKit::kOK;
    }
    // The track's layout differs from the mix's: render it aside, then a mono
    // track feeds every output channel and wider ones their first channels.
    const size_t needed = size_t(frames) * data->m_Channels;
    if (data->m_Staging.size() < needed)
        data->m_Staging.resize(needed);
    float* staged = data->m_Staging.data();
    data->Render(staged, frames);
    const uint32_t n = data->m_Channels;
    for (unsigned i = 0; i < frames; ++i)
        for (int o = 0; o < outChannels; ++o)
            out[size_t(i) * outChannels + o] = n == 1 ? staged[i] : (uint32_t(o) < n ? staged[size_t(i) * n + o] : 0.0f);
    return AudioKit::kOK;
}

// Stops the channel before releasing the DSP, then makes later writes drop everything and leaves
// the list it is linked in. No reference is dropped here, so the object stays valid for a track
// that still holds one.
void VideoAudioData::Release()
{
    if (SoundChannelInstance* c = m_Channel.Get())
        c->Stop();
    m_Channel.Release();
    if (m_Dsp)
    {
        AUDIO_KIT_REPORT(kVideoAudioDataFile, m_Dsp->Release(), "m_Dsp->release()");
        m_Dsp = nullptr;
    }
    m_Released.store(true);
    m_Node.Unlink();
}
