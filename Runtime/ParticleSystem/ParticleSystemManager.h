#pragma once
// The one manager of all particle systems: the list of active systems (those
// that play or still have particles), the fences of the frame's particle and
// trail geometry, the generator of automatic seeds, and the two player-loop
// callbacks that advance every system each frame.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"

class ParticleSystem;

class ParticleSystemManager
{
public:
    ParticleSystemManager();
    ~ParticleSystemManager();

    void AddSystem(ParticleSystem& system);
    void RemoveSystem(ParticleSystem& system);
    size_t GetActiveCount() const { return m_Active.size(); }
    ParticleSystem* GetActive(size_t i) const { return m_Active[i]; }

    uint32_t NextRandomSeed() { return m_GlobalRandom.Next(); }
    ParticleRandom& GetGlobalRandom() { return m_GlobalRandom; }

    void SyncGeometryJobs();
    void SetGeometryCPUFence(uint32_t fence) { m_GeometryCPUFence = fence; }
    void SetTrailGeometryCPUFence(uint32_t fence) { m_TrailGeometryCPUFence = fence; }
    // Each completes the old fence before it stores the new one.
    void SetGeometryJobFence(const JobFence& fence);
    void SetTrailGeometryJobFence(const JobFence& fence);

    float GetFrameDelta() const { return m_FrameDelta; }
    float GetFrameUnscaledDelta() const { return m_FrameUnscaledDelta; }
    float GetDeltaFor(bool unscaled) const { return unscaled ? m_FrameUnscaledDelta : m_FrameDelta; }

    // Player-loop slot 73: schedules every root system's job chain.
    static void UpdateAllSystems();
    // Slot 83: syncs the jobs and runs the stop actions.
    static void EndUpdateAllSystems();
    // ParticleSystem::SyncJobs without geometry for every active system.
    void SyncAllJobs();
    // Shares the world-collision query budget among the active systems.
    void DistributeRaycastBudget(int budget);

    enum { kUpdateSlot = 73, kEndUpdateSlot = 83 };

private:
    dynamic_array<ParticleSystem*> m_Active;
    uint32_t m_GeometryCPUFence;
    uint32_t m_TrailGeometryCPUFence;
    JobFence m_GeometryJobFence;
    JobFence m_TrailGeometryJobFence;
    ParticleRandom m_GlobalRandom;
    float m_FrameDelta;
    float m_FrameUnscaledDelta;
    // The lowest slot a removal refilled with the last entry, watched by the
    // end-of-frame walk.
    size_t m_LowestRefilledSlot;
};

ParticleSystemManager* GetParticleSystemManagerPtr();
ParticleSystemManager& GetParticleSystemManager();
void CreateParticleSystemManager();
void DestroyParticleSystemManager();
// The manager's generator seeded from a fixed value (runs that must repeat).
void SeedParticleSystemManagerRandom(uint32_t seconds);
