#pragma once
// A row of small figures that squash and stretch now and then; a tap
// squashes them along a reaction curve and, with drop on, the row drops
// away fading out, then after a random hold rises back fading in and
// returns to its idle loop. Everything runs in coroutines; a preset asset
// may carry the settings, copied in at start.

#include <cstdint>

#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ScriptableObject.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace VelmoEngine
{
class AnimationCurve;
class Collider;
class Material;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class SquashSequencer;

// The sequencer's settings as an asset: the same thirteen values in the
// same order.
class SequencerPreset : public VelmoEngine::ScriptableObject
{
public:
    VelmoEngine::Vector2 idleWaitRange = {};
    VelmoEngine::Vector2 recoverDurationRange = {};
    VelmoEngine::Vector2 idleSquashDurationRange = {};
    VelmoEngine::Vector2 idlePauseRange = {};
    VelmoEngine::AnimationCurve* squashCurveA = nullptr;
    VelmoEngine::AnimationCurve* squashCurveB = nullptr;
    float reactionDuration = 0.0f;
    float dropDuration = 0.0f;
    float riseDuration = 0.0f;
    VelmoEngine::AnimationCurve* dropCurve = nullptr;
    VelmoEngine::AnimationCurve* riseCurve = nullptr;
    VelmoEngine::Vector2 reactionHoldRange = {};
    VelmoEngine::Material* material = nullptr;

    void ApplyTo(SquashSequencer* sequencer);
};

// The coroutines' shared shape: a step counter, the value yielded, and the
// runtime's iterator contract (Reset is not supported, Dispose ends it).
class SquashRoutine : public XentraIEnumerator
{
public:
    SquashSequencer* sequencer = nullptr;
    XentraObject* current = nullptr;
    bool disposing = false;
    int32_t step = 0;
    float duration = 0.0f;
    float progress = 0.0f;

    XentraObject* get_Current() override { return current; }
    void Reset() override;
    void Dispose() { disposing = true; step = -1; }

protected:
    // One frame of a squash of the parts from their base scales: false once
    // the squash has passed its end (checked on the resume after the frame).
    bool SquashFrame(XentraArrayRef<VelmoEngine::Vector3> bases, VelmoEngine::AnimationCurve* curve);
    void Wait(float seconds);
};

class SquashIdleLoop : public SquashRoutine
{
public:
    float initialDelay = 0.0f;
    bool MoveNext() override;
};

class SquashTapReaction : public SquashRoutine
{
public:
    XentraArrayRef<VelmoEngine::Vector3> capturedScales;
    bool MoveNext() override;
};

class SquashDropRoutine : public SquashRoutine
{
public:
    VelmoEngine::Vector3 startPosition = {};
    VelmoEngine::Quaternion startRotation = {};
    VelmoEngine::Vector3 dropOffset = {};
    VelmoEngine::Quaternion turn = {};
    float startValue = 1.0f;
    bool MoveNext() override;
};

class SquashRiseRoutine : public SquashRoutine
{
public:
    bool MoveNext() override;
};

class SquashSequencer : public VelmoEngine::MonoBehaviour
{
public:
    SequencerPreset* preset = nullptr;
    VelmoEngine::Vector2 idleWaitRange = {};
    VelmoEngine::Vector2 recoverDurationRange = {};
    VelmoEngine::Vector2 idleSquashDurationRange = {};
    VelmoEngine::Vector2 idlePauseRange = {};
    VelmoEngine::AnimationCurve* squashCurveA = nullptr;
    VelmoEngine::AnimationCurve* squashCurveB = nullptr;
    float reactionDuration = 0.0f;
    VelmoEngine::AnimationCurve* reactionCurve = nullptr;
    bool dropEnabled = true;
    float dropDuration = 0.0f;
    float riseDuration = 0.0f;
    VelmoEngine::AnimationCurve* dropCurve = nullptr;
    VelmoEngine::AnimationCurve* riseCurve = nullptr;
    VelmoEngine::Vector2 reactionHoldRange = {};
    XentraArrayRef<VelmoEngine::Transform*> parts;
    bool fadeMaterial = true;
    VelmoEngine::Material* material = nullptr;
    XentraArrayRef<VelmoEngine::Vector3> partScales;
    VelmoEngine::Vector3 restPosition = {};
    VelmoEngine::Quaternion restRotation = {};
    VelmoEngine::Collider* collider = nullptr;

    // The float of the material the drop and the rise fade.
    static constexpr const char* kVisibilityProperty = "_Fade";

    void Ctor();
    void Start();
    XentraIEnumerator* IdleLoop(float initialDelay);
    XentraIEnumerator* TapReaction();
    XentraIEnumerator* DropRoutine();
    XentraIEnumerator* RiseRoutine();
    void OnTouches(XentraList* touches);

    void SetVisibility(float value);
    float GetVisibility();
};

void RegisterSquashSequencerClasses(XentraImage* image);
} // namespace Game
