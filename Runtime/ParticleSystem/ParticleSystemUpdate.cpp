// The update of one system: the time step and its sub-steps, the order of
// module evaluation and emission, the module preparation before a job and
// the end-of-job work after it, and the optional streams the modules need.

#include <algorithm>
#include <cmath>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemManager.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/Transform/Transform.h"

namespace
{
float MaximumParticleTimestep()
{
    TimeManager* time = GetTimeManagerPtr();
    return time ? time->GetMaximumParticleDeltaTime() : 0.03f;
}

// Predicts the cycle time after the whole backlog without changing any state; Update needs it as
// the window end for distance emission. With a duration of 5, time 4.9 and a backlog of 0.3, a
// looping system gives 0.2 and a non-looping one 5.
float CycleTimeAfter(const ParticleSystemSettings& settings, float accumulated, float time)
{
    const float T = accumulated + time;
    return settings.looping ? std::fmod(T, settings.lengthInSec) : std::min(settings.lengthInSec, T);
}

// Advances the cycle by k: looping wraps at the duration, else it stops
// there. The wrap takes the remainder, not one duration: a step longer than
// a very short cycle would otherwise leave the time past the cycle's end for
// good, and the wrapped windows of rates and bursts would never come again.
void AdvanceCycle(const ParticleSystemSettings& settings, ParticleRuntimeState& state, float k)
{
    state.time += k;
    if (settings.looping)
    {
        // The comparison is strict, so a time that lands exactly on the duration stays there and
        // wraps on the next step. With a duration of 0.1, a step of 0.25 from 0 leaves 0.05 and
        // raises loopCount by one.
        if (state.time > settings.lengthInSec)
        {
            state.time = std::fmod(state.time, settings.lengthInSec);
            ++state.loopCount;
        }
    }
    else if (state.time > settings.lengthInSec)
        state.time = settings.lengthInSec;
}

// Takes the start delay out of a step; e goes in as the step length and comes back as the part
// left for emission. A delay of 0.05 against a step of 0.02 leaves a delay of 0.03 and e = 0; a
// delay of 0.01 leaves no delay and e = 0.01.
void ConsumeStartDelay(ParticleRuntimeState& state, float& e)
{
    // Marks that the delay has begun to run, which stops the first-update branch of Update from
    // drawing a new one.
    if (e > 0.0f && state.startDelayRemaining > 0.0f)
        state.startDelaySpent = true;
    const float used = std::min(state.startDelayRemaining, e);
    state.startDelayRemaining = std::max(0.0f, state.startDelayRemaining - e);
    e = std::max(0.0f, e - used);
}
} // namespace

// ---- update data

void ParticleSystemUpdateData::Init(ParticleSystem& s)
{
    // All four pointers are borrowed, so the system must outlive the record and any job that works
    // on it.
    system = &s;
    settings = &s.GetSettings();
    state = &s.GetState();
    modules = &s.GetModules();
}

// Resolves the sub-emitters into one table, grouped by kind, so that each kind is a contiguous
// range. When the module is off or yields nothing, the pointers stay null and the counts zero.
// Release frees the table.
void ParticleSystemUpdateData::CollectSubEmitters()
{
    const SubModule& sub = modules->sub;
    const int capacity = sub.GetSubEmittersCount();
    if (!sub.enabled || capacity <= 0)
        return;
    // The fixed arrays cap one system at 64 sub-emitters; the min in the call below keeps the
    // module from writing past them.
    ParticleSystem* systems[64];
    int kinds[64];
    int32_t properties[64];
    const int n = sub.GetSubEmitterPtrs(systems, kinds, std::min(capacity, 64), properties);
    if (n <= 0)
        return;
    // Sized for every resolved entry, though fewer slots may be filled because a system listed as
    // its own sub-emitter is skipped.
    subEmitters = static_cast<SubEmitterSlot*>(VELMO_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(SubEmitterSlot) * size_t(n), 16));
    int64_t written = 0;
    // One pass per kind keeps the listed order within a kind. Kinds {death, birth, birth} become
    // slots 1, 2, 0 of the input, with birthCount 2, collisionCount 0 and deathCount 1.
    for (int kind = kSubEmitterBirth; kind <= kSubEmitterDeath; ++kind)
    {
        SubEmitterSlot* first = subEmitters + written;
        int64_t count = 0;
        for (int i = 0; i < n; ++i)
            if (kinds[i] == kind && systems[i] != system)
                subEmitters[written + count++] = SubEmitterSlot{systems[i], properties[i]};
        (kind == kSubEmitterBirth ? birth : kind == kSubEmitterCollision ? collision : death) = first;
        (kind == kSubEmitterBirth ? birthCount : kind == kSubEmitterCollision ? collisionCount : deathCount) = count;
        written += count;
    }
    // Counts the slots actually written, so loops over the table do not reach the uninitialised
    // tail.
    subEmitterCount = written;
}

// Frees what the preparation attached to this record. The module data go first, while the record
// is still intact; the table pointers and counts are then reset so that a second call cannot free
// the table twice.
void ParticleSystemUpdateData::Release()
{
    ExternalForcesModule::ReleaseWindZones(*this);
    CollisionModule::FreePlanes(*this);
    if (subEmitters != nullptr)
        VELMO_FREE(kMemTempJobAlloc, subEmitters);
    subEmitters = birth = collision = death = nullptr;
    subEmitterCount = birthCount = collisionCount = deathCount = 0;
}

// ---- jobs

void ParticleSystem::SyncJobs(bool alsoGeometry)
{
    ParticleSystemManager* manager = GetParticleSystemManagerPtr();
    if (m_UpdateJobPending)
    {
        // Cleared before the wait and before FinishUpdate, so a call that comes back into SyncJobs
        // from there finds no pending job and does not finish the same update again.
        m_UpdateJobPending = false;
        SyncJobFence(m_UpdateFence);
        // With a zero delta the job advanced no time, so there is no end-of-job work to do. If the
        // manager is gone, the delta cannot be asked for and the work is done anyway.
        if (manager == nullptr || manager->GetDeltaFor(m_Settings->useUnscaledTime) != 0.0f)
            FinishUpdate();
        else
            return;
    }
    if (alsoGeometry && manager != nullptr)
        manager->SyncGeometryJobs();
}

// Chooses the length of one sub-step for an update of s seconds, where s already includes the
// simulation speed. Fixed stepping ignores s and uses the clock's step, or 0.02 outside play mode
// or without a time manager.
float ParticleSystem::GetSubstepSize(bool fixedStep, bool unscaledTime, float s)
{
    if (fixedStep)
    {
        if (!IsInPlayMode())
            return 0.02f;
        const TimeManager* time = GetTimeManagerPtr();
        if (time == nullptr)
            return 0.02f;
        // Systems on unscaled time step by the fixed step's length in real
        // time. That length is only known once a fixed step has run at a
        // non-zero time scale; until then (or if it is not positive, which
        // would stall the sub-step loop) the scaled step stands in.
        const float unscaledStep = time->GetFixedClock().unscaledDeltaTime;
        if (unscaledTime && unscaledStep > 0.0f)
            return unscaledStep;
        return time->GetFixedDeltaTime();
    }
    // Splits s into equal steps no longer than the maximum: s = 0.1 with a maximum of 0.03 gives
    // ceil(3.33) = 4 steps of 0.025. Equal steps avoid a short remainder at the end.
    const float m = MaximumParticleTimestep();
    if (m > 0.0f && s > m)
        return s / std::ceil(s / m);
    // A short update runs as one step. For s = 0 this returns 0, which Update takes as nothing to
    // advance.
    return s;
}

// Entry point of the scheduled job. It owns the record passed in and must be its last user, since
// the memory is gone when it returns.
void ParticleSystem::UpdateJob(void* userData)
{
    ParticleSystemUpdateData* data = static_cast<ParticleSystemUpdateData*>(userData);
    ParticleSystem& system = *data->system;
    const ParticleSystemManager* manager = GetParticleSystemManagerPtr();
    // The delta is read when the job runs and follows the system's choice of scaled or unscaled
    // time. Without a manager it is zero and the update advances nothing.
    const float delta = manager ? manager->GetDeltaFor(system.GetSettings().useUnscaledTime) : 0.0f;
    Update(*data, 0, system.GetRaycastBudget(), delta);
    // Release must come before the destructor: the record holds raw pointers, which its destructor
    // does not free.
    data->Release();
    data->~ParticleSystemUpdateData();
    VELMO_FREE(kMemTempJobAlloc, data);
}

namespace
{
// The sub-step loop: A is consumed in steps of h (longer for big backlogs)
// while at least one step remains.
void StepAndEmit(ParticleSystemUpdateData& data, ParticleArrays& ps, int flags, float h)
{
    ParticleSystem& system = *data.system;
    const ParticleSystemSettings& settings = *data.settings;
    ParticleRuntimeState& state = *data.state;
    ParticleModuleSet& modules = *data.modules;
    const bool procedural = (flags & kParticleUpdateProcedural) != 0;
    // The cycle time at the start of the update, kept for all sub-steps: the start delay is
    // consumed only in an update that began at time zero.
    const float t0 = state.time;
    float previous = h;
    while (state.accumulatedTime >= h)
    {
        const float A = state.accumulatedTime;
        // A large backlog is worked off in coarser steps. With h = 0.02, a duration of 5 and 12
        // seconds waiting, k is 1 until 5 seconds are left, because the previous step of 1 exceeds
        // 0.2 and is kept below 10 as well; after that k is h again. The duration caps a newly
        // chosen coarse step, so it does not span more than one cycle.
        float k = h;
        if (A > 10.0f)
            k = previous > 1.0f ? previous : std::min(settings.lengthInSec, 1.0f);
        else if (A > 5.0f)
            k = previous > 0.2f ? previous : std::min(settings.lengthInSec, 0.2f);
        previous = k;
        const float c1 = state.time;
        // Tested before this step consumes any delay, so the cycle clock stands still for the
        // whole step in which the delay runs out and starts moving with the next one.
        if (state.startDelayRemaining <= 0.0f)
            AdvanceCycle(settings, state, k);
        // c1 and c2 bound the emission window. After a wrap the end is smaller than the start:
        // from 4.9, a step of 0.2 in a cycle of 5 gives 4.9 and 0.1.
        const float c2 = state.time;
        // The end of a non-looping cycle is handled before the emission test below, so the step
        // that reaches the duration emits nothing. The stopEmitting test keeps stopTime at the
        // first moment this happened.
        if (!settings.looping && c2 >= settings.lengthInSec && !state.stopEmitting)
        {
            state.stopEmitting = true;
            state.restartOnPlay = true;
            state.stopTime = data.gameTime;
        }
        if (!procedural && modules.shape.enabled)
            modules.shape.AdvancePositions(settings, state, k);
        // Procedural systems do not step particles; their queued batches just grow older and are
        // turned into particles by ResolveEmissionBatches after the loop. Otherwise the live
        // particles are stepped here, before emission, so this call does not move the step's own
        // newborns.
        if (procedural)
        {
            for (EmissionBatch& batch : state.emissionBatches)
                batch.age += k;
        }
        else if (ps.GetParticleCount() > 0)
            UpdateParticles(data, ps, 0, nullptr, k);
        if (!state.stopEmitting)
        {
            float e = k;
            // May reduce e to zero, in which case this step emits nothing over time; otherwise
            // emission covers just the part of the step after the delay.
            if (t0 == 0.0f)
                ConsumeStartDelay(state, e);
            if (e > 0.0f && modules.emission.enabled)
            {
                int rate = 0;
                const int total = modules.emission.CountOverTime(state.emission, rate, c1, c2, settings.lengthInSec);
                if (total > 0)
                {
                    // The last argument of the direct route is the number of steps of this size
                    // still to come, clamped at zero: with 0.1 seconds waiting and k = 0.025 it is
                    // 3. The queued route needs no such value, since later steps age the batch.
                    if (procedural)
                        system.QueueEmissionBatch(rate, total, c2, e);
                    else
                        system.EmitParticles(data, ps, rate, total, c2, e, std::max(state.accumulatedTime / k - 1.0f, 0.0f));
                }
            }
        }
        const float before = state.accumulatedTime;
        state.accumulatedTime -= k;
        // A huge backlog can make A - k round back to A: stop rather than
        // loop for ever.
        if (!(state.accumulatedTime < before))
        {
            // An infinite backlog ends here too, because subtracting k leaves it infinite. The
            // remaining time is dropped, not carried over to the next update.
            state.accumulatedTime = 0.0f;
            break;
        }
        // Refreshes the bounds between steps while external forces are on and at least one more
        // step of this length remains. The bounds after the last step come from Update.
        if (!procedural && state.accumulatedTime >= k && modules.externalForces.enabled)
            system.UpdateBounds();
    }
}
} // namespace

// The update itself, shared by the job and by UpdateImmediate. It reaches the system only through
// data, which must have been prepared beforehand. d is the frame delta before the simulation speed
// is applied.
void ParticleSystem::Update(ParticleSystemUpdateData& data, int flags, int budget, float d)
{
    ParticleSystem& system = *data.system;
    ParticleArrays& ps = system.GetParticles();
    const ParticleSystemSettings& settings = *data.settings;
    ParticleRuntimeState& state = *data.state;
    ParticleModuleSet& modules = *data.modules;
    // Two extra arrays at most, however many birth sub-emitters there are.
    if (modules.sub.enabled && data.birthCount > 0)
        ps.SetExtraArrayCount(int(std::min<int64_t>(data.birthCount, 2)));
    // Negative budgets count as zero, and the rest round up to a multiple of four: 5 becomes 8,
    // while 4 stays 4.
    state.raycastBudget = uint32_t((std::max(budget, 0) + 3) & ~3);
    if (state.firstUpdate)
    {
        // The first update has no earlier position to compare with. Starting from the current one
        // stops the emitter velocity below from containing a jump from a stale position.
        state.previousEmitterPosition = state.simulationMatrix.GetPosition();
        // A start delay is drawn just for a system at the very start of its cycle, with no cull
        // time recorded and no delay already begun; otherwise the delay would run a second time.
        if (state.time == 0.0f && state.cullTime == 0.0 && !state.startDelaySpent)
            state.startDelayRemaining = system.DrawStartDelay();
        state.firstUpdate = false;
    }
    const bool playing = state.playback == kPlaybackPlaying;
    // A paused or almost zero step keeps the last emitter velocity, since dividing by such a delta
    // would give a huge or undefined one.
    if (playing && d > 0.0001f)
    {
        const Vector3f position = state.simulationMatrix.GetPosition();
        // With a rigid body, the result is the body's velocity plus the rate at which the
        // emitter's offset from the body changes. If the body moves at 2 and the offset grows from
        // 1 to 1.1 within 0.1 seconds, the emitter moves at 2 + 1 = 3.
        state.emitterVelocity = state.rigidbodyTracking
                                    ? state.rigidbodyVelocity + ((state.previousRigidbodyPosition - state.previousEmitterPosition) -
                                                                 (state.rigidbodyPosition - position)) / d
                                    : (position - state.previousEmitterPosition) / d;
    }
    // Drops the events of the previous update, so the list holds just those of this one.
    ps.collisionEvents.clear();
    // The streams must exist before any module is evaluated or any particle emitted below.
    system.EnsureRequiredStreams();
    // A negative simulation speed acts as zero; time does not run backwards.
    const float s = std::max(settings.simulationSpeed, 0.0f) * d;
    const float h = GetSubstepSize((flags & kParticleUpdateFixedStep) != 0, settings.useUnscaledTime, s);
    // Too small a step would keep the sub-step loop from making progress. An update with s = 0 at
    // a variable rate also ends here, leaving particles and bounds as they were.
    if (h >= 0.00001f)
    {
        if (playing)
        {
            // Adds to whatever the last update left over. With fixed steps of 0.02 and updates of
            // 0.015, the first runs no step and the second runs one, leaving 0.01.
            state.accumulatedTime += s;
            // Emission over distance is counted once for the whole update, not per sub-step,
            // because the emitter velocity is an average over the whole update. It comes before
            // the loop, so the sub-steps start with these particles already in the arrays.
            if (!state.stopEmitting && modules.emission.enabled && modules.emission.rateOverDistance.scalar > 0.0f)
            {
                const float c = CycleTimeAfter(settings, state.accumulatedTime, state.time);
                const int n = modules.emission.CountOverDistance(state.emission, state.emitterVelocity, state.time, c, s, settings.lengthInSec);
                if (n > 0)
                    system.EmitParticles(data, ps, n, n, c, s, 0.0f);
            }
            StepAndEmit(data, ps, flags, h);
        }
        if ((flags & kParticleUpdateProcedural) != 0)
            system.ResolveEmissionBatches(data);
        // Sizes that depend just on the final state are computed once here instead of in every
        // sub-step.
        if (!NeedsPerStepSizeEvaluation(modules) && ps.GetParticleCount() > 0)
            UpdateSizeModules(data, ps, 0, ps.GetParticleCount());
        system.UpdateBounds();
    }
    // Ends the shape work of the sub-emitters and of the system itself. It stands outside the
    // step-size test, so shapes prepared for an update that advanced nothing are finished too.
    for (int64_t i = 0; i < data.subEmitterCount; ++i)
        data.subEmitters[i].system->GetModules().shape.FinishUpdate();
    modules.shape.FinishUpdate();
    if (modules.trail.enabled && modules.trail.mode == 0 && ps.hasHistoryRing)
    {
        // Must match what the trail geometry job writes. n history points plus the particle's
        // present position make n + 1 strip points, and a strip takes two vertices per point plus
        // two more: 3 history points give 2 * 3 + 4 = 10 vertices.
        uint32_t vertices = 0;
        for (size_t i = 0; i < ps.GetParticleCount(); ++i)
        {
            const uint64_t n = ps.historyRing.GetCount(i);
            if (n > 0)
                vertices += uint32_t(2 * n + 4);
        }
        ps.trailVertexCount = vertices;
    }
}

// Runs a whole update on the calling thread: transform, preparation, update and end-of-job work in
// the order the steps depend on. The record lives on the stack, so it is released but not freed.
void ParticleSystem::UpdateImmediate(int flags, int budget, float t)
{
    ParticleSystemUpdateData data;
    data.Init(*this);
    data.immediate = true;
    if (TimeManager* time = GetTimeManagerPtr())
        data.gameTime = time->GetCurTime();
    // Must be stored before the transform is refreshed on the next line; afterwards the old
    // position is lost and the emitter velocity would come out as zero.
    m_State->previousEmitterPosition = m_State->simulationMatrix.GetPosition();
    UpdateEmitterTransform(false);
    PrepareUpdate(data);
    PrepareSubEmitterShapes(data);
    Update(data, flags, budget, t);
    // The sub-emitters' newborns of an immediate update may be drawn before
    // any update of the children's own: their present sizes are made now.
    for (int64_t i = 0; i < data.subEmitterCount; ++i)
    {
        ParticleSystem& child = *data.subEmitters[i].system;
        // Children that evaluate sizes in every step are left out, as Update also does for its own
        // particles. An empty child has nothing to size.
        if (NeedsPerStepSizeEvaluation(child.GetModules()) || child.GetParticleCount() == 0)
            continue;
        ParticleSystemUpdateData childData;
        childData.Init(child);
        UpdateSizeModules(childData, child.GetParticles(), 0, child.GetParticleCount());
        childData.Release();
    }
    // The loop above still reads the sub-emitter table, so the record is released only now.
    data.Release();
    // Called directly, because no job was scheduled whose fence SyncJobs could wait for.
    FinishUpdate();
}

// Gathers what Update needs from other objects. The emitter matrix must be current before this
// call, since the shape's mesh data are prepared with it.
void ParticleSystem::PrepareUpdate(ParticleSystemUpdateData& data)
{
    UpdateRigidbodyTracking();
    // Copies the renderer's values into the state, so the bounds code can run in a job without
    // looking up components.
    CaptureRendererBoundsInputs();
    // Must precede Update, which reads birthCount to size the extra arrays.
    if (m_Modules->sub.enabled)
        data.CollectSubEmitters();
    if (m_Modules->externalForces.enabled)
        m_Modules->externalForces.Prepare(data);
    if (m_Modules->collision.enabled)
        m_Modules->collision.Prepare(data);
    if (m_Modules->shape.enabled)
        m_Modules->shape.PrepareMeshData(data, m_State->emitterMatrix);
    if (m_Modules->lights.enabled)
        m_Modules->lights.Prepare(data);
}

void ParticleSystem::PrepareSubEmitterShapes(const ParticleSystemUpdateData& data)
{
    // Gets the children's shapes ready, since the parent's update may emit into them. Update calls
    // FinishUpdate on the same shapes when it ends.
    for (int64_t k = 0; k < data.subEmitterCount; ++k)
    {
        ParticleSystem& child = *data.subEmitters[k].system;
        ShapeModule& shape = child.GetModules().shape;
        if (!shape.enabled)
            continue;
        // Waits for the child's own job first, as that job could still be using the shape that is
        // changed below.
        child.SyncJobs(false);
        Matrix4x4f worldToEmitter;
        // A matrix with a zero scale has no inverse; identity then stands in, so PrepareMesh does
        // not get undefined values.
        if (!InvertMatrix4x4General3D(child.GetState().emitterMatrix, worldToEmitter))
            worldToEmitter.SetIdentity();
        shape.PrepareMesh(child, worldToEmitter);
    }
}

void ParticleSystem::FinishUpdate()
{
    GameObject* go = GetGameObjectPtr();
    // Messages need a game object to go to and a module that asks for them: trigger, or collision
    // with its messages switched on.
    if (go != nullptr && (m_Modules->trigger.enabled || (m_Modules->collision.enabled && m_Modules->collision.collisionMessages)))
        SendParticleMessages();
    // Emptied after the messages, so the lists are still filled while SendParticleMessages runs.
    // This happens even when nothing was sent, so that entries do not pile up.
    for (auto& list : m_Particles->triggerParticles)
        list.clear();
    // Culling passes ask for particle lights only once some system has them.
    if (m_Modules->lights.enabled)
        RegisterParticleLightsCallback();
    // The renderer shows what this update left (the end of the frame takes
    // it out again once the system has stopped).
    SetRendererVisible(true);
    // A system stopped before its job ran has nothing left to follow.
    if (m_State->playback == kPlaybackStopped)
        SetTransformInterest(false);
}

// ---- streams

void ParticleSystem::EnsureRequiredStreams()
{
    // Turns on each optional stream that an enabled module asks for. Apart from the history ring
    // and the 3D rotation and size streams, nothing is switched off here, so disabling a module
    // leaves its stream in place.
    ParticleArrays& ps = *m_Particles;
    const ParticleModuleSet& m = *m_Modules;
    if (m_RenderMode == 4)
        ps.EnableAxisOfRotation();
    // Alignment to the shape's direction counts as well, because it can turn particles about more
    // than one axis.
    bool need3DRotation = m.initial.rotation3D || (m.shape.enabled && m.shape.alignToDirection) ||
                          (m.rotation.enabled && m.rotation.separateAxes) || (m.rotationBySpeed.enabled && m.rotationBySpeed.separateAxes);
    bool need3DSize = m.initial.size3D || (m.size.enabled && m.size.separateAxes) || (m.sizeBySpeed.enabled && m.sizeBySpeed.separateAxes);
    if (need3DRotation)
        ps.Enable3DRotation();
    if (m.rotation.enabled || m.rotationBySpeed.enabled)
        ps.EnableRotationalSpeed();
    if (need3DSize)
        ps.Enable3DSize();
    if (m.size.enabled || m.sizeBySpeed.enabled || (m.noise.enabled && m.noise.sizeAmount.scalar > 0.0f))
        ps.EnableSize();
    if (m.inheritVelocity.enabled && m.inheritVelocity.m_Mode == 0 &&
        (m.inheritVelocity.m_Curve.minMaxState == kCurveScaledCurve || m.inheritVelocity.m_Curve.minMaxState == kCurveRandomBetweenCurves))
        ps.EnableEmitterVelocity();
    if (m.noise.enabled)
    {
        if (m_WantsNoiseSum)
            ps.EnableNoiseChannelA();
        // Noise that changes size needs this channel even when m_WantsNoiseImpulse is not set.
        if (m_WantsNoiseImpulse || m.noise.sizeAmount.scalar > 0.0f)
            ps.EnableNoiseChannelB();
    }
    if (m.velocity.enabled && !m.velocity.speedModifier.IsConstant(1.0f))
        ps.EnableSpeedMultiplier();
    // The ring exists just while particle trails are on; switching them off or to ribbons drops
    // the recorded history.
    if (m.trail.enabled && m.trail.mode == 0)
        ps.EnableHistoryRing();
    else
        ps.DisableHistoryRing();
    if (m.lights.enabled)
        ps.EnableLightsBitset();
    if (m.customData.enabled)
        for (int s = 0; s < 2; ++s)
            if (m.customData.modes[s] != 0)
                ps.EnableCustomData(s);
    if (m.trail.enabled && m.trail.splitSubEmitterRibbons)
        ps.EnableTrailExtraWord();
    // The state flags keep a 3D stream alive when no module asks for it any more; otherwise values
    // already in use would be lost.
    if (!need3DRotation && !m_State->uses3DRotation)
        ps.Disable3DRotation();
    if (!need3DSize && !m_State->uses3DSize)
        ps.Disable3DSize();
    ps.SetCollisionMode(m.collision.enabled ? 1 : 0);
}

// ---- emitter transform and bounds

void ParticleSystem::UpdateEmitterTransform(bool keepSimulationMatrix)
{
    // Without a game object or a transform, the matrices of the last successful call stay in
    // force.
    GameObject* go = GetGameObjectPtr();
    Transform* t = go ? go->QueryComponent<Transform>() : nullptr;
    if (t == nullptr)
        return;
    // A shape on a renderer follows that renderer's transform, whole; its
    // points are already scaled, so it never takes the shape scale, also
    // while the renderer is not found.
    const ShapeModule& shape = m_Modules->shape;
    const bool rendererShape = shape.enabled && (shape.type == kShapeMeshRenderer || shape.type == kShapeSkinnedMeshRenderer);
    if (Transform* source = GetShapeRendererTransform(*this))
        t = source;
    ParticleRuntimeState& s = *m_State;
    const Matrix4x4f world = t->GetLocalToWorldMatrix();
    Matrix4x4f noScale = t->GetLocalToWorldMatrixNoScale();
    // Sorts the transform's scale into emitter and shape scale. With a parent scale of 2 and a
    // local scale of 3, hierarchy mode scales the emitter by 6, local mode by 3 and ignores the
    // parent, and the default mode leaves the emitter at 1 and gives 6 to the shape alone.
    switch (rendererShape ? int(kScalingModeHierarchy) : m_Settings->scalingMode)
    {
    case kScalingModeHierarchy:
        s.shapeScale = Vector3f(1, 1, 1);
        s.emitterMatrix = world;
        s.emitterScale = t->GetLossyScale();
        break;
    case kScalingModeLocal:
        s.emitterScale = t->GetLocalScale();
        s.shapeScale = Vector3f(1, 1, 1);
        s.emitterMatrix = noScale;
        s.emitterMatrix.Scale(s.emitterScale);
        break;
    default:
        s.emitterScale = Vector3f(1, 1, 1);
        s.emitterMatrix = noScale;
        s.shapeScale = t->GetLossyScale();
        break;
    }
    s.worldRotation = t->GetRotation();
    s.emitterToSimulation = s.emitterMatrix;
    // In custom space the simulation frame is another transform, or the world if none is set.
    // emitterToSimulation must be built from the emitter's own matrix before emitterMatrix is
    // overwritten with the custom one; the other order would lose the emitter's placement.
    if (m_Settings->moveWithTransform == kSimulationSpaceCustom)
    {
        Matrix4x4f C(Matrix4x4f::kIdentity);
        if (Transform* custom = m_Settings->moveWithCustomTransform)
            C = custom->GetLocalToWorldMatrix();
        Matrix4x4f inverse;
        if (!InvertMatrix4x4General3D(C, inverse))
            inverse.SetIdentity();
        s.emitterToSimulation = inverse * s.emitterMatrix;
        s.emitterMatrix = C;
    }
    QuaternionToMatrix3x3(t->GetLocalRotation(), s.localRotation);
    // When the caller keeps the old simulation matrix, the inverse below is still rebuilt from it,
    // so the two always belong together.
    if (!keepSimulationMatrix)
        s.simulationMatrix = s.emitterMatrix;
    if (!InvertMatrix4x4General3D(s.simulationMatrix, s.worldToSimulation))
        s.worldToSimulation.SetIdentity();
}

// Starts from default values on each call, so a removed renderer leaves present unset and no stale
// margins behind.
void ParticleSystem::CaptureRendererBoundsInputs()
{
    ParticleRuntimeState::RendererBoundsInputs& in = m_State->rendererBounds;
    GameObject* go = GetGameObjectPtr();
    const ParticleSystemRenderer* renderer = go ? go->QueryComponent<ParticleSystemRenderer>() : nullptr;
    in = ParticleRuntimeState::RendererBoundsInputs();
    if (renderer == nullptr)
        return;
    in.present = true;
    in.renderMode = renderer->GetRenderMode();
    in.velocityScale = renderer->GetVelocityScale();
    in.lengthScale = renderer->GetLengthScale();
    in.meshSizeFactor = renderer->GetLargestMeshRadius();
    const Vector3f& pivot = renderer->GetPivot();
    // The largest pivot component by size, used as a margin in every direction: a pivot of (0.2,
    // -0.5, 0) gives 0.5.
    in.pivotMargin = std::max(std::fabs(pivot.x), std::max(std::fabs(pivot.y), std::fabs(pivot.z)));
}

namespace
{
// Widens the box to hold p. The first call works because UpdateBounds starts with lo at plus
// infinity and hi at minus infinity.
void Grow(Vector3f& lo, Vector3f& hi, const Vector3f& p)
{
    lo = Min(lo, p);
    hi = Max(hi, p);
}

// The box of the live particles, with the tails of stretched ones and the
// points of particle trails.
void MeasuredBounds(const ParticleArrays& ps, const ParticleModuleSet& m, const ParticleRuntimeState& s, Vector3f& lo, Vector3f& hi)
{
    const size_t n = ps.GetParticleCount();
    const ParticleRuntimeState::RendererBoundsInputs& r = s.rendererBounds;
    const bool stretched = r.present && r.renderMode == kParticleRenderStretched;
    for (size_t i = 0; i < n; ++i)
    {
        const Vector3f p(ps.position[0][i], ps.position[1][i], ps.position[2][i]);
        Grow(lo, hi, p);
        if (!stretched)
            continue;
        const Vector3f v(ps.velocity[0][i] + ps.moduleVelocity[0][i], ps.velocity[1][i] + ps.moduleVelocity[1][i],
                         ps.velocity[2][i] + ps.moduleVelocity[2][i]);
        const float v2 = Dot(v, v);
        // A particle at rest has no tail direction, and dividing by its speed would spoil the box.
        if (v2 <= 1e-30f)
            continue;
        const float size = ps.hasSize ? ps.currentSize[0][i] : ps.size[0][i];
        // Adds the far end of the tail. With speed 2, velocity scale 0.5, size 1 and length scale
        // 2, it lies 1 + 2 = 3 behind the particle.
        Grow(lo, hi, p - v * r.velocityScale - v * (size * r.lengthScale / std::sqrt(v2)));
    }
    if (m.trail.enabled && m.trail.mode == 0 && ps.hasHistoryRing)
        for (size_t i = 0; i < n && i < ps.historyRing.GetParticleCount(); ++i)
            for (uint64_t k = 0; k < ps.historyRing.GetCount(i); ++k)
            {
                const ParticleHistoryEntry& e = ps.historyRing.GetEntry(i, k);
                Grow(lo, hi, Vector3f(e.x, e.y, e.z));
            }
}

// The box procedural particles can reach over their life, from the start
// values and the closed forms of the modules, without looking at particles.
void PredictedBounds(const ParticleModuleSet& m, const ParticleSystemSettings& settings, const ParticleRuntimeState& s, Vector3f& lo,
                     Vector3f& hi)
{
    const CurveRange L = m.initial.startLifetime.GetValueRange();
    const CurveRange S = m.initial.startSpeed.GetValueRange();
    // Farthest travel along the start direction, using the longest lifetime. The birth point is
    // included too: speeds 1 to 3 over 2 seconds give 0 to 6, and speeds -1 to 3 give -2 to 6.
    const float dmin = S.min * L.max, dmax = S.max * L.max;
    lo = Vector3f(0, 0, std::min(0.0f, std::min(dmin, dmax)));
    hi = Vector3f(0, 0, std::max(0.0f, std::max(dmin, dmax)));
    if (m.shape.enabled)
    {
        float a = dmin, b = dmax;
        m.shape.CalculateProceduralBounds(lo, hi, s.shapeScale, a, b);
    }
    // Reading just the scalar is enough, since SupportsProceduralMode turns down gravity modifiers
    // that are not a fixed value.
    Vector3f g = m.initial.GetGravity() * m.initial.gravityModifier.scalar;
    if (settings.moveWithTransform != kSimulationSpaceWorld)
        g = s.worldToSimulation.MultiplyVector3(g);
    // Distance fallen after the longest lifetime, half of g times t squared. A pull of -9.81 over
    // 2 seconds moves the lower side by -19.62 and leaves the upper one, where young particles
    // still are.
    const Vector3f G = g * (0.5f * L.max * L.max);
    for (int k = 0; k < 3; ++k)
    {
        if ((&G.x)[k] > 0.0f)
            (&hi.x)[k] += (&G.x)[k];
        else
            (&lo.x)[k] += (&G.x)[k];
    }
    const auto add = [&](const Vector3f& a, const Vector3f& b) {
        lo += a;
        hi += b;
    };
    if (m.velocity.enabled)
    {
        Vector3f a, b;
        m.velocity.CalculateProceduralBounds(a, b, s.worldToSimulation, L.max);
        add(a, b);
    }
    if (m.force.enabled)
    {
        Vector3f a, b;
        m.force.CalculateProceduralBounds(a, b, s.worldToSimulation, L.max);
        add(a, b);
    }
    const ParticleRuntimeState::RendererBoundsInputs& r = s.rendererBounds;
    if (r.present && r.renderMode == kParticleRenderStretched)
    {
        // The flight direction is not known here, so the longest tail is added on all sides. As in
        // MeasuredBounds, the length scale counts only for moving particles.
        float grow = S.max * r.velocityScale;
        if (S.max > 0.000001f)
            grow += std::fabs(r.lengthScale) * m.initial.startSize.GetValueRange().max;
        const Vector3f e(grow, grow, grow);
        lo -= e;
        hi += e;
    }
}

// How far a drawn particle can reach beyond its centre. The factors multiply one another, so their
// order matters just around the max with largestEmittedSize and for the pivot, which is added last
// and unscaled.
float BoundsMargin(const ParticleModuleSet& m, const ParticleSystemSettings& settings, const ParticleRuntimeState& s)
{
    float size = m.initial.startSize.GetValueRange().max;
    if (m.initial.size3D)
        size = std::max(size, std::max(m.initial.startSizeY.GetValueRange().max, m.initial.startSizeZ.GetValueRange().max));
    float margin = size * 0.71f;
    if (m.size.enabled)
        margin *= m.size.GetLargestValue();
    if (m.sizeBySpeed.enabled)
        margin *= m.sizeBySpeed.GetLargestValue();
    // Particles emitted with a larger size than the module's own range allows still have to fit.
    margin = std::max(margin, s.largestEmittedSize);
    if (m.lights.enabled)
    {
        // Without a light template the range counts as 1. The max on the next line keeps a
        // short-range light from shrinking the margin.
        const float range = m.lights.templateData ? m.lights.templateData->GetEffectiveRange() : 1.0f;
        margin *= std::max(1.0f, range * m.lights.rangeCurve.GetValueRange().max);
    }
    const ParticleRuntimeState::RendererBoundsInputs& r = s.rendererBounds;
    // A mesh factor of zero is passed over, as it would reduce the margin to nothing.
    if (r.present && r.renderMode == kParticleRenderMesh && r.meshSizeFactor != 0.0f)
        margin *= r.meshSizeFactor;
    if (settings.moveWithTransform == kSimulationSpaceWorld)
        margin *= std::max(s.emitterScale.x, std::max(s.emitterScale.y, s.emitterScale.z));
    return margin + (r.present ? r.pivotMargin : 0.0f);
}
} // namespace

void ParticleSystem::UpdateBounds()
{
    ParticleArrays& ps = *m_Particles;
    ParticleRuntimeState& s = *m_State;
    ps.PadToMultipleOfFour();
    const bool predicted = s.proceduralCapable && !s.proceduralInvalid;
    // An inverted, infinite box: the first point added replaces both corners. It must not survive
    // to the end, which is why a system without particles gets its own branch below.
    Vector3f lo = Vector3f(__builtin_inff(), __builtin_inff(), __builtin_inff());
    Vector3f hi = -lo;
    if (predicted)
        PredictedBounds(*m_Modules, *m_Settings, s, lo, hi);
    else if (ps.GetParticleCount() == 0)
    {
        // An empty system gets a tiny box at the emitter, or at the origin of its local or custom
        // space, without any margin.
        const Vector3f p = m_Settings->moveWithTransform == kSimulationSpaceWorld ? s.emitterMatrix.GetPosition() : Vector3f(0, 0, 0);
        const Vector3f e(0.00001f, 0.00001f, 0.00001f);
        s.boundsMin = p - e;
        s.boundsMax = p + e;
        return;
    }
    else
        MeasuredBounds(ps, *m_Modules, s, lo, hi);
    const float margin = BoundsMargin(*m_Modules, *m_Settings, s);
    const Vector3f m(margin, margin, margin);
    s.boundsMin = lo - m;
    s.boundsMax = hi + m;
}

// Tells whether the system can be drawn without stepping its particles. Whatever depends on
// earlier steps, on other objects or on the emitter's path rules it out.
bool ParticleSystem::SupportsProceduralMode() const
{
    const ParticleModuleSet& m = *m_Modules;
    if (m_Settings->moveWithTransform != kSimulationSpaceLocal || m_Settings->stopAction != kStopActionNone ||
        m.emission.rateOverDistance.scalar != 0.0f)
        return false;
    if (m.externalForces.enabled || m.clampVelocity.enabled || m.rotationBySpeed.enabled || m.collision.enabled || m.trigger.enabled ||
        m.sub.enabled || m.noise.enabled)
        return false;
    if (m.trail.enabled && m.trail.mode == 0)
        return false;
    // PredictedBounds relies on both conditions: it reads gravity as one fixed number, and an
    // infinite lifetime would give an infinite box.
    if (m.initial.enabled && (m.initial.gravityModifier.minMaxState != kCurveFixedValue || std::isinf(m.initial.startLifetime.scalar)))
        return false;
    if (m.shape.enabled && (m.shape.radius.mode != 0 || m.shape.arc.mode != 0))
        return false;
    if (m.rotation.enabled && (!m.rotation.curve.IsProceduralSafe() ||
                               (m.rotation.separateAxes && (!m.rotation.x.IsProceduralSafe() || !m.rotation.y.IsProceduralSafe()))))
        return false;
    if (m.velocity.enabled && (!m.velocity.x.IsProceduralSafe() || !m.velocity.y.IsProceduralSafe() || !m.velocity.z.IsProceduralSafe()))
        return false;
    // A force drawn anew each frame has no closed form over a particle's life.
    if (m.force.enabled && (!m.force.x.IsProceduralSafe() || !m.force.y.IsProceduralSafe() || !m.force.z.IsProceduralSafe() ||
                            m.force.randomizePerFrame))
        return false;
    return true;
}
