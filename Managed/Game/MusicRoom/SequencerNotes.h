#pragma once
// The music machine's notes: small objects that fly into the room, rest at
// their places, sound while a finger holds them and fly away when tapped.
//
// SequencerNote remembers its visual's rest pose and the touch on it; its
// spawner is the one the game root's music machine view holds. FlyingNote
// travels: each respawn takes the spawner's next curves, durations, note
// type and semitone, so the notes come back in a varied but repeatable
// order (state 0 waiting at the spawn point, 1 arriving, 2 resting,
// 3 departing). WaveNote rides a wave running along the spawner's wave
// path; BobbingNote bobs once a second on a curve from the spawner, on the
// spawner's second path or at its rest place by the spawner's path mode.
//
// NoteTouchSource, on a note's visual beside its collider, is the note's
// touch source: a finger on the collider starts the note's touch, lifting
// ends it, and a flying note sounds while it is held.

#include <cstdint>

#include "Managed/Game/Helpers/TouchHandlerBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class Renderer;
} // namespace VelmoEngine

namespace Game
{
class BezierPath;
class LoopSoundAsset;
class NoteSpawner;
class NoteSpawnerModule;
class PooledSoundSource;
class TouchRecord;

class SequencerNote : public ModularBehaviour
{
public:
    VelmoEngine::Renderer* visual = nullptr;
    VelmoEngine::Renderer* secondVisual = nullptr;
    NoteSpawner* spawner = nullptr;
    NoteSpawnerModule* spawnerModule = nullptr;
    TouchRecord* toucher = nullptr;
    VelmoEngine::Transform* visualTransform = nullptr;
    VelmoEngine::Vector3 homeLocalPosition{};
    VelmoEngine::Transform* secondVisualTransform = nullptr;
    VelmoEngine::Vector3 secondHomeLocalPosition{};
    VelmoEngine::Vector3 homeLocalScale{};
    VelmoEngine::Quaternion homeLocalRotation = VelmoEngine::Quaternion::get_identity();
    float touchStartTime = 0.0f;

    void OnInitHook() override;
    void CacheHome();
    virtual void OnTouchStart(TouchRecord* touch);
    virtual void OnTouchEnd();
    // Run when a note is to start over from its spawn point; none for a
    // note that does not travel.
    virtual void RespawnHook() {}
    bool IsTouched() { return toucher != nullptr; }
};

class FlyingNote : public SequencerNote
{
public:
    enum State : int32_t
    {
        kWaiting = 0,
        kArriving = 1,
        kResting = 2,
        kDeparting = 3
    };
    static constexpr float kTapTime = 0.2f;

    VelmoEngine::Vector3 spawnPoint{};
    int32_t spawnCount = -1;
    VelmoEngine::AnimationCurve* arrivePathCurve = nullptr;
    VelmoEngine::AnimationCurve* departPathCurve = nullptr;
    VelmoEngine::AnimationCurve* scaleCurve = nullptr;
    VelmoEngine::AnimationCurve* spinCurve = nullptr;
    bool departing = false;
    float arriveProgress = 0.0f;
    float departProgress = 0.0f;
    float spinProgress = 0.0f;
    float arriveDuration = 0.0f;
    float departDuration = 0.0f;
    bool touched = false;
    int32_t state = kWaiting;
    LoopSoundAsset* noteSound = nullptr;
    PooledSoundSource* soundHandle = nullptr;
    int32_t semitone = 0;
    float pitch = 1.0f;

    void Ctor() { spawnCount = -1; }
    void OnInitHook() override;
    void OnUpdateHook() override;
    void OnTouchStart(TouchRecord* touch) override;
    void OnTouchEnd() override;
    void RespawnHook() override { Respawn(); }
    void StartArriving();
    void StartLeaving();
    void PlayTouchSound();
    void Respawn();
    void UpdateFlight();
    int32_t GetState() { return state; }
};

class WaveNote : public SequencerNote
{
public:
    BezierPath* path = nullptr;
    float pathParameter = 0.0f;
    float wavePhase = 0.0f;
    float depthOffset = 0.0f;
    float smoothedWave = 0.0f;

    void OnInitHook() override;
    void OnUpdateHook() override;
    void OnTouchStart(TouchRecord* touch) override { SequencerNote::OnTouchStart(touch); }
    void OnTouchEnd() override { SequencerNote::OnTouchEnd(); }
    void UpdateWave();
};

class BobbingNote : public SequencerNote
{
public:
    BezierPath* path = nullptr;
    VelmoEngine::AnimationCurve* bobCurve = nullptr;
    float wavePhase = 0.0f;
    float startPhase = 0.0f;
    float pathParameter = 0.0f;

    void OnInitHook() override;
    void OnUpdateHook() override;
    void OnTouchStart(TouchRecord* touch) override { SequencerNote::OnTouchStart(touch); }
    void OnTouchEnd() override { SequencerNote::OnTouchEnd(); }
    void UpdateBob();
};

class NoteTouchSource : public TouchHandlerBehaviour
{
public:
    SequencerNote* note = nullptr;

    void OnUpdateHook() override;
    void OnTouchBegan(TouchRecord* touch) override;
    void OnTouchEnded(TouchRecord* touch) override;
};

void RegisterSequencerNoteClasses(XentraImage* image);
} // namespace Game
