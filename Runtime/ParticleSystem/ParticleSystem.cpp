/*
 * Drives one particle system from load to destruction: it owns the four heap blocks holding its
 * state, settings, modules and particles, and turns requests to play, stop, clear or simulate into
 * changes of that state. Play starts a run through StartNewRun, which may prewarm through
 * Simulate; Simulate in turn restarts through Play and asks ComputeRestartTime how much needs
 * simulating. The flags restartOnPlay, stopEmitting and playback carry decisions from one call to
 * the next, so the order in which they are set matters. Public calls that change particles or
 * settings first wait for the running jobs. EndUpdate takes a finished system out of the manager's
 * list and runs its stop action.
 */
#include "Runtime/ParticleSystem/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/ParticleSystem/ParticleSystemManager.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "Runtime/Transform/Transform.h"

namespace
{
double CurrentGameTime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time ? time->GetCurTime() : 0.0;
}

// Without a time manager the step is 0.02 s, which still gives ComputeRestartTime a divisor and a
// loop step above zero.
float FixedTimeStep()
{
    TimeManager* time = GetTimeManagerPtr();
    return time ? time->GetFixedDeltaTime() : 0.02f;
}

// The object is built by placement new in labelled memory, so it must go back through
// DeleteWithLabel with the same label, never through plain delete.
template<class T>
T* NewWithLabel(MemLabelId label)
{
    void* p = VELMO_MALLOC_ALIGNED(label, sizeof(T), 16);
    return new (p) T(label);
}

template<class T>
void DeleteWithLabel(T* p, MemLabelId label)
{
    if (p == nullptr)
        return;
    p->~T();
    VELMO_FREE(label, p);
}
} // namespace

// Arrays and modules share one hold: both are freed only by the caller whose Release returns true.
// Any earlier caller leaves the two blocks to the remaining holder and must not touch them again.
void ReleaseParticleData(ParticleArrays* arrays, ParticleModuleSet* modules, MemLabelId label)
{
    if (arrays == nullptr || !arrays->Release())
        return;
    DeleteWithLabel(modules, label);
    DeleteWithLabel(arrays, label);
}

// A manager index of -1 means the system is in no list; the code tests for an index of 0 or more
// before it calls RemoveSystem.
ParticleSystem::ParticleSystem(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_LastCollisionQuality(0), m_WorldQueryInterval(0), m_FramesToNextQuery(0), m_RaycastBudget(0),
      m_ManagerIndex(-1), m_UpdateJobPending(false)
{
    m_State = NewWithLabel<ParticleRuntimeState>(label);
    m_Settings = NewWithLabel<ParticleSystemSettings>(label);
    m_Modules = NewWithLabel<ParticleModuleSet>(label);
    m_Particles = NewWithLabel<ParticleArrays>(label);
}

ParticleSystem::~ParticleSystem()
{
    // The pending update job works on the blocks freed below, so its fence is waited for before
    // anything else is taken apart.
    if (m_UpdateJobPending)
    {
        m_UpdateJobPending = false;
        SyncJobFence(m_UpdateFence);
    }
    if (ParticleSystemManager* manager = GetParticleSystemManagerPtr())
        if (m_ManagerIndex >= 0)
            manager->RemoveSystem(*this);
    const MemLabelId label = GetMemoryLabel();
    DeleteWithLabel(m_State, label);
    DeleteWithLabel(m_Settings, label);
    // A geometry job may still hold the arrays: it frees them when done.
    ReleaseParticleData(m_Particles, m_Modules, label);
}

// ---- stored form

template<class TransferFunction>
void ParticleSystem::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    // The old scaling mode is kept because the transfer overwrites it, and a read that changes it
    // has to raise scalingModeChanged.
    const int oldScaling = m_Settings->scalingMode;
    m_Settings->Transfer(transfer);
    m_Modules->Transfer(transfer);
    if (transfer.IsReading())
    {
        m_State->proceduralCapable = SupportsProceduralMode();
        m_State->forceTransformRefresh = true;
        if (m_Settings->scalingMode != oldScaling)
            m_State->scalingModeChanged = true;
        // The first form kept the inherited velocity in the main module.
        if (transfer.IsVersionSmallerOrEqual(1) && m_Modules->initial.legacyInheritVelocity > 0.0f)
        {
            // For example, an old object with a stored value of 0.5 ends with the module enabled
            // and a fixed curve of 0.5.
            m_Modules->inheritVelocity.enabled = true;
            m_Modules->inheritVelocity.m_Curve.Reset(kCurveFixedValue, m_Modules->initial.legacyInheritVelocity);
        }
    }
}

IMPLEMENT_OBJECT_SERIALIZE(ParticleSystem);
TypeRecord ParticleSystem::s_TypeRecord;

// ---- lifecycle

void ParticleSystem::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    GameObject* go = GetGameObjectPtr();
    if (int(mode) == 16 || go == nullptr || mode == kDefaultAwakeFromLoad || !go->IsActive())
        return;
    // Modules are seeded and the per-run flags cleared before Play, which may prewarm at once and
    // so already draws from them.
    ActivateModules();
    m_State->largestEmittedSize = 0.0f;
    m_State->proceduralInvalid = false;
    m_State->uses3DRotation = m_State->uses3DSize = false;
    UpdateEmitterTransform(false);
    if (IsInPlayMode() && m_Settings->playOnAwake)
        Play(true);
    // A system that did not start here but still has particles, or is marked as playing, also has
    // to be in the list to be updated.
    if (GetParticleCount() > 0 || m_State->playback == kPlaybackPlaying)
        if (ParticleSystemManager* manager = GetParticleSystemManagerPtr())
            manager->AddSystem(*this);
}

void ParticleSystem::CheckConsistency()
{
    Super::CheckConsistency();
    m_Settings->CheckConsistency();
    m_Modules->shape.CheckConsistency();
    m_Modules->uv.CheckConsistency();
    m_Modules->customData.CheckConsistency();
    // The bursts are checked against the duration, so this comes after the settings have had their
    // own check.
    m_Modules->emission.CheckBursts(m_Settings->lengthInSec);
}

void ParticleSystem::ResetFromSiblings()
{
    Super::ResetFromSiblings();
    GameObject* go = GetGameObjectPtr();
    if (go != nullptr && go->QueryComponent<ParticleSystemRenderer>() == nullptr)
    {
        core::string error;
        if (AddComponentByName(*go, "ParticleSystemRenderer", &error) == nullptr)
            VELMO_LOG_WITH_MODE(error.c_str(), kLogModeLog, GetInstanceID());
    }
    // The seed is drawn after the reset so that the reset cannot replace it.
    m_Settings->Reset();
    if (ParticleSystemManager* manager = GetParticleSystemManagerPtr())
        m_Settings->randomSeed = static_cast<int32_t>(manager->NextRandomSeed());
    m_Modules->Reset();
}

void ParticleSystem::CleanupBeforeDestroy()
{
    // Jobs may still be reading the mesh data and lights released below, so they are finished
    // first.
    SyncJobs(true);
    m_Modules->shape.ReleaseMeshData();
    m_Modules->lights.Cleanup();
    Super::CleanupBeforeDestroy();
}

void ParticleSystem::Deactivate(int deactivateOperation)
{
    Super::Deactivate(deactivateOperation);
    SyncJobs(true);
    StopAndClearNow();
    SetTransformInterest(false);
    if (ParticleSystemManager* manager = GetParticleSystemManagerPtr())
        if (m_ManagerIndex >= 0)
            manager->RemoveSystem(*this);
}

void ParticleSystem::StopAndClearNow()
{
    m_State->restartOnPlay = true;
    // Must be set before ClearParticles, which marks the system as stopped only when it finds this
    // flag.
    m_State->stopEmitting = true;
    m_State->stopTime = CurrentGameTime();
    ClearParticles();
}

// ---- playback

float ParticleSystem::DrawStartDelay() const
{
    // One value drawn from the seed itself.
    const float r = ParticleRandom::Value(static_cast<uint32_t>(m_Settings->randomSeed), 0);
    // The same seed gives the same delay, so StartNewRun picks the run's seed before it calls
    // this.
    return m_Settings->startDelay.Evaluate(0.0f, r);
}

// Each random stream here restarts from the one seed, and the noise scroll returns to its start,
// so two runs with equal seeds and settings begin alike.
void ParticleSystem::ResetOwnModulesRuntime()
{
    const uint32_t seed = static_cast<uint32_t>(m_Settings->randomSeed);
    m_Modules->initial.SeedRandom(seed);
    m_Modules->shape.Reseed(seed);
    m_Modules->collision.SeedRandom(seed);
    m_Modules->force.SeedRandom(seed);
    m_Modules->lights.SeedRandom(seed);
    m_Modules->noise.ResetScrollOffset();
    m_State->subEmitterRandom = ParticleRandom(seed).x;
}

void ParticleSystem::ResetModulesRuntime()
{
    // The sub-emitters restart with their root, whose jobs drive theirs; a
    // visited list cuts reference cycles.
    dynamic_array<ParticleSystem*> pending(kMemTempAlloc), visited(kMemTempAlloc);
    // With A and B as each other's sub-emitters, A is reset and pushes B, B is reset and pushes A,
    // and the second A is skipped as visited.
    pending.push_back(this);
    while (!pending.empty())
    {
        ParticleSystem* system = pending.back();
        pending.pop_back();
        if (std::find(visited.begin(), visited.end(), system) != visited.end())
            continue;
        visited.push_back(system);
        // The caller has already dealt with this system's own jobs; those of the others must end
        // before their streams are rewritten.
        if (system != this)
            system->SyncJobs(false);
        system->ResetOwnModulesRuntime();
        const SubModule& sub = system->m_Modules->sub;
        ParticleSystem* children[64];
        const int n = sub.enabled ? sub.GetSubEmitterPtrs(children, nullptr, 64) : 0;
        pending.insert(pending.end(), children, children + n);
    }
}

void ParticleSystem::ActivateModules()
{
    ResetOwnModulesRuntime();
    m_Modules->shape.Activate(this, static_cast<uint32_t>(m_Settings->randomSeed));
}

void ParticleSystem::SetRendererVisible(bool visible)
{
    GameObject* go = GetGameObjectPtr();
    if (ParticleSystemRenderer* renderer = go ? go->QueryComponent<ParticleSystemRenderer>() : nullptr)
    {
        renderer->SetOwnerEnabled(visible);
        if (visible)
            renderer->RequestBoundsUpdate();
    }
}

// Called by Play when restartOnPlay is set. The seed comes first, since the start delay, the
// emission state and the module streams are all derived from it.
void ParticleSystem::StartNewRun(bool autoPrewarm)
{
    ParticleRuntimeState& s = *m_State;
    ParticleSystemManager* manager = GetParticleSystemManagerPtr();
    if (m_Settings->autoRandomSeed && manager != nullptr)
        m_Settings->randomSeed = static_cast<int32_t>(manager->NextRandomSeed());
    s.playback = kPlaybackPlaying;
    if (m_Settings->prewarm)
    {
        // Simulate ends at the start of a loop, so setting the time to zero below fits the
        // particles it leaves. It also leaves the system paused, which Play undoes afterwards.
        if (autoPrewarm && m_Settings->looping)
            Simulate(kSimulateFixedTimeStep | kSimulateRestart, 0.0f);
    }
    else
        s.startDelayRemaining = DrawStartDelay();
    s.startDelaySpent = false;
    s.time = 0.0f;
    s.loopCount = 0;
    s.proceduralInvalid = false;
    s.uses3DRotation = s.uses3DSize = false;
    s.proceduralCapable = SupportsProceduralMode();
    s.accumulatedTime = 0.0f;
    s.emission.Clear(static_cast<uint32_t>(m_Settings->randomSeed));
    // The prewarm may have drawn from the streams, so they go back to the seed for the run itself.
    ResetModulesRuntime();
}

void ParticleSystem::Play(bool autoPrewarm)
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
        return;
    SyncJobs(true);
    ReserveParticleCapacity();
    ParticleRuntimeState& s = *m_State;
    ParticleSystemManager* manager = GetParticleSystemManagerPtr();
    // Marked by a parent this frame and still in the list: the parent's job
    // runs it. One that ended keeps the mark of its last frame (a system out
    // of the list is not cleared), yet plays a run of its own.
    if (s.drivenByParent && m_ManagerIndex >= 0)
    {
        if (s.playback == kPlaybackPlaying)
            return;
        // Only the mark, the list entry and perhaps a new seed are set here; StartNewRun is
        // skipped because the parent's job runs this system.
        s.playback = kPlaybackPlaying;
        s.restartOnPlay = true;
        if (manager)
            manager->AddSystem(*this);
        if (m_Settings->autoRandomSeed && manager)
            m_Settings->randomSeed = static_cast<int32_t>(manager->NextRandomSeed());
        return;
    }
    // Read before StartNewRun because a prewarm clears the flag through Simulate, while the bounds
    // step below still needs the answer.
    const bool newRun = s.restartOnPlay;
    if (newRun)
        StartNewRun(autoPrewarm);
    // Set again since a prewarm leaves the system paused and out of the manager's list; AddSystem
    // at the end puts it back.
    s.playback = kPlaybackPlaying;
    s.stopEmitting = false;
    s.firstUpdate = true;
    UpdateEmitterTransform(false);
    SetTransformInterest(true);
    if (newRun && s.proceduralCapable && !s.proceduralInvalid)
    {
        CaptureRendererBoundsInputs();
        UpdateBounds();
    }
    if (s.culled && s.proceduralCapable && !s.proceduralInvalid)
    {
        // Still unseen: the renderer goes back into the scene with the new
        // bounds and the system stays culled from now, to catch up when it
        // is seen.
        SetRendererVisible(true);
        s.cullTime = CurrentGameTime();
        return;
    }
    s.culled = false;
    if (manager)
        manager->AddSystem(*this);
}

// Without a clear, living particles play out and EndUpdate finishes the system later. If there are
// neither particles nor emission batches, nothing is left to wait for and it is cleared at once.
void ParticleSystem::Stop(int behavior)
{
    SyncJobs(true);
    ParticleRuntimeState& s = *m_State;
    s.restartOnPlay = true;
    s.stopEmitting = true;
    s.stopTime = CurrentGameTime();
    if (behavior == kStopEmittingAndClear || (GetParticleCount() == 0 && s.emissionBatches.empty()))
        ClearParticles();
}

void ParticleSystem::ClearParticles()
{
    SyncJobs(true);
    ParticleArrays& ps = *m_Particles;
    ps.Resize(0);
    // These lists hold indices into the particle arrays, which would point past the end once the
    // arrays are empty.
    for (auto& list : ps.triggerParticles)
        list.clear();
    if (ps.hasSecondBitset)
        ps.secondBitset.Resize(0, false);
    ParticleRuntimeState& s = *m_State;
    s.emissionBatches.clear();
    s.cullTime = 0.0;
    s.stopTime = 0.0;
    // Clearing a system that still emits removes its particles but lets it play on.
    if (s.stopEmitting)
    {
        s.playback = kPlaybackStopped;
        m_Modules->lights.DropLights();
    }
    CaptureRendererBoundsInputs();
    UpdateBounds();
}

// Without the restart flag the system moves on by t from its present state; with it, the run is
// rebuilt from the start. Unless a restart finds nothing alive, the system ends paused and out of
// the manager's list, and a later Play resumes it because restartOnPlay is false.
void ParticleSystem::Simulate(int flags, float t)
{
    SyncJobs(true);
    ParticleRuntimeState& s = *m_State;
    const bool fixed = (flags & kSimulateFixedTimeStep) != 0;
    if ((flags & kSimulateRestart) == 0)
    {
        s.playback = kPlaybackPlaying;
        UpdateImmediate(fixed ? kParticleUpdateFixedStep : 0, 0, t);
    }
    else
    {
        ResetModulesRuntime();
        s.restartOnPlay = true;
        s.stopEmitting = true;
        s.stopTime = CurrentGameTime();
        ClearParticles();
        // Passing false keeps StartNewRun from prewarming, which would call Simulate again without
        // end.
        Play(false);
        // A looping system asked for a non-zero time replays from zero here and advances by t in
        // the second update below. Otherwise the restart window itself covers t.
        float r = (t == 0.0f || !m_Settings->looping) ? t : 0.0f;
        if (s.time == 0.0f)
        {
            // The start delay is consumed from the requested time first.
            const float consumed = std::min(s.startDelayRemaining, r);
            s.startDelaySpent = s.startDelaySpent || consumed > 0.0f;
            s.startDelayRemaining = std::max(0.0f, s.startDelayRemaining - r);
            r = std::max(0.0f, r - consumed);
        }
        float window = 0.0f;
        if (!ComputeRestartTime(r, window))
        {
            // Nothing would be alive: the system ends stopped and empty.
            StopAndClearNow();
            RefreshSubEmitterBounds();
            return;
        }
        const int procedural = s.proceduralCapable && !s.proceduralInvalid ? kParticleUpdateProcedural : 0;
        UpdateImmediate(kParticleUpdateFixedStep | procedural, 0, window);
        if (m_Settings->looping && t != 0.0f)
            UpdateImmediate(fixed ? kParticleUpdateFixedStep : 0, 0, t);
    }
    s.playback = kPlaybackPaused;
    s.restartOnPlay = false;
    if (ParticleSystemManager* manager = GetParticleSystemManagerPtr())
        if (m_ManagerIndex >= 0)
            manager->RemoveSystem(*this);
    RefreshSubEmitterBounds();
}

void ParticleSystem::RefreshSubEmitterBounds()
{
    // The children's particles came from this simulation: their bounds and
    // renderers follow them.
    const SubModule& sub = m_Modules->sub;
    ParticleSystem* children[64];
    const int n = sub.enabled ? sub.GetSubEmitterPtrs(children, nullptr, 64) : 0;
    for (int i = 0; i < n; ++i)
    {
        ParticleSystem& child = *children[i];
        if (&child == this)
            continue;
        // The bounds are computed from the child's particles, so its jobs must be done first. Only
        // direct sub-emitters are refreshed.
        child.SyncJobs(false);
        child.CaptureRendererBoundsInputs();
        child.UpdateBounds();
        if (GameObject* go = child.GetGameObjectPtr())
            if (ParticleSystemRenderer* renderer = go->QueryComponent<ParticleSystemRenderer>())
                renderer->RequestBoundsUpdate();
    }
}

// Longest time from a birth here to the death of the last descendant, when each is born at its
// parent's death: lifetimes of 2, 3 and 1 s down a chain give 6 s. A reference cycle is cut by
// depth, as a call at depth 9 returns just its own lifetime.
float ParticleSystem::GetMaxSubEmitterLifetime(int depth) const
{
    const float L = m_Modules->initial.startLifetime.GetValueRange().max;
    if (depth > 8 || !m_Modules->sub.enabled)
        return L;
    ParticleSystem* children[16];
    const int n = m_Modules->sub.GetSubEmitterPtrs(children, nullptr, 16);
    float best = L;
    for (int i = 0; i < n; ++i)
        if (children[i] != this)
            best = std::max(best, L + children[i]->GetMaxSubEmitterLifetime(depth + 1));
    return best;
}

// Finds the shortest stretch w that rebuilds the particles alive at time r, and sets the system's
// time to where that stretch begins. Anything born earlier would already be dead. False means
// nothing should be simulated, and Simulate then leaves the system stopped and empty.
bool ParticleSystem::ComputeRestartTime(float r, float& w)
{
    const float f = FixedTimeStep();
    const float L = m_Modules->initial.startLifetime.GetValueRange().max;
    const float D = m_Settings->lengthInSec;
    // With a duration of 10 s and a lifetime of 5 s, the last particle is gone by 15 s, so a
    // request for 16 s has nothing to show.
    if (!m_Settings->looping && L + D < r)
        return false;
    const float Lp = m_Modules->sub.enabled ? std::max(L, GetMaxSubEmitterLifetime(0)) : L;
    // With r = 12.1, a step of 0.25 and a lifetime of 5, g is 0.1, h is 7 and w is 5.1: the part
    // of r that fills no whole step goes into the window.
    const float g = std::fmod(r, f);
    float h = r - Lp - g;
    w = Lp + g;
    if (!m_Settings->prewarm)
    {
        // Without prewarm nothing exists before time zero: for r = 3 and a lifetime of 5, h rises
        // from -2 to 0 and w shrinks from 5 to 3.
        h = std::max(h, 0.0f);
        w = std::min(w, r);
    }
    // The window is in simulated seconds, while the update is asked for unscaled ones: at speed 2,
    // 5 s become 2.5 s. The lower limit avoids dividing by zero at speed 0, which
    // SetSimulationSpeed permits.
    w /= std::max(m_Settings->simulationSpeed, 0.001f);
    float hp = h;
    // A prewarm begins before time zero, so the start is wrapped into the loop: h = -5 with a
    // duration of 2 gives hp = 1, and 5 s later the time is 6, again the start of a loop.
    if (h < 0.0f)
        hp = h + D * std::ceil(-h / D);
    m_State->time = std::fmod(hp, D);
    ParticleEmissionState replay;
    replay.Clear(static_cast<uint32_t>(m_Settings->randomSeed));
    m_State->emitterVelocity = Vector3f(0, 0, 0);
    const float T = std::fabs(h) + hp;
    // When a step is too small to change a float of this size, the replay loop below could not
    // advance, so the restart is refused.
    if (!(T + f > T) || hp + f == hp || !(hp + f >= hp))
    {
        ErrorStringWithInstanceID("Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is likely a too large value.",
                                  GetInstanceID());
        return false;
    }
    float u = 0.0f;
    if (T > hp + 0.0001f)
    {
        const EmissionModule& emission = m_Modules->emission;
        // Replays the emission schedule without particles up to the window.
        for (float step = hp; step + f < T + 0.0001f && step + f > step; step += f)
            if (emission.enabled)
            {
                int rate = 0;
                emission.CountOverDistance(replay, Vector3f(0, 0, 0), step, std::fmod(step, D), f, D);
                emission.CountOverTime(replay, rate, std::fmod(step, D), std::fmod(step + f, D), D);
            }
        u = replay.carry;
    }
    // The carry is the fraction of a particle left over from emission. For a start before zero its
    // complement is used: a replay ending at 0.3 starts the window near 0.7, so the carry is back
    // near a whole particle when time zero is reached. The small addition guards against rounding
    // just below it.
    m_State->emission.carry = (h >= 0.0f ? u : 1.0f - u) + 0.0001f;
    return true;
}

// Estimates from the clock whether a culled system, which is not being updated, would still have
// anything to show. With a duration of 5 s and a lifetime of 2 s, one culled at time 3 counts as
// over after more than 4 s.
bool ParticleSystem::WouldBeAliveAt(double gameTime) const
{
    const ParticleRuntimeState& s = *m_State;
    const float life = m_Modules->initial.startLifetime.scalar;
    if (!m_Settings->looping && (gameTime - s.cullTime) + s.time > m_Settings->lengthInSec + life)
        return false;
    if (s.stopEmitting && gameTime - s.stopTime > life)
        return false;
    return true;
}

bool ParticleSystem::IsPlaying() const
{
    if (m_State->culled)
        return WouldBeAliveAt(CurrentGameTime()) && m_State->playback == kPlaybackPlaying;
    return m_State->playback == kPlaybackPlaying;
}

// A culled system whose life has run out reports stopped here even while its playback field still
// says playing, which agrees with IsPlaying.
bool ParticleSystem::IsStopped() const
{
    if (m_State->culled)
        return !WouldBeAliveAt(CurrentGameTime()) || m_State->playback == kPlaybackStopped;
    return m_State->playback == kPlaybackStopped;
}

// ---- settings

void ParticleSystem::SetPlayOnAwake(bool value)
{
    SyncJobs(true);
    // The topmost system of the hierarchy, then every system below it.
    Transform* top = GetGameObjectPtr() ? GetGameObjectPtr()->QueryComponent<Transform>() : nullptr;
    // The climb ends at the first parent without a particle system, so systems above such a gap
    // are not affected.
    while (top != nullptr && top->GetParent() != nullptr && top->GetParent()->GetGameObjectPtr() != nullptr &&
           top->GetParent()->GetGameObjectPtr()->QueryComponent<ParticleSystem>() != nullptr)
        top = top->GetParent();
    if (top == nullptr)
    {
        m_Settings->playOnAwake = value;
        return;
    }
    if (GameObject* go = top->GetGameObjectPtr())
        if (ParticleSystem* system = go->QueryComponent<ParticleSystem>())
        {
            system->PropagatePlayOnAwakeDown(value);
            return;
        }
    m_Settings->playOnAwake = value;
}

void ParticleSystem::SetStopAction(int action)
{
    SyncJobs(true);
    // Values outside the range are clamped, so -1 becomes 0 and 7 becomes 3.
    m_Settings->stopAction = std::max(0, std::min(action, 3));
}

void ParticleSystem::SetSimulationSpeed(float speed)
{
    SyncJobs(true);
    // The comparison is false for NaN as well, so NaN and negative speeds both become 0.
    m_Settings->simulationSpeed = speed >= 0.0f ? std::min(speed, 100.0f) : 0.0f;
}

void ParticleSystem::SetStartDelay(float seconds)
{
    SyncJobs(true);
    // Changes only the setting; a delay already drawn for the current run keeps counting down
    // until StartNewRun draws another.
    m_Settings->startDelay.SetScalar(seconds);
}

void ParticleSystem::SetLooping(bool looping)
{
    SyncJobs(true);
    m_Settings->looping = looping;
}

// ---- stop actions

bool ParticleSystem::EndUpdate()
{
    // The system is over only when it has stopped emitting and its last particle is gone; an empty
    // system that still emits goes on.
    if (GetParticleCount() > 0 || !m_State->stopEmitting)
        return false;
    m_State->playback = kPlaybackStopped;
    SetTransformInterest(false);
    m_Modules->lights.DropLights();
    if (ParticleSystemManager* manager = GetParticleSystemManagerPtr())
        if (m_ManagerIndex >= 0)
            manager->RemoveSystem(*this);
    // Nothing is left to draw until the next update brings it back.
    SetRendererVisible(false);
    // Comes last because the action can run scripts or disable the object, which should find the
    // system already stopped and unlisted.
    PerformStopAction();
    return true;
}

void ParticleSystem::PerformStopAction()
{
    const int action = m_Settings->stopAction;
    // A system driven by a parent skips its action, since it ends with the parent's events and not
    // with a run of its own.
    if (!IsInPlayMode() || action == kStopActionNone || m_State->drivenByParent)
        return;
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr)
        return;
    switch (action)
    {
    case kStopActionCallback:
    {
        MessageData data;
        go->SendMessageAny(kParticleSystemStopped, data);
        break;
    }
    case kStopActionDestroy: DestroyObjectDelayed(go, -100.0f); break;
    case kStopActionDisable: go->SetActive(false); break;
    default: ErrorStringWithInstanceID("Unexpected ParticleSystemStopAction", GetInstanceID()); break;
    }
}

// ---- registration

void ParticleSystem::RegisterClass()
{
    // RegisterType receives the finished descriptor, so the module name and both callbacks are
    // filled in before the call.
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<ParticleSystem>("ParticleSystem", "", 198, kTypeIsSealed);
    desc.init.module = "ParticleSystem";
    desc.initCallback = &ParticleSystem::InitializeClass;
    desc.cleanupCallback = &ParticleSystem::CleanupClass;
    GetTypeRegistry().RegisterType(desc);
}
