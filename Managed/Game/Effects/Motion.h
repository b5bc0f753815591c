#pragma once
// Decorations that move on their own: BobAndPulse bobs an object on a sine
// and now and then squashes a second transform along a curve; SpinWithFollowers
// spins one transform, hands its own rotation to followers and steps a
// third by a fixed angle a frame; ShaderTimeDriver feeds the elapsed time
// into the "_ScrollTime" float of its renderer's own material.
//
// Engine messages: BobAndPulse "Start", "Update", "OnEnable" (Restart once
// started) and "OnDisable" (Halt); the others "Update" (and "Awake" for the
// shader driver's renderer).

#include <cstdint>

#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Renderer;
class Transform;
class WaitForSeconds;
} // namespace VelmoEngine

namespace Game
{
class BobAndPulse;

class PulseLoopRoutine : public XentraIEnumerator
{
public:
    BobAndPulse* owner = nullptr;
    float t = 0.0f;
    XentraObject* current = nullptr;
    int32_t step = 0;
    // The pause between pulses, made once: a coroutine reads its seconds
    // when it is yielded, so each loop yields it again with new ones.
    VelmoEngine::WaitForSeconds* pause = nullptr;

    bool MoveNext() override;
    XentraObject* get_Current() override { return current; }
    void Reset() override;
};

class BobAndPulse : public VelmoEngine::MonoBehaviour
{
public:
    float timeOffset = 0.0f;
    float bobFrequency = 1.0f;
    float bobAmplitude = 1.0f;
    VelmoEngine::Vector3 startLocalPosition = {};
    float time = 0.0f;
    VelmoEngine::Transform* pulseTarget = nullptr;
    VelmoEngine::AnimationCurve* pulseCurve = nullptr;
    float pulseDuration = 0.0f;
    float pulseDelayMin = 0.0f;
    float pulseDelayMax = 0.0f;
    VelmoEngine::Vector3 pulseBaseScale = {};
    bool started = false;

    void Start();
    void Restart();
    void Halt() { StopAllCoroutines(); }
    void Update();
    XentraIEnumerator* PulseLoop();
    void OnEnable();
};

class SpinWithFollowers : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Transform* spinTarget = nullptr;
    float spinSpeed = 10.0f;
    XentraArrayRef<VelmoEngine::Transform*> followers;
    VelmoEngine::Transform* stepTarget = nullptr;
    VelmoEngine::Vector3 stepAxis = {};
    float stepAngle = 5.0f;

    void Start() {}
    void Update();
};

class ShaderTimeDriver : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Renderer* targetRenderer = nullptr;
    float time = 0.0f;

    static const char* const ScrollTimeProperty;

    void Awake();
    void Update();
};

void RegisterMotionEffectClasses(XentraImage* image);
} // namespace Game
