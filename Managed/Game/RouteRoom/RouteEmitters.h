#pragma once
// The route room's emitters. RouteEmitterGroup owns the emitters (through
// its module) and the shared materials they draw with; emitters belong to
// groups (mask bits) and are started and stopped by selection. While an
// emitter plays it rides with the room's current path mover: its position,
// start size, shape radius, start speed and start colour follow the mover's
// progress through the emitter's curves, each read over its own time range.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class Material;
} // namespace VelmoEngine

namespace Game
{
class PathMover;

class EmitterSelection : public XentraObject
{
public:
    int32_t mask = 0;
};

class EmitterMaterialSlot : public XentraObject
{
public:
    int32_t id = 0;
    VelmoEngine::Material* source = nullptr;
    VelmoEngine::Material* copy = nullptr;
};

class RouteEmitter : public XentraObject
{
public:
    VelmoEngine::Object* reference = nullptr;
    int32_t groups = 0;
    VelmoEngine::ParticleSystem* particles = nullptr;
    VelmoEngine::Vector3 offset = {};
    bool scaleSize = true;
    VelmoEngine::AnimationCurve* sizeCurve = nullptr;
    bool scaleRadius = true;
    VelmoEngine::AnimationCurve* radiusCurve = nullptr;
    bool rise = true;
    VelmoEngine::AnimationCurve* heightCurve = nullptr;
    bool scaleSpeed = false;
    VelmoEngine::AnimationCurve* speedCurve = nullptr;
    bool tint = false;
    float tintFactor = 1.0f;
    VelmoEngine::Transform* follow = nullptr;
    VelmoEngine::ParticleSystem::MainModule main = {};
    VelmoEngine::ParticleSystem::ShapeModule shape = {};
    float baseRadius = 0.0f;
    float baseSize = 0.0f;
    float baseSpeed = 0.0f;

    void Ctor();
    void Init();
    void Apply(VelmoEngine::Vector3 p, float t, VelmoEngine::Color c);
    // The curve over its own time range; one whose last key is at 0 (or
    // that has no keys) is read at 0.
    static float AtProgress(VelmoEngine::AnimationCurve* curve, float t);
};

class RouteEmitterModule : public BehaviourModule
{
public:
    XentraArrayRef<RouteEmitter*> emitters;
    PathMover* mover = nullptr;

    void OnBeginHook() override;
    void OnUpdateHook() override;
    void Step();
    void SetPlaying(EmitterSelection* selection, bool play);
    void StopSelected(EmitterSelection* selection) { SetPlaying(selection, false); }
};

class RouteEmitterGroup : public ModularBehaviour
{
public:
    RouteEmitterModule* emitterModule = nullptr;
    VelmoEngine::Object* reference = nullptr;
    EmitterSelection* firstPreset = nullptr;
    EmitterSelection* secondPreset = nullptr;
    XentraArrayRef<EmitterMaterialSlot*> materialSlots;

    void OnInitHook() override;
    void PlayFirstPreset();
    void PlaySecondPreset();
    void Burst(EmitterSelection* selection);
    void Stop(EmitterSelection* selection);
    void SetSlotColor(int32_t propertyId, int32_t slotId, VelmoEngine::Color colour);
    EmitterMaterialSlot* FindSlot(int32_t slotId);
    VelmoEngine::Material* GetMaterialCopy(VelmoEngine::Material* m);
};

// A tint and a trigger for two particle systems of a prop.
class ParticleTint : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::ParticleSystem* tinted = nullptr;
    VelmoEngine::ParticleSystem* played = nullptr;
    VelmoEngine::ParticleSystem::MainModule tintedMain = {};

    void CacheMain();
    void SetColor(float r, float g, float b, float a);
    void Play();
};

void RegisterRouteEmitterClasses(XentraImage* image);
} // namespace Game
