#pragma once
// InflatingCharacter: a room character the child pumps up touch by touch.
// Each touch on it adds a step: it springs to that step's size with two
// sounds pitched by the step; while the finger stays down it stretches
// toward it with a sliding loop; left alone it shrinks back step by step.
// At the last step it waits, squashes, finishes with a sound, the room's
// reward and a camera shake, and reports finished.
//
// It never passes stepCount steps, and a size curve without keys or a
// single step reads as 0 where they would divide.

#include <cstdint>

#include "Managed/Game/ActivityRoom/RoomCharacter.h"

namespace VelmoEngine
{
class AnimationCurve;
class Material;
class Renderer;
}

namespace Game
{
class PooledSoundSource;
class Vector2Curve;

class InflatingCharacter : public RoomCharacter
{
public:
    VelmoEngine::Transform* body = nullptr;
    VelmoEngine::Transform* rewardPoint = nullptr;
    VelmoEngine::Renderer* bodyRenderer = nullptr;
    VelmoEngine::AnimationCurve* pitchByStep = nullptr;
    VelmoEngine::AnimationCurve* idleSoundFactor = nullptr;
    int32_t stepCount = 0;
    float finishDelay = 1.0f;
    float fullTimer = 0.0f;
    VelmoEngine::AnimationCurve* sizeByStep = nullptr;
    Vector2Curve* growCurve = nullptr;
    VelmoEngine::AnimationCurve* tintByHeight = nullptr;
    VelmoEngine::AnimationCurve* tintByStep = nullptr;
    Vector2Curve* wobbleCurve = nullptr;
    VelmoEngine::AnimationCurve* speedByStep = nullptr;
    Vector2Curve* fullSquash = nullptr;
    Vector2Curve* finishSquash = nullptr;
    float finishTimer = -1.0f;
    float finishDuration = 0.0f;
    int32_t step = 0;
    TouchRecord* heldTouch = nullptr;
    VelmoEngine::Vector3 growFrom = {};
    VelmoEngine::Vector3 growTo = {};
    float growTimer = -1.0f;
    float growDuration = 0.0f;
    float wobbleDuration = 0.0f;
    VelmoEngine::Vector3 scaleOffset = {};
    VelmoEngine::Vector3 baseScale = {1.0f, 1.0f, 1.0f};
    VelmoEngine::Vector3 squashOffset = {};
    float relaxDelay = 0.0f;
    float relaxTimer = 0.0f;
    float relaxSpeed = 1.0f;
    float stepSemitones = 0.0f;
    VelmoEngine::Vector3 stretchPoint = {};
    bool finishing = false;
    bool finished = false;
    // Run time.
    VelmoEngine::Material* material = nullptr;
    int32_t heightPropertyId = 0;
    int32_t stepPropertyId = 0;
    float stepTint = 0.0f;
    float sizeRange = 0.0f;
    VelmoEngine::Vector3 size = {1.0f, 1.0f, 1.0f};
    // The size its finish squash scales: the size it had when the finish began.
    VelmoEngine::Vector3 finishSize = {1.0f, 1.0f, 1.0f};
    PooledSoundSource* stretchLoop = nullptr;
    PooledSoundSource* idleLoop = nullptr;

    static const char* const kHeightTintProperty;
    static const char* const kStepTintProperty;

    void Ctor();
    void Begin() override;
    void OnShown() override;
    void UpdateActive() override;
    void OnCompleted() override;
    void OnHidden() override;
    bool IsFinished() override { return finished; }
    void OnTouchBegan(TouchRecord* touch) override;
    void OnTouchEnded(TouchRecord* touch) override;
    void Finish();
    float StepProgress();
};

void RegisterInflatingCharacterClasses(XentraImage* image);
} // namespace Game
