#pragma once
// One audio track of a playing video: a lock-free ring of interleaved float
// frames that the video decoder fills and a kit DSP ("Video Audio") empties
// on the mixer thread, played on a channel inside its audio source's
// groups. Gaps and flushes are smoothed with 64-frame raised-cosine fades.
#include <atomic>
#include <cstdint>
#include <vector>

#include "Modules/Audio/Public/AudioList.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"
#include "Platform/AudioKit/AudioKit.h"

class VideoAudioData
{
public:
    VideoAudioData(uint32_t channels, uint32_t sampleRate);
    virtual ~VideoAudioData();
    VideoAudioData(const VideoAudioData&) = delete;
    VideoAudioData& operator=(const VideoAudioData&) = delete;

    // The largest power of two not above channels × rate × 8 − 1 bytes.
    static uint32_t RingCapacityFor(uint32_t channels, uint32_t sampleRate);

    // Producer (any one thread): appends whole frames; answers how many
    // frames did not fit and were dropped. Nothing once released.
    uint32_t Write(const float* samples, uint32_t frames);
    // The frames buffered now are dropped by the reader (the first up to 64
    // faded out while the output sounds; silently when it is already silent).
    void Flush();
    // The owning source lets go: the channel stops and the DSP is released.
    void Release();

    // Shared by the source that plays it and the video track that fills it,
    // each holding one reference (the source's is the one it is made with);
    // the last to let go frees it and its ring.
    void AddReference() { m_References.fetch_add(1, std::memory_order_relaxed); }
    void RemoveReference();
    // For inspection: the outputs alive in the process.
    static int32_t GetLiveCount();

    uint32_t GetChannelCount() const { return m_Channels; }
    uint32_t GetSampleRate() const { return m_SampleRate; }
    uint32_t GetCapacity() const { return m_Capacity; }
    uint32_t GetBufferedFrames() const;
    uint64_t GetFramesToDrop() const { return m_FramesToDrop.load(); }
    bool IsReleased() const { return m_Released.load(); }
    bool IsFadedOut() const { return m_FadedOut; }
    AudioKit::DSP* GetDSP() const { return m_Dsp; }
    SoundChannel& GetChannel() { return m_Channel; }

    // The DSP read callback (mixer thread), and the block step it runs with
    // the output in this track's channel layout.
    static AudioKit::Result ReadCallback(AudioKit::DSPState* state, float* in, float* out, unsigned frames, int inChannels,
                                         int outChannels);
    void Render(float* out, uint32_t frames);

    // The fade table entry i = 0.5 − 0.5 cos(iπ/64).
    static const float* FadeTable();

    AudioListNode<VideoAudioData> m_Node;
    AudioKit::DSP* m_Dsp = nullptr;
    SoundChannel m_Channel;

private:
    uint32_t ReadFrames(float* out, uint32_t frames);
    uint32_t DiscardFrames(uint32_t frames);
    void Fade(float* block, uint32_t frames, bool fadeIn);

    uint32_t m_Channels;
    float* m_Data = nullptr;
    uint32_t m_Capacity = 0;
    std::atomic<uint32_t> m_ReadPosition{0};
    std::atomic<uint32_t> m_WritePosition{0};
    std::atomic<bool> m_Released{false};
    uint32_t m_SampleRate;
    std::atomic<uint64_t> m_FramesToDrop{0};
    bool m_FadedOut = true;
    std::vector<float> m_Staging;
    std::atomic<int32_t> m_References{1};
};
