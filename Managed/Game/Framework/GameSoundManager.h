#pragma once
// The one owner of the game's sound-effect sources, and the static front
// through which the game makes sound.
//
// GameSoundManager keeps two pools of child objects, each with a
// PooledSoundSource: a ring of one-shot sources handed out round-robin
// (a protected source is skipped while its clip has not finished) and a
// stack of loop sources, each handed out while a caller keeps refreshing
// its loop. Every play gets a play number, 1 to 99999 and then 0 again.
// Engine message: "Awake" makes the pools (and registers the singleton).
//
// SoundHelper is stateless but for the global volume factor, which the
// level loader sets to 1 minus the fade while a level changes. A pan is
// (x / Screen.width - 0.5) x 0.8: -0.4 at the left edge, +0.4 at the right.
// One-shots are suppressed while there is no manager or a level loads;
// loops never are.

#include <cstdint>

#include "Managed/Game/Framework/GameRoot.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Camera;
}

namespace Game
{
class TouchRecord;

class GameSoundManager : public Singleton<GameSoundManager>
{
public:
    int32_t oneShotCount = 10;
    int32_t loopCount = 5;
    VelmoEngine::Transform* ownTransform = nullptr;
    int32_t cursor = 0;
    XentraArrayRef<PooledSoundSource*> oneShotSources;
    XentraListRef<PooledSoundSource*> freeLoopSources; // used as a stack
    VelmoEngine::Transform* listener = nullptr;
    int32_t playCounter = 0;

    void Awake();

    PooledSoundSource* Play(OneShotSoundAsset* asset, float volume, float pan, float pitch);
    PooledSoundSource* PlayPooled(OneShotSoundAsset* asset, float volume, float pitch);
    void PlayAtPosition(OneShotSoundAsset* asset, VelmoEngine::Vector3 position);
    PooledSoundSource* PlayLoop(LoopSoundAsset* asset, PooledSoundSource* handle);
    PooledSoundSource* PlayLoopAtPosition(LoopSoundAsset* asset, PooledSoundSource* handle, VelmoEngine::Vector3 position);
    PooledSoundSource* PlayLoopFaded(LoopSoundAsset* asset, PooledSoundSource* handle, float targetVolume, float pitch);
    PooledSoundSource* PlayLoopFadedAtPosition(LoopSoundAsset* asset, PooledSoundSource* handle, VelmoEngine::Vector3 position,
                                               float targetVolume, float pitch);
    PooledSoundSource* PlaySequence(OneShotSoundAsset* asset, float volume, float pitch);
    XentraIEnumerator* PlayAtPositionDelayed(OneShotSoundAsset* asset, VelmoEngine::Vector3 position);
    PooledSoundSource* NextPooledSource();
    int32_t NextPlayId();
    void SilenceById(int32_t playId);
    void SilenceAll();
    void FadeOutById(int32_t playId, float duration);
    void SetListener(VelmoEngine::Transform* transform) { listener = transform; }
    void StartSource(PooledSoundSource* source);
    void ReleaseLoopSource(PooledSoundSource* source);

    static void ApplyAssetToSource(VelmoEngine::AudioSource* source, SoundAsset* asset, bool loop, float volume, float pitch);
    static void ApplyAssetClipToSource(VelmoEngine::AudioSource* source, SoundAsset* asset, int32_t clipIndex, bool loop, float volume,
                                       float pitch);

private:
    PooledSoundSource* NewPooledObject(const char* name);
    PooledSoundSource* StartLoop(LoopSoundAsset* asset);
    bool IsActiveLoopOf(PooledSoundSource* handle, LoopSoundAsset* asset);
};

// The routines of the manager: a sequence of an asset's clips, and a
// positioned one-shot after its delay.
class SoundSequenceRoutine : public XentraIEnumerator
{
public:
    GameSoundManager* manager = nullptr;
    PooledSoundSource* pooled = nullptr;
    OneShotSoundAsset* asset = nullptr;
    XentraObject* current = nullptr;
    float volume = 1.0f;
    float pitch = -1.0f;
    int32_t index = 0;

    bool MoveNext() override;
    XentraObject* get_Current() override { return current; }
};

class SoundDelayedPlayRoutine : public XentraIEnumerator
{
public:
    GameSoundManager* manager = nullptr;
    OneShotSoundAsset* asset = nullptr;
    XentraObject* current = nullptr;
    VelmoEngine::Vector3 position = {};
    int32_t step = 0;

    bool MoveNext() override;
    XentraObject* get_Current() override { return current; }
};

// Stops the handle's audio source at once; the source stays a loop until
// its keep-alive time passes and it is taken back.
void SoundStopLoop(PooledSoundSource* handle);

class SoundHelper : public XentraObject
{
public:
    static float SoundGlobalVolumeFactor;
};

bool SoundIsSuppressed();
PooledSoundSource* SoundPlay(OneShotSoundAsset* asset, float pan, float volume, float pitch);
PooledSoundSource* SoundPlayAtScreenX(OneShotSoundAsset* asset, TouchRecord* touch, float volume, float pitch);
PooledSoundSource* SoundPlayAtWorldPosition(OneShotSoundAsset* asset, VelmoEngine::Vector3 position, float volume, float pitch);
PooledSoundSource* SoundPlayLoop(LoopSoundAsset* asset, PooledSoundSource* handle, float pan);
PooledSoundSource* SoundPlayLoopAtScreenX(LoopSoundAsset* asset, PooledSoundSource* handle, float screenX);
PooledSoundSource* SoundPlayLoopAtTouch(LoopSoundAsset* asset, PooledSoundSource* handle, TouchRecord* touch);
PooledSoundSource* SoundPlayLoopFaded(LoopSoundAsset* asset, PooledSoundSource* handle, float pan, float volume, float pitch);
PooledSoundSource* SoundPlayLoopFadedAtTouch(LoopSoundAsset* asset, PooledSoundSource* handle, TouchRecord* touch, float volume);
PooledSoundSource* SoundPlayLoopFadedAtTouchWithPitch(LoopSoundAsset* asset, PooledSoundSource* handle, TouchRecord* touch, float volume,
                                                     float pitch);
PooledSoundSource* SoundPlayLoopAtWorldPosition(LoopSoundAsset* asset, PooledSoundSource* handle, VelmoEngine::Vector3 position);
PooledSoundSource* SoundPlayLoopFadedAtWorldPosition(LoopSoundAsset* asset, PooledSoundSource* handle, VelmoEngine::Vector3 position,
                                                     float volume, float pitch);
float SoundPanFromScreenX(float screenX);
float SoundPanFromWorldPoint(VelmoEngine::Camera* camera, VelmoEngine::Vector3 point);
float SoundVolumeFromWorldPoint(VelmoEngine::Camera* camera, VelmoEngine::Vector3 point);

// The pitch argument of SoundPlayLoopFaded that selects the asset's neutral
// pitch: the most negative float.
constexpr float kSoundNeutralPitch = -3.4028235e38f;

void RegisterGameSoundClasses(XentraImage* image);
} // namespace Game
