#pragma once
// The sound definitions every play reads, and the source a sound plays on.
//
// SoundAsset describes a sound: the clips a play draws from (each clip once
// before any repeats), the pitch and volume variation, and the audio
// source's set-up. OneShotSoundAsset adds a start delay and the protection
// of a playing source; LoopSoundAsset the keep-alive and fade-in times of a
// loop that callers refresh every frame.
//
// PooledSoundSource is the component on each of the sound manager's pooled
// objects: one audio source, its play number, its protection flags and the
// state of a kept-alive loop, updated by its "Update" message.
//
// SelfDestroyingAudio plays one asset on an audio source of its own hidden
// object and removes the object when the clip has ended; it checks in its
// "Update", "LateUpdate", "FixedUpdate", "OnEnable" and
// "OnApplicationFocus" messages.

#include <cstdint>

#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ScriptableObject.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace VelmoEngine
{
class AudioClip;
class AudioSource;
class Transform;
namespace Audio
{
class AudioMixerGroup;
}
} // namespace VelmoEngine

namespace Game
{
class SoundAsset : public VelmoEngine::ScriptableObject
{
public:
    XentraArrayRef<VelmoEngine::AudioClip*> clips;
    XentraListRef<VelmoEngine::AudioClip*> clipBag;
    int32_t priority = 128;
    float pitchOffset = 0.0f;
    bool randomizePitch = false;
    VelmoEngine::Vector2 pitchRange = {1.0f, 1.0f};
    float volume = 1.0f;
    bool randomizeVolume = false;
    VelmoEngine::Vector2 volumeRange = {0.0f, 0.0f};
    float panStereo = 0.0f;
    bool is3D = false;
    int32_t rolloffMode = 0;
    VelmoEngine::Vector2 distanceRange = {1.0f, 500.0f};
    float spatialBlend = 1.0f;
    float spread = 0.0f;
    VelmoEngine::Audio::AudioMixerGroup* outputGroup = nullptr;

    // The clip for one play; null without clips.
    VelmoEngine::AudioClip* PickClip();
    VelmoEngine::AudioClip* GetClip(int32_t index);
    int32_t ClipCount() { return static_cast<int32_t>(clips.Length()); }
    // Refills the bag with every clip, in order; the engine's enable message.
    void ResetClipBag();
    float GetPitch();
    float GetVolumeVariation();
};

class PooledSoundSource;

class OneShotSoundAsset : public SoundAsset
{
public:
    float delay = 0.0f;
    bool protectUntilFinished = false;

    PooledSoundSource* Play();
    void PlayAt(VelmoEngine::Vector3 position);
};

class LoopSoundAsset : public SoundAsset
{
public:
    float keepAliveTime = 0.2f;
    float fadeInTime = 0.2f;
    bool resumePosition = false;
};

class PooledSoundSource : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::AudioSource* source = nullptr;
    VelmoEngine::Transform* cachedTransform = nullptr;
    bool isLooping = false;
    float loopStartTime = 0.0f;
    float lastRefreshTime = 0.0f;
    float baseVolume = 1.0f;
    bool survivesSilence = false;
    bool protectUntilFinished = false;
    bool resumePosition = false;
    LoopSoundAsset* loopAsset = nullptr;
    bool initialised = false;
    int32_t playId = -1;
    float storedPosition = 0.0f;
    float volumeScale = 1.0f;

    void Setup();
    bool IsFinished();
    // The loop's volume factor: its fade-in since the start times its fade-out
    // since the last refresh.
    static float LoopFade(float sinceStart, float sinceRefresh, float fadeInTime, float keepAliveTime);
    void UpdateLoop();
    void Silence();
    void FadeOut(float seconds);
    void StartDelayed(float seconds);
};

// The coroutines of a pooled source.
class PooledSoundFadeOutRoutine : public XentraIEnumerator
{
public:
    PooledSoundSource* owner = nullptr;
    float duration = 0.0f;
    float elapsed = 0.0f;
    float startVolume = 0.0f;
    int32_t step = 0;

    bool MoveNext() override;
    XentraObject* get_Current() override { return nullptr; }
};

class PooledSoundDelayedStartRoutine : public XentraIEnumerator
{
public:
    PooledSoundSource* owner = nullptr;
    XentraObject* current = nullptr;
    float delay = 0.0f;
    int32_t step = 0;

    bool MoveNext() override;
    XentraObject* get_Current() override { return current; }
};

class SelfDestroyingAudio : public VelmoEngine::MonoBehaviour
{
public:
    float durationMs = 0.0f;
    int64_t startTime = 0; // wall-clock milliseconds
    VelmoEngine::AudioSource* source = nullptr;

    void Play(SoundAsset* asset, bool loop);
    void CheckFinished();
    void DestroySelf();
    void Hide();
    void OnApplicationFocus(bool focus) { CheckFinished(); }
};

void RegisterSoundAssetClasses(XentraImage* image);
} // namespace Game
