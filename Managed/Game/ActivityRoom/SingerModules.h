#pragma once
// The rhythm-echo singer's look. SingerBodyModule opens its shell as the
// singer rests (rising, turning, an angle on its material), squashes it on
// waking, settles it when an answer is over and bounces it when fully open.
// SingerFaceModule follows a look per singer state (the reaction state's
// happy or sad by the last answer), blends toward the note and echo looks
// while they play, scales with the rest and pops on waking and rewarding.
//
// Timers that are off stay at -1; the face's curves read there must be
// neutral for an idle face to keep its plain look.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class Material;
class Renderer;
}

namespace Game
{
class RhythmEchoSinger;

class SingerLook : public XentraObject
{
public:
    int32_t id = 0;
    float scale = 1.0f;
    float spare = 0.0f;
    float phaseSpeed = 1.0f;
    float blendSpeed = 1.0f;
    VelmoEngine::Color colourA = {1.0f, 1.0f, 1.0f, 1.0f};
    VelmoEngine::Color colourB = {1.0f, 1.0f, 1.0f, 1.0f};
    VelmoEngine::Vector4 vectorA = {};
    VelmoEngine::Vector4 vectorB = {};
    VelmoEngine::Vector4 vectorC = {};

    void Ctor();
    static SingerLook* New();
    void CopyFrom(SingerLook* other);
    void LerpToward(SingerLook* target, float t);
    void SmoothToward(SingerLook* target);
    void SmoothTowardBy(SingerLook* target, float dt);

private:
    void BlendToward(const SingerLook* target, float scalars, float colours);
};

class SingerBodyModule : public BehaviourModule
{
public:
    VelmoEngine::Transform* body = nullptr;
    VelmoEngine::Renderer* bodyRenderer = nullptr;
    VelmoEngine::AnimationCurve* materialAngleCurve = nullptr;
    VelmoEngine::AnimationCurve* turnCurve = nullptr;
    VelmoEngine::AnimationCurve* heightCurve = nullptr;
    VelmoEngine::AnimationCurve* turnSpeedCurve = nullptr;
    VelmoEngine::AnimationCurve* bounceCurve = nullptr;
    VelmoEngine::AnimationCurve* squashCurve = nullptr;
    VelmoEngine::AnimationCurve* settleCurve = nullptr;
    // Run time.
    RhythmEchoSinger* singer = nullptr;
    VelmoEngine::Transform* bodyTransform = nullptr;
    VelmoEngine::Material* material = nullptr;
    VelmoEngine::Vector3 initialScale = {1.0f, 1.0f, 1.0f};
    VelmoEngine::Quaternion initialRotation = {0.0f, 0.0f, 0.0f, 1.0f};
    VelmoEngine::Vector3 localToSinger = {};
    float turnAngle = 0.0f;
    VelmoEngine::Vector3 rendererInitialScale = {1.0f, 1.0f, 1.0f};
    float bounceTimer = -1.0f;
    int32_t anglePropertyId = 0;
    float openness = 0.0f;
    float squashTimer = -1.0f;
    float squashLength = 0.0f;
    float settleLength = 0.0f;
    float settleTimer = -1.0f;

    static const char* const kAngleProperty;

    void Ctor();
    void OnBeginHook() override { SetUp(); }
    void OnUpdateHook() override { UpdateBody(); }
    void SetUp();
    void Wake();
    void Settle();
    void Reset();
    void UpdateBody();
};

class SingerFaceModule : public BehaviourModule
{
public:
    VelmoEngine::Renderer* faceRenderer = nullptr;
    VelmoEngine::Transform* anchor = nullptr;
    VelmoEngine::AnimationCurve* wakeScaleCurve = nullptr;
    VelmoEngine::AnimationCurve* rewardPopCurve = nullptr;
    VelmoEngine::AnimationCurve* restScaleCurve = nullptr;
    VelmoEngine::AnimationCurve* echoBlendCurve = nullptr;
    VelmoEngine::AnimationCurve* noteDipCurve = nullptr;
    VelmoEngine::AnimationCurve* noteBlendCurve = nullptr;
    VelmoEngine::AnimationCurve* statePulseCurve = nullptr;
    XentraArrayRef<SingerLook*> looks;
    SingerLook* echoLook = nullptr;
    SingerLook* noteLook = nullptr;
    SingerLook* happyLook = nullptr;
    SingerLook* sadLook = nullptr;
    // Run time.
    RhythmEchoSinger* singer = nullptr;
    VelmoEngine::Transform* faceTransform = nullptr;
    SingerLook* currentLook = nullptr;
    SingerLook* workingLook = nullptr;
    int32_t lookIndex = 3;
    VelmoEngine::Material* material = nullptr;
    VelmoEngine::Vector3 initialScale = {1.0f, 1.0f, 1.0f};
    VelmoEngine::Quaternion initialRotation = {0.0f, 0.0f, 0.0f, 1.0f};
    VelmoEngine::Vector3 initialPosition = {};
    int32_t colourAId = 0;
    int32_t colourBId = 0;
    int32_t vectorAId = 0;
    int32_t vectorBId = 0;
    int32_t vectorCId = 0;
    float wakeTimer = -1.0f;
    float statePulseTimer = -1.0f;
    float echoTimer = -1.0f;
    float echoBlendTimer = -1.0f;
    float noteBlendTimer = -1.0f;
    float noteDipTimer = -1.0f;
    float rewardPopTimer = -1.0f;
    VelmoEngine::Vector3 wakeStartScale = {1.0f, 1.0f, 1.0f};
    float phase = 0.0f;
    bool mood = false;

    // The face's colour A is the shader's main colour, so the look shows on
    // a plain material too.
    static const char* const kColourAProperty;
    static const char* const kColourBProperty;
    static const char* const kVectorAProperty;
    static const char* const kVectorBProperty;
    static const char* const kVectorCProperty;

    void Ctor();
    void OnBeginHook() override { SetUp(); }
    void OnUpdateHook() override { UpdateFace(); }
    void SetUp();
    void Reset();
    void Wake();
    void PlayNote();
    void PlayEcho(bool echo);
    void SetMood(bool happy) { mood = happy; }
    void StartRewardPop() { rewardPopTimer = 0.0f; }
    SingerLook* GetTargetLook();
    void AdvanceTimers(float dt);
    void UpdateFace();
};

void RegisterSingerModuleClasses(XentraImage* image);
} // namespace Game
