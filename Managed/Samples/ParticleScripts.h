#pragma once
// The particle scripts of the sample room, in the assembly "SampleScripts.dll".
//
// ParticleStopLogger sits beside a system whose stop action is the
// callback: when the system has stopped and its last particle is gone, the
// engine sends "OnParticleSystemStopped", which the script logs with the
// frame it came on.
//
// ParticleCollisionLogger sits on a system whose collision module sends
// messages: for each collider its particles hit in a step the engine sends
// "OnParticleCollision" with the collider's object, and the script logs the
// object's name with the number of hits and where the first one was.
//
// ParticleTriggerLogger sits on a system whose trigger module calls back on
// enter: the engine sends "OnParticleTrigger" every frame the module is on,
// and on frames where particles entered a trigger shape the script logs how
// many and tints them green, writing them back.

#include "Managed/VelmoEngine/MonoBehaviour.h"

class XentraImage;

namespace Samples
{
class ParticleStopLogger : public VelmoEngine::MonoBehaviour
{
public:
    void OnParticleSystemStopped();
};

class ParticleCollisionLogger : public VelmoEngine::MonoBehaviour
{
public:
    void OnParticleCollision(VelmoEngine::GameObject* other);
};

class ParticleTriggerLogger : public VelmoEngine::MonoBehaviour
{
public:
    void OnParticleTrigger();
};

// Adds the particle scripts to the sample assembly's image.
void RegisterParticleScripts(XentraImage* image);
} // namespace Samples
