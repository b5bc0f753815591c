// Culling of systems whose renderer nobody sees, the catch-up when it is
// seen again, and the bounds in world space.

#include <cmath>

#include "Runtime/Misc/TimeManager.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemManager.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"

namespace
{
// Read once when culling starts and once when the renderer is seen again, and the catch-up works
// on the difference. Without a time manager both readings are 0.
double Now()
{
    TimeManager* time = GetTimeManagerPtr();
    return time ? time->GetCurTime() : 0.0;
}
} // namespace

// The stored minimum and maximum are in simulation space. A world-space system returns them as
// they are, and any other space goes through the emitter matrix.
AABB ParticleSystem::GetWorldBounds() const
{
    const ParticleRuntimeState& s = *m_State;
    const AABB box((s.boundsMin + s.boundsMax) * 0.5f, (s.boundsMax - s.boundsMin) * 0.5f);
    if (m_Settings->moveWithTransform == kSimulationSpaceWorld)
        return box;
    AABB world;
    TransformAABB(box, s.emitterMatrix, world);
    return world;
}

// Leaves the playback state alone, so a culled system still counts as playing while the manager no
// longer updates it.
void ParticleSystem::Cull()
{
    if (!IsInPlayMode())
        return;
    m_State->culled = true;
    m_State->cullTime = Now();
    if (ParticleSystemManager* manager = GetParticleSystemManagerPtr())
        if (m_ManagerIndex >= 0)
            manager->RemoveSystem(*this);
}

void ParticleSystem::CullIfInvisible()
{
    GameObject* go = GetGameObjectPtr();
    const ParticleSystemRenderer* renderer = go ? go->QueryComponent<ParticleSystemRenderer>() : nullptr;
    // A renderer without a scene handle can't be judged by its visible flag, so the system keeps
    // running.
    if (renderer == nullptr || renderer->GetSceneHandle() == -1 || renderer->IsVisibleFlagSet())
        return;
    const ParticleRuntimeState& s = *m_State;
    if (s.culled || !s.proceduralCapable || s.proceduralInvalid)
        return;
    Cull();
}

void ParticleSystem::OnRendererBecameVisible()
{
    ParticleRuntimeState& s = *m_State;
    if (!s.culled)
        return;
    s.culled = false;
    if (s.playback != kPlaybackPlaying || !IsInPlayMode())
        return;
    // Only a system that was playing has missed time to make up.
    const double now = Now();
    if (!WouldBeAliveAt(now))
    {
        s.restartOnPlay = true;
        s.stopEmitting = true;
        s.stopTime = now;
        ClearParticles();
        return;
    }
    // Kept before the catch-up, whose simulations clear the restart: a stop
    // made while culled still makes the next play a new run.
    const bool restart = s.restartOnPlay;
    const bool stopEmitting = s.stopEmitting;
    const double cullTime = s.cullTime, stopTime = s.stopTime;
    const float duration = m_Settings->lengthInSec;
    const bool looping = m_Settings->looping && duration > 0.0f;
    auto wrap = [&](double t) { return looping ? std::fmod(t, double(duration)) : t; };
    // A stop made while culled splits the catch-up in two, first emitting up to the stop, then not
    // emitting. Culled at 10, stopped at 12 and seen at 15 without looping, it simulates 2 seconds
    // and then 3. A looping system drops whole cycles: 12 seconds with a duration of 5 become 2.
    double c = now - cullTime;
    if (cullTime < stopTime)
    {
        s.stopEmitting = false;
        const double g = wrap(stopTime - cullTime);
        Simulate(kSimulateFixedTimeStep, float(g));
        s.stopEmitting = true;
        c = wrap(c - (stopTime - cullTime));
        Simulate(kSimulateFixedTimeStep, float(c));
    }
    else if (c > 0.0)
        Simulate(kSimulateFixedTimeStep, float(wrap(c)));
    s.restartOnPlay = false;
    Play(true);
    s.restartOnPlay = restart;
    s.stopEmitting = stopEmitting;
    s.stopTime = stopTime;
}
