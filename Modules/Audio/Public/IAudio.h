#pragma once
// The one way the rest of the engine reaches audio: an interface object the
// audio module publishes while it is initialised (GetIAudio, null when the
// module is absent). Every caller tests it for null.
#include <cstdint>

namespace AudioKit
{
struct Guid;
class DSP;
}
class AudioClip;
class URLDownloadData;
class AudioCustomFilter;
class MonoBehaviour;

class IAudio
{
public:
    virtual ~IAudio() = default;
    virtual void SetPaused(bool paused) = 0;
    virtual void SetPlayerPaused(bool paused) = 0;
    virtual void FixedUpdate() = 0;
    virtual void Update() = 0;
    virtual uint64_t GetDSPClock() = 0;
    virtual int GetOutputSampleRate() = 0;
    virtual int GetDSPBufferSize() = 0;
    // Video-texture operations: no video texture registers with this module.
    virtual void VideoTextureUpdateAll() = 0;
    virtual void VideoTextureUpdateRendered() = 0;
    // Once before a single scene load unloads the previous level.
    virtual void BeforeLevelUnload() = 0;
    virtual void VideoTextureStopAll() = 0;
    virtual void VideoTextureResumeAll() = 0;
    virtual AudioClip* CreateAudioClipFromURLData(URLDownloadData* download, const char* url, bool stream, bool compressed, int audioType) = 0;
    virtual bool IsSupportedAudioExtension(const char* extension) = 0;
    virtual AudioKit::DSP* GetOrCreateCustomFilterDSP(AudioCustomFilter* filter) = 0;
    virtual AudioCustomFilter* CreateCustomFilter(MonoBehaviour* behaviour) = 0;
    virtual void DestroyCustomFilter(AudioCustomFilter* filter) = 0;
    virtual AudioKit::DSP* GetCustomFilterDSP(AudioCustomFilter* filter) = 0;
    virtual int SetCustomFilterBypass(AudioKit::DSP* dsp, bool bypass) = 0;
    virtual void Reserved20() = 0;
    virtual void Reserved21() = 0;
    virtual void Reserved22() = 0;
    virtual void ApplyAudioSettings(int mode) = 0;
    virtual bool SetOutputDriverByGUID(const AudioKit::Guid* guid) = 0;
    virtual void SetPreferredOutputDriverGUID(const AudioKit::Guid* guid) = 0;
    virtual int GetOutputDriverCount() = 0;
    virtual bool IsAudioDisabled() = 0;
    // A shell frame while the player is paused (no Update runs): the output
    // mixes the frame's share of a virtual clock, as it would have played.
    virtual void PausedFrame() = 0;
};
