#pragma once
// The component that owns one particle effect: its stored settings, its 22
// modules, its live particles and the state of its playback. Every frame the
// manager advances the playing systems in job chains (ParticleSystemManager);
// every operation here runs on the main thread and first syncs the system's
// pending update job.

#include <cstdint>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleModuleSet.h"
#include "Runtime/ParticleSystem/ParticleRuntimeState.h"
#include "Runtime/ParticleSystem/ParticleSystemSettings.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"

enum ParticleStopBehavior
{
    kStopEmittingAndClear = 0,
    kStopEmitting = 1
};

enum ParticleUpdateFlags
{
    kParticleUpdateFixedStep = 1,
    kParticleUpdateProcedural = 2
};

enum ParticleSimulateFlags
{
    kSimulateFixedTimeStep = 1,
    kSimulateRestart = 2
};

class ParticleSystem : public Velmo::Component
{
    DECLARE_OBJECT_CLASS(ParticleSystem, Velmo::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    ParticleSystem(MemLabelId label, ObjectCreationMode mode);
    ~ParticleSystem() override;

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void ResetFromSiblings() override;
    void CleanupBeforeDestroy() override;
    void Deactivate(int deactivateOperation) override;

    // Playback.
    void Play(bool autoPrewarm = true);
    void Stop(int behavior = kStopEmittingAndClear);
    void ClearParticles();
    void Simulate(int flags, float seconds);
    bool IsPlaying() const;
    bool IsStopped() const;
    bool IsAlive() const { return GetParticleCount() > 0 || IsPlaying(); }
    bool WouldBeAliveAt(double gameTime) const;

    // Script emission.
    void Emit(int count);
    void EmitWithParams(const EmitParams& params, int count);

    size_t GetParticleCount() const { return m_Particles->GetParticleCount(); }
    ParticleArrays& GetParticles() { return *m_Particles; }
    const ParticleArrays& GetParticles() const { return *m_Particles; }
    ParticleModuleSet& GetModules() { return *m_Modules; }
    const ParticleModuleSet& GetModules() const { return *m_Modules; }
    ParticleSystemSettings& GetSettings() { return *m_Settings; }
    const ParticleSystemSettings& GetSettings() const { return *m_Settings; }
    ParticleRuntimeState& GetState() { return *m_State; }
    const ParticleRuntimeState& GetState() const { return *m_State; }

    void SetPlayOnAwake(bool value);
    void SetStopAction(int action);
    void SetSimulationSpeed(float speed);
    void SetStartDelay(float seconds);
    float GetStartDelay() const { return m_Settings->startDelay.scalar; }
    float GetSimulationSpeed() const { return m_Settings->simulationSpeed; }
    bool GetLooping() const { return m_Settings->looping; }
    void SetLooping(bool looping);
    float GetDuration() const { return m_Settings->lengthInSec; }
    int GetScalingMode() const { return m_Settings->scalingMode; }

    // Jobs.
    void SyncJobs(bool alsoGeometry);
    bool IsUpdateJobPending() const { return m_UpdateJobPending; }
    void MarkJobPending() { m_UpdateJobPending = true; }
    JobFence& GetUpdateFence() { return m_UpdateFence; }
    int32_t GetManagerIndex() const { return m_ManagerIndex; }
    void SetManagerIndex(int32_t index) { m_ManagerIndex = index; }
    int32_t GetRaycastBudget() const { return m_RaycastBudget; }

    // The update of one system (worker or main thread).
    static void Update(ParticleSystemUpdateData& data, int flags, int budget, float delta);
    static void UpdateJob(void* data);
    // End-of-job work on the main thread.
    void FinishUpdate();
    // Advances t seconds at once on the calling thread.
    void UpdateImmediate(int flags, int budget, float t);
    // The module preparation before an update (main thread).
    void PrepareUpdate(ParticleSystemUpdateData& data);
    // The mesh data of the sub-emitters' mesh shapes, held for this
    // system's update, which spawns into them and lets it go at its end.
    static void PrepareSubEmitterShapes(const ParticleSystemUpdateData& data);
    // Switches on the optional streams the enabled modules need.
    void EnsureRequiredStreams();
    // Emitter transform from the game object's transform (or the renderer
    // a mesh-renderer shape follows).
    void UpdateEmitterTransform(bool keepSimulationMatrix);
    // Interest in the transform's changes and parent changes.
    void SetTransformInterest(bool on);
    // Whether the system follows its transform's and parent's changes.
    bool HasTransformInterest() const;
    // Start of the frame: systems whose transform changed, that follow a
    // renderer, simulate in a custom space or were flagged.
    static void RefreshChangedTransforms();
    // After the update pass and before geometry: systems moved since, with
    // the simulation matrix of their last update kept.
    static void RefreshMovedSystems();
    // The rigidbody on the game object or its parents (main thread).
    void UpdateRigidbodyTracking();
    // Sets play on awake on this system and every system below it.
    void PropagatePlayOnAwakeDown(bool value);
    void UpdateBounds();
    // Restarts the modules' random streams from the current seed, here and
    // in every sub-emitter below (each from its own seed): every new run
    // does, so that a restarted effect repeats; a seed set between runs
    // otherwise waits for the next one.
    void ResetModulesRuntime();
    // The renderer's values the bounds use, taken into the state (main thread).
    void CaptureRendererBoundsInputs();
    bool SupportsProceduralMode() const;
    // Centre and extents of the bounds in world space.
    AABB GetWorldBounds() const;
    // For the renderer. The colours and sheet frames take the module set
    // alone: a geometry job may outlive its system and holds only the
    // arrays and modules. frames may be null (no frame array).
    static void GetRenderColors(const ParticleModuleSet& modules, const ParticleArrays& ps, uint32_t* colors, float* frames);
    // The texture-sheet grid, (1, 1) while the sheet module is off.
    static void GetSheetTiles(const ParticleModuleSet& modules, int& x, int& y);
    // The axis-of-rotation stream the mesh render mode turns meshes about.
    void EnsureAxisOfRotation();

    // Culling while nobody sees the system (procedural systems only).
    void Cull();
    void CullIfInvisible();
    void OnRendererBecameVisible();
    // The sub-step size for a scaled delta.
    static float GetSubstepSize(bool fixedStep, bool unscaledTime, float scaledDelta);

    // The stop-action pass of one system at the end of the frame (false
    // while it still has particles or emits).
    bool EndUpdate();
    void PerformStopAction();

    // Room for n new particles under the maximum count: the first index and
    // the old count.
    size_t ReserveForNewParticles(size_t& n, size_t& oldCount);
    void EnsurePlayingForEmit();
    void ReserveParticleCapacity();
    uint64_t EstimateMaxParticles() const;

    static void InitializeClass();
    static void CleanupClass();

    // Spawning (rate, distance and bursts inside the update).
    void EmitParticles(ParticleSystemUpdateData& data, ParticleArrays& ps, int spreadCount, int count, float cycleTime, float step,
                       float catchUp);
    void InitializeSpawnedParticles(ParticleSystemUpdateData& data, ParticleArrays& ps, size_t first, size_t count, int spreadCount,
                                    float cycleTime, float step, float catchUp, bool shapeSwitch);
    // Where along the step the shape places the k-th newborn: the fraction
    // step * (offset + k) before its end (the regular emission's interval
    // and carry; 0 and 0 put every birth at the end).
    struct ShapeBirths
    {
        float step;
        float offset;
    };
    // The same from an emission matrix and emitter velocity of the caller's.
    void InitializeSpawnedParticlesAt(ParticleSystemUpdateData& data, ParticleArrays& ps, size_t first, size_t count, int spreadCount,
                                      float cycleTime, float step, const Matrix4x4f& matrix, const Vector3f& emitterVelocity, bool shapeSwitch,
                                      const ShapeBirths& births, float catchUp = 0.0f);
    // Sub-emitter spawn for one parent event (the parent's job, before this
    // system's own job runs).
    void EmitForParentEvent(const ParticleSubEmission& event);
    // Play and stop over a transform hierarchy: sub-emitters met on the way
    // follow their parents instead.
    static void PlayHierarchy(Transform& transform, bool withChildren, dynamic_array<ParticleSystem*>& subEmitters);
    static void StopHierarchy(Transform& transform, bool withChildren, int behavior, dynamic_array<ParticleSystem*>& subEmitters);
    // Collision events and trigger particles for scripts.
    static void SortCollisionEvents(ParticleArrays& ps);
    size_t GetCollisionEventCount() const { return m_Particles->collisionEvents.size(); }
    // The first run of events on a component of the game object.
    size_t GetCollisionEvents(const GameObject& target, ParticleCollisionEventRecord* out, size_t capacity);
    size_t GetTriggerParticleCount(int type) const;
    size_t GetTriggerParticles(int type, ParticleRecord* out, size_t capacity);
    void SetTriggerParticles(int type, const ParticleRecord* records, int offset, size_t count);
    void ApplyStartSpeedAndInheritance(ParticleArrays& ps, size_t first, size_t count, const Vector3f& emitterVelocity,
                                       float normalizedTime, bool applyStartSpeed);
    // Procedural emission.
    void QueueEmissionBatch(int spreadCount, int count, float cycleTime, float step);
    void ResolveEmissionBatches(ParticleSystemUpdateData& data);
    // Collision and trigger messages after a job.
    void SendParticleMessages();

    // What the renderer tells the system: its render mode and the noise
    // streams its vertex format reads.
    void SetRendererRequirements(int renderMode, bool noiseSum, bool noiseImpulse)
    {
        m_RenderMode = renderMode;
        m_WantsNoiseSum = noiseSum;
        m_WantsNoiseImpulse = noiseImpulse;
    }

    int32_t m_LastCollisionQuality;
    int32_t m_WorldQueryInterval;
    int32_t m_FramesToNextQuery;
    int32_t m_RaycastBudget;

private:
    friend class ParticleSystemManager;
    void StartNewRun(bool autoPrewarm);
    float DrawStartDelay() const;
    bool ComputeRestartTime(float requested, float& window);
    float GetMaxSubEmitterLifetime(int depth) const;
    void StopAndClearNow();
    void ResetOwnModulesRuntime();
    // After a load: the modules that keep state of their own learn the
    // system (the shape finds its mesh) and are seeded.
    void ActivateModules();
    // The renderer on the game object in the scene or out of it: a system
    // with nothing left to draw takes it out.
    void SetRendererVisible(bool visible);
    // Simulate's last step: the sub-emitters' bounds and renderer nodes.
    void RefreshSubEmitterBounds();

    ParticleRuntimeState* m_State;
    ParticleSystemSettings* m_Settings;
    ParticleModuleSet* m_Modules;
    ParticleArrays* m_Particles;
    int32_t m_ManagerIndex;
    bool m_UpdateJobPending;
    JobFence m_UpdateFence;
    int32_t m_RenderMode = 0;
    bool m_WantsNoiseSum = false;
    bool m_WantsNoiseImpulse = false;
};


// Frees a system's arrays and module set once their last reference is
// dropped (the system, or a geometry job after the system was destroyed).
void ReleaseParticleData(ParticleArrays* arrays, ParticleModuleSet* modules, MemLabelId label);

// Particle steps: integration, removal and the module passes.
void UpdateParticles(ParticleSystemUpdateData& data, ParticleArrays& ps, size_t first, size_t* spawnCount, float step);
bool NeedsPerStepSizeEvaluation(const ParticleModuleSet& modules);
void UpdateSizeModules(ParticleSystemUpdateData& data, ParticleArrays& ps, size_t from, size_t to);
void UpdateModulesPerParticle(ParticleSystemUpdateData& data, ParticleArrays& ps, size_t from, size_t to, const simd::float4& dt, bool first);
void IntegrateParticles(ParticleSystemUpdateData& data, ParticleArrays& ps, size_t first, size_t* spawnCount, float step);

// Moves the spawned particles [first, first + n) down to the old count.
void CloseSpawnGap(ParticleArrays& ps, size_t first, size_t oldCount, size_t n);
// Newborns [oldCount, count) already past their life die at once, with the
// death events of the context's sub-emitters.
void KillNewbornsPastLife(const ParticleSystemUpdateData& data, ParticleArrays& ps, size_t oldCount);
// The sub-emitters of one parent particle for an event (birth 0, collision
// 1, death 2), from the parent's update; and death with the kill of the
// particle (the last one moves into its slot).
// What a child takes over from one parent particle (position and velocity
// in world space, the values of the entry's properties, the parent's seed).
ParticleSubEmission SubEmissionForParticle(const ParticleSystemUpdateData& parent, const ParticleArrays& ps, const SubEmitterSlot& slot,
                                           size_t particle);
void TriggerSubEmittersForParticle(const ParticleSystemUpdateData& parent, ParticleArrays& ps, const SubEmitterSlot& slot, int kind,
                                   size_t particle, float window, float emitTime, uint32_t randomSeed);
void TriggerDeathSubEmittersAndKill(const ParticleSystemUpdateData& parent, ParticleArrays& ps, size_t particle, size_t& count);

// The transform a shape on a mesh or skinned mesh renderer follows (null
// when the shape uses none or the renderer does not resolve).
Transform* GetShapeRendererTransform(const ParticleSystem& system);

void RegisterParticleSystemClasses();
