#pragma once
// The audio module's global manager: the project's audio settings, the kit
// system with its master group, four fixed groups and the master DSP, the
// sound manager, and the lists through which the per-frame update reaches
// listeners, playing and scheduled sources and mixers.
#include <cstdint>
#include <memory>

#include "Modules/Audio/Public/AudioList.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Containers/String.h"

class AudioSource;
class AudioListener;
class AudioMixer;
class SoundManager;
class SampleClip;
class URLDownloadData;
class AudioScriptBufferCache;

// The process-wide DSP clock record handed to every native effect.
struct DSPClockState
{
    uint64_t dspTick = 0;
    uint32_t flags = 0;
    uint32_t sampleRate = 0;
    uint32_t dspBufferLength = 0;
};
DSPClockState& GetDSPClockState();

// What the internal output recorder keeps of the output it was started on,
// for the renderer that reads the recorded output.
struct OutputRecorderState
{
    bool initialized = false;
    int sampleRate = 0;
    int channels = 0;
};
const OutputRecorderState& GetOutputRecorderState();

// A source's place in the scheduled list, with its start time.
struct ScheduledSourceNode
{
    AudioListNode<AudioSource> node;
    double time = 0.0;
};

class AudioManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(AudioManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    struct Settings
    {
        int32_t speakerMode = 2;
        int32_t sampleRate = 0;
        int32_t dspBufferSize = 0;
        int32_t virtualVoiceCount = 512;
        int32_t realVoiceCount = 32;
        bool operator==(const Settings& o) const
        {
            return speakerMode == o.speakerMode && sampleRate == o.sampleRate && dspBufferSize == o.dspBufferSize &&
                   virtualVoiceCount == o.virtualVoiceCount && realVoiceCount == o.realVoiceCount;
        }
    };

    AudioManager(MemLabelId label, ObjectCreationMode mode);
    ~AudioManager() override;

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void CleanupBeforeDestroy() override;

    void Update();
    void FixedUpdate();
    void SetPaused(bool paused);
    void SetPlayerPaused(bool paused);
    bool ShouldPause(bool ignoresListenerPause) const;
    void SetVolume(float volume);
    float GetVolume() const { return m_Volume; }
    uint64_t GetDSPClock() const;
    int GetOutputSampleRate() const;
    int GetDSPBufferSize() const;
    int GetOutputDriverCount() const;
    int GetSpeakerModeChannelCount() const;
    bool SetOutputDriverByGUID(const AudioKit::Guid* guid);
    void SetPreferredOutputDriverGUID(const AudioKit::Guid* guid);
    bool IsAudioDisabled() const { return m_DisableAudio; }
    bool GetVirtualizeEffects() const { return m_VirtualizeEffects; }
    // The configured spatializer or ambisonic decoder when a native effect
    // type of that kind bears its name, else "".
    const char* GetSpatializerPluginName();
    const char* GetAmbisonicDecoderPluginName();
    bool IsSpatializerSet() const { return !m_SpatializerPlugin.empty(); }
    void SetSpatializerPlugin(const char* name) { m_SpatializerPlugin = name ? name : ""; }
    void SetAmbisonicDecoderPlugin(const char* name) { m_AmbisonicDecoderPlugin = name ? name : ""; }
    float GetDopplerFactor() const { return m_DopplerFactor; }
    float GetRolloffScale() const { return m_RolloffScale; }
    uint64_t GetPausedDSPTicks() const { return m_PausedTicks; }

    AudioKit::System* GetKitSystem() const { return m_System; }
    AudioKit::ChannelGroup* GetMasterGroup() const { return m_MasterGroup; }
    AudioKit::ChannelGroup* GetChannelGroup_FX_IgnoreVolume() const { return m_FXIgnoreVol; }
    AudioKit::ChannelGroup* GetChannelGroup_FX_UseVolume() const { return m_FXUseVol; }
    AudioKit::ChannelGroup* GetChannelGroup_NoFX_IgnoreVolume() const { return m_NoFXIgnoreVol; }
    AudioKit::ChannelGroup* GetChannelGroup_NoFX_UseVolume() const { return m_NoFXUseVol; }
    SoundManager* GetSoundManager() const { return m_SoundManager.get(); }
    // Created (and refreshed) on first use; lends managed float arrays to
    // custom filters and script PCM readers.
    AudioScriptBufferCache& GetScriptBufferCache();
    // A kit sound over a movie's byte queue (22050 Hz mono 16-bit, read by
    // AudioClip::moviepcmread), not yet adopted by the sound manager; null
    // without a kit, with the kit's error kept as the last one.
    SoundHandle::Instance* CreateMovieSound(SampleClip* clip);
    // A kit sound over a download's bytes, not yet adopted by the sound
    // manager; null without a kit, with the kit's error kept as the last one.
    SoundHandle::Instance* CreateStreamFromURLData(URLDownloadData* download, int soundType, int soundFormat, int frequency,
                                                   int channels, bool stream, bool compressed, SampleClip* clip);
    const core::string& GetLastKitError() const { return m_LastKitError; }
    int GetLastKitErrorCode() const { return m_LastKitErrorCode; }
    const Settings& GetSettings() const { return m_Settings; }
    const Settings& GetActiveConfiguration() const { return m_ActiveConfiguration; }

    // Source and listener lists.
    void AddPlayingSource(AudioSource* source);
    void ScheduleSource(AudioSource* source, double time);
    void RemoveSource(AudioSource* source);
    AudioListener* GetFirstListener();
    AudioList<AudioListener>& GetListeners() { return m_Listeners; }
    AudioList<AudioSource>& GetPlayingSources() { return m_PlayingSources; }

    // Mixers: the list the update walks, and the routing between them.
    void AddMixer(AudioMixer* mixer);
    AudioList<AudioMixer>& GetMixers() { return m_Mixers; }
    // Every mixer routed (directly or through a chain) into `mixer` releases
    // its runtime; each builds it again on next use.
    void ReleaseDependentMixers(AudioMixer* mixer);
    // Sources and mixers that play into `mixer` (all of them for null)
    // reattach to their outputs.
    void ReconnectOutputsTo(AudioMixer* mixer);

    // Start-up, shutdown and device changes.
    bool InitAudioSystem();
    bool InitOutput();
    void ReloadAudioSystem();
    void CloseAudioSystem();
    // The kit's global reverb units ("SFX Reverb") move from the output below
    // the master DSP, into the master group's mix.
    void RouteReverbThroughMaster();
    bool CheckKitResult(AudioKit::Result result, const char* message);
    static AudioKit::Result SystemCallback(AudioKit::System* system, int type, void* data1, void* data2);
    void InvokeConfigurationChanged();

    // Before start-up: the output the kit is to use (tests reach the fallbacks
    // through the kit's test drivers; the player picks null or SDL output).
    void SetRequestedOutput(int output, const AudioKit::TestDriver* drivers = nullptr, int driverCount = 0);
    // Before start-up: record the whole mix to a WAV file; and mix on the
    // virtual clock (frames advance it, see AdvanceVirtualClock).
    void SetRecordingPath(const char* path) { m_RecordingPath = path ? path : ""; }
    void SetVirtualClock(bool enabled) { m_UseVirtualClock = enabled; }
    void AdvanceVirtualClock(double seconds);
    // From now on the virtual clock follows `clock` (seconds), as a run
    // written to a file does the start-up clock: every frame and every
    // pause change mixes the time passed since the last, so a pause is mixed
    // paused, as the device would have played it.
    typedef double (*RealClockFunction)();
    void FollowRealClock(RealClockFunction clock);
    // A run mixed on the virtual clock mixes a frame's share of it: the
    // fixed step, or the real time passed. Every engine frame does (Update),
    // and so does every shell frame while the player is paused: the output
    // still plays a full-screen movie's own sound then, and the recording
    // must hold it at its time.
    void MixFrameShare();
    // Reads "-audio-out FILE" or "-audio-virtual-clock" from the command
    // line (done at start-up).
    void ApplyCommandLineOutput();

    // Settings, for tests and the data tool.
    Settings& GetSettingsForWriting() { return m_Settings; }
    void SetDisableAudio(bool disable) { m_DisableAudio = disable; }
    void SetDopplerFactor(float f) { m_DopplerFactor = f; }
    void SetRolloffScale(float f) { m_RolloffScale = f; }
    void SetStoredVolume(float v) { m_Volume = v; }
    int GetConfigurationChangedDepth() const { return m_ConfigurationChangedDepth; }
    void SetConfigurationChanged(bool deviceWasChanged)
    {
        m_ConfigurationChanged = true;
        m_DeviceWasChanged = deviceWasChanged;
    }
    // Engine callbacks of the configuration-changed notification.
    typedef void (*ConfigurationChangedCallback)(bool deviceWasChanged);
    void SetConfigurationChangedCallback(ConfigurationChangedCallback callback) { m_ConfigurationCallback = callback; }

private:
    // Engine notification handler: the script runtime has (re)started.
    static void RefreshScriptBufferCache(const void* manager);
    void ProcessScheduledSources();
    void UpdatePauseState();
    void ApplyVolume(float volume);
    // Mixes the real time passed since the last call (see FollowRealClock).
    void CatchUpWithRealClock();
    double RealClockNow() const;

    float m_Volume = 1.0f;
    float m_ActiveVolume = 1.0f;
    float m_RolloffScale = 1.0f;
    bool m_Paused = false;
    bool m_PlayerPaused = false;
    AudioList<AudioSource> m_PlayingSources;
    AudioList<AudioListener> m_Listeners;
    AudioList<AudioSource> m_ScheduledSources;
    AudioList<AudioMixer> m_Mixers;
    float m_DopplerFactor = 1.0f;

    AudioKit::System* m_System = nullptr;
    AudioKit::ChannelGroup* m_MasterGroup = nullptr;
    AudioKit::ChannelGroup* m_FXIgnoreVol = nullptr;
    AudioKit::ChannelGroup* m_FXUseVol = nullptr;
    AudioKit::ChannelGroup* m_NoFXIgnoreVol = nullptr;
    AudioKit::ChannelGroup* m_NoFXUseVol = nullptr;
    unsigned m_DriverCaps = 0;
    int m_DriverSpeakerMode = 2;
    Settings m_Settings;
    core::string m_SpatializerPlugin;
    core::string m_AmbisonicDecoderPlugin;
    core::string m_CachedSpatializerName;
    core::string m_CachedAmbisonicDecoderName;
    Settings m_ActiveConfiguration;
    core::string m_LastKitError;
    int m_LastKitErrorCode = 0;
    uint64_t m_PausedTicks = 0;
    uint64_t m_PauseStartTick = 0;
    unsigned m_DefaultDSPBufferLength = 0;
    std::unique_ptr<SoundManager> m_SoundManager;
    std::unique_ptr<AudioScriptBufferCache> m_ScriptBufferCache;
    AudioKit::DSP* m_MasterDSP = nullptr;
    bool m_DisableAudio = false;
    bool m_VirtualizeEffects = true;
    bool m_ConfigurationChanged = false;
    bool m_DeviceWasChanged = false;
    bool m_ResetRequested = false;
    int m_ConfigurationChangedDepth = 0;
    AudioKit::Guid m_PreferredDriverGUID{};
    AudioKit::Guid m_CurrentDriverGUID{};
    ConfigurationChangedCallback m_ConfigurationCallback = nullptr;

    int m_RequestedOutput = AudioKit::kOutputAutoDetect;
    std::unique_ptr<AudioKit::TestDriver[]> m_TestDrivers;
    int m_TestDriverCount = 0;
    core::string m_RecordingPath;
    bool m_UseVirtualClock = false;
    bool m_AdvanceClockWithFrames = false;
    RealClockFunction m_RealClock = nullptr;
    double m_RealClockMark = 0.0;
};

AudioManager* GetAudioManagerPtr();
void RegisterAudioManagerClass();
