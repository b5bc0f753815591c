#pragma once
// The engine's side of one playing voice. It may exist before the kit has
// given it a kit channel; what is set meanwhile waits in its parameter
// buffer and reaches the kit, in a fixed order, when one is bound. Others
// hold it only through SoundChannel, a weak reference, because it dies on its
// own when the kit reports the end of playback.
#include <cstdint>

#include "Modules/Audio/Public/AudioList.h"
#include "Modules/Audio/Public/sound/SoundManager.h"

class SoundChannel
{
public:
    SoundChannel() = default;
    explicit SoundChannel(WeakPtr<SoundChannelInstance>::SharedData* data);
    SoundChannel(const SoundChannel& o);
    SoundChannel& operator=(const SoundChannel& o);
    ~SoundChannel();

    static SoundChannel Create(const SoundHandle& handle, bool paused);

    SoundChannelInstance* Get() const;
    SoundChannelInstance* operator->() const;
    bool IsValid() const { return Get() != nullptr; }
    void Release();

private:
    WeakPtr<SoundChannelInstance>::SharedData* m_Data = nullptr;
};

class SoundChannelInstance
{
public:
    struct ParameterBuffer
    {
        AudioKit::Vector position{0, 0, 0};
        AudioKit::Vector velocity{0, 0, 0};
        float minDistance = 0, maxDistance = 0;
        float panLevel = 0, spread = 0;
        AudioKit::ChannelGroup* group = nullptr;
        uint32_t delayHigh[4] = {};
        uint32_t delayLow[4] = {};
        float pan = 0;
        uint32_t pcmPosition = 0;
        int32_t priority = 0;
        AudioKit::ChannelReverbRecord reverb;
        bool mute = false, loop = false;
        uint32_t dirty = 0;

        enum : uint32_t
        {
            kPosition = 1u << 0,
            kVelocity = 1u << 1,
            kMinDistance = 1u << 6,
            kMaxDistance = 1u << 7,
            kPanLevel = 1u << 8,
            kSpread = 1u << 9,
            kGroup = 1u << 11,
            kPan = 1u << 20,
            kPCMPosition = 1u << 21,
            kPriority = 1u << 22,
            kReverb = 1u << 23,
            kMute = 1u << 24,
            kLoop = 1u << 25,
            kBuffered = 1u << 26
        };
        static uint32_t DelayHighBit(int type) { return 1u << (12 + type); }
        static uint32_t DelayLowBit(int type) { return 1u << (16 + type); }
        void Apply(AudioKit::Channel* channel);
    };

    SoundChannelInstance(const SoundHandle& handle, bool paused);
    virtual ~SoundChannelInstance();
    SoundChannelInstance(const SoundChannelInstance&) = delete;
    SoundChannelInstance& operator=(const SoundChannelInstance&) = delete;

    // Buffered setters: stored always, sent at once when bound.
    AudioKit::Result set3DAttributes(const AudioKit::Vector* position, const AudioKit::Vector* velocity);
    AudioKit::Result set3DMinMaxDistance(float minDistance, float maxDistance);
    AudioKit::Result set3DPanLevel(float level);
    AudioKit::Result set3DSpread(float angle);
    AudioKit::Result setChannelGroup(AudioKit::ChannelGroup* group);
    AudioKit::Result setDelay(int type, uint32_t high, uint32_t low);
    AudioKit::Result setMute(bool mute);
    AudioKit::Result setPan(float pan);
    AudioKit::Result setPriority(int priority);
    // A null record stores nothing; the kit is still asked (and refuses it).
    AudioKit::Result setReverbProperties(const AudioKit::ChannelReverbRecord* properties);
    AudioKit::Result SetPositionPCM(uint32_t position);
    AudioKit::Result SetLoop(bool loop);

    AudioKit::Result getDelay(int type, uint32_t* high, uint32_t* low) const;
    // The buffered record, then the kit's when bound.
    AudioKit::Result getReverbProperties(AudioKit::ChannelReverbRecord* properties) const;
    AudioKit::Result isPlaying(bool* playing) const;
    AudioKit::Result isVirtual(bool* isVirtual) const;
    AudioKit::Result GetPositionPCM(uint32_t* position) const;

    void SetFMODChannel(AudioKit::Channel* channel);
    AudioKit::Channel* GetFMODChannel() const { return m_FMODChannel; }
    void ApplyBufferedParameters();
    void UpdateVolume();
    void UpdatePitch();
    void UpdatePauseState();
    void Stop();
    void Update();
    // A new spatial generation (the source's spatialize setting changed)
    // writes the kit channel's cone orientation back, so the kit refreshes
    // its 3D state.
    void RefreshSpatialState(uint32_t generation);
    // The ambisonic decoder of this voice (kind 4): made once from the
    // project's decoder plug-in with `data` as its instance user data, and
    // put on the kit channel while one is bound. Null when none was made.
    AudioKit::DSP* AddDecoderDSP(int kind, void* data);
    AudioKit::DSP* GetDecoderDSP() const { return m_DecoderDSP; }
    void SetDecoderGain(float gain) { m_DecoderGain = gain; }
    float GetDecoderGain() const { return m_DecoderGain; }

    void SetVolume(float v) { m_Volume = v; }
    float GetVolume() const { return m_Volume; }
    void SetPitch(float p) { m_Pitch = p; }
    float GetPitch() const { return m_Pitch; }
    void SetDopplerPitch(float p) { m_DopplerPitch = p; }
    float GetDopplerPitch() const { return m_DopplerPitch; }
    float GetBaseFrequency() const { return m_BaseFrequency; }
    void SetDistanceAttenuation(float a) { m_DistanceAttenuation = a; }
    float GetDistanceAttenuation() const { return m_DistanceAttenuation; }
    void SetPaused(bool paused) { m_Paused = paused; }
    bool GetPaused() const { return m_Paused; }
    const SoundHandle& GetHandle() const { return m_Handle; }
    const ParameterBuffer& GetBuffer() const { return m_Buffer; }
    WeakPtr<SoundChannelInstance>::SharedData* GetSharedData() const { return m_SharedData; }

    void ReleaseDecoderDSP();
    static AudioKit::Result FMODChannelCallback(AudioKit::Channel* channel, int type, void* data1, void* data2);
    static float RolloffCallback(AudioKit::Channel* channel, float distance);

    AudioListNode<SoundChannelInstance> m_InstanceNode;
    AudioListNode<SoundChannelInstance> m_PendingNode;
    AudioListNode<SoundChannelInstance> m_ManagerNode;

private:
    ParameterBuffer m_Buffer;
    SoundUserDataGeneric m_UserData;
    AudioKit::Channel* m_FMODChannel = nullptr;
    SoundHandle m_Handle;
    float m_Volume = 1.0f;
    float m_Pitch = 1.0f;
    float m_DopplerPitch = 1.0f;
    float m_BaseFrequency = 1.0f;
    float m_DistanceAttenuation = 1.0f;
    uint32_t m_SpatialGeneration = 0;
    bool m_Paused;
    AudioKit::DSP* m_DecoderDSP = nullptr;
    float m_DecoderGain = 1.0f;
    WeakPtr<SoundChannelInstance>::SharedData* m_SharedData;
};
