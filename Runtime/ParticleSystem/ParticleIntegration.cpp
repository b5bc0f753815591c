// One step of the live particles: the velocity-side modules in their fixed
// order, integration of ages, positions and rotations, removal of the dead
// (a slot is refilled by the last particle), then the position-side modules.

#include <algorithm>

#include "Runtime/ParticleSystem/ParticleSystem.h"

using simd::float4;

// With none of these conditions met, UpdatePostModules leaves the sizes unevaluated for the step.
bool NeedsPerStepSizeEvaluation(const ParticleModuleSet& m)
{
    return (m.clampVelocity.enabled && m.clampVelocity.drag.scalar != 0.0f && m.clampVelocity.multiplyDragByParticleSize) ||
           m.collision.enabled || (m.lights.enabled && m.lights.sizeAffectsRange) || (m.trail.enabled && m.trail.sizeAffectsLifetime) ||
           m.trigger.enabled || (m.sub.enabled && m.sub.NeedsSizes());
}

// The last argument tells a later module whether an earlier size module is active, so the three
// have to run in this order.
void UpdateSizeModules(ParticleSystemUpdateData& data, ParticleArrays& ps, size_t from, size_t to)
{
    ParticleModuleSet& m = *data.modules;
    if (m.size.enabled)
        m.size.Update(data, ps, from, to);
    if (m.sizeBySpeed.enabled)
        m.sizeBySpeed.Update(data, ps, from, to, m.size.enabled);
    if (m.noise.enabled)
        m.noise.UpdateSize(data, ps, from, to, m.size.enabled || m.sizeBySpeed.enabled);
}

// The clamp follows velocity, noise, inherited velocity and both force modules, so it acts on
// their combined result, and rotation by speed follows the clamp. Moving a module changes the
// motion.
void UpdateModulesPerParticle(ParticleSystemUpdateData& data, ParticleArrays& ps, size_t from, size_t to, const float4& dt, bool first)
{
    ParticleModuleSet& m = *data.modules;
    if (to <= from)
        return;
    const float randomize = m.initial.randomizeRotationDirection;
    if (m.initial.enabled)
        m.initial.Update(data, ps, from, to, dt);
    if (m.rotation.enabled)
        m.rotation.Update(data, ps, from, to, dt, randomize);
    if (m.velocity.enabled)
        m.velocity.Update(data, ps, from, to, dt);
    if (m.noise.enabled)
        m.noise.Update(data, ps, from, to, dt, first, data.state->time);
    if (m.inheritVelocity.enabled)
        m.inheritVelocity.Update(data, ps, from, to, dt);
    if (m.force.enabled)
        m.force.Update(data, ps, from, to, dt);
    if (m.externalForces.enabled)
        m.externalForces.Update(data, ps, from, to, dt);
    if (m.clampVelocity.enabled)
        m.clampVelocity.Update(*data.settings, *data.state, ps, from, to, dt);
    if (m.rotationBySpeed.enabled)
        m.rotationBySpeed.Update(data, ps, from, to, dt, randomize);
    if (m.customData.enabled)
        m.customData.Update(data, ps, from, to, dt);
}

namespace
{
// Whether a dead particle stays for its trail.
bool KeptByTrail(const ParticleModuleSet& m, const ParticleArrays& ps, size_t i)
{
    // A dead particle is held while its history still has points; once the ring is empty, the next
    // removal pass takes it.
    return m.trail.enabled && m.trail.mode == 0 && !m.trail.dieWithParticles && ps.hasHistoryRing && ps.historyRing.GetCount(i) > 0;
}

// Takes the lanes of each group from last to first, skipping those past the shrinking count. With
// 6 particles and slot 3 dead, particle 5 moves into slot 3 and the count drops to 5; slot 3 is
// then tested again.
void RemoveDead(ParticleSystemUpdateData& data, ParticleArrays& ps, size_t first, size_t* spawnCount)
{
    const ParticleModuleSet& m = *data.modules;
    size_t count = ps.GetParticleCount();
    for (size_t g = first; g < count; g += 4)
        for (size_t lane = 4; lane-- > 0;)
        {
            const size_t i = g + lane;
            // The particle moved in may be dead too: look again.
            while (i < count && ps.agePercent[i] > 100.0f)
            {
                if (KeptByTrail(m, ps, i))
                {
                    // Brings the kept particle to rest, then leaves the loop, since the slot stays
                    // dead.
                    for (int k = 0; k < 3; ++k)
                        ps.velocity[k][i] = ps.moduleVelocity[k][i] = 0.0f;
                    break;
                }
                // This branch leaves both the move and the lower count to the call; the loop would
                // not end if the slot stayed dead and the count unchanged.
                if (data.deathCount > 0)
                    TriggerDeathSubEmittersAndKill(data, ps, i, count);
                else
                {
                    ps.MoveParticle(i, count - 1);
                    --count;
                }
                if (spawnCount != nullptr && *spawnCount > 0)
                    --*spawnCount;
            }
        }
    ps.Resize(count);
}
} // namespace

// Works in groups of four, so the last group reads and writes up to three slots past the count;
// the arrays need that padding. Removal waits until the loop is done.
void IntegrateParticles(ParticleSystemUpdateData& data, ParticleArrays& ps, size_t first, size_t* spawnCount, float k)
{
    const size_t count = ps.GetParticleCount();
    const float4 step(k), hundred(100.0f), cap(100.00001f);
    for (size_t i = first; i < count; i += 4)
    {
        const float4 before = simd::Load(&ps.agePercent[i]);
        // With a 5 second life and a step of 0.02, age grows by 100 * 0.02 * 0.2 = 0.4 percent.
        // The cap lies just above 100, so a capped particle still passes the removal test of more
        // than 100, while one at exactly 100 stays for another step.
        const float4 age = before + hundred * step * simd::Load(&ps.invStartLifetime[i]);
        simd::Store(&ps.agePercent[i], simd::Min(age, cap));
        // A particle already dead (kept while its trail fades) stays where it
        // died, whatever velocity the modules gave it in this step.
        const float4 alive = simd::CompareLessEqual(before, hundred);
        // The mask comes from the age before the step, so a particle that dies in this step still
        // makes its last move. A dead lane gets scale 0.
        const float4 scale = simd::And(alive, ps.hasSpeedMultiplier ? simd::Load(&ps.speedMultiplier[i]) * step : step);
        for (int c = 0; c < 3; ++c)
        {
            const float4 v = simd::Load(&ps.velocity[c][i]) + simd::Load(&ps.moduleVelocity[c][i]);
            simd::Store(&ps.position[c][i], simd::Load(&ps.position[c][i]) + v * scale);
        }
        if (ps.hasRotationalSpeed)
        {
            simd::Store(&ps.rotation[2][i], simd::Load(&ps.rotation[2][i]) + simd::Load(&ps.rotationalSpeed[2][i]) * step);
            if (ps.has3DRotation)
                for (int c = 0; c < 2; ++c)
                    simd::Store(&ps.rotation[c][i], simd::Load(&ps.rotation[c][i]) + simd::Load(&ps.rotationalSpeed[c][i]) * step);
        }
    }
    RemoveDead(data, ps, first, spawnCount);
}

namespace
{
void UpdatePostModules(ParticleSystemUpdateData& data, ParticleArrays& ps, size_t from, float step)
{
    ParticleModuleSet& m = *data.modules;
    const float4 dt(step);
    if (m.collision.enabled)
        m.collision.Update(data, ps, from, dt);
    if (m.trigger.enabled)
        m.trigger.Update(data, ps, from, step);
    if (m.lights.enabled)
        m.lights.Update(data, ps, from);
    if (m.trail.enabled && m.trail.mode == 0)
        m.trail.Update(data, ps, from, step);
    else if (ps.hasHistoryRing)
        ps.historyRing.Clear();
    // Comes after collision, trigger, lights and trail but before the sub emitters, which thus run
    // with this step's sizes.
    if (NeedsPerStepSizeEvaluation(m) && from < ps.GetParticleCount())
        UpdateSizeModules(data, ps, from, ps.GetParticleCount());
    if (m.sub.enabled)
        m.sub.Update(data, ps, from, ps.GetParticleCount(), dt);
}
} // namespace

// The order matters: modules set the velocities, integration applies them and removes the dead,
// and the later modules then work on the new positions of what is left.
void UpdateParticles(ParticleSystemUpdateData& data, ParticleArrays& ps, size_t first, size_t* spawnCount, float step)
{
    UpdateModulesPerParticle(data, ps, first, ps.GetParticleCount(), float4(step), true);
    IntegrateParticles(data, ps, first, spawnCount, step);
    UpdatePostModules(data, ps, first, step);
}
