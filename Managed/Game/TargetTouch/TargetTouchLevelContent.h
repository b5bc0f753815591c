#pragma once
// TargetTouchLevelContent: the root of the target-touch level. It sets up
// the music, plays the intro sound, waits for the head's introduction, then
// shows the challenge target and feeds it the beat; a finger put on the
// target and lifted on it wins: the level celebrates, switches touch
// dispatch off and half a second later leaves for its exit level.
//
// PairedEffect: two particle systems started together (the celebration).

#include <cstdint>

#include "Managed/Game/Helpers/LevelContent.h"

namespace VelmoEngine
{
class Camera;
class ParticleSystem;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class CelebrationProp;
class ChallengeTarget;
class LevelRecord;
class LookAroundHead;
class MusicEventTrack;
class TouchHandlerDelegate;
class TouchRecord;
class EventCallbackDelegate;

class PairedEffect : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::ParticleSystem* firstPart = nullptr;
    VelmoEngine::ParticleSystem* secondPart = nullptr;
    int32_t triggers = 0;

    void Trigger();
};

class TargetTouchLevelContent : public LevelContentBehaviour
{
public:
    enum State : int32_t
    {
        kWaiting = 0,
        kPlaying = 1,
        kWon = 2,
        kLeaving = 3,
        kGone = 4
    };
    static constexpr int32_t kChallengePriority = 2147483647;
    // Target renderer shown, celebration prop shown, framework activity mode used.
    static bool options[3];

    ChallengeTarget* target = nullptr;
    CelebrationProp* celebrationProp = nullptr;
    LookAroundHead* head = nullptr;
    VelmoEngine::Object* spareReference = nullptr;
    LevelRecord* exitLevel = nullptr;
    PairedEffect* celebrationEffect = nullptr;
    VelmoEngine::Transform* exitPoint = nullptr;
    MusicEventTrack* musicSequence = nullptr;
    float introSoundDelay = 0.333f;
    float arrivalFadeDuration = 1.0f;
    float exitFadeDuration = 1.0f;
    VelmoEngine::Camera* touchCamera = nullptr;
    LevelRecord* previousLevel = nullptr;
    int32_t state = kWaiting;
    float stateTime = 0.0f;
    float startTime = 0.0f;
    bool introSoundPlayed = false;
    bool beatRunning = false;
    float beatPhase = 0.0f;
    TouchHandlerDelegate* handler = nullptr;
    EventCallbackDelegate* beatReset = nullptr;
    int32_t activityEntered = 0;

    void Ctor();
    static void InitStatics();
    void OnBeginHook() override;
    void OnUpdateHook() override;
    void OnLeaveStarted() override;
    void SetState(int32_t s)
    {
        state = s;
        stateTime = 0.0f;
    }
    void ResetBeatPhase() { beatPhase = 0.0f; }
    void UnsubscribeFromMusic();
    void ApplyTargetRendererOption();
    void ApplyPropOption();
    static void ApplyFrameworkOption();
    static void EnterFrameworkActivityMode();
    static void LeaveFrameworkActivityMode();
    void StartChallenge();
    void UpdatePlaying();
    void OnTouches(XentraList* touches);
    bool CanTakeTouch(TouchRecord* touch);
    void TakeTouch(TouchRecord* touch);
    void LeaveLevel();
    // One beat cycle is two beats: the phase advances by tempo / 120 a second.
    static float AdvanceBeat(float phase, float dt, float tempo);
};

// The game root's target-touch view: the content when it is this level.
TargetTouchLevelContent* TargetTouchView();

void RegisterTargetTouchLevelClasses(XentraImage* image);
} // namespace Game
