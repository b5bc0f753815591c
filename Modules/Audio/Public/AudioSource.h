#pragma once
// The component through which game code plays a sound: its clip on one main
// channel through two kit groups of its own placed under one of the audio
// manager's default groups, with its 3D state (distance, spatial blend,
// spread, pan, doppler pitch, roll-off) computed once per frame into a cache
// and applied to the channel.
#include <memory>
#include <vector>

#include "Modules/Audio/Public/AudioEffectPlugins.h"
#include "Modules/Audio/Public/AudioExtensionProperties.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/AnimationCurve.h"

class AudioClip;
class AudioManager;
class AudioMixer;
class AudioMixerGroup;
class VideoAudioData;

enum AudioRolloffMode
{
    kRolloffLogarithmic = 0,
    kRolloffLinear = 1,
    kRolloffCustom = 2
};

class AudioSource : public AudioBehaviour
{
    DECLARE_OBJECT_CLASS(AudioSource, AudioBehaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    struct Cache
    {
        Vector3f position, velocity;
        float distance = 0;
        Vector3f relativeVelocity, relativePosition;
        float spatialBlendLevel = 0, spread = 0, stereoPan = 0;
        float minDistance = 0, maxDistance = 0;
        float reverbZoneMix = 0;
        int32_t roomLevel = 0;
        float dopplerPitch = 1, dopplerLevel = 0;
        Matrix4x4f sourceMatrix, listenerMatrix;
        int32_t outputChannels = 2;
        float distanceAttenuation = 1;
        float volume = 1;
        bool mute = false, spatialize = false, spatializePostEffects = false, bypassEffects = false;
        int32_t priority = 128;
    };

    AudioSource(MemLabelId label, ObjectCreationMode mode);
    ~AudioSource() override;

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void CleanupBeforeDestroy() override;
    void Update() override;
    void FixedUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Playback.
    void Play(double time = 0.0);
    void Stop(bool stopOneShots);
    // Without a clip the source plays the first script filter of its game
    // object; the filter's release ends that.
    AudioKit::DSP* GetPlayingDSP() const { return m_PlayingDSP; }
    void StopPlayingDSP(AudioKit::DSP* dsp);
    // One audio track of a video: a ring the decoder fills, played inside
    // this source's groups. Null while audio is disabled or on kit failure.
    // The source holds the one reference the output is made with; a caller
    // that keeps the output adds its own.
    VideoAudioData* CreateVideoAudioOutput(uint32_t channels, uint32_t sampleRate);
    AudioList<VideoAudioData>& GetVideoAudioOutputs() { return m_VideoOutputs; }
    void Pause();
    void UnPause();
    bool IsPlaying() const;
    float GetSecPosition() const;
    void SetSecPosition(float seconds);
    uint32_t GetSamplePosition() const;
    void SetSamplePosition(uint32_t position);
    void SetAudioClip(AudioClip* clip);
    AudioClip* GetAudioClip() const;
    // The mixer group the source plays into (an instance id; 0 for the default groups).
    void SetOutputAudioMixerGroup(int32_t groupInstanceID);
    int32_t GetOutputAudioMixerGroupID() const { return m_OutputGroup.GetInstanceID(); }
    bool PlaysIntoMixer(const AudioMixer* mixer) const;
    AudioMixerGroup* GetOutputMixerGroup() const;
    void UpdateGroupParents();

    // For the audio manager.
    void UpdatePauseState();
    void ShiftScheduledTimes(uint64_t clocks);
    void SetScheduledStartTick(uint64_t tick);
    void Cleanup();
    const SoundChannel& GetMainChannel() const { return m_Channel; }
    const Cache& GetCache() const { return m_Cache; }

    // Settings.
    float GetVolume() const { return m_Volume; }
    void SetVolume(float v);
    float GetPitch() const { return m_Pitch; }
    void SetPitch(float pitch);
    bool GetLoop() const { return m_Loop; }
    void SetLoop(bool loop);
    bool GetMute() const { return m_Mute; }
    void SetMute(bool mute) { m_Mute = mute; }
    bool GetPlayOnAwake() const { return m_PlayOnAwake; }
    void SetPlayOnAwake(bool play) { m_PlayOnAwake = play; }
    float GetPanStereo() const { return m_Pan2D; }
    void SetPanStereo(float pan);
    void SetSpatialBlend(float blend);
    float GetSpatialBlend() const;
    void SetDopplerLevel(float level);
    float GetDopplerLevel() const { return m_DopplerLevel; }
    void SetSpread(float degrees);
    void SetPriority(int priority);
    int GetPriority() const { return m_Priority; }
    void SetMinDistance(float d);
    float GetMinDistance() const { return m_MinDistance; }
    void SetMaxDistance(float d);
    float GetMaxDistance() const { return m_MaxDistance; }
    void SetRolloffMode(int mode) { m_RolloffMode = mode; }
    int GetRolloffMode() const { return m_RolloffMode; }
    bool GetSpatialize() const { return m_Spatialize; }
    void SetSpatialize(bool spatialize);
    void SetBypassEffects(bool b) { m_BypassEffects = b; }
    void SetBypassListenerEffects(bool b) { m_BypassListenerEffects = b; }
    void SetBypassReverbZones(bool b) { m_BypassReverbZones = b; }
    AnimationCurve& GetCustomCurve(int which);
    AudioExtensionProperties& GetExtensionProperties() { return m_ExtensionProperties; }

    // Pure rules, tested directly.
    static float ComputeRolloff(int mode, float distance, float minDistance, float maxDistance, float rolloffScale,
                                const AnimationCurve* customCurve);
    static float ComputeDopplerPitch(const Vector3f& relativePosition, const Vector3f& relativeVelocity, float distance,
                                     float dopplerFactor, float dopplerLevel, float spatialBlend);
    static int32_t ComputeRoomLevel(float reverbZoneMix);

    AudioListNode<AudioSource> m_PlayingNode;
    ScheduledSourceNode m_ScheduledNode;

    // Collects the game object's filter DSPs into the wet group and places
    // the spatializer; also the "OnDidAddComponent" handler.
    void ApplyFilters();
    static void InitializeClass();

private:
    friend class AudioManager;
    template<class TransferFunction>
    void TransferVersion1(TransferFunction& transfer);
    void SetupGroups();
    // The spatializer DSP while spatialize is on and a spatializer is set.
    void SetupSpatializer(AudioManager& manager);
    void ReleaseSpatializer();
    bool PlayFilterDSP();
    void ApplyParameters();
    void UpdateParameterCache();
    bool ApplyCacheToChannel(SoundChannelInstance* channel);
    // The cached volume and the dry group's audibility; with a spatializer
    // the distance attenuation reaches the sound through them or through
    // the spatializer's input gain, not through the kit's roll-off.
    void ComputeVolume();
    void SetEffectsActive(bool active);
    SpatializerData* GetSpatializerData() const { return m_SpatializerDSP ? static_cast<SpatializerData*>(m_SpatializerData) : nullptr; }
    EffectInstanceState* GetSpatializerState() const;
    // An ambisonic clip plays through the project's decoder on its channel,
    // which reads the source's ambisonic record.
    void SetupAmbisonicDecoder(SoundChannelInstance& channel);
    void DoUpdate();
    void DetachFiltersIfIdle(bool force);
    void MuteVideoOutputs();
    float EvaluateCurve(const AnimationCurve& curve, float distance) const;
    Transform* GetTransform() const;
    int DecideUpdateMode();
    bool IsEnabledAndActive() const { return GetEnabled() && IsActive(); }

    PPtr<Object> m_OutputGroup;
    PPtr<AudioClip> m_AudioClip;
    bool m_PlayOnAwake = true;
    float m_Volume = 1.0f;
    float m_Pitch = 1.0f;
    bool m_Loop = false;
    bool m_Mute = false;
    bool m_Spatialize = false;
    bool m_SpatializePostEffects = false;
    int m_Priority = 128;
    float m_DopplerLevel = 1.0f;
    float m_MinDistance = 1.0f;
    float m_MaxDistance = 500.0f;
    float m_Pan2D = 0.0f;
    int m_RolloffMode = kRolloffLogarithmic;
    bool m_BypassEffects = false;
    bool m_BypassListenerEffects = false;
    bool m_BypassReverbZones = false;
    AnimationCurve m_RolloffCurve;
    AnimationCurve m_PanLevelCurve;
    AnimationCurve m_SpreadCurve;
    AnimationCurve m_ReverbZoneMixCurve;

    Cache m_Cache;
    SoundChannel m_Channel;
    AudioKit::ChannelGroup* m_DryGroup = nullptr;
    AudioKit::ChannelGroup* m_WetGroup = nullptr;
    bool m_StartScheduled = false;
    uint64_t m_PauseClock = 0;
    bool m_Paused = true;
    bool m_EffectsVirtual = false;
    int m_UpdateMode = 0;
    uint32_t m_StartPosition = 0;
    bool m_DeferredPlay = false;
    bool m_IgnoreListenerPause = false;
    bool m_IgnoreListenerVolume = false;
    uint32_t m_SpatialGeneration = 0;
    bool m_OldData = false;
    AudioExtensionProperties m_ExtensionProperties;
    AudioKit::DSP* m_PlayingDSP = nullptr;
    AudioKit::DSP* m_SpatializerDSP = nullptr;
    void* m_SpatializerData = nullptr; // owned by the DSP
    std::unique_ptr<AmbisonicSpatializerData> m_AmbisonicData;
    // The decoder's parameter values; +infinity: not set, read from the decoder.
    std::vector<float> m_AmbisonicParameters;
    AudioList<VideoAudioData> m_VideoOutputs;
};

void RegisterAudioSourceClass();
