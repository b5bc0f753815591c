/*
 * Each frame UpdateAllSystems marks the systems that a parent drives, takes the remaining unculled
 * ones as roots, gathers the sub-emitters under each root and schedules one update job per system,
 * chained behind its parent's job. It waits only for the jobs whose results the main thread needs
 * at once. EndUpdateAllSystems later completes the others and lets finished systems leave the
 * list. Both work on the single s_Manager, whose active list stores each system's position inside
 * the system itself, so adding and removing need no search.
 */
#include "Runtime/ParticleSystem/ParticleSystemManager.h"

#include <algorithm>
#include <ctime>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Jobs/BatchedJobScheduler.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/ParticleSystem/ParticleGeometryJobs.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Dynamics/PhysicsModule.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"

namespace
{
ParticleSystemManager* s_Manager = nullptr;

// One system to be updated in the tree of a root. A parent's entry is pushed before those of its
// children, which lets the scheduling loop run front to back.
struct TreeEntry
{
    // Null once a deeper entry for the same system has replaced this one; the scheduling loop
    // skips it.
    ParticleSystem* system;
    // Points at the fence inside the parent system and is null for the root. A pointer is kept
    // because the fence gets the parent's job only during scheduling.
    JobFence* parentFence;
    int32_t depth;
};

// The sub-emitters of a system (at most this many are followed).
int SubEmittersOf(ParticleSystem& system, ParticleSystem** out, int capacity)
{
    // Callers dereference what is returned without a null check. A disabled module counts as
    // having no sub-emitters, so a whole branch drops out when its module is switched off.
    const SubModule& sub = system.GetModules().sub;
    if (!sub.enabled)
        return 0;
    return sub.GetSubEmitterPtrs(out, nullptr, capacity);
}

bool Contains(const dynamic_array<ParticleSystem*>& list, const ParticleSystem* s)
{
    return std::find(list.begin(), list.end(), s) != list.end();
}

// Marks the sub-emitters of a root for this frame: driven by the parent,
// not emitting on their own, never procedural. A visited set per root
// cuts reference cycles.
void MarkSubEmitters(ParticleSystem& system, dynamic_array<ParticleSystem*>& visited)
{
    ParticleSystem* children[64];
    const int n = SubEmittersOf(system, children, 64);
    for (int i = 0; i < n; ++i)
    {
        ParticleSystem* child = children[i];
        if (Contains(visited, child))
            continue;
        visited.push_back(child);
        ParticleRuntimeState& s = child->GetState();
        s.drivenByParent = true;
        s.stopEmitting = true;
        s.proceduralInvalid = true;
        // Children that are themselves in the active list are not descended into here:
        // UpdateAllSystems starts a walk of its own from each of those, which marks their
        // children.
        if (child->GetManagerIndex() < 0)
            MarkSubEmitters(*child, visited);
    }
}

// Depth first: one entry per system, at its deepest depth.
void CollectSubEmitterTree(ParticleSystem& system, JobFence* fence, int depth, dynamic_array<TreeEntry>& entries,
                           dynamic_array<ParticleSystem*>& path)
{
    // The path holds only the branch from the root to this system, so a system may be reached
    // along several branches but never twice along one.
    ParticleSystem* children[64];
    const int n = SubEmittersOf(system, children, 64);
    for (int i = 0; i < n; ++i)
    {
        ParticleSystem* child = children[i];
        if (Contains(path, child))
            continue; // a cycle back into the branch
        // An entry at the same or a smaller depth is blanked rather than erased, which keeps the
        // order of the others. A system first met at depth 1 and again at depth 3 ends with one
        // live entry at depth 3, waiting for the parent found there.
        for (TreeEntry& e : entries)
            if (e.system == child && e.depth <= depth)
                e.system = nullptr;
        // A live entry that survived the loop above is deeper than this one. It stays, and this
        // branch is not followed further.
        bool deeper = false;
        for (const TreeEntry& e : entries)
            deeper |= e.system == child;
        if (deeper)
            continue;
        entries.push_back(TreeEntry{child, fence, depth});
        path.push_back(child);
        CollectSubEmitterTree(*child, &child->GetUpdateFence(), depth + 1, entries, path);
        path.pop_back();
    }
}

bool IsWaitedOn(ParticleSystem& system)
{
    // Trigger modules and collision of type 1, the type that gets raycast budget, have results the
    // main thread picks up right after scheduling. Other systems may keep running until the
    // end-of-frame walk.
    const ParticleModuleSet& m = system.GetModules();
    return m.trigger.enabled || (m.collision.enabled && m.collision.type == 1);
}

void ScheduleSystemTree(dynamic_array<TreeEntry>& entries, dynamic_array<JobFence*>& waits, BatchedJobScheduler& scheduler, double now)
{
    for (size_t i = 0; i < entries.size(); ++i)
    {
        ParticleSystem* system = entries[i].system;
        if (system == nullptr)
            continue;
        // Entry 0 is the root, which emits by itself. A sub-emitter must be playing to take
        // particles from its parent, yet must not emit on its own, so the stop flag and time are
        // set after the call that starts it.
        if (i > 0)
        {
            system->EnsurePlayingForEmit();
            system->GetState().stopEmitting = true;
            system->GetState().stopTime = now;
        }
        // The job reads this block after the loop has moved on, so it can't live on the stack.
        void* p = VELMO_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(ParticleSystemUpdateData), 16);
        ParticleSystemUpdateData* data = new (p) ParticleSystemUpdateData();
        data->Init(*system);
        data->gameTime = now;
        system->PrepareUpdate(*data);
        for (int64_t k = 0; k < data->subEmitterCount; ++k)
        {
            // Within one tree a child's own entry normally comes after its parent's. A job already
            // pending here means that another root or branch has scheduled the child, and two jobs
            // would then touch the same particles, so the earlier one is completed first.
            ParticleSystem* child = data->subEmitters[k].system;
            if (child->IsUpdateJobPending())
            {
                ErrorStringWithInstanceID("Sub-emitters must be children of the system that spawns them", system->GetInstanceID());
                child->SyncJobs(false);
            }
        }
        ParticleSystem::PrepareSubEmitterShapes(*data);
        system->MarkJobPending();
        // The fence is read now, not when the tree was collected: only now does it hold the
        // parent's job. The root gets an empty fence and depends on nothing.
        const JobFence dependency = entries[i].parentFence ? *entries[i].parentFence : JobFence();
        scheduler.ScheduleJob(system->GetUpdateFence(), &ParticleSystem::UpdateJob, data, dependency);
        if (IsWaitedOn(*system))
            waits.push_back(&system->GetUpdateFence());
    }
}

void ApplyCollisionForces(ParticleSystemManager& manager)
{
    for (size_t i = 0; i < manager.GetActiveCount(); ++i)
    {
        // Queued by world collision in the update jobs.
        manager.GetActive(i)->GetModules().collision.ApplyForces();
    }
}
} // namespace

ParticleSystemManager::ParticleSystemManager()
    : m_Active(kMemManager), m_GeometryCPUFence(0), m_TrailGeometryCPUFence(0), m_FrameDelta(1.0f), m_FrameUnscaledDelta(1.0f),
      m_LowestRefilledSlot(SIZE_MAX)
{
    // The time seed makes automatic seeds differ between runs; SeedParticleSystemManagerRandom can
    // replace it afterwards.
    m_Active.reserve(32);
    m_GlobalRandom.Seed(0);
    m_GlobalRandom.Seed(static_cast<uint32_t>(std::time(nullptr)));
    RegisterParticleGeometryCallback();
}

ParticleSystemManager::~ParticleSystemManager()
{
    // Geometry jobs still running are completed before the callbacks and the fences go away.
    SyncJobFence(m_GeometryJobFence);
    SyncJobFence(m_TrailGeometryJobFence);
    UnregisterParticleGeometryCallback();
    UnregisterParticleLightsCallback();
    // Systems may outlive the manager. An index of -1 makes them count as unlisted, so a later
    // manager can add them again.
    for (ParticleSystem* system : m_Active)
        system->SetManagerIndex(-1);
}

void ParticleSystemManager::AddSystem(ParticleSystem& system)
{
    // An index of 0 or more means the system is already listed, so a second add does nothing.
    if (system.GetManagerIndex() >= 0)
        return;
    system.SetManagerIndex(static_cast<int32_t>(m_Active.size()));
    m_Active.push_back(&system);
}

void ParticleSystemManager::RemoveSystem(ParticleSystem& system)
{
    // The last entry fills the gap, so removal is constant time but does not keep order. Removing
    // B from [A, B, C, D] gives [A, D, C], with D now at index 1. The index is checked against the
    // list first, so an unlisted system is ignored.
    const int32_t index = system.GetManagerIndex();
    if (index < 0 || size_t(index) >= m_Active.size() || m_Active[size_t(index)] != &system)
        return;
    system.SetManagerIndex(-1);
    ParticleSystem* last = m_Active.back();
    m_Active.pop_back();
    if (last != &system)
    {
        m_Active[size_t(index)] = last;
        last->SetManagerIndex(index);
        // Tells EndUpdateAllSystems that an entry it may not have walked yet has moved to this
        // lower slot.
        m_LowestRefilledSlot = std::min(m_LowestRefilledSlot, size_t(index));
    }
}

void ParticleSystemManager::SyncGeometryJobs()
{
    // Group 0 is the particle geometry and group 1 the trails. The fence number 0 stands for
    // nothing to wait for, and it is put back even without a device, so that a stale number is not
    // waited on later.
    GfxDevice* device = HasGfxDevice() ? &GetGfxDevice() : nullptr;
    for (int group = 0; group < 2; ++group)
    {
        uint32_t& cpu = group == 0 ? m_GeometryCPUFence : m_TrailGeometryCPUFence;
        JobFence& fence = group == 0 ? m_GeometryJobFence : m_TrailGeometryJobFence;
        if (cpu != 0)
        {
            if (device)
                device->WaitOnCPUFence(cpu);
            cpu = 0;
        }
        if (!fence.IsEmpty())
            SyncJobFence(fence);
    }
}

void ParticleSystemManager::SetGeometryJobFence(const JobFence& fence)
{
    // The stored fence is the manager's handle on the running job; overwriting it before the job
    // is done would leave nothing to wait on.
    SyncJobFence(m_GeometryJobFence);
    m_GeometryJobFence = fence;
}

void ParticleSystemManager::SetTrailGeometryJobFence(const JobFence& fence)
{
    SyncJobFence(m_TrailGeometryJobFence);
    m_TrailGeometryJobFence = fence;
}

void ParticleSystemManager::SyncAllJobs()
{
    for (size_t i = 0; i < m_Active.size(); ++i)
        m_Active[i]->SyncJobs(false);
}

void ParticleSystemManager::DistributeRaycastBudget(int budget)
{
    dynamic_array<ParticleSystem*> sharing(kMemTempAlloc);
    for (ParticleSystem* system : m_Active)
    {
        const CollisionModule& collision = system->GetModules().collision;
        const int q = collision.quality;
        // A change of quality restarts the countdown. Quality 2 gets an interval of 4: the counter
        // runs 4, 3, 2, 1, 0 and queries are allowed only at 0, one frame in five. The other
        // qualities have interval 0 and may query every frame.
        if (q != system->m_LastCollisionQuality)
        {
            system->m_WorldQueryInterval = q == 2 ? 4 : 0;
            system->m_FramesToNextQuery = system->m_WorldQueryInterval;
            system->m_LastCollisionQuality = q;
        }
        // Cleared each frame, so a system that makes no queries now does not keep an old grant.
        system->m_RaycastBudget = 0;
        GameObject* go = system->GetGameObjectPtr();
        const bool queries = collision.enabled && collision.type == 1 && system->m_FramesToNextQuery == 0 && go && go->IsActive();
        if (queries)
        {
            // Quality 0 gets one query per particle and takes nothing from the shared budget.
            if (q == 0)
                system->m_RaycastBudget = int32_t(std::min<size_t>(system->GetParticleCount(), 0x7FFFFFFF));
            else
                sharing.push_back(system);
        }
        if (system->m_FramesToNextQuery > 0)
            --system->m_FramesToNextQuery;
        else
            system->m_FramesToNextQuery = system->m_WorldQueryInterval;
    }
    if (sharing.empty())
        return;
    int remaining = std::max(budget, 0);
    // An equal share first, capped by particle count, then the rest in list order. With a budget
    // of 100 and systems of 10, 50 and 200 particles the share is 33 and the grants are 10, 33 and
    // 33. The 24 left over give 17 to the second and 7 to the third, for 10, 50 and 40.
    const int share = std::max(budget, 0) / int(sharing.size());
    for (ParticleSystem* system : sharing)
    {
        const int grant = std::min<int>(share, int(std::min<size_t>(system->GetParticleCount(), 0x7FFFFFFF)));
        system->m_RaycastBudget = grant;
        remaining = std::max(0, remaining - grant);
    }
    // With more systems than budget the share above is 0, and this pass alone hands out the
    // queries, first come first served.
    for (ParticleSystem* system : sharing)
    {
        const int more = std::min<int>(remaining, int(std::min<size_t>(system->GetParticleCount(), 0x7FFFFFFF)) - system->m_RaycastBudget);
        system->m_RaycastBudget += std::max(more, 0);
        remaining -= std::max(more, 0);
    }
}

void ParticleSystemManager::UpdateAllSystems()
{
    ParticleSystemManager* manager = s_Manager;
    if (manager == nullptr)
        return;
    dynamic_array<ParticleSystem*>& active = manager->m_Active;
    // Emitter transforms of the systems that moved, so that moving emitters
    // get their velocity from this frame's motion.
    ParticleSystem::RefreshChangedTransforms();
    // Without a time manager the previous deltas stay in force.
    if (TimeManager* time = GetTimeManagerPtr())
    {
        manager->m_FrameDelta = time->GetDeltaTime();
        manager->m_FrameUnscaledDelta = time->GetUnscaledDeltaTime();
    }
    // All flags are cleared before any is set. Done in one loop, clearing a later system would
    // erase the mark an earlier parent had just put on it.
    for (ParticleSystem* system : active)
        system->GetState().drivenByParent = false;
    dynamic_array<ParticleSystem*> visited(kMemTempAlloc);
    for (size_t i = 0; i < active.size(); ++i)
    {
        visited.clear();
        // The system starts as visited, so a cycle leading back to it does not mark it during its
        // own walk.
        visited.push_back(active[i]);
        MarkSubEmitters(*active[i], visited);
    }
    dynamic_array<ParticleSystem*> roots(kMemTempAlloc);
    // A culled root is left out, and its sub-emitters are not collected through it.
    for (ParticleSystem* system : active)
        if (!system->GetState().drivenByParent && !system->GetState().culled)
            roots.push_back(system);
    // Physics transforms are brought up to date on this thread before any job is scheduled, and
    // only when there is something to update.
    if (!roots.empty())
    {
        if (PhysicsManager2D* physics2D = GetIPhysics2D())
            physics2D->SyncTransformsIfAutoSync();
        if (PhysicsModule* physics = GetIPhysics())
            physics->SyncTransformsIfAutoSync();
    }
    const QualitySettings* quality = GetQualitySettingsPtr();
    manager->DistributeRaycastBudget(quality ? quality->GetCurrent().particleRaycastBudget : 256);
    dynamic_array<JobFence*> waits(kMemTempAlloc);
    dynamic_array<TreeEntry> entries(kMemTempAlloc);
    entries.reserve(16);
    // Last frame's geometry is finished before new jobs start to change the particles it was built
    // from.
    manager->SyncGeometryJobs();
    TimeManager* time = GetTimeManagerPtr();
    const double now = time ? time->GetCurTime() : 0.0;
    {
        BatchedJobScheduler scheduler(kJobFlagNone, 100);
        dynamic_array<ParticleSystem*> path(kMemTempAlloc);
        for (ParticleSystem* root : roots)
        {
            entries.clear();
            entries.push_back(TreeEntry{root, nullptr, 0});
            path.clear();
            path.push_back(root);
            CollectSubEmitterTree(*root, &root->GetUpdateFence(), 1, entries, path);
            ScheduleSystemTree(entries, waits, scheduler, now);
        }
        // The batch is kicked before the first wait, so that the jobs waited for have been handed
        // over.
        scheduler.KickJobs();
        for (size_t i = waits.size(); i-- > 0;)
            if (!waits[i]->IsEmpty())
                SyncJobFence(*waits[i]);
        // Must follow the waits, since the update jobs fill the queues of forces that are applied
        // here.
        ApplyCollisionForces(*manager);
    }
}

void ParticleSystemManager::EndUpdateAllSystems()
{
    ParticleSystemManager* manager = s_Manager;
    if (manager == nullptr)
        return;
    // Systems leave the list while it is walked: an index that stays put
    // when the entry it names was replaced. A stop action may take others
    // out too (a deactivated hierarchy), moving unwalked entries into slots
    // already walked: the walk goes back to them (walking a system twice
    // changes nothing).
    size_t i = 0;
    while (i < manager->m_Active.size())
    {
        ParticleSystem* system = manager->m_Active[i];
        // Reset at each step, so that only removals made while this system ends its update send
        // the walk back.
        manager->m_LowestRefilledSlot = SIZE_MAX;
        system->SyncJobs(false);
        if (!system->EndUpdate())
            system->CullIfInvisible();
        // If this system left and another took its slot, neither branch applies and i stays, so
        // the newcomer is handled next. The old pointer is only compared here, never read through,
        // as the system has just run its end of update.
        if (manager->m_LowestRefilledSlot < i)
            i = manager->m_LowestRefilledSlot;
        else if (i >= manager->m_Active.size() || manager->m_Active[i] == system)
            ++i;
    }
    ParticleSystem::RefreshMovedSystems();
}

ParticleSystemManager* GetParticleSystemManagerPtr() { return s_Manager; }
// Only valid between CreateParticleSystemManager and DestroyParticleSystemManager; other callers
// should take the pointer and test it.
ParticleSystemManager& GetParticleSystemManager() { return *s_Manager; }

void CreateParticleSystemManager()
{
    if (s_Manager == nullptr)
        s_Manager = VELMO_NEW(ParticleSystemManager, kMemManager);
}

void DestroyParticleSystemManager()
{
    if (s_Manager != nullptr)
    {
        VELMO_DELETE(s_Manager, kMemManager);
        s_Manager = nullptr;
    }
}

void SeedParticleSystemManagerRandom(uint32_t seconds)
{
    // Has no effect before the manager exists, and the constructor seeds from the clock, so call
    // this after creation.
    if (s_Manager != nullptr)
        s_Manager->GetGlobalRandom().Seed(seconds);
}
