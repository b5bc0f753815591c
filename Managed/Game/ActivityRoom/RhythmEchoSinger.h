#pragma once
// RhythmEchoSinger: a room character that rests until undisturbed long
// enough, sings the round's rhythm beat by beat (a sound and a coloured note
// each), raises its drum pad and records the child's taps, weighs them
// against the sung rhythm and reacts; after the last round its rewards fly
// along their paths, one flight per reward left in the room's store. A tap
// on it while it sings sends it back to rest; a tap on the raised pad does
// not. Its pad (RhythmPadModule) twists when pressed and slides along its
// local z between its lowered and raised poses.

#include <cstdint>

#include "Managed/Game/ActivityRoom/RoomCharacter.h"

namespace VelmoEngine
{
class AnimationCurve;
class GameObject;
class ParticleSystem;
class Renderer;
}

namespace Game
{
class BezierPath;
class RewardStore;
class RhythmPattern;
class RhythmPlayer;
class RhythmRecorder;
class SingerBodyModule;
class SingerFaceModule;
class Vector2Curve;

class RewardPathItem : public XentraObject
{
public:
    BezierPath* path = nullptr;
    int32_t rewardId = 0;
    VelmoEngine::Quaternion rotation = {0.0f, 0.0f, 0.0f, 1.0f};
    VelmoEngine::Vector3 scale = {1.0f, 1.0f, 1.0f};
    VelmoEngine::GameObject* item = nullptr;
};

class RhythmPadModule : public BehaviourModule
{
public:
    VelmoEngine::Renderer* padRenderer = nullptr;
    VelmoEngine::Transform* padTransform = nullptr;
    VelmoEngine::Transform* effectPoint = nullptr;
    VelmoEngine::AnimationCurve* pressCurve = nullptr;
    VelmoEngine::AnimationCurve* releaseCurve = nullptr;
    VelmoEngine::AnimationCurve* raiseCurve = nullptr;
    VelmoEngine::AnimationCurve* lowerCurve = nullptr;
    float pressTimer = -1.0f;
    float releaseTimer = -1.0f;
    float pressEnd = 0.0f;
    float releaseEnd = 0.0f;
    float lowerTimer = -1.0f;
    float raiseTimer = -1.0f;
    VelmoEngine::Bounds padBounds = {};
    TouchRecord* pressingTouch = nullptr;
    float pressAngle = 0.0f;
    VelmoEngine::Quaternion initialLocalRotation = {0.0f, 0.0f, 0.0f, 1.0f};
    VelmoEngine::Vector3 initialLocalPosition = {};
    float lowerOffset = 0.0f;

    void Ctor();
    void OnBeginHook() override;
    void OnUpdateHook() override;
    void Press(TouchRecord* touch);
    void ReleaseIfEnded();
    bool IsPressed() { return pressingTouch != nullptr; }
    void ClearTouch() { pressingTouch = nullptr; }
    bool IsTouchOnPad(TouchRecord* touch);
    void Lower(bool animated);
    void StopLowering() { lowerTimer = -1.0f; }
    void ResetAnimation();
    void UpdatePad(float dt);
};

class RhythmEchoSinger : public RoomCharacter
{
public:
    enum State : int32_t
    {
        kInactive = 0,
        kResting = 1,
        kReady = 2,
        kSinging = 3,
        kListening = 4,
        kJudging = 5,
        kReacting = 6,
        kRewarding = 7,
        kPausing = 8
    };

    VelmoEngine::Transform* body = nullptr;
    SingerBodyModule* bodyModule = nullptr;
    SingerFaceModule* faceModule = nullptr;
    RhythmPadModule* pad = nullptr;
    XentraArrayRef<VelmoEngine::Renderer*> excludedRenderers;
    Vector2Curve* pulseCurve = nullptr;
    float pulseTimer = -1.0f;
    float pulseDuration = 0.0f;
    PooledSoundSource* restLoop = nullptr;
    PooledSoundSource* waitLoop = nullptr;
    PooledSoundSource* singLoop = nullptr;
    float judgeTimer = 0.0f;
    float restDuration = 1.0f;
    float singDelay = 1.0f;
    float turnDelay = 1.0f;
    float judgeDelay = 1.0f;
    float judgeTime = 1.0f;
    float nextRoundDelay = 1.0f;
    XentraArrayRef<RhythmPattern*> rounds;
    VelmoEngine::AnimationCurve* noteSizeCurve = nullptr;
    VelmoEngine::AnimationCurve* noteLifetimeCurve = nullptr;
    Vector2Curve* tapSquashCurve = nullptr;
    Vector2Curve* restSquashCurve = nullptr;
    Vector2Curve* judgeSquashCurve = nullptr;
    Vector2Curve* breathCurve = nullptr;
    Vector2Curve* failSquashCurve = nullptr;
    Vector2Curve* rewardSquashCurve = nullptr;
    Vector2Curve* rewardItemSquashCurve = nullptr;
    VelmoEngine::AnimationCurve* rewardItemScaleCurve = nullptr;
    XentraListRef<RewardPathItem*> rewardItems;
    VelmoEngine::AnimationCurve* rewardPathCurve = nullptr;
    float rewardDuration = 0.0f;
    int32_t rewardIndex = 0;
    bool bonusRewards = true;
    float bodyWakeTimer = 0.0f;
    TouchRecord* heldTouch = nullptr;
    bool finished = false;
    VelmoEngine::Vector3 baseScale = {1.0f, 1.0f, 1.0f};
    VelmoEngine::ParticleSystem* padParticles = nullptr;
    VelmoEngine::ParticleSystem* noteParticles = nullptr;
    int32_t state = 0;
    float stateTime = 0.0f;
    RhythmPlayer* singer = nullptr;
    RhythmPlayer* echoPlayer = nullptr;
    RhythmRecorder* recorder = nullptr;
    RhythmPattern* answer = nullptr;
    int32_t round = 0;
    float turnTimer = -1.0f;
    float lastReleaseTime = 0.0f;
    bool touchSeen = true;
    float restTime = 0.0f;
    float startleTimer = 0.0f;
    float tapSquashTimer = -1.0f;
    float failSquashTimer = -1.0f;
    float rewardSquashTimer = -1.0f;
    float tapSquashDuration = 0.0f;
    float failSquashDuration = 0.0f;
    RewardStore* rewardStore = nullptr;

    void Ctor();
    void OnInitHook() override;
    void Begin() override;
    int32_t GetState() { return state; }
    void SetState(int32_t s);
    void OnShown() override;
    // The frame's scale, state step and transition, whatever its step's
    // state: a singer passed mid-round sings on to its turn instead of
    // freezing where it was.
    void OnUpdateHook() override;
    void OnCompleted() override { ResetPresentation(); }
    void OnHidden() override;
    bool IsFinished() override { return finished; }
    void OnTouchBegan(TouchRecord* touch) override;
    void OnTouchEnded(TouchRecord* touch) override;
    void ResetTimers();
    void ResetPresentation();
    bool TryFinishAnswer();
    void OnSingBeat(float progress);
    void OnEchoBeat(float progress);
    RhythmPattern* CurrentRhythm();

private:
    void UpdateScale(float dt);
    void StepState(float dt);
    void CheckTransition(float dt);
    void CheckSinging(float dt);
    void StartReward();
    void FlyRewards();
    void EmitNote(VelmoEngine::ParticleSystem* system, float x, float factor);
};

void RegisterRhythmEchoSingerClasses(XentraImage* image);
} // namespace Game
