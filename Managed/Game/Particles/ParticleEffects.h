#pragma once
// Particle effects the game drives itself.
//
// ParticleEffectWrapper wraps a particle system and every system below it:
// bursts sized by an intensity, stream steps that emit one particle by
// distance or time, restart, tint and rotation, applied to the whole group.
// It keeps the authored start speed, start size x, shape radius and
// rotation, so factors always scale the authored values. EmissionControl
// decides a burst's count and whether a stream step emits.
//
// ParticleEffectRegistry keeps named effect sets, each made in copyCount
// copies at start-up and played round-robin; a set can hand out one
// material all its copies share. A set of no copies plays nothing and has
// no material.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class GameObject;
class Material;
class Renderer;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class CurveScaler : public XentraObject
{
public:
    VelmoEngine::ParticleSystem::MinMaxCurve curve{};
    float baseMin = 0.0f;
    float baseMax = 0.0f;

    static CurveScaler* New(VelmoEngine::ParticleSystem::MinMaxCurve authored);
    VelmoEngine::ParticleSystem::MinMaxCurve Scale(float factor);
};

class EmissionControl : public XentraObject
{
public:
    VelmoEngine::ParticleSystem* system = nullptr;
    float baseRate = 0.0f;
    VelmoEngine::AnimationCurve* curve = nullptr;

    virtual bool ShouldEmit(float x) { return false; }
    virtual float Count(float x) { return baseRate * x; }
    static EmissionControl* Create(VelmoEngine::ParticleSystem* system, VelmoEngine::AnimationCurve* curve);
    // The rate a control without a curve starts from: the constant rate
    // over time, else the mean of the first burst's counts (floored).
    static float BaseRateOf(float rateOverTime, int32_t burstCount, int32_t firstMin, int32_t firstMax);
};

class DistanceEmissionControl : public EmissionControl
{
public:
    float distanceSinceEmit = 0.0f;
    VelmoEngine::Vector3 lastPosition{};

    bool ShouldEmit(float x) override;
};

class DistanceCurveEmissionControl : public DistanceEmissionControl
{
public:
    float Count(float x) override;
};

class TimeEmissionControl : public EmissionControl
{
public:
    float lastEmitTime = 0.0f;

    bool ShouldEmit(float x) override;
};

class TimeCurveEmissionControl : public TimeEmissionControl
{
public:
    float Count(float x) override;
};

class ParticleEffectWrapper : public XentraObject
{
public:
    VelmoEngine::ParticleSystem* system = nullptr;
    VelmoEngine::Transform* transform = nullptr;
    VelmoEngine::GameObject* gameObject = nullptr;
    EmissionControl* emissionControl = nullptr;
    CurveScaler* startSizeXScaler = nullptr;
    CurveScaler* startSpeedScaler = nullptr;
    float baseRadius = 0.0f;
    VelmoEngine::Quaternion initialRotation{};
    bool isSubEmitter = false;
    XentraArrayRef<ParticleEffectWrapper*> children;

    void Ctor(VelmoEngine::ParticleSystem* wrapped, VelmoEngine::AnimationCurve* emissionCurve, bool subEmitter);
    static ParticleEffectWrapper* New(VelmoEngine::ParticleSystem* wrapped, VelmoEngine::AnimationCurve* emissionCurve, bool subEmitter);
    static bool IsSubEmitterOf(VelmoEngine::ParticleSystem* owner, VelmoEngine::ParticleSystem* candidate);
    void Burst(float x, float speedFactor, float sizeXFactor, float radiusFactor);
    void StreamStep(float x, float speedFactor, float sizeXFactor, float radiusFactor);
    void StreamStepAt(VelmoEngine::Vector3 position, VelmoEngine::Quaternion rotation);
    void Restart();
    void SetRotation(VelmoEngine::Quaternion rotation);
    void Tint(float r, float g, float b, float a, float amount);
    bool IsPlaying();
    void ApplySizes(float speedFactor, float sizeXFactor, float radiusFactor);
};

class ParticleEffectInstance : public XentraObject
{
public:
    VelmoEngine::ParticleSystem* system = nullptr;
    VelmoEngine::Transform* transform = nullptr;
    VelmoEngine::GameObject* gameObject = nullptr;
    VelmoEngine::Renderer* renderer = nullptr;
};

class ParticleEffectSet : public XentraObject
{
public:
    XentraString* name = nullptr;
    VelmoEngine::ParticleSystem* prefab = nullptr;
    int32_t copyCount = 5;
    XentraArrayRef<ParticleEffectInstance*> copies;
    int32_t nextCopy = 0;
    VelmoEngine::Material* sharedMaterial = nullptr;

    void Ctor();
    void CreateCopies(VelmoEngine::Transform* parent);
    void PlayAt(VelmoEngine::Vector3 position);
    VelmoEngine::Material* GetSharedMaterial();
};

class ParticleEffectRegistry : public ModularBehaviour
{
public:
    XentraArrayRef<ParticleEffectSet*> effectSets;
    // The sets filed by lower-cased name, in filing order.
    XentraListRef<XentraString*> filedNames;
    XentraListRef<ParticleEffectSet*> filedSets;

    // Runs at init, before any behaviour's begin looks a set up.
    void OnInitHook() override
    {
        ModularBehaviour::OnInitHook();
        Setup();
    }
    void Setup();
    ParticleEffectSet* GetEffectSet(XentraString* setName);
};

void RegisterParticleEffectClasses(XentraImage* image);
} // namespace Game
