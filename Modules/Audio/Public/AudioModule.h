#pragma once
// The audio module: its IAudio implementation, its class registrations and
// its three player-loop slots (40 fixed update in play mode, 78 frame update,
// 91 rendered-frame video textures).
#include "Modules/Audio/Public/IAudio.h"

enum
{
    kAudioFixedUpdateSlot = 40,
    kAudioUpdateSlot = 78,
    kAudioVideoTextureSlot = 91
};

class AudioModule : public IAudio
{
public:
    void SetPaused(bool paused) override;
    void SetPlayerPaused(bool paused) override;
    void FixedUpdate() override;
    void Update() override;
    uint64_t GetDSPClock() override;
    int GetOutputSampleRate() override;
    int GetDSPBufferSize() override;
    void VideoTextureUpdateAll() override {}
    void VideoTextureUpdateRendered() override {}
    // Walks the video-texture registry, which nothing fills.
    void BeforeLevelUnload() override {}
    void VideoTextureStopAll() override {}
    void VideoTextureResumeAll() override {}
    AudioClip* CreateAudioClipFromURLData(URLDownloadData* download, const char* url, bool stream, bool compressed, int audioType) override;
    bool IsSupportedAudioExtension(const char* extension) override;
    AudioKit::DSP* GetOrCreateCustomFilterDSP(AudioCustomFilter* filter) override;
    AudioCustomFilter* CreateCustomFilter(MonoBehaviour* behaviour) override;
    void DestroyCustomFilter(AudioCustomFilter* filter) override;
    AudioKit::DSP* GetCustomFilterDSP(AudioCustomFilter* filter) override;
    int SetCustomFilterBypass(AudioKit::DSP* dsp, bool bypass) override;
    void Reserved20() override {}
    void Reserved21() override {}
    void Reserved22() override {}
    void ApplyAudioSettings(int mode) override;
    bool SetOutputDriverByGUID(const AudioKit::Guid* guid) override;
    void SetPreferredOutputDriverGUID(const AudioKit::Guid* guid) override;
    int GetOutputDriverCount() override;
    bool IsAudioDisabled() override;
    void PausedFrame() override;
};

// The module's registration: its lifecycle callbacks on the module lists.
void RegisterAudioModule();
// Every audio class with the type registry.
void RegisterAudioClasses();
