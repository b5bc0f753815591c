// New particles: room under the maximum count, start values from the main
// and shape modules, start speed and inherited emitter velocity, and the
// advance of each new particle from its birth to the end of the step.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/ParticleSystemManager.h"

namespace
{
// Shared by ApplyStartSpeedAndInheritance and ResolveEmissionBatches, so one particle seed draws
// the same start speed on either path. A change would alter the speeds existing seeds give.
const uint32_t kStartSpeedSalt = 2527743459u;
const uint32_t kInheritVelocitySalt = 3401255u;

// Rounds up to a whole group of four: 0 stays 0, 5 becomes 8, 8 stays 8.
size_t RoundUp4(size_t n) { return (n + 3) & ~size_t(3); }

} // namespace

// New particles start at a multiple of four, which can leave up to three unused slots after the
// old ones. The last new particles move into that gap, then the count is cut to the real total,
// dropping the padding too. With 5 old and 6 new ones at 8 to 13, the particles at 13, 12 and 11
// go to 5, 6 and 7, and the count becomes 11. The order of the new particles is not kept.
void CloseSpawnGap(ParticleArrays& ps, size_t first, size_t oldCount, size_t n)
{
    if (first != oldCount)
        for (size_t k = 0; k < std::min(n, first - oldCount); ++k)
            ps.MoveParticle(oldCount + k, first + n - 1 - k);
    ps.Resize(oldCount + n);
}

// Cuts n to the room under the maximum and returns the first slot for the new particles. Until the
// caller runs CloseSpawnGap or resizes back to oldCount, the particle count includes the gap and
// the padding. With 5 old and 6 new particles the first slot is 8 and the count is 16.
size_t ParticleSystem::ReserveForNewParticles(size_t& n, size_t& oldCount)
{
    ParticleArrays& ps = *m_Particles;
    oldCount = ps.GetParticleCount();
    const size_t limit = size_t(std::max(m_Modules->initial.maxNumParticles, 0));
    // With a maximum of 10 and 7 particles, a request for 5 becomes 3. A maximum lowered below the
    // current count gives 0 instead of wrapping around.
    n = oldCount >= limit ? 0 : std::min(n, limit - oldCount);
    const size_t first = RoundUp4(oldCount);
    const size_t r = first + RoundUp4(n);
    // Capacity grows in blocks of 32, so small emissions don't each ask for a slightly larger one.
    ps.Reserve((r + 31) & ~size_t(31));
    ps.Resize(r);
    return first;
}

// An estimate of the particles alive at once: the longest lifetime times the highest rates, plus
// the fullest window of bursts. The rate over distance is added as if the emitter moved one unit a
// second. A lifetime of 5 with a rate of 10 over time gives 50 before bursts.
uint64_t ParticleSystem::EstimateMaxParticles() const
{
    const CurveRange L = m_Modules->initial.startLifetime.GetValueRange();
    const CurveRange R = m_Modules->emission.rateOverTime.GetValueRange();
    const CurveRange D = m_Modules->emission.rateOverDistance.GetValueRange();
    const double base = std::ceil(double(L.max) * (double(R.max) + double(D.max)));
    // The limit comes before the cast, because converting a double too large for the integer type
    // is undefined. A NaN fails the first comparison and counts as 0.
    uint64_t estimate = base > 0.0 ? (base > 1e15 ? uint64_t(1e15) : uint64_t(base)) : 0;
    const EmissionModule& e = m_Modules->emission;
    const int bursts = std::min(std::max(e.burstCount, 0), int(EmissionModule::kMaxBursts));
    // The bursts by time (the table keeps them in the order they were made):
    // the most that can live at once start at one burst and end a lifetime
    // later.
    std::pair<float, float> timed[EmissionModule::kMaxBursts];
    for (int i = 0; i < bursts; ++i)
        timed[i] = {e.bursts[i].time, std::max(0.0f, e.bursts[i].countCurve.GetValueRange().max)};
    std::sort(timed, timed + bursts, [](const auto& a, const auto& b) { return a.first < b.first; });
    double best = 0.0;
    // With a lifetime of 2 and bursts of 10, 20 and 30 at times 0, 1 and 3, the windows hold 30,
    // 50 and 30 particles, so 50 is kept. A burst exactly one lifetime later still counts.
    for (int i = 0; i < bursts; ++i)
    {
        double sum = 0.0;
        for (int j = i; j < bursts; ++j)
            if (timed[j].first <= timed[i].first + L.max)
                sum += timed[j].second;
        best = std::max(best, sum);
    }
    return estimate + uint64_t(std::min(best, 1e15));
}

// The smallest of the estimate, 50000 and the system's maximum, rounded up to a multiple of 32, so
// 50 reserves 64. This only prepares room: ReserveForNewParticles asks for more when an emission
// needs it.
void ParticleSystem::ReserveParticleCapacity()
{
    const uint64_t n = std::min<uint64_t>({EstimateMaxParticles(), 50000, uint64_t(std::max(m_Modules->initial.maxNumParticles, 0))});
    m_Particles->Reserve(size_t((n + 31) & ~uint64_t(31)));
}

// Lets a script emit into a stopped system without starting its regular emission: the system plays
// with stopEmitting set. A missing or inactive game object leaves it as it was, so callers can't
// assume that it plays afterwards.
void ParticleSystem::EnsurePlayingForEmit()
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
        return;
    if (m_State->playback != kPlaybackPlaying)
    {
        m_State->playback = kPlaybackPlaying;
        m_State->stopEmitting = true;
        // Its particles follow the emitter until the system stops again.
        SetTransformInterest(true);
    }
    // Reached by a playing system as well, since Cull takes one out of the manager without
    // changing its playback.
    if (ParticleSystemManager* manager = GetParticleSystemManagerPtr())
        manager->AddSystem(*this);
}

// On entry the velocity stream holds a direction, which the start speed scales. It must therefore
// run after the start values and the shape, and once per particle. Random draws come from the
// particle's own seed, so they don't depend on its slot.
void ParticleSystem::ApplyStartSpeedAndInheritance(ParticleArrays& ps, size_t first, size_t count, const Vector3f& emitterVelocity,
                                                   float normalizedTime, bool applyStartSpeed)
{
    const MinMaxCurve& speed = m_Modules->initial.startSpeed;
    for (size_t i = first; i < first + count; ++i)
    {
        if (applyStartSpeed)
        {
            const float s = speed.Evaluate(normalizedTime, ParticleRandom::Value(ps.randomSeed[i], kStartSpeedSalt));
            for (int k = 0; k < 3; ++k)
                ps.velocity[k][i] *= s;
        }
    }
    const InheritVelocityModule& inherit = m_Modules->inheritVelocity;
    // The emitter's velocity is only inherited in world space and in mode 0.
    if (m_Settings->moveWithTransform != kSimulationSpaceWorld || !inherit.enabled || inherit.m_Mode != 0)
        return;
    const int mode = inherit.m_Curve.minMaxState;
    for (size_t i = first; i < first + count; ++i)
    {
        // A constant share is added once, at birth: an emitter velocity of 4 along x with a factor
        // of 0.5 adds 2. For curves the birth velocity is stored instead, if the stream for it
        // exists, and the particle's velocity stays unchanged here.
        if (mode == kCurveFixedValue || mode == kCurveRandomBetweenValues)
        {
            const float m = inherit.m_Curve.Evaluate(0.0f, ParticleRandom::Value(ps.randomSeed[i], kInheritVelocitySalt));
            for (int k = 0; k < 3; ++k)
                ps.velocity[k][i] += (&emitterVelocity.x)[k] * m;
        }
        else if (ps.hasEmitterVelocity)
            for (int k = 0; k < 3; ++k)
                ps.emitterVelocityAtBirth[k][i] = (&emitterVelocity.x)[k];
    }
}

// Chooses the space of the birth. Local simulation takes the identity, since its particles already
// live in the emitter's space. Outside world space the emitter velocity is zero, which also turns
// off the shift along the emitter's path.
void ParticleSystem::InitializeSpawnedParticles(ParticleSystemUpdateData& data, ParticleArrays& ps, size_t first, size_t count,
                                                int spreadCount, float cycleTime, float step, float catchUp, bool shapeSwitch)
{
    const bool world = m_Settings->moveWithTransform == kSimulationSpaceWorld;
    const Matrix4x4f matrix = m_Settings->moveWithTransform == kSimulationSpaceLocal ? Matrix4x4f(Matrix4x4f::kIdentity) : m_State->emitterToSimulation;
    const Vector3f emitterVelocity = world ? m_State->emitterVelocity : Vector3f(0, 0, 0);
    // The births of an update step lie along it; a spawn without a step (a
    // script's Emit) has none to spread, so the shape places them all at the
    // step's end.
    const bool spread = step > 0.0f;
    const ShapeBirths births = {spread ? m_State->emission.interval : 0.0f, spread ? m_State->emission.carry : 0.0f};
    InitializeSpawnedParticlesAt(data, ps, first, count, spreadCount, cycleTime, step, matrix, emitterVelocity, shapeSwitch, births, catchUp);
}

// Fills the slots from first on and brings each particle from its birth to the end of the step.
// The slots up to the next multiple of four must exist, because the loop below handles whole
// groups and writes to the padding as well.
void ParticleSystem::InitializeSpawnedParticlesAt(ParticleSystemUpdateData& data, ParticleArrays& ps, size_t first, size_t count, int spreadCount,
                                                  float cycleTime, float step, const Matrix4x4f& matrix, const Vector3f& emitterVelocity,
                                                  bool shapeSwitch, const ShapeBirths& births, float catchUp)
{
    const float normalized = cycleTime / m_Settings->lengthInSec;
    // The order matters: the shape works on the start values, and the start speed then scales the
    // direction that results.
    m_Modules->initial.WriteStartValues(data, ps, matrix, first, count, normalized);
    if (m_Modules->shape.enabled)
        m_Modules->shape.Emit(*m_State, ps, births.step, births.offset, Matrix3x3f(matrix), first, count, shapeSwitch);
    if (m_Modules->lights.enabled)
        m_Modules->lights.MarkNewParticles(ps, first, count);
    // The sub-emitter carries start again with every parent.
    for (int e = 0; e < ps.extraArrayCount; ++e)
        std::fill(&ps.extraArrays[e][first], &ps.extraArrays[e][first] + count, 0.0f);
    ApplyStartSpeedAndInheritance(ps, first, count, emitterVelocity, normalized, true);
    const bool perStep = NeedsPerStepSizeEvaluation(*m_Modules);
    const float spacing = m_State->emission.interval;
    const float fraction = m_State->emission.carry;
    const size_t end = first + RoundUp4(count);
    for (size_t g = first; g < end; g += 4)
    {
        float u[4], t[4];
        for (int lane = 0; lane < 4; ++lane)
        {
            const size_t i = g - first + size_t(lane);
            // u is the share of the step a particle has already lived. With a spacing of 0.25 and
            // a carry of 0.5 the first three get 0.125, 0.375 and 0.625, and a step of 0.1 turns
            // the first into 0.0125 seconds. Particles from spreadCount on get 0 and are born at
            // the step's end.
            u[lane] = i < size_t(std::max(spreadCount, 0)) ? std::min(1.0f, std::max(0.0f, spacing * (fraction + float(i)))) : 0.0f;
            t[lane] = step * u[lane];
        }
        const simd::float4 dt(t[0], t[1], t[2], t[3]);
        // Runs before the move below, which reads the velocity and module velocity of this group.
        UpdateModulesPerParticle(data, ps, g, g + 4, dt, false);
        for (int lane = 0; lane < 4; ++lane)
        {
            const size_t i = g + size_t(lane);
            // A particle with a lifetime of 5 that has lived 0.1 seconds is 2 percent old.
            ps.agePercent[i] += t[lane] * 100.0f * ps.invStartLifetime[i];
            // The second term shifts the birth back to where the emitter was then. With a step of
            // 0.1, u of 0.25, catchUp of 0 and an emitter speed of 10, that is 0.25 units. catchUp
            // counts whole steps, so a value of 2 shifts by 2.25 steps.
            for (int k = 0; k < 3; ++k)
                ps.position[k][i] += (ps.velocity[k][i] + ps.moduleVelocity[k][i]) * t[lane] -
                                     step * (catchUp + u[lane]) * (&emitterVelocity.x)[k];
            if (ps.hasRotationalSpeed)
            {
                ps.rotation[2][i] += ps.rotationalSpeed[2][i] * t[lane];
                if (ps.has3DRotation)
                {
                    ps.rotation[0][i] += ps.rotationalSpeed[0][i] * t[lane];
                    ps.rotation[1][i] += ps.rotationalSpeed[1][i] * t[lane];
                }
            }
        }
        // When sizes don't need evaluation at every step, they are left to the caller, as Emit
        // does after spawning.
        if (perStep)
            UpdateSizeModules(data, ps, g, g + 4);
        // The end is limited to the real particles, so the padding of the last group doesn't feed
        // the sub-emitters.
        if (m_Modules->sub.enabled)
            m_Modules->sub.Update(data, ps, g, std::min(g + 4, first + count), dt);
    }
}

// Reserves, initialises, closes the gap and only then removes newborns already past their life.
// That last step treats everything from oldCount on as new, which holds only once the gap is
// closed.
void ParticleSystem::EmitParticles(ParticleSystemUpdateData& data, ParticleArrays& ps, int spreadCount, int count, float cycleTime,
                                   float step, float catchUp)
{
    if (count <= 0)
        return;
    size_t n = size_t(count), oldCount = 0;
    const size_t first = ReserveForNewParticles(n, oldCount);
    if (n == 0)
    {
        // Even with no room the reservation has rounded the count up to a multiple of four, so it
        // is set back.
        ps.Resize(oldCount);
        return;
    }
    InitializeSpawnedParticles(data, ps, first, n, spreadCount, cycleTime, step, catchUp, true);
    CloseSpawnGap(ps, first, oldCount, n);
    KillNewbornsPastLife(data, ps, oldCount);
}

// A newborn can outlive its lifetime within its first step: one with a lifetime of 0.02 that is
// advanced by 0.05 is at 250 percent. An age of exactly 100 stays alive.
void KillNewbornsPastLife(const ParticleSystemUpdateData& data, ParticleArrays& ps, size_t oldCount)
{
    size_t alive = ps.GetParticleCount();
    // Walks backwards, so the particle moved from the end into a freed slot has already been
    // checked.
    for (size_t i = alive; i-- > oldCount;)
        if (ps.agePercent[i] > 100.0f)
        {
            if (data.deathCount > 0)
                TriggerDeathSubEmittersAndKill(data, ps, i, alive);
            else
            {
                --alive;
                ps.MoveParticle(i, alive);
            }
        }
    ps.Resize(alive);
}

// Emits count particles at the current moment. Step and spread are 0, so they get no age and no
// movement here.
void ParticleSystem::Emit(int count)
{
    if (count <= 0)
        return;
    // Running jobs must be finished before the particle arrays are changed.
    SyncJobs(true);
    EnsurePlayingForEmit();
    EnsureRequiredStreams();
    // UpdateEmitterTransform changes the state for this emission. The transform fields restored
    // below come from this copy; other changes, such as the playback state, remain.
    const ParticleRuntimeState saved = *m_State;
    UpdateEmitterTransform(false);
    ParticleSystemUpdateData data;
    data.Init(*this);
    if (m_Modules->shape.enabled)
        m_Modules->shape.PrepareMeshData(data, m_State->emitterMatrix);
    EmitParticles(data, *m_Particles, 0, count, m_State->time, 0.0f, 0.0f);
    // Covers all particles of the system, not just the new ones.
    if (!NeedsPerStepSizeEvaluation(*m_Modules) && GetParticleCount() > 0)
        UpdateSizeModules(data, *m_Particles, 0, GetParticleCount());
    m_State->simulationMatrix = saved.simulationMatrix;
    m_State->worldToSimulation = saved.worldToSimulation;
    m_State->worldRotation = saved.worldRotation;
    m_State->emitterScale = saved.emitterScale;
    m_State->shapeScale = saved.shapeScale;
    m_Modules->shape.FinishUpdate();
    data.Release();
}

// Emits particles from a script's values, with the modules supplying what the script left unset.
// Streams are enabled first, then the records are completed and copied into the arrays, then the
// shape, start speed and sizes are applied, and the gap is closed last.
void ParticleSystem::EmitWithParams(const EmitParams& params, int count)
{
    // A count of 0 or below does nothing; a huge one is limited to the room
    // left under the maximum before anything is allocated.
    if (count <= 0)
        return;
    SyncJobs(true);
    ParticleArrays& ps = *m_Particles;
    const size_t limit = size_t(std::max(m_Modules->initial.maxNumParticles, 0));
    const size_t room = ps.GetParticleCount() >= limit ? 0 : limit - ps.GetParticleCount();
    size_t n = std::min(size_t(count), room);
    // Particles made by a script can't be recreated by the catch-up simulation, and this flag
    // keeps CullIfInvisible from culling the system. It is set even when there is no room for a
    // particle.
    m_State->proceduralInvalid = true;
    EnsurePlayingForEmit();
    EnsureRequiredStreams();
    if (n == 0)
        return;
    const ParticleRecord& p = params.particle;
    if (params.rotationalSpeedSet && (p.rotationalSpeed.x != 0.0f || p.rotationalSpeed.y != 0.0f || p.rotationalSpeed.z != 0.0f))
        ps.EnableRotationalSpeed();
    // Rotation about z alone works without the 3D streams, so only a nonzero x or y enables them.
    if ((params.rotationSet && (p.rotation.x != 0.0f || p.rotation.y != 0.0f)) ||
        (params.rotationalSpeedSet && (p.rotationalSpeed.x != 0.0f || p.rotationalSpeed.y != 0.0f)))
    {
        ps.Enable3DRotation();
        m_State->uses3DRotation = true;
    }
    if (params.startSizeSet && !(p.startSize.x == p.startSize.y && p.startSize.y == p.startSize.z))
    {
        ps.Enable3DSize();
        m_State->uses3DSize = true;
    }
    if (params.axisOfRotationSet && (p.axisOfRotation.x != 0.0f || p.axisOfRotation.y != 0.0f || p.axisOfRotation.z != 0.0f))
        ps.EnableAxisOfRotation();
    const bool world = m_Settings->moveWithTransform == kSimulationSpaceWorld;
    dynamic_array<ParticleRecord> records(kMemTempAlloc);
    // The memory is uninitialised, so the loop below has to fill every record, including those
    // that pad the last group of four.
    records.resize_uninitialized(RoundUp4(n));
    for (ParticleRecord& r : records)
    {
        r = p;
        r.inheritedVelocity = world ? m_State->emitterVelocity : Vector3f(0, 0, 0);
    }
    ParticleSystemUpdateData data;
    data.Init(*this);
    const float normalized = m_State->time / m_Settings->lengthInSec;
    const Matrix4x4f emitMatrix = m_Settings->moveWithTransform == kSimulationSpaceLocal ? Matrix4x4f(Matrix4x4f::kIdentity) : m_State->emitterToSimulation;
    m_Modules->initial.WriteEmitParamsDefaults(data, emitMatrix, records.data(), n, params, normalized);
    for (size_t i = 0; i < n; ++i)
    {
        ParticleRecord& r = records[i];
        // A script can't give a particle more remaining life than its start lifetime.
        r.remainingLifetime = std::min(r.remainingLifetime, r.startLifetime);
        m_State->largestEmittedSize = std::max(m_State->largestEmittedSize, std::max(r.startSize.x, std::max(r.startSize.y, r.startSize.z)));
    }
    size_t oldCount = 0;
    const size_t first = ReserveForNewParticles(n, oldCount);
    ps.CopyFromRecords(records.data(), n, first);
    // Pads the last group of four with copies of the first record, so code working in fours reads
    // real values there. With 6 particles from slot 8, these are slots 14 and 15, which
    // CloseSpawnGap drops.
    for (size_t i = first + n; i < first + RoundUp4(n); ++i)
        ps.CopyFromRecords(records.data(), 1, i);
    if ((!params.positionSet || params.applyShapeToPosition) && m_Modules->shape.enabled)
    {
        // A mesh shape needs its mesh data held for the emission, as an
        // update holds it for its own.
        ShapeModule& shape = m_Modules->shape;
        // Mesh data that is already held belongs to someone else and must not be released here.
        const bool holdMesh = shape.meshData == nullptr;
        if (holdMesh)
            shape.PrepareMeshData(data, m_State->emitterMatrix);
        // The placements come from a stream seeded afresh from the system's
        // seed, so equal seeds place equally on every call; the stream of
        // the regular emission goes on as if this call had not been made.
        const ModuleRandom4 regular = shape.shapeRandom;
        shape.shapeRandom.Seed(static_cast<uint32_t>(m_Settings->randomSeed));
        shape.Emit(*m_State, ps, 0.0f, 0.0f, Matrix3x3f(emitMatrix), first, n, !params.axisOfRotationSet);
        shape.shapeRandom = regular;
        if (holdMesh)
            shape.FinishUpdate();
    }
    if (m_Modules->lights.enabled)
        m_Modules->lights.MarkNewParticles(ps, first, n);
    // The new slots may have held earlier particles, so history, trigger bits and custom data are
    // cleared below for the real new particles.
    if (ps.hasHistoryRing)
        for (size_t i = first; i < first + n; ++i)
            ps.historyRing.ResetParticle(i);
    if (m_Modules->trigger.enabled)
    {
        ps.SetSecondBitset(true);
        for (size_t i = first; i < first + n; ++i)
            ps.secondBitset.Set(i, false);
    }
    for (int s = 0; s < 2; ++s)
        if (s == 0 ? ps.hasCustomData1 : ps.hasCustomData2)
            for (auto& a : ps.customData[s])
                for (size_t i = first; i < first + n; ++i)
                    a[i] = 0.0f;
    // A velocity set by the script is not scaled by the start speed, but it still takes part in
    // inheritance.
    ApplyStartSpeedAndInheritance(ps, first, n, m_State->emitterVelocity, normalized, !params.velocitySet);
    if (!NeedsPerStepSizeEvaluation(*m_Modules))
        UpdateSizeModules(data, ps, first, first + n);
    CloseSpawnGap(ps, first, oldCount, n);
    // EnsurePlayingForEmit can leave the system stopped, for example on an inactive game object.
    // The bounds are then brought up to date here to include the new particles.
    if (m_State->playback != kPlaybackPlaying)
    {
        CaptureRendererBoundsInputs();
        UpdateBounds();
        if (GameObject* go = GetGameObjectPtr())
            if (ParticleSystemRenderer* renderer = go->QueryComponent<ParticleSystemRenderer>())
                renderer->RequestBoundsUpdate();
    }
    data.Release();
}

// Records an emission without creating particles; ResolveEmissionBatches creates them later. All
// queued batches together stay within the maximum: with a limit of 100 and 90 queued, a request
// for 20 adds 10.
void ParticleSystem::QueueEmissionBatch(int spreadCount, int count, float cycleTime, float step)
{
    uint64_t queued = 0;
    for (const EmissionBatch& b : m_State->emissionBatches)
        queued += b.count;
    const uint64_t limit = uint64_t(std::max(m_Modules->initial.maxNumParticles, 0));
    const uint64_t total = std::min(limit, queued + uint64_t(std::max(count, 0)));
    if (total <= queued)
        return;
    EmissionBatch batch;
    batch.emissionTime = cycleTime;
    batch.age = 0.0f;
    batch.firstFraction = m_State->emission.carry;
    // The interval is a share of the step, so this is in seconds: 0.25 of a step of 0.1 is 0.025.
    batch.spacing = m_State->emission.interval * step;
    batch.count = total - queued;
    batch.spreadCount = uint64_t(std::max(spreadCount, 0));
    m_State->emissionBatches.push_back(batch);
}

// Rebuilds the whole particle set from the queued batches, computing each position and velocity
// directly from the particle's age instead of stepping. Whatever the arrays held before is
// overwritten, and the queue is empty afterwards.
void ParticleSystem::ResolveEmissionBatches(ParticleSystemUpdateData& data)
{
    ParticleArrays& ps = *m_Particles;
    uint64_t total = 0;
    for (const EmissionBatch& b : m_State->emissionBatches)
        total += b.count;
    // Gravity is given in world space and has to be turned into the simulation's space before it
    // is added to particle positions.
    Vector3f g = m_Modules->initial.GetGravity() * m_Modules->initial.gravityModifier.scalar;
    if (m_Settings->moveWithTransform != kSimulationSpaceWorld)
        g = m_State->worldToSimulation.MultiplyVector3(g);
    // Room for the groups of four the shape writes past the last batch.
    ps.Reserve(size_t(total) + 4);
    ps.Resize(size_t(total));
    size_t created = 0;
    for (const EmissionBatch& b : m_State->emissionBatches)
    {
        const size_t first = created;
        const float normalized = b.emissionTime / m_Settings->lengthInSec;
        // Advances created by the number of particles it wrote. The code below relies on that
        // number, not on the batch's count.
        m_Modules->initial.WriteDeferredStartValues(*m_Settings, ps, Matrix4x4f(Matrix4x4f::kIdentity), b, created);
        const size_t n = created - first;
        if (m_Modules->shape.enabled)
            m_Modules->shape.Emit(*m_State, ps, 0.0f, 0.0f, Matrix3x3f(Matrix3x3f::kIdentity), first, n, true);
        if (m_Modules->lights.enabled)
            m_Modules->lights.MarkNewParticles(ps, first, n);
        for (size_t p = first; p < created; ++p)
        {
            // The particle's age since its birth.
            const float A = ps.agePercent[p] * 0.01f / ps.invStartLifetime[p];
            const float s = m_Modules->initial.startSpeed.Evaluate(normalized, ParticleRandom::Value(ps.randomSeed[p], kStartSpeedSalt));
            for (int k = 0; k < 3; ++k)
            {
                // The stream still holds the direction here and is replaced by the velocity two
                // lines on, so the position must be computed from the saved d. At age 2, with
                // gravity -10, speed 5 and direction 1 along y, the position changes by -20 + 10 =
                // -10 and the velocity becomes -15.
                const float d = ps.velocity[k][p];
                ps.position[k][p] += 0.5f * (&g.x)[k] * A * A + s * A * d;
                ps.velocity[k][p] = (&g.x)[k] * A + s * d;
            }
            // The cap lies just above 100, so an expired particle is still caught by the removal
            // below.
            ps.agePercent[p] = std::min(ps.agePercent[p], 100.00001f);
        }
    }
    ps.Resize(created);
    m_State->emissionBatches.clear();
    for (size_t i = ps.GetParticleCount(); i-- > 0;)
        if (ps.agePercent[i] > 100.0f)
        {
            ps.MoveParticle(i, ps.GetParticleCount() - 1);
            ps.Resize(ps.GetParticleCount() - 1);
        }
    // The modules run after the removal, so no work goes into expired particles, and the sizes
    // come last.
    if (m_Modules->rotation.enabled)
        m_Modules->rotation.UpdateProcedural(data, ps);
    if (m_Modules->velocity.enabled)
        m_Modules->velocity.UpdateProcedural(data, ps);
    if (m_Modules->force.enabled)
        m_Modules->force.UpdateProcedural(data, ps);
    if (ps.GetParticleCount() > 0)
        UpdateSizeModules(data, ps, 0, ps.GetParticleCount());
}

// Tells this object and each object it hit about collisions, then sends the trigger message to its
// own object only.
void ParticleSystem::SendParticleMessages()
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr)
        return;
    ParticleArrays& ps = *m_Particles;
    // A handler may destroy objects only later: the system walks its events
    // and particles after each message.
    const int previousMask = SetDisallowedCallMask(GetDisallowedCallMask() | kDisallowImmediateDestruction);
    if (m_Modules->collision.enabled && m_Modules->collision.collisionMessages)
    {
        const auto& events = ps.collisionEvents;
        // Events with equal keys must lie next to each other. Each run gives one message to either
        // side, however many particles hit: keys 7, 7, 7, 9 send one message to each of the two
        // objects and two to this one.
        for (size_t i = 0; i < events.size();)
        {
            const int32_t key = events[i].sortKey;
            size_t j = i;
            while (j < events.size() && events[j].sortKey == key)
                ++j;
            Velmo::Component* hit = dynamic_pptr_cast<Velmo::Component>(DereferenceInstanceID(key));
            // The object may no longer exist when the messages go out. Its run is then skipped.
            if (hit != nullptr && hit->GetGameObjectPtr() != nullptr)
            {
                MessageData toHit(TypeOf<GameObject>(), reinterpret_cast<intptr_t>(go));
                hit->GetGameObjectPtr()->SendMessageAny(kParticleCollisionEvent, toHit);
                MessageData toSelf(TypeOf<GameObject>(), reinterpret_cast<intptr_t>(hit->GetGameObjectPtr()));
                go->SendMessageAny(kParticleCollisionEvent, toSelf);
            }
            i = j;
        }
    }
    if (m_Modules->trigger.enabled)
    {
        MessageData none;
        go->SendMessageAny(kParticleTriggerEvent, none);
        // Ages above 100 are brought down to just over it, so those particles still count as
        // expired.
        for (size_t i = 0; i < ps.GetParticleCount(); ++i)
            ps.agePercent[i] = std::min(ps.agePercent[i], 100.00001f);
    }
    // Puts back the caller's mask rather than clearing it, so restrictions set further out stay in
    // force.
    SetDisallowedCallMask(previousMask);
}
