/*
 * Three loggers that answer particle messages sent by the engine. The stop logger reports just the
 * frame, while the collision and trigger loggers fetch the particle system on their own object and
 * ask it for details through a list they pass in. The trigger logger also changes what it reads:
 * it recolours the particles that entered and hands the list back. None of them keeps state
 * between messages.
 */
#include "Managed/Samples/ParticleScripts.h"

#include <cstdio>
#include <string>

#include "Managed/Samples/SampleText.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace Samples
{
void ParticleStopLogger::OnParticleSystemStopped()
{
    char text[96];
    std::snprintf(text, sizeof(text), "OnParticleSystemStopped at frame %d", VelmoEngine::Time::get_frameCount());
    VelmoEngine::Debug::Log(text, this);
}

namespace
{
// The trigger event the logger asks for (the enter list).
constexpr int32_t kTriggerEnter = 2;
} // namespace

void ParticleCollisionLogger::OnParticleCollision(VelmoEngine::GameObject* other)
{
    auto* system = VelmoEngine::Generic::GetComponent<VelmoEngine::ParticleSystem>(this);
    // Without a particle system on this object there is nothing to ask, so the message is dropped
    // without a log.
    if (system == nullptr)
        return;
    // Starts empty; the call below fills it and returns the number of hits.
    XentraListRef<VelmoEngine::ParticleCollisionEvent> events = xentra_list_new_of<VelmoEngine::ParticleCollisionEvent>(0);
    const int32_t hits = VelmoEngine::ParticlePhysicsExtensions::ParticleSystemGetCollisionEvents(system, other, events);
    std::string text = "OnParticleCollision with " + NameOrNothing(other) + ": " + std::to_string(hits) + " hit(s)";
    // Element 0 is read just when there was a hit; a count of 0 ends the text at "0 hit(s)".
    if (hits > 0)
        text += " first at " + VectorText(events.At(0).get_intersection());
    VelmoEngine::Debug::Log(text.c_str(), this);
}

void ParticleTriggerLogger::OnParticleTrigger()
{
    auto* system = VelmoEngine::Generic::GetComponent<VelmoEngine::ParticleSystem>(this);
    if (system == nullptr)
        return;
    XentraListRef<VelmoEngine::ParticleSystem::Particle> entered = xentra_list_new_of<VelmoEngine::ParticleSystem::Particle>(0);
    const int32_t count = VelmoEngine::ParticlePhysicsExtensions::ParticleSystemGetTriggerParticles(system, kTriggerEnter, entered);
    // The message comes every frame the module is on; only entries are news.
    if (count == 0)
        return;
    // This changes the list's elements; the system gets the new colour when the list is written
    // back below, under the same event type it was read with.
    for (int32_t i = 0; i < count; ++i)
        entered.At(i).m_StartColor = VelmoEngine::Color32{40, 255, 40, 255};
    VelmoEngine::ParticlePhysicsExtensions::ParticleSystemSetTriggerParticles(system, kTriggerEnter, entered);
    const std::string text = "OnParticleTrigger: " + std::to_string(count) + " entered";
    VelmoEngine::Debug::Log(text.c_str(), this);
}

void RegisterParticleScripts(XentraImage* image)
{
    XentraClassBuilder<ParticleStopLogger, VelmoEngine::MonoBehaviour>(image, "", "ParticleStopLogger")
        .Method("OnParticleSystemStopped", &ParticleStopLogger::OnParticleSystemStopped);
    XentraClassBuilder<ParticleCollisionLogger, VelmoEngine::MonoBehaviour>(image, "", "ParticleCollisionLogger")
        .Method("OnParticleCollision", &ParticleCollisionLogger::OnParticleCollision);
    XentraClassBuilder<ParticleTriggerLogger, VelmoEngine::MonoBehaviour>(image, "", "ParticleTriggerLogger")
        .Method("OnParticleTrigger", &ParticleTriggerLogger::OnParticleTrigger);
}
} // namespace Samples
