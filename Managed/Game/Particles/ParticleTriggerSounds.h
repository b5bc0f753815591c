#pragma once
// Sounds for particles that reach a trigger volume.
//
// ParticleTriggerSource sits on a particle system whose trigger module
// reports entering particles: it counts those of the last trigger step and
// keeps an event flag that other code may raise. ParticleTriggerSoundPlayer
// watches a list of sources and plays a sound per entered particle and per
// event, only for sources near the listener along x, so that effects far
// off screen stay quiet. A flag raised out of range waits until the source
// comes within range.

#include <cstdint>

#include "Managed/Game/Framework/MusicManager.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"

namespace VelmoEngine
{
class Transform;
}

namespace Game
{
class OneShotSoundAsset;

class ParticleTriggerSource : public MusicMixBehaviour
{
public:
    bool particlesEntered = false;
    bool eventFlag = false;
    XentraObject* eventData = nullptr;
    int32_t enteredCount = 0;
    VelmoEngine::ParticleSystem* system = nullptr;
    bool triggerEnabled = false;
    // The particles of the last trigger step; one list for every step, so a
    // step allocates nothing.
    XentraListRef<VelmoEngine::ParticleSystem::Particle> entered;

    void Ctor();
    void OnInitHook() override;
    void OnParticleTrigger();
    void RaiseEvent(XentraObject* data);
};

class ParticleTriggerSoundEntry : public XentraObject
{
public:
    VelmoEngine::Component* source = nullptr;
    bool playPerParticle = false;
    OneShotSoundAsset* particleSound = nullptr;
    bool playOnEvent = false;
    OneShotSoundAsset* eventSound = nullptr;
};

class ParticleTriggerSoundPlayer : public MusicMixBehaviour
{
public:
    float maxDistance = 7.0f;
    XentraArrayRef<ParticleTriggerSoundEntry*> entries;
    // The listener's transform: it stands for where the child looks from.
    VelmoEngine::Transform* referenceTransform = nullptr;

    void OnBeginHook() override;
    void OnUpdateHook() override;
    void OnMixHook() override;

private:
    bool InRange(ParticleTriggerSource* source);
};

void RegisterParticleTriggerSoundClasses(XentraImage* image);
} // namespace Game
